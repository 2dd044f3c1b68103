#include "jacquard/design_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/page_compose.h"
#include "simulation/print/page_header.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"

namespace {

void showErrorDesignPrint(int number) {
    if (printJobUi.showError) printJobUi.showError(message(number));
}

// A float length, or dashes when there is none.
std::string floatText(int n) { return n > 0 ? std::to_string(n) : std::string("--"); }

bool indexedDesignDesignPrint() { return designImage.imageType != 2; }
bool hasDesignDesignPrint() { return !designImage.pixels.empty() && designImage.width > 0 && designImage.height > 0; }

int mmRows(int mm, int dpi) { return int((long long)mm * dpi / 25400); }

int colourCountDesignPrint() { return std::clamp(designImage.designColorCount, 0, 255); }

// The design pixel's palette index (indexed) or RGB.
const uint8_t *designPixelDesignPrint(int x, int y) {
    const DesignImage &im = designImage;
    const int bpp = im.imageType == 2 ? 3 : 1;
    return &im.pixels[size_t(y) * size_t(im.bytesPerRow) + size_t(x) * size_t(bpp)];
}

// The print palette's entry of each design pixel value (palette index).
uint8_t printEntryOfPixel[256];

// Entries 0.. are the design colours in colour order (entry i the colour at
// position i); 253 to 255 are the legend's frame, light and dark text. A
// colour at position 253 or later (a design of more than 253 colours) prints
// in the nearest of the first 253, not in a legend colour.
void fillPalette(unsigned char *palette) {
    std::memset(palette, 255, 768);
    const int count = colourCountDesignPrint(), n = std::min(count, 253);
    auto rgbOf = [](int p, unsigned char *e) {
        if (DesignPalette) e[0] = DesignPalette[p].screenR, e[1] = DesignPalette[p].screenG, e[2] = DesignPalette[p].screenB;
    };
    for (int i = 0; i < n; ++i) rgbOf(paletteAtPosition(i), palette + 3 * i);
    for (int v = 0; v < 256; ++v) {
        const int position = jacquardAssignment.colorSlot[v];
        if (position < n) {
            printEntryOfPixel[v] = uint8_t(position);
            continue;
        }
        unsigned char c[3] = {255, 255, 255};
        rgbOf(v, c);
        long best = -1;
        int entry = 0;
        for (int i = 0; i < n; ++i) {
            const unsigned char *e = palette + 3 * i;
            const long d = long(e[0] - c[0]) * (e[0] - c[0]) + long(e[1] - c[1]) * (e[1] - c[1]) +
                           long(e[2] - c[2]) * (e[2] - c[2]);
            if (best < 0 || d < best) best = d, entry = i;
        }
        printEntryOfPixel[v] = uint8_t(entry);
    }
    const unsigned char fixed[3][3] = {{128, 128, 128}, {255, 255, 255}, {0, 0, 0}};
    for (int k = 0; k < 3; ++k) std::memcpy(palette + 3 * (kLegendFrame + k), fixed[k], 3);
}

std::string titleText(double scale) {
    const DesignImage &im = designImage;
    std::string name = im.fileName.substr(im.fileName.rfind('/') + 1);
    char text[800];
    int n = std::snprintf(text, sizeof text, "%s %dx%d; ", name.c_str(), im.width, im.height);
    if (indexedDesignDesignPrint()) n += std::snprintf(text + n, sizeof text - size_t(n), "%d %s; ", colourCountDesignPrint(), message(71));
    std::snprintf(text + n, sizeof text - size_t(n), "%s %d%%", message(260), int(std::lround(scale * 100.0)));
    return text;
}

// The design's woven size in output pixels per design pixel.
void designScale(int dpiX, int dpiY, double *sx, double *sy) {
    const DesignImage &im = designImage;
    const double warp = fabricProperties.warpDensity > 0 ? fabricProperties.warpDensity : 1;
    const double weft = fabricProperties.weftDensity > 0 ? fabricProperties.weftDensity : 1;
    const double ends = std::max(1, im.jacquardWeaveWidth), picks = std::max(1, im.jacquardWeaveHeight);
    *sx = std::max(1e-3, ends / im.width * 100.0 / warp * dpiX / 25400.0);
    *sy = std::max(1e-3, picks / im.height * 100.0 / weft * dpiY / 25400.0);
}

// The multi-weft types show one legend row per weft system after the
// colours' own row.
bool multiWeftLegend() {
    const int type = conversionSettings.conversionType;
    return type == 7 || type == 8;
}
int weftSystemsDesignPrint() { return std::clamp(conversionSettings.extraWeftWishSystems, 1, 16); }

bool hasWeaveDesignPrint(const WeaveEntry &e) { return e.matrix.bits && e.matrix.width > 0 && e.matrix.height > 0; }

// Design rows counted from the bottom of the design area: output row `r`
// from the area's bottom shows design row H - 1 - (r / sy mod H).
void drawDesign(uint8_t *band, int stride, int width, int rows, int areaRow, int areaHeight, double sx, double sy,
                int scale) {
    const DesignImage &im = designImage;
    for (int j = 0; j < rows; ++j) {
        const int fromBottom = areaHeight * scale - 1 - (areaRow * scale + j);
        const int dy = im.height - 1 - int(std::floor(fromBottom / (sy * scale))) % im.height;
        uint8_t *out = band + size_t(j) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            const int dx = int(std::floor(x / (sx * scale))) % im.width;
            out[x] = printEntryOfPixel[*designPixelDesignPrint(dx, dy)];
        }
    }
}

