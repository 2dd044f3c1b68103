// The screen buffer, the zoomed document and preview renderers, the span
// composer and the pixel-grid painter.
#include "screenbuffer.h"

#include "brushlist.h"
#include "layer.h"
#include "pictoldoc.h"
#include "pictolimage.h"
#include "windowservices.h"

#include <QtCore/QString>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Composes zoomed images in one shared off-screen buffer and paints them band by band. The draw
// functions cut the view into strips no wider than the buffer and into bands of screenBandHeight
// rows; composeLayer and composePiece turn each visible part into a Span, and composeSpan picks
// nearest-pixel or averaging code for it. Spans write to the shared pixel image, while the
// coverage bitmap carries protected pixels from one layer to the next within a band. This pointer
// holds the single buffer, made on first use, so a drawing call overwrites what the one before
// left there.
ScreenBuffer *theBuffer = nullptr;

ScreenBuffer *createBuffer(int screenWidth)
{
    auto *b = new ScreenBuffer;
    b->holder = new ScreenBuffer::PixelHolder;
    b->holder->screenWidth = screenWidth;
    // The composers write rows of this image as QRgb values, so the format has to stay 32 bits a
    // pixel.
    b->holder->image = new QImage(2 * screenWidth, kScreenBandRows, QImage::Format_ARGB32);
    b->holder->bytesPerPixel = b->holder->image->depth() / 8;
    // A QPixmap needs a running GUI application; without one, only the two images are made.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        b->pixmap = new QPixmap(2 * screenWidth, kScreenBandRows);
    // One bit for each pixel of the pixel image, lowest bit first, the order that coverageBit and
    // setCoverageBit rely on.
    b->coverage = new QImage(2 * screenWidth, kScreenBandRows, QImage::Format_MonoLSB);
    b->coverage->setColorCount(2);
    b->coverage->setColor(0, qRgb(0, 0, 0));
    b->coverage->setColor(1, qRgb(255, 255, 255));
    // A failed allocation leaves a null image here; bufferUsable then turns the drawing calls
    // away.
    if (!b->coverage->isNull()) b->coverage->fill(0);
    return b;
}

// The remainder in C++ takes the sign of v, so it is lifted into 0 .. m - 1: -1 modulo 5 gives 4.
// This is what lets an image repeat to the left and above. An m of 0 or less gives 0 instead of a
// division by zero.
int posMod(long long v, int m)
{
    if (m <= 0) return 0;
    long long r = v % m;
    return int(r < 0 ? r + m : r);
}

// Mode 1 is the mean, mode 2 the sum wrapped at 256 (200 + 100 gives 44), mode 3 the absolute
// difference; any other mode takes b alone. The result is opaque in each arithmetic mode.
QRgb combine(QRgb a, QRgb b, int mode)
{
    switch (mode) {
    case 1:
        return qRgb((qRed(a) + qRed(b)) >> 1, (qGreen(a) + qGreen(b)) >> 1, (qBlue(a) + qBlue(b)) >> 1);
    case 2:
        return qRgb((qRed(a) + qRed(b)) & 255, (qGreen(a) + qGreen(b)) & 255, (qBlue(a) + qBlue(b)) & 255);
    case 3:
        return qRgb(std::abs(qRed(b) - qRed(a)), std::abs(qGreen(b) - qGreen(a)),
                    std::abs(qBlue(b) - qBlue(a)));
    default:
        return b;
    }
}

// One rectangle of one source image, composed into the pixel image.
struct Span {
    int dx = 0, dy = 0;  // destination in the pixel image
    const PictolImage *src = nullptr;
    int sx = 0, sy = 0;  // source offsets in zoomed units
    int t = 0, u = 0;    // size in screen pixels
    bool mirrorX = false, mirrorY = false;
    double zoomX = 1, zoomY = 1;
    const QImage *mask = nullptr;  // used when not null
    // Flags indexed by colour number, read for indexed images only. A transparent index is skipped
    // by the sharp composer; a protected one marks its pixel in the coverage bitmap.
    const uint8 *transparent = nullptr;
    const uint8 *protect = nullptr;
    int mode = 0;
    // Has an effect only where at least one zoom is below 1.
    bool antialias = false;
};

// Pixel 10 is bit 2 of byte 1.
inline bool coverageBit(const uchar *row, int x) { return row[x >> 3] & (1u << (x & 7)); }
inline void setCoverageBit(uchar *row, int x) { row[x >> 3] |= uchar(1u << (x & 7)); }

