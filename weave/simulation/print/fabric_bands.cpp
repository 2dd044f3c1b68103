#include "simulation/print/fabric_bands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/colour_lines.h"
#include "fabric/fabric_state.h"
#include "fabric/name_templates.h"
#include "qbase/random.h"
#include "qprint.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/print/page_compose.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/render/band_fork.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/renderer.h"
#include "simulation/render/support.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/draft_print.h"

void (*printBandObserver)(int kind, int rows) = nullptr;
int printTextStrip = 0;
PrintSplitRecord lastPrintSplit;

namespace {

// Where the printed fabric starts; taken at row 0 of every page part.
int startX = 0, startY = 0;

std::string baseName(const std::string &path) {
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The title of the page: the first name template or the fabric's file
// name, the repeat size and the view's scale.
std::string pageTitle() {
    std::string title = setupStr(SK_HTML_NAME_FORMAT) && *setupStr(SK_HTML_NAME_FORMAT) ? expandNameTemplate(1) : "";
    // Separators of the template's empty last parts ("$3/$4 $5" without a
    // variant or season) are left out.
    while (!title.empty() && (title.back() == '/' || title.back() == ' ')) title.pop_back();
    if (title.empty()) title = baseName(setupPath(SK_PATH_FABRIC));
    char buffer[200];
    if (setupInt(SK_PRINT_REPEAT_SIZE)) {
        const double cm[2] = {
            fabricProperties.warpDensity > 0 ? warpRepeat * 10.0 / fabricProperties.warpDensity : 0,
            fabricProperties.weftDensity > 0 ? weftRepeat * 10.0 / fabricProperties.weftDensity : 0};
        const bool inch = unitSystem() == 0;
        std::snprintf(buffer, sizeof buffer, " %.2fx%.2f %s", inch ? cm[0] / 2.54 : cm[0], inch ? cm[1] / 2.54 : cm[1],
                      inch ? "in" : "cm");
        title += buffer;
    }
    if (viewZoomThousandths != 1000) {
        std::snprintf(buffer, sizeof buffer, " %g%%", viewZoomThousandths / 10.0);
        title += buffer;
    }
    return title;
}

void waitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The render set-up after the fabric was turned over (or back).
void afterTurn() {
    setupThreadPixelTable(0);
    if (simulationQualitySwitch(0) || fabricProperties.coupeSim) {
        buildFloatTablesForked();
        updateFloatTables();
    }
    prepareRenderTables();
}

void turnFabric() {
    const int was = isRedrawSuspended();
    setRedrawSuspended(1);
    mirrorFabric(0);
    setRedrawSuspended(was);
    afterTurn();
}

// Rows [y, y + rows) of columns [x, x + width) into `dest`: with more than
// one process and the shared segment, children render the first pieces
// into the segment and the parent the last piece straight into the band;
// rows of a child that could not be started are rendered by the parent.
void renderRowsSplit(const FabricCall &c, uint8_t *dest, int stride, int x, int y, int width, int rows) {
    const int N = std::clamp(ProcessCount, 1, 32);
    lastPrintSplit = PrintSplitRecord();
    const size_t rowBytes = size_t(width) * size_t(c.bpp);
    const size_t segmentBytes = bandSegment.data ? bandSegment.bytesPerLine * size_t(std::min(512, bandSegment.lines)) : 0;
    int childRows = N >= 2 && bandSegment.data ? rows / N : 0;
    // Every child's rows at `rowBytes` a row must fit in the segment.
    if (childRows > 0 && size_t(N - 1) * size_t(childRows) * rowBytes > segmentBytes)
        childRows = int(segmentBytes / rowBytes / size_t(N - 1));
    if (childRows < 1) {
        seedRenderBand(0, 0);
        renderFabricRect(dest, stride, c.bpp, x, y, width, rows, c.pictureHeight, c.dpiX, c.dpiY, 1, c.alpha, c.lab);
        lastPrintSplit.parentRows = rows;
        renderBandIndex = 0;
        return;
    }
    std::vector<pid_t> children;
    std::vector<int> failed;
    for (int k = 0; k + 1 < N; ++k) {
        uint8_t *into = bandSegment.data + size_t(k) * size_t(childRows) * rowBytes;
        const pid_t pid = renderBandChild(into, int(rowBytes), c.bpp, x, y + k * childRows, width, childRows,
                                          c.pictureHeight, c.dpiX, c.dpiY, c.alpha, c.lab, k);
        if (pid < 0) {
            failed.push_back(k);
            continue;
        }
        children.push_back(pid);
    }
    const int first = (N - 1) * childRows;
    seedRenderBand(N - 1, 0);
    renderFabricRect(dest + size_t(first) * size_t(stride), stride, c.bpp, x, y + first, width, rows - first,
                     c.pictureHeight, c.dpiX, c.dpiY, 1, c.alpha, c.lab);
    // Mend: a band whose child could not be forked is rendered here; left
    // unrendered it would print as a blank stripe across the page.
    for (int k : failed) {
        seedRenderBand(k, 0);
        renderFabricRect(dest + size_t(k) * size_t(childRows) * size_t(stride), stride, c.bpp, x, y + k * childRows,
                         width, childRows, c.pictureHeight, c.dpiX, c.dpiY, 1, c.alpha, c.lab);
    }
    renderBandIndex = 0;
    for (pid_t pid : children) waitForChild(pid);
    for (int k = 0; k + 1 < N; ++k) {
        if (std::find(failed.begin(), failed.end(), k) != failed.end()) continue;
        for (int r = 0; r < childRows; ++r)
            std::memcpy(dest + size_t(k * childRows + r) * size_t(stride),
                        bandSegment.data + (size_t(k) * size_t(childRows) + size_t(r)) * rowBytes, rowBytes);
    }
    lastPrintSplit.children = int(children.size());
    lastPrintSplit.childRows = childRows;
    lastPrintSplit.parentRows = rows - first;
    lastPrintSplit.failed = int(failed.size());
}

// The soft seam between face and back: on each row mm3X pixels from the
// middle (moved by a random offset) ramp from black to white.
void softenSeam(uint8_t *band, int stride, int bpp, int width, int rows, int mm3X) {
    // Mend: not in 1-byte (indexed) bands, where the grey levels would be read
    // as thread-colour indices and print as a streak of arbitrary colours.
    if (mm3X < 1 || bpp < 3) return;
    for (int r = 0; r < rows; ++r) {
        const int offset = int(qbase::qRandom() % mm3X) - mm3X / 2;
        uint8_t *row = band + size_t(r) * size_t(stride);
        for (int u = 0; u < mm3X; ++u) {
            const int x = width / 2 + offset + u;
            if (x < 0 || x >= width) continue;
            uint8_t *p = row + size_t(x) * size_t(bpp);
            const uint8_t g = uint8_t(u * 255 / mm3X);
            for (int b = 0; b < bpp; ++b) p[b] = g;
        }
    }
}

// An RGB colour as the bytes of a 3- or 4-byte band: L*a*b* bytes in an
// L*a*b* job, else the RGB itself.
void bandPixelOfRGB(uint8_t r, uint8_t g, uint8_t b, bool lab, uint8_t out[3]) {
    if (!lab) {
        out[0] = r, out[1] = g, out[2] = b;
        return;
    }
    ColorEntry e{};
    e.screenR = r, e.screenG = g, e.screenB = b;
    labBytesOfColor(e, out);
}

// One piece of the text strip: its text and, for a label, the colour it
// lies on (text black or white by the colour's grey value).
struct StripPiece {
    std::string text;
    bool coloured = false;
    uint8_t r = 255, g = 255, b = 255;
};

// The text strip: 2 x mm3Y rows from 4 x mm3Y above the bottom of the
// fabric area, from 2 x mm3X on, at most W - 4 x mm3X wide; the watermark
// and custom text black on white, then the labels on their colours. Bands
// of one byte a pixel get the text only (ink on paper). Each band draws the
// rows of the strip it holds.
void drawTextStrip(uint8_t *band, int stride, int bpp, int W, int rows, int firstRow, int partHeight, int legendTotal,
                   int mm3X, int mm3Y, bool framed, bool lab) {
    std::vector<StripPiece> pieces;
    if (std::string text = printTextStripText(); !text.empty()) pieces.push_back({text});
    if (printTextStrip & 4)
        for (const OverprintLabel &l : overprintLabels())
            pieces.push_back({" " + l.text + " ", true, l.r, l.g, l.b});
    if (pieces.empty() || !framed || 8 * mm3Y >= partHeight || 8 * mm3X >= W || !drawPrintText) return;
    const int bottom = partHeight - legendTotal, top = bottom - 4 * mm3Y, h = 2 * mm3Y;
    if (firstRow + rows <= top || firstRow >= top + h) return;
    const int size = h * 4 / 5;
    int x0 = 2 * mm3X;
    const int end = 2 * mm3X + (W - 4 * mm3X);
    for (const StripPiece &piece : pieces) {
        const int width = std::min(end - x0, std::max(1, printTextWidth(size, piece.text.c_str())));
        if (width < 1) break;
        std::vector<uint8_t> strip(size_t(width) * size_t(h), kPrintPaper);
        drawPrintText(strip.data(), width, width, h, 0, size, size, piece.text.c_str(), kPrintInk);
        const uint8_t ink = piece.coloured && greyValueOfRGB(piece.r, piece.g, piece.b) < 129 ? 255 : 0;
        // The ink and the label's colour in the band's own colour space.
        uint8_t inkPixel[3], ground[3];
        bandPixelOfRGB(ink, ink, ink, lab, inkPixel);
        bandPixelOfRGB(piece.r, piece.g, piece.b, lab, ground);
        for (int r = std::max(top, firstRow); r < std::min(top + h, firstRow + rows); ++r) {
            const uint8_t *from = strip.data() + size_t(r - top) * size_t(width);
            uint8_t *to = band + size_t(r - firstRow) * size_t(stride) + size_t(x0) * size_t(bpp);
            for (int x = 0; x < width; ++x) {
                uint8_t *p = to + size_t(x) * size_t(bpp);
                if (bpp == 1) {
                    p[0] = from[x];
                    continue;
                }
                std::memcpy(p, from[x] == kPrintInk ? inkPixel : ground, 3);
                if (bpp == 4) p[3] = 255;
            }
        }
        x0 += width;
        if (x0 >= end) break;
    }
}

}  // namespace

std::vector<OverprintLabel> overprintLabels() {
    std::vector<OverprintLabel> labels;
    for (const std::string &line : fabricProperties.overprintColourLines) {
        if (labels.size() == 10) break;
        std::string text = line + "\n";
        ColorEntry entry = {};
        if (parseColorLine(text.data(), &entry, 1)) {
            const std::string label = std::string(entry.code ? entry.code : "") + " " + (entry.name ? entry.name : "");
            labels.push_back({label, entry.printR, entry.printG, entry.printB});
        }
        std::free(entry.code);
        std::free(entry.name);
    }
    return labels;
}

std::string printTextStripText() {
    std::string text;
    if (printTextStrip & 1) text += std::string(" ") + (setupStr(SK_WATERMARK_TEXT) ? setupStr(SK_WATERMARK_TEXT) : "") + " ";
    if (printTextStrip & 2)
        text += std::string(" ") + (setupStr(SK_CUSTOM_PRINT_TEXT) ? setupStr(SK_CUSTOM_PRINT_TEXT) : "") + " ";
    return text;
}

void renderFabricRows(const FabricCall &c, uint8_t *dest, int stride, int x, int y, int width, int rows) {
    renderRowsSplit(c, dest, stride, x, y, width, rows);
}

int printTitleRows(int dpiY, int partHeight) {
    if (!setupInt(SK_PRINT_TITLE)) return 0;
    return std::min(int((long long)setupInt(SK_PRINT_TITLE_MM) * dpiY / 25400), partHeight / 2);
}

int printLegendRows(int dpiY, int partHeight) {
    if (yarnLegendMode() == 0) return 0;
    return std::min(int((long long)dpiY * 12 / 25400), partHeight / 4);
}

int printLegendTotal(int dpiY, int partHeight) {
    const int rows = printLegendRows(dpiY, partHeight);
    return yarnLegendMode() == 1 ? 2 * rows : rows;
}

PrintBandPlan planPrintBand(int dpiY, int firstRow, int partHeight, int processes, int splitRows) {
    PrintBandPlan plan;
    const int titleRows = printTitleRows(dpiY, partHeight);
    const int legendRows = printLegendRows(dpiY, partHeight), legendTotal = printLegendTotal(dpiY, partHeight);
    if (firstRow == 0 && titleRows > 0) {
        plan.kind = kTitleBand;
        plan.rows = titleRows;
        return plan;
    }
    const int remaining = partHeight - firstRow;
    if (legendRows > 0 && remaining <= legendTotal) {
        plan.kind = kLegendBand;
        plan.rows = std::min(remaining, legendRows);
        const int mode = yarnLegendMode();
        plan.legendLine = mode == 2 ? 0 : mode == 3 ? 1 : std::clamp(2 - remaining / legendRows, 0, 1);
        return plan;
    }
    int r = std::max((partHeight - titleRows - legendTotal) / 20, 250000 / std::max(1, partHeight));
    r = std::min(r, remaining - legendTotal);
    if (r < 2) r = 1;
    // Split among processes, the band is as tall as the shared image takes
    // (its rows of the band's width), the children's share of it included.
    if (processes >= 2 && splitRows > 0) r = std::max(1, std::min(r, splitRows));
    plan.rows = r;
    return plan;
}

pid_t renderBandChild(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                      int pictureHeight, int dpiX, int dpiY, int alphaMode, int labMode, int band) {
    pid_t pid = -1;
    if (failForks > 0) {
        --failForks;
        errno = EAGAIN;
    } else {
        std::fflush(nullptr);
        pid = fork();
    }
    if (pid == 0) {
        seedRenderBand(band, 1);
        renderFabricRect(destination, bytesPerRow, bytesPerPixel, x, y, width, rows, pictureHeight, dpiX, dpiY, 1,
                         alphaMode, labMode);
        _exit(0);
    }
    if (pid < 0)
        std::perror("The fork failed!");
    else
        ++forkedChildren;
    return pid;
}

void swapRedBlue(uint8_t *pixels, int width, int rows, int bytesPerRow) {
    if (!pixels) return;
    for (int r = 0; r < rows; ++r) {
        uint8_t *p = pixels + size_t(r) * size_t(bytesPerRow);
        for (int x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
    }
}

int cutEdgeDepth(int d, int mm3X, int mm3Y) {
    if (mm3Y < 1) return 0;
    return std::abs(mm3X - ((d % (2 * mm3Y)) * mm3X) / mm3Y);
}

void drawCutEdge(uint8_t *band, int bytesPerRow, int width, int rows, int firstRow, int partHeight, int cutMode,
                 int bpp, int titleRows, int legendTotal, int mm3X, int mm3Y, bool lab) {
    if (!band || mm3X < 1 || mm3Y < 1 || cutMode < 1) return;
    // Background and loose threads take the page's white (254) and grey
    // (253) entries of the job's colour space.
    unsigned char fixed[768] = {};
    setFixedPaletteEntries(fixed, lab ? PRINT_LAB : PRINT_RGB);
    const unsigned char *grey = fixed + 3 * 253, *white = fixed + 3 * 254;
    const int top = titleRows, bottom = partHeight - legendTotal;  // fabric rows [top, bottom)
    const int loose = cutMode == 1 ? std::max(1, (mm3X + mm3Y) / 4) : 0;
    auto cut = [&](uint8_t *p) {
        if (bpp == 1) {
            p[0] = kPrintPaper;
        } else if (bpp == 4) {
            p[0] = p[1] = p[2] = 255;
            p[3] = 0;
        } else {
            std::memcpy(p, white, 3);
        }
    };
    // A loose thread pixel k steps into the cut.
    auto thread = [&](uint8_t *p, int k) {
        if (bpp == 1) {
            p[0] = kPrintGrey;
        } else if (bpp == 4) {
            p[0] = p[1] = p[2] = 128;
            p[3] = uint8_t(std::max(0, 127 - k));
        } else {
            std::memcpy(p, grey, 3);
        }
    };
    for (int j = 0; j < rows; ++j) {
        const int page = firstRow + j;
        if (page < top || page >= bottom) continue;
        uint8_t *row = band + size_t(j) * size_t(bytesPerRow);
        const int d = bottom - 1 - page, t = page - top;
        const int depth = std::min(cutEdgeDepth(d, mm3X, mm3Y), width / 2);
        for (int x = 0; x < depth; ++x) {
            cut(row + size_t(x) * size_t(bpp));
            cut(row + size_t(width - 1 - x) * size_t(bpp));
        }
        if (d < mm3Y || t < mm3Y) {
            const int e = std::min(d, t);
            for (int x = 0; x < width; ++x)
                if (e < std::abs(mm3Y - ((x % (2 * mm3X)) * mm3Y) / mm3X)) cut(row + size_t(x) * size_t(bpp));
        }
        // Loose threads from the left and right cut into the background.
        if (loose > 0 && depth > 0 && qbase::qRandom() % 4 == 0) {
            const int n = int(qbase::qRandom() % loose);
            for (int k = 0; k < n && k < depth; ++k) {
                thread(row + size_t(depth - 1 - k) * size_t(bpp), k);
                thread(row + size_t(width - depth + k) * size_t(bpp), k);
            }
        }
    }
}

int renderFabricInBands(int W, int dpiX, int dpiY, int firstRow, int partHeight, int jobType, unsigned char **data,
                        int *bytesPerRowOut, int *rowsOut, int *bandTypeOut, unsigned char *palette) {
    if (jobType == PRINT_BILEVEL || W < 1) return 6;
    if (firstRow == 0) {
        printStartOffsets(dpiX, dpiY, &startX, &startY);
    }
    const bool deepJob = jobType == PRINT_RGB || jobType == PRINT_RGBA || jobType == PRINT_LAB;
    const int fabricBpp = deepJob ? (jobType == PRINT_RGBA ? 4 : 3) : 1;
    const int N = std::clamp(ProcessCount, 1, 32);
    const long long segmentBytes =
        bandSegment.data ? (long long)bandSegment.bytesPerLine * std::min(512, bandSegment.lines) : 0;
    const int splitRows = N >= 2 ? int(std::max(1LL, segmentBytes / ((long long)W * fabricBpp))) : 0;
    const PrintBandPlan plan = planPrintBand(dpiY, firstRow, partHeight, bandSegment.data ? N : 1, splitRows);
    const int rows = std::max(1, plan.rows);
    const int titleRows = printTitleRows(dpiY, partHeight), legendTotal = printLegendTotal(dpiY, partHeight);
    const bool deep = jobType == PRINT_RGB || jobType == PRINT_RGBA || jobType == PRINT_LAB;
    const bool text = plan.kind != kFabricBand;
    const bool enlarged = text && deep && dpiX < 350000 && dpiY < 350000;
    const int bpp = !text && deep ? (jobType == PRINT_RGBA ? 4 : 3) : 1;
    const int e = enlarged ? 4 : 1;
    int bandType = !text && deep ? jobType : (enlarged ? PRINT_RGB : PRINT_INDEXED);
    if (printBandObserver) printBandObserver(plan.kind, rows);
    const int mm3X = int((long long)dpiX * 3 / 25400), mm3Y = int((long long)dpiY * 3 / 25400);

    const size_t stride = size_t(W) * size_t(bpp) * size_t(e);
    auto *band = static_cast<uint8_t *>(std::calloc(stride * size_t(rows) * size_t(e), 1));
    if (!band) return 2;
    setFixedPaletteEntries(palette, jobType);
    if (bpp == 1) {
        paletteFromThreadColors(palette, plan.kind == kFabricBand, jobType);
        setPaletteEntryFromColor(ThreadColorTable[kBackgroundSlot], palette, jobType);
    }
    if (plan.kind == kTitleBand) {
        const std::string title = pageTitle();
        drawPageHeader(band, int(stride), W * e, rows * e, title.c_str(), setupInt(SK_PRINT_DENSITY) ? 1 : 0, nullptr,
                       palette, jobType);
    } else if (plan.kind == kLegendBand) {
        drawColorLegend(band, int(stride), W * e, rows * e, dpiX / e, palette, plan.legendLine, jobType, e);
    } else {
        FabricCall c{bpp, jobType == PRINT_RGBA, jobType == PRINT_LAB, dpiX, dpiY, partHeight + startY - legendTotal};
        const int y = startY + firstRow;
        if (setupInt(SK_PRINT_FACE_BACK) && W >= 101) {
            renderRowsSplit(c, band, int(stride), startX, y, W / 2, rows);
            turnFabric();
            renderRowsSplit(c, band + size_t(W / 2) * size_t(bpp), int(stride), startX + W / 2, y, W - W / 2, rows);
            turnFabric();
            softenSeam(band, int(stride), bpp, W, rows, mm3X);
        } else {
            renderRowsSplit(c, band, int(stride), startX, y, W, rows);
        }
        const int cutMode = setupInt(SK_CUT_PRINT);
        if ((cutMode == 1 || cutMode == 2) && 2 * mm3X < W && dpiX > 25000 && dpiY > 25000)
            drawCutEdge(band, int(stride), W, rows, firstRow, partHeight, cutMode, bpp, titleRows, legendTotal, mm3X,
                        mm3Y, jobType == PRINT_LAB);
        drawTextStrip(band, int(stride), bpp, W, rows, firstRow, partHeight, legendTotal, mm3X, mm3Y,
                      cutMode || titleRows || legendTotal, jobType == PRINT_LAB);
    }
    if (bpp == 1) updateThreadColorPixels();
    if (enlarged) {
        // deliverSmoothedBand frees the large band either way.
        const int r = deliverSmoothedBand(band, palette, W, rows, data, bytesPerRowOut, rowsOut, &bandType);
        if (r) return r;
        *bandTypeOut = bandType;
        return 0;
    }
    if (jobType == PRINT_RGBA && bpp == 4) swapRedBlue(band, W, rows, int(stride));
    *data = band;
    *bytesPerRowOut = int(stride);
    *rowsOut = rows;
    *bandTypeOut = bandType;
    return 0;
}
