/*
 * Edits the palette table and works out what the palette window needs: rows, scroll position, the
 * entry under the pointer, duplicates and nearest colours. Functions that change the number of
 * entries allocate the new table first, so a failed allocation leaves the palette as it was; only
 * then do they swap in table and count together and bring the scroll row back into range.
 * Inserting and deleting hand the name and code pointers over to the new table, while resizing
 * goes through copyColorEntry and releases the old table with freeColorEntries. The last functions
 * also read or change the thread colour table.
 */
#include "colour/palette_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/colour_editor.h"
#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "qbase/random.h"
#include "weave_editor/weave_state.h"

int rememberedPaletteCount = 0;
// While non-zero, resizePalette keeps none of the old entries and fills the table from the
// background slot, even when the count is unchanged.
int newPaletteMode = 0;
void (*clearPaletteTexts)() = nullptr;

namespace {

bool paletteColorCurrent() {
    return currentColorKind == kPaletteColor && PaletteWindowColors && paletteColorCount > 0;
}

// Moves `count` entries (their strings with them) into a new table.
void moveEntries(const ColorEntry *from, ColorEntry *to, int count) {
    // Plain assignment copies the string pointers, so both tables refer to the same strings until
    // the old array is freed. Use it only where the source table is then dropped.
    for (int i = 0; i < count; ++i) to[i] = from[i];
}

void replacePalette(ColorEntry *table, int count) {
    // The strings that moved into `table` are not freed with the old table.
    free(PaletteWindowColors);
    PaletteWindowColors = table;
    paletteColorCount = count;
}

const char *orEmptyPaletteEdit(const char *s) { return s ? s : ""; }
bool hasTextPaletteEdit(const char *s) { return s && *s; }

template <typename... Args>
void appendf(std::string &out, const char *format, Args... args) {
    // The first pass only measures the text, so a long name is never cut. The extra byte below
    // holds the terminator and is removed before appending.
    const int n = snprintf(nullptr, 0, format, args...);
    if (n <= 0) return;
    std::string piece(size_t(n) + 1, '\0');
    snprintf(piece.data(), piece.size(), format, args...);
    piece.resize(size_t(n));
    out += piece;
}

}  // namespace

int paletteRowCount() {
    const int columns = std::max(1, paletteColumns);
    // Rounds up so that a partly filled last row counts: 23 colours in 10 columns give (23 + 9) /
    // 10 = 3 rows.
    return (std::max(0, paletteColorCount) + columns - 1) / columns;
}

void clampPaletteScrollRow() {
    // When all rows fit, the upper limit is negative (3 rows in a window of 5 give -2), so the
    // outer max must come last to yield 0.
    paletteScrollRow = std::max(0, std::min(paletteScrollRow, paletteRowCount() - paletteRows));
}

// Without `gentle` the current row goes to the top. With it, a visible row moves nothing. For 10
// visible rows scrolled to 20, row 15 scrolls back one page to 10, while row 5 is more than a page
// away and becomes the top row itself, as does row 32 below the window.
void scrollPaletteToCurrent(bool gentle) {
    if (currentColorKind != kPaletteColor) return;
    const int row = currentColorIndex / std::max(1, paletteColumns);
    if (!gentle)
        paletteScrollRow = row;
    else if (row < paletteScrollRow || row >= paletteScrollRow + paletteRows)
        paletteScrollRow = row < paletteScrollRow && paletteScrollRow - row <= paletteRows
                               ? paletteScrollRow - paletteRows : row;
    clampPaletteScrollRow();
}

bool insertPaletteColor() {
    if (!paletteColorCurrent()) return false;
    const int count = paletteColorCount, at = std::clamp(currentColorIndex, 0, count - 1);
    ColorEntry *table = newColorEntries(count + 1);
    if (!table) return false;
    moveEntries(PaletteWindowColors, table, at);
    // With 5 entries and `at` 2, entries 2 to 4 move to 3 to 5. Entry 2 stays as newColorEntries
    // made it and becomes the current colour.
    moveEntries(PaletteWindowColors + at, table + at + 1, count - at);
    replacePalette(table, count + 1);
    currentColorIndex = at;
    clampPaletteScrollRow();
    return true;
}

bool deletePaletteColor() {
    // The last remaining colour cannot be deleted, so the table never becomes empty here.
    if (!paletteColorCurrent() || paletteColorCount < 2) return false;
    const int count = paletteColorCount, at = std::clamp(currentColorIndex, 0, count - 1);
    ColorEntry *table = newColorEntries(count - 1);
    if (!table) return false;
    // replacePalette frees just the array, so the strings of the entry that is not moved must be
    // released here.
    free(PaletteWindowColors[at].name);
    free(PaletteWindowColors[at].code);
    moveEntries(PaletteWindowColors, table, at);
    moveEntries(PaletteWindowColors + at + 1, table + at, count - at - 1);
    replacePalette(table, count - 1);
    // Deleting the last of 5 entries moves the current index from 4 to 3; otherwise the index
    // stays and now means the following colour.
    currentColorIndex = std::min(at, count - 2);
    clampPaletteScrollRow();
    return true;
}

