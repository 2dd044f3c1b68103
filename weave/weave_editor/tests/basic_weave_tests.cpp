// Basic weaves, twills and satins, and repeat finding.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>
#include <string>

#include "jacquard/loom_weaves.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "qtest.h"
#include "shell/messages.h"
#include "weave_test_support.h"

namespace {

// The weave functions work on globals (weaveState, weaveRefresh, beepCount), so each test starts
// from a reset world and can expect exact bell counts.
class BasicWeaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        // Puts the hooks back to their defaults, so that a messageText or currentLoomWeave set by
        // an earlier test does not carry over.
        weaveRefresh = WeaveRefreshHooks();
    }
};

// Raised end of every pick (-1 when a pick raises none or several).
std::vector<int> raisedEnds(const BitMatrix *m) {
    std::vector<int> out;
    for (int y = 0; y < m->height; ++y) {
        int end = -1, count = 0;
        for (int x = 0; x < m->width; ++x)
            if (getMatrixBit(m, x, y)) {
                end = x;
                ++count;
            }
        // The count decides, not the end: a pick 1010 leaves end at 2 but count at 2, so -1 goes
        // in.
        out.push_back(count == 1 ? end : -1);
    }
    return out;
}

TEST_F(BasicWeaveTest, TableWeavesCellByCell) {
    struct Row {
        int type;
        std::vector<std::string> rows;
    };
    // Picks are listed from pick 0 down. Type 5 moves two ends per pick (0, 2, 4, 1, 3), type 105
    // has the same size but moves one. Type 6 follows no constant step (0, 3, 1, 5, 2, 4), as 1
    // and 5 are the only steps below 6 that share no factor with it.
    const Row rows[] = {
        {0, {"0"}},
        {1, {"1"}},
        {2, {"10", "01"}},
        {3, {"100", "010", "001"}},
        {4, {"1000", "0100", "0001", "0010"}},
        {5, {"10000", "00100", "00001", "01000", "00010"}},
        {6, {"100000", "000100", "010000", "000001", "001000", "000010"}},
        {105, {"10000", "01000", "00100", "00010", "00001"}},
    };
    for (const Row &r : rows) {
        BitMatrix m, want;
        makeBasicWeave(&m, r.type);
        fillMatrix(&want, r.rows);
        EXPECT_EQ(matrixText(&m), matrixText(&want)) << "type " << r.type;
    }
    BitMatrix m;
    makeBasicWeave(&m, 8);
    // Three ends on per pick, modulo 8: after 0, 3, 6 comes 9 - 8 = 1.
    EXPECT_EQ(raisedEnds(&m), (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5}));
    makeBasicWeave(&m, 100);
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.height, 0);
    // The matrix is empty after type 100, so it needs a known weave before type 50 can be seen to
    // leave it alone.
    makeBasicWeave(&m, 2);
    makeBasicWeave(&m, 50);  // types 20..99 leave the matrix as it is
    EXPECT_EQ(matrixText(&m), "10\n01\n");
}

