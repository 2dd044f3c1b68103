// Thread-position records: updateThreadSpacing, positions and pixel tables.
#include "sim_test_support.h"

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/geometry.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::vector<int> groupsOfThreadPosition(int side) {
    const ThreadPositionRecord &r = threadPositions[side];
    return std::vector<int>(r.pattern.begin(), r.pattern.begin() + r.patternCount);
}

struct SpacingCase {
    int side;
    const char *text;
    bool hairy;
    std::vector<int> groups;
    int errorSide;  // side named by the error, -1 none
};

TEST(UpdateThreadSpacing, PatternRules) {
    const SpacingCase cases[] = {
        {0, "3(2", false, {1}, 0},          // unbalanced: names the warp
        {1, "2)(", false, {1}, 1},          // closing before opening
        {1, "2 0", false, {2, 0}, -1},      // an empty pick stays
        {1, "2 0", true, {2, 1}, -1},       // ... unless a yarn is hairy
        {0, "2 0", true, {2, 0}, -1},       // the warp keeps its empty dent
        {0, "0 2", false, {2}, -1},         // leading zero dropped
        {1, "0 0 3", false, {3}, -1},
        {0, "0", false, {1}, -1},           // a single empty dent is one group
        {0, "127", false, {125}, -1},
        {2, "2 -3", false, {2, -3}, -1},
    };
    for (const SpacingCase &c : cases) {
        resetSimulationWorld();
        if (c.hairy) {
            yarnOfColour(7).hairLength = 3;
            yarnOfColour(7).hairProbability = 10;
        }
        setSpacingText(c.side, c.text);
        updateThreadSpacing(c.side);
        EXPECT_EQ(groupsOfThreadPosition(c.side), c.groups) << c.text;
        EXPECT_EQ(firstSpacingErrorSide, c.errorSide) << c.text;
    }
}

TEST(UpdateThreadSpacing, GroupTablesCoverEveryIndexRead) {
    resetSimulationWorld();
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    const ThreadPositionRecord &r = threadPositions[0];
    EXPECT_EQ(r.maxGroupSize, 3);
    const int starts[] = {0, 2, 5, 7, 10};
    for (int g = 0; g < 5; ++g) EXPECT_EQ(r.groupStart[size_t(g)], starts[g]);
    const int groups[] = {0, 0, 1, 1, 1, 2, 2, 3};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(r.groupOfThread[size_t(t)], groups[t]);
    EXPECT_EQ(r.repeatLength(), 5);
    // Single-size patterns and the far ends of the tables.
    setSpacingText(0, "4");
    updateThreadSpacing(0);
    EXPECT_EQ(r.groupStart[65533], 65533 * 4);
    EXPECT_EQ(r.groupOfThread[65534], 65534 / 4);
    setSpacingText(0, "65533(1)");
    updateThreadSpacing(0);
    EXPECT_EQ(r.patternCount, 65533);
    EXPECT_EQ(r.groupStart[size_t(r.patternCount)], 65533);
}

// A new record's tables are whole and zero, also where a record that was
// filled and then dropped held its memory before.
TEST(UpdateThreadSpacing, NewRecordsHaveZeroTables) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto r = std::make_unique<ThreadPositionRecord>();
        ASSERT_EQ(r->groupStart.size(), size_t(kGroupTableSize));
        ASSERT_EQ(r->groupOfThread.size(), size_t(kGroupTableSize));
        ASSERT_EQ(r->pattern.size(), size_t(kGroupTableSize));
        for (size_t k = 0; k < size_t(kGroupTableSize); ++k) {
            ASSERT_EQ(r->groupStart[k], 0) << k;
            ASSERT_EQ(r->groupOfThread[k], 0) << k;
            ASSERT_EQ(r->pattern[k], 0) << k;
        }
        std::fill(r->groupStart.begin(), r->groupStart.end(), -1);
        std::fill(r->groupOfThread.begin(), r->groupOfThread.end(), 7);
        std::fill(r->pattern.begin(), r->pattern.end(), int8_t(3));
        // A copy holds the values, not zeros.
        const ThreadPositionRecord copy = *r;
        EXPECT_EQ(copy.groupStart[kGroupTableSize - 1], -1);
        EXPECT_EQ(copy.groupOfThread[0], 7);
    }
}

