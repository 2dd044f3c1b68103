// The weave-assignment panel without X: grid arithmetic, texts, tooltip clock,
// the panel's edits with the one-step undo, and the weave editor's
// colour-weave operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_edit.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/basic_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "weave_editor/double_layout.h"
#include "jacquard/weft_layout.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "weave_editor/xt_types.h"

void savePreviousCB(Widget w, XtPointer client, XtPointer call);
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

long fakeNow = 1000;
long fakeClock() { return fakeNow; }

void setWeave(WeaveEntry &e, const std::vector<std::string> &rows) {
    freeWeaveEntry(&e);
    const int h = int(rows.size()), w = int(rows[0].size());
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
}
void sizedWeave(WeaveEntry &e, int w, int h, int seed) {
    freeWeaveEntry(&e);
    e.rowFloat = e.columnFloat = 0;
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, ((x * 7 + y * 3 + seed) % 5) < 2);
}
std::vector<std::string> rowsOf(const BitMatrix &m) {
    std::vector<std::string> r;
    for (int y = 0; y < m.height; ++y) {
        std::string s;
        for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        r.push_back(s);
    }
    return r;
}

class WeavePanel : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kAssignmentSlots; ++i) {
            freeWeaveEntry(&jacquardAssignment.weaveEntries[i]);
            freeWeaveEntry(&jacquardAssignment.weaveEntriesBackup[i]);
        }
        std::memset(jacquardAssignment.slotWeftLetter, 0, sizeof jacquardAssignment.slotWeftLetter);
        std::memset(jacquardAssignment.lockedColors, 0, sizeof jacquardAssignment.lockedColors);
        for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
        std::memset(designImage.colorOrder, 0, sizeof designImage.colorOrder);
        designImage.colorOrderSet = 0;
        std::memset(designImage.useCounts, 0, sizeof designImage.useCounts);
        conversionSettings = ConversionSettings();
        weavePanelView = WeavePanelView();
        weavePanelView.headerHeight = 42;
        patternSettings.oneRepeatSim = 0;
        jacquardViewSettings.firstPaletteColor = 0;
        allColorWeaves = 0;
        colorAcrossPages = 0;
        weaveState.liveWeaveAssign = 0;
        designImage.currentColor = 0;
        weavePanelClock = fakeClock;
        jacquardLinks.messageText = message;
        lastClickedColor = -1;
        design(8, 8, 5, 1);
    }
    // An indexed design of colours in vertical stripes (colour x % colours).
    void design(int w, int h, int colours, int type) {
        designImage.pixels.assign(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) designImage.pixels[size_t(y * w + x)] = uint8_t(x % colours);
        designImage.width = w;
        designImage.height = h;
        designImage.bytesPerRow = w;
        designImage.imageType = type;
        designImage.designColorCount = colours;
        designImage.loaded = 1;
    }
    WeaveEntry &slot(int s) { return jacquardAssignment.weaveEntries[s]; }
};

TEST_F(WeavePanel, CellSizesAndScrollBars) {
    const int sizes[][3] = {{-1, 60, 40}, {0, 60, 40}, {1, 80, 60}, {2, 120, 80}, {3, 180, 120}, {4, 240, 160}, {5, 240, 160}};
    for (const auto &c : sizes) {
        int w = 0, h = 0;
        weaveDisplayCellSize(c[0], &w, &h);
        EXPECT_EQ(w, c[1]) << c[0];
        EXPECT_EQ(h, c[2]) << c[0];
    }
    weaveDisplayCellSize(2, &weavePanelView.columnWidth, &weavePanelView.rowHeight);
    design(40, 4, 17, 1);
    WeavePanelLayout l = layoutWeavePanel(1000, 200, 5000, 0);
    EXPECT_EQ(l.totalWidth, 2040);
    EXPECT_TRUE(l.horizontalBar);
    EXPECT_FALSE(l.verticalBar);
    EXPECT_EQ(l.hSlider, 1000);
    EXPECT_EQ(l.hValue, 1040);  // pulled back to total - slider
    EXPECT_EQ(l.hIncrement, 120);
    EXPECT_EQ(l.hPage, 999);
    EXPECT_EQ(l.minPaneHeight, 42 + 80 + 13);
    design(40, 4, 8, 1);  // 960 pixels fit
    l = layoutWeavePanel(1000, 200, 0, 0);
    EXPECT_FALSE(l.horizontalBar);
    // Type 8, 12 colours, two weft systems: 13 columns, the composed row and
    // a vertical bar in a low panel.
    design(24, 4, 12, 1);
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 2;
    EXPECT_EQ(weavePanelColumns(), 13);
    l = layoutWeavePanel(2000, 150, 0, 0);
    EXPECT_EQ(l.totalHeight, 42 + 3 * 80);
    EXPECT_TRUE(l.verticalBar);
    EXPECT_EQ(weaveHeaderText(12).line[0], std::string(message(213)) + " ");
    conversionSettings.conversionType = 3;
    conversionSettings.selvedgeWidth = 4;
    EXPECT_EQ(weavePanelColumns(), 13);
    EXPECT_EQ(weaveHeaderText(12).line[0], std::string(message(575)) + " ");
}

TEST_F(WeavePanel, FitWarningsFollowOneRepeatSim) {
    // Colour 0 crosses both seams of the design.
    std::fill(std::begin(seamColorsAcross), std::end(seamColorsAcross), 0);
    std::fill(std::begin(seamColorsAlong), std::end(seamColorsAlong), 0);
    seamColorsAcross[0] = seamColorsAlong[0] = 1;
    sizedWeave(slot(0), 6, 5, 0);
    designImage.jacquardWeaveHeight = 101;  // yr 1
    struct Case {
        int outputEnds, sim;
        const char *text;
    } cases[] = {
        {100, 0, " X(-2) Y(+1)!? "}, {98, 0, " X(+2) Y(+1)!? "}, {99, 0, " X(+3) Y(+1)!? "},
        {100, 3, " X(-2)!? "},        {100, 2, "  Y(+1)!? "},        {100, 1, ""},
        {96, 0, "  Y(+1)!? "},
    };
    for (const Case &c : cases) {
        designImage.jacquardWeaveWidth = c.outputEnds;
        patternSettings.oneRepeatSim = c.sim;
        EXPECT_EQ(weaveCellFitWarning(0, 0).text, c.text) << c.outputEnds << " " << c.sim;
    }
    designImage.jacquardWeaveWidth = 100;
    patternSettings.oneRepeatSim = 0;
    EXPECT_EQ(weaveHeaderFitWarning(0), "XY!?");
    // A colour away from the seams shows nothing; one crossing only the
    // top-bottom seam shows only its Y remainder.
    sizedWeave(slot(2), 6, 5, 0);
    EXPECT_EQ(weaveCellFitWarning(2, 0).text, "");
    EXPECT_EQ(weaveHeaderFitWarning(2), "");
    seamColorsAlong[2] = 1;
    EXPECT_EQ(weaveCellFitWarning(2, 0).text, "  Y(+1)!? ");
    EXPECT_EQ(weaveHeaderFitWarning(2), "Y!?");
    // The seam tables as the repeat search fills them: colour 0 of a design
    // striped 0,1,2,3,4,0 crosses the left-right seam.
    design(6, 4, 5, 1);
    for (int k = 0; k < 5; ++k) designImage.useCounts[k] = k == 0 ? 8 : 4;
    findDesignRepeat(2);
    EXPECT_TRUE(designColorOnSeam(0, 0));
    EXPECT_FALSE(designColorOnSeam(1, 0));
    EXPECT_TRUE(designColorOnSeam(1, 1));
    design(8, 8, 5, 1);
    designImage.jacquardWeaveHeight = 100;  // yr 0
    // At the fabric's thread limit the across remainder is not counted.
    designImage.jacquardWeaveWidth = fabricProperties.totalWarpThreads;
    EXPECT_EQ(weaveCellFitWarning(0, 0).xr, 0);
}

