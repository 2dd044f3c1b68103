// The keyboard shortcuts of the weaving program's windows (handleShortcutKey).
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/spinentries.h"

#include "colour/variants.h"
#include "colour/yarn_fields.h"
#include "fabric/weft_blanket.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/header_footer.h"
#include "weave_editor/basic_weaves.h"
#include "motifc/textutil.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"

#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

Widget mainWidgetShortcuts() { return slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel; }

void callNumbered(XtCallbackProc proc, int n) {
    char text[16];
    snprintf(text, sizeof text, "%d", n);
    proc(mainWidgetShortcuts(), text, nullptr);
}
void weaveOp(int n) { callNumbered(applyToWeaveCB, n); }
void doubleWeave(int n) { callNumbered(applyToDoubleWeaveCB, n); }
void command(int n) { callNumbered(oddCB, n); }
void call(XtCallbackProc proc, const char *client) { proc(mainWidgetShortcuts(), const_cast<char *>(client), nullptr); }

void raiseSlot(int n) {
    Widget w = slot(n);
    if (!w) return;
    if (!XtIsManaged(w)) XtManageChild(w);
    raiseShellOfWidget(w);
}

Widget childOf(Widget parent, int n) {
    if (!parent) return nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(parent, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    return n >= 0 && Cardinal(n) < count ? children[n] : nullptr;
}

// Turns on toggle n of the radio box that holds slot `member`, with notification.
void radioChoice(int member, int n) {
    Widget radio = slot(member) ? XtParent(slot(member)) : nullptr;
    Widget t = childOf(radio, n);
    if (!t || !XmIsToggleButton(t)) return;
    // The radio callbacks accept a choice without an event while this is set.
    keyboardRadioChange = 1;
    XmToggleButtonSetState(t, True, True);
    keyboardRadioChange = 0;
}
void viewMode(int n) { radioChoice(165, n); }

bool focusIs(Widget focus, int s) { return focus && slot(s) && focus == slot(s); }
bool focusIn(Widget focus, std::initializer_list<int> slots) {
    for (int s : slots)
        if (focusIs(focus, s)) return true;
    return false;
}

// The keyboard is in the main window: on a widget of its own shell (the
// fabric view, the rulers, the view controls), or nowhere.
bool focusInMainWindow(Widget focus) {
    if (!focus) return true;
    Widget main = slot(kSlotMainWindow);
    for (Widget w = focus; main && w && !XtIsShell(w); w = XtParent(w))
        if (w == main) return true;
    return false;
}

// The digits of the main row and the keypad alike; '0' counts as 10.
int digitOf(KeySym ks) {
    if (ks >= XK_0 && ks <= XK_9) return ks == XK_0 ? 10 : int(ks - XK_0);
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return ks == XK_KP_0 ? 10 : int(ks - XK_KP_0);
    return 0;
}

void digitByFocus(Widget focus, int d, bool ctrl, bool alt) {
    if (focusIs(focus, kSlotLoomWeaves)) {
        makeBasicWeaveEntry(0, d % 10);
        applyStraightDraft();  // a selvedge weave (entry 0 or 5): threading i mod its width
        if (colourWeaveUi.redrawLoomWeaves) colourWeaveUi.redrawLoomWeaves();
        return;
    }
    if (focusIs(focus, kSlotHeaderFooterWeaves)) {
        makeBasicWeaveEntry(1, d % 10);
        redrawHeaderFooterPreview();
        return;
    }
    if (focusIs(focus, kSlotBlanket)) {
        // With a reference chosen (80, or 81 for the title's): it becomes the basic weave.
        if (weftBlanket.selection >= kBlanketFabrics && blanketReferenceWeave) {
            if (WeaveEntry *reference = blanketReferenceWeave()) {
                makeBasicWeaveEntry(reference, d % 10);
                if (drawBlanketReferences) drawBlanketReferences();
            }
        }
        return;
    }
    if (focusIn(focus, {151, 152})) {
        if (ctrl || alt)
            makeLayerSatin(ctrl ? 1 : 0, d);
        else
            setLayerBasicWeave(d % 10);
        return;
    }
    if (focusIs(focus, 156)) {
        if (ctrl || alt)
            makeSatinWeave(ctrl ? 1 : 0, d);
        else
            setBasicWeave(d % 10);
        return;
    }
    if (!ctrl && !alt) {
        if (focusIn(focus, {kSlotJacquardImage})) {
            radioChoice(kSlotJacquardZoomRadioMember, d + 15);
        } else if (focusIs(focus, kSlotJacquardWeaveGrid)) {
            radioChoice(kSlotJacquardZoomRadioMember, d + 9);
        } else if (focusIs(focus, kSlotCardPreview)) {
            zoomCardPreview(0, d);
        } else if (focusIs(focus, kSlotYarnView)) {
            // The yarn view size is spin entry 99's value.
            if (spinEntries && spinEntries[99].text) {
                SpinEntry &e = spinEntries[99];
                int size = setIntField(e.text, d + 2, e.minimum, e.maximum);
                if (e.value) *e.value = size;
            }
            call(yarnDrawCB, "5");
        } else if (d == 1 && viewZoom() < 1000 && realViewActive()) {
            setViewZoom(1);
        } else {
            radioChoice(kSlotViewZoomRadio, d + 19);
        }
        return;
    }
    if (d <= 9) {
        if (ctrl && realViewActive()) {
            // d x 100 thousandths through the zoom field, as its Enter does.
            char text[16];
            snprintf(text, sizeof text, "%d", d * 100);
            if (slot(kSlotRealViewZoom)) setTextFieldText(slot(kSlotRealViewZoom), text);
            call(realViewCB, "3");
        } else if (alt) {
            viewMode(d + 2);
        }
    }
}

// Zoom by widget ('+' and '-', Ctrl and the wheel over a drawing area).

// The real view's zoom in thousandths, through the zoom field as its Enter
// takes it: a quarter more or a fifth less a step, within 50..20000.
constexpr int kRealViewZoomLeast = 50, kRealViewZoomMost = 20000;
void stepRealViewZoom(bool in) {
    Widget field = slot(kSlotRealViewZoom);
    if (!field) return;
    const int now = std::clamp(viewZoom(), kRealViewZoomLeast, kRealViewZoomMost);
    const int next = std::clamp(in ? std::max(now + 1, now * 5 / 4) : std::min(now - 1, now * 4 / 5),
                                kRealViewZoomLeast, kRealViewZoomMost);
    if (next == viewZoom()) {
        beep();
        return;
    }
    setTextFieldText(field, std::to_string(next).c_str());
    call(realViewCB, "3");
}

// Steps spin entry n by one within its range, as typed into its field.
bool stepSpinEntry(int n, int step) {
    if (!spinEntries || !spinEntries[n].text) return false;
    SpinEntry &e = spinEntries[n];
    const int current = e.value ? *e.value : e.byteValue ? int(*e.byteValue) : getIntField(e.text, e.minimum, e.maximum);
    const int next = current + step;
    if (next < e.minimum || next > e.maximum) {
        beep();
        return false;
    }
    setIntField(e.text, next, e.minimum, e.maximum);
    if (e.value)
        *e.value = next;
    else if (e.byteValue)
        *e.byteValue = static_cast<unsigned char>(next);
    return true;
}

// The jacquard image's zoom entries: Fit, 1/16 .. 1/2, 1 .. 16. A step goes
// to the next entry (from Fit, to the neighbours of 1).
void stepJacquardZoom(int step) {
    Widget radio = slot(kSlotJacquardZoomRadioMember) ? XtParent(slot(kSlotJacquardZoomRadioMember)) : nullptr;
    if (!radio) return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(radio, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    int current = 0;
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsToggleButton(children[i]) && XmToggleButtonGetState(children[i])) current = int(i);
    constexpr int kOneToOne = 16;
    const int next = (current <= 0 ? kOneToOne : current) + step;
    if (next < 1 || next >= int(count)) {
        beep();
        return;
    }
    radioChoice(kSlotJacquardZoomRadioMember, next);
}

}  // namespace

