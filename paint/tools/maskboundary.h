// The boundary of a 1-bit selection mask as unit segments along pixel edges,
// the outline drawn around masks of arbitrary shape.
#pragma once

class QImage;

// One boundary segment: horizontal (y1 == y2) or vertical (x1 == x2), on
// pixel edges. `open` tells on which side the set pixels lie: below a
// horizontal segment and right of a vertical one when true, above and left
// when false.
struct BoundSeg {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool open = false;
};

// The segments of `mask` (bit x of a row is bit x % 8 of byte x / 8, least
// significant bit first; other formats are converted) placed at
// (offsetX, offsetY), in the order the scan finds them: line by line, the
// edges of each set run against the line above and then the line below, a
// vertical segment as soon as its lower end is known. The array is made
// with new[] and owned by the caller; *count receives the number of records.
BoundSeg *findMaskBoundary(const QImage &mask, int offsetX, int offsetY, int *count);
