// Float statistics and marks, against the worked cases and a plain per-cell
// reference on random weaves.
#include <gtest/gtest.h>

#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class FloatStatsTest : public ::testing::Test {
protected:
    void SetUp() override { resetWeaveWorld(); }
};

uint32_t count(int side, int cls, int back, int length) {
    return floatHistogram[floatHistogramIndex(side, cls, back, length)];
}

// Runs of a cyclic sequence, walked from the first cell that differs from
// cell 0; empty when it never changes.
std::vector<std::pair<int, int>> runsOf(const std::vector<int> &v) {  // (value, length)
    std::vector<std::pair<int, int>> runs;
    const int n = int(v.size());
    int i0 = 0;
    while (i0 < n && v[size_t(i0)] == v[0]) ++i0;
    if (i0 == n) return runs;
    for (int k = 0; k < n;) {
        const int val = v[size_t((i0 + k) % n)];
        int len = 0;
        while (k < n && v[size_t((i0 + k) % n)] == val) {
            ++len;
            ++k;
        }
        runs.push_back({val, len});
    }
    return runs;
}

TEST_F(FloatStatsTest, PlainWeave) {
    setStateWeave({"10", "01"});
    computeFloatHistogram();
    EXPECT_EQ(rowInterlacingFactor(&weaveState.weave), 100);
    EXPECT_EQ(columnInterlacingFactor(&weaveState.weave), 100);
    EXPECT_EQ(longestRowFloat(&weaveState.weave), 1u);
    EXPECT_EQ(longestColumnFloat(&weaveState.weave), 1u);
    for (int side = 0; side < 2; ++side)
        for (int back = 0; back < 2; ++back) EXPECT_EQ(count(side, 0, back, 1), 2u);
    EXPECT_EQ(longFloatsFound, 0);
    BitMatrix flat;
    fillMatrix(&flat, {"111", "000"});
    EXPECT_EQ(rowInterlacingFactor(&flat), 200);
    EXPECT_EQ(longestRowFloat(&flat), 65533u);
}

TEST_F(FloatStatsTest, EndRaisedOnEveryPick) {
    setStateWeave({"110", "101", "110", "101"});
    floatLimits[0] = 3;
    showFloatMarks = 1;
    computeFloatHistogram();
    EXPECT_EQ(count(0, 0, 0, 0), 1u);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(getMatrixBit(&floatMarks, 0, p), 1);
    EXPECT_EQ(getMatrixBit(&floatMarks, 1, 0), 0);
    EXPECT_EQ(longFloatsFound, 1);
    EXPECT_EQ(firstLongFloat[0], 0);
    EXPECT_EQ(firstLongFloat[1], 0);
    EXPECT_EQ(longestColumnFloat(&weaveState.weave), 65533u);
    // Without a limit the end is counted but not a long float.
    floatLimits[0] = 255;
    computeFloatHistogram();
    EXPECT_EQ(longFloatsFound, 0);
    EXPECT_EQ(getMatrixBit(&floatMarks, 0, 0), 0);
}

TEST_F(FloatStatsTest, CutFloatsAreNeitherCountedNorMarked) {
    // End 0: 7 raised then 5 lowered; end 1: 5 raised then 7 lowered.
    std::vector<std::string> rows;
    for (int p = 0; p < 12; ++p) rows.push_back(std::string(1, p < 7 ? '1' : '0') + (p < 5 ? '1' : '0'));
    setStateWeave(rows);
    fabricProperties.coupeSim = 1;
    fabricProperties.coupeLengthSim = 6;
    floatLimits[0] = 4;
    showFloatMarks = 1;
    computeFloatHistogram();
    EXPECT_EQ(count(0, 0, 0, 7), 0u);
    EXPECT_EQ(count(0, 0, 0, 5), 1u);
    EXPECT_EQ(count(0, 0, 1, 5), 1u);
    EXPECT_EQ(count(0, 0, 1, 7), 1u);
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(getMatrixBit(&floatMarks, 0, p), 0);
        EXPECT_EQ(getMatrixBit(&floatMarks, 1, p), p < 5 ? 1 : 0);
    }
    EXPECT_EQ(firstLongFloat[0], 1);
    EXPECT_EQ(firstLongFloat[1], 5);  // the pick just after the run
    // A float exactly at the limit is not too long.
    floatLimits[0] = 5;
    computeFloatHistogram();
    EXPECT_EQ(longFloatsFound, 0);
    for (int p = 0; p < 12; ++p) EXPECT_EQ(getMatrixBit(&floatMarks, 1, p), 0);
}

TEST_F(FloatStatsTest, CuttableFloatTestByDirection) {
    BitMatrix w;
    randomMatrix(&w, 64, 64, 4);
    for (int x = 8; x < 40; ++x) setMatrixBit(&w, x, 10, 0);  // a long weft float on pick 10
    setStateWeave(&w);
    for (int p = 0; p < 64; ++p) weaveState.weftThreadColors[size_t(p)] = 25;
    fabricProperties.coupeLengthSim = 20;
    EXPECT_EQ(hasLongFloats(2), 2);
    EXPECT_EQ(hasLongFloats(1), 0);
    EXPECT_EQ(hasLongFloats(0), 2);
    weaveState.weftThreadColors[10] = 49;  // the last weft colour is not tested
    EXPECT_EQ(hasLongFloats(0), 0);
    for (int y = 16; y < 48; ++y) setMatrixBit(&weaveState.weave, 3, y, 1);  // a warp float
    EXPECT_EQ(hasLongFloats(1), 1);
    EXPECT_EQ(hasLongFloats(0), 1);
    // A weft float of exactly three clear bytes, the 20 cells rounded up to bytes.
    randomMatrix(&w, 64, 64, 4);
    for (int x = 8; x < 32; ++x) setMatrixBit(&w, x, 10, 0);
    setMatrixBit(&w, 7, 10, 1);
    setMatrixBit(&w, 32, 10, 1);
    setStateWeave(&w);
    for (int p = 0; p < 64; ++p) weaveState.weftThreadColors[size_t(p)] = 25;
    EXPECT_EQ(hasLongFloats(2), 2);
    // A cut length of 20 on a weave 30 ends wide tests no pick.
    std::vector<std::string> rows(40, std::string(30, '0'));
    setStateWeave(rows);
    EXPECT_EQ(hasLongFloats(2), 0);
    EXPECT_EQ(hasLongFloats(1), 1);
}

