// The mark matrix as search result and mask: the selection's pattern search
// with erosion and growth, single warp and weft points, similar blocks in
// tolerant and exact mode, the fill of a weave into marked cells and the
// inversion under the marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/design_image.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_marks.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

// Passes the operation number as decimal text with a null first argument. The temporary string
// lives until the call returns, so its pointer stays valid throughout the operation.
WeaveOpExit runWeaveMarks(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }

class WeaveMarks : public ::testing::Test {
protected:
    void SetUp() override { reset(16); }
    // Separate from SetUp so that a test can start over with another undo depth, as the exact mode
    // test does with one level. It also puts the no-op conversion hook back, because that hook is
    // a global which a test may have replaced.
    void reset(int undoLevels) {
        resetWeaveWorld(undoLevels);
        maskEditMode = 0;
        // Pairs of field index and value. For the similar block operations, 201 is the tolerance
        // and 202 and 203 are the border widths across ends and picks.
        const int defaults[][2] = {{112, 1}, {113, 1}, {114, 3}, {115, 4}, {201, 2}, {202, 1}, {203, 1}};
        for (const auto &d : defaults) weaveOpFields[d[0]] = d[1];
        convertJacquardWeaveForBlocks = [] {};
    }
    // The entry matrices are global and outlive the fixture, so what a test allocates there is
    // released here. Freeing null is harmless for tests that allocated nothing, and clearing the
    // pointer keeps the next TearDown from freeing the same bits twice.
    void TearDown() override {
        for (int c = 0; c < 2; ++c) {
            BitMatrix &m = jacquardAssignment.weaveEntries[c].matrix;
            std::free(m.bits);
            m.bits = nullptr;
            m.width = m.height = 0;
        }
    }
};

// The rectangle holds origin and size, the corners hold origin and exclusive end: (1, 2, 4, 3)
// gives corners 1, 2, 5, 5. It also sets editingWeave, so a test that wants a lifting plan
// selection must clear that flag after this call.
void selectWeaveMarks(int x, int y, int w, int h) {
    weaveState.weaveEditState = 1;
    weaveState.editingWeave = 1;
    int *r = weaveState.selectionRect;
    r[0] = x, r[1] = y, r[2] = w, r[3] = h;
    weaveState.selectionCorners[0] = x;
    weaveState.selectionCorners[1] = y;
    weaveState.selectionCorners[2] = x + w;
    weaveState.selectionCorners[3] = y + h;
}

TEST_F(WeaveMarks, PatternSearchMarksTheTwillInPhase) {
    // A 2 x 2 twill over twelve ends; ends 8..11 carry it out of phase.
    std::vector<std::string> rows;
    for (int y = 0; y < 8; ++y) {
        std::string r;
        // The second comparison inverts the parity from end 8 on, so row 0 reads 101010100101.
        for (int x = 0; x < 12; ++x) r += char('0' + (((x + y) % 2 == 0) != (x >= 8)));
        rows.push_back(r);
    }
    setStateWeave(rows);
    selectWeaveMarks(0, 0, 4, 4);
    EXPECT_EQ(runWeaveMarks(115), WeaveOpExit::T);
    EXPECT_EQ(maskEditMode, 1);
    ASSERT_TRUE(showFloatMarks);
    // Ends 8..11 hold the same pattern shifted by one end, so their staying unmarked shows that a
    // match must keep the phase of the selection.
    std::string want;
    for (int y = 0; y < 8; ++y) want += "111111110000\n";
    EXPECT_EQ(matrixText(&floatMarks), want);
}

TEST_F(WeaveMarks, PatternSearchNeedsASelection) {
    setStateWeave({"1010", "0101"});
    EXPECT_EQ(runWeaveMarks(115), WeaveOpExit::B);
}

// A selection in the lifting plan is no pattern of the weave: the bell, and
// the marks stay as they were.
TEST_F(WeaveMarks, PatternSearchRefusesALiftingPlanSelection) {
    setStateWeave({"1010", "0101", "1010", "0101"});
    ASSERT_TRUE(allocMatrix(&weaveState.liftingPlan, 4, 4));
    selectWeaveMarks(0, 0, 2, 2);
    weaveState.editingWeave = 0;
    const int shown = showFloatMarks;
    EXPECT_EQ(runWeaveMarks(115), WeaveOpExit::B);
    EXPECT_EQ(showFloatMarks, shown);
    EXPECT_EQ(maskEditMode, 0);
    weaveState.liftingPlan = BitMatrix();
}

