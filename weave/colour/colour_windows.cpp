#include "colour/colour_windows.h"

#include "colour/yarn_prep.h"

int mouseCursorUpdates = 0;
int colorModelLabelCalls = 0;

void updateMouseCursorCB(Widget, XtPointer, XtPointer) { ++mouseCursorUpdates; }
void setColorModelLabels() { ++colorModelLabelCalls; }
void initYarnDialog() { buildYarnShadeMaps(); }
