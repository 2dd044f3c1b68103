/*
 * Selects the topmost layer under a press and moves it with the pointer or the arrow keys; a right
 * press off the selection merges it instead. Each press picks first, so the hit test, the undo
 * record and the move all concern the layer that is current afterwards. lastX and lastY hold the
 * previous pointer position in image pixels, so a mouse move passes on just the newest step.
 */
#include "layermovetool.h"

#include "iconpath.h"
#include "layer.h"
#include "layerchange.h"
#include "pictoldoc.h"
#include "selecttool.h"
#include "toolhelpers.h"
#include "windowservices.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

LayerMoveTool::LayerMoveTool(int kind, PictolDoc *d, PropObject *p) : ToolBase(kind, p), document(d)
{
    setIcon(QPixmap(iconFilePath("transform-move")), tr("Move Tool"));
    setHasProperties(p != nullptr);
}

int LayerMoveTool::moveBorder() const { return selectionPenWidth(zoomX); }

void LayerMoveTool::activate()
{
    ToolBase::activate();
    // Cleared in case a drag was cut short without its release; otherwise bare pointer moves would
    // drag the layer.
    moving = false;
}

// Searches from the top down and stops before index 0, so the upper of two overlapping layers
// wins: with three layers it tests 2, then 1. putLayerNum goes out before selectLayer because it
// carries the index being left. Without a hit the current layer stays.
void LayerMoveTool::pickLayerAt(int x, int y)
{
    if (!document) return;
    for (int n = document->layerCount() - 1; n >= 1; --n) {
        const Layer *l = document->layer(n);
        if (!l || !l->hitMask(x, y)) continue;
        emit putLayerNum(document->currentIndex());
        document->selectLayer(n);
        return;
    }
}

// Runs on every pointer move, so it emits only when the shape differs from the one last shown.
void LayerMoveTool::updateCursor(int x, int y)
{
    if (document && document->hitCurrentSelection(x, y)) {
        if (shownCursor.shape() != moveCursor.shape()) {
            emit setCursor(moveCursor);
            shownCursor = moveCursor;
        }
    } else if (shownCursor.shape() != plainCursor.shape()) {
        emit unsetCursor();
        shownCursor = plainCursor;
    }
}

void LayerMoveTool::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!document) return;
    lastX = int(e->position().x() / zoomX);
    lastY = int(e->position().y() / zoomY);
    pickLayerAt(lastX, lastY);
    Layer *current = document->currentLayer();
    if (current && current != document->mainLayer() && document->hitCurrentSelection(lastX, lastY)) {
        // Recorded once at the press, before mouseMove takes the first step.
        document->putUndo(kChangePosition);
        moving = true;
        windowServices().markSelectionLayer(true, current);
        return;
    }
    if (e->button() == Qt::RightButton) {
        if (p && p->isActive()) p->end();
        commitSelection(document);
        document->selectLayer(document->currentIndex() + 1);
    }
}

void LayerMoveTool::mouseMove(QMouseEvent *e, QPainter *)
{
    const int x = int(e->position().x() / zoomX), y = int(e->position().y() / zoomY);
    updateCursor(x, y);
    // the layer moves by the negated step, so it follows the pointer
    if (moving) moveCurrentLayerTo(document, lastX - x, lastY - y, moveBorder());
    lastX = x;
    lastY = y;
}

void LayerMoveTool::mouseRelease(QMouseEvent *, QPainter *)
{
    moving = false;
    if (document) windowServices().markSelectionLayer(false, document->currentLayer());
}

void LayerMoveTool::keyPress(QKeyEvent *e, QPainter *)
{
    if (!document) return;
    const int key = e->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return;
    if (document->hasSelection() == 0) {
        emit scrollBySig(key == Qt::Key_Left ? -20 : key == Qt::Key_Right ? 20 : 0,
                         key == Qt::Key_Up ? -20 : key == Qt::Key_Down ? 20 : 0);
        return;
    }
    if (document->currentLayer() == document->mainLayer()) return;
    // The keypad flag, which some platforms set for arrow keys, is ignored; only Shift by itself
    // gives 10.
    const int step = (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier ? 10 : 1;
    const int dx = key == Qt::Key_Left ? step : key == Qt::Key_Right ? -step : 0;
    const int dy = key == Qt::Key_Up ? step : key == Qt::Key_Down ? -step : 0;
    moveCurrentLayerTo(document, dx, dy, moveBorder());
    lastX += dx;
    lastY += dy;
}
