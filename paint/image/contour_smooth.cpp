// Contour smoothing and despeckling: the 3 x 3 rule vote, the disc majority,
// the speck vote and the true-colour disc mean.
#include "contour.h"
#include "contour_util.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace pictol::contour;

namespace {

// Clips the working rectangle; false when nothing is left.
bool clipRect(const PictolImage &img, int &x, int &y, int &w, int &h)
{
    if (w < 0) w = img.width();
    if (h < 0) h = img.height();
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, img.width() - x);
    h = std::min(h, img.height() - y);
    return w >= 1 && h >= 1;
}

// Index table of a 3 x 3 kernel: n + 2 entries, the rectangle's neighbours.
std::vector<int> edgeTable(int start, int n, bool wrap)
{
    std::vector<int> t(std::size_t(n) + 2);
    t[0] = wrap ? start + n - 1 : start;
    for (int i = 0; i < n; ++i) t[std::size_t(i) + 1] = start + i;
    t[std::size_t(n) + 1] = wrap ? start : start + n - 1;
    return t;
}

// Index table of a window kernel: entry k + r for k = -r .. n + r - 1.
std::vector<int> windowTable(int start, int n, int r, bool wrap)
{
    std::vector<int> t(std::size_t(n) + 2 * std::size_t(r));
    for (int k = -r; k < n + r; ++k) {
        int v;
        if (wrap)
            v = ((k % n) + n) % n;
        else
            v = std::clamp(k, 0, n - 1);
        t[std::size_t(k + r)] = start + v;
    }
    return t;
}

// Distinct values of nine in order of first appearance; the first with the
// highest count wins.
struct Vote {
    int value;
    int count;
};
Vote vote9(const int v[9])
{
    int vals[9], counts[9], n = 0;
    for (int i = 0; i < 9; ++i) {
        int k = 0;
        while (k < n && vals[k] != v[i]) ++k;
        if (k == n) {
            vals[n] = v[i];
            counts[n++] = 1;
        } else {
            ++counts[k];
        }
    }
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (counts[k] > counts[best]) best = k;
    return {vals[best], counts[best]};
}

// The half extents of the disc window: for |d| <= r1, the other coordinate
// runs over -e .. e with e = min(r2, floor(sqrt(rx*ry - d*d))).
std::vector<int> discExtents(int r1, int r2, int rx, int ry)
{
    std::vector<int> e(std::size_t(2 * r1 + 1));
    const long lim = long(rx) * ry;
    for (int d = -r1; d <= r1; ++d) {
        int k = 0;
        while (k + 1 <= r2 && long(d) * d + long(k + 1) * (k + 1) <= lim) ++k;
        e[std::size_t(d + r1)] = (long(d) * d <= lim) ? k : -1;
    }
    return e;
}

}  // namespace

