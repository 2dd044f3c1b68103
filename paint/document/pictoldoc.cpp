// The document's layer stack, its announcements and the marching-ants clock.
#include "pictoldoc.h"

#include "brushlist.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <new>

namespace {

constexpr int kAntsInterval = 500;  // ms
// The phase takes the 42 values 0 to 41, so at 500 ms a step one round lasts 21 seconds.
constexpr double kAntsLastPhase = 41;

}  // namespace

// The clock starts here and runs for the document's whole life; its slot decides on each tick
// whether there is anything to animate.
PictolDoc::PictolDoc(QWidget *mainWindow) : QObject(nullptr), mainWindow_(mainWindow)
{
    connect(this, SIGNAL(newDocSig()), this, SLOT(redrawLayers()));
    // The window comes after the document in the program's build-up; one
    // without the slot is not connected.
    if (mainWindow && mainWindow->metaObject()->indexOfSlot("layerOp()") >= 0) {
        // layerOp() takes no arguments, so the layer or index sent with these signals is dropped
        // on the way to the window.
        connect(this, SIGNAL(newLayerSig(Layer*)), mainWindow, SLOT(layerOp()));
        connect(this, SIGNAL(removeLayer(int)), mainWindow, SLOT(layerOp()));
        connect(this, SIGNAL(layerSelected(int)), mainWindow, SLOT(layerOp()));
    }
    // Being a child of the document, the timer is deleted by QObject and needs no line in the
    // destructor.
    antsTimer_ = new QTimer(this);
    antsTimer_->setSingleShot(false);
    antsTimer_->setInterval(kAntsInterval);
    connect(antsTimer_, &QTimer::timeout, this, &PictolDoc::onMarchingAntsTimer);
    antsTimer_->start();
}

PictolDoc::~PictolDoc() { clearLayers(); }

// The stack owns its layers, and this deletes them all without emitting a signal.
void PictolDoc::clearLayers()
{
    for (int i = 0; i < layerCount_; ++i) {
        delete layers_[i];
        layers_[i] = nullptr;
    }
    layerCount_ = 0;
    current_ = 0;
}

// --- stack queries ---

Layer *PictolDoc::layer(int i) const { return i >= 0 && i < layerCount_ ? layers_[i] : nullptr; }

// Compares addresses only and does not read through l.
bool PictolDoc::containsLayer(const Layer *l) const
{
    if (!l) return false;
    for (int i = 0; i < layerCount_; ++i)
        if (layers_[i] == l) return true;
    return false;
}

bool PictolDoc::layerMeetsRect(int i, const QRect &r) const
{
    const Layer *l = layer(i);
    return l && r.intersects(l->rect());
}

bool PictolDoc::currentLayerMeetsMain() const
{
    return mainLayer_ && layerMeetsRect(current_, mainLayer_->rect());
}

// Returns the kind of the current layer rather than a plain yes or no; onMarchingAntsTimer
// compares it with Layer::kRegion. An empty stack gives 0.
int PictolDoc::hasSelection() const
{
    const Layer *l = currentLayer();
    return l ? l->kind() : 0;
}

// Reports the source position flag, not the number that setKindOfCurrentLayer sets and
// hasSelection returns.
bool PictolDoc::currentLayerKind() const
{
    const Layer *l = currentLayer();
    return l && l->atSourcePosition();
}

void PictolDoc::setCurrentLayerKind(bool atSource)
{
    if (Layer *l = currentLayer()) l->setAtSourcePosition(atSource);
}

void PictolDoc::setKindOfCurrentLayer(int kind)
{
    if (Layer *l = currentLayer()) l->setKind(kind);
}

// Horizontal over vertical resolution: 300 by 150 dpi gives 2.0. If either is 0 the ratio is taken
// as 1.0, which also avoids the division by zero.
double PictolDoc::currentLayerDpiRatio() const
{
    const Layer *l = currentLayer();
    if (!l || l->image().dpiX() == 0 || l->image().dpiY() == 0) return 1.0;
    return double(l->image().dpiX()) / l->image().dpiY();
}

PictolBrushList *PictolDoc::brushList() const { return PictolBrushList::instance(); }

