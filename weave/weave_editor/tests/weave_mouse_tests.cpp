// Drawing into the weave editor with the mouse: the picture's areas by
// pixel, and press, drag and release through a recording fake of the
// window's hooks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "weave_editor/weave_mouse.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

extern uint8_t fabricModified;

namespace {

constexpr int kHeight = 200;  // window height; cells of 10 x 10 pixels

struct Recorder {
    std::vector<std::pair<int64_t, int64_t>> cells;
    int redraws = 0, redisplays = 0;
};
Recorder rec;

// A 6 x 4 weave, cells of 10 pixels in groups of 4, optionally with a
// 3-shaft draft shown.
void setUpView(bool draft) {
    resetWeaveWorld();
    fabricModified = 0;
    setStateWeave({"000000", "000000", "000000", "000000"});
    cellWidth = cellHeight = 10;
    setWeaveGroupSizes(4, 4, true);
    WeaveDraftState &st = weaveState;
    st.draftVisible = draft ? 1 : 0;
    st.shafts = 3;
    std::free(st.liftingPlan.bits);
    st.liftingPlan.bits = nullptr;
    ASSERT_TRUE(allocMatrix(&st.liftingPlan, 3, 4));
    updateWeaveLayout();
    rec = Recorder{};
    weaveMouseUi.drawCell = [](int64_t c, int64_t r) { rec.cells.emplace_back(c, r); };
    weaveMouseUi.redrawEditor = [] { ++rec.redraws; };
    weaveMouseUi.redisplay = [] { ++rec.redisplays; };
}

// The hit at the middle of picture cell (c, r), with the view scrolled to
// first column c0 and first row r0.
WeavePointerHit at(int c, int r, int c0 = 0, int r0 = 0) {
    return weavePointerAreaAt((c - c0) * 10 + 5, kHeight - (r - r0 + 1) * 10 + 5, c0, r0, kHeight);
}

TEST(WeaveMouse, PointerAreasFollowThePictureLayout) {
    setUpView(true);  // lifting plan columns 10..12, threading rows 10..12
    const struct {
        int c, r, area, col, row, end, pick;
    } cases[] = {
        {0, 0, 0, -1, -1, -1, -1},   {2, 0, 14, 0, -1, 0, -1},    {7, 0, 14, 5, -1, 5, -1},
        {8, 0, 0, -1, -1, -1, -1},   {0, 2, 15, -1, 0, -1, 0},    {0, 5, 15, -1, 3, -1, 3},
        {0, 6, 0, -1, -1, -1, -1},   {2, 2, 1, 0, 0, 0, 0},       {7, 5, 1, 5, 3, 5, 3},
        {8, 2, 0, -1, -1, -1, 0},    {1, 1, 0, -1, -1, -1, -1},   {2, 1, 5, 0, -1, 0, -1},
        {8, 1, 5, 6, -1, -1, -1},    {9, 1, 0, -1, -1, -1, -1},   {1, 2, 6, 0, 0, -1, 0},
        {1, 6, 6, -1, 4, -1, -1},    {1, 7, 0, -1, -1, -1, -1},   {10, 2, 2, 0, 0, -1, 0},
        {12, 5, 2, 2, 3, -1, 3},     {9, 3, 0, -1, -1, -1, 1},    {13, 3, 0, -1, -1, -1, 1},
        {2, 10, 3, 0, 0, 0, -1},     {7, 12, 3, 5, 2, 5, -1},     {2, 9, 0, -1, -1, 0, -1},
        {2, 13, 0, -1, -1, 0, -1},   {5, 6, 0, -1, -1, 3, -1},
    };
    for (const auto &c : cases) {
        const WeavePointerHit h = at(c.c, c.r);
        EXPECT_EQ(h.area, c.area) << c.c << "," << c.r;
        EXPECT_EQ(h.hitCol, c.col) << c.c << "," << c.r;
        EXPECT_EQ(h.hitRow, c.row) << c.c << "," << c.r;
        EXPECT_EQ(h.hitEnd, c.end) << c.c << "," << c.r;
        EXPECT_EQ(h.hitPick, c.pick) << c.c << "," << c.r;
    }
    // Scrolled: the first visible row and column are the strips whatever
    // lies under them.
    EXPECT_EQ(at(3, 3, 1, 3).area, 14);
    EXPECT_EQ(at(3, 3, 3, 1).area, 15);
    EXPECT_EQ(at(4, 4, 3, 3).area, 1);
    // Without the draft the lifting plan and threading are nothing.
    setUpView(false);
    EXPECT_EQ(at(10, 2).area, 0);
    EXPECT_EQ(at(2, 10).area, 0);
    // Outside the window.
    EXPECT_EQ(weavePointerAreaAt(-1, 5, 0, 0, kHeight).area, 0);
    EXPECT_EQ(weavePointerAreaAt(5, kHeight, 0, 0, kHeight).area, 0);
}

TEST(WeaveMouse, LeftDrawsRightClearsAndDragsStayInTheStartArea) {
    setUpView(false);
    EXPECT_TRUE(weaveMousePress(1, 0, at(2, 3)));
    // Along pick 1, out of the weave (margin, right of it) and back.
    for (auto [c, r] : {std::pair{3, 3}, {3, 3}, {4, 3}, {4, 1}, {8, 3}, {9, 3}, {7, 3}, {7, 4}})
        weaveMouseDrag(at(c, r), 0);
    weaveMouseRelease(1, at(7, 4), 0);
    EXPECT_EQ(matrixText(&weaveState.weave), "000000\n111001\n000001\n000000\n");
    // Each cell drawn once, on its own, without repainting the picture.
    EXPECT_EQ(rec.cells, (std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {3, 3}, {4, 3}, {7, 3}, {7, 4}}));
    EXPECT_EQ(rec.redraws, 0);
    EXPECT_EQ(rec.redisplays, 1);
    EXPECT_EQ(fabricModified, 1);
    // Right clears.
    EXPECT_TRUE(weaveMousePress(3, 0, at(3, 3)));
    weaveMouseDrag(at(4, 3), 0);
    weaveMouseRelease(3, at(4, 3), 0);
    EXPECT_EQ(matrixText(&weaveState.weave), "000000\n100001\n000001\n000000\n");
    // A press outside the drawing areas starts nothing; a release over
    // nothing redraws the editor only.
    EXPECT_FALSE(weaveMousePress(1, 0, at(8, 8)));
    EXPECT_TRUE(weaveMousePress(1, 0, at(5, 5)));
    weaveMouseRelease(1, at(8, 8), 0);
    EXPECT_EQ(rec.redraws, 1);
}

