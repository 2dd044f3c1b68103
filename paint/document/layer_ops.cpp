// The layer's own operations: the preview protocol, colour operations, the
// filter and contour entries, geometry commands with their mask twins,
// insertion and removal of pixels, and the outline shape.
#include "layer.h"

#include "contour.h"
#include "imageutil.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The last sort mode and the direction switch, shared by all layers.
int lastSortMode = -1;
// Holds the direction the next sort by the same mode will take, not the one last used, because
// sortColors flips it once it has sorted.
int sortDirection = 1;

}  // namespace

// --- preview protocol ---

void Layer::commitBackup()
{
    // The backup is the state that restoreFromBackup returns to, so calling this turns a preview
    // held in image_ into the committed picture.
    backup_ = image_.copy();
    previewPending_ = false;
}

void Layer::restoreFromBackup()
{
    // Drops whatever a preview did to image_. The palette flags, mask and rectangle are not part
    // of the backup and stay as they are.
    image_ = backup_.copy();
    previewPending_ = false;
}

// Unlike restoreFromBackup this leaves previewPending_ as it was.
void Layer::restoreInfoFromBackup() { backup_.copyInfoTo(&image_); }

// --- colour operations ---

void Layer::setColorCount(int n, bool preview)
{
    if (!ready_) return;
    // The old count comes from the backup because image_ may already carry a previewed, smaller
    // count. With 16 committed colours, a preview of 8 and then a commit of 8, this still reads
    // 16.
    const int before = backup_.colorTableCount();
    image_.setColorCount(n);
    if (!preview) {
        // Flags of removed entries are cleared so that a colour added there later does not start
        // out transparent or protected. Going from 16 to 8 clears entries 8 to 15; when the count
        // grows the loop does not run. The lower bound guards against a negative n, the upper one
        // against the 256-entry tables.
        for (int i = std::max(n, 0); i < before && i < 256; ++i)
            transparentColors_[i] = protectedColors_[i] = 0;
        backup_ = image_.copy();
    }
    previewPending_ = preview;
}

void Layer::convertType(int target, int count, bool dither, bool preview, int noise)
{
    // The conversion works on image_ as it stands, so a second preview builds on the first unless
    // the caller restores from the backup in between.
    if (!ready_) return;
    image_.convertTo(target, nullptr, count, noise, dither);
    if (!preview) backup_ = image_.copy();
    previewPending_ = preview;
}

void Layer::adoptPalette(const QRgb *table, int count, bool dither, bool preview)
{
    // Dithering applies just to the 24-bit case; an indexed image is remapped without it. An image
    // of another type keeps its pixels, but the backup and the preview flag are still updated
    // below.
    if (image_.type() == kRgb)
        image_.convertTo(1, table, count, 0, dither);
    else if (image_.type() == kIndexed)
        image_.remapToPalette(table, count);
    if (!preview) backup_ = image_.copy();
    previewPending_ = preview;
}

void Layer::remapPixels(const uint8 map[256], bool preview)
{
    // A null map changes nothing, not even the preview flag. Otherwise 256 bytes are read, so the
    // caller must supply a full table even for an image with fewer colours.
    if (!map) return;
    IndexMap m;
    std::memcpy(m.data(), map, 256);
    image_.remapPixels(m);
    // The backup gets the map itself, not a copy of image_. The caller must therefore restore
    // image_ after a preview before committing the same map: with 1 to 2 and 2 to 3 in the map, a
    // previewed pixel 1 would end as 3 in image_ but as 2 in the backup.
    if (!preview) backup_.remapPixels(m);
    previewPending_ = preview;
}

void Layer::thresholdColors(int level, bool preview)
{
    // Each call starts again from the committed colours, so moving the level from 100 to 150
    // thresholds the original palette and not the result for 100.
    backup_.copyInfoTo(&image_);
    image_.thresholdColorTable(level);
    if (!preview) {
        // The new table goes to the backup before either image merges its duplicates, so both
        // merge from the same table.
        image_.copyInfoTo(&backup_);
        image_.mergeDuplicateColors();
        backup_.mergeDuplicateColors();
    }
    previewPending_ = preview;
}

void Layer::compactColors()
{
    // Each image is processed on its own instead of copying image_ over the backup. A pending
    // preview is thus neither committed nor dropped; the other paired colour commands below work
    // the same way.
    if (!ready_) return;
    image_.compactColorTable();
    backup_.compactColorTable();
}

void Layer::mergeDuplicateColors()
{
    if (!ready_) return;
    image_.mergeDuplicateColors();
    backup_.mergeDuplicateColors();
}

