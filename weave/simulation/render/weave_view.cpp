// The weave view: one cell per warp end and pick in the thread colours,
// enlarged with a rounded shading or reduced by averaging, in colour or in
// black and white, with cut floats and the second matrix's marks.
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "simulation/render/float_tables.h"
#include "simulation/render/geometry.h"
#include "simulation/render/render_parts.h"
#include "simulation/render/renderer.h"
#include "simulation/view/view_state.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

#include <algorithm>
#include <cstring>

namespace {

// Weights of each phase of a cell of 2..20 pixels: three digits per phase,
// first edge row, main row, second edge row (they add up to 4).
const char *const kMixWeights[19] = {
    "400004",  // 2
    "400040004",  // 3
    "400130031004",  // 4
    "400220040022004",  // 5
    "400220040040022004",  // 6
    "400310130040031013004",  // 7
    "400310130040040031013004",  // 8
    "400310220130040031022013004",  // 9
    "400310220130040040031022013004",  // 10
    "400310310220130040031022013013004",  // 11
    "400310310220130040040031022013013004",  // 12
    "400400310310220130040031022013013004004",  // 13
    "400400310310220130040040031022013013004004",  // 14
    "400400310310220220130040031022022013013004004",  // 15
    "400400310310220220130040040031022022013013004004",  // 16
    "400400310310220220130040040040031022022013013004004",  // 17
    "400400310310220220130130040040031031022022013013004004",  // 18
    "400400310310220220130130040040040031031022022013013004004",  // 19
    "400400310310220220130130040040040040031031022022013013004004",  // 20
};

// Colour of one output pixel in two forms: the channels serve outputs of two bytes and up, the
// index serves one-byte output. Mixing changes the channels alone, so the two may differ for a
// shaded pixel.
struct Rgb {
    int r = 0, g = 0, b = 0;
    uint32_t pixel = 0;  // palette index for 1-byte output
};

// Rounds towards minus infinity for positive b, where plain division would round towards zero.
// Pixel -1 at zoom 4 gives -((1 + 3) / 4) = -1, so it falls in the cell before the origin and not
// in cell 0.
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Reads the three digits of one phase from the string of its period. Period 4, phase 1 starts at
// character 3 and gives 1, 3, 0. Outside 2..20 pixels or outside the cell it returns false and
// leaves w unset, so callers must test the result first.
bool mixWeights(int period, int phase, int w[3]) {
    if (period < 2 || period > 20 || phase < 0 || phase >= period) return false;
    const char *s = kMixWeights[period - 2] + 3 * phase;
    for (int i = 0; i < 3; ++i) w[i] = s[i] - '0';
    return true;
}

// Fills a rectangle of the picture whose top left corner is (x, y). Picture rows count from the
// top but picks count from the bottom, hence pictureHeight in the row sums. Negative zooms average
// cells and return early; the others work out each column once and then paint row by row.
void renderWeaveView(uint8_t *destination, int bytesPerRow, int bytesPerPixel, int x, int y, int width, int rows,
                     int pictureHeight, int printColours) {
    // Zoom 0 counts as 1, because z divides the pixel positions below.
    const int z = viewZoom == 0 ? 1 : viewZoom;
    const int o = viewThreadOffset;
    const bool bw = !colouredWeaveFlag;
    const BitMatrix &weave = weaveState.weave;
    // Limiting the repeat to the matrix keeps wrapped cells inside its bits, and the minimum of 1
    // keeps the modulo from dividing by zero.
    const int ends = std::max(1, std::min(weaveState.ends, weave.width));
    const int picks = std::max(1, std::min(weaveState.picks, weave.height));
    // The offset is taken off at both sides: thread numbers start at -o, and those below 0 or from
    // the range upwards lie in the margin.
    const int warpRange = simulationExtent(0) - 2 * o, weftRange = simulationExtent(1) - 2 * o;
    const ColorEntry *table = ThreadColorTable;
    auto entry = [&](int slot) {
        Rgb c;
        if (!table) return c;
        const ColorEntry &e = table[slot];
        c.r = printColours ? e.printR : e.screenR;
        c.g = printColours ? e.printG : e.screenG;
        c.b = printColours ? e.printB : e.screenB;
        c.pixel = e.pixel;
        return c;
    };
    // Fetches the palette index too, so that one-byte output can show the greys.
    auto grey = [&](int v) {
        Rgb c;
        c.r = c.g = c.b = v;
        c.pixel = colorPixelOfRGB(v, v, v);
        return c;
    };
    // Colour of thread colour k at phase ph of a cell (warp: edges rows 1, 2;
    // weft: rows 2, 1).
    const bool mix = z >= 2 && (colouredWeaveFlag || weavePlanViewFlag);
    // The weights add up to 4, so the shift by 2 gives the mean. With weights 1, 3, 0, an edge of
    // 200 and a main value of 100 give (200 + 300) >> 2 = 125. Without mixing the main colour is
    // used flat.
    auto shaded = [&](int k, int ph, bool warp) {
        if (k == kBackgroundSlot) return entry(kBackgroundSlot);
        int w[3];
        if (!mix || !mixWeights(z, ph, w)) return entry(threadColorSlot(0, 0, 0, k));
        const Rgb main = entry(threadColorSlot(0, 0, 0, k));
        const Rgb e1 = entry(threadColorSlot(0, 0, warp ? 1 : 2, k)), e2 = entry(threadColorSlot(0, 0, warp ? 2 : 1, k));
        // Starting from the main colour keeps its palette index, which cannot be averaged as the
        // channels are.
        Rgb c = main;
        c.r = (w[0] * e1.r + w[1] * main.r + w[2] * e2.r) >> 2;
        c.g = (w[0] * e1.g + w[1] * main.g + w[2] * e2.g) >> 2;
        c.b = (w[0] * e1.b + w[1] * main.b + w[2] * e2.b) >> 2;
        return c;
    };
    auto put = [&](uint8_t *p, const Rgb &c) {
        switch (bytesPerPixel) {
        case 1: p[0] = uint8_t(c.pixel); break;
        case 2: {
            // Packs 5, 6 and 5 bits with red on top: 255, 128, 0 becomes 31 << 11 | 32 << 5 =
            // 64512.
            const uint16_t v = uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
            std::memcpy(p, &v, 2);
            break;
        }
        case 3: p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b); break;
        default: {
            const uint32_t v = uint32_t(c.r & 255) << 16 | uint32_t(c.g & 255) << 8 | uint32_t(c.b & 255);
            // Copying the bytes avoids an unaligned write, as the row address need not be a
            // multiple of 4.
            std::memcpy(p, &v, 4);
        }
        }
    };
    auto warpColour = [&](int p) {
        return p < 0 || p >= warpRange ? kBackgroundSlot : std::min<int>(weaveState.warpThreadColors[size_t(p) % 65535], 49);
    };
    auto weftColour = [&](int q) { return std::min<int>(weaveState.weftThreadColors[size_t(q) % 65535], 49); };
    const RenderTables &rt = renderTables;
    // The second modulo brings negative threads into the repeat: thread -1 with 8 ends gives
    // column 7.
    auto cellColumn = [&](int64_t p) { return int(((p % ends) + ends) % ends); };
    auto up = [&](int cc, int qm) {
        return (weave.bits[int64_t(qm) * weave.bytesPerRow + rt.cellColumnByte[cc]] & rt.cellColumnMask[cc]) != 0;
    };
    const BitMatrix *cw = cutMask(0), *cf = cutMask(1);
    const int cutType = fabricProperties.coupeSim ? fabricProperties.coupeTypeSim & 3 : 0;
    const bool cuts = cutType && ((cw && cw->bits) || (cf && cf->bits));
    // Turns the byte and mask of a column back into its number: byte 1 with mask 0x20 gives 8 + 2
    // = 10. The mask must not be zero, since the bit count is undefined then. Cells beyond the cut
    // matrix count as uncut.
    auto cutAt = [&](const BitMatrix *m, int cc, int qm) {
        if (!m || !m->bits) return false;
        const int col = rt.cellColumnByte[cc] * 8 + __builtin_clz(uint32_t(rt.cellColumnMask[cc]) << 24);
        return col < m->width && qm < m->height && getMatrixBit(m, col, qm);
    };
    // What a cell shows: 0 warp, 1 weft, 2 background.
    auto shows = [&](int cc, int qm) {
        const bool u = up(cc, qm);
        // With type 1 a cut warp float uncovers the weft; with type 2 a cut weft float uncovers
        // the warp.
        if (!cuts) return u ? 0 : 1;
        const bool wc = cutAt(cw, cc, qm), fc = cutAt(cf, cc, qm);
        switch (cutType) {
        case 1: return u && !wc ? 0 : 1;
        case 2: return u || fc ? 0 : 1;
        // Both systems may be cut here: the top thread shows unless cut, then the one below it,
        // and the background when both are cut.
        default:
            if (u) return !wc ? 0 : fc ? 2 : 1;
            return !fc ? 1 : wc ? 2 : 0;
        }
    };
    // Marker levels for the second matrix.
    Rgb markDark, markNegative;
    const bool marks = secondMatrixOn && secondWeaveMatrix.bits;
    if (marks) {
        // setMarkerColor works on the shared marker colour, so it is saved and put back once both
        // levels have been read.
        const ColorEntry saved = markerColor;
        setMarkerColor(1);
        markDark.r = markerColor.screenR, markDark.g = markerColor.screenG, markDark.b = markerColor.screenB;
        markDark.pixel = markerColor.pixel;
        setMarkerColor(-1);
        markNegative.r = markerColor.screenR, markNegative.g = markerColor.screenG, markNegative.b = markerColor.screenB;
        markNegative.pixel = markerColor.pixel;
        markerColor = saved;
    }
    auto marked = [&](int cc, int qm) {
        const int col = rt.cellColumnByte[cc] * 8 + __builtin_clz(uint32_t(rt.cellColumnMask[cc]) << 24);
        return col < secondWeaveMatrix.width && qm < secondWeaveMatrix.height && getMatrixBit(&secondWeaveMatrix, col, qm);
    };

