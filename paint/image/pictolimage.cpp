// The image record: life cycle, allocation, copies, pixel access, filling,
// pending writes and the palette in step with the colour table.
#include "pictolimage.h"

#include "rawview.h"

#include <QtGui/QImage>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include <sys/mman.h>

using namespace pictol::detail;

// Starts with each index mapped to itself, so an entry that is not set afterwards leaves its
// pixels unchanged.
void IndexMap::reset()
{
    for (int i = 0; i < 256; ++i) map_[i] = uint8(i);
}

namespace {
// A local static is built on first use, so it does not depend on the start-up order of other
// globals.
QString &defaultTitle()
{
    static QString title;
    return title;
}
}  // namespace

void setDefaultImageTitle(const QString &title) { defaultTitle() = title; }

const QString &defaultImageTitle() { return defaultTitle(); }

// Even a null image has a store, which is why the methods use d without checking it.
PictolImage::PictolImage() : d(new PictolImageData) {}

// Copying shares the store and there is no copy on write: a change through one handle shows in the
// others. copy() makes an independent image.
PictolImage::PictolImage(const PictolImage &other) : d(other.d) { ++d->refCount; }

PictolImage &PictolImage::operator=(const PictolImage &other)
{
    if (this == &other) return *this;
    // The count is raised before the release, so the store being taken over cannot drop to zero in
    // between.
    ++other.d->refCount;
    release();
    d = other.d;
    return *this;
}

PictolImage::~PictolImage() { release(); }

// The last handle frees the store. Otherwise d still points to a store that this handle no longer
// counts, so the caller must replace it or be at the end of its life.
void PictolImage::release()
{
    if (--d->refCount > 0) return;
    std::free(d->pixels);
    // The lists are normally freed by the kernel that reserved them; a store
    // that goes with lists still held releases them too.
    std::free(d->pendingOffsets);
    std::free(d->pendingValues);
    delete d;
    d = nullptr;
}

void PictolImage::adopt(const PictolImage &fresh) { *this = fresh; }

int PictolImage::depth() const
{
    switch (d->type) {
    case 0: return 1;
    case 1: return 8;
    case 2: return 24;
    default: return 0;
    }
}

namespace {

// A large store is filled right after it is made (a load, a copy): backing it
// with large pages where the system offers them on request saves one fault per
// small page, which dominates the time to open a picture of many megapixels.
// The store stays zero-filled and owned by malloc.
void adviseLargePages(void *p, std::size_t n)
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    // Below 16 MiB the call is skipped.
    if (n < 8 * kLarge) return;
    // The range is rounded inwards to 2 MiB borders, so the advice stays inside the block: a block
    // from 5 to 21 MiB is advised from 6 to 20.
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kLarge - 1);
    // The result is ignored since this is only a hint; the memory works the same without it.
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace

// Works out the row length from the type and makes a zeroed buffer, returning 0 on success and 2
// on failure. Rows have no padding: a width of 10 takes 2, 10 or 30 bytes at 1, 8 or 24 bits.
// noPixels stays true even on success, so the caller has to clear it.
int PictolImage::allocatePixels()
{
    d->loadRows = d->height;
    // The old pixels go first, which avoids holding two buffers at once but means they are lost if
    // the allocation fails.
    freePixels();
    i64 bpl = d->bytesPerLine;
    switch (d->type) {
    case 0: bpl = (i64(d->width) + 7) / 8; break;
    case 1: bpl = d->width; break;
    case 2: bpl = 3 * i64(d->width); break;
    case 7: bpl = 4 * i64(d->width); break;
    default: break;
    }
    // The length was computed in 64 bits so that a huge width shows up here, before it is stored
    // as an int.
    if (bpl < 0 || bpl > INT32_MAX || d->width < 0 || d->height < 0) return 2;
    d->bytesPerLine = int(bpl);
    const i64 n = bpl * d->height;
    if (n <= 0) return 2;
    d->pixels = static_cast<uint8 *>(std::calloc(std::size_t(n), 1));
    if (!d->pixels) return 2;
    adviseLargePages(d->pixels, std::size_t(n));
    return 0;
}

// The store owns any buffer it points to, also one that a load filled but
// that normalizeLoaded has not yet handed over (noPixels still true then).
void PictolImage::freePixels()
{
    std::free(d->pixels);
    d->pixels = nullptr;
    d->noPixels = true;
}

