#include "simulation/render/support.h"

#include "fabric/fabric_state.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include "shell/setupkeys.h"
#include "simulation/report/consumption.h"

#include <cmath>

void setRedrawSuspended(int on) { viewRedrawSuspended = on ? 1 : 0; }
int isRedrawSuspended() { return viewRedrawSuspended; }

namespace {
// The bits of the setup that count a percentage on the finished length.
int invertPercentageBits() { return setupInt(SK_INVERT_PERCENTAGE); }

// 100 / (100 - x) for a finished-length percentage; 1 when that has no
// finite positive value.
double finishedFactor(double x) {
    const double d = 100.0 - x;
    if (!(d > 0.0)) return 1.0;
    const double f = 100.0 / d;
    return std::isfinite(f) ? f : 1.0;
}
double loomFactor(double x) {
    const double f = (100.0 + x) / 100.0;
    return std::isfinite(f) ? f : 1.0;
}
}  // namespace

double weavingShrinkageFactor() {
    const double x = fabricProperties.weavingShrinkage;
    return (invertPercentageBits() & 0x10) ? finishedFactor(x) : loomFactor(x);
}
double takeUpFactor() {
    const double x = fabricProperties.weavingShrinkage;
    return (setupInt(SK_INVERT_PERCENTAGE) & 0x10) ? finishedFactor(x) : loomFactor(x);
}
ConsumptionInputs consumptionInputs;
double secondWeftDensity() { return consumptionInputs.loomWeftDensity; }

double finishingShrinkageFactor() {
    const double x = fabricProperties.finishingShrinkage;
    return (invertPercentageBits() & 0x20) ? finishedFactor(x) : loomFactor(x);
}
double inverseFinishingShrinkageFactor() {
    const double x = fabricProperties.finishingShrinkage;
    if (invertPercentageBits() & 0x20) {
        const double d = x + 100.0;
        return d > 0.0 && std::isfinite(100.0 / d) ? 100.0 / d : 1.0;
    }
    const double f = (100.0 - x) / 100.0;
    return std::isfinite(f) ? f : 1.0;
}
double finishingWeightFactor() {
    const double x = double(fabricProperties.finishingShrinkage) + fabricProperties.finishingWeightChange;
    return (invertPercentageBits() & 0x20) ? finishedFactor(x) : loomFactor(x);
}

#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"

#include <algorithm>
#include <string>

double minimumDensity = 0.1, maximumDensity = 100000;

namespace {
double lastWarpDensity = -1, lastWeftDensity = -1;
}

void (*unitFieldReader)(int field) = nullptr;

void readVariableDensityFields() {
    if (!unitFieldReader) return;
    bool used[9] = {};
    for (uint8_t v : variableDensityPattern) used[v % 9] = true;
    for (int i = 0; i < 9; ++i)
        if (used[i]) unitFieldReader(10 + i);
    unitFieldReader(30);
}

double meanVariableWeftDensity() {
    readVariableDensityFields();
    const size_t len = variableDensityPattern.size();
    if (len == 0) return fabricProperties.weftDensity;
    double inv[9] = {};
    for (int i = 0; i < 9; ++i)
        if (variableDensities[i] > 0.001 && variableDensities[i] < 100000) inv[i] = 1.0 / variableDensities[i];
    const ThreadPositionRecord &weft = threadPositions[1];
    double sum = 0;
    if (weft.singleGroupOne()) {
        for (size_t p = 0; p < len; ++p) sum += inv[variableDensityPattern[p] % 9];
    } else {
        // The picks that start a group, past the weave's picks too.
        for (size_t p = 0; p < len; ++p)
            if (weft.positionInGroup(int(p)) == 0) sum += inv[variableDensityPattern[p] % 9];
    }
    // No density in range: the same floor in both cases.
    return double(len) / std::max(sum, 0.00001);
}

void (*showTechnicalDensities)() = nullptr;

void updateTechnicalDensities() {
    if (!fabricProperties.densityTech) return;
    double warp = 10.0 * threadPositions[0].threadDensity;
    fabricProperties.warpDensity = std::clamp(warp, minimumDensity, maximumDensity);
    const double base = variableDensityOn ? meanVariableWeftDensity() : double(threadPositions[1].threadDensity);
    double weft = std::min(maximumDensity, 10.0 * base * finishingShrinkageFactor());
    if (!(weft >= minimumDensity)) weft = minimumDensity;
    fabricProperties.weftDensity = weft;
    if (std::fabs(fabricProperties.warpDensity - lastWarpDensity) > 0.01 ||
        std::fabs(fabricProperties.weftDensity - lastWeftDensity) > 0.01)
        setFabricModified(1);
    lastWarpDensity = fabricProperties.warpDensity;
    lastWeftDensity = fabricProperties.weftDensity;
    if (showTechnicalDensities) showTechnicalDensities();
}

