// Consumption figures and the fabric report, on small fabrics built here.
#include "sim_test_support.h"

#include <tuple>

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "jacquard/card_writer.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shaded_rgb.h"
#include "colour/yarns.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_state.h"
#include "fabric/window_titles.h"
#include "shell/config.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "simulation/report/consumption.h"
#include "simulation/print/image_export.h"
#include "simulation/report/fabric_report.h"
#include "fabric/small_imports.h"
#include "simulation/report/price.h"
#include "simulation/report/warp_sections.h"
#include "qtest.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes 24-bit pixels (R, G, B a pixel, rows top first) as a PNG through
// libQprint.
bool writeRgbPng(const char *path, std::vector<unsigned char> &rgb, int width, int height) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.byte_order = MSBFirst;
    image.depth = 24;
    image.bits_per_pixel = 24;
    image.bytes_per_line = width * 3;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    image.data = reinterpret_cast<char *>(rgb.data());
    return printImageToFile(path, &image, "PNG", nullptr, 100000, 100000, 0, 3) == 1;
}

void setPattern(int kind, const char *text) {
    ASSERT_TRUE(setPatternFromText(kind, text)) << text;
    rebuildThreadSequence(kind);
}

void setFibres(int k, std::initializer_list<std::pair<int, const char *>> fibres) {
    YarnRecord &y = yarnOfColour(k);
    for (char *&n : y.fibreNames) {
        free(n);
        n = nullptr;
    }
    y.fibreCount = 0;
    for (const auto &f : fibres) {
        y.fibrePercent[y.fibreCount] = uint8_t(f.first);
        y.fibreNames[y.fibreCount] = f.second ? strdup(f.second) : nullptr;
        ++y.fibreCount;
    }
}

// A fabric of 100 ends, warp repeat 12 (4A 4B 4A: 8 A, 4 B, the first four
// threads A), weft "2a 1b", counts 20 Nm, no losses, finished length input.
void smallFabric() {
    resetSimulationWorld();
    resetSettingsToFreshStart();
    static const bool messages = readMessageFile(Q_COMMON_DIR, "eng.txt");
    ASSERT_TRUE(messages);
    doubleWeftInsertion = 0;
    if (!ThreadColorTable) {
        ASSERT_TRUE(makeThreadColourTables());
    }
    for (int k = 0; k < 50; ++k) {
        YarnRecord &y = yarnOfColour(k);
        y.count = 20;
        y.twistContraction = 0;
        y.price = 1;
        y.colorSteps = 1;
        y.plies = 1;
        y.countUnit = 1;  // Nm
        setFibres(k, {});
    }
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0;
    setupValues[SK_PREFER_WARP_LENGTH].i[0] = 0;
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    computeFieldUnitFlags();
    grossWeightMode = 0;
    totalWarpEnds = 100;
    setPattern(0, "4A 4B 4A");
    setPattern(1, "2a 1b");
    patternRecords[2] = PatternRecord();
    patternRecords[11] = PatternRecord();
    fabricProperties.lossWarp = fabricProperties.lossWeft = 0;
    fabricProperties.takeUp = 0;
    fabricProperties.reedNumber = 10;
    fabricProperties.widthInReed = 100;
    fabricProperties.reedWidth = 100;
    fabricProperties.rawWidth = 100;
    consumptionInputs = ConsumptionInputs();
    consumptionInputs.finishedLength = 100;
    consumptionInputs.loomWeftDensity = 30;
    weaveState.shafts = 2;
    windowTitleState.fabricPath = "/tmp/plain.qf";
}

// --- the yarn fields --------------------------------------------------------

TEST(YarnFields, CountPliesAndTexts) {
    smallFabric();
    const struct {
        int finalCount;
        const char *count;
        float expected;
    } counts[] = {{0, "40", 20}, {1, "40", 40}, {0, "nonsense", 20}, {0, "0", 0.0005f}};
    YarnRecord &y = yarnOfColour(3);
    y.plies = 2;
    y.count = 20;
    for (const auto &c : counts) {
        setupValues[SK_FINAL_YARN_COUNT_HTML].i[0] = c.finalCount;
        YarnFieldTexts t;
        t.count = c.count;
        ASSERT_TRUE(applyYarnFields(1, 3, t));
        EXPECT_FLOAT_EQ(y.count, c.expected) << c.count << " final " << c.finalCount;
        y.count = 20;
    }
    setupValues[SK_FINAL_YARN_COUNT_HTML].i[0] = 0;
    YarnFieldTexts t;
    t.name = "Merino";
    t.twistContraction = "45";
    bool clamped = false;
    ASSERT_TRUE(applyYarnFields(1, 3, t, &clamped));
    EXPECT_STREQ(y.name, "Merino");
    EXPECT_FLOAT_EQ(y.twistContraction, 30);
    EXPECT_TRUE(clamped);  // the caller rings the bell
    t.twistContraction = "12";
    ASSERT_TRUE(applyYarnFields(1, 3, t, &clamped));
    EXPECT_FALSE(clamped);
    t.name = "";
    ASSERT_TRUE(applyYarnFields(1, 3, t));
    EXPECT_EQ(y.name, nullptr);
    // Not a thread colour: nothing changes.
    t.name = "Other";
    EXPECT_FALSE(applyYarnFields(0, 3, t));
    EXPECT_FALSE(applyYarnFields(1, 50, t));
    EXPECT_EQ(y.name, nullptr);
    y.plies = 1;
    y.twistContraction = 0;
}

// The fabric-data fields are read and the three spacings rebuilt while the
// redraw is suspended (a fabric loading at the first expose); only a batch
// load of the load dispatcher skips them.
// The selvedge denting that a fabric file gives ("SELVEDGE_DENTING=") is
// the text of the selvedge record: two ends a dent over 5 selvedge dents.
TEST(ReadFabricDataFields, TheSelvedgeDentingOfTheFabric) {
    resetSimulationWorld();
    fabricProperties.selvedgeDenting = "-2";
    fabricProperties.selvedgeDents = 5;
    readFabricDataFields();
    const ThreadPositionRecord &r = threadPositions[2];
    EXPECT_EQ(r.dentsInWidth, 5);
    EXPECT_EQ(r.groupStart[5], 10);
    EXPECT_EQ(getSpacingText(2), "-2");
    // With the technical density the ends are the ground ends in the reed
    // (16 dents a cm x 10 cm, 2 a dent), without the selvedges, every time.
    fabricProperties.densityTech = 1;
    fabricProperties.reedNumber = 16;
    fabricProperties.reedWidth = 10;
    setSpacingText(0, "2");
    for (int pass = 0; pass < 2; ++pass) {
        fabricModified = 0;
        readFabricDataFields();
        EXPECT_EQ(fabricProperties.totalWarpThreads, 320) << pass;
        EXPECT_EQ(fabricModified, pass == 0 ? 1 : 0) << pass;
    }
    fabricProperties.densityTech = 0;
    setSpacingText(0, "");
    setSpacingText(2, "");
}

TEST(ReadFabricDataFields, SkippedInABatchLoadNotWhileTheRedrawIsSuspended) {
    resetSimulationWorld();
    static int fieldReads = 0;
    fieldReads = 0;
    readConsumptionFields = [] { ++fieldReads; };
    setSpacingText(0, "2");
    setSpacingText(1, "3");
    viewRedrawSuspended = 1;
    readFabricDataFields();
    EXPECT_EQ(fieldReads, 1);
    EXPECT_EQ(threadPositions[0].maxGroupSize, 2);
    EXPECT_EQ(threadPositions[1].maxGroupSize, 3);
    viewRedrawSuspended = 0;
    setSpacingText(0, "4");
    loadBatchFlag = 1;
    readFabricDataFields();
    EXPECT_EQ(fieldReads, 1);
    EXPECT_EQ(threadPositions[0].maxGroupSize, 2);
    loadBatchFlag = 0;
    readFabricDataFields();
    EXPECT_EQ(fieldReads, 2);
    EXPECT_EQ(threadPositions[0].maxGroupSize, 4);
    readConsumptionFields = nullptr;
    setSpacingText(0, "");
    setSpacingText(1, "");
}

// --- figures -----------------------------------------------------------

TEST(ConsumptionFigures, EndsPerColourWithLeftoverAndSelvedges) {
    smallFabric();
    computeConsumption(0);
    // 100 / 12 = 8 repeats: A 8 x 8 = 64 + the first 4 threads (A) = 68; B 8 x 4 = 32.
    EXPECT_EQ(consumption.warpEndsPerColour[0], 68);
    EXPECT_EQ(consumption.warpEndsPerColour[1], 32);
    // A selvedge of 2 A: each of the two selvedges adds 2.
    setPattern(2, "2A");
    computeConsumption(0);
    EXPECT_EQ(consumption.warpEndsPerColour[0], 72);
    EXPECT_EQ(consumption.warpEndsPerColour[1], 32);
    // A warp repeat without threads: everything 0.
    patternRecords[0] = PatternRecord();
    countWarpEndsPerColour();
    for (int i = 0; i < 25; ++i) EXPECT_EQ(consumption.warpEndsPerColour[i], 0);
}

TEST(ConsumptionFigures, LengthsFromTheInputThePreferenceChooses) {
    const struct {
        int preferWarp, invert;
        double takeUp, input;
        double warp, greige, finished;
    } cases[] = {
        {1, 0, 10, 100, 100, 90, 90},                 // 100 m x (1 - 0.1)
        {1, 1, 10, 100, 100, 100 / 1.1, 100 / 1.1},   // 100 / 1.1 = 90.909
        {0, 0, 10, 90, 100, 90, 90},                  // finished 90 / 0.9 = 100 m warp
    };
    for (const auto &c : cases) {
        smallFabric();
        setupValues[SK_PREFER_WARP_LENGTH].i[0] = c.preferWarp;
        setupValues[SK_INVERT_PERCENTAGE].i[0] = c.invert;
        fabricProperties.takeUp = c.takeUp;
        (c.preferWarp ? consumptionInputs.warpLength : consumptionInputs.finishedLength) = c.input;
        computeConsumption(0);
        EXPECT_NEAR(consumption.warpLength, c.warp, 1e-9);
        EXPECT_NEAR(consumption.greigeLength, c.greige, 1e-9);
        EXPECT_NEAR(consumption.finishedLength, c.finished, 1e-9);
        EXPECT_NEAR(consumption.secondBeamWarpLength, c.greige, 1e-9);  // t2 = 1
    }
}

TEST(ConsumptionFigures, WarpAndWeftWeights) {
    smallFabric();
    computeConsumption(0);
    // 68 ends x 100 m / (20 Nm x 1000) = 0.34 kg; B 32 x 100 / 20000 = 0.16 kg.
    EXPECT_NEAR(warpYarnWeight(68, 0, 0), 0.34, 1e-12);
    EXPECT_NEAR(consumption.warpWeightGross, 0.5, 1e-12);
    EXPECT_NEAR(consumption.warpWeightWithoutSelvedges, 0.5, 1e-12);
    // Weft: 30 picks/cm x 100 cm x 100 m / 20000 = 15 kg, a takes 2/3, b 1/3.
    EXPECT_NEAR(weftYarnWeight(25), 10.0, 1e-9);
    EXPECT_NEAR(weftYarnWeight(26), 5.0, 1e-9);
    EXPECT_NEAR(consumption.weftWeightGross, 15.0, 1e-9);
    // A plain selvedge denting of 3 dents (no "SELVEDGE_DENTS="): the weft
    // crosses 100 + 2 x 3 / 10 cm; per dent, the field's 5 dents count.
    for (const auto &[denting, dents, width] : {std::tuple{"2 2 2", 0, 100.6}, std::tuple{"-2", 5, 101.0}}) {
        setSpacingText(2, denting);
        fabricProperties.selvedgeDents = dents;
        readFabricDataFields();
        computeConsumption(0);
        EXPECT_NEAR(consumption.weftInsertionWidth, width, 1e-9) << denting;
        EXPECT_NEAR(consumption.weftWeightGross, 15.0 * width / 100, 1e-9) << denting;
    }
    setSpacingText(2, "");
    fabricProperties.selvedgeDents = 0;
    // Weft colour y is never counted, even in the repeat.
    setPattern(1, "2a 1y");
    computeConsumption(0);
    EXPECT_FALSE(weftColourCounted(49));
    EXPECT_NEAR(consumption.weftWeightGross, 10.0, 1e-9);
    // Losses of 10 %: the warp weighs 1 / 0.9 more; the fabric weight takes them back.
    smallFabric();
    fabricProperties.lossWarp = 10;
    computeConsumption(0);
    EXPECT_NEAR(consumption.warpWeightGross, 0.5 / 0.9, 1e-9);
    EXPECT_NEAR(fabricWeightPerMetre(consumption.warpWeightGross, 0, 100), 5.0, 1e-9);
    grossWeightMode = 1;
    EXPECT_NEAR(fabricWeightPerMetre(consumption.warpWeightGross, 0, 100), 5.0 / 0.9, 1e-9);
    grossWeightMode = 0;
}

TEST(ConsumptionFigures, DoubleWeftInsertionDensity) {
    smallFabric();
    fabricProperties.weftDensity = 200;  // per 10 cm
    setPattern(1, "4a");
    EXPECT_NEAR(fabricWeftDensity(), 200, 1e-9);
    doubleWeftInsertion = 1;
    setPattern(1, "2ab 2ay");
    rebuildThreadSequence(11);
    // n = 4 picks, e = 2 picks without a second weft: x (8 - 2) / 4.
    EXPECT_NEAR(fabricWeftDensity(), 300, 1e-9);
    computeConsumption(0);
    // The second weft's b is counted: share 2/4 of 30 x 100 x 100 / 20000.
    EXPECT_NEAR(weftYarnWeight(26), 7.5, 1e-9);
    // Counted with double insertion off too.
    doubleWeftInsertion = 0;
    fabricProperties.doubleWeftInsertion = 0;
    computeConsumption(0);
    EXPECT_NEAR(weftYarnWeight(26), 7.5, 1e-9);
    patternRecords[11] = PatternRecord();
}