// Nearest-pixel composer. Pixel type and mode are template parameters, so the inner loop carries
// no test for them. `column` holds byte offsets into a source row, already mirrored and wrapped,
// while rows are worked out here. A pixel is dropped by the mask first, then by a transparent
// index, then by coverage.
template <bool Rgb, int Mode>
void composeSharp(ScreenBuffer *buf, const Span &s, const int *column, const int *maskColumn,
                  bool hasTransparent, bool hasProtected, int Fy)
{
    const PictolImage &img = *s.src;
    const int H = img.height();
    const QRgb *table = img.colorTable();
    QImage &dst = *buf->holder->image;
    QImage &cov = *buf->coverage;
    const int firstRow = int(s.sy / s.zoomY);
    const bool useMask = s.mask != nullptr;
    const int maskH = useMask ? s.mask->height() : 0;
    const bool maskMsb = useMask && s.mask->format() == QImage::Format_Mono;
    // A plain replacing span, without mask or flagged colours, does not look at the coverage
    // bitmap and writes over covered pixels too.
    const bool testCoverage = !(Mode == 0 && !useMask && !hasTransparent && !hasProtected);
    const uint8 *trans = s.transparent;
    for (int r = 0; r < s.u; ++r) {
        const int sr = int((s.sy + r) / s.zoomY);
        // Mirroring maps the source range onto itself as first + last - row. With sy = 10, u = 10
        // and zoom 2, firstRow is 5 and Fy is 9, so rows 5 .. 9 are read as 9 .. 5.
        const int row = s.mirrorY ? posMod((long long)firstRow + Fy - sr, H) : posMod(sr, H);
        const uint8 *srow = img.scanLine(row);
        QRgb *drow = reinterpret_cast<QRgb *>(dst.scanLine(s.dy + r)) + s.dx;
        uchar *crow = cov.scanLine(s.dy + r);
        const uchar *mrow = useMask ? s.mask->constScanLine(posMod(sr, maskH)) : nullptr;
        for (int j = 0; j < s.t; ++j) {
            if (useMask) {
                const int mc = maskColumn[j];
                // Format_Mono stores the leftmost pixel in the highest bit, the LSB format in the
                // lowest.
                const bool bit = maskMsb ? (mrow[mc >> 3] & (0x80u >> (mc & 7)))
                                         : (mrow[mc >> 3] & (1u << (mc & 7)));
                if (!bit) continue;
            }
            QRgb c;
            if constexpr (Rgb) {
                const uint8 *p = srow + column[j];
                c = qRgb(p[0], p[1], p[2]);
            } else {
                const uint8 index = srow[column[j]];
                if (hasTransparent && trans[index]) continue;
                if (testCoverage && coverageBit(crow, s.dx + j)) continue;
                c = table[index];
            }
            drow[j] = Mode == 0 ? c : combine(drow[j], c, Mode);
        }
        // Marking needs a pass of its own because the loop above leaves masked and transparent
        // pixels early. Here a protected index covers its pixel whether or not it was drawn, and
        // layers composed later in the band find the mark.
        if (!Rgb && hasProtected) {
            for (int j = 0; j < s.t; ++j)
                if (s.protect[srow[column[j]]]) setCoverageBit(crow, s.dx + j);
        }
    }
}

// Source runs of one screen pixel along one axis: first entry and count in
// the run list, which holds (source position, weight) pairs.
struct Runs {
    std::vector<int> first, count, pos;
    // Runs parallel to pos: weight[i] belongs to pos[i], and pixel j owns entries first[j] up to
    // first[j] + count[j] - 1.
    std::vector<float> weight;
};

// Screen pixels n .. n + len - 1 from offset o; `base` >= 0 mirrors the
// positions (base - p); positions are reduced modulo m.
bool buildRuns(Runs &out, int o, int len, double zoom, int m, long long base, bool mirror)
{
    try {
        out.first.resize(size_t(len));
        out.count.resize(size_t(len));
        out.pos.clear();
        out.weight.clear();
        // An interval of 1 / zoom source pixels touches at most that many plus two. The room is
        // reserved here, inside the try, because the push_backs below stand outside it.
        out.pos.reserve(size_t(len) * size_t(1.0 / zoom + 2));
        out.weight.reserve(out.pos.capacity());
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int j = 0; j < len; ++j) {
        const float z = float(zoom);
        // Screen pixel j covers the source interval from a up to, but not including, b. At zoom
        // 0.4 the first two pixels cover 0 to 2.5 and 2.5 to 5, with weights 1, 1, 0.5 and 0.5, 1,
        // 1.
        const float a = float(o + j) / z;
        const float b = float(o + j + 1) / z;
        out.first[size_t(j)] = int(out.pos.size());
        const long long start = (long long)std::floor(a);
        for (long long p = start; float(p) < b; ++p) {
            float w = 1.0f;
            // The first position counts only its part right of a, and the last loses its part
            // beyond b. Both apply when the interval lies within one source pixel: 0.25 to 0.5
            // gives 0.75 - 0.5 = 0.25. For a whole b the second correction is zero.
            if (float(p) < a) w = float(start) + 1.0f - a;
            if (float(p) > b - 1.0f) w += b - std::ceil(b);
            out.pos.push_back(mirror ? posMod(base - p, m) : posMod(p, m));
            out.weight.push_back(w);
        }
        out.count[size_t(j)] = int(out.pos.size()) - out.first[size_t(j)];
    }
    return true;
}

// The hot loops of the averaging display, made for the vector unit (and
// built twice on x86-64 GCC, the wider form picked at load time where the
// processor has it): n bytes set into, or added to, n totals.
#if defined(__GNUC__) && !defined(__clang__)
#if defined(__x86_64__)
#define Q_AVERAGING_LOOP __attribute__((optimize("O3"), target_clones("avx2", "default")))
#else
#define Q_AVERAGING_LOOP __attribute__((optimize("O3")))
#endif
#else
#define Q_AVERAGING_LOOP
#endif

