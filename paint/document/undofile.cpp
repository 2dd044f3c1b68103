// The undo manager's gzip work files.
#include "undofile.h"

#include <QtGui/QImage>
#include <QtGui/QPolygon>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using i64 = std::int64_t;

// One gzip stream, closed when it goes out of scope. gzread and gzwrite take
// unsigned counts; larger amounts go in slices.
class GzStream {
public:
    bool open(const QString &path, const char *mode)
    {
        path_ = path.toLocal8Bit();
        f_ = gzopen(path_.constData(), mode);
        if (f_) gzbuffer(f_, 256 * 1024);
        writing_ = mode[0] == 'w';
        return f_ != nullptr;
    }
    ~GzStream()
    {
        if (f_) gzclose(f_);
        if (writing_ && failed_) std::remove(path_.constData());
    }
    bool write(const void *p, i64 n)
    {
        const char *c = static_cast<const char *>(p);
        while (n > 0 && !failed_) {
            const unsigned part = unsigned(std::min<i64>(n, 1 << 30));
            if (gzwrite(f_, c, part) != int(part)) failed_ = true;
            c += part;
            n -= part;
        }
        return !failed_;
    }
    bool writeInt(std::int32_t v) { return write(&v, 4); }
    // Bytes read (fewer at the end of the data or on an error).
    i64 read(void *p, i64 n)
    {
        char *c = static_cast<char *>(p);
        i64 done = 0;
        while (n > 0) {
            const unsigned part = unsigned(std::min<i64>(n, 1 << 30));
            const int got = gzread(f_, c, part);
            if (got <= 0) break;
            done += got;
            c += got;
            n -= got;
            if (unsigned(got) < part) break;
        }
        return done;
    }
    bool atEnd() { return gzeof(f_) != 0; }
    // Closes a written file; false (and the file removed) on any failure.
    bool finish()
    {
        const int rc = gzclose(f_);
        f_ = nullptr;
        if (rc != Z_OK) failed_ = true;
        return !failed_;
    }

private:
    gzFile f_ = nullptr;
    QByteArray path_;
    bool writing_ = false;
    bool failed_ = false;
};

int bytesPerPixelOf(const PictolImage &image)
{
    if (image.isNull()) return 0;
    const int d = image.depth();
    return d == 8 ? 1 : d == 24 ? 3 : 0;
}

// Reads a part of `bpl` bytes a row into rows of `dst` (whose rows may be
// longer or shorter); false when the file ends early.
bool readRows(GzStream &in, uint8 *dst, int dstBpl, int rows, int bpl)
{
    if (bpl <= 0 || rows <= 0) return true;
    std::vector<uint8> row(static_cast<size_t>(bpl));
    for (int y = 0; y < rows; ++y) {
        const i64 got = in.read(row.data(), bpl);
        if (dst) std::memcpy(dst + i64(y) * dstBpl, row.data(), size_t(std::min<i64>(got, std::min(bpl, dstBpl))));
        if (got < bpl) return false;
    }
    return true;
}

bool writeRows(GzStream &out, const uint8 *src, int srcBpl, int rows, int bpl)
{
    if (bpl <= 0 || rows <= 0) return true;
    if (srcBpl == bpl) return out.write(src, i64(bpl) * rows);
    std::vector<uint8> row(size_t(bpl), 0);
    for (int y = 0; y < rows; ++y) {
        std::memcpy(row.data(), src + i64(y) * srcBpl, size_t(std::min(bpl, srcBpl)));
        if (!out.write(row.data(), bpl)) return false;
    }
    return true;
}

}  // namespace

bool ChangeMask::reset(int w, int h)
{
    width = height = 0;
    bits.clear();
    if (w < 0 || h < 0) return false;
    const i64 n = i64((w + 7) / 8) * h;
    if (n > i64(std::numeric_limits<int>::max())) return false;
    width = w;
    height = h;
    bits.assign(size_t(n), 0);
    return true;
}

