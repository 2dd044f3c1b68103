// The windows of the whole-pattern tools: the centring window (window 2)
// with its seam preview, and the pattern editor's copy and renumber buttons.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/colour_table_x.h"
#include "colour/colour_tables.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "simulation/render/cell_preview.h"
#include "motifc/xhelpers.h"
#include "qbase/random.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kScaleSlot = 170, kPreviewSlot = 171, kCentringWindow = 2;
constexpr int kPreviewLimit = 512;

int clientNumberOfPatternTools(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

void changeColours() { changeColorCB(nullptr, const_cast<char *>("3"), nullptr); }

void installHooksPatternTools() {
    patternToolsUi.changeColors = changeColours;
}
// The colour views follow the tools from the start.
const struct HookInstaller {
    HookInstaller() { installHooksPatternTools(); }
} hookInstaller;

// An image of the visual's depth for the renderer to draw into.
XImage *previewImage(Widget area, int W, int H) {
    Display *d = XtDisplay(area);
    const int depth = DefaultDepthOfScreen(XtScreen(area));
    XImage *image = XCreateImage(d, DefaultVisualOfScreen(XtScreen(area)), unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(W), unsigned(H), 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char *>(std::calloc(size_t(image->bytes_per_line) * size_t(H), 1));
    if (!image->data || image->bits_per_pixel % 8 != 0 || image->bits_per_pixel > 32) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// " n " on a filled background, its left edge at x (or its right edge at x).
void edgeCount(Widget area, int n, int x, bool rightAligned) {
    char text[32];
    std::snprintf(text, sizeof text, " %d ", n);
    Display *d = XtDisplay(area);
    const int len = int(std::strlen(text));
    int width = 8 * len, height = 16, ascent = 12;
    if (normalXftFont) {
        XGlyphInfo extents{};
        XftTextExtentsUtf8(d, normalXftFont, reinterpret_cast<const FcChar8 *>(text), len, &extents);
        width = extents.xOff;
        ascent = normalXftFont->ascent;
        height = normalXftFont->ascent + normalXftFont->descent;
    }
    if (rightAligned) x = std::max(0, x - width);
    GC gc = XCreateGC(d, XtWindow(area), 0, nullptr);
    XSetForeground(d, gc, BlackPixelOfScreen(XtScreen(area)));
    XFillRectangle(d, XtWindow(area), gc, x, 2, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    if (!normalXftFont) return;
    XftDraw *draw = useSecondXftDrawable(XtWindow(area));
    if (draw)
        XftDrawStringUtf8(draw, &xftColours[kXftWhite], normalXftFont, x, 2 + ascent,
                          reinterpret_cast<const FcChar8 *>(text), len);
}

// The cloth on both sides of the seam, through the renderer's cell view at
// one pixel per thread: for the warp the threads that end the fabric (left)
// and those that start it (right), for the weft the first picks (above) and
// the last (below).
void drawPreviewPatternTools(Widget area) {
    if (!area || !XtIsRealized(area)) return;
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    Dimension width = 0, height = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
    const int W = std::min<int>(width, kPreviewLimit), H = std::min<int>(height, kPreviewLimit);
    if (W <= 0 || H <= 0) return;
    const int target = centring.target, side = centringSide(target);
    const int R = std::max(1, centringRepeat(target)), E = centringEdge(target), o = centring.offset;
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, BlackPixelOfScreen(XtScreen(area)));
    XFillRectangle(d, win, gc, 0, 0, width, height);
    const int half = side == 0 ? W / 2 : H / 2;
    auto mod = [](long long v, int m) { return int(((v % m) + m) % m); };
    const std::vector<uint8_t> &warp = weaveState.warpThreadColors, &weft = weaveState.weftThreadColors;
    PreviewThreads ends, picks;
    for (int x = 0; x < W; ++x) {
        const int end = side != 0 ? x
                        : x < half ? mod((long long)E - half + o + x, R)
                                   : mod((long long)o + x - half, R);
        ends.colour.push_back(warp.empty() ? 0 : warp[size_t(end) % warp.size()]);
        ends.weaveIndex.push_back(end);
    }
    for (int y = 0; y < H; ++y) {
        const int pick = side == 0 ? y
                         : y < half ? mod((long long)y - o, R)
                                    : mod((long long)E - (H - half) + (y - half), R);
        picks.colour.push_back(weft.empty() ? 25 : weft[size_t(pick) % weft.size()]);
        picks.weaveIndex.push_back(pick);
    }
    if (XImage *image = previewImage(area, W, H)) {
        if (renderCellPreview(reinterpret_cast<uint8_t *>(image->data), image->bytes_per_line,
                              image->bits_per_pixel / 8, W, H, 1, weaveState.weave, ends, picks))
            XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(W), unsigned(H));
        XDestroyImage(image);
    }
    // The seam: a ragged line of points for the warp, two lines for the weft.
    XSetForeground(d, gc, WhitePixelOfScreen(XtScreen(area)));
    if (side == 0) {
        const int band = std::max(1, setupInt(SK_INTERFACE_ZOOM) / 5);
        for (int y = 0; y < H; ++y) XDrawPoint(d, win, gc, half - band / 2 + int(qbase::qRandom() % band), y);
    } else {
        XDrawLine(d, win, gc, 0, half - 1, W - 1, half - 1);
        XDrawLine(d, win, gc, 0, half, W - 1, half);
    }
    XFreeGC(d, gc);
    // The runs at the two edges.
    const PatternRecord &r = patternRecords[side];
    std::vector<uint8_t> seq(r.sequence.begin(), r.sequence.begin() + std::min<int>(r.threadCount, int(r.sequence.size())));
    int left = 0, right = 0;
    centringEndRuns(seq, R, E, o, left, right);
    edgeCount(area, left, 2, false);
    edgeCount(area, right, W - 2, true);
}

}  // namespace

// centerCB: 0 refresh, 1 apply, 2 redraw, 3 best centre, 4 best centre on
// the weave, 5..8 choose what is centred.
void centerCB(Widget w, XtPointer client, XtPointer call) {
    installHooksPatternTools();
    const int what = clientNumberOfPatternTools(client);
    if (what >= 5 && what <= 8) {
        // Radio toggles call on both edges; only the one switched on counts.
        auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
        if (w && XmIsToggleButton(w) && cb && !cb->set) return;
        centring.target = what;
    }
    Widget scale = slot(kScaleSlot);
    const int R = centringRepeat(centring.target);
    if (scale && XmIsScale(scale)) {
        int value = 0;
        XmScaleGetValue(scale, &value);
        centring.offset = value;
    }
    if (centring.offset >= R || centring.offset < 0) centring.offset = 0;
    if (what == 1 && centring.offset != 0) {
        // The weave operation of the apply refreshes this window again: the
        // scale shows the returned offset first.
        if (scale && XmIsScale(scale)) XmScaleSetValue(scale, 0);
        applyCentring();
    }
    const bool shown = windowMapped[kCentringWindow] != 0;
    if (what != 2 && !shown) {
        if (scale && XmIsScale(scale))
            XtVaSetValues(scale, XmNmaximum, std::max(R, 1), XmNvalue, centring.offset, nullptr);
        return;
    }
    if (what == 3 || what == 4) {
        const int side = centringSide(centring.target);
        const PatternRecord &r = patternRecords[side];
        const std::vector<uint8_t> seq(r.sequence.begin(),
                                       r.sequence.begin() + std::min<int>(r.threadCount, int(r.sequence.size())));
        centring.offset = bestCentreOffset(seq, R, centringEdge(centring.target), centringWeaveSize(centring.target),
                                           centring.offset, what == 4);
    }
    if (scale && XmIsScale(scale))
        XtVaSetValues(scale, XmNmaximum, std::max(R, 1), XmNvalue, std::min(centring.offset, R - 1), nullptr);
    drawPreviewPatternTools(slot(kPreviewSlot));
}

void exposeEdgesCB(Widget w, XtPointer, XtPointer) { drawPreviewPatternTools(w ? w : slot(kPreviewSlot)); }

