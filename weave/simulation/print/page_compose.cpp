/*
 * Assigns 8-bit palette indices to the thread colours, paints legend rows with them and works out
 * the pixel at which the printed cloth begins. paletteFromThreadColors both fills the palette and
 * stores each index in the pixel field of the shared ThreadColorTable; drawColorLegend reads that
 * field back, so the palette pass has to come before the drawing. The pass does not call
 * setFixedPaletteEntries, which is left to the caller although the legend paints with the ink and
 * paper entries. printStartOffsets is independent of the colour code.
 */
#include "simulation/print/page_compose.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fabric_common/color_entry.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "qprint.h"
#include "shell/messages.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "simulation/render/geometry.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "weave_editor/draft_print.h"

// Holds the indices handed out before wrapping, so it can exceed 256; it is 0 after a call without
// a colour table or palette.
int printPaletteCount = 0;

namespace {

int roundHundredths(int v) {
    const double d = v / 100.0;
    // The cast truncates toward zero, so the half is added on the side of the sign: 250 becomes
    // 2.5, then 3.0 and 3, while -250 gives -3. A small value such as 30 takes the subtracting
    // branch and still truncates to 0.
    return int(d > 0.5 ? d + 0.5 : d - 0.5);
}

// Negative values are stored in two's complement, so -5 becomes byte 251; 140 is held at 127
// instead of wrapping to a negative value.
uint8_t clampSigned(int v) { return uint8_t(int8_t(std::clamp(v, -128, 127))); }

// The text in `colour` at (x, baseline) clipped to the band (or to the
// window the caller passes as the band).
void text(uint8_t *band, int stride, int width, int rows, int x, int baseline, int height, const std::string &s,
          uint8_t colour) {
    if (drawPrintText && !s.empty() && height >= 2) drawPrintText(band, stride, width, rows, x, baseline, height, s.c_str(), colour);
}

}  // namespace

void setFixedPaletteEntries(unsigned char *palette, int pixelType) {
    if (!palette) return;
    // Bytes 759 to 767 are written, so the palette must have room for all 256 entries of three
    // bytes.
    unsigned char *p = palette + 3 * 253;
    if (pixelType == PRINT_LAB) {
        const unsigned char fixed[9] = {128, 0, 0, 255, 0, 0, 0, 0, 0};
        std::memcpy(p, fixed, 9);
    } else {
        const unsigned char fixed[9] = {128, 128, 128, 255, 255, 255, 0, 0, 0};
        std::memcpy(p, fixed, 9);
    }
}

void labBytesOfColor(const ColorEntry &e, uint8_t out[3]) {
    int L = e.L, a = e.a, b = e.b;
    // Three zeros count as having no L*a*b* values. The conversion fills local copies, so the
    // colour entry itself stays unchanged.
    if (L == 0 && a == 0 && b == 0) rgbToLabValues(e.screenR, e.screenG, e.screenB, &L, &a, &b);
    // L is in hundredths, so 5000 * 255 / 10000 gives 127.
    out[0] = uint8_t(std::clamp(L * 255 / 10000, 0, 255));
    out[1] = clampSigned(roundHundredths(a));
    out[2] = clampSigned(roundHundredths(b));
}

void setPaletteEntryFromColor(const ColorEntry &e, unsigned char *palette, int pixelType) {
    if (!palette) return;
    const size_t index = e.pixel > 255 ? 0 : size_t(e.pixel);
    unsigned char *p = palette + 3 * index;
    if (pixelType == PRINT_LAB) {
        labBytesOfColor(e, p);
    } else {
        p[0] = e.printR, p[1] = e.printG, p[2] = e.printB;
    }
}

bool threadColorInUse(int colour) {
    if (colour < 0 || colour >= kThreadColors) return false;
    // Colours 0 to 24 belong to the first side and the rest to the second: colour 37 is number 12
    // of the second side.
    const PatternRecord &p = patternRecords[colour < 25 ? 0 : 1];
    const int k = colour % 25;
    // A side without a colour pattern is woven in its first colour.
    if (p.threadCount == 0) return k == 0;
    if (blanketMode == 1) return p.blanketActiveColorUsed[k] != 0;
    if (blanketMode == 2) return p.blanketColorUsed[k] != 0;
    return p.colorThreadCounts[k] != 0;
}

