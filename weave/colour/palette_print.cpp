/*
 * Prints the visible page of the palette as a chart, delivered to the print job in bands.
 * printColorList rounds the page to whole fields, matches the visible colours to the printer and
 * starts the job with renderPaletteBand. That renderer decides from the first row alone whether it
 * is in the title, a colour field, a text strip or the rest, and returns 8-bit pixels that index a
 * palette filled for that band. Scroll row, column count and rows per page are globals read again
 * for each band, so changing them while a job runs would shift the chart.
 */
#include "colour/palette_print.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "fabric/palette_files.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"

int paletteChartRows = 5;
void (*readPaletteChartRows)() = nullptr;
int paletteChartStatus = -1;

namespace {

constexpr uint8_t kWhite = 254, kBlack = 255;

// At least 1, because the page and row heights are divided by this value.
int rowsPerPage() { return std::max(1, paletteChartRows); }

// Keeps just the bits that paletteChartText evaluates; when none is set, no text strip is
// reserved.
int textFlags() { return setupInt(SK_PRINT_LABEL_COLOR) & (1 | 2 | 8 | 16); }

// The page's parts for a part height H at Y dpi x 1000.
struct ChartGeometry {
    // Heights in device rows; a row's height includes the text strip at its bottom.
    int title = 0, row = 1, text = 0;
};

// Millimetres x dpi / 25400 gives device rows, so a 10 mm title at 300000 takes 118. A part of
// 1000 then leaves 882, which makes five rows of 176 and a remainder of 2 that is printed white.
// Title and text are capped at half of the part and of the row, so that colour stays visible.
ChartGeometry chartGeometry(int dpiY, int partHeight) {
    ChartGeometry g;
    if (setupInt(SK_PRINT_TITLE)) g.title = std::min(partHeight / 2, int(long(setupInt(SK_PRINT_TITLE_MM)) * dpiY / 25400));
    g.row = std::max(1, (partHeight - g.title) / rowsPerPage());
    if (textFlags()) g.text = std::min(g.row / 2, int(long(setupInt(SK_PRINT_COLOR_LABEL_MM)) * dpiY / 25400));
    return g;
}

std::string chartTitle() {
    std::string name = paletteHeader.systemName ? paletteHeader.systemName : "";
    if (name.empty()) {
        const char *path = setupPath(SK_PATH_COLORS);
        name = path ? path : "";
        // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole name is kept.
        name = name.substr(name.rfind('/') + 1);
    }
    char text[600];
    // Rows are counted from 1 in the title: scroll row 10 with five rows a page gives 11-15, even
    // if the palette ends earlier.
    std::snprintf(text, sizeof text, "%s %s: %d-%d", name.c_str(), message(251), paletteScrollRow + 1,
                  paletteScrollRow + rowsPerPage());
    return text;
}

void setEntry(unsigned char *palette, int i, int r, int g, int b) {
    palette[3 * i] = uint8_t(r);
    palette[3 * i + 1] = uint8_t(g);
    palette[3 * i + 2] = uint8_t(b);
}

// Entries 0..columns-1 the row's colours (white beyond the palette), 254
// white, 255 black; L*a*b* bytes for a job of type 8.
void fillRowPalette(unsigned char *palette, int row, bool lab) {
    std::memset(palette, 0, 768);
    // In L*a*b* bytes white is full lightness with a and b at 0, not three times 255.
    auto white = [&](int i) { lab ? setEntry(palette, i, 255, 0, 0) : setEntry(palette, i, 255, 255, 255); };
    for (int c = 0; c < 254; ++c) white(c);
    white(kWhite);
    lab ? setEntry(palette, kBlack, 0, 0, 0) : setEntry(palette, kBlack, 0, 0, 0);
    const int first = paletteColumns * (paletteScrollRow + row);
    for (int c = 0; c < paletteColumns && c < 254; ++c) {
        const int i = first + c;
        if (!PaletteWindowColors || i < 0 || i >= paletteColorCount) continue;
        const ColorEntry &e = PaletteWindowColors[i];
        if (!lab) {
            setEntry(palette, c, e.printR, e.printG, e.printB);
            continue;
        }
        int L = e.L, a = e.a, b = e.b;
        // An unmeasured entry has no L*a*b* of its own, so its values are derived from the print
        // RGB.
        if (!isMeasured(e)) rgbToLabValues(e.printR, e.printG, e.printB, &L, &a, &b);
        // Lightness is held in hundredths: 5000 becomes byte 127, and values outside 0..10000 are
        // clamped before scaling.
        setEntry(palette, c, std::clamp(L, 0, 10000) * 255 / 10000, uint8_t(labMapByte(a)), uint8_t(labMapByte(b)));
    }
}

}  // namespace

