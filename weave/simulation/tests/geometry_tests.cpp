// Repeats, extents, steps, irregularity and the render set-up tables.
#include "sim_test_support.h"

#include "colour/patterns.h"
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/simulation_state.h"
#include "simulation/view/view_state.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Fills the weave with '.', so no end is up anywhere; the tests that call this depend on the
// number of ends and picks, not on the interlacing.
void weaveOfSize(int ends, int picks) {
    std::vector<std::string> rows(size_t(picks), std::string(size_t(ends), '.'));
    setWeaveRows(rows);
}

// With technical density on, the repeat has to cover whole dentings as well as whole weaves.
// Denting "2 3" takes 5 threads, so 24 ends need 24 x 5 = 120; with it off, the same denting
// leaves 24. "1 2" on 40000 ends would need 120000, which is capped at 65533.
TEST(SideRepeatSize, DentingAndTechnicalDensity) {
    const struct {
        int ends;
        const char *denting;
        int tech;
        int expect;
    } cases[] = {{24, "2 3", 1, 120}, {24, "2 3", 0, 24}, {24, "2", 1, 24}, {40000, "3", 0, 40000},
                 {40000, "1 2", 1, 65533}, {24, "4", 1, 24}};
    for (const auto &c : cases) {
        // The density flag and the spacing would otherwise carry over from one case to the next.
        resetSimulationWorld();
        weaveOfSize(c.ends, 2);
        fabricProperties.densityTech = c.tech;
        setSpacingText(0, c.denting);
        // The denting text is set first and then turned into thread spacing here, before the
        // repeat is asked for.
        updateThreadSpacing(0);
        EXPECT_EQ(sideRepeatSize(0), c.expect) << c.ends << " " << c.denting << " tech " << c.tech;
    }
    // A single-entry denting of 3 threads with technical density: the warp
    // takes the base repeat; the weft with technical density multiplies.
    resetSimulationWorld();
    weaveOfSize(4, 40000);
    fabricProperties.densityTech = 1;
    setSpacingText(1, "3");
    updateThreadSpacing(1);
    EXPECT_EQ(sideRepeatSize(1), 65533);  // 120000 capped
}

// The mode picks, for each side, the weave repeat or the fabric total: 1 takes the weave for both,
// 2 the fabric's weft, 3 the fabric's warp and 0 the fabric for both.
TEST(SimulationExtent, Modes) {
    resetSimulationWorld();
    weaveOfSize(20, 30);
    fabricProperties.totalWarpThreads = 100;
    const struct {
        int mode, warp, weft;
    } cases[] = {{1, 20, 30}, {2, 20, 120}, {3, 100, 30}, {0, 100, 120}};
    for (const auto &c : cases) {
        viewExtentMode = c.mode;
        EXPECT_EQ(simulationExtent(0), c.warp) << c.mode;
        EXPECT_EQ(simulationExtent(1), c.weft) << c.mode;
    }
    viewExtentMode = 1;
    // The offset counts at both edges: 20 + 2 x 3 = 26. With viewZoom at 0 it is left out and the
    // extent falls back to 20.
    viewThreadOffset = 3;
    EXPECT_EQ(simulationExtent(0), 26);
    viewZoom = 0;
    EXPECT_EQ(simulationExtent(0), 20);
    // The forced extent replaces the 30 picks of the weave. It is switched off again before the
    // last check, which would otherwise read 300 as well.
    forceExtent300 = 1;
    EXPECT_EQ(simulationExtent(1), 300);
    forceExtent300 = 0;
    viewExtentMode = 3;
    fabricProperties.totalWarpThreads = 65533;
    // The zoom must be back on here: without the offset the total of 65533 would pass unchanged
    // and the cap would not be tested.
    viewZoom = 1;
    EXPECT_EQ(simulationExtent(0), 65533);  // 65539 capped
}

TEST(SimulationStep, ScaleAndValidity) {
    resetSimulationWorld();
    weaveOfSize(100, 100);
    fabricProperties.warpDensity = fabricProperties.weftDensity = 20;
    viewExtentMode = 1;
    // E = 100, L = 8192: step = 64 x (20 x 254 / 100000) x 81.92 = 266.3 -> 266.
    EXPECT_EQ(simulationStep(0, 100000), 266);
    // The correction is the whole-number step divided by the exact one, so a caller can make up
    // for what rounding to 266 took away.
    EXPECT_NEAR(simulationStepCorrection(0, 100000), 266 / 266.33856, 1e-6);
    EXPECT_TRUE(simulationStepsValid(100000, 100000));
    // The step grows as this value falls: at 1 it is about 266338, still under the limit.
    viewZoomThousandths = 1;  // 1000 times finer: the step passes 1048576? 266338 < 1048576
    EXPECT_TRUE(simulationStepsValid(100000, 100000));
    EXPECT_EQ(simulationStep(0, 25000), 1048576);  // 1065354 limited
    // One side at its limit is enough to make the pair invalid; the second side still has the
    // distance that passed above.
    EXPECT_FALSE(simulationStepsValid(25000, 100000));
    // At the other extreme the exact step is about 0.27; it is raised to 1, so the step cannot
    // become zero.
    viewZoomThousandths = 1000000;
    EXPECT_EQ(simulationStep(0, 100000), 1);
}

