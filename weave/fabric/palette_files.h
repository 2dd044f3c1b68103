// Palette files of the colour table window: the program's own palette
// format, swatch files (".aco"), colour books (".acb") and colour lists, and
// the header texts that describe the loaded colour system.
#pragma once

#include <cstdint>
#include <cstdio>

struct ColorEntry;

// The texts of the loaded colour system (owned, null when missing).
struct PaletteHeader {
    char *copyright = nullptr;       // "COPYRIGHT="
    char *systemName = nullptr;      // "COLOR_SYSTEM_NAME="
    char *codePrefix = nullptr;      // "CODE_PREFIX=" (10 characters from a palette file)
    char *screenSuffix = nullptr;    // "CODE_SCREEN_SUFFIX="
    char *printSuffix = nullptr;     // "CODE_PRINT_SUFFIX="
    char *warning = nullptr;         // "COPYRIGHT_WARNING=" lines joined by "\n"
    int nameFirst = 0;               // "COLOR_NAME_FIRST="
    int paletteYarn = 0;             // the last palette file carried a yarn
};
extern PaletteHeader paletteHeader;
// Frees the six texts (the flags stay).
void freePaletteHeaderTexts();
// Shows the header in the colour table window (a stand-in counts until the
// window shows it).
extern void (*showPaletteHeader)();
// Called by the colour list reader after it enlarged the colour table (the
// window shows the new count and rebuilds its grid) and at the end of every
// list whose first line was one (the colour editor shows the colours read).
extern void (*colourTableEnlarged)();
extern void (*colourListEnded)();

constexpr int kMaxPaletteEntries = 262144;

// The program's own palette file from the current stream's first line. The
// colours per row and rows come in with the table's values and change only
// by "LINE=" and "COLOR_ROWS=". 1 read (a new array of *count colours), 0
// failed (message 148 shown).
int readPaletteFile(ColorEntry **colours, int *count, int *perRow, int *rows);
// A swatch file from its start: version 1, or 1 then 2, or 2. 1 read.
int readAcoFile(ColorEntry **colours, int *count, int *perRow, FILE *stream);
// One swatch (colour space and four 16-bit values; the name with version 2).
// 1 read, 0 when the file ended.
int readAcoColor(ColorEntry *entry, int version, FILE *stream);
// A colour book from its start. 1 read.
int readAcbFile(ColorEntry **colours, int *count, int *perRow, FILE *stream);
// One colour of a book of colour space 0 (RGB), 2 (CMYK) or 7 (L*a*b*).
int readAcbColor(ColorEntry *entry, int space, FILE *stream);
// A book string (a 32-bit count of UTF-16 units, then the units) as an owned
// UTF-8 text; null for fewer than 2 units or a short file.
char *readAcbString(FILE *stream);
// A colour list into the colour table window from the current stream. 1 read.
int readColorListFile();
// Two or four bytes, most significant first. A short read gives 0 and sets
// the stream's end-of-file flag.
int readBigEndian16(FILE *stream);
int32_t readBigEndian32(FILE *stream);
// Replaces every "_" of `text` by a blank in place; an owned copy.
char *underscoresToBlanks(char *text);
// Colour conversions of swatches: 16-bit HSB (hue 0..65535 = 0..360 degrees,
// saturation and brightness 0..65535 = 0..100 %) and CMYK stored as 65535 -
// ink (0 full ink), to an RGB byte triple.
void hsb16ToRgb(int h, int s, int b, uint8_t rgb[3]);
void cmykInverted16ToRgb(int c, int m, int y, int k, uint8_t rgb[3]);
