/*
 * Shared fixture code that puts the simulation's global state into a known condition, so that
 * tests in one process do not see each other's leftovers. A test resets the world first and then
 * sets its own weave, because the reset replaces the weave with a 2 x 2 one. Setting rows changes
 * only the matrix and its two sizes; tables derived from the weave have to be prepared afterwards
 * by the caller.
 */
#include "sim_test_support.h"

#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "shell/setupkeys.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

void resetSimulationWorld() {
    for (auto &r : threadPositions) r = ThreadPositionRecord();
    for (int s = 0; s < 4; ++s) setSpacingText(s, "");
    fabricProperties = FabricProperties();
    fabricProperties.warpDensity = 20;
    fabricProperties.weftDensity = 20;
    for (auto &p : patternRecords) p = PatternRecord();
    // The side repeats a former fabric's redisplay left: the pattern's own
    // thread counts stand for them until the next redisplay works them out.
    warpRepeat = weftRepeat = 0;
    for (int k = 0; k < 52; ++k) {
        yarnOfColour(k).hairLength = 0;
        yarnOfColour(k).hairProbability = 0;
    }
    resetViewState();
    threadPixelTables[0] = threadPixelTables[1] = ThreadPixelTables();
    threadTablesRebuilt = 0;
    resetGeometryCaches();
    resetFloatTables();
    variableDensityOn = 0;
    // Nine steps of 25: 25, 50, up to 225.
    for (int i = 0; i < 9; ++i) variableDensities[i] = 25.0 * (i + 1);
    variableDensityPattern.clear();
    setupValues[SK_INVERT_PERCENTAGE].i[0] = 0;
    spacingErrorCount = 0;
    firstSpacingErrorPosition = firstSpacingErrorSide = -1;
    pendingSpacingSide = -1;
    spacingTextCursor = pendingRulerCursor = -1;
    // Drops handlers an earlier test installed, which would otherwise still receive later errors.
    spacingErrorServices = SpacingErrorServices();
    ProcessCount = 1;
    failForks = 0;
    forkedChildren = 0;
    weaveState.ends = weaveState.picks = 2;
    weaveState.weave = BitMatrix();
    allocMatrix(&weaveState.weave, 2, 2);
}

void resetSettingsToFreshStart() {
    for (SetupValue &v : setupValues) {
        for (int &n : v.i) n = 0;
        for (double &r : v.r) r = 0;
        free(v.s);
        // Cleared after the free, so a second reset frees null, which does nothing.
        v.s = nullptr;
        v.path.clear();
    }
}

void setWeaveRows(const std::vector<std::string> &rows) {
    // The first row sets the width: later rows must be at least as long, as the indexing below is
    // unchecked.
    const int h = int(rows.size()), w = h ? int(rows[0].size()) : 0;
    weaveState.weave = BitMatrix();
    // A failure here returns from this function only; the calling test runs on.
    ASSERT_TRUE(allocMatrix(&weaveState.weave, w, h));
    weaveState.ends = w;
    weaveState.picks = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setMatrixBit(&weaveState.weave, x, y, rows[size_t(y)][size_t(x)] == '1');
}
