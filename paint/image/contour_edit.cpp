// Contour editing: thickening, adding a contour along a region, dissolving,
// pruning and thinning the lines and regions of one colour.
#include "contour.h"
#include "contour_util.h"

#include <qbase/random.h>

#include <QtCore/QDebug>

#include <algorithm>
#include <array>
#include <functional>
#include <new>
#include <queue>
#include <vector>

using namespace pictol::contour;

namespace {

// Neighbour index table with margin m: entry k + m for k = -m .. n + m - 1.
std::vector<int> marginTable(int n, int m, bool wrap)
{
    // The double modulo also copes with margins wider than the image. For n = 5 and m = 2 the
    // wrapped table is 3 4 0 1 2 3 4 0 1, the clamped one 0 0 0 1 2 3 4 4 4.
    std::vector<int> t(std::size_t(n) + 2 * std::size_t(m));
    for (int k = -m; k < n + m; ++k)
        t[std::size_t(k + m)] = wrap ? ((k % n) + n) % n : std::clamp(k, 0, n - 1);
    return t;
}

// The remainder of a negative number is negative in C++, so n is added before the second modulo:
// -1 with n = 10 gives 9.
int posMod(long a, long n) { return int(((a % n) + n) % n); }

// Offsets of the neighbour each direction bit examines (bit i of 0x01 .. 0x80).
constexpr int kNbX[8] = {1, -1, 0, 0, 1, 1, -1, -1};
// Positive y points down. Detection adds these offsets to reach the neighbour, and growth
// subtracts multiples of them to move away from it.
constexpr int kNbY[8] = {0, 0, 1, -1, 1, -1, 1, -1};
int bitIndex(unsigned bit)
{
    // Expects exactly one of the eight direction bits. Anything else ends at 8, which is past the
    // end of the offset tables.
    int i = 0;
    while (i < 8 && (1u << i) != bit) ++i;
    return i;
}
// Length class of a direction: 0 vertical, 1 horizontal, 2 diagonal.
int lengthClass(unsigned bit)
{
    if (bit == 0x04 || bit == 0x08) return 0;
    if (bit == 0x01 || bit == 0x02) return 1;
    return 2;
}

// Growth order of contourThick and of contourAdd around a region.
constexpr unsigned kGrowOrder[8] = {0x04, 0x08, 0x01, 0x02, 0x10, 0x20, 0x40, 0x80};
// Order in which stepwise detection takes the bits of its random word.
constexpr unsigned kStepOrder[8] = {0x10, 0x04, 0x40, 0x01, 0x02, 0x20, 0x08, 0x80};
// Order of contourAdd into a region.
constexpr unsigned kIntoOrder[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x20, 0x80};

// The image seen through the margin tables.
struct Grid {
    // The grid only borrows the image, which must outlive it. Coordinates may run from -m to the
    // size plus m - 1, and the tables fold them back inside without a test at each access.
    const PictolImage *img;
    std::vector<int> cols, rows;
    int m;
    int bpl;
    std::int64_t offset(int x, int y) const
    {
        // This counts one byte per pixel, so it suits indexed images. contourRemove builds its own
        // offsets because it also handles three bytes per pixel.
        return std::int64_t(rows[std::size_t(y + m)]) * bpl + cols[std::size_t(x + m)];
    }
    int at(int x, int y) const { return img->bits()[offset(x, y)]; }
};

bool makeGrid(Grid &g, const PictolImage &img, int m, bool wrap, const char *who)
{
    g.img = &img;
    g.m = m;
    g.bpl = img.bytesPerLine();
    // Callers build the grid before they queue a write, so a failed allocation leaves the image
    // untouched.
    try {
        g.cols = marginTable(img.width(), m, wrap);
        g.rows = marginTable(img.height(), m, wrap);
    } catch (const std::bad_alloc &) {
        qDebug("%s: memory allocation failed!", who);
        return false;
    }
    return true;
}

}  // namespace

