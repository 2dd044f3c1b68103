/*
 * Shows the jacquard canvas in its Motif window and answers expose, scroll, zoom, pointer and
 * button events. Drawing runs through drawJacquardImageRect, which turns a window rectangle into
 * canvas coordinates, has the renderer fill the shared off-screen image and puts that to the
 * window band by band. A change of zoom, view setting or design goes through recomputeCanvas
 * first, since the rectangles are clipped by the canvas size and shifted by the scroll values it
 * leaves in jacquardImageView. initJacquardWindow has to run before this works, because it finds
 * the scroll bars and registers the handlers; exposeImageCB therefore calls it first.
 */
#include "jacquard/jacquard_view_x.h"

#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/design_commands.h"
#include "jacquard/weave_icon.h"
#include "motifc/shmimage.h"
#include "motifc/wheel.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

void installCurveBoxHandlers();

namespace {

bool initDone = false;
Widget imageHBar = nullptr, imageVBar = nullptr;
Widget panelHBar = nullptr, panelVBar = nullptr;
// The design the canvas was last computed for.
const uint8_t *canvasPixels = nullptr;
// Starting at -1 makes the first comparison count as a new design. Only address and size are
// compared, so pixels changed in place within the same buffer do not cause a new canvas.
int canvasDesignW = -1, canvasDesignH = -1;
// The tone-curve kernels' 1 x 1 matrix with its bit set.
BitMatrix unitMatrix;

// Callbacks carry their reason as a decimal string, so "2" gives 2; null gives 0, which none of
// the callbacks here acts on.
int numberJacquardView(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

Widget imageArea() { return slot(kSlotJacquardImage); }
bool hasDesignJacquardView() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }
bool realizedJacquardView(Widget w) { return w && XtIsRealized(w); }

void widgetSize(Widget w, int *width, int *height) {
    // XtVaGetValues writes a value of the resource's own type, so these must be Dimension and
    // cannot be the caller's ints. A null widget reports 0 x 0.
    Dimension ww = 0, hh = 0;
    if (w) XtVaGetValues(w, XmNwidth, &ww, XmNheight, &hh, nullptr);
    *width = ww;
    *height = hh;
}

// The scroll bars of the scrolled window (or pane) a work area lies in.
void findScrollBars(Widget area, Widget *h, Widget *v) {
    *h = *v = nullptr;
    // Climbs from the area and stops at the first ancestor that has a scroll bar among its
    // children, so bars of an outer window are not picked up. If that ancestor has only one, the
    // other result stays null.
    for (Widget p = area ? XtParent(area) : nullptr; p && !*h && !*v; p = XtParent(p)) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(p, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i) {
            if (!XmIsScrollBar(children[i])) continue;
            unsigned char o = XmHORIZONTAL;
            XtVaGetValues(children[i], XmNorientation, &o, nullptr);
            (o == XmHORIZONTAL ? *h : *v) = children[i];
        }
    }
}

void showScrollBars(bool shown) {
    for (Widget b : {imageHBar, imageVBar})
        if (b) manageWidget(b, shown ? 1 : 0);
}

float viewFactor() {
    const JacquardImageView &v = jacquardImageView;
    if (v.fitToWindow) return float(v.canvasWidth) / float(std::max(designImage.width, 1));
    return getJacquardZoomFactor(v.zoom);
}

void refreshTitle() {
    // 100 asks for the factor in force, which in fit mode comes from the canvas width; the canvas
    // must be set before the title is refreshed.
    windowTitleState.jacquardZoom = getJacquardZoomFactor(100);
    updateWindowTitle(nullptr, 20);
}

// The X pixels of the design's palette (the 256 entries an image shows),
// after a change of the design or its colours.
void updateDesignPixels() {
    if (DesignPalette) matchAndSetColorPixels(DesignPalette, 256);
}

// The room the fitted design has: the image pane less 2 each way.
void fitRoom(int *w, int *h) {
    // Measures the parent and not the area itself. A pane of 602 x 402 leaves 600 x 400; sizes of
    // 2 or less are passed on unchanged so that the room does not become zero or negative this
    // way.
    Widget area = imageArea();
    Widget pane = area ? XtParent(area) : nullptr;
    widgetSize(pane, w, h);
    if (*w > 2) *w -= 2;
    if (*h > 2) *h -= 2;
}

