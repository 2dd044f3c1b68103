// Random changes of the current weave: the one-cell operation that keeps
// hidden colours, the shape types drawn inside a wrapping rectangle, the
// insertion of one new end or pick, and the random weave generator that runs
// them many times (shape runs and thread runs). Every random draw goes
// through qbase::qRandom, which the program leaves unseeded.
#pragma once

#include <string>

struct BitMatrix;

// Cell operation codes: 0 invert, 1 clear, 2 set (others change nothing).
// Applies op to weave cell (end, pick) unless its warp or weft colour is hidden.
void applyWeaveCellOp(int op, int end, int pick);
// Shape type 0..18 over the rectangle at (x, y) of w x h cells, positions
// wrapping at the thread counts.
void drawRandomShape(int type, int op, int x, int y, int w, int h);
// Forces the filled rectangle to work cell by cell (benchmarks compare).
extern int randomShapeCellByCell;

// Thread operation codes: 0 none, 1 invert, 2 clear, 3 set, 4 and 5 rotate.
// Inserts a new end (side 0) or pick (side 1) after pos; the weave must
// already have room for it. Diagonal mode when spin entry 184 is non-zero.
void insertWeaveThread(int side, const int *ops, int count, int pos);

// The generator's settings; its number fields are spin entries of
// weaveOpFields (122..124, 160..162, 175, 176, 183, 184).
struct RandomWeaveSettings {
    int shapeMode = 1;
    int allSlots = 1;
    int weftSide = 1;
    int bothSides = 0;
    int selfAvoid = 0;
    int useColors = 0;
    int keepGroups = 0;
    int joinGroup = 0;
    int shapeTypes[6] = {};
    int shapeOps[6] = {};
    int threadOps[6] = {};
    int minWidth2 = 0, maxWidth2 = 0, minHeight2 = 0, maxHeight2 = 0;
    // The warp and weft letter fields, read by the dialog before a run.
    std::string warpLetters, weftLetters;
};
extern RandomWeaveSettings randomWeave;

// Spin entries of the generator.
enum : int {
    kFieldMinWidth = 122, kFieldMaxWidth = 123, kFieldGridX = 124,
    kFieldMinHeight = 160, kFieldMaxHeight = 161, kFieldGridY = 162,
    kFieldGenerateCount = 175, kFieldSlotCount = 176, kFieldMaxInsertions = 183, kFieldDiagonalInsert = 184,
};

// One run of the generator (shape or thread mode). Returns false when it
// stopped without changing the weave (bell, memory).
bool runRandomWeaveGenerator();
// The allocation a thread run uses for the grown matrices (tests replace it).
extern int (*randomWeaveAlloc)(BitMatrix *m, int w, int h);
// Colour code of a letter of the letter fields: a..y (either case) give
// 0..24 plus `base`; any other character gives -1.
int letterColor(char c, int base);

// Which of the generator dialog's controls are shown and sensitive for the
// current settings (the dialog's action 4); "type 1" is slot 1's shape type.
struct RandomWeaveLayout {
    bool shapeMenu[6] = {}, shapeOpMenu[6] = {}, threadOpMenu[6] = {};
    bool sizeFieldsShown = false, sizeFieldsSensitive = false;  // 122..124, 160..162
    bool threadFieldsShown = false;                             // 183, 184
    bool c6Shown = false, c6Sensitive = false;
    bool c29Shown = false, c29Sensitive = false, c31Sensitive = false;
    bool c17c18Shown = false, c9Shown = false, c15c23Shown = false, c25Shown = false;
    bool warpLettersShown = false, weftLettersShown = false;  // C19 C21, C20 C22
};
RandomWeaveLayout randomWeaveLayout();
