// The shaded conversion (threshold matrix, tone, inversion, double picks,
// the tone-curve box), the RGB conversion (combinations, reinforcement
// marks and variants, yarn flags, noise, keep mode and its undo, running out
// of slots) and the driver's design-image commands.
#include <gtest/gtest.h>

#include "weave_editor/weave_marks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_panel.h"
#include "qbase/random.h"
#include "shell/config.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

namespace {

int partial = 0;

void setWeave(int slot, const std::vector<std::string> &rows) {
    WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
    freeWeaveEntry(&e);
    const int h = int(rows.size()), w = int(rows[0].size());
    ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&e.matrix, x, y, rows[size_t(y)][size_t(x)] == '1');
    e.shafts = w;
}

std::string rowText(const BitMatrix &m, int y) {
    std::string s;
    for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
    return s;
}

std::vector<std::string> rows(const BitMatrix &m) {
    std::vector<std::string> r;
    for (int y = 0; y < m.height; ++y) r.push_back(rowText(m, y));
    return r;
}

void setPalette(int i, int r, int g, int b) {
    DesignPalette[i].screenR = uint8_t(r);
    DesignPalette[i].screenG = uint8_t(g);
    DesignPalette[i].screenB = uint8_t(b);
}

void setIndexedDesign(int w, int h, int colours, const std::vector<uint8_t> &pixels) {
    designImage.pixels = pixels;
    designImage.width = designImage.bytesPerRow = w;
    designImage.height = h;
    designImage.imageType = 1;
    designImage.designColorCount = colours;
}

void setRgbDesign(int w, int h, const std::vector<uint8_t> &pixels) {
    designImage.pixels = pixels;
    designImage.width = w;
    designImage.bytesPerRow = w * 3;
    designImage.height = h;
    designImage.imageType = 2;
}

void setPattern(int side, const std::vector<int> &codes) {
    PatternRecord &r = patternRecords[side];
    r.sequence.assign(codes.begin(), codes.end());
    r.threadCount = int(codes.size());
    std::fill(std::begin(r.colorThreadCounts), std::end(r.colorThreadCounts), 0);
    for (int c : codes) ++r.colorThreadCounts[c - side * 25];
}

void setThreadColour(int code, int r, int g, int b) {
    ThreadColorTable[code].screenR = uint8_t(r);
    ThreadColorTable[code].screenG = uint8_t(g);
    ThreadColorTable[code].screenB = uint8_t(b);
}

const std::vector<std::string> kSatin5 = {"10000", "00100", "00001", "01000", "00010"};
const std::vector<std::string> kOnePerRow4 = {"1000", "0100", "0010", "0001"};

class ShadedRgb : public ::testing::Test {
protected:
    void SetUp() override {
        initWeaveDraftState();
        designImage = DesignImage();
        conversionSettings = ConversionSettings();
        for (WeaveEntry &e : jacquardAssignment.weaveEntries) freeWeaveEntry(&e);
        for (WeaveEntry &e : jacquardAssignment.weaveEntriesBackup) freeWeaveEntry(&e);
        for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
        jacquardAssignment.silentConversion = 0;
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        for (int i = 0; i < kDesignPaletteSize; ++i) setPalette(i, i * 7 % 256, (i * 3 + 1) % 256, (i * 5 + 2) % 256);
        if (!ThreadColorTable) ThreadColorTable = newColorEntries(kThreadColorSlots);
        for (int c = 0; c < kThreadColors; ++c) setThreadColour(c, 0, 0, 0);
        for (int n = 0; n < kYarnRecords; ++n) yarnTable[n].diameter = 0.3f;
        partial = 0;
        jacquardLinks = JacquardLinks();
        jacquardLinks.partialConversion = &partial;
        jacquardLinks.showErrorMessage = [](int) {};
        designDriverHooks = DesignDriverHooks();
        jacquardMessageCount = 0;
        jacquardLastMessage = 0;
        beepCount = 0;
        qbase::seedRandom(11);
        toneCurve = ToneCurve();
        buildToneTable();
        baseWeaveCount = 0;
        reinforcedSlotOverflows = 0;
        lastThresholdMatrix = ThresholdMatrix();
        randomShiftVariant = 0;
        randomShiftLargest = 5;
        randomShiftTable = RandomShiftTable();
        commonDir = Q_COMMON_DIR;
        freeConversionBuffer();
        reinforcedSlotCounter = 0;
        releaseReinforcedWeaves();
    }
    static void allocTable() {
        if (!weaveCombinations)
            weaveCombinations = static_cast<WeaveCombination *>(std::calloc(kCombinationTableSize, sizeof(WeaveCombination)));
    }
    // W weaves from slot 0, the table reset as the conversion does.
    static void startCombinations() {
        allocTable();
        countBaseWeaves();
        combinationCount = baseWeaveCount;
        reinforcedSlotCounter = baseWeaveCount;
        prepareYarnFlags();
    }
};

// ---- shaded conversion ------------------------------------------------------------

