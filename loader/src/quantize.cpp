// Colour quantisation: the exact palette of images with few colours, the
// median cut over 6-bit colour cells, nearest-colour remapping with noise,
// Floyd-Steinberg dithering with resampling, and distinct-colour counting.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qload_colour.h"

namespace {

// Reduces true-colour pixels to palette indexes and, where asked, works out the palette itself.
// colorQuantize first tries for an exact palette; failing that, it counts pixels in a histogram of
// coarse cells, splits boxes of cells until there are enough, and takes the box means as colours.
// Remapping and dithering then share one path: a per-call cache that asks nearestPaletteIndex once
// for a cell and reuses the answer. No state is kept between calls, but the noise comes from
// rand(), so results with noise depend on the process-wide random sequence.
constexpr int kCells = 1 << 18;  // 64 x 64 x 64 colour cells
// Must stay a power of two: positions in the table are wrapped with a mask of kNoiseSize - 1.
constexpr int kNoiseSize = 32768;

// Drops the low two bits of each channel: (255, 128, 3) gives 63, 32 and 0, so cell 63 * 4096 + 32
// * 64 + 0 = 260096. Channels must be within 0..255, or the result falls outside tables of kCells
// entries.
inline int cellOf(int r, int g, int b) { return ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2); }
inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Nearest-colour cache: one entry per cell, filled on first use for the rest
// of the call. Without its memory the search simply runs every time.
template <typename Index>
class CellCache {
public:
    // Only the palette pointer is kept, so the palette must stay alive and unchanged while the
    // cache is in use. entries_ can start uninitialised because an entry is read only once its bit
    // in filled_ is set, and those bits start at zero.
    CellCache(const unsigned char *palette, int count) : palette_(palette), count_(count) {
        entries_ = (Index *)malloc(sizeof(Index) * kCells);
        filled_ = (uint32_t *)calloc(kCells / 32, sizeof(uint32_t));
    }
    ~CellCache() {
        free(entries_);
        free(filled_);
    }
    // A copy would share both buffers and free them a second time.
    CellCache(const CellCache &) = delete;
    CellCache &operator=(const CellCache &) = delete;
    // The remapping functions give up when this is false, while ditherFS does not ask and relies
    // on the direct search in lookup.
    bool ok() const { return entries_ && filled_; }

    // The index for a colour: the one found for the first colour of its cell.
    Index lookup(int r, int g, int b) {
        // This search uses the exact colour, so its answers can differ slightly from cached ones,
        // where (0,0,0) and (3,3,3) share cell 0 and whichever comes first decides for both.
        if (!ok()) return (Index)nearestPaletteIndex(palette_, count_, r, g, b);
        const int cell = cellOf(r, g, b);
        // One bit per cell, 32 to a word: cell 70 is bit 6 of word 2.
        uint32_t &word = filled_[cell >> 5];
        const uint32_t bit = 1u << (cell & 31);
        if (!(word & bit)) {
            entries_[cell] = (Index)nearestPaletteIndex(palette_, count_, r, g, b);
            word |= bit;
        }
        return entries_[cell];
    }

private:
    const unsigned char *palette_;
    int count_;
    Index *entries_ = nullptr;
    uint32_t *filled_ = nullptr;
};

// 32768 offsets in -n..n drawn from rand() when a call starts.
void buildNoiseTable(signed char *table, int n) {
    // With n = 2 the remainder is 0..4 and the offset -2..2. Callers clamp n to 100 at most, which
    // keeps the offsets within a signed char.
    for (int i = 0; i < kNoiseSize; i++) table[i] = (signed char)(((rand() >> 3) % (2 * n + 1)) - n);
}

// ---- Median cut ----

constexpr int kBins = 64;

// A block of histogram cells, with lo inclusive and hi exclusive on each channel. The marginals
// are indexed by absolute bin, not relative to lo, and mean is in bin units (0..63), not colour
// values. score is the spread of the box weighted by its share of the pixels, so large and varied
// boxes are split first.
struct QuantBox {
    double score;
    float mean[3];
    uint64_t count;
    uint64_t marg[3][kBins];
    int lo[3], hi[3];
};

