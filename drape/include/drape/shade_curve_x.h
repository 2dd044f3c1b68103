// mantel's shade curve editor on the screen: the drawing area (widget 9) in
// its frame (widget 8), its drawing and the mouse handlers the interaction
// modes install on it (src/shade_curve_x.cpp).
#pragma once

#include <X11/Intrinsic.h>

void exposeGammaCB(Widget, XtPointer, XtPointer);
void shadeCurveMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void shadeCurveButtonEH(Widget, XtPointer, XEvent *, Boolean *);
// The frame shown when a region is selected whose current map is a texture
// or a hole and the mode is neither 0 nor 1; hidden otherwise.
void showShadeCurveEditor();
// The curve editor's grabbed handle (-1 none) and the selected one.
int shadeCurveGrabbed();
