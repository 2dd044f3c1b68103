#include "guessweave.h"

#include "pictolimage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <queue>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Distances between the entries of the colour table, truncated (0 .. 441).
std::vector<std::uint16_t> distanceTable(const PictolImage &image)
{
    std::vector<std::uint16_t> d(256 * 256, 0);
    const int n = std::clamp(image.colorTableCount(), 0, 256);
    const QRgb *t = image.colorTable();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double dr = qRed(t[i]) - qRed(t[j]), dg = qGreen(t[i]) - qGreen(t[j]),
                         db = qBlue(t[i]) - qBlue(t[j]);
            d[size_t(i) * 256 + size_t(j)] = std::uint16_t(std::sqrt(dr * dr + dg * dg + db * db));
        }
    return d;
}

// The centre of the cell that position k belongs to, with n cells over extent.
int centreOf(int k, int extent, int n)
{
    const std::int64_t cell = std::int64_t(k) * n / extent;
    return int(double(cell) * (double(extent) / n) + double(extent) / (2.0 * n));
}

}  // namespace

int weaveCellCentre(int i, int extent, int n)
{
    return int(double(i) * extent / n + double(extent) / (2.0 * n));
}

bool weaveCountsFit(int w, int h, int warp, int weft)
{
    return warp >= 1 && weft >= 1 && 4 * std::int64_t(warp) <= w && 4 * std::int64_t(weft) <= h;
}

namespace {

// The best count for one direction. A "unit" is a thread (a column for the
// warp, a row for the weft) and a "position" one pixel along it. The cost
// of n units per repeat is the sum, over every unit and position, of the
// colour distance from the pixel to the pixel of the cell's centre unit at
// the same position; the least cost wins, the smaller count on a tie, 4
// when there is no candidate.
//
// A full cost takes a pass over every pixel, so the candidates are not all
// costed that way. Counts of short cells, whose every unit lies at most
// kNear units from its centre, take their full costs from the distances
// between each unit and its kNear next ones, summed over all positions in
// one pass (ShortCells): these are most of the candidates. The others start
// with a lower bound from per-band colour sums of their units (a signature
// built in one pass), and the candidate of least bound is refined (finer
// bands, then the full cost) until the least one is a full cost. As every
// bound is at most the cost, that candidate is the one the full costs of
// all candidates would have chosen. A bound stops adding once it passes the
// least full cost found so far: that candidate cannot win.
// (A bound from band sums loosens as the bands grow longer, so on a larger
// picture more candidates needed the finer bands: with every candidate
// bounded, the time grew faster than the picture. The short cells' costs
// take the same few lookups per pixel at any size.)
//
// pixels.forAll(f) calls f(unit, position, colour index) for every pixel,
// the units of one position one after the other when Pixels::kUnitsInner;
// fullCost(n) is the cost of count n.
class CountSearch {
public:
    static constexpr int kLevels = 4;  // band counts 4, 8, 32, 256, then the full cost

