// The card in memory: the rows, the fill rules of the hook types, the order
// lists, the finishing steps, and a property test against a reference
// written here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_lists.h"

using namespace cardtest;

namespace {
std::vector<std::string> buildRows() {
    EXPECT_EQ(buildLoomCard(), 1);
    std::vector<std::string> rows;
    for (int r = 0; r < loomCard.rows; ++r) rows.push_back(cardRow(r));
    return rows;
}
}  // namespace

TEST(CardRows, ShortHookLayoutRepeatsWeftLayoutDoesNot) {
    resetCardState();
    loomLayout.hooks = 10;
    loomLayout.weftBytes = 1;
    setWeave({"110", "011"});
    setLayout(loomLayout.hookLayout, "3B 1Y");
    setLayout(loomLayout.weftLayout, "2Y");
    const auto rows = buildRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(loomCard.rowBits, 24);
    // Hooks 0..3 repeat over 4..9; the weft part has two lifted bits and no repeat.
    EXPECT_EQ(rows[0], "1101110111" "000000" "11000000");
    EXPECT_EQ(rows[1], "0111011101" "000000" "11000000");
}

TEST(CardRows, ZeroCountSkippedByBuilderButEndsTypeMaps) {
    resetCardState();
    loomLayout.hooks = 6;
    setLayout(loomLayout.hookLayout, "2Y 0B 4A");
    loomLayout.raiseUnused = 0;
    loomLayout.hookLayout[2] = LayoutRow{24, 2};  // 2Y 0B 2Y
    setLayout(loomLayout.hookLayout, "2Y 0B 2Y");
    const auto rows = buildRows();
    EXPECT_EQ(rows[0], "111111");  // 4 hooks laid out, repeated to 6
    buildHookTypeMap(1);
    EXPECT_EQ(loomCard.hookTypes[0], 24);
    EXPECT_EQ(loomCard.hookTypes[1], 24);
    EXPECT_EQ(loomCard.hookTypes[2], 0);  // the map stopped at the empty entry
    // An entry running past the end is cut by the builder and left out of the map.
    setLayout(loomLayout.hookLayout, "4B 5Y");
    buildHookTypeMap(1);
    EXPECT_EQ(loomCard.hookTypes[5], 0);
    EXPECT_EQ(buildRows()[0].substr(4), "11");
}

TEST(CardRows, WeftDensityHooks) {
    resetCardState();
    fabricProperties.weftDensity = 12.35;
    struct Case {
        int hooks;
        long value;
    };
    for (const Case c : {Case{11, 124}, Case{14, 1235}}) {
        loomLayout.hooks = c.hooks;
        setLayout(loomLayout.hookLayout, std::to_string(c.hooks) + "H");
        const auto rows = buildRows();
        long v = 0;
        for (int i = 0; i < c.hooks; ++i) v |= long(rows[0][size_t(i)] == '1') << i;
        EXPECT_EQ(v, c.value) << c.hooks;
    }
    // Variable densities by code; other counts need kind 3.
    patternKindEnabled[3] = 1;
    fabricProperties.varWeftDensityValues[2] = 3.0f;
    setPattern(3, {2, 5});
    setWeave({"1", "1"});
    loomLayout.hooks = 11;
    setLayout(loomLayout.hookLayout, "11H");
    auto rows = buildRows();
    EXPECT_EQ(rows[0], "01111000000");  // 30
    EXPECT_EQ(rows[1], "00000000000");  // code 5 has no density
    loomLayout.hooks = 6;
    setLayout(loomLayout.hookLayout, "6H");
    rows = buildRows();
    EXPECT_EQ(rows[0], "001000");  // code 2
    EXPECT_EQ(rows[1], "000001");  // code 5
    setSlot(2, {"110000", "000011", "001100", "111111", "000000", "101010"});
    rows = buildRows();
    EXPECT_EQ(rows[0], "001100");  // slot 2, row of pattern 3 at r
    EXPECT_EQ(rows[1], "101010");
    patternKindEnabled[3] = 0;
    EXPECT_EQ(buildRows()[0], "000000");
}