QRgb *PictolDoc::currentColorTable() const
{
    const Layer *l = currentLayer();
    return l ? l->image().colorTable() : nullptr;
}

int PictolDoc::currentColorCount() const
{
    const Layer *l = currentLayer();
    if (!l) return 0;
    if (l->image().type() == kIndexed) return l->image().colorTableCount();
    return l->image().colorCount();
}

// --- adding layers ---

bool PictolDoc::appendLayer(Layer *l)
{
    // On false the caller still owns l. The add operations test the same limit before they create
    // a layer, so a full stack is noticed before there is anything to lose.
    if (!l || layerCount_ >= kMaxLayers) return false;
    // The new layer goes on top and becomes current: with three layers present it gets index 3. No
    // layerSelected is emitted for this.
    current_ = layerCount_;
    layers_[current_] = l;
    ++layerCount_;
    // Slot 0 and mainLayer_ must name the same layer. deleteLayer, raiseCurrentLayer and
    // lowerCurrentLayer refuse to move or remove that slot, and replaceLayer updates the pointer.
    if (current_ == 0) mainLayer_ = l;
    if (l->aspectX() != aspectX_ || l->aspectY() != aspectY_) l->setAspectRatio(aspectX_, aspectY_);
    return true;
}

// Comes last in every add operation, because directly connected slots run inside the emit and
// should find the layer filled and its flags set.
void PictolDoc::finishAdd(Layer *l)
{
    emit newLayerSig(l);
    emit layerChanged(l);
}

// Makes a layer for the add operations: null (with the debug text) when it
// could not be had; the stack is then unchanged.
template <typename... Args> static Layer *makeLayer(Args &&...args)
{
    Layer *l = new (std::nothrow) Layer(std::forward<Args>(args)...);
    if (!l) qDebug("PictolDoc: NULL pointer!");
    return l;
}

// The pixels come from the main layer's region x, y, w, h, copied once the layer is in the stack.
// Marking it as at its source position is what lets reshapeCurrentLayer read another region later.
void PictolDoc::addEmptyLayer(int x, int y, int w, int h, int kind, int transformMode,
                              bool fillOutside)
{
    if (layerCount_ >= kMaxLayers) return;
    Layer *l = makeLayer(kind, transformMode, aspectX_, aspectY_);
    if (!l || !appendLayer(l)) return;
    l->copyRegion(mainLayer_, QRect(x, y, w, h), fillOutside);
    l->setAtSourcePosition(true);
    finishAdd(l);
}

// The copied region is the smallest rectangle holding every point, end pixels included: (2, 3),
// (12, 3), (7, 11) give 11 x 9 pixels at (2, 3).
void PictolDoc::addPolygonLayer(const QPolygon &outline, int kind, int transformMode)
{
    if (layerCount_ >= kMaxLayers) return;
    Layer *l = makeLayer(outline, kind, transformMode, aspectX_, aspectY_);
    if (!l || !appendLayer(l)) return;
    l->copyRegion(mainLayer_, outline.boundingRect().normalized(), false);
    l->setAtSourcePosition(true);
    finishAdd(l);
}

// The image is handed to the layer by reference and is not deleted here, so the caller keeps the
// object it passed.
void PictolDoc::addLayer(PictolImage *image, QImage *mask, int x, int y, int kind)
{
    if (layerCount_ >= kMaxLayers || !image) return;
    Layer *l = makeLayer(*image, x, y, mask, kind, aspectX_, aspectY_);
    if (!l || !appendLayer(l)) return;
    finishAdd(l);
}

// r selects pixels of the source image. For a source at (40, 10) and r starting at (5, 5), the new
// layer lies at (40, 10) with atSourcePosition and at (5, 5) without it.
void PictolDoc::duplicateToLayer(Layer *source, QImage *mask, QRect r, bool atSourcePosition)
{
    if (!source || layerCount_ <= 0 || layerCount_ > kMaxLayers - 1) return;
    PictolImage piece = source->image().copy(r.left(), r.top(), r.width(), r.height());
    source->image().copyInfoTo(&piece);
    const QPoint at = atSourcePosition ? source->rect().topLeft() : r.topLeft();
    Layer *l = makeLayer(piece, at.x(), at.y(), mask, int(Layer::kRegion), aspectX_, aspectY_);
    if (!l || !appendLayer(l)) return;
    l->setTransformMode(Layer::kShapeBoundary);
    l->setAtSourcePosition(true);
    finishAdd(l);
}

