/*
 * Lets the user enter and edit a chain of cubic Bezier segments, then draws it into the current
 * layer. The points lie in one array: indices 0, 3, 6 and so on are anchors, the two between are
 * handles, and a last handle trails the final anchor, so a chain has 3k + 2 points and a plain
 * line has 2. Mouse handlers change the points and the state, from Entering through Editing to
 * Finished, and then call repaint, which compares them with the points last drawn to redraw only
 * changed segments. Snapshots of the points serve undo and redo.
 */
#include "beziertool.h"

#include "canvasdraw.h"
#include "drawhelper.h"
#include "iconpath.h"
#include "layer.h"
#include "maskwipe.h"
#include "pictoldoc.h"
#include "toolpanels.h"

#include <QtGui/QBitmap>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

// The curve parameter hit by the last left press, or -1 for none. mouseMove reads it to go on
// dragging the same spot of the curve. Being static, it is shared by all instances.
float BezierTool::lastCurveParameter = -1.0f;

namespace {

// The segment starts of the old drawing to erase and of the new one to draw.
std::vector<int> &eraseSegments()
{
    static std::vector<int> v;
    return v;
}
std::vector<int> &drawSegments()
{
    static std::vector<int> v;
    return v;
}
// Copies of the two lists from the last repaint that reached the drawing call. The working lists
// are emptied at the start of each repaint, even one that then draws nothing.
std::vector<int> &lastErase()
{
    static std::vector<int> v;
    return v;
}
std::vector<int> &lastDraw()
{
    static std::vector<int> v;
    return v;
}

// A point times a real, each coordinate rounded to the nearest integer.
inline QPoint mul(QPoint p, double t) { return QPoint(int(std::lround(p.x() * t)), int(std::lround(p.y() * t))); }

// Squared, so limits compared with it are squared too: 100 stands for 10 pixels.
inline float squaredDistance(QPoint a, QPoint b)
{
    const float dx = float(a.x() - b.x()), dy = float(a.y() - b.y());
    return dx * dx + dy * dy;
}

}  // namespace

const std::vector<int> &BezierTool::lastEraseSegments() { return lastErase(); }
const std::vector<int> &BezierTool::lastDrawSegments() { return lastDraw(); }

BezierTool::BezierTool(DrawHelper *h, PictolDoc *d, BezierToolProp *p, PropObject *props)
    : ToolBase(kDrawingTool, props), panel(p), doc(d), drawHelper(h)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath("draw-bezier")), tr("Bezier curve"));
    setVariantGroup(0);
    setHasProperties(props != nullptr);
    // the current pen's width until the pen panel announces one: the
    // cosmetic pen of width 0
    penWidth = 0;
    drawnPenWidth = 0;
    // Also pushes the empty curve as the bottom snapshot, so undoStack is never empty once the
    // object is built.
    resetState();
}

BezierTool::~BezierTool() = default;

// Sets the curve directly: no snapshot is pushed and nothing is repainted.
void BezierTool::setCurve(const QPolygon &pts, BezierState s, int anchor, int grabbed)
{
    points_ = pts;
    state_ = s;
    currentAnchor_ = anchor;
    grabbedIndex_ = grabbed;
}

// --- snapshots ---

void BezierTool::pushState()
{
    // Snapshots are taken after a change, so the top of undoStack describes the present curve and
    // the one below it is the target of an undo.
    auto s = std::make_unique<UndoRedoObject>();
    s->state = state_;
    s->points = points_;
    s->penWidth = penWidth;
    s->currentAnchor = currentAnchor_;
    s->grabbedIndex = grabbedIndex_;
    undoStack.push_back(std::move(s));
    // Cleared so that mouseRelease does not push the same change a second time.
    modified = false;
    // A new change makes the undone snapshots unreachable.
    redoStack.clear();
    emit putToStack();
}

// Leaves both stacks to the caller. drawnPoints_ still holds the old curve afterwards, which
// repaint needs for its erase list.
void BezierTool::restore(const UndoRedoObject &s)
{
    penWidth = s.penWidth;
    currentAnchor_ = s.currentAnchor;
    grabbedIndex_ = s.grabbedIndex;
    state_ = BezierState(s.state);
    points_ = s.points;
    // the restored curve replaces the drawn one whole: the mask is cleared
    // and the next repaint draws every segment over the old curve's area
    maskwipe::wipe(doc ? doc->currentLayer() : nullptr, nullptr);
    redrawAll = true;
}

