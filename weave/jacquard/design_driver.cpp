// The design-image commands that run through the conversion driver: a
// two-colour design from the current weave (10), the colour-space plot (17),
// rotate (19), mirror (20), flip (21), the weave editor's mask as a design
// colour (39) and the random shifts of rows or columns and their undo (40,
// 43); and the density estimate of a scanned design.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_panel.h"
#include "qbase/random.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_marks.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

// Upper end of the random offsets, themselves 0 to this value. Zero or a negative number makes
// each offset 0, so the shift changes nothing.
int randomShiftLargest = 5;
// What randomShift(true) needs to put back the last shift. A new shift overwrites it, so one step
// can be undone, and the undo empties it.
RandomShiftTable randomShiftTable;
// Grows by one after each completed plot; modulo 3 it selects the next view: 0 the weave
// combinations, 1 these with the image's colours, 2 the image's colours alone.
int colorPlotView = 0;
// The thread counts tried along the rows by the last estimate, largest first; the weft side adds
// none. It is emptied even when the estimate then gives up.
std::vector<int> densityCandidatesTried;

namespace {

constexpr int kUnsupported = 221;
constexpr int kWarpName = 48, kWeftName = 49;

DesignImage &imDesignDriver = designImage;

bool hasPixels() { return !imDesignDriver.pixels.empty() && imDesignDriver.width > 0 && imDesignDriver.height > 0 && imDesignDriver.bytesPerRow > 0; }

void callDesignDriver(void (*f)()) {
    if (f) f();
}

// Sets the screen and the print colour alike. A missing palette or an index outside it is ignored,
// so callers need no check of their own.
void setPaletteDesignDriver(int index, int r, int g, int b) {
    if (!DesignPalette || index < 0 || index >= kDesignPaletteSize) return;
    ColorEntry &c = DesignPalette[index];
    c.screenR = c.printR = uint8_t(r);
    c.screenG = c.printG = uint8_t(g);
    c.screenB = c.printB = uint8_t(b);
}

// The counts are cleared before the type is tested, so an image that is not indexed ends with
// zeros. Rows are stepped by bytesPerRow, which keeps padding bytes out of the counts.
void recountDesignDriver() {
    std::fill(std::begin(imDesignDriver.useCounts), std::end(imDesignDriver.useCounts), 0);
    if (imDesignDriver.imageType != 1) return;
    for (int y = 0; y < imDesignDriver.height; ++y) {
        const uint8_t *row = imDesignDriver.pixels.data() + size_t(y) * size_t(imDesignDriver.bytesPerRow);
        for (int x = 0; x < imDesignDriver.width; ++x) ++imDesignDriver.useCounts[row[x]];
    }
}

// Folder part of the design's file name: "a/b/c" gives "a/b", a bare "c" gives ".". For "/c" it is
// empty, and the "/" the callers append still makes a correct path.
std::string designFolder() {
    const size_t slash = imDesignDriver.fileName.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : imDesignDriver.fileName.substr(0, slash);
}

void showOutputSize(int ends, int picks) {
    imDesignDriver.jacquardWeaveWidth = std::clamp(ends, 1, kJacquardWeaveMax);
    imDesignDriver.jacquardWeaveHeight = std::clamp(picks, 1, kJacquardWeaveMax);
    callDesignDriver(designDriverHooks.showSizeFields);
}

// The weave as an indexed image, top row the last pick: raised 0, lowered 1
// (and, with a mask, marked cells 2).
bool designFromWeave(const BitMatrix *mask) {
    const WeaveDraftState &st = weaveState;
    const int W = st.ends, H = st.picks;
    if (W <= 0 || H <= 0 || !st.weave.bits) return false;
    // Filled apart from the design and moved in at the end, so running out of memory leaves the
    // old image whole.
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(size_t(W) * size_t(H), 0);
    } catch (const std::bad_alloc &) {
        if (jacquardLinks.showErrorMessage) jacquardLinks.showErrorMessage(kJacquardOutOfMemory);
        return false;
    }
    for (int r = 0; r < H; ++r) {
        // Picks count from the bottom and image rows from the top: with 4 picks, row 0 is pick 3
        // and row 3 is pick 0.
        const int pick = H - 1 - r;
        for (int x = 0; x < W; ++x) {
            uint8_t v = getMatrixBit(&st.weave, x, pick) ? 0 : 1;
            // The mask may be smaller than the weave; cells beyond it count as unmarked. A marked
            // cell becomes 2 whether it was raised or lowered.
            if (mask && mask->bits && x < mask->width && pick < mask->height && getMatrixBit(mask, x, pick)) v = 2;
            pixels[size_t(r) * W + size_t(x)] = v;
        }
    }
    imDesignDriver.pixels = std::move(pixels);
    imDesignDriver.width = imDesignDriver.bytesPerRow = W;
    imDesignDriver.height = H;
    imDesignDriver.imageType = 1;
    return true;
}