// Reason "2": the canvas and the scroll bars for the current zoom.
void recomputeCanvas() {
    JacquardImageView &v = jacquardImageView;
    // Comes first because the row scale, the repeats and the fit below use the copied settings,
    // and a toggle may just have changed them.
    readJacquardViewSettings();
    if (designImage.pixels.data() != canvasPixels || designImage.width != canvasDesignW ||
        designImage.height != canvasDesignH)
        updateDesignPixels();
    // Recorded before any drawing below, so a redraw that comes back through redrawImageWindow
    // finds the design already known and does not start another recomputation.
    canvasPixels = designImage.pixels.data();
    canvasDesignW = designImage.width;
    canvasDesignH = designImage.height;
    // Done before the sizes are read, as showing or hiding the bars can change the space left for
    // the image.
    showScrollBars(!v.fitToWindow);
    if (v.fitToWindow) {
        int aw = 0, ah = 0;
        fitRoom(&aw, &ah);
        int64_t cw = 1, ch = 1;
        // The result may be ignored: when there is no design or no room, cw and ch keep their 1.
        fitJacquardCanvas(aw, ah, designImage.width, designImage.height, jacquardViewSettings.densityView,
                          designImage.dpiX, designImage.dpiY, &cw, &ch);
        // In fit mode this refreshes only the row scale and the repeats; the canvas is set further
        // down.
        recomputeJacquardCanvas();
        v.scrollX = v.scrollY = v.drawnScrollX = v.drawnScrollY = 0;
        // An unchanged fitted canvas is neither cleared nor redrawn. Callers that need a redraw,
        // such as imageZoomCB, set the canvas to 1 x 1 beforehand so that this test sees a
        // difference.
        if (cw != v.canvasWidth || ch != v.canvasHeight) {
            setJacquardCanvas(cw, ch);
            if (Widget a = imageArea(); realizedJacquardView(a)) XClearArea(XtDisplay(a), XtWindow(a), 0, 0, 0, 0, False);
            redrawJacquardImage();
            refreshTitle();
        }
        return;
    }
    // Relies on previousZoom being set by whoever changed the zoom. Going from 2 to 4 doubles the
    // canvas point under the pointer; equal zooms give a ratio of 1 and leave the scroll value
    // alone, apart from the clamp.
    const float oldFactor = getJacquardZoomFactor(v.previousZoom);
    recomputeJacquardCanvas();
    const float newFactor = getJacquardZoomFactor(v.zoom);
    int aw = 0, ah = 0;
    widgetSize(imageArea(), &aw, &ah);
    struct Bar {
        Widget bar;
        int canvas, visible, pointer, *value;
    } bars[2] = {{imageHBar, v.canvasWidth, aw, v.pointerX, &v.scrollX}, {imageVBar, v.canvasHeight, ah, v.pointerY, &v.scrollY}};
    for (Bar &b : bars) {
        // The slider is the visible part of the canvas: an area of 500 over a canvas of 300 gives
        // 300, which leaves a scroll range of 0. It stays at least 1, since Motif accepts no empty
        // slider.
        const int slider = std::max(1, std::min(b.visible, b.canvas));
        const int value = keepPointerScrollValue(*b.value, b.pointer, newFactor, oldFactor, b.canvas, slider);
        *b.value = value;
        if (!b.bar) continue;
        // Value and slider are first brought to their smallest, so that the new maximum never
        // meets an old value beyond its range while the resources are being changed.
        XtVaSetValues(b.bar, XmNvalue, 0, XmNsliderSize, 1, XmNincrement, 1, XmNpageIncrement, 1, nullptr);
        XtVaSetValues(b.bar, XmNminimum, 0, XmNmaximum, b.canvas, XmNsliderSize, slider, XmNvalue, value, XmNincrement,
                      1, XmNpageIncrement, std::max(slider - 1, 1), nullptr);
    }
    // Reads the values back from the bars and marks them as drawn, so the next scroll measures its
    // distance from here.
    exposeImageScrollBarCB(nullptr, const_cast<char *>("3"), nullptr);
}

