// Slot 1: GIF87a files with the library's own LZW encoder.
#include "file_job.h"
#include "gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace qprint {
namespace {

struct SpoolSink {
    Spool *spool;
    bool operator()(const uint8_t *data, size_t n) const { return spool->write(data, n); }
};

struct GifJob : FileJob {
    bool refused = false;
    bool firstBandDone = false;
    bool writeOk = true;
    uint8_t setIndex = 0, clearIndex = 1;
    SpoolSink sink{&spool};
    GifLzwEncoder<SpoolSink> encoder;
};
GifJob g;

void gifInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_INDEXED, PRINT_BILEVEL};
    fileWriterInfo(types, 2, 7, 1, "GIF", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

int gifInit(int type, int, int width, int height, int, int, int, int) {
    g.active = g.firstBandDone = false;
    g.writeOk = true;
    g.rowsDone = 0;
    g.type = type;
    g.refused = type < 0 || type > PRINT_COLOUR;
    if (g.refused) return PRINT_ERR_TYPE;
    // The screen and image sizes are 16-bit fields.
    if (!validSize(width, height) || width > 65535 || height > 65535) return PRINT_ERR_DATA;
    if (!g.spool.create()) return PRINT_ERR_WRITE;
    g.width = width;
    g.height = height;
    if (!g.encoder.allocate()) return PRINT_ERR_CREATE;
    g.active = true;
    uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a'};
    put16(head + 6, width);
    put16(head + 8, height);
    head[10] = type == PRINT_BILEVEL ? 0x80 : 0xF7;
    head[11] = 0;
    head[12] = 0;
    if (!g.spool.write(head, sizeof head)) return PRINT_ERR_WRITE;
    return PRINT_OK;
}

// The colour table, the image descriptor and the encoder start, with the
// first band.
void startImage(int bandType, uint8_t *palette) {
    uint8_t local[768] = {};
    uint8_t *pal = palette ? palette : local;
    inkEntries(pal, bandType, &g.setIndex, &g.clearIndex);
    const bool bilevelJob = g.type == PRINT_BILEVEL;
    uint8_t table[768];
    memcpy(table, pal, sizeof table);
    if (bilevelJob && (g.setIndex > 1 || g.clearIndex > 1)) {
        // The two-entry table of a bilevel job holds the two colours used.
        memcpy(table, pal + 3 * g.setIndex, 3);
        memcpy(table + 3, pal + 3 * g.clearIndex, 3);
        g.setIndex = 0;
        g.clearIndex = 1;
    }
    if (!g.spool.write(table, bilevelJob ? 6 : 768)) g.writeOk = false;
    uint8_t desc[11] = {','};
    put16(desc + 1, 0);
    put16(desc + 3, 0);
    put16(desc + 5, g.width);
    put16(desc + 7, g.height);
    desc[9] = 0;
    desc[10] = bilevelJob ? 2 : 8;
    if (!g.spool.write(desc, sizeof desc)) g.writeOk = false;
    g.encoder.start(desc[10], &g.sink);
    g.firstBandDone = true;
}

int gifBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (int code = g.bandRefusal(data, type)) return code;
    // RGB rows cannot be written without a colour reduction.
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED) return PRINT_ERR_TYPE;
    if (!g.writeOk || !g.encoder.ok()) return PRINT_ERR_WRITE;
    const int n = g.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    if (!g.firstBandDone) startImage(type, palette);
    g.conv.resize(static_cast<size_t>(g.width));
    BandRows rows(data, bytesPerRow, type, g.width);
    for (int i = 0; i < n; ++i) {
        const uint8_t *src = g.indexRow(rows.row(i), type, g.setIndex, g.clearIndex);
        g.encoder.pixels(src, static_cast<size_t>(g.width));
        ++g.rowsDone;
    }
    return g.writeOk && g.encoder.ok() ? PRINT_OK : PRINT_ERR_WRITE;
}

int gifEnd(int cancel) {
    if (g.refused) {
        g.encoder.release();
        g.active = false;
        g.conv = {};
        return PRINT_ERR_TYPE;
    }
    bool failed = !g.writeOk;
    if (cancel == 0 && g.active && !failed) {
        if (completeRows(gifBand, g.width, g.height, g.rowsDone) != PRINT_OK) failed = true;
        if (g.firstBandDone) g.encoder.finish();
        static const uint8_t tail[2] = {0, ';'};
        if (!g.encoder.ok() || !g.spool.write(tail, 2)) failed = true;
    }
    const int code = g.finish(cancel, failed);
    g.encoder.release();
    return code;
}

}  // namespace

const SlotCallbacks kGifWriter = {gifInfo, gifInit, gifBand, gifEnd};

}  // namespace qprint