// Replaces the design by the weave in black and white. The pixels are counted before
// findDesignRepeat is called, and the name, the size fields and the panels follow once the colour
// order is settled.
void twoColourDesign() {
    freeConversionBuffer();
    std::fill(std::begin(imDesignDriver.useCounts), std::end(imDesignDriver.useCounts), 0);
    if (!designFromWeave(nullptr)) return;
    recountDesignDriver();
    setPaletteDesignDriver(0, 0, 0, 0);
    setPaletteDesignDriver(1, 255, 255, 255);
    imDesignDriver.colorOrder[0][1] = 1;
    imDesignDriver.colorCount = 2;
    const bool popular = designDriverHooks.sortByPopularity && *designDriverHooks.sortByPopularity;
    findDesignRepeat(popular ? 1 : 2);
    // Colour 0 first.
    if (imDesignDriver.colorOrder[0][0] != 0) {
        // The popularity order can put colour 1 in front. The order is swapped back and colorSlot,
        // which maps the other way from palette index to position, is set to match; the two tables
        // must agree.
        std::swap(imDesignDriver.colorOrder[0][0], imDesignDriver.colorOrder[0][1]);
        jacquardAssignment.colorSlot[0] = 0;
        jacquardAssignment.colorSlot[1] = 1;
    }
    updateImageColorPixel(0);
    updateImageColorPixel(1);
    // The design takes the weave's name but stays in the folder of the previous file: "/d/old"
    // with weave "w1" becomes "/d/w1".
    imDesignDriver.fileName = designFolder() + "/" + weaveState.weaveName;
    updateImageColorPixel(-1);
    refreshWeaveAssignment(1);
    callDesignDriver(designDriverHooks.updateTitle);
    redrawJacquardImage();
    showOutputSize(imDesignDriver.width, imDesignDriver.height);
    callDesignDriver(designDriverHooks.updateSensitivity);
    conversionSettings.conversionType = 3;
    showConversionModeMenu(3);
    callDesignDriver(designDriverHooks.refreshPanels);
}

// Quarter turn clockwise: the old bottom left pixel comes out at the top left. It needs a second
// buffer, and when that cannot be had the design stays as it was.
void rotateDesign() {
    if (!hasPixels()) return;
    const int W = imDesignDriver.width, H = imDesignDriver.height, bpp = imDesignDriver.imageType == 2 ? 3 : 1;
    std::vector<uint8_t> out;
    try {
        out.assign(size_t(W) * size_t(H) * size_t(bpp), 0);
    } catch (const std::bad_alloc &) {
        return;
    }
    // New pixel (x, y), H wide and W high, is the old pixel (y, H - 1 - x).
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < H; ++x)
            std::memcpy(&out[(size_t(y) * H + size_t(x)) * bpp],
                        &imDesignDriver.pixels[size_t(H - 1 - x) * size_t(imDesignDriver.bytesPerRow) + size_t(y) * bpp], size_t(bpp));
    imDesignDriver.pixels = std::move(out);
    imDesignDriver.width = H;
    imDesignDriver.height = W;
    // The turned rows are packed without padding, so the stride is exactly the new width times the
    // pixel size, whatever it was before.
    imDesignDriver.bytesPerRow = H * bpp;
    // The resolutions belong to the axes and turn with the picture; the output size does too
    // unless the user's setting holds it.
    std::swap(imDesignDriver.dpiX, imDesignDriver.dpiY);
    if (!conversionSettings.keepWeaveSize) showOutputSize(imDesignDriver.jacquardWeaveHeight, imDesignDriver.jacquardWeaveWidth);
    callDesignDriver(designDriverHooks.refreshView);
    redrawJacquardImage();
    callDesignDriver(designDriverHooks.updateTitle);
}