TEST(ConsumptionFigures, HeddlesAndShaftLoad) {
    const struct {
        std::vector<int> threading;
        std::vector<int> heddles;
    } cases[] = {
        {{0, 1, 2, 3}, {25, 25, 25, 25}},  // straight: every end its own heddle
        {{0, 0, 1, 1}, {25, 25}},          // 1, 1, 2, 2: a pair takes one heddle
        {{0, kUnthreaded, 1, 1}, {25, 25}},
    };
    for (const auto &c : cases) {
        smallFabric();
        setWeaveRows({"1.1.", ".1.1"});
        weaveState.shafts = int(c.heddles.size());
        for (size_t e = 0; e < c.threading.size(); ++e) weaveState.threading[e] = c.threading[e];
        computeConsumption(0);
        EXPECT_EQ(consumption.heddlesPerShaft, c.heddles);
    }
    // The load still counts every end: 50 ends of 20 Nm on shaft 1 of 1, 1, 2, 2.
    EXPECT_NEAR(consumption.shaftYarnLoad[1], 50.0 / 20, 1e-9);
}

TEST(ConsumptionFigures, ShaftLoadFollowsTheColourOfEveryEnd) {
    // 100 ends of 4A 4B 4A on two shafts (even ends on shaft 1): A of 20 Nm,
    // B of 10 Nm. The ends beyond the first repeat keep their own colours.
    smallFabric();
    yarnOfColour(1).count = 10;
    setWeaveRows({"1.", ".1"});
    weaveState.shafts = 2;
    weaveState.threading[0] = 0;
    weaveState.threading[1] = 1;
    computeConsumption(0);
    double load[2] = {};
    for (int e = 0; e < 100; ++e) load[e % 2] += (e % 12) / 4 == 1 ? 1.0 / 10 : 1.0 / 20;
    ASSERT_EQ(consumption.shaftYarnLoad.size(), 2u);
    EXPECT_NEAR(consumption.shaftYarnLoad[0], load[0], 1e-9);
    EXPECT_NEAR(consumption.shaftYarnLoad[1], load[1], 1e-9);
}

TEST(ConsumptionFigures, CoupeShares) {
    smallFabric();
    computeConsumption(1);
    for (double s : consumption.coupeRemainingShare) EXPECT_EQ(s, 1.0);
    EXPECT_FALSE(consumption.warpPartlyCut);
    EXPECT_FALSE(consumption.weftPartlyCut);
    // With cuts: every end has half of its cells cut.
    setWeaveRows({"1.", ".1"});
    fabricProperties.coupeSim = 1;
    cutCellsPerThread[0].assign(2, 128);
    cutCellsPerThread[1].assign(2, 0);
    computeCoupeShares();
    EXPECT_NEAR(consumption.coupeRemainingShare[0], 127.0 / 255, 1e-9);
    EXPECT_TRUE(consumption.warpPartlyCut);
    EXPECT_FALSE(consumption.weftPartlyCut);
    cutCellsPerThread[0].clear();
    cutCellsPerThread[1].clear();
}

TEST(ConsumptionFigures, FibreComposition) {
    smallFabric();
    // A and B both named; the case of the name matters.
    setFibres(0, {{100, "Wool"}});
    setFibres(1, {{100, "wool"}});
    setPattern(1, "1a");
    setFibres(25, {{50, "Wool"}, {50, "Silk"}});
    computeConsumption(0);
    computeFibreComposition(0, 0);
    ASSERT_EQ(consumption.fibreComposition.size(), 3u);
    // Warp 0.5 kg (A 0.34, B 0.16), weft 15 kg: shares by weight, largest first.
    const double total = 15.5;
    EXPECT_EQ(consumption.fibreComposition[0].first, "Wool");
    EXPECT_NEAR(consumption.fibreComposition[0].second, (0.34 + 7.5) / total * 100, 1e-6);
    EXPECT_EQ(consumption.fibreComposition[1].first, "Silk");
    EXPECT_NEAR(consumption.fibreComposition[1].second, 7.5 / total * 100, 1e-6);
    EXPECT_EQ(consumption.fibreComposition[2].first, "wool");
    EXPECT_NEAR(consumption.fibreComposition[2].second, 0.16 / total * 100, 1e-6);
    // A zero total leaves the composition empty.
    consumptionInputs.finishedLength = 0;
    computeConsumption(0);
    computeFibreComposition(0, 0);
    EXPECT_TRUE(consumption.fibreComposition.empty());
}

TEST(ConsumptionFigures, LengthToBuy) {
    const struct {
        double kg, count;
        int metric;
        long long metres;
    } cases[] = {{1.2345, 1, 1, 1240}, {1.24, 1, 1, 1240}, {1.24002, 1, 1, 1250},
                 {0.9144, 1, 0, 1000}, {NAN, 1, 1, -1},    {1, INFINITY, 1, -1}};
    for (const auto &c : cases) EXPECT_EQ(lengthToBuy(c.kg, c.count, c.metric), c.metres) << c.kg;
}

TEST(ConsumptionFigures, PercentagesWithoutAFactorGiveFiguresThatAreNotFinite) {
    // An inverted finishing shrinkage of 100 % and a warp loss of 100 %.
    smallFabric();
    fabricProperties.finishingShrinkage = 100;
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 32;
    ConsumptionFactors f = computeConsumptionFactors();
    EXPECT_FALSE(std::isfinite(f.fs));
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0;
    smallFabric();
    fabricProperties.lossWarp = 100;
    f = computeConsumptionFactors();
    EXPECT_EQ(f.lw, 0.0);
    computeConsumption(0);
    EXPECT_FALSE(std::isfinite(consumption.warpWeightGross));
    smallFabric();
}

TEST(ConsumptionEstimates, EachBranchWithItsFields) {
    struct Case {
        int which;
        double before, after;
        double *field;
    };
    smallFabric();
    FabricProperties &p = fabricProperties;
    const Case cases[] = {
        {1, 10, 5, &p.reedNumber},    // 100 ends / (2 per dent x 10 cm)
        {2, 100, 10, &p.widthInReed}, // 100 / (2 x 5 dents per cm)
    };
    for (const auto &c : cases) {
        smallFabric();
        setupValues[SK_PREFER_REED_WIDTH].i[0] = 1;
        setSpacingText(0, "2");
        p.reedNumber = c.which == 2 ? 5 : 10;
        p.widthInReed = 10;
        p.densityTech = 1;
        *c.field = c.before;
        ASSERT_TRUE(guessConsumptionValue(c.which));
        EXPECT_NEAR(*c.field, c.after, 1e-9) << c.which;
        EXPECT_EQ(p.densityTech, 1);  // put back
        EXPECT_EQ(setupInt(SK_PREFER_REED_WIDTH), 1);
    }
    // Dents: 100 / 2 = 50; the reed width follows from the reed number.
    smallFabric();
    setSpacingText(0, "2");
    p.reedNumber = 5;
    ASSERT_TRUE(guessConsumptionValue(3));
    EXPECT_EQ(p.dents, 50);
    EXPECT_NEAR(p.widthInReed, 10, 1e-9);
    // Ends from the warp density: 200 per 10 cm over a 15 cm finished width.
    smallFabric();
    setSpacingText(0, "1");
    p.warpDensity = 200;
    p.reedWidth = 15;
    p.widthInReed = 15;
    ASSERT_TRUE(guessConsumptionValue(4));
    EXPECT_EQ(totalWarpEnds, 300);
    EXPECT_NEAR(p.reedNumber, 20, 1e-9);
    // Loom weft density: one pick a group, 200 per 10 cm finished -> 20 per cm.
    smallFabric();
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    p.weftDensity = 200;
    ASSERT_TRUE(guessConsumptionValue(6));
    EXPECT_NEAR(consumptionInputs.loomWeftDensity, 20, 1e-9);
    // Not while the variable weft density pattern is in use.
    patternKindEnabled[3] = 1;
    EXPECT_FALSE(guessConsumptionValue(6));
    patternKindEnabled[3] = 0;
}

// --- report ------------------------------------------------------------

void setReportDefaults() {
    const SetupKey on[] = {SK_WARP_PATTERN_HTML, SK_WEFT_PATTERN_HTML, SK_HTML_WARP_CONSUMPTION,
                           SK_HTML_WEFT_CONSUMPTION, SK_HTML_WARP_LEFTOVER, SK_SAVE_HTML_HEADER, SK_SAVE_HTML_WARP,
                           SK_SAVE_HTML_WEFT, SK_WEIGHT_HTML, SK_COMPOSITION_HTML, SK_WARP_DENSITY_HTML,
                           SK_WEFT_DENSITY_HTML};
    for (SetupKey k : on) setupValues[k].i[0] = 1;
    setupValues[SK_VERTICAL_HTML_WARP].i[0] = 0;
    setupValues[SK_VERTICAL_HTML_WEFT].i[0] = 0;
}

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

TEST(FabricReport, VerticalWarpOnScreenWithoutItsTableAndTheSelvedgeText) {
    smallFabric();
    setReportDefaults();
    // Vertical mode 1 on screen without VERTICAL_WW=: neither the table nor the text line.
    setupValues[SK_VERTICAL_HTML_WARP].i[0] = 1;
    setupValues[SK_VERTICAL_WW].i[0] = 0;
    const std::string line = std::string(message(97)) + "  (";
    std::string html = buildFabricReportHtml(1, 0);
    EXPECT_FALSE(contains(html, line)) << html;
    setupValues[SK_VERTICAL_HTML_WARP].i[0] = 0;
    html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, line)) << html;
    // A selvedge text is shown even when it holds no threads.
    patternFieldTexts[2] = "2C";
    html = buildFabricReportHtml(1, 0);
    patternFieldTexts[2].clear();
    EXPECT_TRUE(contains(html, std::string(message(84)) + ": ")) << html;
}

