// JPEG reader through libjpeg. Greyscale images come as indexed images with a
// grey palette; asked for an indexed image, colour images are quantised to
// 128 colours.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "loader_internal.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct JpegState {
    FILE *file = nullptr;
    jpeg_decompress_struct info;
    ErrorManager error;
    bool created = false;
    bool started = false;   // jpeg_start_decompress ran
    bool cmyk = false;
    unsigned char *cmykRow = nullptr;
};

thread_local JpegState jpg;

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(err->jump, 1);
}

// Runs `work`; a library error inside it returns `onError` instead. The
// work's own frame is left by the jump, so it holds only plain locals.
template <class F>
int guarded(int onError, F work) {
    if (setjmp(jpg.error.jump)) return onError;
    return work();
}

void release() {
    if (jpg.created) {
        // Errors while shutting down are of no interest.
        if (jpg.started && jpg.info.output_scanline >= jpg.info.output_height)
            guarded(0, [] {
                jpeg_finish_decompress(&jpg.info);
                return 0;
            });
        jpeg_destroy_decompress(&jpg.info);
        jpg.created = false;
    }
    jpg.started = false;
    free(jpg.cmykRow);
    jpg.cmykRow = nullptr;
    if (jpg.file) fclose(jpg.file);
    jpg.file = nullptr;
}

// Reads the header and, for a load, starts decompression. Returns whether the
// rows will be quantised.
bool openDecoder(int preferredType, int mode) {
    jpeg_decompress_struct *ci = &jpg.info;
    jpeg_create_decompress(ci);
    jpg.created = true;
    jpeg_stdio_src(ci, jpg.file);
    jpeg_read_header(ci, TRUE);

    bool quantise = false;
    if (ci->jpeg_color_space == JCS_GRAYSCALE) {
        ci->out_color_space = JCS_GRAYSCALE;
        ci->quantize_colors = TRUE;
        ci->desired_number_of_colors = 256;
        quantise = true;
    } else if (ci->jpeg_color_space == JCS_CMYK || ci->jpeg_color_space == JCS_YCCK) {
        ci->out_color_space = JCS_CMYK;
        jpg.cmyk = true;
    } else {
        ci->out_color_space = JCS_RGB;
    }
    if (mode != 0) {
        // The quantiser works on three components: CMYK images stay true colour.
        if (preferredType == LOADER_INDEXED && !jpg.cmyk) {
            ci->quantize_colors = TRUE;
            ci->desired_number_of_colors = 128;
            ci->two_pass_quantize = TRUE;
            ci->dither_mode = JDITHER_NONE;
            quantise = true;
        }
        jpeg_start_decompress(ci);
        jpg.started = true;
    }
    return quantise;
}

int tryLoadJPEG(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    release();
    jpg.cmyk = false;
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h) return LOADER_CANNOT_READ;
    if (h[0] != 0xFF || h[1] != 0xD8) return LOADER_NOT_THIS;
    jpg.file = fopen(path, "rb");
    if (!jpg.file) return LOADER_CANNOT_READ;

    jpeg_decompress_struct *ci = &jpg.info;
    ci->err = jpeg_std_error(&jpg.error.pub);
    jpg.error.pub.error_exit = errorExit;
    const int preferred = *type;
    const int result = guarded(-1, [preferred, mode] { return openDecoder(preferred, mode) ? 1 : 0; });
    if (result < 0) {
        release();
        return LOADER_NOT_THIS;
    }
    const bool quantise = result == 1;
    if (jpg.cmyk && mode != 0) {
        jpg.cmykRow = static_cast<unsigned char *>(malloc(static_cast<size_t>(ci->output_width) * 4));
        if (!jpg.cmykRow) {
            release();
            return LOADER_NO_MEMORY;
        }
    }

    *width = static_cast<int>(mode != 0 ? ci->output_width : ci->image_width);
    *height = static_cast<int>(mode != 0 ? ci->output_height : ci->image_height);
    *type = quantise ? LOADER_INDEXED : LOADER_RGB;
    if (ci->colormap) {
        const int n = ci->actual_number_of_colors;
        const bool grey = ci->out_color_components == 1;
        for (int i = 0; i < n && i < 256; i++) {
            palette[i * 3] = ci->colormap[0][i];
            palette[i * 3 + 1] = ci->colormap[grey ? 0 : 1][i];
            palette[i * 3 + 2] = ci->colormap[grey ? 0 : 2][i];
        }
    }
    if (ci->density_unit == 1) {
        *dpiX = ci->X_density * 1000;
        *dpiY = ci->Y_density * 1000;
    } else {
        *dpiX = *dpiY = 0;
    }
    snprintf(info, 512, "JPEG");
    *bottomUp = 0;
    *mulX = *mulY = 1;
    *firstPart = 1;
    return LOADER_OK;
}

int readRows(unsigned char *buffer, int rows, int stride) {
    jpeg_decompress_struct *ci = &jpg.info;
    const JDIMENSION w = ci->output_width;
    int r = 0;
    while (r < rows && ci->output_scanline < ci->output_height) {
        if (jpg.cmyk) {
            JSAMPROW in = jpg.cmykRow;
            if (jpeg_read_scanlines(ci, &in, 1) != 1) return LOADER_BUSY;
            unsigned char *out = buffer + int64_t{r} * stride;
            const unsigned char *p = jpg.cmykRow;
            for (JDIMENSION x = 0; x < w; x++, p += 4, out += 3) {
                const unsigned k = p[3];
                out[0] = static_cast<unsigned char>((k * p[0]) >> 8);
                out[1] = static_cast<unsigned char>((k * p[1]) >> 8);
                out[2] = static_cast<unsigned char>((k * p[2]) >> 8);
            }
            r++;
            continue;
        }
        JSAMPROW ptrs[16];
        int n = 0;
        while (n < 16 && r + n < rows) {
            ptrs[n] = buffer + int64_t{r + n} * stride;
            n++;
        }
        JDIMENSION got = jpeg_read_scanlines(ci, ptrs, static_cast<JDIMENSION>(n));
        if (got == 0) return LOADER_BUSY;
        r += static_cast<int>(got);
    }
    return LOADER_OK;
}

int loadBandJPEG(unsigned char *buffer, int rows, int stride) {
    if (!jpg.created || !jpg.started) return LOADER_CANNOT_READ;
    return guarded(LOADER_BUSY, [=] { return readRows(buffer, rows, stride); });
}

int endLoadJPEG() {
    release();
    return 0;
}

}  // namespace

extern "C" void registerLoadJPEG(void) { registerLoader(tryLoadJPEG, loadBandJPEG, endLoadJPEG); }
