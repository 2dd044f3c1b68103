// The title band of printed pages: the title, and at the right the user,
// date, owner, product name and web text; some pages add two labelled lines.
#pragma once

#include <cstdint>
#include <string>

// Two labelled lines that header styles 2 and 3 print after the title:
// "label: text", or "label: number" when the text is empty (style 2);
// "label: number" (style 3).
struct PageHeaderLines {
    const char *label[2] = {nullptr, nullptr};
    const char *text[2] = {nullptr, nullptr};
    int number[2] = {0, 0};
};

// Draws the header into the 8-bit band (W x H pixels at `stride` bytes a
// row) in index 255 on 254. Styles: 0 plain, 1 the fabric data (three
// lines: warp and weft density per DENSITY_UNIT= lengths, the weave's size
// and its shafts below 30), 2 two named texts, 3 two named numbers (`lines`).
// With a `palette` (the band's 768 bytes) the print logo joins the band
// when one was loaded and PRINT_LOGO= is not 0: scaled to the band's
// height, at the left (PRINT_LOGO= 1, the rest of the band moved right by
// its width) or at the right; its colours fill palette entries 182..245,
// as L*a*b* bytes for `pixelType` 8. Only where the title and three logo
// widths fit in the band.
void drawPageHeader(uint8_t *band, int stride, int width, int rows, const char *title, int style,
                    const PageHeaderLines *lines = nullptr, unsigned char *palette = nullptr, int pixelType = 0);
// The logo's palette entries (first of 64), as the print logo stores them.
constexpr int kLogoFirstIndex = 182;
// The least band width that shows the title at half the band's height with
// the labelled lines of styles 2 and 3 beside it.
int pageHeaderWidth(int rows, const char *title, int style, const PageHeaderLines *lines = nullptr);
// The texts right of the title, in the order drawn (tests read them).
const char *pageHeaderRightText(int line);
// Line 0..2 of header style 1: "Warp density: 12.5/1 cm ", "Weft density:
// ...", "Weave: 8x8; 4 Shafts ".
std::string fabricDataLine(int line);
