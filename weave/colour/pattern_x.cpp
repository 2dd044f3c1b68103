/*
 * Connects the pattern records' logic to the Motif widgets of the window. Hook functions are
 * placed in patternFieldUi, patternToolsUi and two message pointers. The logic calls them to read
 * and write texts, set menus and buttons, and report errors. In the other direction, a widget
 * event runs applyPatternCB, which first calls beforeApply here. That copies the settings and
 * widget states into the logic's globals and finds out which field was typed in. Widgets are
 * looked up by slot number on each use, and a widget that is absent is skipped, so
 * installPatternFieldHooks has to run before the logic can reach the window.
 */
#include "colour/pattern_x.h"

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour/pattern_notation.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/dispatcher.h"
#include "shell/dispatcher_x.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "simulation/view/fabric_view_x.h"

// Null until the scratchField hook names a slot. From then on patternTextField(14) returns it, so
// texts rebuilt for kind 14 appear there.
Widget scratchPatternField = nullptr;
// The dispatcher's settings.
extern CommandSettings commandSettings;

namespace {

// Indexed by kind 0..13. Kind 14 has no entry because its field changes at run time through
// scratchPatternField.
constexpr int kFieldSlots[14] = {262, 263, 213, 241, 243, 245, 477, 479, 481, 483, 485, 245, 256, 257};
constexpr int kSeparatorSlots[2] = {163, 164};
constexpr int kRestartSlots[2] = {161, 162};
constexpr int kMirrorMenuSlots[2] = {259, 260};
constexpr int kUnitMenuSlot = 973;
constexpr int kUndoSlots[2] = {497, 498};
constexpr int kRedoSlots[2] = {499, 500};
constexpr int kInfoLabelSlot = 267, kInfoButtonSlot = 831;
constexpr int kRecolorFieldSlot = 264;
// Name message of each kind (errors and status texts).
constexpr int kKindNames[14] = {97, 98, 286, 597, 598, 599, 286, 600, 601, 602, 603, 599, 97, 97};
// The on/off switches of the kinds 3..10.
constexpr int kSwitchSlots[11] = {0, 0, 0, 238, 242, 244, 476, 478, 480, 482, 484};

// Motif has two separate text widget classes with their own functions, so both are accepted here
// and told apart again at each access. Null counts as no text.
bool isText(Widget w) { return w && (XmIsText(w) || XmIsTextField(w)); }

// The widget must have passed isText. The toolkit hands out an allocated copy of the text, which
// is freed here once the std::string has its own.
std::string textOf(Widget w) {
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// Besides placing the cursor this asks for the keyboard focus, so the user can go on typing at
// that position.
void putCursor(Widget w, int position) {
    if (!isText(w)) return;
    if (XmIsTextField(w)) XmTextFieldSetInsertionPosition(w, position);
    else XmTextSetInsertionPosition(w, position);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

// Kinds -1 and -2 stand for the warp and weft separator fields: -1 - kind gives side 0 or 1. If
// the widget is absent, the text kept by the logic is returned for a valid kind, otherwise an
// empty string.
std::string fieldText(int kind) {
    Widget w = kind == -1 || kind == -2 ? slot(kSeparatorSlots[-1 - kind]) : patternTextField(kind);
    if (isText(w)) return textOf(w);
    return kind >= 0 && kind < kPatternRecords ? patternFieldTexts[kind] : std::string();
}

// Only the widget is written. The logic's own setFieldText stores the text in patternFieldTexts
// before it calls this hook. A null text empties the field.
void setFieldText(int kind, const char *text) {
    Widget w = kind == -1 || kind == -2 ? slot(kSeparatorSlots[-1 - kind]) : patternTextField(kind);
    if (isText(w)) setTextFieldText(w, text ? text : "");
}

void undoButtons(int side, bool undo, bool redo) {
    if (Widget w = slot(kUndoSlots[side])) XtSetSensitive(w, undo);
    if (Widget w = slot(kRedoSlots[side])) XtSetSensitive(w, redo);
}

// The entry is the mirror mode plus one: mode -1 (no mirror) is entry 0, modes 0 and 1 are entries
// 1 and 2.
void mirrorMenu(int side, int entry) {
    if (Widget w = slot(kMirrorMenuSlots[side])) setOptionMenuIndex(w, entry);
}

void unitMenu(int entry) {
    if (Widget w = slot(kUnitMenuSlot)) setOptionMenuIndex(w, entry);
}

// This reaches the program-wide redisplayAll. The function of the same name inside patterns.cpp is
// private to that file and is the one that calls this hook.
void redisplay() { redisplayAll(); }

void focusField(int side, int position) { putCursor(patternTextField(side), position); }

void scratchField(int slotNumber) { scratchPatternField = slot(slotNumber); }

// The kind has to be 3..10, since it indexes kSwitchSlots and patternKindEnabled unchecked.
void levelStatus(int kind, int threads) {
    Widget toggle = slot(kSwitchSlots[kind]);
    const bool on = patternKindEnabled[kind] != 0;
    // The label only while the kind is on; the level rows of kinds 4, 5 and
    // 8 are refreshed either way, those of kind 3 only while it is on.
    if (!on) {
        if (kind == 4) showVariableWarpTensionRows();
        if (kind == 5) showVariableLoomSpeedRows();
        if (kind == 8) showVariablePileHeightRows();
        return;
    }
    if (!toggle) return;
    // A fixed buffer is enough because snprintf cuts off whatever does not fit, so a long
    // translated message shortens the label and nothing else.
    char text[512];
    switch (kind) {
    case 3:  // the unit of the density levels' own fields
        std::snprintf(text, sizeof text, "%s (%s / %s): %s %d ", message(597), message(184),
                      fieldIsMetric(10) ? "cm" : "in", message(50), threads);
        break;
    case 4: std::snprintf(text, sizeof text, "%s (N): %s %d", message(598), message(50), threads); break;
    case 5: std::snprintf(text, sizeof text, "%s (%s): %s %d", message(599), message(1081), message(50), threads); break;
    case 8:
        std::snprintf(text, sizeof text, "%s (%s): %s %d", message(601), fieldIsMetric(49) ? "mm" : "in", message(50),
                      threads);
        break;
    default:
        std::snprintf(text, sizeof text, "%s: %s %d", message(kKindNames[kind]), message(50), threads);
        break;
    }
    setLabelText(toggle, text);
    switch (kind) {
    case 3: showVariableWeftDensityRows(); break;
    case 4: showVariableWarpTensionRows(); break;
    case 5: showVariableLoomSpeedRows(); break;
    case 8: showVariablePileHeightRows(); break;
    default: break;
    }
}

// Copies the window's nine levels into the plain array that mergeDensityLevels compares, so the
// merge sees the densities now in force.
void readLevels() {
    for (int k = 0; k < 9; ++k) patternDensityLevels[k] = weftDensityLevels[k].density;
}

// Level k's field takes the text of level source[k]; the levels are
// recomputed from their fields.
void remapLevels(const int source[9]) {
    // All nine texts are read before the first one is written, so a field that is both source and
    // destination still passes on its old text. With source[0] = 1 and source[1] = 2, field 0 gets
    // the old text of field 1.
    std::string texts[9];
    for (int k = 0; k < 9; ++k)
        if (Widget f = levelValues[kLevelWeftDensity][0][k]; isText(f)) texts[k] = textOf(f);
    for (int k = 0; k < 9; ++k) {
        Widget f = levelValues[kLevelWeftDensity][0][k];
        // A level that keeps its own text is neither rewritten nor recomputed.
        if (!isText(f) || source[k] == k) continue;
        setTextFieldText(f, texts[source[k]].c_str());
        recomputeWeftDensityLevel(k);
    }
}

// Both texts are held in strings before either field changes. If one of the fields is absent
// nothing is exchanged, so no text is lost.
void swapDentingTexts() {
    Widget warp = slot(84), weft = slot(83);
    if (!isText(warp) || !isText(weft)) return;
    const std::string a = textOf(warp), b = textOf(weft);
    setTextFieldText(warp, b.c_str());
    setTextFieldText(weft, a.c_str());
}

// Kinds outside 0..13 have no name in kKindNames and are ignored. The cursor goes to the position
// of the error in the refused text.
void showError(int kind, int bracketError, int position) {
    if (kind < 0 || kind > 13) return;
    const std::string text = std::string(message(bracketError ? 170 : 171)) + "\n" + message(kKindNames[kind]);
    showMessageBox(slot(kSlotErrorDialog), text.c_str());
    putCursor(patternTextField(kind), position);
}

const char *messageText(int n) { return message(n); }

// The settings of the setup file and the blanket widgets, read before each
// action.
void readPatternSettings() {
    patternNotationSettings.allowSkipNumber = setupInt(SK_ALLOW_SKIP_NUMBER_WW);
    patternNotationSettings.boldHtml = setupInt(SK_BOLD_HTML);
    patternNotationSettings.mirrorNumericDrafting = setupInt(SK_MIRROR_NUMERIC_DRAFTING);
    patternSettings.firstWarpThreadRight = setupInt(SK_FIRST_WARP_THREAD_RIGHT);
    patternSettings.keepPatternReverse = setupInt(SK_KEEP_PATTERN_REVERSE);
    patternSettings.oneRepeatSim = fabricProperties.oneRepeatSim;  // "ONE_REPEAT_SIM=" of the fabric
    // The recolour tool: its letters and the two options of commands 3 and 166.
    recolorRandom = commandSettings.spreadRandomly;
    recolorKeepLooks = commandSettings.keepSpreadYarns;
    if (Widget w = slot(kRecolorFieldSlot); isText(w)) recolorFieldText = textOf(w);
    // An absent widget leaves the previous text or toggle state standing, so values set elsewhere
    // survive.
    for (int side = 0; side < 2; ++side) {
        if (Widget w = slot(kSeparatorSlots[side]); isText(w)) separatorFieldTexts[side] = textOf(w);
        if (Widget w = slot(kRestartSlots[side]); w && XmIsToggleButton(w))
            restartToggles[side] = XmToggleButtonGetState(w);
    }
}

// Declared ahead because installHooks takes its address.
int beforeApply(Widget w, int action);

void installHooks() {
    patternFieldUi.getText = fieldText;
    patternFieldUi.setText = setFieldText;
    patternFieldUi.undoButtons = undoButtons;
    patternFieldUi.mirrorMenu = mirrorMenu;
    patternFieldUi.unitMenu = unitMenu;
    patternFieldUi.infoLabel = updatePatternInfoLabel;
    // The tools' renumbering and copying show their results in the fields.
    patternToolsUi.separatorField = [](int side) { setFieldText(-1 - side, separatorFieldTexts[side].c_str()); };
    // The spin entries may not have been created yet, in which case there is nothing to update.
    // Entries 26 and 27 show the section counts of warp and weft, 28 and 29 the section lengths.
    patternToolsUi.sectionSpins = [](int side) {
        if (!spinEntries) return;
        setSpinEntryInt(26 + side, &patternRecords[side].sectionCount);
        setSpinEntryInt(28 + side, &patternRecords[side].sectionLength);
    };
    patternFieldUi.readDensities = readDensityFields;
    patternFieldUi.showDensities = showDensityValues;
    patternFieldUi.redisplay = redisplay;
    patternFieldUi.focusField = focusField;
    patternFieldUi.highlight = highlightPatternColor;
    patternFieldUi.scratchField = scratchField;
    patternFieldUi.levelStatus = levelStatus;
    patternFieldUi.swapDentingTexts = swapDentingTexts;
    patternFieldUi.runCommand = runCommandNumber;
    patternFieldUi.readLevels = readLevels;
    patternFieldUi.remapLevels = remapLevels;
    patternFieldUi.beforeApply = beforeApply;
    patternFieldUi.flashThread = flashThreadInView;
    patternFieldUi.bracketMenu = setOptionMenuIndex;
    showPatternError = showError;
    patternMessageText = messageText;
}

// The colour 0..49 whose letters are highlighted at present, or -1. It tells the next call which
// field has to be cleared.
int highlightedColour = -1;

}  // namespace

void installPatternFieldHooks() { installHooks(); }

Widget patternTextField(int kind) {
    if (kind == 14) return scratchPatternField;
    if (kind < 0 || kind > 13) return nullptr;
    return slot(kFieldSlots[kind]);
}

// Only the multi-line text class is resized. With ascent plus descent of 14 a line is int(1.1 *
// 14) = 15 pixels, so three lines give (3 + 1) * 15 = 60. Without a loaded font the line height
// stays 14.
void setPatternFieldHeight(Widget field) {
    if (!field || !XmIsText(field)) return;
    int lines = 1;
    XtVaGetValues(field, XmNtotalLines, &lines, nullptr);
    int lineHeight = 14;
    if (normalXftFont) lineHeight = int(1.1 * (normalXftFont->ascent + normalXftFont->descent));
    Display *dpy = XtDisplay(field);
    const int limit = DisplayHeight(dpy, DefaultScreen(dpy)) * 3 / 4;
    const int height = std::min(limit, (std::max(lines, 1) + 1) * lineHeight);
    XtVaSetValues(field, XmNheight, Dimension(height), nullptr);
}

namespace {
// Returns 0 or 1 when the event came from the warp or weft field, otherwise -1. For a typed field
// it notes the cursor position and clears the selected thread and the old cursor target, so
// results of an earlier action are not taken for new ones.
int beforeApply(Widget w, int action) {
    readPatternSettings();
    int side = -1;
    if (w && (w == slot(262) || w == slot(263))) {
        side = w == slot(263);
        patternTrackKind = side;
        patternTrackCursor = int(XmTextGetInsertionPosition(w));
        selectedPatternThread = -1;
        patternCursorPosition = -1;
        setPatternFieldHeight(w);
    }
    // Action 35 arrives without a widget from selectPatternThread, so the field to resize follows
    // from the focus side set there.
    if (action == 35) setPatternFieldHeight(patternTextField(patternFocusSide));
    return side;
}
}  // namespace

// Missing client data means mode -1, no mirroring. Values outside -1..1 are ignored.
void selectPatternTypeCB(Widget w, XtPointer clientData, XtPointer) {
    const int mode = clientData ? std::atoi(static_cast<const char *>(clientData)) : -1;
    if (mode < -1 || mode > 1) return;
    Widget menu = w ? XtParent(w) : nullptr;
    Widget sub = nullptr;
    if (Widget warpMenu = slot(kMirrorMenuSlots[0])) XtVaGetValues(warpMenu, XmNsubMenuId, &sub, nullptr);
    // The button's parent is compared with the pulldown of the warp's option menu. Any other
    // parent counts as the weft's menu.
    const int side = (menu && menu == sub) ? 0 : 1;
    // The mode takes effect at the side's next apply; the views are redrawn.
    patternRecords[side].mirrorMode = int8_t(mode);
    redisplayAll();
}

void selectPatternThread(int side, int thread) {
    if (side != 0 && side != 1) return;
    const int n = patternRecords[side].threadCount;
    if (n <= 0) return;
    patternFocusSide = side;
    // The double modulo also brings negative numbers into range: with n = 10, thread -3 becomes 7
    // and thread 12 becomes 2.
    selectedPatternThread = ((thread % n) + n) % n;
    // The focus side and thread have to be set before this call, because action 35 works from
    // them. The action also resets patternCursorPosition to -1, so a value of 0 or more afterwards
    // stems from this run.
    applyPatternCB(nullptr, const_cast<char *>("35"), nullptr);
    raiseShellOfWidget(slot(262));
    if (patternCursorPosition >= 0) putCursor(patternTextField(side), patternCursorPosition);
}

// The old highlight is removed before the new colour is checked, which is why -1 simply clears.
void highlightPatternColor(int colour) {
    if (highlightedColour >= 0) {
        Widget old = patternTextField(highlightedColour < 25 ? 0 : 1);
        if (old && XmIsText(old)) XmTextSetHighlight(old, 0, XmTextGetLastPosition(old), XmHIGHLIGHT_NORMAL);
    }
    highlightedColour = -1;
    if (colour < 0 || colour > 49) return;
    Widget field = patternTextField(colour < 25 ? 0 : 1);
    if (!field || !XmIsText(field)) return;
    const std::string text = textOf(field);
    // Letters are compared in upper case, since either case may be typed. Colour 27 belongs to the
    // weft field and has the letter 'A' + 2, which is C.
    const char letter = char('A' + colour % 25);
    for (size_t i = 0; i < text.size(); ++i)
        if (std::toupper(uint8_t(text[i])) == letter)
            XmTextSetHighlight(field, XmTextPosition(i), XmTextPosition(i + 1), XmHIGHLIGHT_SELECTED);
    highlightedColour = colour;
}

// The button is usable as soon as one of the two stored names is not empty.
void updatePatternInfoLabel() {
    const std::string text = patternInfoText();
    if (Widget label = slot(kInfoLabelSlot)) setLabelText(label, text.c_str());
    if (Widget button = slot(kInfoButtonSlot))
        XtSetSensitive(button, !storedPatternNames[0].empty() || !storedPatternNames[1].empty());
}
