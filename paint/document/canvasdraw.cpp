// The draw and refresh engine.
#include "canvasdraw.h"

#include "brushlist.h"
#include "canvasview.h"
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "windowservices.h"

#include <QtCore/QDebug>
#include <QtGui/QBitmap>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Shared by the whole program and not owned here. painterFor compares its device with the wanted
// bitmap, so a painter announced for a different bitmap is not drawn through.
QPainter *bitmapPainter = nullptr;

// The painter to draw into l's screen bitmap with: the tool's open one, or
// a new one held in `own`.
QPainter *painterFor(QBitmap *bitmap, std::unique_ptr<QPainter> &own)
{
    // Qt lets one painter at a time be active on a paint device, so an open one has to be reused
    // instead of starting a second.
    if (bitmap->paintingActive() && bitmapPainter && bitmapPainter->device() == bitmap)
        return bitmapPainter;
    // Some other painter holds the bitmap. Callers test for this null and skip their drawing.
    if (bitmap->paintingActive()) return nullptr;
    // The new painter ends when the caller's `own` goes out of scope, so the returned pointer must
    // not be kept longer than that.
    own = std::make_unique<QPainter>(bitmap);
    return own.get();
}

// Reads one pixel in either bit order. For x = 10 the byte is 1, and the bit is 5 in Format_Mono
// (7 - 2) but 2 in the least-significant-first format. Nothing is range-checked, so x and y must
// lie inside a 1-bit image.
inline bool bitAt(const QImage &img, int x, int y)
{
    const uchar *row = img.constScanLine(y);
    return img.format() == QImage::Format_Mono ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                               : (row[x >> 3] >> (x & 7)) & 1;
}

// The counterpart of bitAt, with the same need for coordinates inside the image. It can only turn
// bits on; QImage::scanLine also detaches shared pixel data before the write.
inline void setBit(QImage &img, int x, int y)
{
    uchar *row = img.scanLine(y);
    if (img.format() == QImage::Format_Mono)
        row[x >> 3] |= uchar(0x80u >> (x & 7));
    else
        row[x >> 3] |= uchar(1u << (x & 7));
}

// The factor between pixels and bytes in a row: column 10 starts at byte 30 in a kRgb image and at
// byte 10 otherwise.
int bytesPerPixel(const PictolImage &img) { return img.type() == kRgb ? 3 : 1; }

}  // namespace

// Either pointer may be null, and the object gets no QObject parent. layerReady stays false until
// layerChanged arrives, so the drawing slots that test it do nothing before then.
PictolDraw::PictolDraw(PictolDoc *doc, PictolView *v) : QObject(nullptr), document(doc), view(v)
{
    if (document) {
        connect(document, &PictolDoc::layerChanged, this, &PictolDraw::layerChangedSlot);
        // screenRefresh has three overloads, so each connection has to name the signature it
        // wants.
        connect(document, &PictolDoc::refreshSig, this,
                qOverload<int, int, int, int>(&PictolDraw::screenRefresh));
        connect(document, &PictolDoc::refreshLayerSig, this,
                qOverload<QRect, QRect, int>(&PictolDraw::screenRefresh));
    }
    clearScreenBitmap();
}

PictolDraw::~PictolDraw() = default;

// The pointer is stored as it is. A tool has to pass null before its painter is destroyed, because
// painterFor asks it for its device while a bitmap is being painted on.
void PictolDraw::setBitmapPainter(QPainter *painter) { bitmapPainter = painter; }

Layer *PictolDraw::current() const { return document ? document->currentLayer() : nullptr; }

QRect PictolDraw::visibleImageRect() const { return view ? view->visibleImageRect() : QRect(); }