// Per channel the spread is the sum of k * k * h less count * mean * mean. One pixel in bin 10 and
// one in bin 14 give mean 12 and 100 + 196 - 2 * 144 = 8; with a total of 2 that channel adds 4 to
// the score. Dividing by the same total for every box keeps the scores comparable.
void computeStats(QuantBox &box, uint64_t total) {
    // Avoids dividing by zero. The mean keeps its earlier value, and the zero score keeps the box
    // from being split.
    if (box.count == 0) {
        box.score = 0;
        return;
    }
    long double score = 0;
    for (int c = 0; c < 3; c++) {
        long double s1 = 0, s2 = 0;
        for (int k = box.lo[c]; k < box.hi[c]; k++) {
            const long double h = (long double)box.marg[c][k];
            s1 += k * h;
            s2 += (long double)k * k * h;
        }
        const long double mean = s1 / (long double)box.count;
        score += s2 - (long double)box.count * mean * mean;
        box.mean[c] = (float)mean;
    }
    box.score = (double)(score / (long double)total);
}

// Marginal histograms of a box, summed from the cell histogram.
void recountMarginals(QuantBox &box, const uint64_t *hist) {
    memset(box.marg, 0, sizeof box.marg);
    for (int r = box.lo[0]; r < box.hi[0]; r++)
        for (int g = box.lo[1]; g < box.hi[1]; g++) {
            // Start of the 64 consecutive blue bins for this red and green, which relies on the
            // bit layout of cellOf.
            const uint64_t *cells = hist + (r << 12) + (g << 6);
            uint64_t rowSum = 0;
            for (int b = box.lo[2]; b < box.hi[2]; b++) {
                const uint64_t v = cells[b];
                box.marg[2][b] += v;
                rowSum += v;
            }
            box.marg[0][r] += rowSum;
            box.marg[1][g] += rowSum;
        }
}

// Splits `box` on channel c into `lower` and `upper`; false when the channel
// has a single bin.
bool splitChannel(const QuantBox &box, int c, const uint64_t *hist, uint64_t total, QuantBox &lower,
                  QuantBox &upper) {
    const int lo = box.lo[c], hi = box.hi[c];
    if (hi == lo + 1) return false;
    const float m = box.mean[c];
    const uint64_t n = box.count;
    const uint64_t *h = box.marg[c];
    // Only cuts from halfway between lo and the mean to halfway between the mean and hi are tried:
    // lo 0, hi 64 and mean 20 give bins 10 to 42.
    const int start = (int)(((float)lo + m) / 2.0f);
    const int end = (int)(((float)hi + m) / 2.0f);
    uint64_t cum = 0;
    // Pixels below the search range belong to the lower half too, and cum later becomes its count.
    for (int k = lo; k < start; k++) cum += h[k];
    double moment = 0, bestQ = -1;
    int best = start;
    uint64_t bestCount = n;
    for (int k = start; k <= end && k < kBins; k++) {
        cum += h[k];
        // Nothing would be left above the cut, and n - cum below would divide by zero. If this
        // happens at the first bin, the initial best and bestCount stand: the lower box gets all
        // the pixels and the upper one is empty.
        if (cum == n) break;
        moment += (double)k * (double)h[k] / (double)n;
        const double d = (double)m - moment;
        const double q = d * d * (double)cum / (double)(n - cum);
        if (q > bestQ) {
            bestQ = q;
            best = k;
            bestCount = cum;
        }
    }
    lower = box;
    lower.hi[c] = best + 1;
    lower.count = bestCount;
    // The lower box has to be recounted from the cells, because cutting one channel also changes
    // the marginals of the other two.
    recountMarginals(lower, hist);
    upper = box;
    upper.lo[c] = best + 1;
    upper.count = n - bestCount;
    // The two halves partition the box, so subtraction gives the upper marginals without a second
    // walk over the cells and cannot go below zero.
    for (int ch = 0; ch < 3; ch++)
        for (int k = 0; k < kBins; k++) upper.marg[ch][k] = box.marg[ch][k] - lower.marg[ch][k];
    computeStats(lower, total);
    computeStats(upper, total);
    return true;
}

