// The yarn effect editor's window: the drawing area of slot 784 showing the
// current thread colour's effect table magnified with the palette of its
// colours below, its pointer painting, and yarnDrawCB's actions.
#include "colour/yarn_effect.h"
#include "colour/yarn_effect_draw.h"

#include <Xm/DrawingA.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/colour_tables.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/simulation_state.h"

void yarnDrawCB(Widget w, XtPointer client, XtPointer call);

// Bound to spin entry 99 in installHandlers. Drawing and hit tests go through zoom(), which limits
// it to 3..30, so they agree whatever number is stored here.
int yarnEditorZoom = 8;

namespace {

Widget scrollBar = nullptr;
bool handlersInstalled = false;
GC gc = nullptr;
// The press that started a drag: its cell, the button and the value; the
// cell the drag painted last.
struct Drag {
    bool active = false;
    int button = 0, value = 0, e0 = 0, s0 = 0, lastE = 0, lastS = 0;
} drag;

Widget area() { return slot(kSlotYarnView); }
Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
Widget dialog() { return named("*yarnEffectEditor"); }
bool threadColour() { return currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < 50; }
// Uses the current index unchecked, so callers test threadColour() first; the same holds for
// weft() and entryOfColumn().
YarnRecord &yarn() { return yarnOfColour(currentColorIndex); }
bool weft() { return currentColorIndex >= 25; }
int zoom() { return std::clamp(yarnEditorZoom, 3, 30); }
int textHeight() { return normalXftFont ? normalXftFont->ascent + normalXftFont->descent + 2 : 14; }
// Samples 1 to 15 end at 16 cells below the text line, and the palette starts 6 pixels under them.
// Drawing and pointer handling both take the position from here, so a press hits the square that
// is seen.
int paletteTop() { return textHeight() + 16 * zoom() + 6; }
int visibleEntries() {
    Dimension width = 0;
    if (area()) XtVaGetValues(area(), XmNwidth, &width, nullptr);
    return std::max(1, int(width) / zoom());
}
// The table entry of display column c (warp yarns run from the last entry
// backwards; the cell address mirrors weft yarns).
int entryOfColumn(int c) { return yarn().effectEntries - 1 - (effectEditor.scroll + c); }

// A GC needs a realized window, so it is created at the first redraw that finds one and kept from
// then on. fill() relies on it.
void ensureGC() {
    if (!gc && area() && XtIsRealized(area())) gc = XCreateGC(XtDisplay(area()), XtWindow(area()), 0, nullptr);
}

void fill(unsigned long pixel, int x, int y, int w, int h) {
    XSetForeground(XtDisplay(area()), gc, pixel);
    XFillRectangle(XtDisplay(area()), XtWindow(area()), gc, x, y, unsigned(w), unsigned(h));
}

void redraw() {
    Widget a = area();
    if (!a || !XtIsRealized(a) || !isWidgetViewable(a)) return;
    ensureGC();
    Dimension width = 0, height = 0;
    XtVaGetValues(a, XmNwidth, &width, XmNheight, &height, nullptr);
    // Clearing comes before the colour test, so a colour that is not a thread colour leaves a
    // plain grey area instead of the previous yarn's table.
    fill(colorPixelOfRGB(200, 200, 200), 0, 0, width, height);
    if (!threadColour()) return;
    YarnRecord &y = yarn();
    const int z = zoom(), top = textHeight();
    char line[160];
    // Indices 0..24 are written as capitals and 25..49 as small letters: index 27 gives 'a' + 2,
    // the letter c.
    snprintf(line, sizeof line, "%c: %d entries, 2^%d", currentColorIndex < 25 ? 'A' + currentColorIndex : 'a' + currentColorIndex - 25,
             y.effectEntries, effectTableExponent(y));
    if (normalXftFont)
        XftDrawStringUtf8(useXftDrawable(XtWindow(a)), &xftColours[kXftBlack], normalXftFont, 2, normalXftFont->ascent + 1,
                          reinterpret_cast<const FcChar8 *>(line), int(std::string(line).size()));
    drawEffectTable(XtDisplay(a), XtWindow(a), gc, y, currentColorIndex, effectEditor.viewMode, width, z,
                    effectEditor.scroll, top);
    // The palette: one row per band in cross-section order (one row showing
    // colours only), one column per colour step; the selected value framed.
    const int rows = effectEditor.viewMode == 1 ? 1 : 5, steps = std::clamp<int>(y.colorSteps, 1, 6);
    for (int r = 0; r < rows; ++r)
        for (int st = 0; st < steps; ++st) {
            const int band = rows == 1 ? 0 : kEffectBandOrder[r];
            // The inverse of the split in effectValuePixel: band 2 with step 3 is 6 * 2 + 1 + 3 =
            // 16.
            const int v = 6 * band + 1 + st;
            fill(effectValuePixel(v, currentColorIndex, effectEditor.viewMode), st * 30, paletteTop() + r * 30, 29, 29);
            // With colours only, one row stands for five bands, so the step alone decides: a
            // selected value 16 frames column 15 % 6 = 3.
            const bool chosen = rows == 1 ? (effectEditor.paletteValue - 1) % 6 == st : effectEditor.paletteValue == v;
            if (chosen) {
                XSetForeground(XtDisplay(a), gc, colorPixelOfRGB(0, 0, 0));
                XDrawRectangle(XtDisplay(a), XtWindow(a), gc, st * 30, paletteTop() + r * 30, 28, 28);
                XDrawRectangle(XtDisplay(a), XtWindow(a), gc, st * 30 + 1, paletteTop() + r * 30 + 1, 26, 26);
            }
        }
}

// Brings the scroll position back into range and then tells the bar. With 200 entries and 80
// visible the last position is 120. Other code may therefore add to effectEditor.scroll freely, as
// long as it calls this before drawing.
void setScrollRange() {
    if (!scrollBar || !threadColour()) return;
    const int entries = std::max(1, yarn().effectEntries), visible = std::min(entries, visibleEntries());
    effectEditor.scroll = std::clamp(effectEditor.scroll, 0, entries - visible);
    // Motif wants the slider to fit between minimum and maximum and the value to leave room for
    // it, so the related values go in together. The lower bound of 1 on entries keeps the range
    // from being empty.
    XtVaSetValues(scrollBar, XmNminimum, 0, XmNmaximum, entries, XmNsliderSize, visible, XmNvalue, effectEditor.scroll,
                  XmNpageIncrement, visible, nullptr);
}

void showExponent() {
    if (Widget f = named("*yarnEffectExponent")) {
        char t[16];
        snprintf(t, sizeof t, "%d", threadColour() ? effectTableExponent(yarn()) : 0);
        setTextFieldText(f, t);
    }
}

// After a change of the table: the simulation redraws, so does the area.
void changed() {
    // The scroll range is set before the redraw because a resize can leave the old position beyond
    // the new last entry.
    if (threadColour()) noteYarnEffectTableLeft(yarn());
    simulationRedrawFlag = 1;
    setScrollRange();
    showExponent();
    redraw();
}

// Finds the table entry and sample under a pointer position; e and s are written only on success.
// With a text height of 14 and zoom 8, y from 22 to 141 hits a row, and y 46 is sample (46 - 14) /
// 8 = 4. Columns past the last entry fail too.
bool cellAt(int x, int y, int *e, int *s) {
    const int z = zoom(), top = textHeight();
    if (y < top + z || y >= top + 16 * z || x < 0) return false;
    const int c = x / z;
    if (effectEditor.scroll + c >= yarn().effectEntries) return false;
    *e = entryOfColumn(c);
    *s = (y - top) / z;
    return true;
}

// A press selects from the palette, scrolls or begins a drag; motion and release then continue
// that drag. Presses on the palette or outside the cells return before `drag` is set, so the
// motion that follows them paints nothing.
void pointerHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (!threadColour() || !yarn().effectTable) return;
    YarnRecord &y = yarn();
    int e = 0, s = 0;
    if (event->type == ButtonPress) {
        const int x = event->xbutton.x, py = event->xbutton.y, button = int(event->xbutton.button);
        if (button == 4 || button == 5) {  // the wheel scrolls
            effectEditor.scroll += button == 4 ? -8 : 8;
            setScrollRange();
            redraw();
            return;
        }
        if (py >= paletteTop()) {
            const int rows = effectEditor.viewMode == 1 ? 1 : 5;
            const int r = (py - paletteTop()) / 30, st = x / 30;
            // The row and step limits are those the palette is drawn with, so a press beside the
            // squares changes nothing.
            if (r < rows && st < std::clamp<int>(y.colorSteps, 1, 6)) {
                effectEditor.paletteValue = 6 * (rows == 1 ? 0 : kEffectBandOrder[r]) + 1 + st;
                redraw();
            }
            return;
        }
        // The column under the pointer moves to the middle: at zoom 8 with 100 visible entries, a
        // press at x 640 is column 80 and scrolls by 80 - 50 = 30.
        if (!cellAt(x, py, &e, &s)) {
            // Above or below the rows: scroll to the entry under the pointer.
            effectEditor.scroll += x / zoom() - visibleEntries() / 2;
            setScrollRange();
            redraw();
            return;
        }
        // The table is kept once per press, before the first cell changes, so one undo takes back
        // the whole stroke and not just its last motion.
        keepYarnEffectTable(y);
        // Button 3 paints value 0, a gap; other buttons paint the selected palette value. The
        // start cell is also the last painted cell, so the first motion joins on from there.
        drag = {true, button, button == 3 ? 0 : effectEditor.paletteValue, e, s, e, s};
        // Mode 1 paints a rectangle, which is not known until the release, so nothing is painted
        // here.
        if (effectEditor.paintMode != 1) paintEffectBrush(y, e, s, drag.value, button, weft());
        changed();
    } else if (event->type == MotionNotify && drag.active) {
        const int x = event->xmotion.x;
        // Each motion event past an edge scrolls by one entry. This comes before the cell is
        // looked up, so the path is painted to the entry now shown at that place.
        if (x >= int(visibleEntries()) * zoom() || x < 0) {  // past the edges: scroll
            effectEditor.scroll += x < 0 ? -1 : 1;
            setScrollRange();
        }
        if (effectEditor.paintMode != 1 && cellAt(std::max(0, x), event->xmotion.y, &e, &s)) {
            // Fast pointers skip cells between events: the path fills them.
            paintEffectPath(y, drag.lastE, drag.lastS, e, s, drag.value, drag.button, weft());
            drag.lastE = e;
            drag.lastS = s;
        }
        // Motion just redraws; the simulation flag, scroll range and exponent wait for changed()
        // at the release.
        redraw();
    } else if (event->type == ButtonRelease && drag.active) {
        if (effectEditor.paintMode == 1 && cellAt(event->xbutton.x, event->xbutton.y, &e, &s)) {
            // The rectangle is painted with a brush of 1, and the user's brush size is put back
            // afterwards.
            const int brush = effectEditor.brush;
            effectEditor.brush = 1;
            paintEffectRectangle(y, drag.e0, drag.s0, e, s, drag.value, drag.button, weft());
            effectEditor.brush = brush;
        }
        drag.active = false;
        changed();
    }
}