std::int64_t ChangeMask::setCount() const
{
    i64 n = 0;
    for (uint8 b : bits) n += __builtin_popcount(b);
    return n;
}

bool changeTypeSavesPixels(int changeType)
{
    return changeType == 2 || changeType == 5 || changeType == 10 || changeType == 13;
}

// --- image data ---

bool writeImageDataFile(const QString &path, ChangeMask &mask, const PictolImage &source, int x,
                        int y, uint8 *block)
{
    const int bpp = bytesPerPixelOf(source);
    const int bpl = mask.bytesPerLine();
    // Bits over pixels outside the source have nothing to save: whole rows
    // above and below it, and the columns left and right of it.
    const i64 colFrom = bpp ? std::clamp<i64>(-i64(x), 0, mask.width) : mask.width;
    const i64 colTo = std::clamp<i64>(i64(source.width()) - x, colFrom, mask.width);
    for (int row = 0; row < mask.height; ++row) {
        const i64 sy = i64(y) + row;
        uint8 *line = mask.bits.data() + i64(row) * bpl;
        if (bpp == 0 || sy < 0 || sy >= source.height()) {
            std::memset(line, 0, size_t(bpl));
            continue;
        }
        for (i64 col = 0; col < colFrom; ++col) line[col / 8] &= uint8(~(0x80 >> (col & 7)));
        for (i64 col = colTo; col < mask.width; ++col) line[col / 8] &= uint8(~(0x80 >> (col & 7)));
    }
    GzStream out;
    if (!out.open(path, "wb3")) return false;
    if (!out.write(mask.bits.data(), i64(mask.bits.size()))) return false;
    // Full blocks: 32768 bytes at 8 bits, 32766 (10922 pixels) at 24 bits.
    const int full = kUndoBlockSize - kUndoBlockSize % std::max(bpp, 1);
    int used = 0;
    auto flush = [&]() {
        if (used == 0) return true;
        const bool ok = out.writeInt(used) && out.write(block, used);
        used = 0;
        return ok;
    };
    for (int row = 0; row < mask.height; ++row) {
        const uint8 *line = mask.bits.data() + i64(row) * bpl;
        const uint8 *src = source.isNull() ? nullptr : source.scanLine(y + row);
        for (int byte = 0; byte < bpl; ++byte) {
            uint8 b = line[byte];
            if (!b) continue;
            if (b == 0xff && used + 8 * bpp <= full) {  // eight pixels side by side
                std::memcpy(block + used, src + (i64(x) + byte * 8) * bpp, size_t(8 * bpp));
                used += 8 * bpp;
                if (used == full && !flush()) return false;
                continue;
            }
            for (int bit = 0; bit < 8; ++bit) {
                if (!(b & (0x80 >> bit))) continue;
                const i64 sx = i64(x) + byte * 8 + bit;
                std::memcpy(block + used, src + sx * bpp, size_t(bpp));
                used += bpp;
                if (used == full && !flush()) return false;
            }
        }
    }
    if (!flush()) return false;
    return out.finish();
}

bool readChangeMaskFile(const QString &path, int w, int h, ChangeMask *mask)
{
    GzStream in;
    if (!mask->reset(w, h) || !in.open(path, "rb3")) return false;
    return in.read(mask->bits.data(), i64(mask->bits.size())) == i64(mask->bits.size());
}

