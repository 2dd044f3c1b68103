// The reductions on a 4096 x 4096 random weave where nothing is removed:
// removeRedundantThreads (constant threads) and operation 29 (ends of a short
// period). Rates are in million weave cells per second, single-threaded; each
// run includes its undo snapshot.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

void makeWeave(int n) {
    weaveSettings.undoLevels = 2;
    initWeaveDraftState();
    qbase::seedRandom(7);
    WeaveDraftState &st = weaveState;
    std::free(st.weave.bits);
    st.weave.bits = nullptr;
    allocMatrix(&st.weave, n, n);
    for (int y = 0; y < n; ++y) {
        uint8_t *row = st.weave.row(y);
        for (int b = 0; b < st.weave.bytesPerRow; ++b) row[b] = uint8_t(qbase::qRandom());
    }
    st.ends = st.picks = n;
    st.shafts = 200;  // no draft below 100 shafts
}

void BM_RemoveConstantThreads(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) benchmark::DoNotOptimize(removeRedundantThreads(0, 1));
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoveConstantThreads)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_RemoveShortPeriodEnds(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) benchmark::DoNotOptimize(runWeaveOperation(nullptr, "29"));
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoveShortPeriodEnds)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