void scrolled(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    if (!cb) return;
    // The bar limits its own value to the range given in setScrollRange, so no clamping is needed
    // here.
    effectEditor.scroll = cb->value;
    redraw();
}

void exposed(Widget, XtPointer, XtPointer) { redraw(); }

void installHandlers() {
    // The flag is set once the area exists, so a call that comes too early can be repeated, while
    // later calls do not add the handlers twice. The scroll bar has to be registered (action 2)
    // before the call that succeeds, or it gets no callbacks.
    if (handlersInstalled || !area()) return;
    handlersInstalled = true;
    // Motion is reported while button 1 or 3 is held. Button 2 paints at its press but does not
    // draw a path.
    XtAddEventHandler(area(), ButtonPressMask | ButtonReleaseMask | Button1MotionMask | Button3MotionMask, False,
                      pointerHandler, nullptr);
    XtAddCallback(area(), XmNexposeCallback, exposed, nullptr);
    if (scrollBar) {
        XtAddCallback(scrollBar, XmNvalueChangedCallback, scrolled, nullptr);
        XtAddCallback(scrollBar, XmNdragCallback, scrolled, nullptr);
    }
    if (spinEntries) setSpinEntryInt(99, &yarnEditorZoom);
}

// Position of a button among its parent's children, or 0 when it is not found. The child list
// belongs to the parent widget and must not be freed.
int optionIndex(Widget w) {
    Widget menu = w ? XtParent(w) : nullptr;
    WidgetList children = nullptr;
    Cardinal n = 0;
    if (menu) XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (children[i] == w) return int(i);
    return 0;
}

}  // namespace

