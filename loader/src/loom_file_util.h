// Small helpers shared by the readers of dobby and loom files: name tests,
// the common report of a bilevel pick image, exact reads and band copies.
#ifndef LOOM_FILE_UTIL_H
#define LOOM_FILE_UTIL_H

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

#include "qload.h"

namespace loomfile {

// True when `path` ends in `ending` (compared without regard to A..Z case).
inline bool endsWithNoCase(const char *path, std::string_view ending) {
    if (!path) return false;
    size_t n = strlen(path);
    if (n < ending.size()) return false;
    const char *tail = path + n - ending.size();
    for (size_t i = 0; i < ending.size(); i++) {
        if (tolowerAZ(static_cast<unsigned char>(tail[i])) != tolowerAZ(static_cast<unsigned char>(ending[i])))
            return false;
    }
    return true;
}

// Size of an open file in bytes, -1 when unknown.
inline int64_t openFileSize(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Reads exactly `len` bytes; false on a short read.
inline bool readExact(FILE *f, void *dst, size_t len) { return len == 0 || fread(dst, 1, len, f) == len; }

inline unsigned le16(const unsigned char *p) { return p[0] | (p[1] << 8); }
inline unsigned be16(const unsigned char *p) { return (p[0] << 8) | p[1]; }
inline uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t be32(const unsigned char *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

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
