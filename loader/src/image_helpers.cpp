// Image and colour helpers shared by the programs: real-zoom rendering,
// contrast stretch, RGBA collapse, self-avoiding random points, repeat seam
// measure, HSL and L*a*b* conversions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qload_colour.h"

namespace {

inline unsigned char clampByte(int v) { return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Non-negative remainder, so a tiled source repeats in both directions.
inline int64_t wrapMod(int64_t v, int64_t m) {
    // The % operator keeps the sign of the dividend: -1 % 5 is -1, which becomes 4, the last
    // position of the tile.
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// 8192ths of a source pixel per output pixel, kept in the range the 16-bit
// jitter tables and 64-bit positions can carry.
int64_t renderStep(int mul, int div, float zoom) {
    // With mul 1, div 1 and zoom 2 the step is 4096, half a source pixel for each output pixel.
    long double step = 8192.0L * (long double)mul / ((long double)div * (long double)zoom);
    if (!std::isfinite((double)step) || step < 0) return -1;
    if (step > (long double)INT32_MAX) step = INT32_MAX;
    return (int64_t)step;
}

}  // namespace

// Renders a band of the tiled source by point sampling at jittered positions. Format 1 takes one
// sample per pixel and writes a byte index; the other formats add up 32 samples and write their
// average colour. Unusable arguments return before dst is touched.
extern "C" void renderRealImg(unsigned char *dst, int dstStride, int dstFormat, int xStart, int yStart, int width,
                              int rows, int yRef, int xDiv, int yDiv, const unsigned char *src, int srcStride,
                              int srcWidth, int srcHeight, int srcKind, const unsigned char *palette, int xMul,
                              int yMul, float zoom) {
    if (!dst || !src || width <= 0 || rows <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    if (dstFormat < 1 || dstFormat > 4 || srcKind < 0 || srcKind > 2) return;
    // Indexed data needs the palette when colours are wanted; for format 1 the indices are copied
    // as they are.
    if (srcKind == 1 && dstFormat != 1 && !palette) return;
    // Written as a negated comparison so that a NaN zoom is refused as well.
    if (xDiv == 0 || yDiv == 0 || !(zoom > 0.0f)) return;
    const int64_t xStep = renderStep(xMul, xDiv, zoom);
    const int64_t yStep = renderStep(yMul, yDiv, zoom);
    if (xStep < 0 || yStep < 0) return;

    constexpr int kJitter = 2048;
    uint16_t xJitter[kJitter], yJitter[kJitter];
    for (int i = 0; i < kJitter; i++) {
        // The jitter spreads samples across the source area that one output pixel covers: with a
        // step of 4096 the offsets run from 0 to 4095.
        xJitter[i] = (uint16_t)(int64_t)(drand48() * (double)xStep);
        yJitter[i] = (uint16_t)(int64_t)(drand48() * (double)yStep);
    }
    // Source rows counted from the bottom. On the heap: a tall source must
    // not be able to overflow the stack.
    std::vector<const unsigned char *> rowTable((size_t)srcHeight);
    for (int j = 0; j < srcHeight; j++) rowTable[(size_t)j] = src + (int64_t)(srcHeight - 1 - j) * srcStride;

    // Bilevel sources take the row jitter one table entry after the column jitter; other sources
    // use the same entry for both.
    const int yJitterShift = srcKind == 0 ? 1 : 0;
    for (int r = rows - 1; r >= 0; r--) {
        const int64_t y = (int64_t)yStart + r;
        // Output rows count downwards while rowTable counts source rows from the bottom, hence the
        // subtraction. The position may be negative, which wrapMod handles.
        const int64_t yPos = ((int64_t)yRef - y) * yStep;
        // A random starting entry for each row keeps the jitter sequence from lining up between
        // rows. Masking works as a remainder because kJitter is a power of two.
        unsigned k = (unsigned)(int)(drand48() * kJitter) & (kJitter - 1);
        unsigned char *out = dst + (int64_t)r * dstStride;

        // One sample: the source pixel under sample index k at column position xPos.
        auto sampleRow = [&](unsigned kk) -> const unsigned char * {
            unsigned ky = (kk + yJitterShift) & (kJitter - 1);
            // Shifting by 13 divides by the 8192 units of a source pixel. It rounds down for
            // negative positions too, so the tile has no double-width pixel at zero.
            return rowTable[(size_t)wrapMod((yJitter[ky] + yPos) >> 13, srcHeight)];
        };
        auto sampleCol = [&](unsigned kk, int64_t xPos) -> int64_t {
            return wrapMod((xJitter[kk] + xPos) >> 13, srcWidth);
        };

        if (dstFormat == 1) {
            for (int i = 0; i < width; i++) {
                const int64_t xPos = ((int64_t)xStart + i) * xStep;
                const unsigned char *row = sampleRow(k);
                const int64_t col = sampleCol(k, xPos);
                k = (k + 1) & (kJitter - 1);
                // A set bit becomes index 255 and a clear one 254, most significant bit first. The
                // colour formats below show the same bits as black and white.
                if (srcKind == 0)
                    out[i] = (row[col >> 3] & (0x80 >> (col & 7))) ? 255 : 254;
                else
                    out[i] = row[col];  // kind 2 data is read as indices here
            }
            continue;
        }
        for (int i = 0; i < width; i++) {
            const int64_t xPos = ((int64_t)xStart + i) * xStep;
            unsigned sr = 0, sg = 0, sb = 0;
            for (int s = 0; s < 32; s++) {
                const unsigned char *row = sampleRow(k);
                const int64_t col = sampleCol(k, xPos);
                k = (k + 1) & (kJitter - 1);
                if (srcKind == 0) {
                    unsigned v = (row[col >> 3] & (0x80 >> (col & 7))) ? 0 : 255;
                    sr += v, sg += v, sb += v;
                } else if (srcKind == 1) {
                    const unsigned char *p = palette + 3 * row[col];
                    sr += p[0], sg += p[1], sb += p[2];
                } else {
                    const unsigned char *p = row + 3 * col;
                    sr += p[0], sg += p[1], sb += p[2];
                }
            }
            if (dstFormat == 2) {
                // A sum of 32 samples reaches 32 * 255 = 8160. Shifting by 8 leaves 5 bits for red
                // and blue (at most 31). For green, 8160 >> 2 is 2040, and clearing the low five
                // bits leaves 2016, which is 63 already in place at bit 5. White gives 0xFFFF.
                uint16_t w = (uint16_t)(((sr >> 8) << 11) | ((sg >> 2) & ~31u) | (sb >> 8));
                memcpy(out + 2 * i, &w, 2);
            } else if (dstFormat == 3) {
                // Dividing by 32 turns the sum into the average, at most 8160 >> 5 = 255.
                out[3 * i] = (unsigned char)(sr >> 5);
                out[3 * i + 1] = (unsigned char)(sg >> 5);
                out[3 * i + 2] = (unsigned char)(sb >> 5);
            } else {
                uint32_t w = ((sr >> 5) << 16) | ((sg >> 5) << 8) | (sb >> 5);
                // memcpy stores the word in native byte order without asking for an aligned
                // destination.
                memcpy(out + 4 * i, &w, 4);
            }
        }
    }
}

// Stretches each colour channel to the full 0 to 255 range in two passes: find the extremes, then
// map through a table. For type 1 the palette changes and the pixels stay; otherwise the pixels
// change in place.
extern "C" void contrastStretch(unsigned char *data, int stride, int type, int width, int height,
                                unsigned char *palette) {
    if (!data || width <= 0 || height <= 0) return;
    if (type == 1 && !palette) return;
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    // Type 7 has four bytes per pixel. The loops handle the first three, so the fourth is left as
    // it was.
    const int bpp = type == 7 ? 4 : 3;
    if (type == 1) {
        // Palette entries that no pixel uses must not widen the range, so the occurring indices
        // are collected first.
        bool used[256] = {};
        for (int y = 0; y < height; y++) {
            const unsigned char *row = data + (int64_t)y * stride;
            for (int x = 0; x < width; x++) used[row[x]] = true;
        }
        for (int i = 0; i < 256; i++)
            if (used[i])
                for (int c = 0; c < 3; c++) {
                    lo[c] = std::min(lo[c], (int)palette[3 * i + c]);
                    hi[c] = std::max(hi[c], (int)palette[3 * i + c]);
                }
    } else {
        for (int y = 0; y < height; y++) {
            const unsigned char *p = data + (int64_t)y * stride;
            for (int x = 0; x < width; x++, p += bpp)
                for (int c = 0; c < 3; c++) {
                    lo[c] = std::min(lo[c], (int)p[c]);
                    hi[c] = std::max(hi[c], (int)p[c]);
                }
        }
    }
    int range[3];
    for (int c = 0; c < 3; c++) {
        range[c] = hi[c] - lo[c];
        // One flat channel leaves the whole image unchanged, even if the others could be
        // stretched. This runs before any write and also keeps the division below from dividing by
        // zero.
        if (range[c] == 0) return;
    }
    // With extremes 50 and 150, the value 100 maps to 50 * 255 / 100 = 127.5, stored as 127.
    unsigned char table[3][256];
    for (int c = 0; c < 3; c++)
        for (int v = 0; v < 256; v++)
            // Low 8 bits, as for palette entries of indices that do not occur.
            table[c][v] = (unsigned char)(int)((double)(v - lo[c]) * 255.0 / (double)range[c]);
    if (type == 1) {
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++) palette[3 * i + c] = table[c][palette[3 * i + c]];
        return;
    }
    for (int y = 0; y < height; y++) {
        unsigned char *p = data + (int64_t)y * stride;
        for (int x = 0; x < width; x++, p += bpp)
            for (int c = 0; c < 3; c++) p[c] = table[c][p[c]];
    }
}

// Turns four-byte pixels into tightly packed three-byte ones within the same block, then shrinks
// the block. The caller must go on with the returned pointer, since realloc may move the data, and
// with the new stride. Transparent parts are blended with white, or with a grey checkerboard.
extern "C" unsigned char *collapseRGBA(unsigned char *pixels, int width, int height, int *stride, int checker) {
    if (!pixels || !stride) return pixels;
    const int64_t inStride = *stride;
    // The write pointer runs on without row padding. With input rows of at least four bytes per
    // pixel it does not pass the read pointer, so working forwards overwrites just bytes already
    // used.
    unsigned char *out = pixels;
    for (int y = 0; y < height; y++) {
        const unsigned char *in = pixels + (int64_t)y * inStride;
        for (int x = 0; x < width; x++, in += 4, out += 3) {
            // Alpha is read before any output byte is written, because the output may overlap the
            // pixel.
            const int a = in[3];
            if (a == 255) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
                continue;
            }
            if (checker) {
                // Squares of 8 by 8 pixels alternate: the one at the top left is 153, its
                // neighbour starting at x = 8 is 102.
                const int s = ((x / 8 + y / 8) & 1) ? 102 : 153;
                // Full transparency is a case of its own because the shift divides by 256: (255 *
                // 153) >> 8 would give 152 instead of 153. For alpha 128 over 153, a value of 200
                // gives (127 * 153 + 200 * 128) >> 8 = 175.
                for (int c = 0; c < 3; c++) out[c] = (unsigned char)(a == 0 ? s : ((255 - a) * s + in[c] * a) >> 8);
            } else {
                // Over white, a value of 200 with alpha 128 gives 100 + 255 - 128 = 227.
                for (int c = 0; c < 3; c++) out[c] = (unsigned char)(a == 0 ? 255 : (in[c] * a) / 256 + 255 - a);
            }
        }
    }
    *stride = width * 3;
    // Without pixels the block is returned as it is, which avoids a realloc to size zero.
    if (width <= 0 || height <= 0) return pixels;
    return (unsigned char *)realloc(pixels, (size_t)width * 3 * (size_t)height);
}

namespace {

// The points chosen so far, filed in square cells of a grid over the torus,
// so that the nearest one to a candidate is found by looking at the cells
// around it, ring by ring, instead of at every point.
struct PointGrid {
    // Size of the torus, side of a cell, and number of cells across and down.
    int64_t w, h, cell, gx, gy;
    // Linked lists by index: head holds the point filed last in a cell, next the one filed before
    // it in the same cell, and -1 ends the chain.
    std::vector<int> head, next;
    // Borrowed from the caller, who must write the coordinates of point i before calling add(i).
    const uint16_t *points;