bool resizePalette(int count) {
    if (count < 1) return false;
    // A remembered count that differs forces a rebuild even when the table already has the
    // requested size.
    const bool changed = count != rememberedPaletteCount || count != paletteColorCount;
    if (!changed && !newPaletteMode) return false;
    if (changed) {
        ColorEntry *table = newColorEntries(count);
        if (!table) return false;
        const int kept = newPaletteMode ? 0 : std::min(count, paletteColorCount);
        // Copying must finish before the old table is released. Entries beyond `kept` stay as
        // newColorEntries made them.
        for (int i = 0; i < kept; ++i) copyColorEntry(&PaletteWindowColors[i], &table[i]);
        freeColorEntries(PaletteWindowColors, paletteColorCount);
        PaletteWindowColors = table;
        paletteColorCount = count;
        rememberedPaletteCount = count;
    }
    if (newPaletteMode) {
        if (ThreadColorTable)
            for (int i = 0; i < paletteColorCount; ++i)
                copyColorEntry(&ThreadColorTable[kBackgroundSlot], &PaletteWindowColors[i]);
        if (clearPaletteTexts) clearPaletteTexts();
    }
    // Shrinking may leave the index past the end; an index of another colour kind refers to
    // another table and is left alone.
    if (currentColorKind == kPaletteColor) currentColorIndex = std::min(currentColorIndex, paletteColorCount - 1);
    clampPaletteScrollRow();
    return true;
}

// Spreads n levels evenly over 0 to 255 with rounding: n 6 gives steps of 51, and the middle of n
// 3 is 127.5, rounded to 128. For n 1 the divisor is 1, which avoids dividing by zero and gives
// black.
int rgbCubeStep(int i, int n) { return int(i * 255.0 / (n > 1 ? n - 1 : 1) + 0.5); }

bool makeRgbCubePalette(int n) {
    if (n < 1) return false;
    const int count = n * n * n;
    ColorEntry *table = newColorEntries(count);
    if (!table) return false;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                // Blue runs fastest and red slowest: for n 6, levels 1, 2, 3 land at (1 * 6 + 2) *
                // 6 + 3 = 51.
                ColorEntry &e = table[(r * n + g) * n + b];
                e.screenR = e.printR = uint8_t(rgbCubeStep(r, n));
                e.screenG = e.printG = uint8_t(rgbCubeStep(g, n));
                e.screenB = e.printB = uint8_t(rgbCubeStep(b, n));
            }
    freeColorEntries(PaletteWindowColors, paletteColorCount);
    PaletteWindowColors = table;
    paletteColorCount = rememberedPaletteCount = count;
    currentColorKind = kPaletteColor;
    currentColorIndex = 0;
    matchAndSetColorPixels(PaletteWindowColors, paletteColorCount);
    clampPaletteScrollRow();
    return true;
}

void shiftPaletteColors(double dL, double da, double db) {
    // Entries store L*a*b* in hundredths, so a shift of 1.5 becomes 150. Each shift is limited to
    // 10 units either way.
    const int sL = int(100 * std::clamp(dL, -10.0, 10.0));
    const int sa = int(100 * std::clamp(da, -10.0, 10.0));
    const int sb = int(100 * std::clamp(db, -10.0, 10.0));
    for (int i = 0; PaletteWindowColors && i < paletteColorCount; ++i) {
        ColorEntry &e = PaletteWindowColors[i];
        if (!isMeasured(e)) continue;
        e.L = int16_t(e.L + sL), e.a = int16_t(e.a + sa), e.b = int16_t(e.b + sb);
        // The earlier match belonged to the old L*a*b* values, so it is discarded before the whole
        // palette is matched again below.
        e.screenError = e.printError = kNotMatched;
    }
    matchAndSetColorPixels(PaletteWindowColors, paletteColorCount);
}

