#include "fabric/conversion_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/current_file.h"
#include "fabric/fabric_state.h"
#include "fabric_common/text_tags.h"
#include "fabric/weave_file.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "weave_editor/weave_state.h"
#include "colour/patterns.h"
#include "simulation/render/support.h"
#include "simulation/render/float_tables.h"

namespace {

// "#" + keyword at the line's start.
bool matchesConversionSettings(const char *line, const char *keyword) {
    if (line[0] != '#') return false;
    const int tag = findTextTag(keyword);
    if (tag >= 0) return matchTextTag(line, tag);
    return std::strncmp(line + 1, keyword, std::strlen(keyword)) == 0;
}

// The palette index of the design colour shown at position i.
int colourAtPosition(int i) { return paletteAtPosition(i); }

// The position at which the colour order shows a palette index (the index
// itself when the order does not hold it).
int positionOfColour(int c, int count) {
    for (int i = 0; i < count && i < 256; ++i)
        if (colourAtPosition(i) == c) return i;
    return c;
}

int designColourCount() {
    const DesignImage &im = designImage;
    if (im.imageType == 0) return 2;
    return std::clamp(im.designColorCount, 0, 256);
}

// The design colour a "WEAVE_NO=" colour belongs to; -1 for none. `given`
// marks the colours that got a weave during this read.
int nearestColour(int r, int g, int b, const std::vector<uint8_t> &given, bool *exact) {
    const int n = designColourCount();
    int best = -1;
    long bestDistance = 0;
    *exact = false;
    for (int i = 0; i < n; ++i) {
        const int c = colourAtPosition(i);
        long d = 0;
        if (DesignPalette) {
            const ColorEntry &e = DesignPalette[c];
            d = long(e.screenR - r) * (e.screenR - r) + long(e.screenG - g) * (e.screenG - g) +
                long(e.screenB - b) * (e.screenB - b);
        } else {
            d = long(r) * r + long(g) * g + long(b) * b;
        }
        if (d == 0) {
            *exact = true;
            return c;
        }
        if (given[size_t(c)]) continue;
        if (best < 0 || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

int readConversionSettings(FILE *s) {
    ConversionSettings &cs = conversionSettings;
    JacquardAssignment &ja = jacquardAssignment;
    DesignImage &im = designImage;
    if (!s) return currentFile.status = 0;
    std::vector<char> buffer(kLineBufferSize, 0);
    char *line = buffer.data();
    char *value = nullptr;
    // 1. The section's first line and the line after it.
    int status = readTrimmedLine(s, 1, line, &value) && matchesConversionSettings(line, "CONVERSION") ? 1 : 0;
    if (status && (!readTrimmedLine(s, 1, line, &value) || line[0] != '#')) status = 0;
    auto next = [&] {
        if (!readTrimmedLine(s, 1, line, &value)) {
            line[0] = 0;
            status = 0;
        }
    };
    // 2. The conversion type.
    if (status) {
        int type = 0;
        if (!matchesConversionSettings(line, "CONVERSION_TYPE=") || std::sscanf(value, "%d", &type) != 1 || type < 3 || type > 9 ||
            (im.imageType == 2 && (type == 3 || type == 8 || type == 9))) {
            status = 0;
        } else {
            cs.conversionType = type == 5 ? 4 : type;
            if (!fabricFollowUp.filCoupe) cs.filCoupeMode = cs.conversionType == 8;
            next();
        }
    }
    // 3. Defaults. Mend: only when line 1 and "CONVERSION_TYPE=" were good;
    // a file that fails there would otherwise free every assignment weave
    // and reset the settings of the open design for nothing read (lost
    // work).
    if (status) {
        cs.skipWeftWish = cs.skipWeftWish2 = 1;
        cs.minimumWeftWish = cs.alwaysWeftWish = cs.extraWeftWishSystems = 1;
        cs.skipGroundWeftWish = cs.clearBack = cs.clearLength = 0;
        cs.groundWeftWish.clear();
        cs.groundPatternWeftWish.clear();
        cs.attachWeftWish = 999;
        cs.protectWeftWish = cs.protectWeftWish8 = 0;
        cs.regulatorWeftWish = 1;
        cs.keepWeaveSize = cs.doubleShade = cs.shadeFlip = cs.shadeDither = 0;
        cs.shadeDither2 = 16;
        cs.densityFromImage = cs.resizeOnlyOnGround = cs.coupeKeepGround = cs.coupeOnFace = cs.fixSatin = 0;
        cs.skipGroundAlways = 0;
        cs.jacquardSystem[0] = cs.jacquardSystem[1] = 1;
        cs.selvedgeWidth = cs.rightSelvedgeOffset = cs.textGiven = cs.pointTieOn = 0;
        cs.coupeProtectAlways = cs.doubleCoupe = cs.falseFringe = 0;
        cs.flatToFlat = 1;
        cs.warpWeftColorRatio = 50;
        cs.instantConvert = cs.fixFloats = 0;
        cs.weaveSizeMenu = 2;
        std::fill(std::begin(ja.slotWeftLetter), std::end(ja.slotWeftLetter), uint8_t(0));
        for (WeaveEntry &w : ja.weaveEntries) freeWeaveEntry(&w);
        cs.savedOrder.clear();
    }
    // 4. The ordered keywords.
    struct Ordered {
        const char *keyword;
        int min, max;
        int *target;
    };
    const bool type8 = cs.conversionType == 8;
    const Ordered ordered[] = {
        {"JAC_INSTANT_CONVERT=", 0, 1, &cs.instantConvert},
        {"JAC_FIX_FLOATS=", 0, 1, &cs.fixFloats},
        {"JAC_KEEP_WEAVE_SIZE=", 0, 1, &cs.keepWeaveSize},
        {"DENSITY_FROM_IMAGE=", 0, 1, &cs.densityFromImage},
        {"RESIZE_ONLY_ON_GROUND=", 0, 1, &cs.resizeOnlyOnGround},
        {"JAC_FIX_SATIN=", 0, 1, &cs.fixSatin},
        {"MJ_WEAVE_SIZE=", 0, 3, &cs.weaveSizeMenu},
        {"JAC_SYSTEM=", 0, 0, nullptr},
        {"JAC_POINT_TIE=", 0, 0, nullptr},
        {"JAC_SELVEDGE=", 1, 999, &cs.selvedgeWidth},
        {"JAC_SELVEDGE_RIGHT_OFFSET=", 1, 999, &cs.rightSelvedgeOffset},
        {"EXTRA_WW_SYSTEM=", 1, 16, &cs.extraWeftWishSystems},
        {"ALWAYS_WW=", 0, 16, &cs.alwaysWeftWish},
        {"MINIMUM_WW=", 1, 16, &cs.minimumWeftWish},
        {"REGULATOR_WW=", 0, 1, &cs.regulatorWeftWish},
        {"GROUND_WW=", 0, 0, nullptr},
        {"GROUND_PATTERN_WW=", 0, 0, nullptr},
        {"SKIP_WW=", 0, 99, &cs.skipWeftWish},
        {"SKIP_GROUND_WW=", 0, 99, &cs.skipGroundWeftWish},
        {"SKIP_BACK_WW=", 0, 999, &cs.skipWeftWish},
        {"CLEAR_LENGTH_WW=", 0, 999, &cs.clearLength},
        {"CLEAR_BACK_WW=", 0, 999, &cs.clearBack},
        {"ATTACH_WW=", 3, 65533, &cs.attachWeftWish},
        {"PROTECT_WW=", 0, 99, type8 ? &cs.protectWeftWish8 : &cs.protectWeftWish},
        {"SKIP_GROUND_ALWAYS=", 0, 1, &cs.skipGroundAlways},
        {"JAC_FALSE_FRINGE=", 0, 1, &cs.falseFringe},
        {"COUPE_LENGTH=", 10, 9999, &cs.coupeLength},
        {"JAC_COUPE_KEEP_GROUND=", 0, 1, &cs.coupeKeepGround},
        {"JAC_COUPE_ON_FACE=", 0, 1, &cs.coupeOnFace},
        {"JAC_COUPE_PROTECT_ALWAYS=", 0, 1, &cs.coupeProtectAlways},
        {"JAC_DOUBLE_COUPE=", 0, 1, &cs.doubleCoupe},
        {"JAC_DOUBLE_COUPE_EXCHANGE=", 0, 9, &cs.doubleCoupeExchange},
        {"JAC_SHADE_FLIP=", 0, 1, &cs.shadeFlip},
        {"SHADE_DOUBLE=", 0, 1, &cs.doubleShade},
        {"JAC_DOUBLE_OFF_X=", 0, 99, &cs.doubleOffset},
        {"JAC_SHADE_CURVE=", 0, 0, nullptr},
        {"JAC_SHADE_NOISE=", 0, 99, &cs.shadeNoise},
        {"JAC_SHADE_DITHER=", 0, 0, nullptr},
        {"JAC_SHADE_REINFORCE=", 0, 1, &cs.shadeReinforce},
        {"JAC_FLAT_TO_FLAT=", 0, 1, &cs.flatToFlat},
        {"JAC_WARP_WEFT_COLOR_RATIO=", 1, 99, &cs.warpWeftColorRatio},
    };
    for (const Ordered &o : ordered) {
        if (!status) break;
        if (!matchesConversionSettings(line, o.keyword)) continue;
        const std::string key = o.keyword;
        if (o.target) {
            int n;
            if (std::sscanf(value, "%d", &n) != 1 || n < o.min || n > o.max) {
                status = 0;
                break;
            }
            *o.target = n;
            if (key == "SKIP_WW=") cs.skipWeftWish2 = n;
            if (key == "COUPE_LENGTH=" && !fabricFollowUp.filCoupe) fabricProperties.coupeLengthSim = n;
        } else if (key == "JAC_SYSTEM=") {
            int a, b;
            if (std::sscanf(value, "%d %d", &a, &b) != 2 || b < 1 || b > 50) {
                status = 0;
                break;
            }
            cs.jacquardSystem[0] = a;
            cs.jacquardSystem[1] = b;
        } else if (key == "JAC_POINT_TIE=") {
            cs.pointTie = value;
            cs.textGiven = cs.pointTieOn = 1;
        } else if (key == "GROUND_WW=") {
            if (std::strlen(value) > 1) cs.groundWeftWish = value;
        } else if (key == "GROUND_PATTERN_WW=") {
            cs.groundPatternWeftWish = value;
        } else if (key == "JAC_SHADE_CURVE=") {
            int n;
            int v[8];
            if (std::sscanf(value, "%d", &n) != 1 || n != 4 || !readTrimmedLine(s, 1, line, &value) ||
                std::sscanf(line, "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                            &v[7]) != 8) {
                status = 0;
                break;
            }
            std::copy(v, v + 8, cs.shadeCurve);
        } else if (key == "JAC_SHADE_DITHER=") {
            int a, b;
            if (std::sscanf(value, "%d %d", &a, &b) != 2 || a < 0 || a > 1) {
                status = 0;
                break;
            }
            cs.shadeDither = a;
            cs.shadeDither2 = b;
        }
        next();
    }
    bool shiftTaken = false;
    if (status && matchesConversionSettings(line, "JAC_SHADE_SHIFT=")) {
        int a, b;
        if (std::sscanf(value, "%d %d", &a, &b) != 2) {
            status = 0;
            cs.blanketTitleFlag = 0;
        } else {
            cs.shadeShift[0] = a;
            cs.shadeShift[1] = b;
            shiftTaken = true;
            next();
        }
    }
    if (!shiftTaken && cs.conversionType == 4) {
        // Settings without the shade shift take it from the yarns: the colour
        // patterns and yarns are brought up to date and the sides whose yarns
        // all have one size get the shift.
        applyPatternCB(nullptr, const_cast<char *>("4"), nullptr);
        prepareAllYarns(1);
        checkUniformYarnSizes();
    }
    // 5. The weave-blanket keywords.
    // Choice between readings that disagree: the reader's rule takes any
    // first value and a second of 1 to 100, the blanket's settings hold each
    // at most 99; a file is read by the reader's rule (a stored file stays
    // readable), and the spin entries show them within 1..99.
    if (status && matchesConversionSettings(line, "JAC_WB_NUM_WEAVES=")) {
        int a, b;
        if (std::sscanf(value, "%d %d", &a, &b) != 2 || b < 1 || b > 100) {
            status = 0;
        } else {
            cs.blanketWeaves[0] = a;
            cs.blanketWeaves[1] = b;
            next();
        }
    }
    if (status && matchesConversionSettings(line, "JAC_WB_TITLE_HEIGHT=")) {
        int n;
        if (std::sscanf(value, "%d", &n) != 1 || n < 0 || n > 100) {
            status = 0;
        } else {
            cs.blanketTitleHeight = n;
            next();
        }
    }
    if (status) {
        if (matchesConversionSettings(line, "JAC_WB_TITLE=")) {
            cs.blanketTitle = value;
            cs.blanketTitleFlag = cs.textGiven = 1;
            next();
        } else {
            cs.blanketTitleFlag = 0;
        }
    }
    if (status && matchesConversionSettings(line, "JAC_SELECTED_WEAVE=")) {
        int n;
        if (std::sscanf(value, "%d", &n) != 1) {
            status = 0;
        } else {
            const int colours = designColourCount();
            im.currentColor = im.imageType == 1 && colours > 0 ? ((n % colours) + colours) % colours : 0;
            next();
        }
    }
    if (status && matchesConversionSettings(line, "JAC_WEAVE_ORDER=")) {
        int n = 0;
        if (std::sscanf(value, "%d", &n) == 1 && n >= 2 && n <= 256) {
            std::vector<uint8_t> order;
            for (int i = 0; i < n && status; ++i) {
                int r, g, b;
                if (!readTrimmedLine(s, 1, line, &value) || std::sscanf(line, "%d %d %d", &r, &g, &b) != 3) {
                    status = 0;
                    break;
                }
                order.push_back(uint8_t(r));
                order.push_back(uint8_t(g));
                order.push_back(uint8_t(b));
            }
            if (status) cs.savedOrder = std::move(order);
        }
        if (status) next();
    }
    // 6. The colour blocks up to "#END".
    std::vector<int> blockSlots;                     // slot of each "WEAVE_NO=" of this read
    std::vector<uint8_t> given(256, 0);              // colours given a weave by this read
    std::vector<uint8_t> pagesUsed(256, 0);          // pages of each colour taken by this read
    const bool multiPage = cs.conversionType == 7 || cs.conversionType == 8 || cs.selvedgeWidth > 0;
    int lastSlot = -1;
    while (status && !matchesConversionSettings(line, "END")) {
        // A data line among the keyword lines (a stray line end after a
        // block included) fails the section.
        if (line[0] != '#') {
            status = 0;
            break;
        }
        if (matchesConversionSettings(line, "WEAVE_NO=")) {
            int r, g, b, k = -1;
            const int got = std::sscanf(value, "%d %d %d %d", &r, &g, &b, &k);
            // Mend: a four-value line whose k names a block not read yet
            // fails the section; copying the empty entry would give the
            // colour no weave and convert it wrongly (bad input).
            if (got < 3 || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255 ||
                (got == 4 && (k < 0 || k > kAssignmentSlots || k >= int(blockSlots.size())))) {
                status = 0;
                break;
            }
            bool exact = false;
            const int c = nearestColour(r, g, b, given, &exact);
            int slot = -1;
            if (c >= 0) {
                int page = 0;
                if (given[size_t(c)] && multiPage) page = pagesUsed[size_t(c)];
                // Weaves sit at the colour's position in the colour order.
                const int position = positionOfColour(c, designColourCount());
                if (page * kAssignmentPage + position < kAssignmentSlots) slot = page * kAssignmentPage + position;
                else slot = position;  // all pages taken: the first is replaced
            }
            WeaveEntry scratch;
            WeaveEntry *target = slot >= 0 ? &ja.weaveEntries[slot] : &scratch;
            if (got == 4) {
                copyWeaveEntry(&ja.weaveEntries[blockSlots[size_t(k)]], target);
            } else if (!readWeaveEntry(target, s, 1)) {
                status = 0;
                break;
            }
            if (c >= 0) {
                given[size_t(c)] = 1;
                pagesUsed[size_t(c)] = uint8_t(std::min(slot / kAssignmentPage + 1, kAssignmentSlots / kAssignmentPage));
            }
            // A block that matched no colour is still counted, so that the
            // copies of later lines keep their numbers.
            blockSlots.push_back(slot >= 0 ? slot : 0);
            lastSlot = slot;
        } else if (matchesConversionSettings(line, "WEAVE_WEFT_WISH=")) {
            const char letter = value[0];
            if (lastSlot >= 0)
                ja.slotWeftLetter[lastSlot] = encodeWeftLetter(letter);
        }
        next();
    }
    // 7. After the section.
    if (cs.extraWeftWishSystems == 1 && (cs.conversionType == 7 || cs.conversionType == 8)) cs.conversionType = 3;
    showConversionModeMenu(cs.conversionType);
    // Mend: a blanket title also sets the text-given flag, but the point tie
    // is switched on by its own line only and its toggles show that. Taken
    // from the title, a blanket file would switch on, and apply at the next
    // conversion, a point tie it does not have (a stale end list of the
    // design before: a plainly wrong weave).
    if (!cs.pointTieOn) cs.pointTie.clear();
    if (jacquardLinks.showConversionValues) jacquardLinks.showConversionValues();
    // The weave number fields (spin entries 179 to 182) show the float
    // limits the design image section before has just read.
    if (weaveEditorUi.refreshNumberFields) weaveEditorUi.refreshNumberFields();
    refreshExtraWeftLayout();
    if (im.currentColor >= designColourCount()) im.currentColor = 0;
    // Instant conversion is offered when every design colour has a weave:
    // the weaves just read, not those of the design before. Choice: the
    // window's own rule for this control (every colour, grey ones too, as
    // a conversion needs), so that the next edit does not change it.
    if (cs.conversionType == 3 || cs.conversionType == 4 || cs.conversionType == 7 || cs.conversionType == 8) {
        const int silent = ja.silentConversion;
        ja.silentConversion = 1;
        const bool complete = allColorsHaveWeaves(0) != 0;
        ja.silentConversion = silent;
        if (jacquardLinks.setConvertSensitive) jacquardLinks.setConvertSensitive(complete || partialConversionOn());
    }
    if (cs.filCoupeMode) updateFloatTables();
    // The saved colour order: the design colours are shown in it when every
    // saved colour is one of them. The weaves and weft wishes stay with their
    // colours (they are kept by palette index).
    const int n = int(cs.savedOrder.size() / 3);
    if (im.imageType == 1 && n > 0 && n == designColourCount() && DesignPalette) {
        std::vector<uint8_t> order;
        for (int i = 0; i < n; ++i) {
            const uint8_t *rgb = &cs.savedOrder[size_t(i) * 3];
            int found = -1;
            for (int c = 0; c < n && found < 0; ++c)
                if (DesignPalette[c].screenR == rgb[0] && DesignPalette[c].screenG == rgb[1] &&
                    DesignPalette[c].screenB == rgb[2] &&
                    std::find(order.begin(), order.end(), uint8_t(c)) == order.end())
                    found = c;
            if (found < 0) break;
            order.push_back(uint8_t(found));
        }
        if (int(order.size()) == n) {
            // The weaves and weft wishes move with their colours to the
            // saved positions.
            std::vector<int> from(static_cast<size_t>(n));
            for (int p = 0; p < n; ++p) from[size_t(p)] = positionOfColour(order[size_t(p)], n);
            for (int page = 0; page < kAssignmentSlots / kAssignmentPage; ++page) {
                std::vector<WeaveEntry> moved(static_cast<size_t>(n));
                std::vector<uint8_t> letters(static_cast<size_t>(n));
                const int base = page * kAssignmentPage;
                for (int p = 0; p < n; ++p) {
                    swapWeaveEntries(&moved[size_t(p)], &ja.weaveEntries[base + from[size_t(p)]]);
                    letters[size_t(p)] = ja.slotWeftLetter[base + from[size_t(p)]];
                }
                for (int p = 0; p < n; ++p) {
                    swapWeaveEntries(&ja.weaveEntries[base + p], &moved[size_t(p)]);
                    ja.slotWeftLetter[base + p] = letters[size_t(p)];
                }
            }
            for (int p = 0; p < n; ++p) ja.colorSlot[order[size_t(p)]] = uint16_t(p);
            for (int k = 0; k < 2; ++k) std::copy(order.begin(), order.end(), im.colorOrder[k]);
            im.colorOrderSet = 1;
        }
    }
    return currentFile.status = status;
}