Q_AVERAGING_LOOP void setBytes16(std::uint16_t *__restrict t, const uint8 *__restrict b, size_t n)
{
    for (size_t k = 0; k < n; ++k) t[k] = b[k];
}
Q_AVERAGING_LOOP void addBytes16(std::uint16_t *__restrict t, const uint8 *__restrict b, size_t n)
{
    for (size_t k = 0; k < n; ++k) t[k] += b[k];
}
Q_AVERAGING_LOOP void setBytes32(std::uint32_t *__restrict t, const uint8 *__restrict b, size_t n)
{
    for (size_t k = 0; k < n; ++k) t[k] = b[k];
}
Q_AVERAGING_LOOP void addBytes32(std::uint32_t *__restrict t, const uint8 *__restrict b, size_t n)
{
    for (size_t k = 0; k < n; ++k) t[k] += b[k];
}
// The first source row of a screen row overwrites the totals, so they need no clearing between
// screen rows.
inline void accumulate(std::uint16_t *t, const uint8 *b, size_t n, bool first)
{
    first ? setBytes16(t, b, n) : addBytes16(t, b, n);
}
inline void accumulate(std::uint32_t *t, const uint8 *b, size_t n, bool first)
{
    first ? setBytes32(t, b, n) : addBytes32(t, b, n);
}

// (2v + n) / 2n rounded down (the mean of n values, halves rounded up) by a
// multiplication: with M = ceil(2^40 / 2n) the product is exact while
// (2v + n) x 2n stays below 2^40, that is for n below 32768 (v <= 255 n).
struct RoundedMean {
    std::uint32_t n = 0;
    std::uint64_t m = 0;
    void setCount(std::uint32_t count)
    {
        n = count;
        // Division rounded up. The count must not be zero; the caller skips empty pixels before
        // setting it. Four values with the sum 10 give (20 + 4) / 8 = 3, the mean 2.5 rounded up.
        m = ((std::uint64_t(1) << 40) + 2 * std::uint64_t(count) - 1) / (2 * std::uint64_t(count));
    }
    int operator()(std::uint32_t v) const { return int(((2 * std::uint64_t(v) + n) * m) >> 40); }
};

// The whole-pixel averaging (zoom 1 / k, no mask): the source columns of the
// span in order, three totals per column; each source row is added in one
// pass (a straight byte run when the columns follow one another, else
// gathered into a row of bytes first, an indexed row through its colour
// table once per source row), then every screen pixel sums its own columns.
template <bool rgb, class Acc>
void composeAveragingWhole(ScreenBuffer *buf, const Span &s, const Runs &xs, const Runs &ys)
{
    const PictolImage &img = *s.src;
    QImage &dst = *buf->holder->image;
    const size_t L = xs.pos.size();
    const int *xf = xs.first.data(), *xn = xs.count.data(), *xp = xs.pos.data();
    bool straight = L > 0;
    // A mirrored span, or one that wraps at the image edge, breaks the sequence and goes through
    // the gathered row instead.
    for (size_t i = 1; straight && i < L; ++i) straight = xp[i] == xp[0] + int(i);
    std::vector<Acc> acc;
    std::vector<uint8> gathered;
    try {
        acc.resize(3 * L);
        // The indexed paths copy four bytes every three, so the last copy runs one byte past 3 *
        // L. Each spare byte but the last is overwritten by the next pixel.
        if (!rgb || !straight) gathered.resize(3 * L + 1);
    } catch (const std::bad_alloc &) {
        return;
    }
    // The colour table as three bytes per entry (written four at a time).
    std::uint32_t table3[256] = {};
    if constexpr (!rgb) {
        const QRgb *table = img.colorTable();
        for (int i = 0; i < img.colorTableCount() && i < 256; ++i) {
            const uint8 c[4] = {uint8(qRed(table[i])), uint8(qGreen(table[i])), uint8(qBlue(table[i])), 0};
            // Copied as bytes, so red comes first in memory whatever the byte order of the
            // machine. Entries past the colour count stay zero.
            std::memcpy(&table3[i], c, 4);
        }
    }
    Acc *A = acc.data();
    uint8 *G = gathered.data();
    RoundedMean mean;
    // Every screen pixel k whole columns, one after the other, and no screen
    // row summing 128 / k source rows or more.
    const int k = s.t > 0 ? xn[0] : 0;
    // For example k = 2 and 100 screen pixels need exactly 200 source columns, pixel j starting at
    // column 2j.
    bool uniform = k > 0 && size_t(k) * size_t(s.t) == L;
    for (int j = 0; uniform && j < s.t; ++j) uniform = xn[j] == k && xf[j] == j * k;
    for (int r = 0; uniform && r < s.u; ++r) uniform = std::int64_t(ys.count[size_t(r)]) * k < 128;
    for (int r = 0; r < s.u; ++r) {
        QRgb *drow = reinterpret_cast<QRgb *>(dst.scanLine(s.dy + r)) + s.dx;
        const int yf = ys.first[size_t(r)], yn = ys.count[size_t(r)];
        for (int a = 0; a < yn; ++a) {
            const uint8 *srow = img.scanLine(ys.pos[size_t(yf + a)]);
            const uint8 *bytes = G;
            if constexpr (rgb) {
                if (straight) {
                    bytes = srow + 3 * std::int64_t(xp[0]);
                } else {
                    for (size_t i = 0; i < L; ++i) std::memcpy(G + 3 * i, srow + 3 * std::int64_t(xp[i]), 3);
                }
            } else {
                if (straight) {
                    const uint8 *p = srow + xp[0];
                    for (size_t i = 0; i < L; ++i) std::memcpy(G + 3 * i, &table3[p[i]], 4);
                } else {
                    for (size_t i = 0; i < L; ++i) std::memcpy(G + 3 * i, &table3[srow[xp[i]]], 4);
                }
            }
            accumulate(A, bytes, 3 * L, a == 0);
        }
        // Without source rows the totals still belong to an earlier screen row, so nothing is
        // drawn.
        if (yn <= 0) continue;
        if (uniform && s.mode == 0) {
            // k columns a screen pixel, the same count everywhere: 32-bit
            // products (exact for n below 128, see RoundedMean).
            const std::uint32_t n = std::uint32_t(k) * std::uint32_t(yn);
            // The 24-bit form of RoundedMean's multiplier. 2 * sum + n is at most 511 * n, which
            // puts the product near 511 * 2^23, just below 2^32, so 32-bit arithmetic holds it.
            const std::uint32_t m = ((1u << 24) + 2 * n - 1) / (2 * n);
            const Acc *a = A;
            for (int j = 0; j < s.t; ++j, a += 3 * k) {
                std::uint32_t R = 0, Gr = 0, B = 0;
                for (int b = 0; b < k; ++b) R += a[3 * b], Gr += a[3 * b + 1], B += a[3 * b + 2];
                drow[j] = 0xff000000u | (((2 * R + n) * m >> 24) << 16) | (((2 * Gr + n) * m >> 24) << 8) |
                          ((2 * B + n) * m >> 24);
            }
            continue;
        }
        // The general form, for uneven column counts and for the combining modes that need the
        // pixel already in the buffer.
        for (int j = 0; j < s.t; ++j) {
            const std::uint32_t n = std::uint32_t(xn[j]) * std::uint32_t(yn);
            if (n == 0) continue;
            std::uint32_t R = 0, Gr = 0, B = 0;
            for (int b = xf[j], e = xf[j] + xn[j]; b < e; ++b)
                R += A[3 * b], Gr += A[3 * b + 1], B += A[3 * b + 2];
            // The multiplier is worked out again only when the count changes; the initial count of
            // 0 forces it for the first pixel.
            if (n != mean.n) mean.setCount(n);
            const QRgb c = qRgb(mean(R), mean(Gr), mean(B));
            drow[j] = s.mode == 0 ? c : combine(drow[j], c, s.mode);
        }
    }
}

