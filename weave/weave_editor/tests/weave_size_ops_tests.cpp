// Enlargements, transposition, point repeat and the two reductions, run by
// number through the weave operation dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/weft_layout.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

WeaveOpExit runWeaveSizeOps(int n) { return runWeaveOperation(nullptr, std::to_string(n).c_str()); }
std::string rows(const std::vector<std::string> &r) {
    std::string s;
    for (const auto &x : r) s += x + "\n";
    return s;
}
std::string weaveTextWeaveSizeOps() { return matrixText(&weaveState.weave); }
void makeDraftWeaveSizeOps(const std::vector<std::string> &r) {
    setStateWeave(r);
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
}
void selectWeaveWeaveSizeOps(int x, int y, int w, int h) {
    WeaveDraftState &st = weaveState;
    st.editingWeave = 1;
    st.weaveEditState = 2;
    const int c[4] = {x, y, x + w, y + h};
    for (int i = 0; i < 4; ++i) st.selectionCorners[i] = c[i];
    st.selectionRect[0] = x;
    st.selectionRect[1] = y;
    st.selectionRect[2] = w;
    st.selectionRect[3] = h;
}
std::vector<int32_t> threadingOfEndsWeaveSizeOps() {
    return {weaveState.threading.begin(), weaveState.threading.begin() + weaveState.ends};
}
// The weft colour sequence of the current picks.
std::vector<uint8_t> weftColors(int n) {
    return {patternRecords[1].sequence.begin(), patternRecords[1].sequence.begin() + n};
}
void setWeftColors(const std::vector<uint8_t> &c) {
    ASSERT_TRUE(resizeThreadColorSequence(1, int(c.size())));
    std::copy(c.begin(), c.end(), patternRecords[1].sequence.begin());
}

class WeaveSizeOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveOpsUi = WeaveOpsUi();
        weaveSizeOpsUi = WeaveSizeOpsUi();
        lastWeaveSizeInformation.clear();
        weaveSettings.clearDraftingOnCopy = 0;
        beepCount = 0;
    }
};

