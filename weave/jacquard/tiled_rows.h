// Weave rows laid across the output ends of a conversion, and bit ranges
// copied between such rows: shared by the single- and multi-weft kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "weave_editor/bit_matrix.h"

namespace jacquard_rows {

// One weave row laid across the output ends (bit h = the weave's bit at
// column h modulo its width, as its column list gives).
struct TiledRow {
    int weaveRow = -1;
    std::vector<uint8_t> bytes;
};

// Lays the weave row bit by bit over a whole number of bytes (a multiple
// of both 8 and the width), then repeats those bytes.
inline void tileRow(const BitMatrix &m, int row, int ends, std::vector<uint8_t> &out) {
    const size_t n = size_t(ends + 7) / 8;
    out.assign(n + 8, 0);
    const int w = m.width;
    const uint8_t *src = m.row(row);
    const int64_t period = int64_t(w) * 8 / std::gcd(w, 8);
    const int64_t first = std::min<int64_t>(period, int64_t(n) * 8);
    int c = 0;
    for (int64_t h = 0; h < first; ++h) {
        if (getRowBit(src, c)) out[size_t(h >> 3)] |= uint8_t(0x80 >> (h & 7));
        if (++c == w) c = 0;
    }
    size_t filled = size_t(first / 8);
    if (filled == 0) return;
    while (filled < n) {
        const size_t k = std::min(filled, n - filled);
        std::memcpy(out.data() + filled, out.data(), k);
        filled += k;
    }
}

// Copies bits [a, b) of src into dst.
inline void copyBits(uint8_t *dst, const uint8_t *src, int a, int b) {
    if (a >= b) return;
    const int first = a >> 3, last = (b - 1) >> 3;
    const uint8_t headMask = uint8_t(0xFF >> (a & 7));
    const uint8_t tailMask = uint8_t(0xFF << (7 - ((b - 1) & 7)));
    if (first == last) {
        const uint8_t m = headMask & tailMask;
        dst[first] = uint8_t((dst[first] & ~m) | (src[first] & m));
        return;
    }
    dst[first] = uint8_t((dst[first] & ~headMask) | (src[first] & headMask));
    if (last > first + 1) std::memcpy(dst + first + 1, src + first + 1, size_t(last - first - 1));
    dst[last] = uint8_t((dst[last] & ~tailMask) | (src[last] & tailMask));
}

}  // namespace jacquard_rows