void Layer::setColorTable(const QRgb *table, int count)
{
    image_.setColorTable(table, count);
    backup_.setColorTable(table, count);
}

void Layer::setColor(int index, QRgb colour)
{
    image_.setColor(index, colour);
    backup_.setColor(index, colour);
}

// Counts in image_, so a pending preview is included.
void Layer::usedColors(uint8 flags[256], int *count) const { image_.usedColors(flags, count); }

void Layer::trimColorCount(int n)
{
    image_.trimColorCount(n);
    backup_.trimColorCount(n);
}

void Layer::fillRect(int x, int y, int w, int h, unsigned value, bool useMask, const QImage *mask)
{
    // Filling both images makes the fill permanent at once, while any other difference between
    // them survives.
    image_.fillRect(x, y, w, h, value, useMask, mask);
    backup_.fillRect(x, y, w, h, value, useMask, mask);
}

void Layer::sortColors(int mode)
{
    if (!ready_) return;
    // A new mode starts ascending. Sorting by mode 2, 2, 3 gives ascending, descending, ascending.
    // Since the state is shared, sorting one layer and then another by the same mode also reverses
    // the order.
    if (mode != lastSortMode) sortDirection = 1;
    lastSortMode = mode;
    image_.sortColorTable(mode, fgIndex_, sortDirection != 0);
    backup_.sortColorTable(mode, fgIndex_, sortDirection != 0);
    // Flipped only after both images are sorted, so they get the same order.
    sortDirection = !sortDirection;
}

void Layer::sortState(int *lastMode, int *direction)
{
    // Either pointer may be null when the caller does not need that value.
    if (lastMode) *lastMode = lastSortMode;
    if (direction) *direction = sortDirection;
}

void Layer::invertColors(int n, const uint8 *table)
{
    if (!ready_) return;
    image_.adjustChannels(n, table);
    backup_.adjustChannels(n, table);
}

void Layer::swapColors(int i, int j)
{
    if (!ready_) return;
    image_.swapColors(i, j);
    backup_.swapColors(i, j);
}

void Layer::contrastStretch()
{
    if (!ready_) return;
    image_.stretchContrast();
    backup_.stretchContrast();
}

void Layer::colourGradient(int a, int b)
{
    if (!ready_) return;
    image_.gradientColors(a, b);
    backup_.gradientColors(a, b);
}

// --- filter and contour entries ---

void Layer::applyFilter(int type, int fg, int bg, int spinX, int spinY, int spinThird, bool check1,
                        bool check2, bool check3)
{
    // The area is in image pixels from (0, 0), independent of where the layer lies on the
    // document.
    applyFilterRect(0, 0, image_.width(), image_.height(), type, fg, bg, spinX, spinY, spinThird,
                    check1, check2, check3);
}

void Layer::applyFilterRect(int x, int y, int w, int h, int type, int fg, int bg, int spinX,
                            int spinY, int spinThird, bool check1, bool check2, bool check3)
{
    image_.applyFilter(x, y, w, h, protectedColors_, tiled_, type, fg, bg, spinX, spinY, spinThird,
                       check1, check2, check3);
    // Filters have no preview path here: the result is committed straight away, and
    // previewPending_ is left alone.
    backup_ = image_.copy();
}

void Layer::smoothContours(int radiusX, int radiusY, double scaleX, double scaleY)
{
    smoothContoursRect(0, 0, image_.width(), image_.height(), radiusX, radiusY, scaleX, scaleY);
}

void Layer::smoothContoursRect(int x, int y, int w, int h, int radiusX, int radiusY, double scaleX,
                               double scaleY)
{
    // The averaging routine depends on type and radius. Indexed radii of 1 and 0 go to
    // averageContour with the single radius 1; radii of 2 and 0 go to the disc version, which
    // takes both but not the scales. The 24-bit routine gets no protected colours, as those are
    // flags on palette entries.
    if (image_.type() == kRgb)
        averageRgb(&image_, x, y, w, h, tiled_, radiusX, radiusY);
    else if (image_.type() == kIndexed && radiusX <= 1 && radiusY <= 1)
        averageContour(&image_, x, y, w, h, protectedColors_, tiled_, std::max(radiusX, radiusY),
                       scaleX, scaleY);
    else if (image_.type() == kIndexed)
        averageContourDisc(&image_, x, y, w, h, protectedColors_, tiled_, radiusX, radiusY);
    backup_ = image_.copy();
}

void Layer::despeckle(int colour, int size)
{
    despeckleRect(0, 0, image_.width(), image_.height(), colour, size);
}

