// The canvas view: events to signals, painting through the zoomed renderer,
// rescaling and the zoom steps, and the selected-colour display.
#include "canvasview.h"

#include "brushlist.h"
#include "lassocollecting.h"
#include "layer.h"
#include "pictoldoc.h"
#include "screenbuffer.h"
#include "windowservices.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The colour display state, one for the whole program.
uchar highlightIndex = 0;
// Rounds of one second the timed highlight still has to run. highlightColor adds to it and
// highlightSelColor takes one off at each tick.
int highlightExtension = 0;
// The colours from before the timed highlight, meaningful only while timedSavedOn is set. The
// toggled highlight keeps a separate copy with its own flag.
QRgb timedSaved[256];
bool timedSavedOn = false;
QRgb toggledSaved[256];
bool toggledSavedOn = false;
// 0 means no blink is running. It counts the table flips modulo 4, so the fourth flip brings it
// back to 0.
int blinkCount = 0;
// The zoom to go back to from 1:1 and the point stored with it.
double storedZoomX = -1, storedZoomY = -1;
// Kept in contents coordinates at the stored zoom; scale1toggle divides by that zoom to get the
// image pixel.
int storedPointX = 0, storedPointY = 0;
// repaint() asks the next paint to hand its painter on.
bool repaintPending = false;

}  // namespace

// Display mode 0 shows the document and follows its changes. init runs before the signals are
// connected, so the buffer is in place when the first one arrives.
PictolView::PictolView(QWidget *parent, PictolDoc *doc) : ContentsScrollView(parent)
{
    setObjectName("PictolView");
    displayMode = 0;
    document = doc;
    init();
    if (document) {
        connect(document, &PictolDoc::newDocSig, this, &PictolView::documentChangedSlot);
        connect(document, &PictolDoc::mainLayerChanged, this, &PictolView::documentChangedSlot);
    }
}

// Display mode 1 shows the image given to showPreviewImage and has no document, hence the null
// checks on `document` further down.
PictolView::PictolView(QWidget *parent, const char *name) : ContentsScrollView(parent)
{
    setObjectName(QString::fromLocal8Bit(name ? name : ""));
    displayMode = 1;
    init();
}

void PictolView::init()
{
    buffer = screenBuffer();
    brushList = PictolBrushList::instance();
    // A provisional size that holds until the first rescale computes the real one.
    resizeContents(1200, 800);
    // Qt no longer clears the background, so drawContents has to cover its whole rectangle, the
    // grey area beyond the image included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are then reported with no button held as well, which keeps mouseX and mouseY current
    // for zooming around the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &ContentsScrollView::contentsMoving, this, &PictolView::contentsMovingSlot);
    QPalette pal = horizontalScrollBar()->palette();
    pal.setColor(QPalette::Window, Qt::darkGray);
    horizontalScrollBar()->setPalette(pal);
    verticalScrollBar()->setPalette(pal);
}

// The effective scale. With a requested zoom of 2 and a factor of 1.2 the integer view returns the
// rounded 2, the normal view 2.4.
double PictolView::xScale() const { return integerViewOn ? zoomX : reqZoomX * scaleFactorX; }
double PictolView::yScale() const { return integerViewOn ? zoomY : reqZoomY * scaleFactorY; }

void PictolView::setIntegerView(bool on)
{
    if (on == integerViewOn) return;
    integerViewOn = on;
    // The requested zoom stays the same; rescale derives the effective one from it again, now with
    // or without rounding.
    rescale(reqZoomX, reqZoomY, 0, 0, true);
}

void PictolView::setAntialiasView(bool on)
{
    if (on == antialiasViewOn) return;
    antialiasViewOn = on;
    rescale(reqZoomX, reqZoomY, 0, 0, true);
}

// Converts the window's part of the contents to image pixels. At zoom 2, scrolled to 100 in a
// window 400 wide, it starts at 50 and is 200 wide. An image smaller than the window limits the
// size.
QRect PictolView::visibleImageRect() const
{
    return QRect(int(contentsX() / zoomX), int(contentsY() / zoomY),
                 int(std::min(visibleWidth(), contentsW) / zoomX),
                 int(std::min(visibleHeight(), contentsH) / zoomY));
}

void PictolView::hideOutline() { emit hideOutlineSig(); }

// --- rescaling and zoom steps ---

