// The numeric weave editor's line-number gutter (drawing area, slot 644):
// kept in its own file so that a program or test with its own gutter
// drawing links without this one.
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_view.h"

// Paints line numbers and a band on the cursor's line beside a text widget, following that
// widget's scroll position. Each call clears the window and repaints it from the widget's present
// state, so only the graphics context is kept between calls. Nothing is drawn until both slots are
// filled and the gutter is realized, as drawing needs its X window.
void drawNumericWeaveEditor(int position);

namespace {
constexpr int kTextSlot = 643, kGutterSlot = 644;
Widget textScrollBar() {
    Widget t = slot(kTextSlot);
    if (!t || !XtParent(t) || !XmIsScrolledWindow(XtParent(t))) return nullptr;
    Widget bar = nullptr;
    XtVaGetValues(XtParent(t), XmNverticalScrollBar, &bar, nullptr);
    return bar;
}
}  // namespace

void drawNumericWeaveEditor(int position) {
    Widget g = slot(kGutterSlot), t = slot(kTextSlot);
    if (!g || !t || !XtIsRealized(g)) return;
    Display *d = XtDisplay(g);
    static GC gc = nullptr;
    if (!gc) gc = XCreateGC(d, XtWindow(g), 0, nullptr);
    XClearWindow(d, XtWindow(g));
    int total = 0;
    XtVaGetValues(t, XmNtotalLines, &total, nullptr);
    if (position < 0) position = int(XmTextGetInsertionPosition(t));
    int first = 0, visible = total;
    if (Widget bar = textScrollBar()) XtVaGetValues(bar, XmNvalue, &first, XmNsliderSize, &visible, nullptr);
    int current = 0;
    if (char *text = XmTextGetString(t)) {
        const int n = std::min<int>(position, int(std::strlen(text)));
        current = int(std::count(text, text + n, '\n'));
        XtFree(text);
    }
    const int lh = std::max(5, numericWeaveAlign);
    Dimension w = 0;
    XtVaGetValues(g, XmNwidth, &w, nullptr);
    XSetForeground(d, gc, weavePixels.lightYellow);
    // With line height 15, first 10 and current 12 the band starts at 2 * 15 + 3 = 33; label 13
    // has its baseline at 46, inside it.
    XFillRectangle(d, XtWindow(g), gc, 0, (current - first) * lh + 3, w, unsigned(lh));
    if (!normalXftFont) return;
    XftDraw *draw = weaveXftDrawFor(XtWindow(g));
    char label[16];
    for (int j = first; j < std::min(first + visible, total); ++j) {
        const int n = std::snprintf(label, sizeof label, "%d", j + 1);
        XftDrawStringUtf8(draw, &xftColours[kXftBlack], normalXftFont, 2, lh * (j - first) + lh + 1,
                          reinterpret_cast<const FcChar8 *>(label), n);
    }
}

