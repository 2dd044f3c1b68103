// Shift variants of a colour's weave: the variant grid, the walk that makes
// them and the application of one variant (also on the inverted weave).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shift_variants.h"

namespace {

std::string text(const BitMatrix &m) {
    std::string s;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        s += '/';
    }
    return s;
}

void twill(WeaveEntry &e, int w, int h) {
    freeWeaveEntry(&e);
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, (x + 2 * y) % w < 3 && x != y);
}

void dup(const BitMatrix &from, BitMatrix *to) {
    ASSERT_TRUE(allocMatrix(to, from.width, from.height));
    copyMatrix(&from, to);
}

void colours(int warp, int weft) {
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 25; ++c) patternRecords[s].colorThreadCounts[c] = 0;
    for (int c = 0; c < warp; ++c) patternRecords[0].colorThreadCounts[c] = 4;
    for (int c = 0; c < weft; ++c) patternRecords[1].colorThreadCounts[c] = 4;
}

class ShiftVariants : public ::testing::Test {
protected:
    void SetUp() override {
        conversionSettings = ConversionSettings();
        conversionSettings.conversionType = 3;
        designImage.currentColor = 1;
        twill(entry(), 8, 8);
    }
    void TearDown() override { freeWeaveEntry(&entry()); }
    static WeaveEntry &entry() { return jacquardAssignment.weaveEntries[1]; }
};

TEST_F(ShiftVariants, GridFollowsColoursInUseAndWeaveSize) {
    struct Case {
        int w, h, warp, weft, nx, ny;
    } cases[] = {
        {8, 8, 3, 2, 3, 2},
        {4, 4, 12, 12, 4, 4},
        {12, 12, 12, 12, 9, 9},
        {8, 8, 0, 2, 0, 2},
    };
    for (const Case &c : cases) {
        twill(entry(), c.w, c.h);
        colours(c.warp, c.weft);
        const ShiftVariantGrid g = shiftVariantGrid(entry());
        EXPECT_EQ(g.nx, c.nx) << c.w << " " << c.warp;
        EXPECT_EQ(g.ny, c.ny) << c.h << " " << c.weft;
    }
}

TEST_F(ShiftVariants, WalkVisitsEachVariantAndRestoresTheWeave) {
    colours(3, 2);
    const std::string before = text(entry().matrix);
    std::vector<int> buttons;
    std::vector<std::string> looks;
    walkShiftVariants(entry(), 0, [&](int b) {
        buttons.push_back(b);
        looks.push_back(text(entry().matrix));
    });
    EXPECT_EQ(buttons, (std::vector<int>{0, 1, 2, 3, 4, 5}));  // buttons 6..24 stay hidden
    EXPECT_EQ(text(entry().matrix), before);
    // Variant (1, 1): rolled by -1 column and +1 row.
    BitMatrix expect;
    dup(entry().matrix, &expect);
    rollMatrixColumns(&expect, -1, 0);
    rollMatrixRows(&expect, 1, 0);
    EXPECT_EQ(looks[4], text(expect));
    EXPECT_EQ(looks[0], before);
    // With 9 x 9 variants only the first 25 have buttons.
    twill(entry(), 12, 12);
    colours(12, 12);
    buttons.clear();
    const std::string big = text(entry().matrix);
    walkShiftVariants(entry(), 1, [&](int b) { buttons.push_back(b); });
    EXPECT_EQ(int(buttons.size()), 25);
    EXPECT_EQ(text(entry().matrix), big);
}

TEST_F(ShiftVariants, ApplyLeavesTheChosenVariant) {
    colours(3, 2);
    const std::string before = text(entry().matrix);
    BitMatrix inverted;
    dup(entry().matrix, &inverted);
    invertMatrixRect(&inverted, 0, 0, 8, 8, 0);

    EXPECT_TRUE(applyShiftVariant(entry(), 0, 0));
    EXPECT_EQ(text(entry().matrix), before);
    EXPECT_TRUE(applyShiftVariant(entry(), 1, 0));
    EXPECT_EQ(text(entry().matrix), text(inverted));
    invertMatrixRect(&entry().matrix, 0, 0, 8, 8, 0);

    EXPECT_TRUE(applyShiftVariant(entry(), 0, 5));  // (2, 1)
    BitMatrix expect;
    dup(entry().matrix, &expect);
    rollMatrixColumns(&expect, 1, 0);
    rollMatrixColumns(&expect, 1, 0);
    rollMatrixRows(&expect, -1, 0);
    EXPECT_EQ(text(expect), before);

    // A button that is no variant leaves the weave as it was.
    dup(expect, &entry().matrix);
    EXPECT_FALSE(applyShiftVariant(entry(), 1, 7));
    EXPECT_EQ(text(entry().matrix), before);
}

TEST_F(ShiftVariants, OnlyTypeThreeWithAWeave) {
    EXPECT_EQ(shiftVariantEntry(), &entry());
    conversionSettings.conversionType = 4;
    EXPECT_EQ(shiftVariantEntry(), nullptr);
    conversionSettings.conversionType = 3;
    freeWeaveEntry(&entry());
    EXPECT_EQ(shiftVariantEntry(), nullptr);
}

}  // namespace
