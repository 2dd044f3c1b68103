// Slot 6: uncompressed Windows bitmaps, rows bottom-up.
#include "../core/internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace qprint {
namespace {

// Writes one print job as an uncompressed BMP through a spool, with gBmp carrying the state from
// bmpInit through the bmpBand calls to bmpEnd. The header goes out at init, and the colour table
// waits for the first accepted band, because the palette arrives with it. The format stores the
// bottom row first, so a band that covers the whole image is written backwards at once, while
// partial bands are collected in a memory image that bmpEnd writes. convertRow turns each row into
// the file's layout on both paths.
struct BmpJob {
    int type = -1;
    int width = 0, height = 0;
    size_t rowSize = 0;
    bool active = false;
    bool firstBandDone = false;
    bool directDone = false;  // a single band went straight to the file
    Spool spool;
    std::unique_ptr<uint8_t[]> image;  // the whole image, when it comes in several bands
    std::vector<uint8_t> row;
};
BmpJob gBmp;

void bmpInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    // PRINT_COLOUR is not offered and bmpInit refuses it as a job type, yet convertRow accepts it
    // for bands of an RGB job. The count passed below must match this array.
    static const int types[] = {PRINT_RGB, PRINT_INDEXED, PRINT_BILEVEL};
    fileWriterInfo(types, 3, 7, 1, "BMP", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

// Stores the low byte first and advances the caller's pointer, so the calls in bmpInit must follow
// the order of the header fields.
void put16Bmp(uint8_t *&p, unsigned v) {
    *p++ = static_cast<uint8_t>(v & 0xff);
    *p++ = static_cast<uint8_t>((v >> 8) & 0xff);
}

void put32(uint8_t *&p, uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
}

// Computes all sizes in 64 bits before anything is written, so an oversized image is refused
// instead of wrapping round. The flags are cleared first, which leaves the job inactive after a
// refusal and makes bmpBand reject its bands.
int bmpInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int, int) {
    gBmp.active = gBmp.firstBandDone = gBmp.directDone = false;
    gBmp.image.reset();
    gBmp.type = type;
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED && type != PRINT_RGB) return PRINT_ERR_DATA;
    if (!validSize(width, height)) return PRINT_ERR_DATA;
    const uint64_t w = static_cast<uint64_t>(width);
    // Rows are padded to a multiple of 4 bytes: a bilevel row of 10 pixels needs 2 bytes and takes
    // 4, an RGB row of 5 pixels needs 15 and takes 16.
    uint64_t rowSize = type == PRINT_BILEVEL ? ((w + 7) / 8 + 3) & ~uint64_t{3}
                       : type == PRINT_INDEXED ? (w + 3) & ~uint64_t{3}
                                               : (3 * w + 3) & ~uint64_t{3};
    const unsigned entries = type == PRINT_BILEVEL ? 2 : type == PRINT_INDEXED ? 256 : 0;
    const uint64_t imageSize = rowSize * static_cast<uint64_t>(height);
    const uint64_t fileSize = imageSize + 54 + 4 * entries;
    // The header's size fields are 32 bits wide.
    if (fileSize > 0xffffffffu) return PRINT_ERR_DATA;
    if (!gBmp.spool.create()) return PRINT_ERR_WRITE;
    gBmp.width = width;
    gBmp.height = height;
    gBmp.rowSize = static_cast<size_t>(rowSize);
    gBmp.active = true;
    uint8_t head[54];
    uint8_t *p = head;
    *p++ = 'B';
    *p++ = 'M';
    put32(p, static_cast<uint32_t>(fileSize));
    put16Bmp(p, 0);
    put16Bmp(p, 0);
    // Offset of the pixel data, after the 14-byte file header, the 40-byte info header and the
    // table: 62 for bilevel, 1078 for indexed, 54 for RGB.
    put32(p, 54 + 4 * entries);
    put32(p, 40);
    put32(p, static_cast<uint32_t>(width));
    // A positive height tells readers that the rows run bottom-up.
    put32(p, static_cast<uint32_t>(height));
    put16Bmp(p, 1);
    put16Bmp(p, type == PRINT_BILEVEL ? 1 : type == PRINT_INDEXED ? 8 : 24);
    put32(p, 0);
    put32(p, static_cast<uint32_t>(imageSize));
    // The header wants dots per metre while the job gives thousandths of a dpi: 300000 becomes
    // 11811, with the fraction cut off.
    put32(p, static_cast<uint32_t>(static_cast<int64_t>(dpiX1000 * 39.37007874015748 / 1000)));
    put32(p, static_cast<uint32_t>(static_cast<int64_t>(dpiY1000 * 39.37007874015748 / 1000)));
    put32(p, entries);
    put32(p, entries);
    return gBmp.spool.write(head, sizeof head) ? PRINT_OK : PRINT_ERR_WRITE;
}

