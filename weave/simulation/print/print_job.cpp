/*
 * Runs a print job from the choice of printer to the message about its result.
 * selectPrinterFromSetup fills printSettings from the print library, setPrintImageSize stores the
 * page, and startPrintJob opens the job and starts the bands. runPrintBands has bandStep fetch one
 * band at a time from the renderer and send it on or gather it in a page buffer; between bands it
 * can hand control back to a timer. jobStatus carries a failure or a cancel to endJob, which
 * closes the library job and puts the settings back.
 */
#include "simulation/print/print_job.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_state.h"
#include "fabric/shell_commands.h"
#include "iconio/qiconio.h"
#include "qbase/safefile.h"
#include "qload_colour.h"
#include "motifc/userhost.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/image_export.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_preview.h"
#include "weave_editor/draft_print.h"

// One shared record for the selected printer and the running job, so only one job can run at a
// time; jobRunning guards the job's fields.
PrintSettings printSettings;
// Hooks into the user interface; each is tested before use, so a job also runs with none of them
// set.
PrintJobUi printJobUi;

namespace {

// Set only when a selection succeeds, so a failed one is tried again at the next call.
bool printerSelected = false;
std::vector<std::string> usbBases;
std::string usbFallback;
bool usbBasesSet = false;

void showError(const char *text) {
    if (printJobUi.showError) printJobUi.showError(text);
}

void showInformation(const char *text) {
    if (printJobUi.showInformation) printJobUi.showInformation(text);
}

void ring() {
    if (printJobUi.beep) printJobUi.beep();
}

// The wait between two bands: fixed at 5 for exports, otherwise the hook's value held within 1 to
// 50, so 0 becomes 1 and 200 becomes 50.
int syncDelay() {
    if (printSettings.imageExportActive || printSettings.renderedExportActive) return 5;
    const int d = printJobUi.syncDelay ? printJobUi.syncDelay() : 1;
    return std::clamp(d, 1, 50);
}

// Prefers the text stored by loadPrintResultTexts and falls back to the message table; a status
// outside 0 to 6 never indexes the array.
const char *resultText(int status) {
    const PrintSettings &ps = printSettings;
    if (status >= 0 && status < 7 && !ps.printResultTexts[status].empty()) return ps.printResultTexts[status].c_str();
    return message(printStatusMessage(status));
}

const char *progressText(int i) {
    static const int kNumbers[] = {11, 162, 126, 236, 237};
    const PrintSettings &ps = printSettings;
    return ps.progressTexts[i].empty() ? message(kNumbers[i]) : ps.progressTexts[i].c_str();
}

void progressShown(bool shown) {
    if (printJobUi.showProgress && !printSettings.batchPrintMode) printJobUi.showProgress(shown);
}

void progressAt(int percent) {
    if (printJobUi.setProgress) printJobUi.setProgress(percent);
}

// What every end of a job puts back, whatever the path: the draft print's
// weave, the fabric set aside, a lowered pixel type, the gathered page.
void restoreAfterJob() {
    PrintSettings &ps = printSettings;
    std::free(ps.pageBuffer);
    ps.pageBuffer = nullptr;
    // Only an indexed type is ever lowered, so indexed is the type to go back to; the flag is
    // cleared afterwards so that a second call changes nothing.
    if (ps.pixelTypeLowered) ps.printPixelType = PRINT_INDEXED;
    ps.pixelTypeLowered = 0;
    ps.wholePage = 0;
    ps.pageTurned = 0;
    restoreAfterDraftPrint();
    if (printJobUi.fabricAside) printJobUi.fabricAside(0);
}

const char *pagePartName(int part) {
    const char *n = printJobUi.pagePartName ? printJobUi.pagePartName(part) : nullptr;
    return n && *n ? n : nullptr;
}

void forceLoad(const char *code) {
    if (printJobUi.forceLoad) printJobUi.forceLoad(code);
}

// The page size the renderer draws: landscape pages are drawn upright and
// turned as they are gathered.
int renderWidth() {
    const PrintSettings &ps = printSettings;
    return ps.pageTurned ? ps.jobImageHeight : ps.jobImageWidth;
}

int renderHeight() {
    const PrintSettings &ps = printSettings;
    return ps.pageTurned ? ps.jobImageWidth : ps.jobImageHeight;
}

int pageBytesPerPixel() { return printSettings.printPixelType == PRINT_RGBA ? 4 : 3; }

// Sends the gathered page: mirrored when asked, then as it is or reduced to
// one palette. Returns the band's status.
int emitPage() {
    PrintSettings &ps = printSettings;
    const int w = ps.jobImageWidth, h = ps.jobImageHeight;  // the page as the printer takes it
    const int bpp = pageBytesPerPixel();
    if (setupInt(SK_VERTICAL_MIRROR_PRINT)) mirrorPage(ps.pageBuffer, w, h, bpp);
    PrintBandFunc band = getPrintBand();
    if (!band) return PRINT_ERR_DATA;
    if (!ps.pixelTypeLowered)
        return band(w, ps.pageBuffer, w * bpp, 0, h, ps.printPixelType, ps.bandPalette);
    auto *index = static_cast<unsigned char *>(std::malloc(size_t(w) * size_t(h)));
    if (!index) return 2;
    int colours = 256;
    colorQuantize(ps.pageBuffer, w * 3, index, w, w, h, ps.bandPalette, 0, &colours);
    // Released before the band call, so that the page and its index copy are not both held while
    // writing; the null keeps restoreAfterJob from freeing it again.
    std::free(ps.pageBuffer);
    ps.pageBuffer = nullptr;
    const int r = band(w, index, w, 0, h, PRINT_INDEXED, ps.bandPalette);
    std::free(index);
    return r;
}

// The optimiser of a written PNG or JPEG page: the program of the data
// folder, started in the background with the file as its argument.
void runOptimiser() {
    PrintSettings &ps = printSettings;
    const bool exporting = ps.imageExportActive || ps.renderedExportActive;
    if (!(setupInt(SK_PRINT_TO_FILE) || ps.renderedExportActive) || ps.jobStatus != 0 || ps.previewActive) return;
    if (!setupInt(SK_OPTIMIZE_PNG)) return;
    // The optimiser's folder: the desktop (1), the temporary folder (2) or
    // the other destination's folder (3); none for the others.
    const int destinationKind = exporting ? ps.exportOutputType : setupInt(SK_PRINT_FILE_DST);
    if (destinationKind < 1 || destinationKind > 3) return;
    const std::string file = exporting ? ps.exportFileName : ps.destination;
    if (file.empty()) return;
    const char *suffix = getPrintFileSuffix(exporting ? ps.exportPrinterSlot : ps.selectedPrinterSlot);
    const char *command = nullptr;
    if (suffix && std::strcmp(suffix, "png") == 0) command = setupStr(SK_OPTIMIZE_PNG_COMMAND);
    if (suffix && std::strcmp(suffix, "jpg") == 0) command = setupStr(SK_OPTIMIZE_JPG_COMMAND);
    if (!command || !*command) return;
    const std::string line = commonDir + "/" + command;
    startShellCommand(line.c_str(), {file});
}

// One band from `row` on, or the end of the job. Returns the next row, or
// -1 once the job ended.
int bandStep(int row) {
    PrintSettings &ps = printSettings;
    const int W = renderWidth(), H = renderHeight();
    // 64-bit arithmetic keeps row * 100 from overflowing on tall pages; an empty page would divide
    // by zero.
    if (H) progressAt(int((long long)row * 100 / H));
    // A cancel or a failure is noticed here, before the next band; a gathered page is then not
    // sent, because emitPage runs only with status 0.
    if (ps.jobStatus != 0 || row >= H) {
        if (ps.jobStatus == 0 && ps.wholePage) {
            ps.jobStatus = ps.pageBuffer ? emitPage() : 2;
        }
        return -1;
    }
    // The page part of the row: up to three fabrics stacked on the page.
    const int parts = ps.pageParts;
    // The last part takes the remainder: 1000 rows in three parts make 333, 333 and 334. The next
    // fabric is loaded when row equals a part's first row, so a band must end exactly on that
    // edge.
    const int partHeight = std::max(1, H / parts);
    int partRow = row, partH = H;
    if (parts == 2) {
        if (row < partHeight) {
            partH = partHeight;
        } else {
            // With two parts the second may be fabric 1 or fabric 2, whichever has a name.
            if (row == partHeight) forceLoad(pagePartName(1) ? "1" : "2");
            partRow = row - partHeight;
            partH = H - partHeight;
        }
    } else if (parts == 3) {
        if (row >= 2 * partHeight) {
            if (row == 2 * partHeight) forceLoad("2");
            partRow = row - 2 * partHeight;
            partH = H - 2 * partHeight;
        } else {
            if (row == partHeight) forceLoad("1");
            partRow = row % partHeight;
            partH = partHeight;
        }
    }
    unsigned char *data = nullptr;
    int bytesPerRow = 0, rows = 0, bandType = 0;
    const int jobType = ps.remapToFixedPalette ? PRINT_RGB : ps.printPixelType;
    // The renderer is told the resolution of the narrowed page: 1440 dpi with factor 2 is drawn at
    // 720.
    const int status = ps.renderer(W, ps.printResolutionX / ps.horizontalFactor, ps.printResolutionY, partRow, partH,
                                   jobType, &data, &bytesPerRow, &rows, &bandType, ps.bandPalette);
    const int type = bandType & 0xff;
    const bool remapped = ps.remapToFixedPalette && type == PRINT_RGB && ps.printPixelType == PRINT_INDEXED;
    // A band may be of a lower type than the page but not of a higher one; the exception is RGB
    // that is about to be remapped to palette indexes.
    if (type > ps.printPixelType && !remapped)
        ps.jobStatus = PRINT_ERR_TYPE;
    else
        ps.jobStatus = status;
    if (ps.jobStatus == 0 && (!data || rows < 1)) ps.jobStatus = PRINT_ERR_DATA;  // it would never end
    if (ps.jobStatus == 0) {
        // The writer is told no more rows than the page has left.
        const int n = std::min(rows, H - row);
        if (ps.wholePage) {
            convertBandToPage(ps.pageBuffer, W, H, row, data, bytesPerRow, n, type, ps.bandPalette, ps.pageTurned);
        } else if (PrintBandFunc band = getPrintBand()) {
            if (remapped) {
                auto *index = static_cast<unsigned char *>(std::malloc(size_t(W) * size_t(n)));
                if (index && trueColorRemapToCmap(data, bytesPerRow, index, W, W, n, ps.fixedPalette,
                                                  ps.fixedPaletteCount, 0)) {
                    const int r = band(W, index, W, row, n, PRINT_INDEXED, ps.fixedPalette);
                    if (r) ps.jobStatus = r;
                } else {
                    ps.jobStatus = 2;
                }
                std::free(index);
            } else {
                const int r = band(W, data, bytesPerRow, row, n, type, ps.bandPalette);
                if (r) ps.jobStatus = r;
            }
        } else {
            ps.jobStatus = PRINT_ERR_DATA;
        }
    }
    // The band belongs to this function after the renderer's call and is freed after failures too;
    // during an image export it is left alone.
    if (!ps.imageExportActive) std::free(data);
    // The band's full row count is added, so the result may pass H, which the next call takes as
    // the end. After a failure the row stays and the next call ends the job by its status.
    return ps.jobStatus == 0 ? row + rows : row;
}

void endJob() {
    PrintSettings &ps = printSettings;
    progressShown(false);
    // The library's end function runs after failures too and is given the status. A cancel, 1,
    // stays 1 when it returns 0 but becomes 3 when it returns 3.
    EndPrintFunc end = getEndPrint();
    const int endStatus = end ? end(ps.jobStatus) : ps.jobStatus;
    // The library's own failure at the end (the command, the copy) counts.
    if (ps.jobStatus == 0 || endStatus != 0) ps.jobStatus = endStatus;
    const int parts = ps.pageParts;
    restoreAfterJob();
    runOptimiser();
    const bool exporting = ps.imageExportActive || ps.renderedExportActive;
    if (!(exporting && ps.jobStatus == 0)) showPrintResult(ps.jobStatus);
    if (exporting) endExportModes(ps.jobStatus);
    // Cleared only after the result is shown, so a job asked for meanwhile is refused with 4.
    ps.jobRunning = 0;
    ps.pageParts = 1;
    ps.horizontalFactor = 1;
    if (parts > 1) forceLoad("0");
}

}  // namespace

