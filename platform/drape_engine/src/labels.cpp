// The label boxes burnt into the drape.
#include "drape_engine/drape_labels.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

namespace {

// Draws 1-bit label boxes into the RGB drape image and keeps a list of them so they can be drawn
// again. burnLabelBlend draws a label, refreshes the view and stores it. reblendLabels redraws the
// stored labels that touch a given rectangle, while eraseLabelBlends empties the list and renders
// the drape where they stood. Both drawing paths end in blendLabelBitmap, which clips to the
// image.
std::vector<LabelBlend> &blends()
{
    static std::vector<LabelBlend> kept;
    return kept;
}

bool meets(const LabelBlend &b, int x, int y, int width, int height)
{
    // Half-open ranges in 64 bits, so large coordinates cannot overflow: a label at x 10, width 5
    // ends before 15 and does not meet a rectangle starting at 15.
    return int64_t(b.x) < int64_t(x) + width && int64_t(x) < int64_t(b.x) + b.width &&
           int64_t(b.y) < int64_t(y) + height && int64_t(y) < int64_t(b.y) + b.height;
}

void blendKept(const LabelBlend &b)
{
    blendLabelBitmap(b.text, b.background, b.bits.data(), b.width, b.height, getShowImageData(), getImageX(),
                     getImageY(), b.x, b.y);
}

}  // namespace

void blendLabelBitmap(const int textColour[3], const int backgroundColour[3], const unsigned char *bits, int width,
                      int height, unsigned char *image, int imageWidth, int imageHeight, int x, int y)
{
    if (!bits || !image || width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0) return;
    const unsigned char fg[3] = {static_cast<unsigned char>(std::clamp(textColour[0], 0, 255)),
                                 static_cast<unsigned char>(std::clamp(textColour[1], 0, 255)),
                                 static_cast<unsigned char>(std::clamp(textColour[2], 0, 255))};
    const unsigned char bg[3] = {static_cast<unsigned char>(std::clamp(backgroundColour[0], 0, 255)),
                                 static_cast<unsigned char>(std::clamp(backgroundColour[1], 0, 255)),
                                 static_cast<unsigned char>(std::clamp(backgroundColour[2], 0, 255))};
    // Rows are padded to whole bytes: width 10 takes 2.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int r = 0; r < height; r++) {
        int64_t iy = int64_t(y) + r;
        if (iy < 0 || iy >= imageHeight) continue;
        const unsigned char *row = bits + rowBytes * r;
        unsigned char *out = image + size_t(iy) * imageWidth * 3;
        for (int c = 0; c < width; c++) {
            int64_t ix = int64_t(x) + c;
            if (ix < 0 || ix >= imageWidth) continue;
            // The lowest bit is the leftmost pixel, so column 10 is bit 2 of byte 1. Clear bits
            // paint the background, which makes the box opaque.
            const unsigned char *p = (row[c >> 3] >> (c & 7)) & 1 ? fg : bg;
            unsigned char *o = out + size_t(ix) * 3;
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
    }
}

void burnLabelBlend(LabelBlend blend)
{
    // Refuses a bitmap shorter than its size needs, since the drawing reads by width and height
    // alone.
    if (blend.width <= 0 || blend.height <= 0 || blend.bits.size() < (size_t(blend.width) + 7) / 8 * blend.height)
        return;
    blendKept(blend);
    updateViewPicture(blend.x, blend.y, blend.width, blend.height);
    blends().push_back(std::move(blend));
}

const std::vector<LabelBlend> &getLabelBlends() { return blends(); }

void eraseLabelBlends()
{
    // The list is emptied before rendering, so a reblendLabels call during it would not bring the
    // old labels back.
    std::vector<LabelBlend> old = std::move(blends());
    blends().clear();
    for (const LabelBlend &b : old) renderDrapeRect(b.x, b.y, b.width, b.height);
}

// Leaves the image as it is; already drawn label pixels stay.
void forgetLabelBlends() { blends().clear(); }

void reblendLabels(int x, int y, int width, int height)
{
    if (!getShowImageData()) return;
    for (const LabelBlend &b : blends())
        if (meets(b, x, y, width, height)) blendKept(b);
}