// Picks A B C of three ends through every weft enlargement.
TEST_F(WeaveSizeOpsTest, WeftEnlargementsRepeatMirrorDoubleFlipAndInvertTheNewHalf) {
    const struct {
        int n;
        std::vector<std::string> expected;
    } cases[] = {
        {169, {"110", "010", "001", "110", "010", "001"}},
        {170, {"110", "010", "001", "011", "010", "100"}},
        {171, {"110", "010", "001", "001", "010", "110"}},
        {172, {"110", "010", "001", "100", "010", "011"}},
        {173, {"110", "010", "001", "001", "101", "110"}},
        {174, {"110", "010", "001", "100", "101", "011"}},
        {175, {"110", "010", "001", "110", "101", "001"}},
        {176, {"110", "010", "001", "011", "101", "100"}},
        {177, {"110", "110", "010", "010", "001", "001"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        resetWeaveWorld();
        makeDraftWeaveSizeOps({"110", "010", "001"});
        EXPECT_EQ(runWeaveSizeOps(c.n), WeaveOpExit::T);
        EXPECT_EQ(weaveState.picks, 6);
        EXPECT_EQ(weaveTextWeaveSizeOps(), rows(c.expected));
        EXPECT_TRUE(canUndoWeave());
    }
}

// Ends e0 = (1 1 0) and e1 = (0 1 0) through the warp enlargements.
TEST_F(WeaveSizeOpsTest, WarpEnlargementsWriteTheThreadingOfTheNewHalf) {
    const struct {
        int n;
        std::vector<std::string> expected;
        bool newHalfThreaded;
    } cases[] = {
        {160, {"1010", "1111", "0000"}, true},
        {161, {"1001", "1111", "0000"}, true},
        {163, {"1000", "1111", "0001"}, false},  // mirror, right half flipped top to bottom
        {164, {"1001", "1100", "0011"}, false},  // repeat, inverted
        {168, {"1100", "1111", "0000"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        resetWeaveWorld();
        makeDraftWeaveSizeOps({"10", "11", "00"});
        const std::vector<int32_t> before = threadingOfEndsWeaveSizeOps();
        EXPECT_EQ(runWeaveSizeOps(c.n), WeaveOpExit::T);
        EXPECT_EQ(weaveState.ends, 4);
        EXPECT_EQ(weaveTextWeaveSizeOps(), rows(c.expected));
        const std::vector<int32_t> t = threadingOfEndsWeaveSizeOps();
        if (c.newHalfThreaded) {
            EXPECT_TRUE(draftReproducesWeave());
        } else {
            EXPECT_EQ(t[0], before[0]);
            EXPECT_EQ(t[1], before[1]);
            EXPECT_EQ(t[2], kUnthreaded);
            EXPECT_EQ(t[3], kUnthreaded);
        }
    }
}

TEST_F(WeaveSizeOpsTest, RepeatsToThePatternLengthAndRefusesAnUnchangedOrTooLargeCount) {
    makeDraftWeaveSizeOps({"10", "01"});
    setWeftColors({25, 26, 27, 28});  // 4 divides nothing new: side repeat 4
    ASSERT_EQ(runWeaveSizeOps(12), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10", "01", "10", "01"}));
    EXPECT_EQ(runWeaveSizeOps(12), WeaveOpExit::B);  // the side repeat now equals the picks
    EXPECT_EQ(weaveState.picks, 4);
    setWeftColors({25, 26, 27, 28, 29});
    ASSERT_EQ(runWeaveSizeOps(102), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10", "01", "10", "01", "10"}));
    EXPECT_EQ(runWeaveSizeOps(102), WeaveOpExit::B);

    // A warp enlargement reaching 65533 ends rings and changes nothing.
    BitMatrix wide;
    randomMatrix(&wide, 32767, 2, 5);
    setStateWeave(&wide);
    const std::string before = weaveTextWeaveSizeOps();
    const int bells = beepCount;
    EXPECT_EQ(runWeaveSizeOps(160), WeaveOpExit::B);
    EXPECT_EQ(beepCount, bells + 1);
    EXPECT_EQ(weaveState.ends, 32767);
    EXPECT_EQ(weaveTextWeaveSizeOps(), before);
}

TEST_F(WeaveSizeOpsTest, PointRepeatAndItsUndoing) {
    makeDraftWeaveSizeOps({"10000", "01000", "00100", "00010", "00001"});
    ASSERT_EQ(runWeaveSizeOps(50), WeaveOpExit::T);
    EXPECT_EQ(weaveState.ends, 8);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10000000", "01000001", "00100010", "00010100", "00001000"}));
    EXPECT_TRUE(draftReproducesWeave());
    ASSERT_EQ(runWeaveSizeOps(51), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10000", "01000", "00100", "00010", "00001"}));

    // Seeded random drafts: 50 then 51 gives back weave and threading.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        resetWeaveWorld();
        BitMatrix m;
        qbase::seedRandom(seed);
        // (Drawn height first: the arguments of a call may be evaluated in
        // either order.)
        const int picks = 1 + int(qbase::qRandom() % 40);
        const int ends = 2 + int(qbase::qRandom() % 60);
        randomColumnWeave(&m, ends, picks, 5, seed);
        setStateWeave(&m);
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        const std::string w = weaveTextWeaveSizeOps();
        const std::vector<int32_t> t = threadingOfEndsWeaveSizeOps();
        runWeaveSizeOps(50);
        runWeaveSizeOps(51);
        EXPECT_EQ(weaveTextWeaveSizeOps(), w);
        EXPECT_EQ(threadingOfEndsWeaveSizeOps(), t);
    }
    // Below 2 ends after the undoing: the bell.
    resetWeaveWorld();
    makeDraftWeaveSizeOps({"1", "0"});
    EXPECT_EQ(runWeaveSizeOps(51), WeaveOpExit::B);
}

TEST_F(WeaveSizeOpsTest, TranspositionExchangesSidesFieldsAndFloatLimits) {
    BitMatrix m;
    randomMatrix(&m, 10, 20, 3);
    setStateWeave(&m);
    // The cross-section sizes of spin entries 9 and 10.
    weaveState.warpLayers = 4;
    weaveState.weftLayers = 7;
    for (int i = 0; i < 64; ++i) floatLimits[i] = 100 + i;
    const std::string before = weaveTextWeaveSizeOps();
    ASSERT_EQ(runWeaveSizeOps(11), WeaveOpExit::T);
    EXPECT_EQ(weaveState.ends, 20);
    EXPECT_EQ(weaveState.picks, 10);
    for (int e = 0; e < 20; ++e)
        for (int p = 0; p < 10; ++p) ASSERT_EQ(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&m, p, e));
    EXPECT_EQ(weaveState.warpLayers, 7);
    EXPECT_EQ(weaveState.weftLayers, 4);
    // The warp's face limit of class 0 is now the weft's back limit.
    EXPECT_EQ(floatLimits[33], 100);
    EXPECT_EQ(floatLimits[32], 101);
    EXPECT_EQ(floatLimits[1], 132);
    EXPECT_TRUE(draftReproducesWeave());
    ASSERT_EQ(runWeaveSizeOps(11), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), before);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(floatLimits[i], 100 + i);
    // 93 inverts as well.
    ASSERT_EQ(runWeaveSizeOps(93), WeaveOpExit::T);
    for (int e = 0; e < 20; ++e)
        for (int p = 0; p < 10; ++p) ASSERT_NE(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&m, p, e));
}

// A square weave keeps its size: the transposition runs no change step.
TEST_F(WeaveSizeOpsTest, TranspositionOfASquareWeaveKeepsItsSize) {
    makeDraftWeaveSizeOps({"1100", "0100", "0010", "0001"});
    weaveChangedFlag = 0;
    ASSERT_EQ(runWeaveSizeOps(11), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"1000", "1100", "0010", "0001"}));
    EXPECT_EQ(weaveChangedFlag, 0);
}

TEST_F(WeaveSizeOpsTest, TranspositionOfASelection) {
    makeDraftWeaveSizeOps({"1100", "0100", "0010", "0001"});
    selectWeaveWeaveSizeOps(0, 0, 3, 4);
    const std::string before = weaveTextWeaveSizeOps();
    EXPECT_EQ(runWeaveSizeOps(11), WeaveOpExit::BT);
    EXPECT_EQ(weaveTextWeaveSizeOps(), before);
    selectWeaveWeaveSizeOps(0, 0, 2, 2);
    EXPECT_EQ(runWeaveSizeOps(11), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"1000", "1100", "0010", "0001"}));
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(WeaveSizeOpsTest, SelectedPicksAreRepeatedWithTheirColours) {
    makeDraftWeaveSizeOps({"10", "01", "11"});
    setWeftColors({25, 26, 27});
    selectWeaveWeaveSizeOps(0, 1, 2, 1);
    ASSERT_EQ(runWeaveSizeOps(169), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10", "01", "01", "11"}));
    EXPECT_EQ(weftColors(4), (std::vector<uint8_t>{25, 26, 26, 27}));
}

// With a selection the repeats to the pattern length (12, 102, 101) run the
// common tail alone: the weave stays as it is.
TEST_F(WeaveSizeOpsTest, RepeatsToThePatternLengthLeaveASelectedWeave) {
    makeDraftWeaveSizeOps({"10", "01"});
    setWeftColors({25, 26, 27, 28});
    selectWeaveWeaveSizeOps(0, 0, 1, 1);
    const std::string before = weaveTextWeaveSizeOps();
    for (int n : {12, 102, 101}) {
        EXPECT_EQ(runWeaveSizeOps(n), WeaveOpExit::T) << n;
        EXPECT_EQ(weaveTextWeaveSizeOps(), before) << n;
    }
}

TEST_F(WeaveSizeOpsTest, RepeatedPicksExtendAShorterColourPatternAndUndoTogether) {
    makeDraftWeaveSizeOps({"10", "01", "11", "00"});
    setWeftColors({25, 26});  // a two-pick pattern over four picks
    rebuildPatternText(1);
    saveUndoSnapshot();
    selectWeaveWeaveSizeOps(0, 1, 2, 1);
    ASSERT_EQ(runWeaveSizeOps(169), WeaveOpExit::T);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10", "01", "01", "11", "00"}));
    EXPECT_EQ(patternRecords[1].threadCount, 5);
    EXPECT_EQ(weftColors(5), (std::vector<uint8_t>{25, 26, 26, 25, 26}));
    undoWeave(1);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"10", "01", "11", "00"}));
    EXPECT_EQ(patternRecords[1].threadCount, 2);
    EXPECT_EQ(weftColors(2), (std::vector<uint8_t>{25, 26}));
}