TEST_F(ShadedRgb, ThresholdMatrixOfAFiveEndSatin) {
    setWeave(0, kSatin5);
    int base[5];
    ASSERT_EQ(isOneUpWeave(&jacquardAssignment.weaveEntries[0], base), 1);
    EXPECT_EQ(std::vector<int>(base, base + 5), (std::vector<int>{0, 2, 4, 1, 3}));
    ThresholdMatrix tm;
    ASSERT_TRUE(buildThresholdMatrix(5, 5, base, &tm));
    EXPECT_EQ(tm.width, 400);  // U = 80 tiles of 5
    EXPECT_EQ(tm.height, 400);
    std::multiset<int> want;
    for (int n = 0; n < 15; ++n) want.insert(int((n + 1) / 16.0 * 253 + 1.5));
    EXPECT_EQ(*want.begin(), 17);
    EXPECT_EQ(*want.rbegin(), 238);
    for (int ty = 0; ty < 80; ty += 13)
        for (int tx = 0; tx < 80; tx += 7) {
            std::multiset<int> got;
            for (int r = 0; r < 5; ++r) {
                const uint8_t *row = &tm.cells[size_t(ty * 5 + r) * 400 + size_t(tx) * 5];
                EXPECT_EQ(row[base[r]], 0);
                // Steps 1..3: one right, one left, two right; the fifth cell stays.
                EXPECT_EQ(row[(base[r] + 3) % 5], 255);
                for (int o : {1, 4, 2}) got.insert(row[(base[r] + o) % 5]);
            }
            EXPECT_EQ(got, want) << ty << " " << tx;
        }
    // Not one-up: a plain weave, an empty row, a column without a point.
    setWeave(1, {"11", "00"});
    EXPECT_EQ(isOneUpWeave(&jacquardAssignment.weaveEntries[1], base), 0);
    EXPECT_EQ(base[1], -1);
    setWeave(1, {"100", "100", "010"});
    EXPECT_EQ(isOneUpWeave(&jacquardAssignment.weaveEntries[1], base), 0);
}

struct ShadeCase {
    const char *name;
    bool inverted;
    int doubleShade;
    int picks;
};

TEST_F(ShadedRgb, GreyTonesRaiseThresholdsOthersKeepTheirWeaves) {
    const ShadeCase cases[] = {
        {"satin", false, 0, 10}, {"inverted satin", true, 0, 10}, {"double 101", false, 1, 101},
        {"double 1", false, 1, 1}};
    for (const ShadeCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Columns: white grey (tone 255), black grey (tone 0), red (plain),
        // blue (the shading weave, current colour).
        setIndexedDesign(4, 1, 4, {0, 1, 2, 3});
        setPalette(0, 255, 255, 255);
        setPalette(1, 0, 0, 0);
        setPalette(2, 255, 0, 0);
        setPalette(3, 0, 0, 255);
        std::vector<std::string> shade = kSatin5;
        if (c.inverted)
            for (std::string &r : shade)
                for (char &ch : r) ch = ch == '1' ? '0' : '1';
        setWeave(2, {"10", "01"});
        setWeave(3, shade);
        designImage.currentColor = 3;
        designImage.jacquardWeaveWidth = 40;
        designImage.jacquardWeaveHeight = c.picks;
        conversionSettings.conversionType = 4;
        conversionSettings.doubleShade = c.doubleShade;
        conversionSettings.doubleOffset = 3;
        runConversion("0");
        ASSERT_EQ(conversionDone, 1);
        // Rounded down to an even number of picks, at least 2.
        const int P = c.doubleShade ? std::max(2, c.picks & ~1) : c.picks;
        EXPECT_EQ(weaveState.picks, P);
        EXPECT_EQ(designImage.jacquardWeaveHeight, P);
        // The shading weave is back as it was.
        EXPECT_EQ(rows(jacquardAssignment.weaveEntries[3].matrix), shade);
        const ThresholdMatrix &tm = lastThresholdMatrix;
        ASSERT_EQ(tm.width, 400);
        for (int p = 0; p < P; ++p) {
            const bool odd = c.doubleShade && p % 2 == 1;
            const int mrow = (c.doubleShade ? p / 2 : p) % tm.height;
            for (int j = 0; j < 40; ++j) {
                const int colour = j / 10;
                const int column = (3 + (odd ? 3 : 0) + j) % tm.width;
                const int v = tm.cells[size_t(mrow) * size_t(tm.width) + size_t(column)];
                int raised;
                if (colour == 0) raised = odd ? v < 255 : v == 255;
                else if (colour == 1) raised = odd ? v == 0 : v != 0;
                else if (colour == 2) raised = odd ? !((j + 3 + p) % 2 == 0) : (j + p) % 2 == 0;
                else raised = odd ? shade[size_t(p % 5)][size_t((j + 3) % 5)] == '0' : shade[size_t(p % 5)][size_t(j % 5)] == '1';
                // Inverted: the kernel worked on the inverse and inverted its
                // result; the shading colour's own weave comes out as it is.
                if (c.inverted && colour != 3) raised = !raised;
                ASSERT_EQ(getMatrixBit(&weaveState.weave, j, p), raised) << "pick " << p << " end " << j;
            }
        }
    }
}

// The output ends are read from their field when the conversion starts; the
// weaves' column lists follow them, so a field widened since the last
// conversion gives every end its weave column.
TEST_F(ShadedRgb, ColumnListsFollowTheEndsReadAtTheStart) {
    setIndexedDesign(1, 1, 2, {0});
    setPalette(0, 255, 0, 0);
    setPalette(1, 0, 0, 255);
    setWeave(0, {"10", "01"});
    setWeave(1, kSatin5);
    designImage.currentColor = 1;
    designImage.jacquardWeaveWidth = 1;
    designImage.jacquardWeaveHeight = 2;
    conversionSettings.conversionType = 4;
    jacquardLinks.readOutputSize = [] { designImage.jacquardWeaveWidth = 4000; };
    runConversion("0");
    ASSERT_EQ(conversionDone, 1);
    ASSERT_EQ(weaveState.ends, 4000);
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 4000; ++j) ASSERT_EQ(getMatrixBit(&weaveState.weave, j, p), int(j % 2 == p)) << j << " " << p;
}

