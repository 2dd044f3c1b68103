/*
 * Turns pointer events into brush strokes, lines, polygons, shapes and measurements. A drawing
 * tool maps each event to image coordinates and has DrawHelper draw with a false last argument
 * while the drawing is open, then with true to finish it. Lines and shapes wipe the draw mask
 * before each redraw, so only the newest state stays in it, while a brush stroke adds up its
 * segments. With no drawing open, the same mask carries the pen footprint, which hideOutline and
 * leaveEvent remove. The measure tool paints its marks with the view's painter instead.
 */
#include "drawtools.h"

#include "brushlist.h"
#include "canvasdraw.h"
#include "drawhelper.h"
#include "drawpanels.h"
#include "iconpath.h"
#include "layer.h"
#include "maskwipe.h"
#include "pictoldoc.h"
#include "toolpanels.h"
#include "windowservices.h"

#include <QtCore/QPointer>
#include <QtGui/QBitmap>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

using maskwipe::imagePoint;
using maskwipe::penPreviewOn;
using maskwipe::penWidthOf;

// Clears the current layer's draw mask (when it is not the main layer) and
// the main layer's, and refreshes the main layer's area: the pen footprint
// goes away.
void clearFootprint(PictolDoc *doc, DrawHelper *h, QPainter *p)
{
    if (!doc) return;
    Layer *current = doc->currentLayer();
    Layer *main = doc->mainLayer();
    // When the current layer is the main layer, the wipe further down already covers it.
    if (current && current != main) maskwipe::wipe(current, p);
    if (!main) return;
    maskwipe::wipe(main, p);
    const QSize s = maskwipe::maskSize(main);
    h->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

// The pen footprint under the pointer at (x, y) for a pen of width w:
// a point for width 0 (or when asked), a 2 x 2 square for width 2, else
// the pen's circle.
void drawFootprint(DrawHelper *h, QPainter *p, int x, int y, int w, bool point)
{
    p->save();
    QPen pen = p->pen();
    pen.setWidth(1);
    p->setPen(pen);
    // An outline drawn with a 1 pixel pen reaches one pixel further than the rectangle's size,
    // hence the w - 1: for w = 5 the circle starts at x - 2 with size 4 and spans 5 pixels.
    if (point || w == 0)
        h->drawLine(p, x, y, x, y, true, true, false);
    else if (w == 2)
        h->drawRect(p, QRect(x - 1, y - 1, 1, 1), true, true, false);
    else
        h->drawEllipse(p, QRect(x - w / 2, y - w / 2, w - 1, w - 1), true, true, false);
    p->restore();
}

// The document and view painter last handed to drawMeasureMarks. The
// document is watched (it may go before the panel); the painter is only
// valid while it draws, so it is forgotten afterwards.
struct MeasureMarks {
    QPointer<PictolDoc> doc;
    QPainter *painter = nullptr;
    // Honoured by LineTool::afterRefresh; drawMeasureMarks itself does not look at it.
    bool hidden = false;
};

// One record for the whole program, created on the first call, so all callers of drawMeasureMarks
// share the same document and painter.
MeasureMarks &marks()
{
    static MeasureMarks m;
    return m;
}

}  // namespace

// ===================== the brush tool =====================

BrushTool::BrushTool(DrawHelper *h, int, PropObject *p, PictolDoc *d)
    : ToolBase(kDrawingTool, p), drawHelper(h), document(d), brushList(PictolBrushList::instance()),
      commonProp(CommonProp::instance())
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcon(QPixmap(iconFilePath("draw-freehand")), tr("Brush"));
    if (p) {
        setHasProperties(true);
        propWidget = qobject_cast<BrushToolProp *>(p->widget());
        if (propWidget) connect(propWidget, &BrushToolProp::stampModeToggle, this, &BrushTool::enableStampMode);
    }
    if (commonProp) connect(commonProp, &CommonProp::setAspectDrawSig, this, &BrushTool::enableAspectDraw);
    setAutoScroll(false);
    // setStampMode tests the old value, so it is set first; the call then only stops stamping in
    // the shared brush list and repaints nothing.
    stampMode = false;
    setStampMode(false);
}

// Stamping and aspect drawing exclude each other: switching stamping on turns aspect drawing off
// here, and enableAspectDraw unticks the stamp box in the other direction.
void BrushTool::setStampMode(bool on)
{
    if (on) {
        if (commonProp) commonProp->setAspectDraw(false);
        brushList->startStamp();
    } else {
        brushList->stopStamp();
    }
    // Still the value from before the call: leaving stamp mode repaints the place where the brush
    // picture last was, while entering it from off needs no repaint.
    if (stampMode && document) document->refreshRect(brushList->brushRect());
    stampMode = on;
}