void zoomWidgetInOut(Widget w, int in) {
    if (!w) return;
    const int step = in ? 1 : -1;
    auto is = [&](int s) { return focusIs(w, s); };
    if (focusIn(w, {kSlotWeaveArea, 151, 152, kSlotWeaveZoomIn, kSlotWeaveZoomOut})) {
        // The weave editor's cell size, through its zoom buttons.
        if (Widget button = slot(in ? kSlotWeaveZoomIn : kSlotWeaveZoomOut))
            zoomWidgetInOutCB(button, nullptr, nullptr);
    } else if (is(kSlotJacquardImage)) {
        stepJacquardZoom(step);
    } else if (is(kSlotCardPreview)) {
        zoomCardPreview(step, 0);
    } else if (is(kSlotJacquardWeaveGrid)) {
        if (stepSpinEntry(199, step)) refreshWeaveAssignment();
    } else if (focusIn(w, {kSlotLoomWeaves, kSlotHeaderFooterWeaves, kSlotBlanket, kSlotLoomWeavesZoomIn,
                           kSlotLoomWeavesZoomOut})) {
        if (loomWeavesZoom) loomWeavesZoom(in != 0);
    } else if (is(kSlotYarnView)) {
        if (stepSpinEntry(99, step)) call(yarnDrawCB, "5");
    } else if (is(kSlotFabricView)) {
        // The simulated cloth zooms in thousandths, the weave views by the
        // zoom radio box, whatever part of the fabric the view shows.
        if (realViewActive())
            stepRealViewZoom(in != 0);
        else
            call(viewZoomStepCB, in ? "1" : "-1");
    }
}