template <bool rgb, bool useMask>
void composeAveragingT(ScreenBuffer *buf, const Span &s, int Fx, int Fy)
{
    const PictolImage &img = *s.src;
    const int W = img.width(), H = img.height();
    const QRgb *table = img.colorTable();
    Runs xs, ys, mxs, mys;
    // First plus last source position, the same mirror rule as in composeSharp; buildRuns
    // subtracts each position from it.
    const long long baseX = (long long)(s.sx / s.zoomX) + Fx;
    const long long baseY = (long long)(s.sy / s.zoomY) + Fy;
    if (!buildRuns(xs, s.sx, s.t, s.zoomX, W, baseX, s.mirrorX)) return;
    if (!buildRuns(ys, s.sy, s.u, s.zoomY, H, baseY, s.mirrorY)) return;
    if (useMask) {
        // Built with the offset, length and zoom of the image runs, so entry b of both lists means
        // the same source pixel and xf, xn and the weights serve both. Only the modulus differs,
        // and the mask is not mirrored.
        if (!buildRuns(mxs, s.sx, s.t, s.zoomX, s.mask->width(), 0, false)) return;
        if (!buildRuns(mys, s.sy, s.u, s.zoomY, s.mask->height(), 0, false)) return;
    }
    const bool maskMsb = useMask && s.mask->format() == QImage::Format_Mono;
    QImage &dst = *buf->holder->image;
    // Row by row: every source row of a screen row is read once, left to
    // right, its weighted column sums added into the screen row's totals.
    std::vector<double> tr, tg, tb, tw;
    try {
        tr.resize(size_t(s.t)), tg.resize(size_t(s.t)), tb.resize(size_t(s.t)), tw.resize(size_t(s.t));
    } catch (const std::bad_alloc &) {
        return;
    }
    const int *xf = xs.first.data(), *xn = xs.count.data(), *xp = xs.pos.data();
    const float *xw = xs.weight.data();
    const int *mxp = useMask ? mxs.pos.data() : nullptr;
    if constexpr (!useMask) {
        // Whole source pixels only (zoom 1 / k): whole-number sums.
        const auto whole = [](const std::vector<float> &w) {
            return std::all_of(w.begin(), w.end(), [](float v) { return v == 1.0f; });
        };
        if (whole(xs.weight) && whole(ys.weight)) {
            // 16-bit totals while a screen row sums at most 257 source rows.
            int rowsMax = 0, colsMax = 0;
            // 257 rows of 255 sum to 65535, the largest 16-bit value. Shrinking by 100 on both
            // axes sums 10000 values and fits the whole-number path; by 200 it would be 40000,
            // past RoundedMean's range, and the weighted path does the work.
            for (int c : ys.count) rowsMax = std::max(rowsMax, c);
            for (int c : xs.count) colsMax = std::max(colsMax, c);
            if (std::int64_t(rowsMax) * colsMax >= 32768) {
                // past the exact range of the rounded mean: the general path
            } else if (rowsMax <= 257) {
                composeAveragingWhole<rgb, std::uint16_t>(buf, s, xs, ys);
                return;
            } else {
                composeAveragingWhole<rgb, std::uint32_t>(buf, s, xs, ys);
                return;
            }
        }
    }
    for (int r = 0; r < s.u; ++r) {
        QRgb *drow = reinterpret_cast<QRgb *>(dst.scanLine(s.dy + r)) + s.dx;
        const int yf = ys.first[size_t(r)], yn = ys.count[size_t(r)];
        std::fill(tr.begin(), tr.end(), 0.0);
        std::fill(tg.begin(), tg.end(), 0.0);
        std::fill(tb.begin(), tb.end(), 0.0);
        std::fill(tw.begin(), tw.end(), 0.0);
        for (int a = 0; a < yn; ++a) {
            const uint8 *srow = img.scanLine(ys.pos[size_t(yf + a)]);
            const uchar *mrow = useMask ? s.mask->constScanLine(mys.pos[size_t(yf + a)]) : nullptr;
            const double wy = ys.weight[size_t(yf + a)];
            for (int j = 0; j < s.t; ++j) {
                // Columns are summed first and then scaled by the row weight, so the row weight is
                // applied once per screen pixel and source row.
                float rr = 0, rg = 0, rb = 0, rw = 0;
                const int f = xf[j], n = xn[j];
                for (int b = f; b < f + n; ++b) {
                    if constexpr (useMask) {
                        const int mc = mxp[b];
                        const bool bit = maskMsb ? (mrow[mc >> 3] & (0x80u >> (mc & 7)))
                                                 : (mrow[mc >> 3] & (1u << (mc & 7)));
                        if (!bit) continue;
                    }
                    const float wx = xw[b];
                    int R, G, B;
                    if constexpr (rgb) {
                        const uint8 *p = srow + 3 * xp[b];
                        R = p[0], G = p[1], B = p[2];
                    } else {
                        const QRgb q = table[srow[xp[b]]];
                        R = qRed(q), G = qGreen(q), B = qBlue(q);
                    }
                    rr += wx * R, rg += wx * G, rb += wx * B, rw += wx;
                }
                tr[size_t(j)] += wy * rr, tg[size_t(j)] += wy * rg, tb[size_t(j)] += wy * rb;
                tw[size_t(j)] += wy * rw;
            }
        }
        for (int j = 0; j < s.t; ++j) {
            const double w = tw[size_t(j)];
            // No weight means that the mask left out every source pixel, and the screen pixel
            // keeps its colour.
            if (w <= 0) continue;
            // Dividing by the weight really summed keeps pixels at a mask edge from turning
            // darker. The limit of 255 catches rounding above full scale.
            auto channel = [w](double v) { return std::min(255, int(v / w + 0.5)); };
            const QRgb c = qRgb(channel(tr[size_t(j)]), channel(tg[size_t(j)]), channel(tb[size_t(j)]));
            drow[j] = s.mode == 0 ? c : combine(drow[j], c, s.mode);
        }
    }
}