void BezierTool::switchPanel(int newState)
{
    if (newState == state_ || !panel) return;
    if (newState == Editing)
        panel->selectEditMode();
    else
        panel->selectEnterMode();
}

// With snapshots S0, S1, S2 an undo moves S2 to redoStack and restores S1, which stays on
// undoStack as the new top.
void BezierTool::slotUndo()
{
    if (!active || undoStack.empty()) return;
    std::unique_ptr<UndoRedoObject> top = std::move(undoStack.back());
    undoStack.pop_back();
    if (undoStack.empty()) {
        // the bottom snapshot is never undone
        undoStack.push_back(std::move(top));
        return;
    }
    const UndoRedoObject &t = *undoStack.back();
    // Must come before restore: switchPanel compares with state_, which restore overwrites, and
    // would then see no difference.
    switchPanel(t.state);
    redoStack.push_back(std::move(top));
    restore(t);
    emit repaintSig();
}

void BezierTool::slotRedo()
{
    if (!active || redoStack.empty()) return;
    std::unique_ptr<UndoRedoObject> t = std::move(redoStack.back());
    redoStack.pop_back();
    switchPanel(t->state);
    // The snapshot is read before the next line moves it away.
    restore(*t);
    undoStack.push_back(std::move(t));
    emit repaintSig();
}

void BezierTool::resetState()
{
    grabbedIndex_ = currentAnchor_ = -1;
    points_.clear();
    drawnPoints_.clear();
    state_ = Entering;
    undoStack.clear();
    // Pushed after the fields are reset, so the bottom snapshot is an empty curve in Entering.
    // pushState clears redoStack as well.
    pushState();
    emit clearStacks();
    if (panel) panel->selectEnterMode();
}

// An unfinished curve is dropped here without being drawn into a layer.
void BezierTool::newDocSlot() { resetState(); }

// While the tool is active a change of width is an undo step of its own. repaint notices that
// penWidth differs from drawnPenWidth and redraws the whole curve.
void BezierTool::lineSizeChgSlot(const QPen &pen)
{
    penWidth = pen.width();
    if (active) {
        pushState();
        emit repaintSig();
    }
}

// --- geometry ---

void BezierTool::pickPoint(QPoint p)
{
    // This is more than a lookup: the point found is also moved to p, and grabbedIndex_ and
    // possibly currentAnchor_ change. An empty curve leaves them untouched.
    const int count = int(points_.size());
    if (count == 0) return;
    grabbedIndex_ = -1;
    // Leaves out the trailing handle: of 5 points, 0 to 3 can be picked.
    const int m = count > 2 ? count - 1 : count;
    float best = 100.0f;
    // Accepts a point closer than 10 pixels and tightens the limit, so the nearest candidate wins
    // and the first one wins a tie.
    auto test = [&](int i) {
        const float d = squaredDistance(points_[i], p);
        if (d < best) {
            best = d;
            return true;
        }
        return false;
    };
    if (m < 2) return;
    if (m == 2) {
        for (int i = 0; i < 2; ++i)
            if (test(i)) grabbedIndex_ = i;
    } else {
        const int a = currentAnchor_;
        if (a != -1) {
            // The integer divisions give the handles that go with a. For anchor 3 they are 4 and
            // 2, its outgoing and incoming handle. For 4, the value set by a hit on the curve,
            // they are 4 and 5, both handles of that segment. Anchor 0 gives 1 and -1, hence the
            // range test.
            for (int i : {(a + 3) / 3 * 3 - 2, (a + 2) / 3 * 3 - 1})
                if (i >= 0 && i < m && test(i)) grabbedIndex_ = i;
        }
        // Anchors are tried only if no handle was hit. Otherwise a handle lying on or near its
        // anchor could not be grabbed.
        if (grabbedIndex_ == -1) {
            for (int i = 0; i < m; i += 3)
                if (test(i)) grabbedIndex_ = currentAnchor_ = i;
        }
    }
    const int g = grabbedIndex_;
    if (g == -1) return;
    // An anchor takes its handles along by the same offset, which keeps the curve's direction
    // there. The handle after it moves only if another segment starts at this anchor.
    if (g == currentAnchor_ && g % 3 == 0 && count >= 3) {
        const QPoint off = p - points_[g];
        if (g >= 1) points_[g - 1] += off;
        if (g + 3 < count) points_[g + 1] += off;
        points_[g] = p;
    } else if (g < count) {
        points_[g] = p;
    }
}

