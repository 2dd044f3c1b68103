// Slot 5: TIFF files through libtiff, one scanline per strip.
#include "file_job.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qprint {
namespace {


// libtiff reaches the spool through these. The position and size are kept
// here, so that the seek to the end of the file that libtiff makes before
// every strip does not flush the stream's buffer.
struct TiffIo {
    Spool *spool = nullptr;
    long long pos = 0, size = 0;
};

struct TiffJob : FileJob {
    bool colorMapDone = false;
    bool filling = false;  // the end writes the rows no band brought
    bool failed = false;
    std::vector<bool> written;  // the scanlines written so far
    TiffIo io;
    TIFF *tif = nullptr;
};
TiffJob gTiff;

tmsize_t tiffRead(thandle_t h, void *buf, tmsize_t n) {
    auto *io = static_cast<TiffIo *>(h);
    // A read after writes needs a real seek on a stdio stream.
    if (!io->spool->seek(io->pos, SEEK_SET)) return 0;
    size_t got = io->spool->read(buf, static_cast<size_t>(n));
    io->pos += static_cast<long long>(got);
    return static_cast<tmsize_t>(got);
}
tmsize_t tiffWrite(thandle_t h, void *buf, tmsize_t n) {
    auto *io = static_cast<TiffIo *>(h);
    if (!io->spool->write(buf, static_cast<size_t>(n))) return 0;
    io->pos += n;
    if (io->pos > io->size) io->size = io->pos;
    return n;
}
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto *io = static_cast<TiffIo *>(h);
    long long target = static_cast<long long>(off);
    if (whence == SEEK_CUR) target += io->pos;
    else if (whence == SEEK_END) target += io->size;
    if (target < 0) return static_cast<toff_t>(-1);
    if (target != io->pos) {
        if (!io->spool->seek(target, SEEK_SET)) return static_cast<toff_t>(-1);
        io->pos = target;
    }
    return static_cast<toff_t>(target);
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<toff_t>(static_cast<TiffIo *>(h)->size); }
int tiffMap(thandle_t, void **, toff_t *) { return 0; }
void tiffUnmap(thandle_t, void *, toff_t) {}

// Per-handle messages: errors go to standard output, warnings (such as the
// note on the Deflate tag number this writer uses) are dropped.
int tiffError(TIFF *, void *, const char *module, const char *fmt, va_list ap) {
    printf("libtiff: %s: ", module ? module : "");
    vprintf(fmt, ap);
    printf("\n");
    return 1;
}
int tiffWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

void tiffInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
              PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
              int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB, PRINT_INDEXED, PRINT_BILEVEL, PRINT_RGBA, PRINT_LAB};
    fileWriterInfo(types, 5, 7, 0, "TIFF", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

void closeTiff() {
    if (gTiff.tif) TIFFClose(gTiff.tif);
    gTiff.tif = nullptr;
}

int tiffInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int, int) {
    closeTiff();
    gTiff.active = gTiff.colorMapDone = gTiff.filling = gTiff.failed = false;
    gTiff.rowsDone = 0;
    gTiff.written.clear();
    // A job of type 2 (colour) is written as RGB, and the types this writer
    // has no layout for are refused with 4, where the tag table gives every
    // other type a 1-bit min-is-white image: mended, because no band pair
    // writes rows into such an image, so the job would hand on a blank white
    // file and report success (a failure reported as success; for type 2 a
    // plainly wrong picture of an RGB page).
    gTiff.type = type == PRINT_COLOUR ? PRINT_RGB : type;
    if (gTiff.type != PRINT_BILEVEL && gTiff.type != PRINT_INDEXED && gTiff.type != PRINT_RGB &&
        gTiff.type != PRINT_RGBA && gTiff.type != PRINT_LAB)
        return PRINT_ERR_DATA;
    if (!validSize(width, height)) return PRINT_ERR_DATA;
    if (!gTiff.spool.create()) return PRINT_ERR_WRITE;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        gTiff.spool.close();
        return PRINT_ERR_WRITE;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
    gTiff.io = TiffIo{&gTiff.spool, 0, 0};
    // "wb": written big-endian ("MM").
    gTiff.tif = TIFFClientOpenExt(gTiff.spool.path(), "wb", &gTiff.io, tiffRead, tiffWrite, tiffSeek, tiffClose,
                              tiffSize, tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!gTiff.tif) {
        gTiff.spool.close();
        return PRINT_ERR_WRITE;
    }
    gTiff.width = width;
    gTiff.height = height;
    gTiff.written.assign(static_cast<size_t>(height), false);
    uint16_t photometric = PHOTOMETRIC_MINISWHITE, spp = 1, bps = 1;
    switch (gTiff.type) {
    case PRINT_BILEVEL: photometric = PHOTOMETRIC_MINISBLACK; break;
    case PRINT_INDEXED: photometric = PHOTOMETRIC_PALETTE; bps = 8; break;
    case PRINT_RGB: photometric = PHOTOMETRIC_RGB; spp = 3; bps = 8; break;
    case PRINT_RGBA: photometric = PHOTOMETRIC_RGB; spp = 4; bps = 8; break;
    case PRINT_LAB: photometric = PHOTOMETRIC_CIELAB; spp = 3; bps = 8; break;
    }
    TIFF *t = gTiff.tif;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    if (ok && gTiff.type == PRINT_RGBA) {
        // Mend: ExtraSamples 2 (unassociated), not 1 (associated). The rows
        // carry straight alpha, as the PNG writer writes them; labelled as
        // associated, readers take the colours as premultiplied and show
        // every partly transparent pixel too bright.
        uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, settings().tiffLZW ? COMPRESSION_LZW : COMPRESSION_DEFLATE) &&
         TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1) &&
         TIFFSetField(t, TIFFTAG_SOFTWARE, getSoftwareNamePlib()) &&
         TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
         TIFFSetField(t, TIFFTAG_XRESOLUTION, dpiX1000 / 1000.0) &&
         TIFFSetField(t, TIFFTAG_YRESOLUTION, dpiY1000 / 1000.0);
    if (!ok) {
        closeTiff();
        gTiff.spool.close();
        return PRINT_ERR_WRITE;
    }
    gTiff.active = true;
    return PRINT_OK;
}

int tiffBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
             unsigned char *palette) {
    if (int code = gTiff.bandRefusal(data, type)) return code;
    if (gTiff.failed) return PRINT_ERR_WRITE;
    if (firstRow < 0 || rowCount < 0) return PRINT_ERR_DATA;
    // Each band lands at its own rows; rows past the image height are
    // dropped: mended, because libtiff would grow the image past the height
    // the job declared, and the file would hold a taller picture than the
    // page (a plainly wrong result).
    const int n = firstRow >= gTiff.height ? 0 : std::min(rowCount, gTiff.height - firstRow);
    if (n <= 0) return PRINT_OK;
    // The colour map comes from the band that starts the image, or from the
    // first band until that one arrives; the rows the end fills in keep the
    // map the bands gave (a grey ramp only when no band came at all).
    const bool setMap =
        gTiff.type == PRINT_INDEXED && (!gTiff.colorMapDone || (firstRow == 0 && !gTiff.filling));
    bool needPalette = type == PRINT_INDEXED || setMap;
    if (needPalette && !palette) return PRINT_ERR_DATA;
    if (setMap) {
        // Mend: each 8-bit component c becomes c x 257, not c x 256, so 255
        // is full scale (65535): with c x 256 a reader that scales by 257
        // (most do) reads every full component as 254, white as grey.
        // Readers that take the high byte read c either way.
        uint16_t r[256], gr[256], b[256];
        for (int i = 0; i < 256; ++i) {
            r[i] = static_cast<uint16_t>(palette[3 * i] * 257);
            gr[i] = static_cast<uint16_t>(palette[3 * i + 1] * 257);
            b[i] = static_cast<uint16_t>(palette[3 * i + 2] * 257);
        }
        if (!TIFFSetField(gTiff.tif, TIFFTAG_COLORMAP, r, gr, b)) {
            gTiff.failed = true;
            return PRINT_ERR_WRITE;
        }
        gTiff.colorMapDone = true;
    }
    gTiff.conv.resize(4 * static_cast<size_t>(gTiff.width));
    uint8_t *conv = gTiff.conv.data();
    const int w = gTiff.width;
    BandRows rows(data, bytesPerRow, type, w);
    for (int i = 0; i < n; ++i) {
        const uint8_t *src = rows.row(i);
        const uint8_t *out;
        if (gTiff.type == PRINT_BILEVEL && type == PRINT_BILEVEL) {
            // Ink is stored as 0 under min-is-black.
            size_t nb = rowBytes(PRINT_BILEVEL, w);
            for (size_t k = 0; k < nb; ++k) conv[k] = static_cast<uint8_t>(~src[k]);
            out = conv;
        } else {
            out = rowForJob(gTiff.type, type, src, w, palette, conv);
            if (!out) return PRINT_OK;  // other pairs write nothing
        }
        // A scanline that cannot be written (a full disk) fails the band with
        // 3 and the file is not handed on: mended, because an unreported
        // error would hand on a cut file as a finished print (a failure
        // reported as success).
        if (TIFFWriteScanline(gTiff.tif, const_cast<uint8_t *>(out), static_cast<uint32_t>(firstRow + i), 0) < 0 ||
            gTiff.spool.failed()) {
            gTiff.failed = true;
            return PRINT_ERR_WRITE;
        }
        gTiff.written[static_cast<size_t>(firstRow + i)] = true;
        gTiff.rowsDone = std::max(gTiff.rowsDone, firstRow + i + 1);
    }
    return PRINT_OK;
}

int tiffEnd(int cancel) {
    bool failed = gTiff.failed;
    if (cancel == 0 && gTiff.active && !failed) {
        // Rows that no band brought are written blank, so the file is whole.
        std::vector<uint8_t> blank(rowBytes(PRINT_BILEVEL, gTiff.width), 0);
        gTiff.filling = true;
        for (int y = 0; y < gTiff.height && !failed; ++y)
            if (!gTiff.written[static_cast<size_t>(y)] &&
                tiffBand(gTiff.width, blank.data(), static_cast<int>(blank.size()), y, 1, PRINT_BILEVEL,
                         const_cast<uint8_t *>(greyRampPalette())) != PRINT_OK)
                failed = true;
        gTiff.filling = false;
        if (failed || gTiff.failed || !TIFFFlush(gTiff.tif)) failed = true;
    }
    closeTiff();
    if (gTiff.spool.failed()) failed = true;
    return gTiff.finish(cancel, failed);
}

}  // namespace

const SlotCallbacks kTiffWriter = {tiffInfo, tiffInit, tiffBand, tiffEnd};

}  // namespace qprint
