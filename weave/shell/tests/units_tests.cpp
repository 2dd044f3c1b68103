#include "shell/units.h"

#include "colour/patterns.h"
#include "fabric/weft_blanket.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Units : public ::testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/data/", 1);
        setSetupInt(SK_MIXED_UNITS, kMixedUnitsBuiltIn);
        syncMixedUnitsMask(0);
        setUnitSystem(1);
        unitFieldThreadCounts[0] = unitFieldThreadCounts[1] = 0;
    }
    static void setUnitSystem(int s) {
        setSetupInt(SK_METRIC_SYSTEM, s);
        computeFieldUnitFlags();
    }
};

TEST_F(Units, TypedValuesAreStoredInTheInternalUnit) {
    struct Case {
        int field;
        int system;        // 1 metric, 0 imperial
        double densityUnit, reedUnit;
        double typed;
        double stored;
    } cases[] = {
        {2, 1, 10, 1, 200, 200},          // threads per 10 cm
        {2, 0, 1, 1, 50, 196.8504},       // per inch
        {3, 1, 1, 1, 20, 200},
        {10, 1, 1, 1, 20, 20},            // variable weft densities per cm
        {10, 0, 1, 1, 50.8, 20},
        {30, 1, 10, 1, 200, 20},
        {20, 1, 1, 10, 100, 10},          // reed per REED_UNIT= cm
        {20, 0, 1, 1, 25.4, 10},
        {33, 1, 1, 2, 20, 10},
        {19, 0, 1, 1, 10, 25.4},          // cm
        {27, 1, 1, 1, 150, 150},
        {21, 1, 1, 1, 0.1, 0.2},          // mesh kept within 0.2..10 mm
        {21, 0, 1, 1, 1, 10},             // 25.4 mm kept at 10
        {23, 0, 1, 1, 1, 25.4},
        {25, 1, 1, 1, 20000, 20000},
        {49, 0, 1, 1, 0.5, 12.7},         // pile height
        {7, 0, 1, 1, 1, 39.370079},       // turns per inch
        {8, 0, 1, 1, 1, 2.20463},         // price per lb
        {41, 0, 1, 1, 1, 2.20463},
        {40, 0, 1, 1, 1, 1.09361},        // price per yard
        {31, 0, 1, 1, 100, 91.44},        // yards
        {6, 1, 1, 1, 150, 150},
    };
    for (const Case &c : cases) {
        setUnitSystem(c.system);
        setSetupInt(SK_DENSITY_UNIT, 0);
        setupValues[SK_DENSITY_UNIT].r[0] = c.densityUnit;
        setupValues[SK_REED_UNIT].r[0] = c.reedUnit;
        applyTypedUnitValue(c.field, c.typed);
        ASSERT_NE(unitFieldValue(c.field), nullptr) << c.field;
        EXPECT_NEAR(*unitFieldValue(c.field), c.stored, 1e-3) << "field " << c.field << " system " << c.system;
        // Shown again, the value reads back as typed unless it was clamped.
        if (c.field != 21 && c.field != 2) {
            EXPECT_NEAR(shownUnitValue(c.field), c.typed, 1e-3) << "field " << c.field;
        }
    }
}

TEST_F(Units, WidthOfTheWarpGivesTheDensity) {
    unitFieldThreadCounts[0] = 2000;
    applyTypedUnitValue(4, 100);  // 100 cm for 2000 threads: 200 threads per 10 cm
    EXPECT_NEAR(*unitFieldValue(2), 200, 1e-9);
    EXPECT_NEAR(shownUnitValue(4), 100, 1e-9);
    setUnitSystem(0);
    applyTypedUnitValue(4, 10);  // 10 in = 254 mm
    EXPECT_NEAR(*unitFieldValue(2), 2000 * 100 / 254.0, 1e-6);
}

