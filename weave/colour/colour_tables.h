// The colour tables of the weaving program and the operations that keep
// their pixels and derived colours current (no X here: widget colouring is in
// colour_widgets_x.h).
#pragma once

#include "fabric_common/color_entry.h"

struct DesignImage;

// Program-wide tables, made at start by the shell with newColorEntries.
extern ColorEntry *ThreadColorTable;      // kThreadColorSlots entries
extern ColorEntry *PaletteWindowColors;   // paletteColorCount entries
extern int paletteColorCount;
extern int paletteColumns, paletteRows, paletteScrollRow;
constexpr int kDesignPaletteSize = 1536;
extern ColorEntry *DesignPalette;         // kDesignPaletteSize entries

// The current colour: kind 0 palette, 1 thread colour, 2 background,
// 3 design image, 4 second image, 5 colourway colour.
enum CurrentColorKind { kPaletteColor, kThreadColor, kBackgroundColor, kDesignImageColor,
                        kSecondImageColor, kVariantColor };
extern int currentColorKind, currentColorIndex;
// The colour editor's copy of the current colour; scratch of swapColorEntries.
extern ColorEntry currentColorCopy;

// Single interface entries: marker, pointer cursor, the fixed interface
// colours and the setup colours (weave background, two weave grids,
// foreground, background).
extern ColorEntry markerColor, cursorColor;
constexpr int kInterfaceColors = 17;
extern ColorEntry interfaceColors[kInterfaceColors];
enum InterfaceColor {
    kGrey50, kGrey65, kGrey80,  // measured greys (L* 50, 65, 80)
    kRed, kGreen, kMagenta, kYellow, kLightYellow, kOrange, kPink, kPink2,
    kWeaveBackground, kWeaveGrid1, kWeaveGrid2, kSetupForeground, kSetupBackground,
    kMidGrey,                    // 128 128 128, unmeasured
};
// The 25 colours of the weave editor's level views.
constexpr int kLevelColors = 25;
extern ColorEntry levelColors[kLevelColors];
extern const uint8_t kDefaultThreadColors[kLevelColors][3];

// 1: pixels come from the print triples.
extern int showPrintColors;
// Bits per pixel of the display (24, 16; anything else gives pixel 0).
extern int colorDisplayDepth;

// `count` entries with a random screen triple (print triple equal); null
// after message 41 when memory runs out.
ColorEntry *newColorEntries(int count);
void freeColorEntries(ColorEntry *entries, int count);
// Copying an entry onto itself does nothing.
void copyColorEntry(const ColorEntry *source, ColorEntry *target);
void swapColorEntries(ColorEntry *a, ColorEntry *b);
bool colorEntriesEqual(const ColorEntry *a, const ColorEntry *b);
uint32_t colorPixelOfRGB(int r, int g, int b);
void setColorPixel(ColorEntry *entry);
void setColorPixels(ColorEntry *entries, int count);
void matchAndSetColorPixels(ColorEntry *entries, int count);
void updateThreadColorPixels();
void updateImageColorPixel(int index);
void resetColorMatchErrors();
void resetScreenMatchErrors();
void setColorEntryFromRGB(const int rgb[3], ColorEntry *entry);
// The pointer-cursor entry from CURSOR_COLOR=.
void applyCursorColor(const int rgb[3]);
void setMarkerColor(int level);
void initThreadColorSlots();
void shadeColorEntry(const ColorEntry *source, ColorEntry *target, int amount, int reduceChroma);
void fillComponentShades(int slot, int reduceChroma);
void prepareShadedColors(int reduceChroma);
void copyThreadColorSlots(const ColorEntry *sourceTable, ColorEntry *targetTable, int colourA, int colourB);
// Gives an image record its two maps and a 256-entry colour table; false
// when memory runs out (message 41).
bool ensureImagePalette(DesignImage *image);
void setImageColorMap(DesignImage *image, int matchOnly, int usePrint);
// The L*a*b* byte of a* or b* hundredths in the image map.
int8_t labMapByte(int v);
