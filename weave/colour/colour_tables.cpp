/*
 * Holds the program's colour entries and keeps their derived values in step with the colour they
 * come from. A change runs one way: source values are set, shades are computed from them, the
 * print and screen sides are matched, and last the pixel is taken from one of the two triples. The
 * pixel is stored, so after a change of showPrintColors or colorDisplayDepth the pixel functions
 * have to run again. Entries own their name and code strings, so copies go through copyColorEntry
 * and not through plain assignment.
 */
#include "colour/colour_tables.h"

#include "colour/colour_links.h"
#include "colour/colour_match.h"
#include "colour/colour_windows.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"

#include "qbase/random.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

ColorEntry *ThreadColorTable = nullptr;
ColorEntry *PaletteWindowColors = nullptr;
int paletteColorCount = 0;
int paletteColumns = 10, paletteRows = 5, paletteScrollRow = 0;
ColorEntry *DesignPalette = nullptr;
int currentColorKind = 0, currentColorIndex = 0;
ColorEntry currentColorCopy;
ColorEntry markerColor, cursorColor;
ColorEntry interfaceColors[kInterfaceColors];
ColorEntry levelColors[kLevelColors];
int showPrintColors = 0;
int colorDisplayDepth = 24;

const uint8_t kDefaultThreadColors[kLevelColors][3] = {
    {255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0}, {255, 0, 255},
    {0, 255, 255},   {128, 128, 128}, {128, 0, 0}, {0, 128, 0},   {0, 0, 128},    {128, 128, 0}, {128, 0, 128},
    {0, 128, 128},   {255, 128, 0}, {128, 255, 0}, {255, 0, 128}, {128, 0, 255},  {0, 255, 128}, {0, 128, 255},
    {64, 64, 64},    {192, 0, 0},   {0, 192, 0},   {0, 0, 192},
};

// A negative count is taken as 0, and 0 still allocates one entry, so a null result means failure
// alone. calloc leaves name and code null, which freeColorEntries and copyColorEntry can pass to
// free.
ColorEntry *newColorEntries(int count) {
    if (count < 0) count = 0;
    auto *entries = static_cast<ColorEntry *>(calloc(count ? size_t(count) : 1, sizeof(ColorEntry)));
    if (!entries) {
        colourLinks.showErrorMessage(kMessageOutOfMemory);
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        ColorEntry &e = entries[i];
        e.screenR = e.printR = static_cast<uint8_t>(qbase::qRandom() & 0xff);
        e.screenG = e.printG = static_cast<uint8_t>(qbase::qRandom() & 0xff);
        e.screenB = e.printB = static_cast<uint8_t>(qbase::qRandom() & 0xff);
        e.screenError = e.printError = kNotMatched;
    }
    return entries;
}

// The count must be the one the table was made with: a smaller one leaks the strings of the rest,
// a larger one reads past the end.
void freeColorEntries(ColorEntry *entries, int count) {
    if (!entries) return;
    for (int i = 0; i < count; ++i) {
        free(entries[i].name);
        free(entries[i].code);
    }
    free(entries);
}

void copyColorEntry(const ColorEntry *source, ColorEntry *target) {
    if (!source || !target || source == target) return;
    // Both strings are duplicated before the target's own are freed. The struct assignment then
    // brings in the source's pointers, which the duplicates replace at once; otherwise both
    // entries would free the same strings.
    char *name = source->name ? strdup(source->name) : nullptr;
    char *code = source->code ? strdup(source->code) : nullptr;
    free(target->name);
    free(target->code);
    *target = *source;
    target->name = name;
    target->code = code;
}

// Works by three copies through currentColorCopy, which loses its former content and ends up
// holding what a held before. Neither argument may therefore be currentColorCopy itself.
void swapColorEntries(ColorEntry *a, ColorEntry *b) {
    if (!a || !b || a == b) return;
    copyColorEntry(a, &currentColorCopy);
    copyColorEntry(b, a);
    copyColorEntry(&currentColorCopy, b);
}

