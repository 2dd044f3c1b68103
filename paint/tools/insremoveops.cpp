#include "insremoveops.h"

#include "layer.h"

#include <qbase/random.h>

#include <QtCore/QDebug>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace insrem {

namespace {

using i64 = std::int64_t;

int floorMod(int a, int m) { return m <= 0 ? 0 : ((a % m) + m) % m; }

int bytesPerPixel(const PictolImage &img) { return img.type() == kRgb ? 3 : 1; }

// One pixel of the image's kind made from a palette index or a QRgb.
void putValue(uint8 *p, int bpp, unsigned value)
{
    if (bpp == 3) {
        p[0] = uint8(qRed(value));
        p[1] = uint8(qGreen(value));
        p[2] = uint8(qBlue(value));
    } else {
        p[0] = uint8(value);
    }
}

void fillPixels(uint8 *p, int n, int bpp, unsigned value)
{
    for (int i = 0; i < n; ++i) putValue(p + i64(i) * bpp, bpp, value);
}

// A new image of w x h like img (depth, colour information), every pixel
// `fill`; null when w or h is below 1 or out of memory.
PictolImage blankLike(const PictolImage &img, int w, int h, unsigned fill)
{
    PictolImage out;
    if (w < 1 || h < 1) return out;
    out.createLike(w, h, img.depth(), img);
    if (out.isNull()) return out;
    img.copyInfoTo(&out);
    const int bpp = bytesPerPixel(img);
    for (int y = 0; y < h; ++y) fillPixels(out.scanLine(y), w, bpp, fill);
    return out;
}

bool hasIndex(const PictolImage &img, int x, int y, int c)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.scanLine(y)[x] == c;
}

// Columns from x rightwards (x included) and leftwards (x included, down
// to column 1) that hold c in row y and in row y2.
void sharedRun(const PictolImage &img, int y, int y2, int x, int c, int *right, int *left)
{
    *right = *left = 0;
    const int W = img.width();
    for (int i = x; i < W && hasIndex(img, i, y, c) && hasIndex(img, i, y2, c); ++i) ++*right;
    for (int i = x; i >= 0 && hasIndex(img, i, y, c) && hasIndex(img, i, y2, c); --i) {
        ++*left;
        if (i <= 1) break;
    }
}

}  // namespace

Straight planStraight(int type, int P, int N, bool before, bool after, const QRect &layerRect, int mainHeight,
                      int W, int H)
{
    int c = P - layerRect.left() - 1;
    int r = mainHeight - P - layerRect.top() + 1;
    if (after && isInsertType(type)) {
        c += 1;
        r -= 1;
    }
    // Before a column: the position and the N - 1 columns left of it; when
    // fewer exist, all of them from the left edge.
    if (before && type == kRemoveColumns) {
        if (N > c + 1) {
            N = c + 1;
            c = 0;
        } else {
            c = c - N + 1;
        }
    }
    // After a row: the N rows above it, or all of them up to the top.
    if (after && type == kRemoveRows) {
        if (N > r) {
            N = r;
            r = 0;
        } else {
            r -= N;
        }
    }
    // the place after the last column (row) is one of its own; past it the
    // position falls in a later repeat of the image. Mend: taken modulo the
    // repeat (W, H), not W + 1, and never negative; modulo W + 1 a position
    // two repeats on lands one column off, and a negative one is no column.
    Straight s;
    s.x = c >= 0 && c <= W ? c : floorMod(c, W);
    s.y = r >= 0 && r <= H ? r : floorMod(r, H);
    s.count = N;
    return s;
}

