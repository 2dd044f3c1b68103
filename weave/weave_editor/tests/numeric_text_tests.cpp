// The weave and the lifting plan as numeric text: the worked cases, the
// refusals and round trips of seeded random matrices in every direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "colour/patterns.h"
#include "qbase/random.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/numeric_text.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class NumericTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        numericShowsWeave = 1;
        numericDirection = 3;
        numericWeaveText.clear();
        numericTextUi = NumericTextUi();
        weaveState.shafts = kMaxShafts;  // no draft unless a test makes one
    }
};

std::string weaveTextNumericText() { return matrixText(&weaveState.weave); }

TEST_F(NumericTextTest, TwillInDirectionThreeAndBack) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    writeNumericWeaveText();
    EXPECT_EQ(numericWeaveText, "1\n2\n3\n4");
    const std::string before = weaveTextNumericText();
    EXPECT_EQ(readNumericWeaveText(), 1);
    EXPECT_EQ(weaveTextNumericText(), before);
    // Lines 1,3 and 2,4: 4 ends and 2 picks.
    numericWeaveText = "1,3\n2,4";
    EXPECT_EQ(runWeaveOperation(nullptr, "96"), WeaveOpExit::T);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(weaveState.picks, 2);
    EXPECT_EQ(weaveTextNumericText(), "1010\n0101\n");
}

// The text replaces the whole weave, the threads of a hidden colour too.
TEST_F(NumericTextTest, HiddenThreadsTakeTheTextToo) {
    setStateWeave({"1111", "1111", "1111"});
    weaveState.weftThreadColors[1] = 27;
    weaveState.hiddenColorFlags[27] = 1;
    patternRecords[1].colorThreadCounts[2] = 1;
    numericWeaveText = "1\n2\n4";
    EXPECT_EQ(readNumericWeaveText(), 1);
    EXPECT_EQ(weaveTextNumericText(), "1000\n0100\n0001\n");
}

// Pick 0 raises end 1, pick 1 raises ends 2 and 3 (row 0 is the bottom).
TEST_F(NumericTextTest, EachDirectionListsItsSide) {
    const struct {
        int direction;
        const char *text;
    } cases[] = {
        {0, "3,2\n1"}, {1, "2,3\n1"}, {2, "1\n3,2"}, {3, "1\n2,3"},
        {4, "1\n2\n2"}, {5, "2\n2\n1"}, {6, "2\n2\n1"}, {7, "1\n2\n2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.direction);
        setStateWeave({"100", "011"});
        numericDirection = c.direction;
        EXPECT_EQ(runWeaveOperation(nullptr, "95"), WeaveOpExit::T);
        EXPECT_EQ(numericWeaveText, c.text);
        EXPECT_EQ(readNumericWeaveText(), 1);
        EXPECT_EQ(weaveTextNumericText(), "100\n011\n");
    }
    // A lifting plan shown mirrored exchanges the pairs.
    numericShowsWeave = 0;
    weaveState.liftPlanInStoredOrder = 0;
    for (int d = 0; d < 8; ++d) {
        numericDirection = d;
        EXPECT_EQ(effectiveNumericDirection(), d ^ 1);
    }
    numericDirection = 9;
    EXPECT_EQ(effectiveNumericDirection(), 9);
    weaveState.liftPlanInStoredOrder = 1;
    numericDirection = 2;
    EXPECT_EQ(effectiveNumericDirection(), 2);
}

TEST_F(NumericTextTest, RefusedTextsChangeNothing) {
    std::string thousand;
    for (int l = 0; l < 1000; ++l) thousand += l == 500 ? "251\n" : "1\n";
    std::string tooManyLines(65533, '\n');
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"a zero", "1,2\n0,3"},
        {"65534", "65534"},
        {"a long number", "1,99999999999999"},
        {"1000 lines up to 251", thousand},
        {"65534 lines", tooManyLines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setStateWeave({"10", "01"});
        numericWeaveText = c.text;
        EXPECT_EQ(readNumericWeaveText(), 0);
        EXPECT_EQ(weaveTextNumericText(), "10\n01\n");
        EXPECT_EQ(weaveState.ends, 2);
        EXPECT_EQ(weaveState.picks, 2);
    }
    // 65533 lines are read (one end on the last pick).
    setStateWeave({"10", "01"});
    numericWeaveText = std::string(65532, '\n') + "1";
    EXPECT_EQ(readNumericWeaveText(), 1);
    EXPECT_EQ(weaveState.picks, 65533);
    EXPECT_EQ(weaveState.ends, 1);
}

