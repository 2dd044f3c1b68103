// The whole-pattern tools in the process: copying a side, renumbering with
// colours, yarns and blanket maps, centring's apply, stretching without
// data, the colour remap and weft reversal, the generator's lists and the
// divisions of a side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "colour/two_beams.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

namespace {

struct ToolTest : ::testing::Test {
    void SetUp() override {
        initWeaveDraftState();
        initPatternRecords();
        doubleWeftInsertion = 0;
        blanketMode = 0;
        totalWarpEnds = 6000;
        patternUnitMode = 0;
        for (auto &t : patternFieldTexts) t.clear();
        separatorFieldTexts[0].clear();
        separatorFieldTexts[1].clear();
        std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(0));
        if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
        // Each colour gets its own red channel and each yarn its own count.
        for (int c = 0; c < 50; ++c) {
            for (int step = 0; step < 6; ++step) {
                ColorEntry &e = ThreadColorTable[threadColorSlot(0, step, 0, c)];
                e.screenR = uint8_t(c * 5 + step);
                e.screenG = uint8_t(200 - c);
            }
            yarnTable[c].count = float(10 + c);
            yarnTable[c].colorSteps = 1;
        }
        resetRemapTable();
        remapState.side = 0;
        remapState.weaves = 0;
        divisionState = DivisionState();
        stretchState = StretchState();
        fabricProperties.twoWarpBeams = 0;
    }
    static void setSide(int side, const std::string &text) {
        patternFieldTexts[side] = text;
        ASSERT_GT(decodePatternText(text.c_str(), side, 1, kPatternThreadLimit), 0) << text;
        rebuildThreadSequence(side);
    }
    static std::string letters(int side) {
        std::string s;
        const PatternRecord &r = patternRecords[side];
        for (int i = 0; i < r.threadCount; ++i) s += char((side ? 'a' : 'A') + r.sequence[size_t(i)] % 25);
        return s;
    }
    static int red(int colour) { return ThreadColorTable[threadColorSlot(0, 0, 0, colour)].screenR; }
};

TEST_F(ToolTest, CopyingASideMovesTextYarnsColoursAndMaps) {
    setSide(0, "2A 1B");
    patternRecords[0].sectionCount = 3;
    patternRecords[0].sectionColorMaps[1][0] = 4;
    patternRecords[0].mirrorMode = 1;
    copySidePattern(0, 1);
    EXPECT_EQ(patternFieldTexts[1], "2a 1b");
    EXPECT_EQ(letters(1), "aab");
    EXPECT_EQ(patternRecords[1].sectionCount, 3);
    EXPECT_EQ(patternRecords[1].mirrorMode, 1);
    EXPECT_FLOAT_EQ(yarnTable[25].count, 10.f);  // A's yarn
    EXPECT_FLOAT_EQ(yarnTable[26].count, 11.f);  // B's yarn
    EXPECT_EQ(red(26), red(1));
    for (const auto &map : patternRecords[1].sectionColorMaps)
        for (uint8_t v : map) ASSERT_TRUE(v >= 25 && v < 50);
    EXPECT_EQ(patternRecords[1].sectionColorMaps[1][0], 29);
    // And back: the weft's letters come up in capitals.
    setSide(1, "3c 1a");
    yarnTable[27].count = 99.f;
    copySidePattern(1, 0);
    EXPECT_EQ(patternFieldTexts[0], "3C 1A");
    EXPECT_FLOAT_EQ(yarnTable[2].count, 99.f);
    EXPECT_EQ(patternRecords[0].sectionColorMaps[1][0], 4);
}

TEST_F(ToolTest, RenumberingFollowsFirstAppearance) {
    patternFieldTexts[0] = "2D 1A 1D";
    patternFieldTexts[1] = "1y 2c";
    const int redD = red(3), redA = red(0), redY = red(49);
    ASSERT_TRUE(renumberPatternColours());
    EXPECT_EQ(patternFieldTexts[0], "2A 1B 1A");
    EXPECT_EQ(letters(0), "AABA");
    EXPECT_FLOAT_EQ(yarnTable[0].count, 13.f);  // formerly D
    EXPECT_FLOAT_EQ(yarnTable[1].count, 10.f);  // formerly A
    EXPECT_EQ(red(0), redD);
    EXPECT_EQ(red(1), redA);
    // The weft's y keeps its place; c becomes a.
    EXPECT_EQ(patternFieldTexts[1], "1y 2a");
    EXPECT_FLOAT_EQ(yarnTable[49].count, 59.f);
    EXPECT_EQ(red(49), redY);
    EXPECT_FLOAT_EQ(yarnTable[25].count, 37.f);  // formerly c
}

