/*
 * Carries out the numbered commands of the design window: convertImageCommand reads the size
 * fields back, hands the conversion numbers to the driver, offers the rest to the weave panel and
 * switches on what is left. The helpers work on three shared records, the design image, the
 * colour-to-weave assignment and the conversion settings. A command that replaces pixels builds
 * the new buffer first, so that running out of memory leaves the design alone, and then sets the
 * image type and size. Where the colours are ordered anew, the use counts come before
 * findDesignRepeat, because it takes a colour as present by its count. rebuildAssignment comes
 * near the end, since settleConversionControls then fits the settings to the new image type.
 */
#include "jacquard/design_commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <sys/wait.h>
#include <unistd.h>

#include "colour/colour_match.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weft_layout.h"
#include "qbase/random.h"
#include "qload_colour.h"
#include "shell/setupkeys.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/float_stats.h"
#include "simulation/render/thread_positions.h"
#include "simulation/render/support.h"
#include "jacquard/colour_weave_ops.h"
#include "jacquard/shaded_rgb.h"
#include "fabric/window_titles.h"

// Services of the neighbouring parts of the program.
void setFabricModified(int flag);
void redisplayAll();
void browseConversionWeaves();

// Indexed by palette index, not by colour position. findDesignRepeat sets a flag across when some
// row begins and ends with that colour, and along when some column does so between the top and
// bottom rows. A design that is not indexed gets all flags set. forEachSeamSlot reads them to
// decide which weaves must fit the output size.
uint8_t seamColorsAcross[256];
uint8_t seamColorsAlong[256];
int16_t seamDifferenceX = 0, seamDifferenceY = 0;
// The highest palette index in use at the last findDesignRepeat of a design that was not RGB; it
// keeps its old value when no colour was counted.
int lastDesignColor = 0;
// The factors last picked in size menus 12 and 13, each the zero-based menu entry plus one.
int weaveSizeFactorX = 1, weaveSizeFactorY = 1;
// Side 0 takes the warp colours from the top row of the design and side 1 the weft colours from
// its left column; 2 reads the marks in the left 16 columns as a weft sequence. The length is used
// for sides 0 and 1 alone, as side 2 gets its length from the number of marks.
int stripeSide = 1, stripeLength = 100, stripeCopyColors = 1;
int randomShiftVariant = 0;
DesignCommandHooks designCommandHooks;
ToneCurve toneCurve;
std::string programFolder;

