// The pattern editor's window (window 1: the warp and weft pattern fields,
// their mirror menus, undo buttons, separator fields and restart toggles, the
// fields of the level kinds) and the recolour tool (window 30). The widgets
// come from the resource file (weave.colour); this side reads and writes them
// for the pattern records' logic (patterns.h).
#pragma once

#include <X11/Intrinsic.h>

// Hands the pattern records' logic the window's fields, messages and
// commands; the program's start-up calls it (without it the logic keeps its
// texts and settings to itself, as in the tools).
void installPatternFieldHooks();
// The kind's text field (slots 262, 263, 213, 241, ...); kind 14 gives
// scratchPatternField.
Widget patternTextField(int kind);
extern Widget scratchPatternField;
// (lines + 1) x line height, at most three quarters of the display.
void setPatternFieldHeight(Widget field);
// Focus side := side, the selected thread := thread mod the side's length,
// action 35, window 1 raised and the field's cursor put on the thread.
void selectPatternThread(int side, int thread);
// Highlights every letter of colour (warp below 25, else weft) in its field;
// -1 only removes the previous highlight.
void highlightPatternColor(int colour);
void updatePatternInfoLabel();
// Wc callbacks of the editor (applyPatternCB: patterns.h).
void selectPatternTypeCB(Widget w, XtPointer clientData, XtPointer callData);