// Checks that a step without a common factor with the size reaches each end once per repeat. Type
// 6, whose picks follow no constant step in the table above, is not in the list.
TEST_F(BasicWeaveTest, EveryTableSatinRaisesEachEndOncePerRepeat) {
    // Runs parallel to the type list below: up to 12 the type is the size, then 13 stands for 15,
    // 14 for 16 and so on to 19 for 50. A type added to one list needs its size at the same place
    // in the other.
    const int sizes[] = {5, 7, 8, 9, 10, 11, 12, 15, 16, 30, 32, 40, 48, 50};
    int i = 0;
    for (int type : {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
        SCOPED_TRACE(type);
        BitMatrix m;
        makeBasicWeave(&m, type);
        ASSERT_EQ(m.width, sizes[i]);
        // The index moves on only here, after both size checks have used it.
        ASSERT_EQ(m.height, sizes[i++]);
        // Step 3 on 8 ends visits all eight; step 2 would come back to end 0 after 0, 2, 4, 6.
        EXPECT_EQ(std::gcd(kBasicWeaveTable[type].step, m.width), 1);
        std::vector<int> perEnd(size_t(m.width), 0);
        for (int e : raisedEnds(&m)) {
            // Has to stop the test before the count below: -1, for a pick with none or several
            // raised ends, would index outside perEnd.
            ASSERT_GE(e, 0);
            ++perEnd[size_t(e)];
        }
        for (int c : perEnd) EXPECT_EQ(c, 1);
    }
}

TEST_F(BasicWeaveTest, Names) {
    EXPECT_STREQ(basicWeaveName(2), "Plain weave");
    EXPECT_STREQ(basicWeaveName(4), "Broken twill");
    EXPECT_STREQ(basicWeaveName(13), "Satin 15");
    EXPECT_STREQ(basicWeaveName(19), "Satin 50");
    EXPECT_STREQ(basicWeaveName(107), "Satin 107");
    // The menus list every type under a name of its own, also with the
    // program's message file.
    for (bool file : {false, true}) {
        // The built-in names must be checked first, because the hook set here stays set for the
        // rest of the loop.
        if (file) {
            ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
            weaveRefresh.messageText = message;
        }
        std::set<std::string> names;
        // The set drops duplicates, so its size reaches the number of types only if no two names
        // are equal.
        for (int type = 0; type < kBasicWeaveTypes; ++type) names.insert(basicWeaveName(type));
        EXPECT_EQ(names.size(), size_t(kBasicWeaveTypes)) << (file ? "message file" : "built in");
        EXPECT_EQ(names.count(""), 0u);
    }
    // The hook is a global; clearing it brings the built-in names back for whatever runs next.
    weaveRefresh.messageText = nullptr;
}

TEST_F(BasicWeaveTest, EntriesAndTheirComparison) {
    WeaveEntry a, b;
    makeBasicWeaveEntry(&a, 8);
    EXPECT_STREQ(a.name, "Satin 8");
    EXPECT_EQ(a.matrix.width, 8);
    EXPECT_EQ(a.rowFloat, int(longestRowFloat(&a.matrix)));
    EXPECT_EQ(a.columnFloat, int(longestColumnFloat(&a.matrix)));
    makeBasicWeaveEntry(&b, 8);
    // The last argument says whether names count: with 1 the entries differ once a name is
    // "other", with 0 the same pair is equal.
    EXPECT_EQ(equalWeaveEntries(&a, &b, 1), 1);
    std::free(b.name);
    b.name = nullptr;  // a missing name does not count
    EXPECT_EQ(equalWeaveEntries(&a, &b, 1), 1);
    // The name is heap memory released with free, so a string literal must not be put here.
    b.name = strdup("other");
    EXPECT_EQ(equalWeaveEntries(&a, &b, 1), 0);
    EXPECT_EQ(equalWeaveEntries(&a, &b, 0), 1);
    makeBasicWeaveEntry(&b, 5);
    // Names are ignored here, yet a five-end satin still differs from an eight-end one.
    EXPECT_EQ(equalWeaveEntries(&a, &b, 0), 0);
    WeaveEntry empty;
    EXPECT_EQ(equalWeaveEntries(&a, &empty, 0), 0);
}

// Without a selection the whole weave is replaced and takes the size of the basic weave; with one,
// the weave keeps its size and the pattern fills the selected cells.
TEST_F(BasicWeaveTest, SetBasicWeaveReplacesTheWeaveOrTheSelection) {
    setStateWeave({"1111", "0000", "1111", "0000"});
    setBasicWeave(5);
    EXPECT_EQ(weaveState.ends, 5);
    EXPECT_EQ(weaveState.picks, 5);
    EXPECT_EQ(raisedEnds(&weaveState.weave), (std::vector<int>{0, 2, 4, 1, 3}));
    EXPECT_TRUE(canUndoWeave());
    // With a selection: pasted into it, the size kept.
    weaveState.weaveEditState = 1;
    // Left, top, right, bottom, with right and bottom exclusive: ends 0 to 3 and picks 0 to 3 of
    // the 5 x 5 weave.
    const int corners[4] = {0, 0, 4, 4};
    std::copy(corners, corners + 4, weaveState.selectionCorners);
    normalizeWeaveSelection();
    setBasicWeave(2);
    EXPECT_EQ(weaveState.ends, 5);
    EXPECT_EQ(matrixText(&weaveState.weaveClipboard), "10\n01\n");
    // Stops at 2 so that x + 1 and y + 1 stay inside the 4 x 4 selection. Side neighbours must
    // differ and diagonal ones agree, which holds for a plain weave whichever end it starts on.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_NE(getMatrixBit(&weaveState.weave, x, y), getMatrixBit(&weaveState.weave, x + 1, y));
            EXPECT_EQ(getMatrixBit(&weaveState.weave, x, y), getMatrixBit(&weaveState.weave, x + 1, y + 1));
        }
}

