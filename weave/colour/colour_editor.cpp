/*
 * Finds the colour being edited, turns editor fields into stored values and back, and writes
 * changes into the colour tables. currentColorEntry resolves currentColorKind and
 * currentColorIndex to a pointer into the table that holds the colour, so edits through it act on
 * the table itself. Values pass from editorFieldValue to applyEditorValues in the units of
 * colorModel. Newly written values are marked kNotMatched, so that a later match does not rely on
 * errors found for the old ones.
 */
#include "colour/colour_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/yarns.h"
#include "jacquard/design_image.h"
#include "qload_colour.h"
#include "weave_editor/xt_types.h"

// Sets the units of the three fields: 0 is RGB in 0..255, 1 is HSL, 2 is L*a*b* stored in
// hundredths.
int colorModel = 0;
int threadColorMode = 1;


namespace {

// Points at the first of three adjacent bytes. otherTriple picks the opposite side for the same
// showPrintColors, so the two never name the same triple.
uint8_t *shownTriple(ColorEntry &e) { return showPrintColors == 1 ? &e.printR : &e.screenR; }
uint8_t *otherTriple(ColorEntry &e) { return showPrintColors == 1 ? &e.screenR : &e.printR; }

void setTriple(uint8_t *t, const int rgb[3]) {
    // The three bytes of a triple lie next to each other in the record.
    t[0] = uint8_t(std::clamp(rgb[0], 0, 255));
    t[1] = uint8_t(std::clamp(rgb[1], 0, 255));
    t[2] = uint8_t(std::clamp(rgb[2], 0, 255));
}

// Null and empty text both become null, so the field holds either nothing or a heap copy that free
// can release.
char *duplicate(const char *s) { return s && *s ? strdup(s) : nullptr; }

}  // namespace

ColorEntry *currentColorEntry() {
    const int i = currentColorIndex;
    switch (currentColorKind) {
    case kPaletteColor: return PaletteWindowColors && i >= 0 && i < paletteColorCount ? &PaletteWindowColors[i] : nullptr;
    case kThreadColor:
        // The step of a multi-coloured yarn that is current.
        if (!ThreadColorTable || i < 0 || i >= kThreadColors) return nullptr;
        return &ThreadColorTable[threadColorSlot(0, std::clamp<int>(yarnOfColour(i).currentStep, 0, 5), 0, i)];
    case kBackgroundColor: return ThreadColorTable ? &ThreadColorTable[kBackgroundSlot] : nullptr;
    default: return imageOrColourwayEntry(currentColorKind, i);
    }
}

int designImageColourCount() {
    const DesignImage &im = designImage;
    if (im.pixels.empty()) return 0;
    // Type 0 has two colours whatever designColorCount says. imageOrColourwayEntry uses this count
    // as its index limit for DesignPalette.
    return im.imageType == 0 ? 2 : std::clamp(im.designColorCount, 0, 256);
}

ColorEntry *imageOrColourwayEntry(int kind, int index) {
    if (kind == kDesignImageColor) {
        // The jacquard design's colours, which its loads and the design
        // palette window share.
        return DesignPalette && index >= 0 && index < designImageColourCount() ? &DesignPalette[index] : nullptr;
    }
    if (kind == kSecondImageColor) {
        const DesignImage &image = secondDesignImage;
        const int count = std::min(image.colorCount, 256);
        return image.colorTable && index >= 0 && index < count ? &image.colorTable[index] : nullptr;
    }
    if (kind == kVariantColor) {
        // The cell of the current colourway chosen in the variants window, at
        // the step of its yarn that is current.
        const int n = currentVariant();
        if (index < 0 || index >= kVariantYarns || n < 0 || n >= int(variantTable.size()) || !variantTable[size_t(n)])
            return nullptr;
        VariantRecord &v = *variantTable[size_t(n)];
        if (!v.colors) return nullptr;
        const int step = std::clamp<int>(v.yarns[index].currentStep, 0, kVariantColourSteps - 1);
        // Colours lie step after step, kVariantYarns to a step, so yarn 3 at step 2 is entry 2 *
        // kVariantYarns + 3.
        return &v.colors[step * kVariantYarns + index];
    }
    return nullptr;
}

bool currentColorEditable() {
    if (!currentColorEntry()) return false;
    // The null test above must come first: for a thread colour it also proves the index valid for
    // yarnOfColour.
    return currentColorKind != kThreadColor || yarnOfColour(currentColorIndex).model != 5;
}

// Null or non-numeric text reads as 0. The corrected flag reports only a value moved into range:
// in model 0, 300 becomes 255 and sets it, while 12.9 becomes 12 and does not.
int editorFieldValue(int model, int field, const char *text, bool *corrected) {
    const double v = text ? atof(text) : 0.0;
    double low = 0, high = 255;
    if (model == 1) high = 1000;
    if (model == 2) low = field == 0 ? 0 : -120, high = field == 0 ? 100 : 120;
    const double clamped = std::clamp(v, low, high);
    if (corrected) *corrected = clamped != v;
    if (model != 2) return int(clamped);
    // Adding half away from zero rounds to the nearest hundredth; plain truncation would turn
    // 0.29, whose product lies just under 29, into 28.
    return int(clamped > 0 ? 100 * clamped + 0.5 : 100 * clamped - 0.5);
}

void editorFieldText(int model, int value, char *text, int size) {
    if (model == 2) snprintf(text, size_t(size), "%.2f", value / 100.0);
    else snprintf(text, size_t(size), "%d", value);
}

