/*
 * Turns presses and moves into a point list, hands the closed list to the document as a new layer,
 * and from then on moves that layer. The value of floating picks the mode: 0 collects points, 1
 * moves the layer; updateState sets it anew from the document on activation and whenever the layer
 * changes. Moves with a held button go to addPoint, others to trackPointer, whose hit test decides
 * what the next press does.
 */
#include "lassotool.h"

#include "iconpath.h"
#include "lassocollecting.h"
#include "layer.h"
#include "layerchange.h"
#include "pictoldoc.h"
#include "selecttool.h"
#include "toolhelpers.h"
#include "windowservices.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

FreeHandSelect::FreeHandSelect(int kind, PictolDoc *d, PropObject *p) : ToolBase(kind, p), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath("select-lasso")), tr("Select"));
    setHasProperties(p != nullptr);
    if (doc) connect(doc, &PictolDoc::layerChanged, this, &FreeHandSelect::layerChangedSlot);
}

void FreeHandSelect::layerChangedSlot(Layer *) { updateState(); }

// Follows the document, because a selection can appear or vanish without this tool's doing. With a
// selection, border scrolling needs a held button again, so the program-wide flag is cleared.
void FreeHandSelect::updateState()
{
    if (currentSelectionType(doc) != 0) {
        floating = 1;
        hasSelection = true;
        setAutoScroll(true);
        lassoCollecting = false;
    } else {
        floating = 0;
        hasSelection = false;
        collecting = false;
    }
}

void FreeHandSelect::activate()
{
    ToolBase::activate();
    updateState();
}

void FreeHandSelect::deactivate()
{
    ToolBase::deactivate();
    dropPolygon();
    // Forgets the sent shape, so that the next sendCursor emits even when the shape is the same as
    // before.
    sentShape = -1;
    emit unsetCursor();
}

bool FreeHandSelect::insideMainLayer(QPoint pt) const
{
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    return main && main->rect().contains(pt);
}

// Divides by the zoom and cuts off the fraction: at zoom 4, view x 12 to 15 all give image x 3.
QPoint FreeHandSelect::imagePos(const QMouseEvent *e) const
{
    return QPoint(int(e->position().x() / zoomX), int(e->position().y() / zoomY));
}

void FreeHandSelect::sendCursor(QCursor &c)
{
    if (int(c.shape()) == sentShape) return;
    sentShape = int(c.shape());
    emit setCursor(c);
}

void FreeHandSelect::mousePress(QMouseEvent *e, QPainter *p)
{
    if (!doc || !doc->currentLayer()) return;
    const QPoint pt = imagePos(e);
    viewPos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && insideMainLayer(pt)) {
        dragging = true;
        windowServices().markSelectionLayer(true, doc->currentLayer());
    } else if (e->button() == Qt::RightButton) {
        rightPressed = true;
    }
    if (floating == 0) {
        if (dragging) {
            if (!collecting) firstPoint = pt;
            collecting = true;
            prevPoint = lastPoint = pt;
            addPoint(pt);
            lassoCollecting = true;
        } else if (rightPressed && collecting) {
            // Fewer than three points enclose no area and are given up. Otherwise the first point
            // is appended again to close the outline: (0,0), (9,0), (9,9) become four points
            // ending in (0,0).
            if (pointList.size() < 3) {
                forgetPoints();
            } else {
                lastPoint = prevPoint;
                addPoint(firstPoint);
                closePolygon();
            }
        }
        return;
    }
    lastPoint = pt;
    // overSelection comes from the last move without a left drag, not from this press. The
    // position is recorded here, before addPoint takes the first step.
    if (overSelection == 0) {
        doc->putUndo(kChangePosition);
    } else if (rightPressed) {
        if (p && p->isActive()) p->end();
        commitSelection(doc);
        doc->selectLayer(doc->currentIndex() + 1);
    }
    lassoCollecting = false;
}

void FreeHandSelect::mouseMove(QMouseEvent *e, QPainter *)
{
    const Layer *main = doc ? doc->mainLayer() : nullptr;
    if (!main) return;
    viewPos = e->position().toPoint();
    const QPoint raw = imagePos(e);
    // Keeps a drag past the edge on the border pixels: at width 100, x 130 becomes 99. The inner
    // max holds the upper bound at 0 or more, since std::clamp needs it not to be below the lower
    // one.
    const QPoint pt(std::clamp(raw.x(), 0, std::max(0, main->rect().width() - 1)),
                    std::clamp(raw.y(), 0, std::max(0, main->rect().height() - 1)));
    if (dragging)
        addPoint(pt);
    else
        trackPointer(pt);
    doc->refreshCurrentLayer();
}

// Storing pt at the end makes the next difference cover just one step. A drag that began outside
// the mask changes neither the list nor the layer.
void FreeHandSelect::addPoint(QPoint pt)
{
    if (floating == 0) {
        pointList.push_back(pt);
    } else if (overSelection == 0) {
        // the layer moves by the negated step, so it follows the pointer
        moveCurrentLayerTo(doc, lastPoint.x() - pt.x(), lastPoint.y() - pt.y(), selectionPenWidth(zoomX));
        doc->setCurrentLayerKind(false);
    }
    prevPoint = lastPoint = pt;
}

