// The browsers' common cell drawing: a folder cell, the icon square of a
// cell and an image cell, drawn straight to an X drawable through one shared
// graphics context and one Xft draw.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <string>

struct BrowseImageRecord;

// The drawing resources, made once: pixel values, the graphics context, the
// folder and vector pictures, the fonts' line height.
void initBrowserColours();
// A pixel value of the display: on a 16-bit display 5-6-5, else 8-8-8.
unsigned long pixelOfRGB(int r, int g, int b);
// Exactly one clip rectangle on an Xft draw.
void setXftClipRect(XftDraw *draw, int x, int y, int width, int height);
// The shared Xft draw, bound to d.
XftDraw *setCaptionDrawable(Drawable d);
// The fonts and text colour of the captions (the host's).
void setImageBrowseXftResources(XftFont *normal, XftFont *small, XftColor *colour);
// A text in the small font with its baseline at x, y.
void drawBrowseText(Drawable d, int x, int y, const std::string &text);
// The small font's line height.
int browseCaptionLineHeight();

// One folder cell: the folder picture, the name at the bottom (split into two
// lines when too wide for both fonts), count1 and count2 when above 0, the
// grey frame. No name: the background only.
void drawFolderCell(Drawable d, const char *name, int x, int y, int width, int height, int count1, int count2);
// The icon square of a cell at x, y: the zlib-packed icon (status 1: palette
// indices into iconWord's R, G, B entries; 2: R, G, B) in the edge-square at
// (x + 1, y + 1); once and centred with noRepeat, else repeated from the top
// left. No icon: the square is cleared to the background. Indices at or past
// paletteCount show white.
void drawBrowseIconImage(Drawable d, const unsigned char *icon, int packedLength, int status, int iconWidth,
                         int iconHeight, const unsigned char *iconWord, int edge, int x, int y, int width,
                         int noRepeat, int paletteCount = 256);
// One image cell: the icon square, the caption band with up to four lines
// (flags: the display-mode word, 0x8 the cursor cell), the sub-folder lines,
// the frame, and the red text of an unreadable file. No record: background.
void drawImageIconCell(Drawable d, const BrowseImageRecord *record, int x, int y, int width, int height, int flags);

// The vertical scroll bar of the scrolled window around `area` (one named
// `name` is made when the window has none), with `scrolled` on each of its
// scroll callbacks and `pressed` on its button presses; null when `area`
// lies in no scrolled window.
Widget takeBrowseScrollBar(Widget area, const char *name, XtCallbackProc scrolled, XtEventHandler pressed);
