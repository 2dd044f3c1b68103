// PNG reader through libpng. Greyscale samples are inverted (a set bilevel
// bit is black) and come with an inverted grey palette; transparency makes
// greyscale and palette images RGBA.
#include <cmath>
#include <csetjmp>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "loader_internal.h"
#include "png_limits.h"

namespace {

struct PngState {
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int colourType = 0;
    int width = 0;
    int64_t storedRowBytes = 0;  // a row in the image data, filter byte included
    int height = 0;
    int passes = 1;
    unsigned char palette[768];  // what tryLoad reported, for the RGBA expansion
    int paletteEntries = 0;
    int rowsDelivered = 0;
    bool transparency = false;  // grey or palette image with tRNS, delivered as RGBA
    bool greyAlpha = false;     // rows come as grey, alpha pairs
    unsigned char alpha[256];
    png_bytep *rowPointers = nullptr;
    // An interlaced image asked for in several bands: decoded whole on the
    // first band, the bands copied from here.
    unsigned char *whole = nullptr;
    int wholeStride = 0;
};

thread_local PngState pngs;

void releaseLoadPng() {
    if (pngs.png && pngs.info) png_destroy_read_struct(&pngs.png, &pngs.info, nullptr);
    else if (pngs.png) png_destroy_read_struct(&pngs.png, nullptr, nullptr);
    pngs.png = nullptr;
    pngs.info = nullptr;
    if (pngs.file) fclose(pngs.file);
    pngs.file = nullptr;
    free(pngs.rowPointers);
    pngs.rowPointers = nullptr;
    free(pngs.whole);
    pngs.whole = nullptr;
}

// A libpng error ends in the loader's result code, a warning in nothing:
// neither is printed on the terminal (a cut file is told by its code).
[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}

// Runs `work`; a libpng error inside it returns `onError` instead. The work's
// own frame is left by the jump, so it holds only plain locals.
template <class F>
int guardedLoadPng(int onError, F work) {
    if (setjmp(png_jmpbuf(pngs.png))) return onError;
    return work();
}

int dpiFromPerMetreLoadPng(png_uint_32 v) {
    double d = std::floor(v * 25.4 + 0.5);
    return d >= INT_MAX ? 0 : static_cast<int>(d);
}

struct Report {
    int type;
    int dpiX, dpiY, mulX, mulY;
};

int readInfo(Report *r) {
    unsigned char *palette = pngs.palette;
    memset(palette, 0, sizeof pngs.palette);
    png_structp png = pngs.png;
    png_infop info = pngs.info;
    png_init_io(png, pngs.file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w, h;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    pngs.width = static_cast<int>(w);
    pngs.height = static_cast<int>(h);
    pngs.colourType = colourType;
    const int channels = colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : colourType == PNG_COLOR_TYPE_RGB      ? 3
                         : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                 : 1;
    pngs.storedRowBytes = (int64_t{w} * channels * depth + 7) / 8 + 1;

    png_colorp plte;
    int entries;
    if (png_get_PLTE(png, info, &plte, &entries)) {
        for (int i = 0; i < entries && i < 256; i++) {
            palette[i * 3] = plte[i].red;
            palette[i * 3 + 1] = plte[i].green;
            palette[i * 3 + 2] = plte[i].blue;
        }
        pngs.paletteEntries = entries < 256 ? entries : 256;
    }

    png_uint_32 resX, resY;
    int unit;
    if (png_get_pHYs(png, info, &resX, &resY, &unit)) {
        r->dpiX = dpiFromPerMetreLoadPng(resX);
        r->dpiY = dpiFromPerMetreLoadPng(resY);
    } else {
        r->dpiX = r->dpiY = 0;
    }

    r->mulX = r->mulY = 1;
    png_textp text;
    int texts = 0;
    png_get_text(png, info, &text, &texts);
    for (int i = 0; i < texts; i++) {
        if (!text[i].key || !text[i].text) continue;
        if (strncmp(text[i].key, "MulX", 4) == 0) r->mulX = atoi(text[i].text);
        else if (strncmp(text[i].key, "MulY", 4) == 0) r->mulY = atoi(text[i].text);
    }

    const bool grey = colourType == PNG_COLOR_TYPE_GRAY;
    pngs.transparency = false;
    pngs.greyAlpha = colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (png_get_valid(png, info, PNG_INFO_tRNS) && (grey || colourType == PNG_COLOR_TYPE_PALETTE)) {
        png_bytep trans;
        int count;
        png_color_16p value;
        png_get_tRNS(png, info, &trans, &count, &value);
        memset(pngs.alpha, 255, sizeof pngs.alpha);
        if (!grey) {
            pngs.transparency = true;
            for (int i = 0; i < count && i < 256; i++) pngs.alpha[i] = trans[i];
        } else if (depth == 16) {
            // The 8-bit sample cannot tell the transparent 16-bit value from its
            // neighbours: libpng compares the full samples and adds the alpha.
            png_set_tRNS_to_alpha(png);
            pngs.greyAlpha = true;
        } else if (depth > 1) {
            // The transparent grey at its place among the inverted samples.
            pngs.transparency = true;
            const unsigned maxSample = (1u << depth) - 1;
            pngs.alpha[(maxSample - (value->gray & maxSample)) & 0xFF] = 0;
        }
        // A bilevel image keeps its bits; the transparent value is not used.
    }

    png_set_invert_mono(png);
    pngs.passes = png_set_interlace_handling(png);

    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 1) {
            r->type = LOADER_BILEVEL;
            memset(palette, 0, 3);
            memset(palette + 3, 255, 3);
            pngs.paletteEntries = 2;
            break;
        }
        if (depth < 8) png_set_packing(png);
        if (depth == 16) png_set_scale_16(png);
        r->type = LOADER_INDEXED;
        {
            const int levels = depth == 2 ? 4 : depth == 4 ? 16 : 256;
            const int step = 255 / (levels - 1);
            for (int i = 0; i < levels; i++)
                palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<unsigned char>(255 - step * i);
            pngs.paletteEntries = levels;
        }
        break;
    case PNG_COLOR_TYPE_RGB:
        if (depth == 16) png_set_scale_16(png);
        r->type = LOADER_RGB;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (depth < 8) png_set_packing(png);
        r->type = LOADER_INDEXED;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth == 16) png_set_scale_16(png);
        r->type = LOADER_RGBA;
        break;
    default:
        png_error(png, "unknown colour type");
    }
    if (r->type == LOADER_INDEXED && (pngs.greyAlpha || pngs.transparency)) r->type = LOADER_RGBA;
    png_read_update_info(png, info);
    return LOADER_OK;
}

