/*
 * Draws rectangles, ellipses, lines, polylines and Bezier curves with a painter and passes the
 * changed area on to the draw engine. The caller stores the figure, shape rectangle and mirror
 * flags before it calls draw; refreshArea is a separate call. Figures made of points are mirrored
 * while they are drawn, so the stored points stay unchanged and can serve the next tile. The
 * screen line takes another path: drawScreen splits it between the two parts of a tile and does
 * its own scaling.
 */
#include "drawop.h"

#include "canvasdraw.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

DrawOp::~DrawOp() = default;
// The defaults do nothing, so an operation overrides just the steps it takes part in; the screen
// line, for one, has neither draw nor refreshArea.
void DrawOp::draw(QPainter *) {}
void DrawOp::refreshArea(QRect, QRect, bool, bool) {}
void DrawOp::drawScreen(QPainter *, QRect, QRect, QRect, bool) {}

// right() is the last column inside the rectangle, so mirroring swaps the first and last pixels:
// with columns 10 to 14, x = 10 gives 10 + 14 - 10 = 14, and 12 stays 12.
void DrawOp::mapPointIn(int x, int y, int *ox, int *oy, const QRect &r) const
{
    *ox = mirrorX_ ? r.left() + r.right() - x : x;
    *oy = mirrorY_ ? r.top() + r.bottom() - y : y;
}

void DrawOp::mapPoint(int x, int y, int *ox, int *oy) const { mapPointIn(x, y, ox, oy, shapeRect_); }

bool DrawOp::segmentMayCross(int x1, int y1, int x2, int y2, const QRect &r)
{
    // Both ends must lie strictly beyond the same edge, so a line passing outside a corner can
    // still return true.
    if (x1 < r.left() && x2 < r.left()) return false;
    if (x1 > r.right() && x2 > r.right()) return false;
    if (y1 < r.top() && y2 < r.top()) return false;
    if (y1 > r.bottom() && y2 > r.bottom()) return false;
    return true;
}

// --- rectangles and ellipses: drawn into the shape rectangle ---

void EllipseOp::draw(QPainter *p) { p->drawEllipse(shapeRect_); }
void EllipseOp::refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshRBand(ref, drawArea, useFg, finalDraw);
}

void RectOp::draw(QPainter *p) { p->drawRect(shapeRect_); }
void RectOp::refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshRBand(ref, drawArea, useFg, finalDraw);
}

// --- polylines and polygons ---

void EllipArcOp::setPolygon(const QPolygon &points, int count)
{
    points_ = points;
    count_ = count;
}

void EllipArcOp::draw(QPainter *p)
{
    // The count may exceed the copied polygon, so the smaller number bounds the loop.
    const int n = std::min<int>(count_, int(points_.size()));
    if (n <= 0) return;
    QPolygon mapped(n);
    for (int i = 0; i < n; ++i) {
        int x, y;
        mapPoint(points_[i].x(), points_[i].y(), &x, &y);
        mapped[i] = QPoint(x, y);
    }
    if (closed_)
        p->drawPolygon(mapped, Qt::OddEvenFill);
    else
        p->drawPolyline(mapped);
}

void EllipArcOp::refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshRBand(ref, drawArea, useFg, finalDraw);
}

// --- lines ---

void LineOp::draw(QPainter *p)
{
    int ax, ay, bx, by;
    mapPoint(x1_, y1_, &ax, &ay);
    mapPoint(x2_, y2_, &bx, &by);
    if (ax != bx || ay != by) {
        p->drawLine(ax, ay, bx, by);
        return;
    }
    // a click without movement: a dot the size of the pen
    const int w = p->pen().width(), h = w / 2;
    // The one-pixel outline adds a pixel to each side length, hence w - 1: for w = 5, h is 2 and
    // the ellipse covers ax - 2 to ax + 2. The caller's pen and brush come back with restore.
    p->save();
    QPen pen = p->pen();
    pen.setWidth(1);
    p->setPen(pen);
    p->setBrush(QBrush(pen.color(), Qt::SolidPattern));
    if (w == 0)
        p->drawLine(ax, ay, ax, ay);
    else if (w == 1)
        p->drawPoint(ax, ay);
    else if (w == 2)
        p->drawRect(QRect(ax - 1, ay - 1, 1, 1));
    else
        p->drawEllipse(QRect(ax - h, ay - h, w - 1, w - 1));
    p->restore();
}

void LineOp::refreshArea(QRect ref, QRect drawArea, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshRBand(ref, drawArea, useFg, finalDraw);
}

void BrushOp::refreshArea(QRect ref, QRect, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshDirectDraw(ref, useFg, true, finalDraw);
}

