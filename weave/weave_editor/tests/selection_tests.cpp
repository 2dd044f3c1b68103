// The weave selection: its fields, the aligned copy, the paste from an
// origin, the drop in phase, and the hidden-colour rule of paste and drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "weave_test_support.h"

namespace {

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        keepRepeatPhase = 0;
        dragInWeave = 1;
        weaveSettings.clearDraftingOnCopy = 0;
        weaveState.liftPlanInStoredOrder = 1;
    }
};

void blankWeave(int w, int h) {
    setStateWeave(std::vector<std::string>(size_t(h), std::string(size_t(w), '0')));
}
void selectWeave(int x1, int y1, int x2, int y2) {
    WeaveDraftState &st = weaveState;
    st.editingWeave = 1;
    st.weaveEditState = 2;
    st.selectionCorners[0] = x1;
    st.selectionCorners[1] = y1;
    st.selectionCorners[2] = x2;
    st.selectionCorners[3] = y2;
    normalizeWeaveSelection();
}

TEST_F(SelectionTest, CornersGiveRectangleAndFields) {
    blankWeave(12, 12);
    selectWeave(7, 3, 2, 9);
    const int *r = weaveState.selectionRect;
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{2, 3, 5, 6}));
    drawWeaveSelection(0, 0, 200);
    EXPECT_EQ(std::vector<int>(weaveOpFields + 39, weaveOpFields + 45), (std::vector<int>{3, 4, 8, 10, 5, 6}));
    // Corners beyond the weave are brought back to it.
    selectWeave(20, 0, 3, 30);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{3, 0, 9, 12}));
}

TEST_F(SelectionTest, OutlineIsAGridOfLinesOverTheSelectedCells) {
    blankWeave(10, 10);
    selectWeave(1, 1, 3, 2);
    static std::vector<std::vector<int>> lines;
    lines.clear();
    weaveOpsUi.drawSelectionLine = [](int x1, int y1, int x2, int y2) { lines.push_back({x1, y1, x2, y2}); };
    weaveOpsUi.windowMapped = [](int w) { return w == 3 ? 1 : 0; };
    cellWidth = cellHeight = 10;
    drawWeaveSelection(0, 0, 200);
    ASSERT_EQ(lines.size(), 3u + 2u);  // width + 1 vertical, height + 1 horizontal
    // End 1 is picture column 3; pick 1 (the top pick 1) its row's top at 200 - 4 * 10.
    EXPECT_EQ(lines[0], (std::vector<int>{30, 160, 30, 170}));
    EXPECT_EQ(lines[3], (std::vector<int>{30, 160, 50, 160}));
}

TEST_F(SelectionTest, AlignedCopyIsInPhaseWithTheRepeatGrid) {
    // Picks 0..3 hold the end number in binary.
    blankWeave(12, 4);
    for (int e = 0; e < 12; ++e)
        for (int b = 0; b < 4; ++b) setMatrixBit(&weaveState.weave, e, b, (e >> b) & 1);
    selectWeave(5, 0, 9, 4);
    BitMatrix copy;
    copyWeaveSelection(&copy, 1);
    std::vector<int> ends;
    for (int j = 0; j < 4; ++j) {
        int e = 0;
        for (int b = 0; b < 4; ++b) e |= getMatrixBit(&copy, j, b) << b;
        ends.push_back(e);
    }
    EXPECT_EQ(ends, (std::vector<int>{8, 5, 6, 7}));
    copyWeaveSelection(&copy, 0);
    EXPECT_EQ(getMatrixBit(&copy, 0, 0), 1);  // end 5 first
}

