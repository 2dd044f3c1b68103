// Image guessing: the design and the colours' weaves rebuilt from a weave.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/image_guess.h"
#include "jacquard/loom_weaves.h"
#include "qbase/random.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

namespace {

// Weaves of the test, as rows of '1' (warp up) and '0'.
const std::vector<const char *> kPlain = {"10", "01"};
const std::vector<const char *> kTwill = {"1100", "0110", "0011", "1001"};
const std::vector<const char *> kSatin = {"10000", "00100", "00001", "01000", "00010"};
const std::vector<const char *> kWarpTwill = {"1110", "0111", "1011", "1101"};
const std::vector<const char *> kWeftTwill = {"1000", "0100", "0010", "0001"};

int bit(const std::vector<const char *> &w, int x, int y) {
    const int h = int(w.size()), wd = int(std::strlen(w[0]));
    return w[size_t(y % h)][x % wd] == '1';
}

// The current weave: E x P ends and picks, each end and pick woven with the
// weave of the colour `region(x, y)` returns.
template <typename F>
void makeWeave(int E, int P, const std::vector<std::vector<const char *>> &weaves, F region) {
    initWeaveDraftState();
    WeaveDraftState &st = weaveState;
    ASSERT_TRUE(resizeMatrix(&st.weave, E, P));
    st.ends = st.shafts = E;
    st.picks = P;
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < E; ++x) setMatrixBit(&st.weave, x, y, bit(weaves[size_t(region(x, y))], x, y));
}

int pixel(int x, int y) { return designImage.pixels[size_t(y) * size_t(designImage.bytesPerRow) + size_t(x)]; }

class Guess : public ::testing::Test {
protected:
    void SetUp() override {
        designImage = DesignImage();
        conversionSettings = ConversionSettings();
        for (int i = 0; i < 4096; ++i) freeWeaveEntry(&jacquardAssignment.weaveEntries[i]);
        guessSettings = GuessSettings();
        guessSettings.useThreadColors = 0;
        weaveSizeFactorX = weaveSizeFactorY = 1;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        beepCount = 0;
        qbase::seedRandom(5);
    }
};

TEST_F(Guess, DesignSizeAndCellsTooLarge) {
    makeWeave(800, 800, {kPlain}, [](int, int) { return 0; });
    weaveSizeFactorX = weaveSizeFactorY = 8;
    EXPECT_EQ(runImageGuess(7), GuessDone);
    EXPECT_EQ(designImage.width, 100);
    EXPECT_EQ(designImage.height, 100);
    EXPECT_EQ(designImage.imageType, 1);
    guessSettings.cellFactorX = 101;  // a cell of 808 ends
    EXPECT_EQ(runImageGuess(7), GuessCellTooLarge);
    EXPECT_EQ(beepCount, 1);
    // A factor of 0 from a setup file counts as 1.
    guessSettings.cellFactorX = 0;
    EXPECT_EQ(runImageGuess(6), GuessDone);
    EXPECT_EQ(designImage.width, 100);
}

TEST_F(Guess, GridOneAtDepthSixIsTheTwoColourWeave) {
    makeWeave(6, 4, {kTwill}, [](int, int) { return 0; });
    EXPECT_EQ(runImageGuess(6), GuessDone);
    ASSERT_EQ(designImage.width, 6);
    ASSERT_EQ(designImage.height, 4);
    // Rows reversed: the weave's first pick is the design's bottom row.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel(x, 3 - y), getMatrixBit(&weaveState.weave, x, y) ? 0 : 25) << x << "," << y;
    EXPECT_EQ(designImage.designColorCount, 2);
}

TEST_F(Guess, FloatWeightedPicture) {
    // A 4 x 4 cell over a 2/2 twill with distinct classes for every thread.
    makeWeave(4, 4, {kTwill}, [](int, int) { return 0; });
    uint8_t colors[50][3] = {};
    for (int i = 0; i < 50; ++i) colors[i][0] = uint8_t(i * 5), colors[i][1] = uint8_t(200 - i), colors[i][2] = 7;
    std::vector<uint8_t> endClass = {0, 1, 2, 3}, pickClass = {25, 26, 27, 28};
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = guessPicture(weaveState.weave, 4, 4, 4, 4, endClass, pickClass, colors, &w, &h);
    ASSERT_EQ(w, 1);
    ASSERT_EQ(h, 1);
    // Reference: every crossing's float in a 2/2 twill is 2 long (weight 2).
    long long sum[3] = {}, weight = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool up = bit(kTwill, x, y);
            const uint8_t *c = colors[up ? endClass[size_t(x)] : pickClass[size_t(y)]];
            for (int i = 0; i < 3; ++i) sum[i] += c[i] * 2;
            weight += 2;
        }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[size_t(i)], sum[i] / weight);
}