namespace {
bool sameText(const char *x, const char *y) { return (!x && !y) || (x && y && strcmp(x, y) == 0); }
}  // namespace

// A measured colour is compared by L, a and b alone, because its triples are derived from them. An
// unmeasured one is compared by its screen triple, and by its print triple only when that is kept
// separately. Pixels and match errors play no part, and two null pointers count as equal.
bool colorEntriesEqual(const ColorEntry *a, const ColorEntry *b) {
    if (!a || !b) return a == b;
    if (!sameText(a->name, b->name) || !sameText(a->code, b->code)) return false;
    if (a->L != b->L || a->a != b->a || a->b != b->b) return false;
    if (isMeasured(*a)) return true;
    if (a->separatePrint != b->separatePrint) return false;
    if (a->screenR != b->screenR || a->screenG != b->screenG || a->screenB != b->screenB) return false;
    return !a->separatePrint || (a->printR == b->printR && a->printG == b->printG && a->printB == b->printB);
}

// The parts must lie in 0..255, as nothing is clamped here. At 16 bits they are cut to 5, 6 and 5
// bits: 255, 128, 0 gives 0xF800 | 0x0400 | 0 = 0xFC00, against 0xFF8000 at 24 bits.
uint32_t colorPixelOfRGB(int r, int g, int b) {
    if (colorDisplayDepth == 24) return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    if (colorDisplayDepth == 16) return uint32_t(r & 0xF8) << 8 | uint32_t(g & 0xFC) << 3 | uint32_t(b & 0xF8) >> 3;
    return 0;
}

void setColorPixel(ColorEntry *e) {
    if (!e) return;
    e->pixel = showPrintColors == 1 ? colorPixelOfRGB(e->printR, e->printG, e->printB)
                                    : colorPixelOfRGB(e->screenR, e->screenG, e->screenB);
}

void setColorPixels(ColorEntry *entries, int count) {
    if (!entries) return;
    for (int i = 0; i < count; ++i) setColorPixel(&entries[i]);
}

// Both sides are matched before the pixels are set, because the pixel is read from the triples.
void matchAndSetColorPixels(ColorEntry *entries, int count) {
    if (!entries || count <= 0) return;
    matchColorsToDevice(entries, count, 1);
    matchColorsToDevice(entries, count, 0);
    setColorPixels(entries, count);
    // The test compares the first entry's pixel value, not its identity, so another entry that
    // looks like the current colour also updates the cursor.
    if (entries[0].pixel == currentColorCopy.pixel) updateMouseCursorCB(nullptr, nullptr, nullptr);
}

namespace {
// The colour is in use by the pattern records, as blanketMode chooses.
bool colourInUse(int colour, int mode) {
    // Colours 0..24 belong to record 0 and 25..49 to record 1, so colour 30 is index 5 of record
    // 1.
    const PatternRecord &p = patternRecords[colour < 25 ? 0 : 1];
    const int k = colour % 25;
    if (mode == 0) return p.colorThreadCounts[k] != 0;
    if (mode == 1) return p.blanketActiveColorUsed[k] != 0;
    return p.blanketColorUsed[k] != 0;
}
}  // namespace

// Matches the whole table but sets pixels selectively. With blanketMode outside 0..2 just the
// background gets a new pixel.
void updateThreadColorPixels() {
    if (!ThreadColorTable) return;
    matchColorsToDevice(ThreadColorTable, kThreadColorSlots, 1);
    matchColorsToDevice(ThreadColorTable, kThreadColorSlots, 0);
    if (blanketMode >= 0 && blanketMode <= 2) {
        for (int colour = 0; colour < kThreadColors; ++colour) {
            const bool inUse = colourInUse(colour, blanketMode);
            for (int step = 0; step < yarnTable[colour].colorSteps && step < 6; ++step) {
                // The base colour of each step gets its pixel even when no thread uses it.
                // Components 1 to 4 are refreshed for colours in use, so those of an unused colour
                // keep their old pixels.
                setColorPixel(&ThreadColorTable[threadColorSlot(0, step, 0, colour)]);
                if (inUse)
                    for (int c = 1; c <= 4; ++c) setColorPixel(&ThreadColorTable[threadColorSlot(0, step, c, colour)]);
            }
        }
    }
    setColorPixel(&ThreadColorTable[kBackgroundSlot]);
}

