// mantel's image view: the drawing area 90 in its scrolled window, rendered
// strip by strip into the off-screen image, zoom, fit, scrolling, the image
// offset, multiplication, view mode, model view, transparency, keys and the
// mouse wheel.
#include "drape/view.h"
#include "drape/labels_x.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/textures_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xhelpers.h"

namespace {

// Shows the picture in a Motif drawing area and keeps zoom, scroll bars, offsets and window
// contents in step. Zoom requests from keys, wheel and menu pick an item of the zoom box; its
// callback sets the zoom and calls refreshView, which lays out the bars and redraws.
// renderImageArea does the drawing for exposes, scrolls and full redraws alike, working in window
// coordinates. Two pieces of shared state need care: gLayoutFactor is the zoom the present layout
// was made for, and gLastSbx and gLastSby are the scroll positions last noted as drawn, from which
// a scroll works out how far to shift the pixels.
bool gSetUp = false;
// Goes off when the picture is fitted, and is saved and restored with a project's view.
bool gOffsetOn = false;
// The last pointer position seen in the area, in window pixels; relayout keeps the picture point
// under it in place when the zoom changes.
int gPointerX = 0, gPointerY = 0;
int gLastSbx = 0, gLastSby = 0;
double gLayoutFactor = 0;  // the zoom factor of the last layout or fit
int gRefreshCount = 0;

Widget imageArea() { return drapeWidget(kWidgetImageArea); }

// The test for a realized widget comes before the viewable test, because the area has no window
// until then.
bool areaReady(Widget area) { return area && XtIsRealized(area) && isWidgetViewable(area); }

Widget scrollBar(bool vertical)
{
    Widget area = imageArea();
    if (!area || !XtParent(area)) return nullptr;
    // The bars are looked up by name each time, so callers must expect null while the scrolled
    // window or its bars do not exist.
    return XtNameToWidget(XtParent(area), vertical ? "vScroll" : "hScroll");
}

// The zoom radio box and the offset toggle, found by name in the main window.
Widget namedWidget(const char *name)
{
    Widget top = drapeWidget(kWidgetTopLevel);
    return top ? XtNameToWidget(top, name) : nullptr;
}
Widget zoomBox() { return namedWidget("*zoomBox"); }
Widget offsetToggle() { return namedWidget("*offsetToggle"); }

void areaSize(int *w, int *h)
{
    Dimension aw = 0, ah = 0;
    if (Widget a = imageArea()) XtVaGetValues(a, XmNwidth, &aw, XmNheight, &ah, nullptr);
    *w = aw;
    *h = ah;
}

// The rendered extent: fitted, or zoomed by the code.
void extent(int *w, int *h)
{
    // In window pixels and without the image offsets, which relayout and renderImageArea add
    // themselves.
    if (getFullImage()) {
        *w = getFullImageWid();
        *h = getFullImageHei();
    } else {
        *w = renderedExtent(getImageX(), getImageZoom(), getFilterImage());
        *h = renderedExtent(getImageY(), getImageZoom(), getFilterImage());
    }
}

void putStrip(void *context, int dx, int dy, int w, int h)
{
    // The context is renderImageArea's origin array: window x, window y and the window id. X
    // resource ids fit in 29 bits, so the id survives being stored as an int.
    int *origin = static_cast<int *>(context);
    putSharedImage(static_cast<Window>(origin[2]), 0, 0, origin[0] + dx, origin[1] + dy, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
}

void selectZoomItem(int item) { setRadioBoxChoice(zoomBox(), item, 1, 1); }

// Without the callback only the menu display moves. With it the entry's activate callback runs, as
// if the user had chosen it. If there is no menu, changeViewModeCB is called directly with the
// number as text.
void selectViewItem(int item, bool callback)
{
    Widget choice = drapeWidget(kWidgetViewMode);
    if (!choice) {
        if (callback) {
            char text[8];
            snprintf(text, sizeof text, "%d", item);
            changeViewModeCB(nullptr, text, nullptr);
        }
        return;
    }
    setOptionMenuIndex(choice, item);
    Widget sub = nullptr;
    XtVaGetValues(choice, XmNsubMenuId, &sub, nullptr);
    WidgetList kids = nullptr;
    Cardinal count = 0;
    if (sub) XtVaGetValues(sub, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    // The cast turns a negative item into a large number, so this one comparison rejects items off
    // both ends.
    if (callback && static_cast<Cardinal>(item) < count) XtCallCallbacks(kids[item], XmNactivateCallback, nullptr);
}

// Notes the scroll positions (the origin of the next scroll's copy).
void noteScroll()
{
    gLastSbx = getSbx();
    gLastSby = getSby();
}

// The image offset as the switch says: the global offsets at the zoom, or
// none; the toggle shows the switch.
void applyImageOffset()
{
    // The offsets depend on the zoom, so this has to run again after a zoom change and before
    // relayout, which adds them to the scroll range.
    if (gOffsetOn) {
        int o[4];
        drapeImageOffsets(getOffsetXGlobal(), getOffsetYGlobal(), getZoom(), o);
        setImageOffset(o[0], o[1], o[2], o[3]);
    } else {
        setImageOffset(0, 0, 0, 0);
    }
    // The last argument keeps the toggle's callback from running, which could flip the switch
    // again.
    if (Widget t = offsetToggle()) XmToggleButtonSetState(t, gOffsetOn, False);
}

// Works out range, slider and position of both bars from the extent, the offsets and the visible
// size. An extent of 1000 without offsets in a window 400 wide gives maximum 1000 and slider 400,
// so the position can run from 0 to 600. Nothing is drawn here; callers redraw.
void relayout()
{
    Widget area = imageArea();
    if (!area || !getShowImageData()) return;
    int visW, visH, extW, extH;
    areaSize(&visW, &visH);
    extent(&extW, &extH);
    Widget bars[2] = {scrollBar(false), scrollBar(true)};
    int maxima[2], sliders[2], values[2];
    // The factor the view was laid out with last (the fitted one after
    // fit), so the point under the pointer stays there.
    const double before = gLayoutFactor > 0 ? gLayoutFactor : getZoom2();
    for (int v = 0; v < 2; v++) {
        int visible = v ? visH : visW;
        int start = v ? getImageYoffset() : getImageXoffset();
        int end = v ? getEndYoffset() : getEndXoffset();
        // The factors 1 - v and v pick the width for the horizontal bar (v = 0) and the height for
        // the vertical one (v = 1). Motif needs a maximum above the minimum 0, hence the lower
        // limit of 1.
        maxima[v] = std::max(1, extW * (1 - v) + extH * v + start + end);
        sliders[v] = std::clamp(visible, 1, maxima[v]);
        int old = v ? getSby() : getSbx();
        int pointer = v ? gPointerY : gPointerX;
        // A fitted picture has nothing to scroll. Otherwise the old position, the pointer and the
        // two zoom factors go into the new position.
        values[v] = getFullImage() ? 0 : drapeRelayoutScroll(old, pointer, getZoom(), before, maxima[v], sliders[v]);
    }
    // The new layout is the current one before the bars change: showing or
    // hiding a bar resizes the area, and the relayout that this runs must
    // not apply the zoom change a second time.
    setSbx(values[0]);
    setSby(values[1]);
    setOldImageZoom(getImageZoom());
    gLayoutFactor = getZoom();
    noteScroll();
    for (int v = 0; v < 2; v++)
        if (Widget bar = bars[v]) {
            XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, maxima[v], XmNsliderSize, sliders[v], XmNvalue, values[v],
                          XmNpageIncrement, std::max(1, sliders[v]), XmNincrement, std::max(1, sliders[v] / 10),
                          nullptr);
            manageWidget(bar, !getFullImage());
        }
}

void renderQueuedExposes(Widget area, int type)
{
    // For Expose, the exposes already queued for the window are drawn at once. For GraphicsExpose,
    // the answer of the server to an XCopyArea is collected and the areas it could not copy are
    // drawn.
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    XEvent ev;
    if (type == Expose) {
        while (XCheckTypedWindowEvent(d, win, Expose, &ev))
            renderImageArea(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height, win, getImageZoom());
        return;
    }
    // The server sends its answer after the copy request; without this round trip the queue could
    // still be empty when it is searched.
    XSync(d, False);
    struct Match {
        static Bool graphics(Display *, XEvent *e, XPointer w)
        {
            // A copy is answered by a series of GraphicsExpose events or by one NoExpose. Both
            // types must be taken in queue order, so a predicate is used instead of a search for a
            // single type.
            return (e->type == GraphicsExpose || e->type == NoExpose) && e->xany.window == *reinterpret_cast<Window *>(w);
        }
    };
    while (XCheckIfEvent(d, &ev, Match::graphics, reinterpret_cast<XPointer>(&win))) {
        if (ev.type == NoExpose) break;
        renderImageArea(ev.xgraphicsexpose.x, ev.xgraphicsexpose.y, ev.xgraphicsexpose.width,
                        ev.xgraphicsexpose.height, win, getImageZoom());
        // The count tells how many more events of the series follow; 0 marks the last one.
        if (ev.xgraphicsexpose.count == 0) break;
    }
}

void motionEH(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type == MotionNotify) {
        gPointerX = ev->xmotion.x;
        gPointerY = ev->xmotion.y;
    }
}

void wheelEH(Widget w, XtPointer, XEvent *ev, Boolean *)
{
    // A press moves the keyboard focus to the area, so that the view's keys work after a click.
    // The zoom acts on the release.
    if (ev->type == ButtonPress) {
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
        return;
    }
    // A wheel notch arrives as press and release of button 4 or 5, and without Ctrl it is left
    // alone.
    if (ev->type != ButtonRelease || !(ev->xbutton.state & ControlMask)) return;
    unsigned b = ev->xbutton.button;
    if (b != Button4 && b != Button5) return;
    // The zoom should keep the point under the wheel in place, so the position is taken from this
    // event rather than from the last motion.
    gPointerX = ev->xbutton.x;
    gPointerY = ev->xbutton.y;
    // The comparison of two truths swaps the direction: Button4 zooms in normally, and with
    // reverseWheelZoom set Button5 does.
    bool in = (b == Button4) != (drapeSettings().reverseWheelZoom != 0);
    if (in) zoomIn();
    else zoomOut();
}

int callNumber(XtPointer client)
{
    // Callbacks pass their number as text, so "2" gives 2; missing client data reads as 0.
    const char *c = static_cast<const char *>(client);
    return c ? atoi(c) : 0;
}

bool toggleSet(Widget w, XtPointer call)
{
    // The callback's own record is used if there is one; a call made without it asks the widget.
    if (call) return static_cast<XmToggleButtonCallbackStruct *>(call)->set != 0;
    return w && XmIsToggleButton(w) && XmToggleButtonGetState(w);
}

}  // namespace