// Status 5 and numbers outside 0 to 6 share text 136; status 2 gives 41 and status 6 gives 221.
int printStatusMessage(int status) {
    static const int kTexts[] = {139, 140, 41, 161, 137, 136, 221};
    return status >= 0 && status < 7 ? kTexts[status] : 136;
}

void loadPrintResultTexts() {
    PrintSettings &ps = printSettings;
    for (int i = 0; i < 7; ++i) ps.printResultTexts[i] = message(printStatusMessage(i));
    // Must keep the same numbers in the same order as kNumbers in progressText, which uses these
    // texts by index.
    static const int kProgress[] = {11, 162, 126, 236, 237};
    for (int i = 0; i < 5; ++i) ps.progressTexts[i] = message(kProgress[i]);
}

// Registers one slot after another with the library to ask its printer's name, so the search
// changes the library's current printer; the caller has to register the slot it wants.
int findPrinterSlotByName(const char *name) {
    if (!name || !*name) return 0;
    const int highest = initPrintLib(commonDir.c_str());
    for (int slot = 0; slot <= highest; ++slot) {
        // The slot's own number as the answer is taken as a failure. For slot 0 that is ambiguous,
        // but skipping it changes nothing here: 0 is also the result when no name matches.
        if (setPrinterFunctions(slot) == intptr_t(slot)) continue;
        PrinterInfoFunc info = getPrinterInfo();
        if (!info) continue;
        int types[8] = {}, nTypes = 0, nx = 0, ny = 0, ma = 0, mb = 0, mc = 0, file = 0;
        PrinterResolution rx[16] = {}, ry[16] = {};
        const char *printer = nullptr, *profile = nullptr;
        info(types, &nTypes, rx, &nx, ry, &ny, &ma, &mb, &mc, &file, &printer, &profile);
        if (printer && std::strcmp(printer, name) == 0) return slot;
    }
    return 0;
}

