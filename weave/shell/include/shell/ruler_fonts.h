// The shell's state for the rulers of the fabric view.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

// What the rulers of the fabric view write and draw with: an Xft font of the
// interface font (opened with the others), the draw object and text colour
// (made with the first ruler drawn), and the rulers' fixed-colour contexts.
struct RulerFonts {
    XftFont *font = nullptr;
    XftDraw *draw = nullptr;
    XftColor colour{};
    bool colourMade = false;
    GC background = nullptr, bar = nullptr, moreBar = nullptr, tick = nullptr, end = nullptr;
};
extern RulerFonts rulerFonts;
// The width the rulers draw across in pixels (0: each ruler's own widget
// size) and the length of their shortest tick.
extern int rulerThickness;
extern int rulerTickUnit;
