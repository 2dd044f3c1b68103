// Image utilities: row and column insertion, text and colour-usage strips,
// line art, nearest colours, the indexed result of a smooth transform and the
// selection mask of a colour.
#include "imageutil.h"

#include "contour.h"
#include "rawview.h"

#include <qprint.h>

#include <QtCore/QDebug>
#include <QtGui/QBitmap>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

using i64 = std::int64_t;

namespace {

// No enlarging operation makes a larger side (the rule of every enlarging
// command; the insert/remove pixels tool refuses such an insertion with a
// beep before it reaches these kernels, which only guard).
constexpr int kMaxSide = 65520;

// Each type other than kRgb counts as one byte per pixel, so a caller must turn packed 1-bit
// images away first, as insertRemovePixelsHorz does.
int bytesPerPixel(const PictolImage &img) { return img.type() == kRgb ? 3 : 1; }

// n counts pixels, not bytes. Types other than kRgb and kIndexed are left untouched, so their rows
// keep whatever the caller put there.
void fillPixels(uint8 *dst, i64 n, int type, int index, QRgb rgb)
{
    if (type == kRgb) {
        for (i64 i = 0; i < n; ++i) {
            dst[3 * i] = uint8(qRed(rgb));
            dst[3 * i + 1] = uint8(qGreen(rgb));
            dst[3 * i + 2] = uint8(qBlue(rgb));
        }
    } else if (type == kIndexed) {
        std::memset(dst, index & 0xff, std::size_t(n));
    }
}

// Bits are read lowest first, the order of Format_MonoLSB: x = 10 tests bit 2 of byte 1. Neither
// coordinate is checked against the mask's size.
bool maskSet(const QImage &m, int x, int y)
{
    return (m.constScanLine(y)[x >> 3] >> (x & 7)) & 1;
}

}  // namespace