TEST_F(FloatStatsTest, RandomWeavesMatchAPlainCount) {
    struct Case {
        int w, h;
        unsigned seed;
    };
    for (const Case c : {Case{37, 23, 1}, Case{64, 70, 2}, Case{129, 9, 3}, Case{300, 301, 4}}) {
        resetWeaveWorld();
        BitMatrix w;
        randomMatrix(&w, c.w, c.h, c.seed);
        // Long floats too, some of 256 or more.
        for (int x = 0; x < c.w; ++x) setMatrixBit(&w, x, c.h / 2, 0);
        for (int y = 0; y < c.h; ++y) setMatrixBit(&w, c.w / 3, y, 1);
        setStateWeave(&w);
        warpFloatMode = 1;
        weaveState.warpLayers = 3;  // spin entry 9: classes by end modulo 3
        floatLimits[0] = 3;
        floatLimits[2] = 2;
        floatLimits[32] = 4;
        computeFloatHistogram();
        std::vector<uint32_t> want(16384, 0);
        const Grid g = toGrid(&w);
        for (int e = 0; e < c.w; ++e) {
            std::vector<int> col(size_t(c.h));
            for (int p = 0; p < c.h; ++p) col[size_t(p)] = g.at(e, p);
            const int h = e % 3;
            const auto runs = runsOf(col);
            if (runs.empty()) ++want[floatHistogramIndex(0, h, col[0] ? 0 : 1, 0)];
            for (auto [v, len] : runs) ++want[floatHistogramIndex(0, h, v ? 0 : 1, len < 256 ? len : 0)];
        }
        for (int p = 0; p < c.h; ++p) {
            std::vector<int> row(size_t(c.w));
            for (int e = 0; e < c.w; ++e) row[size_t(e)] = g.at(e, p);
            const auto runs = runsOf(row);
            if (runs.empty()) ++want[floatHistogramIndex(1, 0, row[0] ? 1 : 0, 0)];
            for (auto [v, len] : runs) ++want[floatHistogramIndex(1, 0, v ? 1 : 0, len < 256 ? len : 0)];
        }
        EXPECT_EQ(floatHistogram, want) << c.w << "x" << c.h;
        EXPECT_EQ(floatClassCount[0], 3);
        // Interlacing and the longest float against their definitions.
        int64_t changes = 0;
        unsigned longest = 1;
        bool constant = false;
        for (int p = 0; p < c.h; ++p) {
            std::vector<int> row(size_t(c.w));
            for (int e = 0; e < c.w; ++e) row[size_t(e)] = g.at(e, p);
            for (int e = 0; e < c.w; ++e) changes += row[size_t(e)] != row[size_t((e + 1) % c.w)];
            const auto runs = runsOf(row);
            if (runs.empty()) constant = true;
            for (auto [v, len] : runs) longest = std::max(longest, unsigned(len));
        }
        EXPECT_EQ(rowInterlacingFactor(&w), uint8_t(int(200.0 * c.w / (c.w + double(changes) / c.h)) & 0xff));
        EXPECT_EQ(longestRowFloat(&w), constant ? 65533u : longest);
        EXPECT_EQ(longestColumnFloat(&w), 65533u);  // column c.w / 3 never changes
    }
}

TEST_F(FloatStatsTest, ProtectedDesignColoursCarryNoMarks) {
    setStateWeave({"0000", "1111", "0101", "1010"});
    floatLimits[32] = 2;
    showFloatMarks = 1;
    designImage.imageType = 1;
    designImage.width = 4;
    designImage.height = 4;
    designImage.bytesPerRow = 4;
    designImage.pixels = {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    jacquardAssignment.colorSlot[2] = 7;
    jacquardAssignment.lockedColors[7] = 1;
    computeFloatHistogram();
    EXPECT_EQ(matrixText(&floatMarks), "1100\n0000\n0000\n0000\n");
    EXPECT_EQ(firstLongFloat[0], 0);
    EXPECT_EQ(firstLongFloat[1], 0);
    // Weft floats of one end at a limit of one are not too long either.
    floatLimits[32] = 1;
    computeFloatHistogram();
    EXPECT_EQ(matrixText(&floatMarks), "1100\n0000\n0000\n0000\n");
    // Hidden picks are not counted.
    weaveState.weftThreadColors[0] = 30;
    weaveState.hiddenColorFlags[30] = 1;
    computeFloatHistogram();
    EXPECT_EQ(count(1, 0, 0, 0), 0u);
    EXPECT_EQ(floatLengthMax[1][0], 2);  // four weft face floats of length 1
    EXPECT_EQ(floatCountPeak[1][0], 4);
}

}  // namespace