// --- Bezier curves ---

void BezierOp::draw(QPainter *p)
{
    if (!points_) return;
    const int n = int(points_->size());
    if (n < 2) return;
    QPolygon mapped(n);
    for (int i = 0; i < n; ++i) {
        int x, y;
        mapPoint((*points_)[i].x(), (*points_)[i].y(), &x, &y);
        mapped[i] = QPoint(x, y);
    }
    // Two points need no start index, so this case comes before the starts_ test.
    if (n == 2) {
        p->drawLine(mapped[0], mapped[1]);
        return;
    }
    if (!starts_) return;
    p->save();
    // With a brush set, drawPath would fill the curve as well as stroke it.
    p->setBrush(Qt::NoBrush);
    for (int s : *starts_) {
        // A segment takes four points: with n = 7, starts 0 and 3 fit, while 4 would need point 7
        // and is skipped.
        if (s < 0 || s + 3 >= n) continue;
        QPainterPath path(mapped[s]);
        path.cubicTo(mapped[s + 1], mapped[s + 2], mapped[s + 3]);
        p->drawPath(path);
    }
    p->restore();
}

void BezierOp::refreshArea(QRect ref, QRect, bool useFg, bool finalDraw)
{
    if (draw_) draw_->refreshDirectDraw(ref, useFg, true, finalDraw);
}

// --- the screen line ---

void ScreenLineOp::drawScreen(QPainter *p, QRect, QRect mainPart, QRect wrappedPart, bool wrapHorizontal)
{
    // The line's points are in a frame where the main part starts at 0, 0 and the wrapped part
    // follows at its right or bottom edge, wherever the two lie in the image.
    const QRect L(0, 0, mainPart.width(), mainPart.height());
    const QRect B = wrapHorizontal ? QRect(mainPart.width(), 0, wrappedPart.width(), wrappedPart.height())
                                   : QRect(0, mainPart.height(), wrappedPart.width(), wrappedPart.height());
    const QPoint a(x1_, y1_), b(x2_, y2_);
    // the crossing point of the shifted edge
    auto crossing = [&]() {
        const double x1 = x1_, y1 = y1_, x2 = x2_, y2 = y2_;
        if (wrapHorizontal) {
            // The crossing is the wrapped part's first column: for a width of 10, a line from (8,
            // 2) to (12, 6) crosses at (10, 4). The ends lie on different sides of the edge, so x2
            // - x1 is not zero.
            const double kx = mainPart.width();
            return QPoint(int(kx), int(y1 + ((y2 - y1) / (x2 - x1)) * (kx - x1)));
        }
        const double ky = mainPart.height();
        // A vertical line has no finite slope, so its x is taken directly.
        if (x1 == x2) return QPoint(x1_, int(ky));
        return QPoint(int(x1 + (ky - y1) / ((y2 - y1) / (x2 - x1))), int(ky));
    };
    auto inMain = [&](QPoint q) {
        int x, y;
        mapPointIn(q.x() + mainPart.left(), q.y() + mainPart.top(), &x, &y, mainPart);
        return QPoint(x, y);
    };
    auto inWrapped = [&](QPoint q) {
        int x, y;
        mapPointIn(q.x() - B.left() + wrappedPart.left(), q.y() - B.top() + wrappedPart.top(), &x, &y, wrappedPart);
        return QPoint(x, y);
    };
    auto segment = [&](QPoint u, QPoint v) {
        // The reject test runs in unscaled image pixels, so imageArea_ must be in them too.
        if (!segmentMayCross(u.x(), u.y(), v.x(), v.y(), imageArea_)) return;
        // Half a zoomed pixel moves the line to pixel centres: at scale 4, pixel 3 is drawn at 12
        // + 2 = 14.
        const int hx = int(scaleX_ * 0.5), hy = int(scaleY_ * 0.5);
        p->drawLine(int(u.x() * scaleX_) + hx, int(u.y() * scaleY_) + hy, int(v.x() * scaleX_) + hx,
                    int(v.y() * scaleY_) + hy);
    };
    // A line with an end outside both parts matches no branch and is not drawn.
    if (L.contains(a) && L.contains(b)) {
        segment(inMain(a), inMain(b));
    } else if (B.contains(a) && B.contains(b)) {
        segment(inWrapped(a), inWrapped(b));
    } else if (L.contains(a) && B.contains(b)) {
        const QPoint k = crossing();
        segment(inMain(a), inMain(k));
        segment(inWrapped(k), inWrapped(b));
    } else if (B.contains(a) && L.contains(b)) {
        const QPoint k = crossing();
        segment(inWrapped(a), inWrapped(k));
        segment(inMain(k), inMain(b));
    }
}