TEST(UpdateThreadSpacing, SideDataAndTheModifiedRule) {
    resetSimulationWorld();
    fabricProperties.reedNumber = 10;
    fabricProperties.reedWidth = 100;
    fabricProperties.densityTech = 1;
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    const ThreadPositionRecord &w = threadPositions[0];
    EXPECT_EQ(w.dentsInWidth, 1000);
    EXPECT_FLOAT_EQ(w.groupDensity, 10.0f);
    EXPECT_FLOAT_EQ(w.threadDensity, 25.0f);     // 5 threads per 2 dents x 10 dents
    EXPECT_EQ(fabricProperties.totalWarpThreads, 2500);
    EXPECT_EQ(fabricModified, 1);
    fabricModified = 0;
    updateThreadSpacing(0);  // nothing moved
    EXPECT_EQ(fabricModified, 0);

    // Weft: the group-start bits mark the picks that are not first of their group.
    setWeaveRows({"1.", ".1", "1.", ".1", "1.", ".1"});
    setSpacingText(1, "2 1");
    updateThreadSpacing(1);
    const int bits[] = {0, 1, 0, 0, 1, 0};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(threadPositions[1].getGroupBit(p), bits[p]) << p;
    EXPECT_EQ(threadPositionSensitive(), 1);
    EXPECT_EQ(fieldValueMisfits(84), 0);  // 3 threads per pattern divide 6 picks
    setSpacingText(1, "4");
    updateThreadSpacing(1);
    EXPECT_EQ(fieldValueMisfits(84), 1);
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    EXPECT_EQ(threadPositionSensitive(), 0);
    // Slot 193: the density field against the technical density (10 x 25).
    fabricProperties.warpDensity = 250;
    EXPECT_EQ(fieldValueMisfits(193), 0);
    fabricProperties.warpDensity = 200;
    EXPECT_EQ(fieldValueMisfits(193), 1);
    fabricProperties.densityTech = 0;
    EXPECT_EQ(fieldValueMisfits(193), 0);
}

TEST(UpdateThreadSpacing, SelvedgeLimit) {
    resetSimulationWorld();
    static std::string shown;
    spacingErrorServices.message = [](int n) -> const char * { return n == 1202 ? "Too many selvedge ends" : ""; };
    spacingErrorServices.showError = [](const char *t) { shown = t; };
    fabricProperties.selvedgeDents = 2000;
    setSpacingText(2, "-2");  // per dent: 2000 dents of 2
    fabricModified = 0;
    updateThreadSpacing(2);
    EXPECT_EQ(shown, "Too many selvedge ends: 3000");
    EXPECT_EQ(fabricModified, 0);  // nothing more happens
    shown.clear();
    fabricProperties.selvedgeDents = 10;
    updateThreadSpacing(2);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(threadPositions[2].dentsInWidth, 10);
    // One end a dent: 3000 ends pass, 3001 do not.
    setSpacingText(2, "-1");
    for (const int dents : {2999, 3000, 3001}) {
        shown.clear();
        fabricProperties.selvedgeDents = dents;
        updateThreadSpacing(2);
        EXPECT_EQ(shown.empty(), dents <= 3000) << dents;
    }
}

// The selvedge colour pattern follows the selvedge ends of the denting:
// "3A 1B" (4 threads) over 2 x 5 ends becomes 3A 1B 3A 1B 2A.
TEST(UpdateThreadSpacing, SelvedgePatternExtendedToTheEnds) {
    resetSimulationWorld();
    spacingErrorServices = {};
    ASSERT_TRUE(setPatternFromText(2, "3A 1B"));
    rebuildThreadSequence(2);
    ASSERT_EQ(patternRecords[2].threadCount, 4);
    fabricProperties.selvedgeDents = 5;
    setSpacingText(2, "-2");
    updateThreadSpacing(2);
    const PatternRecord &r = patternRecords[2];
    ASSERT_EQ(r.threadCount, 10);
    const std::vector<uint8_t> want = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(r.sequence.begin(), r.sequence.begin() + 10), want);
    // Ends that already fit leave it alone; an empty selvedge stays empty.
    updateThreadSpacing(2);
    EXPECT_EQ(patternRecords[2].threadCount, 10);
    patternRecords[2].threadCount = 0;
    fabricProperties.selvedgeDents = 7;
    updateThreadSpacing(2);
    EXPECT_EQ(patternRecords[2].threadCount, 0);
}

