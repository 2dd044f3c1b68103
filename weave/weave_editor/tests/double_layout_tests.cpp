// Double-weave layout: the parse of the three layout modes, the position
// tables, the selected-cell test, the layer-combination colours, the text
// rotation, normalising and the layout guess.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "qbase/random.h"
#include "simulation/tests/thread_grouping_fixture.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

class DoubleLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        // Letter layouts are read in the default notation (numbers may be
        // left out), whatever an earlier test's pattern window read.
        patternNotationSettings = PatternNotationSettings();
        groupEnds = groupPicks = 8;
        layerColorMode = 0;
        layerPixelDepth = 24;
    }
    void sized(int ends, int picks) {
        BitMatrix m;
        ASSERT_TRUE(allocMatrix(&m, ends, picks));
        setStateWeave(&m);
    }
    static std::vector<int> sequence(int side) {
        const DoubleLayoutSide &d = doubleLayout.side[side];
        return std::vector<int>(d.sequence.begin(), d.sequence.end());
    }
    // Every thread of the side sits at exactly one position, in its layer's
    // block, in increasing order; every other position up to the end is a gap.
    static void expectConsistent(int side, int threads) {
        const DoubleLayoutSide &d = doubleLayout.side[side];
        ASSERT_GE(int(d.positionLayer.size()), d.endPosition());
        std::vector<int> seen(size_t(threads), 0);
        int last[kMaxLayers];
        std::fill(std::begin(last), std::end(last), -1);
        for (int p = 0; p < d.endPosition(); ++p) {
            const int l = d.positionLayer[size_t(p)];
            if (l >= kGapLayer) continue;
            ASSERT_LT(l, d.layers);
            ASSERT_GE(p, d.firstPosition[l]);
            ASSERT_LT(p, d.firstPosition[l] + d.threadCount[l]);
            const int t = d.positionThread[size_t(p)];
            ASSERT_LT(t, threads);
            ++seen[size_t(t)];
            EXPECT_GT(t, last[l]);
            last[l] = t;
            EXPECT_EQ(d.layerOf(t), d.sequenceLength >= 2 ? l : 0);
        }
        for (int t = 0; t < threads; ++t) ASSERT_EQ(seen[size_t(t)], 1) << "thread " << t;
        EXPECT_EQ(d.firstPosition[0], 2);
        EXPECT_EQ(d.positionLayer[0], kGapLayer);
        EXPECT_EQ(d.positionLayer[1], kGapLayer);
    }
};

