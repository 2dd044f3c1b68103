// End reports, weft colours from ends, deleting the threads of colours and
// the threading operations of the draft view, run by number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "colour/range_list.h"
#include "jacquard/card_lists.h"
#include "jacquard/control_hooks.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/insert_ops.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_list_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

extern int redisplayAllCalls;  // fabric view: every redisplayAll

namespace {

WeaveOpExit runThreadListOps(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }
void setColoursThreadListOps(int record, const std::vector<uint8_t> &c) {
    ASSERT_TRUE(resizeThreadColorSequence(record, int(c.size())));
    std::copy(c.begin(), c.end(), patternRecords[record].sequence.begin());
}
std::vector<uint8_t> coloursThreadListOps(int record) {
    const PatternRecord &r = patternRecords[record];
    return {r.sequence.begin(), r.sequence.begin() + r.threadCount};
}
std::vector<int32_t> threadingOfEndsThreadListOps() {
    return {weaveState.threading.begin(), weaveState.threading.begin() + weaveState.ends};
}

class ThreadListOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        insertOpsUi = InsertOpsUi();
        insertPanelTexts.clear();
        threadListOpsUi = ThreadListOpsUi();
        endReportText.clear();
        deleteSide = 1;
        deleteKeepGroups = 1;
        listSide = 1;
        listColorsFromText = listGroupsFromText = 0;
        controlHookUi = ControlHookUi();
    }
};

TEST_F(ThreadListOpsTest, EndReports) {
    // Ends 1 and 2 never change; ends 3 and 4 interlace.
    setStateWeave({"1010", "1001", "1010"});
    EXPECT_EQ(runThreadListOps(86), WeaveOpExit::T);
    EXPECT_EQ(endReportText, "0 0 1 2 ");
    setStateWeave({"010", "011"});
    EXPECT_EQ(runThreadListOps(141), WeaveOpExit::T);
    EXPECT_EQ(endReportText, "0 1 2 ");
    // Every end interlaces: the bell, the report field keeps its text.
    setStateWeave({"10", "01"});
    beepCount = 0;
    EXPECT_EQ(runThreadListOps(86), WeaveOpExit::T);
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(endReportText, "0 1 2 ");
}

TEST_F(ThreadListOpsTest, WeftColoursFromEndsClampTheRange) {
    setStateWeave(std::vector<std::string>(3, std::string(25, '0')));
    weaveOpFields[23] = 20;
    weaveOpFields[24] = 14;
    beepCount = 0;
    EXPECT_EQ(runThreadListOps(22), WeaveOpExit::BT);
    EXPECT_EQ(weaveOpFields[24], 6);
    EXPECT_EQ(beepCount, 1);
    // Ends 1 and 2 as one bit each: the picks take colours from their bits.
    setStateWeave({"10", "01", "11"});
    weaveOpFields[23] = 1;
    weaveOpFields[24] = 1;
    EXPECT_EQ(runThreadListOps(22), WeaveOpExit::T);
    EXPECT_EQ(coloursThreadListOps(1), (std::vector<uint8_t>{26, 25, 26}));
}

TEST_F(ThreadListOpsTest, DeleteTheEndsOfAColour) {
    setStateWeave({"1010", "0110"});
    setColoursThreadListOps(0, {0, 1, 0, 2});
    insertPanelTexts[605] = "b";
    EXPECT_EQ(runThreadListOps(179), WeaveOpExit::R);
    EXPECT_EQ(matrixText(&weaveState.weave), "110\n010\n");
    EXPECT_EQ(coloursThreadListOps(0), (std::vector<uint8_t>{0, 0, 2}));
    // Naming every colour the warp uses is refused.
    insertPanelTexts[605] = "ac";
    EXPECT_EQ(runThreadListOps(179), WeaveOpExit::B);
    EXPECT_EQ(weaveState.ends, 3);
    // Colours are named by the letters a..y only: "C" names none.
    insertPanelTexts[605] = "C";
    EXPECT_EQ(runThreadListOps(179), WeaveOpExit::B);
    EXPECT_EQ(weaveState.ends, 3);
    EXPECT_EQ(coloursThreadListOps(0), (std::vector<uint8_t>{0, 0, 2}));
}

