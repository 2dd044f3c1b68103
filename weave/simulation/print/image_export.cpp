/*
 * Exports an image file by borrowing the print job: the shared print settings are switched to a
 * file-writer slot, startPrintJob runs with a band renderer, and the old settings are put back at
 * the end. An image in memory is served by a renderer here that hands over its rows as one band,
 * while a rendered export passes on the caller's renderer. Both go through a single saved record
 * and the global settings, so only one export can run at a time. The active flag and output type
 * are set before the file is tested, and the old settings are saved before any is overridden.
 * Whether the job ends at once, later in the background or never starts, endExportModes undoes the
 * switch.
 */
#include "simulation/print/image_export.h"
#include "simulation/print/print_dialog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_dialog.h"
#include "colour/patterns.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_ops.h"

namespace {

// An owned image: Xlib's own are destroyed by Xlib, others lose their pixels.
void dropImage(XImage *image) {
    if (!image) return;
    if (image->f.destroy_image) {
        XDestroyImage(image);
    } else {
        // Without Xlib's destroy function only the pixels are freed, so they must come from
        // malloc; the XImage struct itself stays with its creator.
        std::free(image->data);
        image->data = nullptr;
    }
}

// What an export overrides, kept until its end.
struct Saved {
    // This row is filled by saveCommon for both kinds of export; the fields below it only by
    // setRenderedExportMode.
    int dpiX = 0, dpiY = 0, destination = 0, typeIndex = 0, type = 0, landscape = 0;
    int title = 0, legendWarp = 0, legendWeft = 0, cut = 0, faceBack = 0;
    uint8_t quality = 0;
    // In thousandths: 1000 is natural size.
    int viewScale = 1000;
    int division = 0;
} saved;

// The thread colours' print triples for the profile now chosen.
void matchPrintColours() {
    if (!ThreadColorTable) return;
    // Measured colours are marked unmatched first, so that a triple worked out for the previous
    // profile is not taken for a current one. The profile must therefore be chosen before this
    // runs.
    for (int i = 0; i < 1501; ++i)
        if (isMeasured(ThreadColorTable[i])) ThreadColorTable[i].printError = kNotMatched;
    matchColorsToDevice(ThreadColorTable, 1501, 1);
}

int typeOfDepth(int depth) {
    switch (depth) {
    case 1: return PRINT_BILEVEL;
    case 8: return PRINT_INDEXED;
    case 32: return PRINT_RGBA;
    // Depth 24 and every depth not listed count as RGB.
    default: return PRINT_RGB;
    }
}

int shiftOf(unsigned long mask) {
    // Counts the zero bits below the mask's lowest set bit: 0xff00 gives 8. A zero mask ends the
    // loop at once and gives 0.
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// A true-colour image whose pixels are not plain R, G, B bytes (the X
// server's 32-bit layout of depth 24) as RGB rows.
unsigned char *rgbOfImage(const XImage *image) {
    const int w = image->width, h = image->height, bpp = image->bits_per_pixel / 8;
    // Only 3 or 4 bytes a pixel can be taken apart here; others give null, as does a failed
    // malloc. The caller owns the result and must release it with free, which endExportModes does
    // for an export.
    if (bpp < 3 || bpp > 4) return nullptr;
    auto *rgb = static_cast<unsigned char *>(std::malloc(size_t(w) * size_t(h) * 3));
    if (!rgb) return nullptr;
    // A mask left at zero falls back to the usual 0xRRGGBB layout.
    const unsigned long rm = image->red_mask ? image->red_mask : 0xff0000,
                        gm = image->green_mask ? image->green_mask : 0xff00,
                        bm = image->blue_mask ? image->blue_mask : 0xff;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto *s = reinterpret_cast<const unsigned char *>(image->data) + size_t(y) * size_t(image->bytes_per_line) +
                            size_t(x) * size_t(bpp);
            unsigned long v = 0;
            // Builds the pixel value in the image's own byte order. With the least significant
            // byte first, the bytes 30 20 10 00 (hex) become 0x00102030, and the default masks
            // then give R 10, G 20, B 30.
            for (int k = 0; k < bpp; ++k) v |= (unsigned long)s[k] << (image->byte_order == MSBFirst ? 8 * (bpp - 1 - k) : 8 * k);
            unsigned char *o = rgb + (size_t(y) * size_t(w) + size_t(x)) * 3;
            o[0] = uint8_t((v & rm) >> shiftOf(rm));
            o[1] = uint8_t((v & gm) >> shiftOf(gm));
            o[2] = uint8_t((v & bm) >> shiftOf(bm));
        }
    return rgb;
}

bool plainRgb(const XImage *image) {
    // True when the bytes already lie in memory as R, G, B, so that the rows can be handed on
    // without a copy. An unset mask counts as the usual one.
    return image->bits_per_pixel == 24 && image->byte_order == MSBFirst &&
           (!image->red_mask || image->red_mask == 0xff0000) && (!image->blue_mask || image->blue_mask == 0xff);
}

void saveCommon() {
    // Must run before selectExportSlot, which overwrites these values. The printable size is not
    // kept, because restoreCommon looks it up again from the resolution.
    const PrintSettings &ps = printSettings;
    saved.dpiX = ps.printResolutionX;
    saved.dpiY = ps.printResolutionY;
    saved.destination = setupInt(SK_PRINT_FILE_DST);
    saved.typeIndex = ps.printPixelTypeIndex;
    saved.type = ps.printPixelType;
    saved.landscape = setupInt(SK_LANDSCAPE_PRINT);
}

void selectExportSlot(const char *slotName, int dpiX, int dpiY) {
    PrintSettings &ps = printSettings;
    // Resolutions are in thousandths of a dpi: 100000 is 100 dpi.
    ps.printResolutionX = dpiX;
    ps.printResolutionY = dpiY;
    setSetupInt(SK_PRINT_FILE_DST, ps.exportOutputType);
    setSetupInt(SK_LANDSCAPE_PRINT, 0);
    // The export's slot; selectPrinter leaves the dialog's choice alone.
    ps.exportPrinterSlot = findPrinterSlotByName(slotName);
    selectPrinter(ps.exportPrinterSlot, 0);
    // Read after selectPrinter, from the first entry of each resolution list; an empty list leaves
    // the size as it was.
    if (!ps.resolutionListX.empty()) ps.printableWidth = ps.resolutionListX.front().maxDots;
    if (!ps.resolutionListY.empty()) ps.printableHeight = ps.resolutionListY.front().maxDots;
}

void restoreCommon() {
    PrintSettings &ps = printSettings;
    setSetupInt(SK_PRINT_FILE_DST, saved.destination);
    setSetupInt(SK_LANDSCAPE_PRINT, saved.landscape);
    // The dialog's slot again, with its lists.
    if (ps.selectedPrinterSlot >= 0) {
        setPrinterFunctions(ps.selectedPrinterSlot);
        readPrinterInfo(ps);
    }
    // Written after the printer info is read, so that the saved values stand whatever that reading
    // has set.
    ps.printResolutionX = saved.dpiX;
    ps.printResolutionY = saved.dpiY;
    ps.printPixelTypeIndex = saved.typeIndex;
    ps.printPixelType = saved.type;
    // The printable size belongs to a resolution, so it is taken from the entry that equals the
    // saved one, such as 300000 for 300 dpi. Without such an entry the size stays as it is.
    for (const PrinterResolution &r : ps.resolutionListX)
        if (r.dpi1000 == saved.dpiX) ps.printableWidth = r.maxDots;
    for (const PrinterResolution &r : ps.resolutionListY)
        if (r.dpi1000 == saved.dpiY) ps.printableHeight = r.maxDots;
    ps.progressInfo.clear();
    ps.progressLabel.clear();
    ps.allowTypeLowering = 1;
    // An optional hook. In a rendered export it is called before the colour profile is chosen and
    // matched again, since setRenderedExportMode does that after this function returns.
    if (printJobUi.exportEnded) printJobUi.exportEnded();
}

// Both export functions set this to 4 before their checks, so an early refusal reads as a job that
// did not start. An unwritable file changes it to 3, and endExportModes stores the job's own
// status.
int exportStatus = 0;

// What an export's job came to: 1 written, or going on in the background
// (its end shows the result); 0 when it failed or never started. A job
// that never started still ends the export (`stillActive`).
int exportResult(int status, int stillActive) {
    // The job goes on in the background, so the export's settings must stay in force until its
    // end.
    if (printSettings.jobRunning) return 1;
    if (stillActive) {
        // The active flag, read after startPrintJob, is still set, so nothing has ended the export
        // yet. A status of 0 is turned into 4 here, because no file came of it.
        endExportModes(status ? status : 4);
        return 0;
    }
    // The flag is already cleared: the job ran to its end and the settings are back, so the status
    // alone decides.
    return status == 0 ? 1 : 0;
}

}  // namespace

