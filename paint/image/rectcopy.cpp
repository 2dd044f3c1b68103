// Rectangle copy and blend between images, the small kernels on 1-bit masks
// and the zoomed form of a mask for the screen.
#include "pictolimage.h"

#include "rawview.h"

#include <QtCore/QDebug>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace pictol::detail;

namespace {

// One corner in each image and a single size for both, so that a shift of one corner has to be
// matched by the other to keep the pixels paired.
struct Clip {
    int dstX, dstY, srcX, srcY, w, h;
};

// Clips the rectangle to both images; false when nothing is left.
bool clipCopyRect(Clip &c, int srcW, int srcH, int dstW, int dstH)
{
    // A negative width or height stands for the whole source extent. The sums are done in 64 bits,
    // so large int arguments cannot overflow before they are clipped.
    i64 w = c.w < 0 ? srcW : c.w, h = c.h < 0 ? srcH : c.h;
    i64 sx = c.srcX, sy = c.srcY, dx = c.dstX, dy = c.dstY;
    // Columns cut from the left of the source move the destination by the same amount: srcX -3,
    // dstX 5 and width 10 become 0, 8 and 7.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    // The destination comes second: this step can only raise the source corner, which is already
    // at least 0, so the source needs no second check.
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min({w, i64(srcW) - sx, i64(dstW) - dx});
    h = std::min({h, i64(srcH) - sy, i64(dstH) - dy});
    if (w <= 0 || h <= 0) return false;
    // The caller's rectangle is written only on success, and from here its values fit an int
    // because they lie inside both images.
    c = Clip{int(dx), int(dy), int(sx), int(sy), int(w), int(h)};
    return true;
}

bool sameTables(const PictolImage &a, const PictolImage &b)
{
    // The counts must match before the entries are compared. Equal tables mean that an index has
    // the same colour in both images and can be copied as it is.
    if (a.colorTableCount() != b.colorTableCount()) return false;
    return std::equal(a.colorTable(), a.colorTable() + a.colorTableCount(), b.colorTable());
}

// Goes through RGB: converts dst to RGB, runs `again`, converts back to at
// most 256 colours. When a conversion cannot be done, dst is left as it was.
template <class F>
void throughRgb(PictolImage &dst, F &&again)
{
    // This is a second handle, not a pixel copy. It still holds the indexed image afterwards
    // because convertTo gives dst a new store.
    const PictolImage keep = dst;
    if (!dst.convertTo(2)) return;
    again();
    // Without a way back to indexed, the finished RGB result is dropped and the old store returns,
    // so the caller never sees its image change type.
    if (!dst.convertTo(1, nullptr, 256, 0, false)) dst = keep;
}

// After a copy through RGB into what was the indexed image `before`: the
// pixels whose old index is protected get their old colour back.
void restoreProtected(PictolImage &dst, const PictolImage &before, const Clip &c, const uint8 *protect)
{
    // Protection flags are by palette index, which an RGB pixel no longer has, so the index is
    // looked up in the image kept from before. This has to run while dst is still RGB.
    if (!protect || before.type() != 1 || dst.type() != 2) return;
    for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
            const int idx = before.pixelIndex(c.dstX + i, c.dstY + j);
            if (protect[idx]) dst.setPixel(c.dstX + i, c.dstY + j, before.color(idx));
        }
}

// A 1-bit least-significant-bit-first view of a mask (converted when it is
// stored the other way round).
QImage lsbMask(const QImage &m)
{
    if (m.isNull() || m.format() == QImage::Format_MonoLSB) return m;
    return m.convertToFormat(QImage::Format_MonoLSB);
}

}  // namespace