std::vector<uint8> duplicateColumns(const PictolImage &img, int x, int n, bool line)
{
    std::vector<uint8> out;
    const int W = img.width(), H = img.height(), bpp = bytesPerPixel(img);
    if (img.isNull() || n < 1 || W < 1) return out;
    out.resize(size_t(i64(H) * n * bpp));
    if (line) {
        // Choice: the line source repeats the column at the position (the
        // last one at the end), as a user expects from "repeat the column";
        // taking the first column of the area (min(W - n, x)) would repeat
        // a column left of the position once the position lies within n
        // columns of the right edge.
        const int col = std::clamp(std::min(x, W - 1), 0, W - 1);
        for (int y = 0; y < H; ++y) {
            const uint8 *s = img.scanLine(y) + i64(col) * bpp;
            uint8 *o = out.data() + i64(y) * n * bpp;
            for (int k = 0; k < n; ++k) std::memcpy(o + i64(k) * bpp, s, size_t(bpp));
        }
    } else {
        // the n columns ending at the layer's right edge or starting at x;
        // n may be more than the layer has: the columns left of the layer
        // are 0, as a copy of a rectangle beyond the image holds, and all n
        // columns are inserted
        const int sx = std::min(W - n, x);
        const int from = std::max(sx, 0), to = std::min(sx + n, W);
        for (int y = 0; y < H; ++y)
            if (to > from)
                std::memcpy(out.data() + (i64(y) * n + (from - sx)) * bpp, img.scanLine(y) + i64(from) * bpp,
                            size_t(i64(to - from) * bpp));
    }
    return out;
}

std::vector<uint8> duplicateRows(const PictolImage &img, int y, int n, bool line)
{
    std::vector<uint8> out;
    const int H = img.height();
    const i64 bpl = img.bytesPerLine();
    if (img.isNull() || n < 1 || H < 1) return out;
    out.resize(size_t(bpl * n));
    if (line) {
        // Choice (as for the columns): the row just above the position
        const int row = std::clamp(y - 1, 0, H - 1);
        for (int k = 0; k < n; ++k) std::memcpy(out.data() + bpl * k, img.scanLine(row), size_t(bpl));
    } else {
        // the n rows above the position; rows past the layer's end are 0
        const int sy = std::max(y - n, 0), rows = std::min(n, H - sy);
        if (rows > 0) std::memcpy(out.data(), img.scanLine(sy), size_t(bpl * rows));
    }
    return out;
}

bool brushBuffer(const Brush &brush, const PictolImage &layerImage, unsigned foreground, int w, int h, int ox,
                 int oy, std::vector<uint8> *out)
{
    out->clear();
    const PictolImage &b = brush.image;
    if (b.isNull() || layerImage.isNull() || w < 1 || h < 1) return false;
    const int bw = b.width(), bh = b.height(), bpp = bytesPerPixel(layerImage);
    if (bw < 1 || bh < 1) return false;
    try {
        out->assign(size_t(i64(w) * h * bpp), 0);
    } catch (const std::bad_alloc &) {
        qDebug("NULL pointer: InsertRemovePixelsTool::getBrushBuffer!");
        return false;
    }
    const int originX = brush.positioned ? ox - brush.offsetX : 0;
    const int originY = brush.positioned ? oy + brush.offsetY : 0;
    const bool indexedLayer = bpp == 1;
    const bool indexedBrush = b.type() == kIndexed;
    for (int i = 0; i < h; ++i) {
        const int by = floorMod(originY + i, bh);
        uint8 *o = out->data() + i64(i) * w * bpp;
        for (int k = 0; k < w; ++k) {
            const int bx = floorMod(originX + k, bw);
            const bool on = brush.mask.isNull() || maskBitAt(brush.mask, bx, by);
            unsigned v = foreground;
            if (on && indexedLayer && indexedBrush) {
                const int idx = b.pixelIndex(bx, by);
                v = unsigned(brush.indexMap ? brush.indexMap[idx] : idx);
            } else if (on && !indexedLayer) {
                v = b.pixel(bx, by);
            }
            putValue(o + i64(k) * bpp, bpp, v);
        }
    }
    return true;
}

std::vector<uint8> withStride(const std::vector<uint8> &rows, int rowBytes, int stride, int count)
{
    std::vector<uint8> out(size_t(i64(stride) * count), 0);
    for (int r = 0; r < count; ++r)
        if (i64(r + 1) * rowBytes <= i64(rows.size()))
            std::memcpy(out.data() + i64(r) * stride, rows.data() + i64(r) * rowBytes,
                        size_t(std::min(rowBytes, stride)));
    return out;
}