void BrushTool::enableStampMode(bool on) { setStampMode(on); }

void BrushTool::enableAspectDraw(bool on)
{
    // Reacts to on alone, because setStampMode itself switches aspect drawing off; a signal
    // carrying false must not untick the box that is just being used.
    if (on && propWidget) propWidget->setStampChecked(false);
}

// Keeps the width for the footprint in mouseMove, and wipes the mask because a footprint already
// in it has the old width.
void BrushTool::lineSizeChgSlot(const QPen &pen)
{
    penWidth = pen.width();
    if (document) maskwipe::wipe(document->currentLayer(), nullptr);
}

void BrushTool::activate()
{
    setAutoScroll(false);
    // deactivate ends stamp mode but leaves the box ticked, so coming back to the tool resumes
    // stamping.
    if (propWidget && propWidget->stampChecked()) setStampMode(true);
}

void BrushTool::deactivate() { setStampMode(false); }

void BrushTool::setShown(bool shown)
{
    if (!commonProp) return;
    commonProp->showAspectDraw(shown);
    commonProp->showThickLines(shown);
}

void BrushTool::mousePress(QMouseEvent *e, QPainter *p)
{
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    // a press during a right stroke, and a right press during a left one,
    // is ignored
    if (drawing && (button == Qt::RightButton || e->button() == Qt::RightButton)) return;
    if (stampMode) {
        drawing = true;
        lastX = pt.x(), lastY = pt.y();
        stampBrush(p, pt.x(), pt.y(), false);
        return;
    }
    if (drawing && button == Qt::LeftButton) {
        // a press while a left stroke is open commits it
        drawing = false;
        drawHelper->drawBrushLine(p, lastX, lastY, lastX, lastY, true, true, true);
    }
    button = e->button();
    // A middle press starts nothing, but a left stroke it interrupts has been committed by now.
    if (button == Qt::MiddleButton) return;
    drawing = true;
    lastX = pt.x(), lastY = pt.y();
    // Removes the footprint first, so that it does not become part of the stroke. The line of no
    // length drawn next makes a click without a move leave a dot.
    maskwipe::wipe(document->currentLayer(), p);
    drawHelper->drawBrushLine(p, pt.x(), pt.y(), pt.x(), pt.y(), true, button == Qt::LeftButton, false);
}

void BrushTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    const int x = pt.x(), y = pt.y();
    if (stampMode) {
        lastX = x, lastY = y;
        // Has to be read before setBrushRect replaces it, since the refresh needs both places. The
        // new rectangle is centred on the pointer: a brush 5 wide at x = 10 covers 8 to 12.
        oldStampRect = brushList->brushRect();
        const int bw = brushList->brushWidth(), bh = brushList->brushHeight();
        stampRect = QRect(x - bw / 2, y - bh / 2, bw, bh);
        brushList->setBrushRect(stampRect);
        if (drawing)
            stampBrush(p, x, y, false);
        else
            drawHelper->screenRefresh(oldStampRect, stampRect, 0);
        return;
    }
    if (drawing) {
        // No wipe here, unlike in the line and shape tools: each segment joins the last point to
        // the new one, and together they form the stroke.
        drawHelper->drawBrushLine(p, lastX, lastY, x, y, true, button == Qt::LeftButton, false);
        lastX = x, lastY = y;
        return;
    }
    if (!p || !pointerInside() || shiftDown() || !penPreviewOn()) return;
    maskwipe::wipe(document->currentLayer(), p);
    p->save();
    QPen pen = p->pen();
    pen.setWidth(1);
    p->setPen(pen);
    // Differs from drawFootprint in two widths: 2 gives a small ellipse instead of a square, and 1
    // gives a point.
    const int w = penWidth;
    if (w > 1)
        drawHelper->drawEllipse(p, w == 2 ? QRect(x - 1, y - 1, 1, 1) : QRect(x - w / 2, y - w / 2, w - 1, w - 1),
                                true, true, false);
    else
        drawHelper->drawLine(p, x, y, x, y, true, true, false);
    p->restore();
}

// Finishes at the last point seen by a press or move; the position in the release event is not
// used. After a middle press drawing is false and nothing happens.
void BrushTool::mouseRelease(QMouseEvent *, QPainter *p)
{
    if (!drawing) return;
    if (stampMode) {
        stampBrush(p, lastX, lastY, true);
        drawing = false;
    } else {
        drawing = false;
        drawHelper->drawBrushLine(p, lastX, lastY, lastX, lastY, true, button == Qt::LeftButton, true);
    }
    drawHelper->resetRefreshRects();
}

