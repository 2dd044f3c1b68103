// The layer filter engine: 105 numbered textile effects applied in place to
// an indexed or 24-bit image, respecting the layer's protected colours and
// treating the image as a repeat tile. Every random decision goes through
// qbase::qRandom in the order the filters describe, so a seeded run repeats.
#include "filter.h"
#include "rawview.h"

#include <qbase/random.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using pictol::detail::i64;

namespace {

inline long rnd() { return qbase::qRandom(); }
// random() % n of a non-negative draw; n > 0.
inline i64 rndMod(i64 n) { return i64(rnd()) % n; }

// Full non-negative remainder.
inline i64 modp(i64 a, i64 n)
{
    // The C++ remainder takes the sign of the dividend: -3 % 10 is -3, which the next line lifts
    // to 7.
    i64 r = a % n;
    return r < 0 ? r + n : r;
}
// Wrapped once, which suffices when |a| is known to stay within one size of
// the range; anything further is brought back by the full remainder.
inline int wrap1(i64 a, int n)
{
    if (a < 0)
        a += n;
    else if (a >= n)
        a -= n;
    // With n = 10, -3 has already become 7 and skips this, while 25 has only come down to 15 and
    // needs the full remainder to reach 5.
    if (a < 0 || a >= n) a = modp(a, n);
    return int(a);
}

// Everything one call needs about the image and its options.
struct Job {
    // applyFilter() fills Job as an aggregate, so the order of the fields must match its
    // initialiser list.
    PictolImage *img;
    uint8 *pix;
    i64 bpl;
    int w, h;
    bool indexed;
    int bpp;
    // Points at a local array of applyFilter(), so a Job must not outlive that call.
    const uint8 *prot;  // 256 entries, all clear on 24-bit images
    bool wrap;
    // Palette indices cut to a byte on indexed images, packed RGB values on 24-bit ones.
    int fg, bg;
    // The three spin values; each filter gives them its own meaning, such as a period, a radius, a
    // run length or a block size.
    int X, Y, T;
    bool c1, c2, c3;
    uint8 *row(int y) const { return pix + i64(y) * bpl; }
};

// RGB bytes of a QRgb value.
inline void putRgb(uint8 *q, unsigned v)
{
    // Red goes first in memory: 0x336699 is stored as 0x33, 0x66, 0x99, and the top byte of v is
    // dropped.
    q[0] = uint8(v >> 16);
    q[1] = uint8(v >> 8);
    q[2] = uint8(v);
}

// The colour pool: unprotected indices below the colour count, ascending;
// `skip` (when 0..255) is left out as well.
std::vector<int> colourPool(const Job &j, int skip = -1)
{
    std::vector<int> pool;
    // The clamp keeps i inside the 256 entries of prot whatever the image reports.
    const int n = std::clamp(j.img->colorCount(), 0, 256);
    for (int i = 0; i < n; ++i)
        if (!j.prot[i] && i != skip) pool.push_back(i);
    return pool;
}

// ---------------------------------------------------------------- displacement

enum OffsetKind { kJitter, kWalk, kTriangle, kCosine };

std::vector<int> offsetTable(int n, int amplitude, int maxAmplitude, int period, bool grow,
                             OffsetKind kind)
{
    // A negative n gives an empty vector, and makeOffsetTable() then returns without writing.
    std::vector<int> t(std::size_t(std::max(n, 0)));
    makeOffsetTable(t.data(), n, amplitude, maxAmplitude, period, grow, kind == kJitter,
                    kind == kWalk, kind == kTriangle, kind == kCosine);
    return t;
}

OffsetKind kindOfType(int type)
{
    switch (type) {
    case 0: case 1: case 2: return kJitter;
    case 28: case 29: case 30: return kTriangle;
    case 31: case 32: case 33: return kCosine;
    // Types 42, 43 and 44 arrive here and get the random walk.
    default: return kWalk;
    }
}

// Row d moves by -d[y]: pixel x takes the copy's pixel x + d.
void shiftRows(const Job &j, const int *table)
{
    // The old row is needed because pixels are overwritten in place: with d = -1, pixel 1 would
    // otherwise read pixel 0 after it had changed.
    std::vector<uint8> copy(std::size_t(j.w) * j.bpp);
    for (int y = 0; y < j.h; ++y) {
        const int d = table[y];
        if (d == 0) continue;
        uint8 *r = j.row(y);
        std::memcpy(copy.data(), r, copy.size());
        for (int x = 0; x < j.w; ++x) {
            const int sx = wrap1(i64(x) + d, j.w);
            if (j.indexed) {
                // A protected colour neither gives way nor spreads. r[x] can still be tested as
                // the old value because each x is written once.
                if (!j.prot[r[x]] && !j.prot[copy[sx]]) r[x] = copy[sx];
            } else {
                std::memcpy(r + i64(x) * 3, copy.data() + i64(sx) * 3, 3);
            }
        }
    }
}

// Column x moves by -d[x]; indexed columns are built in a buffer first.
void shiftColumns(const Job &j, const int *table)
{
    std::vector<uint8> col(std::size_t(j.h) * j.bpp), out(static_cast<std::size_t>(j.h));
    for (int x = 0; x < j.w; ++x) {
        const int d = table[x];
        if (d == 0) continue;
        for (int y = 0; y < j.h; ++y) std::memcpy(&col[std::size_t(y) * j.bpp], j.row(y) + i64(x) * j.bpp, j.bpp);
        for (int y = 0; y < j.h; ++y) {
            const int sy = wrap1(i64(y) + d, j.h);
            if (j.indexed) {
                // A protected source leaves the pixel's own colour in the buffer; protected
                // targets are left out when the buffer is written back below.
                out[y] = j.prot[col[sy]] ? col[y] : col[sy];
            } else {
                std::memcpy(j.row(y) + i64(x) * 3, &col[std::size_t(sy) * 3], 3);
            }
        }
        if (j.indexed)
            for (int y = 0; y < j.h; ++y)
                if (!j.prot[col[y]]) j.row(y)[x] = out[y];
    }
}

void displaceOne(const Job &j, int type)
{
    const OffsetKind kind = kindOfType(type);
    const bool rows = type == 0 || type == 28 || type == 31 || type == 42;
    if (rows) {
        // Shifting rows takes one offset per row, so the table is h long, while the width bounds
        // the amplitude and Y is the period. Shifting columns swaps these roles and uses X.
        const std::vector<int> t = offsetTable(j.h, j.T, j.w, j.Y, j.c3, kind);
        shiftRows(j, t.data());
    } else {
        const std::vector<int> t = offsetTable(j.w, j.T, j.h, j.X, j.c3, kind);
        shiftColumns(j, t.data());
    }
}

void displaceBoth(const Job &j, int type)
{
    // Sources can lie on any row, so the whole image is copied first; without memory for that the
    // image is left unchanged.
    pictol::detail::Buf copy(i64(j.h) * j.bpl);
    if (!copy.p) return;
    std::memcpy(copy.bytes(), j.pix, std::size_t(i64(j.h) * j.bpl));
    const OffsetKind kind = kindOfType(type);
    // The row table is built before the column table. Both may draw random numbers, so swapping
    // them would change a seeded run.
    const std::vector<int> rowT = offsetTable(j.h, j.T, j.w, j.Y, j.c3, kind);
    const std::vector<int> colT = offsetTable(j.w, j.T, j.h, j.X, j.c3, kind);
    for (int y = 0; y < j.h; ++y) {
        uint8 *r = j.row(y);
        const int dy = rowT[y];
        for (int x = 0; x < j.w; ++x) {
            // The offsets are chained: row y's offset picks column x1, that column's offset picks
            // row y1, and row y1's offset is then applied to the original x. If all row offsets
            // are 0 and every column offset is 2, the pixel comes from (x, y + 2).
            const int x1 = wrap1(i64(x) + dy, j.w);
            const int y1 = wrap1(i64(y) + colT[x1], j.h);
            const int x2 = wrap1(i64(x) + rowT[y1], j.w);
            const uint8 *s = copy.bytes() + i64(y1) * j.bpl + i64(x2) * j.bpp;
            if (j.indexed)
                r[x] = *s;
            else
                std::memcpy(r + i64(x) * 3, s, 3);
        }
    }
}

// ---------------------------------------------------------------- run filling

void fillRuns(const Job &j, int type)
{
    if (!j.indexed || j.fg == j.bg || j.prot[j.fg]) return;
    const bool alongRows = type == 3 || type == 5;
    const int L = alongRows ? j.w : j.h;
    // Longest run that is filled. Zero or less fills nothing, since a run has at least one pixel.
    const int n = std::min(alongRows ? j.X : j.Y, L);
    uint8 blocked[256] = {};
    const int count = std::clamp(j.img->colorCount(), 0, 256);
    for (int i = 0; i < count; ++i) blocked[i] = j.prot[i] ? 1 : 0;
    blocked[j.bg] = 1;
    // Types 3 and 4 measure runs made of blocked colours, that is protected ones or bg; types 5
    // and 6 measure the runs between them.
    const bool wantBlocked = type == 3 || type == 4;
    const int lines = alongRows ? j.h : j.w;
    std::vector<uint8> line(static_cast<std::size_t>(L));
    auto at = [&](int line0, int p) -> uint8 & {
        return alongRows ? j.row(line0)[p] : j.row(p)[line0];
    };
    for (int k = 0; k < lines; ++k) {
        // Runs are judged on a copy of the line, so pixels already set to fg do not alter the
        // tests that follow.
        for (int p = 0; p < L; ++p) line[p] = at(k, p);
        auto wanted = [&](int p) { return (blocked[line[p]] != 0) == wantBlocked; };
        // s is a position where a wanted run begins, its neighbour before it on the closed line
        // being unwanted. With 8 pixels and 0, 1 and 7 wanted, s is 7 and the run across the tile
        // edge is measured whole as 3.
        int s = -1;
        if (wanted(0) && !wanted(L - 1)) {
            s = 0;
        } else {
            for (int p = 1; p < L; ++p)
                if (wanted(p) && !wanted(p - 1)) {
                    s = p;
                    break;
                }
        }
        // No start means the line is wanted throughout or not at all, and such a line is left
        // alone.
        if (s < 0) continue;
        int i = 0;
        // The walk covers L positions from s and ends on an unwanted pixel, so no run is cut in
        // two by the end of the loop.
        while (i < L) {
            if (!wanted((s + i) % L)) {
                ++i;
                continue;
            }
            int len = 0;
            while (i + len < L && wanted((s + i + len) % L)) ++len;
            if (len <= n)
                for (int q = 0; q < len; ++q) at(k, (s + i + q) % L) = uint8(j.fg);
            i += len;
        }
    }
}

// ---------------------------------------------------------------- scatter

void scatterLine(const Job &j, int type)
{
    const bool rows = type == 7;
    const int L = rows ? j.w : j.h;   // along the line
    const int M = rows ? j.h : j.w;   // number of lines
    // A non-zero T replaces the X or Y window. Holding it to 0..L keeps the sources within one
    // length of the line, as wrap1() expects.
    int r = j.T != 0 ? j.T : (rows ? j.X : j.Y);
    r = std::clamp(r, 0, L);
    std::vector<uint8> line(std::size_t(L) * j.bpp), out(static_cast<std::size_t>(L));
    for (int k = 0; k < M; ++k) {
        const int window = j.c3 ? int(i64(k) * r / M) : r;
        const int half = window / 2;
        for (int p = 0; p < L; ++p)
            std::memcpy(&line[std::size_t(p) * j.bpp],
                        rows ? j.row(k) + i64(p) * j.bpp : j.row(p) + i64(k) * j.bpp, j.bpp);
        // The draw is centred on p, so a window of 20 reaches from -10 to +10. Sources wrap round
        // the line whatever the wrap option says.
        auto source = [&](int p) { return wrap1(i64(p) - half + (rnd() >> 2) % (window + 1), L); };
        for (int p = 0; p < L; ++p) {
            uint8 *dst = rows ? j.row(k) + i64(p) * j.bpp : j.row(p) + i64(k) * j.bpp;
            if (j.indexed) {
                // The source is drawn before protection is looked at, so protected pixels use up a
                // random number too and do not shift the sequence for the rest.
                const uint8 src = line[source(p)];
                if (rows) {
                    if (!j.prot[*dst] && !j.prot[src]) *dst = src;
                } else {
                    out[p] = j.prot[src] ? line[p] : src;
                }
            } else {
                unsigned sum[3] = {0, 0, 0};
                // A true-colour pixel is the mean of 32 draws, and the shift by 5 divides by 32:
                // the largest sum, 8160, gives 255.
                for (int n = 0; n < 32; ++n) {
                    const uint8 *s = &line[std::size_t(source(p)) * 3];
                    sum[0] += s[0], sum[1] += s[1], sum[2] += s[2];
                }
                dst[0] = uint8(sum[0] >> 5), dst[1] = uint8(sum[1] >> 5), dst[2] = uint8(sum[2] >> 5);
            }
        }
        if (j.indexed && !rows)
            for (int p = 0; p < L; ++p)
                if (!j.prot[line[p]]) j.row(p)[k] = out[p];
    }
}

// The disc scatter's offset list and its table of 8192 random list indices.
struct Disc {
    // Parallel lists: dx[k] and dy[k] form one offset, and the table holds values of k.
    std::vector<signed char> dx, dy;
    int table[8192];
    void build(int rx, int ry)
    {
        dx.clear();
        dy.clear();
        // An offset belongs to the disc when a * a + b * b <= rx * ry. Radii of 2 and 2 give 13
        // offsets, and radii of 0 still give the centre, so the remainder below never divides by
        // zero.
        const i64 lim = i64(rx) * ry;
        for (int a = -rx; a <= rx; ++a)
            for (int b = -ry; b <= ry; ++b)
                if (i64(a) * a + i64(b) * b <= lim) {
                    dx.push_back(static_cast<signed char>(a));
                    dy.push_back(static_cast<signed char>(b));
                }
        const i64 n = i64(dx.size());
        // The table is filled from the top down and takes 8192 draws per build; direction and
        // count are both part of what a seeded run repeats.
        for (int k = 8191; k >= 0; --k) table[k] = int(rndMod(n));
    }
};

void scatterDisc(const Job &j0, int x, int y, int w, int h)
{
    PictolImage &img = *j0.img;
    // A negative size stands for the whole width or height, and a negative origin cuts the part
    // outside: x = -5 with w = 20 leaves x = 0 and w = 15.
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
    w = int(std::min<i64>(w, i64(img.width()) - x));
    h = int(std::min<i64>(h, i64(img.height()) - y));
    if (w <= 0 || h <= 0) return;
    Job j = j0;
    j.w = w;
    j.h = h;
    // Offsets are signed bytes: both radii are held to 127.
    const int rx = std::clamp(j.X, 0, 127), ry = std::clamp(j.Y, 0, 127);
    auto disc = std::make_unique<Disc>();
    disc->build(rx, ry);
    std::vector<int> colIdx(std::size_t(w) + 2 * rx);
    std::vector<i64> rowOff(std::size_t(h) + 2 * ry);
    // An axis wraps only when the rectangle spans the image along it; otherwise reads beyond the
    // border repeat the border pixel.
    const bool wrapCols = j.wrap && w == img.width(), wrapRows = j.wrap && h == img.height();
    for (int k = -rx; k < w + rx; ++k)
        colIdx[k + rx] = wrapCols ? int(modp(k, w)) : std::clamp(k, 0, w - 1);
    // Row entries are byte offsets, already multiplied by the line length, whereas column entries
    // are pixel numbers that still need a factor of 3 in true colour.
    for (int k = -ry; k < h + ry; ++k)
        rowOff[k + ry] = (wrapRows ? modp(k, h) : std::clamp(k, 0, h - 1)) * j.bpl;
    // The shifted pointers let the loops index from -rx to w + rx - 1, and likewise for rows,
    // without adding the radius each time.
    const int *cols = colIdx.data() + rx;
    const i64 *rows = rowOff.data() + ry;
    PictolImageData *d = img.data();
    // Indexed images collect their changes in the pending list and true-colour ones in this
    // buffer, so a missing buffer matters only in the second case.
    pictol::detail::Buf out(j.indexed ? 0 : i64(h) * j.bpl);
    if (j.indexed) {
        if (!img.reservePendingWrites(2 * i64(ry) * w)) return;
        d->pendingCount = 0;
    } else if (!out.p) {
        return;
    }
    for (int yy = 0; yy < h; ++yy) {
        // With c3 the radii grow down the image: rx = 30 and h = 100 give 15 on row 50 and only
        // the centre on row 0. Each rebuild draws a fresh table.
        if (j.c3) {
            const int nrx = int(i64(rx) * yy / h), nry = int(i64(ry) * yy / h);
            disc->build(nrx, nry);
        }
        // One draw per row picks the starting place in the table; the pixels then step through it,
        // the mask leading from entry 8191 back to 0.
        unsigned long s = (unsigned long)rnd();
        const signed char *dxs = disc->dx.data(), *dys = disc->dy.data();
        const int *tab = disc->table;
        const i64 rowBase = i64(yy) * j.bpl;
        if (j.indexed) {
            // Changes wait in the list instead of going straight into the pixels, because the rows
            // below still read this row through the disc. Passing false applies just the middle
            // half of the list.
            if (d->pendingCount > i64(ry) * w) img.applyPendingWrites(j.prot, false);
            for (int xx = 0; xx < w; ++xx) {
                const int k = tab[s & 8191];
                ++s;
                const uint8 v = j.pix[rows[yy + dys[k]] + cols[xx + dxs[k]]];
                // Only the source colour is tested here; the protection table goes to
                // applyPendingWrites() together with the queued writes.
                if (!j.prot[v]) img.setPendingWrite(d->pendingCount++, rowBase + xx, v);
            }
        } else {
            uint8 *o = out.bytes() + rowBase;
            for (int xx = 0; xx < w; ++xx) {
                unsigned sum[3] = {0, 0, 0};
                for (int n = 0; n < 32; ++n) {
                    const int k = tab[s & 8191];
                    ++s;
                    const uint8 *q = j.pix + rows[yy + dys[k]] + i64(cols[xx + dxs[k]]) * 3;
                    sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
                }
                o[i64(xx) * 3] = uint8(sum[0] >> 5);
                o[i64(xx) * 3 + 1] = uint8(sum[1] >> 5);
                o[i64(xx) * 3 + 2] = uint8(sum[2] >> 5);
            }
        }
    }
    if (j.indexed) {
        img.applyPendingWrites(j.prot, true);
        img.freePendingWrites();
        d->pendingCount = 0;
    } else {
        // Rows go back only after the last one is computed, so each mean is taken from unfiltered
        // pixels. Just w * 3 bytes a row are copied, as the rest of a buffer row was not filled.
        for (int yy = 0; yy < h; ++yy)
            std::memcpy(j.row(yy), out.bytes() + i64(yy) * j.bpl, std::size_t(w) * 3);
    }
}

// ---------------------------------------------------------------- random palette colours

// A colour of the pool other than prev (the pool holds at least two).
int otherColour(const std::vector<int> &pool, int prev)
{
    for (int tries = 0; tries < 100000; ++tries) {
        const int c = pool[std::size_t(rndMod(i64(pool.size())))];
        if (c != prev) return c;
    }
    return pool[0] != prev ? pool[0] : pool[1];  // only a broken random source gets here
}

void randomColours(const Job &j, int type)
{
    if (!j.indexed) return;
    const std::vector<int> pool = colourPool(j);
    // Fewer than two usable colours would leave otherColour() nothing to switch to, so the filter
    // stops before its first draw.
    if (pool.size() < 2) return;
    const i64 count = i64(pool.size());
    const int lo = std::max(1, std::min(j.X, j.Y));
    // Lengths run from the smaller value up to one below the larger: X = 3 and Y = 7 give 3 to 6.
    // Equal values give a fixed length and no draw.
    const int span = std::max(1, std::max(j.X, j.Y)) - lo;
    auto size = [&]() { return span != 0 ? int(lo + rndMod(span)) : lo; };
    auto anyColour = [&]() { return pool[std::size_t(rndMod(count))]; };
    int prev = pool[0];
    auto paint = [&](int x, int y, int c) {
        uint8 &p = j.row(y)[x];
        if (!j.prot[p]) p = uint8(c);
    };
    // T chooses the layout: at zero or below single pixels or straight bands, above zero
    // rectangular blocks or separate segments on each line.
    if (j.T <= 0) {
        if (type == 10) {
            for (int y = 0; y < j.h; ++y)
                for (int x = 0; x < j.w; ++x)
                    if (!j.prot[j.row(y)[x]]) j.row(y)[x] = uint8(anyColour());
            return;
        }
        // Bands (type 11 over rows, type 12 a pattern row of columns).
        const int L = type == 11 ? j.h : j.w;
        std::vector<uint8> pattern(static_cast<std::size_t>(L));
        for (int p = 0; p < L;) {
            int c, len;
            if (j.X == 0 && j.Y == 0) {
                c = anyColour();
                len = 1;
            } else {
                // prev starts as pool[0], so the first band has some other colour, and
                // neighbouring bands differ from each other.
                c = otherColour(pool, prev);
                len = size();
            }
            for (int q = 0; q < len && p < L; ++q, ++p) pattern[p] = uint8(c);
            prev = c;
        }
        // One pattern is laid over every line, which is what makes the bands run straight through
        // the image; paint() leaves protected pixels out.
        for (int y = 0; y < j.h; ++y)
            for (int x = 0; x < j.w; ++x) paint(x, y, pattern[type == 11 ? y : x]);
        return;
    }
    const int bx = std::max(1, j.X), by = j.Y > 0 ? j.Y : 1;
    if (type == 10) {
        // Rounded up so that a partial block gets a colour too: w = 10 and bx = 4 give 3 blocks,
        // the last 2 pixels wide.
        const int blocks = int((i64(j.w) + bx - 1) / bx);
        std::vector<int> colours(static_cast<std::size_t>(blocks));
        for (int y0 = 0; y0 < j.h; y0 += by) {
            for (int b = 0; b < blocks; ++b) colours[b] = anyColour();
            for (int y = y0; y < j.h && y < i64(y0) + by; ++y)
                for (int x = 0; x < j.w; ++x) paint(x, y, colours[x / bx]);
            // Leaves before y0 += by can overflow when the block height is very large.
            if (i64(y0) + by > j.h) break;
        }
        return;
    }
    // Segments around each row (11) or column (12).
    const int L = type == 11 ? j.w : j.h;
    const int lines = type == 11 ? j.h : j.w;
    for (int k = 0; k < lines; ++k) {
        int c = anyColour();
        // Each line starts its segments at a random place and wraps round, so the seams do not
        // line up at the image edge.
        const int offset = int(rndMod(L));
        for (int covered = 0; covered < L;) {
            // A segment is compared only with the one before it, so the last may share its colour
            // with the first, which it meets on the closed line.
            if (covered > 0) c = otherColour(pool, prev);
            const int len = size();
            for (int q = 0; q < len && covered < L; ++q, ++covered) {
                const int p = wrap1(i64(offset) + covered, L);
                if (type == 11)
                    paint(p, k, c);
                else
                    paint(k, p, c);
            }
            prev = c;
        }
    }
}

// ---------------------------------------------------------------- shear, rotate, regroup

// Pixel p of the line takes the copy's pixel (p + s) modulo L; indexed lines
// respect both ends.
template <class At>
void shiftLine(const Job &j, int L, i64 s, std::vector<uint8> &copy, At at)
{
    // Brings s into 0..L - 1, so p + s stays below 2 L and the single subtraction in the loop is
    // enough. The copy must hold L pixels.
    s = modp(s, L);
    if (s == 0) return;
    for (int p = 0; p < L; ++p) std::memcpy(&copy[std::size_t(p) * j.bpp], at(p), j.bpp);
    for (int p = 0; p < L; ++p) {
        i64 q = p + s;
        if (q >= L) q -= L;
        const uint8 *src = &copy[std::size_t(q) * j.bpp];
        uint8 *dst = at(p);
        if (j.indexed) {
            if (!j.prot[*dst] && !j.prot[*src]) *dst = *src;
        } else {
            std::memcpy(dst, src, 3);
        }
    }
}

void shear(const Job &j, int type)
{
    std::vector<uint8> copy(std::size_t(std::max(j.w, j.h)) * j.bpp);
    if (type == 13 || type == 14) {
        for (int y = 0; y < j.h; ++y) {
            // Counted from the bottom, so the last row stays in place and the shift grows upwards.
            const i64 up = i64(j.h) - 1 - y;
            i64 s;
            // X moves one more pixel every X rows, Y alone spreads Y pixels over the height, and
            // otherwise the slant covers a full width. With h = 100 and Y = 20 the top row moves
            // by 20 * 99 / 100 = 19.
            if (j.X != 0)
                s = up / j.X;
            else if (j.Y != 0 && j.T == 0)
                s = i64(j.Y) * up / j.h;
            else
                s = i64(j.w) * up / j.h;
            // Multiplying by w - 1 turns the direction round modulo w: for w = 10 a shift of 3
            // becomes 27, which is 7, the same as -3.
            if (type == 14) s = modp(s, j.w) * (j.w - 1);
            if (j.T != 0) s = modp(s, j.w) * j.T;
            uint8 *r = j.row(y);
            shiftLine(j, j.w, s, copy, [&](int p) { return r + i64(p) * j.bpp; });
        }
        return;
    }
    // Types 15 and 16 do the same to columns, counted from the left, so column 0 stays in place.
    for (int x = 0; x < j.w; ++x) {
        i64 s;
        if (j.Y != 0)
            s = x / j.Y;
        else if (j.X != 0 && j.T == 0)
            s = i64(j.X) * x / j.w;
        else
            s = i64(j.h) * x / j.w;
        if (type == 16) s = modp(s, j.h) * (j.h - 1);
        if (j.T != 0) s = modp(s, j.h) * j.T;
        shiftLine(j, j.h, s, copy, [&](int p) { return j.row(p) + i64(x) * j.bpp; });
    }
}

void rotate(const Job &j, int type)
{
    if (type == 20 || type == 21) {
        const i64 step = j.X > 0 ? j.X : 1;
        // w * step - step equals -step modulo w, so type 21 turns the rows the opposite way to
        // type 20.
        const i64 s = type == 20 ? step : i64(j.w) * step - step;
        Job plain = j;
        static const uint8 none[256] = {};
        // A cleared protection table makes the whole row move as one; a rotation that held some
        // colours back would tear the pattern.
        plain.prot = none;
        std::vector<uint8> copy(std::size_t(j.w) * j.bpp);
        for (int y = 0; y < j.h; ++y) {
            uint8 *r = j.row(y);
            shiftLine(plain, j.w, s, copy, [&](int p) { return r + i64(p) * j.bpp; });
        }
        return;
    }
    const i64 step = j.Y > 0 ? j.Y : 1;
    const i64 s = modp(type == 22 ? step : i64(j.h) * step - step, j.h);
    pictol::detail::Buf copy(i64(j.h) * j.bpl);
    if (!copy.p) return;
    std::memcpy(copy.bytes(), j.pix, std::size_t(i64(j.h) * j.bpl));
    for (int y = 0; y < j.h; ++y)
        std::memcpy(j.row(y), copy.bytes() + modp(y + s, j.h) * j.bpl, std::size_t(j.w) * j.bpp);
}

void regroup(const Job &j, int type)
{
    const bool rows = type == 24 || type == 26;
    if (!rows && !j.indexed) return;
    const int step = rows ? j.Y : j.X;
    if (step < 2) return;
    const int L = rows ? j.h : j.w;
    const int q = L / step;
    std::vector<int> partner(static_cast<std::size_t>(L));
    // Gathers every step-th line into groups: L = 6 and step = 2 send 0, 1, 2, 3, 4, 5 to 0, 3, 1,
    // 4, 2, 5. The result stays below L.
    for (int p = 0; p < L; ++p) partner[p] = (p % step) * q + p / step;
    if (rows) {
        pictol::detail::Buf copy(i64(j.h) * j.bpl);
        if (!copy.p) return;
        std::memcpy(copy.bytes(), j.pix, std::size_t(i64(j.h) * j.bpl));
        const std::size_t n = std::size_t(j.w) * j.bpp;
        for (int y = 0; y < j.h; ++y) {
            // Type 24 writes to the partner row and type 26 reads from it, so one undoes the other
            // when step divides L.
            if (type == 24)
                std::memcpy(j.row(partner[y]), copy.bytes() + i64(y) * j.bpl, n);
            else
                std::memcpy(j.row(y), copy.bytes() + i64(partner[y]) * j.bpl, n);
        }
        return;
    }
    std::vector<uint8> copy(static_cast<std::size_t>(j.w));
    for (int y = 0; y < j.h; ++y) {
        uint8 *r = j.row(y);
        std::memcpy(copy.data(), r, copy.size());
        for (int x = 0; x < j.w; ++x) {
            if (type == 25)
                r[partner[x]] = copy[x];
            else
                r[x] = copy[partner[x]];
        }
    }
}

// ---------------------------------------------------------------- mirror strips

void mirrorStrips(const Job &j, int type)
{
    const bool across = type == 34;
    const int S = across ? j.w : j.h;
    const int n = across ? j.X : j.Y;
    auto strip = [&](int start, int z) {
        // Pairs are swapped from both ends towards the middle. An odd strip keeps its centre line,
        // and a size of 0 or 1 swaps nothing.
        for (int k = 0; k < z / 2; ++k) {
            const int a = start + k, b = start + z - 1 - k;
            if (across) {
                for (int y = 0; y < j.h; ++y) {
                    uint8 *r = j.row(y);
                    if (j.indexed) {
                        // A pair is exchanged only when both pixels are unprotected, so no colour
                        // is lost or doubled.
                        if (!j.prot[r[a]] && !j.prot[r[b]]) std::swap(r[a], r[b]);
                    } else {
                        std::swap_ranges(r + i64(a) * 3, r + i64(a) * 3 + 3, r + i64(b) * 3);
                    }
                }
            } else {
                uint8 *ra = j.row(a), *rb = j.row(b);
                if (j.indexed) {
                    for (int x = 0; x < j.w; ++x)
                        if (!j.prot[ra[x]] && !j.prot[rb[x]]) std::swap(ra[x], rb[x]);
                } else {
                    std::swap_ranges(ra, ra + i64(j.w) * 3, rb);
                }
            }
        }
    };
    if (j.T == 0) {
        // Here n is the strip size, at least 2 since a single line has no mirror. Lines left over
        // at the end that do not fill a strip stay as they are.
        const int z = std::max(2, n);
        for (i64 start = 0; start + z <= S; start += z) strip(int(start), z);
        return;
    }
    if (n < 1) return;
    // Exactly n strips share the length; a strip of size 0 changes nothing.
    int start = 0;
    for (int k = 0; k < n; ++k) {
        // Dividing what is left by the strips left spreads the remainder: a length of 10 in 3
        // strips gives 3, 3 and 4.
        const int z = (S - start) / (n - k);
        if (start + z > S) break;
        strip(start, z);
        start += z;
    }
}

// ---------------------------------------------------------------- growing walkers

void growWalkers(const Job &j, int type)
{
    if (!j.indexed) return;
    // T is the number of walkers per thousand pixels: T = 5 on 200 x 100 pixels gives 100. The
    // clamp allows at least 10 and at most five million.
    const i64 want = i64(j.T) * j.w * j.h / 1000;
    const i64 N = std::clamp<i64>(want, 10, 5000000);
    // Types 36 to 38 start a walker only where the whole 3 x 3 block is free of fg and bg; types
    // 39 to 41 ask that of the starting pixel alone.
    const bool clearBlock = type <= 38;
    const int touch = (type - 36) % 3;  // 0 any, 1 sides, 2 corners
    // The order of the moves matters to seeded runs, because three random bits pick one by its
    // position.
    static const int kMoves[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    static const int kSides[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    static const int kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const uint8 fg = uint8(j.fg), bg = uint8(j.bg);
    auto step = [](int a, int da, int n) {
        a += da;
        return a < 0 ? a + n : (a >= n ? a - n : a);
    };
    auto marked = [&](int x, int y) {
        const uint8 v = j.row(y)[x];
        return v == fg || v == bg;
    };
    for (i64 k = 0; k < N; ++k) {
        int x = int(rndMod(j.w));
        int y = int(rndMod(j.h));
        bool clear = true;
        if (clearBlock) {
            for (int dy = -1; dy <= 1 && clear; ++dy)
                for (int dx = -1; dx <= 1 && clear; ++dx)
                    if (marked(step(x, dx, j.w), step(y, dy, j.h))) clear = false;
        } else {
            clear = !marked(x, y);
        }
        if (!clear) continue;
        // A walker has ten steps to come next to an fg or bg pixel. It then paints its own pixel
        // and ends; without contact it leaves no trace. Painted pixels count as marked, so later
        // walkers attach to them and the shapes grow.
        for (int s = 0; s < 10; ++s) {
            const int m = int(rnd() & 7);
            x = step(x, kMoves[m][0], j.w);
            y = step(y, kMoves[m][1], j.h);
            bool hit = false;
            if (touch == 0) {
                for (const auto &o : kMoves) hit = hit || marked(step(x, o[0], j.w), step(y, o[1], j.h));
            } else {
                for (const auto &o : (touch == 1 ? kSides : kCorners))
                    hit = hit || marked(step(x, o[0], j.w), step(y, o[1], j.h));
            }
            if (hit) {
                uint8 &p = j.row(y)[x];
                if (!j.prot[p]) p = fg;
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- inner contour band

void innerContourBand(const Job &j)
{
    if (!j.indexed) return;
    PictolImage &img = *j.img;
    const int lo = std::max(2, std::min(30, std::min(j.X, j.Y)));
    const int hi = std::max(2, std::min(30, std::max(j.X, j.Y)));
    // Radii of 4 and 8 give 4 to 7, and equal values give a fixed radius without a draw.
    const int r = lo != hi ? int(lo + rndMod(hi - lo)) : lo;
    // Colour of the band; c1 replaces it with a random unprotected one when the pool has at least
    // two.
    int k = j.fg;
    if (j.c1) {
        const std::vector<int> pool = colourPool(j);
        if (pool.size() >= 2) k = pool[std::size_t(rndMod(i64(pool.size())))];
    }
    const int w = j.w, h = j.h;
    const bool wrapCols = j.wrap && w == img.width(), wrapRows = j.wrap;
    std::vector<int> colIdx(std::size_t(w) + 2 * r), rowIdx(std::size_t(h) + 2 * r);
    for (int q = -r; q < w + r; ++q) colIdx[q + r] = wrapCols ? int(modp(q, w)) : std::clamp(q, 0, w - 1);
    for (int q = -r; q < h + r; ++q) rowIdx[q + r] = wrapRows ? int(modp(q, h)) : std::clamp(q, 0, h - 1);
    const int s = j.T != 0 ? j.T : 1;
    int t;
    if (!j.c2) {
        // t is the depth next to the contour that the band leaves out: r = 10 and s = 3 give 7, so
        // the band covers distances above 7 and up to 10.
        t = std::max(1, r - s);
    } else {
        t = int(r - 1 - rndMod(s));
        // The redraw may fall below 1 as well; a thickness stays at least 1.
        t = t <= 1 ? 1 : std::max<int>(1, int(r - 1 - rndMod(s)));
    }
    // Distances are compared as squares throughout, so no roots are needed.
    const i64 limit = i64(t) * t;
    const i64 r2 = i64(r) * r;
    // One row queues at most w writes and the loop below flushes above 4 * w * r, so the list
    // stays within the 8 * w * r reserved here.
    if (!img.reservePendingWrites(8 * i64(w) * r)) return;
    PictolImageData *d = img.data();
    d->pendingCount = 0;

    // For every row of the image and every column k of the row extended by r
    // on both sides (through the column table), the distance to the nearest
    // column of another colour, capped at r + 1. The search below then only
    // needs one look per row of the disc: the nearest differing pixel of a
    // row is either straight above/below or at the end of the run there.
    const int ext = w + 2 * r;
    // r is at most 30, so the cap and each stored distance fit in a byte.
    const uint8 cap = uint8(r + 1);
    std::vector<uint8> near(std::size_t(h) * ext);
    std::vector<uint8> line(static_cast<std::size_t>(ext));
    auto rebuildRow = [&](int yy) {
        const uint8 *src = j.row(yy);
        for (int q = 0; q < ext; ++q) line[q] = src[colIdx[q]];
        uint8 *nr = &near[std::size_t(yy) * ext];
        int last = -1000;  // position of the last change seen from the left
        // The first pass measures to the nearest change on the left, the second takes the smaller
        // of that and the right. In A A B B B A, position 3 is 2 from the A at position 1 and 2
        // from the one at 5. The far starting values of last exceed the cap when there is no
        // change.
        for (int q = 0; q < ext; ++q) {
            if (q > 0 && line[q] != line[q - 1]) last = q - 1;
            nr[q] = uint8(std::min<int>(cap, q - last));
        }
        last = 1 << 20;
        for (int q = ext - 1; q >= 0; --q) {
            if (q < ext - 1 && line[q] != line[q + 1]) last = q + 1;
            nr[q] = uint8(std::min<int>(nr[q], std::min<int>(cap, last - q)));
        }
    };
    for (int yy = 0; yy < h; ++yy) rebuildRow(yy);
    // Row order of the search: 0, -1, +1, -2, +2, ...
    std::vector<int> dys;
    dys.push_back(0);
    // Rows must come in order of growing distance, since the search stops at the first one too far
    // away to improve the result.
    for (int q = 1; q <= r; ++q) dys.push_back(-q), dys.push_back(q);

    for (int y = 0; y < h; ++y) {
        if (d->pendingCount > 4 * i64(w) * r) {
            // The applied middle half touched a run of rows already passed.
            const i64 n = d->pendingCount;
            // The span is read before the flush changes the list. Writes are queued in raster
            // order, so the middle half covers one run of rows, whose distances are now out of
            // date: with n = 8 it is entries 2 to 5.
            const i64 first = d->pendingOffsets[n / 4], lastOff = d->pendingOffsets[n / 4 + n / 2 - 1];
            img.applyPendingWrites(j.prot, false);
            for (i64 yy = first / j.bpl; yy <= lastOff / j.bpl && yy < h; ++yy) rebuildRow(int(yy));
        }
        const uint8 *rowY = j.row(y);
        for (int x = 0; x < w; ++x) {
            const uint8 v = rowY[x];
            if (v == k || j.prot[v]) continue;
            // Starts just above the limit, so a value still above r2 afterwards means no other
            // colour lies within reach.
            i64 best = r2 + 1;
            for (int dy : dys) {
                const i64 dy2 = i64(dy) * dy;
                if (dy2 >= best) break;
                const int yy = rowIdx[y + dy + r];
                const uint8 *rr = j.row(yy);
                i64 d2;
                if (rr[colIdx[x + r]] != v) {
                    // The pixel straight above or below already differs, so the distance is purely
                    // vertical; no column in that row can be nearer.
                    d2 = dy2;
                } else {
                    const int dx = near[std::size_t(yy) * ext + x + r];
                    if (dx > r) continue;
                    d2 = i64(dx) * dx + dy2;
                }
                if (d2 <= r2 && d2 < best) best = d2;
            }
            // Pixels deeper inside than r keep their colour.
            if (best > r2) continue;
            const i64 off = i64(y) * j.bpl + x;
            // With r = 10 and t = 7 a pixel at distance 8 has 64 > 49 and takes k, while one at
            // distance 5 takes bg, unless c1 is set or k is bg itself.
            if (best > limit)
                img.setPendingWrite(d->pendingCount++, off, unsigned(k));
            else if (!(k == j.bg || j.c1))
                img.setPendingWrite(d->pendingCount++, off, unsigned(j.bg));
        }
    }
    img.applyPendingWrites(j.prot, true);
    img.freePendingWrites();
    d->pendingCount = 0;
}

// ---------------------------------------------------------------- gradients

void gradient(const Job &j, int type)
{
    const bool across = type == 46;
    // Only the colour bits are compared and mixed; the top byte is cut off.
    const unsigned fgc = unsigned(j.fg) & 0xFFFFFFu, bgc = unsigned(j.bg) & 0xFFFFFFu;
    if (j.indexed ? j.fg == j.bg : fgc == bgc) return;
    // Number of palette steps from fg to bg, used as a divisor below; equal colours have already
    // returned, so it is at least 1.
    const int dist = j.indexed ? std::abs(j.fg - j.bg) : 1;
    const int step = j.fg < j.bg ? 1 : -1;
    int S = across ? j.w : j.h;
    // With c3 the gradient runs to bg in the first half and back to fg in the second.
    if (j.c3) S /= 2;
    if (j.c3 && S == 0) return;
    // A ramp through the palette needs at least one pixel for each index step; otherwise unit
    // below would be 0.
    if (j.indexed && j.c1 && S < dist) return;
    const int L = across ? j.w : j.h;
    std::vector<i64> tilt;
    if (j.T != 0) {
        const int n = across ? j.h : j.w;
        // The tilt moves the gradient's start from line to line; T = 45 adds up to one full length
        // across the other side of the image.
        tilt.resize(static_cast<std::size_t>(n));
        for (int q = 0; q < n; ++q)
            tilt[q] = across ? i64(q) * j.w * j.T / (45 * i64(j.h)) : i64(q) * j.h * j.T / (45 * i64(j.w));
    }
    // Index results stay on the ramp between fg and bg.
    const int lowIdx = std::min(j.fg, j.bg), highIdx = std::max(j.fg, j.bg);
    // The dither may add one step past the end: from fg 3 to bg 7, q = 4 and e = 1 give 8, which
    // is held at 7.
    auto ramp = [&](int base, int sgn, int qe) { return uint8(std::clamp(base + sgn * qe, lowIdx, highIdx)); };
    auto channelMix = [&](i64 num, i64 den, int shift) {
        const int a = int((fgc >> shift) & 255), b = int((bgc >> shift) & 255);
        return uint8(a + (b - a) * num / den);
    };
    const bool radial = j.X != 0 && j.Y != 0;
    if (!radial) {
        if (S <= 0) return;
        const int unit = j.indexed && j.c1 ? S / dist : 1;
        for (int y = 0; y < j.h; ++y) {
            uint8 *r = j.row(y);
            for (int x = 0; x < j.w; ++x) {
                const int along = across ? x : y;
                i64 pos = along;
                if (!tilt.empty()) pos = modp(along + tilt[across ? y : x], L);
                if (j.indexed) {
                    if (j.prot[r[x]]) continue;
                    const bool back = j.c3 && pos >= S;
                    const i64 p = back ? pos - S : pos;
                    if (j.c1) {
                        // q is the whole number of steps reached, and e adds one more at random,
                        // more often towards the next step. For dist = 4, S = 100 and p = 30, q is
                        // 1 and 5 pixels are past its start, so 6 draws of 25 take the next index.
                        const i64 q = i64(dist) * p / S;
                        const int e = rndMod(unit) <= p - i64(S) * q / dist ? 1 : 0;
                        r[x] = back ? ramp(j.bg, -step, int(q + e)) : ramp(j.fg, step, int(q + e));
                    } else if (!back) {
                        // Without c1 only the two end colours appear, mixed by chance: at p = 30
                        // of 100 the draws 31 to 99 give fg, 69 in 100.
                        r[x] = uint8(rndMod(S) > p ? j.fg : j.bg);
                    } else {
                        r[x] = uint8(rndMod(S) > p ? j.bg : j.fg);
                    }
                } else {
                    uint8 *q = r + i64(x) * 3;
                    for (int c = 0; c < 3; ++c) {
                        const int shift = 16 - 8 * c;
                        if (j.c3 && pos >= S) {
                            const int a = int((fgc >> shift) & 255), b = int((bgc >> shift) & 255);
                            q[c] = uint8(b - ((i64(b - a) * pos - i64(b - a) * S) / S));
                        } else {
                            q[c] = channelMix(pos, S, shift);
                        }
                    }
                }
            }
        }
        return;
    }
    // X and Y together set the ring length as a diagonal: 30 and 40 give 50.
    const int R = int(std::sqrt(double(i64(j.X) * j.X + i64(j.Y) * j.Y)));
    if (R <= 0) return;
    const int unit = R / dist;
    if (j.indexed && j.c1 && unit < 1) return;
    // D is the ring length cut to whole steps: R = 50 and dist = 4 give unit 12 and D = 48, so dd
    // % unit is also the position within the current step.
    const i64 D = i64(unit) * dist;
    for (int y = 0; y < j.h; ++y) {
        uint8 *r = j.row(y);
        const i64 cy = i64(j.h / 2) - y;
        for (int x = 0; x < j.w; ++x) {
            const i64 cx = i64(j.w / 2) - x;
            const i64 dd = i64(std::sqrt(double(cx * cx + cy * cy)));
            if (j.indexed) {
                if (j.prot[r[x]]) continue;
                if (j.c1) {
                    const i64 q = (dd % D) / unit;
                    const int e = rndMod(unit) <= dd % unit ? 1 : 0;
                    // Every second ring runs backwards, so colours meet at the ring borders
                    // instead of jumping from bg to fg.
                    if (j.c3 && dd % (2 * D) >= D)
                        r[x] = ramp(j.bg, -step, int(q + e));
                    else
                        r[x] = ramp(j.fg, step, int(q + e));
                } else if (!j.c3) {
                    r[x] = uint8(rndMod(R) > dd % R ? j.fg : j.bg);
                } else {
                    const i64 m = dd % (2 * i64(R));
                    if (m < R)
                        r[x] = uint8(m < rndMod(R) ? j.fg : j.bg);
                    else
                        r[x] = uint8(m < rndMod(R) + R ? j.bg : j.fg);
                }
            } else {
                i64 t = dd % R;
                if (j.c3) {
                    const i64 m = dd % (2 * i64(R));
                    // Mirrors the second ring onto the first: with R = 50, m = 49 and m = 50 both
                    // give 49, and m = 99 gives 0.
                    t = m < R ? m : 2 * i64(R) - 1 - m;
                }
                uint8 *q = r + i64(x) * 3;
                for (int c = 0; c < 3; ++c) q[c] = channelMix(t, R, 16 - 8 * c);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- offset table

void makeOffsetTable(int *table, int n, int amplitude, int maxAmplitude, int period, bool grow,
                     bool jitter, bool walk, bool triangle, bool cosine)
{
    if (!table || n <= 0) return;
    // An amplitude of 0 asks for the largest allowed, and anything above that is cut to it.
    i64 amp = amplitude == 0 ? maxAmplitude : std::min(amplitude, maxAmplitude);
    if (amp < 0) amp = 0;
    // walkStep() takes a remainder by the period, so 0 becomes 1.
    const i64 per = period == 0 ? 1 : period;
    i64 v = walk ? (rnd() >> 2) % (amp + 1) - amp / 2 : 0;
    int d = 1;
    // The walk's step and its bounce inside +-m/2.
    auto walkStep = [&](i64 m, i64 count) {
        // The direction is drawn anew every per steps and kept in between, so longer periods give
        // longer slopes.
        if (count % per == 0) d = (rnd() & 1) ? 1 : -1;
        v += d;
        if (m == 0) {
            v = 0;
            return;
        }
        // Stepping past the edge turns the walk round and puts it one inside: with m = 10, going
        // from 5 to 6 ends at 4, heading down.
        if (v < -(m / 2)) {
            d = -d;
            v += 2;
        }
        if (v > m / 2) {
            d = -d;
            v -= 2;
        }
    };
    for (int i = 0; i < n; ++i) {
        // A growing table starts at amplitude 0 and widens in proportion to i.
        const i64 m = grow ? amp * i / n : amp;
        if (walk) {
            walkStep(m, i);
        } else if (jitter) {
            v = (rnd() >> 2) % (m + 1) - m / 2;
            // An offset equal to the previous one is drawn once more, which makes repeats rarer
            // without ruling them out.
            if (i > 0 && v == table[i - 1]) v = (rnd() >> 2) % (m + 1) - m / 2;
        } else if (triangle) {
            // The period counts quarter waves over the table. With n = 100, m = 10 and period 4
            // the values go from 5 at i = 0 through 0 at 25 to -5 at 50. The test on m avoids a
            // remainder by zero.
            v = m != 0 ? std::abs(((per * i * m) / (2 * i64(n))) % (2 * m) - m) - m / 2 : 0;
        } else if (cosine) {
            v = i64(std::cos(double(per) * i * std::numbers::pi * 0.5 / n) * double(m) + 0.5);
        }
        table[i] = int(v);
    }
    // The image repeats as a tile, so the last offset of a walk should meet the first. When they
    // are more than 1 apart the walk goes on from the end and overwrites the table from its start,
    // until the next old entry is within 1 or ten rounds have passed.
    if (walk && !grow && std::abs(table[0] - v) > 1) {
        const i64 steps = 10 * i64(n);
        for (i64 jj = 0; jj < steps; ++jj) {
            walkStep(amp, jj);
            table[jj % n] = int(v);
            if (std::abs(table[(jj + 1) % n] - v) <= 1) break;
        }
    }
}

// ---------------------------------------------------------------- the engine

void PictolImage::applyFilter(const uint8 *protect, bool wrap, int type, int fg, int bg, int spinX,
                              int spinY, int spinThird, bool check1, bool check2, bool check3)
{
    applyFilter(0, 0, width(), height(), protect, wrap, type, fg, bg, spinX, spinY, spinThird,
                check1, check2, check3);
}

void PictolImage::applyFilter(int x, int y, int w, int h, const uint8 *protect, bool wrap, int type,
                              int fg, int bg, int spinX, int spinY, int spinThird, bool check1,
                              bool check2, bool check3)
{
    // Null images, pixel types other than indexed and 24-bit, and numbers outside 0 to 104 are
    // left unchanged.
    if (isNull() || (d->type != 1 && d->type != 2) || type < 0 || type > 104) return;
    const bool indexed = d->type == 1;
    uint8 prot[256] = {};
    // A given table must have 256 entries. Without one, or on a 24-bit image, nothing is protected
    // and the filters can read prot without a null test.
    if (indexed && protect) std::memcpy(prot, protect, 256);
    // Width and height start at 0 and are filled in below once the requested size is limited.
    Job j{this, d->pixels, d->bytesPerLine, 0, 0, indexed, indexed ? 1 : 3, prot, wrap,
          // Palette indices are bytes.
          indexed ? (fg & 255) : fg, indexed ? (bg & 255) : bg, spinX, spinY, spinThird,
          check1, check2, check3};
    // Dispatched before the size check because scatterDisc() clips for itself and takes a negative
    // size as the full extent, which the check below would turn away.
    if (type == 9) {
        scatterDisc(j, x, y, w, h);
        return;
    }
    j.w = std::min(w, width());
    j.h = std::min(h, height());
    if (j.w <= 0 || j.h <= 0) return;
    switch (type) {
    case 0: case 1: case 28: case 29: case 31: case 32: case 42: case 43:
        displaceOne(j, type);
        break;
    case 2: case 30: case 33: case 44:
        displaceBoth(j, type);
        break;
    case 3: case 4: case 5: case 6:
        fillRuns(j, type);
        break;
    case 7: case 8:
        scatterLine(j, type);
        break;
    case 10: case 11: case 12:
        randomColours(j, type);
        break;
    case 13: case 14: case 15: case 16:
        shear(j, type);
        break;
    case 17:
        for (int yy = 0; yy < j.h; ++yy) {
            uint8 *r = j.row(yy);
            for (int xx = 0; xx < j.w; ++xx) {
                if (!indexed)
                    putRgb(r + i64(xx) * 3, unsigned(fg));
                else if (!prot[r[xx]])
                    r[xx] = uint8(j.fg);
            }
        }
        break;
    case 20: case 21: case 22: case 23:
        rotate(j, type);
        break;
    case 24: case 25: case 26: case 27:
        regroup(j, type);
        break;
    case 34: case 35:
        mirrorStrips(j, type);
        break;
    case 36: case 37: case 38: case 39: case 40: case 41:
        growWalkers(j, type);
        break;
    case 45:
        innerContourBand(j);
        break;
    case 46: case 47:
        gradient(j, type);
        break;
    default:
        // Numbers that have neither a case above nor a place in these ranges, such as 18, 48 or
        // 62, do nothing.
        if ((type >= 50 && type <= 61) || (type >= 70 && type <= 81) || type >= 90)
            pictol::detail::placeShapes(this, j.w, j.h, prot, type, j.fg, j.bg, spinX, spinY,
                                        spinThird, check1, check2, check3);
        break;
    }
}