// ---- rendering ----

double zoomFactor() { return getZoom(); }

// Draws one rectangle given in window coordinates. It is cut to the part covered by the picture,
// which is rendered strip by strip and put through putStrip; whatever else of the rectangle lies
// in the window is cleared. The last argument is not used: the zoom comes from getZoom.
void renderImageArea(int x, int y, int width, int height, Window window, int)
{
    Widget area = imageArea();
    const unsigned char *picture = getViewImageData();
    if (!area || !window || !picture || width <= 0 || height <= 0) return;
    Display *d = XtDisplay(area);
    int winW, winH, extW, extH;
    areaSize(&winW, &winH);
    extent(&extW, &extH);
    // The window position of the picture's top left corner. With an offset of 50 and a scroll
    // position of 120 it is -70, so 70 pixels lie outside on the left.
    int left = getImageXoffset() - getSbx(), top = getImageYoffset() - getSby();
    int x0 = std::max({x, left, 0}), y0 = std::max({y, top, 0});
    int x1 = std::min({x + width, left + extW, winW}), y1 = std::min({y + height, top + extH, winH});
    if (x1 > x0 && y1 > y0) {
        XImage *img = offscreenImage.image;
        // The strip image must be as wide as the piece to draw. Resizing can replace it, so the
        // pointer is read again.
        if (img && x1 - x0 > img->width) {
            resizeSharedImage();
            img = offscreenImage.image;
        }
        if (img) {
            setRenderByteOrder(img->byte_order == MSBFirst);
            DrapeRenderTarget target{reinterpret_cast<unsigned char *>(img->data), img->bytes_per_line,
                                     img->bits_per_pixel / 8, img->width, std::min(img->height, kDrapeStripRows)};
            DrapeRenderSource source{picture, getImageX(), getImageY(), extH, getZoom(), drapeDisplay.dpiX,
                                     drapeDisplay.dpiY};
            int origin[3] = {x0, y0, static_cast<int>(window)};
            // Subtracting left and top turns window positions into positions in the zoomed
            // picture: with left at -70, window column 0 is picture column 70. At least one
            // processor is used, whatever the setting says.
            drapeRenderRect(target, source, x0 - left, y0 - top, x1 - x0, y1 - y0,
                            std::max(1, drapeSettings().processors), drapeUsingShm, putStrip, origin);
        }
    }
    // The margins around the image inside the rectangle.
    int rx1 = std::min(x + width, winW), ry1 = std::min(y + height, winH);
    int il = std::max(left, 0), it = std::max(top, 0);
    int ir = std::min(left + extW, winW), ib = std::min(top + extH, winH);
    // Each margin is cut to the requested rectangle. An empty one must not reach XClearArea, which
    // takes a width or height of 0 to mean up to the window's edge.
    auto clear = [&](int cx0, int cy0, int cx1, int cy1) {
        cx0 = std::max(cx0, x), cy0 = std::max(cy0, y), cx1 = std::min(cx1, rx1), cy1 = std::min(cy1, ry1);
        if (cx1 > cx0 && cy1 > cy0) XClearArea(d, window, cx0, cy0, cx1 - cx0, cy1 - cy0, False);
    };
    // The bands above and below take the full width; left and right run just between them, so the
    // four do not overlap.
    clear(0, 0, winW, it);              // above
    clear(0, ib, winW, winH);           // below
    clear(0, it, il, ib);               // left
    clear(ir, it, winW, ib);            // right
}