TEST_F(Units, ScreenFieldsRoundToWholeMillimetres) {
    struct Case {
        int system;
        double typed;
        int mm;
    } cases[] = {{1, 300.4, 300}, {1, 300.5, 301}, {0, 12, 305}, {1, 50, 100}, {1, 20000, 10000}, {0, 1000, 10000}};
    for (const Case &c : cases) {
        setUnitSystem(c.system);
        applyTypedUnitValue(0, c.typed);
        EXPECT_EQ(screenWidthMm, c.mm) << c.typed;
    }
}

TEST_F(Units, LimitsAreClamped) {
    struct Case {
        int field;
        double typed, stored;
    } cases[] = {  // limits hold for the typed value (threads per 1 cm for field 2 here)
        {2, 0, 1}, {2, 1e9, 1000000}, {19, 1, 3}, {20, 0.5, 1}, {33, 5000, 1000}, {49, 150, 100}, {7, -20000, -10000}};
    for (const Case &c : cases) {
        applyTypedUnitValue(c.field, c.typed);
        EXPECT_NEAR(*unitFieldValue(c.field), c.stored, 1e-6) << c.field;
    }
}

TEST_F(Units, LengthsInThreads) {
    setSetupInt(SK_WB_LENGTH_UNIT, 3);
    applyTypedUnitValue(61, 70000);
    EXPECT_EQ(*unitFieldValue(61), 65433);
    setSetupInt(SK_VAR_LENGTH_UNIT, 1);  // cm with 200 threads per 10 cm
    *unitFieldValue(3) = 200;
    EXPECT_TRUE(applyTypedUnitValue(58, 10));
    EXPECT_EQ(*unitFieldValue(58), 200);
    EXPECT_FALSE(applyTypedUnitValue(58, 10));  // no change: not modified
    EXPECT_EQ(unitFieldDecimals(58), 1);
    setSetupInt(SK_VAR_LENGTH_UNIT, 2);
    EXPECT_EQ(unitFieldDecimals(58), 3);
    // Unit 0, inches: 5 in at 20 threads per cm is 5 x 2.54 x 20 = 254 threads.
    setSetupInt(SK_VAR_LENGTH_UNIT, 0);
    EXPECT_TRUE(applyTypedUnitValue(58, 5));
    EXPECT_EQ(*unitFieldValue(58), 254);
    EXPECT_NEAR(shownUnitValue(58), 5, 1e-9);
    EXPECT_EQ(unitFieldDecimals(58), 1);
}

// Lengths in repeats: a colourway counts the fabric's weft repeat, the weft
// blanket's field the repeat of its current entry (the longer of its weave
// height and weft sequence), not a thread each.
TEST_F(Units, LengthsInRepeatsCountTheirOwnRepeat) {
    const int oldRepeat = weftRepeat;
    weftRepeat = 6;
    setSetupInt(SK_VAR_LENGTH_UNIT, 4);
    EXPECT_TRUE(applyTypedUnitValue(58, 2.5));
    EXPECT_EQ(*unitFieldValue(58), 15);
    EXPECT_NEAR(shownUnitValue(58), 2.5, 1e-9);
    weftRepeat = oldRepeat;

    const int oldSelection = weftBlanket.selection;
    weftBlanket.selection = 1;
    weftBlanket.entries[1].patterns[1].sequence.assign(8, 0);
    setSetupInt(SK_WB_LENGTH_UNIT, 4);
    EXPECT_TRUE(applyTypedUnitValue(61, 3));
    EXPECT_EQ(*unitFieldValue(61), 24);
    EXPECT_NEAR(shownUnitValue(61), 3, 1e-9);
    EXPECT_EQ(unitFieldDecimals(61), 3);
    weftBlanket.entries[1].patterns[1].sequence.clear();
    weftBlanket.selection = oldSelection;
}

TEST_F(Units, ModificationTolerances) {
    *unitFieldValue(2) = 200;
    EXPECT_FALSE(applyTypedUnitValue(2, 20.005));  // 200.05: within 0.1
    EXPECT_TRUE(applyTypedUnitValue(2, 20.5));
    EXPECT_FALSE(applyTypedUnitValue(6, 99));       // no tolerance: never marks
    *unitFieldValue(20) = 10;
    EXPECT_TRUE(applyTypedUnitValue(20, 10.02));
}