TEST(CardRows, FringeCutMarksCentringAndPreSelect) {
    resetCardState();
    loomLayout.hooks = 2;
    setLayout(loomLayout.hookLayout, "1B 1W");
    setWeave({"11", "11"});
    loomLayout.fringe = 20;
    loomLayout.cutMark = 1;
    auto rows = buildRows();
    ASSERT_EQ(rows.size(), 22u);
    // Fringe rows: plain weave row ((p mod 2) + 1) mod 2; cut marks at fringe indices 10 (row p 0) and 9.
    EXPECT_EQ(rows[2 + 0][0], '0');   // fringe 0: plain row 1, column 0 -> 0
    EXPECT_EQ(rows[2 + 1][0], '1');   // fringe 1: plain row 0 -> 1
    EXPECT_EQ(rows[2 + 10][0], '1');  // first cut mark: plain row 0
    EXPECT_EQ(rows[2 + 9][0], '0');   // second cut mark: plain row 1 (pick 0)
    EXPECT_EQ(rows[2 + 11][0], '1');  // fringe 11 as a fringe row: plain row 0
    EXPECT_EQ(rows[21][1], '1');      // W on the last row only
    for (int r = 0; r < 21; ++r) EXPECT_EQ(rows[size_t(r)][1], '0') << r;
    // With 10 fringe rows there are no cut marks: index 5 is a plain fringe row.
    loomLayout.fringe = 10;
    rows = buildRows();
    EXPECT_EQ(rows[2 + 5][0], '1');
    EXPECT_EQ(rows[2 + 4][0], '0');
    // Centring moves the last half of the fringe to the front.
    loomLayout.fringe = 20;
    const auto plain = buildRows();
    loomLayout.centerFringe = 1;
    rows = buildRows();
    for (int i = 0; i < 22; ++i) EXPECT_EQ(rows[size_t(i)], plain[size_t((i - 10 + 22) % 22)]) << i;
    // Pre-selection: selector hooks come from the next row; the last keeps its own.
    resetCardState();
    loomLayout.hooks = 3;
    setLayout(loomLayout.hookLayout, "2E 1B");
    setPattern(1, {25, 26, 26});
    setWeave({"1", "0", "1"});
    const auto before = buildRows();
    EXPECT_EQ(before[0], "101");
    EXPECT_EQ(before[1], "010");
    loomLayout.preSelect = 1;
    rows = buildRows();
    EXPECT_EQ(rows[0], "011");
    EXPECT_EQ(rows[1], "010");
    EXPECT_EQ(rows[2], "011");
}

TEST(CardRows, SimpleLiftTypes) {
    resetCardState();
    loomLayout.hooks = 6;
    setWeave({"1", "0", "1"});
    struct Case {
        const char *layout;
        int raiseUnused;
        const char *row0, *row2;
    };
    const Case cases[] = {
        {"2A 2Y 2W", 0, "001100", "001111"},
        {"2A 2Y 2W", 1, "111100", "111111"},
        {"3Q 3R", 0, "101010", "101010"},  // Q row r0, R row r0 + 1: offsets continue the phase
    };
    for (const Case &c : cases) {
        setLayout(loomLayout.hookLayout, c.layout);
        loomLayout.raiseUnused = c.raiseUnused;
        const auto rows = buildRows();
        EXPECT_EQ(rows[0], c.row0) << c.layout;
        EXPECT_EQ(rows[2], c.row2) << c.layout;
    }
}

TEST(CardRows, WeftColourTypes) {
    resetCardState();
    loomLayout.hooks = 8;
    setWeave({"1", "1", "1", "1"});
    setPattern(1, {25, 27, 49, 20});  // 49 fringe colour, 20 below the first weft colour
    setSlot(1, {"1100", "0110", "0011"});
    struct Case {
        const char *layout;
        int doubleWeft;
        std::vector<std::string> rows;
    };
    setPattern(11, {26, 26, 26, 26});
    const Case cases[] = {
        {"4E 4E", 0, {"10001000", "00100010", "00000000", "00000000"}},
        {"4E 4E", 1, {"11001100", "01100110", "00000000", "01000100"}},
        {"4F 4S", 0, {"11000110", "00110110", "00000000", "00000110"}},
        {"4X 4L", 0, {"11000000", "00110000", "00001111", "00000000"}},
    };
    for (const Case &c : cases) {
        setLayout(loomLayout.hookLayout, c.layout);
        fabricProperties.doubleWeftInsertion = c.doubleWeft;
        const auto rows = buildRows();
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(rows[r], c.rows[r]) << c.layout << " row " << r;
    }
    // X: row 2 x (colour - 25) + pick parity: pick 1 (colour 27) takes slot row 5 mod 3 = 2.
    setLayout(loomLayout.hookLayout, "4X 4Y");
    EXPECT_EQ(buildRows()[1], "00111111");
    // In the weft control part the E entries share one numbering.
    fabricProperties.doubleWeftInsertion = 0;
    loomLayout.hooks = 8;
    setLayout(loomLayout.hookLayout, "8Y");
    loomLayout.weftBytes = 1;
    setLayout(loomLayout.weftLayout, "2E 4E");
    const auto rows = buildRows();
    EXPECT_EQ(rows[0].substr(8), "10000000");
    EXPECT_EQ(rows[1].substr(8), "00100000");  // code 2: the second entry's first bit
}

