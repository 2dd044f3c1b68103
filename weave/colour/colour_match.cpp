/*
 * Finds the RGB triples that reproduce L*a*b* colours on the screen or in print, from profile
 * cubes that hold an L*a*b* value for each point of an n x n x n RGB grid. matchColorsToDevice
 * picks the entries marked as not matched, seeds each from the nearest grid point and refines it
 * by interpolating between points. The interpolation tables and the point tree are shared by all
 * calls and rebuilt for another cube, so matching must not run in two threads at once.
 * Nearest-colour naming and plain colour conversions, which need no cube, follow.
 */
#include "colour/colour_match.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

short *screenProfileCube = nullptr;
int screenProfileSize = 0;
short *printProfileCube = nullptr;
int printProfileSize = 0;
long profileInterpolations = 0;

namespace {

// Interpolation tables of one cube size: grid indices below and above each
// channel value (already as strides into the cube) and the fraction in 1024ths.
struct InterpolationTables {
    // 0 until the first build. The strides include the factor 3 for the L, a, b values of a point;
    // red varies slowest, blue fastest.
    int size = 0;
    int fraction[256];
    int loR[256], hiR[256], loG[256], hiG[256], loB[256], hiB[256];
} tables;

// With n = 17, value 100 gives s = 1600, so it lies between grid points 6 (value 96) and 7 (value
// 112) and its fraction is 4 * 1024 / 16 = 256. A value exactly on a point gets hi = lo, which
// keeps 255 from reaching beyond the last plane of the cube.
void buildTables(int n) {
    if (tables.size == n) return;
    for (int v = 0; v < 256; ++v) {
        const int s = v * (n - 1);
        const int lo = s / 255;
        const int hi = s % 255 ? lo + 1 : lo;
        const int plo = profileGridValue(lo, n), phi = profileGridValue(hi, n);
        tables.fraction[v] = phi == plo ? 0 : ((v - plo) * 1024) / (phi - plo);
        tables.loB[v] = 3 * lo;
        tables.hiB[v] = 3 * hi;
        tables.loG[v] = 3 * lo * n;
        tables.hiG[v] = 3 * hi * n;
        tables.loR[v] = 3 * lo * n * n;
        tables.hiR[v] = 3 * hi * n * n;
    }
    tables.size = n;
}

// Adding 511 rounds to the nearest, an exact half downwards: lerp(0, 10, 256) is 2.5 and gives 2.
// A fraction of 0 gives p and 1024 gives q.
inline int lerp(int p, int q, int f) { return p + (((q - p) * f + 511) >> 10); }

// The L*a*b* of an RGB triple through the cube (tables built for its size).
void interpolate(const short *cube, int r, int g, int b, int lab[3]) {
    ++profileInterpolations;
    const int fr = tables.fraction[r], fg = tables.fraction[g], fb = tables.fraction[b];
    // The digits stand for red, green and blue, 0 the grid point below and 1 the one above: p101
    // is above in red and blue, below in green.
    const short *p000 = cube + tables.loR[r] + tables.loG[g] + tables.loB[b];
    const short *p001 = cube + tables.loR[r] + tables.loG[g] + tables.hiB[b];
    const short *p010 = cube + tables.loR[r] + tables.hiG[g] + tables.loB[b];
    const short *p011 = cube + tables.loR[r] + tables.hiG[g] + tables.hiB[b];
    const short *p100 = cube + tables.hiR[r] + tables.loG[g] + tables.loB[b];
    const short *p101 = cube + tables.hiR[r] + tables.loG[g] + tables.hiB[b];
    const short *p110 = cube + tables.hiR[r] + tables.hiG[g] + tables.loB[b];
    const short *p111 = cube + tables.hiR[r] + tables.hiG[g] + tables.hiB[b];
    for (int c = 0; c < 3; ++c) {
        // Along red, then green, then blue.
        const int x00 = lerp(p000[c], p100[c], fr), x01 = lerp(p001[c], p101[c], fr);
        const int x10 = lerp(p010[c], p110[c], fr), x11 = lerp(p011[c], p111[c], fr);
        const int y0 = lerp(x00, x10, fg), y1 = lerp(x01, x11, fg);
        lab[c] = static_cast<int16_t>(lerp(y0, y1, fb));
    }
}

// Squared, in hundredths of a unit. 64 bits are needed, as the square of a difference of two
// 16-bit values can exceed 32 bits.
inline int64_t labDistance(const ColorEntry &e, const int lab[3]) {
    const int64_t dL = e.L - lab[0], da = e.a - lab[1], db = e.b - lab[2];
    return dL * dL + da * da + db * db;
}

// trunc(sqrt(d)) as a stored error; distances beyond the 16-bit scale keep
// the largest error that is not the "not matched" marker.
int16_t errorOf(int64_t d) {
    // The floating-point root may be off near a perfect square; the two loops settle on e with e *
    // e <= d < (e + 1) * (e + 1). For example, 1000 gives 31.
    int64_t e = static_cast<int64_t>(std::sqrt(static_cast<double>(d)));
    while (e * e > d) --e;
    while ((e + 1) * (e + 1) <= d) ++e;
    return static_cast<int16_t>(e >= kNotMatched ? kNotMatched - 1 : e);
}

int16_t &errorOfSide(ColorEntry &e, int toPrint) { return toPrint ? e.printError : e.screenError; }

// errorOf never returns the marker, so a matched entry is skipped until something sets its error
// back to kNotMatched.
bool needsMatching(ColorEntry &e, int toPrint) { return isMeasured(e) && errorOfSide(e, toPrint) == kNotMatched; }

// A k-d tree over the points of one cube: the nearest point of an L*a*b*
// value without measuring the distance to all n^3 points. It gives what the
// full search gives, the lowest index among equally near points included.
struct ProfileIndex {
    // Cube, size and checksum are the key that prepare compares. The searches use the copied
    // points and do not read through this pointer.
    const short *cube = nullptr;
    int n = 0;
    uint64_t sum = 0;
    struct Point {
        int v[3];
        int index;
    };
    std::vector<Point> points;    // in tree order: the median of a range splits it
    std::vector<uint8_t> axes;    // the split axis of the range whose median sits here

