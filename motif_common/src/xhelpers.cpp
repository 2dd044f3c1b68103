/*
 * Wraps Xt, Motif, Xlib and Xft calls for the rest of the program: locale setup, labels and
 * titles, raising and hiding shells, reading and writing fields, option menus, wheel scrolling and
 * list sizes. Compound strings pass through setXmStringResource on the way in and xmStringToText
 * on the way out, the latter with one static buffer for all callers. The number fields clamp what
 * was typed, write the corrected value back and beep. Helpers that take no display use
 * displayGlobals, which must be filled first.
 */
#include "motifc/xhelpers.h"
#include "motifc/textutil.h"
#include "motifc/xglobals.h"

#include <Xm/XmAll.h>
#include <Xm/ListP.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

int beepCount = 0;

// The count rises also when there is no display to ring.
void beep() {
    ++beepCount;
    if (displayGlobals.display) XBell(displayGlobals.display, 0);
}

const char *chooseUtf8Locale() {
    // Everything as in "C" (numbers with a decimal point, dates, sorting),
    // but the character set: the user's when it is UTF-8, else UTF-8 all the
    // same, so that names with any letters show and round-trip.
    setlocale(LC_ALL, "C");
    const char *set = setlocale(LC_CTYPE, "") ? nl_langinfo(CODESET) : nullptr;
    // Both spellings of the codeset name occur, so both are accepted whatever their case.
    if (!set || (strcasecmp(set, "UTF-8") != 0 && strcasecmp(set, "utf8") != 0)) {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
            if (setlocale(LC_CTYPE, name)) break;
    }
    // The name of the character locale now in force; when none of the names above is installed, it
    // is the one that was set before the loop.
    return setlocale(LC_CTYPE, nullptr);
}

void setLocaleForFiles(int flag) {
    static bool chosen = false;
    // The first call with flag 0 picks the character set, once per run. Every call puts numbers
    // back to the decimal point, which strtof and printf depend on.
    if (!flag && !chosen) {
        chosen = true;
        chooseUtf8Locale();
    }
    setlocale(LC_NUMERIC, "C");
}

bool isWidgetViewable(Widget w) {
    if (!w || !XtIsWidget(w) || !XtIsRealized(w) || !XtWindow(w)) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a)) return false;
    // IsViewable needs every ancestor to be mapped as well, so a mapped widget in a hidden shell
    // gives false.
    return a.map_state == IsViewable;
}

void setXmStringResource(Widget w, const char *resource, const char *text) {
    if (!w) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
    XtVaSetValues(w, resource, s, nullptr);
    // The widget keeps its own copy, so this one is freed here.
    XmStringFree(s);
}

void setLabelText(Widget w, const char *text) {
    if (!w || !text) return;
    XmString cur = nullptr;
    XtVaGetValues(w, XmNlabelString, &cur, nullptr);
    if (cur) {
        // An unchanged label is left alone, which spares a redraw and a new layout. The comparison
        // fills xmStringToText's buffer, so text must not point into it: the current label would
        // overwrite the new one before they are compared. The label read from the widget is a
        // copy, freed by the 1.
        bool same = strcmp(xmStringToText(cur, 1), text) == 0;
        if (same) return;
    }
    setXmStringResource(w, XmNlabelString, text);
}

void setSelectionLabel(Widget w, const char *text) { setXmStringResource(w, XmNselectionLabelString, text); }

void setDialogTitle(Widget w, const char *text) {
    // Climbs to the enclosing dialog box, which must sit directly in a shell; otherwise no title
    // is set.
    Widget p = w;
    while (p && XtIsWidget(p) && !XmIsBulletinBoard(p)) p = XtParent(p);
    if (!p || !XtIsWidget(p)) return;
    Widget shell = XtParent(p);
    if (!shell || !XtIsShell(shell)) return;
    XtVaSetValues(shell, XmNtitle, text, XmNtitleEncoding, XInternAtom(XtDisplay(shell), "UTF8_STRING", False),
                  nullptr);
    // The window manager's UTF-8 title property needs a window, so it is written only once the
    // shell is realized.
    if (XtIsRealized(shell)) setWindowTitleProperty(XtWindow(shell), text);
}