// Needed after a change of the printer setup, since selectPrinterFromSetup otherwise keeps
// returning the stored slot.
void resetPrinterSelection() { printerSelected = false; }

// Returns the slot, or -1 when the library cannot provide it. An unknown printer name is no
// failure in itself: the search then gives slot 0.
int selectPrinterFromSetup() {
    if (printerSelected) return printSettings.selectedPrinterSlot;
    PrintSettings &ps = printSettings;
    ps.printerSlotCount = initPrintLib(commonDir.c_str()) + 1;
    const int slot = findPrinterSlotByName(setupStr(SK_PRINTER_TYPE));
    if (setPrinterFunctions(slot) == intptr_t(slot) && slot != 0) return -1;
    PrinterInfoFunc info = getPrinterInfo();
    if (!info) return -1;
    int types[8] = {}, nTypes = 0, nx = 0, ny = 0;
    PrinterResolution rx[16] = {}, ry[16] = {};
    const char *profile = nullptr;
    info(types, &nTypes, rx, &nx, ry, &ny, &ps.printMarginTop, &ps.printMarginBottom, &ps.printMarginLeft,
         &ps.isFileOutput, &ps.printerName, &profile);
    ps.printerProfileName = profile;
    ps.selectedPrinterSlot = slot;
    // The printer's count is held within the array's eight places, and a negative one gives an
    // empty list; the resolutions below are treated alike with sixteen.
    ps.acceptedPixelTypes.assign(types, types + std::max(0, std::min(nTypes, 8)));
    ps.resolutionListX.assign(rx, rx + std::max(0, std::min(nx, 16)));
    ps.resolutionListY.assign(ry, ry + std::max(0, std::min(ny, 16)));
    // The resolution entries equal to the setup's; the first entry otherwise.
    auto pick = [](const std::vector<PrinterResolution> &list, int wanted, int *dpi, int *extent) {
        *dpi = 0;
        *extent = 0;
        if (list.empty()) return;
        PrinterResolution chosen = list.front();
        for (const PrinterResolution &r : list)
            if (r.dpi1000 == wanted) chosen = r;
        *dpi = chosen.dpi1000;
        *extent = chosen.maxDots;
    };
    pick(ps.resolutionListX, setupInt(SK_PRINTER_XDPI), &ps.printResolutionX, &ps.printableWidth);
    pick(ps.resolutionListY, setupInt(SK_PRINTER_YDPI), &ps.printResolutionY, &ps.printableHeight);
    // A file writer takes any resolution the setup gives.
    if (ps.isFileOutput) {
        // Resolutions are dpi times 1000, so values from 10 dpi up are accepted; the printable
        // extent stays that of the chosen list entry.
        if (setupInt(SK_PRINTER_XDPI) >= 10000) ps.printResolutionX = setupInt(SK_PRINTER_XDPI);
        if (setupInt(SK_PRINTER_YDPI) >= 10000) ps.printResolutionY = setupInt(SK_PRINTER_YDPI);
    }
    const int mode = setupInt(SK_PRINT_MODE);
    // An index outside the list falls back to the first type; an empty list leaves type 0, which
    // printFabricSized refuses.
    ps.printPixelTypeIndex = mode >= 0 && mode < int(ps.acceptedPixelTypes.size()) ? mode : 0;
    ps.printPixelType = ps.acceptedPixelTypes.empty() ? 0 : ps.acceptedPixelTypes[size_t(ps.printPixelTypeIndex)];
    if (ps.isFileOutput) setSetupInt(SK_PRINT_TO_FILE, 1);
    printerSelected = true;
    updatePrintInfoText();
    return slot;
}

