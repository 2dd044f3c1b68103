// The mark matrix as a search result and a drawing mask: the search for the
// selection's pattern (weave operation 115) with its erosion and growth
// passes, the isolated warp and weft points (211..214), the blocks similar to
// the selection (182..184, marked or replaced), the fill of a loaded weave
// into the marked cells and the inversion under the marks.
#pragma once

#include "weave_editor/bit_matrix.h"

// The copied selection that is searched for and written over found blocks;
// in the exact mode of the block replacement, the selection as converted.
extern BitMatrix searchPattern;
extern BitMatrix searchResult;

// Clears marked cells with fewer than n marked neighbours, up to k passes.
void erodeMarks(BitMatrix *marks, int n, int k);
// Marks cells that continue the tiled pattern beside at least two marks.
void growMarksByPattern(const BitMatrix *pattern, const BitMatrix *weave, BitMatrix *marks, int n, int k);
// Every cell of target whose mask cell is set takes the tiled weave (mask mode only).
void fillMaskWithWeave(const BitMatrix *weave, BitMatrix *target, const BitMatrix *mask);
// The weave that last filled the marked cells (empty until one did): the
// mask's fill weave, which a jacquard colour can take over.
extern BitMatrix maskFillWeave;

// The number of blocks the last block search found (slot 704 shows it).
extern int lastSimilarBlockCount;
// What the marks show in the window; may stay null (headless).
struct WeaveMarksUi {
    void (*showFoundCount)(int count) = nullptr;  // slot 704: message 1077 and the count
};
extern WeaveMarksUi weaveMarksUi;
// The exact block mode converts the jacquard weave anew into the editor
// through this call (tests replace it).
extern void (*convertJacquardWeaveForBlocks)();
