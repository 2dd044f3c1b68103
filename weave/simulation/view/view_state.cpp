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
int weaveOperationDepth = 0;
uint64_t weaveHistoryState = 0;

namespace {
// Changes since the fabric was opened or saved that no undo takes back.
int changesOutsideUndo = 0;
FabricSavedMark savedMark;
uint64_t lastHistoryState = 0;
}  // namespace

uint64_t nextWeaveHistoryState() { return ++lastHistoryState; }

FabricSavedMark fabricSavedMark() { return savedMark; }

void setFabricSavedMark(const FabricSavedMark &mark) { savedMark = mark; }

void countChangeOutsideUndo() { ++changesOutsideUndo; }

void markChangeOutsideUndo() {
    const uint8_t before = fabricModified;
    fabricModified = 1;
    ++changesOutsideUndo;
    if (!before && fabricModifiedShown) fabricModifiedShown(1);
}

void settleFabricModified() {
    if (!savedMark.known) return;
    const bool atSaved = weaveHistoryState == savedMark.historyState;
    if (fabricModified && atSaved && changesOutsideUndo == 0)
        setFabricModified(0);
    // Mended: an undo past the state opened or saved, or a redo after an
    // undo back to it, left the mark off, so Quit and the next open asked
    // nothing and the change could be lost without a word. The fabric
    // differs from its file again: marked.
    else if (!fabricModified && !atSaved)
        setFabricModified(1);
}

void setFabricModified(int flag) {
    fabricModified = flag ? 1 : 0;
    if (!fabricModified) {
        changesOutsideUndo = 0;
        savedMark = {true, weaveHistoryState};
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