// Scans for pixels that are not of the colour but have a neighbour of it in a requested direction.
// Such a border pixel takes the colour, and unless stepwise is set the colour also runs on away
// from that neighbour. Writes pass through a queue, so fresh colour does not seed more growth
// until the queue applies it.
void contourThick(PictolImage *image, int colour, unsigned directions, const uint8 *protect,
                  int thickX, int thickY, int angle, bool wrap, bool shade, bool lines,
                  bool gradient, bool bidirectional, bool stepwise)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    const int w = image->width(), h = image->height();
    const int R = std::max(thickX, thickY);
    Grid g;
    // The margin is at least 1 because neighbours are examined even at thickness 0. Runs reach at
    // most R - 1 pixels from the border pixel, so a margin of R covers them.
    if (!makeGrid(g, *image, std::max(R, 1), wrap, "contourThick")) return;
    // The queue is checked once per row, so the limit is sized by the row. Stepwise queues at most
    // one write per pixel. Otherwise lines and shade together give at most 1 + 16 * (R - 1) per
    // pixel, which stays below 20 * R.
    const std::int64_t B = stepwise ? 8 * std::int64_t(w) : 20 * std::int64_t(std::max(R, 1)) * w;
    if (!image->reservePendingWrites(B)) return;
    PendingQueue q(image, protect);
    const int H = h / 2;
    const int D = (thickX + thickY) / 2;
    const uint8 *px = image->bits();
    auto grow = [&](int x, int y, unsigned bit, int k) {
        const int i = bitIndex(bit);
        // Subtracting the offset moves away from the coloured neighbour: for kDirRight the run
        // goes left.
        q.push(g.offset(x - k * kNbX[i], y - k * kNbY[i]), unsigned(colour));
    };
    for (int y = 0; y < h; ++y) {
        q.flushIfAbove(B);
        for (int x = 0; x < w; ++x) {
            if (px[std::int64_t(y) * g.bpl + x] == colour) continue;
            // The gradient position is the row, sheared by the angle and wrapped into 0 to h - 1.
            // An angle of 45 shifts it one row per column: with h = 100, x = 30 and y = 80 it is
            // 110, so 10.
            const int m = posMod(long(y) + long(angle) * x / 45, h);
            unsigned F = 0;
            if (stepwise && (gradient || shade)) {
                // One random word serves all eight directions. Each takes its own bit, by its
                // place in kStepOrder, so a matching direction passes about half the time.
                // Changing that order changes the result for a given random sequence.
                const long qw = qbase::qRandom();
                for (int idx = 0; idx < 8; ++idx) {
                    const unsigned bit = kStepOrder[idx];
                    const int i = bitIndex(bit);
                    if (!(directions & bit) || g.at(x + kNbX[i], y + kNbY[i]) != colour) continue;
                    bool pos = true;
                    // One-way, the chance of passing falls as m rises and is nil at h - 1.
                    // Two-way, it falls to nil towards the middle row and rises again after it. An
                    // image one row high has H = 0, which must not reach the modulo.
                    if (gradient) {
                        const long r = qbase::qRandom();
                        if (!bidirectional)
                            pos = m < r % h;
                        else if (H < 1)
                            pos = false;
                        else
                            pos = m < H ? m < r % H : r % H < m - H;
                    }
                    if (((qw >> idx) & 1) && pos) F |= bit;
                }
            } else {
                for (int i = 0; i < 8; ++i)
                    if ((directions & (1u << i)) && g.at(x + kNbX[i], y + kNbY[i]) == colour)
                        F |= 1u << i;
            }
            if (!F) continue;
            // The border pixel itself is written here, so the runs below start at k = 1 and a
            // thickness of 1 needs none.
            q.push(std::int64_t(y) * g.bpl + x, unsigned(colour));
            if (stepwise || (thickX <= 1 && thickY <= 1)) continue;

            // A bounds the run length at this pixel. With R = 10, h = 200 and m = 50 a one-way
            // gradient gives 10 * 50 / 200 = 2, a two-way one 10 * 50 / 100 = 5.
            int A = R;
            if (gradient) {
                if (!bidirectional)
                    A = int(long(R) * m / h);
                else
                    A = H < 1 ? 0 : int(long(R) * std::min(m, h - m) / H);
            }
            if (shade || lines) {
                // Besides ending runs of no length, this keeps A = 0 away from the random modulo
                // below.
                if (A < 1) continue;
                if (lines)
                    for (unsigned bit : kGrowOrder)
                        if (F & bit) {
                            // Each direction draws its own length from 0 to A - 1, which gives
                            // solid strokes with a ragged end.
                            const long L = qbase::qRandom() % A;
                            for (int k = 1; k <= L; ++k) grow(x, y, bit, k);
                        }
                // Shade thins out with distance: step k is kept with a chance of about 1 - k / A.
                // For A = 4 that is roughly 75 percent at k = 1 and 25 percent at k = 3.
                if (shade)
                    for (unsigned bit : kGrowOrder)
                        if (F & bit)
                            for (int k = 1; k < A; ++k)
                                if (long(k) * 256 < qbase::qRandom() % (long(A) * 256))
                                    grow(x, y, bit, k);
            } else if (gradient) {
                if (A < 1) continue;
                for (unsigned bit : kGrowOrder)
                    if (F & bit)
                        for (int k = 1; k < A; ++k) grow(x, y, bit, k);
            } else {
                for (unsigned bit : kGrowOrder) {
                    if (!(F & bit)) continue;
                    const int cls = lengthClass(bit);
                    // The length includes the border pixel, so a thickX of 4 adds three more.
                    // Diagonal runs use the average of both thicknesses.
                    const int L = cls == 0 ? thickY : cls == 1 ? thickX : D;
                    for (int k = 1; k < L; ++k) grow(x, y, bit, k);
                }
            }
        }
    }
    q.finish();
}