namespace {

// References to the shared records, not copies: a write here is seen at once by the rest of the
// program.
DesignImage &imDesignCommands = designImage;
JacquardAssignment &ja = jacquardAssignment;
ConversionSettings &cs = conversionSettings;

// A hook may be empty, in which case the call does nothing. The result of the hook is dropped, so
// one whose answer matters has to be tested and called directly.
template <typename F, typename... A>
void callDesignCommands(F f, A... a) {
    if (f) f(a...);
}

// The test for positive sizes matters as much as the one for pixels: code behind these guards
// divides by the width and height and reads the last row and column. Image type 1 holds one
// palette index a pixel, type 2 three bytes in the order R, G, B.
bool hasDesignDesignCommands() { return !imDesignCommands.pixels.empty() && imDesignCommands.width > 0 && imDesignCommands.height > 0 && imDesignCommands.bytesPerRow > 0; }
bool indexedDesignDesignCommands() { return hasDesignDesignCommands() && imDesignCommands.imageType == 1; }
bool rgbDesign() { return hasDesignDesignCommands() && imDesignCommands.imageType == 2; }
// The range test comes first, so a caller may pass a slot number beyond the table and simply gets
// false.
bool hasWeaveDesignCommands(int slot) { return slot >= 0 && slot < kAssignmentSlots && ja.weaveEntries[slot].matrix.bits; }
// The weft systems in use, one page of slots each. The upper clamp keeps the composed page out of
// loops that run below this count.
int pagesDesignCommands() { return std::clamp(cs.extraWeftWishSystems, 1, kComposedPage); }
// Clamped to one page, so that page * kAssignmentPage + position cannot run into the slots of the
// next weft system.
int colourCountDesignCommands() { return std::clamp(imDesignCommands.designColorCount, 0, kAssignmentPage); }
// Returns a reference so that a toggle can flip the stored setup value in place.
int &setupRef(SetupKey k) { return setupValues[k].i[0]; }

void refreshPanelDesignCommands() { refreshWeaveAssignment(1); }
void refreshImage() {
    if (designCommandHooks.refreshImage) designCommandHooks.refreshImage();
    else redrawJacquardImage();
}
// Call it after the image type and the conversion type are set: settleConversionControls reads
// both. With an RGB design and a type other than 4 or 7 it issues command 4, which comes back here
// once more and then finds nothing to change.
void rebuildAssignment() { setWeavesSelectionCB(nullptr, nullptr, nullptr); }
void updateTitle() { callDesignCommands(designCommandHooks.updateTitle); }
void showSizes() { callDesignCommands(designCommandHooks.showSizeFields); }

// The palette index at a colour position.
int paletteAt(int position) { return paletteAtPosition(std::clamp(position, 0, 255)); }

// Counts the pixels of each palette index, leaving out padding bytes past the width. An image that
// is not indexed ends with all counts at 0. Run it whenever indexed pixels change and before
// findDesignRepeat, which drops a colour whose count is 0.
void recountColours() {
    std::fill(std::begin(imDesignCommands.useCounts), std::end(imDesignCommands.useCounts), 0);
    if (imDesignCommands.imageType != 1) return;
    for (int y = 0; y < imDesignCommands.height; ++y) {
        const uint8_t *row = imDesignCommands.pixels.data() + size_t(y) * size_t(imDesignCommands.bytesPerRow);
        for (int x = 0; x < imDesignCommands.width; ++x) ++imDesignCommands.useCounts[row[x]];
    }
}

// Entry i becomes grey level i, so a pixel value can be read directly as its brightness. The print
// colours are left as they were.
void greyPalette() {
    if (!DesignPalette) return;
    for (int i = 0; i < 256; ++i) {
        ColorEntry &e = DesignPalette[i];
        e.screenR = e.screenG = e.screenB = uint8_t(i);
    }
}

// Installs a new indexed image and runs the endings of a separation.
void installIndexed(std::vector<uint8_t> &&pixels, int width, int height, bool grey) {
    imDesignCommands.pixels = std::move(pixels);
    imDesignCommands.imageType = 1;
    imDesignCommands.bitsPerPixel = 8;
    imDesignCommands.width = width;
    imDesignCommands.bytesPerRow = width;
    imDesignCommands.height = height;
    // The count needs the new type, size and row length set above, and findDesignRepeat below
    // needs the count.
    recountColours();
    if (grey) greyPalette();
    findDesignRepeat(1);
    callDesignCommands(designCommandHooks.updateSensitivity);
    // The colours have just been numbered and sorted anew, so the old selection would point at an
    // unrelated colour.
    imDesignCommands.currentColor = 0;
    updateImageColorPixel(-1);
    refreshImage();
    updateTitle();
    rebuildAssignment();
    refreshPanelDesignCommands();
}

// A zeroed buffer of n bytes; false (nothing changed) when memory runs out.
bool allocate(std::vector<uint8_t> &buffer, size_t n) {
    try {
        // An n beyond what a vector can hold throws length_error and exhausted memory throws
        // bad_alloc; both derive from std::exception and end as false.
        buffer.assign(n, 0);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Source row and column of a separation's group g and column x, in 64 bits.
int sourceOf(int size, int64_t i, int64_t count) { return int(int64_t(size) * i / std::max<int64_t>(count, 1)); }

// Gives the first of three bytes, R, G and B. The caller must have an RGB design and keep x and y
// inside it.
const uint8_t *rgbAt(int x, int y) {
    return imDesignCommands.pixels.data() + size_t(y) * size_t(imDesignCommands.bytesPerRow) + size_t(x) * 3;
}

// Three-row (rowsPerGroup 3) and four-row (4) separations.
void separate(int command) {
    if (!rgbDesign()) return;
    // Commands 79 and 80 write three output rows for each group, while 77, 78, 87 and 88 write
    // four.
    const int per = command == 79 || command == 80 ? 3 : 4;
    const int ends = conversionEnds();
    // Rounds the picks down to whole groups but keeps at least one: 1001 picks in fours give 1000
    // rows and 250 groups, and 2 picks still give 4 rows.
    const int rows = std::max(per, per * (conversionPicksWanted() / per));
    const int groups = rows / per;
    std::vector<uint8_t> out;
    if (!allocate(out, size_t(ends) * size_t(rows))) return;
    for (int g = 0; g < groups; ++g) {
        // All rows of a group come from one design row, because they are the channels of the same
        // pixels. With a height of 300 and 250 groups, group 100 reads row 120.
        const int sy = sourceOf(imDesignCommands.height, g, groups);
        for (int x = 0; x < ends; ++x) {
            const uint8_t *p = rgbAt(sourceOf(imDesignCommands.width, x, ends), sy);
            const int R = p[0], G = p[1], B = p[2];
            int v[4] = {0, 0, 0, 0};  // rows per*g + 0 .. per*g + per-1
            if (per == 3) {
                // Red goes to the last row of the group and blue to the first. Command 79 stores
                // the complement of each value, 80 the value itself.
                v[2] = R, v[1] = G, v[0] = B;
                if (command == 79)
                    for (int k = 0; k < 3; ++k) v[k] = 255 - v[k];
            } else if (command == 77 || command == 87) {
                // The common part of the three complements moves to a channel of its own. R 200, G
                // 120, B 40 give c 55, m 135, yv 215 and k 55, so rows 3 to 0 hold 0, 80, 160 and
                // 55; command 87 stores 200 in row 0 instead.
                int c = 255 - R, m = 255 - G, yv = 255 - B;
                const int k = std::min({c, m, yv});
                c -= k, m -= k, yv -= k;
                v[3] = c, v[2] = m, v[1] = yv, v[0] = command == 77 ? k : 255 - k;
            } else {
                // Here the common part is taken from R, G and B themselves. R 200, G 120, B 40
                // have the minimum 40, so rows 3 to 1 hold 160, 80 and 0; row 0 holds 40 for
                // command 88 and 215 for 78.
                const int m = std::min({R, G, B});
                v[3] = R - m, v[2] = G - m, v[1] = B - m, v[0] = command == 78 ? 255 - m : m;
            }
            for (int k = 0; k < per; ++k) out[size_t(per * g + k) * size_t(ends) + size_t(x)] = uint8_t(v[k]);
        }
    }
    // The grey palette makes each stored channel value show as its own grey level.
    installIndexed(std::move(out), ends, rows, true);
}

void indexedToRgb() {
    if (!indexedDesignDesignCommands() || !DesignPalette) return;
    std::vector<uint8_t> out;
    if (!allocate(out, size_t(imDesignCommands.width) * size_t(imDesignCommands.height) * 3)) return;
    for (int y = 0; y < imDesignCommands.height; ++y)
        for (int x = 0; x < imDesignCommands.width; ++x) {
            // The screen colours are baked into the pixels, so later palette changes no longer
            // reach them. The old row length is used for reading and the plain width for writing,
            // because the new rows carry no padding.
            const ColorEntry &e = DesignPalette[imDesignCommands.pixels[size_t(y) * size_t(imDesignCommands.bytesPerRow) + size_t(x)]];
            uint8_t *o = &out[(size_t(y) * size_t(imDesignCommands.width) + size_t(x)) * 3];
            o[0] = e.screenR, o[1] = e.screenG, o[2] = e.screenB;
        }
    imDesignCommands.pixels = std::move(out);
    imDesignCommands.imageType = 2;
    imDesignCommands.bytesPerRow = imDesignCommands.width * 3;
    initDefaultJacquardPalette();
    updateTitle();
    rebuildAssignment();
    refreshPanelDesignCommands();
}

void designToGrey() {
    if (!hasDesignDesignCommands()) return;
    if (imDesignCommands.imageType == 1) {
        for (int i = 0; i < 256 && DesignPalette; ++i) {
            ColorEntry &e = DesignPalette[i];
            // An indexed design changes in its palette alone: pixels, colour order and weaves
            // stay, even when two entries end up with the same grey. The three arguments are read
            // before the assignments overwrite them.
            e.screenR = e.screenG = e.screenB = uint8_t(greyValueOfRGB(e.screenR, e.screenG, e.screenB));
        }
    } else if (imDesignCommands.imageType == 2) {
        std::vector<uint8_t> out;
        if (!allocate(out, size_t(imDesignCommands.width) * size_t(imDesignCommands.height))) return;
        for (int y = 0; y < imDesignCommands.height; ++y)
            for (int x = 0; x < imDesignCommands.width; ++x) {
                const uint8_t *p = rgbAt(x, y);
                // The weights add up to 1020 of 1024, and 512 is added for rounding. White gives
                // (1020 * 255 + 512) >> 10 = 254, and pure green gives (510 * 255 + 512) >> 10 =
                // 127.
                out[size_t(y) * size_t(imDesignCommands.width) + size_t(x)] =
                    uint8_t(std::min(255, (305 * p[0] + 510 * p[1] + 205 * p[2] + 512) >> 10));
            }
        imDesignCommands.pixels = std::move(out);
        imDesignCommands.bytesPerRow = imDesignCommands.width;
        imDesignCommands.imageType = 1;
        // The pixels now are grey levels used as palette indices, so the counts, the palette and
        // the colour order are all made anew for them.
        recountColours();
        greyPalette();
        findDesignRepeat(1);
    } else {
        return;
    }
    updateImageColorPixel(-1);
    refreshImage();
    updateTitle();
    rebuildAssignment();
    refreshPanelDesignCommands();
}

// The RGB design replaced by `out` (one index a pixel, width bytes a row)
// with the colours of `palette`.
void takeIndexedPixels(std::vector<uint8_t> &out, const unsigned char palette[768]) {
    // Width and height are not touched: the buffer must hold width * height bytes of the present
    // design. The caller's vector is emptied by the move.
    imDesignCommands.pixels = std::move(out);
    imDesignCommands.imageType = 1;
    imDesignCommands.bytesPerRow = imDesignCommands.width;
    recountColours();
    for (int i = 0; i < 256 && DesignPalette; ++i) {
        DesignPalette[i].screenR = palette[i * 3];
        DesignPalette[i].screenG = palette[i * 3 + 1];
        DesignPalette[i].screenB = palette[i * 3 + 2];
    }
    // Runs while the old number of weft systems still stands, so the weaves of all those systems
    // move with their colours. The rebuild below, with conversion type 3, sets that number back to
    // 1.
    findDesignRepeat(1);
    callDesignCommands(designCommandHooks.updateSensitivity);
    cs.conversionType = 3;
    showConversionModeMenu(3);
    imDesignCommands.currentColor = 0;
    updateImageColorPixel(-1);
    updateTitle();
    rebuildAssignment();
    callDesignCommands(designCommandHooks.layoutPanel);
    refreshPanelDesignCommands();
    refreshImage();
}

void rgbTo255Colours() {
    if (!rgbDesign()) return;
    std::vector<uint8_t> out;
    if (!allocate(out, size_t(imDesignCommands.width) * size_t(imDesignCommands.height))) return;
    unsigned char palette[768] = {};
    int colours = 255;
    colorQuantize(imDesignCommands.pixels.data(), imDesignCommands.bytesPerRow, out.data(), imDesignCommands.width, imDesignCommands.width, imDesignCommands.height, palette, 0, &colours);
    takeIndexedPixels(out, palette);
}

}  // namespace

namespace {

void colourChart() {
    if (!rgbDesign()) {
        beep();
        return;
    }
    // Starts with index 0 everywhere, and cells whose colour has no weave stay that way.
    std::vector<uint8_t> out(256 * 256, 0);
    for (int n = 0; n < 256; ++n) {
        uint8_t rgb[3];
        // A colour is skipped when it has no weave or when reinforcedWeaveColor returns 0 for it;
        // its palette entry then keeps the old colour.
        if (!hasWeaveDesignCommands(n) || !reinforcedWeaveColor(n, rgb) || !DesignPalette) continue;
        DesignPalette[n].screenR = rgb[0], DesignPalette[n].screenG = rgb[1], DesignPalette[n].screenB = rgb[2];
        updateImageColorPixel(n);
    }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The chart has 16 by 16 cells of 16 pixels each, numbered row by row. At y 35 and x
            // 50 this is 32 + 3 = 35, the fourth cell of the third row.
            const int n = (y & ~15) + x / 16;
            if (hasWeaveDesignCommands(n)) out[size_t(y) * 256 + size_t(x)] = uint8_t(n);
        }
    imDesignCommands.pixels = std::move(out);
    imDesignCommands.imageType = 1;
    imDesignCommands.width = imDesignCommands.height = imDesignCommands.bytesPerRow = 256;
    recountColours();
    refreshImage();
    updateTitle();
    rebuildAssignment();
}

// The colour of a thread colour slot taken from a design palette entry.
void copyDesignColour(int threadSlot, int paletteIndex) {
    if (!ThreadColorTable || !DesignPalette) return;
    ColorEntry &t = ThreadColorTable[threadSlot];
    const ColorEntry &d = DesignPalette[paletteIndex];
    // What was stored about the old colour goes. Name and code are owned by the slot as malloc
    // memory, so they are freed and set to null before anyone can read or free them again.
    t.L = t.a = t.b = 0;
    t.separatePrint = 0;
    std::free(t.name);
    std::free(t.code);
    t.name = t.code = nullptr;
    t.screenR = t.printR = d.screenR;
    t.screenG = t.printG = d.screenG;
    t.screenB = t.printB = d.screenB;
}

void stripePattern() {
    // Codes 0 to 24 are the warp colours and 25 to 49 the weft colours. An entry still -1 at the
    // end means that the new sequence does not use that code, and its thread colour is then left
    // alone.
    std::vector<int> fromPalette(50, -1);  // thread colour code -> palette index
    int side = 1;
    if (stripeSide == 0 || stripeSide == 1) {
        side = stripeSide;
        if (!indexedDesignDesignCommands() || colourCountDesignCommands() >= 25) return;
        const int n = std::clamp(stripeLength, 1, kPerThreadLength);
        // The samples first: a pixel whose colour has no position among the
        // 25 thread colours of the side would give a code of the other side
        // or none at all, so such a design rings the bell and changes nothing.
        std::vector<int> samples(static_cast<size_t>(n));
        // Spreads n threads evenly over the design. With a width of 400 and n 100, warp thread 10
        // reads column 40 of the top row. The weft reads the left column upwards, so thread 0
        // comes from the bottom row.
        for (int i = 0; i < n; ++i) {
            if (side == 0)
                samples[size_t(i)] = imDesignCommands.pixels[size_t(int64_t(imDesignCommands.width) * i / n)];
            else
                samples[size_t(i)] = imDesignCommands.pixels[size_t(imDesignCommands.height - 1 - int(int64_t(imDesignCommands.height) * i / n)) * size_t(imDesignCommands.bytesPerRow)];
            if (ja.colorSlot[samples[size_t(i)]] >= 25) {
                beep();
                return;
            }
        }
        if (!resizeThreadColorSequence(side, n)) return;
        std::vector<uint8_t> &seq = patternRecords[side].sequence;
        // The second test keeps the writes inside the sequence should it be shorter than asked
        // for.
        for (int i = 0; i < n && i < int(seq.size()); ++i) {
            const int px = samples[size_t(i)];
            const int code = (side ? 25 : 0) + ja.colorSlot[px];
            seq[size_t(i)] = uint8_t(code);
            fromPalette[size_t(code)] = px;
        }
        rebuildPatternText(side);
    } else {
        if (!indexedDesignDesignCommands() || imDesignCommands.width < 16) {
            beep();
            return;
        }
        // Eight pixels are read in each row, from the even columns 0 to 14, and counted by colour
        // position.
        int counts[256] = {};
        for (int y = 0; y < imDesignCommands.height; ++y)
            for (int x = 0; x < 16; x += 2) ++counts[ja.colorSlot[imDesignCommands.pixels[size_t(y) * size_t(imDesignCommands.bytesPerRow) + x]] & 255];
        // The position counted most often is the background; on a tie the lowest one wins. The
        // background also counts as present.
        int background = 0, present = 0;
        for (int p = 0; p < 256; ++p) {
            if (counts[p] > counts[background]) background = p;
            if (counts[p]) ++present;
        }
        // Each sample that is not background becomes one weft thread: 100 rows give 800 samples,
        // and with 500 of them background 300 threads remain.
        const int64_t samples = int64_t(imDesignCommands.height) * 8 - counts[background];
        // Up to 25 colours with the background included leaves at most 24 for the threads, so the
        // codes stay below 50. A design that shows nothing but background gives 0 threads and is
        // refused.
        if (present > 25 || samples > 65533 || samples <= 0) {
            beep();
            return;
        }
        // The colours are numbered without gaps and without the background. With positions 0, 1
        // and 3 present and 1 the background, position 0 gets code 25 and position 3 gets code 26.
        int number[256];
        int next = 0;
        for (int p = 0; p < 256; ++p) number[p] = counts[p] && p != background ? next++ : -1;
        if (!resizeThreadColorSequence(1, int(samples))) return;
        std::vector<uint8_t> &seq = patternRecords[1].sequence;
        // Fills the sequence from its end while the image is read from the top, so that thread 0
        // comes from the lowest mark. Within a row the leftmost mark gets the highest thread
        // number.
        int64_t at = samples - 1;
        for (int y = 0; y < imDesignCommands.height; ++y)
            for (int x = 0; x < 16; x += 2) {
                const int px = imDesignCommands.pixels[size_t(y) * size_t(imDesignCommands.bytesPerRow) + size_t(x)];
                const int p = ja.colorSlot[px] & 255;
                if (p == background || at < 0 || size_t(at) >= seq.size()) continue;
                seq[size_t(at--)] = uint8_t(25 + number[p]);
                fromPalette[size_t(25 + number[p])] = px;
            }
        rebuildPatternText(1);
    }
    if (stripeCopyColors) {
        for (int code = side ? 25 : 0; code < (side ? 50 : 25); ++code)
            if (fromPalette[size_t(code)] >= 0) copyDesignColour(code, fromPalette[size_t(code)]);
        updateThreadColorPixels();
    }
    redisplayAll();
}

void stretchContrast() {
    if (!hasDesignDesignCommands() || (imDesignCommands.imageType != 1 && imDesignCommands.imageType != 2)) return;
    // An indexed design passes its palette through a plain R, G, B byte array and takes it back
    // into both screen and print colours. An RGB design has no palette to pass and gives null.
    if (imDesignCommands.imageType == 1 && DesignPalette) {
        unsigned char palette[768];
        for (int i = 0; i < 256; ++i) {
            palette[i * 3] = DesignPalette[i].screenR;
            palette[i * 3 + 1] = DesignPalette[i].screenG;
            palette[i * 3 + 2] = DesignPalette[i].screenB;
        }
        contrastStretch(imDesignCommands.pixels.data(), imDesignCommands.bytesPerRow, 1, imDesignCommands.width, imDesignCommands.height, palette);
        for (int i = 0; i < 256; ++i) {
            ColorEntry &e = DesignPalette[i];
            e.screenR = e.printR = palette[i * 3];
            e.screenG = e.printG = palette[i * 3 + 1];
            e.screenB = e.printB = palette[i * 3 + 2];
        }
    } else if (imDesignCommands.imageType == 2) {
        contrastStretch(imDesignCommands.pixels.data(), imDesignCommands.bytesPerRow, 2, imDesignCommands.width, imDesignCommands.height, nullptr);
    } else {
        return;
    }
    updateImageColorPixel(-1);
    refreshImage();
    updateTitle();
    rebuildAssignment();
    refreshPanelDesignCommands();
}

void resampleToWeaveSize() {
    const FabricProperties &f = fabricProperties;
    // The resolution is held in thousandths of a dot per inch and the density in threads per 10
    // cm, hence the factor 254: a density of 300 gives 76200, that is 76.2 dots per inch.
    int xres = int(f.warpDensity * 254), yres = int(f.weftDensity * 254);
    int tw = conversionEnds(), th = conversionPicksWanted();
    // For these two types the output size is divided by the jacquard system, so one design pixel
    // stands for a group of threads: 1200 ends with a system of 4 make the design 300 columns
    // wide. The resolution falls by the same factor.
    if (cs.conversionType == 3 || cs.conversionType == 4) {
        const int gx = std::max(1, cs.jacquardSystem[0]), gy = std::max(1, cs.jacquardSystem[1]);
        tw = std::max(1, tw / gx), th = std::max(1, th / gy);
        xres /= gx, yres /= gy;
    }
    if (xres <= 0 || yres <= 0) {
        // A density of 0 gives no resolution to resample to.
        beep();
        return;
    }
    // The resolution is set even when the size is not changed, as when no design is loaded or the
    // target is below 2 by 2.
    imDesignCommands.dpiX = xres, imDesignCommands.dpiY = yres;
    if (!hasDesignDesignCommands() || tw < 2 || th < 2) return;
    const int bpp = imDesignCommands.imageType == 2 ? 3 : 1;
    std::vector<uint8_t> out;
    if (!allocate(out, size_t(tw) * size_t(th) * size_t(bpp))) return;
    for (int j = 0; j < th; ++j) {
        // Takes the source row at or below the exact place, with no blending, so an indexed design
        // gets no indices it did not have. The product is formed in 64 bits so that it cannot
        // overflow.
        const int sy = int(int64_t(j) * imDesignCommands.height / th);
        for (int i = 0; i < tw; ++i) {
            const int sx = int(int64_t(i) * imDesignCommands.width / tw);
            std::memcpy(&out[(size_t(j) * size_t(tw) + size_t(i)) * size_t(bpp)],
                        &imDesignCommands.pixels[size_t(sy) * size_t(imDesignCommands.bytesPerRow) + size_t(sx) * size_t(bpp)], size_t(bpp));
        }
    }
    imDesignCommands.pixels = std::move(out);
    imDesignCommands.width = tw, imDesignCommands.height = th, imDesignCommands.bytesPerRow = tw * bpp;
    // Skipped or repeated source pixels change how often each colour occurs.
    if (imDesignCommands.imageType == 1) recountColours();
    refreshImage();
    updateTitle();
}

void patternsFromScan() {
    if (!rgbDesign()) return;
    FabricProperties &f = fabricProperties;
    // Comes before the thread counts below, which read the densities through the same reference.
    if (densityEstimateOption && f.densityTech == 0) estimateDensitiesFromImage();
    // A missing resolution counts as 100 dots per inch.
    const double xres = imDesignCommands.dpiX > 0 ? imDesignCommands.dpiX / 1000.0 : 100, yres = imDesignCommands.dpiY > 0 ? imDesignCommands.dpiY / 1000.0 : 100;
    // Pixels over dots per inch times 2.54 give centimetres, and a tenth of the density gives
    // threads per centimetre. 1000 pixels at 100 dots per inch are 25.4 cm, which at a density of
    // 300 makes 762 ends. At least one thread and at most kPerThreadLength come out.
    const int nw = std::clamp(int(imDesignCommands.width * double(f.warpDensity) / 10 / xres * 2.54 + 0.5), 1, kPerThreadLength);
    const int nf = std::clamp(int(imDesignCommands.height * double(f.weftDensity) / 10 / yres * 2.54 + 0.5), 1, kPerThreadLength);
    // The colours in use on each side before the sequences are reset: the
    // threads take the nearest of these (the first on ties).
    std::vector<int> inUse[2];
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 25; ++c)
            if (patternRecords[side].colorThreadCounts[c] > 0) inUse[side].push_back(25 * side + c);
    if (!resizeThreadColorSequence(0, nw)) return;
    // Each side starts with its first colour, code 0 for the warp and 25 for the weft, and keeps
    // it when the matching below does not run.
    std::fill(patternRecords[0].sequence.begin(), patternRecords[0].sequence.end(), 0);
    if (!resizeThreadColorSequence(1, nf)) return;
    std::fill(patternRecords[1].sequence.begin(), patternRecords[1].sequence.end(), 25);
    // Compares the mean colour, in whole numbers, with the screen colours by squared distance. The
    // list must not be empty and n must be above 0. Without a thread colour table the first colour
    // of the list is returned.
    auto nearest = [](const std::vector<int> &colours, const long *sum, long n) {
        int best = colours.front();
        long bestD = -1;
        for (int c : colours) {
            if (!ThreadColorTable) break;
            const ColorEntry &e = ThreadColorTable[c];
            const long r = sum[0] / n - e.screenR, g = sum[1] / n - e.screenG, b = sum[2] / n - e.screenB;
            const long d = r * r + g * g + b * b;
            if (bestD < 0 || d < bestD) best = c, bestD = d;
        }
        return best;
    };
    const int warpColours = patternColourCount(0);
    const int weftColours = patternColourCount(1);
    // The warp colours are averaged over a band of a fifth of the height that begins at a random
    // row. The band is cut at the bottom edge: with 1000 rows and a start at 900 it has 100 rows.
    const int r0 = int(qbase::qRandom() % imDesignCommands.height), r1 = std::min(imDesignCommands.height, r0 + imDesignCommands.height / 5);
    if (warpColours > 1 && !inUse[0].empty())
        for (int i = 0; i < nw; ++i) {
            // The half added to i aims at the middle of the thread's strip instead of its left
            // edge.
            const int x = std::min(imDesignCommands.width - 1, int((i + 0.5) * imDesignCommands.width / nw));
            long sum[3] = {0, 0, 0};
            // In a design of fewer than 5 rows the fifth is 0, and this keeps one row so that the
            // mean does not divide by 0.
            const int last = std::max(r1, r0 + 1);
            for (int y = r0; y < last; ++y)
                for (int k = 0; k < 3; ++k) sum[k] += rgbAt(x, y)[k];
            patternRecords[0].sequence[size_t(i)] = uint8_t(nearest(inUse[0], sum, last - r0));
        }
    const int c0 = int(qbase::qRandom() % imDesignCommands.width), c1 = std::min(imDesignCommands.width, c0 + imDesignCommands.width / 5);
    if (weftColours > 1 && !inUse[1].empty())
        for (int j = 0; j < nf; ++j) {
            // Weft thread 0 lies at the bottom of the image, so the rows are counted upwards.
            const int y = std::clamp(imDesignCommands.height - 1 - int((j + 0.5) * imDesignCommands.height / nf), 0, imDesignCommands.height - 1);
            long sum[3] = {0, 0, 0};
            const int last = std::max(c1, c0 + 1);
            for (int x = c0; x < last; ++x)
                for (int k = 0; k < 3; ++k) sum[k] += rgbAt(x, y)[k];
            patternRecords[1].sequence[size_t(j)] = uint8_t(nearest(inUse[1], sum, last - c0));
        }
    rebuildPatternText(0);
    rebuildPatternText(1);
    redisplayAll();
}

// Picks from the design's proportions and the densities (25).
void picksFromProportions() {
    if (!hasDesignDesignCommands()) return;
    const FabricProperties &f = fabricProperties;
    // With one repeat along and several across, the ends cover that many designs side by side, and
    // the height must follow a single one. 1200 ends, 2 repeats, a 600 by 300 design and equal
    // densities give 1200 * 300 / (600 * 2) = 300 picks.
    const int m = designRepeatsY() == 1 ? designRepeatsX() : 1;
    double d = f.weftDensity;
    // The factor 10 brings the second weft density, held per centimetre, to the unit of the warp
    // density, which is per 10 cm.
    if (cs.conversionType == 7 || cs.conversionType == 8) d = takeUpFactor() * 10 * secondWeftDensity();
    const double warp = f.warpDensity;
    // Written as a negation so that a density that is not a number is refused as well.
    if (warp <= 0 || imDesignCommands.width <= 0 || !(d > 0)) {
        beep();
        return;
    }
    const double ends = conversionEnds();
    double picks;
    // The ratio of the two resolutions corrects for pixels that are not square. With 200 dots per
    // inch across and 100 along, a pixel is twice as high as wide and needs twice the picks.
    if (imDesignCommands.dpiX != 0 && imDesignCommands.dpiY != 0)
        picks = ends * imDesignCommands.height * d * imDesignCommands.dpiX / (double(imDesignCommands.width) * m * warp * imDesignCommands.dpiY);
    else
        picks = ends * imDesignCommands.height * d / (double(imDesignCommands.width) * m * warp);
    // Clamped before the conversion to an integer, because converting a double outside the
    // integer's range is undefined.
    int64_t p = int64_t(std::clamp(picks, 0.0, 1e9));
    // Rounds up to whole groups of the system along: 301 picks with a system of 4 become 304.
    if (cs.conversionType == 3 && cs.jacquardSystem[1] > 1) p = (p + cs.jacquardSystem[1] - 1) / cs.jacquardSystem[1] * cs.jacquardSystem[1];
    // A short weft colour sequence, 1 to 10 threads, is made to end with the fabric: 304 picks
    // with a sequence of 6 become 306.
    const int weftLength = patternRecords[1].threadCount;
    if ((cs.conversionType == 3 || cs.conversionType == 4) && weftLength >= 1 && weftLength <= 10)
        p = (p + weftLength - 1) / weftLength * weftLength;
    imDesignCommands.jacquardWeaveHeight = int(std::clamp<int64_t>(p, 1, kJacquardWeaveMax));
    showSizes();
    updateConversionControls();
    refreshPanelDesignCommands();
}

void closeDesign() {
    freeConversionBuffer();
    if (!imDesignCommands.pixels.empty()) {
        // Type 3 and the empty pixels both have to be in place before rebuildAssignment. The
        // settings then fall back to those of a single weft, and an RGB design that is being
        // closed does not switch the type to 4.
        cs.conversionType = 3;
        showConversionModeMenu(3);
        imDesignCommands.pixels.clear();
        // clear() alone would keep the memory of the old image reserved.
        imDesignCommands.pixels.shrink_to_fit();
        imDesignCommands.loaded = 0;
        rebuildAssignment();
        updateTitle();
        callDesignCommands(designCommandHooks.clearWindow);
        setFabricModified(1);
    }
    std::fill(std::begin(ja.lockedColors), std::end(ja.lockedColors), 0);
}

void clearAssignment() {
    // The weaves cleared are a change of the fabric (a load that clears
    // them ends unmodified all the same).
    backupWeaveAssignment(-1);
    // Goes through the whole slot table, not just the pages and colours of the present design.
    for (WeaveEntry &w : ja.weaveEntries) freeWeaveEntry(&w);
    std::fill(std::begin(ja.slotWeftLetter), std::end(ja.slotWeftLetter), 0);
    refreshPanelDesignCommands();
}

// The slots of the colours in use across (axis 0) or along (1).
template <typename F>
bool forEachSeamSlot(int axis, F f) {
    // Visits the weaves whose colour meets itself across the edge of the design, the ones that
    // show a break when the size is no multiple of theirs. The callback returns false to stop the
    // walk, and the result is then false too.
    const uint8_t *seam = axis == 0 ? seamColorsAcross : seamColorsAlong;
    for (int p = 0; p < pagesDesignCommands(); ++p)
        for (int n = 0; n < colourCountDesignCommands(); ++n) {
            // The seam flags go by palette index while the loop counts colour positions, hence the
            // translation.
            if (!seam[paletteAt(n)]) continue;
            const int slot = p * kAssignmentPage + n;
            if (hasWeaveDesignCommands(slot) && !f(slot)) return false;
        }
    return true;
}

void rebuildPicks(int picks, int show) { buildWeftPickSequence(picks, show); }

// Ends and picks to the sizes of the weaves (23, 37, 38).
void fitWeaveSizes(int command) {
    // Command 37 sets the ends alone, 38 the picks alone and 23 both.
    if (command != 38) {
        int64_t E = conversionEnds();
        bool restart = true;
        // Each misfit raises E to the next multiple of that weave and starts over, as an earlier
        // weave may no longer fit. With 100 ends and weaves 8 and 12 wide, E goes 104, 108, 112,
        // 120. No step passes over a common multiple, so the result is the smallest one from the
        // start value up.
        while (restart && E < kJacquardWeaveMax) {
            restart = false;
            forEachSeamSlot(0, [&](int slot) {
                const int w = std::max(1, int(ja.weaveEntries[slot].matrix.width));
                if (E % w == 0) return true;
                E = (E / w + 1) * w;
                restart = true;
                return false;
            });
        }
        // When no size below the limit fits, the ends stay as they were and the bell rings. The
        // picks below are set to the limit in the same case.
        if (E >= kJacquardWeaveMax) beep();
        else imDesignCommands.jacquardWeaveWidth = int(E);
    }
    if (command != 37) {
        int64_t P = conversionPicksWanted();
        // With several weft systems a weave sees the picks of its own system and not the total, so
        // the search has to look at the count of each page.
        const bool multi = (cs.conversionType == 7 || cs.conversionType == 8) && pagesDesignCommands() > 1;
        bool restart = true;
        while (restart && P < kJacquardWeaveMax) {
            restart = false;
            forEachSeamSlot(1, [&](int slot) {
                const int h = std::max(1, int(ja.weaveEntries[slot].matrix.height));
                if (!multi) {
                    if (P % h == 0) return true;
                    P = (P / h + 1) * h;
                    restart = true;
                    return false;
                }
                const int page = slot / kAssignmentPage;
                // The pick counts of the pages belong to the last total they were built for, so
                // they are rebuilt before they are read. Adding a pick may give it to another
                // system, which is why the loop rebuilds after each single step.
                rebuildPicks(int(P), 0);
                if (weftPickCounts[page] % h == 0) return true;
                while (weftPickCounts[page] % h != 0 && P < kJacquardWeaveMax) {
                    ++P;
                    rebuildPicks(int(P), 0);
                }
                restart = true;
                return false;
            });
        }
        if (P < kJacquardWeaveMax) {
            imDesignCommands.jacquardWeaveHeight = int(P);
        } else {
            imDesignCommands.jacquardWeaveHeight = kJacquardWeaveMax;
            beep();
        }
    }
    showSizes();
    // The search leaves the pick sequence at a trial size; this builds it for the size that was
    // kept.
    rebuildPicks(conversionPicksWanted(), 1);
    refreshPanelDesignCommands();
    updateConversionControls();
}

// Ends or picks to whole design repeats that fit every weave (91 to 93).
bool wholeRepeats(int axis) {
    // The present output size is the unit of growth. With 100 ends and weaves 8 and 12 wide, the
    // trial runs through 200, 300, 400 and 500 to 600, the first multiple of 100 that both divide,
    // which gives 6 repeats.
    const int64_t E0 = axis == 0 ? conversionEnds() : conversionPicksWanted();
    int64_t E = E0;
    auto sizeOf = [axis](int slot) {
        const BitMatrix &m = ja.weaveEntries[slot].matrix;
        return std::max(1, int(axis == 0 ? m.width : m.height));
    };
    bool restart = true;
    // The second limit ends a search that finds nothing after 31 units; such a result is refused
    // below.
    while (restart && E < kJacquardWeaveMax && E <= 31 * E0) {
        restart = false;
        auto check = [&](int slot) {
            if (E % sizeOf(slot) == 0) return true;
            E += E0;
            restart = true;
            return false;
        };
        // An RGB design is checked against every weave in the slots of this range, because its
        // colours have no positions and seams of their own to choose by.
        if (rgbDesign()) {
            for (int s = 0; s < 4352 && !restart; ++s)
                if (hasWeaveDesignCommands(s)) check(s);
        } else {
            forEachSeamSlot(axis, check);
        }
    }
    const int64_t r = E / E0;
    if (r > 30 || E > kJacquardWeaveMax) {
        beep();
        return false;
    }
    // With a result of 1 the size fits as it stands, and neither the size nor the division is
    // written.
    if (r > 1) {
        (axis == 0 ? imDesignCommands.divisionX : imDesignCommands.divisionY) = int(r);
        (axis == 0 ? imDesignCommands.jacquardWeaveWidth : imDesignCommands.jacquardWeaveHeight) = int(E);
    }
    return true;
}

// The design made from the current fabric, one row per weft position (75,
// 76): 76 averages every pick of a position whose weft is up at the end, 75
// only those where a neighbouring end has its weft up too.
void designFromFabric(bool neighbours) {
    const ThreadPositionRecord &wp = threadPositions[1];
    const WeaveDraftState &st = weaveState;
    const int ends = st.ends, picks = st.picks;
    // Group g runs from its own start to that of group g + 1, so one entry past the last position
    // is read; the limit keeps it inside the table.
    const int positions = wp.patternCount > 0 ? std::min(wp.groupsInExtent, kGroupTableSize - 1) : 0;
    if (positions <= 0 || positions >= picks || ends <= 0 || !st.weave.bits || !ThreadColorTable) {
        beep();
        return;
    }
    auto colour = [](int code) -> const ColorEntry & { return ThreadColorTable[std::clamp(code, 0, 49)]; };
    // A clear bit means that the weft lies on the face at this crossing, a set one that the warp
    // does.
    auto weftUp = [&](int end, int pick) { return !getMatrixBit(&st.weave, end, pick); };
    std::vector<uint8_t> out;
    if (!allocate(out, size_t(ends) * size_t(positions) * 3)) return;
    for (int g = 0; g < positions; ++g) {
        const int first = wp.groupStart[size_t(g)];
        // The last group may reach past the end of the weave, so it is cut at the number of picks,
        // and a group counts as one pick at least.
        const int count = std::max(1, std::min(wp.groupStart[size_t(g) + 1], picks) - first);
        // Position 0 is the bottom row of the image, as picks are counted upwards.
        uint8_t *row = &out[size_t(positions - 1 - g) * size_t(ends) * 3];
        for (int e = 0; e < ends; ++e) {
            // The warp colour is the starting value and stays when no pick of the position adds to
            // the sum.
            const ColorEntry *c = &colour(st.warpThreadColors[size_t(e)]);
            long sum[3] = {0, 0, 0}, n = 0;
            if (count == 1) {
                if (first < picks && weftUp(e, first)) c = &colour(st.weftThreadColors[size_t(first)]);
            } else {
                for (int p = first; p < first + count && p < picks; ++p) {
                    if (!weftUp(e, p)) continue;
                    // The first and last end take themselves for the neighbour they lack. As their
                    // own weft is up here, the picks of these two ends pass the test whatever the
                    // inner neighbour shows.
                    if (neighbours && !weftUp(e > 0 ? e - 1 : e, p) && !weftUp(e + 1 < ends ? e + 1 : e, p)) continue;
                    const ColorEntry &w = colour(st.weftThreadColors[size_t(p)]);
                    sum[0] += w.screenR, sum[1] += w.screenG, sum[2] += w.screenB;
                    ++n;
                }
            }
            uint8_t *o = row + size_t(e) * 3;
            if (n > 0) {
                // The mean is cut to a whole number: 201 and 100 give 150. The shifts for 2 and 4
                // picks give the same as the division.
                for (int k = 0; k < 3; ++k) o[k] = uint8_t(n == 2 ? sum[k] >> 1 : n == 4 ? sum[k] >> 2 : sum[k] / n);
            } else {
                o[0] = c->screenR, o[1] = c->screenG, o[2] = c->screenB;
            }
        }
    }
    imDesignCommands.pixels = std::move(out);
    imDesignCommands.imageType = 2;
    imDesignCommands.width = ends, imDesignCommands.height = positions, imDesignCommands.bytesPerRow = ends * 3;
    // The resolutions follow from the densities, so that one column is one end wide and one row
    // one weft position high. The second density is per centimetre and takes 2540 where the warp
    // takes 254.
    imDesignCommands.dpiX = int(fabricProperties.warpDensity * 254);
    imDesignCommands.dpiY = int(secondWeftDensity() * 2540);
    imDesignCommands.loaded = 1;
    // The design is named after the fabric, in the design's folder.
    const std::string &fabric = windowTitleState.fabricPath;
    if (!fabric.empty()) {
        const size_t slash = imDesignCommands.fileName.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : imDesignCommands.fileName.substr(0, slash);
        // For a fabric path without a slash, rfind gives npos, and adding 1 wraps to 0, so the
        // whole name is used.
        imDesignCommands.fileName = folder + "/" + fabric.substr(fabric.rfind('/') + 1);
    }
    // The weaves belong to the colours of the design before and go first; the reduction to indexed
    // colours then counts and numbers the new ones.
    clearAssignment();
    rgbTo255Colours();
}

void openInPaintProgram() {
    if (imDesignCommands.fileName.empty()) {
        beep();
        return;
    }
    // An installed hook replaces the built-in start. Both answer non-zero for success, and the
    // bell rings otherwise.
    const int ok = designCommandHooks.runPaintProgram ? designCommandHooks.runPaintProgram(imDesignCommands.fileName)
                                                      : runProgramWithFile(paintProgramPath(), imDesignCommands.fileName);
    if (!ok) beep();
}

}  // namespace