int tryLoadPNG(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
               unsigned char *palette, char *info, char *bottomUp, int *firstPart, int) {
    releaseLoadPng();
    pngs.file = qbase::fopenRegularFile(path, "rb");
    if (!pngs.file) return LOADER_CANNOT_READ;
    unsigned char sig[8];
    if (fread(sig, 1, 8, pngs.file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        releaseLoadPng();
        return LOADER_NOT_THIS;
    }
    pngs.png = qload::createPngReader(qload::fileSize(pngs.file), nullptr, pngFailed, pngWarned);
    if (pngs.png) pngs.info = png_create_info_struct(pngs.png);
    if (!pngs.png || !pngs.info) {
        releaseLoadPng();
        return LOADER_NO_MEMORY;
    }
    Report r{};
    pngs.paletteEntries = 0;
    int code = guardedLoadPng(LOADER_CANNOT_READ, [&r] { return readInfo(&r); });
    if (code != LOADER_OK) {
        releaseLoadPng();
        return code;
    }
    // The image data is a zlib stream: at most 1032 bytes come out of one byte.
    if (!qload::claimWithin(pngs.height, pngs.storedRowBytes, qload::expansionBound(qload::fileSize(pngs.file), 1032))) {
        releaseLoadPng();
        return LOADER_DAMAGED;
    }
    memcpy(palette, pngs.palette, static_cast<size_t>(pngs.paletteEntries) * 3);
    *type = r.type;
    *width = pngs.width;
    *height = pngs.height;
    *dpiX = r.dpiX;
    *dpiY = r.dpiY;
    *mulX = r.mulX;
    *mulY = r.mulY;
    snprintf(info, 512, "PNG");
    *bottomUp = 0;
    *firstPart = 1;
    pngs.rowsDelivered = 0;
    return LOADER_OK;
}

// Widens the rows that libpng wrote (1 or 2 bytes per pixel) to RGBA, from
// each row's last pixel backwards.
void expandToRGBA(unsigned char *buffer, int rows, int stride) {
    const unsigned char *pal = pngs.palette;
    const int w = pngs.width;
    for (int r = 0; r < rows; r++) {
        unsigned char *row = buffer + int64_t{r} * stride;
        if (pngs.greyAlpha) {
            for (int x = w - 1; x >= 0; x--) {
                const unsigned char g = row[x * 2], a = row[x * 2 + 1];
                unsigned char *o = row + x * 4;
                o[0] = o[1] = o[2] = pal[g * 3];
                o[3] = a;
            }
        } else {
            for (int x = w - 1; x >= 0; x--) {
                const unsigned char v = row[x];
                unsigned char *o = row + x * 4;
                o[0] = pal[v * 3];
                o[1] = pal[v * 3 + 1];
                o[2] = pal[v * 3 + 2];
                o[3] = pngs.alpha[v];
            }
        }
    }
}

// Reads `rows` rows into buffer (every interlace pass over them) and widens
// them to RGBA where needed.
int readRowsLoadPng(unsigned char *buffer, int rows, int stride, int delivered) {
    free(pngs.rowPointers);
    pngs.rowPointers = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * static_cast<size_t>(rows)));
    if (!pngs.rowPointers) return LOADER_NO_MEMORY;
    for (int i = 0; i < rows; i++) pngs.rowPointers[i] = buffer + int64_t{i} * stride;
    int code = guardedLoadPng(LOADER_CANNOT_READ, [rows, delivered] {
        for (int pass = 0; pass < pngs.passes; pass++)
            png_read_rows(pngs.png, pngs.rowPointers, nullptr, static_cast<png_uint_32>(rows));
        if (delivered >= pngs.height) png_read_end(pngs.png, nullptr);
        return LOADER_OK;
    });
    if (code != LOADER_OK) return code;
    if (pngs.greyAlpha || pngs.transparency) expandToRGBA(buffer, rows, stride);
    return LOADER_OK;
}