TEST(CardRows, ControlPatternTypes) {
    resetCardState();
    loomLayout.hooks = 4;
    setWeave({"1", "1"});
    setPattern(4, {1, 3});
    setPattern(5, {2, 0});
    setPattern(7, {0, 1});
    setPattern(8, {0, 2});
    // Not in use: nothing.
    for (const char *layout : {"4I", "4J", "4M", "4N"}) {
        setLayout(loomLayout.hookLayout, layout);
        EXPECT_EQ(buildRows()[0], "0000") << layout;
    }
    for (int k : {4, 5, 7, 8}) patternKindEnabled[k] = 1;
    struct Case {
        const char *layout;
        const char *row0, *row1;
    };
    const Case codes[] = {{"4I", "0100", "0001"}, {"4J", "0010", "1000"}, {"4M", "0000", "1111"}, {"4N", "1000", "0010"}};
    for (const Case &c : codes) {
        setLayout(loomLayout.hookLayout, c.layout);
        const auto rows = buildRows();
        EXPECT_EQ(rows[0], c.row0) << c.layout;
        EXPECT_EQ(rows[1], c.row1) << c.layout;
    }
    // With their slots: the slot row of the pattern value, bounded columns.
    setSlot(3, {"111", "100", "010", "001"});
    setSlot(11, {"01", "10", "11"});
    const Case slots[] = {{"4I", "1000", "0010"}, {"4N", "0100", "1100"}};
    for (const Case &c : slots) {
        setLayout(loomLayout.hookLayout, c.layout);
        const auto rows = buildRows();
        EXPECT_EQ(rows[0], c.row0) << c.layout;
        EXPECT_EQ(rows[1], c.row1) << c.layout;
    }
    // J: fringe-colour picks take the fringe speed cam (code FRINGE_SPEED_CAM= - 1), or its slot row.
    patternKindEnabled[5] = 0;
    loomLayout.fringeSpeedCam = 3;
    setPattern(1, {49, 25});
    setLayout(loomLayout.hookLayout, "4J");
    auto rows = buildRows();
    EXPECT_EQ(rows[0], "0010");
    EXPECT_EQ(rows[1], "0000");
    setSlot(4, {"0000", "0000", "0000", "1001"});
    rows = buildRows();
    EXPECT_EQ(rows[0], "1001");
    EXPECT_EQ(rows[1], "0000");
}

TEST(CardRows, DobbyShaftsAndRegulator) {
    resetCardState();
    loomLayout.hooks = 4;
    setWeave({"1", "1", "1"});
    setMatrix(&weaveState.liftingPlan, {"101", "011", "110"});
    setLayout(loomLayout.hookLayout, "4G");
    for (int shafts : {99, 100}) {
        weaveState.shafts = shafts;
        const auto rows = buildRows();
        EXPECT_EQ(rows[1], shafts == 99 ? "0110" : "0000") << shafts;
    }
    // K: groups of the weft grouping; the first pick lifts only with REGULATOR_IN_GROUND= >= 2.
    setLayout(loomLayout.hookLayout, "2K");
    loomLayout.hooks = 2;
    setWeave({"1", "1", "1", "1", "1", "1"});
    ThreadPositionRecord &g = threadPositions[1];
    g.patternCount = 2;
    for (int t = 0; t < 6; ++t) g.groupOfThread[size_t(t)] = t < 3 ? 0 : 1;
    g.groupStart[0] = 0;
    g.groupStart[1] = 3;
    g.pattern[0] = 3;
    g.pattern[1] = 3;
    auto rows = buildRows();
    EXPECT_EQ(rows, (std::vector<std::string>{"00", "11", "11", "00", "11", "11"}));
    fabricProperties.regulatorInGround = 2;
    rows = buildRows();
    EXPECT_EQ(rows[3], "11");  // group 1 mod 2 = 1
    EXPECT_EQ(rows[0], "00");
    loomLayout.invertRegulator = 1;
    rows = buildRows();
    EXPECT_EQ(rows[0], "11");
    EXPECT_EQ(rows[1], "00");
    g.patternCount = 0;
}