void BrushTool::wipeOutline(QPainter *p) { clearFootprint(document, drawHelper, p); }

void BrushTool::hideOutline(QPainter *p)
{
    if (penPreviewOn()) wipeOutline(p);
}

void BrushTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    wipeOutline(nullptr);
}

// Merges the brush picture into the current layer on each call, so a drag leaves a trail of stamps
// and the release stamps once more at the last point. The final flag only reaches the refresh at
// the end.
void BrushTool::stampBrush(QPainter *p, int x, int y, bool final)
{
    if (!brushList->brushAvailable() || !document) return;
    Layer *layer = document->currentLayer();
    if (!layer) return;
    const QRect L = layer->rect();
    if (p) p->setBrush(QBrush(Qt::color1, Qt::SolidPattern));
    PictolImage image = brushList->currentBrushImage();
    if (image.isNull()) return;
    QImage mask = brushList->currentBrushQImage();
    // The undo entry is taken before the brush list works on the layer. The picture is fetched
    // again afterwards, because the merge may have changed it.
    if (brushList->mergePending()) {
        document->putUndo(layer, LayerChangeType(12));
        brushList->mergeIntoLayer(layer);
        emit colorTableChanged(layer);
        image = brushList->currentBrushImage();
    }
    const int W = image.width(), H = image.height();
    // S is in the layer's coordinates, D in the document's. With the layer's left edge at 100, x =
    // 110 and W = 8, S starts at 6 and D at 106.
    const QRect S(x - L.left() - W / 2, y - L.top() - H / 2, W, H);
    const QRect D(x - W / 2, y - H / 2, W, H);
    if (p) drawHelper->drawRectDirect(p, D, false, false, false);
    document->mergeLayer(layer, S, &image, &image, false, !mask.isNull(), mask.isNull() ? nullptr : &mask, nullptr,
                         PictolDoc::kMergePaste);
    drawHelper->refreshDirectDraw(D.left(), D.top(), D.width(), D.height(), false, false, final);
}

// ===================== the straight line =====================

StraightLineTool::StraightLineTool(DrawHelper *h, PictolDoc *d, PropObject *props)
    : ToolBase(kDrawingTool, props), drawHelper(h), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcons(QPixmap(iconFilePath("draw-line")), QPixmap(iconFilePath("draw-straight-line")));
    setVariantGroup(0);
    setHasProperties(props != nullptr);
}

void StraightLineTool::activate()
{
    drawing = false;
    startX = startY = endX = endY = 0;
    current = true;
}

void StraightLineTool::deactivate()
{
    current = false;
    ToolBase::deactivate();
}

// Finds the nearest point on the horizontal, the vertical or one of the two diagonals through
// start, comparing squared distances. For an offset of (10, 7) the horizontal is off by 49; the
// diagonal with t = 17 / 2 = 8 is off by 4 + 1 = 5, so the result is start + (8, 8). On a tie the
// earlier candidate stays, the axis before the diagonals.
QPoint StraightLineTool::snapped(QPoint start, QPoint p)
{
    const int dx = p.x() - start.x(), dy = p.y() - start.y();
    QPoint best;
    long bestD;
    if (std::abs(dx) < std::abs(dy)) {
        best = QPoint(start.x(), p.y());
        bestD = long(dx) * dx;
    } else {
        best = QPoint(p.x(), start.y());
        bestD = long(dy) * dy;
    }
    const int t = (dx + dy) / 2;
    const long dt = long(t - dx) * (t - dx) + long(t - dy) * (t - dy);
    if (dt < bestD) {
        best = QPoint(start.x() + t, start.y() + t);
        bestD = dt;
    }
    const int u = (dx - dy) / 2;
    const long du = long(u - dx) * (u - dx) + long(u + dy) * (u + dy);
    if (du < bestD) best = QPoint(start.x() + u, start.y() - u);
    return best;
}

void StraightLineTool::setLinePen(QPainter *p) const
{
    QPen pen = p->pen();
    // halfPen is (width + 2) / 2 in whole numbers, so 1 means a width of 0 or 1 and a width of 2
    // already gives 2. Only such a thin free line gets round ends.
    pen.setCapStyle(!straight && halfPen == 1 ? Qt::RoundCap : Qt::FlatCap);
    p->setPen(pen);
}

