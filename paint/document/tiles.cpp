// The tiled repeat layout of the main layer.
#include "layer.h"

#include <cstring>

// Lays the image out as a grid of nx by ny repeats, either straight or with rows or columns
// shifted, and maps areas of that layout back to image pixels. setRepeat computes for each tile a
// main rectangle and, where a shift pushes it over the edge, a wrapped remainder. forEachPart cuts
// an area into such pieces and pairs each with its source rectangle, and renderTiles, putBackTiles
// and sourceRects are built on it. The tile rectangles depend on the image size at the time of
// setRepeat, while rect_ follows from tiled_, the counts and the image through updateRect.
void Layer::updateRect()
{
    // The products are taken in 64 bits and capped, since QSize holds ints and a large image times
    // a large count can exceed them.
    const qint64 w = qint64(image_.width()) * (tiled_ ? repeatX_ : 1);
    const qint64 h = qint64(image_.height()) * (tiled_ ? repeatY_ : 1);
    rect_.setSize(QSize(int(std::min<qint64>(w, INT32_MAX)), int(std::min<qint64>(h, INT32_MAX))));
}

void Layer::getRepeat(int *repeatX, int *repeatY, int *shiftX, int *shiftY) const
{
    *repeatX = repeatX_;
    *repeatY = repeatY_;
    *shiftX = shiftX_;
    *shiftY = shiftY_;
}

// Counts below 1 leave the old layout untouched.
void Layer::setRepeat(int nx, int ny, int sx, int sy)
{
    if (nx < 1 || ny < 1) return;
    const int ox = repeatX_, oy = repeatY_;
    repeatX_ = nx;
    repeatY_ = ny;
    shiftX_ = sx;
    shiftY_ = sy;
    // Needs the old counts, saved before the fields were overwritten, to find each surviving tile
    // in the old grid.
    resizeTileGrid(ox, oy, nx, ny);
    if (nx == 1 && ny == 1) {
        setTiled(false);
        return;
    }
    const int w = image_.width(), h = image_.height();
    // An empty image has no tile size, and the modulo below would divide by zero.
    if (w < 1 || h < 1) {
        setTiled(true);
        return;
    }
    const qint64 W = qint64(nx) * w, H = qint64(ny) * h;
    const bool brick = sx != 0;
    const int dy = brick ? 0 : sy;  // the vertical shift is ignored beside a horizontal one
    qint64 ax = 0;
    for (int j = 0; j < ny; ++j) {
        qint64 ay = 0;
        for (int i = 0; i < nx; ++i) {
            Tile &t = *tiles_[size_t(j) * size_t(nx) + size_t(i)];
            // Row j is moved right by j * sx, modulo the image width. With w = 100 and sx = 30,
            // row 1 starts at 30 and row 4 at 120 % 100 = 20.
            const qint64 x0 = qint64(i) * w + ax % w;
            const qint64 y0 = qint64(j) * h + ay % h;
            t.brick = brick;
            // The part beyond the right edge reappears at the left of the same row. With w = 100,
            // nx = 3 and a row shift of 30, the last tile starts at 230: rect is 70 wide and
            // wrapRect covers 0 to 29.
            if (brick && x0 + w > W) {
                t.rect = QRect(int(x0), int(y0), int(W - x0), h);
                t.wrapRect = QRect(0, int(y0), int(x0 + w - W), h);
            } else if (!brick && dy != 0 && y0 + h > H) {
                t.rect = QRect(int(x0), int(y0), w, int(H - y0));
                t.wrapRect = QRect(int(x0), 0, w, int(y0 + h - H));
            } else {
                t.rect = QRect(int(x0), int(y0), w, h);
                t.wrapRect = QRect();
            }
            ay += dy;
        }
        ax += sx;
    }
    setTiled(true);
}

// Tiles keep their column and row, and so their mirror flags, when the counts change. Surviving
// Tile objects are moved by pointer and keep their address; those outside the new grid are
// destroyed, so pointers to them become invalid.
void Layer::resizeTileGrid(int ox, int oy, int nx, int ny)
{
    std::vector<std::unique_ptr<Tile>> grid;
    grid.reserve(size_t(nx) * size_t(ny));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // The index uses the old column count. Going from 2 x 2 to 3 x 2, new index 3 (row 1,
            // column 0) takes old tile 2.
            const size_t old = size_t(j) * size_t(ox) + size_t(i);
            if (j < oy && i < ox && old < tiles_.size() && tiles_[old])
                grid.push_back(std::move(tiles_[old]));
            else
                grid.push_back(std::make_unique<Tile>());
        }
    tiles_ = std::move(grid);
}

void Layer::setTiled(bool on)
{
    // A 1 x 1 grid never counts as tiled. The flag must be set before updateRect, which reads it.
    tiled_ = (repeatX_ == 1 && repeatY_ == 1) ? false : on;
    updateRect();
}

void Layer::copyRepeatFrom(const Layer *source, Layer *target)
{
    if (!source || !target || target->kind_ != kMain || !source->tiled_) return;
    // Runs first so that the target's grid has the source's shape before the mirror flags are
    // copied by index.
    target->setRepeat(source->repeatX_, source->repeatY_, source->shiftX_, source->shiftY_);
    target->showRepeatGrid_ = source->showRepeatGrid_;
    for (size_t i = 0; i < source->tiles_.size() && i < target->tiles_.size(); ++i) {
        target->tiles_[i]->mirrorX = source->tiles_[i]->mirrorX;
        target->tiles_[i]->mirrorY = source->tiles_[i]->mirrorY;
    }
}