int lastExportStatus() { return exportStatus; }
void forgetExportStatus() { exportStatus = -1; }

const char *exportFailureText(int status) {
    if (status == PRINT_ERR_WRITE || status == PRINT_ERR_DATA) return message(143);
    return message(printStatusMessage(status));
}

int ensureOutputFileWritable(const char *name) {
    const PrintSettings &ps = printSettings;
    // The active flag decides which output type counts, so an export sets its flag and type before
    // calling this.
    const bool exporting = ps.imageExportActive || ps.renderedExportActive;
    const int destination = exporting ? ps.exportOutputType : setupInt(SK_PRINT_FILE_DST);
    // Nothing to test without a name, with destination 0, or when neither printing to a file nor
    // exporting.
    if (!name || destination == 0 || !(setupInt(SK_PRINT_TO_FILE) || exporting)) return 1;
    // An existing file is only asked for its permission, never opened, so its contents stay
    // untouched.
    if (access(name, W_OK) == 0) return 1;
    const bool existed = access(name, F_OK) == 0;
    // The "x" makes fopen fail if the file has appeared since the test above, so the unlink below
    // removes only a file created here.
    if (FILE *f = existed ? nullptr : std::fopen(name, "wx")) {
        std::fclose(f);
        unlink(name);
        return 1;
    }
    if (printJobUi.showError) printJobUi.showError(message(161));
    return 0;
}