// Draws a line where the region colour meets another colour. Each pixel u looks for region
// neighbours: without into the line lies on u and grows away from the region, with into it starts
// on the neighbour and grows deeper into the region.
void contourAdd(PictolImage *image, int lineColour, int regionColour, int ontoColour,
                bool ontoOnly, unsigned directions, bool into, const uint8 *protect, bool wrap,
                bool taper, int thickX, int thickY)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    const int w = image->width(), h = image->height();
    const int R = std::max(thickX, thickY);
    Grid g;
    if (!makeGrid(g, *image, std::max(R, 1), wrap, "contourAdd")) return;
    const std::int64_t B = 6 * std::int64_t(std::max(R, 1)) * w;
    if (!image->reservePendingWrites(B)) return;
    PendingQueue q(image, protect);
    const int D = (thickX + thickY) / 2;
    const bool thin = thickX <= 1 && thickY <= 1;
    const uint8 *px = image->bits();
    auto lengthOf = [&](unsigned bit) {
        const int cls = lengthClass(bit);
        return cls == 0 ? thickY : cls == 1 ? thickX : D;
    };
    auto tapered = [&](int k, int L) {
        // Without taper every step passes and no random number is drawn. With it, step k survives
        // with a chance of about 1 - k / L, so for L = 5 it drops from 80 percent at k = 1 to 20
        // at k = 4.
        return !taper || long(k) * 256 < qbase::qRandom() % (long(L) * 256);
    };
    for (int y = 0; y < h; ++y) {
        q.flushIfAbove(B);
        for (int x = 0; x < w; ++x) {
            const int u = px[std::int64_t(y) * g.bpl + x];
            // A thin line has nothing to add on a pixel that already has its colour. A thick one
            // must still look, as its run may go on beyond this pixel.
            if (u == lineColour && thin) continue;
            unsigned F = 0;
            if (u == ontoColour || !ontoOnly)
                for (int i = 0; i < 8; ++i) {
                    if (!(directions & (1u << i))) continue;
                    const int N = g.at(x + kNbX[i], y + kNbY[i]);
                    // A neighbour of the pixel's own colour is no border, and the line colour does
                    // not count as region. When line and region colour are equal, a neighbour of
                    // some third colour counts instead.
                    if (N != lineColour && N != u && (N == regionColour || lineColour == regionColour))
                        F |= 1u << i;
                }
            if (!F) continue;
            if (!into) {
                q.push(std::int64_t(y) * g.bpl + x, unsigned(lineColour));
                if (thin) continue;
                for (unsigned bit : kGrowOrder) {
                    if (!(F & bit)) continue;
                    const int i = bitIndex(bit), L = lengthOf(bit);
                    for (int k = 1; k < L; ++k) {
                        const std::int64_t off = g.offset(x - k * kNbX[i], y - k * kNbY[i]);
                        // Region pixels in the way are skipped, but the run goes on behind them.
                        // The colour test comes first, so a skipped pixel uses up no random
                        // number.
                        if (px[off] != regionColour && tapered(k, L)) q.push(off, unsigned(lineColour));
                    }
                }
            } else {
                for (unsigned bit : kIntoOrder) {
                    if (!(F & bit)) continue;
                    const int i = bitIndex(bit), L = lengthOf(bit);
                    // The neighbour passed the colour test when F was built, so the first line
                    // pixel needs no further check.
                    q.push(g.offset(x + kNbX[i], y + kNbY[i]), unsigned(lineColour));
                    // The continuation always wraps round the edges.
                    for (int j = 1; j < L; ++j) {
                        // The run continues one step past the neighbour, hence j + 1. With w =
                        // 100, x = 98 and a neighbour on the right, the line starts in column 99
                        // and j = 1 lands in column 0.
                        const int cx = posMod(long(x) + long(j + 1) * kNbX[i], w);
                        const int cy = posMod(long(y) + long(j + 1) * kNbY[i], h);
                        const std::int64_t off = std::int64_t(cy) * g.bpl + cx;
                        if (px[off] == regionColour && tapered(j, L)) q.push(off, unsigned(lineColour));
                    }
                }
            }
        }
    }
    q.finish();
}

