// The band renderer of printed and exported fabric: a page part laid out
// from the top as a title band, fabric bands and colour-legend bands. Fabric
// rows are rendered by the simulation renderer, split among forked children
// that write into the shared segment while the parent renders the last
// piece; face and back side by side, and a pinked cut edge. Logic only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

// What the next call of the renderer makes of a page part.
enum PrintBandKind { kTitleBand = 0, kFabricBand = 1, kLegendBand = 2 };
struct PrintBandPlan {
    int kind = kFabricBand;
    int rows = 0;
    int legendLine = 0;  // legend bands: 0 warp, 1 weft
};
// Title rows: min(PRINT_TITLE_MM= x dpiY / 25400, part height / 2) with
// PRINT_TITLE= on, else 0. Legend rows: min(dpiY x 12 / 25400, part height
// / 4) with a yarn legend, twice that in total for warp and weft.
int printTitleRows(int dpiY, int partHeight);
int printLegendRows(int dpiY, int partHeight);
int printLegendTotal(int dpiY, int partHeight);
// The band from `firstRow` of a part `partHeight` rows high. A fabric band
// has max((part height - title - legends) / 20, 250000 / part height) rows,
// at most the rows left above the legends; split among `processes` (2 or
// more, with a shared image of `splitRows` rows of the band's width) it
// holds that many rows for each process, at most splitRows.
PrintBandPlan planPrintBand(int dpiY, int firstRow, int partHeight, int processes = 1, int splitRows = 0);

// The band renderer (the print job's renderer type): 0, 2 when memory runs
// out, 6 for a bilevel job or a width below 1.
int renderFabricInBands(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                        unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);
// The text strip near the bottom of the printed fabric: bit 1 the watermark
// (WATERMARK_TEXT=), 2 the custom text (CUSTOM_PRINT_TEXT=), 4 the labels of
// the overprint colours (the print dialog's toggles 15, 27, 30).
extern int printTextStrip;
// The strip's text: the watermark and the custom text, each between blanks.
std::string printTextStripText();
// The labels of the strip (bit 4): the first ten overprint colours
// (OVERPRINT_COLORS_WARP=), "code name" each, on its print colour.
struct OverprintLabel {
    std::string text;
    uint8_t r = 0, g = 0, b = 0;
};
std::vector<OverprintLabel> overprintLabels();
// Called with each band's kind and rows as the renderer makes it (qsim
// --bands, tests); null: nobody listens.
extern void (*printBandObserver)(int kind, int rows);
// The forked split of the last fabric band: children started, rows each
// child rendered and rows the parent rendered.
struct PrintSplitRecord {
    int children = 0, childRows = 0, parentRows = 0, failed = 0;
};
extern PrintSplitRecord lastPrintSplit;

// Rows [y, y + rows) of the fabric, columns [x, x + width), into `dest`
// (`stride` bytes a row) in print colours: split among ProcessCount
// processes through the shared segment when there is one (children render
// the first pieces, the parent the last and the pieces of failed forks;
// each child waited for by its pid), else in the process itself.
struct FabricCall {
    int bpp, alpha, lab, dpiX, dpiY, pictureHeight;
};
void renderFabricRows(const FabricCall &c, uint8_t *dest, int stride, int x, int y, int width, int rows);
// Forks a child that renders `rows` rows from fabric row y (columns x ..
// x + width) into `destination` and ends with _exit(0). Returns the child's
// pid, or -1 when the fork failed ("The fork failed!" reported).
pid_t renderBandChild(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                      int pictureHeight, int dpiX, int dpiY, int alphaMode, int labMode, int band);
// Exchanges bytes 0 and 2 of every 4-byte pixel.
void swapRedBlue(uint8_t *pixels, int width, int rows, int bytesPerRow);

// The pinked edge of the fabric area (page rows titleRows .. partHeight -
// legendTotal) on a band of `rows` rows from page row firstRow: a triangle
// wave of period 2 x mm3Y rows and depth mm3X at the left and right, and of
// period 2 x mm3X and depth mm3Y at the top and bottom. Cut pixels become
// the background (254 in 1-byte bands, white in RGB, alpha 0 in RGBA).
// Mode 1 lets loose threads (grey, fading in RGBA) run into the cut from
// the random source; mode 2 cuts clean. In an L*a*b* band (lab) white and
// grey are written as L*a*b* bytes.
void drawCutEdge(uint8_t *band, int bytesPerRow, int width, int rows, int firstRow, int partHeight, int cutMode,
                 int bytesPerPixel, int titleRows, int legendTotal, int mm3X, int mm3Y, bool lab = false);
// The depth of the cut at the left and right on a row `d` rows above the
// bottom of the fabric area: |mm3X - ((d mod 2 mm3Y) x mm3X) / mm3Y|.
int cutEdgeDepth(int d, int mm3X, int mm3Y);
