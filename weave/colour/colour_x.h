// The X side of the colour tables: widget colours from colour entries and
// the graphics contexts of the views.
#pragma once

#include <X11/Intrinsic.h>

// A widget's background from the window-background setting (matched).
void paintWidgetBackground(Widget w);
// Background = the pixel of rgb; foreground white or black by its grey value.
void setWidgetColorsFromRGB(Widget w, const int rgb[3]);
// Background and foreground from two triples.
void setWidgetColorsFromRGBs(Widget w, const int background[3], const int foreground[3]);

// The colour swatches of the colour editor's settings (window background,
// pointer cursor, weave background and the two weave grids); the colour
// windows register them when they are made (null: not made yet).
constexpr int kColourSwatches = 5;
extern Widget colourSwatchWidgets[kColourSwatches];
// Colours the swatches that exist with the five triples.
void colourSwatches(const int rgb[kColourSwatches][3]);

// Nine graphics contexts of the views; the fifth draws lines of width 0.
// Their foregrounds are the pixels of interface colour entries (viewGCColors).
constexpr int kViewGCs = 9;
extern GC viewGCs[kViewGCs];
extern const int viewGCColors[kViewGCs];
// The pixel of mid grey 128 128 128.
extern unsigned long midGreyPixel;
void makeViewGCs(Display *dpy, Drawable d);

// Wc callback: blanket mode 0 off, 1 switched sections, 2 all sections; a
// toggle becomes the only one set among its siblings.
void selectBlanketCB(Widget w, XtPointer clientData, XtPointer callData);
