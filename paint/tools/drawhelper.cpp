/*
 * Runs draw operations on the current layer, scaling figures from image pixels by the aspect
 * factors where needed. The drawing methods give an operation its points and three rectangles: the
 * bare shape, the draw area grown by the pen, and the image area that selects the tiles. applyOp()
 * then draws once, or once for each tile part the image area touches, and refreshes a single time
 * at the end. The operations live as long as the helper and keep their state between calls, so
 * points, areas and mirror flags have to be set before each use.
 */
#include "drawhelper.h"

#include "canvasdraw.h"
#include "drawop.h"
#include "layer.h"
#include "pictoldoc.h"
#include "toolhelpers.h"

#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>

DrawHelper::DrawHelper(PictolDoc *doc, PictolDraw *draw) : doc_(doc), draw_(draw)
{
    ellipse_ = std::make_unique<EllipseOp>(draw);
    rect_ = std::make_unique<RectOp>(draw);
    line_ = std::make_unique<LineOp>(draw);
    brush_ = std::make_unique<BrushOp>(draw);
    polyline_ = std::make_unique<EllipArcOp>(draw);
    screenLine_ = std::make_unique<ScreenLineOp>();
    bezier_ = std::make_unique<BezierOp>(draw);
}

DrawHelper::~DrawHelper() = default;

Layer *DrawHelper::layer() const { return doc_ ? doc_->currentLayer() : nullptr; }
double DrawHelper::ax() const { return doc_ ? doc_->aspectX() : 1.0; }
double DrawHelper::ay() const { return doc_ ? doc_->aspectY() : 1.0; }

// --- areas ---

QRect DrawHelper::rectFromPoints(int x1, int y1, int x2, int y2)
{
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    // The far end is not counted: x 3 to 10 gives left 3 and width 7. A horizontal or vertical
    // line still gets a size of 1. growByPen() and clearLineArea() add the missing pixel.
    return QRect(left, top, std::max(1, std::max(x1, x2) - left), std::max(1, std::max(y1, y2) - top));
}

QRect DrawHelper::growByPen(QPainter *p, QRect r, bool wholeRepeat) const
{
    const int w = p ? p->pen().width() : 0;
    // The extra pixel on the far side makes up for rectFromPoints(). With pen width 3, 3..9
    // becomes -1..14, four pixels beyond both 3 and 10. The clip to the layer can leave nothing,
    // which applyOp() checks for.
    QRect g(r.left() - (w + 1), r.top() - (w + 1), r.width() + 2 * w + 3, r.height() + 2 * w + 3);
    if (const Layer *l = layer()) g &= wholeRepeat ? l->boundingRect() : l->rect();
    return g;
}

void DrawHelper::finishArea(DrawOp *op, QPainter *p, const QRect &shape, bool refresh, bool useFg, bool finalDraw)
{
    // The shape is stored unclipped and without the pen, because applyOp() places mirrored copies
    // from it; only the areas are grown and cut.
    op->setShapeRect(shape);
    const QRect a = growByPen(p, shape, true);
    op->setDrawArea(a);
    op->setImageArea(QRect(int(a.left() / ax()), int(a.top() / ay()), int(a.width() / ax()), int(a.height() / ay())));
    applyOp(p, op, refresh, useFg, finalDraw);
}

// --- rectangles and ellipses ---

void DrawHelper::drawShape(DrawOp *op, QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw)
{
    p->save();
    const QPen pen = p->pen();
    const int w = pen.width();
    const double aX = ax(), aY = ay();
    const int x = r.x(), y = r.y();
    QRect s;
    auto thinner = [&]() {
        QPen q = pen;
        q.setWidth(std::max(0, w - 1));
        p->setPen(q);
    };
    // A rectangle without width becomes one image pixel wide, and the pen is thinned by one to
    // make up for it. At aspect 1, (10, 20, 0, 30) with pen 4 turns into (9, 19, 1, 31) with pen
    // 3; with pen 3 it is (10, 20, 1, 30) with pen 2.
    if (r.width() == 0 && r.height() != 0) {
        thinner();
        if (w % 2 == 0)
            s = QRect(int(x * aX) - 1, int(y * aY) - 1, int(aX), int(r.height() * aY) + 1);
        else
            s = QRect(int(x * aX), int(y * aY), int(aX), int(r.height() * aY));
    } else if (r.height() == 0 && r.width() != 0) {
        thinner();
        if (w % 2 == 0)
            s = QRect(int(x * aX) - 1, int(y * aY) - 1, int(r.width() * aX) + 1, int(aY));
        else
            s = QRect(int(x * aX), int(y * aY), int(r.width() * aX), int(aY));
    } else {
        s = QRect(int(x * aX), int(y * aY), int(r.width() * aX), int(r.height() * aY));
    }
    // The pen has to be final by now, since finishArea() reads its width from p to grow the area.
    finishArea(op, p, s, refresh, useFg, finalDraw);
    p->restore();
}