TEST_F(WeaveSizeOpsTest, RemovesConstantThreadsAndReportsThem) {
    makeDraftWeaveSizeOps({"1111", "1010", "0101"});
    setWeftColors({25, 26, 27});
    EXPECT_EQ(removeRedundantThreads(0, 0), 1);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"1010", "0101"}));
    EXPECT_EQ(weftColors(2), (std::vector<uint8_t>{26, 27}));
    const std::string expected = std::string(weaveMessage(334)) + "\n" + weaveMessage(48) + ":  0\n" +
                                 weaveMessage(49) + ": -1";
    EXPECT_EQ(lastWeaveSizeInformation, expected);
    // keepPicks keeps constant picks; constant ends still go.
    resetWeaveWorld();
    makeDraftWeaveSizeOps({"1011", "0010", "1011"});
    EXPECT_EQ(removeRedundantThreads(1, 1), 2);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"11", "00", "11"}));
    // Nothing constant: nothing removed.
    EXPECT_EQ(removeRedundantThreads(0, 0), 0);
    EXPECT_EQ(weaveState.ends, 2);
}

// A removal that would leave no pick is refused before the colours or the
// grouping change.
TEST_F(WeaveSizeOpsTest, RemovalLeavingNoThreadChangesNothing) {
    makeDraftWeaveSizeOps({"1111", "0000", "1111"});
    setWeftColors({25, 26, 27});
    threadPositions[1].setGroupBit(1);
    const auto bits = threadPositions[1].groupStartBits;
    EXPECT_EQ(removeRedundantThreads(0, 0), 0);
    EXPECT_EQ(weaveTextWeaveSizeOps(), rows({"1111", "0000", "1111"}));
    EXPECT_EQ(patternRecords[1].threadCount, 3);
    EXPECT_EQ(weftColors(3), (std::vector<uint8_t>{25, 26, 27}));
    EXPECT_EQ(threadPositions[1].groupStartBits, bits);
    EXPECT_FALSE(canUndoWeave());
}