void setPrintKind(int kind) { printSettings.printKind = kind; }

// Has to be called again before each job: startPrintJob divides the stored width and left offset
// by the horizontal factor in place.
void setPrintImageSize(int width, int height, int leftOffset, int topOffset, int microWeave) {
    if (printSettings.jobRunning) return;  // the running job keeps its page
    printSettings.jobImageWidth = width;
    printSettings.jobImageHeight = height;
    printSettings.jobLeftOffset = leftOffset;
    printSettings.jobTopOffset = topOffset;
    printSettings.jobMicroWeave = microWeave;
}

// Null skips a value. While a turned page is printed with horizontal factor 1, the two resolutions
// come back exchanged.
void getPrintPageLayout(int *printableWidth, int *printableHeight, int *dpiX, int *dpiY, int *marginTop,
                        int *marginBottom, int *marginLeft) {
    const PrintSettings &ps = printSettings;
    if (printableWidth) *printableWidth = ps.printableWidth;
    if (printableHeight) *printableHeight = ps.printableHeight;
    if (dpiX) *dpiX = ps.printResolutionX;
    if (dpiY) *dpiY = ps.printResolutionY;
    if (marginTop) *marginTop = ps.printMarginTop;
    if (marginBottom) *marginBottom = ps.printMarginBottom;
    if (marginLeft) *marginLeft = ps.printMarginLeft;
}

