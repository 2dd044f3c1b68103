// Drawing an effect table magnified (Xlib only; the editor's window and the
// benchmarks call it).
#pragma once

#include <X11/Xlib.h>

#include "fabric_common/color_entry.h"

// The pixel of sample value v (0 a gap) of thread colour `colour` in a view
// mode: 0 its band and step, 1 the step alone, 2 the band as a grey.
unsigned long effectValuePixel(int v, int colour, int viewMode);
// The visible columns of the table from entry `scroll` on, `zoom` pixels a
// cell, samples 1..15 under `top` (warp yarns from the last entry back,
// weft yarns addressed from the other end).
void drawEffectTable(Display *dpy, Drawable d, GC gc, YarnRecord &yarn, int colour, int viewMode, int width, int zoom,
                     int scroll, int top);