void clearImageArea()
{
    Widget area = imageArea();
    // Width and height 0 clear the whole window. False asks for no Expose event, so the area stays
    // blank until something else draws it.
    if (area && XtIsRealized(area)) XClearArea(XtDisplay(area), XtWindow(area), 0, 0, 0, 0, False);
}

void redrawImageView()
{
    Widget area = imageArea();
    if (!areaReady(area)) return;
    int w, h, value = 0;
    areaSize(&w, &h);
    // The bars hold the current position, so it is read back from them; a hidden bar leaves the
    // stored position unchanged.
    if (Widget bar = scrollBar(false); bar && XtIsManaged(bar)) {
        XtVaGetValues(bar, XmNvalue, &value, nullptr);
        setSbx(getFullImage() ? 0 : value);
    }
    if (Widget bar = scrollBar(true); bar && XtIsManaged(bar)) {
        XtVaGetValues(bar, XmNvalue, &value, nullptr);
        setSby(getFullImage() ? 0 : value);
    }
    if (getFullImage()) setSbx(0), setSby(0);
    drawLabels();
    renderImageArea(0, 0, w, h, XtWindow(area), getImageZoom());
    // The overlay comes after the picture, which would otherwise paint over it.
    drawRegionOverlay();
    // The window now shows this scroll position, so the next scroll can measure its shift from it.
    noteScroll();
}

void redrawImageRect(int x, int y, int width, int height)
{
    Widget area = imageArea();
    if (!areaReady(area)) return;
    x = std::max(0, x), y = std::max(0, y);
    // Takes picture pixels and converts them to window pixels. The start is cut down to a whole
    // pixel, so the size gets 2 extra: at zoom 1.5, x = 3 and width 5 cover 4.5 to 12, and the
    // result starts at 4 with width 8 + 2 = 10. The region overlay is not redrawn.
    double z = getZoom();
    int sx = static_cast<int>(x * z) - getSbx() + getImageXoffset();
    int sy = static_cast<int>(y * z) - getSby() + getImageYoffset();
    int sw = static_cast<int>(std::ceil(width * z)) + 2, sh = static_cast<int>(std::ceil(height * z)) + 2;
    renderImageArea(sx, sy, sw, sh, XtWindow(area), getImageZoom());
}

