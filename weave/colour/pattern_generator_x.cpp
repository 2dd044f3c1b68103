// The windows of the generator, the colour remap (window 16), stretching
// and run divisibility: createWWCB, remapWWCB, resizeWarpWeftCB and
// divisibleWarpWeftCB read their controls into the tools of pattern_tools.
#include <X11/Xlib.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "weave_editor/weave_state.h"

// Connects the Motif windows for generating, remapping, stretching and dividing warp and weft
// patterns to the tools that do the work. Each callback takes its action as a decimal string in
// the client data, and some call themselves with another number to reuse that action. Control
// values go into fabricProperties, remapState, stretchState or divisibleSide, a tool runs on them,
// and the results go back to the widgets. The remap table is painted and clicked directly in a
// drawing area, so drawRemapTable and remapPressed must keep to the same cell layout.
void createWWCB(Widget w, XtPointer client, XtPointer call);
void remapWWCB(Widget w, XtPointer client, XtPointer call);
void resizeWarpWeftCB(Widget w, XtPointer client, XtPointer call);
void divisibleWarpWeftCB(Widget w, XtPointer client, XtPointer call);

namespace {

// Null client data gives -1, which no action uses, so the callbacks do nothing for it. Text
// without leading digits gives 0 and so counts as action 0.
int clientNumberOfPatternGenerator(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : -1; }
Widget namedPatternGenerator(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// XmTextFieldGetString hands over an allocated string, which is copied and then freed here. A
// missing widget gives the same empty text as an empty field, so callers cannot tell the two
// apart.
std::string textOfPatternGenerator(const char *name) {
    Widget w = namedPatternGenerator(name);
    if (!w || !XmIsTextField(w)) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}
void setTextPatternGenerator(const char *name, const std::string &text) {
    if (Widget w = namedPatternGenerator(name); w && XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
}
bool toggleOn(const char *name) {
    Widget w = namedPatternGenerator(name);
    return w && XmIsToggleButton(w) && XmToggleButtonGetState(w);
}
// The False keeps Motif from running the value-changed callbacks, so filling the dialog from the
// settings does not start createWWCB again for each toggle.
void setToggle(const char *name, bool on) {
    if (Widget w = namedPatternGenerator(name); w && XmIsToggleButton(w)) XmToggleButtonSetState(w, on, False);
}
void sensitive(const char *name, bool on) {
    if (Widget w = namedPatternGenerator(name)) XtSetSensitive(w, on);
}
// In a radio pair both toggles report a click, the one going off as well as the one going on. This
// is false only for a toggle going off; a widget that is no toggle, or a call without call data,
// counts as switched on.
bool setToggleCall(Widget w, XtPointer call) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
    return !(w && XmIsToggleButton(w) && cb && !cb->set);
}

void showErrorPatternGenerator(int number) {
    if (Widget box = slot(kSlotErrorDialog)) showMessageBox(box, message(number));
}

// ---- generator ----

bool generatorBound = false;

// Takes the whole dialog at once. An empty minimum or maximum keeps its former value; other text
// is clamped to 1..999, so "0" or "abc" becomes 1 and "1200" becomes 999.
void readGeneratorControls() {
    FabricProperties &f = fabricProperties;
    f.cwwYarns = textOfPatternGenerator("*genColours");
    f.cwwLengths = textOfPatternGenerator("*genLengths");
    f.cwwForceLengths = toggleOn("*genForceLengths");
    f.cwwFollowLengths = toggleOn("*genFollowLengths");
    f.cwwSkipProtected = toggleOn("*genSkipProtected");
    f.cwwAllowEqualConsecutive = toggleOn("*genAllowEqual");
    f.cwwFollowYarns = toggleOn("*genFollowColours");
    f.cwwStretchPattern = toggleOn("*genStretch");
    f.cwwFixRepeat = toggleOn("*genFixRepeat");
    const std::string lo = textOfPatternGenerator("*genMin"), hi = textOfPatternGenerator("*genMax");
    if (!lo.empty()) f.cwwMin = std::clamp(std::atoi(lo.c_str()), 1, 999);
    if (!hi.empty()) f.cwwMax = std::clamp(std::atoi(hi.c_str()), 1, 999);
}

// The fabric's generator settings into the dialog's fields and toggles.
void showGeneratorControls() {
    const FabricProperties &f = fabricProperties;
    setTextPatternGenerator("*genColours", f.cwwYarns);
    setTextPatternGenerator("*genLengths", f.cwwLengths);
    setToggle("*genForceLengths", f.cwwForceLengths);
    setToggle("*genFollowLengths", f.cwwFollowLengths);
    setToggle("*genSkipProtected", f.cwwSkipProtected);
    setToggle("*genAllowEqual", f.cwwAllowEqualConsecutive);
    setToggle("*genFollowColours", f.cwwFollowYarns);
    setToggle("*genStretch", f.cwwStretchPattern);
    setToggle("*genFixRepeat", f.cwwFixRepeat);
    setTextPatternGenerator("*genMin", std::to_string(f.cwwMin));
    setTextPatternGenerator("*genMax", std::to_string(f.cwwMax));
}

// Works from the toggles on screen, not from fabricProperties, so it has to run after
// showGeneratorControls when settings are loaded. With forced lengths on, for example, the lengths
// field opens and minimum and maximum close; the fix-repeat toggle also needs both follow toggles
// on and stretch off.
void generatorSensitivities() {
    const bool force = toggleOn("*genForceLengths"), follow = toggleOn("*genFollowColours"),
               stretch = toggleOn("*genStretch"), followLengths = toggleOn("*genFollowLengths");
    sensitive("*genLengths", force);
    sensitive("*genFollowLengths", force);
    sensitive("*genMin", !force);
    sensitive("*genMax", !force);
    setSpinEntrySensitive(138, follow && stretch);
    setSpinEntrySensitive(139, follow && stretch);
    sensitive("*genFixRepeat", follow && force && followLengths && !stretch);
}

// The flags of both sides lie in one array, 25 to a side: warp reads 0..24 and weft 25..49. This
// needs cwwType to be 0 or 1. The toggle opens as soon as one flag of the side is set.
void skipProtectedSensitivity() {
    const int O = 25 * fabricProperties.cwwType;
    bool any = false;
    for (int c = 0; c < 25; ++c) any |= weaveState.hiddenColorFlags[O + c] != 0;
    sensitive("*genSkipProtected", any);
}

void showGeneratorLabels() {
    if (Widget l = namedPatternGenerator("*genColoursLabel"); l && !generatorColoursLabel.empty())
        setLabelText(l, generatorColoursLabel.c_str());
    if (Widget l = namedPatternGenerator("*genLengthsLabel"); l && !generatorLengthsLabel.empty())
        setLabelText(l, generatorLengthsLabel.c_str());
}

// ---- remap ----

constexpr int kRemapCellWidth = 26, kRemapCellHeight = 18;
// Null until remapWWCB's set-up action hands over the drawing area; until then drawing returns at
// once.
Widget remapArea = nullptr;

// On the warp side the used colours run across and the 25 targets down; on the weft side the two
// axes are swapped. Place 0 shows the used colour itself and places 1..25 stand for target codes
// 0..24. If the third used warp colour (k = 2) maps to code 4, its marked cell is at row 5, so x =
// 52 and y = 90.
void drawRemapTable() {
    Widget area = remapArea;
    if (!area || !XtIsRealized(area)) return;
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    Dimension width = 0, height = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, colorPixelOfRGB(192, 192, 192));
    XFillRectangle(d, win, gc, 0, 0, width, height);
    const int side = remapState.side;
    const std::vector<int> used = remapColoursInUse(side);
    auto cell = [&](int k, int r, int colour) {
        // k: the used colour's place, r: the row (warp) or column (weft).
        const int x = side == 0 ? k * kRemapCellWidth : r * kRemapCellWidth;
        const int y = side == 0 ? r * kRemapCellHeight : k * kRemapCellHeight;
        const ColorEntry *e = ThreadColorTable ? &ThreadColorTable[threadColorSlot(0, 0, 0, 25 * side + colour)] : nullptr;
        XSetForeground(d, gc, e ? e->pixel : 0);
        XFillRectangle(d, win, gc, x, y, kRemapCellWidth - 1, kRemapCellHeight - 1);
        // Dark colours get a white letter and light ones a black letter, so that it stays readable
        // on its own cell.
        const int grey = e ? greyValueOfRGB(e->screenR, e->screenG, e->screenB) : 0;
        XSetForeground(d, gc, grey < 129 ? colorPixelOfRGB(255, 255, 255) : colorPixelOfRGB(0, 0, 0));
        char text[8];
        std::snprintf(text, sizeof text, " %c ", (side == 0 ? 'A' : 'a') + colour);
        XDrawString(d, win, gc, x + 2, y + kRemapCellHeight - 5, text, 3);
    };
    // The outlines of all target cells come first, because the filled cells drawn afterwards lie
    // on top of them.
    XSetForeground(d, gc, colorPixelOfRGB(160, 160, 160));
    for (size_t k = 0; k < used.size(); ++k)
        for (int r = 1; r <= 25; ++r) {
            const int x = side == 0 ? int(k) * kRemapCellWidth : r * kRemapCellWidth;
            const int y = side == 0 ? r * kRemapCellHeight : int(k) * kRemapCellHeight;
            XDrawRectangle(d, win, gc, x, y, kRemapCellWidth - 1, kRemapCellHeight - 1);
        }
    for (size_t k = 0; k < used.size(); ++k) {
        const int c = used[k];
        cell(int(k), 0, c);
        cell(int(k), remapState.table[c] % 25 + 1, remapState.table[c] % 25);
        XSetForeground(d, gc, colorPixelOfRGB(160, 160, 160));
    }
    XFreeGC(d, gc);
}

// Reverses the layout of drawRemapTable. A warp click at x = 60, y = 95 falls in column 2, row 5,
// and sets the third used colour to code 4. Row 0 only names the colours and is ignored, as are
// clicks beyond the used colours. Only the table changes; the pattern waits for the apply action.
void remapPressed(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != Button1) return;
    const int side = remapState.side;
    const int column = event->xbutton.x / kRemapCellWidth, row = event->xbutton.y / kRemapCellHeight;
    const int k = side == 0 ? column : row, r = side == 0 ? row : column;
    const std::vector<int> used = remapColoursInUse(side);
    if (k < 0 || k >= int(used.size()) || r < 1 || r > 25) return;
    remapState.table[used[size_t(k)]] = uint8_t(r - 1);
    drawRemapTable();
}

