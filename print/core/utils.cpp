// Small helpers: file name suffixes, antialiasing and the capabilities that
// all file writers share.
#include "internal.h"

#include <cctype>
#include <cstring>

namespace qprint {

// Fills in the capabilities of a file writer, gives file names their suffix and scales indexed
// images down to smooth RGB. The three jobs share no state and can be called in any order.
// fileWriterInfo and antialiasImage write into arrays of the caller, and fixFilenameSuffix edits
// the name in place, so each relies on the caller for enough room.
void fileWriterInfo(const int *types, int nTypes, int nRes, int isFileOutput, const char *writerName,
                    int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
                    PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
                    int *isFile, const char **name, const char **colorProfileName) {
    // Seven entries, so nRes may be at most 7; both axes get the same list.
    static const int dpi[7] = {100000, 200000, 300000, 400000, 500000, 600000, 720000};
    for (int i = 0; i < nTypes; ++i) bandTypes[i] = types[i];
    *nBandTypes = nTypes;
    for (int i = 0; i < nRes; ++i) resX[i] = resY[i] = {65520, dpi[i]};
    *nResX = *nResY = nRes;
    *marginA = *marginB = *marginC = 0;
    *isFile = isFileOutput;
    *name = writerName;
    *colorProfileName = nullptr;
}

}  // namespace qprint

namespace {

bool allDigits(const char *s) {
    for (; *s; ++s)
        if (!isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

}  // namespace

extern "C" {

// The name's buffer must have room for a separator, the suffix and the closing zero beyond the
// present text.
QPRINT_API void fixFilenameSuffix(char *name, char separator, const char *suffix) {
    if (!name || !suffix) return;
    size_t len = strlen(name);
    const size_t slen = strlen(suffix);
    if (separator == 0) {
        // A name that already ends with the suffix stays as it is.
        if (len >= slen && strcmp(name + len - slen, suffix) == 0) return;
    } else if (len < slen + 2) {
        // A name this short is not searched for an old suffix: "a.b" with "png" becomes "a.b.png".
        name[len++] = separator;
        name[len] = '\0';
    } else {
        bool cut = false;
        // Looks for an old suffix of 4, 3 or 2 characters to replace: "page.jpeg" is cut to
        // "page." and becomes "page.png". All-digit endings count as part of the name, so
        // "scan.2024" becomes "scan.2024.png".
        for (size_t ext = 4; ext >= 2 && !cut; --ext) {
            // Keeps pos from wrapping below zero, as it is unsigned.
            if (len < ext + 1) continue;
            size_t pos = len - ext - 1;
            if (name[pos] == separator && !allDigits(name + pos + 1)) {
                name[pos + 1] = '\0';
                len = pos + 1;
                cut = true;
            }
        }
        if (!cut) {
            name[len++] = separator;
            name[len] = '\0';
        }
    }
    if (slen) {
        memcpy(name + len, suffix, slen + 1);
    } else if (len && name[len - 1] == '.') {
        // An empty suffix removes the old one: "page.tif" was cut to "page." above and ends as
        // "page".
        name[len - 1] = '\0';
    }
}

QPRINT_API void antialiasImage(const unsigned char *src, int srcStride, unsigned char *dst,
                               int dstStride, const unsigned char *palette, int width, int height) {
    if (!src || !dst || !palette) return;
    for (int i = 0; i < height; ++i) {
        unsigned char *out = dst + static_cast<ptrdiff_t>(i) * dstStride;
        const unsigned char *rows = src + static_cast<ptrdiff_t>(4 * i) * srcStride;
        for (int j = 0; j < width; ++j) {
            // Sixteen samples of 255 add up to 4080, which fits in 16 bits.
            uint16_t r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 4; ++dy) {
                const unsigned char *s = rows + static_cast<ptrdiff_t>(dy) * srcStride + 4 * j;
                for (int dx = 0; dx < 4; ++dx) {
                    const unsigned char *p = palette + 3 * s[dx];
                    r = static_cast<uint16_t>(r + p[0]);
                    g = static_cast<uint16_t>(g + p[1]);
                    b = static_cast<uint16_t>(b + p[2]);
                }
            }
            // The shift divides by the 16 samples and rounds down: eight at 255 and eight at 0
            // give 2040, stored as 127.
            out[3 * j] = static_cast<unsigned char>(r >> 4);
            out[3 * j + 1] = static_cast<unsigned char>(g >> 4);
            out[3 * j + 2] = static_cast<unsigned char>(b >> 4);
        }
    }
}

}  // extern "C"
