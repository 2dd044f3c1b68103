#include "fabric/window_titles.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/palette_files.h"
#include "motifc/textutil.h"
#include "shell/settings_logic.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "simulation/render/geometry.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/weave_state.h"

extern uint8_t fabricModified;
namespace {
// "changed": the word of the main title while the fabric holds unsaved work.
constexpr int kMessageFabricChanged = 1344;
}  // namespace

WindowTitleState windowTitleState;

const char *message(int n);

namespace {

// printf into a growing text: titles of any length.
void appendf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::string piece(size_t(n) + 1, '\0');
        std::vsnprintf(piece.data(), piece.size(), format, args);
        piece.resize(size_t(n));
        out += piece;
    }
    va_end(args);
}

std::string fileName(const std::string &path, bool hideExtension) {
    std::string name = fileNameOfPath(path.c_str());
    if (hideExtension && name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    return name;
}

std::string shownName(const std::string &path) {
    const WindowTitleState &t = windowTitleState;
    return t.pathInTitle ? path : fileName(path, t.hideExtension != 0);
}

}  // namespace

std::string windowTitleText(const char *name, int mode) {
    const WindowTitleState &t = windowTitleState;
    const bool given = name && *name;
    std::string out;
    switch (mode) {
    case 0: {
        const std::string shown = shownName(given ? std::string(name) : t.fabricPath);
        std::string zoom = formatFloat((t.zoomThousandths ? t.zoomThousandths() : t.viewZoom) / 10.0, 1);
        int warp = t.repeatSize ? t.repeatSize(0) : t.warpRepeat;
        const int weft = t.repeatSize ? t.repeatSize(1) : t.weftRepeat;
        // A denting pattern multiplies the warp repeat; the fabric's ends bound it.
        if (fabricProperties.densityTech && fabricProperties.totalWarpThreads < warp)
            warp = fabricProperties.totalWarpThreads;
        appendf(out, "%s: %s%s (%dx%d) %s%s%% %s", t.programTitle.c_str(), shown.c_str(),
                colourwayTitleText().c_str(), warp, weft, dividedPatternTitleText().c_str(), zoom.c_str(),
                t.viewFileName.c_str());
        if (t.showPrice) {
            const double perUnit = t.metricPriceLength ? t.pricePerMetre : t.pricePerMetre * 0.9144;
            appendf(out, " [%.2f %s/%s]", perUnit, t.currency.c_str(), t.metricPriceLength ? "m" : "yd");
        }
        if (userMode == 2) appendf(out, " [%d XML]", t.xmlFilesHandled);
        // Unsaved work is marked where the fabric is named.
        if (fabricModified) appendf(out, " [%s]", message(kMessageFabricChanged));
        break;
    }
    case 1: {
        const WeaveDraftState &st = weaveState;
        appendf(out, "%s: %s (%dx%d", message(15), st.weaveName.c_str(), st.ends, st.picks);
        if (st.shafts < kMaxShafts) {
            appendf(out, ";%d", st.shafts);
            if (minShafts > 0 && minShafts < st.shafts) appendf(out, "/%d", minShafts);
        }
        out += ")";
        if (st.warpLayers + st.weftLayers > 2) appendf(out, " %d/%d", st.warpLayers, st.weftLayers);
        // Only while a selection is shown (the rectangle outlives it).
        if (st.weaveEditState != 0 && st.selectionRect[2] > 0 && st.selectionRect[3] > 0)
            appendf(out, " [%dx%d @%dx%d]", st.selectionRect[2], st.selectionRect[3], st.selectionRect[0],
                    st.selectionRect[1]);
        break;
    }
    case 2: {
        std::string palette = !t.paletteName.empty() ? t.paletteName
                                                      : (given ? fileName(t.palettePath, false) : std::string());
        appendf(out, "%s; %s %d", message(105), palette.c_str(), paletteColorCount);
        // The colour system's name while one is chosen. Nothing in the
        // program switches the colour-system display off (no toggle, setting
        // or menu entry has that meaning), so the name alone decides.
        if (!t.colourSystemName.empty()) out += " [" + t.colourSystemName + "]";
        break;
    }
    case 20:
        if (designImage.pixels.empty()) {
            out = message(336);
        } else {
            // The design named as given, else by its own file. Mend: a zoom
            // or a redraw names none, and an empty name there left the window
            // of a loaded design titled as if it had none (a wrong title);
            // its colours are the design's colours.
            const std::string image = given ? shownName(name)
                                      : !designImage.fileName.empty() ? shownName(designImage.fileName)
                                                                      : std::string();
            std::string zoom = formatFloat(t.jacquardZoom * 100.0, 1);
            appendf(out, "%s; %s (%dx%d) %s%%", message(336), image.c_str(), designImage.width, designImage.height,
                    zoom.c_str());
            if (designImage.imageType == 1)
                appendf(out, " %d %s",
                        designImage.designColorCount > 0 ? designImage.designColorCount : designImage.colorCount,
                        message(71));
        }
        break;
    case 23:
        appendf(out, "%s: %s", message(522), fileName(t.loomLayoutPath, t.hideExtension != 0).c_str());
        break;
    case 54:
        appendf(out, "%s: %s", message(232), fileNameOfPath(t.htmlOptionsPath.c_str()));
        out.resize(out.size() > 7 ? out.size() - 7 : 0);
        break;
    default:
        break;
    }
    return out;
}

