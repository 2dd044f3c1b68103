#include "motifc/wheel.h"

#include <Xm/XmAll.h>

#include <algorithm>

namespace {
WheelScrollHooks gHooks;

struct WheelRecord {
    Widget vertical, horizontal;
    int reverseV, reverseH;
};

void scrollBy(Widget bar, int direction, bool fullPage) {
    if (!bar) return;
    int value, min, max, slider, page;
    XtVaGetValues(bar, XmNvalue, &value, XmNminimum, &min, XmNmaximum, &max, XmNsliderSize, &slider,
                  XmNpageIncrement, &page, nullptr);
    int step = fullPage ? page : page / 2;
    if (step < 1) step = 1;
    int nv = direction < 0 ? std::max(min, value - step) : std::min(max - slider, value + step);
    if (nv != value) XmScrollBarSetValues(bar, nv, slider, 1, page, True);
}

void wheelScrollEH(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b < 4 || b > 7) return;
    if (gHooks.suppressed && gHooks.suppressed()) return;
    auto *rec = static_cast<WheelRecord *>(client);
    unsigned state = ev->xbutton.state;
    if ((state & ControlMask) && XmIsDrawingArea(w) && (b == 4 || b == 5)) {
        if (gHooks.zoom) gHooks.zoom(w, b == 4);
        return;
    }
    if (state & Mod1Mask) return;  // Alt: the program's own use of the wheel
    bool horizontal = w == rec->horizontal || (state & ShiftMask) || b == 6 || b == 7;
    Widget bar = horizontal ? rec->horizontal : rec->vertical;
    if (!bar || !XtIsRealized(bar)) bar = horizontal ? rec->vertical : rec->horizontal;
    int reverse = bar == rec->horizontal ? rec->reverseH : rec->reverseV;
    bool back = (b == 4 || b == 6);
    if (reverse && (b == 4 || b == 5)) back = !back;
    scrollBy(bar, back ? -1 : 1, (state & ControlMask) != 0);
}
}  // namespace

void setWheelScrollHooks(const WheelScrollHooks &hooks) { gHooks = hooks; }

void addWheelScrolling(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH) {
    auto *rec = new WheelRecord{vertical, horizontal, reverseV, reverseH};
    for (Widget t : {w, vertical, horizontal})
        if (t) XtAddEventHandler(t, ButtonReleaseMask, False, wheelScrollEH, rec);
}
