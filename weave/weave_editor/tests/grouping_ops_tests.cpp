// Weft groups from an end or a colour, extra picks around a colour, equal
// weft groups and the variable weft density from the groups, run by number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/loom_layout.h"
#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/grouping_ops.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

WeaveOpExit runGroupingOps(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }
void setColoursGroupingOps(int record, const std::vector<uint8_t> &c) {
    ASSERT_TRUE(resizeThreadColorSequence(record, int(c.size())));
    std::copy(c.begin(), c.end(), patternRecords[record].sequence.begin());
}
std::vector<uint8_t> coloursGroupingOps(int record) {
    const PatternRecord &r = patternRecords[record];
    return {r.sequence.begin(), r.sequence.begin() + r.threadCount};
}
void setWeftGroupingGroupingOps(const char *text) {
    setSpacingText(1, text);
    updateThreadSpacing(1);
}
std::vector<int> weftBits(int count) {
    std::vector<int> b;
    for (int t = 0; t < count; ++t) b.push_back(threadPositions[1].getGroupBit(t));
    return b;
}

class GroupingOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        insertOpsUi = InsertOpsUi();
        insertPanelTexts.clear();
        weaveSizeOpsUi = WeaveSizeOpsUi();
        groupingOpsUi = GroupingOpsUi();
        lastWeaveSizeInformation.clear();
        weaveOpByteFields[0] = weaveOpByteFields[1] = 1;
        weaveOpByteFields[2] = weaveOpByteFields[3] = 0;
        weaveOpFields[25] = 1;
    }
};

TEST_F(GroupingOpsTest, WeftGroupsFromAnEnd) {
    // End 1 raised on picks 2, 3 and 7 of 8: groups 1 3 1 1 2.
    setStateWeave({"01", "01", "11", "11", "01", "01", "01", "11"});
    EXPECT_EQ(runGroupingOps(23), WeaveOpExit::T);
    EXPECT_EQ(weftBits(8), (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 1}));
    EXPECT_NE(lastWeaveSizeInformation.find("\n5 "), std::string::npos) << lastWeaveSizeInformation;
    // Raised on the first pick: refused, nothing changed.
    setStateWeave({"10", "01", "11"});
    setWeftGroupingGroupingOps("1");
    EXPECT_EQ(runGroupingOps(23), WeaveOpExit::BT);
    EXPECT_EQ(weftBits(3), (std::vector<int>{0, 0, 0}));
    // An end beyond the weave is brought back to the last end.
    weaveOpFields[25] = 9;
    EXPECT_EQ(runGroupingOps(23), WeaveOpExit::BT);
    EXPECT_EQ(weaveOpFields[25], 2);
}

TEST_F(GroupingOpsTest, WeftGroupsAroundThePicksOfAColour) {
    setStateWeave({"10", "01", "10", "01", "10", "01"});
    setColoursGroupingOps(1, {25, 26, 25, 25, 26, 25});
    insertPanelTexts[371] = "B";
    weaveOpByteFields[2] = weaveOpByteFields[3] = 1;
    EXPECT_EQ(runGroupingOps(124), WeaveOpExit::T);
    // Each pick of colour b with the pick before and after it: one group.
    EXPECT_EQ(weftBits(6), (std::vector<int>{0, 1, 1, 0, 1, 1}));
    // The start values 0 and 0: the pick of the colour joins the one before.
    setWeftGroupingGroupingOps("1");
    weaveOpByteFields[2] = weaveOpByteFields[3] = 0;
    EXPECT_EQ(runGroupingOps(124), WeaveOpExit::T);
    EXPECT_EQ(weftBits(6), (std::vector<int>{0, 1, 0, 0, 1, 0}));
    // A colour the pattern does not use is refused.
    insertPanelTexts[371] = "c";
    EXPECT_EQ(runGroupingOps(124), WeaveOpExit::BT);
}