TEST(FabricReport, ImagesOnTheirOwnPages) {
    // What stands just before each image link of the file variant: a page
    // break only when asked for and when something precedes it.
    const std::string brk = "\n<P CLASS=\"breakhere\">\n", br = "\n<br>\n";
    const struct {
        int sim, newSim, newWeave, sectionsBefore;
        const char *beforeJpg, *beforeJpeg, *beforeGif;  // null: that image is absent
    } cases[] = {
        {3, 1, 1, 1, "break", "break", "break"},
        {3, 0, 0, 1, "", "br", ""},
        {2, 1, 0, 1, nullptr, "break", ""},
        {3, 1, 1, 0, "", "br", "break"},  // the images themselves come before the weave
        {0, 1, 1, 0, nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        smallFabric();
        setReportDefaults();
        for (SetupKey k : {SK_SAVE_HTML_HEADER, SK_SAVE_HTML_WARP, SK_SAVE_HTML_WEFT})
            setupValues[k].i[0] = c.sectionsBefore;
        setupValues[SK_SAVE_HTML_WARPING].i[0] = setupValues[SK_INCLUDE_PRICE_HTML].i[0] = 0;
        setupValues[SK_INCLUDE_SIMULATION_HTML].i[0] = c.sim;
        setupValues[SK_INCLUDE_WEAVE_HTML].i[0] = 1;
        setupValues[SK_NEW_PAGE_HTML_SIMULATION].i[0] = c.newSim;
        setupValues[SK_NEW_PAGE_HTML_WEAVE].i[0] = c.newWeave;
        setupValues[SK_NEW_PAGE_HTML_WARP].i[0] = setupValues[SK_NEW_PAGE_HTML_WEFT].i[0] = 0;
        const std::string html = buildFabricReportHtml(0, 0);
        auto before = [&](const char *ext) -> std::string {
            const size_t at = html.find(std::string("<br><IMG SRC=\"plain.") + ext + "\"");
            if (at == std::string::npos) return "absent";
            if (html.compare(at - brk.size(), brk.size(), brk) == 0) return "break";
            if (html.compare(at - br.size(), br.size(), br) == 0) return "br";
            return "";
        };
        auto want = [](const char *w) { return std::string(w ? w : "absent"); };
        const std::string tag = "sim " + std::to_string(c.sim) + " new " + std::to_string(c.newSim) +
                                std::to_string(c.newWeave) + " before " + std::to_string(c.sectionsBefore);
        EXPECT_EQ(before("jpg"), want(c.beforeJpg)) << tag;
        EXPECT_EQ(before("jpeg"), want(c.beforeJpeg)) << tag;
        EXPECT_EQ(before("gif"), want(c.beforeGif)) << tag;
    }
    for (SetupKey k : {SK_INCLUDE_SIMULATION_HTML, SK_INCLUDE_WEAVE_HTML, SK_NEW_PAGE_HTML_SIMULATION,
                       SK_NEW_PAGE_HTML_WEAVE})
        setupValues[k].i[0] = 0;
}

TEST(FabricReport, WarpRepeatsAndLeftover) {
    const struct {
        int ends;
        bool leftover;
    } cases[] = {{100, true}, {96, false}};
    for (const auto &c : cases) {
        smallFabric();
        setReportDefaults();
        totalWarpEnds = c.ends;
        const std::string &html = buildFabricReportHtml(1, 0);
        EXPECT_TRUE(contains(html, "(8x12): ")) << c.ends;
        EXPECT_EQ(contains(html, "Leftover threads (4 threads): 4A"), c.leftover) << c.ends;
    }
}

TEST(FabricReport, EndsWithoutASelvedgeTermOfZero) {
    smallFabric();
    setReportDefaults();
    std::string html = buildFabricReportHtml(0, 0);
    EXPECT_TRUE(contains(html, "<td>Warp threads</td><td>100</td>"));
    EXPECT_FALSE(contains(html, "2x0"));
    setPattern(2, "2A");
    html = buildFabricReportHtml(0, 0);
    EXPECT_TRUE(contains(html, "<td>Warp threads</td><td>100 + 2x2</td>"));
}

TEST(FabricReport, ColouredLettersAndCounts) {
    smallFabric();
    setupValues[SK_COLOR_LETTERS].i[0] = 1;
    const std::string weft = colouredPatternText(1, "2a 1y", 0);
    EXPECT_TRUE(contains(weft, "</SPAN> 1y"));
    EXPECT_EQ(colouredPatternText(1, "2a 1y", 1), "2a 1y");  // screen: unchanged
    const std::string warp = colouredPatternText(0, "1Y", 0);
    EXPECT_TRUE(contains(warp, ">Y</FONT></SPAN>"));
    EXPECT_STREQ(countOrDashes(65533), "---");
    EXPECT_STREQ(countOrBars(65534), "|||");
    EXPECT_STREQ(countOrDashes(12), "12");
    char both[32];
    snprintf(both, sizeof both, "%s,%s", countOrDashes(3), countOrBars(70000));
    EXPECT_STREQ(both, "3,|||");
    EXPECT_EQ(insertBreakSpaces("short"), "short");
}

TEST(FabricReport, LogoSizes) {
    const struct {
        int percent;
        const char *tag;
    } cases[] = {{25, "WIDTH=\"50\" HEIGHT=\"25\""}, {0, "WIDTH=\"1\" HEIGHT=\"1\""}};
    for (const auto &c : cases) {
        smallFabric();
        htmlLogoSizes[1][0] = 200;
        htmlLogoSizes[1][1] = 100;
        setupValues[SK_PRINT_LOGO].i[0] = 1;
        setupValues[SK_LOGO_SIZE_HTML].i[0] = c.percent;
        const std::string &html = buildFabricReportHtml(0, 1);
        EXPECT_TRUE(contains(html, std::string("<IMG SRC=\"logoHTML.gif\" ALT=\"logo\" ") + c.tag)) << c.percent;
    }
    htmlLogoSizes[1][0] = htmlLogoSizes[1][1] = 0;
}

TEST(FabricReport, LogoSizesReadBesideTheReport) {
    // A 200 x 100 "logoHTML.gif" in the folder of PATH_HTML=; no "logo.gif".
    qtest::TempDir dir;
    std::vector<unsigned char> rgb(200 * 100 * 3, 90);
    ASSERT_TRUE(writeRgbPng(dir.file("logoHTML.gif").c_str(), rgb, 200, 100));
    const std::string saved = setupValues[SK_PATH_HTML].path;
    auto setPath = [](const std::string &p) { setSetupPath(SK_PATH_HTML, p.c_str()); };
    setPath(dir.file("report.html"));
    bindLoaderTable();  // as at start-up
    prepareHtmlLogo();
    EXPECT_EQ(htmlLogoSizes[1][0], 200);
    EXPECT_EQ(htmlLogoSizes[1][1], 100);
    EXPECT_EQ(htmlLogoSizes[0][0], 0);
    setPath(dir.path());
    unlink(dir.file("logoHTML.gif").c_str());
    prepareHtmlLogo();
    EXPECT_EQ(htmlLogoSizes[1][0], 0);
    setPath(saved);
}

TEST(FabricReport, RoundedCompositionAndFibreCell) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_ROUND_COMPOSITION_HTML].i[0] = 1;
    // One yarn over warp and weft, three equal fibres: 33.33 % each, rounded
    // to 33, 33, 33, and the missing 1 goes to the first.
    setPattern(0, "1A");
    setPattern(1, "1a");
    setFibres(0, {{33, "a"}, {33, "b"}, {33, "c"}});
    setFibres(25, {{33, "a"}, {33, "b"}, {33, "c"}});
    const std::string &html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<td>34%</td><td>a</td>"));
    EXPECT_TRUE(contains(html, "<td>33%</td><td>b</td>"));
    EXPECT_TRUE(contains(html, "<td>33%</td><td>c</td>"));
    // The third column holds the fibre's code from the fibre code list
    // (found by the exact name), else stays empty.
    CodeName codes[] = {{const_cast<char *>("BB"), const_cast<char *>("b")},
                        {const_cast<char *>("XC"), const_cast<char *>("C")}};
    fibreCodes = CodeNameList{codes, 2};
    const std::string coded = buildFabricReportHtml(1, 0);
    fibreCodes = CodeNameList{nullptr, 0};
    EXPECT_TRUE(contains(coded, "<td>33%</td><td>b</td><td>BB</td>"));
    EXPECT_TRUE(contains(coded, "<td>33%</td><td>c</td><td></td>"));
    // 50 % wool and an unnamed 50 %.
    setFibres(0, {{50, "wool"}, {50, nullptr}});
    EXPECT_EQ(fibreCompositionCell(0), "<td align=left>100% wool <br>/");
    setFibres(0, {{33, "a"}, {33, "b"}, {33, "c"}});
    EXPECT_EQ(fibreCompositionCell(0), "<td align=left>33% a <br>33% b <br>33% c ");
    // A fibre the fibre code list knows is followed by its code.
    fibreCodes = CodeNameList{codes, 2};
    const std::string listed = fibreCompositionCell(0);
    fibreCodes = CodeNameList{nullptr, 0};
    EXPECT_EQ(listed, "<td align=left>33% a <br>33% b BB<br>33% c ");
}

TEST(FabricReport, UserTextsEscaped) {
    smallFabric();
    setReportDefaults();
    fabricProperties.notes = "<b>&";
    fabricProperties.designer = "<i>";
    fabricProperties.status = "a<b";
    const std::string &html = buildFabricReportHtml(0, 0);
    EXPECT_TRUE(contains(html, "&lt;b&gt;&amp;"));
    EXPECT_TRUE(contains(html, "&lt;i&gt;"));
    EXPECT_TRUE(contains(html, "a&lt;b"));
    EXPECT_FALSE(contains(html, "<i>"));
}

TEST(FabricReport, TitleLineWithTheStartUpUserAndDate) {
    smallFabric();
    setReportDefaults();
    captureUserHostDate();
    userName = "mara", hostName = "loomroom";
    std::strcpy(dayText, "05"), std::strcpy(monthText, "03"), std::strcpy(yearText, "2024");
    setupValues[SK_PRINT_TITLE_USER].i[0] = setupValues[SK_PRINT_TITLE_DATE].i[0] = 1;
    const std::string html = buildFabricReportHtml(0, 0);
    setupValues[SK_PRINT_TITLE_USER].i[0] = setupValues[SK_PRINT_TITLE_DATE].i[0] = 0;
    EXPECT_TRUE(contains(html, "mara:loomroom<br>\n05.03.2024</h6>")) << html.substr(0, 800);
}

// The title of the file variant is the report-title name template expanded;
// a template that yields nothing leaves the fabric's file name.
TEST(FabricReport, TitleFromTheReportNameTemplate) {
    smallFabric();
    setReportDefaults();
    setSetupPath(SK_PATH_FABRIC, "");
    fabricProperties.fabricCode = "FX-7";
    fabricProperties.design = "Ripple";
    const struct {
        const char *format, *title;
    } cases[] = {{"$2 $3", "FX-7 Ripple"}, {"Design $3", "Design Ripple"}, {"", "plain"}, {"$4", "plain"}};
    for (const auto &c : cases) {
        setSetupStr(SK_HTML_NAME_FORMAT, c.format);
        EXPECT_EQ(templateTitleText(1), c.title) << c.format;
        const std::string html = buildFabricReportHtml(0, 0);
        EXPECT_TRUE(contains(html, std::string("<h1>") + c.title + "</h1>")) << c.format << html.substr(0, 400);
    }
    // The literal text of a template without a filled code is no title; a
    // fabric path set gives its file name with the extension cut.
    setSetupPath(SK_PATH_FABRIC, "/tmp/plain.qf");
    setSetupStr(SK_HTML_NAME_FORMAT, "Design $4");
    EXPECT_EQ(templateTitleText(1), "plain");
    // The saved report keeps the fabric's file name, beside its images.
    setSetupStr(SK_HTML_NAME_FORMAT, "$2 $3");
    char dir[] = "/tmp/qreporttitleXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path;
    ASSERT_TRUE(saveFabricReport(dir, &path));
    EXPECT_EQ(path, std::string(dir) + "/plain.html");
    unlink(path.c_str());
    rmdir(dir);
    setSetupPath(SK_PATH_FABRIC, "");
    setSetupStr(SK_HTML_NAME_FORMAT, "");
    fabricProperties.fabricCode.clear();
    fabricProperties.design.clear();
}

// With the variable weft density pattern the loom density is one row per
// density value with its picks, then the mean as the greige density and
// that times the finishing factor as the finished one.
TEST(FabricReport, VariableWeftDensityRows) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_DENSITY_UNIT].r[0] = 1;
    patternRecords[3].sequence = {0, 0, 2};
    patternRecords[3].threadCount = 3;
    patternKindEnabled[3] = 1;
    fabricProperties.varWeftDensityValues[0] = 20;
    fabricProperties.varWeftDensityValues[1] = 25;
    fabricProperties.varWeftDensityValues[2] = 35;
    const std::string head = std::string(message(63)) + " " + message(49) + " (";
    for (int forScreen : {1, 0}) {
        fabricProperties.finishingShrinkage = 0;
        std::string html = buildFabricReportHtml(forScreen, 0);
        EXPECT_TRUE(contains(html, "<tr align=right><td>1. " + head + message(322) + ")</td><td>20 / 1 cm<br>2 " +
                                       message(968) + "</td>\n"))
            << html;
        EXPECT_TRUE(contains(html, "<tr align=right><td>3. " + head + message(322) + ")</td><td>35 / 1 cm<br>1 " +
                                       message(968) + "</td>\n"));
        EXPECT_FALSE(contains(html, "<td>2. " + head)) << "a value without picks has no row";
        EXPECT_FALSE(contains(html, "<td>" + head + message(322) + ")")) << "no single loom row";
        // (20 + 20 + 35) / 3 = 25, shown even though no value differs from it
        EXPECT_TRUE(contains(html, "<td>" + head + message(977) + ")</td><td>25 / 1 cm</td>\n"));
        EXPECT_FALSE(contains(html, "<td>" + head + message(976) + ")"));
        // a finishing shrinkage of 10 % makes the finished density 27.5
        fabricProperties.finishingShrinkage = 10;
        html = buildFabricReportHtml(forScreen, 0);
        EXPECT_TRUE(contains(html, "<td>" + head + message(976) + ")</td><td>27.5 / 1 cm</td>\n")) << html;
    }
    // The file variant without the fabric data keeps the value rows alone.
    setupValues[SK_SAVE_HTML_HEADER].i[0] = 0;
    const std::string html = buildFabricReportHtml(0, 0);
    EXPECT_TRUE(contains(html, "<td>1. " + head + message(322) + ")"));
    EXPECT_FALSE(contains(html, "<td>" + head + message(977) + ")"));
    fabricProperties.finishingShrinkage = 0;
    patternKindEnabled[3] = 0;
    patternRecords[3] = PatternRecord();
}

// With the finishing rows on, the names of the fabric's finishing bits from
// the customer's list follow the finishing text.
TEST(FabricReport, FinishingBitNames) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_FINISHING_HTML].i[0] = 1;
    fabricProperties.finishing = "Raised";
    StringList *names = customerValueList("VelmorFinishingBits");
    static char n0[] = "washed", n1[] = "brushed", n2[] = "a<b";
    static char *items[] = {n0, n1, n2};
    const StringList kept = *names;
    *names = StringList{items, 3};
    const struct {
        int bits;
        const char *row;  // null: no row of names
    } cases[] = {{0b101, "<tr align=right><td colspan=2>washed, a&lt;b</td>\n"},
                 {0b010, "<tr align=right><td colspan=2>brushed</td>\n"},
                 {0, nullptr}};
    for (const auto &c : cases) {
        fabricProperties.finishingBits = c.bits;
        const std::string html = buildFabricReportHtml(1, 0);
        EXPECT_TRUE(contains(html, std::string("<tr align=right><td>") + message(878) + "</td><td>Raised</td>\n"));
        if (c.row)
            EXPECT_TRUE(contains(html, c.row)) << c.bits << html;
        else
            EXPECT_FALSE(contains(html, "<td colspan=2>washed")) << c.bits;
    }
    // Without names the bits write nothing.
    *names = StringList{nullptr, 0};
    fabricProperties.finishingBits = 1;
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "<tr align=right><td colspan=2></td>"));
    *names = kept;
    fabricProperties.finishingBits = 0;
    fabricProperties.finishing.clear();
    setupValues[SK_FINISHING_HTML].i[0] = 0;
}