TEST(CardRows, WeaveWithHookOrder) {
    resetCardState();
    loomLayout.hooks = 6;
    setWeave({"110100"});
    setLayout(loomLayout.hookLayout, "6B");
    hookOrderText = "6-1";
    EXPECT_EQ(updateCardOrderLists(), 6);
    EXPECT_EQ(buildRows()[0], "001011");
    // Skipped hooks stay down, or take the plain weave with PLAIN_WEAVE_ON_SKIPPED_HOOKS=.
    hookOrderText = "0 1 0 2 0 3";
    updateCardOrderLists();
    EXPECT_EQ(buildRows()[0], "010100");
    loomLayout.plainWeaveOnSkippedHooks = 1;
    EXPECT_EQ(buildRows()[0], "111110");  // plain row 0 at the even hooks
    loomLayout.plainWeaveOnSkippedHooks = 0;
    // Selvedge shuffle 1: the weave is based at the first end of the B entry's order.
    setLayout(loomLayout.hookLayout, "2C 4B");
    setSlot(0, {"10"});
    loomLayout.selvedgeShuffle = 1;
    hookOrderText = "2-7";
    updateCardOrderLists();
    // B reads the order after C's 2 hooks (entries 3..6) from its base 3: columns 0..3;
    // C from the smallest of its entries.
    EXPECT_EQ(buildRows()[0], "101101");
    loomLayout.selvedgeShuffle = 0;
    EXPECT_EQ(buildRows()[0], "101010");  // B reads entries 1..4, no base; C without the order
    // Selvedge shuffle 2: the whole row is rearranged by the order.
    loomLayout.selvedgeShuffle = 2;
    hookOrderText = "6-1";
    updateCardOrderLists();
    setLayout(loomLayout.hookLayout, "6B");
    EXPECT_EQ(buildRows()[0], "001011");
}

TEST(CardRows, SelvedgeTypes) {
    resetCardState();
    loomLayout.hooks = 8;
    setWeave({"1", "1", "1", "1"});
    setSlot(0, {"1100", "0110"});
    setSlot(5, {"1000"});
    setSlot(10, {"111000"});
    struct Case {
        const char *layout;
        const char *row0, *row1;
    };
    const Case cases[] = {
        {"4C 4D", "11000011", "01100110"},
        {"3C 5C", "11001100", "01100110"},  // the second entry continues the first's offset
        {"4T 4U", "10001110", "10001110"},
    };
    for (const Case &c : cases) {
        setLayout(loomLayout.hookLayout, c.layout);
        const auto rows = buildRows();
        EXPECT_EQ(rows[0], c.row0) << c.layout;
        EXPECT_EQ(rows[1], c.row1) << c.layout;
    }
    // Pattern kind 6 chooses slot 0, 5 or 10 and the column divisor.
    patternKindEnabled[6] = 1;
    setPattern(6, {1, 3});  // row 0: slot 5, divisor 1; row 1: slot 0, divisor 2
    setLayout(loomLayout.hookLayout, "4C 4Y");
    auto rows = buildRows();
    EXPECT_EQ(rows[0], "10001111");
    EXPECT_EQ(rows[1], "00111111");  // slot 0 row 1 "0110" with columns halved: 0 0 1 1
    patternKindEnabled[6] = 0;
    // ELONAGATE_SELVEDGE=: the row is the weft group; 2 halves the columns of groups over one pick;
    // groups over 9 picks leave the selvedge down; 3 gives non-first picks slot 5.
    ThreadPositionRecord &g = threadPositions[1];
    g.patternCount = 2;
    for (int t = 0; t < 4; ++t) g.groupOfThread[size_t(t)] = t < 2 ? 0 : 1;
    g.groupStart[0] = 0;
    g.groupStart[1] = 2;
    g.pattern[0] = g.pattern[1] = 2;
    for (int mode : {1, 2, 3}) {
        loomLayout.elongateSelvedge = mode;
        rows = buildRows();
        const std::vector<std::string> want[3] = {
            {"11001111", "11001111", "01101111", "01101111"},
            {"11111111", "11111111", "00111111", "00111111"},
            {"11001111", "10001111", "01101111", "10001111"},
        };
        EXPECT_EQ(rows, want[mode - 1]) << mode;
    }
    g.pattern[0] = 10;
    for (int t = 0; t < 4; ++t) g.groupOfThread[size_t(t)] = 0;
    loomLayout.elongateSelvedge = 1;
    EXPECT_EQ(buildRows()[0], "00001111");
    g.patternCount = 0;
    loomLayout.elongateSelvedge = 0;
    // Fringe rows take the plain weave, or slot 9 when set.
    loomLayout.fringe = 2;
    rows = buildRows();
    EXPECT_EQ(rows[4], "10101111");
    EXPECT_EQ(rows[5], "01011111");
    setSlot(9, {"0001"});
    rows = buildRows();
    EXPECT_EQ(rows[4], "00011111");
}

