// The undo manager's gzip work files.
#include "undofile.h"

#include "workprogress.h"

#include <QtGui/QImage>
#include <QtGui/QPolygon>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using i64 = std::int64_t;

// Large image data never stays in memory: each writer streams its bytes
// straight into the gzip file on the program's own thread, and the file is
// whole when the writer returns. Asked for (the undo of a rotation of a
// 4000 x 3000 picture took 3.5 s, most of it in writing its record): the
// files are written at gzip level 1 ("wb1"), not 3.

// One gzip stream, closed when it goes out of scope. gzread and gzwrite take
// unsigned counts; larger amounts go in slices. A written file that failed
// is removed.
class GzStream {
public:
    bool open(const QString &path, const char *mode)
    {
        path_ = path.toLocal8Bit();
        writing_ = mode[0] == 'w';
        f_ = gzopen(path_.constData(), mode);
        if (f_) gzbuffer(f_, 256 * 1024);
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
        if ((y & 63) == 0) WorkProgress::phaseStep(y, rows);
        const i64 got = in.read(row.data(), bpl);
        if (dst) std::memcpy(dst + i64(y) * dstBpl, row.data(), size_t(std::min<i64>(got, std::min(bpl, dstBpl))));
        if (got < bpl) return false;
    }
    return true;
}

bool writeRows(GzStream &out, const uint8 *src, int srcBpl, int rows, int bpl)
{
    if (bpl <= 0 || rows <= 0) return true;
    if (srcBpl == bpl) {
        // in bands of rows, for the progress of a long write
        for (int y = 0; y < rows; y += 64) {
            WorkProgress::phaseStep(y, rows);
            if (!out.write(src + i64(y) * bpl, i64(bpl) * std::min(64, rows - y))) return false;
        }
        return true;
    }
    std::vector<uint8> row(size_t(bpl), 0);
    for (int y = 0; y < rows; ++y) {
        if ((y & 63) == 0) WorkProgress::phaseStep(y, rows);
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
    size_t i = 0;
    for (; i + 8 <= bits.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bits.data() + i, 8);
        if (word) n += __builtin_popcountll(word);
    }
    for (; i < bits.size(); ++i) n += __builtin_popcount(bits[i]);
    return n;
}

bool changeTypeSavesPixels(int changeType)
{
    return changeType == 2 || changeType == 5 || changeType == 10 || changeType == 13;
}

// --- image data ---

namespace {

// Calls f(column, count) for every run of set bits in one mask row (most
// significant bit first), left to right, bits from `width` on ignored.
// Zero words are skipped eight bytes at a time and full bytes extend a run
// without testing their bits.
template <class F>
void forEachRun(const uint8 *line, int width, F &&f)
{
    const int bpl = (width + 7) / 8;
    int start = -1;
    auto close = [&](int end) {
        end = std::min(end, width);
        if (start >= 0 && end > start) f(start, end - start);
        start = -1;
    };
    int byte = 0;
    while (byte < bpl) {
        const uint8 b = line[byte];
        if (b == 0) {
            if (start >= 0) close(byte * 8);
            std::uint64_t word;
            while (byte + 8 <= bpl && (std::memcpy(&word, line + byte, 8), word == 0)) byte += 8;
            if (byte < bpl && line[byte] == 0) ++byte;
            continue;
        }
        if (b == 0xff) {
            if (start < 0) start = byte * 8;
            ++byte;
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            const int col = byte * 8 + bit;
            if (b & (0x80 >> bit)) {
                if (start < 0) start = col;
            } else if (start >= 0) {
                close(col);
            }
        }
        ++byte;
    }
    close(bpl * 8);
}

// Collects pixel bytes into blocks, each behind its int32 length, and hands
// several blocks at once to the gzip stream (a call of at least the stream's
// buffer size is compressed straight from this memory).
class BlockWriter {
public:
    BlockWriter(GzStream &out, int full) : out_(out), full_(full)
    {
        thread_local std::vector<uint8> stage;
        if (stage.size() < kStageBytes) stage.resize(kStageBytes);
        stage_ = stage.data();
    }
    bool add(const uint8 *p, i64 n)
    {
        while (n > 0) {
            const int k = int(std::min<i64>(n, full_ - used_));
            std::memcpy(stage_ + at_ + 4 + used_, p, size_t(k));
            used_ += k;
            p += k;
            n -= k;
            if (used_ == full_ && !endBlock()) return false;
        }
        return true;
    }
    bool finish()
    {
        if (used_ > 0 && !endBlock()) return false;
        return flush();
    }

private:
    static constexpr size_t kStageBytes = 9 * (4 + kUndoBlockSize);
    bool endBlock()
    {
        const std::int32_t len = used_;
        std::memcpy(stage_ + at_, &len, 4);
        at_ += 4 + size_t(used_);
        used_ = 0;
        if (at_ + 4 + size_t(full_) > kStageBytes) return flush();
        return true;
    }
    bool flush()
    {
        const bool ok = at_ == 0 || out_.write(stage_, i64(at_));
        at_ = 0;
        return ok;
    }
    GzStream &out_;
    int full_;
    uint8 *stage_ = nullptr;
    size_t at_ = 0;  // start of the block being filled
    int used_ = 0;   // its bytes so far
};

}  // namespace

