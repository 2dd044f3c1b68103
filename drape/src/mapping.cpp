// The texture mapping's rules: map records moved between regions and maps,
// mode cycling, the map count, texture drag and anchor, the mapping list's
// geometry and mouse table.
#include "drape/mapping.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

// Takes table slots beyond the present region count too; an unfilled slot gives null.
DrapeRegion *regionAtMapping(int r) { return r >= 0 && r <= kMaxRegions ? getRegionPointer()[r] : nullptr; }
bool validMap(int m) { return m >= 0 && m < kMapsPerRegion; }

// Brings v into 0 to size - 1, negative values included: -3 with size 10 gives -3, then 7. The
// size must be above 0.
int64_t reduce(int64_t v, int64_t size) { return ((v % size) + size) % size; }

// Null unless the map is in texture mode with a texture of positive size, so its callers can
// divide by width and height.
RegionMap *textureMap(int region, int map)
{
    DrapeRegion *g = regionAtMapping(region);
    if (!g || !validMap(map)) return nullptr;
    RegionMap &m = g->maps[map];
    if (m.mode != kMapTexture || !m.texture || m.texture->width <= 0 || m.texture->height <= 0) return nullptr;
    return &m;
}

}  // namespace

// A region still being drawn has its column already. Neither side falls below 1, as X allows no
// window of size 0.
MappingListSize mappingListSize(int regions, bool building, int lastMap)
{
    int columns = std::max(0, regions) + (building ? 1 : 0);
    return {std::max(1, columns * kMappingColumnWidth), std::max(1, (lastMap + 1) * kMappingRowHeight + kMappingHeaderHeight)};
}

// Copies the mapping but leaves the target its own offsets, anchor, angle and texture value.
// Copying a map onto itself does nothing.
void copyRegionMap(int srcRegion, int dstRegion, int srcMap, int dstMap)
{
    DrapeRegion *s = regionAtMapping(srcRegion), *d = regionAtMapping(dstRegion);
    if (!s || !d || !validMap(srcMap) || !validMap(dstMap) || (srcRegion == dstRegion && srcMap == dstMap)) return;
    RegionMap &t = d->maps[dstMap];
    RegionMap keep = t;
    t = s->maps[srcMap];
    t.offsetX = keep.offsetX, t.offsetY = keep.offsetY;
    t.anchorX = keep.anchorX, t.anchorY = keep.anchorY;
    t.angle = keep.angle;
    t.textureValue = keep.textureValue;
    recalcGammaMap(dstRegion, dstMap);
}

// The second exchange of the anchors undoes the first, so they stay with their region and map
// while offsets and angle move along.
void swapRegionMaps(int a, int b, int mapA, int mapB)
{
    DrapeRegion *ga = regionAtMapping(a), *gb = regionAtMapping(b);
    if (!ga || !gb || !validMap(mapA) || !validMap(mapB) || (a == b && mapA == mapB)) return;
    RegionMap &x = ga->maps[mapA], &y = gb->maps[mapB];
    std::swap(x, y);
    std::swap(x.anchorX, y.anchorX);
    std::swap(x.anchorY, y.anchorY);
    recalcGammaMap(a, mapA);
    recalcGammaMap(b, mapB);
}

// Exchanges the pointers alone: the regions trade numbers and keep their maps.
void swapRegionEntries(int a, int b)
{
    if (!regionAtMapping(a) || !regionAtMapping(b) || a == b) return;
    std::swap(getRegionPointer()[a], getRegionPointer()[b]);
}

// Each number keeps its maps and gets the other's outline. With region A red at 0 and B blue at 1,
// the map swap makes A blue and B red, and the entry swap then puts red B at 0 and blue A at 1.
void exchangeRegionGeometry(int a, int b)
{
    DrapeRegion *ga = regionAtMapping(a), *gb = regionAtMapping(b);
    if (!ga || !gb || a == b) return;
    int last = std::clamp(getLastMap(), 0, kMapsPerRegion - 1);
    for (int k = 0; k <= last; k++) std::swap(ga->maps[k], gb->maps[k]);
    swapRegionEntries(a, b);
    // Comes after both swaps, because the call goes by region number.
    for (int k = 0; k <= last; k++) {
        recalcGammaMap(a, k);
        recalcGammaMap(b, k);
    }
}

// The cycle is colour, texture, hole; without a texture it goes from colour straight to hole.
int nextMappingMode(int mode, bool haveTexture)
{
    int next = mode == kMapColour ? kMapTexture : mode == kMapTexture ? kMapHole : kMapColour;
    if (next == kMapTexture && !haveTexture) next = kMapHole;
    return next;
}

