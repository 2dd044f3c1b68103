// Simulation geometry speed: pixel tables at the largest extent, the float
// table of a 4096 x 4096 random weave in one and four processes, the render
// set-up.
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/sample_decision.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <benchmark/benchmark.h>

namespace {

// Puts a fresh matrix of the given size in the shared weaveState and fills it with random bits.
// The generator is seeded anew on each call, so the same size gives the same weave in each
// benchmark and each run, and timings stay comparable.
void randomWeave(int ends, int picks) {
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, ends, picks);
    weaveState.ends = ends;
    weaveState.picks = picks;
    qbase::seedRandom(1);
    // Whole bytes are written, bytesPerRow of them to a row, which is far quicker than setting
    // 4096 x 4096 cells one at a time.
    for (int y = 0; y < picks; ++y)
        for (int b = 0; b < weaveState.weave.bytesPerRow; ++b) weaveState.weave.row(y)[b] = uint8_t(qbase::qRandom());
}

void BM_PixelTablesBothSides(benchmark::State &state) {
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    fabricProperties.totalWarpThreads = 65533;
    viewExtentMode = 0;
    randomWeave(64, 64);
    // Both sides share these yarn settings, which stay in the global yarn records after the
    // benchmark ends.
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 0.3f;
        yarnOfColour(k).effectSamples = 15;
    }
    for (auto _ : state) {
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        benchmark::DoNotOptimize(threadPixelTables[1].threadEntry.data());
    }
    // Read once after the timing: the entries of both sides together, to set the time against the
    // size of the tables.
    state.counters["entries"] = threadPixelTables[0].length + threadPixelTables[1].length;
}
BENCHMARK(BM_PixelTablesBothSides)->Unit(benchmark::kMillisecond);

void BM_FloatTable(benchmark::State &state) {
    randomWeave(4096, 4096);
    ProcessCount = int(state.range(0));
    // The segment is made after ProcessCount is set and before the first forked build; a single
    // process goes without it.
    if (ProcessCount > 1) makeHeadlessSegment();
    // The reset and the first build stay outside the timed loop, so the loop measures rebuilding a
    // table that already exists.
    resetFloatTables();
    buildFloatTablesForked();
    int flip = 0;
    for (auto _ : state) {
        // An edited weave: one cell changes, the table is rebuilt in place.
        weaveState.weave.row(flip % 4096)[0] ^= 1;
        // The next pass edits the next row. After 4096 passes the row wraps to 0 and the same bits
        // are flipped back.
        ++flip;
        buildFloatTablesForked();
        benchmark::DoNotOptimize(FloatPositionTable.data());
    }
    // The count is for one pass, 16,777,216 cells; the library multiplies it by the passes before
    // dividing by the time.
    state.counters["cells/s"] = benchmark::Counter(4096.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
    // ProcessCount is global, so it goes back to one for the benchmarks that run after this one.
    ProcessCount = 1;
}
// One process is rated on its CPU time (the machine may be shared), the
// forked build on the time it takes.
BENCHMARK(BM_FloatTable)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatTable)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareRenderTables(benchmark::State &state) {
    randomWeave(400, 300);
    for (auto _ : state) {
        // The reset belongs inside the timed loop: each pass then starts from reset caches, and
        // the cost of the reset is part of the figure.
        resetGeometryCaches();
        prepareRenderTables();
        benchmark::DoNotOptimize(renderTables.colourSlotTable.data());
    }
}
BENCHMARK(BM_PrepareRenderTables)->Unit(benchmark::kMillisecond);

// Decisions over a grid of samples through the thread pixel tables: plain
// weave without, 8-end satin with float shading.
void BM_SampleDecisions(benchmark::State &state) {
    const bool satin = state.range(0) != 0;
    const int n = satin ? 8 : 2;
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, n, n);
    weaveState.ends = weaveState.picks = n;
    // One end is set on each pick. The satin steps by three: picks 0 to 7 set ends 0, 3, 6, 1, 4,
    // 7, 2, 5, each end once because 3 and 8 share no factor. The plain weave alternates ends 0
    // and 1.
    for (int p = 0; p < n; ++p) setMatrixBit(&weaveState.weave, satin ? (3 * p) % n : p % 2, p, 1);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    viewExtentMode = 1;
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 0.4f;
        yarnOfColour(k).effectSamples = 15;
    }
    resetGeometryCaches();
    prepareRenderTables();
    setupThreadPixelTable(0);
    setupThreadPixelTable(1);
    resetFloatTables();
    buildFloatTablesForked();
    const ThreadPixelTables &w = threadPixelTables[0], &f = threadPixelTables[1];
    int64_t decisions = 0;
    for (auto _ : state) {
        SampleDecision d(currentDecisionSources(satin));
        int sum = 0;
        // Every third entry is taken in each direction, about a ninth of the full grid.
        for (int j = 0; j < f.length; j += 3)
            for (int i = 0; i < w.length; i += 3) {
                const int code = d.decide(w.threadEntry[size_t(i)], w.threadOverlap[size_t(i)], f.threadEntry[size_t(j)],
                                          f.threadOverlap[size_t(j)]);
                sum += satin ? d.finalVariant(code) : code;
                ++decisions;
            }
        benchmark::DoNotOptimize(sum);
    }
    // Decisions are summed over all passes, so a plain rate is right here; an iteration-invariant
    // one would count the passes twice.
    state.counters["decisions/s"] = benchmark::Counter(double(decisions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleDecisions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