void averageContour(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                    bool wrap, int radius, double scaleX, double scaleY)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    if (!clipRect(*image, x, y, w, h)) return;
    const std::vector<int> cols = edgeTable(x, w, wrap), rows = edgeTable(y, h, wrap);
    const int cx = x + w / 2, cy = y + h / 2;
    const double limit = double(radius) * radius;
    if (!image->reservePendingWrites(6 * std::int64_t(w))) {
        qDebug("averageContour: memory allocation failed!");
        return;
    }
    PendingQueue q(image, protect);
    const int bpl = image->bytesPerLine();
    const uint8 *px = image->bits();
    for (int j = 1; j <= h; ++j) {
        q.flushIfAbove(6 * std::int64_t(w));
        const uint8 *ru = px + std::ptrdiff_t(rows[j - 1]) * bpl;
        const uint8 *rc = px + std::ptrdiff_t(rows[j]) * bpl;
        const uint8 *rd = px + std::ptrdiff_t(rows[j + 1]) * bpl;
        const int row = rows[j];
        for (int i = 1; i <= w; ++i) {
            const int col = cols[i];
            if (limit >= 1) {
                const double dx = (col - cx) * scaleX, dy = (row - cy) * scaleY;
                if (dx * dx + dy * dy > limit) continue;
            }
            const int a = cols[i - 1], b = cols[i + 1];
            const int ul = ru[a], u = ru[col], ur = ru[b];
            const int l = rc[a], v = rc[col], r = rc[b];
            const int dl = rd[a], d = rd[col], dr = rd[b];
            const bool c1 = v != l || (v != r && v != ur && v != dr);
            const bool c2 = v != u || (v != d && v != dl && v != dr);
            const bool c3 = v != ur || v != dl;
            if (!(c1 && c2 && c3)) continue;
            if ((ul == v && dr == v) || (ul == v && u == v && l == v) ||
                (ul == v && u == v && ur == v && r == v) ||
                (ul != v && ur == v && u == v && r == v) || (dl == v && d == v && l == v) ||
                (dr == v && d == v && r == v))
                continue;
            const int nine[9] = {ul, u, ur, l, v, r, dl, d, dr};
            const Vote win = vote9(nine);
            if (win.value != v && win.count >= 3)
                q.push(std::int64_t(row) * bpl + col, unsigned(win.value));
        }
    }
    q.finish();
}