// Converts one band row into the file's layout (zero-padded to the row size).
void convertRow(const uint8_t *src, int bandType, const uint8_t *palette, uint8_t *out) {
    const int w = gBmp.width;
    memset(out, 0, gBmp.rowSize);
    static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    // Packs job type and band type into one case label. A pair without a case leaves the row
    // zeroed.
    switch (gBmp.type * 16 + bandType) {
    case PRINT_BILEVEL * 16 + PRINT_BILEVEL: memcpy(out, src, rowBytes(PRINT_BILEVEL, w)); break;
    case PRINT_INDEXED * 16 + PRINT_INDEXED: memcpy(out, src, static_cast<size_t>(w)); break;
    case PRINT_INDEXED * 16 + PRINT_BILEVEL: bitsToBytes(src, w, 0, 1, out); break;
    case PRINT_RGB * 16 + PRINT_BILEVEL: bitsToPixels(src, w, black, white, 3, out); break;
    // Palette entries are stored red first, but BMP pixels are blue first, so the outer bytes swap
    // places.
    case PRINT_RGB * 16 + PRINT_INDEXED:
        for (int x = 0; x < w; ++x) {
            const uint8_t *c = palette + 3 * src[x];
            out[3 * x] = c[2];
            out[3 * x + 1] = c[1];
            out[3 * x + 2] = c[0];
        }
        break;
    case PRINT_RGB * 16 + PRINT_COLOUR:
    case PRINT_RGB * 16 + PRINT_RGB:
        for (int x = 0; x < w; ++x) {
            out[3 * x] = src[3 * x + 2];
            out[3 * x + 1] = src[3 * x + 1];
            out[3 * x + 2] = src[3 * x];
        }
        break;
    default: break;
    }
}

int bmpBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (!data) return PRINT_ERR_DATA;
    if (!gBmp.active) return PRINT_ERR_DATA;
    // Relies on the numeric order of the pixel types: a band may be simpler than the job, never
    // richer.
    if (type > gBmp.type) return PRINT_ERR_TYPE;
    if (gBmp.spool.failed()) return PRINT_ERR_WRITE;
    if (firstRow < 0 || rowCount < 0) return PRINT_ERR_DATA;
    // Rows past the image height are dropped.
    const int n = std::min(rowCount, gBmp.height - std::min(firstRow, gBmp.height));
    // An indexed job needs a palette with its first band even when that band is bilevel, since the
    // file's colour table is built from it. Palettes of later bands do not change that table.
    const bool needPalette = type == PRINT_INDEXED || (gBmp.type == PRINT_INDEXED && !gBmp.firstBandDone);
    if (needPalette && !palette) return PRINT_ERR_DATA;
    if (!gBmp.firstBandDone) {
        uint8_t pal[1024];
        size_t len = 0;
        if (gBmp.type == PRINT_BILEVEL) {
            // Entry 0 is white and entry 1 black, four bytes each, so set bits show as ink.
            static const uint8_t bw[8] = {255, 255, 255, 0, 0, 0, 0, 0};
            memcpy(pal, bw, 8);
            len = 8;
        } else if (gBmp.type == PRINT_INDEXED) {
            for (int i = 0; i < 256; ++i) {
                pal[4 * i] = palette[3 * i + 2];
                pal[4 * i + 1] = palette[3 * i + 1];
                pal[4 * i + 2] = palette[3 * i];
                pal[4 * i + 3] = 0;
            }
            len = 1024;
        }
        if (len && !gBmp.spool.write(pal, len)) return PRINT_ERR_WRITE;
        gBmp.firstBandDone = true;
        // Anything less than the full image from row 0 cannot be streamed bottom-up, so a zeroed
        // buffer is set up. Rows that no band delivers stay zero. An empty first band also takes
        // this path.
        if (!(firstRow == 0 && n == gBmp.height)) {
            gBmp.image.reset(new (std::nothrow) uint8_t[gBmp.rowSize * static_cast<size_t>(gBmp.height)]());
            if (!gBmp.image) return PRINT_ERR_CREATE;
        }
    }
    // Once the whole image has gone to the spool, further bands are accepted and ignored.
    if (n <= 0 || gBmp.directDone) return PRINT_OK;
    gBmp.row.resize(gBmp.rowSize);
    BandRows rows(data, bytesPerRow, type, gBmp.width);
    if (!gBmp.image) {
        // The whole image in one band: straight to the file, last row first.
        for (int i = n - 1; i >= 0; --i) {
            convertRow(rows.row(i), type, palette, gBmp.row.data());
            if (!gBmp.spool.write(gBmp.row.data(), gBmp.rowSize)) return PRINT_ERR_WRITE;
        }
        gBmp.directDone = true;
        return PRINT_OK;
    }
    for (int i = 0; i < n; ++i) {
        // Row 0 of a 100-row image lands in buffer row 99. Bands may therefore come in any order,
        // and a repeated row replaces the earlier one.
        size_t at = static_cast<size_t>(gBmp.height - 1 - (firstRow + i)) * gBmp.rowSize;
        convertRow(rows.row(i), type, palette, gBmp.image.get() + at);
    }
    return PRINT_OK;
}

// A cancelled, inactive or failed job skips the remaining output, but finishSpool still runs to
// settle the spool and supply the result code.
int bmpEnd(int cancel) {
    bool failed = gBmp.spool.failed();
    if (cancel == 0 && gBmp.active && !failed) {
        if (!gBmp.firstBandDone) {
            // No band came: a blank image keeps the file whole.
            failed = completeRows(bmpBand, gBmp.width, gBmp.height, 0) != PRINT_OK;
        } else if (gBmp.image) {
            failed = !gBmp.spool.write(gBmp.image.get(), gBmp.rowSize * static_cast<size_t>(gBmp.height));
        }
    }
    int code = finishSpool(gBmp.spool, cancel, failed, gBmp.active);
    gBmp.image.reset();
    gBmp.active = false;
    gBmp.row = {};
    return code;
}

}  // namespace

const SlotCallbacks kBmpWriter = {bmpInfo, bmpInit, bmpBand, bmpEnd};

}  // namespace qprint
