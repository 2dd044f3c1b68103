// The jacquard window's command logic without X: the colour order and its
// seams, the size menus, the row shift, the step to the next colour and the
// tone curve.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "simulation/report/consumption.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "simulation/view/view_state.h"
#include "jacquard/design_image.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weft_layout.h"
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

TEST_F(DesignCommands, SortingMovesTheWeftSystemsWeavesButNotTheOtherPages) {
    // Index 0: 1 pixel, 1: 2 pixels: the count sort exchanges them.
    design({{0, 1, 1}});
    conversionSettings.extraWeftWishSystems = 2;
    JacquardAssignment &a = jacquardAssignment;
    for (int page : {0, 1, 2, kComposedPage, 17})
        for (int i = 0; i < 2; ++i) {
            giveWeave(page * kAssignmentPage + i, 10 * page + i + 1);
            a.slotWeftLetter[page * kAssignmentPage + i] = encodeWeftLetter(char('A' + 2 * (page % 13) + i));
        }
    findDesignRepeat(1);
    ASSERT_EQ(designImage.colorOrder[0][0], 1);
    // Pages 0 and 1 (the two weft systems): weaves and letters exchanged.
    for (int page : {0, 1}) {
        EXPECT_EQ(weaveWidthAt(page * kAssignmentPage), 10 * page + 2) << page;
        EXPECT_EQ(weaveWidthAt(page * kAssignmentPage + 1), 10 * page + 1) << page;
        EXPECT_EQ(decodeWeftLetter(a.slotWeftLetter[page * kAssignmentPage]), char('A' + 2 * page + 1)) << page;
    }
    // A page beyond the weft systems, the composed page and the weaves that
    // matched no colour stay where they were.
    for (int page : {2, kComposedPage, 17}) {
        EXPECT_EQ(weaveWidthAt(page * kAssignmentPage), 10 * page + 1) << page;
        EXPECT_EQ(decodeWeftLetter(a.slotWeftLetter[page * kAssignmentPage]), char('A' + 2 * (page % 13))) << page;
    }
    std::fill(std::begin(a.slotWeftLetter), std::end(a.slotWeftLetter), 0);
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

TEST_F(DesignCommands, ASizeTypedIsReadWithoutRedrawingThePanel) {
    // Return in the Ends or Picks field (command 66): the size is read and
    // nothing else happens; the "X!?" warnings follow at the next drawing.
    static int refreshes;
    refreshes = 0;
    static int typedEnds;
    typedEnds = 0;
    weavePanelHooks.refresh = [](int) { ++refreshes; };
    designCommandHooks.readSizeFields = [] { designImage.jacquardWeaveWidth = typedEnds; };
    design({std::vector<uint8_t>(8, 0)});
    findDesignRepeat(1);  // colour 0 touches both edges
    giveWeave(0, 4);
    designImage.currentColor = 0;
    fabricProperties.totalWarpThreads = 1000;
    typedEnds = 10;
    convertImageCommand("66");
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(designImage.jacquardWeaveWidth, 10);
    EXPECT_TRUE(weaveCellFitWarning(0, 0).showX);
    typedEnds = 12;
    convertImageCommand("66");
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(designImage.jacquardWeaveWidth, 12);
    EXPECT_FALSE(weaveCellFitWarning(0, 0).showX);
    weavePanelHooks.refresh = nullptr;
    designCommandHooks.readSizeFields = nullptr;
}

TEST_F(DesignCommands, WholeRepeatsAcrossStayWhenAlongFails) {
    // The size fields as the window has them: every command reads them first.
    static int fieldEnds, fieldPicks;
    fieldEnds = 100, fieldPicks = 1;
    designCommandHooks.readSizeFields = [] {
        designImage.jacquardWeaveWidth = fieldEnds;
        designImage.jacquardWeaveHeight = fieldPicks;
    };
    designCommandHooks.showSizeFields = [] {
        fieldEnds = designImage.jacquardWeaveWidth;
        fieldPicks = designImage.jacquardWeaveHeight;
    };
    design({std::vector<uint8_t>(10, 0)});
    findDesignRepeat(1);
    WeaveEntry &w = jacquardAssignment.weaveEntries[0];
    freeWeaveEntry(&w);
    allocMatrix(&w.matrix, 8, 31);  // 8 ends fit 200; 31 picks would need 31 repeats
    convertImageCommand("93");
    EXPECT_EQ(fieldEnds, 200);
    EXPECT_EQ(designImage.divisionX, 2);
    convertImageCommand("59");  // the next command reads the fields back
    EXPECT_EQ(designImage.jacquardWeaveWidth, 200);
    EXPECT_EQ(designImage.jacquardWeaveHeight, 1);
    designCommandHooks.readSizeFields = nullptr;
    designCommandHooks.showSizeFields = nullptr;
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

// A weave file read for the current colour goes into it under its name (the
// old one kept for the undo) and the panel moves on to the next colour.
TEST_F(DesignCommands, ALoadedWeaveFillsTheCurrentColourAndMovesOn) {
    design({{0, 1, 2}});
    findDesignRepeat(2);
    setupValues[SK_JAC_SKIP_TO_NEXT].i[0] = 1;
    giveWeave(1, 7);
    designImage.currentColor = 1;
    WeaveEntry loaded;
    allocMatrix(&loaded.matrix, 4, 2);
    setMatrixBit(&loaded.matrix, 0, 0, 1);
    takeWeaveForCurrentColour(&loaded, "twill");
    EXPECT_EQ(weaveWidthAt(1), 4);
    ASSERT_NE(jacquardAssignment.weaveEntries[1].name, nullptr);
    EXPECT_STREQ(jacquardAssignment.weaveEntries[1].name, "twill");
    EXPECT_EQ(jacquardAssignment.weaveEntriesBackup[1].matrix.width, 7);
    EXPECT_EQ(jacquardAssignment.weaveEntries[1].rowFloat, int(longestRowFloat(&loaded.matrix)));
    EXPECT_EQ(designImage.currentColor, 2);
    freeWeaveEntry(&loaded);
    setupValues[SK_JAC_SKIP_TO_NEXT].i[0] = 0;
}

// With two weft systems the weave is split over the pages only when the
// whole colour is selected; a single page cell takes it whole.
TEST_F(DesignCommands, ALoadedWeaveIsSplitByWeftOnlyForTheWholeColour) {
    design({{0, 1, 2}});
    findDesignRepeat(2);
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    parseExtraWeftLayout();
    WeaveEntry loaded;
    allocMatrix(&loaded.matrix, 4, 4);
    setMatrixBit(&loaded.matrix, 0, 0, 1);
    struct Case {
        int whole, colour, width, height;
    } cases[] = {{0, 1 + kAssignmentPage, 4, 4}, {1, 1, 4, 2}};
    for (const Case &c : cases) {
        weavePanelView.wholeColorSelected = c.whole;
        designImage.currentColor = c.colour;
        takeWeaveForCurrentColour(&loaded, "twill");
        EXPECT_EQ(jacquardAssignment.weaveEntries[c.colour].matrix.width, c.width) << c.whole;
        EXPECT_EQ(jacquardAssignment.weaveEntries[c.colour].matrix.height, c.height) << c.whole;
    }
    weavePanelView.wholeColorSelected = 0;
    conversionSettings.conversionType = 3;
    conversionSettings.extraWeftWishSystems = 1;
    freeWeaveEntry(&loaded);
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

// ---- commands on the design, headless -------------------------------------------

class DesignEditing : public DesignCommands {
protected:
    std::vector<ColorEntry> threads = std::vector<ColorEntry>(kThreadColorSlots);
    void SetUp() override {
        DesignCommands::SetUp();
        std::memset(threads.data(), 0, threads.size() * sizeof(ColorEntry));
        ThreadColorTable = threads.data();
        fabricProperties.warpDensity = 100;
        fabricProperties.weftDensity = 100;
        patternRecords[0] = PatternRecord{};
        patternRecords[1] = PatternRecord{};
        conversionSettings.conversionType = 3;
        conversionSettings.warpWeftColorRatio = 50;
    }
    void TearDown() override {
        ThreadColorTable = nullptr;
        DesignCommands::TearDown();
    }
    void threadColour(int code, uint32_t rgb) {
        threads[size_t(code)].screenR = uint8_t(rgb >> 16);
        threads[size_t(code)].screenG = uint8_t(rgb >> 8);
        threads[size_t(code)].screenB = uint8_t(rgb);
    }
    // An RGB design from rows of 0xRRGGBB.
    void rgbDesign(const std::vector<std::vector<uint32_t>> &rows) {
        DesignImage &im = designImage;
        im.width = int(rows[0].size());
        im.bytesPerRow = im.width * 3;
        im.height = int(rows.size());
        im.imageType = 2;
        im.pixels.clear();
        for (const auto &r : rows)
            for (uint32_t c : r) im.pixels.insert(im.pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        im.loaded = 1;
    }
    // The screen colour of the design pixel (x, y) of an indexed design.
    uint32_t shown(int x, int y) {
        const ColorEntry &e = palette[designImage.pixels[size_t(y) * size_t(designImage.bytesPerRow) + size_t(x)]];
        return uint32_t(e.screenR) << 16 | uint32_t(e.screenG) << 8 | e.screenB;
    }
};

// A fabric of 3 ends and 4 picks grouped in twos: the design has a row per
// weft position, the top row the last position. Command 76 averages every
// pick with its weft up at the end; 75 only those where a neighbouring end
// (at an edge the end itself) has its weft up too.
TEST_F(DesignEditing, DesignFromAFabricWithGroupedPicks) {
    const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, teal = 0x007f7f;
    threadColour(0, red);
    threadColour(25, green);
    threadColour(26, blue);
    WeaveDraftState &st = weaveState;
    st.ends = 3, st.picks = 4;
    allocMatrix(&st.weave, 3, 4);
    // Ends raised per pick: 0 {0, 2}; 1 none; 2 all; 3 {1}.
    const std::vector<std::vector<int>> raised = {{0, 2}, {}, {0, 1, 2}, {1}};
    for (int p = 0; p < 4; ++p)
        for (int e : raised[size_t(p)]) setMatrixBit(&st.weave, e, p, 1);
    for (int e = 0; e < 3; ++e) st.warpThreadColors[size_t(e)] = 0;
    const int weft[4] = {25, 26, 25, 25};
    for (int p = 0; p < 4; ++p) st.weftThreadColors[size_t(p)] = uint8_t(weft[p]);
    ThreadPositionRecord &wp = threadPositions[1];
    wp.patternCount = 1;
    wp.pattern[0] = 2;
    for (int g = 0; g < 4; ++g) wp.groupStart[size_t(g)] = 2 * g;
    windowTitleState.fabricPath = "/cloth/woven.fab";
    consumptionInputs.loomWeftDensity = 12;
    struct Case {
        const char *command;
        std::vector<uint32_t> top, bottom;
    } cases[] = {
        {"76", {green, red, green}, {blue, teal, blue}},
        {"75", {green, red, green}, {blue, blue, blue}},
    };
    for (const Case &c : cases) {
        design({{0, 1}});
        designImage.fileName = "/designs/old.bmp";
        giveWeave(0, 4);
        wp.groupsInExtent = 2;
        convertImageCommand(c.command);
        ASSERT_EQ(designImage.width, 3) << c.command;
        ASSERT_EQ(designImage.height, 2) << c.command;
        EXPECT_EQ(designImage.imageType, 1) << "reduced to an indexed design";
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(shown(x, 0), c.top[size_t(x)]) << c.command << " top " << x;
            EXPECT_EQ(shown(x, 1), c.bottom[size_t(x)]) << c.command << " bottom " << x;
        }
        EXPECT_EQ(designImage.dpiX, 25400);
        EXPECT_EQ(designImage.dpiY, 12 * 2540) << "the loom weft density, picks per cm";
        EXPECT_EQ(designImage.fileName, "/designs/woven.fab");
        EXPECT_EQ(conversionSettings.conversionType, 3);
        EXPECT_EQ(weaveWidthAt(0), 0) << "the assignment is cleared";
    }
    // One pick per position: the bell, the design stays.
    design({{0, 1}});
    wp.groupsInExtent = 4;
    const int beeps = beepCount;
    convertImageCommand("76");
    EXPECT_EQ(beepCount, beeps + 1);
    // Rebuilding the pick sequence of a single-weft conversion: none to
    // rebuild, no bell; the panel is refreshed.
    static int panelRefreshes;
    panelRefreshes = 0;
    weavePanelHooks.refresh = [](int) { ++panelRefreshes; };
    convertImageCommand("2");
    weavePanelHooks.refresh = nullptr;
    EXPECT_EQ(beepCount, beeps + 1);
    EXPECT_EQ(panelRefreshes, 1);
    EXPECT_EQ(designImage.width, 2);
    wp.patternCount = 0;
    wp.groupsInExtent = 0;
    windowTitleState.fabricPath.clear();
    consumptionInputs = ConsumptionInputs{};
}

// The chart of the assigned weaves: a 256 x 256 design of 16-pixel squares,
// square (r, k) colour 16r + k where that slot has a weave, in the colour the
// RGB conversion gives the weave.
TEST_F(DesignEditing, ColourChartOfTheAssignedWeaves) {
    threadColour(0, 0xff0000);
    threadColour(25, 0x0000ff);
    resizeThreadColorSequence(0, 1);
    patternRecords[0].sequence[0] = 0;
    resizeThreadColorSequence(1, 1);
    patternRecords[1].sequence[0] = 25;
    rgbDesign({{0x102030, 0x405060}});
    // Slot 0 all warp (red), slot 17 plain (half and half).
    giveWeave(0, 2);
    setMatrixBit(&jacquardAssignment.weaveEntries[0].matrix, 0, 0, 1);
    setMatrixBit(&jacquardAssignment.weaveEntries[0].matrix, 1, 0, 1);
    WeaveEntry &plain = jacquardAssignment.weaveEntries[17];
    freeWeaveEntry(&plain);
    allocMatrix(&plain.matrix, 2, 2);
    setMatrixBit(&plain.matrix, 0, 0, 1);
    setMatrixBit(&plain.matrix, 1, 1, 1);
    convertImageCommand("48");
    ASSERT_EQ(designImage.width, 256);
    ASSERT_EQ(designImage.height, 256);
    EXPECT_EQ(designImage.imageType, 1);
    auto at = [](int x, int y) { return int(designImage.pixels[size_t(y) * 256 + size_t(x)]); };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(15, 15), 0);
    // Square (1, 1): pixels 16..31 across and down.
    EXPECT_EQ(at(16, 16), 17);
    EXPECT_EQ(at(31, 31), 17);
    EXPECT_EQ(at(32, 16), 0) << "slot 18 has no weave";
    EXPECT_EQ(at(16, 15), 0) << "square (0, 1) is slot 1";
    EXPECT_EQ(palette[0].screenR, 255);
    EXPECT_EQ(palette[0].screenB, 0);
    // Half warp, half weft at the default ratio of 50.
    EXPECT_EQ(palette[17].screenR, 128);
    EXPECT_EQ(palette[17].screenB, 128);
    // On an indexed design only the bell.
    design({{0, 1}});
    const int beeps = beepCount;
    convertImageCommand("48");
    EXPECT_EQ(beepCount, beeps + 1);
    EXPECT_EQ(designImage.width, 2);
}

// Stripes along the weft (52), and the pick chart's limits (64 then 50).
TEST_F(DesignEditing, WeftStripesAndThePickChartLimits) {
    // Rows from the top: colour 1, 1, 0, 0; the weft reads from the bottom.
    design({{1, 1}, {1, 1}, {0, 0}, {0, 0}});
    findDesignRepeat(2);
    palette[1].screenG = 200;
    stripeLength = 8;
    stripeCopyColors = 1;
    convertImageCommand("52");
    convertImageCommand("50");
    const std::vector<uint8_t> &seq = patternRecords[1].sequence;
    ASSERT_GE(seq.size(), 8u);
    const std::vector<uint8_t> want = {25, 25, 25, 25, 26, 26, 26, 26};
    EXPECT_EQ(std::vector<uint8_t>(seq.begin(), seq.begin() + 8), want);
    EXPECT_EQ(threads[26].screenG, 200) << "the weft colour takes the design colour";
    stripeLength = 100;

    // A colour without a position among the side's 25 thread colours (the
    // assignment still maps palette index 25 to position 25, the first one
    // past them): the bell, and the sequence stays as it was.
    design({{1, 25}, {25, 25}});
    designImage.designColorCount = 2;
    for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
    for (int side : {0, 1}) {
        const std::vector<uint8_t> before = patternRecords[side].sequence;
        const int beeps = beepCount;
        stripeSide = side;
        stripeLength = 4;
        convertImageCommand("50");
        EXPECT_EQ(beepCount, beeps + 1) << side;
        EXPECT_EQ(patternRecords[side].sequence, before) << side;
    }
    stripeLength = 100;

    convertImageCommand("64");
    struct Case {
        std::vector<std::vector<uint8_t>> rows;
        int beeps;
    } cases[] = {
        {{std::vector<uint8_t>(15, 0)}, 1},  // narrower than 16
        {{std::vector<uint8_t>(16, 0)}, 1},  // nothing but background
    };
    for (const Case &c : cases) {
        design(c.rows);
        findDesignRepeat(2);
        const int beeps = beepCount;
        convertImageCommand("50");
        EXPECT_EQ(beepCount - beeps, c.beeps) << c.rows[0].size();
    }
    // 26 positions present: too many.
    std::vector<std::vector<uint8_t>> many(4, std::vector<uint8_t>(16, 0));
    for (int k = 0; k < 26; ++k) many[size_t(k / 8)][size_t(2 * (k % 8))] = uint8_t(k);
    design(many);
    findDesignRepeat(2);
    const int beeps = beepCount;
    convertImageCommand("50");
    EXPECT_EQ(beepCount, beeps + 1);
    stripeSide = 1;
}

// Densities of 0 give commands 25 and 81 nothing to divide by: the bell, and
// the sizes and the design stay.
TEST_F(DesignEditing, ZeroDensitiesRingTheBell) {
    design({{0, 1, 0, 1}, {1, 0, 1, 0}});
    designImage.jacquardWeaveWidth = 40;
    designImage.jacquardWeaveHeight = 20;
    struct Case {
        const char *command;
        double warp, weft;
    } cases[] = {{"25", 0, 100}, {"81", 0, 100}, {"81", 100, 0}};
    for (const Case &c : cases) {
        fabricProperties.warpDensity = c.warp;
        fabricProperties.weftDensity = c.weft;
        const int beeps = beepCount;
        convertImageCommand(c.command);
        EXPECT_EQ(beepCount, beeps + 1) << c.command;
        EXPECT_EQ(designImage.jacquardWeaveHeight, 20) << c.command;
        EXPECT_EQ(designImage.width, 4) << c.command;
    }
    // With densities the picks follow the proportions: 40 x 2 / 4.
    fabricProperties.warpDensity = fabricProperties.weftDensity = 100;
    designImage.dpiX = designImage.dpiY = 0;
    convertImageCommand("25");
    EXPECT_EQ(designImage.jacquardWeaveHeight, 20);
    designImage.jacquardWeaveWidth = 80;
    convertImageCommand("25");
    EXPECT_EQ(designImage.jacquardWeaveHeight, 40);
    // A weft pattern of 1 to 10 threads rounds the picks of types 3 and 4
    // up to whole pattern repeats; type 7 is not rounded.
    resizeThreadColorSequence(1, 6);
    // Types 7 and 8 count picks by the loom weft density (picks per cm) and
    // the take-up factor of the weaving shrinkage: 100 / (100 - x) with bit
    // 0x10 of INVERT_PERCENTAGE=, else (100 + x) / 100.
    consumptionInputs.loomWeftDensity = 10;
    struct Rounding {
        int type;
        float shrinkage;
        int invert, picks;
    } roundings[] = {{3, 0, 0, 42}, {4, 0, 0, 42}, {7, 0, 0, 40}, {7, 20, 0, 48}, {8, 20, 0x10, 50}, {3, 20, 0x10, 42}};
    for (const Rounding &r : roundings) {
        conversionSettings.conversionType = r.type;
        fabricProperties.weavingShrinkage = r.shrinkage;
        setupValues[SK_INVERT_PERCENTAGE].i[0] = r.invert;
        convertImageCommand("25");
        EXPECT_EQ(designImage.jacquardWeaveHeight, r.picks) << r.type << " " << r.shrinkage << " " << r.invert;
    }
    // No loom weft density: nothing to count multi-weft picks by.
    consumptionInputs.loomWeftDensity = 0;
    conversionSettings.conversionType = 7;
    const int beeps = beepCount;
    convertImageCommand("25");
    EXPECT_EQ(beepCount, beeps + 1);
    EXPECT_EQ(designImage.jacquardWeaveHeight, 42) << "the picks stay";
    consumptionInputs = ConsumptionInputs{};
    fabricProperties.weavingShrinkage = 0;
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0;
}

// Closing the design clears the colours' locks even without a design; 34
// keeps the weaves for the one-step undo.
TEST_F(DesignEditing, ClosingClearsTheLocksAndClearingBacksUp) {
    design({{0, 1}});
    findDesignRepeat(2);
    giveWeave(1, 3);
    fabricModified = 0;
    convertImageCommand("34");
    EXPECT_EQ(weaveWidthAt(1), 0);
    EXPECT_EQ(fabricModified, 1) << "the cleared weaves mark the fabric";
    EXPECT_EQ(jacquardAssignment.weaveEntriesBackup[1].matrix.width, 3) << "backed up";
    jacquardAssignment.lockedColors[0] = jacquardAssignment.lockedColors[5] = 1;
    conversionSettings.conversionType = 7;
    convertImageCommand("26");
    EXPECT_TRUE(designImage.pixels.empty());
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(jacquardAssignment.lockedColors[0] + jacquardAssignment.lockedColors[5], 0);
    jacquardAssignment.lockedColors[2] = 1;
    convertImageCommand("26");
    EXPECT_EQ(jacquardAssignment.lockedColors[2], 0);
}

// Patterns from a scan: each warp thread takes the warp colour nearest to
// its column (averaged over a random band of rows), each weft thread the
// nearest weft colour of its row, on a 1-pixel-high design too.
TEST_F(DesignEditing, PatternsFromAScanTakeTheNearestColours) {
    threadColour(0, 0xf00000);
    threadColour(1, 0x0000f0);
    threadColour(25, 0x101010);
    threadColour(26, 0xf0f0f0);
    for (int side = 0; side < 2; ++side) {
        resizeThreadColorSequence(side, 2);
        patternRecords[side].sequence[0] = uint8_t(25 * side);
        patternRecords[side].sequence[1] = uint8_t(25 * side + 1);
        rebuildPatternText(side);
    }
    fabricProperties.densityTech = 1;
    // 4 x 1 pixels at 25.4 dpi and 100 threads per 10 cm: one thread a pixel.
    rgbDesign({{0xff0000, 0xff0000, 0x0000ff, 0x0000ff}});
    designImage.dpiX = designImage.dpiY = 25400;
    qbase::seedRandom(3);
    convertImageCommand("84");
    const PatternRecord &warp = patternRecords[0], &weft = patternRecords[1];
    ASSERT_EQ(warp.threadCount, 4);
    EXPECT_EQ(std::vector<uint8_t>(warp.sequence.begin(), warp.sequence.begin() + 4),
              (std::vector<uint8_t>{0, 0, 1, 1}));
    ASSERT_EQ(weft.threadCount, 1);
    // The weft band averages a random run of columns: red, blue or both
    // average dark, nearest the dark weft colour.
    EXPECT_EQ(weft.sequence[0], 25);
    fabricProperties.densityTech = 0;
}

// The density estimate before patterns from a scan follows the program's
// command 0 switch (on at start), and only without technical densities.
TEST_F(DesignEditing, PatternsFromAScanEstimateDensitiesOnlyWhenSwitchedOn) {
    EXPECT_EQ(densityEstimateOption, 1) << "on at start";
    threadColour(0, 0xf00000);
    threadColour(1, 0x0000f0);
    threadColour(25, 0x101010);
    threadColour(26, 0xf0f0f0);
    struct Case {
        int option, densityTech;
        bool estimated;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
    for (const Case &c : cases) {
        for (int side = 0; side < 2; ++side) {
            resizeThreadColorSequence(side, 2);
            patternRecords[side].sequence[0] = uint8_t(25 * side);
            patternRecords[side].sequence[1] = uint8_t(25 * side + 1);
            rebuildPatternText(side);
        }
        // 20 x 12 pixels of 2-pixel stripes at 25.4 dpi.
        std::vector<std::vector<uint32_t>> rows(12);
        for (auto &r : rows)
            for (int x = 0; x < 20; ++x) r.push_back((x / 2) % 2 ? 0x0000ff : 0xff0000);
        rgbDesign(rows);
        designImage.dpiX = designImage.dpiY = 25400;
        fabricProperties.warpDensity = fabricProperties.weftDensity = 100;
        fabricProperties.densityTech = c.densityTech;
        densityEstimateOption = c.option;
        densityCandidatesTried.clear();
        qbase::seedRandom(5);
        convertImageCommand("84");
        EXPECT_EQ(!densityCandidatesTried.empty(), c.estimated) << c.option << " " << c.densityTech;
        EXPECT_EQ(fabricProperties.warpDensity != 100, c.estimated) << c.option << " " << c.densityTech;
        if (!c.estimated) {
            EXPECT_EQ(patternRecords[0].threadCount, 20) << "one thread a pixel at 100 per 10 cm";
        }
    }
    densityEstimateOption = 1;
    fabricProperties.densityTech = 0;
}

// An RGB design converts shaded: a type other than 4 and 7 goes to 4
// through the window's command 4 (which reads the size fields first), from
// the controls' rebuild and from the assignment panel's undo alike.
TEST_F(DesignEditing, RgbDesignSwitchesToType4ThroughCommand4) {
    static int sizeReads;
    sizeReads = 0;
    designCommandHooks.readSizeFields = [] { ++sizeReads; };
    rgbDesign({{0xff0000, 0x0000ff}});
    struct Case {
        int type, reads, after;
    } cases[] = {{3, 1, 4}, {8, 1, 4}, {7, 0, 7}, {4, 0, 4}};
    for (const Case &c : cases) {
        sizeReads = 0;
        conversionSettings.conversionType = c.type;
        setWeavesSelectionCB(nullptr, nullptr, nullptr);
        EXPECT_EQ(conversionSettings.conversionType, c.after) << c.type;
        EXPECT_EQ(sizeReads, c.reads) << c.type;
    }
    designCommandHooks.readSizeFields = nullptr;
}

// An option pressed through its toggle takes the toggle's state, whatever the
// setting was; from elsewhere (no toggle, -1) the command flips it.
TEST_F(DesignCommands, OptionCommandsTakeThePressedTogglesState) {
    ConversionSettings &cs = conversionSettings;
    struct Case {
        const char *command;
        int *setting;
        int before, toggle, after;
    } cases[] = {
        {"46", &cs.keepWeaveSize, 1, 1, 1},     {"46", &cs.keepWeaveSize, 1, 0, 0},
        {"46", &cs.keepWeaveSize, 1, -1, 0},    {"82", &cs.regulatorWeftWish, 0, 0, 0},
        {"47", &cs.flatToFlat, 0, 1, 1},        {"71", &cs.densityFromImage, 1, 1, 1},
        {"68", &cs.falseFringe, 0, -1, 1},      {"65", &cs.coupeKeepGround, 1, 1, 1},
        {"36", &cs.doubleCoupe, 1, 1, 1},       {"60", &cs.shadeShift[0], 1, 1, 1},
    };
    for (const Case &c : cases) {
        *c.setting = c.before;
        convertImageCommand(c.command, c.toggle);
        EXPECT_EQ(*c.setting, c.after) << c.command << " from " << c.before << " toggle " << c.toggle;
    }
    // The point tie's toggle switches it on and off; its end list stays as
    // typed either way.
    cs.pointTie = "1-4 3-2";
    cs.pointTieOn = 0;
    const int ties[][2] = {{1, 1}, {0, 0}, {0, 0}, {-1, 1}, {-1, 0}};
    for (const auto &t : ties) {
        convertImageCommand("55", t[0]);
        EXPECT_EQ(cs.pointTieOn, t[1]) << t[0];
        EXPECT_EQ(cs.pointTie, "1-4 3-2");
    }
}

}  // namespace