void mirrorDesign() {
    if (!hasPixels()) return;
    const int bpp = imDesignDriver.imageType == 2 ? 3 : 1;
    for (int y = 0; y < imDesignDriver.height; ++y) {
        uint8_t *row = imDesignDriver.pixels.data() + size_t(y) * size_t(imDesignDriver.bytesPerRow);
        // Swaps pixels from both ends towards the middle: with width 5, columns 0 and 4, then 1
        // and 3, while column 2 stays. RGB pixels move as whole triples, so their channels keep
        // their order.
        for (int x = 0; x < imDesignDriver.width / 2; ++x)
            std::swap_ranges(row + size_t(x) * bpp, row + size_t(x + 1) * bpp, row + size_t(imDesignDriver.width - 1 - x) * bpp);
    }
    redrawJacquardImage();
}

// Swaps whole rows of bytesPerRow bytes, padding included, so the pixel size does not matter. With
// an odd height the middle row stays.
void flipDesign() {
    if (!hasPixels()) return;
    const size_t n = size_t(imDesignDriver.bytesPerRow);
    for (int y = 0; y < imDesignDriver.height / 2; ++y)
        std::swap_ranges(imDesignDriver.pixels.begin() + ptrdiff_t(y * n), imDesignDriver.pixels.begin() + ptrdiff_t((y + 1) * n),
                         imDesignDriver.pixels.begin() + ptrdiff_t((imDesignDriver.height - 1 - y) * n));
    redrawJacquardImage();
}

// Colours for palette indices 2 to 17, looked up as index - 2; indices from 18 on get random ones
// in maskToColour.
const uint8_t kMaskColours[16][3] = {
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0}, {0, 255, 255},   {255, 0, 255},
    {128, 128, 128}, {255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {0, 128, 255}, {255, 128, 0},
    {255, 0, 128},   {128, 0, 0},     {0, 128, 128},   {0, 255, 128},
};

// The weave editor's mask fill weave (the weave that last filled the marked
// cells) and its layer counts; a plain weave while no weave filled them.
void takeMaskFillWeave(BitMatrix *out, int *threadsX, int *threadsY) {
    // The fill weave is copied bit by bit into a matrix of the caller's own, so freeing the weave
    // entry later does not touch maskFillWeave.
    const BitMatrix &fill = maskFillWeave;
    if (fill.bits && fill.width > 0 && fill.height > 0) {
        if (allocMatrix(out, fill.width, fill.height))
            for (int y = 0; y < fill.height; ++y)
                for (int x = 0; x < fill.width; ++x) setMatrixBit(out, x, y, getMatrixBit(&fill, x, y));
    } else if (allocMatrix(out, 2, 2)) {
        setMatrixBit(out, 0, 0, 1);
        setMatrixBit(out, 1, 1, 1);
    }
    *threadsX = weaveState.warpLayers;
    *threadsY = weaveState.weftLayers;
}