// The labels of the warp and weft go to the window's label hook unless the
// labels are frozen; the selvedge has none.
TEST(UpdateThreadSpacing, LabelsShownUnlessFrozen) {
    resetSimulationWorld();
    static std::vector<std::pair<int, std::string>> shown;
    shown.clear();
    showSpacingLabel = [](int side, const std::string &text) { shown.emplace_back(side, text); };
    setSpacingText(0, "2 3");
    updateThreadSpacing(0);
    setSpacingText(1, "1");
    updateThreadSpacing(1);
    setSpacingText(2, "2");
    updateThreadSpacing(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 0);
    EXPECT_EQ(shown[0].second, spacingLabelText[0]);
    EXPECT_NE(shown[0].second.find(" (2)\n5 "), std::string::npos) << shown[0].second;
    EXPECT_EQ(shown[1].first, 1);
    spacingLabelsFrozen = 1;
    setSpacingText(0, "4");
    updateThreadSpacing(0);
    spacingLabelsFrozen = 0;
    showSpacingLabel = nullptr;
    EXPECT_EQ(shown.size(), 2u);
}

TEST(BuildThreadPositions, PlainTechnicalAndEmptyDents) {
    resetSimulationWorld();
    fabricProperties.warpDensity = 40;
    setSpacingText(0, "2 0 3");
    updateThreadSpacing(0);
    // Without technical density the denting does not matter.
    std::vector<float> p = buildThreadPositions(0, 6);
    for (int t = 0; t < 6; ++t) EXPECT_FLOAT_EQ(p[size_t(t)], (10.0f * t + 5) / 40) << t;
    // Technical density, 10 dents per unit: an empty dent leaves a gap of one dent.
    fabricProperties.densityTech = 1;
    fabricProperties.reedNumber = 10;
    fabricProperties.reedWidth = 10;
    updateThreadSpacing(0);
    p = buildThreadPositions(0, 6);
    // dent 0: threads 0,1 at 0.25, 0.75 dents; dent 1 empty; dent 2: threads 2..4 at 2 + 1/6, 2.5, 2 + 5/6
    const float dents[] = {0.25f, 0.75f, 2 + 1 / 6.0f, 2.5f, 2 + 5 / 6.0f, 3.25f};
    for (int t = 0; t < 6; ++t) EXPECT_NEAR(p[size_t(t)], dents[t] / 10, 1e-6) << t;
    // Without an empty dent positions add up group by group.
    setSpacingText(0, "2 1");
    updateThreadSpacing(0);
    p = buildThreadPositions(0, 4);
    const float added[] = {0.25f, 0.75f, 1.75f, 2.25f};  // + 1/2, + 1 (group of one), + 1/2
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(p[size_t(t)], added[t] / 10, 1e-6) << t;
}

TEST(ThreadPixelTable, LengthForExtent) {
    const struct {
        int extent, length;
    } cases[] = {{100, 8192}, {1, 64}, {65533, 1 << 21}, {34952, 1 << 21}, {34, 2048}};
    for (const auto &c : cases) EXPECT_EQ(threadTableLengthFor(c.extent), c.length) << c.extent;
}

