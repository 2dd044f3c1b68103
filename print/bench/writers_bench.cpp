// Writes a 4096 x 4096 RGB and indexed image through our PNG and TIFF
// writers and through bare libpng and libtiff at the same settings, and an
// indexed image through our GIF encoder and through giflib.
#include "qprint.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compares the PNG, TIFF and GIF writers reached through the print interface with direct calls to
// libpng, libtiff and giflib on the same synthetic image. The function ours runs a complete
// band-by-band job for a given slot and data type, and the three bare functions write the same
// pixels through the library's own calls. All of them read one shared image, built on first use,
// and write into one temporary folder that is removed at exit. The benchmarks are registered in
// pairs, so matching results appear next to each other.
constexpr int kSize = 4096;
constexpr int kBand = 64;

struct Images {
    std::vector<unsigned char> rgb, indexed;
    unsigned char palette[768];
    Images() : rgb(3u * kSize * kSize), indexed(static_cast<size_t>(kSize) * kSize) {
        // A woven-looking design: a twill of a few colours with shaded areas
        // and some noise, so the codecs have real work.
        unsigned seed = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Unsigned arithmetic wraps, as this generator needs. The noise is taken from bits
                // 16 and up, since the low bits of such a sequence repeat after short periods.
                seed = seed * 1103515245 + 12345;
                // Diagonal stripes, 6 pixels on and 6 off.
                int twill = ((x + y) / 3) % 4 < 2;
                int area = (x / 512 + y / 384) % 6;
                // In area 3 on a stripe with noise 2 this is 120 + 20 + 2 = 142. The largest
                // value, 200 + 20 + 3 = 223, still fits a byte.
                unsigned char idx = static_cast<unsigned char>(area * 40 + twill * 20 + ((seed >> 16) % 4));
                indexed[static_cast<size_t>(y) * kSize + x] = idx;
                unsigned char *p = &rgb[3 * (static_cast<size_t>(y) * kSize + x)];
                p[0] = static_cast<unsigned char>(area * 40 + twill * 30 + ((seed >> 18) & 7));
                // Can pass 255 and wrap: at x = 4095 on a stripe, 255 + 20 = 275 becomes 19.
                p[1] = static_cast<unsigned char>((x >> 4) + twill * 20);
                p[2] = static_cast<unsigned char>((y >> 4) ^ (twill * 64));
            }
        for (int i = 0; i < 256; ++i) {
            // Wraps on purpose of the cast, so neighbouring entries jump: i = 36 gives 252 and i =
            // 37 gives 3.
            palette[3 * i] = static_cast<unsigned char>(i * 7);
            palette[3 * i + 1] = static_cast<unsigned char>(255 - i);
            palette[3 * i + 2] = static_cast<unsigned char>(i * 3 + 40);
        }
    }
};

const Images &images() {
    // Built on the first call; the benchmarks call this before their loops, so the cost is not
    // timed.
    static Images img;
    return img;
}

// A folder of our own for the outputs, removed at exit.
std::string g_dir;
void removeOutputs() {
    // The digits are the slot and the numeric value of the PRINT_ type, as ours composes them. A
    // new combination needs its name here, or the folder is not empty and rmdir leaves it.
    for (const char *n : {"ours0_1", "ours0_3", "ours5_1", "ours5_3", "ours1_1", "bare.png", "bare.tif", "bare.gif"})
        unlink((g_dir + "/" + n).c_str());
    rmdir(g_dir.c_str());
}

const std::string &outDir() {
    // An empty g_dir means no folder yet, so all benchmarks in a run share the first one made.
    if (g_dir.empty()) {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qprint-bench-XXXXXX";
        std::vector<char> b(tmpl.begin(), tmpl.end());
        b.push_back('\0');
        if (!mkdtemp(b.data())) abort();
        g_dir = b.data();
        // Registered once, when the folder is made, so nothing is cleaned up if no benchmark asked
        // for it.
        atexit(removeOutputs);
    }
    return g_dir;
}

// Our writer: the band protocol with bands of 64 rows, handed over to a file
// in the same folder.
void ours(benchmark::State &state, int slot, int type) {
    const Images &img = images();
    // A private copy, because the band call takes a non-const pointer and the shared image must
    // stay as it is for the other benchmarks.
    std::vector<unsigned char> data = type == PRINT_RGB ? img.rgb : img.indexed;
    unsigned char palette[768];
    const int stride = type == PRINT_RGB ? 3 * kSize : kSize;
    const std::string dst = outDir() + "/ours" + std::to_string(slot) + "_" + std::to_string(type);
    for (auto _ : state) {
        // Every job starts from the same palette, even if a writer changes the array it is given.
        memcpy(palette, img.palette, sizeof palette);
        setPrinterFunctions(slot);
        setEnqueuePrintFile(dst.c_str(), nullptr, 1);
        int code = getInitPrint()(type, 0, kSize, kSize, 300000, 300000, 0, 0);
        // 4096 is exactly 64 bands of 64 rows, so there is no short last band. The loop stops at
        // the first error code.
        for (int row = 0; code == 0 && row < kSize; row += kBand)
            code = getPrintBand()(kSize, data.data() + static_cast<size_t>(row) * stride, stride, row, kBand, type,
                                  palette);
        // The end call is made even after an error and is passed the code.
        code = getEndPrint()(code);
        if (code) state.SkipWithError("write failed");
    }
}

