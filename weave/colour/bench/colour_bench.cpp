// Matching the whole thread-colour table against 29-point cubes, and the
// largest effect table of each yarn model.
#include <benchmark/benchmark.h>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/palette_edit.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/yarn_file.h"
#include "profile_cube.h"
#include "qbase/random.h"

#include <unistd.h>
#include <vector>

namespace {

void matchThreadColours(benchmark::State &state) {
    const char *cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    std::vector<short> print = buildProfileCube(29, access(cmyk, R_OK) == 0 ? cmyk : "");
    std::vector<short> screen = buildProfileCube(29);
    printProfileCube = print.data();
    printProfileSize = 29;
    screenProfileCube = screen.data();
    screenProfileSize = 29;
    qbase::seedRandom(1);
    ColorEntry *table = newColorEntries(kThreadColorSlots);
    for (int i = 0; i < kThreadColorSlots; ++i) {
        table[i].L = short(500 + qbase::qRandom() % 9500);
        table[i].a = short(int(qbase::qRandom() % 16001) - 8000);
        table[i].b = short(int(qbase::qRandom() % 16001) - 8000);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kThreadColorSlots; ++i) table[i].screenError = table[i].printError = kNotMatched;
        state.ResumeTiming();
        matchColorsToDevice(table, kThreadColorSlots, 1);
        matchColorsToDevice(table, kThreadColorSlots, 0);
    }
    freeColorEntries(table, kThreadColorSlots);
    printProfileCube = screenProfileCube = nullptr;
}
BENCHMARK(matchThreadColours)->Unit(benchmark::kMillisecond);

// The L*a*b* estimate of an unmeasured colour: 29 791 candidates matched on
// the screen side of a 29-point cube.
void estimateLab(benchmark::State &state) {
    std::vector<short> screen = buildProfileCube(29);
    screenProfileCube = printProfileCube = screen.data();
    screenProfileSize = printProfileSize = 29;
    for (auto _ : state) {
        ColorEntry e{};
        e.screenR = 180, e.screenG = 90, e.screenB = 40;
        benchmark::DoNotOptimize(estimateLabFromScreen(&e));
    }
    printProfileCube = screenProfileCube = nullptr;
}
BENCHMARK(estimateLab)->Unit(benchmark::kMillisecond);

// A palette page of 10 x 50 measured colours made ready for drawing: matched
// to the screen and given pixels, as the grid does before it paints.
void palettePage(benchmark::State &state) {
    std::vector<short> screen = buildProfileCube(29);
    screenProfileCube = printProfileCube = screen.data();
    screenProfileSize = printProfileSize = 29;
    colorDisplayDepth = 24;
    qbase::seedRandom(2);
    ColorEntry *page = newColorEntries(500);
    for (int i = 0; i < 500; ++i) {
        page[i].L = short(500 + qbase::qRandom() % 9500);
        page[i].a = short(int(qbase::qRandom() % 16001) - 8000);
        page[i].b = short(int(qbase::qRandom() % 16001) - 8000);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 500; ++i) page[i].screenError = page[i].printError = kNotMatched;
        state.ResumeTiming();
        matchAndSetColorPixels(page, 500);
    }
    freeColorEntries(page, 500);
    printProfileCube = screenProfileCube = nullptr;
}
BENCHMARK(palettePage)->Unit(benchmark::kMillisecond);

// The largest table each model reaches with the yarn fields' limits.
void prepareLargestYarn(benchmark::State &state) {
    const int model = int(state.range(0));
    buildYarnShadeMaps();
    YarnRecord &y = yarnTable[5];
    resetYarnRecord(&y);
    y.model = uint8_t(model);
    y.colorSteps = 6;
    y.plies = 3;
    y.effectLength = 30;
    y.correlation = 8;
    y.randomize = 30;
    y.twistDirection = 'Z';
    for (int i = 0; i < 6; ++i) y.stepQuantities[i] = uint8_t(i + 1);
    for (auto _ : state) {
        preparedYarns[5].count = -1;  // changed: prepare again
        prepareYarnForSimulation(5);
    }
    state.counters["entries"] = y.effectEntries;
}
BENCHMARK(prepareLargestYarn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
