// What the folder scan and the icon cache call of the fabric browser window.
// These are the least the program needs until the window is built: no window,
// nothing drawn. The window's module gives the real definitions.
__attribute__((weak)) int fabricBrowseDisplay = 421;  // BROWSE_FABRIC_DISPLAY=
__attribute__((weak)) int fabricBrowserWindowOpen() { return 0; }
__attribute__((weak)) void initFabricBrowserColors() {}
__attribute__((weak)) void highlightFabricCursor(int) {}
// Draws the progress figure (two lines in a 120 x 120 box at the top left,
// the view cleared first when asked); 0 when there is no window.
__attribute__((weak)) int drawFabricScanProgress(const char *, const char *, int) { return 0; }
