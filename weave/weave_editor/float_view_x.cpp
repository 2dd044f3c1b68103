// The float window's view (drawing area, slot 136): the panels of
// float_view.cpp drawn with X, and the press that sets a class's limit.
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/float_view.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_op_calls.h"

void floatHistogramPress(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void installFloatViewUi();

namespace {

constexpr int kViewSlot = 136, kFloatWindow = 8;

int fontHeight() { return normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12; }

void drawText(Drawable d, int x, int baseline, const std::string &text, bool red, bool onBar = false) {
    if (!normalXftFont) return;
    // Recorded only when a font exists, so the list matches what is drawn.
    floatViewTexts.push_back({text, x, baseline});
    const int colour = red ? kXftRed : onBar ? kXftWhite : kXftBlack;
    XftDrawStringUtf8(weaveXftDrawFor(d), &xftColours[colour], normalXftFont, x, baseline,
                      reinterpret_cast<const FcChar8 *>(text.c_str()), int(text.size()));
}

// Shapes come first and texts last, because the fills would paint over the labels.
void drawPanel(Widget a, GC gc, Pixel background, int k, int x, int y, int w, int h) {
    const FloatPanelLayout p = layoutFloatPanel(k, w, h, fontHeight(), weaveTextWidth);
    if (!p.computed) return;
    Display *d = XtDisplay(a);
    const Window win = XtWindow(a);
    XSetForeground(d, gc, background);
    XFillRectangle(d, win, gc, x, y, unsigned(std::max(0, w)), unsigned(std::max(0, h)));
    const int ch = p.chartHeight, ascent = normalXftFont ? normalXftFont->ascent : 10;
    for (const FloatBar &b : p.bars) {
        XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
        if (b.height > 0) XFillRectangle(d, win, gc, x + b.x, y + ch - b.height, unsigned(b.width), unsigned(b.height));
        XDrawLine(d, win, gc, x + b.x + b.width - 1, y, x + b.x + b.width - 1, y + ch);
    }
    // Bars have whole-pixel widths, so a strip may remain at the right: 200 pixels for 7 positions
    // give bars of 28 and leave 4.
    const int right = x + int(p.bars.size()) * p.barWidth;
    XSetForeground(d, gc, background);
    if (right < x + w) XFillRectangle(d, win, gc, right, y, unsigned(x + w - right), unsigned(ch));
    for (const FloatBar &b : p.bars) {
        if (!b.labelled) continue;
        drawText(win, x + b.x, y + h - 1, b.lengthText, b.overLimit);
        if (b.countShown) {
            // Centred above the bar, a bar of the full height included.
            const std::string count = std::to_string(b.count);
            const int baseline = y + ch - b.height - 2;
            drawText(win, x + b.x + (b.width - weaveTextWidth(count.c_str())) / 2, baseline, count, b.overLimit);
        }
    }
    // The title at the bottom, at the panel's left edge.
    const std::string title = floatPanelTitle(k);
    drawText(win, x + 2, y + h - 1, title, false);
    drawText(win, x + w - weaveTextWidth(p.summary.c_str()) - 4, y + ascent + 1, p.summary, p.summaryRed);
}

// Does nothing until the widget is realized and the window mapped, so callers need not check. Each
// call redraws all panels.
void drawView() {
    Widget a = slot(kViewSlot);
    if (!a || !XtIsRealized(a) || !windowMapped[kFloatWindow]) return;
    Display *d = XtDisplay(a);
    XEvent skipped;
    // Takes queued exposures off the queue, since the full drawing below answers them all at once.
    while (XCheckWindowEvent(d, XtWindow(a), ExposureMask | ResizeRedirectMask, &skipped)) {
    }
    static GC gc = nullptr;
    // Made once, on the first drawing, because a graphics context needs an existing window; later
    // drawings reuse it.
    if (!gc) gc = XCreateGC(d, XtWindow(a), 0, nullptr);
    // Cleared after the early return, so a call for a hidden window keeps the texts of the last
    // real drawing.
    floatViewTexts.clear();
    Dimension W = 0, H = 0;
    Pixel background = 0;
    XtVaGetValues(a, XmNwidth, &W, XmNheight, &H, XmNbackground, &background, nullptr);
    floatViewMetric = setupInt(SK_METRIC_SYSTEM) == 1 ? 1 : 0;
    // floatViewRows is at least 2, so the division is sound; pixels left over by it stay at the
    // bottom and right edges.
    const int R = floatViewRows(), ph = H / R, pw = W / 2;
    for (int r = 0; r < R; ++r)
        for (int half = 0; half < 2; ++half) drawPanel(a, gc, background, floatPanelRow(r, half), half * pw, r * ph, pw, ph);
    // The grid lines follow the panels, whose background fill would erase them.
    XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
    XDrawLine(d, XtWindow(a), gc, pw, 0, pw, H);
    for (int r = 1; r < R; ++r) XDrawLine(d, XtWindow(a), gc, 0, r * ph, W, r * ph);
}

void viewExposed(Widget, XtPointer, XtPointer) { drawView(); }

}  // namespace

// The press is translated with the widget's current size and the lengths of the last count. The
// new limit must be stored before the fields are refreshed and the view is updated, as both show
// it.
void floatHistogramPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (w != slot(kViewSlot) || !event || event->type != ButtonPress) return;
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    Dimension W = 0, H = 0;
    XtVaGetValues(w, XmNwidth, &W, XmNheight, &H, nullptr);
    int row = 0, limit = 0;
    // Outside the view nothing has been written to row and limit, so the limits stay untouched.
    if (!floatHistogramPressAt(event->xbutton.x, event->xbutton.y, W, H, &row, &limit)) return;
    floatLimits[row] = limit;
    refreshWeaveNumberFields();
    updateFloatHistogramView();
}

// Meant to run once, after the slot's widget is created: without the widget no expose callback is
// added, and a second call would add it again and draw twice per exposure.
void installFloatViewUi() {
    floatViewUi.draw = drawView;
    if (Widget a = slot(kViewSlot)) XtAddCallback(a, XmNexposeCallback, viewExposed, nullptr);
}