void settleConversionControls() {
    // Decides by image type first and conversion type second. An RGB design may stay on 4 or 7,
    // types 7 and 8 read their weft layout, and the others lose any multi-weft settings left from
    // before.
    const int type = cs.conversionType;
    if (rgbDesign()) {
        // Converted shaded: the window's command 4 (the type and a rebuild,
        // which finds type 4 and ends there), the type menu following. The
        // command reads the size fields back first: they show the design's
        // sizes before, since a design just read has not been shown yet.
        if (type != 4 && type != 7) {
            showSizes();
            convertImageCommand("4");
            showConversionModeMenu(4);
        }
        return;
    }
    if (type == 7 || type == 8) {
        parseExtraWeftLayout();
        return;
    }
    // A single weft: the multi-weft settings take their defaults.
    std::fill(std::begin(ja.slotWeftLetter), std::end(ja.slotWeftLetter), 0);
    cs.extraWeftWishSystems = 1;
    cs.alwaysWeftWish = 1;
    cs.skipWeftWish = cs.skipWeftWish2 = 1;
    cs.skipGroundWeftWish = 0;
    cs.clearLength = 0;
    cs.clearBack = 0;
    cs.attachWeftWish = 999;
    cs.protectWeftWish = 0;
    cs.protectWeftWish8 = 6;
    cs.doubleCoupeExchange = 0;
}