void redrawRegionArea(int region, int)
{
    if (region < 0 || region > kMaxRegions) return;
    DrapeRegion *g = getRegionPointer()[region];
    if (!g) return;
    // The drape follows the region whatever the view shows (mend of a
    // plainly wrong result: re-rendered only in the drape views, an export
    // or a print made from the model's view wrote the drape as it was before
    // the edit).
    renderRegionNow(region);
}

void refreshRendering()
{
    // Unlike redrawImageView alone, this first rebuilds the view data for the present mode and
    // then shows it.
    gRefreshCount++;
    drawLabels();
    fillRefreshData(getViewMode(), drapeDisplay.dpiX, drapeDisplay.dpiY);
    redrawImageView();
}

int drapeRenderingRefreshCount() { return gRefreshCount; }

void refreshView(int mode)
{
    if (mode == 2) {
        // The number 1 leaves the offset switch as it is unless fit forces it off, recomputes the
        // offsets for the new zoom and lays out the bars. That callback does not redraw for 1, so
        // the picture is drawn once, below.
        setImgOffsetCB(imageArea(), const_cast<char *>("1"), nullptr);
    } else {
        fillRefreshData(getViewMode(), drapeDisplay.dpiX, drapeDisplay.dpiY);
        if (getFullImage()) fitImageToWindow();
        else relayout();
    }
    redrawImageView();
}

void fitImageToWindow()
{
    setFullImage(true);
    // The offsets must go before the size is set: a fitted picture has no scroll bars to reach a
    // part pushed out by them.
    if (gOffsetOn) {
        gOffsetOn = false;
        setImageOffset(0, 0, 0, 0);
        if (Widget t = offsetToggle()) XmToggleButtonSetState(t, False, False);
    }
    Widget area = imageArea();
    // The size to fit into is that of the scrolled window, not of the drawing area, because in fit
    // mode the area itself is shrunk to the fitted picture.
    Widget sw = area ? XtParent(area) : nullptr;
    Dimension w = 0, h = 0;
    if (sw) XtVaGetValues(sw, XmNwidth, &w, XmNheight, &h, nullptr);
    int fw, fh;
    fittedSize(getImageX(), getImageY(), w, h, &fw, &fh);
    setFullImageSize(fw, fh);
    for (bool v : {false, true})
        if (Widget bar = scrollBar(v)) manageWidget(bar, 0);
    setSbx(0);
    setSby(0);
    // The fitted factor becomes the base for the next relayout, so that a zoom step out of fit
    // scales from what was on screen.
    gLayoutFactor = getZoom();
    noteScroll();
}

// From fit the steps start at the fitted size: zoom out never enlarges and
// zoom in never reduces.
void zoomIn()
{
    // A negative item means there is no further step, and the zoom stays.
    int item = getFullImage() ? drapeZoomItemFromFit(getZoom(), true) : drapeZoomInItem(getImageZoom());
    if (item >= 0) selectZoomItem(item);
}

void zoomOut()
{
    int item = getFullImage() ? drapeZoomItemFromFit(getZoom(), false) : drapeZoomOutItem(getImageZoom());
    if (item >= 0) selectZoomItem(item);
}

void pageScroll(int vertical, int direction)
{
    if (getFullImage()) return;
    Widget bar = scrollBar(vertical != 0);
    if (!bar) return;
    int value = 0, slider = 1, maximum = 1, inc = 1, page = 1;
    XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &maximum, XmNincrement, &inc,
                  XmNpageIncrement, &page, nullptr);
    // Moves by half a slider within 0 and maximum - slider. With slider 400, maximum 1000 and
    // position 100, forward gives 300 and back gives 0.
    value = direction < 0 ? std::max(0, value - slider / 2) : std::min(maximum - slider, value + slider / 2);
    // True makes the bar run its value callback, through which the picture follows.
    XmScrollBarSetValues(bar, value, slider, inc, page, True);
    noteScroll();
}

void drawImageLine(Widget w, GC gc, int x1, int y1, int x2, int y2)
{
    if (!w || !XtIsRealized(w)) return;
    // The ends are picture positions. Scroll and offset are applied before the value is cut to a
    // whole pixel, in the same way as for drawImageCircle.
    double z = getZoom();
    auto sx = [&](int x) { return static_cast<int>(x * z - getSbx() + getImageXoffset()); };
    auto sy = [&](int y) { return static_cast<int>(y * z - getSby() + getImageYoffset()); };
    XDrawLine(XtDisplay(w), XtWindow(w), gc, sx(x1), sy(y1), sx(x2), sy(y2));
}

void drawImageCircle(Widget w, GC gc, int x, int y, int diameter)
{
    if (!w || !XtIsRealized(w)) return;
    double z = getZoom();
    int cx = static_cast<int>(x * z - getSbx() + getImageXoffset());
    int cy = static_cast<int>(y * z - getSby() + getImageYoffset());
    // The centre is scaled with the zoom, while the diameter is in window pixels and keeps its
    // size. X measures arcs in 64ths of a degree, so a full circle is 360 * 64 = 23040.
    XDrawArc(XtDisplay(w), XtWindow(w), gc, cx - diameter / 2, cy - diameter / 2, diameter, diameter, 0, 23040);
}

void setImageViewTitle() { updateDrapeWindowTitle(drapeShownFile().empty() ? nullptr : drapeShownFile().c_str(), 1); }

// ---- set-up and expose ----

