/*
 * Selects an area by colour and moves the resulting selection with the mouse or the arrow keys. A
 * left release with nothing floating runs select(), which fills a one-bit mask from the clicked
 * pixel, either connected or over the whole layer, and has the document make a new layer from it.
 * hasSelection and floating, re-read from the document by updateState(), decide whether input
 * selects, moves or commits. A drag turns floating on, so its release does not select again. The
 * panel supplies tolerance, neighbourhood and the background stop.
 */
#include "wandtool.h"

#include "drawhelper.h"
#include "filltool.h"
#include "iconpath.h"
#include "layer.h"
#include "messages.h"
#include "pictoldoc.h"
#include "seedfill.h"
#include "toolhelpers.h"
#include "windowservices.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The lowest bit is the leftmost pixel, as Format_MonoLSB requires: x = 10 is bit 2 of byte 1.
// Neither helper checks bounds, so callers must pass points inside the mask.
inline bool wandBitAt(const QImage &m, int x, int y) { return (m.constScanLine(y)[x >> 3] >> (x & 7)) & 1; }
inline void wandSetBit(QImage &m, int x, int y) { m.scanLine(y)[x >> 3] |= uchar(1u << (x & 7)); }

void endWandPainter(QPainter *p)
{
    // Called before the document is changed on release; a null or already ended painter is
    // accepted.
    if (p && p->isActive()) p->end();
}

}  // namespace

// ---------------------------------------------------------------- panel --