// s is the index of a segment's first anchor and t runs from 0 to 1. With two points the curve is
// the straight line between them and s is ignored. An s without a complete segment gives the point
// (0, 0).
QPoint BezierTool::curvePoint(int s, float t) const
{
    const int count = int(points_.size());
    if (count == 2) return points_[0] + mul(points_[1] - points_[0], t);
    if (s < 0 || s + 3 >= count) return QPoint();
    const float u = 1 - t;
    // Repeated linear interpolation between neighbouring points. For 0, 0, 100, 100 and t = 0.5
    // the steps are 0, 50, 100, then 25, 75, then 50.
    auto coord = [&](float p0, float p1, float p2, float p3) {
        return u * (u * (u * p0 + t * p1) + t * (u * p1 + t * p2)) + t * (u * (u * p1 + t * p2) + t * (u * p2 + t * p3));
    };
    const QPoint &a = points_[s], &b = points_[s + 1], &c = points_[s + 2], &d = points_[s + 3];
    return QPoint(int(std::round(coord(a.x(), b.x(), c.x(), d.x()))),
                  int(std::round(coord(a.y(), b.y(), c.y(), d.y()))));
}

// A result of 10 means no hit, since callers accept only distances below 10.
float BezierTool::lineDistance(QPoint p, float *t) const
{
    if (points_.size() != 2) return 10.0f;
    *t = -1.0f;
    const QPoint a = points_[0], b = points_[1];
    float fx, fy;
    // Projects p onto the line: for (0, 0) to (100, 0) and p = (25, 4), t is 0.25, the foot (25,
    // 0) and the distance 4. Two equal points would divide by zero, so they take the other branch
    // with t = 0.5.
    if (a != b) {
        const float vx = float(b.x() - a.x()), vy = float(b.y() - a.y());
        *t = (float(p.x() - a.x()) * vx + float(p.y() - a.y()) * vy) / (vx * vx + vy * vy);
        if (*t < 0 || *t > 1) return 10.0f;
        fx = float(int(a.x() + vx * *t));
        fy = float(int(a.y() + vy * *t));
    } else {
        *t = 0.5f;
        fx = float(a.x());
        fy = float(a.y());
    }
    const float dx = float(p.x()) - fx, dy = float(p.y()) - fy;
    return std::sqrt(dx * dx + dy * dy);
}

// Tests 63 points inside each segment, at steps of 1/64. A hit also sets the selection and
// handleSpan, on which dragCurvePoint and addPoint rely. Without a hit t stays -1 and the result
// is 10, the root of the starting limit.
float BezierTool::curveDistance(QPoint p, float *t)
{
    const int count = int(points_.size());
    if (count <= 2) return 10.0f;
    *t = -1.0f;
    float best = 100.0f;
    for (int k = 0; k + 3 < count; k += 3) {
        for (float s = 0.015625f; s < 1.0f; s += 0.015625f) {
            const float d = squaredDistance(curvePoint(k, s), p);
            if (d < best) {
                best = d;
                // k + 1 is not a multiple of three, which tells repaint that only this one segment
                // changes, while dividing by 3 still leads back to k.
                grabbedIndex_ = currentAnchor_ = k + 1;
                handleSpan = points_[k + 2] - points_[k + 1];
                *t = s;
            }
        }
    }
    return std::sqrt(best);
}

float BezierTool::distanceToCurve(QPoint p, float *t)
{
    return points_.size() == 2 ? lineDistance(p, t) : curveDistance(p, t);
}