int printResolutionX() { return printSettings.printResolutionX; }
int printResolutionY() { return printSettings.printResolutionY; }
int printPixelType() { return printSettings.printPixelType; }
int isPrintPreview() { return printSettings.previewActive; }
int isPrintJobRunning() { return printSettings.jobRunning; }
const char *lastPrintFileName() { return printSettings.printFileName.c_str(); }

// startPrintJob divides the page width by this factor: at 1440 x 720 dpi a page 8000 dots wide is
// drawn 4000 pixels wide. Pairs not listed, such as 720 x 720, keep their width.
int horizontalFactorFor(int dpiX, int dpiY) {
    if (dpiX == 1440000 && dpiY == 720000) return 2;
    if (dpiX == 2880000 && dpiY == 720000) return 4;
    if (dpiX == 2880000 && dpiY == 1440000) return 2;
    if (dpiX == 5760000 && dpiY == 2880000) return 2;
    return 1;
}

// Only marks the job; bandStep sees the status at its next call and the normal end follows, with
// all its restoring.
void cancelPrintJob() {
    if (printSettings.jobRunning) printSettings.jobStatus = 1;
}

void showPrintResult(int status) {
    PrintSettings &ps = printSettings;
    if (ps.previewActive) {
        if (status != 0) {
            closePrintPreview();
            showInformation(resultText(status));
        } else if (printJobUi.showPreview) {
            printJobUi.showPreview();
        }
        return;
    }
    // From here the texts go from the most specific to the most general: a named file first, then
    // the print command's own words, then the plain status text.
    if (status == PRINT_ERR_WRITE || status == PRINT_ERR_DATA) {
        // A file that could not be written or handed over (a full disk): said
        // so, with its name.
        const bool exporting = ps.imageExportActive || ps.renderedExportActive;
        const std::string &file = exporting ? ps.exportFileName : ps.destination;
        if (!file.empty() && (exporting || setupInt(SK_PRINT_TO_FILE))) {
            // With the system's words, as every save says them.
            std::string text = std::string(message(143)) + "\n" + file;
            const char *why = getPrintFileFailure();
            if (why && *why) text += std::string(": ") + why;
            showError(text.c_str());
            return;
        }
    }
    if (status == PRINT_ERR_WRITE) {
        // The print command refused the job (a queue that rejects jobs, no
        // such queue): its failure and its own words, not a file's.
        const char *said = getPrintCommandFailure();
        if (said && *said) {
            showError((std::string(message(136)) + "\n" + said).c_str());
            return;
        }
    }
    // A cancel, status 1, passes this test and is reported as information, not as an error.
    if (status >= 2) {
        showError(resultText(status));
        return;
    }
    const bool written = status == 0 && setupInt(SK_PRINT_TO_FILE);
    // A written file is named with its whole path, so the user finds it.
    std::string text = written ? message(231) : resultText(status);
    if (written && !ps.destination.empty()) text += "\n" + ps.destination;
    // A job handed to a queue whose printer is stopped is not finished: it
    // waits there, and the user is told so.
    if (status == 0 && !written && !ps.jobQueue.empty() && getPrintQueueStopped(ps.jobQueue.c_str()) == 1)
        text = std::string(message(1340)) + " " + ps.jobQueue + ".";
    showInformation(text.c_str());
}

