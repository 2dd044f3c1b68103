// The state of the fabric view that the simulation geometry reads. The view
// (its window, zoom and extent commands) changes these; the values below are
// the ones the program starts with.
#pragma once

#include <cstdint>

extern int viewKind;               // 9 at start
extern int viewZoom;               // 1
extern int viewZoomThousandths;    // 1000: the simulation zoom in thousandths
extern int simulationShown;        // the simulation (not the weave plan) is drawn
// The weave views' simulation switch: while the fabric view shows the
// simulated cloth, colour weave pictures are drawn as simulated cloth too.
int weaveViewSimulationOn();
extern int colouredWeaveFlag;      // 1
extern int weavePlanViewFlag;      // 0
extern int viewRedrawSuspended;    // batch work: no table rebuild, no redraw
extern int viewThreadOffset;       // threads shown before the first repeat
extern int viewExtentMode;         // 1 repeat, 2 weft to the fabric ends, 3 warp to the ends
extern int viewFitToWindow;

// Set when the fabric differs from its file.
extern uint8_t fabricModified;
void setFabricModified(int flag);
// Set by the view: shows the flag (the indicator square, the pointer cursor).
extern void (*fabricModifiedShown)(int flag);
// Called when the fabric is declared unchanged (opened, saved, started):
// what it holds now is what "unsaved work" is measured against.
extern void (*fabricSavedStateTaken)();
// Whether the fabric differs from what was opened or saved (null: the flag
// is all that is known).
extern int (*fabricDiffersFromSaved)();
// After an undo or redo: a fabric back at what was opened or saved is no
// longer marked changed, unless something that undo does not take back
// changed too (a field typed, a colour chosen: whatever marked the fabric
// changed outside the weave operations).
void settleFabricModified();
// Weave operations under way (their changes are the undo history's).
extern int weaveOperationDepth;

// Puts every value above back to its start value (tests, fabric reset).
void resetViewState();
