// The cheaper refresh after a change of the weave alone (a file of its own,
// so that a test may keep its own double of it).
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"

#include "simulation/render/renderer.h"
#include "weave_editor/weave_state.h"

#include "shell/module_calls.h"
#include "shell/quillo.h"

void redisplayAfterWeaveChange() {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    if (!simulationShown || int(SimulationQuality) < liveRedrawQualityLimit)
        redisplayAll();
    else if (windowMapped[3])
        exposeDoubleCB(topLevel, const_cast<char *>("2"), nullptr);
    if (isLiveWeaveAssignOn()) applyToWeaveCB(topLevel, const_cast<char *>("70"), nullptr);
}