// Returns 0 both for a job that finished well and for one still waiting on the timer; jobRunning
// tells them apart. A null renderer only closes the preview. Refusals before the job opens return
// 4, or 3 for a file that cannot be written.
int startPrintJob(bandRenderer renderer) {
    PrintSettings &ps = printSettings;
    if (!renderer) {
        closePrintPreview();
        return 0;
    }
    // A second job never starts, and never touches the running job's
    // destination or command.
    if (ps.jobRunning) return 4;
    if (ps.jobImageWidth < 1 || ps.jobImageHeight < 1) {
        ring();
        restoreAfterJob();
        return 4;
    }
    const bool exporting = ps.imageExportActive || ps.renderedExportActive;
    // Indexed pages below 350 dpi are drawn in RGB (text smoothed) and
    // reduced to one palette at the end, whatever their size: a page whose
    // RGB copy cannot be had ends with status 2 and says so. Mend: a job
    // remapped to a fixed palette stays indexed (the quantiser would make a
    // palette of its own and lose the fixed one).
    ps.pixelTypeLowered = ps.printPixelType == PRINT_INDEXED && ps.printResolutionX < 350000 &&
                          ps.printResolutionY < 350000 && ps.allowTypeLowering && !ps.remapToFixedPalette;
    // From here to restoreAfterJob the settings say RGB, so each early exit below has to call it.
    if (ps.pixelTypeLowered) ps.printPixelType = PRINT_RGB;
    if (!buildPrintCommand()) {
        restoreAfterJob();
        showError(ps.destinationError.empty() ? message(137) : ps.destinationError.c_str());
        return 4;
    }
    ps.renderer = renderer;
    if (!exporting) {
        char info[800];
        std::snprintf(info, sizeof info, "%s\n%s\n%s\n%dx%d dpi", progressText(1),
                      ps.printerName ? ps.printerName : "", pixelTypeName(ps.printPixelType), ps.printResolutionX / 1000,
                      ps.printResolutionY / 1000);
        ps.progressInfo = info;
        ps.progressLabel = progressText(2);
    }
    if (printJobUi.setProgressTexts)
        printJobUi.setProgressTexts(progressText(0), ps.progressInfo.c_str(), ps.progressLabel.c_str());
    // A file name from the root must be writable. Mend: not in a preview,
    // which writes no file and would be refused for one it never writes.
    if (setupInt(SK_PRINT_TO_FILE) && !exporting && !ps.previewActive && !ps.destination.empty() &&
        ps.destination[0] == '/' && !ensureOutputFileWritable(ps.destination.c_str())) {
        restoreAfterJob();
        return 3;
    }
    progressAt(0);
    ps.jobRunning = 1;
    ps.horizontalFactor = exporting ? 1 : horizontalFactorFor(ps.printResolutionX, ps.printResolutionY);
    ps.jobImageWidth /= ps.horizontalFactor;
    ps.jobLeftOffset /= ps.horizontalFactor;
    // The preview and a slot below 0 keep the printer registered with the
    // library (the preview printer, a caller's own).
    const int jobSlot = exporting ? ps.exportPrinterSlot : ps.selectedPrinterSlot;
    if (!ps.previewActive && jobSlot >= 0 && setPrinterFunctions(jobSlot) == intptr_t(jobSlot) && jobSlot != 0) {
        ps.jobStatus = PRINT_ERR_DATA;
    } else {
        InitPrintFunc init = getInitPrint();
        // The library is opened for the type it will finally receive: a lowered page is drawn in
        // RGB but sent as palette indexes by emitPage.
        ps.jobStatus = init ? init(ps.pixelTypeLowered ? PRINT_INDEXED : ps.printPixelType, ps.jobMicroWeave,
                                   ps.jobImageWidth, ps.jobImageHeight, ps.printResolutionX, ps.printResolutionY,
                                   ps.jobLeftOffset, ps.jobTopOffset)
                            : PRINT_ERR_CREATE;
    }
    if (ps.jobStatus) {
        const int status = ps.jobStatus;
        // The end function is called even though opening failed, and jobRunning is cleared below
        // because endJob does not run on this path.
        if (EndPrintFunc end = getEndPrint()) end(status);
        restoreAfterJob();
        ps.horizontalFactor = 1;
        ps.jobRunning = 0;
        if (exporting) endExportModes(status);
        showError(message(137));
        return status;
    }
    // Page parts: the second and third fabric stacked below the first.
    ps.pageParts = 1 + (pagePartName(1) ? 1 : 0) + (pagePartName(2) ? 1 : 0);
    if (ps.pageParts > 1 && printJobUi.saveCurrentFabric) printJobUi.saveCurrentFabric();
    // Turned, mirrored and colour-reduced pages are gathered whole.
    ps.wholePage = setupInt(SK_LANDSCAPE_PRINT) || ps.pixelTypeLowered || setupInt(SK_VERTICAL_MIRROR_PRINT);
    if (ps.wholePage) {
        ps.pageTurned = setupInt(SK_LANDSCAPE_PRINT) && !exporting;
        const size_t bytes = size_t(ps.jobImageWidth) * size_t(ps.jobImageHeight) * size_t(pageBytesPerPixel());
        ps.pageBuffer = static_cast<unsigned char *>(std::calloc(bytes, 1));
        // The job is not left here: the first bandStep sees status 2 and endJob does the cleaning
        // up.
        if (!ps.pageBuffer) ps.jobStatus = 2;
        // The turned page is rendered with its axes exchanged, so the resolutions are too;
        // runPrintBands exchanges them back before endJob.
        if (ps.pageTurned && ps.horizontalFactor == 1) std::swap(ps.printResolutionX, ps.printResolutionY);
    }
    const long long pixels = (long long)ps.jobImageWidth * ps.jobImageHeight;
    // Large pages draw their first band from the timer, after ten times the usual wait; small
    // pages and batch jobs draw it at once inside this call.
    if (!ps.batchPrintMode && pixels > 1310400 && ps.printPixelType != 0 && printJobUi.addTimeout) {
        progressShown(true);
        printJobUi.addTimeout(10 * syncDelay(), 0);
        return 0;
    }
    runPrintBands(0);
    return ps.jobRunning ? 0 : ps.jobStatus;
}