namespace {

// The colours a pixel of the disc majority may be given: as a bit set and
// as an int per colour (-1 or 0).
struct Givable {
    std::uint64_t bits[4] = {};
    int mask[256] = {};
};

// The bits of a word that has few, one step a bit (cheaper than the
// library's count where the processor has no instruction for it).
int fewBits(std::uint64_t m)
{
    int c = 0;
    for (; m; m &= m - 1) ++c;
    return c;
}

// The vote of one window: the colour with the most votes among those that
// may be given, the lowest first, when it has more than v's `own` (else v),
// and how many share that count; the shares are left in `tied` as a bit set
// in ascending order. Only the colours in `present` (a superset of the
// colours in the window, pruned here) are looked at: a colour absent from
// the window has no votes, fewer than v's.
struct Ballot {
    int best;
    int kc;
};

Ballot voteCounts(const int *hist, int v, int own, const Givable &g, std::uint64_t tied[4], std::uint64_t *present)
{
    int top = own;
    for (int wd = 0; wd < 4; ++wd) {
        std::uint64_t gone = 0;
        for (std::uint64_t m = present[wd]; m; m &= m - 1) {
            const int bit = std::countr_zero(m), k = wd * 64 + bit;
            top = std::max(top, hist[k] & g.mask[k]);
            gone |= std::uint64_t(hist[k] == 0) << bit;
        }
        present[wd] &= ~gone;
    }
    int kc = 0, first = -1;
    for (int wd = 0; wd < 4; ++wd) {
        std::uint64_t word = 0;
        for (std::uint64_t m = present[wd] & g.bits[wd]; m; m &= m - 1) {
            const int bit = std::countr_zero(m);
            word |= std::uint64_t(hist[wd * 64 + bit] == top) << bit;
        }
        tied[wd] = word;
        if (first < 0 && word) first = wd * 64 + std::countr_zero(word);
        kc += fewBits(word);
    }
    return {top > own ? first : v, kc};
}

// The i-th colour (from 0) of a bit set.
int nthColour(const std::uint64_t set[4], int i)
{
    for (int wd = 0; wd < 4; ++wd) {
        const int c = fewBits(set[wd]);
        if (i < c) {
            std::uint64_t m = set[wd];
            for (; i > 0; --i) m &= m - 1;
            return wd * 64 + std::countr_zero(m);
        }
        i -= c;
    }
    return -1;
}

// The disc majority over the clipped rectangle: the window's histogram is
// slid along each row, and each vote looks only at the few colours present
// instead of the whole palette, in the same ascending order.
void discMajority(PictolImage *image, int x, int y, int w, int h, const uint8 *protect, int rx, int ry,
                  const std::vector<int> &cols, const std::vector<int> &rows, const std::vector<int> &f, int n)
{
    PendingQueue q(image, protect);
    const int bpl = image->bytesPerLine();
    const uint8 *px = image->bits();
    const int colours = std::clamp(image->colorCount(), 0, 256);
    Givable g;
    for (int k = 0; k < colours; ++k)
        if (!(protect && protect[k])) {
            g.bits[k >> 6] |= std::uint64_t(1) << (k & 63);
            g.mask[k] = -1;
        }
    int hist[256];
    std::uint64_t present[4], tied[4];
    // The runs of the window's rows that are not empty: the row and its half
    // width.
    struct Run {
        const uint8 *row;
        int e;
    };
    std::vector<Run> runs;
    runs.reserve(std::size_t(2 * ry + 1));
    // Columns xx whose runs all lie inside the rectangle's own columns read
    // the row directly; the others go through the column table.
    int fmax = 0;
    for (int e : f) fmax = std::max(fmax, e);
    const int directFrom = fmax + 1, directTo = w - fmax;  // xx in [directFrom, directTo)
    const auto slide = [&](int out, int in) {
        --hist[out];
        ++hist[in];
        present[in >> 6] |= std::uint64_t(1) << (in & 63);
    };
    for (int yy = 0; yy < h; ++yy) {
        q.flushIfAbove(4 * std::int64_t(ry) * w);
        // The histogram of the first window of the row, then slid along it;
        // every read sees the image as it stands for this row.
        std::memset(hist, 0, sizeof hist);
        present[0] = present[1] = present[2] = present[3] = 0;
        runs.clear();
        for (int dy = -ry; dy <= ry; ++dy) {
            const int e = f[std::size_t(dy + ry)];
            if (e < 0) continue;
            const uint8 *r = px + std::ptrdiff_t(rows[std::size_t(yy + dy + ry)]) * bpl;
            runs.push_back({r, e});
            for (int dx = -e; dx <= e; ++dx) {
                const int c = r[cols[std::size_t(dx + rx)]];
                ++hist[c];
                present[c >> 6] |= std::uint64_t(1) << (c & 63);
            }
        }
        const int row = y + yy;
        const uint8 *rc = px + std::ptrdiff_t(row) * bpl;
        for (int xx = 0; xx < w; ++xx) {
            if (xx > 0) {
                if (xx >= directFrom && xx < directTo) {
                    const int at = x + xx;
                    for (const Run &run : runs) slide(run.row[at - 1 - run.e], run.row[at + run.e]);
                } else {
                    const int *cl = cols.data() + rx + xx;
                    for (const Run &run : runs) slide(run.row[cl[-1 - run.e]], run.row[cl[run.e]]);
                }
            }
            const int v = rc[x + xx];
            const int own = hist[v];
            if (own > n / 2) continue;
            int best = v;
            if (own > 0) {
                // A colour absent from the window has no votes, fewer than v's.
                const Ballot b = voteCounts(hist, v, own, g, tied, present);
                best = b.best;
                if (b.kc >= 2) best = nthColour(tied, (xx + yy + best) % b.kc);
            } else {
                int cand[256], kc = 0;
                for (int k = 0; k < colours; ++k)
                    if (!(protect && protect[k]) && hist[k] > hist[best]) best = k;
                for (int k = 0; k < colours; ++k)
                    if (!(protect && protect[k]) && hist[k] == hist[best]) cand[kc++] = k;
                if (kc >= 2) best = cand[(xx + yy + best) % kc];
            }
            if (best != v) q.push(std::int64_t(row) * bpl + x + xx, unsigned(best));
        }
    }
    q.finish();
}

}  // namespace

