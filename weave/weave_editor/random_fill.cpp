/*
 * Fills the weave or its selection by comparing a random byte for each cell with a threshold.
 * randomFillOperation is the way in: 131 runs fill(), the option numbers flip a flag in randomFill
 * and adjust which controls are sensitive. fill() takes its numbers from weaveOpFields, saves an
 * undo snapshot, prepares the thresholds and then writes into the matrix of weaveState by one of
 * three paths: cell by cell, eight cells at a time, or with run counters for the float control.
 */
#include "weave_editor/random_fill.h"

#include <qbase/random.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "colour/colour_match.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"

RandomFillOptions randomFill;

namespace {

WeaveDraftState &SRandomFill() { return weaveState; }
// Does nothing while the hook is null, so the operations also run without a window.
void setSensitiveRandomFill(int slot, int on) {
    if (weaveOpsUi.setSensitive) weaveOpsUi.setSensitive(slot, on);
}
void setEntrySensitive(int entry, int on) {
    if (randomFillUi.setSpinEntrySensitive) randomFillUi.setSpinEntrySensitive(entry, on);
}

// The fill uses pixel bytes as indexes into a table of 256 thresholds, so this must hold before it
// reads the image.
bool imageIndexed() { return !designImage.pixels.empty() && designImage.imageType == 1; }

// The image's grey values are placed between s and e, so the option needs the gradient; the
// symmetric ramp excludes it.
void imageOptionSensitivity() {
    setSensitiveRandomFill(232, randomFill.gradient && imageIndexed() && !randomFill.symmetric);
}
void slopeSensitivity(int on) {
    setEntrySensitive(151, on);
    setSensitiveRandomFill(423, on);
}

// The cell rule: raised when the low 8 bits of the draw reach the threshold.
inline int raised(long draw, int threshold) { return int(draw & 0xff) >= threshold ? 1 : 0; }

// Draws are taken from the random source a row (or a chunk of one) at a time,
// in the order the cells use them.
constexpr int kDrawChunk = 4096;  // a multiple of 8: chunks start on whole bytes

// The design column of each end, from the conversion's expansion table (its
// columns spread evenly over the ends where the table is short).
std::vector<int> imageColumnsOfEnds(int ends) {
    // Must come first, as the loop below reads the table and its length.
    buildXExpansionTable();
    const int w = designImage.width;
    std::vector<int> t(size_t(std::max(ends, 0)), 0);
    for (int x = 0; x < ends; ++x) {
        // Without a table entry, 400 ends over an image 100 wide put end 10 on column 10 * 100 /
        // 400 = 2. The 64-bit product cannot overflow.
        int c = xExpansionTable && x < xExpansionLength ? xExpansionTable[x] : (w > 0 ? int(int64_t(x) * w / ends) : 0);
        t[size_t(x)] = std::clamp(c, 0, std::max(0, w - 1));
    }
    return t;
}

// The design row a pick weaves, from the conversion's pick table (rows spread
// evenly over the picks where there is none).
int imageRowOfPick(int pick) {
    const int picks = SRandomFill().picks, h = designImage.height;
    // Without a table entry, pick 30 of 200 over 50 rows takes row 30 * 50 / 200 = 7.
    int row = yExpansionTable && pick < yExpansionLength ? yExpansionTable[pick]
                                                         : (picks > 0 && h > 0 ? int(int64_t(pick) * h / picks) : 0);
    return std::clamp(row, 0, std::max(0, h - 1));
}

WeaveOpExit fill() {
    WeaveDraftState &st = SRandomFill();
    RandomFillOptions &o = randomFill;
    const int s = weaveOpFields[147], e = weaveOpFields[148];
    const int A = weaveOpFields[149], B = weaveOpFields[150], slope = weaveOpFields[151];
    const bool image = o.fromImage && o.gradient && imageIndexed();
    // Taken before the size, the shaft count or any cell changes, so that one undo covers them
    // all.
    saveUndoSnapshot();
    std::vector<int> xTable;
    int paletteThreshold[256];
    if (image) {
        // The image decides the size here: the weave takes the conversion's ends and picks, and
        // its matrix is allocated anew when they differ.
        const int E = conversionEnds(), P = conversionPicksWanted();
        if (E != st.ends || P != st.picks) {
            st.ends = E;
            st.picks = P;
            allocMatrix(&st.weave, E, P);
            weaveChanged(0);
            updateWindowTitle(nullptr, 1);
        }
        xTable = imageColumnsOfEnds(st.ends);
        const uint8_t *rgb = designImage.rgbMap;
        // One threshold per colour index, worked out once and not for each cell. The RGB map goes
        // before the colour table; an index found in neither counts as grey 0 and gets s.
        for (int c = 0; c < 256; ++c) {
            int g = 0;
            if (rgb)
                g = greyValueOfRGB(rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]);
            else if (designImage.colorTable && c < designImage.colorCount)
                g = greyValueOfRGB(designImage.colorTable[c].screenR, designImage.colorTable[c].screenG,
                                   designImage.colorTable[c].screenB);
            // Grey 0 gives s and 255 gives e. With s 40 and e 200, grey 128 gives 40 + 128 * 160 /
            // 255 = 120.
            paletteThreshold[c] = s + g * (e - s) / 255;
        }
    }
    clearThreadingRange(0, st.ends);
    // Random ends share no common interlacing, so the shaft count is set to the number of ends.
    if (st.shafts != st.ends) {
        st.shafts = st.ends;
        if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(8);
        weaveChanged(0);
    }
    // Only a selection in the weave limits the fill (not one in the lifting plan).
    const bool selection = st.weaveEditState != 0 && st.editingWeave != 0 && !image;
    int x0 = 0, y0 = 0, W = st.ends, H = st.picks;
    if (selection) {
        // A selection that reaches past the weave is cut at its edge: at x0 90 in a weave 100
        // wide, a width of 20 leaves 10.
        x0 = st.selectionRect[0];
        y0 = st.selectionRect[1];
        W = std::min(st.selectionRect[2], st.weave.width - x0);
        H = std::min(st.selectionRect[3], st.weave.height - y0);
    }
    if (W <= 0 || H <= 0) return WeaveOpExit::T;
    // Without the gradient each row keeps s. A threshold t raises 256 - t of the 256 possible
    // bytes, so 64 raises three quarters of the cells and 0 raises all.
    std::vector<int> ramp(size_t(H), s);
    // The ramp spans the H rows being filled, so in a selection it starts at the selection's first
    // pick.
    if (o.gradient)
        for (int r = 0; r < H; ++r) ramp[size_t(r)] = randomFillRamp(r, H, s, e, o.symmetric);
    const bool sheared = o.gradient && slope != 0 && !image;
    auto threshold = [&](int r, int x) {
        if (image) {
            const int row = imageRowOfPick(r), column = xTable[size_t(x)];
            return paletteThreshold[designImage.pixels[size_t(row) * size_t(designImage.bytesPerRow) + size_t(column)]];
        }
        // A slope of 45 moves the ramp by one row per end and 90 by two; the modulo brings it back
        // to the first row after H.
        if (sheared) return ramp[size_t((int64_t(r) + int64_t(x) * slope / 45) % H)];
        return ramp[size_t(r)];
    };
    long draws[kDrawChunk];
    // A selection comes this way even when the float control is on.
    if (selection || (!o.floatControl && image)) {
        // Cell by cell, each with its own threshold.
        for (int r = 0; r < H; ++r) {
            uint8_t *row = st.weave.row(y0 + r);
            for (int c0 = 0; c0 < W; c0 += kDrawChunk) {
                const int n = std::min(kDrawChunk, W - c0);
                qbase::qRandomBatch(draws, size_t(n));
                if (sheared || image)
                    for (int k = 0; k < n; ++k) setRowBit(row, x0 + c0 + k, raised(draws[k], threshold(r, c0 + k)));
                else
                    for (int k = 0; k < n; ++k) setRowBit(row, x0 + c0 + k, raised(draws[k], ramp[size_t(r)]));
            }
        }
        return WeaveOpExit::T;
    }
    if (!o.floatControl) {
        // One threshold per pick: eight cells to a byte, the leftmost end in
        // the high bit, written straight into the row.
        for (int r = 0; r < H; ++r) {
            uint8_t *row = st.weave.row(r);
            const int t = ramp[size_t(r)];
            for (int c0 = 0; c0 < W; c0 += kDrawChunk) {
                const int n = std::min(kDrawChunk, W - c0);
                qbase::qRandomBatch(draws, size_t(n));
                // c0 is a multiple of 8, so the chunk begins exactly at this byte.
                uint8_t *out = row + (c0 >> 3);
                int k = 0;
                for (; k + 8 <= n; k += 8) {
                    const long *d = draws + k;
                    out[k >> 3] = uint8_t(raised(d[0], t) << 7 | raised(d[1], t) << 6 | raised(d[2], t) << 5 |
                                          raised(d[3], t) << 4 | raised(d[4], t) << 3 | raised(d[5], t) << 2 |
                                          raised(d[6], t) << 1 | raised(d[7], t));
                }
                // The cells left over are set singly, which keeps the bits behind them as they
                // are: of 20 ends, 16 go as two bytes and 4 come here.
                for (; k < n; ++k) setRowBit(row, c0 + k, raised(draws[k], t));
            }
        }
        return WeaveOpExit::T;
    }
    // Float control over the whole weave; the first R picks are drawn twice.
    const int R = std::min(4 * B, H / 2);
    std::vector<uint8_t> last;
    std::vector<int> vertical;
    std::vector<long> rowDraws;
    try {
        // Per end, last holds the cell of the latest pick drawn and vertical the number of picks
        // that value has lasted.
        last.assign(size_t(W), 0);
        vertical.assign(size_t(W), 0);
        rowDraws.resize(size_t(std::max(A, 0)) + size_t(W));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::R;
    }
    for (int i = 0; i < H + R; ++i) {
        const int r = i % H;
        uint8_t *row = st.weave.row(r);
        // Each pick starts at a random end, so its run count does not always begin at end 0.
        const int start = int(qbase::qRandom() % W);
        int run = 0, previous = 0;
        qbase::qRandomBatch(rowDraws.data(), size_t(std::max(A + W, 0)));
        // After W cells the walk has come round; A more cells are drawn again with the run that
        // reaches them across the starting point.
        for (int k = 0; k < A + W; ++k) {
            const int x = int((int64_t(start) + k) % W);
            int v = raised(rowDraws[size_t(k)], threshold(r, x));
            int u = vertical[size_t(x)];
            bool verticalTest = true;
            if (k == 0) {
            } else if (v != previous) {
                run = 0;
            } else if (run < A) {
            } else {
                // The run has reached A, so the cell is turned: with A 3, a fourth equal cell
                // changes.
                v = !v;
                run = 0;
                if (v != last[size_t(x)]) u = 0;
                // This turn takes precedence over the column limit, since turning the cell back
                // would lengthen the run in the pick again.
                verticalTest = false;
            }
            if (verticalTest && u > 0) {
                // With B 2, a third equal cell in the column is turned. The test is >= because a
                // column passed over by the rule above may already stand beyond B.
                if (v == last[size_t(x)] && u >= B) {
                    u = 0;
                    v = !v;
                    // The turned cell may now differ from its neighbour, and then a new run starts
                    // with it.
                    if (v != previous) run = 0;
                } else if (v != last[size_t(x)]) {
                    u = 0;
                }
            }
            ++run;
            last[size_t(x)] = uint8_t(v);
            previous = v;
            vertical[size_t(x)] = u + 1;
            setRowBit(row, x, v);
        }
    }
    // Reached only after a float-controlled fill. With A 3 and B 2 the limits become 4 and 3, each
    // in two entries.
    if (o.setLimits) {
        floatLimits[0] = floatLimits[32] = A + 1;
        floatLimits[1] = floatLimits[33] = B + 1;
        refreshWeaveNumberFields();
        bindLongFloatsBothFaces(1);
    }
    return WeaveOpExit::T;
}

}  // namespace

