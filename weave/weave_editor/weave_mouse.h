// Editing the weave editor's picture with the mouse: which area of the
// picture a pixel lies in, and the press, drag and release of one button
// that draw cells of the weave, the lifting plan and the threading, draw
// threading lines, move tie-up columns, select and drag selections, stamp,
// repeat the origin block, and insert or delete ends, picks, shafts and
// dents in the margins. Also the pointer status texts. No X here: the
// window's handlers pass pixel positions, buttons and modifier bits in and
// draw through the hooks below.
#pragma once

#include <cstdint>
#include <string>

struct BitMatrix;

// Areas of the picture: 0 nothing, 1 weave, 2 lifting plan, 3 threading,
// 4 regulator column, 5 margin row under the weave, 6 margin column left of
// it, 7 margin row under the lifting plan, 8 reed row, 9 gap row above the
// weave, 10 tie-up, 11/12/13/17 pick-pattern kinds 3/4/5/6, 14 warp strip,
// 15 weft strip, 18 weft colour 49 column, 19..22 pick-pattern kinds 7..10.
// hitCol/hitRow are relative to the area, hitEnd/hitPick the end and pick
// under the pointer (-1 when none).
struct WeavePointerHit {
    int area = 0;
    int hitCol = -1, hitRow = -1;
    int hitEnd = -1, hitPick = -1;
    int64_t column = 0, row = 0;  // picture cell (row 0 at the bottom)
    bool operator==(const WeavePointerHit &) const = default;
};
// The area at window pixel (x, y) with first column c0 and first row r0
// shown in a window of the given height.
WeavePointerHit weavePointerAreaAt(int x, int y, int c0, int r0, int windowHeight);
// The pick-pattern kind (3..10) of an area, 0 for other areas.
int pickPatternKindOfArea(int area);

// Modifier bits as the X event state carries them.
constexpr unsigned kMouseShift = 1u, kMouseCtrl = 4u, kMouseAlt = 8u;

// What the mouse logic draws with (null hooks do nothing).
struct WeaveMouseUi {
    void (*drawCell)(int64_t column, int64_t row) = nullptr;  // one picture cell, at once
    void (*drawMaskCell)(int64_t column, int64_t row) = nullptr;  // one cell in red, at once
    void (*showPasteOrigin)() = nullptr;  // spin entries 110 and 111
    void (*bell)() = nullptr;
    void (*redrawEditor)() = nullptr;
    void (*redisplay)() = nullptr;     // the views after a weave change
    void (*redisplayAll)() = nullptr;  // every view
    bool (*windowMapped)(int flag) = nullptr;
    void (*copyDestination)(int code) = nullptr;  // 1 weave, 2 lifting plan
    void (*selectSource)(int code) = nullptr;     // 1 weave, 2 lifting plan
    void (*redrawRulers)() = nullptr;
    void (*threadsChanged)(int side, int first, int last) = nullptr;  // the fabric view's threads
    void (*dimensionsChanged)() = nullptr;  // the size fields' work after a count change
    // Runs weave operation n (null: the dispatcher itself).
    void (*weaveOperation)(int n) = nullptr;
    // The fabric is the weft blanket, matching the current repeats.
    bool (*blanketCurrent)() = nullptr;
};
extern WeaveMouseUi weaveMouseUi;

extern int drawValue;  // 1 set, 0 clear
extern int threadingLineMode, shaftFromEndMode;
// Monotonic milliseconds of the last middle press in the editor or the
// fabric view, and of the last crossing drawn by a drag on the cloth.
extern long long lastMiddlePressTime, lastFabricDrawTime;
long long mouseClockMs();

// The weave of the current jacquard colour while it is the stamping source
// (the colour has a weave, the jacquard window is mapped and a design image
// exists), else null.
const BitMatrix *jacquardStampWeave();

// A press of button 1..3: true when motion and release are to follow.
bool weaveMousePress(int button, unsigned state, const WeavePointerHit &hit);
// Pointer motion while the button is held.
void weaveMouseDrag(const WeavePointerHit &hit, unsigned state);
// The button's release.
void weaveMouseRelease(int button, const WeavePointerHit &hit, unsigned state);
// The drag scrolls the view when the pointer leaves the window (selections
// and threading lines).
bool weaveMouseAutoScrolls();
// Whole cells to scroll for a pointer at `pixel` along a window of `extent`
// pixels with cells of `cell` pixels: negative before the start, positive
// past the end, 0 inside.
int autoScrollCells(int pixel, int extent, int cell);

// Inserts (+1) or deletes (-1) end (side 0), pick (side 1) or shaft (side 3)
// `position`: an inserted thread copies the one it pushes on, cleared with
// Ctrl, set with Alt and inverted with both. Refused with the bell:
// deleting from fewer than 3 threads, inserting at 65532 ends or picks or at
// 99 shafts. False when refused.
bool insertOrDeleteThread(int side, int direction, int position, unsigned state);
// Writes drawValue into cell (col, row) of the area and draws it.
void setCellByMouse(int col, int row, int area, unsigned state);
// Kinds 0 warp colours, 1 weft colours, 3..10 pick patterns: writes the
// value (the current thread colour, drawValue for kind 7, else the selected
// level) for `thread`; with Ctrl over the run of equal values around it;
// with Shift inserts it after the thread (drawValue 1) or deletes the
// thread's entry (0). A colour of the other side rings the bell.
void setThreadPatternValue(int kind, int thread, unsigned state);
// Makes pick pattern `kind` as long as the picks, repeating its values.
void fitPatternToPicks(int kind);
// Stamps the source (the jacquard colour's weave, else the selection
// repeated from its corner) into the (2 radius + 1)-square around the
// crossing.
void stampWeaveAt(int end, int pick, int radius);
// Threads `end` on the shaft shown at threading row `row`.
void threadEndOnRow(int end, int row);
// The editor's scroll values that put the crossing of end and pick in the
// middle of a drawing area of width x height pixels: each less half its
// scroll bar's slider, not below 0.
void weaveCentreScroll(int end, int pick, int width, int height, int *x, int *y);

// The status text for the pointer over `hit` of the weave editor.
std::string weavePointerStatus(const WeavePointerHit &hit);
// The status of the fabric view over end and pick (0-based): the cell of
// the weft blanket while the fabric is the blanket, else end and pick with
// their colours and the design-image suffix.
std::string fabricPointerStatus(int end, int pick);
// " <492>:CxR <58>:NNN" for the design-image pixel under end and pick while
// the design image is shown in the weave and has its size, else "".
std::string designImageStatusSuffix(int end, int pick);

// True when the editor's status is to be rewritten for `hit` (the pointer
// cell changed); remembers the cell.
bool weaveStatusCellChanged(const WeavePointerHit &hit);
// Forgets the remembered cell (the pointer left the window).
void forgetWeaveStatusCell();
