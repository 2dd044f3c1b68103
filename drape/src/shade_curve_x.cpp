// mantel's shade curve editor on the screen: the 128 x 128 drawing area
// (widget 9) in its frame (widget 8) at the bottom of the side holder, its
// drawing and the mouse handlers the interaction modes install on it.
#include <Xm/XmAll.h>

#include "drape/display_colours_x.h"
#include "drape/mantel.h"
#include "drape/shade_curve_x.h"
#include "drape/view.h"
#include "drape/shade_curve.h"
#include "drape/undo.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"
#include "motifc/xhelpers.h"

namespace {

// Null when the selected index lies outside 0 to getPLastRegion() - 1, so callers must test the
// result.
DrapeRegion *selectedRegion()
{
    int r = getRegionSelected();
    return r >= 0 && r < getPLastRegion() ? getRegionPointer()[r] : nullptr;
}

// Points into the region's own data for the current map, so a drag edits the curve in place.
// getCurMap() must be a valid index into maps.
int32_t *selectedCurve()
{
    DrapeRegion *g = selectedRegion();
    return g ? g->maps[getCurMap()].shadeCurve : nullptr;
}

void drawCurve()
{
    Widget w = drapeWidget(kWidgetShadeCurve);
    // An unrealized widget has no window to draw in yet.
    if (!w || !XtIsRealized(w)) return;
    Display *d = XtDisplay(w);
    Window win = XtWindow(w);
    GC gc = drapeDisplay.gc;
    Pixel fg = drapeDisplay.black;
    XtVaGetValues(w, XmNforeground, &fg, nullptr);
    XClearArea(d, win, 0, 0, 0, 0, False);
    XSetForeground(d, gc, fg);
    XDrawRectangle(d, win, gc, 0, 0, kCurveAreaSize - 1, kCurveAreaSize - 1);
    // Without a selected region the area keeps just its frame.
    const int32_t *c = selectedCurve();
    if (!c) return;
    int s[3][4];
    curveSegments(c, s);
    for (auto &l : s) XDrawLine(d, win, gc, l[0], l[1], l[2], l[3]);
    const ShadeCurveEditor &e = shadeCurveEditor();
    for (int h = 1; h <= 2; h++) {
        const int half = kCurveHandleSize / 2;
        int x = curveHandleDrawn(curveScreenX(c[2 * h])) - half, y = curveHandleDrawn(curveScreenY(c[2 * h + 1])) - half;
        XFillRectangle(d, win, gc, x, y, kCurveHandleSize, kCurveHandleSize);
        // The selected handle gets two rings, white inside and the selection colour outside, each
        // one pixel further out. The foreground is restored afterwards because the next handle is
        // filled with the same GC.
        if (h == e.selected) {
            XSetForeground(d, gc, drapeDisplay.white);
            XDrawRectangle(d, win, gc, x - 1, y - 1, kCurveHandleSize + 1, kCurveHandleSize + 1);
            const int *c = getSelectedCol();
            DrapeColour sel{c[0], c[1], c[2], 0};
            XSetForeground(d, gc, pixelFromRgb(&sel));
            XDrawRectangle(d, win, gc, x - 2, y - 2, kCurveHandleSize + 3, kCurveHandleSize + 3);
            XSetForeground(d, gc, fg);
        }
    }
    XFlush(d);
}

}  // namespace

// The handle number during a drag, -1 once the button is released.
int shadeCurveGrabbed() { return shadeCurveEditor().grabbed; }

void exposeGammaCB(Widget, XtPointer, XtPointer) { drawCurve(); }

void showShadeCurveEditor()
{
    Widget holder = drapeWidget(kWidgetShadeCurveHolder);
    if (!holder) return;
    int mode = getMode();
    const DrapeRegion *g = selectedRegion();
    // Shown only outside modes 0 and 1, with a region selected whose current map has a mode above
    // 0. If already visible it is still redrawn, as the selection may have changed.
    bool on = mode != 0 && mode != 1 && g && g->maps[getCurMap()].mode > 0;
    if (on) {
        if (!XtIsManaged(holder)) XtManageChild(holder);
        drawCurve();
    } else if (XtIsManaged(holder)) {
        XtUnmanageChild(holder);
    }
}

void shadeCurveButtonEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    ShadeCurveEditor &e = shadeCurveEditor();
    int32_t *c = selectedCurve();
    if (ev->type == ButtonPress) {
        if (!c || ev->xbutton.button != Button1) return;
        int h = curveHandleAt(c, ev->xbutton.x, ev->xbutton.y);
        if (h < 0) return;
        // Taken before any motion changes the points, so the snapshot holds the curve as it was
        // before the drag. A press that misses both handles returns earlier and takes none.
        takeSnapshot(getRegionSelected(), kSnapRegion);
        e.grabbed = e.selected = h;
        drawCurve();
        return;
    }
    if (ev->type != ButtonRelease || e.grabbed < 0) return;
    // Cleared before the curve is tested, so the grab ends even if the region has gone meanwhile.
    // The selected handle stays highlighted.
    e.grabbed = -1;
    drawCurve();
    if (!c) return;
    // The map is recalculated before the region is redrawn, and only on release; motion just edits
    // and redraws the curve.
    recalcGammaMap(getRegionSelected(), getCurMap());
    redrawRegionArea(getRegionSelected(), 1);
}

void shadeCurveMotionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    ShadeCurveEditor &e = shadeCurveEditor();
    int32_t *c = selectedCurve();
    if (e.grabbed < 0 || !c || ev->type != MotionNotify) return;
    // A refused or unchanged position leaves the curve alone and skips the redraw.
    if (dragCurveHandle(c, e.grabbed, ev->xmotion.x, ev->xmotion.y)) drawCurve();
}