    // Covers every value in order, so a profile reloaded at the same address with the same size is
    // still noticed.
    static uint64_t checksum(const short *cube, int count) {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < count; ++i) h = (h ^ uint16_t(cube[i])) * 1099511628211ull;
        return h;
    }

    // Splits [lo, hi) at its median along the axis with the widest spread; the halves are [lo,
    // mid) and [mid + 1, hi). search must compute mid the same way. Values equal to the median may
    // fall on either side.
    void build(int lo, int hi) {
        if (hi - lo <= 1) return;
        int lower[3] = {INT_MAX, INT_MAX, INT_MAX}, upper[3] = {INT_MIN, INT_MIN, INT_MIN};
        for (int i = lo; i < hi; ++i)
            for (int c = 0; c < 3; ++c) {
                lower[c] = std::min(lower[c], points[size_t(i)].v[c]);
                upper[c] = std::max(upper[c], points[size_t(i)].v[c]);
            }
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (upper[c] - lower[c] > upper[axis] - lower[axis]) axis = c;
        const int mid = (lo + hi) / 2;
        std::nth_element(points.begin() + lo, points.begin() + mid, points.begin() + hi,
                         [axis](const Point &a, const Point &b) { return a.v[axis] < b.v[axis]; });
        axes[size_t(mid)] = uint8_t(axis);
        build(lo, mid);
        build(mid + 1, hi);
    }

    // Keeps the index current for the cube (rebuilt when its contents change).
    void prepare(const short *c, int size) {
        const int count = size * size * size;
        const uint64_t h = checksum(c, 3 * count);
        if (c == cube && size == n && h == sum) return;
        cube = c, n = size, sum = h;
        points.resize(size_t(count));
        axes.assign(size_t(count), 0);
        // The original index travels with the point because build reorders them, and the RGB
        // triple is worked out from that index.
        for (int i = 0; i < count; ++i) points[size_t(i)] = {{c[3 * i], c[3 * i + 1], c[3 * i + 2]}, i};
        build(0, count);
    }