void BezierTool::dragCurvePoint(QPoint p, float t)
{
    const int count = int(points_.size());
    if (count < 2) return;
    if (count == 2) {
        // A line is shifted as a whole, so its length and slope stay.
        const QPoint off = p - curvePoint(0, t);
        points_[0] += off;
        points_[1] += off;
        return;
    }
    // Rounds down to the start of the segment; -1 gives 0, because integer division truncates
    // towards zero.
    const int k = 3 * (currentAnchor_ / 3);
    if (k < 0 || k + 3 >= count) return;
    const double u = 1 - double(t), tt = t;
    // Solves the cubic for handles that put the curve at p for this t while their difference stays
    // handleSpan. With ends 0 and 80, t = 0.5, p = 70 and a span of 20, num is 60, den 0.75 and f
    // 80, so the handles become 70 and 90.
    const QPoint num = p - mul(points_[k], u * u * u) - mul(points_[k + 3], tt * tt * tt);
    const double den = 3 * tt * u;
    // At t = 0 or 1 the handles have no influence on the curve point, so there is nothing to
    // solve.
    if (den == 0) return;
    const QPoint f = mul(num, 1.0 / den);
    points_[k + 1] = f - mul(handleSpan, tt);
    points_[k + 2] = f + mul(handleSpan, u);
}

void BezierTool::addPoint(QPoint p, float t)
{
    const int count = int(points_.size());
    if (count < 2) {
        points_ = QPolygon({p, p});
        return;
    }
    if (count == 2) {
        const QPoint p0 = points_[0], p1 = points_[1];
        // Turns the line into one segment whose handles lie halfway towards p. The fifth point
        // mirrors the second handle about p1, which restores the 3k + 2 layout.
        points_ = QPolygon({p0, mul(p + p0, 0.5), mul(p + p1, 0.5), p1, mul(3 * p1 - p, 0.5)});
        grabbedIndex_ = currentAnchor_ = -1;
        return;
    }
    const int k = 3 * (currentAnchor_ / 3);
    if (k < 0 || k + 3 >= count) return;
    currentAnchor_ = k;
    const double td = t, ud = 1 - td;
    // Copies, because the insertion below shifts the array. p plays no part in a split: the new
    // anchor lies on the curve at t, and the shape stays the same apart from rounding.
    const QPoint P0 = points_[k], P1 = points_[k + 1], P2 = points_[k + 2], P3 = points_[k + 3];
    const QPoint L1 = P0 - mul(P0 - P1, td);
    const QPoint R2 = P3 - mul(P3 - P2, ud);
    const QPoint L2 = (-P0 + 2 * L1) + mul(P0 - 2 * P1 + P2, td * td);
    const QPoint R1 = (-P3 + 2 * R2) + mul(P3 - 2 * P2 + P1, ud * ud);
    // Example at t = 0.5 with 0, 0, 80, 80: L1 = 0, L2 = 20, M = 40, R1 = 60 and R2 = 80.
    const QPoint M = (P0 - 3 * L1 + 3 * L2) - mul(P0 - 3 * P1 + 3 * P2 - P3, td * td * td);
    // Inserting exactly three points keeps anchors at multiples of three; the old end anchor moves
    // from k + 3 to k + 6.
    points_.insert(k + 3, 3, QPoint());
    points_[k + 1] = L1;
    points_[k + 2] = L2;
    points_[k + 3] = M;
    points_[k + 4] = R1;
    points_[k + 5] = R2;
    currentAnchor_ = grabbedIndex_ = k + 3;
}

void BezierTool::removeAnchor()
{
    const int a = currentAnchor_;
    if (points_.size() < 3 || a == -1) return;
    // The anchor goes together with both its handles: 2, 3 and 4 for anchor 3. For anchor 0 it is
    // 0, 1 and 2, so the old anchor 3 becomes the first. currentAnchor_ is kept because repaint
    // needs it to find the segments to erase.
    const int from = a == 0 ? 0 : a - 1;
    if (from + 3 > points_.size()) return;
    points_.remove(from, 3);
    grabbedIndex_ = -1;
}

// --- drawing ---

