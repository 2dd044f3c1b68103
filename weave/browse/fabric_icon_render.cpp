// The small picture of a fabric: one repeat of the cloth from the weave and
// the thread colours, drawn thread by thread when it fits the icon and shrunk
// by averaging otherwise, then quantised, compressed and kept in the item.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browse/fabric_icons.h"
#include "fabric_common/color_entry.h"
#include "fabric/weft_blanket.h"
#include "iconio/qiconio.h"
#include "qload_colour.h"
#include "shell/texthelpers.h"

namespace {

// Borrowed from the caller of setFabricIconWeaveSource and not freed here. The bits must stay
// alive and writable until makeFabricIcon has returned, as the shrinking path inverts them for a
// while when the back is drawn.
uint8_t *gWeaveBits = nullptr;
int gWeaveStride = 0;

// The colour tables of a snapshot: sizes 1..25 (an empty table still has its
// colour 0, so a pixel never points past the palette).
int warpTableSize(const FabricSnapshot *s) { return std::clamp(int(s->usedColors[0]), 1, 25); }
int weftTableSize(const FabricSnapshot *s) { return std::clamp(int(s->usedColors[1]), 1, 25); }

// Warp colours start at entry 0 and weft colours at entry 25. An index outside the table gives
// entry 0. A source passed in place of the snapshot's own colours needs kSnapshotColours entries
// too, because only that bound is checked.
const ColorEntry &colourOf(const FabricSnapshot *s, const ColorEntry *source, int index) {
    const ColorEntry *table = source ? source : s->colours;
    return table[index >= 0 && index < kSnapshotColours ? index : 0];
}

// Divides an accumulated sum by the cell count n, with shifts and
// multiplications for the common cell sizes.
inline uint32_t divideCell(uint32_t sum, uint32_t n) {
    // A cell without threads has the sum 0 and returns it, which avoids a division by zero. The
    // multipliers are near reciprocals, 85/256 for a third and 73/512 for a seventh, and round
    // down: a sum of 300 over 3 threads gives 25500 >> 8 = 99.
    switch (n) {
    case 0:
    case 1: return sum;
    case 2: return sum >> 1;
    case 3: return (sum * 85) >> 8;
    case 4: return sum >> 2;
    case 5: return (sum * 51) >> 8;
    case 6: return (sum * 85) >> 9;
    case 7: return (sum * 73) >> 9;
    case 8: return sum >> 3;
    case 16: return sum >> 4;
    case 32: return sum >> 5;
    case 64: return sum >> 6;
    case 128: return sum >> 7;
    default: return sum / n;
    }
}

}  // namespace

// Has to run before makeFabricIcon, which refuses to draw while no bits are set. The stride is in
// bytes per pick, and the pointer is kept as it is, without a copy.
void setFabricIconWeaveSource(uint8_t *bits, int stride) {
    gWeaveBits = bits;
    gWeaveStride = stride;
}

// A second call on the same bytes restores them, which shrinkFabricToIcon relies on.
void invertBytes(uint8_t *bytes, size_t count) {
    if (!bytes) return;
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}

// Works in place on rows without padding. Kind 1 has one byte per pixel and kind 2 has three;
// another kind leaves the pixels alone. With an odd width or height the middle column or row stays
// where it is.
void mirrorIcon(uint8_t *pixels, int pixelKind, int width, int height, int leftRight, int topBottom) {
    if (!pixels || width < 1 || height < 1) return;
    int bpp;
    if (pixelKind == 1)
        bpp = 1;
    else if (pixelKind == 2)
        bpp = 3;
    else
        return;
    const size_t row = size_t(width) * size_t(bpp);
    if (topBottom)
        for (int i = 0; i < height / 2; ++i)
            std::swap_ranges(pixels + size_t(i) * row, pixels + size_t(i + 1) * row,
                             pixels + size_t(height - 1 - i) * row);
    // Whole pixels are swapped, not single bytes, so the order of red, green and blue within a
    // pixel is kept.
    if (leftRight)
        for (int y = 0; y < height; ++y) {
            uint8_t *r = pixels + size_t(y) * row;
            for (int i = 0; i < width / 2; ++i)
                std::swap_ranges(r + size_t(i) * bpp, r + size_t(i + 1) * bpp, r + size_t(width - 1 - i) * bpp);
        }
}

