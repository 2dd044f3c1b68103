// Small helpers shared by the readers of dobby and loom files: the common
// report of a bilevel pick image, bit reversal of bands and band copies.
#ifndef LOOM_FILE_UTIL_H
#define LOOM_FILE_UTIL_H

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "loader_internal.h"
#include "qload.h"

namespace loomfile {

// The report every pick-image reader gives: bilevel, first pick first.
inline void reportPickImage(int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                            char *info, char *bottomUp, int *firstPart, int w, int h, const char *text) {
    if (type) *type = LOADER_BILEVEL;
    if (width) *width = w;
    if (height) *height = h;
    if (dpiX) *dpiX = 0;
    if (dpiY) *dpiY = 0;
    if (mulX) *mulX = 1;
    if (mulY) *mulY = 1;
    if (bottomUp) *bottomUp = 1;
    if (firstPart) *firstPart = 1;
    if (info) snprintf(info, 512, "%s", text);
}

// Reverses the bit order of `len` bytes (in pieces that fit an int).
inline void reverseBits(unsigned char *data, int64_t len) {
    while (len > 0) {
        int piece = len > (INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(len);
        reverseNegateBytes(data, piece, 0);
        data += piece;
        len -= piece;
    }
}

// Checks the band arguments of loadBand for rows of `rowBytes` bytes.
inline bool bandArgsValid(const unsigned char *buffer, int rows, int stride, int rowBytes) {
    return buffer != nullptr && rows >= 0 && stride >= rowBytes;
}

// Copies up to `rows` rows of `rowBytes` bytes from a packed image, starting at
// row `next`, into successive strides. Returns the rows copied.
inline int copyRows(unsigned char *buffer, int rows, int stride, const unsigned char *image, int rowBytes,
                    int height, int next) {
    int n = 0;
    for (; n < rows && next + n < height; n++) {
        memcpy(buffer + static_cast<int64_t>(n) * stride, image + static_cast<int64_t>(next + n) * rowBytes,
               static_cast<size_t>(rowBytes));
    }
    return n;
}

}  // namespace loomfile

#endif
