// The print preview: a printer of the program's own, registered with the
// print library in place of a driver, that gathers the page in an RGB buffer
// at the screen's resolution for the preview window. Logic only: the window
// side shows previewPage and installs previewUi.
#pragma once

#include <vector>

#include "qprint.h"

struct PreviewPage {
    std::vector<unsigned char> pixels;  // RGB rows, top to bottom (empty: none)
    int width = 0, height = 0, rowBytes = 0, left = 0, top = 0;
    int marginsShown = 0;
    int open = 0;
    // What opening saved and closing puts back.
    int savedSlot = 0, savedResolutionX = 0, savedResolutionY = 0, savedTypeIndex = 0, savedPrintToFile = 0;
};
extern PreviewPage previewPage;

struct PreviewUi {
    void (*resize)(int width, int height) = nullptr;  // the drawing area's size
    void (*closed)() = nullptr;                       // the window goes
    // The dialog's size fields read, the geometry checked at the current
    // resolution and the fields shown again (applyPrintGeometry without it).
    void (*infoLabels)() = nullptr;
    // Print to file flipped through the dialog's toggle, its rows and the
    // information text following (the setting alone without it).
    void (*flipPrintToFile)() = nullptr;
    // The typed resolution fields of a file printer show the resolutions.
    void (*showTypedDpi)() = nullptr;
};
extern PreviewUi previewUi;

// The four callbacks of the preview printer with the print library.
void registerPreviewPrinter();
void previewPrinterInfo(int *types, int *nTypes, PrinterResolution *resX, int *nResX, PrinterResolution *resY,
                        int *nResY, int *marginA, int *marginB, int *marginC, int *isFileOutput, const char **name,
                        const char **profile);
int previewStartPage(int type, int microWeave, int width, int height, int dpiX, int dpiY, int left, int top);
int previewWriteBand(int width, unsigned char *data, int bytesPerRow, int firstRow, int rows, int type,
                     unsigned char *palette);
int previewEndPage(int status);

// Opens the preview: the print settings switch to the screen's resolution.
void openPrintPreview();
// Closes it (only while open): slot, pixel type, resolutions and print to
// file as they were before it opened.
void closePrintPreview();