void setUpImageWindow()
{
    // Runs once, since a second pass would reset the labels and the transparency. The flag is set
    // only after the area is found, so a call that comes too early can be repeated.
    if (gSetUp) return;
    Widget area = imageArea();
    if (!area) return;
    gSetUp = true;
    XtAddEventHandler(area, KeyPressMask | KeyReleaseMask, False, drapeKeyHandler, nullptr);
    XtAddEventHandler(area, PointerMotionMask, False, motionEH, nullptr);
    XtAddEventHandler(area, ButtonPressMask | ButtonReleaseMask, False, wheelEH, nullptr);
    XtVaSetValues(area, XmNtraversalOn, True, nullptr);
    if (Widget t = drapeWidget(kWidgetModelViewToggle)) setModelView(XmToggleButtonGetState(t));
    else setModelView(true);
    setTransparencyMode(0);
    setTransparencyRGB(128, 128, 128);
    setLabelFontHei(40);
    setSpinEntryInt(11, 40);
    const DrapeSettings &s = drapeSettings();
    setSpinEntryInt(24, s.printTitleMm);
    setSpinEntrySensitive(24, s.printTitle != 0);
    if (Widget w = drapeWidget(kWidgetPageHeader)) {
        XtSetSensitive(w, s.printTitle != 0);
        setOptionMenuIndex(w, s.printSetting171);
    }
    for (int i = 0; i < kLabelCount; i++) {
        // The labels start at the left, 80 pixels apart: label 0 at y 0, label 1 at 80, label 2 at
        // 160. Fields 12 + i and 18 + i show x and y of label i.
        setLabelPos(i, 0, 2 * i * 40);
        setSpinEntryInt(12 + i, 0);
        setSpinEntryInt(18 + i, 2 * i * 40);
    }
    setSpinEntryInt(7, getOffsetXGlobalPtr());
    setSpinEntryInt(8, getOffsetYGlobalPtr());
    if (XtIsRealized(area)) XmProcessTraversal(area, XmTRAVERSE_CURRENT);
}

void initViewModeChoice(Widget choice)
{
    if (choice) setOptionMenuIndex(choice, getViewMode());
    // The model view toggle can be used from mode 2 up; changeViewModeCB and restoreProjectView
    // keep the same rule.
    if (Widget t = drapeWidget(kWidgetModelViewToggle)) XtSetSensitive(t, getViewMode() >= 2);
    Widget area = imageArea();
    // Tells the scrolled window which widgets are its bars and its work area, so that it lays them
    // out around the picture.
    if (area && XtParent(area) && XmIsScrolledWindow(XtParent(area)))
        XmScrolledWindowSetAreas(XtParent(area), scrollBar(false), scrollBar(true), area);
    setUpImageWindow();
}

void exposeImageCB(Widget w, XtPointer client, XtPointer call)
{
    Widget area = imageArea();
    if (!area) area = w;
    if (!gSetUp) setUpImageWindow();
    if (!areaReady(area) || !getShowImageData()) return;
    // The client number 2 asks for a new layout alone; with other numbers the picture is drawn.
    int n = callNumber(client);
    if (getFullImage()) {
        int ww, wh, fw, fh;
        Widget sw = XtParent(area);
        Dimension sww = 0, swh = 0;
        XtVaGetValues(sw, XmNwidth, &sww, XmNheight, &swh, nullptr);
        areaSize(&ww, &wh);
        fittedSize(getImageX(), getImageY(), sww, swh, &fw, &fh);
        // In fit mode the stored size is compared with the one the scrolled window now allows.
        // Equal sizes fall through to ordinary drawing, which also ends the chain of callbacks
        // that resizing the area can start.
        if (fw != getFullImageWid() || fh != getFullImageHei()) {
            // the drawing area takes the fitted size
            XClearWindow(XtDisplay(area), XtWindow(area));
            // The new size is stored before the area is resized, so a callback caused by the
            // resize finds both sizes equal. The limit of 1 is there because a widget may not have
            // zero width or height.
            setFullImageSize(fw, fh);
            XtVaSetValues(area, XmNwidth, Dimension(std::max(1, fw)), XmNheight, Dimension(std::max(1, fh)), nullptr);
            gLayoutFactor = getZoom();
            redrawImageView();
            setImageViewTitle();
            return;
        }
    }
    if (n == 2) {
        relayout();
        return;
    }
    XmDrawingAreaCallbackStruct *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (cb && cb->event && cb->event->type == Expose) {
        const XExposeEvent &e = cb->event->xexpose;
        // For a real expose just the uncovered rectangle is drawn, followed by those already
        // queued; a call without such an event redraws the whole view.
        renderImageArea(e.x, e.y, e.width, e.height, XtWindow(area), getImageZoom());
        renderQueuedExposes(area, Expose);
    } else {
        redrawImageView();
    }
    drawRegionOverlay();
    if (drawLabels()) redrawImageView();
}

