#include "fabric/fabric_reset.h"

#include <cmath>

#include "fabric/fabric_state.h"
#include "fabric/weave_file.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/xt_types.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer call);

int resetViewOnLoad = 0;
int defaultZoomLevel = 1;

int zoomOfLevel(int level, int current) {
    if (level >= 1) return level * 1000;
    if (level < 0) return 1000 / -level;
    return current;
}

int zoomChoiceOfLevel(int level) {
    if (level > 1) return level + 19;
    if (level < 0) return level + 21;
    return -1;
}

int computeDents(double widthInReed, double reedNumber) {
    const double v = widthInReed * reedNumber + 0.5;
    if (!(v >= 50)) return 50;
    if (v > 65533) return 65533;
    return int(v);
}

void deriveFabricProperties() {
    FabricProperties &f = fabricProperties;
    f.dents = computeDents(f.widthInReed, f.reedNumber);
    if (f.selvedgeDents < 0) f.selvedgeDents = 0;
    if (f.selvedgeDents > 65533) f.selvedgeDents = 65533;
}

void showFabricProperties() {
    deriveFabricProperties();
    redisplayAll();
}

void resetFabric(int full) {
    const int suspended = isRedrawSuspended();
    applyToWeaveCB(nullptr, const_cast<char *>("201"), nullptr);
    setRedrawSuspended(1);
    FabricProperties &f = fabricProperties;
    f.selvedgeDents = 0;
    if (fabricReaderSettings.saveSelvedgeInFabric > 0) {
        fabricReaderSettings.selvedgeShaftPos = 1;
        f.selvedgeShaftFromGround = 0;
    }
    weaveState.denting.clear();
    if (full) {
        const FabricProperties defaults;
        f.raisedSize[0] = f.raisedSize[1] = 1;
        f.raisedAmount[0] = f.raisedAmount[1] = 0;
        f.raisedDirection[0] = f.raisedDirection[1] = 1;
        f.weavingShrinkage = f.finishingShrinkage = f.finishingWeightChange = 0;
        f.lossWarp = f.lossWeft = 8.0f;
        f.doubleWeftInsertion = 0;
        f.jacquardWeaveRepeats = 0;
        f.coupeLengthSim = 120;
        f.coupePullSim = defaults.coupePullSim;
        f.coupeCutoffSim = defaults.coupeCutoffSim;
        f.coupeAngleSim = defaults.coupeAngleSim;
        f.coupeProbabilitySim = defaults.coupeProbabilitySim;
        f.coupeTypeSim = 2;
        f.coupeSim = 0;
        f.commercialRepeat[0] = f.commercialRepeat[1] = 0;
        f.regulatorInGround = 0;
        f.jacquardDivision[0] = f.jacquardDivision[1] = 1;
        f.numberOfFabrics = 1;
        f.oneRepeatSim = 0;
        const int keep = fabricReaderSettings.saveSelvedgeInFabric;
        if (keep > 0) {
            freeWeaveEntry(&loomWeaves[0]);
            if (keep >= 2) freeWeaveEntry(&loomWeaves[5]);
            if (keep >= 3) freeWeaveEntry(&loomWeaves[10]);
        }
    }
    setRedrawSuspended(suspended);
    if (full && resetViewOnLoad) f.viewZoom = zoomOfLevel(defaultZoomLevel, f.viewZoom);
}