// The grouping of the kept picks reaches past 65528 threads.
TEST_F(ThreadListOpsTest, DeletedPicksKeepTheGroupingOfTheLastThreads) {
    const int picks = 65532;
    setStateWeave(std::vector<std::string>(size_t(picks), "1"));
    std::vector<uint8_t> weft(size_t(picks), 25);
    weft[0] = weft[1] = weft[2] = 26;
    setColoursThreadListOps(1, weft);
    setSpacingText(1, "2");
    updateThreadSpacing(1);
    deleteSide = 0;
    insertPanelTexts[605] = "b";
    EXPECT_EQ(runThreadListOps(179), WeaveOpExit::R);
    ASSERT_EQ(weaveState.picks, picks - 3);
    // New pick k is old pick k + 3, which continued a group when k is even.
    for (int k : {65526, 65527, 65528}) EXPECT_EQ(threadPositions[1].getGroupBit(k), k % 2 == 0 ? 1 : 0) << k;
}

TEST_F(ThreadListOpsTest, ThreadingOperationsOfTheDraftView) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    weaveState.draftVisible = 1;
    ASSERT_EQ(weaveState.shafts, 4);
    const std::vector<int32_t> before = threadingOfEndsThreadListOps();
    EXPECT_EQ(runThreadListOps(4), WeaveOpExit::T);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(weaveState.threading[size_t(e)], 3 - before[size_t(e)]);
    EXPECT_TRUE(draftReproducesWeave());
    // As many shafts as ends: no random threading.
    EXPECT_EQ(runThreadListOps(90), WeaveOpExit::BT);
    // One shaft per pick.
    setStateWeave(std::vector<std::string>(120, "10"));
    EXPECT_EQ(runThreadListOps(33), WeaveOpExit::BT);
    setStateWeave({"100", "000", "010", "000", "000", "000", "000", "001"});
    EXPECT_EQ(runThreadListOps(33), WeaveOpExit::T);
    EXPECT_EQ(weaveState.shafts, 8);
    EXPECT_EQ(threadingOfEndsThreadListOps(), (std::vector<int32_t>{0, 2, 7}));
}

// Removing the first shaft: the lifting plan's columns move down by one and
// every threaded end takes the column of its shaft number as it stands, the
// end on the shaft now beyond the last as well.
TEST_F(ThreadListOpsTest, RemovingShaftsFromTheStart) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    weaveState.draftVisible = 1;
    ASSERT_EQ(weaveState.shafts, 4);
    ASSERT_EQ(threadingOfEndsThreadListOps(), (std::vector<int32_t>{0, 1, 2, 3}));
    setMatrixBit(&weaveState.weave, 3, 0, 1);  // end 3 no longer follows its shaft
    keepLiftColumnsOnShaftRemoval = 0;
    weaveOpFields[121] = 1;
    EXPECT_EQ(runThreadListOps(116), WeaveOpExit::T);
    EXPECT_EQ(weaveState.shafts, 3);
    EXPECT_EQ(matrixText(&weaveState.weave), "0000\n1000\n0100\n0011\n");
    weaveOpFields[121] = 2;  // 3 - 2 shafts are too few
    EXPECT_EQ(runThreadListOps(116), WeaveOpExit::B);
    EXPECT_EQ(weaveState.shafts, 3);
}

TEST_F(ThreadListOpsTest, ThreadingByWarpColour) {
    setStateWeave({"1001", "0110"});
    weaveState.draftVisible = 1;
    setColoursThreadListOps(0, {0, 2, 2, 0});
    EXPECT_EQ(runThreadListOps(154), WeaveOpExit::T);
    EXPECT_EQ(weaveState.shafts, 3);
    EXPECT_EQ(threadingOfEndsThreadListOps(), (std::vector<int32_t>{0, 2, 2, 0}));
    setColoursThreadListOps(0, {1});
    EXPECT_EQ(runThreadListOps(154), WeaveOpExit::B);
}