// The reed table: the ends stand in it when the fabric data block is not
// saved, with the selvedge term only when there are selvedge threads.
TEST(FabricReport, ReedTableEndsWithoutTheFabricData) {
    smallFabric();
    setReportDefaults();
    const std::string endsHead = std::string("<td>") + message(48) + " " + message(184) + "</td>\n<tr align=right>";
    for (int forScreen : {1, 0}) {
        setupValues[SK_SAVE_HTML_HEADER].i[0] = 1;
        std::string html = buildFabricReportHtml(forScreen, 0);
        EXPECT_FALSE(contains(html, endsHead)) << forScreen;
        EXPECT_FALSE(contains(html, "</td>\n<td>100</td>\n")) << forScreen;
        setupValues[SK_SAVE_HTML_HEADER].i[0] = 0;
        html = buildFabricReportHtml(forScreen, 0);
        EXPECT_TRUE(contains(html, endsHead)) << forScreen << html;
        EXPECT_TRUE(contains(html, "</td>\n<td>100</td>\n")) << forScreen;
    }
    setPattern(2, "2A");
    EXPECT_TRUE(contains(buildFabricReportHtml(0, 0), "</td>\n<td>100 + 2x2</td>\n"));
    // A plain selvedge denting of two dents: the selvedge row counts its
    // dents though "SELVEDGE_DENTS=" is not given.
    setSpacingText(2, "1 1");
    fabricProperties.selvedgeDents = 0;
    readFabricDataFields();
    EXPECT_TRUE(contains(buildFabricReportHtml(0, 0), "<td>1 1</td><td>2 x 2</td>\n")) << buildFabricReportHtml(0, 0);
    setSpacingText(2, "");
    patternRecords[2] = PatternRecord();
    setupValues[SK_SAVE_HTML_HEADER].i[0] = 1;
}

TEST(FabricReport, ZeroFinishedLengthShowsNonFiniteFiguresAsSuch) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_YARN_CONSUMPTION_AS_LENGTH].i[0] = 1;
    setupValues[SK_PREFER_WARP_LENGTH].i[0] = 0;
    consumptionInputs.finishedLength = 0;
    yarnOfColour(0).count = 0;
    const std::string &html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "inf") || contains(html, "nan")) << html;
    setupValues[SK_YARN_CONSUMPTION_AS_LENGTH].i[0] = 0;
}

// Cells of one table row: "<td" and "<th" up to the next "<tr".
int cellsOfRowAfter(const std::string &html, size_t from) {
    const size_t end = html.find("<tr", from + 3);
    int n = 0;
    for (size_t i = from; i < end && i < html.size(); ++i)
        if (html.compare(i, 3, "<td") == 0 || html.compare(i, 3, "<th") == 0) ++n;
    return n;
}

TEST(FabricReport, TotalsStayUnderTheirHeaders) {
    for (int bold : {0, 1}) {
        smallFabric();
        setReportDefaults();
        setPattern(2, "2A");
        setupValues[SK_BOLD_HTML].i[0] = bold;
        setupValues[SK_YARN_CONSUMPTION_AS_LENGTH].i[0] = 1;
        setupValues[SK_REPORT_NET_YARN_CONSUMPTION].i[0] = 1;
        yarnOfColour(1).count = 30;  // counts differ: the weight-share column
        const std::string html = buildFabricReportHtml(1, 0);
        const char *h = bold ? "<th>" : "<td>";
        int tables = 0;
        for (const char *side : {"Warp", "Weft"}) {
            const std::string head = std::string("<tr align=right>") + h + side + h + "Ends<br>threads";
            const size_t header = html.find(head);
            ASSERT_NE(header, std::string::npos) << side;
            const int cells = cellsOfRowAfter(html, header);
            // Every row of the table, the total row included, has as many cells.
            const size_t close = html.find("</table>", header);
            size_t r = header;
            while ((r = html.find("<tr", r + 3)) != std::string::npos && r < close)
                EXPECT_EQ(cellsOfRowAfter(html, r), cells) << html.substr(r, 80);
            ++tables;
        }
        EXPECT_EQ(tables, 2);
        setupValues[SK_YARN_CONSUMPTION_AS_LENGTH].i[0] = 0;
        setupValues[SK_REPORT_NET_YARN_CONSUMPTION].i[0] = 0;
        setupValues[SK_BOLD_HTML].i[0] = 0;
    }
}

// The numbers of the cells of the row that starts at `from` ("<td>" or
// "<th>" followed by the text up to the next cell or line).
std::vector<std::string> cellTexts(const std::string &html, size_t from) {
    std::vector<std::string> cells;
    const size_t end = std::min(html.find("<tr", from + 3), html.find("</table>", from));
    size_t p = from;
    while ((p = html.find("<t", p + 1)) != std::string::npos && p < end) {
        if (html.compare(p, 4, "<td>") != 0 && html.compare(p, 4, "<th>") != 0) continue;
        const size_t stop = html.find_first_of("<\n", p + 4);
        cells.push_back(html.substr(p + 4, stop - p - 4));
    }
    return cells;
}

// Blanket sections and variable weft spacing in the consumption tables:
// each side's weight of one section (the warp's by the section length, the
// weft's shared among its sections), the weft's group-start and other picks,
// and every row as wide as its header.
TEST(FabricReport, SectionsAndVariableSpacingInTheConsumptionTables) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_BOLD_HTML].i[0] = 0;
    // Weft groups "1 2" over 6 picks: a (picks 0, 1) starts groups, b not.
    weaveState.picks = 6;
    setSpacingText(1, "1 2");
    updateThreadSpacing(1);
    patternRecords[0].sectionCount = 2;
    patternRecords[0].sectionLength = 25;  // a quarter of the 100 ends
    patternRecords[1].sectionCount = 4;
    const std::string html = buildFabricReportHtml(1, 0);
    const std::string blanket = message(302);
    for (const char *side : {"Warp", "Weft"}) {
        const size_t header = html.find(std::string("<tr align=right><td>") + side + "<td>Ends<br>threads");
        ASSERT_NE(header, std::string::npos) << side;
        const std::vector<std::string> heads = cellTexts(html, header);
        const size_t column = size_t(std::find(heads.begin(), heads.end(), blanket) - heads.begin());
        ASSERT_LT(column, heads.size()) << side << " " << html.substr(header, 300);
        const size_t close = html.find("</table>", header);
        size_t r = header;
        int rows = 0;
        while ((r = html.find("<tr", r + 3)) != std::string::npos && r < close) {
            const std::vector<std::string> cells = cellTexts(html, r);
            ASSERT_EQ(cells.size(), heads.size()) << html.substr(r, 120);
            ++rows;
            // The weft's total row leaves its section cell empty.
            if (std::string(side) == "Weft" && html.compare(r, 25, "<tr align=right><td>Total") == 0) {
                EXPECT_EQ(cells[column], " ");
                continue;
            }
            // The section's weight against the colour's (the total's) weight.
            const double section = std::atof(cells[column].c_str());
            const double whole = std::atof(cells[column + 1].c_str() + (cells[column + 1][0] == '=' ? 1 : 0));
            EXPECT_NEAR(section, whole / 4, 0.051) << side << " " << html.substr(r, 120);
            EXPECT_GT(whole, 0) << html.substr(r, 120);
        }
        EXPECT_EQ(rows, 3) << side;  // two colours and the total
    }
    EXPECT_TRUE(contains(html, "<td>Picks from<td>Weft<td>Blanket"));
    EXPECT_TRUE(contains(html, "<tr align=right><td>a<td>2<td>66.67\n<td>2<td>0<td>"));
    EXPECT_TRUE(contains(html, "<tr align=right><td>b<td>1<td>33.33\n<td>0<td>1<td>"));
    EXPECT_TRUE(contains(html, "<tr align=right><td>Total<td>3<td><td>2<td>1<td> <td>"));
    // One section: no section column.
    patternRecords[0].sectionCount = patternRecords[1].sectionCount = 1;
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "<td>" + blanket + "<br>"));
    setSpacingText(1, "1");
    updateThreadSpacing(1);
}

// The section rows of a yarn table: a yarn of two colour steps and no colour
// code shows each step's colour and share.
TEST(FabricReport, SectionRowsShowTheColourSteps) {
    smallFabric();
    setReportDefaults();
    YarnRecord &a = yarnOfColour(0);
    a.colorSteps = 2;
    a.model = 1;
    a.stepQuantities[0] = 1;
    a.stepQuantities[1] = 3;
    free(a.colorCode);
    a.colorCode = nullptr;
    ColorEntry &first = ThreadColorTable[threadColorSlot(0, 0, 0, 0)], &second = ThreadColorTable[threadColorSlot(0, 1, 0, 0)];
    first.screenR = 200, first.screenG = 20, first.screenB = 40;
    second.screenR = 12, second.screenG = 34, second.screenB = 56;
    const std::string html = buildFabricReportHtml(1, 0);
    const size_t table = html.find("<tr align=center><td>Warp<td>A<td>B");
    ASSERT_NE(table, std::string::npos);
    const size_t row = html.find("\n<tr><td> 1", table);
    ASSERT_NE(row, std::string::npos);
    const std::string section = html.substr(row, html.find("</table>\n", html.find("</table>", row) + 8) - row);
    EXPECT_TRUE(contains(section, "<td><table border=0 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">"
                                  "<tr align=right><td bgcolor=\"#c81428\"><font color=\"#ffffff\">25.0% "))
        << section;
    EXPECT_TRUE(contains(section, "<tr align=right><td bgcolor=\"#0c2238\"><font color=\"#ffffff\">75.0% ")) << section;
    a.colorSteps = 1;
    a.model = 0;
}

TEST(FabricReport, TemplateAtSign) {
    const struct {
        const char *text;
        int expect;
    } cases[] = {{"", 0}, {"abc", 0}, {"@abc", 1}, {"a@bcd", 1}, {"ab@c", 2}, {"abc@", 2}, {"a@", 2}};
    for (const auto &c : cases) {
        free(setupValues[SK_HTML_NAME_FORMAT].s);
        setupValues[SK_HTML_NAME_FORMAT].s = strdup(c.text);
        EXPECT_EQ(templateAtSignPosition(1), c.expect) << c.text;
    }
    EXPECT_EQ(templateAtSignPosition(7), 0);
}

// The pages pass tidy without errors: three fabrics, screen and file
// variants, each report setting on and off in turn.
// Weft "2a 1b 1y": a row per weft colour of the repeat with its threads,
// count, code (the column only when a yarn has one) and colour; y only says
// it is no weft; a yarn of two colour steps 1 + 3 shows 25 % and 75 %.
TEST(FabricReport, WeftYarnsTable) {
    const struct {
        const char *code;
        int steps;
        std::vector<const char *> expected, absent;
    } cases[] = {
        {nullptr, 1,
         {"<tr align=right><td>a<td>2<td>1/20 Nm<td bgcolor=", "<tr align=right><td>b<td>1<td>1/20 Nm<td bgcolor=",
          "<tr align=right><td>y<td>1<td colspan=2>Weft colours<tr", "<tr align=right><td>Total<td>4\n</table>"},
         {"<td>Code"}},
        {"B<&>", 1, {"<td>Code<td>Colour", "<td>1/20 Nm<td>B&lt;&amp;&gt;<td bgcolor="}, {}},
        {nullptr, 2, {"<td><table border=0", ">25.0% ", "<tr align=right><td bgcolor=", ">75.0% "}, {}},
    };
    for (const auto &c : cases) {
        smallFabric();
        setReportDefaults();
        setupValues[SK_WEFT_YARNS_HTML].i[0] = 1;
        setPattern(1, "2a 1b 1y");
        YarnRecord &b = yarnOfColour(26);
        free(b.code);
        b.code = c.code ? strdup(c.code) : nullptr;
        YarnRecord &a = yarnOfColour(25);
        a.colorSteps = uint8_t(c.steps);
        a.model = c.steps > 1 ? 1 : 0;  // a melange keeps its steps
        a.stepQuantities[0] = 1;
        a.stepQuantities[1] = 3;
        free(a.colorCode);
        a.colorCode = nullptr;
        const std::string html = buildFabricReportHtml(1, 0);
        const size_t at = html.find("<tr align=right><td>Weft<td>Ends<br>threads<td>Count");
        ASSERT_NE(at, std::string::npos);
        const std::string table = html.substr(at, html.find("</table>", html.find("<td>Total<td>4", at)) + 8 - at);
        for (const char *e : c.expected) EXPECT_TRUE(contains(table, e)) << e << "\n" << table;
        for (const char *e : c.absent) EXPECT_FALSE(contains(table, e)) << e;
        setupValues[SK_WEFT_YARNS_HTML].i[0] = 0;
        EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "<td>Weft<td>Ends<br>threads<td>Count"));
        free(b.code);
        b.code = nullptr;
        a.colorSteps = 1;
        a.model = 0;
    }
}

TEST(FabricReport, WeftYarnsWithVariableSpacing) {
    // Weft groups "1 2" over 6 picks: groups start at picks 0, 1, 3 and 4.
    // The repeat "2a 1b": a on picks 0 and 1 (both start a group), b on pick 2.
    smallFabric();
    setReportDefaults();
    setupValues[SK_WEFT_YARNS_HTML].i[0] = 1;
    setupValues[SK_BOLD_HTML].i[0] = 0;
    weaveState.picks = 6;
    setSpacingText(1, "1 2");
    updateThreadSpacing(1);
    const std::string html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<td>Ends<br>threads<td>Picks from<td>Weft<td>Count")) << html;
    EXPECT_TRUE(contains(html, "<tr align=right><td>a<td>2<td>2<td>0<td>1/20 Nm"));
    EXPECT_TRUE(contains(html, "<tr align=right><td>b<td>1<td>0<td>1<td>1/20 Nm"));
    EXPECT_TRUE(contains(html, "<tr align=right><td>Total<td>3<td>2<td>1\n</table>"));
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "Picks from<td>Weft<td>Count"));
    setupValues[SK_WEFT_YARNS_HTML].i[0] = 0;
}