bool readImageDataFile(const QString &path, int x, int y, int w, int h, PictolImage &image,
                       PictolImage *backup, ChangeMask *maskOut)
{
    ChangeMask local;
    ChangeMask &mask = maskOut ? *maskOut : local;
    GzStream in;
    if (!mask.reset(w, h) || !in.open(path, "rb3")) return false;
    if (in.read(mask.bits.data(), i64(mask.bits.size())) != i64(mask.bits.size())) return false;
    const int bpp = bytesPerPixelOf(image);
    if (bpp == 0) return true;
    const bool withBackup = backup && !backup->isNull() && !backup->sharesWith(image) &&
                            bytesPerPixelOf(*backup) == bpp;
    i64 remaining = mask.setCount() * bpp;  // bytes the set bits still need
    std::vector<uint8> block(kUndoBlockSize);
    int count = 0, pos = 0;
    bool ended = false;
    const int bpl = mask.bytesPerLine();
    for (int row = 0; row < h && !ended; ++row) {
        const uint8 *line = mask.bits.data() + i64(row) * bpl;
        for (int col = 0; col < w && !ended; ++col) {
            if (!(line[col / 8] & (0x80 >> (col & 7)))) continue;
            if (count == 0 && !in.atEnd()) {
                std::int32_t n = 0;
                if (in.read(&n, 4) != 4) {
                    ended = true;
                    break;
                }
                // A damaged length ends the reading; nothing goes past the buffer.
                if (n < 0 || n > kUndoBlockSize || n > remaining) {
                    ended = true;
                    break;
                }
                if (n > 0) {
                    count = int(in.read(block.data(), n));
                    pos = 0;
                }
            }
            if (count < bpp) {  // no data for this pixel
                if (count > 0) ended = true;
                remaining -= bpp;
                continue;
            }
            const i64 px = i64(x) + col, py = i64(y) + row;
            if (px >= 0 && py >= 0 && px < image.width() && py < image.height()) {
                std::memcpy(image.scanLine(int(py)) + px * bpp, block.data() + pos, size_t(bpp));
                if (withBackup && px < backup->width() && py < backup->height())
                    std::memcpy(backup->scanLine(int(py)) + px * bpp, block.data() + pos, size_t(bpp));
            }
            pos += bpp;
            count -= bpp;
            remaining -= bpp;
        }
    }
    return true;
}

std::int64_t imageDataFileSize(const ChangeMask &mask, int bytesPerPixel)
{
    const i64 data = mask.setCount() * bytesPerPixel;
    const i64 full = kUndoBlockSize - kUndoBlockSize % bytesPerPixel;
    const i64 blocks = (data + full - 1) / full;
    return i64(mask.bits.size()) + data + 4 * blocks;
}

// --- layer data ---

bool writeLayerDataFile(const QString &path, const LayerDataRecord &r, const QImage *mask,
                        const QPolygon &points, const PictolImage &a, const PictolImage &b)
{
    GzStream out;
    if (!out.open(path, "wb3")) return false;
    const bool imageB = changeTypeSavesImageB(r.changeType);
    if (r.pixelsSaved && r.hasMask && mask && !mask->isNull()) {
        if (!writeRows(out, mask->constBits(), int(mask->bytesPerLine()), r.height,
                       r.maskBytesPerLine))
            return false;
    }
    if (r.pixelsSaved && r.pointCount > 0) {
        std::vector<std::int32_t> xy;
        xy.reserve(size_t(r.pointCount) * 2);
        for (int i = 0; i < r.pointCount; ++i) {
            const QPoint p = i < points.size() ? points[i] : QPoint();
            xy.push_back(p.x());
            xy.push_back(p.y());
        }
        if (!out.write(xy.data(), i64(xy.size()) * 4)) return false;
    }
    if (r.pixelsSaved || r.changeType == 12) {
        if (r.colorCountA > 0 && !out.write(a.colorTable(), i64(r.colorCountA) * 4)) return false;
    }
    if (imageB && r.colorCountB > 0 && !out.write(b.colorTable(), i64(r.colorCountB) * 4))
        return false;
    if (r.pixelsSaved && !a.isNull() &&
        !writeRows(out, a.bits(), a.bytesPerLine(), r.height, r.bytesPerLineA))
        return false;
    if (imageB && !b.isNull() &&
        !writeRows(out, b.bits(), b.bytesPerLine(), r.height, r.bytesPerLineB))
        return false;
    return out.finish();
}

