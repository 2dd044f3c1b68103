// A printed image over the simulated cloth: a warp image and a weft image
// (one alone prints on both), placed by picture position or by thread groups,
// shifted per thread for ikat prints and by a random bleed.
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/render/sample_decision.h"
#include "simulation/render/surface_images.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

// Per thread, so the thread that samples must have run setupOverprint itself.
thread_local OverprintCall overprintCall;

namespace {

// Brings negative values into 0..m-1 as well: -3 with m = 10 gives 7. An m of 0 or less gives 0.
inline int64_t wrap(int64_t v, int64_t m) { return m > 0 ? ((v % m) + m) % m : 0; }

// Image pixels per thread-table unit of one direction, 13 fraction bits. With
// the automatic zoom (0) one image spans the simulated extent of the side.
int64_t imageStep(const OverprintImage &im, int side, int imageResolution, int outputResolution, int step) {
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    if (im.zoom <= 0) {
        // Output pixels over one extent: extent x 64 x tableLength / extent / step.
        const int L = std::max(1, threadPixelTables[side].length);
        // The table holds L entries of 64 units, so 10000 entries at step 1600 make 400 output
        // pixels. An 800 pixel wide image then gets 16384, two image pixels per output pixel.
        const double pixels = double(L) * 64.0 / std::max(1, step);
        const int size = side == 0 ? im.image.width : im.image.height;
        return int64_t(std::trunc(8192.0 * size / std::max(1.0, pixels)));
    }
    // At image zoom 100, view zoom 1000 and equal resolutions this is 8192, one image pixel per
    // output pixel. Doubling either zoom halves it.
    return int64_t(std::trunc(8192000.0 * 100.0 / zoom / im.zoom * imageResolution / std::max(1, outputResolution)));
}

}  // namespace

// Returns false only when the column caches can't be allocated; having nothing to print counts as
// success. The image choice and steps come first because the offsets and samples depend on them.
bool setupOverprint(int x, int width, int margin, int xResolution, int yResolution, int xStep, int yStep) {
    OverprintCall &o = overprintCall;
    o = OverprintCall();
    o.warp = overprintImages[0].hasPixels() ? 0 : 1;
    o.weft = overprintImages[1].hasPixels() ? 1 : 0;
    o.active = (overprintImages[0].hasPixels() && overprintImages[0].intensity) ||
               (overprintImages[1].hasPixels() && overprintImages[1].intensity);
    if (!o.active) return true;
    for (auto &im : overprintImages) {
        im.xStep = imageStep(im, 0, im.xResolution, xResolution, xStep);
        im.yStep = imageStep(im, 1, im.yResolution, yResolution, yStep);
        // Intensity 50 gives weight 127 and complement 128, so the two shares add up to 255.
        im.weight = im.intensity * 255 / 100;
        im.complement = std::max(0, 255 - im.weight);
    }
    // The cache spans two margins on either side: x = 100, width = 50 and margin = 8 cover columns
    // 84 to 166.
    o.columnBase = int64_t(x) - 2 * int64_t(margin);
    o.columnCacheSize = int64_t(width) + 4 * int64_t(margin) + 1;
    try {
        // -1 marks a column not looked up yet; real image columns are never negative after
        // wrapping.
        for (auto &c : o.columnCache) c.assign(size_t(o.columnCacheSize), -1);
    } catch (const std::bad_alloc &) {
        o = OverprintCall();
        return false;
    }
    overprintOffsets(xStep, yStep, xResolution, yResolution);
    return true;
}

