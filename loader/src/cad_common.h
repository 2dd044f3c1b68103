// Small pieces the readers of other systems' design and card files share:
// the report of a bilevel or indexed image with no resolution, and reading
// rows into a band.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "loader_internal.h"

namespace cad {

using qload::endsWithNoCase;
using qload::fileSize;
using qload::rd16be;
using qload::rd16le;
using qload::rd32be;
using qload::rd32le;

inline bool sideInRange(int64_t v) { return v >= 1 && v <= 65520; }

// Fills the fields every reader of this family reports alike.
inline void reportPlain(int *type, int t, int *width, int w, int *height, int h, int *dpiX, int *dpiY, int *mulX,
                        int *mulY, char *bottomUp, int up, int *firstPart, char *info, const char *text) {
    *type = t;
    *width = w;
    *height = h;
    *dpiX = *dpiY = 0;
    *mulX = *mulY = 1;
    *bottomUp = static_cast<char>(up);
    *firstPart = 1;
    snprintf(info, 512, "%s", text);
}

// Reads `rowBytes` bytes per row into a band of `rows` rows, `stride` apart:
// all at once when the two are equal, else row by row copying at most
// `stride` bytes of each. Returns false on a short read.
inline bool readRows(FILE *f, unsigned char *buffer, int rows, int stride, int64_t rowBytes) {
    if (rows <= 0) return true;
    if (rowBytes == stride) {
        size_t n = static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
        return fread(buffer, 1, n, f) == n;
    }
    for (int r = 0; r < rows; r++) {
        unsigned char *row = buffer + static_cast<size_t>(r) * static_cast<size_t>(stride);
        if (rowBytes <= stride) {
            if (fread(row, 1, static_cast<size_t>(rowBytes), f) != static_cast<size_t>(rowBytes)) return false;
        } else {
            if (fread(row, 1, static_cast<size_t>(stride), f) != static_cast<size_t>(stride)) return false;
            if (fseeko(f, static_cast<off_t>(rowBytes - stride), SEEK_CUR) != 0) return false;
        }
    }
    return true;
}

}  // namespace cad
