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
    // Where each code's string was written, counted in pixels from the
    // image's first pixel; strings written in this call are copied from there.
    int64_t position[kMaxCodes];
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
    int64_t previousPosition = 0;  // where the previous code's string starts
    int stacked = 0;               // characters on the stack still to be written
    int64_t written = 0;           // pixels delivered so far, over all calls
};

thread_local GifState gif;

void releaseLoadGif() {
    if (gif.file) fclose(gif.file);
    free(gif.t);
    gif.file = nullptr;
    gif.t = nullptr;
}

int failLoadGif(int code) {
    releaseLoadGif();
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

// The LZW code: the k-th code since a clear gives a string of at most k
// characters (and never more than the table's 4096), so `codes` codes
// decode to at most 1 + 2 + ... + codes characters.
int64_t lzwDecodedBound(int64_t codes) {
    if (codes <= 0) return 0;
    if (codes <= 4096) return codes * (codes + 1) / 2;
    return int64_t{4096} * 4097 / 2 + qload::expansionBound(codes - 4096, 4096);
}

int tryLoadGIF(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    releaseLoadGif();
    gif = GifState{};
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_NOT_THIS;
    if (memcmp(h, "GIF87a", 6) != 0 && memcmp(h, "GIF89a", 6) != 0) return LOADER_NOT_THIS;

    gif.file = qbase::fopenRegularFile(path, "rb");
    if (!gif.file) return LOADER_CANNOT_READ;
    unsigned char buf[256];
    if (!readBytes(buf, 6) || !readBytes(buf, 5)) return failLoadGif(LOADER_CANNOT_READ);
    const unsigned packed = buf[4];
    if (!(packed & 0x80)) return failLoadGif(LOADER_UNSUPPORTED);
    *type = LOADER_INDEXED;
    const unsigned count = 2u << (packed & 7);
    gif.colourMask = count - 1;
    if (!readBytes(buf, 2)) return failLoadGif(LOADER_CANNOT_READ);  // background index, aspect
    const int aspect = buf[1];
    if (aspect) {
        *dpiY = 100000;
        *dpiX = ((aspect + 15) / 64) * 100000;
    } else {
        *dpiX = *dpiY = 0;
    }
    if (!readBytes(palette, count * 3)) return failLoadGif(LOADER_CANNOT_READ);

    // Extensions before the image are skipped by their sub-blocks, of
    // whatever kind: the format lets a reader pass over labels it does not
    // know (the block size of a plain-text, graphic-control or application
    // extension is the length of its first sub-block).
    // Mend: an unknown label is skipped, not refused with 7; refusing it
    // would call a valid GIF damaged (a failure of good input).
    int c;
    while ((c = getc(gif.file)) == 0x21) {
        if (getc(gif.file) == EOF || !skipSubBlocks()) return failLoadGif(LOADER_CANNOT_READ);
    }
    if (c != 0x2C) return failLoadGif(LOADER_UNSUPPORTED);
    if (!readBytes(buf, 8)) return failLoadGif(LOADER_CANNOT_READ);
    const int w = buf[4] | (buf[5] << 8);
    const int hgt = buf[6] | (buf[7] << 8);
    if (w == 0 || hgt == 0) return failLoadGif(LOADER_UNSUPPORTED);
    int flags = getc(gif.file);
    if (flags == EOF) return failLoadGif(LOADER_CANNOT_READ);
    if (flags & 0xC0) return failLoadGif(LOADER_UNSUPPORTED);
    // Pixels the image data cannot fill even in principle: its codes are at
    // least one bit wider than the minimum code size that starts the data.
    const long dataStart = ftell(gif.file);
    const int minCodeSize = getc(gif.file);
    if (dataStart < 0 || fseek(gif.file, dataStart, SEEK_SET) != 0) return failLoadGif(LOADER_CANNOT_READ);
    // Without a valid minimum code size the data decodes to nothing.
    const int64_t dataBits = (qload::fileSize(gif.file) - dataStart - 1) * 8;
    const int64_t bound = minCodeSize >= 1 && minCodeSize <= 11 ? lzwDecodedBound(dataBits / (minCodeSize + 1)) : 0;
    if (!qload::claimWithin(hgt, w, bound)) return failLoadGif(LOADER_DAMAGED);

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
            do {
                g.bits |= uint64_t{g.t->block[g.blockPos++]} << g.bitCount;
                g.bitCount += 8;
            } while (g.bitCount <= 56 && g.blockPos < g.blockLength);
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

// Writes the characters left on the stack; returns true when the rows are full.
inline bool flushStack(unsigned char *&row, int &x, int &y, int rows, int stride) {
    GifState &g = gif;
    const int w = g.width;
    while (g.stacked > 0) {
        row[x++] = static_cast<unsigned char>(g.t->stack[--g.stacked] & g.colourMask);
        g.written++;
        if (x == w) {
            x = 0;
            if (++y == rows) return true;
            row += stride;
        }
    }
    return false;
}

int loadBandGIF(unsigned char *buffer, int rows, int stride) {
    if (!gif.file) return LOADER_CANNOT_READ;
    if (!gif.started) {
        int code = startDecoder();
        if (code != LOADER_OK) return code;
    }
    if (gif.error) return gif.error;
    if (rows <= 0) return LOADER_OK;
    GifState &g = gif;
    LzwTables &t = *g.t;
    const int w = g.width;
    const unsigned mask = g.colourMask;
    int x = 0, y = 0;
    unsigned char *row = buffer;
    const int64_t callStart = g.written;

    // A string that did not fit into the previous call.
    if (flushStack(row, x, y, rows, stride)) return LOADER_OK;

    // Rows that lie one after the other let strings be copied from where they
    // were written before, within this call.
    const bool contiguous = stride == w;
    const int64_t callEnd = callStart + int64_t{rows} * w;

    // The decoder's working fields live in locals while the rows are written
    // (stores through the row pointer could otherwise alias them).
    uint64_t bits = g.bits;
    int bitCount = g.bitCount;
    int codeSize = g.codeSize, codeLimit = g.codeLimit, nextFree = g.nextFree, previous = g.previous;
    int64_t previousPosition = g.previousPosition, written = g.written;
    const int clearCode = g.clearCode, endCode = g.endCode;
    auto save = [&] {
        g.bits = bits;
        g.bitCount = bitCount;
        g.codeSize = codeSize;
        g.codeLimit = codeLimit;
        g.nextFree = nextFree;
        g.previous = previous;
        g.previousPosition = previousPosition;
        g.written = written;
    };
    auto nextRow = [&]() -> bool {  // true when the rows are full
        x = 0;
        if (++y == rows) return true;
        row += stride;
        return false;
    };

    for (;;) {
        if (bitCount < codeSize) {
            g.bits = bits;
            g.bitCount = bitCount;
            const bool more = fillBits(codeSize);
            bits = g.bits;
            bitCount = g.bitCount;
            if (!more) {
                save();
                return g.error ? g.error : LOADER_CANNOT_READ;  // the data ended without an end code
            }
        }
        const int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            codeSize = g.initialCodeSize;
            codeLimit = 1 << codeSize;
            nextFree = g.firstFree;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            g.finished = true;
            break;
        }
        if (previous < 0) {
            if (code >= clearCode) {
                save();
                return LOADER_DAMAGED;  // no string to refer to
            }
        } else if (code > nextFree) {
            save();
            return LOADER_DAMAGED;
        } else if (nextFree < kMaxCodes) {
            // The new entry: the previous string plus the first character of
            // this one (the previous string's own first character when the
            // code is the entry being made). No entry is made once the table
            // holds 4096 codes: the stream goes on without a clear code.
            const int n = nextFree;
            t.prefix[n] = static_cast<uint16_t>(previous);
            t.suffix[n] = code == n ? t.first[previous] : t.first[code];
            t.first[n] = t.first[previous];
            t.length[n] = static_cast<uint16_t>(t.length[previous] + 1);
            t.position[n] = previousPosition;
            nextFree = n + 1;
            if (nextFree == codeLimit && codeSize < 12) {
                codeSize++;
                codeLimit <<= 1;
            }
        } else if (code == nextFree) {
            save();
            return LOADER_DAMAGED;
        }
        previous = code;
        previousPosition = written;

        const int len = t.length[code];
        if (len == 1) {
            row[x++] = static_cast<unsigned char>(code & mask);
            written++;
            if (x == w && nextRow()) break;
            continue;
        }
        const int64_t src = t.position[code];
        if (contiguous && src >= callStart && written + len <= callEnd) {
            // Copy the string from where it was written; the entry made just
            // now ends in its own first character.
            unsigned char *dst = buffer + (written - callStart);
            const unsigned char *from = buffer + (src - callStart);
            if (src + len <= written) {
                memcpy(dst, from, static_cast<size_t>(len));
            } else {
                for (int i = 0; i < len - 1; i++) dst[i] = from[i];
                dst[len - 1] = from[0];
            }
            written += len;
            x += len;
            if (x >= w) {
                const int full = x / w;
                y += full;
                x -= full * w;
                if (y == rows) break;
                row += int64_t{full} * stride;
            }
            continue;
        }
        if (len <= w - x) {
            // The whole string fits into this row: write it from its end.
            unsigned char *p = row + x + len - 1;
            int c = code;
            for (int i = 0; i < len; i++) {
                *p-- = static_cast<unsigned char>(t.suffix[c] & mask);
                c = t.prefix[c];
            }
            written += len;
            x += len;
            if (x == w && nextRow()) break;
            continue;
        }
        if (len >= kStackSize) {
            save();
            return LOADER_DAMAGED;
        }
        int c = code;
        for (int i = 0; i < len; i++) {
            t.stack[g.stacked++] = static_cast<unsigned char>(t.suffix[c]);
            c = t.prefix[c];
        }
        save();
        if (flushStack(row, x, y, rows, stride)) return LOADER_OK;
        written = g.written;
    }
    save();
    if (y == rows) return LOADER_OK;
    // The end code came before the rows were full: the rest is index 0.
    while (y < rows) {
        memset(row + x, 0, static_cast<size_t>(w - x));
        x = 0;
        if (++y < rows) row += stride;
    }
    return LOADER_OK;
}

int endLoadGIF() {
    releaseLoadGif();
    gif = GifState{};
    return 0;
}

}  // namespace

extern "C" void registerLoadGIF(void) { registerLoader(tryLoadGIF, loadBandGIF, endLoadGIF); }