TEST_F(DoubleLayoutTest, LayoutTextsGiveTheirLayers) {
    struct Case {
        const char *text;
        int threads, layerField;
        std::vector<int> sequence;
        int layers;
        int beeps;
    };
    const Case cases[] = {
        {"", 9, 3, {0, 1, 2}, 3, 0},        // empty text: the number field
        {"1", 9, 3, {0}, 1, 0},             // one layer
        {"13", 8, 1, {0, 1}, 2, 0},         // layer numbers renumbered
        {"1 2 1 2", 8, 1, {0, 1, 0, 1}, 2, 0},
        {"4", 3, 1, {0, 1, 2, 3}, 3, 0},    // four layers asked, three threads
        {"2112", 8, 1, {1, 0, 0, 1}, 2, 0},
        {"((A", 8, 1, {0}, 1, 1},           // unbalanced brackets: bell, one layer
        {"ABAC", 8, 1, {0, 1, 0, 2}, 3, 0}, // colour-pattern notation
        {"2A1B", 8, 1, {0, 0, 1}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        resetWeaveWorld();
        sized(c.threads, 4);
        weaveState.warpLayers = c.layerField;
        weaveState.warpLayout = c.text;
        parseDoubleLayout();
        EXPECT_EQ(sequence(0), c.sequence);
        EXPECT_EQ(doubleLayout.side[0].layers, c.layers);
        EXPECT_EQ(beepCount, c.beeps);
        expectConsistent(0, c.threads);
    }
    // Three layers in turn: ends 0, 3, 6 in layer 0.
    resetWeaveWorld();
    sized(9, 4);
    weaveState.warpLayers = 3;
    parseDoubleLayout();
    const DoubleLayoutSide &d = doubleLayout.side[0];
    EXPECT_EQ(d.positionThread[2], 0);
    EXPECT_EQ(d.positionThread[3], 3);
    EXPECT_EQ(d.positionThread[4], 6);
    EXPECT_EQ(d.threadCount[2], 3);
}

TEST_F(DoubleLayoutTest, LayerBlocksStartOnGroupLines) {
    for (auto [ends, second] : {std::pair{8, 10}, std::pair{16, 18}}) {
        resetWeaveWorld();
        groupEnds = 8;
        sized(ends, 2);
        weaveState.warpLayout = "12";
        parseDoubleLayout();
        const DoubleLayoutSide &d = doubleLayout.side[0];
        EXPECT_EQ(d.firstPosition[0], 2);
        EXPECT_EQ(d.firstPosition[1], second);
        EXPECT_EQ(d.positionLayer[2 + ends / 2], kGapLayer + 0);
        EXPECT_EQ(d.endPosition(), second + ends / 2 + doubleLayout.margin);
    }
}

TEST_F(DoubleLayoutTest, SelectedLayerFollowsFewerLayers) {
    sized(8, 8);
    weaveState.weftLayout = "1234";
    parseDoubleLayout();
    doubleLayout.side[1].selectedLayer = 3;
    weaveState.weftLayout = "12";
    parseDoubleLayout();
    EXPECT_EQ(doubleLayout.side[1].selectedLayer, 1);
}

TEST_F(DoubleLayoutTest, RandomLayoutsPlaceEveryThreadOnce) {
    std::mt19937 rng(37);
    for (int round = 0; round < 200; ++round) {
        resetWeaveWorld();
        groupEnds = 2 + int(rng() % 29);
        groupPicks = 2 + int(rng() % 29);
        const int ends = 1 + int(rng() % 300), picks = 1 + int(rng() % 300);
        sized(ends, picks);
        for (std::string *t : {&weaveState.warpLayout, &weaveState.weftLayout}) {
            const int n = int(rng() % 40);
            for (int i = 0; i < n; ++i) t->push_back(char("0123456789 ABCabc(),:;*"[rng() % 23]));
        }
        weaveState.warpLayers = 1 + int(rng() % 16);
        weaveState.weftLayers = 1 + int(rng() % 16);
        parseDoubleLayout();
        expectConsistent(0, ends);
        expectConsistent(1, picks);
    }
    // 25 layers on group lines every 30 positions: the gaps add up to far
    // more than the margin's spare 300 entries.
    resetWeaveWorld();
    groupEnds = 30;
    sized(25, 2);
    weaveState.warpLayout = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // letters: one layer each
    parseDoubleLayout();
    EXPECT_EQ(doubleLayout.side[0].layers, 25);
    expectConsistent(0, 25);
}

TEST_F(DoubleLayoutTest, DentGroupsOfMoreThan25ThreadsEndInTheLastLayer) {
    sized(60, 2);
    setThreadGrouping(0, {30}, 60);
    doubleLayout.side[0].mode = 1;
    parseDoubleLayout();
    const DoubleLayoutSide &d = doubleLayout.side[0];
    EXPECT_EQ(d.layers, 25);
    EXPECT_EQ(d.layerOf(3), 3);
    EXPECT_EQ(d.layerOf(29), 24);
    EXPECT_EQ(d.threadCount[24], 12);  // positions 24..29 of both dents
    expectConsistent(0, 60);
}

TEST_F(DoubleLayoutTest, RotationOfLayoutTexts) {
    EXPECT_EQ(rotateLayoutText("1123", 0, 1), "3112");
    EXPECT_EQ(rotateLayoutText("1123", 1, 1), "1321");
    EXPECT_EQ(rotateLayoutText("1123", 0, -1), "1231");
    EXPECT_EQ(rotateLayoutText("12A", 0, 1), "12A");
    EXPECT_EQ(rotateLayoutText("1", 1, 1), "1");
    weaveState.weftLayout = "1123";
    shiftDoubleLayoutText(1, 0, 5);
    EXPECT_EQ(weaveState.weftLayout, "3112");
    char text[] = " 1 2  3 ";
    stripSpaces(text);
    EXPECT_STREQ(text, "123");
}

// Painting a strip cell with the colour table's current thread colour:
// the first visible column beside a pick takes weft colours, the bottom row
// under an end warp colours; the side's pattern entry of that thread changes.
TEST_F(DoubleLayoutTest, StripCellsTakeTheCurrentThreadColour) {
    sized(4, 4);
    parseDoubleLayout();  // one layer each: thread t at position 2 + t
    auto pattern = [](int side, std::vector<uint8_t> v) {
        ASSERT_TRUE(resizeThreadColorSequence(side, int(v.size())));
        std::copy(v.begin(), v.end(), patternRecords[side].sequence.begin());
        rebuildPatternText(side);
    };
    auto entries = [](int side) {
        const PatternRecord &r = patternRecords[side];
        return std::vector<uint8_t>(r.sequence.begin(), r.sequence.begin() + r.threadCount);
    };
    const int savedKind = currentColorKind, savedIndex = currentColorIndex;
    const struct {
        int kind, colour, warpPosition, weftPosition, weftMode, side;
        std::vector<uint8_t> warp, weft;
    } cases[] = {
        {kThreadColor, 27, 0, 3, 0, 1, {0, 1}, {25, 27}},     // pick 1 beside the first column
        {kThreadColor, 27, 4, 0, 0, -1, {0, 1}, {25, 26}},    // a weft colour under an end
        {kThreadColor, 3, 4, 0, 0, 0, {3, 1}, {25, 26}},      // end 2: entry 2 mod 2
        {kThreadColor, 3, 0, 3, 0, -1, {0, 1}, {25, 26}},     // a warp colour beside a pick
        {kPaletteColor, 27, 0, 3, 0, -1, {0, 1}, {25, 26}},   // not a thread colour
        {kThreadColor, 27, 0, 3, 2, -1, {0, 1}, {25, 26}},    // weft layout by colour
        {kThreadColor, 27, 0, 0, 0, -1, {0, 1}, {25, 26}},    // the corner is no strip cell
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour << " at " << c.warpPosition << "," << c.weftPosition);
        pattern(0, {0, 1});
        pattern(1, {25, 26});
        currentColorKind = c.kind;
        currentColorIndex = c.colour;
        doubleLayout.side[0].pointerPosition = c.warpPosition;
        doubleLayout.side[1].pointerPosition = c.weftPosition;
        doubleLayout.side[1].mode = c.weftMode;
        EXPECT_EQ(paintStripColourAtPointer(), c.side);
        EXPECT_EQ(entries(0), c.warp);
        EXPECT_EQ(entries(1), c.weft);
    }
    doubleLayout.side[1].mode = 0;
    currentColorKind = savedKind;
    currentColorIndex = savedIndex;
}