    template <class Pixels>
    CountSearch(int units, int positions, const QRgb *table, int colours, const Pixels &pixels)
        : units_(units)
    {
        bands_[kLevels - 1] = std::clamp(positions, 1, 256);
        bands_[2] = std::min(bands_[kLevels - 1], 32);
        bands_[1] = std::min(bands_[kLevels - 1], 8);
        bands_[0] = std::min(bands_[kLevels - 1], 4);
        const int fine = bands_[kLevels - 1];
        std::array<std::int32_t, 3> rgb[256];
        for (int i = 0; i < 256; ++i)
            rgb[i] = i < colours ? std::array<std::int32_t, 3>{qRed(table[i]), qGreen(table[i]), qBlue(table[i])}
                                 : std::array<std::int32_t, 3>{0, 0, 0};
        // colour sums per unit and band (at most 65520 x 255 per sum)
        sums_[kLevels - 1].assign(size_t(units) * size_t(fine) * 3, 0);
        std::int32_t *s = sums_[kLevels - 1].data();
        std::vector<int> bandOf(static_cast<size_t>(positions));
        for (int p = 0; p < positions; ++p) bandOf[size_t(p)] = int(std::int64_t(p) * fine / positions);
        int highest = 0;
        if constexpr (Pixels::kUnitsInner) {
            // Band by band, then turned unit by unit: the sums of one
            // position lie side by side instead of a unit's length apart.
            std::vector<std::int32_t> byBand(sums_[kLevels - 1].size(), 0);
            std::int32_t *t = byBand.data();
            pixels.forAll([&](int u, int p, int index) {
                highest = std::max(highest, index);
                std::int32_t *o = t + (size_t(bandOf[size_t(p)]) * units + size_t(u)) * 3;
                o[0] += rgb[index][0];
                o[1] += rgb[index][1];
                o[2] += rgb[index][2];
            });
            for (int b = 0; b < fine; ++b)
                for (int u = 0; u < units; ++u)
                    for (int a = 0; a < 3; ++a)
                        s[(size_t(u) * fine + size_t(b)) * 3 + a] = t[(size_t(b) * units + size_t(u)) * 3 + a];
        } else {
            pixels.forAll([&](int u, int p, int index) {
                highest = std::max(highest, index);
                std::int32_t *o = s + (size_t(u) * fine + size_t(bandOf[size_t(p)])) * 3;
                o[0] += rgb[index][0];
                o[1] += rgb[index][1];
                o[2] += rgb[index][2];
            });
        }
        if (highest >= colours) bounded_ = false;  // its distances are 0: no bound holds
        for (int l = kLevels - 2; l >= 0; --l) {
            const int from = bands_[l + 1], to = bands_[l];
            sums_[l].assign(size_t(units) * size_t(to) * 3, 0);
            for (int u = 0; u < units; ++u)
                for (int b = 0; b < from; ++b) {
                    const int t = int(std::int64_t(b) * to / from);
                    for (int a = 0; a < 3; ++a)
                        sums_[l][(size_t(u) * to + t) * 3 + a] += sums_[l + 1][(size_t(u) * from + b) * 3 + a];
                }
        }
    }

    // Each pixel's distance is at least its largest channel difference, and
    // a sum of differences at least the difference of the sums.
    std::uint64_t bound(int level, int n, int extent, std::uint64_t limit) const
    {
        if (!bounded_) return 0;
        const int bands = bands_[level];
        const std::int32_t *s = sums_[level].data();
        std::uint64_t total = 0;
        // Cell by cell: the units of cell k (those with u n / extent = k) share
        // its centre, so it is worked out once per cell.
        for (int k = 0, u = 0; k < n && u < units_ && total <= limit; ++k) {
            const int c = std::min(centreOf(u, extent, n), units_ - 1);
            const int end = int(std::min<std::int64_t>((std::int64_t(k + 1) * extent + n - 1) / n, units_));
            const std::int32_t *b = s + size_t(c) * bands * 3;
            for (; u < end && total <= limit; ++u) {
                if (u == c) continue;
                const std::int32_t *a = s + size_t(u) * bands * 3;
                std::uint64_t sum = 0;
                for (int i = 0; i < bands * 3; i += 3)
                    sum += std::uint32_t(std::max({std::abs(a[i] - b[i]), std::abs(a[i + 1] - b[i + 1]),
                                                   std::abs(a[i + 2] - b[i + 2])}));
                total += sum;
            }
        }
        return total;
    }