TEST_F(Units, FieldsWithoutInputDoNothing) {
    for (int f : {9, 34, 35, 39, -1, 62}) {
        EXPECT_FALSE(unitFieldLimits(f).input) << f;
        EXPECT_EQ(unitFieldValue(f), nullptr) << f;
        EXPECT_FALSE(applyTypedUnitValue(f, 5)) << f;
    }
}

TEST_F(Units, MixedGroupsDecideEachField) {
    setUnitSystem(0);
    for (int f = 0; f < kUnitFieldCount; ++f) EXPECT_EQ(fieldIsMetric(f), 0);
    setUnitSystem(1);
    for (int f = 0; f < kUnitFieldCount; ++f) EXPECT_EQ(fieldIsMetric(f), 1);
    // Built-in mask: groups 0, 1, 5, 9, 11, 12 and 14 metric.
    setUnitSystem(2);
    struct Case {
        int field, metric;
    } cases[] = {{0, 1}, {4, 1}, {36, 1}, {2, 0}, {3, 0}, {20, 0}, {27, 1}, {19, 1}, {28, 0}, {10, 1},
                 {31, 1}, {61, 1}, {23, 1}, {7, 0}, {35, 0}, {34, 1}, {37, 1}, {40, 0}, {49, 0}, {59, 1}};
    for (const Case &c : cases) EXPECT_EQ(fieldIsMetric(c.field), c.metric) << c.field;
    // Group 22 imperial: all nine pile heights in inches; stored values stay.
    *unitFieldValue(50) = 25.4;
    mixedUnitGroups[22] = 0;
    computeFieldUnitFlags();
    for (int f = 49; f <= 57; ++f) EXPECT_EQ(fieldIsMetric(f), 0);
    EXPECT_NEAR(shownUnitValue(50), 1.0, 1e-9);
    mixedUnitGroups[22] = 1;
    computeFieldUnitFlags();
    EXPECT_NEAR(shownUnitValue(50), 25.4, 1e-9);
    EXPECT_NEAR(*unitFieldValue(50), 25.4, 1e-9);
    // Packing and unpacking.
    for (int i = 0; i < kMixedUnitGroupCount; ++i) mixedUnitGroups[i] = i % 3 == 0;
    syncMixedUnitsMask(1);
    int mask = setupInt(SK_MIXED_UNITS);
    for (auto &g : mixedUnitGroups) g = 7;
    syncMixedUnitsMask(0);
    for (int i = 0; i < kMixedUnitGroupCount; ++i) EXPECT_EQ(mixedUnitGroups[i], i % 3 == 0) << i;
    EXPECT_EQ(mask & ~((1 << 23) - 1), 0);
    // Every group metric: the 23 low bits, the last group included.
    for (auto &g : mixedUnitGroups) g = 1;
    syncMixedUnitsMask(1);
    EXPECT_EQ(setupInt(SK_MIXED_UNITS), (1 << 23) - 1);
}

TEST_F(Units, ScreenResolution) {
    screenWidthPixels = 1920;
    screenHeightPixels = 1080;
    measureScreenFlag = 0;
    computeScreenResolution(96, 96);
    EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 96000);
    EXPECT_EQ(screenWidthMm, 508);
    EXPECT_EQ(screenHeightMm, 285);  // (1080 x 25400 + 500) / 96000, truncated
    computeScreenResolution(5, 5000);  // typed values kept within 10..1000 dpi
    EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 10000);
    EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 1000000);
    measureScreenFlag = 1;
    screenWidthMm = 508;
    screenHeightMm = 286;
    computeScreenResolution(0, 0);
    EXPECT_EQ(setupInt(SK_SCREEN_X_DPI), 96000);
    EXPECT_EQ(setupInt(SK_SCREEN_Y_DPI), 1080 * 25400 / 286);
    measureScreenFlag = 0;
}

}  // namespace