void setTitleString(Widget w, const char *text) { setXmStringResource(w, XmNtitleString, text); }

const char *widgetLabelText(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    // The text lies in xmStringToText's buffer and is gone at the next conversion.
    return s ? xmStringToText(s, 1) : "";
}

// Flattens a compound string into a static buffer: text pieces are joined, separators become
// newlines and tabs stay tabs. A result must be used or copied before the next call, and so before
// calls to helpers that convert strings themselves, such as setLabelText. With freeIt set the
// string is consumed, also on failure.
const char *xmStringToText(void *xmString, int freeIt) {
    static char buffer[8192];
    XmString s = static_cast<XmString>(xmString);
    XmStringContext ctx;
    if (!s || !XmStringInitContext(&ctx, s)) {
        XtWarning("Can't convert compound string.");
        if (s && freeIt) XmStringFree(s);
        return buffer;
    }
    size_t len = 0;
    buffer[0] = 0;
    XmStringComponentType t;
    unsigned int n;
    XtPointer val;
    while ((t = XmStringGetNextTriple(ctx, &n, &val)) != XmSTRING_COMPONENT_END) {
        const char *add = nullptr;
        size_t addLen = 0;
        if (t == XmSTRING_COMPONENT_TEXT || t == XmSTRING_COMPONENT_LOCALE_TEXT ||
            t == XmSTRING_COMPONENT_WIDECHAR_TEXT) {
            // Choice: a wide-character text component is left out (its bytes
            // are not text of the buffer's encoding); the program makes none.
            if (t != XmSTRING_COMPONENT_WIDECHAR_TEXT) {
                add = static_cast<const char *>(val);
                addLen = n;
            }
        } else if (t == XmSTRING_COMPONENT_SEPARATOR) {
            add = "\n";
            addLen = 1;
        } else if (t == XmSTRING_COMPONENT_TAB) {
            add = "\t";
            addLen = 1;
        }
        if (add) {
            // The strict comparison keeps a byte for the terminating null, so at most 8191 bytes
            // of text fit. A piece that does not fit is dropped whole, and a shorter one after it
            // may still be added.
            if (len + addLen < sizeof buffer) {
                memcpy(buffer + len, add, addLen);
                len += addLen;
                buffer[len] = 0;
            } else {
                printf("Compound Motif string too big!\n");
            }
        }
        // Each value handed out by XmStringGetNextTriple is the caller's to free, also for
        // components that are skipped.
        XtFree(static_cast<char *>(val));
    }
    XmStringFreeContext(ctx);
    if (freeIt) XmStringFree(s);
    return buffer;
}

void activateWindow(Display *dpy, Window win) {
    if (!dpy || !win) return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.serial = 0;
    ev.xclient.send_event = True;
    ev.xclient.display = dpy;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    // Window managers listen for this request on the root window with these two masks. Activation
    // is theirs to grant, so the window is also mapped and raised directly.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XMapRaised(dpy, win);
}

void raiseShellOfWidget(Widget w) {
    if (!w || !XtIsWidget(w)) return;
    Widget child = w, shell = w;
    // Leaves in child the shell's direct child on the path from w, or the shell itself when w is
    // one.
    while (shell && !XtIsShell(shell)) {
        child = shell;
        shell = XtParent(shell);
    }
    if (!shell) return;
    // Managing the child of a dialog shell is what pops the dialog up; a top-level shell needs
    // XtPopup instead.
    if (child != shell) XtManageChild(child);
    if (XtIsTopLevelShell(shell) && !XtIsRealized(shell)) XtPopup(shell, XtGrabNone);
    // The calls below need a window, which exists only after realization.
    if (!XtIsRealized(shell)) XtRealizeWidget(shell);
    if (XtIsTopLevelShell(shell)) XtPopup(shell, XtGrabNone);
    activateWindow(XtDisplay(shell), XtWindow(shell));
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
}

