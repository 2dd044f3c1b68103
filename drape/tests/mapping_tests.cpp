// The texture mapping's rules without X: copies and exchanges of map
// records, the map count, mode cycling, the texture drag and anchor, and the
// mapping list's geometry and mouse table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drape/mapping.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/qdrape.h"

namespace {

// Fixture for the mapping rules. The region table, last map and current map are global state
// reached through free functions, so each test starts from a fresh initialisation and can address
// its regions by index. The texture is deliberately not square: 7 wide and 5 high, so a mix-up of
// the two axes changes the wrapped results.
class Mapping : public testing::Test {
protected:
    void SetUp() override
    {
        initRegionDataNoGUI();
        setLastMap(0);
        setCurMap(0);
        texture.width = 7;
        texture.height = 5;
        texture.position = 3;
        // The texture only points into this vector, which must therefore keep its size while a
        // test uses the texture. Three bytes per texel, all zero: the tests check coordinates, not
        // colours.
        pixels.assign(7 * 5 * 3, 0);
        texture.pixels = pixels.data();
    }
    void TearDown() override { initAgainRegionDataNoGUI(); }
    // Appends a region at the end of the global table and raises the count only after the slot is
    // filled. The first call in a test gives region 0, the second region 1, and the tests use
    // these numbers.
    DrapeRegion *add()
    {
        int n = getPLastRegion();
        DrapeRegion *g = newDrapeRegion();
        getRegionPointer()[n] = g;
        setPLastRegion(n + 1);
        return g;
    }
    // A map whose every field differs from a fresh one's and from others'.
    static void mark(RegionMap &m, int k)
    {
        m.mode = kMapTexture;
        m.shade = kShadeAdaptive;
        m.scale = 70 + k;
        m.angle = 10 + k;
        m.textureValue = 40 + k;
        m.shadeStrength = 20 + k;
        m.greyLevel = 90 + k;
        m.offsetX = 1 + k, m.offsetY = 2 + k, m.anchorX = 300 + k, m.anchorY = 400 + k;
        m.shadeCurve[3] = 50 + k;
        m.colour.screenR = static_cast<uint8_t>(k);
        m.sizeFactor = 1.5 + k;
    }
    DrapeTexture texture{};
    std::vector<unsigned char> pixels;
};

TEST_F(Mapping, CopyKeepsTheTargetsPlacement)
{
    DrapeRegion *a = add(), *b = add();
    mark(a->maps[0], 1);
    mark(b->maps[2], 7);
    a->maps[0].texture = &texture;
    // The arguments are source region, target region, source map, target map. The source carries k
    // = 1 and the target k = 7, so a copied scale reads 71 while a kept offsetX reads 8.
    copyRegionMap(0, 1, 0, 2);
    const RegionMap &t = b->maps[2];
    EXPECT_EQ(t.texture, &texture);
    EXPECT_EQ(t.mode, kMapTexture);
    EXPECT_EQ(t.scale, 71);
    EXPECT_EQ(t.shadeStrength, 21);
    EXPECT_EQ(t.greyLevel, 91);
    EXPECT_EQ(t.colour.screenR, 1);
    EXPECT_EQ(t.sizeFactor, 2.5);
    // Kept: offset, anchor, angle and textureValue.
    EXPECT_EQ(t.offsetX, 8);
    EXPECT_EQ(t.offsetY, 9);
    EXPECT_EQ(t.anchorX, 307);
    EXPECT_EQ(t.anchorY, 407);
    EXPECT_EQ(t.angle, 17);
    // Entry 3 of the source's curve is 50 + 1 and comes out as the first table value. The target's
    // own curve had 57 there, so a table that was not rebuilt after the copy would fail here.
    EXPECT_EQ(t.textureValue, 47);
    // The target's shade table follows its new curve.
    EXPECT_EQ(getGammaMap(1, 2)[0], 51);
    // The same cell: nothing.
    RegionMap before = a->maps[0];
    // The whole record is compared as bytes, so this also covers fields that the checks above
    // don't name.
    copyRegionMap(0, 0, 0, 0);
    EXPECT_EQ(0, std::memcmp(&before, &a->maps[0], sizeof before));
}

TEST_F(Mapping, SwapsAndExchangesKeepEachMappingInItsColumn)
{
    DrapeRegion *a = add(), *b = add();
    a->points[0] = 11;
    b->points[0] = 22;
    for (int k = 0; k < 3; k++) mark(a->maps[k], k), mark(b->maps[k], 10 + k);
    // This is an index, not a count: maps 0 and 1 are in use and map 2 lies beyond the last, which
    // decides what the geometry exchange does with it.
    setLastMap(1);
    // Swapping records: each keeps its own anchor.
    swapRegionMaps(0, 1, 0, 1);
    EXPECT_EQ(a->maps[0].scale, 81);
    EXPECT_EQ(a->maps[0].anchorX, 300);
    EXPECT_EQ(b->maps[1].scale, 70);
    EXPECT_EQ(b->maps[1].anchorX, 311);
    // The same swap once more puts the scales back to 70 to 72 in region 0 and 80 to 82 in region
    // 1, the starting point for the exchange.
    swapRegionMaps(0, 1, 0, 1);
    // The geometry trades places; maps 0 .. last stay in their columns.
    exchangeRegionGeometry(0, 1);
    // From here the regions are read by table slot, because a and b name the records and not the
    // positions that the exchange and the swap are about.
    DrapeRegion **t = getRegionPointer();
    EXPECT_EQ(t[0]->points[0], 22);
    EXPECT_EQ(t[1]->points[0], 11);
    EXPECT_EQ(t[0]->maps[0].scale, 70);
    EXPECT_EQ(t[0]->maps[1].scale, 71);
    EXPECT_EQ(t[1]->maps[1].scale, 81);
    // Beyond the last map the records went with their outlines.
    EXPECT_EQ(t[0]->maps[2].scale, 82);
    // The entries alone: outlines and maps together.
    swapRegionEntries(0, 1);
    EXPECT_EQ(t[0]->points[0], 11);
    EXPECT_EQ(t[0]->maps[0].scale, 80);
}

TEST_F(Mapping, RaisingTheMapCountCopiesTheOldLastMapOnly)
{
    DrapeRegion *a = add(), *b = add();
    mark(a->maps[0], 1);
    mark(b->maps[0], 2);
    RegionMap fresh = a->maps[1];
    // The argument is a count, so the last index becomes 2. Map 0, the old last one, is copied to
    // map 2, while the skipped map 1 stays fresh. The result tells whether the current map had to
    // move; here it stays 0.
    EXPECT_FALSE(applyMapCount(3));
    EXPECT_EQ(getLastMap(), 2);
    EXPECT_EQ(a->maps[2].scale, 71);
    EXPECT_EQ(b->maps[2].scale, 72);
    EXPECT_EQ(0, std::memcmp(&a->maps[1], &fresh, sizeof fresh));
    // Lowering below the current map moves the current map down.
    setCurMap(2);
    EXPECT_TRUE(applyMapCount(2));
    EXPECT_EQ(getCurMap(), 1);
    EXPECT_EQ(getLastMap(), 1);
    EXPECT_FALSE(applyMapCount(2));
}

TEST_F(Mapping, ModesAndShadesCycle)
{
    struct Case {
        int mode;
        bool texture;
        int next;
    };
    // With a texture the cycle is colour, texture, hole, colour; without one the texture step is
    // left out. A map already in texture mode goes on to the hole even if there is no texture.
    const Case cases[] = {{kMapColour, false, kMapHole}, {kMapHole, false, kMapColour}, {kMapColour, true, kMapTexture},
                          {kMapTexture, true, kMapHole},  {kMapHole, true, kMapColour},   {kMapTexture, false, kMapHole}};
    for (const Case &c : cases) EXPECT_EQ(nextMappingMode(c.mode, c.texture), c.next) << c.mode << " " << c.texture;
    EXPECT_EQ(nextShadeMode(kShadeOff), kShadeOn);
    EXPECT_EQ(nextShadeMode(kShadeOn), kShadeAdaptive);
    EXPECT_EQ(nextShadeMode(kShadeAdaptive), kShadeOff);
}

TEST_F(Mapping, DragWrapsAndAnchorKeepsTheTexel)
{
    DrapeRegion *g = add();
    RegionMap &m = g->maps[0];
    // A colour map, or a texture without size: nothing moves.
    EXPECT_FALSE(dragMapTexture(0, 0, 10, 10, 3, 0));
    m.mode = kMapTexture;
    m.texture = &texture;
    struct Case {
        int scale, angle, dx, dy, offsetX, offsetY;
    };
    // Offsets start at 0 and wrap to 0..6 across and 0..4 down. A drag by (15, 11) gives -15 and
    // -11, which wrap to 6 and 4.
    const Case cases[] = {
        {100, 0, 3, 0, 4, 0},     // the texture follows the pointer: offset - 3
        {100, 0, -3, 0, 3, 0},    // negative movement wraps past 6
        {100, 0, 0, -2, 0, 2},
        {100, 0, 15, 11, 6, 4},   // more than a texture's size
        {50, 0, 4, 0, 6, 0},      // scale 50: two texels a pixel, -8 wraps to 6
        {100, 90, 2, 0, 0, 3},    // turned: x moves down the texture
    };
    for (const Case &c : cases) {
        // A drag changes the stored offset, so it is reset for each row to make the expected
        // values independent of the order of the rows.
        m.scale = c.scale, m.angle = c.angle, m.offsetX = 0, m.offsetY = 0, m.anchorX = 0, m.anchorY = 0;
        ASSERT_TRUE(dragMapTexture(0, 0, 20, 20, c.dx, c.dy));
        EXPECT_EQ(m.offsetX, c.offsetX) << c.scale << " " << c.angle << " " << c.dx << "," << c.dy;
        EXPECT_EQ(m.offsetY, c.offsetY) << c.scale << " " << c.angle << " " << c.dx << "," << c.dy;
        EXPECT_GE(m.offsetX, 0);
        EXPECT_LT(m.offsetX, 7);
    }
    // Anchoring at a point keeps the texel under it, for any scale and angle.
    for (int angle : {0, 30, -90, 200}) {
        m.scale = 73, m.angle = angle, m.offsetX = 2, m.offsetY = 1, m.anchorX = -40, m.anchorY = 17;
        int64_t u0, v0, u1, v1;
        // The texel must be read before anchoring, which rewrites both the anchor and the offset
        // that this translation depends on.
        translatePoint(0, 0, 123, 45, &u0, &v0);
        ASSERT_TRUE(anchorMapTexture(0, 0, 123, 45));
        translatePoint(0, 0, 123, 45, &u1, &v1);
        // C++ keeps the sign in a remainder, so -3 % 7 is -3 and only the added 7 brings it to 4.
        // The value after anchoring is compared unwrapped: it must already lie within the texture.
        EXPECT_EQ(((u0 % 7) + 7) % 7, u1) << angle;
        EXPECT_EQ(((v0 % 5) + 5) % 5, v1) << angle;
        EXPECT_EQ(m.anchorX, 123);
    }
    // A texture with no height leaves no range to wrap into, so anchoring has to refuse.
    texture.height = 0;
    EXPECT_FALSE(anchorMapTexture(0, 0, 1, 1));
}

TEST_F(Mapping, ListGeometryAndPressTable)
{
    struct Size {
        int regions;
        bool building;
        int lastMap, width, height;
    };
    // A column is 102 wide, and a region being built adds one; with no column at all the width is
    // 1, not 0. The height is 20 for the header plus 120 a map: 20 + 30 * 120 = 3620 for last map
    // 29.
    const Size sizes[] = {{0, false, 0, 1, 140}, {0, true, 0, 102, 140}, {1, false, 0, 102, 140},
                          {500, false, 29, 51000, 3620}, {500, true, 29, 51102, 3620}};
    for (const Size &s : sizes) {
        MappingListSize m = mappingListSize(s.regions, s.building, s.lastMap);
        EXPECT_EQ(m.width, s.width) << s.regions;
        EXPECT_EQ(m.height, s.height) << s.regions;
    }
    struct Hit {
        int x, y;
        bool valid, header;
        int column, row;
    };
    // The list has two columns and last map 1. The header covers y 1 to 19 and row 0 covers 20 to
    // 139, so y 140 is row 1 and y 260 would be row 2, past the end.
    const Hit hits[] = {
        {0, 0, false, false, 0, -1},    {0, 1, true, true, 0, -1},     {101, 19, true, true, 0, -1},
        {102, 20, true, false, 1, 0},   {203, 139, true, false, 1, 0}, {203, 140, true, false, 1, 1},
        {204, 30, false, false, 2, -1}, {50, 260, false, false, 0, 2}, {-1, 30, false, false, -1, -1},
    };
    for (const Hit &h : hits) {
        MappingListHit r = mappingListHit(h.x, h.y, 2, 1);
        EXPECT_EQ(r.valid, h.valid) << h.x << "," << h.y;
        // For a miss only the valid flag counts; the column and row given in the table are not
        // compared.
        if (!h.valid) continue;
        EXPECT_EQ(r.header, h.header) << h.x << "," << h.y;
        EXPECT_EQ(r.column, h.column) << h.x << "," << h.y;
        if (!h.header) {
            EXPECT_EQ(r.row, h.row) << h.x << "," << h.y;
        }
    }
    using A = MappingListAction;
    struct Press {
        int button;
        bool alt, header, clicked, pick;
        A action;
    };
    // Alt with button 1 acts as button 2. On a header, swapping or exchanging needs an earlier
    // clicked header, otherwise the mark is cleared; cells need none. A texture pick turns button
    // 3 into applying it, on cells and headers alike, but leaves button 1 selecting.
    const Press presses[] = {
        {1, false, false, false, false, A::Select},       {1, false, true, false, false, A::SelectHeader},
        {1, false, false, true, true, A::Select},         {2, false, false, false, false, A::SwapMaps},
        {1, true, false, false, false, A::SwapMaps},      {2, false, true, true, false, A::SwapEntries},
        {1, true, true, true, false, A::SwapEntries},     {2, false, true, false, false, A::ClearMark},
        {3, false, false, false, true, A::ApplyTexture},  {3, false, true, true, true, A::ApplyTexture},
        {3, false, false, false, false, A::CopyMap},      {3, false, true, true, false, A::ExchangeGeometry},
        {3, false, true, false, false, A::ClearMark},     {4, false, false, false, false, A::Nothing},
    };
    for (const Press &p : presses)
        EXPECT_EQ(mappingListAction(p.button, p.alt, p.header, p.clicked, p.pick), p.action)
            << p.button << " alt " << p.alt << " header " << p.header << " clicked " << p.clicked << " pick " << p.pick;
}

}  // namespace