TEST_F(ToolTest, RenumberingTakesBlanketColoursAndSeparator) {
    patternFieldTexts[0] = "2D 1A 1D";
    patternFieldTexts[1] = "1a";
    separatorFieldTexts[0] = "2D";
    PatternRecord &w = patternRecords[0];
    w.sectionCount = 2;
    for (auto &map : w.sectionColorMaps)
        for (int i = 0; i < 25; ++i) map[i] = uint8_t(i);
    w.sectionColorMaps[1][3] = 4;  // section 1 shows D as E
    w.sectionColorMaps[1][0] = 3;  // and A as D
    ASSERT_TRUE(renumberPatternColours());
    EXPECT_EQ(patternFieldTexts[0], "2A 1B 1A");
    EXPECT_FLOAT_EQ(yarnTable[2].count, 14.f);  // E, reached through the section, is now C
    EXPECT_EQ(w.sectionColorMaps[1][0], 2);      // new A (old D) shows new C (old E)
    EXPECT_EQ(w.sectionColorMaps[1][1], 0);      // new B (old A) shows new A (old D)
    EXPECT_EQ(separatorFieldTexts[0], "2A");
    // A text that does not read rings the bell and changes nothing.
    patternFieldTexts[0] = "2(1A";
    const int bells = beepCount;
    EXPECT_FALSE(renumberPatternColours());
    EXPECT_GT(beepCount, bells);
}

// Every call of the editor's buttons clears the hidden colours first and
// ends with the colour views' refresh, a renumbering that cannot read a
// side among them.
TEST_F(ToolTest, EditorButtonsClearHiddenColoursAndRefreshTheColoursAlways) {
    static int refreshes;
    patternToolsUi.changeColors = [] { ++refreshes; };
    struct Case {
        const char *client, *warp, *weft;
    };
    const Case cases[] = {{"0", "2A 1B", "1a"},   {"1", "2A 1B", "1a"},  {"2", "2D 1A", "1c"},
                          {"2", "2(1A", "1a"},    {"2", "", "1a"},       {"2", "2A", "2(1a"}};
    for (const Case &c : cases) {
        patternFieldTexts[0] = c.warp;
        patternFieldTexts[1] = c.weft;
        if (*c.warp && c.warp[1] != '(') setSide(0, c.warp);
        if (c.weft[1] != '(') setSide(1, c.weft);
        patternFieldTexts[0] = c.warp;
        patternFieldTexts[1] = c.weft;
        weaveState.hiddenColorFlags[3] = 1;
        weaveState.hiddenColorFlags[49] = 1;
        refreshes = 0;
        warp2weftCB(nullptr, const_cast<char *>(c.client), nullptr);
        EXPECT_EQ(refreshes, 1) << c.client << " " << c.warp << " / " << c.weft;
        EXPECT_EQ(weaveState.hiddenColorFlags[3], 0) << c.client << " " << c.warp;
        EXPECT_EQ(weaveState.hiddenColorFlags[49], 0) << c.client << " " << c.warp;
    }
    patternToolsUi.changeColors = nullptr;
}

TEST_F(ToolTest, ApplyingTheCentringRotatesOnlyForAnOffset) {
    setSide(0, "1A 1B 1C 1D");
    weaveState.ends = 4;
    centring.target = 5;
    centring.offset = 0;
    EXPECT_FALSE(applyCentring());
    EXPECT_EQ(letters(0), "ABCD");
    centring.offset = 3;
    EXPECT_TRUE(applyCentring());
    EXPECT_EQ(letters(0), "DABC");
    EXPECT_EQ(patternFieldTexts[0], "1D 1A 1B 1C ");
    EXPECT_EQ(centring.offset, 0);
}

TEST_F(ToolTest, StretchingWithoutDataOrFromAnEmptySideRefuses) {
    const int bells = beepCount;
    EXPECT_FALSE(stretchPattern());
    stretchState.saved = true;  // a saved length of 0 (an empty side)
    stretchState.savedLength = 0;
    EXPECT_FALSE(stretchPattern());
    EXPECT_EQ(beepCount, bells + 2);
    // Restore puts the saved text back after a stretch.
    setSide(0, "2A 2B");
    initStretch(0);
    stretchState.length = 6;
    ASSERT_TRUE(stretchPattern());
    EXPECT_EQ(letters(0), "AAABBB");
    EXPECT_EQ(stretchState.percent, 150);
    ASSERT_TRUE(restoreStretch());
    EXPECT_EQ(letters(0), "AABB");
    EXPECT_EQ(stretchState.length, 4);
}

TEST_F(ToolTest, RemapMovesLettersColoursAndYarnsButNotOntoKeptColours) {
    setSide(0, "2A 1B 1D");
    const int redA = red(0), redB = red(1);
    remapState.table[0] = 1;  // A -> B while B keeps itself
    remapState.table[3] = 2;  // D -> C, which is unused
    ASSERT_TRUE(applyRemap());
    EXPECT_EQ(letters(0), "BBBC");
    EXPECT_EQ(red(1), redB);                    // B kept its own colour
    EXPECT_FLOAT_EQ(yarnTable[1].count, 11.f);  // and yarn
    EXPECT_NE(red(1), redA);
    EXPECT_FLOAT_EQ(yarnTable[2].count, 13.f);  // C took D's yarn
    for (int i = 0; i < 25; ++i) EXPECT_EQ(remapState.table[i], i);
}