// Rows are copied directly when the pixel types allow it. An indexed destination takes RGB pixels,
// or indices whose colours cannot be merged into its table, by a detour: it becomes RGB, this
// function calls itself, and the result is reduced to indexed again. The inner call finds an RGB
// destination, so the recursion ends after one level.
void copyRect(PictolImage &dst, int dstX, int dstY, const PictolImage &src, int srcX, int srcY,
              int w, int h, bool keepIndices, bool useMask, const QImage *mask,
              const uint8 *dstProtect, const uint8 *srcSkip)
{
    if (dst.isNull() || src.isNull()) return;
    Clip c{dstX, dstY, srcX, srcY, w, h};
    if (!clipCopyRect(c, src.width(), src.height(), dst.width(), dst.height())) return;
    // Translates source indices to destination indices. It stays the identity for equal tables and
    // for keepIndices, which copies the numbers whatever their colours.
    int table[256];
    for (int i = 0; i < 256; ++i) table[i] = i;
    const int dt = dst.type(), st = src.type();
    if ((dt != 1 && dt != 2) || (st != 1 && st != 2)) return;  // 1-bit images are never copied
    if (dt == 1 && st == 2) {
        const PictolImage before = dst;  // convertTo gives dst a new store
        throughRgb(dst, [&] {
            // The corners and size are already clipped, so the inner call clips them to the same
            // rectangle, and restoreProtected walks exactly the pixels that were copied.
            copyRect(dst, c.dstX, c.dstY, src, c.srcX, c.srcY, c.w, c.h, keepIndices, useMask,
                     mask, dstProtect, srcSkip);
            restoreProtected(dst, before, c, dstProtect);
        });
        return;
    }
    if (dt == 1 && st == 1 && !keepIndices && !sameTables(dst, src)) {
        // On success the table holds the destination index for each source colour; on failure the
        // copy goes through RGB instead.
        if (!dst.mergeColorTables(src, table)) {
            const PictolImage before = dst;
            throughRgb(dst, [&] {
                copyRect(dst, c.dstX, c.dstY, src, c.srcX, c.srcY, c.w, c.h, keepIndices, useMask,
                         mask, dstProtect, srcSkip);
                restoreProtected(dst, before, c, dstProtect);
            });
            return;
        }
    }
    // The mask is converted once, before the loops, and the local image has to outlive the pointer
    // to it. With useMask set but no mask given, the copy is unmasked.
    const QImage m = useMask && mask ? lsbMask(*mask) : QImage();
    const QImage *mp = useMask && mask ? &m : nullptr;
    const bool masked = mp != nullptr;
    for (int j = 0; j < c.h; ++j) {
        const uint8 *s = src.scanLine(c.srcY + j);
        uint8 *d = dst.scanLine(c.dstY + j);
        if (dt == 1) {
            for (int i = 0; i < c.w; ++i) {
                uint8 &o = d[c.dstX + i];
                const uint8 v = s[c.srcX + i];
                // Protection is tested on the index about to be overwritten, and the skip flags on
                // the source index before translation, since each set of flags belongs to its own
                // palette.
                if (dstProtect && dstProtect[o]) continue;
                if (srcSkip && srcSkip[v]) continue;
                if (masked && !maskBit(mp, c.srcX + i, c.srcY + j)) continue;
                o = uint8(table[v]);
            }
        } else if (st == 1) {
            const QRgb *ct = src.colorTable();
            for (int i = 0; i < c.w; ++i) {
                const uint8 v = s[c.srcX + i];
                if (srcSkip && srcSkip[v]) continue;
                if (masked && !maskBit(mp, c.srcX + i, c.srcY + j)) continue;
                uint8 *o = d + 3 * i64(c.dstX + i);
                o[0] = uint8(qRed(ct[v]));
                o[1] = uint8(qGreen(ct[v]));
                o[2] = uint8(qBlue(ct[v]));
            }
        } else if (masked) {
            for (int i = 0; i < c.w; ++i)
                if (maskBit(mp, c.srcX + i, c.srcY + j))
                    std::memcpy(d + 3 * i64(c.dstX + i), s + 3 * i64(c.srcX + i), 3);
        } else {
            // Both handles may share one store, so the two ranges of a row can overlap; memmove
            // allows that where memcpy does not.
            std::memmove(d + 3 * i64(c.dstX), s + 3 * i64(c.srcX), std::size_t(3 * i64(c.w)));
        }
    }
}

