// Shared body of the palette loader fuzzers: each input is written to a fresh
// file with the loader's extension, loaded through the registry (tryLoad,
// loadBand with a padded stride, endLoad) and removed again.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qload.h"

namespace palfuzz {

inline const std::string &dir() {
    static std::string d = [] {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qload-palfuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        return tmpl;
    }();
    return d;
}

inline int64_t rowBytes(int type, int64_t width) {
    switch (type) {
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return 3 * width;
    default: return -1;
    }
}

inline void loadOne(int index, const char *extension, const uint8_t *data, size_t size) {
    static unsigned long counter = 0;
    const std::string path = dir() + "/f" + std::to_string(counter++) + extension;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    returnLoaderFunctions(index, path.c_str());
    int type = 2, width = -1, height = -1, dpiX = 0, dpiY = 0, mulX = 0, mulY = 0, firstPart = 0;
    unsigned char palette[768];
    char info[512];
    char bottomUp = 0;
    if (getTryLoad()(path.c_str(), &type, &width, &height, &dpiX, &dpiY, &mulX, &mulY, palette, info, &bottomUp,
                     &firstPart, 1) == LOADER_OK) {
        const int64_t row = rowBytes(type, width);
        if (row < 0 || height < 0 || width < 0 || width > 256 * 65536 || height > 65536) abort();
        const int64_t stride = row + 5;
        std::vector<unsigned char> pixels((size_t)(stride * height) + 1);
        getLoadBand()(pixels.data(), height, (int)stride);
        getEndLoad()();
    }
    unlink(path.c_str());
}

}  // namespace palfuzz