void PictolDoc::duplicateMainToLayer(QImage *mask, QRect r)
{
    duplicateToLayer(mainLayer_, mask, r, false);
}

// --- other stack operations ---

void PictolDoc::replaceLayer(int i, Layer *l)
{
    // A null layer would leave a hole in the stack.
    if (i < 0 || i >= layerCount_ || !l) return;
    // The stack takes over l and deletes the layer it replaces. Repeat settings and colours must
    // be carried over before that, and only when a tiled layer gives way to a main layer.
    if (Layer *old = layers_[i]) {
        if (l && old->isTiled() && l->kind() == Layer::kMain) {
            Layer::copyRepeatFrom(old, l);
            l->setBgRgb(old->bgRgb());
            l->setFgRgb(old->fgRgb());
            l->setBgIndex(old->bgIndex());
            l->setFgIndex(old->fgIndex());
        }
        // Putting a layer back into its own slot must not delete it.
        if (old != l) delete old;
    }
    layers_[i] = l;
    if (i == 0) mainLayer_ = l;
}

// Only moves pointers, so the caller must have deleted or taken over the layer in the slot, and
// the stack must not be empty. Closing slot 1 of four moves 2 to 1 and 3 to 2, clears slot 3 and
// leaves a count of three.
void PictolDoc::closeSlot(int from)
{
    for (int j = from; j < layerCount_ - 1; ++j) layers_[j] = layers_[j + 1];
    layers_[layerCount_ - 1] = nullptr;
    --layerCount_;
}

// Index 0 is refused, so the main layer cannot be deleted this way, and i - 1 is a valid slot
// whenever the current layer goes. With layer 3 current, deleting 3 makes 2 current, and deleting
// 1 also gives 2, which is then the same layer as before.
void PictolDoc::deleteLayer(int i)
{
    if (i <= 0 || !layer(i)) return;
    delete layers_[i];
    closeSlot(i);
    emit removeLayer(i);
    if (current_ == i) {
        current_ = i - 1;
        emit layerChanged(layers_[current_]);
        redrawLayers();
    } else if (current_ > i) {
        --current_;  // the current layer moved down with the slots above
    }
}

bool PictolDoc::deleteCurrentIfEmpty()
{
    const Layer *l = currentLayer();
    if (!l) return false;
    const QRect &r = l->rect();
    // isValid() also catches negative sizes, which the two comparisons with 0 let through.
    if (r.width() != 0 && r.height() != 0 && r.isValid()) return false;
    deleteLayer(current_);
    return true;
}

void PictolDoc::selectLayer(int i)
{
    if (i < 0 || i >= layerCount_) return;
    Layer *old = currentLayer();
    // An unfinished preview is dropped on the layer being left, which has to happen before
    // current_ changes. Selecting the layer that is already current drops its preview too.
    if (old && old->previewPending()) old->restoreFromBackup();
    setCurrentIndex(i);
    emit layerChanged(layers_[i]);
    redrawLayers();
}

// Does not check i; selectLayer has done so before it calls this.
void PictolDoc::setCurrentIndex(int i)
{
    current_ = i;
    emit layerSelected(i);
}

// The main layer and the top layer cannot be raised. current_ goes up with the swap, so the same
// layer stays current: of four layers, 2 becomes 3, and 3 is refused.
bool PictolDoc::raiseCurrentLayer()
{
    if (current_ <= 0 || current_ >= layerCount_ - 1) return false;
    std::swap(layers_[current_], layers_[current_ + 1]);
    ++current_;
    refreshCurrentLayer();
    return true;
}

// Index 1 is refused as well, since a swap with slot 0 would put another layer in the main layer's
// place.
bool PictolDoc::lowerCurrentLayer()
{
    if (current_ <= 1 || current_ >= layerCount_) return false;
    std::swap(layers_[current_], layers_[current_ - 1]);
    --current_;
    refreshCurrentLayer();
    return true;
}