    // exact[n - first]: the full cost of count n when known already, or ~0.
    template <class FullCost>
    int best(int first, int limit, FullCost fullCost, const std::vector<std::uint64_t> &exact) const
    {
        struct Candidate {
            std::uint64_t value;
            int n, level;
            bool operator>(const Candidate &o) const { return value != o.value ? value > o.value : n > o.n; }
        };
        std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue;
        const std::uint64_t none = ~std::uint64_t(0);
        std::uint64_t least = none;  // the least full cost so far
        for (int n = first; n < limit; ++n)
            if (const std::uint64_t v = exact[size_t(n - first)]; v != none) {
                queue.push({v, n, kLevels});
                least = std::min(least, v);
            }
        for (int n = first; n < limit; ++n)
            if (exact[size_t(n - first)] == none) queue.push({bound(0, n, units_, least), n, 0});
        while (!queue.empty()) {
            Candidate c = queue.top();
            queue.pop();
            if (c.level == kLevels) return c.n;
            // The first candidate to refine is costed in full at once: its
            // cost then cuts the other bounds short.
            const int next = !bounded_ || least == none ? kLevels : c.level + 1;
            std::uint64_t v;
            if (next == kLevels) {
                v = fullCost(c.n);
                least = std::min(least, v);
            } else {
                v = bound(next, c.n, units_, least);
            }
            queue.push({std::max(v, c.value), c.n, next});
        }
        return 4;
    }

private:
    int units_;
    int bands_[kLevels] = {};
    std::vector<std::int32_t> sums_[kLevels];
    bool bounded_ = true;
};

// Units at most this far from their cell's centre have their distances to
// it summed in one pass (ShortCells).
constexpr int kNear = 8;

// The full costs of the counts n in [first, limit) whose units all lie at
// most kNear units from their centres (~0 for the others), from near[k][u]:
// the distance of unit u to unit u + k + 1 summed over all positions.
std::vector<std::uint64_t> shortCellCosts(int units, int first, int limit,
                                          const std::vector<std::vector<std::uint64_t>> &near)
{
    std::vector<std::uint64_t> exact(size_t(std::max(limit - first, 0)), ~std::uint64_t(0));
    for (int n = first; n < limit; ++n) {
        // The widest cell has ceil(units / n) units: with more than
        // 2 kNear + 1 some unit lies further than kNear from its centre.
        if (std::int64_t(units) > std::int64_t(n) * (2 * kNear + 1)) continue;
        std::uint64_t cost = 0;
        bool within = true;
        for (int u = 0; u < units && within; ++u) {
            const int c = std::min(centreOf(u, units, n), units - 1);
            if (c == u) continue;
            const int k = std::abs(c - u);
            if (k > kNear) within = false;
            else cost += near[size_t(k - 1)][size_t(std::min(u, c))];
        }
        if (within) exact[size_t(n - first)] = cost;
    }
    return exact;
}

// The pixels of the warp search: every column (unit) at every row (position).
struct Columns {
    static constexpr bool kUnitsInner = true;
    const PictolImage &image;
    template <class F>
    void forAll(F f) const
    {
        for (int y = 0; y < image.height(); ++y) {
            const uint8 *row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) f(x, y, row[x]);
        }
    }
};

// The pixels of the weft search: every row (unit) at the given columns.
struct Rows {
    static constexpr bool kUnitsInner = false;
    const PictolImage &image;
    const std::vector<int> &columns;
    template <class F>
    void forAll(F f) const
    {
        for (int r = 0; r < image.height(); ++r) {
            const uint8 *row = image.scanLine(r);
            for (size_t i = 0; i < columns.size(); ++i) f(r, int(i), row[columns[i]]);
        }
    }
};

}  // namespace

