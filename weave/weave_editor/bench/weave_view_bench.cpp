// The weave view painter on screen: a 1920 x 1080 window of a private Xvfb
// (depth 24, MIT-SHM) showing a 4096 x 4096 weave of 64 distinct end columns
// with its draft, repainted whole through the shared image at cell sizes 3,
// 5, 8 and 24, at the origin and where weave, threading and lifting plan
// meet; timed until the server has the picture (XSync).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "qxvfb.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kSide = 4096, kShafts = 64;

struct Screen {
    std::unique_ptr<qtest::XvfbServer> server;
    Display *dpy = nullptr;
    Window win = 0;
    bool ok = false;
};

Screen &screen() {
    static Screen s;
    if (s.server) return s;
    s.server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1920x1200x24"});
    if (!s.server->ok()) return s;
    s.dpy = XOpenDisplay(s.server->display().c_str());
    if (!s.dpy) return s;
    fillDisplayGlobals(s.dpy);
    if (!isSharedMemoryUsable(true) || !createSharedImage()) return s;
    s.win = XCreateSimpleWindow(s.dpy, DefaultRootWindow(s.dpy), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(s.dpy, s.win);
    XSync(s.dpy, False);
    // The weave: end e takes column pattern e mod 64; the draft threads it so.
    initWeaveDraftState();
    WeaveDraftState &st = weaveState;
    allocMatrix(&st.weave, kSide, kSide);
    allocMatrix(&st.liftingPlan, kShafts, kSide);
    st.ends = st.picks = kSide;
    st.shafts = kShafts;
    for (int p = 0; p < kSide; ++p)
        for (int k = 0; k < kShafts; ++k) {
            const int bit = ((p * 7 + k * 13) % 5 == 0) || ((p + k) % 3 == 0);
            setMatrixBit(&st.liftingPlan, k, p, bit);
        }
    for (int e = 0; e < kSide; ++e) {
        st.threading[size_t(e)] = e % kShafts;
        for (int p = 0; p < kSide; ++p) setMatrixBit(&st.weave, e, p, getMatrixBit(&st.liftingPlan, e % kShafts, p));
    }
    st.dobbyWeave = 1;
    st.draftVisible = 1;
    setDefaultWeavePixels(&weavePixels, offscreenImage.image->bits_per_pixel / 8);
    s.ok = true;
    return s;
}

void repaint(Screen &s, int c0, int r0) {
    XImage *img = offscreenImage.image;
    const int stripH = std::min(kOffscreenHeight, img->height);
    for (int y = 0; y < kHeight; y += stripH) {
        const int h = std::min(stripH, kHeight - y);
        WeaveCanvas cv{reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, img->bits_per_pixel / 8, 0, y,
                       kWidth, h};
        paintWeaveView(cv, c0, r0, kWidth, kHeight);
        putSharedImage(s.win, 0, 0, 0, y, kWidth, unsigned(h));
    }
    XSync(s.dpy, False);
}

void BM_WeaveViewRepaint(benchmark::State &state) {
    Screen &s = screen();
    if (!s.ok) {
        state.SkipWithError("no X server with MIT-SHM");
        return;
    }
    cellWidth = cellHeight = int(state.range(0));
    setWeaveGroupSizes(8, 8, true);
    updateWeaveLayout();
    int c0 = 0, r0 = 0;
    if (state.range(1)) {  // where weave, threading and lifting plan meet
        c0 = std::max(0, liftPlanLeft - kWidth / cellWidth / 2);
        r0 = std::max(0, threadingBase - kHeight / cellHeight / 2);
    }
    for (auto _ : state) repaint(s, c0, r0);
}

}  // namespace

BENCHMARK(BM_WeaveViewRepaint)
    ->ArgsProduct({{3, 5, 8, 24}, {0, 1}})
    ->ArgNames({"cell", "meeting"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