TEST_F(ThreadListOpsTest, RangeLists) {
    struct Case {
        const char *text;
        int capacity, lo, hi, negatives, commas;
        std::vector<int> expected;  // empty: refused
    };
    const Case cases[] = {
        {"1,2 3", 100, 1, 9, 0, 1, {1, 2, 3}},
        {"1,2 3", 100, 1, 9, 0, 0, {}},            // commas not allowed
        {"0(1)", 100, 0, 9, 0, 1, {}},             // a group repeated 0 times
        {"2(1 3)", 100, 1, 9, 0, 1, {1, 3, 1, 3}},
        {"2(1 2(3)) 4", 100, 1, 9, 0, 1, {1, 3, 3, 1, 3, 3, 4}},
        {"1-3", 100, 1, 999, 0, 1, {}},            // no ranges with '-'
        {"-2 3", 100, 1, 9, 1, 1, {-2, 3}},
        {"2(1", 100, 1, 9, 0, 1, {}},              // unbalanced
        {"123456", 100, 1, 999999, 0, 1, {}},      // six digits
        {"10", 100, 1, 9, 0, 1, {}},               // above the highest
        {"1 2 3", 3, 1, 9, 0, 1, {}},              // full list
        {"1 2", 3, 1, 9, 0, 1, {1, 2}},
        {"2()", 100, 1, 9, 0, 1, {}},
        {"", 100, 1, 9, 0, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> out(size_t(c.capacity), 0);
        const int n = parseRangeList(c.text, out.data(), c.capacity, c.lo, c.hi, c.negatives, c.commas, 1);
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + n), c.expected);
    }
}

TEST_F(ThreadListOpsTest, ThreadingFromText) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    ASSERT_EQ(weaveState.shafts, 4);
    weaveState.threading[0] = 3;  // threading 3 1 2 0 over the same lifting plan
    weaveState.threading[3] = 0;
    threadEndOnShaft(3, 0);
    threadEndOnShaft(0, 3);
    insertPanelTexts[372] = "1 2 3 4";
    EXPECT_EQ(runThreadListOps(126), WeaveOpExit::T);
    EXPECT_EQ(threadingOfEndsThreadListOps(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(draftReproducesWeave());
    for (int e = 0; e < 4; ++e)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&weaveState.liftingPlan, e, p));
    // A shaft beyond the draft, or a single end: nothing changes, and the
    // common tail follows without the bell.
    for (const char *text : {"1 5", "2"}) {
        insertPanelTexts[372] = text;
        EXPECT_EQ(runThreadListOps(126), WeaveOpExit::T) << text;
        EXPECT_EQ(weaveState.ends, 4);
    }
}

// Operation 126 whose list of 65533 ints cannot be had: the bell, then the
// common tail, the draft unchanged. Run in a child whose address space is
// held below that list.
TEST_F(ThreadListOpsTest, ThreadingFromTextWithoutMemoryEndsInTheTail) {
    if (int status = 0; rerunWithoutHugePages(&status)) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return;
    }
    setStateWeave({"1000", "0100", "0010", "0001"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    insertPanelTexts[372] = "1 2 3 4 4 3";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!holdAddressSpaceBelow(size_t(kThreadLimit) * sizeof(int))) std::_Exit(3);
        beepCount = 0;
        const WeaveOpExit exit = runThreadListOps(126);
        std::_Exit(exit == WeaveOpExit::BT && beepCount == 1 && weaveState.ends == 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ThreadListOpsTest, ThreadingTextRoundTripsRandomDrafts) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        resetWeaveWorld();
        insertPanelTexts.clear();
        BitMatrix m;
        randomColumnWeave(&m, 12 + int(seed) * 3, 10, 2 + int(seed % 5), seed);
        setStateWeave(&m);
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        ASSERT_TRUE(draftReproducesWeave());
        const std::vector<int32_t> threading = threadingOfEndsThreadListOps();
        const std::string weave = matrixText(&weaveState.weave);
        EXPECT_EQ(runThreadListOps(125), WeaveOpExit::R);
        ASSERT_FALSE(insertPanelTexts[372].empty());
        EXPECT_EQ(runThreadListOps(126), WeaveOpExit::T) << insertPanelTexts[372];
        EXPECT_EQ(threadingOfEndsThreadListOps(), threading) << insertPanelTexts[372];
        EXPECT_EQ(matrixText(&weaveState.weave), weave);
    }
}

