// Draft derivation, transposition and float checks on large random weaves
// with fewer than 100 distinct end columns. Rates are in million weave cells
// per second, single-threaded.
#include <benchmark/benchmark.h>
#include "qbench.h"

#include <string>
#include <utility>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kDistinctColumns = 64;

// Distinct columns of the weave makeWeave made last (64, fewer on a narrow weave).
int gDistinct = kDistinctColumns;

// Makes the current weave a random n x n weave whose ends use 64 columns.
void makeWeave(int n) {
    static int made = 0;
    if (made == n) return;
    initWeaveDraftState();
    qbase::seedRandom(unsigned(n));
    std::vector<std::vector<uint8_t>> columns(kDistinctColumns, std::vector<uint8_t>(static_cast<size_t>(n)));
    for (auto &c : columns)
        for (auto &b : c) b = uint8_t(qbase::qRandom() & 1);
    std::vector<int> use(static_cast<size_t>(n));
    for (auto &u : use) u = int(qbase::qRandom() % kDistinctColumns);
    std::vector<uint8_t> seen(kDistinctColumns, 0);
    for (int u : use) seen[size_t(u)] = 1;
    gDistinct = 0;
    for (uint8_t v : seen) gDistinct += v;
    WeaveDraftState &st = weaveState;
    std::free(st.weave.bits);
    st.weave.bits = nullptr;
    allocMatrix(&st.weave, n, n);
    for (int y = 0; y < n; ++y) {
        uint8_t *row = st.weave.row(y);
        for (int x = 0; x < n; ++x)
            if (columns[size_t(use[size_t(x)])][size_t(y)]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    st.ends = st.picks = n;
    made = n;
}

void setRate(benchmark::State &state, int n) {
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * double(n) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_DeriveThreading(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    int reps[100];
    std::vector<int32_t> threading(static_cast<size_t>(n));
    for (auto _ : state) {
        const int shafts = deriveThreading(&weaveState.weave, reps, threading.data(), 0);
        benchmark::DoNotOptimize(shafts);
        if (shafts != gDistinct) state.SkipWithError("wrong shaft count");
    }
    setRate(state, n);
}

// The whole rebuild of the draft command: minShafts, the derivation with
// threading and the lifting plan filled from the representatives.
void BM_RebuildDraft(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) {
        checkWeaveCB(nullptr, const_cast<char *>("10"), nullptr);
        if (weaveState.shafts != std::max(gDistinct, 2)) state.SkipWithError("wrong shaft count");
    }
    setRate(state, n);
}

void BM_DraftConsistency(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    checkWeaveCB(nullptr, const_cast<char *>("10"), nullptr);
    for (auto _ : state)
        if (!checkDraftConsistency(0)) state.SkipWithError("inconsistent");
    setRate(state, n);
}

void BM_Transpose(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    BitMatrix t;
    for (auto _ : state) {
        transposeInto(&weaveState.weave, &t);
        benchmark::DoNotOptimize(t.bits);
    }
    setRate(state, n);
}

void BM_TransposeInPlace(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) transposeMatrix(&weaveState.weave, &weaveState.weave, 0, 0, n, n, 0);
    setRate(state, n);
}

// The quick cut-float test over both directions (it transposes the weave).
void BM_LongFloatCheck(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) benchmark::DoNotOptimize(hasLongFloats(0));
    setRate(state, n);
}

// The full float statistics: histogram of every warp and weft float.
void BM_FloatHistogram(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) computeFloatHistogram();
    setRate(state, n);
}

void BM_LongestColumnFloat(benchmark::State &state) {
    const int n = int(state.range(0));
    makeWeave(n);
    for (auto _ : state) benchmark::DoNotOptimize(longestColumnFloat(&weaveState.weave));
    setRate(state, n);
}

}  // namespace

BENCHMARK(BM_DeriveThreading)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDraft)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftConsistency)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpose)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeInPlace)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFloatCheck)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatHistogram)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestColumnFloat)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// The rebuild and the consistency check from 100 x 100 to 4000 x 4000: the
// growth exponent of each over the cells is printed at the end.
constexpr int kGrowthSides[] = {100, 250, 500, 1000, 2000, 4000};
BENCHMARK(BM_RebuildDraft)->Name("Growth/RebuildDraft")->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftConsistency)->Name("Growth/DraftConsistency")->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)
    ->Arg(4000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qbench::Collect collect;
    if (!qbench::run(argc, argv, collect)) return 1;
    for (const char *name : {"RebuildDraft", "DraftConsistency"}) {
        std::vector<std::pair<double, double>> points;
        for (int n : kGrowthSides) {
            const double t = collect.time(std::string("Growth/") + name + "/" + std::to_string(n));
            if (t > 0) points.push_back({double(n) * n, t});
        }
        if (points.empty()) continue;
        const std::string what = std::string(name) + ", growth exponent of the time over the cells (100^2..4000^2)";
        qbench::goal(what.c_str(), qbench::growthExponent(points), "<=", 1.1);
    }
    return 0;
}
