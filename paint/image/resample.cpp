// The resampling engine and its filter kernels.
#include "resample.h"

#include "workprogress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Scales an image one colour channel at a time. resample picks a kernel, copies red, green or blue
// into an 8-bit plane, has the engine rescale that plane and interleaves the result into a 24-bit
// image. The engine goes through an intermediate plane, one pass per axis, and a pass that changes
// the size takes its weights from a contribution table built from the kernel.
constexpr double kPi = 3.14159265358979323846;

double sinc(double t)
{
    // The limit at zero, where the formula would divide 0 by 0.
    if (t == 0) return 1;
    return std::sin(kPi * t) / (kPi * t);
}

// Rounds to nearest, then clamps, because kernels with negative lobes can overshoot: 260.2 becomes
// 255 instead of wrapping round to 4.
uint8 toByte(double value)
{
    const int v = int(value + 0.5);  // truncated toward zero
    return uint8(std::clamp(v, 0, 255));
}

// The image may come back null, so callers test isNull() before touching its rows.
PictolImage newChannel(int w, int h)
{
    PictolImage c;
    c.create(w, h, 8);
    return c;
}

}  // namespace

// Both edges count as inside. An output midway between two pixels gives each a weight of 1, which
// the table normalises to 0.5.
double CBoxFilter::evaluate(double x) const { return std::fabs(x) <= 0.5 ? 1 : 0; }

double CBilinearFilter::evaluate(double x) const
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

// The weight is 4/6 at 0 and 1/6 at distance 1, so even an output lying exactly on a source pixel
// blends in its neighbours.
double CBSplineFilter::evaluate(double x) const
{
    const double a = std::fabs(x);
    if (a < 1) return (a * a * (3 * a - 6) + 4) / 6;
    if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
    return 0;
}

// It is 1 at 0 and 0 at distance 1, so source values are kept where positions coincide. Between 1
// and 2 it goes negative: -0.0625 at 1.5.
double CCatmullRomFilter::evaluate(double x) const
{
    if (x < -2) return 0;
    if (x < -1) return 0.5 * (((5 + x) * x + 8) * x + 4);
    if (x < 0) return 0.5 * (x * x * (-5 - 3 * x) + 2);
    if (x < 1) return 0.5 * (x * x * (3 * x - 5) + 2);
    if (x < 2) return 0.5 * (((5 - x) * x - 8) * x + 4);
    return 0;
}

double CLanczos3Filter::evaluate(double x) const
{
    const double a = std::fabs(x);
    return a < 3 ? sinc(a) * sinc(a / 3) : 0;
}

CContributionTable::CContributionTable(const CGenericFilter *filter, int dstSize, int srcSize,
                                       double scale)
    : dstSize_(dstSize)
{
    double support = filter->width, f = 1;
    // When shrinking, the kernel is stretched to cover all the source pixels that merge. Going
    // from 8 to 4 with the tent, support becomes 2 and output 1 weighs sources 0 to 4 as 0, 0.25,
    // 0.5, 0.25, 0.
    if (scale < 1) {
        support /= scale;
        f = scale;
    }
    windowSize_ = 2 * int(std::ceil(support)) + 1;
    left_.resize(std::size_t(dstSize));
    right_.resize(std::size_t(dstSize));
    weights_.assign(std::size_t(dstSize) * std::size_t(windowSize_), 0.0);
    for (int u = 0; u < dstSize; ++u) {
        const double centre = u / scale;
        int left = std::max(0, int(std::floor(centre - support)));
        const int right = std::min(int(std::ceil(centre + support)), srcSize - 1);
        // Rounding outward can give one index more than the row of weights holds. The dropped one
        // lies outside the support: centre 2.5 with support 1 gives 1 to 4, and source 1 is 1.5
        // away.
        if (right - left + 1 > windowSize_) ++left;
        double *wt = &weights_[std::size_t(u) * std::size_t(windowSize_)];
        double total = 0;
        for (int i = left; i <= right; ++i) {
            wt[i - left] = f * filter->evaluate(f * (centre - i));
            total += wt[i - left];
        }
        // Keeps brightness level where the edge cuts the window: 0.5 and 0.25 become 2/3 and 1/3.
        if (total > 0 && total != 1)
            for (int i = left; i <= right; ++i) wt[i - left] /= total;
        left_[std::size_t(u)] = left;
        right_[std::size_t(u)] = right;
    }
}

void CResizeEngine::horizontalPass(const PictolImage &src, int srcW, int srcH, PictolImage &dst,
                                   int dstW, int /*dstH*/) const
{
    if (srcW == dstW) {
        for (int y = 0; y < srcH; ++y) std::memcpy(dst.scanLine(y), src.scanLine(y), std::size_t(srcW));
        return;
    }
    const CContributionTable t(filter_, dstW, srcW, double(dstW) / srcW);
    for (int y = 0; y < srcH; ++y) {
        const uint8 *s = src.scanLine(y);
        uint8 *o = dst.scanLine(y);
        for (int u = 0; u < dstW; ++u) {
            // n is the last offset, not a count, hence the inclusive loop below.
            const int left = t.left(u), n = t.right(u) - left;
            double value = 0;
            for (int j = 0; j <= n; ++j) value += t.weight(u, j) * s[left + j];
            o[u] = toByte(value);
        }
    }
}

