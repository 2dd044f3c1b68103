// Loading a 4096 x 4096 image through libQload against the bare libraries:
// PNG against libpng, JPEG against libjpeg, and our GIF decoder against
// giflib as an outside baseline. The files are written once at start-up.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "png_limits.h"
#include "qload.h"

namespace {

// 4096 * 4096 is 16777216 pixels: 50331648 bytes as RGB and a third of that as GIF indices.
constexpr int kSide = 4096;

// Owns the temporary directory and the three pictures: the constructor writes them, the destructor
// deletes them. The files must go before rmdir, which removes only an empty directory.
struct Files {
    std::string dir, png, jpeg, gif;
    Files() {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qload-bench-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        dir = tmpl;
        png = dir + "/a.png";
        jpeg = dir + "/a.jpg";
        gif = dir + "/a.gif";
        writeAll();
    }
    ~Files() {
        unlink(png.c_str());
        unlink(jpeg.c_str());
        unlink(gif.c_str());
        rmdir(dir.c_str());
    }
    void writeAll();
};

// A picture with smooth areas, edges and a little noise, like a scanned design.
uint8_t sample(int x, int y, int c, uint32_t &seed) {
    // The generator wraps modulo 2^32. The seed is the caller's and carries on from sample to
    // sample, so the noise varies over the picture yet is the same in every run.
    seed = seed * 1664525u + 1013904223u;
    // At x = 100, y = 50 the base value is 6 for channel 0 and (150 >> 5) * 9 = 36 for channel 2.
    // The cast below wraps modulo 256, which makes the edges: where x + y reaches 928, channel 2
    // goes from 252 to 261, stored as 5. The noise adds 0 to 3, from high bits of the seed, as the
    // low bits of such a generator repeat quickly.
    int v = c == 0 ? (x >> 4) + ((x * y) >> 16) : c == 1 ? (y >> 4) + ((x ^ y) >> 6) : ((x + y) >> 5) * 9;
    return static_cast<uint8_t>(v + ((seed >> 28) & 3));
}

// The PNG and the JPEG are written from the same RGB buffer; the GIF gets an indexed pattern of
// its own, with the seed carried on.
void Files::writeAll() {
    std::vector<uint8_t> rgb(size_t{kSide} * kSide * 3);
    uint32_t seed = 1;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
            for (int c = 0; c < 3; c++) rgb[(static_cast<size_t>(y) * kSide + x) * 3 + c] = sample(x, y, c, seed);

    FILE *f = fopen(png.c_str(), "wb");
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pi = png_create_info_struct(p);
    // libpng reports errors by jumping back to this setjmp, so it has to be in place before the
    // first write call; any later error then ends in abort.
    if (!f || !p || !pi || setjmp(png_jmpbuf(p))) abort();
    png_init_io(p, f);
    // Eight-bit RGB without interlacing matches the buffer's layout, so rows can be written from
    // it directly and read back without conversion.
    png_set_IHDR(p, pi, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, pi);
    for (int y = 0; y < kSide; y++) png_write_row(p, &rgb[static_cast<size_t>(y) * kSide * 3]);
    png_write_end(p, pi);
    png_destroy_write_struct(&p, &pi);
    fclose(f);

    jpeg_compress_struct cj;
    jpeg_error_mgr jerr;
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it.
    cj.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cj);
    f = fopen(jpeg.c_str(), "wb");
    if (!f) abort();
    jpeg_stdio_dest(&cj, f);
    cj.image_width = kSide;
    cj.image_height = kSide;
    cj.input_components = 3;
    cj.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality comes after,
    // because the defaults would replace its tables.
    jpeg_set_defaults(&cj);
    jpeg_set_quality(&cj, 90, TRUE);
    jpeg_start_compress(&cj, TRUE);
    // The library advances next_scanline itself as it takes rows, so the loop has no counter of
    // its own.
    while (cj.next_scanline < cj.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(cj.next_scanline) * kSide * 3];
        jpeg_write_scanlines(&cj, &row, 1);
    }
    // Finishing writes out the data still buffered, so it has to come before the file is closed.
    jpeg_finish_compress(&cj);
    jpeg_destroy_compress(&cj);
    fclose(f);

    // 256 colours in flat areas with edges, written by giflib.
    int err = 0;
    GifFileType *g = EGifOpenFileName(gif.c_str(), false, &err);
    GifColorType colours[256];
    // The bytes wrap: entry 100 is (100, 155, 188), as 700 modulo 256 is 188.
    for (int i = 0; i < 256; i++) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    // The colour map goes into the screen descriptor and the image has none of its own, so its
    // pixels index the global map.
    if (!g || !map || EGifPutScreenDesc(g, kSide, kSide, 8, 0, map) != GIF_OK ||
        EGifPutImageDesc(g, 0, 0, kSide, kSide, false, nullptr) != GIF_OK)
        abort();
    std::vector<GifPixelType> line(kSide);
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            seed = seed * 1664525u + 1013904223u;
            // Cells of 37 x 23 pixels share a base value: at x = 100, y = 50 it is 2 * 7 + 2 * 11
            // + 0 = 36. The product term shifts it slowly across the picture.
            int v = (x / 37) * 7 + (y / 23) * 11 + ((x * y) >> 14);
            // The top byte of the seed is below 8 for about 8 in 256 pixels, or 3 %; those take a
            // random index from the next byte, which breaks up the runs that LZW would otherwise
            // compress very well.
            line[size_t(x)] = static_cast<GifPixelType>((seed >> 24) < 8 ? seed >> 16 : v);
        }
        if (EGifPutLine(g, line.data(), kSide) != GIF_OK) abort();
    }
    GifFreeMapObject(map);
    // Closing also writes the GIF's trailer, so its result is checked like that of the other
    // writes.
    if (EGifCloseFile(g, &err) != GIF_OK) abort();
}

