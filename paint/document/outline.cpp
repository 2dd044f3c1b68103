// Outlines, transform frames and the repeat grid over the view.
#include "outline.h"

#include "layer.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace outline {

namespace {

// Half the horizontal zoom, but at least 2: zoom 1 gives 2, zoom 5 gives 2 and zoom 8 gives 4.
int penWidth(double zoomX) { return std::max(2, int(zoomX * 0.5)); }

}  // namespace

// Qt measures dashes in pen widths, so the pattern grows with the zoom: at width 2 a dash is 8
// pixels and the period 96. The square cap adds half a width at both ends, which makes a dash
// cover 5 of the 8 units between one pass and the next.
QPen antsPen(int pass, double zoomX, double phase)
{
    static const QColor kColours[6] = {QColor(0, 0, 0, 255),   QColor(255, 255, 255, 255),
                                       QColor(0, 255, 0, 255), QColor(0, 255, 255, 255),
                                       QColor(255, 0, 255, 255), QColor(0, 0, 255, 255)};
    pass = std::clamp(pass, 0, 5);
    QPen pen(QBrush(kColours[pass]), penWidth(zoomX), Qt::CustomDashLine, Qt::SquareCap,
             Qt::BevelJoin);
    // Dash 4, gap 44: one period of 48 holds the six passes side by side.
    pen.setDashPattern({4, 44});
    // Each pass is shifted by a sixth of the period, 48 / 6 = 8. With phase 3, pass 2 gets offset
    // 19. A growing phase moves all six colours along together.
    pen.setDashOffset(phase + 8 * pass);
    return pen;
}

QPen repeatGridPen(double zoomX)
{
    return QPen(QBrush(QColor(128, 128, 128, 255)), penWidth(zoomX), Qt::DashLine, Qt::SquareCap,
                Qt::BevelJoin);
}

// Mode 0 hands over to the frame with the pen and brush the caller has set. Mode 1 brings its own
// pens, hence the save and restore around the passes. Any other mode draws nothing.
void drawOutline(QPainter *painter, const OutlineShape &shape, bool shown, bool enabled,
                 int outlineMode, const QPolygon &frame, double zoomX, double zoomY, bool animate,
                 double phase)
{
    if (!painter || !shown || !enabled) return;
    if (outlineMode == 0) {
        drawTransformFrame(painter, frame, zoomX, zoomY);
        return;
    }
    if (outlineMode != 1) return;
    painter->save();
    painter->setBrush(Qt::NoBrush);  // an outline, never a filled shape
    // The whole shape is drawn once per colour, and each pass puts its dashes into the gaps the
    // others leave.
    for (int pass = 0; pass < 6; ++pass) {
        painter->setPen(antsPen(pass, zoomX, animate ? phase : 0.0));
        drawShapeOutline(painter, shape, zoomX, zoomY);
    }
    painter->restore();
}

void drawShapeOutline(QPainter *painter, const OutlineShape &shape, double zoomX, double zoomY)
{
    if (!painter) return;
    const QRect &r = shape.rect;
    // Both edges are scaled and truncated before the size is taken, so neighbouring rectangles
    // share an edge. With left 3, width 2 and zoom 1.5 the edges are 4 and 7, giving a width of 3.
    // The far edge is left + width because QRect::right() is one less.
    const int x0 = int(r.left() * zoomX), y0 = int(r.top() * zoomY);
    const int x1 = int((r.left() + r.width()) * zoomX), y1 = int((r.top() + r.height()) * zoomY);
    switch (shape.shape) {
    case kRectangle:
        painter->drawRect(x0, y0, x1 - x0, y1 - y0);
        break;
    case kEllipse:
        painter->drawEllipse(x0, y0, x1 - x0, y1 - y0);
        break;
    case kPolygon: {
        // first() below needs at least one point.
        if (shape.polygon.isEmpty()) break;
        // Through the pixel centres, open.
        const int cx = int(0.5 * zoomX), cy = int(0.5 * zoomY);
        QPainterPath path;
        const QPoint &p0 = shape.polygon.first();
        path.moveTo(int(p0.x() * zoomX) + cx, int(p0.y() * zoomY) + cy);
        for (qsizetype i = 1; i < shape.polygon.size(); ++i) {
            const QPoint &p = shape.polygon[i];
            path.lineTo(int(p.x() * zoomX) + cx, int(p.y() * zoomY) + cy);
        }
        painter->drawPath(path);
        break;
    }
    case kBoundary:
        // This path is already in view pixels; applying the zoom here would scale it twice.
        painter->drawPath(shape.boundary);
        break;
    default:
        break;
    }
}

// Needs the corners in order around the frame, since neighbours in the list are joined; points
// after the fourth are ignored. The handles keep their size at any zoom because only their centres
// are scaled.
void drawTransformFrame(QPainter *painter, QPolygon frame, double zoomX, double zoomY)
{
    if (!painter || frame.size() < 4) return;
    QPoint handles[8];
    for (int i = 0; i < 4; ++i)
        handles[i] = QPoint(int(frame[i].x() * zoomX), int(frame[i].y() * zoomY));
    for (int i = 0; i < 4; ++i) {
        const QPoint &a = handles[i], &b = handles[(i + 1) % 4];
        // Handle 4 + i sits on the edge from corner i to the next, and % 4 joins corner 3 back to
        // corner 0. Corners (0, 0) and (40, 0) put handle 4 at (20, 0).
        handles[4 + i] = QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
    }
    for (int i = 0; i < 8; ++i) {
        painter->drawRect(handles[i].x() - 4, handles[i].y() - 4, 8, 8);
        if (i < 4) painter->drawLine(handles[i], handles[(i + 1) % 4]);
    }
}

