// Device matching of measured colours through colour profile cubes, and the
// colour-space conversions of the weaving program.
#pragma once

#include "fabric_common/color_entry.h"

#include <cstdint>

// A profile cube of n = 3..29 points per axis: n³ triples of L*, a*, b*
// hundredths; point (r x n + g) x n + b stands for the grid's RGB triple.
extern short *screenProfileCube;
extern int screenProfileSize;
extern short *printProfileCube;
extern int printProfileSize;

// RGB value of grid index j on a cube of n points per axis.
int profileGridValue(int j, int n);
// Matches the measured entries whose error for the side is kNotMatched.
void matchColorsToDevice(ColorEntry *entries, int count, int toPrint);
// L*a*b* of the probe's print triple by trilinear interpolation in the cube.
void interpolateProfileLab(ColorEntry *probe, const short *cube, int n);
// Squared distance to the nearest cube point; its RGB into rgb. 0 when n < 3.
int64_t nearestProfilePoint(const ColorEntry *entry, const short *cube, int n, int rgb[3]);
// The same through a search tree over the cube's points (built once per
// cube contents): what matching uses.
int64_t nearestProfilePointIndexed(const ColorEntry *entry, const short *cube, int n, int rgb[3]);
int64_t colorDistanceLab(const ColorEntry *a, const ColorEntry *b);
int64_t colorDistanceRGB(const ColorEntry *a, const ColorEntry *b);
int nearestColorIndex(const ColorEntry *target, const ColorEntry *list, int count);
void nameColorsFromLibrary(const ColorEntry *reference, int referenceCount, ColorEntry *items, int itemCount);
// RGB bytes taken as linear values, D65 white; hundredths / whole units.
void rgbToLabValues(int r, int g, int b, int *L, int *a, int *bb);
void rgbToLab(int r, int g, int b, int *L, int *a, int *bb);
void rgbToYCbCr(int r, int g, int b, int *y, int *cr, int *cb);
void yCbCrToRgb(int y, int cr, int cb, int *r, int *g, int *b);
int greyValueOfRGB(int r, int g, int b);

// Interpolations done since start (benchmarks and tests read it).
extern long profileInterpolations;
