// The fabric view in quillo's main window: expose, scroll steps, resize and
// zoom, region rendering in forked bands into the shared image, the one
// redisplay, the view kinds and their labels, the rulers, the thread flash,
// half-page scrolling and the metallic blink. The layout arithmetic lives in
// fabric_view.cpp; this file reads the widgets and draws.
#include "simulation/view/fabric_view_x.h"

#include "simulation/render/band_fork.h"
#include "simulation/report/price.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/fabric_start.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/two_beams.h"
#include "colour/variants.h"
#include "colour/variants_x.h"
#include "colour/yarns.h"
#include "jacquard/jacquard_view_x.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_reset.h"
#include "fabric/load_dispatch.h"
#include "fabric/window_titles.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/shell_names.h"
#include "shell/slots.h"
#include "shell/setupfile.h"
#include "shell/spinentries.h"
#include "shell/texthelpers.h"
#include "shell/unitfields.h"
#include "shell/units.h"

#include "qbase/random.h"

#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/keysym.h>

// Of the shell's services (their header also names the shell's zoom query).
int variantCount(int which);
int loadFileByType(const char *name, int type);

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <string>
#include <vector>


void (*viewPutHook)(int dx, int dy, int w, int h) = nullptr;
void crossSectionsFollowPointer(int end, int pick);

// The weave browser (weave/browse): its thread-colour option.
int getWeaveBrowseOptionBit();