// Compares each pair once, with the lower index first, and prints positions counted from 1. Both
// loops and the tests within a pair watch the limit of 50 lines, because one pair can add several.
std::string paletteDuplicateReport(const ColorEntry *entries, int count, const char *header) {
    std::string text = std::string(orEmptyPaletteEdit(header)) + ":\n";
    int lines = 0;
    for (int i = 0; entries && i < count && lines < 50; ++i)
        for (int j = i + 1; j < count && lines < 50; ++j) {
            const ColorEntry &x = entries[i], &y = entries[j];
            // Names, codes and colours are each tested: one pair may give up to three lines.
            if (hasTextPaletteEdit(x.name) && hasTextPaletteEdit(y.name) && strcmp(x.name, y.name) == 0) {
                appendf(text, "%s: %s %d - %s %d\n", x.name, orEmptyPaletteEdit(x.code), i + 1, orEmptyPaletteEdit(y.code), j + 1);
                ++lines;
            }
            if (lines < 50 && hasTextPaletteEdit(x.code) && hasTextPaletteEdit(y.code) && strcmp(x.code, y.code) == 0) {
                appendf(text, "%s: %s %d - %s %d\n", x.code, orEmptyPaletteEdit(x.name), i + 1, orEmptyPaletteEdit(y.name), j + 1);
                ++lines;
            }
            if (lines >= 50) continue;
            if (x.L != 0 && y.L != 0) {
                const int64_t d = colorDistanceLab(&x, &y);
                // The distance is squared and in hundredths, so 100 stands for a dE of 0.10; a
                // distance of 64 is reported as 0.08.
                if (d < 100) {
                    appendf(text, "%s %s = %s %s  CIE dE %.2f\n", orEmptyPaletteEdit(x.name), orEmptyPaletteEdit(x.code), orEmptyPaletteEdit(y.name),
                            orEmptyPaletteEdit(y.code), std::sqrt(double(d)) / 100.0);
                    ++lines;
                }
            } else if (colorDistanceRGB(&x, &y) < 4) {
                appendf(text, "%s %s (%d,%d,%d) = %s %s (%d,%d,%d)\n", orEmptyPaletteEdit(x.name), orEmptyPaletteEdit(x.code), x.screenR,
                        x.screenG, x.screenB, orEmptyPaletteEdit(y.name), orEmptyPaletteEdit(y.code), y.screenR, y.screenG, y.screenB);
                ++lines;
            }
        }
    // Without any duplicate the result is empty rather than a lone header, so a caller can test
    // for emptiness.
    return lines ? text : std::string();
}

int nearestNeighbourOfCurrent(std::string *text) {
    const ColorEntry *current = currentColorEntry();
    // The search runs in the opposite table: a palette colour is compared with the thread colours,
    // any other colour with the palette.
    ColorEntry *list = currentColorKind == kPaletteColor ? ThreadColorTable : PaletteWindowColors;
    const int count = currentColorKind == kPaletteColor ? (ThreadColorTable ? kThreadColors : 0) : paletteColorCount;
    if (!current || !list || count <= 0) return -1;
    char buffer[160];
    int v;
    if (!isMeasured(*current)) {
        // The search and the differences printed for an unmeasured colour rest on screen values,
        // so the list is matched first. This works on the live table, not on a copy.
        matchColorsToDevice(list, count, 0);
        v = nearestColorIndex(current, list, count);
        snprintf(buffer, sizeof buffer, "dR*=%d\ndG*=%d\ndB*=%d", current->screenR - list[v].screenR,
                 current->screenG - list[v].screenG, current->screenB - list[v].screenB);
    } else {
        v = nearestColorIndex(current, list, count);
        const double dL = (current->L - list[v].L) / 100.0, da = (current->a - list[v].a) / 100.0,
                     db = (current->b - list[v].b) / 100.0;
        snprintf(buffer, sizeof buffer, "dE=%5.2f\ndL*=%5.2f\nda*=%5.2f\ndb*=%5.2f", std::sqrt(dL * dL + da * da + db * db),
                 dL, da, db);
    }
    if (text) *text = buffer;
    return v;
}

