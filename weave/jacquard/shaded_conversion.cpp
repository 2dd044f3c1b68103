// Conversion type 4: grey design colours become shades of one weave. The
// weave of the current colour (one raised point in every row) is grown point
// by point into a threshold matrix; a grey colour raises the points whose
// threshold reaches its tone. Other colours keep their own weaves.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/shaded_rgb.h"
#include "qbase/random.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

// Converts a design image into the draft weave by comparing grey pixels with a dithered matrix,
// and handles the mouse in the box where the tone curve is shaped. convertShaded has isOneUpWeave
// find the base column of each row, passes these to buildThresholdMatrix, then fills weaveState
// pick by pick. The curve handlers run as press, motion, release and share toneCurveGrabbed. They
// meet the conversion in toneCurve, whose table is rebuilt both on release and at the start of a
// conversion.
ThresholdMatrix lastThresholdMatrix;
int toneCurveGrabbed = -1;

namespace {
constexpr int kShadeUnsuitable = 583;
constexpr int kMaxShadeWeave = 399;
}  // namespace

// Counts set bits per row and per column in one pass. `base`, if given, needs room for every row;
// it is filled to the end even after a bad row, but left untouched when there is no matrix.
int isOneUpWeave(const WeaveEntry *entry, int *base) {
    if (!entry || !entry->matrix.bits) return 0;
    const BitMatrix &m = entry->matrix;
    const int w = m.width, h = m.height;
    std::vector<int> columns(size_t(std::max(w, 0)), 0);
    int ok = w > 0 && h > 0;
    for (int y = 0; y < h; ++y) {
        int n = 0, at = -1;
        for (int x = 0; x < w; ++x)
            if (getMatrixBit(&m, x, y)) {
                ++n;
                at = x;
                ++columns[size_t(x)];
            }
        if (base) base[y] = n == 1 ? at : -1;
        if (n != 1) ok = 0;
    }
    // One bit per row is not enough: a column without any would leave an end that never
    // interlaces.
    for (int c : columns)
        if (c == 0) ok = 0;
    return ok;
}

// `base` must hold a column from 0 to w - 1 for each row, as after a successful isOneUpWeave; a -1
// would write outside the tile. Each tile grows in its own random row order, so the tiles differ
// although their base points repeat.
bool buildThresholdMatrix(int w, int h, const int *base, ThresholdMatrix *out) {
    if (w < 3 || h < 1) return false;
    // For w = 8, h = 8 this gives 50 x 50 tiles and a 400 x 400 matrix.
    const int U = std::max(1, 400 / w);
    const int MW = U * w, MH = U * h;
    try {
        // Cells that the growth below doesn't reach keep 255, which leaves one such cell in each
        // tile row.
        out->cells.assign(size_t(MW) * size_t(MH), 255);
    } catch (const std::bad_alloc &) {
        return false;
    }
    out->width = MW;
    out->height = MH;
    const double points = double(w - 2) * h + 1;
    std::vector<uint8_t> visited(static_cast<size_t>(h));
    for (int ty = 0; ty < U; ++ty) {
        for (int tx = 0; tx < U; ++tx) {
            uint8_t *tile = out->cells.data() + size_t(ty) * h * MW + size_t(tx) * w;
            for (int r = 0; r < h; ++r) tile[size_t(r) * MW + size_t(base[r])] = 0;
            int n = 0;
            for (int k = 1; k <= w - 2; ++k) {
                // Columns are taken alternately right and left of the base: +1, -1, +2, -2 and so
                // on. With w = 8, k ends at 6 with -3, so the column at +4 stays 255.
                const int offset = (k + 1) / 2 * (k % 2 == 1 ? 1 : -1);
                std::fill(visited.begin(), visited.end(), 0);
                for (int i = 0; i < h; ++i) {
                    int r;
                    // Draws again until an unused row turns up, so every row gains one point
                    // before any row gains its next.
                    do {
                        r = int(qbase::qRandom() % h);
                    } while (visited[size_t(r)]);
                    visited[size_t(r)] = 1;
                    const int col = ((base[r] + w + offset) % w + w) % w;
                    // Thresholds rise with n but stay within 1 to 254, clear of the base's 0 and
                    // the untouched 255. For w = h = 8, points is 49 and the values run from 6 to
                    // 249.
                    tile[size_t(r) * MW + size_t(col)] = uint8_t(int((n + 1) / points * 253 + 1.5));
                    ++n;
                }
            }
        }
    }
    return true;
}