void PictolView::rescale(double zx, double zy, int px, int py, bool centre)
{
    // Callers store the requested zoom before they come here, so a zoom set without an image takes
    // effect once one arrives.
    if (!hasImage) return;
    // Resizing and moving the contents would otherwise be painted one after the other at
    // intermediate positions.
    viewport()->setUpdatesEnabled(false);
    const double oldX = zoomX, oldY = zoomY;
    zoomX = zx * scaleFactorX;
    zoomY = zy * scaleFactorY;
    if (integerViewOn) {
        // Rounds to the nearest whole zoom, 2.4 to 2 and 2.5 to 3. Values below 1 are left alone,
        // as rounding could turn them into 0, which later divisions could not take.
        if (zoomX >= 1) zoomX = int(zoomX + 0.5);
        if (zoomY >= 1) zoomY = int(zoomY + 0.5);
    }
    // The pointer position is in contents coordinates and has to grow with them: 100 at zoom 1
    // becomes 200 at zoom 2.
    mouseX = int(zoomX * mouseX / oldX);
    mouseY = int(zoomY * mouseY / oldY);
    // Read before the contents are resized, because that may move them.
    const int cx = contentsX(), cy = contentsY();
    const double centreX = (cx + std::min(visibleWidth(), contentsW) / 2.0) / oldX;
    const double centreY = (cy + std::min(visibleHeight(), contentsH) / 2.0) / oldY;
    contentsW = int(zoomX * imageWidth);
    contentsH = int(zoomY * imageHeight);
    resizeContents(contentsW, contentsH);
    // Keeps the image point in the middle of the window there, or else the contents point (px, py)
    // at its place. From zoom 1 to 2 with cx = 0 and px = 100, the new position is 200 - 100 =
    // 100, so the point is still 100 from the window's edge.
    if (centre)
        setContentsPos(int(centreX * zoomX) - visibleWidth() / 2, int(centreY * zoomY) - visibleHeight() / 2);
    else
        setContentsPos(cx + int(px / oldX * zoomX) - px, cy + int(py / oldY * zoomY) - py);
    viewport()->setUpdatesEnabled(true);
    // Receivers get the effective zoom here, after factors and rounding; docPropChanged carries
    // the requested one. The repaint follows the signals, so directly connected receivers have
    // already adapted.
    emit zoomChanged(zoomX, zoomY);
    if (document && document->currentLayer()) {
        const PictolImage &img = document->currentLayer()->image();
        emit viewZoomChanged(xScale(), yScale(), img.mulX(), img.mulY());
    }
    emit contentsSizeChanged(contentsW, contentsH);
    emit docPropChanged(reqZoomX, reqZoomY);
    emit scaleFactorChanged();
    repaintContents(false);
}

// Takes the factors as given; the limits of 0.05 and 30 belong to the single steps below.
void PictolView::scale(double zx, double zy, bool centre, int x, int y)
{
    reqZoomX = zx;
    reqZoomY = zy;
    rescale(zx, zy, x, y, centre);
}

void PictolView::scaleUp(int x, int y, bool centre)
{
    const double t = int(reqZoomX * 10) / 10.0;
    // The step depends on the size: 0.5 goes to 0.6, while 1 goes to 2 and 2 to 3.
    const double step = t < 0.2 ? 0.05 : t < 1 ? 0.1 : 1;
    // If one axis would pass the limit neither changes, so the two do not drift apart.
    if (reqZoomX + step > 30 || reqZoomY + step > 30) return;
    reqZoomX += step;
    reqZoomY += step;
    // Two values of -1 stand for the last pointer position.
    if (x == -1 && y == -1)
        rescale(reqZoomX, reqZoomY, mouseX, mouseY, centre);
    else
        rescale(reqZoomX, reqZoomY, x, y, centre);
}

void PictolView::scaleDown(int x, int y, bool centre)
{
    const double t = int(reqZoomX * 10) / 10.0;
    // The comparisons include the bounds, unlike in scaleUp: from 1 the step down has to be 0.1,
    // giving 0.9, since a step of 1 would reach 0.
    const double step = t <= 0.2 ? 0.05 : t <= 1 ? 0.1 : 1;
    if (reqZoomX - step < 0.05 || reqZoomY - step < 0.05) return;
    reqZoomX -= step;
    reqZoomY -= step;
    if (x == -1 && y == -1)
        rescale(reqZoomX, reqZoomY, mouseX, mouseY, centre);
    else
        rescale(reqZoomX, reqZoomY, x, y, centre);
}

