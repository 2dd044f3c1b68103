/*
 * Counts each request to recolour the pointer cursors or relabel the editor fields, then passes it
 * to the hook if set.
 */
#include "colour/colour_windows.h"

int mouseCursorUpdates = 0;
int colorModelLabelCalls = 0;

void (*mouseCursorHook)() = nullptr;
void (*colorModelLabelHook)() = nullptr;

void updateMouseCursorCB(Widget, XtPointer, XtPointer) {
    ++mouseCursorUpdates;
    if (mouseCursorHook) mouseCursorHook();
}
void setColorModelLabels() {
    ++colorModelLabelCalls;
    if (colorModelLabelHook) colorModelLabelHook();
}