namespace {

// The colour table of the current variant or yarn, from the colour folder,
// when the file is readable.
// The current colourway's colour file: its name.
const char *currentColourwayFile() {
    const int n = currentVariant();
    if (n < 0 || size_t(n) >= variantTable.size() || !variantTable[size_t(n)]) return nullptr;
    return variantTable[size_t(n)]->name.c_str();
}

// The colour path names the last colour file; its folder is the colour folder.
void loadColourTable(const char *name, const char *suffix) {
    if (!name || !*name) return;
    std::string path = std::string(directoryOfPath(setupPath(SK_PATH_COLORS))) + "/" + name + suffix;
    if (access(path.c_str(), R_OK) == 0) loadFileByType(path.c_str(), 2);
}

// Return, Delete and BackSpace (keys whose one character is a control code).
bool handleEditingKey(Widget focus, KeySym ks) {
    switch (ks) {
    case XK_Return:
    case XK_KP_Enter: redisplayAll(); return true;
    case XK_Delete:
    case XK_BackSpace:
        if (focusIn(focus, {284, 635})) call(doColorListCB, "10");
        else if (focusIs(focus, kSlotLoomWeaves)) freeCurrentLoomWeave(0);
        else if (focusIs(focus, kSlotHeaderFooterWeaves)) freeCurrentLoomWeave(1);
        else if (focusIs(focus, 156)) weaveOp(2);
        else if (focusIn(focus, {151, 152})) doubleWeave(2);
        else if (focusIs(focus, 624)) call(multiImageConvertCB, "7");
        else if (focusIs(focus, 796)) call(multiFileSaveCB, "6");
        else if (focusIn(focus, {911, 917})) call(variantsCB, "7");
        else if (focusIs(focus, 800)) showBlanketHelp();
        else if (focusIs(focus, 1050)) call(printMultiFabricCB, "2");
        return true;
    default: return false;
    }
}

Bool sameKeyRelease(Display *, XEvent *e, XPointer arg) {
    const XEvent *handled = reinterpret_cast<const XEvent *>(arg);
    return e->type == KeyRelease && e->xkey.window == handled->xkey.window &&
           e->xkey.keycode == handled->xkey.keycode;
}

}  // namespace

