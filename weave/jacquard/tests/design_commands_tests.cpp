// The jacquard window's command logic without X: the colour order and its
// seams, the size menus, the row shift, the step to the next colour and the
// tone curve.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

namespace {

// A weave of the given size marked by its width, so moves can be followed.
void giveWeave(int slot, int width) {
    WeaveEntry &w = jacquardAssignment.weaveEntries[slot];
    freeWeaveEntry(&w);
    allocMatrix(&w.matrix, width, 1);
}
int weaveWidthAt(int slot) {
    const WeaveEntry &w = jacquardAssignment.weaveEntries[slot];
    return w.matrix.bits ? w.matrix.width : 0;
}

class DesignCommands : public ::testing::Test {
protected:
    std::vector<ColorEntry> palette = std::vector<ColorEntry>(kMaxDesignColors);
    void SetUp() override {
        std::memset(palette.data(), 0, palette.size() * sizeof(ColorEntry));
        DesignPalette = palette.data();
        for (WeaveEntry &w : jacquardAssignment.weaveEntries) freeWeaveEntry(&w);
        for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
        designImage = DesignImage{};
        conversionSettings = ConversionSettings{};
    }
    void TearDown() override { DesignPalette = nullptr; }
    // An indexed design from rows of palette indices, counted.
    void design(const std::vector<std::vector<uint8_t>> &rows) {
        DesignImage &im = designImage;
        im.width = im.bytesPerRow = int(rows[0].size());
        im.height = int(rows.size());
        im.imageType = 1;
        im.pixels.clear();
        for (const auto &r : rows) im.pixels.insert(im.pixels.end(), r.begin(), r.end());
        std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
        for (uint8_t p : im.pixels) ++im.useCounts[p];
        im.loaded = 1;
    }
};

TEST_F(DesignCommands, CompactingKeepsOrderAndMovesTheWeaves) {
    design({{3, 7, 7}, {7, 3, 7}});
    giveWeave(3, 5);
    giveWeave(7, 9);
    findDesignRepeat(2);
    EXPECT_EQ(designImage.designColorCount, 2);
    EXPECT_EQ(designImage.colorOrder[0][0], 3);
    EXPECT_EQ(designImage.colorOrder[0][1], 7);
    EXPECT_EQ(jacquardAssignment.colorSlot[7], 1);
    EXPECT_EQ(weaveWidthAt(0), 5);
    EXPECT_EQ(weaveWidthAt(1), 9);
    EXPECT_EQ(lastDesignColor, 7);
}

TEST_F(DesignCommands, SortingMovesTheWeavesWithTheirColours) {
    // Index 0: 1 pixel, dark; 1: 3 pixels, light; 2: 2 pixels, middle.
    design({{0, 1, 1}, {1, 2, 2}});
    palette[0].screenR = 10, palette[1].screenR = 250, palette[2].screenR = 100;
    struct Case {
        int mode;
        int order[3];
    } cases[] = {{1, {1, 2, 0}}, {0, {1, 2, 0}}};
    for (const Case &c : cases) {
        for (int i = 0; i < 3; ++i) giveWeave(i, 10 + i);
        findDesignRepeat(c.mode);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(designImage.colorOrder[0][p], c.order[p]) << c.mode << " " << p;
            // The weave of the colour now at p came along.
            EXPECT_EQ(weaveWidthAt(p), 10 + c.order[p]) << c.mode << " " << p;
            EXPECT_EQ(jacquardAssignment.colorSlot[c.order[p]], p);
        }
        // Back to the identity for the next case.
        for (int i = 0; i < 3; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
    }
    // Brightness differs from count: 2 dark with most pixels.
    design({{2, 2, 2}, {0, 1, 2}});
    palette[2].screenR = 5;
    findDesignRepeat(0);
    EXPECT_EQ(designImage.colorOrder[0][0], 1);
    EXPECT_EQ(designImage.colorOrder[0][2], 2);
}

TEST_F(DesignCommands, SizeMenus) {
    design({std::vector<uint8_t>(250, 0), std::vector<uint8_t>(250, 0)});
    ASSERT_TRUE(setJacquardWeaveMenu(12, 3));
    EXPECT_EQ(designImage.jacquardWeaveWidth, 1000);
    EXPECT_EQ(weaveSizeFactorX, 4);
    ASSERT_TRUE(setJacquardWeaveMenu(13, 0));
    EXPECT_EQ(designImage.jacquardWeaveHeight, 2);
    ASSERT_TRUE(setJacquardWeaveMenu(44, 5));
    EXPECT_EQ(designImage.divisionX, 6);
    EXPECT_FALSE(setJacquardWeaveMenu(14, 1));
    // A factor that passes the limit stops there.
    design({std::vector<uint8_t>(30000, 0)});
    setJacquardWeaveMenu(12, 2);
    EXPECT_EQ(designImage.jacquardWeaveWidth, 65533);
}

TEST_F(DesignCommands, RowShiftMirrorsAndTurnsConvertedRows) {
    std::vector<uint8_t> row(100);
    for (int x = 0; x < 100; ++x) row[size_t(x)] = uint8_t(x);
    design({row, row});
    weaveFromDesign = 0;
    shiftJacquardImageRows(0);
    EXPECT_EQ(designImage.pixels[0], 0) << "unconverted designs stay";
    weaveFromDesign = 1;
    weaveState.ends = 100;
    shiftJacquardImageRows(0);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(designImage.pixels[size_t(100 + x)], 99 - x);
    // Shifted by 10 ends of 100: turned by 10 more.
    design({row});
    shiftJacquardImageRows(10);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(designImage.pixels[size_t(x)], (89 - x + 100) % 100);
    weaveFromDesign = 0;
}

TEST_F(DesignCommands, NextColourStopsAtTheLastOfTheLastPage) {
    design({{0, 1, 2}});
    designImage.designColorCount = 3;
    setupValues[SK_JAC_SKIP_TO_NEXT].i[0] = 1;
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    struct Case {
        int from, to;
    } cases[] = {{0, 1}, {2, 256}, {256, 257}, {258, 258}};
    for (const Case &c : cases) {
        designImage.currentColor = c.from;
        selectNextJacquardColor();
        EXPECT_EQ(designImage.currentColor, c.to) << c.from;
    }
    conversionSettings.conversionType = 3;
    designImage.currentColor = 2;
    selectNextJacquardColor();
    EXPECT_EQ(designImage.currentColor, 2);
    setupValues[SK_JAC_SKIP_TO_NEXT].i[0] = 0;
    designImage.currentColor = 0;
    selectNextJacquardColor();
    EXPECT_EQ(designImage.currentColor, 0);
}

TEST_F(DesignCommands, SizeLabelsChangeOnlyWithTheirValues) {
    design({std::vector<uint8_t>(50, 0)});
    designImage.jacquardWeaveWidth = 150;
    designImage.jacquardWeaveHeight = 31;
    JacquardInfoState last;
    EXPECT_TRUE(noteJacquardInfoValues(&last));
    EXPECT_FALSE(noteJacquardInfoValues(&last));
    designImage.jacquardWeaveWidth = 100;
    EXPECT_TRUE(noteJacquardInfoValues(&last));
    // 100 ends = 2 repeats of 50; 31 picks = 31 repeats of 1: too many.
    EXPECT_TRUE(jacquardSizeIsWholeRepeat(0));
    EXPECT_FALSE(jacquardSizeIsWholeRepeat(1));
    designImage.jacquardWeaveHeight = 30;
    EXPECT_TRUE(jacquardSizeIsWholeRepeat(1));
    designImage.jacquardWeaveWidth = 101;
    EXPECT_FALSE(jacquardSizeIsWholeRepeat(0));
}

TEST(ToneCurve, NeutralMovedAndVerticalSegments) {
    resetJacquardColorSelection();
    EXPECT_FALSE(toneCurveChanged());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(toneCurve.table[i], i);
    toneCurve.currentPoint = 2;
    for (int k = 0; k < 55; ++k) moveTonePoint(0, 1);
    EXPECT_EQ(toneCurve.x[2], 254);
    EXPECT_EQ(toneCurve.y[2], 200);
    EXPECT_EQ(toneCurve.y[3], 200);
    EXPECT_TRUE(toneCurveChanged());
    EXPECT_EQ(toneCurve.table[127], 100);
    EXPECT_EQ(toneCurve.table[254], 200);
    EXPECT_EQ(toneCurve.table[255], 200);
    // Limits: right and up stop at 254.
    toneCurve.currentPoint = 1;
    for (int k = 0; k < 30; ++k) moveTonePoint(10, -10);
    EXPECT_EQ(toneCurve.x[1], 254);
    EXPECT_EQ(toneCurve.y[1], 254);
    EXPECT_EQ(toneCurve.y[0], 254);
    // Points 1 and 2 on one x: the segment writes nothing, the next step does.
    resetJacquardColorSelection();
    toneCurve.x[1] = toneCurve.x[2] = 100;
    toneCurve.y[0] = toneCurve.y[1] = 20;
    toneCurve.y[2] = 220;
    buildToneTable();
    EXPECT_EQ(toneCurve.table[99], 20);
    EXPECT_EQ(toneCurve.table[100], 220);
    EXPECT_EQ(toneCurve.table[101], 220 + (255 - 220) / 155);
    resetJacquardColorSelection();
}

}  // namespace