void Layer::despeckleRect(int x, int y, int w, int h, int colour, int size)
{
    // Returns before the backup is touched, so on a layer that is not indexed a pending preview
    // stays uncommitted.
    if (image_.type() != kIndexed) return;
    despecleContour(&image_, x, y, w, h, protectedColors_, tiled_, colour, size);
    backup_ = image_.copy();
}

void Layer::thickenContours(int colour, unsigned directions, int thickX, int thickY, int angle,
                            bool shade, bool lines, bool gradient, bool bidirectional, bool stepwise)
{
    // Leaves early only when both thicknesses are zero; thickening in one direction alone is
    // valid.
    if (thickX == 0 && thickY == 0) return;
    // Stepwise thickening repeats the routine on its own result: thicknesses 3 and 1 give three
    // runs, each passed both full thicknesses and the stepwise flag. Otherwise there is one run.
    const int runs = stepwise ? std::max(thickX, thickY) : 1;
    for (int i = 0; i < runs; ++i)
        contourThick(&image_, colour, directions, protectedColors_, thickX, thickY, angle, tiled_,
                     shade, lines, gradient, bidirectional, stepwise);
    backup_ = image_.copy();
}

void Layer::removeContours(int colour)
{
    contourRemove(&image_, colour, protectedColors_, tiled_);
    backup_ = image_.copy();
}

void Layer::pruneContours(int colour)
{
    contourPrun(&image_, colour, protectedColors_, tiled_);
    backup_ = image_.copy();
}

void Layer::thinContours(int colour)
{
    // Unlike removing and pruning, thinning is given neither the protected colours nor the tiled
    // flag, so it cannot take them into account.
    contourThin(&image_, colour);
    backup_ = image_.copy();
}

void Layer::addContours(int lineColour, int regionColour, int ontoColour, bool ontoOnly,
                        unsigned directions, bool into, bool taper, int thickX, int thickY)
{
    // As in thickenContours, one zero thickness is allowed; two mean there is nothing to add and
    // the backup stays untouched.
    if (thickX == 0 && thickY == 0) return;
    contourAdd(&image_, lineColour, regionColour, ontoColour, ontoOnly, directions, into,
               protectedColors_, tiled_, taper, thickX, thickY);
    backup_ = image_.copy();
}

// --- geometry ---

void Layer::relayout()
{
    // A tiled layer passes its stored repeat and shift values through setRepeat again so that its
    // cells fit the new image size. A plain layer keeps its top-left corner: 100 x 80 at (10, 5)
    // doubled becomes 200 x 160 at (10, 5).
    if (tiled_)
        setRepeat(repeatX_, repeatY_, shiftX_, shiftY_);
    else
        rect_.setSize(QSize(image_.width(), image_.height()));
}

void Layer::afterGeometry(bool sizeChanged)
{
    // The backup is refreshed even when the size is unchanged, as the pixels have moved. Layout
    // and screen maps depend on the size alone, so flips skip them.
    backup_ = image_.copy();
    if (!sizeChanged) return;
    relayout();
    createScreenMask(image_.width(), image_.height());
}

bool Layer::flipHorizontal()
{
    // The image goes first because it may refuse; mask and outline are touched only after it has
    // succeeded, so they cannot fall out of step with it.
    if (!image_.flipHorizontal()) return false;
    if (hasMask_) mask_ = mask_.mirrored(true, false);
    mirrorOutline(false);
    afterGeometry(false);
    return true;
}

bool Layer::flipVertical()
{
    if (!image_.flipVertical()) return false;
    if (hasMask_) mask_ = mask_.mirrored(false, true);
    mirrorOutline(true);
    afterGeometry(false);
    return true;
}

bool Layer::flipBoth()
{
    if (!image_.flipHorizontal()) return false;
    if (!image_.flipVertical()) {
        // A second horizontal flip undoes the first, which keeps the promise that a false result
        // leaves the layer unchanged.
        image_.flipHorizontal();  // back to where it was
        return false;
    }
    if (hasMask_) mask_ = mask_.mirrored(true, true);
    mirrorOutline(false);
    mirrorOutline(true);
    afterGeometry(false);
    return true;
}

bool Layer::offsetHalf()
{
    if (!image_.offsetHalf()) return false;
    if (hasMask_) mask_ = offsetMaskImageHalf(mask_);
    afterGeometry(false);
    return true;
}