// Searches a grid around a first guess for the L*a*b* whose screen colour comes closest to the
// entry's. The entry is written only at the end, so a false return leaves it unchanged.
bool estimateLabFromScreen(ColorEntry *entry) {
    // Mend: without both a print and a screen profile the search below would
    // compare against nothing and keep an arbitrary candidate as the colour's
    // L*a*b* values; the caller rings the bell instead and changes nothing.
    if (!entry || isMeasured(*entry) || !printProfileCube || !screenProfileCube) return false;
    int L0, a0, b0;
    rgbToLabValues(entry->screenR, entry->screenG, entry->screenB, &L0, &a0, &b0);
    // The grid covers 15 units either way in steps of 1, which makes 31 * 31 * 31 = 29791
    // candidates.
    constexpr int kSide = 31, kCount = kSide * kSide * kSide;
    std::vector<ColorEntry> candidates(kCount);
    int k = 0;
    for (int dL = -15; dL <= 15; ++dL)
        for (int da = -15; da <= 15; ++da)
            for (int db = -15; db <= 15; ++db) {
                ColorEntry &c = candidates[size_t(k++)];
                c = ColorEntry{};
                // Clamping keeps candidates in range at the edges: L0 500 with dL -15 gives -1000,
                // stored as 0. Several candidates can therefore be equal.
                c.L = int16_t(std::clamp(L0 + 100 * dL, 0, 10000));
                c.a = int16_t(std::clamp(a0 + 100 * da, -10000, 10000));
                c.b = int16_t(std::clamp(b0 + 100 * db, -10000, 10000));
                c.screenError = c.printError = kNotMatched;
                // An L*a*b* of all zeros would count as unmeasured: keep it black.
                if (c.L == 0 && c.a == 0 && c.b == 0) c.L = 1;
            }
    matchColorsToDevice(candidates.data(), kCount, 0);
    int best = -1;
    int64_t bestDistance = INT64_MAX;
    // Running downwards with a strict comparison lets the highest index win among equal distances;
    // changing either one can change the chosen colour.
    for (int i = kCount - 1; i >= 0; --i) {
        const int64_t d = colorDistanceRGB(&candidates[size_t(i)], entry);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    if (best < 0) return false;
    entry->L = candidates[size_t(best)].L;
    entry->a = candidates[size_t(best)].a;
    entry->b = candidates[size_t(best)].b;
    // The entry now has new L*a*b* values, so its match errors are reset; the function itself does
    // not match it again.
    entry->screenError = entry->printError = kNotMatched;
    return true;
}

// Maps a point on a strip of two rows and 26 columns to a colour. In a strip of 260 by 40, the
// point 35, 25 is column 3 of the lower row and gives 28. The last column gives 50 in both rows
// and also takes the pixels left over by the division.
int stripColourAt(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height) return -1;
    const int cw = std::max(1, width / 26), ch = std::max(1, height / 2);
    const int k = std::min(x / cw, 25), row = std::min(y / ch, 1);
    return k == 25 ? 50 : k + 25 * row;
}

// Points outside the grid go to the nearest column, and those past the last entry give that entry.
// With 10 columns, cells of 20 by 20 and scroll row 2, the point 45, 30 is column 2 of row 3,
// entry 32.
int paletteEntryAt(int x, int y, int cellWidth, int cellHeight) {
    if (paletteColorCount <= 0 || cellWidth <= 0 || cellHeight <= 0 || paletteColumns <= 0) return -1;
    const int col = std::clamp(x / cellWidth, 0, paletteColumns - 1);
    const int row = std::max(0, y / cellHeight);
    return std::min((paletteScrollRow + row) * paletteColumns + col, paletteColorCount - 1);
}

bool isDoubleClick(int colour, long pressMs, int lastColour, long lastMs) {
    // A press time earlier than the last one never counts, which also covers a clock that has
    // wrapped. A gap of 1999 ms passes, 2000 does not.
    return colour == lastColour && pressMs >= lastMs && pressMs - lastMs < 2000;
}

void carryPaletteColor(int from, int to) {
    if (!PaletteWindowColors || from < 0 || to < 0 || from >= paletteColorCount || to >= paletteColorCount) return;
    const int step = to > from ? 1 : -1;
    // Swapping neighbours along the way keeps the order of the entries in between: carrying 1 to 4
    // turns A B C D E into A C D E B. A single swap of the two ends would not.
    for (int k = from; k != to; k += step) swapColorEntries(&PaletteWindowColors[k], &PaletteWindowColors[k + step]);
}

bool randomThreadColours(int mode, bool warpSide, bool weftSide) {
    if (!PaletteWindowColors || paletteColorCount <= 0 || !ThreadColorTable) return false;
    for (int c = 0; c < kThreadColors; ++c) {
        const int side = c < 25 ? 0 : 1;
        if (!(side == 0 ? warpSide : weftSide)) continue;
        // Colours without threads in their side's pattern and hidden colours keep what they have.
        if (patternRecords[side].colorThreadCounts[c % 25] <= 0 || weaveState.hiddenColorFlags[c]) continue;
        for (int s = 0; s < yarnOfColour(c).colorSteps && s < 6; ++s) {
            ColorEntry &slotEntry = ThreadColorTable[threadColorSlot(0, s, 0, c)];
            // Mode 0 draws any palette entry, and the same one may come up repeatedly. Other modes
            // replace each slot by the palette colour nearest to its present one.
            const int pick = mode == 0 ? int(qbase::qRandom() % paletteColorCount)
                                       : nearestColorIndex(&slotEntry, PaletteWindowColors, paletteColorCount);
            copyColorEntry(&PaletteWindowColors[pick], &slotEntry);
        }
    }
    // Runs after all the picks, so the shades are filled from the new colours. It covers both
    // sides and all six steps whichever sides were chosen, and passes over yarns of model 5.
    for (int c = 0; c < kThreadColors; ++c)
        if (yarnOfColour(c).model != 5)
            for (int s = 0; s < 6; ++s) fillComponentShades(threadColorSlot(0, s, 0, c), 1);
    return true;
}

