/*
 * Formats numbers, takes paths apart and works on small character and byte buffers. Functions that
 * build text return a pointer to a static buffer of their own, so a result holds until the same
 * function is called again and must not be freed. formatFloat and formatFloat2 share one formatter
 * but not a buffer, which lets one printf use a result of each.
 */
#include "motifc/textutil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char *formatInto(char *buf, size_t size, double value, int maxDecimals) {
    int n = static_cast<int>(value + 0.5);
    // A value within 0.00001 of a whole number prints without decimals: 3.000001 gives "3".
    if (std::fabs(n - value) < 0.00001) {
        snprintf(buf, size, "%d", n);
        return buf;
    }
    // Ten or more decimals, like a negative count, become none.
    int dec = maxDecimals < 10 ? maxDecimals : 0;
    if (dec < 0) dec = 0;
    snprintf(buf, size, "%.*f", dec, value);
    if (strchr(buf, '.')) {
        size_t len = strlen(buf);
        int removed = 0;
        while (len > 0 && buf[len - 1] == '0' && removed < dec) {
            buf[--len] = 0;
            ++removed;
        }
        // A negative whole number misses the shortcut above and is trimmed here: -3 with 2
        // decimals goes "-3.00", "-3.", "-3".
        if (len > 0 && buf[len - 1] == '.') buf[--len] = 0;
    }
    return buf;
}
}  // namespace

const char *formatFloat(double value, int maxDecimals) {
    static char buf[400];
    return formatInto(buf, sizeof buf, value, maxDecimals);
}

const char *formatFloat2(double value, int maxDecimals) {
    static char buf[400];
    return formatInto(buf, sizeof buf, value, maxDecimals);
}

const char *directoryOfPath(const char *path) {
    static char buf[251];
    snprintf(buf, sizeof buf, "%s", path ? path : "");
    char *slash = strrchr(buf, '/');
    // "/a/b.txt" gives "/a"; both "/b.txt" and "b.txt" give an empty text.
    if (slash)
        *slash = 0;
    else
        buf[0] = 0;
    return buf;
}

const char *fileNameOfPath(const char *path) {
    if (!path) return "";
    const char *slash = strrchr(path, '/');
    // The result points into the caller's path and lives only as long as it does.
    return slash ? slash + 1 : path;
}

void slashesToBackslashes(char *s) {
    for (; s && *s; ++s)
        if (*s == '/') *s = '\\';
}
void backslashesToSlashes(char *s) {
    for (; s && *s; ++s)
        if (*s == '\\') *s = '/';
}
void commasToDots(char *s) {
    for (; s && *s; ++s)
        if (*s == ',') *s = '.';
}

void reverseBytes(unsigned char *buf, size_t len) {
    for (size_t i = 0; i < len / 2; ++i) {
        unsigned char t = buf[i];
        buf[i] = buf[len - 1 - i];
        buf[len - 1 - i] = t;
    }
}

int stringsEqual(const char *a, const char *b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return strcmp(a, b) == 0;
}

long long countSetBits(const unsigned char *data, int widthBits, int rows, int stride) {
    static int table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) table[i] = __builtin_popcount(static_cast<unsigned>(i));
        ready = true;
    }
    if (!data || widthBits <= 0 || rows <= 0) return 0;
    long long total = 0;
    int full = widthBits / 8, rest = widthBits % 8;
    for (int r = 0; r < rows; ++r) {
        const unsigned char *row = data + static_cast<long long>(r) * stride;
        for (int b = 0; b < full; ++b) total += table[row[b]];
        // The leftmost pixels are the high bits, so the shift drops the padding: 10 bits are one
        // whole byte plus the top two bits of the next.
        if (rest) total += table[row[full] >> (8 - rest)];
    }
    return total;
}

void fillByteRect(unsigned char *buf, int stride, int x, int firstRow, int width, int rows, unsigned char value) {
    if (!buf || rows <= 0 || x < 0) return;
    // The width is cut at the row's end, but firstRow and rows must fit the buffer by the caller's
    // care.
    if (width > stride - x) width = stride - x;
    if (width <= 0) return;
    for (int r = firstRow; r < firstRow + rows; ++r)
        memset(buf + static_cast<long long>(r) * stride + x, value, static_cast<size_t>(width));
}

const char *xftFontPattern(const char *family, int pixelSize, int bold, int italic) {
    static char buf[300];
    snprintf(buf, sizeof buf, "%s:pixelsize=%d%s%s", family ? family : "", pixelSize, bold ? ":bold" : "",
             italic ? ":slant=italic" : "");
    return buf;
}

void freeAndNull(void **p) {
    if (!p) return;
    free(*p);
    *p = nullptr;
}