TEST_F(GroupingOpsTest, ExtraPicksAroundAColour) {
    setStateWeave({"10", "01"});
    setColoursGroupingOps(1, {25, 26});
    insertPanelTexts[251] = "a";
    weaveOpByteFields[0] = 2;  // after
    weaveOpByteFields[1] = 0;  // before
    EXPECT_EQ(runGroupingOps(127), WeaveOpExit::D);
    EXPECT_EQ(matrixText(&weaveState.weave), "10\n10\n10\n01\n");
    EXPECT_EQ(coloursGroupingOps(1), (std::vector<uint8_t>{25, 49, 49, 26}));
    // Both counts 0: refused.
    weaveOpByteFields[0] = 0;
    EXPECT_EQ(runGroupingOps(127), WeaveOpExit::B);
}

// A result past the thread limit is refused before the grouping changes.
TEST_F(GroupingOpsTest, TooManyExtraPicksLeaveTheGroupingAsItWas) {
    setStateWeave(std::vector<std::string>(33000, "1"));
    setColoursGroupingOps(1, {25});
    setWeftGroupingGroupingOps("2");
    const std::vector<int> before = weftBits(64);
    insertPanelTexts[251] = "a";
    EXPECT_EQ(runGroupingOps(127), WeaveOpExit::B);
    EXPECT_EQ(weaveState.picks, 33000);
    EXPECT_EQ(weftBits(64), before);
    EXPECT_EQ(threadPositions[1].getGroupBit(32999), 1);
}

TEST_F(GroupingOpsTest, EqualWeftGroupsPadWithRaisedPicks) {
    setStateWeave({"10000", "01000", "00100", "00010", "00001", "11000"});
    weaveState.shafts = 5;
    setColoursGroupingOps(1, {25, 26, 27, 28, 29, 30});
    setWeftGroupingGroupingOps("3 1 2");
    EXPECT_EQ(runGroupingOps(87), WeaveOpExit::T);
    EXPECT_EQ(matrixText(&weaveState.weave),
              "10000\n01000\n00100\n00010\n11111\n11111\n00001\n11000\n11111\n");
    EXPECT_EQ(coloursGroupingOps(1), (std::vector<uint8_t>{25, 26, 27, 28, 49, 49, 29, 30, 49}));
    EXPECT_EQ(lastWeaveSizeInformation.substr(lastWeaveSizeInformation.size() - 4), ": +3");
    EXPECT_EQ(getSpacingText(1), "3");
    // Groups already equal: refused.
    EXPECT_EQ(runGroupingOps(87), WeaveOpExit::BT);
}

TEST_F(GroupingOpsTest, VariableWeftDensityFromTheGroups) {
    setStateWeave({"10", "01", "10", "01", "10", "01"});
    EXPECT_EQ(runGroupingOps(107), WeaveOpExit::BT);  // no weft grouping
    setWeftGroupingGroupingOps("1 2 3");
    static std::vector<double> shown;
    groupingOpsUi.setDensityLevels = [](int n, const double *v) { shown.assign(v, v + n); };
    fabricProperties.weftDensity = 20;
    EXPECT_EQ(runGroupingOps(107), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1, 1, 2, 2, 2}));
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_DOUBLE_EQ(shown[8], 180.0);
    setWeftGroupingGroupingOps("2");
    EXPECT_EQ(runGroupingOps(149), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(shown, (std::vector<double>{20.0, 9999.0, 10.0}));
    // With the loom output's edges and fringe on, the fringe's picks follow
    // at level 2; with them off the fringe count is not read.
    loomLayout.fringe = 3;
    loomLayout.fringeOn = 1;
    EXPECT_EQ(runGroupingOps(149), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1, 2, 2, 2}));
    loomLayout.fringe = 0;
    loomLayout.fringeOn = 0;
    EXPECT_EQ(runGroupingOps(149), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1}));
    // The extra picks follow the entries as they stand: a fringe set after
    // the fabric was read counts, and so does a top or bottom edge alone
    // (with no fringe count nothing is added).
    loomLayout.fringe = 2;
    EXPECT_EQ(runGroupingOps(149), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1, 2, 2}));
    loomLayout.fringe = 0;
    loomLayout.topEdge = 4;
    EXPECT_EQ(runGroupingOps(149), WeaveOpExit::T);
    EXPECT_EQ(coloursGroupingOps(3), (std::vector<uint8_t>{0, 1}));
    loomLayout = LoomLayoutSettings();
}

}  // namespace
