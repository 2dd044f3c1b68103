// Slot 0: PNG files through libpng.
#include "file_job.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace qprint {
namespace {

struct PngJob : FileJob {
    bool headerDone = false;
    bool failed = false;     // a libpng error or a write failure
    png_structp png = nullptr;
    png_infop info = nullptr;
};
PngJob g;

void pngWrite(png_structp png, png_bytep data, size_t n) {
    auto *spool = static_cast<Spool *>(png_get_io_ptr(png));
    if (!spool->write(data, n)) png_error(png, "write failed");
}

void pngFlush(png_structp) {}

void destroyPng() {
    if (g.png) png_destroy_write_struct(&g.png, g.info ? &g.info : nullptr);
    g.png = nullptr;
    g.info = nullptr;
}

void pngInfo(int *bandTypes, int *nBandTypes, PrinterResolution *resX, int *nResX,
             PrinterResolution *resY, int *nResY, int *marginA, int *marginB, int *marginC,
             int *isFileOutput, const char **name, const char **colorProfileName) {
    static const int types[] = {PRINT_RGB, PRINT_INDEXED, PRINT_BILEVEL, PRINT_RGBA};
    fileWriterInfo(types, 4, 7, 1, "PNG", bandTypes, nBandTypes, resX, nResX, resY, nResY, marginA,
                   marginB, marginC, isFileOutput, name, colorProfileName);
}

// Sets up libpng; a libpng error returns 3 through the jump.
int setUp(int dpiX1000, int dpiY1000) {
    char mulX[16], mulY[16];
    png_text text[3];
    if (setjmp(png_jmpbuf(g.png))) return PRINT_ERR_WRITE;
    png_set_write_fn(g.png, &g.spool, pngWrite, pngFlush);
    png_set_pHYs(g.png, g.info, static_cast<png_uint_32>(dpiX1000 / 25.4 + 0.5),
                 static_cast<png_uint_32>(dpiY1000 / 25.4 + 0.5), PNG_RESOLUTION_METER);
    const ProcessSettings &s = settings();
    if (s.pngCompression >= 1 && s.pngCompression <= 9) png_set_compression_level(g.png, s.pngCompression);
    switch (s.pngFilter) {
    case 0: case 8: case 16: case 32: case 64: case 128: case 248:
        png_set_filter(g.png, PNG_FILTER_TYPE_BASE, s.pngFilter);
        break;
    default: break;
    }
    memset(text, 0, sizeof text);
    int nText = 1;
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = const_cast<char *>("Software");
    text[0].text = const_cast<char *>(getSoftwareNamePlib());
    if (getSystemPlibX() > 1 || getSystemPlibY() > 1) {
        snprintf(mulX, sizeof mulX, "%d", getSystemPlibX());
        snprintf(mulY, sizeof mulY, "%d", getSystemPlibY());
        text[1].compression = text[2].compression = PNG_TEXT_COMPRESSION_NONE;
        text[1].key = const_cast<char *>("MulX");
        text[1].text = mulX;
        text[2].key = const_cast<char *>("MulY");
        text[2].text = mulY;
        nText = 3;
    }
    png_set_text(g.png, g.info, text, nText);
    return PRINT_OK;
}

int pngInit(int type, int, int width, int height, int dpiX1000, int dpiY1000, int, int) {
    destroyPng();
    g.active = g.headerDone = g.failed = false;
    g.rowsDone = 0;
    // Type 2 rows are RGB for the file writers.
    // Mend: job types other than 0, 1, 2, 3 and 7 are refused with 4. Taken
    // without a header, their bands would write nothing and return 0: a
    // broken PNG reported as written.
    g.type = type == PRINT_COLOUR ? PRINT_RGB : type;
    if (g.type != PRINT_BILEVEL && g.type != PRINT_INDEXED && g.type != PRINT_RGB && g.type != PRINT_RGBA)
        return PRINT_ERR_DATA;
    if (!validSize(width, height)) return PRINT_ERR_DATA;
    if (!g.spool.create()) return PRINT_ERR_WRITE;
    // libpng's default error handling: its messages on standard error, an
    // error back through the jump of the call that made it.
    // Mend: PNG_LIBPNG_VER_STRING, not the text "1.4.4": the libpng 1.6 the
    // library links refuses a 1.4 version text, and no write structure (so
    // no PNG at all) could be made.
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!g.png) {
        g.spool.close();
        return PRINT_ERR_CREATE;
    }
    g.info = png_create_info_struct(g.png);
    if (!g.info) {
        g.spool.close();
        destroyPng();
        return PRINT_ERR_CREATE;
    }
    g.width = width;
    g.height = height;
    int code = setUp(dpiX1000, dpiY1000);
    if (code) {
        g.spool.close();
        destroyPng();
        return code;
    }
    g.active = true;
    return PRINT_OK;
}