int exportImageBandRenderer(int, int, int, int firstRow, int partHeight, int, unsigned char **data, int *bytesPerRow,
                            int *rows, int *bandType, unsigned char *) {
    const PrintSettings &ps = printSettings;
    const XImage *image = ps.exportImage;
    // Reached without an image, the renderer reports a type error and sets none of the outputs.
    if (!image || !image->data) return PRINT_ERR_TYPE;
    // Converted pixels are packed at width x 3 bytes a row, while the image's own rows may be
    // padded and use bytes_per_line. Either way the band points into the export's memory without a
    // copy, so that memory must live until the job ends.
    if (ps.exportPixels) {
        *data = ps.exportPixels + size_t(firstRow) * size_t(image->width) * 3;
        *bytesPerRow = image->width * 3;
        *bandType = PRINT_RGB;
    } else {
        *data = reinterpret_cast<unsigned char *>(image->data) + size_t(firstRow) * size_t(image->bytes_per_line);
        *bytesPerRow = image->bytes_per_line;
        *bandType = typeOfDepth(image->depth);
    }
    *rows = partHeight;
    return PRINT_OK;
}

void setImageExportMode(int on, const char *slotName, int dpiX, int dpiY) {
    PrintSettings &ps = printSettings;
    if (!on) {
        // Cleared first; the other arguments are not used when switching off.
        ps.imageExportActive = 0;
        restoreCommon();
        return;
    }
    // The caller has already set exportImage and exportPixels, as the type and size below are read
    // from them.
    saveCommon();
    selectExportSlot(slotName, dpiX, dpiY);
    const XImage *image = ps.exportImage;
    ps.printPixelType = ps.exportPixels ? PRINT_RGB : typeOfDepth(image->depth);
    setPrintImageSize(image->width, image->height, 0, 0, 0);
    char info[300];
    std::snprintf(info, sizeof info, "%s\n%d x %d", message(236), image->width, image->height);
    ps.progressInfo = info;
    ps.progressLabel = message(237);
    // Holds for the image's job only; restoreCommon sets it to 1 again.
    ps.allowTypeLowering = 0;
}