// Draws bands from row on until the job ends, giving -1, or until a timer call has been requested,
// giving the row that call must pass in.
int runPrintBands(int row) {
    PrintSettings &ps = printSettings;
    // A timer call that arrives after the job has ended must not touch the restored settings.
    if (!ps.jobRunning) return -1;
    for (;;) {
        const int next = bandStep(row);
        if (next < 0) {
            // Has to come before endJob, whose restoring clears pageTurned and with it the sign
            // that the resolutions are exchanged.
            if (ps.pageTurned && ps.horizontalFactor == 1) std::swap(ps.printResolutionX, ps.printResolutionY);
            endJob();
            return -1;
        }
        // A failed band ends the job at once.
        if (ps.jobStatus != 0 || next >= renderHeight() || !printJobUi.addTimeout) {
            row = next;
            continue;
        }
        printJobUi.addTimeout(syncDelay(), next);
        return next;
    }
}

void setUsbMediaBases(const std::vector<std::string> &bases, const std::string &fallback) {
    usbBases = bases;
    usbFallback = fallback;
    usbBasesSet = true;
}

// Picks the first base folder that has entries, or else the fallback, and returns its first
// writable subfolder in the order the system lists them. The pointer refers to a static string
// that the next successful search overwrites; null means nothing was found.
const char *findUsbMediaDir() {
    static std::string found;
    std::vector<std::string> bases = usbBases;
    std::string base = usbFallback;
    if (!usbBasesSet) {
        bases = {"/var/run/media/" + userName, "/media/" + userName, "/run/media/" + userName};
        base = "/media";
    }
    for (const std::string &b : bases)
        if (countDirFiles(b.c_str()) > 0) {
            base = b;
            break;
        }
    DIR *d = opendir(base.c_str());
    if (!d) return nullptr;
    const char *result = nullptr;
    while (const dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = base + "/" + e->d_name;
        struct stat sb;
        if (stat(path.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || access(path.c_str(), W_OK) != 0) continue;
        // The super-user passes every access check: the mode bits decide.
        if (geteuid() == 0 && !(sb.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) continue;
        found = path;
        result = found.c_str();
        break;
    }
    closedir(d);
    return result;
}

// width and height describe the page as rendered. A turned page has rows of height pixels and is
// rotated a quarter to the left: with 2000 x 3000 the top left pixel goes to row 1999, column 0.
void convertBandToPage(unsigned char *page, int width, int height, int firstRow, const unsigned char *band,
                       int bytesPerRow, int rows, int bandType, const unsigned char *palette, bool turned) {
    if (!page || !band || firstRow < 0) return;
    const int bpp = printSettings.printPixelType == PRINT_RGBA ? 4 : 3;
    const int taken = std::min(height - firstRow, rows);
    for (int j = 0; j < taken; ++j) {
        const unsigned char *s = band + size_t(j) * size_t(bytesPerRow);
        for (int x = 0; x < width; ++x) {
            // Upright: row firstRow + j; turned: page row width - 1 - x, column firstRow + j.
            unsigned char *d = turned ? page + (size_t(width - 1 - x) * size_t(height) + size_t(firstRow + j)) * bpp
                                      : page + (size_t(firstRow + j) * size_t(width) + size_t(x)) * bpp;
            unsigned char alpha = 255;
            switch (bandType) {
            case PRINT_BILEVEL:
                // The leftmost pixel is the highest bit and a set bit is black: pixel 10 is read
                // from byte 1, shifted right by 5.
                d[0] = d[1] = d[2] = (s[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
                break;
            case PRINT_INDEXED:
                std::memcpy(d, palette + 3 * s[x], 3);
                break;
            case PRINT_RGBA:
                std::memcpy(d, s + 4 * x, 3);
                alpha = s[4 * x + 3];
                break;
            default:
                std::memcpy(d, s + 3 * x, 3);
                break;
            }
            // Bands without alpha become opaque on a four-byte page; on a three-byte page the
            // alpha of an RGBA band is dropped.
            if (bpp == 4) d[3] = alpha;
        }
    }
}

// Exchanges the rows top to bottom and then the pixels within each row, so the page ends up turned
// by half: in 4 x 3 pixels, column 0 of row 0 goes to column 3 of row 2.
void mirrorPage(unsigned char *page, int width, int height, int bytesPerPixel) {
    if (!page || width < 1 || height < 1) return;
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    std::vector<unsigned char> line(rowBytes);
    for (int i = 0; i < height / 2; ++i) {
        unsigned char *a = page + size_t(i) * rowBytes, *b = page + size_t(height - 1 - i) * rowBytes;
        std::memcpy(line.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, line.data(), rowBytes);
    }
    for (int y = 0; y < height; ++y) {
        unsigned char *r = page + size_t(y) * rowBytes;
        for (int l = 0, h = width - 1; l < h; ++l, --h)
            std::swap_ranges(r + size_t(l) * bytesPerPixel, r + size_t(l + 1) * bytesPerPixel,
                             r + size_t(h) * bytesPerPixel);
    }
}

// Takes over band and frees it whether it succeeds or not. The band holds one palette index per
// pixel at four times the width and height; the RGB result is allocated here and passes to the
// caller.
int deliverSmoothedBand(unsigned char *band, const unsigned char *palette, int width, int rows, unsigned char **data,
                        int *bytesPerRow, int *rowsOut, int *bandType) {
    auto *rgb = static_cast<unsigned char *>(std::malloc(size_t(width) * size_t(rows) * 3));
    if (!rgb) {
        std::free(band);
        return 2;
    }
    const PrintBandImage big{band, width * 4, rows * 4, width * 4, 1};
    PrintBandImage small{rgb, width, rows, width * 3, 3};
    antialiasRenderedImage(&big, palette, &small, 0);
    std::free(band);
    *data = rgb;
    *bytesPerRow = width * 3;
    *rowsOut = rows;
    *bandType = 3;
    return 0;
}

// Does nothing, and reports nothing, unless the source is exactly four times the target in both
// directions, the target is RGB and no pointer is null. Flag 8 averages each block of 16 pixels
// here; other values leave the work to antialiasImage.
void antialiasRenderedImage(const PrintBandImage *src, const unsigned char *palette, PrintBandImage *dst, int flag) {
    if (!palette || !src || !dst || !src->pixels || !dst->pixels) return;
    if (src->height != 4 * dst->height || src->width != 4 * dst->width || dst->pixelType != PRINT_RGB) return;
    if (flag != 8) {
        antialiasImage(src->pixels, src->bytesPerRow, dst->pixels, dst->bytesPerRow, palette, dst->width, dst->height);
        return;
    }
    for (int i = 0; i < dst->height; ++i) {
        unsigned char *out = dst->pixels + size_t(i) * size_t(dst->bytesPerRow);
        for (int j = 0; j < dst->width; ++j) {
            // Each sum is at most 16 * 255 = 4080, which shifted right by 4 is 255 again. Twelve
            // white and four black pixels sum to 3060 and give 191.
            unsigned sum[3] = {};
            for (int dy = 0; dy < 4; ++dy) {
                const unsigned char *s = src->pixels + size_t(4 * i + dy) * size_t(src->bytesPerRow) + 4 * size_t(j);
                for (int dx = 0; dx < 4; ++dx)
                    for (int c = 0; c < 3; ++c) sum[c] += palette[3 * s[dx] + c];
            }
            for (int c = 0; c < 3; ++c) out[3 * j + c] = uint8_t(sum[c] >> 4);
        }
    }
}
