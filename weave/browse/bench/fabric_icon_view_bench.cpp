// The fabric browser's icon view on screen: a 1200 x 900 window of a private
// Xvfb (depth 24) redrawn whole with 48 cells of cached fabric icons (120 x
// 120 icons of 128 colours, packed as the cache keeps them), without
// captions, with the default caption lines (name and threads) and with every
// caption line; timed until the server has the picture (XSync).
#include <benchmark/benchmark.h>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "iconio/qiconio.h"
#include "motifc/xglobals.h"
#include "qxvfb.h"
#include "shell/quillo.h"

void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);

namespace {

constexpr int kWidth = 1200, kHeight = 900, kCells = 48;

struct Screen {
    std::unique_ptr<qtest::XvfbServer> server;
    Display *dpy = nullptr;
    Window win = 0;
    GC gc = nullptr;
    std::vector<FabricBrowseItem> items;
    bool ok = false;
};

Screen &screen() {
    static Screen s;
    if (s.server) return s;
    s.server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
    if (!s.server->ok()) return s;
    s.dpy = XOpenDisplay(s.server->display().c_str());
    if (!s.dpy) return s;
    fillDisplayGlobals(s.dpy);
    s.win = XCreateSimpleWindow(s.dpy, DefaultRootWindow(s.dpy), 0, 0, kWidth, kHeight, 0, 0, 0xffffff);
    XMapWindow(s.dpy, s.win);
    s.gc = XCreateGC(s.dpy, s.win, 0, nullptr);
    smallXftFont = XftFontOpenName(s.dpy, DefaultScreen(s.dpy), "DejaVu Sans-8");
    normalXftFont = smallXftFont;
    XftColorAllocName(s.dpy, displayGlobals.visual, displayGlobals.colormap, "black", &xftColours[kXftBlack]);
    XSync(s.dpy, False);
    // 48 fabrics: icons of 128 colours in bands and dots, as a shrunk cloth.
    s.items.resize(kCells);
    std::vector<uint8_t> pixels(size_t(kFabricIconSize) * kFabricIconSize);
    for (int k = 0; k < kCells; ++k) {
        FabricBrowseItem &it = s.items[size_t(k)];
        std::memset(static_cast<void *>(&it), 0, sizeof it);
        char name[32];
        std::snprintf(name, sizeof name, "fabric_%02d.tech", k);
        it.name = strdup(name);
        for (int y = 0; y < kFabricIconSize; ++y)
            for (int x = 0; x < kFabricIconSize; ++x)
                pixels[size_t(y) * kFabricIconSize + size_t(x)] = uint8_t(((x / 3 + k) * 7 + (y / 2) * 13 + (x ^ y)) % 128);
        int packed = 0;
        it.icon = compressIconData(pixels.data(), int(pixels.size()), &packed);
        it.iconSize = uint16_t(packed);
        it.iconWidth = it.iconHeight = kFabricIconSize;
        it.iconFormat = 1;
        it.paletteCount = 128;
        it.palette = static_cast<uint8_t *>(std::malloc(128 * 3));
        for (int c = 0; c < 128; ++c) {
            it.palette[c * 3] = uint8_t(c * 2);
            it.palette[c * 3 + 1] = uint8_t(255 - c * 2);
            it.palette[c * 3 + 2] = uint8_t((c * 37 + k) & 255);
        }
        it.warpThreads = 96 + uint32_t(k);
        it.warpColors = 6;
        it.weftThreads = 64;
        it.weftColors = 4;
        it.weaveWidth = it.weaveHeight = 16;
        it.shafts = 16;
        it.warpDensity = 32.5f;
        it.weftDensity = 28.0f;
        it.totalEnds = 5200;
        it.imageWidth = 800;
        it.imageHeight = 600;
        it.fileSizeLow = 40000 + uint32_t(k);
        it.modifiedTime = 1765000000;
    }
    s.ok = true;
    return s;
}

// The view as the window redraws it: (rows + 1) x (columns + 1) cells from
// the top, the cells past the fabrics cleared.
void redraw(Screen &s, int options) {
    XftFont *font = smallXftFont;
    const int lineHeight = font ? font->ascent + font->descent : 12;
    const FabricGeometry g = fabricIconGeometry(kWidth, kHeight, options, lineHeight);
    XSetForeground(s.dpy, s.gc, 0xffffff);
    for (int r = 0; r <= g.rows; ++r)
        for (int c = 0; c <= g.columns; ++c) {
            const int p = r * g.columns + c;
            if (c < g.columns && p < kCells)
                drawFabricIconCell(s.win, &s.items[size_t(p)], c * g.cellWidth, r * g.cellHeight, g.cellWidth,
                                   g.cellHeight, options);
            else
                XFillRectangle(s.dpy, s.win, s.gc, c * g.cellWidth, r * g.cellHeight, unsigned(g.cellWidth),
                               unsigned(g.cellHeight));
        }
    XSync(s.dpy, False);
}

void BM_FabricIconViewRedraw(benchmark::State &state) {
    Screen &s = screen();
    if (!s.ok) {
        state.SkipWithError("no X server");
        return;
    }
    const int options = int(state.range(0));
    for (auto _ : state) redraw(s, options);
    state.SetLabel(fabricCaptionLineCount(options) == 0 ? "no captions"
                                                       : std::to_string(fabricCaptionLineCount(options)) + " caption lines");
}
// Icons once without captions; the default word 421; every caption line.
BENCHMARK(BM_FabricIconViewRedraw)->Arg(1 | 1 << 8)->Arg(421)->Arg(0x3ff)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