TEST_F(ShadedRgb, ShadedRefusals) {
    setIndexedDesign(2, 1, 2, {0, 1});
    setPalette(0, 128, 128, 128);
    setPalette(1, 255, 0, 0);
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 2;
    conversionSettings.conversionType = 4;
    designImage.currentColor = 0;
    // The red colour has no weave.
    setWeave(0, kSatin5);
    runConversion("0");
    EXPECT_EQ(conversionDone, 0);
    EXPECT_EQ(jacquardLastMessage, kJacquardMissingWeaves);
    // A plain weave cannot shade, nor its inverse.
    setWeave(1, {"10", "01"});
    setWeave(0, {"110", "011", "101", "000"});
    runConversion("0");
    EXPECT_EQ(conversionDone, 0);
    EXPECT_EQ(jacquardLastMessage, 583);
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[0].matrix), (std::vector<std::string>{"110", "011", "101", "000"}));
    // Silent: no message.
    jacquardMessageCount = 0;
    runConversion("49");
    EXPECT_EQ(jacquardMessageCount, 0);
    // An RGB design is not shaded.
    setRgbDesign(1, 1, {1, 2, 3});
    EXPECT_EQ(convertShaded(), 0);
}

TEST_F(ShadedRgb, ToneCurveBoxGrabsAndDragsPoints) {
    ToneCurve &t = toneCurve;
    t.boxSize = 256;
    t.x[1] = 64;
    t.y[0] = t.y[1] = 64;
    t.x[2] = 192;
    t.y[2] = t.y[3] = 192;
    struct Press {
        int x, y, grabbed;
    };
    // Point 1 is drawn at (64, 191), point 2 at (192, 63); radius squared 20.
    for (const Press &p : {Press{64, 191, 1}, Press{68, 193, 1}, Press{69, 191, -1}, Press{192, 63, 2},
                           Press{0, 255, -1}})
        EXPECT_EQ(curveBoxPress(p.x, p.y), p.grabbed) << p.x << " " << p.y;
    EXPECT_EQ(curveBoxPress(64, 191), 1);
    EXPECT_TRUE(curveBoxMotion(100, 155));  // x 100, y 100
    EXPECT_EQ(t.x[1], 100);
    EXPECT_EQ(t.y[1], 100);
    EXPECT_EQ(t.y[0], 100);
    // Point 1 does not pass point 2, nor leave the box.
    EXPECT_FALSE(curveBoxMotion(200, 155));
    EXPECT_FALSE(curveBoxMotion(100, 10));
    EXPECT_FALSE(curveBoxMotion(-3, 155));
    EXPECT_EQ(t.x[1], 100);
    curveBoxRelease();
    EXPECT_EQ(toneCurveGrabbed, -1);
    EXPECT_FALSE(curveBoxMotion(50, 155));  // nothing grabbed
    EXPECT_EQ(t.table[0], 100);             // the table rebuilt
    EXPECT_EQ(curveBoxPress(192, 63), 2);
    EXPECT_TRUE(curveBoxMotion(220, 30));
    EXPECT_EQ(t.x[2], 220);
    EXPECT_EQ(t.y[3], 225);
    EXPECT_FALSE(curveBoxMotion(90, 30));
}

// ---- RGB conversion -----------------------------------------------------------------

class RgbCombinations : public ShadedRgb {
protected:
    void SetUp() override {
        ShadedRgb::SetUp();
        setPattern(0, {0, 1});
        setPattern(1, {25, 26, 27, 28});
        setThreadColour(0, 200, 0, 0);
        setThreadColour(1, 0, 200, 0);
        setThreadColour(25, 0, 0, 100);
        setThreadColour(26, 0, 0, 200);
        setThreadColour(27, 100, 100, 100);
        setThreadColour(28, 40, 40, 40);
        conversionSettings.shadeShift[0] = conversionSettings.shadeShift[1] = 1;
    }
};

TEST_F(RgbCombinations, EightEntriesPerWeaveAndVariant) {
    setWeave(0, kOnePerRow4);
    startCombinations();
    ASSERT_EQ(baseWeaveCount, 1);
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    EXPECT_EQ(combinationCount, 8);
    // Entry 0: 4 raised points (A, B, A, B) and 12 lowered (each weft 3 times).
    const WeaveCombination &e0 = weaveCombinations[0];
    EXPECT_EQ(std::vector<int>(e0.rgb, e0.rgb + 3), (std::vector<int>{51, 51, 83}));
    std::set<std::pair<int, int>> shifts;
    for (int i = 0; i < 8; ++i) shifts.insert({weaveCombinations[i].warpShift, weaveCombinations[i].weftShift});
    EXPECT_EQ(shifts.size(), 8u);
    // Without the store flag: the weave alone.
    startCombinations();
    ASSERT_EQ(makeWeaveCombinations(0, 0), 1);
    EXPECT_EQ(combinationCount, 1);
    // Reinforced: (4 - 2) x 4 variants in slots 1..8, 8 entries each.
    conversionSettings.shadeReinforce = 1;
    startCombinations();
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    EXPECT_EQ(combinationCount, 8 * 9);
    EXPECT_EQ(reinforcedSlotCounter, 9);
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[1].matrix), (std::vector<std::string>{"1100", "0100", "0010", "0001"}));
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[2].matrix), (std::vector<std::string>{"1100", "0110", "0010", "0001"}));
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[5].matrix), (std::vector<std::string>{"1110", "0110", "0011", "1001"}));
    EXPECT_EQ(weaveCombinations[8 * 9 - 1].slot, 8);
    releaseReinforcedWeaves();
    EXPECT_EQ(jacquardAssignment.weaveEntries[1].matrix.bits, nullptr);
    EXPECT_EQ(reinforcedSlotCounter, 1);
}

TEST_F(RgbCombinations, RunningOutOfReinforcedSlotsKeepsTheVariantsMade) {
    setWeave(0, kOnePerRow4);
    conversionSettings.shadeReinforce = 1;
    startCombinations();
    reinforcedSlotCounter = kLastReinforcedSlot - 1;
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    EXPECT_EQ(reinforcedSlotOverflows, 1);
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(combinationCount, 8 * 3);
    // The last slot holds the second variant, not a later one.
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[kLastReinforcedSlot].matrix),
              (std::vector<std::string>{"1100", "0110", "0010", "0001"}));
    EXPECT_EQ(weaveCombinations[23].slot, kLastReinforcedSlot);
    releaseReinforcedWeaves();
    // A full table stops the weave.
    startCombinations();
    combinationCount = kCombinationLimit - 3;
    EXPECT_EQ(makeWeaveCombinations(0, 0), 1);
    EXPECT_EQ(makeWeaveCombinations(0, 1), 0);
    EXPECT_EQ(combinationCount, kCombinationLimit);
}

