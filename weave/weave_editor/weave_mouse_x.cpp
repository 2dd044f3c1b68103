// The weave editor's mouse in the window: the press handler of the drawing
// area (slot 156) and of the fabric view (slot 38), the drag handlers
// installed for one press, and the pointer tracker that keeps the status
// labels (slots 43 and 91), the rulers and the cross-sections current.
#include "weave_editor/weave_mouse.h"

#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>

#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/spinentries.h"
#include "fabric/save_files.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

void selectSrcCB(Widget w, XtPointer client, XtPointer call);

// The weft blanket window scrolls to the entry of a pick (weave/colour).
void selectBlanketPick(int pick, int show);
void copyDstCB(Widget w, XtPointer client, XtPointer call);

namespace {

constexpr int kWeaveAreaSlot = 156;
constexpr int kFabricViewSlot = 38;
constexpr int kFabricHorizontalBar = 40, kFabricVerticalBar = 41;
constexpr int kMainStatusSlot = 43;
constexpr int kEditorStatusSlot = 91;
constexpr int kEndEntry = 237, kPickEntry = 238;
// Nonzero exactly while a drag handler is installed. A press that starts a drag sets it, the
// handler's release branch clears it, and weavePressHandler turns away further presses until then.
int pressedButton = 0;
unsigned pressedState = 0;

bool editorShown() { return windowMapped[kWeaveEditorMappedFlag] != 0; }

// Xt writes XmNwidth and XmNheight as Dimension, which is narrower than int, so the values land in
// locals of that type first and are widened afterwards.
void areaSize(Widget w, int *width, int *height) {
    Dimension wd = 0, h = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &h, nullptr);
    *width = wd;
    *height = h;
}

// Reads the scroll position at the moment of the call, so a hit taken after a scroll names the
// cell now under the pointer.
WeavePointerHit hitAt(Widget w, int x, int y) {
    int W = 0, H = 0;
    areaSize(w, &W, &H);
    return weavePointerAreaAt(x, y, weaveFirstColumn(), weaveFirstRow(), H);
}

void weaveDragHandler(Widget w, XtPointer, XEvent *event, Boolean *);

// Runs on each press and each tracked pointer event. It only assigns the same functions again, so
// repeating it is harmless, but it has to come before the mouse logic is called because a null
// hook silently does nothing.
void installMouseUi() {
    weaveMouseUi.drawCell = paintWeaveCell;
    weaveMouseUi.drawMaskCell = paintWeaveCellRed;
    weaveMouseUi.bell = [] { XBell(XtDisplay(topLevel), 0); };
    weaveMouseUi.redrawEditor = redrawWeaveEditor;
    weaveMouseUi.redisplay = redisplayAfterWeaveChange;
    weaveMouseUi.redisplayAll = redisplayAll;
    // The flag is range-checked because it indexes windowMapped directly; a number outside the
    // table counts as not mapped.
    weaveMouseUi.windowMapped = [](int flag) { return flag >= 0 && flag < kWindowCount && windowMapped[flag] != 0; };
    weaveMouseUi.copyDestination = [](int code) {
        // The callback takes its choice as a string in the client data, so the code becomes "1" or
        // "2"; any code other than 1 selects the lifting plan.
        copyDstCB(nullptr, const_cast<char *>(code == 1 ? "1" : "2"), nullptr);
    };
    weaveMouseUi.selectSource = [](int code) {
        selectSrcCB(nullptr, const_cast<char *>(code == 1 ? "1" : "2"), nullptr);
    };
    weaveMouseUi.threadsChanged = [](int side, int first, int last) { redrawThreadsInView(side, first, last); };
    weaveMouseUi.blanketCurrent = [] { return isBlanketCurrent() != 0; };
    // A count made exact by a margin click ends as a typed size does.
    weaveMouseUi.dimensionsChanged = redisplayAfterWeaveChange;
    weaveMouseUi.weaveOperation = [](int n) { runWeaveOperation(nullptr, std::to_string(n).c_str()); };
    weaveMouseUi.redrawRulers = [] {
        if (rulersShown) redrawRulers();
    };
    weaveMouseUi.showPasteOrigin = [] {
        setSpinEntryInt(110, &weaveState.pasteOrigin[0]);
        setSpinEntryInt(111, &weaveState.pasteOrigin[1]);
    };
}

