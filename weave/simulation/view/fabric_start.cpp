/*
 * Prepares the fabric model before its first render and brings it up to date after a load. No
 * window is needed: what depends on one arrives as a widget or an optional hook. startFabricModel
 * also fills the quality settings that the view code shares, liveRedrawQualityLimit and
 * highQualitySimulationBits.
 */
#include "simulation/view/fabric_start.h"

#include "colour/colour_start.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/variants.h"
#include "colour/yarn_prep.h"
#include "shell/module_calls.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/simulation_state.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"

#include "qbase/random.h"

// The colourway count (the shell's services).
int variantCount(int which);

bool startFabricModel() {
    // Tables that exist are kept, so a repeated call is fine here; a failure leaves before the
    // random state or the settings are touched.
    if (!ThreadColorTable && !makeThreadColourTables()) return false;
    // Under the render test seed the table is made anew from the seed, before
    // anything is rendered; otherwise the start-up's table stays.
    if (renderTestSeedOn) {
        qbase::seedRandom(renderTestSeed);
        fillIrregularityTable();
    } else if (!irregularityTableFilled) {
        fillIrregularityTable();
    }
    buildYarnShadeMaps();
    liveRedrawQualityLimit = setupInt(SK_INSTANT_SIMULATION);
    highQualitySimulationBits = setupInt(SK_HIGH_QUALITY_SIMULATION);
    initFabricDefaults();
    return true;
}

void refreshFabricModel(const FabricModelRefresh &window) {
    // With a single colourway there is nothing to switch, so the current colours stay.
    if (variantCount(0) > 1) loadColorsFromVariant();
    if (simulationShown && simulationQualitySwitch(0)) buildFloatTablesForked();
    if (window.readDataFields) window.readDataFields();
    applyPatternCB(window.patternWidget, const_cast<char *>("4"), nullptr);
    prepareShadedColors(1);
    if (window.centreWindows) window.centreWindows();
    reapplyActivePatterns();
    updateFloatTables();
}