void exposeScrollBarCB(Widget, XtPointer client, XtPointer call)
{
    // Client numbers 1 and 2 stand for the horizontal and the vertical bar; 3 just notes the
    // present position.
    int n = callNumber(client);
    if (n == 3) {
        noteScroll();
        return;
    }
    if (n != 1 && n != 2) return;
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    int value = cb ? cb->value : 0;
    if (!cb)
        if (Widget bar = scrollBar(n == 2)) XtVaGetValues(bar, XmNvalue, &value, nullptr);
    if (n == 1) setSbx(value);
    else setSby(value);
    Widget area = imageArea();
    // Without a window to draw in, the new position is kept and noted, so a later scroll does not
    // count this move again.
    if (!areaReady(area) || !getShowImageData()) {
        noteScroll();
        return;
    }
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    int w, h;
    areaSize(&w, &h);
    // The distance from the position last drawn, which decides whether old pixels can be reused.
    int moved = n == 1 ? getSbx() - gLastSbx : getSby() - gLastSby;
    int visible = n == 1 ? w : h;
    if (moved == 0) {
    } else if (std::abs(moved) < visible) {
        // The part still visible is copied inside the window and only the uncovered strip is
        // rendered. With 400 pixels visible and a move of 30, 370 are copied from 30 to 0 and the
        // strip from 370 is drawn; for -30 they go from 0 to 30 and the strip starts at 0.
        int keep = visible - std::abs(moved);
        if (n == 1) {
            int from = moved > 0 ? moved : 0, to = moved > 0 ? 0 : -moved;
            XCopyArea(d, win, win, drapeDisplay.gc, from, 0, keep, h, to, 0);
            renderImageArea(moved > 0 ? keep : 0, 0, std::abs(moved), h, win, getImageZoom());
        } else {
            int from = moved > 0 ? moved : 0, to = moved > 0 ? 0 : -moved;
            XCopyArea(d, win, win, drapeDisplay.gc, 0, from, w, keep, 0, to);
            renderImageArea(0, moved > 0 ? keep : 0, w, std::abs(moved), win, getImageZoom());
        }
    } else {
        renderImageArea(0, 0, w, h, win, getImageZoom());
    }
    noteScroll();
    XFlush(d);
    // Places that were hidden behind other windows could not be copied. The server reports them,
    // and they are rendered before the overlay goes on top.
    renderQueuedExposes(area, GraphicsExpose);
    drawRegionOverlay();
    if (drawLabels()) redrawImageView();
}

// ---- choices ----

void imageZoomCB(Widget w, XtPointer client, XtPointer call)
{
    // The View menu's entries: "+" zoom in, "-" zoom out, "f" fit.
    if (!w || !XmIsToggleButton(w)) {
        const char *c = static_cast<const char *>(client);
        if (c && *c == '+') zoomIn();
        else if (c && *c == '-') zoomOut();
        else if (c && *c == 'f') selectZoomItem(0);
        return;
    }
    // A toggle that is being switched off also calls back; acting on it would set the zoom just
    // left.
    if (!toggleSet(w, call)) return;
    setOldImageZoom(getImageZoom());
    int k = getOptionMenuIndex(w);
    if (k == 0) {
        fitImageToWindow();
    } else {
        setFullImage(false);
        setRadioBoxChoice(zoomBox(), 0, 0, 0);
        setImageZoom(drapeZoomCodeOfItem(k));
    }
    // The radio box keeps one toggle set.
    WidgetList kids = nullptr;
    Cardinal count = 0;
    if (Widget box = XtParent(w)) XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    // The states are set without notification, so clearing the other toggles does not come back
    // into this callback.
    for (Cardinal i = 0; i < count; i++)
        if (kids[i] != w && XmIsToggleButton(kids[i])) XmToggleButtonSetState(kids[i], False, False);
    setImageViewTitle();
    // Mode 2 because the image offsets depend on the zoom and must be computed anew before the
    // layout.
    refreshView(2);
}

// Modes 0 and 1 form one group, 2 and above the other, and the view data is rebuilt when the
// change crosses between them: 1 to 3 does, 2 to 4 does not.
bool drapeViewModeNeedsRefresh(int oldMode, int newMode) { return (oldMode < 2) != (newMode < 2); }

void changeViewModeCB(Widget, XtPointer client, XtPointer)
{
    int n = callNumber(client);
    // Read before setViewMode overwrites it, since the old mode decides between a refresh and a
    // plain redraw.
    int old = getViewMode();
    setViewMode(n);
    if (Widget c = drapeWidget(kWidgetViewMode)) setOptionMenuIndex(c, n);
    if (Widget t = drapeWidget(kWidgetModelViewToggle)) XtSetSensitive(t, n >= 2);
    // While a project loads, the mode and the menus are set but nothing is drawn.
    if (getNowLoading() && getLoadProject()) return;
    if (drapeViewModeNeedsRefresh(old, n)) refreshRendering();
    else redrawImageView();
}

void changeTransparencyModeCB(Widget w, XtPointer, XtPointer call)
{
    if (!toggleSet(w, call)) return;
    int mode = getOptionMenuIndex(w);
    setTransparencyMode(mode);
    // Modes 1 to 3 have fixed colours and mode 4 takes the background colour; another mode leaves
    // the colour as it was.
    switch (mode) {
    case 1: setTransparencyRGB(0, 0, 0); break;
    case 2: setTransparencyRGB(128, 128, 128); break;
    case 3: setTransparencyRGB(255, 255, 255); break;
    case 4: {
        const int *c = getTransparentBackgroundCol();
        setTransparencyRGB(c[0], c[1], c[2]);
        break;
    }
    default: break;
    }
    if (getImageType() == 7) refreshRendering();
}

void setImgOffsetCB(Widget, XtPointer client, XtPointer)
{
    int n = callNumber(client);
    // The number 0 flips the switch and redraws. Another number keeps the switch, reapplies the
    // offsets and leaves the drawing to the caller.
    if (gOffsetOn && n == 0) gOffsetOn = false;
    else if (!gOffsetOn && n == 0) gOffsetOn = true;
    // Mend: in fit mode the offsets stay off. The fitted picture fills the
    // window, which then has no scroll bars; offsets around it would push
    // its right and bottom part out of the window, out of reach.
    if (gOffsetOn && getFullImage()) gOffsetOn = false;
    applyImageOffset();
    // The offsets are part of the scroll range, so the bars have to follow them.
    relayout();
    if (n == 0) redrawImageView();
}

