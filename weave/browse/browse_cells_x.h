// The browsers' common cell drawing: a folder cell and the icon square of a
// cell, drawn straight to an X drawable.
#pragma once

#include <X11/Xlib.h>

// One folder cell: the folder picture, the name at the bottom, count1 and
// count2 when above 0, the grey frame. No name: the background only.
void drawFolderCell(Drawable d, const char *name, int x, int y, int width, int height, int count1, int count2);
// The icon square of a cell at x, y: the zlib-packed icon (status 1: palette
// indices into iconWord's R, G, B entries; 2: R, G, B) in the edge-square at
// (x + 1, y + 1); once and centred with noRepeat, else repeated from the top
// left. No icon: the square is cleared to the background. Indices at or past
// paletteCount show white.
void drawBrowseIconImage(Drawable d, const unsigned char *icon, int packedLength, int status, int iconWidth,
                         int iconHeight, const unsigned char *iconWord, int edge, int x, int y, int width,
                         int noRepeat, int paletteCount = 256);
