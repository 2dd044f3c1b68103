// What printed fabric pages carry besides the cloth: the print palette of
// the thread colours with its fixed entries, the colour legend rows (one
// row of swatches a side with letters, yarn and colour texts), the text
// measures of the print font and where the printed fabric starts. Logic
// only: text goes through the print-text drawer the window side installs.
#pragma once

#include <cstdint>
#include <string>

struct ColorEntry;

// Fixed entries of every print palette: 255 black, 254 white, 253 grey; for
// L*a*b* pages (type 8) 254 and 253 are (255, 0, 0) and (128, 0, 0).
constexpr uint8_t kPrintInk = 255, kPrintPaper = 254, kPrintGrey = 253;
void setFixedPaletteEntries(unsigned char *palette, int pixelType);
// The L*a*b* bytes of a colour as type-8 palettes hold them: L* x 255 / 100
// (truncated), a* and b* rounded half away from zero as signed bytes; a
// colour without L*a*b* is converted from its screen RGB first.
void labBytesOfColor(const ColorEntry &e, uint8_t out[3]);
// The palette entry of the colour's palette index (its pixel, 0 above 255):
// its L*a*b* bytes for type 8, its print RGB otherwise.
void setPaletteEntryFromColor(const ColorEntry &e, unsigned char *palette, int pixelType);
// Gives the thread colours in use on their side the next palette indices
// (modulo 256) and fills their entries; `shaded` also the four shade
// variants of each colour step. The background slot gets the next index.
// Returns the number of indices used (also kept in printPaletteCount).
// updateThreadColorPixels gives the colours their screen pixels back.
int paletteFromThreadColors(unsigned char *palette, int shaded, int pixelType);
extern int printPaletteCount;
// The thread colour is used on its side (warp 0..24, weft 25..49).
bool threadColorInUse(int colour);

// Width in pixels of `text` in the print font at (int)(pixelSize x scale);
// 0 without a text drawer.
int printTextWidth(int pixelSize, const char *text, double scale = 1.0);

// The title of a legend row: the side's label, with PRINT_WW_PATTERN= on
// "label[colours]: pattern"; 506 characters or more are cut to 505 and "...".
std::string colorLegendTitle(int line);
// The data line under swatch `colour`: yarn name and second text
// (PRINT_LABEL_YARN= bits 2 and 1), name and code (PRINT_LABEL_COLOR= bits
// 2 and 1) with "* " after a name without L*a*b*, L*a*b* (bit 8) and print
// RGB (bit 16); leading blanks skipped.
std::string colorLegendDataText(int colour);
// The text on swatch `colour`: " %c " with PRINT_WW_ABC=, the yarn count
// and twist (PRINT_LABEL_YARN= bit 4), " y %s " for colour 49.
std::string colorLegendSwatchText(int colour);
// One legend row (warp 0, weft 1) into the 8-bit band of width x rows at
// `stride` bytes a row: background 254, the title in the top 0.3 of the
// row, then one swatch a colour used on the side, min(50 mm, width /
// colours) wide, with black or white text by the colour's grey value.
// `dpiX` in dots per inch x 1000; `scale` the enlargement (1 or 4).
// Returns the swatch width (0 when the side has no colour).
int drawColorLegend(uint8_t *band, int stride, int width, int rows, int dpiX, unsigned char *palette, int line,
                    int pixelType, int scale);

// The warp end and the pick the printed fabric is to start at; -1 each
// while not set (the print follows the fabric view's scroll position).
extern int printStartThread[2];
// Where the printed fabric starts, in simulation pixels at the print
// resolution: the fabric view's scroll values scaled from the screen. When
// start threads are set for warp and weft, each offset moves to the first
// pixel of the first thread at or after the start thread in the side's
// thread pixel table; `firstEnd` and `firstPick` get the threads found
// there (-1 while the offsets follow the scroll values).
void printStartOffsets(int dpiX, int dpiY, int *x, int *y, int *firstEnd = nullptr, int *firstPick = nullptr);