// Returns 1 once the weave is written, 0 otherwise. weaveFromDesign is cleared early and set again
// only on success, so a failure after that point leaves it 0.
int convertShaded() {
    DesignImage &im = designImage;
    ConversionSettings &cs = conversionSettings;
    JacquardAssignment &ja = jacquardAssignment;
    if (im.imageType == 2) return 0;
    if (!allColorsHaveWeaves(1)) {
        showJacquardMessage(kJacquardMissingWeaves);
        return 0;
    }
    // Must precede the loop that reads toneCurve.table for the palette.
    buildToneTable();
    weaveFromDesign = 0;
    const int E = xExpansionLength, P0 = yExpansionLength;
    if (!xExpansionTable || !yExpansionTable || E <= 0 || P0 <= 0 || im.pixels.empty()) return 0;

    // The shading weave, or its inverse.
    const int current = std::clamp(im.currentColor, 0, kAssignmentSlots - 1);
    WeaveEntry &shade = ja.weaveEntries[current];
    const int sw = shade.matrix.width, sh = shade.matrix.height;
    const bool sizeOk = shade.matrix.bits && sw >= 3 && sw <= kMaxShadeWeave && sh >= 1 && sh <= kMaxShadeWeave;
    std::vector<int> base(size_t(std::max(sh, 1)), -1);
    bool inverted = false;
    if (!sizeOk || !isOneUpWeave(&shade, base.data())) {
        bool ok = false;
        if (sizeOk) {
            // A weave with all but one point raised in every row qualifies through its inverse.
            // The inversion is done in place on the shared assignment entry, so every later exit
            // has to undo it.
            invertMatrixRect(&shade.matrix, 0, 0, sw, sh, 0);
            ok = isOneUpWeave(&shade, base.data()) != 0;
            if (!ok) invertMatrixRect(&shade.matrix, 0, 0, sw, sh, 0);
        }
        if (!ok) {
            showJacquardMessage(kShadeUnsuitable);
            return 0;
        }
        inverted = true;
    }
    auto undoInversion = [&] {
        if (inverted) invertMatrixRect(&shade.matrix, 0, 0, sw, sh, 0);
    };

    ThresholdMatrix tm;
    if (!buildThresholdMatrix(sw, sh, base.data(), &tm)) {
        undoInversion();
        if (jacquardLinks.showErrorMessage) jacquardLinks.showErrorMessage(kJacquardOutOfMemory);
        return 0;
    }
    // Transposes the matrix, so the shades grow along the picks instead of the ends. Width and
    // height swap, which is why MW and MH are read only afterwards.
    if (cs.shadeFlip) {
        ThresholdMatrix t;
        t.width = tm.height;
        t.height = tm.width;
        t.cells.resize(tm.cells.size());
        for (int y = 0; y < tm.height; ++y)
            for (int x = 0; x < tm.width; ++x)
                t.cells[size_t(x) * t.width + size_t(y)] = tm.cells[size_t(y) * tm.width + size_t(x)];
        tm = std::move(t);
    }
    int P = P0;
    const bool twice = cs.doubleShade != 0;
    if (twice) {
        // Rounded down to an even number, at least 2: a single output pick
        // gives a pick and its reverse (both show the first design row).
        P = std::clamp(P & ~1, 2, kJacquardWeaveMax - 1);
        im.jacquardWeaveHeight = P;
        if (jacquardLinks.showOutputPicks) jacquardLinks.showOutputPicks(P);
    }
    WeaveDraftState &st = weaveState;
    // Taken before the resize, so that undoWeave can bring the old draft back if the resize fails.
    saveUndoSnapshot();
    if (!resizeMatrix(&st.weave, E, P)) {
        undoInversion();
        undoWeave(0);
        return 0;
    }
    st.shafts = st.ends = E;
    st.picks = P;

    // Tone and greyness of each pixel value; the weave of each non-grey one.
    uint8_t tone[256], grey[256];
    const WeaveEntry *weaveOf[256];
    // Works out everything that depends on the pixel value once, so the loops below only look it
    // up. Without a palette no value counts as grey and each takes its assigned or default weave.
    for (int v = 0; v < 256; ++v) {
        grey[v] = 0;
        tone[v] = 0;
        if (DesignPalette) {
            const ColorEntry &c = DesignPalette[v];
            grey[v] = c.screenR == c.screenG && c.screenG == c.screenB;
            tone[v] = toneCurve.table[(c.screenR + c.screenG + c.screenB) / 3];
        }
        const int position = ja.colorSlot[v];
        const WeaveEntry *e = position < kAssignmentSlots ? &ja.weaveEntries[position] : nullptr;
        if (!e || !e->matrix.bits || e->matrix.width <= 0 || e->matrix.height <= 0) e = &defaultWeaveEntry();
        weaveOf[v] = e;
    }
    const int MW = tm.width, MH = tm.height;
    const int half = (sw + 1) / 2;
    std::vector<int> column(static_cast<size_t>(E));
    // End 0 starts half a weave repeat into the matrix: column 4 for sw = 8.
    for (int j = 0; j < E; ++j) column[size_t(j)] = (half + j) % MW;
    const size_t rowBytes = size_t(E + 7) / 8;
    std::vector<uint8_t> out(rowBytes);
    std::vector<uint8_t> pixel(static_cast<size_t>(E));
    auto fetchRow = [&](int designRow) {
        const uint8_t *src = im.pixels.data() + size_t(designRow) * size_t(im.bytesPerRow);
        for (int j = 0; j < E; ++j) pixel[size_t(j)] = src[xExpansionTable[j]];
    };
    // With doubled picks this pass fills the even ones only, and i / 2 keeps the matrix rows
    // consecutive.
    const int step = twice ? 2 : 1;
    for (int i = 0; i < P; i += step) {
        fetchRow(yExpansionTable[i]);
        const uint8_t *mrow = tm.cells.data() + size_t((twice ? i / 2 : i) % MH) * size_t(MW);
        std::fill(out.begin(), out.end(), 0);
        for (int j = 0; j < E; ++j) {
            const uint8_t p = pixel[size_t(j)];
            int raise;
            if (grey[p]) {
                const uint8_t v = mrow[column[size_t(j)]];
                // Base cells (0) are never raised and cells of 255 always are. With sw = 8 and no
                // flip, tone 255 raises one end in 8 and tone 0 raises seven.
                raise = v != 0 && v >= tone[p];
            } else {
                const WeaveEntry &e = *weaveOf[p];
                const int x = e.columnList ? e.columnList[j] % e.matrix.width : j % e.matrix.width;
                raise = getMatrixBit(&e.matrix, x, i % e.matrix.height);
            }
            // Ends are packed from the high bit down: end 10 is mask 0x20 in byte 1.
            if (raise) out[size_t(j) >> 3] |= uint8_t(0x80 >> (j & 7));
        }
        std::memcpy(st.weave.row(i), out.data(), rowBytes);
    }
    if (twice) {
        const int off = cs.doubleOffset;
        for (int j = 0; j < E; ++j) column[size_t(j)] = (half + off + j) % MW;
        for (int p = 1; p < P; p += 2) {
            // An odd pick reuses the design row and matrix row of the pick before it.
            fetchRow(yExpansionTable[p - 1]);
            const uint8_t *mrow = tm.cells.data() + size_t(((p - 1) / 2) % MH) * size_t(MW);
            std::fill(out.begin(), out.end(), 0);
            for (int j = 0; j < E; ++j) {
                const uint8_t px = pixel[size_t(j)];
                int raise;
                if (grey[px]) {
                    const uint8_t v = mrow[column[size_t(j)]];
                    // The exact negation of the test for even picks, so with doubleOffset 0 the
                    // grey areas of the two picks complement each other.
                    raise = v == 0 || v < tone[px];
                } else {
                    const WeaveEntry &e = *weaveOf[px];
                    raise = !getMatrixBit(&e.matrix, (j + off) % e.matrix.width, p % e.matrix.height);
                }
                if (raise) out[size_t(j) >> 3] |= uint8_t(0x80 >> (j & 7));
            }
            std::memcpy(st.weave.row(p), out.data(), rowBytes);
        }
        runWeaveOperation(jacquardLinks.mainWindow, "75");
    }
    if (inverted) {
        // Gives the assignment its weave back, then inverts the result, so grey areas again match
        // the weave as assigned: with sw = 8 and no flip, tone 255 now raises seven ends in 8.
        undoInversion();
        invertMatrixRect(&st.weave, 0, 0, E, P, 0);
    }
    // Kept as used, thus transposed if shadeFlip was set; tm is empty from here on.
    lastThresholdMatrix = std::move(tm);
    if (cs.selvedgeWidth != 0) addSelvedges(0);
    weaveFromDesign = 1;
    return 1;
}