TEST_F(ToolTest, ReversingTheWeftColours) {
    setSide(1, "1a 2b 3c");
    EXPECT_TRUE(reverseWeftColours());
    EXPECT_EQ(letters(1), "cbbaaa");
    EXPECT_FLOAT_EQ(yarnTable[27].count, 35.f);  // c took a's yarn
    EXPECT_FLOAT_EQ(yarnTable[26].count, 36.f);  // b stays
    EXPECT_FLOAT_EQ(yarnTable[25].count, 37.f);
    EXPECT_EQ(remapState.side, 0);              // side restored
    // Only a used: nothing to reverse.
    setSide(1, "4a");
    EXPECT_FALSE(reverseWeftColours());
}

TEST_F(ToolTest, GeneratorLists) {
    EXPECT_EQ(generatorColourList("AB"), (std::vector<int>{0, 1}));
    EXPECT_EQ(generatorColourList("3a 1b"), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(generatorColourList("a 2c"), (std::vector<int>{0, 2, 2}));
    EXPECT_TRUE(generatorColourList("AZ").empty());
    const struct {
        const char *text;
        std::vector<int> list;
    } lengths[] = {
        {"2(1 3)", {1, 3, 1, 3}},
        {"1-3", {1}},
        {"0(1)", {1}},
        {"4 0 2", {4, 2}},
        {"99999999999 5", {9999999, 9999, 5}},  // seven characters at a time, no overflow
        {"3 x 4", {3}},
        {"", {}},
    };
    for (const auto &c : lengths) EXPECT_EQ(generatorLengthList(c.text), c.list) << c.text;
    std::string many;
    for (int i = 0; i < 70000; ++i) many += "1 ";
    EXPECT_EQ(generatorLengthList(many).size(), size_t(kPatternThreadLimit));
}

TEST_F(ToolTest, DivisionsByTextAndTheirLabels) {
    setSide(0, "7A");
    DivisionState &d = divisionState;
    d.side = 0;
    d.byText[0] = 1;
    d.length[0] = 7;
    d.text[0] = "3";
    ASSERT_TRUE(recomputeDivisions());
    EXPECT_EQ(d.division, (std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(d.label[0], "1 (3)");
    EXPECT_EQ(d.label[1], "2 (2)");
    EXPECT_FALSE(d.active[3]);
    d.fieldText[0] = "1A";
    d.fieldText[1] = "1B";
    d.fieldText[2] = "1D";
    ASSERT_TRUE(applyDivisions());
    EXPECT_EQ(letters(0), "ABDABDA");
    // One division of seven threads with a pattern of three.
    d.text[0] = "1";
    ASSERT_TRUE(recomputeDivisions());
    d.fieldText[0] = "2A 1B";
    ASSERT_TRUE(applyDivisions());
    EXPECT_EQ(d.label[0], "1 (7:3)!");
    EXPECT_EQ(letters(0), "AABAABA");
    // Several digits repeat over the threads; the active divisions are theirs.
    d.text[0] = "13";
    ASSERT_TRUE(recomputeDivisions());
    EXPECT_EQ(d.division, (std::vector<uint8_t>{0, 2, 0, 2, 0, 2, 0}));
    EXPECT_TRUE(d.active[0] && d.active[2] && !d.active[1]);
    // Anything but 1..9 is refused before the numbers change.
    for (const char *bad : {"0", "30", "2a", "-1"}) {
        d.text[0] = bad;
        const int bells = beepCount;
        EXPECT_FALSE(recomputeDivisions()) << bad;
        EXPECT_EQ(beepCount, bells + 1);
        EXPECT_EQ(d.division, (std::vector<uint8_t>{0, 2, 0, 2, 0, 2, 0}));
    }
    // An empty division ends the apply with the bell.
    d.text[0] = "2";
    ASSERT_TRUE(recomputeDivisions());
    d.fieldText[0] = "1C";
    d.fieldText[1] = "";
    EXPECT_FALSE(applyDivisions());
    EXPECT_EQ(letters(0), "CACACAC");
}

TEST_F(ToolTest, BeamRulesOfCountAndCustomText) {
    setSide(0, "10A");
    fabricProperties.twoWarpBeams = 4;
    fabricProperties.twoBeamsThreadsWarp1 = 0;
    std::string beams;
    for (int i = 0; i < 10; ++i) beams += char('0' + beamOfWarpThread(i));
    EXPECT_EQ(beams, "0000011111");
    fabricProperties.twoWarpBeams = 5;
    fabricProperties.twoWarpBeamsCustom = "2";
    beams.clear();
    for (int i = 0; i < 6; ++i) beams += char('0' + beamOfWarpThread(i));
    EXPECT_EQ(beams, "010101");
    // Division by beams under the count rule: two divisions.
    divisionState.side = 0;
    divisionState.byBeams = 1;
    ASSERT_TRUE(recomputeDivisions());
    EXPECT_TRUE(divisionState.active[0] && divisionState.active[1] && !divisionState.active[2]);
}

}  // namespace