// Dissolves a colour from its edges inwards. In each pass a pixel of the colour that touches
// others takes the most frequent of them, and passes repeat until none queues a write. Candidate
// lists replace full scans, and their order must match a scan because a flush in mid-pass changes
// what later rows read.
void contourRemove(PictolImage *image, int colour, const uint8 *protect, bool wrap)
{
    if (!image || image->isNull()) return;
    const bool rgb = image->type() == kRgb;
    if (!rgb && image->type() != kIndexed) return;
    if (colour >= 0 && colour < 256 && protect && protect[colour]) return;
    const int w = image->width(), h = image->height();
    Grid g;
    if (!makeGrid(g, *image, 1, wrap, "contourRemove")) return;
    const std::int64_t B = 6 * std::int64_t(w);
    const std::int64_t total = std::int64_t(w) * h;
    // One stamp per pixel: pass means it is listed for the current pass, pass + 1 for the next.
    // This prevents duplicates, and raising pass saves clearing the array.
    std::vector<std::uint32_t> mark;
    std::vector<std::int64_t> cur, next;
    try {
        mark.assign(std::size_t(total), 0);
    } catch (const std::bad_alloc &) {
        qDebug("contourRemove: memory allocation failed!");
        return;
    }
    if (!image->reservePendingWrites(B)) return;
    // The protection table is indexed by palette number, so it has no meaning for 24-bit pixels.
    const uint8 *protectRgb = rgb ? nullptr : protect;
    PendingQueue q(image, protectRgb);
    const int bpp = rgb ? 3 : 1;
    const uint8 *px = image->bits();
    const unsigned target = rgb ? unsigned(colour) & 0xffffffu : unsigned(colour);
    auto value = [&](int x, int y) -> unsigned {
        const uint8 *p = px + std::int64_t(g.rows[std::size_t(y + 1)]) * g.bpl +
                         std::int64_t(g.cols[std::size_t(x + 1)]) * bpp;
        return rgb ? (unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]) : p[0];
    };

    // A pass visits only the pixels of the colour that may touch another
    // colour: at first all of them, then the neighbours of changed pixels.
    // They are taken in row order, so the passes read and write exactly as a
    // scan of the whole image would.
    std::uint32_t pass = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (value(x, y) == target) {
                cur.push_back(std::int64_t(y) * w + x);
                mark[std::size_t(cur.back())] = pass;
            }
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> late;
    auto neighbours = [&](std::int64_t off, auto &&add) {
        // The offset counts bytes, including row padding. On a 24-bit image with 304 bytes per
        // line, offset 1227 is row 4, remainder 11, so column 3.
        const int x0 = int((off % g.bpl) / bpp), y0 = int(off / g.bpl);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int xx = x0 + dx, yy = y0 + dy;
                if (wrap) {
                    xx = (xx + w) % w;
                    yy = (yy + h) % h;
                } else if (xx < 0 || yy < 0 || xx >= w || yy >= h) {
                    continue;
                }
                // Only pixels still of the colour become candidates. On narrow wrapped images the
                // same pixel can come up twice, and the stamps absorb that.
                if (value(xx, yy) == target) add(std::int64_t(yy) * w + xx);
            }
    };
    auto addNext = [&](std::int64_t i) {
        if (mark[std::size_t(i)] != pass + 1) {
            mark[std::size_t(i)] = pass + 1;
            next.push_back(i);
        }
    };
    while (true) {
        std::int64_t queued = 0;
        std::size_t ci = 0;
        int row = -1;
        auto peek = [&]() -> std::int64_t {
            // Merges the sorted list with the heap of late arrivals, taking the smaller index. At
            // least one of them must hold an entry.
            if (!late.empty() && (ci >= cur.size() || late.top() < cur[ci])) return late.top();
            return cur[ci];
        };
        while (ci < cur.size() || !late.empty()) {
            std::int64_t i = peek();
            if (i / w != row) {
                // The flush that a scan of every row makes before the row
                // after the last one seen. It leaves at most B writes, so one
                // check per gap between candidate rows is enough.
                if (q.count() > B) {
                    const int at = row + 1;
                    PictolImageData *d = image->data();
                    const std::int64_t n = d->pendingCount;
                    // The flush applies the middle half of the queue, such as entries 250 to 749
                    // of 1000. Their offsets are copied first because the neighbours can only be
                    // judged once the new colours are in the image.
                    std::vector<std::int64_t> flushed(d->pendingOffsets + n / 4,
                                                      d->pendingOffsets + n / 4 + n / 2);
                    q.flushIfAbove(B);
                    for (std::int64_t off : flushed)
                        neighbours(off, [&](std::int64_t k) {
                            // A scan would still reach rows from at onwards in this pass, so
                            // candidates there join it through the heap. Earlier rows have gone by
                            // and wait for the next pass.
                            if (k / w >= at) {
                                if (mark[std::size_t(k)] != pass) {
                                    mark[std::size_t(k)] = pass;
                                    late.push(k);
                                }
                            } else {
                                addNext(k);
                            }
                        });
                    // The flush may have put a pixel into the heap that comes before i, so the
                    // choice is made again.
                    i = peek();
                }
                row = int(i / w);
            }
            if (!late.empty() && late.top() == i)
                late.pop();
            else
                ++ci;
            const int y = int(i / w), x = int(i % w);
            if (value(x, y) != target) continue;
            const int nb[8] = {int(value(x - 1, y - 1)), int(value(x, y - 1)), int(value(x + 1, y - 1)),
                               int(value(x - 1, y)),     int(value(x + 1, y)), int(value(x - 1, y + 1)),
                               int(value(x, y + 1)),     int(value(x + 1, y + 1))};
            unsigned vals[8];
            int counts[8], n = 0;
            for (int k = 0; k < 8; ++k) {
                if (unsigned(nb[k]) == target) continue;
                int j = 0;
                while (j < n && vals[j] != unsigned(nb[k])) ++j;
                if (j == n) {
                    vals[n] = unsigned(nb[k]);
                    counts[n++] = 1;
                } else {
                    ++counts[j];
                }
            }
            // A pixel enclosed by its own colour stays for now and is listed again once a
            // neighbour changes.
            if (n == 0) continue;
            int best = 0;
            for (int j = 1; j < n; ++j)
                if (counts[j] > counts[best]) best = j;
            q.push(std::int64_t(y) * g.bpl + std::int64_t(x) * bpp, vals[best]);
            ++queued;
        }
        // Each queued value differs from the target, so the colour keeps shrinking and the loop
        // ends.
        if (queued == 0) break;
        PictolImageData *d = image->data();
        // The offsets are saved before applyAll, and their neighbours are looked up after it, when
        // the image shows the new colours.
        std::vector<std::int64_t> rest(d->pendingOffsets, d->pendingOffsets + d->pendingCount);
        q.applyAll();
        for (std::int64_t off : rest) neighbours(off, addNext);
        cur.swap(next);
        next.clear();
        // Neighbours arrive in no fixed order, but the merge and the row checks rely on ascending
        // indices.
        std::sort(cur.begin(), cur.end());
        ++pass;
    }
    image->freePendingWrites();
}