// Works in two ways. An indexed design of the weave's size keeps its pixels and has the marked
// cells painted over; otherwise a three-colour design is made from the weave and the mask. Both
// then give the current colour the mask fill weave.
void maskToColour() {
    if (!maskEditMode) return;
    const BitMatrix &mask = floatMarks;
    if (!mask.bits) {
        beep();
        return;
    }
    const WeaveDraftState &st = weaveState;
    JacquardAssignment &ja = jacquardAssignment;
    int colour;
    // Equal sizes let each weave cell stand for one pixel, and a count below 256 leaves an index
    // that fits in a byte.
    if (hasPixels() && imDesignDriver.imageType == 1 && imDesignDriver.width == st.ends && imDesignDriver.height == st.picks &&
        imDesignDriver.designColorCount < 256) {
        // Starts with the next unused index. If the pixel at the centre of the weave view already
        // has colour 2 or higher, that colour is taken instead, so its area can be extended.
        colour = imDesignDriver.designColorCount;
        int cx = st.ends / 2, centrePick = st.picks / 2;
        if (designDriverHooks.weaveViewCentre) designDriverHooks.weaveViewCentre(&cx, &centrePick);
        // From pick to image row: with height 100, pick 30 lies on row 69.
        const int cy = imDesignDriver.height - 1 - centrePick;
        if (cx >= 0 && cy >= 0 && cx < imDesignDriver.width && cy < imDesignDriver.height) {
            const int under = imDesignDriver.pixels[size_t(cy) * size_t(imDesignDriver.bytesPerRow) + size_t(cx)];
            if (under >= 2) colour = under;
        }
        imDesignDriver.currentColor = colour;
        // Only marked cells are written; pixels that had this colour before keep it.
        for (int r = 0; r < imDesignDriver.height; ++r) {
            const int pick = imDesignDriver.height - 1 - r;
            for (int x = 0; x < imDesignDriver.width; ++x)
                if (x < mask.width && pick < mask.height && getMatrixBit(&mask, x, pick))
                    imDesignDriver.pixels[size_t(r) * size_t(imDesignDriver.bytesPerRow) + size_t(x)] = uint8_t(colour);
        }
        // A colour that is taken up again gets its palette entry set anew: the same table colour
        // up to 17, a fresh random one from 18.
        if (colour >= 2 && colour <= 17) {
            const uint8_t *c = kMaskColours[colour - 2];
            setPaletteDesignDriver(colour, c[0], c[1], c[2]);
        } else if (colour >= 18) {
            const int r = int(qbase::qRandom() % 256), g = int(qbase::qRandom() % 256), b = int(qbase::qRandom() % 256);
            setPaletteDesignDriver(colour, r, g, b);
        }
        // Only a new index enlarges the design: with 5 colours the new one is index 5 and the
        // count becomes 6. A reused colour leaves the count alone.
        if (colour == imDesignDriver.designColorCount) {
            ++imDesignDriver.designColorCount;
            imDesignDriver.colorCount = imDesignDriver.designColorCount;
        }
        recountDesignDriver();
    } else {
        // Without a weave, or without memory, it ends here, before the palette and the assignment
        // are touched.
        if (!designFromWeave(&mask)) return;
        showOutputSize(imDesignDriver.width, imDesignDriver.height);
        setPaletteDesignDriver(0, 0, 0, 0);
        setPaletteDesignDriver(1, 255, 255, 255);
        setPaletteDesignDriver(2, 255, 0, 0);
        // Order and slot table both become the identity, so position, palette index and weave slot
        // are the same number for the new colours.
        for (int i = 0; i < 256; ++i) {
            imDesignDriver.colorOrder[0][i] = uint16_t(i);
            ja.colorSlot[i] = uint16_t(i);
        }
        imDesignDriver.colorOrderSet = 1;
        imDesignDriver.colorCount = imDesignDriver.designColorCount = 3;
        imDesignDriver.currentColor = 2;
        // The old weaves belonged to the colours of the replaced design, so all slots are emptied
        // before the new ones are filled.
        for (WeaveEntry &e : ja.weaveEntries) freeWeaveEntry(&e);
        for (int s = 0; s < 2; ++s) {
            WeaveEntry &e = ja.weaveEntries[s];
            if (!allocMatrix(&e.matrix, 2, 2)) {
                if (jacquardLinks.showErrorMessage) jacquardLinks.showErrorMessage(kJacquardOutOfMemory);
                return;
            }
            if (s == 1)
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x) setMatrixBit(&e.matrix, x, y, 1);
            const char *name = jacquardLinks.messageText ? jacquardLinks.messageText(s == 0 ? kWarpName : kWeftName) : "";
            e.name = strdup(name ? name : "");
            e.shafts = 2;
            e.rowFloat = e.columnFloat = 65533;
        }
        recountDesignDriver();
        conversionSettings.conversionType = 3;
        showConversionModeMenu(3);
        weaveChangedFlag = 1;
    }
    // The colour's weave: the mask fill weave.
    const int current = std::clamp(imDesignDriver.currentColor, 0, kAssignmentSlots - 1);
    WeaveEntry &e = ja.weaveEntries[current];
    // The slot's old weave must go before takeMaskFillWeave puts a new matrix in its place.
    freeWeaveEntry(&e);
    int tx = 1, ty = 1;
    takeMaskFillWeave(&e.matrix, &tx, &ty);
    // The layer counts are stored in single bytes, hence the range 1 to 255.
    e.threadsX = uint8_t(std::clamp(tx, 1, 255));
    e.threadsY = uint8_t(std::clamp(ty, 1, 255));
    char name[300];
    // Numbering starts at 1 with the first mask colour: weave "twill" and colour 2 give
    // "twill-01". Longer names are cut to fit the buffer.
    std::snprintf(name, sizeof name, "%s-%02d", weaveState.weaveName.c_str(), current - 1);
    // The buffer is local to this call, so the entry needs a heap copy.
    e.name = strdup(name);
    e.shafts = e.matrix.width;
    e.rowFloat = int(longestRowFloat(&e.matrix));
    e.columnFloat = int(longestColumnFloat(&e.matrix));
    drawWeaveAssignmentRow(current, 0);
    imDesignDriver.fileName = designFolder() + "/" + weaveState.weaveName;
    updateImageColorPixel(-1);
    callDesignDriver(designDriverHooks.updateTitle);
    redrawJacquardImage();
    showOutputSize(imDesignDriver.width, imDesignDriver.height);
    callDesignDriver(designDriverHooks.updateSensitivity);
    if (designDriverHooks.raiseWindow) designDriverHooks.raiseWindow(9);
    callDesignDriver(designDriverHooks.refreshPanels);
}

