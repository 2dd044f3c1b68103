/*
 * Builds curves from clicked points and draws them through DrawHelper, as rubber figures while the
 * pointer moves and once more with the final flag. The arc tool counts presses: two set the ends,
 * the third sets the bulge and its release commits. The spline tool keeps the pointer as one extra
 * point behind the fixed ones; a further left press commits the older of its last two segments, a
 * right press the rest. A rubber move wipes the mask before drawing, or the previous figure would
 * remain in it.
 */
#include "curvetools.h"

#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "maskwipe.h"
#include "pictoldoc.h"
#include "toolpanels.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

using maskwipe::imagePoint;

namespace {

void showCommonOptions(bool shown)
{
    if (CommonProp *c = CommonProp::instance()) {
        c->showAspectDraw(shown);
        c->showThickLines(shown);
    }
}

// 32-bit signed arithmetic that wraps like the machine's instead of being
// undefined on overflow.
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t shr(int32_t a, int s) { return s >= 31 ? (a < 0 ? -1 : 0) : a >> s; }

}  // namespace

// ===================== the elliptic arc =====================

ElipArcTool::ElipArcTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *props)
    : ToolBase(kind, props), drawHelper(h), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath("draw-curve")), tr("Ellipse Arc Tool"));
    setHasProperties(props != nullptr);
}

// Walks the ellipse by small rotations made of shifts and additions. u is the offset of the
// current point from the centre, v the offset about a quarter turn ahead. Filling starts with a at
// index k and goes down; index 0 is left to the caller, because whole steps seldom end exactly on
// b.
int ElipArcTool::quarterEllipse(int ax, int ay, int bx, int by, int cx, int cy, int n, QPolygon *out)
{
    // the centre, and the semi-diameter from it to a
    const int32_t ox = add32(sub32(ax, cx), bx), oy = add32(sub32(ay, cy), by);
    int32_t ux = sub32(cx, bx), uy = sub32(cy, by);
    // v must run half a step behind u for the loop to stay on the ellipse. With h = 1 / 2^n the
    // half step adds u * h / 2 and takes off t * h * h / 8; the other two terms are much smaller
    // corrections.
    auto start = [n](int32_t u, int32_t t) {
        const int32_t s1 = shr(t, 2 * n + 3);
        const int32_t s2 = shr(s1, 2 * n + 4);
        const int32_t s3 = shr(s2, 2 * n + 3);
        return sub32(sub32(sub32(add32(shr(u, n + 1), t), s1), s2), s3);
    };
    int32_t vx = start(ux, sub32(cx, ax)), vy = start(uy, sub32(cy, ay));
    // 102944 / 65536 is about pi / 2, so k counts the whole steps in a quarter turn: n = 3 gives
    // 823552 >> 16 = 12, hence 13 points.
    const int k = int((int64_t(102944) << n) >> 16);
    out->resize(k + 1);
    for (int i = k; i >= 1; --i) {
        (*out)[i] = QPoint(shr(add32(add32(ux, ox), 32768), 16), shr(add32(add32(uy, oy), 32768), 16));
        // v moves with the present u, then u with the new v. Updating both from the old values
        // would make the ellipse grow with every step.
        vx = sub32(vx, shr(ux, n));
        vy = sub32(vy, shr(uy, n));
        ux = add32(ux, shr(vx, n));
        uy = add32(uy, shr(vy, n));
    }
    return k + 1;
}