bool isDriverCommand(int n) {
    // Choice: every number above 94 goes to the driver but 95. The toggle of
    // skip ground always (slot 878) was given no command of its own, and 95,
    // which the driver does not know, is its change here (case 95 below).
    if (n > 95) return true;
    static const int kDriver[] = {0, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 31, 39, 40, 43, 44, 45, 49};
    // Negative numbers go to the driver as well.
    return std::find(std::begin(kDriver), std::end(kDriver), n) != std::end(kDriver) || n < 0;
}

void convertImageCommand(const char *text, int toggleState) {
    // A null text, or one that does not begin with a number, gives 0, which is a driver command.
    const int n = text ? std::atoi(text) : 0;
    // An option takes the state of the toggle that was pressed, so that the
    // two cannot come apart; from elsewhere the command flips it.
    auto flip = [toggleState](int &v) { v = toggleState >= 0 ? toggleState != 0 : v ? 0 : 1; };
    // Done before anything else, so that a size just typed holds for the driver and for the
    // commands below.
    callDesignCommands(designCommandHooks.readSizeFields);
    if (isDriverCommand(n)) {
        // The driver gets the text itself, not the number parsed from it, with "0" in place of
        // null.
        if (jacquardLinks.handOver) jacquardLinks.handOver(text ? text : "0");
        return;
    }
    // A command the panel accepts ends here and does not reach the afterCommand hook.
    if (weavePanelCommand(n)) return;
    // The three view toggles go to the view first when it is linked; if it declines, the cases
    // below flip the setup value and redraw the image.
    if ((n == 69 || n == 70 || n == 74) && jacquardLinks.viewCommand && jacquardLinks.viewCommand(n)) return;
    switch (n) {
    case 2:
        // Only the multi-weft conversions of a design have a pick sequence
        // to rebuild (the others keep theirs); the panel and the controls
        // are refreshed either way.
        buildWeftPickSequence(conversionPicksWanted(), 1);
        refreshPanelDesignCommands();
        updateConversionControls();
        break;
    case 3: case 4: case 7: case 8: case 9:
        // The command number is itself the conversion type. It is stored before the rebuild, which
        // settles the weft settings by it.
        cs.conversionType = n;
        cs.filCoupeMode = n == 8;
        rebuildAssignment();
        break;
    case 18: indexedToRgb(); break;
    case 22: designToGrey(); break;
    case 23: case 37: case 38: fitWeaveSizes(n); break;
    case 24: rgbTo255Colours(); break;
    case 25: picksFromProportions(); break;
    case 26: closeDesign(); break;
    case 27: case 28:
        if (!indexedDesignDesignCommands()) break;
        // Command 27 sorts the colours by brightness (mode 0), 28 by how often they are used (mode
        // 1).
        findDesignRepeat(n == 27 ? 0 : 1);
        refreshPanelDesignCommands();
        break;
    case 29: flip(cs.doubleShade); break;
    case 30: flip(cs.shadeDither); updateConversionControls(); break;
    case 32: flip(cs.shadeReinforce); updateConversionControls(); break;
    case 33: flip(cs.coupeOnFace); updateConversionControls(); break;
    case 34: clearAssignment(); break;
    case 35: flip(cs.coupeProtectAlways); break;
    case 36: flip(cs.doubleCoupe); break;
    case 41: case 42: randomShiftVariant = n - 41; break;
    case 46: flip(cs.keepWeaveSize); break;
    case 47: flip(cs.flatToFlat); break;
    case 48: colourChart(); break;
    case 50: stripePattern(); break;
    case 51: case 52: stripeSide = n - 51; break;
    case 53: flip(stripeCopyColors); break;
    case 54: flip(cs.fixSatin); break;
    case 55:
        // The switch alone: the end list stays in its field for the next time.
        cs.pointTieOn = toggleState >= 0 ? toggleState != 0 : !cs.pointTieOn;
        break;
    case 56: flip(cs.instantConvert); updateConversionControls(); break;
    case 58: callDesignCommands(designCommandHooks.drawToneCurve); break;
    case 59: break;
    // A size typed: the fields were read above; the panel's fit warnings
    // follow it at the next drawing.
    case 66: break;
    case 60: case 61: flip(cs.shadeShift[n - 60]); updateConversionControls(); break;
    case 62: saveAllColorWeaves(); break;
    case 63: browseConversionWeaves(); break;
    case 64: stripeSide = 2; break;
    case 65:
        flip(cs.coupeKeepGround);
        // Redraws the one row that follows the last colour position.
        if (indexedDesignDesignCommands()) drawWeaveAssignmentRow(colourCountDesignCommands(), 0);
        updateConversionControls();
        break;
    case 67: stretchContrast(); break;
    case 68: flip(cs.falseFringe); break;
    case 69: flip(setupRef(SK_IMAGE_REPEAT_VIEW)); refreshImage(); break;
    case 70: flip(setupRef(SK_IMAGE_DENSITY_VIEW)); refreshImage(); break;
    case 71: flip(cs.densityFromImage); break;
    case 72: flip(cs.resizeOnlyOnGround); break;
    case 73: flip(setupRef(SK_PARTIAL_CONVERSION)); refreshPanelDesignCommands(); break;
    case 74: flip(setupRef(SK_IMAGE_GRID_VIEW)); refreshImage(); break;
    case 75: case 76: designFromFabric(n == 75); break;
    case 77: case 78: case 79: case 80: case 87: case 88: separate(n); break;
    case 81: resampleToWeaveSize(); break;
    case 82: flip(cs.regulatorWeftWish); updateConversionControls(); break;
    case 83: flip(cs.clearBack); break;
    case 84: patternsFromScan(); break;
    case 85: openInPaintProgram(); break;
    case 89: flip(cs.instantConvert); break;
    case 90: flip(setupRef(SK_JAC_SKIP_TO_NEXT)); break;
    case 91: case 92: case 93: {
        bool ok = true;
        // Command 91 works across, 92 along and 93 on both, where the second direction is tried
        // after the first has succeeded.
        if (n != 92) ok = wholeRepeats(0);
        if (ok && n != 91) ok = wholeRepeats(1);
        // The fields show what was set (the across part of a 93 whose along
        // part failed stays), so that the next command reads it back.
        showSizes();
        callDesignCommands(designCommandHooks.showDivisionMenus);
        if (!ok) break;
        rebuildPicks(conversionPicksWanted(), 1);
        refreshPanelDesignCommands();
        updateConversionControls();
        break;
    }
    // The toggle of skip ground always (slot 878). The fabric and settings
    // readers show it and the skip-ground weft-wish makes it sensitive, but
    // no command number was given to its change: 95, past the others.
    case 95: flip(cs.skipGroundAlways); break;
    case 94:
        flip(cs.fixFloats);
        if (cs.fixFloats) updateConversionControls();
        break;
    default:
        break;
    }
    // Runs for each command that went through the switch, unknown numbers included, but not for
    // those that returned earlier.
    callDesignCommands(designCommandHooks.afterCommand, n);
}

