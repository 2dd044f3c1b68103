// The weave editor's picture: its geometry (cells counted from the origin of
// the picture, rows growing upwards from the bottom edge of the window), the
// layout of weave, lifting plan, threading, tie-up and side columns, the
// scroll-bar maths, and the painter that composes any exposed rectangle into
// a pixel buffer (the program's shared image on screen). No X here.
#pragma once

#include <cstdint>
#include <vector>

// ---- view settings and layout (program-wide) --------------------------------
extern int cellWidth, cellHeight;    // "MESH_PIX=", spin entries 4 and 5
extern int groupEnds, groupPicks;    // "MESH_THICK=", spin entries 6 and 7
extern int weaveThirdGrid;           // "WEAVE_THIRD_GRID="
extern int weaveGridNumbers;         // "WEAVE_GRID_NUMBERS="
extern int weaveYarnLetters;         // "WEAVE_YARN_LETTERS="
extern int weaveRegulatorWeave;      // "WEAVE_REGULATOR_WEAVE="
extern int firstWarpThreadRight;     // "FIRST_WARP_THREAD_RIGHT="
extern int colorByThreads;           // set cells in warp colours, clear cells in weft colours
extern int layerColorMode;           // bit 1 set cells, bit 2 clear cells in layer colours
extern int layerCellMarked;
extern int imageColorsShown;         // recomputed at every paint
extern int designImageInWeave;       // the weave operations' mode showing the design image
extern int showWeaveRulerStrips;     // the ruler flag: the two cross-section strips shown
extern int selectionDragActive, autoScrolled;

extern int liftPlanLeft, threadingBase, contentWidth;

// The two values of "MESH_THICK=" as the view takes them: the second
// defaults to the first, and neither is below 1 (cell placement divides by them).
void setWeaveGroupSizes(int ends, int picks, bool picksGiven);

int computeLiftPlanLeft(int ends, int groupEnds);
int computeThreadingBase(int picks, int groupPicks);
int computeContentWidth(int liftPlanLeft, int liftPlanWidth, int ends, bool draftVisible);
// liftPlanLeft, threadingBase and contentWidth from the current weave state.
void updateWeaveLayout();

// ---- cells ------------------------------------------------------------------
struct CellRect {
    int64_t x, y, width, height;
};
// The painted rectangle of cell (c, r) with first column c0, first row r0 and
// window height h: above 5 pixels a cell leaves its grid line (two at the last
// thread of each group), at 5 or less it is painted whole.
CellRect weaveCellRect(int64_t c, int64_t r, int64_t c0, int64_t r0, int windowHeight);
// The whole cell square (grid lines included).
CellRect weaveCellSquare(int64_t c, int64_t r, int64_t c0, int64_t r0, int windowHeight);

// The lifting-plan column shown at picture column c; the shaft shown at
// threading row r; the row of the tie-up cell in column c.
int liftPlanColumnAt(int c);
int shaftAtThreadingRow(int r);
int tieUpRowAt(int c);
// The warp end count W of the warp numbered from the right: the warp side
// repeat while the fabric shows one repeat ("ONE_REPEAT_SIM="), else the
// fabric's ground ends.
int warpEndsOfFabric();
// Offset of warp colour lookups (warp numbered from the right).
int warpColorOffset();

// ---- scroll bars ----------------------------------------------------------------
struct ScrollBarSetting {
    int maximum, slider, value, increment, pageIncrement;
};
// One bar over `extent` pixels of cells of `cell` pixels holding `contentMax`
// cells; `value` is the bar's value before (kept unless it passes the end).
ScrollBarSetting weaveScrollSetting(int extent, int cell, int contentMax, int value);
int weaveHorizontalContent();  // contentWidth + 14 (+ 4 with pick-pattern kind 7)
int weaveVerticalContent();    // threadingBase + shafts + 7 with the draft, else picks + 9

// ---- the painter ------------------------------------------------------------------
// The pixel values the painter uses (in the layout of the target buffer).
struct WeavePixels {
    uint32_t white, black, grey, lightGrey, red, floatOnSet, floatOnClear, blue, yellow, lightYellow, green, magenta;
    uint32_t background, grid1, grid2;
    uint32_t thread[50];
    uint32_t level[9];
};
extern WeavePixels weavePixels;
// 0xRRGGBB pixels of the view's colours (headless use; the window replaces them).
void setDefaultWeavePixels(WeavePixels *p, int bytesPerPixel);

// A window rectangle of w x h pixels (origin ox, oy in window coordinates)
// backed by rows of 2- or 4-byte pixels.
struct WeaveCanvas {
    uint8_t *data;
    int bytesPerLine;
    int bytesPerPixel;
    int ox, oy, w, h;
    // Fills the part of a window rectangle that lies inside the canvas.
    void fill(int64_t x, int64_t y, int64_t width, int64_t height, uint32_t pixel) const;
    uint32_t pixelAt(int x, int y) const;  // window coordinates
};

