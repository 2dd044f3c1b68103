// The random fill (operation 131) of a 16384 x 16384 weave without float
// control, in million cells per second; the filled rectangle on a 4096-wide
// rectangle by whole bytes and cell by cell; a shape run of 10000 shapes on a
// 2048 x 2048 weave. Single-threaded; the fill includes its undo snapshot.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/random_fill.h"
#include "weave_editor/random_weave.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

void makeWeave(int ends, int picks) {
    weaveSettings.undoLevels = 1;
    initWeaveDraftState();
    qbase::seedRandom(7);
    WeaveDraftState &st = weaveState;
    allocMatrix(&st.weave, ends, picks);
    st.ends = ends;
    st.picks = picks;
    st.shafts = ends;
}

void BM_RandomFill(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n, n);
    randomFill = RandomFillOptions();
    weaveOpFields[147] = 80;
    for (auto _ : state) runWeaveOperation(nullptr, "131");
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomFill)->Arg(16384)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FilledRectangle(benchmark::State &state) {
    makeWeave(4096, 512);
    randomShapeCellByCell = int(state.range(0));
    for (auto _ : state) drawRandomShape(0, 0, 3, 0, 4096, 512);
    randomShapeCellByCell = 0;
    state.counters["Mcells/s"] =
        benchmark::Counter(4096.0 * 512 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilledRectangle)->ArgName("cellByCell")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ShapeRun(benchmark::State &state) {
    makeWeave(2048, 2048);
    randomWeave = RandomWeaveSettings();
    randomWeave.shapeTypes[0] = int(state.range(0));
    weaveOpFields[kFieldGenerateCount] = 10000;
    weaveOpFields[kFieldSlotCount] = 1;
    const int sizes[][2] = {{kFieldMinWidth, 1}, {kFieldMaxWidth, 64}, {kFieldGridX, 1},
                            {kFieldMinHeight, 1}, {kFieldMaxHeight, 64}, {kFieldGridY, 1}};
    for (auto _ : state) {
        for (const auto &s : sizes) weaveOpFields[s[0]] = s[1];
        runRandomWeaveGenerator();
    }
}
BENCHMARK(BM_ShapeRun)->ArgName("type")->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