namespace {


Widget viewW() { return slot(kSlotFabricView); }
Widget hBar() { return slot(kSlotFabricHBar); }
Widget vBar() { return slot(kSlotFabricVBar); }

bool gFirstExpose = true;
bool gFirstLayout = true;
XtIntervalId gIconTimer = 0, gIndicatorTimer = 0;

XtAppContext appOf() { return XtWidgetToApplicationContext(topLevel); }

int scrollValue(Widget bar) {
    if (!bar) return 0;
    int v = 0;
    XtVaGetValues(bar, XmNvalue, &v, nullptr);
    return v;
}
int sliderSize(Widget bar) {
    if (!bar) return 1;
    int s = 1;
    XtVaGetValues(bar, XmNsliderSize, &s, nullptr);
    return s;
}
int scrollMaximum(Widget bar) {
    if (!bar) return 1;
    int m = 1;
    XtVaGetValues(bar, XmNmaximum, &m, nullptr);
    return m;
}

// A region rendered in pieces (planRegionPieces): in round p the workers
// render the bands of piece p into the image, at its row 0 or, side by side,
// at column band x width.
struct RegionJob {
    const std::vector<RegionPiece> *pieces;
    bool sideBySide;
    int piece, workers;
    int x, y, limit;  // picture position of the region and picture height
    Window window;
    int dx, dy;       // window position of the region
    pid_t parent;
};

// The view's top left corner as it was last shown: up to 64 x 64 pixels of
// the off-screen image, in its format. The image is the bands' scratch
// buffer (after a render it holds the last piece), so the corner is kept
// when it is shown, and the window icon is made from it without a render
// of its own.
struct IconCorner {
    std::vector<char> bytes;
    int width = 0, height = 0, bytesPerPixel = 0;
} gIconCorner;

void keepIconCorner(int sx, int sy, int w, int h) {
    XImage *img = offscreenImage.image;
    if (!img || sx < 0 || sy < 0) return;
    IconCorner &c = gIconCorner;
    c.bytesPerPixel = img->bits_per_pixel / 8;
    c.width = std::min({64, w, img->width - sx});
    c.height = std::min({64, h, img->height - sy});
    if (c.width <= 0 || c.height <= 0) {
        c.width = c.height = 0;
        return;
    }
    const size_t row = size_t(c.width) * size_t(c.bytesPerPixel);
    c.bytes.resize(row * size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        std::memcpy(c.bytes.data() + size_t(y) * row,
                    img->data + size_t(sy + y) * size_t(img->bytes_per_line) + size_t(sx) * size_t(c.bytesPerPixel), row);
}

void showPiece(Window win, int sx, int sy, int dx, int dy, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (dx == 0 && dy == 0 && viewW() && win == XtWindow(viewW())) keepIconCorner(sx, sy, w, h);
    putSharedImage(win, sx, sy, dx, dy, unsigned(w), unsigned(h));
    if (viewPutHook) viewPutHook(dx, dy, w, h);
}

void renderRegionBand(int, int worker, void *ctx) {
    const auto &job = *static_cast<const RegionJob *>(ctx);
    const RegionPiece &p = (*job.pieces)[size_t(job.piece)];
    XImage *img = offscreenImage.image;
    const int band = bandOfWorker(p, worker, job.workers);
    if (!img || band < 0) return;
    const BandRows rows = pieceBandRows(p, job.sideBySide, band);
    const int first = rows.first, count = rows.count;
    if (count <= 0) return;
    const bool parent = getpid() == job.parent;
    seedRenderBand(band, !parent);
    const int bpp = img->bits_per_pixel / 8;
    const int col = job.sideBySide ? band * p.width : 0;
    const int row = job.sideBySide ? 0 : first;
    uint8_t *dst = reinterpret_cast<uint8_t *>(img->data) + size_t(row) * size_t(img->bytes_per_line) + size_t(col) * size_t(bpp);
    renderFabricRect(dst, img->bytes_per_line, bpp, job.x + p.x, job.y + p.y + first, p.width, count, job.limit,
                     screenResolution[0], screenResolution[1], 0, 0, 0);
    // Side by side, the parent shows its own band before the children's.
    if (job.sideBySide && parent && band == p.processes - 1)
        showPiece(job.window, col, 0, job.dx + p.x, job.dy + p.y + first, p.width, count);
}

void showRegionPiece(int, void *ctx) {
    const auto &job = *static_cast<const RegionJob *>(ctx);
    const RegionPiece &p = (*job.pieces)[size_t(job.piece)];
    if (!job.sideBySide) {
        showPiece(job.window, 0, 0, job.dx + p.x, job.dy + p.y, p.width, p.rows);
        return;
    }
    for (int band = 0; band + 1 < p.processes; ++band) {
        const BandRows rows = pieceBandRows(p, true, band);
        showPiece(job.window, band * p.width, 0, job.dx + p.x, job.dy + p.y + rows.first, p.width, rows.count);
    }
}

// The modified indicator: the square where the two scroll bars meet, a
// child of the view's parent of its own (the bars reach the parent's right
// and bottom edges, so the parent has no free corner of its own), in the
// interface colours of a modified and an unchanged fabric.
void repaintIndicator() {
    Widget v = viewW();
    Widget corner = v ? XtNameToWidget(XtParent(v), "fabricCorner") : nullptr;
    if (!corner || !XtIsRealized(corner)) return;
    // As wide as the vertical bar and as high as the horizontal one.
    Dimension vw = 0, hh = 0, cw = 0, ch = 0;
    if (Widget vb = vBar()) XtVaGetValues(vb, XmNwidth, &vw, nullptr);
    if (Widget hb = hBar()) XtVaGetValues(hb, XmNheight, &hh, nullptr);
    XtVaGetValues(corner, XmNwidth, &cw, XmNheight, &ch, nullptr);
    if (vw > 0 && hh > 0 && (vw != cw || hh != ch)) XtVaSetValues(corner, XmNwidth, vw, XmNheight, hh, nullptr);
    Display *dpy = XtDisplay(corner);
    XSetWindowBackground(dpy, XtWindow(corner), interfaceColors[fabricModified ? kRed : kGreen].pixel);
    XClearWindow(dpy, XtWindow(corner));
}

void indicatorLater(XtPointer, XtIntervalId *) {
    gIndicatorTimer = 0;
    repaintIndicator();
}

// The main window's icon from the off-screen image, its origin holding the
// view's corner as last shown.
void setIconFromView() {
    XImage *img = offscreenImage.image;
    if (!img) return;
    const IconCorner &c = gIconCorner;
    if (c.width > 0 && c.bytesPerPixel == img->bits_per_pixel / 8 && c.width <= img->width && c.height <= img->height) {
        const size_t row = size_t(c.width) * size_t(c.bytesPerPixel);
        for (int y = 0; y < c.height; ++y)
            std::memcpy(img->data + size_t(y) * size_t(img->bytes_per_line), c.bytes.data() + size_t(y) * row, row);
    }
    setWindowIcon(topLevel, img);
}

void iconLater(XtPointer, XtIntervalId *) {
    gIconTimer = 0;
    setIconFromView();
}

void focusOnEnter(Widget w, XtPointer, XEvent *, Boolean *) { XmProcessTraversal(w, XmTRAVERSE_CURRENT); }

// The pointer over the view: the zoom keeps the picture under it, the
// cross-sections follow the thread under it.
void trackViewPointer(Widget, XtPointer, XEvent *e, Boolean *) {
    if (e->type == LeaveNotify) {
        viewPointerX = viewPointerY = -1;
        return;
    }
    viewPointerX = e->xmotion.x;
    viewPointerY = e->xmotion.y;
    readViewGeometry();
    crossSectionsFollowPointer(threadAtViewPixel(viewPointerX, 0) % std::max(1, weaveState.ends),
                               threadAtViewPixel(viewPointerY, 1) % std::max(1, weaveState.picks));
}

void showModified(int) {
    // The main window's title marks unsaved work too (the mark may have
    // been set without this call: the title follows the flag now).
    updateWindowTitle(nullptr, 0);
    repaintIndicator();
    updateMouseCursorCB(topLevel, nullptr, nullptr);
}

void renderExposeArea(int x, int y, int w, int h) {
    readViewGeometry();
    if (w <= 0 || h <= 0) return;
    const ViewGeometry &g = viewGeometry;
    renderViewRegion(g.h + x, viewContentHeight - g.height - g.v + y, x, y, w, h, viewContentHeight, viewW());
}

void renderGraphicsExposes() {
    Widget v = viewW();
    if (!v || !XtIsRealized(v)) return;
    Display *dpy = XtDisplay(v);
    XSync(dpy, False);
    XEvent ev;
    while (checkGraphicsExpose(XtWindow(v), &ev))
        renderExposeArea(ev.xgraphicsexpose.x, ev.xgraphicsexpose.y, ev.xgraphicsexpose.width,
                         ev.xgraphicsexpose.height);
    while (XCheckTypedWindowEvent(dpy, XtWindow(v), NoExpose, &ev)) {
    }
}

void setBar(Widget bar, int content, int viewSize, int value) {
    if (!bar) return;
    XtVaSetValues(bar, XmNvalue, 0, XmNsliderSize, 1, XmNincrement, 1, nullptr);
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, std::max(1, content), nullptr);
    const int sl = std::max(1, std::min(content, viewSize));
    int val = content <= viewSize ? 0 : std::clamp(value, 0, content - sl);
    XtVaSetValues(bar, XmNsliderSize, sl, XmNvalue, val, XmNincrement, std::max(1, sl / 10), XmNpageIncrement,
                  std::max(1, sl - 1), nullptr);
}

int simulationExtentOf(int side) { return simulationExtent(side); }

}  // namespace

// ---- geometry --------------------------------------------------------------------

void readViewGeometry() {
    Widget v = viewW();
    if (v) {
        Dimension w = 1, h = 1;
        XtVaGetValues(v, XmNwidth, &w, XmNheight, &h, nullptr);
        viewGeometry.width = std::max<int>(1, w);
        viewGeometry.height = std::max<int>(1, h);
    }
    viewGeometry.h = scrollValue(hBar());
    viewGeometry.v = scrollValue(vBar());
}

