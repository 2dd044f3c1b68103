// The page renderer: the bands of an A4 page at 720 x 720 dpi (5952 x 8418
// pixels, 500 rows a band, no header) from a 6000 x 4000 drape, without a
// writer; the same page through libQprint's PNG slot into a file, for the
// writer's own share; and the print preview of that drape (its page at 800
// pixels high): its opening, and its whole page rendered in the 512-row
// strips an expose of the preview window renders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "drape/configuration.h"
#include "drape/print.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/qdrape.h"
#include "qprint.h"

namespace {

// Set once the drape is loaded and the print buffer stands; the benchmarks share both, so the
// set-up is paid for once and outside the timed loops.
bool gReady = false;

// Sets the engine up without a window, writes a PPM to load as the model and builds the print
// buffer from it. Every benchmark calls this first and skips itself on false; a failed attempt is
// not remembered, so the next benchmark tries again.
bool ready()
{
    if (gReady) return true;
    adlibInitLoader();
    libInitColors();
    texturesInitNoGUI();
    initRegionDataNoGUI();
    initLibPrint();
    const std::string path = "/tmp/mantel_print_bench_" + std::to_string(getpid()) + ".ppm";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const int w = 6000, h = 4000;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(w * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The casts keep the low eight bits, so the pattern wraps instead of saturating: x =
            // 100, y = 50 gives red 750 mod 256 = 238, green 150 and blue 100 ^ 50 = 86.
            row[3 * x] = static_cast<unsigned char>(x * 7 + y);
            row[3 * x + 1] = static_cast<unsigned char>(y * 3);
            row[3 * x + 2] = static_cast<unsigned char>((x ^ y) & 255);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
    int r = doLoad(path.c_str(), kLoadModel);
    unlink(path.c_str());
    // The print buffer is set up only after a load that returned 0, since it is made from the
    // loaded drape.
    gReady = r == 0 && setupPrintBuf();
    return gReady;
}

// Needs ready() to have succeeded, because the zoom is worked out from the print buffer's size.
DrapePrintPage a4Page()
{
    DrapePrintPage p;
    // Sizes are in millimetres and resolutions in thousandths of a dpi: 210 mm at 720 dpi is 210 /
    // 25.4 * 720 = 5952.8, cut to 5952.
    p.width = drapePagePixels(210, 720000);
    p.height = drapePagePixels(297, 720000);
    p.dpiX = p.dpiY = 720000;
    // The smaller ratio makes the whole picture fit. For a 6000 x 4000 buffer, 8418 / 4000 = 2.10
    // and 5952 / 6000 = 0.992, so the width decides.
    p.zoom = std::min(double(p.height) / getPrintBufHeight(), double(p.width) / getPrintBufWidth());
    return p;
}

void BM_PageBandsA4At720(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("no drape");
        return;
    }
    DrapePrintPage p = a4Page();
    std::vector<unsigned char> band;
    unsigned char palette[768];
    for (auto _ : state) {
        // The renderer reports the height of each band, so the loop advances by that: at 500 rows
        // a band, 8418 rows take 16 full bands and one of 418.
        for (int row = 0; row < p.height;) {
            int rows = 0, type = 0;
            if (renderDrapePageBand(p, row, &rows, &type, band, palette) != 0) {
                state.SkipWithError("band failed");
                return;
            }
            benchmark::DoNotOptimize(band.data());
            row += rows;
        }
    }
    state.counters["pixels"] = double(p.width) * p.height;
}
BENCHMARK(BM_PageBandsA4At720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageThroughPngWriter(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("no drape");
        return;
    }
    DrapePrintPage p = a4Page();
    const std::string out = "/tmp/mantel_print_bench_" + std::to_string(getpid()) + ".png";
    std::vector<unsigned char> band;
    unsigned char palette[768];
    for (auto _ : state) {
        // The printer functions are chosen before the getters are asked for them; then the page
        // runs in a fixed order of init, bands from the top down, and end.
        setPrinterFunctions(0);
        setEnqueuePrintFile(out.c_str(), nullptr, 1);
        getInitPrint()(3, 1, p.width, p.height, p.dpiX, p.dpiY, 0, 0);
        for (int row = 0; row < p.height;) {
            int rows = 0, type = 0;
            renderDrapePageBand(p, row, &rows, &type, band, palette);
            // The band's type and palette come straight from the renderer, so the writer reads the
            // pixels in the form they were made.
            getPrintBand()(p.width, band.data(), p.width * 3, row, rows, type, palette);
            row += rows;
        }
        getEndPrint()(0);
    }
    unlink(out.c_str());
}
BENCHMARK(BM_PageThroughPngWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PreviewOpen(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("no drape");
        return;
    }
    for (auto _ : state) {
        // A new page object for each pass, so no pass starts from the state of the one before;
        // closing it is part of the measured time.
        DrapePreviewPage page;
        if (openDrapePreview(800, "", page) != 0) {
            state.SkipWithError("no preview");
            return;
        }
        closeDrapePreview(page);
    }
    setupPrintBuf();  // the page benchmarks' buffer
}
BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewWholePageInStrips(benchmark::State &state)
{
    DrapePreviewPage page;
    if (!ready() || openDrapePreview(800, "", page) != 0) {
        state.SkipWithError("no preview");
        return;
    }
    std::vector<unsigned char> strip(size_t(page.width) * 512 * 3);
    for (auto _ : state) {
        for (int top = 0; top < page.height; top += 512) {
            // The last strip is cut to what remains: a page 800 rows high gives 512 and then 288.
            const int rows = std::min(512, page.height - top);
            if (renderDrapePreviewRows(page, 0, top, page.width, rows, strip.data(), page.width * 3) != 0) {
                state.SkipWithError("rows failed");
                return;
            }
            benchmark::DoNotOptimize(strip.data());
        }
    }
    state.counters["pixels"] = double(page.width) * page.height;
    closeDrapePreview(page);
    setupPrintBuf();
}
BENCHMARK(BM_PreviewWholePageInStrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
