// The multi-weft conversion of a 4000 x 2000 design of 8 colours over three
// wefts (ground, two optional wefts) into 8000 ends and 12000 picks: the
// kernel alone, type 7 with the boundary treatments off and on, type 8 with
// the cuts and the double cut. Counter: output cells per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weft_layout.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kWidth = 4000, kHeight = 2000, kColours = 8, kWefts = 3;

void randomWeave(int slot, std::mt19937 &rng, int percent) {
    WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
    freeWeaveEntry(&e);
    const int w = 4 + int(rng() % 13), h = 4 + int(rng() % 13);
    allocMatrix(&e.matrix, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, int(rng() % 100) < percent);
}

void setUp(int type) {
    static bool once = false;
    if (!once) {
        initWeaveDraftState();
        weaveSettings.undoLevels = 1;
        allocUndoRing();
        once = true;
    }
    DesignImage &im = designImage;
    im.pixels.assign(size_t(kWidth) * kHeight, 0);
    std::mt19937 rng(11);
    // Irregular regions: each row continues the row above with runs of tens
    // of pixels moved a little.
    for (int y = 0; y < kHeight; ++y) {
        int x = 0;
        while (x < kWidth) {
            const int run = 10 + int(rng() % 60);
            const uint8_t c = y > 0 && rng() % 4 ? im.pixels[size_t(y - 1) * kWidth + x] : uint8_t(rng() % kColours);
            for (int k = 0; k < run && x < kWidth; ++k, ++x) im.pixels[size_t(y) * kWidth + x] = c;
        }
    }
    im.width = im.bytesPerRow = kWidth;
    im.height = kHeight;
    im.imageType = 1;
    im.designColorCount = kColours;
    im.jacquardWeaveWidth = 2 * kWidth;
    im.jacquardWeaveHeight = kHeight * 2;
    im.divisionX = im.divisionY = 1;
    ConversionSettings &cs = conversionSettings;
    cs = ConversionSettings();
    cs.conversionType = type;
    cs.extraWeftWishSystems = kWefts;
    cs.alwaysWeftWish = 1;
    cs.groundWeftWish = "123";
    // Warp-effect, weft-effect and balanced weaves on every page.
    const int percents[3] = {25, 50, 75};
    for (int w = 0; w < kWefts; ++w)
        for (int c = 0; c <= kColours; ++c) randomWeave(w * 256 + c, rng, percents[(c + w) % 3]);
}

void treatments(bool on) {
    ConversionSettings &cs = conversionSettings;
    cs.skipWeftWish2 = cs.skipWeftWish = on ? 1 : 0;
    cs.clearLength = cs.clearBack = on ? 3 : 0;
    cs.skipGroundWeftWish = on ? 1 : 0;
}

void convert(benchmark::State &state, int type, bool on, bool doubleCut) {
    setUp(type);
    treatments(on);
    if (doubleCut) {
        ConversionSettings &cs = conversionSettings;
        cs.doubleCoupe = cs.coupeProtectAlways = 1;
        cs.coupeLength = 40;
        cs.protectWeftWish8 = 2;
    }
    parseExtraWeftLayout();
    buildWeftPickSequence(designImage.jacquardWeaveHeight, 0);
    buildXExpansionTable();
    buildColumnLists();
    int64_t cells = 0;
    for (auto _ : state) {
        // The kernel from the tables the driver built; the double cut
        // replaces the y-table, so it is built again outside the timing.
        state.PauseTiming();
        buildWeftPickSequence(designImage.jacquardWeaveHeight, 0);
        state.ResumeTiming();
        if (!convertMultiWeft(type == 8)) state.SkipWithError("not converted");
        cells += int64_t(weaveState.ends) * weaveState.picks;
        benchmark::DoNotOptimize(weaveState.weave.bits);
    }
    freeColumnLists();
    state.counters["cells/s"] = benchmark::Counter(double(cells), benchmark::Counter::kIsRate);
    state.counters["picks"] = weaveState.picks;
}

void BM_Type7TreatmentsOff(benchmark::State &s) { convert(s, 7, false, false); }
void BM_Type7TreatmentsOn(benchmark::State &s) { convert(s, 7, true, false); }
void BM_Type8DoubleCut(benchmark::State &s) { convert(s, 8, false, true); }
void BM_Type8DoubleCutTreatmentsOn(benchmark::State &s) { convert(s, 8, true, true); }

BENCHMARK(BM_Type7TreatmentsOff)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Type7TreatmentsOn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Type8DoubleCut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Type8DoubleCutTreatmentsOn)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