// Tries a cut on each channel and keeps the pair with the lowest summed score. On false, lower and
// upper are left unwritten.
bool splitBox(const QuantBox &box, const uint64_t *hist, uint64_t total, QuantBox &lower, QuantBox &upper) {
    // A box with practically no spread gains nothing from a cut, and an empty one would divide by
    // zero in splitChannel.
    if (box.score < 0.00001 || box.count == 0) return false;
    double bestCost = std::numeric_limits<double>::infinity();
    bool found = false;
    QuantBox l, u;
    for (int c = 0; c < 3; c++) {
        if (!splitChannel(box, c, hist, total, l, u)) continue;
        const double cost = l.score + u.score;
        if (!found || cost < bestCost) {
            found = true;
            bestCost = cost;
            lower = l;
            upper = u;
        }
    }
    return found;
}

// The exact palette of an image with no more colours than asked. Returns the
// number of colours, or 0 when there are more (the median cut takes over).
int exactPalette(const unsigned char *src, int srcStride, unsigned char *index, int indexStride, int width,
                 int height, int asked, unsigned char *palette) {
    // Up to asked + 1 colours are stored before the count is seen to be too high, so asked must
    // not exceed 256, which the caller checks.
    uint32_t table[258];
    // Open-addressing hash of the table: packed colour + 1 -> table index.
    constexpr int kSlots = 1024;
    // Zero marks a free slot, and storing colour + 1 lets black (0) be told from it. With at most
    // 257 colours in 1024 slots a free one always exists, so probing ends.
    uint32_t keys[kSlots] = {};
    uint16_t values[kSlots];
    auto find = [&](uint32_t colour, int &slot) {
        // The top ten bits of the product give a slot in 0..1023. When the colour is absent, slot
        // is left at the free place where the caller can store it without searching again.
        slot = (int)((colour * 2654435761u) >> 22);
        while (keys[slot] && keys[slot] != colour + 1) slot = (slot + 1) & (kSlots - 1);
        return keys[slot] != 0;
    };
    auto packed = [](const unsigned char *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; };
    int n = 1, slot;
    // Reads the first pixel unconditionally, so the image must have at least one. It becomes index
    // 0, and later colours are numbered in order of appearance.
    table[0] = packed(src);
    find(table[0], slot);
    keys[slot] = table[0] + 1, values[slot] = 0;
    int prev = 0;
    for (int y = 0; y < height; y++) {
        if (n > asked) return 0;
        const unsigned char *p = src + (int64_t)y * srcStride;
        unsigned char *out = index + (int64_t)y * indexStride;
        for (int x = 0; x < width; x++, p += 3) {
            const uint32_t colour = packed(p);
            int idx;
            // Runs of one colour skip the hash.
            if (colour == table[prev]) {
                idx = prev;
            } else if (find(colour, slot)) {
                idx = values[slot];
            } else if (n <= asked) {
                // The colour one past the limit is stored as well: that makes n exceed asked,
                // which is the sign of failure. Its index may not fit a byte, but the caller then
                // recomputes the index image.
                table[n] = colour;
                keys[slot] = colour + 1, values[slot] = (uint16_t)n;
                idx = n++;
            } else {
                break;  // over the count: the rest of the row is skipped
            }
            out[x] = (unsigned char)idx;
            prev = idx;
        }
    }
    if (n > asked) return 0;
    // The palette is written only on success, so a failed attempt leaves it as it was.
    for (int i = 0; i < n; i++) {
        palette[3 * i] = (unsigned char)(table[i] >> 16);
        palette[3 * i + 1] = (unsigned char)(table[i] >> 8);
        palette[3 * i + 2] = (unsigned char)table[i];
    }
    return n;
}