// Both edges are scaled and truncated on their own and the size is their difference, so
// neighbouring rectangles meet without a gap. At zoom 1.5, x = 1 with w = 1 covers 1 to 3, and the
// next pixel starts at 3.
QRect PictolDraw::imageToViewRect(int x, int y, int w, int h) const
{
    const int x0 = int(x * zoomX), y0 = int(y * zoomY);
    int x1 = int((x + w) * zoomX), y1 = int((y + h) * zoomY);
    // Below 1:1 the truncated edges can coincide. At zoom 0.25, x = 5 with w = 1 gives 1 and 1, an
    // empty rectangle, so two more view pixels are taken in.
    if (zoomX < 1) x1 += 2;
    if (zoomY < 1) y1 += 2;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void PictolDraw::repaintView(const QRect &v)
{
    // The observer is told first and also when there is no view, so repaints can be followed
    // without a window.
    if (repaintObserver) repaintObserver(v);
    if (view) view->refresh(v.x(), v.y(), v.width(), v.height());
}

// --- simple slots ---

void PictolDraw::layerChangedSlot(Layer *l) { layerReady = l ? l->ready() : false; }
// Stores the factors imageToViewRect multiplies by and repaints nothing. They have to match the
// view's effective zoom, or the wrong part of the window is refreshed.
void PictolDraw::zoomChangedSlot(double zx, double zy)
{
    zoomX = zx;
    zoomY = zy;
}
// The cast keeps the low eight bits. Index and RGB colour are held side by side, and the type of
// the layer being drawn on decides which of them is used.
void PictolDraw::setFgColorIndx(int i) { fgIndex = uchar(i); }
void PictolDraw::setBgColorIndx(int i) { bgIndex = uchar(i); }
void PictolDraw::setFgColor(QRgb c)
{
    fgRed = qRed(c), fgGreen = qGreen(c), fgBlue = qBlue(c);
}
void PictolDraw::setBgColor(QRgb c)
{
    bgRed = qRed(c), bgGreen = qGreen(c), bgBlue = qBlue(c);
}
void PictolDraw::setFatLines(bool on) { fatLines = on; }
// An invalid rectangle stands for "no stroke yet", from which growStrokeRects starts anew. Without
// this reset the next stroke would also restore, report and commit the area of the last one.
void PictolDraw::resetGlobalMaxRefs()
{
    strokeImageRect = QRect();
    strokeScreenRect = QRect();
}

// --- repaints ---

void PictolDraw::screenRefresh(int x, int y, int w, int h, int margin)
{
    if (!layerReady) return;
    // With the crosshair view on, the given rectangle is ignored and the whole visible part is
    // repainted.
    if (windowServices().crosshairView()) {
        repaintView(imageToViewRect(visibleImageRect()));
        return;
    }
    const QRect v = imageToViewRect(x, y, w, h);
    // The margin is added after the conversion and so counts view pixels at every zoom: a margin
    // of 2 turns a 10 by 10 view rectangle into 14 by 14.
    repaintView(QRect(v.x() - margin, v.y() - margin, v.width() + 2 * margin, v.height() + 2 * margin));
}

void PictolDraw::screenRefresh(int x, int y, int w, int h) { screenRefresh(x, y, w, h, 0); }

void PictolDraw::screenRefresh(QRect a, QRect b, int margin)
{
    // Repaints b, then the strips of a that stick out of it on the left, top, right and bottom.
    // With a covering columns 0 to 9 and b 4 to 13, the left strip is columns 0 to 3. Strips may
    // overlap at the corners, which merely repaints those pixels twice.
    screenRefresh(b.x(), b.y(), b.width(), b.height(), margin);
    if (a.left() < b.left()) screenRefresh(a.left(), a.top(), b.left() - a.left(), a.height(), margin);
    if (a.top() < b.top()) screenRefresh(a.left(), a.top(), a.width(), b.top() - a.top(), margin);
    if (b.right() < a.right()) screenRefresh(b.right() + 1, a.top(), a.right() - b.right(), a.height(), margin);
    if (b.bottom() < a.bottom())
        screenRefresh(a.left(), b.bottom() + 1, a.width(), a.bottom() - b.bottom(), margin);
}

void PictolDraw::screenRefreshRepeat(int x, int y, int w, int h) { screenRefreshRepeat(current(), x, y, w, h); }

void PictolDraw::screenRefreshRepeat(Layer *l, int x, int y, int w, int h)
{
    // The rectangle counts from the corner of the source image, not from the document, and is
    // repainted once in each tile. For a layer that is not tiled this does nothing.
    if (!l || !l->isTiled()) return;
    const int W = l->image().width(), H = l->image().height();
    for (int i = 0; i < l->tileCount(); ++i) {
        const Tile &t = *l->tile(i);
        // In a mirrored tile the rectangle is measured from the opposite edge. With W = 100, x =
        // 10 and w = 20, it starts at 100 - 30 = 70 within the tile.
        const int px = t.mirrorX ? t.rect.left() + W - (x + w) : t.rect.left() + x;
        const int py = t.mirrorY ? t.rect.top() + H - (y + h) : t.rect.top() + y;
        repaintView(imageToViewRect(px, py, w, h));
        // The part running over the tile's right edge shows up again at document column 0. With
        // the last column at 99, px = 95 and w = 10, that is 105 - 99 - 1 = 5 columns.
        if (px + w > t.rect.right() + 1 && t.wrapRect.isValid())
            repaintView(imageToViewRect(0, py, px + w - t.rect.right() - 1, h));
        else if (py + h > t.rect.bottom() + 1 && t.wrapRect.isValid())
            repaintView(imageToViewRect(px, 0, w, py + h - t.rect.bottom() - 1));
    }
}

void PictolDraw::refreshArea(const QRect &d)
{
    Layer *l = current();
    if (!l) return;
    if (l->isTiled()) {
        // On a tiled layer a document rectangle may touch several tiles. sourceRects turns it into
        // rectangles of the source image, and each of these is then repainted in all its copies.
        const std::vector<QRect> rects = l->sourceRects(d);
        for (const QRect &r : rects) screenRefreshRepeat(l, r.x(), r.y(), r.width(), r.height());
    } else {
        repaintView(imageToViewRect(d));
    }
}

// Repaints the new band and the strips of the previous one that it leaves uncovered. The previous
// one is read from bandRect, so the caller must not overwrite that until this has returned.
void PictolDraw::refreshBand(const QRect &n)
{
    refreshArea(n);
    const QRect &a = bandRect;
    if (!a.isValid()) return;
    if (a.left() < n.left()) refreshArea(QRect(a.left(), a.top(), n.left() - a.left(), a.height()));
    if (a.top() < n.top()) refreshArea(QRect(a.left(), a.top(), a.width(), n.top() - a.top()));
    if (n.right() < a.right()) refreshArea(QRect(n.right() + 1, a.top(), a.right() - n.right(), a.height()));
    if (n.bottom() < a.bottom()) refreshArea(QRect(a.left(), n.bottom() + 1, a.width(), a.bottom() - n.bottom()));
}

// --- image and backup ---

void PictolDraw::refreshOldData(int x1, int y1, int x2, int y2, Layer *l)
{
    if (!l) return;
    // From here on the coordinates count from the layer's own corner, as the rows of image and
    // backup do.
    x1 -= l->rect().x(), x2 -= l->rect().x();
    y1 -= l->rect().y(), y2 -= l->rect().y();
    PictolImage img = l->image();
    PictolImage bak = l->backup();
    if (img.isNull() || bak.isNull()) return;
    const int bpp = bytesPerPixel(img);
    // Kept inside both images: a rectangle reaching past the right or
    // bottom edge copies only what lies within.
    const int cx2 = std::min({x2, img.width(), bak.width()});
    const int cy2 = std::min({y2, img.height(), bak.height()});
    // A start before the left or top edge is refused, not clipped. On a layer at x = 10, a
    // rectangle from x = 4 gives x1 = -6, and nothing at all is restored.
    if (x1 < 0 || y1 < 0 || std::int64_t(cx2 - x1) * bpp > img.bytesPerLine()) {
        qDebug("PictolDraw::refreshOldData() - Wrong dimensions for refresh.");
        qDebug("(x1, y1, x2, y2) = (%d, %d, %d, %d)", x1, y1, x2, y2);
        return;
    }
    x2 = cx2;
    y2 = cy2;
    // A rectangle wholly past the right edge ends up with x2 <= x1. It has to stop here, since a
    // negative width cast to size_t would become a huge copy length. Images of different pixel
    // sizes cannot be copied byte for byte.
    if (x2 <= x1 || bytesPerPixel(bak) != bpp) return;
    for (int y = y1; y < y2; ++y)
        std::memcpy(img.scanLine(y) + x1 * bpp, bak.scanLine(y) + x1 * bpp, size_t(x2 - x1) * bpp);
}

// The opposite direction of refreshOldData: image to backup, for the current layer. After it a
// restore brings back the newly drawn pixels, so it belongs at the end of a shape and not in the
// middle of one.
void PictolDraw::finalizeDraw(int x, int y, int w, int h)
{
    Layer *l = current();
    if (!l) return;
    x -= l->rect().x();
    y -= l->rect().y();
    if (x < 0 || y < 0) {
        qDebug("PictolDraw::finalizeDraw() - Wrong dimensions for refresh.");
        qDebug("(xs, ys) = (%d, %d)", x, y);
        return;
    }
    PictolImage img = l->image();
    PictolImage bak = l->backup();
    if (img.isNull() || bak.isNull()) return;
    // The size is compared before it is clipped to the position, so a rectangle larger than the
    // backup commits nothing. finalizeStroke cuts its rectangle to the layer first for this
    // reason.
    if (bak.width() < w || bak.height() < h) {
        std::printf("finalizeDraw wrong size %d %d\n", w, h);
        std::fflush(stdout);
        return;
    }
    const int bpp = bytesPerPixel(img);
    if (bytesPerPixel(bak) != bpp) return;
    const int yEnd = std::min({y + h, img.height(), bak.height()});
    // Clips the width to both images: x = 90 and w = 20 on images 100 wide leave 10 columns. A
    // result below 1 must not reach the cast to size_t in the copy.
    const int count = std::min({w, bak.width() - x, img.width() - x});
    if (count < 1) return;
    for (int r = y; r < yEnd; ++r)
        std::memcpy(bak.scanLine(r) + x * bpp, img.scanLine(r) + x * bpp, size_t(count) * bpp);
}

// --- strokes and undo ---

void PictolDraw::growStrokeRects(const QRect &d, const QRect &s)
{
    // The image and the screen rectangle grow together, as one is committed and the other locates
    // the bits to transfer. An invalid one is replaced outright, so that its corner at 0,0 does
    // not count.
    strokeImageRect = strokeImageRect.isValid() ? strokeImageRect.united(d) : d;
    strokeScreenRect = strokeScreenRect.isValid() ? strokeScreenRect.united(s) : s;
}

void PictolDraw::finalizeStroke(const Layer *l)
{
    // What was drawn and never committed on another layer (a pen preview
    // passing over the picture) may reach outside this one: the commit is
    // the part on this layer, as a commit larger than it is refused.
    const QRect r = strokeImageRect & l->rect();
    if (!r.isEmpty()) finalizeDraw(r.x(), r.y(), r.width(), r.height());
}

// The index is the position in the current list of source rectangles. Entries at the same position
// are united over the calls of one stroke, an index past the end appends, and the stroke's end
// empties the list.
void PictolDraw::addDirtyRect(int i, const QRect &r)
{
    if (i >= 0 && size_t(i) < dirtyRects.size())
        dirtyRects[size_t(i)] = dirtyRects[size_t(i)].united(r);
    else
        dirtyRects.push_back(r);
}

void PictolDraw::reportUndoRects(const QRect &s, const QRect &d)
{
    Layer *l = current();
    if (!l) return;
    // Receivers get both rectangles relative to the layer: the screen one to its bounding
    // rectangle, the image one to its document rectangle.
    QRect S = s.translated(-l->boundingRect().topLeft());
    QRect D = d.translated(-l->rect().topLeft());
    emit unRedoData(S, D);
    // The stroke's bits are gone after this, so they must have been transferred into the image
    // before the report.
    clearScreenBitmap();
}

void PictolDraw::clearScreenBitmap()
{
    Layer *l = current();
    if (!l) return;
    // Clearing the bitmap also forgets the rubber band, so the next refreshRBand treats its
    // rectangle as the first one and restores nothing.
    bandRect = QRect();
    auto *bitmap = const_cast<QBitmap *>(l->screenBitmap());
    if (!bitmap || bitmap->isNull()) return;
    // QPixmap::fill cannot work while a painter is active on the bitmap, so the clearing then goes
    // through that painter, or is left out if it is not the announced one.
    if (bitmap->paintingActive()) {
        std::unique_ptr<QPainter> own;
        if (QPainter *p = painterFor(bitmap, own)) p->fillRect(bitmap->rect(), Qt::color0);
        return;
    }
    bitmap->fill(Qt::color0);
}

// The rectangle comes in screen coordinates. Subtracting the corner of the bounding rectangle
// gives bitmap coordinates, and filling with color0 clears the bits.
void PictolDraw::eraseScreenRect(Layer *l, const QRect &s)
{
    auto *bitmap = const_cast<QBitmap *>(l->screenBitmap());
    if (!bitmap || bitmap->isNull()) return;
    std::unique_ptr<QPainter> own;
    if (QPainter *p = painterFor(bitmap, own)) p->fillRect(s.translated(-l->boundingRect().topLeft()), Qt::color0);
}

// Scales a rectangle by the layer's aspect, truncating each number. With an aspect of 1.5, x = 1
// and w = 3 give 1 and 4, which ends at 5 although the true edge is at 6; plusOne adds the missing
// column.
QRect PictolDraw::scaledScreenRect(const QRect &r, Layer *l, bool plusOne) const
{
    const double ax = l->aspectX(), ay = l->aspectY();
    return QRect(int(r.x() * ax), int(r.y() * ay), int(r.width() * ax) + (plusOne && ax > 1 ? 1 : 0),
                 int(r.height() * ay) + (plusOne && ay > 1 ? 1 : 0));
}

// --- the screen bitmap into the layer ---

void PictolDraw::connectDiagonals(QImage &bits, std::vector<QPoint> *added)
{
    // Looks at each block of two by two pixels, stopping one short of the right and bottom edges.
    // Bits are set in the image being scanned, so a filled corner counts in the blocks visited
    // later.
    for (int y = 0; y + 1 < bits.height(); ++y)
        for (int x = 0; x + 1 < bits.width(); ++x) {
            const bool a = bitAt(bits, x, y), b = bitAt(bits, x + 1, y);
            const bool c = bitAt(bits, x, y + 1), d = bitAt(bits, x + 1, y + 1);
            // A falling diagonal is closed at its lower left: (0,0) and (1,1) gain (0,1).
            if (a && d && !c && !b) {
                setBit(bits, x, y + 1);
                if (added) added->push_back(QPoint(x, y + 1));
            } else if (c && b && !a && !d) {
                // A rising diagonal is closed at its upper left: (1,0) and (0,1) gain (0,0).
                setBit(bits, x, y);
                if (added) added->push_back(QPoint(x, y));
            }
        }
}

namespace {

// The colour a stroke sets in a layer: the foreground or background colour,
// as an index (protected indices kept) or as RGB.
struct StrokeInk {
    bool rgb;
    // Flags looked up by the colour index already in the pixel. They are borrowed from the layer,
    // so an ink should not outlive the transfer it was made for.
    const uint8 *prot;
    uint8 index;
    uint8 r, g, b;
    void put(uint8 *dst, int ix) const
    {
        if (rgb) {
            dst[3 * ix] = r, dst[3 * ix + 1] = g, dst[3 * ix + 2] = b;
        } else if (!prot[dst[ix]]) {
            // It is the old pixel that is protected, not the new colour: with prot[5] set, pixels
            // of index 5 stay as they are under the stroke.
            dst[ix] = index;
        }
    }
};

}  // namespace

// True means the transfer is settled, including the case where nothing had to be drawn. After
// false the caller goes on with its own copy of the bits.
bool PictolDraw::transferBitsInPlace(const QBitmap &bitmap, QRect src, int x0, int y0, bool useForeground)
{
    Layer *l = current();
    const QImage bits = bitmap.toImage();  // shared with the bitmap where the platform allows
    if (!l || bits.depth() != 1) return false;
    const QRect wanted = src;
    src &= bits.rect();  // outside the bitmap there are no bits to set
    if (src.isEmpty()) return true;
    // Where clipping moved the source corner, the target moves along with it: a source starting at
    // -3 is cut to 0 and x0 grows by 3.
    x0 += src.x() - wanted.x();
    y0 += src.y() - wanted.y();
    PictolImage img = l->image();
    const StrokeInk ink{img.type() == kRgb,
                        l->protectedColors(),
                        uint8(useForeground ? fgIndex : bgIndex),
                        uint8(useForeground ? fgRed : bgRed),
                        uint8(useForeground ? fgGreen : bgGreen),
                        uint8(useForeground ? fgBlue : bgBlue)};
    const bool msb = bits.format() == QImage::Format_Mono;
    // The bytes that hold the wanted columns. For x = 5 and a width of 10 these are bits 5 to 14,
    // so bytes 0 and 1.
    const int first = src.x() >> 3, last = (src.x() + src.width() - 1) >> 3;
    const int W = img.width(), H = img.height();
    for (int y = 0; y < src.height(); ++y) {
        const int iy = y0 + y;
        if (iy < 0 || iy >= H) continue;
        const uchar *row = bits.constScanLine(src.y() + y);
        uint8 *dst = img.scanLine(iy);
        for (int k = first; k <= last; ++k) {
            if (!row[k]) continue;  // eight clear pixels at once
            for (int bit = 0; bit < 8; ++bit) {
                if (!((row[k] >> (msb ? 7 - bit : bit)) & 1)) continue;
                // The first and last byte may hold columns outside the source. With x = 5, bit 3
                // of byte 0 gives -2 and is passed over.
                const int sx = k * 8 + bit - src.x();
                if (sx < 0 || sx >= src.width()) continue;
                const int ix = x0 + sx;
                if (ix < 0 || ix >= W) continue;
                ink.put(dst, ix);
            }
        }
    }
    return true;
}

// The set bits of the piece act as a stencil: a pixel under one takes the brush pixel at its
// column and row modulo the brush size, provided the brush's mask has that bit set too.
void PictolDraw::stampBrush(const QImage &piece, Layer *l, int x0, int y0, bool stamp)
{
    PictolBrushList *brushes = PictolBrushList::existingInstance();
    if (!brushes) return;
    PictolImage brush = brushes->currentBrushImage();
    const QImage mask = brushes->currentBrushQImage();
    if (brush.isNull() || mask.isNull()) return;
    const int bw = brush.width(), bh = brush.height(), w = piece.width(), h = piece.height();
    if (bw < 1 || bh < 1 || w < 1 || h < 1) return;
    // The pattern's anchor: the layer's origin (counted from its bottom
    // row), or the shape's own left column and bottom row.
    int ax, ay;
    if (brushes->absoluteOffset() || stamp) {
        ax = x0;
        // Puts the brush's last row on the layer's bottom row. With a height of 10, bh = 4 and y0
        // = 0, ay is -2, later 2, and row 9 takes brush row (9 + 2) % 4 = 3.
        ay = y0 - l->image().height() % bh;
    } else {
        int left = -1, low = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bitAt(piece, x, y)) {
                    if (left < 0 || x < left) left = x;
                    // Rows are scanned downwards, so the last assignment leaves the lowest row
                    // that has a bit.
                    low = y;
                }
        if (left < 0) return;  // no bit set: nothing to draw
        ax = -left;
        // Makes the lowest set row meet the brush's last row. With h = 10, bh = 4 and low = 7, ay
        // is 4 + 2 - 2 = 4, and (7 + 4) % 4 = 3.
        ay = bh + (h - 1 - low) - h % bh;
    }
    ax += brushes->offsetX();
    ay -= brushes->offsetY();
    ax %= bw;
    ay %= bh;
    // The remainder of a negative number is negative in C++. Once lifted into 0 to bw - 1, and
    // likewise for rows, the sums in the loops below cannot index before the brush.
    if (ax < 0) ax += bw;
    if (ay < 0) ay += bh;
    PictolImage img = l->image();
    const bool rgbLayer = img.type() == kRgb;
    if (!rgbLayer && brushes->mergePending()) {
        // The brush's colours join the layer's table first, as one undo step.
        if (document) document->putUndo(l, LayerChangeType(12));
        brushes->mergeIntoLayer(l);
        emit colorTableChanged(l);
        // Brush and layer image are fetched again, since the merge may have changed both.
        brush = brushes->currentBrushImage();
        img = l->image();
        if (brush.isNull()) return;
    }
    const bool rgbBrush = brush.type() == kRgb;
    if (!rgbLayer && rgbBrush) return;  // a true-colour brush has no indices to set
    const int *map = brushes->indexMap();
    const uint8 *prot = l->protectedColors();
    const QRgb *table = brush.colorTable();
    const int tableCount = rgbBrush ? 0 : brush.colorTableCount();
    for (int y = 0; y < h; ++y) {
        const int iy = y0 + y;
        if (iy < 0 || iy >= img.height()) continue;
        const int brow = (y + ay) % bh;
        // The mask may be smaller than the brush; brush pixels beyond it count as transparent.
        if (brow >= mask.height()) continue;
        uint8 *dst = img.scanLine(iy);
        const uint8 *src = brush.scanLine(brow);
        for (int x = 0; x < w; ++x) {
            if (!bitAt(piece, x, y)) continue;
            const int ix = x0 + x;
            if (ix < 0 || ix >= img.width()) continue;
            const int bcol = (ax + x) % bw;
            if (bcol >= mask.width() || !bitAt(mask, bcol, brow)) continue;
            if (rgbLayer) {
                if (rgbBrush) {
                    std::memcpy(dst + 3 * ix, src + 3 * bcol, 3);
                } else {
                    // An index beyond the brush's colour table is drawn black and not looked up.
                    const QRgb c = src[bcol] < tableCount ? table[src[bcol]] : qRgb(0, 0, 0);
                    dst[3 * ix] = uint8(qRed(c)), dst[3 * ix + 1] = uint8(qGreen(c)), dst[3 * ix + 2] = uint8(qBlue(c));
                }
            } else if (!prot[dst[ix]]) {
                // The brush's own index means nothing in the layer's colour table, so the map
                // translates it first.
                dst[ix] = uint8(map[src[bcol]]);
            }
        }
    }
}

