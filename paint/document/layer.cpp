// The layer record: construction, screen maps, images and masks, moves and
// names.
#include "layer.h"

#include "pathparts.h"

#include "iconio/qiconio.h"
#include "keptsettings.h"
#include "messages.h"
#include "settings.h"
#include "windowservices.h"

#include <QtCore/QDebug>
#include <QtGui/QBitmap>
#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QPixmap>

#include <cstring>
#include <new>

namespace {

// Pixmaps and bitmaps need the GUI application; a command-line driver has
// none, and its layers have no screen bitmap and no drawn masks.
bool haveGuiApp() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// Reads one bit of a 1-bit mask. A missing mask, another depth or a point outside all answer
// false, so callers need no range check.
bool maskBitAt(const QImage &mask, int x, int y)
{
    if (mask.isNull() || mask.depth() != 1 || x < 0 || y < 0 || x >= mask.width() ||
        y >= mask.height())
        return false;
    const uchar byte = mask.constScanLine(y)[x >> 3];
    // The two mono formats number the bits of a byte in opposite directions: x = 10 lies in byte
    // 1, at bit 2 in LSB order and bit 5 in the other.
    const int bit = mask.format() == QImage::Format_MonoLSB ? (x & 7) : 7 - (x & 7);
    return (byte >> bit) & 1;
}

// --- construction ---

Layer::Layer(int w, int h, int depth, QRgb fill, int colorCount, int kind, double aspectX,
             double aspectY)
{
    // init must come first: setImage places the picture at rect_'s corner and scales it by the
    // aspect factors, which are set there.
    init(kind, kShapeRect, aspectX, aspectY);
    PictolImage img;
    img.create(w, h, depth, messageText(10));
    if (!img.isNull()) {
        // Above 8 bits fill takes a colour, at 8 bits a palette index. The colour is therefore
        // stored in entry 0, after randomizeColors so that it stays there, and the image is filled
        // with index 0.
        if (depth > 8) {
            img.fill(fill);
        } else if (depth == 8) {
            img.setColorCount(colorCount);
            img.randomizeColors(256);
            img.setColor(0, fill);
            img.fill(0);
        }
    }
    setImage(img, nullptr);
    updateName();
}

Layer::Layer(const QString &path, int kind, double aspectX, double aspectY)
{
    init(kind, kShapeRect, aspectX, aspectY);
    PictolImage img;
    if (!img.load(path)) {
        // After a failed load the layer stays as init left it, neither ready nor drawable, and its
        // outline is switched off as well.
        outlineShown_ = false;
        return;
    }
    setImage(img, nullptr);
    updateName();
    // Files with this name are kept out of the recent files list.
    if (!path.contains(QLatin1String("repeatDraw.png"))) {
        const QByteArray history = QByteArray(getImageIconPath()) + "/history";
        recentListWritten(saveRecentFile(path.toLocal8Bit().constData(), 1, history.constData(), getNumRecentFiles()),
                          history);
    }
}

Layer::Layer(const QPixmap &pixmap, const QString &name, int kind, double aspectX, double aspectY)
{
    init(kind, kShapeRect, aspectX, aspectY);
    PictolImage img;
    if (!img.loadPixmap(pixmap, name)) {
        outlineShown_ = false;
        return;
    }
    setImage(img, nullptr);
    updateName();
}

Layer::Layer(const PictolImage &image, int x, int y, const QImage *mask, int kind, double aspectX,
             double aspectY)
{
    // The kind has to be known before the image is placed: for a main layer setImageAt ignores x
    // and y, and no mask is taken.
    init(kind, kShapeRect, aspectX, aspectY);
    setImageAt(image, x, y, mask);
    updateName();
}

Layer::Layer(const PictolImage &image, int kind) : Layer(image, 0, 0, nullptr, kind) {}

Layer::Layer(int kind, int transformMode, double aspectX, double aspectY)
{
    // No image is set here, so the layer is not ready or drawable until one arrives.
    init(kind, transformMode, aspectX, aspectY);
}

Layer::Layer(const QPolygon &polygon, int kind, int transformMode, double aspectX, double aspectY)
{
    init(kind, transformMode, aspectX, aspectY);
    // The polygon is in document coordinates. moveBack shifts it with the layer, and
    // buildShapeMask takes the layer's corner off again.
    outline_ = polygon;
}

Layer::~Layer() = default;


// Common start of the constructors. The image and the name are not set here; each constructor
// supplies what it has afterwards.
void Layer::init(int kind, int transformMode, double aspectX, double aspectY)
{
    clearColourTables();
    fgIndex_ = 1;
    bgIndex_ = 0;
    hasMask_ = false;
    maskExportInverted_ = true;
    hidden_ = atSourcePosition_ = previewPending_ = false;
    showRepeatGrid_ = false;
    outlineMode_ = 1;
    outlineShown_ = true;
    kind_ = kind;
    transformMode_ = transformMode;
    tiled_ = false;
    repeatX_ = repeatY_ = 1;
    shiftX_ = shiftY_ = 0;
    tiles_.clear();
    // One tile record exists from the start, also while the layer is not tiled.
    tiles_.push_back(std::make_unique<Tile>());
    sourceRects_.clear();
    ready_ = drawable_ = false;
    // An empty rectangle at the origin, so that setImage on a new layer places the picture at 0,
    // 0.
    rect_ = QRect(0, 0, 0, 0);
    boundary_.reset();
    boundaryAtStart_.reset();
    boundaryCount_ = 0;
    aspectX_ = aspectX;
    aspectY_ = aspectY;
    screenToImageX_.reset();
    screenToImageY_.reset();
    screenBitmap_.reset();
    screenSize_ = QSize(0, 0);
    outlineEnabled_ = true;
}

// --- geometry on the document and the screen ---

QRect Layer::boundingRect() const
{
    // The sizes are multiplied in 64 bits and then capped: 40000 columns repeated 60000 times are
    // 2400000000, which an int cannot hold. Positions are cut, not rounded: left 5 at aspect 1.5
    // gives 7.
    qint64 w = screenSize().width(), h = screenSize().height();
    if (tiled_) {
        w *= repeatX_;
        h *= repeatY_;
    }
    return QRect(int(rect_.left() * aspectX_), int(rect_.top() * aspectY_),
                 int(std::min<qint64>(w, INT32_MAX)), int(std::min<qint64>(h, INT32_MAX)));
}

bool Layer::createScreenMask(int w, int h)
{
    // A bitmap that cannot be had replaces the old one all the same: the
    // layer then has no screen extent, and the maps stay as they were.
    auto noBitmap = [this] {
        screenBitmap_.reset();
        screenSize_ = QSize(0, 0);
        return false;
    };
    const double sw = w * aspectX_, sh = h * aspectY_;
    // Written as negated comparisons so that a NaN factor is refused too. A picture 1 pixel wide
    // at aspect 0.5 gives half a column and is also refused.
    if (!(sw >= 1) || !(sh >= 1) || sw >= 2147483647.0 || sh >= 2147483647.0) return noBitmap();
    const int cols = int(sw), rows = int(sh);
    // A bitmap needs the GUI application; a command-line driver has none
    // and keeps only the maps.
    std::unique_ptr<QBitmap> bitmap;
    if (haveGuiApp()) {
        bitmap = std::make_unique<QBitmap>(cols, rows);
        if (bitmap->isNull()) return noBitmap();
        bitmap->clear();
    }
    screenBitmap_ = std::move(bitmap);
    screenSize_ = QSize(cols, rows);
    screenToImageX_.reset(new (std::nothrow) int[size_t(cols)]);
    screenToImageY_.reset(new (std::nothrow) int[size_t(rows)]);
    if (!screenToImageX_ || !screenToImageY_) {
        qDebug("NULL pointer: PictolDoc::setAspectRatio");
        return false;
    }
    // Each screen column looks up its image column: at aspect 2 the columns 0 to 5 map to 0, 0, 1,
    // 1, 2, 2. Because i stays below w * aspectX_, the result stays inside the image.
    for (int i = 0; i < cols; ++i) screenToImageX_[size_t(i)] = int(i / aspectX_);
    for (int i = 0; i < rows; ++i) screenToImageY_[size_t(i)] = int(i / aspectY_);
    return true;
}

void Layer::setAspectRatio(double aspectX, double aspectY)
{
    aspectX_ = aspectX;
    aspectY_ = aspectY;
    // The screen extent and maps are rebuilt from the image size. The mask is in image pixels and
    // does not depend on the aspect, so it is kept.
    createScreenMask(image_.width(), image_.height());
}

// --- images and masks ---

void Layer::setImage(const PictolImage &image, const QImage *mask)
{
    // Exchanges the picture while the layer keeps its present corner.
    setImageAt(image, rect_.left(), rect_.top(), mask);
}

void Layer::setImageAt(const PictolImage &image, int x, int y, const QImage *mask)
{
    image_ = image;
    // The backup is a separate copy, so later edits of image_ do not reach it.
    backup_ = image_.copy();
    // moveTo works from the present rect_, so this is brought up to date first; the shape mask at
    // the end takes its size from rect_ too.
    updateRect();
    moveTo(x, y);
    // The repeat is applied again with the same counts and shifts, now for the new picture.
    if (tiled_) setRepeat(repeatX_, repeatY_, shiftX_, shiftY_);
    ready_ = drawable_ = createScreenMask(image_.width(), image_.height());
    if (mask)
        setMask(*mask);
    else
        buildShapeMask();
}

void Layer::copyRegion(const Layer *source, const QRect &region, bool fillOutside)
{
    // The main layer cannot be replaced by a region, and a null source or an empty region changes
    // nothing.
    if (kind_ == kMain || !source || region.width() < 1 || region.height() < 1) return;
    const PictolImage &src = source->image_;
    // The region is in the source picture's own pixels. A tiled source is rendered first, since
    // the region may reach across several repeats.
    PictolImage img = source->tiled_
                          ? source->renderTiles(region, true)
                          : src.copy(region.x(), region.y(), region.width(), region.height());
    if (img.isNull()) return;
    if (fillOutside) {
        const int rx = source->tiled_ ? source->repeatX_ : 1;
        const int ry = source->tiled_ ? source->repeatY_ : 1;
        const QRect extent(0, 0, int(std::min<qint64>(qint64(src.width()) * rx, INT32_MAX)),
                           int(std::min<qint64>(qint64(src.height()) * ry, INT32_MAX)));
        // An RGB image is filled with a colour, an indexed one with this layer's background index.
        const unsigned bg = img.type() == kRgb ? unsigned(windowServices().backgroundColor())
                                               : unsigned(bgIndex_);
        // The part of the region that the source really covers. If there is none, the whole result
        // becomes background.
        const QRect inside = region & extent;
        if (inside.isEmpty()) {
            img.fill(bg);
        } else {
            // Up to four bands around the covered part, in image coordinates.
            const QRect in = inside.translated(-region.topLeft());
            const int w = region.width(), h = region.height();
            // Example: region (-10, -5) of 100 x 50 over a 60 x 100 source. The covered part is 60
            // x 45 at (10, 5); the top band is 100 x 5, the bottom one has height 0, the left one
            // is 10 and the right one 30 wide.
            img.fillRect(0, 0, w, in.top(), bg);
            img.fillRect(0, in.bottom() + 1, w, h - in.bottom() - 1, bg);
            img.fillRect(0, in.top(), in.left(), in.height(), bg);
            img.fillRect(in.right() + 1, in.top(), w - in.right() - 1, in.height(), bg);
        }
    }
    image_ = img;
    // For an untiled source the backup is taken from the source again, so the bands filled above
    // are not in it; for a tiled one it is a copy of the filled result.
    backup_ = source->tiled_ ? image_.copy()
                             : src.copy(region.x(), region.y(), region.width(), region.height());
    ready_ = drawable_ = createScreenMask(region.width(), region.height());
    // The corner and size are set before the mask is built, because buildShapeMask reads both.
    rect_ = region;
    updateRect();
    buildShapeMask();
    updateName();
}

void Layer::setMask(const QImage &m)
{
    if (kind_ == kMain) return;
    // A copy, so the caller may go on changing its own image.
    mask_ = m.copy();
    hasMask_ = true;
}

// Draws the layer's shape as a 1-bit mask of rect_'s size and hands it to setMask. With an empty
// rectangle or no GUI application the mask in place is kept.
void Layer::buildShapeMask()
{
    if (kind_ == kMain) return;  // the main layer takes no mask
    const int w = rect_.width(), h = rect_.height();
    if (w < 1 || h < 1 || !haveGuiApp()) return;
    QBitmap bitmap(w, h);
    if (bitmap.isNull()) return;
    if (transformMode_ == kShapeRect) {
        bitmap.fill(Qt::color1);
    } else {
        bitmap.fill(Qt::color0);
        QPainter p(&bitmap);
        p.setPen(QPen(QBrush(Qt::color1), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(QBrush(Qt::color1));
        if (transformMode_ == kShapeEllipse) {
            p.drawEllipse(0, 0, w, h);
        } else if (transformMode_ == kShapePolygon) {
            QPen pen = p.pen();
            // Width 0 is Qt's cosmetic pen, one pixel wide under any transformation.
            pen.setWidth(0);
            p.setPen(pen);
            // Moves document coordinates onto the mask: with rect_ at (30, 20), the outline point
            // (35, 26) is drawn at (5, 6). With the odd-even rule, an area that the outline
            // encloses twice stays unset.
            p.translate(-rect_.left(), -rect_.top());
            p.drawPolygon(outline_, Qt::OddEvenFill);
        }
    }
    QImage m = bitmap.toImage().copy(0, 0, w, h);
    // The bit order of a converted bitmap can differ between platforms; stored shape masks are
    // brought to LSB order.
    if (m.format() != QImage::Format_MonoLSB) m = m.convertToFormat(QImage::Format_MonoLSB);
    setMask(m);
}

bool Layer::isMaskFull() const
{
    // A layer without a mask shows its whole rectangle, so it counts as full.
    if (!hasMask_ || mask_.isNull()) return true;
    const int w = mask_.width();
    const bool lsb = mask_.format() == QImage::Format_MonoLSB;
    const int fullBytes = w / 8, rest = w % 8;
    // Selects the used bits of the last byte, as padding bits may hold anything. For a width of 10
    // there is one full byte and 2 bits more: 0x03 in LSB order, 0xc0 in the other.
    const uchar restMask = uchar(lsb ? (1u << rest) - 1 : (0xff00u >> rest) & 0xff);
    for (int y = 0; y < mask_.height(); ++y) {
        const uchar *row = mask_.constScanLine(y);
        for (int i = 0; i < fullBytes; ++i)
            if (row[i] != 0xff) return false;
        if (rest && (row[fullBytes] & restMask) != restMask) return false;
    }
    return true;
}

// Takes a document point and asks the mask relative to the layer's corner. Without a mask the
// answer is false, even inside the rectangle.
bool Layer::hitMask(int x, int y) const
{
    if (!rect_.contains(x, y)) return false;
    return maskBitAt(mask_, x - rect_.left(), y - rect_.top());
}

// True when at least half of the edge pixels have this colour; the alpha byte is ignored on both
// sides.
bool Layer::isBorderColour(QRgb colour) const
{
    const int w = image_.width(), h = image_.height();
    if (image_.isNull() || w < 1 || h < 1) return false;
    qint64 counted = 0, matching = 0;
    auto visit = [&](int x, int y) {
        ++counted;
        if ((image_.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) ++matching;
    };
    // The first loop takes the top and bottom rows with their corners, the second the sides
    // between them, so no pixel counts twice: 4 x 3 gives 8 + 2 = 10. The inner tests do the same
    // for images one pixel high or wide.
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        if (h > 1) visit(x, h - 1);
    }
    for (int y = 1; y < h - 1; ++y) {
        visit(0, y);
        if (w > 1) visit(w - 1, y);
    }
    // The percentage is cut to a whole number, so 5 of 10 passes and 49.9 percent does not.
    return int(double(matching) / double(counted) * 100) >= 50;
}

// Takes the top left pixel as the likely background. If it dominates the border of an indexed
// image, its palette index is marked transparent; an RGB image has no index to mark.
void Layer::autoTransparent()
{
    if (image_.isNull()) return;
    if (isBorderColour(image_.pixel(0, 0))) {
        if (image_.type() == kIndexed) {
            transparentColors_[image_.pixelIndex(0, 0)] = 1;
            buildShapeMask();
        }
        return;
    }
    buildShapeMask();
}

void Layer::setTransparentTable(const char *flags)
{
    if (!flags || kind_ == kMain) return;
    // The caller's table must hold 256 flags, one for each palette index.
    std::memcpy(transparentColors_, flags, 256);
}

void Layer::setProtectedTable(const unsigned char *flags)
{
    if (!flags) return;
    // Also 256 flags, but here a main layer accepts them too.
    std::memcpy(protectedColors_, flags, 256);
}

void Layer::clearColourTables()
{
    std::memset(transparentColors_, 0, sizeof transparentColors_);
    std::memset(protectedColors_, 0, sizeof protectedColors_);
}

// --- position ---

void Layer::moveTo(int x, int y)
{
    // The main layer stays where it is, so asking it to move has no effect.
    if (kind_ == kMain) return;
    moveBack(rect_.left() - x, rect_.top() - y);
}

// The distances are subtracted: moving from left 30 to 50 arrives as dx = -20 and shifts by +20.
// The polygon or boundary segments move together with rect_, otherwise the shape would no longer
// fit the layer.
void Layer::moveBack(int dx, int dy)
{
    if (transformMode_ == kShapePolygon) outline_.translate(-dx, -dy);
    if (transformMode_ == kShapeBoundary && boundary_) {
        for (int i = 0; i < boundaryCount_; ++i) {
            BoundSeg &s = boundary_[size_t(i)];
            s.x1 -= dx;
            s.x2 -= dx;
            s.y1 -= dy;
            s.y2 -= dy;
        }
    }
    rect_.translate(-dx, -dy);
    // Cleared on every call, even for a distance of zero.
    atSourcePosition_ = false;
}

// --- names ---

void Layer::updateName()
{
    // Regions and the main layer have fixed names. Others take the last part of the image's file
    // name, or the text also given to new blank images when there is none, so this must run after
    // the image is set.
    if (kind_ == kRegion) {
        name_ = messageText(646);
    } else if (kind_ == kMain) {
        name_ = messageText(648);
    } else {
        const QString last = lastPathComponent(image_.fileName());
        name_ = last.isEmpty() ? messageText(10) : last;
    }
}

void Layer::setKind(int kind)
{
    kind_ = kind;
    // The name depends on the kind and is renewed with it; the image, mask and position stay as
    // they are.
    updateName();
}