TEST(WeaveMouse, PressesThatDoNotDraw) {
    setUpView(false);
    const struct {
        int button;
        unsigned state;
    } cases[] = {{4, 0}, {5, 0}, {0, 0}, {2, 0}, {1, kMouseShift}, {1, kMouseCtrl}};
    for (const auto &c : cases) EXPECT_FALSE(weaveMousePress(c.button, c.state, at(2, 2))) << c.button;
    EXPECT_EQ(matrixText(&weaveState.weave), "000000\n000000\n000000\n000000\n");
    EXPECT_TRUE(rec.cells.empty());
}

TEST(WeaveMouse, CellsOfHiddenColoursAreLeftAlone) {
    setUpView(false);
    weaveState.warpThreadColors[1] = 3;
    weaveState.weftThreadColors[2] = 30;
    weaveState.hiddenColorFlags[3] = weaveState.hiddenColorFlags[30] = 1;
    // Along pick 3 across end 1, down end 5 across pick 2, then onto end 1.
    weaveMousePress(1, 0, at(2, 5));
    for (int c = 3; c <= 7; ++c) weaveMouseDrag(at(c, 5), 0);
    for (int r = 4; r >= 3; --r) weaveMouseDrag(at(7, r), 0);
    weaveMouseDrag(at(3, 3), 0);
    weaveMouseRelease(1, at(3, 3), 0);
    EXPECT_EQ(matrixText(&weaveState.weave), "000000\n000001\n000000\n101111\n");
}

