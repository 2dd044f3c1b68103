// The ESC/P2 commands the Stylus driver writes, and the row compression.
#include "qprint_escp2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

inline uchar_t *put16(int n, uchar_t *p) {
    *p++ = uchar_t(n & 0xff);
    *p++ = uchar_t((n >> 8) & 0xff);
    return p;
}

// ESC ( c: the command letter, then the 16-bit parameter count.
inline uchar_t *paren(uchar_t c, int count, uchar_t *p) {
    *p++ = 0x1b;
    *p++ = '(';
    *p++ = c;
    return put16(count, p);
}


inline uint64_t load64(const uchar_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// The index (0-7) of the lowest zero byte of v, 8 when there is none.
inline size_t firstZeroByte(uint64_t v) {
    uint64_t z = (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
    return z ? size_t(__builtin_ctzll(z)) >> 3 : 8;
}

// The index (0-7) of the lowest non-zero byte of v, 8 when there is none.
inline size_t firstNonZeroByte(uint64_t v) { return v ? size_t(__builtin_ctzll(v)) >> 3 : 8; }

// PackBits of n bytes: runs of 2 to 129 equal bytes as 257 - run and the
// byte; literal stretches of at most 128 bytes, each ending where a run
// starts, as length - 1 and the bytes. Little-endian word compares find the
// run and literal ends eight bytes at a time.
uchar_t *packBits(const uchar_t *row, size_t length, uchar_t *o) {
    size_t i = 0;
    while (i < length) {
        // A run of two or more equal bytes, at most 129.
        size_t run = 1;
        const uchar_t v = row[i];
        const uint64_t all = v * 0x0101010101010101ull;
        while (run < 129 && i + run + 8 <= length) {
            size_t k = firstNonZeroByte(load64(row + i + run) ^ all);
            run += k;
            if (k < 8) break;
        }
        while (i + run < length && run < 129 && row[i + run] == v) ++run;
        if (run > 129) run = 129;
        if (run >= 2) {
            *o++ = uchar_t(257 - run);
            *o++ = v;
            i += run;
            continue;
        }
        // A literal stretch up to the start of the next run, at most 128:
        // it ends before the first byte equal to the byte after it.
        size_t start = i, limit = std::min(length - 1, start + 128);  // the last byte never starts a run
        size_t e = i;
        while (e + 9 <= length && e < limit) {
            size_t k = firstZeroByte(load64(row + e) ^ load64(row + e + 1));
            e += k;
            if (k < 8) break;
        }
        while (e < limit && row[e + 1] != row[e]) ++e;
        if (e > limit) e = limit;
        if (e == limit && limit == length - 1 && e - start < 128) e = length;  // the last byte joins the literal
        size_t count = e - start;
        *o++ = uchar_t(count - 1);
        memcpy(o, row + start, count);
        o += count;
        i = e;
    }
    return o;
}
}  // namespace

extern "C" {

QPRINT_API uchar_t *ResetPrn(uchar_t *p) {
    *p++ = 0x1b;
    *p++ = '@';
    return p;
}

QPRINT_API uchar_t *FormFeed(uchar_t *p) {
    *p++ = 0x0c;
    return p;
}

QPRINT_API uchar_t *SetColorCMYK(int colour, uchar_t *p) {
    static const uchar_t codes[3] = {2, 1, 4};
    *p++ = 0x1b;
    *p++ = 'r';
    *p++ = colour >= 0 && colour < 3 ? codes[colour] : 0;
    return p;
}

QPRINT_API uchar_t *SetColorCCMMYK(int colour, uchar_t *p) {
    static const uchar_t density[6] = {0, 0, 0, 0, 1, 1};
    static const uchar_t codes[6] = {2, 1, 4, 0, 2, 1};
    bool known = colour >= 0 && colour < 6;
    p = paren('r', 2, p);
    *p++ = known ? density[colour] : 0;
    *p++ = known ? codes[colour] : 0;
    return p;
}

QPRINT_API uchar_t *SetGraphicsModeEpson(uchar_t *p) {
    p = paren('G', 1, p);
    *p++ = 1;
    return p;
}

QPRINT_API uchar_t *SetMicroWeave(int flag, uchar_t *p) {
    p = paren('i', 1, p);
    *p++ = flag ? 1 : 0;
    return p;
}

QPRINT_API uchar_t *SetUnit(int n, uchar_t *p) {
    p = paren('U', 1, p);
    *p++ = uchar_t(n);
    return p;
}

QPRINT_API uchar_t *SetPageLengthU(int n, uchar_t *p) { return put16(n, paren('C', 2, p)); }

QPRINT_API uchar_t *SetDirection(int n, uchar_t *p) {
    *p++ = 0x1b;
    *p++ = 'U';
    *p++ = uchar_t(n);
    return p;
}

QPRINT_API uchar_t *SetPageFormat(int top, int bottom, uchar_t *p) {
    return put16(bottom, put16(top, paren('c', 4, p)));
}

QPRINT_API uchar_t *SetRelXPos(int n, uchar_t *p) {
    *p++ = 0x1b;
    *p++ = '\\';
    return put16(n, p);
}

QPRINT_API uchar_t *SetRelYPos(int n, uchar_t *p) { return put16(n, paren('v', 2, p)); }

QPRINT_API uchar_t *SetDotSize(int n, uchar_t *p) {
    p = paren('e', 2, p);
    *p++ = 0;
    *p++ = uchar_t(n);
    return p;
}

QPRINT_API uchar_t *PrintRasterGraphics(int compression, int v, int h, int rows, int width, uchar_t *p) {
    *p++ = 0x1b;
    *p++ = '.';
    *p++ = uchar_t(compression);
    *p++ = uchar_t(v);
    *p++ = uchar_t(h);
    *p++ = uchar_t(rows);
    return put16(width, p);
}

QPRINT_API uchar_t *SetResolutionRasterImage(int dpiX, int dpiY, uchar_t *p) {
    p = put16(14400, paren('D', 4, p));
    *p++ = uchar_t(dpiY ? 14400 / dpiY : 0);
    *p++ = uchar_t(dpiX ? 14400 / dpiX : 0);
    return p;
}

QPRINT_API uchar_t *TransferRasterImage(int colour, int compression, int bitsPerDot, int bytesPerRow, int rows,
                                        uchar_t *p) {
    static const uchar_t codes[6] = {0x02, 0x01, 0x04, 0x00, 0x12, 0x11};
    *p++ = 0x1b;
    *p++ = 'i';
    *p++ = colour >= 0 && colour < 6 ? codes[colour] : uchar_t(colour);
    *p++ = uchar_t(compression);
    *p++ = uchar_t(bitsPerDot);
    p = put16(bytesPerRow, p);
    return put16(rows, p);
}

QPRINT_API uchar_t *SelectPrintingMode(int n, uchar_t *p) {
    p = paren('K', 2, p);
    *p++ = 0;
    *p++ = uchar_t(n);
    return p;
}

QPRINT_API uchar_t *SelectPrintingSpeed(int n, uchar_t *p) {
    p = paren('s', 1, p);
    *p++ = uchar_t(n);
    return p;
}

QPRINT_API uchar_t *compressLine(const uchar_t *row, uchar_t *out, uchar_t *scratch, int length) {
    // The scratch buffer is needed only when the output may overlap the row
    // (the packed form stays below twice the row's length).
    auto a = reinterpret_cast<uintptr_t>(row), b = reinterpret_cast<uintptr_t>(out);
    size_t n = length > 0 ? size_t(length) : 0;
    bool apart = b >= a + n || a >= b + 2 * n + 2;
    uchar_t *o = apart ? out : scratch;
    uchar_t *end = packBits(row, n, o);
    if (apart) return end;
    size_t size = size_t(end - scratch);
    memmove(out, scratch, size);
    return out + size;
}

}  // extern "C"