    PointGrid(int64_t w_, int64_t h_, int count, const uint16_t *pts) : w(w_), h(h_), points(pts) {
        // The cell is sized so that a full table has about one point in each: 25 points on 100 by
        // 100 give an area of 400 and cells of side 20, a 5 by 5 grid.
        const double area = double(w) * double(h) / std::max(count, 1);
        cell = std::max<int64_t>(1, (int64_t)std::sqrt(area));
        // Rounding up covers the remainder, so the last column or row of cells may be narrower
        // than the others.
        gx = (w + cell - 1) / cell;
        gy = (h + cell - 1) / cell;
        head.assign((size_t)(gx * gy), -1);
        next.assign((size_t)std::max(count, 1), -1);
    }
    void add(int i) {
        const int64_t c = (points[2 * i + 1] / cell) * gx + points[2 * i] / cell;
        next[(size_t)i] = head[(size_t)c];
        head[(size_t)c] = i;
    }
    // Torus distance: per axis the least of d², (d + size)² and (d - size)².
    int64_t distance(int64_t x, int64_t y, int p) const {
        const int64_t dx = x - points[2 * p], dy = y - points[2 * p + 1];
        // Squared distances are enough for comparing and stay whole numbers. The three terms cover
        // the direct way and the two ways round the edge.
        const int64_t dx2 = std::min({(w + dx) * (w + dx), dx * dx, (dx - w) * (dx - w)});
        const int64_t dy2 = std::min({(h + dy) * (h + dy), dy * dy, (dy - h) * (dy - h)});
        return dx2 + dy2;
    }
    // The least distance from (x, y) to the points filed, or any value not
    // above `enough` once it is clear that the least is not above it.
    int64_t nearest(int64_t x, int64_t y, int64_t enough) const {
        // This value remains if no point is filed.
        int64_t least = INT64_MAX;
        const int64_t cx = x / cell, cy = y / cell;
        const int64_t maxRing = std::max(gx / 2, gy / 2);
        // Offsets wrap, so offset n - 1 is just one cell away.
        auto ringOf = [](int64_t k, int64_t n) { return std::min(k, n - k); };
        auto visit = [&](int64_t kx, int64_t ky) {
            const int64_t c = ((cy + ky) % gy) * gx + (cx + kx) % gx;
            for (int p = head[(size_t)c]; p >= 0; p = next[(size_t)p]) least = std::min(least, distance(x, y, p));
        };
        // Calls f with every offset 0 .. n - 1 whose ring distance is at most r.
        auto within = [&](int64_t r, int64_t n, auto f) {
            if (r < 0) return;
            // If the whole span fits on the axis, its offsets are all different. Otherwise both
            // ends would meet and visit cells twice, so the other branch tests each offset once.
            if (2 * r + 1 <= n) {
                for (int64_t k = -r; k <= r; k++) f(k < 0 ? k + n : k);
            } else {
                for (int64_t k = 0; k < n; k++)
                    if (ringOf(k, n) <= r) f(k);
            }
        };
        for (int64_t r = 0; r <= maxRing; r++) {
            // Every point in ring r lies at least r - 2 whole cells away on one axis.
            const int64_t bound = std::max<int64_t>(0, r - 2) * cell;
            // The search ends when farther rings cannot hold a nearer point, or when the least is
            // already no better than what the caller has. The bound is squared because the
            // distances are.
            if (bound * bound >= least || least <= enough) break;
            // Ring r meets an axis at offsets r and n - r. The two coincide for r = 0 and halfway
            // round an even grid, and are then counted once.
            const int64_t xs[2] = {r % gx, (gx - r % gx) % gx}, ys[2] = {r % gy, (gy - r % gy) % gy};
            // A grid too narrow to have this ring on an axis contributes no cells there, while the
            // longer axis goes on.
            const int nx = r <= gx / 2 ? (xs[0] == xs[1] ? 1 : 2) : 0;
            const int ny = r <= gy / 2 ? (ys[0] == ys[1] ? 1 : 2) : 0;
            // Rows at ring distance r: every column within r.
            for (int j = 0; j < ny; j++) within(r, gx, [&](int64_t kx) { visit(kx, ys[j]); });
            // Rows nearer than r: the columns at ring distance r.
            within(r - 1, gy, [&](int64_t ky) {
                for (int i = 0; i < nx; i++) visit(xs[i], ky);
            });
        }
        return least;
    }
};

}  // namespace

// Returns count pairs of x and y that the caller must free, or null without memory. Candidates
// come from rand(), so the same seed and arguments give the same table on a given C library.
extern "C" uint16_t *selfAvoidTable(int count, int width, int height) {
    const int n = count > 0 ? count : 0;
    auto *points = (uint16_t *)malloc(sizeof(uint16_t) * 2 * (size_t)(n ? n : 1));
    if (!points) return nullptr;
    const int64_t w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    PointGrid grid(w, h, n, points);
    // Kept across points: if all 60 candidates fall on points already taken, no distance exceeds 0
    // and the previous coordinates are used again.
    int64_t chosenX = 0, chosenY = 0;
    for (int i = 0; i < n; i++) {
        // Of 60 candidates the one farthest from every point chosen so far;
        // the first one wins ties (and is the only one for the first point).
        int64_t best = 0;
        for (int c = 0; c < 60; c++) {
            const int64_t x = rand() % w;
            const int64_t y = rand() % h;
            // Passing the best distance so far lets nearest stop early. Whatever it then returns
            // is not above best, so the candidate is turned down correctly.
            const int64_t dist = i == 0 ? INT_MAX : grid.nearest(x, y, best);
            if (dist > best) {
                best = dist;
                chosenX = x, chosenY = y;
            }
        }
        points[2 * i] = (uint16_t)chosenX;
        points[2 * i + 1] = (uint16_t)chosenY;
        // Filed after its coordinates are stored, because add reads them from the table.
        grid.add(i);
    }
    return points;
}

namespace {

// Difference of two pixels (columns or rows) of a repeat: a count of differing
// pixels for bilevel and byte images, a sum of channel differences otherwise.
uint64_t pixelDifference(const unsigned char *a, int64_t ia, const unsigned char *b, int64_t ib, int type) {
    switch (type) {
    case 0: {
        // The leftmost pixel is the most significant bit of its byte.
        const bool ba = a[ia >> 3] & (0x80 >> (ia & 7));
        const bool bb = b[ib >> 3] & (0x80 >> (ib & 7));
        return ba != bb;
    }
    case 1:
        return a[ia] != b[ib];
    case 2:
    case 7: {
        // For type 7 the fourth channel counts as well.
        const int n = type == 2 ? 3 : 4;
        uint64_t d = 0;
        for (int c = 0; c < n; c++) d += (uint64_t)std::abs((int)a[ia * n + c] - (int)b[ib * n + c]);
        return d;
    }
    default:
        // An unknown type shows no differences, so both seam measures come out as 0.
        return 0;
    }
}

// The percentage by which pair 4 (the seam) exceeds the average of the ten
// neighbouring pairs, or 0.
int16_t seamPercent(const uint64_t d[10], int64_t threshold) {
    uint64_t total = 0, n = 0;
    for (int j = 0; j < 10; j++) {
        total += d[j];
        // Pairs without any difference are left out of the average, so flat areas beside the seam
        // do not lower it.
        if (d[j]) n++;
    }
    const uint64_t avg = n ? total / n : 0;
    // The average must exceed a hundredth of the threshold, otherwise a few pixels in a nearly
    // flat image would count as a seam. This also rules out dividing by 0. With 300 at the seam
    // and 100 in the nine other pairs, the average is 120 and the result 300 * 100 / 120 - 100 =
    // 150.
    if ((int64_t)(100 * avg) > threshold && d[4] > avg) return (int16_t)(d[4] * 100 / avg - 100);
    return 0;
}

}  // namespace

// Measures how much the jump from the last column to the first, and from the last row to the
// first, stands out from its surroundings. Each output may be null, and stays 0 when the image has
// 20 or fewer pixels in that direction.
extern "C" void getRepeatBorder(const unsigned char *data, int type, int width, int height, int stride,
                                int16_t *seamX, int16_t *seamY) {
    if (seamX) *seamX = 0;
    if (seamY) *seamY = 0;
    if (!data) return;
    if (width > 20 && seamX) {
        uint64_t d[10];
        for (int j = 0; j < 10; j++) {
            // The pairs run across the edge: for j = 4 they are the last column and column 0, with
            // four pairs before and five after it.
            const int64_t c0 = (width - 5 + j) % width, c1 = (width - 4 + j) % width;
            d[j] = 0;
            for (int y = 0; y < height - 1; y++) {
                const unsigned char *row = data + (int64_t)y * stride;
                d[j] += pixelDifference(row, c0, row, c1, type);
            }
        }
        *seamX = seamPercent(d, height);
    }
    if (height > 20 && seamY) {
        uint64_t d[10];
        const int columns = type == 0 ? width : width - 1;
        for (int j = 0; j < 10; j++) {
            // Same layout as for the columns: j = 4 compares the last row with row 0.
            const unsigned char *r0 = data + (int64_t)((height - 5 + j) % height) * stride;
            const unsigned char *r1 = data + (int64_t)((height - 4 + j) % height) * stride;
            d[j] = 0;
            for (int x = 0; x < columns; x++) d[j] += pixelDifference(r0, x, r1, x, type);
        }
        *seamY = seamPercent(d, width);
    }
}

// Takes channels of 0 to 255 and gives a hue of 0 to 359, with saturation and lightness in
// thousandths.
extern "C" void RGBtoHSL(const int *rgb, int *hsl) {
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    // Greys and black have no hue, and the divisions by delta below would fail, so they leave here
    // with hue and saturation 0.
    if (l <= 0 || mx - mn <= 0) {
        hsl[0] = 0, hsl[1] = 0, hsl[2] = (int)(l * 1000);
        return;
    }
    const double delta = mx - mn;
    const double s = l <= 0.5 ? delta / (mx + mn) : delta / (2 - mx - mn);
    const double dr = (mx - r) / delta, dg = (mx - g) / delta, db = (mx - b) / delta;
    auto near = [](double v, double w) { return std::fabs(v - w) < 0.0001; };
    // The hue is found in sixths of the circle from the largest and smallest channel. Pure green
    // gives 1 + 1 = 2, stored as 2 / 6 * 359 + 0.5, that is 120; pure red ends at 6 and is stored
    // as 359.
    double h;
    if (near(r, mx))
        h = near(g, mn) ? 5 + db : 1 - dg;
    else if (near(g, mx))
        h = near(b, mn) ? 1 + dr : 3 - db;
    else
        h = near(r, mn) ? 3 + dg : 5 - dr;
    hsl[0] = (int)(h / 6 * 359 + 0.5);
    hsl[1] = (int)(s * 1000 + 0.5);
    hsl[2] = (int)(l * 1000 + 0.5);
}

// Takes the scales RGBtoHSL produces. The hue is divided by 360, so 359 still falls in the last
// sextant.
extern "C" void HSLtoRGB(const int *hsl, int *rgb) {
    const double h = hsl[0] / 360.0, s = hsl[1] / 1000.0, l = hsl[2] / 1000.0;
    const double v = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (v <= 0) return;
    // v is the largest channel and m the smallest; within a sextant the third one moves between
    // them. Hue 90 with saturation 1000 and lightness 500 gives v = 1, m = 0 and t = 1.5, so
    // sextant 1 with down = 0.5 and the colour 128, 255, 0.
    const double m = 2 * l - v, t = 6 * h;
    const int sextant = (int)t;
    const double f = t - sextant, q = (v - m) * f, up = m + q, down = v - q;
    double c[3];
    switch (sextant) {
    case 0: c[0] = v, c[1] = up, c[2] = m; break;
    case 1: c[0] = down, c[1] = v, c[2] = m; break;
    case 2: c[0] = m, c[1] = v, c[2] = up; break;
    case 3: c[0] = m, c[1] = down, c[2] = v; break;
    case 4: c[0] = up, c[1] = m, c[2] = v; break;
    case 5: c[0] = v, c[1] = m, c[2] = down; break;
    // A hue of 360 or more leaves the black set above.
    default: return;
    }
    for (int i = 0; i < 3; i++) rgb[i] = (int)(c[i] * 255 + 0.5);
}

// Takes L, a and b in hundredths and goes through XYZ to RGB without a gamma step. Each output
// pointer may be null.
extern "C" void Lab2RGB100(int Larg, int aarg, int barg, unsigned char *R, unsigned char *G, unsigned char *B) {
    const double L = Larg / 100.0;
    double fy = (L + 16) / 116;
    double Y = pow(fy, 3.0);
    // Near black the cube law gives way to a straight line, so Y is computed again from L.
    if (Y < 0.008856) Y = L / 903.3;
    // fy must match the Y just chosen, because X and Z are derived from it. The constant is 16 /
    // 116.
    fy = Y > 0.008856 ? cbrt(Y) : 7.787 * Y + 0.13793103448275862;
    auto inverse = [](double f) { return f > 0.206893 ? f * f * f : (f - 0.13793103448275862) / 7.787; };
    const double X = inverse(fy + (aarg / 100.0) / 500);
    const double Z = inverse(fy - (barg / 100.0) / 200);
    // The factors are 255 times the white point (0.950456, 1, 1.088754), so L 10000 with a and b 0
    // gives 255 in all three channels.
    const double Xs = 242.36628 * X, Ys = 255 * Y, Zs = 277.63227 * Z;
    // Limited as a double first, because converting an out-of-range double to int is undefined.
    // The margins of -1 and 256 leave the final cut to clampByte.
    auto channel = [](double v) { return clampByte(std::isfinite(v) ? (int)std::max(-1.0, std::min(256.0, v)) : 0); };
    if (R) *R = channel(3.240479 * Xs - 1.53715 * Ys - 0.498535 * Zs + 0.5);
    if (G) *G = channel(-0.969256 * Xs + 1.875992 * Ys + 0.041556 * Zs + 0.5);
    if (B) *B = channel(0.055648 * Xs - 0.204043 * Ys + 1.057311 * Zs + 0.5);
}
