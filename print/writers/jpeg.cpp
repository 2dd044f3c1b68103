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

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Destination manager on the spool, so a failed write is told apart from
// libjpeg's own errors.
struct JpegDest {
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
JpegJob g;

void errorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void destInit(j_compress_ptr cinfo) {
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean destEmpty(j_compress_ptr cinfo) {
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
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
    size_t n = sizeof d->buffer - d->pub.free_in_buffer;
    if (n && !d->spool->write(d->buffer, n)) {
        d->ioFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

int errorCode() { return g.dest.ioFailed ? PRINT_ERR_WRITE : PRINT_ERR_DATA; }

void destroyCompressor() {
    if (g.created) jpeg_destroy_compress(&g.cinfo);
    g.created = false;
}

void jpegInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
              PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
              int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB};
    fileWriterInfo(types, 1, 7, 1, "JPEG", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

int setUp(int dpiX1000, int dpiY1000) {
    if (setjmp(g.err.jump)) return errorCode();
    jpeg_create_compress(&g.cinfo);
    g.created = true;
    g.dest.pub.init_destination = destInit;
    g.dest.pub.empty_output_buffer = destEmpty;
    g.dest.pub.term_destination = destTerm;
    g.dest.spool = &g.spool;
    g.dest.ioFailed = false;
    g.cinfo.dest = &g.dest.pub;
    g.cinfo.image_width = static_cast<JDIMENSION>(g.width);
    g.cinfo.image_height = static_cast<JDIMENSION>(g.height);
    g.cinfo.input_components = 3;
    g.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&g.cinfo);
    jpeg_set_quality(&g.cinfo, 80, TRUE);
    for (int c = 0; c < 3; ++c) {
        g.cinfo.comp_info[c].h_samp_factor = 1;
        g.cinfo.comp_info[c].v_samp_factor = 1;
    }
    g.cinfo.write_JFIF_header = TRUE;
    g.cinfo.density_unit = 1;
    g.cinfo.X_density = static_cast<UINT16>(dpiX1000 / 1000);
    g.cinfo.Y_density = static_cast<UINT16>(dpiY1000 / 1000);
    jpeg_start_compress(&g.cinfo, TRUE);
    const char *name = getSoftwareNamePlib();
    jpeg_write_marker(&g.cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(name),
                      static_cast<unsigned>(strlen(name)));
    return PRINT_OK;
}

int jpegInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int, int) {
    destroyCompressor();
    g.active = false;
    g.failCode = 0;
    g.rowsDone = 0;
    g.type = type;
    if (type != PRINT_RGB || !validSize(width, height)) return PRINT_ERR_DATA;
    if (!g.spool.create()) return PRINT_ERR_WRITE;
    g.err.pub.trace_level = 0;
    g.cinfo.err = jpeg_std_error(&g.err.pub);
    g.err.pub.error_exit = errorExit;
    g.width = width;
    g.height = height;
    int code = setUp(dpiX1000, dpiY1000);
    if (code) {
        destroyCompressor();
        g.spool.close();
        return code;
    }
    g.active = true;
    return PRINT_OK;
}

int writeRows(BandRows &rows, int n, int type, const uint8_t *palette) {
    if (setjmp(g.err.jump)) return errorCode();
    for (int i = 0; i < n; ++i) {
        // The job is RGB; the band types are those that convert to it.
        auto out = const_cast<JSAMPROW>(rowForJob(PRINT_RGB, type, rows.row(i), g.width, palette, g.conv.data()));
        jpeg_write_scanlines(&g.cinfo, &out, 1);
        ++g.rowsDone;
    }
    return PRINT_OK;
}

int jpegBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
             unsigned char *palette) {
    if (int code = g.bandRefusal(data, type)) return code;
    if (g.failCode) return g.failCode;
    const int n = g.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    if (type != PRINT_BILEVEL && type != PRINT_INDEXED && type != PRINT_COLOUR && type != PRINT_RGB)
        return PRINT_OK;
    if (type == PRINT_INDEXED && !palette) return PRINT_ERR_DATA;
    g.conv.resize(3 * static_cast<size_t>(g.width));
    BandRows rows(data, bytesPerRow, type, g.width);
    g.failCode = writeRows(rows, n, type, palette);
    return g.failCode;
}

int finishCompress() {
    if (setjmp(g.err.jump)) return errorCode();
    jpeg_finish_compress(&g.cinfo);
    return PRINT_OK;
}

int jpegEnd(int cancel) {
    int failCode = g.failCode;
    if (cancel == 0 && g.active && !failCode) {
        failCode = completeRows(jpegBand, g.width, g.height, g.rowsDone);
        if (!failCode) failCode = finishCompress();
    }
    destroyCompressor();
    // A failed finish hands nothing on: the file is dropped like a cancelled one.
    return g.finish(cancel ? cancel : failCode, false);
}

}  // namespace

const SlotCallbacks kJpegWriter = {jpegInfo, jpegInit, jpegBand, jpegEnd};

}  // namespace qprint