void averageContourDisc(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                        bool wrap, int rx, int ry)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    if (!clipRect(*image, x, y, w, h)) return;
    rx = std::clamp(rx, 0, 30);
    ry = std::clamp(ry, 0, 30);
    const std::vector<int> cols = windowTable(x, w, rx, wrap && w == image->width());
    const std::vector<int> rows = windowTable(y, h, ry, wrap && h == image->height());
    // Row runs of the window: for each dy, dx over -f .. f.
    const std::vector<int> f = discExtents(ry, rx, rx, ry);
    int n = 0;
    for (int e : f) n += std::max(0, 2 * e + 1);
    if (!image->reservePendingWrites(8 * std::int64_t(ry) * w)) return;
    discMajority(image, x, y, w, h, protect, rx, ry, cols, rows, f, n);
}

void despecleContour(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                     bool wrap, int colour, int size)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    if (!clipRect(*image, x, y, w, h)) return;
    const std::vector<int> cols = edgeTable(x, w, wrap), rows = edgeTable(y, h, wrap);
    if (!image->reservePendingWrites(6 * std::int64_t(w))) {
        qDebug("despecleContour: memory allocation failed!");
        return;
    }
    PendingQueue q(image, protect);
    const int bpl = image->bytesPerLine();
    const uint8 *px = image->bits();
    for (int j = 1; j <= h; ++j) {
        q.flushIfAbove(6 * std::int64_t(w));
        const uint8 *ru = px + std::ptrdiff_t(rows[j - 1]) * bpl;
        const uint8 *rc = px + std::ptrdiff_t(rows[j]) * bpl;
        const uint8 *rd = px + std::ptrdiff_t(rows[j + 1]) * bpl;
        for (int i = 1; i <= w; ++i) {
            const int col = cols[i];
            const int v = rc[col];
            if (colour >= 0 && v != colour) continue;
            const int a = cols[i - 1], b = cols[i + 1];
            const int nine[9] = {ru[a], ru[col], ru[b], rc[a], v, rc[b], rd[a], rd[col], rd[b]};
            const int support = 1 + (nine[0] == v) + (nine[2] == v) + (nine[6] == v) +
                                (nine[8] == v) +
                                2 * ((nine[1] == v) + (nine[3] == v) + (nine[5] == v) +
                                     (nine[7] == v));
            if (support > size) continue;
            const Vote win = vote9(nine);
            if (win.value != v && win.count >= 2)
                q.push(std::int64_t(rows[j]) * bpl + col, unsigned(win.value));
        }
    }
    q.finish();
}

