// PCX reader: run-length encoded palette images (1 to 8 bits per pixel in one
// or more planes) and 24-bit images of three 8-bit planes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "loader_internal.h"

namespace {

struct PcxState {
    FILE *file = nullptr;
    int width = 0;
    int height = 0;
    int64_t colours = 0;       // 1 << (bits per pixel x planes), capped above 256
    int64_t lineBytes = 0;     // planes x bytes per plane line
    int64_t planeBytes = 0;    // bytes per plane line
    int bitsPerPixel = 0;
    unsigned char planes = 1;
    unsigned char runCount = 0;  // pending run of the decoder
    unsigned char runValue = 0;
    bool ended = false;  // the end of the file was reached: only 255 follows
    unsigned char *line = nullptr;
    unsigned char *image = nullptr;  // decoded true-colour image
    int rowsDelivered = 0;
};

thread_local PcxState pcx;

using qload::rd16le;

void releaseLoadPcx() {
    if (pcx.file) fclose(pcx.file);
    free(pcx.line);
    free(pcx.image);
    pcx.file = nullptr;
    pcx.line = nullptr;
    pcx.image = nullptr;
}

int failLoadPcx(int code) {
    releaseLoadPcx();
    return code;
}

// Decodes `n` bytes into `out`. A run may continue into the next call. The
// end of the file yields runs of 63 bytes of 255 without end; only a read
// error fails. Updates the largest value seen.
bool decode(unsigned char *out, int64_t n, int *maxSeen) {
    FILE *f = pcx.file;
    int64_t i = 0;
    int maxv = *maxSeen;
    while (i < n) {
        if (pcx.ended && !pcx.runCount) {
            memset(out + i, 255, static_cast<size_t>(n - i));
            maxv = 255;
            break;
        }
        if (pcx.runCount) {
            int64_t k = pcx.runCount < n - i ? pcx.runCount : n - i;
            memset(out + i, pcx.runValue, static_cast<size_t>(k));
            if (pcx.runValue > maxv) maxv = pcx.runValue;
            pcx.runCount = static_cast<unsigned char>(pcx.runCount - k);
            i += k;
            continue;
        }
        int c = getc(f);
        if (c == EOF) {
            if (ferror(f)) return false;
            pcx.ended = true;
        } else if ((c & 0xC0) == 0xC0) {
            int v = getc(f);
            if (v == EOF && ferror(f)) return false;
            pcx.runCount = static_cast<unsigned char>(c & 0x3F);
            pcx.runValue = static_cast<unsigned char>(v);  // end of file reads as 255
        } else {
            out[i] = static_cast<unsigned char>(c);
            if (c > maxv) maxv = c;
            i++;
        }
    }
    *maxSeen = maxv;
    return true;
}

// The run-length code: a byte pair gives at most 63 bytes, the longest run.
int64_t pcxDecodedBound(int64_t dataBytes) { return qload::expansionBound(dataBytes, 63, 2); }

// True when the next line lies wholly past the end of the file (all 255).
inline bool onlyPaddingLeft() { return pcx.ended && !pcx.runCount; }

// The bits of pixel x in one plane line of `bits` bits per pixel, most
// significant first.
inline unsigned pixelBits(const unsigned char *plane, int64_t x, int bits) {
    int64_t bit = x * bits;
    unsigned v = plane[bit >> 3] << 8;
    if (((bit & 7) + bits) > 8) v |= plane[(bit >> 3) + 1];
    return (v >> (16 - (bit & 7) - bits)) & ((1u << bits) - 1);
}

int decodeTrueColour() {
    const int64_t w = pcx.width, h = pcx.height;
    pcx.image = static_cast<unsigned char *>(calloc(static_cast<size_t>(w * h * 3), 1));
    unsigned char *plane = static_cast<unsigned char *>(malloc(static_cast<size_t>(pcx.planeBytes)));
    if (!pcx.image || !plane) {
        free(plane);
        return LOADER_NO_MEMORY;
    }
    int maxv = 0;
    for (int64_t y = 0; y < h; y++) {
        for (int c = 0; c < 3; c++) {
            unsigned char *px = pcx.image + y * w * 3 + c;
            if (onlyPaddingLeft()) {
                // Past the end of the file every value is 255: no need to
                // decode the (possibly very long) line.
                for (int64_t x = 0; x < w; x++) px[x * 3] = 255;
                maxv = 255;
                continue;
            }
            if (!decode(plane, pcx.planeBytes, &maxv)) {
                free(plane);
                return LOADER_DAMAGED;
            }
            for (int64_t x = 0; x < w; x++) px[x * 3] = plane[x];
        }
    }
    free(plane);
    if (maxv > 0 && maxv < 255) {
        unsigned char map[256];
        for (int i = 0; i < 256; i++) map[i] = static_cast<unsigned char>(i * 255 / maxv);
        for (int64_t i = 0; i < w * h * 3; i++) pcx.image[i] = map[pcx.image[i]];
    }
    return LOADER_OK;
}

int tryLoadPCX(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    releaseLoadPcx();
    pcx = PcxState{};
    const unsigned char *hc = loadImgCheckHeader(path);
    // A header that cannot be read at all is 3 ("cannot be opened or read"),
    // not the header test's 6: mended, because 6 would tell the user the file
    // is not a PCX file when it is one that could not be read (a wrong cause).
    if (!hc) return LOADER_CANNOT_READ;
    if (hc[0] != 0x0A || hc[1] >= 6 || hc[2] != 1) return LOADER_NOT_THIS;

    pcx.runCount = pcx.runValue = 0;
    pcx.file = qbase::fopenRegularFile(path, "rb");
    if (!pcx.file) return LOADER_CANNOT_READ;
    unsigned char h[128];
    if (fread(h, 1, 128, pcx.file) != 128) return failLoadPcx(LOADER_NOT_THIS);
    if (h[0] != 0x0A || h[1] > 5) return failLoadPcx(LOADER_NOT_THIS);
    pcx.planes = h[65];
    int w = static_cast<int>(rd16le(h + 8)) - static_cast<int>(rd16le(h + 4)) + 1;
    int hgt = static_cast<int>(rd16le(h + 10)) - static_cast<int>(rd16le(h + 6)) + 1;
    if (w < 1 || w > 65520 || hgt < 1 || hgt > 65520) return failLoadPcx(LOADER_NOT_THIS);
    pcx.bitsPerPixel = h[3];
    int depth = pcx.bitsPerPixel * pcx.planes;
    pcx.colours = depth > 9 ? 1024 : int64_t{1} << depth;  // all that matters is whether it is above 256
    pcx.planeBytes = rd16le(h + 66);
    pcx.lineBytes = int64_t{pcx.planes} * pcx.planeBytes;

    const int64_t headerColours = pcx.colours < 16 ? pcx.colours : 16;  // the header holds 16 entries
    if (h[1] == 5) {
        long pos = ftell(pcx.file);
        int64_t size = qload::fileSize(pcx.file);
        bool marker = false;
        // A file shorter than the palette block has no marker.
        if (pos >= 0 && size >= 769 && fseek(pcx.file, static_cast<long>(size - 769), SEEK_SET) == 0) {
            marker = getc(pcx.file) == 0x0C;
            if (marker && fread(palette, 1, 768, pcx.file) != 768) return failLoadPcx(LOADER_DAMAGED);
        }
        if (!marker && pcx.colours <= 256) memcpy(palette, h + 16, static_cast<size_t>(headerColours * 3));
        if (pos < 0 || fseek(pcx.file, pos, SEEK_SET) != 0) return failLoadPcx(LOADER_CANNOT_READ);
    } else if (pcx.colours <= 256) {
        memcpy(palette, h + 16, static_cast<size_t>(headerColours * 3));
    }

    if (pcx.colours <= 256) {
        *type = LOADER_INDEXED;
        // Every plane line must hold the row's pixels.
        if (pcx.planeBytes * 8 < int64_t{w} * pcx.bitsPerPixel) return failLoadPcx(LOADER_DAMAGED);
    } else if (pcx.bitsPerPixel == 8 && pcx.planes == 3) {
        *type = LOADER_RGB;
        if (pcx.planeBytes < w) return failLoadPcx(LOADER_DAMAGED);
    } else {
        return failLoadPcx(LOADER_NOT_THIS);
    }

    // An image the pixel data after the header could not fill even with the
    // longest runs (its lines are at least as long as the delivered rows).
    const int64_t dataBytes = qload::fileSize(pcx.file) - 128;
    const int64_t rowBytes = int64_t{w} * (*type == LOADER_RGB ? 3 : 1);
    if (!qload::claimWithin(hgt, rowBytes, pcxDecodedBound(dataBytes))) return failLoadPcx(LOADER_DAMAGED);

    pcx.width = w;
    pcx.height = hgt;
    pcx.rowsDelivered = 0;
    *width = w;
    *height = hgt;
    *dpiX = *dpiY = 0;
    *mulX = *mulY = 1;
    *bottomUp = 0;
    *firstPart = 1;
    snprintf(info, 512, "PCX");
    if (*type == LOADER_RGB && mode != 0) {
        int code = decodeTrueColour();
        if (code != LOADER_OK) return failLoadPcx(code);
    }
    return LOADER_OK;
}

int loadBandPCX(unsigned char *buffer, int rows, int stride) {
    if (!pcx.file) return LOADER_CANNOT_READ;
    const int64_t w = pcx.width;
    if (rows > pcx.height - pcx.rowsDelivered) rows = pcx.height - pcx.rowsDelivered;
    if (rows <= 0) return LOADER_OK;
    if (pcx.colours > 256) {
        if (!pcx.image) return LOADER_NO_MEMORY;  // probed only
        const unsigned char *src = pcx.image + int64_t{pcx.rowsDelivered} * w * 3;
        if (stride == w * 3) {
            memcpy(buffer, src, static_cast<size_t>(int64_t{rows} * stride));
        } else {
            for (int r = 0; r < rows; r++) memcpy(buffer + int64_t{r} * stride, src + r * w * 3, static_cast<size_t>(w * 3));
        }
        pcx.rowsDelivered += rows;
        return LOADER_OK;
    }

    if (!pcx.line) {
        pcx.line = static_cast<unsigned char *>(malloc(static_cast<size_t>(pcx.lineBytes ? pcx.lineBytes : 1)));
        if (!pcx.line) return LOADER_NO_MEMORY;
    }
    const int bits = pcx.bitsPerPixel;
    const int planes = pcx.planes;
    const unsigned char *paddingRow = nullptr;  // a row made of the end-of-file padding alone
    for (int r = 0; r < rows; r++) {
        unsigned char *out = buffer + int64_t{r} * stride;
        const bool padding = onlyPaddingLeft();
        if (padding && paddingRow) {
            // Every line past the end of the file is the same.
            memcpy(out, paddingRow, static_cast<size_t>(w));
            pcx.rowsDelivered++;
            continue;
        }
        if (padding) paddingRow = out;
        int maxv = 0;
        if (!decode(pcx.line, pcx.lineBytes, &maxv)) return LOADER_DAMAGED;
        if (bits == 8 && planes == 1) {
            memcpy(out, pcx.line, static_cast<size_t>(w));
        } else if (bits == 1 && planes == 1) {
            for (int64_t x = 0; x < w; x++) out[x] = (pcx.line[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (bits == 0) {
            memset(out, 0, static_cast<size_t>(w));
        } else {
            // Plane k gives the bits k x depth upwards of each index.
            for (int64_t x = 0; x < w; x++) {
                unsigned v = 0;
                for (int k = 0; k < planes; k++) v |= pixelBits(pcx.line + k * pcx.planeBytes, x, bits) << (k * bits);
                out[x] = static_cast<unsigned char>(v);
            }
        }
        pcx.rowsDelivered++;
    }
    return LOADER_OK;
}

int endLoadPCX() {
    releaseLoadPcx();
    return 0;
}

}  // namespace

extern "C" void registerLoadPCX(void) { registerLoader(tryLoadPCX, loadBandPCX, endLoadPCX); }
