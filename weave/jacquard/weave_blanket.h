// The weave blanket (conversion type 9) and the colour fill from the weave
// browser. makeWeaveBlanket is declared with the other kernels in
// conversion.h.
#pragma once

#include <string>

#include "jacquard/header_footer.h"

struct WeaveBlanketGeometry {
    int cellWidth = 1, cellHeight = 1, cellColumns = 1, cellRows = 1;
};
// Cells of X ends and Y picks divided `across` x `down` (each 1..99).
WeaveBlanketGeometry weaveBlanketGeometry(int X, int Y, int across, int down);
// Picks of the band above the cells: 2t with the title on (0 with it off),
// grown to make Y + band a multiple of a weft pattern of n picks (2..12).
int weaveBlanketBand(int Y, int titleOn, int t, int n);

// The colour positions from the current colour on receive the browser's
// items in display order from its position; the panel is redrawn. Returns
// the number of colours filled.
int assignBrowserWeavesToColors();
// Command 63 of the conversion commands: opens the weave browser on the
// fabric's weave folder when it is not up and fills the colours shortly after.
void browseConversionWeaves();

struct WeaveBrowseState;
// The weave browser whose items the blanket and the fill take (null: none,
// every cell the ground weave).
extern const WeaveBrowseState *(*weaveBlanketBrowser)();
// The window side: whether the weave browser's window is realized, and
// opening it on the fabric's weave folder (null in tests: nothing opened).
extern void (*weaveBlanketOpenBrowser)();
extern int (*weaveBlanketBrowserRealized)();
// Runs assignBrowserWeavesToColors after 100 ms (null: at once).
extern void (*weaveBlanketScheduleAssign)();
// The window side sets the three hooks above.
void installWeaveBlanketHooks();
// The text of captions and title as a one-bit image: renderBlanketText
// unless a test replaces it.
extern LabelImage (*weaveBlanketRenderText)(const std::string &text, int pixelSize, int width);
// The blanket's font: the program's text font family (FONT_XFT=, "Sans"
// when empty) with the bold and italic switches of XFT_STATUS=, at the
// pixel size.
std::string weaveBlanketFontPattern(int pixelSize);
LabelImage renderBlanketText(const std::string &text, int pixelSize, int width);
