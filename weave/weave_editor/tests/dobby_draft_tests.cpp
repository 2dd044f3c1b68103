// Dobby draft derivation: properties over seeded random weaves, the fast
// paths against the plain column walk, splitting and merging shafts,
// unthreaded runs and the widening to the denting repeat.
#include <gtest/gtest.h>

#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "simulation/tests/thread_grouping_fixture.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class DobbyDraftTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

void rebuild(const char *code = "0") { checkWeaveCB(nullptr, const_cast<char *>(code), nullptr); }

std::vector<int32_t> threadingOf(int ends) {
    return std::vector<int32_t>(weaveState.threading.begin(), weaveState.threading.begin() + ends);
}

TEST_F(DobbyDraftTest, RandomWeavesReproduceThroughTheirDraft) {
    struct Case {
        int w, h, distinct;
    };
    const Case cases[] = {{9, 8, 1},     {40, 12, 2},   {64, 33, 5},   {200, 64, 50},
                          {301, 17, 99}, {1024, 80, 64}, {333, 300, 98}, {4096, 24, 13}};
    unsigned seed = 11;
    for (const Case &c : cases) {
        resetWeaveWorld();
        BitMatrix w;
        randomColumnWeave(&w, c.w, c.h, c.distinct, seed++);
        ASSERT_EQ(distinctColumns(&w), c.distinct);
        setStateWeave(&w);
        weaveChanged(0);
        EXPECT_EQ(minShafts, c.distinct);
        rebuild("0");
        EXPECT_EQ(weaveState.shafts, std::max(c.distinct, 2)) << c.w << "x" << c.h;
        EXPECT_TRUE(draftReproducesWeave()) << c.w << "x" << c.h;
        EXPECT_EQ(checkDraftConsistency(0), 1);
        // Shaft numbers follow the first appearance of each column.
        int next = 0;
        for (int e = 0; e < c.w; ++e) {
            const int s = weaveState.threading[size_t(e)];
            ASSERT_LE(s, next);
            if (s == next) ++next;
        }
    }
}

TEST_F(DobbyDraftTest, HundredDistinctColumnsGiveTheEndCount) {
    for (int distinct : {100, 150}) {
        resetWeaveWorld();
        BitMatrix w;
        randomColumnWeave(&w, 260, 40, distinct, unsigned(distinct));
        setStateWeave(&w);
        weaveChanged(0);
        EXPECT_EQ(minShafts, 260);
        const std::string planBefore = matrixText(&weaveState.liftingPlan);
        const auto threadingBefore = threadingOf(260);
        rebuild("0");
        EXPECT_EQ(weaveState.shafts, 260);
        EXPECT_EQ(matrixText(&weaveState.liftingPlan), planBefore);
        EXPECT_EQ(threadingOf(260), threadingBefore);  // nothing half-written
    }
}

TEST_F(DobbyDraftTest, FastPathsGiveWhatThePlainWalkGives) {
    for (int kind : {0, 7, 8, 9, 10, 3}) {
        for (bool layered : {false, true}) {
            resetWeaveWorld();
            BitMatrix w;
            randomColumnWeave(&w, 700, 131, 37, unsigned(kind * 10 + layered));
            // Byte-aligned repeats so that the eight-end shortcut acts.
            for (int y = 0; y < w.height; ++y)
                for (int x = 64; x < 128; ++x) setMatrixBit(&w, x, y, getMatrixBit(&w, x - 8, y));
            setStateWeave(&w);
            if (layered) {
                // Layers 0 1 0 2 repeated (the parse refreshes the spacing, so it goes first).
                weaveState.warpLayout = "1213";
                parseDoubleLayout();
            }
            setThreadGrouping(0, {3, 2, -4, 1}, 700);
            std::vector<int32_t> fast(700, -5), plain(700, -5);
            int repsFast[100], repsPlain[100];
            setDraftFastPaths(true);
            const int a = deriveThreading(&weaveState.weave, repsFast, fast.data(), kind);
            setStateWeave(&w);  // kind 9 may copy ends
            setDraftFastPaths(false);
            const int b = deriveThreading(&weaveState.weave, repsPlain, plain.data(), kind);
            EXPECT_EQ(a, b) << "kind " << kind;
            EXPECT_EQ(fast, plain) << "kind " << kind << " layered " << layered;
            EXPECT_TRUE(std::equal(repsFast, repsFast + a, repsPlain)) << "kind " << kind;
        }
    }
    // The consistency test, both ways, on a consistent and a broken draft;
    // the broken cell also on the last pick of a pick count that is not a
    // multiple of 8 (the last, partial byte of each column).
    struct Broken {
        int picks, pick;
    };
    for (const Broken c : {Broken{200, 150}, Broken{203, 202}, Broken{203, 200}}) {
        resetWeaveWorld();
        BitMatrix w;
        randomColumnWeave(&w, 520, c.picks, 20, 99);
        ASSERT_GE(w.cells(), 65536);
        setStateWeave(&w);
        rebuild("0");
        for (int broken = 0; broken < 2; ++broken) {
            if (broken) setMatrixBit(&weaveState.liftingPlan, 3, c.pick, !getMatrixBit(&weaveState.liftingPlan, 3, c.pick));
            setDraftFastPaths(true);
            const int f = checkDraftConsistency(0);
            setDraftFastPaths(false);
            EXPECT_EQ(checkDraftConsistency(0), f) << c.picks << " picks, pick " << c.pick;
            EXPECT_EQ(f, broken ? 0 : 1) << c.picks << " picks, pick " << c.pick;
        }
    }
}

