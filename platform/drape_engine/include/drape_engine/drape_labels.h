// The label overlay's share of the drape engine: the blend of a one-bit
// text box into the drape, and the boxes the program burnt in, kept so that
// the drape can be put back under them and a label stays whole while the
// regions under it are drawn again. Plain C++ without X.
#pragma once

#include <vector>

// Copies a one-bit box into an RGB image (3 bytes per pixel, rows of
// imageWidth x 3) at (x, y): a set bit gives the text colour, a clear one the
// background colour. Bits run least significant first within a byte; a row
// of the box takes (width + 7) / 8 bytes. Rows and columns outside the image
// are skipped.
void blendLabelBitmap(const int textColour[3], const int backgroundColour[3], const unsigned char *bits, int width,
                      int height, unsigned char *image, int imageWidth, int imageHeight, int x, int y);

// One box burnt into the drape.
struct LabelBlend {
    int x = 0, y = 0, width = 0, height = 0;
    int text[3] = {}, background[3] = {};
    std::vector<unsigned char> bits;  // (width + 7) / 8 bytes a row
};

// Blends the box into the show image and keeps it.
void burnLabelBlend(LabelBlend blend);
// The kept boxes, in the order they were burnt.
const std::vector<LabelBlend> &getLabelBlends();
// Forgets every kept box and puts the drape back under them (the model and
// the rendered regions); the view picture follows.
void eraseLabelBlends();
// Forgets the kept boxes without touching the image (a new model).
void forgetLabelBlends();
// Blends again every kept box that meets the rectangle: the region renderer
// calls it after it drew the rectangle anew.
void reblendLabels(int x, int y, int width, int height);
