// Small drawing helpers of the colour windows that draw straight into their
// areas (colourways, weft blanket): one graphics context, widget sizes,
// filled and framed rectangles, the normal font's line height.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>
#include <Xm/Xm.h>

#include "shell/quillo.h"

namespace colour_draw {

inline GC drawGC(Widget w) {
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), 0, nullptr);
    return gc;
}

inline Dimension widthOf(Widget w) {
    Dimension v = 0;
    XtVaGetValues(w, XmNwidth, &v, nullptr);
    return v;
}

inline Dimension heightOf(Widget w) {
    Dimension v = 0;
    XtVaGetValues(w, XmNheight, &v, nullptr);
    return v;
}

inline void fill(Widget w, unsigned long pixel, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    XSetForeground(XtDisplay(w), drawGC(w), pixel);
    XFillRectangle(XtDisplay(w), XtWindow(w), drawGC(w), x, y, unsigned(width), unsigned(height));
}

inline void frame(Widget w, unsigned long pixel, int x, int y, int width, int height) {
    if (width <= 1 || height <= 1) return;
    XSetForeground(XtDisplay(w), drawGC(w), pixel);
    XDrawRectangle(XtDisplay(w), XtWindow(w), drawGC(w), x, y, unsigned(width - 1), unsigned(height - 1));
}

inline int fontHeight() { return normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12; }

}  // namespace colour_draw