void drawWindowRect(int x, int y, int w, int h) { drawJacquardImageRect(x, y, w, h, imageArea(), viewFactor()); }

void drawWholeWindow() {
    Widget a = imageArea();
    if (!realizedJacquardView(a)) return;
    int w = 0, h = 0;
    widgetSize(a, &w, &h);
    drawWindowRect(0, 0, w, h);
}

// The X side of redrawJacquardImage: a new design gets its canvas first.
void redrawImageWindow() {
    Widget a = imageArea();
    if (!realizedJacquardView(a)) return;
    // Runs on each redraw and not just for a new design, because the palette's colours can change
    // while the pixels stay the same.
    updateDesignPixels();
    if (designImage.pixels.data() != canvasPixels || designImage.width != canvasDesignW ||
        designImage.height != canvasDesignH)
        recomputeCanvas();
    drawWholeWindow();
}

void setViewToggle(const char *name, int on) {
    // The leading asterisk in the names passed here lets XtNameToWidget find the toggle at any
    // depth below the window.
    if (Widget w = slot(kSlotJacquardWindow) ? XtNameToWidget(slot(kSlotJacquardWindow), name) : nullptr)
        XmToggleButtonSetState(w, on ? True : False, False);
}

// The label text of slot 52, rewritten only when it changes.
std::string statusText;
void setStatus(const std::string &text, bool warning) {
    Widget label = slot(kSlotJacquardStatus);
    if (!label) return;
    JacquardImageView &v = jacquardImageView;
    // Background and text are tracked apart: statusWarningShown tells which colour the label has
    // now, so the colour is touched only on the change between warning and normal text.
    if (!warning && v.statusWarningShown) {
        // The label's own background again.
        Pixel normal = 0;
        if (Widget p = XtParent(label)) XtVaGetValues(p, XmNbackground, &normal, nullptr);
        XtVaSetValues(label, XmNbackground, normal, nullptr);
        v.statusWarningShown = false;
    }
    if (text != statusText) {
        statusText = text;
        setLabelText(label, text.c_str());
    }
    if (warning && !v.statusWarningShown) {
        XtVaSetValues(label, XmNbackground, pixelOfRgb(255, 200, 0), nullptr);
        v.statusWarningShown = true;
    }
}

bool pointerDesignPixel(int wx, int wy, int *dx, int *dy) {
    if (!hasDesignJacquardView()) return false;
    imageToDesignCoords(wx, wy, dx, dy);
    return true;
}

}  // namespace

void redrawJacquardImageWindow() { redrawImageWindow(); }

// One XftDraw serves all drawables and is pointed at another one when needed. The result stays
// with this function: a caller must not destroy it, and a later call for a different drawable
// redirects it.
XftDraw *xftDrawForDrawable(Drawable d) {
    static XftDraw *draw = nullptr;
    static Drawable current = 0;
    const DisplayGlobals &g = displayGlobals;
    if (!g.display) return nullptr;
    if (!draw) {
        draw = XftDrawCreate(g.display, d, g.visual, g.colormap);
        current = d;
    } else if (d != current) {
        XftDrawChange(draw, d);
        current = d;
    }
    return draw;
}

void clipRectToWidget(Widget w, int originX, int originY, int *x, int *y, int *width, int *height) {
    int ww = 0, wh = 0;
    widgetSize(w, &ww, &wh);
    // Intersects the rectangle with the widget placed at the origin given. In a widget 400 wide at
    // origin 0, x = -10 with width 50 becomes x = 0 with width 40; no overlap gives size 0 and not
    // a negative one.
    const int left = std::max(*x, originX), top = std::max(*y, originY);
    const int right = std::min(*x + *width, originX + ww), bottom = std::min(*y + *height, originY + wh);
    *x = left;
    *y = top;
    *width = std::max(right - left, 0);
    *height = std::max(bottom - top, 0);
    // The off-screen image is as wide as the screen (grown when the screen
    // grew) and one band high: the height is drawn in bands.
    if (offscreenImage.image && *width > offscreenImage.image->width) resizeSharedImage();
    // Read after a possible resize, so the new width counts. Without an image the width becomes 0
    // and the caller draws nothing.
    const int maxW = offscreenImage.image ? offscreenImage.image->width : 0;
    *width = std::clamp(*width, 0, maxW);
}