// A negative index refreshes the whole palette, and an index past its end does nothing.
void updateImageColorPixel(int index) {
    if (!DesignPalette) return;
    if (index < 0)
        matchAndSetColorPixels(DesignPalette, kDesignPaletteSize);
    else if (index < kDesignPaletteSize)
        matchAndSetColorPixels(&DesignPalette[index], 1);
}

namespace {
// Visits the palette, the thread table and the single entries. DesignPalette and the colour tables
// of the images are not visited, so the two resets below leave them alone.
template <typename F>
void forEachMatchedEntry(F f) {
    for (int i = 0; PaletteWindowColors && i < paletteColorCount; ++i) f(PaletteWindowColors[i]);
    for (int i = 0; ThreadColorTable && i < kThreadColorSlots; ++i) f(ThreadColorTable[i]);
    f(currentColorCopy);
    f(markerColor);
    f(cursorColor);
    for (ColorEntry &e : interfaceColors) f(e);
    for (ColorEntry &e : levelColors) f(e);
}
}  // namespace

void resetColorMatchErrors() {
    forEachMatchedEntry([](ColorEntry &e) { e.screenError = e.printError = kNotMatched; });
}

// Keeps printError, so results of print matching survive when just the screen side has to be
// matched again.
void resetScreenMatchErrors() {
    forEachMatchedEntry([](ColorEntry &e) { e.screenError = kNotMatched; });
}

void setColorEntryFromRGB(const int rgb[3], ColorEntry *e) {
    if (!e) return;
    e->screenR = e->printR = static_cast<uint8_t>(rgb[0]);
    e->screenG = e->printG = static_cast<uint8_t>(rgb[1]);
    e->screenB = e->printB = static_cast<uint8_t>(rgb[2]);
    // Clearing L, a and b makes the entry unmeasured, so the triple just stored is its source
    // colour. Name and code stay as they were.
    e->L = e->a = e->b = 0;
    matchAndSetColorPixels(e, 1);
}

void applyCursorColor(const int rgb[3]) { setColorEntryFromRGB(rgb, &cursorColor); }

// Below 0 gives 255, 64, 255, level 0 gives 255, 0, 0 and above 0 gives 192, 0, 0. Only the pixel
// is set, without matching.
void setMarkerColor(int level) {
    const int rgb[3] = {level < 0 ? 255 : level == 0 ? 255 : 192, level < 0 ? 64 : 0, level < 0 ? 255 : 0};
    markerColor.screenR = markerColor.printR = static_cast<uint8_t>(rgb[0]);
    markerColor.screenG = markerColor.printG = static_cast<uint8_t>(rgb[1]);
    markerColor.screenB = markerColor.printB = static_cast<uint8_t>(rgb[2]);
    setColorPixel(&markerColor);
}

void initThreadColorSlots() {
    if (!ThreadColorTable) return;
    for (int step = 0; step < 6; ++step)
        for (int colour = 0; colour < kThreadColors; ++colour)
            for (int c = 1; c <= 2; ++c)
                copyColorEntry(&ThreadColorTable[threadColorSlot(0, step, 0, colour)],
                               &ThreadColorTable[threadColorSlot(0, step, c, colour)]);
}

namespace {
// Moves the brightness by twice the amount and keeps both chroma parts. A brightness of 250 with
// amount 10 would reach 270 and is held at 255.
void shadeTriple(uint8_t &r, uint8_t &g, uint8_t &b, int amount) {
    int y, cr, cb, nr, ng, nb;
    rgbToYCbCr(r, g, b, &y, &cr, &cb);
    y = std::clamp(y + 2 * amount, 0, 255);
    yCbCrToRgb(y, cr, cb, &nr, &ng, &nb);
    r = static_cast<uint8_t>(nr);
    g = static_cast<uint8_t>(ng);
    b = static_cast<uint8_t>(nb);
}
}  // namespace

