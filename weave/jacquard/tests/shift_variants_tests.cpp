// Shift variants of a colour's weave: the variant grid, the walk that makes
// them and the application of one variant (also on the inverted weave).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shift_variants.h"
#include "simulation/render/renderer.h"

namespace {

// Each row ends in a slash, so two equal strings mean the same size as well as the same bits.
std::string text(const BitMatrix &m) {
    std::string s;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        s += '/';
    }
    return s;
}

// Row 0 of an 8 x 8 weave would be 11100000 and becomes 01100000 through the gap on the diagonal.
// Without such gaps a roll by one row would equal a roll by two columns, and a wrong shift could
// pass unseen.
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

// A colour counts as in use when its thread count is not zero; record 0 is the warp and record 1
// the weft. Clearing all 25 counts first removes colours left by an earlier case.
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
        // Each side of the grid is the smallest of the colours in use, the weave size and 9: 12
        // colours give 4 variants on a 4-end weave but 9 on a 12-end one, and no warp colours give
        // none.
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
    // The look is taken inside the callback because the entry holds the variant while the callback
    // runs and the original weave again after the walk.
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
    // Buttons run along the columns first: with three columns, button 4 is column 4 % 3 = 1 and
    // row 4 / 3 = 1.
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

// The loop stops at the first failure: with picture 2 failing, pictures 0, 1 and 2 are tried and
// two count as made.
TEST_F(ShiftVariants, PicturesKeepTheRendererQualityAlsoWhenOneFails) {
    colours(3, 2);
    const std::string before = text(entry().matrix);
    struct Case {
        int failAt;          // the picture that fails (-1 none)
        bool inverted;
        int made;
        std::vector<int> rendered;
    } cases[] = {
        {-1, false, 6, {0, 1, 2, 3, 4, 5}},
        {2, false, 2, {0, 1, 2}},
        {0, true, 0, {0}},
    };
    for (const Case &c : cases) {
        SimulationQuality = 3;
        std::vector<int> rendered;
        const int made = renderShiftVariants(entry(), c.inverted, [&](int b) {
            rendered.push_back(b);
            // The last call leaves 2, 5 or 7 in the three cases, none equal to the 3 set before,
            // so the check below passes only if the quality is restored.
            SimulationQuality = uint8_t(7 - b);  // as a high-resolution render would lower it
            return b != c.failAt;
        });
        EXPECT_EQ(made, c.made) << c.failAt;
        EXPECT_EQ(rendered, c.rendered) << c.failAt;
        EXPECT_EQ(SimulationQuality, 3) << c.failAt;
        EXPECT_EQ(text(entry().matrix), before) << c.failAt;  // rolled and inverted back
    }
    // A render that throws leaves the setting as well.
    SimulationQuality = 2;
    EXPECT_THROW(renderShiftVariants(entry(), 0,
                                     [&](int) -> bool {
                                         SimulationQuality = 0;
                                         throw std::runtime_error("render");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(SimulationQuality, 2);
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
    // Applying a variant leaves the stored weave changed, so the inversion is undone here for the
    // next call to start from the original.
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
    // Three by two variants end at button 5, so 7 is refused, and the inversion asked for must not
    // be applied either.
    EXPECT_FALSE(applyShiftVariant(entry(), 1, 7));
    EXPECT_EQ(text(entry().matrix), before);
}

TEST_F(ShiftVariants, OnlyTypeThreeWithAWeave) {
    EXPECT_EQ(shiftVariantEntry(), &entry());
    conversionSettings.conversionType = 4;
    EXPECT_EQ(shiftVariantEntry(), nullptr);
    // Back to type 3, so that the second null result can only come from the missing weave.
    conversionSettings.conversionType = 3;
    freeWeaveEntry(&entry());
    EXPECT_EQ(shiftVariantEntry(), nullptr);
}

}  // namespace
