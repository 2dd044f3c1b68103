// The lasso: collects a polygon of image points by dragging (a point per
// pointer move) or by clicking corner after corner, and closes it on its
// first point with a right click. The polygon becomes a new selection layer
// that floats at once: it follows the pointer when dragged from inside its
// mask and the arrow keys, and a right click outside it merges it.
#pragma once

#include "toolbase.h"

#include <QtCore/QPoint>
#include <QtGui/QCursor>
#include <QtGui/QPolygon>

#include <vector>

class Layer;
class PictolDoc;

class FreeHandSelect : public ToolBase {
    Q_OBJECT
public:
    FreeHandSelect(int kind, PictolDoc *d, PropObject *p);

    void activate() override;
    void deactivate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void keyPress(QKeyEvent *e, QPainter *p) override;
    void beforeRefresh(QPainter *viewPainter) override;
    void afterRefresh(QPainter *viewPainter) override;
    void drawViewContents(QPainter *viewPainter, int x, int y, int w, int h) override;

    const std::vector<QPoint> &points() const { return pointList; }
    const QPolygon &lastPolygon() const { return polygon; }
    bool isCollecting() const { return collecting; }
    int floatingState() const { return floating; }
    QPoint firstPointValue() const { return firstPoint; }

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void scrollBySig(int dx, int dy);

public slots:
    void layerChangedSlot(Layer *layer);

private:
    void updateState();
    void addPoint(QPoint pt);
    void trackPointer(QPoint pt);
    void closePolygon();
    void dropPolygon();
    // Stops collecting and repaints where the points were.
    void forgetPoints();
    void drawPolyline(QPainter *viewPainter);
    void drawSegment(QPainter *viewPainter);
    bool insideMainLayer(QPoint pt) const;
    QPoint imagePos(const QMouseEvent *e) const;
    void sendCursor(QCursor &c);

    bool dragging = false;
    bool rightPressed = false;
    bool collecting = false;
    bool hasSelection = false;
    PictolDoc *doc;
    int floating = 0;
    int overSelection = 1;  // 0 while the pointer is over a set pixel of the selection's mask
    QPoint viewPos;
    QPoint prevPoint, lastPoint;
    QPoint firstPoint;
    std::vector<QPoint> pointList;
    QPolygon polygon;
    QCursor moveCursor{Qt::SizeAllCursor};
    int sentShape = -1;  // the shape last sent with setCursor
};