// ---- colour order and seams -----------------------------------------------------

void findDesignRepeat(int mode) {
    ++jacquardServiceCalls.findDesignRepeat;
    // Order lists the palette index at each position, and ja.colorSlot is its inverse. Mode 0
    // sorts by brightness, 1 by use count, and 2 keeps the palette order but moves the weaves from
    // palette index to position.
    uint16_t *order = imDesignCommands.colorOrder[0];
    // An RGB design keeps its 1536 colours: it has no palette counts.
    if (imDesignCommands.imageType != 2) {
        int k = 0;
        for (int i = 0; i < 256; ++i) {
            if (imDesignCommands.useCounts[i] == 0) continue;
            // Closes the gaps of unused colours: with indices 0, 5 and 9 in use, order becomes 0,
            // 5, 9 and colorSlot[5] is 1.
            ja.colorSlot[i] = uint16_t(k);
            order[k] = uint16_t(i);
            // The weave goes from slot i down to slot k. As k never exceeds i and i rises, the
            // copy cannot overwrite a weave that is still to be moved.
            if (mode == 2 && i != k) copyWeaveEntry(&ja.weaveEntries[i], &ja.weaveEntries[k]);
            lastDesignColor = i;
            ++k;
        }
        imDesignCommands.designColorCount = k;
    }
    std::fill(std::begin(seamColorsAcross), std::end(seamColorsAcross), 0);
    std::fill(std::begin(seamColorsAlong), std::end(seamColorsAlong), 0);
    if (hasDesignDesignCommands())
        getRepeatBorder(imDesignCommands.pixels.data(), imDesignCommands.imageType, imDesignCommands.width, imDesignCommands.height, imDesignCommands.bytesPerRow, &seamDifferenceX,
                        &seamDifferenceY);
    if (indexedDesignDesignCommands()) {
        const uint8_t *top = imDesignCommands.pixels.data(), *bottom = top + size_t(imDesignCommands.height - 1) * size_t(imDesignCommands.bytesPerRow);
        // A colour that stands at the top and bottom of the same column continues from one repeat
        // into the next, and so must its weave.
        for (int x = 0; x < imDesignCommands.width; ++x)
            if (top[x] == bottom[x]) seamColorsAlong[top[x]] = 1;
        for (int y = 0; y < imDesignCommands.height; ++y) {
            const uint8_t *row = top + size_t(y) * size_t(imDesignCommands.bytesPerRow);
            if (row[0] == row[imDesignCommands.width - 1]) seamColorsAcross[row[0]] = 1;
        }
    } else {
        // Without palette indices no colour can be ruled out, so all of them count as crossing
        // both seams.
        std::fill(std::begin(seamColorsAcross), std::end(seamColorsAcross), 1);
        std::fill(std::begin(seamColorsAlong), std::end(seamColorsAlong), 1);
    }
    // The second list mirrors the first. It is copied here for the calls that return before
    // sorting, and again after the sort.
    std::copy(order, order + kMaxDesignColors, imDesignCommands.colorOrder[1]);
    imDesignCommands.colorOrderSet = 1;
    if (mode == 2 || imDesignCommands.imageType == 2) return;
    const int count = colourCountDesignCommands();
    // The larger key comes first. Without a palette all brightness keys are 0, so no colours are
    // exchanged.
    auto key = [mode](int palette) -> long {
        if (mode == 1) return imDesignCommands.useCounts[palette];
        if (!DesignPalette) return 0;
        const ColorEntry &e = DesignPalette[palette];
        return long(e.screenR) + e.screenG + e.screenB;
    };
    // A colour takes its weaves on every weft system along (with their weft
    // letters), as an exchange in the panel does; the composed page and the
    // page of the weaves that matched no colour are not the colours' own.
    const int pagesDesignCommands = std::clamp(cs.extraWeftWishSystems, 1, kComposedPage);
    // Position, weaves, weft letters and slot numbers are exchanged together, so that a colour
    // keeps its weaves. With palette 5 used 10 times at position 0 and palette 9 used 40 times at
    // position 1, the two swap: order[0] becomes 9 and colorSlot[9] becomes 0.
    for (int i = 0; i + 1 < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            if (key(order[i]) >= key(order[j])) continue;
            for (int p = 0; p < pagesDesignCommands; ++p) {
                const int a = p * kAssignmentPage + i, b = p * kAssignmentPage + j;
                swapWeaveEntries(&ja.weaveEntries[a], &ja.weaveEntries[b]);
                std::swap(ja.slotWeftLetter[a], ja.slotWeftLetter[b]);
            }
            std::swap(ja.colorSlot[order[i]], ja.colorSlot[order[j]]);
            std::swap(order[i], order[j]);
        }
    std::copy(order, order + kMaxDesignColors, imDesignCommands.colorOrder[1]);
}