Files &files() {
    static Files f;
    return f;
}

// One whole load through the registry's protocol.
void loadThroughQload(benchmark::State &state, void (*reg)(), const std::string &path, int bytesPerPixel) {
    // The buffer is allocated once, outside the loop, and must hold the whole picture in the
    // loader's own pixel size.
    std::vector<unsigned char> image(size_t{kSide} * kSide * bytesPerPixel);
    for (auto _ : state) {
        // The loader is registered in each iteration before the three functions are fetched, so
        // its registration is part of the measured time.
        reg();
        int type = LOADER_RGB, w, h, dx, dy, mx, my, fp;
        unsigned char palette[768];
        char info[512], bu;
        // A failed try skips the band through the short circuit. The band asked for is all h rows
        // at once, with rows packed at w * bytesPerPixel; the end call follows in either case.
        if (getTryLoad()(path.c_str(), &type, &w, &h, &dx, &dy, &mx, &my, palette, info, &bu, &fp, 1) != 0 ||
            getLoadBand()(image.data(), h, w * bytesPerPixel) != 0)
            state.SkipWithError("load failed");
        getEndLoad()();
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_PngQload(benchmark::State &state) { loadThroughQload(state, registerLoadPNG, files().png, 3); }
void BM_JpegQload(benchmark::State &state) { loadThroughQload(state, registerLoadJPEG, files().jpeg, 3); }
// The GIF is loaded as one palette index a pixel, which is also what giflib delivers in
// BM_GifGiflib.
void BM_GifQload(benchmark::State &state) { loadThroughQload(state, registerLoadGIF, files().gif, 1); }

void BM_PngBare(benchmark::State &state) {
    std::vector<unsigned char> image(size_t{kSide} * kSide * 3);
    std::vector<png_bytep> rows(kSide);
    // png_read_image wants a pointer for every row; these point into one packed buffer, laid out
    // as in the qload benchmark.
    for (int y = 0; y < kSide; y++) rows[size_t(y)] = &image[static_cast<size_t>(y) * kSide * 3];
    for (auto _ : state) {
        FILE *f = fopen(files().png.c_str(), "rb");
        struct stat st;
        // The reader is given the file's size, or -1 when the file did not open or its size cannot
        // be had. The test of f comes first because fileno needs an open file.
        png_structp p = qload::createPngReader(f && fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1);
        png_infop pi = png_create_info_struct(p);
        // Each iteration has a new png struct with its own jump buffer, so setjmp is called again
        // for each.
        if (!f || !p || !pi || setjmp(png_jmpbuf(p))) abort();
        png_init_io(p, f);
        png_read_info(p, pi);
        png_read_update_info(p, pi);
        png_read_image(p, rows.data());
        // Reads on to the end chunk, so the whole file is processed and not just its pixels.
        png_read_end(p, nullptr);
        png_destroy_read_struct(&p, &pi, nullptr);
        fclose(f);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_JpegBare(benchmark::State &state) {
    std::vector<unsigned char> image(size_t{kSide} * kSide * 3);
    for (auto _ : state) {
        FILE *f = fopen(files().jpeg.c_str(), "rb");
        if (!f) abort();
        jpeg_decompress_struct cj;
        jpeg_error_mgr jerr;
        cj.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cj);
        jpeg_stdio_src(&cj, f);
        jpeg_read_header(&cj, TRUE);
        // Reading the header sets a default output space, so this must come after it and before
        // the start of decompression. RGB makes each row the kSide * 3 bytes the buffer allows
        // for.
        cj.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cj);
        while (cj.output_scanline < cj.output_height) {
            JSAMPROW row = &image[static_cast<size_t>(cj.output_scanline) * kSide * 3];
            jpeg_read_scanlines(&cj, &row, 1);
        }
        jpeg_finish_decompress(&cj);
        jpeg_destroy_decompress(&cj);
        fclose(f);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_GifGiflib(benchmark::State &state) {
    std::vector<GifPixelType> image(size_t{kSide} * kSide);
    for (auto _ : state) {
        int err = 0;
        GifFileType *g = DGifOpenFileName(files().gif.c_str(), &err);
        if (!g) abort();
        GifRecordType rec;
        bool done = false;
        // A GIF is a series of records, and extensions may come before the picture. The loop ends
        // after the first image, at the terminator or at a read error.
        while (!done && DGifGetRecordType(g, &rec) == GIF_OK) {
            if (rec == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(g) != GIF_OK) abort();
                // The file was written without interlacing, so lines arrive from top to bottom and
                // go straight to their rows.
                for (int y = 0; y < kSide; y++)
                    if (DGifGetLine(g, &image[static_cast<size_t>(y) * kSide], kSide) != GIF_OK) abort();
                done = true;
            } else if (rec == EXTENSION_RECORD_TYPE) {
                int code;
                GifByteType *ext;
                // An extension is a chain of sub-blocks that has to be read until ext is null;
                // otherwise the next record type would be read from the middle of it.
                DGifGetExtension(g, &code, &ext);
                while (ext) DGifGetExtensionNext(g, &ext);
            } else {
                break;
            }
        }
        DGifCloseFile(g, &err);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

// Each qload benchmark is registered just before its bare counterpart, so the two rows to compare
// stand together in the output.
BENCHMARK(BM_PngQload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegQload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifQload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifGiflib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