int Layer::tileAt(int x, int y) const
{
    const QPoint p(x, y);
    if (!rect_.contains(p)) return -1;
    // Without tiling the whole image counts as tile 0, whereas tileContaining returns null in that
    // case.
    if (!tiled_) return 0;
    for (size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i]->rect.contains(p) || tiles_[i]->wrapRect.contains(p)) return int(i);
    return -1;
}

Tile *Layer::tileContaining(int x, int y)
{
    if (!tiled_) return nullptr;
    const QPoint p(x, y);
    for (auto &t : tiles_)
        if (t->rect.contains(p) || t->wrapRect.contains(p)) return t.get();
    return nullptr;
}

// Maps a part of a tile to the unflipped image: origin is the piece's corner in the layout, base
// the image pixel shown there. With a width of 100, base 70, origin 0 and a part at 10 that is 5
// wide, x is 80, or 100 - 80 - 5 = 15 when mirrored. The caller still has to flip the pixels.
QRect Layer::pieceSource(const Tile &t, const QRect &part, QPoint origin, QPoint base) const
{
    int x = base.x() + part.left() - origin.x();
    int y = base.y() + part.top() - origin.y();
    if (t.mirrorX) x = image_.width() - x - part.width();
    if (t.mirrorY) y = image_.height() - y - part.height();
    return QRect(x, y, part.width(), part.height());
}

// Calls visit(tile, part, source) for every tile part inside the area.
template <typename F> void Layer::forEachPart(const QRect &area, F visit) const
{
    for (const auto &tp : tiles_) {
        const Tile &t = *tp;
        if (t.rect.intersects(area)) {
            const QRect part = t.rect & area;
            visit(t, part, pieceSource(t, part, t.rect.topLeft(), QPoint(0, 0)));
        }
        if (t.wrapRect.isValid() && t.wrapRect.intersects(area)) {
            const QRect part = t.wrapRect & area;
            // The wrapped piece shows the end of the image, after the pixels already shown in
            // rect: 30 wrapped columns of 100 start at column 70.
            const QPoint base = t.brick ? QPoint(image_.width() - t.wrapRect.width(), 0)
                                        : QPoint(0, image_.height() - t.wrapRect.height());
            visit(t, part, pieceSource(t, part, t.wrapRect.topLeft(), base));
        }
    }
}

PictolImage Layer::renderTiles(const QRect &area, bool applyMirror) const
{
    PictolImage out;
    out.createLike(area.width(), area.height(), image_.depth(), image_);
    if (out.isNull()) return out;
    if (image_.type() == kIndexed) {
        out.setColorTable(image_.colorTable(), image_.colorTableCount());
        out.syncPaletteFromTable();
    }
    forEachPart(area, [&](const Tile &t, const QRect &part, const QRect &src) {
        // plain tiles are copied straight from the image; only a mirrored
        // one needs a piece of its own to turn
        if (!applyMirror || (!t.mirrorX && !t.mirrorY)) {
            copyRect(out, part.left() - area.left(), part.top() - area.top(), image_, src.x(), src.y(),
                     part.width(), part.height(), true);
            return;
        }
        PictolImage piece = image_.copy(src.x(), src.y(), src.width(), src.height());
        if (piece.isNull()) return;
        if (applyMirror && t.mirrorX) piece.flipHorizontal();
        if (applyMirror && t.mirrorY) piece.flipVertical();
        copyRect(out, part.left() - area.left(), part.top() - area.top(), piece, 0, 0, part.width(),
                 part.height(), true);
    });
    return out;
}

// Reverse of renderTiles with mirroring: flipping a piece again restores image orientation. Where
// several tiles in the area show the same image pixel, the last one in grid order wins.
void Layer::putBackTiles(const QRect &area, const PictolImage &pixels)
{
    if (pixels.isNull() || image_.isNull() || pixels.depth() != image_.depth()) return;
    const int bpp = image_.depth() / 8;
    if (bpp != 1 && bpp != 3) return;
    // The backup is written too only if it has pixels of its own in the same depth.
    const bool toBackup = !backup_.isNull() && !backup_.sharesWith(image_) && backup_.depth() == image_.depth();
    forEachPart(area, [&](const Tile &t, const QRect &part, const QRect &src) {
        PictolImage piece = pixels.copy(part.left() - area.left(), part.top() - area.top(), part.width(),
                                        part.height());
        if (piece.isNull()) return;
        if (t.mirrorX) piece.flipHorizontal();
        if (t.mirrorY) piece.flipVertical();
        const QRect inside = src & QRect(0, 0, image_.width(), image_.height());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const uint8 *from = piece.scanLine(y - src.top()) + std::int64_t(inside.left() - src.left()) * bpp;
            std::memcpy(image_.scanLine(y) + std::int64_t(inside.left()) * bpp, from, size_t(inside.width()) * bpp);
            if (toBackup && y < backup_.height() && inside.right() < backup_.width())
                std::memcpy(backup_.scanLine(y) + std::int64_t(inside.left()) * bpp, from,
                            size_t(inside.width()) * bpp);
        }
    });
}

// The list is a member refilled on each call, so the returned reference shows the latest result.
// Tiles showing the same image part add equal rectangles.
const std::vector<QRect> &Layer::sourceRects(const QRect &area)
{
    sourceRects_.clear();
    forEachPart(area, [this](const Tile &, const QRect &, const QRect &src) { sourceRects_.push_back(src); });
    return sourceRects_;
}

// The repeat counts and tiled_ stay set here, so a later updateRect multiplies the enlarged image
// by them unless they are reset first.
void Layer::flattenTiles()
{
    if (kind_ != kMain || !tiled_) return;
    PictolImage flat = renderTiles(rect_, true);
    if (flat.isNull()) return;
    image_ = flat;
    backup_ = image_.copy();
    createScreenMask(rect_.width(), rect_.height());
}