TEST_F(WeaveMarks, ErosionAndGrowthWithFieldsAtZero) {
    // A one-cell raised pattern fits every cell of an all-raised weave, so only the neighbour rule
    // decides what grows.
    BitMatrix marks, pattern, weave;
    fillMatrix(&marks, {"0000", "0100", "0000"});
    fillMatrix(&pattern, {"1"});
    fillMatrix(&weave, {"1111", "1111", "1111"});
    erodeMarks(&marks, 0, 5);
    EXPECT_EQ(matrixText(&marks), "0000\n0100\n0000\n");
    growMarksByPattern(&pattern, &weave, &marks, 0, 5);
    EXPECT_EQ(matrixText(&marks), "0000\n0100\n0000\n");
    // With a neighbour minimum the lone mark goes, and growth needs two marks beside a cell.
    erodeMarks(&marks, 1, 1);
    EXPECT_EQ(matrixText(&marks), "0000\n0000\n0000\n");
    fillMatrix(&marks, {"0000", "0110", "0000"});
    // Corner (0, 0) touches just one of the two starting marks, (1, 1). It can fill only because
    // marks grown earlier in the same call count as neighbours too.
    growMarksByPattern(&pattern, &weave, &marks, 8, 1);
    EXPECT_EQ(matrixText(&marks), "1111\n1111\n1111\n");
}

TEST_F(WeaveMarks, SinglePointsOfAPlainWeave) {
    std::vector<std::string> rows;
    for (int y = 0; y < 8; ++y) rows.push_back(y % 2 ? "01010101" : "10101010");
    setStateWeave(rows);
    // Row 0 of the weave is 10101010, so 211 marks the raised single points, 212 the lowered ones
    // and 213 both, which in a plain weave is every cell.
    const struct {
        int op;
        std::string row0;
    } cases[] = {{213, "11111111"}, {211, "10101010"}, {212, "01010101"}};
    for (const auto &c : cases) {
        // Cleared for each case so that every operation has to switch the mask mode on itself.
        maskEditMode = 0;
        EXPECT_EQ(runWeaveMarks(c.op), WeaveOpExit::R);
        EXPECT_TRUE(showFloatMarks);
        EXPECT_EQ(maskEditMode, 1);
        EXPECT_EQ(matrixText(&floatMarks).substr(0, 8), c.row0) << c.op;
    }
    // 214 with marks shown switches them off and marks nothing.
    runWeaveMarks(214);
    EXPECT_FALSE(showFloatMarks);
    EXPECT_EQ(maskEditMode, 0);
}

TEST_F(WeaveMarks, SinglePointsRefuseLargeWeaves) {
    // The end count is refused at both extremes, too few as well as too many; eight picks are
    // accepted in the plain weave test.
    for (const int ends : {3, 1001}) {
        BitMatrix m;
        ASSERT_TRUE(allocMatrix(&m, ends, 8));
        setStateWeave(&m);
        beepCount = 0;
        runWeaveMarks(213);
        EXPECT_EQ(beepCount, 1) << ends;
        EXPECT_FALSE(showFloatMarks);
    }
}

// Four blocks of 4 x 4 between all-raised separator ends: the selection S,
// S with one border cell changed, S with two inner cells changed, S again.
std::vector<std::string> blockWeave() {
    const char *S[] = {"0000", "0100", "0010", "0000"};
    const char *border[] = {"1000", "0100", "0010", "0000"};
    const char *inner[] = {"0000", "0110", "0110", "0000"};
    std::vector<std::string> rows;
    // Each row has 20 ends: blocks start at ends 0, 5, 10 and 15, with separators at 4, 9, 14 and
    // 19. Row 0 is 00001100010000100001.
    for (int y = 0; y < 4; ++y)
        rows.push_back(std::string(S[y]) + "1" + border[y] + "1" + inner[y] + "1" + S[y] + "1");
    return rows;
}

TEST_F(WeaveMarks, SimilarBlocksReplacedWithinTheTolerance) {
    setStateWeave(blockWeave());
    selectWeaveMarks(0, 0, 4, 4);
    runWeaveMarks(183);
    // Only the third block counts: its two differing cells lie inside the border and just meet the
    // tolerance of 2. The second differs in its border, and the fourth is already equal to S.
    EXPECT_EQ(lastSimilarBlockCount, 1);
    std::vector<std::string> want = blockWeave();
    for (int y = 0; y < 4; ++y) want[size_t(y)].replace(10, 4, want[size_t(y)].substr(0, 4));
    BitMatrix m;
    fillMatrix(&m, want);
    EXPECT_EQ(matrixText(&weaveState.weave), matrixText(&m));
    EXPECT_EQ(fabricModified, 1);
    EXPECT_EQ(weaveState.weaveEditState, 0);
}

