// The level selector beside the weave editor (drawing area, slot 528): the
// nine levels of the pick-pattern columns as boxes a..i, the top box level
// 8; a press picks the level that painting in those columns writes.
#pragma once

// 0..8, start value 1.
extern int selectedLevel;

// Whether the selector shows its boxes: a pick-pattern kind 3..6 on, or
// kind 7 together with one of 8..10.
bool levelSelectorShown();
// The level a press at row y of an area of the height picks.
int levelAtRow(int y, int height);
// Box k (0 at the top) of an area W x H: its level and rectangle.
struct LevelBox {
    int level, x, y, width, height;
    char letter;
};
LevelBox levelBox(int k, int W, int H);
// The letter colour and the frames of a box whose colour has grey value g:
// true for black.
inline bool levelLetterBlack(int grey) { return grey > 128; }
inline bool levelOuterFrameBlack(int grey) { return grey < 128; }

// The window's drawing (null headless).
struct LevelSelectorUi {
    void (*draw)() = nullptr;
};
extern LevelSelectorUi levelSelectorUi;