// The write has no line or text limit short of the cell limit: one pick of
// 65532 raised ends gives one line of every number.
TEST_F(NumericTextTest, LongLinesAreWrittenWhole) {
    BitMatrix m;
    allocMatrix(&m, 65532, 3);
    for (int x = 0; x < 65532; ++x) setMatrixBit(&m, x, 1, 1);
    setStateWeave(&m);
    writeNumericWeaveText();
    const std::string &t = numericWeaveText;
    ASSERT_EQ(t.substr(0, 5), "\n1,2,");
    EXPECT_EQ(t.substr(t.size() - 7), ",65532\n");
    EXPECT_EQ(readNumericWeaveText(), 1);
    EXPECT_EQ(weaveState.ends, 65532);
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 65531, 1), 1);
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 65531, 2), 0);
    // At the cell limit the text is empty.
    BitMatrix big;
    allocMatrix(&big, 500, 500);
    setStateWeave(&big);
    writeNumericWeaveText();
    EXPECT_EQ(numericWeaveText, "");
}

// Seeded weaves and lifting plans up to 500 x 499 come back as they were in
// every direction (the last thread of the numbered side has a set cell, so
// the size is read back too).
TEST_F(NumericTextTest, RandomMatricesRoundTripInEveryDirection) {
    for (unsigned seed = 1; seed <= 12; ++seed)
        for (int d = 0; d < 8; ++d)
            for (int plan = 0; plan < 2; ++plan) {
                SetUp();
                qbase::seedRandom(seed * 31 + unsigned(d));
                const int w = plan ? 2 + int(qbase::qRandom() % 97) : 1 + int(qbase::qRandom() % 500);
                const int h = 1 + int(qbase::qRandom() % unsigned(std::min(65532, kNumericCellLimit / w - 1)));
                SCOPED_TRACE(testing::Message() << (plan ? "plan " : "weave ") << w << "x" << h << " d" << d);
                BitMatrix m;
                randomMatrix(&m, w, h, seed);
                setMatrixBit(&m, w - 1, 0, 1);
                setMatrixBit(&m, 0, h - 1, 1);
                WeaveDraftState &st = weaveState;
                numericDirection = d;
                if (plan) {
                    numericShowsWeave = 0;
                    st.liftPlanInStoredOrder = seed & 1;
                    std::free(st.liftingPlan.bits);
                    st.liftingPlan.bits = nullptr;
                    allocMatrix(&st.liftingPlan, w, h);
                    copyMatrix(&m, &st.liftingPlan);
                    BitMatrix weave;
                    allocMatrix(&weave, w, h);
                    setStateWeave(&weave);
                    st.shafts = w;
                    for (int e = 0; e < w; ++e) st.threading[size_t(e)] = e;
                } else {
                    setStateWeave(&m);
                }
                const BitMatrix &shown = plan ? st.liftingPlan : st.weave;
                const std::string before = matrixText(&shown);
                writeNumericWeaveText();
                ASSERT_FALSE(numericWeaveText.empty());
                // Scrambled back to the state before: the text alone rebuilds it.
                clearMatrixRect(const_cast<BitMatrix *>(&shown), 0, 0, shown.width, shown.height);
                ASSERT_EQ(readNumericWeaveText(), 1);
                EXPECT_EQ(matrixText(&shown), before);
                EXPECT_EQ(st.picks, h);
                EXPECT_EQ(plan ? st.shafts : st.ends, w);
            }
}

TEST_F(NumericTextTest, DirectionButtonSteps) {
    const struct {
        int direction, next;
        const char *icon;
        int sideMessage;
    } cases[] = {{7, 0, "dirArrow1", 49}, {0, 1, "dirArrow2", 49}, {3, 4, "dirArrow5", 48}, {6, 7, "dirArrow8", 48}};
    for (const auto &c : cases) {
        const int next = nextNumericDirection(c.direction);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(numericDirectionIcon(next), c.icon);
        EXPECT_EQ(numericSideMessage(next), c.sideMessage);
    }
}

}  // namespace