// Turns pixel type and mask into template parameters, so that the inner loops are built without
// those tests.
void composeAveraging(ScreenBuffer *buf, const Span &s, int Fx, int Fy)
{
    const bool rgb = s.src->type() == kRgb;
    if (s.mask)
        rgb ? composeAveragingT<true, true>(buf, s, Fx, Fy) : composeAveragingT<false, true>(buf, s, Fx, Fy);
    else
        rgb ? composeAveragingT<true, false>(buf, s, Fx, Fy) : composeAveragingT<false, false>(buf, s, Fx, Fy);
}

template <bool Rgb>
void dispatchSharp(ScreenBuffer *buf, const Span &s, const int *column, const int *maskColumn,
                   bool hasT, bool hasP, int Fy)
{
    // An unknown mode is drawn as mode 0, which matches the default of combine.
    switch (s.mode) {
    case 1: composeSharp<Rgb, 1>(buf, s, column, maskColumn, hasT, hasP, Fy); break;
    case 2: composeSharp<Rgb, 2>(buf, s, column, maskColumn, hasT, hasP, Fy); break;
    case 3: composeSharp<Rgb, 3>(buf, s, column, maskColumn, hasT, hasP, Fy); break;
    default: composeSharp<Rgb, 0>(buf, s, column, maskColumn, hasT, hasP, Fy); break;
    }
}

void composeSpan(ScreenBuffer *buf, const Span &s)
{
    const PictolImage &img = *s.src;
    if (s.t <= 0 || s.u <= 0 || img.isNull() || img.width() < 1 || img.height() < 1) return;
    const int W = img.width();
    const bool rgb = img.type() == kRgb;
    // Last source column and row of the span, used for mirroring: 20 pixels from offset 0 at zoom
    // 2 give int(10 - 0.5) = 9.
    const int Fx = int((s.sx + s.t) / s.zoomX - 0.5);
    const int Fy = int((s.sy + s.u) / s.zoomY - 0.5);
    bool hasP = false, hasT = false;
    if (img.type() == kIndexed) {
        // Only entries the image has are looked at, so flags set beyond its colour count do not
        // switch on the slower tests.
        for (int i = 0; i < img.colorTableCount() && i < 256; ++i) {
            if (s.protect && s.protect[i]) hasP = true;
            if (s.transparent && s.transparent[i]) hasT = true;
        }
    }
    // Averaging is for shrinking on at least one axis; at zoom 1 or more on both, the nearest
    // pixel is taken even with antialias set.
    if ((s.zoomX < 1 || s.zoomY < 1) && s.antialias) {
        composeAveraging(buf, s, Fx, Fy);
        return;
    }
    std::vector<int> column, maskColumn;
    try {
        column.resize(size_t(s.t));
        maskColumn.resize(size_t(s.t));
    } catch (const std::bad_alloc &) {
        return;
    }
    if (s.mask)
        for (int j = 0; j < s.t; ++j) maskColumn[size_t(j)] = posMod(int((s.sx + j) / s.zoomX), s.mask->width());
    const long long first = (long long)(s.sx / s.zoomX);
    for (int j = 0; j < s.t; ++j) {
        // Worked out once per span, since the columns are the same for every row. Four mirrored
        // pixels from offset 0 at zoom 2 have Fx = 1 and read columns 1, 1, 0, 0.
        const long long c = s.mirrorX ? first + Fx - (long long)((s.sx + j) / s.zoomX)
                                      : (long long)std::floor((s.sx + j) / s.zoomX);
        // Wrapped first and turned into a byte offset afterwards; the other order would wrap
        // within a pixel.
        column[size_t(j)] = posMod(c, W) * (rgb ? 3 : 1);
    }
    if (rgb)
        dispatchSharp<true>(buf, s, column.data(), maskColumn.data(), false, false, Fy);
    else
        dispatchSharp<false>(buf, s, column.data(), maskColumn.data(), hasT, hasP, Fy);
}