// Picks the step size from the distances to p. For a (0, 0), b (100, 0) and p (50, 50) the squares
// add up to 10000, so l = 100, q = 25, log2(25 / 1.57) is just under 4 and n = 3.
int ElipArcTool::computeArc(QPoint a, QPoint b, QPoint p, QPolygon *out)
{
    const int32_t dx1 = sub32(a.x(), p.x()), dy1 = sub32(a.y(), p.y());
    const int32_t dx2 = sub32(b.x(), p.x()), dy2 = sub32(b.y(), p.y());
    const uint32_t s = uint32_t(dx1) * uint32_t(dx1) + uint32_t(dy1) * uint32_t(dy1) + uint32_t(dx2) * uint32_t(dx2) +
                       uint32_t(dy2) * uint32_t(dy2);
    const double l = std::sqrt(double(s));
    const int q = int(l * 0.25);
    int n = 2;
    if (q > 0) {
        const double lg = std::log10(q / (M_PI / 2)) / std::log10(2.0);
        if (lg > 0) n = std::clamp(int(lg), 2, 12);
    }
    const QPoint m(a.x() + (b.x() - a.x()) / 2, a.y() + (b.y() - a.y()) / 2);
    // p lies halfway between the chord's middle m and the corner c. In the example m is (50, 0)
    // and c (50, 100); the arc peaks near y = 41, somewhat short of p.
    const QPoint c(2 * p.x() - m.x(), 2 * p.y() - m.y());
    const int count = quarterEllipse(int32_t(uint32_t(a.x()) << 16), int32_t(uint32_t(a.y()) << 16),
                                     int32_t(uint32_t(b.x()) << 16), int32_t(uint32_t(b.y()) << 16),
                                     int32_t(uint32_t(c.x()) << 16), int32_t(uint32_t(c.y()) << 16), n, out);
    (*out)[0] = b;
    return count;
}

void ElipArcTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (pointCount == 3 && pressed) return;
    lastButton = e->button();
    if (lastButton == Qt::MiddleButton) return;
    if (!doc || !doc->currentLayer() || !p) return;
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    pressed = true;
    xs[pointCount] = pt.x();
    ys[pointCount] = pt.y();
    if (pointCount < 2) {
        ++pointCount;
    } else {
        arcCount = computeArc(QPoint(xs[0], ys[0]), QPoint(xs[1], ys[1]), QPoint(xs[2], ys[2]), &arc);
        drawHelper->drawPolyline(p, &arc, true, lastButton == Qt::LeftButton, false);
        pointCount = 3;
    }
    doc->refreshCurrentLayer();
}

void ElipArcTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer() || !p) return;
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    if (pointerInside() && !pressed) maskwipe::drawFootprint(doc, drawHelper, p, pt.x(), pt.y());
    if (pointCount > 1 && pressed) {
        maskwipe::wipe(doc->currentLayer(), p);
        xs[2] = pt.x();
        ys[2] = pt.y();
        arcCount = computeArc(QPoint(xs[0], ys[0]), QPoint(xs[1], ys[1]), QPoint(xs[2], ys[2]), &arc);
        drawHelper->drawPolyline(p, &arc, true, lastButton == Qt::LeftButton, false);
    }
}

void ElipArcTool::mouseRelease(QMouseEvent *, QPainter *p)
{
    if (!doc || !doc->currentLayer()) return;
    // The count returns to 0 before the tests below, so a commit ends in the last branch, which
    // clears pressed for a new arc. With p null the arc is dropped undrawn.
    if (pointCount == 3) {
        pointCount = 0;
        if (p) drawHelper->drawPolyline(p, &arc, true, lastButton == Qt::LeftButton, true);
        doc->refreshCurrentLayer();
    }
    // With both ends set, pressed is left true, because mouseMove() draws the rubber arc only
    // while it is; the arc thus follows the pointer with no button held.
    if (pointCount >= 2) {
        doc->refreshCurrentLayer();
    } else if (pointCount == 1) {
        pressed = false;
        doc->refreshCurrentLayer();
    } else {
        pressed = false;
    }
}