int nextShadeMode(int shade) { return shade == kShadeOff ? kShadeOn : shade == kShadeOn ? kShadeAdaptive : kShadeOff; }

// The field counts from 1, so 3 makes map 2 the last. True means that the current map had to be
// lowered and the drape needs a full render.
bool applyMapCount(int field)
{
    int n = std::clamp(field - 1, 0, kMapsPerRegion - 1);
    bool lowered = false;
    if (getCurMap() > n) {
        setCurMap(n);
        lowered = true;
    } else if (getLastMap() < n) {
        int old = getLastMap();
        // The new last map starts as a copy of the former one.
        for (int r = 0; r < getPLastRegion(); r++) copyRegionMap(r, r, old, n);
    }
    setLastMap(n);
    return lowered;
}

// Adds the texture distance between the former and the present pointer position to the offset, so
// the texture follows the pointer.
bool dragMapTexture(int region, int map, int x, int y, int dx, int dy)
{
    RegionMap *m = textureMap(region, map);
    if (!m) return false;
    int64_t u1, v1, u0, v0;
    translatePoint(region, map, x, y, &u1, &v1);
    translatePoint(region, map, x - dx, y - dy, &u0, &v0);
    // At width 100, offset 95 and a distance of 10 give 105, stored as 5.
    m->offsetX = static_cast<int32_t>(reduce(m->offsetX + reduce(u0 - u1, m->texture->width), m->texture->width));
    m->offsetY = static_cast<int32_t>(reduce(m->offsetY + reduce(v0 - v1, m->texture->height), m->texture->height));
    return true;
}

bool anchorMapTexture(int region, int map, int x, int y)
{
    RegionMap *m = textureMap(region, map);
    if (!m) return false;
    int64_t u, v;
    // Has to be read before the offsets and anchor change. The texture point found at x, y then
    // becomes the offset belonging to the new anchor.
    translatePoint(region, map, x, y, &u, &v);
    m->offsetX = static_cast<int32_t>(reduce(u, m->texture->width));
    m->offsetY = static_cast<int32_t>(reduce(v, m->texture->height));
    m->anchorX = x;
    m->anchorY = y;
    return true;
}

MappingListHit mappingListHit(int x, int y, int regions, int lastMap)
{
    // Negative x is caught first, because division rounds toward zero and would give column 0.
    MappingListHit h{false, false, x >= 0 ? x / kMappingColumnWidth : -1, -1};
    if (x < 0 || h.column >= regions) return h;
    if (y >= 1 && y <= kMappingHeaderHeight - 1) {
        h.header = true;
        h.valid = true;
        return h;
    }
    if (y < kMappingHeaderHeight) return h;
    h.row = (y - kMappingHeaderHeight) / kMappingRowHeight;
    h.valid = h.row <= lastMap;
    return h;
}

// Alt with button 1 acts as button 2. Exchanges by header need an earlier marked header; without
// one the mark is cleared. A picked texture takes button 3 before any copying.
MappingListAction mappingListAction(int button, bool alt, bool header, bool clickedHeader, bool texturePick)
{
    if (button == 1 && !alt) return header ? MappingListAction::SelectHeader : MappingListAction::Select;
    if (button == 2 || button == 1) {
        if (!header) return MappingListAction::SwapMaps;
        return clickedHeader ? MappingListAction::SwapEntries : MappingListAction::ClearMark;
    }
    if (button == 3) {
        if (texturePick) return MappingListAction::ApplyTexture;
        if (!header) return MappingListAction::CopyMap;
        return clickedHeader ? MappingListAction::ExchangeGeometry : MappingListAction::ClearMark;
    }
    return MappingListAction::Nothing;
}

namespace {
// Falls back to 1.0 for zero, negative or non-finite factors, as the value is also divided by.
double realSizeFactor(const RegionMap &m)
{
    return std::isfinite(m.sizeFactor) && m.sizeFactor > 0 ? m.sizeFactor : 1.0;
}
}  // namespace

// Undone by storedTextureScale: with a factor of 1.5, a stored 150 shows as 100, and 100 is stored
// as 150.
int shownTextureScale(const RegionMap &m)
{
    double v = std::max(1, m.scale) / realSizeFactor(m);
    return static_cast<int>(std::clamp(std::lround(v), 1L, 1000000L));
}

int storedTextureScale(const RegionMap &m, int shown)
{
    double v = std::max(1, shown) * realSizeFactor(m);
    return static_cast<int>(std::clamp(std::lround(v), 1L, 1000000L));
}
