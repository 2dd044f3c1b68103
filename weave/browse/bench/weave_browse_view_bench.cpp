// The weave browser's grid on screen: a 1200 x 900 window of a private Xvfb
// (depth 24) redrawn whole as the window's full redraw does, with 60-thread
// pictures at cell size 2 (10 columns, 7 rows), three folder cells first,
// then weaves of 4 to 96 threads (the larger reduced); with the default
// captions and without; timed until the server has the picture (XSync).
#include <benchmark/benchmark.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_browser/browse_cells_x.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_x.h"
#include "iconio/qiconio.h"
#include "jacquard/loom_weaves.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "qxvfb.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "weave_editor/bit_matrix.h"

namespace {

constexpr int kWidth = 1200, kHeight = 900, kItems = 120, kFolders = 3;

struct Screen {
    std::unique_ptr<qtest::XvfbServer> server;
    Display *dpy = nullptr;
    Window win = 0;
    bool ok = false;
};

Screen &screen() {
    static Screen s;
    if (s.server) return s;
    s.server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
    if (!s.server->ok()) return s;
    // The folder picture is a Motif pixmap: the display is opened through Xt.
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    s.dpy = XtOpenDisplay(app, s.server->display().c_str(), "bench", "Bench", nullptr, 0, &argc, argv);
    if (!s.dpy) return s;
    XtAppCreateShell("bench", "Bench", applicationShellWidgetClass, s.dpy, nullptr, 0);
    setIconBaseDir(QUILLO_COMMON_DIR);
    fillDisplayGlobals(s.dpy);
    // The pictures are composed in the program's off-screen image.
    if (!isSharedMemoryUsable(true) || !createSharedImage()) return s;
    s.win = XCreateSimpleWindow(s.dpy, DefaultRootWindow(s.dpy), 0, 0, kWidth, kHeight, 0, 0, 0xffffff);
    XMapWindow(s.dpy, s.win);
    smallXftFont = XftFontOpenName(s.dpy, DefaultScreen(s.dpy), "DejaVu Sans-8");
    normalXftFont = XftFontOpenName(s.dpy, DefaultScreen(s.dpy), "DejaVu Sans-10");
    XftColorAllocName(s.dpy, displayGlobals.visual, displayGlobals.colormap, "black", &xftColours[kXftBlack]);
    setImageBrowseXftResources(normalXftFont, smallXftFont, xftColours);
    XSync(s.dpy, False);

    // The browser's model as a scan leaves it.
    setSetupDefaults("/tmp/", 1);
    WeaveBrowseState &b = weaveBrowse;
    b.items = new WeaveEntry[kItems];
    b.itemCapacity = b.itemCount = kItems;
    uint32_t seed = 12345;
    for (int k = 0; k < kItems; ++k) {
        WeaveEntry &e = b.items[k];
        const int w = 4 + (k * 7) % 93, h = 4 + (k * 11) % 93;
        allocMatrix(&e.matrix, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                setMatrixBit(&e.matrix, x, y, int((seed >> 16) & 1));
            }
        e.name = strdup(("weave_" + std::to_string(k) + ".wv").c_str());
        e.filterMatch = 1;
    }
    for (int f = 0; f < kFolders; ++f)
        b.folders.push_back({strdup(("folder" + std::to_string(f)).c_str()), 0, 0});
    b.folderCount = kFolders;
    b.order.resize(kItems);
    for (int k = 0; k < kItems; ++k) b.order[size_t(k)] = k;
    b.visibleCount = kItems;
    b.cells = kFolders + kItems;
    b.position = kFolders + 5;
    b.currentItem = 5;
    computeWeaveBrowseGrid(kWidth, kHeight);
    s.ok = b.columns == 10 && b.visibleRows == 7;
    return s;
}

void BM_WeaveBrowseRedraw(benchmark::State &state) {
    Screen &s = screen();
    if (!s.ok) {
        state.SkipWithError("no X server");
        return;
    }
    weaveBrowse.captions = int(state.range(0));
    for (auto _ : state) {
        drawWeaveBrowseCells(s.win);
        XSync(s.dpy, False);
    }
    // What reached the screen: the pixels that are neither white nor black.
    XImage *img = XGetImage(s.dpy, s.win, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    long coloured = 0;
    for (int y = 0; img && y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            coloured += p != 0xffffff && p != 0;
        }
    if (img) XDestroyImage(img);
    state.counters["coloured_pixels"] = double(coloured);
    state.SetLabel(weaveBrowse.captions ? "captions" : "no captions");
}
BENCHMARK(BM_WeaveBrowseRedraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
