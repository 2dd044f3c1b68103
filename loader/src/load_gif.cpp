// GIF reader with an LZW decoder of its own. Only the plain case is taken: a
// global colour table and a first image that is neither interlaced nor has a
// colour table of its own; it is delivered as an indexed image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader_internal.h"

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = 5001;

// Decoder state that survives between loadBand calls.
struct LzwTables {
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];
    uint16_t length[kMaxCodes];  // string length of each code
    uint16_t first[kMaxCodes];   // first character of each code's string
    unsigned char stack[kStackSize];
    unsigned char block[256];
};

struct GifState {
    FILE *file = nullptr;
    int width = 0;
    int height = 0;
    unsigned colourMask = 0;
    LzwTables *t = nullptr;
    bool started = false;
    bool finished = false;  // end code seen
    int error = 0;          // 3 after a short data block
    // Bit input from the data sub-blocks.
    uint64_t bits = 0;
    int bitCount = 0;
    int blockLength = 0;
    int blockPos = 0;
    bool blocksEnded = false;
    // LZW.
    int clearCode = 0, endCode = 0, firstFree = 0, nextFree = 0;
    int codeSize = 0, initialCodeSize = 0, codeLimit = 0;
    int previous = -1;
    int stacked = 0;  // characters on the stack still to be written
};

thread_local GifState gif;

void release() {
    if (gif.file) fclose(gif.file);
    free(gif.t);
    gif.file = nullptr;
    gif.t = nullptr;
}

int fail(int code) {
    release();
    return code;
}

bool readBytes(void *dst, size_t n) { return qload::readExact(gif.file, dst, n); }

bool skipSubBlocks() {
    unsigned char buf[256];
    for (;;) {
        int len = getc(gif.file);
        if (len == EOF) return false;
        if (len == 0) return true;
        if (!readBytes(buf, static_cast<size_t>(len))) return false;
    }
}

int tryLoadGIF(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    release();
    gif = GifState{};
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_CANNOT_READ;
    if (memcmp(h, "GIF87a", 6) != 0 && memcmp(h, "GIF89a", 6) != 0) return LOADER_NOT_THIS;

    gif.file = fopen(path, "rb");
    if (!gif.file) return LOADER_CANNOT_READ;
    unsigned char buf[256];
    if (!readBytes(buf, 6) || !readBytes(buf, 5)) return fail(LOADER_CANNOT_READ);
    const unsigned packed = buf[4];
    if (!(packed & 0x80)) return fail(LOADER_UNSUPPORTED);
    *type = LOADER_INDEXED;
    const unsigned count = 2u << (packed & 7);
    gif.colourMask = count - 1;
    if (!readBytes(buf, 2)) return fail(LOADER_CANNOT_READ);  // background index, aspect
    const int aspect = buf[1];
    if (aspect) {
        *dpiY = 100000;
        *dpiX = ((aspect + 15) / 64) * 100000;
    } else {
        *dpiX = *dpiY = 0;
    }
    if (!readBytes(palette, count * 3)) return fail(LOADER_CANNOT_READ);

    int c;
    while ((c = getc(gif.file)) == 0x21) {
        int label = getc(gif.file);
        if (label == EOF) return fail(LOADER_CANNOT_READ);
        if (label == 0x01 || label == 0xF9 || label == 0xFF) {
            int size = getc(gif.file);
            if (size == EOF || !readBytes(buf, static_cast<size_t>(size))) return fail(LOADER_CANNOT_READ);
        } else if (label != 0xFE) {
            return fail(LOADER_DAMAGED);
        }
        if (!skipSubBlocks()) return fail(LOADER_CANNOT_READ);
    }
    if (c != 0x2C) return fail(LOADER_UNSUPPORTED);
    if (!readBytes(buf, 8)) return fail(LOADER_CANNOT_READ);
    const int w = buf[4] | (buf[5] << 8);
    const int hgt = buf[6] | (buf[7] << 8);
    if (w == 0 || hgt == 0) return fail(LOADER_UNSUPPORTED);
    int flags = getc(gif.file);
    if (flags == EOF) return fail(LOADER_CANNOT_READ);
    if (flags & 0xC0) return fail(LOADER_UNSUPPORTED);

    gif.width = w;
    gif.height = hgt;
    *width = w;
    *height = hgt;
    *mulX = *mulY = 1;
    *bottomUp = 0;
    *firstPart = 1;
    snprintf(info, 512, "GIF");
    return LOADER_OK;
}

// Fills the bit buffer up to at least `need` bits. False when the data
// sub-blocks end first (error 3 is set for a short block or the end of file).
inline bool fillBits(int need) {
    GifState &g = gif;
    while (g.bitCount < need) {
        if (g.blockPos < g.blockLength) {
            g.bits |= uint64_t{g.t->block[g.blockPos++]} << g.bitCount;
            g.bitCount += 8;
            continue;
        }
        if (g.blocksEnded) return false;
        int len = getc(g.file);
        if (len == EOF || (len > 0 && !readBytes(g.t->block, static_cast<size_t>(len)))) {
            g.error = LOADER_CANNOT_READ;
            g.blocksEnded = true;
            return false;
        }
        if (len == 0) {
            g.blocksEnded = true;
            return false;
        }
        g.blockLength = len;
        g.blockPos = 0;
    }
    return true;
}