bool Layer::rotate90()
{
    if (!image_.rotated90(false)) return false;
    if (hasMask_) mask_ = rotateMaskImage90(mask_).mirrored(true, false);
    backup_ = image_.copy();
    // The rectangle must have its new size before the outline is mirrored below, since
    // mirrorOutline reflects about the current edges. That is why this command does not end with
    // afterGeometry.
    relayout();
    // The outline turns with the pixels inside the new rectangle.
    transposeOutline();
    // Transposing and then mirroring left to right makes a quarter turn. In a 4 x 3 layer at (0,
    // 0) the top-right point (3, 0) becomes (0, 3), and then, in the new width of 3, (2, 3), the
    // bottom-right corner.
    if (hasMask_) mirrorOutline(false);
    createScreenMask(image_.width(), image_.height());
    return true;
}

// The size-changing commands with a mask twin of the same form.
#define LAYER_GEOMETRY(name, kernel, twin)          \
    bool Layer::name()                              \
    {                                               \
        if (!image_.kernel()) return false;         \
        if (hasMask_) mask_ = twin(mask_);          \
        afterGeometry(true);                        \
        return true;                                \
    }
// The same argument goes to the image and to the mask, so both keep the same half or take the same
// multiple.
#define LAYER_GEOMETRY_ARG(name, kernel, twin)      \
    bool Layer::name(int a)                         \
    {                                               \
        if (!image_.kernel(a)) return false;        \
        if (hasMask_) mask_ = twin(mask_, a);       \
        afterGeometry(true);                        \
        return true;                                \
    }

// In each generated method a refusing kernel returns before mask, backup or layout change. The
// twin must yield a mask of the image's new size.
LAYER_GEOMETRY(scale2X, scaled2x, scale2xMask)
LAYER_GEOMETRY(scale3X, scaled3x, scale3xMask)
LAYER_GEOMETRY(shrink2X, halved, halveMask)
LAYER_GEOMETRY(shrink3X, shrunk3, shrink3Mask)
LAYER_GEOMETRY(shrink4X, shrunk4, shrink4Mask)
LAYER_GEOMETRY_ARG(repeat, repeated, repeatMask)
LAYER_GEOMETRY_ARG(halveByCrop, halvedByCrop, cropHalfMask)
LAYER_GEOMETRY_ARG(halveBySkip, halvedBySkip, skipHalfMask)
LAYER_GEOMETRY_ARG(multiplyX, multipliedX, multiplyMaskX)
LAYER_GEOMETRY_ARG(multiplyY, multipliedY, multiplyMaskY)

#undef LAYER_GEOMETRY
#undef LAYER_GEOMETRY_ARG

bool Layer::rollColumns(int a)
{
    if (!image_.rollColumns(a)) return false;
    // Records the amount of the last successful roll, not a running total: rolling by 3 and then
    // by 5 leaves 5.
    rollX_ = a;
    backup_ = image_.copy();
    return true;
}

bool Layer::rollRows(int a)
{
    if (!image_.rollRows(a)) return false;
    rollY_ = a;
    backup_ = image_.copy();
    return true;
}

// --- insertion and removal of pixels ---

void Layer::insertRemoveColumns(int position, int count, bool background, bool insert,
                                bool restore, const uint8 *data)
{
    // Index and RGB value are both passed, from the same choice of foreground or background, so
    // the colour is available for indexed and 24-bit images alike.
    PictolImageUtil::insertRemovePixelsHorz(image_, count, position,
                                            background ? bgIndex_ : fgIndex_,
                                            background ? bgRgb_ : fgRgb_, insert, restore, data);
    backup_ = image_.copy();
    afterResize();
}

void Layer::insertRemoveRows(int position, int count, bool background, bool insert, bool restore,
                             const uint8 *data)
{
    PictolImageUtil::insertRemovePixelsVert(image_, count, position,
                                            background ? bgIndex_ : fgIndex_,
                                            background ? bgRgb_ : fgRgb_, insert, restore, data);
    backup_ = image_.copy();
    afterResize();
}

void Layer::afterResize()
{
    // The layout comes first so that the rectangle already has the new size when the mask is made
    // again. The mask is rebuilt from the shape, not cut or stretched along with the pixels.
    relayout();
    if (hasMask_) buildShapeMask();
    createScreenMask(image_.width(), image_.height());
}

uint8 *Layer::copyRows(const PictolImage &image, int first, int count, std::int64_t *size)
{
    if (size) *size = 0;
    // The sum is formed in 64 bits because first + count could overflow an int and slip past the
    // height check. *size is already zero here, so a null result comes with a zero count.
    if (image.isNull() || first < 0 || count < 1 || std::int64_t(first) + count > image.height())
        return nullptr;
    // Whole rows are taken, including any padding, so whoever reads the buffer must step by the
    // same bytesPerLine.
    const std::int64_t bytes = std::int64_t(image.bytesPerLine()) * count;
    uint8 *buf = new (std::nothrow) uint8[size_t(bytes)];
    if (!buf) {
        qDebug("PictolUnRedo::putInsRemData : NULL pointer!");
        return nullptr;
    }
    std::memcpy(buf, image.scanLine(first), size_t(bytes));
    if (size) *size = bytes;
    return buf;
}