// Paints the cells, strips, marks and grid lines of the picture that touch the
// canvas rectangle, with first column c0, first row r0 and the window's size.
void paintWeaveView(const WeaveCanvas &canvas, int c0, int r0, int windowWidth, int windowHeight);
// While a selection is dragged (selectionDragActive) the painter leaves cell
// (c, r) as the canvas holds it: the clear cells under the dragged block
// (drawn by the drag), float-marked cells, and, unless the drag has just
// scrolled the view (autoScrolled), the colour strips and pick-pattern
// columns; the background, reed row and hidden-colour crosses likewise wait.
bool weaveCellLeftOutWhileDragging(int c, int r, int c0, int r0);
// The rectangles of the shaft highlight (the two most similar shafts) in a
// window of that size from column c0 and row r0; none while the colour
// letters on cells of 5 pixels or less end the picture. The editor draws
// them last, over every mark.
std::vector<CellRect> weaveShaftHighlightRects(int c0, int r0, int windowWidth, int windowHeight);
// What the painter shows in cell (c, r): false when the cell is left to the
// background; with `pixel` its colour.
bool weaveCellPixel(int c, int r, int c0, int r0, uint32_t *pixel);

// The cell of pick p in the column of pick-pattern kind 3..10: false while
// the kind is off or has no values.
bool pickPatternPixel(int kind, int p, uint32_t *pixel);
// The design image is present, one byte a pixel and exactly ends x picks.
bool designImageFitsWeave();
// The design-image pixel shown under weave cell (e, p): at the column the
// conversion's column map gives for the end and the row its row map gives for
// the pick (each taken modulo the image's size), the end and pick themselves
// where the conversion made no map.
struct DesignImageCell {
    int x, y, value;
};
DesignImageCell designImageCell(int e, int p);
// Pick p is a regulator pick: the weft grouping puts it inside a group it
// does not start.
bool isRegulatorPick(int p);
// The number of empty dents (value 0) that follow end e when e is the last
// end of its dent (up to the end of the reed repeat); 0 otherwise.
int emptyDentsAfterEnd(int e);

// ---- the drawing primitives' geometry (the window's X fills use it) ----------------
// The triangle of orientation 1 (base horizontal) or 0 (base vertical) at
// (x, y), pointing the other way when `direction` is set: three points.
void weaveTrianglePoints(int x, int y, int orientation, int direction, int out[6]);

// ---- thread numbers (drawn as text over the picture) ---------------------------
// One " %d " label: for end numbers `anchorX` is the right edge the text is
// aligned to, for pick numbers its left edge; `baseline` the text's baseline.
struct WeaveNumberLabel {
    int value;
    bool end;
    int64_t anchorX, baseline;
    bool pushed;  // moved inside the window: drawn on light yellow
};
// The end and pick numbers of the view for a font of the given ascent and
// descent and a text width function (none unless the cells exceed 5 pixels
// and the group is larger than 3 and smaller than the thread count).
std::vector<WeaveNumberLabel> weaveNumberLabels(int c0, int r0, int windowWidth, int windowHeight, int ascent,
                                                int descent, int (*textWidth)(const char *));

// ---- yarn letters (drawn as text over the colour strips) -----------------------
struct WeaveYarnLetter {
    int64_t centreX, centreY;  // centre of the strip cell
    char letter;               // 'A' + warp colour, 'a' + weft colour - 25
    bool black;                // on a light colour (grey value above 128)
};
// The letters of the visible strip cells, none unless the letters are on,
// a cell side exceeds 5 pixels and the font height fits in a cell.
std::vector<WeaveYarnLetter> weaveYarnLetterCells(int c0, int r0, int windowWidth, int windowHeight, int fontHeight);

// ---- empty dents (the triangle and count drawn over the picture) -------------------
struct WeaveEmptyDentMark {
    int64_t edgeX;      // right edge of the last end before the empty dents
    int count;          // empty dents that follow
    int64_t weaveTop;   // top edge of the weave: the triangle's base
    int64_t boxCentreY; // centre of row picks + 4: the count's box
};
// The marks of the visible ends, none while the reed row is out of view.
std::vector<WeaveEmptyDentMark> weaveEmptyDentMarks(int c0, int r0, int windowWidth, int windowHeight);

// ---- repeat-end triangles (red, drawn over the picture) ----------------------------
struct WeaveTriangleMark {
    int64_t x, y;         // the triangle's anchor (weaveTrianglePoints)
    int orientation;      // 1 base horizontal (pointing down), 0 base vertical (pointing left)
};
// The ends of the warp pattern, of the reed repeat, of the weft pattern, of
// the weft spacing repeat and of the kind-3 pick pattern that exist.
std::vector<WeaveTriangleMark> weaveRepeatTriangles(int c0, int r0, int windowHeight);

// ---- the band of threads (drawn over the picture while the insert window shows) ----
// The threads the insert operations work on: insertPosition (1-based) and
// insertCount on insertSide, in insertMode. Lines are window rectangles:
// modes 0..2 a two-pixel line at the band's start boundary over the whole
// window, modes 1 and 2 also one at its end boundary, mode 3 a line through
// the middle of every thread of the band. Green when a repeat of modes 1..3
// over more than one thread joins its neighbours (the thread after the band
// equals its first, the one before it its last), else magenta.
struct WeaveBandLine {
    int64_t x, y, width, height;
};
struct WeaveBand {
    bool green = false;
    std::vector<WeaveBandLine> lines;
    int labelValue = -1;  // modes 1 and 2: the band's length times the band factor
};
WeaveBand weaveBandMarks(int c0, int r0, int windowWidth, int windowHeight);
