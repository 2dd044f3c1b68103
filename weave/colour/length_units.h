// Lengths kept as numbers of wefts (colourways, weft blanket entries) in the
// user's length unit: 0 inches, 1 centimetres, 2 metres (also any unknown
// unit), 3 threads, 4 repeats of the weft side.
#pragma once

#include <string>

// Length of `wefts` picks in the unit (the fabric's weft density; unit 4 the
// weft side repeat). 0 for 0 wefts, for units without a conversion and when
// the density or the repeat is 0.
double countToLength(int wefts, int unit);
// Picks for a length in the unit, truncated.
int threadsForLength(double length, int unit);
// The same two for weft blanket entry `entry` (0..81): unit 4 counts repeats
// of the larger of the entry's weave height and weft sequence length.
double countToLengthText(int entry, int wefts, int unit);
int lengthToThreads(int entry, double length, int unit);
// That repeat of a blanket entry (0 without weave and sequence).
int blanketEntryRepeat(int entry);
// countToLength with at most one decimal, a blank and the unit's label;
// valid until the next call.
const char *formatLength(int wefts, int unit);
// "in", "cm", "m", message 968 (threads) or 560 (repeats).
const char *lengthUnitLabel(int unit);
// Decimals of the length fields: 3 for metres and repeats, 1 otherwise.
int lengthUnitDecimals(int unit);
// The text of a length field showing `wefts` in the unit.
std::string lengthFieldText(int wefts, int unit);
// The wefts a length field stands for: `stored` while the field still holds
// the text it was shown with (a rounded length read back would change the
// count), else the typed length in the unit.
int lengthFieldWefts(const std::string &text, int stored, int unit);
// False when a non-zero count has no length in the unit (density or repeat 0).
bool lengthIsDefined(int wefts, int unit, int repeat);