// s is in screen and d in document coordinates. d is also a result: when the bits have to be
// scaled it becomes the rectangle really drawn on, which callers use to repaint and commit.
void PictolDraw::transferScreenBitmap(QRect s, QRect &d, bool useForeground, bool drawBack, bool stamp)
{
    Layer *l = current();
    if (!l) return;
    auto *bitmap = const_cast<QBitmap *>(l->screenBitmap());
    if (!bitmap || bitmap->isNull()) return;
    int x0 = d.x() - l->rect().x(), y0 = d.y() - l->rect().y();
    const int bx = s.x() - l->boundingRect().x(), by = s.y() - l->boundingRect().y();
    // Drawing with the pattern brush: its pixels instead of a plain colour.
    PictolBrushList *brushes = PictolBrushList::existingInstance();
    const bool pattern = brushes && brushes->customBrushOn() && brushes->brushAvailable();
    // At zoom 1 without fat lines the bits are read in place: no copy of the
    // piece, whose bit offset in a byte makes copying it slow.
    if (!pattern && !fatLines && s.size() == d.size() && transferBitsInPlace(*bitmap, QRect(bx, by, s.width(), s.height()),
                                                                 x0, y0, useForeground))
        return;
    QImage piece = bitmap->copy(bx, by, s.width(), s.height()).toImage();
    if (piece.isNull()) return;
    // The loops below take eight pixels per byte, so deeper images are reduced to one bit first.
    if (piece.depth() != 1) piece = piece.convertToFormat(QImage::Format_MonoLSB);
    if (piece.size() != d.size()) {
        int ox = 0, oy = 0, ow = piece.width(), oh = piece.height();
        QImage conv = drawToImage(bx, by, piece, QRect(QPoint(0, 0), l->screenSize()), l->screenToImageX(),
                                  l->screenToImageY(), &ox, &oy, &ow, &oh);
        // Nothing came out of the scaling: the layer and d are both left unchanged.
        if (conv.isNull() || ow <= 0 || oh <= 0) return;
        piece = conv;
        x0 = ox;
        y0 = oy;
        d = QRect(ox + l->rect().x(), oy + l->rect().y(), ow, oh);
    }
    if (fatLines) {
        std::vector<QPoint> added;
        connectDiagonals(piece, drawBack ? &added : nullptr);
        // The steps were closed in a copy of the bits, so the added pixels have to be set in the
        // screen bitmap separately.
        if (drawBack && !added.empty()) {
            std::unique_ptr<QPainter> own;
            if (QPainter *p = painterFor(bitmap, own)) {
                p->setPen(Qt::color1);
                for (const QPoint &a : added) p->drawPoint(bx + a.x(), by + a.y());
            }
        }
    }
    // The brush comes after the fat lines, so the pixels that close diagonal steps are filled with
    // the pattern as well.
    if (pattern) {
        stampBrush(piece, l, x0, y0, stamp);
        return;
    }
    PictolImage img = l->image();
    const StrokeInk ink{img.type() == kRgb,
                        l->protectedColors(),
                        uint8(useForeground ? fgIndex : bgIndex),
                        uint8(useForeground ? fgRed : bgRed),
                        uint8(useForeground ? fgGreen : bgGreen),
                        uint8(useForeground ? fgBlue : bgBlue)};
    const bool msb = piece.format() == QImage::Format_Mono;
    const int bytes = (piece.width() + 7) / 8;
    for (int y = 0; y < piece.height(); ++y) {
        const int iy = y0 + y;
        if (iy < 0 || iy >= img.height()) continue;
        const uchar *row = piece.constScanLine(y);
        uint8 *dst = img.scanLine(iy);
        for (int k = 0; k < bytes; ++k) {
            if (!row[k]) continue;  // eight clear pixels at once
            for (int bit = 0; bit < 8; ++bit) {
                const int x = k * 8 + bit;
                // The last byte may hold padding: a width of 10 takes two bytes, and the loop
                // stops at bit 2 of the second.
                if (x >= piece.width()) break;
                if (!((row[k] >> (msb ? 7 - bit : bit)) & 1)) continue;
                const int ix = x0 + x;
                if (ix < 0 || ix >= img.width()) continue;
                ink.put(dst, ix);
            }
        }
    }
}

