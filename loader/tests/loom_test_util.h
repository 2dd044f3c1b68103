// Test helpers for the readers of dobby, loom and weaving files: load a file
// through a named loader (or detection) and look at the delivered pick image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qload.h"
#include "qtest.h"

namespace loomtest {

struct Loaded {
    int index = 0;       // the loader used
    int rc = -1;         // tryLoad's result
    int bandRc = -1;     // loadBand's result (when tryLoad succeeded)
    int type = -1, width = 0, height = 0, dpiX = -1, dpiY = -1, mulX = 0, mulY = 0, firstPart = 0;
    char bottomUp = 0;
    std::string info;
    int stride = 0;
    std::vector<uint8_t> pixels;  // height rows of `stride` bytes

    bool bit(int x, int y) const {
        return (pixels[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    // The row of pick y as a text of 0 and 1.
    std::string row(int y) const {
        std::string s;
        for (int x = 0; x < width; x++) s += bit(x, y) ? '1' : '0';
        return s;
    }
    int setCount() const {
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) n += bit(x, y);
        return n;
    }
};

// Loads `path` with loader `index` (0: detection picks it) in the given mode;
// in a load mode the band is fetched with `extraStride` padding bytes per row.
inline Loaded load(int index, const std::string &path, int mode = 1, int extraStride = 0) {
    Loaded r;
    r.index = index == 0 ? returnLoaderFunctions(0, path.c_str()) : index;
    if (index != 0) returnLoaderFunctions(index, path.c_str());
    if (r.index < 1 || r.index > 69) return r;
    unsigned char palette[768] = {};
    char info[512] = {};
    r.type = 0;
    r.rc = getTryLoad()(path.c_str(), &r.type, &r.width, &r.height, &r.dpiX, &r.dpiY, &r.mulX, &r.mulY, palette,
                        info, &r.bottomUp, &r.firstPart, mode);
    r.info = info;
    if (r.rc != LOADER_OK) return r;
    if (mode != 0) {
        r.stride = (r.width + 7) / 8 + extraStride;
        r.pixels.assign(static_cast<size_t>(r.stride) * r.height, extraStride ? 0xA5 : 0);
        r.bandRc = getLoadBand()(r.pixels.data(), r.height, r.stride);
    }
    getEndLoad()();
    return r;
}

inline std::string writeFixture(const qtest::TempDir &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string path = dir.file(name);
    qtest::writeFile(path, bytes);
    return path;
}

inline std::string writeFixture(const qtest::TempDir &dir, const std::string &name, const std::string &text) {
    std::string path = dir.file(name);
    qtest::writeFile(path, text);
    return path;
}

// Little builder of byte fixtures.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes &u8(unsigned v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes &le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes &be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes &le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Bytes &text(const std::string &s) {
        for (char c : s) b.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    Bytes &raw(const std::vector<uint8_t> &v) {
        for (uint8_t c : v) b.push_back(c);
        return *this;
    }
    Bytes &fill(size_t n, unsigned v = 0) {
        b.insert(b.end(), n, static_cast<uint8_t>(v));
        return *this;
    }
    size_t size() const { return b.size(); }
};

// Bit order of a byte turned around (the loom files store the first shaft in
// bit 0, the image has it in the most significant bit).
inline uint8_t reversed(uint8_t v) {
    uint8_t r = 0;
    for (int i = 0; i < 8; i++)
        if (v & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
    return r;
}

}  // namespace loomtest
