// Binding of long floats: the worked cases, the refusals and a property over
// seeded random weaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "qbase/random.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/long_floats.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_test_support.h"

namespace {

class LongFloatTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWeaveWorld();
        weaveState.dobbyWeave = 0;  // no draft unless a test threads one
    }
};

std::string weaveText() { return matrixText(&weaveState.weave); }

// Face floats strictly longer than `limit` (and shorter than `cap`), taken
// cyclically; a thread that never changes is one float of its length.
int longFaceFloats(int limit, int cap = 65533) {
    const Grid g = toGrid(&weaveState.weave);
    int count = 0;
    auto runs = [&](int len, auto cell, int face) {
        int i0 = 0;
        while (i0 < len && cell(i0) == cell(0)) ++i0;
        if (i0 == len) {
            if (cell(0) == face && len > limit && len < cap) ++count;
            return;
        }
        for (int k = 0; k < len;) {
            const int v = cell((i0 + k) % len);
            int r = 0;
            while (k < len && cell((i0 + k) % len) == v) ++r, ++k;
            if (v == face && r > limit && r < cap) ++count;
        }
    };
    for (int p = 0; p < g.h; ++p) runs(g.w, [&](int e) { return g.at(e, p); }, 0);
    for (int e = 0; e < g.w; ++e) runs(g.h, [&](int p) { return g.at(e, p); }, 1);
    return count;
}

TEST_F(LongFloatTest, WeftFloatOfSevenIsBoundInsideItsWindow) {
    setStateWeave({"10000000", "11111111"});
    floatLimits[32] = 4;
    const char *report = checkLongFloats(1);
    ASSERT_NE(report, nullptr);
    // Float at 1..7, limit 4: window 1..5, middle candidate 3; the rest (4..7)
    // is within the limit.
    EXPECT_EQ(weaveText(), "10010000\n11111111\n");
    EXPECT_EQ(lastLongFloatCounts.weftBound, 1);
    EXPECT_EQ(lastLongFloatCounts.weftLeft, 0);
    EXPECT_EQ(lastLongFloatCounts.warpBound + lastLongFloatCounts.warpLeft, 0);
    // Found (bound + left) and bound rows, warp first.
    EXPECT_NE(std::string(report).find("     0      1"), std::string::npos) << report;
    EXPECT_EQ(lastWeaveSizeInformation, report);
    EXPECT_EQ(longFaceFloats(4), 0);
}

TEST_F(LongFloatTest, UnbindableFloatsAreCountedAsLeft) {
    // Raising any cell of picks 0 or 3 gives its end a warp float of 3 over a
    // limit of 2.
    setStateWeave({"10000000", "01111111", "01111111", "10000000"});
    floatLimits[0] = 2;
    floatLimits[32] = 4;
    const std::string before = weaveText();
    ASSERT_NE(checkLongFloats(0), nullptr);
    EXPECT_EQ(weaveText(), before);
    EXPECT_EQ(lastLongFloatCounts.weftLeft, 2);
    EXPECT_EQ(lastLongFloatCounts.weftBound, 0);
    EXPECT_EQ(lastLongFloatCounts.warpLeft + lastLongFloatCounts.warpBound, 0);
}

TEST_F(LongFloatTest, RepeatSettingDecidesWhetherEdgeFloatsJoin) {
    struct Case {
        int oneRepeat;
        int weftBound;
    };
    // Lowered at 0..2 and 5..7: one float of 6 round the repeat, or two of 3.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
        SCOPED_TRACE(c.oneRepeat);
        resetWeaveWorld();
        weaveState.dobbyWeave = 0;
        setStateWeave({"00011000", "11111111"});
        floatLimits[32] = 4;
        fabricProperties.oneRepeatSim = c.oneRepeat;
        ASSERT_NE(checkLongFloats(0), nullptr);
        EXPECT_EQ(lastLongFloatCounts.weftBound, c.weftBound);
        EXPECT_EQ(lastLongFloatCounts.weftLeft, 0);
    }
}

TEST_F(LongFloatTest, PickWithoutInterlacingIsBoundFromARandomStart) {
    setStateWeave({"00000000", "11111111"});
    floatLimits[32] = 4;
    qbase::seedRandom(5);
    ASSERT_NE(checkLongFloats(0), nullptr);
    // Bound once the thread still holds a float of 7 round the repeat; the
    // second pass binds that one.
    EXPECT_EQ(lastLongFloatCounts.weftBound, 2);
    EXPECT_EQ(longFaceFloats(4), 0);
    const Grid g = toGrid(&weaveState.weave);
    int raised = 0;
    for (int e = 0; e < 8; ++e) raised += g.at(e, 0);
    EXPECT_GE(raised, 1);
}

