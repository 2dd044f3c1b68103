// Whole-thread operations: the weave shift, colour-sequence and grouping
// edits, the spacing text in repeat notation, remapping and colours from a
// matrix.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "qbase/random.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class ThreadOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        // resetWeaveWorld leaves these hooks alone, so they are cleared here.
        weaveOpsUi = WeaveOpsUi();
    }
};

// Warp grouping bits for the group sizes; the ends follow the total.
int setWarpGroups(const std::vector<int> &sizes) {
    ThreadPositionRecord &r = threadPositions[0];
    // The loop below only sets bits, so those of an earlier grouping must go first.
    std::fill(r.groupStartBits.begin(), r.groupStartBits.end(), 0);
    int t = 0;
    // A set bit means that the thread continues the group before it, so the first thread of a
    // group stays 0: sizes {2, 3} give 0 1 0 1 1 and 5 ends.
    for (int s : sizes)
        for (int k = 0; k < s; ++k, ++t)
            if (k > 0) r.setGroupBit(t);
    weaveState.ends = t;
    return t;
}

// The result counts groups, not terms of the text: {2, 2, 2, 2, 3} returns 5 although "4(2) 3 "
// has two terms. A single group is written without the trailing space.
TEST_F(ThreadOpsTest, DentingTextInRepeatNotation) {
    const struct {
        std::vector<int> sizes;
        const char *text;
    } cases[] = {{{2, 2, 2, 2, 2, 2}, "6(2) "}, {{2, 2, 2, 2, 3}, "4(2) 3 "}, {{2, 2, 3}, "2(2) 3 "}, {{12}, "12"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const int count = setWarpGroups(c.sizes);
        EXPECT_EQ(updateDentingText(0, count), int(c.sizes.size()));
        EXPECT_EQ(getSpacingText(0), c.text);
    }
}

TEST_F(ThreadOpsTest, DentingTextRefusesAGroupOver125AndAContinuingStart) {
    setSpacingText(0, "3");
    beepCount = 0;
    // 126 is the first size above the limit. A refusal returns 0, rings the bell and leaves the
    // old text in place.
    EXPECT_EQ(updateDentingText(0, setWarpGroups({126})), 0);
    setWarpGroups({2, 2});
    // Thread 0 has no thread before it whose group it could continue.
    threadPositions[0].setGroupBit(0);
    EXPECT_EQ(updateDentingText(0, 4), 0);
    EXPECT_EQ(beepCount, 2);
    EXPECT_EQ(getSpacingText(0), "3");
}

// Random sizes of 1 and 2 leave few long repeats to shorten, so the text grows past 50000
// characters. The fixed seed keeps the grouping the same in every run.
TEST_F(ThreadOpsTest, LongIrregularGroupingIsWrittenInFullAndParsesBack) {
    qbase::seedRandom(99);
    std::vector<int> sizes(40000);
    for (int &s : sizes) s = 1 + int(qbase::qRandom() % 2);
    const int count = setWarpGroups(sizes);
    ASSERT_EQ(updateDentingText(0, count), 40000);
    EXPECT_GT(getSpacingText(0).size(), 50000u);
    const ThreadPositionRecord &r = threadPositions[0];
    // The entry after the last group holds the end of that group, which is the thread count.
    ASSERT_EQ(r.groupStart[40000], count);
    for (int g = 0; g < 40000; ++g) ASSERT_EQ(r.pattern[size_t(g)], sizes[size_t(g)]) << g;
}

TEST_F(ThreadOpsTest, ShiftWeaveByOneEndRollsWithWrapAround) {
    // 16 ends fill whole bytes and 17 do not, so the wrap is tried at both kinds of row end.
    for (int ends : {17, 16}) {
        SCOPED_TRACE(ends);
        BitMatrix m;
        randomMatrix(&m, ends, 5, unsigned(ends));
        setStateWeave(&m);
        const Grid before = toGrid(&weaveState.weave);
        shiftWeave(1, 0);
        const Grid after = toGrid(&weaveState.weave);
        // Column j takes the old column j + 1, and the last column takes the old column 0.
        for (int y = 0; y < 5; ++y)
            for (int j = 0; j < ends; ++j) EXPECT_EQ(after.at(j, y), before.at((j + 1) % ends, y));
    }
}

TEST_F(ThreadOpsTest, InsertColourRangeRepeatsTheThreadsAtThePosition) {
    PatternRecord &warp = patternRecords[0];
    warp.sequence.assign(10, 0);
    std::iota(warp.sequence.begin(), warp.sequence.end(), uint8_t(1));
    warp.threadCount = 10;
    // Position 4 counts from 0, so the two threads there, 5 and 6, appear twice. Deleting two
    // threads at the same position restores the original ten.
    insertColorSequenceRange(0, 10, 4, 2);
    ASSERT_EQ(warp.threadCount, 12);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(std::vector<uint8_t>(warp.sequence.begin(), warp.sequence.begin() + 12), expected);
    deleteColorSequenceRange(0, 12, 4, 2);
    ASSERT_EQ(warp.threadCount, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(warp.sequence[size_t(i)], i + 1);
}

TEST_F(ThreadOpsTest, WeftColoursFromAMatrixInBinaryCoding) {
    BitMatrix m;
    fillMatrix(&m, {"000", "100", "110", "011"});
    // Rows with two bits call for binary coding, the leftmost column being the lowest bit: "110"
    // is 3 and "011" is 6. Weft colours start at 25, so 6 - 1 gives 30.
    setThreadColorsFromMatrix(1, &m, 1, 3, 1, nullptr);
    const PatternRecord &weft = patternRecords[1];
    ASSERT_EQ(weft.threadCount, 4);
    EXPECT_EQ(weft.sequence[0], 49);  // no bit: 0 becomes 24
    EXPECT_EQ(weft.sequence[1], 25);  // only the lowest bit: 1 - 1
    EXPECT_EQ(weft.sequence[2], 27);  // 3 - 1
    EXPECT_EQ(weft.sequence[3], 30);  // 6 - 1
    // One bit of k: the column number; a row without one gets base + 24.
    fillMatrix(&m, {"010", "000", "001"});
    // No row has more than one bit now, so the column number counts from 0. "001" gives 2, where
    // binary coding would give 4 - 1 = 3. Warp colours start at 0.
    setThreadColorsFromMatrix(0, &m, 1, 3, 1, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(patternRecords[0].sequence.begin(), patternRecords[0].sequence.begin() + 3),
              (std::vector<uint8_t>{1, 24, 2}));
}

TEST_F(ThreadOpsTest, RemapWithTheSameEndsKeepsTheThreading) {
    setStateWeave({"1000", "0100", "0010", "0001"});
    weaveState.shafts = 4;
    for (int e = 0; e < 4; ++e) weaveState.threading[size_t(e)] = e;
    // Entry k names the old column that new column k takes, so the first two ends swap in the
    // weave while their shaft numbers stay in place.
    const int columns[] = {1, 0, 2, 3};
    remapWeaveThreads(4, 4, columns, nullptr, 1);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(weaveState.threading[size_t(e)], e);
    EXPECT_EQ(matrixText(&weaveState.weave), "0100\n1000\n0010\n0001\n");
    beepCount = 0;
    // No ends at all is refused with the bell.
    remapWeaveThreads(0, 4, nullptr, nullptr, 0);
    EXPECT_EQ(beepCount, 1);
}

TEST_F(ThreadOpsTest, DesignImageMustBeIndexedAndWeaveSized) {
    setStateWeave({"10", "01"});
    designImage.width = designImage.height = 2;
    designImage.bytesPerRow = 6;
    designImage.pixels.assign(12, 0);
    // The size already fits the 2 x 2 weave, so the image type alone decides between the two
    // results.
    designImage.imageType = 2;
    EXPECT_FALSE(isDesignImageWeaveSized());
    designImage.imageType = 1;
    EXPECT_TRUE(isDesignImageWeaveSized());
}

TEST_F(ThreadOpsTest, RotateThreadingAndLargestGroup) {
    int t[5] = {0, 1, 2, 3, 4};
    // A shift of -1 moves the entries one place to the right, and the last one comes round to the
    // front.
    rotateThreading(t, -1, 5);
    EXPECT_EQ(std::vector<int>(t, t + 5), (std::vector<int>{4, 0, 1, 2, 3}));
    // The group written as -5 counts with its size 5; compared as a signed number it would lose to
    // 3.
    setSpacingText(0, "2 -5 3");
    updateThreadSpacing(0);
    EXPECT_EQ(largestGroupSize(0), 5);
}

}  // namespace