TEST(FabricReport, RepeatsTable) {
    // Weave 4 x 2 on 2 shafts, warp colours 12, 100 ends per 10 cm: L1 = 12,
    // 1.2 cm; warp groups "2" make L2 = 12 (6 dents). Raw width 110 over a
    // finished 100 makes L2 1.32 cm on the loom.
    smallFabric();
    setReportDefaults();
    setupValues[SK_REPEATS_HTML].i[0] = 1;
    setupValues[SK_BOLD_HTML].i[0] = 0;
    weaveState.ends = 4;
    weaveState.picks = 2;
    weaveState.shafts = 2;
    fabricProperties.warpDensity = 100;
    fabricProperties.rawWidth = 110;
    setSpacingText(0, "2");
    updateThreadSpacing(0);
    const std::string html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<tr><td><table border=1 cellspacing=0 cellpadding=1 rowpadding=0>\n<tr align=center><td>Ends</td>"))
        << html;
    EXPECT_TRUE(contains(html, "\n<tr align=center><td>Warp</td><td>4<br>2 Shafts</td><td>12<br>1.20 cm</td>"
                               "<td>2<br>1 Dents</td><td>12<br>1.20 cm</td><td>12<br>1.32 cm</td><td> <br>1.20 cm</td>"));
    // The weft: colours 3, weave picks 2, L1 = 6, no groups.
    EXPECT_TRUE(contains(html, "\n<tr align=center><td>Weft</td><td>2</td><td>3<br>"));
    EXPECT_TRUE(contains(html, "<td>1<br>1 Weft groups</td><td>6<br>"));
    // A variable weft density of 10 per cm and 50 % finishing shrinkage: the
    // repeat's finished length is its loom length over the finishing factor
    // 1.5, at the finished density the data rows show.
    patternKindEnabled[3] = 1;
    setPattern(3, "2A");
    fabricProperties.varWeftDensityValues[0] = 10;
    fabricProperties.finishingShrinkage = 50;
    const std::string variable = buildFabricReportHtml(1, 0);
    const size_t weft = variable.find("<td>Weft</td>");
    ASSERT_NE(weft, std::string::npos) << variable;
    const size_t last = variable.find("<td> <br>", weft);
    ASSERT_NE(last, std::string::npos) << variable;
    const size_t before = variable.rfind("<br>", last - 1);
    const double loom = std::atof(variable.c_str() + before + 4), finished = std::atof(variable.c_str() + last + 9);
    ASSERT_GT(loom, 0) << variable.substr(weft, 400);
    EXPECT_NEAR(finished, loom / 1.5, 0.011) << variable.substr(weft, 400);
    patternKindEnabled[3] = 0;
    patternRecords[3] = PatternRecord();
    fabricProperties.finishingShrinkage = 0;
    setupValues[SK_REPEATS_HTML].i[0] = 0;
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "<td>Warp</td><td>4<br>2 Shafts"));
}

TEST(FabricReport, CoverFactor) {
    smallFabric();
    setReportDefaults();
    setupValues[SK_HTML_COVERFACTOR].i[0] = 1;
    ThreadPixelTables saved[2] = {threadPixelTables[0], threadPixelTables[1]};
    // Warp: a body, an open entry, two neighbours' bodies, an open entry:
    // 3 counts over 4 entries = 75 %, half of it open. Weft: bodies only.
    threadPixelTables[0].threadEntry = {1u << 24, 0, 0, 0};
    threadPixelTables[0].threadOverlap = {0, 0, 0x21, 0};
    threadPixelTables[1].threadEntry = {2u << 24, 3u << 24};
    threadPixelTables[1].threadOverlap = {0, 0};
    std::string html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<caption>Cover factor</caption><tr align=center><td>Warp</td><td>Weft</td><td>Total</td>"
                               "<td>Transparency</td>\n<tr align=center><td>75.00%</td><td>100.00%</td><td>87.50%</td>"
                               "<td>0.00%</td></table>"))
        << html;
    threadPixelTables[1].threadEntry.clear();
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "Cover factor"));
    threadPixelTables[0] = saved[0];
    threadPixelTables[1] = saved[1];
    setupValues[SK_HTML_COVERFACTOR].i[0] = 0;
}

std::string tidyErrors(const std::string &html) {
    char path[] = "/tmp/qreportXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    if (write(fd, html.data(), html.size()) != ssize_t(html.size())) return "write failed";
    close(fd);
    const std::string cmd = std::string("tidy -q -e ") + path + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) {
        if (strstr(buf, "Error:")) out += buf;
    }
    if (p) pclose(p);
    unlink(path);
    return out;
}

// tidyErrors() of each page, with one tidy run for all of them when none has
// an error (tidy names no file in its messages: pages are checked one at a
// time only when the run found an error).
std::vector<std::string> tidyErrorsEach(const std::vector<std::string> &pages) {
    std::vector<std::string> paths;
    std::string cmd = "tidy -q -e";
    for (const std::string &html : pages) {
        char path[] = "/tmp/qreportXXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) break;
        const bool written = write(fd, html.data(), html.size()) == ssize_t(html.size());
        close(fd);
        paths.push_back(path);
        if (!written) break;
        cmd += std::string(" ") + path;
    }
    bool clean = paths.size() == pages.size();
    if (clean) {
        FILE *p = popen((cmd + " 2>&1").c_str(), "r");
        char buf[512];
        clean = p != nullptr;
        while (p && fgets(buf, sizeof buf, p))
            if (strstr(buf, "Error:")) clean = false;
        if (p) pclose(p);
    }
    for (const std::string &path : paths) unlink(path.c_str());
    std::vector<std::string> errors(pages.size());
    if (!clean)
        for (size_t i = 0; i < pages.size(); ++i) errors[i] = tidyErrors(pages[i]);
    return errors;
}

void designFixture();
void clearDesignFixture();
void colourwayFixture();

TEST(FabricReport, PagesPassTidy) {
    if (system("tidy -v >/dev/null 2>&1") != 0) FAIL() << "tidy is missing: install the Debian package tidy";
    const SetupKey settings[] = {
        SK_SAVE_HTML_HEADER, SK_SAVE_HTML_WARP, SK_SAVE_HTML_WEFT, SK_WEIGHT_HTML, SK_COMPOSITION_HTML,
        SK_ROUND_COMPOSITION_HTML, SK_WARP_DENSITY_HTML, SK_WEFT_DENSITY_HTML, SK_PARAMETERS_HTML, SK_FINISHING_HTML,
        SK_HEDDLES_HTML, SK_USE_NAME_PROPERTY, SK_BOLD_HTML, SK_WARP_PATTERN_HTML, SK_WEFT_PATTERN_HTML,
        SK_HTML_WARP_CONSUMPTION, SK_HTML_WEFT_CONSUMPTION, SK_HTML_WARP_LEFTOVER, SK_YARN_CONSUMPTION_AS_LENGTH,
        SK_REPORT_NET_YARN_CONSUMPTION, SK_WEFT_DENSITY_PER_YARN, SK_COLOR_LETTERS, SK_WARP_TWIST_HTML,
        SK_WEFT_TWIST_HTML, SK_NEW_PAGE_HTML_WARP, SK_NEW_PAGE_HTML_WEFT, SK_PRINT_TITLE_FILENAME,
        SK_PRINT_TITLE_OWNER, SK_PRINT_TITLE_USER, SK_PRINT_TITLE_DATE, SK_INCLUDE_SIMULATION_HTML,
        SK_INCLUDE_WEAVE_HTML, SK_VERTICAL_HTML_WARP, SK_VERTICAL_HTML_WEFT, SK_VERTICAL_WW,
        SK_VERTICAL_HTML_WARP_COLORS, SK_VERTICAL_HTML_WEFT_COLORS, SK_INCLUDE_PRICE_HTML,
        SK_INCLUDE_PRICE_DETAILS_HTML, SK_WEFT_YARNS_HTML, SK_REPEATS_HTML, SK_HTML_COVERFACTOR, SK_DRAFTING_HTML,
        SK_JACQUARD_CONVERSION_HTML, SK_HTML_WARP_VARIANTS, SK_HTML_WEFT_VARIANTS};
    std::vector<std::string> pages, names;
    for (int fabric = 0; fabric < 3; ++fabric) {
        smallFabric();
        setReportDefaults();
        setFibres(0, {{60, "wool"}, {40, "silk"}});
        setFibres(25, {{100, "cotton"}});
        fabricProperties.notes = "first line\nsecond <line>";
        fabricProperties.designer = "D & D";
        if (fabric == 1) {
            setPattern(2, "2A");
            fabricProperties.selvedgeDents = 4;
            fabricProperties.twoWarpBeams = 1;
            fabricProperties.twoBeamsShaft = 1;
            weaveState.threading[0] = 0;
            weaveState.threading[1] = 1;
        }
        if (fabric == 2) {
            doubleWeftInsertion = 1;
            setPattern(1, "1ab 1ay 1b");
            rebuildThreadSequence(11);
            setSpacingText(1, "1 2");
            updateThreadSpacing(1);
            designFixture();
            colourwayFixture();
            designImage.divisionX = designImage.divisionY = 2;
        }
        for (int forScreen : {1, 0})
            for (size_t s = 0; s <= std::size(settings); ++s) {
                std::vector<int> saved;
                for (SetupKey k : settings) saved.push_back(setupValues[k].i[0]);
                if (s < std::size(settings)) setupValues[settings[s]].i[0] = !setupValues[settings[s]].i[0];
                pages.push_back(buildFabricReportHtml(forScreen, 1));
                names.push_back("fabric " + std::to_string(fabric) + " screen " + std::to_string(forScreen) +
                                " setting " + std::to_string(s));
                for (size_t j = 0; j < std::size(settings); ++j) setupValues[settings[j]].i[0] = saved[j];
            }
    }
    const std::vector<std::string> errors = tidyErrorsEach(pages);
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(errors[i], "") << names[i];
    fabricProperties.twoWarpBeams = 0;
    clearDesignFixture();
    variantTable.clear();
    fabricColourways = FabricColourways();
}

// The card name of the identity table links to the card file in the file
// variant when cards go to the other destination folder. "@" stands for a
// temporary folder holding reports/ (a real folder), cards/ and fabrics/.
TEST(FabricReport, CardNameLinksToTheCardFile) {
    smallFabric();
    setReportDefaults();
    qtest::TempDir tmp;
    ASSERT_EQ(mkdir(tmp.file("reports").c_str(), 0755), 0);
    const std::string savedPath = setupValues[SK_PATH_HTML].path;
    const LoomOutput savedOutput = loomOutput;
    const int savedFormat = loomLayout.cardFormat;
    struct Case {
        int cardsWithHtml, destination, format, forScreen;
        const char *pathHtml, *name, *expected;
    } cases[] = {
        {1, 3, 20, 0, "@/reports/r.html", "card1", "<a href=\"../cards/card1\">card1</a>"},
        {1, 3, 7, 0, "@/reports/r.html", "card1", "<a href=\"../cards/card1.jc5\">card1</a>"},
        {1, 3, 20, 0, "@/cards/r.html", "card1", "<a href=\"card1\">card1</a>"},
        {1, 3, 20, 0, "@/a/b/r.html", "card1", "<a href=\"../../cards/card1\">card1</a>"},
        // A folder is a level of its own; without PATH_HTML= the report is
        // in the fabric's folder.
        {1, 3, 20, 0, "@/reports", "c", "<a href=\"../cards/c\">c</a>"},
        {1, 3, 20, 0, "", "c", "<a href=\"../cards/c\">c</a>"},
        {1, 3, 20, 0, "@/reports/r.html", "a<&b", "<a href=\"../cards/a&lt;&amp;b\">a&lt;&amp;b</a>"},
        // The plain name: another destination, the setting off, the screen.
        {1, 2, 20, 0, "@/reports/r.html", "card1", "card1\n</table>"},
        {0, 3, 20, 0, "@/reports/r.html", "card1", "card1\n</table>"},
        {1, 3, 20, 1, "@/reports/r.html", "card1", "card1\n</table>"},
    };
    auto at = [&tmp](std::string t) {
        if (!t.empty() && t[0] == '@') t = tmp.path() + t.substr(1);
        return t;
    };
    windowTitleState.fabricPath = at("@/fabrics/f.qf");
    loomOutput.otherDestination = at("@/cards/x");
    for (const Case &c : cases) {
        setupValues[SK_CARDS_WITH_HTML].i[0] = c.cardsWithHtml;
        loomOutput.destination = c.destination;
        loomLayout.cardFormat = c.format;
        setSetupPath(SK_PATH_HTML, at(c.pathHtml).c_str());
        fabricProperties.cardName = c.name;
        const std::string html = buildFabricReportHtml(c.forScreen, 0);
        EXPECT_TRUE(contains(html, std::string("\n<tr><td>Card name<td>") + c.expected))
            << c.pathHtml << " " << c.name << "\n" << html;
        EXPECT_EQ(tidyErrors(html), "") << c.pathHtml;
    }
    setupValues[SK_CARDS_WITH_HTML].i[0] = 0;
    setSetupPath(SK_PATH_HTML, savedPath.c_str());
    loomOutput = savedOutput;
    loomLayout.cardFormat = savedFormat;
    fabricProperties.cardName.clear();
}

