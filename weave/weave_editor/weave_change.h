// The weave change step and the editor redraw (the change propagation of the
// weave editor). This first share fits the matrices to the thread counts,
// keeps the draft fields (draftVisible, minShafts, shaftsWanted) and asks the
// window to repaint; the fields, views and companion windows come with the
// weave editor window.
#pragma once

#include <cstdint>

#include "weave_editor/bit_matrix.h"

// Mode 0 after a change of the weave or its size; any other mode refreshes
// fields and views only.
void weaveChanged(int mode);
// Set by every change of the weave; the simulation's table builds clear it.
extern int weaveChangedFlag;
void redrawWeaveEditor();
// Raises shaftsWanted to minShafts and shows spin entry 32's range
// minShafts..100 when minShafts is below 100.
void updateShaftsWantedRange();

// In draft view, every end threaded on an existing shaft takes its shaft's
// lifting-plan column as its weave column.
void applyDraftToWeave();
// 256 pixels of the design palette, each colour lightened half-way to white:
// 5-6-5 at depth 16, 0xRRGGBB otherwise.
extern uint32_t imageCellPixels[256];
uint32_t imageCellPixel(int r, int g, int b, int depth);
void buildImageCellPixels();
// A newly read weave's header fields return to their start.
void resetWeaveFileFields();

// The fabric reader's two 3 x 8 code matrices: in the first, row r (1..7)
// holds the binary digits of r (column 0 the lowest bit) and row 0 is clear;
// in the second, row r - 1 holds the digits of r and row 7 is clear.
extern BitMatrix weaveCodeMatrices[2];
void buildWeaveCodeMatrices();

// The sensitivities that follow a weave change: the design-image control
// (widget 140) while the image fits the weave; the warp pattern controls (583,
// 653) while the warp pattern's length differs from the ends, the weft ones
// (584, 654) while the weft pattern's differs from the picks.
struct WeaveChangeSensitivity {
    bool designImage, warpPatternMisfit, weftPatternMisfit;
};
WeaveChangeSensitivity weaveChangeSensitivity();

// The depth of the two cross-section strips while they are shown: the weft
// strip (n + the weft layers of spin entry 10) cells of cellHeight high, n
// the weft grouping's largest group when it has a spacing repeat, else 1;
// the warp strip likewise with the warp layers (spin entry 9), the warp
// grouping (when its dents hold more than one end) and cellWidth.
struct WeaveCrossSectionExtents {
    int weftHeight, warpWidth;
};
WeaveCrossSectionExtents weaveCrossSectionExtents();
// The window numbers the change and redraw steps look at.
constexpr int kEditorMappedFlag = 3, kFloatWindow = 8, kNumericWeaveWindow = 17, kNumericTextWindow = 18, kWeaveInfoWindow = 26;
