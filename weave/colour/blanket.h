// The colour blanket's section lists: which thread colours the sections of a
// side use, in any section and in the switched-on ones. No X here.
#pragma once

// Recomputes activeSectionCount (switching the first section on when none
// is), blanketColorUsed and blanketActiveColorUsed of side 0 (warp) or 1
// (weft); the lists are indexed by the side's thread colour (0..24).
void buildSectionFlags(int side);

// The table one blanket draws: a header row and column of `header` pixels,
// one column per section (at least one), one row per pattern colour in use
// (rows[k] the k-th colour in use, 0..24 of the side).
struct BlanketLayout {
    int header = 0;
    int sections = 1;
    int rowCount = 0;
    int rows[25] = {};
    int cellWidth = 1, cellHeight = 1;
};
BlanketLayout blanketLayout(int side, int width, int height, int header);

// What a press at (x, y) hits: nothing, a section header, or a cell.
enum class BlanketPart { Nothing, Header, Cell };
struct BlanketHit {
    BlanketPart part = BlanketPart::Nothing;
    int section = -1;
    int patternColour = -1;  // 0..24 of the side (cells only)
};
BlanketHit blanketHitAt(const BlanketLayout &layout, int x, int y);

// The thread colour (0..49) that section `section` gives pattern colour
// `patternColour` of the side.
int blanketThreadColour(int side, int section, int patternColour);
// A header press: the section is switched on or off; with one section it
// can only be switched on. False when the section is outside the side.
bool toggleBlanketSection(int side, int section);
// Button 3 on a cell: section `section` (1 or later) maps the pattern colour
// to thread colour `threadColour` of the same side. False (nothing changed)
// for section 0, another side or values outside the table.
bool mapBlanketColour(int side, int section, int patternColour, int threadColour);