MagicToolProp::MagicToolProp(QWidget *parent, const char *name, QWidget *extra) : QWidget(parent), extra_(extra)
{
    setObjectName(QString::fromLatin1(name));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    cbWholeImage = new QCheckBox(messageText(739), this);
    cbWholeImage->setObjectName("cbWholeImage");
    cb8way = new QCheckBox(messageText(740), this);
    cb8way->setObjectName("cb8way");
    cbStopAtBackground = new QCheckBox(messageText(842), this);
    cbStopAtBackground->setObjectName("cbStopAtBackground");
    box->addWidget(cbWholeImage);
    box->addWidget(cb8way);
    box->addWidget(cbStopAtBackground);
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(messageText(727) + QLatin1String(" "), this));
    sbTolerance = new QSpinBox(this);
    sbTolerance->setObjectName("sbTolerance");
    sbTolerance->setRange(0, 128);
    sbTolerance->setValue(0);
    row->addWidget(sbTolerance);
    row->addItem(new QSpacerItem(5, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->addLayout(row);
    // Connected after the start value is set, so building the panel sends no valueChanged.
    connect(cbWholeImage, &QCheckBox::toggled, this, &MagicToolProp::selectWholeImage);
    connect(sbTolerance, &QSpinBox::valueChanged, this, &MagicToolProp::valueChanged);
}

int MagicToolProp::tolerance() const { return sbTolerance->value(); }
bool MagicToolProp::is8way() const { return cb8way->isChecked(); }
bool MagicToolProp::stopAtBackground() const { return cbStopAtBackground->isChecked(); }

void MagicToolProp::showPanel()
{
    // The extra widget, if there is one, is shown and hidden together with the panel.
    if (extra_) extra_->show();
    show();
}

void MagicToolProp::hidePanel()
{
    if (extra_) extra_->hide();
    hide();
}

// ----------------------------------------------------------------- tool --

MagicWandTool::MagicWandTool(DrawHelper *h, PictolDoc *d, int kind, PropObject *p)
    : ToolBase(kind, p), document(d), drawing(h)
{
    setIcon(QPixmap(iconFilePath("select-continuous-area")), tr("MagicWand Tool"));
    if (p) {
        setHasProperties(true);
        // Stays null when the properties hold another kind of widget; the tool then works with
        // tolerance 0, side neighbours alone and no background stop.
        panel_ = qobject_cast<MagicToolProp *>(p->widget());
        if (panel_) {
            connect(panel_, &MagicToolProp::selectWholeImage, this, &MagicWandTool::enableSelectByColor);
            connect(p, &PropObject::shown, panel_, &MagicToolProp::showPanel);
            connect(p, &PropObject::hidden, panel_, &MagicToolProp::hidePanel);
        }
    }
    if (d) connect(d, &PictolDoc::layerChanged, this, &MagicWandTool::layerChangedSlot);
}

void MagicWandTool::layerChangedSlot(Layer *) { updateState(); }
void MagicWandTool::enableSelectByColor(bool on) { selectByColor = on; }

// Takes the state from the document again, on activation and after a layer change. A selection
// whose layer kind is false counts as floating and can be dragged at once; one whose kind is true
// still has to be turned into a floating one.
void MagicWandTool::updateState()
{
    const int s = document ? document->hasSelection() : 0;
    if (s == 1 || s == 2) {
        hasSelection = true;
        floating = document->currentLayerKind() ? 0 : 1;
    } else {
        hasSelection = false;
        floating = 0;
    }
}

void MagicWandTool::activate()
{
    ToolBase::activate();
    updateState();
}

void MagicWandTool::deactivate()
{
    ToolBase::deactivate();
    // updateState() reads the false kind as floating, so a selection left behind can be dragged
    // when the tool comes back.
    if (hasSelection && document) document->setCurrentLayerKind(false);
    // the view shows its default cursor again, which the next move over a
    // selection has to change
    shownCursor = defaultCursor;
    emit unsetCursor();
}

QPoint MagicWandTool::docPoint(QMouseEvent *e) const
{
    const QPointF p = e->position();
    return QPoint(int(p.x() / zoomX), int(p.y() / zoomY));
}

void MagicWandTool::mousePress(QMouseEvent *e, QPainter *)
{
    if (!e || !document) return;
    lastPoint = docPoint(e);
    // A floating selection must be hit to be dragged; a left press beside it is ignored. With
    // nothing floating, a press anywhere is taken.
    const bool accepted = floating == 1 ? document->hitCurrentSelection(lastPoint.x(), lastPoint.y()) : true;
    if (e->button() == Qt::LeftButton && accepted) {
        windowServices().markSelectionLayer(true, document->currentLayer());
        leftPressed = true;
        // Recorded at the press, before the first step, so that one undo takes back the whole
        // drag.
        if (hasSelection) document->putUndo(kChangePosition);
    } else if (e->button() == Qt::RightButton) {
        rightPressed = true;
    }
}

void MagicWandTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (!e || !document) return;
    const QPoint p = docPoint(e);
    if (floating == 1 && leftPressed) {
        // The offset is old minus new position, so moving the pointer from 10 to 13 passes -3;
        // keyPress() uses the same sign, with a positive x for left.
        moveCurrentLayerTo(document, lastPoint.x() - p.x(), lastPoint.y() - p.y(), std::max(2, int(zoomX * 0.5)));
        lastPoint = p;
    } else if (floating == 0 && leftPressed && hasSelection) {
        // The first move just turns the selection into a floating one. lastPoint is left at the
        // press point, so the next move also covers the distance of this one.
        floating = 1;
        document->setCurrentLayerKind(false);
    }
    updateCursor(p);
}

// Signals just when the shape changes, not at each mouse move; shownCursor must therefore match
// what the view really shows.
void MagicWandTool::updateCursor(QPoint p)
{
    if (document && document->hitCurrentSelection(p.x(), p.y())) {
        if (shownCursor.shape() != moveCursor.shape()) {
            shownCursor = moveCursor;
            emit setCursor(moveCursor);
        }
    } else if (shownCursor.shape() != defaultCursor.shape()) {
        shownCursor = defaultCursor;
        emit unsetCursor();
    }
}

void MagicWandTool::mouseRelease(QMouseEvent *e, QPainter *layerPainter)
{
    if (!e || !document) return;
    const QPoint p = docPoint(e);
    // With nothing floating, left selects at the release point and right commits. With a floating
    // selection, a right click outside it commits and then moves to the next layer, the index
    // being read after the commit; other releases just end the drag.
    if (floating == 0) {
        if (leftPressed) {
            endWandPainter(layerPainter);
            select(p.x(), p.y());
        } else if (rightPressed) {
            endWandPainter(layerPainter);
            commitSelection(document);
        }
    } else {
        if (rightPressed && !document->hitCurrentSelection(p.x(), p.y())) {
            endWandPainter(layerPainter);
            commitSelection(document);
            document->selectLayer(document->currentIndex() + 1);
        } else {
            windowServices().markSelectionLayer(false, document->currentLayer());
        }
    }
    leftPressed = rightPressed = false;
}