// ---- the tone-curve box ------------------------------------------------------------

int curveBoxPress(int px, int py) {
    ToneCurve &t = toneCurve;
    const double f = t.boxSize / 256.0;
    toneCurveGrabbed = -1;
    for (int i = 1; i <= 2; ++i) {
        const int x = int(t.x[i] * f), y = int((255 - t.y[i]) * f);
        const int dx = px - x, dy = py - y;
        // Catches presses within about 4.5 pixels; where both points are in reach, point 1 wins.
        if (dx * dx + dy * dy <= 20) {
            toneCurveGrabbed = i;
            t.currentPoint = i;
            break;
        }
    }
    if (toneCurveGrabbed >= 0 && designCommandHooks.drawToneCurve) designCommandHooks.drawToneCurve();
    return toneCurveGrabbed;
}

// Maps the pointer back to curve coordinates. Positions outside the curve are ignored without a
// redraw, while a refused crossing still redraws. The tone table stays as it was until release.
bool curveBoxMotion(int px, int py) {
    ToneCurve &t = toneCurve;
    if (toneCurveGrabbed < 0 || t.boxSize <= 0) return false;
    const int x = px * 256 / t.boxSize;
    const int y = 255 - py * 256 / t.boxSize;
    if (x < 0 || x > 255 || y < 0 || y > 255) return false;
    bool moved = false;
    // Point 1 must stay strictly left of and below point 2, which keeps the curve's points in
    // order.
    if (toneCurveGrabbed == 1 && x < t.x[2] && y < t.y[2]) {
        t.x[1] = x;
        // The end point shares the height of its neighbour, so the curve is level from point 0 to
        // point 1.
        t.y[1] = t.y[0] = y;
        moved = true;
    } else if (toneCurveGrabbed == 2 && x > t.x[1] && y > t.y[1]) {
        t.x[2] = x;
        t.y[2] = t.y[3] = y;
        moved = true;
    }
    if (designCommandHooks.drawToneCurve) designCommandHooks.drawToneCurve();
    return moved;
}

// Ends the drag even if nothing was grabbed; the table is rebuilt before the controls are updated.
void curveBoxRelease() {
    toneCurveGrabbed = -1;
    if (designCommandHooks.drawToneCurve) designCommandHooks.drawToneCurve();
    buildToneTable();
    updateConversionControls();
}
