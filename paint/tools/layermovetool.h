// The layer move tool: a click on the visible pixels of a layer above the
// main layer makes it current, and a drag from a set pixel of the current
// floating layer moves it across the document; the arrow keys nudge it, or
// scroll the view when there is nothing to move.
#pragma once

#include "toolbase.h"

#include <QtGui/QCursor>

class PictolDoc;

class LayerMoveTool : public ToolBase {
    Q_OBJECT
public:
    LayerMoveTool(int kind, PictolDoc *d, PropObject *p);

    void activate() override;
    void mousePress(QMouseEvent *e, QPainter *p) override;
    void mouseRelease(QMouseEvent *e, QPainter *p) override;
    void mouseMove(QMouseEvent *e, QPainter *p) override;
    void keyPress(QKeyEvent *e, QPainter *p) override;

    bool isMoving() const { return moving; }
    // The refresh border of a move at the tool's zoom.
    int moveBorder() const;

signals:
    void setCursor(QCursor &cursor);
    void unsetCursor();
    void putLayerNum(int index);
    void scrollBySig(int dx, int dy);

private:
    // Makes the topmost layer above the main layer with a set mask pixel at
    // (x, y) current; nothing when none is hit.
    void pickLayerAt(int x, int y);
    void updateCursor(int x, int y);

    PictolDoc *document;
    bool moving = false;
    int lastX = 0, lastY = 0;
    QCursor shownCursor{Qt::ArrowCursor};
    QCursor moveCursor{Qt::SizeAllCursor};
    QCursor plainCursor;
};
