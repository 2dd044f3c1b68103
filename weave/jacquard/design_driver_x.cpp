// The X side of the driver's design commands and of the shaded conversion's
// controls: the tone-curve box's pointer handlers, the colour-space plot
// drawn over the jacquard image, the combination count label.
#include <Xm/Xm.h>

#include <cstring>
#include <string>

#include "fabric/fabric_state.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_panel.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/unitfields.h"
#include "weave_editor/weave_editor_x.h"

void curveBoxButtonHandler(Widget w, XtPointer client, XEvent *event, Boolean *more);
void curveBoxMotionHandler(Widget w, XtPointer client, XEvent *event, Boolean *more);
void installCurveBoxHandlers();
void bindDesignDriverLinks();
void drawColorPlot();

namespace {

void call(void (*f)()) {
    if (f) f();
}

Widget jacquardNamed(const char *name) {
    Widget window = slot(kSlotJacquardWindow);
    return window ? XtNameToWidget(window, name) : nullptr;
}

bool imageOpen() {
    Widget a = slot(kSlotJacquardImage);
    return a && XtIsRealized(a) && isWidgetViewable(a);
}

Pixel allocPixel(Display *dpy, int r, int g, int b) {
    XColor c{};
    c.red = uint16_t(r * 257);
    c.green = uint16_t(g * 257);
    c.blue = uint16_t(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c)) return c.pixel;
    return BlackPixel(dpy, DefaultScreen(dpy));
}

}  // namespace

// The points are dragged with the first button; a release of it always
// settles the curve (the table and the conversion controls follow it), the
// wheel's buttons leave it alone.
void curveBoxButtonHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (!event) return;
    if (event->type == ButtonPress && event->xbutton.button == Button1)
        curveBoxPress(event->xbutton.x, event->xbutton.y);
    else if (event->type == ButtonRelease && event->xbutton.button == Button1)
        curveBoxRelease();
}

void curveBoxMotionHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event && event->type == MotionNotify) curveBoxMotion(event->xmotion.x, event->xmotion.y);
}

void installCurveBoxHandlers() {
    Widget box = jacquardNamed("*jacquardToneCurve");
    if (!box) return;
    XtAddEventHandler(box, ButtonPressMask | ButtonReleaseMask, False, curveBoxButtonHandler, nullptr);
    XtAddEventHandler(box, Button1MotionMask, False, curveBoxMotionHandler, nullptr);
    // The box takes the panel's keys: the arrows move the curve's current
    // point, the others act on the selected cell as on the panel.
    XtAddEventHandler(box, KeyPressMask | KeyReleaseMask, False, weavePanelKey, nullptr);
}

void drawColorPlot() {
    Widget area = slot(kSlotJacquardImage);
    if (!area || !XtIsRealized(area)) return;
    Dimension width = 0, height = 0;
    Pixel background = 0, foreground = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, XmNbackground, &background, XmNforeground, &foreground,
                  nullptr);
    ColorPlot plot;
    if (!computeColorPlot(int(height), &plot)) return;
    Display *dpy = XtDisplay(area);
    const Window win = XtWindow(area);
    const int s = plot.side;
    // The visible corner of the image (the area shows the canvas from it).
    const int x0 = 0, y0 = 0;
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, gc, background);
    XFillRectangle(dpy, win, gc, x0, y0, unsigned(s * 3 / 2), unsigned(3 * s));
    XSetForeground(dpy, gc, foreground);
    for (int q = 0; q < 3; ++q) {
        const int top = y0 + q * s;
        for (int k = 0; k <= 25; ++k) {
            const int o = 10 * k * s / 260;
            XDrawLine(dpy, win, gc, x0 + o, top, x0 + o, top + s - 1);
            XDrawLine(dpy, win, gc, x0, top + s - 1 - o, x0 + s - 1, top + s - 1 - o);
        }
    }
    // Dots: the same colour is allocated once.
    uint32_t last = 0xffffffff;
    for (const ColorPlotDot &d : plot.dots) {
        const uint32_t key = uint32_t(d.r) << 16 | uint32_t(d.g) << 8 | d.b;
        if (key != last) {
            XSetForeground(dpy, gc, allocPixel(dpy, d.r, d.g, d.b));
            last = key;
        }
        const int half = d.size / 2;
        XFillRectangle(dpy, win, gc, x0 + d.x - half, y0 + d.square * s + d.y - half, unsigned(d.size),
                       unsigned(d.size));
    }
    if (!plot.complete) {
        // A weave's combinations failed: the plot stops after the design colours.
        XFreeGC(dpy, gc);
        XFlush(dpy);
        return;
    }
    XSetForeground(dpy, gc, foreground);
    const int names[3][2] = {{185, 186}, {185, 187}, {186, 187}};
    for (int q = 0; q < 3; ++q) {
        const int top = y0 + q * s;
        XDrawRectangle(dpy, win, gc, x0, top, unsigned(s - 1), unsigned(s - 1));
        const char *across = message(names[q][0]), *up = message(names[q][1]);
        // The up axis named at the square's top right, the across axis at its
        // bottom right, both beside the square.
        if (up) XDrawString(dpy, win, gc, x0 + s + 4, top + 14, up, int(std::strlen(up)));
        if (across) XDrawString(dpy, win, gc, x0 + s + 4, top + s - 4, across, int(std::strlen(across)));
    }
    XFreeGC(dpy, gc);
    XFlush(dpy);
}

void bindDesignDriverLinks() {
    DesignDriverHooks &h = designDriverHooks;
    h.refreshView = [] { redrawJacquardImage(); };
    h.weaveViewCentre = weaveViewCentre;
    h.showSizeFields = [] { call(designCommandHooks.showSizeFields); };
    h.updateSensitivity = [] { call(designCommandHooks.updateSensitivity); };
    h.updateTitle = [] { call(designCommandHooks.updateTitle); };
    h.refreshPanels = [] {
        refreshWeaveAssignment(1);
        call(designCommandHooks.applyControls);
    };
    h.drawColorPlot = drawColorPlot;
    h.imageWindowOpen = imageOpen;
    h.showUnitField = [](int setting) { showUnitField(setting); };
    h.raiseWindow = [](int n) {
        const std::string text = std::to_string(n);
        raiseShellCB(slot(0), const_cast<char *>(text.c_str()), nullptr);
    };
    h.setCombinationLabel = [](const char *text) {
        // Shown from the first RGB conversion on.
        if (Widget w = jacquardNamed("*jcRgbCount")) {
            setLabelText(w, text);
            XtManageChild(w);
        }
    };
    h.sortByPopularity = &setupValues[SK_SORT_JAC_COLORS_POPULARITY].i[0];
}
