// The ESC/P2 commands the Stylus driver writes, and the row compression.
#include "qprint_escp2.h"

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
    uchar_t *o = scratch;
    int i = 0;
    while (i < length) {
        // A run of two or more equal bytes, at most 129.
        int run = 1;
        while (i + run < length && run < 129 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            *o++ = uchar_t(257 - run);
            *o++ = row[i];
            i += run;
            continue;
        }
        // A literal stretch up to the start of the next run, at most 128.
        int start = i, n = 0;
        while (i < length && n < 128 && !(i + 1 < length && row[i + 1] == row[i])) {
            ++i;
            ++n;
        }
        *o++ = uchar_t(n - 1);
        memcpy(o, row + start, size_t(n));
        o += n;
    }
    size_t size = size_t(o - scratch);
    memcpy(out, scratch, size);
    return out + size;
}

}  // extern "C"