void DrawHelper::drawRect(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw)
{
    drawShape(rect_.get(), p, r, refresh, useFg, finalDraw);
}

void DrawHelper::drawEllipse(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw)
{
    drawShape(ellipse_.get(), p, r, refresh, useFg, finalDraw);
}

void DrawHelper::drawRectDirect(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw)
{
    // The rectangle is used as it comes, with no aspect scaling, so image and draw area are the
    // same, and the clip is the layer's own rectangle instead of its bounding one.
    rect_->setShapeRect(r);
    const QRect a = growByPen(p, r, false);
    rect_->setImageArea(a);
    rect_->setDrawArea(a);
    applyOp(p, rect_.get(), refresh, useFg, finalDraw);
}

// --- lines ---

void DrawHelper::drawTwoPointOp(LineOp *op, QPainter *p, int x1, int y1, int x2, int y2, bool refresh,
                                bool useFg, bool finalDraw)
{
    // Both ends are scaled before the box is built, so the shape rectangle agrees with the
    // operation's points, which the mirroring in applyOp() relies on.
    const int X1 = int(x1 * ax()), Y1 = int(y1 * ay()), X2 = int(x2 * ax()), Y2 = int(y2 * ay());
    op->setPoints(X1, Y1, X2, Y2);
    finishArea(op, p, rectFromPoints(X1, Y1, X2, Y2), refresh, useFg, finalDraw);
}

void DrawHelper::drawLine(QPainter *p, int x1, int y1, int x2, int y2, bool refresh, bool useFg, bool finalDraw)
{
    drawTwoPointOp(line_.get(), p, x1, y1, x2, y2, refresh, useFg, finalDraw);
}

void DrawHelper::drawBrushLine(QPainter *p, int x1, int y1, int x2, int y2, bool refresh, bool useFg,
                               bool finalDraw)
{
    drawTwoPointOp(brush_.get(), p, x1, y1, x2, y2, refresh, useFg, finalDraw);
}

// --- polylines ---

QPolygon DrawHelper::scalePolygon(const QPolygon &source, int n) const
{
    n = std::clamp(n, 0, int(source.size()));
    QPolygon out(n);
    for (int i = 0; i < n; ++i) out[i] = QPoint(int(source[i].x() * ax()), int(source[i].y() * ay()));
    return out;
}

void DrawHelper::drawPoints(QPainter *p, const QPolygon *points, int n, bool refresh, bool useFg, bool finalDraw)
{
    if (!points) return;
    // never more points than the polygon holds
    n = std::clamp(n, 0, int(points->size()));
    // n may be smaller than the polygon: the spline tool passes a fixed buffer of which only the
    // first points are valid.
    const QPolygon scaled = scalePolygon(*points, n);
    polyline_->setPolygon(scaled, n);
    finishArea(polyline_.get(), p, scaled.boundingRect(), refresh, useFg, finalDraw);
}

void DrawHelper::drawPolyline(QPainter *p, const QPolygon *points, bool refresh, bool useFg, bool finalDraw)
{
    if (points) drawPoints(p, points, int(points->size()), refresh, useFg, finalDraw);
}

void DrawHelper::drawPolygon(QPainter *p, const QPolygon *points, int n, bool refresh, bool useFg, bool finalDraw)
{
    // Open polylines use the same operation, so the flag is set back right after drawing.
    polyline_->setClosed(true);
    drawPoints(p, points, n, refresh, useFg, finalDraw);
    polyline_->setClosed(false);
}

// --- the repeat drawing ---

