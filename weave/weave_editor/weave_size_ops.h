// Weave operations that change the size of the weave by rearranging whole
// threads: enlargements (repeat, mirror, double with their flipped and
// inverted variants), the repeat to the colour pattern or the side repeat,
// the point repeat of the warp and its undoing, the transposition, and the
// two reductions (constant threads, ends of a short period). Entered by
// number through weaveSizeOperation (weave_op_calls.h).
#pragma once

#include <string>

// What these operations show in the information box (widget slot 47); may
// stay null (headless). Tests read the last text shown.
struct WeaveSizeOpsUi {
    void (*showInformationText)(const char *text) = nullptr;
    // The two header text fields of warp and weft (slots 148, 149).
    std::string (*headerFieldText)(int slot) = nullptr;
    void (*setHeaderFieldText)(int slot, const std::string &text) = nullptr;
};
extern WeaveSizeOpsUi weaveSizeOpsUi;
extern std::string lastWeaveSizeInformation;

// The weft grouping is in force: the weft-groups flag that reading the weft
// text sets (thread_positions.h).
bool weftGroupingInForce();
