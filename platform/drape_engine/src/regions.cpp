// The region table's editing calls, region boxes and masks, and the 1-bit
// bitmaps the program builds.
#include "drape_engine/qdrape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"

namespace {

// Edits the region table, works out region boxes and builds the 1-bit masks that mark a region's
// inside. New regions come from newDrapeRegion and are owned by their table slot. For a mask,
// makeVectorBitmap refreshes the box through getRegionBox, allocates a bitmap, and lets
// fillOutlineMask scan the outline row by row and setSpan write the bits. The table has
// kMaxRegions + 1 slots, the last being index kMaxRegions, which initNextRegion and
// insertNewRegion do not hand out.
bool gShowPoints = true;

// Tells whether another slot holds the same pointer, in which case freeing it would leave that
// slot dangling.
bool heldElsewhere(DrapeRegion **table, int index, const DrapeRegion *r)
{
    for (int i = 0; i <= kMaxRegions; i++)
        if (i != index && table[i] == r) return true;
    return false;
}

}  // namespace

int initNextRegion(int polygon)
{
    // The last-region value serves as the index of the slot to fill; it is not advanced here.
    int index = getPLastRegion();
    if (index < 0 || index >= kMaxRegions) return -1;
    if (!initRegionNoGUI(getRegionPointer(), polygon, index, 0)) return -1;
    setDrawingRegion(true);
    return index;
}

bool initRegionNoGUI(DrapeRegion **table, int polygon, int index, int)
{
    if (!table || index < 0 || index > kMaxRegions) return false;
    // Allocated before the old region is released, so a failure leaves the table unchanged.
    DrapeRegion *r = newDrapeRegion();
    if (!r) return false;
    r->polygon = polygon ? 1 : 0;
    if (table[index] && !heldElsewhere(table, index, table[index])) freeDrapeRegion(table[index]);
    table[index] = r;
    return true;
}

bool insertNewRegion(int index, int polygon)
{
    if (index < 0 || index >= kMaxRegions) return false;
    DrapeRegion *r = newDrapeRegion();
    if (!r) return false;
    r->polygon = polygon ? 1 : 0;
    DrapeRegion **t = getRegionPointer();
    // The top slot is released first because the shift overwrites its pointer. Regions from index
    // up then move one place, and the last-region value is left to the caller.
    freeDrapeRegion(t[kMaxRegions]);
    std::memmove(t + index + 1, t + index, sizeof(DrapeRegion *) * static_cast<size_t>(kMaxRegions - index));
    t[index] = r;
    return true;
}

void freeRegionData(int index)
{
    if (index < 0 || index > kMaxRegions) return;
    DrapeRegion **t = getRegionPointer();
    freeDrapeRegion(t[index]);
    // Clears the slot without closing the gap, so the other regions keep their indices.
    t[index] = nullptr;
}

void initAgainRegionDataNoGUI()
{
    DrapeRegion **t = getRegionPointer();
    for (int i = 0; i <= kMaxRegions; i++) {
        freeDrapeRegion(t[i]);
        t[i] = nullptr;
    }
    setPLastRegion(0);
    setRegionSelected(-1);
    setDrawingRegion(false);
}

// ---- boxes -------------------------------------------------------------------

void getRegionBox(DrapeRegion *g, int *x, int *y, int *width, int *height)
{
    if (!g) return;
    if (!g->polygon && g->floodDone) {
        g->boxX = g->floodBox.x;
        g->boxY = g->floodBox.y;
        g->boxWidth = g->floodBox.width;
        g->boxHeight = g->floodBox.height;
    } else if (g->pointCount > 0) {
        // Limits the scan to the capacity of the points array, whatever pointCount says.
        int n = std::min<int>(g->pointCount, kMaxRegionPoints);
        int x0 = g->points[0], x1 = x0, y0 = g->points[1], y1 = y0;
        for (int i = 1; i < n; i++) {
            x0 = std::min(x0, g->points[2 * i]);
            x1 = std::max(x1, g->points[2 * i]);
            y0 = std::min(y0, g->points[2 * i + 1]);
            y1 = std::max(y1, g->points[2 * i + 1]);
        }
        int w = getImageX(), h = getImageY();
        g->boxX = std::max(x0, 0);
        g->boxY = std::max(y0, 0);
        // The far edge is cut to the image and a negative size becomes 0. Points from x -5 to 30
        // in a 100-wide image give boxX 0 and width 30; points from 120 to 130 give width 0.
        g->boxWidth = std::max(0, std::min(x1, w) - g->boxX);
        g->boxHeight = std::max(0, std::min(y1, h) - g->boxY);
    } else {
        g->boxX = g->boxY = g->boxWidth = g->boxHeight = 0;
    }
    // The outputs may be null, so a call with four nulls just refreshes the stored box.
    getRegionBounds(g, x, y, width, height);
}