TEST_F(LongFloatTest, CutFloatsAreLeftAloneAndNotCounted) {
    struct Case {
        int cutLength;
        int bound;
    };
    // A weft float of 12; cut at 10 it is left alone, at 13 it is bound.
    for (const Case c : {Case{10, 0}, Case{13, 1}}) {
        SCOPED_TRACE(c.cutLength);
        resetWeaveWorld();
        weaveState.dobbyWeave = 0;
        setStateWeave({"1000000000000", "1111111111111"});
        floatLimits[32] = 4;
        fabricProperties.coupeSim = 1;
        fabricProperties.coupeTypeSim = 2;
        fabricProperties.coupeLengthSim = c.cutLength;
        ASSERT_NE(checkLongFloats(1), nullptr);
        EXPECT_EQ(lastLongFloatCounts.weftBound, c.bound);
        EXPECT_EQ(lastLongFloatCounts.weftLeft, 0);
        EXPECT_NE(std::string(lastLongFloatReport()).find(": " + std::to_string(c.cutLength)), std::string::npos);
        // Checked without the report, the text has no cut-float lines; built
        // again with them, it has the same counts and those lines.
        setStateWeave({"1000000000000", "1111111111111"});
        floatLimits[32] = 4;
        ASSERT_NE(checkLongFloats(0), nullptr);
        const std::string plain = lastLongFloatReport();
        EXPECT_EQ(plain.find(": " + std::to_string(c.cutLength)), std::string::npos) << plain;
        const std::string full = longFloatReportText(1);
        EXPECT_EQ(full.rfind(plain, 0), 0u) << full;
        EXPECT_NE(full.find(": " + std::to_string(c.cutLength)), std::string::npos) << full;
    }
}

TEST_F(LongFloatTest, BindingChangesEveryEndOfTheShaft) {
    setStateWeave({"10000000", "11111111"});
    weaveState.dobbyWeave = 1;
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);  // derive the draft
    ASSERT_TRUE(draftReproducesWeave());
    // Ends 1..7 share one shaft; spread them over two: odd and even ends.
    weaveState.shafts = 3;
    for (int e = 2; e < 8; e += 2) weaveState.threading[size_t(e)] = 2;
    ASSERT_TRUE(allocMatrix(&weaveState.liftingPlan, 3, 2));
    fillMatrix(&weaveState.liftingPlan, {"100", "111"});
    ASSERT_TRUE(draftReproducesWeave());
    floatLimits[32] = 4;
    ASSERT_NE(checkLongFloats(0), nullptr);
    const Grid g = toGrid(&weaveState.weave);
    EXPECT_EQ(g.at(3, 0), 1);
    EXPECT_EQ(g.at(1, 0), 1);  // end 1 shares end 3's shaft
    EXPECT_EQ(g.at(2, 0), 0);
    EXPECT_TRUE(draftReproducesWeave());
}

TEST_F(LongFloatTest, MarksWithoutLongFloatsRingAndChangeNothing) {
    setStateWeave({"10", "01"});
    floatLimits[32] = 4;
    showFloatMarks = 1;
    computeFloatHistogram();
    ASSERT_EQ(longFloatsFound, 0);
    EXPECT_EQ(checkLongFloats(1), nullptr);
    showFloatMarks = 0;
}