bool checkGraphicsExpose(Window window, XEvent *event) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return false;
    XEvent ev;
    // Does not wait for an event, so the caller must have synchronised with the server before a
    // false result can mean that the copy uncovered nothing.
    if (XCheckTypedWindowEvent(dpy, window, GraphicsExpose, &ev)) {
        *event = ev;
        return true;
    }
    // A copy that uncovered nothing reports NoExpose; it is taken off the queue here so that these
    // events do not pile up with each scroll.
    XCheckTypedWindowEvent(dpy, window, NoExpose, &ev);
    return false;
}

// x and y are window coordinates. The rectangle is cut to the canvas, then to the widget, and
// drawn in bands; what lies beyond the canvas is cleared to the window background.
void drawJacquardImageRect(int x, int y, int width, int height, Widget widget, float zoom) {
    if (!hasDesignJacquardView() || !realizedJacquardView(widget) || !offscreenImage.image || width < 1 || height < 1) return;
    const JacquardImageView &v = jacquardImageView;
    Display *dpy = XtDisplay(widget);
    Window win = XtWindow(widget);
    const int scrollX = v.fitToWindow ? 0 : v.scrollX, scrollY = v.fitToWindow ? 0 : v.scrollY;
    // Canvas coordinates, clipped to the canvas.
    int cx = x + scrollX, cy = y + scrollY, cw = width, ch = height;
    // Summed in 64 bits, since a canvas side may reach the largest int and adding a width to the
    // position could overflow.
    const int64_t right = std::min<int64_t>(int64_t(cx) + cw, v.canvasWidth);
    const int64_t bottom = std::min<int64_t>(int64_t(cy) + ch, v.canvasHeight);
    cw = int(std::max<int64_t>(right - cx, 0));
    ch = int(std::max<int64_t>(bottom - cy, 0));
    int wx = cx - scrollX, wy = cy - scrollY;
    clipRectToWidget(widget, 0, 0, &wx, &wy, &cw, &ch);
    // Clipping to the widget may have moved the left and top edges, so the canvas position is
    // derived again. With scrollX 100 and x = -5, wx becomes 0 and cx has to be 100 and not 95.
    cx = wx + scrollX;
    cy = wy + scrollY;
    XImage *img = offscreenImage.image;
    const int bpp = img->bits_per_pixel / 8;
    // The image is only kOffscreenHeight rows high. A rectangle of two and a half bands takes
    // three passes, the last with half the height, and each is put to the window before the next
    // overwrites the image.
    for (int band = 0; band < ch; band += kOffscreenHeight) {
        const int bh = std::min(kOffscreenHeight, ch - band);
        renderJacquardImage(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, bpp, cx, cy + band, cw, bh,
                            v.fullCanvasHeight, displayGlobals.dpiX, displayGlobals.dpiY, designImage.pixels.data(),
                            designImage.bytesPerRow, designImage.width, designImage.height, designImage.imageType,
                            zoom, v.rowScale);
        putSharedImage(win, 0, 0, wx, wy + band, unsigned(cw), unsigned(bh));
    }
    // Right of and below the canvas: cleared.
    const int canvasRight = int(std::min<int64_t>(int64_t(v.canvasWidth) - scrollX, INT_MAX));
    const int canvasBottom = int(std::min<int64_t>(int64_t(v.canvasHeight) - scrollY, INT_MAX));
    // With the canvas ending at 300, a rectangle from 250 with width 100 clears 300 to 349. The
    // test also ensures a width above 0, which matters because XClearArea takes 0 to mean
    // everything up to the window's edge.
    if (x + width > canvasRight)
        XClearArea(dpy, win, std::max(canvasRight, x), y, unsigned(x + width - std::max(canvasRight, x)), unsigned(height), False);
    if (y + height > canvasBottom)
        XClearArea(dpy, win, x, std::max(canvasBottom, y), unsigned(width), unsigned(y + height - std::max(canvasBottom, y)), False);
}