// Switches between 1:1 and the zoom used before it. The stored zoom belongs to the whole program,
// so all views share it.
void PictolView::scale1toggle(bool centre, bool restorePoint, int x, int y)
{
    bool showPoint = false;
    // About 1:1 already and a zoom is stored: go back to it. The stored values start at -1, so the
    // first call takes the other branch.
    if (std::fabs(reqZoomX - 1) <= 0.01 && std::fabs(reqZoomY - 1) <= 0.01 && storedZoomX > 0 &&
        storedZoomY > 0) {
        reqZoomX = storedZoomX;
        reqZoomY = storedZoomY;
        if (restorePoint) {
            // Turns the stored contents point into an image pixel: 800 at zoom 4 is pixel 200.
            x = int(storedPointX / storedZoomX);
            y = int(storedPointY / storedZoomY);
            centre = false;
            showPoint = true;
        }
    } else {
        storedZoomX = reqZoomX;
        storedZoomY = reqZoomY;
        storedPointX = x;
        storedPointY = y;
        reqZoomX = reqZoomY = 1;
    }
    rescale(reqZoomX, reqZoomY, x, y, centre);
    // Has to follow the rescale, because setVisible works with the new zoom and contents size.
    if (showPoint) setVisible(QRect(x, y, 10, 10));
}

// The out parameter must not be null, as it is written in every case. It is false only when there
// is no main layer.
QSize PictolView::mainLayerSize(bool *ok) const
{
    *ok = false;
    Layer *main = document ? document->mainLayer() : nullptr;
    if (!main) return QSize();
    *ok = true;
    // The rectangle of a tiled layer stands for the area its repeats fill, the image for a single
    // tile.
    return main->isTiled() ? main->rect().size() : QSize(main->image().width(), main->image().height());
}

void PictolView::fitToWindow()
{
    if (!hasImage) return;
    bool ok = false;
    QSize s = displayMode == 1 && previewImage ? QSize(previewImage->width(), previewImage->height())
                                               : mainLayerSize(&ok);
    // Also catches a missing main layer, whose default QSize is -1 by -1, before the divisions
    // below.
    if (s.width() < 1 || s.height() < 1) return;
    const float vw = float(visibleWidth()), vh = float(visibleHeight());
    float z;
    // The smaller ratio lets both directions fit: a window of 800 by 600 and an image of 1600 by
    // 600 give min(0.5, 1) = 0.5.
    if (integerViewOn)
        z = std::min(vw / float(s.width()), vh / float(s.height()));
    else
        z = std::min(float(vw / (s.width() * scaleFactorX)), float(vh / (s.height() * scaleFactorY)));
    reqZoomX = reqZoomY = z;
    rescale(z, z, 0, 0, false);
}

// Takes image coordinates and scrolls no further than needed. With the window showing 0 to 800 and
// the right edge at 900, it moves by 100.
void PictolView::setVisible(QRect r)
{
    const int x0 = int(r.left() * zoomX), x1 = int(r.right() * zoomX);
    const int y0 = int(r.top() * zoomY), y1 = int(r.bottom() * zoomY);
    // A rectangle larger than the window cannot be shown whole, so the position is left as it is.
    if (visibleWidth() < x1 - x0 || visibleHeight() < y1 - y0) return;
    if (x0 < contentsX())
        scrollBy(x0 - contentsX(), 0);
    else if (contentsX() + visibleWidth() < x1)
        scrollBy(x1 - contentsX() - visibleWidth(), 0);
    if (y0 < contentsY())
        scrollBy(0, y0 - contentsY());
    else if (contentsY() + visibleHeight() < y1)
        scrollBy(0, y1 - contentsY() - visibleHeight());
}

void PictolView::scaleFactorSlot(double fx, double fy)
{
    prevScaleFactorX = scaleFactorX;
    prevScaleFactorY = scaleFactorY;
    // A factor of 0 counts as 1, since the product becomes the zoom that rescale and the painting
    // divide by.
    scaleFactorX = fx == 0 ? 1 : fx;
    scaleFactorY = fy == 0 ? 1 : fy;
    rescale(reqZoomX, reqZoomY, 0, 0, true);
}

// --- simple slots ---

