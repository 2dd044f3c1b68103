// Weave operations without a selection on a large weave with a consistent
// 64-shaft draft, draft view on: invert (0), flip top to bottom (9), flip
// left to right (10) and shift by one end (5). Rates are in million weave
// cells per second, single-threaded; each run includes its undo snapshot
// and the draft handling.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kShafts = 64;

void makeDraft(int n) {
    static int made = 0;
    if (made == n) return;
    weaveSettings.undoLevels = 2;
    weaveSettings.clearDraftingOnCopy = 0;
    initWeaveDraftState();
    qbase::seedRandom(unsigned(n));
    std::vector<std::vector<uint8_t>> columns(kShafts, std::vector<uint8_t>(static_cast<size_t>(n)));
    for (auto &c : columns)
        for (auto &b : c) b = uint8_t(qbase::qRandom() & 1);
    std::vector<int> use(static_cast<size_t>(n));
    for (int x = 0; x < n; ++x) use[size_t(x)] = x < kShafts ? x : int(qbase::qRandom() % kShafts);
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
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    st.draftVisible = 1;
    made = n;
}

void BM_WeaveOperation(benchmark::State &state) {
    const int n = int(state.range(1));
    makeDraft(n);
    const std::string number = std::to_string(state.range(0));
    if (weaveState.shafts != kShafts) state.SkipWithError("draft not derived");
    for (auto _ : state) runWeaveOperation(nullptr, number.c_str());
    state.counters["Mcells/s"] =
        benchmark::Counter(double(n) * double(n) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WeaveOperation)->Args({0, 16384})->Args({9, 16384})->Args({10, 16384})->Args({5, 16384})
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
