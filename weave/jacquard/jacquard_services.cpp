/*
 * Decides whether the current colour-to-weave assignment can be converted and keeps the convert
 * control in step with that answer. After a change, updateConversionControls runs the completeness
 * check silently, sets the control's sensitivity and may start a conversion at once. Calls to the
 * window go through the function pointers in jacquardLinks, each tested for null first, so the
 * logic also runs without a display. The rest sets up the default palette with its identity colour
 * order and the start values of the conversion spin entries.
 */
#include "jacquard/jacquard_services.h"
#include "jacquard/weave_panel.h"

#include <cstdlib>

#include "colour/colour_tables.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

JacquardLinks jacquardLinks;
JacquardServiceCalls jacquardServiceCalls;
JacquardConversionCalls jacquardConversionCalls;
int jacquardMessageCount = 0;
int jacquardLastMessage = 0;

// A silent conversion returns before the counters, so a suppressed message leaves both the count
// and the last number unchanged.
void showJacquardMessage(int number) {
    if (jacquardAssignment.silentConversion) return;
    ++jacquardMessageCount;
    jacquardLastMessage = number;
    if (jacquardLinks.showErrorMessage) jacquardLinks.showErrorMessage(number);
}

void redrawJacquardImage() {
    if (jacquardLinks.redrawImage) jacquardLinks.redrawImage();
}

void showJacquardOutputSize() {
    if (jacquardLinks.showOutputSize) jacquardLinks.showOutputSize();
}

void showConversionModeMenu(int type) {
    ++jacquardConversionCalls.showConversionModeMenu;
    jacquardConversionCalls.lastMenuType = type;
    // Types 4 and 5 entry 1, 7 entry 2, 8 entry 3, 9 entry 4, others entry 0.
    const int entry = type == 4 || type == 5 ? 1 : type == 7 ? 2 : type == 8 ? 3 : type == 9 ? 4 : 0;
    if (jacquardLinks.showTypeMenuEntry) jacquardLinks.showTypeMenuEntry(entry);
}

namespace {

bool hasWeave(int slot) { return jacquardAssignment.weaveEntries[slot].matrix.bits != nullptr; }

// The colour shown at a position may go without a weave: allowGrey is set and
// its screen colour has equal red, green and blue.
bool mayLackWeave(int position, int allowGrey) {
    // Without a palette, or with an index outside it, the answer is false and the weave stays
    // required. Positions below the colour count go through the colour order; later ones index the
    // palette directly. A screen colour of 128,128,128 passes, 128,128,129 does not.
    if (!allowGrey || !DesignPalette) return false;
    const int count = designImage.designColorCount;
    const int index = position < count ? paletteAtPosition(position) : position;
    if (index < 0 || index >= kDesignPaletteSize) return false;
    const ColorEntry &e = DesignPalette[index];
    return e.screenR == e.screenG && e.screenG == e.screenB;
}

}  // namespace

// Types 4 and 9 return early, so they show no message and partial conversion does not relax them.
int allColorsHaveWeaves(int allowGrey) {
    const ConversionSettings &cs = conversionSettings;
    const int type = cs.conversionType;
    const int count = designImage.designColorCount;
    if (type == 4) {
        if (designImage.imageType == 2) return hasWeave(0) ? 1 : 0;
        if (allowGrey && count > 0) {
            for (int p = 0; p < count && p < kAssignmentSlots; ++p)
                if (!hasWeave(p) && !mayLackWeave(p, allowGrey)) return 0;
            return 1;
        }
        const int current = designImage.currentColor;
        return current >= 0 && current < kAssignmentSlots && hasWeave(current) ? 1 : 0;
    }
    if (type == 9) return hasWeave(0) && hasWeave(1) ? 1 : 0;
    const int extra = type == 8 || cs.selvedgeWidth != 0 ? 1 : 0;
    if (partialConversionOn()) return 1;
    int result = 1;
    // The extra position follows the last colour. With 6 colours and a selvedge, positions 0 to 6
    // are checked; with coupeKeepGround only 0 to 5.
    const int last = count + (extra && !cs.coupeKeepGround ? 1 : 0);
    for (int p = 0; p < last && p < kAssignmentSlots; ++p)
        if (!hasWeave(p) && !mayLackWeave(p, allowGrey)) result = 0;
    // System 0 was covered by the loop above. Each further system has its own page of slots, so
    // colour k of system w sits at w * kAssignmentPage + k, and grey colours get no exemption
    // here.
    if (cs.extraWeftWishSystems > 1) {
        for (int w = 1; w < cs.extraWeftWishSystems && w < kComposedPage; ++w) {
            for (int k = 0; k < count + extra && k < kAssignmentPage; ++k) {
                if (k == count && w < cs.alwaysWeftWish && cs.coupeKeepGround) continue;
                if (!hasWeave(w * kAssignmentPage + k)) result = 0;
            }
        }
    }
    // The loops only clear the result instead of returning, so several missing weaves still give a
    // single message.
    if (!result) showJacquardMessage(kJacquardMissingWeaves);
    return result;
}

