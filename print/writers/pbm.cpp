// Slot 3: binary portable bitmaps (P4) and pixmaps (P6).
#include "file_job.h"

#include <algorithm>

namespace qprint {
namespace {

// Writes a job as a plain P4 or P6 image: init puts the text header in the spool and the bands
// append their rows behind it. Nothing in the stream marks a row's position, so the rows lie in
// the order they were written, and rowsDone tells the end how far they got. Write errors are not
// checked one by one; the spool's failed state is asked after a group of writes.
FileJob gPbm;

void pbmInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB, PRINT_BILEVEL};
    fileWriterInfo(types, 2, 6, 1, "PbmPlus", bandTypes, nBandTypes, resX, nResX, resY, nResY,
                   marginA, marginB, marginC, isFileOutput, name, colorProfileName);
}

int pbmInit(int type, int, int width, int height, int, int, int, int) {
    gPbm.active = false;
    gPbm.rowsDone = 0;
    gPbm.type = type;
    if ((type != PRINT_BILEVEL && type != PRINT_RGB) || !validSize(width, height)) return PRINT_ERR_DATA;
    if (!gPbm.spool.create()) return PRINT_ERR_WRITE;
    gPbm.width = width;
    gPbm.height = height;
    gPbm.spool.printf("%s", type == PRINT_BILEVEL ? "P4\n" : "P6\n");
    gPbm.spool.printf("#Creator: Velmor\n");
    gPbm.spool.printf("%d %d\n", width, height);
    // Only P6 has a maximum value; in P4 these bytes would be read as pixels.
    if (type == PRINT_RGB) gPbm.spool.printf("%d\n", 255);
    gPbm.active = true;
    return gPbm.spool.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

int pbmBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (int code = gPbm.bandRefusal(data, type)) return code;
    if (gPbm.spool.failed()) return PRINT_ERR_WRITE;
    const int n = gPbm.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    const int w = gPbm.width;
    gPbm.conv.resize(3 * static_cast<size_t>(w));
    BandRows rows(data, bytesPerRow, type, w);
    for (int i = 0; i < n; ++i) {
        const uint8_t *out = rowForJob(gPbm.type, type, rows.row(i), w, palette, gPbm.conv.data());
        if (!out) return PRINT_OK;  // nothing to write for other band types
        // P4 packs eight pixels to a byte and P6 takes three bytes a pixel, so a row 10 wide is 2
        // bytes or 30.
        gPbm.spool.write(out, rowBytes(gPbm.type, w));
        ++gPbm.rowsDone;
    }
    return gPbm.spool.failed() ? PRINT_ERR_WRITE : PRINT_OK;
}

int pbmEnd(int cancel) {
    bool failed = gPbm.spool.failed();
    // A cancelled, inactive or failed job skips the completing of rows and goes straight to
    // finish.
    if (cancel == 0 && gPbm.active && !failed)
        failed = completeRows(pbmBand, gPbm.width, gPbm.height, gPbm.rowsDone) != PRINT_OK;
    return gPbm.finish(cancel, failed);
}

}  // namespace

const SlotCallbacks kPbmWriter = {pbmInfo, pbmInit, pbmBand, pbmEnd};

}  // namespace qprint
