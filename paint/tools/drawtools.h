// The drawing tools of the tool bar that draw figures into the current
// layer through the drawing helper: the freehand brush (with stamping of
// the brush library's current brush), the straight line, the polyline and
// the measure tool, and the rectangle, square, ellipse and circle.
//
// They draw only into the painter the tool controller opens on the current
// layer's 1-bit draw mask (colour1, document coordinates); rubber figures
// and the pen footprint are drawn without the final flag and wiped by
// clearing the draw mask, a figure is committed with the final flag, which
// the draw engine turns into pixels and one undo entry.
#pragma once

#include "toolbase.h"

#include <QtCore/QRect>
#include <QtGui/QBrush>
#include <QtGui/QPen>
#include <QtGui/QPolygon>

class BrushToolProp;
class CommonProp;
class DrawHelper;
class Layer;
class MeasureToolProp;
class PictolBrushList;
class PictolDoc;
class RectProp;

class BrushTool : public ToolBase {
    Q_OBJECT
public:
    BrushTool(DrawHelper *h, int id, PropObject *p, PictolDoc *d);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void setShown(bool shown) override;
    void drawViewContents(QPainter *, int, int, int, int) override {}
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    bool isDrawing() const { return drawing; }
    bool inStampMode() const { return stampMode; }
    int penWidthValue() const { return penWidth; }

signals:
    void colorTableChanged(Layer *layer);

public slots:
    void enableStampMode(bool on);
    void lineSizeChgSlot(const QPen &pen);
    void enableAspectDraw(bool on);

private:
    void setStampMode(bool on);
    void stampBrush(QPainter *p, int x, int y, bool final);
    void wipeOutline(QPainter *p);

    bool drawing = false;
    bool stampMode = false;
    int lastX = 0, lastY = 0;
    int button = 0;
    DrawHelper *drawHelper;
    PictolDoc *document;
    BrushToolProp *propWidget = nullptr;
    PictolBrushList *brushList;
    QRect stampRect;
    QRect oldStampRect;
    CommonProp *commonProp;
    int penWidth = 0;
};

// The straight line; its variant, straight mode, snaps the end to one of
// eight directions.
class StraightLineTool : public ToolBase {
public:
    StraightLineTool(DrawHelper *h, PictolDoc *d, PropObject *props);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    bool switchVariant(int group) override;
    QPixmap currentIcon() override;
    void setShown(bool shown) override;
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    bool straightMode() const { return straight; }
    // The end point for pointer p from the start in straight mode.
    static QPoint snapped(QPoint start, QPoint p);

private:
    void setLinePen(QPainter *p) const;

    bool straight = false;
    bool current = false;
    int startX = 0, startY = 0, endX = 0, endY = 0;
    int halfPen = 1;
    bool drawing = false;
    int lastButton = 0;
    DrawHelper *drawHelper;
    PictolDoc *doc;
};

// Type 1: the polyline (outline and filled variants); type 2: the measure
// tool, whose panel shows the measured length.
class LineTool : public ToolBase {
public:
    LineTool(DrawHelper *h, PictolDoc *d, int kind, int type, PropObject *props);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void drawPointer(QPainter *viewPainter, int x, int y) override;
    void afterRefresh(QPainter *viewPainter) override;
    bool switchVariant(int group) override;
    QPixmap currentIcon() override;
    void setShown(bool shown) override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    int type() const { return type_; }
    bool isFilled() const { return filled == 1; }
    bool isDrawing() const { return drawing; }
    QPoint start() const { return QPoint(startX, startY); }
    QPoint end() const { return QPoint(endX, endY); }

private:
    void polylinePress(QMouseEvent *e, QPainter *p, int x, int y);
    void measurePress(QMouseEvent *e, int x, int y);

    int startX = 0, startY = 0;
    int endX = 0, endY = 0;
    int pointerX = 0, pointerY = 0;
    int halfPen = 1;
    bool drawing = false;
    QPolygon points;
    int pointCount = 0;
    const QBrush *fillBrush = nullptr;
    int filled = 0;
    int type_;
    QBrush noBrush;
    QBrush solidBrush;
    QBrush currentBrush;
    int lastButton = 0;
    DrawHelper *drawHelper;
    MeasureToolProp *panel = nullptr;
    PictolDoc *doc;
};

// Draws the marks of a measured segment on the view: a 20-pixel cross at
// each end and the segment between them. A null document refreshes the
// document last given (to take the marks away); a null painter uses the
// painter last given.
void drawMeasureMarks(PictolDoc *doc, QPainter *painter, int x1, int y1, int x2, int y2, double zoomX,
                      double zoomY);
// Stops the marks of a finished measurement from being redrawn after view
// refreshes (the measure panel was hidden), or lets them be redrawn again.
void setMeasureMarksHidden(bool hidden);
bool measureMarksHidden();

// Types 0 rectangle, 1 square, 2 ellipse, 3 circle, each with a filled
// variant; the panel shows the shape's corners and size and draws typed
// corners.
class RectTool : public ToolBase {
    Q_OBJECT
public:
    RectTool(DrawHelper *h, PictolDoc *d, int kind, int type, PropObject *props);

    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    bool switchVariant(int group) override;
    QPixmap currentIcon() override;
    void setShown(bool shown) override;
    void leaveEvent(QEvent *e) override;
    void hideOutline(QPainter *p) override;

    // The shape for two points.
    QRect shapeRect(int x1, int y1, int x2, int y2) const;
    // Draws the corners typed into the panel, committed.
    void drawFromPanel();
    int type() const { return type_; }
    bool isFilled() const { return filled == 1; }
    bool isDrawing() const { return drawing; }
    int penWidthValue() const { return penWidth; }

signals:
    void showSize(QRect r);
    void clearSize();

public slots:
    void lineSizeChgSlot(const QPen &pen);

private:
    void drawShape(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw);
    void setUpPen(QPainter *p) const;

    int startX = 0, startY = 0;
    int endX = 0, endY = 0;
    // the current pen's width until the pen panel announces one
    int penWidth = 0;
    bool drawing = false;
    int type_;
    int lastButton = 0;
    DrawHelper *drawHelper;
    int filled = 0;
    QBrush noBrush;
    QBrush solidBrush;
    QBrush currentBrush;
    PictolDoc *doc;
    RectProp *rectPanel = nullptr;
};
