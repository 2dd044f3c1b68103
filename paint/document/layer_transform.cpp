// The interactive transform of a layer: begin, previews, the final result
// (canvas resize or resampling, with rotation), end, and the projective
// distortion of a region.
#include "layer.h"

#include "contour.h"
#include "imageutil.h"
#include "resample.h"

#include <QtCore/QtMath>

#include <cmath>
#include <new>

namespace {

// A rotation by 0 or by a full turn (within 0.0002) is no rotation.
bool turns(double angle) { return angle != 0 && std::fabs(angle - 2 * M_PI) > 0.0002; }

}  // namespace

// Opens a transform session by keeping the rectangle, mask, frame and shape as they stand, and
// leaves image_ and backup_ alone. Each later step maps these start copies rather than its
// predecessor's result. Outline mode 0 makes drawOutline show the frame with its handles until
// endTransform sets mode 1.
void Layer::beginTransform(const QPolygon &frame)
{
    transformStartRect_ = rect_;
    maskAtStart_ = mask_.copy();
    outlineMode_ = 0;
    frameAtStart_ = frame_ = frame;
    if (transformMode_ == kShapePolygon) outlineAtStart_ = outline_;
    if (transformMode_ == kShapeBoundary) {
        boundaryAtStart_.reset();
        if (boundary_ && boundaryCount_ > 0) {
            // A failed copy simply leaves no start boundary.
            boundaryAtStart_.reset(new (std::nothrow) BoundSeg[size_t(boundaryCount_)]);
            if (boundaryAtStart_)
                std::copy(boundary_.get(), boundary_.get() + boundaryCount_, boundaryAtStart_.get());
        }
    }
}

// Shared last step of previews and final results, run once image_ is set, because the rectangle
// takes its size from the actual picture and not from the mapped frame. The main layer is pinned
// to (0, 0); another layer keeps the top left corner its caller took from the frame.
void Layer::finishTransformStep(const QTransform &m)
{
    if (kind_ == kMain) {
        rect_ = QRect(0, 0, image_.width(), image_.height());
        if (tiled_) setRepeat(repeatX_, repeatY_, shiftX_, shiftY_);
    } else {
        rect_.setSize(QSize(image_.width(), image_.height()));
    }
    // Mapping the start outline keeps steps from adding up: a preview at factor 2 followed by one
    // at factor 3 gives 3 times the start size, not 6.
    if (transformMode_ == kShapePolygon && !outlineAtStart_.isEmpty()) outline_ = m.map(outlineAtStart_);
    mapBoundary(m);
}

// Every preview starts again from backup_, maskAtStart_ and frameAtStart_, so m is the whole
// transform since beginTransform, not an increment. When no picture comes back, image_ keeps the
// one from the step before.
void Layer::previewTransform(const QTransform &m, int w, int h)
{
    frame_ = m.map(frameAtStart_);
    rect_ = frame_.boundingRect().normalized();
    if (hasMask_) mask_ = maskAtStart_.copy();
    const PictolImage t = backup_.transformed(m, w, h, hasMask_, hasMask_ ? &mask_ : nullptr);
    if (!t.isNull()) image_ = t;
    finishTransformStep(m);
}

