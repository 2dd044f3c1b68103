// The weave cross-section window: two drawing areas that cut the weave along
// the pick (0) and along the end (1) under the pointer, with the threads of
// one group stacked in layers; a click toggles the weave cell of the layer.
#include "simulation/view/fabric_view_x.h"

#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"

#include "colour/colour_tables.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

#include "motifc/shmimage.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/slots.h"

#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The cells of the sections are the weave editor's: their width and height
// are the editor's cell-size settings ("MESH_PIX=", changed by its zoom and
// kept by Save setup), so that the sections and the weave they cut match.
int sectionCellWidth() { return std::max(1, cellWidth); }
int sectionCellHeight() { return std::max(1, cellHeight); }
// The cell size each area was last drawn with: a click is read in the cells
// on the screen, and a changed size draws the section again.
int gDrawnCell[2][2] = {{0, 0}, {0, 0}};

Widget gArea[2] = {nullptr, nullptr};
int gLastFirst[2] = {-1, -1};
int gThread[2] = {0, 0};  // the pick (section 0) and the end (section 1) under the pointer
int gScroll[2] = {0, 0};

unsigned long colourPixel(int colour, int row) {
    if (colour < 0 || colour >= 50 || !ThreadColorTable) return pixelOfRgb(128, 128, 128);
    const ColorEntry &c = ThreadColorTable[threadColorSlot(0, 0, row, colour)];
    return pixelOfRgb(c.screenR, c.screenG, c.screenB);
}

// The group of thread t of a side: its first thread and its size.
void groupOf(int side, int t, int *first, int *size) {
    const ThreadPositionRecord &r = threadPositions[side];
    const int g = r.groupOf(t);
    if (g < 0) {
        *first = t, *size = 1;
        return;
    }
    *first = r.groupStart[size_t(g)];
    *size = std::max(1, std::abs(int(r.pattern[size_t(g)])));
}

void crossSectionDraw(int section) {
    Widget a = gArea[section];
    if (!a || !XtIsRealized(a)) return;
    Display *dpy = XtDisplay(a);
    const Window win = XtWindow(a);
    XClearWindow(dpy, win);
    const CrossSectionLayers &L = crossSectionLayerArrays[section];
    const int W = sectionCellWidth(), H = sectionCellHeight();
    gDrawnCell[section][0] = W, gDrawnCell[section][1] = H;
    const int lw = std::max(1, std::min(W, H) / 2);
    Dimension aw = 0, ah = 0;
    XtVaGetValues(a, XmNwidth, &aw, XmNheight, &ah, nullptr);
    if (L.n <= 0) return;
    // The columns across the area along a pick, down its height along an
    // end; the weave repeats across them from the scroll position.
    const int shown = section == 0 ? (int(aw) + W) / std::max(1, W) : (int(ah) + H) / std::max(1, H);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const int groupSide = section == 0 ? 1 : 0, crossSide = section == 0 ? 0 : 1;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    for (int k = 0; k < L.g; ++k) {
        const int colour = threadColourOf(groupSide, first + k);
        std::vector<XPoint> pts;
        for (int i = 0; i <= shown; ++i)
            pts.push_back({short(i * W - W / 2), short(L.at(1 + k, (i + gScroll[section]) % L.n) * H + H / 2)});
        const int passes[3][3] = {{0, lw, 0}, {2, std::max(1, lw / 3), lw / 2}, {1, std::max(1, lw / 3), -lw / 2}};
        for (const auto &p : passes) {
            XSetForeground(dpy, gc, colourPixel(colour, p[0]));
            XSetLineAttributes(dpy, gc, unsigned(p[1]), LineSolid, CapRound, JoinRound);
            std::vector<XPoint> q = pts;
            for (XPoint &x : q) x.y = short(x.y + p[2]);
            if (q.size() > 1) XDrawLines(dpy, win, gc, q.data(), int(q.size()), CoordModeOrigin);
        }
    }
    // The crossing threads take their colours from the scroll position on,
    // the colour pattern repeating at its own length, not the weave's.
    for (int i = 0; i < shown; ++i) {
        const int j = (i + gScroll[section]) % L.n;
        XSetForeground(dpy, gc, colourPixel(threadColourOf(crossSide, i + gScroll[section]), 0));
        XFillArc(dpy, win, gc, i * W, L.at(0, j) * H, unsigned(std::max(1, W - 1)), unsigned(std::max(1, H - 1)), 0,
                 360 * 64);
    }
    XFreeGC(dpy, gc);
}