void StraightLineTool::mousePress(QMouseEvent *e, QPainter *p)
{
    // A second button pressed during a line is ignored, so lastButton keeps the button that
    // started it and the colour choice cannot change midway.
    if (drawing || !p) return;
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    lastButton = e->button();
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    drawing = true;
    startX = endX = pt.x();
    startY = endY = pt.y();
    halfPen = (penWidthOf(p) + 2) / 2;
    setLinePen(p);
    drawHelper->drawLine(p, pt.x(), pt.y(), pt.x(), pt.y(), true, lastButton == Qt::LeftButton, false);
}

void StraightLineTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    if ((lastButton != Qt::LeftButton && lastButton != Qt::RightButton) || !p) return;
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    // Takes away the line or footprint of the previous move; otherwise each position of the
    // dragged end would stay in the mask.
    maskwipe::wipe(doc->currentLayer(), p);
    if (!drawing) {
        if (pointerInside() && penPreviewOn()) drawFootprint(drawHelper, p, pt.x(), pt.y(), penWidthOf(p), false);
        return;
    }
    const QPoint end = straight ? snapped(QPoint(startX, startY), pt) : pt;
    setLinePen(p);
    drawHelper->drawLine(p, startX, startY, end.x(), end.y(), true, lastButton == Qt::LeftButton, false);
    // Stores the snapped end, so the release commits exactly the line last shown without snapping
    // again.
    endX = end.x(), endY = end.y();
}

void StraightLineTool::mouseRelease(QMouseEvent *, QPainter *p)
{
    if (!drawing || !p) return;
    drawing = false;
    setLinePen(p);
    drawHelper->drawLine(p, startX, startY, endX, endY, true, lastButton == Qt::LeftButton, true);
}

// Goes by current, which activate and deactivate maintain, and ignores the group number. While the
// tool is not in use it keeps its variant and icon, whatever group is being switched.
bool StraightLineTool::switchVariant(int)
{
    if (!current) return false;
    straight = !straight;
    return true;
}

QPixmap StraightLineTool::currentIcon() { return straight ? variantIcon : icon; }

void StraightLineTool::setShown(bool shown)
{
    if (CommonProp *c = CommonProp::instance()) {
        c->showAspectDraw(shown);
        c->showThickLines(shown);
    }
}

// Wipes and refreshes the current layer alone, whether or not the pen preview is on;
// clearFootprint, used by hideOutline, also handles the main layer.
void StraightLineTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    maskwipe::wipe(l, nullptr);
    const QSize s = maskwipe::maskSize(l);
    drawHelper->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

void StraightLineTool::hideOutline(QPainter *p)
{
    if (penPreviewOn()) clearFootprint(doc, drawHelper, p);
}

// ===================== the polyline and the measure tool =====================

LineTool::LineTool(DrawHelper *h, PictolDoc *d, int kind, int type, PropObject *props)
    : ToolBase(type == 2 ? kInteractiveTool : kind, props), type_(type), noBrush(Qt::NoBrush),
      solidBrush(Qt::color1, Qt::SolidPattern), currentBrush(noBrush), drawHelper(h), doc(d)
{
    cursor_ = QCursor(Qt::ArrowCursor);
    // Type 2 is the measure tool, which is created as kInteractiveTool whatever kind was passed.
    // Its group 0 also makes switchVariant refuse it, so it has no filled form.
    if (type == 2) {
        setIcon(QPixmap(iconFilePath("measure")), tr("Measure Tool"));
        panel = props ? qobject_cast<MeasureToolProp *>(props->widget()) : nullptr;
        setVariantGroup(0);
    } else {
        setIcons(QPixmap(iconFilePath("draw-polyline")), QPixmap(iconFilePath("draw-polyline-filled")));
        setVariantGroup(1);
    }
    setHasProperties(props != nullptr);
}

void LineTool::activate()
{
    drawing = false;
    startX = startY = endX = endY = 0;
}

void LineTool::deactivate()
{
    ToolBase::deactivate();
    // An open segment is only a preview, so it is cleared away when the tool is changed; segments
    // already committed are not touched.
    if (type_ == 1 && drawing) {
        drawHelper->clearLineArea(halfPen, startX, startY, endX, endY);
        drawing = false;
    }
}

void LineTool::mousePress(QMouseEvent *e, QPainter *p)
{
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    pointerX = pt.x(), pointerY = pt.y();
    halfPen = (penWidthOf(p) + 2) / 2;
    if (type_ == 2) {
        if (e->button() != Qt::MiddleButton && p) drawHelper->drawLine(p, pt.x(), pt.y(), pt.x(), pt.y(), false, false, false);
        measurePress(e, pt.x(), pt.y());
    }
    else if (p)
        polylinePress(e, p, pt.x(), pt.y());
}