// Writes the header and the rows of one band; a libpng error returns 3.
int writeBand(BandRows &rows, int n, int bandType, const uint8_t *palette) {
    if (setjmp(png_jmpbuf(g.png))) return PRINT_ERR_WRITE;
    if (!g.headerDone) {
        static const int depth[] = {1, 8, 8, 8, 8, 8, 8, 8};
        static const int colour[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE, 0, PNG_COLOR_TYPE_RGB,
                                     0, 0, 0, PNG_COLOR_TYPE_RGB_ALPHA};
        png_set_IHDR(g.png, g.info, static_cast<png_uint_32>(g.width), static_cast<png_uint_32>(g.height),
                     depth[g.type], colour[g.type], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (g.type == PRINT_INDEXED) {
            png_color plte[256];
            for (int i = 0; i < 256; ++i) plte[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
            png_set_PLTE(g.png, g.info, plte, 256);
        }
        png_write_info(g.png, g.info);
        png_set_invert_mono(g.png);
        g.headerDone = true;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t *out = rowForJob(g.type, bandType, rows.row(i), g.width, palette, g.conv.data());
        if (!out) return PRINT_OK;  // other pairs write nothing
        png_write_row(g.png, const_cast<png_bytep>(out));
        ++g.rowsDone;
    }
    return PRINT_OK;
}

int pngBand(int, unsigned char *data, int bytesPerRow, int firstRow, int rowCount, int type,
            unsigned char *palette) {
    if (int code = g.bandRefusal(data, type)) return code;
    if (g.failed) return PRINT_ERR_WRITE;
    const int n = g.rowsToTake(firstRow, rowCount);
    if (n <= 0) return n < 0 ? PRINT_ERR_DATA : PRINT_OK;
    bool needPalette = type == PRINT_INDEXED || (g.type == PRINT_INDEXED && !g.headerDone);
    if (needPalette && !palette) return PRINT_ERR_DATA;
    g.conv.resize(4 * static_cast<size_t>(g.width));
    BandRows rows(data, bytesPerRow, type, g.width);
    int code = writeBand(rows, n, type, palette);
    if (code) g.failed = true;
    return code;
}

// Completes and closes the PNG stream; a libpng error returns 3.
int finishPng() {
    if (setjmp(png_jmpbuf(g.png))) return PRINT_ERR_WRITE;
    png_write_end(g.png, g.info);
    return PRINT_OK;
}

int pngEnd(int cancel) {
    bool failed = g.failed;
    if (cancel == 0 && g.active && !failed) {
        if (completeRows(pngBand, g.width, g.height, g.rowsDone) != PRINT_OK || g.failed ||
            finishPng() != PRINT_OK)
            failed = true;
    }
    destroyPng();
    return g.finish(cancel, failed);
}

}  // namespace

const SlotCallbacks kPngWriter = {pngInfo, pngInit, pngBand, pngEnd};

}  // namespace qprint
