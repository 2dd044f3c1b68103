// Weave operations by number: the table, the dispatcher's exits and common
// tail, the rectangle edits with their draft handling, and the shifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

WeaveOpExit run(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }

struct Snapshot {
    std::string weave, plan;
    std::vector<int32_t> threading;
    int ends, picks, shafts;
    bool operator==(const Snapshot &o) const {
        return weave == o.weave && plan == o.plan && threading == o.threading && ends == o.ends && picks == o.picks &&
               shafts == o.shafts;
    }
};
Snapshot snap() {
    const WeaveDraftState &st = weaveState;
    return {matrixText(&st.weave), matrixText(&st.liftingPlan),
            std::vector<int32_t>(st.threading.begin(), st.threading.begin() + st.ends), st.ends, st.picks, st.shafts};
}

// A consistent draft of the weave (threading and lifting plan derived).
void makeDraft(const std::vector<std::string> &rows) {
    setStateWeave(rows);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
}
void makeRandomDraft(int w, int h, int distinct, unsigned seed) {
    BitMatrix m;
    randomColumnWeave(&m, w, h, distinct, seed);
    setStateWeave(&m);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
}
// Every threaded end has its shaft's lifting column (unthreaded ends aside).
bool threadedEndsMatchTheirShafts() {
    const WeaveDraftState &st = weaveState;
    for (int e = 0; e < st.ends; ++e) {
        const int s = st.threading[size_t(e)];
        if (s == kUnthreaded) continue;
        if (s < 0 || s >= st.shafts || s >= st.liftingPlan.width) return false;
        for (int p = 0; p < st.picks; ++p)
            if (getMatrixBit(&st.liftingPlan, s, p) != getMatrixBit(&st.weave, e, p)) return false;
    }
    return true;
}
void select(bool inWeave, int x1, int y1, int x2, int y2) {
    WeaveDraftState &st = weaveState;
    st.editingWeave = inWeave ? 1 : 0;
    st.weaveEditState = inWeave ? 2 : 1;
    st.selectionCorners[0] = x1;
    st.selectionCorners[1] = y1;
    st.selectionCorners[2] = x2;
    st.selectionCorners[3] = y2;
    st.selectionRect[0] = std::min(x1, x2);
    st.selectionRect[1] = std::min(y1, y2);
    st.selectionRect[2] = std::abs(x1 - x2);
    st.selectionRect[3] = std::abs(y1 - y2);
}

class WeaveOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        weaveOpTrace = nullptr;
        maskEditMode = 0;
        weaveSettings.clearDraftingOnCopy = 0;
    }
    void TearDown() override { weaveOpTrace = nullptr; }
};

TEST_F(WeaveOpsTest, TableHoldsEveryNumberOnceWithItsExits) {
    int count = 0;
    const WeaveOperationRow *t = weaveOperationTable(&count);
    ASSERT_EQ(count, 225);
    for (int n = 0; n < count; ++n) {
        EXPECT_EQ(t[n].number, n);
        EXPECT_NE(t[n].handler, nullptr);
        EXPECT_FALSE(weaveOperationExits(t[n]).empty()) << n;
    }
    const struct {
        int n;
        const char *exits;
    } known[] = {{0, "T"}, {1, "D"}, {12, "T B"}, {29, "T BT B"}, {30, "R"}, {60, "J"}, {70, "R J"}, {81, "D R"},
                 {107, "T BT R"}, {224, "R"}};
    for (const auto &k : known) EXPECT_STREQ(t[k.n].exits, k.exits) << k.n;
}