// The pixel grid over one band (origin x, y, size w, h).
void drawPixelGrid(ScreenBuffer *buf, int x, int y, int w, int h, double zoomX, double zoomY, int T,
                   bool majorGrid)
{
    if (w <= 0 || h <= 0 || int(zoomX) < 3 || int(zoomY) < 3) return;
    QImage &dst = *buf->holder->image;
    const QRgb grey = qRgb(buf->gridGrey, buf->gridGrey, buf->gridGrey);
    // At least 1, as both are used as divisors below.
    const int gx = std::max(1, buf->gridX), gy = std::max(1, buf->gridY);
    // vertical lines
    const int n = w / int(zoomX);
    std::vector<int> cols;
    // The first source column whose left edge lies at or after x; the next line corrects a
    // quotient that rounding left one too low.
    long long p = (long long)std::ceil(x / zoomX);
    if (double(p) * zoomX < x) ++p;
    for (int k = 0; k < n; ++p, ++k) {
        const double X = double(p) * zoomX;
        if (X > x + w) break;
        const int col = std::max(0, int(std::ceil(X - x)));
        // Thin lines need a zoom of 4. A major line is drawn one pixel to the left of the column
        // edge, so from zoom 4 on it looks two pixels wide, and at zoom 3 it stands alone.
        if (zoomX >= 4 && col < w) cols.push_back(col);
        if (majorGrid && p % gx == 0 && k > 0 && col - 1 >= 0 && col - 1 < w) cols.push_back(col - 1);
    }
    if (!cols.empty())
        for (int r = 0; r < h; ++r) {
            QRgb *row = reinterpret_cast<QRgb *>(dst.scanLine(r));
            for (int c : cols) row[c] = grey;
        }
    // horizontal lines, counted from the bottom edge of the main layer
    const int top = std::min(T - 1, y + h - 1);
    if (top < y) return;
    auto f = [zoomY](long long Y) { return (long long)std::ceil(double(Y) / zoomY); };
    // k numbers source rows from the bottom, 1 for the lowest, and starts from the rows below this
    // band, so major lines do not shift from band to band. With T = 80, zoom 8 and a band ending
    // at row 39, it starts at 1 + 10 - 5 = 6.
    long long k = 1 + (f(T) - f((long long)top + 1));
    for (long long Y = top; Y >= y; --Y) {
        bool draw = false;
        // True where Y is a row edge: at zoom 8, f(8) = 1 and f(9) = 2 put a line at 8. The major
        // line goes to row 9, directly below it, and is met first because the loop runs upwards.
        if (f(Y) != f(Y + 1)) {
            ++k;
            draw = zoomY >= 4;
        } else if (majorGrid && f(Y - 1) != f(Y) && k % gy == 0) {
            draw = true;
        }
        if (draw) {
            QRgb *row = reinterpret_cast<QRgb *>(dst.scanLine(int(Y - y)));
            std::fill(row, row + w, grey);
        }
    }
}

// Composes the band rectangle `band` (view coordinates) of one piece whose
// zoomed rectangle is pz and source offsets within it are computed by the
// caller from the intersection.
void composePiece(ScreenBuffer *buf, const QRect &band, const QRect &I, int sx, int sy, const Span &proto)
{
    // Moves the visible part from view coordinates to buffer coordinates, where the band's top
    // left corner is 0, 0.
    Span s = proto;
    s.dx = I.x() - band.x();
    s.dy = I.y() - band.y();
    s.sx = sx;
    s.sy = sy;
    s.t = I.width();
    s.u = I.height();
    composeSpan(buf, s);
}