void overprintOffsets(int xStep, int yStep, int xResolution, int yResolution) {
    OverprintCall &o = overprintCall;
    const FabricProperties &f = fabricProperties;
    const double zoom = viewZoomThousandths > 0 ? viewZoomThousandths : 1000;
    // X offsets move weft samples and Y offsets move warp samples, so the width comes from the
    // weft's image and the height from the warp's.
    const int W = std::max(1, overprintImages[o.weft].image.width), H = std::max(1, overprintImages[o.warp].image.height);
    o.ikat[0] = f.overprintIkat[0] != 0, o.ikat[1] = f.overprintIkat[1] != 0;
    for (int i = 0; i < 512; ++i) {
        if (o.ikat[0]) {
            const int a = std::abs(f.overprintIkat[0]);
            // Subtracting a / 2 centres the shift on zero: with a = 10, table values of 0 to 9
            // give -5 to 4. Wrapping stores a negative shift as its equivalent from the far edge.
            o.ikatX[i] = int32_t(wrap(W + IrregularityTable[i] % a - a / 2, W));
        }
        if (o.ikat[1]) {
            const int a = std::abs(f.overprintIkat[1]);
            o.ikatY[i] = int32_t(wrap(H + IrregularityTable[i] % a - a / 2, H));
        }
    }
    // A step from simulationStep falls as resolution and zoom rise, so multiplying by both keeps
    // the bleed about the same size in the image.
    const int64_t A[2] = {int64_t(std::trunc(f.overprintAbsorb[0] * double(xStep) * xResolution / 254000.0 * zoom / 1000.0)),
                          int64_t(std::trunc(f.overprintAbsorb[1] * double(yStep) * yResolution / 254000.0 * zoom / 1000.0))};
    o.absorb[0] = A[0] != 0, o.absorb[1] = A[1] != 0;
    // With rows seeded by their position the bleed is drawn from the row
    // seed base, the same in every band whatever process or thread renders it.
    unsigned short bleed[3] = {0x330E, uint16_t(renderRowSeedBase & 0xFFFF), uint16_t(renderRowSeedBase >> 16)};
    auto draw = [&] { return renderRowSeedOn ? erand48(bleed) : drand48(); };
    // When both directions bleed, X and Y draw in turn from one sequence, so changing the order of
    // the draws changes the print.
    for (int i = 0; i < 512; ++i) {
        // A has 13 fraction bits: 81920 spreads the offsets over whole pixels from -5 to 4.
        if (o.absorb[0]) o.absorbX[i] = int32_t(wrap(W + ((int64_t(std::trunc(draw() * A[0])) - A[0] / 2) >> 13), W));
        if (o.absorb[1]) o.absorbY[i] = int32_t(wrap(H + ((int64_t(std::trunc(draw() * A[1])) - A[1] / 2) >> 13), H));
    }
}

// Must run before the first sample of each new row: overprintSample reuses the cached image row
// without comparing row numbers. The columns are cleared too, since group placement takes them
// from the warp end passed in.
void resetOverprintRow(int row) {
    OverprintCall &o = overprintCall;
    o.cachedRow = row;
    o.rowCache[0] = o.rowCache[1] = -1;
    for (auto &c : o.columnCache) std::fill(c.begin(), c.end(), -1);
}

