// The weave-assignment panel without X: its grid arithmetic (columns, pages,
// scroll bars), the texts of its headers, cells and tooltip, the tooltip's
// clock, and the edits of the assignment that the panel's mouse and keys make
// (selection, swap, copy, header drags, basic and generated weaves, weft
// letters) with the one-step undo. The X side (weave_panel_x.cpp) draws and
// binds the hooks below; headless they stay null.
#pragma once

#include <cstdint>
#include <string>

struct WeaveEntry;

// Cell size of "JACQUARD_WEAVE_DISPLAY=" 0..4 (others clamped).
void weaveDisplayCellSize(int display, int *columnWidth, int *rowHeight);

// Columns of the panel: the colours, plus the extra column of an indexed
// design when the conversion type is 8 or a selvedge is set.
int weavePanelColumns();
// Pages (weft systems) shown: EXTRA_WW_SYSTEM= (1 for an RGB design).
int weavePanelPages();
bool weavePanelHasComposedRow();
// Palette index shown at a colour position (an all-zero order is the identity).
int paletteIndexAtPosition(int position);
// The panel column of a colour (slot): an RGB design's positions run past
// 255 (one page of up to 1536 columns), other designs' repeat every 256.
int panelPositionOf(int colour);

struct WeavePanelLayout {
    int totalWidth = 0, totalHeight = 0;
    bool horizontalBar = false, verticalBar = false;
    int minPaneHeight = 0, maxPaneHeight = 0;
    // Scroll bar values: maximum, slider, value, increment, page increment.
    int hMax = 0, hSlider = 1, hValue = 0, hIncrement = 1, hPage = 1;
    int vMax = 0, vSlider = 1, vValue = 0, vIncrement = 1, vPage = 1;
};
// The layout for a container of the given size and the current bar values.
WeavePanelLayout layoutWeavePanel(int containerWidth, int containerHeight, int hValue, int vValue);

// Remainders of the output size by a slot's weave (fit warning), and which of
// them the cell shows.
struct WeaveFitWarning {
    int xr = 0, yr = 0;
    bool showX = false, showY = false;
    std::string text;  // " X(+2) Y(-1)!? " or empty
};
WeaveFitWarning weaveCellFitWarning(int position, int page);
// The header's fit warning ("X!?", "XY!?", or empty).
std::string weaveHeaderFitWarning(int position);
// Whether a palette index crosses the design's left-right (axis 0) or
// top-bottom (axis 1) seam, as the design's repeat search recorded it.
bool designColorOnSeam(int paletteIndex, int axis);

// The header's three text lines.
struct WeaveHeaderText {
    std::string line[3];
};
WeaveHeaderText weaveHeaderText(int position);
// The size readout: " 8x8" or " 12x12 Floats 6,6".
std::string weaveSizeReadout(const WeaveEntry &entry);
// The weft letter of a slot as drawn (" B ", " b "), empty for none.
std::string weftLetterLabel(uint8_t code);
// The "=3  =7  " line of equal weaves on page 0 (indexed designs).
std::string equalWeavesText(int position);

// ---- tooltip -------------------------------------------------------------------
// The clock the tooltip reads (seconds); tests set their own.
extern long (*weavePanelClock)();
// The cell under a pointer at (x, y) of the panel: position + 256 x page, -1
// outside the colours.
int weavePanelCellAt(int x, int y, int scrollX, int scrollY);
// Motion over the panel: remembers the pointer and the cell; true when the
// tooltip must be hidden (the cell changed).
bool trackPanelPointerAt(int x, int y, int scrollX, int scrollY);
void leavePanel();
// One tick of the 1000 ms tooltip clock: 1 show, -1 hide, 0 nothing.
int weavePanelTooltipTick();
std::string weavePanelTooltipText(int cell);
// Where the tooltip goes for a pointer at root (x, y), its size w x h and the
// screen size.
void placeWeavePanelTooltip(int pointerX, int pointerY, int width, int height, int screenW, int screenH, int *x,
                            int *y);

// ---- layer order ------------------------------------------------------------------
// order[r] = the r-th position 0..count-1 when sorted stably by the layer
// the double-weave layout gives it (axis 0 ends, 1 picks); one layer or
// none keeps the positions in order.
void layerOrder(int axis, int count, int *order);

