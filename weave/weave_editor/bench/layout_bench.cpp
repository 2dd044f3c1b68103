// Repeat finding on 8000 x 8000 weaves (no period; a vertical period of
// 4000) in million cells per second, and the repeat optimisation of a
// 4000 x 4000 weave of 2 x 2 layers, single-threaded.
#include <benchmark/benchmark.h>

#include <cstring>

#include "qbase/random.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_state.h"

namespace {

// The fixed seed gives the same cells on each call. With a period of 4000 and 8000 rows, rows 4000
// to 7999 repeat rows 0 to 3999 byte for byte.
void randomWeave(BitMatrix *m, int n, int verticalPeriod) {
    allocMatrix(m, n, n);
    qbase::seedRandom(7);
    for (int y = 0; y < n; ++y) {
        uint8_t *row = m->row(y);
        if (verticalPeriod && y >= verticalPeriod) {
            std::memcpy(row, m->row(y - verticalPeriod), size_t(m->bytesPerRow));
            continue;
        }
        // Both sides used here, 8000 and 4000, are multiples of 8, so random whole bytes fill
        // cells only and no padding.
        for (int b = 0; b < m->bytesPerRow; ++b) row[b] = uint8_t(qbase::qRandom());
    }
}

void BM_FindMatrixPeriod(benchmark::State &state) {
    BitMatrix m;
    randomWeave(&m, 8000, int(state.range(0)));
    int px = 0, py = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findMatrixPeriod(&m, &px, &py, 1, 1, 0, 0));
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(double(m.cells()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindMatrixPeriod)->Arg(0)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_OptimiseLayerRepeats(benchmark::State &state) {
    // The benchmark opens no window, so this hook reports one as mapped.
    doubleLayoutUi.windowMapped = [] { return true; };
    for (auto _ : state) {
        // The optimisation shrinks the weave, so each pass needs a fresh 4000 x 4000 one, built
        // outside the measured time.
        state.PauseTiming();
        initWeaveDraftState();
        WeaveDraftState &st = weaveState;
        randomWeave(&st.weave, 4000, 0);
        st.ends = st.picks = 4000;
        // Both layout texts have to be in place before they are parsed.
        st.warpLayout = st.weftLayout = "12";
        parseDoubleLayout();
        // Every cell a satin of 8, so that the weave shrinks to 16 x 16.
        BitMatrix satin;
        makeBasicWeave(&satin, 8);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                // storeLayerCell takes no layer arguments, so the warp and weft layer are chosen
                // through this shared selection, once for each of the four pairs.
                doubleLayout.side[0].selectedLayer = a;
                doubleLayout.side[1].selectedLayer = b;
                storeLayerCell(&satin, &st.weave);
            }
        state.ResumeTiming();
        optimiseLayerRepeats();
    }
}
BENCHMARK(BM_OptimiseLayerRepeats)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