// Handles a drawing that spans several clicks. In the outline variant each further left press
// commits the segment shown so far and opens the next one at the pointer, and a right press drops
// the open segment. In the filled variant left presses add vertices, and a right or middle press
// completes the polygon.
void LineTool::polylinePress(QMouseEvent *e, QPainter *p, int x, int y)
{
    const int b = e->button();
    lastButton = b;
    if (filled == 0) {
        if (b == Qt::MiddleButton) {
            drawing = false;
            return;
        }
        if (drawing && b == Qt::RightButton) {
            drawing = false;
            drawHelper->clearLineArea(halfPen, startX, startY, endX, endY);
            return;
        }
        if (drawing) drawHelper->drawLine(p, startX, startY, endX, endY, true, true, true);
        drawing = true;
        startX = endX = x;
        startY = endY = y;
        drawHelper->drawLine(p, x, y, x, y, false, false, false);
        return;
    }
    // the filled variant: the last vertex follows the pointer
    if (!drawing) {
        // a right or middle press with no polygon in progress does nothing
        if (b == Qt::RightButton || b == Qt::MiddleButton) return;
        fillBrush = &solidBrush;
        // Two vertices from the start: the first is fixed, the second is the loose one that
        // mouseMove keeps at the pointer.
        points = QPolygon(2);
        pointCount = 2;
        points.setPoint(0, x, y);
        points.setPoint(1, x, y);
        drawing = true;
        startX = endX = x;
        startY = endY = y;
        return;
    }
    if (b == Qt::RightButton) {
        maskwipe::wipe(doc->currentLayer(), p);
        p->setBrush(*fillBrush);
        // Leaves out the loose vertex, while a middle press keeps it: after left presses at three
        // places there are 4 points, of which a right press draws 3 and a middle press 4.
        drawHelper->drawPolygon(p, &points, pointCount - 1, true, true, true);
        drawing = false;
        const int w = penWidthOf(p);
        // The bounds still include the loose vertex, so the area covered by the last preview is
        // repainted too; the pen width is added for the outline.
        doc->refreshRect(points.boundingRect().adjusted(-w, -w, w, w));
        return;
    }
    if (b == Qt::MiddleButton) {
        p->setBrush(*fillBrush);
        drawHelper->drawPolygon(p, &points, pointCount, true, true, true);
        drawing = false;
        return;
    }
    // The vertex that followed the pointer stays where it was, and a new loose one is appended at
    // the press.
    ++pointCount;
    if (points.size() < pointCount) points.resize(pointCount);
    points.setPoint(pointCount - 1, x, y);
    startX = endX = x;
    startY = endY = y;
}

void LineTool::measurePress(QMouseEvent *e, int x, int y)
{
    lastButton = e->button();
    if (e->button() == Qt::MiddleButton) return;
    // Start and end are set before the refresh, so marks painted during it already belong to the
    // new measurement.
    drawing = true;
    startX = endX = x;
    startY = endY = y;
    doc->refreshCurrentLayer();
}

void LineTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    pointerX = pt.x(), pointerY = pt.y();
    Layer *layer = doc ? doc->currentLayer() : nullptr;
    if (type_ == 2) {
        if (!drawing) return;
        maskwipe::wipe(layer, p);
        if (panel && layer)
            panel->showLength(pt.x() - startX, pt.y() - startY, layer->image().dpiX(), layer->image().dpiY());
        doc->refreshCurrentLayer();
        endX = pt.x(), endY = pt.y();
        return;
    }
    if (!p) return;
    const int w = penWidthOf(p);
    if (!drawing) {
        // A footprint is shown only for pens wider than 1; the filled variant reduces it to a
        // point.
        if (!pointerInside() || w == 0 || w == 1 || !penPreviewOn()) return;
        maskwipe::wipe(layer, p);
        drawFootprint(drawHelper, p, pt.x(), pt.y(), w, filled == 1);
        return;
    }
    maskwipe::wipe(layer, p);
    const bool fg = lastButton == Qt::LeftButton;
    if (filled == 0) {
        drawHelper->drawLine(p, startX, startY, pt.x(), pt.y(), true, fg, false);
    } else {
        points.setPoint(pointCount - 1, pt);
        // Two points enclose no area yet, so the first edge is shown as a plain line; from the
        // third point on the polygon itself is drawn.
        if (pointCount == 2) {
            drawHelper->drawLine(p, startX, startY, pt.x(), pt.y(), true, fg, false);
        } else {
            QPen pen = p->pen();
            pen.setJoinStyle(Qt::RoundJoin);
            p->setPen(pen);
            p->setBrush(*fillBrush);
            drawHelper->drawPolygon(p, &points, pointCount, true, fg, false);
        }
    }
    // The outline variant commits up to this point at the next press, so the stored end has to
    // match the line just shown.
    endX = pt.x(), endY = pt.y();
}