// Finds the shortest length from 2 up that divides the sequence and repeats through all of it: 1 2
// 1 2 1 2 gives 2. Without such a length the whole sequence counts as the period. A missing
// snapshot, a wrong side or an empty sequence gives 0.
int threadColorPeriod(const FabricSnapshot *snapshot, int side) {
    if (!snapshot || side < 0 || side > 1) return 0;
    const std::vector<uint8_t> &seq = snapshot->patterns[side].sequence;
    const int n = int(seq.size());
    if (n == 0) return 0;
    if (snapshot->colorCount[side] == 1) return 1;
    // The search needs a period of at least 2 that fits twice, so shorter sequences have nothing
    // to find.
    if (n < 4) return n;
    for (int p = 2; p <= n / 2; ++p) {
        // The drawing wraps the sequence at its end, so a period must divide its length: 1 2 1 2 1
        // has 5 threads and stays 5.
        if (n % p) continue;
        int i = p;
        while (i < n && seq[size_t(i)] == seq[size_t(i % p)]) ++i;
        if (i == n) return p;
    }
    return n;
}

// The length after which colours and weave start together again, 24 for 6 colours on a weave of 8.
// Above 1000 the larger of the two is taken: 40 colours on a weave of 27 would need 1080 threads,
// so 40 are drawn.
int updateFabricIconCacheEntry(int sequenceRepeat, int weaveSize) {
    const int r = lcmCapped(sequenceRepeat, weaveSize, 65533);
    const int larger = std::max(sequenceRepeat, weaveSize);
    return r > 1000 && r > larger ? larger : r;
}

int iconRepeatLength(int sequenceRepeat, int weaveSize) { return updateFabricIconCacheEntry(sequenceRepeat, weaveSize); }

// Averages all the threads that fall on each icon pixel. The column tables are worked out once,
// then each pick adds its colours to the sums of one icon row, and the last loop divides by the
// threads per cell. Row 0 of the output holds pick 0, so the caller has to turn the picture over.
// outStride counts bytes. Returns 0 without touching the output when an argument or the snapshot
// does not fit.
int shrinkFabricToIcon(uint8_t *weaveBits, int weaveStride, int repeatWidth, int repeatHeight, uint8_t *rgbOut,
                       int outStride, int iconWidth, int iconHeight, const FabricSnapshot *s,
                       const ColorEntry *colourSource, int backSide) {
    if (!weaveBits || !rgbOut || !s || repeatWidth < 1 || repeatHeight < 1 || iconWidth < 1 || iconHeight < 1)
        return 0;
    const std::vector<uint8_t> &warp = s->patterns[0].sequence;
    const std::vector<uint8_t> &weft = s->patterns[1].sequence;
    const int weaveWidth = s->weave.matrix.width, weaveHeight = s->weave.matrix.height;
    if (warp.empty() || weft.empty() || weaveWidth < 1 || weaveHeight < 1 || weaveStride < (weaveWidth + 7) / 8)
        return 0;
    const size_t pixels = size_t(iconWidth) * size_t(iconHeight);
    std::vector<uint32_t> sums(pixels * 3, 0);
    const size_t columns = size_t(repeatWidth);
    std::vector<uint8_t> warpRgb(columns * 3, 0);
    std::vector<int> colOf(columns, 0), byteOf(columns, 0);
    std::vector<uint8_t> maskOf(columns, 0);
    std::vector<int> colCount(static_cast<size_t>(iconWidth), 0), rowCount(static_cast<size_t>(iconHeight), 0);
    std::vector<uint32_t> weftCount(static_cast<size_t>(iconWidth), 0);
    for (int i = 0; i < repeatWidth; ++i) {
        // Spreads the ends evenly over the columns: with 200 ends on 50 columns, end 7 goes to 350
        // / 200 = column 1. The 64-bit product keeps long repeats from overflowing.
        const int c = int(int64_t(i) * iconWidth / repeatWidth);
        colOf[size_t(i)] = c;
        ++colCount[size_t(c)];
        const int wc = warp[size_t(i) % warp.size()];
        const ColorEntry &e = colourOf(s, colourSource, wc < 25 ? wc : 0);
        warpRgb[size_t(i) * 3] = e.screenR;
        warpRgb[size_t(i) * 3 + 1] = e.screenG;
        warpRgb[size_t(i) * 3 + 2] = e.screenB;
        const int x = i % weaveWidth;
        byteOf[size_t(i)] = x / 8;
        // The leftmost end is the highest bit of its byte: end 10 is byte 1 with mask 0x20.
        maskOf[size_t(i)] = uint8_t(0x80 >> (x % 8));
    }
    for (int j = 0; j < repeatHeight; ++j) ++rowCount[size_t(int64_t(j) * iconHeight / repeatHeight)];
    const size_t weaveBytes = size_t(weaveHeight) * size_t(weaveStride);
    // Inverting the bits in place swaps warp and weft for the back without a test per thread.
    // There must be no return between here and the second inversion, or the caller's weave would
    // stay inverted.
    if (backSide) invertBytes(weaveBits, weaveBytes);
    for (int j = 0; j < repeatHeight; ++j) {
        const int r = int(int64_t(j) * iconHeight / repeatHeight);
        uint32_t *rowSums = sums.data() + size_t(r) * size_t(iconWidth) * 3;
        const int f = weft[size_t(j) % weft.size()];
        const uint8_t *bits = weaveBits + size_t(j % weaveHeight) * size_t(weaveStride);
        if (f == 24) {
            // The colour letter y: the warp shows on both faces.
            for (int i = 0; i < repeatWidth; ++i) {
                uint32_t *p = rowSums + size_t(colOf[size_t(i)]) * 3;
                p[0] += warpRgb[size_t(i) * 3];
                p[1] += warpRgb[size_t(i) * 3 + 1];
                p[2] += warpRgb[size_t(i) * 3 + 2];
            }
            continue;
        }
        const ColorEntry &weftColour = colourOf(s, colourSource, f < 25 ? 25 + f : 0);
        // Weft threads are only counted in the loop below. A pick has a single weft colour, so one
        // multiplication per column adds them all afterwards.
        std::fill(weftCount.begin(), weftCount.end(), 0u);
        for (int i = 0; i < repeatWidth; ++i) {
            const int c = colOf[size_t(i)];
            if (bits[byteOf[size_t(i)]] & maskOf[size_t(i)]) {
                uint32_t *p = rowSums + size_t(c) * 3;
                p[0] += warpRgb[size_t(i) * 3];
                p[1] += warpRgb[size_t(i) * 3 + 1];
                p[2] += warpRgb[size_t(i) * 3 + 2];
            } else {
                ++weftCount[size_t(c)];
            }
        }
        for (int c = 0; c < iconWidth; ++c) {
            uint32_t *p = rowSums + size_t(c) * 3;
            p[0] += weftCount[size_t(c)] * weftColour.screenR;
            p[1] += weftCount[size_t(c)] * weftColour.screenG;
            p[2] += weftCount[size_t(c)] * weftColour.screenB;
        }
    }
    if (backSide) invertBytes(weaveBits, weaveBytes);
    for (int y = 0; y < iconHeight; ++y)
        for (int x = 0; x < iconWidth; ++x) {
            // Threads in this cell, for example 3 picks by 4 ends = 12. Neighbouring cells can
            // differ when the repeat does not divide evenly.
            const uint32_t n = uint32_t(rowCount[size_t(y)]) * uint32_t(colCount[size_t(x)]);
            const uint32_t *p = sums.data() + (size_t(y) * size_t(iconWidth) + size_t(x)) * 3;
            uint8_t *o = rgbOut + size_t(y) * size_t(outStride) + size_t(x) * 3;
            for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::min<uint32_t>(255, divideCell(p[k], n)));
        }
    return 1;
}

