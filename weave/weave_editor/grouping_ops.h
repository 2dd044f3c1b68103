// Weave operations on the thread grouping and the variable weft density:
// weft groups from an end (23) or from a weft colour (124), extra picks
// around the picks of a colour (127), weft groups of equal size (87), the
// variable weft density from the weft groups (107, 149) and the resets of
// the warp and weft grouping (151, 153). Entered by number through
// threadGroupingOperation (weave_op_calls.h).
#pragma once

// Spin entries 142, 143, 173 and 174 (bytes): picks added after and before
// each pick of a weft colour (127), picks after and before such a pick that
// join its group (124).
extern unsigned char weaveOpByteFields[4];

// The density side of operations 107 and 149; each may stay null.
struct GroupingOpsUi {
    // Weft density level k (1..count) takes values[k - 1] and is shown.
    void (*setDensityLevels)(int count, const double *values) = nullptr;
    // The label of the level rows (widget slot 238) for a grouping of n picks.
    void (*showLevelLabel)(int n) = nullptr;
    void (*showDensityRows)() = nullptr;
};
extern GroupingOpsUi groupingOpsUi;