TEST_F(LongFloatTest, BothFacesLeaveOnlyCountedFloatsAndKeepHiddenColours) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        resetWeaveWorld();
        BitMatrix m;
        randomMatrix(&m, 24 + int(seed), 20 + int(seed % 5), seed);
        setStateWeave(&m);
        weaveState.dobbyWeave = 1;
        checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
        for (int k = 0; k < 64; k += 2) floatLimits[k] = floatLimits[k + 1] = 3;
        // Pick 4 has a hidden colour: its cells stay as they are.
        weaveState.weftThreadColors[4] = 40;
        weaveState.hiddenColorFlags[40] = 1;
        const Grid before = toGrid(&weaveState.weave);
        qbase::seedRandom(seed);
        ASSERT_NE(checkLongFloats(0), nullptr);
        const LongFloatCounts face = lastLongFloatCounts;
        const Grid after = toGrid(&weaveState.weave);
        for (int e = 0; e < after.w; ++e) EXPECT_EQ(after.at(e, 4), before.at(e, 4));
        // Pick 4 is not checked, so only the other threads' floats count.
        weaveState.hiddenColorFlags[40] = 0;
        int leftOnPick4 = 0;
        {
            const int len = after.w;
            int i0 = 0;
            while (i0 < len && after.at(i0, 4) == after.at(0, 4)) ++i0;
            for (int k = 0; i0 < len && k < len;) {
                const int v = after.at((i0 + k) % len, 4);
                int r = 0;
                while (k < len && after.at((i0 + k) % len, 4) == v) ++r, ++k;
                if (v == 0 && r > 3) ++leftOnPick4;
            }
            if (i0 == len && after.at(0, 4) == 0) ++leftOnPick4;
        }
        EXPECT_LE(longFaceFloats(3) - leftOnPick4, face.warpLeft + face.weftLeft);
        EXPECT_TRUE(draftReproducesWeave());
        weaveState.hiddenColorFlags[40] = 1;
        // Both faces: the back floats of the result are bound as well.
        bindLongFloatsBothFaces(1);
        EXPECT_TRUE(draftReproducesWeave());
        const Grid both = toGrid(&weaveState.weave);
        for (int e = 0; e < both.w; ++e) EXPECT_EQ(both.at(e, 4), before.at(e, 4));
    }
}

// The bit-parallel look that skips a pass without long floats gives the
// same weave, counts and random draws as the cell-by-cell walk: seeded
// weaves, sparse and dense, with and without limits, wrapped or linear.
TEST_F(LongFloatTest, FastLookAgreesWithTheCellWalk) {
    struct Case {
        int w, h, limit, oneRepeat, density;  // density: 1 in n cells raised (0: random)
    };
    const Case cases[] = {{13, 9, 4, 0, 0},  {13, 9, 4, 1, 0},  {70, 33, 12, 0, 0}, {70, 33, 40, 2, 0},
                          {9, 70, 3, 3, 0},  {64, 64, 7, 0, 0}, {21, 17, 5, 0, 9},  {21, 17, 5, 0, 1},
                          {40, 40, 255, 0, 0}, {17, 23, 30, 0, 0}};
    for (unsigned seed = 1; seed <= 6; ++seed)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " limit " << c.limit << " repeat "
                                            << c.oneRepeat << " seed " << seed);
            std::string results[2];
            unsigned next[2] = {};
            LongFloatCounts counts[2];
            for (int fast = 0; fast < 2; ++fast) {
                resetWeaveWorld();
                weaveState.dobbyWeave = 0;
                BitMatrix m;
                randomMatrix(&m, c.w, c.h, seed);
                if (c.density > 0)
                    for (int y = 0; y < c.h; ++y)
                        for (int x = 0; x < c.w; ++x)
                            setMatrixBit(&m, x, y, c.density == 1 ? (y % 5 != 0) : int(qbase::qRandom() % unsigned(c.density) == 0));
                setStateWeave(&m);
                floatLimits[0] = floatLimits[32] = c.limit;
                fabricProperties.oneRepeatSim = c.oneRepeat;
                fastFloatLook = fast != 0;
                qbase::seedRandom(seed * 77);
                checkLongFloats(0);
                results[fast] = weaveText();
                counts[fast] = lastLongFloatCounts;
                next[fast] = unsigned(qbase::qRandom());
            }
            fastFloatLook = true;
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(counts[0].warpBound, counts[1].warpBound);
            EXPECT_EQ(counts[0].weftBound, counts[1].weftBound);
            EXPECT_EQ(counts[0].warpLeft, counts[1].warpLeft);
            EXPECT_EQ(counts[0].weftLeft, counts[1].weftLeft);
            EXPECT_EQ(next[0], next[1]);
        }
}

// Without repeats along the ends, a warp float whose middle pick has the last
// weft colour (49) is neither bound nor counted.
TEST_F(LongFloatTest, WarpFloatOverAPickOfColour49IsLeftOut) {
    for (const int colour : {49, 30}) {
        SCOPED_TRACE(colour);
        resetWeaveWorld();
        weaveState.dobbyWeave = 0;
        // End 0 raised on picks 0..4: a warp float of 5 with its middle at pick 2.
        setStateWeave({"10", "10", "10", "10", "10", "00"});
        floatLimits[0] = 2;
        fabricProperties.oneRepeatSim = 1;
        weaveState.weftThreadColors[2] = uint8_t(colour);
        const std::string before = weaveText();
        ASSERT_NE(checkLongFloats(0), nullptr);
        if (colour == 49) {
            EXPECT_EQ(weaveText(), before);
            EXPECT_EQ(lastLongFloatCounts.warpBound + lastLongFloatCounts.warpLeft, 0);
        } else {
            EXPECT_NE(weaveText(), before);
            EXPECT_GE(lastLongFloatCounts.warpBound, 1);
            EXPECT_EQ(longFaceFloats(2), 0);
        }
    }
}