// ---- region rendering --------------------------------------------------------------

void renderViewRegion(int x, int y, int dx, int dy, int w, int h, int limit, Widget widget) {
    if (!widget || !XtIsRealized(widget) || !offscreenImage.image) return;
    Display *dpy = XtDisplay(widget);
    const Window win = XtWindow(widget);
    // 1. Clip.
    if (y + h > limit) h = limit - y;
    if (x + w > viewContentWidth && widget == viewW()) {
        const int keep = std::max(0, viewContentWidth - x);
        XClearArea(dpy, win, dx + keep, dy, unsigned(w - keep), unsigned(std::max(1, h)), False);
        w = keep;
    }
    if (y < 0) {
        const int above = std::min(-y, h);
        if (above > 0 && w > 0) XClearArea(dpy, win, dx, dy, unsigned(w), unsigned(above), False);
        dy += -y;
        h += y;
        y = 0;
    }
    if (w <= 0 || h <= 0) return;
    XImage *img = offscreenImage.image;
    // 2.-4. The pieces and their bands (pieceBandRows), each piece rendered
    // by children forked for it and the parent, and shown once every child
    // of the piece has ended.
    bool sideBySide = false;
    const auto pieces = planRegionPieces(w, h, img->width, kOffscreenHeight, std::max(1, ProcessCount), shmActive,
                                         &sideBySide);
    prepareRenderTables();
    RegionJob job{&pieces, sideBySide, 0, 1, x, y, limit, win, dx, dy, getpid()};
    for (size_t i = 0; i < pieces.size(); ++i) {
        job.piece = int(i);
        job.workers = std::max(1, pieces[i].processes);
        runForkedRounds(1, job.workers, renderRegionBand, showRegionPiece, &job);
    }
    renderBandIndex = 0;
    // 7. The indicator, unless a file is being loaded or saved.
    if (!fileOperationActive()) repaintIndicator();
}

void renderWholeView() {
    readViewGeometry();
    renderExposeArea(0, 0, viewGeometry.width, viewGeometry.height);
}

// ---- layout --------------------------------------------------------------------

void computeFitZoom() {
    if (!viewFitToWindow) return;
    const int e0 = simulationExtentOf(0), e1 = sideRepeatSize(1);
    const int W = viewGeometry.width, H = viewGeometry.height;
    if (!simulationShown) {
        viewZoom = weaveFitZoom(e0, e1, W, H);
        viewZoomThousandths = thousandthsOfZoom(viewZoom);
    } else {
        prepareRenderTables();
        viewZoomThousandths =
            simulationFitThousandths(W, H, fabricProperties.warpDensity, fabricProperties.weftDensity,
                                     screenResolution[0], screenResolution[1], e0, e1);
    }
}