// Measuring is a single drag and ends here, while a polyline stays open between clicks. The end
// points are kept for afterRefresh.
void LineTool::mouseRelease(QMouseEvent *, QPainter *)
{
    if (type_ == 2) drawing = false;
}

// The two sets of marks can differ during a drag: mouseMove updates pointerX and pointerY before
// it asks for the refresh, but endX and endY only after it.
void LineTool::drawViewContents(QPainter *viewPainter, int, int, int, int)
{
    if (type_ != 2 || !drawing) return;
    drawMeasureMarks(doc, viewPainter, startX, startY, endX, endY, zoomX, zoomY);
    drawMeasureMarks(doc, viewPainter, startX, startY, pointerX, pointerY, zoomX, zoomY);
}

// Does not test drawing, so a finished measurement stays visible after the button is released.
void LineTool::afterRefresh(QPainter *viewPainter)
{
    if (type_ != 2 || measureMarksHidden()) return;
    drawMeasureMarks(doc, viewPainter, startX, startY, endX, endY, zoomX, zoomY);
}

void LineTool::drawPointer(QPainter *viewPainter, int x, int y)
{
    if (type_ != 2) {
        ToolBase::drawPointer(viewPainter, x, y);
        return;
    }
    // The cast gives null when the painter works on something other than a widget, such as a
    // pixmap. The cursor is set only when its shape differs, which spares a call on each repaint.
    if (!viewPainter) return;
    if (auto *w = dynamic_cast<QWidget *>(viewPainter->device()))
        if (w->cursor().shape() != cursor_.shape()) w->setCursor(cursor_);
}

// The tool bar offers the group number to all its tools, so one double click on a group 1 tool
// flips the filled state of the polyline and the shapes together.
bool LineTool::switchVariant(int group)
{
    if (group != 1 || variantGroup() != 1) return false;
    filled = 1 - filled;
    currentBrush = filled ? solidBrush : noBrush;
    return true;
}

QPixmap LineTool::currentIcon() { return filled == 1 ? variantIcon : icon; }

void LineTool::setShown(bool shown)
{
    if (CommonProp *c = CommonProp::instance()) {
        c->showAspectDraw(shown && type_ != 2);
        c->showThickLines(shown && type_ != 2);
    }
}

void LineTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    maskwipe::wipe(l, nullptr);
    const QSize s = maskwipe::maskSize(l);
    drawHelper->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

void LineTool::hideOutline(QPainter *p)
{
    if (penPreviewOn()) clearFootprint(doc, drawHelper, p);
}

void setMeasureMarksHidden(bool hidden) { marks().hidden = hidden; }
bool measureMarksHidden() { return marks().hidden; }

void drawMeasureMarks(PictolDoc *doc, QPainter *painter, int x1, int y1, int x2, int y2, double zoomX,
                      double zoomY)
{
    MeasureMarks &m = marks();
    // A call without a document paints nothing; it refreshes the one last used, if that still
    // exists.
    if (!doc) {
        if (m.doc) m.doc->refreshCurrentLayer();
        return;
    }
    m.doc = doc;
    if (!painter) {
        if (!m.painter) return;
        painter = m.painter;
    } else {
        m.painter = painter;
    }
    if (!painter->isActive()) {
        m.painter = nullptr;
        return;
    }
    painter->save();
    painter->setPen(QPen(QColor(128, 128, 0, 255), 2));
    // Adding 0.5 aims at the middle of the image pixel: x = 10 at zoom 4 gives 42, within the
    // pixel's 40 to 43. The arms of the crosses are added after scaling, so they stay 10 view
    // pixels long at any zoom.
    const int X1 = int((x1 + 0.5) * zoomX), Y1 = int((y1 + 0.5) * zoomY);
    const int X2 = int((x2 + 0.5) * zoomX), Y2 = int((y2 + 0.5) * zoomY);
    painter->drawLine(X1 + 10, Y1, X1 - 10, Y1);
    painter->drawLine(X2 + 10, Y2, X2 - 10, Y2);
    painter->drawLine(X1, Y1 + 10, X1, Y1 - 10);
    painter->drawLine(X2, Y2 + 10, X2, Y2 - 10);
    painter->drawLine(X1, Y1, X2, Y2);
    painter->restore();
    m.painter = nullptr;
}

