/*
 * Copies the properties of a display's default screen into one shared record, which the drawing
 * and window helpers read instead of asking the server. The display must be open.
 */
#include "motifc/xglobals.h"

DisplayGlobals displayGlobals;

void fillDisplayGlobals(Display *dpy) {
    DisplayGlobals &g = displayGlobals;
    g.display = dpy;
    g.screen = DefaultScreen(dpy);
    g.visual = DefaultVisual(dpy, g.screen);
    g.depth = DefaultDepth(dpy, g.screen);
    g.gc = DefaultGC(dpy, g.screen);
    g.colormap = DefaultColormap(dpy, g.screen);
    g.root = RootWindow(dpy, g.screen);
    g.blackPixel = BlackPixel(dpy, g.screen);
    g.whitePixel = WhitePixel(dpy, g.screen);
    g.screenWidth = DisplayWidth(dpy, g.screen);
    g.screenHeight = DisplayHeight(dpy, g.screen);
    // Resolutions are worked out only while both fields hold 1000, so other values stay. The
    // result is dots per inch times 1000: 1920 pixels over 508 mm give 96000.
    if (g.dpiX == 1000 && g.dpiY == 1000) {
        int mmW = DisplayWidthMM(dpy, g.screen), mmH = DisplayHeightMM(dpy, g.screen);
        if (mmW > 0) g.dpiX = static_cast<int>(static_cast<long long>(g.screenWidth) * 25400 / mmW);
        if (mmH > 0) g.dpiY = static_cast<int>(static_cast<long long>(g.screenHeight) * 25400 / mmH);
    }
}
