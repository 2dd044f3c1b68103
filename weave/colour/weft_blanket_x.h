// The weft blanket window: its state, its Wc callback and the calls of the
// program's key handler and weave editor into it.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "fabric/weft_blanket.h"

// What the window works on (not saved with the fabric, but for the two load
// options).
struct BlanketWindowState {
    bool setUp = false;
    int &entry = weftBlanket.selection;  // 0..79, or 80/81 for a reference
    int version = 0;   // from 1; 0: the fabric column
    int row = -1;      // weft colour line of the current entry; -1: none
    int yarn = 0;      // selected blanket yarn
    int copyEntry = -1, copyVersion = 0, copyRow = -1;  // remembered for pasting
    int largestVersions = 1;
    int width = 0, height = 0;  // of the drawing
    // The two load options are saved with the fabric's blanket.
    int &option1 = weftBlanket.doubleWeftColours;
    int &option2 = weftBlanket.quarterTurn;
    int advance = 0;
    int redraws = 0;
};
extern BlanketWindowState blanketWindow;

void weftBlanketCB(Widget w, XtPointer client, XtPointer call);
// The weft blanket window is open.
bool windowOpenWeftBlanket();
// Arrow keys by area: the yarn bar (940), the blanket (800) or the variant
// lists (911, 917).
void moveInBlanket(int area, int dx, int dy);
// Letter keys and clicks on the bar (area 940): yarn n selected; letters on
// the blanket (800) also put it into the blanket's selected cell.
void selectBlanketCell(int area, int yarn);
void swapBlanketPosition(int remember);
// Insert (1) or delete (0): a version when one is selected, else an entry.
void blanketInsertOrDelete(int insert);
void showBlanketHelp();
void selectBlanketPick(int pick, int show);
// Remakes the icons of an entry: its fabric's (unless count is 0) and those
// of versions first .. first + count - 1 (from 1), each version's weft in the
// blanket yarns its map gives, drawn with the entry's mirror and invert
// flags. An incomplete entry has no icons.
void makeBlanketVersionIcons(int entry, int first, int count);
// Icons an entry has now (fabric and versions).
int blanketIconsMade(int entry);
// Alt and the wheel over the fabric view while the blanket is current: the
// entry under the pick gets one weft more (button 4) or less (button 5).
void blanketWheel(int pick, int button);
// Titles drawn with the print font into an off-screen image: width x font
// height bytes, non-zero where the text has pixels. False without a font.
bool renderTitleWithPrintFont(const char *title, int width, int height, int fontPixels, std::vector<uint8_t> *pixels);