void computeViewScrollbars() {
    readViewGeometry();
    ViewGeometry &g = viewGeometry;
    computeFitZoom();
    const int e0 = simulationExtentOf(0), e1 = simulationExtentOf(1);
    int cw, ch;
    auto sidePixels = [](int count, int side) {
        if (simulationShown) return pixelsForThreads(count, side);
        if (viewZoom <= -1) return std::max(1, count / -viewZoom);
        return std::max(1, int(int64_t(count) * viewZoomThousandths / 1000));
    };
    cw = sidePixels(e0, 0);
    ch = sidePixels(e1, 1);
    for (int side = 0; side < 2; ++side) {
        viewSidePixels[side].sideRepeat = sidePixels(side == 0 ? warpRepeat : weftRepeat, side);
        viewSidePixels[side].weaveRepeat = sidePixels(side == 0 ? weaveState.ends : weaveState.picks, side);
        viewSidePixels[side].patternRepeat =
            sidePixels(std::max(1, patternRecords[side].threadCount), side);
    }
    ViewLayoutMemory &m = viewLayoutMemory;
    int h = g.h, v = g.v;
    if (m.extentMode != viewExtentMode && m.extentMode >= 0) {
        h = v = 0;
    } else if (m.simulationShown >= 0 && m.simulationShown != simulationShown) {
        // The threads at the left and bottom edges stay there.
        const int shownNow = simulationShown;
        const int cwNow = viewContentWidth, chNow = viewContentHeight;
        simulationShown = m.simulationShown;
        viewContentWidth = m.contentWidth, viewContentHeight = m.contentHeight;
        const int left = threadAtViewPixel(0, 0), bottom = threadAtViewPixel(g.height - 1, 1);
        simulationShown = shownNow;
        viewContentWidth = cwNow, viewContentHeight = chNow;
        // Their pixel positions in the new state: the first picture column
        // (row from the bottom) that shows them, found in the new state's
        // own thread lookup (the thread tables in the simulation).
        const ViewGeometry kept = g;
        viewContentWidth = std::max(1, cw), viewContentHeight = std::max(1, ch);
        g = ViewGeometry{kept.width, viewContentHeight, 0, 0};
        auto firstPixelOf = [&](int thread, int side) {
            const int n = side == 0 ? viewContentWidth : viewContentHeight;
            int lo = 0, hi = n - 1;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                const int t = threadAtViewPixel(side == 0 ? mid : viewContentHeight - mid, side);
                if (t >= thread)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        if (simulationShown)
            for (int side = 0; side < 2; ++side)
                if (threadPixelTables[side].length <= 0) setupThreadPixelTable(side);
        h = left > 0 ? firstPixelOf(left, 0) : 0;
        v = bottom > 0 ? std::max(0, firstPixelOf(bottom, 1) - 1) : 0;
        g = kept;
        viewContentWidth = cwNow, viewContentHeight = chNow;
    } else {
        zoomScrollValues(&h, &v, m.contentWidth, m.contentHeight, cw, ch, g.height, viewPointerX, viewPointerY);
    }
    viewContentWidth = std::max(1, cw);
    viewContentHeight = std::max(1, ch);
    setBar(hBar(), viewContentWidth, g.width, h);
    setBar(vBar(), viewContentHeight, g.height, v);
    readViewGeometry();
    m.contentWidth = viewContentWidth;
    m.contentHeight = viewContentHeight;
    m.simulationShown = simulationShown;
    m.extentMode = viewExtentMode;
    m.drawnH = g.h;
    m.drawnV = g.v;
    m.viewWidth = g.width;
    m.viewHeight = g.height;
}

void relayoutFabricWindow(int yarnFlag) {
    if (gFirstLayout) {
        gFirstLayout = false;
        if (!noSplash) raiseShellCB(topLevel, const_cast<char *>("14"), nullptr);
        browseICB(topLevel, const_cast<char *>("0"), nullptr);
        // (The icon folders were made by the configuration.) The image
        // browser's filter as the setup file saved it.
        if (setupInt(SK_BROWSE_WITH_FILTER)) browseICB(topLevel, const_cast<char *>("34"), nullptr);
        if (Widget w = slot(172)) XtSetSensitive(w, False);
        for (int i = 0; i < 2; ++i) {
            Widget bar = i == 0 ? hBar() : vBar();
            if (!bar) continue;
            const char *data = i == 0 ? "1" : "0";
            for (const char *list : {XmNdecrementCallback, XmNdragCallback, XmNincrementCallback,
                                     XmNpageDecrementCallback, XmNpageIncrementCallback, XmNvalueChangedCallback})
                XtAddCallback(bar, list, redrawRulerCB, const_cast<char *>(data));
        }
        for (int s : {kSlotRulerH, kSlotRulerV, kSlotRulerCorner})
            if (Widget w = slot(s)) XtAddEventHandler(w, ButtonPressMask, False, rulerButtonHandler, nullptr);
        if (viewW()) XtAddEventHandler(XtParent(viewW()), ButtonPressMask, False, rulerButtonHandler, nullptr);
        // Keys on the view, the rulers and the corner; the view takes the
        // keyboard focus when the pointer enters it.
        for (int s : {kSlotFabricView, kSlotRulerH, kSlotRulerV, kSlotRulerCorner})
            if (Widget w = slot(s)) XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
        if (viewW()) {
            XtAddEventHandler(viewW(), EnterWindowMask, False, focusOnEnter, nullptr);
            // A resize keeps the window's top-left content (the resize copies
            // from it) and exposes only what it adds.
            if (XtIsRealized(viewW())) {
                XSetWindowAttributes a{};
                a.bit_gravity = NorthWestGravity;
                XChangeWindowAttributes(XtDisplay(viewW()), XtWindow(viewW()), CWBitGravity, &a);
            }
            XtAddEventHandler(viewW(), PointerMotionMask | LeaveWindowMask, False, trackViewPointer, nullptr);
        }
        setViewTextCB(topLevel, const_cast<char *>("100"), nullptr);
        // The saved user mode: its toggle runs the mode callback, which shows
        // or hides the controls of that mode.
        selectUserModeButton(userMode);
    }
    computeViewScrollbars();
    prepareAllYarns(yarnFlag);
    if (!viewRedrawSuspended) renderWholeView();
    if (!viewRedrawSuspended) redrawRulers();
    // An open weave browser that shows the thread colours follows them.
    if (getWeaveBrowseOptionBit() && windowMapped[11]) browseWCB(topLevel, const_cast<char *>("1"), nullptr);
    // So does the open jacquard window's weave assignment (its pictures may
    // show the threads' colours); it does nothing without a design.
    if (windowMapped[9]) exposeJacWeavesCB(topLevel, const_cast<char *>("3"), nullptr);
    if (!viewRedrawSuspended && windowMapped[28] && isWidgetViewable(slot(252)))
        drawRaisedPreviewCB(slot(252), nullptr, nullptr);
}

void setViewZoom(int zoom) {
    viewZoom = zoom;
    viewZoomThousandths = thousandthsOfZoom(zoom);
    readViewGeometry();
    computeFitZoom();
    if (Widget f = slot(kSlotRealViewZoom)) {
        char text[16];
        snprintf(text, sizeof text, "%d", viewZoomThousandths);
        setTextFieldText(f, text);
    }
    windowTitleState.zoomThousandths = viewZoomValue;
    updateWindowTitle(nullptr, 0);
    if (simulationShown && simulationQualitySwitch(0)) buildFloatTablesForked();
    relayoutFabricWindow(0);
    updateViewStatusText();
    // The stored-pattern browser's preview follows.
    browseWWCB(topLevel, const_cast<char *>("7"), nullptr);
}

// The shell's view of the zoom and the extent mode.
int viewZoomValue() { return viewZoomThousandths; }

void clearViewFitToWindow() { viewFitToWindow = 0; }

void handleViewResize() {
    // The screen as it is now (a wider one grows the off-screen image).
    resizeSharedImage();
    readViewGeometry();
    ViewLayoutMemory &m = viewLayoutMemory;
    const ViewGeometry before = viewGeometry;
    const bool drawn = m.viewWidth > 0 && m.viewHeight > 0;
    const int oldW = drawn ? m.viewWidth : before.width, oldH = drawn ? m.viewHeight : before.height;
    const int oldHValue = drawn ? m.drawnH : before.h, oldVValue = drawn ? m.drawnV : before.v;
    // The picture row at the top stays: a view d rows lower shows d more
    // rows above the bottom, a view d rows higher d fewer.
    const int v = std::max(0, oldVValue + oldH - before.height);
    setBar(hBar(), viewContentWidth, before.width, oldHValue);
    setBar(vBar(), viewContentHeight, before.height, v);
    readViewGeometry();
    const ViewGeometry g = viewGeometry;
    m.viewWidth = g.width;
    m.viewHeight = g.height;
    m.drawnH = g.h;
    m.drawnV = g.v;
    Widget view = viewW();
    if (!drawn || !view || !XtIsRealized(view)) {
        renderWholeView();
    } else {
        // What the window kept (its top-left part, the bit gravity of the
        // view) moves by the change of the scroll values; only the part that
        // nothing covers is rendered. The rows and columns the resize added
        // come as expose events.
        const int sx = oldHValue - g.h;
        const int sy = (viewContentHeight - oldH - oldVValue) - (viewContentHeight - g.height - g.v);
        const int keptW = std::min(oldW, g.width), keptH = std::min(oldH, g.height);
        const int dx0 = std::max(0, sx), dy0 = std::max(0, sy);
        const int dx1 = std::min(g.width, keptW + sx), dy1 = std::min(g.height, keptH + sy);
        Display *dpy = XtDisplay(view);
        const Window win = XtWindow(view);
        const bool any = dx1 > dx0 && dy1 > dy0;
        if (any && (sx || sy))
            XCopyArea(dpy, win, win, displayGlobals.gc, dx0 - sx, dy0 - sy, unsigned(dx1 - dx0), unsigned(dy1 - dy0),
                      dx0, dy0);
        struct Box {
            int x0, y0, x1, y1;
        };
        std::vector<Box> uncovered;
        if (!any) {
            uncovered.push_back({0, 0, g.width, g.height});
        } else {
            uncovered.push_back({0, 0, g.width, dy0});
            uncovered.push_back({0, dy1, g.width, g.height});
            uncovered.push_back({0, dy0, dx0, dy1});
            uncovered.push_back({dx1, dy0, g.width, dy1});
        }
        for (const Box &b : uncovered) {
            const int x1 = std::min(b.x1, keptW), y1 = std::min(b.y1, keptH);
            if (x1 > b.x0 && y1 > b.y0) renderExposeArea(b.x0, b.y0, x1 - b.x0, y1 - b.y0);
        }
    }
    redrawRulers();
    renderGraphicsExposes();
    if (!gIndicatorTimer) gIndicatorTimer = XtAppAddTimeOut(appOf(), 100, indicatorLater, nullptr);
}

void scrollFabricViewTo(int x, int y, int centre) {
    if (x < 0 || x > 65533 || y < 0 || y > 65533) {
        beep();
        return;
    }
    int px = int(int64_t(x) * viewContentWidth / std::max(1, simulationExtentOf(0)));
    int py = int(int64_t(y) * viewContentHeight / std::max(1, simulationExtentOf(1)));
    if (centre) {
        px = std::max(0, px - sliderSize(hBar()) / 2);
        py = std::max(0, py - sliderSize(vBar()) / 2);
    }
    for (Widget bar : {vBar(), hBar()}) {
        if (!bar) continue;
        const int value = std::clamp(bar == vBar() ? py : px, 0, std::max(0, scrollMaximum(bar) - sliderSize(bar)));
        XtVaSetValues(bar, XmNvalue, value, nullptr);
        XmScrollBarCallbackStruct cb{};
        cb.reason = XmCR_PAGE_INCREMENT;
        cb.value = value;
        // The page-increment list scrolls the view and redraws the ruler.
        XtCallCallbacks(bar, XmNpageIncrementCallback, &cb);
    }
}

void scrollViewByHalfPages(Widget w, int dx, int dy) {
    if (!w || (w != viewW() && w != slot(kSlotRulerH) && w != slot(kSlotRulerV) && w != slot(kSlotRulerCorner))) return;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        Widget bar = i == 0 ? hBar() : vBar();
        const int d = i == 0 ? dx : dy;
        if (!bar || !d) continue;
        const int s = sliderSize(bar);
        const int old = scrollValue(bar);
        const int value = std::clamp(old + d * s / 2, 0, std::max(0, scrollMaximum(bar) - s));
        if (value != old) {
            XtVaSetValues(bar, XmNvalue, value, nullptr);
            changed = true;
        }
    }
    if (!changed) return;
    readViewGeometry();
    viewLayoutMemory.drawnH = viewGeometry.h;
    viewLayoutMemory.drawnV = viewGeometry.v;
    const int px = viewPointerX, py = viewPointerY;
    viewPointerX = viewPointerY = -1;
    relayoutFabricWindow(0);
    viewPointerX = px, viewPointerY = py;
    redrawRulers();
}