// Reduces an RGB band drawn four times larger (4 width x 4 rows, `stride`
// bytes a row) in place to width x rows: each pixel the mean of the 4 x 4
// pixels under it (the sums shifted right by 4), 3 x width bytes a row.
void reduceRgbBand(uint8_t *band, int stride, int width, int rows) {
    for (int j = 0; j < rows; ++j)
        for (int x = 0; x < width; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int v = 0; v < 4; ++v) {
                const uint8_t *p = band + size_t(4 * j + v) * size_t(stride) + size_t(4 * x) * 3;
                for (int u = 0; u < 4; ++u)
                    for (int c = 0; c < 3; ++c) sum[c] += p[3 * u + c];
            }
            // The target lies at or before its source rows: row j of the
            // result ends before row 4j of the band begins.
            uint8_t *o = band + (size_t(j) * size_t(width) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(sum[c] >> 4);
        }
}

// One legend row: a cell a colour, the colour's weave tiled with a caption.
// `page` -1 is the colours' own row (for the multi-weft types the composed
// weave when there is one), 0 and up the row of that weft system with the
// weave of its page and the colour's weft letter.
// `warpEnds` (colour pictures only; `stride` entries a line) receives for
// each raised point the end it belongs to, -1 elsewhere.
void drawLegendRow(uint8_t *band, int stride, int width, int rowHeight, int firstLine, int lines, int page,
                   int *warpEnds = nullptr) {
    const int n = std::max(1, colourCountDesignPrint());
    const int cell = std::max(1, width / n);
    const int thread = std::max(2, rowHeight / 16);
    for (int c = 0; c < n && c < 255; ++c) {
        const int palette = paletteAtPosition(c);
        int slotNumber = c;
        if (page >= 0)
            slotNumber = page * kAssignmentPage + c;
        else if (multiWeftLegend() && hasWeaveDesignPrint(jacquardAssignment.weaveEntries[kComposedPage * kAssignmentPage + c]))
            slotNumber = kComposedPage * kAssignmentPage + c;
        const WeaveEntry &e = jacquardAssignment.weaveEntries[slotNumber];
        const bool weave = hasWeaveDesignPrint(e);
        const int x0 = c * cell;
        for (int j = 0; j < lines; ++j) {
            const int y = firstLine + j;
            uint8_t *out = band + size_t(j) * size_t(stride);
            for (int x = x0; x < x0 + cell && x < width; ++x) {
                if (x == x0 || y == 0 || y == rowHeight - 1) {
                    out[x] = kLegendFrame;
                    continue;
                }
                if (!weave) {
                    out[x] = printEntryOfPixel[palette & 255];
                    continue;
                }
                const int end = (x - x0) / thread, pick = (rowHeight - 1 - y) / thread;
                const bool up = getMatrixBit(&e.matrix, end % e.matrix.width, pick % e.matrix.height);
                if (weavePanelView.weavePicturesInColour) {
                    // Weft points in the colour itself; raised ends in the
                    // colour of their end (filled in by the RGB band).
                    out[x] = printEntryOfPixel[palette & 255];
                    if (up && warpEnds) warpEnds[size_t(j) * size_t(stride) + size_t(x)] = end;
                } else
                    out[x] = up ? kLegendLight : kLegendDark;
            }
        }
        if (!drawPrintText) continue;
        const DesignImage &im = designImage;
        char line[3][300];
        line[0][0] = line[1][0] = line[2][0] = 0;
        if (page < 0) {
            // The caption: number, share and weave.
            const long total = long(im.width) * im.height;
            // Numbered from the program's first colour number, as the panel.
            const int first = setupInt(SK_FIRST_PALETTE_COLOR);
            int k = std::snprintf(line[0], sizeof line[0], " %d", c + first);
            if (indexedDesignDesignPrint() && palette != c)
                k += std::snprintf(line[0] + k, sizeof line[0] - size_t(k), "(%d)", palette + first);
            std::snprintf(line[0] + k, sizeof line[0] - size_t(k), ": %.2f%% ",
                          total > 0 ? 100.0 * im.useCounts[palette] / double(total) : 0.0);
        } else {
            // The weft system's row: the colour's weft letter on that page.
            std::snprintf(line[0], sizeof line[0], "%s", weftLetterLabel(jacquardAssignment.slotWeftLetter[slotNumber]).c_str());
        }
        // The weave's name (a fixed text when it has none); a colour without
        // a weave has no name line.
        if (weave) std::snprintf(line[1], sizeof line[1], " %s", e.name && *e.name ? e.name : "-");
        if (weave) {
            const unsigned w = unsigned(e.matrix.width), h = unsigned(e.matrix.height);
            if (w + h < 11)
                std::snprintf(line[2], sizeof line[2], " %ux%u", w, h);
            else
                std::snprintf(line[2], sizeof line[2], " %ux%u %s %sx%s", w, h, message(198),
                              floatText(e.rowFloat).c_str(), floatText(e.columnFloat).c_str());
        }
        const int grey = DesignPalette ? greyValueOfRGB(DesignPalette[palette].screenR, DesignPalette[palette].screenG,
                                                        DesignPalette[palette].screenB)
                                       : 0;
        const uint8_t ink = grey >= 128 ? kLegendDark : kLegendLight;
        const int textHeight = std::max(4, rowHeight / 4);
        const int cellWidth = std::min(cell, width - x0);
        for (int l = 0; l < 3; ++l) {
            const int baseline = (l + 1) * textHeight - firstLine;
            if (baseline - textHeight >= lines || baseline + textHeight / 3 < 0 || !line[l][0]) continue;
            // The caption sits on the colour itself, so that its light or
            // dark ink reads over any weave.
            const int textWidth = drawPrintText(nullptr, 0, 0, 0, 0, 0, textHeight, line[l], 0);
            const int right = std::min(cellWidth - 1, textWidth + 3);
            for (int y = std::max(0, baseline - textHeight); y < std::min(lines, baseline + textHeight / 3); ++y) {
                if (firstLine + y <= 0 || firstLine + y >= rowHeight - 1) continue;
                std::memset(band + size_t(y) * size_t(stride) + size_t(x0 + 1), palette, size_t(std::max(0, right)));
                if (warpEnds)
                    std::fill_n(warpEnds + size_t(y) * size_t(stride) + size_t(x0 + 1), size_t(std::max(0, right)), -1);
            }
            drawPrintText(band + x0, stride, cellWidth, lines, 1, baseline, textHeight, line[l], ink);
        }
    }
}

}  // namespace