bool readLayerDataFile(const QString &path, const LayerDataRecord &r, QImage *mask,
                       QPolygon *points, PictolImage *a, PictolImage *b)
{
    GzStream in;
    if (!in.open(path, "rb3")) return false;
    const bool imageB = changeTypeSavesImageB(r.changeType);
    bool ok = true;
    if (r.pixelsSaved && r.hasMask) {
        QImage m(r.width, r.height, QImage::Format_MonoLSB);
        if (!m.isNull()) {
            m.fill(0);
            ok = readRows(in, m.bits(), int(m.bytesPerLine()), r.height, r.maskBytesPerLine);
        }
        if (mask) *mask = m;
    }
    if (ok && r.pixelsSaved && r.pointCount > 0) {
        std::vector<std::int32_t> xy(size_t(r.pointCount) * 2, 0);
        ok = in.read(xy.data(), i64(xy.size()) * 4) == i64(xy.size()) * 4;
        if (points) {
            points->resize(r.pointCount);
            for (int i = 0; i < r.pointCount; ++i) (*points)[i] = QPoint(xy[size_t(2 * i)], xy[size_t(2 * i + 1)]);
        }
    }
    QRgb tableA[256] = {}, tableB[256] = {};
    const int countA = std::clamp(r.colorCountA, 0, 256), countB = std::clamp(r.colorCountB, 0, 256);
    if (ok && (r.pixelsSaved || r.changeType == 12)) ok = in.read(tableA, i64(countA) * 4) == i64(countA) * 4;
    if (ok && imageB) ok = in.read(tableB, i64(countB) * 4) == i64(countB) * 4;
    auto makeImage = [&](PictolImage *img, int bitsPerPixel, const QRgb *table, int count) {
        if (!img) return;
        *img = PictolImage();
        img->create(r.width, r.height, bitsPerPixel);
        if (img->isNull()) return;
        if (bitsPerPixel == 8) img->setColorTable(table, count);
        img->setDpi(r.dpiX, r.dpiY);
    };
    if (r.pixelsSaved) {
        makeImage(a, r.bitsPerPixelA, tableA, countA);
        PictolImage *target = (a && !a->isNull()) ? a : nullptr;
        if (ok) ok = readRows(in, target ? target->bits() : nullptr, target ? target->bytesPerLine() : 0,
                              r.height, r.bytesPerLineA);
    } else if (r.changeType == 12 && a) {
        *a = PictolImage();
        a->create(1, 1, 8);
        a->setColorTable(tableA, countA);
    }
    if (imageB) {
        makeImage(b, r.bitsPerPixelB, tableB, countB);
        PictolImage *target = (b && !b->isNull()) ? b : nullptr;
        if (ok) readRows(in, target ? target->bits() : nullptr, target ? target->bytesPerLine() : 0,
                         r.height, r.bytesPerLineB);
    }
    return true;
}

std::int64_t layerDataFileSize(const LayerDataRecord &r)
{
    i64 n = 0;
    const bool imageB = changeTypeSavesImageB(r.changeType);
    if (r.pixelsSaved && r.hasMask) n += i64(r.maskBytesPerLine) * r.height;
    if (r.pixelsSaved && r.pointCount > 0) n += 8 * i64(r.pointCount);
    if (r.pixelsSaved || r.changeType == 12) n += 4 * i64(r.colorCountA);
    if (imageB) n += 4 * i64(r.colorCountB);
    if (r.pixelsSaved) n += i64(r.bytesPerLineA) * r.height;
    if (imageB) n += i64(r.bytesPerLineB) * r.height;
    return n;
}

// --- plain bytes ---

bool writeBytesFile(const QString &path, const uint8 *data, std::int64_t n)
{
    GzStream out;
    if (!out.open(path, "wb3")) return false;
    if (n > 0 && data && !out.write(data, n)) return false;
    return out.finish();
}

std::int64_t readBytesFile(const QString &path, uint8 *data, std::int64_t n)
{
    GzStream in;
    if (!in.open(path, "rb3")) return -1;
    return n > 0 ? in.read(data, n) : 0;
}
