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
// Where the fabric stands in the undo history: every undo snapshot gives
// the state after it a number of its own, and undo and redo bring back the
// number of the state they restore (the slots keep both).
extern uint64_t weaveHistoryState;
uint64_t nextWeaveHistoryState();
// What unsaved work is measured against: the history state of the fabric as
// opened, saved or started (taken whenever the flag is cleared).
struct FabricSavedMark {
    bool known = false;
    uint64_t historyState = 0;
};
FabricSavedMark fabricSavedMark();
void setFabricSavedMark(const FabricSavedMark &mark);
// After an undo or redo: a fabric back at what was opened or saved is no
// longer marked changed, unless something that undo does not take back
// changed too (a field typed, a colour chosen: whatever marked the fabric
// changed outside the undo history); one taken away from it is marked.
// The question is answered from the history state and a count, never by
// writing the fabric out: on a design of 4000 x 3000 that took seconds
// after every step.
void settleFabricModified();
// A weave operation that marked the fabric changed without an undo
// snapshot of its own changed something that no undo takes back: the
// operation's dispatcher calls this for it.
void countChangeOutsideUndo();
// Marks a change that no undo takes back (the denting, the thread groups,
// the jacquard assignment): the fabric stays marked until it is saved,
// whatever undo or redo bring back afterwards.
void markChangeOutsideUndo();
// Weave operations under way (their changes are the undo history's).
extern int weaveOperationDepth;

// Puts every value above back to its start value (tests, fabric reset).
void resetViewState();