TEST_F(WeavePanel, HeaderTexts) {
    sizedWeave(slot(0), 8, 8, 0);
    sizedWeave(slot(1), 12, 12, 1);
    slot(1).rowFloat = 5;
    slot(1).columnFloat = 0;  // shown as a float that never ends
    const std::string eight = std::string(" 8x8 ") + message(198) + " ---,|||";
    EXPECT_EQ(weaveSizeReadout(slot(0)), eight);
    EXPECT_EQ(weaveSizeReadout(slot(1)), std::string(" 12x12 ") + message(198) + " 5,|||");
    // The size alone up to 10 threads in all, the floats from 11 on.
    {
        WeaveEntry small;
        sizedWeave(small, 5, 4, 0);
        EXPECT_EQ(weaveSizeReadout(small), " 5x4");
        sizedWeave(small, 5, 5, 0);
        EXPECT_EQ(weaveSizeReadout(small), " 5x5");
        sizedWeave(small, 6, 5, 0);
        small.rowFloat = 3;
        small.columnFloat = 2;
        EXPECT_EQ(weaveSizeReadout(small), std::string(" 6x5 ") + message(198) + " 3,2");
    }
    // Palette index 7 at position 3, numbered from 1; 16 of 64 pixels.
    for (int k = 0; k < 8; ++k) designImage.colorOrder[0][k] = uint8_t(k);
    designImage.colorOrder[0][3] = 7;
    designImage.colorOrder[0][7] = 3;
    designImage.colorOrderSet = 1;
    designImage.useCounts[7] = 16;
    jacquardViewSettings.firstPaletteColor = 1;
    EXPECT_EQ(weaveHeaderText(3).line[0], " 4(8): 25.00% ");
    EXPECT_EQ(weaveHeaderText(2).line[0], " 3: 0.00% ");
    slot(0).name = strdup("twill");
    EXPECT_EQ(weaveHeaderText(0).line[1], " twill");
    EXPECT_EQ(weaveHeaderText(0).line[2], eight);
    EXPECT_EQ(weftLetterLabel(26), " B ");
    EXPECT_EQ(weftLetterLabel(126), " b ");
    EXPECT_EQ(weftLetterLabel(0), "");
    // Several weft systems, the whole colour selected: the readout is the
    // composed weave's (page 16), its floats measured.
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    setWeave(slot(16 * 256 + 0), {"1100000000", "0110000000", "0011000000", "0001100000", "0000110000",
                                  "0000011000", "0000001100", "0000000110", "0000000011", "1000000001"});
    designImage.currentColor = 0;
    weavePanelView.wholeColorSelected = 1;
    EXPECT_EQ(weaveHeaderText(0).line[2], std::string(" 10x10 ") + message(198) + " 8,8");
    weavePanelView.wholeColorSelected = 0;
    EXPECT_EQ(weaveHeaderText(0).line[2], eight);
    conversionSettings = ConversionSettings();
}

TEST_F(WeavePanel, EqualWeavesOfIndexedAndRgbDesigns) {
    // Twelve colours of type 3: colours 1, 5 and 9 share colour 0's weave.
    design(24, 2, 12, 1);
    conversionSettings.conversionType = 3;
    for (int k = 0; k < 12; ++k) sizedWeave(slot(k), k % 4 == 1 || k == 0 ? 4 : 4 + k, 4, 0);
    EXPECT_EQ(equalWeavesText(0), "=2  =6  =10  ");
    conversionSettings.conversionType = 1;  // not shown for this type
    EXPECT_EQ(equalWeavesText(0), "");
    // RGB design: the slots with a weave and the same screen colour.
    std::vector<ColorEntry> palette(kDesignPaletteSize);
    for (ColorEntry &c : palette) c = ColorEntry{}, c.screenR = 1;
    ColorEntry *saved = DesignPalette;
    DesignPalette = palette.data();
    designImage.imageType = 2;
    palette[0].screenR = palette[4].screenR = palette[7].screenR = 50;
    EXPECT_EQ(equalWeavesText(0), "=5  =8  ");
    freeWeaveEntry(&slot(4));
    EXPECT_EQ(equalWeavesText(0), "=8  ");
    DesignPalette = saved;
}

TEST_F(WeavePanel, LayerOrderSortsStablyByLayer) {
    auto layout = [](int side, std::vector<uint8_t> seq) {
        doubleLayout.side[side].sequence = seq;
        doubleLayout.side[side].sequenceLength = int(seq.size());
    };
    int order[7];
    layout(0, {});
    layerOrder(0, 5, order);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    layout(0, {1, 1, 1});  // one layer: the order stays
    layerOrder(0, 5, order);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    layout(0, {0, 1});
    layerOrder(0, 7, order);
    EXPECT_EQ(std::vector<int>(order, order + 7), (std::vector<int>{0, 2, 4, 6, 1, 3, 5}));
    layout(1, {1, 0, 0});
    layerOrder(1, 6, order);
    EXPECT_EQ(std::vector<int>(order, order + 6), (std::vector<int>{1, 2, 4, 5, 0, 3}));
    layout(0, {});
    layout(1, {});
}