// Remakes the store in place, so handles sharing it see the new picture too. Depths other than 1
// and 8 give 24-bit. On failure the new size and type remain but no pixels do.
void PictolImage::create(int w, int h, int depth, const QString &title)
{
    d->width = w;
    d->height = h;
    d->type = depth == 1 ? 0 : (depth == 8 ? 1 : 2);
    if (w < 1 || h < 1 || allocatePixels() != 0) {
        freePixels();
        return;
    }
    // Old table entries are not cleared, but with a count of 0 they are out of reach of color();
    // an indexed image needs its table set after this.
    d->colorCount = 0;
    d->noPixels = false;
    d->fileName = title.isNull() ? defaultImageTitle() : title;
    d->dpiX = d->dpiY = 100000;
    d->mulX = d->mulY = 1;
}

void PictolImage::createLike(int w, int h, int depth, const PictolImage &other)
{
    // These are read before create because other may share this store, and create overwrites them.
    const QString name = other.d->fileName;
    const int dx = other.d->dpiX, dy = other.d->dpiY, mx = other.d->mulX, my = other.d->mulY;
    create(w, h, depth);
    if (isNull()) return;
    d->fileName = name;
    d->dpiX = dx;
    d->dpiY = dy;
    d->mulX = mx;
    d->mulY = my;
}

// Carries everything but size, type and pixels. If both handles share a store there is nothing to
// do, and memcpy must not be given overlapping blocks.
void PictolImage::copyInfoTo(PictolImage *other) const
{
    if (!other || other->d == d) return;
    PictolImageData *o = other->d;
    std::memcpy(o->colorTable, d->colorTable, sizeof d->colorTable);
    std::memcpy(o->usageOrder, d->usageOrder, sizeof d->usageOrder);
    std::memcpy(o->usageCount, d->usageCount, sizeof d->usageCount);
    std::memcpy(o->palette, d->palette, sizeof d->palette);
    o->colorCount = d->colorCount;
    o->dpiX = d->dpiX;
    o->dpiY = d->dpiY;
    o->mulX = d->mulX;
    o->mulY = d->mulY;
    o->fileName = d->fileName;
}

// The result has the full w by h even where the rectangle leaves the image; those parts stay zero.
// With x = -2 and w = 10 on a wide image, source columns 0 to 7 land in columns 2 to 9.
PictolImage PictolImage::copy(int x, int y, int w, int h) const
{
    PictolImage out;
    if (w < 1 || h < 1) return out;
    out.create(w, h, depth());
    if (out.isNull()) return out;
    if (!isNull() && (d->type == 1 || d->type == 2)) {
        const int bpp = d->type == 1 ? 1 : 3;
        // The part of the rectangle that lies inside this image.
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        // The sum is taken in 64 bits because x + w could overflow an int.
        const int x1 = int(std::min<i64>(i64(x) + w, d->width));
        const int y1 = int(std::min<i64>(i64(y) + h, d->height));
        if (x1 > x0 && y1 > y0) {
            for (int sy = y0; sy < y1; ++sy)
                std::memcpy(out.scanLine(sy - y) + i64(x0 - x) * bpp, scanLine(sy) + i64(x0) * bpp,
                            std::size_t(i64(x1 - x0) * bpp));
        }
    }
    // This has to follow create, which resets the colour count, name and resolution.
    copyInfoTo(&out);
    return out;
}

PictolImage PictolImage::copy() const { return copy(0, 0, d->width, d->height); }

// Apart from 24-bit, the byte is looked up directly in the table, without the colour count check
// that color() makes. Coordinates are the caller's duty.
QRgb PictolImage::pixel(int x, int y) const
{
    if (d->type == 2) return rgbPixel(x, y);
    return d->colorTable[scanLine(y)[x]];
}