// The item's iconWidth and iconHeight come in as the largest size allowed and go out as the size
// drawn. Returns 1 when the item owns a new compressed icon and palette. Once the first check has
// passed, a return of 0 leaves both pointers null. A null colourSource means the snapshot's own
// colours.
int makeFabricIcon(FabricBrowseItem *item, FabricSnapshot *s, const ColorEntry *colourSource, int store,
                   int mirrorLeftRight, int mirrorTopBottom, int backSide) {
    if (!item || !gWeaveBits || !s) return 0;
    const int W = item->iconWidth, H = item->iconHeight;
    std::free(item->icon);
    item->icon = nullptr;
    std::free(item->palette);
    item->palette = nullptr;
    if (W == 0 || H == 0) return 0;
    const std::vector<uint8_t> &warp = s->patterns[0].sequence;
    const std::vector<uint8_t> &weft = s->patterns[1].sequence;
    const int weaveWidth = s->weave.matrix.width, weaveHeight = s->weave.matrix.height;
    // A weave or a colour sequence of size 0 has no picture.
    if (weaveWidth < 1 || weaveHeight < 1 || warp.empty() || weft.empty() ||
        gWeaveStride < (weaveWidth + 7) / 8)
        return 0;
    const int Rw = updateFabricIconCacheEntry(threadColorPeriod(s, 0), weaveWidth);
    const int Rh = updateFabricIconCacheEntry(threadColorPeriod(s, 1), weaveHeight);
    if (Rw < 1 || Rh < 1) return 0;
    // The tighter side decides, so the whole repeat fits: 200 by 100 threads in a box of 64 by 64
    // give 0.32 and a picture of 64 by 32.
    const double scale = std::min(double(H) / Rh, double(W) / Rw);
    // Adding 0.5 rounds to the nearest pixel. The lower limit matters for long, thin repeats: 4
    // threads at a scale of 0.064 round to 0 and still get one pixel.
    const int w = std::min(W, std::max(1, int(int64_t(Rw * scale + 0.5) & 0xFF)));
    const int h = std::min(H, std::max(1, int(int64_t(Rh * scale + 0.5) & 0xFF)));
    uint8_t *icon = nullptr;
    uint8_t *palette = nullptr;
    int paletteCount = 0, iw, ih;
    // A repeat that fits is drawn at one pixel per thread and not enlarged, so the icon may be
    // smaller than the box.
    if (scale >= 1) {
        // Thread by thread: pick y on icon row Rh - 1 - y.
        iw = Rw;
        ih = Rh;
        const int warpTable = warpTableSize(s), weftTable = weftTableSize(s);
        paletteCount = warpTable + weftTable;
        icon = static_cast<uint8_t *>(std::malloc(size_t(iw) * size_t(ih)));
        palette = static_cast<uint8_t *>(std::malloc(size_t(paletteCount) * 3));
        if (!icon || !palette) {
            std::free(icon);
            std::free(palette);
            return 0;
        }
        for (int y = 0; y < ih; ++y) {
            uint8_t *row = icon + size_t(ih - 1 - y) * size_t(iw);
            const uint8_t *bits = gWeaveBits + size_t(y % weaveHeight) * size_t(gWeaveStride);
            const int f = weft[size_t(y) % weft.size()];
            // The weft colours follow the warp colours in the palette: with 3 warp colours, weft
            // colour 1 becomes index 4. A colour beyond its table falls back to index 0, so no
            // pixel points past the palette.
            const uint8_t weftIndex = uint8_t(f < weftTable ? warpTable + f : 0);
            for (int x = 0; x < iw; ++x) {
                const int c = warp[size_t(x) % warp.size()];
                const int wx = x % weaveWidth;
                bool up = (bits[wx / 8] & (0x80 >> (wx % 8))) != 0;
                if (backSide) up = !up;
                row[x] = up ? uint8_t(c < warpTable ? c : 0) : weftIndex;
            }
        }
        for (int k = 0; k < paletteCount; ++k) {
            // The palette is packed but the source table is not, so palette index 4 after 3 warp
            // colours comes from entry 26.
            const ColorEntry &e = colourOf(s, colourSource, k < warpTable ? k : 25 + (k - warpTable));
            palette[k * 3] = e.screenR;
            palette[k * 3 + 1] = e.screenG;
            palette[k * 3 + 2] = e.screenB;
        }
    } else {
        iw = w;
        ih = h;
        const size_t pixels = size_t(iw) * size_t(ih);
        icon = static_cast<uint8_t *>(std::malloc(pixels));
        uint8_t *rgb = static_cast<uint8_t *>(std::malloc(pixels * 3));
        if (!icon || !rgb ||
            !shrinkFabricToIcon(gWeaveBits, gWeaveStride, Rw, Rh, rgb, iw * 3, iw, ih, s, colourSource, backSide)) {
            std::free(icon);
            std::free(rgb);
            return 0;
        }
        unsigned char quantized[256 * 3] = {};
        int count = kFabricIconColours;
        colorQuantize(rgb, iw * 3, icon, iw, iw, ih, quantized, 0, &count);
        std::free(rgb);
        // shrinkFabricToIcon put pick 0 at the top. Turning the rows over puts it at the bottom,
        // as in the thread-by-thread drawing.
        for (int i = 0; i < ih / 2; ++i)
            std::swap_ranges(icon + size_t(i) * size_t(iw), icon + size_t(i + 1) * size_t(iw),
                             icon + size_t(ih - 1 - i) * size_t(iw));
        // The item keeps the count in one byte, so 255 is the most it can hold.
        paletteCount = std::clamp(count, 1, 255);
        palette = static_cast<uint8_t *>(std::malloc(size_t(paletteCount) * 3));
        if (!palette) {
            std::free(icon);
            return 0;
        }
        std::memcpy(palette, quantized, size_t(paletteCount) * 3);
    }
    if (mirrorLeftRight || mirrorTopBottom) mirrorIcon(icon, 1, iw, ih, mirrorLeftRight, mirrorTopBottom);
    int packed = 0;
    // Only the compressed copy is kept; the plain indexes are freed whether this succeeds or not.
    uint8_t *compressed = compressIconData(icon, iw * ih, &packed);
    std::free(icon);
    if (!compressed) {
        std::free(palette);
        return 0;
    }
    item->icon = compressed;
    item->iconSize = uint16_t(packed);
    item->palette = palette;
    item->paletteCount = uint8_t(paletteCount);
    item->iconWidth = uint8_t(iw);
    item->iconHeight = uint8_t(ih);
    item->iconFormat = 1;
    // Bit 0 marks a picture given to storeFabricIcon. This one was drawn from the weave, so the
    // bit is cleared before the entry is written.
    item->flags = uint16_t(item->flags & ~1u);
    if (store && getFabricIconCacheState()) writeFabricIconCacheEntry(item);
    return 1;
}