void PictolView::setViewCur(QCursor &cursor)
{
    // A wait cursor set by a running operation keeps its place.
    if (QCursor *c = QApplication::overrideCursor(); c && c->shape() == Qt::WaitCursor) return;
    viewport()->setCursor(cursor);
    // Adds an entry to the application's stack of override cursors; unsetViewCur takes one off
    // again.
    QApplication::setOverrideCursor(cursor);
}

void PictolView::unsetViewCur()
{
    viewport()->unsetCursor();
    QApplication::restoreOverrideCursor();
}

void PictolView::refresh(int x, int y, int w, int h)
{
    // Four times -1 asks for the whole visible part; other values are contents coordinates.
    if (x == -1 && y == -1 && w == -1 && h == -1)
        repaintContents(contentsX(), contentsY(), visibleWidth(), visibleHeight(), true);
    else
        repaintContents(x, y, w, h, true);
}

void PictolView::setAutoScroll(bool on) { autoScroll = on; }

void PictolView::documentChangedSlot()
{
    if (displayMode != 0) return;
    bool ok = false;
    const QSize s = mainLayerSize(&ok);
    if (!ok) return;
    // A main layer with an empty image turns the view off: events are then ignored and painting
    // gives plain grey.
    if (document->mainLayer()->image().isNull()) {
        hasImage = false;
        return;
    }
    // Has to be set before rescale, which returns at once without an image.
    hasImage = true;
    imageWidth = s.width();
    imageHeight = s.height();
    rescale(reqZoomX, reqZoomY, 0, 0, true);
    emit initView();
}

void PictolView::showGrid(bool on)
{
    gridShown = on;
    // Below zoom 3 in either direction no repaint is asked for; the flag is kept and handed to the
    // renderer at the next paint.
    if (zoomX >= 3 && zoomY >= 3) repaintContents(false);
}

void PictolView::showGrid2(bool on)
{
    grid2Shown = on;
    if (zoomX >= 3 && zoomY >= 3) repaintContents(false);
}

void PictolView::setGridColor(uchar grey) { buffer->gridGrey = grey; }

void PictolView::setGridSize(int x, int y)
{
    buffer->gridX = x;
    buffer->gridY = y;
}

void PictolView::repaint()
{
    if (!hasImage) return;
    // A widget paints only inside its paint event: the next one hands its
    // painter, translated to contents coordinates, to repaintSig.
    repaintPending = true;
    repaintContents(false);
}

void PictolView::repaintGuideSlot() { emit repaintGuideSig(); }

void PictolView::contentsMovingSlot(int x, int y)
{
    offsetX = x;
    offsetY = y;
    emit viewOffsetChanged(x, y);
}

void PictolView::showPreviewImage(PictolImage *image)
{
    if (displayMode != 1) return;
    if (!image || image->isNull()) {
        hasImage = false;
        repaintContents(true);
        return;
    }
    // Just the pointer is kept and painting reads through it, so the image has to stay alive while
    // it is shown.
    previewImage = image;
    hasImage = true;
    imageWidth = image->width();
    imageHeight = image->height();
    rescale(reqZoomX, reqZoomY, 0, 0, false);
    emit initView();
}

// --- events ---

void PictolView::contentsMousePressEvent(QMouseEvent *e)
{
    if (!hasImage) return;
    if (e->button() == Qt::LeftButton) leftDown = true;
    if (e->button() == Qt::RightButton) rightDown = true;
    emit mousePressSig(e);
}

void PictolView::contentsMouseReleaseEvent(QMouseEvent *e)
{
    if (!hasImage) return;
    if (e->button() == Qt::LeftButton) leftDown = false;
    if (e->button() == Qt::RightButton) rightDown = false;
    emit mouseReleaseSig(e);
}

void PictolView::contentsMouseDoubleClickEvent(QMouseEvent *e)
{
    if (!hasImage) return;
    emit mouseDoubleClickSig(e);
}

