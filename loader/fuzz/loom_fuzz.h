// Shared body of the fuzz targets of the dobby, loom and weaving-file readers:
// the input is written to a fresh file (the loaders read files by path, and
// the header cache is keyed by path and size), probed, then loaded whole.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qbase/tempdir.h"
#include "qload.h"

namespace loomfuzz {

// Images larger than this are probed but not decoded, to keep runs quick.
constexpr int64_t kMaxImageBytes = 64 << 20;

// Runs tryLoad (and in a load mode loadBand) once; returns the image bytes the
// probe reported (0 when it failed).
inline int64_t loadOnce(int index, const std::string &path, int mode, int extraStride) {
    returnLoaderFunctions(index, path.c_str());
    TryLoadFn tryLoad = getTryLoad();
    int type = 0, width = 0, height = 0, dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, firstPart = 0;
    unsigned char palette[768];
    char info[512];
    char bottomUp = 0;
    int rc = tryLoad(path.c_str(), &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp,
                     &firstPart, mode);
    if (rc != LOADER_OK) return 0;
    const int64_t stride = (static_cast<int64_t>(width) + 7) / 8 + extraStride;
    if (mode != 0 && width > 0 && height > 0) {
        if (stride * height <= kMaxImageBytes) {
            std::vector<unsigned char> image(static_cast<size_t>(stride * height));
            getLoadBand()(image.data(), height, static_cast<int>(stride));
        }
    }
    getEndLoad()();
    return width > 0 && height > 0 ? stride * height : 0;
}

// Writes the input under a fresh name ending in `ending` and runs the loader
// on it: a probe, then (unless the probe reports a huge image) a load, with a
// padded stride every other input.
inline void run(int index, const char *ending, const uint8_t *data, size_t size) {
    static unsigned counter = 0;
    const std::string path = qbase::makeTempFile("in", ending);
    if (path.empty()) return;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    if (loadOnce(index, path, 0, 0) <= kMaxImageBytes) loadOnce(index, path, 1, (counter++ & 1) ? 3 : 0);
    unlink(path.c_str());
}

}  // namespace loomfuzz
