// The insert panel's operations run by number through the dispatcher: empty
// threads, block repeat, multiplication and deletion on both sides, with the
// colours, grouping and selection they carry; the deletion of selected
// threads, the block repeat over a second rectangle and the panel controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

// Hands the number to the dispatcher as decimal text with no widget behind it, and returns the way
// the operation left. Several tests ignore that value and judge by the weave alone.
WeaveOpExit runInsertOps(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }

// Threads u v w x as columns (warp) or rows (weft) of three cells; an
// inserted thread is empty (e).
const std::map<std::string, char> kThreadNames = {{"100", 'u'}, {"010", 'v'}, {"001", 'w'}, {"111", 'x'}, {"000", 'e'}};
// Each string is a pick, so the weft side lists the four threads as they are, while the warp side
// spells them down the columns: the first characters of 1001, 0101 and 0011 give 100, which is u.
// Both sides then hold the same threads in the same order, and one expected text serves for both.
void makeUVWX(int side) {
    if (side == 1)
        setStateWeave({"1001", "0101", "0011"});
    else
        setStateWeave({"100", "010", "001", "111"});
}
// Reads the first three cells of each thread along the chosen side and looks them up in the table.
// A pattern that is not listed becomes '?', so a damaged thread shows at its place in the compared
// text.
std::string threadNames(int side) {
    const WeaveDraftState &st = weaveState;
    std::string names;
    const int count = side == 1 ? st.ends : st.picks;
    for (int t = 0; t < count; ++t) {
        std::string cells;
        for (int i = 0; i < 3; ++i)
            cells += char('0' + (side == 1 ? getMatrixBit(&st.weave, t, i) : getMatrixBit(&st.weave, i, t)));
        const auto it = kThreadNames.find(cells);
        names += it == kThreadNames.end() ? '?' : it->second;
    }
    return names;
}
// Positions count from 1: a single insert at 3 in uvwx gives uvewx. Mode 0 inserts empty threads,
// 1 repeats the block, 2 multiplies each thread and 3 deletes. Side 1 is the warp and 0 the weft,
// the reverse of the index that the spacing and thread position helpers use, where 1 is the weft.
void panel(int side, int mode, int position, int count, int repeat = 1) {
    insertSide = side;
    insertMode = mode;
    weaveOpFields[37] = position;
    weaveOpFields[38] = count;
    weaveOpFields[144] = repeat;
}
// The sequence is resized first so that the copy has room. A failed ASSERT here leaves only this
// helper, and the calling test goes on.
void setColoursInsertOps(int record, const std::vector<uint8_t> &c) {
    ASSERT_TRUE(resizeThreadColorSequence(record, int(c.size())));
    std::copy(c.begin(), c.end(), patternRecords[record].sequence.begin());
}
// Cuts the sequence at threadCount, so the comparison also checks the number of threads in the
// pattern.
std::vector<uint8_t> coloursInsertOps(int record) {
    const PatternRecord &r = patternRecords[record];
    return {r.sequence.begin(), r.sequence.begin() + r.threadCount};
}
// The text alone is not what the tests look at: updateThreadSpacing has to follow it before the
// group bits are read.
void setWeftGroupingInsertOps(const char *text) {
    setSpacingText(1, text);
    updateThreadSpacing(1);
}
// A bit of 1 joins a thread to the one before it, and 0 starts a new group. Four picks grouped 1 2
// 1 therefore read 0 0 1 0.
std::vector<int> groupBits(int side, int count) {
    std::vector<int> b;
    for (int t = 0; t < count; ++t) b.push_back(threadPositions[side].getGroupBit(t));
    return b;
}

class InsertOpsTest : public ::testing::Test {
protected:
    // Also called by hand inside tests, between the cases of a table or the halves of a test, so
    // whatever one case changes and the next relies on has to be put back here.
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        insertOpsUi = InsertOpsUi();
        insertPanelTexts.clear();
        lastInsertError = 0;
        insertColorsFromText = insertGroupsFromText = insertDensityFromText = 0;
        // These fields hold the position and count (37, 38) and the two rectangles (39 to 50), so
        // no case starts with the numbers of another.
        for (int e = 37; e <= 50; ++e) weaveOpFields[e] = 0;
        weaveOpFields[144] = 1;
        beepCount = 0;
    }
};

