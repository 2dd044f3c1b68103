// Binding of long floats: every face float longer than its thread's limit
// gets one cell flipped inside it where the crossing thread stays within its
// own limit. checkLongFloats and bindLongFloatsBothFaces are declared in
// weave_op_calls.h; this header gives tests the counters of the last check.
#pragma once

struct LongFloatCounts {
    int warpBound = 0, warpLeft = 0, weftBound = 0, weftLeft = 0;
};
extern LongFloatCounts lastLongFloatCounts;
// The report of the last check (empty before the first).
const char *lastLongFloatReport();
// Builds the report text again from the last check's counts and the limits
// in force, with withCut the cut-float lines too; the text of
// lastLongFloatReport.
const char *longFloatReportText(int withCut);
// Whether a pass first looks for long floats bit-parallel (tests switch it
// off to compare with the cell-by-cell walk).
extern bool fastFloatLook;