// Rotates each column or row by its own random offset, with wrap-around, so no pixel is lost and
// the undo can restore the design exactly.
void randomShift(bool undo) {
    if (!hasPixels()) {
        beep();
        return;
    }
    if (imDesignDriver.imageType != 1) {
        showJacquardMessage(kUnsupported);
        return;
    }
    RandomShiftTable &t = randomShiftTable;
    // Direction 1 moves columns up and needs an offset for each column; direction 0 moves rows to
    // the left and needs one for each row.
    const int direction = randomShiftVariant == 0 ? 1 : 0;
    const int n = direction == 1 ? imDesignDriver.width : imDesignDriver.height;
    if (!undo) {
        try {
            t.offsets.assign(size_t(n), 0);
        } catch (const std::bad_alloc &) {
            return;
        }
        // The modulus is one more than the largest offset: 5 gives offsets 0 to 5. It is kept at 1
        // or more, as a modulo by 0 is undefined.
        t.limit = std::max(1, randomShiftLargest + 1);
        for (int &o : t.offsets) o = int(qbase::qRandom() % t.limit);
        t.direction = direction;
    } else {
        // The table fits only a design with the same direction and number of lines. After a change
        // of variant, or a turn that alters that number, the undo does nothing.
        if (t.offsets.empty() || t.direction != direction || int(t.offsets.size()) != n) return;
        // The line length is doubled until it reaches the limit, so that m - o stays positive.
        // With height 4 and limit 6, m is 8 and offset 5 becomes 3; together they move 8, two full
        // turns.
        int m = direction == 1 ? imDesignDriver.height : imDesignDriver.width;
        while (m < t.limit) m *= 2;
        for (int &o : t.offsets) o = m - o;
    }
    const int W = imDesignDriver.width, H = imDesignDriver.height;
    const size_t stride = size_t(imDesignDriver.bytesPerRow);
    std::vector<uint8_t> line(size_t(std::max(W, H)));
    if (direction == 1) {
        for (int x = 0; x < W; ++x) {
            const int o = t.offsets[size_t(x)];
            if (o == 0) continue;
            for (int y = 0; y < H; ++y) line[size_t(y)] = imDesignDriver.pixels[size_t(y) * stride + size_t(x)];
            // Reads from the saved copy, since the column is overwritten as it goes. With height 4
            // and offset 1, row 0 gets the old row 1 and row 3 the old row 0.
            for (int y = 0; y < H; ++y) imDesignDriver.pixels[size_t(y) * stride + size_t(x)] = line[size_t((o + y) % H)];
        }
    } else {
        for (int y = 0; y < H; ++y) {
            const int o = t.offsets[size_t(y)];
            if (o == 0) continue;
            uint8_t *row = imDesignDriver.pixels.data() + size_t(y) * stride;
            std::memcpy(line.data(), row, size_t(W));
            for (int x = 0; x < W; ++x) row[x] = line[size_t((o + x) % W)];
        }
    }
    redrawJacquardImage();
    // The offsets were inverted in place, so the table is dropped; a second undo finds it empty
    // and returns.
    if (undo) t = RandomShiftTable{};
}

