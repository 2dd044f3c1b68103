// Slot 2: JPEG files through libjpeg.
#include "file_job.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace qprint {
namespace {

// Compresses bands of page rows into one RGB JPEG, which collects in the job's spool. Init builds
// the compressor and writes the header, a band converts its rows and feeds them to libjpeg, and
// the end completes the rows, closes the stream and calls the job's finish. One global job holds
// the state, so a single JPEG can be in progress at a time. libjpeg reports errors by a jump, so
// setup, row writing and finishing each set their own landing point and turn the jump into a
// return code.
struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Destination manager on the spool, so a failed write is told apart from
// libjpeg's own errors.
struct JpegDest {
    // Must stay the first member: libjpeg only knows this part, and the callbacks cast its address
    // back to the whole JpegDest.
    jpeg_destination_mgr pub;
    Spool *spool;
    bool ioFailed;
    JOCTET buffer[65536];
};

struct JpegJob : FileJob {
    bool created = false;  // the compressor exists
    int failCode = 0;      // 3 after a failed write, 4 after a libjpeg error
    jpeg_compress_struct cinfo;
    JpegError err;
    JpegDest dest;
};
JpegJob gJpeg;

void errorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    // libjpeg does not expect error_exit to return, so control goes back to the latest setjmp,
    // whose function must still be running.
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void destInit(j_compress_ptr cinfo) {
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean destEmpty(j_compress_ptr cinfo) {
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    // The whole buffer goes out whatever free_in_buffer says: libjpeg calls this when the buffer
    // is full and may not have updated the count.
    if (!d->spool->write(d->buffer, sizeof d->buffer)) {
        d->ioFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo) {
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    // The last piece can be partial: with 65000 bytes still free, 65536 - 65000 = 536 are written.
    size_t n = sizeof d->buffer - d->pub.free_in_buffer;
    if (n && !d->spool->write(d->buffer, n)) {
        d->ioFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

int errorCode() { return gJpeg.dest.ioFailed ? PRINT_ERR_WRITE : PRINT_ERR_DATA; }

void destroyCompressor() {
    if (gJpeg.created) jpeg_destroy_compress(&gJpeg.cinfo);
    gJpeg.created = false;
}

void jpegInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
              PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
              int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB};
    fileWriterInfo(types, 1, 7, 1, "JPEG", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

int setUpJpeg(int dpiX1000, int dpiY1000) {
    if (setjmp(gJpeg.err.jump)) return errorCode();
    jpeg_create_compress(&gJpeg.cinfo);
    gJpeg.created = true;
    gJpeg.dest.pub.init_destination = destInit;
    gJpeg.dest.pub.empty_output_buffer = destEmpty;
    gJpeg.dest.pub.term_destination = destTerm;
    gJpeg.dest.spool = &gJpeg.spool;
    gJpeg.dest.ioFailed = false;
    // Creation clears the struct apart from the error manager and client data, so the destination
    // can be attached only after it.
    gJpeg.cinfo.dest = &gJpeg.dest.pub;
    gJpeg.cinfo.image_width = static_cast<JDIMENSION>(gJpeg.width);
    gJpeg.cinfo.image_height = static_cast<JDIMENSION>(gJpeg.height);
    gJpeg.cinfo.input_components = 3;
    gJpeg.cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets quality and sampling, so both are chosen
    // after it.
    jpeg_set_defaults(&gJpeg.cinfo);
    jpeg_set_quality(&gJpeg.cinfo, 80, TRUE);
    // Equal factors keep the colour components at full resolution; the defaults would halve them
    // both ways.
    for (int c = 0; c < 3; ++c) {
        gJpeg.cinfo.comp_info[c].h_samp_factor = 1;
        gJpeg.cinfo.comp_info[c].v_samp_factor = 1;
    }
    gJpeg.cinfo.write_JFIF_header = TRUE;
    gJpeg.cinfo.density_unit = 1;
    // Whole dots per inch, cut and not rounded: 299999 becomes 299.
    gJpeg.cinfo.X_density = static_cast<UINT16>(dpiX1000 / 1000);
    gJpeg.cinfo.Y_density = static_cast<UINT16>(dpiY1000 / 1000);
    jpeg_start_compress(&gJpeg.cinfo, TRUE);
    const char *name = getSoftwareNamePlib();
    // The marker has to come after the start of compression and before the first scanline.
    jpeg_write_marker(&gJpeg.cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(name),
                      static_cast<unsigned>(strlen(name)));
    return PRINT_OK;
}

int jpegInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int, int) {
    destroyCompressor();
    gJpeg.active = false;
    gJpeg.failCode = 0;
    gJpeg.rowsDone = 0;
    gJpeg.type = type;
    if (type != PRINT_RGB || !validSize(width, height)) return PRINT_ERR_DATA;
    if (!gJpeg.spool.create()) return PRINT_ERR_WRITE;
    gJpeg.err.pub.trace_level = 0;
    // This fills in the standard handlers, so errorExit goes in after it; both must precede
    // creation, which can already raise an error.
    gJpeg.cinfo.err = jpeg_std_error(&gJpeg.err.pub);
    gJpeg.err.pub.error_exit = errorExit;
    gJpeg.width = width;
    gJpeg.height = height;
    int code = setUpJpeg(dpiX1000, dpiY1000);
    if (code) {
        destroyCompressor();
        gJpeg.spool.close();
        return code;
    }
    gJpeg.active = true;
    return PRINT_OK;
}

int writeRows(BandRows &rows, int n, int type, const uint8_t *palette) {
    if (setjmp(gJpeg.err.jump)) return errorCode();
    for (int i = 0; i < n; ++i) {
        // The job is RGB; the band types are those that convert to it.
        auto out = const_cast<JSAMPROW>(rowForJob(PRINT_RGB, type, rows.row(i), gJpeg.width, palette, gJpeg.conv.data()));
        jpeg_write_scanlines(&gJpeg.cinfo, &out, 1);
        ++gJpeg.rowsDone;
    }
    return PRINT_OK;
}

int jpegBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
             unsigned char *palette) {
    if (int code = gJpeg.bandRefusal(data, type)) return code;
    // A failure sticks: later bands get the same code and leave the compressor alone.
    if (gJpeg.failCode) return gJpeg.failCode;
    const int n = gJpeg.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED && type != PRINT_COLOUR && type != PRINT_RGB)
        return PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    gJpeg.conv.resize(3 * static_cast<size_t>(gJpeg.width));
    BandRows rows(data, bytesPerRow, type, gJpeg.width);
    gJpeg.failCode = writeRows(rows, n, type, palette);
    return gJpeg.failCode;
}

int finishCompress() {
    if (setjmp(gJpeg.err.jump)) return errorCode();
    jpeg_finish_compress(&gJpeg.cinfo);
    return PRINT_OK;
}

int jpegEnd(int cancel) {
    int failCode = gJpeg.failCode;
    if (cancel == 0 && gJpeg.active && !failCode) {
        failCode = completeRows(jpegBand, gJpeg.width, gJpeg.height, gJpeg.rowsDone);
        // libjpeg raises an error when fewer rows than image_height were written, so the rows are
        // completed first. The last partial buffer leaves through destTerm here, so the spool must
        // still be open.
        if (!failCode) failCode = finishCompress();
    }
    destroyCompressor();
    // A failed finish hands nothing on: the file is dropped like a cancelled one.
    return gJpeg.finish(cancel ? cancel : failCode, false);
}

}  // namespace

const SlotCallbacks kJpegWriter = {jpegInfo, jpegInit, jpegBand, jpegEnd};

}  // namespace qprint
