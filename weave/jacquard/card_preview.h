// The card preview and the Verdol preview: zoom, the rendering of one band of
// the card into a pixel buffer, the Verdol hole positions and the pointer
// readouts. No X here: the window code hands in buffers and sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CardPreviewState {
    int zoom = 4;             // 1..30 pixels per bit; -2..-30 bits per pixel side
    int previousZoom = 4;
    int grid = 1;
    int weftColours = 0;
    int hookGridStep = 8;
    int rowGridStep = 8;
    int rowGrid = 0;          // IMAGE_GRID_VIEW=
    int offsetX = 0, offsetY = 0;
    int windowWidth = 0, windowHeight = 0;
    int pointerX = 0, pointerY = 0;
    int lastCellColumn = -1, lastCellRow = -1;
    int verdolOffsetX = 0, verdolOffsetY = 0;
};
extern CardPreviewState cardPreview;

// Zoom steps: in adds 1 (from -2 to 1), at most 30; out subtracts 1 (from 1
// to -2), at least -30.
int cardZoomIn(int zoom);
int cardZoomOut(int zoom);
// The scale of a zoom value: 100 or more the current preview zoom's scale,
// negative z gives 1 / -z, otherwise the zoom, at least 1.
float previewScale(int zoom);
// The card's extent in pixels at the current zoom.
int cardExtentWidth();
int cardExtentHeight();
// Changes the zoom (step > 0 in, < 0 out; set > 0 sets it, clamped to 1..16)
// keeping the card point under the pointer in place. Returns true when the
// zoom changed.
bool changeCardZoom(int step, int set);

// Pixel colours as 0xRRGGBB.
struct CardPreviewColours {
    uint32_t lifted = 0x000000, unlifted = 0xffffff;
    uint32_t weftLifted = 0x0000ff, weftUnlifted = 0xffff00;
    uint32_t grid = 0x808080;
};
// Weft colour of card row r as 0xRRGGBB (the preview's weft colour mode).
extern uint32_t (*cardRowWeftColour)(int row);

// Renders the window rectangle (x, y, w, h) (h at most 512) of the card at
// the state's zoom and offsets into `pixels` (row stride `bytesPerLine`,
// `bytesPerPixel` 2 (5-6-5), 3 or 4), whose first pixel is window pixel
// (x, y). Pixels outside the card are left as they are.
void renderCardBand(uint8_t *pixels, int bytesPerLine, int bytesPerPixel, int x, int y, int w, int h,
                    const CardPreviewColours &colours = CardPreviewColours());

// The ruler numbers: positions (right edge of bit n, in window pixels) and
// texts; empty at zoom 3 or below.
struct RulerMark {
    int position;
    std::string text;
};
std::vector<RulerMark> hookRulerMarks();
std::vector<RulerMark> rowRulerMarks();

// Verdol hole k: its place in the window (height h, horizontal offset).
void verdolHolePosition(int k, int windowHeight, int offset, int *x, int *y);
// The hole number under a pointer of the Verdol preview.
int verdolHoleAt(int px, int py, int windowHeight, int offset);
// The horizontal range of the Verdol view in pixels.
int verdolRange(int holes);

// The readout of the card preview at window pixel (x, y): the title text, or
// "" when the cell is the one last reported.
std::string cardPointerText(int x, int y);
std::string verdolPointerText(int px, int py);
