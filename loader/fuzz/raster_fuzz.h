// The body of the raster readers' fuzz targets: the input is written to a
// fresh file (the header cache keys on path and size), probed, and - when its
// size is modest - loaded in full with the row layout the reader reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "qload.h"

namespace rasterfuzz {

// A private folder for the inputs, removed at exit (each input file is
// removed after its run).
inline const std::string &fuzzDir() {
    static std::string dir = [] {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qload-raster-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        atexit([] { rmdir(fuzzDir().c_str()); });
        return tmpl;
    }();
    return dir;
}

inline int64_t rowBytes(int type, int64_t width) {
    switch (type) {
    case LOADER_BILEVEL: return (width + 7) / 8;
    case LOADER_INDEXED: return width;
    case LOADER_RGB: return width * 3;
    case LOADER_RGBA: return width * 4;
    default: return -1;
    }
}

struct Report {
    int code = 0, type = 0, width = 0, height = 0;
};

inline Report tryLoad(const std::string &path, int preferredType, int mode) {
    Report r;
    int dpiX, dpiY, mulX, mulY, firstPart;
    unsigned char palette[768];
    char info[512];
    char bottomUp;
    r.type = preferredType;
    r.code = getTryLoad()(path.c_str(), &r.type, &r.width, &r.height, &dpiX, &dpiY, &mulX, &mulY, palette, info,
                          &bottomUp, &firstPart, mode);
    if (r.code == LOADER_OK && !memchr(info, 0, sizeof info)) abort();  // the info text must end in the buffer
    return r;
}

// `reg` registers the reader; `ext` is the file name's ending.
inline int run(void (*reg)(), const char *ext, const uint8_t *data, size_t size) {
    static unsigned long counter = 0;
    const std::string path = fuzzDir() + "/f" + std::to_string(counter++) + ext;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);

    // The caller's preferred type comes from the last byte (the JPEG reader
    // quantises when 1 is asked).
    const int preferred = size && (data[size - 1] & 1) ? LOADER_INDEXED : LOADER_RGB;
    reg();
    Report probe = tryLoad(path, preferred, 0);
    if (probe.code == LOADER_OK) {
        getEndLoad()();
        if (probe.width > 0 && probe.height > 0 && int64_t{probe.width} * probe.height <= (int64_t{1} << 18)) {
            reg();
            Report load = tryLoad(path, preferred, 1);
            if (load.code == LOADER_OK) {
                const int64_t bpr = rowBytes(load.type, load.width);
                if (bpr <= 0 || load.height <= 0 || load.width != probe.width || load.height != probe.height) abort();
                const int64_t stride = bpr + (size & 3);  // sometimes wider than the rows
                std::vector<unsigned char> image(static_cast<size_t>(stride * load.height));
                getLoadBand()(image.data(), load.height, static_cast<int>(stride));
                getEndLoad()();
            }
        }
    }
    unlink(path.c_str());
    return 0;
}

}  // namespace rasterfuzz
