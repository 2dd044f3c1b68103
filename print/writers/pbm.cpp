// Slot 3: binary portable bitmaps (P4) and pixmaps (P6).
#include "file_job.h"

#include <algorithm>

namespace qprint {
namespace {

FileJob g;

void pbmInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB, PRINT_BILEVEL};
    fileWriterInfo(types, 2, 6, 1, "PbmPlus", bandTypes, nBandTypes, resX, nResX, resY, nResY,
                   marginA, marginB, marginC, isFileOutput, name, colorProfileName);
}

int pbmInit(int type, int, int width, int height, int, int, int, int) {
    g.active = false;
    g.rowsDone = 0;
    g.type = type;
    if ((type != PRINT_BILEVEL && type != PRINT_RGB) || !validSize(width, height)) return PRINT_ERR_DATA;
    if (!g.spool.create()) return PRINT_ERR_WRITE;
    g.width = width;
    g.height = height;
    g.spool.printf("%s", type == PRINT_BILEVEL ? "P4\n" : "P6\n");
    g.spool.printf("#Creator: Velmor\n");
    g.spool.printf("%d %d\n", width, height);
    if (type == PRINT_RGB) g.spool.printf("%d\n", 255);
    g.active = true;
    return g.spool.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

int pbmBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (int code = g.bandRefusal(data, type)) return code;
    if (g.spool.failed()) return PRINT_ERR_WRITE;
    const int n = g.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    const int w = g.width;
    g.conv.resize(3 * static_cast<size_t>(w));
    BandRows rows(data, bytesPerRow, type, w);
    for (int i = 0; i < n; ++i) {
        const uint8_t *out = rowForJob(g.type, type, rows.row(i), w, palette, g.conv.data());
        if (!out) return PRINT_OK;  // nothing to write for other band types
        g.spool.write(out, rowBytes(g.type, w));
        ++g.rowsDone;
    }
    return g.spool.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

int pbmEnd(int cancel) {
    bool failed = g.spool.failed();
    if (cancel == 0 && g.active && !failed)
        failed = completeRows(pbmBand, g.width, g.height, g.rowsDone) != PRINT_OK;
    return g.finish(cancel, failed);
}

}  // namespace

const SlotCallbacks kPbmWriter = {pbmInfo, pbmInit, pbmBand, pbmEnd};

}  // namespace qprint
