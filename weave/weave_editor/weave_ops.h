// The weave operations by number (0..224): the dispatcher that runs one, the
// table of all numbers with the exit each may take, the rectangle edits with
// their draft handling, the shifts, and the flags and number fields the
// operations read. Menus, buttons, toggles and keys of the resource file reach
// them through applyToWeaveCB with the number as client data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

// How an operation leaves the dispatcher.
enum class WeaveOpExit : uint8_t {
    R,   // return at once
    B,   // the bell, then return
    T,   // the common tail
    BT,  // the bell, then the common tail
    D,   // redisplayAll, then return
    J,   // updateConversionControls, then return
};

// One operation: its number, the handler that runs it (and says which exit it
// takes) and the exits the operation may take, first the usual one.
using WeaveOpHandler = WeaveOpExit (*)(Widget w, int n);
struct WeaveOperationRow {
    int number;
    WeaveOpHandler handler;
    const char *exits;  // "T", "T BT", "R B" ...
};
constexpr int kWeaveOperationCount = 225;
// The table, rows in number order.
const WeaveOperationRow *weaveOperationTable(int *count);
// Parses a row's exits text ("T BT" ...) into exits.
std::vector<WeaveOpExit> weaveOperationExits(const WeaveOperationRow &row);

// The Wc callback: client data is the operation number as text.
void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);
// The dispatcher itself; returns the exit taken (the tail alone outside
// 0..224 counts as T).
WeaveOpExit runWeaveOperation(Widget w, const char *numberText);

// ---- flags the operations keep or switch ------------------------------------
extern int floatTablesStale;   // the float-position tables must be rebuilt
extern int maskEditMode;       // mouse edits and invert work on the float marks
extern int keepRepeatPhase;    // a drop keeps the pattern's phase (46)
extern int profileMode;        // 34, 35
extern int colorCodeOrder;     // 119, 120
extern int keepLiftColumnsOnShaftRemoval;  // 117
extern int shaftAssignmentOption;          // 92, read by assignShafts
extern int insertMode, insertSide;         // 77..80, 129, 130
extern int insertColorsFromText, insertGroupsFromText, insertDensityFromText;  // 113, 114, 205
extern int deleteKeepGroups;               // 178
extern int deleteSide;                     // 180, 181
extern int listSide;                       // 197, 198
extern int listColorsFromText, listGroupsFromText;  // 215, 216
extern int fabricViewZoomOn;               // 1: the fabric view's zoom value 10 or 0
extern int fabricRulersOn;                 // "RULER_ON=" (89)

// The values of the spin entries the operations read, by entry number
// (39..44 the selection, 45..50 the second rectangle, 188 and 189 the shift
// steps ...). The window binds its spin entries to these.
constexpr int kWeaveOpFieldCount = 284;
extern int weaveOpFields[kWeaveOpFieldCount];

// ---- pieces the operations share ---------------------------------------------
// Each end of x .. x + w - 1 threaded on a shaft below min(shafts, 100) gives
// its column to that shaft's lifting column, which then goes into every other
// end on the shaft over picks y .. y + h - 1.
void propagateToShaftMates(int x, int y, int w, int h);
// Weave cell (e, pick) := lifting-plan cell (s, pick) for n picks from y.
void copyShaftToEndPicks(int s, int e, int y, int n);
// The to-fields take the from-fields, the sizes become 0; no selection.
void resetSelectionFields();
// Switches the toggles of all view modes off without their callbacks.
void clearViewModeToggles();

// What the operations show in the window; each hook may stay null (headless).
struct WeaveOpsUi {
    void (*showSpinEntry)(int entry) = nullptr;          // shows weaveOpFields[entry]
    void (*setToggle)(int slot, int on) = nullptr;       // without callbacks
    void (*setSensitive)(int slot, int on) = nullptr;
    void (*setLabelMessage)(int slot, int message) = nullptr;
    void (*manage)(int slot, int on) = nullptr;
    void (*showFabricRulers)(int on) = nullptr;          // operation 89
    void (*drawSelectionLine)(int x1, int y1, int x2, int y2) = nullptr;
    // The view's cell batch: a cell of the drag preview, and the flush.
    void (*previewCell)(int c, int r, int c0, int r0, int bottom, int set) = nullptr;
    void (*flushPreview)() = nullptr;
    void (*screenSize)(int *width, int *height) = nullptr;
    // A setting of the setup file that an operation switched ("RULER_ON=" ...).
    void (*settingChanged)(const char *keyword, int value) = nullptr;
    int (*windowMapped)(int window) = nullptr;
    // The side's spacing field (slot 83 warp, 84 weft) takes the text.
    void (*setSpacingField)(int side, const char *text) = nullptr;
    void (*setFabricZoom)(int zoom) = nullptr;          // operation 1
    // Runs the function after the given milliseconds (an X toolkit time-out).
    void (*later)(int milliseconds, void (*function)()) = nullptr;
    // The watch cursor on the main window (0 takes it off).
    void (*busyCursor)(int on) = nullptr;
};
extern WeaveOpsUi weaveOpsUi;

// Tests read which steps of the dispatcher ran ("beep", "groupBits",
// "floatHistogram", "weaveInfo", "redisplayAll", "redisplayAfterWeaveChange",
// "undoButtons", "updateConversionControls") while this points at a list.
extern std::vector<std::string> *weaveOpTrace;