// An unmeasured source is shaded in both triples directly; a measured one is shaded in L and
// matched again. The source is read before the target is written, so both may be the same entry.
void shadeColorEntry(const ColorEntry *source, ColorEntry *target, int amount, int reduceChroma) {
    if (!source || !target) return;
    if (!isMeasured(*source)) {
        uint8_t sr = source->screenR, sg = source->screenG, sb = source->screenB;
        uint8_t pr = source->printR, pg = source->printG, pb = source->printB;
        shadeTriple(sr, sg, sb, amount);
        shadeTriple(pr, pg, pb, amount);
        target->screenR = sr, target->screenG = sg, target->screenB = sb;
        target->printR = pr, target->printG = pg, target->printB = pb;
        target->L = target->a = target->b = 0;
        return;
    }
    const int16_t sL = source->L, sa = source->a, sb = source->b;
    auto matchWith = [&](int L, int a, int b) {
        target->L = static_cast<int16_t>(L);
        target->a = static_cast<int16_t>(a);
        target->b = static_cast<int16_t>(b);
        target->screenError = target->printError = kNotMatched;
        matchColorsToDevice(target, 1, 1);
    };
    // L is in hundredths: 5000 with amount 20 becomes 7000. The limits keep a shade between 10 and
    // 100.
    const int L = std::clamp(sL + 100 * amount, 1000, 10000);
    matchWith(L, sa, sb);
    // Less chroma while the print side cannot reach the shade; an entry that
    // could not be matched at all (no print profile) keeps the shade.
    auto tooFar = [&] { return target->printError > 1000 && target->printError != kNotMatched; };
    // Each try starts from the source's chroma, not from the last try: an a of 3000 is tried as
    // 2000, then as 1500. If the print error still exceeds 10.00, the unshaded source colour is
    // used.
    if (tooFar() && amount != 0 && reduceChroma) {
        matchWith(L, sa * 2 / 3, sb * 2 / 3);
        if (tooFar()) {
            matchWith(L, sa / 2, sb / 2);
            if (tooFar()) matchWith(sL, sa, sb);
        }
    }
}

// The slot must be a base colour, with its components 50, 100, 150 and 200 slots further on. Slot
// 262 is step 1 of colour 12 and fills 312, 362, 412 and 462.
void fillComponentShades(int slot, int reduceChroma) {
    if (!ThreadColorTable || slot < 0 || slot + 200 >= kThreadColorSlots) return;
    const int amount = yarnTable[slot % 50].luster;
    // Halving drops the fraction: a luster of 7 gives 7, -7, 3 and -3.
    const int amounts[4] = {amount, -amount, amount / 2, -(amount / 2)};
    for (int c = 1; c <= 4; ++c)
        shadeColorEntry(&ThreadColorTable[slot], &ThreadColorTable[slot + 50 * c], amounts[c - 1], reduceChroma);
}

void prepareShadedColors(int reduceChroma) {
    if (!ThreadColorTable) return;
    bool anyModel5 = false;
    for (int colour = 0; colour < kThreadColors; ++colour) {
        const YarnRecord &y = yarnTable[colour];
        // The components of model 5 are colours of their own, so they must not be overwritten with
        // shades of the base colour.
        if (y.model == 5) {
            anyModel5 = true;
            continue;
        }
        for (int step = 0; step < y.colorSteps && step < 6; ++step)
            fillComponentShades(colour + 250 * step, reduceChroma);
    }
    // One model 5 yarn is enough to shade all 1500 slots, those of other models included. This has
    // to follow the loop above, because it also reads the component shades filled there.
    if (anyModel5)
        for (int k = 0; k < 1500; ++k) {
            const int amount = yarnTable[k % 50].luster;
            shadeColorEntry(&ThreadColorTable[k], &ThreadColorTable[k + 1500], amount, reduceChroma);
            shadeColorEntry(&ThreadColorTable[k], &ThreadColorTable[k + 3000], -amount, reduceChroma);
        }
    updateThreadColorPixels();
}