void getRegionBounds(const DrapeRegion *g, int *x, int *y, int *width, int *height)
{
    if (!g) return;
    if (x) *x = g->boxX;
    if (y) *y = g->boxY;
    if (width) *width = g->boxWidth;
    if (height) *height = g->boxHeight;
}

bool regionInRect(const DrapeRegion *g, int x, int y, int width, int height)
{
    if (!g || width <= 0 || height <= 0) return false;
    double z = getZoom();
    // The outline runs along the box's far side too: one image pixel more.
    long sx0 = std::lround(std::floor(g->boxX * z)) - getSbx() + getImageXoffset();
    long sy0 = std::lround(std::floor(g->boxY * z)) - getSby() + getImageYoffset();
    // Floor on the near side and ceil on the far side round outwards. At zoom 2, a box at x 10
    // with width 5 runs from 20 to 32 before the scroll and offset are applied.
    long sx1 = std::lround(std::ceil((g->boxX + g->boxWidth + 1) * z)) - getSbx() + getImageXoffset();
    long sy1 = std::lround(std::ceil((g->boxY + g->boxHeight + 1) * z)) - getSby() + getImageYoffset();
    // Touching edges count as a hit. The casts keep x + width from overflowing int.
    return sx0 <= static_cast<long>(x) + width && sx1 >= x && sy0 <= static_cast<long>(y) + height && sy1 >= y;
}

// ---- masks -------------------------------------------------------------------

namespace {

// Sets columns from .. to - 1 of a bitmap row.
void setSpan(unsigned char *row, long from, long to)
{
    if (from >= to) return;
    long fb = from >> 3, lb = (to - 1) >> 3;
    // The highest bit is the leftmost column. For columns 3 to 9 (from 3, to 10), first is 0x1f in
    // byte 0 and last is 0xc0 in byte 1.
    unsigned char first = static_cast<unsigned char>(0xff >> (from & 7));
    unsigned char last = static_cast<unsigned char>(0xff << (7 - ((to - 1) & 7)));
    if (fb == lb) {
        // Both ends share a byte, so the masks are combined: from 2, to 5 gives 0x3f & 0xf8 =
        // 0x38.
        row[fb] |= first & last;
        return;
    }
    row[fb] |= first;
    if (lb > fb + 1) std::memset(row + fb + 1, 0xff, static_cast<size_t>(lb - fb - 1));
    row[lb] |= last;
}

}  // namespace

