// Printing the jacquard design image (print kind 20): the design at its
// woven size, tiled from its bottom row, with an optional title, a legend
// of every design colour with its weave and the thread colour legend.
#pragma once

// Starts the print job of the design image (File > Print with the design
// image chosen).
void printJacquardImage();

// The job's band producer (see bandRenderer). Status 6 for a job without
// pixel type, 2 when a band cannot be allocated.
int renderJacquardPrintBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                            unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette);

// The page's parts in rows for a part height and resolution.
// legendRows: 1, or for the multi-weft types (7, 8) one more than the weft
// systems (the colours' row, then one row a system).
struct JacquardPrintLayout {
    int title = 0, legendRow = 0, legendRows = 0, colourLegend = 0, design = 0;
    int legend() const { return legendRow * legendRows; }
};
JacquardPrintLayout jacquardPrintLayout(int dpiY, int partHeight);

// The design's print scale: 1 at its woven size; with "One repeat"
// (PRINT_1_REPEAT=) lowered so that the whole design fits `width` x
// `areaRows`. The title shows it in per cent.
double jacquardPrintScale(int width, int dpiX, int dpiY, int areaRows);

// Palette entries of the legend: frame, light text, dark text.
constexpr int kLegendFrame = 253, kLegendLight = 254, kLegendDark = 255;