// A weave after an empty slot is not counted, and the reinforced variants
// pass over its slot: it is neither overwritten nor released.
TEST_F(RgbCombinations, ReinforcedVariantsPassOverSlotsWithWeaves) {
    setWeave(0, kOnePerRow4);
    setWeave(2, {"10", "01"});
    conversionSettings.shadeReinforce = 1;
    startCombinations();
    ASSERT_EQ(baseWeaveCount, 1);
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    EXPECT_EQ(combinationCount, 8 * 9);
    EXPECT_EQ(reinforcedSlotCounter, 10);
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[1].matrix), (std::vector<std::string>{"1100", "0100", "0010", "0001"}));
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[3].matrix), (std::vector<std::string>{"1100", "0110", "0010", "0001"}));
    for (int i = 0; i < combinationCount; ++i) EXPECT_NE(weaveCombinations[i].slot, 2) << i;
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[2].matrix), (std::vector<std::string>{"10", "01"}));
    releaseReinforcedWeaves();
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[2].matrix), (std::vector<std::string>{"10", "01"}));
    for (int s : {1, 3, 9}) EXPECT_EQ(jacquardAssignment.weaveEntries[s].matrix.bits, nullptr) << s;
    // A whole conversion leaves the weave too.
    setRgbDesign(2, 2, std::vector<uint8_t>(12, 90));
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 8;
    conversionSettings.conversionType = 4;
    buildXExpansionTable();
    ASSERT_EQ(convertRgbDesign(0), 1);
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[2].matrix), (std::vector<std::string>{"10", "01"}));
}

TEST_F(RgbCombinations, ReinforcementMarksOfTheThreeVariants) {
    setWeave(0, {"1100", "0100", "0010", "0011"});
    const BitMatrix &m = jacquardAssignment.weaveEntries[0].matrix;
    auto text = [](const std::vector<uint8_t> &v) {
        std::string s;
        for (uint8_t b : v) s += char('0' + b);
        return s;
    };
    std::vector<uint8_t> ends, picks;
    selectReinforceRowsPlain(m, ends, picks);
    EXPECT_EQ(text(ends), "1111");
    EXPECT_EQ(text(picks), "0110");
    selectReinforceRowsWeft(m, ends, picks);
    EXPECT_EQ(text(ends), "0110");
    EXPECT_EQ(text(picks), "1111");
    selectReinforceRowsWarp(m, ends, picks);
    EXPECT_EQ(text(ends), "0110");
    EXPECT_EQ(text(picks), "1111");
    // A weave of long weft floats: the weft variant marks the picks with
    // fewer points than the most.
    setWeave(1, {"100000", "110000", "111000", "111100", "111110", "111111"});
    selectReinforceRowsWeft(jacquardAssignment.weaveEntries[1].matrix, ends, picks);
    EXPECT_EQ(text(picks), "111000");
    // At most a third of the picks marked and few ends sharing the smallest
    // count: the picks with fewer points than the most.
    setWeave(2, {"100000", "111111", "111110"});
    selectReinforceRowsWeft(jacquardAssignment.weaveEntries[2].matrix, ends, picks);
    EXPECT_EQ(text(picks), "101");
    // The variant follows the yarn flags.
    prepareYarnFlags();
    EXPECT_EQ(selectReinforceRows(m, ends, picks), 0);
    weftYarnFlags[2] = 0;
    EXPECT_EQ(selectReinforceRows(m, ends, picks), 1);
    weftYarnFlags[2] = 1;
    warpYarnFlags[1] = 0;
    EXPECT_EQ(selectReinforceRows(m, ends, picks), 2);
}

