// Draft commands (checkWeaveCB codes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "simulation/tests/thread_grouping_fixture.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class DraftCommandTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

void command(const char *code) { checkWeaveCB(nullptr, const_cast<char *>(code), nullptr); }

std::vector<int32_t> threadingOfDraftCommand(int ends) {
    return std::vector<int32_t>(weaveState.threading.begin(), weaveState.threading.begin() + ends);
}

TEST_F(DraftCommandTest, OneShaftPerEndWithAStep) {
    setStateWeave({"110100", "011010"});
    command("12");
    EXPECT_EQ(threadingOfDraftCommand(6), (std::vector<int32_t>{0, 2, 4, 1, 3, 5}));
    EXPECT_EQ(weaveState.shafts, 6);
    EXPECT_TRUE(draftReproducesWeave());
    command("11");
    EXPECT_EQ(threadingOfDraftCommand(6), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    command("14");  // step 4 on 6 ends: 0 4 2 then 1 5 3
    EXPECT_EQ(threadingOfDraftCommand(6), (std::vector<int32_t>{0, 4, 2, 1, 5, 3}));
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(DraftCommandTest, SortShaftsByEnds) {
    // Columns A (1 end), B (3 ends), C (5 ends) appear in that order.
    setStateWeave({"100011111", "011111111", "000000000"});
    command("0");
    ASSERT_EQ(threadingOfDraftCommand(9), (std::vector<int32_t>{0, 1, 1, 1, 2, 2, 2, 2, 2}));
    setStateWeave({"100011111", "011111111", "100000000"});
    command("0");
    ASSERT_EQ(weaveState.shafts, 3);
    command("5");
    EXPECT_EQ(threadingOfDraftCommand(9), (std::vector<int32_t>{2, 1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(draftReproducesWeave());
    // An unthreaded end refuses, and so does a threading value at or above
    // the shaft count (which would count ends of a shaft not on the draft).
    for (const int32_t value : {kUnthreaded, 3, 0xfffd}) {
        SCOPED_TRACE(value);
        beepCount = 0;
        const int32_t kept = weaveState.threading[4];
        weaveState.threading[4] = value;
        const auto refused = threadingOfDraftCommand(9);
        command("5");
        EXPECT_EQ(beepCount, 1);
        EXPECT_EQ(threadingOfDraftCommand(9), refused);
        weaveState.threading[4] = kept;
    }
}

// The child of the failed spread: the spread's new threading array of
// 65533 entries cannot be had. Exits 0 when the bell rang once and the command stopped
// with the rebuilt draft of 2 shafts, the weave not widened.
[[noreturn]] void spreadWithoutMemory() {
    setStateWeave({"1010", "0101", "1111"});
    shaftsWanted = 6;
    beepCount = 0;
    static int refreshed = 0;  // the weave change step that ends a finished command
    weaveEditorUi.showWeaveComment = [](const std::string &) { ++refreshed; };
    if (!holdAddressSpaceBelow(size_t(kThreadLimit) * sizeof(int32_t))) std::_Exit(3);
    command("2");
    const bool stopped = beepCount == 1 && weaveState.shafts == 2 && weaveState.ends == 4 && refreshed == 0;
    if (!stopped)
        std::fprintf(stderr, "beeps %d shafts %d ends %d refreshed %d\n", beepCount, weaveState.shafts,
                     weaveState.ends, refreshed);
    std::_Exit(stopped ? 0 : 1);
}

// Code 2 stops after a spread that cannot get its arrays: the bell, and
// neither the spread nor the refresh that follows a finished command.
TEST_F(DraftCommandTest, FailedSpreadStopsTheCommand) {
    if (int status = 0; rerunWithoutHugePages(&status)) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) spreadWithoutMemory();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DraftCommandTest, MostSimilarShafts) {
    static int drawn = 0;
    weaveEditorUi.drawShaftHighlight = [] { ++drawn; };
    setStateWeave({"10", "01"});
    command("0");
    command("4");  // fewer than 3 shafts
    EXPECT_EQ(beepCount, 1);
    setStateWeave({"1000", "0100", "0010", "1101"});
    command("0");
    ASSERT_EQ(weaveState.shafts, 4);
    command("4");
    EXPECT_EQ(shaftHighlight[0], 0);  // columns 1001 and 0001 differ on one pick
    EXPECT_EQ(shaftHighlight[1], 3);
    EXPECT_EQ(drawn, 1);
    // More shafts than the weave needs: refused.
    command("12");
    setStateWeave({"1000", "1000", "0010", "1101"});
    command("1");
    command("4");
    EXPECT_EQ(beepCount, 2);
}

TEST_F(DraftCommandTest, SpreadOverWantedShafts) {
    setStateWeave({"1010", "0101", "1111"});
    command("0");
    const auto plain = threadingOfDraftCommand(4);
    shaftsWanted = 2;
    command("2");
    EXPECT_EQ(threadingOfDraftCommand(4), plain);
    EXPECT_TRUE(draftReproducesWeave());
    // Six wanted shafts on 4 ends needing 2: widened to 8, each split in three.
    shaftsWanted = 6;
    command("2");
    EXPECT_EQ(weaveState.ends, 8);
    EXPECT_EQ(weaveState.shafts, 6);
    EXPECT_EQ(threadingOfDraftCommand(8), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 1}));
    EXPECT_TRUE(draftReproducesWeave());
    EXPECT_EQ(matrixText(&weaveState.weave), "10101010\n01010101\n11111111\n");
    // A weave needing 100 shafts or more cannot be spread over fewer.
    BitMatrix w;
    randomColumnWeave(&w, 150, 20, 120, 8);
    setStateWeave(&w);
    shaftsWanted = 50;
    command("2");
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(weaveState.shafts, 6);
}

TEST_F(DraftCommandTest, RebuildNeedingHundredShaftsLeavesThePlan) {
    BitMatrix w;
    randomColumnWeave(&w, 120, 20, 110, 3);
    setStateWeave({"10", "01"});
    command("0");
    const std::string plan = matrixText(&weaveState.liftingPlan);
    setStateWeave(&w);
    command("0");
    EXPECT_EQ(weaveState.shafts, 120);
    EXPECT_EQ(matrixText(&weaveState.liftingPlan), plan);
    EXPECT_LE(weaveState.liftingPlan.height, weaveState.liftingPlan.capHeight);
    EXPECT_EQ(weaveState.draftVisible, 0);
}

TEST_F(DraftCommandTest, KeepMatchingDraftOrGoStraight) {
    setStateWeave({"1010", "0101"});
    command("0");
    const auto t = threadingOfDraftCommand(4);
    command("1");
    EXPECT_EQ(threadingOfDraftCommand(4), t);
    setMatrixBit(&weaveState.weave, 2, 0, 0);
    command("1");
    EXPECT_EQ(threadingOfDraftCommand(4), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(weaveState.shafts, 4);
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(DraftCommandTest, DentCheckMarksAlikeNeighbours) {
    static int message = 0;
    weaveEditorUi.showInformation = [](int n) { message = n; };
    setStateWeave({"1010", "0101", "1010", "0101"});
    setThreadGrouping(0, {2, 2}, 4);
    command("3");
    EXPECT_EQ(message, 0);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(threadPositions[0].getGroupBit(t), 0);
    setStateWeave({"1100", "0011", "1100", "0111"});
    command("3");
    EXPECT_EQ(message, 101);
    EXPECT_EQ(threadPositions[0].getGroupBit(0), 1);
    EXPECT_EQ(threadPositions[0].getGroupBit(1), 1);
    EXPECT_EQ(threadPositions[0].getGroupBit(2), 1);  // 1 of 4 picks differs: 4 x 1 <= 4
    // The last pair of a 65532-end weave sets bit 65531 within the record.
    BitMatrix wide;
    ASSERT_TRUE(allocMatrix(&wide, 65532, 1));
    setStateWeave(&wide);
    setThreadGrouping(0, {2}, 65532);
    command("3");
    EXPECT_EQ(threadPositions[0].getGroupBit(65531), 1);
    EXPECT_EQ(threadPositions[0].getGroupBit(65530), 1);
}

}  // namespace