// On the picks of an extra-weft layout the kept picks join their groups by
// the layout: entry at least the threshold (the first optional weft,
// "ALWAYS_WW=", never below 1), unless the pick before was removed and had
// entry 0. The pick rows follow the kept picks.
TEST_F(WeaveSizeOpsTest, RemovedPicksOfAnExtraWeftLayoutRegroupByTheLayout) {
    const struct {
        int always;
        uint8_t layout[3];
        std::vector<int> bits;
    } cases[] = {
        {1, {0, 2, 2}, {0, 1, 1, 0, 1}},
        {0, {0, 2, 2}, {0, 1, 1, 0, 1}},  // a ground pick never joins
        {2, {0, 1, 2}, {0, 0, 1, 0, 1}},  // weft 1 always woven: its own group
        {3, {0, 1, 2}, {0, 0, 0, 0, 0}},
        {15, {0, 15, 15}, {0, 1, 1, 0, 1}},
        {17, {0, 15, 15}, {0, 0, 0, 0, 0}},  // never above 16, the last weft system
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.always);
        SetUp();
        // Pick 3 is all raised.
        makeDraftWeaveSizeOps({"100", "010", "001", "111", "101", "011"});
        setWeftColors({25, 26});
        setSpacingText(1, "2");
        updateThreadSpacing(1);
        conversionSettings.alwaysWeftWish = c.always;
        // The conversion's extra-weft picks: six, two rows of the layout.
        pickCount = 6;
        conversionPicks = 3;
        std::copy(c.layout, c.layout + 3, weftLayout);
        weftLayoutLength = 3;
        yExpansionLength = 6;
        yExpansionTable = static_cast<int32_t *>(std::malloc(7 * sizeof(int32_t)));
        for (int p = 0; p < 6; ++p) yExpansionTable[p] = 10 + p;
        EXPECT_EQ(removeRedundantThreads(0, 1), 1);
        EXPECT_EQ(weaveState.picks, 5);
        std::vector<int> bits;
        for (int p = 0; p < 5; ++p) bits.push_back(threadPositions[1].getGroupBit(p));
        EXPECT_EQ(bits, c.bits);
        // The colours follow the kept picks although the pattern is shorter.
        EXPECT_EQ(weftColors(5), (std::vector<uint8_t>{25, 26, 25, 25, 26}));
        EXPECT_EQ(std::vector<int>(yExpansionTable, yExpansionTable + 5), (std::vector<int>{10, 11, 12, 14, 15}));
        std::free(yExpansionTable);
        yExpansionTable = nullptr;
        yExpansionLength = pickCount = conversionPicks = weftLayoutLength = 0;
        conversionSettings.alwaysWeftWish = 1;
    }
}