// The weave editor's two strips (slot 81 under the drawing area, slot 82 at
// its right) show the sections in the editor's own cells: each crossing
// thread lies under (beside) its column (row) of the weave, the layers go
// down (right) one cell each.
struct StripGeometry {
    Widget strip = nullptr;
    Display *dpy = nullptr;
    Window win = 0;
    int along = 0, across = 0;  // the cell size along the crossing threads, across the layers
    int origin = 0;             // the strip coordinate of the weave area's first column (bottom row)
    int length = 0, depth = 0;  // the strip's extent along and across
    int first = 0;              // the editor's first column (row)
};

bool stripGeometry(int section, StripGeometry *g) {
    Widget s = slot(section == 0 ? kSlotWarpSection : kSlotWeftSection), area = slot(156);
    if (!s || !area || !XtIsRealized(s) || !XtIsManaged(s) || !XtIsRealized(area)) return false;
    Dimension sw = 0, sh = 0, ah = 0;
    XtVaGetValues(s, XmNwidth, &sw, XmNheight, &sh, nullptr);
    XtVaGetValues(area, XmNheight, &ah, nullptr);
    Position sx = 0, sy = 0, ax = 0, ay = 0;
    XtTranslateCoords(s, 0, 0, &sx, &sy);
    XtTranslateCoords(area, 0, 0, &ax, &ay);
    g->strip = s;
    g->dpy = XtDisplay(s);
    g->win = XtWindow(s);
    if (section == 0) {
        g->along = std::max(1, cellWidth), g->across = std::max(1, cellHeight);
        g->origin = ax - sx;
        g->length = sw, g->depth = sh;
    } else {
        g->along = std::max(1, cellHeight), g->across = std::max(1, cellWidth);
        g->origin = ay - sy + ah;  // rows count up from the area's bottom edge
        g->length = sh, g->depth = sw;
    }
    g->first = gScroll[section];
    return true;
}

// The strip coordinate (left or top edge) of crossing thread j's cell.
int stripCellStart(int section, const StripGeometry &g, int j) {
    const int cells = j + 2 - g.first;  // the weave's threads start two cells in
    return section == 0 ? g.origin + cells * g.along : g.origin - (cells + 1) * g.along;
}

void stripDraw(int section) {
    StripGeometry g;
    if (!stripGeometry(section, &g)) return;
    XClearWindow(g.dpy, g.win);
    const CrossSectionLayers &L = crossSectionLayerArrays[section];
    if (L.n <= 0) return;
    const int lw = std::max(1, std::min(g.along, g.across) / 2);
    // The crossing threads whose cells touch the strip, one more each side
    // so that the paths run out of it.
    std::vector<int> shown;
    for (int j = 0; j < L.n; ++j) {
        const int a = stripCellStart(section, g, j);
        if (a + 2 * g.along >= 0 && a - g.along < g.length) shown.push_back(j);
    }
    if (shown.empty()) return;
    auto point = [&](int along, int across) {
        return section == 0 ? XPoint{short(along), short(across)} : XPoint{short(across), short(along)};
    };
    GC gc = XCreateGC(g.dpy, g.win, 0, nullptr);
    const int groupSide = section == 0 ? 1 : 0, crossSide = section == 0 ? 0 : 1;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    for (int k = 0; k < L.g; ++k) {
        const int colour = threadColourOf(groupSide, first + k);
        std::vector<XPoint> pts;
        for (int j : shown)
            pts.push_back(point(stripCellStart(section, g, j) + g.along / 2, L.at(1 + k, j) * g.across + g.across / 2));
        const int passes[3][3] = {{0, lw, 0}, {2, std::max(1, lw / 3), lw / 2}, {1, std::max(1, lw / 3), -lw / 2}};
        for (const auto &p : passes) {
            XSetForeground(g.dpy, gc, colourPixel(colour, p[0]));
            XSetLineAttributes(g.dpy, gc, unsigned(p[1]), LineSolid, CapRound, JoinRound);
            std::vector<XPoint> q = pts;
            for (XPoint &x : q) (section == 0 ? x.y : x.x) = short((section == 0 ? x.y : x.x) + p[2]);
            if (q.size() > 1) XDrawLines(g.dpy, g.win, gc, q.data(), int(q.size()), CoordModeOrigin);
        }
    }
    for (int j : shown) {
        XSetForeground(g.dpy, gc, colourPixel(threadColourOf(crossSide, j), 0));
        const XPoint at = point(stripCellStart(section, g, j), L.at(0, j) * g.across);
        const unsigned w = unsigned(std::max(1, (section == 0 ? g.along : g.across) - 1));
        const unsigned h = unsigned(std::max(1, (section == 0 ? g.across : g.along) - 1));
        XFillArc(g.dpy, g.win, gc, at.x, at.y, w, h, 0, 360 * 64);
    }
    XFreeGC(g.dpy, gc);
}