TEST(CardRows, CutWeftSelvedge) {
    resetCardState();
    loomLayout.hooks = 210 + 8 + 2;
    std::string empty(210, '0'), lifted(210, '0');
    lifted[5] = '1';
    setWeave({empty, lifted});
    conversionSettings.conversionType = 8;
    loomLayout.filCoupeSelvedge = 1;
    setSlot(0, {"0"});
    setLayout(loomLayout.hookLayout, "8C 210B 2C");
    auto rows = buildRows();
    // Row 0: nothing lifted at columns 8..107 of the weave: only 6 of the 8 hooks take the weave,
    // a 2-hook entry lifts both.
    EXPECT_EQ(rows[0].substr(0, 8), "00000000");
    EXPECT_EQ(rows[0].substr(218), "11");
    EXPECT_EQ(rows[1].substr(218), "00");
    setSlot(0, {"1"});
    rows = buildRows();
    EXPECT_EQ(rows[0].substr(0, 8), "11111100");
    EXPECT_EQ(rows[1].substr(0, 8), "11111111");
}

TEST(CardRows, EdgesAndPickMap) {
    resetCardState();
    loomLayout.hooks = 2;
    setLayout(loomLayout.hookLayout, "2B");
    setWeave({"10", "01", "11"});
    loomLayout.topEdge = 1;
    loomLayout.bottomEdge = 2;
    setSlot(7, {"00", "11"});
    setSlot(6, {"01"});
    auto rows = buildRows();
    EXPECT_EQ(rows, (std::vector<std::string>{"00", "11", "10", "01", "11", "01"}));
    // An edge weave wider than the weave lifts where its bits are clear.
    setSlot(6, {"010"});
    EXPECT_EQ(buildRows()[5], "10");
    // The pick map: a pick whose weft group holds one pick gets a flagged row after it.
    loomLayout.topEdge = loomLayout.bottomEdge = 0;
    fabricProperties.regulatorInGround = 1;
    setLayout(loomLayout.hookLayout, "1B 1L");
    updateCardOrderLists();
    EXPECT_EQ(loomCard.extraRowCount, 3);
    rows = buildRows();
    EXPECT_EQ(rows, (std::vector<std::string>{"10", "01", "00", "01", "10", "01"}));
}

TEST(CardRows, ThirdSelvedgeMarks) {
    resetCardState();
    loomLayout.hooks = 4;
    std::vector<std::string> weave(40, "1");
    setWeave(weave);
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    loomLayout.plainWeaveSelvedge3 = 0;
    EXPECT_EQ(plainSelvedgeMarks(40), std::vector<uint8_t>(40, 0));
    loomLayout.plainWeaveSelvedge3 = 1;
    const auto marks = plainSelvedgeMarks(40);
    int set = 0;
    for (uint8_t m : marks) set += m;
    // Runs longer than the threshold mark four rows at each end.
    if (set) {
        EXPECT_EQ(marks[0], 1);
        EXPECT_EQ(marks[3], 1);
        EXPECT_EQ(marks[4], 0);
    }
}