TEST_F(RgbCombinations, YarnFlagsUniformAndMixed) {
    checkUniformYarnSizes();
    EXPECT_EQ(conversionSettings.shadeShift[0], 1);
    EXPECT_EQ(conversionSettings.shadeShift[1], 1);
    prepareYarnFlags();
    EXPECT_TRUE(std::all_of(std::begin(warpYarnFlags), std::end(warpYarnFlags), [](uint8_t f) { return f == 1; }));
    // Warp: A 0.3 mm, B 0.2 mm; weft: c twice as thick as a.
    yarnTable[1].diameter = 0.2f;
    yarnTable[27].diameter = 0.6f;
    yarnTable[30].diameter = 0.1f;  // colour 30 is not in use
    checkUniformYarnSizes();
    EXPECT_EQ(conversionSettings.shadeShift[0], 0);
    EXPECT_EQ(conversionSettings.shadeShift[1], 0);
    prepareYarnFlags();
    EXPECT_EQ(std::vector<int>(warpYarnFlags, warpYarnFlags + 6), (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(warpYarnFlags[499], 0);
    EXPECT_EQ(std::vector<int>(weftYarnFlags, weftYarnFlags + 8), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    yarnTable[25].diameter = 0.5f;  // the first weft thicker than 1.2 x the others but c
    prepareYarnFlags();
    EXPECT_EQ(std::vector<int>(weftYarnFlags, weftYarnFlags + 5), (std::vector<int>{1, 0, 1, 0, 1}));
}

TEST_F(RgbCombinations, NoiseAmplitudeAndMatrix) {
    EXPECT_EQ(rgbNoiseAmplitude(4, 0), 0);
    EXPECT_EQ(rgbNoiseAmplitude(4, 35), 35);
    EXPECT_EQ(rgbNoiseAmplitude(3, 35), 8);
    EXPECT_EQ(rgbNoiseAmplitude(7, 9), 1);
    std::vector<uint8_t> noise(65536);
    ASSERT_TRUE(loadNoiseMatrix(20, noise.data()));
    EXPECT_EQ(*std::min_element(noise.begin(), noise.end()), 0);
    EXPECT_EQ(*std::max_element(noise.begin(), noise.end()), 39);
    // The file (the dither matrix the print library makes) orders every cell once.
    std::ifstream f(std::string(Q_COMMON_DIR) + "/matrix", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 131072u);
    std::set<int> cells;
    for (int i = 0; i < 65536; ++i) cells.insert(bytes[size_t(i)] | bytes[65536 + size_t(i)] << 8);
    EXPECT_EQ(cells.size(), 65536u);
    // A missing file refuses the type-4 conversion.
    commonDir = "/nonexistent";
    EXPECT_FALSE(loadNoiseMatrix(20, noise.data()));
}

TEST_F(RgbCombinations, ConversionPicksNearestCombinationAndKeepModeUndoes) {
    setWeave(0, {"10", "01"});
    setWeave(1, {"11", "10"});
    conversionSettings.shadeShift[0] = conversionSettings.shadeShift[1] = 0;
    setPattern(1, {25, 26});
    startCombinations();
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    ASSERT_EQ(makeWeaveCombinations(1, 1), 1);
    const WeaveCombination c0 = weaveCombinations[0], c1 = weaveCombinations[1];
    // Left half the colour of weave 0, right half near weave 1's.
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t *c = x < 2 ? c0.rgb : c1.rgb;
            px.insert(px.end(), {c[0], uint8_t(std::min(255, c[1] + 2)), c[2]});
        }
    setRgbDesign(4, 4, px);
    designImage.jacquardWeaveWidth = 8;
    designImage.jacquardWeaveHeight = 8;
    conversionSettings.conversionType = 4;
    designImage.designColorCount = 1536;
    runConversion("31");
    ASSERT_EQ(conversionDone, 1);
    EXPECT_EQ(weaveState.ends, 8);
    EXPECT_EQ(weaveState.picks, 8);
    EXPECT_EQ(combinationLabelText, ": 2 -> 2\n: 2");  // no message table here
    // Cells are 2 x 2: ends 0..3 weave 0, 4..7 weave 1.
    for (int p = 0; p < 8; ++p)
        for (int j = 0; j < 8; ++j) {
            const BitMatrix &m = jacquardAssignment.weaveEntries[j < 4 ? 0 : 1].matrix;
            ASSERT_EQ(getMatrixBit(&weaveState.weave, j, p), getMatrixBit(&m, j % 2, p % 2)) << p << " " << j;
        }
    // Keep mode: a 4 x 4 indexed design of type 3, one colour per entry.
    EXPECT_EQ(designImage.imageType, 1);
    EXPECT_EQ(designImage.width, 4);
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(designImage.designColorCount, 2);
    EXPECT_EQ(DesignPalette[1].screenR, c1.rgb[0]);
    EXPECT_TRUE(hasKeptRgbDesign());
    // The assignment panel's undo brings the RGB design back with type 4,
    // through the window's command 4 (which reads the size fields first).
    static int sizeReads;
    sizeReads = 0;
    designCommandHooks.readSizeFields = [] { ++sizeReads; };
    swapWeaveAssignmentBackup();
    designCommandHooks.readSizeFields = nullptr;
    EXPECT_EQ(sizeReads, 1);
    EXPECT_EQ(designImage.imageType, 2);
    EXPECT_EQ(designImage.pixels, px);
    EXPECT_EQ(conversionSettings.conversionType, 4);
    EXPECT_EQ(designImage.designColorCount, 1536);
    EXPECT_FALSE(hasKeptRgbDesign());
}

// Red is compared with red and blue with blue, and the colour cache keeps the
// channels apart: a warp-faced green weave and a weft-faced blue one, each
// cell its own combination's colour exactly.
TEST_F(RgbCombinations, ConversionComparesLikeChannels) {
    setWeave(0, {"11", "11"});
    setWeave(1, {"00", "00"});
    conversionSettings.shadeShift[0] = conversionSettings.shadeShift[1] = 0;
    setPattern(0, {0, 0});
    setPattern(1, {25, 25});
    setThreadColour(0, 0, 4, 0);
    setThreadColour(25, 0, 0, 128);
    startCombinations();
    ASSERT_EQ(makeWeaveCombinations(0, 1), 1);
    ASSERT_EQ(makeWeaveCombinations(1, 1), 1);
    const WeaveCombination c0 = weaveCombinations[0], c1 = weaveCombinations[1];
    ASSERT_NE(c1.rgb[0], c1.rgb[2]);
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t *c = x < 2 ? c0.rgb : c1.rgb;
            px.insert(px.end(), {c[0], c[1], c[2]});
        }
    setRgbDesign(4, 4, px);
    designImage.jacquardWeaveWidth = 8;
    designImage.jacquardWeaveHeight = 8;
    conversionSettings.conversionType = 4;
    designImage.designColorCount = 1536;
    runConversion("31");
    ASSERT_EQ(conversionDone, 1);
    for (int p = 0; p < 8; ++p)
        for (int j = 0; j < 8; ++j) ASSERT_EQ(getMatrixBit(&weaveState.weave, j, p), j < 4 ? 1 : 0) << p << " " << j;
}

TEST_F(RgbCombinations, KeepModeCopiesShiftedAndReinforcedWeaves) {
    setWeave(0, kOnePerRow4);
    conversionSettings.shadeReinforce = 1;
    // A gradient of blues and reds.
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) px.insert(px.end(), {uint8_t(x * 30), uint8_t(y * 8), uint8_t(255 - x * 30)});
    setRgbDesign(8, 8, px);
    designImage.jacquardWeaveWidth = 16;
    designImage.jacquardWeaveHeight = 32;
    conversionSettings.conversionType = 4;
    runConversion("31");
    ASSERT_EQ(conversionDone, 1);
    const int count = combinationCount;
    ASSERT_GT(count, 2);
    ASSERT_LT(count, 256);
    // Some cells took a reinforced variant (a slot past W).
    EXPECT_TRUE(std::any_of(weaveCombinations, weaveCombinations + count,
                            [](const WeaveCombination &c) { return c.slot >= 1; }));
    EXPECT_EQ(designImage.imageType, 1);
    EXPECT_EQ(designImage.width, 8);
    EXPECT_EQ(designImage.height, 8);
    // Each cell's colour now has its entry's weave, shifted: the output
    // there is that weave read unshifted.
    const DesignImage &im = designImage;
    for (int cy = 0; cy < im.height; ++cy)
        for (int cx = 0; cx < im.width; ++cx) {
            const int v = im.pixels[size_t(im.height - 1 - cy) * size_t(im.bytesPerRow) + size_t(cx)];
            const BitMatrix &m = jacquardAssignment.weaveEntries[jacquardAssignment.colorSlot[v]].matrix;
            ASSERT_NE(m.bits, nullptr) << v;
            for (int y = cy * 4; y < cy * 4 + 4; ++y)
                for (int x = cx * 2; x < cx * 2 + 2; ++x)
                    ASSERT_EQ(getMatrixBit(&weaveState.weave, x, y), getMatrixBit(&m, x % m.width, y % m.height))
                        << "cell " << cx << " " << cy << " colour " << v;
        }
    // The variants are released once copied.
    EXPECT_EQ(reinforcedSlotCounter, 1);
}

