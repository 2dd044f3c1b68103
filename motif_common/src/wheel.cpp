#include "motifc/wheel.h"

#include <Xm/XmAll.h>

#include <algorithm>

namespace {
WheelScrollHooks gHooks;

struct WheelRecord {
    Widget vertical, horizontal;
    int reverseV, reverseH;
    bool drape;  // mantel's rules (addDrapeWheelScrolling)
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

bool hasWindow(Widget bar) { return bar && XtIsRealized(bar); }

bool viewable(Widget bar) {
    if (!hasWindow(bar)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(bar), XtWindow(bar), &a) && a.map_state == IsViewable;
}

// The vertical bar, or the horizontal one for an event from it, with Shift
// or for buttons 6 and 7; a bar that cannot be used gives way to the other.
// Buttons 4 and 6 move back, 5 and 7 forward, 4 and 5 the other way round
// on a reversed bar.
void scrollChosenBar(const WheelRecord *rec, Widget w, unsigned b, unsigned state, bool fullPage,
                     bool (*usable)(Widget)) {
    bool horizontal = w == rec->horizontal || (state & ShiftMask) || b == 6 || b == 7;
    Widget bar = horizontal ? rec->horizontal : rec->vertical;
    if (!usable(bar)) bar = horizontal ? rec->vertical : rec->horizontal;
    int reverse = bar == rec->horizontal ? rec->reverseH : rec->reverseV;
    bool back = (b == 4 || b == 6);
    if (reverse && (b == 4 || b == 5)) back = !back;
    scrollBy(bar, back ? -1 : 1, fullPage);
}

void wheelScrollEH(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b < 4 || b > 7) return;
    auto *rec = static_cast<WheelRecord *>(client);
    unsigned state = ev->xbutton.state;
    if (rec->drape) {
        // mantel: Ctrl leaves the wheel alone, Alt changes nothing, and the
        // step is always half a page.
        if (state & ControlMask) return;
        scrollChosenBar(rec, w, b, state, false, viewable);
        return;
    }
    if (gHooks.suppressed && gHooks.suppressed()) return;
    if ((state & ControlMask) && XmIsDrawingArea(w) && (b == 4 || b == 5)) {
        if (gHooks.zoom) gHooks.zoom(w, b == 4);
        return;
    }
    if (state & Mod1Mask) return;  // Alt: the program's own use of the wheel
    scrollChosenBar(rec, w, b, state, (state & ControlMask) != 0, hasWindow);
}

// mantel's wheel over a list or its scroll bar: one step with Shift, else
// half a page; with Ctrl the wheel is left alone (no page steps).
void drapeScrollBarWheelEH(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b != 4 && b != 5) return;
    if (ev->xbutton.state & ControlMask) return;
    Widget bar = client ? static_cast<Widget>(client) : w;
    int value, min, max, slider, page;
    XtVaGetValues(bar, XmNvalue, &value, XmNminimum, &min, XmNmaximum, &max, XmNsliderSize, &slider,
                  XmNpageIncrement, &page, nullptr);
    int step = (ev->xbutton.state & ShiftMask) ? 1 : std::max(1, page / 2);
    int nv = b == 4 ? std::max(min, value - step) : std::min(max - slider, value + step);
    if (nv != value) XmScrollBarSetValues(bar, nv, slider, 1, page, True);
}

void install(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH, bool drape) {
    auto *rec = new WheelRecord{vertical, horizontal, reverseV, reverseH, drape};
    for (Widget t : {w, vertical, horizontal})
        if (t) XtAddEventHandler(t, ButtonReleaseMask, False, wheelScrollEH, rec);
}
}  // namespace

void setWheelScrollHooks(const WheelScrollHooks &hooks) { gHooks = hooks; }

void addWheelScrolling(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH) {
    install(w, vertical, horizontal, reverseV, reverseH, false);
}

void addDrapeWheelScrolling(Widget w, Widget vertical, Widget horizontal, int reverseV, int reverseH) {
    install(w, vertical, horizontal, reverseV, reverseH, true);
}

namespace {
void ignoreWheelAction(Widget, XEvent *, String *, Cardinal *) {}
}  // namespace

void addDrapeWheelScrollingToScrolledWindow(Widget w) {
    if (!w) return;
    Widget sw = XtParent(w);
    Widget bar = nullptr;
    if (sw && XmIsScrolledWindow(sw)) XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
    if (!bar) return;
    // Choice: the toolkit's own wheel steps of lists and scroll bars (three
    // lines, more with a modifier, Ctrl included) are switched off here, so
    // that the wheel moves the bar by the steps above and Ctrl leaves it
    // alone; otherwise both would scroll.
    static XtTranslations quiet = nullptr;
    if (!quiet) {
        static XtActionsRec action = {const_cast<char *>("DrapeIgnoreWheel"), ignoreWheelAction};
        XtAppAddActions(XtWidgetToApplicationContext(w), &action, 1);
        quiet = XtParseTranslationTable(
            "~s ~c ~m ~a <Btn4Down>,<Btn4Up>: DrapeIgnoreWheel()\n"
            "~s ~c ~m ~a <Btn5Down>,<Btn5Up>: DrapeIgnoreWheel()\n"
            "<Btn4Down>,<Btn4Up>: DrapeIgnoreWheel()\n"
            "<Btn5Down>,<Btn5Up>: DrapeIgnoreWheel()");
    }
    for (Widget t : {w, bar}) {
        XtOverrideTranslations(t, quiet);
        XtAddEventHandler(t, ButtonReleaseMask, False, drapeScrollBarWheelEH, bar);
    }
}
