/*
 * Fills the colour tables the program starts with. The two make functions allocate the palette,
 * the thread-colour table and the design palette; setStartColours then writes start values into
 * the entries and turns the interface and level colours into pixels. It writes the background slot
 * just when the thread table exists, so it has to run after makeThreadColourTables.
 */
#include "colour/colour_start.h"

#include "colour/colour_tables.h"

ColourEditorState colourEditorState;

namespace {
// The fixed interface colours: L*a*b* hundredths (0: not measured) and RGB.
struct FixedColour {
    int L;
    int rgb[3];
};
constexpr FixedColour kFixedColours[kWeaveBackground] = {
    {5000, {128, 128, 128}}, {6500, {160, 160, 160}}, {8000, {230, 230, 230}}, {0, {255, 0, 0}},
    {0, {0, 255, 0}},        {0, {255, 0, 255}},      {0, {255, 255, 0}},      {0, {255, 255, 128}},
    {0, {255, 128, 0}},      {0, {255, 192, 203}},    {0, {255, 192, 203}},
};

// Screen and print start with the same triple, and kNotMatched as error leaves the entry to be
// matched by matchColorsToDevice.
void setEntry(ColorEntry &e, const int rgb[3], int L) {
    e.screenR = e.printR = static_cast<uint8_t>(rgb[0]);
    e.screenG = e.printG = static_cast<uint8_t>(rgb[1]);
    e.screenB = e.printB = static_cast<uint8_t>(rgb[2]);
    e.L = static_cast<int16_t>(L);
    e.a = e.b = 0;
    e.screenError = e.printError = kNotMatched;
}
}  // namespace

bool makePaletteColours() {
    colourEditorState = ColourEditorState{};
    paletteColumns = 10;
    paletteRows = 5;
    paletteScrollRow = 0;
    // The new palette is made before the old one is freed, so a failure keeps pointer and count as
    // they were, although the grid is already 10 x 5.
    ColorEntry *palette = newColorEntries(paletteColumns * paletteRows);
    if (!palette) return false;
    freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = palette;
    paletteColorCount = paletteColumns * paletteRows;
    return true;
}

bool makeThreadColourTables() {
    ColorEntry *threads = newColorEntries(kThreadColorSlots);
    if (!threads) return false;
    freeColorEntries(ThreadColorTable, kThreadColorSlots);
    ThreadColorTable = threads;
    if (ColorEntry *design = newColorEntries(kDesignPaletteSize)) {
        freeColorEntries(DesignPalette, kDesignPaletteSize);
        DesignPalette = design;
    }
    return true;
}

void setStartColours(const int setupColours[kSetupColours][3], const int cursorRGB[3]) {
    const int white[3] = {255, 255, 255};
    if (ThreadColorTable) setEntry(ThreadColorTable[kBackgroundSlot], white, 0);
    for (int i = 0; i < kWeaveBackground; ++i) setEntry(interfaceColors[i], kFixedColours[i].rgb, kFixedColours[i].L);
    // Setup colour i lands in entry kWeaveBackground + i, directly after the fixed colours, so the
    // two orders must stay in step.
    for (int i = 0; i < kSetupColours; ++i) setEntry(interfaceColors[kWeaveBackground + i], setupColours[i], 0);
    const int grey[3] = {128, 128, 128};
    setEntry(interfaceColors[kMidGrey], grey, 0);
    matchAndSetColorPixels(interfaceColors, kInterfaceColors);
    for (int i = 0; i < kLevelColors; ++i) {
        const int rgb[3] = {kDefaultThreadColors[i][0], kDefaultThreadColors[i][1], kDefaultThreadColors[i][2]};
        setEntry(levelColors[i], rgb, 0);
    }
    matchAndSetColorPixels(levelColors, kLevelColors);
    applyCursorColor(cursorRGB);
}