// ---- size menus -----------------------------------------------------------------

bool setJacquardWeaveMenu(int number, int entry) {
    // Entries count from 0. A menu number not handled here returns false and changes nothing.
    switch (number) {
    case 11:
        setupRef(SK_JACQUARD_WEAVE_DISPLAY) = std::clamp(entry, 0, 4);
        callDesignCommands(designCommandHooks.applyDisplaySize);
        callDesignCommands(designCommandHooks.layoutPanel);
        refreshPanelDesignCommands();
        return true;
    case 12:
    case 13: {
        const int factor = std::max(1, entry + 1);
        (number == 12 ? weaveSizeFactorX : weaveSizeFactorY) = factor;
        // The output size is a whole multiple of the design size: a width of 800 with entry 2
        // gives factor 3 and 2400 ends. The product is 64 bits wide, so it can be clamped after
        // the multiplication.
        const int64_t size = int64_t(number == 12 ? imDesignCommands.width : imDesignCommands.height) * factor;
        (number == 12 ? imDesignCommands.jacquardWeaveWidth : imDesignCommands.jacquardWeaveHeight) =
            int(std::clamp<int64_t>(size, 1, kJacquardWeaveMax));
        showSizes();
        refreshPanelDesignCommands();
        updateConversionControls();
        return true;
    }
    case 44:
    case 45:
        (number == 44 ? imDesignCommands.divisionX : imDesignCommands.divisionY) = std::clamp(entry + 1, 1, 20);
        updateConversionControls();
        return true;
    default:
        return false;
    }
}