// Every mode on both sides over u v w x.
TEST_F(InsertOpsTest, ModesOnBothSides) {
    // The repeat number means different things in the two modes. Repeating the block u v three
    // times adds three copies to the one already there, so uv stands four times, while multiplying
    // by three leaves three of each thread in all. A count that runs past the last thread is cut:
    // five from position 3 of four takes w and x.
    const struct {
        const char *name;
        int mode, position, count, repeat;
        const char *expected;
    } cases[] = {
        {"repeat block u v three times", 1, 1, 2, 3, "uvuvuvuvwx"},
        {"multiply u v three times", 2, 1, 2, 3, "uuuvvvwx"},
        {"multiply by 1 does nothing", 2, 1, 2, 1, "uvwx"},
        {"repeat block w x once", 1, 3, 5, 1, "uvwxwx"},
        {"insert inside", 0, 3, 1, 1, "uvewx"},
        {"insert beyond the last appends", 0, 9, 2, 1, "uvwxee"},
        {"insert nothing", 0, 2, 0, 1, "uvwx"},
        {"delete v w", 3, 2, 2, 1, "ux"},
        {"delete beyond the end refused", 3, 5, 2, 1, "uvwx"},
    };
    for (int side : {1, 0})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (side ? " (ends)" : " (picks)"));
            // Must come before the weave is made, as it resets the whole weave state.
            SetUp();
            makeUVWX(side);
            panel(side, c.mode, c.position, c.count, c.repeat);
            runInsertOps(81);
            EXPECT_EQ(threadNames(side), c.expected);
        }
}

TEST_F(InsertOpsTest, ThreeEmptyEndsAtPositionOneAreUnthreadedAndSelected) {
    // Starts at a size that differs from the expected 3 by 6, so the checks at the end can only
    // pass if the operation filled the buffer anew.
    allocMatrix(&dragBuffer, 2, 2);
    BitMatrix old;
    randomMatrix(&old, 10, 6, 11);
    setStateWeave(&old);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    // Copied before the insert, because the ten old ends are then expected unchanged three places
    // further on.
    const std::vector<int32_t> threading(weaveState.threading.begin(), weaveState.threading.begin() + 10);
    panel(1, 0, 1, 3);
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::D);
    // Has to stop the test on failure, since the loops below index ends up to 12.
    ASSERT_EQ(weaveState.ends, 13);
    for (int p = 0; p < 6; ++p) {
        for (int e = 0; e < 3; ++e) EXPECT_EQ(getMatrixBit(&weaveState.weave, e, p), 0);
        for (int e = 0; e < 10; ++e) EXPECT_EQ(getMatrixBit(&weaveState.weave, e + 3, p), getMatrixBit(&old, e, p));
    }
    for (int e = 0; e < 3; ++e) EXPECT_EQ(weaveState.threading[size_t(e)], kUnthreaded);
    for (int e = 0; e < 10; ++e) EXPECT_EQ(weaveState.threading[size_t(e + 3)], threading[size_t(e)]);
    EXPECT_NE(weaveState.weaveEditState, 0);
    EXPECT_EQ(std::vector<int>(weaveState.selectionRect, weaveState.selectionRect + 4), (std::vector<int>{0, 0, 3, 6}));
    // Fields 39 and 40 hold the first end and pick counted from 1, 41 and 42 the ones just past
    // the last, and 43 and 44 the size. Three ends over six picks give 1 1, 4 7 and 3 6.
    EXPECT_EQ(std::vector<int>(weaveOpFields + 39, weaveOpFields + 45), (std::vector<int>{1, 1, 4, 7, 3, 6}));
    // Selected as a typed selection is: the new ends are lifted for a drag.
    EXPECT_EQ(dragBuffer.width, 3);
    EXPECT_EQ(dragBuffer.height, 6);
}

