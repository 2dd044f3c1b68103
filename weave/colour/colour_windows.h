// Calls into the colour windows (colour table window and colour editor)
// that the colour tables make: they count, and run the window's hooks once
// the window is linked.
#pragma once

#include "weave_editor/xt_types.h"

// Recolours the pointer cursors after the current colour changed.
void updateMouseCursorCB(Widget w, XtPointer clientData, XtPointer callData);
// Labels the three colour-editor fields by the colour model.
void setColorModelLabels();

extern int mouseCursorUpdates;
// Set by the colour table window once it is linked: recolour the cursors and
// label the editor's fields (null: counting only).
extern void (*mouseCursorHook)();
extern void (*colorModelLabelHook)();
extern int colorModelLabelCalls;