RandomFillUi randomFillUi;

// s fades out while e fades in, in whole numbers. Four rows from 0 to 200 give 0, 50, 100 and 150,
// so the last row stays short of e.
int randomFillRamp(int r, int H, int s, int e, int symmetric) {
    if (H <= 0) return s & 0xff;
    if (!symmetric) return ((e * r) / H + ((H - 1) * s - s * r) / H) & 0xff;
    const int M = H / 2;
    if (M == 0) return s & 0xff;  // one row: the start threshold
    if (r < M) return ((e * r) / M + ((M - 1) * s - s * r) / M) & 0xff;
    // The falling half: eight rows from 0 to 200 give 0, 50, 100, 150 and then 150, 100, 50, 0.
    return ((s * r - s * M) / M + ((2 * M - 1) * e - e * r) / M) & 0xff;
}

// The option numbers flip their flag first and then derive the sensitivity from the new value. A
// number not handled here goes to weaveOperationRefusal.
WeaveOpExit randomFillOperation(Widget, int n) {
    RandomFillOptions &o = randomFill;
    switch (n) {
    case 131: return fill();
    case 132:
        o.gradient = !o.gradient;
        // Entry 148 is e, which has a use only when the threshold ramps.
        setEntrySensitive(148, o.gradient);
        slopeSensitivity(o.gradient);
        imageOptionSensitivity();
        return WeaveOpExit::R;
    case 133: o.setLimits = !o.setLimits; return WeaveOpExit::R;
    case 134:
        o.floatControl = !o.floatControl;
        // Entries 149 and 150 are the run limits A and B of the float control.
        setEntrySensitive(149, o.floatControl);
        setEntrySensitive(150, o.floatControl);
        setSensitiveRandomFill(943, o.floatControl);
        return WeaveOpExit::R;
    case 136:
        o.symmetric = !o.symmetric;
        imageOptionSensitivity();
        return WeaveOpExit::R;
    case 137:
        o.fromImage = !o.fromImage;
        // An image threshold takes no slope, so the slope needs the gradient without the image.
        slopeSensitivity(o.gradient && !o.fromImage);
        return WeaveOpExit::R;
    default: return weaveOperationRefusal(n);
    }
}