void BezierTool::repaint(QPainter *p)
{
    // E holds segment starts in drawnPoints_ and D those in points_. The two arrays can differ in
    // length, so the same index may mean different segments.
    std::vector<int> &E = eraseSegments();
    std::vector<int> &D = drawSegments();
    E.clear();
    D.clear();
    const int n = int(points_.size()), m = int(drawnPoints_.size());
    if (!p || !doc || !doc->currentLayer()) return;
    if (n < 2) {
        if (redrawAll && m >= 2) {
            // nothing left to draw: the old curve's place is shown again
            const QSize s = maskwipe::maskSize(doc->currentLayer());
            drawHelper->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
            drawnPoints_.clear();
            doc->refreshCurrentLayer();
        }
        redrawAll = false;
        return;
    }
    bool full = state_ == Finished || redrawAll;
    redrawAll = false;
    if (!full) {
        if (points_ == drawnPoints_ && penWidth == drawnPenWidth) return;
        // A sum below 10 means that one side is empty or a plain line, or both are, and then
        // everything is redrawn. The cases below can therefore count on segments being there.
        full = penWidth != drawnPenWidth || n + m < 10;
    }
    const int a = currentAnchor_, g = grabbedIndex_;
    if (!full) {
        if (m > n) {
            if (a == -1) {
                // The last segment went. It starts at m - 5: of 8 points at 3, its end anchor
                // being 6 and the trailing handle 7.
                E.push_back(m - 5);
            } else {
                // An anchor was removed: the segments on both sides of it are erased and the one
                // that now joins its neighbours is drawn. For anchor 3 of 8 points that is 0 and 3
                // erased, 0 drawn.
                if (a >= 3) E.push_back(a - 3);
                if (a < m) E.push_back(a);
                if (a >= 3 && a < n) D.push_back(a - 3);
                grabbedIndex_ = currentAnchor_ = -1;
            }
        } else if (m < n) {
            if (state_ == Entering) {
                D.push_back(n - 5);
            } else {
                // An anchor was inserted: the segment that was split is erased and its two halves,
                // before and after the new anchor, are drawn.
                E.push_back(a - 3);
                D.push_back(a - 3);
                D.push_back(a);
            }
        } else if (state_ == Entering) {
            E.push_back(m - 5);
            D.push_back(n - 5);
        } else if (a % 3 != 0) {
            E.push_back(3 * (a / 3));
            D.push_back(3 * (a / 3));
        } else if (g == a) {
            // A moved anchor changes the segments on both sides, as far as they exist.
            if (a >= 3) E.push_back(a - 3), D.push_back(a - 3);
            if (a + 3 < n) E.push_back(a), D.push_back(a);
        } else if (a > g) {
            // The grabbed handle lies before its anchor and so shapes only the segment that ends
            // there; in the other case it is the one that starts there.
            E.push_back(a - 3);
            D.push_back(a - 3);
        } else {
            E.push_back(a);
            D.push_back(a);
        }
    } else {
        // The loops find no segment in a line of two points, so it is entered by hand as segment
        // 0.
        if (m == 2) E.push_back(0);
        if (n == 2) D.push_back(0);
        for (int k = 0; k + 2 < m; k += 3) E.push_back(k);
        for (int k = 0; k + 2 < n; k += 3) D.push_back(k);
    }
    lastErase() = E;
    lastDraw() = D;
    const bool final = state_ == Finished;
    drawHelper->drawBezier(p, &drawnPoints_, &points_, &E, &D, drawnPenWidth, penWidth, final);
    drawnPenWidth = penWidth;
    if (final) {
        // Once drawn for good the curve is forgotten along with its snapshots, so this tool can no
        // longer undo it.
        resetState();
        return;
    }
    drawnPoints_ = points_;
    doc->refreshCurrentLayer();
}

void BezierTool::repaintNow()
{
    // Draws without waiting for a view refresh. If there is no usable mask, or another painter is
    // active on it, the repaint is only requested by signal.
    Layer *l = doc ? doc->currentLayer() : nullptr;
    QBitmap *mask = l ? l->drawMask() : nullptr;
    if (!mask || mask->isNull() || mask->paintingActive()) {
        emit repaintSig();
        return;
    }
    QPainter p(mask);
    p.setPen(QPen(Qt::color1, penWidth));
    p.setBrush(Qt::NoBrush);
    // Points are in image coordinates while the mask starts at the layer's corner. For a layer at
    // (10, 20) the point (15, 25) falls on mask pixel (5, 5).
    p.setTransform(QTransform::fromTranslate(-l->rect().left(), -l->rect().top()));
    PictolDraw::setBitmapPainter(&p);
    repaint(&p);
    if (p.isActive()) p.end();
    // The painter is a local object, so the shared pointer to it must not outlive this call.
    PictolDraw::setBitmapPainter(nullptr);
}