JacquardPrintLayout jacquardPrintLayout(int dpiY, int H) {
    JacquardPrintLayout l;
    if (setupInt(SK_PRINT_TITLE)) l.title = std::min(mmRows(setupInt(SK_PRINT_TITLE_MM), dpiY), H / 4);
    if (setupInt(SK_PRINT_WEAVES) && indexedDesignDesignPrint() && colourCountDesignPrint() > 0) {
        l.legendRow = (std::min(mmRows(21, dpiY), 3 * H / 4) / 2) & ~1;
        l.legendRows = l.legendRow <= 0 ? 0 : multiWeftLegend() ? weftSystemsDesignPrint() + 1 : 1;
    }
    if (yarnLegendMode()) l.colourLegend = std::min(mmRows(21, dpiY), 3 * H / 4) & ~1;
    l.design = std::max(0, H - l.title - l.legend() - l.colourLegend);
    return l;
}

double jacquardPrintScale(int width, int dpiX, int dpiY, int areaRows) {
    if (!hasDesignDesignPrint()) return 1.0;
    double sx = 1, sy = 1;
    designScale(dpiX, dpiY, &sx, &sy);
    double scale = 1.0;
    // One repeat: the whole design at most as large as the area.
    if (setupInt(SK_PRINT_1_REPEAT) && width > 0 && areaRows > 0) {
        const double across = width / (sx * designImage.width), along = areaRows / (sy * designImage.height);
        scale = std::min({1.0, across, along});
    }
    return std::max(scale, 1e-3);
}