// Only the canvas branch reads anchor and fill, and only the resampling branch reads paletteSwitch
// and smooth. The angle is in radians, and the source is backup_ in both branches, so earlier
// previews cost no quality. A size of zero or less returns before anything is touched.
void Layer::applyTransform(const QTransform &m, double angle, int w, int h, bool resample,
                           int anchor, unsigned fill, bool paletteSwitch, bool smooth, int method)
{
    if (w == 0 || h == 0 || w < 0 || h < 0 || backup_.isNull()) return;
    frame_ = m.map(frameAtStart_);
    rect_ = frame_.boundingRect().normalized();
    QImage *maskOut = hasMask_ ? &mask_ : nullptr;
    if (!resample) {
        PictolImage canvas;
        canvas.createLike(w, h, backup_.depth(), backup_);
        if (canvas.isNull()) return;
        backup_.copyInfoTo(&canvas);
        canvas.fill(fill);
        const int ow = backup_.width(), oh = backup_.height();
        bool place = true;
        int ox = 0, oy = 0;
        // For a 60 x 40 picture on a 100 x 80 canvas, anchor 0 gives (20, 20), 1 gives (0, 40), 2
        // gives (40, 40), 3 gives (40, 0) and 4 gives (0, 0). A smaller canvas makes the offsets
        // negative: width 40 centres at x = -10. Another anchor value leaves the canvas with its
        // fill alone.
        switch (anchor) {
        case 0: ox = (w - ow) / 2; oy = (h - oh) / 2; break;
        case 1: ox = 0; oy = h - oh; break;
        case 2: ox = w - ow; oy = h - oh; break;
        case 3: ox = w - ow; oy = 0; break;
        case 4: ox = 0; oy = 0; break;
        default: place = false; break;
        }
        if (place) copyRect(canvas, ox, oy, backup_, 0, 0, ow, oh, true);
        image_ = canvas;
        rect_ = QRect(rect_.left(), rect_.top(), w, h);
        if (hasMask_) buildShapeMask();
        if (turns(angle)) {
            // The corners the turn uncovers are black (index 0): the turned
            // image starts all zero; the background fills only the canvas.
            const PictolImage r = image_.rotated(angle, method != 0, hasMask_, maskOut);
            if (!r.isNull()) image_ = r;
        }
    } else {
        // The fast scaling picks existing mask pixels without blending them, and ignoring the
        // aspect ratio makes the mask exactly w x h.
        if (hasMask_)
            mask_ = (w == backup_.width() && h == backup_.height())
                        ? maskAtStart_.copy()
                        : maskAtStart_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // A turn at the layer's own size reads the kept picture directly
        // rather than a copy of it.
        const bool sameSize = w == backup_.width() && h == backup_.height();
        PictolImage img;
        if (!sameSize || !turns(angle)) {
            img = ::resample(backup_, w, h, method);
            if (img.isNull()) return;
        }
        if (turns(angle)) {
            const PictolImage &from = img.isNull() ? backup_ : img;
            // The uncovered corners are black (index 0), as in the canvas branch.
            const PictolImage r = from.rotated(angle, method != 0, hasMask_, maskOut);
            // A failed turn falls back to the unturned picture: the resampled one if there is one,
            // else a copy of the backup.
            if (!r.isNull()) img = r;
            else if (img.isNull()) img = backup_.copy();
            if (img.isNull()) return;
        }
        if (method != 0 && backup_.type() == kIndexed) {
            PictolImage indexed;
            indexedTransform(indexed, backup_, img, angle, w, h, paletteSwitch, hasMask_, maskOut);
            if (!indexed.isNull()) img = indexed;
        }
        image_ = img;
        if (smooth) averageContour(&image_, protectedColors_, tiled_, 0, 0, 0);
    }
    finishTransformStep(m);
}

// An identity matrix and angle 0 leave only the canvas branch at work; the position still comes
// from frameAtStart_.
void Layer::resizeCanvas(int w, int h, int anchor, unsigned fill)
{
    applyTransform(QTransform(), 0, w, h, false, anchor, fill, false, false, 0);
}

// Makes the result the new backup, so the next transform starts from it and restoring can no
// longer bring back the earlier picture. Without a start boundary, mapBoundary does nothing until
// the next beginTransform.
void Layer::endTransform()
{
    backup_ = image_.copy();
    createScreenMask(image_.width(), image_.height());
    outlineMode_ = 1;
    outlineAtStart_.clear();
    if (transformMode_ == kShapeBoundary) boundaryAtStart_.reset();
}

// Writes into boundary_ in place from the start copy, index by index, so boundaryCount_ must not
// change between beginTransform and endTransform. Mapped points are rounded to whole pixels;
// starting from the copy keeps that rounding from piling up over many previews.
void Layer::mapBoundary(const QTransform &m)
{
    if (transformMode_ != kShapeBoundary || !boundaryAtStart_ || !boundary_) return;
    for (int i = 0; i < boundaryCount_; ++i) {
        const BoundSeg &s = boundaryAtStart_[size_t(i)];
        BoundSeg &d = boundary_[size_t(i)];
        const QPoint a = m.map(QPoint(s.x1, s.y1)), b = m.map(QPoint(s.x2, s.y2));
        d.x1 = a.x();
        d.y1 = a.y();
        d.x2 = b.x();
        d.y2 = b.y();
    }
}

// Works without a begin and end pair: it takes the region from source, projects it and makes the
// outcome the backup at once. If the projection yields nothing, the plain copied region stays.
void Layer::distortFrom(const Layer *source, int x, int y, int w, int h, const double m[9])
{
    copyRegion(source, QRect(x, y, w, h), false);
    const PictolImage p = image_.projected(w, h, m, hasMask_, hasMask_ ? &mask_ : nullptr);
    if (!p.isNull()) image_ = p;
    backup_ = image_.copy();
    relayout();
    createScreenMask(image_.width(), image_.height());
    if (transformMode_ == kShapePolygon) outline_.clear();
    if (transformMode_ == kShapeBoundary) boundaryAtStart_.reset();
    // Set last, because the two tests above still need the old mode to know which shape data to
    // drop.
    transformMode_ = kShapeRect;
}
