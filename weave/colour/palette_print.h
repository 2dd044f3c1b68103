// The palette chart: the visible page of the palette printed as rows of
// colour fields with their texts under an optional title line, through the
// print job of the weaving program.
#pragma once

#include <cstdint>

// Rows of the palette printed on one page (the print dialog's field).
extern int paletteChartRows;
// Reads the print dialog's rows-per-page field into paletteChartRows (set
// by the print dialog; null in tools and tests: the value stays).
extern void (*readPaletteChartRows)();

// Starts the chart's print job (the Print menu's kind 2); message 199 when
// no output is possible, 221 when the page does not fit.
void printColorList();
// The status of the chart's last job (-1 when it did not start).
extern int paletteChartStatus;
// The chart's band renderer (the print job's renderer type).
int renderPaletteBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                      unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);
// Writes the texts of the printed row whose first colour is palette entry
// `first` into the 8-bit band (W x rows, `stride` bytes a row): white 254,
// text 255, each colour's text from the left edge of its field.
void renderPaletteTextRow(uint8_t *band, int stride, int width, int rows, int first);
// The text printed under palette entry i with the flags of
// "PRINT_LABEL_COLOR=" (1 code, 2 name, 8 L*a*b*, 16 print RGB).
const char *paletteChartText(int i, int flags);