TEST_F(DoubleLayoutTest, SelectedCellTest) {
    sized(6, 6);
    weaveState.weftLayout = "12";
    parseDoubleLayout();  // one warp layer, two weft layers
    doubleLayout.selectionMode = 1;
    for (int e = 0; e < 6; ++e)
        for (int p = 0; p < 6; ++p) EXPECT_FALSE(inSelectedLayerCell(e, p));
    doubleLayout.selectionMode = 0;
    doubleLayout.side[1].selectedLayer = 1;
    EXPECT_TRUE(inSelectedLayerCell(0, 1));
    EXPECT_FALSE(inSelectedLayerCell(0, 2));
    weaveState.warpLayout = "12";
    parseDoubleLayout();
    EXPECT_TRUE(inSelectedLayerCell(0, 1));
    EXPECT_FALSE(inSelectedLayerCell(1, 1));
    doubleLayout.selectionMode = 2;
    EXPECT_TRUE(inSelectedLayerCell(1, 3));
}

TEST_F(DoubleLayoutTest, LayerComboColours) {
    // Base colour 7 (255, 128, 0) and raised colour 19 + 7 under each flag state.
    struct Row {
        int flags, n;
        uint32_t rgb;
    };
    const Row rows[] = {
        {0, 7, 0xff8000},  {0, 26, 0xff8000}, {1, 7, 0xc06000},  {1, 26, 0xc06000},
        {2, 7, 0xffd4aa},  {2, 26, 0xffd4aa}, {3, 7, 0xff8000},  {3, 26, 0x552a00},
        {0, 0, 0x808080},  {2, 0, 0xd4d4d4},  {3, 37, 0x2a002a}, {1, 18, 0x600060},
    };
    for (const Row &r : rows) EXPECT_EQ(layerComboColorFor(r.n, r.flags), r.rgb) << r.flags << " " << r.n;
    for (int flags = 0; flags < 4; ++flags)
        for (int n = 0; n < 19; ++n)
            if (flags != 3) {
                EXPECT_EQ(layerComboColorFor(n, flags), layerComboColorFor(n + 19, flags));
            }
    layerColorMode = 1;
    layerPixelDepth = 16;
    buildLayerComboPixels();
    EXPECT_EQ(layerComboPixels[7], uint32_t((0xc0 & 0xf8) << 8 | (0x60 & 0xfc) << 3 | 0));
    layerPixelDepth = 24;
    buildLayerComboPixels();
    EXPECT_EQ(layerComboPixels[7], 0xc06000u);
    // Index of a cell: warp layer + weft layer x warp layers, raised + 19.
    sized(6, 6);
    weaveState.warpLayout = "123";
    weaveState.weftLayout = "12";
    parseDoubleLayout();
    EXPECT_EQ(layerComboIndex(0, 2, 1), 5);
    EXPECT_EQ(layerComboIndex(1, 2, 1), 24);
    EXPECT_EQ(layerComboIndex(0, 0, 0), 0);
}