void hideShellOfWidget(Widget w) {
    if (!w) return;
    Widget child = w, shell = w;
    while (shell && !XtIsShell(shell)) {
        child = shell;
        shell = XtParent(shell);
    }
    if (!shell) return;
    // For a widget inside a shell, the shell's child is unmanaged, which takes a dialog down. Only
    // when w is itself a top-level shell is the shell popped down; a shell of another kind is left
    // as it is.
    if (child != shell)
        XtUnmanageChild(child);
    else if (XtIsTopLevelShell(shell))
        XtPopdown(shell);
}

void setWindowTitleProperty(Window win, const char *text) {
    Display *dpy = displayGlobals.display;
    if (!dpy || !win || !text) return;
    static Atom netName = 0, utf8 = 0;
    // The atoms are fetched once and kept, so later titles cost no round trip for them.
    if (!netName) {
        netName = XInternAtom(dpy, "_NET_WM_NAME", False);
        XInternAtom(dpy, "_NET_WM_ICON", False);
        utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    }
    XChangeProperty(dpy, win, netName, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char *>(text),
                    static_cast<int>(strlen(text)));
}

namespace {
bool gPixError = false;
int pixError(Display *, XErrorEvent *) {
    gPixError = true;
    return 0;
}
}  // namespace

// Creates a pixmap and waits to learn whether the server could make it. XCreatePixmap returns an
// id at once even when memory is short, and the error arrives later. Returns 0 on failure.
Pixmap createPixmapChecked(int width, int height, int depth) {
    Display *dpy = displayGlobals.display;
    if (!dpy || width <= 0 || height <= 0) return 0;
    // Errors of earlier requests must reach the old handler first, or they would count against
    // this pixmap.
    XSync(dpy, False);
    gPixError = false;
    auto old = XSetErrorHandler(pixError);
    Pixmap p = XCreatePixmap(dpy, displayGlobals.root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(depth));
    Window r;
    int x, y;
    unsigned int w, h, b, d;
    // Asks about the new pixmap, which fails too if it was not made. The XSync after it brings in
    // outstanding errors before the old handler returns.
    XGetGeometry(dpy, p, &r, &x, &y, &w, &h, &b, &d);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return gPixError ? 0 : p;
}

int isTrueColorVisual() {
    Visual *v = displayGlobals.visual;
    // Whole-byte depths such as 16 and 24 pass; 15 and 30 do not.
    return v && v->c_class == TrueColor && displayGlobals.depth % 8 == 0;
}

// Times one round trip to the server in milliseconds, held to 1 to 50 so that callers get neither
// zero nor a long stall. Without a display the result is 1.
int measureXSyncDelay() {
    struct timeval a, b;
    gettimeofday(&a, nullptr);
    if (displayGlobals.display) XSync(displayGlobals.display, False);
    gettimeofday(&b, nullptr);
    // Whole seconds count too: a round trip across a second boundary.
    long d = ((b.tv_sec - a.tv_sec) * 1000000L + (b.tv_usec - a.tv_usec)) / 1000;
    if (d < 1) d = 1;
    if (d > 50) d = 50;
    return static_cast<int>(d);
}

bool isValidWindowWidth(int w) { return w >= 100 && w <= displayGlobals.screenWidth; }
bool isValidWindowHeight(int h) { return h >= 100 && h <= displayGlobals.screenHeight; }

void setTextFieldText(Widget w, const char *text) {
    if (!w || !text) return;
    if (XmIsTextField(w) || XmIsText(w)) {
        char *cur = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
        bool same = cur && strcmp(cur, text) == 0;
        // Writing an unchanged text would run the field's change callbacks for nothing.
        if (!same) {
            XmTextPosition last = XmIsTextField(w) ? XmTextFieldGetLastPosition(w) : XmTextGetLastPosition(w);
            XmTextReplace(w, 0, last, const_cast<char *>(text));
        }
        XtFree(cur);
    } else {
        printf("Error setting: %s\n but widget is not text field!\n", text);
    }
}

