// Float statistics: the float histogram with its limit classes, the marks of
// floats longer than their limit, the first long float, interlacing factors,
// the longest float of a matrix and the quick test for cuttable floats.
#pragma once

#include <cstdint>
#include <vector>

#include "weave_editor/bit_matrix.h"

// Warp class h: face limit at 2h, back limit at 2h + 1; weft class h at
// 32 + 2h and 33 + 2h. 255 is no limit.
extern int floatLimits[64];
// Face and back limits of every class change places (a mirrored fabric shows
// its other face); the editor's number fields follow.
void swapLongFloatPairs();
extern int warpFloatMode;  // "FLOAT_TYPE=" first value, 0..2
extern int weftFloatMode;  // second value
// The modulo count of mode 1: the weave's layer count of the side (spin
// entry 9 for the warp, 10 for the weft), at least 1.
int floatModuloCount(int side);

// [side 0 warp, 1 weft][class 0..15][0 face, 1 back][length 0..255]; length 0
// counts threads that never interlace and floats of 256 or more.
extern std::vector<uint32_t> floatHistogram;
inline size_t floatHistogramIndex(int side, int cls, int back, int length) {
    return size_t(side) * 8192 + size_t(cls) * 512 + size_t(back) * 256 + size_t(length);
}
extern int floatClassCount[2];
// Per side, entry 2h + f for class h and face f (0 face, 1 back).
extern int floatLengthMax[2][32];
extern int floatCountPeak[2][32];

extern BitMatrix floatMarks;  // ends x picks
extern int showFloatMarks;
extern int longFloatsFound;
extern int firstLongFloat[2];  // end, pick

void computeFloatHistogram();
uint8_t rowInterlacingFactor(const BitMatrix *m);
uint8_t columnInterlacingFactor(const BitMatrix *m);
unsigned longestRowFloat(const BitMatrix *m);
unsigned longestColumnFloat(const BitMatrix *m);
// Bit value 2 when a pick, 1 when an end holds a float of at least the cut
// length ("COUPE_LENGTH_SIM="); direction bits choose what is tested (0 both).
int hasLongFloats(int directionBits);