TEST(WeaveMouse, DraftCellsCarryTheirShaftsLifting) {
    setUpView(true);
    WeaveDraftState &st = weaveState;
    // Ends 0 and 3 on shaft 0 (threading row 12), end 1 on shaft 2.
    for (auto [e, s] : {std::pair{0, 0}, {3, 0}, {1, 2}}) st.threading[size_t(e)] = s;
    // A weave cell of end 0 lifts shaft 0 at that pick, and so end 3.
    weaveMousePress(1, 0, at(2, 3));
    weaveMouseRelease(1, at(2, 3), 0);
    EXPECT_EQ(matrixText(&st.weave), "000000\n100100\n000000\n000000\n");
    EXPECT_EQ(getMatrixBit(&st.liftingPlan, 0, 1), 1);
    // A lifting-plan cell: column 12 shows shaft 0 (reversed order), 10 shaft 2.
    weaveMousePress(1, 0, at(10, 4));
    weaveMouseRelease(1, at(10, 4), 0);
    EXPECT_EQ(getMatrixBit(&st.liftingPlan, 2, 2), 1);
    EXPECT_EQ(matrixText(&st.weave), "000000\n100100\n010000\n000000\n");
    // Threading: end 5 on the top row (shaft 0) takes shaft 0's lifting;
    // a right click on that cell unthreads it, elsewhere nothing.
    weaveMousePress(1, 0, at(7, 12));
    weaveMouseRelease(1, at(7, 12), 0);
    EXPECT_EQ(st.threading[5], 0);
    EXPECT_EQ(matrixText(&st.weave), "000000\n100101\n010000\n000000\n");
    weaveMousePress(3, 0, at(7, 11));
    EXPECT_EQ(st.threading[5], 0);
    weaveMousePress(3, 0, at(7, 12));
    EXPECT_EQ(st.threading[5], kUnthreaded);
}

TEST(WeaveMouse, InsertingAndDeletingThreads) {
    const struct {
        int side, direction, position;
        unsigned state;
        const char *weave;
    } cases[] = {
        {0, 1, 1, 0, "10000\n01110\n00011\n"},
        {0, 1, 1, kMouseCtrl, "10000\n00110\n00011\n"},
        {0, 1, 1, kMouseAlt, "11000\n01110\n01011\n"},
        {0, 1, 1, kMouseCtrl | kMouseAlt, "11000\n00110\n01011\n"},
        {0, 1, 3, 0, "10000\n01100\n00111\n"},
        {1, 1, 0, 0, "1000\n1000\n0110\n0011\n"},
        {1, 1, 1, kMouseCtrl | kMouseAlt, "1000\n1001\n0110\n0011\n"},
        {0, -1, 2, 0, "100\n010\n001\n"},
        {1, -1, 1, 0, "1000\n0011\n"},
    };
    for (const auto &c : cases) {
        setUpView(false);
        setStateWeave({"1000", "0110", "0011"});
        EXPECT_TRUE(insertOrDeleteThread(c.side, c.direction, c.position, c.state)) << c.weave;
        EXPECT_EQ(matrixText(&weaveState.weave), c.weave);
        EXPECT_EQ(weaveState.ends, weaveState.weave.width);
        EXPECT_EQ(weaveState.picks, weaveState.weave.height);
    }
}

TEST(WeaveMouse, RefusedThreadChangesRingAndKeepTheWeave) {
    static int bells = 0;
    const struct {
        int side, direction, position;
    } cases[] = {{1, -1, 0}, {0, -1, 1}, {0, 1, 2}, {1, 1, -1}, {2, 1, 0}};
    for (const auto &c : cases) {
        setUpView(false);
        setStateWeave({"10", "01"});
        bells = 0;
        weaveMouseUi.bell = [] { ++bells; };
        EXPECT_FALSE(insertOrDeleteThread(c.side, c.direction, c.position, 0));
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(matrixText(&weaveState.weave), "10\n01\n");
    }
    weaveMouseUi.bell = nullptr;
}

TEST(WeaveMouse, MarginClicksInsertAndDeleteThreads) {
    setUpView(false);
    setStateWeave({"1000", "0110", "0011"});
    updateWeaveLayout();
    // Left under end 1 inserts a copy of it; right left of pick 1 deletes it.
    EXPECT_FALSE(weaveMousePress(1, 0, at(3, 1)));
    EXPECT_EQ(matrixText(&weaveState.weave), "10000\n01110\n00011\n");
    EXPECT_FALSE(weaveMousePress(3, 0, at(1, 3)));
    EXPECT_EQ(matrixText(&weaveState.weave), "10000\n00011\n");
    EXPECT_EQ(rec.redisplays, 2);
    // The cell past the last end adds nothing with the left button.
    updateWeaveLayout();
    weaveMousePress(1, 0, at(7, 1));
    EXPECT_EQ(weaveState.ends, 5);
}

}  // namespace