TEST_F(InsertOpsTest, ColoursAndGroupingFollowTheThreads) {
    // Weft a b c d grouped 1 2 1: block a b repeated twice.
    makeUVWX(0);
    // Colours 25 to 28 are the letters a to d.
    setColoursInsertOps(1, {25, 26, 27, 28});
    setWeftGroupingInsertOps("1 2 1");
    insertColorsFromText = insertGroupsFromText = 1;
    panel(0, 1, 1, 2, 2);
    runInsertOps(81);
    EXPECT_EQ(threadNames(0), "uvuvuvwx");
    EXPECT_EQ(coloursInsertOps(1), (std::vector<uint8_t>{25, 26, 25, 26, 25, 26, 27, 28}));
    // The pick w was joined to v before the repeat and is still joined to the last copy of v, at
    // index 6. The copies themselves start groups of their own.
    EXPECT_EQ(groupBits(1, 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));

    // Two picks inserted at position 2 from the texts: colours C D, one group.
    SetUp();
    makeUVWX(0);
    setColoursInsertOps(1, {25, 26, 27, 28});
    setWeftGroupingInsertOps("1");
    insertColorsFromText = insertGroupsFromText = 1;
    // A count before each letter: one pick of C and one of D, which become colours 27 and 28 at
    // the inserted places. The group text 2 below makes the same two picks one group, bits 0 and
    // 1.
    insertPanelTexts[153] = "1C1D";
    insertPanelTexts[155] = "2";
    panel(0, 0, 2, 2);
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::D);
    EXPECT_EQ(threadNames(0), "ueevwx");
    EXPECT_EQ(coloursInsertOps(1), (std::vector<uint8_t>{25, 27, 28, 26, 27, 28}));
    EXPECT_EQ(groupBits(1, 6), (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

TEST_F(InsertOpsTest, ColourTextWithoutColoursRefusesWithNothingChanged) {
    makeUVWX(0);
    setColoursInsertOps(1, {25, 26, 27, 28});
    insertColorsFromText = 1;
    insertPanelTexts[153] = "";
    panel(0, 0, 2, 2);
    // The exit R does not by itself mean a refusal, as operation 76 also leaves by it after
    // changing the weave. The weave and the colours are therefore compared too.
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::R);
    EXPECT_EQ(threadNames(0), "uvwx");
    EXPECT_EQ(coloursInsertOps(1), (std::vector<uint8_t>{25, 26, 27, 28}));
}

TEST_F(InsertOpsTest, DeletionByWeftColourLetter) {
    setStateWeave({"100", "010", "001", "111", "110", "011"});
    setColoursInsertOps(1, {25, 26, 25, 26, 27, 26});
    insertColorsFromText = 1;
    insertPanelTexts[380] = "B";
    // The range covers picks 1 to 4, coloured a b a b. Picks 2 and 4 go, while pick 6 is also b
    // but lies outside the range and stays.
    panel(0, 3, 1, 4);
    runInsertOps(81);
    EXPECT_EQ(matrixText(&weaveState.weave), "100\n001\n110\n011\n");
    EXPECT_EQ(coloursInsertOps(1), (std::vector<uint8_t>{25, 25, 27, 26}));
    // A range without colour b changes nothing.
    panel(0, 3, 3, 1);
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::R);
    EXPECT_EQ(weaveState.picks, 4);
}

TEST_F(InsertOpsTest, FirstKeptPickInsideAGroupShowsMessage807) {
    setStateWeave({"100", "010", "001", "111", "110", "011"});
    setWeftGroupingInsertOps("2");
    insertGroupsFromText = 1;
    // The group text 2 repeats over all six picks as 0 1 0 1 0 1. Without pick 1 the weave would
    // begin with the second pick of a group, so the deletion is refused. Taking picks 1 and 2
    // removes a whole group and is accepted.
    panel(0, 3, 1, 1);
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::R);
    EXPECT_EQ(lastInsertError, 807);
    EXPECT_EQ(weaveState.picks, 6);
    panel(0, 3, 1, 2);
    runInsertOps(81);
    EXPECT_EQ(weaveState.picks, 4);
    EXPECT_EQ(groupBits(1, 4), (std::vector<int>{0, 1, 0, 1}));
}

