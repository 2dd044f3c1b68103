// Selvedge shaft assignment.
#include <gtest/gtest.h>

#include "fabric/fabric_state.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "simulation/tests/thread_grouping_fixture.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class SelvedgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        fabricProperties.totalWarpThreads = 8;
        // The selvedges advance pick by pick unless a case elongates them
        // (the loom layout's elongation starts at 1 in the program).
        loomLayout.elongateSelvedge = 0;
    }
    // Ground draft with `columns` lifting columns (one string per shaft).
    void ground(const std::vector<std::string> &rows) {
        setStateWeave(rows);
        checkWeaveCB(nullptr, const_cast<char *>("1"), nullptr);  // straight draft
        weaveState.draftVisible = 1;
    }
    void selvedge(int position, const std::vector<std::string> &rows, int shafts, std::vector<int> threading) {
        fillMatrix(&loomWeaves[position].matrix, rows);
        loomWeaves[position].shafts = shafts;
        for (size_t j = 0; j < threading.size(); ++j) selvedgeThreading[position == 0 ? 0 : 1][j] = threading[j];
    }
};

TEST_F(SelvedgeTest, NoSelvedgeGivesIdentity) {
    ground({"10", "01"});
    assignShafts();
    EXPECT_EQ(extraSelvedgeShafts, 0);
    selvedge(0, {"10", "01"}, 2, {0, 1});
    assignShafts();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(selvedgeShaftMap2[i], i);
}

TEST_F(SelvedgeTest, GroundShaftsFromTheFirstOrTheLast) {
    ground({"10", "01", "10", "01"});
    selvedge(0, {"10", "01", "10", "01"}, 2, {0, 1});
    fabricProperties.selvedgeShaftFromGround = 1;
    fabricProperties.groundSelvedgeShaftPos = 0;
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -1);
    EXPECT_EQ(selvedgeShaftMap[1], -2);
    EXPECT_EQ(extraSelvedgeShafts, 0);

    // From the last shaft: ground shafts 3 and 2 lift like selvedge shafts 0 and 1.
    ground({"0101", "1010", "0101", "1010"});
    fabricProperties.groundSelvedgeShaftPos = 1;
    selvedge(0, {"01", "10", "01", "10"}, 2, {1, 0});
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -4);
    EXPECT_EQ(selvedgeShaftMap[1], -3);
    EXPECT_EQ(weaveState.shafts, 4);
    // The first selvedge weave gone: every map is the identity again.
    freeWeaveEntry(&loomWeaves[0]);
    assignShafts();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(selvedgeShaftMap[i], i) << i;
}

TEST_F(SelvedgeTest, UnmatchedShaftGetsAnExtraShaft) {
    ground({"10", "01", "10", "01"});
    fabricProperties.selvedgeShaftFromGround = 1;
    selvedge(0, {"01", "11", "01", "00"}, 2, {0, 1});
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], 0);
    EXPECT_EQ(selvedgeShaftMap[1], 1);
    EXPECT_EQ(extraSelvedgeShafts, 2);
    selvedge(0, {"00", "11", "00", "01"}, 2, {1, 0});  // shaft 0 (end 1) lifts like ground shaft 1
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -2);
    EXPECT_EQ(selvedgeShaftMap[1], 0);
    EXPECT_EQ(selvedgeShaftEnds[0], 0);  // the representative of the extra shaft moved to the front
    EXPECT_EQ(extraSelvedgeShafts, 1);
    // Without the ground option every selvedge shaft is an extra shaft.
    fabricProperties.selvedgeShaftFromGround = 0;
    assignShafts();
    EXPECT_EQ(extraSelvedgeShafts, 2);
    EXPECT_EQ(selvedgeShaftMap[1], 1);
}

TEST_F(SelvedgeTest, ElongatedSelvedgeAdvancesPerWeftGroup) {
    ground({"10", "10", "01", "01"});
    fabricProperties.selvedgeShaftFromGround = 1;
    loomLayout.elongateSelvedge = 1;
    setThreadGrouping(1, {2}, 4);  // picks 0,1 group 0; picks 2,3 group 1
    selvedge(0, {"1", "0"}, 1, {0});
    EXPECT_EQ(selvedgePickRow(1, 0), 0);
    EXPECT_EQ(selvedgePickRow(2, 0), 1);
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -1);
    loomLayout.elongateSelvedge = 0;
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], 0);
}

TEST_F(SelvedgeTest, SecondSelvedgeFollowsTheFirstAndFileValuesAreChecked) {
    ground({"10", "01"});
    fabricProperties.selvedgeShaftFromGround = 1;
    selvedge(0, {"100", "010"}, 3, {0, 1, 2});
    selvedge(5, {"010", "100"}, 2, {0, 1, 1});
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -1);
    EXPECT_EQ(selvedgeShaftMap[1], -2);
    EXPECT_EQ(selvedgeShaftMap[2], 0);
    EXPECT_EQ(selvedgeShaftMap2[0], -2);  // its column lifts like first-selvedge shaft 1
    EXPECT_EQ(selvedgeShaftMap2[1], 0);   // like the extra shaft (the last equal one wins)
    // Threading values out of range (as a damaged file gives) are ignored.
    selvedge(0, {"100", "010"}, 3, {0, 5000, -7});
    selvedge(5, {"010", "100"}, 2, {0, 1 << 30, 99});
    assignShafts();
    EXPECT_EQ(selvedgeShaftMap[0], -1);
    EXPECT_EQ(selvedgeShaftMap[1], -2);
    EXPECT_EQ(selvedgeShaftMap[2], 0);
}

}  // namespace