void averageRgb(PictolImage *image, int x, int y, int w, int h, bool wrap, int rx, int ry)
{
    if (!image || image->isNull() || image->type() != kRgb) return;
    if (!clipRect(*image, x, y, w, h)) return;
    rx = std::clamp(rx, 0, 30);
    ry = std::clamp(ry, 0, 30);
    const bool wrapRows = wrap && h == image->height();
    const std::vector<int> cols = windowTable(x, w, rx, wrap && w == image->width());
    const std::vector<int> rows = windowTable(y, h, ry, wrapRows);
    // Column runs of the window: for each dx, dy over -e .. e.
    const std::vector<int> e = discExtents(rx, ry, rx, ry);
    int n = 0;
    for (int v : e) n += std::max(0, 2 * v + 1);

    const int L = std::min(wrap ? h : ry + 2, h);
    const std::size_t rowBytes = 3 * std::size_t(w);
    const std::size_t extW = std::size_t(w) + 2 * std::size_t(rx);
    // The window sum is a sum of vertical runs, one per dx: V[e] holds, for
    // every column of the widened row, the sum of the run of half height e
    // around the current row. The runs are moved down one row at a time.
    std::vector<int> distinct;
    for (int v : e)
        if (v >= 0 && std::find(distinct.begin(), distinct.end(), v) == distinct.end())
            distinct.push_back(v);
    std::vector<uint8> ring, ext;
    std::vector<std::vector<int>> runs(std::size_t(ry) + 1);
    std::vector<int> sum;
    try {
        ring.resize(std::size_t(L) * rowBytes);
        // Widened source rows -ry - 1 .. h + ry - 1, kept in a ring of 2 ry + 2.
        ext.resize(std::size_t(2 * ry + 2) * extW * 3);
        for (int v : distinct) runs[std::size_t(v)].assign(extW * 3, 0);
        sum.resize(rowBytes);
    } catch (const std::bad_alloc &) {
        return;
    }
    const int bpl = image->bytesPerLine();
    uint8 *px = image->bits();
    const int ringRows = 2 * ry + 2;
    auto extRow = [&](int k) -> uint8 * {  // k = -ry - 1 .. h + ry
        return ext.data() + std::size_t(((k % ringRows) + ringRows) % ringRows) * extW * 3;
    };
    auto loadExt = [&](int k) {
        // Row index k of the widened rows; beyond the table it is clamped (only
        // the unused row -ry - 1 of the first step).
        const int kk = std::clamp(k, -ry, h + ry - 1);
        const uint8 *src = px + std::ptrdiff_t(rows[std::size_t(kk + ry)]) * bpl;
        uint8 *dst = extRow(k);
        for (std::size_t c = 0; c < extW; ++c) std::memcpy(dst + 3 * c, src + 3 * std::size_t(cols[c]), 3);
    };
    for (int k = -ry; k <= ry; ++k) loadExt(k);
    for (int v : distinct) {
        std::vector<int> &run = runs[std::size_t(v)];
        for (int k = -v; k <= v; ++k) {
            const uint8 *s = extRow(k);
            for (std::size_t i = 0; i < extW * 3; ++i) run[i] += s[i];
        }
    }
    for (int yy = 0; yy < h; ++yy) {
        if (yy >= L)
            std::memcpy(px + std::ptrdiff_t(y + yy - L) * bpl + 3 * std::ptrdiff_t(x),
                        ring.data() + std::size_t((yy - L) % L) * rowBytes, rowBytes);
        if (yy > 0) {
            loadExt(yy + ry);
            for (int v : distinct) {
                int *run = runs[std::size_t(v)].data();
                const uint8 *add = extRow(yy + v);
                const uint8 *sub = extRow(yy - 1 - v);
                for (std::size_t i = 0; i < extW * 3; ++i) run[i] += int(add[i]) - int(sub[i]);
            }
        }
        std::fill(sum.begin(), sum.end(), 0);
        for (int dx = -rx; dx <= rx; ++dx) {
            const int ev = e[std::size_t(dx + rx)];
            if (ev < 0) continue;
            const int *run = runs[std::size_t(ev)].data() + 3 * std::size_t(dx + rx);
            int *s = sum.data();
            for (std::size_t i = 0; i < rowBytes; ++i) s[i] += run[i];
        }
        uint8 *out = ring.data() + std::size_t(yy % L) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) out[i] = uint8(sum[i] / n);
    }
    for (int yy = std::max(0, h - L); yy < h; ++yy)
        std::memcpy(px + std::ptrdiff_t(y + yy) * bpl + 3 * std::ptrdiff_t(x),
                    ring.data() + std::size_t(yy % L) * rowBytes, rowBytes);
}

void averageContour(PictolImage *image, const uint8 *protect, bool wrap, int radius,
                    double scaleX, double scaleY)
{
    averageContour(image, 0, 0, -1, -1, protect, wrap, radius, scaleX, scaleY);
}

void averageContourDisc(PictolImage *image, const uint8 *protect, bool wrap, int rx, int ry)
{
    averageContourDisc(image, 0, 0, -1, -1, protect, wrap, rx, ry);
}

void despecleContour(PictolImage *image, const uint8 *protect, bool wrap, int colour, int size)
{
    despecleContour(image, 0, 0, -1, -1, protect, wrap, colour, size);
}

void averageRgb(PictolImage *image, bool wrap, int rx, int ry)
{
    averageRgb(image, 0, 0, -1, -1, wrap, rx, ry);
}