int weaveCellColour(int end, int pick) {
    if (end < 0 && pick < 0) return -1;
    const BitMatrix &w = weaveState.weave;
    int side;
    if (end >= 0 && pick >= 0 && w.bits && w.width > 0 && w.height > 0)
        side = getMatrixBit(&w, end % w.width, pick % w.height) ? 0 : 1;
    else
        side = end >= 0 ? 0 : 1;
    return threadColourOf(side, side == 0 ? end : pick);
}

void prepareAllYarns(int withTables) {
    for (int k = 0; k < kThreadColors; ++k) prepareYarnForSimulation(k);
    if (simulationShown && withTables) {
        setupThreadPixelTable(0);
        setupThreadPixelTable(1);
    }
}

const char *yarnColourLabel(int colour) {
    static std::string label;
    label.clear();
    if (colour < 0 || colour >= kYarnRecords) return label.c_str();
    const YarnRecord &y = yarnOfColour(colour);
    if (y.name) label = y.name;
    const char *second = y.colorName && *y.colorName ? y.colorName : nullptr;
    if (!second && colour < kThreadColors && ThreadColorTable) second = ThreadColorTable[colour].name;
    if (second && *second) {
        if (!label.empty()) label += ' ';
        label += second;
    }
    return label.c_str();
}

std::vector<uint8_t> crossSectionLayers[2];
int crossSectionLayerSizes[2] = {0, 0};

void clearViewBuffers() {
    for (int s = 0; s < 2; ++s) {
        crossSectionLayers[s].clear();
        crossSectionLayers[s].shrink_to_fit();
        crossSectionLayerSizes[s] = 0;
        // The layers the cross-section window draws from.
        crossSectionLayerArrays[s] = CrossSectionLayers();
    }
}

void (*fabricDefaultWidgets)() = nullptr;

void initFabricDefaults() {
    viewKind = 9;
    fabricProperties.totalWarpThreads = 6000;
    fabricProperties.reedNumber = 16.0;
    fabricProperties.reedWidth = 160.0;
    fabricProperties.selvedgeDents = 0;
    fabricProperties.widthInReed = fabricProperties.selvedgeDents / fabricProperties.reedNumber * 2 + 170.0;
    minimumDensity = 0.1;
    maximumDensity = 100000;
    // The level values: weft densities 25..225, loom speeds 100..500 and
    // pile heights of 5 mm (warp tensions stay 0).
    for (int i = 0; i < 9; ++i) {
        variableDensities[i] = 25.0 * (i + 1);
        fabricProperties.varLoomSpeedValues[i] = 100 + 50 * i;
        fabricProperties.varPileHeightValues[i] = 5.0f;
    }
    variableDensityPattern.clear();
    colouredWeaveFlag = 1;
    simulationShown = 0;
    weavePlanViewFlag = 0;
    // No pick grouping: the weft is one group of 1 until its spacing says
    // otherwise.
    weftGroupsFlag = 0;
    // The yarns: count, size factor, price and twist, one colour step of
    // quantity 1, and the one-valued choices.
    for (int k = 0; k < kYarnRecords; ++k) {
        YarnRecord &y = yarnOfColour(k);
        y.count = 26.0f;
        y.diameterFactor = 18.0f;
        y.price = 1.0f;
        y.twist = 300.0f;
        for (uint8_t &q : y.stepQuantities) q = 1;
        y.colorSteps = 1;
        y.effectLength = 1;
        y.plies = 1;
        y.fibreCount = 1;
        y.hairProbability = 1;
    }
    // The pattern records: one run each (the warp's colour 0, one thread),
    // section maps 0..24 then random colours 0..15, colour 0 in use.
    initPatternRecords();
    PatternRecord &warp = patternRecords[0];
    warp.runLengths.assign(1, 1);
    warp.runColors.assign(1, 0);
    warp.sectionCount = 1;
    warp.sectionLength = 176;
    for (int i = 0; i < 25; ++i) warp.sectionActive[i] = i == 0;
    // The widgets: the two spin entries and the labels. The rulers' press
    // handler on the view's parent is not installed here: the first layout
    // installs it once with those of the rulers and the corner, and a second
    // copy would run every press on the parent twice.
    if (fabricDefaultWidgets) fabricDefaultWidgets();
}
