// Simulation geometry speed: pixel tables at the largest extent, the float
// table of a 4096 x 4096 random weave in one and four processes, the render
// set-up.
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <benchmark/benchmark.h>

namespace {

void randomWeave(int ends, int picks) {
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, ends, picks);
    weaveState.ends = ends;
    weaveState.picks = picks;
    qbase::seedRandom(1);
    for (int y = 0; y < picks; ++y)
        for (int b = 0; b < weaveState.weave.bytesPerRow; ++b) weaveState.weave.row(y)[b] = uint8_t(qbase::qRandom());
}

void BM_PixelTablesBothSides(benchmark::State &state) {
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    fabricProperties.totalWarpThreads = 65533;
    viewExtentMode = 0;
    randomWeave(64, 64);
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 0.3f;
        yarnOfColour(k).effectSamples = 15;
    }
    for (auto _ : state) {
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        benchmark::DoNotOptimize(threadPixelTables[1].threadEntry.data());
    }
    state.counters["entries"] = threadPixelTables[0].length + threadPixelTables[1].length;
}
BENCHMARK(BM_PixelTablesBothSides)->Unit(benchmark::kMillisecond);

void BM_FloatTable(benchmark::State &state) {
    randomWeave(4096, 4096);
    ProcessCount = int(state.range(0));
    if (ProcessCount > 1) makeHeadlessSegment();
    for (auto _ : state) {
        resetFloatTables();
        buildFloatTablesForked();
        benchmark::DoNotOptimize(FloatPositionTable.data());
    }
    state.counters["cells/s"] = benchmark::Counter(4096.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
    ProcessCount = 1;
}
BENCHMARK(BM_FloatTable)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareRenderTables(benchmark::State &state) {
    randomWeave(400, 300);
    for (auto _ : state) {
        resetGeometryCaches();
        prepareRenderTables();
        benchmark::DoNotOptimize(renderTables.colourSlotTable.data());
    }
}
BENCHMARK(BM_PrepareRenderTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
