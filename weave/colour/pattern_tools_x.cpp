// The windows of the whole-pattern tools: the centring window (window 2)
// with its seam preview, and the pattern editor's copy and renumber buttons.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include "motifc/xhelpers.h"
#include "qbase/random.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

namespace {

constexpr int kScaleSlot = 170, kPreviewSlot = 171, kCentringWindow = 2;
constexpr int kPreviewLimit = 512;

int clientNumberOf(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

void changeColours() { changeColorCB(nullptr, const_cast<char *>("3"), nullptr); }

void installHooks() {
    patternToolsUi.changeColors = changeColours;
}
// The colour views follow the tools from the start.
const struct HookInstaller {
    HookInstaller() { installHooks(); }
} hookInstaller;

// The colour a thread colour shows on the screen (shade 0, step 0).
unsigned long pixelOfColour(int colour) {
    if (!ThreadColorTable || colour < 0 || colour >= 50) return 0;
    return ThreadColorTable[threadColorSlot(0, 0, 0, colour)].pixel;
}

// The cell view of one thread crossing: warp colour where the warp is up.
int cellColour(int end, int pick) {
    const WeaveDraftState &st = weaveState;
    const int w = std::max(1, st.weave.width), h = std::max(1, st.weave.height);
    const int e = ((end % w) + w) % w, p = ((pick % h) + h) % h;
    const bool up = st.weave.bits && getMatrixBit(&st.weave, e, p);
    const std::vector<uint8_t> &warp = st.warpThreadColors, &weft = st.weftThreadColors;
    if (up) return warp.empty() ? 0 : warp[size_t(end) % warp.size()];
    return weft.empty() ? 25 : weft[size_t(pick) % weft.size()];
}

void drawPreview(Widget area) {
    if (!area || !XtIsRealized(area)) return;
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    Dimension width = 0, height = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
    const int W = std::min<int>(width, kPreviewLimit), H = std::min<int>(height, kPreviewLimit);
    if (W <= 0 || H <= 0) return;
    const int target = centring.target, side = centringSide(target);
    const int R = centringRepeat(target), E = centringEdge(target), o = centring.offset;
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, BlackPixelOfScreen(XtScreen(area)));
    XFillRectangle(d, win, gc, 0, 0, width, height);
    // One pixel per thread, drawn into an image of the visual's depth.
    int depth = DefaultDepthOfScreen(XtScreen(area));
    XImage *image = XCreateImage(d, DefaultVisualOfScreen(XtScreen(area)), unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(W), unsigned(H), 32, 0);
    if (image) image->data = static_cast<char *>(std::calloc(size_t(image->bytes_per_line) * size_t(H), 1));
    if (!image || !image->data) {
        if (image) XDestroyImage(image);
        XFreeGC(d, gc);
        return;
    }
    const int half = side == 0 ? W / 2 : H / 2;
    unsigned long colourPixel[50];
    for (int c = 0; c < 50; ++c) colourPixel[c] = pixelOfColour(c);
    auto mod = [](long long v, int m) { return int(((v % m) + m) % m); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int end, pick;
            if (side == 0) {
                end = x < half ? mod((long long)E - half + o + x, R) : mod((long long)o + x - half, R);
                pick = y;
            } else {
                end = x;
                pick = y < half ? mod((long long)y - o, R) : mod((long long)E - (H - half) + (y - half), R);
            }
            XPutPixel(image, x, y, colourPixel[std::clamp(cellColour(end, pick), 0, 49)]);
        }
    XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(W), unsigned(H));
    XDestroyImage(image);
    // The seam: a ragged line of points for the warp, two lines for the weft.
    XSetForeground(d, gc, WhitePixelOfScreen(XtScreen(area)));
    if (side == 0) {
        const int band = std::max(1, setupInt(SK_INTERFACE_ZOOM) / 5);
        for (int y = 0; y < H; ++y) XDrawPoint(d, win, gc, half - band / 2 + int(qbase::qRandom() % band), y);
    } else {
        XDrawLine(d, win, gc, 0, half - 1, W - 1, half - 1);
        XDrawLine(d, win, gc, 0, half, W - 1, half);
    }
    // The runs at the two edges.
    const PatternRecord &r = patternRecords[side];
    std::vector<uint8_t> seq(r.sequence.begin(), r.sequence.begin() + std::min<int>(r.threadCount, int(r.sequence.size())));
    int left = 0, right = 0;
    centringEndRuns(seq, R, E, o, left, right);
    char text[32];
    XSetBackground(d, gc, BlackPixelOfScreen(XtScreen(area)));
    std::snprintf(text, sizeof text, " %d ", left);
    XDrawImageString(d, win, gc, 2, 14, text, int(std::strlen(text)));
    std::snprintf(text, sizeof text, " %d ", right);
    XDrawImageString(d, win, gc, std::max(0, W - 8 * int(std::strlen(text)) - 2), 14, text, int(std::strlen(text)));
    XFreeGC(d, gc);
}

}  // namespace

// centerCB: 0 refresh, 1 apply, 2 redraw, 3 best centre, 4 best centre on
// the weave, 5..8 choose what is centred.
void centerCB(Widget w, XtPointer client, XtPointer call) {
    installHooks();
    const int what = clientNumberOf(client);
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
    drawPreview(slot(kPreviewSlot));
}

void exposeEdgesCB(Widget w, XtPointer, XtPointer) { drawPreview(w ? w : slot(kPreviewSlot)); }