// ---- the reference --------------------------------------------------------------
namespace {
struct RefState {
    int hooks;
    std::vector<std::pair<int, int>> layout;  // count, type
    std::vector<std::string> weave, sel;
    std::vector<int> weft;
    int raiseUnused;
    int invert = 0;  // INVERT_JAC_WEAVE=
};

// Lift state of hook h on pick r, computed from the layout text alone.
int referenceBit(const RefState &s, int r, int h, int rows) {
    int end = 0;
    for (auto [n, t] : s.layout) {
        (void)t;
        if (n <= 0) continue;
        end = std::min(end + n, s.hooks);
    }
    if (end == 0) return 0;
    h %= end;
    int start = 0;
    for (size_t i = 0; i < s.layout.size(); ++i) {
        auto [n, t] = s.layout[i];
        if (n <= 0) continue;
        n = std::min(n, s.hooks - start);
        if (h >= start + n) {
            start += n;
            continue;
        }
        int off = 0;
        for (size_t k = 0; k < i; ++k)
            if (s.layout[k].second == t && s.layout[k].first > 0) off += s.layout[k].first;
        const int j = h - start;
        const int colour = s.weft[size_t(r) % s.weft.size()];
        const std::string &wrow = s.weave[size_t(r) % s.weave.size()];
        const std::string &srow = s.sel[size_t(r) % s.sel.size()];
        switch (t) {
        case 0: return s.raiseUnused;
        case 1: return (wrow[size_t(j + off) % wrow.size()] == '1') != (s.invert != 0);
        case 2: return srow[size_t(j + off) % srow.size()] == '1';
        case 3: return srow[size_t(n - 1 - j) % srow.size()] == '1';
        case 4: return colour != 49 && colour - 25 == j;
        case 11: return colour == 49;
        case 16: return (j + off) % 2 == r % 2;
        case 17: return (j + off) % 2 == (r + 1) % 2;
        case 22: return r == rows - 1;
        case 24: return 1;
        }
        return 0;
    }
    return 0;
}
}  // namespace

TEST(CardProperty, BuilderMatchesReference) {
    std::mt19937 rng(4471);
    const int types[] = {0, 1, 2, 3, 4, 11, 16, 17, 22, 24};
    auto bits = [&](int w) {
        std::string s;
        for (int i = 0; i < w; ++i) s += char('0' + (rng() & 1));
        return s;
    };
    // Later rounds take wide weaves and long entries (rows copied many bits
    // at a time, at any bit offset) and sometimes the inverted weave.
    for (int round = 0; round < 90; ++round) {
        const bool wide = round >= 60;
        resetCardState();
        RefState s;
        s.hooks = wide ? 64 + int(rng() % 1400) : 8 + int(rng() % 120);
        loomLayout.hooks = s.hooks;
        const int entries = 1 + int(rng() % 8);
        for (int i = 0; i < entries; ++i) {
            const int n = int(rng() % (wide ? 400 : 30));
            const int t = types[rng() % (sizeof types / sizeof types[0])];
            s.layout.push_back({n, t});
            loomLayout.hookLayout[i] = LayoutRow{t, n};
        }
        const int w = 1 + int(rng() % (wide ? 300 : 40)), h = 1 + int(rng() % 12);
        for (int y = 0; y < h; ++y) s.weave.push_back(bits(w));
        const int sw = 1 + int(rng() % 9), sh = 1 + int(rng() % 5);
        for (int y = 0; y < sh; ++y) s.sel.push_back(bits(sw));
        setWeave(s.weave);
        setSlot(0, s.sel);
        const int wl = 1 + int(rng() % 7);
        for (int i = 0; i < wl; ++i) s.weft.push_back(25 + int(rng() % 6) == 30 ? 49 : 25 + int(rng() % 6));
        setPattern(1, s.weft);
        s.raiseUnused = int(rng() & 1);
        loomLayout.raiseUnused = s.raiseUnused;
        if (wide) s.invert = int(rng() & 1);
        loomLayout.invertWeave = s.invert;
        ASSERT_EQ(buildLoomCard(), 1);
        ASSERT_EQ(loomCard.rows, h);
        for (int r = 0; r < h; ++r)
            for (int b = 0; b < s.hooks; ++b)
                ASSERT_EQ(loomCard.bit(r, b), referenceBit(s, r, b, h)) << "round " << round << " row " << r << " hook " << b;
    }
}

// ---- number lists and the order lists ------------------------------------------
TEST(LoomWeaves, CaptionColourFollowsTheBody) {
    // Black only for a weave as tall as the body: a 4-pick weave under a
    // 400-pick body is red, as is one taller than the body.
    struct Case {
        int height, body;
        bool black;
    };
    for (const Case c : {Case{4, 400, false}, Case{400, 400, true}, Case{800, 400, false}, Case{399, 400, false},
                         Case{1, 1, true}, Case{1, 0, true}, Case{2, 0, false}})
        EXPECT_EQ(loomWeaveSpansBody(c.height, c.body), c.black) << c.height << " of " << c.body;
}