// Selections and threading lines scroll the editor towards a pointer that
// left the window, in whole cells.
void autoScroll(Widget w, int x, int y) {
    if (!weaveMouseAutoScrolls()) return;
    int W = 0, H = 0;
    areaSize(w, &W, &H);
    const int dx = autoScrollCells(x, W, cellWidth), dy = autoScrollCells(y, H, cellHeight);
    if (!dx && !dy) return;
    const int c0 = weaveFirstColumn(), r0 = weaveFirstRow();
    // Rows count from the bottom while y grows downwards, hence the minus: with r0 = 10 and a
    // pointer two cells above the window, dy is -2 and the first row becomes 12. Neither value
    // goes below 0.
    setWeaveEditorScroll(std::max(0, c0 + dx), std::max(0, r0 - dy));
    // The position is read back after the request; if the view did not move, the redraw is
    // skipped.
    if (weaveFirstColumn() == c0 && weaveFirstRow() == r0) return;
    // The flag is up only around this one redraw, which lets the drawing code tell a scroll made
    // by a drag from other redraws.
    autoScrolled = 1;
    redrawWeaveEditor();
    autoScrolled = 0;
}

void weaveDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify) {
        // Scrolling comes before the hit is computed, so the drag continues at the cell that the
        // scroll brought under the pointer.
        autoScroll(w, event->xmotion.x, event->xmotion.y);
        weaveMouseDrag(hitAt(w, event->xmotion.x, event->xmotion.y), event->xmotion.state);
        return;
    }
    // Releasing a different button leaves the drag running; only the button that started it ends
    // it.
    if (event->type != ButtonRelease || int(event->xbutton.button) != pressedButton) return;
    // Xt removes a handler only when procedure and client data match the registration. The drag is
    // fully taken down before weaveMouseRelease, so whatever the release sets off finds no drag
    // active.
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, weaveDragHandler, nullptr);
    pressedButton = 0;
    weaveMouseRelease(int(event->xbutton.button), hitAt(w, event->xbutton.x, event->xbutton.y),
                      event->xbutton.state);
}

// ---- the fabric view --------------------------------------------------------------

int pressX = 0, pressY = 0;
// The crossing handled last, -1 for none. Motion inside one crossing is ignored by comparing with
// it. The drawing and the centring drag share the pair, which works because only one drag runs at
// a time.
int lastEnd = -1, lastPick = -1;
// 1, or 2 when the press had Shift. It is the stamp radius, giving squares of 3 or 5 threads, and
// it also goes to the partial redraw.
int drawMode = 1;

// The cloth shows the weave repeated, so the thread is reduced to one repeat: with 8 ends, thread
// 19 is end 3. The lower limit of 1 keeps the remainder from dividing by zero.
void crossingAt(int x, int y, int *end, int *pick) {
    readViewGeometry();
    const int ends = std::max(1, weaveState.ends), picks = std::max(1, weaveState.picks);
    *end = threadAtViewPixel(x, 0) % ends;
    *pick = threadAtViewPixel(y, 1) % picks;
}

void setScrollValue(Widget bar, int value) {
    if (!bar) return;
    int maximum = 0, slider = 0, minimum = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNminimum, &minimum, nullptr);
    // A value out of range is dropped, not clamped: with maximum 1000 and slider 200, 800 is
    // accepted and 801 leaves the bar where it is.
    if (value < minimum || value > maximum - slider) return;
    // Zero increments leave the bar's own increments unchanged, and the final True runs its
    // value-changed callbacks, through which the view can follow.
    XmScrollBarSetValues(bar, value, slider, 0, 0, True);
}

void fabricPanDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify) {
        readViewGeometry();
        // Each bar moves only while it stays within the fabric.
        setScrollValue(slot(kFabricHorizontalBar), viewGeometry.h + pressX - event->xmotion.x);
        // The cloth follows the pointer: moving up from y 100 to 90 raises the bar's value by 10.
        // The press point is then moved along, so each motion event adds only its own step to the
        // freshly read geometry.
        setScrollValue(slot(kFabricVerticalBar), viewGeometry.v + pressY - event->xmotion.y);
        pressX = event->xmotion.x;
        pressY = event->xmotion.y;
        return;
    }
    if (event->type != ButtonRelease) return;
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, fabricPanDragHandler, nullptr);
    // The order matters: undefining the cursor after updateMouseCursorCB would take away a
    // colour-picking cursor just set.
    XUndefineCursor(XtDisplay(w), XtWindow(w));
    updateMouseCursorCB(w, nullptr, nullptr);  // the colour-picking cursor when it is wanted
    pressedButton = 0;
}

// A selection counts as a source only when its corners differ along both axes; the jacquard
// colour's weave is enough by itself.
bool stampsOnCloth() {
    const int *c = weaveState.selectionCorners;
    return jacquardStampWeave() ||
           (weaveState.weaveEditState != 0 && c[0] != c[2] && c[1] != c[3]);
}