TEST_F(SelectionTest, PasteRepeatsTheSourceFromTheOrigin) {
    const struct {
        int x;
        const char *row0;
    } cases[] = {{1, "10101"}, {2, "01010"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        blankWeave(5, 3);
        selectWeave(0, 0, 5, 3);
        weaveState.pasteOrigin[0] = c.x;
        weaveState.pasteOrigin[1] = 1;
        BitMatrix source;
        fillMatrix(&source, {"10", "00"});
        pasteIntoWeave(&source);
        EXPECT_EQ(matrixText(&weaveState.weave), std::string(c.row0) + "\n00000\n" + c.row0 + "\n");
    }
}

TEST_F(SelectionTest, PasteAndDropLeaveHiddenPicksAlone) {
    for (int drop : {0, 1}) {
        SCOPED_TRACE(drop);
        blankWeave(4, 3);
        weaveState.weftThreadColors[1] = 27;
        weaveState.hiddenColorFlags[27] = 1;
        selectWeave(0, 0, 4, 3);
        BitMatrix ones;
        fillMatrix(&ones, {"1111", "1111", "1111"});
        if (drop) {
            fillMatrix(&dragBuffer, {"1111", "1111", "1111"});
            dropDragBuffer(&weaveState.weave, 0, 0, 4, 3, 0);
        } else {
            pasteIntoWeave(&ones);
        }
        EXPECT_EQ(matrixText(&weaveState.weave), "1111\n0000\n1111\n");
        weaveState.weftThreadColors[1] = 0;
        weaveState.hiddenColorFlags[27] = 0;
    }
}

TEST_F(SelectionTest, DropKeepsTheRepeatPhase) {
    blankWeave(14, 1);
    selectWeave(0, 0, 4, 1);
    fillMatrix(&dragBuffer, {"1000"});
    keepRepeatPhase = 1;
    dropDragBuffer(&weaveState.weave, 6, 0, 4, 1, 0);
    // Buffer column 2 first: the pattern continues in phase (end 8 = 0 mod 4).
    EXPECT_EQ(matrixText(&weaveState.weave), "00000000100000\n");
}

TEST_F(SelectionTest, DropWithThreadsCarriesColoursAndGroupingInPhase) {
    // Ends 0..3 (all picks) lifted and dropped on ends 6..9 in phase: the
    // copy starts at lifted end 2, for the threading, the colours and the
    // grouping alike.
    blankWeave(12, 2);
    ASSERT_TRUE(resizeThreadColorSequence(0, 12));
    const std::vector<uint8_t> colours = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(colours.begin(), colours.end(), patternRecords[0].sequence.begin());
    setSpacingText(0, "1 3 2 2 2 2");
    updateThreadSpacing(0);
    ASSERT_GT(threadPositions[0].patternCount, 1);
    for (int e : {2, 3, 5, 7, 9, 11}) threadPositions[0].setGroupBit(e);
    for (int e = 0; e < 12; ++e) weaveState.threading[size_t(e)] = e < 4 ? e + 1 : 0;
    selectWeave(0, 0, 4, 2);
    fillMatrix(&dragBuffer, {"1000", "0100"});
    keepRepeatPhase = 1;
    dropDragBuffer(&weaveState.weave, 6, 0, 4, 2, 1);
    std::vector<int> threading, colour, groups;
    for (int e = 6; e < 10; ++e) {
        threading.push_back(weaveState.threading[size_t(e)]);
        colour.push_back(patternRecords[0].sequence[size_t(e)]);
    }
    for (int g = 0; g < threadPositions[0].patternCount; ++g) groups.push_back(threadPositions[0].pattern[size_t(g)]);
    EXPECT_EQ(threading, (std::vector<int>{3, 4, 1, 2}));
    EXPECT_EQ(colour, (std::vector<int>{3, 4, 1, 2}));
    // Ends 2 and 3 continue their group, ends 0 and 1 start one: ends 6..9
    // continue, continue, start, start.
    EXPECT_EQ(groups, (std::vector<int>{1, 3, 4, 1, 1, 2}));
}

TEST_F(SelectionTest, DropWithThreadsCarriesWeftColoursInPhase) {
    // Picks 0..3 (all ends) lifted and dropped on picks 6..9 in phase: the
    // weft colours start at lifted pick 2, as the picks' cells do.
    blankWeave(2, 12);
    ASSERT_TRUE(resizeThreadColorSequence(1, 12));
    const std::vector<uint8_t> colours = {25, 26, 27, 28, 25, 25, 25, 25, 25, 25, 25, 25};
    std::copy(colours.begin(), colours.end(), patternRecords[1].sequence.begin());
    selectWeave(0, 0, 2, 4);
    fillMatrix(&dragBuffer, {"10", "01", "11", "00"});
    keepRepeatPhase = 1;
    dropDragBuffer(&weaveState.weave, 0, 6, 2, 4, 1);
    const std::vector<uint8_t> dropped(patternRecords[1].sequence.begin() + 6, patternRecords[1].sequence.begin() + 10);
    EXPECT_EQ(dropped, (std::vector<uint8_t>{27, 28, 25, 26}));
    EXPECT_EQ(matrixText(&weaveState.weave).substr(6 * 3, 4 * 3), "11\n00\n10\n01\n");
}

TEST_F(SelectionTest, DragPreviewSkipsHiddenEndsInTheLiftingPlanToo) {
    for (int inWeave : {1, 0}) {
        SCOPED_TRACE(inWeave);
        blankWeave(6, 4);
        WeaveDraftState &st = weaveState;
        st.shafts = 4;
        std::free(st.liftingPlan.bits);
        st.liftingPlan.bits = nullptr;
        ASSERT_TRUE(allocMatrix(&st.liftingPlan, 4, 4));
        selectWeave(0, 0, 3, 2);
        st.editingWeave = inWeave;
        dragInWeave = inWeave;
        st.warpThreadColors[1] = 5;
        st.hiddenColorFlags[5] = 1;
        fillMatrix(&dragBuffer, {"111", "111"});
        static std::vector<int> columns;
        static int flagOff;  // cells previewed while the view's preview flag was off
        columns.clear();
        flagOff = 0;
        weaveOpsUi.previewCell = [](int c, int, int, int, int, int) {
            columns.push_back(c);
            flagOff += weavePreviewFlag == 0;
        };
        selectionDragActive = 1;
        dragRect[0] = 0;
        dragRect[1] = 0;
        dragRect[2] = 3;
        dragRect[3] = 2;
        drawWeaveSelection(0, 0, 200);
        selectionDragActive = 0;
        // The preview flag is on while the preview is drawn, off after it.
        EXPECT_EQ(flagOff, 0);
        EXPECT_EQ(weavePreviewFlag, 0);
        // Column 1 of the rectangle, end 1 of hidden colour, has no preview.
        const int col0 = inWeave ? 2 : liftPlanLeft + 2;
        EXPECT_EQ(columns.size(), 4u);
        EXPECT_EQ(std::count(columns.begin(), columns.end(), col0 + 1), 0);
        st.warpThreadColors[1] = 0;
        st.hiddenColorFlags[5] = 0;
    }
}

TEST_F(SelectionTest, OutlineLeavesOutEveryLineBetweenHiddenEnds) {
    static std::vector<std::vector<int>> lines;
    weaveOpsUi.drawSelectionLine = [](int x1, int y1, int x2, int y2) { lines.push_back({x1, y1, x2, y2}); };
    weaveOpsUi.windowMapped = [](int w) { return w == 3 ? 1 : 0; };
    cellWidth = cellHeight = 10;
    const struct {
        std::vector<int> hiddenEnds;
        int x1, x2;
        std::vector<int> verticalX;  // the vertical lines drawn
    } cases[] = {
        // Ends 0..2 hidden: the lines left of end 1 and of end 2 go, the
        // outer one on the left too.
        {{0, 1, 2}, 1, 4, {50, 60}},
        // End 4 and end 5 hidden: the right outer line goes.
        {{3, 4}, 1, 4, {30, 40, 50}},
        {{4, 5}, 1, 4, {30, 40, 50, 60}},
        {{3, 4, 5}, 1, 4, {30, 40, 50}},
        // At the weave's edge there is no end beyond: the line stays.
        {{0}, 0, 2, {20, 30, 40}},
        {{8, 9}, 8, 10, {100, 120}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x1);
        blankWeave(10, 4);
        for (int e : c.hiddenEnds) weaveState.warpThreadColors[size_t(e)] = 5;
        weaveState.hiddenColorFlags[5] = 1;
        selectWeave(c.x1, 1, c.x2, 2);
        lines.clear();
        drawWeaveSelection(0, 0, 200);
        std::vector<int> xs;
        for (const auto &l : lines)
            if (l[0] == l[2] && l[1] != l[3]) xs.push_back(l[0]);
        EXPECT_EQ(xs, c.verticalX);
        for (int e : c.hiddenEnds) weaveState.warpThreadColors[size_t(e)] = 0;
        weaveState.hiddenColorFlags[5] = 0;
    }
}

TEST_F(SelectionTest, PasteKeepsAConsistentDraftConsistent) {
    setStateWeave({"1010", "0101", "1010"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    ASSERT_TRUE(draftReproducesWeave());
    selectWeave(0, 1, 1, 2);
    BitMatrix one;
    fillMatrix(&one, {"1"});
    pasteIntoWeave(&one);
    EXPECT_TRUE(draftReproducesWeave());
    EXPECT_EQ(matrixText(&weaveState.weave), "1010\n1111\n1010\n");
}

}  // namespace