// Fills by the even-odd rule: crossings on a row are sorted and taken in pairs, so areas enclosed
// twice stay clear. Bits are only added, so the bitmap should start zeroed. x0 and y0 are the
// image position of its top left bit.
void fillOutlineMask(const int32_t *p, int n, int imageWidth, int imageHeight, int x0, int y0, DrapeBitmap *b)
{
    if (!b || !b->bits || !p || n < 2) return;
    // Edges that cross a row's centre line: ymin <= y <= ymax - 1. Bucketed
    // by their first row, kept in an active list whose crossings stay nearly
    // in order from row to row (an insertion sort keeps them sorted).
    struct Edge {
        int ymin, ymax;
        double x0, slope;
    };
    struct Active {
        double x;
        const Edge *e;
    };
    int rows = std::min(b->height, imageHeight - y0), cols = std::min(b->width, imageWidth - x0);
    if (rows <= 0 || cols <= 0) return;
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) {
        int ax = p[2 * k], ay = p[2 * k + 1];
        // The modulo joins the last point to the first, closing the outline.
        int bx = p[2 * ((k + 1) % n)], by = p[2 * ((k + 1) % n) + 1];
        // A horizontal edge crosses no row centre, and its slope would divide by zero.
        if (ay == by) continue;
        if (ay > by) std::swap(ax, bx), std::swap(ay, by);
        // Edges that start above y0 but reach into the rows are kept, as they still count as
        // crossings.
        if (by <= y0 || ay >= y0 + rows) continue;
        edges.push_back({ay, by, static_cast<double>(ax), (static_cast<double>(bx) - ax) / (static_cast<double>(by) - ay)});
    }
    // Sorted before any Active is made: those entries point into this vector, so it must not be
    // reordered or grown afterwards.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &c) { return a.ymin < c.ymin; });
    std::vector<Active> active;
    size_t next = 0;
    for (int r = 0; r < rows; r++) {
        int y = y0 + r;
        double yc = y + 0.5;
        size_t keep = 0;
        for (size_t i = 0; i < active.size(); i++)
            if (active[i].e->ymax > y) active[keep++] = active[i];
        active.resize(keep);
        while (next < edges.size() && edges[next].ymin <= y) {
            // The 0 is a placeholder; the next loop computes x before it is used.
            active.push_back({0, &edges[next]});
            next++;
        }
        // Worked out afresh from the edge's top end, so rounding errors do not build up down the
        // rows.
        for (Active &a : active) a.x = a.e->x0 + (yc - a.e->ymin) * a.e->slope;
        for (size_t i = 1; i < active.size(); i++) {
            Active v = active[i];
            size_t j = i;
            while (j > 0 && active[j - 1].x > v.x) {
                active[j] = active[j - 1];
                j--;
            }
            active[j] = v;
        }
        unsigned char *row = b->bits + static_cast<size_t>(r) * b->rowBytes;
        for (size_t i = 0; i + 1 < active.size(); i += 2) {
            // Centres c with x[i] <= c < x[i + 1].
            long from = static_cast<long>(std::ceil(active[i].x - 0.5)) - x0;
            // A square from (10, 10) to (20, 20) crosses row 10 at x 10 and 20, giving from =
            // ceil(9.5) = 10 and to = ceil(19.5) = 20, less x0: columns 10 to 19 of the image.
            long to = static_cast<long>(std::ceil(active[i + 1].x - 0.5)) - x0;  // exclusive
            setSpan(row, std::max(from, 0L), std::min(to, static_cast<long>(cols)));
        }
    }
}

bool makeVectorBitmap(DrapeRegion *g, double, int *changed)
{
    if (changed) *changed = 0;
    if (!g) return false;
    // Saved before getRegionBox overwrites them, so that a moved box counts as a change even if
    // the bits are equal.
    int oldX = g->boxX, oldY = g->boxY;
    getRegionBox(g, nullptr, nullptr, nullptr, nullptr);
    DrapeBitmap fresh{};
    // The 5 extra columns and rows keep the size above zero even for an empty box. If allocation
    // fails, the old mask stays, though the box is already updated.
    if (!buildTextureBitmap(&fresh, g->boxWidth + 5, g->boxHeight + 5)) return false;
    int n = std::min<int>(g->pointCount, kMaxRegionPoints);
    fillOutlineMask(g->points, n, getImageX(), getImageY(), g->boxX, g->boxY, &fresh);
    const DrapeBitmap &old = g->mask;
    // Sizes are compared first, so memcmp runs only over buffers of equal length.
    bool same = old.bits && old.width == fresh.width && old.height == fresh.height && oldX == g->boxX &&
                oldY == g->boxY &&
                std::memcmp(old.bits, fresh.bits, static_cast<size_t>(fresh.rowBytes) * fresh.height) == 0;
    if (changed) *changed = same ? 0 : 1;
    freeTextureBitmap(&g->mask);
    // Hands the bits over to the region by copying the pointer, so fresh must not be freed here.
    g->mask = fresh;
    return true;
}

bool getShowPoints() { return gShowPoints; }
void setShowPoints(bool on) { gShowPoints = on; }

// ---- bitmaps -----------------------------------------------------------------

bool buildTextureBitmap(DrapeBitmap *b, int width, int height)
{
    if (!b) return false;
    *b = DrapeBitmap{};
    // The bitmap was just reset without freeing, so release any bits it held before calling. On
    // failure it stays empty.
    if (width <= 0 || height <= 0) return false;
    int rowBytes = (width + 7) / 8;
    // calloc zeroes the bits, giving fillOutlineMask the blank bitmap it builds on.
    b->bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 1));
    if (!b->bits) return false;
    b->rowBytes = rowBytes;
    b->width = width;
    b->height = height;
    return true;
}

void clearTextureBitmap(DrapeBitmap *b)
{
    if (b && b->bits) std::memset(b->bits, 0, static_cast<size_t>(b->rowBytes) * static_cast<size_t>(b->height));
}

void freeTextureBitmap(DrapeBitmap *b)
{
    if (!b) return;
    // The reset that follows clears the pointer, so a repeated call frees nothing twice.
    std::free(b->bits);
    *b = DrapeBitmap{};
}