TEST_F(WeavePanel, TooltipTimesAndText) {
    sizedWeave(slot(1), 12, 12, 0);
    slot(1).name = strdup("satin");
    fakeNow = 5000;
    leavePanel();
    EXPECT_FALSE(trackPanelPointerAt(60 + 5, 50, 0, 0));  // column 1, page 0
    EXPECT_EQ(weavePanelView.hoverCell, 1);
    struct Step {
        int at, action;
    } steps[] = {{5001, 0}, {5002, 1}, {5010, 0}, {5020, 0}, {5021, -1}, {5030, 0}};
    for (const Step &s : steps) {
        fakeNow = s.at;
        EXPECT_EQ(weavePanelTooltipTick(), s.action) << s.at;
    }
    // Past 19 seconds a hidden tooltip stays hidden; a new cell starts again.
    fakeNow = 6000;
    EXPECT_FALSE(trackPanelPointerAt(5, 50, 0, 0));
    fakeNow = 6002;
    EXPECT_EQ(weavePanelTooltipTick(), 1);
    EXPECT_TRUE(trackPanelPointerAt(200, 50, 0, 0));  // another cell hides it
    fakeNow = 6100;
    EXPECT_FALSE(trackPanelPointerAt(5 * 60 + 1, 50, 0, 0));  // right of the colours
    EXPECT_EQ(weavePanelView.hoverCell, -1);
    fakeNow = 6103;
    EXPECT_EQ(weavePanelTooltipTick(), 0);
    leavePanel();
    designImage.jacquardWeaveWidth = 100;
    requestedGroundPicks = 96;
    const std::string text = weavePanelTooltipText(1);
    EXPECT_EQ(text, std::string("1: 0.00% X ") + message(530) + "\nsatin\n12x12 " + message(198) + " " +
                        "---,|||");
    int x = 0, y = 0;
    placeWeavePanelTooltip(100, 100, 80, 40, 1280, 1024, &x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 100);
    placeWeavePanelTooltip(1250, 1000, 80, 40, 1280, 1024, &x, &y);
    EXPECT_EQ(x, 1250 + 20 - 120);
    EXPECT_EQ(y, 1024 - 5 - 40);
}

TEST_F(WeavePanel, GeneratedWeaves) {
    struct Case {
        int width, key;
        bool ctrl, alt;
        int size, step;  // size 0: refused
    } cases[] = {
        {8, '3', true, false, 24, 11}, {5, '2', true, false, 10, 7}, {4, '0', false, true, 40, 1},
        {2000, '9', true, false, 0, 0}, {4, '3', true, false, 0, 0}, {6, '4', true, false, 24, 10},
    };
    for (const Case &c : cases) {
        sizedWeave(slot(0), c.width, 3, 0);
        designImage.currentColor = 0;
        const int bells = beepCount;
        weavePanelCharKey(c.key, c.ctrl, c.alt, false, false);
        if (!c.size) {
            EXPECT_EQ(beepCount, bells + 1) << c.width;
            EXPECT_EQ(slot(0).matrix.width, c.width);
            continue;
        }
        const BitMatrix &m = slot(0).matrix;
        ASSERT_EQ(m.width, c.size) << c.width;
        ASSERT_EQ(m.height, c.size);
        for (int i = 0; i < c.size; ++i)
            for (int x = 0; x < c.size; ++x)
                ASSERT_EQ(getMatrixBit(&m, x, i), x == (i * c.step) % c.size ? 1 : 0) << c.width << " " << i;
        EXPECT_EQ(std::string(slot(0).name), std::string(message(c.ctrl ? 1065 : 1071)) + " " + std::to_string(c.size));
        EXPECT_EQ(slot(0).rowFloat, int(longestRowFloat(&m)));
        // The undo brings the old weave back.
        swapWeaveAssignmentBackup();
        EXPECT_EQ(slot(0).matrix.width, c.width);
    }
    // A generated weave is refused with a whole colour selected; the basic
    // weave is refused only when the colour has several weave pages (with
    // one page the whole colour is its one cell, which takes it).
    weavePanelView.wholeColorSelected = 1;
    int bells = beepCount;
    weavePanelCharKey('3', true, false, false, false);
    EXPECT_EQ(beepCount, bells + 1);
    weavePanelCharKey('3', false, false, false, false);
    EXPECT_EQ(beepCount, bells + 1);
    EXPECT_EQ(slot(0).matrix.width, 3);
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    weavePanelCharKey('3', false, false, false, false);
    EXPECT_EQ(beepCount, bells + 2);
    conversionSettings.extraWeftWishSystems = 1;
    conversionSettings.conversionType = 3;
    weavePanelView.wholeColorSelected = 0;
    freeWeaveEntry(&slot(0));
    bells = beepCount;
    weavePanelCharKey('3', true, false, false, false);
    EXPECT_EQ(beepCount, bells + 1);
    // A plain digit gives the basic weave of that number.
    weavePanelCharKey('2', false, false, false, false);
    EXPECT_EQ(slot(0).matrix.width, 2);
    weavePanelCharKey('4', false, false, false, false);
    EXPECT_EQ(slot(0).matrix.width, 4);
}

TEST_F(WeavePanel, WeftLettersAndZoom) {
    designImage.currentColor = 2;
    const uint8_t expected[] = {26, 126, 26};
    for (uint8_t e : expected) {
        weavePanelCharKey('b', false, false, false, false);
        EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], e);
    }
    weavePanelCharKey('B', false, false, false, false);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 126);
    weavePanelCharKey('c', false, false, false, false);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 27);
    weavePanelCharKey('.', false, false, false, false);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(jacquardAssignment.slotWeftLetter[k], 27) << k;
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[5], 0);
    weavePanelCharKey('#', false, false, false, false);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 0);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 27);
    weavePanelView.weaveZoom = 15;
    for (int i = 0; i < 3; ++i) weavePanelCharKey('+', false, false, false, false);
    EXPECT_EQ(weavePanelView.weaveZoom, 16);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 27);  // zoom keys keep the letters
    weavePanelView.weaveZoom = 2;
    for (int i = 0; i < 3; ++i) weavePanelCharKey('-', false, false, false, true);
    EXPECT_EQ(weavePanelView.weaveZoom, 1);
    weavePanelCharKey('\b', false, false, false, false);  // BackSpace clears the letter
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 27);
    designImage.currentColor = 1;
    weavePanelCharKey('\b', false, false, false, false);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[1], 0);
    designImage.currentColor = 2;
    jacquardAssignment.slotWeftLetter[2] = 130;
    sizedWeave(slot(2), 4, 4, 0);
    weavePanelDeleteKey();  // the weave and the weft letter go
    EXPECT_EQ(slot(2).matrix.bits, nullptr);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[2], 0);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[3], 27);
}

