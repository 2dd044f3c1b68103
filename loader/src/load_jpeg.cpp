// JPEG reader through libjpeg. Greyscale images come as indexed images with a
// grey palette; asked for an indexed image, colour images are quantised to
// 128 colours.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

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
thread_local bool gJpegEndedEarly = false;
thread_local void (*gJpegDefaultEmit)(j_common_ptr, int) = nullptr;

// Warnings go on as the library gives them; one that its data ended early
// (it then makes the missing rows up) is noted for loadImageEndedEarly.
void noteJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) gJpegEndedEarly = true;
    if (gJpegDefaultEmit) gJpegDefaultEmit(cinfo, level);
}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->output_message)(cinfo);
    longjmp(err->jump, 1);
}

// Whether the library's last error was running out of memory (also the
// memory limit set below, which it meets by asking for a backing store).
bool outOfMemory() {
    const int code = jpg.error.pub.msg_code;
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_BAD_ALLOC_CHUNK;
}

// Runs `work`; a library error inside it returns `onError` instead, or
// LOADER_NO_MEMORY when the library ran out of memory. The work's own frame
// is left by the jump, so it holds only plain locals.
template <class F>
int guardedLoadJpeg(int onError, F work) {
    if (setjmp(jpg.error.jump)) return outOfMemory() ? LOADER_NO_MEMORY : onError;
    return work();
}

// The entropy code: every 8 x 8 block of the first scan takes at least one
// bit, so `dataBytes` bytes hold at most 8 x dataBytes blocks of a component.
int64_t jpegBlockBound(int64_t dataBytes) { return qload::expansionBound(dataBytes, 8); }

// Memory the decoder may take beyond its small buffers: whole-image
// coefficient buffers of 128 bytes per block, for the blocks the data can hold.
constexpr int64_t kJpegBaseMemory = int64_t{64} << 20;

// Checks the size of the header against the file's bytes; a size the data
// cannot fill gives false. Sets the decoder's memory limit from the same bound.
bool plausibleSize(jpeg_decompress_struct *ci) {
    int64_t minBlocks = INT64_MAX, allBlocks = 0;
    for (int i = 0; i < ci->num_components; i++) {
        const jpeg_component_info &c = ci->comp_info[i];
        const int64_t blocks = int64_t{c.width_in_blocks} * c.height_in_blocks;
        minBlocks = blocks < minBlocks ? blocks : minBlocks;
        allBlocks += blocks;
    }
    if (ci->num_components < 1 || minBlocks < 1) return true;  // the library refuses such headers itself
    const int64_t fileBytes = qload::fileSize(jpg.file);
    const int64_t blockBound = jpegBlockBound(fileBytes);
    const int64_t pixelBytes = int64_t{4} * ci->image_width;  // the widest row delivered
    if (!qload::claimWithin(ci->image_height, pixelBytes, int64_t{0}) && minBlocks > blockBound) return false;
    // Every component holds at most allBlocks / minBlocks times the blocks of the smallest.
    const __int128 limit = kJpegBaseMemory + static_cast<__int128>(128) * blockBound * allBlocks / minBlocks;
    ci->mem->max_memory_to_use = limit > LONG_MAX ? LONG_MAX : static_cast<long>(limit);
    return true;
}

void releaseLoadJpeg() {
    if (jpg.created) {
        // Errors while shutting down are of no interest.
        if (jpg.started && jpg.info.output_scanline >= jpg.info.output_height)
            guardedLoadJpeg(0, [] {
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
// rows will be quantised (1 or 0), or LOADER_DAMAGED for a size the file's
// data cannot fill.
int openDecoder(int preferredType, int mode) {
    jpeg_decompress_struct *ci = &jpg.info;
    jpeg_create_decompress(ci);
    jpg.created = true;
    jpeg_stdio_src(ci, jpg.file);
    jpeg_read_header(ci, TRUE);
    if (!plausibleSize(ci)) return LOADER_DAMAGED;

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
    return quantise ? 1 : 0;
}

int tryLoadJPEG(const char *path, int *type, int *width, int *height, int *dpiX, int *dpiY, int *mulX, int *mulY,
                unsigned char *palette, char *info, char *bottomUp, int *firstPart, int mode) {
    releaseLoadJpeg();
    jpg.cmyk = false;
    gJpegEndedEarly = false;
    // A header that cannot be read is no JPEG header either.
    const unsigned char *h = loadImgCheckHeader(path);
    if (!h || h[0] != 0xFF || h[1] != 0xD8) return LOADER_NOT_THIS;
    jpg.file = qbase::fopenRegularFile(path, "rb");
    if (!jpg.file) return LOADER_CANNOT_READ;

    jpeg_decompress_struct *ci = &jpg.info;
    ci->err = jpeg_std_error(&jpg.error.pub);
    jpg.error.pub.error_exit = errorExit;
    gJpegDefaultEmit = jpg.error.pub.emit_message;
    jpg.error.pub.emit_message = noteJpegMessage;
    const int preferred = *type;
    const int result = guardedLoadJpeg(-1, [preferred, mode] { return openDecoder(preferred, mode); });
    if (result < 0 || result > 1) {
        releaseLoadJpeg();
        return result < 0 ? LOADER_NOT_THIS : result;
    }
    const bool quantise = result == 1;
    if (jpg.cmyk && mode != 0) {
        jpg.cmykRow = static_cast<unsigned char *>(malloc(static_cast<size_t>(ci->output_width) * 4));
        if (!jpg.cmykRow) {
            releaseLoadJpeg();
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

int readRowsLoadJpeg(unsigned char *buffer, int rows, int stride) {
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
    return guardedLoadJpeg(LOADER_BUSY, [=] { return readRowsLoadJpeg(buffer, rows, stride); });
}

int endLoadJPEG() {
    releaseLoadJpeg();
    return 0;
}

}  // namespace

extern "C" int loadImageEndedEarly(void) { return gJpegEndedEarly ? 1 : 0; }

extern "C" void registerLoadJPEG(void) { registerLoader(tryLoadJPEG, loadBandJPEG, endLoadJPEG); }