QRgb PictolImage::rgbPixel(int x, int y) const
{
    const uint8 *p = scanLine(y) + i64(x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

// value is a colour for 24-bit images and an index otherwise, cut to its low byte. Coordinates are
// not checked.
void PictolImage::setPixel(int x, int y, unsigned value)
{
    if (d->type == 2)
        setRgbPixel(x, y, qRed(value), qGreen(value), qBlue(value));
    else
        scanLine(y)[x] = uint8(value);
}

void PictolImage::setRgbPixel(int x, int y, int r, int g, int b)
{
    uint8 *p = scanLine(y) + i64(x) * 3;
    p[0] = uint8(r);
    p[1] = uint8(g);
    p[2] = uint8(b);
}

// An index outside the table gives 0 here and is ignored by setColor.
QRgb PictolImage::color(int i) const
{
    return (i >= 0 && i < d->colorCount) ? d->colorTable[i] : 0;
}

void PictolImage::setColor(int i, QRgb rgb)
{
    if (i >= 0 && i < d->colorCount) d->colorTable[i] = rgb;
}

void PictolImage::fill(unsigned value) { fillRect(0, 0, d->width, d->height, value); }

void PictolImage::fillRect(int x, int y, int w, int h, unsigned value, bool useMask,
                           const QImage *mask)
{
    if (isNull()) return;
    // One value serves both types: 0xRRGGBB for 24-bit, and the low byte as index for 8-bit.
    const uint8 r = uint8(value >> 16), g = uint8(value >> 8), b = uint8(value);
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (i64(x) + w > d->width) w = d->width - x;
    if (i64(y) + h > d->height) h = d->height - y;
    if (h <= 0 || w <= 0) return;
    if (d->type != 1 && d->type != 2) return;
    // Mask coordinates count from the rectangle's top left corner, not from the image's.
    const bool masked = useMask && mask;
    for (int row = y; row < y + h; ++row) {
        uint8 *p = scanLine(row);
        if (d->type == 2) {
            if (masked) {
                for (int j = 0; j < w; ++j)
                    if (maskBit(mask, j, row - y)) {
                        uint8 *q = p + i64(x + j) * 3;
                        q[0] = r;
                        q[1] = g;
                        q[2] = b;
                    }
            } else if (r == g && g == b) {
                // With three equal components all bytes of the run are the same, so one memset
                // does for the row.
                std::memset(p + i64(x) * 3, r, std::size_t(i64(w) * 3));
            } else {
                for (int j = 0; j < w; ++j) {
                    uint8 *q = p + i64(x + j) * 3;
                    q[0] = r;
                    q[1] = g;
                    q[2] = b;
                }
            }
        } else {
            if (masked) {
                for (int j = 0; j < w; ++j)
                    if (maskBit(mask, j, row - y)) p[x + j] = b;
            } else {
                std::memset(p + x, b, std::size_t(w));
            }
        }
    }
}

// Makes room for 2 * n writes, so that a caller can let n pile up and still add more before it
// flushes. Values take 3 bytes each for 24-bit and 1 otherwise. Lists from an earlier reservation
// are dropped first.
bool PictolImage::reservePendingWrites(i64 n)
{
    freePendingWrites();
    d->pendingCount = 0;
    if (n < 0) return false;
    const i64 entries = 2 * n;
    const i64 valueBytes = entries * (d->type == 2 ? 3 : 1);
    // At least one entry is requested because malloc may return null for zero bytes, which would
    // look like a failure.
    d->pendingOffsets = static_cast<i64 *>(std::malloc(std::size_t(std::max<i64>(entries, 1)) * sizeof(i64)));
    d->pendingValues = static_cast<uint8 *>(std::malloc(std::size_t(std::max<i64>(valueBytes, 1))));
    if (!d->pendingOffsets || !d->pendingValues) {
        freePendingWrites();
        return false;
    }
    d->pendingCapacity = entries;
    return true;
}

// Stores the write but does not move pendingCount; the caller advances it, as indexedTransform
// does. Offsets are bytes from the start of the pixels and are checked when applied.
void PictolImage::setPendingWrite(i64 slot, i64 offset, unsigned value)
{
    // A slot beyond what was reserved is dropped rather than written past the lists.
    if (!d->pendingOffsets || slot < 0 || slot >= d->pendingCapacity) return;
    d->pendingOffsets[slot] = offset;
    if (d->type == 2) {
        uint8 *v = d->pendingValues + slot * 3;
        v[0] = uint8(value >> 16);
        v[1] = uint8(value >> 8);
        v[2] = uint8(value);
    } else if (d->type == 1) {
        d->pendingValues[slot] = uint8(value);
    }
}

// Applies the whole queue, or just its middle half so that the oldest and newest quarters stay
// pending. With 600 entries, slots 150 to 449 are written and 300 remain. protect is indexed by
// colour and works for indexed images only.
void PictolImage::applyPendingWrites(const uint8 *protect, bool all)
{
    if (!d->pendingOffsets || !d->pendingValues || isNull()) return;
    // The caller may have counted past the capacity while setPendingWrite dropped the excess, so
    // only slots that exist are read.
    const i64 n = std::min(d->pendingCount, d->pendingCapacity);
    const i64 start = all ? 0 : n / 4;
    const i64 len = all ? n : n / 2;
    const i64 size = numBytes();
    const int vb = d->type == 2 ? 3 : 1;
    for (i64 k = start; k < start + len; ++k) {
        const i64 off = d->pendingOffsets[k];
        if (d->type == 1) {
            if (off < 0 || off >= size) continue;
            uint8 &px = d->pixels[off];
            // The test looks at the pixel's present value, so an earlier write in the same queue
            // can make it protected.
            if (protect && protect[px]) continue;
            px = d->pendingValues[k];
        } else if (d->type == 2) {
            if (off < 0 || off + 3 > size) continue;
            std::memcpy(d->pixels + off, d->pendingValues + k * 3, 3);
        }  // other types keep no values (setPendingWrite stores only offsets)
    }
    if (all) {
        d->pendingCount = 0;
        return;
    }
    const i64 rest = n - (start + len);
    // The newest entries close the gap in their old order. memmove is needed because the ranges
    // can overlap: with 3 entries, slots 1 and 2 move to 0 and 1.
    std::memmove(d->pendingOffsets + start, d->pendingOffsets + start + len,
                 std::size_t(rest) * sizeof(i64));
    std::memmove(d->pendingValues + start * vb, d->pendingValues + (start + len) * vb,
                 std::size_t(rest * vb));
    d->pendingCount = n - len;
}

void PictolImage::freePendingWrites()
{
    std::free(d->pendingOffsets);
    std::free(d->pendingValues);
    d->pendingOffsets = nullptr;
    d->pendingValues = nullptr;
    // With the capacity at 0 later writes are dropped, and applying does nothing until lists are
    // reserved again.
    d->pendingCapacity = 0;
}

// Palette entries from the colour count upwards keep their former bytes.
void PictolImage::syncPaletteFromTable()
{
    for (int i = 0; i < d->colorCount && i < 256; ++i) {
        d->palette[i][0] = uint8(qRed(d->colorTable[i]));
        d->palette[i][1] = uint8(qGreen(d->colorTable[i]));
        d->palette[i][2] = uint8(qBlue(d->colorTable[i]));
    }
}

// The pointer leads into the store and shows the table as of this call; later changes to the table
// need another call.
uint8 *PictolImage::rgbPalette()
{
    syncPaletteFromTable();
    return &d->palette[0][0];
}

// Keeps the bit order and two-colour table of like, so both masks can be read the same way.
// Without such a table, 0 is white and 1 black. The mask starts with all bits clear.
QImage pictol::detail::maskLike(const QImage &like, int w, int h)
{
    QImage::Format f = like.format() == QImage::Format_Mono ? QImage::Format_Mono
                                                            : QImage::Format_MonoLSB;
    QImage m(w, h, f);
    if (m.isNull()) return m;
    if (like.colorCount() == 2)
        m.setColorTable(like.colorTable());
    else
        m.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    m.fill(0);
    return m;
}

QImage newMaskImage(int w, int h)
{
    // A large mask comes zero-filled from fresh pages, backed with large pages
    // like a large pixel store, instead of being allocated and then cleared
    // page by page.
    const std::size_t bpl = ((std::size_t(std::max(w, 0)) + 31) / 32) * 4;
    const std::size_t n = bpl * std::size_t(std::max(h, 0));
    // 16 MiB is also the smallest size that adviseLargePages acts on. If calloc fails, the
    // ordinary way below is tried.
    if (w > 0 && h > 0 && bpl <= std::size_t(INT_MAX) && n >= (std::size_t(16) << 20)) {
        if (auto *bits = static_cast<uchar *>(std::calloc(n, 1))) {
            adviseLargePages(bits, n);
            // The image takes over the buffer and frees it through the cleanup function once its
            // last copy is gone.
            QImage m(bits, w, h, qsizetype(bpl), QImage::Format_MonoLSB, [](void *p) { std::free(p); }, bits);
            if (m.isNull()) {
                // A null image has not taken the buffer, so it is freed by hand.
                std::free(bits);
                return m;
            }
            m.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            return m;
        }
    }
    QImage m(w, h, QImage::Format_MonoLSB);
    if (m.isNull()) return m;
    m.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // A QImage made this way has undefined contents until it is filled.
    m.fill(0);
    return m;
}