// The cloth after a drawn crossing: only around it on a large weave.
// Mend: the histogram and the redisplay run whatever the simulation's
// float-table option says; left out with the option on, the cloth did not
// show the crossing just drawn (a stale view).
void refreshCloth(int end, int pick) {
    // Both counts must exceed 100 for the partial redraw, so 100 by 500 is still redisplayed
    // whole. Float marks also force the full path, with the histogram computed before the views
    // are drawn.
    if (weaveState.ends > 100 && weaveState.picks > 100 && !showFloatMarks) {
        redrawCellAreaInView(end, pick, drawMode);
        return;
    }
    if (showFloatMarks) computeFloatHistogram();
    redisplayAll();
}

void fabricDrawDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify) {
        int end = 0, pick = 0;
        crossingAt(event->xmotion.x, event->xmotion.y, &end, &pick);
        if (end == lastEnd && pick == lastPick) return;
        lastEnd = end, lastPick = pick;
        lastFabricDrawTime = mouseClockMs();
        // Without a stamping source a drag changes nothing further: the press has already toggled
        // its one cell.
        if (!stampsOnCloth()) return;
        stampWeaveAt(end, pick, drawMode);
        refreshCloth(end, pick);
        return;
    }
    if (event->type != ButtonRelease) return;
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, fabricDrawDragHandler, nullptr);
    XUndefineCursor(XtDisplay(w), XtWindow(w));
    updateMouseCursorCB(w, nullptr, nullptr);  // the colour-picking cursor when it is wanted
    lastEnd = lastPick = -1;
    pressedButton = 0;
    if (showFloatMarks) computeFloatHistogram();
    // Here both counts must be below 100, so a weave of exactly 100 ends gets no extra redisplay
    // on release.
    if (weaveState.ends < 100 && weaveState.picks < 100) redisplayAll();
}

// The editor scrolled so that the crossing sits in its middle.
void centreEditorOn(int end, int pick) {
    Widget a = slot(kWeaveAreaSlot);
    if (!a) return;
    int W = 0, H = 0;
    areaSize(a, &W, &H);
    int x = 0, y = 0;
    weaveCentreScroll(end, pick, W, H, &x, &y);
    setWeaveEditorScroll(x, y);
    redrawWeaveEditor();
}

// While the right button is held, the editor is recentred each time the pointer reaches another
// crossing of the cloth.
void centreEditorDragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == MotionNotify) {
        int end = 0, pick = 0;
        crossingAt(event->xmotion.x, event->xmotion.y, &end, &pick);
        if (end == lastEnd && pick == lastPick) return;
        lastEnd = end, lastPick = pick;
        centreEditorOn(end, pick);
        return;
    }
    if (event->type != ButtonRelease) return;
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, centreEditorDragHandler, nullptr);
    XUndefineCursor(XtDisplay(w), XtWindow(w));
    updateMouseCursorCB(w, nullptr, nullptr);  // the colour-picking cursor when it is wanted
    lastEnd = lastPick = -1;
    pressedButton = 0;
}

