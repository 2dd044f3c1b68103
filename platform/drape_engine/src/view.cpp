// The view state, the prepared picture and the row renderer.
#include "drape_engine/drape_view.h"
#include "drape_engine/drape_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/qdrape.h"
#include "engine_internal.h"

namespace {

struct ViewState {
    int zoom = 1, oldZoom = 1;
    bool full = false;
    int fullWid = 1, fullHei = 1;
    int sbx = 0, sby = 0;
    int offLeft = 0, offTop = 0, offRight = 0, offBottom = 0;
    int globalX = 0, globalY = 0;
    int viewMode = 0;
    bool modelView = true;
    int transparency = 0;
    int transparencyRgb[3] = {128, 128, 128};
    bool filter = false;
    int byteOrder = 0;
    // The prepared picture; null: the show image is shown as it is.
    std::unique_ptr<unsigned char, decltype(&std::free)> picture{nullptr, &std::free};
    size_t pictureBytes = 0;
};

ViewState &view()
{
    static ViewState s;
    return s;
}

}  // namespace

unsigned char *allocatePictureBuffer(size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < 2 * kHuge) return static_cast<unsigned char *>(std::malloc(bytes ? bytes : 1));
    void *p = nullptr;
    if (posix_memalign(&p, kHuge, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    // Whole pages inside the block only; refused advice leaves 4 KB pages.
    madvise(p, bytes & ~static_cast<size_t>(4095), MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // The caller writes the whole block: its pages are made at once, in one
    // call, instead of one fault each (a fault costs much more on a busy or
    // virtual machine). A system without the call faults them in as before.
    madvise(p, bytes & ~static_cast<size_t>(4095), MADV_POPULATE_WRITE);
#endif
    return static_cast<unsigned char *>(p);
}

int getImageZoom() { return view().zoom; }
void setImageZoom(int code) { view().zoom = code; }
int getOldImageZoom() { return view().oldZoom; }
void setOldImageZoom(int code) { view().oldZoom = code; }
bool getFullImage() { return view().full; }
void setFullImage(bool on) { view().full = on; }
int getFullImageWid() { return view().fullWid; }
int getFullImageHei() { return view().fullHei; }
void setFullImageSize(int width, int height)
{
    view().fullWid = std::max(1, width);
    view().fullHei = std::max(1, height);
}

double zoomOfCode(int code)
{
    if (code >= 1) return code;
    if (code <= -1) return 1.0 / -code;
    return 1.0;
}

double getZoom()
{
    const ViewState &s = view();
    if (s.full && getImageX() > 0) return static_cast<double>(s.fullWid) / getImageX();
    return zoomOfCode(s.zoom);
}

double getZoom2()
{
    const ViewState &s = view();
    if (s.full && getImageX() > 0) return static_cast<double>(s.fullWid) / getImageX();
    return zoomOfCode(s.oldZoom);
}

int renderedExtent(int size, int code, bool filter)
{
    if (size <= 0) return 0;
    if (code >= 1) return size * code;
    if (code <= -2) {
        int z = -code;
        return filter ? std::max(1, size / z) : (size + z - 1) / z;
    }
    return size;
}

void fittedSize(int imageWidth, int imageHeight, int windowWidth, int windowHeight, int *width, int *height)
{
    int ww = windowWidth > 2 ? windowWidth - 2 : windowWidth;
    int wh = windowHeight > 2 ? windowHeight - 2 : windowHeight;
    int w = 1, h = 1;
    if (imageWidth > 0 && imageHeight > 0 && ww > 0 && wh > 0) {
        // The larger of the two sizes that fit: by width or by height.
        if (static_cast<long long>(ww) * imageHeight <= static_cast<long long>(wh) * imageWidth) {
            w = ww;
            h = static_cast<int>(static_cast<long long>(ww) * imageHeight / imageWidth);
        } else {
            h = wh;
            w = static_cast<int>(static_cast<long long>(wh) * imageWidth / imageHeight);
        }
    }
    *width = std::max(1, w);
    *height = std::max(1, h);
}

int getSbx() { return view().sbx; }
int getSby() { return view().sby; }
void setSbx(int value) { view().sbx = value; }
void setSby(int value) { view().sby = value; }

void setImageOffset(int left, int top, int right, int bottom)
{
    ViewState &s = view();
    s.offLeft = left;
    s.offTop = top;
    s.offRight = right;
    s.offBottom = bottom;
}
int getImageXoffset() { return view().offLeft; }
int getImageYoffset() { return view().offTop; }
int getEndXoffset() { return view().offRight; }
int getEndYoffset() { return view().offBottom; }
int getOffsetXGlobal() { return view().globalX; }
int getOffsetYGlobal() { return view().globalY; }
int *getOffsetXGlobalPtr() { return &view().globalX; }
int *getOffsetYGlobalPtr() { return &view().globalY; }
void setOffsetGlobal(int x, int y)
{
    view().globalX = x;
    view().globalY = y;
}

int getViewMode() { return view().viewMode; }
void setViewMode(int mode) { view().viewMode = mode; }
bool getModelView() { return view().modelView; }
void setModelView(bool on) { view().modelView = on; }
int getTransparencyMode() { return view().transparency; }
void setTransparencyMode(int mode) { view().transparency = mode < 0 || mode > 4 ? 0 : mode; }
void setTransparencyRGB(int r, int g, int b)
{
    int *c = view().transparencyRgb;
    c[0] = std::clamp(r, 0, 255);
    c[1] = std::clamp(g, 0, 255);
    c[2] = std::clamp(b, 0, 255);
}
const int *getTransparencyRGB() { return view().transparencyRgb; }
bool getFilterImage() { return view().filter; }
void setFilterImage(bool on) { view().filter = on; }
void setRenderByteOrder(int msbFirst) { view().byteOrder = msbFirst ? 1 : 0; }
int getRenderByteOrder() { return view().byteOrder; }

namespace {

// The picture the view mode shows before preparation: the model for modes 0
// and 1, the drape for the others.
const unsigned char *viewSource(int viewMode)
{
    return viewMode < 2 ? getModelRgbData() : getShowImageData();
}

bool pictureNeeded(const ViewState &s, int viewMode)
{
    bool blend = getImageType() == 7 && s.transparency >= 1 && s.transparency <= 4;
    return blend || (viewMode >= 2 && !s.modelView);
}

// Prepares rows y0 .. y1 - 1, columns x0 .. x1 - 1 of the picture from its
// source (clipped to the image by the caller).
void preparePictureRect(ViewState &s, int x0, int y0, int x1, int y1)
{
    const unsigned char *src = viewSource(s.viewMode);
    int w = getImageX();
    unsigned char *out = s.picture.get();
    if (!src || !out) return;
    for (int y = y0; y < y1; y++) {
        size_t o = (static_cast<size_t>(y) * w + x0) * 3;
        std::memcpy(out + o, src + o, static_cast<size_t>(x1 - x0) * 3);
    }
    bool blend = getImageType() == 7 && s.transparency >= 1 && s.transparency <= 4;
    if (blend) {
        static const int backs[4][3] = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {0, 0, 0}};
        int b[3];
        for (int c = 0; c < 3; c++) b[c] = s.transparency == 4 ? s.transparencyRgb[c] : backs[s.transparency - 1][c];
        const unsigned char *model = getModelPixels();
        int stride = getModelStride();
        for (int y = y0; y < y1; y++) {
            const unsigned char *row = model + static_cast<size_t>(y) * stride;
            unsigned char *o = out + static_cast<size_t>(y) * w * 3;
            for (int x = x0; x < x1; x++) {
                int a = row[4 * x + 3];
                for (int c = 0; c < 3; c++) o[3 * x + c] = static_cast<unsigned char>((a * o[3 * x + c] + (255 - a) * b[c] + 127) / 255);
            }
        }
    }
    if (s.viewMode >= 2 && !s.modelView) {
        int rw = x1 - x0;
        std::vector<unsigned char> covered(static_cast<size_t>(rw) * (y1 - y0), 0);
        DrapeRegion **regions = getRegionPointer();
        for (int r = 0; r < getPLastRegion(); r++) {
            const DrapeRegion *g = regions[r];
            if (!g || !g->rendered || !g->mask.bits) continue;
            int ya = std::max(y0, g->boxY), yb = std::min<long long>(y1, static_cast<long long>(g->boxY) + g->mask.height);
            int xa = std::max(x0, g->boxX), xb = std::min<long long>(x1, static_cast<long long>(g->boxX) + g->mask.width);
            for (int y = ya; y < yb; y++)
                for (int x = xa; x < xb; x++)
                    if (pixelOn(&g->mask, x - g->boxX, y - g->boxY)) covered[static_cast<size_t>(y - y0) * rw + (x - x0)] = 1;
        }
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (!covered[static_cast<size_t>(y - y0) * rw + (x - x0)]) {
                    unsigned char *p = out + (static_cast<size_t>(y) * w + x) * 3;
                    p[0] = p[1] = p[2] = 255;
                }
    }
}

}  // namespace

void fillRefreshData(int viewMode, int, int)
{
    ViewState &s = view();
    s.viewMode = viewMode;
    s.picture.reset();
    s.pictureBytes = 0;
    int w = getImageX(), h = getImageY();
    if (!getShowImageData() || w <= 0 || h <= 0 || !pictureNeeded(s, viewMode)) return;
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    s.picture.reset(allocatePictureBuffer(count * 3));
    if (!s.picture) return;
    s.pictureBytes = count * 3;
    try {
        preparePictureRect(s, 0, 0, w, h);
    } catch (const std::bad_alloc &) {
        s.picture.reset();
        s.pictureBytes = 0;
    }
}

void updateViewPicture(int x, int y, int width, int height)
{
    ViewState &s = view();
    int w = getImageX(), h = getImageY();
    if (!s.picture || s.pictureBytes != static_cast<size_t>(w) * h * 3 || width <= 0 || height <= 0) return;
    long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    long long x1 = std::min<long long>(static_cast<long long>(x) + width, w), y1 = std::min<long long>(static_cast<long long>(y) + height, h);
    if (x1 <= x0 || y1 <= y0) return;
    try {
        preparePictureRect(s, int(x0), int(y0), int(x1), int(y1));
    } catch (const std::bad_alloc &) {
    }
}

const unsigned char *getViewImageData()
{
    const ViewState &s = view();
    const unsigned char *show = getShowImageData();
    if (!show) return nullptr;
    if (s.picture && s.pictureBytes == static_cast<size_t>(getImageX()) * getImageY() * 3) return s.picture.get();
    const unsigned char *src = viewSource(s.viewMode);
    return src ? src : show;
}

namespace {

constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Writes one screen pixel.
struct PixelWriter {
    int bpp;
    bool msb;
    inline void put(unsigned char *d, unsigned r, unsigned g, unsigned b) const
    {
        switch (bpp) {
        case 4:
            if (msb) {
                d[0] = 0, d[1] = static_cast<unsigned char>(r), d[2] = static_cast<unsigned char>(g), d[3] = static_cast<unsigned char>(b);
            } else {
                d[0] = static_cast<unsigned char>(b), d[1] = static_cast<unsigned char>(g), d[2] = static_cast<unsigned char>(r), d[3] = 0;
            }
            break;
        case 3:
            if (msb) d[0] = static_cast<unsigned char>(r), d[1] = static_cast<unsigned char>(g), d[2] = static_cast<unsigned char>(b);
            else d[0] = static_cast<unsigned char>(b), d[1] = static_cast<unsigned char>(g), d[2] = static_cast<unsigned char>(r);
            break;
        default: {
            unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            if (msb) d[0] = static_cast<unsigned char>(v >> 8), d[1] = static_cast<unsigned char>(v);
            else d[0] = static_cast<unsigned char>(v), d[1] = static_cast<unsigned char>(v >> 8);
        }
        }
    }
};

// A source pixel's three bytes (and the byte after them) as one word: r in
// the low byte, then g and b.
inline uint32_t loadWord(const unsigned char *p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A row of source-pixel indices (x), rendered by lookup. wordLoads: every
// indexed pixel has a byte after it inside the source (not so for the last
// pixel of the picture), so each pixel is read as one word.
void renderLookupRow(unsigned char *d, const PixelWriter &pw, const unsigned char *srow, const int *columns, int width,
                     bool wordLoads)
{
    if (wordLoads && kLittleHost && pw.bpp == 4) {
        // 0x00RRGGBB least significant byte first, or 00 RR GG BB.
        for (int i = 0; i < width; i++, d += 4) {
            uint32_t w = loadWord(srow + columns[i]);
            uint32_t v = pw.msb ? w << 8 : __builtin_bswap32(w) >> 8;
            std::memcpy(d, &v, 4);
        }
        return;
    }
    if (wordLoads && kLittleHost && pw.bpp == 2) {
        // The words are gathered first and converted in a second, straight
        // pass that the compiler vectorises.
        constexpr int kChunk = 256;
        uint32_t words[kChunk];
        uint16_t out[kChunk];
        for (int i0 = 0; i0 < width; i0 += kChunk) {
            int n = std::min(kChunk, width - i0);
            for (int k = 0; k < n; k++) words[k] = loadWord(srow + columns[i0 + k]);
            for (int k = 0; k < n; k++) {
                uint32_t w = words[k];
                uint32_t v = ((w << 8) & 0xF800u) | ((w >> 5) & 0x07E0u) | ((w >> 19) & 0x001Fu);
                out[k] = static_cast<uint16_t>(pw.msb ? (v >> 8) | ((v & 0xFFu) << 8) : v);
            }
            std::memcpy(d + 2 * static_cast<size_t>(i0), out, 2 * static_cast<size_t>(n));
        }
        return;
    }
    for (int i = 0; i < width; i++, d += pw.bpp) {
        const unsigned char *p = srow + columns[i];
        pw.put(d, p[0], p[1], p[2]);
    }
}

// 5-6-5 pixels of a row at a repeating zoom (r >= 2, output columns x ..
// x + width - 1 inside the rendered width): each source pixel is converted
// once, in a vectorised pass, and then repeated. Rows of the picture but its
// last (one word read per pixel).
void renderRepeatRow565(unsigned char *d, bool msb, const unsigned char *srow, int x, int width, int r)
{
    constexpr int kChunk = 128;  // source pixels per pass
    uint32_t words[kChunk];
    uint16_t values[kChunk];
    uint16_t out[kChunk * 10];
    int s = x / r, skip = x % r, done = 0;
    while (done < width) {
        int n = std::min(kChunk, (width - done + skip + r - 1) / r);
        for (int j = 0; j < n; j++) words[j] = loadWord(srow + 3 * static_cast<size_t>(s + j));
        for (int j = 0; j < n; j++) {
            uint32_t w = words[j];
            uint32_t v = ((w << 8) & 0xF800u) | ((w >> 5) & 0x07E0u) | ((w >> 19) & 0x001Fu);
            values[j] = static_cast<uint16_t>(msb ? (v >> 8) | ((v & 0xFFu) << 8) : v);
        }
        int o = 0;
        if (r == 2 && skip == 0) {
            for (int j = 0; j < n; j++) out[2 * j] = out[2 * j + 1] = values[j];
            o = std::min(2 * n, width - done);
        } else {
            for (int j = 0; j < n && done + o < width; j++, skip = 0) {
                int copies = std::min(r - skip, width - done - o);
                for (int k = 0; k < copies; k++) out[o + k] = values[j];
                o += copies;
            }
        }
        std::memcpy(d + 2 * static_cast<size_t>(done), out, 2 * static_cast<size_t>(o));
        done += o;
        s += n;
        skip = 0;
    }
}

// Averages: output column i covers source columns [first[i], end[i]), all
// inside [s0, s1); the row source rows [rowFirst, rowEnd). The rows are
// first added column by column (straight runs of bytes), then each output
// pixel takes its columns' totals.
// (sum + count / 2) / count through the reciprocal floor(2^32 / count) of
// a count that changes seldom along a row; exact for sums below 2^31.
struct MeanDivider {
    uint32_t count = 0;
    uint64_t reciprocal = 0;
    inline unsigned operator()(uint32_t sum) const
    {
        uint32_t a = sum + count / 2;
        uint32_t q = static_cast<uint32_t>((a * reciprocal) >> 32);
        return q + (a - q * count >= count);
    }
};

// Adds the rows' bytes column by column into T (straight runs of bytes,
// vectorised), then each output pixel takes its columns' totals.
template <typename T>
void renderMeanRowT(unsigned char *d, const PixelWriter &pw, const unsigned char *src, int srcBytesPerRow,
                    int rowFirst, int rowEnd, const int *first, const int *end, int width, int s0, int s1, T *col)
{
    size_t n = 3 * static_cast<size_t>(s1 - s0);
    for (int sy = rowFirst; sy < rowEnd; sy++) {
        const unsigned char *p = src + static_cast<size_t>(sy) * srcBytesPerRow + 3 * static_cast<size_t>(s0);
        if (sy == rowFirst)
            for (size_t k = 0; k < n; k++) col[k] = p[k];
        else
            for (size_t k = 0; k < n; k++) col[k] = static_cast<T>(col[k] + p[k]);
    }
    uint32_t rows = static_cast<uint32_t>(rowEnd - rowFirst);
    MeanDivider divide;
    for (int i = 0; i < width; i++, d += pw.bpp) {
        const T *c = col + 3 * static_cast<size_t>(first[i] - s0);
        uint32_t r = 0, g = 0, b = 0;
        for (int k = first[i]; k < end[i]; k++, c += 3) {
            r += c[0];
            g += c[1];
            b += c[2];
        }
        uint32_t count = rows * static_cast<uint32_t>(end[i] - first[i]);
        if (count == 0) count = 1;
        if (count != divide.count) {
            divide.count = count;
            divide.reciprocal = (uint64_t(1) << 32) / count;
        }
        pw.put(d, divide(r), divide(g), divide(b));
    }
}

void renderMeanRow(unsigned char *d, const PixelWriter &pw, const unsigned char *src, int srcBytesPerRow, int rowFirst,
                   int rowEnd, const int *first, const int *end, int width, int s0, int s1,
                   uint32_t *columns)
{
    if (rowEnd - rowFirst <= 257)
        renderMeanRowT(d, pw, src, srcBytesPerRow, rowFirst, rowEnd, first, end, width, s0, s1,
                       reinterpret_cast<uint16_t *>(columns));
    else
        renderMeanRowT(d, pw, src, srcBytesPerRow, rowFirst, rowEnd, first, end, width, s0, s1, columns);
}

// The renderer's working memory (source columns of the output, column
// totals): a shared anonymous mapping per process and thread, kept between
// calls. After a fork the owner writes to it without copy-on-write faults
// (each a page copy and a flush of every processor's translations, costly
// under virtualisation); a forked child, which must not write into its
// parent's memory, maps its own.
struct Scratch {
    pid_t owner = 0;
    void *memory = nullptr;
    size_t bytes = 0;
};

void *scratchMemory(size_t bytes)
{
    thread_local Scratch s;
    pid_t me = getpid();
    if (s.owner != me) s = Scratch{me, nullptr, 0};  // the parent's mapping is left to the parent
    if (s.bytes < bytes) {
        size_t size = (bytes + 65535) & ~static_cast<size_t>(65535);
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        if (s.memory) munmap(s.memory, s.bytes);
        s.memory = p;
        s.bytes = size;
    }
    return s.memory;
}

}  // namespace

int renderImage(unsigned char *dest, int destBytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                int renderedHeight, int, int, const unsigned char *src, int srcBytesPerRow, int imageWidth,
                int imageHeight, int, double zoom, int, int)
{
    if (!dest || !src || width < 0 || rows < 0 || x < 0 || y < 0 || imageWidth <= 0 || imageHeight <= 0 ||
        !(zoom > 0) || (bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 4))
        return -1;
    if (y + rows > renderedHeight) rows = std::max(0, renderedHeight - y);
    if (width == 0 || rows == 0) return 0;
    PixelWriter pw{bytesPerPixel, view().byteOrder != 0};
    bool filter = view().filter;

    // The kind of zoom the factor stands for.
    int repeat = 0, block = 0;
    double rz = std::round(zoom);
    if (zoom >= 1 && std::fabs(zoom - rz) < 1e-9) repeat = static_cast<int>(rz);
    double rb = std::round(1.0 / zoom);
    if (!repeat && zoom < 1 && rb >= 2 && std::fabs(1.0 / zoom - rb) < 1e-6) block = static_cast<int>(rb);

    // Working memory: the output's source columns (or their ranges), then
    // the column totals of the averaging path (at most the image width).
    size_t words = 3 * static_cast<size_t>(width) + 3 * static_cast<size_t>(imageWidth) + 3;
    std::vector<uint32_t> fallback;
    auto *work = static_cast<uint32_t *>(scratchMemory(words * sizeof(uint32_t)));
    if (!work) {
        try {
            fallback.resize(words);
        } catch (const std::bad_alloc &) {
            return -1;
        }
        work = fallback.data();
    }
    int *col = reinterpret_cast<int *>(work);
    int *first = col + width;
    int *end = first + width;
    uint32_t *columns = work + 3 * static_cast<size_t>(width);

    // The source column and row of each output column and row (lookup), or
    // their ranges (means).
    auto sourceOf = [&](long o, int size) -> int {
        long s;
        if (repeat) s = o / repeat;
        else if (block) s = o * block;
        else s = static_cast<long>(std::floor(o / zoom + 1e-9));
        return static_cast<int>(std::clamp(s, 0L, static_cast<long>(size - 1)));
    };
    auto rangeOf = [&](long o, int size, int *f, int *e) {
        if (block) {
            *f = static_cast<int>(std::min<long>(o * block, size - 1));
            *e = static_cast<int>(std::min<long>(o * block + block, size));
        } else {
            // Source pixels whose centres s + 0.5 lie in [o / zoom, (o + 1) / zoom).
            long a = static_cast<long>(std::ceil(o / zoom - 0.5 - 1e-9));
            long b = static_cast<long>(std::ceil((o + 1) / zoom - 0.5 - 1e-9));
            a = std::clamp(a, 0L, static_cast<long>(size));
            b = std::clamp(b, 0L, static_cast<long>(size));
            if (b <= a) {
                a = sourceOf(o, size);
                b = a + 1;
            }
            *f = static_cast<int>(a);
            *e = static_cast<int>(b);
        }
    };
    bool mean = filter && !repeat;
    if (!mean) {
        for (int i = 0; i < width; i++) col[i] = 3 * sourceOf(x + i, imageWidth);
        bool repeat565 = bytesPerPixel == 2 && kLittleHost && repeat >= 2 && repeat <= 10 &&
                         static_cast<long>(x) + width <= static_cast<long>(imageWidth) * repeat;
        for (int r = 0; r < rows; r++) {
            int sy = sourceOf(y + r, imageHeight);
            if (repeat565 && sy < imageHeight - 1) {
                renderRepeatRow565(dest + static_cast<size_t>(r) * destBytesPerRow, pw.msb,
                                   src + static_cast<size_t>(sy) * srcBytesPerRow, x, width, repeat);
                continue;
            }
            renderLookupRow(dest + static_cast<size_t>(r) * destBytesPerRow, pw,
                            src + static_cast<size_t>(sy) * srcBytesPerRow, col, width, sy < imageHeight - 1);
        }
        return 0;
    }
    for (int i = 0; i < width; i++) rangeOf(x + i, imageWidth, &first[i], &end[i]);
    int s0 = first[0], s1 = end[0];
    for (int i = 0; i < width; i++) s0 = std::min(s0, first[i]), s1 = std::max(s1, end[i]);
    for (int r = 0; r < rows; r++) {
        int rf, re;
        rangeOf(y + r, imageHeight, &rf, &re);
        renderMeanRow(dest + static_cast<size_t>(r) * destBytesPerRow, pw, src, srcBytesPerRow, rf, re, first, end,
                      width, s0, s1, columns);
    }
    return 0;
}

namespace {

// Multiplies a bitmap by repetition into one of newWidth x newHeight.
bool multiplyBitmap(DrapeBitmap &b, int m, int newWidth, int newHeight)
{
    if (!b.bits) return true;
    int rowBytes = (newWidth + 7) / 8;
    unsigned char *bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(rowBytes) * newHeight, 1));
    if (!bits) return false;
    for (int y = 0; y < newHeight; y++)
        for (int x = 0; x < newWidth; x++)
            if (pixelOn(&b, x / m, y / m)) bits[static_cast<size_t>(y) * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
    std::free(b.bits);
    b.bits = bits;
    b.rowBytes = rowBytes;
    b.width = newWidth;
    b.height = newHeight;
    return true;
}

void scaleRect(DrapeRect &r, int m)
{
    r.x *= m, r.y *= m, r.width *= m, r.height *= m;
}

}  // namespace

int multiplyImageNoGUI(int m, int flag)
{
    int w = getImageX(), h = getImageY();
    if (m < 1 || !hasModel() || w <= 0 || h <= 0) return -1;
    if (static_cast<long long>(w) * m > kMaxMultipliedSide || static_cast<long long>(h) * m > kMaxMultipliedSide)
        return -1;
    if (m == 1) {
        setMultipliedImages(1);
        return 0;
    }
    if (!multiplyModelPixels(m, flag != 0)) return -1;
    int nw = w * m, nh = h * m;
    DrapeRegion **regions = getRegionPointer();
    int count = getPLastRegion() + (getDrawingRegion() ? 1 : 0);
    for (int r = 0; r < count && r <= kMaxRegions; r++) {
        DrapeRegion *g = regions[r];
        if (!g) continue;
        for (int i = 0; i <= g->pointCount && i < kRegionPointSlots; i++) {
            g->points[2 * i] *= m;
            g->points[2 * i + 1] *= m;
        }
        g->boxX *= m, g->boxY *= m, g->boxWidth *= m, g->boxHeight *= m;
        scaleRect(g->floodBox, m);
        scaleRect(g->dirtyRect, m);
        scaleRect(g->newDirtyRect, m);
        g->pressX *= m, g->pressY *= m, g->lastX *= m, g->lastY *= m;
        if (g->mask.bits) multiplyBitmap(g->mask, m, g->mask.width * m, g->mask.height * m);
        for (int p = 0; p < g->floodPartCount && p < kMaxFloodParts; p++) {
            FloodPart *f = g->floodParts[p];
            if (!f) continue;
            f->boxX *= m, f->boxY *= m, f->boxWidth *= m, f->boxHeight *= m;
            multiplyBitmap(f->bitmap, m, nw + 1, nh + 1);
        }
        for (int v = 0; v < g->horVectorCount && v < kMaxHorVectors; v++)
            if (GridVector *gv = g->horVectors[v])
                for (int k = 0; k < 2 * gv->pointCount && k < 2 * kMaxVectorPoints; k++) gv->points[k] *= m;
        for (int v = 0; v < g->vertVectorCount && v < kMaxVertVectors; v++)
            if (GridVector *gv = g->vertVectors[v])
                for (int k = 0; k < 2 * gv->pointCount && k < 2 * kMaxVectorPoints; k++) gv->points[k] *= m;
        for (int p = 0; p < g->patchCount && g->patches; p++)
            for (int k = 0; k < 2 * g->patches[p].columns * g->patches[p].rows && g->patches[p].points; k++)
                g->patches[p].points[k] *= m;
        for (RegionMap &mp : g->maps) {
            mp.anchorX *= m;
            mp.anchorY *= m;
        }
    }
    setMultipliedImages(m);
    view().picture.reset();
    view().pictureBytes = 0;
    renderDrape();
    return 0;
}
