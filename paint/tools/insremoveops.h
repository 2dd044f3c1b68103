// The pixel work of the insert and remove pixels tool, without widgets:
// where a straight insertion or removal lands, the inserted columns or
// rows copied from the layer or built from the brush, the search for a
// cut along one colour, and the layer image cut along a found or drawn
// path. Every read and write stays inside the images.
#pragma once

#include "pictolimage.h"

#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QPolygon>

#include <vector>

namespace insrem {

// The operation types: 0 insert columns, 1 insert rows, 2 remove columns,
// 3 remove rows.
enum Type { kInsertColumns = 0, kInsertRows = 1, kRemoveColumns = 2, kRemoveRows = 3 };
inline bool isColumnType(int t) { return t == kInsertColumns || t == kRemoveColumns; }
inline bool isInsertType(int t) { return t == kInsertColumns || t == kInsertRows; }

// Where a straight operation acts in the layer image. The position P is
// 1-based, columns counted from the main layer's left and rows from its
// bottom; N the count. x and y: the first column and row affected, count
// the count after the before/after adjustment of a removal.
struct Straight {
    int x = 0, y = 0, count = 0;
};
Straight planStraight(int type, int P, int N, bool before, bool after, const QRect &layerRect, int mainHeight,
                      int W, int H);

// The columns inserted at x with the area (line false) or line source:
// H rows of n pixels, one after the other. The area is the n columns from
// min(x, W - n) (n at most W); the line repeats column min(x, W - 1).
std::vector<uint8> duplicateColumns(const PictolImage &img, int x, int n, bool line);
// The rows inserted at y: n rows of the image's bytes per line. The area
// is the n rows ending above y (from the top when y < n; n at most H);
// the line repeats the row above y (row 0 at the top).
std::vector<uint8> duplicateRows(const PictolImage &img, int y, int n, bool line);

// The brush laid over a w x h buffer of the layer's pixel size: the brush
// tiled from column ox and row oy of its pattern when positioned (shifted
// by the brush offsets), from its corner otherwise; where the mask is clear
// the layer's foreground. Indexed layers take the brush's indices through
// indexMap (null: as they are). False (out empty) when the brush has no
// pixels or the buffer cannot be had.
struct Brush {
    PictolImage image;
    QImage mask;  // 1-bit; null: every pixel of the brush counts
    const int *indexMap = nullptr;
    bool positioned = false;
    int offsetX = 0, offsetY = 0;
};
bool brushBuffer(const Brush &brush, const PictolImage &layerImage, unsigned foreground, int w, int h, int ox,
                 int oy, std::vector<uint8> *out);
// Rows of w pixels, one after the other, laid out at `stride` bytes a row.
std::vector<uint8> withStride(const std::vector<uint8> &rows, int rowBytes, int stride, int count);

// The run of palette index c in row y through column x: right counts x
// and the columns after it, left x and the columns before it down to
// column 1. Both 0 when x holds another index or lies outside.
void runLengths(const PictolImage &img, int y, int x, int c, int *right, int *left);

// A cut down an indexed image that stays inside the colour of (px, py):
// one column per row in X, the walk going down from row py, wrapping,
// back to where it started. N and removeColumns: a removal of N >= 2
// columns needs a run of at least N + 3. Random draws from qRandom().
// False when the search gave up (100 failed steps, or one before 5 rows).
bool findColourPath(const PictolImage &img, int px, int py, int N, bool removeColumns, std::vector<int> *X);

// The image with N columns inserted (of `fill`) or removed at the cut of
// each row; a removal's cut lies within 0 .. W - N. Null when no column
// would be left.
PictolImage cutColumns(const PictolImage &img, const std::vector<int> &cuts, int N, bool insert, unsigned fill);

// The two sides of a drawn cut through the image (W x H): A holds the path
// and the corners of the left edge (column types) or top edge (row types),
// B the path moved one column right (one row down) and the opposite corners.
void pathPolygons(const QPolygon &path, int type, int W, int H, QPolygon *A, QPolygon *B);
// The polygon filled (odd-even, its outline included) over w x h pixels
// from `origin`: one byte a pixel, non-zero inside.
QImage polygonMask(const QPolygon &polygon, const QRect &area);

// What fills the band opened by an insertion along a drawn path.
enum class Band { Fill, Brush, Area, Line };
// The size of the band buffer for polygons A and B.
QSize bandSize(const QPolygon &A, const QPolygon &B, int type, int N, int W, int H);
// The image cut along A and B: the pixels inside A stay, those beyond the
// cut move by N (a removal moves them only as far as the edge), and an
// insertion's band is filled as `band` says (brushBand: bandSize pixels,
// rows one after the other; Band::Area and Band::Line copy from
// areaSource, the layer's backup image, when given). Null when no column or
// row would be left.
PictolImage splitAlongPath(const PictolImage &img, const QPolygon &A, const QPolygon &B, int type, int N, Band band,
                           const std::vector<uint8> *brushBand, unsigned fill,
                           const PictolImage *areaSource = nullptr);

}  // namespace insrem
