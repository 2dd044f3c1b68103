// The extend-weave dialog: repeats the weave, its threading and its lifting
// plan across (spin entry 177) and up (178). The weave is kept aside when the
// dialog opens, so that each apply builds the extension from that kept weave.
#pragma once

#include <cstdint>
#include <vector>

#include "weave_editor/bit_matrix.h"
#include "weave_editor/xt_types.h"

struct ExtendWeaveKept {
    bool open = false;  // the three copies exist
    std::vector<int32_t> threading;
    BitMatrix weave;
    BitMatrix liftingPlan;  // at most 100 columns
    int ends = 0, picks = 0;
    int newEnds = 0, newPicks = 0;
};
extern ExtendWeaveKept extendKept;

// New sizes from the kept sizes and the repeat counts, the counts lowered
// until ends and picks stay at most 65532.
void computeExtendSizes();
// The Wc callback: "0" the dialog opens, "1" apply, "2" the dialog closes.
void extendWeaveCB(Widget w, XtPointer client, XtPointer call);