TEST_F(WeavePanel, SwapCopyAndUndo) {
    setWeave(slot(1), {"10", "01"});
    setWeave(slot(3), {"110", "011", "101"});
    jacquardAssignment.slotWeftLetter[1] = 30;
    // Button 2 on another colour's cell: the two weaves change places.
    ASSERT_TRUE(exchangeWeaveSelection(1, 0, 3, 0, 0));
    EXPECT_EQ(rowsOf(slot(1).matrix), (std::vector<std::string>{"110", "011", "101"}));
    EXPECT_EQ(rowsOf(slot(3).matrix), (std::vector<std::string>{"10", "01"}));
    swapWeaveAssignmentBackup();
    EXPECT_EQ(rowsOf(slot(1).matrix), (std::vector<std::string>{"10", "01"}));
    EXPECT_EQ(rowsOf(slot(3).matrix), (std::vector<std::string>{"110", "011", "101"}));
    swapWeaveAssignmentBackup();  // redo
    EXPECT_EQ(rowsOf(slot(1).matrix), (std::vector<std::string>{"110", "011", "101"}));
    swapWeaveAssignmentBackup();
    EXPECT_FALSE(exchangeWeaveSelection(3, 0, 3, 0, 0));
    // Whole colours on two weft systems exchange every page and the letters.
    conversionSettings.extraWeftWishSystems = 2;
    setWeave(slot(256 + 1), {"1"});
    ASSERT_TRUE(exchangeWeaveSelection(1, 1, 4, 1, 0));
    EXPECT_EQ(slot(1).matrix.bits, nullptr);
    EXPECT_EQ(slot(4).matrix.width, 2);
    EXPECT_EQ(slot(256 + 4).matrix.width, 1);
    EXPECT_EQ(jacquardAssignment.slotWeftLetter[4], 30);
    EXPECT_FALSE(exchangeWeaveSelection(4, 1, 256 + 4, 1, 0));  // the same colour
    // Button 3 copies.
    ASSERT_TRUE(exchangeWeaveSelection(3, 0, 0, 0, 1));
    EXPECT_EQ(rowsOf(slot(0).matrix), rowsOf(slot(3).matrix));
    // A dropped cell copies the current weave; refused on itself and outside.
    designImage.currentColor = 3;
    EXPECT_FALSE(dropWeaveCell(3));
    EXPECT_FALSE(dropWeaveCell(5));            // right of the colours
    EXPECT_FALSE(dropWeaveCell(2 * 256 + 1));  // below the weft systems
    EXPECT_TRUE(dropWeaveCell(256 + 2));
    EXPECT_EQ(rowsOf(slot(256 + 2).matrix), rowsOf(slot(3).matrix));
    EXPECT_EQ(designImage.currentColor, 256 + 2);
}

// An RGB design's positions run past 255: the whole-colour swap, the panel
// column and the tooltip take the position itself, not the position - 256.
TEST_F(WeavePanel, RgbPositionsPast255) {
    designImage.imageType = 2;
    setWeave(slot(300), {"10", "01"});
    setWeave(slot(301), {"110", "011", "101"});
    setWeave(slot(44), {"1"});
    setWeave(slot(45), {"1111"});
    EXPECT_EQ(panelPositionOf(300), 300);
    ASSERT_TRUE(exchangeWeaveSelection(300, 1, 301, 1, 0));
    EXPECT_EQ(slot(300).matrix.width, 3);
    EXPECT_EQ(slot(301).matrix.width, 2);
    EXPECT_EQ(slot(44).matrix.width, 1);  // column 300 - 256 untouched
    EXPECT_EQ(slot(45).matrix.width, 4);
    const std::string number = std::to_string(300 + jacquardViewSettings.firstPaletteColor) + ":";
    EXPECT_EQ(weavePanelTooltipText(300).substr(0, number.size()), number);
    // A header dragged and a weave dropped on a column past 255.
    designImage.designColorCount = 320;
    designImage.currentColor = 301;
    moveColorHeader(301, 290);
    EXPECT_EQ(slot(290).matrix.width, 2);
    EXPECT_EQ(designImage.currentColor, 290);
    EXPECT_EQ(slot(34).matrix.bits, nullptr) << "column 290 - 256 untouched";
    ASSERT_TRUE(dropWeaveCell(310));
    EXPECT_EQ(slot(310).matrix.width, 2);
    EXPECT_EQ(designImage.currentColor, 310);
    EXPECT_EQ(slot(54).matrix.bits, nullptr) << "column 310 - 256 untouched";
    designImage.imageType = 0;
    EXPECT_EQ(panelPositionOf(300), 44);
}

TEST_F(WeavePanel, HeaderDragKeepsOrderAndSlotsInverse) {
    design(16, 2, 9, 1);
    for (int k = 0; k < 9; ++k) sizedWeave(slot(k), k + 1, 2, k);
    jacquardAssignment.lockedColors[3] = 1;
    designImage.currentColor = 3;
    for (int q = 3; q < 7; ++q) {
        moveColorHeader(q, q + 1);
        EXPECT_EQ(designImage.currentColor, q + 1);
        for (int p = 0; p < 9; ++p)
            EXPECT_EQ(jacquardAssignment.colorSlot[designImage.colorOrder[0][p]], p) << "step " << q << " pos " << p;
    }
    // Colour 3 (4 ends) now sits at 7; 4..7 moved one left.
    EXPECT_EQ(designImage.colorOrder[0][7], 3);
    EXPECT_EQ(slot(7).matrix.width, 4);
    for (int p = 3; p < 7; ++p) EXPECT_EQ(designImage.colorOrder[0][p], p + 1);
    EXPECT_EQ(slot(3).matrix.width, 5);
    EXPECT_EQ(jacquardAssignment.lockedColors[7], 1);
    EXPECT_EQ(jacquardAssignment.lockedColors[3], 0);
    EXPECT_EQ(weaveHeaderText(7).line[0].substr(0, 5), " 7(3)");
}

TEST_F(WeavePanel, DoubleClickWithinTwoSeconds) {
    struct Click {
        long at;
        int color;
        bool twice;
    } clicks[] = {{100, 2, false}, {101, 2, true}, {103, 2, false}, {104, 3, false}, {105, 2, false}, {106, 2, true}};
    for (const Click &c : clicks) {
        fakeNow = c.at;
        EXPECT_EQ(weavePanelClick(c.color), c.twice) << c.at;
    }
    int color = 0, whole = 0;
    ASSERT_TRUE(weavePanelPressSelection(130, 10, 0, 0, &color, &whole));  // header of column 2
    EXPECT_EQ(color, 2);
    EXPECT_EQ(whole, 1);
    ASSERT_TRUE(weavePanelPressSelection(130, 50, 0, 0, &color, &whole));
    EXPECT_EQ(whole, 0);
    ASSERT_TRUE(weavePanelPressSelection(10, 200, 0, 0, &color, &whole));  // below the last page
    EXPECT_EQ(whole, 1);
    EXPECT_FALSE(weavePanelPressSelection(300, 50, 0, 0, &color, &whole));
}

