// Drawing into the weave editor with the mouse: the picture's areas by
// pixel, and press, drag and release through a recording fake of the
// window's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "simulation/view/view_state.h"
#include "weave_editor/weave_mouse.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "simulation/render/thread_positions.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "weave_editor/level_selector.h"
#include "weave_editor/float_stats.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "shell/messages.h"
#include "shell/units.h"
#include "weave_test_support.h"

extern uint8_t fabricModified;

namespace {

constexpr int kHeight = 200;  // window height; cells of 10 x 10 pixels

struct Recorder {
    std::vector<std::pair<int64_t, int64_t>> cells, redCells;
    int redraws = 0, redisplays = 0;
};
Recorder rec;

// A 6 x 4 weave, cells of 10 pixels in groups of 4, optionally with a
// 3-shaft draft shown.
void setUpView(bool draft) {
    resetWeaveWorld();
    fabricModified = 0;
    maskEditMode = keepRepeatPhase = selectionDragActive = 0;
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
    weaveMouseUi = WeaveMouseUi();
    weaveMouseUi.drawCell = [](int64_t c, int64_t r) { rec.cells.emplace_back(c, r); };
    weaveMouseUi.drawMaskCell = [](int64_t c, int64_t r) { rec.redCells.emplace_back(c, r); };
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
        {2, 13, 0, -1, -1, 0, -1},   {5, 6, 9, 3, -1, 3, -1},
        // Reed row, the lifting plan's margin, the tie-up, the regulator and
        // colour-49 columns; pick-pattern columns of kinds that are off.
        {7, 7, 8, 5, -1, 5, -1},     {8, 7, 0, -1, -1, -1, -1},   {5, 8, 0, -1, -1, 3, -1},
        {10, 1, 7, 0, -1, -1, -1},   {20, 1, 7, 10, -1, -1, -1},  {10, 10, 10, 0, 0, -1, -1},
        {12, 12, 10, 2, 2, -1, -1},  {14, 3, 4, 0, 1, -1, 1},     {15, 5, 18, 0, 3, -1, 3},
        {16, 3, 0, -1, -1, -1, 1},   {14, 6, 0, -1, -1, -1, -1},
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
    // Pick-pattern columns of kinds that are on; kinds 8..10 need kind 7.
    patternKindEnabled[3] = patternKindEnabled[8] = 1;
    EXPECT_EQ(at(16, 3).area, 11);
    EXPECT_EQ(at(21, 3).area, 0);
    patternKindEnabled[7] = 1;
    EXPECT_EQ(at(20, 3).area, 19);
    EXPECT_EQ(at(21, 3).area, 20);
    // Without the draft the lifting plan, threading and tie-up are nothing.
    setUpView(false);
    EXPECT_EQ(at(10, 10).area, 0);
    EXPECT_EQ(at(10, 2).area, 18);  // the colour-49 column, right of the weave's regulator column
    EXPECT_EQ(at(11, 2).area, 0);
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
        bool follows;  // a selection follows the pointer
    } cases[] = {{4, 0, false}, {5, 0, false}, {0, 0, false}, {2, 0, true}, {1, kMouseShift, true}, {1, kMouseCtrl, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(weaveMousePress(c.button, c.state, at(2, 2)), c.follows) << c.button;
        if (c.follows) weaveMouseRelease(c.button, at(2, 2), c.state);
        // A selection of no cells is none; Ctrl leaves the whole weave selected.
        EXPECT_EQ(weaveState.weaveEditState, c.state == kMouseCtrl ? 2 : 0);
    }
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
    // a right click in its column unthreads it, on its own row or another,
    // and the cleared cell is the one of its shaft.
    weaveMousePress(1, 0, at(7, 12));
    weaveMouseRelease(1, at(7, 12), 0);
    EXPECT_EQ(st.threading[5], 0);
    EXPECT_EQ(matrixText(&st.weave), "000000\n100101\n010000\n000000\n");
    weaveMousePress(3, 0, at(7, 12));
    EXPECT_EQ(st.threading[5], kUnthreaded);
    weaveMousePress(1, 0, at(7, 12));
    weaveMouseRelease(1, at(7, 12), 0);
    ASSERT_EQ(st.threading[5], 0);
    rec.cells.clear();
    weaveMousePress(3, 0, at(7, 11));
    EXPECT_EQ(st.threading[5], kUnthreaded);
    EXPECT_EQ(rec.cells, (std::vector<std::pair<int64_t, int64_t>>{{7, 12}}));
    weaveMouseRelease(3, at(7, 11), 0);
    // A right drag along a row unthreads every end it crosses.
    weaveMousePress(3, 0, at(2, 10));
    weaveMouseDrag(at(3, 10), 0);
    weaveMouseRelease(3, at(3, 10), 0);
    EXPECT_EQ(st.threading[0], kUnthreaded);
    EXPECT_EQ(st.threading[1], kUnthreaded);
    EXPECT_EQ(st.threading[3], 0);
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
    // The middle button there makes the ends reach it, as the size field
    // does: the weave editor's title shows the new size.
    const int titles = windowTitleUpdates;
    weaveMousePress(2, 0, at(7, 1));
    EXPECT_EQ(weaveState.ends, 6);
    EXPECT_EQ(weaveState.weave.width, 6);
    EXPECT_GT(windowTitleUpdates, titles);
}

// Presses button over each listed picture cell in turn (dragging between
// them) and releases over the last.
void dragThrough(int button, unsigned state, const std::vector<std::pair<int, int>> &cells) {
    if (!weaveMousePress(button, state, at(cells[0].first, cells[0].second))) return;
    for (size_t i = 1; i < cells.size(); ++i) weaveMouseDrag(at(cells[i].first, cells[i].second), state);
    weaveMouseRelease(button, at(cells.back().first, cells.back().second), state);
}

TEST(WeaveMouse, MiddleAndShiftLeftSelect) {
    // Weave: from end 3 to end 7 gives width 4 (the released cell is the
    // far corner); lifting plan (area columns from liftPlanLeft + 2):
    // corners in stored order.
    const struct {
        int button;
        unsigned state;
        bool liftingPlan;
        std::pair<int, int> from, to;
        int editingWeave, editState;
        int rect[4];
    } cases[] = {
        {2, 0, false, {5, 3}, {9, 6}, 1, 2, {3, 1, 4, 3}},
        {1, kMouseShift, false, {9, 6}, {5, 3}, 1, 2, {3, 1, 4, 3}},
        {2, 0, true, {0, 2}, {2, 4}, 0, 1, {1, 0, 2, 2}},
        {1, kMouseShift, true, {2, 2}, {0, 4}, 0, 1, {1, 0, 2, 2}},
    };
    for (const auto &c : cases) {
        setUpView(true);
        setStateWeave({"0000000000", "0000000000", "0000000000", "0000000000", "0000000000", "0000000000"});
        updateWeaveLayout();
        const int dx = c.liftingPlan ? liftPlanLeft + 2 : 0;
        const std::pair<int, int> from{c.from.first + dx, c.from.second}, to{c.to.first + dx, c.to.second};
        dragThrough(c.button, c.state, {from, {to.first, from.second}, to});
        EXPECT_EQ(weaveState.editingWeave, c.editingWeave);
        EXPECT_EQ(weaveState.weaveEditState, c.editState);
        EXPECT_EQ(std::vector<int>(weaveState.selectionRect, weaveState.selectionRect + 4),
                  std::vector<int>(c.rect, c.rect + 4));
        EXPECT_TRUE(rec.cells.empty());
    }
}

TEST(WeaveMouse, ADroppedSelectionCarriesTheThreadsOnlyWithAlt) {
    for (unsigned state : {0u, kMouseAlt}) {
        SCOPED_TRACE(state);
        setUpView(false);
        setStateWeave({"10000000", "01000000", "10000000", "01000000"});
        updateWeaveLayout();
        WeaveDraftState &st = weaveState;
        st.dobbyWeave = 1;
        weaveSettings.clearDraftingOnCopy = 0;
        for (int e = 0; e < 8; ++e) st.threading[size_t(e)] = e < 2 ? e + 1 : 3;
        // Ends 0..1 over all picks, dropped on ends 4..5.
        st.editingWeave = 1;
        st.weaveEditState = 2;
        const int corners[4] = {0, 0, 2, 4};
        std::copy(corners, corners + 4, st.selectionCorners);
        normalizeWeaveSelection();
        copyWeaveSelection(&dragBuffer, 0);
        dragInWeave = 1;
        const int drop[4] = {4, 0, 6, 4};
        std::copy(drop, drop + 4, dragRect);
        selectionDragActive = 1;
        weaveMouseRelease(1, at(7, 5), state);
        EXPECT_EQ(selectionDragActive, 0);
        const std::vector<int> moved(st.threading.begin() + 4, st.threading.begin() + 6);
        EXPECT_EQ(moved, state ? (std::vector<int>{1, 2}) : (std::vector<int>{3, 3}));
    }
}

TEST(WeaveMouse, ASelectionIsLiftedAndDragged) {
    setUpView(false);
    setStateWeave({"11000000", "10000000", "00000000", "00000000"});
    updateWeaveLayout();
    // Select ends 0..1, picks 0..1; a plain left press at end 4, pick 0
    // dragged to end 8, pick 2 (beyond the weave: clamped) repeats the
    // lifted block over the rectangle it spans.
    dragThrough(2, 0, {{2, 2}, {4, 4}});
    EXPECT_EQ(weaveState.weaveEditState, 2);
    EXPECT_TRUE(weaveMousePress(1, 0, at(6, 2)));
    EXPECT_EQ(selectionDragActive, 1);
    for (auto [c, r] : {std::pair{8, 3}, {10, 4}}) weaveMouseDrag(at(c, r), 0);
    weaveMouseRelease(1, at(10, 4), 0);
    EXPECT_EQ(selectionDragActive, 0);
    EXPECT_EQ(matrixText(&weaveState.weave), "11001111\n10001010\n00000000\n00000000\n");
    // The selection itself stays where it was.
    EXPECT_EQ(std::vector<int>(weaveState.selectionRect, weaveState.selectionRect + 4), (std::vector<int>{0, 0, 2, 2}));
}

TEST(WeaveMouse, CtrlLeftRepeatsTheOriginBlock) {
    setUpView(false);
    setStateWeave({"10110000", "01000000", "00000000", "00000000"});
    // End 3, pick 1: the 4 x 2 block at the origin over the whole weave.
    EXPECT_FALSE(weaveMousePress(1, kMouseCtrl, at(5, 3)));
    EXPECT_EQ(matrixText(&weaveState.weave), "10111011\n01000100\n10111011\n01000100\n");
    // The selection is left set to the whole weave.
    EXPECT_EQ(weaveState.weaveEditState, 2);
    EXPECT_EQ(std::vector<int>(weaveState.selectionRect, weaveState.selectionRect + 4), (std::vector<int>{0, 0, 8, 4}));
    EXPECT_EQ(rec.redraws, 1);
}

TEST(WeaveMouse, StampingRepeatsTheSelection) {
    const struct {
        unsigned state;
        const char *weave;
        size_t drawn;  // only the cells that differ are drawn
    } cases[] = {
        // Radius 1 at end 4, pick 4; radius 2 with Shift.
        {0, "10000000\n01000000\n00000000\n00010100\n00001000\n00010100\n00000000\n00000000\n", 5},
        {kMouseShift, "10000000\n01000000\n00101010\n00010100\n00101010\n00010100\n00101010\n00000000\n", 13},
    };
    for (const auto &c : cases) {
        setUpView(false);
        std::vector<std::string> rows(8, "00000000");
        rows[0] = "10000000", rows[1] = "01000000";
        setStateWeave(rows);
        updateWeaveLayout();
        // The 2 x 2 selection at the origin, then a right press in the weave.
        dragThrough(2, 0, {{2, 2}, {4, 4}});
        rec.cells.clear();
        EXPECT_TRUE(weaveMousePress(3, c.state, at(6, 6)));
        weaveMouseRelease(3, at(6, 6), c.state);
        EXPECT_EQ(matrixText(&weaveState.weave), c.weave);
        EXPECT_EQ(rec.cells.size(), c.drawn);
    }
    // A selection made in the lifting plan still stamps the weave's own
    // cells of that rectangle, never the lifting plan's.
    {
        setUpView(false);
        std::vector<std::string> rows(8, "00000000");
        rows[0] = "10000000", rows[1] = "01000000";
        setStateWeave(rows);
        ASSERT_TRUE(allocMatrix(&weaveState.liftingPlan, 3, 8));
        for (int p = 0; p < 8; ++p)
            for (int k = 0; k < 3; ++k) setMatrixBit(&weaveState.liftingPlan, k, p, 1);
        weaveState.editingWeave = 0;
        weaveState.weaveEditState = 1;
        int *corner = weaveState.selectionCorners;
        corner[0] = 0, corner[1] = 0, corner[2] = 2, corner[3] = 2;
        stampWeaveAt(4, 4, 1);
        EXPECT_EQ(matrixText(&weaveState.weave), cases[0].weave);
        weaveState.editingWeave = 1;
        weaveState.weaveEditState = 0;
    }
    // Nothing without a selection or on a weave under 8 x 8.
    setUpView(false);
    rec.cells.clear();
    stampWeaveAt(2, 2, 1);
    EXPECT_TRUE(rec.cells.empty());
}

TEST(WeaveMouse, ThreadingLineRepeatsOverTheRowsSpanned) {
    setUpView(true);
    setStateWeave({"00000000", "00000000", "00000000", "00000000"});
    WeaveDraftState &st = weaveState;
    st.shafts = 8;
    weaveSettings.leftTieup = 1;  // threading row r is shaft r
    ASSERT_TRUE(allocMatrix(&st.liftingPlan, 8, 4));
    updateWeaveLayout();
    const int base = threadingBase + 2;
    // From end 0 on row 3 to end 7 on row 6: the press and each of the two
    // steps take an undo snapshot.
    const int undoBefore = undoRing.position;
    dragThrough(1, 0, {{2, base + 3}, {5, base + 4}, {9, base + 6}});
    EXPECT_EQ(std::vector<int>(st.threading.begin(), st.threading.begin() + 8),
              (std::vector<int>{3, 4, 5, 6, 3, 4, 5, 6}));
    EXPECT_EQ(undoRing.position - undoBefore, 3);
    // Downwards from end 7 on row 6 to end 2 on row 5: rows 6, 5, 6, 5 ...
    dragThrough(1, 0, {{9, base + 6}, {4, base + 5}});
    EXPECT_EQ(std::vector<int>(st.threading.begin(), st.threading.begin() + 8),
              (std::vector<int>{3, 4, 5, 6, 5, 6, 5, 6}));
    weaveSettings.leftTieup = 0;
}

TEST(WeaveMouse, ReedAndGapRows) {
    setUpView(false);
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    const int reed = weaveState.picks + 3, gap = weaveState.picks + 2;
    // 200 left clicks on end 0 stop at 125 ends in its dent.
    for (int i = 0; i < 200; ++i) weaveMousePress(1, 0, at(2, reed));
    EXPECT_EQ(threadPositions[0].pattern[0], 125);
    // Right takes one away, middle negates; dent 1 (end 2) stays.
    weaveMousePress(3, 0, at(2, reed));
    weaveMousePress(2, 0, at(2, reed));
    EXPECT_EQ(threadPositions[0].pattern[0], -124);
    EXPECT_EQ(threadPositions[0].pattern[1], 3);
    // The gap row repeats a dent entry with left and deletes it with right.
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    weaveMousePress(1, 0, at(4, gap));
    EXPECT_EQ(threadPositions[0].patternCount, 3);
    EXPECT_EQ(threadPositions[0].pattern[2], 3);
    weaveMousePress(3, 0, at(2, gap));
    weaveMousePress(3, 0, at(2, gap));
    EXPECT_EQ(threadPositions[0].patternCount, 1);
    weaveMousePress(3, 0, at(2, gap));  // the last dent stays
    EXPECT_EQ(threadPositions[0].patternCount, 1);
}

TEST(WeaveMouse, ShiftLeftInTheWarpStripCopiesTheEndAfterIt) {
    setUpView(false);
    setStateWeave({"100001", "010001", "001010", "000100"});
    setSpacingText(0, "2 4");
    updateThreadSpacing(0);
    // End 2 (dent 1) is copied right after itself; the dent grows by one.
    weaveMousePress(1, kMouseShift, at(4, 0));
    EXPECT_EQ(matrixText(&weaveState.weave), "1000001\n0100001\n0011010\n0000100\n");
    EXPECT_EQ(threadPositions[0].pattern[1], 5);
    // The last end can be copied as well.
    weaveMousePress(1, kMouseShift, at(8, 0));
    EXPECT_EQ(matrixText(&weaveState.weave), "10000011\n01000011\n00110100\n00001000\n");
}

TEST(WeaveMouse, ShiftInTheThreadingSplitsAndRemovesShafts) {
    static int bells = 0;
    setUpView(true);
    // Ends 0, 2 on shaft 0; ends 1, 3 on shaft 1; end 4 on shaft 2.
    setStateWeave({"101000", "010111", "101011", "010100"});
    WeaveDraftState &st = weaveState;
    for (auto [e, s] : {std::pair{0, 0}, {2, 0}, {1, 1}, {3, 1}, {4, 2}, {5, 2}}) st.threading[size_t(e)] = s;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k) setMatrixBit(&st.liftingPlan, k, p, getMatrixBit(&st.weave, k == 2 ? 4 : k, p));
    updateWeaveLayout();
    weaveMouseUi.bell = [] { ++bells; };
    const int top = threadingBase + 4;  // shaft 0 without LEFT_TIEUP=
    // Shift+left on shaft 0 splits it in two.
    EXPECT_FALSE(weaveMousePress(1, kMouseShift, at(2, top)));
    EXPECT_EQ(st.shafts, 4);
    EXPECT_EQ(bells, 0);
    // Shift+right on a shaft with no twin is refused with the bell.
    updateWeaveLayout();
    const int row = threadingBase + 2 + st.shafts - 1 - st.threading[4];
    EXPECT_FALSE(weaveMousePress(3, kMouseShift, at(6, row)));
    EXPECT_EQ(st.shafts, 4);
    EXPECT_EQ(bells, 1);
    weaveMouseUi.bell = nullptr;
}

