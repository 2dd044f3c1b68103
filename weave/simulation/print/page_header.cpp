#include "simulation/print/page_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fabric_common/color_entry.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "motifc/userhost.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "shell/texthelpers.h"
#include "simulation/print/page_compose.h"
#include "simulation/report/fabric_report.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_state.h"

// The print logo: the report's start reads it; until then it is empty and
// the pages carry no logo.
PrintLogo printLogo;

namespace {

constexpr uint8_t kInk = 255, kPaper = 254;

const PrintLogo *loadedLogo() {
    const PrintLogo *logo = &printLogo;
    if (logo->width < 1 || logo->height < 1 || logo->pixels.size() < size_t(logo->width) * size_t(logo->height))
        return nullptr;
    return logo;
}

// The logo scaled to `rows` rows (nearest pixel) at column x0 of the band.
void drawLogo(uint8_t *band, int stride, int width, int rows, int x0, int logoWidth, const PrintLogo &logo) {
    for (int y = 0; y < rows; ++y) {
        const int sy = std::min(logo.height - 1, int((long long)y * logo.height / rows));
        const uint8_t *from = logo.pixels.data() + size_t(sy) * size_t(logo.width);
        uint8_t *to = band + size_t(y) * size_t(stride);
        for (int x = 0; x < logoWidth && x0 + x < width; ++x) {
            const int sx = std::min(logo.width - 1, int((long long)x * logo.width / logoWidth));
            to[x0 + x] = from[sx];
        }
    }
}

void setLogoPalette(unsigned char *palette, int pixelType, const PrintLogo &logo) {
    for (int i = 0; i < 64; ++i) {
        unsigned char *p = palette + 3 * (kLogoFirstIndex + i);
        const unsigned char *rgb = logo.palette + 3 * i;
        if (pixelType == 8) {
            ColorEntry e = {};
            e.printR = e.screenR = rgb[0];
            e.printG = e.screenG = rgb[1];
            e.printB = e.screenB = rgb[2];
            labBytesOfColor(e, p);
        } else {
            std::memcpy(p, rgb, 3);
        }
    }
}
std::string rightText[2];

int textWidth(int height, const std::string &text) {
    return drawPrintText && !text.empty() ? drawPrintText(nullptr, 0, 0, 0, 0, 0, height, text.c_str(), 0) : 0;
}

void draw(uint8_t *band, int stride, int width, int rows, int x, int baseline, int height, const std::string &text) {
    if (drawPrintText && !text.empty())
        drawPrintText(band, stride, width, rows, x, baseline, height, text.c_str(), kInk);
}

std::string labelledLine(int style, const PageHeaderLines *lines, int i) {
    const std::string label = lines->label[i] ? lines->label[i] : "";
    if (style == 2 && lines->text[i] && *lines->text[i]) return label + ": " + lines->text[i] + " ";
    return label + ": " + std::to_string(lines->number[i]) + " ";
}

// A number with at most one decimal.
std::string oneDecimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    std::string s = text;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

}  // namespace

std::string fabricDataLine(int line) {
    if (line == 0 || line == 1) {
        // Threads per DENSITY_UNIT= lengths of the side's field unit.
        const int field = line == 0 ? 2 : 3;
        const double unit = setupReal(SK_DENSITY_UNIT) > 0 ? setupReal(SK_DENSITY_UNIT) : 1.0;
        const double stored = line == 0 ? fabricProperties.warpDensity : fabricProperties.weftDensity;
        const bool metric = fieldIsMetric(field);
        const double threads = metric ? stored / 10.0 * unit : stored * 0.254 * unit;
        return std::string(message(line == 0 ? 218 : 219)) + ": " + oneDecimal(threads) + "/" + oneDecimal(unit) + " " +
               unitNameInCm(metric) + " ";
    }
    if (line != 2) return {};
    std::string s = std::string(message(6)) + ": " + std::to_string(weaveState.ends) + "x" +
                    std::to_string(weaveState.picks);
    if (weaveState.shafts > 0 && weaveState.shafts < 30)
        s += "; " + std::to_string(weaveState.shafts) + " " + message(51) + " ";
    return s;
}

int pageHeaderWidth(int rows, const char *title, int style, const PageHeaderLines *lines) {
    const int small = rows / 2;
    int width = textWidth(small, title ? title : "");
    if ((style == 2 || style == 3) && lines)
        width += small / 2 + std::max(textWidth(small, labelledLine(style, lines, 0)),
                                      textWidth(small, labelledLine(style, lines, 1)));
    return width;
}

const char *pageHeaderRightText(int line) { return line == 0 || line == 1 ? rightText[line].c_str() : ""; }