// While collecting, only lastPoint moves; prevPoint stays on the last corner, and the two span the
// line of drawSegment. The mask is not tested during a drag, so overSelection holds even if the
// pointer leaves the mask.
void FreeHandSelect::trackPointer(QPoint pt)
{
    if (floating == 0 && collecting) {
        lastPoint = pt;
    } else if (floating == 1 && hasSelection) {
        const bool over = doc->hitCurrentSelection(pt.x(), pt.y());
        overSelection = over ? 0 : 1;
        sendCursor(over ? moveCursor : cursor_);
    }
}

// Leaves collecting and the points alone: a release ends one stroke or click, not the polygon.
void FreeHandSelect::mouseRelease(QMouseEvent *e, QPainter *)
{
    viewPos = e->position().toPoint();
    dragging = rightPressed = false;
    if (doc) windowServices().markSelectionLayer(false, doc->currentLayer());
}

void FreeHandSelect::forgetPoints()
{
    const QRect area = QPolygon(QList<QPoint>(pointList.begin(), pointList.end())).boundingRect();
    pointList.clear();
    collecting = false;
    lassoCollecting = false;
    if (doc && !area.isEmpty()) doc->refreshRect(area);
}

void FreeHandSelect::closePolygon()
{
    polygon = QPolygon(QList<QPoint>(pointList.begin(), pointList.end()));
    // at the layer limit the document refuses: nothing is recorded and the
    // collected points are given up
    const int before = doc->layerCount();
    doc->addPolygonLayer(polygon, Layer::kRegion, Layer::kShapePolygon);
    if (doc->layerCount() == before) {
        forgetPoints();
        selectionBeep();
        return;
    }
    pointList.clear();
    // An empty layer is taken out again, and the method returns before the undo record and the
    // switch to floating.
    if (doc->deleteCurrentIfEmpty()) {
        collecting = false;
        lassoCollecting = false;
        return;
    }
    doc->putUndo(kChangeNewLayer);
    collecting = false;
    floating = 1;
    hasSelection = true;
}

void FreeHandSelect::dropPolygon()
{
    if (floating == 0) {
        if (pointList.empty()) return;
        // Copied before forgetPoints empties the list, so lastPolygon still returns the unfinished
        // outline.
        polygon = QPolygon(QList<QPoint>(pointList.begin(), pointList.end()));
        forgetPoints();
    }
    if (doc) doc->setCurrentLayerKind(false);
}

void FreeHandSelect::keyPress(QKeyEvent *e, QPainter *)
{
    if (!doc) return;
    const int key = e->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return;
    if (currentSelectionType(doc) == 0) {
        emit scrollBySig(key == Qt::Key_Left ? -20 : key == Qt::Key_Right ? 20 : 0,
                         key == Qt::Key_Up ? -20 : key == Qt::Key_Down ? 20 : 0);
        return;
    }
    if (floating != 1) return;
    // Some platforms set the keypad flag for arrow keys, so it is masked out. Shift alone gives 10
    // pixels, Shift with Ctrl gives 1. Left is positive below because the layer moves by the
    // negated step.
    const int step = (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier ? 10 : 1;
    const int dx = key == Qt::Key_Left ? step : key == Qt::Key_Right ? -step : 0;
    const int dy = key == Qt::Key_Up ? step : key == Qt::Key_Down ? -step : 0;
    moveCurrentLayerTo(doc, dx, dy, selectionPenWidth(zoomX));
    lastPoint += QPoint(dx, dy);
}

void FreeHandSelect::drawPolyline(QPainter *viewPainter)
{
    if (floating != 0 || pointList.empty()) return;
    QPainterPath path;
    auto corner = [this](QPoint q) { return QPointF(int(q.x() * zoomX), int(q.y() * zoomY)); };
    path.moveTo(corner(pointList.front()));
    for (size_t i = 1; i < pointList.size(); ++i) path.lineTo(corner(pointList[i]));
    drawSelectionPens(viewPainter, zoomX, [&](QPainter *p) { p->drawPath(path); });
}

// Joins pixel centres, while drawPolyline uses upper left corners: at zoom 4, x 3 gives 12 + 2 =
// 14 here and 12 there.
void FreeHandSelect::drawSegment(QPainter *viewPainter)
{
    auto centre = [this](QPoint q) {
        return QPoint(int(zoomX * q.x()) + int(zoomX * 0.5), int(zoomY * q.y()) + int(zoomY * 0.5));
    };
    const QPoint a = centre(prevPoint), b = centre(lastPoint);
    drawSelectionPens(viewPainter, zoomX, [&](QPainter *p) { p->drawLine(a, b); });
}

void FreeHandSelect::beforeRefresh(QPainter *viewPainter)
{
    if (floating != 0 || !collecting) return;
    drawPolyline(viewPainter);
    drawSegment(viewPainter);
}

void FreeHandSelect::afterRefresh(QPainter *viewPainter) { beforeRefresh(viewPainter); }

void FreeHandSelect::drawViewContents(QPainter *viewPainter, int, int, int, int) { drawPolyline(viewPainter); }