bool drapeMultiplyProject(int m)
{
    // The picture is multiplied first; if that fails, nothing else has been scaled. Offsets, label
    // height and positions and the measured line are in picture pixels and must grow by the same
    // factor: with m = 2 a label at y 80 moves to 160.
    if (multiplyImageNoGUI(m, 1) != 0) return false;
    setOffsetGlobal(getOffsetXGlobal() * m, getOffsetYGlobal() * m);
    setLabelFontHei(getLabelFontHei() * m);
    for (int i = 0; i < kLabelCount; i++) setLabelPos(i, getLabelPosX(i) * m, getLabelPosY(i) * m);
    MeasureRecord *r = getMsize();
    r->x1 *= m, r->y1 *= m, r->x2 *= m, r->y2 *= m;
    setSpinEntryInt(7, getOffsetXGlobalPtr());
    setSpinEntryInt(8, getOffsetYGlobalPtr());
    setSpinEntryInt(11, getLabelFontHei());
    for (int i = 0; i < kLabelCount; i++) {
        setSpinEntryInt(12 + i, getLabelPosX(i));
        setSpinEntryInt(18 + i, getLabelPosY(i));
    }
    return true;
}

void multiplyImageCB(Widget w, XtPointer, XtPointer call)
{
    // An entry of the option menu, or a toggle of a box that is set.
    if (w && XmIsToggleButton(w) && !toggleSet(w, call)) return;
    // Entry 0 stands for no multiplication. Entry 1 gives k = 0 and factor 2, entry 2 gives k = 1
    // and factor 3.
    int k = getOptionMenuIndex(w) - 1;
    if (k < 0) return;
    if (!drapeMultiplyProject(k + 2)) {
        showMessageBox(drapeWidget(kWidgetErrorDialog), drapeMessage(41));
        return;
    }
    refreshView(1);
    if (Widget c = drapeWidget(kWidgetSensitiveAfterLoad)) {
        // The menu shows the factor used and is then disabled, so it cannot be applied a second
        // time from there.
        setOptionMenuIndex(c, k + 1);
        XtSetSensitive(c, False);
    }
    setImageViewTitle();
    refreshTexturePanel();
    refreshRendering();
}

void setModelViewCB(Widget, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    if (!c || strcmp(c, "0") != 0) return;
    setModelView(!getModelView());
    refreshRendering();
}

void fitModelToWindow() { selectZoomItem(0); }

void restoreProjectView(const int v[8])
{
    // v holds in order the view mode, zoom code, fit flag, horizontal and vertical scroll
    // position, x and y offset and the offset switch. Values out of range are limited rather than
    // refused.
    int mode = std::clamp(v[0], 0, 4), code = v[1];
    setViewMode(mode);
    if (Widget c = drapeWidget(kWidgetViewMode)) setOptionMenuIndex(c, mode);
    if (Widget t = drapeWidget(kWidgetModelViewToggle)) XtSetSensitive(t, mode >= 2);
    setOffsetGlobal(std::max(0, v[5]), std::max(0, v[6]));
    setSpinEntryInt(7, getOffsetXGlobalPtr());
    setSpinEntryInt(8, getOffsetYGlobalPtr());
    // Valid zoom codes run from -10 to -2 and from 1 to 10; another code falls back to fit. Item 0
    // of the zoom box is fit, codes -10 to -2 are items 1 to 9, and codes 1 to 10 are items 10 to
    // 19.
    bool fit = v[2] != 0 || !((code >= -10 && code <= -2) || (code >= 1 && code <= 10));
    // The zoom box shows the zoom without running its callback.
    int item = fit ? 0 : code < 0 ? code + 11 : code + 9;
    if (Widget box = zoomBox()) {
        WidgetList kids = nullptr;
        Cardinal count = 0;
        XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++)
            if (XmIsToggleButton(kids[i])) XmToggleButtonSetState(kids[i], static_cast<int>(i) == item, False);
    }
    fillRefreshData(getViewMode(), drapeDisplay.dpiX, drapeDisplay.dpiY);
    if (fit) {
        fitImageToWindow();
    } else {
        setFullImage(false);
        setImageZoom(code);
        setOldImageZoom(code);
        // Setting the layout factor to the new zoom makes relayout see no zoom change, so it does
        // not shift the view around the pointer.
        gLayoutFactor = getZoom();
        gOffsetOn = v[7] != 0;
        applyImageOffset();
        // The scroll position as saved, limited by the layout.
        relayout();
        for (int k = 0; k < 2; k++) {
            int value = std::max(0, v[3 + k]);
            if (Widget bar = scrollBar(k == 1)) {
                int maximum = 1, slider = 1;
                XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
                // With maximum 1000 and slider 400 a saved position of 700 becomes 600. The bars
                // must already have been laid out for this limit to hold, offsets included.
                value = std::clamp(value, 0, std::max(0, maximum - slider));
                XtVaSetValues(bar, XmNvalue, value, nullptr);
            }
            (k ? setSby : setSbx)(value);
        }
        noteScroll();
    }
    setImageViewTitle();
    redrawImageView();
}

void setModelOffsets()
{
    // One offset, computed from the picture's size, serves for both directions.
    int o = drapeModelOffset(getImageX(), getImageY());
    setOffsetGlobal(o, o);
    setSpinEntryInt(7, getOffsetXGlobalPtr());
    setSpinEntryInt(8, getOffsetYGlobalPtr());
}

// ---- keys ----