// The step count and model come from yarnTable[colourA], which must describe the source colour.
// For models other than 5 only the base colours are copied, so colourB keeps its old shades until
// prepareShadedColors runs.
void copyThreadColorSlots(const ColorEntry *sourceTable, ColorEntry *targetTable, int colourA, int colourB) {
    if (!sourceTable || !targetTable || colourA < 0 || colourA >= kThreadColors || colourB < 0 ||
        colourB >= kThreadColors)
        return;
    const YarnRecord &y = yarnTable[colourA];
    for (int step = 0; step < y.colorSteps && step < 6; ++step) {
        const int rows = y.model == 5 ? 5 : 1;
        for (int c = 0; c < rows; ++c)
            copyColorEntry(&sourceTable[threadColorSlot(0, step, c, colourA)],
                           &targetTable[threadColorSlot(0, step, c, colourB)]);
    }
}

// Makes just the parts that are missing, so repeated calls are cheap and keep existing colours.
// After a failure the parts already made stay with the image for the next call.
bool ensureImagePalette(DesignImage *image) {
    if (!image) return false;
    if (!image->rgbMap) image->rgbMap = static_cast<uint8_t *>(calloc(768, 1));
    if (!image->labMap) image->labMap = static_cast<uint8_t *>(calloc(768, 1));
    if (!image->rgbMap || !image->labMap) {
        colourLinks.showErrorMessage(kMessageOutOfMemory);
        return false;
    }
    if (!image->colorTable) image->colorTable = newColorEntries(256);
    return image->colorTable != nullptr;
}

int8_t labMapByte(int v) {
    // Rounds hundredths to whole units before the cast drops the fraction: 150 gives 2 and -150
    // gives -2. Values up to 50 take the minus branch, where 50 gives 0.
    const double x = v > 50 ? v / 100.0 + 0.5 : v / 100.0 - 0.5;
    return static_cast<int8_t>(std::clamp(static_cast<int>(x), -128, 127));
}

// With matchOnly the pixels stay unchanged. Map bytes beyond colorCount also keep their old
// values.
void setImageColorMap(DesignImage *image, int matchOnly, int usePrint) {
    if (!image || !image->colorTable || !image->rgbMap || !image->labMap) return;
    const int count = std::clamp(image->colorCount, 0, 256);
    if (matchOnly) {
        matchColorsToDevice(image->colorTable, count, 1);
        matchColorsToDevice(image->colorTable, count, 0);
    } else {
        matchAndSetColorPixels(image->colorTable, count);
    }
    for (int i = 0; i < count; ++i) {
        const ColorEntry &e = image->colorTable[i];
        uint8_t *rgb = image->rgbMap + 3 * i, *lab = image->labMap + 3 * i;
        rgb[0] = usePrint ? e.printR : e.screenR;
        rgb[1] = usePrint ? e.printG : e.screenG;
        rgb[2] = usePrint ? e.printB : e.screenB;
        int L = e.L, a = e.a, b = e.b;
        // An unmeasured entry has no L, a and b of its own, so they are computed from the triple
        // just chosen.
        if (!isMeasured(e)) rgbToLabValues(rgb[0], rgb[1], rgb[2], &L, &a, &b);
        // L is scaled from 0..10000 to 0..255, so 5000 becomes 127. The other two bytes are signed
        // values kept in unsigned storage: -1 is stored as 255.
        lab[0] = static_cast<uint8_t>(std::clamp(L, 0, 10000) * 255 / 10000);
        lab[1] = static_cast<uint8_t>(labMapByte(a));
        lab[2] = static_cast<uint8_t>(labMapByte(b));
    }
}