void editorValuesOf(const ColorEntry &entry, int model, int values[3]) {
    if (model == 2) {
        values[0] = entry.L, values[1] = entry.a, values[2] = entry.b;
        return;
    }
    // shownTriple needs a modifiable entry, hence the copy. It shares the name and code pointers
    // with the original, so they must not be freed through it.
    ColorEntry e = entry;
    const uint8_t *t = shownTriple(e);
    const int rgb[3] = {t[0], t[1], t[2]};
    if (model == 1) RGBtoHSL(rgb, values);
    else std::copy(rgb, rgb + 3, values);
}

bool applyEditorValues(const int values[3], const char *name, const char *code) {
    if (!currentColorEditable()) return false;
    ColorEntry &e = *currentColorEntry();
    e.screenError = e.printError = kNotMatched;
    if (colorModel == 2) {
        e.L = int16_t(values[0]), e.a = int16_t(values[1]), e.b = int16_t(values[2]);
    } else {
        int rgb[3] = {values[0], values[1], values[2]};
        if (colorModel == 1) HSLtoRGB(values, rgb);
        setTriple(shownTriple(e), rgb);
    }
    if (name) free(e.name), e.name = duplicate(name);
    if (code) free(e.code), e.code = duplicate(code);
    matchAndSetColorPixels(&e, 1);
    // An unmeasured, linked colour keeps the same bytes on both sides, so the edited side
    // overwrites the other once matching is done. The pixel is then set again from the final
    // bytes.
    if (!isMeasured(e) && !e.separatePrint) std::copy(shownTriple(e), shownTriple(e) + 3, otherTriple(e));
    setColorPixel(&e);
    copyColorEntry(&e, &currentColorCopy);
    return true;
}

void toggleScreenPrintLink() {
    ColorEntry *e = currentColorEntry();
    if (!e) return;
    e->separatePrint = e->separatePrint ? 0 : 1;
    // Linking again replaces the hidden side with the shown one, so its separate values are lost;
    // unlinking changes no bytes.
    if (!e->separatePrint) std::copy(shownTriple(*e), shownTriple(*e) + 3, otherTriple(*e));
}

// Averages L, a and b weighted by the step quantities: 3 parts of L 4000 and 1 part of 8000 give
// 20000 / 4 = 5000. The mix replaces step 0 and the yarn becomes single-coloured. If all
// quantities are zero it returns false before changing anything.
bool mixYarnColors(int colour) {
    if (colour < 0 || colour >= kThreadColors || !ThreadColorTable) return false;
    YarnRecord &yarn = yarnOfColour(colour);
    if (yarn.colorSteps < 2) return false;
    long sum = 0, L = 0, a = 0, b = 0;
    for (int s = 0; s < yarn.colorSteps && s < 6; ++s) {
        const ColorEntry &e = ThreadColorTable[threadColorSlot(0, s, 0, colour)];
        const int w = yarn.stepQuantities[s];
        sum += w, L += long(w) * e.L, a += long(w) * e.a, b += long(w) * e.b;
    }
    if (sum == 0) return false;
    ColorEntry &first = ThreadColorTable[threadColorSlot(0, 0, 0, colour)];
    first.L = int16_t(L / sum), first.a = int16_t(a / sum), first.b = int16_t(b / sum);
    first.screenError = first.printError = kNotMatched;
    yarn.colorSteps = 1;
    return true;
}

bool shadeYarnColors(int colour, int shadeStep) {
    if (colour < 0 || colour >= kThreadColors || !ThreadColorTable) return false;
    YarnRecord &yarn = yarnOfColour(colour);
    if (yarn.colorSteps < 2 || yarn.model == 5) return false;
    const int current = std::min<int>(yarn.currentStep, yarn.colorSteps - 1);
    ColorEntry &base = ThreadColorTable[threadColorSlot(0, 0, 0, colour)];
    // The current step's colour moves to step 0 first, because the loop shades every further step
    // from base.
    copyColorEntry(&ThreadColorTable[threadColorSlot(0, current, 0, colour)], &base);
    yarn.currentStep = 0;
    static const int kOffsets[5] = {1, -1, 2, -2, 3};
    for (int s = 1; s < yarn.colorSteps && s < 6; ++s) {
        ColorEntry &e = ThreadColorTable[threadColorSlot(0, s, 0, colour)];
        int h = kOffsets[s - 1];
        free(e.name), free(e.code);
        e.name = e.code = nullptr;
        e.screenError = e.printError = kNotMatched;
        if (isMeasured(base)) {
            // Light colours start with a darker shade, dark ones with a lighter. L 6000 with
            // shadeStep 5 gives 5500, 6500, 5000, 7000 and 4500 for steps 1 to 5; near the ends
            // the clamp can make steps equal.
            if (base.L > 5000) h = -h;
            e.L = int16_t(std::clamp(base.L + 100 * shadeStep * h, 0, 10000));
            e.a = base.a, e.b = base.b;
        } else {
            if (greyValueOfRGB(base.screenR, base.screenG, base.screenB) > 128) h = -h;
            const int rgb[3] = {base.screenR, base.screenG, base.screenB};
            int hsl[3], out[3];
            RGBtoHSL(rgb, hsl);
            // Lightness runs to 1000 here, so 10 per unit is the same hundredth of the range as
            // 100 is for a measured L.
            hsl[2] = std::clamp(hsl[2] + 10 * shadeStep * h, 0, 1000);
            HSLtoRGB(hsl, out);
            e.L = e.a = e.b = 0;
            e.separatePrint = 0;
            setTriple(&e.screenR, out);
            setTriple(&e.printR, out);
        }
    }
    return true;
}