TEST_F(RgbCombinations, RefusalsOfTheRgbConversion) {
    setWeave(0, {"10", "01"});
    setRgbDesign(2, 2, std::vector<uint8_t>(12, 100));
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 4;
    conversionSettings.conversionType = 4;
    buildXExpansionTable();
    EXPECT_EQ(convertRgbDesign(0), 1);
    struct Case {
        const char *name;
        std::vector<int> warp, weft;
        std::vector<std::string> weave;
        const char *common;
    };
    const Case cases[] = {
        {"warp of 11", {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {25}, {"10", "01"}, Q_COMMON_DIR},
        {"empty weft", {0}, {}, {"10", "01"}, Q_COMMON_DIR},
        {"weave 1 wide", {0}, {25}, {"1", "0"}, Q_COMMON_DIR},
        {"no matrix file", {0}, {25}, {"10", "01"}, "/nonexistent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setPattern(0, c.warp);
        setPattern(1, c.weft);
        if (c.weft.empty()) patternRecords[1].threadCount = 0;
        setWeave(0, c.weave);
        commonDir = c.common;
        EXPECT_EQ(convertRgbDesign(0), 0);
    }
}

TEST_F(RgbCombinations, AWeaveTooLargeForCombinationsLeavesNoEntry) {
    // Weave 0 is 500 ends wide and makes no combinations; a black design
    // must still be woven with weave 1, the only colour there is.
    std::string even, odd;
    for (int x = 0; x < 250; ++x) even += "10", odd += "01";
    setWeave(0, {even, odd});
    setWeave(1, {"11", "10"});
    conversionSettings.shadeShift[0] = conversionSettings.shadeShift[1] = 0;
    setPattern(1, {25, 26});
    setRgbDesign(2, 2, std::vector<uint8_t>(12, 0));
    designImage.jacquardWeaveWidth = 4;
    designImage.jacquardWeaveHeight = 4;
    conversionSettings.conversionType = 4;
    buildXExpansionTable();
    ASSERT_EQ(convertRgbDesign(0), 1);
    EXPECT_EQ(combinationCount, 1);
    EXPECT_EQ(weaveCombinations[0].slot, 1);
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ(getMatrixBit(&weaveState.weave, j, p), getMatrixBit(&jacquardAssignment.weaveEntries[1].matrix, j % 2, p % 2))
                << p << " " << j;
    // With no weave left to combine the conversion is refused.
    freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
    EXPECT_EQ(convertRgbDesign(0), 0);
}

// ---- type 7 on an RGB design ------------------------------------------------------

TEST_F(RgbCombinations, DitherToEightColours) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255)});
    setRgbDesign(4, 4, px);
    designImage.jacquardWeaveWidth = 8;
    designImage.jacquardWeaveHeight = 4;
    conversionSettings.conversionType = 7;
    ASSERT_EQ(ditherRgbDesignToColors(), 1);
    EXPECT_EQ(designImage.imageType, 1);
    EXPECT_EQ(designImage.width, 8);
    EXPECT_EQ(designImage.height, 4);
    // Red is entry 3, blue entry 1 of the eight.
    EXPECT_EQ(designImage.useCounts[3], 16);
    EXPECT_EQ(designImage.useCounts[1], 16);
    EXPECT_EQ(designImage.designColorCount, 2);
}

// ---- design commands ----------------------------------------------------------------

TEST_F(ShadedRgb, RotateMirrorFlip) {
    setIndexedDesign(3, 2, 6, {0, 1, 2, 3, 4, 5});
    designImage.dpiX = 100;
    designImage.dpiY = 200;
    designImage.jacquardWeaveWidth = 30;
    designImage.jacquardWeaveHeight = 20;
    runConversion("19");
    EXPECT_EQ(designImage.width, 2);
    EXPECT_EQ(designImage.height, 3);
    // New (x, y) is old (y, H - 1 - x).
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{3, 0, 4, 1, 5, 2}));
    EXPECT_EQ(designImage.dpiX, 200);
    EXPECT_EQ(designImage.jacquardWeaveWidth, 20);
    EXPECT_EQ(designImage.jacquardWeaveHeight, 30);
    conversionSettings.keepWeaveSize = 1;
    runConversion("19");
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(designImage.jacquardWeaveWidth, 20);
    runConversion("20");
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{3, 4, 5, 0, 1, 2}));
    runConversion("21");
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    // RGB: three bytes a pixel.
    setRgbDesign(2, 1, {1, 2, 3, 4, 5, 6});
    runConversion("20");
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
    runConversion("19");
    EXPECT_EQ(designImage.width, 1);
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
    // Without pixels nothing happens.
    designImage.pixels.clear();
    runConversion("19");
    EXPECT_EQ(designImage.width, 1);
}

