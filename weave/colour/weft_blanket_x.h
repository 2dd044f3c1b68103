// The weft blanket window: its state, its Wc callback and the calls of the
// program's key handler and weave editor into it.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <vector>

#include "fabric/weft_blanket.h"

// What the window works on (not saved with the fabric).
struct BlanketWindowState {
    bool setUp = false;
    int &entry = weftBlanket.selection;  // 0..79, or 80/81 for a reference
    int version = 0;   // from 1; 0: the fabric column
    int row = -1;      // weft colour line of the current entry; -1: none
    int yarn = 0;      // selected blanket yarn
    int copyEntry = -1, copyVersion = 0, copyRow = -1;  // remembered for pasting
    int largestVersions = 1;
    int width = 0, height = 0;  // of the drawing
    int option1 = 0, option2 = 0, advance = 0;
    int redraws = 0;
};
extern BlanketWindowState blanketWindow;

void weftBlanketCB(Widget w, XtPointer client, XtPointer call);
void moveInBlanket(int dx, int dy);
void selectBlanketCell(int yarn);
void swapBlanketPosition(int remember);
// Insert (1) or delete (0): a version when one is selected, else an entry.
void blanketInsertOrDelete(int insert);
void showBlanketHelp();
void selectBlanketPick(int pick, int show);
// Titles drawn with the print font into an off-screen image: width x font
// height bytes, non-zero where the text has pixels. False without a font.
bool renderTitleWithPrintFont(const char *title, int width, int height, int fontPixels, std::vector<uint8_t> *pixels);