// ===================== the shape tools =====================

RectTool::RectTool(DrawHelper *h, PictolDoc *d, int kind, int type, PropObject *props)
    : ToolBase(kind, props), type_(type & 3), drawHelper(h), noBrush(Qt::NoBrush),
      solidBrush(Qt::color1, Qt::SolidPattern), currentBrush(noBrush), doc(d)
{
    // Indexed by type_, which the constructor masks with 3 to keep it within the four rows; the
    // second column is the filled variant.
    static const char *const icons[4][2] = {{"draw-rectangle", "draw-rectangle-filled"},
                                            {"draw-square", "draw-square-filled"},
                                            {"draw-ellipse", "draw-ellipse-filled"},
                                            {"draw-circle", "draw-circle-filled"}};
    cursor_ = QCursor(Qt::ArrowCursor);
    setIcons(QPixmap(iconFilePath(icons[type_][0])), QPixmap(iconFilePath(icons[type_][1])));
    setHasProperties(props != nullptr);
    setVariantGroup(1);
    rectPanel = props ? qobject_cast<RectProp *>(props->widget()) : nullptr;
    if (rectPanel) {
        rectPanel->setTool(this);
        rectPanel->setMode(type_ == 0);
    }
}

void RectTool::lineSizeChgSlot(const QPen &pen) { penWidth = pen.width(); }

// The drag start counts as the centre only for the ellipse and the circle; the rectangle and the
// square ignore that setting. Square and circle also take the aspect factors of the document and
// the tool, multiplied together, with 1.0 standing in for a missing document.
QRect RectTool::shapeRect(int x1, int y1, int x2, int y2) const
{
    const double ax = (doc ? doc->aspectX() : 1.0) * aspectX;
    const double ay = (doc ? doc->aspectY() : 1.0) * aspectY;
    const QPoint a(x1, y1), b(x2, y2);
    const bool centred = rectPanel && rectPanel->fromCentre();
    switch (type_) {
    case 0: return rectFromCorners(a, b);
    case 1: return squareFromCorners(a, b, ax, ay);
    case 2: return centred ? centeredRect(a, b) : rectFromCorners(a, b);
    default: return centred ? circleRect(a, b, ax, ay) : squareFromCorners(a, b, ax, ay);
    }
}

void RectTool::drawShape(QPainter *p, QRect r, bool refresh, bool useFg, bool finalDraw)
{
    if (type_ >= 2) {
        drawHelper->drawEllipse(p, r, refresh, useFg, finalDraw);
        return;
    }
    // A rectangle without width or height is drawn as a line: at (5, 5) with width 0 and height 20
    // it runs from (5, 5) to (5, 25).
    if (p->pen().width() == 1 && (r.width() == 0 || r.height() == 0)) {
        drawHelper->drawLine(p, r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), refresh, useFg,
                             finalDraw);
        return;
    }
    // setLeft keeps the right edge in place, so the shape is cut and not shifted: left -5 with
    // width 20 becomes left 0 with width 15.
    if (r.left() < 0) r.setLeft(0);
    drawHelper->drawRect(p, r, refresh, useFg, finalDraw);
}