TEST_F(ShadedRgb, RandomShiftAndItsUndo) {
    std::vector<uint8_t> px(7 * 5);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        setIndexedDesign(7, 5, 35, px);
        randomShiftVariant = variant;
        randomShiftLargest = 9;
        runConversion("40");
        EXPECT_NE(designImage.pixels, px);
        EXPECT_EQ(randomShiftTable.direction, variant == 0 ? 1 : 0);
        EXPECT_EQ(int(randomShiftTable.offsets.size()), variant == 0 ? 7 : 5);
        runConversion("43");
        EXPECT_EQ(designImage.pixels, px);
        EXPECT_TRUE(randomShiftTable.offsets.empty());
    }
    // RGB designs: message 221; no pixels: the bell.
    setRgbDesign(1, 1, {1, 2, 3});
    runConversion("40");
    EXPECT_EQ(jacquardLastMessage, 221);
    designImage.pixels.clear();
    runConversion("40");
    EXPECT_EQ(beepCount, 1);
}

TEST_F(ShadedRgb, DesignFromTheWeaveAndMaskToColour) {
    weaveState.weaveName = "twill";
    resizeMatrix(&weaveState.weave, 3, 2);
    weaveState.ends = 3;
    weaveState.picks = 2;
    clearMatrixRect(&weaveState.weave, 0, 0, 3, 2);
    setMatrixBit(&weaveState.weave, 0, 0, 1);
    setMatrixBit(&weaveState.weave, 2, 1, 1);
    designImage.fileName = "/designs/old.bmp";
    runConversion("10");
    EXPECT_EQ(designImage.imageType, 1);
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{1, 1, 0, 0, 1, 1}));  // top row: pick 1
    EXPECT_EQ(designImage.fileName, "/designs/twill");
    EXPECT_EQ(designImage.jacquardWeaveWidth, 3);
    EXPECT_EQ(conversionSettings.conversionType, 3);
    EXPECT_EQ(DesignPalette[1].screenR, 255);

    // Mask to colour on a design of another size: a three-colour design.
    setIndexedDesign(5, 5, 2, std::vector<uint8_t>(25, 0));
    setWeave(40, {"1"});
    maskEditMode = 1;
    allocMatrix(&floatMarks, 3, 2);
    setMatrixBit(&floatMarks, 1, 0, 1);
    runConversion("39");
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{1, 1, 0, 0, 2, 1}));
    EXPECT_EQ(designImage.designColorCount, 3);
    EXPECT_EQ(designImage.currentColor, 2);
    EXPECT_EQ(jacquardAssignment.weaveEntries[40].matrix.bits, nullptr);  // all 4608 freed
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[0].matrix), (std::vector<std::string>{"00", "00"}));
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[1].matrix), (std::vector<std::string>{"11", "11"}));
    EXPECT_NE(jacquardAssignment.weaveEntries[2].matrix.bits, nullptr);
    EXPECT_STREQ(jacquardAssignment.weaveEntries[2].name, "twill-01");
    EXPECT_EQ(jacquardAssignment.weaveEntries[2].rowFloat, 1);  // the fill weave's floats measured
    EXPECT_EQ(jacquardAssignment.weaveEntries[2].columnFloat, 1);
    EXPECT_EQ(DesignPalette[2].screenR, 255);
    EXPECT_EQ(DesignPalette[2].screenG, 0);
    // Again on the design of the weave's size: a new colour 3 (green).
    clearMatrixRect(&floatMarks, 0, 0, 3, 2);
    setMatrixBit(&floatMarks, 0, 1, 1);
    designImage.currentColor = 0;
    // A weave loaded into the marked cells (the fill weave) becomes the new
    // colour's weave, with the editor's layer counts.
    BitMatrix fill;
    allocMatrix(&fill, 3, 4);
    for (int y = 0; y < 4; ++y) setMatrixBit(&fill, (2 * y) % 3, y, 1);
    fillMaskWithWeave(&fill, &weaveState.weave, &floatMarks);
    weaveState.warpLayers = 2;
    weaveState.weftLayers = 3;
    runConversion("39");
    weaveState.warpLayers = weaveState.weftLayers = 1;
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{3, 1, 0, 0, 2, 1}));
    EXPECT_EQ(rows(jacquardAssignment.weaveEntries[3].matrix),
              (std::vector<std::string>{"100", "001", "010", "100"}));
    EXPECT_EQ(int(jacquardAssignment.weaveEntries[3].threadsX), 2);
    EXPECT_EQ(int(jacquardAssignment.weaveEntries[3].threadsY), 3);
    EXPECT_STREQ(jacquardAssignment.weaveEntries[3].name, "twill-02");
    EXPECT_EQ(designImage.designColorCount, 4);
    EXPECT_EQ(DesignPalette[3].screenG, 255);
    EXPECT_EQ(designImage.useCounts[3], 1);
    // The colour under the weave editor's view centre (scrolled to end 1,
    // pick 0 here) is painted instead of a new one.
    designDriverHooks.weaveViewCentre = [](int *end, int *pick) {
        *end = 1;
        *pick = 0;
    };
    clearMatrixRect(&floatMarks, 0, 0, 3, 2);
    setMatrixBit(&floatMarks, 2, 1, 1);
    runConversion("39");
    designDriverHooks.weaveViewCentre = nullptr;
    EXPECT_EQ(designImage.currentColor, 2);
    EXPECT_EQ(designImage.pixels, (std::vector<uint8_t>{3, 1, 2, 0, 2, 1}));
    EXPECT_EQ(designImage.designColorCount, 4);
    // Without a mask matrix: the bell.
    floatMarks = BitMatrix();
    runConversion("39");
    EXPECT_EQ(beepCount, 1);
    maskEditMode = 0;
}