// The hook draws on the window and calls back computeColorPlot for the dots.
void colourPlot() {
    if (designDriverHooks.drawColorPlot) designDriverHooks.drawColorPlot();
}

}  // namespace

// Fills the plot with dots for three squares, stacked one above the other: red-green, red-blue and
// green-blue. It returns false, leaving the plot untouched, without an RGB image, with the image
// window closed or with an area under 3 pixels high.
bool computeColorPlot(int areaHeight, ColorPlot *plot) {
    if (!hasPixels() || imDesignDriver.imageType != 2) return false;
    if (designDriverHooks.imageWindowOpen && !designDriverHooks.imageWindowOpen()) return false;
    const int s = areaHeight / 3;
    if (s <= 0) return false;
    plot->side = s;
    plot->dots.clear();
    // The second modulo brings a negative counter into 0 to 2 as well: -1 gives 2.
    const int view = ((colorPlotView % 3) + 3) % 3;
    plot->view = view;
    plot->complete = true;
    // Puts one colour into all three squares, its components rounded down to multiples of 4. With
    // side 256, a component of 203 lands at x 200, or as the upward axis at y 55, since y counts
    // from the top.
    auto addDot = [&](int r, int g, int b, int size) {
        const int comp[3] = {r, g, b};
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int q = 0; q < 3; ++q) {
            const int x = 4 * (comp[pairs[q][0]] / 4) * s / 256;
            const int y = s - 1 - 4 * (comp[pairs[q][1]] / 4) * s / 256;
            plot->dots.push_back({q, x, y, size, uint8_t(r), uint8_t(g), uint8_t(b)});
        }
    };
    if (view == 1 || view == 2) {
        // One flag for each colour at 6 bits a channel, 64 x 64 x 64 in all. However many pixels
        // share a colour, it is plotted once.
        std::vector<uint8_t> cube(262144, 0);
        for (int y = 0; y < imDesignDriver.height; ++y) {
            const uint8_t *row = imDesignDriver.pixels.data() + size_t(y) * size_t(imDesignDriver.bytesPerRow);
            for (int x = 0; x < imDesignDriver.width; ++x) {
                const uint8_t *p = row + size_t(x) * 3;
                // Red, green and blue take 6 bits each from the top: (255, 0, 8) gives 63, 0 and
                // 2, index 258050. The loop below unpacks it to (252, 0, 8).
                cube[size_t(p[0] / 4) << 12 | size_t(p[1] / 4) << 6 | size_t(p[2] / 4)] = 1;
            }
        }
        for (int c = 0; c < 262144; ++c)
            if (cube[size_t(c)]) addDot(4 * (c >> 12), 4 * (c >> 6 & 63), 4 * (c & 63), 3);
    }
    if ((view == 0 || view == 1) && weaveCombinations) {
        const int W = countBaseWeaves();
        combinationCount = W;
        reinforcedSlotCounter = W;
        prepareYarnFlags();
        bool ok = true;
        for (int w = 0; w < W && ok; ++w) ok = makeWeaveCombinations(w, 1) != 0;
        // Runs whether or not the loop above stopped early, so a failed weave does not keep the
        // reinforced weaves allocated.
        releaseReinforcedWeaves();
        if (!ok) {
            // What was drawn so far stays; the counter keeps this view.
            plot->complete = false;
            return true;
        }
        // Goes up to combinationCount rather than W, to include what makeWeaveCombinations has
        // added. These larger dots come after the image's colours and so are drawn over them.
        for (int i = 0; i < combinationCount; ++i) {
            const uint8_t *c = weaveCombinations[i].rgb;
            const int comp[3] = {c[0], c[1], c[2]};
            const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
            for (int q = 0; q < 3; ++q)
                plot->dots.push_back({q, comp[pairs[q][0]] * s / 256, s - 1 - comp[pairs[q][1]] * s / 256, 5, c[0], c[1],
                                      c[2]});
        }
    }
    // Reached only by a complete plot; a failed one comes back with the same view next time.
    ++colorPlotView;
    return true;
}