// A cell drawn with Alt held takes no undo snapshot of its own: the
// changed mark stays through an undo with nothing to take back and through
// a redo that brings the cell back, and goes where undo or redo come back
// to what was opened or saved. Steps: 'w' the cell drawn, 'i' invert,
// 'u' undo, 'r' redo, 'v' a save.
TEST(WeaveMouse, ACellDrawnWithoutASnapshotKeepsTheChangedMark) {
    const struct {
        const char *steps;
        int modified;
    } cases[] = {{"wu", 1}, {"iwu", 0}, {"ivwur", 1}, {"iwvur", 0}, {"iwvu", 1}};
    for (const auto &c : cases) {
        setUpView(false);
        saveUndoSnapshot();  // the loader's, before the fabric it reads
        setFabricModified(0);
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            case 'w':
                weaveMousePress(1, kMouseAlt, at(2, 3));
                weaveMouseRelease(1, at(2, 3), kMouseAlt);
                break;
            case 'i': runWeaveOperation(nullptr, "0"); break;
            case 'u': runWeaveOperation(nullptr, "21"); break;
            case 'r': runWeaveOperation(nullptr, "185"); break;
            case 'v': setFabricModified(0); break;
            }
        }
        EXPECT_EQ(int(fabricModified), c.modified) << c.steps;
    }
}

