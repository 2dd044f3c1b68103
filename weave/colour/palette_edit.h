// Palette list actions over the program's palette (PaletteWindowColors):
// insert, delete, resize, the RGB cube, the shift of measured colours, the
// duplicate report, the nearest neighbour and the L*a*b* estimate, and the
// palette's scroll row. No X here: the colour table window calls these and
// redraws.
#pragma once

#include <string>

#include "fabric_common/color_entry.h"

// The count in force before the last resize; new-palette mode (0 or 1).
extern int rememberedPaletteCount;
extern int newPaletteMode;
// Clears the six palette texts (the palette reader's header; null: nothing).
extern void (*clearPaletteTexts)();

// Rows of the palette: ceil(count / paletteColumns).
int paletteRowCount();
// paletteScrollRow clamped to 0..rows - paletteRows.
void clampPaletteScrollRow();
// Scrolls the current palette colour into view: `gentle` moves only when its
// row is off the page (one page up when it lies at most a page above).
void scrollPaletteToCurrent(bool gentle);

// Insert a colour at the current palette index (it keeps the random colour
// that the new table gave it) or delete the current one. False (nothing
// changed) unless a palette colour is current, when deleting the only colour
// or when memory runs out.
bool insertPaletteColor();
bool deletePaletteColor();
// A table of `count` entries; in new-palette mode every entry is the
// background colour and the palette's texts are cleared. False when nothing
// changed.
bool resizePalette(int count);
// Channel value of step i of an n-step cube.
int rgbCubeStep(int i, int n);
// Replaces the palette by an n x n x n RGB cube; palette colour 0 current.
bool makeRgbCubePalette(int n);
// Adds whole units of L*, a*, b* (each clamped to -10..10) to every measured
// entry; the errors become kNotMatched.
void shiftPaletteColors(double dL, double da, double db);
// Pairs with equal names, equal codes or (nearly) equal colours, at most 50
// lines after the header "<header>:\n"; empty when no pair is found.
std::string paletteDuplicateReport(const ColorEntry *entries, int count, const char *header);
// The nearest neighbour of the current colour: thread colours 0..49 for a
// palette colour, else the palette. Fills `text` with the differences and
// returns the index in that list; -1 when there is no current colour or the
// list is empty.
int nearestNeighbourOfCurrent(std::string *text);
// Estimates L*a*b* of an unmeasured entry from its screen triple through the
// screen profile (29 791 candidates). False (nothing changed) for a measured
// entry or when no print profile is selected, as the screen side is matched
// only then.
bool estimateLabFromScreen(ColorEntry *entry);

// Hit tests of the colour widgets. The colour under a point of a
// thread-colour strip of width x height (26 columns, 2 rows): k + 25 x row,
// 50 for the background column, -1 outside.
int stripColourAt(int x, int y, int width, int height);
// The palette entry under a point of the grid (cells of cellWidth x
// cellHeight from the scroll row), at most the last entry; -1 without entries.
int paletteEntryAt(int x, int y, int cellWidth, int cellHeight);
// A second press on the same thread colour within 2 seconds (times in ms).
bool isDoubleClick(int colour, long pressMs, int lastColour, long lastMs);
// Carries palette entry `from` to `to`, each passed entry moving one place.
void carryPaletteColor(int from, int to);

// Random colours for the thread colours of the chosen sides that the
// patterns use and that are not hidden, each step of their yarns: mode 0 a
// random palette entry, otherwise the palette entry nearest to the slot's
// colour; then the component shades of every yarn not of model 5.
bool randomThreadColours(int mode, bool warpSide, bool weftSide);