// ---- stretch ----

bool stretchBound = false;

// Exactly one of the two entries, length or percent, is open at a time.
void stretchEditable() {
    setSpinEntrySensitive(163, !stretchState.editPercent);
    setSpinEntrySensitive(197, stretchState.editPercent);
}

}  // namespace

// createWWCB: the pattern generator's controls (see the window's resources).
void createWWCB(Widget w, XtPointer client, XtPointer call) {
    FabricProperties &f = fabricProperties;
    patternToolsUi.errorMessage = showErrorPatternGenerator;
    // The two number entries are tied to their fields once, before the first action. Later calls
    // for the same entry bring a value changed by the program back into view.
    if (!generatorBound) {
        generatorBound = true;
        setSpinEntryInt(138, &f.cwwRandomize);
        setSpinEntryInt(139, &f.cwwRepeat);
    }
    const int what = clientNumberOfPatternGenerator(client);
    switch (what) {
    case 0:
    case 1:
        // Without this test the toggle being released would set the type back to the side just
        // left.
        if (!setToggleCall(w, call)) return;
        f.cwwType = what;
        createWWCB(w, const_cast<char *>("15"), nullptr);
        break;
    case 2: {
        // Typed text has no other way into this run, so the fields are read right before
        // generating.
        readGeneratorControls();
        const int repeat = f.cwwRepeat;
        generatePattern();
        // A repeat fixed by the lengths over the colour list shows in its entry.
        if (f.cwwRepeat != repeat) setSpinEntryInt(139, &f.cwwRepeat);
        showGeneratorLabels();
        createWWCB(w, const_cast<char *>("21"), nullptr);
        break;
    }
    // These actions share one path: one toggle can open or close several other controls, so the
    // whole dialog is read again.
    case 3: case 4: case 7: case 8: case 10: case 14: case 20:
        readGeneratorControls();
        generatorSensitivities();
        break;
    case 15:
        // The fabric's generator settings ("CWW_TYPE=" and the others).
        setToggle("*genWarp", f.cwwType != 1);
        setToggle("*genWeft", f.cwwType == 1);
        // The toggles must be in place before generatorSensitivities below, which reads them back
        // from the widgets.
        showGeneratorControls();
        // Each reload replaces the stored repeat by the side's thread count: 48 threads give 48,
        // an empty pattern gives 1.
        f.cwwRepeat = std::max(1, patternRecords[f.cwwType == 1 ? 1 : 0].threadCount);
        setSpinEntryInt(139, &f.cwwRepeat);
        setSpinEntryInt(138, &f.cwwRandomize);
        generatorSensitivities();
        skipProtectedSensitivity();
        break;
    case 17:
        // When no pattern can be taken, the dialog stays as it is.
        if (!takeCurrentPattern(f.cwwType == 1 ? 1 : 0)) break;
        // (takeCurrentPattern empties the lengths and forces them; 15 shows it.)
        showGeneratorLabels();
        createWWCB(w, const_cast<char *>("15"), nullptr);
        break;
    case 21: skipProtectedSensitivity(); break;
    default: break;
    }
}

