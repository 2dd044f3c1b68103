// The drawing helper: the one object through which every tool draws into
// the current layer. It maps a figure from image to drawing coordinates
// with the document's aspect factors, works out the area it changes (grown
// by the pen), has the matching draw operation draw it once for a plain
// layer or once per tile part of a layer drawn in repeat (translated into
// the tile, mirrored as the tile says), and has the draw engine refresh or
// commit that area. It also maps a document point to the layer pixel it
// stands for.
//
// Every drawing call takes three flags in this order: refresh (ask the draw
// engine to refresh afterwards), useFg (draw in the foreground colour) and
// finalDraw (commit the drawing into the layer).
#pragma once

#include <QtCore/QRect>
#include <QtGui/QPolygon>

#include <memory>
#include <utility>
#include <vector>

class BezierOp;
class BrushOp;
class DrawOp;
class EllipArcOp;
class EllipseOp;
class Layer;
class LineOp;
class PictolDoc;
class PictolDraw;
class QPainter;
class RectOp;
class ScreenLineOp;

class DrawHelper {
public:
    DrawHelper(PictolDoc *doc, PictolDraw *draw);
    ~DrawHelper();
    DrawHelper(const DrawHelper &) = delete;
    DrawHelper &operator=(const DrawHelper &) = delete;

    PictolDoc *document() const { return doc_; }
    PictolDraw *drawEngine() const { return draw_; }

    void drawLine(QPainter *p, int x1, int y1, int x2, int y2, bool refresh, bool useFg, bool finalDraw);
    // The same, refreshed as direct drawing (the brush).
    void drawBrushLine(QPainter *p, int x1, int y1, int x2, int y2, bool refresh, bool useFg, bool finalDraw);
    void drawRect(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw);
    // The ellipse inscribed in the rectangle.
    void drawEllipse(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw);
    // A rectangle given in drawing coordinates, not mapped by the aspect.
    void drawRectDirect(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw);
    // An open polyline through the first n points (at most all of them).
    void drawPoints(QPainter *p, const QPolygon *points, int n, bool refresh, bool useFg, bool finalDraw);
    void drawPolyline(QPainter *p, const QPolygon *points, bool refresh, bool useFg, bool finalDraw);
    // A closed polygon, odd-even filled, through the first n points.
    void drawPolygon(QPainter *p, const QPolygon *points, int n, bool refresh, bool useFg, bool finalDraw);
    // The Bezier tool's curves: the area of the segments that changed
    // between the previous and the current curve is redrawn; `current`
    // lists every segment start of the current curve afterwards.
    void drawBezier(QPainter *p, const QPolygon *previousPoints, const QPolygon *currentPoints,
                    std::vector<int> *previous, std::vector<int> *current, int previousWidth, int currentWidth,
                    bool finalDraw);
    // A line drawn straight onto the view (painter on the view) in every
    // tile, clipped to the visible image.
    void drawScreenLine(QPainter *p, int x1, int y1, int x2, int y2, double scaleX, double scaleY);
    // Restores the view under a temporary line.
    void clearLineArea(int margin, int x1, int y1, int x2, int y2);
    // The document point as a point of the current layer's image.
    void mapToLayer(int x, int y, int *ox, int *oy) const;

    // --- forwarded to the draw engine ---
    void resetRefreshRects();
    void refreshDirectDraw(int x, int y, int w, int h, bool useFg, bool doDraw, bool finalDraw);
    void refreshDirectDrawClear(QRect r);
    void refreshImageDraw(int x, int y, int w, int h, bool finalDraw);
    void screenRefresh(QRect a, QRect b, int border);
    void screenRefresh(int x, int y, int w, int h, int border);

    // --- the steps, open for the tests ---
    static QRect rectFromPoints(int x1, int y1, int x2, int y2);
    QRect growByPen(QPainter *p, QRect r, bool wholeRepeat) const;
    // The exact range of one coordinate of a cubic Bezier segment, the
    // minimum rounded down and the maximum up.
    static std::pair<int, int> cubicExtent(double p0, double p1, double p2, double p3);
    static QRect cubicBoundingRect(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d);
    static QRect segmentRect(const QPolygon &points, int start, int penWidth);
    // The operations, as the last call left them.
    RectOp *rectOp() const { return rect_.get(); }
    EllipseOp *ellipseOp() const { return ellipse_.get(); }
    LineOp *lineOp() const { return line_.get(); }
    BrushOp *brushOp() const { return brush_.get(); }
    EllipArcOp *polylineOp() const { return polyline_.get(); }
    BezierOp *bezierOp() const { return bezier_.get(); }
    ScreenLineOp *screenLineOp() const { return screenLine_.get(); }

private:
    void drawShape(DrawOp *op, QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw);
    void drawTwoPointOp(LineOp *op, QPainter *p, int x1, int y1, int x2, int y2, bool refresh, bool useFg,
                        bool finalDraw);
    void finishArea(DrawOp *op, QPainter *p, const QRect &shape, bool refresh, bool useFg, bool finalDraw);
    QPolygon scalePolygon(const QPolygon &source, int n) const;
    void applyOp(QPainter *p, DrawOp *op, bool refresh, bool useFg, bool finalDraw);
    void applyScreenOp(QPainter *p, DrawOp *op);
    Layer *layer() const;
    double ax() const;
    double ay() const;

    PictolDoc *doc_;
    PictolDraw *draw_;
    std::unique_ptr<EllipseOp> ellipse_;
    std::unique_ptr<LineOp> line_;
    std::unique_ptr<RectOp> rect_;
    std::unique_ptr<BrushOp> brush_;
    std::unique_ptr<EllipArcOp> polyline_;
    std::unique_ptr<ScreenLineOp> screenLine_;
    std::unique_ptr<BezierOp> bezier_;
};