TEST_F(WeavePanel, FirstButtonPressBrowsesLocksOrDrags) {
    struct Case {
        bool twice;
        int whole;
        bool header;
        int color;
        bool live;
        WeavePanelPress want;
    } cases[] = {
        {false, 0, false, 3, false, WeavePanelPress::Drag},     // a cell: its weave is dragged
        {false, 1, true, 3, false, WeavePanelPress::Drag},      // a header: the colour is dragged
        {true, 0, false, 3, false, WeavePanelPress::Browser},   // double click on a cell
        {true, 0, false, 3, true, WeavePanelPress::Drag},       // the same with the live assignment on
        {true, 1, true, 3, false, WeavePanelPress::Lock},       // double click on a header
        {true, 1, true, 3, true, WeavePanelPress::Lock},
        {true, 1, false, 3, false, WeavePanelPress::Drag},      // below the last page
        {true, 1, true, 300, false, WeavePanelPress::Drag},     // an RGB design's position past 255
    };
    for (const Case &c : cases)
        EXPECT_EQ(weavePanelPressAction(c.twice, c.whole, c.header, c.color, c.live), c.want)
            << c.twice << c.whole << c.header << " " << c.color << " " << c.live;
}

TEST_F(WeavePanel, RepeatTableReordersEndsAndPicks) {
    const std::vector<std::string> w = {"110000", "011000", "001100", "000110"};  // 6 ends, 4 picks
    const int order[3] = {2, 0, 1};
    // Side 0 with r = 3: end x goes to order[x % 3] + 3 (x / 3).
    setWeave(slot(1), w);
    setWeave(slot(4), {"10", "01"});
    patternRecords[0].repeatSize = 3;
    expandWeaveRepeatTable(0, order);
    std::vector<std::string> ref(4, std::string(6, '0'));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            if (w[size_t(y)][size_t(x)] == '1') ref[size_t(y)][size_t(order[x % 3] + x / 3 * 3)] = '1';
    EXPECT_EQ(rowsOf(slot(1).matrix), ref);
    // A 2-end weave: the ends past it wrap (end 0 -> 2 -> 0, end 1 -> 0).
    EXPECT_EQ(rowsOf(slot(4).matrix), (std::vector<std::string>{"10", "10"}));
    swapWeaveAssignmentBackup();
    EXPECT_EQ(rowsOf(slot(1).matrix), w);
    // Side 1 with r = 2 on the picks.
    const int swapPairs[2] = {1, 0};
    patternRecords[1].repeatSize = 2;
    expandWeaveRepeatTable(1, swapPairs);
    EXPECT_EQ(rowsOf(slot(1).matrix), (std::vector<std::string>{w[1], w[0], w[3], w[2]}));
    // A repeat size of 0 is refused.
    patternRecords[0].repeatSize = 0;
    const int bells = beepCount;
    const std::vector<std::string> before = rowsOf(slot(1).matrix);
    expandWeaveRepeatTable(0, order);
    EXPECT_EQ(beepCount, bells + 1);
    EXPECT_EQ(rowsOf(slot(1).matrix), before);
    patternRecords[1].repeatSize = 0;
    // With a selvedge the colours' weaves are reordered, the selvedge's
    // (the column after the 5 colours) stays as it was.
    conversionSettings.conversionType = 3;
    conversionSettings.selvedgeWidth = 4;
    setWeave(slot(1), w);
    setWeave(slot(5), w);
    patternRecords[0].repeatSize = 3;
    expandWeaveRepeatTable(0, order);
    EXPECT_EQ(rowsOf(slot(1).matrix), ref);
    EXPECT_EQ(rowsOf(slot(5).matrix), w) << "the selvedge weave is not reordered";
    patternRecords[0].repeatSize = 0;
    conversionSettings.selvedgeWidth = 0;
}

// ---- the weave editor's colour-weave operations ---------------------------------

WeaveOpExit op(int n) { return jacquardWeaveOperation(nullptr, n); }

TEST_F(WeavePanel, AllColoursRollAndUndo) {
    design(24, 2, 12, 1);
    for (int k = 0; k < 12; ++k) sizedWeave(slot(k), 3 + k % 4, 4, k);
    std::vector<std::vector<std::string>> before;
    for (int k = 0; k < 12; ++k) before.push_back(rowsOf(slot(k).matrix));
    op(143);
    EXPECT_EQ(allColorWeaves, 1);
    op(60);
    for (int k = 0; k < 12; ++k) {
        BitMatrix ref;
        copyMatrix(&slot(k).matrix, &ref);
        EXPECT_NE(rowsOf(slot(k).matrix), before[size_t(k)]) << k;
        // Rolled left by one: column x came from x + 1.
        const auto &old = before[size_t(k)];
        for (int y = 0; y < slot(k).matrix.height; ++y) {
            const std::string &r = old[size_t(y)];
            EXPECT_EQ(rowsOf(slot(k).matrix)[size_t(y)], r.substr(1) + r[0]) << k;
        }
    }
    op(144);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(rowsOf(slot(k).matrix), before[size_t(k)]) << k;
    for (int n : {67, 68}) {
        op(n);
        for (int k = 0; k < 12; ++k) EXPECT_NE(rowsOf(slot(k).matrix), before[size_t(k)]) << n << " " << k;
        op(144);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(rowsOf(slot(k).matrix), before[size_t(k)]) << n << " " << k;
    }
    // Type 8, 2 systems, 10 colours: entries 0..266.
    design(20, 2, 10, 1);
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 2;
    const std::vector<int> t = colourWeaveTargets();
    ASSERT_EQ(t.size(), 267u);
    EXPECT_EQ(t.back(), 266);
    designImage.imageType = 2;
    EXPECT_EQ(colourWeaveTargets().size(), 256u);
    // Live assignment switches all-colours off.
    designImage.imageType = 1;
    op(200);
    EXPECT_EQ(weaveState.liveWeaveAssign, 1);
    EXPECT_EQ(allColorWeaves, 0);
    op(201);
    EXPECT_EQ(weaveState.liveWeaveAssign, 0);
}

// Turning live assignment on switches the instant conversion off; turning
// it off leaves the switch as it is.
TEST_F(WeavePanel, LiveAssignmentSwitchesInstantConversionOff) {
    setWeave(slot(0), {"10", "01"});
    conversionSettings.instantConvert = 1;
    op(200);
    EXPECT_EQ(weaveState.liveWeaveAssign, 1);
    EXPECT_EQ(conversionSettings.instantConvert, 0);
    conversionSettings.instantConvert = 1;
    op(200);
    EXPECT_EQ(weaveState.liveWeaveAssign, 0);
    EXPECT_EQ(conversionSettings.instantConvert, 1);
}