void PictolView::contentsMouseMoveEvent(QMouseEvent *e)
{
    if (!hasImage) return;
    // These are contents coordinates, so they are compared with the scroll position plus the
    // window size.
    mouseX = int(e->position().x());
    mouseY = int(e->position().y());
    const bool held = leftDown || rightDown;
    // Scrolling at the edge normally needs a button held. While a lasso is collecting it is the
    // reverse, and the view scrolls with no button down.
    if (autoScroll && (lassoCollecting ? !held : held)) {
        const int x = mouseX, y = mouseY, m = 5;
        // Starts 5 pixels before the edge and gets faster further out. In a window showing 0 to
        // 800, x = 798 scrolls by 3 and x = 820 by 25.
        if (x > contentsX() + visibleWidth() - m)
            scrollBy(std::abs(contentsX() + visibleWidth() - x - m), 0);
        else if (x < contentsX() + m)
            scrollBy(-std::abs(contentsX() - x + m), 0);
        if (y > contentsY() + visibleHeight() - m)
            scrollBy(0, std::abs(contentsY() + visibleHeight() - y - m));
        else if (y < contentsY() + m)
            scrollBy(0, -std::abs(contentsY() - y + m));
    }
    emit mouseMoveSig(e);
}

void PictolView::viewportEnter(QEvent *e)
{
    // During a drag the pointer may cross the window's edge freely; enter and leave are passed on
    // only with neither button held.
    if (!leftDown && !rightDown) emit enterEventSig(e);
}

void PictolView::viewportLeave(QEvent *e)
{
    if (!leftDown && !rightDown) emit leaveEventSig(e);
}

void PictolView::contentsWheelEvent(QWheelEvent *e)
{
    if (!hasImage) return;
    // Falls back to the horizontal movement when there is no vertical one.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    // Compares the whole modifier set, so Ctrl together with Shift goes to the base class and
    // scrolls there.
    if (e->modifiers() == Qt::ControlModifier) {
        // The outline is hidden while the old zoom still applies.
        hideOutline();
        if (delta > 0)
            scaleUp(-1, -1, false);
        else
            scaleDown(-1, -1, false);
        e->accept();
    } else if (e->modifiers() == Qt::ShiftModifier) {
        scrollBy(-delta, 0);
        e->accept();
    } else {
        ContentsScrollView::contentsWheelEvent(e);
    }
}

void PictolView::keyPressEvent(QKeyEvent *e)
{
    if (!hasImage) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Receivers see the key before the view acts on it, and they see the keys handled below as
    // well.
    emit keyPressSig(e);
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_PageUp:
        if (ctrl) scrollBy(-visibleWidth(), 0); else scrollBy(0, -visibleHeight());
        break;
    case Qt::Key_PageDown:
        if (ctrl) scrollBy(visibleWidth(), 0); else scrollBy(0, visibleHeight());
        break;
    case Qt::Key_Home: setContentsPos(0, 0); break;
    case Qt::Key_End: scrollBy(contentsW, contentsH); break;
    case Qt::Key_Asterisk: highlightColor(false); break;
    case Qt::Key_Slash: highlightColor(true); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier. It is masked out so that Shift is
        // recognised for both keys.
        if (document && document->currentLayer()) blinkColor((e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier);
        break;
    default: break;
    }
    QWidget::keyPressEvent(e);
}

void PictolView::keyReleaseEvent(QKeyEvent *e)
{
    if (hasImage) emit keyReleaseSig(e);
    QWidget::keyReleaseEvent(e);
}

// --- painting ---