// remapWWCB: 0/1 side, 2 set-up, 3 redraw, 4 apply, 5 the jacquard weaves
// switch, 6 reverse the weft colours.
void remapWWCB(Widget w, XtPointer client, XtPointer call) {
    const int what = clientNumberOfPatternGenerator(client);
    switch (what) {
    case 0:
    case 1:
        if (!setToggleCall(w, call)) return;
        remapState.side = what;
        // Choices made for the former side are dropped. The side is set first because the redraw
        // takes its colours and layout from it.
        resetRemapTable();
        drawRemapTable();
        break;
    case 2:
        resetRemapTable();
        // The first widget stays the table's area and gets the click handler; later set-ups only
        // reset the table. Nothing is painted here, that is left to the redraw action.
        if (w && !remapArea) {
            remapArea = w;
            XtAddEventHandler(w, ButtonPressMask, False, remapPressed, nullptr);
        }
        break;
    case 3: drawRemapTable(); break;
    case 4:
        applyRemap();
        // The used colours are asked for again on each drawing, so the table follows what the
        // pattern now contains.
        drawRemapTable();
        break;
    // A toggle button passes on its own state; from any other widget the switch is simply flipped.
    case 5: remapState.weaves = w && XmIsToggleButton(w) ? XmToggleButtonGetState(w) : !remapState.weaves; break;
    case 6:
        reverseWeftColours();
        drawRemapTable();
        break;
    default: break;
    }
}