void exposeImageCB(Widget, XtPointer client, XtPointer call) {
    initJacquardWindow();
    const int reason = numberJacquardView(client);
    if (reason == 2) {
        recomputeCanvas();
        return;
    }
    if (reason != 1 || !hasDesignJacquardView()) return;
    Widget a = imageArea();
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (!realizedJacquardView(a) || !cb || !cb->event || cb->event->type != Expose) return;
    // A new design changes the canvas and perhaps the scroll position, so drawing just the exposed
    // part would leave the old picture around it.
    if (designImage.pixels.data() != canvasPixels || designImage.width != canvasDesignW ||
        designImage.height != canvasDesignH) {
        recomputeCanvas();
        drawWholeWindow();
        return;
    }
    XExposeEvent e = cb->event->xexpose;
    drawWindowRect(e.x, e.y, e.width, e.height);
    XEvent next;
    // Takes the remaining expose events for this window off the queue and draws them now, in place
    // of one callback each.
    while (XCheckTypedWindowEvent(XtDisplay(a), XtWindow(a), Expose, &next))
        drawWindowRect(next.xexpose.x, next.xexpose.y, next.xexpose.width, next.xexpose.height);
}

void imageZoomCB(Widget w, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    // In a radio group the entry being switched off reports too; only the one switched on may set
    // the zoom.
    if (cb && !cb->set) return;
    if (w && XmIsToggleButton(w) && !XmToggleButtonGetState(w)) return;
    JacquardImageView &v = jacquardImageView;
    // Has to be saved before the zoom is replaced, as recomputeCanvas needs the old factor to keep
    // the point under the pointer in place.
    v.previousZoom = v.zoom;
    // The entry's place in its menu.
    int index = 0;
    if (Widget menu = w ? XtParent(w) : nullptr) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        // The position among the menu's children is the entry number, so the order of the buttons
        // in the menu decides the zoom: child 18 gives zoom 3, and a separator in between would
        // shift those after it.
        for (Cardinal i = 0; i < count; ++i)
            if (children[i] == w) index = int(i);
    }
    int zoom = v.zoom;
    v.fitToWindow = !zoomOfMenuIndex(index, &zoom);
    v.zoom = zoom;
    if (v.fitToWindow) setJacquardCanvas(1, 1);  // the fitted canvas is made anew
    refreshTitle();
    exposeImageCB(w, const_cast<char *>("2"), nullptr);
    drawWholeWindow();
    // Makes both zooms equal again, so that a later recomputation, after a resize for instance,
    // does not scale the scroll values a second time.
    v.previousZoom = v.zoom;
}