// Deleting every thread is refused before colours or grouping change.
TEST_F(InsertOpsTest, DeletingEveryThreadLeavesColoursAndGroupingAsTheyWere) {
    setStateWeave({"100", "010", "001"});
    setColoursInsertOps(1, {25, 26, 27});
    setWeftGroupingInsertOps("3");
    // Read back before the operation, so the later comparison is with the text as it stood and not
    // with an assumed form of it.
    const std::string spacing = getSpacingText(1);
    insertColorsFromText = insertGroupsFromText = 1;
    panel(0, 3, 1, 3);
    EXPECT_EQ(runInsertOps(81), WeaveOpExit::R);
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(weaveState.picks, 3);
    EXPECT_EQ(coloursInsertOps(1), (std::vector<uint8_t>{25, 26, 27}));
    EXPECT_EQ(groupBits(1, 3), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(getSpacingText(1), spacing);
}

TEST_F(InsertOpsTest, WarpEndsOnBothSidesKeepThePanelSettings) {
    BitMatrix old;
    randomMatrix(&old, 20, 4, 3);
    setStateWeave(&old);
    // Values that differ from what an insert of empty ends needs (weft side, multiply, 5, 7), so
    // the checks at the end show that they were put back after the two inserts.
    panel(0, 2, 5, 7, 3);
    std::vector<std::string> steps;
    weaveOpTrace = &steps;
    EXPECT_EQ(addWarpEndsBothSides(4), 8);
    // The trace points at a local vector and has to be cleared before that vector goes out of
    // scope.
    weaveOpTrace = nullptr;
    // Both inserts are operation 81, each with its redisplay of every view.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "redisplayAll"), 2);
    ASSERT_EQ(weaveState.ends, 28);
    // The old ends 0 to 19 now stand at 4 to 23, with four empty ends on either side of them. The
    // old matrix is read only inside that range.
    for (int p = 0; p < 4; ++p)
        for (int e = 0; e < 28; ++e)
            EXPECT_EQ(getMatrixBit(&weaveState.weave, e, p), e < 4 || e >= 24 ? 0 : getMatrixBit(&old, e - 4, p));
    EXPECT_EQ(insertSide, 0);
    EXPECT_EQ(insertMode, 2);
    EXPECT_EQ(weaveOpFields[37], 5);
    EXPECT_EQ(weaveOpFields[38], 7);
    // Unlike a plain insert of empty ends, this leaves nothing selected.
    EXPECT_EQ(weaveState.weaveEditState, 0);
}

// The far corner is the first end and pick outside the selection: 1, 0 with size 2 by 4 gives
// corners 1, 0, 3, 4. The corners have to be set before normalizeWeaveSelection works on them.
void selectInsertOps(int x, int y, int w, int h) {
    WeaveDraftState &st = weaveState;
    st.editingWeave = 1;
    st.weaveEditState = 1;
    const int c[4] = {x, y, x + w, y + h};
    std::copy(c, c + 4, st.selectionCorners);
    normalizeWeaveSelection();
}

TEST_F(InsertOpsTest, DeleteSelectedEndsAndPicks) {
    // Operation 191 deletes the selected ends and 192 the selected picks, across the whole weave
    // even when the selection covers only part of their length. The weft colours lose the deleted
    // picks only when the selection spans the full width: picks 2 and 3 over four ends leave 25
    // and 28, but over two ends all four colours stay. Selecting every thread is refused with a
    // beep.
    const struct {
        int op, x, y, w, h;
        WeaveOpExit exit;
        const char *weave;
        std::vector<uint8_t> weftColours;
    } cases[] = {
        {191, 1, 0, 2, 4, WeaveOpExit::T, "11\n01\n01\n11\n", {25, 26, 27, 28}},
        {191, 0, 0, 4, 4, WeaveOpExit::BT, "1001\n0101\n0011\n1111\n", {25, 26, 27, 28}},
        {192, 0, 1, 4, 2, WeaveOpExit::T, "1001\n1111\n", {25, 28}},
        {192, 1, 1, 2, 2, WeaveOpExit::T, "1001\n1111\n", {25, 26, 27, 28}},
        {192, 0, 0, 4, 4, WeaveOpExit::BT, "1001\n0101\n0011\n1111\n", {25, 26, 27, 28}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        SetUp();
        setStateWeave({"1001", "0101", "0011", "1111"});
        setColoursInsertOps(1, {25, 26, 27, 28});
        selectInsertOps(c.x, c.y, c.w, c.h);
        EXPECT_EQ(runInsertOps(c.op), c.exit);
        EXPECT_EQ(matrixText(&weaveState.weave), c.weave);
        EXPECT_EQ(coloursInsertOps(1), c.weftColours);
        EXPECT_EQ(beepCount, c.exit == WeaveOpExit::BT ? 1 : 0);
    }
}

TEST_F(InsertOpsTest, DeletedSelectionMovesOnToTheFollowingThreads) {
    const struct {
        int op, x, y, w, h;
        // The corners are again exclusive at the far side. In the last case ends 2 and 3 go and
        // only 0 and 1 remain, so the selection moves back to end 1, with corners 1 to 2.
        int editState, corners[4];
    } cases[] = {
        {191, 1, 0, 2, 4, 1, {1, 0, 2, 4}},  // ends 1, 2 go: end 3 moves in and is selected
        {191, 0, 0, 1, 4, 1, {0, 0, 1, 4}},
        {192, 0, 1, 4, 2, 1, {0, 1, 4, 2}},
        {191, 2, 0, 2, 4, 1, {1, 0, 2, 4}},  // the last ends went: the selection keeps to the weave
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        SetUp();
        setStateWeave({"1001", "0101", "0011", "1111"});
        selectInsertOps(c.x, c.y, c.w, c.h);
        EXPECT_EQ(runInsertOps(c.op), WeaveOpExit::T);
        EXPECT_EQ(weaveState.weaveEditState, c.editState);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(weaveState.selectionCorners[k], c.corners[k]) << k;
    }
}

TEST_F(InsertOpsTest, BlockRepeatedOverASecondRectangle) {
    setStateWeave({"10000", "01000", "00000"});
    int *f = weaveOpFields;
    f[39] = 1, f[40] = 1, f[43] = 2, f[44] = 2;  // the source block
    f[45] = 2, f[46] = 2, f[49] = 9, f[50] = 9;  // over the rest, cut at the edges
    // The source 10 over 01 is laid from end 2 and pick 2. The size of 9 is cut to the four ends
    // and two picks left there, which gives 1010 and 0101 behind an untouched first end.
    EXPECT_EQ(runInsertOps(76), WeaveOpExit::R);
    EXPECT_EQ(matrixText(&weaveState.weave), "10000\n01010\n00101\n");
}

// Kept outside the test so that the handlers can reach it without a capture. Managed slots go in
// under their own number, sensitivity under the slot plus 1000 and the repeat entry under 144.
std::map<int, int> shown;
TEST_F(InsertOpsTest, PanelControlsFollowModeAndSide) {
    weaveOpsUi.manage = [](int s, int on) { shown[s] = on; };
    weaveOpsUi.setSensitive = [](int s, int on) { shown[1000 + s] = on; };
    insertOpsUi.showRepeatEntry = [](int on) { shown[144] = on; };
    const struct {
        int op, side;
        std::map<int, int> expected;
    } cases[] = {
        {77, 1, {{154, 1}, {155, 1}, {379, 0}, {380, 0}, {381, 0}, {144, 0}, {1153, 1}}},
        {129, 1, {{154, 1}, {379, 0}, {381, 1}, {144, 1}, {1153, 0}}},
        {130, 1, {{154, 0}, {155, 0}, {381, 1}, {144, 1}}},
        {78, 0, {{154, 1}, {379, 1}, {380, 1}, {381, 0}, {979, 1}, {980, 1}}},
    };
    insertColorsFromText = 1;
    patternKindEnabled[3] = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        // Cleared for each case so that a value left by the operation before cannot satisfy an
        // expectation.
        shown.clear();
        insertSide = c.side;
        runInsertOps(c.op);
        // A slot that no handler was called for reads as 0 here, so an expected 1 needs a real
        // call.
        for (const auto &[s, on] : c.expected) EXPECT_EQ(shown[s], on) << s;
    }
}

}  // namespace

