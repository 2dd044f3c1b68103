// The X handles every drawing part of the Motif programs uses, filled once at
// start-up from the top-level shell.
#pragma once
#include <X11/Xlib.h>

struct DisplayGlobals {
    Display *display = nullptr;
    int screen = 0;
    Visual *visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Colormap colormap = 0;
    Window root = 0;
    unsigned long blackPixel = 0;
    unsigned long whitePixel = 1;
    int screenWidth = 1280;   // the largest root size seen
    int screenHeight = 1024;
    int dpiX = 1000;          // dots per inch times 1000; 1000 in both: measure
    int dpiY = 1000;
};
extern DisplayGlobals displayGlobals;

// Fills displayGlobals from the display's default screen; measures the screen
// resolution when both dpi values are 1000.
void fillDisplayGlobals(Display *dpy);
