// mantel's display colours on the screen: the colour-selection dialog
// (widget 97), the display colours' buttons and the custom colour (widget
// 103) (src/display_colours_x.cpp).
#pragma once

#include <X11/Intrinsic.h>

// The button's background becomes the colour, its text white or black by
// the colour's luminance.
void contrastingLabel(Widget button, const int *rgb);
// The custom colour's text on widget 103.
void showCustomColourText();

// The display colours onto their buttons, into the region GCs too (setGCs),
// the view rendered again (redraw).
void applyDisplayColours(int setGCs, int redraw);
void customizeColSelCB(Widget, XtPointer, XtPointer);