int densityEstimateOption = 1;

// Tries thread counts on each side of the scan and keeps the one whose supposed thread middles
// show the least colour change between neighbouring pixels. The densities then follow from count,
// size and resolution.
void estimateDensitiesFromImage() {
    densityCandidatesTried.clear();
    if (!hasPixels() || imDesignDriver.imageType != 2) return;
    const int W = imDesignDriver.width, H = imDesignDriver.height;
    // Without a resolution the densities would come out 0: they stay.
    if (imDesignDriver.dpiX <= 0 || imDesignDriver.dpiY <= 0) return;
    const size_t stride = size_t(imDesignDriver.bytesPerRow);
    auto diff = [&](int x0, int y0, int x1, int y1) {
        const uint8_t *a = imDesignDriver.pixels.data() + size_t(y0) * stride + size_t(x0) * 3;
        const uint8_t *b = imDesignDriver.pixels.data() + size_t(y1) * stride + size_t(x1) * 3;
        int64_t s = 0;
        for (int c = 0; c < 3; ++c) s += int64_t(a[c] - b[c]) * (a[c] - b[c]);
        return s;
    };
    // side 0: along the rows (warp), 1: along the columns (weft).
    auto best = [&](int side) {
        const int L = side == 0 ? W : H, O = side == 0 ? H : W;
        int64_t bestScore = 2147483648LL;
        int bestN = L / 2;
        // Threads are taken to be at least 2 and less than 10 pixels wide: a side of 200 pixels is
        // tried from 100 threads down to 21.
        for (int n = L / 2; 10 * n > L; --n) {
            if (n <= 3) continue;
            if (side == 0) densityCandidatesTried.push_back(n);
            const double step = double(L) / n;
            int64_t sum = 0;
            // Every fifth line across the side is enough for the sum and keeps the many candidates
            // affordable.
            for (int o = 0; o < O - 10; o += 5)
                for (int k = n - 2; k >= 0; --k) {
                    // The middle of thread k: 200 pixels and 50 threads give a step of 4, so k 0
                    // samples pixel 2 and k 1 pixel 6.
                    const int t = int((k + 0.5) * step);
                    if (t + 1 >= L) continue;
                    sum += side == 0 ? diff(t, o, t + 1, o) : diff(o, t, o, t + 1);
                }
            if (sum / n < bestScore) {
                bestScore = sum / (n - 1);
                bestN = n;
            }
        }
        return bestN;
    };
    const int nx = best(0), ny = best(1);
    // A side of one pixel has no line to find (its n is 0): its density stays.
    if (nx > 0) fabricProperties.warpDensity = float(double(imDesignDriver.dpiX) * nx / (double(W) * 254));
    if (ny > 0) fabricProperties.weftDensity = float(double(imDesignDriver.dpiY) * ny / (double(H) * 254));
    if (designDriverHooks.showUnitField) {
        designDriverHooks.showUnitField(2);
        designDriverHooks.showUnitField(3);
    }
}

// True says that the number belongs to this driver, not that the command changed anything; several
// return early without a design.
bool runDesignDriverCommand(int n) {
    switch (n) {
    case 10: twoColourDesign(); return true;
    case 17: colourPlot(); return true;
    case 19: rotateDesign(); return true;
    case 20: mirrorDesign(); return true;
    case 21: flipDesign(); return true;
    case 39: maskToColour(); return true;
    case 40: randomShift(false); return true;
    case 43: randomShift(true); return true;
    default: return false;
    }
}
