// The weaving program's print job: a page of W x H pixels that a band
// renderer produces band by band and that the print library turns into a
// printer file or an image file. The printer comes from the setup file
// (PRINTER_TYPE=, PRINTER_XDPI=, PRINTER_YDPI=, PRINT_MODE=); the bands are
// produced one after the other and streamed to the selected slot.
// Logic only: the window side installs printJobUi.
#pragma once

#include <string>
#include <vector>

#include "qprint.h"

// A band renderer: width, dpiX x 1000, dpiY x 1000, first row of the page
// part, part height, the job's pixel type; then the band it made (allocated
// with malloc, owned by the job afterwards), its bytes per row, its row
// count and pixel type, and the 768-byte palette it may fill. Returns 0 or
// a job status.
using bandRenderer = int (*)(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                             unsigned char **data, int *bytesPerRow, int *rows, int *bandType,
                             unsigned char *palette);

struct PrintSettings {
    int printerSlotCount = 0;
    int selectedPrinterSlot = -1;
    const char *printerName = nullptr;
    const char *printerProfileName = nullptr;
    std::vector<int> acceptedPixelTypes;
    std::vector<PrinterResolution> resolutionListX, resolutionListY;
    int printMarginTop = 0, printMarginBottom = 0, printMarginLeft = 0;
    int isFileOutput = 0;
    int printableWidth = 0, printableHeight = 0;
    int printResolutionX = 0, printResolutionY = 0;
    int printPixelType = 0;
    int printPixelTypeIndex = 0;
    int previewActive = 0;
    int printKind = 0;
    int jobImageWidth = 0, jobImageHeight = 0;
    int jobLeftOffset = 0, jobTopOffset = 0;
    int jobMicroWeave = 0;
    int jobStatus = 0;
    int jobRunning = 0;
    bandRenderer renderer = nullptr;
    unsigned char bandPalette[768] = {};
    int batchPrintMode = 0;
    // An indexed job below 350 dpi is rendered in RGB into one page and
    // reduced to a palette once at its end.
    int pixelTypeLowered = 0;
    int allowTypeLowering = 1;
    unsigned char *pageBuffer = nullptr;  // W x H x 3 while the page is gathered
    // Larger pages stream their indexed bands instead of being gathered.
    long long maxLoweredPagePixels = 100000000;
    int currentImageWidth = 0;  // the image width the last job set
    std::string printFileName;  // the output file name while printing to a file
    std::string destination;    // the full path the file goes to ("" none)
    std::string destinationError;  // why the destination's folder could not be made
};
extern PrintSettings printSettings;

// What the job shows. Each may stay null (headless use and tests).
struct PrintJobUi {
    void (*showError)(const char *text) = nullptr;        // error dialog (slot 45)
    void (*showInformation)(const char *text) = nullptr;  // information dialog (slot 47)
    void (*beep)() = nullptr;
    // The fabric set aside before other fabrics were loaded for the job,
    // brought back (with 0) at the end of every job.
    int (*fabricAside)(int flag) = nullptr;
};
extern PrintJobUi printJobUi;

// Selects the printer of the setup file (once; again after a reset) and
// fills the settings; returns the selected slot, -1 when none could be.
int selectPrinterFromSetup();
void resetPrinterSelection();
// The slot whose name equals `name`, or 0 (also for an empty name).
int findPrinterSlotByName(const char *name);

void setPrintKind(int kind);
void setPrintImageSize(int width, int height, int leftOffset, int topOffset, int microWeave);
void getPrintPageLayout(int *printableWidth, int *printableHeight, int *dpiX, int *dpiY, int *marginTop,
                        int *marginBottom, int *marginLeft);
int printResolutionX();
int printResolutionY();
int printPixelType();
int isPrintPreview();
int isPrintJobRunning();
const char *lastPrintFileName();
// The output name of a print to a file: the fabric's file name (of
// PATH_FABRIC=, message 195 when empty) with the slot's suffix for file
// writers in place of its own.
void updatePrintInfoText();
// The destination handed to the print library for the current settings;
// its folder is made when missing. Returns false when the job cannot go
// there (the folder cannot be made: destinationError says why; USB medium
// missing, a printer queue, a floppy, ...).
bool buildPrintCommand();

// Starts the job with `renderer` and runs every band; the result message is
// shown at the end (139 or 231 when written, the status text otherwise).
// Returns the job status (0 written).
int startPrintJob(bandRenderer renderer);
// Produces the band from `row` on or ends the job; returns the next row, or
// -1 once the job ended.
int runPrintBands(int row);

// An 8-bit or RGB picture a renderer draws into: its pixels, its width in
// pixels, height, bytes per row and pixel type (1 indexed, 3 RGB).
struct PrintBandImage {
    unsigned char *pixels = nullptr;
    int width = 0, height = 0, bytesPerRow = 0, pixelType = 1;
};
// Reduces an 8-bit picture drawn four times larger to RGB: each pixel of
// `dst` is the mean of the 4 x 4 pixels of `src` under it, taken through
// the palette. Nothing happens unless src is 4 x dst in both directions and
// dst is RGB. Flag 8 computes it here, otherwise the print library does.
void antialiasRenderedImage(const PrintBandImage *src, const unsigned char *palette, PrintBandImage *dst, int flag);
// Hands over a band drawn four times larger (`band`, 4 width x 4 rows,
// 8-bit through `palette`) as an RGB band of width x rows (band type 3),
// freeing `band` either way. Returns 0, or 2 when memory runs out.
int deliverSmoothedBand(unsigned char *band, const unsigned char *palette, int width, int rows, unsigned char **data,
                        int *bytesPerRow, int *rowsOut, int *bandType);
// Copies a band (bilevel, indexed or RGB) into the W x H x 3 RGB page.
void convertBandToPage(unsigned char *page, int width, int height, int firstRow, const unsigned char *band,
                       int bytesPerRow, int rows, int bandType, const unsigned char *palette);

// The first writable visible folder of the user's removable media, or null.
// `bases` replaces the list of media folders to look in (tests); empty uses
// "/var/run/media/USER", "/media/USER", "/run/media/USER" and then "/media".
const char *findUsbMediaDir();
void setUsbMediaBases(const std::vector<std::string> &bases, const std::string &fallback);
