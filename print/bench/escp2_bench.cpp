// An A4 page at 720 dpi (5952 x 8418 pixels, an indexed woven design) through
// the Stylus driver with six inks (slot 21) and four (slot 9), its bilevel
// form through slot 9, and the same pages through the PNG writer at its
// default settings.
#include "qprint.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Times whole print jobs, from choosing the driver to the finished file, for one synthetic page in
// indexed and bilevel form. Each BM_ function gives writePage a slot, a job type, the form of the
// data and an output name. Every iteration then selects the printer, queries it, names the output
// file, starts the job, sends the bands and ends the job, in that order. The page is built once
// and only read afterwards, and the outputs share one temporary folder that is removed at exit.
constexpr int kWidth = 5952, kHeight = 8418, kBand = 64;

struct Page {
    std::vector<unsigned char> indexed, bilevel;
    unsigned char palette[768];
    static constexpr int bilevelStride = (kWidth + 7) / 8;
    // Both vectors start zeroed, which the |= on bilevel relies on.
    Page() : indexed(size_t(kWidth) * kHeight), bilevel(size_t(bilevelStride) * kHeight) {
        // Areas of twill and satin in a dozen yarn colours with shaded edges.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // At x = 1500, y = 600 the area is 2 + 1 = 3. Odd areas get diagonals 4 pixels
                // wide in every 8, even ones a single raised pixel in 5. The index is area * 2 +
                // up, here 6 or 7 and at most 11, one for each yarn.
                int area = (x / 700 + y / 530) % 6;
                bool up = area % 2 ? ((x + y) / 2) % 4 < 2 : ((x * 2 + y) % 5) == 0;
                unsigned char idx = static_cast<unsigned char>(area * 2 + up);
                indexed[size_t(y) * kWidth + x] = idx;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (up) bilevel[size_t(y) * bilevelStride + x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
            }
        static const unsigned char yarns[12][3] = {{250, 248, 240}, {30, 30, 40},   {180, 40, 50},  {230, 200, 90},
                                                   {40, 90, 160},   {200, 220, 230}, {90, 140, 70}, {240, 180, 190},
                                                   {120, 80, 50},   {60, 60, 60},   {200, 120, 40}, {20, 60, 90}};
        // The 12 yarns repeat, so all 256 entries are defined.
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) palette[3 * i + k] = yarns[i % 12][k];
    }
};

const Page &page() {
    static Page p;
    return p;
}

std::string g_dir;
void removeOutputs() {
    // Must list every name the BM_ functions pass, as rmdir removes only an empty folder.
    for (const char *n : {"stylus21", "stylus9", "stylus9_bilevel", "png_indexed", "png_bilevel"})
        unlink((g_dir + "/" + n).c_str());
    rmdir(g_dir.c_str());
}

const std::string &outDir() {
    if (g_dir.empty()) {
        const char *t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/qprint-bench-XXXXXX";
        // mkdtemp writes the final name into its argument, so it needs a writable, terminated
        // copy.
        std::vector<char> b(tmpl.begin(), tmpl.end());
        b.push_back('\0');
        if (!mkdtemp(b.data())) abort();
        g_dir = b.data();
        // Registered after g_dir was constructed, so the handler runs before g_dir is destroyed.
        atexit(removeOutputs);
    }
    return g_dir;
}

void writePage(benchmark::State &state, int slot, int jobType, bool bilevel, const char *name) {
    // Fetched before the loop, which keeps building the page out of the timing.
    const Page &p = page();
    // The Stylus driver finds its dither matrix in the run tree.
    static const std::string matrix = std::string(Q_RUN_DIR) + "/common";
    initPrintLib(matrix.c_str());
    std::string out = outDir() + "/" + name;
    const unsigned char *data = bilevel ? p.bilevel.data() : p.indexed.data();
    int stride = bilevel ? p.bilevelStride : kWidth;
    // Describes the data in the bands, not the job: the colour jobs are also fed indexed bands.
    int bandType = bilevel ? PRINT_BILEVEL : PRINT_INDEXED;
    for (auto _ : state) {
        setPrinterFunctions(slot);
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *n, *profile;
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &n, &profile);
        setEnqueuePrintFile(out.c_str(), nullptr, 1);
        // The resolution is in thousandths of a dpi: 720000 is 720 dpi.
        int code = getInitPrint()(jobType, 0, kWidth, kHeight, 720000, 720000, 0, 0);
        for (int row = 0; code == 0 && row < kHeight; row += kBand) {
            // 8418 = 131 * 64 + 34, so the last of the 132 bands has 34 rows.
            int rows = kHeight - row < kBand ? kHeight - row : kBand;
            code = getPrintBand()(kWidth, const_cast<unsigned char *>(data) + size_t(row) * stride, stride, row, rows,
                                  bandType, const_cast<unsigned char *>(p.palette));
        }
        // Called after a failure too; it takes the code so far and returns the job's final one.
        code = getEndPrint()(code);
        if (code != 0) state.SkipWithError("the job failed");
    }
    struct stat st;
    // The value is per iteration, about 50.1 Mpx; the flag multiplies it by the iterations and
    // divides by the time.
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    // Size of the file left by the last iteration, or -1 if there is none.
    state.counters["bytes"] = stat(out.c_str(), &st) == 0 ? double(st.st_size) : -1;
}

void BM_Stylus21Colour(benchmark::State &s) { writePage(s, 21, PRINT_COLOUR, false, "stylus21"); }
void BM_Stylus9Colour(benchmark::State &s) { writePage(s, 9, PRINT_COLOUR, false, "stylus9"); }
void BM_Stylus9Bilevel(benchmark::State &s) { writePage(s, 9, PRINT_BILEVEL, true, "stylus9_bilevel"); }
void BM_PngIndexed(benchmark::State &s) { writePage(s, 0, PRINT_INDEXED, false, "png_indexed"); }
void BM_PngBilevel(benchmark::State &s) { writePage(s, 0, PRINT_BILEVEL, true, "png_bilevel"); }

// Wall-clock time, so waiting for the disk counts as well.
BENCHMARK(BM_Stylus21Colour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Stylus9Colour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngIndexed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Stylus9Bilevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngBilevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
