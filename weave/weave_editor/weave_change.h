// The weave change step and the editor redraw (the change propagation of the
// weave editor). This first share fits the matrices to the thread counts,
// keeps the draft fields (draftVisible, minShafts, shaftsWanted) and asks the
// window to repaint; the fields, views and companion windows come with the
// weave editor window.
#pragma once

// Mode 0 after a change of the weave or its size; any other mode refreshes
// fields and views only.
void weaveChanged(int mode);
// Set by every change of the weave; the simulation's table builds clear it.
extern int weaveChangedFlag;
void redrawWeaveEditor();
// Raises shaftsWanted to minShafts and shows spin entry 32's range
// minShafts..100 when minShafts is below 100.
void updateShaftsWantedRange();