namespace PictolImageUtil {

// The result is built in a second image and assigned at the end, so an early return leaves the
// picture as it was. Whole rows of bytesPerLine bytes are moved, which is why no pixel type is
// refused here. With restore, data must hold count such rows.
void insertRemovePixelsVert(PictolImage &image, int count, int position, int index, QRgb rgb,
                            bool insert, bool restore, const uint8 *data)
{
    if (image.isNull() || count < 1) return;
    if ((restore && !data) || position < 0 || position > image.height()) return;
    const int w = image.width(), h = image.height();
    const i64 bpl = image.bytesPerLine();
    PictolImage n;
    if (!insert) {
        // A removal that reaches the bottom is cut short so that at least one row stays. With h =
        // 10, position 4 and count 8 become 6 removed rows; position 0 and count 10 become 9,
        // which keeps the last row. Position 10 gives 0 and ends the call.
        if (position + i64(count) >= h) count = h - std::max(1, position);
        if (count < 1) return;
        n.createLike(w, h - count, image.depth(), image);
        if (n.isNull()) return;
        std::memcpy(n.bits(), image.bits(), std::size_t(bpl * position));
        std::memcpy(n.bits() + bpl * position, image.bits() + bpl * (position + i64(count)),
                    std::size_t(bpl * (h - position - i64(count))));
    } else {
        // Not past the largest side a picture may have (an added limit): a
        // taller picture could be neither shown, saved nor read back.
        if (i64(h) + count > kMaxSide) return;
        const uint8 *rows = data;
        uint8 *made = nullptr;
        if (!restore) {
            made = static_cast<uint8 *>(std::malloc(std::size_t(bpl * count)));
            if (!made) {
                qDebug("PictolImageUtil::insertRemovePixelsVert: NULL pointer!");
                return;
            }
            // The zeros are what a type that fillPixels skips will show in the new rows.
            std::memset(made, 0, std::size_t(bpl * count));
            for (int r = 0; r < count; ++r)
                fillPixels(made + bpl * r, w, image.type(), index, rgb);
            rows = made;
        }
        n.createLike(w, h + count, image.depth(), image);
        if (n.isNull()) {
            std::free(made);
            return;
        }
        std::memcpy(n.bits(), image.bits(), std::size_t(bpl * position));
        std::memcpy(n.bits() + bpl * position, rows, std::size_t(bpl * count));
        std::memcpy(n.bits() + bpl * (position + i64(count)), image.bits() + bpl * position,
                    std::size_t(bpl * (h - position)));
        std::free(made);
    }
    // createLike carries over the name and resolution but leaves the colour count at 0, so an
    // indexed result still needs the colour table and palette.
    if (image.type() == kIndexed) image.copyInfoTo(&n);
    // Only this handle moves to the new store; other handles that shared the old one keep the old
    // pixels.
    image = n;
}

// This follows the rules of the row version but splices each row by itself, since the gap lies
// inside the rows. With restore, data holds h packed runs of count pixels: for 3 columns of 24-bit
// pixels, the run of row 2 starts at byte 2 * 3 * 3 = 18.
void insertRemovePixelsHorz(PictolImage &image, int count, int position, int index, QRgb rgb,
                            bool insert, bool restore, const uint8 *data)
{
    if (image.isNull() || count < 1) return;
    if (image.type() != kIndexed && image.type() != kRgb) return;
    if ((restore && !data) || position < 0 || position > image.width()) return;
    const int w = image.width(), h = image.height();
    const i64 bpp = bytesPerPixel(image);
    PictolImage n;
    if (!insert) {
        // As with rows, one column has to stay: w = 10, position 0 and count 10 remove 9 columns.
        if (position + i64(count) >= w) count = w - std::max(1, position);
        if (count < 1) return;
        n.createLike(w - count, h, image.depth(), image);
        if (n.isNull()) return;
        for (int y = 0; y < h; ++y) {
            const uint8 *s = image.scanLine(y);
            uint8 *o = n.scanLine(y);
            std::memcpy(o, s, std::size_t(bpp * position));
            std::memcpy(o + bpp * position, s + bpp * (position + i64(count)),
                        std::size_t(bpp * (w - position - i64(count))));
        }
    } else {
        // the same limit for the width
        if (i64(w) + count > kMaxSide) return;
        n.createLike(w + count, h, image.depth(), image);
        if (n.isNull()) return;
        for (int y = 0; y < h; ++y) {
            const uint8 *s = image.scanLine(y);
            uint8 *o = n.scanLine(y);
            std::memcpy(o, s, std::size_t(bpp * position));
            if (restore)
                std::memcpy(o + bpp * position, data + i64(y) * count * bpp, std::size_t(bpp * count));
            else
                fillPixels(o + bpp * position, count, image.type(), index, rgb);
            std::memcpy(o + bpp * (position + i64(count)), s + bpp * position,
                        std::size_t(bpp * (w - position)));
        }
    }
    if (image.type() == kIndexed) image.copyInfoTo(&n);
    image = n;
}

// Paints value into the pixels of the bitmap's set bits, shifted right by x, and leaves the others
// alone, so the caller fills the background first. The bitmap must measure exactly w by h; what
// sticks out of the image is dropped.
bool bitmapToImage(const QPixmap &bitmap, PictolImage &image, int x, int w, int h, unsigned value)
{
    if (bitmap.isNull() || bitmap.width() != w || bitmap.height() != h) return false;
    // maskSet needs the low-bit-first order. Which bit value counts as painted depends on the
    // converted table: if colour 0 is darker than colour 1, the zero bits are the painted ones.
    const QImage bits = bitmap.toImage().convertToFormat(QImage::Format_MonoLSB);
    // The set bits are those painted with colour 1.
    const int on = (bits.colorCount() == 2 && qGray(bits.color(0)) < qGray(bits.color(1))) ? 0 : 1;
    for (int r = 0; r < h && r < image.height(); ++r)
        for (int k = 0; k < w; ++k) {
            if (int(maskSet(bits, k, r)) != on) continue;
            const int px = x + k;
            // setPixel does no range check of its own, so columns outside the image have to be
            // skipped here.
            if (px < 0 || px >= image.width()) continue;
            image.setPixel(px, r, value);
        }
    return true;
}

// Text is drawn into a 1-bit bitmap, moved into a two-colour indexed image and then turned into
// 24-bit. With antialias the canvas is four times as wide and high and antialiasImage brings it
// down to w by h. The font is not scaled along with the canvas, so its size must suit the larger
// one.
void textToImage(PictolImage &out, int w, int h, const QFont &font, const QString &text,
                 QRgb background, QRgb textColour, bool antialias)
{
    const int s = antialias ? 4 : 1;
    // Clearing the result first means that a failure further down leaves a null image instead of
    // an old strip.
    out = PictolImage();
    if (w < 1 || h < 1) return;
    QBitmap bitmap(s * w, s * h);
    // A new bitmap has undefined contents until it is cleared.
    bitmap.clear();
    {
        // The inner scope ends the painter before the bitmap is read.
        QPainter p(&bitmap);
        p.setPen(Qt::color1);
        p.setFont(font);
        p.drawText(QRect(0, 0, s * w, s * h), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    PictolImage two;
    two.create(s * w, s * h, 8);
    if (two.isNull()) return;
    // Index 0 is the text and 1 the background, which is why the image is filled with 1 and the
    // set bits are written as 0.
    const QRgb table[2] = {textColour, background};
    two.setColorTable(table, 2);
    two.fill(1);
    bitmapToImage(bitmap, two, 0, s * w, s * h, 0);
    if (!antialias) {
        if (two.convertTo(2)) out = two;
        return;
    }
    out.create(w, h, 24);
    if (out.isNull()) return;
    // setColorTable fills just the QRgb table; rgbPalette copies it into the byte palette before
    // handing that out.
    antialiasImage(two.bits(), two.bytesPerLine(), out.bits(), out.bytesPerLine(),
                   two.rgbPalette(), w, h);
}

void textToImageBlackOnWhite(PictolImage &out, int w, int h, const QFont &font,
                             const QString &text, bool antialias)
{
    textToImage(out, w, h, font, text, qRgb(255, 255, 255), qRgb(0, 0, 0), antialias);
}

// Draws one block per table entry, the most used first, each in its own colour with its share of
// the pixels as text. A null or non-indexed image leaves a black strip.
void colorUsageStrip(PictolImage &out, int w, int h, const QFont &font, const PictolImage &image)
{
    out = PictolImage();
    out.create(w, h, 24);
    if (out.isNull() || image.isNull() || image.type() != kIndexed) return;
    const int n = image.colorCount();
    if (n < 1) return;  // no colours: the strip stays black
    const int b = w / n;
    // Both tables point into the store, so they are valid as long as a handle holds it and until
    // usage is computed again.
    PictolImage counted = image;  // the usage tables live in the shared store
    int *order = nullptr;
    i64 *counts = nullptr;
    counted.usageTables(&order, &counts);
    const double pixels = double(image.width()) * image.height();
    for (int k = 0; k < n; ++k) {
        const int x = k * b;
        // The last block takes the remainder of the division: w = 100 with 3 colours gives widths
        // 33, 33 and 34.
        const int bw = k == n - 1 ? w - (n - 1) * b : b;
        if (bw < 1) continue;
        const QRgb v = image.color(order[k]);
        const QString text = QString::number(double(counts[k]) / pixels * 100, 'f', 2) + "%";
        // The ink contrasts with the block: a grey of 127 sums to 381 and gets black text, a grey
        // of 126 sums to 378 and gets white.
        const QRgb ink = qRed(v) + qGreen(v) + qBlue(v) >= 381 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        PictolImage block;
        textToImage(block, bw, h, font, text, v, ink, false);
        if (!block.isNull()) copyRect(out, x, 0, block, 0, 0, bw, h);
    }
}

// The order table has 256 entries whatever the colour count is, so the second one can be read even
// for a one-colour image; color() then returns 0 for the index past the table.
bool twoMostUsedColors(const PictolImage &image, QRgb *most, QRgb *second)
{
    if (image.isNull() || image.type() != kIndexed) return false;
    PictolImage counted = image;
    int *order = nullptr;
    counted.usageTables(&order, nullptr);
    if (most) *most = image.color(order[0]);
    if (second) *second = image.color(order[1]);
    return true;
}

void lineArtFromRgb(PictolImage &out, const PictolImage &rgb, QRgb background, QRgb line)
{
    out = PictolImage();
    if (rgb.isNull() || rgb.type() != kRgb) return;
    out.createLike(rgb.width(), rgb.height(), 8, rgb);
    if (out.isNull()) return;
    const QRgb table[2] = {background, line};
    out.setColorTable(table, 2);
    for (int y = 0; y < rgb.height(); ++y) {
        uint8 *o = out.scanLine(y);
        // The distance is a squared one. A grey shift of 3 gives 27 and stays background, a shift
        // of 4 gives 48 and becomes line.
        for (int x = 0; x < rgb.width(); ++x) o[x] = colorDistance(rgb.rgbPixel(x, y), background) >= 30;
    }
    contourPrun(&out, 1, nullptr, false);
    contourThin(&out, 1);
}

// Only a strictly smaller distance replaces the best, so among equals the earliest entry of
// indices wins and its order acts as a priority. An empty list gives 0.
int nearestColorIndex(QRgb colour, const int *indices, int count, const QRgb *table)
{
    if (!indices || !table || count < 1) return 0;
    int best = indices[0], bestDist = colorDistance(colour, table[indices[0] & 0xff]);
    for (int i = 1; i < count; ++i) {
        const int d = colorDistance(colour, table[indices[i] & 0xff]);
        if (d < bestDist) {
            bestDist = d;
            best = indices[i];
        }
    }
    return best;
}

// The nearest-neighbour result supplies valid indices and the smooth one the wanted colours. Each
// covered pixel takes, from the indices in its 3 by 3 surroundings, the one whose colour is
// closest to the smooth pixel, so no new colour arises. Both images must line up pixel for pixel.
// The line art branch returns without setting the mask.
void indexedTransform(PictolImage &out, const PictolImage &source, const PictolImage &smooth,
                      double angle, int w, int h, bool lineArt, bool returnMask, QImage *mask,
                      const unsigned *fill)
{
    if (lineArt && source.type() == kIndexed) {
        QRgb most = 0, second = 0;
        twoMostUsedColors(source, &most, &second);
        lineArtFromRgb(out, smooth, most, second);
        return;
    }
    PictolImage n = source.resizedNearest(w, h);
    QImage m = newMaskImage(n.width(), n.height());
    // With angle 0 nothing else writes the mask, so it must start full or the loop below would
    // skip every pixel.
    m.fill(1);
    if (angle != 0) n = n.rotated(angle, false, true, &m, fill);
    if (returnMask && mask) *mask = m;
    if (n.isNull() || n.type() != kIndexed || m.isNull()) {
        out = n;
        return;
    }
    const int nw = n.width(), nh = n.height();
    // B is six rows of writes, and reservePendingWrites makes room for twice that. A flush is
    // tried at each row start and a row adds at most nw entries, so the queue stays below 7 * nw
    // plus one row and cannot fill up.
    const i64 B = 6 * i64(nw);
    if (!n.reservePendingWrites(B)) {
        out = n;
        return;
    }
    PictolImageData *d = n.data();
    for (int y = 0; y < nh; ++y) {
        // Writes are delayed because later pixels still read the old indices of the row above. A
        // partial flush keeps the newest quarter, at least 1.5 rows of entries here, so row y - 1
        // is still unwritten when row y is worked out.
        if (d->pendingCount >= B) n.applyPendingWrites(nullptr, false);
        for (int x = 0; x < nw; ++x) {
            if (!maskSet(m, x, y)) continue;
            // Pixels that the smooth image does not cover keep their nearest-neighbour index.
            if (x >= smooth.width() || y >= smooth.height() || smooth.isNull()) continue;
            int nine[9], k = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = std::clamp(y + dy, 0, nh - 1);
                // The middle column goes first because nearestColorIndex keeps the first of equal
                // distances: the pixel straight above then beats its left and right neighbours.
                for (int dx : {0, -1, 1}) {
                    const int xx = std::clamp(x + dx, 0, nw - 1);
                    // A neighbour outside the mask is replaced by the pixel's own index, which
                    // keeps the fill of uncovered corners from bleeding into the edge.
                    nine[k++] = maskSet(m, xx, yy) ? n.pixelIndex(xx, yy) : n.pixelIndex(x, y);
                }
            }
            const QRgb v = smooth.pixel(x, y);
            if (d->pendingCount < d->pendingCapacity)
                n.setPendingWrite(d->pendingCount++, i64(y) * n.bytesPerLine() + x,
                                  unsigned(nearestColorIndex(v, nine, 9, n.colorTable())));
        }
    }
    n.applyPendingWrites(nullptr, true);
    n.freePendingWrites();
    out = n;
}

// A given selection, indexed by colour, takes the place of index. The mask is cropped to the box
// around the matches and rect tells where that box lies in the image. An image that is null or not
// indexed returns early with rect unchanged.
QImage colorSelectionMask(const PictolImage &image, int index, const uint8 *selection, QRect *rect)
{
    if (image.isNull() || image.type() != kIndexed) return QImage();
    const int w = image.width(), h = image.height();
    QImage full = newMaskImage(w, h);
    if (full.isNull()) return QImage();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint8 *p = image.scanLine(y);
        uchar *mr = full.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (selection ? !selection[p[x]] : p[x] != (index & 0xff)) continue;
            mr[x >> 3] |= uchar(1 << (x & 7));
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    // x1 is still -1 only if no pixel matched; the result is then a null mask and an empty
    // rectangle.
    if (x1 < 0) {
        if (rect) *rect = QRect();
        return QImage();
    }
    // The limits are inclusive, hence the + 1: matches in columns 3 to 7 give a width of 5.
    const QRect box(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    if (rect) *rect = box;
    QImage out = newMaskImage(box.width(), box.height());
    blitMaskImage(out, 0, 0, full, x0, y0, box.width(), box.height());
    return out;
}

}  // namespace PictolImageUtil