// The result points into one static string that the next call overwrites, so use or copy it before
// asking for another entry. An index outside the palette gives an empty text.
const char *paletteChartText(int i, int flags) {
    static std::string text;
    text.clear();
    if (!PaletteWindowColors || i < 0 || i >= paletteColorCount) return "";
    const ColorEntry &e = PaletteWindowColors[i];
    const std::string code = (flags & 1) && e.code ? e.code : "";
    const std::string name = (flags & 2) && e.name ? e.name : "";
    const char *caption = paletteHeader.printSuffix ? paletteHeader.printSuffix : "";
    auto add = [](std::string &t, const std::string &s) {
        if (s.empty()) return;
        if (!t.empty()) t += ' ';
        t += s;
    };
    if (!paletteHeader.nameFirst) add(text, code), add(text, name);
    else add(text, name), add(text, code);
    if (!code.empty()) text += caption;
    // Parts leave a separating space behind them; the loop at the end strips whatever space is
    // left over.
    if (!text.empty()) text += ' ';
    char buffer[96];
    if ((flags & 8) && isMeasured(e)) {
        std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f ", e.L / 100.0, e.a / 100.0, e.b / 100.0);
        text += buffer;
    }
    if (flags & 16) {
        std::snprintf(buffer, sizeof buffer, "%u %u %u", unsigned(e.printR), unsigned(e.printG), unsigned(e.printB));
        text += buffer;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.c_str();
}

// Clears the band to white first, so with no flags or no text drawer the strip is still valid
// output.
void renderPaletteTextRow(uint8_t *band, int stride, int width, int rows, int first) {
    if (!band || rows <= 0) return;
    for (int y = 0; y < rows; ++y) std::memset(band + size_t(y) * size_t(stride), kWhite, size_t(width));
    const int flags = textFlags();
    if (!flags || !drawPrintText) return;
    const int columns = std::max(1, paletteColumns);
    for (int c = 0; c < columns; ++c) {
        const char *text = paletteChartText(first + c, flags);
        if (!*text) continue;
        // The text is clipped at the field's right edge.
        const int x0 = int(long(width) * c / columns), x1 = int(long(width) * (c + 1) / columns);
        // Both edges come from the same formula, so neighbouring fields meet without gaps: width
        // 100 in three columns gives 0-33, 33-66 and 66-100.
        drawPrintText(band + x0, stride, x1 - x0, rows, 1, rows * 7 / 8, rows * 3 / 4, text, kBlack);
    }
}

// Returns 0 on success, 4 for an empty size and 2 when memory runs out. The band is allocated with
// malloc and not freed here: it passes to the caller, or to deliverSmoothedBand.
int renderPaletteBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                      unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette) {
    if (width < 1 || partHeight < 1) return 4;
    const ChartGeometry g = chartGeometry(dpiY, partHeight);
    const int perPage = rowsPerPage();
    enum { kTitle, kColours, kText, kRest } what;
    int row = 0, h = 0;
    if (firstRow < g.title) {
        what = kTitle, h = g.title - firstRow;
    } else {
        // With title 118, row 176 and text 40, first row 500 is row 2 at offset 30: 106 colour
        // rows remain, so 64 are returned. The next call at 564 returns the other 42, and 606
        // starts the text.
        row = (firstRow - g.title) / g.row;
        const int offset = (firstRow - g.title) % g.row;
        if (row >= perPage) {
            what = kRest, h = partHeight - firstRow;
        } else if (offset < g.row - g.text) {
            // Colour bands of at most 64 rows keep the memory small.
            what = kColours, h = std::min(64, g.row - g.text - offset);
        } else {
            what = kText, h = g.row - offset;
        }
    }
    // Keeps the band inside the part but never empty, so that the job can advance.
    h = std::max(1, std::min(h, partHeight - firstRow));
    fillRowPalette(palette, what == kColours ? row : perPage, jobPixelType == 8);
    // Smoothing draws at four times the size both ways, which takes 16 times the memory; from 350
    // dpi up the band is drawn at its plain size.
    const bool smooth = (jobPixelType == 3 || jobPixelType == 7 || jobPixelType == 8) && dpiX < 350000 && dpiY < 350000;
    const int f = smooth ? 4 : 1;
    const int bw = width * f, bh = h * f;
    auto *band = static_cast<uint8_t *>(std::malloc(size_t(bw) * size_t(bh)));
    if (!band) return 2;
    std::memset(band, kWhite, size_t(bw) * size_t(bh));
    if (what == kTitle) {
        // The whole title in one band: its text needs the full height.
        drawPageHeader(band, bw, bw, bh, chartTitle().c_str(), 0);
    } else if (what == kColours) {
        const int columns = std::max(1, paletteColumns);
        // The cap at 253 keeps field colours off the indices reserved for white and black. Colour
        // depends on x alone, so the first line is computed and then copied down.
        for (int x = 0; x < bw; ++x) band[x] = uint8_t(std::min(253, int(long(columns) * x / bw)));
        for (int y = 1; y < bh; ++y) std::memcpy(band + size_t(y) * size_t(bw), band, size_t(bw));
    } else if (what == kText) {
        renderPaletteTextRow(band, bw, bw, bh, paletteColumns * (paletteScrollRow + row));
    }
    if (f == 1) {
        *data = band;
        *bytesPerRow = width;
        *rows = h;
        *bandType = 1;
        return 0;
    }
    return deliverSmoothedBand(band, palette, width, h, data, bytesPerRow, rows, bandType);
}

