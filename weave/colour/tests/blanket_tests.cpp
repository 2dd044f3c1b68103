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