TEST_F(ShadedRgb, DensityEstimateOfAScannedFabric) {
    // 20 x 20 pixels: a dark line every 4 pixels across, every 5 along.
    std::vector<uint8_t> px;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint8_t v = x % 4 == 3 || y % 5 == 4 ? 0 : 200;
            px.insert(px.end(), {v, v, v});
        }
    setRgbDesign(20, 20, px);
    designImage.dpiX = designImage.dpiY = 254000;  // 254 dots per inch: 100 per cm
    const float warpBefore = fabricProperties.warpDensity;
    estimateDensitiesFromImage();
    EXPECT_EQ(densityCandidatesTried, (std::vector<int>{10, 9, 8, 7, 6, 5, 4}));
    EXPECT_NE(fabricProperties.warpDensity, warpBefore);
    // Under 10 pixels a side still scored: 9 wide tries n = 4 alone (each
    // side gives its density); without rows to score the first n is kept.
    setRgbDesign(9, 8, std::vector<uint8_t>(9 * 8 * 3, 7));
    designImage.dpiX = designImage.dpiY = 254000;
    estimateDensitiesFromImage();
    EXPECT_EQ(densityCandidatesTried, (std::vector<int>{4}));
    EXPECT_FLOAT_EQ(fabricProperties.warpDensity, float(254000.0 * 4 / (9 * 254)));
    EXPECT_FLOAT_EQ(fabricProperties.weftDensity, float(254000.0 * 4 / (8 * 254)));
    // No resolution: the densities stay; a side of one pixel has no line to
    // find: its density stays, the other side's is scored (8 pixels: n = 4).
    const struct {
        int w, h, dpi;
        bool warpStays, weftStays;
    } cases[] = {{20, 20, 0, true, true}, {1, 8, 254000, true, false}, {8, 1, 254000, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        fabricProperties.warpDensity = 31.5f;
        fabricProperties.weftDensity = 27.5f;
        setRgbDesign(c.w, c.h, c.w == 20 ? px : std::vector<uint8_t>(size_t(c.w * c.h * 3), 7));
        designImage.dpiX = c.dpi;
        designImage.dpiY = 254000;
        estimateDensitiesFromImage();
        EXPECT_FLOAT_EQ(fabricProperties.warpDensity, c.warpStays ? 31.5f : float(254000.0 * 4 / (8 * 254)));
        EXPECT_FLOAT_EQ(fabricProperties.weftDensity, c.weftStays ? 27.5f : float(254000.0 * 4 / (8 * 254)));
    }
}

TEST_F(RgbCombinations, ColourPlotCyclesThroughThreeViews) {
    setWeave(0, {"10", "01"});
    allocTable();
    setRgbDesign(2, 1, {252, 0, 0, 0, 0, 252});
    colorPlotView = 0;
    ColorPlot plot;
    const int views[] = {0, 1, 2, 0};
    for (int v : views) {
        ASSERT_TRUE(computeColorPlot(300, &plot));
        EXPECT_EQ(plot.view, v);
        EXPECT_EQ(plot.side, 100);
        const auto small = std::count_if(plot.dots.begin(), plot.dots.end(), [](const ColorPlotDot &d) { return d.size == 3; });
        const auto big = std::count_if(plot.dots.begin(), plot.dots.end(), [](const ColorPlotDot &d) { return d.size == 5; });
        EXPECT_EQ(small, v == 0 ? 0 : 2 * 3);  // two design colours in three squares
        EXPECT_EQ(big > 0, v != 2);
    }
    // Red (252, 0, 0) in the red-green square: right edge, bottom.
    computeColorPlot(300, &plot);  // view 1
    const auto red = std::find_if(plot.dots.begin(), plot.dots.end(),
                                  [](const ColorPlotDot &d) { return d.size == 3 && d.r == 252 && d.square == 0; });
    ASSERT_NE(red, plot.dots.end());
    EXPECT_EQ(red->x, 252 * 100 / 256);
    EXPECT_EQ(red->y, 99);
    // A weave whose combinations cannot be made (no warp pattern): the plot
    // stops after the design colours, incomplete, and the view comes again.
    setPattern(0, {});
    for (int v : {0, 1}) {
        colorPlotView = v;
        ASSERT_TRUE(computeColorPlot(300, &plot)) << v;
        EXPECT_FALSE(plot.complete) << v;
        EXPECT_EQ(plot.view, v);
        EXPECT_EQ(colorPlotView, v);
        // View 1 keeps its design dots (two colours in three squares).
        EXPECT_EQ(plot.dots.size(), size_t(v == 1 ? 6 : 0)) << v;
        for (const ColorPlotDot &d : plot.dots) EXPECT_EQ(d.size, 3);
    }
    // The design colours alone need no combinations.
    colorPlotView = 2;
    ASSERT_TRUE(computeColorPlot(300, &plot));
    EXPECT_TRUE(plot.complete);
    EXPECT_EQ(colorPlotView, 3);
    setPattern(0, {0, 1});
    // An indexed design: nothing, the counter stays.
    const int before = colorPlotView;
    setIndexedDesign(1, 1, 1, {0});
    EXPECT_FALSE(computeColorPlot(300, &plot));
    EXPECT_EQ(colorPlotView, before);
}

}  // namespace