    if (z <= -1) {
        // Reduction: each pixel averages n x n cells.
        const int n = -z;
        // Fixed-point 1/n^2 with 20 fraction bits. The result is cut off, not rounded: for n = 3
        // the scale is 116508, and nine cells of 255 come out as 254.
        const int64_t scale = (int64_t(1) << 20) / (int64_t(n) * n);
        // Black and white: the weft-up cells give the grey, 255 x 2^20 / n^2 each.
        const int64_t greyScale = (int64_t(255) << 20) / (int64_t(n) * n);
        for (int ry = rows - 1; ry >= 0; --ry) {
            uint8_t *line = destination + int64_t(ry) * bytesPerRow;
            const int R = y + ry;
            for (int cx = 0; cx < width; ++cx) {
                uint8_t *px = line + int64_t(cx) * bytesPerPixel;
                if (bytesPerPixel == 1) {
                    px[0] = 254;
                    continue;
                }
                int64_t sum[3] = {0, 0, 0};
                int64_t weftCells = 0;
                for (int j = 0; j < n; ++j) {
                    // The bottom picture row takes picks 0 to n - 1 when the offset is 0, and each
                    // row above takes the next n.
                    const int64_t q = (int64_t(pictureHeight) - R - 1) * n + j - o;
                    const int qm = int(((q % picks) + picks) % picks);
                    const int fk = q >= 0 && q < weftRange ? weftColour(int(q)) : -1;
                    for (int i = 0; i < n; ++i) {
                        const int64_t p = (int64_t(x) + cx) * n + i - o;
                        const int cc = cellColumn(p);
                        // Outside the weft, or for weft colour 49, nothing crosses the warp, so
                        // the weave is not consulted.
                        int what = fk == 49 || fk < 0 ? 0 : shows(cc, qm);
                        Rgb c;
                        if (what == 0) {
                            // Clamping before the narrowing keeps a far position from wrapping to
                            // a valid thread; -1 gives the background.
                            const int wk = warpColour(int(std::clamp<int64_t>(p, -1, 65535)));
                            c = entry(wk == kBackgroundSlot ? kBackgroundSlot : threadColorSlot(0, 0, 0, wk));
                        } else if (what == 1) {
                            ++weftCells;
                            c = entry(threadColorSlot(0, 0, 0, fk));
                        } else {
                            c = entry(kBackgroundSlot);
                        }
                        sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
                    }
                }
                Rgb out;
                if (bw) {
                    // Warp and background cells both count as black. Two weft cells of four give
                    // 127.
                    out = grey(int((weftCells * greyScale) >> 20));
                } else {
                    out.r = int((sum[0] * scale) >> 20);
                    out.g = int((sum[1] * scale) >> 20);
                    out.b = int((sum[2] * scale) >> 20);
                }
                put(px, out);
            }
        }
        return;
    }