TEST_F(WeavePanel, OperationFamiliesAgainstReference) {
    const std::vector<std::string> w = {"1100", "0110", "0011", "1000", "0000", "0101"};  // 4 ends, 6 picks
    auto transform = [&](int n) {
        std::vector<std::string> r = w;
        const int W = 4, H = 6;
        auto at = [&](int x, int y) { return w[size_t(y)][size_t(x)]; };
        switch (n) {
        // 60 and 61 (the Left and Right keys) roll the ends left and right;
        // 62 and 63 (Up and Down) the picks up and down (pick 0 at the bottom).
        case 60: for (int y = 0; y < H; ++y) for (int x = 0; x < W; ++x) r[size_t(y)][size_t((x + W - 1) % W)] = at(x, y); break;
        case 61: for (int y = 0; y < H; ++y) for (int x = 0; x < W; ++x) r[size_t(y)][size_t((x + 1) % W)] = at(x, y); break;
        case 62: for (int y = 0; y < H; ++y) r[size_t((y + 1) % H)] = w[size_t(y)]; break;
        case 63: for (int y = 0; y < H; ++y) r[size_t((y + H - 1) % H)] = w[size_t(y)]; break;
        case 64: for (int y = 0; y < H; ++y) r[size_t(y)] = w[size_t(H - 1 - y)]; break;
        case 65: for (int y = 0; y < H; ++y) r[size_t(y)] = std::string(w[size_t(y)].rbegin(), w[size_t(y)].rend()); break;
        case 66:
            r.assign(size_t(W), std::string(size_t(H), '0'));
            for (int y = 0; y < H; ++y) for (int x = 0; x < W; ++x) r[size_t(x)][size_t(y)] = at(x, y);
            break;
        case 67: for (auto &s : r) for (char &c : s) c = c == '1' ? '0' : '1'; break;
        case 68: for (auto &s : r) for (char &c : s) c = '0'; break;
        case 186:
            for (auto &s : r) {
                std::string d;
                for (char c : s) d += std::string(2, c);
                s = d;
            }
            break;
        case 187: {
            std::vector<std::string> d;
            for (auto &s : w) d.push_back(s), d.push_back(s);
            r = d;
            break;
        }
        }
        return r;
    };
    for (int n : {60, 61, 62, 63, 64, 65, 66, 67, 68, 186, 187}) {
        setWeave(slot(2), w);
        slot(2).rowFloat = 3;
        slot(2).columnFloat = 4;
        designImage.currentColor = 2;
        op(n);
        EXPECT_EQ(rowsOf(slot(2).matrix), transform(n)) << n;
        if (n == 66) {
            EXPECT_EQ(slot(2).rowFloat, 4);
            EXPECT_EQ(slot(2).columnFloat, 3);
        }
        EXPECT_EQ(slot(3).matrix.bits, nullptr) << n;  // other colours untouched
        op(144);
        EXPECT_EQ(rowsOf(slot(2).matrix), w) << n;
    }
    // The run changes on a colour without a weave end silently.
    designImage.currentColor = 3;
    for (int n : {158, 159, 186, 187}) EXPECT_EQ(op(n), WeaveOpExit::R) << n;
    designImage.currentColor = 2;
    // Colour-across mode acts on the colour's cell of every page.
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 3;
    colorAcrossPages = 1;
    for (int p = 0; p < 3; ++p) setWeave(slot(p * 256 + 2), w);
    setWeave(slot(1), w);
    op(64);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(rowsOf(slot(p * 256 + 2).matrix), transform(64)) << p;
    EXPECT_EQ(rowsOf(slot(1).matrix), w);
    const int bells = beepCount;
    EXPECT_EQ(op(202), WeaveOpExit::B);  // refused across pages
    (void)bells;
    op(144);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(rowsOf(slot(p * 256 + 2).matrix), w) << p;
}

TEST_F(WeavePanel, LoomAndHeaderWeaveOperations) {
    const std::vector<std::string> w = {"100", "110"};
    struct Case {
        int op;
        bool header;
        std::vector<std::string> result;  // empty: released
    } cases[] = {
        {217, false, {"001", "101"}}, {218, false, {"010", "011"}}, {219, false, {"110", "100"}},
        {190, false, {"011", "001"}}, {189, false, {"100", "100", "110", "110"}}, {204, false, {}},
        {221, true, {"001", "101"}},  {111, true, {"011", "001"}},  {193, true, {"110000", "111100"}},
    };
    for (const Case &c : cases) {
        weaveRefresh.currentLoomWeave = c.header ? -1 : 3;
        weaveRefresh.currentHeaderWeave = c.header ? 9 : -1;
        WeaveEntry &e = loomWeaves[c.header ? 9 : 3];
        setWeave(e, w);
        op(c.op);
        if (c.result.empty())
            EXPECT_EQ(e.matrix.bits, nullptr) << c.op;
        else
            EXPECT_EQ(rowsOf(e.matrix), c.result) << c.op;
        freeWeaveEntry(&e);
    }
    // Without a current loom weave nothing happens.
    weaveRefresh.currentLoomWeave = -1;
    EXPECT_EQ(op(190), WeaveOpExit::R);
    weaveRefresh.currentHeaderWeave = -1;
    // The Delete key frees the current loom weave, or the current header or
    // footer weave, and redraws its view; the other stays.
    static int loomRedraws;
    loomRedraws = 0;
    colourWeaveUi.redrawLoomWeaves = [] { ++loomRedraws; };
    setWeave(loomWeaves[3], w);
    setWeave(loomWeaves[9], w);
    const int keptSelected = selectedLoomWeave;
    selectedLoomWeave = -1;
    freeCurrentLoomWeave(0);  // none current, none selected
    freeCurrentLoomWeave(1);
    EXPECT_NE(loomWeaves[3].matrix.bits, nullptr);
    EXPECT_NE(loomWeaves[9].matrix.bits, nullptr);
    weaveRefresh.currentLoomWeave = 3;
    weaveRefresh.currentHeaderWeave = 9;
    freeCurrentLoomWeave(1);
    EXPECT_EQ(loomWeaves[9].matrix.bits, nullptr);
    EXPECT_NE(loomWeaves[3].matrix.bits, nullptr);
    EXPECT_EQ(loomRedraws, 0);
    freeCurrentLoomWeave(0);
    EXPECT_EQ(loomWeaves[3].matrix.bits, nullptr);
    EXPECT_EQ(loomRedraws, 1);
    // None current: the loom weave selected in the loom weaves view, as the
    // editing and storing of a loom weave take it.
    weaveRefresh.currentLoomWeave = -1;
    setWeave(loomWeaves[4], w);
    selectedLoomWeave = 4;
    freeCurrentLoomWeave(0);
    EXPECT_EQ(loomWeaves[4].matrix.bits, nullptr);
    selectedLoomWeave = keptSelected;
    weaveRefresh.currentLoomWeave = weaveRefresh.currentHeaderWeave = -1;
    colourWeaveUi = ColourWeaveUi();
}