// Every number from -1 to 225 through the dispatcher: the exit is one its row
// allows, and the common tail runs exactly for T and BT, in its order.
TEST_F(WeaveOpsTest, EveryNumberLeavesThroughAnAllowedExitAndTheTailRunsInOrder) {
    int count = 0;
    const WeaveOperationRow *t = weaveOperationTable(&count);
    for (int n = -1; n <= 225; ++n) {
        SCOPED_TRACE(n);
        resetWeaveWorld();
        weaveSettings.clearDraftingOnCopy = 0;
        makeDraft({"1100", "0110", "0011", "1001"});
        threadPositions[0].setGroupBit(3);
        std::vector<std::string> steps;
        weaveOpTrace = &steps;
        const WeaveOpExit e = run(n);
        weaveOpTrace = nullptr;
        if (n >= 0 && n < count) {
            // A row whose module is not built yet leaves as refused.
            std::vector<WeaveOpExit> allowed = weaveOperationExits(t[n]);
            allowed.push_back(weaveOperationRefusal(n));
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), e), allowed.end()) << int(e);
        } else {
            EXPECT_EQ(e, WeaveOpExit::T);
        }
        std::vector<std::string> expected;
        if (e == WeaveOpExit::B || e == WeaveOpExit::BT) expected.push_back("beep");
        if (n == 28) {  // the removal of constant threads runs the full redisplay (18) itself
            expected.push_back("redisplayAll");
            expected.push_back("undoButtons");
        }
        if (e == WeaveOpExit::T || e == WeaveOpExit::BT) {
            if (n != 18) expected.push_back("groupBits");
            if (n == 36) expected.push_back("floatHistogram");  // the marks now show
            expected.push_back(n == 18 ? "redisplayAll" : "redisplayAfterWeaveChange");
            expected.push_back("undoButtons");
            EXPECT_EQ(threadPositions[0].getGroupBit(3), n == 18 ? 1 : 0);
        }
        if (e == WeaveOpExit::D) expected.push_back("redisplayAll");
        if (e == WeaveOpExit::J) expected.push_back("updateConversionControls");
        EXPECT_EQ(steps, expected);
    }
}

TEST_F(WeaveOpsTest, LongFloatReportShowsTheWatchBeforeItIsScheduled) {
    static std::vector<std::string> events;
    events.clear();
    weaveOpsUi.busyCursor = [](int on) { events.push_back("busy " + std::to_string(on)); };
    weaveOpsUi.later = [](int ms, void (*)()) { events.push_back("later " + std::to_string(ms)); };
    run(88);
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "later 50"}));
}

TEST_F(WeaveOpsTest, TailComputesTheFloatHistogramWhileMarksShowOutsideMaskMode) {
    makeDraft({"10", "01"});
    for (int mask : {0, 1}) {
        showFloatMarks = 1;
        maskEditMode = mask;
        std::vector<std::string> steps;
        weaveOpTrace = &steps;
        run(20);
        weaveOpTrace = nullptr;
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "floatHistogram"), mask ? 0 : 1);
    }
}

// Flipping the whole weave reverses the double-weave layout text of the
// side it turns (9 the picks, 10 the ends); a flip inside a selection keeps
// both texts.
TEST_F(WeaveOpsTest, WholeFlipsReverseTheDoubleWeaveLayoutText) {
    const struct {
        int op;
        bool selected;
        const char *warp, *weft;
    } cases[] = {{9, false, "1122", "321"},
                 {10, false, "2211", "123"},
                 {9, true, "1122", "123"},
                 {10, true, "1122", "123"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + (c.selected ? " selected" : " whole"));
        makeDraft({"1100", "0110", "0011", "1001"});
        weaveState.warpLayout = "1122";
        weaveState.weftLayout = "123";
        if (c.selected) select(true, 0, 0, 1, 1);
        run(c.op);
        EXPECT_EQ(weaveState.warpLayout, c.warp);
        EXPECT_EQ(weaveState.weftLayout, c.weft);
    }
}

// Operation 9 without a selection flips the weave and, in draft view, the
// lifting plan; with a weave selection on a consistent draft the shaft mates
// of the selected ends change the same way over the selected picks.
TEST_F(WeaveOpsTest, FlipTopToBottomKeepsTheDraft) {
    makeDraft({"110000", "011000", "001100", "000110"});
    ASSERT_TRUE(weaveState.draftVisible);
    run(9);
    EXPECT_EQ(matrixText(&weaveState.weave), "000110\n001100\n011000\n110000\n");
    EXPECT_TRUE(draftReproducesWeave());

    // Ends 0 and 4 on one shaft: flipping picks 0..1 of end 0 flips them on end 4.
    makeDraft({"10001", "01000", "00100", "10001"});
    ASSERT_EQ(weaveState.threading[0], weaveState.threading[4]);
    select(true, 0, 0, 1, 2);
    run(9);
    EXPECT_EQ(matrixText(&weaveState.weave), "00000\n11001\n00100\n10001\n");
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(WeaveOpsTest, ClearInALiftingPlanSelectionFollowsTheDraftView) {
    for (int draftView : {1, 0}) {
        SCOPED_TRACE(draftView);
        makeDraft({"1010", "0101", "1111", "0000"});
        weaveState.draftVisible = draftView;
        const std::string before = matrixText(&weaveState.weave);
        const int shaft = weaveState.threading[0];
        select(false, shaft, 0, shaft + 1, 4);
        run(2);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(getMatrixBit(&weaveState.liftingPlan, shaft, p), 0);
        if (draftView)
            EXPECT_TRUE(draftReproducesWeave());
        else
            EXPECT_EQ(matrixText(&weaveState.weave), before);
    }
}

TEST_F(WeaveOpsTest, InvertWithoutSelectionExchangesTheFloatLimitPairs) {
    makeDraft({"10", "01"});
    for (int i = 0; i < 64; ++i) floatLimits[i] = i;
    run(0);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(floatLimits[2 * k], 2 * k + 1);
        EXPECT_EQ(floatLimits[2 * k + 1], 2 * k);
    }
    EXPECT_EQ(matrixText(&weaveState.weave), "01\n10\n");
}

