/*
 * Stands in for a printer so that a job's bands land in an RGB page in memory. Opening saves the
 * current print settings in previewPage and selects the first type and resolutions; closing puts
 * the saved ones back. Between the two, the start callback sizes and clears the page and the band
 * callback converts each band into it, so a page must be started before bands arrive.
 */
#include "simulation/print/print_preview.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>

#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"

PreviewPage previewPage;
PreviewUi previewUi;

namespace {

// The screen's resolution (dpi x 1000); an unset value reads as 96 dpi.
int screenDpi(SetupKey key) {
    const int v = setupInt(key);
    // Anything below 10000 counts as unset: 75000 stays, while 0 or 75 gives 96000.
    return v >= 10000 ? v : 96000;
}

}  // namespace

void previewPrinterInfo(int *types, int *nTypes, PrinterResolution *resX, int *nResX, PrinterResolution *resY,
                        int *nResY, int *marginA, int *marginB, int *marginC, int *isFileOutput, const char **name,
                        const char **profile) {
    (void)isFileOutput;  // unchanged: the previewed printer's
    types[0] = PRINT_RGB;
    *nTypes = 1;
    resX[0] = PrinterResolution{16000, screenDpi(SK_SCREEN_X_DPI)};
    resY[0] = PrinterResolution{16000, screenDpi(SK_SCREEN_Y_DPI)};
    *nResX = *nResY = 1;
    *marginA = *marginB = *marginC = 0;
    *name = message(154);
    *profile = nullptr;
}

int previewStartPage(int, int, int width, int height, int, int, int left, int top) {
    PreviewPage &p = previewPage;
    // Both margins must be non-zero, or neither is drawn: left 20 with top 0 gives a page without
    // margins.
    if (p.marginsShown && left != 0 && top != 0) {
        p.left = left;
        p.top = top;
    } else {
        p.left = p.top = 0;
    }
    // The page grows by the margins: a 400 x 300 image with left 20 and top 30 makes 420 x 330
    // pixels and rows of 1260 bytes.
    p.width = width + p.left;
    p.height = height + p.top;
    p.rowBytes = 3 * p.width;
    // Emptying first makes resize zero every byte, so image rows that no band reaches stay black
    // instead of showing the previous page.
    p.pixels.clear();
    try {
        p.pixels.resize(size_t(p.rowBytes) * size_t(p.height));
    } catch (const std::bad_alloc &) {
        p.width = p.height = p.rowBytes = 0;
        return PRINT_ERR_CREATE;
    }
    // The margins white; the image area is left to the bands.
    std::memset(p.pixels.data(), 255, size_t(p.rowBytes) * size_t(p.top));
    for (int y = p.top; y < p.height; ++y) std::memset(&p.pixels[size_t(y) * size_t(p.rowBytes)], 255, size_t(3 * p.left));
    if (previewUi.resize) previewUi.resize(p.width, p.height);
    return PRINT_OK;
}

int previewWriteBand(int width, unsigned char *data, int bytesPerRow, int firstRow, int rows, int type,
                     unsigned char *palette) {
    PreviewPage &p = previewPage;
    if (!data) return PRINT_ERR_DATA;
    // Types compare as numbers: an RGB job (3) also takes indexed bands (1), but an indexed job
    // refuses RGB ones.
    if (type > printSettings.printPixelType) return PRINT_ERR_TYPE;
    const int w = std::min(width, p.width - p.left);
    for (int i = 0; i < rows; ++i) {
        // Band rows count from below the top margin: with height 330 and top 30, row 299 is the
        // last accepted. The rest of the band is dropped and the job still gets PRINT_OK.
        if (firstRow + i >= p.height - p.top) {
            std::printf("TOO BIG %d\n", firstRow + i);
            std::fflush(stdout);
            break;
        }
        const unsigned char *s = data + size_t(i) * size_t(bytesPerRow);
        unsigned char *d = &p.pixels[size_t(firstRow + p.top + i) * size_t(p.rowBytes) + size_t(3 * p.left)];
        switch (type) {
        case PRINT_BILEVEL:
            // The leftmost pixel is the highest bit and a set bit is black: x = 10 reads byte 1,
            // shifted by 5.
            for (int x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = (s[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
            break;
        case PRINT_INDEXED:
            for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, palette + 3 * s[x], 3);
            break;
        case PRINT_RGB:
            std::memcpy(d, s, size_t(3 * w));
            break;
        default:
            break;
        }
    }
    return PRINT_OK;
}

int previewEndPage(int status) { return status; }

void registerPreviewPrinter() {
    registerPrinter(previewPrinterInfo, previewStartPage, previewWriteBand, previewEndPage);
}

void openPrintPreview() {
    PrintSettings &ps = printSettings;
    PreviewPage &p = previewPage;
    // Saving again while open would replace the printer's settings with the preview's own.
    if (p.open) return;
    p.savedSlot = ps.selectedPrinterSlot;
    p.savedResolutionX = ps.printResolutionX;
    p.savedResolutionY = ps.printResolutionY;
    p.savedTypeIndex = ps.printPixelTypeIndex;
    p.savedPrintToFile = setupInt(SK_PRINT_TO_FILE);
    p.marginsShown = !ps.isFileOutput;
    ps.previewActive = 1;
    selectPrinter(ps.selectedPrinterSlot, 1);
    selectPrintPixelType(0);
    selectPrintResolutionX(0);
    selectPrintResolutionY(0);
    selectPrintColorProfile();
    // The image size at the screen's resolution, in the dialog's fields too.
    if (previewUi.infoLabels)
        previewUi.infoLabels();
    else
        applyPrintGeometry();
    p.open = 1;
}

void closePrintPreview() {
    PrintSettings &ps = printSettings;
    PreviewPage &p = previewPage;
    if (!p.open) return;
    // Cleared before the hooks run, so a close called from one of them returns at once.
    p.open = 0;
    p.pixels.clear();
    p.pixels.shrink_to_fit();
    p.width = p.height = 0;
    ps.previewActive = 0;
    ps.printResolutionX = p.savedResolutionX;
    ps.printResolutionY = p.savedResolutionY;
    selectPrinter(p.savedSlot, 1);
    selectPrintPixelType(p.savedTypeIndex);
    // Set a second time so that the saved resolutions stand whatever the selections above stored.
    ps.printResolutionX = p.savedResolutionX;
    ps.printResolutionY = p.savedResolutionY;
    // A file printer's typed fields hold the screen's resolution by now; the
    // size check below reads them.
    if (ps.isFileOutput && previewUi.showTypedDpi) previewUi.showTypedDpi();
    selectPrintColorProfile();
    // The hook flips rather than sets, so it may run only when the value differs.
    if (setupInt(SK_PRINT_TO_FILE) != p.savedPrintToFile) {
        if (previewUi.flipPrintToFile)
            previewUi.flipPrintToFile();
        else
            setSetupInt(SK_PRINT_TO_FILE, p.savedPrintToFile);
    }
    if (previewUi.closed) previewUi.closed();
    // Last, so that the resolution lists follow the typed resolutions too.
    if (previewUi.infoLabels)
        previewUi.infoLabels();
    else
        applyPrintGeometry();
}