int paletteFromThreadColors(unsigned char *palette, int shadesRequested, int pixelType) {
    int next = 0;
    if (!ThreadColorTable || !palette) return printPaletteCount = 0;
    // The four shade variants are drawn only with float shading, so they take
    // indices of their own only while it is on; otherwise a band of many colour
    // steps would spend five indices a step and wrap past 256.
    const bool shaded = shadesRequested && simulationQualitySwitch(0);
    auto give = [&](ColorEntry &e) {
        // The index is written to the table before the entry is filled, because
        // setPaletteEntryFromColor finds its place in the palette through pixel.
        e.pixel = uint32_t(next % 256);
        ++next;
        setPaletteEntryFromColor(e, palette, pixelType);
    };
    for (int colour = 0; colour < kThreadColors; ++colour) {
        if (!threadColorInUse(colour)) continue;
        // A yarn with 0 steps still gets one index, and more than 6 would go past the steps
        // handled in the loop below.
        const int steps = std::clamp(int(yarnOfColour(colour).colorSteps), 1, 6);
        // A colour of two steps takes 2 indices unshaded and 10 shaded, each step followed
        // directly by its four variants.
        for (int step = 0; step < steps; ++step) {
            give(ThreadColorTable[threadColorSlot(0, step, 0, colour)]);
            if (shaded)
                for (int c = 1; c <= 4; ++c) give(ThreadColorTable[threadColorSlot(0, step, c, colour)]);
        }
        // The other shades of the colour draw with the index of their step
        // and component (or the colour itself without shading).
        for (int shade = 0; shade < 3; ++shade)
            for (int step = 0; step < 6; ++step)
                for (int c = 0; c < 5; ++c) {
                    // These slots received their own index above and are the sources for the
                    // copies, so they must not be overwritten.
                    if (shade == 0 && step < steps && (c == 0 || shaded)) continue;
                    // With two steps, step 4 takes the index of step 1, the last one that has its
                    // own.
                    const int from = threadColorSlot(0, std::min(step, steps - 1), shaded ? c : 0, colour);
                    ThreadColorTable[threadColorSlot(shade, step, c, colour)].pixel = ThreadColorTable[from].pixel;
                }
    }
    give(ThreadColorTable[kBackgroundSlot]);
    return printPaletteCount = next;
}

int printTextWidth(int pixelSize, const char *s, double scale) {
    const int size = int(pixelSize * scale);
    if (!drawPrintText || !s || !*s || size < 2) return 0;
    // With a null band the drawer is used only to measure.
    return drawPrintText(nullptr, 0, 0, 0, 0, 0, size, s, 0);
}

std::string colorLegendTitle(int line) {
    const int side = line == 0 ? 0 : 1;
    std::string title = message(side == 0 ? 48 : 49);
    if (setupInt(SK_PRINT_WW_PATTERN)) {
        int colours = 0;
        for (int k = 0; k < 25; ++k) colours += threadColorInUse(side * 25 + k) ? 1 : 0;
        title += "[" + std::to_string(colours) + "]: " + patternFieldText(side);
    }
    if (title.size() >= 506) {
        title.resize(505);
        title += "...";
    }
    return title;
}

std::string colorLegendSwatchText(int colour) {
    std::string s;
    // Returns before any setting is read, so this colour shows its letter and yarn count even with
    // the label options off.
    if (colour == 49) {
        const char *count = yarnCountText(&yarnOfColour(colour));
        return std::string(" y ") + (count ? count : "") + " ";
    }
    if (setupInt(SK_PRINT_WW_ABC)) {
        // Colour 0 is A, 24 is Y, 25 is a and 48 is x.
        const char letter = char(colour < 25 ? 'A' + colour : 'a' + colour - 25);
        s += std::string(" ") + letter + " ";
    }
    if (setupInt(SK_PRINT_LABEL_YARN) & 4) {
        const YarnRecord &y = yarnOfColour(colour);
        const char *count = yarnCountText(&y);
        if (count) s += count;
        if (y.twist != 0) {
            const char *twist = yarnTwistText(&y);
            if (twist && *twist) s += std::string(" ") + twist;
        }
    }
    return s;
}