void PictolView::drawContents(QPainter *p, int x, int y, int w, int h)
{
    const bool doc = displayMode == 0 && document;
    const bool preview = displayMode == 1 && previewImage;
    if (!hasImage || (!doc && !preview) || contentsW < x || contentsH < y) {
        p->fillRect(x, y, w, h, Qt::gray);
        return;
    }
    if (doc) emit beforeRefresh(p);
    // The part of the rectangle that lies on the image; what remains is filled grey at the end.
    const int w2 = std::max(0, std::min(w, contentsW - x)), h2 = std::max(0, std::min(h, contentsH - y));
    // Widens the area to whole image pixels, since the renderer starts at pixel borders. At zoom
    // 3, x = 10 lies in pixel 3 and gives X0 = 9; an end at 20 lies in pixel 6 and gives X1 = 21,
    // at most contentsW.
    const int X0 = int(zoomX * int(x / zoomX)), Y0 = int(zoomY * int(y / zoomY));
    const int X1 = std::min(contentsW, int(zoomX * (int((x + w2) / zoomX) + 1)));
    const int Y1 = std::min(contentsH, int(zoomY * (int((y + h2) / zoomY) + 1)));
    if (doc) {
        drawZoomedDocument(buffer, document, p, X0, Y0, X1 - X0, Y1 - Y0, zoomX, zoomY, gridShown,
                           grid2Shown, antialiasViewOn || windowServices().antialiasView());
        Layer *main = document->mainLayer();
        bool drew = false;
        if (main && main->isTiled() && main->showRepeatGrid()) {
            Layer::setRepeatGridPen(p, zoomX);  // grey, dashed, at least 2 wide
            main->drawRepeatGrid(p, QRect(contentsX(), contentsY(), contentsW, contentsH), zoomX, zoomY);
            drew = true;
        }
        // Starts at 1, so the layer at index 0 gets no outline.
        for (int i = 1; i < document->layerCount(); ++i) {
            Layer *l = document->layer(i);
            if (!l) continue;
            l->drawOutline(p, zoomX, zoomY, i == document->currentIndex(), document->marchingAntsPhase());
            // Each outline starts from the default pen, whatever the one before it left set.
            p->setPen(QPen());
            drew = true;
        }
        if (drew) p->setPen(QPen());
    } else {
        // a preview (print, drawing in repeat) averages as the main
        // window's view does, which is what sets the display
        drawZoomedPreview(buffer, previewImage, 0, 0, p, X0, Y0, X1 - X0, Y1 - Y0, zoomX, zoomY,
                          antialiasViewOn || windowServices().antialiasView());
    }
    // Needed because the viewport is marked opaque: without it old pixels would remain beside the
    // image.
    if (w2 < w) p->fillRect(x + w2, y, w - w2, h, Qt::gray);
    if (h2 < h) p->fillRect(x, y + h2, w, h - h2, Qt::gray);
    if (!doc) return;
    emit drawContentsSig(p, x, y, w, h);
    emit afterRefresh(p);
    if (repaintPending) {
        // Cleared before the signal, so a receiver that calls repaint() again gets its own turn at
        // the next paint.
        repaintPending = false;
        emit repaintSig(p);
    }
}

// --- the selected colour ---

int PictolView::blinkStep() { return blinkCount; }
bool PictolView::timedHighlightOn() { return timedSavedOn; }
bool PictolView::toggledHighlightOn() { return toggledSavedOn; }

void PictolView::resetColorDisplayState()
{
    blinkCount = 0;
    // The saved tables are simply forgotten; no layer gets its colours back from here.
    timedSavedOn = toggledSavedOn = false;
    highlightExtension = 0;
    storedZoomX = storedZoomY = -1;
}

// The colour display changes the colour table, so a layer that is empty or not indexed counts as
// none.
Layer *PictolView::indexedCurrentLayer() const
{
    Layer *l = document ? document->currentLayer() : nullptr;
    return l && !l->image().isNull() && l->image().type() == kIndexed ? l : nullptr;
}

// Searches row by row from the top and stops at the first pixel whose index is marked. `at` is
// written only on success.
bool PictolView::findMarked(Layer *l, const bool marked[256], QPoint *at) const
{
    const PictolImage &img = l->image();
    for (int y = 0; y < img.height(); ++y) {
        const uint8 *row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (marked[row[x]]) {
                *at = QPoint(x, y);
                return true;
            }
    }
    return false;
}

void PictolView::blinkColor(bool scrollTo)
{
    Layer *l = indexedCurrentLayer();
    if (!l) return;
    // A second blink would mix its flips with the running ones, so it is turned down with a beep.
    if (blinkCount != 0) {
        QApplication::beep();
        return;
    }
    bool marked[256];
    for (int i = 0; i < 256; ++i) marked[i] = l->protectedColors()[i] != 0;
    // The mask keeps the index within the 256 entries.
    marked[l->fgIndex() & 255] = true;
    QPoint at;
    if (!findMarked(l, marked, &at)) {
        QApplication::beep();
        return;
    }
    // Remembered for the whole blink, so that a change of foreground colour does not leave an
    // entry flipped an odd number of times.
    highlightIndex = uchar(l->fgIndex());
    if (scrollTo) setVisible(QRect(at, QSize(10, 10)));
    refreshSelColor();
    // With the call above this makes four flips, and an even number puts the colours back.
    for (int ms : {250, 500, 750}) QTimer::singleShot(ms, this, &PictolView::refreshSelColor);
}