void BezierTool::afterRefresh(QPainter *vp)
{
    // A finished curve not yet committed would be lost here, which is why the callers that finish
    // a curve repaint at once.
    if (state_ == Finished) {
        resetState();
        return;
    }
    if (!vp) return;
    // The marks follow the drawn points, not points_, so they fit the curve as last painted.
    const int n = int(drawnPoints_.size());
    auto at = [&](int i) {
        const QPoint q = drawnPoints_[i];
        // Aims at the middle of the zoomed pixel: coordinate 10 at zoom 4 gives 42.
        return QPoint(int((q.x() + 0.5) * zoomX), int((q.y() + 0.5) * zoomY));
    };
    const QPen line(QColor(0, 128, 255));
    const QPen mark(QColor(128, 0, 255));
    auto square = [&](QPoint c) {
        vp->setPen(mark);
        for (int dx = -3; dx <= 3; ++dx) vp->drawLine(c.x() + dx, c.y() - 3, c.x() + dx, c.y() + 3);
        vp->setPen(line);
    };
    vp->save();
    vp->setPen(line);
    const int a = currentAnchor_;
    if (a != -1 && points_.size() >= 3) {
        // The same index rule as in pickPoint. The bound n - 2 keeps the trailing handle from
        // being shown.
        const int c = (a + 3) / 3 * 3 - 2, d = (a + 2) / 3 * 3 - 1;
        if (c >= 1 && c < n - 2) {
            vp->drawLine(at(c - 1), at(c));
            square(at(c));
        }
        if (d >= 2 && d < n - 2) {
            vp->drawLine(at(d), at(d + 1));
            square(at(d));
        }
    }
    const QColor orange(255, 128, 0);
    vp->setBrush(QBrush(orange, Qt::SolidPattern));
    vp->setPen(QPen(orange));
    // Half heights of the columns from -3 to 3, which make a round mark 7 pixels wide and high.
    static const int half[7] = {1, 2, 3, 3, 3, 2, 1};
    for (int i = 0; i < n; ++i) {
        if (n != 2 && i % 3 != 0) continue;
        const QPoint c = at(i);
        for (int dx = -3; dx <= 3; ++dx) vp->drawLine(c.x() + dx, c.y() - half[dx + 3], c.x() + dx, c.y() + half[dx + 3]);
    }
    vp->restore();
}

// --- input ---

void BezierTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer() || !p) return;
    const QPoint P = maskwipe::imagePoint(e, zoomX, zoomY);
    const Qt::MouseButtons b = e->buttons();
    const int n = int(points_.size());
    if (b == Qt::LeftButton) {
        lastCurveParameter = -1.0f;
        if (state_ == Entering) {
            // The first press sets both points to P and pushes its snapshot at once. Later presses
            // only set modified and leave the snapshot to mouseRelease.
            if (n == 0) {
                addPoint(P, 0);
                pushState();
            } else {
                modified = true;
            }
        } else {
            pickPoint(P);
            // No point was near, so the curve itself is tried. The parameter found is kept for the
            // moves that follow.
            if (grabbedIndex_ == -1) {
                float t = -1.0f, d = 10.0f;
                if (n == 2)
                    d = lineDistance(P, &t);
                else if (n >= 3)
                    d = curveDistance(P, &t);
                if (n >= 2) lastCurveParameter = t;
                if (d < 10.0f) {
                    dragCurvePoint(P, t);
                    modified = true;
                }
            } else {
                modified = true;
            }
        }
    } else if (b == Qt::MiddleButton) {
        pickPoint(P);
        float t = -1.0f;
        // An anchor under the pointer is removed; otherwise a hit on the curve inserts one. On a
        // line of two points this is how it becomes a curve.
        if (grabbedIndex_ != -1 && grabbedIndex_ == currentAnchor_) {
            removeAnchor();
            pushState();
        } else if (distanceToCurve(P, &t) < 10.0f) {
            addPoint(P, t);
            pushState();
        }
    } else if (b == Qt::RightButton) {
        // The first right press ends entering and drops the three points that follow the pointer.
        // The next one finishes the curve, and the repaint at the end of this method commits it.
        if (state_ == Entering && n > 1) {
            if (n > 2) {
                maskwipe::wipe(doc->currentLayer(), p);
                points_.remove(n - 3, 3);
            }
            state_ = Editing;
            if (panel) panel->selectEditMode();
        } else if (state_ == Editing) {
            state_ = Finished;
            if (panel) panel->selectEnterMode();
        }
    }
    repaint(p);
}

void BezierTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer() || !p) return;
    maskwipe::wipe(doc->currentLayer(), p);
    const QPoint P = maskwipe::imagePoint(e, zoomX, zoomY);
    const bool left = e->buttons() == Qt::LeftButton;
    const int n = int(points_.size());
    if (state_ == Entering) {
        if (left && n == 2) {
            points_[1] = P;
        } else if (left && n > 2) {
            points_[n - 2] = P;
            // Mirrors the incoming handle about the new anchor so that the next segment joins
            // smoothly: anchor (50, 50) and handle (40, 50) give (60, 50).
            points_[n - 1] = 2 * P - points_[n - 3];
        } else if (e->buttons() == Qt::NoButton && n > 2) {
            // With no button held, the end of the last segment simply follows the pointer.
            points_[n - 3] = points_[n - 2] = points_[n - 1] = P;
        }
    } else if (state_ == Editing && left) {
        const int g = grabbedIndex_, a = currentAnchor_;
        if (n == 2 && lastCurveParameter == -1.0f && g != -1) {
            points_[g] = P;
        } else if (lastCurveParameter > 0 && lastCurveParameter < 1) {
            dragCurvePoint(P, lastCurveParameter);
        } else if (a == -1) {
        } else if (a == g && a % 3 == 0) {
            const QPoint off = P - points_[a];
            points_[a] += off;
            if (a > 0) points_[a - 1] += off;
            if (a < n - 1) points_[a + 1] += off;
        } else if (g != -1 && g < n) {
            points_[g] = P;
        }
    }
    repaint(p);
}

void BezierTool::mouseRelease(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer()) return;
    const QPoint P = maskwipe::imagePoint(e, zoomX, zoomY);
    // Appends the next pointer-following segment, taking the count from 2 to 5, then 8. This
    // happens before the snapshot, so the snapshot contains it.
    if (state_ == Entering && points_.size() >= 2) points_ << P << P << P;
    // A whole drag becomes one undo step, however many moves it had.
    if (modified) pushState();
    repaint(p);
    doc->refreshCurrentLayer();
}

// --- the tool's life ---

void BezierTool::activate()
{
    active = true;
    resetState();
}

void BezierTool::deactivate()
{
    active = false;
    const int n = int(points_.size());
    // a curve of more than 2 points goes into the layer now, before another
    // tool is current; a line of two points left in editing is dropped at
    // the next activation
    if (n > 2) {
        if (state_ == Entering) {
            // as a right press: the pointer-following segment goes from the
            // mask before the rest is committed
            maskwipe::wipe(doc ? doc->currentLayer() : nullptr, nullptr);
            points_.remove(n - 3, 3);
        }
        // Finished makes the repaint redraw everything and commit it, and resetState then empties
        // the points.
        state_ = Finished;
        repaintNow();
    }
    if (doc) doc->refreshCurrentLayer();
    emit clearStacks();
    ToolBase::deactivate();
}

// Returns whether there was something to finish; in any other state nothing changes.
bool BezierTool::finishEditing()
{
    if (state_ != Editing) return false;
    state_ = Finished;
    // committed at once: a view refresh in between would drop the curve
    repaintNow();
    return true;
}

bool BezierTool::startEditing()
{
    // Returns false, and changes nothing, if there is no curve being entered.
    if (state_ != Entering || points_.isEmpty()) return false;
    state_ = Editing;
    if (points_.size() > 2) {
        // as a right press: the pointer-following anchor goes
        maskwipe::wipe(doc ? doc->currentLayer() : nullptr, nullptr);
        points_.remove(points_.size() - 3, 3);
    }
    repaintNow();
    return true;
}

void BezierTool::setShown(bool shown)
{
    // The shared property object may not exist, so it is tested, as is the panel.
    if (CommonProp *c = CommonProp::instance()) {
        c->showAspectDraw(shown);
        c->showThickLines(shown);
    }
    if (panel) panel->setVisible(shown);
}