// ---- callbacks ---------------------------------------------------------------------

void exposeFabricCB(Widget w, XtPointer client, XtPointer call) {
    Widget v = viewW() ? viewW() : w;
    if (!v || !XtIsRealized(v)) return;
    const char *data = static_cast<const char *>(client);
    if (gFirstExpose) {
        gFirstExpose = false;
        ProcessCount = std::max(1, workerCount);
        // The band children write into the off-screen image.
        if (XImage *img = offscreenImage.image) {
            bandSegment.data = reinterpret_cast<uint8_t *>(img->data);
            bandSegment.bytesPerLine = size_t(img->bytes_per_line);
            bandSegment.lines = kOffscreenHeight;
        }
        // "QUILLO_RENDER_SEED=N": band b of every view render seeds with N + b.
        if (const char *seed = getenv("QUILLO_RENDER_SEED"); seed && *seed)
            setRenderTestSeed(1, unsigned(strtoul(seed, nullptr, 10)));
        // The rulers start off, and off the screen (no stale scale);
        // "RULER_ON=" on leaves a start-up request for weave operation 89,
        // which shows them and sets their toggle (slot 169) as a click on
        // it does.
        const bool rulerRequest = setupInt(SK_RULER_ON) != 0;
        rulersShown = 0;
        fabricRulersOn = 0;
        for (int s : {int(kSlotRulerH), int(kSlotRulerV), 3}) manageWidget(slot(s), 0);
        if (Widget t = slot(169)) setToggleState(t, 0);
        viewMessageText = message;
        fabricModifiedShown = showModified;
        // "SHOW_PRICE=": the main title's price, computed when it is shown.
        windowTitleState.currentPricePerMetre = fabricPricePerMetre;
        // The screen's size and resolution in the setup's units page, and
        // its information line, from the display.
        showUnitField(0);
        showUnitField(1);
        updateScreenInfo();
        viewRedrawSuspended = 1;
        startFabricModel();
        prepareHtmlLogo();
        if (rulerRequest) applyToWeaveCB(v, const_cast<char *>("89"), nullptr);
        {
            const int single = setupValues[SK_SINGLE_PATH].i[0];
            setupValues[SK_SINGLE_PATH].i[0] = 0;
            // The file named on the command line, else the default fabric.
            const char *fallback = setupPath(SK_PATH_FABRIC);
            const std::string name = !startFilePath.empty() ? startFilePath : fallback ? fallback : "";
            const bool read = !name.empty() && loadFileByType(name.c_str(), 0) == 1;
            // Mend: a start-up file that did not open (a picture beyond the
            // memory limit, a damaged file) is not named as the open fabric:
            // the titles show what is open, as after a start without it.
            if (windowTitleState.fabricPath.empty())
                windowTitleState.fabricPath = read || startFilePath.empty() ? name : fallback ? fallback : "";
            setupValues[SK_SINGLE_PATH].i[0] = single;
        }
        fabricModified = 0;
        const int start = setupInt(SK_DEFAULT_FABRIC_VIEW);
        // The start zoom ("DEFAULT_FABRIC_ZOOM="), read back by the kind switch.
        const int startZoom = setupInt(SK_DEFAULT_FABRIC_ZOOM);
        if (startZoom != 0) {
            viewZoom = startZoom;
            viewZoomThousandths = thousandthsOfZoom(startZoom);
            if (Widget f = slot(kSlotRealViewZoom)) {
                char text[16];
                snprintf(text, sizeof text, "%d", viewZoomThousandths);
                setTextFieldText(f, text);
            }
        }
        viewRedrawSuspended = 0;
        // Cut floats: the masks of the cut sides that are not there yet.
        if (fabricProperties.coupeSim) {
            const int cut = fabricProperties.coupeTypeSim;
            if (((cut & 1) && !cutMask(0)) || ((cut & 2) && !cutMask(1))) updateFloatTables();
        }
        if (start > 10 && simulationQualitySwitch(0)) buildFloatTablesForked();
        switchViewKind(start >= 1 ? start : 9, 0);
        if (!setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC)) loadLoomLayoutFile();
        gIconTimer = XtAppAddTimeOut(appOf(), 100, iconLater, nullptr);
        relayoutFabricWindow(1);
        // Every unit label in its unit from the start, with or without a
        // fabric read. Applied last, once the fabric's densities and thread
        // counts, the view kind and the zoom are in place, so that the
        // fields it shows again are the fabric's.
        if (!unitSystemApplied) {
            skipConsumptionOnce = true;
            applyUnitSystem(unitSystem());
        }
        // The start-up fabric is as loaded, whatever the set-up touched:
        // unsaved work is measured from here.
        setFabricModified(0);
        repaintIndicator();
        return;
    }
    if (simulationShown)
        for (int side = 0; side < 2; ++side)
            if (threadPixelTables[side].length <= 0) setupThreadPixelTable(side);
    if (data && !strcmp(data, "2")) {
        if (viewFitToWindow)
            setViewZoom(1);
        else
            handleViewResize();
        repaintIndicator();
        return;
    }
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (!cb || !cb->event || cb->event->type != Expose) {
        renderWholeView();
        return;
    }
    const XExposeEvent &e = cb->event->xexpose;
    renderExposeArea(e.x, e.y, e.width, e.height);
}