TEST_F(WeavePanel, SaveColourWeavesIntoTheDesignsFolder) {
    char dir[] = "/tmp/weave_panel_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    setSetupPath(SK_PATH_WEAVES, (base + "/old.wea").c_str());
    designImage.fileName = "/somewhere/flower.bmp";
    setWeave(slot(0), {"10", "01"});
    setWeave(slot(1), {"110", "011", "101"});
    slot(1).name = strdup("kept");
    setWeave(slot(3), {"1000", "0100", "0010", "0001"});
    designImage.currentColor = 4;
    colourWeaveUi.saveWeaveFile = [] { savePreviousCB(nullptr, const_cast<char *>("1"), nullptr); };
    EXPECT_EQ(saveAllColorWeaves(), 2);
    struct stat st;
    EXPECT_EQ(stat((base + "/flower/1").c_str(), &st), 0);
    EXPECT_EQ(stat((base + "/flower/4").c_str(), &st), 0);
    EXPECT_NE(stat((base + "/flower/2").c_str(), &st), 0);
    EXPECT_EQ(std::string(slot(3).name), "4");
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), base + "/old.wea");
    // The colour last saved is the current one, the weave the editor holds.
    EXPECT_EQ(designImage.currentColor, 3);
    // The folder exists now: only weaves with an empty name count.
    EXPECT_EQ(saveAllColorWeaves(), 0);
    colourWeaveUi.saveWeaveFile = nullptr;
    EXPECT_EQ(std::system(("rm -rf " + base).c_str()), 0);
}

TEST_F(WeavePanel, StoreEditorWeave) {
    designImage.currentColor = 1;
    ASSERT_TRUE(allocMatrix(&weaveState.weave, 5, 4));
    for (int y = 0; y < 4; ++y) setMatrixBit(&weaveState.weave, y, y, 1);
    weaveState.ends = 5;
    weaveState.picks = 4;
    // A 3 x 1 selection is too small: the whole weave is stored.
    weaveState.weaveEditState = 1;
    weaveState.selectionRect[0] = 0, weaveState.selectionRect[1] = 0;
    weaveState.selectionRect[2] = 3, weaveState.selectionRect[3] = 1;
    op(70);
    EXPECT_EQ(slot(1).matrix.width, 5);
    EXPECT_EQ(slot(1).matrix.height, 4);
    EXPECT_EQ(rowsOf(slot(1).matrix), rowsOf(weaveState.weave));
    weaveState.weaveEditState = 0;
    // And back into the editor.
    setWeave(slot(2), {"101", "010"});
    designImage.currentColor = 2;
    op(69);
    EXPECT_EQ(weaveState.ends, 3);
    EXPECT_EQ(weaveState.picks, 2);
    EXPECT_EQ(rowsOf(weaveState.weave), (std::vector<std::string>{"101", "010"}));
    // With two weft systems the weave is split by weft system into the
    // colour's pages only in colour-across mode; the whole colour selected in
    // the panel, or colour-across with all colours on, stores it whole.
    conversionSettings.conversionType = 8;
    conversionSettings.extraWeftWishSystems = 2;
    parseWeftLayoutText("121212", 2);
    ASSERT_TRUE(allocMatrix(&weaveState.weave, 4, 4));
    for (int y = 0; y < 4; ++y) setMatrixBit(&weaveState.weave, y, y, 1);
    weaveState.ends = weaveState.picks = 4;
    designImage.currentColor = 1;
    struct Case {
        int whole, across, all, height;
    } cases[] = {{1, 0, 0, 4}, {0, 1, 0, 2}, {0, 1, 1, 4}};
    for (const Case &c : cases) {
        freeWeaveEntry(&slot(1));
        freeWeaveEntry(&slot(256 + 1));
        weavePanelView.wholeColorSelected = c.whole;
        colorAcrossPages = c.across;
        allColorWeaves = c.all;
        op(70);
        EXPECT_EQ(slot(1).matrix.height, c.height) << c.whole << c.across << c.all;
        EXPECT_EQ(slot(256 + 1).matrix.bits != nullptr, c.height == 2) << c.whole << c.across << c.all;
    }
    weavePanelView.wholeColorSelected = 0;
    colorAcrossPages = allColorWeaves = 0;
    conversionSettings = ConversionSettings();
}

// A colour weave without a file name takes no name into the editor either:
// saving the weave again must not write it over the weave loaded before.
TEST_F(WeavePanel, NamelessColourWeaveKeepsThePreviousWeaveFile) {
    char dir[] = "/tmp/weave_panel_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir, old = base + "/old.wea";
    FILE *f = std::fopen(old.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("kept\n", f);
    std::fclose(f);
    setSetupPath(SK_PATH_WEAVES, old.c_str());
    weaveState.weaveName = "old.wea";
    setWeave(slot(2), {"101", "010"});
    ASSERT_EQ(slot(2).name, nullptr);
    designImage.currentColor = 2;
    op(69);
    EXPECT_EQ(weaveState.ends, 3);
    EXPECT_EQ(weaveState.weaveName, "");
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), base + "/");
    savePreviousCB(nullptr, const_cast<char *>("1"), nullptr);
    char text[16] = {};
    f = std::fopen(old.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(std::fgets(text, sizeof text, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(text, "kept\n");
    // A named colour weave names the weave and its path, in the same folder.
    setWeave(slot(3), {"10", "01"});
    slot(3).name = strdup("twill");
    designImage.currentColor = 3;
    op(69);
    EXPECT_EQ(weaveState.weaveName, "twill");
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), base + "/twill");
    EXPECT_EQ(std::system(("rm -rf " + base).c_str()), 0);
}

}  // namespace