TEST_F(ThreadListOpsTest, CardNumberLists) {
    struct Case {
        const char *text;
        int length, step;
        std::vector<int> expected;
        int result, values, entries;
    };
    const Case cases[] = {
        {"1 3-6 0 2", 7, 0, {0, 2, 3, 4, 5, -1, 1}, 1, 6, 7},
        {"4-1", 4, 0, {3, 2, 1, 0}, 1, 4, 4},
        {"1 2", 6, 0, {0, 1, 2, 3, 4, 5}, 1, 2, 2},
        {"1 2", 6, 5, {0, 1, 5, 6, 10, 11}, 1, 2, 2},
        {"1 0", 4, 0, {0, -1, 1, -1}, 1, 1, 2},
        {"", 3, 0, {0, 1, 2}, 0, 0, 0},
        {"2 70000", 3, 0, {0, 1, 2}, 0, 0, 0},
        {"1-3-5", 5, 0, {0, 1, 2, 3, 4}, 1, 5, 5},
        {"1--3", 3, 0, {0, 1, 2}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int *list = nullptr, values = -1, entries = -1;
        EXPECT_EQ(parseCardNumberList(c.text, &list, c.length, c.step, &values, &entries), c.result);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::vector<int>(list, list + c.length), c.expected);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(entries, c.entries);
        std::free(list);
    }
}

TEST_F(ThreadListOpsTest, EndsFromAList) {
    setStateWeave({"100", "010", "001"});
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    ASSERT_TRUE(draftReproducesWeave());
    const std::vector<int32_t> before = threadingOfEndsThreadListOps();
    insertPanelTexts[387] = "0 1 1 2";
    EXPECT_EQ(runThreadListOps(121), WeaveOpExit::R);
    EXPECT_EQ(matrixText(&weaveState.weave), "0110\n0001\n0000\n");
    EXPECT_EQ(threadingOfEndsThreadListOps(), (std::vector<int32_t>{kUnthreaded, before[0], before[0], before[1]}));
    // A list that starts beyond the ends: refused, nothing changes; the
    // view is refreshed as after any list.
    static int realViews = 0;
    realViews = 0;
    threadListOpsUi.realView = [] { ++realViews; };
    insertPanelTexts[387] = "5 1";
    EXPECT_EQ(runThreadListOps(121), WeaveOpExit::B);
    EXPECT_EQ(weaveState.ends, 4);
    EXPECT_EQ(realViews, 1);
    threadListOpsUi.realView = nullptr;
    insertPanelTexts[387] = "4-1";
    EXPECT_EQ(runThreadListOps(121), WeaveOpExit::R);
    EXPECT_EQ(matrixText(&weaveState.weave), "0110\n1000\n0000\n");
}

// A refused number reaches the window's hook with its index and value.
TEST_F(ThreadListOpsTest, CardListErrorsReachTheHook) {
    static int index = 0, number = 0;
    cardListError = [](int i, int n) { index = i, number = n; };
    int *list = nullptr, values = 0, entries = 0;
    EXPECT_EQ(parseCardNumberList("2 3 70000", &list, 4, 0, &values, &entries), 0);
    std::free(list);
    cardListError = nullptr;
    EXPECT_EQ(index, 3);
    EXPECT_EQ(number, 70000);
}

std::vector<int> weftGroupBits(int n) {
    std::vector<int> b;
    for (int t = 0; t < n; ++t) b.push_back(threadPositions[1].getGroupBit(t));
    return b;
}

TEST_F(ThreadListOpsTest, PicksFromAListWithColoursAndGroupingFromTexts) {
    // The weft of a 3-pick weave from the parsed list 0, 1, 1, 2: the
    // second pick doubled.
    setStateWeave({"100", "010", "001"});
    listSide = 0;
    insertPanelTexts[812] = "1 2 2 3";
    EXPECT_EQ(runThreadListOps(196), WeaveOpExit::R);
    EXPECT_EQ(matrixText(&weaveState.weave), "100\n010\n010\n001\n");

    // Empty picks take the colour text's colours in turn and the spacing
    // text's grouping; mapped picks keep their colours and grouping.
    setStateWeave({"100", "010", "001"});
    setColoursThreadListOps(1, {25, 26, 27});
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    listColorsFromText = listGroupsFromText = 1;
    insertPanelTexts[1040] = "1D";
    insertPanelTexts[1042] = "2";
    insertPanelTexts[812] = "1 0 0 2";
    const int redisplays = redisplayAllCalls;
    EXPECT_EQ(runThreadListOps(196), WeaveOpExit::R);
    EXPECT_EQ(redisplayAllCalls, redisplays + 1);  // the grouping step's redisplayAll
    EXPECT_EQ(matrixText(&weaveState.weave), "100\n000\n000\n010\n");
    EXPECT_EQ(coloursThreadListOps(1), (std::vector<uint8_t>{25, 28, 28, 26}));
    EXPECT_EQ(weftGroupBits(4), (std::vector<int>{0, 0, 1, 0}));

    // A colour text without colours: nothing changes.
    insertPanelTexts[1040] = "";
    insertPanelTexts[812] = "1 2";
    EXPECT_EQ(runThreadListOps(196), WeaveOpExit::R);
    EXPECT_EQ(weaveState.picks, 4);
    EXPECT_EQ(coloursThreadListOps(1), (std::vector<uint8_t>{25, 28, 28, 26}));
    // Colours alone from the text: no redisplayAll, which belongs to the
    // grouping step.
    listGroupsFromText = 0;
    insertPanelTexts[1040] = "1D";
    insertPanelTexts[812] = "1 2 3 4 0";
    const int before = redisplayAllCalls;
    EXPECT_EQ(runThreadListOps(196), WeaveOpExit::R);
    EXPECT_EQ(weaveState.picks, 5);
    EXPECT_EQ(redisplayAllCalls, before);
    listGroupsFromText = 1;
    // A list starting beyond the picks is cut to nothing: the bell.
    insertPanelTexts[1040] = "1D";
    insertPanelTexts[812] = "9 1";
    EXPECT_EQ(runThreadListOps(196), WeaveOpExit::B);
    EXPECT_EQ(weaveState.picks, 5);
}