void composeLayer(ScreenBuffer *buf, const QRect &band, Layer *l, int mode, double zx, double zy,
                  bool antialias)
{
    const PictolImage &img = l->image();
    const int wZ = int(img.width() * zx), hZ = int(img.height() * zy);
    Span proto;
    proto.src = &img;
    proto.zoomX = zx;
    proto.zoomY = zy;
    proto.transparent = l->transparentColors();
    proto.protect = l->protectedColors();
    proto.mode = mode;
    proto.antialias = antialias;
    if (l->isTiled()) {
        // Tile rectangles are relative to the layer's corner.
        const QPoint o = l->rect().topLeft();
        for (int i = 0; i < l->tileCount(); ++i) {
            const Tile &t = *l->tile(i);
            proto.mirrorX = t.mirrorX;
            proto.mirrorY = t.mirrorY;
            const QRect TZ = zoomedRect(t.rect.translated(o), zx, zy);
            if (t.rect.isValid() && TZ.intersects(band)) {
                const QRect I = band & TZ;
                int sx = I.x() - TZ.x(), sy = I.y() - TZ.y();
                // A mirrored tile counts its source offset from the far edge: of a zoomed width of
                // 100, the leftmost 30 pixels start at 70, and composeSpan reads that range
                // backwards. The limit at 0 absorbs the pixel by which separately truncated sizes
                // may differ.
                if (t.mirrorX) sx = std::max(0, wZ - sx - I.width());
                if (t.mirrorY) sy = std::max(0, hZ - sy - I.height());
                composePiece(buf, band, I, sx, sy, proto);
            }
            if (!t.wrapRect.isValid()) continue;
            const QRect RZ = zoomedRect(t.wrapRect.translated(o), zx, zy);
            if (!RZ.intersects(band)) continue;
            const QRect I = band & RZ;
            int sx = I.x() - RZ.x(), sy = I.y() - RZ.y();
            // The wrapped piece shows the far end of the image, the right end for brick tiles and
            // the bottom end otherwise: a piece 30 wide of a zoomed width of 100 starts at 70.
            if (t.brick)
                sx += wZ - RZ.width();
            else
                sy += hZ - RZ.height();
            if (t.mirrorX) sx = wZ - sx - I.width();
            if (t.mirrorY) sy = hZ - sy - I.height();
            composePiece(buf, band, I, sx, sy, proto);
        }
        return;
    }
    const QRect LZ = zoomedRect(l->rect(), zx, zy);
    if (!LZ.intersects(band)) return;
    const QRect I = band & LZ;
    // Only an untiled layer is drawn through its mask; the tiled branch leaves the pointer null.
    proto.mask = l->hasMask() && !l->mask().isNull() ? &l->mask() : nullptr;
    composePiece(buf, band, I, I.x() - LZ.x(), I.y() - LZ.y(), proto);
}

bool bufferUsable(const ScreenBuffer *b)
{
    // A pixel image that could not be allocated has depth 0, hence 0 bytes a pixel, and is refused
    // here.
    return b && b->holder && b->holder->image && b->holder->bytesPerPixel >= 2 && b->coverage &&
           !b->coverage->isNull();
}

}  // namespace

int ScreenBuffer::width() const { return holder && holder->image ? holder->image->width() : 0; }

ScreenBuffer *screenBuffer()
{
    if (!theBuffer) {
        // Width used when there is no GUI application or no screen to ask.
        int w = 1920;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            if (QScreen *s = QGuiApplication::primaryScreen()) w = s->geometry().width();
        theBuffer = createBuffer(std::max(1, w));
    }
    return theBuffer;
}

ScreenBuffer *makeScreenBuffer(int screenWidth)
{
    // Frees the buffer before, so pointers obtained earlier from screenBuffer() must not be used
    // after this call.
    freeScreenBuffer();
    theBuffer = createBuffer(std::max(1, screenWidth));
    return theBuffer;
}

void freeScreenBuffer()
{
    if (!theBuffer) return;
    delete theBuffer->pixmap;
    // The image is reached through the holder, so it goes first.
    if (theBuffer->holder) delete theBuffer->holder->image;
    delete theBuffer->holder;
    delete theBuffer->coverage;
    delete theBuffer;
    // Lets the next screenBuffer() make a new buffer and turns a second call here into a no-op.
    theBuffer = nullptr;
}

int screenBandHeight(double zoomY)
{
    if (zoomY >= kScreenBandRows) return kScreenBandRows;
    // Above zoom 1 the height is a multiple of the whole part of the zoom. If kScreenBandRows were
    // 100, zoom 3 would give 33 * 3 = 99 rows; below 1, zoom 0.125 would give 12 / 0.125 = 96.
    if (zoomY > 1) return int(kScreenBandRows / zoomY) * int(zoomY);
    const int n = int(kScreenBandRows * zoomY);
    // n / zoomY, with the quotient's rounding error kept off the truncation
    const int b = int(n / zoomY + 1e-9);
    // A very small zoom makes n zero; at least one row is needed or the band loops would not
    // advance.
    return std::clamp(b, 1, kScreenBandRows);
}