namespace {

std::string spacingField;
void setSpacingField(const char *t) { spacingField = t ? t : ""; }
const char *spacingFieldText() { return spacingField.c_str(); }
int heldShown = -1;

void fabricWeave(const std::vector<std::string> &rows, int shafts) {
    WeaveDraftState &st = weaveState;
    const int w = int(rows[0].size()), h = int(rows.size());
    st.weave = BitMatrix();
    ASSERT_TRUE(allocMatrix(&st.weave, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&st.weave, x, y, rows[size_t(y)][size_t(x)] == '1');
    st.ends = w;
    st.picks = h;
    st.shafts = shafts;
    std::fill(st.threading.begin(), st.threading.end(), kUnthreaded);
    for (int x = 0; x < w; ++x) st.threading[size_t(x)] = x % shafts;
    st.weaveEditState = 0;
    st.draftVisible = 0;
}

}  // namespace

// A selvedge weave edited in the weave editor: the fabric's weave, draft and
// weft spacing go aside and come back when the edited weave is stored.
TEST_F(WeavePanel, LoomWeaveEditedAndStored) {
    colourWeaveUi.setWeftSpacingText = setSpacingField;
    colourWeaveUi.weftSpacingText = spacingFieldText;
    loomWeaveHeldChanged = [](int held) { heldShown = held; };
    const std::vector<std::string> fabric = {"1100", "0110", "0011", "1001"};
    fabricWeave(fabric, 4);
    spacingField = "2a 1b";
    selectedLoomWeave = -1;  // no slot selected in the view: the operations' loom weave
    // Nothing held: back to the fabric changes nothing.
    editLoomWeave(2);
    EXPECT_EQ(rowsOf(weaveState.weave), fabric);
    weaveRefresh.currentLoomWeave = 0;
    setWeave(loomWeaves[0], {"10", "01"});
    editLoomWeave(0);
    EXPECT_TRUE(savedFabricWeave.held);
    EXPECT_EQ(heldShown, 1);
    EXPECT_EQ(rowsOf(weaveState.weave), (std::vector<std::string>{"10", "01"}));
    EXPECT_EQ(weaveState.ends, 2);
    EXPECT_EQ(weaveState.threading[0], kUnthreaded);
    EXPECT_EQ(weaveState.shafts, 100);
    EXPECT_EQ(spacingField, "");
    // Edited to 12 ends and stored: the first selvedge threading runs
    // 0..11 over all 3000 ends (no draft shown), the fabric comes back.
    const std::vector<std::string> edited = {"101010101010", "010101010101"};
    fabricWeave(edited, 2);
    weaveState.shafts = 100;
    editLoomWeave(1);
    EXPECT_EQ(rowsOf(loomWeaves[0].matrix), edited);
    bool straight = true;
    for (int i = 0; i < kSelvedgeEnds; ++i) straight = straight && selvedgeThreading[0][i] == i % 12;
    EXPECT_TRUE(straight);
    EXPECT_FALSE(savedFabricWeave.held);
    EXPECT_EQ(heldShown, 0);
    EXPECT_EQ(rowsOf(weaveState.weave), fabric);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.shafts, 4);
    EXPECT_EQ(weaveState.threading[3], 3);
    EXPECT_EQ(spacingField, "2a 1b");
    // A loom weave without a weave gets the basic weave 2 in the editor;
    // leaving it (148) brings the fabric back untouched. The store refreshed
    // the loom weaves view's list, which selects a listed slot: none is
    // selected again here, whatever the tests before left in the layout.
    selectedLoomWeave = -1;
    weaveRefresh.currentLoomWeave = 3;
    freeWeaveEntry(&loomWeaves[3]);
    editLoomWeave(0);
    EXPECT_NE(loomWeaves[3].matrix.bits, nullptr);
    EXPECT_EQ(weaveState.ends, loomWeaves[3].matrix.width);
    editLoomWeave(2);
    EXPECT_EQ(rowsOf(weaveState.weave), fabric);
    // The slot selected in the view is the one edited (its weave made the
    // edit button sensitive), whatever loom weave the operations had.
    weaveRefresh.currentLoomWeave = 0;
    selectedLoomWeave = 3;
    setWeave(loomWeaves[3], {"110", "011", "101"});
    editLoomWeave(0);
    EXPECT_EQ(rowsOf(weaveState.weave), (std::vector<std::string>{"110", "011", "101"}));
    editLoomWeave(2);
    selectedLoomWeave = -1;
    weaveRefresh.currentLoomWeave = -1;
    freeWeaveEntry(&loomWeaves[0]);
    freeWeaveEntry(&loomWeaves[3]);
    colourWeaveUi = ColourWeaveUi();
    loomWeaveHeldChanged = nullptr;
}

// A second loom weave taken into the editor while one is edited: the
// fabric's weft spacing, set aside with the first, comes back on leaving.
TEST_F(WeavePanel, FabricWeftSpacingSurvivesASecondLoomWeave) {
    colourWeaveUi.setWeftSpacingText = setSpacingField;
    colourWeaveUi.weftSpacingText = spacingFieldText;
    const std::vector<std::string> fabric = {"1100", "0110", "0011", "1001"};
    fabricWeave(fabric, 4);
    spacingField = "2a 1b";
    selectedLoomWeave = -1;
    weaveRefresh.currentLoomWeave = 0;
    setWeave(loomWeaves[0], {"10", "01"});
    editLoomWeave(0);
    EXPECT_EQ(spacingField, "");
    spacingField = "3a";  // typed while the loom weave is edited
    weaveRefresh.currentLoomWeave = 3;
    setWeave(loomWeaves[3], {"110", "011", "101"});
    editLoomWeave(0);
    EXPECT_EQ(weaveState.ends, 3);
    EXPECT_EQ(spacingField, "");
    editLoomWeave(2);
    EXPECT_FALSE(savedFabricWeave.held);
    EXPECT_EQ(rowsOf(weaveState.weave), fabric);
    EXPECT_EQ(spacingField, "2a 1b");
    weaveRefresh.currentLoomWeave = -1;
    freeWeaveEntry(&loomWeaves[0]);
    freeWeaveEntry(&loomWeaves[3]);
    colourWeaveUi = ColourWeaveUi();
}

// The cross-section sizes travel with a colour's weave into the editor (69)
// and back (70); types 7 and 8 give the editor the colour's weft first.
TEST_F(WeavePanel, ColourWeaveCrossSectionsAndWeft) {
    // Set at each run: a run before (a repeat) leaves the colour it took.
    static int weftColour;
    weftColour = -1;
    spacingField = "3a";
    colourWeaveUi.setWeftSpacingText = setSpacingField;
    colourWeaveUi.weftSpacingText = spacingFieldText;
    colourWeaveUi.weftPatternOfColour = [](int colour) { weftColour = colour; };
    setWeave(slot(1), {"110", "011", "101"});
    slot(1).threadsX = 2;
    slot(1).threadsY = 3;
    designImage.currentColor = 1;
    op(69);
    EXPECT_EQ(weaveState.warpLayers, 2);
    EXPECT_EQ(weaveState.weftLayers, 3);
    EXPECT_EQ(weftColour, -1);  // type 3: the weft stays
    weaveState.warpLayers = 4;
    weaveState.weftLayers = 0;
    spacingField = "";
    op(70);
    EXPECT_EQ(slot(1).threadsX, 4);
    EXPECT_EQ(slot(1).threadsY, 1);
    conversionSettings.conversionType = 7;
    spacingField = "5b";
    op(69);
    EXPECT_EQ(weftColour, 1);
    EXPECT_EQ(spacingField, "");  // the entry has no spacing of its own
    EXPECT_EQ(weaveState.warpLayers, 4);
    colourWeaveUi = ColourWeaveUi();
}