uint8 *Layer::copyColumns(const PictolImage &image, int first, int count, std::int64_t *size)
{
    if (size) *size = 0;
    if (image.isNull() || first < 0 || count < 1 || std::int64_t(first) + count > image.width())
        return nullptr;
    const int bpp = image.depth() / 8;
    // The integer division gives 0 for depths below 8.
    if (bpp < 1) return nullptr;  // 1-bit images hold no whole-byte columns
    // Columns are packed without row padding, unlike in copyRows. Four columns of a 24-bit image
    // 10 rows high take 12 bytes a row and 120 in all; with first = 5 each row is read from byte
    // 15.
    const std::int64_t rowBytes = std::int64_t(count) * bpp;
    const std::int64_t bytes = rowBytes * image.height();
    uint8 *buf = new (std::nothrow) uint8[size_t(bytes)];
    if (!buf) {
        qDebug("PictolUnRedo::putInsRemData : NULL pointer!");
        return nullptr;
    }
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(buf + rowBytes * y, image.scanLine(y) + std::int64_t(first) * bpp,
                    size_t(rowBytes));
    if (size) *size = bytes;
    return buf;
}

// --- outline shape ---

void Layer::setTransformMode(int mode)
{
    transformMode_ = mode;
    // Other modes leave an older boundary in place; mirrorOutline and transposeOutline check the
    // mode before they touch it.
    if (mode != kShapeBoundary) return;
    int count = 0;
    // Mask and rectangle must be set before this call, as the segments are traced from the mask
    // and placed by the rectangle's corner. The layer takes ownership of the returned array.
    boundary_.reset(findMaskBoundary(mask_, rect_.left(), rect_.top(), &count));
    boundaryCount_ = boundary_ ? count : 0;
}

void Layer::setOutline(const QPolygon &polygon)
{
    // A polygon is silently ignored in the other modes, so the mode has to be set to polygon
    // first.
    if (transformMode_ == kShapePolygon) outline_ = polygon;
}

void Layer::mirrorOutline(bool vertical)
{
    // QRect's right and bottom are the last pixels inside, so l + r - x swaps the first and last
    // columns: with l = 10 and width 4, r is 13 and x = 10 becomes 13. Rectangle and ellipse
    // outlines have no points of their own to move.
    const int l = rect_.left(), r = rect_.right(), t = rect_.top(), b = rect_.bottom();
    if (transformMode_ == kShapePolygon) {
        for (QPoint &p : outline_) {
            if (vertical)
                p.setY(t + b - p.y());
            else
                p.setX(l + r - p.x());
        }
    } else if (transformMode_ == kShapeBoundary && boundary_) {
        for (int i = 0; i < boundaryCount_; ++i) {
            BoundSeg &s = boundary_[size_t(i)];
            if (vertical) {
                // Segment ends lie on pixel edges, not on pixels, hence the extra 1. For top 10
                // and height 4 the edges run from 10 to 14, and 10 + 13 - 10 + 1 gives 14.
                s.y1 = t + b - s.y1 + 1;
                s.y2 = t + b - s.y2 + 1;
            } else {
                s.x1 = l + r - s.x1 + 1;
                s.x2 = l + r - s.x2 + 1;
            }
        }
    }
}

void Layer::transposeOutline()
{
    // Only the top-left corner matters, and it stays fixed while x and y offsets swap: in a layer
    // at (10, 20) the point (13, 21) becomes (11, 23).
    const int l = rect_.left(), t = rect_.top();
    if (transformMode_ == kShapePolygon) {
        for (QPoint &p : outline_) p = QPoint(l + (p.y() - t), t + (p.x() - l));
    } else if (transformMode_ == kShapeBoundary && boundary_) {
        for (int i = 0; i < boundaryCount_; ++i) {
            BoundSeg &s = boundary_[size_t(i)];
            // The copy is needed because x1 and x2 are overwritten before y1 and y2 are computed
            // from them. No extra 1 is added, as edge offsets from the corner simply swap.
            const BoundSeg o = s;
            s.x1 = l + (o.y1 - t);
            s.y1 = t + (o.x1 - l);
            s.x2 = l + (o.y2 - t);
            s.y2 = t + (o.x2 - l);
        }
    }
}
