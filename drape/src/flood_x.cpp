// Flood regions on the screen: the flood window, the seed mouse and the
// part edges (drape/flood_x.h). The rules are in flood.cpp.
#include <Xm/XmAll.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drape/flood.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

namespace {

Widget areaFlood() { return drapeWidget(kWidgetImageArea); }

int toleranceScale()
{
    int v = kFloodToleranceStart;
    if (Widget s = drapeWidget(kWidgetFloodTolerance)) XmScaleGetValue(s, &v);
    return std::clamp(v, 0, kFloodToleranceMax);
}

void setToleranceScale(int v)
{
    if (Widget s = drapeWidget(kWidgetFloodTolerance)) XmScaleSetValue(s, std::clamp(v, 0, kFloodToleranceMax));
}

// The screen rectangle of an image box (one screen pixel of margin).
void screenBox(int x, int y, int w, int h, int *sx, int *sy, int *sw, int *sh)
{
    double z = getZoom();
    long x0 = std::lround(std::floor(x * z)) - getSbx() + getImageXoffset() - 1;
    long y0 = std::lround(std::floor(y * z)) - getSby() + getImageYoffset() - 1;
    long x1 = std::lround(std::ceil((int64_t(x) + w) * z)) - getSbx() + getImageXoffset() + 1;
    long y1 = std::lround(std::ceil((int64_t(y) + h) * z)) - getSby() + getImageYoffset() + 1;
    *sx = int(x0), *sy = int(y0), *sw = int(x1 - x0), *sh = int(y1 - y0);
}

void areaSizeFlood(int *w, int *h)
{
    Dimension aw = 0, ah = 0;
    if (areaFlood()) XtVaGetValues(areaFlood(), XmNwidth, &aw, XmNheight, &ah, nullptr);
    *w = aw, *h = ah;
}

// Edge points of a bitmap (image pixel (x, y) at bit (x - ox, y - oy)) over a
// screen rectangle: a set pixel is drawn where one of its four screen
// neighbours maps to an unset pixel or leaves the image.
void drawEdges(GC gc, const DrapeBitmap *b, int ox, int oy, int bx, int by, int bw, int bh, int x, int y, int w, int h)
{
    Widget a = areaFlood();
    if (!a || !XtIsRealized(a) || !gc || !b || !b->bits) return;
    int sx, sy, sw, sh;
    screenBox(bx, by, bw, bh, &sx, &sy, &sw, &sh);
    int aw, ah;
    areaSizeFlood(&aw, &ah);
    int x0 = std::max({sx, x, 0}), y0 = std::max({sy, y, 0});
    int x1 = std::min({sx + sw, x + w, aw}), y1 = std::min({sy + sh, y + h, ah});
    if (x1 <= x0 || y1 <= y0) return;
    double z = getZoom();
    int iw = getImageX(), ih = getImageY();
    int offX = getSbx() - getImageXoffset(), offY = getSby() - getImageYoffset();
    auto ix = [&](int s) { return int(std::floor((s + offX) / z)); };
    auto iy = [&](int s) { return int(std::floor((s + offY) / z)); };
    auto on = [&](int px, int py) { return px >= 0 && py >= 0 && px < iw && py < ih && pixelOn(b, px - ox, py - oy); };
    std::vector<XPoint> pts;
    std::vector<int> colX(size_t(x1 - x0 + 2));
    for (int s = x0 - 1; s <= x1; s++) colX[size_t(s - x0 + 1)] = ix(s);
    for (int s = y0; s < y1; s++) {
        int py = iy(s), pyUp = iy(s - 1), pyDown = iy(s + 1);
        if (py < 0 || py >= ih) continue;
        for (int t = x0; t < x1; t++) {
            int px = colX[size_t(t - x0 + 1)];
            if (!on(px, py)) continue;
            if (!on(colX[size_t(t - x0)], py) || !on(colX[size_t(t - x0 + 2)], py) || !on(px, pyUp) || !on(px, pyDown))
                pts.push_back({short(t), short(s)});
        }
    }
    Display *d = XtDisplay(a);
    for (size_t i = 0; i < pts.size(); i += 16000)
        XDrawPoints(d, XtWindow(a), gc, pts.data() + i, int(std::min<size_t>(16000, pts.size() - i)), CoordModeOrigin);
}

// Finish is the flood window's default button: Return in the window
// finishes the region. Escape does the same: the window has no other way
// to close, and finishing keeps the parts made (an Escape that only closed
// it would leave the region half made with no window to end it).
void setFinishDefault()
{
    Widget w = drapeWidget(kWidgetFloodWindow);
    if (!w) return;
    Widget finish = XtNameToWidget(w, "floodFinish");
    Widget now = nullptr, cancel = nullptr;
    XtVaGetValues(w, XmNdefaultButton, &now, XmNcancelButton, &cancel, nullptr);
    if (finish && now != finish) XtVaSetValues(w, XmNdefaultButton, finish, nullptr);
    if (finish && cancel != finish) XtVaSetValues(w, XmNcancelButton, finish, nullptr);
}

void drawAllEdges(int region)
{
    int aw, ah;
    areaSizeFlood(&aw, &ah);
    drawFloodPartEdges(region, 0, 0, aw, ah);
    if (areaFlood() && XtIsRealized(areaFlood())) XFlush(XtDisplay(areaFlood()));
}

}  // namespace

