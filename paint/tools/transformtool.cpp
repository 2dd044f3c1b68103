/*
 * Turns pointer drags and dialog values into one matrix and has the document resample the current
 * layer with it. activate() and setupForLayer() take the layer's rectangle as the starting frame,
 * record undo and begin the document's transform; deactivate() ends it. In between, updateHover()
 * picks the operation, the drag methods change rotation_, moveOffset_ or scaledFrame_, and
 * buildMatrices() derives the matrices and mappedFrame_ from them. A drag moves just the frame on
 * screen and the pixels follow in mouseRelease(), while dialog values go through applyValues().
 * echo_ keeps the tool's own writes from re-entering its slots.
 */
#include "transformtool.h"

#include "workprogress.h"

#include "iconpath.h"
#include "layer.h"
#include "layerchange.h"
#include "pictoldoc.h"
#include "resizedlg.h"
#include "toolhelpers.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QSpinBox>

#include <cmath>

namespace {

constexpr double kPi = M_PI;

double degrees(double radians) { return radians * 360 / (2 * kPi); }

// The wait cursor for the life of the object.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so these objects may nest, as when a release leads to
    // applyTransform(); each constructor needs its one matching restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TransformTool::TransformTool(int kind, PictolDoc *doc, PropObject *props, DialogResize *dialog)
    : ToolBase(kind, props), doc_(doc), resizeDialog_(dialog)
{
    cursor_ = QCursor(Qt::CrossCursor);
    setIcon(QPixmap(iconFilePath("transform-scale")), tr("Transform Tool"));
    setHasProperties(props != nullptr);
    if (dialog) {
        connect(dialog, &DialogResize::okClicked, this, &TransformTool::dialogTransform);
        connect(dialog, &DialogResize::averageClicked, this, &TransformTool::dialogTransform);
        connect(dialog, &DialogResize::contourRotateClicked, this, &TransformTool::dialogTransform);
        connect(dialog, &DialogResize::ResetSignal, this, &TransformTool::Reset);
    }
    if (doc) connect(doc, &PictolDoc::layerChanged, this, &TransformTool::layerChangedSlot);
}

// Choice between the two descriptions of the angle field: a change the
// tool itself writes into the dialog (a rotate drag, a release, a new
// layer) runs quietly and does not come back as okClicked, so the layer is
// resampled once per release or dialog change, not at every step of a
// rotate drag; a change the user makes in the field is followed live.
template <class F>
void TransformTool::quietly(F f)
{
    // The old value is put back rather than false, so that a nested call does not switch echo_ off
    // while the outer one is still running.
    const bool was = echo_;
    echo_ = true;
    f();
    echo_ = was;
}

QPoint TransformTool::imagePos(const QMouseEvent *e) const
{
    // The cast cuts toward zero: at zoom 4 the view position 11 becomes image pixel 2. The pointer
    // steps below work in these image pixels, not in view pixels.
    return QPoint(int(e->position().x() / zoomX), int(e->position().y() / zoomY));
}

// Grows with the zoom but stays at 2 or more: zoom 3 gives 2, zoom 8 gives 4.
int TransformTool::refreshMode() const { return std::max(2, int(zoomX * 0.5)); }

// Makes the layer's present rectangle the new zero point: scale 1, no rotation, no move, identity
// matrices. Without a layer the rectangle is null, yet the frame still has four points, so callers
// test the layer as well as the frame's size.
void TransformTool::resetFrame()
{
    const Layer *l = doc_ ? doc_->currentLayer() : nullptr;
    layerRect_ = l ? l->rect() : QRect();
    center_ = QPoint((layerRect_.left() + layerRect_.right()) / 2, (layerRect_.top() + layerRect_.bottom()) / 2);
    moveOffset_ = QPoint(0, 0);
    // The corners run clockwise from the top left, and the handle numbers and side lengths rely on
    // this order. QRect's right and bottom are inclusive, so a layer 100 wide at 0 has corners at
    // 0 and 99, which is why widths are taken as the difference plus 1.
    startFrame_ = QPolygon({layerRect_.topLeft(), layerRect_.topRight(), layerRect_.bottomRight(),
                            layerRect_.bottomLeft()});
    scaledFrame_ = mappedFrame_ = startFrame_;
    frameRect_ = startFrame_.boundingRect();
    appliedSize_ = layerRect_.size();
    frameScaleX_ = frameScaleY_ = 1.0;
    rotation_ = 0;
    straightenAngle_ = 0;
    dragging_ = false;
    totalMatrix_ = rotationMatrix_ = scaleMatrix_ = moveMatrix_ = QTransform();
    inverseMove_ = inverseRotateMove_ = inverseTotal_ = QTransform();
}

// Has to run after a change to the move, the scale factors, the rotation or scaledFrame_, since
// hit tests and drawing use the matrices and mappedFrame_ made here. startFrame_ and scaledFrame_
// must already hold their corners.
void TransformTool::buildMatrices()
{
    moveMatrix_ = QTransform();
    translateBy(moveMatrix_, moveOffset_.x(), moveOffset_.y());
    scaleMatrix_ = QTransform();
    // The starting top-left corner goes to the origin, is scaled there and is then put where the
    // scaled frame has its top-left corner, so dragging the left or top side shifts the layer as
    // well as resizing it.
    translateBy(scaleMatrix_, -startFrame_[0].x(), -startFrame_[0].y());
    scaleBy(scaleMatrix_, frameScaleX_, frameScaleY_);
    translateBy(scaleMatrix_, scaledFrame_[0].x(), scaledFrame_[0].y());
    double k = 1.0;
    // The ratio of the document's aspects goes into the rotation; an aspect of 0 leaves it at 1,
    // which avoids a division by zero.
    if (doc_ && doc_->aspectX() != 0 && doc_->aspectY() != 0) k = doc_->aspectX() / doc_->aspectY();
    rotationMatrix_ = QTransform();
    translateBy(rotationMatrix_, -center_.x(), -center_.y());
    rotateBy(rotationMatrix_, rotation_, k);
    translateBy(rotationMatrix_, center_.x(), center_.y());
    // Each inverse leads back to the space its user works in: rotateDrag() needs points before the
    // move, where center_ lies, scaleDrag() points before rotation and move, where scaledFrame_
    // lies, and updateHover() points in the starting frame.
    inverseRotateMove_ = (rotationMatrix_ * moveMatrix_).inverted();
    inverseMove_ = moveMatrix_.inverted();
    // QTransform applies the left factor first: scale, then rotation, then move. Another order
    // would turn the scaling axes or shift the centre of rotation.
    totalMatrix_ = scaleMatrix_ * rotationMatrix_ * moveMatrix_;
    inverseTotal_ = totalMatrix_.inverted();
    mappedFrame_ = totalMatrix_.map(startFrame_);
}

// The permissions are read from the dialog before the layer is set up, and the mode is set after
// it: 0 when both resizing and rotating are allowed, 1 for resizing alone, 2 otherwise.
void TransformTool::activate()
{
    ToolBase::activate();
    setUp_ = true;
    if (resizeDialog_) {
        resizeDialog_->show();
        resizeDialog_->adjustSize();
        resizeAllowed_ = resizeDialog_->allowsResize();
        rotateAllowed_ = resizeDialog_->allowsRotate();
    }
    setupForLayer();
    if (resizeDialog_) {
        resizeDialog_->setDialogMode(resizeAllowed_ && rotateAllowed_ ? 0 : resizeAllowed_ ? 1 : 2);
        // The width is ready to be typed over.
        QAbstractSpinBox *first = resizeAllowed_ ? static_cast<QAbstractSpinBox *>(resizeDialog_->form().sbWid)
                                                 : resizeDialog_->form().doubleSpinBoxAngle;
        first->setFocus();
        first->selectAll();
    }
}

// Starts afresh on the current layer, from activate() or after a change of layer. The undo record
// comes before beginTransform(), so it holds the layer from before the transform, and settingUp
// and setUpRecorded enclose the whole step.
void TransformTool::setupForLayer()
{
    Layer *l = doc_ ? doc_->currentLayer() : nullptr;
    lastLayer_ = l;
    if (!l) {
        resetFrame();
        return;
    }
    emit settingUp();
    quietly([&] {
        if (resizeDialog_) resizeDialog_->ShowDialog(l);
        resetFrame();
        // With no selection a drag measures a line over the whole layer. With one there is no
        // operation until updateHover() finds what lies under the pointer.
        if (doc_->hasSelection() == 0) {
            if (resizeDialog_) resizeDialog_->setResizeContent(true);
            wholeLayer_ = 1;
            operation_ = kMeasure;
        } else {
            if (resizeDialog_) resizeDialog_->setResizeContentMode(true);
            wholeLayer_ = 0;
            operation_ = kNone;
        }
        if (resizeDialog_) {
            resizeDialog_->setLayerSize(layerRect_.width(), layerRect_.height());
            resizeDialog_->changeAngle(degrees(rotation_));
        }
    });
    // the dialog has recorded the layer already: one undo record of the
    // whole picture is enough
    if (!resizeDialog_ || !resizeDialog_->startsTransform()) doc_->putUndo(kChangeImage);
    doc_->beginTransform(mappedFrame_);
    doc_->refreshRect(grown(layerRect_, 3));
    appliedSinceSetUp_ = false;
    // resetFrame() has just set appliedSize_ to the layer's size; applyTransform() compares
    // against this to tell a real change from an identity.
    startSize_ = appliedSize_;
    emit setUpRecorded();
}

void TransformTool::deactivate()
{
    ToolBase::deactivate();
    // A second call, or one without activate(), stops here. Clearing setUp_ before the document is
    // touched makes layerChangedSlot() merely note the layer if endTransform() leads to that
    // signal.
    if (!setUp_) return;
    setUp_ = false;
    const bool unchanged = !appliedSinceSetUp_;
    dragging_ = false;
    if (Layer *l = doc_ ? doc_->currentLayer() : nullptr) {
        if (l->transformMode() == Layer::kShapeEllipse) l->setTransformMode(Layer::kShapeRect);
        doc_->endTransform();
        doc_->refreshRect(grown(layerRect_, 3));
    }
    if (resizeDialog_) resizeDialog_->hide();
    emit unsetCursor();
    // a dialog opened and closed changes nothing: no "(changed)" for it
    if (unchanged) emit leftUnchanged();
}

// While inactive the tool just remembers the layer. While active, the same layer means its
// transform is applied again with the present matrix, and another layer means the old transform is
// ended and a new one set up.
void TransformTool::layerChangedSlot(Layer *l)
{
    if (!setUp_) {
        lastLayer_ = l;
        return;
    }
    if (echo_) return;
    if (l == lastLayer_) {
        if (!l) return;
        quietly([&] {
            applyTransform(scaledFrame_[1].x() - scaledFrame_[0].x() + 1,
                           scaledFrame_[3].y() - scaledFrame_[0].y() + 1, 0);
        });
        return;
    }
    quietly([&] {
        // The remembered layer may have been deleted, so its pointer is compared with the
        // document's layers before it is followed.
        if (lastLayer_ && doc_->containsLayer(lastLayer_)) {
            lastLayer_->endTransform();
            doc_->refreshRect(grown(lastLayer_->rect(), 3));
        }
    });
    lastLayer_ = l;
    setupForLayer();
}

void TransformTool::getTransform(double *scaleX, double *scaleY, double *angle, int *width, int *height) const
{
    if (scaleX) *scaleX = frameScaleX_;
    if (scaleY) *scaleY = frameScaleY_;
    if (angle) *angle = rotation_;
    // The size before the rotation: what the document was last given.
    if (width) *width = appliedSize_.width();
    if (height) *height = appliedSize_.height();
}

// Filter index 0, 1 or 2 selects method 0, 3 or 2; an index outside that range, or no dialog,
// gives method 0.
int TransformTool::qualityOption() const
{
    static const int methods[3] = {0, 3, 2};
    const int i = resizeDialog_ ? resizeDialog_->filterIndex() : 0;
    return i >= 0 && i < 3 ? methods[i] : 0;
}

// Applies absolute values, not steps on top of the present ones. The matrix is built from the
// scale factors alone, while width and height are handed on as given, so the caller must pass
// sizes that agree with the factors.
void TransformTool::applyValues(int width, int height, double scaleX, double scaleY, double angle, bool updateDialog,
                                int quality)
{
    if (!doc_ || !doc_->currentLayer() || startFrame_.size() != 4) return;
    doc_->setTransformOption(false);
    // The old area is refreshed here and the new one at the end, because applyTransform() replaces
    // layerRect_ in between; one refresh alone would leave part of the picture stale.
    doc_->refreshRect(grown(layerRect_, 3));
    frameScaleX_ = scaleX;
    frameScaleY_ = scaleY;
    rotation_ = angle;
    buildMatrices();
    // The scale matrix maps the first corner onto the scaled frame's present first corner, so that
    // corner stays where earlier drags left it.
    scaledFrame_ = scaleMatrix_.map(startFrame_);
    quietly([&] { applyTransform(width, height, quality); });
    doc_->setTransformOption(true);
    doc_->refreshRect(grown(layerRect_, 3));
    if (updateDialog && resizeDialog_)
        quietly([&] {
            // the size the layer now has (the frame's corners, scaled
            // about the first one, fall one pixel short of it)
            resizeDialog_->changeSize(width, height);
            resizeDialog_->changeAngle(degrees(rotation_));
        });
}

void TransformTool::applyTransform(int width, int height, int quality)
{
    Layer *l = doc_ ? doc_->currentLayer() : nullptr;
    if (!l) return;
    // Only a transform that is not the identity changes the picture (a
    // rotation by 0 at the starting size is recorded but changes nothing).
    const bool before = appliedSinceSetUp_;
    if (QSize(width, height) != startSize_ || !totalMatrix_.isIdentity()) appliedSinceSetUp_ = true;
    // Emitted once per set-up, on the first call that changes something, and before the document
    // resamples the layer.
    if (appliedSinceSetUp_ && !before) emit firstApplied();
    appliedSize_ = QSize(width, height);
    {
        WaitCursor wait;
        WorkProgress work;
        doc_->transformCurrentLayer(totalMatrix_, rotation_, width, height,
                                    resizeDialog_ ? resizeDialog_->isResizeContent() : true,
                                    resizeDialog_ ? resizeDialog_->anchorIndex() : 0, false, false, quality);
    }
    // layerRect_ still holds the area before the transform here, so both old and new areas are
    // passed; it is updated afterwards.
    doc_->emitRefreshLayer(layerRect_, l->rect(), refreshMode());
    layerRect_ = l->rect();
}

// The values in force are sent to the undo stack before the new ones replace them. The factors
// relate to the starting frame, not to the last size: a layer that began 100 wide and is set to
// 200 gets factor 2, whatever sizes came between. The dialog is not written back, as it is the
// source.
void TransformTool::dialogTransform()
{
    if (echo_ || !setUp_ || !resizeDialog_ || !doc_) return;
    Layer *l = doc_->currentLayer();
    if (!l || startFrame_.size() != 4) return;
    const QSize s = resizeDialog_->pixelSize();
    const int w0 = startFrame_[1].x() - startFrame_[0].x() + 1, h0 = startFrame_[2].y() - startFrame_[1].y() + 1;
    double sx, sy, a;
    int w, h;
    getTransform(&sx, &sy, &a, &w, &h);
    emit putUndoStack(sx, sy, a, w, h);
    applyValues(s.width(), s.height(), double(s.width()) / w0, double(s.height()) / h0,
                resizeDialog_->angle() * kPi / 180, false, qualityOption());
    emit layerSizeChanged(QRect(0, 0, s.width(), s.height()));
    // Choice (see Layer::maskExportInverted): the applied layer's export is
    // no longer inverted.
    l->setMaskInverted(false);
}

void TransformTool::showProp()
{
    if (resizeDialog_) resizeDialog_->show();
}

// Resets the tool's own frame and matrices to the layer's present rectangle; nothing is resampled
// or repainted here.
void TransformTool::Reset()
{
    resetFrame();
    buildMatrices();
}

// --- the pointer ---

void TransformTool::mousePress(QMouseEvent *e, QPainter *)
{
    if (!doc_ || !doc_->currentLayer() || !setUp_) return;
    const QPoint p = imagePos(e);
    dragging_ = true;
    // The press does not choose the operation: it uses what the last hover set. The press point
    // stays fixed for the measured line, while lastPoint_ follows the pointer so that drags work
    // in steps.
    lastPoint_ = pressPoint_ = p;
    double sx, sy, a;
    int w, h;
    getTransform(&sx, &sy, &a, &w, &h);
    emit putUndoStack(sx, sy, a, w, h);
}

void TransformTool::mouseMove(QMouseEvent *e, QPainter *)
{
    if (!doc_ || !doc_->currentLayer() || !setUp_) return;
    const QPoint p = imagePos(e);
    // With no button held the move counts as hovering even if dragging_ is still set, so a lost
    // release does not keep the frame stuck to the pointer.
    if (!dragging_ || e->buttons() == Qt::NoButton) {
        updateHover(p.x(), p.y());
        lastPoint_ = p;
        return;
    }
    switch (operation_) {
    case kRotate: rotateDrag(p.x(), p.y()); break;
    case kScale: scaleDrag(p.x(), p.y()); break;
    case kMove:
        moveOffset_ += p - lastPoint_;
        buildMatrices();
        break;
    case kMeasure: measureLine(p.x(), p.y()); break;
    default: break;
    }
    const QRect area = grown(mappedFrame_.boundingRect().united(QRect(p, QSize(1, 1))), 10);
    // The previous area is included to erase the old frame. The margin of 10 covers what is drawn
    // beyond the frame's corners.
    doc_->refreshRect(area.united(lastRepaint_));
    if (operation_ == kMeasure) doc_->refreshRect(grown(QRect(pressPoint_, p).normalized(), 10));
    lastRepaint_ = area;
    lastPoint_ = p;
}

void TransformTool::mouseRelease(QMouseEvent *e, QPainter *)
{
    Layer *l = doc_ ? doc_->currentLayer() : nullptr;
    if (!l || !setUp_ || !dragging_) return;
    const QPoint p = imagePos(e);
    WaitCursor wait;
    if (operation_ == kMeasure) {
        measureLine(p.x(), p.y());
        doc_->refreshRect(grown(QRect(pressPoint_, p).normalized(), 10));
        // The dialog's angle change rotates the layer through dialogTransform.
        if (resizeDialog_) resizeDialog_->changeAngle(straightenAngle_);
        buildMatrices();
    }
    // The size comes from the unrotated scaledFrame_, since the rotation is passed to the document
    // separately and the bounds of a turned frame would be too large.
    const int w = scaledFrame_[1].x() - scaledFrame_[0].x() + 1, h = scaledFrame_[3].y() - scaledFrame_[0].y() + 1;
    dragging_ = false;
    const QRect old = layerRect_;
    appliedSize_ = QSize(w, h);
    // The flag also covers the document call, so a layerChanged arriving during it does not
    // transform the layer a second time.
    quietly([&] {
        doc_->transformCurrentLayer(totalMatrix_, rotation_, w, h,
                                    resizeDialog_ ? resizeDialog_->isResizeContent() : true,
                                    resizeDialog_ ? resizeDialog_->anchorIndex() : 0, false, false, qualityOption());
    });
    doc_->setTransformOption(false);
    doc_->emitRefreshLayer(old, l->rect(), refreshMode());
    doc_->setTransformOption(true);
    layerRect_ = l->rect();
    if (resizeDialog_)
        quietly([&] {
            resizeDialog_->changeSize(w, h);
            resizeDialog_->changeAngle(degrees(rotation_));
        });
    emit layerSizeChanged(QRect(0, 0, w, h));
}

void TransformTool::updateHover(int x, int y)
{
    if (wholeLayer_ == 1) {
        operation_ = kMeasure;
        return;
    }
    const QPoint p(x, y);
    if (resizeAllowed_ && mappedFrame_.size() == 4) {
        // The catching radius is in image pixels and shrinks as the zoom grows: 4 below zoom 5, 2
        // below 10, then 1, where the cut distance must be 0 and just the exact pixel counts.
        const int r = zoomX < 5 ? 4 : zoomX < 10 ? 2 : 1;
        const auto near = [&](QPoint q) {
            return int(std::hypot(double(q.x() - x), double(q.y() - y))) < r;
        };
        handle_ = -1;
        for (int i = 0; i < 4 && handle_ < 0; ++i) {
            // Handles 0 to 3 are the corners clockwise from the top left; 4 to 7 are the middles
            // of the top, right, bottom and left sides. On a small frame where they overlap, the
            // first one found wins.
            const QPoint a = mappedFrame_[i], b = mappedFrame_[(i + 1) % 4];
            if (near(a))
                handle_ = i;
            else if (near(QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2)))
                handle_ = i + 4;
        }
        if (handle_ >= 0) {
            operation_ = kScale;
            int d = int(degrees(rotation_));
            if (d == 360) d = 0;
            if (d < 0) d += 360;
            static const int turn[8] = {135, 45, 135, 45, 0, 90, 0, 90};
            d += turn[handle_];
            static const Qt::CursorShape shapes[4] = {Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                      Qt::SizeFDiagCursor};
            // Picks the arrow nearest to the handle's direction on the turned frame. The top-left
            // handle unrotated gives 135, and (135 + 22) / 45 is 3, the falling diagonal; with the
            // frame turned by 45 degrees it is 202 % 180 = 22, index 0, the vertical arrow.
            QCursor c(shapes[((d + 22) % 180) / 45]);
            emit setCursor(c);
            return;
        }
    }
    // The pointer is mapped back to the starting frame, so a plain rectangle test works for a
    // turned and scaled frame.
    if (frameRect_.contains(inverseTotal_.map(p))) {
        operation_ = kMove;
        QCursor c(Qt::SizeAllCursor);
        emit setCursor(c);
        return;
    }
    if (rotateAllowed_) operation_ = kRotate;
    emit unsetCursor();
}