void ElipArcTool::drawPointMark(int x, int y, QPainter *viewPainter) const
{
    if (!viewPainter) return;
    // Aims at the middle of the magnified pixel: at zoom 8, x 10 gives 80 + 4 = 84. The arm length
    // of 15 matches the border deactivate() passes to screenRefresh().
    const int X = int(x * zoomX) + int(zoomX * 0.5), Y = int(y * zoomY) + int(zoomY * 0.5);
    viewPainter->save();
    viewPainter->setPen(QPen(QBrush(QColor(128, 128, 128, 255), Qt::SolidPattern), 1.0, Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
    viewPainter->drawLine(X - 15, Y, X + 15, Y);
    viewPainter->drawLine(X, Y - 15, X, Y + 15);
    viewPainter->restore();
}

void ElipArcTool::drawViewContents(QPainter *viewPainter, int, int, int, int)
{
    // the end points only, never the bulge point
    for (int i = 0; i < std::min(pointCount, 2); ++i) drawPointMark(xs[i], ys[i], viewPainter);
}

void ElipArcTool::deactivate()
{
    ToolBase::deactivate();
    for (int i = 0; i < std::min(pointCount, 2); ++i) drawHelper->screenRefresh(xs[i], ys[i], 1, 1, 15);
    // the draw mask may still hold the rubber arc
    if (pointCount > 1 && doc && doc->currentLayer()) maskwipe::wipeAndRefresh(doc, drawHelper, nullptr);
    pointCount = 0;
    pressed = false;
    arc.clear();
    arcCount = 0;
}

void ElipArcTool::setShown(bool shown) { showCommonOptions(shown); }

void ElipArcTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    maskwipe::wipeAndRefresh(doc, drawHelper, nullptr);
}

void ElipArcTool::hideOutline(QPainter *p) { maskwipe::clearFootprint(doc, drawHelper, p); }

// ===================== the smooth curve =====================

BSplineTool::BSplineTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *props)
    : ToolBase(kind, props), drawHelper(h), points_(new QPoint[kMaxPoints]), first_(new QPoint[kMaxPoints]),
      second_(new QPoint[kMaxPoints]), samples(101), committed(51), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath("spline")), tr("Curve Tool"));
    setHasProperties(props != nullptr);
    resetCurve();
}

BSplineTool::~BSplineTool() = default;

void BSplineTool::resetCurve()
{
    drawing = false;
    count_ = 0;
}

void BSplineTool::setPointsForTest(const QPoint *pts, int fixed)
{
    count_ = std::clamp(fixed, 0, kMaxPoints - 1);
    for (int i = 0; i <= count_; ++i) points_[i] = pts[i];
    drawing = count_ > 0;
}

// Works out only the segments n - 2 and n - 1, n being the index of the pointer point. For n above
// 2 the handle F[n - 2] is not set here: it remains from the call with a count one lower, so
// points have to be added one at a time.
void BSplineTool::computeSamples()
{
    const int n = count_;
    QPoint *P = points_.get(), *F = first_.get(), *S = second_.get();
    if (n < 1) return;
    if (n == 1) {
        samples[0] = P[0];
        samples[1] = P[1];
        sampleCount_ = 2;
        perSegment = 1;
        return;
    }
    const int firstStep = std::max(n - 2, 0);
    float pax = 0, pay = 0, pw = 0;
    for (int i = firstStep; i <= n - 1; ++i) {
        const double dx = P[i + 1].x() - P[i].x(), dy = P[i + 1].y() - P[i].y();
        // L is the squared length, so ax, ay is the direction divided by the length and the
        // shorter neighbour weighs more in the tangent. The tiny addend keeps the division defined
        // when points coincide.
        const float L = float(dx * dx + dy * dy + 1e-9);
        const float ax = float(dx) / L, ay = float(dy) / L;
        const float w = float(std::sqrt(double(L)) / 3);
        if (i > firstStep) {
            // Both handles at P[i] share this tangent, which makes the joint smooth. For (0, 0),
            // (30, 0), (30, 30) it is (0.707, 0.707) and both widths are 10, so F[1] = (37, 7) and
            // S[0] = (23, -7).
            float tx = (ax + pax) * 0.5f, ty = (ay + pay) * 0.5f;
            const float len = float(std::sqrt(double(tx) * tx + double(ty) * ty + 1e-9));
            tx /= len;
            ty /= len;
            F[i] = P[i] + QPoint(int(tx * w), int(ty * w));
            S[i - 1] = P[i] - QPoint(int(tx * pw), int(ty * pw));
            // The first point has no earlier neighbour to give a tangent. pax * k is a third of
            // the segment's vector, so in the example F[0] = (23, -7) - (10, 0) = (13, -7). The
            // last point is handled likewise below.
            if (i == 1) {
                const float k = float(3 * pw * pw);
                F[0] = S[0] - QPoint(int(pax * k), int(pay * k));
            }
            if (i == n - 1) {
                const float k = float(3 * w * w);
                S[i] = F[i] + QPoint(int(ax * k), int(ay * k));
            }
        }
        pax = ax;
        pay = ay;
        pw = w;
    }
    auto length = [](QPoint d) { return std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()); };
    int N = int(length(P[n - 1] - P[n - 2])) + int(length(P[n] - P[n - 1])) / 5;
    // With at most 100, q is at most 50 and the loops write no more than 101 points, the size of
    // samples; a segment then fits the 51 points of committed. At least 3 keeps q, a divisor
    // below, above zero.
    N = std::clamp(N, 3, 100);
    const int q = N / 2;
    int idx = 0;
    samples[idx++] = P[n - 2];
    for (int s = n - 2; s <= n - 1; ++s) {
        for (int j = 1; j <= q; ++j) {
            const float t = float(j) / float(q), u = 1 - t;
            auto coord = [&](float p0, float f, float sc, float p3) {
                return int(u * u * (u * p0 + 3 * t * f) + t * t * (3 * u * sc + t * p3));
            };
            samples[idx++] = QPoint(coord(P[s].x(), F[s].x(), S[s].x(), P[s + 1].x()),
                                    coord(P[s].y(), F[s].y(), S[s].y(), P[s + 1].y()));
        }
    }
    // For even N the loops wrote N + 1 points, so the end point moves into the last counted slot:
    // N = 10 writes eleven and index 9 becomes P[n].
    samples[N - 1] = P[n];
    sampleCount_ = N;
    perSegment = q;
}