void drawFloodPartEdges(int region, int x, int y, int w, int h)
{
    if (region < 0 || region > kMaxRegions) return;
    const DrapeRegion *g = getRegionPointer()[region];
    if (!g || g->polygon) return;
    bool selected = region == getRegionSelected();
    if (g->floodDone) {
        drawEdges(regionGC(selected ? 1 : 2), &g->mask, g->floodBox.x, g->floodBox.y, g->floodBox.x, g->floodBox.y,
                  g->floodBox.width, g->floodBox.height, x, y, w, h);
        return;
    }
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts; i++) {
        const FloodPart *f = g->floodParts[i];
        if (!f || f->removed || f->boxWidth <= 0) continue;
        GC gc = regionGC(i == g->currentFloodPart ? 1 : 2);
        drawEdges(gc, &f->bitmap, 0, 0, f->boxX, f->boxY, f->boxWidth, f->boxHeight, x, y, w, h);
    }
}

void initFloodFillCB(Widget, XtPointer, XtPointer)
{
    int mode = getMode();
    if (regionEditor().lock || (mode != NoRegions && mode != EditRegions)) return;
    if (getPLastRegion() + 1 >= kMaxRegions) return;
    setFinishDefault();
    if (startFloodRegion()) redrawMappingListSize();
}

void floodButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonPress) return;
    unsigned b = ev->xbutton.button;
    if (b == Button4 || b == Button5) return;
    ImagePoint p = imagePointOf(ev->xbutton.x, ev->xbutton.y);
    if (outsideImage(p.x, p.y)) return;
    if (b == Button1) {
        DrapeWork work(1138);
        int part = addFloodSeed(p.x, p.y, toleranceScale());
        if (part < 0) return;
        DrapeRegion *g = floodRegion();
        setToleranceScale(g->floodParts[part]->tolerance);
        // The part before the current one is drawn in the region colour now.
        redrawImageView();
        drawAllEdges(getRegionSelected());
    } else if (b == Button3) {
        clearFloodPartAt(p.x, p.y);
    }
}

void colorTransCB(Widget, XtPointer, XtPointer)
{
    DrapeRegion *g = floodRegion();
    if (!g || g->floodDone || g->currentFloodPart < 0 || g->currentFloodPart >= g->floodPartCount) return;
    const FloodPart *f = g->floodParts[g->currentFloodPart];
    int ox = f->boxX, oy = f->boxY, ow = f->boxWidth, oh = f->boxHeight;
    DrapeWork work(1138);
    if (!setFloodTolerance(toleranceScale())) return;
    int x0 = std::min(ox, f->boxX), y0 = std::min(oy, f->boxY);
    int x1 = std::max(ox + ow, f->boxX + f->boxWidth), y1 = std::max(oy + oh, f->boxY + f->boxHeight);
    if (regionEditorHooks().repaintImageRect) regionEditorHooks().repaintImageRect(x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2);
}

void endFloodFillCB(Widget, XtPointer, XtPointer)
{
    int mode = getMode();
    Widget window = drapeWidget(kWidgetFloodWindow);
    // Outside the flood modes there is no region to finish; the window
    // still closes (it cannot stay open with buttons that do nothing).
    if (mode != NewFlood && mode != EditFlood) {
        if (window && XtIsManaged(window)) XtUnmanageChild(window);
        return;
    }
    int region = getRegionSelected();
    finishFloodRegion();
    if (window && XtIsManaged(window)) XtUnmanageChild(window);
    DrapeRegion *g = region >= 0 && region <= kMaxRegions ? getRegionPointer()[region] : nullptr;
    if (g && g->rendered) renderRegionNow(region);
    redrawMappingListSize();
    redrawImageView();
}

void editFloodRegion(int region, int x, int y)
{
    setFinishDefault();
    if (!reopenFloodRegion(region, x, y)) return;
    DrapeRegion *g = getRegionPointer()[region];
    if (g->currentFloodPart >= 0 && g->currentFloodPart < g->floodPartCount && g->floodParts[g->currentFloodPart])
        setToleranceScale(g->floodParts[g->currentFloodPart]->tolerance);
    redrawImageView();
}