void runLengths(const PictolImage &img, int y, int x, int c, int *right, int *left)
{
    *right = *left = 0;
    if (!hasIndex(img, x, y, c)) return;
    for (int i = x; hasIndex(img, i, y, c); ++i) ++*right;
    for (int i = x; hasIndex(img, i, y, c); --i) {
        ++*left;
        if (i <= 1) break;
    }
}

bool findColourPath(const PictolImage &img, int px, int py, int N, bool removeColumns, std::vector<int> *X)
{
    const int W = img.width(), H = img.height();
    X->clear();
    if (img.isNull() || img.type() != kIndexed || px < 0 || py < 0 || px >= W || py >= H) return false;
    const int c = img.pixelIndex(px, py);
    X->assign(size_t(H), -1);
    std::vector<int> &col = *X;
    int x = px, k = 0, failures = 0;
    while (k < H) {
        const int y = (py + k) % H, y2 = (py + k + 1) % H;
        const long r = qbase::qRandom();
        int R = 0, L = 0;
        runLengths(img, y, x, c, &R, &L);
        bool ok = !(N >= 2 && removeColumns && R + L - 3 < N);
        if (ok) {
            // a side is tried with m + 2 draws of a step 1 .. m; with no
            // range only x itself
            auto probe = [&](int dir, int m) {
                if (m < 1) return hasIndex(img, x, y2, c);
                for (int i = 0; i < m + 2; ++i) {
                    const int d = int(qbase::qRandom() % m) + 1;
                    if (hasIndex(img, x + dir * d, y2, c)) {
                        x += dir * d;
                        return true;
                    }
                }
                return false;
            };
            if (r % 3 == 2 && hasIndex(img, x, y2, c))
                ok = true;
            else if (r % 2)
                ok = probe(1, L - 1) || probe(-1, R - 1);
            else
                ok = probe(-1, R - 1) || probe(1, L - 1);
        }
        if (ok) {
            int n = 0, l = 0;
            sharedRun(img, y, y2, x, c, &n, &l);
            x = x + n / 2 - l / 2;
            col[size_t(y)] = x;
            ++k;
            if (k == H) {
                // closed when the walk's last place and the first row's
                // place lie in touching runs of the first row. Mend: the
                // walk's last place, not the pressed pixel, is tested, and
                // it must lie in the colour: the pressed pixel always lies
                // in the first row's run, so that test would take a cut
                // that jumps at the repeat's seam as closed.
                int R0, L0, R1, L1;
                runLengths(img, py, x, c, &R0, &L0);
                runLengths(img, py, col[size_t(py)], c, &R1, &L1);
                const int first = col[size_t(py)];
                if (R0 > 0 && R1 > 0 && x - R0 <= first + L1 && first - R1 <= x + L0) return true;
                ok = false;
            }
        }
        if (!ok) {
            ++failures;
            if (k < 5 || failures >= 100) {
                X->clear();
                return false;
            }
            const int j = int(qbase::qRandom() % k);
            // Mend: for j = k - 1 the row after it has no place yet (-1, no
            // column); the walk then resumes from row j's own place, which
            // is set, instead of from column -1 outside the layer
            int v = col[size_t((j + py + 1) % H)];
            if (v < 0) v = col[size_t((j + py) % H)];
            x = v;
            k = j + 1;
        }
    }
    return true;
}