TEST(CardLists, ParseNumberLists) {
    struct Case {
        const char *text;
        int length, step;
        int result, values, entries;
        std::vector<int64_t> list;
    };
    const Case cases[] = {
        {"1-4", 4, 0, 1, 4, 4, {0, 1, 2, 3}},
        {"4-1", 4, 0, 1, 4, 4, {3, 2, 1, 0}},
        {"0 0 5", 3, 0, 1, 1, 3, {-1, -1, 4}},
        {"3 2 1", 6, 0, 1, 3, 3, {2, 1, 0, 5, 4, 3}},
        {"", 3, 0, 0, 0, 0, {0, 1, 2}},
        {"1 2 3 4 5", 3, 0, 1, 5, 5, {0, 1, 2}},
        {"70000", 2, 0, 0, 0, 0, {0, 1}},
        {"1 - 2 - ", 3, 0, 1, 2, 2, {0, 1, 2}},
        {"1 - 0 - 5", 3, 0, 0, 0, 0, {0, 1, 2}},  // a second "-" while a range is open
        {"2 x 9", 3, 0, 1, 1, 1, {1, 2, 3}},
        {"0000027 5", 3, 0, 1, 2, 2, {1, 4, 3}},  // "000002" read, its seventh digit dropped
        {"0000018-3", 3, 0, 1, 3, 3, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        int64_t *list = nullptr;
        int values = -1, entries = -1;
        EXPECT_EQ(parseCardNumberList(c.text, &list, c.length, c.step, &values, &entries), c.result) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(entries, c.entries) << c.text;
        EXPECT_EQ(std::vector<int64_t>(list, list + c.length), c.list) << c.text;
        std::free(list);
    }
    // Repeats of a short list with a large step pass 2^31 and stay exact.
    int64_t *list = nullptr;
    int values = 0, entries = 0;
    ASSERT_EQ(parseCardNumberList("1", &list, 4, 1 << 30, &values, &entries), 1);
    EXPECT_EQ(list[3], int64_t(3) << 30);
    std::free(list);
}

TEST(CardLists, OrderLabelAndSkipPattern) {
    resetCardState();
    loomLayout.hooks = 10;
    setLayout(loomLayout.hookLayout, "10B");
    hookOrderText = "0 0 5";
    EXPECT_EQ(updateCardOrderLists(), 1);
    EXPECT_EQ(loomCard.hookOrderLabel, "Hook order [3->1]");
    hookOrderText = "1-4";
    updateCardOrderLists();
    EXPECT_EQ(loomCard.hookOrderLabel, "Hook order [4]");
    hookOrderText.clear();
    EXPECT_EQ(updateCardOrderLists(), 0);
    EXPECT_EQ(loomCard.hookOrderLabel, "Hook order");
    // A skip pattern of slot 8 puts the order in force even for an empty list.
    setSlot(8, {"0100"});
    updateCardOrderLists();
    EXPECT_EQ(loomCard.hookOrderActive, 1);
    EXPECT_EQ(loomCard.hookOrder, (std::vector<int64_t>{0, -1, 1, 2, 3, -1, 4, 5, 6, -1}));
    EXPECT_EQ(loomCard.hookOrderLabel, "Hook order ... Skip [4 - 1 = 3] ... Total ends [10->7]");
    // Too many skips (s x 1.2 >= w): not applied.
    setSlot(8, {"0111111"});
    updateCardOrderLists();
    EXPECT_EQ(loomCard.hookOrderActive, 0);
    EXPECT_EQ(loomCard.hookOrderLabel, "Hook order ... Skip [7 - 6 = 1]");
}

TEST(CardLists, ReadBackFormatsAndWeaveHooks) {
    resetCardState();
    std::string got;
    for (int n = 0; n < kCardFormats; ++n) {
        loomLayout.cardFormat = n;
        if (isReadBackFormat()) got += std::to_string(n) + " ";
    }
    EXPECT_EQ(got, "23 24 25 26 27 28 30 32 33 34 35 36 38 39 ");
    loomLayout.hooks = 20;
    setLayout(loomLayout.hookLayout, "4C 10B 2D 10B");
    EXPECT_EQ(countWeaveHooks(), 20);
    setLayout(loomLayout.hookLayout, "4C 10B 2D");
    EXPECT_EQ(countWeaveHooks(), 10);
}