// Ends 2..12 carry an 11-hook code per pick (end 2 is bit 0).
void hookWeave(const std::vector<int> &codes, int ends = 14) {
    std::vector<std::string> rows;
    for (int code : codes) {
        std::string r(size_t(ends), '0');
        for (int k = 0; k < 11; ++k)
            if (code >> k & 1) r[size_t(1 + k)] = '1';
        rows.push_back(r);
    }
    setStateWeave(rows);
    weaveOpFields[251] = 2;
    weaveOpFields[252] = 11;
}

TEST_F(ThreadListOpsTest, ControlHookPatternsSetTheVariableWeftDensity) {
    static std::vector<double> levels;
    controlHookUi.setDensityLevels = [](int n, const double *v) { levels.assign(v, v + n); };
    hookWeave({5, 12, 5, 1000, 12});
    EXPECT_EQ(runThreadListOps(135), WeaveOpExit::T);
    EXPECT_EQ(coloursThreadListOps(3), (std::vector<uint8_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(patternKindEnabled[3], 1);
    EXPECT_EQ(levels, (std::vector<double>{0.5, 1.2, 100.0}));
    EXPECT_FLOAT_EQ(fabricProperties.varWeftDensityValues[1], 1.2f);

    // One code: the weft density. 32 hooks read the first column as the
    // most significant bit.
    std::vector<std::string> rows(3, std::string(40, '0'));
    for (auto &r : rows) r[size_t(4 + 24)] = '1';  // bit 7
    setStateWeave(rows);
    weaveOpFields[251] = 5;
    weaveOpFields[252] = 32;
    EXPECT_EQ(runThreadListOps(135), WeaveOpExit::T);
    ASSERT_NE(unitFieldValue(30), nullptr);
    EXPECT_DOUBLE_EQ(*unitFieldValue(30), 1.28);

    struct Refusal {
        const char *what;
        std::vector<int> codes;
        int first, count;
        int shownCount;
    };
    const Refusal refusals[] = {
        {"only the code 0", {0, 0}, 2, 11, 11},
        {"another width", {1, 2}, 2, 12, 12},
        {"beyond the ends", {1, 2}, 5, 11, 10},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        resetWeaveWorld();
        hookWeave(r.codes);
        weaveOpFields[251] = r.first;
        weaveOpFields[252] = r.count;
        EXPECT_EQ(runThreadListOps(135), WeaveOpExit::BT);
        EXPECT_EQ(beepCount, 1);
        EXPECT_EQ(weaveOpFields[252], r.shownCount);
        EXPECT_EQ(patternRecords[3].threadCount, 0);
        EXPECT_EQ(patternKindEnabled[3], 0);
    }
    // Ten distinct codes: the first nine are numbered and are the densities;
    // the tenth code's pick takes the ninth level.
    resetWeaveWorld();
    hookWeave({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    weaveOpFields[251] = 2;
    weaveOpFields[252] = 11;
    runThreadListOps(135);
    ASSERT_EQ(patternRecords[3].threadCount, 10);
    EXPECT_EQ(patternRecords[3].sequence[9], 8);
    EXPECT_EQ(patternKindEnabled[3], 1);
}

}  // namespace
