// The warper file ".warper" on arbitrary bytes, read as at start-up from the
// folder of PATH_WARP=, then every warper it gave walked as the warp
// sections use it: cone counts, the sectioned warp and its analysis.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qbase/tempdir.h"
#include "shell/setupkeys.h"
#include "simulation/report/warp_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        if (!freopen("/dev/null", "w", stdout)) abort();
        const std::string d = qbase::privateTempDir() + "/warp";
        if (mkdir(d.c_str(), 0700) != 0) abort();
        setSetupPath(SK_PATH_WARP, (d + "/plan.wrp").c_str());
        return d;
    }();
    const std::string path = dir + "/.warper";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
    initWarpSectionTable();
    for (int w = 0; w < warperCount; ++w) {
        currentWarperIndex() = w;
        sectionedWarpColours();
        analyseWarpSections();
    }
    currentWarperIndex() = 0;
    unlink(path.c_str());
    return 0;
}