// Four ends at density 10: centre of end t = (10 t + 5) / 10 = t + 0.5, lanes
// of width 1. Ends 0, 2, 3 have thickness 10 (body half-width 10 / 20 = 0.5,
// the whole lane), end 1 thickness 5 (half-width 0.25); 15 samples across.
TEST(ThreadPixelTable, HandWorkedEntries) {
    resetSimulationWorld();
    fabricProperties.warpDensity = 10;
    fabricProperties.totalWarpThreads = 4;
    viewExtentMode = 3;  // the warp extent is the fabric's ends
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 10.0f;
        yarnOfColour(k).variation = 0;
        yarnOfColour(k).effectSamples = 15;
    }
    yarnOfColour(1).diameter = 5.0f;
    patternRecords[0].sequence = {0, 1, 0, 0};
    patternRecords[0].threadCount = 4;
    setupThreadPixelTable(0);
    const ThreadPixelTables &t = threadPixelTables[0];
    // E = 4: 60 x 4 = 240 needs 8 bits, m = 256; span = p[4] - p[0] = 4, so
    // entry i lies at x = i / 64 from the left edge of end 0's lane.
    ASSERT_EQ(t.length, 256);
    auto thread = [&](int i) { return int(t.threadEntry[size_t(i)] & 0xFFFF); };
    auto body = [&](int i) { return int(t.threadEntry[size_t(i)] >> 24 & 15); };
    auto lane = [&](int i) { return int(t.threadEntry[size_t(i)] >> 28); };
    // i = 0, x = 0: end 0 (centre 0.5), at the edge of its body (|x - 0.5| is
    // not below 0.5): body 0; its lane runs from the midpoint with end -1
    // (end 3 moved back by 4: -0.5), 0, to 1: lane 0.
    EXPECT_EQ(thread(0), 0);
    EXPECT_EQ(body(0), 0);
    EXPECT_EQ(lane(0), 0);
    // i = 32, x = 0.5, end 0's centre: body trunc(15 x (0 / 10 + 0.5)) + 1 = 8, lane 8.
    EXPECT_EQ(thread(32), 0);
    EXPECT_EQ(body(32), 8);
    EXPECT_EQ(lane(32), 8);
    // i = 48, x = 0.75: body trunc(15 x (2.5 / 10 + 0.5)) + 1 = trunc(11.25) + 1 = 12, lane 12;
    // end 1's body (centre 1.5, half-width 0.25) is not reached: overlap 0.
    EXPECT_EQ(body(48), 12);
    EXPECT_EQ(lane(48), 12);
    EXPECT_EQ(t.threadOverlap[48], 0u);
    // i = 72, x = 1.125: nearer end 1; |x - 1.5| = 0.375 is outside its thin body: 0;
    // lane from 1: trunc(16 x 0.125) = 2. End 0's body: |0.625| >= 0.5: no overlap.
    EXPECT_EQ(thread(72), 1);
    EXPECT_EQ(body(72), 0);
    EXPECT_EQ(lane(72), 2);
    EXPECT_EQ(t.threadOverlap[72], 0u);
    // i = 88, x = 1.375: in end 1's body: trunc(15 x (10 x -0.125 / 5 + 0.5)) + 1 = trunc(3.75) + 1 = 4.
    EXPECT_EQ(body(88), 4);
    // i = 128, x = 2.0: halfway between ends 1 and 2; only a nearer centre advances: end 1.
    EXPECT_EQ(thread(128), 1);
    // i = 176, x = 2.75: end 2, body trunc(15 x (2.5 / 10 + 0.5)) + 1 = 12.
    EXPECT_EQ(thread(176), 2);
    EXPECT_EQ(body(176), 12);
    // The last entry, x = 3.984: end 3, the right edge of its lane, no thread beyond the extent.
    EXPECT_EQ(thread(255), 3);
    EXPECT_EQ(lane(255), 15);
    // Thickness bytes: 4 x thickness / distance to the next centre (1).
    EXPECT_EQ(t.threadThicknessByte[0], 40);
    EXPECT_EQ(t.threadThicknessByte[1], 20);
    EXPECT_EQ(threadTablesRebuilt, 1);
}