void setRenderedExportMode(int on) {
    PrintSettings &ps = printSettings;
    if (!on) {
        // Switching on only saves, and printRenderedToFile writes the overrides afterwards.
        // Switching off puts back each saved value here.
        ps.renderedExportActive = 0;
        setSetupInt(SK_PRINT_TITLE, saved.title);
        setSetupInt(SK_PRINT_YARNS_WARP_WEFT, saved.legendWarp, 0);
        setSetupInt(SK_PRINT_YARNS_WARP_WEFT, saved.legendWeft, 1);
        setSetupInt(SK_CUT_PRINT, saved.cut);
        setSetupInt(SK_PRINT_FACE_BACK, saved.faceBack);
        SimulationQuality = saved.quality;
        viewZoomThousandths = saved.viewScale;
        blanketMode = saved.division;
        // The export had the yarns prepared without the division, so they are prepared again if it
        // was on.
        if (saved.division) prepareAllYarns(1);
        customProfileName.clear();
        ps.remapToFixedPalette = 0;
        restoreCommon();
        // Comes after restoreCommon and the clearing of the custom profile name, so the choice is
        // made with the settings from before the export. The colours are matched last, to that
        // profile.
        selectPrintColorProfile();
        matchPrintColours();
        return;
    }
    saveCommon();
    saved.title = setupInt(SK_PRINT_TITLE);
    saved.legendWarp = setupInt(SK_PRINT_YARNS_WARP_WEFT, 0);
    saved.legendWeft = setupInt(SK_PRINT_YARNS_WARP_WEFT, 1);
    saved.cut = setupInt(SK_CUT_PRINT);
    saved.faceBack = setupInt(SK_PRINT_FACE_BACK);
    saved.quality = SimulationQuality;
    saved.viewScale = viewZoomThousandths;
    saved.division = blanketMode;
}

void endExportModes(int status) {
    PrintSettings &ps = printSettings;
    exportStatus = status;
    // Must come before the file name is cleared below. Only a written file is opened to reading
    // and writing by all users.
    if (status == 0 && setupInt(SK_FIX_WRITE_PERMISSIONS) && !ps.exportFileName.empty())
        chmod(ps.exportFileName.c_str(), 0666);
    if (ps.imageExportActive) {
        // An image the export does not own is only forgotten, but the converted RGB copy is always
        // the export's and is freed in either case.
        if (ps.exportImageOwned) dropImage(ps.exportImage);
        ps.exportImage = nullptr;
        std::free(ps.exportPixels);
        ps.exportPixels = nullptr;
        ps.exportFileName.clear();
        setImageExportMode(0, nullptr, 0, 0);
    }
    if (ps.renderedExportActive) {
        ps.exportFileName.clear();
        setRenderedExportMode(0);
    }
}

