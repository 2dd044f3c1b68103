#include "simulation/print/print_job.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fabric/fabric_state.h"
#include "iconio/qiconio.h"
#include "qbase/safefile.h"
#include "qload_colour.h"
#include "motifc/userhost.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "weave_editor/draft_print.h"

PrintSettings printSettings;
PrintJobUi printJobUi;

namespace {

bool printerSelected = false;
std::vector<std::string> usbBases;
std::string usbFallback;
bool usbBasesSet = false;

// The message of each job status.
int statusMessage(int status) {
    static const int kTexts[] = {139, 140, 41, 161, 137, 136, 221};
    return status >= 0 && status < 7 ? kTexts[status] : 136;
}

void showError(const char *text) {
    if (printJobUi.showError) printJobUi.showError(text);
}

void ring() {
    if (printJobUi.beep) printJobUi.beep();
}

std::string fileNamePart(const char *path) {
    if (!path) return {};
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string directoryOf(const char *path) {
    std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The end of every job: the draft print gets its weave back, a lowered
// pixel type returns to indexed.
void finishJob() {
    PrintSettings &ps = printSettings;
    ps.jobRunning = 0;
    std::free(ps.pageBuffer);
    ps.pageBuffer = nullptr;
    if (ps.pixelTypeLowered) ps.printPixelType = PRINT_INDEXED;
    ps.pixelTypeLowered = 0;
    restoreAfterDraftPrint();
    if (printJobUi.fabricAside) printJobUi.fabricAside(0);
}

// Reduces the gathered RGB page to at most 256 colours and sends it as one
// indexed band. Returns the band's status.
int emitLoweredPage() {
    PrintSettings &ps = printSettings;
    const size_t w = size_t(ps.jobImageWidth), h = size_t(ps.jobImageHeight);
    auto *index = static_cast<unsigned char *>(std::malloc(w * h));
    if (!index) return 2;
    int colours = 256;
    colorQuantize(ps.pageBuffer, int(w * 3), index, int(w), int(w), int(h), ps.bandPalette, 0, &colours);
    std::free(ps.pageBuffer);
    ps.pageBuffer = nullptr;
    PrintBandFunc band = getPrintBand();
    const int r = band ? band(int(w), index, int(w), 0, int(h), PRINT_INDEXED, ps.bandPalette) : 2;
    std::free(index);
    return r;
}

}  // namespace

int findPrinterSlotByName(const char *name) {
    if (!name || !*name) return 0;
    const int highest = initPrintLib(commonDir.c_str());
    for (int slot = 0; slot <= highest; ++slot) {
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

void resetPrinterSelection() { printerSelected = false; }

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
        if (setupInt(SK_PRINTER_XDPI) >= 10000) ps.printResolutionX = setupInt(SK_PRINTER_XDPI);
        if (setupInt(SK_PRINTER_YDPI) >= 10000) ps.printResolutionY = setupInt(SK_PRINTER_YDPI);
    }
    const int mode = setupInt(SK_PRINT_MODE);
    ps.printPixelTypeIndex = mode >= 0 && mode < int(ps.acceptedPixelTypes.size()) ? mode : 0;
    ps.printPixelType = ps.acceptedPixelTypes.empty() ? 0 : ps.acceptedPixelTypes[size_t(ps.printPixelTypeIndex)];
    if (ps.isFileOutput) setSetupInt(SK_PRINT_TO_FILE, 1);
    printerSelected = true;
    updatePrintInfoText();
    return slot;
}

void setPrintKind(int kind) { printSettings.printKind = kind; }

void setPrintImageSize(int width, int height, int leftOffset, int topOffset, int microWeave) {
    printSettings.jobImageWidth = width;
    printSettings.jobImageHeight = height;
    printSettings.jobLeftOffset = leftOffset;
    printSettings.jobTopOffset = topOffset;
    printSettings.jobMicroWeave = microWeave;
}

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
int isPrintPreview() { return 0; }
int isPrintJobRunning() { return printSettings.jobRunning; }
const char *lastPrintFileName() { return printSettings.printFileName.c_str(); }

void updatePrintInfoText() {
    PrintSettings &ps = printSettings;
    if (!setupInt(SK_PRINT_TO_FILE)) return;
    // The fabric's file name, without its suffix (a file writer's own
    // replaces it below).
    std::string name = fileNamePart(setupPath(SK_PATH_FABRIC));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // A fabric not saved yet carries the placeholder name: the name it was
    // given in its data, when it has one, says more.
    if ((name.empty() || name == message(195)) && !fabricProperties.fabricName.empty()) {
        name = fabricProperties.fabricName;
        for (char &c : name)
            if (c == '/' || c == '\n') c = '_';
    }
    if (name.empty()) name = message(195);
    if (ps.isFileOutput && ps.selectedPrinterSlot >= 0) {
        char buffer[600];
        std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
        if (name.size() + 8 < sizeof buffer) fixFilenameSuffix(buffer, '.', getPrintFileSuffix(ps.selectedPrinterSlot));
        name = buffer;
    }
    ps.printFileName = name;
}

bool buildPrintCommand() {
    PrintSettings &ps = printSettings;
    ps.destination.clear();
    ps.destinationError.clear();
    if (!setupInt(SK_PRINT_TO_FILE)) return false;  // printer queues come with the print dialog
    std::string dir;
    switch (setupInt(SK_PRINT_FILE_DST)) {
    case 1:
        dir = desktopDir.empty() ? std::string(getenv("HOME") ? getenv("HOME") : "") + "/Desktop" : desktopDir;
        break;
    case 2:
        dir = tmpDir.empty() ? "/tmp" : tmpDir;
        break;
    case 3:
        dir = directoryOf(setupPath(SK_PRINT_OTHER_DST));
        break;
    case 5: {
        const char *usb = findUsbMediaDir();
        if (!usb) return false;
        dir = usb;
        break;
    }
    default:
        return false;  // the floppy copy and "no destination" need the print dialog
    }
    // A fresh home has no Desktop yet: the page would be rendered and then
    // lost. The folder is made; when it cannot be, the user is told which.
    if (!qbase::makeFolders(dir, 0755)) {
        ps.destinationError = std::string(message(9)) + "\n" + dir + ": " + std::strerror(errno);
        return false;
    }
    ps.destination = dir + "/" + ps.printFileName;
    setEnqueuePrintFile(ps.destination.c_str(), nullptr, 0);
    return true;
}

int startPrintJob(bandRenderer renderer) {
    PrintSettings &ps = printSettings;
    if (!renderer) return 0;
    if (ps.jobImageWidth < 1 || ps.jobImageHeight < 1) {
        ring();
        finishJob();
        return 4;
    }
    if (ps.jobRunning) return 4;  // a second job never starts
    // What this job machinery does not do yet: printer queues, the preview,
    // turned and mirrored pages.
    if (setupInt(SK_LANDSCAPE_PRINT) || setupInt(SK_VERTICAL_MIRROR_PRINT) || !buildPrintCommand()) {
        finishJob();
        showError(ps.destinationError.empty() ? message(137) : ps.destinationError.c_str());
        return 4;
    }
    ps.renderer = renderer;
    // Indexed pages below 350 dpi are drawn in RGB (text smoothed) and
    // reduced to one palette at the end.
    // A page too large to hold in memory streams its indexed bands.
    ps.pixelTypeLowered = ps.printPixelType == PRINT_INDEXED && ps.printResolutionX < 350000 &&
                          ps.printResolutionY < 350000 && ps.allowTypeLowering &&
                          (long long)ps.jobImageWidth * ps.jobImageHeight <= ps.maxLoweredPagePixels;
    if (ps.pixelTypeLowered) ps.printPixelType = PRINT_RGB;
    ps.jobRunning = 1;
    if (setPrinterFunctions(ps.selectedPrinterSlot) == intptr_t(ps.selectedPrinterSlot) &&
        ps.selectedPrinterSlot != 0) {
        finishJob();
        showError(message(137));
        return 4;
    }
    InitPrintFunc init = getInitPrint();
    ps.jobStatus = init ? init(ps.pixelTypeLowered ? PRINT_INDEXED : ps.printPixelType, ps.jobMicroWeave, ps.jobImageWidth, ps.jobImageHeight,
                               ps.printResolutionX, ps.printResolutionY, ps.jobLeftOffset, ps.jobTopOffset)
                        : PRINT_ERR_CREATE;
    if (ps.jobStatus) {
        if (EndPrintFunc end = getEndPrint()) end(ps.jobStatus);
        finishJob();
        showError(message(137));
        return ps.jobStatus;
    }
    int row = 0;
    while (row >= 0) row = runPrintBands(row);
    return ps.jobStatus;
}

int runPrintBands(int row) {
    PrintSettings &ps = printSettings;
    if (row == 0 && ps.pixelTypeLowered && ps.jobStatus == 0) {
        ps.pageBuffer = static_cast<unsigned char *>(
            std::calloc(size_t(ps.jobImageWidth) * size_t(ps.jobImageHeight), 3));
        if (!ps.pageBuffer) ps.jobStatus = 2;
    }
    if (ps.jobStatus == 0 && row < ps.jobImageHeight) {
        unsigned char *data = nullptr;
        int bytesPerRow = 0, rows = 0, bandType = 0;
        const int status = ps.renderer(ps.jobImageWidth, ps.printResolutionX, ps.printResolutionY, row,
                                       ps.jobImageHeight, ps.printPixelType, &data, &bytesPerRow, &rows, &bandType,
                                       ps.bandPalette);
        const int type = bandType & 0xff;
        if (status == 0 && type > ps.printPixelType)
            ps.jobStatus = PRINT_ERR_TYPE;
        else
            ps.jobStatus = status;
        if (ps.jobStatus == 0 && data && rows > 0) {
            // The writer is told no more rows than the page has left.
            const int n = std::min(rows, ps.jobImageHeight - row);
            if (ps.pageBuffer) {
                convertBandToPage(ps.pageBuffer, ps.jobImageWidth, ps.jobImageHeight, row, data, bytesPerRow, n, type,
                                  ps.bandPalette);
            } else {
                PrintBandFunc band = getPrintBand();
                const int r = band ? band(ps.jobImageWidth, data, bytesPerRow, row, n, type, ps.bandPalette) : 2;
                if (r) ps.jobStatus = r;
            }
        } else if (ps.jobStatus == 0) {
            ps.jobStatus = PRINT_ERR_DATA;  // a renderer that delivers nothing would never end
        }
        std::free(data);
        if (ps.jobStatus == 0) return row + std::max(rows, 1);
    }
    // End of the job; a gathered page goes out first.
    if (ps.jobStatus == 0 && ps.pageBuffer) ps.jobStatus = emitLoweredPage();
    EndPrintFunc end = getEndPrint();
    const int endStatus = end ? end(ps.jobStatus) : 0;
    if (ps.jobStatus == 0 && endStatus) ps.jobStatus = endStatus;
    finishJob();
    if (ps.jobStatus == 0 || ps.jobStatus == 1) {
        const bool written = ps.jobStatus == 0 && setupInt(SK_PRINT_TO_FILE);
        // A written file is named with its whole path, so the user finds it.
        std::string text = message(written ? 231 : statusMessage(ps.jobStatus));
        if (written && !ps.destination.empty()) text += "\n" + ps.destination;
        if (printJobUi.showInformation && !ps.batchPrintMode) printJobUi.showInformation(text.c_str());
    } else {
        showError(message(statusMessage(ps.jobStatus)));
    }
    return -1;
}

void setUsbMediaBases(const std::vector<std::string> &bases, const std::string &fallback) {
    usbBases = bases;
    usbFallback = fallback;
    usbBasesSet = true;
}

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

void convertBandToPage(unsigned char *page, int width, int height, int firstRow, const unsigned char *band,
                       int bytesPerRow, int rows, int bandType, const unsigned char *palette) {
    if (!page || !band || firstRow < 0) return;
    const int taken = std::min(height - firstRow, rows);
    for (int j = 0; j < taken; ++j) {
        const unsigned char *s = band + size_t(j) * size_t(bytesPerRow);
        unsigned char *d = page + (size_t(firstRow + j) * size_t(width)) * 3;
        for (int x = 0; x < width; ++x, d += 3) {
            switch (bandType) {
            case PRINT_BILEVEL:
                d[0] = d[1] = d[2] = (s[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
                break;
            case PRINT_INDEXED:
                std::memcpy(d, palette + 3 * s[x], 3);
                break;
            case PRINT_RGBA:
                std::memcpy(d, s + 4 * x, 3);
                break;
            default:
                std::memcpy(d, s + 3 * x, 3);
                break;
            }
        }
    }
}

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