// resizeWarpWeftCB: 0/1 side, 2 initialise, 3 stretch, 4 restore, 5/6 which
// entry is edited (length or percent).
void resizeWarpWeftCB(Widget w, XtPointer client, XtPointer call) {
    StretchState &s = stretchState;
    if (!stretchBound) {
        stretchBound = true;
        setSpinEntryInt(163, &s.length);
        setSpinEntryInt(197, &s.percent);
    }
    const int what = clientNumberOfPatternGenerator(client);
    switch (what) {
    case 0:
    case 1:
        if (!setToggleCall(w, call)) return;
        s.side = what;
        // Runs the initialise action so that length and percent belong to the side just chosen.
        resizeWarpWeftCB(w, const_cast<char *>("2"), nullptr);
        break;
    case 2:
        initStretch(s.side);
        // The entries are set again after initStretch, as they are after stretching and restoring,
        // to show the values now in the state.
        setSpinEntryInt(163, &s.length);
        setSpinEntryInt(197, &s.percent);
        stretchEditable();
        break;
    case 3:
        stretchPattern();
        setSpinEntryInt(163, &s.length);
        setSpinEntryInt(197, &s.percent);
        break;
    case 4:
        restoreStretch();
        setSpinEntryInt(163, &s.length);
        setSpinEntryInt(197, &s.percent);
        break;
    case 5:
    case 6:
        // The toggle going off is ignored; otherwise releasing one of the pair could undo the
        // choice made by the other.
        if (!setToggleCall(w, call)) return;
        s.editPercent = what == 6;
        stretchEditable();
        break;
    default: break;
    }
}

// divisibleWarpWeftCB: "0"/"1" the side, "2" applies the divisor list.
int divisibleSide = 0;
// The side is remembered between calls, while the divisor text is read only when it is applied.
void divisibleWarpWeftCB(Widget w, XtPointer client, XtPointer call) {
    const int what = clientNumberOfPatternGenerator(client);
    if (what == 0 || what == 1) {
        // Returns for a released toggle too, leaving the side to the toggle that goes on.
        if (setToggleCall(w, call)) divisibleSide = what;
        return;
    }
    if (what == 2) applyRunDivisors(divisibleSide, textOfPatternGenerator("*divisorsField").c_str());
}
