// The weaving program's print job: a page of W x H pixels that a band
// renderer produces band by band and that the print library turns into a
// printer file, a print command or an image file. The printer comes from the
// setup file (PRINTER_TYPE=, PRINTER_XDPI=, PRINTER_YDPI=, PRINT_MODE=) or the
// print dialog. The job runs as a chain of time-outs, one band each, with a
// progress dialog and a cancel button for large pages; turned, mirrored and
// colour-reduced pages are gathered whole and sent as one band at the end.
// Logic only: the window side installs printJobUi (without its time-out
// hook every band runs at once, as headless tools and tests want).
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
    int selectedPrinterSlot = -1;  // below 0: the printer registered with the library stays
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
    unsigned char *pageBuffer = nullptr;  // W x H x 3 (4 for RGBA) while the page is gathered
    int wholePage = 0;                    // this job gathers its page (turned, mirrored, lowered)
    int pageTurned = 0;                   // landscape: width and height exchanged for the renderer
    int horizontalFactor = 1;             // 2 or 4: rendered at a fraction of dpiX
    int pageParts = 1;                    // fabrics stacked on the page (1..3)
    // An RGB job whose bands are mapped to the caller's palette.
    unsigned char fixedPalette[768] = {};
    int fixedPaletteCount = 0;
    int remapToFixedPalette = 0;
    // Texts by job status (messages 139, 140, 41, 161, 137, 136, 221) and
    // the progress dialog's (messages 11, 162, 126, 236, 237); taken from the
    // message table by loadPrintResultTexts.
    std::string printResultTexts[7];
    std::string progressTexts[5];
    std::string progressInfo, progressLabel;  // what the progress dialog shows now
    // Image exports.
    int imageExportActive = 0, renderedExportActive = 0;
    std::string exportFileName;
    struct _XImage *exportImage = nullptr;
    int exportImageOwned = 0;
    unsigned char *exportPixels = nullptr;  // the image as RGB when its layout is not
    int exportOutputType = 0;
    int exportPrinterSlot = -1;
    int currentImageWidth = 0;  // the image width the last job set
    std::string printFileName;  // the output file name while printing to a file
    std::string destination;    // the full path the file goes to ("" none)
    std::string destinationError;  // why the destination's folder could not be made
    std::string jobQueue;       // the print queue the job goes to ("" none known)
    std::string infoText;          // the print dialog's information text (label slot 8)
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
    // Calls runPrintBands(row) after `ms` milliseconds from the event loop.
    // Null: the band runs at once (the whole job in one call).
    void (*addTimeout)(int ms, int row) = nullptr;
    int (*syncDelay)() = nullptr;  // the measured X round trip, 1..50 ms
    // The progress dialog: shown or hidden, its scale (0..100), its title,
    // information and label texts.
    void (*showProgress)(bool shown) = nullptr;
    void (*setProgress)(int percent) = nullptr;
    void (*setProgressTexts)(const char *title, const char *info, const char *label) = nullptr;
    // Page parts of the fabric page: the names of the second and third
    // fabric (null or empty: none), the force-load of slot "0".."2", and the
    // save-again of the current fabric before the other fabrics are loaded.
    const char *(*pagePartName)(int part) = nullptr;
    void (*forceLoad)(const char *code) = nullptr;
    void (*saveCurrentFabric)() = nullptr;
    // The preview: shown after a job that ended well.
    void (*showPreview)() = nullptr;
    // The end of an export (the window side puts the dialog's slot back).
    void (*exportEnded)() = nullptr;
};
extern PrintJobUi printJobUi;

// Selects the printer of the setup file (once; again after a reset) and
// fills the settings; returns the selected slot, -1 when none could be.
int selectPrinterFromSetup();
void resetPrinterSelection();
// The slot whose name equals `name`, or 0 (also for an empty name).
int findPrinterSlotByName(const char *name);

// The texts of the job's results and progress dialog from the message table
// (at start-up and on a language change).
void loadPrintResultTexts();
// The message of each job status (136 for codes outside the table).
int printStatusMessage(int status);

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
// Starts the job with `renderer`. Without a time-out hook every band runs at
// once and the result is the job's status; with it the first band comes from
// a time-out (large pages, with the progress dialog) or runs at once, and the
// others follow from time-outs. The result message is shown at the end (139,
// or 231 when written to a file, the status text otherwise). A null renderer
// closes the print preview.
int startPrintJob(bandRenderer renderer);
// Produces the band from `row` on or ends the job; returns the next row, or
// -1 once the job ended (or the next band was handed to a time-out).
int runPrintBands(int row);
// The progress dialog's cancel: the job ends at its next band.
void cancelPrintJob();
// The horizontal factor of a resolution pair (dpi x 1000): 2 or 4 for the
// very high horizontal resolutions, else 1.
int horizontalFactorFor(int dpiX1000, int dpiY1000);
// The result dialog of a job's end by its status.
void showPrintResult(int status);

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
// Copies a band (bilevel, indexed, RGB or RGBA) into the page: 4 bytes a
// pixel (R, G, B, alpha) when the job's type is RGBA, else 3. Upright, band
// row j goes to page row firstRow + j; `turned` (landscape: the page rows
// are `height` long) turns the band a quarter counter-clockwise: page row i,
// column firstRow + j takes band row j, column width - 1 - i.
void convertBandToPage(unsigned char *page, int width, int height, int firstRow, const unsigned char *band,
                       int bytesPerRow, int rows, int bandType, const unsigned char *palette, bool turned = false);
// Mirrors a page of `bytesPerPixel` pixels top to bottom and left to right.
void mirrorPage(unsigned char *page, int width, int height, int bytesPerPixel);

// The first writable visible folder of the user's removable media, or null.
// `bases` replaces the list of media folders to look in (tests); empty uses
// "/var/run/media/USER", "/media/USER", "/run/media/USER" and then "/media".
const char *findUsbMediaDir();
void setUsbMediaBases(const std::vector<std::string> &bases, const std::string &fallback);