void drawPageHeader(uint8_t *band, int stride, int width, int rows, const char *title, int style,
                    const PageHeaderLines *lines, unsigned char *palette, int pixelType) {
    captureUserHostDate();
    rightText[0].clear();
    rightText[1].clear();
    if (!band || width <= 0 || rows <= 0) return;
    for (int y = 0; y < rows; ++y) std::memset(band + size_t(y) * size_t(stride), kPaper, size_t(width));
    const std::string t = title ? title : "";
    const int big = rows * 9 / 10, small = rows / 2;
    // The title: one line at 0.9 of the band, else one line at half of it,
    // else two half lines split at the first blank from its middle on.
    int titleEnd = 0;
    if (width * 10 >= 12 * textWidth(big, t)) {
        draw(band, stride, width, rows, 0, big * 4 / 5 + rows / 20, big, t);
        titleEnd = textWidth(big, t);
    } else {
        const size_t blank = t.find(' ', t.size() / 2);
        if (width * 10 > 12 * textWidth(small, t) || blank == std::string::npos || blank + 1 >= t.size()) {
            draw(band, stride, width, rows, 0, small * 4 / 5, small, t);
            titleEnd = textWidth(small, t);
        } else {
            const std::string first = t.substr(0, blank), second = t.substr(blank + 1);
            draw(band, stride, width, rows, 0, small * 4 / 5, small, first);
            draw(band, stride, width, rows, 0, small + small * 4 / 5, small, second);
            titleEnd = std::max(textWidth(small, first), textWidth(small, second));
        }
    }
    // The logo, scaled to the band's rows, where it fits beside the title
    // itself (the labelled lines below make room for it, not it for them).
    const PrintLogo *logo = palette && setupInt(SK_PRINT_LOGO) ? loadedLogo() : nullptr;
    const int logoWidth = logo ? int((long long)logo->width * rows / logo->height) : 0;
    if (logo && (logoWidth < 1 || titleEnd + logoWidth >= width || 3 * logoWidth >= width)) logo = nullptr;
    // Where the text beside the title ends.
    int textEnd = titleEnd;
    // The fabric data: three lines after the title, drawn whether or not they
    // fit beside it (what passes the band's edge is cut off there, and a logo
    // at the right is drawn over them).
    if (style == 1) {
        const int third = rows / 3;
        std::string text[3];
        int widest = 0;
        for (int i = 0; i < 3; ++i) {
            text[i] = fabricDataLine(i);
            widest = std::max(widest, textWidth(third, text[i]));
        }
        for (int i = 0; i < 3; ++i)
            draw(band, stride, width, rows, textEnd + small / 2, i * third + third * 4 / 5, third, text[i]);
        textEnd += small / 2 + widest;
    }
    // Two labelled lines after the title, as the fabric data.
    if ((style == 2 || style == 3) && lines) {
        std::string text[2];
        int widest = 0;
        for (int i = 0; i < 2; ++i) {
            text[i] = labelledLine(style, lines, i);
            widest = std::max(widest, textWidth(small, text[i]));
        }
        for (int i = 0; i < 2; ++i)
            draw(band, stride, width, rows, textEnd + small / 2, i * small + small * 4 / 5, small, text[i]);
        textEnd += small / 2 + widest;
    }
    if (logo) {
        setLogoPalette(palette, pixelType, *logo);
        if (setupInt(SK_PRINT_LOGO) == 1) {
            for (int y = 0; y < rows; ++y) {
                uint8_t *row = band + size_t(y) * size_t(stride);
                std::memmove(row + logoWidth, row, size_t(width - logoWidth));
            }
            drawLogo(band, stride, width, rows, 0, logoWidth, *logo);
        } else {
            drawLogo(band, stride, width, rows, width - logoWidth, logoWidth, *logo);
        }
    }
    // Right-aligned: who and when, the owner; the product and its web text.
    if (titleEnd * 5 >= width * 4) return;
    std::string &who = rightText[0], &what = rightText[1];
    // The user line " %s:%s": choice: the label is the one of the fabric
    // data's user drop-down ("Designer", message 955) and the user's login
    // name, then the drop-down's text when it is not empty.
    if (setupInt(SK_PRINT_TITLE_USER)) {
        who += std::string(" ") + message(955) + ":" + userName;
        if (!fabricProperties.designer.empty()) who += " " + fabricProperties.designer;
        if (setupInt(SK_PRINT_TITLE_DATE)) who += std::string(" ") + dayText + "." + monthText + "." + yearText;
    }
    if (setupInt(SK_PRINT_TITLE_OWNER) && setupStr(SK_OWNER) && *setupStr(SK_OWNER))
        who += std::string(" ") + setupStr(SK_OWNER);
    const char *www = setupStr(SK_PRINT_WWW_TEXT) ? setupStr(SK_PRINT_WWW_TEXT) : "";
    what = std::string(message(0)) + (std::strcmp(www, kPrintWwwText) == 0 ? "  " : " ") + www;
    // A logo at the right edge keeps its place; one at the left moved all.
    const int right = logo && setupInt(SK_PRINT_LOGO) != 1 ? width - logoWidth : width;
    const int left = logo && setupInt(SK_PRINT_LOGO) == 1 ? textEnd + logoWidth : textEnd;
    const int room = right - left - small;
    for (int i = 0; i < 2; ++i) {
        const std::string &s = rightText[i];
        const int w = textWidth(small, s);
        // Mend: a line wider than the room beside the title is left out; drawn
        // right-aligned it would run over the title and garble both.
        if (s.empty() || w > room) continue;
        draw(band, stride, right, rows, right - w, i * small + small * 4 / 5, small, s);
    }
}
