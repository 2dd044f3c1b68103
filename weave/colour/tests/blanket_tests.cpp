// The colour blanket's section lists.
#include <gtest/gtest.h>

#include <vector>

#include "colour/blanket.h"
#include "colour/patterns.h"

namespace {

std::vector<int> used(const int *list) {
    std::vector<int> v;
    for (int c = 0; c < 25; ++c)
        if (list[c]) v.push_back(c);
    return v;
}

}  // namespace

TEST(BlanketSections, ListsOfUsedAndSwitchedOnColours) {
    PatternRecord &r = patternRecords[1];
    const PatternRecord keep = r;
    r = PatternRecord();
    r.colorThreadCounts[0] = 4, r.colorThreadCounts[2] = 6;  // a and c in use
    // Section 0 keeps its colours; section 1 maps a to d and c to d; section 2
    // maps a to b (weft codes), c to c.
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 25; ++c) r.sectionColorMaps[s][c] = uint8_t(25 + c);
    r.sectionColorMaps[1][0] = r.sectionColorMaps[1][2] = 25 + 3;
    r.sectionColorMaps[2][0] = 25 + 1;
    struct Case {
        const char *what;
        int sections;
        std::vector<int> switchedOn;
        int active;
        std::vector<int> any, on;
    } cases[] = {
        {"no sections: one column", 0, {}, 1, {0, 2}, {0, 2}},
        {"none switched on: the first comes on", 3, {}, 1, {0, 1, 2, 3}, {0, 2}},
        {"two switched on", 3, {1, 2}, 2, {0, 1, 2, 3}, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        r.sectionCount = c.sections;
        std::fill(std::begin(r.sectionActive), std::end(r.sectionActive), 0);
        for (int s : c.switchedOn) r.sectionActive[s] = 1;
        buildSectionFlags(1);
        EXPECT_EQ(r.activeSectionCount, c.active);
        EXPECT_EQ(used(r.blanketColorUsed), c.any);
        EXPECT_EQ(used(r.blanketActiveColorUsed), c.on);
        EXPECT_EQ(r.sectionActive[0], c.switchedOn.empty() ? 1 : 0);
    }
    // d, the target of two pattern colours in section 1, is marked once.
    EXPECT_EQ(r.blanketColorUsed[3], 1);
    r = keep;
}

// The blanket's table: one column per section, one row per colour in use;
// presses on headers switch sections, button 3 maps a pattern colour.
TEST(BlanketTable, LayoutHitsTogglesAndMaps) {
    PatternRecord &r = patternRecords[0];
    const PatternRecord keep = r;
    r = PatternRecord();
    r.colorThreadCounts[1] = 10, r.colorThreadCounts[4] = 20;  // B and E in use
    for (int s = 0; s < kMaxSections; ++s)
        for (int c = 0; c < 25; ++c) r.sectionColorMaps[s][c] = uint8_t(c);
    r.sectionCount = 0;  // no sections: one column
    BlanketLayout l = blanketLayout(0, 220, 120, 20);
    EXPECT_EQ(l.sections, 1);
    EXPECT_EQ(l.rowCount, 2);
    EXPECT_EQ(l.rows[0], 1);
    EXPECT_EQ(l.rows[1], 4);
    EXPECT_EQ(l.cellWidth, 200);
    EXPECT_EQ(l.cellHeight, 50);
    // With one section a header press only switches it on.
    r.sectionActive[0] = 0;
    EXPECT_TRUE(toggleBlanketSection(0, 0));
    EXPECT_EQ(r.sectionActive[0], 1);
    EXPECT_TRUE(toggleBlanketSection(0, 0));
    EXPECT_EQ(r.sectionActive[0], 1);

    r.sectionCount = 4;
    l = blanketLayout(0, 220, 120, 20);
    EXPECT_EQ(l.cellWidth, 50);
    struct Case {
        int x, y;
        BlanketPart part;
        int section, colour;
    } hits[] = {
        {5, 5, BlanketPart::Nothing, -1, -1},      // the corner
        {5, 40, BlanketPart::Nothing, -1, -1},     // a row header
        {75, 5, BlanketPart::Header, 1, -1},    // section 2's header
        {25, 30, BlanketPart::Cell, 0, 1},      // B in section 1
        {219, 119, BlanketPart::Cell, 3, 4},    // E in the last section
        {25, 121, BlanketPart::Nothing, -1, -1},   // below the last row
        {221, 30, BlanketPart::Nothing, -1, -1},   // right of the last column
    };
    for (const Case &c : hits) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const BlanketHit h = blanketHitAt(l, c.x, c.y);
        EXPECT_EQ(h.part, c.part);
        EXPECT_EQ(h.section, c.section);
        EXPECT_EQ(h.patternColour, c.colour);
    }
    // Switching section 2 on and off again.
    EXPECT_TRUE(toggleBlanketSection(0, 1));
    EXPECT_EQ(r.sectionActive[1], 1);
    EXPECT_EQ(r.activeSectionCount, 2);
    EXPECT_TRUE(toggleBlanketSection(0, 1));
    EXPECT_EQ(r.sectionActive[1], 0);
    EXPECT_FALSE(toggleBlanketSection(0, 4));

    // Button 3: section 0 keeps its identity map, a weft colour does not fit
    // the warp, section 3 maps E to H.
    EXPECT_FALSE(mapBlanketColour(0, 0, 4, 7));
    EXPECT_FALSE(mapBlanketColour(0, 2, 4, 30));
    EXPECT_TRUE(mapBlanketColour(0, 2, 4, 7));
    EXPECT_EQ(blanketThreadColour(0, 2, 4), 7);
    EXPECT_EQ(blanketThreadColour(0, 0, 4), 4);
    EXPECT_EQ(r.blanketColorUsed[7], 1);
    EXPECT_EQ(r.blanketActiveColorUsed[7], 0);  // section 3 is off
    // On the weft side the thread colours carry the side's offset.
    const uint8_t kept = patternRecords[1].sectionColorMaps[0][2];
    patternRecords[1].sectionColorMaps[0][2] = 2;
    EXPECT_EQ(blanketThreadColour(1, 0, 2), 27);
    patternRecords[1].sectionColorMaps[0][2] = kept;
    r = keep;
}