TEST_F(WeaveMarks, SimilarBlocksMarkedOnly) {
    setStateWeave(blockWeave());
    selectWeaveMarks(0, 0, 4, 4);
    runWeaveMarks(182);
    EXPECT_EQ(lastSimilarBlockCount, 1);
    EXPECT_EQ(maskEditMode, 1);
    std::string want;
    // The marks cover ends 11 and 12 on picks 1 and 2, the four cells inside the one-cell border,
    // although only two of them differ from S.
    for (int y = 0; y < 4; ++y) want += (y == 1 || y == 2) ? "00000000000110000000\n" : "00000000000000000000\n";
    EXPECT_EQ(matrixText(&floatMarks), want);
}

TEST_F(WeaveMarks, SimilarBlocksRefusals) {
    const struct {
        int w, h, bx, by, t;
    } cases[] = {{2, 4, 0, 0, 2}, {4, 4, 2, 1, 2}, {4, 4, 1, 2, 2}, {4, 4, 1, 1, 0}};
    for (const auto &c : cases) {
        setStateWeave(blockWeave());
        selectWeaveMarks(0, 0, c.w, c.h);
        weaveOpFields[201] = c.t;
        weaveOpFields[202] = c.bx;
        weaveOpFields[203] = c.by;
        beepCount = 0;
        runWeaveMarks(183);
        EXPECT_EQ(beepCount, 1) << c.w << " " << c.bx << " " << c.by << " " << c.t;
    }
}

TEST_F(WeaveMarks, ExactModeKeepsTheCorrectionsWithoutUndoSteps) {
    reset(1);
    // The user corrected ends 0..3 (X); the conversion gives Y there, and
    // ends 4..7 still hold Y.
    setStateWeave({"10001100", "01000110", "00100011"});
    // The design has the weave's size, 8 x 3, hence the 24 pixels.
    DesignImage &im = designImage;
    im.width = im.jacquardWeaveWidth = 8;
    im.height = im.jacquardWeaveHeight = 3;
    im.imageType = 0;
    im.pixels.assign(24, 0);
    for (int c = 0; c < 2; ++c) ASSERT_TRUE(allocMatrix(&jacquardAssignment.weaveEntries[c].matrix, 2, 2));
    // The weft spacing and colours edited since the last conversion, which
    // the conversion rewrites.
    setSpacingText(1, "2 3");
    setPatternFromText(1, "2a 1b");
    // Stands in for the conversion: it overwrites the selected ends with Y and clobbers spacing
    // and colours. The operation must therefore save X and both texts before calling it, look for
    // Y elsewhere, then write X there and in the selection.
    convertJacquardWeaveForBlocks = [] {
        const char *Y[] = {"1100", "0110", "0011"};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) setMatrixBit(&weaveState.weave, x, y, Y[y][x] == '1');
        setSpacingText(1, "");
        setPatternFromText(1, "1c");
    };
    // Tolerance 0 selects the exact mode.
    weaveOpFields[201] = 0;
    selectWeaveMarks(0, 0, 4, 3);
    runWeaveMarks(183);
    EXPECT_EQ(lastSimilarBlockCount, 1);
    EXPECT_EQ(matrixText(&weaveState.weave), "10001000\n01000100\n00100010\n");
    EXPECT_EQ(getSpacingText(1), "2 3");
    EXPECT_EQ(getPatternFieldText(1), "2a 1b");
}

TEST_F(WeaveMarks, FillMaskWithWeave) {
    BitMatrix source, target, mask;
    fillMatrix(&source, {"1"});
    fillMatrix(&target, {"000", "000"});
    fillMatrix(&mask, {"101", "010"});
    // With mask mode off the call leaves the target alone, even though a valid mask is passed.
    fillMaskWithWeave(&source, &target, &mask);
    EXPECT_EQ(matrixText(&target), "000\n000\n");
    maskEditMode = 1;
    fillMaskWithWeave(&source, &target, &mask);
    // The 1 x 1 source repeats over the target, so each marked cell becomes raised and the result
    // equals the mask.
    EXPECT_EQ(matrixText(&target), "101\n010\n");
    BitMatrix small;
    fillMatrix(&small, {"1"});
    beepCount = 0;
    fillMaskWithWeave(&source, &target, &small);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(WeaveMarks, InvertInMaskModeChangesOnlyMarkedCells) {
    setStateWeave({"1100", "0011"});
    fillMatrix(&floatMarks, {"1010", "1010"});
    maskEditMode = 1;
    runWeaveMarks(0);
    // Only ends 0 and 2 are marked: 1100 turns into 0110 and 0011 into 1001.
    EXPECT_EQ(matrixText(&weaveState.weave), "0110\n1001\n");
    BitMatrix other;
    fillMatrix(&other, {"1"});
    invertUnderMask(&weaveState.weave, &other);  // sizes differ: nothing
    EXPECT_EQ(matrixText(&weaveState.weave), "0110\n1001\n");
}

}  // namespace