void exposeImageScrollBarCB(Widget, XtPointer client, XtPointer) {
    JacquardImageView &v = jacquardImageView;
    const int reason = numberJacquardView(client);
    auto valueOf = [](Widget b, int fallback) {
        int value = fallback;
        if (b) XtVaGetValues(b, XmNvalue, &value, nullptr);
        return value;
    };
    // Reason 3 only takes over the bars' values, without drawing. Marking them as drawn tells the
    // next scroll that the window shows this position, so the caller must see to the picture.
    if (reason == 3) {
        v.scrollX = v.drawnScrollX = valueOf(imageHBar, v.scrollX);
        v.scrollY = v.drawnScrollY = valueOf(imageVBar, v.scrollY);
        return;
    }
    if (reason != 1 && reason != 2) return;
    const bool vertical = reason == 2;
    Widget a = imageArea();
    const int value = valueOf(vertical ? imageVBar : imageHBar, vertical ? v.scrollY : v.scrollX);
    int &current = vertical ? v.scrollY : v.scrollX;
    int &drawn = vertical ? v.drawnScrollY : v.drawnScrollX;
    current = value;
    // The distance is measured from what the window shows, not from the last value reported, so
    // scroll steps that were not drawn are made up for.
    const int d = value - drawn;
    if (!d) return;
    // Without a window nothing can be copied; the position is noted and the first expose draws it.
    if (!realizedJacquardView(a)) {
        drawn = value;
        return;
    }
    Display *dpy = XtDisplay(a);
    Window win = XtWindow(a);
    int w = 0, h = 0;
    widgetSize(a, &w, &h);
    const int extent = vertical ? h : w;
    if (std::abs(d) < extent) {
        // What stays visible moves by d; only the uncovered strip is drawn.
        const int cw = std::min(w, v.canvasWidth), chh = std::min(h, v.canvasHeight);
        GC gc = displayGlobals.gc ? displayGlobals.gc : DefaultGC(dpy, DefaultScreen(dpy));
        if (vertical) {
            // For d = 30 in a window 400 high, rows 30 to 399 move up to 0 and the strip from 370
            // is drawn. For d = -30 rows 0 to 369 move down to 30 and the strip from 0 is drawn.
            XCopyArea(dpy, win, win, gc, 0, std::max(d, 0), unsigned(cw), unsigned(chh - std::abs(d)), 0, std::max(-d, 0));
            drawn = value;
            drawWindowRect(0, d > 0 ? h - d : 0, w, std::abs(d));
        } else {
            XCopyArea(dpy, win, win, gc, std::max(d, 0), 0, unsigned(cw - std::abs(d)), unsigned(chh), std::max(-d, 0), 0);
            drawn = value;
            drawWindowRect(d > 0 ? w - d : 0, 0, std::abs(d), h);
        }
    } else {
        drawn = value;
        drawWholeWindow();
    }
    XFlush(dpy);
    // Waits until the server has carried out the copy, so that its GraphicsExpose or NoExpose
    // events are in the queue before the loop looks for them.
    XSync(dpy, False);
    XEvent ev;
    // Parts of the source hidden behind another window could not be copied; the server reports
    // them here and they are drawn afresh. A count of 0 marks the last of a group.
    while (checkGraphicsExpose(win, &ev)) {
        drawWindowRect(ev.xgraphicsexpose.x, ev.xgraphicsexpose.y, ev.xgraphicsexpose.width, ev.xgraphicsexpose.height);
        if (ev.xgraphicsexpose.count == 0) break;
    }
}

void scrollJacquardImageByKey(int vertical, int direction) {
    const JacquardImageView &v = jacquardImageView;
    if (v.fitToWindow) return;
    Widget bar = vertical ? imageVBar : imageHBar;
    if (!bar) return;
    int value = 0, maximum = 0, slider = 1, page = 1;
    XtVaGetValues(bar, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNpageIncrement, &page, nullptr);
    // Moves by half a page, so a page increment of 399 gives 199, and by at least 1 so that a tiny
    // window still scrolls.
    const int step = std::max(page / 2, 1);
    const int next = direction > 0 ? std::min(value + step, std::max(maximum - slider, 0)) : std::max(value - step, 0);
    // The last argument runs the bar's own callbacks, which is where a key press gets the picture
    // moved.
    if (next != value) XmScrollBarSetValues(bar, next, slider, 1, page, True);
    // Must follow the notification: reason 3 marks the value as drawn, and done earlier it would
    // leave exposeImageScrollBarCB a distance of 0 and nothing to draw.
    exposeImageScrollBarCB(bar, const_cast<char *>("3"), nullptr);
}

// Only remembers the place; recomputeCanvas uses it as the point that stays put when the zoom
// changes.
void trackImagePointer(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != MotionNotify) return;
    jacquardImageView.pointerX = event->xmotion.x;
    jacquardImageView.pointerY = event->xmotion.y;
}

void showImagePointerInfo(Widget, XtPointer, XEvent *event, Boolean *) {
    int dx = -1, dy = -1;
    bool inside = false;
    // The handler is registered for leaving the window too. Such an event skips this branch, the
    // position stays -1, and the readout becomes empty or the seam warning.
    if (event->type == MotionNotify && pointerDesignPixel(event->xmotion.x, event->xmotion.y, &dx, &dy)) {
        const JacquardImageView &v = jacquardImageView;
        // Inside the canvas (and so the design or its repeats).
        const int64_t cx = int64_t(event->xmotion.x) + (v.fitToWindow ? 0 : v.scrollX);
        const int64_t cy = int64_t(event->xmotion.y) + (v.fitToWindow ? 0 : v.scrollY);
        // Tested against the canvas and before wrapping, because afterwards a pointer beyond the
        // last repeat would look like a valid design position.
        inside = cx >= 0 && cy >= 0 && cx < v.canvasWidth && cy < v.canvasHeight;
        if (inside) wrapDesignCoords(&dx, &dy);
    }
    if (!inside) dx = dy = -1;
    bool warning = false;
    const std::string text = jacquardPointerText(dx, dy, message(203), &warning);
    setStatus(text, warning);
}

