// Weaves from cards (the extraction by layout, the double-repeat hook order)
// and the woven header and footer (the block rows, the label, the preview's
// presses, the limits).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "jacquard/card_extract.h"
#include "jacquard/card_writer.h"
#include "jacquard/header_footer.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/basic_weaves.h"

using namespace cardtest;

namespace {

std::vector<std::string> randomRows(int ends, int picks, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> rows(size_t(picks), std::string(size_t(ends), '0'));
    for (auto &r : rows)
        for (auto &c : r) c = char('0' + (rng() & 1));
    return rows;
}

std::vector<std::string> weaveRows() {
    std::vector<std::string> rows;
    for (int y = 0; y < weaveState.picks; ++y) {
        std::string r;
        for (int x = 0; x < weaveState.ends; ++x) r += char('0' + getMatrixBit(&weaveState.weave, x, y));
        rows.push_back(r);
    }
    return rows;
}

std::vector<int> sequence(int kind) {
    const PatternRecord &r = patternRecords[kind];
    return std::vector<int>(r.sequence.begin(), r.sequence.begin() + std::min<int>(r.threadCount, int(r.sequence.size())));
}

// A card of `hooks` hooks and `weftBytes` weft bytes: the weave hooks random,
// the given control columns (0-based card column -> one char per pick).
void setCard(int hooks, int weftBytes, int picks, const std::string &layout,
             const std::vector<std::pair<int, std::string>> &columns, unsigned seed = 7) {
    resetCardState();
    loomLayout.hooks = hooks;
    loomLayout.weftBytes = weftBytes;
    setLayout(loomLayout.hookLayout, layout);
    auto rows = randomRows(hooks + 8 * weftBytes, picks, seed);
    for (const auto &[column, bits] : columns)
        for (int p = 0; p < picks; ++p) rows[size_t(p)][size_t(column)] = bits[size_t(p) % bits.size()];
    setWeave(rows);
}

std::string columnOf(const std::vector<std::string> &rows, int x) {
    std::string c;
    for (const auto &r : rows) c += r[size_t(x)];
    return c;
}

}  // namespace

TEST(CardExtract, CardWidthMustFitTheLayout) {
    struct Case {
        int hooks, weftBytes, ends;
        int fits;
    };
    for (const Case c : {Case{1344, 4, 1376, 1}, Case{1344, 0, 1376, 1}, Case{1344, 0, 1408, 1}, Case{1344, 4, 1408, 0},
                         Case{1344, 0, 1350, 0}}) {
        resetCardState();
        loomLayout.hooks = c.hooks;
        loomLayout.weftBytes = c.weftBytes;
        setLayout(loomLayout.hookLayout, "1344B");
        setWeave(randomRows(c.ends, 4, 3));
        const auto before = weaveRows();
        EXPECT_EQ(extractWeaveUsingLayout(1, 0), c.fits) << c.hooks << " " << c.weftBytes << " " << c.ends;
        if (!c.fits) {
            EXPECT_EQ(weaveRows(), before);
        }
    }
}

TEST(CardExtract, LeadingStopPicksShiftTheWeaveUpTo124) {
    for (int stops : {5, 124, 130}) {
        const std::string stopColumn = std::string(size_t(stops), '1') + std::string(size_t(200 - stops), '0');
        setCard(16, 1, 200, "1K 15B", {{0, stopColumn}});
        const auto card = weaveRows();
        ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
        const auto rows = weaveRows();
        ASSERT_EQ(weaveState.ends, 15);
        const int shift = stops <= 124 ? stops : 0;
        for (int p = 0; p < 200; p += 37) EXPECT_EQ(rows[size_t(p)], card[size_t((p + shift) % 200)].substr(1, 15)) << stops;
    }
}

// Without a stop zone the weft's old group starts go all the same: the
// extracted weave has no grouping of its own.
TEST(CardExtract, GroupStartsClearedWithoutAStopZone) {
    setCard(16, 0, 40, "16B", {});
    ThreadPositionRecord &r = threadPositions[1];
    if (r.groupStartBits.size() < 8) r.groupStartBits.resize(8);
    r.setGroupBit(3);
    r.setGroupBit(7);
    ASSERT_EQ(r.getGroupBit(3), 1);
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    for (int p = 0; p < 40; ++p) EXPECT_EQ(r.getGroupBit(p), 0) << p;
}