TEST_F(DoubleLayoutTest, NormalisedTexts) {
    const std::pair<const char *, const char *> rows[] = {
        {"332332", "112"}, {"4545", "2"}, {"12", "2"}, {"132", "3"}, {"1", "1"}, {"", ""}, {"5555", "1"}, {"121", "2"}, {"1213", "1213"},
    };
    for (auto [in, out] : rows) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", in);
        normaliseLayoutText(buffer);
        EXPECT_STREQ(buffer, out) << in;
    }
}

class LayoutGuessTest : public DoubleLayoutTest {
protected:
    void SetUp() override {
        DoubleLayoutTest::SetUp();
        doubleLayoutUi.windowMapped = [] { return true; };
    }
};

TEST_F(LayoutGuessTest, NothingWhileTheWindowIsClosed) {
    doubleLayoutUi.windowMapped = nullptr;
    setStateWeave({"10", "01"});
    guessDoubleLayout();
    EXPECT_EQ(weaveState.warpLayout, "");
    EXPECT_EQ(doubleLayout.guessSignature, 0u);
}

TEST_F(LayoutGuessTest, FourVariantsInTurn) {
    // Two layers each way: a plain weave on the even ends and picks, a
    // 2/2 twill-like face on the odd ones.
    setStateWeave({"10001000", "01110111", "00100010", "01110111", "10001000", "11010101", "00100010", "11010101"});
    std::vector<std::pair<std::string, std::string>> got;
    int sizeChanges = 0;
    static int *changes;
    changes = &sizeChanges;
    doubleLayoutUi.sizeChanged = [] { ++*changes; };
    for (int i = 0; i < 5; ++i) {
        guessDoubleLayout();
        got.emplace_back(weaveState.warpLayout, weaveState.weftLayout);
        EXPECT_EQ(doubleLayout.guessRepeat, i);
    }
    EXPECT_EQ(sizeChanges, 5);
    EXPECT_EQ(got[4], got[0]);
    // Numbers, then texts, for each method.
    for (int i : {0, 2}) {
        EXPECT_EQ(got[size_t(i)].first.size(), 1u);
        EXPECT_EQ(std::to_string(weaveState.warpLayers).size(), 1u);
    }
    EXPECT_NE(got[0], got[1]);
    // A different weave starts over.
    setStateWeave({"10", "01"});
    guessDoubleLayout();
    EXPECT_EQ(doubleLayout.guessRepeat, 0);
    guessDoubleLayout();  // plain weave, count method, text variant
    EXPECT_EQ(weaveState.warpLayout, "1");
    EXPECT_EQ(weaveState.warpLayers, 1);
}

// Ends 0 and 2 raised on every pick, ends 1 and 3 never: by the counts two
// warp layers (end counts 4 0 4 0, text 9191 normalised to 2) and one weft
// layer; by the transitions along the picks two warp layers, and the text
// variant of the transitions finds every end and every pick alike ("1").
TEST_F(LayoutGuessTest, CountsAndTransitionsOfAKnownWeave) {
    setStateWeave({"1010", "1010", "1010", "1010"});
    const struct {
        const char *warpText, *weftText;
        int warpLayers, weftLayers;
    } expected[] = {{"2", "1", 2, 1}, {"2", "1", 2, 1}, {"2", "1", 2, 1}, {"1", "1", 1, 1}};
    for (int i = 0; i < 4; ++i) {
        guessDoubleLayout();
        EXPECT_EQ(weaveState.warpLayout, expected[i].warpText) << "variant " << i;
        EXPECT_EQ(weaveState.weftLayout, expected[i].weftText) << "variant " << i;
        EXPECT_EQ(weaveState.warpLayers, expected[i].warpLayers) << "variant " << i;
        EXPECT_EQ(weaveState.weftLayers, expected[i].weftLayers) << "variant " << i;
    }
}

TEST_F(LayoutGuessTest, OnePickMeansOneWeftLayer) {
    setStateWeave({"1101001000"});
    for (int i = 0; i < 4; ++i) {
        guessDoubleLayout();
        EXPECT_EQ(weaveState.weftLayers, 1) << "variant " << i;
    }
}

}  // namespace
