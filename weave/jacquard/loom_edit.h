// The fabric's weave held aside while a loom weave is edited in the weave
// editor (editLoomWeave, weave operations 146 to 148).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/bit_matrix.h"

struct SavedFabricWeave {
    bool held = false;
    std::vector<int32_t> threading;
    BitMatrix weave;
    BitMatrix liftingPlan;  // kept when at most 100 shafts wide
    int shafts = 0;
    std::string weftSpacing;  // the weft spacing text of the fabric
};
extern SavedFabricWeave savedFabricWeave;
// Mode 0: the current loom weave (else the one selected in the loom weaves
// view) into the editor (the fabric's weave aside);
// 1: the editor's weave stored into the loom weave, then back to the fabric;
// 2: back to the fabric's weave.
void editLoomWeave(int mode);
// The window's part: the "back to the fabric" control is sensitive while
// the fabric's weave is held.
extern void (*loomWeaveHeldChanged)(int held);