TEST(FabricReport, SaveWritesTheFileVariantAtomically) {
    smallFabric();
    setReportDefaults();
    char dir[] = "/tmp/qreportdirXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path;
    ASSERT_TRUE(saveFabricReport(dir, &path));
    EXPECT_EQ(path, std::string(dir) + "/plain.html");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), buildFabricReportHtml(0, 1));
    // A folder without write access: the old file stays.
    if (geteuid() != 0) {
        chmod(dir, 0500);
        fabricProperties.notes = "changed";
        EXPECT_FALSE(saveFabricReport(dir, nullptr));
        std::ifstream again(path);
        std::stringstream s2;
        s2 << again.rdbuf();
        EXPECT_EQ(s2.str(), ss.str());
        chmod(dir, 0700);
    }
    // A folder that is not there: nothing written, false.
    EXPECT_FALSE(saveFabricReport(std::string(dir) + "/missing", nullptr));
    unlink(path.c_str());
    rmdir(dir);
}

// --- drafting, jacquard assignment, two beams, colourways, print logo ------

TEST(FabricReport, DraftingLine) {
    patternMessageText = message;
    const struct {
        std::vector<int> threading;  // shafts from 0
        int bold;
        const char *code;
        const char *line;
    } cases[] = {
        {{0, 1, 2, 3}, 0, "", "Draftings (4 Shafts): Straight threading 4<br>\n"},
        {{0, 0, 1, 1}, 0, "<x>", "Draftings (2 Shafts) (&lt;x&gt;): 1,1, 2,2<br>\n"},
        {{0, 0, 1, 1}, 1, "", "<b>Draftings (2 Shafts):</b> 1,1, 2,2<br>\n"},
    };
    for (const auto &c : cases) {
        smallFabric();
        setReportDefaults();
        setupValues[SK_DRAFTING_HTML].i[0] = 1;
        setupValues[SK_BOLD_HTML].i[0] = c.bold;
        weaveState.ends = int(c.threading.size());
        weaveState.shafts = *std::max_element(c.threading.begin(), c.threading.end()) + 1;
        for (size_t e = 0; e < c.threading.size(); ++e) weaveState.threading[e] = c.threading[e];
        weaveState.draftingCode = c.code;
        EXPECT_TRUE(contains(buildFabricReportHtml(1, 0), c.line)) << c.line;
    }
    // Ten ends on one shaft give no text, so no line.
    weaveState.ends = 10;
    for (int e = 0; e < 10; ++e) weaveState.threading[size_t(e)] = 0;
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "Draftings ("));
    setupValues[SK_DRAFTING_HTML].i[0] = 0;
    patternMessageText = nullptr;
    weaveState.draftingCode.clear();
    setupValues[SK_BOLD_HTML].i[0] = 0;
}

// A 2 x 2 indexed design of 2 colours: colour 0 has a 4 x 4 weave "twill"
// with a weft float of 3 and no warp float limit; colour 1 none; the colour
// beyond the palette a 2 x 2 "ground".
void designFixture() {
    DesignImage &im = designImage;
    im.width = im.height = 2;
    im.bytesPerRow = 2;
    im.pixels.assign(4, 0);
    im.imageType = 1;
    im.designColorCount = 2;
    im.divisionX = im.divisionY = 0;
    auto give = [](int slot, const char *name, int w, int h, int rowFloat, int columnFloat) {
        WeaveEntry &e = jacquardAssignment.weaveEntries[slot];
        freeWeaveEntry(&e);
        ASSERT_TRUE(allocMatrix(&e.matrix, w, h));
        e.name = strdup(name);
        e.rowFloat = rowFloat;
        e.columnFloat = columnFloat;
    };
    give(0, "twill", 4, 4, 3, 65533);
    give(2, "ground", 2, 2, 1, 1);
    ASSERT_NE(DesignPalette, nullptr);
    DesignPalette[0].screenR = 255, DesignPalette[0].screenG = 255, DesignPalette[0].screenB = 0;
    DesignPalette[1].screenR = 0, DesignPalette[1].screenG = 0, DesignPalette[1].screenB = 128;
}

void clearDesignFixture() {
    for (int slot : {0, 2, 256}) freeWeaveEntry(&jacquardAssignment.weaveEntries[slot]);
    jacquardAssignment.slotWeftLetter[256] = 0;
    designImage.pixels.clear();
    designImage.width = designImage.height = 0;
    designImage.divisionX = designImage.divisionY = 0;
    conversionSettings.conversionType = 3;
    conversionSettings.extraWeftWishSystems = 1;
}

TEST(FabricReport, JacquardAssignmentTable) {
    smallFabric();
    setReportDefaults();
    designFixture();
    setupValues[SK_JACQUARD_CONVERSION_HTML].i[0] = 1;
    setupValues[SK_FIRST_PALETTE_COLOR].i[0] = 1;
    std::string html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<td>Colour<td>RGB<td>Weave<td>Size<td>Floats"));
    // Yellow is light: black text; numbers from FIRST_PALETTE_COLOR=.
    EXPECT_TRUE(contains(html, "\n<tr><td bgcolor=\"#ffff00\"><font color=\"black\">1</font></td><td>255,255,0"
                               "<td>twill<td>4x4<td>3,---"))
        << html;
    EXPECT_FALSE(contains(html, "0,0,128"));  // colour 2 has no weave
    EXPECT_TRUE(contains(html, "\n<tr><td bgcolor=\"#808080\"><font color=\"white\">Extra colour</font></td><td>"
                               "<td>ground<td>2x2<td>1,1"));
    // A multi-weft layout of two layers: the second layer's weave of colour 1
    // on weft b, its warp float limit as bars.
    conversionSettings.conversionType = 7;
    conversionSettings.extraWeftWishSystems = 2;
    WeaveEntry &layer = jacquardAssignment.weaveEntries[256];
    ASSERT_TRUE(allocMatrix(&layer.matrix, 8, 2));
    layer.name = strdup("back");
    layer.rowFloat = 2;
    layer.columnFloat = 65533;
    jacquardAssignment.slotWeftLetter[256] = encodeWeftLetter('b');
    html = buildFabricReportHtml(1, 0);
    const ColorEntry &b = ThreadColorTable[26];
    char cell[160];
    snprintf(cell, sizeof cell, "\n<tr><td><td align=right bgcolor=\"#%02x%02x%02x\"><font color=\"%s\">b</font></td>",
             b.screenR, b.screenG, b.screenB,
             ((305 * b.screenR + 510 * b.screenG + 205 * b.screenB + 512) >> 10) > 128 ? "black" : "white");
    EXPECT_TRUE(contains(html, std::string(cell) + "<td>back<td>8x2<td>2,|||")) << html;
    // Divisions of the design: a division column in the repeats table.
    setupValues[SK_REPEATS_HTML].i[0] = 1;
    weaveState.ends = 4;
    fabricProperties.warpDensity = 100;
    fabricProperties.rawWidth = 100;
    designImage.divisionX = 2;
    html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<td>Division</td>"));
    EXPECT_TRUE(contains(html, "<td>12<br>1.20 cm</td><td> <br>1.20 cm</td><td>6<br>0.60 cm</td>")) << html;
    setupValues[SK_REPEATS_HTML].i[0] = 0;
    setupValues[SK_JACQUARD_CONVERSION_HTML].i[0] = 0;
    clearDesignFixture();
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "<td>Division</td>"));
}

// An RGB design's colours follow their reinforced weaves: the report works
// each one out again before the assignment table shows it.
TEST(FabricReport, JacquardAssignmentTableRefreshesReinforcedColours) {
    smallFabric();
    setReportDefaults();
    designFixture();
    designImage.imageType = 2;
    setupValues[SK_JACQUARD_CONVERSION_HTML].i[0] = 1;
    uint8_t c[3] = {};
    ASSERT_TRUE(reinforcedWeaveColor(0, c));
    ASSERT_FALSE(c[0] == 255 && c[1] == 255 && c[2] == 0);  // not the yellow the palette holds
    const std::string html = buildFabricReportHtml(1, 0);
    char rgb[32];
    snprintf(rgb, sizeof rgb, "<td>%d,%d,%d<td>twill", c[0], c[1], c[2]);
    EXPECT_TRUE(contains(html, rgb)) << html;
    EXPECT_EQ(DesignPalette[0].screenR, c[0]);
    setupValues[SK_JACQUARD_CONVERSION_HTML].i[0] = 0;
    clearDesignFixture();
    designImage.imageType = 1;
}

TEST(TwoWarpBeams, RulesDivideTheEnds) {
    // Warp "5A 5B" (10 threads), 100 ends: each rule's ends per colour on
    // the two beams (A1 B1 A2 B2); the selvedge "1A" adds 2 A to the first.
    const struct {
        int mode, shaft, threadsWarp1;
        const char *yarn, *custom;
        std::vector<int> threading;
        int a1, b1, a2, b2;
    } cases[] = {
        {4, 2, 0, "A", "2", {}, 52, 0, 0, 50},            // half of the pattern
        {4, 2, 3, "A", "2", {}, 32, 0, 20, 50},           // the first 3 threads
        {5, 2, 0, "A", "2", {}, 32, 20, 20, 30},          // "2" is "12": alternating
        {3, 2, 0, "B", "2", {}, 52, 50, 0, 0},            // colours up to B: all first
        {1, 1, 0, "A", "2", {0, 1}, 32, 20, 20, 30},      // shaft 0 first
        {1, 1, 0, "A", "2", {0, 0xfffe}, 52, 50, 0, 0},   // an unthreaded end: not divided
    };
    for (const auto &c : cases) {
        smallFabric();
        setPattern(0, "5A 5B");
        setPattern(2, "1A");
        fabricProperties.twoWarpBeams = c.mode;
        fabricProperties.twoBeamsShaft = c.shaft;
        fabricProperties.twoBeamsThreadsWarp1 = c.threadsWarp1;
        fabricProperties.twoBeamsYarn = c.yarn;
        fabricProperties.twoWarpBeamsCustom = c.custom;
        weaveState.ends = c.threading.empty() ? 2 : int(c.threading.size());
        for (size_t e = 0; e < c.threading.size(); ++e) weaveState.threading[e] = c.threading[e];
        computeConsumption(0);
        EXPECT_EQ(consumption.warpEndsPerColour[0], c.a1) << c.mode << " " << c.threadsWarp1;
        EXPECT_EQ(consumption.warpEndsPerColour[1], c.b1) << c.mode << " " << c.threadsWarp1;
        EXPECT_EQ(consumption.secondBeamEndsPerColour[0], c.a2) << c.mode << " " << c.threadsWarp1;
        EXPECT_EQ(consumption.secondBeamEndsPerColour[1], c.b2) << c.mode << " " << c.threadsWarp1;
    }
    fabricProperties.twoWarpBeams = 0;
    fabricProperties.twoWarpBeamsCustom = "2";
}

TEST(TwoWarpBeams, BeamPatternsInTheReport) {
    // By count, 3 threads on the first beam: beam 1 "3A", beam 2 "2A 5B".
    // 101 ends: 31 on the first beam (10 x 3 and the first thread again), 70
    // on the second.
    smallFabric();
    setReportDefaults();
    setupValues[SK_BOLD_HTML].i[0] = 0;
    setPattern(0, "5A 5B");
    fabricProperties.twoWarpBeams = 4;
    fabricProperties.twoBeamsThreadsWarp1 = 3;
    totalWarpEnds = 101;
    std::string html = buildFabricReportHtml(1, 0);
    EXPECT_EQ(patternFieldText(12), "3A ");
    EXPECT_EQ(patternFieldText(13), "2A 5B ");
    EXPECT_TRUE(contains(html, "Warp pattern 1 (10x3): 3A <br>\n")) << html;
    EXPECT_TRUE(contains(html, "Leftover threads 1 (1 threads): 1A")) << html;
    EXPECT_TRUE(contains(html, "Warp pattern 2 (10x7): 2A 5B <br>\n")) << html;
    EXPECT_FALSE(contains(html, "Leftover threads 2"));
    // The vertical tables of both beams side by side.
    setupValues[SK_VERTICAL_HTML_WARP].i[0] = 1;
    setupValues[SK_VERTICAL_WW].i[0] = 1;
    html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "<tr align=center><td>Warp pattern 1:<td><td>Warp pattern 2:\n<tr valign=top><td>\n"
                               "<table border=1 cellspacing=0 cellpadding=1 rowpadding=0 >\n<tr><td align=right>3<td>A"))
        << html;
    EXPECT_TRUE(contains(html, "\n<td><br><td>\n<table border=1 cellspacing=0 cellpadding=1 rowpadding=0 >\n"
                               "<tr><td align=right>2<td>A"));
    setupValues[SK_VERTICAL_HTML_WARP].i[0] = 0;
    setupValues[SK_VERTICAL_WW].i[0] = 0;
    fabricProperties.twoWarpBeams = 0;
    fabricProperties.twoBeamsThreadsWarp1 = 0;
}

// Two weft colourways: "<Summer>" with no picks, and an unnamed one of 30
// picks (10 repeats of "2a 1b"), each with its own yarn of weft a.
void colourwayFixture() {
    variantTable.clear();
    for (int v = 0; v < 2; ++v) {
        variantTable.push_back(std::make_unique<VariantRecord>());
        VariantRecord &r = *variantTable.back();
        resetVariant(&r);
        for (int k = 25; k < 27; ++k) {
            r.yarns[k].count = 20 + 10 * v;
            r.yarns[k].countUnit = 1;
            r.yarns[k].plies = 1;
            r.yarns[k].colorSteps = 1;
        }
        r.yarns[25].code = strdup(v ? "W2" : "W&1");
    }
    variantTable[0]->name = "<Summer>";
    variantTable[1]->weftCount = 30;
    fabricColourways.count = 2;
    fabricColourways.type = 1;
    fabricColourways.numberingFlag = 0;
}

