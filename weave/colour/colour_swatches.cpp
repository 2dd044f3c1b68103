// The colours of the colour table window for the colour swatch export,
// matched to the screen and the printer, and the colour-table file they came
// from. Alone, so that a program may put its own.
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"

std::vector<SwatchColour> colourTableSwatches() {
    std::vector<SwatchColour> swatches;
    if (!PaletteWindowColors || paletteColorCount <= 0) return swatches;
    matchColorsToDevice(PaletteWindowColors, paletteColorCount, 0);
    matchColorsToDevice(PaletteWindowColors, paletteColorCount, 1);
    swatches.reserve(size_t(paletteColorCount));
    for (int i = 0; i < paletteColorCount; ++i) {
        const ColorEntry &e = PaletteWindowColors[i];
        SwatchColour c;
        c.name = e.name ? e.name : "";
        c.code = e.code ? e.code : "";
        c.screen[0] = e.screenR, c.screen[1] = e.screenG, c.screen[2] = e.screenB;
        c.print[0] = e.printR, c.print[1] = e.printG, c.print[2] = e.printB;
        swatches.push_back(c);
    }
    return swatches;
}

// The palette loaders keep the path of the file they loaded here.
const char *colourTableFileName() { return setupPath(SK_PATH_COLORS); }