void jacquardImagePress(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || !hasDesignJacquardView()) return;
    const unsigned button = event->xbutton.button;
    const bool shift = (event->xbutton.state & ShiftMask) != 0;
    int dx = 0, dy = 0;
    imageToDesignCoords(event->xbutton.x, event->xbutton.y, &dx, &dy);
    wrapDesignCoords(&dx, &dy);
    if (button == 3 || (button == 1 && shift)) {
        // Scales the design position to the fabric: column 50 of 200 with 1000 ends gives end 250.
        // The product is formed in 64 bits before the division.
        const int64_t x = int64_t(dx) * weaveState.ends / designImage.width;
        // Design rows are stored from the top while picks count from the bottom, so the row is
        // turned over first: the lowest row gives pick 0.
        const int64_t y = int64_t(designImage.height - 1 - dy) * weaveState.picks / designImage.height;
        scrollFabricViewTo(int(x), int(y), 1);
        return;
    }
    // Kept from before the change, as redrawAroundColorChange needs the former selection to
    // repaint it.
    const int old = designImage.currentColor, oldWhole = weavePanelView.wholeColorSelected;
    if (button == 1) {
        const uint8_t *row = designImage.pixels.data() + size_t(dy) * size_t(designImage.bytesPerRow);
        if (designImage.imageType == 1) {
            // The pixel holds a palette index; the selection is the slot that index is assigned
            // to, so the two numbers may differ.
            designImage.currentColor = jacquardAssignment.colorSlot[row[dx]];
        } else if (designImage.imageType == 2) {
            const uint8_t *p = row + size_t(dx) * 3;
            // The colours afresh, as the RGB conversion makes them.
            prepareYarnFlags();
            int best = 0;
            long bestDistance = LONG_MAX;
            for (int s = 0; s < 256; ++s) {
                uint8_t c[3];
                // Slots without a weave or without a colour of their own do not compete. If none
                // qualifies, best stays 0 and slot 0 is selected.
                if (!jacquardAssignment.weaveEntries[s].matrix.bits || !reinforcedWeaveColor(s, c)) continue;
                const long d = long(c[0] - p[0]) * (c[0] - p[0]) + long(c[1] - p[1]) * (c[1] - p[1]) +
                               long(c[2] - p[2]) * (c[2] - p[2]);
                // Squared distance over the three channels: 10, 0, 0 against 13, 4, 0 gives 9 + 16
                // = 25. The strict comparison lets the lowest slot win a tie.
                if (d < bestDistance) bestDistance = d, best = s;
            }
            designImage.currentColor = best;
        }
        if (designImage.designColorCount > 2 && panelHBar && XtIsManaged(panelHBar)) scrollToCurrentColor();
    }
    if (button == 1 || button == 2) redrawAroundColorChange(old, oldWhole);
    for (const char *w : {"10", "11"}) {
        const int n = std::atoi(w);
        // The same string serves as window number and as the callback's client data. A window that
        // is not mapped is left alone, so a click does not open it.
        if (n < kWindowCount && windowMapped[n]) raiseShellCB(slot(0), const_cast<char *>(w), nullptr);
    }
}

// Returns false for a command it does not know, leaving the setup untouched, so the caller can
// tell whether it was handled.
bool jacquardViewCommand(int n) {
    SetupKey key;
    const char *toggle;
    switch (n) {
    case 69: key = SK_IMAGE_REPEAT_VIEW, toggle = "*jacquardRepeatToggle"; break;
    case 70: key = SK_IMAGE_DENSITY_VIEW, toggle = "*jacquardDensityToggle"; break;
    case 74: key = SK_IMAGE_GRID_VIEW, toggle = "*jacquardGridToggle"; break;
    default: return false;
    }
    // Switched in the setup itself, before the recomputation, which copies the settings from
    // there; a change to jacquardViewSettings alone would be overwritten.
    setupValues[key].i[0] = setupValues[key].i[0] ? 0 : 1;
    setViewToggle(toggle, setupValues[key].i[0]);
    JacquardImageView &v = jacquardImageView;
    // The zoom has not changed, so both are made equal and the scroll values are only clamped to
    // the new canvas.
    v.previousZoom = v.zoom;
    if (v.fitToWindow) setJacquardCanvas(1, 1);
    exposeImageCB(nullptr, const_cast<char *>("2"), nullptr);
    drawWholeWindow();
    return true;
}

