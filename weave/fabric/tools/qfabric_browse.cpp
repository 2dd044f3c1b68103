// qfabric [--set KEY=VALUE]... browse FOLDER [--subfolders]
//
// The fabric browser's folder scan without a window: the fabric icon cache of
// $HOME, the icon pass with 2 x MULTI_PROCESSOR_SUPPORT= processes a batch.
// Prints "folder NAME FILES IMAGES" per folder entry, "fabric NAME
// WEAVEWIDTH WEAVEHEIGHT SHAFTS WARPTHREADS WEFTTHREADS ICONWIDTH ICONHEIGHT
// ICONSIZE FLAGS" per item in scan order (NAME with its subfolder), and last
// "made N icons, read M from the cache".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browse/fabric_browse_scan.h"
#include "iconio/qiconio.h"
#include "shell/config.h"
#include "simulation/render/band_fork.h"

std::string absolutePath(const std::string &path);  // qfabric.cpp

bool isFabricBrowseOption(const char *option) { return std::strcmp(option, "browse") == 0; }

int fabricBrowseMain(const char *argv0, const std::vector<std::string> &settings, int argc, char **argv, int i) {
    const std::string given = i + 1 < argc ? absolutePath(argv[i + 1]) : std::string();
    const char *folder = i + 1 < argc ? given.c_str() : nullptr;
    const bool subfolders = i + 2 < argc && std::strcmp(argv[i + 2], "--subfolders") == 0;
    if (!folder || i + 2 + (subfolders ? 1 : 0) != argc) {
        std::fprintf(stderr, "usage: qfabric [--set KEY=VALUE]... browse FOLDER [--subfolders]\n");
        return 2;
    }
    CommandLineSettings setupLines{settings, {}};
    if (!startupConfiguration(argv0, &setupLines)) {
        std::fprintf(stderr, "qfabric: the set-up failed\n");
        return 1;
    }
    ProcessCount = std::clamp(workerCount, 1, 32);
    openFabricIconCache();
    fabricIncludeSubfolders = subfolders ? 1 : 0;
    setFabricBrowsePath(folder);
    int folders = 0;
    const std::string top = fabricBrowseFolder;
    const int n = scanFabricFolder(top.c_str(), &folders);
    for (int k = 0; k < folders; ++k)
        std::printf("folder %s %d %d\n", fabricFolderEntries[k].name, fabricFolderEntries[k].files,
                    fabricFolderEntries[k].images);
    for (int k = 0; k < n; ++k) {
        const FabricBrowseItem &it = fabricItems[k];
        std::string name = it.name ? it.name : "";
        if (it.subfolderIndex != 0 && it.subfolderIndex < fabricSubfolderCount)
            name = std::string(fabricSubfolders[it.subfolderIndex]) + "/" + name;
        std::printf("fabric %s %u %u %u %u %u %u %u %u %u\n", name.c_str(), it.weaveWidth, it.weaveHeight, it.shafts,
                    it.warpThreads, it.weftThreads, it.icon ? unsigned(it.iconWidth) : 0u,
                    it.icon ? unsigned(it.iconHeight) : 0u, it.icon ? unsigned(it.iconSize) : 0u, unsigned(it.flags));
    }
    std::printf("made %d icons, read %d from the cache\n", fabricScanCounts.made, fabricScanCounts.fromCache);
    freeFabricBrowseTables();
    return 0;
}