// The factor is 0.92 + m / 1000, where m is the entry without its low four bits, taken modulo 160.
// So 159 gives 1.079 and 160 wraps round to 0.92. Threads 1023 and -1 are both expected to give
// the factor of entry 0.
TEST(ThreadIrregularityFactor, TableIndexAndRange) {
    for (int i = 0; i < 4; ++i) IrregularityTable[i] = 0;
    IrregularityTable[0] = 159 << 4;  // m = 159: 1.079
    IrregularityTable[1] = 160 << 4;  // m = 0: 0.92
    EXPECT_FLOAT_EQ(threadIrregularityFactor(1023), 1.079f);
    EXPECT_FLOAT_EQ(threadIrregularityFactor(1024), 0.92f);
    EXPECT_FLOAT_EQ(threadIrregularityFactor(-1), 1.079f);
    fillIrregularityTable();
    for (int t = 0; t < 3000; ++t) {
        const float f = threadIrregularityFactor(t);
        EXPECT_GE(f, 0.92f);
        // The bound is slightly above 1.079 to leave room for float rounding at the largest m.
        EXPECT_LE(f, 1.0791f);
    }
}

TEST(PrepareRenderTables, WrappingTablesAndColourSlots) {
    resetSimulationWorld();
    weaveOfSize(10, 3);
    viewExtentMode = 1;
    prepareRenderTables();
    // A reference, not a copy, so the checks after the second prepareRenderTables below see the
    // rebuilt tables.
    const RenderTables &t = renderTables;
    // Columns are stored from the high bit down: column c has mask 0x80 >> (c % 8) in byte c / 8.
    // The tables also accept indexes below 0 and beyond the weave, wrapped by its 10 ends, so a
    // neighbouring column needs no modulo.
    EXPECT_EQ(t.cellColumnMask[0], 0x80);
    EXPECT_EQ(t.cellColumnMask[9], 0x40);   // column 9: bit 1 of byte 1
    EXPECT_EQ(t.cellColumnByte[9], 1);
    EXPECT_EQ(t.cellColumnMask[10], 0x80);  // wraps
    EXPECT_EQ(t.cellColumnByte[-1], 1);     // the column before 0 is column 9
    EXPECT_EQ(t.cellColumnMask[-7], 0x10);  // column 3
    EXPECT_EQ(t.cellColumnByte[65541], (65541 % 10) / 8);
    const int bytes = weaveState.weave.bytesPerRow;
    // Entry r stands for pick r - 1, so entry 0 is the last pick, here pick 2. Code that indexes
    // this table by pick must add one.
    EXPECT_EQ(t.cellRowOffset[0], 2 * bytes);
    EXPECT_EQ(t.cellRowOffset[1], 0);
    EXPECT_EQ(t.cellRowOffset[4], 0);  // row 3 wraps to 0
    EXPECT_EQ(t.floatColumnIndex[23], 3);
    // Unlike cellRowOffset this table is not shifted, and it counts one element per end rather
    // than packed bits: row 4 wraps to pick 1, which starts at 1 x 10.
    EXPECT_EQ(t.floatRowPointer[4], 10);
    // Colour slots: v = 1..30 step and component row; 0 and every effect byte
    // above 30 the background.
    EXPECT_EQ(t.colourSlotTable[size_t(5 * 128 + 1)], 3 * 5);
    // The slot is 3 x (250 x ((v - 1) % 6) + 50 x ((v - 1) / 6) + row). For v = 8, v - 1 is 7,
    // which gives 1 and 1; for v = 30 it is 29, which gives 5 and 4.
    EXPECT_EQ(t.colourSlotTable[size_t(5 * 128 + 8)], 3 * (1 * 250 + 1 * 50 + 5));
    EXPECT_EQ(t.colourSlotTable[size_t(5 * 128 + 30)], 3 * (5 * 250 + 4 * 50 + 5));
    EXPECT_EQ(t.colourSlotTable[size_t(5 * 128 + 0)], 3 * 4500);
    EXPECT_EQ(t.colourSlotTable[size_t(5 * 128 + 36)], 3 * 4500);
    EXPECT_EQ(t.colourSlotTable[size_t(49 * 128 + 127)], 3 * 4500);
    for (const auto &o : t.overprintOffsets) EXPECT_EQ(o.size(), 512u);
    // The right-edge alignment shifts the columns: 103 fabric ends on a weave of 10.
    alignWeaveRight = 1;
    viewExtentMode = 0;
    fabricProperties.totalWarpThreads = 103;
    prepareRenderTables();
    // 103 ends leave 3 over after ten repeats, so the start moves by 10 - 3 = 7 columns. The last
    // end, 102, then falls on column (102 + 7) % 10 = 9, the last of the weave.
    EXPECT_EQ(t.cellColumnMask[0], 128 >> 7);  // shift 7: column 7
}