void overprintSample(int rgb[3], int code, int column, int row, int pictureHeight, int warpEnd, int pick,
                     unsigned randomValue, int labMode) {
    OverprintCall &o = overprintCall;
    const FabricProperties &f = fabricProperties;
    const unsigned s = randomValue & 511;
    const bool weft = (code & 32) != 0;
    const int which = weft ? o.weft : o.warp;
    const OverprintImage &im = overprintImages[which];
    if (!im.hasPixels() || im.weight <= 0) return;
    const int W = im.image.width, H = im.image.height;
    const OverprintImage &warpIm = overprintImages[o.warp];
    const int64_t cacheIndex = int64_t(column) - o.columnBase;
    // Columns outside the cached span still print; their position is worked out again for each
    // sample.
    const bool cacheable = cacheIndex >= 0 && cacheIndex < o.columnCacheSize;
    int &rowSlot = o.rowCache[weft ? 1 : 0];
    int imageRow = rowSlot, imageColumn = cacheable ? o.columnCache[weft ? 1 : 0][size_t(cacheIndex)] : -1;
    if (weft) {
        // Without groups the image row counts up from the picture's bottom: height 400, row 100
        // and a yStep of 16384 give image row 600 before offset and wrapping.
        if (imageRow < 0) {
            imageRow = im.byGroups ? int(wrap(f.overprintOffset[1] + threadPositions[1].groupOf(pick), H))
                                   : int(wrap(((int64_t(pictureHeight - row) * im.yStep) >> 13) + f.overprintOffset[1], H));
            rowSlot = imageRow;
        }
        if (imageColumn < 0) {
            int64_t c = warpIm.byGroups ? f.overprintOffset[0] + threadPositions[0].groupOf(warpEnd)
                                        : ((int64_t(column) * im.xStep) >> 13) + f.overprintOffset[0];
            // The warp image decides whether columns go by groups. Wrapping at its width first
            // keeps the weft print in step with the warp's repeat: group 130 with widths 100 and
            // 60 lands on 30, not 10.
            c = warpIm.byGroups ? wrap(c, std::max(1, warpIm.image.width)) : c;
            imageColumn = int(wrap(c, W));
            if (cacheable) o.columnCache[1][size_t(cacheIndex)] = imageColumn;
        }
        // Weft samples shift sideways, along their thread: ikat by a fixed amount per pick, bleed
        // by the random value. Both are added after caching, so the cache keeps the unshifted
        // column.
        int64_t c = imageColumn;
        if (o.ikat[0]) c += o.ikatX[unsigned(pick) & 511];
        if (o.absorb[0]) c += o.absorbX[s];
        imageColumn = int(wrap(c, W));
    } else {
        if (imageRow < 0) {
            imageRow = im.byGroups ? int(wrap(f.overprintOffset[1] + threadPositions[1].groupOf(pick), H))
                                   : int(wrap(((int64_t(pictureHeight - row) * im.yStep) >> 13) + f.overprintOffset[1], H));
            rowSlot = imageRow;
        }
        // Warp samples shift up or down instead, by warp end and random value, and rowCache keeps
        // the unshifted row for the other ends.
        int64_t r = imageRow;
        if (o.ikat[1]) r += o.ikatY[unsigned(warpEnd) & 511];
        if (o.absorb[1]) r += o.absorbY[s];
        imageRow = int(wrap(r, H));
        if (imageColumn < 0) {
            imageColumn = im.byGroups ? int(wrap(f.overprintOffset[0] + threadPositions[0].groupOf(warpEnd), W))
                                      : int(wrap(((int64_t(column) * im.xStep) >> 13) + f.overprintOffset[0], W));
            if (cacheable) o.columnCache[0][size_t(cacheIndex)] = imageColumn;
        }
    }
    const uint8_t *px = im.image.pixels.data() + int64_t(imageRow) * im.image.bytesPerRow;
    const int w = im.weight, v = im.complement;
    auto blend = [&](const uint8_t *n) {
        // Full weight copies outright, because the shift by 8 would turn 255 into 255 x 255 >> 8 =
        // 254.
        if (w >= 255) {
            rgb[0] = n[0], rgb[1] = n[1], rgb[2] = n[2];
        } else {
            for (int i = 0; i < 3; ++i) rgb[i] = (v * rgb[i] + w * n[i]) >> 8;
        }
    };
    switch (im.kind) {
    case 1: {
        const int e = px[imageColumn];
        // A transparent entry leaves the cloth colour as it was, as does a missing colour map
        // below.
        if (e == im.image.transparentIndex) return;
        const uint8_t *map = labMode ? im.image.labMap : im.image.rgbMap;
        if (!map) return;
        // A byte of 246 stands for -10. Mixed evenly with 10 it gives about 0 when signed, but
        // about 128 if taken as unsigned.
        if (labMode && w < 255) {
            // a* and b* mix as signed values.
            const int n[3] = {map[3 * e], int8_t(map[3 * e + 1]), int8_t(map[3 * e + 2])};
            const int old[3] = {rgb[0], int8_t(rgb[1]), int8_t(rgb[2])};
            for (int i = 0; i < 3; ++i) rgb[i] = ((v * old[i] + w * n[i]) >> 8) & 255;
            return;
        }
        blend(map + 3 * e);
        return;
    }
    case 2:
        blend(px + 3 * imageColumn);
        return;
    case 7: {
        const uint8_t *n = px + 4 * imageColumn;
        // The pixel's fourth byte scales the weight: 128 at full weight gives 32640 >> 8 = 127,
        // leaving 128 for the cloth. The shares add up to 255, hence the division by 255.
        const int m = (n[3] * w) & 0xFFFF;
        const int t = 255 - (m >> 8);
        if (t == 0) {
            rgb[0] = n[0], rgb[1] = n[1], rgb[2] = n[2];
        } else {
            for (int i = 0; i < 3; ++i) rgb[i] = (t * rgb[i] + (m >> 8) * n[i]) / 255;
        }
        return;
    }
    default:
        return;
    }
}

void freeOverprint() {
    // Swapping with an empty vector gives the memory back, which clear() would not. Only the
    // calling thread's caches are released.
    for (auto &c : overprintCall.columnCache) std::vector<int32_t>().swap(c);
    overprintCall.active = false;
}

// Side 0 mirrors left to right, any other side top to bottom, in place, so a second call with the
// same side restores the images.
void flipOverprintImages(int side) {
    for (OverprintImage &o : overprintImages) {
        DesignImage &im = o.image;
        const int bytes = o.kind == 1 ? 1 : o.kind == 2 ? 3 : o.kind == 7 ? 4 : 0;
        // Skips images whose buffer is too small for the size they state, since the swaps below
        // would run past its end.
        if (!o.hasPixels() || bytes == 0 || im.bytesPerRow < im.width * bytes ||
            im.pixels.size() < size_t(im.bytesPerRow) * size_t(im.height))
            continue;
        uint8_t *base = im.pixels.data();
        if (side == 0) {
            // Swaps whole pixels, so the byte order within each stays intact; with an odd width
            // the middle pixel stays put.
            for (int y = 0; y < im.height; ++y) {
                uint8_t *row = base + size_t(y) * size_t(im.bytesPerRow);
                for (int l = 0, r = im.width - 1; l < r; ++l, --r)
                    std::swap_ranges(row + size_t(l) * bytes, row + size_t(l + 1) * bytes, row + size_t(r) * bytes);
            }
        } else {
            // Rows move with their padding, which keeps bytesPerRow valid.
            for (int t = 0, b = im.height - 1; t < b; ++t, --b)
                std::swap_ranges(base + size_t(t) * im.bytesPerRow, base + size_t(t + 1) * im.bytesPerRow,
                                 base + size_t(b) * im.bytesPerRow);
        }
    }
}
