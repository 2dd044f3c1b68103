// mantel's display colours and shade curve on the screen: what the main
// window and the tests call besides the Wc callbacks of pending.h.
#pragma once

#include <X11/Intrinsic.h>

// The button's background becomes the colour, its text white or black by
// the colour's luminance.
void contrastingLabel(Widget button, const int *rgb);
// The custom colour's text on widget 103.
void showCustomColourText();
// The curve editor's grabbed handle (-1 none) and the selected one.
int shadeCurveGrabbed();