void resetTable() {
    gif.codeSize = gif.initialCodeSize;
    gif.codeLimit = 1 << gif.codeSize;
    gif.nextFree = gif.firstFree;
    gif.previous = -1;
}

int startDecoder() {
    gif.t = static_cast<LzwTables *>(calloc(1, sizeof(LzwTables)));
    if (!gif.t) return LOADER_NO_MEMORY;
    int m = getc(gif.file);
    if (m == EOF) return LOADER_CANNOT_READ;
    if (m < 1 || m > 11) return LOADER_DAMAGED;
    gif.clearCode = 1 << m;
    gif.endCode = gif.clearCode + 1;
    gif.firstFree = gif.clearCode + 2;
    gif.initialCodeSize = m + 1;
    for (int i = 0; i < gif.clearCode; i++) {
        gif.t->prefix[i] = 0;
        gif.t->suffix[i] = static_cast<uint16_t>(i);
        gif.t->first[i] = static_cast<uint16_t>(i);
        gif.t->length[i] = 1;
    }
    resetTable();
    gif.started = true;
    return LOADER_OK;
}

int loadBandGIF(unsigned char *buffer, int rows, int stride) {
    if (!gif.file) return LOADER_CANNOT_READ;
    if (!gif.started) {
        int code = startDecoder();
        if (code != LOADER_OK) return code;
    }
    if (gif.error) return gif.error;
    GifState &g = gif;
    LzwTables &t = *g.t;
    const int w = g.width;
    const unsigned mask = g.colourMask;
    int x = 0, y = 0;
    unsigned char *row = buffer;
    if (rows <= 0) return LOADER_OK;

    // Characters of a string that did not fit into the previous call.
    while (g.stacked > 0) {
        row[x++] = static_cast<unsigned char>(t.stack[--g.stacked] & mask);
        if (x == w) {
            x = 0;
            if (++y == rows) return LOADER_OK;
            row += stride;
        }
    }

    while (!g.finished) {
        if (g.bitCount < g.codeSize && !fillBits(g.codeSize)) {
            if (g.error) return g.error;
            return LOADER_CANNOT_READ;  // the data ended without an end code
        }
        int code = static_cast<int>(g.bits & ((1u << g.codeSize) - 1));
        g.bits >>= g.codeSize;
        g.bitCount -= g.codeSize;

        if (code == g.clearCode) {
            resetTable();
            continue;
        }
        if (code == g.endCode) {
            g.finished = true;
            break;
        }
        int prev = g.previous;
        if (prev < 0) {
            if (code >= g.clearCode) return LOADER_DAMAGED;  // no string to refer to
        } else if (code > g.nextFree || (code == g.nextFree && g.nextFree >= kMaxCodes)) {
            return LOADER_DAMAGED;
        } else if (g.nextFree < kMaxCodes) {
            // The new entry: the previous string plus the first character of
            // this one (which is the previous string's own first character
            // when the code is the entry being made).
            int n = g.nextFree;
            uint16_t firstChar = code == n ? t.first[prev] : t.first[code];
            t.prefix[n] = static_cast<uint16_t>(prev);
            t.suffix[n] = firstChar;
            t.first[n] = t.first[prev];
            t.length[n] = static_cast<uint16_t>(t.length[prev] + 1);
            g.nextFree = ++n;
            if (n == g.codeLimit && g.codeSize < 12) {
                g.codeSize++;
                g.codeLimit <<= 1;
            }
        }
        g.previous = code;

        int len = t.length[code];
        if (len <= w - x) {
            // The whole string fits into this row: write it from its end.
            unsigned char *p = row + x + len - 1;
            int c = code;
            for (int i = 0; i < len; i++) {
                *p-- = static_cast<unsigned char>(t.suffix[c] & mask);
                c = t.prefix[c];
            }
            x += len;
            if (x == w) {
                x = 0;
                if (++y == rows) return LOADER_OK;
                row += stride;
            }
            continue;
        }
        if (len >= kStackSize) return LOADER_DAMAGED;
        int c = code;
        for (int i = 0; i < len; i++) {
            t.stack[g.stacked++] = static_cast<unsigned char>(t.suffix[c]);
            c = t.prefix[c];
        }
        while (g.stacked > 0) {
            row[x++] = static_cast<unsigned char>(t.stack[--g.stacked] & mask);
            if (x == w) {
                x = 0;
                if (++y == rows) return LOADER_OK;
                row += stride;
            }
        }
    }
    // The end code came before the rows were full: the rest is index 0.
    while (y < rows) {
        memset(row + x, 0, static_cast<size_t>(w - x));
        x = 0;
        if (++y < rows) row += stride;
    }
    return LOADER_OK;
}

int endLoadGIF() {
    release();
    gif = GifState{};
    return 0;
}

}  // namespace

extern "C" void registerLoadGIF(void) { registerLoader(tryLoadGIF, loadBandGIF, endLoadGIF); }
