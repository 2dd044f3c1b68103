// qiconio scan FOLDER [--workers W] [--subfolders] [--icons DIR]
//
// The image browser's listing and icon passes without a window: the folder
// is listed with the icons the per-user cache of $HOME holds, then icon
// passes run over all records until no icon is missing (W: the program and
// W - 1 worker threads; 2 when not given). Prints "folder NAME" per folder
// record, "image NAME WIDTH HEIGHT FORMAT COLOURTYPE STATUS ICONWIDTH
// ICONHEIGHT" per image record in name order (NAME with its sub-folder;
// FORMAT the loader number), and last "made N icons in S s (R icons/s), W
// workers". --icons DIR writes each record's icon, rendered at its own size,
// to DIR/NAME.ppm (binary PPM).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "iconio/qiconio.h"
#include "qbase/safefile.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qiconio scan FOLDER [--workers W] [--subfolders] [--icons DIR]\n");
    return 2;
}

std::string recordName(const BrowseImageRecord &r)
{
    std::string name = r.name ? r.name : "";
    if (r.subFolder) name = std::string(getImageSubDir(r.subFolder)) + "/" + name;
    return name;
}

// Makes the folders of a relative file name below dir.
void makeParents(const std::string &dir, const std::string &name)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir((dir + "/" + name.substr(0, slash)).c_str(), 0755);
}

bool writeIcon(const std::string &dir, const std::string &name, const BrowseImageRecord &r)
{
    const int w = r.iconWidth, h = r.iconHeight, edge = std::max(w, h);
    if (!r.icon || edge == 0) return true;
    std::vector<unsigned char> square(size_t(edge) * size_t(edge) * 3, 255);
    if (!renderBrowseIconImage(&r, edge, 1, edge, 1, 3, square.data(), 3 * edge)) return true;
    makeParents(dir, name);
    const std::string path = dir + "/" + name + ".ppm";
    // Through a temporary file and a rename: whatever stands under the
    // icon's name (a FIFO, a link, an older icon) is replaced, never opened.
    qbase::AtomicFile file;
    FILE *f = file.open(path);
    if (!f) return false;
    bool ok = std::fprintf(f, "P6\n%d %d\n255\n", w, h) > 0;
    const int ox = (edge - w) / 2, oy = (edge - h) / 2;
    for (int y = 0; y < h && ok; ++y)
        ok = std::fwrite(square.data() + (size_t(oy + y) * size_t(edge) + size_t(ox)) * 3, 1, size_t(w) * 3, f) ==
             size_t(w) * 3;
    if (!ok) {
        file.abort();
        return false;
    }
    return file.commit();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "scan") != 0) return usage();
    const char *folder = argv[2];
    int workers = 2;
    bool subfolders = false;
    std::string iconDir;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--workers") && i + 1 < argc) {
            char *end = nullptr;
            const long w = std::strtol(argv[++i], &end, 10);
            if (!end || *end || w < 1 || w > 64) return usage();
            workers = int(w);
        } else if (!std::strcmp(argv[i], "--subfolders")) {
            subfolders = true;
        } else if (!std::strcmp(argv[i], "--icons") && i + 1 < argc) {
            iconDir = argv[++i];
        } else {
            return usage();
        }
    }
    if (!iconDir.empty()) mkdir(iconDir.c_str(), 0755);

    initBrowseIO();
    setImageBrowseIncludeSubDir(subfolders ? 1 : 0);
    setImageBrowseReadInPass(1);  // as the browser lists
    const auto start = std::chrono::steady_clock::now();
    BrowseImageRecord *records = nullptr;
    BrowseFolderList *folders = nullptr;
    int count = 0;
    if (loadImageIcons(folder, &records, &count, &folders, nullptr, 0) < 0) {
        std::fprintf(stderr, "qiconio: cannot list %s\n", folder);
        return 1;
    }
    int made = 0;
    if (count > 0) {
        IconPassView view{};
        view.records = records;
        view.recordCount = count;
        view.visible = count;
        view.rows = count;
        view.columns = 1;
        view.workers = workers;
        IconPassStats st{};
        int more = 1;
        while (more) {
            more = runIconPass(&view, &st);
            made += st.inline_ + st.queued - st.failed;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (int k = 0; folders && k < folders->count; ++k) std::printf("folder %s\n", folders->folders[k].name);
    std::vector<int> order(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) order[size_t(k)] = k;
    std::vector<std::string> names(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) names[size_t(k)] = recordName(records[k]);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return strcmpbynum(names[size_t(a)].c_str(), names[size_t(b)].c_str()) < 0; });
    int status = 0;
    for (int k : order) {
        const BrowseImageRecord &r = records[k];
        std::printf("image %s %u %u %u %u %u %u %u\n", names[size_t(k)].c_str(), r.width, r.height, unsigned(r.format),
                    unsigned(r.colourType), unsigned(r.iconType), unsigned(r.iconWidth), unsigned(r.iconHeight));
        if (!iconDir.empty() && !writeIcon(iconDir, names[size_t(k)], r)) {
            std::fprintf(stderr, "qiconio: cannot write the icon of %s\n", names[size_t(k)].c_str());
            status = 1;
        }
    }
    std::printf("made %d icons in %.3f s (%.1f icons/s), %d workers\n", made, seconds,
                seconds > 0 ? made / seconds : 0.0, workers);
    freeImageIcons(records, count);
    freeBrowseFolderList(folders);
    return status;
}
