// The shaded conversion of a 4000 x 4000 design of grey tones into 8000 x
// 8000, and the RGB conversion of a 2000 x 2000 photograph-like design with 12
// weaves, reinforced, with and without dithering. Counters: output cells per
// second of the conversion (the driver's processor time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "shell/config.h"
#include "weave_editor/weave_state.h"

namespace {

// Prepares the global state both benchmarks share, a single time per process, since each benchmark
// function calls it first. The two colour tables are created only where the pointer is still null,
// so tables that already exist are kept.
void once() {
    static bool done = false;
    if (done) return;
    initWeaveDraftState();
    weaveSettings.undoLevels = 1;
    allocUndoRing();
    if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
    if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
    commonDir = Q_COMMON_DIR;
    done = true;
}

// Replaces one weave slot with a w x h weave, freeing the old matrix before the new one is
// allocated. With oneUp each row has one point, three columns further than in the row above: at w
// = 10 the rows 0 to 4 have it in columns 0, 3, 6, 9 and 2. Otherwise each cell is a random bit.
void setWeave(int slot, int w, int h, std::mt19937 &rng, bool oneUp) {
    WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
    freeWeaveEntry(&e);
    allocMatrix(&e.matrix, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, oneUp ? x == (y * 3) % w : int(rng() & 1));
    // At least one point and one gap in every row.
    if (!oneUp)
        for (int y = 0; y < h; ++y) {
            // The point and the gap fall in different columns as long as w is at least 2; the
            // callers here pass widths from 4 up.
            setMatrixBit(&e.matrix, y % w, y, 1);
            setMatrixBit(&e.matrix, (y + 1) % w, y, 0);
        }
}

// Runs a conversion with descriptor 1 pointed at /dev/null and returns the time the driver
// measured itself, so the redirection is not part of the result.
double runQuietly(const char *command) {
    // Text already buffered must go out to the real output before the descriptor is swapped, or it
    // would be lost in /dev/null.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    runConversion(command);
    // Flushed while descriptor 1 is still /dev/null; later, the conversion's buffered text would
    // appear among the benchmark results.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return lastConversionSeconds;
}

void BM_Shaded4000To8000(benchmark::State &state) {
    once();
    std::mt19937 rng(3);
    const int W = 4000, H = 4000;
    DesignImage &im = designImage;
    im = DesignImage();
    im.pixels.resize(size_t(W) * H);
    // 32 grey tones in bands.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            im.pixels[size_t(y) * W + x] = uint8_t((x / 125 + y / 250) % 32);
    // The greys run from 0 to 31 x 8 = 248, so each fits a byte. The bands above use the same 32
    // indices: pixel x = 500, y = 250 has 4 + 1 = 5, which is grey 40.
    for (int i = 0; i < 32; ++i) {
        const int v = i * 8;
        DesignPalette[i].screenR = DesignPalette[i].screenG = DesignPalette[i].screenB = uint8_t(v);
    }
    im.width = im.bytesPerRow = W;
    im.height = H;
    im.imageType = 1;
    im.designColorCount = 32;
    conversionSettings = ConversionSettings();
    conversionSettings.conversionType = 4;
    // The slots are global and keep the weaves of a benchmark that ran before, so all are emptied
    // and slot 0 alone is filled.
    for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
    setWeave(0, 10, 10, rng, true);
    im.currentColor = 0;
    im.jacquardWeaveWidth = im.jacquardWeaveHeight = 8000;
    resetJacquardColorSelection();
    for (auto _ : state) {
        // The benchmark is registered with manual time, so this value is what gets reported, not
        // the duration of the loop body.
        state.SetIterationTime(runQuietly("0"));
        benchmark::DoNotOptimize(weaveState.weave.bits);
    }
    if (!conversionDone) state.SkipWithError("not converted");
    state.counters["cells/s"] = benchmark::Counter(8000.0 * 8000 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void rgb(benchmark::State &state, bool dither) {
    once();
    std::mt19937 rng(5);
    const int W = 2000, H = 2000;
    DesignImage &im = designImage;
    im = DesignImage();
    im.pixels.resize(size_t(W) * H * 3);
    // Smooth colour fields with fine grain, as a photograph.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = &im.pixels[(size_t(y) * W + x) * 3];
            const double a = x / 300.0, b = y / 200.0;
            // The grain is -4 to 4 and the wave 28 to 228, so the values stay within 24 to 232;
            // the clamp matters only if the amplitudes are raised.
            p[0] = uint8_t(std::clamp(128 + 100 * std::sin(a) + int(rng() % 9) - 4, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(128 + 100 * std::cos(b) + int(rng() % 9) - 4, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(128 + 100 * std::sin(a + b) + int(rng() % 9) - 4, 0.0, 255.0));
        }
    im.width = W;
    im.bytesPerRow = W * 3;
    im.height = H;
    im.imageType = 2;
    im.designColorCount = kMaxDesignColors;
    conversionSettings = ConversionSettings();
    conversionSettings.conversionType = 4;
    conversionSettings.shadeReinforce = 1;
    conversionSettings.shadeShift[0] = conversionSettings.shadeShift[1] = 1;
    conversionSettings.shadeDither = dither ? 1 : 0;
    conversionSettings.shadeNoise = 10;
    for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
    // Widths cycle through 4 to 8 and heights through 4 to 10, so the repeats differ: slot 11 is 5
    // x 8. Slots 0 to 5 have one point per row, slots 6 to 11 are random.
    for (int s = 0; s < 12; ++s) setWeave(s, 4 + s % 5, 4 + s % 7, rng, s < 6);
    // Warp pattern of 4 colours, weft of 3.
    patternRecords[0].sequence = {0, 1, 2, 3};
    patternRecords[0].threadCount = 4;
    patternRecords[1].sequence = {25, 26, 27};
    patternRecords[1].threadCount = 3;
    const int colours[7][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {230, 230, 230},
                               {20, 20, 20},  {220, 200, 40}, {40, 180, 200}};
    // Runs parallel to the rows of colours: the first four are the warp codes, the last three the
    // weft codes, which start at 25. Row 4, {20, 20, 20}, goes to code 25.
    const int codes[7] = {0, 1, 2, 3, 25, 26, 27};
    for (int k = 0; k < 7; ++k) {
        ThreadColorTable[codes[k]].screenR = uint8_t(colours[k][0]);
        ThreadColorTable[codes[k]].screenG = uint8_t(colours[k][1]);
        ThreadColorTable[codes[k]].screenB = uint8_t(colours[k][2]);
    }
    im.jacquardWeaveWidth = im.jacquardWeaveHeight = 8000;
    int count = 0;
    for (auto _ : state) {
        state.SetIterationTime(runQuietly("0"));
        count = combinationCount;
        benchmark::DoNotOptimize(weaveState.weave.bits);
    }
    if (!conversionDone) state.SkipWithError("not converted");
    state.counters["combinations"] = count;
    // Computed from the ends and picks the conversion left behind, not from the requested 8000 x
    // 8000.
    state.counters["cells/s"] =
        benchmark::Counter(double(weaveState.ends) * weaveState.picks * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Rgb2000Nearest(benchmark::State &s) { rgb(s, false); }
void BM_Rgb2000Dithered(benchmark::State &s) { rgb(s, true); }
BENCHMARK(BM_Shaded4000To8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Rgb2000Nearest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Rgb2000Dithered)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