void shiftJacquardImageRows(int s) {
    if (!indexedDesignDesignCommands() || !weaveFromDesign) return;
    const int W = imDesignCommands.width, E = std::max(1, weaveState.ends);
    // The shift s counts ends of the weave and is scaled to design columns. With W and E both 8
    // and s 2, o is 80 - 2 - 1 = 77, so column 0 takes old column 5 and column 1 old column 4: the
    // row is read backwards from there.
    int64_t o = 10 * int64_t(W) - int64_t(s) * W / E - 1;
    while (o < W) o += W;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(size_t(W));
    } catch (...) {
        beep();
        return;
    }
    for (int y = 0; y < imDesignCommands.height; ++y) {
        uint8_t *row = imDesignCommands.pixels.data() + size_t(y) * size_t(imDesignCommands.bytesPerRow);
        // Each row is overwritten in place, so its old content is read from this copy.
        std::memcpy(buffer.data(), row, size_t(W));
        for (int x = 0; x < W; ++x) row[x] = buffer[size_t(((o - x) % W + W) % W)];
    }
    redrawJacquardImage();
}

void selectNextJacquardColor() {
    if (!setupRef(SK_JAC_SKIP_TO_NEXT)) return;
    int &current = imDesignCommands.currentColor;
    const int type = cs.conversionType;
    if (indexedDesignDesignCommands() && (type == 3 || type == 4)) {
        if (current < colourCountDesignCommands() - 1) ++current;
    } else if (indexedDesignDesignCommands() && (type == 7 || type == 8)) {
        // Type 8 has one more position after the colours on each page, and type 7 ends with the
        // last colour.
        const int last = type == 7 ? colourCountDesignCommands() - 1 : colourCountDesignCommands();
        if (current % kAssignmentPage < last) {
            ++current;
        } else if (current / kAssignmentPage + 1 < pagesDesignCommands()) {
            // At the end of a page the selection moves to the first colour of the next weft
            // system, and the whole panel is drawn because the page has changed. On the last page
            // it stays where it is.
            current = (current / kAssignmentPage + 1) * kAssignmentPage;
            refreshWeaveAssignment(1);
        }
    }
    callDesignCommands(designCommandHooks.scrollToCurrent);
    if (rgbDesign() && current + 1 < kMaxDesignColors) ++current;
    // The row just left has to be redrawn along with the new one, so the selected row and the two
    // before it are drawn.
    if (current >= 2) drawWeaveAssignmentRow(current - 2, 1);
    if (current >= 1) drawWeaveAssignmentRow(current - 1, 1);
    drawWeaveAssignmentRow(current, 1);
}