void barePng(benchmark::State &state, int type) {
    const Images &img = images();
    const std::string dst = outDir() + "/bare.png";
    for (auto _ : state) {
        FILE *f = fopen(dst.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back to this point, so it has to be set before the
        // calls that write.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng error");
            break;
        }
        png_init_io(png, f);
        // 300 dpi in pixels per metre: 300 / 0.0254 = 11811.
        png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
        png_text text = {};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char *>("Software");
        text.text = const_cast<char *>("Velmor");
        // Set before png_write_info, so the text goes out ahead of the pixels.
        png_set_text(png, info, &text, 1);
        png_set_IHDR(png, info, kSize, kSize, 8, type == PRINT_RGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // An indexed PNG must have its palette before the image data, hence before png_write_info.
        if (type == PRINT_INDEXED) {
            png_color plte[256];
            for (int i = 0; i < 256; ++i) plte[i] = {img.palette[3 * i], img.palette[3 * i + 1], img.palette[3 * i + 2]};
            png_set_PLTE(png, info, plte, 256);
        }
        png_write_info(png, info);
        const unsigned char *data = type == PRINT_RGB ? img.rgb.data() : img.indexed.data();
        const size_t stride = type == PRINT_RGB ? 3u * kSize : kSize;
        // Rows go one at a time, top to bottom; an RGB row is 3 * 4096 = 12288 bytes.
        for (int y = 0; y < kSize; ++y) png_write_row(png, const_cast<png_bytep>(data + y * stride));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        fclose(f);
    }
}

void bareTiff(benchmark::State &state, int type) {
    const Images &img = images();
    const std::string dst = outDir() + "/bare.tif";
    uint16_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i) {
        // TIFF colour maps hold 16-bit values. Multiplying by 257 maps 0 to 0 and 255 to 65535,
        // the full range.
        r[i] = static_cast<uint16_t>(img.palette[3 * i] * 257);
        g[i] = static_cast<uint16_t>(img.palette[3 * i + 1] * 257);
        b[i] = static_cast<uint16_t>(img.palette[3 * i + 2] * 257);
    }
    for (auto _ : state) {
        TIFF *t = TIFFOpen(dst.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSize);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSize);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, type == PRINT_RGB ? 3 : 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, type == PRINT_RGB ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
        // One row per strip, so each row is compressed on its own.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        TIFFSetField(t, TIFFTAG_SOFTWARE, "Velmor");
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // TIFFSetField takes variable arguments, so the value has to be written as a double; an
        // integer 300 would be misread.
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
        // Palette photometric needs this map, passed as three separate arrays of 256 entries.
        if (type == PRINT_INDEXED) TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
        const unsigned char *data = type == PRINT_RGB ? img.rgb.data() : img.indexed.data();
        const size_t stride = type == PRINT_RGB ? 3u * kSize : kSize;
        for (int y = 0; y < kSize; ++y) TIFFWriteScanline(t, const_cast<unsigned char *>(data + y * stride), y, 0);
        // Flushes the last data and writes the directory; without it the file is incomplete.
        TIFFClose(t);
    }
}

void bareGif(benchmark::State &state) {
    const Images &img = images();
    const std::string dst = outDir() + "/bare.gif";
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {img.palette[3 * i], img.palette[3 * i + 1], img.palette[3 * i + 2]};
    for (auto _ : state) {
        int err = 0;
        GifFileType *gif = EGifOpenFileName(dst.c_str(), false, &err);
        // giflib accepts only powers of two as the number of colours; 256 matches the 8 bits given
        // to the screen descriptor.
        ColorMapObject *map = GifMakeMapObject(256, colours);
        EGifSetGifVersion(gif, false);
        EGifPutScreenDesc(gif, kSize, kSize, 8, 0, map);
        // The null map means the image uses the global colours from the screen descriptor, which
        // has to be written first.
        EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr);
        for (int y = 0; y < kSize; ++y)
            EGifPutLine(gif, const_cast<GifPixelType *>(img.indexed.data() + static_cast<size_t>(y) * kSize), kSize);
        // The screen descriptor call made its own copy of the map, so this one is released
        // separately.
        GifFreeMapObject(map);
        // Writes the trailer and frees the gif structure.
        EGifCloseFile(gif, &err);
    }
}

// The second argument is a label, giving names such as ours/png_rgb and barePng/png_rgb. Slot 0 is
// the PNG writer, 5 TIFF and 1 GIF.
BENCHMARK_CAPTURE(ours, png_rgb, 0, PRINT_RGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(barePng, png_rgb, PRINT_RGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ours, png_indexed, 0, PRINT_INDEXED)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(barePng, png_indexed, PRINT_INDEXED)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ours, tiff_rgb, 5, PRINT_RGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(bareTiff, tiff_rgb, PRINT_RGB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ours, tiff_indexed, 5, PRINT_INDEXED)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(bareTiff, tiff_indexed, PRINT_INDEXED)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(ours, gif_indexed, 1, PRINT_INDEXED)->Unit(benchmark::kMillisecond)->Iterations(3);
// bareGif takes no type argument, so its name is set by hand to follow the same pattern.
BENCHMARK(bareGif)->Name("giflib/gif_indexed")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