int printImageToFile(const char *fileName, _XImage *image, const char *slotName, const unsigned char *palette,
                     int dpiX1000, int dpiY1000, int ownsImage, int outputType) {
    PrintSettings &ps = printSettings;
    auto giveUp = [&]() {
        if (ownsImage) dropImage(image);
        return 0;
    };
    exportStatus = 4;
    // Mend: refused too while a print job or another export runs, which share
    // the export state and the output settings; an owned image is freed on
    // every refusal so that it is not leaked.
    if (!fileName || !image || !image->data || image->width < 1 || image->height < 1 || ps.jobRunning ||
        ps.imageExportActive || ps.renderedExportActive)
        return giveUp();
    ps.imageExportActive = 1;
    ps.exportOutputType = outputType;
    if (!ensureOutputFileWritable(fileName)) {
        ps.imageExportActive = 0;
        exportStatus = 3;
        return giveUp();
    }
    // From here on endExportModes releases the image, so giveUp must not be used any more.
    ps.exportImageOwned = ownsImage;
    ps.exportFileName = fileName;
    // A palette is always 256 entries of 3 bytes, so the caller must supply all 768.
    if (palette) std::memcpy(ps.bandPalette, palette, 768);
    ps.exportImage = image;
    ps.exportPixels = nullptr;
    // Depth 24 in the server's 32-bit pixels: handed on as RGB rows.
    if (image->depth == 24 && !plainRgb(image)) ps.exportPixels = rgbOfImage(image);
    // Called once the image and its converted pixels are in place, since it takes the job's type
    // and size from them.
    setImageExportMode(1, slotName, dpiX1000, dpiY1000);
    const int status = startPrintJob(exportImageBandRenderer);
    return exportResult(status, ps.imageExportActive);
}

int renderedExportAtNaturalSize = 0;

int printRenderedToFile(const char *fileName, bandRenderer renderer, const char *slotName, int pixelType, int width,
                        int height, int dpiX1000, int dpiY1000, int outputType, int title, int legendMode, int cutMode,
                        int faceBack, const unsigned char *palette, int paletteCount, int quality,
                        const char *profileName, int profileDpiX1000, int profileDpiY1000) {
    PrintSettings &ps = printSettings;
    // The caller's request holds for this call only, whether it starts or not.
    const bool naturalSize = std::exchange(renderedExportAtNaturalSize, 0) != 0;
    exportStatus = 4;
    // A refusal here leaves the running job's settings alone; only the status and the natural-size
    // request have changed.
    if (ps.jobRunning || ps.renderedExportActive || ps.imageExportActive || !fileName || !renderer) return 0;
    ps.renderedExportActive = 1;
    ps.exportOutputType = outputType;
    if (!ensureOutputFileWritable(fileName)) {
        ps.renderedExportActive = 0;
        exportStatus = 3;
        return 0;
    }
    ps.remapToFixedPalette = 0;
    // Mapping to a palette applies to RGB bands only. All 768 bytes are copied whatever the count,
    // which is limited to 1 to 256.
    if (palette && pixelType == PRINT_RGB) {
        std::memcpy(ps.fixedPalette, palette, 768);
        ps.fixedPaletteCount = std::clamp(paletteCount, 1, 256);
        ps.remapToFixedPalette = 1;
    }
    ps.exportFileName = fileName;
    // Set ahead of selectPrintColorProfile further down, which has to find the export's profile in
    // place.
    customProfileName = profileName ? profileName : "";
    customProfileDpiX = profileDpiX1000;
    customProfileDpiY = profileDpiY1000;
    // Saves the present settings, so it must stay ahead of the overrides that follow.
    setRenderedExportMode(1);
    setSetupInt(SK_PRINT_TITLE, title);
    // Legend mode 1 shows warp and weft, 2 the warp alone, 3 the weft alone, and any other value
    // neither.
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, legendMode == 1 || legendMode == 2, 0);
    setSetupInt(SK_PRINT_YARNS_WARP_WEFT, legendMode == 1 || legendMode == 3, 1);
    setSetupInt(SK_CUT_PRINT, cutMode);
    setSetupInt(SK_PRINT_FACE_BACK, faceBack);
    // The simulation as the caller asks for it; a view fitted to the window
    // or magnified by the view's zoom switch has a scale chosen for the
    // screen, so the file gets the natural size, while a scale the user set
    // is kept.
    SimulationQuality = uint8_t(std::clamp(quality, 0, 8));
    if (viewFitToWindow || fabricViewZoomOn || naturalSize) viewZoomThousandths = 1000;
    // The pattern's division into sections off for the file (its colours in
    // use are the whole pattern's), the yarns prepared again when it was on.
    blanketMode = 0;
    if (saved.division) prepareAllYarns(1);
    selectExportSlot(slotName, dpiX1000, dpiY1000);
    // The order matters: the slot and resolution are set first, then the profile is chosen, then
    // the colours are matched to it.
    selectPrintColorProfile();
    matchPrintColours();
    // With a fixed palette the renderer still draws RGB, but the file is made indexed.
    ps.printPixelType = ps.remapToFixedPalette ? PRINT_INDEXED : pixelType;
    setPrintImageSize(width, height, 0, 0, 0);
    char info[300];
    std::snprintf(info, sizeof info, "%s\n%d x %d", message(236), width, height);
    ps.progressInfo = info;
    ps.progressLabel = message(237);
    const int status = startPrintJob(renderer);
    return exportResult(status, ps.renderedExportActive);
}