void takeWeaveForCurrentColour(const WeaveEntry *weave, const char *name) {
    if (!weave || !weave->matrix.bits) return;
    const int type = cs.conversionType;
    // Split over the weft systems only when the whole colour is selected; a
    // single page cell takes the weave as it is.
    if ((type == 7 || type == 8) && cs.extraWeftWishSystems >= 2 && weavePanelView.wholeColorSelected) {
        // The split can write to several weft systems, so the whole assignment is backed up; the
        // other branch backs up just the slot it changes.
        backupWeaveAssignment(-1);
        splitWeaveByWeft(weave, name);
        refreshWeaveAssignment(1);
    } else {
        const int colour = std::clamp(imDesignCommands.currentColor, 0, kAssignmentSlots - 1);
        backupWeaveAssignment(colour);
        WeaveEntry &entry = ja.weaveEntries[colour];
        copyWeaveEntry(weave, &entry);
        // The copy may have brought a name along, which is replaced by the one given here or by
        // none. strdup matches the free used on names.
        std::free(entry.name);
        entry.name = name ? strdup(name) : nullptr;
        // The longest floats are measured on the copied matrix, so they belong to the weave now in
        // the slot.
        entry.rowFloat = int32_t(longestRowFloat(&entry.matrix));
        entry.columnFloat = int32_t(longestColumnFloat(&entry.matrix));
        drawWeaveAssignmentRow(colour, 1);
    }
    updateConversionControls();
    // Comes last, as it changes the current colour that the code above works on.
    selectNextJacquardColor();
}

// ---- paint program ----------------------------------------------------------------

std::string paintProgramPath() { return (programFolder.empty() ? std::string(".") : programFolder) + "/pictol"; }

// Mend: the paint program starts with an argument vector (fork and execv),
// not through a shell line with the design's path pasted into it, and without
// a version digit; a path with shell characters would run as a command.
int runProgramWithFile(const std::string &program, const std::string &path) {
    // Tested before the fork, so that a missing program is reported with its reason and no child
    // is started.
    if (access(program.c_str(), X_OK) != 0) {
        std::printf("cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        std::fflush(stdout);
        return 0;
    }
    // Puts pending text out before the child can write to the same output.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::printf("cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        return 0;
    }
    if (pid == 0) {
        const char *argv[] = {program.c_str(), path.c_str(), nullptr};
        // execv returns only when it fails. _exit then ends the child without running the exit
        // handlers or flushing the buffers it shares by copy with the parent, and 127 reaches the
        // parent as a failure.
        execv(program.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    int status = 0;
    // Blocks until the paint program ends. A signal that interrupts the wait is no end of the
    // child, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 0;
    // A program killed by a signal counts as failed, just like one with a non-zero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

// ---- tone curve -----------------------------------------------------------------

bool toneCurveChanged() {
    const ToneCurve &t = toneCurve;
    // Compares with the straight curve that resetJacquardColorSelection sets, with points 0 and 1
    // at the origin and 2 and 3 at 255.
    return t.x[0] || t.x[1] || t.y[0] || t.y[1] || t.x[2] != 255 || t.x[3] != 255 || t.y[2] != 255 || t.y[3] != 255;
}

void resetJacquardColorSelection() {
    ToneCurve &t = toneCurve;
    const int x[4] = {0, 0, 255, 255};
    std::copy(x, x + 4, t.x);
    std::copy(x, x + 4, t.y);
    buildToneTable();
}

void buildToneTable() {
    ToneCurve &t = toneCurve;
    // The table is flat at y[0] up to point 1, follows straight lines from point 1 to 2 and from 2
    // to 3, and is flat at y[3] from there on.
    for (int j = 0; j <= t.x[1] && j < 256; ++j) t.table[j] = uint8_t(t.y[0]);
    for (int s = 1; s <= 2; ++s) {
        const int xa = t.x[s], ya = t.y[s], xb = t.x[s + 1], yb = t.y[s + 1];
        // A segment without width is skipped, which also keeps the slope from dividing by 0. After
        // a reset this drops the segment from point 2 to 3, and the first one alone gives table[j]
        // = j.
        if (xa >= xb) continue;
        const double slope = double(yb - ya) / (xb - xa);
        // With point 1 at (50, 0) and point 2 at (150, 200) the slope is 2, and level 100 becomes
        // 100.
        for (int j = xa; j <= xb && j < 256; ++j) t.table[j] = uint8_t(std::clamp(int(ya + (j - xa) * slope), 0, 255));
    }
    for (int j = std::max(0, t.x[3]); j < 256; ++j) t.table[j] = uint8_t(t.y[3]);
}

void moveTonePoint(int dx, int dy) {
    ToneCurve &t = toneCurve;
    const int k = std::clamp(t.currentPoint, 0, 3);
    t.x[k] = std::clamp(t.x[k] + dx, 0, 254);
    // dy is subtracted because screen coordinates grow downwards while the curve value grows
    // upwards.
    t.y[k] = std::clamp(t.y[k] - dy, 0, 254);
    // The outer points share the height of their inner neighbours, which keeps the two ends of the
    // curve level. This has to precede buildToneTable, which fills the left end from y[0].
    if (k == 1) t.y[0] = t.y[1];
    if (k == 2) t.y[3] = t.y[2];
    callDesignCommands(designCommandHooks.drawToneCurve);
    buildToneTable();
    updateConversionControls();
}

void toneCurvePointInBox(int k, int *px, int *py) {
    // Scales the 256 levels to the box: with a box of 128, level 255 lands at 127. The vertical
    // value is turned over so that high levels lie at the top.
    const double f = toneCurve.boxSize / 256.0;
    *px = int(toneCurve.x[k] * f);
    *py = int((255 - toneCurve.y[k]) * f);
}

// ---- size labels ------------------------------------------------------------------

bool noteJacquardInfoValues(JacquardInfoState *last) {
    // Takes a fresh set of values, compares it with the caller's last one and stores it there in
    // either case. True means that something differs and the labels need drawing; a second call
    // straight after gives false.
    JacquardInfoState now;
    now.warpDensity = fabricProperties.warpDensity;
    now.weftDensity = fabricProperties.weftDensity;
    now.outputEnds = conversionEnds();
    now.outputPicks = conversionPicksWanted();
    now.ends = weaveState.ends;
    now.picks = weaveState.picks;
    now.width = imDesignCommands.width;
    now.height = imDesignCommands.height;
    const bool same = std::fabs(now.warpDensity - last->warpDensity) < 1e-9 &&
                      std::fabs(now.weftDensity - last->weftDensity) < 1e-9 && now.outputEnds == last->outputEnds &&
                      now.outputPicks == last->outputPicks && now.ends == last->ends && now.picks == last->picks &&
                      now.width == last->width && now.height == last->height;
    *last = now;
    return !same;
}

bool jacquardSizeIsWholeRepeat(int axis) {
    const int size = axis == 0 ? imDesignCommands.width : imDesignCommands.height;
    const int out = axis == 0 ? conversionEnds() : conversionPicksWanted();
    // The test for a positive size guards the modulo. With a width of 200, 6000 ends are 30
    // repeats and pass, while 6200 are 31 and do not.
    return size > 0 && out % size == 0 && out / size < 31;
}

bool pointTieOn() { return cs.pointTieOn != 0; }

void setWeavesSelectionCB(Widget, XtPointer, XtPointer) {
    // The settings are settled first, so that the hook shows their final state. The arguments are
    // not used, and rebuildAssignment passes null for all three.
    settleConversionControls();
    callDesignCommands(designCommandHooks.applyControls);
}

void convertImageCB(Widget w, XtPointer client, XtPointer) {
    // Without a widget or a hook to read it the state is -1, which makes an option command flip
    // its value instead of taking the toggle's.
    const int state = w && designCommandHooks.toggleState ? designCommandHooks.toggleState(w) : -1;
    convertImageCommand(client ? static_cast<const char *>(client) : "0", state);
}