bool writeImageDataFile(const QString &path, ChangeMask &mask, const PictolImage &source, int x,
                        int y, uint8 * /*block*/)
{
    const int bpp = bytesPerPixelOf(source);
    const int bpl = mask.bytesPerLine();
    // Bits over pixels outside the source have nothing to save: whole rows
    // above and below it, the columns left and right of it, and the padding
    // bits after the last column.
    const i64 colFrom = bpp ? std::clamp<i64>(-i64(x), 0, mask.width) : mask.width;
    const i64 colTo = std::clamp<i64>(i64(source.width()) - x, colFrom, mask.width);
    const uint8 lastByteKeep = uint8(0xff00 >> (mask.width % 8 ? mask.width % 8 : 8));
    for (int row = 0; row < mask.height; ++row) {
        const i64 sy = i64(y) + row;
        uint8 *line = mask.bits.data() + i64(row) * bpl;
        if (bpp == 0 || sy < 0 || sy >= source.height()) {
            std::memset(line, 0, size_t(bpl));
            continue;
        }
        if (bpl > 0) line[bpl - 1] &= lastByteKeep;
        for (i64 col = 0; col < colFrom; ++col) line[col / 8] &= uint8(~(0x80 >> (col & 7)));
        for (i64 col = colTo; col < mask.width; ++col) line[col / 8] &= uint8(~(0x80 >> (col & 7)));
    }
    GzStream out;
    if (!out.open(path, "wb1")) return false;
    if (!out.write(mask.bits.data(), i64(mask.bits.size()))) return false;
    // Full blocks: 32768 bytes at 8 bits, 32766 (10922 pixels) at 24 bits.
    BlockWriter blocks(out, kUndoBlockSize - kUndoBlockSize % std::max(bpp, 1));
    if (bpp > 0) {
        bool ok = true;
        for (int row = 0; row < mask.height && ok; ++row) {
            const uint8 *line = mask.bits.data() + i64(row) * bpl;
            const uint8 *src = source.scanLine(y + row) + i64(x) * bpp;
            forEachRun(line, mask.width, [&](int col, int n) {
                if (ok) ok = blocks.add(src + i64(col) * bpp, i64(n) * bpp);
            });
        }
        if (!ok) return false;
    }
    if (!blocks.finish()) return false;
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
    const int bpl = mask.bytesPerLine();
    // Bytes the set bits still need (padding bits after the last column count
    // for nothing).
    i64 remaining = 0;
    for (int row = 0; row < h; ++row)
        forEachRun(mask.bits.data() + i64(row) * bpl, w, [&](int, int n) { remaining += i64(n) * bpp; });
    std::vector<uint8> block(kUndoBlockSize);
    int count = 0, pos = 0;
    bool ended = false;
    // Copies k pixels from the block to row py from column px, inside the images.
    auto put = [&](i64 px, i64 py, int k) {
        if (py < 0 || py >= image.height()) return;
        const i64 from = std::max<i64>(px, 0), to = std::min<i64>(px + k, image.width());
        if (to > from)
            std::memcpy(image.scanLine(int(py)) + from * bpp, block.data() + pos + (from - px) * bpp,
                        size_t((to - from) * bpp));
        if (withBackup && py < backup->height()) {
            const i64 bto = std::min<i64>(to, backup->width());
            if (bto > from)
                std::memcpy(backup->scanLine(int(py)) + from * bpp, block.data() + pos + (from - px) * bpp,
                            size_t((bto - from) * bpp));
        }
    };
    for (int row = 0; row < h && !ended; ++row) {
        const i64 py = i64(y) + row;
        forEachRun(mask.bits.data() + i64(row) * bpl, w, [&](int col, int n) {
            int p = 0;
            while (p < n && !ended) {
                if (count == 0 && !in.atEnd()) {
                    std::int32_t len = 0;
                    // A damaged length ends the reading; nothing goes past the buffer.
                    if (in.read(&len, 4) != 4 || len < 0 || len > kUndoBlockSize || len > remaining) {
                        ended = true;
                        break;
                    }
                    if (len > 0) {
                        count = int(in.read(block.data(), len));
                        pos = 0;
                    }
                }
                if (count < bpp) {  // no data for this pixel
                    if (count > 0) {
                        ended = true;
                        break;
                    }
                    remaining -= bpp;
                    ++p;
                    continue;
                }
                const int k = std::min(n - p, count / bpp);
                put(i64(x) + col + p, py, k);
                pos += k * bpp;
                count -= k * bpp;
                remaining -= i64(k) * bpp;
                p += k;
            }
        });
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
    if (!out.open(path, "wb1")) return false;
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
    if (!out.open(path, "wb1")) return false;
    if (n > 0 && data && !out.write(data, n)) return false;
    return out.finish();
}

std::int64_t readBytesFile(const QString &path, uint8 *data, std::int64_t n)
{
    GzStream in;
    if (!in.open(path, "rb3")) return -1;
    return n > 0 ? in.read(data, n) : 0;
}