std::string secondMainTitleText() {
    const WindowTitleState &t = windowTitleState;
    const int warp = patternRecords[0].threadCount, weft = patternRecords[1].threadCount;
    auto length = [&](int threads, double density) {
        if (!(density > 0)) return std::string("0");
        const double mm = threads / density * 100.0;
        return std::string(formatFloat(t.metricLength ? mm : threads / density * 3.937, 1));
    };
    std::string out;
    const std::string width = length(warp, fabricProperties.warpDensity);
    const std::string height = length(weft, fabricProperties.weftDensity);
    appendf(out, "%s; %dx%d %s; %sx%s %s", message(103), warp, weft, message(184), width.c_str(), height.c_str(),
            t.metricLength ? "mm" : "in");
    return out;
}

void readWindowTitleSettings() {
    WindowTitleState &t = windowTitleState;
    t.pathInTitle = setupInt(SK_FILENAME_PATH_IN_WINDOW_TITLE);
    t.hideExtension = hideExtensions || setupInt(SK_USE_FILENAME_SUFFIX);
    t.showPrice = setupInt(SK_SHOW_PRICE);
    const char *currency = setupStr(SK_CURRENCY_UNIT);
    t.currency = currency ? currency : "";
    // Lengths in millimetres or inches as the browser's sizes; the price per
    // metre or per yard as the report's prices per length.
    t.metricLength = fieldIsMetric(36);
    t.metricPriceLength = fieldIsMetric(39);
    if (t.showPrice && t.currentPricePerMetre) t.pricePerMetre = t.currentPricePerMetre();
}

namespace {
// The paths and the colour system the titles name, as the program holds them
// now: the palette and loom layout last loaded or saved, the HTML options
// last loaded and the colour system of the palette's header.
void readTitledPaths() {
    WindowTitleState &t = windowTitleState;
    t.palettePath = setupPath(SK_PATH_COLORS);
    t.colourSystemName = paletteHeader.systemName ? paletteHeader.systemName : "";
    if (t.loomLayoutPath.empty()) t.loomLayoutPath = setupPath(SK_PATH_LOOM);
    t.htmlOptionsPath = htmlOptionsPath;
}

std::string titleOfMode(const char *name, int mode) {
    readWindowTitleSettings();
    readTitledPaths();
    return mode == kSecondMainTitle ? secondMainTitleText() : windowTitleText(name, mode);
}
}  // namespace

void installWindowTitles() {
    windowTitleBuilder = titleOfMode;
    windowTitleState.repeatSize = sideRepeatSize;
}