void DrawHelper::applyOp(QPainter *p, DrawOp *op, bool refresh, bool useFg, bool finalDraw)
{
    const QRect I = op->imageArea();
    Layer *l = layer();
    if (!I.isValid() || !l) {
        // An empty area or a missing layer draws nothing, yet a final call that asks for a refresh
        // still gets it.
        if (refresh && finalDraw) op->refreshArea(I, op->drawArea(), useFg, finalDraw);
        return;
    }
    if (!l->isTiled()) {
        // The flags may be left over from a tiled layer.
        op->setMirror(false, false);
        op->draw(p);
    } else {
        const int W = l->image().width(), H = l->image().height();
        const double aX = ax(), aY = ay();
        const QRect S = op->shapeRect();
        // One copy for a tile part whose pixel (bx, by) is the tile's pixel
        // (0, 0). Unmirrored, the part's origin moves to the mask's origin.
        // Mirrored copies are placed from the shape rectangle S, not from
        // the image area, with rectangles and ellipses one pixel further:
        // placed from the image area, a mirrored rectangle or ellipse lands
        // one pixel off and a figure clipped at the layer's edge elsewhere.
        // Mirrored, the shape rectangle goes to its exact mirrored place:
        // a point p of the figure becomes S.l + S.r - p through the
        // operation's mirror, a rectangle covers S.l .. S.l + S.w.
        auto copy = [&](const Tile &t, int bx, int by) {
            // Example at aspect 1 with W = 100, a mirrored tile at 200 and a line from 210 to 220:
            // S is 210..219, so tx = 99 + 200 - 210 - 219 = -130. The mirror takes 210 to 219,
            // which lands on 89 = 99 - 10. Unmirrored, tx is -200 and 210 lands on 10.
            const int ox = int(bx * aX), oy = int(by * aY);
            const int fix = op->mapsPoints() ? 0 : 1;
            const int tx = t.mirrorX ? int(W * aX) - 1 + ox - S.left() - S.right() - fix : -ox;
            const int ty = t.mirrorY ? int(H * aY) - 1 + oy - S.top() - S.bottom() - fix : -oy;
            QTransform m;
            translateBy(m, tx, ty);
            // false replaces the transform, so the shifts of successive copies do not add up.
            p->setWorldTransform(m, false);
            op->setMirror(t.mirrorX, t.mirrorY);
            op->draw(p);
        };
        for (int i = 0; i < l->tileCount(); ++i) {
            const Tile &t = *l->tile(i);
            if (I.intersects(t.rect)) copy(t, t.rect.left(), t.rect.top());
            if (!t.wrapRect.isNull() && I.intersects(t.wrapRect)) {
                // A wrapped part shows the far end of the tile, so the tile's pixel (0, 0) lies
                // outside it: with W = 100 and a brick part 30 wide at 0, bx is 0 - 70 = -70.
                // Without brick the same holds for rows.
                const QRect &R = t.wrapRect;
                if (t.brick)
                    copy(t, R.left() - (W - R.width()), R.top());
                else
                    copy(t, R.left(), R.top() - (H - R.height()));
            }
        }
    }
    if (refresh) op->refreshArea(I, op->drawArea(), useFg, finalDraw);
}

void DrawHelper::drawScreenLine(QPainter *p, int x1, int y1, int x2, int y2, double scaleX, double scaleY)
{
    screenLine_->setScale(scaleX, scaleY);
    screenLine_->setLine(x1, y1, x2, y2);
    // The points go in unscaled, as the operation has the scale itself. Without an engine the area
    // is a null rectangle.
    screenLine_->setImageArea(draw_ ? draw_->visibleImageRect() : QRect());
    applyScreenOp(p, screenLine_.get());
}

void DrawHelper::applyScreenOp(QPainter *p, DrawOp *op)
{
    const Layer *l = layer();
    if (!l) return;
    const QRect image(0, 0, l->image().width(), l->image().height());
    if (!l->isTiled()) {
        op->setMirror(false, false);
        op->drawScreen(p, image, l->rect(), QRect(), false);
        return;
    }
    for (int i = 0; i < l->tileCount(); ++i) {
        const Tile &t = *l->tile(i);
        op->setMirror(t.mirrorX, t.mirrorY);
        op->drawScreen(p, image, t.rect, t.wrapRect, t.brick);
    }
}

// Finds the pixel of the layer's image that a repeated pixel (x, y) shows. The first tile
// containing the point decides; a point in no tile, or a layer without tiling, gives x and y back
// unchanged.
void DrawHelper::mapToLayer(int x, int y, int *ox, int *oy) const
{
    *ox = x;
    *oy = y;
    const Layer *l = layer();
    if (!l || !l->isTiled()) return;
    const int W = l->image().width(), H = l->image().height();
    const QPoint pt(x, y);
    for (int i = 0; i < l->tileCount(); ++i) {
        const Tile &t = *l->tile(i);
        int mx, my;
        if (t.rect.contains(pt)) {
            mx = x - t.rect.left();
            my = y - t.rect.top();
        } else if (!t.wrapRect.isNull() && t.wrapRect.contains(pt)) {
            mx = x - t.wrapRect.left();
            my = y - t.wrapRect.top();
            if (t.brick)
                mx += W - t.wrapRect.width();
            else
                my += H - t.wrapRect.height();
        } else {
            continue;
        }
        // The flip comes after the wrap offset, because it mirrors the whole tile. At W = 100 the
        // first column of a brick part 30 wide is 70, mirrored 99 - 70 = 29.
        if (t.mirrorX) mx = (W - 1) - mx;
        if (t.mirrorY) my = (H - 1) - my;
        *ox = mx;
        *oy = my;
        return;
    }
}