void TransformTool::rotateDrag(int x, int y)
{
    const QPoint a = inverseMove_.map(lastPoint_), b = inverseMove_.map(QPoint(x, y));
    // y is flipped because image rows grow downward; a positive difference is therefore a
    // clockwise turn on the screen.
    const double a1 = std::atan2(double(center_.y() - a.y()), double(a.x() - center_.x()));
    const double a2 = std::atan2(double(center_.y() - b.y()), double(b.x() - center_.x()));
    double d = a1 - a2;
    // Takes the short way across the seam of atan2 at 180 degrees: from 170 to -170 the difference
    // is 340, corrected to 170 - 190 = -20.
    if (std::fabs(d) > kPi) d = a2 < 0 ? a1 - (a2 + 2 * kPi) : a1 - (a2 - 2 * kPi);
    rotation_ += d;
    if (rotation_ > kPi) rotation_ -= 2 * kPi;
    if (rotation_ < -kPi) rotation_ += 2 * kPi;
    if (resizeDialog_) quietly([&] { resizeDialog_->changeAngle(degrees(rotation_)); });
    buildMatrices();
}

void TransformTool::scaleDrag(int x, int y)
{
    if (scaledFrame_.size() != 4 || handle_ < 0) return;
    // Both points are taken back before rotation and move, so the step is measured along the
    // frame's own sides even when it is turned.
    const QPoint a = inverseRotateMove_.map(lastPoint_), b = inverseRotateMove_.map(QPoint(x, y));
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    // Linked corner drags add the same number of pixels to both sides, led by x at the two top
    // corners and by y at the bottom ones: 10 down at the bottom right makes 100 x 50 into 110 x
    // 60. The neighbouring corners move too, to keep the frame a rectangle. Side handles ignore
    // the link.
    const bool linked = !resizeDialog_ || resizeDialog_->isLinked();
    QPolygon &f = scaledFrame_;
    const auto add = [&](int i, int ox, int oy) { f[i] += QPoint(ox, oy); };
    switch (handle_) {
    case 0:
        if (linked) {
            add(0, dx, dx), add(1, 0, dx), add(3, dx, 0);
        } else {
            add(0, dx, dy), add(1, 0, dy), add(3, dx, 0);
        }
        break;
    case 1:
        if (linked) {
            add(1, dx, -dx), add(0, 0, -dx), add(2, dx, 0);
        } else {
            add(1, dx, dy), add(0, 0, dy), add(2, dx, 0);
        }
        break;
    case 2:
        if (linked) {
            add(2, dy, dy), add(1, dy, 0), add(3, 0, dy);
        } else {
            add(2, dx, dy), add(1, dx, 0), add(3, 0, dy);
        }
        break;
    case 3:
        if (linked) {
            add(3, -dy, dy), add(0, -dy, 0), add(2, 0, dy);
        } else {
            add(3, dx, dy), add(0, dx, 0), add(2, 0, dy);
        }
        break;
    case 4: add(0, 0, dy), add(1, 0, dy); break;
    case 5: add(1, dx, 0), add(2, dx, 0); break;
    case 6: add(2, 0, dy), add(3, 0, dy); break;
    case 7: add(3, dx, 0), add(0, dx, 0); break;
    default: break;
    }
    frameScaleX_ = double(f[1].x() - f[0].x() + 1) / (startFrame_[1].x() - startFrame_[0].x() + 1);
    frameScaleY_ = double(f[3].y() - f[0].y() + 1) / (startFrame_[3].y() - startFrame_[0].y() + 1);
    buildMatrices();
}