WeaveCounts guessWeaveCounts(const PictolImage &image, int minCellWidth, int minCellHeight)
{
    WeaveCounts out;
    if (image.isNull() || image.type() != kIndexed || image.width() <= 0 || image.height() <= 0) return out;
    const int w = image.width(), h = image.height();
    const std::vector<std::uint16_t> dist = distanceTable(image);
    const std::uint16_t *d = dist.data();
    const int colours = std::clamp(image.colorTableCount(), 0, 256);
    minCellWidth = std::max(minCellWidth, 1);
    minCellHeight = std::max(minCellHeight, 1);

    // warp: every column against the centre column of its cell, all rows
    std::vector<int> centre(static_cast<size_t>(w));
    auto warpCost = [&](int n) {
        for (int k = 0; k < w; ++k) centre[size_t(k)] = centreOf(k, w, n);
        // 64 bits, not 32: a 32-bit total wraps once width x height x 441
        // passes 2^32 (about 9.7 million pixels) and the guess goes wrong
        std::uint64_t cost = 0;
        for (int y = 0; y < h; ++y) {
            const uint8 *row = image.scanLine(y);
            std::uint32_t rowCost = 0;  // at most 65520 x 441 per row
            for (int k = 0; k < w; ++k) rowCost += d[size_t(row[k]) * 256 + row[centre[size_t(k)]]];
            cost += rowCost;
        }
        return cost;
    };
    std::vector<std::vector<std::uint64_t>> near(kNear, std::vector<std::uint64_t>(size_t(w), 0));
    for (int y = 0; y < h; ++y) {
        const uint8 *row = image.scanLine(y);
        for (int k = 1; k <= kNear && k < w; ++k) {
            std::uint64_t *to = near[size_t(k - 1)].data();
            for (int u = 0; u + k < w; ++u) to[u] += d[size_t(row[u]) * 256 + row[u + k]];
        }
    }
    out.warp = CountSearch(w, h, image.colorTable(), colours, Columns{image})
                   .best(4, w / minCellWidth, warpCost, shortCellCosts(w, 4, w / minCellWidth, near));

    // weft: the rows against the centre row of their cell, at the centre
    // columns of the warp threads only
    std::vector<int> columns(size_t(out.warp));
    for (int t = 0; t < out.warp; ++t) columns[size_t(t)] = std::min(weaveCellCentre(t, w, out.warp), w - 1);
    auto weftCost = [&](int m) {
        std::uint64_t cost = 0;
        for (int r = 0; r < h; ++r) {
            const uint8 *row = image.scanLine(r);
            const uint8 *mid = image.scanLine(std::min(centreOf(r, h, m), h - 1));
            for (int x : columns) cost += d[size_t(row[x]) * 256 + mid[x]];
        }
        return cost;
    };
    near.assign(kNear, std::vector<std::uint64_t>(size_t(h), 0));
    for (int r = 0; r < h; ++r) {
        const uint8 *row = image.scanLine(r);
        for (int k = 1; k <= kNear && r + k < h; ++k) {
            const uint8 *other = image.scanLine(r + k);
            std::uint64_t sum = 0;
            for (int x : columns) sum += d[size_t(row[x]) * 256 + other[x]];
            near[size_t(k - 1)][size_t(r)] = sum;
        }
    }
    out.weft = CountSearch(h, int(columns.size()), image.colorTable(), colours, Rows{image, columns})
                   .best(4, h / minCellHeight, weftCost, shortCellCosts(h, 4, h / minCellHeight, near));
    return out;
}

void paintWeaveBlocks(PictolImage &image, int warp, int weft)
{
    const int w = image.width(), h = image.height();
    if (image.isNull() || image.type() != kIndexed || !weaveCountsFit(w, h, warp, weft)) return;
    int bw = w / warp, bh = h / weft;
    if (bw % 2 == 0) --bw;
    if (bh % 2 == 0) --bh;
    // the centres' colours first: no block reaches another centre, but the
    // picture is read before any of it is painted over
    std::vector<uint8> colour(size_t(warp) * size_t(weft));
    for (int j = 0; j < weft; ++j)
        for (int i = 0; i < warp; ++i)
            colour[size_t(j) * warp + i] = uint8(image.pixelIndex(weaveCellCentre(i, w, warp), weaveCellCentre(j, h, weft)));
    for (int j = 0; j < weft; ++j)
        for (int i = 0; i < warp; ++i) {
            QRect block(weaveCellCentre(i, w, warp) - bw / 2, weaveCellCentre(j, h, weft) - bh / 2, bw, bh);
            block &= image.rect();
            if (!block.isEmpty())
                image.fillRect(block.x(), block.y(), block.width(), block.height(), colour[size_t(j) * warp + i]);
        }
}

bool weaveCrossingImage(const PictolImage &image, int warp, int weft, PictolImage *result)
{
    const int w = image.width(), h = image.height();
    if (!result || image.isNull() || image.type() != kIndexed || !weaveCountsFit(w, h, warp, weft)) return false;
    PictolImage out;
    out.create(warp, weft, image.depth());
    if (out.isNull()) return false;
    image.copyInfoTo(&out);
    for (int j = 0; j < weft; ++j) {
        const int y = weaveCellCentre(j, h, weft);
        uint8 *row = out.scanLine(j);
        for (int i = 0; i < warp; ++i) row[i] = uint8(image.pixelIndex(weaveCellCentre(i, w, warp), y));
    }
    *result = out;
    return true;
}
