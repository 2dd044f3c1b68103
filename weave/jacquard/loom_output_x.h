// What the loom output dialog (loom_output_x.cpp) lends other windows: the
// texts of its views (the loom weaves view, the card preview's rulers and
// the Verdol preview), drawn through one Xft handle pointed at the drawable
// that draws next, and whether its loom weaves view was set up.
#pragma once

#include <X11/Xft/Xft.h>

#include <string>

// Makes the shared handle draw into `d`: the first call creates it on `d`
// (the display's visual and colour map), later calls switch it only when `d`
// differs from the drawable it draws into. Null without a display.
XftDraw *useCardDrawable(Drawable d);
// The drawable the handle draws into (0 before the first call).
Drawable cardDrawable();
// The font of those texts (the program's small screen font, else its normal
// one; null without fonts).
XftFont *cardTextFont();
// Width in pixels of a text in that font.
int cardTextWidth(const std::string &text);
// Draws a text with its baseline at y into `d` in one of the program's Xft
// colours (kXftBlack, kXftRed, ...).
void drawCardText(Drawable d, int x, int y, const std::string &text, int colour);

// Whether the loom weaves view had its first exposure in this run of the
// program (which sets up the dialog's views).
bool loomWeavesViewSetUp();

// Pixels per weave cell of the loom weaves view (1 to 16, 3 at start).
int loomWeavesCellSize();
// Whether the loom weaves view's tooltip is up.
bool loomWeavesTooltipShown();