template <typename Index>
void ditherFS(const unsigned char *src, int srcStride, Index *index, int indexStride, int srcWidth, int srcHeight,
              int dstWidth, int dstHeight, const unsigned char *palette, int colorCount, int strength, int noise) {
    // Bad arguments return without a report, and index stays unwritten.
    if (!src || !index || !palette || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    strength = std::clamp(strength, 0, 16);
    noise = std::clamp(noise, 0, 100);
    // One spare pixel on each side, so that errors passed left of the first pixel or right of the
    // last stay inside the buffer.
    const size_t rowLen = (size_t)(dstWidth + 2) * 3;
    int *rowA = (int *)malloc(sizeof(int) * rowLen);
    int *rowB = (int *)malloc(sizeof(int) * rowLen);
    int *columns = (int *)malloc(sizeof(int) * (size_t)dstWidth);
    signed char *noiseTable = noise > 0 ? (signed char *)malloc(kNoiseSize) : nullptr;
    if (!rowA || !rowB || !columns || (noise > 0 && !noiseTable)) {
        free(rowA), free(rowB), free(columns), free(noiseTable);
        return;
    }
    // Nearest-pixel resampling: with 4 source and 8 target columns, column 5 reads source column
    // 2. The product is 64-bit because it can exceed an int on wide images.
    for (int x = 0; x < dstWidth; x++) columns[x] = (int)((int64_t)x * srcWidth / dstWidth);
    auto fill = [&](int *row, int srcRow) {
        const unsigned char *s = src + (int64_t)srcRow * srcStride;
        for (int x = 0; x < dstWidth; x++) {
            const unsigned char *p = s + 3 * (int64_t)columns[x];
            row[3 * (x + 1)] = p[0], row[3 * (x + 1) + 1] = p[1], row[3 * (x + 1) + 2] = p[2];
        }
        // Gives the spare pixels defined values, since diffusion reads them before it writes them.
        // They never become output.
        for (int c = 0; c < 3; c++) {
            row[c] = row[3 + c];
            row[3 * (dstWidth + 1) + c] = row[3 * dstWidth + c];
        }
    };
    if (noiseTable) buildNoiseTable(noiseTable, noise);
    CellCache<Index> cache(palette, colorCount);
    int *cur = rowA, *next = rowB;
    fill(cur, 0);
    const int s = strength;
    for (int y = 0; y < dstHeight; y++) {
        // The next row must be loaded before this one is processed: its errors are added to those
        // values, and a later load would wipe them out.
        if (y + 1 < dstHeight) fill(next, (int)((int64_t)(y + 1) * srcHeight / dstHeight));
        // A fresh start in the noise table for each row keeps the same offsets from lining up
        // vertically.
        unsigned r = (unsigned)rand();
        Index *out = index + (int64_t)y * indexStride;
        for (int x = 0; x < dstWidth; x++) {
            int *v = cur + 3 * (x + 1);
            const Index idx = cache.lookup(v[0], v[1], v[2]);
            out[x] = idx;
            const unsigned char *pe = palette + 3 * (size_t)idx;
            int *below = next + 3 * x;  // below-left of this pixel
            for (int c = 0; c < 3; c++) {
                // The noise goes into the error, so it affects the neighbours still to come and
                // not the index already chosen here.
                int e = v[c] - pe[c];
                if (noiseTable) e += noiseTable[r++ & (kNoiseSize - 1)];
                // At strength 16 the shares are the usual 7, 3, 5 and 1 sixteenths: an error of 32
                // passes on 14, 6, 10 and 2. At strength 0 nothing is passed on. Clamping keeps
                // the values valid for the cell lookup.
                v[3 + c] = clamp255(v[3 + c] + ((e * 7 * s) >> 8));
                below[c] = clamp255(below[c] + ((e * 3 * s) >> 8));
                below[3 + c] = clamp255(below[3 + c] + ((e * 5 * s) >> 8));
                below[6 + c] = clamp255(below[6 + c] + ((e * s) >> 8));
            }
        }
        // The row that received the errors becomes current, and the finished one is reused for the
        // next load.
        std::swap(cur, next);
    }
    free(rowA), free(rowB), free(columns), free(noiseTable);
}

// Distinct colours of 3- or 4-byte pixels, in order of first appearance.
int countColours(const unsigned char *src, int stride, int width, int height, unsigned char *palette, bool alpha) {
    if (!src || !palette || width <= 0 || height <= 0) return 0;
    const int bpp = alpha ? 4 : 3;
    // Holds one colour more than a palette can, because the count is tested against 256 at the end
    // of a row.
    uint32_t table[257];
    constexpr int kSlots = 1024;
    uint32_t keys[kSlots] = {};
    auto insert = [&](uint32_t colour) {  // true when new
        int slot = (int)((colour * 2654435761u) >> 22);
        while (keys[slot]) {
            if (keys[slot] == colour + 1) return false;
            slot = (slot + 1) & (kSlots - 1);
        }
        keys[slot] = colour + 1;
        return true;
    };
    auto packed = [](const unsigned char *p) { return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]; };
    int n = 1;
    table[0] = packed(src);
    insert(table[0]);
    uint32_t last = table[0];
    for (int y = 0; y < height; y++) {
        const unsigned char *p = src + (int64_t)y * stride;
        for (int x = 0; x < width; x++, p += bpp) {
            if (alpha) {
                // A fully transparent pixel adds no colour, while a partly transparent one ends
                // the count with 0. The loop header still advances p on continue.
                if (p[3] == 0) continue;
                if (p[3] != 255) return 0;
            }
            const uint32_t colour = packed(p);
            if (colour == last) continue;
            last = colour;
            if (!insert(colour)) continue;
            if (n > 256) return 0;  // a colour past the 257th
            table[n++] = colour;
        }
        if (n > 256) return 0;
    }
    // Reached with at most 256 colours, so 768 bytes of palette are enough. Results of 0 leave the
    // palette untouched.
    for (int i = 0; i < n; i++) {
        palette[3 * i] = (unsigned char)(table[i] >> 16);
        palette[3 * i + 1] = (unsigned char)(table[i] >> 8);
        palette[3 * i + 2] = (unsigned char)table[i];
    }
    return n;
}

}  // namespace