void exposeSBCB(Widget, XtPointer client, XtPointer) {
    Widget v = viewW();
    if (!v || !XtIsRealized(v)) return;
    const bool horizontal = client && !strcmp(static_cast<const char *>(client), "1");
    readViewGeometry();
    ViewGeometry &g = viewGeometry;
    int &last = horizontal ? viewLayoutMemory.drawnH : viewLayoutMemory.drawnV;
    const int now = horizontal ? g.h : g.v;
    const int d = now - last;
    if (d == 0) return;
    last = now;
    const bool shared = offscreenImage.sharedPixmaps;
    offscreenImage.sharedPixmaps = false;
    Display *dpy = XtDisplay(v);
    const Window win = XtWindow(v);
    const int size = horizontal ? g.width : g.height;
    if (size <= std::abs(d)) {
        renderWholeView();
    } else if (horizontal) {
        // The picture moves left by d: copy, then render the uncovered strip.
        if (d > 0) {
            XCopyArea(dpy, win, win, displayGlobals.gc, d, 0, unsigned(g.width - d), unsigned(g.height), 0, 0);
            renderExposeArea(g.width - d, 0, d, g.height);
        } else {
            XCopyArea(dpy, win, win, displayGlobals.gc, 0, 0, unsigned(g.width + d), unsigned(g.height), -d, 0);
            renderExposeArea(0, 0, -d, g.height);
        }
    } else {
        // A larger vertical value shows rows further up the picture: the
        // window content moves down.
        if (d > 0) {
            XCopyArea(dpy, win, win, displayGlobals.gc, 0, 0, unsigned(g.width), unsigned(g.height - d), 0, d);
            renderExposeArea(0, 0, g.width, d);
        } else {
            XCopyArea(dpy, win, win, displayGlobals.gc, 0, -d, unsigned(g.width), unsigned(g.height + d), 0, 0);
            renderExposeArea(0, g.height + d, g.width, -d);
        }
    }
    XFlush(dpy);
    renderGraphicsExposes();
    offscreenImage.sharedPixmaps = shared;
}