// --- drawing slots ---

void PictolDraw::clearRectSlot(QRect d, QRect s)
{
    Layer *l = current();
    if (!layerReady || !l) return;
    // Cutting to the layer keeps the left and top edge from lying before it, which refreshOldData
    // would refuse.
    d &= l->rect();
    s &= l->boundingRect();
    if (l->isTiled()) {
        const std::vector<QRect> rects = l->sourceRects(d);
        for (const QRect &r : rects) {
            // QRect::right() and bottom() are the last column and row inside, while refreshOldData
            // expects the ones after them.
            refreshOldData(r.left(), r.top(), r.right() + 1, r.bottom() + 1, l);
            screenRefreshRepeat(l, r.x(), r.y(), r.width(), r.height());
            eraseScreenRect(l, scaledScreenRect(r, l, false).translated(l->boundingRect().topLeft()));
        }
        return;
    }
    refreshOldData(d.left(), d.top(), d.right() + 1, d.bottom() + 1, l);
    screenRefresh(d.x(), d.y(), d.width(), d.height());
    eraseScreenRect(l, s);
}

void PictolDraw::refreshRBand(QRect d, QRect s, bool useForeground, bool finish)
{
    Layer *l = current();
    if (!layerReady || !l) return;
    // The uncut rectangle is what sourceRects and the repaint work with and what is remembered as
    // the band; the cut one serves the transfer on a plain layer.
    const QRect passed = d;
    d &= l->rect();
    s &= l->boundingRect();
    // The previous band is wiped out of the image before the new one is drawn. The other way
    // round, the restore would erase the new shape where the two overlap.
    if (bandRect.isValid()) {
        if (l->isTiled()) {
            const std::vector<QRect> rects = l->sourceRects(bandRect);
            for (const QRect &r : rects) refreshOldData(r.left(), r.top(), r.right() + 1, r.bottom() + 1, l);
        } else {
            refreshOldData(bandRect.left(), bandRect.top(), bandRect.right() + 1, bandRect.bottom() + 1, l);
        }
    } else {
        bandRect = d;
    }
    std::vector<QRect> finals;
    if (l->isTiled()) {
        const std::vector<QRect> rects = l->sourceRects(passed);
        // A copy, because the transfer may adjust the rectangle; the adjusted one is what gets
        // committed.
        for (QRect r : rects) {
            transferScreenBitmap(scaledScreenRect(r, l, false).translated(l->boundingRect().topLeft()), r,
                                 useForeground, finish, false);
            finals.push_back(r);
        }
    } else {
        transferScreenBitmap(s, d, useForeground, finish, false);
        finals.push_back(d);
    }
    refreshBand(passed);
    bandRect = passed;
    if (finish) {
        // Reported before the commit, so a directly connected receiver still finds the pixels from
        // before the shape in the backup. The report also resets bandRect, which ends this band.
        reportUndoRects(s, d);
        for (const QRect &r : finals) finalizeDraw(r.x(), r.y(), r.width(), r.height());
    }
}