TEST_F(DobbyDraftTest, SmallCasesOfThePart) {
    setStateWeave({"1010", "0101", "1111"});
    rebuild("0");
    EXPECT_EQ(threadingOf(4), (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(weaveState.shafts, 2);
    rebuild("7");
    EXPECT_EQ(threadingOf(4), (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_TRUE(draftReproducesWeave());
    // One column everywhere still gives two shafts.
    setStateWeave({"111", "000"});
    rebuild("0");
    EXPECT_EQ(weaveState.shafts, 2);
    EXPECT_TRUE(draftReproducesWeave());
    // Without a dobby draft every derivation is straight.
    weaveState.dobbyWeave = 0;
    setStateWeave({"1010", "0101"});
    int reps[100];
    std::vector<int32_t> t(4);
    EXPECT_EQ(deriveThreading(&weaveState.weave, reps, t.data(), 0), 4);
    EXPECT_EQ(t, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(DobbyDraftTest, UnthreadedEndsAndFlaggedRuns) {
    setStateWeave({"1010", "0101"});
    rebuild("0");
    weaveState.threading[2] = kUnthreaded;
    EXPECT_EQ(checkDraftConsistency(0), 0);
    // A flagged end is skipped while flags are set.
    fabricProperties.totalWarpThreads = 4;
    setThreadGrouping(0, {2, -1, 1}, 4);
    unthreadedEndFlags.assign(1, 0x04);
    hasUnthreadedRuns = 1;
    EXPECT_EQ(checkDraftConsistency(0), 1);
    EXPECT_EQ(checkDraftConsistency(1), 1);  // mode 1 rebuilt it
    EXPECT_TRUE(draftReproducesWeave());

    // A run of 11 ends in minus-signed groups is flagged; one of 10 is not.
    for (int run : {10, 11}) {
        resetWeaveWorld();
        fabricProperties.totalWarpThreads = 70000;  // more threads than 8192 bytes of flags hold
        setStateWeave({"10", "01"});
        rebuild("0");
        std::vector<int> sizes = {4};
        for (int i = 0; i < run; ++i) sizes.push_back(-1);
        sizes.push_back(5);
        setThreadGrouping(0, sizes, 70000);
        markUnthreadedRuns(1);
        EXPECT_EQ(hasUnthreadedRuns, run == 11 ? 1 : 0);
        EXPECT_EQ(isEndFlaggedUnthreaded(4), run == 11);
        EXPECT_EQ(isEndFlaggedUnthreaded(4 + run - 1), run == 11);
        EXPECT_FALSE(isEndFlaggedUnthreaded(4 + run));
        int flagged = 0;
        for (int t = 0; t < 70000; ++t) flagged += isEndFlaggedUnthreaded(t);
        const int groupsPerRepeat = run + 2, threadsPerRepeat = 9 + run;
        (void)groupsPerRepeat;
        // The denting record covers threads 0..65534; the ends past it have no group.
        const int covered = 65535;
        EXPECT_EQ(flagged, run == 11 ? 11 * (covered / threadsPerRepeat) +
                                           std::clamp(covered % threadsPerRepeat - 4, 0, 11)
                                     : 0);
        EXPECT_EQ(weaveState.shafts, 2);
    }
}

TEST_F(DobbyDraftTest, KindNineCopiesMinusGroupsAndStaysConsistent) {
    setStateWeave({"100100", "010010", "001001", "111000"});
    setThreadGrouping(0, {2, -2, 2}, 6);
    rebuild("9");
    // Ends 2 and 3 took end 0's column and its new shaft.
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 2, 0), 1);
    EXPECT_EQ(getMatrixBit(&weaveState.weave, 3, 3), 1);
    EXPECT_EQ(weaveState.threading[2], weaveState.threading[0]);
    EXPECT_TRUE(draftReproducesWeave());
    // With a consistent draft kind 9 keeps the threading, the shafts and the weave.
    const auto before = threadingOf(6);
    const int shaftsBefore = weaveState.shafts;
    const std::string weaveBefore = matrixText(&weaveState.weave);
    rebuild("9");
    EXPECT_EQ(threadingOf(6), before);
    EXPECT_EQ(weaveState.shafts, shaftsBefore);
    EXPECT_EQ(matrixText(&weaveState.weave), weaveBefore);
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(DobbyDraftTest, SplitAndMergeShafts) {
    setStateWeave({"1010", "0101", "1111"});
    rebuild("0");
    weaveState.threading[2] = 0;
    // Shaft 1 carries ends 1 and 3: split it.
    ASSERT_EQ(addOrRemoveShaft(1, 1), 1);
    EXPECT_EQ(weaveState.shafts, 3);
    EXPECT_EQ(threadingOf(4), (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_TRUE(draftReproducesWeave());
    // Merging shaft 2 back.
    ASSERT_EQ(addOrRemoveShaft(2, 0), 1);
    EXPECT_EQ(weaveState.shafts, 2);
    EXPECT_TRUE(draftReproducesWeave());

    // A shaft with one end: the repeat doubles, then merging halves it again.
    resetWeaveWorld();
    setStateWeave({"100", "010", "001"});
    rebuild("0");
    ASSERT_EQ(weaveState.shafts, 3);
    ASSERT_EQ(addOrRemoveShaft(1, 1), 1);
    EXPECT_EQ(weaveState.ends, 6);
    EXPECT_EQ(weaveState.shafts, 4);
    EXPECT_EQ(threadingOf(6), (std::vector<int32_t>{0, 1, 3, 0, 2, 3}));
    EXPECT_TRUE(draftReproducesWeave());
    ASSERT_EQ(addOrRemoveShaft(2, 0), 1);
    EXPECT_EQ(weaveState.ends, 3);
    EXPECT_EQ(weaveState.shafts, 3);
    EXPECT_EQ(threadingOf(3), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(matrixText(&weaveState.weave), "100\n010\n001\n");
    // No identical partner, too few shafts, an empty shaft: refused.
    EXPECT_EQ(addOrRemoveShaft(1, 0), 0);
    resetWeaveWorld();
    setStateWeave({"10", "01"});
    rebuild("0");
    EXPECT_EQ(addOrRemoveShaft(0, 0), 0);
}

TEST_F(DobbyDraftTest, ExtendToDentingRepeat) {
    setStateWeave({"100", "011"});
    rebuild("0");
    setThreadGrouping(0, {2, 2}, 100);
    extendWeaveToDenting();
    EXPECT_EQ(weaveState.ends, 12);
    EXPECT_EQ(matrixText(&weaveState.weave), "100100100100\n011011011011\n");
    EXPECT_TRUE(draftReproducesWeave());
    // Capped by the fabric's warp threads; no change when not wider.
    fabricProperties.totalWarpThreads = 12;
    setThreadGrouping(0, {5}, 100);
    extendWeaveToDenting();
    EXPECT_EQ(weaveState.ends, 12);
}

TEST_F(DobbyDraftTest, PrimitivesOnTheDraft) {
    setStateWeave({"1010", "0101", "1111"});
    rebuild("0");
    EXPECT_TRUE(endMatchesShaft(0, 2));
    EXPECT_FALSE(endMatchesShaft(1, 2));
    EXPECT_TRUE(equalEnds(1, 3));
    EXPECT_FALSE(equalPicks(0, 1));
    EXPECT_TRUE(equalLiftRows(2, 2));
    swapShafts(0, 1);
    EXPECT_EQ(threadingOf(4), (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_TRUE(draftReproducesWeave());
    BitMatrix a, b;
    fillMatrix(&a, {"101", "010"});
    fillMatrix(&b, {"101", "010"});
    EXPECT_TRUE(equalMatrices(&a, &b));
    setMatrixBit(&b, 2, 1, 1);
    EXPECT_FALSE(equalMatrices(&a, &b));
    int32_t t[24];
    for (int i = 0; i < 24; ++i) t[i] = i % 8;
    EXPECT_TRUE(threadingOctetRepeats(t, 8));
    t[17] = kUnthreaded;
    t[9] = kUnthreaded;
    EXPECT_FALSE(threadingOctetRepeats(t, 16));
}

}  // namespace