void BSplineTool::drawSamples(QPainter *p, bool refresh, bool finalDraw)
{
    if (!p) return;
    if (count_ == 1)
        drawHelper->drawLine(p, samples[0].x(), samples[0].y(), samples[1].x(), samples[1].y(), refresh, true,
                             finalDraw);
    else
        drawHelper->drawPoints(p, &samples, sampleCount_, refresh, true, finalDraw);
}

void BSplineTool::commitOrFinish(QPainter *p, bool finish)
{
    if (!p) return;
    if (finish) {
        drawSamples(p, true, true);
        return;
    }
    // Samples 0 to perSegment run from P[n - 2] to P[n - 1], both included.
    const int k = std::min(perSegment + 1, int(committed.size()));
    for (int i = 0; i < k; ++i) committed[i] = samples[i];
    drawHelper->drawPoints(p, &committed, k, true, true, true);
}

void BSplineTool::activate()
{
    ToolBase::activate();
    resetCurve();
}

void BSplineTool::mousePress(QMouseEvent *e, QPainter *p)
{
    Layer *layer = doc ? doc->currentLayer() : nullptr;
    if (!layer || !p) return;
    QPen pen = p->pen();
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    lastButton = e->button();
    if (lastButton == Qt::MiddleButton) return;
    maskwipe::wipe(layer, p);
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    const bool left = lastButton == Qt::LeftButton;
    if (left && count_ == 0) {
        points_[0] = points_[1] = pt;
        count_ = 1;
        drawing = true;
        computeSamples();
        drawSamples(p, false, false);
    } else if (left && count_ == 1) {
        // Nothing is committed yet, because the tangent at point 1 still changes with the pointer.
        count_ = 2;
        points_[2] = pt;
        computeSamples();
        drawSamples(p, true, false);
    } else if (left && count_ < kMaxPoints - 1) {
        // This has to come before the count rises: it draws from the old samples, which
        // computeSamples() then overwrites.
        commitOrFinish(p, false);
        ++count_;
        points_[count_] = pt;
        computeSamples();
        drawSamples(p, true, false);
    } else if (drawing) {
        // a right press, or the point limit reached
        commitOrFinish(p, true);
        resetCurve();
    }
}

void BSplineTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    Layer *layer = doc ? doc->currentLayer() : nullptr;
    if (!layer || !p) return;
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    if (!drawing) {
        if (pointerInside()) maskwipe::drawFootprint(doc, drawHelper, p, pt.x(), pt.y());
        return;
    }
    QPen pen = p->pen();
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    maskwipe::wipe(layer, p);
    // Here the last segment would have no length, so the earlier pointer point is kept and no
    // rubber curve is drawn.
    if (pt == points_[count_ - 1]) return;
    points_[count_] = pt;
    computeSamples();
    drawSamples(p, true, false);
}

void BSplineTool::setShown(bool shown) { showCommonOptions(shown); }

void BSplineTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    maskwipe::wipeAndRefresh(doc, drawHelper, nullptr);
}

void BSplineTool::hideOutline(QPainter *p) { maskwipe::clearFootprint(doc, drawHelper, p); }