// ---- editing --------------------------------------------------------------------
extern int colorAcrossPages;   // the current colour stands for all its pages
extern int lastClickTime;      // seconds of the last button-1 click
extern int lastClickedColor;
extern int stripeInverted;
// Slots the one-step undo keeps: 4352 for types 7 and 8, else the colours
// (plus 1 with a selvedge).
int assignmentUndoCount();
void backupWeaveAssignment(int index);
void backupWeaveAssignment();
void swapWeaveAssignmentBackup();

// The panel redrawn: the visible columns (full: the multi-weft weaves
// recomposed and the info text updated), or one column. Nothing headless.
void refreshWeaveAssignment(int full);
void refreshWeaveAssignment();
void drawWeaveAssignmentRow(int position, int compose);

// Calls into the panel's window; null headless.
struct WeavePanelHooks {
    void (*drawColumn)(int position, int compose) = nullptr;
    void (*refresh)(int full) = nullptr;
    void (*redrawAround)(int oldPosition, int oldWhole) = nullptr;
    void (*weaveOperation)(int number, int onPanel) = nullptr;  // applyToWeaveCB
    void (*blinkColor)(int position) = nullptr;                 // Return key
    void (*zoomChanged)() = nullptr;                            // spin entry 199 and the pictures
    void (*openWeaveBrowser)() = nullptr;                       // double click on a cell
    void (*lockChanged)() = nullptr;                            // float histogram and views
};
extern WeavePanelHooks weavePanelHooks;

// The slot the Weave menu shows and assigns to: the selected cell, or the
// first page's cell of a colour selected whole.
int weaveMenuSlot();
void setBasicWeaveOfColor(int n);
void generateColorWeave(int satin, int factor);
// Key on the panel that yields character c: digits, Ctrl/Alt digits, Ctrl
// '+', '-', '(', ')', letters, space, '.', others, then '+', '-' zoom.
void weavePanelCharKey(int c, bool ctrl, bool alt, bool keypadPlus, bool keypadMinus);
// Keys without characters: Delete, Return, arrows (0 left, 1 right, 2 up, 3 down).
void weavePanelDeleteKey();
void weavePanelArrowKey(int arrow);
// The selection a press at (x, y) makes: false outside the columns.
bool weavePanelPressSelection(int x, int y, int scrollX, int scrollY, int *color, int *whole);
// Button 2 (swap, copy 0) or 3 (copy 1) from the previous selection to the new
// one; returns false when nothing changed.
bool exchangeWeaveSelection(int previousColor, int previousWhole, int newColor, int newWhole, int copy);
// One step of a header drag from position q to t (both colours): the slots,
// letters, colour order, colour slots and locks follow.
void moveColorHeader(int q, int t);
// A dropped cell: copies the current cell's weave to the target slot; false
// when refused.
bool dropWeaveCell(int target);
// A button-1 click on a selection at the clock's time: true when it is a
// double click (the same selection, less than 2 seconds after the last click).
// The click is remembered either way.
bool weavePanelClick(int color);
// Button 1 in the header of a position: double click flips the lock.
void flipColorLock(int position);
// What a first-button press does once it has selected: a double click on a
// cell opens the weave browser (not while the live assignment is on), one in
// the header of a position below 256 flips the colour's lock; every other
// press starts a drag.
enum class WeavePanelPress { Drag, Browser, Lock };
WeavePanelPress weavePanelPressAction(bool doubleClick, int whole, bool inHeader, int color, bool liveAssign);
// The picture options of the jacquard window's commands: colour pictures (1),
// first-repeat highlight (57), layer order (86); false for other numbers.
bool weavePanelCommand(int n);

// After a colour remap of the warp (side 0) or weft (side 1) pattern: the ends
// or picks of every weave of the assignment reordered by `order` (r entries,
// r the pattern record's repeat size), repeat by repeat, from the weaves' saved
// copies (the one-step undo takes them back). A repeat size of 0 rings the
// bell and changes nothing.
void expandWeaveRepeatTable(int side, const int *order);