void DrawHelper::clearLineArea(int m, int x1, int y1, int x2, int y2)
{
    const QRect s = rectFromPoints(int(x1 * ax()), int(y1 * ay()), int(x2 * ax()), int(y2 * ay()));
    // m is a margin in draw-area pixels, and the 1 takes in the far end: with m = 2, x 3 to 10
    // clears 1..12.
    const QRect d(s.left() - m, s.top() - m, s.width() + 1 + 2 * m, s.height() + 1 + 2 * m);
    const QRect i(int(d.left() / ax()), int(d.top() / ay()), int(d.width() / ax()), int(d.height() / ay()));
    if (draw_) draw_->clearRectSlot(i, d);
}

// --- Bezier curves ---

std::pair<int, int> DrawHelper::cubicExtent(double p0, double p1, double p2, double p3)
{
    // The range starts with the end points and is widened by turning points inside the curve.
    // These are the roots of a*t*t - 2*b*t + e = 0, the derivative up to a constant factor.
    double lo = std::min(p0, p3), hi = std::max(p0, p3);
    const double a = p0 - 3 * (p1 - p2) - p3, b = p0 - 2 * p1 + p2, e = p0 - p1;
    auto widen = [&](double t) {
        const double s = 1 - t;
        const double q01 = s * p0 + t * p1, q12 = s * p1 + t * p2, q23 = s * p2 + t * p3;
        const double r0 = s * q01 + t * q12, r1 = s * q12 + t * q23;
        const double v = s * r0 + t * r1;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    const double disc = b * b - a * e;
    if (disc > 0) {
        const double root = std::sqrt(disc);
        // q takes the sign of b, so nothing cancels, and the roots are q / a and e / q; the second
        // works even with a = 0. The tests ensure 0 < t < 1 before dividing. For 0, 10, 10, 0: a =
        // 0, b = e = -10, q = -20, t = 0.5 and the value 7.5, so the result is 0..8.
        const double q = b <= 0 ? b - root : b + root;
        if (a * q > 0 && std::fabs(q) < std::fabs(a)) widen(q / a);
        if (e * q > 0 && std::fabs(e) < std::fabs(q)) widen(e / q);
    }
    return {int(std::floor(lo)), int(std::ceil(hi))};
}

QRect DrawHelper::cubicBoundingRect(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d)
{
    const auto [x0, x1] = cubicExtent(a.x(), b.x(), c.x(), d.x());
    const auto [y0, y1] = cubicExtent(a.y(), b.y(), c.y(), d.y());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect DrawHelper::segmentRect(const QPolygon &points, int s, int w)
{
    const int n = int(points.size());
    if (n == 0 || s < 0 || s >= n) return QRect();
    QRect r;
    if (n == 2) {
        r = QRect(points[0], points[1]).normalized();
    } else if (s + 3 < n) {
        r = cubicBoundingRect(points[s], points[s + 1], points[s + 2], points[s + 3]);
    } else {
        // an unfinished segment: the box of the points it has
        r = QPolygon(points.mid(s)).boundingRect();
    }
    // The 1 added to each size brings back the far pixel that cubicBoundingRect() leaves out.
    const int m = 2 * w + 8;
    return QRect(r.left() - m, r.top() - m, r.width() + 1 + 2 * m, r.height() + 1 + 2 * m);
}

// Segments start at every third point, since neighbours share an end: 7 points give 0 and 3. Both
// lists hold such starts. previous is only read, while current comes back with the starts of the
// whole new curve, or empty if that has two points or fewer.
void DrawHelper::drawBezier(QPainter *p, const QPolygon *previousPoints, const QPolygon *currentPoints,
                            std::vector<int> *previous, std::vector<int> *current, int previousWidth,
                            int currentWidth, bool finalDraw)
{
    if (!previousPoints || !currentPoints || !previous || !current) return;
    const QPolygon P = scalePolygon(*previousPoints, int(previousPoints->size()));
    QPolygon N = scalePolygon(*currentPoints, int(currentPoints->size()));
    const int np = int(P.size()), nn = int(N.size());
    QRect U;
    auto starts = [](int n) {
        std::vector<int> out;
        if (n == 2) out.push_back(0);
        for (int s = 0; n > 2 && s + 3 < n; s += 3) out.push_back(s);
        return out;
    };
    // A full redraw (three or more segment starts on either side, as when a
    // curve is committed) takes the area of every segment of both curves.
    // Also with three or more starts of the new curve alone: the partial
    // area then left segments of a committed curve out (missing pixels in
    // a repeat).
    if (previous->size() < 3 && current->size() < 3) {
        std::vector<QRect> areas;
        for (size_t i = 0; i < previous->size(); ++i) {
            const int s = (*previous)[i];
            if (i == 0 || s + 3 < np) areas.push_back(segmentRect(P, s, previousWidth));
        }
        for (const QRect &a : areas) U = U.united(a);
        // Both are read before the loop, because the loop appends to current.
        const int c0 = current->size() > 0 ? (*current)[0] : -1;
        const int c1 = current->size() > 1 ? (*current)[1] : -1;
        std::vector<QRect> collected;
        for (int s = 0; nn > 0 && (s == 0 || s + 2 < nn); s += 3) {
            const QRect a = segmentRect(N, s, currentWidth);
            if (s == c0 || s == c1) {
                collected.push_back(a);
                continue;
            }
            // A segment that is not listed joins in when it meets an old area. One hit is enough,
            // hence the break, or the same start would be added again.
            for (const QRect &b : areas)
                if (a.intersects(b)) {
                    collected.push_back(a);
                    current->push_back(s);
                    break;
                }
        }
        if (!current->empty())
            for (const QRect &a : collected) U = U.united(a);
    } else {
        // the whole curve is redrawn: the area of every segment of both
        for (int s : starts(np)) U = U.united(segmentRect(P, s, previousWidth));
        for (int s : starts(nn)) U = U.united(segmentRect(N, s, currentWidth));
    }
    current->clear();
    if (nn > 2) {
        int s = 0;
        current->push_back(s);
        // The next start needs three points of its own, not four, so an unfinished last segment
        // counts too: 6 points give 0 and 3.
        while (s + 5 < nn) {
            s += 3;
            current->push_back(s);
        }
    }
    QPen pen = p->pen();
    pen.setWidth(currentWidth);
    p->setPen(pen);
    const double aX = ax(), aY = ay();
    // floor() and ceil() round outwards even for negative positions, where a plain cast goes
    // towards zero. At aspect 2, U from 21 to 40 gives 10 - 2 = 8 and 20 + 2 = 22.
    const int left = int(std::floor(U.left() / aX)) - 2, top = int(std::floor(U.top() / aY)) - 2;
    const int right = int(std::ceil(U.right() / aX) + 2), bottom = int(std::ceil(U.bottom() / aY) + 2);
    bezier_->setShapeRect(U);
    bezier_->setDrawArea(U);
    bezier_->setImageArea(QRect(left, top, right - left + 1, bottom - top + 1));
    bezier_->setCurves(&N, current);
    applyOp(p, bezier_.get(), true, true, finalDraw);
    // N is local and current belongs to the caller, so the operation must not keep pointers to
    // them.
    bezier_->setCurves(nullptr, nullptr);
}

// --- forwarded to the draw engine ---

void DrawHelper::resetRefreshRects()
{
    // From here on, calls do nothing without an engine, and coordinates are passed on unscaled.
    if (draw_) draw_->resetGlobalMaxRefs();
}

void DrawHelper::refreshDirectDraw(int x, int y, int w, int h, bool useFg, bool doDraw, bool finalDraw)
{
    if (draw_) draw_->refreshDirectDraw(QRect(x, y, w, h), useFg, doDraw, finalDraw);
}

void DrawHelper::refreshDirectDrawClear(QRect r)
{
    if (draw_) draw_->refreshDirectDrawClear(r);
}

void DrawHelper::refreshImageDraw(int x, int y, int w, int h, bool finalDraw)
{
    if (draw_) draw_->refreshImageDraw(x, y, w, h, finalDraw);
}

void DrawHelper::screenRefresh(QRect a, QRect b, int border)
{
    if (draw_) draw_->screenRefresh(a, b, border);
}

void DrawHelper::screenRefresh(int x, int y, int w, int h, int border)
{
    if (draw_) draw_->screenRefresh(x, y, w, h, border);
}