QRect zoomedRect(const QRect &r, double zoomX, double zoomY)
{
    const int x0 = int(r.left() * zoomX), y0 = int(r.top() * zoomY);
    // The size is the difference of two rounded edges, not a rounded size, so neighbours meet
    // without gap or overlap: at zoom 1.5 columns 0 and 1 cover 0-1 and 1-3. The + 1 is there
    // because QRect's right and bottom are inclusive.
    const int x1 = int((r.right() + 1) * zoomX), y1 = int((r.bottom() + 1) * zoomY);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

void drawZoomedDocument(ScreenBuffer *buffer, PictolDoc *document, QPainter *painter, int x, int y,
                        int w, int h, double zoomX, double zoomY, bool pixelGrid, bool majorGrid,
                        bool antialias)
{
    if (w <= 0 || h <= 0 || !bufferUsable(buffer) || !document || !painter) return;
    const int stripW = buffer->width();
    if (w > stripW) {  // wider than the buffer: strips of its width
        // Each strip fits the buffer, so the recursion is one level deep.
        for (int sx = 0; sx < w; sx += stripW)
            drawZoomedDocument(buffer, document, painter, x + sx, y, std::min(stripW, w - sx), h,
                               zoomX, zoomY, pixelGrid, majorGrid, antialias);
        return;
    }
    const int B = screenBandHeight(zoomY);
    Layer *main = document->mainLayer();
    const int T = main ? int(zoomY * main->rect().height()) : 0;
    QImage &img = *buffer->holder->image;
    // The brush preview over every layer while the brush tool shows it:
    // the brush picture at the brush rectangle, through its own mask, with
    // the current layer's transparent and protected colours. A program
    // that never made the brush list shows none.
    PictolImage brush;
    // Brush picture and mask are held in locals for the whole loop because brushSpan only points
    // at them.
    QImage brushMask;
    QRect BZ;
    if (PictolBrushList *brushes = PictolBrushList::existingInstance();
        brushes && brushes->stampActive() && brushes->brushAvailable()) {
        brush = brushes->currentBrushImage();
        brushMask = brushes->currentBrushQImage();
        if (!brush.isNull()) BZ = zoomedRect(brushes->brushRect(), zoomX, zoomY);
    }
    Span brushSpan;
    brushSpan.src = &brush;
    brushSpan.zoomX = zoomX;
    brushSpan.zoomY = zoomY;
    brushSpan.mask = brushMask.isNull() ? nullptr : &brushMask;
    if (Layer *cur = document->currentLayer()) {
        brushSpan.transparent = cur->transparentColors();
        brushSpan.protect = cur->protectedColors();
    }
    brushSpan.antialias = antialias;
    for (int i = 0; i < h; i += B) {
        const int bh = std::min(B, h - i);
        const QRect band(x, y + i, w, bh);
        // Coverage rows are counted from the top of the band, so marks from the band before would
        // hit the wrong pixels.
        buffer->coverage->fill(0);
        for (int r = 0; r < bh; ++r) {
            QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(r));
            // Grey shows wherever no layer draws; it also replaces the pixels of the band before.
            std::fill(row, row + w, qRgb(128, 128, 128));
        }
        // From layer 0 upwards, so later layers combine with or cover earlier ones. The main layer
        // replaces what is below it; the others ask the window services for their mode.
        for (int li = 0; li < document->layerCount(); ++li) {
            Layer *l = document->layer(li);
            if (!l || !l->drawable() || l->hidden() || l->image().isNull()) continue;
            const int mode = l->kind() == Layer::kMain ? 0 : windowServices().layerDrawMode(l);
            composeLayer(buffer, band, l, mode, zoomX, zoomY, antialias);
        }
        if (BZ.isValid() && BZ.intersects(band)) {
            const QRect I = band & BZ;
            composePiece(buffer, band, I, I.x() - BZ.x(), I.y() - BZ.y(), brushSpan);
        }
        if (pixelGrid && zoomX >= 3 && zoomY >= 3)
            drawPixelGrid(buffer, band.x(), band.y(), w, bh, zoomX, zoomY, T, majorGrid);
        // Only the part filled in this pass is painted, as the buffer is usually larger than the
        // band.
        painter->drawImage(QPoint(x, y + i), img, QRect(0, 0, w, bh));
    }
}

void drawZoomedPreview(ScreenBuffer *buffer, const PictolImage *image, int imageX, int imageY,
                       QPainter *painter, int x, int y, int w, int h, double zoomX, double zoomY,
                       bool antialias)
{
    if (w <= 0 || h <= 0 || !image || image->isNull() || !bufferUsable(buffer) || !painter) return;
    const int stripW = buffer->width();
    if (w > stripW) {
        for (int sx = 0; sx < w; sx += stripW)
            drawZoomedPreview(buffer, image, imageX, imageY, painter, x + sx, y,
                              std::min(stripW, w - sx), h, zoomX, zoomY, antialias);
        return;
    }
    const QRect IZ(int(imageX * zoomX), int(zoomY * imageY), int(image->width() * zoomX),
                   int(zoomY * image->height()));
    const int B = screenBandHeight(zoomY);
    Span proto;
    // No mask, flags or mode are set, so composeSharp does not consult the coverage bitmap and it
    // needs no clearing here.
    proto.src = image;
    proto.zoomX = zoomX;
    proto.zoomY = zoomY;
    proto.antialias = antialias;
    for (int i = 0; i < h; i += B) {
        const QRect band(x, y + i, w, std::min(B, h - i));
        if (!band.intersects(IZ)) continue;
        const QRect I = band & IZ;
        composePiece(buffer, band, I, I.x() - IZ.x(), I.y() - IZ.y(), proto);
        // Only the part the image covers is painted. The rest of the band still holds older
        // pixels, and what the painter has outside the image is left alone.
        painter->drawImage(I.topLeft(), *buffer->holder->image,
                           QRect(I.x() - band.x(), I.y() - band.y(), I.width(), I.height()));
    }
}

void drawScreenBufferImage(QPainter *painter, const QPoint &at, const QRect &source)
{
    // Paints whatever the last composition left in the buffer; if there was no buffer yet, one is
    // made here first.
    ScreenBuffer *b = screenBuffer();
    if (!painter || !b || !b->holder || !b->holder->image) return;
    painter->drawImage(at, *b->holder->image, source);
}

void setPainterBackgroundBrush(QPainter *painter, const QColor &colour)
{
    if (painter) painter->setBackground(QBrush(colour, Qt::SolidPattern));
}

QString lowerSuffix(const QString &name)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // Only the text after the last dot counts: "a.TAR.GZ" gives "gz", and a name that ends in a
    // dot gives an empty string, as does one without a dot.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}