TEST(WeaveMouse, PointerStatusByArea) {
    setUpView(true);
    weaveState.warpThreadColors[1] = 2;
    weaveState.weftThreadColors[2] = 27;
    patternKindEnabled[4] = 1;
    const struct {
        int c, r;
        const char *text;
    } cases[] = {
        {3, 4, "   2:C,   3:c"},  {10, 3, "   3,   2"},  {3, 12, "   2,   1"}, {11, 11, "   2,   2"},
        {3, 1, "   2:C"},         {1, 4, "   3:c"},     {3, 0, "   2:C"},     {0, 4, "   3:c"},
        {3, 7, "   2(   1)"},     {0, 0, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(weavePointerStatus(at(c.c, c.r)), c.text) << c.c << "," << c.r;
    // The warp numbered from the right; the tie-up on the left.
    firstWarpThreadRight = 1;
    totalWarpEnds = 6;
    weaveSettings.leftTieup = 1;
    EXPECT_EQ(weavePointerStatus(at(3, 4)), "   5:C,   3:c");
    EXPECT_EQ(weavePointerStatus(at(10, 3)), "   1,   2");
    EXPECT_EQ(fabricPointerStatus(1, 2), "5:C,3:c");
    firstWarpThreadRight = 0;
    totalWarpEnds = 6000;
    weaveSettings.leftTieup = 0;
    EXPECT_EQ(fabricPointerStatus(7, 2), "8:C,3:c");  // end 7 is end 1 of the weave
    // The label is rewritten only when the cell changes.
    forgetWeaveStatusCell();
    int sets = 0;
    for (auto [x, y] : {std::pair{25, 155}, {27, 158}, {21, 151}, {35, 155}, {35, 150}})
        sets += weaveStatusCellChanged(weavePointerAreaAt(x, y, 0, 0, kHeight));
    EXPECT_EQ(sets, 2);
}

TEST(WeaveMouse, PickPatternColumnsAndStrips) {
    static int bells = 0;
    setUpView(true);
    patternKindEnabled[4] = 1;
    selectedLevel = 2;
    const int column = contentWidth + 3;  // kind 4
    auto sequence = [] {
        const PatternRecord &r = patternRecords[4];
        return std::vector<int>(r.sequence.begin(), r.sequence.begin() + r.threadCount);
    };
    // The pattern is made as long as the picks; a left click writes the
    // selected level, Ctrl the run around the pick, Shift inserts after it.
    weaveMousePress(1, 0, at(column, 3));
    EXPECT_EQ(sequence(), (std::vector<int>{0, 2, 0, 0}));
    weaveMousePress(1, kMouseCtrl, at(column, 4));
    EXPECT_EQ(sequence(), (std::vector<int>{0, 2, 2, 2}));
    weaveMousePress(1, kMouseShift, at(column, 2));
    EXPECT_EQ(sequence(), (std::vector<int>{0, 2, 2, 2, 2}));
    // The next press fits the pattern to the picks again before Shift+right
    // takes out the entry of pick 0.
    weaveMousePress(3, kMouseShift, at(column, 2));
    EXPECT_EQ(sequence(), (std::vector<int>{2, 2, 2}));
    // A strip takes the current thread colour of its own side only.
    weaveMouseUi.bell = [] { ++bells; };
    currentColorKind = kThreadColor;
    currentColorIndex = 30;
    weaveMousePress(1, 0, at(3, 0));
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(weaveState.warpThreadColors[1], 0);
    weaveMouseUi.bell = nullptr;
}

TEST(WeaveMouse, LiftingPlanMarginInsertsAndDeletesShafts) {
    setUpView(true);
    WeaveDraftState &st = weaveState;
    // Ends 0..2 on shafts 0..2; lifting-plan columns 0, 1, 2 are 1000, 0100, 0010.
    for (int k = 0; k < 3; ++k) {
        st.threading[size_t(k)] = k;
        setMatrixBit(&st.liftingPlan, k, k, 1);
    }
    // Under picture column liftPlanLeft + 2 (shown first: shaft 2) a left
    // click inserts a copy of shaft 2 at 2, Ctrl clears it; right deletes.
    EXPECT_FALSE(weaveMousePress(1, kMouseCtrl, at(liftPlanLeft + 2, 1)));
    EXPECT_EQ(st.shafts, 4);
    EXPECT_EQ(matrixText(&st.liftingPlan), "1000\n0100\n0001\n0000\n");
    EXPECT_EQ(std::vector<int>(st.threading.begin(), st.threading.begin() + 3), (std::vector<int>{0, 1, 3}));
    updateWeaveLayout();
    EXPECT_FALSE(weaveMousePress(3, 0, at(liftPlanLeft + 2, 1)));  // shaft 3, which carries end 2
    EXPECT_EQ(st.shafts, 3);
    EXPECT_EQ(st.threading[2], kUnthreaded);
    EXPECT_EQ(rec.redisplays, 2);
    // Deleting shaft 0 renumbers: the shafts above move down by one, and
    // end 0 stays on number 0, the former shaft 1.
    ASSERT_TRUE(insertOrDeleteThread(3, -1, 0, 0));
    EXPECT_EQ(st.shafts, 2);
    EXPECT_EQ(std::vector<int>(st.threading.begin(), st.threading.begin() + 3), (std::vector<int>{0, 0, kUnthreaded}));
}

// Which windows are mapped, for the hooks.
bool mappedWindows[32];

TEST(WeaveMouse, DrawingOnTheMaskLeavesTheWeave) {
    setUpView(false);
    setStateWeave({"100000", "000000", "000000", "000000"});
    ASSERT_TRUE(allocMatrix(&floatMarks, 6, 4));
    // Even over a selection the press draws: on the marks, not the weave.
    dragThrough(2, 0, {{2, 2}, {4, 4}});
    ASSERT_EQ(weaveState.weaveEditState, 2);
    showFloatMarks = maskEditMode = 1;
    rec.cells.clear();
    rec.redCells.clear();
    fabricModified = 0;
    dragThrough(1, 0, {{2, 3}, {3, 3}, {4, 3}});
    dragThrough(3, 0, {{3, 3}});
    EXPECT_EQ(matrixText(&floatMarks), "000000\n101000\n000000\n000000\n");
    EXPECT_EQ(matrixText(&weaveState.weave), "100000\n000000\n000000\n000000\n");
    // Every cell drawn into the mask is drawn red, set or cleared.
    EXPECT_EQ(rec.redCells, (std::vector<std::pair<int64_t, int64_t>>{{2, 3}, {3, 3}, {4, 3}, {3, 3}}));
    EXPECT_TRUE(rec.cells.empty());
    showFloatMarks = maskEditMode = 0;
}

TEST(WeaveMouse, ShiftMiddleReleaseRunsTheBandOperation) {
    static std::vector<int> operations;
    const struct {
        unsigned state;
        bool bandWindow;
        std::pair<int, int> from, to;
        size_t runs;
    } cases[] = {
        {kMouseShift, true, {3, 2}, {6, 4}, 1},
        {0, true, {3, 2}, {6, 4}, 0},            // without Shift only the selection
        {kMouseShift, false, {3, 2}, {6, 4}, 0},  // the window is closed
        {kMouseShift, true, {3, 2}, {3, 2}, 0},   // no cells selected
    };
    for (const auto &c : cases) {
        setUpView(false);
        operations.clear();
        std::fill(std::begin(mappedWindows), std::end(mappedWindows), false);
        mappedWindows[22] = c.bandWindow;
        weaveMouseUi.windowMapped = [](int flag) { return mappedWindows[flag]; };
        weaveMouseUi.weaveOperation = [](int n) { operations.push_back(n); };
        EXPECT_TRUE(weaveMousePress(2, c.state, at(c.from.first, c.from.second)));
        weaveMouseDrag(at(c.to.first, c.to.second), c.state);
        weaveMouseRelease(2, at(c.to.first, c.to.second), c.state);
        EXPECT_EQ(operations.size(), c.runs) << c.state << " " << c.bandWindow;
        if (c.runs) {
            EXPECT_EQ(operations[0], 81);
            EXPECT_EQ(std::vector<int>(weaveState.selectionRect, weaveState.selectionRect + 4),
                      (std::vector<int>{1, 0, 3, 2}));
        }
    }
    // A middle press is timed.
    lastMiddlePressTime = 0;
    weaveMousePress(2, 0, at(3, 3));
    weaveMouseRelease(2, at(3, 3), 0);
    EXPECT_GT(lastMiddlePressTime, 0);
}

TEST(WeaveMouse, TheJacquardColourWeaveIsTheStampingSource) {
    setUpView(false);
    setStateWeave(std::vector<std::string>(8, "00000000"));
    updateWeaveLayout();
    // Colour 2's weave, a 2 x 2 diagonal, with the jacquard window open and
    // a design image present.
    WeaveEntry &entry = jacquardAssignment.weaveEntries[2];
    ASSERT_TRUE(allocMatrix(&entry.matrix, 2, 2));
    setMatrixBit(&entry.matrix, 0, 0, 1);
    setMatrixBit(&entry.matrix, 1, 1, 1);
    designImage.currentColor = 2;
    designImage.width = designImage.height = designImage.bytesPerRow = 8;
    designImage.pixels.assign(64, 0);
    std::fill(std::begin(mappedWindows), std::end(mappedWindows), false);
    weaveMouseUi.windowMapped = [](int flag) { return mappedWindows[flag]; };
    EXPECT_EQ(jacquardStampWeave(), nullptr);
    mappedWindows[9] = true;
    ASSERT_EQ(jacquardStampWeave(), &entry.matrix);
    // No selection is needed: the colour's weave repeats from the origin.
    stampWeaveAt(4, 4, 1);
    EXPECT_EQ(matrixText(&weaveState.weave),
              "00000000\n00000000\n00000000\n00010100\n00001000\n00010100\n00000000\n00000000\n");
    // Without a design image the selection is the source again (none here).
    designImage.pixels.clear();
    EXPECT_EQ(jacquardStampWeave(), nullptr);
    entry.matrix = BitMatrix();
}

std::string tail(const std::string &s, const char *message) {
    const std::string head = message ? message : "";
    return s.rfind(head, 0) == 0 ? s.substr(head.size()) : "(no " + head + ") " + s;
}

TEST(WeaveMouse, PickPatternStatusShowsTheLevelsValues) {
    setUpView(true);
    FabricProperties &fp = fabricProperties;
    fp.weftDensity = 200;
    fp.varWeftDensityValues[1] = 1.25f;
    fp.varLoomSpeedValues[1] = 450;
    fp.varPileHeightValues[1] = 2.54f;
    for (int kind : {3, 5, 8}) {
        patternKindEnabled[kind] = 1;
        PatternRecord &r = patternRecords[kind];
        r.sequence = {0, 0, 1, 0};
        r.threadCount = 4;
    }
    patternKindEnabled[7] = 1;
    const int saved = setupValues[SK_METRIC_SYSTEM].i[0];
    const struct {
        int kind, metric, message;
        const char *text;
    } cases[] = {
        {3, 1, 597, "    3: b (250.00 / 10 cm)"},
        {3, 0, 597, "    3: b (635.00 / 10 in)"},
        {5, 1, 599, "    3: b 450 RPM"},
        {8, 1, 601, "    3: b 2.54 mm"},
        {8, 0, 601, "    3: b 0.10 in"},
    };
    for (const auto &c : cases) {
        setupValues[SK_METRIC_SYSTEM].i[0] = c.metric;
        const int column = contentWidth + c.kind - 1;
        EXPECT_EQ(tail(weavePointerStatus(at(column, 4)), message(c.message)), c.text) << c.kind;
    }
    setupValues[SK_METRIC_SYSTEM].i[0] = saved;
}

TEST(WeaveMouse, StatusOfTheDesignImageAndTheBlanket) {
    setUpView(false);
    // No conversion made the maps: the image is the weave.
    const int xLength = xExpansionLength, yLength = yExpansionLength;
    xExpansionLength = yExpansionLength = 0;
    DesignImage &im = designImage;
    im.imageType = 1;
    im.width = im.bytesPerRow = 6;
    im.height = 4;
    im.pixels.assign(24, 0);
    im.pixels[2 * 6 + 1] = 7;  // under end 1, pick 2
    im.designColorCount = 3;
    im.colorOrder[0][0] = 0, im.colorOrder[0][1] = 9, im.colorOrder[0][2] = 7;
    im.colorOrderSet = 1;
    const std::string suffix = std::string(" ") + (message(492) ? message(492) : "") + ":2x2 " +
                               (message(58) ? message(58) : "") + ":003";
    EXPECT_EQ(weavePointerStatus(at(3, 4)), "   2:A,   3:a");
    designImageInWeave = 1;
    EXPECT_EQ(weavePointerStatus(at(3, 4)), "   2:A,   3:a" + suffix);
    EXPECT_EQ(fabricPointerStatus(7, 6), "8:A,7:a" + suffix);
    // A colour outside the order keeps its own number.
    im.pixels[2 * 6 + 1] = 4;
    EXPECT_EQ(designImageStatusSuffix(1, 2).substr(suffix.size() - 3), "005");
    // An image of another size adds nothing.
    im.width = 5;
    EXPECT_EQ(designImageStatusSuffix(1, 2), "");
    designImageInWeave = 0;
    xExpansionLength = xLength, yExpansionLength = yLength;
    // While the fabric is a weft blanket the status names the blanket's
    // cell, by whole warp and weft repeats.
    patternRecords[0].threadCount = 4;
    patternRecords[1].threadCount = 10;
    weaveState.ends = 12;  // a blanket of 3 x 3 cells
    weaveState.picks = 30;
    weaveMouseUi.blanketCurrent = [] { return true; };
    EXPECT_EQ(fabricPointerStatus(9, 25), "3//3");
    EXPECT_EQ(fabricPointerStatus(0, 0), "1//1");
    // The blanket's next repeat names its cells again.
    EXPECT_EQ(fabricPointerStatus(weaveState.ends + 9, weaveState.picks + 25), "3//3");
}

}  // namespace

// A right click on the cloth centres the editor on the crossing: the scroll
// values are end and pick less half the scroll bars' sliders (the visible
// cells plus one), never below 0.
TEST(WeaveMouse, CentringTheEditorOnACrossing) {
    setUpView(false);
    setStateWeave(std::vector<std::string>(60, std::string(60, '0')));
    updateWeaveLayout();
    struct Case {
        int end, pick, width, height, x, y;
    } cases[] = {
        {30, 30, 105, 85, 24, 25},  // sliders 12 and 10
        {30, 30, 95, 75, 25, 26},   // sliders 11 and 9
        {3, 2, 105, 85, 0, 0},      // near the origin
    };
    for (const Case &c : cases) {
        int x = -1, y = -1;
        weaveCentreScroll(c.end, c.pick, c.width, c.height, &x, &y);
        EXPECT_EQ(x, c.x) << c.width;
        EXPECT_EQ(y, c.y) << c.height;
    }
}