TEST(ThreadPixelTable, OverlapOfWideYarnsAndEmptyThreads) {
    resetSimulationWorld();
    fabricProperties.warpDensity = 10;
    fabricProperties.totalWarpThreads = 4;
    viewExtentMode = 3;
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 20.0f;  // half-width 1: each body reaches the neighbours' centres
        yarnOfColour(k).variation = 0;
        yarnOfColour(k).effectSamples = 15;
    }
    setupThreadPixelTable(0);
    const ThreadPixelTables &t = threadPixelTables[0];
    // i = 80: x = 1.25, thread 1 (centre 1.5). Previous thread 0 (centre 0.5):
    // |0.75| < 1: trunc(15 x (7.5 / 20 + 0.5)) + 1 = trunc(13.125) + 1 = 14.
    // Next thread 2 (centre 2.5): |-1.25| >= 1: 0.
    EXPECT_EQ(t.threadEntry[80] & 0xFFFF, 1u);
    EXPECT_EQ(t.threadOverlap[80], 14u);
    // i = 112: x = 1.75, thread 1; next thread 2: x - 2.5 = -0.75:
    // trunc(15 x (-7.5 / 20 + 0.5)) + 1 = trunc(1.875) + 1 = 2 in bits 4..7;
    // previous thread 0: |1.25| >= 1: 0.
    EXPECT_EQ(t.threadOverlap[112], 2u << 4);
    // i = 0: x = 0, thread 0; the thread before it is thread 3 moved back by
    // the span (centre -0.5): trunc(15 x (5 / 20 + 0.5)) + 1 = 12.
    EXPECT_EQ(t.threadEntry[0] & 0xFFFF, 0u);
    EXPECT_EQ(t.threadOverlap[0], 12u);
    // Wide yarns at a close spacing saturate the thickness byte: 4 x 20 / 1 = 80;
    // with equal positions (zero distance) the byte is 255, see the fuzz corpus.
    EXPECT_EQ(t.threadThicknessByte[0], 80);
    // An empty thread (colour 49) has the no-yarn bit and its lane only.
    patternRecords[0].sequence = {0, 49, 0, 0};
    patternRecords[0].threadCount = 4;
    setupThreadPixelTable(0);
    EXPECT_EQ(t.threadEntry[96] & 0xFFFF, 1u);
    EXPECT_TRUE(t.threadEntry[96] & (1u << 23));
    EXPECT_EQ(t.threadEntry[96] >> 24 & 15, 0u);
    EXPECT_EQ(t.threadEntry[96] >> 28, 8u);
}

// An empty dent leaves a gap of one dent: the table's no-yarn entries are
// exactly the dent's place, and the threads beside it keep their whole bodies.
// In the offset view the thread before end 0 no longer reaches into it.
TEST(ThreadPixelTable, EmptyDentAndViewOffset) {
    resetSimulationWorld();
    fabricProperties.densityTech = 1;
    fabricProperties.reedNumber = 10;
    fabricProperties.reedWidth = 10;  // 100 dents, 10 dents per unit
    viewExtentMode = 1;
    for (int k = 0; k < 50; ++k) {
        yarnOfColour(k).diameter = 0.4f;  // half-width 0.02
        yarnOfColour(k).variation = 0;
        yarnOfColour(k).effectSamples = 15;
    }
    setSpacingText(0, "2 0");
    updateThreadSpacing(0);
    ASSERT_EQ(simulationExtent(0), 2);
    setupThreadPixelTable(0);
    const ThreadPixelTables &t = threadPixelTables[0];
    // Ends at 0.025 and 0.075 in dent 0 (0 .. 0.1), dent 1 (0.1 .. 0.2) empty:
    // m = 128 entries over 0.2, the empty dent from entry 64 on.
    ASSERT_EQ(t.length, 128);
    std::set<int> bodies[2];
    for (int i = 0; i < 128; ++i) {
        const uint32_t e = t.threadEntry[size_t(i)];
        EXPECT_EQ(bool(e & (1u << 23)), i >= 64) << i;
        if (const int b = int(e >> 24 & 15); b && !(e & (1u << 23))) bodies[e & 1].insert(b);
    }
    for (int side = 0; side < 2; ++side) {
        ASSERT_FALSE(bodies[side].empty());
        EXPECT_EQ(*bodies[side].begin(), 1) << "end " << side;
        EXPECT_EQ(*bodies[side].rbegin(), 15) << "end " << side;
    }
    // The offset view: wide yarns reach from the last end round into end 0.
    for (int k = 0; k < 50; ++k) yarnOfColour(k).diameter = 4.0f;  // half-width 0.2
    setupThreadPixelTable(0);
    EXPECT_NE(t.threadOverlap[0] & 15, 0u);
    viewThreadOffset = 1;
    setupThreadPixelTable(0);
    EXPECT_EQ(t.threadEntry[0] & 0xFFFF, 0u);
    EXPECT_EQ(t.threadOverlap[0] & 15, 0u);
}

