// The boundary of a 1-bit selection mask as unit segments along pixel edges,
// the outline drawn around masks of arbitrary shape.
//
// Until the brush tools bring the boundary finder, findMaskBoundary gives a
// boundary of no segments.
#pragma once

class QImage;

// One boundary segment: horizontal (y1 == y2) or vertical (x1 == x2), on
// pixel edges; `open` tells on which side the set pixels lie.
struct BoundSeg {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool open = false;
};

// The segments of `mask` placed at (offsetX, offsetY); the array is made with
// new[] and owned by the caller; *count receives the number of records.
inline BoundSeg *findMaskBoundary(const QImage &mask, int offsetX, int offsetY, int *count)
{
    (void)mask;
    (void)offsetX;
    (void)offsetY;
    if (count) *count = 0;
    return nullptr;
}
