// Drawing over the canvas view: the marching-ants outline of a floating
// layer in its six pens, the outline shapes, the frame and handles of an
// interactive transform, and the dashed grid of a tiled main layer's repeat.
// The functions take what they draw as arguments, so that the layer calls
// them with its own fields and tests paint into a plain QImage. Document
// coordinates v become view pixels int(v x zoom), truncated, per axis.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QPolygon>

class QPainter;

namespace outline {

// Outline shapes (the layer's transformMode).
enum { kRectangle = 0, kEllipse = 1, kPolygon = 2, kBoundary = 3 };

// What the outline of a floating layer follows.
struct OutlineShape {
    int shape = kRectangle;
    QRect rect;             // the layer's rectangle, document pixels
    QPolygon polygon;       // kPolygon: the outline, document pixels
    QPainterPath boundary;  // kBoundary: view pixels, from boundaryPath
};

// The mask boundary of a layer (its array of boundary segments, each with
// ints x1, y1, x2, y2 in document pixels) as one path in view pixels: a
// move to the first end and a line to the second per segment.
template <class Segment>
QPainterPath boundaryPath(const Segment *segments, int count, double zoomX, double zoomY)
{
    QPainterPath path;
    for (int i = 0; segments && i < count; ++i) {
        const Segment &s = segments[i];
        path.moveTo(int(s.x1 * zoomX), int(s.y1 * zoomY));
        path.lineTo(int(s.x2 * zoomX), int(s.y2 * zoomY));
    }
    return path;
}

// Pen of marching-ants pass 0 .. 5 (black, white, green, cyan, magenta,
// blue; dash offsets phase + 8 x pass).
QPen antsPen(int pass, double zoomX, double phase);
// The grey dashed pen of the repeat grid.
QPen repeatGridPen(double zoomX);

// The outline of a floating layer: nothing unless shown and enabled; in
// outline mode 1 the six passes of the ants along the shape (with the
// phase when animated, else phase 0), in mode 0 the transform frame.
void drawOutline(QPainter *painter, const OutlineShape &shape, bool shown, bool enabled,
                 int outlineMode, const QPolygon &frame, double zoomX, double zoomY, bool animate,
                 double phase);
// The shape with the painter's current pen.
void drawShapeOutline(QPainter *painter, const OutlineShape &shape, double zoomX, double zoomY);
// The frame's four corners and edge midpoints as 8 x 8 handles, the edges
// between the corners; the painter's pen and brush. Nothing without four
// corners.
void drawTransformFrame(QPainter *painter, QPolygon frame, double zoomX, double zoomY);

// The repeat layout of a tiled main layer.
struct RepeatLayout {
    QRect rect;  // the layer's rectangle
    int imageWidth = 0, imageHeight = 0;
    int repeatX = 1, repeatY = 1;
    int shiftX = 0, shiftY = 0;  // brick, half-drop
    bool tiled = false;
    bool showGrid = false;
};

// The tile boundaries with the painter's pen, clipped to `clip` (view
// pixels); nothing unless the layer is tiled and shows its grid.
void drawRepeatGrid(QPainter *painter, const QRect &clip, const RepeatLayout &layout, double zoomX,
                    double zoomY);
// A horizontal line held to the clip's left and right edges, a vertical one
// to its top and bottom edges.
void drawClippedLine(QPainter *painter, int x1, int y1, int x2, int y2, const QRect &clip,
                     bool horizontal);

}  // namespace outline