void flipImage(int mode, LoaderImageInfo *image) {
    if (!image || !image->pixels || image->width < 1 || image->height < 1) return;
    const size_t stride = size_t(image->bytesPerRow);
    if (mode == 1) {
        std::vector<unsigned char> line(stride);
        // Swaps whole rows from the outside in, padding included. With 5 rows, 0 and 4 change
        // places, then 1 and 3, and row 2 stays.
        for (int i = 0; i < image->height / 2; ++i) {
            unsigned char *a = image->pixels + size_t(i) * stride, *b = image->pixels + size_t(image->height - 1 - i) * stride;
            std::memcpy(line.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, line.data(), stride);
        }
        return;
    }
    // Bytes per pixel by the loader's type; an image of another type is left unchanged.
    const int bpp = image->pixelType == 2 ? 3 : image->pixelType == 7 ? 4 : image->pixelType == 1 ? 1 : 0;
    if (!bpp) return;
    for (int y = 0; y < image->height; ++y) {
        unsigned char *r = image->pixels + size_t(y) * stride;
        // Whole pixels are exchanged, so the order of the channels within each stays the same, and
        // padding at the end of a row is not moved.
        for (int l = 0, h = image->width - 1; l < h; ++l, --h)
            std::swap_ranges(r + size_t(l) * bpp, r + size_t(l + 1) * bpp, r + size_t(h) * bpp);
    }
}

bool printRgbToFile(const char *fileName, unsigned char *rgb, int width, int height, const char *slotName) {
    if (!rgb || width < 1 || height < 1) return false;
    // Zeroed, so it has no Xlib destroy function; it lives on the stack and must not outlast this
    // call.
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    // This byte order, 24 bits a pixel and the masks below satisfy plainRgb, so the caller's rows
    // are used without a converted copy.
    image.byte_order = MSBFirst;
    image.bitmap_unit = 8;
    image.bitmap_bit_order = MSBFirst;
    image.bitmap_pad = 8;
    image.depth = 24;
    image.bits_per_pixel = 24;
    image.bytes_per_line = width * 3;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    image.data = reinterpret_cast<char *>(rgb);
    // In one go: the image and its pixels are the caller's only until the
    // return, and the result is the file's.
    void (*stepwise)(int, int) = printJobUi.addTimeout;
    // The hook is taken away for this one call and put back afterwards whatever the result.
    printJobUi.addTimeout = nullptr;
    const bool written = printImageToFile(fileName, &image, slotName, nullptr, 100000, 100000, 0, 3) == 1;
    printJobUi.addTimeout = stepwise;
    return written;
}