void PictolDraw::refreshDirectDraw(QRect d, bool useForeground, bool transfer, bool finish)
{
    Layer *l = current();
    if (!layerReady || !l) return;
    d &= l->rect();
    // Each call adds its piece to the stroke so far, and the transfer below works on the whole of
    // it.
    growStrokeRects(d, scaledScreenRect(d, l, true));
    if (l->isTiled()) {
        const std::vector<QRect> rects = l->sourceRects(strokeImageRect);
        for (size_t i = 0; i < rects.size(); ++i) {
            QRect r = rects[i];
            if (transfer) {
                // Restoring first lets the stroke be drawn afresh from its bits, so bits that have
                // been erased since the last call leave nothing behind.
                refreshOldData(r.left(), r.top(), r.right() + 1, r.bottom() + 1, l);
                transferScreenBitmap(scaledScreenRect(r, l, false).translated(l->boundingRect().topLeft()), r,
                                     useForeground, true, true);
            }
            screenRefreshRepeat(l, r.x(), r.y(), r.width(), r.height());
            addDirtyRect(int(i), r);
        }
        if (finish) {
            reportUndoRects(strokeScreenRect, strokeImageRect);
            for (const QRect &r : dirtyRects) finalizeDraw(r.x(), r.y(), r.width(), r.height());
            dirtyRects.clear();
            // Comes last, since the report needs the rectangles gathered over the whole stroke.
            resetGlobalMaxRefs();
        }
        return;
    }
    if (transfer) {
        // The whole stroke area every time, also one grown on another layer
        // (a pen preview over the picture before a new layer became
        // current): what of it lies on this layer is restored, and a part
        // before its left or top edge is refused with "Wrong dimensions".
        refreshOldData(strokeImageRect.left(), strokeImageRect.top(), strokeImageRect.right() + 1,
                       strokeImageRect.bottom() + 1, l);
        // the stroke's rectangle as the transfer adjusts it (to the screen
        // aspect) is the one refreshed, reported and committed below
        transferScreenBitmap(strokeScreenRect, strokeImageRect, useForeground, true, true);
    }
    screenRefresh(strokeImageRect.x(), strokeImageRect.y(), strokeImageRect.width(), strokeImageRect.height());
    if (finish) {
        reportUndoRects(strokeScreenRect, strokeImageRect);
        finalizeStroke(l);
        resetGlobalMaxRefs();
    }
}