// Has to run before drawShape: it turns a pen of width 0 into width 1 for rectangles and squares,
// which lets the test for flat rectangles there apply to it. The miter join is set last and
// replaces the bevel join of that new pen.
void RectTool::setUpPen(QPainter *p) const
{
    p->setBrush(currentBrush);
    if (p->pen().width() == 0 && type_ <= 1)
        p->setPen(QPen(QBrush(Qt::color1, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QPen pen = p->pen();
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
}

void RectTool::mousePress(QMouseEvent *e, QPainter *)
{
    if (drawing) return;
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    lastButton = e->button();
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    drawing = true;
    startX = endX = pt.x();
    startY = endY = pt.y();
    if (rectPanel && doc && doc->mainLayer()) {
        // The panel counts from 1 and from the bottom: in a layer 100 high, image row 0 is shown
        // as 100 and row 99 as 1.
        rectPanel->setX1(pt.x() + 1);
        rectPanel->setY1(doc->mainLayer()->rect().height() - pt.y());
    }
}

void RectTool::mouseMove(QMouseEvent *e, QPainter *p)
{
    if (!p || !doc) return;
    const QPoint pt = imagePoint(e, zoomX, zoomY);
    Layer *layer = doc->currentLayer();
    if (!drawing) {
        if (!penPreviewOn() || !pointerInside() || penWidth == 0 || penWidth == 1) return;
        maskwipe::wipe(layer, p);
        drawFootprint(drawHelper, p, pt.x(), pt.y(), penWidth, filled == 1);
        return;
    }
    maskwipe::wipe(layer, p);
    setUpPen(p);
    QPoint second = pt;
    // Overwrites the stored start as well, so the release commits the same full band. When both
    // options are set, full width wins.
    if (type_ == 0 && rectPanel && rectPanel->fullWidth() && layer) {
        startX = 0;
        second = QPoint(layer->image().width(), pt.y());
    } else if (type_ == 0 && rectPanel && rectPanel->fullHeight() && layer) {
        startY = 0;
        second = QPoint(pt.x(), layer->image().height());
    }
    drawShape(p, shapeRect(startX, startY, second.x(), second.y()), true, lastButton == Qt::LeftButton, false);
    endX = second.x(), endY = second.y();
    if (rectPanel && doc->mainLayer()) {
        const int W = doc->mainLayer()->rect().width(), H = doc->mainLayer()->rect().height();
        // Only the panel's figures are limited to the layer; the shape keeps its real end. With W
        // = 200 and endX = 250, ex is 199 and X2 shows 200. The inner max keeps the upper bound
        // from falling below 0, which std::clamp requires.
        const int ex = std::clamp(endX, 0, std::max(0, W - 1)), ey = std::clamp(endY, 0, std::max(0, H - 1));
        rectPanel->setX1(startX + 1);
        rectPanel->setY1(H - startY);
        rectPanel->setX2(ex + 1);
        rectPanel->setY2(H - ey);
        rectPanel->setWidth(std::abs(startX - ex) + 1);
        rectPanel->setHeight(std::abs(startY - ey) + 1);
    }
}

void RectTool::mouseRelease(QMouseEvent *, QPainter *p)
{
    if (!drawing || !p) return;
    drawing = false;
    setUpPen(p);
    drawShape(p, shapeRect(startX, startY, endX, endY), true, lastButton == Qt::LeftButton, true);
    emit clearSize();
}

// Draws the shape from the typed numbers, undoing the conversion made in mouseMove: X1 = 1 is
// column 0, and Y1 equal to the height is row 0.
void RectTool::drawFromPanel()
{
    if (!rectPanel || !doc || !doc->currentLayer() || !doc->mainLayer()) return;
    QBitmap *mask = doc->currentLayer()->drawMask();
    // Qt allows one active painter on a bitmap at a time, so nothing is drawn while another one is
    // working on the mask.
    if (!mask || mask->isNull() || mask->paintingActive()) return;
    const int H = doc->mainLayer()->rect().height();
    startX = rectPanel->x1Value() - 1;
    startY = H - rectPanel->y1Value();
    endX = rectPanel->x2Value() - 1;
    endY = H - rectPanel->y2Value();
    QPainter p(mask);
    PictolDraw::setBitmapPainter(&p);
    p.setBrush(currentBrush);
    // Comes before setUpPen, which adjusts the pen it finds on the painter; the other way round
    // this line would undo its join style and minimum width.
    p.setPen(QPen(Qt::color1, penWidth));
    setUpPen(&p);
    drawShape(&p, shapeRect(startX, startY, endX, endY), true, true, true);
    if (p.isActive()) p.end();
    // The registered painter is a local variable, so the pointer has to be cleared before the
    // function returns.
    PictolDraw::setBitmapPainter(nullptr);
}

// Brush and icon both follow filled, and returning true makes the tool bar fetch the new icon.
bool RectTool::switchVariant(int group)
{
    if (group != 1) return false;
    filled = 1 - filled;
    currentBrush = filled ? solidBrush : noBrush;
    return true;
}

QPixmap RectTool::currentIcon() { return filled == 1 ? variantIcon : icon; }

void RectTool::setShown(bool shown)
{
    CommonProp *c = CommonProp::instance();
    if (!c) return;
    c->showThickLines(type_ <= 1 ? false : shown);
    c->showAspectDraw(shown);
}

void RectTool::leaveEvent(QEvent *e)
{
    ToolBase::leaveEvent(e);
    Layer *l = doc ? doc->currentLayer() : nullptr;
    if (!l) return;
    maskwipe::wipe(l, nullptr);
    const QSize s = maskwipe::maskSize(l);
    drawHelper->refreshDirectDraw(0, 0, s.width(), s.height(), true, true, false);
}

void RectTool::hideOutline(QPainter *p)
{
    if (penPreviewOn()) clearFootprint(doc, drawHelper, p);
}