TEST(FabricReport, ColourwayYarnTables) {
    smallFabric();
    setReportDefaults();
    colourwayFixture();
    setupValues[SK_HTML_WEFT_VARIANTS].i[0] = 1;
    setupValues[SK_HTML_WARP_VARIANTS].i[0] = 1;
    setupValues[SK_VAR_LENGTH_UNIT].i[0] = 3;
    weftRepeat = 3;
    std::string html = buildFabricReportHtml(1, 0);
    EXPECT_TRUE(contains(html, "\n<br><b>&lt;Summer&gt;</b>\n<br><table border=1 cellspacing=0 cellpadding=1 "
                               "rowpadding=0>\n<tr><th>Weft<th>Code<th>Colour<th>Count\n<tr><td>a<td>W&amp;1<td bgcolor"))
        << html;
    EXPECT_TRUE(contains(html, "\n<br><b>2: 30 Picks 30 Picks</b> Repeat count: 10\n<br><table"));
    EXPECT_TRUE(contains(html, "<td>1/30 Nm"));
    // Weft colourways: the warp keeps its plain table.
    EXPECT_FALSE(contains(html, "<tr><th>Warp<th>Code"));
    // The list numbered from 0: its first entry is the fabric itself.
    fabricColourways.numberingFlag = 1;
    html = buildFabricReportHtml(1, 0);
    EXPECT_FALSE(contains(html, "Summer"));
    EXPECT_TRUE(contains(html, "\n<br><b>2: 30 Picks"));
    // One colourway without picks: the plain table.
    fabricColourways.numberingFlag = 0;
    fabricColourways.count = 1;
    variantTable.resize(1);
    EXPECT_FALSE(contains(buildFabricReportHtml(1, 0), "Summer"));
    variantTable.clear();
    fabricColourways = FabricColourways();
    setupValues[SK_HTML_WEFT_VARIANTS].i[0] = setupValues[SK_HTML_WARP_VARIANTS].i[0] = 0;
}

TEST(FabricReport, PrintLogoPixels) {
    // A 4 x 2 "logo.gif" of three colours: its pixels come back as the logo
    // colours 182.. whose palette entries are the colours drawn.
    qtest::TempDir dir;
    const unsigned char drawn[8][3] = {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255},
                                       {0, 200, 0}, {255, 0, 0}, {0, 0, 255}, {0, 200, 0}};
    std::vector<unsigned char> rgb(4 * 2 * 3);
    for (int i = 0; i < 8; ++i) std::memcpy(&rgb[size_t(3 * i)], drawn[i], 3);
    ASSERT_TRUE(writeRgbPng(dir.file("logo.gif").c_str(), rgb, 4, 2));
    const std::string saved = setupValues[SK_PATH_HTML].path;
    setSetupPath(SK_PATH_HTML, dir.path().c_str());
    bindLoaderTable();
    prepareHtmlLogo();
    EXPECT_EQ(htmlLogoSizes[0][0], 4);
    EXPECT_EQ(htmlLogoSizes[0][1], 2);
    ASSERT_EQ(printLogo.width, 4);
    ASSERT_EQ(printLogo.height, 2);
    EXPECT_LE(printLogo.colours, 64);
    for (int i = 0; i < 8; ++i) {
        const int v = printLogo.pixels[size_t(i)];
        ASSERT_GE(v, 182);
        ASSERT_LE(v, 245);
        EXPECT_EQ(0, std::memcmp(printLogo.palette + 3 * (v - 182), drawn[i], 3)) << "pixel " << i;
    }
    // A file that no loader reads: no logo, no size.
    std::ofstream(dir.file("logo.gif")) << "not an image";
    prepareHtmlLogo();
    EXPECT_EQ(printLogo.width, 0);
    EXPECT_EQ(htmlLogoSizes[0][0], 0);
    setSetupPath(SK_PATH_HTML, saved.c_str());
    prepareHtmlLogo();
}

// The print logo is read as a design image is: a picture with transparent
// pixels (a PNG under the GIF's name) is laid over white, and the design
// image keeps no pixels of it.
TEST(FabricReport, PrintLogoWithTransparencyLiesOnWhite) {
    qtest::TempDir dir;
    ASSERT_EQ(qtest::run({"convert", "-size", "2x1", "xc:none", "-fill", "red", "-draw", "point 0,0",
                          "PNG32:" + dir.file("logo.gif")}),
              0);
    const std::string saved = setupValues[SK_PATH_HTML].path;
    setSetupPath(SK_PATH_HTML, dir.path().c_str());
    bindLoaderTable();
    const std::string design = designImage.fileName;
    prepareHtmlLogo();
    ASSERT_EQ(printLogo.width, 2);
    const unsigned char red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
    const int p0 = printLogo.pixels[0] - 182, p1 = printLogo.pixels[1] - 182;
    ASSERT_TRUE(p0 >= 0 && p0 < 64 && p1 >= 0 && p1 < 64);
    EXPECT_EQ(0, std::memcmp(printLogo.palette + 3 * p0, red, 3));
    EXPECT_EQ(0, std::memcmp(printLogo.palette + 3 * p1, white, 3));
    EXPECT_TRUE(designImage.pixels.empty());
    EXPECT_EQ(designImage.loaded, 0);
    EXPECT_EQ(designImage.fileName, design);
    // A true GIF: its palette's colours, through the design palette.
    ASSERT_EQ(qtest::run({"convert", "-size", "1x1", "xc:rgb(0,0,255)", "xc:rgb(0,160,0)", "+append",
                          dir.file("logo.gif")}),
              0);
    prepareHtmlLogo();
    ASSERT_EQ(printLogo.width, 2);
    const unsigned char gifColours[2][3] = {{0, 0, 255}, {0, 160, 0}};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(0, std::memcmp(printLogo.palette + 3 * (printLogo.pixels[size_t(i)] - 182), gifColours[i], 3)) << i;
    setSetupPath(SK_PATH_HTML, saved.c_str());
    prepareHtmlLogo();
}

// --- vertical pattern table ---------------------------------------------