    // Columns: the colour of each column's thread, its warp-up pixel, its cell.
    std::vector<Rgb> columnColour(static_cast<size_t>(width)), warpUp(static_cast<size_t>(width));
    std::vector<int> cell(static_cast<size_t>(width)), thread(static_cast<size_t>(width));
    for (int cx = 0; cx < width; ++cx) {
        const int64_t X = int64_t(x) + cx;
        // At zoom 4 with offset 1, pixel 5 is phase 1 of thread 0, while pixel 3 belongs to thread
        // -1 in the margin.
        const int p = int(floorDiv(X, z) - o);
        const int ph = int(((X % z) + z) % z);
        const int k = warpColour(p);
        columnColour[size_t(cx)] = shaded(k, ph, true);
        if (bw) {
            // Warp greys stay between 0 and 40. At zoom 4 the phases give 20, 35, 30 and 0.
            int w[3];
            if (p < 0 || p >= warpRange)
                warpUp[size_t(cx)] = columnColour[size_t(cx)];
            else if (mix && mixWeights(z, ph, w))
                warpUp[size_t(cx)] = grey(10 * w[1] + 5 * w[0]);
            else
                warpUp[size_t(cx)] = grey(0);
        } else {
            warpUp[size_t(cx)] = columnColour[size_t(cx)];
        }
        // Wrapped even for margin threads, so the column tables can be indexed without a further
        // check.
        cell[size_t(cx)] = cellColumn(p);
        thread[size_t(cx)] = p;
    }
    // Rows from the bottom of the rectangle upwards.
    for (int ry = rows - 1; ry >= 0; --ry) {
        uint8_t *line = destination + int64_t(ry) * bytesPerRow;
        const int R = y + ry;
        const int64_t pos = int64_t(pictureHeight) - R - 1;
        const int q = int(floorDiv(pos, z) - o);
        const int ph = int(((pos % z) + z) % z);
        // Above and below the weft the bare warp shows, in its thread colours even in black and
        // white.
        if (q < 0 || q >= weftRange) {
            for (int cx = 0; cx < width; ++cx) put(line + int64_t(cx) * bytesPerPixel, columnColour[size_t(cx)]);
            continue;
        }
        const int fk = weftColour(q);
        // Weft colour 49 fills the whole row with one byte value, margins included. With three or
        // four bytes a pixel each channel becomes 128.
        if (fk == 49) {
            if (bytesPerPixel == 1 && bw)
                std::memset(line, 253, size_t(width));
            else
                std::memset(line, 128, size_t(width) * size_t(bytesPerPixel));
            continue;
        }
        Rgb weftPixel;
        if (bw) {
            // Weft greys run from 215 to 255, well clear of the warp's. At zoom 4 the phases give
            // 255, 240, 230 and 215.
            int w[3];
            if (mix && mixWeights(z, ph, w))
                weftPixel = grey((215 * w[2] + 235 * w[1] + 255 * w[0]) >> 2);
            else
                weftPixel = grey(z < 2 ? 235 : 255);
        } else {
            weftPixel = shaded(fk, ph, false);
        }
        const int qm = q % picks;
        for (int cx = 0; cx < width; ++cx) {
            const int cc = cell[size_t(cx)];
            const bool inWarp = thread[size_t(cx)] >= 0 && thread[size_t(cx)] < warpRange;
            Rgb c;
            // In black and white the side margins stay background. In colour the weft runs on
            // through them, following the wrapped weave.
            if (bw && !inWarp) {
                c = columnColour[size_t(cx)];
            } else {
                const int what = shows(cc, qm);
                c = what == 0 ? warpUp[size_t(cx)] : what == 1 ? weftPixel : entry(kBackgroundSlot);
                // A mark replaces the shaded colour over the whole cell; its level tells whether
                // the warp is up in the first weave.
                if (marks && inWarp && marked(cc, qm)) c = up(cc, qm) ? markDark : markNegative;
            }
            put(line + int64_t(cx) * bytesPerPixel, c);
        }
    }
}
