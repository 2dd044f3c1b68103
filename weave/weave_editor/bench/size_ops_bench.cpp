// The reductions on a 4096 x 4096 random weave where nothing is removed:
// removeRedundantThreads (constant threads) and operation 29 (ends of a short
// period); the long-float check on a weave without long floats and the
// binding of both faces on a random weave; the enlargements 160 (ends
// repeated) and 169 (picks repeated) of a 16384 x 16384 weave. Rates are in
// million weave cells per second, single-threaded; each run includes its
// undo snapshot.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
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

// A random weave has no float longer than 64 (odds 2^-64 per start).
void BM_CheckLongFloatsWithoutLongFloats(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    floatLimits[0] = floatLimits[32] = 64;
    for (auto _ : state) benchmark::DoNotOptimize(checkLongFloats(0));
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CheckLongFloatsWithoutLongFloats)->Arg(4096)->Unit(benchmark::kMillisecond);

// Limits of 6 on a random weave: about one float in 64 starts is bound.
void BM_BindLongFloatsBothFaces(benchmark::State &state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        makeWeave(n);
        for (int k = 0; k < 64; ++k) floatLimits[k] = 6;
        state.ResumeTiming();
        bindLongFloatsBothFaces(1);
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BindLongFloatsBothFaces)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Enlarge(benchmark::State &state) {
    const int op = int(state.range(0)), n = int(state.range(1));
    const std::string number = std::to_string(op);
    for (auto _ : state) {
        state.PauseTiming();
        makeWeave(n);
        state.ResumeTiming();
        runWeaveOperation(nullptr, number.c_str());
    }
    state.counters["Mcells/s"] =
        benchmark::Counter(2.0 * n * n * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Enlarge)->Args({160, 16384})->Args({169, 16384})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