TEST_F(Guess, ClassColoursFromTheFixedTable) {
    uint8_t c[50][3];
    guessClassColors(c, 2, 1, 0);
    EXPECT_EQ(c[0][0], 0);    // across 0: black
    EXPECT_EQ(c[25][0], 255); // along 0: white
    EXPECT_EQ(c[1][0], 255);  // across 1: red
    EXPECT_EQ(c[1][1], 0);
    // With 25 x 25 classes the 28th class starts the table again.
    guessClassColors(c, 25, 25, 0);
    EXPECT_EQ(c[13][0], 0);   // class 27 (across 13)
    EXPECT_EQ(c[38][0], 0);   // class 28 (along 13): black again
    EXPECT_EQ(c[38][1], 0);
}

TEST_F(Guess, ErosionAndCleanUpFilters) {
    BitMatrix m;
    ASSERT_TRUE(allocMatrix(&m, 6, 6));
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 4; ++x) setMatrixBit(&m, x, y, 1);
    EXPECT_EQ(erodeGuessMask(&m, 16), 4);  // the 2 x 2 core stays
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(getMatrixBit(&m, x, y), x >= 2 && x <= 3 && y >= 2 && y <= 3);

    // An isolated pixel takes its neighbours' colour, wrapping at the edges.
    std::vector<uint8_t> p(16, 3);
    p[0] = 9;
    guessRemoveIsolatedPixels(p.data(), 4, 4);
    EXPECT_EQ(p[0], 3);
    // Majority: 6 of 8 neighbours as the right one.
    std::vector<uint8_t> q = {1, 1, 1, 1,
                              2, 5, 1, 1,
                              1, 1, 2, 1,
                              1, 1, 1, 1};
    guessMajorityFilterPixels(q.data(), 4, 4);
    EXPECT_EQ(q[5], 1);
    std::vector<uint8_t> r = {2, 2, 1, 1,
                              2, 5, 1, 1,
                              2, 2, 1, 1,
                              1, 1, 1, 1};
    guessMajorityFilterPixels(r.data(), 4, 4);
    EXPECT_EQ(r[5], 5);  // only 4 of 8
}

TEST_F(Guess, SingleSatinRingsAfterTheSearch) {
    makeWeave(100, 100, {kSatin}, [](int, int) { return 0; });
    weaveSizeFactorX = weaveSizeFactorY = 5;
    guessSettings.colorCount = 4;
    EXPECT_EQ(runImageGuess(5), GuessTooFewWeaves);
    EXPECT_EQ(beepCount, 1);
    ASSERT_NE(jacquardAssignment.weaveEntries[0].matrix.bits, nullptr);
    EXPECT_EQ(jacquardAssignment.weaveEntries[0].matrix.width, 5);
    EXPECT_EQ(jacquardAssignment.weaveEntries[0].matrix.height, 5);
}

// The design palette that a run fills is matched again, so that the image
// window draws the new colours and not the pixel values of the old ones.
TEST_F(Guess, NewDesignColoursAreMatchedAgain) {
    const int depth = colorDisplayDepth;
    colorDisplayDepth = 24;
    for (int grid : {1, 4}) {
        SCOPED_TRACE(grid);
        for (int i = 0; i < 256; ++i) DesignPalette[i].pixel = 0x123456;
        makeWeave(64, 64, {kWarpTwill, kWeftTwill}, [](int x, int) { return x < 32 ? 0 : 1; });
        weaveSizeFactorX = weaveSizeFactorY = grid;
        guessSettings.colorCount = 2;
        ASSERT_EQ(runImageGuess(7), GuessDone);
        std::set<int> used(designImage.pixels.begin(), designImage.pixels.end());
        ASSERT_FALSE(used.empty());
        for (int i : used) {
            const ColorEntry &e = DesignPalette[i];
            EXPECT_EQ(e.pixel, uint32_t(e.screenR) << 16 | uint32_t(e.screenG) << 8 | e.screenB) << i;
        }
    }
    colorDisplayDepth = depth;
}

