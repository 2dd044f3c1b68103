// Fixtures for reader tests: loading through the registry as the programs
// do, byte writers, and fresh file names (the header cache keys on path and
// size, so every rewrite of a fixture needs a new name).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct Loaded {
    int rc = -1, band = -1;
    int type = 0, width = 0, height = 0, dpiX = -1, dpiY = -1, mulX = 0, mulY = 0, firstPart = 0;
    char bottomUp = -1;
    std::string info;
    unsigned char palette[768] = {};
    Bytes pixels;
    int stride = 0;
    int at(int x, int y) const {  // a pixel of an indexed or bilevel image
        if (type == LOADER_BILEVEL) {
            return (pixels[size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1;
        }
        return pixels[size_t(y) * stride + x];
    }
};

// Loads through the registry as the programs do, optionally in several bands.
inline Loaded load(int index, const std::string &path, int mode = 1, int strideOverride = 0, int bands = 1) {
    Loaded r;
    returnLoaderFunctions(index, path.c_str());
    char info[512] = {};
    r.rc = getTryLoad()(path.c_str(), &r.type, &r.width, &r.height, &r.dpiX, &r.dpiY, &r.mulX, &r.mulY, r.palette,
                        info, &r.bottomUp, &r.firstPart, mode);
    r.info = info;
    if (r.rc != 0) return r;
    if (mode != 0) {
        int rowBytes = r.type == LOADER_BILEVEL ? (r.width + 7) / 8 : r.type == LOADER_INDEXED ? r.width : 3 * r.width;
        r.stride = strideOverride ? strideOverride : rowBytes;
        r.pixels.assign(size_t(r.stride) * r.height, 0xEE);
        int done = 0;
        r.band = 0;
        for (int b = 0; b < bands && r.band == 0; b++) {
            int rows = b == bands - 1 ? r.height - done : r.height / bands;
            r.band = getLoadBand()(r.pixels.data() + size_t(done) * r.stride, rows, r.stride);
            done += rows;
        }
    }
    getEndLoad()();
    return r;
}

inline void put16be(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void put32be(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline void put16le(Bytes &b, size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32le(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}
inline void append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// The header cache keys on path and size, so every rewrite of a fixture gets
// a fresh name: "dir/7_name.ext" after "dir/6_name.ext".
inline bool writeFixture(std::string &path, const Bytes &data) {
    static int counter = 0;
    size_t slash = path.rfind('/');
    std::string base = path.substr(slash + 1);
    size_t mark = base.find('_');
    if (mark != std::string::npos && base.find_first_not_of("0123456789") == mark) base = base.substr(mark + 1);
    path = path.substr(0, slash + 1) + std::to_string(++counter) + "_" + base;
    return qtest::writeFile(path, data);
}

// A folder that lives as long as the test program, for the loaders' temporary
// directory setting: the private folder made below it must outlive every test.
inline const std::string &processTempBase() {
    static qtest::TempDir dir;
    return dir.path();
}

}  // namespace fixtures