// Shortens loose line ends. Forty passes make five rounds of eight, each pass handling ends that
// point one way and applying its writes before the next looks. A free horizontal line of 12 pixels
// away from the edges loses one at each end per round, leaving 2.
void contourPrun(PictolImage *image, int colour, const uint8 *protect, bool wrap)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    const int w = image->width(), h = image->height();
    Grid g;
    if (!makeGrid(g, *image, 1, wrap, "contourPrun")) return;
    const std::int64_t B = 6 * std::int64_t(w);
    if (!image->reservePendingWrites(B)) return;
    PendingQueue q(image, protect);
    const uint8 *px = image->bits();
    const int c = colour;
    for (int p = 0; p < 40; ++p) {
        const int d = p % 8;
        for (int y = 0; y < h; ++y) {
            q.flushIfAbove(B);
            // The row table has a margin of 1, so entries y, y + 1 and y + 2 stand for the rows
            // above, at and below the pixel.
            const uint8 *ru = px + std::int64_t(g.rows[std::size_t(y)]) * g.bpl;
            const uint8 *rc = px + std::int64_t(g.rows[std::size_t(y + 1)]) * g.bpl;
            const uint8 *rd = px + std::int64_t(g.rows[std::size_t(y + 2)]) * g.bpl;
            for (int x = 0; x < w; ++x) {
                if (rc[x] != c) continue;
                const int a = g.cols[std::size_t(x)], b = g.cols[std::size_t(x + 2)];
                const bool ul = ru[a] == c, u = ru[x] == c, ur = ru[b] == c;
                const bool l = rc[a] == c, r = rc[b] == c;
                const bool dl = rd[a] == c, dn = rd[x] == c, dr = rd[b] == c;
                const int others = ul + u + ur + l + r + dl + dn + dr;
                // -1 means no change, since 0 is a valid palette number.
                int repl = -1;
                switch (d) {
                case 0: if (l && !u && !ur && !r && !dr && !dn) repl = rc[b]; break;
                case 1: if (u && !l && !r && !dl && !dn && !dr) repl = rd[x]; break;
                case 2: if (r && !ul && !u && !l && !dl && !dn) repl = rc[a]; break;
                case 3: if (dn && !ul && !u && !ur && !l && !r) repl = ru[x]; break;
                // A diagonal end must have exactly one neighbour of the colour. The replacement
                // comes from the opposite corner, beyond the tip of the line.
                case 4: if (ul && others == 1) repl = rd[b]; break;
                case 5: if (ur && others == 1) repl = rd[a]; break;
                case 6: if (dr && others == 1) repl = ru[a]; break;
                default: if (dl && others == 1) repl = ru[b]; break;
                }
                if (repl >= 0) q.push(std::int64_t(y) * g.bpl + x, unsigned(repl));
            }
        }
        q.applyAll();
    }
    image->freePendingWrites();
}