// Fills the layer again from the main layer at the new rectangle, replacing its present pixels.
// That is why it is limited to a layer other than the main one that is still at its source
// position.
void PictolDoc::reshapeCurrentLayer(int x, int y, int w, int h)
{
    Layer *l = currentLayer();
    if (!l || l->kind() == Layer::kMain || !l->atSourcePosition()) return;
    l->copyRegion(mainLayer_, QRect(x, y, w, h), false);
    emit layerChanged(l);
}

// --- announcements ---

void PictolDoc::refreshRect(const QRect &r)
{
    if (!currentLayer()) return;
    // A margin of two pixels on each side takes in what is drawn along the edge: (10, 10) with 20
    // x 20 becomes (8, 8) with 24 x 24.
    emit refreshSig(r.left() - 2, r.top() - 2, r.width() + 4, r.height() + 4);
}

void PictolDoc::refreshCurrentLayer()
{
    if (const Layer *l = currentLayer()) refreshRect(l->rect());
}

// Starts at 1, so only the layers above the main one are refreshed.
void PictolDoc::redrawLayers()
{
    for (int i = 1; i < layerCount_; ++i) refreshRect(layers_[i]->rect());
}

void PictolDoc::emitRefreshLayer(const QRect &oldRect, const QRect &newRect, int mode)
{
    if (currentLayer()) emit refreshLayerSig(oldRect, newRect, mode);
}

void PictolDoc::emitLayerChanged(bool layer, bool main)
{
    Layer *l = currentLayer();
    if (!l) return;
    if (layer) emit layerChanged(l);
    if (main) emit mainLayerChanged();
}

void PictolDoc::putUndo(LayerChangeType t) { putUndo(currentLayer(), t); }

// Saves nothing itself: whoever listens to the signal does. A change that alters the layer's
// content must therefore be announced before it is made, while the old state can still be read.
void PictolDoc::putUndo(Layer *l, LayerChangeType t)
{
    if (l) emit putUndoStackSig(l, t);
}

void PictolDoc::moveCurrentLayer(int dx, int dy)
{
    Layer *l = currentLayer();
    if (!l) return;
    l->moveBack(dx, dy);
    // The rectangle is read after the move, so listeners get the new position.
    emit layerMovedSig(l->rect());
}

void PictolDoc::setCurrentLayerPos(int x, int y)
{
    Layer *l = currentLayer();
    if (!l) return;
    l->moveTo(x, y);
    emit layerPosChanged();
}

void PictolDoc::setProtectLayer(bool on)
{
    protectLayer_ = on;
    emit protectLayerSig(on);
}

void PictolDoc::setImageDirectory(const QString &directory) { imageDirectory_ = directory; }

// --- slots ---

void PictolDoc::setBgIndx(int index)
{
    // The document keeps no colours of its own. The four colour slots write to the current layer
    // only, and with an empty stack the value is dropped.
    if (Layer *l = currentLayer()) l->setBgIndex(index);
}

void PictolDoc::setBgCol(QRgb colour)
{
    if (Layer *l = currentLayer()) l->setBgRgb(colour);
}

void PictolDoc::setFgIndx(int index)
{
    if (Layer *l = currentLayer()) l->setFgIndex(index);
}

void PictolDoc::setFgCol(QRgb colour)
{
    if (Layer *l = currentLayer()) l->setFgRgb(colour);
}

// The ratio is kept in the document as well as set on the present layers, so that layers added
// later get it from appendLayer.
void PictolDoc::setAspectRatio(double aspectX, double aspectY)
{
    aspectX_ = aspectX;
    aspectY_ = aspectY;
    for (int i = 0; i < layerCount_; ++i) layers_[i]->setAspectRatio(aspectX, aspectY);
}

// The phase advances on every tick, 40 to 41 and then back to 0, but MarchAnts goes out only while
// the current layer is a region.
void PictolDoc::onMarchingAntsTimer()
{
    antsPhase_ = antsPhase_ > kAntsLastPhase - 1 ? 0 : antsPhase_ + 1;
    if (hasSelection() == Layer::kRegion) emit MarchAnts();
}
