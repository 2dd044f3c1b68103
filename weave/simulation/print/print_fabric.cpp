/*
 * Turns the open fabric into a print job. printFabric makes the checks that need no page, then
 * passes on to the multi-fabric page or to printFabricSized. The latter prepares patterns,
 * colours, page size and render tables, in that order, before startPrintJob begins asking
 * renderFabricInBands for bands. Sizes and printer data travel in shared globals, so a printer has
 * to be selected first.
 */
#include "simulation/print/print_fabric.h"

#include <algorithm>
#include <cstdint>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/print_kind.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/fabric_bands.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/render/geometry.h"
#include "simulation/view/view_state.h"

namespace {

void showError(int number) {
    if (printJobUi.showError) printJobUi.showError(message(number));
}

int rounded(double v) { return int(v + 0.5); }

}  // namespace

void oneRepeatPrintSize(int dpiX, int dpiY, int scale, int imageWidth, int imageHeight, int *width, int *height) {
    // In landscape the drawing's width runs along the printer's Y axis, so the resolutions are
    // exchanged before the sums and the finished sizes after them.
    if (setupInt(SK_LANDSCAPE_PRINT)) std::swap(dpiX, dpiY);
    const double warpDensity = fabricProperties.warpDensity > 0 ? fabricProperties.warpDensity : 1;
    const double weftDensity = fabricProperties.weftDensity > 0 ? fabricProperties.weftDensity : 1;
    const int k = setupInt(SK_PRINT_FACE_BACK) ? 2 : 1;
    // Resolution is dpi times 1000: 100 threads, density 200, scale 1000 and dpiX 300000 give
    // 590.55, rounded to 591 dots, or 50 mm; with face and back it is 1181.
    int w = rounded(double(dpiX) * warpRepeat * 0.1 * scale * k / warpDensity / 25400);
    int h = rounded(double(dpiY) * weftRepeat * 0.1 * scale / weftDensity / 25400);
    if (setupInt(SK_PRINT_TITLE)) h += int((long long)setupInt(SK_PRINT_TITLE_MM) * dpiY / 25400);
    const int legend = yarnLegendMode();
    if (legend == 1) h += int((long long)dpiY * 24 / 25400);
    if (legend == 2 || legend == 3) h += int((long long)dpiY * 12 / 25400);
    if (setupInt(SK_LANDSCAPE_PRINT)) std::swap(w, h);
    *width = std::min(w, imageWidth);
    *height = std::min(h, imageHeight);
}

void printFabric() {
    if (selectPrinterFromSetup() < 0) {
        showError(137);
        return;
    }
    if (!isPrintPreview() && setupInt(SK_PRINT_TO_FILE) && setupInt(SK_PRINT_FILE_DST) == 5 && !findUsbMediaDir()) {
        showError(199);
        return;
    }
    if (multiFabricPrintActive()) {
        printMultiFabricPage();
        return;
    }
    applyPrintGeometry();
    printFabricSized(printImageWidth, printImageHeight);
}

int printFabricSized(int width, int height) {
    // Selection leaves type 0 when the printer lists no pixel types; the returned 6 is the status
    // that printStatusMessage also maps to 221.
    if (printPixelType() == 0) {
        showError(221);
        return 6;
    }
    if (setupInt(SK_PRINT_WW_PATTERN)) {
        // The pattern lines are written out again for the page; a mirrored
        // pattern is rewritten without its mirror, so the fabric is marked
        // modified. Kept as asked before: a fabric whose patterns the print
        // leaves as they were keeps its flag, so that printing alone does not
        // ask to save an unchanged fabric.
        const uint8_t modified = fabricModified;
        // Read before the action below, which rewrites the patterns; one mirrored record of the
        // two is enough.
        const bool mirrored = patternRecords[0].mirrorMode != -1 || patternRecords[1].mirrorMode != -1;
        applyPatternAction(41, 0);
        if (!mirrored) setFabricModified(modified);
    }
    if (ThreadColorTable) matchColorsToDevice(ThreadColorTable, 1501, 1);
    printImageWidth = width;
    printImageHeight = height;
    setPrintImageSize(width, height, printLeftOffset, printTopOffset, 1);
    if (setupInt(SK_PRINT_1_REPEAT)) {
        int w = 0, h = 0;
        // A repeat larger than the page is cut to width x height, so the second setPrintImageSize
        // can only shrink the page.
        oneRepeatPrintSize(printResolutionX(), printResolutionY(), viewZoomThousandths, width, height, &w, &h);
        printImageWidth = w;
        printImageHeight = h;
        setPrintImageSize(w, h, printLeftOffset, printTopOffset, 0);
    }
    printSettings.currentImageWidth = printImageWidth;
    prepareRenderTables();
    setPrintKind(0);
    return startPrintJob(renderFabricInBands);
}