PictolImage cutColumns(const PictolImage &img, const std::vector<int> &cuts, int N, bool insert, unsigned fill)
{
    const int W = img.width(), H = img.height();
    if (img.isNull() || N < 1 || int(cuts.size()) < H) return PictolImage();
    const int NW = insert ? W + N : W - N;
    PictolImage out = blankLike(img, NW, H, fill);
    if (out.isNull()) return out;
    const int bpp = bytesPerPixel(img);
    for (int y = 0; y < H; ++y) {
        const uint8 *s = img.scanLine(y);
        uint8 *o = out.scanLine(y);
        const int cut = std::clamp(cuts[size_t(y)], 0, std::max(W - N, 0));
        std::memcpy(o, s, size_t(i64(cut) * bpp));
        if (insert) {
            // the band keeps the fill
            std::memcpy(o + i64(cut + N) * bpp, s + i64(cut) * bpp, size_t(i64(W - cut) * bpp));
        } else {
            std::memcpy(o + i64(cut) * bpp, s + i64(cut + N) * bpp, size_t(i64(W - cut - N) * bpp));
        }
    }
    return out;
}

void pathPolygons(const QPolygon &path, int type, int W, int H, QPolygon *A, QPolygon *B)
{
    *A = path;
    *B = path.translated(isColumnType(type) ? 1 : 0, isColumnType(type) ? 0 : 1);
    if (path.isEmpty()) return;
    const QPoint last = path.last();
    if (isColumnType(type)) {
        // the corners follow on from the edge where the path ends
        if (last.y() > H / 2) {
            *A << QPoint(0, H - 1) << QPoint(0, 0);
            *B << QPoint(W - 1, H - 1) << QPoint(W - 1, 0);
        } else {
            *A << QPoint(0, 0) << QPoint(0, H - 1);
            *B << QPoint(W - 1, 0) << QPoint(W - 1, H - 1);
        }
    } else {
        if (last.x() > W / 2) {
            *A << QPoint(W - 1, 0) << QPoint(0, 0);
            *B << QPoint(W - 1, H - 1) << QPoint(0, H - 1);
        } else {
            *A << QPoint(0, 0) << QPoint(W - 1, 0);
            *B << QPoint(0, H - 1) << QPoint(W - 1, H - 1);
        }
    }
}