// Expects the ends in ascending order, as drawRepeatGrid passes them. A horizontal line from 0 to
// 300 with a clip from 50 to 149 is drawn from 50 to 149; its y is not compared with the clip.
void drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                     bool horizontal)
{
    if (!painter) return;
    if (horizontal) {
        x1 = std::max(x1, clip.left());
        x2 = std::min(x2, clip.right());
    } else {
        y1 = std::max(y1, clip.top());
        y2 = std::min(y2, clip.bottom());
    }
    painter->drawLine(x1, y1, x2, y2);
}

void drawRepeatGrid(QPainter *painter, const QRect &clip, const RepeatLayout &layout, double zoomX,
                    double zoomY)
{
    if (!painter || !layout.tiled || !layout.showGrid) return;
    const int tw = int((layout.rect.left() + layout.imageWidth) * zoomX);
    const int th = int((layout.rect.top() + layout.imageHeight) * zoomY);
    // At a small zoom a tile can truncate to nothing, for instance 3 pixels at 0.25, and the
    // remainders below would then divide by zero.
    if (tw <= 0 || th <= 0) return;
    const int bs = int(layout.shiftX * zoomX), hs = int(layout.shiftY * zoomY);
    const int nx = layout.repeatX, ny = layout.repeatY;
    // Horizontal boundaries: per column with a half-drop, else across.
    if (layout.shiftY > 0) {
        for (int i = 0; i < nx; ++i) {
            // The remainder keeps the drop within one tile: with a drop of 30 and a tile height of
            // 100, columns 0 to 4 start at 0, 30, 60, 90 and 20. The 64-bit product cannot
            // overflow where an int one might.
            const int o = int((qint64(i) * hs) % th);
            for (int j = 0; j < ny; ++j)
                drawClippedLine(painter, i * tw, j * th + o, (i + 1) * tw, j * th + o, clip, true);
        }
    } else if (ny > 1) {
        // Starts at 1, so only the seams between tiles are drawn and not the outer edge.
        for (int j = 1; j < ny; ++j) drawClippedLine(painter, 0, j * th, nx * tw, j * th, clip, true);
    }
    // Vertical boundaries: per row with a brick shift, else down.
    if (layout.shiftX > 0) {
        for (int j = 0; j < ny; ++j) {
            // With a shift of half a tile, 50 of 100, the rows alternate between offsets 0 and 50.
            const int o = int((qint64(j) * bs) % tw);
            for (int i = 0; i < nx; ++i)
                drawClippedLine(painter, i * tw + o, j * th, i * tw + o, (j + 1) * th, clip, false);
        }
    } else if (nx > 1) {
        for (int i = 1; i < nx; ++i) drawClippedLine(painter, i * tw, 0, i * tw, ny * th, clip, false);
    }
}

}  // namespace outline

// ---- the layer's calls ----

void Layer::setRepeatGridPen(QPainter *painter, double zoomX)
{
    painter->setPen(outline::repeatGridPen(zoomX));
}

void Layer::drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                            bool horizontal)
{
    outline::drawClippedLine(painter, x1, y1, x2, y2, clip, horizontal);
}

// The tile size comes from image_, not from the size of rect_.
void Layer::drawRepeatGrid(QPainter *painter, const QRect &clip, double zoomX, double zoomY) const
{
    outline::RepeatLayout layout;
    layout.rect = rect_;
    layout.imageWidth = image_.width();
    layout.imageHeight = image_.height();
    layout.repeatX = repeatX_;
    layout.repeatY = repeatY_;
    layout.shiftX = shiftX_;
    layout.shiftY = shiftY_;
    layout.tiled = tiled_;
    layout.showGrid = showRepeatGrid_;
    outline::drawRepeatGrid(painter, clip, layout, zoomX, zoomY);
}

namespace {

// The layer's transform mode is used directly as the shape number, so the two sets of values must
// stay equal. Rectangle and polygon stay in document pixels while the boundary is scaled here, so
// the drawing call must get the same zoom.
outline::OutlineShape layerShape(const Layer &layer, double zoomX, double zoomY)
{
    outline::OutlineShape s;
    s.shape = layer.transformMode();
    s.rect = layer.rect();
    s.polygon = layer.outline();
    if (s.shape == outline::kBoundary)
        s.boundary = outline::boundaryPath(layer.boundary(), layer.boundaryCount(), zoomX, zoomY);
    return s;
}

}  // namespace

void Layer::drawOutline(QPainter *painter, double zoomX, double zoomY, bool animate, double phase)
{
    outline::drawOutline(painter, layerShape(*this, zoomX, zoomY), outlineShown_, outlineEnabled_,
                         outlineMode_, frame_, zoomX, zoomY, animate, phase);
}

// Draws with the painter's current pen and does not look at the shown and enabled flags, unlike
// drawOutline.
void Layer::drawShapeOutline(QPainter *painter, double zoomX, double zoomY)
{
    outline::drawShapeOutline(painter, layerShape(*this, zoomX, zoomY), zoomX, zoomY);
}

void Layer::drawTransformFrame(QPainter *painter, QPolygon frame, double zoomX, double zoomY)
{
    outline::drawTransformFrame(painter, frame, zoomX, zoomY);
}