void drapeKeyHandler(Widget w, XtPointer, XEvent *ev, Boolean *)
{
    // The keys act on their release, with the modifiers held when they were
    // pressed. A release whose press this handler never saw belongs to a
    // menu accelerator that took the press (Ctrl+R): with Ctrl let go of
    // first it would otherwise read as the plain R, the view switch.
    static unsigned char pressModifiers[256];
    // Both tables are indexed by the keycode, which is cut to 0 to 255. A release uses up its
    // press, so a further release without a new press is ignored.
    static bool pressSeen[256];
    const unsigned code = ev->xkey.keycode & 0xff;
    if (ev->type == KeyPress) {
        pressSeen[code] = true;
        pressModifiers[code] = static_cast<unsigned char>(ev->xkey.state & (ShiftMask | ControlMask | Mod1Mask));
        return;
    }
    if (ev->type != KeyRelease) return;
    if (!IsModifierKey(XLookupKeysym(&ev->xkey, 0))) {
        if (!pressSeen[code]) return;
        pressSeen[code] = false;
    }
    // A modifier let go of before its key (Shift before the "=" of "+")
    // must not drop the key's own release queued behind it. Caps Lock goes
    // on: it changes the cursor.
    KeySym released = XLookupKeysym(&ev->xkey, 0);
    if (IsModifierKey(released) && released != XK_Caps_Lock) return;
    Display *d = ev->xkey.display;
    XEvent drop;
    // Throws away key releases already queued for this window, so those that pile up during a slow
    // redraw do not run one after another.
    while (XCheckTypedWindowEvent(d, ev->xkey.window, KeyRelease, &drop)) {
    }
    // The cursor is a cross while Caps Lock is on and the normal pointer otherwise.
    if (Widget area = imageArea(); area && XtIsRealized(area))
        XDefineCursor(d, XtWindow(area), (ev->xkey.state & LockMask) ? drapeDisplay.cross : drapeDisplay.leftPtr);
    KeySym k = XLookupKeysym(&ev->xkey, 0);
    // Modifiers held at the press count as well as those held now, so Ctrl let go of just before
    // the key still counts as Ctrl.
    unsigned state = ev->xkey.state | pressModifiers[code];
    pressModifiers[code] = 0;
    bool plain = !(state & (ShiftMask | ControlMask | Mod1Mask));
    // Shift is allowed for the letter keys below, while the digits need all three modifiers up.
    bool noCtrlAlt = !(state & (ControlMask | Mod1Mask));
    int mode = getMode();
    // While a polygon or vector is drawn the arrow keys scroll the picture; in other modes they
    // step number fields 4 and 5 by one.
    bool scrolling = mode == DrawPolygon || mode == DrawVector;
    // Keypad keys with Num Lock give their digits.
    KeySym kp = XLookupKeysym(&ev->xkey, 1);
    if (kp >= XK_KP_0 && kp <= XK_KP_9) k = kp;
    // "+" on the main keyboard is the shifted "=" on many layouts: the key
    // that carries it zooms in like the keypad's.
    if (kp == XK_plus || k == XK_equal) k = XK_plus;
    switch (k) {
    case XK_Delete:
    case XK_KP_Delete:
        if (state & (ShiftMask | ControlMask | Mod1Mask)) return;
        // The same key deletes a texture when pressed in the texture panel and a region elsewhere.
        if (w == drapeWidget(kWidgetTexturePanel)) deleteTextureCB(w, nullptr, nullptr);
        else deleteRegionCB(w, nullptr, nullptr);
        return;
    case XK_Left:
    case XK_Right:
        if (scrolling) pageScroll(0, k == XK_Left ? -1 : 1);
        else stepDrapeNumericField(5, getSpinEntryInt(5) + (k == XK_Left ? -1 : 1));
        return;
    case XK_Up:
    case XK_Down:
        if (scrolling) pageScroll(1, k == XK_Up ? -1 : 1);
        else stepDrapeNumericField(4, getSpinEntryInt(4) + (k == XK_Up ? 1 : -1));
        return;
    case XK_plus:
    case XK_KP_Add:
        // In fit mode "+" goes to code 2 (item 11); the wheel's zoomIn steps
        // from the fitted size.
        if (getFullImage()) {
            if (int item = drapePlusItemFromFit(getZoom()); item >= 0) selectZoomItem(item);
        } else {
            zoomIn();
        }
        return;
    case XK_minus:
    case XK_KP_Subtract: zoomOut(); return;
    default: break;
    }
    int digit = -1;
    if (k >= XK_0 && k <= XK_9) digit = static_cast<int>(k - XK_0);
    if (k >= XK_KP_0 && k <= XK_KP_9) digit = static_cast<int>(k - XK_KP_0);
    if (digit >= 0) {
        if (!plain) return;
        // Digits 1 to 9 pick items 10 to 18, which are zoom codes 1 to 9, and 0 picks item 19,
        // code 10.
        selectZoomItem(digit == 0 ? 19 : 9 + digit);
        if (getImageZoom() < 1 && !getFullImage()) setImageZoom(1);
        return;
    }
    if (!noCtrlAlt) return;
    switch (k) {
    case XK_c: setMappingModeCB(w, const_cast<char *>("1"), nullptr); break;
    case XK_t: setMappingModeCB(w, const_cast<char *>("2"), nullptr); break;
    case XK_h: setMappingModeCB(w, const_cast<char *>("3"), nullptr); break;
    case XK_s: setShadeCB(w, const_cast<char *>("0"), nullptr); break;
    case XK_i: selectViewItem(0, true); break;
    case XK_r: selectViewItem(1, true); break;
    case XK_e: selectViewItem(2, true); break;
    case XK_d: selectViewItem(3, true); break;
    case XK_o:
        // Not available in fit mode, where the image offsets stay off.
        if (!getFullImage()) selectViewItem(5, !gOffsetOn);
        break;
    case XK_f: selectZoomItem(0); break;
    default: break;
    }
}