// The new weave is ends * n square: 4 ends with n = 3 give a twill of 12. A refused case rings the
// bell once and leaves the number of ends alone.
TEST_F(BasicWeaveTest, TwillsAndSatinsOfTheEnds) {
    struct Case {
        int ends, satin, n, size, step;
        bool refused;
    };
    // The step is given modulo the size, so six ends have 4 here where satinStep(6) returns 10.
    const Case cases[] = {{8, 1, 1, 8, 3, false}, {6, 1, 1, 6, 4, false}, {4, 1, 1, 4, 0, true},
                          {4, 0, 3, 12, 1, false}, {200, 0, 66, 0, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ends * 100 + c.satin * 10 + c.n);
        // Sets beepCount back too: two of the cases are refused and both expect a count of exactly
        // 1.
        resetWeaveWorld();
        BitMatrix m;
        // Two picks only, so that the check on picks below shows they were replaced as well.
        allocMatrix(&m, c.ends, 2);
        setStateWeave(&m);
        makeSatinWeave(c.satin, c.n);
        if (c.refused) {
            EXPECT_EQ(beepCount, 1);
            EXPECT_EQ(weaveState.ends, c.ends);
            continue;
        }
        ASSERT_EQ(weaveState.ends, c.size);
        ASSERT_EQ(weaveState.picks, c.size);
        std::vector<int> want;
        // For size 8 and step 3: 0, 3, 6, 1, 4, 7, 2, 5.
        for (int y = 0; y < c.size; ++y) want.push_back(y * c.step % c.size);
        EXPECT_EQ(raisedEnds(&weaveState.weave), want);
        EXPECT_EQ(weaveState.weaveName, (c.satin ? "Satin " : "Twill ") + std::to_string(c.size));
    }
    // Six ends: step 10 repeats every 3 picks (ends 0, 4, 2, 0, 4, 2).
    EXPECT_EQ(satinStep(6), 10);
    // 11 modulo 8 is 3 and 7 modulo 5 is 2, the steps seen in types 8 and 5 above.
    EXPECT_EQ(satinStep(8), 11);
    EXPECT_EQ(satinStep(5), 7);
    resetWeaveWorld();
    setStateWeave({"10", "01"});
    weaveState.weaveEditState = 1;
    makeSatinWeave(0, 1);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(BasicWeaveTest, StraightDraftForASelvedgeWeave) {
    fillMatrix(&loomWeaves[5].matrix, {"100", "010", "001"});
    weaveRefresh.currentLoomWeave = 3;
    // A marker value: it must survive the call made with weave 3 current and be overwritten once
    // weave 5 is.
    selvedgeThreading[1][4] = 77;
    applyStraightDraft();
    EXPECT_EQ(selvedgeThreading[1][4], 77);
    weaveRefresh.currentLoomWeave = 5;
    applyStraightDraft();
    // The thread number modulo the three ends of the weave: 4 % 3 = 1, and 2999 % 3 = 2 for the
    // far thread.
    EXPECT_EQ(selvedgeThreading[1][4], 1);
    EXPECT_EQ(selvedgeThreading[1][2999], 2999 % 3);
}

// ---- repeat finding --------------------------------------------------------------

TEST(MatrixPeriodTest, PeriodsOfSmallMatrices) {
    BitMatrix m;
    int px = 0, py = 0;
    // Each row is the one above moved right by one column, so row 4 equals row 0 and both periods
    // are 4.
    fillMatrix(&m, {"11001100", "01100110", "00110011", "10011001", "11001100", "01100110", "00110011", "10011001"});
    EXPECT_EQ(findMatrixPeriod(&m, &px, &py, 1, 1, 0, 0), 1);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 4);
    fillMatrix(&m, {"101010", "101010"});  // height 2: no vertical period
    EXPECT_EQ(findMatrixPeriod(&m, &px, &py, 1, 1, 0, 0), 1);
    EXPECT_EQ(px, 2);
    EXPECT_EQ(py, 2);
    // The rows repeat after three, but the columns do not repeat within nine, so px comes back as
    // the full width.
    fillMatrix(&m, {"100101110", "010010011", "001000101", "100101110", "010010011", "001000101"});
    EXPECT_EQ(findMatrixPeriod(&m, &px, &py, 1, 1, 0, 0), 1);
    EXPECT_EQ(px, 9);
    EXPECT_EQ(py, 3);
    // Nine rows repeating every 4: not a divisor.
    std::vector<std::string> rows;
    // The first two columns give rows 10, 01, 01, 00 in turn, and row 8 starts the cycle again.
    for (int r = 0; r < 9; ++r) rows.push_back(std::string(1, "1000"[r % 4]) + std::string(1, "0110"[r % 4]) + "101");
    fillMatrix(&m, rows);
    // With the last argument 1 the period must divide the height, so the full 9 is reported; with
    // 0, 4 is accepted.
    findMatrixPeriod(&m, &px, &py, 0, 1, 0, 1);
    EXPECT_EQ(py, 9);
    findMatrixPeriod(&m, &px, &py, 0, 1, 0, 0);
    EXPECT_EQ(py, 4);
    // Wide rows: byte comparison and the partial last byte.
    BitMatrix wide;
    // 77 columns are nine full bytes and five bits, and also seven periods of 11.
    allocMatrix(&wide, 77, 6);
    // The pattern repeats every 11 in both directions, but there are only six rows, so py is the
    // full height.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 77; ++x) setMatrixBit(&wide, x, y, (x * 7 + y * 3) % 11 < 4);
    findMatrixPeriod(&wide, &px, &py, 1, 1, 0, 0);
    EXPECT_EQ(px, 11);
    EXPECT_EQ(py, 6);
    // One changed cell in the partial last byte is enough to spoil the period of 11, which shows
    // that those bits are compared too.
    setMatrixBit(&wide, 76, 5, !getMatrixBit(&wide, 76, 5));
    findMatrixPeriod(&wide, &px, &py, 1, 1, 0, 0);
    EXPECT_EQ(px, 77);
}