void printColorList() {
    // Reset first, so that each early return leaves the status at "did not start".
    paletteChartStatus = -1;
    auto error = [](int n) {
        if (printJobUi.showError) printJobUi.showError(message(n));
    };
    if (selectPrinterFromSetup() < 0) return error(199);
    if (setupInt(SK_PRINT_FILE_DST) == 5 && setupInt(SK_PRINT_TO_FILE) && !findUsbMediaDir()) return error(199);
    // Must run before rowsPerPage is read, or the chart would use the previous field value.
    if (readPaletteChartRows) readPaletteChartRows();
    const int perPage = rowsPerPage();
    const int columns = std::max(1, paletteColumns);
    int pw = 0, ph = 0, dpiX = 0, dpiY = 0;
    getPrintPageLayout(&pw, &ph, &dpiX, &dpiY, nullptr, nullptr, nullptr);
    // The print size of the setup (millimetres), within what the printer takes.
    pw = std::min(pw, int(setupReal(SK_PRINT_WIDTH) * dpiX / 25400));
    ph = std::min(ph, int(setupReal(SK_PRINT_HEIGHT) * dpiY / 25400));
    // Rounded down to whole fields: 1003 pixels in 10 columns become 1000, so colour fields and
    // their texts share exact edges.
    const int width = columns * (pw / columns), height = perPage * (ph / perPage);
    if (width < 1 || height < 1 || !PaletteWindowColors) return error(221);
    setPrintImageSize(width, height, printSettings.jobLeftOffset, printSettings.jobTopOffset, 1);
    const int first = paletteScrollRow * columns;
    // The last page may be short: 98 colours in 10 columns from scroll row 5 leave 48 of 50
    // fields. Matching comes before the job starts because the bands read the entries' print
    // values.
    const int count = std::min(columns * perPage, paletteColorCount - first);
    if (count > 0) matchColorsToDevice(PaletteWindowColors + first, count, 1);
    setPrintKind(2);
    paletteChartStatus = startPrintJob(renderPaletteBand);
}