void PictolView::refreshSelColor()
{
    Layer *l = indexedCurrentLayer();
    if (!l) {
        blinkCount = 0;
        return;
    }
    QRgb *table = l->image().colorTable();
    // Flips the top bit of each channel: 0x20 becomes 0xA0, and the next flip makes it 0x20 again.
    // That is why no copy of the table is needed here.
    for (int i = 0; i < 256; ++i)
        if (i == highlightIndex || l->protectedColors()[i]) table[i] ^= 0x808080;
    document->refreshCurrentLayer();
    blinkCount = (blinkCount + 1) % 4;
}

void PictolView::highlightColor(bool toggle)
{
    Layer *l = indexedCurrentLayer();
    if (!l) return;
    // Asking again while the timed highlight is on adds a second to it and leaves its colours
    // alone.
    if (timedSavedOn && !toggle) {
        ++highlightExtension;
        return;
    }
    bool marked[256] = {};
    marked[l->fgIndex() & 255] = true;
    QPoint at;
    // The foreground colour occurs nowhere in the layer, so there is nothing to highlight.
    if (!findMarked(l, marked, &at)) {
        QApplication::beep();
        return;
    }
    highlightIndex = uchar(l->fgIndex());
    if (toggle)
        toggleHighlightSelColor();
    else
        highlightSelColor();
}

void PictolView::replaceColours(Layer *l)
{
    QRgb *table = l->image().colorTable();
    // Read before the loop, which overwrites this entry too.
    const QRgb h = table[highlightIndex];
    const int r = qRed(h), g = qGreen(h), b = qBlue(h);
    // The weights add up to 1020, so for greys the border lies between 64 (65280) and 65 (66300).
    const bool light = 305 * r + 510 * g + 205 * b >= 66048;
    for (int i = 0; i < 256; ++i) {
        const QRgb c = table[i];
        const int cr = qRed(c), cg = qGreen(c), cb = qBlue(c);
        // Marked entries move a quarter of the way to white or black, the others are pushed
        // towards the opposite end. For a light colour a marked 200 becomes 214 and another 200
        // becomes 40; for a dark one, 40 becomes 30 or 212.
        const bool marked = i == highlightIndex || l->protectedColors()[i];
        if (light)
            table[i] = marked ? qRgb(255 - int((255 - cr) * 0.75), 255 - int((255 - cg) * 0.75),
                                     255 - int((255 - cb) * 0.75))
                              : qRgb(cr / 5, cg / 5, cb / 5);
        else
            table[i] = marked ? qRgb(int(cr * 0.75), int(cg * 0.75), int(cb * 0.75))
                              : qRgb(255 - (255 - cr) / 5, 255 - (255 - cg) / 5, 255 - (255 - cb) / 5);
    }
}

// Starts the timed highlight and is also its own timer callback. The first call sets one round,
// the tick after one second uses it up, and the tick after two restores the colours. Each added
// round delays that by a second.
void PictolView::highlightSelColor()
{
    Layer *l = indexedCurrentLayer();
    bool rearm = false;
    if (highlightExtension > 0) {
        --highlightExtension;
        rearm = true;
    } else if (timedSavedOn) {
        // The flag is cleared even if the current layer is no longer indexed, so the timer chain
        // ends either way.
        if (l) std::memcpy(l->image().colorTable(), timedSaved, sizeof timedSaved);
        timedSavedOn = false;
        if (l) document->refreshCurrentLayer();
        highlightExtension = 0;
    } else {
        if (!l) return;
        // The copy has to be made before replaceColours overwrites the table.
        std::memcpy(timedSaved, l->image().colorTable(), sizeof timedSaved);
        replaceColours(l);
        timedSavedOn = true;
        document->refreshCurrentLayer();
        ++highlightExtension;
        rearm = true;
    }
    if (rearm) QTimer::singleShot(1000, this, &PictolView::highlightSelColor);
}

void PictolView::toggleHighlightSelColor()
{
    Layer *l = indexedCurrentLayer();
    if (!l) return;
    if (toggledSavedOn) {
        // The second call puts the saved colours back and takes no undo step.
        std::memcpy(l->image().colorTable(), toggledSaved, sizeof toggledSaved);
        toggledSavedOn = false;
        document->refreshCurrentLayer();
        return;
    }
    // The undo step comes before the table is changed, so it is taken with the normal colours.
    document->putUndo(kChangeImage);
    std::memcpy(toggledSaved, l->image().colorTable(), sizeof toggledSaved);
    replaceColours(l);
    toggledSavedOn = true;
    document->refreshCurrentLayer();
}
