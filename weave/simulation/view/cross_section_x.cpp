// The weave cross-section window: two drawing areas that cut the weave along
// the pick (0) and along the end (1) under the pointer, with the threads of
// one group stacked in layers; a click toggles the weave cell of the layer.
#include "simulation/view/fabric_view_x.h"

#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"

#include "colour/colour_tables.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"

#include "motifc/shmimage.h"
#include "pending/pending.h"
#include "shell/quillo.h"

#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

int crossSectionCellWidth = 16, crossSectionCellHeight = 12;

namespace {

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
    const int W = crossSectionCellWidth, H = crossSectionCellHeight;
    const int lw = std::max(1, std::min(W, H) / 2);
    Dimension aw = 0;
    XtVaGetValues(a, XmNwidth, &aw, nullptr);
    const int shown = std::min(L.n, int(aw) / std::max(1, W) + 1);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const int groupSide = section == 0 ? 1 : 0, crossSide = section == 0 ? 0 : 1;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    for (int k = 0; k < L.g; ++k) {
        const int colour = threadColourOf(groupSide, first + k);
        std::vector<XPoint> pts;
        for (int i = 0; i <= shown && i < L.n; ++i)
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
    for (int i = 0; i < shown && i < L.n; ++i) {
        const int j = (i + gScroll[section]) % L.n;
        XSetForeground(dpy, gc, colourPixel(threadColourOf(crossSide, j), 0));
        XFillArc(dpy, win, gc, i * W, L.at(0, j) * H, unsigned(std::max(1, W - 1)), unsigned(std::max(1, H - 1)), 0,
                 360 * 64);
    }
    XFreeGC(dpy, gc);
}

void exposeSection(Widget, XtPointer client, XtPointer) {
    const int section = static_cast<int>(reinterpret_cast<intptr_t>(client));
    gLastFirst[section] = -1;
    drawWeaveCrossSection(section, -1, gScroll[0], gScroll[1]);
}

void crossSectionClick(Widget w, XtPointer client, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress) return;
    const int section = static_cast<int>(reinterpret_cast<intptr_t>(client));
    (void)w;
    const CrossSectionLayers &L = crossSectionLayerArrays[section];
    if (L.n <= 0) return;
    const int W = crossSectionCellWidth, H = crossSectionCellHeight;
    const int i = event->xbutton.x / std::max(1, W);
    const int layer = event->xbutton.y / std::max(1, H);
    const int j = (i + gScroll[section]) % L.n;
    const int groupSide = section == 0 ? 1 : 0;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    for (int k = 0; k < L.g; ++k) {
        if (L.at(1 + k, j) != layer) continue;
        const int t = first + k;
        const int end = section == 0 ? j : t, pick = section == 0 ? t : j;
        BitMatrix &m = weaveState.weave;
        if (!m.bits || end >= m.width || pick >= m.height) return;
        saveUndoSnapshot();
        m.row(pick)[end >> 3] ^= uint8_t(0x80 >> (end & 7));
        weaveChanged(1);
        redisplayAfterWeaveChange();
        redrawCrossSections(gScroll[0], gScroll[1]);
        return;
    }
}

}  // namespace

void drawWeaveCrossSection(int section, int thread, int scrollX, int scrollY) {
    section &= 1;
    gScroll[0] = scrollX, gScroll[1] = scrollY;
    if (thread >= 0) gThread[section] = thread;
    const int groupSide = section == 0 ? 1 : 0;
    int first = 0, size = 1;
    groupOf(groupSide, gThread[section], &first, &size);
    if (first == gLastFirst[section] && thread >= 0) return;
    gLastFirst[section] = first;
    computeCrossSectionLayers(section, weaveState.weave, first, size, &crossSectionLayerArrays[section]);
    crossSectionDraw(section);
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
