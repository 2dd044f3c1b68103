// The two curve tools of the tool bar that draw through clicked points:
// the elliptic arc (a quarter ellipse from its two end points and a bulge
// point) and the smooth curve (cubic segments through every clicked point
// with a continuous tangent).
//
// Both draw only into the painter the tool controller opens on the current
// layer's draw mask; rubber figures are drawn without the final flag and
// wiped by clearing the mask, the finished figure is committed with it.
#pragma once

#include "toolbase.h"

#include <QtGui/QPolygon>

#include <memory>

class DrawHelper;
class PictolDoc;

class ElipArcTool : public ToolBase {
    Q_OBJECT
public:
    // props null: no option panel (as the main window creates it).
    ElipArcTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *props);

    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void setShown(bool shown) override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    // The quarter ellipse from a to b bulging towards p, as a polygon from
    // b (point 0) to a; returns its number of points.
    static int computeArc(QPoint a, QPoint b, QPoint p, QPolygon *out);
    // The point generator on 16.16 fixed-point end points a, b and corner c
    // with 2^n steps per radian; returns the number of points.
    static int quarterEllipse(int ax, int ay, int bx, int by, int cx, int cy, int n, QPolygon *out);
    // One grey cross centred on image pixel (x, y) of the view.
    void drawPointMark(int x, int y, QPainter *viewPainter) const;

    int placedPoints() const { return pointCount; }
    bool isPressed() const { return pressed; }
    const QPolygon &arcPolygon() const { return arc; }
    int arcPoints() const { return arcCount; }

private:
    int pointCount = 0;
    int xs[3] = {0, 0, 0};
    int ys[3] = {0, 0, 0};
    QPolygon arc;
    int arcCount = 0;
    bool pressed = false;
    int lastButton = 0;
    DrawHelper *drawHelper;
    PictolDoc *doc;
};

class BSplineTool : public ToolBase {
    Q_OBJECT
public:
    static constexpr int kMaxPoints = 250;

    BSplineTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *props);
    ~BSplineTool() override;

    void activate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void setShown(bool shown) override;
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    // The flattened last two segments for the points so far and the
    // pointer point (points()[count()]).
    void computeSamples();
    void drawSamples(QPainter *p, bool refresh, bool finalDraw);
    // finish false: the older of the two segments is drawn as final;
    // true: everything still rubber is drawn as final.
    void commitOrFinish(QPainter *p, bool finish);
    void resetCurve();

    bool isDrawing() const { return drawing; }
    int count() const { return count_; }
    const QPoint *points() const { return points_.get(); }
    const QPoint *firstHandles() const { return first_.get(); }
    const QPoint *secondHandles() const { return second_.get(); }
    const QPolygon &curveSamples() const { return samples; }
    const QPolygon &committedSegment() const { return committed; }
    int sampleCount() const { return sampleCount_; }
    int samplesPerSegment() const { return perSegment; }
    // For the tests: fixes the points and the pointer point directly.
    void setPointsForTest(const QPoint *pts, int fixed);

private:
    DrawHelper *drawHelper;
    bool drawing = false;
    int lastButton = 0;
    std::unique_ptr<QPoint[]> points_;
    std::unique_ptr<QPoint[]> first_;
    std::unique_ptr<QPoint[]> second_;
    QPolygon samples;
    QPolygon committed;
    int count_ = 0;
    int sampleCount_ = 0;
    int perSegment = 0;
    PictolDoc *doc;
};