// Toggles the weave cell of the group thread that lies in `layer` at
// crossing thread j of the section; false when no thread lies there.
bool toggleLayerCell(int section, int j, int layer) {
    const CrossSectionLayers &L = crossSectionLayerArrays[section];
    if (j < 0 || j >= L.n || layer < 0) return false;
    const int groupSide = section == 0 ? 1 : 0;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    for (int k = 0; k < L.g; ++k) {
        if (L.at(1 + k, j) != layer) continue;
        const int t = first + k;
        const int end = section == 0 ? j : t, pick = section == 0 ? t : j;
        BitMatrix &m = weaveState.weave;
        if (!m.bits || end >= m.width || pick >= m.height) return false;
        saveUndoSnapshot();
        m.row(pick)[end >> 3] ^= uint8_t(0x80 >> (end & 7));
        weaveChanged(1);
        redisplayAfterWeaveChange();
        redrawCrossSections(gScroll[0], gScroll[1]);
        return true;
    }
    return false;
}

void exposeSection(Widget, XtPointer client, XtPointer) {
    const int section = static_cast<int>(reinterpret_cast<intptr_t>(client));
    gLastFirst[section] = -1;
    drawWeaveCrossSection(section, -1, gScroll[0], gScroll[1]);
}

void crossSectionClick(Widget, XtPointer client, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress) return;
    const int section = static_cast<int>(reinterpret_cast<intptr_t>(client));
    const CrossSectionLayers &L = crossSectionLayerArrays[section];
    if (L.n <= 0) return;
    const int W = std::max(1, gDrawnCell[section][0]), H = std::max(1, gDrawnCell[section][1]);
    const int i = event->xbutton.x / std::max(1, W);
    const int layer = event->xbutton.y / std::max(1, H);
    toggleLayerCell(section, (i + gScroll[section]) % L.n, layer);
}

}  // namespace

void drawWeaveCrossSection(int section, int thread, int scrollX, int scrollY) {
    section &= 1;
    gScroll[0] = scrollX, gScroll[1] = scrollY;
    if (thread >= 0) gThread[section] = thread;
    const int groupSide = section == 0 ? 1 : 0;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    const bool sameCells = !gArea[section] || !XtIsRealized(gArea[section]) ||
                           (gDrawnCell[section][0] == sectionCellWidth() && gDrawnCell[section][1] == sectionCellHeight());
    if (first == gLastFirst[section] && thread >= 0 && sameCells) return;
    gLastFirst[section] = first;
    computeCrossSectionLayers(section, weaveState.weave, first, size, &crossSectionLayerArrays[section]);
    crossSectionDraw(section);
    stripDraw(section);
}

// A press on one of the weave editor's cross-section strips toggles the
// weave cell of the group thread drawn in the layer under the pointer.
void rulerStripPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!w || !event || event->type != ButtonPress) return;
    const int section = w == slot(kSlotWarpSection) ? 0 : w == slot(kSlotWeftSection) ? 1 : -1;
    StripGeometry g;
    if (section < 0 || !stripGeometry(section, &g)) return;
    const int along = section == 0 ? event->xbutton.x : event->xbutton.y;
    const int across = section == 0 ? event->xbutton.y : event->xbutton.x;
    const int cells = section == 0 ? int(std::floor(double(along - g.origin) / g.along))
                                   : int(std::floor(double(g.origin - 1 - along) / g.along));
    toggleLayerCell(section, g.first + cells - 2, across / g.across);
}

void redrawCrossSections(int scrollX, int scrollY) {
    for (int s = 0; s < 2; ++s) {
        const int n = s == 0 ? weaveState.picks : weaveState.ends;
        if (gThread[s] >= n) gThread[s] = 0;
        gLastFirst[s] = -1;
        drawWeaveCrossSection(s, -1, scrollX, scrollY);
    }
}

// The thread under the view's pointer changed: the sections follow.
void crossSectionsFollowPointer(int end, int pick) {
    if (end != gThread[1]) drawWeaveCrossSection(1, end, gScroll[0], gScroll[1]);
    if (pick != gThread[0]) drawWeaveCrossSection(0, pick, gScroll[0], gScroll[1]);
}

// Creation callback of the two drawing areas ("0" along a pick, "1" along an end).
void crossSectionCB(Widget w, XtPointer client, XtPointer) {
    const int section = client && static_cast<const char *>(client)[0] == '1' ? 1 : 0;
    gArea[section] = w;
    XtAddCallback(w, XmNexposeCallback, exposeSection, reinterpret_cast<XtPointer>(intptr_t(section)));
    XtAddEventHandler(w, ButtonPressMask, False, crossSectionClick, reinterpret_cast<XtPointer>(intptr_t(section)));
}