int renderJacquardPrintBand(int width, int dpiX, int dpiY, int firstRow, int partHeight, int jobPixelType,
                            unsigned char **data, int *bytesPerRow, int *rows, int *bandType, unsigned char *palette) {
    if (jobPixelType == 0) return 6;
    if (width < 1 || partHeight < 1 || !hasDesignDesignPrint()) return 4;
    const JacquardPrintLayout l = jacquardPrintLayout(dpiY, partHeight);
    fillPalette(palette);
    // The part holding firstRow, at most 256 rows a band.
    int start = 0, end = 0, part = 0;
    const int bounds[4] = {l.title, l.legend(), l.colourLegend, l.design};
    for (part = 0; part < 4; ++part) {
        end = start + bounds[part];
        if (firstRow < end) break;
        start = end;
    }
    if (part == 4) {
        start = end;
        end = partHeight;
    }
    const int n = std::max(1, std::min(256, end - firstRow));
    const bool smooth = part == 3 && jobPixelType == 3 && dpiX < 350000 && dpiY < 350000;
    const int scale = smooth ? 4 : 1;
    const int bandWidth = width * scale, bandRows = n * scale;
    // The legend of colour pictures shows the ends in their own colours: an
    // RGB band.
    const bool colourLegend = part == 1 && weavePanelView.weavePicturesInColour;
    const bool rgb = (part == 3 && !indexedDesignDesignPrint()) || colourLegend;
    const int stride = bandWidth * (rgb ? 3 : 1);
    auto *band = static_cast<uint8_t *>(std::malloc(size_t(stride) * size_t(bandRows)));
    if (!band) return 2;
    std::memset(band, kLegendLight, size_t(stride) * size_t(bandRows));
    switch (part) {
    case 0: {
        // The title band is drawn whole from the page's first row.
        if (firstRow == 0) {
            const std::string title = titleText(jacquardPrintScale(width, dpiX, dpiY, l.design));
            drawPageHeader(band, stride, width, n, title.c_str(), 0, nullptr, palette, jobPixelType);
        }
        break;
    }
    case 1: {
        // Row by row of the legend: the colours' own row, then for the
        // multi-weft types one row a weft system.
        const int height = std::max(1, l.legendRow);
        std::vector<uint8_t> indexed;
        std::vector<int> ends;
        uint8_t *target = band;
        int targetStride = stride;
        if (colourLegend) {
            try {
                indexed.assign(size_t(width) * size_t(n), kLegendLight);
                ends.assign(size_t(width) * size_t(n), -1);
            } catch (const std::bad_alloc &) {
                std::free(band);
                return 2;
            }
            target = indexed.data();
            targetStride = width;
        }
        for (int j = 0; j < n;) {
            const int offset = firstRow - start + j, row = offset / height, line = offset % height;
            const int lines = std::min(n - j, height - line);
            drawLegendRow(target + size_t(j) * size_t(targetStride), targetStride, width, height, line, lines, row - 1,
                          colourLegend ? ends.data() + size_t(j) * size_t(width) : nullptr);
            j += lines;
        }
        if (colourLegend) {
            const std::vector<uint8_t> &warp = weaveState.warpThreadColors;
            for (size_t i = 0; i < indexed.size(); ++i) {
                uint8_t *o = band + i * 3;
                const int end = ends[i];
                if (end >= 0 && ThreadColorTable) {
                    const ColorEntry &c = ThreadColorTable[(end < int(warp.size()) ? warp[size_t(end)] : 0) % 50];
                    o[0] = c.screenR, o[1] = c.screenG, o[2] = c.screenB;
                } else {
                    std::memcpy(o, palette + 3 * indexed[i], 3);
                }
            }
        }
        break;
    }
    case 2: {
        const int mode = yarnLegendMode();
        if (firstRow == start) {
            if (mode == 1) {
                drawColorLegend(band, stride, width, n / 2, dpiX, palette, 0, jobPixelType, 1);
                drawColorLegend(band + size_t(n / 2) * size_t(stride), stride, width, n - n / 2, dpiX, palette, 1,
                                jobPixelType, 1);
            } else {
                drawColorLegend(band, stride, width, n, dpiX, palette, mode == 3 ? 1 : 0, jobPixelType, 1);
            }
        }
        break;
    }
    case 3: {
        double sx = 1, sy = 1;
        designScale(dpiX, dpiY, &sx, &sy);
        const double fit = jacquardPrintScale(width, dpiX, dpiY, l.design);
        sx *= fit;
        sy *= fit;
        if (rgb) {
            const DesignImage &im = designImage;
            for (int j = 0; j < bandRows; ++j) {
                const int fromBottom = l.design * scale - 1 - ((firstRow - start) * scale + j);
                const int dy = im.height - 1 - int(std::floor(fromBottom / (sy * scale))) % im.height;
                for (int x = 0; x < bandWidth; ++x)
                    std::memcpy(band + size_t(j) * size_t(stride) + size_t(x) * 3,
                                designPixelDesignPrint(int(std::floor(x / (sx * scale))) % im.width, dy), 3);
            }
            if (smooth) {
                reduceRgbBand(band, stride, width, n);
                *data = band;
                *bytesPerRow = width * 3;
                *rows = n;
                *bandType = 3;
                return 0;
            }
        } else {
            drawDesign(band, stride, bandWidth, bandRows, firstRow - start, l.design, sx, sy, scale);
        }
        if (smooth) return deliverSmoothedBand(band, palette, width, n, data, bytesPerRow, rows, bandType);
        break;
    }
    default: break;
    }
    *data = band;
    *bytesPerRow = stride;
    *rows = n;
    *bandType = rgb ? 3 : 1;
    return 0;
}

void printJacquardImage() {
    if (selectPrinterFromSetup() < 0) {
        showErrorDesignPrint(137);
        return;
    }
    if (!isPrintPreview() && setupInt(SK_PRINT_TO_FILE) && setupInt(SK_PRINT_FILE_DST) == 5 && !findUsbMediaDir()) {
        showErrorDesignPrint(199);
        return;
    }
    const PrintGeometry g = applyPrintGeometry();
    setPrintImageSize(g.imageWidth > 0 ? g.imageWidth : printImageWidth, g.imageHeight > 0 ? g.imageHeight : printImageHeight,
                      printLeftOffset, printTopOffset, 1);
    if (hasDesignDesignPrint() && printPixelType() != 0) {
        setPrintKind(20);
        startPrintJob(renderJacquardPrintBand);
        return;
    }
    showErrorDesignPrint(221);
    // The preview closes (the print preview's command 2).
    startPrintJob(nullptr);
}
