#include "simulation/view/view_state.h"

int viewKind = 9;
int viewZoom = 1;
int viewZoomThousandths = 1000;
int simulationShown = 0;
int colouredWeaveFlag = 1;
int weavePlanViewFlag = 0;
int viewRedrawSuspended = 0;
int viewThreadOffset = 0;
int viewExtentMode = 0;
int viewFitToWindow = 0;
uint8_t fabricModified = 0;

void (*fabricModifiedShown)(int flag) = nullptr;
void (*fabricSavedStateTaken)() = nullptr;
int (*fabricDiffersFromSaved)() = nullptr;
int weaveOperationDepth = 0;

namespace {
// Changes since the fabric was opened or saved that no undo takes back.
int changesOutsideUndo = 0;
}  // namespace

void settleFabricModified() {
    if (fabricModified && changesOutsideUndo == 0 && fabricDiffersFromSaved && !fabricDiffersFromSaved())
        setFabricModified(0);
}

void setFabricModified(int flag) {
    fabricModified = flag ? 1 : 0;
    if (!fabricModified) {
        changesOutsideUndo = 0;
        if (fabricSavedStateTaken) fabricSavedStateTaken();
    } else if (weaveOperationDepth == 0) {
        ++changesOutsideUndo;
    }
    if (fabricModifiedShown) fabricModifiedShown(fabricModified);
}

void resetViewState() {
    viewKind = 9;
    viewZoom = 1;
    viewZoomThousandths = 1000;
    simulationShown = 0;
    colouredWeaveFlag = 1;
    weavePlanViewFlag = 0;
    viewRedrawSuspended = 0;
    viewThreadOffset = 0;
    viewExtentMode = 0;
    viewFitToWindow = 0;
    fabricModified = 0;
}
