/*
 * Turns effect table samples into pixels and draws the visible part of a table as magnified
 * squares. drawEffectTable asks effectValuePixel for the pixel of each value 0 to 30, sorts the
 * visible cells into one rectangle list per value, then sends each non-empty list in one X
 * request. So the number of colour changes and fills stays at 31 or below however many cells show.
 * Rows start one cell below `top`, because samples count from 1.
 */
#include "colour/yarn_effect_draw.h"

#include <algorithm>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/yarn_effect.h"

unsigned long effectValuePixel(int v, int colour, int viewMode) {
    if (v <= 0 || v > 30) return colorPixelOfRGB(60, 60, 60);
    // Values run six steps to a band: v 14 gives band 13 / 6 = 2 and step 13 % 6 = 1.
    int band = (v - 1) / 6;
    const int step = (v - 1) % 6;
    if (viewMode == 2) {
        static const int greys[5] = {235, 190, 150, 110, 70};
        return colorPixelOfRGB(greys[band], greys[band], greys[band]);
    }
    if (viewMode == 1) band = 0;
    const ColorEntry &e = ThreadColorTable[threadColorSlot(0, step, band, colour)];
    return colorPixelOfRGB(e.screenR, e.screenG, e.screenB);
}

void drawEffectTable(Display *dpy, Drawable d, GC gc, YarnRecord &yarn, int colour, int viewMode, int width, int zoom,
                     int scroll, int top) {
    if (!yarn.effectTable || yarn.effectEntries <= 0 || zoom <= 0) return;
    const bool weft = colour >= 25;
    // A scroll at or past the end makes this zero or negative, and no cell is collected.
    const int columns = std::min(std::max(1, width / zoom), yarn.effectEntries - scroll);
    // The 31 values' pixels once, then the cells grouped by pixel.
    unsigned long pixels[31];
    for (int v = 0; v <= 30; ++v) pixels[v] = effectValuePixel(v, colour, viewMode);
    std::vector<XRectangle> cells[31];
    for (int c = 0; c < columns; ++c) {
        const int e = yarn.effectEntries - 1 - (scroll + c);
        for (int s = 1; s <= 15; ++s) {
            const uint8_t *p = effectCell(yarn, e, s, weft);
            const int v = p && *p <= 30 ? *p : 0;
            cells[v].push_back(XRectangle{short(c * zoom), short(top + s * zoom), (unsigned short)zoom, (unsigned short)zoom});
        }
    }
    for (int v = 0; v <= 30; ++v) {
        if (cells[v].empty()) continue;
        XSetForeground(dpy, gc, pixels[v]);
        XFillRectangles(dpy, d, gc, cells[v].data(), int(cells[v].size()));
    }
}