class RepeatSelectionTest : public BasicWeaveTest {};

TEST_F(RepeatSelectionTest, SelectsOneRepeat) {
    setStateWeave({"100100", "010010", "001001", "100100", "010010", "001001"});
    selectWeaveRepeat(0);
    EXPECT_EQ(weaveState.weaveEditState, 1);
    EXPECT_EQ(weaveState.selectionRect[2], 3);
    EXPECT_EQ(weaveState.selectionRect[3], 3);
    EXPECT_EQ(beepCount, 0);
    // Inside a selection: its own origin.
    setStateWeave({"0000000", "0101010", "0000000", "0101010"});
    weaveState.weaveEditState = 1;
    // Leaves out end 0, which would spoil the repeat. From end 1 on the picks read 000000 and
    // 101010, so the repeat is 2 x 2 and the right corner becomes 1 + 2 = 3.
    const int corners[4] = {1, 0, 7, 4};
    std::copy(corners, corners + 4, weaveState.selectionCorners);
    selectWeaveRepeat(0);
    EXPECT_EQ(weaveState.selectionCorners[0], 1);
    EXPECT_EQ(weaveState.selectionCorners[2], 3);
    EXPECT_EQ(weaveState.selectionCorners[3], 2);
}

// A selection in the lifting plan is left: one repeat of the whole weave is
// selected in the weave.
TEST_F(RepeatSelectionTest, LiftingPlanSelectionSelectsTheWeavesRepeat) {
    setStateWeave({"100100", "010010", "001001", "100100", "010010", "001001"});
    ASSERT_TRUE(allocMatrix(&weaveState.liftingPlan, 4, 6));
    weaveState.weaveEditState = 1;
    weaveState.editingWeave = 0;
    // An origin of 1, 1 in the plan: if it were carried over to the weave, the corners would not
    // come out as 0, 0, 3, 3.
    const int corners[4] = {1, 1, 3, 5};
    std::copy(corners, corners + 4, weaveState.selectionCorners);
    selectWeaveRepeat(0);
    EXPECT_EQ(beepCount, 0);
    EXPECT_EQ(weaveState.editingWeave, 1);
    EXPECT_EQ(weaveState.weaveEditState, 1);
    const int want[4] = {0, 0, 3, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(weaveState.selectionCorners[i], want[i]) << i;
    EXPECT_EQ(weaveState.selectionRect[2], 3);
    EXPECT_EQ(weaveState.selectionRect[3], 3);
    // weaveState is a global, so the plan is emptied again.
    weaveState.liftingPlan = BitMatrix();
}

TEST_F(RepeatSelectionTest, Refusals) {
    setStateWeave({"1", "0", "1"});  // one end
    selectWeaveRepeat(0);
    EXPECT_EQ(beepCount, 1);
    // With argument 1 the same refusal is silent, so the count stays at 1.
    selectWeaveRepeat(1);
    EXPECT_EQ(beepCount, 1);
    // 10000 x 10000 is 100,000,000 cells. Only the size fields change and the matrix stays small,
    // so the refusal has to come before cells are read.
    weaveState.ends = weaveState.picks = 10000;  // over 64,000,000 cells
    selectWeaveRepeat(0);
    EXPECT_EQ(beepCount, 2);
    setStateWeave({"10010", "01101", "11000"});  // no repeat either way
    selectWeaveRepeat(0);
    EXPECT_EQ(beepCount, 3);
    EXPECT_EQ(weaveState.weaveEditState, 0);
}

}  // namespace