void resizeViewCB(Widget w, XtPointer client, XtPointer call) {
    const char *data = static_cast<const char *>(client);
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    if (cb) {
        if (!cb->set) {
            if (keyboardRadioChange) return;
            return;
        }
        if (!cb->event && !keyboardRadioChange) return;
    }
    const int byKey = keyboardRadioChange;
    keyboardRadioChange = 0;
    int index = 0;
    if (w && XtParent(w)) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(XtParent(w), XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            if (children[i] == w) index = int(i);
    }
    if (data && !strcmp(data, "0")) {
        keyboardRadioChange = byKey;
        weaveSizeChoice(index);
        keyboardRadioChange = 0;
        return;
    }
    viewFitToWindow = index == 0 ? 1 : 0;
    setViewZoom(zoomOfChoice(index));
}

// ---- redisplay ----------------------------------------------------------------------

int redisplayAllCalls = 0;

void redisplayAll() {
    ++redisplayAllCalls;
    // Without the main window (the tools that read fabrics) no view is open.
    if (!topLevel) return;
    const uint8_t modified = fabricModified;                                   // 1
    FabricModelRefresh window;                                                  // 2-8
    window.patternWidget = topLevel;
    window.readDataFields = readFabricDataFields;
    if (!quietRedisplay) window.centreWindows = [] { centerCB(topLevel, const_cast<char *>("0"), nullptr); };
    refreshFabricModel(window);
    if (quietRedisplay) {                                                       // 9
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
        saveColorsToVariant();
        return;
    }
    if (simulationShown) {                                                      // 10
        char code[16];
        snprintf(code, sizeof code, "1%d", viewKind - 10);
        realViewCB(slot(0), code, nullptr);
    } else {
        setViewZoom(viewZoom);
        if (windowMapped[3]) exposeDoubleCB(topLevel, const_cast<char *>("2"), nullptr);
    }
    doColorListCB(topLevel, const_cast<char *>("13"), nullptr);                 // 11
    dividedWarpWeftCB(topLevel, const_cast<char *>("15"), nullptr);
    refreshTwoBeamFields(1);
    redrawRulers();
    const bool warpDiffers = patternRecords[0].threadCount != weaveState.ends;  // 12
    const bool weftDiffers = patternRecords[1].threadCount != weaveState.picks;
    for (int s : {583, 653})
        if (Widget w = slot(s)) XtSetSensitive(w, warpDiffers);
    for (int s : {584, 654})
        if (Widget w = slot(s)) XtSetSensitive(w, weftDiffers);
    updateUndoButtons();                                                        // 13
    updateJacquardInfoText();
    if (windowMapped[16]) remapWWCB(topLevel, const_cast<char *>("3"), nullptr);
    if (!viewRedrawSuspended && offscreenImage.image) setIconFromView();                   // 14
    if (windowMapped[25]) previewJacCB(topLevel, const_cast<char *>("13"), nullptr);                 // 15
    saveColorsToVariant();                                                    // 16
    for (int s : {911, 917}) drawVariantList(slot(s));
    if (variantCount(0) > 1) refreshConsumptionWindow();                        // 17
    if (fabricModified != modified) {                                           // 18
        fabricModified = modified;
        repaintIndicator();
    }
}

void relayoutIfLiveRedraw() {
    if (simulationShown && int(SimulationQuality) >= liveRedrawQualityLimit) return;
    relayoutFabricWindow(0);
}


// ---- partial redraws ---------------------------------------------------------------

void redrawThreadsInView(int side, int first, int last) {
    side &= 1;
    const int r = patternRecords[side].threadCount;
    std::vector<uint8_t> mask = threadRedrawMask(r, first, last);
    if (mask.empty()) return;
    readViewGeometry();
    const ViewGeometry g = viewGeometry;
    if (side == 0) {
        for (auto [start, len] : markedRuns(g.width, mask, [](int p) { return threadAtViewPixel(p, 0); }))
            renderExposeArea(start, 0, std::min(len + 4, g.width - start), g.height);
    } else {
        for (auto [start, len] : markedRuns(g.height, mask, [](int p) { return threadAtViewPixel(p, 1); })) {
            const int top = std::max(0, start + len + 2 - (len + 4));
            renderExposeArea(0, top, g.width, std::min(len + 4, g.height - top));
        }
    }
}

void redrawCellAreaInView(int x, int y, int m) {
    readViewGeometry();
    const ViewGeometry g = viewGeometry;
    int c0 = -1, c1 = -1, r0 = -1, r1 = -1;
    for (int p = 0; p < g.width; ++p) {
        const int t = threadAtViewPixel(p, 0);
        if (t >= x - m - 1 && t <= x + m + 1) {
            if (c0 < 0) c0 = p;
            c1 = p;
        }
    }
    for (int p = 0; p < g.height; ++p) {
        const int t = threadAtViewPixel(p, 1);
        if (t >= y - m - 1 && t <= y + m + 1) {
            if (r0 < 0) r0 = p;
            r1 = p;
        }
    }
    if (c0 < 0 || r0 < 0) return;
    const int cw = std::max(1, c1 - c0), rh = std::max(1, r1 - r0);
    if (cw >= 100 || rh >= 100) return;
    renderExposeArea(c0, r0, cw + 1, rh + 1);
}