TEST(VerticalPatternTable, GroupsAndRows) {
    const struct {
        const char *text;
        int nesting, letters, depth, threads;
    } helpers[] = {{"4A 2(3B 1C)", 1, 3, 0, 0},    {"2(3B 1C)", 1, 2, 0, 4},
                   {"2(1A 3(1B 1C))", 2, 3, 1, 7}, {"1A)", -1, 1, 0, 0}, {"[2A 1B]", 1, 2, 0, 0}};
    for (const auto &h : helpers) {
        EXPECT_EQ(maxNestingDepth(h.text), h.nesting) << h.text;
        EXPECT_EQ(depthOfFirstGroup(h.text), h.depth) << h.text;
        if (h.text[0] == '2') {
            EXPECT_EQ(lettersOfFirstGroup(h.text), h.letters) << h.text;
            EXPECT_EQ(threadsOfFirstGroup(h.text), h.threads) << h.text;
        }
    }
    smallFabric();
    setPattern(0, "4A 2(3B 1C)");
    std::string out;
    buildVerticalPatternTable(out, 0);
    int rows = 0;
    for (size_t at = 0; (at = out.find("\n<tr><td align=right>", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 3);
    EXPECT_NE(out.find("<tr><td align=right>3<td>B<td bgcolor=\"#f0f0f0\" rowspan=2>2 x (4)<br>= 8</td>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<tr><td rowspan=2>12</td>"), std::string::npos) << out;
    // Without groups: the run rows and a closing row of rowspan 1.
    setPattern(0, "4A 4B");
    out.clear();
    buildVerticalPatternTable(out, 0);
    EXPECT_NE(out.find("<tr><td rowspan=1>8</td>"), std::string::npos) << out;
    // A bracket that closes without opening: no table.
    patternFieldTexts[0] = "4A)";
    out.clear();
    buildVerticalPatternTable(out, 0);
    EXPECT_EQ(out, "");
}

TEST(VerticalPatternTable, DraftingAndDensityColumns) {
    // Warp "2A 2B" on the threading 1, 1, 2, 2: A's row shows "1,1", B's "2,2".
    smallFabric();
    setPattern(0, "2A 2B");
    weaveState.ends = 4;
    weaveState.shafts = 2;
    const int threading[] = {0, 0, 1, 1};
    for (int e = 0; e < 4; ++e) weaveState.threading[size_t(e)] = threading[e];
    setupValues[SK_DOBBY_WEAVE].i[0] = 1;
    setupValues[SK_VERTICAL_HTML_DRAFTING].i[0] = 1;
    setupValues[SK_VERTICAL_HTML_WARP_COLORS].i[0] = 0;
    std::string out;
    buildVerticalPatternTable(out, 0);
    EXPECT_NE(out.find("\n<tr><td align=right>2<td>A<td>1,1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n<tr><td align=right>2<td>B<td>2,2<tr>"), std::string::npos) << out;
    setupValues[SK_VERTICAL_HTML_DRAFTING].i[0] = 0;
    out.clear();
    buildVerticalPatternTable(out, 0);
    EXPECT_EQ(out.find("<td>1,1"), std::string::npos);
    // Weft "2a 1b" with the density levels a a b (20 and 30 picks per cm):
    // each run shows the density of its first pick.
    patternRecords[3].sequence = {0, 0, 1};
    patternRecords[3].threadCount = 3;
    patternKindEnabled[3] = 1;
    fabricProperties.varWeftDensityValues[0] = 20;
    fabricProperties.varWeftDensityValues[1] = 30;
    setupValues[SK_WEFT_DENSITY_HTML].i[0] = 1;
    setupValues[SK_DENSITY_UNIT].r[0] = 1;
    setupValues[SK_VERTICAL_HTML_WEFT_COLORS].i[0] = 0;
    out.clear();
    buildVerticalPatternTable(out, 1);
    EXPECT_NE(out.find("\n<tr><td align=right>2<td>a<td>20/1 cm"), std::string::npos) << out;
    EXPECT_NE(out.find("\n<tr><td align=right>1<td>b<td>30/1 cm"), std::string::npos) << out;
    // Double weft: "2ab 1c" is two picks of the pair a+b, then one of c. The
    // second weft of a pair shows its count as written (none: 0) and the
    // first pick of its pair; c starts on pick 2 (level b), not on pick 3.
    doubleWeftInsertion = 1;
    setPattern(1, "2ab 1c");
    out.clear();
    buildVerticalPatternTable(out, 1);
    EXPECT_NE(out.find("\n<tr><td align=right>2<td>a<td>20/1 cm"), std::string::npos) << out;
    EXPECT_NE(out.find("\n<tr><td align=right>0<td>b<td>20/1 cm"), std::string::npos) << out;
    EXPECT_NE(out.find("\n<tr><td align=right>1<td>c<td>30/1 cm"), std::string::npos) << out;
    EXPECT_EQ(patternMapKind, -1) << "the thread map is released";
    doubleWeftInsertion = 0;
    patternKindEnabled[3] = 0;
    patternRecords[3] = PatternRecord();
    setupValues[SK_DOBBY_WEAVE].i[0] = 0;
}

// --- price -------------------------------------------------------------

// One colour each way: warp 100 ends of A (20 Nm, 2 a kg), weft a (20 Nm,
// 4 a kg) at 30 picks/cm over 100 cm, 100 m finished, no losses.
void oneColourPriced() {
    smallFabric();
    setPattern(0, "1A");
    setPattern(1, "1a");
    yarnOfColour(0).price = 2;
    yarnOfColour(25).price = 4;
    resetPriceValues();
    setupValues[SK_WEAVING_PRICE_UNIT].i[0] = 1000;
    fabricProperties.priceTailoring = 1;
    computeConsumption(0);
}

TEST(FabricPrice, OneColourFabricByHand) {
    oneColourPriced();
    computeFabricPrice();
    const FabricPriceResults &r = fabricPriceResults;
    // Warp 100 x 100 m / 20000 = 0.5 kg, cost 1; weft 30 x 100 x 100 / 20000 = 15 kg, cost 60.
    EXPECT_NEAR(r.warpWeight, 0.5, 1e-9);
    EXPECT_NEAR(r.weftWeight, 15, 1e-9);
    EXPECT_NEAR(r.yarnCost, 61, 1e-9);
    EXPECT_NEAR(r.fabricWeight, 15.5, 1e-9);
    // Per metre: yarn 0.61, warping 1, sizing 2 x 0.5 / 100 = 0.01, weaving
    // 3 x 30 x 10 / 1000 = 0.9, raw darning 4, piece dyeing 6 x 15.5 / 100 =
    // 0.93, finishing 7, transport 5 x 15.5 / 100 = 0.775.
    EXPECT_NEAR(r.yarn, 0.61, 1e-9);
    EXPECT_NEAR(r.warping, 1, 1e-6);
    EXPECT_NEAR(r.sizing, 0.01, 1e-9);
    EXPECT_NEAR(r.weaving, 0.9, 1e-6);
    EXPECT_NEAR(r.rawDarning, 4, 1e-6);
    EXPECT_NEAR(r.pieceDyeing, 0.93, 1e-6);
    EXPECT_NEAR(r.finishing, 7, 1e-6);
    EXPECT_NEAR(r.transport, 0.775, 1e-6);
    // Raw 0.9 + 1 + 0.61 + 0.01 + 4 + 0.775 = 7.295; finished 0.93 + 7 + 8 + 7.295 = 23.225;
    // margins 9 + 10 + 11 + 12 = 42.
    EXPECT_NEAR(r.rawCost, 7.295, 1e-6);
    EXPECT_NEAR(r.finishedCost, 23.225, 1e-6);
    EXPECT_NEAR(r.percentSum, 42, 1e-9);
    EXPECT_NEAR(r.rawPrice, 7.295 / 0.58, 1e-5);
    EXPECT_NEAR(r.finishedPrice, 23.225 / 0.58, 1e-5);
    EXPECT_NEAR(r.piecePrice, (23.225 / 0.7 + 1.2) / 0.58, 1e-4);
    const std::string page = buildPriceHtml(1, 1, 1, 1);
    EXPECT_TRUE(contains(page, "<tr align=right><td>Warping<td>1.00000\n"));
    EXPECT_TRUE(contains(page, "<tr align=right><td>Sizing<td>0.01000\n"));
    EXPECT_TRUE(contains(page, "<tr align=right><td>Sum<td>42%\n"));
    EXPECT_TRUE(contains(page, "<tr align=right><td>Raw<td>12.58\n"));
    EXPECT_TRUE(contains(page, "<tr align=right><td>Finished<td>40.04\n"));
    EXPECT_TRUE(contains(page, "<H1>Price plain</H1>"));
    EXPECT_EQ(tidyErrors(page), "");
    const std::string brief = buildPriceHtml(0, 0, 0, 0);
    EXPECT_TRUE(contains(brief, "<br>Price Raw: 12.58 "));
}

TEST(FabricPrice, MarginsSizingAndWeftY) {
    oneColourPriced();
    FabricPrice &p = fabricProperties.price;
    p.operatingMargin = p.provisions = p.financing = p.commercialMargin = 30;
    computeFabricPrice();
    // The sum is capped at 99: the prices are 100 times the costs.
    EXPECT_NEAR(fabricPriceResults.rawPrice, 100 * fabricPriceResults.rawCostWithMargin, 1e-6);
    EXPECT_NEAR(fabricPriceResults.finishedPrice, 100 * fabricPriceResults.finishedCost, 1e-6);
    // Sizing 0: no row, no cost.
    p.sizing = 0;
    std::string page = buildPriceHtml(1, 1, 0, 0);
    EXPECT_FALSE(contains(page, "Sizing"));
    EXPECT_NEAR(fabricPriceResults.rawCost, 7.285, 1e-6);
    // Raw margin: one raw-cost row up to 0.01, two above.
    const struct {
        float margin;
        bool two;
    } margins[] = {{0.005f, false}, {0.02f, true}};
    for (const auto &m : margins) {
        p.rawMargin = m.margin;
        page = buildPriceHtml(1, 1, 0, 0);
        EXPECT_EQ(contains(page, "<td>Raw Net<td>"), m.two) << m.margin;
        EXPECT_EQ(contains(page, "<td>Raw Raw with margin<td>"), m.two) << m.margin;
        // The plain "Raw" row: the raw cost (one-row form) and the raw price.
        int plain = 0;
        for (size_t at = 0; (at = page.find("<tr align=right><td>Raw<td>", at)) != std::string::npos; ++at) ++plain;
        EXPECT_EQ(plain, m.two ? 1 : 2) << m.margin;
    }
    // Weft colour y is neither priced nor listed.
    setPattern(1, "1a 1y");
    yarnOfColour(49).price = 1000;
    computeConsumption(0);
    page = buildPriceHtml(1, 1, 0, 0);
    EXPECT_NEAR(fabricPriceResults.weftCost, 4 * weftYarnWeight(25), 1e-9);
    EXPECT_FALSE(contains(page, "<td>y<td>"));
    EXPECT_TRUE(contains(page, "<td>a<td>"));
}

TEST(FabricPrice, YarnColourStepsAndBoldRows) {
    oneColourPriced();
    // Warp A of two colour steps, 1 and 3 parts: nested cells with the shares.
    YarnRecord &y = yarnOfColour(0);
    y.colorSteps = 2;
    y.stepQuantities[0] = 1, y.stepQuantities[1] = 3;
    std::string page = buildPriceHtml(1, 1, 0, 0);
    EXPECT_TRUE(contains(page, "<td><table border=0 cellspacing=0 cellpadding=1 rowpadding=0 width=\"100%\">")) << page;
    EXPECT_TRUE(contains(page, ">25.0% ")) << page;
    EXPECT_TRUE(contains(page, ">75.0% ")) << page;
    y.colorSteps = 1;
    // With BOLD_HTML= on a bold row has both cells bold.
    setupValues[SK_BOLD_HTML].i[0] = 1;
    page = buildPriceHtml(1, 1, 1, 1);
    setupValues[SK_BOLD_HTML].i[0] = 0;
    EXPECT_TRUE(contains(page, std::string("<tr align=right><th>") + message(546) + "<th>")) << page;
    EXPECT_TRUE(contains(page, std::string("<tr align=right><th>") + message(178) + "<th>")) << page;
    // The piece table's row of message 975 is bold too (its other row of
    // that message, in the length table, is a heading across both cells).
    EXPECT_TRUE(contains(page, std::string("<tr align=right><th>") + message(975) + "<th>")) << page;
}

TEST(FabricPrice, YarnTableNamesColumnOnlyWithANamedYarn) {
    oneColourPriced();
    std::string page = buildPriceHtml(0, 1, 0, 0);
    const std::string header = std::string("<tr align=right><td><td>") + message(80);
    EXPECT_TRUE(contains(page, header + "<td>" + message(58))) << page;
    // A used yarn with a name: the yarn table gets the column headed by
    // message 40, and the name in it.
    YarnRecord &y = yarnOfColour(0);
    y.name = strdup("Merino");
    page = buildPriceHtml(0, 1, 0, 0);
    EXPECT_TRUE(contains(page, header + "<td>" + message(40) + "<td>" + message(58))) << page;
    EXPECT_TRUE(contains(page, "<td>Merino<td")) << page;
    free(y.name);
    y.name = nullptr;
}

}  // namespace

TEST(FabricReport, LogoLimitsColoursAndScissors) {
    ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
    ASSERT_STRNE(message(221), message(144)) << "the two failures must read apart";
    qtest::TempDir dir;
    const std::string savedHtml = setupValues[SK_PATH_HTML].path;
    const std::string savedImages = setupValues[SK_PATH_IMAGES].path;
    const std::string savedScissors = scissorsPicturePath;
    setSetupPath(SK_PATH_HTML, dir.path().c_str());
    setSetupPath(SK_PATH_IMAGES, dir.file("designs/weave.tif").c_str());
    bindLoaderTable();
    // 300 colours: at most 64 logo colours, all at 182..245, the layout's
    // copies for the print page header.
    std::vector<unsigned char> rgb(300 * 2 * 3);
    for (int i = 0; i < 600; ++i) {
        rgb[size_t(3 * i)] = uint8_t(i % 300 * 17 % 256);
        rgb[size_t(3 * i + 1)] = uint8_t(i % 300 / 2);
        rgb[size_t(3 * i + 2)] = uint8_t(255 - i % 300 * 7 % 256);
    }
    ASSERT_TRUE(writeRgbPng(dir.file("logo.gif").c_str(), rgb, 300, 2));
    // The project's scissors (a bilevel picture) from the common folder.
    scissorsPicturePath = qtest::sourceDir() + "/common/icons/scissors-big.png";
    testing::internal::CaptureStdout();
    prepareHtmlLogo();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(logosReady, 1);
    ASSERT_EQ(printLogo.width, 300);
    EXPECT_EQ(printLogo.bytesPerRow, 300);
    EXPECT_EQ(printLogo.heightCopy, 2);
    EXPECT_LE(printLogo.colours, 64);
    EXPECT_GT(printLogo.colours, 32);
    for (unsigned char v : printLogo.pixels) {
        ASSERT_GE(v, 182);
        ASSERT_LE(v, 245);
    }
    EXPECT_EQ(scissorsBitmap.width, 48);
    EXPECT_EQ(scissorsBitmap.height, 32);
    EXPECT_EQ(scissorsBitmap.bytesPerRow, 6);
    EXPECT_EQ(out.find("scissors"), std::string::npos) << out;
    EXPECT_EQ(setupValues[SK_PATH_IMAGES].path, dir.file("designs/weave.tif"));
    // A logo of 70000 x 10 (a PNG under the GIF's name: the loaders go by
    // the content) is not loaded; a colour picture is no scissors; no
    // scissors at all is said too.
    std::vector<unsigned char> wide(size_t(70000) * 10 * 3, 200);
    ASSERT_TRUE(writeRgbPng(dir.file("logo.gif").c_str(), wide, 70000, 10));
    ASSERT_EQ(system(("mkdir -p '" + dir.file("common/icons") + "'").c_str()), 0);
    ASSERT_TRUE(writeRgbPng(dir.file("common/icons/scissors-big.png").c_str(), rgb, 300, 2));
    scissorsPicturePath = dir.file("common/icons/scissors-big.png");
    testing::internal::CaptureStdout();
    prepareHtmlLogo();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printLogo.width, 0);
    EXPECT_TRUE(printLogo.pixels.empty());
    EXPECT_NE(out.find(std::string(message(221)) + " " + dir.file("logo.gif")), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(message(221)) + " " + dir.file("common/icons/scissors-big.png")), std::string::npos);
    EXPECT_EQ(scissorsBitmap.width, 0);
    unlink(dir.file("common/icons/scissors-big.png").c_str());
    testing::internal::CaptureStdout();
    prepareHtmlLogo();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string(message(144)) + " " + dir.file("common/icons/scissors-big.png")), std::string::npos);
    EXPECT_EQ(setupValues[SK_PATH_IMAGES].path, dir.file("designs/weave.tif"));
    scissorsPicturePath = savedScissors;
    setSetupPath(SK_PATH_HTML, savedHtml.c_str());
    setSetupPath(SK_PATH_IMAGES, savedImages.c_str());
    prepareHtmlLogo();
}

extern int beepCount;

// A logo or scissors picture that a loader takes but that does not load
// rings the bell; nothing is printed for it and nothing is kept.
TEST(FabricReport, LogoThatDoesNotLoadRingsTheBell) {
    ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"));
    qtest::TempDir dir;
    const std::string savedHtml = setupValues[SK_PATH_HTML].path;
    const std::string savedScissors = scissorsPicturePath;
    setSetupPath(SK_PATH_HTML, dir.path().c_str());
    bindLoaderTable();
    // Each file cut inside its pixels: its head is read, its pixels not.
    const auto cut = [](const std::string &path) {
        std::string bytes = qtest::readText(path);
        ASSERT_GT(bytes.size(), 100u);
        qtest::writeFile(path, bytes.substr(0, bytes.size() - 40));
    };
    std::vector<unsigned char> rgb(size_t(40) * 40 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    ASSERT_TRUE(writeRgbPng(dir.file("logo.gif").c_str(), rgb, 40, 40));
    cut(dir.file("logo.gif"));
    qtest::writeFile(dir.file("scissors.png"), qtest::readText(qtest::sourceDir() + "/common/icons/scissors-big.png"));
    cut(dir.file("scissors.png"));
    scissorsPicturePath = dir.file("scissors.png");
    const int bells = beepCount;
    testing::internal::CaptureStdout();
    prepareHtmlLogo();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(beepCount - bells, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(printLogo.width, 0);
    EXPECT_EQ(scissorsBitmap.width, 0);
    EXPECT_EQ(logosReady, 1);
    scissorsPicturePath = savedScissors;
    setSetupPath(SK_PATH_HTML, savedHtml.c_str());
    prepareHtmlLogo();
}

const std::string &buildYarnTableHtml();

TEST(YarnTableDocument, SimplifiedModeHidesCodesPricesAndContractions) {
    smallFabric();
    setReportDefaults();
    static char code[] = "Y-17";
    YarnRecord &y = yarnOfColour(0);
    y.code = code;
    y.price = 2;
    y.twistContraction = 3;
    const int savedMode = userMode;
    struct Case {
        int mode;
        bool shown;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{-1, false}}) {
        userMode = c.mode;
        const std::string html = buildYarnTableHtml();
        EXPECT_EQ(contains(html, "<td>Y-17"), c.shown) << c.mode;
        EXPECT_EQ(contains(html, std::string(message(547)) + "<br>(%)"), c.shown) << c.mode;
        EXPECT_EQ(contains(html, std::string(message(178)) + " / "), c.shown) << c.mode;
        EXPECT_TRUE(contains(html, "<tr align=right><td bgcolor=")) << c.mode;  // the rows stay
    }
    userMode = savedMode;
    y.code = nullptr;
    // The spacer row after the warp colours also without weft colours (all y).
    setPattern(1, "3y");
    const std::string html = buildYarnTableHtml();
    EXPECT_TRUE(contains(html, "<tr><td>&nbsp;</tr>")) << html;
    EXPECT_FALSE(contains(html, ">a:</font>")) << html;
}

// A weft colour found only in the second-weft pattern is listed with double
// weft insertion on, not with it off.
TEST(YarnTableDocument, SecondWeftColoursOnlyWithDoubleInsertion) {
    smallFabric();
    setReportDefaults();
    doubleWeftInsertion = 1;
    setPattern(1, "2ab 2ay");
    rebuildThreadSequence(11);
    ASSERT_GT(patternRecords[11].colorThreadCounts[1], 0);
    for (int on : {0, 1}) {
        doubleWeftInsertion = on;
        const std::string html = buildYarnTableHtml();
        EXPECT_TRUE(contains(html, ">a:</font>")) << on;
        EXPECT_EQ(contains(html, ">b:</font>"), on == 1) << on;
    }
    doubleWeftInsertion = 0;
    patternRecords[11] = PatternRecord();
}