int loadBandPNG(unsigned char *buffer, int rows, int stride) {
    if (!pngs.png || !pngs.info) return LOADER_CANNOT_READ;
    if (rows > pngs.height - pngs.rowsDelivered) rows = pngs.height - pngs.rowsDelivered;
    if (rows <= 0) return LOADER_OK;
    const int delivered = pngs.rowsDelivered + rows;
    // Interlace passes cover the whole image: a band of it needs all of it.
    if (pngs.passes > 1 && (pngs.whole || rows < pngs.height)) {
        if (!pngs.whole) {
            pngs.whole = static_cast<unsigned char *>(malloc(size_t(stride) * size_t(pngs.height)));
            if (!pngs.whole) return LOADER_NO_MEMORY;
            pngs.wholeStride = stride;
            const int code = readRowsLoadPng(pngs.whole, pngs.height, stride, pngs.height);
            if (code != LOADER_OK) return code;
        }
        if (stride < pngs.wholeStride) return LOADER_DAMAGED;
        for (int r = 0; r < rows; r++)
            memcpy(buffer + int64_t{r} * stride, pngs.whole + int64_t{pngs.rowsDelivered + r} * pngs.wholeStride,
                   size_t(pngs.wholeStride));
        pngs.rowsDelivered = delivered;
        return LOADER_OK;
    }
    const int code = readRowsLoadPng(buffer, rows, stride, delivered);
    if (code != LOADER_OK) return code;
    pngs.rowsDelivered = delivered;
    return LOADER_OK;
}

int endLoadPNG() {
    releaseLoadPng();
    return 0;
}

}  // namespace

extern "C" void registerLoadPNG(void) { registerLoader(tryLoadPNG, loadBandPNG, endLoadPNG); }
