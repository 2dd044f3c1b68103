// Drawing into the weave editor with the mouse: which area of the picture a
// pixel lies in, and the press, drag and release of one button that draw
// cells of the weave, the lifting plan and the threading. No X here: the
// window's handlers pass pixel positions, buttons and modifier bits in and
// draw through the hooks below.
#pragma once

#include <cstdint>

// Areas of the picture (0 nothing, 1 weave, 2 lifting plan, 3 threading,
// 5 margin row under the weave, 6 margin column left of it, 14 warp strip,
// 15 weft strip). hitCol/hitRow are relative to the area, hitEnd/hitPick
// the end and pick under the pointer (-1 when none).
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

// Modifier bits as the X event state carries them.
constexpr unsigned kMouseShift = 1u, kMouseCtrl = 4u, kMouseAlt = 8u;

// What the mouse logic draws with (null hooks do nothing).
struct WeaveMouseUi {
    void (*drawCell)(int64_t column, int64_t row) = nullptr;  // one picture cell, at once
    void (*bell)() = nullptr;
    void (*redrawEditor)() = nullptr;
    void (*redisplay)() = nullptr;  // the views after a weave change
};
extern WeaveMouseUi weaveMouseUi;

extern int drawValue;  // 1 set, 0 clear

// A press of button 1..3: true when motion and release are to follow.
bool weaveMousePress(int button, unsigned state, const WeavePointerHit &hit);
// Pointer motion while the button is held.
void weaveMouseDrag(const WeavePointerHit &hit, unsigned state);
// The button's release.
void weaveMouseRelease(int button, const WeavePointerHit &hit, unsigned state);
// Inserts (+1) or deletes (-1) end (side 0) or pick (side 1) `position`:
// an inserted thread copies the one it pushes on, cleared with Ctrl, set
// with Alt and inverted with both. Refused with the bell: deleting from
// fewer than 3 threads, inserting at 65532. False when refused.
bool insertOrDeleteThread(int side, int direction, int position, unsigned state);
// Writes drawValue into cell (col, row) of the area and draws it.
void setCellByMouse(int col, int row, int area, unsigned state);