// Between two indexed images the blend is arithmetic on the index numbers, steered by factor, and
// mode is not read. In the other cases the work is done on RGB channels, steered by mode, and
// factor is not read; an indexed destination is converted for it and reduced again afterwards.
void blendRect(PictolImage &dst, int dstX, int dstY, const PictolImage &src, int srcX, int srcY,
               int w, int h, bool useMask, const QImage *mask, const uint8 *dstProtect,
               const uint8 *srcSkip, int factor, int mode)
{
    if (dst.isNull() || src.isNull()) return;
    if ((dst.type() != 1 && dst.type() != 2) || (src.type() != 1 && src.type() != 2)) return;
    Clip c{dstX, dstY, srcX, srcY, w, h};
    if (!clipCopyRect(c, src.width(), src.height(), dst.width(), dst.height())) return;
    const QImage m = useMask && mask ? lsbMask(*mask) : QImage();
    const QImage *mp = useMask && mask ? &m : nullptr;
    if (dst.type() == 1 && src.type() == 1) {
        for (int j = 0; j < c.h; ++j) {
            const uint8 *s = src.scanLine(c.srcY + j);
            uint8 *d = dst.scanLine(c.dstY + j);
            for (int i = 0; i < c.w; ++i) {
                uint8 &o = d[c.dstX + i];
                const uint8 v = s[c.srcX + i];
                if (dstProtect && dstProtect[o]) continue;
                if (srcSkip && srcSkip[v]) continue;
                if (mp && !maskBit(mp, c.srcX + i, c.srcY + j)) continue;
                // Adding 1 to the source index lets index 0 change the destination too. The result
                // wraps at 256, so the negated factor undoes a blend: with factor 1, 10 and source
                // 4 give 15, and with factor -1, 15 gives 10 again.
                o = uint8((o + factor * (v + 1)) & 255);
            }
        }
        return;
    }
    // Serves both as the way back if a conversion fails and as the source of the old indices that
    // the protection test needs.
    const PictolImage keep = dst;
    const bool converted = dst.type() != 2;
    if (converted && !dst.convertTo(2)) return;
    // A mode outside 1..3 blends nothing: the destination is given back
    // untouched, not converted to RGB and back, which could renumber or
    // reduce its palette for no change.
    if (mode < 1 || mode > 3) {
        if (converted) dst = keep;
        return;
    }
    const bool srcIndexed = src.type() == 1;
    const QRgb *table = src.colorTable();
    // Rows are read and written in place: dst is RGB here, 3 bytes a pixel.
    for (int j = 0; j < c.h; ++j) {
        const uint8 *s = src.scanLine(c.srcY + j);
        uint8 *d = dst.scanLine(c.dstY + j) + 3 * i64(c.dstX);
        // Points at the old indices of this row. It is null for a destination that was RGB from
        // the start, which therefore has no protected pixels.
        const uint8 *before = converted ? keep.scanLine(c.dstY + j) + c.dstX : nullptr;
        for (int i = 0; i < c.w; ++i, d += 3) {
            int sr, sg, sb;
            if (srcIndexed) {
                const uint8 v = s[c.srcX + i];
                if (srcSkip && srcSkip[v]) continue;
                sr = qRed(table[v]);
                sg = qGreen(table[v]);
                sb = qBlue(table[v]);
            } else {
                const uint8 *p = s + 3 * i64(c.srcX + i);
                sr = p[0];
                sg = p[1];
                sb = p[2];
            }
            if (mp && !maskBit(mp, c.srcX + i, c.srcY + j)) continue;
            // An indexed target keeps its protected colours.
            if (before && dstProtect && dstProtect[before[i]]) continue;
            // For a channel of 200 over a source of 100, mode 1 gives 150, mode 2 stops at 255 and
            // mode 3 gives 100. The sums are made as int, so they cannot wrap before the cast.
            switch (mode) {
            case 1:
                d[0] = uint8((d[0] + sr) / 2);
                d[1] = uint8((d[1] + sg) / 2);
                d[2] = uint8((d[2] + sb) / 2);
                break;
            case 2:
                d[0] = uint8(std::min(255, d[0] + sr));
                d[1] = uint8(std::min(255, d[1] + sg));
                d[2] = uint8(std::min(255, d[2] + sb));
                break;
            default:
                d[0] = uint8(std::abs(d[0] - sr));
                d[1] = uint8(std::abs(d[1] - sg));
                d[2] = uint8(std::abs(d[2] - sb));
                break;
            }
        }
    }
    if (converted && !dst.convertTo(1, nullptr, 256, 0, false)) dst = keep;
}

