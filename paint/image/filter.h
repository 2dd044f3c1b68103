// The layer filter engine's helpers: the offset table that the displacement
// filters read, and the shape stamp that the shape filters place. The engine
// itself is PictolImage::applyFilter (filter.cpp, shapes.cpp).
#pragma once

#include "pictolimage.h"

// Fills table[0 .. n - 1] with one displacement per row or column. Exactly one
// of jitter, walk, triangle and cosine is meant to be set. Amplitude 0 takes
// maxAmplitude; period 0 counts as 1.
void makeOffsetTable(int *table, int n, int amplitude, int maxAmplitude, int period, bool grow,
                     bool jitter, bool walk, bool triangle, bool cosine);

// Shape codes of stampShape.
enum StampShape {
    kShapeRectangle = 0,
    kShapeDiamond = 1,
    kShapeEllipse = 2,
    kShapeIsoscelesTriangle = 3,
    kShapeRightTriangle = 4,
    kShapeDiagonalUp = 5,
    kShapeDiagonalDown = 6,
    kShapeDiagonalCross = 7,
    kShapePlusCross = 8,
    kShapeMirrorAcross = 9,
    kShapeMirrorDown = 10,
    kShapeTurnHalf = 11,
    kShapeNudgeSideways = 12,
    kShapeNudgeVertical = 13,
    kShapeNudgeBoth = 14,
};

// Draws (or, with testOnly, tests) one shape in the box of sw x sh pixels at
// (x, y); every coordinate is taken modulo W x H, so stamps wrap around the
// repeat. colour is a palette index on indexed images, a QRgb on 24-bit ones.
// Returns false only when a test fails.
bool stampShape(PictolImage *image, int W, int H, const uint8 *protect, int shape,
                unsigned colour, int x, int y, int sw, int sh, bool testOnly);

namespace pictol::detail {
// The placement driver of filter types 50-61, 70-81 and 90-104 (shapes.cpp);
// protect is a full 256-entry table (all clear on 24-bit images).
void placeShapes(PictolImage *image, int w, int h, const uint8 *protect, int type, int fg, int bg,
                 int spinX, int spinY, int spinThird, bool check1, bool check2, bool check3);
}  // namespace pictol::detail
