// Flood regions: parts grown from seeds and their merge (drape_flood.h).
#include "drape_engine/drape_flood.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

// Grows regions of similar colour in the model image from seed points and merges them into one
// region mask. newFloodPoint records a seed and its tolerance, fill then grows that part's bitmap
// and box, and subRegionToRegion joins the parts not marked as removed. The model's RGB data must
// be available before fill runs. Part bitmaps use image coordinates, while the merged mask counts
// from the corner of the common box.
bool partExists(const DrapeRegion *g, int part)
{
    return g && part >= 0 && part < g->floodPartCount && part < kMaxFloodParts && g->floodParts[part];
}

// Gives the part a bitmap one column and one row larger than the image, so 640 x 480 needs 641 x
// 481. A bitmap that already has this size is kept with its old bits, which is why fill clears it
// afterwards.
bool fullBitmap(FloodPart *f)
{
    int w = getImageX() + 1, h = getImageY() + 1;
    if (f->bitmap.bits && f->bitmap.width == w && f->bitmap.height == h) return true;
    freeTextureBitmap(&f->bitmap);
    return buildTextureBitmap(&f->bitmap, w, h);
}

// The leftmost pixel sits in the highest bit: x = 10 falls in byte 1 with mask 0x80 >> 2 = 0x20.
// bitOn must use the same order.
inline void setBit(unsigned char *row, int x) { row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7)); }
inline bool bitOn(const unsigned char *row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

// Either output may be null. The inner max keeps the upper bound at 0 for an image without size,
// since clamp needs low <= high.
void floodSeedPixel(int x, int y, int *px, int *py)
{
    int w = getImageX(), h = getImageY();
    if (px) *px = std::clamp(x, 0, std::max(0, w - 1));
    if (py) *py = std::clamp(y, 0, std::max(0, h - 1));
}

// Returns the index of the new part, or -1 when the region is null, its table is full or no part
// could be made. Only the seed, tolerance and box corner are set here; the pixels come from fill.
int newFloodPoint(DrapeRegion *g, int x, int y, int tolerance, int)
{
    if (!g || g->floodPartCount < 0 || g->floodPartCount >= kMaxFloodParts) return -1;
    FloodPart *f = newFloodPart();
    if (!f) return -1;
    floodSeedPixel(x, y, &f->seedX, &f->seedY);
    f->tolerance = std::clamp(tolerance, 0, kFloodToleranceMax);
    f->boxX = f->seedX;
    f->boxY = f->seedY;
    int index = g->floodPartCount++;
    g->floodParts[index] = f;
    return index;
}

bool fill(DrapeRegion *g, int part)
{
    if (!partExists(g, part)) return false;
    FloodPart *f = g->floodParts[part];
    const int w = getImageX(), h = getImageY();
    const unsigned char *rgb = getModelRgbData();
    if (!rgb || w <= 0 || h <= 0 || !fullBitmap(f)) return false;
    clearTextureBitmap(&f->bitmap);
    int sx, sy;
    floodSeedPixel(f->seedX, f->seedY, &sx, &sy);
    // The clamped seed is written back, so the stored one lies inside the image as it is now, even
    // if the size changed since the point was set.
    f->seedX = sx;
    f->seedY = sy;
    const unsigned char *s = rgb + (static_cast<size_t>(sy) * w + sx) * 3;
    const int r0 = s[0], g0 = s[1], b0 = s[2];
    // Squared distances are compared, which saves a root. With tolerance 10 the limit is 100:
    // differences of 6, 8, 0 give 100 and match, while 6, 8, 1 give 101 and do not. Tolerance 0
    // accepts the seed colour only.
    const long tol2 = static_cast<long>(f->tolerance) * f->tolerance;
    unsigned char *bits = f->bitmap.bits;
    const size_t stride = static_cast<size_t>(f->bitmap.rowBytes);
    auto near = [&](const unsigned char *p) {
        int dr = p[0] - r0, dg = p[1] - g0, db = p[2] - b0;
        return static_cast<long>(dr * dr + dg * dg + db * db) <= tol2;
    };
    // Scan-line growing: a span is filled to both sides, then the rows above
    // and below are searched for runs of matching, unset pixels under it.
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack;
    stack.push_back({sx, sy});
    int minX = sx, maxX = sx, minY = sy, maxY = sy;
    bool any = false;
    while (!stack.empty()) {
        Seed p = stack.back();
        stack.pop_back();
        unsigned char *row = bits + static_cast<size_t>(p.y) * stride;
        const unsigned char *mrow = rgb + static_cast<size_t>(p.y) * w * 3;
        // Different spans can stack the same run before it is filled, so a popped seed may be set
        // by now. Skipping it also ends the loop, because each seed that gets past here sets at
        // least one new bit.
        if (bitOn(row, p.x) || !near(mrow + 3 * p.x)) continue;
        int l = p.x, r = p.x;
        while (l > 0 && !bitOn(row, l - 1) && near(mrow + 3 * (l - 1))) l--;
        while (r + 1 < w && !bitOn(row, r + 1) && near(mrow + 3 * (r + 1))) r++;
        for (int x = l; x <= r; x++) setBit(row, x);
        any = true;
        minX = std::min(minX, l), maxX = std::max(maxX, r);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        // Visits the row above and the row below. The search stays within l to r, so pixels that
        // touch only at a corner do not join.
        for (int ny = p.y - 1; ny <= p.y + 1; ny += 2) {
            if (ny < 0 || ny >= h) continue;
            const unsigned char *nrow = bits + static_cast<size_t>(ny) * stride;
            const unsigned char *nm = rgb + static_cast<size_t>(ny) * w * 3;
            bool inRun = false;
            for (int x = l; x <= r; x++) {
                bool ok = !bitOn(nrow, x) && near(nm + 3 * x);
                // One seed per run is enough, because the span grows to both sides when it is
                // popped. If 2, 3, 6 and 7 match in a span from 2 to 8, only 2 and 6 are pushed.
                if (ok && !inRun) stack.push_back({x, ny});
                inRun = ok;
            }
        }
    }
    if (any) {
        // Both bounds are inclusive, hence the + 1: columns 3 to 7 make a width of 5.
        f->boxX = minX, f->boxY = minY, f->boxWidth = maxX - minX + 1, f->boxHeight = maxY - minY + 1;
    } else {
        f->boxX = sx, f->boxY = sy, f->boxWidth = 0, f->boxHeight = 0;
    }
    return true;
}

// Where parts overlap, the one with the lowest index is returned; -1 means that no remaining part
// covers the pixel.
int floodPointExist(const DrapeRegion *g, int x, int y)
{
    if (!g) return -1;
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts; i++) {
        const FloodPart *f = g->floodParts[i];
        if (f && !f->removed && pixelOn(&f->bitmap, x, y)) return i;
    }
    return -1;
}