// A weave made wider gets new bytes per row: the row tables follow it even
// though the picks and the weft extent stayed.
TEST(PrepareRenderTables, RowTablesFollowAWiderWeave) {
    resetSimulationWorld();
    viewExtentMode = 1;
    weaveOfSize(8, 3);
    prepareRenderTables();
    ASSERT_EQ(weaveState.weave.bytesPerRow, 1);
    EXPECT_EQ(renderTables.cellRowOffset[3], 2);
    // No reset in between: the tables of the 8-end weave must still be there, so that a rebuild
    // keyed on picks or extent alone would leave the old offsets and fail.
    weaveOfSize(10, 3);
    ASSERT_EQ(weaveState.weave.bytesPerRow, 2);
    prepareRenderTables();
    const RenderTables &t = renderTables;
    EXPECT_EQ(t.cellRowOffset[0], 4);  // the row before pick 0: pick 2
    EXPECT_EQ(t.cellRowOffset[2], 2);
    EXPECT_EQ(t.cellRowOffset[3], 4);
    EXPECT_EQ(t.floatRowPointer[2], 20);  // pick 2 of 10 ends
}

TEST(SupportFactors, ShrinkageAndWeight) {
    resetSimulationWorld();
    fabricProperties.finishingShrinkage = 5;
    // By default the percentage counts on the starting length: 1 + 5 / 100, and 1 - 5 / 100 for
    // the inverse.
    EXPECT_NEAR(finishingShrinkageFactor(), 1.05, 1e-9);
    EXPECT_NEAR(inverseFinishingShrinkageFactor(), 0.95, 1e-9);
    // Bit 0x20 makes the finishing percentage count on the finished length, so the factor becomes
    // a division by 95 or 105. Bit 0x10, set further down, does the same for weaving: 100 / (100 -
    // 20) = 1.25.
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0x20;
    EXPECT_NEAR(finishingShrinkageFactor(), 100.0 / 95, 1e-9);
    EXPECT_NEAR(inverseFinishingShrinkageFactor(), 100.0 / 105, 1e-9);
    // 100 % or more counted on the finished length has no factor.
    fabricProperties.finishingShrinkage = 100;
    EXPECT_EQ(finishingShrinkageFactor(), 1.0);
    fabricProperties.finishingShrinkage = 60;
    fabricProperties.finishingWeightChange = 50;
    // Neither 60 nor 50 reaches 100 alone, but together they make 110, and the factor is expected
    // to stay at 1.0.
    EXPECT_EQ(finishingWeightFactor(), 1.0);
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0x10;
    fabricProperties.weavingShrinkage = 150;
    EXPECT_EQ(weavingShrinkageFactor(), 1.0);
    fabricProperties.weavingShrinkage = 20;
    EXPECT_NEAR(weavingShrinkageFactor(), 1.25, 1e-9);
    setRedrawSuspended(1);
    EXPECT_EQ(isRedrawSuspended(), 1);
    setRedrawSuspended(0);
}

}  // namespace