// The weave found for a colour records its longest floats as every weave
// entry does: the longest run of equal bits along a row and along a column,
// warp up or weft up alike.
TEST_F(Guess, FoundWeavesRecordTheirLongestFloats) {
    const struct {
        const char *name;
        std::vector<const char *> weave;
        int rowFloat, columnFloat;
    } cases[] = {
        {"warp-faced twill", kWarpTwill, 3, 3},  // runs of raised ends along rows and columns
        {"weft-faced twill", kWeftTwill, 3, 3},
        {"satin", kSatin, 4, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4096; ++i) freeWeaveEntry(&jacquardAssignment.weaveEntries[i]);
        const int n = int(c.weave.size());
        makeWeave(20 * n, 20 * n, {c.weave}, [](int, int) { return 0; });
        weaveSizeFactorX = weaveSizeFactorY = n;
        guessSettings.colorCount = 1;
        guessSettings.maxWeaves = 1;
        ASSERT_EQ(runImageGuess(8), GuessDone);
        const WeaveEntry &e = jacquardAssignment.weaveEntries[0];
        ASSERT_NE(e.matrix.bits, nullptr);
        ASSERT_EQ(e.matrix.width, n);
        ASSERT_EQ(e.matrix.height, n);
        EXPECT_EQ(e.rowFloat, c.rowFloat);
        EXPECT_EQ(e.columnFloat, c.columnFloat);
    }
}

TEST_F(Guess, RoundTripThreeColours) {
    // Three regions of 40 x 40 threads in stripes, each with its own weave.
    // Warp-faced, balanced and weft-faced: three distinct colours in the picture.
    const std::vector<std::vector<const char *>> weaves = {kWarpTwill, kPlain, kWeftTwill};
    auto region = [](int x, int y) { return ((x / 40) + (y / 40)) % 3; };
    makeWeave(240, 240, weaves, region);
    weaveSizeFactorX = weaveSizeFactorY = 4;
    guessSettings.colorCount = 3;
    guessSettings.maxWeaves = 3;
    ASSERT_EQ(runImageGuess(5), GuessDone);
    const int W = designImage.width, H = designImage.height;
    ASSERT_EQ(W, 60);
    ASSERT_EQ(H, 60);
    // The same partition up to the naming of the colours (rows reversed).
    std::map<int, int> naming;
    std::set<int> used;
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int want = region(x * 4, y * 4), got = pixel(x, H - 1 - y);
            auto it = naming.find(want);
            if (it == naming.end()) {
                naming[want] = got;
                used.insert(got);
            } else if (it->second != got) {
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(used.size(), 3u);
    EXPECT_EQ(designImage.jacquardWeaveWidth, 240);
}

// Matched thread by thread, the last pick (81 is covered by no block) is all
// single pixels; those that two weaves match wait for the row after, which
// never comes: they are decided at the end from their neighbours.
TEST_F(Guess, PixelsStillWaitingAtTheEndAreDecided) {
    const std::vector<std::vector<const char *>> weaves = {kWarpTwill, kWeftTwill};
    auto region = [](int x, int) { return x < 40 ? 0 : 1; };
    makeWeave(80, 81, weaves, region);
    weaveSizeFactorX = weaveSizeFactorY = 4;
    guessSettings.matchOnGrid = 0;
    guessSettings.colorCount = 2;
    guessSettings.maxWeaves = 2;
    ASSERT_EQ(runImageGuess(5), GuessDone);
    ASSERT_EQ(designImage.width, 80);
    ASSERT_EQ(designImage.height, 81);
    const int left = pixel(0, 80), right = pixel(79, 80);
    ASSERT_NE(left, right);
    // The last pick is the design's top row.
    for (int x = 0; x < 80; ++x) EXPECT_EQ(pixel(x, 0), x < 40 ? left : right) << x;
}

}  // namespace