// Works in two passes: the first finds the box around all usable parts, the second sets their bits
// in a mask of that box. Without a usable part the region gets an empty mask and a box of size
// zero, and the result is still true.
bool subRegionToRegion(DrapeRegion *g)
{
    if (!g) return false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts; i++) {
        const FloodPart *f = g->floodParts[i];
        if (!f || f->removed || f->boxWidth <= 0 || f->boxHeight <= 0) continue;
        if (!any) {
            x0 = f->boxX, y0 = f->boxY, x1 = f->boxX + f->boxWidth, y1 = f->boxY + f->boxHeight;
            any = true;
        } else {
            x0 = std::min(x0, f->boxX), y0 = std::min(y0, f->boxY);
            x1 = std::max(x1, f->boxX + f->boxWidth), y1 = std::max(y1, f->boxY + f->boxHeight);
        }
    }
    DrapeBitmap mask{};
    // The new mask is built before the old one is freed, so a failure here leaves the region as it
    // was.
    if (!buildTextureBitmap(&mask, x1 - x0 + 5, y1 - y0 + 5)) return false;
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts && any; i++) {
        const FloodPart *f = g->floodParts[i];
        if (!f || f->removed || f->boxWidth <= 0 || f->boxHeight <= 0 || !f->bitmap.bits) continue;
        for (int y = f->boxY; y < f->boxY + f->boxHeight; y++) {
            if (y < 0 || y >= f->bitmap.height) continue;
            const unsigned char *src = f->bitmap.bits + static_cast<size_t>(y) * f->bitmap.rowBytes;
            // The box starts at the smallest part corner, so y - y0 and x - x0 cannot be negative.
            // With x0 = 10, image column 12 lands in mask column 2. Bits are only ever set, which
            // makes overlapping parts a union.
            unsigned char *dst = mask.bits + static_cast<size_t>(y - y0) * mask.rowBytes;
            for (int x = std::max(0, f->boxX); x < f->boxX + f->boxWidth && x < f->bitmap.width; x++)
                if (bitOn(src, x)) setBit(dst, x - x0);
        }
    }
    freeTextureBitmap(&g->mask);
    // The region takes over the bits of the local mask, so they must not be freed here.
    g->mask = mask;
    g->floodBox = {x0, y0, x1 - x0, y1 - y0};
    g->boxX = x0, g->boxY = y0, g->boxWidth = x1 - x0, g->boxHeight = y1 - y0;
    g->floodDone = 1;
    return true;
}

// Allocates bitmaps only for parts that have none and fills in no pixels. fullBitmap stands to the
// left of &&, so the remaining parts are still tried after one has failed.
bool buildFloodBmp(DrapeRegion *g)
{
    if (!g) return false;
    bool ok = true;
    for (int i = 0; i < g->floodPartCount && i < kMaxFloodParts; i++)
        if (FloodPart *f = g->floodParts[i]; f && !f->bitmap.bits) ok = fullBitmap(f) && ok;
    return ok;
}