namespace {

// While the insert window is open every draw of a selection gives it the
// selection's position and count; without a selection what the user typed
// stays.
TEST_F(InsertOpsTest, EverySelectionDrawFillsTheInsertFields) {
    setStateWeave({"1001", "0101", "0011", "1111"});
    // Only window 22 answers as mapped, which makes the draws below count as made with the insert
    // window open.
    weaveOpsUi.windowMapped = [](int w) { return w == 22 ? 1 : 0; };
    insertSide = 1;
    weaveOpFields[37] = 4;
    weaveOpFields[38] = 3;
    drawWeaveSelection(0, 0, 100);
    EXPECT_EQ(weaveOpFields[37], 4);
    EXPECT_EQ(weaveOpFields[38], 3);
    selectInsertOps(1, 0, 2, 4);
    drawWeaveSelection(0, 0, 100);
    // The selection starts at end index 1, shown as position 2 because the panel counts from 1.
    EXPECT_EQ(weaveOpFields[37], 2);
    EXPECT_EQ(weaveOpFields[38], 2);
    // Stands for a count typed over a live selection: the next draw puts the selection's own count
    // of 2 back.
    weaveOpFields[38] = 5;
    drawWeaveSelection(0, 0, 100);
    EXPECT_EQ(weaveOpFields[38], 2);
    // The other side reads the selection's picks.
    insertSide = 0;
    drawWeaveSelection(0, 0, 100);
    EXPECT_EQ(weaveOpFields[37], 1);
    EXPECT_EQ(weaveOpFields[38], 4);
}

}  // namespace
