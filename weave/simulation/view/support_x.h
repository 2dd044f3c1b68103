// The X side of the simulation support operations.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>

// The program's Xft drawing context, made on the first call (display,
// visual and colormap of the program) and later switched to `d` when it
// differs.
XftDraw *setXftDrawable(Drawable d);
// The two mode buttons of the main window (slots 330 and 332) take the
// marker colour; a slot that is empty or not a button is left alone.
void updateModeButtonColors();
// Wc callback of the fabric-data fields: the refresh they start (the warp
// and weft spacing fields re-read their side's spacing).
void consumptionCB(Widget w, XtPointer client, XtPointer call);
// The thread colour of weave cell (end, pick) under the pointer (either may
// be -1, as weaveCellColour) becomes the current colour, and the colour
// selector shows it. Nothing happens when both are missing.
void pickColorFromWeaveCell(int end, int pick);