void PictolDraw::refreshDirectDrawClear(QRect s)
{
    Layer *l = current();
    if (!l) return;
    eraseScreenRect(l, s);
    // With transfer on, the stroke is restored from the backup and redrawn from the bits still
    // set. The stroke stays open, because finish is false.
    refreshDirectDraw(s, true, true, false);
}

// For pixels already in the layer image: nothing is restored or transferred. The call repaints the
// rectangle, gathers it for undo, and commits the whole stroke on finish.
void PictolDraw::refreshImageDraw(int x, int y, int w, int h, bool finish)
{
    Layer *l = current();
    if (!layerReady || !l) return;
    const QRect r = QRect(x, y, w, h) & l->rect();
    growStrokeRects(r, scaledScreenRect(r, l, false));
    if (l->isTiled()) {
        // Takes the rectangle of this call alone; the dirty rectangles keep what earlier calls
        // touched for the commit at the end.
        const std::vector<QRect> rects = l->sourceRects(r);
        for (size_t i = 0; i < rects.size(); ++i) {
            screenRefreshRepeat(l, rects[i].x(), rects[i].y(), rects[i].width(), rects[i].height());
            addDirtyRect(int(i), rects[i]);
        }
        if (finish) {
            reportUndoRects(strokeScreenRect, strokeImageRect);
            for (const QRect &d : dirtyRects) finalizeDraw(d.x(), d.y(), d.width(), d.height());
            dirtyRects.clear();
            resetGlobalMaxRefs();
        }
        return;
    }
    screenRefresh(r.x(), r.y(), r.width(), r.height());
    if (finish) {
        reportUndoRects(strokeScreenRect, strokeImageRect);
        finalizeStroke(l);
        resetGlobalMaxRefs();
    }
}