void handleShortcutKey(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress && event->type != KeyRelease) return;
    bool press = event->type == KeyPress;
    Display *d = XtDisplay(w);
    // Queued releases of the same key in the same window collapse into a
    // handled release, so that auto-repeat gives one action. A press leaves
    // the queue alone (its own release, already queued when a key is typed
    // fast, must still arrive), and releases of other keys typed ahead stay.
    XEvent queued;
    if (!press)
        while (XCheckIfEvent(d, &queued, sameKeyRelease, reinterpret_cast<XPointer>(event))) *event = queued;
    // A key counts with the modifiers it was pressed with: a Shift or Ctrl
    // let go before the key itself (fast typing, xdotool) must not turn
    // Shift+9 into 9 at the release.
    static unsigned pressState[256];
    static bool pressSeen[256];
    XKeyEvent key = event->xkey;
    const unsigned code = key.keycode & 0xff;
    if (press) {
        pressState[code] = key.state;
        pressSeen[code] = true;
    } else if (pressSeen[code]) {
        key.state = pressState[code];
    }
    char text[6] = {};
    KeySym ks = NoSymbol;
    int len = XLookupString(&key, text, 5, &ks, nullptr);
    unsigned state = key.state;
    bool ctrl = state & ControlMask, alt = state & Mod1Mask, shift = state & ShiftMask;
    Widget focus = XmGetFocusWidget(w);
    int digit = digitOf(ks);

    if (ctrl && alt) {
        if (press && digit) {
            Widget menu = slot(400);
            if (menu) {
                setOptionMenuIndex(menu, digit - 1);
                Widget current = nullptr;
                XtVaGetValues(menu, XmNmenuHistory, &current, nullptr);
                if (current) XtCallCallbacks(current, XmNactivateCallback, nullptr);
            }
        } else if (!press && (ks == XK_plus || ks == XK_KP_Add)) {
            call(setYarnSizeCB, "7");
        } else if (!press && (ks == XK_minus || ks == XK_KP_Subtract)) {
            call(setYarnSizeCB, "4");
        }
        return;
    }
    if (press) return;

    if (!ctrl && !alt && handleEditingKey(focus, ks)) return;
    if (len == 1 && (unsigned char)text[0] >= 0x20 && text[0] != 0x7f) {
        char c = text[0];
        if (!ctrl && !alt) {
            if (focusIn(focus, {940, 800}) && ((c >= 'a' && c <= 'x') || (c >= 'A' && c <= 'X'))) {
                selectBlanketCell(focusIs(focus, 940) ? 940 : 800, c >= 'a' ? c - 'a' : c - 'A');
                return;
            }
            switch (c) {
            case 'a': viewMode(1); return;
            case 's': viewMode(2); return;
            case 'w': viewMode(0); return;
            case 'b':
                call(setBrowseLoadCB, "0");
                call(browseFCB, "35");
                return;
            case 'c': weaveOp(82); return;
            case 'C':
                if (focusInMainWindow(focus))
                    viewMode(fabricViewFlags() ? 2 : 0);
                else
                    weaveOp(38);
                return;
            case 'd': raiseSlot(229); return;
            case 'e':
                if (spinEntries && spinEntries[2].text) raiseShellOfWidget(spinEntries[2].text);
                return;
            case 'i': raiseSlot(143); return;
            case 'j': raiseSlot(61); return;
            case 'k': raiseSlot(133); return;
            case 'l': raiseSlot(136); return;
            case 'o': raiseSlot(152); return;
            case 'D': weaveOp(145); return;
            case 'E': weaveOp(156); return;
            case 'F': weaveOp(157); return;
            case 'G': weaveOp(199); return;
            case 'f': weaveOp(1); return;
            case 'g': call(checkWeaveCB, "11"); return;
            case 'h': weaveOp(88); return;
            case 'm': weaveOp(36); return;
            case 'n': weaveOp(28); return;
            case 'p': weaveOp(47); return;
            case 't': weaveOp(49); return;
            case 'x': weaveOp(3); return;
            case 'M': command(273); return;
            case 'q': command(247); return;
            case 'r':
                if (focusIs(focus, kSlotJacquardImage)) {
                    call(convertImageCB, "69");
                    if (slot(680)) setToggleState(slot(680), setupInt(SK_IMAGE_REPEAT_VIEW));
                } else {
                    setFabricDisplayMode(fabricDisplayMode() ? 0 : 1);
                    if (slot(166)) setToggleState(slot(166), fabricDisplayMode());
                    call(realViewCB, "3");
                }
                return;
            case 'R': call(doColorListCB, "21"); return;
            case 'u': {
                // Metric to imperial, anything else to metric; the option
                // menu of slot 324 lists the systems by number.
                int system = setupInt(SK_METRIC_SYSTEM) == 1 ? 0 : 1;
                call(setMetricSystemCB, system ? "1" : "0");
                if (slot(324)) setOptionMenuIndex(slot(324), system);
                return;
            }
            case 'v': call(raiseShellCB, "22"); return;
            case 'W': call(raiseShellCB, "24"); return;
            case 'y': doubleWeave(13); return;
            case '=': doubleWeave(14); return;
            case 'Y': weaveOp(213); return;
            case 'z':
                // Deleting picks by colour letter: with the letters shown in
                // the weave view, the deleting row comes up.
                weaveOp(181);
                if (setupInt(SK_WEAVE_YARN_LETTERS)) raiseSlot(kSlotDeleteByColour);
                return;
            case 'Z': weaveOp(182); return;
            case '&':
                call(fixYarnColorCB, "1");
                call(realViewCB, "3");
                return;
            case '(': weaveOp(160); return;
            case ')': weaveOp(169); return;
            case '!': weaveOp(140); return;
            case '#': weaveOp(29); return;
            case '$': command(141); return;
            case '/':
                filCoupeOn = !filCoupeOn;
                updateFilCoupeControls();
                call(realViewCB, "3");
                return;
            case '<': call(checkWeaveCB, "0"); return;
            case '>': call(checkWeaveCB, "4"); return;
            case '?': call(randColorsCB, "0"); return;
            case '*': call(applyPatternCB, "3"); return;
            case ',':
                if (focusIs(focus, 156)) weaveOp(84);
                return;
            case '.': weaveOp(142); return;
            case ' ':
                if (focusIs(focus, 156))
                    weaveOp(0);
                else if (focusIn(focus, {151, 152}))
                    doubleWeave(1);
                else if (focusIs(focus, kSlotLoomWeaves))
                    weaveOp(190);
                else if (focusIs(focus, kSlotHeaderFooterWeaves))
                    weaveOp(111);
                else if (focusIs(focus, kSlotBlanket))
                    weaveOp(206);
                // The main window: its fabric view takes the focus when clicked.
                else if (focusIn(focus, {kSlotMainWindow, kSlotFabricView}) && isColorPickCursorWanted())
                    pickColourUnderPointer();
                else if (focusIn(focus, {911, 917}))
                    loadColourTable(currentColourwayFile(), "");
                else if (focusIn(focus, {283, 265, 173}))
                    loadColourTable(fieldYarn().name, ".col");
                return;
            case '+':
            case '-':
                zoomWidgetInOut(focus, c == '+');
                return;
            default: break;
            }
            if (digit) digitByFocus(focus, digit, false, false);
            return;
        }
        if (alt) {
            switch (c) {
            case 'b':
                // The browser keeps picking jacquard weaves when it was opened for that.
                setWeaveBrowsePath(setupPath(SK_PATH_WEAVES));
                call(browseWCB, isWeaveBrowsePickingJacquardWeave() ? "11" : "0");
                raiseSlot(86);
                return;
            case '+': call(setYarnSizeCB, "6"); return;
            case '-': call(setYarnSizeCB, "3"); return;
            case '(': weaveOp(191); return;
            case ')': weaveOp(192); return;
            default: break;
            }
            if (digit) digitByFocus(focus, digit, false, true);
            return;
        }
    }
    if (ctrl) {
        switch (ks) {
        case XK_c:
        case XK_C:
            if (focusIs(focus, 800)) swapBlanketPosition(1);
            return;
        case XK_v:
        case XK_V:
            if (focusIs(focus, 800)) swapBlanketPosition(0);
            return;
        case XK_d: weaveOp(13); return;
        case XK_f: weaveOp(83); return;
        case XK_g:
            if (focusIs(focus, kSlotCardPreview))
                call(previewJacCB, "7");
            else
                raiseSlot(333);
            return;
        case XK_h: raiseSlot(333); return;
        case XK_i: raiseSlot(221); return;
        case XK_l: weaveOp(37); return;
        case XK_m: command(251); return;
        case XK_q: call(deleteWindowCB, "0"); return;
        case XK_r: weaveOp(89); return;
        // Asked for (a new user's Ctrl+Z undid nothing), beyond the Ctrl keys
        // of the key table: undo and redo of the weave, as the Edit menu
        // shows them.
        case XK_z: weaveOp(21); return;
        case XK_Z: weaveOp(185); return;
        case XK_parenleft:
            if (focusIs(focus, kSlotLoomWeaves)) weaveOp(188);
            else if (focusIn(focus, {151, 152})) doubleWeave(17);
            else if (focusIs(focus, kSlotHeaderFooterWeaves)) weaveOp(193);
            else weaveOp(168);
            return;
        case XK_parenright:
            if (focusIs(focus, kSlotLoomWeaves)) weaveOp(189);
            else if (focusIn(focus, {151, 152})) doubleWeave(18);
            else if (focusIs(focus, kSlotHeaderFooterWeaves)) weaveOp(194);
            else weaveOp(177);
            return;
        case XK_plus:
        case XK_KP_Add:
            if (focusIs(focus, 156)) weaveOp(99);
            else if (focusIn(focus, {151, 152})) doubleWeave(15);
            else call(setYarnSizeCB, "5");
            return;
        case XK_minus:
        case XK_KP_Subtract:
            if (focusIs(focus, 156)) weaveOp(100);
            else if (focusIn(focus, {151, 152})) doubleWeave(16);
            else call(setYarnSizeCB, "2");
            return;
        default: break;
        }
        if (digit) digitByFocus(focus, digit, true, false);
        return;
    }
    // Keys without characters.
    if (ks == XK_KP_Divide) {
        filCoupeOn = !filCoupeOn;
        updateFilCoupeControls();
        call(realViewCB, "3");
        return;
    }
    if (ks == XK_KP_Multiply) {
        call(applyPatternCB, "3");
        return;
    }
    if (shift || alt) return;
    static const struct {
        KeySym key;
        int slotNumber;
    } fkeys[] = {{XK_F2, 156}, {XK_F3, 262}, {XK_F4, 283}, {XK_F5, 173}, {XK_F6, 249},
                 {XK_F7, 170}, {XK_F8, 195}, {XK_F9, 418}, {XK_F11, 546}};
    for (const auto &f : fkeys)
        if (ks == f.key) {
            raiseSlot(f.slotNumber);
            return;
        }
    if (ks == XK_Insert) {
        if (focusIn(focus, {284, 635})) call(doColorListCB, "8");
        else if (focusIs(focus, 800)) showBlanketHelp();
        return;
    }
    int dx = ks == XK_Left ? -1 : ks == XK_Right ? 1 : 0, dy = ks == XK_Up ? -1 : ks == XK_Down ? 1 : 0;
    if (dx || dy) {
        if (focusIn(focus, {151, 152})) {
            doubleWeave(ks == XK_Left ? 3 : ks == XK_Right ? 4 : ks == XK_Up ? 5 : 6);
        } else if (focusIs(focus, kSlotBlanket)) {
            weaveOp(ks == XK_Left ? 207 : ks == XK_Right ? 208 : ks == XK_Up ? 209 : 210);
        } else if (focusIs(focus, kSlotLoomWeaves)) {
            weaveOp(ks == XK_Left ? 217 : ks == XK_Right ? 218 : ks == XK_Up ? 219 : 220);
        } else if (focusIs(focus, kSlotCardPreview)) {
            scrollCardPreviewByKey(dy != 0, dx + dy);
        } else if (focusIs(focus, kSlotJacquardImage)) {
            scrollJacquardImageByKey(dy != 0, dx + dy);
        } else if (focusIs(focus, kSlotHeaderFooterWeaves)) {
            weaveOp(ks == XK_Left ? 221 : ks == XK_Right ? 222 : ks == XK_Up ? 223 : 224);
        } else if (focusIs(focus, 624)) {
            if (ks == XK_Up) call(multiImageConvertCB, "17");
            if (ks == XK_Right) call(multiImageConvertCB, "19");
            if (ks == XK_Down) call(multiImageConvertCB, "18");
        } else if (focusIn(focus, {800, 940, 911, 917})) {
            int area = 800;
            for (int s : {940, 911, 917})
                if (focusIs(focus, s)) area = s;
            moveInBlanket(area, dx, dy);
        } else if (focusIn(focus, {38, 1, 2, 3})) {
            // Choice between two readings: the key table gives the fabric
            // view and its rulers no arrow row of their own (the arrows would
            // move the current colour and scroll the weave view, which does
            // nothing there), while the fabric view's services say the key
            // handler scrolls it by half pages with the arrows. The view
            // scrolls, as a user pressing an arrow over it expects.
            scrollViewByHalfPages(focus, dx, dy);
        } else {
            if (setupInt(SK_FIRST_WARP_THREAD_RIGHT)) dx = -dx;
            selectCurrentColor(focus, dx, dy);
            scrollWeaveView(focus, dx, dy);
            syncRulersWithScroll();
        }
        return;
    }
    if (ks == XK_Tab && focusIn(focus, {284, 635})) {
        XmProcessTraversal(focus, XmTRAVERSE_NEXT);
        XmProcessTraversal(focus, XmTRAVERSE_NEXT);
        return;
    }
    if (ks == XK_Home || ks == XK_End || ks == XK_Page_Up || ks == XK_Page_Down) {
        int step = ks == XK_Home ? -1000 : ks == XK_End ? 1000 : ks == XK_Page_Up ? -10 : 10;
        // In the blanket they move within it, as the arrows do there.
        if (focusIn(focus, {800, 940, 911, 917})) {
            int area = 800;
            for (int s : {940, 911, 917})
                if (focusIs(focus, s)) area = s;
            moveInBlanket(area, step, 0);
            return;
        }
        selectCurrentColor(focus, step, 0);
        scrollWeaveView(focus, 0, step);
        syncRulersWithScroll();
    }
}
