// Drawing with the mouse on a 16384 x 16384 weave: one press, then a drag
// across 2000 cells (a staircase through the weave) and the release,
// through the same calls the window's handlers make. Each cell is drawn on
// its own through the cell hook; the picture is never repainted (the
// counters say so).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "weave_editor/weave_mouse.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

constexpr int kSide = 16384, kCells = 2000, kHeight = 10000;  // window pixels: the staircase stays inside
long cellsDrawn = 0, repaints = 0;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    initWeaveDraftState();
    WeaveDraftState &st = weaveState;
    allocMatrix(&st.weave, kSide, kSide);
    st.ends = st.picks = kSide;
    st.draftVisible = 0;
    cellWidth = cellHeight = 8;
    updateWeaveLayout();
    weaveMouseUi.drawCell = [](int64_t, int64_t) { ++cellsDrawn; };
    weaveMouseUi.redrawEditor = [] { ++repaints; };
}

// The pixel hit of weave cell (e, p) with the view scrolled so that the
// cell lies in the window.
WeavePointerHit hitOf(int e, int p, int c0, int r0) {
    const int x = (e + 2 - c0) * cellWidth + 1, y = kHeight - (p + 2 - r0 + 1) * cellHeight + 1;
    return weavePointerAreaAt(x, y, c0, r0, kHeight);
}

void BM_DragAcross2000Cells(benchmark::State &state) {
    setUp();
    const int c0 = 8000, r0 = 8000;
    int value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        cellsDrawn = repaints = 0;
        const int button = value ? 1 : 3;
        weaveMousePress(button, 0, hitOf(c0, r0, c0, r0));
        state.ResumeTiming();
        // A staircase: right, then up, 1000 times each.
        int e = c0, p = r0;
        for (int i = 1; i < kCells; ++i) {
            if (i % 2) ++e;
            else ++p;
            weaveMouseDrag(hitOf(e, p, c0, r0), 0);
        }
        state.PauseTiming();
        weaveMouseRelease(button, hitOf(e, p, c0, r0), 0);
        if (cellsDrawn != kCells || repaints != 0) {
            state.SkipWithError("cells not drawn one by one");
            break;
        }
        value = !value;
        state.ResumeTiming();
    }
    state.counters["cells"] = double(kCells);
}
BENCHMARK(BM_DragAcross2000Cells)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