void updateConversionControls() {
    // Taken before the live assignment runs, because the steps below may move the current colour;
    // it is put back only after an instant conversion.
    const int remembered = designImage.currentColor;
    if (isLiveWeaveAssignOn()) runWeaveOperation(jacquardLinks.mainWindow, "69");
    const int type = conversionSettings.conversionType;
    if (type != 3 && type != 4 && type != 7 && type != 8) return;
    // Silence keeps the check from raising the missing-weaves message on every edit. It is lifted
    // before runConversion, so that messages from the conversion itself can appear.
    jacquardAssignment.silentConversion = 1;
    const int complete = allColorsHaveWeaves(0);
    if (complete) {
        if (jacquardLinks.setConvertSensitive) jacquardLinks.setConvertSensitive(1);
        jacquardAssignment.silentConversion = 0;
        if (conversionSettings.instantConvert) {
            runConversion("0");
            designImage.currentColor = remembered;
        }
    } else {
        // For types 3, 7 and 8 partial conversion already makes the check succeed, so here it can
        // only enable the control for type 4.
        if (jacquardLinks.setConvertSensitive) jacquardLinks.setConvertSensitive(partialConversionOn());
        jacquardAssignment.silentConversion = 0;
    }
}

void initDefaultJacquardPalette() {
    ++jacquardServiceCalls.initDefaultJacquardPalette;
    designImage.designColorCount = kMaxDesignColors;
    for (int i = 0; i < kMaxDesignColors; ++i) designImage.colorOrder[0][i] = designImage.colorOrder[1][i] = uint16_t(i);
    designImage.colorOrderSet = 1;
    for (int i = 0; i < kMaxDesignColors; ++i) jacquardAssignment.colorSlot[i] = uint16_t(i);
    // The identity order and slots above are set even without a palette; only the colours need
    // one.
    if (!DesignPalette) return;
    // Writes entries 0 to 1535, six ramps of 256. Page 0 is grey; on page 1, entry 10 becomes
    // 10,245,0.
    for (int page = 0; page < 6; ++page) {
        for (int i = 0; i < 256; ++i) {
            ColorEntry &e = DesignPalette[page * 256 + i];
            const uint8_t v = uint8_t(i), inv = uint8_t(255 - i);
            const uint8_t rgb[6][3] = {{v, v, v}, {v, inv, 0}, {0, v, inv}, {0, inv, v}, {255, inv, v}, {inv, 255, v}};
            e.screenR = rgb[page][0];
            e.screenG = rgb[page][1];
            e.screenB = rgb[page][2];
        }
    }
    updateImageColorPixel(-1);
}

// The rows must number exactly kConversionSpinCount: a missing row would leave a null variable
// pointer, which resetConversionSpinValues dereferences.
const ConversionSpinBinding *conversionSpinBindings() {
    ConversionSettings &c = conversionSettings;
    // Spin entry 171 (the weave blanket's cells down) starts at 8, as entry
    // 170 does: choice between two start values that disagree (8 in the
    // weave blanket's own description, 0 in the start-state table); 0 lies
    // outside the entry's range 1..99 and would show a blanket of no rows.
    static const ConversionSpinBinding table[kConversionSpinCount] = {
        {82, &c.shadeNoise, 5},          {172, &c.shadeDither2, 16},        {87, &c.doubleOffset, 0},
        {167, &c.jacquardSystem[0], 0},  {168, &c.jacquardSystem[1], 0},    {170, &c.blanketWeaves[0], 8},
        {171, &c.blanketWeaves[1], 8},   {169, &c.blanketTitleHeight, 20},  {126, &c.warpWeftColorRatio, 50},
        {214, &c.selvedgeWidth, 0},      {230, &c.rightSelvedgeOffset, 0},
    };
    return table;
}

// Only the settings change here; the spin entries on screen are not refreshed.
void resetConversionSpinValues() {
    const ConversionSpinBinding *b = conversionSpinBindings();
    for (int i = 0; i < kConversionSpinCount; ++i) *b[i].variable = b[i].start;
}