namespace {

TEST(SupportDensities, TechnicalMeanAndDefaults) {
    resetSimulationWorld();
    fabricProperties.densityTech = 1;
    threadPositions[0].threadDensity = 0.005f;  // 0.05 per 10 units: raised to the minimum
    threadPositions[1].threadDensity = 3.0f;
    fabricProperties.finishingShrinkage = 5;
    updateTechnicalDensities();
    EXPECT_EQ(fabricProperties.warpDensity, 0.1f);  // densities are floats
    // The thread density of 3.0 becomes 30 per 10 units, and the 5 % finishing shrinkage raises it
    // to 31.5.
    EXPECT_NEAR(fabricProperties.weftDensity, 31.5, 1e-4);
    EXPECT_EQ(fabricModified, 1);
    // Cleared so that the second call shows that unchanged densities do not mark the fabric as
    // modified.
    fabricModified = 0;
    updateTechnicalDensities();
    EXPECT_EQ(fabricModified, 0);

    // Mean of the variable-density pattern: picks at 25, 25, 50 per unit.
    variableDensityPattern = {0, 0, 1};
    // The mean is the number of picks divided by the length they take, not the average of the
    // densities: 3 / (0.08 + 0.02) = 30.
    EXPECT_NEAR(meanVariableWeftDensity(), 3 / (2 / 25.0 + 1 / 50.0), 1e-9);
    // Grouped picks count their first pick only: groups 2 1 over the pattern.
    setWeaveRows({"1.", ".1", "1."});
    setSpacingText(1, "2 1");
    updateThreadSpacing(1);
    // Picks 0 and 1 share one place, so the length is 0.04 + 0.02 = 0.06, while all three picks
    // still count above the line: 3 / 0.06 = 50.
    EXPECT_NEAR(meanVariableWeftDensity(), 3 / (1 / 25.0 + 1 / 50.0), 1e-9);
    // A pattern longer than the weave's 3 picks: its later picks keep their
    // groups (first picks 0, 2, 3 and 5).
    variableDensityPattern = {0, 0, 1, 0, 0, 1};
    // The first picks 0, 2, 3 and 5 have densities 25, 50, 25 and 50, so the length is 0.12 and
    // the mean 6 / 0.12 = 50.
    EXPECT_NEAR(meanVariableWeftDensity(), 6 / (2 / 25.0 + 2 / 50.0), 1e-9);
    variableDensityPattern = {0, 0, 1};
    // No density in range: the floor keeps the result finite.
    for (double &d : variableDensities) d = 0;
    EXPECT_NEAR(meanVariableWeftDensity(), 3 / 0.00001, 1e-3);

}

// These two are at namespace scope because the hook lambdas capture nothing and could not reach a
// test's local variables.
int boundWidgets = 0;
std::vector<int> fieldsRead;

TEST(SupportDefaults, FabricStartValues) {
    resetSimulationWorld();
    fabricDefaultWidgets = [] { ++boundWidgets; };
    // These fields get values other than their defaults first, so the table below proves that
    // initFabricDefaults writes them rather than finding them already right.
    simulationShown = 1;
    yarnOfColour(7).count = 50.8f;
    patternRecords[0].sectionLength = 3;
    weftGroupsFlag = 1;
    initFabricDefaults();
    fabricDefaultWidgets = nullptr;
    // The table reads the state while it is being built, so it has to stay after the
    // initFabricDefaults call.
    const struct {
        const char *what;
        double value, expect;
    } cases[] = {
        {"view kind", double(viewKind), 9},
        {"fabric ends", double(fabricProperties.totalWarpThreads), 6000},
        {"reed number", double(fabricProperties.reedNumber), 16.0},
        {"reed width", double(fabricProperties.reedWidth), 160.0},
        {"width in the reed", double(fabricProperties.widthInReed), 170.0},
        {"selvedge dents", double(fabricProperties.selvedgeDents), 0},
        {"minimum density", double(minimumDensity), 0.1},
        {"maximum density", double(maximumDensity), 100000},
        {"first variable density", double(variableDensities[0]), 25.0},
        {"last variable density", double(variableDensities[8]), 225.0},
        {"first loom speed", double(fabricProperties.varLoomSpeedValues[0]), 100},
        {"second loom speed", double(fabricProperties.varLoomSpeedValues[1]), 150},
        {"last loom speed", double(fabricProperties.varLoomSpeedValues[8]), 500},
        {"first pile height", double(fabricProperties.varPileHeightValues[0]), 5.0},
        {"last pile height", double(fabricProperties.varPileHeightValues[8]), 5.0},
        {"warp tension", double(fabricProperties.varWarpTensionValues[4]), 0},
        {"coloured weave", double(colouredWeaveFlag), 1},
        {"simulation shown", double(simulationShown), 0},
        {"pick grouping", double(weftGroupsFlag), 0},
        {"weave plan view", double(weavePlanViewFlag), 0},
        {"yarn count", double(yarnOfColour(7).count), 26.0},
        {"yarn size factor", double(yarnOfColour(51).diameterFactor), 18.0},
        {"yarn price", double(yarnOfColour(0).price), 1.0},
        {"yarn twist", double(yarnOfColour(25).twist), 300.0},
        {"colour step quantity", double(yarnOfColour(3).stepQuantities[5]), 1},
        {"colour steps", double(yarnOfColour(3).colorSteps), 1},
        {"warp run colour", double(patternRecords[0].runColors.at(0)), 0},
        {"warp run length", double(patternRecords[0].runLengths.at(0)), 1},
        {"weft run length", double(patternRecords[1].runLengths.at(0)), 0},
        {"warp sections", double(patternRecords[0].sectionCount), 1},
        {"warp section length", double(patternRecords[0].sectionLength), 176},
        {"colour 0 in use", double(patternRecords[0].sectionActive[0]), 1},
        {"colour 1 not in use", double(patternRecords[0].sectionActive[1]), 0},
        {"section map 0", double(patternRecords[0].sectionColorMaps[0][24]), 24},
        {"spin entries 28, 29 bound", double(boundWidgets), 1},
    };
    // The comparison is exact, so an expected value must match the stored type: 0.1 passes for a
    // double but would fail for a float widened to double.
    for (const auto &c : cases) EXPECT_EQ(c.value, c.expect) << c.what;
    // Section 0 is left out because its map reaches 24, as checked above; the later sections must
    // stay below 16.
    for (int s = 1; s < kMaxSections; ++s)
        for (int i = 0; i < 25; ++i) ASSERT_LT(patternRecords[0].sectionColorMaps[s][i], 16);
}

TEST(SupportDefaults, VariableDensityFieldsLabelsAndBuffers) {
    resetSimulationWorld();
    // Only the densities the pattern uses are read, then field 30.
    unitFieldReader = [](int field) { fieldsRead.push_back(field); };
    variableDensityPattern = {2, 0, 2, 8};
    // Called for the fields it reads, not for its result. Density i is read from field 10 + i, in
    // rising order and once each, although the pattern uses density 2 twice.
    meanVariableWeftDensity();
    unitFieldReader = nullptr;
    EXPECT_EQ(fieldsRead, (std::vector<int>{10, 12, 18, 30}));

    YarnRecord &y = yarnOfColour(4);
    // The record owns these strings as malloc memory, so the old one is freed before a strdup copy
    // takes its place.
    free(y.name);
    free(y.colorName);
    y.name = strdup("Nm 2/48 wool");
    y.colorName = strdup("navy");
    EXPECT_STREQ(yarnColourLabel(4), "Nm 2/48 wool navy");
    free(y.colorName);
    // The pointer is cleared after the free so that the label sees a missing colour name instead
    // of released memory.
    y.colorName = nullptr;
    // The colour table may be absent or have no name for this colour, so the expected label is
    // worked out from what is loaded; without a name the label must not end in a space.
    const std::string fallback = ThreadColorTable && ThreadColorTable[4].name ? ThreadColorTable[4].name : "";
    EXPECT_EQ(std::string(yarnColourLabel(4)), fallback.empty() ? "Nm 2/48 wool" : "Nm 2/48 wool " + fallback);
    free(y.name);
    y.name = nullptr;
    EXPECT_STREQ(yarnColourLabel(99), "");

    // The buffer and its separately kept size are both filled, because clearing one without the
    // other would leave a size that no longer fits the data.
    crossSectionLayers[1].assign(40, 7);
    crossSectionLayerSizes[1] = 40;
    clearViewBuffers();
    EXPECT_TRUE(crossSectionLayers[1].empty());
    EXPECT_EQ(crossSectionLayerSizes[1], 0);
}

// An index of -1 means that side is missing. The cell is consulted when both sides are given: end
// 1 is down on pick 0, so the colour is that pick's 30. With one side missing the other supplies
// the colour, and with neither the result is -1.
TEST(SupportPickColour, CellDecidesUnlessASideIsMissing) {
    resetSimulationWorld();
    setWeaveRows({"1.", ".1"});
    patternRecords[0].sequence = {3, 4};
    patternRecords[0].threadCount = 2;
    patternRecords[1].sequence = {30, 31};
    patternRecords[1].threadCount = 2;
    EXPECT_EQ(weaveCellColour(0, 0), 3);    // end up: warp colour
    EXPECT_EQ(weaveCellColour(1, 0), 30);   // weft up: weft colour
    EXPECT_EQ(weaveCellColour(-1, 0), 30);  // only the pick: weft even where the warp is up
    EXPECT_EQ(weaveCellColour(1, -1), 4);
    EXPECT_EQ(weaveCellColour(-1, -1), -1);
}

}  // namespace