    // Recurses into the near side and loops on the far one. With the query at 50 and the split at
    // 60 the far side is at least 100 away, squared; a best of 81 rules it out, a best of 100 does
    // not, since an equally near point with a lower index may lie there.
    void search(int lo, int hi, const int q[3], int64_t &best, int &bestIndex) const {
        while (hi > lo) {
            const int mid = (lo + hi) / 2;
            const Point &p = points[size_t(mid)];
            const int64_t d0 = q[0] - p.v[0], d1 = q[1] - p.v[1], d2 = q[2] - p.v[2];
            const int64_t d = d0 * d0 + d1 * d1 + d2 * d2;
            if (d < best || (d == best && p.index < bestIndex)) best = d, bestIndex = p.index;
            if (hi - lo == 1) return;
            const int axis = axes[size_t(mid)];
            const int64_t diff = int64_t(q[axis]) - p.v[axis];
            // The near side first; the far side only when it can hold a
            // point as near as the best (equal distances decide by index).
            if (diff < 0) {
                search(lo, mid, q, best, bestIndex);
                if (diff * diff > best) return;
                lo = mid + 1;
            } else {
                search(mid + 1, hi, q, best, bestIndex);
                if (diff * diff > best) return;
                hi = mid;
            }
        }
    }

    // The index is (r * n + g) * n + b in grid steps. With n = 17, index 1234 is r 4, g 4, b 10,
    // which gives RGB 64, 64, 159.
    int64_t nearest(const ColorEntry &e, int rgb[3]) const {
        const int q[3] = {e.L, e.a, e.b};
        int64_t best = INT64_MAX;
        int bestIndex = 0;
        search(0, int(points.size()), q, best, bestIndex);
        rgb[0] = profileGridValue(bestIndex / (n * n), n);
        rgb[1] = profileGridValue(bestIndex / n % n, n);
        rgb[2] = profileGridValue(bestIndex % n, n);
        return best;
    }
} profileIndex;

void matchOne(ColorEntry &e, const short *cube, int n, int toPrint) {
    int current[3];
    // The tree serves only the cube it was built for; otherwise the full search gives the same
    // point, more slowly.
    int64_t best = profileIndex.cube == cube && profileIndex.n == n ? profileIndex.nearest(e, current)
                                                                     : nearestProfilePoint(&e, cube, n, current);
    // Neighbour walk over the 27 offsets until one full cycle brings nothing.
    int misses = 0;
    // The base-3 digits of k give the offsets -1, 0, 1 for red, green and blue. A better neighbour
    // becomes the centre at once, and k simply runs on. The improving step counts as the first
    // miss, so 27 more tries follow it, each offset once. The walk ends because `best` falls with
    // every move.
    for (long k = 0;; ++k) {
        // The mask keeps the table index within 0..255: -1 becomes 255 and 256 becomes 0. Such a
        // candidate is still taken only when it is nearer.
        int cand[3] = {(current[0] + static_cast<int>(k % 3) - 1) & 255,
                       (current[1] + static_cast<int>((k / 3) % 3) - 1) & 255,
                       (current[2] + static_cast<int>((k / 9) % 3) - 1) & 255};
        int lab[3];
        interpolate(cube, cand[0], cand[1], cand[2], lab);
        const int64_t d = labDistance(e, lab);
        if (d < best) {
            best = d;
            std::memcpy(current, cand, sizeof current);
            misses = 0;
        }
        if (++misses > 27) break;
    }
    if (!toPrint) {
        e.screenR = static_cast<uint8_t>(current[0]);
        e.screenG = static_cast<uint8_t>(current[1]);
        e.screenB = static_cast<uint8_t>(current[2]);
        e.screenError = errorOf(best);
        return;
    }
    // Distances are squared hundredths, so this means an error above about 31 hundredths. The walk
    // can stop at a local minimum; the grid search starts anew from mid-grey and can find a better
    // place far from it.
    if (best > 1000) {
        // Grid search: five values per channel around a centre, the step
        // halved after each of seven passes.
        int centre[3] = {128, 128, 128}, grid[3] = {128, 128, 128};
        int64_t gridBest = INT64_MAX;
        for (int step = 64; step >= 1; step /= 2) {
            int values[3][5];
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 5; ++i) values[c][i] = std::clamp(centre[c] + (2 - i) * step, 0, 255);
            for (int ir = 0; ir < 5; ++ir)
                for (int ig = 0; ig < 5; ++ig)
                    for (int ib = 0; ib < 5; ++ib) {
                        int lab[3];
                        interpolate(cube, values[0][ir], values[1][ig], values[2][ib], lab);
                        const int64_t d = labDistance(e, lab);
                        if (d < gridBest) {
                            gridBest = d;
                            grid[0] = values[0][ir];
                            grid[1] = values[1][ig];
                            grid[2] = values[2][ib];
                        }
                    }
            std::memcpy(centre, grid, sizeof centre);
        }
        // An equal distance also goes to the grid result.
        if (!(best < gridBest)) {
            best = gridBest;
            std::memcpy(current, grid, sizeof current);
        }
    }
    e.printR = static_cast<uint8_t>(current[0]);
    e.printG = static_cast<uint8_t>(current[1]);
    e.printB = static_cast<uint8_t>(current[2]);
    e.printError = errorOf(best);
}

}  // namespace