namespace {
struct Flash {
    int side = 0, thread = 0, count = 1;
    int x = 0, y = 0, w = 0, h = 0;
} gFlash;

void flashEnd(XtPointer, XtIntervalId *) { renderExposeArea(gFlash.x, gFlash.y, gFlash.w, gFlash.h); }

void flashStart(XtPointer, XtIntervalId *) {
    Widget v = viewW();
    if (!v || !XtIsRealized(v)) return;
    readViewGeometry();
    const ViewGeometry g = viewGeometry;
    Flash &f = gFlash;
    if (!simulationShown) {
        const int t = viewZoomThousandths;
        if (f.side == 0) {
            f.x = int(int64_t(f.thread + viewThreadOffset) * t / 1000) - g.h;
            f.w = std::max(1, f.count * t / 1000);
            // Over the rows the picture covers (a low picture sits at the bottom).
            f.y = std::max(0, g.height - (viewContentHeight - g.v));
            f.h = g.height - f.y;
        } else {
            const int row = int(int64_t(f.thread + viewThreadOffset) * t / 1000);
            f.h = std::max(1, f.count * t / 1000);
            f.y = viewContentHeight - g.v - (viewContentHeight - g.height) - row - f.h;
            f.y = g.height - (row - g.v) - f.h;
            // Over the columns the picture covers.
            f.x = 0, f.w = std::clamp(viewContentWidth - g.h, 0, g.width);
        }
    } else {
        const int n = f.side == 0 ? g.width : g.height;
        int start = -1, end = -1;
        for (int p = 0; p < n; ++p) {
            const int pos = f.side == 0 ? p : g.height - 1 - p;
            const int t = threadAtViewPixel(pos, f.side);
            if (start < 0 && t >= f.thread) start = p;
            if (start >= 0 && t == f.thread + f.count) end = p;
            if (start >= 0 && t > f.thread + f.count) break;
        }
        if (start < 0) return;
        if (end < start) end = start;
        const int len = std::max(2, end - start + 1);
        if (f.side == 0)
            f.x = start, f.w = len, f.y = 0, f.h = g.height;
        else
            f.y = g.height - start - len, f.h = len, f.x = 0, f.w = g.width;
    }
    Display *dpy = XtDisplay(v);
    GC gc = XCreateGC(dpy, XtWindow(v), 0, nullptr);
    if (weavePlanViewFlag) {
        XSetForeground(dpy, gc, pixelOfRgb(255, 0, 0));
    } else {
        XSetFunction(dpy, gc, GXinvert);
        XSetPlaneMask(dpy, gc, ~0UL);
    }
    XFillRectangle(dpy, XtWindow(v), gc, f.x, f.y, unsigned(std::max(1, f.w)), unsigned(std::max(1, f.h)));
    XFreeGC(dpy, gc);
    XtAppAddTimeOut(appOf(), 500, flashEnd, nullptr);
}
}  // namespace

void flashThreadInView(int side, int thread) {
    gFlash.side = side & 1;
    gFlash.thread = thread;
    gFlash.count = 1;
    XtAppAddTimeOut(appOf(), 100, flashStart, nullptr);
}

// ---- the metallic blink ------------------------------------------------------------

void metallicBlinkTick(double factor) {
    textureFactor = factor;
    if (!simulationShown || !metallicImagesLoaded() || !flaggedYarnsInUse()) return;
    const double a = effectThreadShare(0), b = effectThreadShare(1);
    if (a == 0 && b == 0) return;
    if (a >= 0.5 || b >= 0.5 || a + b >= 0.9) {
        relayoutFabricWindow(0);
        return;
    }
    for (int side = 0; side < 2; ++side) {
        const int r = patternRecords[side].threadCount;
        for (int t = 0; t < r; ++t)
            if (yarnHasFlaggedEffect(threadColourOf(side, t))) redrawThreadsInView(side, t, t);
    }
}

double effectThreadShare(int side) {
    side &= 1;
    readViewGeometry();
    const int n = side == 0 ? viewGeometry.width : viewGeometry.height;
    if (n <= 0) return 0;
    int count = 0;
    for (int p = 0; p < n; ++p) {
        const int t = threadAtViewPixel(p, side);
        if (!yarnHasFlaggedEffect(threadColourOf(side, t))) continue;
        count += yarnHasFlaggedEffect(threadColourOf(side, t + 1)) ? 1 : 2;
    }
    return double(count) / n;
}

// The zoom radio box shows choice `index` alone (-1: none), without its
// callbacks.
static void showViewZoomChoice(int index) {
    Widget member = slot(kSlotViewZoomRadio);
    if (!member || !XtParent(member) || index < 0) return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(XtParent(member), XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsToggleButton(children[i])) XmToggleButtonSetState(children[i], int(i) == index, False);
}

// A fabric opened in the default view ("OPEN_FABRIC_DEFAULT_VIEW="): the
// default zoom level in the view, its radio choice and the zoom field (level
// 0 keeps the zoom), then the default view kind. The load's redisplay draws.
static void showDefaultFabricViewX(int level, int kind) {
    if (!topLevel) return;
    if (level != 0) {
        viewFitToWindow = 0;
        viewZoom = level;
        viewZoomThousandths = thousandthsOfZoom(level);
        showViewZoomChoice(zoomChoiceOfLevel(level));
        if (Widget f = slot(kSlotRealViewZoom)) {
            char text[16];
            snprintf(text, sizeof text, "%d", viewZoomThousandths);
            setTextFieldText(f, text);
        }
    }
    switchViewKind(kind >= 1 ? kind : 9, 0);
}

__attribute__((constructor)) static void installDefaultFabricView() { showDefaultFabricView = showDefaultFabricViewX; }

// The View menu's fit, zoom in and zoom out.
void viewZoomStepCB(Widget, XtPointer client, XtPointer) {
    const int step = client ? atoi(static_cast<const char *>(client)) : 0;
    int zoom = viewZoom;
    if (step == 0) {
        viewFitToWindow = 1;
        zoom = -20;
    } else {
        viewFitToWindow = 0;
        if (step > 0)
            zoom = zoom >= 1 ? std::min(16, zoom + 1) : zoom == -2 ? 1 : zoom + 1;
        else
            zoom = zoom > 1 ? zoom - 1 : zoom == 1 ? -2 : std::max(-20, zoom - 1);
    }
    showViewZoomChoice(step == 0 ? 0 : zoomChoiceOfLevel(zoom));
    setViewZoom(zoom);
}