// Numbers that change nothing, or ring the bell, outside draft view.
TEST_F(WeaveOpsTest, OperationsThatChangeNothing) {
    const struct {
        int n;
        bool draftView;
        WeaveOpExit exit;
        int bells;
    } cases[] = {{20, true, WeaveOpExit::T, 0},   {85, true, WeaveOpExit::T, 0},  {138, true, WeaveOpExit::T, 0},
                 {139, true, WeaveOpExit::T, 0},  {3, false, WeaveOpExit::T, 0},  {4, false, WeaveOpExit::T, 0},
                 {33, false, WeaveOpExit::T, 0},  {90, false, WeaveOpExit::T, 0}, {116, false, WeaveOpExit::B, 1},
                 {154, false, WeaveOpExit::B, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        makeDraft({"1100", "0110", "0011"});
        weaveState.draftVisible = c.draftView ? 1 : 0;
        const Snapshot before = snap();
        beepCount = 0;
        EXPECT_EQ(run(c.n), c.exit);
        EXPECT_EQ(beepCount, c.bells);
        EXPECT_EQ(snap(), before);
    }
}

// Shift 5 in a lifting-plan selection moves the selected shafts one column to
// the right on the screen, however the lifting plan is drawn.
TEST_F(WeaveOpsTest, ShiftRightInTheLiftingPlanMovesRightOnTheScreen) {
    std::string screen[2];
    for (int stored : {1, 0}) {
        makeDraft({"1000", "0100", "0010", "0001"});
        weaveState.liftPlanInStoredOrder = stored;
        // Column k on the screen is shaft k (stored order) or shaft 3 - k.
        auto shown = [&](int k) { return stored ? k : 3 - k; };
        BitMatrix &plan = weaveState.liftingPlan;
        clearMatrixRect(&plan, 0, 0, 4, 4);
        setMatrixBit(&plan, shown(0), 0, 1);  // one raised cell in screen column 0
        select(false, 0, 0, 4, 4);
        run(5);
        std::string s;
        for (int k = 0; k < 4; ++k) s += char('0' + getMatrixBit(&plan, shown(k), 0));
        screen[stored] = s;
    }
    EXPECT_EQ(screen[1], screen[0]);
    // It moved one column: either way the same single screen step.
    EXPECT_EQ(std::count(screen[1].begin(), screen[1].end(), '1'), 1);
    EXPECT_NE(screen[1], "1000");
}

TEST_F(WeaveOpsTest, ShiftByStepsWithoutSelectionMovesWeaveAndThreading) {
    makeDraft({"1000", "0100", "0010", "0001"});
    const std::vector<int32_t> threading(weaveState.threading.begin(), weaveState.threading.begin() + 4);
    weaveOpFields[188] = 1;
    weaveOpFields[189] = 0;
    run(118);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(weaveState.threading[size_t(j)], threading[size_t((j + 1) % 4)]);
    EXPECT_TRUE(draftReproducesWeave());
    run(21);  // undo
    for (int j = 0; j < 4; ++j) EXPECT_EQ(weaveState.threading[size_t(j)], threading[size_t(j)]);
}

// Shifts without a selection: 5..8 by one and 24..27 by eight. The step
// (dx, dy) rotates the weave so that new (j, i) = old (j + dx, i + dy).
TEST_F(WeaveOpsTest, ShiftOperationsMoveByTheirStepAndDirection) {
    const struct {
        int op, ends, picks;
    } cases[] = {{5, -1, 0}, {6, 1, 0},  {7, 0, 1},  {8, 0, -1},
                 {24, -8, 0}, {25, 8, 0}, {26, 0, 8}, {27, 0, -8}};
    for (const auto &c : cases) {
        std::vector<std::string> rows(18, std::string(12, '0'));
        rows[5][3] = '1';
        setStateWeave(rows);
        auto where = [] {
            for (int p = 0; p < 18; ++p)
                for (int e = 0; e < 12; ++e)
                    if (getMatrixBit(&weaveState.weave, e, p)) return std::make_pair(e, p);
            return std::make_pair(-1, -1);
        };
        const auto [end0, pick0] = where();
        run(c.op);
        EXPECT_EQ(where(), std::make_pair((end0 + c.ends + 24) % 12, (pick0 + c.picks + 18) % 18)) << c.op;
    }
}

// 99 lengthens the runs of raised cells along the rows by one, 100 shortens them.
TEST_F(WeaveOpsTest, RunLengthOperationsGrowAndShrink) {
    const std::pair<int, int> cases[] = {{99, 3 + 5}, {100, 1 + 3}};
    for (const auto &[op, raised] : cases) {
        makeDraft({"0011000000", "0111100000"});
        run(op);
        const std::string m = matrixText(&weaveState.weave);
        EXPECT_EQ(std::count(m.begin(), m.end(), '1'), raised) << op << " " << m;
    }
}

TEST_F(WeaveOpsTest, ViewModesAreExclusive) {
    std::vector<std::pair<int, int>> toggles;
    static std::vector<std::pair<int, int>> *sink;
    sink = &toggles;
    weaveOpsUi.setToggle = [](int slot, int on) { sink->emplace_back(slot, on); };
    run(38);
    EXPECT_EQ(colorByThreads, 1);
    run(156);
    EXPECT_EQ(colorByThreads, 0);
    EXPECT_EQ(layerColorMode, 1);
    run(156);
    EXPECT_EQ(layerColorMode, 0);
    ASSERT_FALSE(toggles.empty());
    EXPECT_EQ(toggles.back(), std::make_pair(544, 0));
}

TEST_F(WeaveOpsTest, SelectAllAndNoSelection) {
    makeDraft({"110", "011"});
    run(48);
    EXPECT_NE(weaveState.weaveEditState, 0);
    EXPECT_EQ(weaveOpFields[43], 3);
    EXPECT_EQ(weaveOpFields[44], 2);
    EXPECT_EQ(weaveState.selectionRect[2], 3);
    run(13);
    EXPECT_EQ(weaveState.weaveEditState, 0);
    EXPECT_EQ(weaveOpFields[43], 0);
}

// Random consistent drafts and random weave selections: every rectangle edit
// and shift leaves the draft consistent, and undo restores the exact state.
TEST_F(WeaveOpsTest, RectangleEditsKeepRandomDraftsConsistentAndUndoExactly) {
    const int ops[] = {0, 2, 9, 10, 14, 15, 16, 17, 203, 5, 6, 7, 8, 24, 25, 26, 27, 99, 100};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        qbase::seedRandom(seed * 77);
        const int w = 8 + int(qbase::qRandom() % 30), h = 8 + int(qbase::qRandom() % 20);
        for (int op : ops) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " op " << op);
            resetWeaveWorld();
            weaveSettings.clearDraftingOnCopy = 0;
            makeRandomDraft(w, h, 2 + int(seed % 6), seed);
            ASSERT_TRUE(draftReproducesWeave());
            qbase::seedRandom(seed * 13 + unsigned(op));
            const int x1 = int(qbase::qRandom() % unsigned(w)), x2 = int(qbase::qRandom() % unsigned(w + 1));
            const int y1 = int(qbase::qRandom() % unsigned(h)), y2 = int(qbase::qRandom() % unsigned(h + 1));
            weaveState.draftVisible = 1;
            if (seed % 3 != 0) select(true, x1, y1, x2 == x1 ? x1 + 1 : x2, y2 == y1 ? y1 + 1 : y2);
            const Snapshot before = snap();
            run(op);
            EXPECT_TRUE(threadedEndsMatchTheirShafts());
            // 99 and 100 rebuild the draft as a second step of their own.
            if (op == 99 || op == 100) continue;
            run(21);
            const Snapshot after = snap();
            EXPECT_EQ(after.weave, before.weave);
            EXPECT_EQ(after.plan, before.plan);
            EXPECT_EQ(after.threading, before.threading);

        }
    }
}

}  // namespace