TEST(ThreadPixelTable, ZeroDistanceSaturates) {
    resetSimulationWorld();
    fabricProperties.weftDensity = 10;
    variableDensityOn = 1;
    variableDensityPattern = {0, 1};
    for (double &d : variableDensities) d = 0;  // every density out of range: no advance
    for (int k = 0; k < 50; ++k) yarnOfColour(k).diameter = 5.0f;
    fabricProperties.totalWarpThreads = 10;
    viewExtentMode = 1;
    setWeaveRows({"1.", ".1"});
    setupThreadPixelTable(1);
    // No crash, the thickness byte of a zero distance is 255.
    ASSERT_GT(threadPixelTables[1].length, 0);
    EXPECT_EQ(threadPixelTables[1].threadThicknessByte[0], 255);
}

// The setup's inkjet compensation draws dark single-step yarns thinner and
// light ones thicker, by their print grey value; 0 leaves every yarn alone.
TEST(YarnSimThickness, InkjetCompensation) {
    resetSimulationWorld();
    if (!ThreadColorTable) {
        ASSERT_TRUE(makeThreadColourTables());
    }
    const struct {
        int colour, grey, steps;
        float thickness;  // with 20 %
    } cases[] = {
        {3, 0, 1, 8.0f},      // black: 10 x (100 - 20) / 100
        {4, 255, 1, 11.963636f},  // white, grey 254: 10 x (100 + 20 x 54 / 55) / 100
        {5, 128, 1, 10.0f},   // mid grey: unchanged
        {6, 0, 2, 10.0f},     // two colour steps: unchanged
        {7, 33, 1, 9.2f},     // 10 x (100 - 20 x 22 / 55) / 100
    };
    for (const auto &c : cases) {
        ColorEntry &e = ThreadColorTable[c.colour];
        e.printR = e.printG = e.printB = uint8_t(c.grey);
        yarnOfColour(c.colour).diameter = 10.0f;
        yarnOfColour(c.colour).colorSteps = uint8_t(c.steps);
    }
    setupValues[SK_INKJET_COMPENSATION].i[0] = 0;
    for (const auto &c : cases) EXPECT_FLOAT_EQ(yarnSimThickness(c.colour), 10.0f) << c.colour;
    setupValues[SK_INKJET_COMPENSATION].i[0] = 20;
    for (const auto &c : cases) EXPECT_NEAR(yarnSimThickness(c.colour), c.thickness, 1e-4) << c.colour;
    setupValues[SK_INKJET_COMPENSATION].i[0] = 0;
    for (const auto &c : cases) yarnOfColour(c.colour).colorSteps = 1;
}

// The child of the out-of-memory test: exits 0 when message 41 was shown
// and the tables are gone.
[[noreturn]] void buildTablesWithoutMemory() {
    static std::string shown;
    spacingErrorServices.message = [](int n) -> const char * { return n == 41 ? "Not enough memory" : "?"; };
    spacingErrorServices.showError = [](const char *t) { shown = t; };
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t have = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit limit{have + (4u << 20), have + (4u << 20)};
    if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    setupThreadPixelTable(0);
    const bool gone = threadPixelTables[0].length == 0 && threadPixelTables[0].threadEntry.empty();
    std::_Exit(shown == "Not enough memory" && gone ? 0 : 1);
}

// Tables that cannot be allocated: the out-of-memory message (41) goes to
// the error box, the tables are gone and nothing crashes. The child's
// address space is held to a little more than it has, so that the 8 MB
// tables of 65533 ends cannot be had.
TEST(ThreadPixelTable, OutOfMemoryShowsTheMessage) {
    resetSimulationWorld();
    fabricProperties.warpDensity = 10;
    fabricProperties.totalWarpThreads = 65533;
    viewExtentMode = 3;
    for (int k = 0; k < 50; ++k) yarnOfColour(k).diameter = 5.0f;
    threadPixelTables[0] = ThreadPixelTables();
    EXPECT_EXIT(buildTablesWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
