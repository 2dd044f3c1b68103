// Small BMP design images for the jacquard tests: 8-bit with a palette and
// 24-bit RGB, rows given top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace designbmp {

// Writes the low `n` bytes of `v`, least significant first, so le(40, 4) gives 28 00 00 00 in hex.
// `n` must not exceed 4, the width of `v` in bytes.
inline std::string le(uint32_t v, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += char((v >> (8 * k)) & 0xff);
    return s;
}

inline std::string header(int w, int h, int bits, const std::string &palette, size_t dataSize, uint32_t xppm,
                          uint32_t yppm) {
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette:
    // 1078 with 256 four-byte entries, 54 with none.
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    // The height is written as a positive number, which in BMP means the bottom row is stored
    // first; both builders therefore walk their rows backwards.
    return "BM" + le(offset + uint32_t(dataSize), 4) + le(0, 4) + le(offset, 4) + le(40, 4) + le(uint32_t(w), 4) +
           le(uint32_t(h), 4) + le(1, 2) + le(uint32_t(bits), 2) + le(0, 4) + le(uint32_t(dataSize), 4) +
           le(xppm, 4) + le(yppm, 4) + le(bits == 8 ? 256 : 0, 4) + le(0, 4) + palette;
}

// Palette colours as 0xRRGGBB.
inline std::string indexedBmp(const std::vector<std::vector<uint8_t>> &rows, const std::vector<uint32_t> &palette,
                              uint32_t xppm = 2835, uint32_t yppm = 2835) {
    const int w = int(rows[0].size()), h = int(rows.size());
    // BMP rows are padded to a multiple of 4 bytes: a width of 6 gives a stride of 8, so two zero
    // bytes follow each row.
    const int stride = (w + 3) / 4 * 4;
    std::string data;
    for (int y = h - 1; y >= 0; --y) {
        for (uint8_t v : rows[size_t(y)]) data += char(v);
        data.append(size_t(stride - w), '\0');
    }
    std::string pal;
    // The header declares 256 colours, so the table is filled out with black past the given ones.
    // Entries are stored blue, green, red, zero.
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        pal += char(c & 0xff);
        pal += char((c >> 8) & 0xff);
        pal += char((c >> 16) & 0xff);
        pal += '\0';
    }
    return header(w, h, 8, pal, data.size(), xppm, yppm) + data;
}

// Pixels as 0xRRGGBB.
inline std::string rgbBmp(const std::vector<std::vector<uint32_t>> &rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    // Three bytes per pixel: 5 pixels take 15 bytes and are padded to 16.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string data;
    for (int y = h - 1; y >= 0; --y) {
        for (uint32_t c : rows[size_t(y)]) {
            data += char(c & 0xff);
            data += char((c >> 8) & 0xff);
            data += char((c >> 16) & 0xff);
        }
        data.append(size_t(stride - w * 3), '\0');
    }
    return header(w, h, 24, "", data.size(), 2835, 2835) + data;
}

}  // namespace designbmp
