// The float window's panels and presses, headless: layout, label interval,
// summary, the empty classes and the press table.
#include <gtest/gtest.h>

#include <string>

#include "fabric/fabric_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/float_view.h"
#include "weave_test_support.h"

namespace {

// Each test starts from a known state: an allocated histogram of zeros, one class per side and no
// bar positions or peaks. Tests then write the float globals directly, so the layout is checked
// without running a count.
class FloatViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        // The size matters more than the zeros, since an empty histogram makes the layout report
        // itself as not computed.
        floatHistogram.assign(16384, 0);
        floatClassCount[0] = floatClassCount[1] = 1;
        for (auto &side : floatLengthMax)
            for (int &n : side) n = 0;
        for (auto &side : floatCountPeak)
            for (int &n : side) n = 0;
        floatViewMetric = 1;
    }
};

// Splits a panel row number into histogram indexes: 32 and up is weft, each class takes two rows,
// and odd rows are the back. Row 35 gives side 1, class 1, back 1.
void setCount(int k, int length, unsigned count) {
    floatHistogram[floatHistogramIndex(k >= 32, (k % 32) / 2, k % 2, length)] = count;
}

TEST_F(FloatViewTest, SummaryCountsTheFloatsOverTheLimit) {
    // Warp face: counts 2 (length 5) and 1 (length 9), limit 4, 200 ends per
    // 10 cm: 4 ends are 2.00 mm.
    setCount(0, 5, 2);
    setCount(0, 9, 1);
    // One more than the longest length, 9, because the last bar is the "--" one.
    floatLengthMax[0][0] = 10;
    floatCountPeak[0][0] = 2;
    floatLimits[0] = 4;
    fabricProperties.warpDensity = 200;
    FloatPanelLayout p = layoutFloatPanel(0, 200, 100, 20, nullptr);
    EXPECT_EQ(p.summary, ">4 = 2.00 mm: 3");
    EXPECT_TRUE(p.summaryRed);
    // Bar i stands for length i + 1, so bars[4] holds the two floats of length 5. Ten bars in 200
    // pixels are 20 wide each.
    ASSERT_EQ(p.bars.size(), 10u);
    EXPECT_EQ(p.barWidth, 20);
    EXPECT_EQ(p.labelInterval, 5);
    EXPECT_EQ(p.bars[4].height, 80);  // the peak: the whole chart
    // One float against a peak of 2 gets half of the 80 pixels left of 100 after the 20.
    EXPECT_EQ(p.bars[8].height, 40);
    EXPECT_EQ(p.bars[9].lengthText, "--");
    EXPECT_TRUE(p.bars[4].labelled && p.bars[4].countShown && p.bars[4].overLimit);
    // Length 4 equals the limit, and only longer floats are over it.
    EXPECT_FALSE(p.bars[3].overLimit);
    // No limit: black, and inches.
    floatLimits[0] = 255;
    floatViewMetric = 0;
    p = layoutFloatPanel(0, 200, 100, 20, nullptr);
    // 255 ends at 0.5 mm are 127.5 mm, or 5.02 in.
    EXPECT_EQ(p.summary, ">255 = 5.02 in: 0");
    EXPECT_FALSE(p.summaryRed);
}

// A class without floats (no bar positions, or a peak of 0) shows its title
// and summary only: no division by the count or the peak.
TEST_F(FloatViewTest, ClassesWithoutFloatsDrawNoBars) {
    const struct {
        int n, peak;
    } cases[] = {{0, 0}, {0, 3}, {6, 0}};
    for (const auto &c : cases) {
        // Index 3 is row 35 less 32, the back of the second weft class.
        floatLengthMax[1][3] = c.n;
        floatCountPeak[1][3] = c.peak;
        const FloatPanelLayout p = layoutFloatPanel(35, 300, 80, 20, nullptr);
        EXPECT_TRUE(p.computed);
        EXPECT_TRUE(p.bars.empty());
        EXPECT_FALSE(p.summary.empty());
    }
    floatHistogram.clear();
    EXPECT_FALSE(layoutFloatPanel(0, 300, 80, 20, nullptr).computed);
}

TEST_F(FloatViewTest, LabelIntervalFollowsTheBarWidth) {
    const struct {
        int width, interval;
    } cases[] = {{32 * 21, 1}, {32 * 11, 5}, {32 * 8, 10}, {32 * 5, 50}};
    floatLengthMax[0][1] = 32;
    floatCountPeak[0][1] = 1;
    for (const auto &c : cases) {
        const FloatPanelLayout p = layoutFloatPanel(1, c.width, 100, 20, nullptr);
        EXPECT_EQ(p.labelInterval, c.interval) << c.width;
        if (c.interval != 10) continue;
        std::string labels;
        for (const FloatBar &b : p.bars)
            if (b.labelled) labels += b.lengthText + " ";
        // The last bar keeps its label although 32 is no multiple of 10.
        EXPECT_EQ(labels, "10 20 30 -- ");
    }
}

TEST_F(FloatViewTest, TitlesAndRows) {
    const std::string warp = weaveMessage(48), weft = weaveMessage(49), face = weaveMessage(196),
                      back = weaveMessage(197);
    EXPECT_EQ(floatViewRows(), 2);
    EXPECT_EQ(floatPanelTitle(0), warp + "  " + face);
    EXPECT_EQ(floatPanelTitle(33), weft + "  " + back);
    floatClassCount[0] = 2;
    floatClassCount[1] = 3;
    EXPECT_EQ(floatViewRows(), 5);
    EXPECT_EQ(floatPanelTitle(3), warp + " 2  " + back);
    EXPECT_EQ(floatPanelRow(1, 1), 3);
    EXPECT_EQ(floatPanelRow(2, 0), 32);
    // The two warp classes fill window rows 0 and 1, so window row 4 is weft class 2: 32 + 2 * 2 +
    // 1 = 37.
    EXPECT_EQ(floatPanelRow(4, 1), 37);
}

TEST_F(FloatViewTest, PressSetsTheLimitOfTheBar) {
    floatLengthMax[0][0] = 10;
    floatLengthMax[1][1] = 4;
    // Each panel is 200 by 100. With ten bars, x 50 falls in bar 50 / 20 = 2, length 3; with four,
    // x 300 is 100 into the right panel, and 100 / 50 is also 2.
    const struct {
        int x, y, row, limit;
    } cases[] = {
        {50, 10, 0, 3},     // warp face, the bar of length 3
        {199, 10, 0, 255},  // beyond the last real length
        {0, 99, 0, 1},
        {300, 150, 33, 3},  // weft back
        {399, 199, 33, 255},
    };
    for (const auto &c : cases) {
        int row = -1, limit = -1;
        ASSERT_TRUE(floatHistogramPressAt(c.x, c.y, 400, 200, &row, &limit)) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(limit, c.limit) << c.x << "," << c.y;
    }
    int row = 0, limit = 0;
    // The right edge is exclusive, and a window of no size has no panel to hit.
    EXPECT_FALSE(floatHistogramPressAt(400, 10, 400, 200, &row, &limit));
    EXPECT_FALSE(floatHistogramPressAt(10, 10, 0, 0, &row, &limit));
}

}  // namespace