// Rounded place of grid point j on 0..255: j = 6 of n = 17 is 95.625 and gives 96. n must be at
// least 2. The tables and the searches share this rounding and have to agree on it.
int profileGridValue(int j, int n) { return static_cast<int>(j * 255.0 / (n - 1) + 0.5); }

void matchColorsToDevice(ColorEntry *entries, int count, int toPrint) {
    if (!entries || count <= 0) return;
    bool any = false;
    // Looks for work first, because prepare reads the whole cube for its checksum: 14739 values
    // for n = 17.
    for (int i = 0; i < count && !any; ++i) any = needsMatching(entries[i], toPrint);
    if (!any || !printProfileCube) return;
    const short *cube = toPrint ? printProfileCube : screenProfileCube;
    const int n = toPrint ? printProfileSize : screenProfileSize;
    if (!cube || n < 3 || n > 29) return;
    buildTables(n);
    profileIndex.prepare(cube, n);
    for (int i = 0; i < count; ++i)
        if (needsMatching(entries[i], toPrint)) matchOne(entries[i], cube, n, toPrint);
}

// Reads the probe's print triple, whichever cube is passed, and overwrites its L, a and b; the
// match errors stay as they are. With a missing cube or n outside 3..29 the probe is unchanged.
void interpolateProfileLab(ColorEntry *probe, const short *cube, int n) {
    if (!probe || !cube || n < 3 || n > 29) return;
    buildTables(n);
    int lab[3];
    interpolate(cube, probe->printR, probe->printG, probe->printB, lab);
    probe->L = static_cast<int16_t>(lab[0]);
    probe->a = static_cast<int16_t>(lab[1]);
    probe->b = static_cast<int16_t>(lab[2]);
}