// The grouping is carried over by the weft-groups flag that reading the weft
// text sets, not by whatever the record holds.
TEST_F(WeaveSizeOpsTest, TheWeftGroupsFlagCarriesTheGroupingOver) {
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        SetUp();
        makeDraftWeaveSizeOps({"1111", "1010", "0101", "0000"});
        setSpacingText(1, "2");
        updateThreadSpacing(1);
        // A text of the single group 1 read afterwards clears the flag; the
        // record is then put back by hand to groups of two.
        const ThreadPositionRecord kept = threadPositions[1];
        if (!flag) {
            setSpacingText(1, "1");
            updateThreadSpacing(1);
            threadPositions[1] = kept;
        }
        EXPECT_EQ(weftGroupingInForce(), flag);
        EXPECT_EQ(removeRedundantThreads(0, 1), 2);
        EXPECT_EQ(weaveState.picks, 2);
        // Carried over: the kept picks keep their old group bits (1 then 0).
        EXPECT_EQ(threadPositions[1].getGroupBit(0), flag ? 1 : 0);
    }
}

TEST_F(WeaveSizeOpsTest, RemovesEndsOfAShortPeriod) {
    BitMatrix m;
    randomMatrix(&m, 6, 40, 11);
    for (int p = 0; p < 40; ++p) setMatrixBit(&m, 2, p, p % 2);
    setStateWeave(&m);
    std::vector<std::string> kept;
    ASSERT_EQ(runWeaveSizeOps(29), WeaveOpExit::T);
    EXPECT_EQ(weaveState.ends, 5);
    for (int e = 0; e < 5; ++e) {
        const int from = e < 2 ? e : e + 1;
        for (int p = 0; p < 40; ++p) ASSERT_EQ(getMatrixBit(&weaveState.weave, e, p), getMatrixBit(&m, from, p));
    }
    EXPECT_EQ(lastWeaveSizeInformation, std::string(weaveMessage(129)) + "\n" + weaveMessage(48) + ": 1");
    // Too few picks: the bell and the tail.
    resetWeaveWorld();
    makeDraftWeaveSizeOps({"10", "01", "10"});
    EXPECT_EQ(runWeaveSizeOps(29), WeaveOpExit::BT);
    // Every end periodic: refused, nothing changed.
    resetWeaveWorld();
    BitMatrix plain;
    randomMatrix(&plain, 4, 40, 1);
    for (int e = 0; e < 4; ++e)
        for (int p = 0; p < 40; ++p) setMatrixBit(&plain, e, p, (p + e) % 2);
    setStateWeave(&plain);
    const std::string before = weaveTextWeaveSizeOps();
    EXPECT_EQ(runWeaveSizeOps(29), WeaveOpExit::BT);
    EXPECT_EQ(weaveTextWeaveSizeOps(), before);
}

}  // namespace

namespace {

TEST_F(WeaveSizeOpsTest, CropToTheSelection) {
    const struct {
        int x, y, w, h;
        WeaveOpExit exit;
        const char *weave;
    } cases[] = {
        {1, 1, 2, 2, WeaveOpExit::R, "10\n01\n"},
        {0, 0, 1, 3, WeaveOpExit::B, "1001\n0101\n0010\n1111\n"},  // one end wide
        {-1, 0, 0, 0, WeaveOpExit::B, "1001\n0101\n0010\n1111\n"},  // no selection
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        SetUp();
        makeDraftWeaveSizeOps({"1001", "0101", "0010", "1111"});
        if (c.x >= 0) selectWeaveWeaveSizeOps(c.x, c.y, c.w, c.h);
        // A block lifted earlier: the crop goes through the drag buffer.
        ASSERT_TRUE(allocMatrix(&dragBuffer, 3, 3));
        EXPECT_EQ(runWeaveSizeOps(82), c.exit);
        EXPECT_EQ(weaveTextWeaveSizeOps(), c.weave);
        if (c.exit == WeaveOpExit::R) {
            EXPECT_EQ(weaveState.ends, 2);
            EXPECT_EQ(weaveState.picks, 2);
            EXPECT_EQ(weaveState.weaveEditState, 0);
            EXPECT_EQ(threadingOfEndsWeaveSizeOps(), (std::vector<int32_t>{kUnthreaded, kUnthreaded}));
            EXPECT_EQ(dragBuffer.bits, nullptr);
            EXPECT_EQ(dragBuffer.width, 0);
        }
    }
}

}  // namespace
