// Yarn records: the fabric's yarn table, the twelve count units, the count
// and twist texts and the record operations.
#pragma once

#include "fabric_common/color_entry.h"

extern YarnRecord yarnTable[kYarnRecords];
// The yarn of thread colour n (n = 0..49), or yarnTable[50] for other values.
YarnRecord &yarnOfColour(int n);
// The yarn of thread colour n (0..49) has a metallic flag on one of the
// colour steps it uses; 0 for other colours.
int yarnHasFlaggedEffect(int colour);

constexpr int kCountUnits = 12;
extern const char *const countUnitNames[kCountUnits];
// x in `unit` to Nm; 0 when x < 0.00001 or the unit is above 11.
double convertCountUnit(float x, int unit);
// x in Nm to `unit`, snapped to a whole number within a thousandth.
double convertCountFromNm(int unit, float x);
double pliesFactor(int unit, int plies);
// Own static buffers, valid until the next call.
const char *yarnCountText(const YarnRecord *yarn);
const char *yarnTwistText(const YarnRecord *yarn);
void copyYarn(const YarnRecord *from, YarnRecord *to);
void swapYarns(YarnRecord *a, YarnRecord *b);
void freeYarn(YarnRecord *yarn, int freeTable);
// 0 equal; 1 the effect table changes; 2 stretch; 3 transparency; 4 hair
// length; 5 hair probability; 6 luster; 7 price; 8 fibre count; 9 a fibre
// percentage; 10 a fibre name.
int compareYarns(const YarnRecord *yarn, const YarnRecord *prepared);