int64_t nearestProfilePoint(const ColorEntry *entry, const short *cube, int n, int rgb[3]) {
    // 0 is also the distance of an exact hit, and rgb is left unset here, so the caller must check
    // its arguments beforehand.
    if (!entry || !cube || n < 3) return 0;
    int64_t best = INT64_MAX;
    int bestIndex = 0;
    const int points = n * n * n;
    for (int i = 0; i < points; ++i) {
        const int lab[3] = {cube[3 * i], cube[3 * i + 1], cube[3 * i + 2]};
        const int64_t d = labDistance(*entry, lab);
        // The strict comparison keeps the lowest index among equally near points, the rule the
        // tree follows too.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    rgb[0] = profileGridValue(bestIndex / (n * n), n);
    rgb[1] = profileGridValue(bestIndex / n % n, n);
    rgb[2] = profileGridValue(bestIndex % n, n);
    return best;
}

// Moves the shared index to this cube. Calls that alternate between two cubes rebuild the tree
// each time.
int64_t nearestProfilePointIndexed(const ColorEntry *entry, const short *cube, int n, int rgb[3]) {
    if (!entry || !cube || n < 3) return 0;
    profileIndex.prepare(cube, n);
    return profileIndex.nearest(*entry, rgb);
}

int64_t colorDistanceLab(const ColorEntry *a, const ColorEntry *b) {
    const int64_t dL = a->L - b->L, da = a->a - b->a, db = a->b - b->b;
    return dL * dL + da * da + db * db;
}

int64_t colorDistanceRGB(const ColorEntry *a, const ColorEntry *b) {
    const int64_t dr = a->screenR - b->screenR, dg = a->screenG - b->screenG, db = a->screenB - b->screenB;
    return dr * dr + dg * dg + db * db;
}

// The target alone decides the measure: L*a*b* when it is measured, screen RGB otherwise, for all
// list entries alike. The first of equally near entries wins. 0 is also the answer for an empty
// list, so callers test for that themselves.
int nearestColorIndex(const ColorEntry *target, const ColorEntry *list, int count) {
    if (!target || !list || count <= 0) return 0;
    const bool lab = isMeasured(*target);
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < count; ++i) {
        const int64_t d = lab ? colorDistanceLab(target, &list[i]) : colorDistanceRGB(target, &list[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void nameColorsFromLibrary(const ColorEntry *reference, int referenceCount, ColorEntry *items, int itemCount) {
    if (!reference || referenceCount <= 0 || !items) return;
    for (int i = 0; i < itemCount; ++i) {
        const ColorEntry &ref = reference[nearestColorIndex(&items[i], reference, referenceCount)];
        // A reference without a name leaves the item's name alone, and an entry that is its own
        // nearest reference needs no copy.
        if (!ref.name || ref.name == items[i].name) continue;
        // Copied before the old name is freed, so a failed allocation leaves the item with its
        // name. Each item owns its name, which must come from malloc or strdup.
        char *copy = strdup(ref.name);
        if (!copy) continue;
        free(items[i].name);
        items[i].name = copy;
    }
}

namespace {
// The divisors are 255 times the sum of each row's weights, so white gives X = Y = Z = 1 and with
// it L 100, a 0, b 0. The RGB values enter linearly. Below 0.008856 a straight line replaces the
// cube root; black then has three equal f values and a and b are 0.
void labOf(int r, int g, int b, double out[3]) {
    const double Y = (0.212671 * r + 0.715160 * g + 0.072169 * b) / 255;
    const double X = (0.412453 * r + 0.357580 * g + 0.180423 * b) / 242.36628;
    const double Z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 277.63227;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    out[0] = Y > 0.008856 ? 116 * f(Y) - 16 : 903.3 * Y;
    out[1] = 500 * (f(X) - f(Y));
    out[2] = 200 * (f(Y) - f(Z));
}
}  // namespace

// Gives hundredths, the unit of the L, a and b of ColorEntry: white has L 10000. rgbToLab gives
// whole units, 100 for the same colour.
void rgbToLabValues(int r, int g, int b, int *L, int *a, int *bb) {
    double lab[3];
    labOf(r, g, b, lab);
    *L = static_cast<int>(100 * lab[0] + 0.5);
    *a = static_cast<int>(100 * lab[1] + 0.5);
    *bb = static_cast<int>(100 * lab[2] + 0.5);
}

void rgbToLab(int r, int g, int b, int *L, int *a, int *bb) {
    double lab[3];
    labOf(r, g, b, lab);
    *L = static_cast<int>(lab[0] + 0.5);
    *a = static_cast<int>(lab[1] + 0.5);
    *bb = static_cast<int>(lab[2] + 0.5);
}

namespace {
inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
}  // namespace

// Weights in 1024ths, 512 added for rounding. Those of y sum to 1024 and those of cr and cb to 0,
// so a grey keeps its value and has cr = cb = 128. Pure red reaches cr 256, which the clamp brings
// to 255. Note the order of the outputs: cr before cb.
void rgbToYCbCr(int r, int g, int b, int *y, int *cr, int *cb) {
    *y = clampByte((306 * r + 601 * g + 117 * b + 512) >> 10);
    *cr = clampByte(((512 * r - 429 * g - 83 * b + 512) >> 10) + 128);
    *cb = clampByte(((512 * b - 173 * r - 339 * g + 512) >> 10) + 128);
}

// The constants fold in the offset of 128 and the rounding: 1436 * 128 - 512 = 183296. With cr =
// cb = 128 all three channels equal y.
void yCbCrToRgb(int y, int cr, int cb, int *r, int *g, int *b) {
    *r = clampByte((1024 * y + 1436 * cr - 183296) >> 10);
    *g = clampByte((1024 * y - 731 * cr - 352 * cb + 139136) >> 10);
    *b = clampByte((1024 * y + 1815 * cb - 231808) >> 10);
}

// Uses its own weights, not those of y above. They sum to 1020, so white gives 254.
int greyValueOfRGB(int r, int g, int b) { return clampByte((305 * r + 510 * g + 205 * b + 512) >> 10); }
