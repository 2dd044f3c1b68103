// Contour kernels on a PictolImage, in place: smoothing and despeckling of
// colour borders (averageContour, averageContourDisc, despecleContour,
// averageRgb) and contour editing (contourThick, contourAdd, contourRemove,
// contourPrun, contourThin).
//
// `protect` is the layer's 256-entry protected-colour table (may be null);
// `wrap` makes neighbourhoods continue across the opposite edge (the layer's
// repeat flag). A negative w or h means the image's width or height.
#pragma once

#include "pictolimage.h"

#include <array>

// --- smoothing and despeckling ---
void averageContour(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                    bool wrap, int radius, double scaleX, double scaleY);
void averageContourDisc(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                        bool wrap, int rx, int ry);
void despecleContour(PictolImage *image, int x, int y, int w, int h, const uint8 *protect,
                     bool wrap, int colour, int size);
void averageRgb(PictolImage *image, int x, int y, int w, int h, bool wrap, int rx, int ry);

// Whole-image forms.
void averageContour(PictolImage *image, const uint8 *protect, bool wrap, int radius = 0,
                    double scaleX = 0, double scaleY = 0);
void averageContourDisc(PictolImage *image, const uint8 *protect, bool wrap, int rx, int ry);
void despecleContour(PictolImage *image, const uint8 *protect, bool wrap, int colour, int size);
void averageRgb(PictolImage *image, bool wrap, int rx, int ry);

// --- contour editing ---
// Direction bits name the neighbour examined; growth runs away from it.
enum ContourDirection : unsigned {
    kDirRight = 0x01,      // grows left
    kDirLeft = 0x02,       // grows right
    kDirBelow = 0x04,      // grows up
    kDirAbove = 0x08,      // grows down
    kDirBelowRight = 0x10, // grows up-left
    kDirAboveRight = 0x20, // grows down-left
    kDirBelowLeft = 0x40,  // grows up-right
    kDirAboveLeft = 0x80,  // grows down-right
};

void contourThick(PictolImage *image, int colour, unsigned directions, const uint8 *protect,
                  int thickX, int thickY, int angle, bool wrap, bool shade, bool lines,
                  bool gradient, bool bidirectional, bool stepwise);
void contourAdd(PictolImage *image, int lineColour, int regionColour, int ontoColour,
                bool ontoOnly, unsigned directions, bool into, const uint8 *protect, bool wrap,
                bool taper, int thickX, int thickY);
// `colour` is an index, or 0xRRGGBB on a 24-bit image.
void contourRemove(PictolImage *image, int colour, const uint8 *protect, bool wrap);
void contourPrun(PictolImage *image, int colour, const uint8 *protect, bool wrap);
void contourThin(PictolImage *image, int colour);

// 512 one-bit entries indexed by the 9-bit neighbourhood pattern of contourThin
// (bit 8 upper left .. bit 4 the pixel .. bit 0 lower right): 1 = delete.
extern const std::array<uint8, 512> thinDeleteTable;
