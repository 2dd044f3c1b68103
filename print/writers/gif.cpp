// Slot 1: GIF87a files with the library's own LZW encoder.
#include "file_job.h"
#include "gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace qprint {
namespace {

// Writes one print job as a GIF87a file, streaming rows in arrival order through the LZW encoder.
// gifInit writes the 13-byte header, and the first band with rows to take makes startImage write
// the colour table and descriptor and start the encoder. Encoded sub-blocks reach the job's spool
// through this sink, and gifEnd completes the rows and closes the stream. The shared state is in
// gGif.
struct SpoolSink {
    Spool *spool;
    bool operator()(const uint8_t *data, size_t n) const { return spool->write(data, n); }
};

// The sink holds the address of this object's own spool, so a copied job would still write to the
// original's.
struct GifJob : FileJob {
    bool refused = false;
    bool firstBandDone = false;
    // Remembers a failed table or descriptor write, as startImage returns nothing. The encoder
    // keeps its own flag for the data blocks.
    bool writeOk = true;
    uint8_t setIndex = 0, clearIndex = 1;
    SpoolSink sink{&spool};
    GifLzwEncoder<SpoolSink> encoder;
};
GifJob gGif;

void gifInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_INDEXED, PRINT_BILEVEL};
    fileWriterInfo(types, 2, 7, 1, "GIF", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

// Low byte first, as GIF requires: 300 becomes 0x2C, 0x01. The pointer does not move, so callers
// pass each field's offset.
void put16Gif(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

int gifInit(int type, int, int width, int height, int, int, int, int) {
    gGif.active = gGif.firstBandDone = false;
    gGif.writeOk = true;
    gGif.rowsDone = 0;
    gGif.type = type;
    gGif.refused = type < 0 || type > PRINT_COLOUR;
    if (gGif.refused) return PRINT_ERR_TYPE;
    // The screen and image sizes are 16-bit fields.
    if (!validSize(width, height) || width > 65535 || height > 65535) return PRINT_ERR_DATA;
    if (!gGif.spool.create()) return PRINT_ERR_WRITE;
    gGif.width = width;
    gGif.height = height;
    if (!gGif.encoder.allocate()) return PRINT_ERR_CREATE;
    gGif.active = true;
    uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
    put16Gif(head + 6, width);
    put16Gif(head + 8, height);
    // The top bit announces a global colour table and the low three bits give its size as 2^(n+1):
    // 0 means 2 entries, 7 means 256.
    head[10] = type == PRINT_BILEVEL ? 0x80 : 0xF7;
    head[11] = 0;
    head[12] = 0;
    if (!gGif.spool.write(head, sizeof head)) return PRINT_ERR_WRITE;
    return PRINT_OK;
}

// The colour table, the image descriptor and the encoder start, with the
// first band.
void startImage(int bandType, uint8_t *palette) {
    uint8_t local[768] = {};
    uint8_t *pal = palette ? palette : local;
    inkEntries(pal, bandType, &gGif.setIndex, &gGif.clearIndex);
    const bool bilevelJob = gGif.type == PRINT_BILEVEL;
    uint8_t table[768];
    memcpy(table, pal, sizeof table);
    // With ink at entry 5 and clear at entry 9, those two colours become table entries 0 and 1,
    // and the indexes are renumbered to match.
    if (bilevelJob && (gGif.setIndex > 1 || gGif.clearIndex > 1)) {
        // The two-entry table of a bilevel job holds the two colours used.
        memcpy(table, pal + 3 * gGif.setIndex, 3);
        memcpy(table + 3, pal + 3 * gGif.clearIndex, 3);
        gGif.setIndex = 0;
        gGif.clearIndex = 1;
    }
    if (!gGif.spool.write(table, bilevelJob ? 6 : 768)) gGif.writeOk = false;
    uint8_t desc[11] = {','};
    put16Gif(desc + 1, 0);
    put16Gif(desc + 3, 0);
    put16Gif(desc + 5, gGif.width);
    put16Gif(desc + 7, gGif.height);
    desc[9] = 0;
    // This byte is the LZW minimum code size that follows the descriptor. GIF does not allow less
    // than 2, even for two colours.
    desc[10] = bilevelJob ? 2 : 8;
    if (!gGif.spool.write(desc, sizeof desc)) gGif.writeOk = false;
    gGif.encoder.start(desc[10], &gGif.sink);
    gGif.firstBandDone = true;
}

int gifBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (int code = gGif.bandRefusal(data, type)) return code;
    // RGB rows cannot be written without a colour reduction.
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED) return PRINT_ERR_TYPE;
    if (!gGif.writeOk || !gGif.encoder.ok()) return PRINT_ERR_WRITE;
    // firstRow is checked only for its sign. Rows are appended after those already done, so bands
    // must come top-down without gaps.
    const int n = gGif.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    if (!gGif.firstBandDone) startImage(type, palette);
    // indexRow expands bilevel rows into this buffer, so it must have the full width before the
    // loop.
    gGif.conv.resize(static_cast<size_t>(gGif.width));
    BandRows rows(data, bytesPerRow, type, gGif.width);
    for (int i = 0; i < n; ++i) {
        const uint8_t *src = gGif.indexRow(rows.row(i), type, gGif.setIndex, gGif.clearIndex);
        gGif.encoder.pixels(src, static_cast<size_t>(gGif.width));
        ++gGif.rowsDone;
    }
    return gGif.writeOk && gGif.encoder.ok() ? PRINT_OK : PRINT_ERR_WRITE;
}

int gifEnd(int cancel) {
    // gifInit refused the type before creating a spool, so this path returns without finishSpool.
    if (gGif.refused) {
        gGif.encoder.release();
        gGif.active = false;
        gGif.conv = {};
        return PRINT_ERR_TYPE;
    }
    bool failed = !gGif.writeOk;
    if (cancel == 0 && gGif.active && !failed) {
        // Missing rows must enter the encoder before finish() emits the end code.
        if (completeRows(gifBand, gGif.width, gGif.height, gGif.rowsDone) != PRINT_OK) failed = true;
        if (gGif.firstBandDone) gGif.encoder.finish();
        // The zero-length block ends the image data and the semicolon ends the file.
        static const uint8_t tail[2] = {0, ';'};
        if (!gGif.encoder.ok() || !gGif.spool.write(tail, 2)) failed = true;
    }
    const int code = gGif.finish(cancel, failed);
    gGif.encoder.release();
    return code;
}

}  // namespace

const SlotCallbacks kGifWriter = {gifInfo, gifInit, gifBand, gifEnd};

}  // namespace qprint