void initJacquardWindow() {
    if (initDone) return;
    // Set before the work, so that a callback arriving through exposeImageCB during the setup
    // returns at once and no handler is added twice.
    initDone = true;
    setJacquardCanvas(1, 1);
    jacquardLinks.redrawImage = redrawImageWindow;
    jacquardLinks.viewCommand = jacquardViewCommand;
    Widget image = imageArea();
    // The bars must be known before addWheelScrolling below receives them and before the first
    // recomputation sets their ranges.
    findScrollBars(image, &imageHBar, &imageVBar);
    // The View menu's toggles show the settings.
    setViewToggle("*jacquardRepeatToggle", setupInt(SK_IMAGE_REPEAT_VIEW));
    setViewToggle("*jacquardDensityToggle", setupInt(SK_IMAGE_DENSITY_VIEW));
    setViewToggle("*jacquardGridToggle", setupInt(SK_IMAGE_GRID_VIEW));
    findScrollBars(slot(kSlotJacquardWeaveGrid), &panelHBar, &panelVBar);
    // The tone-curve box and the multi-image list come with their windows;
    // the panel's handlers are the assignment panel's.
    if (Widget panel = slot(kSlotJacquardWeaveGrid)) {
        // First in the panel's list: the keys it takes end there.
        XtInsertEventHandler(panel, KeyPressMask | KeyReleaseMask, False, weavePanelKey, nullptr, XtListHead);
        XtAddEventHandler(panel, ButtonPressMask, False, weavePanelPress, nullptr);
        XtAddEventHandler(panel, PointerMotionMask | LeaveWindowMask | ButtonPressMask, False, weavePanelTooltip, nullptr);
    }
    if (image) {
        // Runs beside showImagePointerInfo on the same motion events; the two are independent, one
        // storing the position and the other showing it.
        XtAddEventHandler(image, PointerMotionMask, False, trackImagePointer, nullptr);
        XtAddEventHandler(image, ButtonPressMask, False, jacquardImagePress, nullptr);
        // Leaving the window is included so that the readout does not keep the last pixel.
        XtAddEventHandler(image, PointerMotionMask | LeaveWindowMask, False, showImagePointerInfo, nullptr);
        XtAddEventHandler(image, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    }
    // The multi-image list (when its window is in the resource file) passes
    // its keys to the shortcut handler.
    if (Widget list = slot(624))
        XtAddEventHandler(list, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
    if (Widget menu = slot(73)) setOptionMenuIndex(menu, setupInt(SK_JACQUARD_WEAVE_DISPLAY));
    if (image) addWheelScrolling(image, imageVBar, imageHBar, 0, 0);
    if (Widget panel = slot(kSlotJacquardWeaveGrid)) addWheelScrolling(panel, panelVBar, panelHBar, 0, 0);
    applyWeaveDisplaySize();
    setSpinEntryInt(198, &randomShiftLargest);
    installCurveBoxHandlers();
    setSpinEntryInt(217, &stripeLength);  // the stripe pattern's thread count
    setSpinEntryInt(199, &weavePanelView.weaveZoom);
    setSpinEntryInt(214, &conversionSettings.selvedgeWidth);
    setSpinEntryInt(230, &conversionSettings.rightSelvedgeOffset);
    conversionSettings.weaveSizeMenu = 2;
    if (Widget w = slot(596)) XtUnmanageChild(w);
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, weavePanelTooltipTimeout, nullptr);
    // The bit is set only when the allocation succeeded, since otherwise there is no storage for
    // it.
    if (allocMatrix(&unitMatrix, 1, 1)) setMatrixBit(&unitMatrix, 0, 0, 1);
}