TEST(CardExtract, BinaryShuttleZonesGiveTheWeftColours) {
    // Two zones of 3 hooks: the 6-bit rows 3, 5 and 1 (binary: two hooks up).
    setCard(16, 1, 3, "3F 3F 10B", {{0, "111"}, {1, "100"}, {2, "000"}, {3, "000"}, {4, "000"}, {5, "010"}});
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    EXPECT_EQ(sequence(1), (std::vector<int>{25 + 2, 25, 25}));  // 3 -> c, 33 and 1 -> a
    // 25 hooks of binary shuttles stop the extraction.
    setCard(32, 0, 3, "13F 12F 7B", {{0, "110"}, {1, "011"}});
    EXPECT_EQ(extractWeaveUsingLayout(0, 0), 0);
    // 24 are taken.
    setCard(32, 0, 3, "12F 12F 8B", {{0, "110"}, {1, "011"}});
    EXPECT_EQ(extractWeaveUsingLayout(0, 0), 1);
}

TEST(CardExtract, WeftOfOnlyTheLastColourEndsTheExtraction) {
    // Loom weave 1 codes: rows 0..23 read "10", row 24 "00" (colour 49).
    std::vector<std::string> codes(24, "10");
    codes.push_back("00");
    struct Case {
        std::string column;  // the zone's first hook per pick (the second stays 0)
        int done;
    };
    for (const Case &c : {Case{"0000", 0}, Case{"1000", 1}, Case{"0001", 1}}) {
        setCard(16, 1, 4, "2F 14B", {{0, c.column}, {1, "0"}});
        setSlot(1, codes);
        EXPECT_EQ(extractWeaveUsingLayout(0, 0), c.done) << c.column;
        if (c.done) {
            EXPECT_EQ(sequence(1).size(), 4u) << c.column;
        }
    }
}

