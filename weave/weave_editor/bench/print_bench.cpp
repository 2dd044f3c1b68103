// The compressed draft's repeat search over the longest threading, and the
// draft page's band rendering (million page pixels per second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qbase/random.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"
#include "weave_editor/compressed_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

constexpr int kEnds = 65533;

// A threading in which no block of two periods ever starts: random shafts.
void RepeatsOfARandomThreading(benchmark::State &state) {
    qbase::seedRandom(7);
    ThreadClasses c(kEnds);
    for (auto &v : c) v = uint64_t(qbase::qRandom() % 99);
    for (auto _ : state) benchmark::DoNotOptimize(findRepeatBlocks(0, c, kCompressClasses | kCompressGroupPosition));
    state.counters["printed"] = double(compressedDraft[0].printed.size());
}
BENCHMARK(RepeatsOfARandomThreading)->Unit(benchmark::kMillisecond);

// A straight draw on 8 shafts, in a run of 4 such draws, in blocks of 3.
void RepeatsOfANestedStraightDraw(benchmark::State &state) {
    ThreadClasses c;
    while (c.size() < size_t(kEnds)) {
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 4; ++r)
                for (int s = 0; s < 8; ++s) c.push_back(uint64_t(s));
        c.push_back(90);
    }
    c.resize(kEnds);
    for (auto _ : state) benchmark::DoNotOptimize(findRepeatBlocks(0, c, kCompressClasses | kCompressGroupPosition));
    state.counters["depth"] = compressedDraft[0].depth;
}
BENCHMARK(RepeatsOfANestedStraightDraw)->Unit(benchmark::kMillisecond);

// All bands of a 5000-end, 2000-pick draft page at 300 dpi.
void DraftPageBands(benchmark::State &state) {
    setSetupDefaults("/tmp/", 1);
    setSetupInt(SK_PRINT_TITLE, 0);
    setSetupInt(SK_PRINT_1_REPEAT, 1);
    initWeaveDraftState();
    WeaveDraftState &st = weaveState;
    std::free(st.weave.bits);
    st.weave.bits = nullptr;
    allocMatrix(&st.weave, 5000, 2000);
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 5000; ++x) setMatrixBit(&st.weave, x, y, (x * 3 + y) % 8 < 3);
    st.ends = 5000;
    st.picks = 2000;
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    groupEnds = groupPicks = 8;
    printSettings.printPixelType = 1;
    draftPrintKind = 1;
    int w = 0, h = 0;
    prepareDraftPage(1, 1, 300000, 300000, 65520, 65520, &w, &h);
    unsigned char palette[768];
    int64_t pixels = 0;
    for (auto _ : state) {
        int row = 0;
        while (row < h) {
            unsigned char *data = nullptr;
            int bpr = 0, rows = 0, type = 0;
            renderDraftBand(w, 300000, 300000, row, h, 1, &data, &bpr, &rows, &type, palette);
            std::free(data);
            if (rows <= 0) break;
            row += rows;
        }
        pixels += int64_t(w) * h;
    }
    restoreAfterDraftPrint();
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
    state.counters["width"] = w;
    state.counters["height"] = h;
}
BENCHMARK(DraftPageBands)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
BENCHMARK_MAIN();