QImage polygonMask(const QPolygon &polygon, const QRect &area)
{
    QImage m(area.size(), QImage::Format_Grayscale8);
    if (m.isNull()) return m;
    m.fill(0);
    {
        QPainter p(&m);
        p.translate(-area.left(), -area.top());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawPolygon(polygon, Qt::OddEvenFill);
    }
    // the outline's own pixels belong to the inside: every edge stepped
    // through pixel by pixel
    auto set = [&](int x, int y) {
        x -= area.left();
        y -= area.top();
        if (x >= 0 && y >= 0 && x < m.width() && y < m.height()) m.scanLine(y)[x] = 255;
    };
    const int n = int(polygon.size());
    for (int i = 0; i < n; ++i) {
        const QPoint a = polygon[i], b = polygon[(i + 1) % n];
        int x = a.x(), y = a.y();
        const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
        const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(x, y);
            if (x == b.x() && y == b.y()) break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    return m;
}

namespace {

struct Extent {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

Extent extentOf(const QPolygon &A, const QPolygon &B, int type, int W, int H)
{
    Extent e;
    const QRect a = A.boundingRect(), b = B.boundingRect();
    if (isColumnType(type)) {
        e.x0 = a.left();
        e.x1 = b.right();
        e.y1 = H;
    } else {
        e.y0 = a.top();
        e.y1 = b.bottom();
        e.x1 = W;
    }
    return e;
}

bool inside(const QImage &mask, int x, int y)
{
    return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && mask.constScanLine(y)[x] != 0;
}

}  // namespace

QSize bandSize(const QPolygon &A, const QPolygon &B, int type, int N, int W, int H)
{
    const Extent e = extentOf(A, B, type, W, H);
    int bw = std::abs(e.x1 - e.x0), bh = std::abs(e.y1 - e.y0);
    if (type == kInsertColumns) bw += e.x0 + N;
    if (type == kInsertRows) bh += e.y0 + N;
    return QSize(std::max(bw, 0), std::max(bh, 0));
}

PictolImage splitAlongPath(const PictolImage &img, const QPolygon &A, const QPolygon &B, int type, int N, Band band,
                           const std::vector<uint8> *brushBand, unsigned fill, const PictolImage *areaSource)
{
    const PictolImage &from = areaSource && !areaSource->isNull() && areaSource->type() == img.type() ? *areaSource : img;
    const int W = img.width(), H = img.height();
    if (img.isNull() || N < 1 || A.isEmpty() || B.isEmpty()) return PictolImage();
    const bool cols = isColumnType(type), insert = isInsertType(type);
    const int NW = cols ? (insert ? W + N : W - N) : W;
    const int NH = cols ? H : (insert ? H + N : H - N);
    PictolImage out = blankLike(img, NW, NH, fill);
    if (out.isNull()) return out;
    const int bpp = bytesPerPixel(img);
    auto put = [&](int x, int y, const uint8 *v) {
        if (x >= 0 && y >= 0 && x < NW && y < NH) std::memcpy(out.scanLine(y) + i64(x) * bpp, v, size_t(bpp));
    };
    const QImage MA = polygonMask(A, QRect(0, 0, W, H));
    if (MA.isNull()) return PictolImage();

    // the band under both pieces
    if (insert && band != Band::Fill) {
        const QSize bs = bandSize(A, B, type, N, W, H);
        const int bw = bs.width(), bh = bs.height();
        const int x0 = cols ? extentOf(A, B, type, W, H).x0 : 0;
        std::vector<uint8> D;
        if (band == Band::Brush) {
            if (brushBand && i64(brushBand->size()) == i64(bw) * bh * bpp) D = *brushBand;
        } else {
            // the area from the corner of the layer's backup image; what lies
            // beyond it keeps the fill
            D.resize(size_t(i64(bw) * bh * bpp));
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    uint8 *d = D.data() + (i64(y) * bw + x) * bpp;
                    if (x < from.width() && y < from.height())
                        std::memcpy(d, from.scanLine(y) + i64(x) * bpp, size_t(bpp));
                    else
                        putValue(d, bpp, fill);
                }
            // the line repeats the cut: beyond A, and in the last N columns
            // (rows), each pixel takes its left (upper) neighbour
            if (band == Band::Line && cols) {
                for (int y = 0; y < bh; ++y)
                    for (int x = 1; x < bw; ++x)
                        if (x >= bw - N || !inside(MA, x, y))
                            std::memcpy(D.data() + (i64(y) * bw + x) * bpp, D.data() + (i64(y) * bw + x - 1) * bpp,
                                        size_t(bpp));
            } else if (band == Band::Line) {
                for (int x = 0; x < bw; ++x)
                    for (int y = 1; y < bh; ++y)
                        if (y >= bh - N || !inside(MA, x, y))
                            std::memcpy(D.data() + (i64(y) * bw + x) * bpp,
                                        D.data() + (i64(y - 1) * bw + x) * bpp, size_t(bpp));
            }
        }
        if (!D.empty())
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) put(x0 + x, y, D.data() + (i64(y) * bw + x) * bpp);
    }

    // the piece inside A stays in place
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (inside(MA, x, y)) put(x, y, img.scanLine(y) + i64(x) * bpp);

    // the other piece moves by N
    if (insert) {
        const int dx = cols ? N : 0, dy = cols ? 0 : N;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!inside(MA, x, y)) put(x + dx, y + dy, img.scanLine(y) + i64(x) * bpp);
    } else {
        const QRect rb = B.boundingRect().normalized();
        const QImage MB = polygonMask(B, rb);
        if (MB.isNull()) return PictolImage();
        const int left = cols ? std::max(0, rb.left() - N) : rb.left();
        const int top = cols ? rb.top() : std::max(0, rb.top() - N);
        const QRect in = rb & QRect(0, 0, W, H);
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                if (inside(MB, x - rb.left(), y - rb.top()))
                    put(left + x - rb.left(), top + y - rb.top(), img.scanLine(y) + i64(x) * bpp);
    }
    return out;
}

}  // namespace insrem