TEST(CardExtract, RegulatorZoneGivesDensitiesAndTheirPattern) {
    auto bitsOf = [](int code, int k) { return std::string(1, char('0' + ((code >> k) & 1))); };
    std::vector<std::pair<int, std::string>> cols;
    for (int k = 0; k < 11; ++k) cols.push_back({k, bitsOf(120, k) + bitsOf(135, k) + bitsOf(135, k) + bitsOf(120, k)});
    setCard(16, 1, 4, "11H 5B", cols);
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    EXPECT_FLOAT_EQ(fabricProperties.varWeftDensityValues[0], 12.0f);
    EXPECT_FLOAT_EQ(fabricProperties.varWeftDensityValues[1], 13.5f);
    EXPECT_EQ(sequence(3), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(patternKindEnabled[3], 1);
    // One code: the weft density.
    cols.clear();
    for (int k = 0; k < 11; ++k) cols.push_back({k, bitsOf(135, k)});
    setCard(16, 1, 4, "11H 5B", cols);
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    ASSERT_NE(unitFieldValue(30), nullptr);
    EXPECT_DOUBLE_EQ(*unitFieldValue(30), 13.5);
}

TEST(CardExtract, EdgesAndFringeAreRemoved) {
    struct Case {
        int centre, firstKept;
    };
    for (const Case c : {Case{0, 3}, Case{1, 5}}) {
        setCard(16, 1, 40, "16B", {});
        const auto card = weaveRows();
        loomOutputState.edgesAndFringe = 1;
        loomLayout.topEdge = 2;
        loomLayout.bottomEdge = 3;
        loomLayout.fringe = 4;
        loomLayout.centerFringe = c.centre;
        ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
        const auto rows = weaveRows();
        ASSERT_EQ(rows.size(), 31u);
        for (int p = 0; p < 31; ++p) EXPECT_EQ(rows[size_t(p)], card[size_t(p + c.firstKept)].substr(0, 16));
    }
    setCard(16, 1, 8, "16B", {});
    loomOutputState.edgesAndFringe = 1;
    loomLayout.topEdge = loomLayout.bottomEdge = loomLayout.fringe = 3;
    EXPECT_EQ(extractWeaveUsingLayout(0, 0), 0);  // no pick left between the edges
}

TEST(CardExtract, WeaveHooksKeptInLayoutOrderAndTheHookOrderOnlyWhenComplete) {
    setCard(24, 1, 40, "8B 2C 8B 6A", {});
    const auto card = weaveRows();
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    auto rows = weaveRows();
    ASSERT_EQ(weaveState.ends, 16);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(columnOf(rows, x), columnOf(card, x < 8 ? x : x + 2));
    // A hook order that places every end: end i goes to position number(i) mod ends.
    const std::string swapped = "2 1 4 3 6 5 8 7 10 9 12 11 14 13 16 15";
    setCard(16, 1, 40, "8B 8B", {});
    const auto card2 = weaveRows();
    hookOrderText = swapped;
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    rows = weaveRows();
    ASSERT_EQ(weaveState.ends, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(columnOf(rows, (i ^ 1)), columnOf(card2, i)) << i;
    // One that leaves a position empty changes nothing.
    setCard(16, 1, 40, "8B 8B", {});
    const auto card3 = weaveRows();
    hookOrderText = "1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    ASSERT_EQ(extractWeaveUsingLayout(0, 0), 1);
    rows = weaveRows();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(columnOf(rows, i), columnOf(card3, i));
}

TEST(CardExtract, DoubleRepeatHookOrder) {
    EXPECT_EQ(doubleRepeatOrderText(8, 2, 1), "1 5 2 6 3 7 4 8 ");
    EXPECT_EQ(doubleRepeatOrderText(8, 3, 1), "1 3 5 2 4 6 3 5 ");  // n div r = 2
    EXPECT_EQ(doubleRepeatOrderText(4, 2, 11), "11 13 12 14 ");
    EXPECT_EQ(doubleRepeatOrderText(8, 0, 1), "");  // no repeats: nothing, never a division by 0
    resetCardState();
    loomLayout.hooks = 40;
    setLayout(loomLayout.hookLayout, "2C 16B 2D 4K 16B");
    EXPECT_EQ(countShuffleHooks(), 32);
    loomLayout.selvedgeShuffle = 1;
    EXPECT_EQ(countShuffleHooks(), 36);
    loomLayout.selvedgeShuffle = 2;
    EXPECT_EQ(countShuffleHooks(), 40);
}

// ---- header and footer ----------------------------------------------------------
namespace {

// P picks whose rows carry their number in binary (the first 12 of 200
// ends), so that every new pick tells the row it came from.
void numberedWeave(int picks) {
    resetCardState();
    std::vector<std::string> rows;
    for (int p = 0; p < picks; ++p) {
        std::string r;
        for (int b = 11; b >= 0; --b) r += char('0' + ((p >> b) & 1));
        rows.push_back(r + std::string(188, '0'));  // room for a label
    }
    setWeave(rows);
    headerFooterSetUp();
    headerFooter = HeaderFooterSettings();
    headerFooter.headerLabel = headerFooter.footerLabel = 0;  // no label unless a test asks
    makeBasicWeave(&headerFooterWeaves[2].matrix, 102);
}

int rowOf(const std::string &r) { return std::stoi(r.substr(0, 12), nullptr, 2); }

}  // namespace

TEST(HeaderFooter, BlocksRunThroughTheDesignFromTheFirstPick) {
    struct Case {
        int first, footerLastRow, headerFirstRow;
    };
    for (const Case c : {Case{1, 99, 0}, Case{3, 97, 2}}) {
        numberedWeave(100);
        headerFooter.firstPick = c.first;
        ASSERT_EQ(buildHeaderFooter(), 1);
        const auto rows = weaveRows();
        ASSERT_EQ(rows.size(), 508u);  // 4 + 200 + 100 + 200 + 4
        EXPECT_EQ(rowOf(rows[4 + 199]), c.footerLastRow);
        EXPECT_EQ(rowOf(rows[4 + 200 + 100]), c.headerFirstRow);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(rowOf(rows[size_t(204 + i)]), i);
        // The footer passes the design twice; the header likewise.
        EXPECT_EQ(rowOf(rows[4]), (c.footerLastRow + 1) % 100);
        EXPECT_EQ(rowOf(rows[503]), (c.headerFirstRow + 199) % 100);
        // Separators: the plain separator weave.
        EXPECT_EQ(rows[0].substr(0, 12), "101010101010");
        EXPECT_EQ(rows[1].substr(0, 12), "010101010101");
    }
}

TEST(HeaderFooter, CentredLabelLiesInTheMiddleOfTheHeader) {
    numberedWeave(100);
    headerFooter.headerLabel = 70;
    headerFooter.placement[0] = 1;
    headerFooter.text[0] = "W";
    const auto plain = [] {
        numberedWeave(100);
        EXPECT_EQ(buildHeaderFooter(), 1);
        return weaveRows();
    }();
    numberedWeave(100);
    headerFooter.headerLabel = 70;
    headerFooter.placement[0] = 1;
    headerFooter.text[0] = "W";
    ASSERT_EQ(buildHeaderFooter(), 1);
    const auto rows = weaveRows();
    ASSERT_EQ(rows.size(), plain.size());
    const int T = 508;
    int changedFirst = -1, changedLast = -1;
    for (int y = 304; y < T; ++y)  // the header block
        if (rows[size_t(y)] != plain[size_t(y)]) {
            if (changedFirst < 0) changedFirst = y;
            changedLast = y;
        }
    ASSERT_GE(changedFirst, 0) << "no label drawn";
    // Picks T - 139 .. T - 70: 65 header picks above and below it.
    EXPECT_GE(changedFirst, T - 139);
    EXPECT_LE(changedLast, T - 70);
    // The footer (footer as header) has the same label in the middle of its block.
    bool footerLabel = false;
    for (int y = 4; y < 204; ++y) footerLabel = footerLabel || rows[size_t(y)] != plain[size_t(y)];
    EXPECT_TRUE(footerLabel);
}

TEST(HeaderFooter, SeparatorWeaveFollowsTheWeftGrouping) {
    // Without a chosen separator weave: a diagonal of the weft grouping's
    // first group size (its sign dropped), at least 2.
    struct Case {
        int patternCount, firstGroup, size;
    };
    for (const Case c : {Case{0, 0, 2}, Case{1, 1, 2}, Case{1, -3, 3}, Case{2, 5, 5}}) {
        numberedWeave(100);
        freeWeaveEntry(&headerFooterWeaves[2]);
        ThreadPositionRecord &r = threadPositions[1];
        const int keptCount = r.patternCount;
        const int8_t keptFirst = r.pattern[0];
        r.patternCount = c.patternCount;
        r.pattern[0] = int8_t(c.firstGroup);
        EXPECT_EQ(separatorWeaveSize(), c.size);
        ASSERT_EQ(buildHeaderFooter(), 1);
        r.patternCount = keptCount;
        r.pattern[0] = keptFirst;
        const auto rows = weaveRows();
        // The first separator picks: one end raised per pick, stepping along.
        for (int y = 0; y < 4; ++y) {
            std::string want(12, '0');
            for (int x = y % c.size; x < 12; x += c.size) want[size_t(x)] = '1';
            EXPECT_EQ(rows[size_t(y)].substr(0, 12), want) << c.firstGroup << " pick " << y;
        }
    }
}

TEST(HeaderFooter, BodyColoursRunOnThroughTheColourSequence) {
    // Three picks, two weft colours: the second body repeat starts on the
    // sequence's second colour, not again on its first.
    numberedWeave(3);
    setPattern(1, {26, 27});
    headerFooter.headerPicks = 3;
    headerFooter.headerSeparator = 1;
    headerFooter.repeats = 3;
    ASSERT_EQ(buildHeaderFooter(), 1);
    ASSERT_EQ(weaveState.picks, 1 + 3 + 9 + 3 + 1);
    const PatternRecord &w = patternRecords[1];
    ASSERT_GE(w.sequence.size(), 17u);
    std::vector<int> body, footer, header;
    for (int i = 0; i < 9; ++i) body.push_back(w.sequence[size_t(4 + i)]);
    for (int i = 0; i < 3; ++i) footer.push_back(w.sequence[size_t(1 + i)]), header.push_back(w.sequence[size_t(13 + i)]);
    EXPECT_EQ(body, (std::vector<int>{26, 27, 26, 27, 26, 27, 26, 27, 26}));
    // Footer and header blocks take the colour of the row they come from
    // (the footer ends on the last row: rows 0, 1, 2).
    EXPECT_EQ(footer, (std::vector<int>{26, 27, 26}));
    EXPECT_EQ(header, (std::vector<int>{26, 27, 26}));
    EXPECT_EQ(w.sequence[0], 25);
    EXPECT_EQ(w.sequence[16], 25);
    // Card files: the weave and its colour sequence of two are put back.
    numberedWeave(3);
    setPattern(1, {26, 27});
    headerFooter.mode = 1;
    loomCardName.clear();  // no card is written
    testing::internal::CaptureStdout();
    EXPECT_EQ(buildHeaderFooter(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(weaveState.picks, 3);
    EXPECT_EQ(w.threadCount, 2);
    EXPECT_EQ(std::vector<int>(w.sequence.begin(), w.sequence.end()), (std::vector<int>{26, 27}));
}

TEST(HeaderFooter, LimitsAndEmptyBody) {
    numberedWeave(100);
    headerFooter.repeats = 0;
    headerFooter.bodyPicks = 0;
    ASSERT_EQ(buildHeaderFooter(), 1);
    EXPECT_EQ(weaveState.picks, 408);
    // Too many picks: nothing changes (the total is counted in 64 bits).
    numberedWeave(100);
    const auto before = weaveRows();
    headerFooter.repeats = 700;
    EXPECT_EQ(buildHeaderFooter(), 0);
    EXPECT_EQ(weaveRows(), before);
    numberedWeave(100);
    headerFooter.repeats = 30000000;  // x 100 passes 2^31
    EXPECT_EQ(buildHeaderFooter(), 0);
    EXPECT_EQ(weaveRows(), before);
}

TEST(HeaderFooter, LabelOutsideTheWeaveDrawsNothing) {
    numberedWeave(20);
    BitMatrix m;
    allocMatrix(&m, 40, 20);
    testing::internal::CaptureStdout();
    drawHeaderFooterLabel(&m, {}, "AB", -3, 10, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "drawHFlabel: textPos can't be negative:-3\n");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(getMatrixBit(&m, x, y), 0);
    // Past the last pick: clipped, never written past the matrix.
    drawHeaderFooterLabel(&m, {}, "AB", 15, 30, 0, 0);
    drawHeaderFooterLabel(&m, {}, "AB", 25, 30, 0, 0);
}

TEST(HeaderFooter, AlignmentsAndDirectionsPlaceTheText) {
    freeHeaderFooterWeaves();  // no text or box weave: the label inverts the weave
    auto draw = [](int alignment, int direction) {
        BitMatrix m;
        allocMatrix(&m, 200, 30);
        drawHeaderFooterLabel(&m, {}, "L", 0, 30, alignment, direction);
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 30; ++y)
                if (getMatrixBit(&m, x, y)) {
                    if (first < 0) first = x;
                    last = x;
                    ++count;
                }
        std::vector<std::string> rows;
        for (int y = 0; y < 30; ++y) {
            std::string r;
            for (int x = 0; x < 200; ++x) r += char('0' + getMatrixBit(&m, x, y));
            rows.push_back(r);
        }
        return std::make_tuple(first, last, count, rows);
    };
    const auto [l0, l1, lc, lrows] = draw(0, 0);
    ASSERT_GT(lc, 0) << "no font";
    const auto [c0, c1, cc, crows] = draw(1, 0);
    const auto [r0, r1, rc, rrows] = draw(2, 0);
    const auto [a0, a1, ac, arows] = draw(3, 0);
    EXPECT_LT(l0, c0);
    EXPECT_LT(c0, r0);
    EXPECT_GT(r1, 150);
    EXPECT_EQ(lc, cc);
    EXPECT_GT(ac, 3 * lc);  // repeated across
    // Direction 2 turns the text upside down, 1 mirrors it.
    const auto [u0, u1, uc, urows] = draw(2 + 0, 2);
    (void)u0, (void)u1;
    EXPECT_EQ(uc, rc);
    for (int y = 0; y < 30; ++y) EXPECT_EQ(urows[size_t(y)], rrows[size_t(29 - y)]);
    const auto [m0, m1, mc, mrows] = draw(0, 1);
    (void)m0, (void)m1;
    EXPECT_EQ(mc, lc);
    EXPECT_NE(mrows, lrows);
}

TEST(HeaderFooter, PreviewPressesSelectSwapCopyAndBrowse) {
    numberedWeave(4);
    makeBasicWeave(&headerFooterWeaves[0].matrix, 103);
    freeWeaveEntry(&headerFooterWeaves[1]);
    makeBasicWeave(&headerFooterWeaves[2].matrix, 102);
    headerFooterBand = 0;
    // Shift+button 1 on band 2 with band 0 selected: weaves 0 and 2 exchanged.
    EXPECT_FALSE(headerFooterPress(2, 1, true, 1000));
    EXPECT_EQ(headerFooterBand, 2);
    EXPECT_EQ(headerFooterWeaves[0].matrix.width, 2);
    EXPECT_EQ(headerFooterWeaves[2].matrix.width, 3);
    // Button 3 on band 1: the selected band's weave copied onto it.
    EXPECT_FALSE(headerFooterPress(1, 3, false, 1001));
    EXPECT_EQ(headerFooterWeaves[1].matrix.width, 3);
    EXPECT_EQ(headerFooterBand, 1);
    // Button 1 twice on the selected band within 2 seconds opens the browser.
    EXPECT_FALSE(headerFooterPress(1, 1, false, 1010));
    EXPECT_TRUE(headerFooterPress(1, 1, false, 1012));
    EXPECT_FALSE(headerFooterPress(1, 1, false, 1020));
    EXPECT_FALSE(headerFooterPress(1, 1, false, 1023));
}