// The redraw of a table of `entries` at the zoom of the editor (benchmarks).
void redrawYarnEffectArea() { redraw(); }

void yarnDrawCB(Widget w, XtPointer client, XtPointer) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    // The action number arrives as text in the client data; without client data it is -1, which
    // matches no action.
    const int action = client ? atoi(static_cast<const char *>(client)) : -1;
    // These actions need no thread colour: they register widgets, close the dialog or set modes
    // that hold for whichever yarn is shown.
    switch (action) {
    case 2: scrollBar = w; return;
    case 3: installHandlers(); return;
    case 4:
        if (dialog()) XtUnmanageChild(dialog());
        return;
    case 7: effectEditor.paintMode = 0; return;
    case 8: effectEditor.paintMode = 1; return;
    case 9: effectEditor.paintMode = 2; return;
    case 22: effectEditor.paintMode = 3; return;
    case 10: {
        // The brush size is the option's place in its menu plus one, so the third button gives 3 x
        // 3. The order of the menu buttons matters.
        effectEditor.brush = optionIndex(w) + 1;
        char t[32];
        snprintf(t, sizeof t, "%d x %d", effectEditor.brush, effectEditor.brush);
        if (Widget l = named("*yarnEffectBrushLabel")) setLabelText(l, t);
        return;
    }
    case 20: effectEditor.viewMode = 0; redraw(); return;
    case 21: effectEditor.viewMode = 1; redraw(); return;
    case 23: effectEditor.viewMode = 2; redraw(); return;
    case 12: redisplayAll(); return;
    default: break;
    }
    // Actions 0, 1 and 5 show the editor's state and stay silent without a thread colour; the
    // editing actions beep.
    if (!threadColour()) {
        if (action != 0 && action != 5 && action != 1) beep();
        return;
    }
    YarnRecord &y = yarn();
    if (action == 0 || action == 5) {
        // Action 5 does nothing while the dialog is out of sight, which spares preparing the yarn
        // for a window nobody sees.
        if (action == 5 && !(dialog() && isWidgetViewable(dialog()))) return;
        installHandlers();
        prepareYarnForSimulation(currentColorIndex);
        setScrollRange();
        showExponent();
        if (action == 5) redraw();
        return;
    }
    if (action == 1) {
        redraw();
        return;
    }
    // Undo returns before the keep further down, so the table it is about to replace is not kept
    // first.
    if (action == 15) {
        if (!undoYarnEffectTable(y)) beep();
        changed();
        return;
    }
    if (!y.effectTable) {
        beep();
        return;
    }
    // Tested before the table is kept, so a refused request leaves the kept table as it was.
    if (action == 30 && y.randomize == 0) {
        if (Widget box = slot(kSlotInformationDialog)) showMessageBox(box, message(824));
        beep();
        return;
    }
    // The edits below share one pattern: keep the table, change it, then call changed(). A new
    // editing action belongs in this switch to be undoable.
    keepYarnEffectTable(y);
    switch (action) {
    case 6: {
        // A missing or empty field passes -1; a refused size just beeps.
        int exponent = -1;
        if (Widget f = named("*yarnEffectExponent")) {
            char *t = XmTextFieldGetString(f);
            exponent = t && *t ? atoi(t) : -1;
            XtFree(t);
        }
        if (!resizeEffectTable(y, exponent, weft())) beep();
        break;
    }
    case 11: rotateEffectTable(y); break;
    case 13: flipEffectTable(&y, 1); break;
    case 14: flipEffectTable(&y, 0); break;
    // The brush size serves here as the number of samples to keep.
    case 16: keepFirstEffectSamples(y, effectEditor.brush); break;
    case 17: shearEffectTable(y.effectTable, y.effectEntries, true); break;
    case 18: shearEffectTable(y.effectTable, y.effectEntries, false); break;
    case 30: randomizeEffectTable(y, y.effectTable, y.effectEntries); break;
    case 31: removeEffectShading(y); break;
    case 32: reshadeEffectTable(y, weft()); break;
    // The flag is true for a warp yarn (index below 25) whose twist is not Z and for a weft yarn
    // whose twist is Z. Warp with Z and weft with S both give false.
    case 33: reapplyPlyShading(y, (currentColorIndex < 25) != (y.twistDirection == 'Z')); break;
    default: return;
    }
    changed();
}
