// Runs one fuzz input through a named loader as the programs do: the bytes
// go to a fresh file (the header cache keys on path and size) with the name
// ending the loader needs, then tryLoad, one band for the whole image and
// endLoad.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qbase/tempdir.h"
#include "qload.h"

namespace previewfuzz {

// With `probeFirst`, a load (mode 1) follows only when a probe reports an
// image of at most a million pixels: for loaders that decode in tryLoad.
inline int runLoader(int index, const char *extension, const uint8_t *data, size_t size, int type = 2,
                     int mode = 1, bool probeFirst = false) {
    static long counter = 0;
    static bool settings = [] {
        llibSetTmpDir(qbase::privateTempDir().c_str());
        return true;
    }();
    (void)settings;
    const std::string &dir = qbase::privateTempDir();
    if (dir.empty()) return 0;
    std::string path = dir + "/in" + std::to_string(++counter) + extension;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    if (probeFirst) {
        returnLoaderFunctions(index, path.c_str());
        int t = type, w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
        unsigned char palette[768] = {};
        char info[512] = {};
        char up = 0;
        int rc = getTryLoad()(path.c_str(), &t, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, 0);
        if (rc == 0) getEndLoad()();
        if (rc != 0 || int64_t(w) * h > 1000000) {
            unlink(path.c_str());
            return 0;
        }
    }
    returnLoaderFunctions(index, path.c_str());
    int w = 0, h = 0, dx = 0, dy = 0, mx = 0, my = 0, first = 0;
    unsigned char palette[768] = {};
    char info[512] = {};
    char up = 0;
    int rc = getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &up, &first, mode);
    if (rc == 0) {
        const int64_t rowBytes = type == LOADER_BILEVEL ? (int64_t(w) + 7) / 8
                                 : type == LOADER_INDEXED ? w
                                 : type == LOADER_RGB     ? 3 * int64_t(w)
                                                          : 4 * int64_t(w);
        // Keep images the fuzzer can afford; the loaders' limits are tested elsewhere.
        if (mode != 0 && w > 0 && h > 0 && rowBytes * h <= (int64_t(4) << 20)) {
            std::vector<unsigned char> image(size_t(rowBytes * h));
            getLoadBand()(image.data(), h, int(rowBytes));
        }
        getEndLoad()();
    } else if (rc < 2 || rc > 7) {
        abort();  // codes a loader may give
    }
    unlink(path.c_str());
    return 0;
}

}  // namespace previewfuzz