std::string colorLegendDataText(int colour) {
    if (!ThreadColorTable || colour < 0 || colour >= kThreadColors) return {};
    const ColorEntry &e = ThreadColorTable[colour];
    const YarnRecord &y = yarnOfColour(colour);
    const int yarnBits = setupInt(SK_PRINT_LABEL_YARN), colourBits = setupInt(SK_PRINT_LABEL_COLOR);
    std::string s;
    if ((yarnBits & 2) && y.name) s += std::string(y.name) + " ";
    if ((yarnBits & 1) && y.code) s += std::string(y.code) + " ";
    const bool named = (colourBits & 2) && e.name && *e.name;
    if (colourBits & 3) {
        // Both blanks are added even when a part is absent: a lone code K7 gives " K7 ", whose
        // leading blank is removed at the end.
        s += std::string((colourBits & 2) && e.name ? e.name : "") + " " + ((colourBits & 1) && e.code ? e.code : "") +
             " ";
    }
    if (named && !isMeasured(e)) s += "* ";
    char buffer[64];
    if (colourBits & 8) {
        std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f ", e.L / 100.0, e.a / 100.0, e.b / 100.0);
        s += buffer;
    }
    if (colourBits & 16) {
        std::snprintf(buffer, sizeof buffer, "%u %u %u", unsigned(e.printR), unsigned(e.printG), unsigned(e.printB));
        s += buffer;
    }
    const size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

int drawColorLegend(uint8_t *band, int stride, int width, int rows, int dpiX, unsigned char *palette, int line,
                    int pixelType, int scale) {
    if (!band || width < 1 || rows < 1) return 0;
    for (int y = 0; y < rows; ++y) std::memset(band + size_t(y) * size_t(stride), kPrintPaper, size_t(width));
    // Both sides are numbered whichever row is drawn, so the warp and weft rows agree on one
    // palette. This also replaces the pixel values of an earlier shaded pass, so shaded drawing
    // after a legend needs its own pass again.
    paletteFromThreadColors(palette, 0, pixelType);
    const int side = line == 0 ? 0 : 1;
    const int titleRows = rows * 3 / 10;
    text(band, stride, width, rows, 0, titleRows * 4 / 5, titleRows, colorLegendTitle(side), kPrintInk);
    int used[25], count = 0;
    for (int k = 0; k < 25; ++k)
        if (threadColorInUse(side * 25 + k)) used[count++] = side * 25 + k;
    if (count == 0 || !ThreadColorTable) return 0;
    const int e = std::max(1, scale);
    // At 300 dpi, passed as 300000, and scale 1 this is 590 pixels.
    const int fifty = int(50LL * dpiX * e * e / 25400);
    // A width of 2000 shared by 10 colours gives swatches of 200, below the 50 mm limit.
    const int swatch = std::max(1, std::min(fifty, width / count));
    const int top = titleRows, swatchRows = rows - titleRows;
    const int big = swatchRows * 2 / 5, small = swatchRows * 3 / 10;
    for (int i = 0; i < count; ++i) {
        const int x0 = i * swatch;
        // With more colours than pixels the minimum swatch of 1 would run past the band's edge.
        if (x0 >= width) break;
        const int w = std::min(swatch, width - x0);
        const ColorEntry &c = ThreadColorTable[used[i]];
        const uint8_t index = uint8_t(c.pixel > 255 ? 0 : c.pixel);
        for (int y = top; y < rows; ++y) std::memset(band + size_t(y) * size_t(stride) + size_t(x0), index, size_t(w));
        // The text colour follows the print RGB: grey 129 gets black text, 128 white.
        const uint8_t ink = greyValueOfRGB(c.printR, c.printG, c.printB) >= 129 ? kPrintInk : kPrintPaper;
        // Passing the swatch width with the full band stride keeps long text out of the
        // neighbouring swatch.
        uint8_t *cell = band + x0;  // text clipped to the swatch
        const std::string label = colorLegendSwatchText(used[i]);
        int h = big;
        // With 100 rows, big is 28 and small 21. A label still too wide at the smaller size is cut
        // at the swatch edge.
        if (printTextWidth(h, label.c_str()) > w) h = small;
        text(cell, stride, w, rows, 0, top + h * 4 / 5, h, label, ink);
        const std::string data = colorLegendDataText(used[i]);
        h = small;
        if (printTextWidth(h, data.c_str()) > w) h = small * 2 / 3;
        text(cell, stride, w, rows, 0, top + big + h * 4 / 5 + swatchRows / 10, h, data, ink);
    }
    return swatch;
}

int printStartThread[2] = {-1, -1};

namespace {

// The first entry of the side's thread pixel table that holds a thread at
// or after `thread`, as a pixel at the resolution; -1 when there is none.
int startPixelOfThread(int side, int thread, int resolution, int *found) {
    const ThreadPixelTables &t = threadPixelTables[side];
    // The smaller of the two lengths keeps the loop inside the vector.
    const int m = std::min<int>(t.length, int(t.threadEntry.size()));
    for (int i = 0; i < m; ++i) {
        const uint32_t e = t.threadEntry[size_t(i)];
        // The low 16 bits are the thread number; entries with bit 23 set are passed over.
        if (e & (1u << 23) || int(e & 0xFFFF) < thread) continue;
        *found = int(e & 0xFFFF);
        // Output pixel p samples entry (p x step) / 64: the first p reaching i.
        const long long step = std::max(1, simulationStep(side, resolution));
        // Rounds up so that the pixel does not sample before entry i: with step 160, entry 10
        // gives pixel 4, and entry 11 gives pixel 5, which samples entry 12.
        return int(((long long)i * 64 + step - 1) / step);
    }
    return -1;
}

}  // namespace

void printStartOffsets(int dpiX, int dpiY, int *x, int *y, int *firstEnd, int *firstPick) {
    const int sx = std::max(1, screenResolution[0]), sy = std::max(1, screenResolution[1]);
    // Scroll values are in screen pixels: at three times the screen resolution, 100 becomes 300.
    int ox = int((long long)viewGeometry.h * dpiX / sx), oy = int((long long)viewGeometry.v * dpiY / sy);
    int end = -1, pick = -1;
    if (printStartThread[0] >= 0 && printStartThread[1] >= 0) {
        int e = -1, p = -1;
        const int px = startPixelOfThread(0, printStartThread[0], dpiX, &e);
        const int py = startPixelOfThread(1, printStartThread[1], dpiY, &p);
        // Both searches must succeed; if one finds no thread, both offsets keep the scroll
        // position and both threads stay -1, so the two directions are never mixed.
        if (px >= 0 && py >= 0) ox = px, oy = py, end = e, pick = p;
    }
    if (x) *x = ox;
    if (y) *y = oy;
    if (firstEnd) *firstEnd = end;
    if (firstPick) *firstPick = pick;
}