void CResizeEngine::verticalPass(const PictolImage &src, int srcW, int srcH, PictolImage &dst,
                                 int /*dstW*/, int dstH) const
{
    if (srcH == dstH) {
        for (int y = 0; y < srcH; ++y) std::memcpy(dst.scanLine(y), src.scanLine(y), std::size_t(srcW));
        return;
    }
    const CContributionTable t(filter_, dstH, srcH, double(dstH) / srcH);
    std::vector<double> acc(static_cast<std::size_t>(srcW), 0.0);
    for (int v = 0; v < dstH; ++v) {
        const int top = t.left(v), n = t.right(v) - top;
        // The sums belong to one output row and must restart at zero.
        std::fill(acc.begin(), acc.end(), 0.0);
        // Row by row, so each source row is read in order.
        for (int j = 0; j <= n; ++j) {
            const double wt = t.weight(v, j);
            const uint8 *s = src.scanLine(top + j);
            for (int x = 0; x < srcW; ++x) acc[std::size_t(x)] += wt * s[x];
        }
        uint8 *o = dst.scanLine(v);
        for (int x = 0; x < srcW; ++x) o[x] = toByte(acc[std::size_t(x)]);
    }
}

PictolImage CResizeEngine::rescale(const PictolImage &channel, int srcW, int srcH, int dstW,
                                   int dstH) const
{
    PictolImage dst = newChannel(dstW, dstH);
    if (dst.isNull()) return dst;
    // Picks the order with the smaller intermediate plane. For 100x100 to 50x200, going horizontal
    // first needs 50x100 instead of 100x200. The 64-bit products cannot overflow.
    if (std::int64_t(dstW) * srcH <= std::int64_t(dstH) * srcW) {
        PictolImage mid = newChannel(dstW, srcH);
        if (mid.isNull()) return mid;
        horizontalPass(channel, srcW, srcH, mid, dstW, srcH);
        verticalPass(mid, dstW, srcH, dst, dstW, dstH);
    } else {
        PictolImage mid = newChannel(srcW, dstH);
        if (mid.isNull()) return mid;
        verticalPass(channel, srcW, srcH, mid, srcW, dstH);
        horizontalPass(mid, srcW, dstH, dst, dstW, dstH);
    }
    return dst;
}

PictolImage resample(const PictolImage &source, int w, int h, int method)
{
    if (w < 1 || h < 1 || (w == source.width() && h == source.height()) || source.isNull())
        return source.copy();
    std::unique_ptr<CGenericFilter> filter;
    switch (method) {
    case 1: filter = std::make_unique<CBoxFilter>(); break;
    case 2:
    case 4: filter = std::make_unique<CBSplineFilter>(); break;
    case 3: filter = std::make_unique<CBilinearFilter>(); break;
    case 5: filter = std::make_unique<CCatmullRomFilter>(); break;
    case 6: filter = std::make_unique<CLanczos3Filter>(); break;
    default: return source.resizedNearest(w, h);
    }
    // The engine keeps only a raw pointer, so filter must outlive it.
    const CResizeEngine engine(filter.get());
    const int sw = source.width(), sh = source.height();
    PictolImage channel = newChannel(sw, sh);
    PictolImage out;
    out.createLike(w, h, 24, source);
    if (channel.isNull() || out.isNull()) return PictolImage();
    const bool indexed = source.type() == kIndexed;
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < sh; ++y) {
            const uint8 *s = source.scanLine(y);
            uint8 *c = channel.scanLine(y);
            if (indexed) {
                const QRgb *table = source.colorTable();
                // Shifts of 16, 8 and 0 bring red, green and blue to the low byte, which the cast
                // keeps.
                const int shift = 16 - 8 * k;
                for (int x = 0; x < sw; ++x) c[x] = uint8(table[s[x]] >> shift);
            } else if (source.type() == kRgb) {
                for (int x = 0; x < sw; ++x) c[x] = s[3 * x + k];
            } else {
                for (int x = 0; x < sw; ++x) c[x] = uint8(source.pixel(x, y) >> (16 - 8 * k));
            }
        }
        WorkProgress::step(k, 3);
        const PictolImage scaled = engine.rescale(channel, sw, sh, w, h);
        // A channel that could not be had gives no result rather than a write through null.
        if (scaled.isNull()) return PictolImage();
        for (int y = 0; y < h; ++y) {
            const uint8 *s = scaled.scanLine(y);
            uint8 *o = out.scanLine(y);
            for (int x = 0; x < w; ++x) o[3 * x + k] = s[x];
        }
    }
    return out;
}
