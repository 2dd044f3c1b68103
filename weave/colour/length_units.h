// Lengths kept as numbers of wefts (colourways, weft blanket entries) in the
// user's length unit: 0 inches, 1 centimetres, 2 metres (also any unknown
// unit), 3 threads, 4 repeats of the weft side.
#pragma once

// Length of `wefts` picks in the unit (the fabric's weft density; unit 4 the
// weft side repeat). 0 for 0 wefts and for units without a conversion.
double countToLength(int wefts, int unit);
// Picks for a length in the unit, truncated.
int threadsForLength(double length, int unit);
// countToLength with at most one decimal, a blank and the unit's label;
// valid until the next call.
const char *formatLength(int wefts, int unit);