void MagicWandTool::keyPress(QKeyEvent *e, QPainter *)
{
    if (!e || !document) return;
    const int key = e->key();
    if (document->hasSelection() == 0) {
        switch (key) {
        case Qt::Key_Left: emit scrollBySig(-20, 0); break;
        case Qt::Key_Right: emit scrollBySig(20, 0); break;
        case Qt::Key_Up: emit scrollBySig(0, -20); break;
        case Qt::Key_Down: emit scrollBySig(0, 20); break;
        default: break;
        }
        return;
    }
    // Arrow keys may carry the keypad modifier, so it is masked out before the comparison. Shift
    // must be the sole other modifier for steps of 10; Ctrl with Shift gives 1.
    const int step = (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier ? 10 : 1;
    QPoint d;
    switch (key) {
    case Qt::Key_Left: d = QPoint(step, 0); break;
    case Qt::Key_Right: d = QPoint(-step, 0); break;
    case Qt::Key_Up: d = QPoint(0, step); break;
    case Qt::Key_Down: d = QPoint(0, -step); break;
    default: return;
    }
    // The first key step on a selection that is not floating makes the undo record; the steps
    // after it find floating at 1 and add none.
    if (floating != 1) {
        if (!hasSelection) return;
        windowServices().markSelectionLayer(true, document->currentLayer());
        document->putUndo(kChangePosition);
        floating = 1;
    }
    moveCurrentLayerTo(document, d.x(), d.y(), std::max(2, int(zoomX * 0.5)));
    lastPoint += d;
}

void MagicWandTool::newMask(int w, int h)
{
    selectionMask = QImage(w, h, QImage::Format_MonoLSB);
    selectionMask.setColorCount(2);
    selectionMask.setColor(0, qRgb(255, 255, 255));
    selectionMask.setColor(1, qRgb(0, 0, 0));
    // A new QImage has undefined contents, so the bits must be cleared; a set bit means selected.
    selectionMask.fill(0);
}

void MagicWandTool::select(int x, int y)
{
    if (!document) return;
    const int s = document->hasSelection();
    // An earlier selection is committed first. The current layer is fetched after that, since the
    // commit may change which one it is.
    if (s == 1 || s == 2) commitSelection(document);
    Layer *layer = document->currentLayer();
    if (!layer) return;
    const QRect lr = layer->rect();
    // The click is given in document coordinates, while the search works from the layer's corner.
    // The mask has the size of the layer's image, which can differ from its rectangle when the
    // layer is tiled.
    x -= lr.left();
    y -= lr.top();
    newMask(layer->image().width(), layer->image().height());
    const QRect rect = selectByColor ? selectAllMatching(x, y, lr, layer) : selectContinuous(x, y, lr, layer);
    // An empty rectangle means nothing was selected, for instance after a click on the background
    // with the background stop on; no layer or undo record is made then.
    if (rect.isValid() && !rect.isEmpty()) {
        if (document->layerCount() >= PictolDoc::kMaxLayers) {
            // the document takes no further layer: nothing is recorded
            windowServices().beep();
        } else {
            QImage cut = newMaskImage(rect.width(), rect.height());
            blitMaskImage(cut, 0, 0, selectionMask, rect.left(), rect.top(), rect.width(), rect.height());
            const int before = document->layerCount();
            document->duplicateMainToLayer(&cut, rect);
            // The layer count tells whether the document really made the layer; without one there
            // is a beep and no undo record.
            if (document->layerCount() > before) {
                document->putUndo(kChangeNewLayer);
                document->refreshCurrentLayer();
                // Choice (see Layer::maskExportInverted): the new layer's
                // export is not inverted.
                if (Layer *l = document->currentLayer()) l->setMaskInverted(false);
            } else {
                windowServices().beep();
            }
        }
    }
    selectionMask = QImage();
}

// The test for both searches, in coordinates of the layer's rectangle. A set mask bit makes a
// pixel fail, which keeps the fill from visiting it again and lets repeated tiles that share one
// image pixel count once.
bool MagicWandTool::isSelectable(int x, int y, QRgb seed, int t3, int stopIndex, Layer *layer,
                                 const QRect &r) const
{
    if (x < 0 || y < 0 || x >= r.width() || y >= r.height()) return false;
    if (layer->isTiled() && drawing) drawing->mapToLayer(x, y, &x, &y);
    const PictolImage &img = layer->image();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
    // With a background stop the seed colour and the tolerance play no part: the fill takes every
    // colour except that index.
    if (stopIndex >= 0) {
        if (img.pixelIndex(x, y) == stopIndex) return false;
        return !wandBitAt(selectionMask, x, y);
    }
    if (!FillTool::colorsMatch(img.pixel(x, y), seed, t3)) return false;
    return !wandBitAt(selectionMask, x, y);
}

void MagicWandTool::markSelected(int x, int y, Layer *layer)
{
    // Must map the point as isSelectable() does; otherwise the mark would land on another bit and
    // the pixel would still look free.
    if (layer->isTiled() && drawing) drawing->mapToLayer(x, y, &x, &y);
    wandSetBit(selectionMask, x, y);
}

QRect MagicWandTool::selectContinuous(int x, int y, const QRect &r, Layer *layer)
{
    if (!layer) return QRect();
    const PictolImage &img = layer->image();
    const int e = panel_ && panel_->is8way() ? 1 : 0;
    // The background stop needs colour indices, so it works on 8-bit images alone; -1 turns it
    // off.
    const int stopIndex = panel_ && panel_->stopAtBackground() && img.depth() == 8 ? layer->bgIndex() : -1;
    int sx = x, sy = y;
    if (layer->isTiled() && drawing) drawing->mapToLayer(x, y, &sx, &sy);
    if (img.isNull() || sx < 0 || sy < 0 || sx >= img.width() || sy >= img.height()) return QRect();
    if (selectionMask.size() != QSize(img.width(), img.height())) newMask(img.width(), img.height());
    const QRgb seed = img.pixel(sx, sy);
    const int t3 = 3 * (panel_ ? panel_->tolerance() : 0);
    const int W = r.width(), H = r.height();
    // The bounds start inside out, so a fill that marks nothing ends with left = W and a width of
    // 0, an empty rectangle. Marks from column 3 to 7 give left 3 and width 5.
    int minX = W, minY = H, maxX = 0, maxY = 0;
    SeedFillRules rules;
    rules.widen = e;
    rules.secondSeedAlways = true;
    seedFill(
        x, y, W, H, rules, [&](int px, int py) { return isSelectable(px, py, seed, t3, stopIndex, layer, r); },
        [&](int px, int py) {
            markSelected(px, py, layer);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        });
    const int left = std::max(0, minX), top = std::max(0, minY);
    return QRect(left, top, std::max(0, maxX - left + 1), std::max(0, maxY - top + 1));
}

QRect MagicWandTool::selectAllMatching(int x, int y, const QRect &r, Layer *layer)
{
    if (!layer) return QRect();
    const PictolImage &img = layer->image();
    int sx = x, sy = y;
    if (layer->isTiled() && drawing) drawing->mapToLayer(x, y, &sx, &sy);
    if (img.isNull() || sx < 0 || sy < 0 || sx >= img.width() || sy >= img.height()) return QRect();
    if (selectionMask.size() != QSize(img.width(), img.height())) newMask(img.width(), img.height());
    const QRgb seed = img.pixel(sx, sy);
    const int t3 = 3 * (panel_ ? panel_->tolerance() : 0);
    // Visits the whole rectangle, so separate areas of the colour are found too. The -1 leaves out
    // the background stop, whatever the panel says.
    for (int row = 0; row < r.height(); ++row)
        for (int col = 0; col < r.width(); ++col)
            if (isSelectable(col, row, seed, t3, -1, layer, r)) markSelected(col, row, layer);
    // Mend: in the layer's own coordinates, as the connected selection's
    // rectangle is, not r itself: for a layer away from the origin r would
    // move the refreshed and selected area by the layer's offset once more.
    return QRect(QPoint(0, 0), r.size());
}
