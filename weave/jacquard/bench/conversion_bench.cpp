// The single-weft conversion of a 4000 x 4000 design of 8 colours into
// 4000 x 4000 and 16000 x 16000 ends and picks: what the timing line times
// (column lists, tables, kernel). Counters: output cells per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <random>
#include <vector>

#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weft_layout.h"
#include "weave_editor/weave_state.h"

namespace {

void setUp(bool randomPixels) {
    static bool once = false;
    if (!once) {
        initWeaveDraftState();
        weaveSettings.undoLevels = 1;
        allocUndoRing();
        once = true;
    }
    const int W = 4000, H = 4000;
    DesignImage &im = designImage;
    im.pixels.assign(size_t(W) * H, 0);
    std::mt19937 rng(5);
    if (randomPixels) {
        for (auto &p : im.pixels) p = uint8_t(rng() % 8);
    } else {
        // Irregular regions: each row continues the row above with runs of
        // tens of pixels moved a little.
        for (int y = 0; y < H; ++y) {
            int x = 0;
            while (x < W) {
                const int run = 10 + int(rng() % 60);
                const uint8_t c = y > 0 && rng() % 4 ? im.pixels[size_t(y - 1) * W + x] : uint8_t(rng() % 8);
                for (int k = 0; k < run && x < W; ++k, ++x) im.pixels[size_t(y) * W + x] = c;
            }
        }
    }
    im.width = W;
    im.height = H;
    im.bytesPerRow = W;
    im.imageType = 1;
    im.designColorCount = 8;
    conversionSettings = ConversionSettings();
    for (int c = 0; c < 8; ++c) {
        WeaveEntry &e = jacquardAssignment.weaveEntries[c];
        freeWeaveEntry(&e);
        const int w = 4 + int(rng() % 21), h = 4 + int(rng() % 21);
        allocMatrix(&e.matrix, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, int(rng() & 1));
    }
}

void convert(benchmark::State &state, int size, int repeats, bool randomPixels) {
    setUp(randomPixels);
    designImage.jacquardWeaveWidth = designImage.jacquardWeaveHeight = size;
    designImage.divisionX = designImage.divisionY = repeats;
    for (auto _ : state) {
        // The timing line goes to /dev/null.
        std::fflush(stdout);
        const int saved = dup(1), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        runConversion("0");
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(null);
        benchmark::DoNotOptimize(weaveState.weave.bits);
        // The processor time of the timing line (steps 1 to 7).
        state.SetIterationTime(lastConversionSeconds);
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(size) * size * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Regions4000(benchmark::State &s) { convert(s, 4000, 1, false); }
void BM_Regions16000(benchmark::State &s) { convert(s, 16000, 4, false); }
void BM_RandomPixels4000(benchmark::State &s) { convert(s, 4000, 1, true); }
BENCHMARK(BM_Regions4000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Regions16000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RandomPixels4000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