void TransformTool::measureLine(int x, int y)
{
    const int dx = pressPoint_.x() - x, dy = pressPoint_.y() - y;
    // Level, upright and exactly diagonal lines give 0. This also keeps the limits of 45 and 135
    // degrees out of the cases below.
    if (std::abs(dx) == std::abs(dy) || dx == 0 || dy == 0) {
        straightenAngle_ = 0;
        return;
    }
    // Reduces the line to its tilt from the nearest axis, between -45 and 45 degrees, whichever
    // end was pressed first. From (0,0) to (100,10) atan2 gives about -95.7, and adding 90 leaves
    // -5.7, the turn that levels the line.
    double t = degrees(std::atan2(double(dx), double(dy)));
    if (t > -135 && t < -45)
        t += 90;
    else if (t > 45 && t < 135)
        t -= 90;
    else if (t > 135)
        t -= 180;
    else if (t < -135)
        t += 180;
    straightenAngle_ = t;
}

void TransformTool::drawViewContents(QPainter *p, int, int, int, int)
{
    if (!p || !doc_ || !doc_->currentLayer() || !setUp_) return;
    // The frame belongs to a selection; on a whole layer just the measured line is shown, and only
    // during the drag. Image points are multiplied by the zoom because this painter works in view
    // coordinates.
    if (wholeLayer_ == 0) Layer::drawTransformFrame(p, mappedFrame_, zoomX, zoomY);
    if (operation_ == kMeasure && dragging_) {
        p->save();
        p->setPen(QPen(QColor(128, 128, 0), 1));
        p->drawLine(int(pressPoint_.x() * zoomX), int(pressPoint_.y() * zoomY), int(lastPoint_.x() * zoomX),
                    int(lastPoint_.y() * zoomY));
        p->restore();
    }
}