void manageWidget(Widget w, int flag) {
    if (!w) return;
    if (flag)
        XtManageChild(w);
    else
        XtUnmanageChild(w);
}

void setToggleState(Widget w, int flag) {
    // Setting the resource does not run the toggle's value-changed callbacks, unlike
    // XmToggleButtonSetState with notify on.
    if (w) XtVaSetValues(w, XmNset, flag ? 1 : 0, nullptr);
}

// Turns on the button at this place among all children of the box, managed or not, and runs its
// callbacks as if the user had chosen it. An index out of range, or a child that is not a toggle
// button widget, changes nothing.
void setRadioBoxChoice(Widget radio, int index) {
    if (!radio) return;
    WidgetList kids;
    Cardinal n;
    XtVaGetValues(radio, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    if (index >= 0 && static_cast<Cardinal>(index) < n && XmIsToggleButton(kids[index]))
        XmToggleButtonSetState(kids[index], True, True);
}

// As above, but the caller picks the state and whether callbacks run.
void setRadioBoxChoice(Widget box, int n, int state, int notify) {
    if (!box || n < 0) return;
    WidgetList kids;
    Cardinal count;
    XtVaGetValues(box, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    if (static_cast<Cardinal>(n) < count && XmIsToggleButton(kids[n]))
        XmToggleButtonSetState(kids[n], state ? True : False, notify ? True : False);
}

bool isUsableVisual(const Visual *visual, int depth) {
    return visual && visual->c_class == TrueColor && depth > 0 && depth % 8 == 0;
}

// Exchanging the two shadow colours turns a raised look into a sunken one; a second call restores
// it.
void swapWidgetResources(Widget w) {
    if (!w) return;
    Pixel top = 0, bottom = 0;
    XtVaGetValues(w, XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, nullptr);
    XtVaSetValues(w, XmNtopShadowColor, bottom, XmNbottomShadowColor, top, nullptr);
}

void clearRadioBoxChoice(Widget radio, int index) {
    if (!radio) return;
    WidgetList kids;
    Cardinal n;
    XtVaGetValues(radio, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    // The callbacks stay silent, so program code can clear a button without setting off its
    // action.
    if (index >= 0 && static_cast<Cardinal>(index) < n && XmIsToggleButton(kids[index]))
        XmToggleButtonSetState(kids[index], False, False);
}

// Takes the entry, not the menu, and returns its place among all its siblings; 0 also stands for
// an entry without a parent.
int getOptionMenuIndex(Widget w) {
    if (!w || !XtParent(w)) return 0;
    WidgetList kids;
    Cardinal n;
    XtVaGetValues(XtParent(w), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (kids[i] == w) return static_cast<int>(i);
    return 0;
}

namespace {
// Finds the n-th child of the menu's pulldown pane. Separators and hidden entries count too, so
// hiding an entry does not shift the numbers of those after it.
Widget optionEntry(Widget optionMenu, int n) {
    if (!optionMenu || n < 0) return nullptr;
    Widget sub = nullptr;
    XtVaGetValues(optionMenu, XmNsubMenuId, &sub, nullptr);
    if (!sub) return nullptr;
    WidgetList kids;
    Cardinal count;
    XtVaGetValues(sub, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    return static_cast<Cardinal>(n) < count ? kids[n] : nullptr;
}
}  // namespace

void setOptionMenuIndex(Widget optionMenu, int n) {
    if (Widget e = optionEntry(optionMenu, n)) XtVaSetValues(optionMenu, XmNmenuHistory, e, nullptr);
}
void setOptionMenuItemSensitive(Widget optionMenu, int n, int flag) {
    if (Widget e = optionEntry(optionMenu, n)) XtSetSensitive(e, flag ? True : False);
}
void setOptionMenuItemVisible(Widget optionMenu, int n, int flag) {
    if (Widget e = optionEntry(optionMenu, n)) manageWidget(e, flag);
}

// Selects the first push button whose label starts with text, so "Ar" finds "Arial"; a text under
// two bytes matches nothing. Without a match the selection stays and the result is the last
// button's number, or -1 if there are no buttons.
int setOptionMenuByLabel(Widget optionMenu, const char *text) {
    Widget sub = nullptr;
    if (!optionMenu) return -1;
    XtVaGetValues(optionMenu, XmNsubMenuId, &sub, nullptr);
    if (!sub) return -1;
    WidgetList kids;
    Cardinal count;
    XtVaGetValues(sub, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    int buttons = 0;
    size_t len = text ? strlen(text) : 0;
    for (Cardinal i = 0; i < count; ++i) {
        // Only push buttons are numbered here, while optionEntry counts every child. With a
        // button, a separator and a button, the last is 1 here but 2 for setOptionMenuIndex.
        if (!XmIsPushButton(kids[i]) && !XmIsPushButtonGadget(kids[i])) continue;
        if (len >= 2) {
            XmString s = nullptr;
            XtVaGetValues(kids[i], XmNlabelString, &s, nullptr);
            if (s && strncmp(xmStringToText(s, 1), text, len) == 0) {
                XtVaSetValues(optionMenu, XmNmenuHistory, kids[i], nullptr);
                return buttons;
            }
        }
        ++buttons;
    }
    return buttons - 1;
}

// Writes the value, held to the limits, into a text field or a selection box's text, and returns
// what was written. The clamped value is returned even when w is null.
int setIntField(Widget w, int value, int min, int max) {
    if (value < min) value = min;
    if (value > max) value = max;
    char buf[32];
    snprintf(buf, sizeof buf, "%d", value);
    if (w && (XmIsTextField(w) || XmIsText(w)))
        setTextFieldText(w, buf);
    else if (w && XmIsSelectionBox(w))
        setXmStringResource(w, XmNtextString, buf);
    return value;
}

int getIntField(Widget w, int min, int max) {
    if (!w) return 0;
    // A field without text, and any other widget, reads as 0, which is then
    // held to the limits like any typed value.
    long v = 0;
    if (XmIsTextField(w) || XmIsText(w)) {
        char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
        // Reading stops at the first character that is not part of a number: "12 px" gives 12.
        if (t && *t) v = strtol(t, nullptr, 10);
        XtFree(t);
    } else if (XmIsSelectionBox(w)) {
        XmString s = nullptr;
        XtVaGetValues(w, XmNtextString, &s, nullptr);
        if (s) v = strtol(xmStringToText(s, 1), nullptr, 10);
    }
    // The limits are tested on the long, so only a value within them is narrowed to int. With
    // limits 1 and 99, "150" puts 99 in the field, beeps and returns 99; an empty field gives 1 in
    // the same way.
    if (v < min || v > max) {
        int c = setIntField(w, static_cast<int>(v < min ? min : max), min, max);
        beep();
        return c;
    }
    return static_cast<int>(v);
}

void setFloatField(Widget w, const float *value, int decimals) {
    if (!w || !value) return;
    // Trailing zeros are dropped: 2.5 with 2 decimals shows as "2.5".
    setTextFieldText(w, formatFloat(*value, decimals));
}

// Reads a number into *value and holds it to whichever limits are given; a null limit is not
// checked. With a maximum of 10, a typed 12.5 becomes 10, the field shows "10" and the bell rings.
void getFloatField(Widget w, float *value, const float *min, const float *max) {
    if (!w || !value) return;
    // strtof follows the numeric locale, so the decimal point must be in force before the text is
    // read.
    setLocaleForFiles(1);
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : (XmIsText(w) ? XmTextGetString(w) : nullptr);
    // For a widget that is no text field *value keeps its old number, which is still checked
    // below.
    if (t) *value = strtof(t, nullptr);
    XtFree(t);
    if (max && *value > *max) {
        *value = *max;
        setFloatField(w, value, 2);
        beep();
    } else if (min && *value < *min) {
        *value = *min;
        setFloatField(w, value, 2);
        beep();
    }
    setLocaleForFiles(0);
}

namespace {

// Points a kept Xft draw object at d, making it on first use.
XftDraw *keptXftDrawable(XftDraw *&draw, Drawable &current, Drawable d) {
    DisplayGlobals &g = displayGlobals;
    // Without a display or drawable the object stays as it was, and is null if none was made yet.
    if (!g.display || !d) return draw;
    if (!draw) {
        draw = XftDrawCreate(g.display, d, g.visual, g.colormap);
        current = d;
    } else if (current != d) {
        // Moving the object to another drawable is cheaper than making a new one. It keeps the
        // visual and colormap it was created with, so each drawable must suit them.
        XftDrawChange(draw, d);
        current = d;
    }
    return draw;
}

}  // namespace

XftDraw *useXftDrawable(Drawable d) {
    static XftDraw *draw = nullptr;
    static Drawable current = 0;
    return keptXftDrawable(draw, current, d);
}

// A second object of its own lets a caller draw text on two drawables in turn without redirecting
// one object each time.
XftDraw *useSecondXftDrawable(Drawable d) {
    static XftDraw *draw = nullptr;
    static Drawable current = 0;
    return keptXftDrawable(draw, current, d);
}

void setWidgetIconPixmap(Widget w, const char *iconPath) {
    if (!w || !iconPath) return;
    // Motif's image scaling writes past its buffers on visuals whose pixels are
    // not whole bytes (depth 15); the program refuses such displays anyway, and
    // the message it shows there needs no icon.
    if (displayGlobals.depth % 8 != 0) return;
    if (access(iconPath, R_OK) != 0) {
        printf("%s???\n", iconPath);
        return;
    }
    Pixel fg = 0, bg = 0;
    XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    Pixmap p = XmGetPixmapByDepth(XtScreen(w), const_cast<char *>(iconPath), fg, bg, displayGlobals.depth);
    // When the image cannot be loaded, the widget keeps the symbol it has.
    if (p != XmUNSPECIFIED_PIXMAP) XtVaSetValues(w, XmNsymbolPixmap, p, nullptr);
}

namespace {
void scrollBarWheelEH(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    // The server reports a wheel notch as a press and a release of button 4 (back) or 5 (forward);
    // acting on the release alone gives one step for each notch.
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b != 4 && b != 5) return;
    Widget bar = static_cast<Widget>(client);
    if (!bar) bar = w;
    int value, min, max, slider, page;
    XtVaGetValues(bar, XmNvalue, &value, XmNminimum, &min, XmNmaximum, &max, XmNsliderSize, &slider,
                  XmNpageIncrement, &page, nullptr);
    // Shift moves by one unit and wins over Ctrl, which moves a whole page; otherwise it is half a
    // page.
    int step = (ev->xbutton.state & ShiftMask) ? 1 : (ev->xbutton.state & ControlMask) ? page : page / 2;
    if (step < 1) step = 1;
    // The value can go no further than max - slider. With range 0 to 100, slider 20 and page 20,
    // button 5 takes 40 to 50, but 75 only to 80.
    int nv = b == 4 ? std::max(min, value - step) : std::min(max - slider, value + step);
    // The final True runs the bar's callbacks, which make the contents follow.
    if (nv != value) XmScrollBarSetValues(bar, nv, slider, 1, page, True);
}
}  // namespace

void addWheelScrollingToScrolledWindow(Widget w) {
    if (!w) return;
    // Callers may name the scrolled window itself: the wheel then turns over
    // its work area (a list, a drawing area), which is where the pointer is.
    if (XmIsScrolledWindow(w)) {
        Widget work = nullptr;
        XtVaGetValues(w, XmNworkWindow, &work, nullptr);
        if (!work) return;
        w = work;
    }
    Widget sw = XtParent(w);
    // The work area of an automatic scrolled window sits in its clip window.
    if (sw && !XmIsScrolledWindow(sw) && XtParent(sw) && XmIsScrolledWindow(XtParent(sw))) sw = XtParent(sw);
    Widget bar = nullptr;
    if (sw && XmIsScrolledWindow(sw)) XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
    if (!bar) return;
    // Both widgets pass the same bar, so the wheel does the same over either. Xt keeps one
    // registration for equal handler and data, so a repeated call does not double the step.
    XtAddEventHandler(w, ButtonReleaseMask, False, scrollBarWheelEH, bar);
    XtAddEventHandler(bar, ButtonReleaseMask, False, scrollBarWheelEH, bar);
}

namespace {
// The list class's own size method, saved when ours is put in its place; non-null means the
// exchange is done.
XtGeometryHandler listQueryGeometry = nullptr;

// The average width of a character of the list's font.
int averageCharWidth(Widget list) {
    XmRenderTable fonts = nullptr;
    XtVaGetValues(list, XmNrenderTable, &fonts, nullptr);
    if (!fonts) return 7;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    XmString s = XmStringCreateLocalized(const_cast<char *>(kAlphabet));
    const int width = int(XmStringWidth(fonts, s));
    XmStringFree(s);
    // Adding half of the 52 letters rounds to the nearest pixel: a width of 390 gives 8. The
    // result is at least 1, so that limits built from it never collapse to zero.
    return std::max(1, (width + 26) / 52);
}

// A list of a file selection box wants a width of 20 to 24 characters of its
// font (the folder list, and at least its heading's width) or of 24 to 48
// (the file list); other lists are left as they are.
XtGeometryResult fileListQueryGeometry(Widget w, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
    // Asked first, since this answer goes back unchanged for lists outside a file selection box.
    XtGeometryResult result = listQueryGeometry(w, request, reply);
    Widget sw = XtParent(w), box = sw ? XtParent(sw) : nullptr;
    if (!box || !XmIsScrolledWindow(sw) || !XmIsFileSelectionBox(box)) return result;
    const bool folders = w == XmFileSelectionBoxGetChild(box, XmDIALOG_DIR_LIST);
    if (!folders && w != XmFileSelectionBoxGetChild(box, XmDIALOG_LIST)) return result;
    // The preferred size whatever was asked.
    XtWidgetGeometry none{}, preferred{};
    listQueryGeometry(w, &none, &preferred);
    Dimension width = (preferred.request_mode & CWWidth) ? preferred.width : XtWidth(w);
    Dimension height = (preferred.request_mode & CWHeight) ? preferred.height : XtHeight(w);
    const int c = averageCharWidth(w);
    // With characters 7 pixels wide, the folder list gets 140 to 168 pixels and the file list 168
    // to 336.
    int low = (folders ? 20 : 24) * c, high = (folders ? 24 : 48) * c;
    if (folders) {
        Dimension heading = 0;
        if (Widget label = XmFileSelectionBoxGetChild(box, XmDIALOG_DIR_LIST_LABEL)) {
            XtWidgetGeometry wanted{};
            XtQueryGeometry(label, nullptr, &wanted);
            heading = wanted.width;
        }
        low = std::max(low, int(heading));
        // std::clamp needs low <= high: a heading of 180 pixels lifts both limits to 180.
        high = std::max(high, low);
    }
    width = Dimension(std::clamp(int(width), low, high));
    reply->request_mode = CWWidth | CWHeight;
    reply->width = width;
    reply->height = height;
    // Compares the reply with the request and returns the yes, almost or no that the parent's
    // layout expects.
    return XmeReplyToQueryGeometry(w, request, reply);
}
}  // namespace

// Replaces the size method in the list class record, so it reaches every list of that class in the
// program; fileListQueryGeometry sorts out which ones it changes.
void keepFileSelectionListWidths() {
    // A second exchange would save our own method as the original, and it would then call itself
    // without end.
    if (listQueryGeometry) return;
    // Class initialization fills in inherited methods, so it must come before the pointer is read
    // and replaced.
    XtInitializeWidgetClass(xmListWidgetClass);
    listQueryGeometry = xmListClassRec.core_class.query_geometry;
    if (listQueryGeometry) xmListClassRec.core_class.query_geometry = fileListQueryGeometry;
}