// Compares squared distances, at most 3 * 255 * 255 = 195075 for byte channels. On a tie the lower
// index wins: (5,0,0) is 25 from both (0,0,0) and (10,0,0), so the first is returned. An empty
// palette gives 0.
extern "C" int nearestPaletteIndex(const unsigned char *palette, int count, int r, int g, int b) {
    int best = 0;
    int bestDist = std::numeric_limits<int>::max();
    for (int i = 0; i < count; i++, palette += 3) {
        const int dr = r - palette[0], dg = g - palette[1], db = b - palette[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

// With src it quantises those pixels, and without src it requantises the index image through the
// palette passed in. A null index with src yields only the palette. The return value is 0 on every
// path, so the outcome is read from colorCount, which stays unchanged if the histogram or boxes
// cannot be allocated.
extern "C" int colorQuantize(const unsigned char *src, int srcStride, unsigned char *index, int indexStride,
                             int width, int height, unsigned char *palette, int fixedCount, int *colorCount) {
    if (!palette || !colorCount || *colorCount < 1) return 0;
    const int asked = *colorCount;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    fixedCount = std::clamp(fixedCount, 0, 256);

    // Fixed colours rule out the exact palette, as they have to weigh in the histogram.
    if (fixedCount == 0 && asked <= 256 && src && index && width > 0 && height > 0) {
        const int n = exactPalette(src, srcStride, index, indexStride, width, height, asked, palette);
        if (n > 0) {
            *colorCount = n;
            return 0;
        }
    }

    auto *hist = (uint64_t *)calloc(kCells, sizeof(uint64_t));
    auto *boxes = (QuantBox *)malloc(sizeof(QuantBox) * (size_t)asked);
    if (!hist || !boxes) {
        free(hist), free(boxes);
        return 0;
    }
    // Count.
    if (src) {
        for (int y = 0; y < height; y++) {
            const unsigned char *p = src + (int64_t)y * srcStride;
            for (int x = 0; x < width; x++, p += 3) hist[cellOf(p[0], p[1], p[2])]++;
        }
    } else if (index) {
        // Tallying the index values first means each palette entry is placed in its cell once, not
        // once per pixel.
        uint64_t counts[256] = {};
        for (int y = 0; y < height; y++) {
            const unsigned char *p = index + (int64_t)y * indexStride;
            for (int x = 0; x < width; x++) counts[p[x]]++;
        }
        for (int v = 0; v < 256; v++)
            hist[cellOf(palette[3 * v], palette[3 * v + 1], palette[3 * v + 2])] += counts[v];
    }
    // Fixed colours pull the palette toward them.
    const int64_t weight = (int64_t)width * height / 2;
    // Each fixed colour counts as half the image: for 100 x 100 pixels it adds 5000 to its cell.
    for (int i = 0; i < fixedCount; i++)
        hist[cellOf(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2])] += (uint64_t)weight;
    const uint64_t total = (uint64_t)width * (uint64_t)height + (uint64_t)fixedCount * (uint64_t)weight;

    QuantBox &box0 = boxes[0];
    memset(&box0, 0, sizeof box0);
    for (int c = 0; c < 3; c++) box0.lo[c] = 0, box0.hi[c] = kBins;
    // The box holds what the histogram holds: with neither pixels nor an index
    // image only the fixed colours were counted, so the count is their weight.
    recountMarginals(box0, hist);
    // Every cell falls in exactly one red bin, so one channel's marginal already gives the whole
    // count.
    for (int k = 0; k < kBins; k++) box0.count += box0.marg[0][k];
    computeStats(box0, total);
    int made = 1;
    // Each round splits the box with the highest score; the lower half takes its place and the
    // upper half is appended. When that box cannot be split the loop ends early, so fewer colours
    // than asked may result.
    for (int i = 1; i < asked; i++) {
        int chosen = 0;
        for (int j = 1; j < i; j++)
            if (boxes[j].score > boxes[chosen].score) chosen = j;
        QuantBox lower, upper;
        if (!splitBox(boxes[chosen], hist, total, lower, upper)) break;
        boxes[chosen] = lower;
        boxes[i] = upper;
        made = i + 1;
    }
    unsigned char oldPalette[768];
    // The index values still refer to these colours, which the next loop overwrites. Without src
    // the palette must therefore be a full 768 bytes.
    if (!src) memcpy(oldPalette, palette, 768);
    // The factor is 255 / 63, which stretches bin units to the full range: mean 63 becomes 255 and
    // mean 32 becomes 130 after rounding.
    for (int i = 0; i < made; i++)
        for (int c = 0; c < 3; c++) palette[3 * i + c] = (unsigned char)(int)(boxes[i].mean[c] * 4.0476189f + 0.5);
    *colorCount = made;
    free(boxes);
    free(hist);

    if (src && index) {
        CellCache<unsigned char> cache(palette, made);
        // The new palette and count are already set at this point; only the index image stays
        // unwritten.
        if (!cache.ok()) return 0;
        for (int y = 0; y < height; y++) {
            const unsigned char *p = src + (int64_t)y * srcStride;
            unsigned char *out = index + (int64_t)y * indexStride;
            for (int x = 0; x < width; x++, p += 3) out[x] = cache.lookup(p[0], p[1], p[2]);
        }
    } else if (!src && index) {
        unsigned char remap[256];
        // Searching once for each possible value leaves a plain table lookup per byte.
        for (int v = 0; v < 256; v++)
            remap[v] = (unsigned char)nearestPaletteIndex(palette, made, oldPalette[3 * v], oldPalette[3 * v + 1],
                                                          oldPalette[3 * v + 2]);
        // Rows with the bytes between them; the last row ends at its width:
        // (height - 1) x stride + width bytes, not height x stride, so that a
        // buffer that ends at the last row's width is never written past its
        // end (mended, a write out of bounds).
        if (height > 0) {
            // For width 5, stride 8 and height 3 this is 2 * 8 + 5 = 21 bytes.
            const int64_t bytes = (int64_t)(height - 1) * indexStride + width;
            for (int64_t i = 0; i < bytes; i++) index[i] = remap[index[i]];
        }
        for (int v = 0; v < made && v < 256; v++) memcpy(palette + 3 * remap[v], oldPalette + 3 * v, 3);
    }
    return 0;
}

// Returns 1 when the image was remapped, and 0 with index untouched on a null pointer or lack of
// memory. Here the noise shifts the colour before the search, so it changes the pixel's own index.
extern "C" int trueColorRemapToCmap(const unsigned char *src, int srcStride, unsigned char *index, int indexStride,
                                    int width, int height, const unsigned char *palette, int colorCount, int noise) {
    if (!src || !index || !palette) return 0;
    noise = std::clamp(noise, 0, 100);
    CellCache<unsigned char> cache(palette, colorCount);
    if (!cache.ok()) return 0;
    signed char *table = nullptr;
    if (noise > 0) {
        table = (signed char *)malloc(kNoiseSize);
        if (!table) return 0;
        buildNoiseTable(table, noise);
    }
    for (int y = 0; y < height; y++) {
        // Drawn even without noise, so a call advances the random sequence by at least one step
        // per row.
        unsigned r = (unsigned)rand();
        const unsigned char *p = src + (int64_t)y * srcStride;
        unsigned char *out = index + (int64_t)y * indexStride;
        if (!table) {
            for (int x = 0; x < width; x++, p += 3) out[x] = cache.lookup(p[0], p[1], p[2]);
            continue;
        }
        for (int x = 0; x < width; x++, p += 3, r += 3) {
            // Each channel takes its own offset, and clamping (250 + 10 becomes 255) keeps the
            // cell number in range.
            const int cr = clamp255(p[0] + table[r & (kNoiseSize - 1)]);
            const int cg = clamp255(p[1] + table[(r + 1) & (kNoiseSize - 1)]);
            const int cb = clamp255(p[2] + table[(r + 2) & (kNoiseSize - 1)]);
            out[x] = cache.lookup(cr, cg, cb);
        }
    }
    free(table);
    return 1;
}

// Byte indexes reach 256 palette entries; larger palettes need the 16-bit variant.
extern "C" void colorQuantizeDitherFS(const unsigned char *src, int srcStride, unsigned char *index, int indexStride,
                                      int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                                      const unsigned char *palette, int colorCount, int strength, int noise) {
    ditherFS<unsigned char>(src, srcStride, index, indexStride, srcWidth, srcHeight, dstWidth, dstHeight, palette,
                            colorCount, strength, noise);
}

// indexStride counts 16-bit elements here, not bytes, because rows are stepped on the typed
// pointer.
extern "C" void colorQuantizeDitherFS16(const unsigned char *src, int srcStride, uint16_t *index, int indexStride,
                                        int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                                        const unsigned char *palette, int colorCount, int strength, int noise) {
    ditherFS<uint16_t>(src, srcStride, index, indexStride, srcWidth, srcHeight, dstWidth, dstHeight, palette,
                       colorCount, strength, noise);
}

// Takes 3-byte pixels. A result of 0 means more than 256 colours or unusable arguments.
extern "C" int checkTrueColorPalette(const unsigned char *src, int stride, int width, int height,
                                     unsigned char *palette) {
    return countColours(src, stride, width, height, palette, false);
}

// Takes 4-byte pixels with alpha last; 0 can also mean that a partly transparent pixel was found.
extern "C" int checkRGBAPalette(const unsigned char *src, int stride, int width, int height, unsigned char *palette) {
    return countColours(src, stride, width, height, palette, true);
}