// The tests run from special to general: the painter's claims, Ctrl+left, drawing, panning, and
// what remains is the right button. Higher buttons, such as the wheel's, and an empty weave are
// turned away before any crossing is computed.
void fabricViewPress(Widget w, XButtonEvent *e) {
    const int button = int(e->button);
    const unsigned state = e->state;
    if (button > 3 || weaveState.ends <= 0 || weaveState.picks <= 0) return;
    int end = 0, pick = 0;
    crossingAt(e->x, e->y, &end, &pick);
    const bool shift = state & ShiftMask;
    // While a thread colour is being painted on the cloth, Shift with the
    // left or right button and the plain left button belong to the painter.
    const bool painting = isColorPickCursorWanted();
    if (painting && shift && button != 2) return;
    if (button == 2) lastMiddlePressTime = mouseClockMs();
    // Alt+left first brings the weft blanket to the pick, then pans.
    if (button == 1 && (state & Mod1Mask) && isBlanketCurrent()) selectBlanketPick(pick, 1);
    if (button == 1 && (state & ControlMask)) {
        static int storedEnd = 0, storedPick = 0;
        // The entries count from 1, so crossing 0, 0 shows as 1 and 1. This branch starts no drag,
        // and pressedButton stays 0.
        storedEnd = end + 1;
        storedPick = pick + 1;
        setSpinEntryInt(kEndEntry, &storedEnd);
        setSpinEntryInt(kPickEntry, &storedPick);
        return;
    }
    if (button == 2 || (button == 1 && shift)) {
        drawMode = shift ? 2 : 1;
        static Cursor draw = XCreateFontCursor(XtDisplay(w), 86);  // pencil
        XDefineCursor(XtDisplay(w), XtWindow(w), draw);
        // Taken before the first cell changes. The drag handler takes no snapshot of its own, so
        // this one holds the state from before the whole stroke.
        saveUndoSnapshot();
        if (stampsOnCloth()) {
            stampWeaveAt(end, pick, drawMode);
        } else {
            // Without a source the press toggles the cell: a set one gives drawValue 0. It must be
            // assigned before setCellByMouse, which writes that value. State 0 keeps a held Shift
            // from reaching the call.
            drawValue = getMatrixBit(&weaveState.weave, end, pick) ? 0 : 1;
            setCellByMouse(end, pick, 1, 0);
        }
        refreshCloth(end, pick);
        // Recording the pressed crossing stops the first small motion from stamping it a second
        // time.
        lastEnd = end, lastPick = pick;
        pressedButton = button;
        XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, fabricDrawDragHandler, nullptr);
        return;
    }
    if (button == 1) {
        if (painting) return;
        static Cursor pan = XCreateFontCursor(XtDisplay(w), 52);  // fleur
        XDefineCursor(XtDisplay(w), XtWindow(w), pan);
        pressX = e->x;
        pressY = e->y;
        pressedButton = button;
        XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, fabricPanDragHandler, nullptr);
        return;
    }
    // Right: the editor comes up centred on the crossing.
    static Cursor centre = XCreateFontCursor(XtDisplay(w), 34);  // crosshair
    XDefineCursor(XtDisplay(w), XtWindow(w), centre);
    raiseShellCB(slot(39), const_cast<char *>("0"), nullptr);
    centreEditorOn(end, pick);
    lastEnd = end, lastPick = pick;
    pressedButton = button;
    XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, centreEditorDragHandler, nullptr);
}

}  // namespace

void weavePressHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress) return;
    // Ignoring a second press also protects the press point, the last crossing and the draw mode
    // that the running drag relies on.
    if (pressedButton) return;  // one button at a time
    installMouseUi();
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (w == slot(kFabricViewSlot)) {
        fabricViewPress(w, &event->xbutton);
        return;
    }
    if (w != slot(kWeaveAreaSlot)) return;
    const int button = int(event->xbutton.button);
    if (button > 3) return;
    pressedState = event->xbutton.state;
    // The press may complete its work at once; then it returns false and neither the handler nor
    // pressedButton is set.
    if (!weaveMousePress(button, event->xbutton.state, hitAt(w, event->xbutton.x, event->xbutton.y))) return;
    pressedButton = button;
    XtAddEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, weaveDragHandler, nullptr);
}

void trackWeavePointer(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!event) return;
    installMouseUi();
    const bool leave = event->type == LeaveNotify;
    if (w == slot(kFabricViewSlot)) {
        Widget label = slot(kMainStatusSlot);
        if (leave) {
            // With a button held the pointer may leave in the middle of a drag, so the status text
            // is kept.
            if (event->xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) return;
            if (label) setLabelText(label, message(4));
            return;
        }
        // Button, motion and crossing events have x and y at the same place in their structures,
        // so this one access serves whichever of them arrives.
        const int x = event->xbutton.x, y = event->xbutton.y;
        readViewGeometry();
        // Unlike crossingAt, the threads are passed on without reduction to one repeat.
        const int end = threadAtViewPixel(x, 0), pick = threadAtViewPixel(y, 1);
        if (label) setLabelText(label, fabricPointerStatus(end, pick).c_str());
        if (rulersShown) {
            drawRulerPointer(0, x);
            drawRulerPointer(1, y);
        }
        return;
    }
    if (w != slot(kWeaveAreaSlot) || !editorShown()) return;
    Widget label = slot(kEditorStatusSlot);
    if (leave) {
        // Forgetting the cell makes the text appear again when the pointer returns to the same
        // cell.
        forgetWeaveStatusCell();
        if (label) setLabelText(label, "");
        return;
    }
    const WeavePointerHit hit = hitAt(w, event->xbutton.x, event->xbutton.y);
    // Motion within one cell ends here, which spares the label and the cross-sections needless
    // redrawing.
    if (!weaveStatusCellChanged(hit)) return;
    if (label) setLabelText(label, weavePointerStatus(hit).c_str());
    // The cross-sections need a real end and pick, so they follow the pointer only over the weave
    // itself.
    if (hit.area == 1 && showWeaveRulerStrips) {
        drawWeaveCrossSection(0, hit.hitPick, weaveFirstColumn(), weaveFirstRow());
        drawWeaveCrossSection(1, hit.hitEnd, weaveFirstColumn(), weaveFirstRow());
    }
}