// Finds the smallest rectangle around the set bits and returns that part as a new mask. The
// rectangle goes to box, if given, in coordinates of the original mask.
QImage cropMaskImage(const QImage &mask, QRect *box)
{
    // An image of another depth is copied whole, and box is left unwritten.
    if (mask.depth() != 1) return mask.copy();
    const QImage m = lsbMask(mask);
    // The start values are chosen so that the first set bit replaces them all; top stays -1 if the
    // mask is clear.
    int top = -1, bottom = 0, left = m.width(), right = -1;
    for (int y = 0; y < m.height(); ++y) {
        const uchar *r = m.constScanLine(y);
        for (int x = 0; x < m.width(); ++x)
            if (Px1::get(r, x)) {
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    QRect b(0, 0, 0, 0);
    if (top >= 0) b = QRect(left, top, right - left + 1, bottom - top + 1);
    if (box) *box = b;
    // A clear mask gives a null image, with an empty rectangle in box.
    if (b.width() == 0) return QImage(0, 0, QImage::Format_MonoLSB);
    QImage out(b.width(), b.height(), QImage::Format_MonoLSB);
    if (out.isNull()) return out;
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The blit below only sets bits, and a new QImage has undefined contents, so the clearing
    // cannot be left out.
    out.fill(0);
    blitMaskImage(out, 0, 0, m, b.x(), b.y(), b.width(), b.height());
    return out;
}

// Adds the set bits of src to dst. Clear source bits leave dst alone, so repeated calls build a
// union. With byColor, a bit is left out if the pixel of colorSource at the same source position
// has an index flagged in skip; positions beyond colorSource are not filtered.
void blitMaskImage(QImage &dst, int dstX, int dstY, const QImage &src, int srcX, int srcY, int w,
                   int h, bool byColor, const PictolImage *colorSource, const uint8 *skip)
{
    if (byColor && !colorSource) return;
    if (dst.isNull() || src.isNull() || dst.depth() != 1 || src.depth() != 1) return;
    Clip c{dstX, dstY, srcX, srcY, w, h};
    if (!clipCopyRect(c, src.width(), src.height(), dst.width(), dst.height())) return;
    // The source may be converted to one bit order, but dst belongs to the caller and is written
    // in the order it already has.
    const QImage s = lsbMask(src);
    const bool dstMsb = dst.format() == QImage::Format_Mono;
    const bool filter = byColor && colorSource && colorSource->type() == 1 &&
                        !colorSource->isNull() && skip;
    for (int j = 0; j < c.h; ++j) {
        const uchar *sr = s.constScanLine(c.srcY + j);
        uchar *dr = dst.scanLine(c.dstY + j);
        for (int i = 0; i < c.w; ++i) {
            const int sx = c.srcX + i, sy = c.srcY + j;
            if (!Px1::get(sr, sx)) continue;
            if (filter && sx < colorSource->width() && sy < colorSource->height() &&
                skip[colorSource->pixelIndex(sx, sy)])
                continue;
            const int dx = c.dstX + i;
            // Column 10 lies in byte 1 at bit position 2: 0x20 when the most significant bit comes
            // first, 0x04 when the least significant does.
            if (dstMsb)
                dr[dx >> 3] |= uchar(0x80 >> (dx & 7));
            else
                dr[dx >> 3] |= uchar(1 << (dx & 7));
        }
    }
}

// Sets a bit for each pixel whose table colour differs from the given one. The whole QRgb is
// compared, alpha included, and entries with equal colours count as one. An image that is not
// indexed gives a clear mask.
QImage PictolImage::maskNotColor(QRgb color) const
{
    if (isNull()) return QImage();
    QImage out = newMaskImage(width(), height());
    if (out.isNull() || type() != 1) return out;
    for (int y = 0; y < height(); ++y) {
        const uint8 *s = scanLine(y);
        uchar *o = out.scanLine(y);
        for (int x = 0; x < width(); ++x)
            if (colorTable()[s[x]] != color) o[x >> 3] |= uchar(1 << (x & 7));
    }
    return out;
}

QImage invertedMask(const QImage &mask)
{
    if (mask.isNull()) return QImage();
    QImage out(mask.width(), mask.height(), QImage::Format_MonoLSB);
    if (out.isNull()) return out;
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const QImage m = lsbMask(mask);
    const uchar *s = m.constBits();
    uchar *o = out.bits();
    const qsizetype n = std::min(m.sizeInBytes(), out.sizeInBytes());
    // Whole bytes are inverted, so the unused bits after the last column of a row flip as well;
    // code that reads this mask by bytes has to ignore them.
    for (qsizetype i = 0; i < n; ++i) o[i] = uchar(~s[i]);
    return out;
}

// Draws a mask placed at (x0, y0) through two tables that give the output position of each image
// column and row. The four out values are also read on entry: a zero size means nothing to draw.
// Otherwise they receive the position and size of the result.
QImage drawToImage(int x0, int y0, const QImage &mask, QRect area, const int *xTable,
                   const int *yTable, int *outX, int *outY, int *outW, int *outH)
{
    if (!outX || !outY || !outW || !outH) return QImage();
    if (*outW == 0 || *outH == 0) return QImage();
    if (!xTable || !yTable) {
        qDebug("NULL pointer PictolDraw::drawToImage: srcZoom");
        return QImage();
    }
    if (mask.isNull() || mask.depth() != 1) return QImage();
    // A mask that starts left of or above the image is drawn from the
    // image's first column and row; the tables have no entries before them.
    const int xs = std::max(x0, 0), ys = std::max(y0, 0);
    // The sum is 64-bit because x0 plus the mask width may exceed an int; the area then limits how
    // far the tables are read.
    const int xe = int(std::min<i64>(i64(x0) + mask.width(), area.width()));
    const int ye = int(std::min<i64>(i64(y0) + mask.height(), area.height()));
    if (xe <= xs || ye <= ys) return QImage();
    *outX = xTable[xs];
    *outY = yTable[ys];
    *outW = xTable[xe - 1] - *outX;
    *outH = yTable[ye - 1] - *outY;
    if (*outW <= 0 || *outH <= 0) return QImage();
    QImage out = newMaskImage(*outW, *outH);
    if (out.isNull()) return out;
    const bool lsb = mask.format() != QImage::Format_Mono;
    // One output row is gathered here before it is stored, because several mask rows can fall on
    // the same output row when the tables shrink the picture.
    const i64 rowBytes = (i64(*outW) + 7) / 8;
    Buf buf(rowBytes);
    if (!buf.p) return QImage();
    std::memset(buf.p, 0, std::size_t(rowBytes));
    int cur = -1;
    // The tables are expected not to decrease: the loop stops at the first row past the height,
    // and a return to an earlier row would overwrite what was stored there.
    for (int i = ys; i < ye && yTable[i] - *outY < *outH; ++i) {
        const int row = yTable[i] - *outY;
        if (row < 0) continue;
        // If mask rows 0 and 1 both map to output row 0, their bits are combined in the buffer and
        // stored when row 1 begins. Output rows that no entry maps to stay clear.
        if (row != cur) {
            if (cur >= 0) std::memcpy(out.scanLine(cur), buf.p, std::size_t(rowBytes));
            std::memset(buf.p, 0, std::size_t(rowBytes));
            cur = row;
        }
        const uchar *mr = mask.constScanLine(i - y0);
        for (int k = xs; k < xe; ++k) {
            const int mx = k - x0;
            const bool set = lsb ? (mr[mx >> 3] >> (mx & 7)) & 1 : (mr[mx >> 3] >> (7 - (mx & 7))) & 1;
            if (!set) continue;
            const int col = xTable[k] - *outX;
            // Positions at or past the output width are dropped, which keeps the write inside the
            // row buffer.
            if (col >= 0 && col < *outW) buf.bytes()[col >> 3] |= uint8(1 << (col & 7));
        }
    }
    // The loop stores a row only when the next one begins, so the last one is still waiting here.
    if (cur >= 0) std::memcpy(out.scanLine(cur), buf.p, std::size_t(rowBytes));
    return out;
}