namespace {

// Row r holds entries 64 r .. 64 r + 63, one digit each.
constexpr const char *kThinRows[8] = {
    "0000000000000000000100110111001100000000000000000011101100110011",
    "0000000000000000000000001111001100000000000000000000000000110011",
    "0000000000000000000000001111001100000000000000001011101111111111",
    "0000000000000000100000001111001100000000000000001011101111111111",
    "0000000000000000000000000000000000000000000000001011101100110011",
    "0000000000000000000000000000000000000000000000000000000000110011",
    "0000000000000000100000001111001100000000000000001011101111111111",
    "0000000000000000100000001111001100000000000000001011101111111111",
};

constexpr std::array<uint8, 512> buildThinTable()
{
    std::array<uint8, 512> t{};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 64; ++i) t[std::size_t(64 * r + i)] = uint8(kThinRows[r][i] - '0');
    return t;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage, which a const at
// namespace scope would otherwise lack.
const std::array<uint8, 512> thinDeleteTable = buildThinTable();

// Peels a shape from above, below, left and right in turn, for at most ten rounds. A pixel goes
// only if its neighbour on that side has another colour and the table allows its pattern, and it
// then takes that neighbour's colour. Edges wrap at all times.
void contourThin(PictolImage *image, int colour)
{
    if (!image || image->isNull() || image->type() != kIndexed) return;
    const int w = image->width(), h = image->height();
    const int bpl = image->bytesPerLine();
    uint8 *px = image->bits();
    // The rows above and of the pixel as they stood when the sub-pass began.
    std::vector<uint8> above, here;
    try {
        above.resize(std::size_t(w));
        here.resize(std::size_t(w));
    } catch (const std::bad_alloc &) {
        return;
    }
    static constexpr unsigned kMask[4] = {0x80, 0x02, 0x20, 0x08};
    const uint8 c = uint8(colour);
    // Narrowing would turn 256 into 0 and thin the wrong colour, so c is not used before this
    // check.
    if (colour < 0 || colour > 255) return;
    for (int it = 0; it < 10; ++it) {
        bool changed = false;
        for (int k = 0; k < 4; ++k) {
            std::copy_n(px + std::int64_t(h - 1) * bpl, w, above.begin());
            for (int y = 0; y < h; ++y) {
                uint8 *row = px + std::int64_t(y) * bpl;
                // Pixels are overwritten in place, so the old row is kept for the tests on the
                // pixels to the right and on the next row.
                std::copy_n(row, w, here.begin());
                // The last row sees row 0 as this sub-pass left it.
                const uint8 *below = px + std::int64_t((y + 1) % h) * bpl;
                for (int x = 0; x < w; ++x) {
                    if (here[std::size_t(x)] != c) continue;
                    const int xl = (x + w - 1) % w, xr = (x + 1) % w;
                    // Packs the 3 by 3 neighbourhood into the table index. A pixel with only its
                    // left and right neighbours set gives 32 + 16 + 8 = 56.
                    const unsigned pat =
                        unsigned(above[std::size_t(xl)] == c) << 8 | unsigned(above[std::size_t(x)] == c) << 7 |
                        unsigned(above[std::size_t(xr)] == c) << 6 | unsigned(here[std::size_t(xl)] == c) << 5 |
                        1u << 4 | unsigned(here[std::size_t(xr)] == c) << 3 |
                        unsigned(below[xl] == c) << 2 | unsigned(below[x] == c) << 1 |
                        unsigned(below[xr] == c);
                    if ((pat & kMask[k]) || !thinDeleteTable[pat]) continue;
                    uint8 v;
                    switch (k) {
                    case 0: v = above[std::size_t(x)]; break;
                    case 1: v = below[x]; break;
                    case 2: v = here[std::size_t(xl)]; break;
                    default: v = here[std::size_t(xr)]; break;
                    }
                    row[x] = v;
                    changed = true;
                }
                // The saved row becomes the row above for the next y, and the other buffer is
                // refilled there.
                above.swap(here);
            }
        }
        // If none of the four sub-passes changed a pixel, another round would see the same image
        // and change nothing either.
        if (!changed) break;
    }
}