// With "CUT_FLOAT_IMAGE_BORDER=" the binding goes where the design colour
// changes along the float, when the weave was converted from that image: the
// conversion's tables say which design column and row a cell weaves.
TEST_F(LongFloatTest, BindingFollowsTheDesignBorderOfAConvertedWeave) {
    struct Case {
        const char *name;
        int imageWidth;   // 6: three ends per design column; 16: one per end
        bool tables;      // the conversion's end and pick tables
        int fromDesign;   // the weave was converted from the image
        int border;       // "CUT_FLOAT_IMAGE_BORDER="
        const char *pick0;
    };
    // A weft float at ends 1..9 over a limit of 6: the window ends at 8, the
    // middle candidate is end 4; the design colour changes at end 3.
    const Case cases[] = {
        {"converted, tables", 6, true, 1, 1, "1001000000111111"},
        {"converted, same size", 16, false, 1, 1, "1001000000111111"},
        {"not converted", 16, false, 0, 1, "1000100000111111"},
        {"border rule off", 6, true, 1, 0, "1000100000111111"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetWeaveWorld();
        weaveState.dobbyWeave = 0;
        setStateWeave({"1000000000111111", "1111111111111111"});
        floatLimits[32] = 6;
        DesignImage &im = designImage;
        im.imageType = 1;
        im.width = im.bytesPerRow = c.imageWidth;
        im.height = 2;
        im.pixels.assign(size_t(im.bytesPerRow) * 2, 0);
        // Colour k in design column k (columns of three ends: 0..2, 3..5 ...).
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < im.width; ++x)
                im.pixels[size_t(y * im.bytesPerRow + x)] = uint8_t(c.imageWidth == 6 ? x : x / 3);
        // Pick 0 weaves design row 1 by the pick table; row 0 is plain.
        if (c.tables) std::fill(im.pixels.begin(), im.pixels.begin() + im.bytesPerRow, uint8_t(9));
        im.cutFloatImageBorder = c.border;
        weaveFromDesign = c.fromDesign;
        std::vector<int32_t> columns(17, 0), rows(3, 0);
        for (int e = 0; e < 16; ++e) columns[size_t(e)] = e / 3;
        rows = {1, 0, 0};
        if (c.tables) {
            xExpansionTable = columns.data();
            xExpansionLength = 16;
            yExpansionTable = rows.data();
            yExpansionLength = 2;
        }
        ASSERT_NE(checkLongFloats(0), nullptr);
        xExpansionTable = yExpansionTable = nullptr;
        xExpansionLength = yExpansionLength = 0;
        weaveFromDesign = 0;
        EXPECT_EQ(weaveText(), std::string(c.pick0) + "\n1111111111111111\n");
        EXPECT_EQ(lastLongFloatCounts.weftBound, 1);
        EXPECT_EQ(lastLongFloatCounts.weftLeft, 0);
    }
}

TEST_F(LongFloatTest, OperationsReachTheCheck) {
    setStateWeave({"10000000", "11111111"});
    floatLimits[32] = 4;
    applyToWeaveCB(nullptr, const_cast<char *>("19"), nullptr);
    EXPECT_EQ(weaveText(), "10010000\n11111111\n");
    setStateWeave({"10000000", "11111111"});
    applyToWeaveCB(nullptr, const_cast<char *>("88"), nullptr);
    EXPECT_EQ(weaveText(), "10010000\n11111111\n");
}

}  // namespace

// The start limits of 255 are limits: a weft float over 300 ends is bound.
TEST_F(LongFloatTest, StartLimitOf255BindsLongerFloats) {
    resetWeaveWorld();
    weaveState.dobbyWeave = 0;
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 300, 2));
    for (int x = 0; x < 300; ++x) setMatrixBit(&m, x, 1, 1);
    setStateWeave(&m);
    floatLimits[0] = floatLimits[32] = 255;
    checkLongFloats(0);
    EXPECT_GT(lastLongFloatCounts.weftBound, 0);
    EXPECT_EQ(lastLongFloatCounts.weftLeft, 0);
}
