/*
 * Reads and rewrites the part of the weave where one warp layer crosses one weft layer, with the
 * selected layers in doubleLayout saying which part that is. An edit usually runs as a round trip:
 * extractLayerCell packs the cell into a small matrix, the matrix is changed, and storeLayerCell
 * tiles it back over the same threads. Since the cell is passed through selectedLayer and not as
 * an argument, code that walks several cells sets that shared state before it extracts or stores.
 * The undo snapshot has to come before the first store, and the view refresh after the last.
 */
#include "weave_editor/layer_cells.h"

#include <algorithm>
#include <vector>

#include "fabric/fabric_state.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_state.h"

int doubleLayoutInteractive = 0;
void (*layerSizeChange)(const char *) = nullptr;
namespace {
// Static storage behind layerWeaveEntry, so the pointer is valid without any allocation.
WeaveEntry layerEntry;
}
WeaveEntry *layerWeaveEntry = &layerEntry;

namespace {

// The threads of layer `layer` of a side, in position order.
std::vector<int> threadsOfLayer(int side, int layer, int threads) {
    // With one layer, or a layout that holds no positions yet, the threads are simply 0 to threads
    // - 1. Otherwise the layer's run in positionThread is read, starting at firstPosition and
    // threadCount long.
    const DoubleLayoutSide &d = doubleLayout.side[side];
    std::vector<int> out;
    if (d.layers <= 1 || d.positionThread.empty()) {
        out.resize(size_t(std::max(0, threads)));
        for (int i = 0; i < threads; ++i) out[size_t(i)] = i;
        return out;
    }
    // A selected layer left over from a layout with more layers is pulled back into range before
    // it indexes the arrays.
    layer = std::clamp(layer, 0, d.layers - 1);
    const int first = d.firstPosition[layer];
    for (int k = 0; k < d.threadCount[layer]; ++k) {
        const int t = d.positionThread[size_t(first + k)];
        // The layout may name threads past the weave's present size; dropping them keeps later
        // matrix accesses inside the weave.
        if (t < threads) out.push_back(t);
    }
    return out;
}

struct Cell {
    std::vector<int> ends, picks;
};

// Side 0 supplies the ends and side 1 the picks. Column k of an extracted cell is weave end
// ends[k], and row j is weave pick picks[j]; extracting and storing both rely on this mapping.
Cell selectedCell(const BitMatrix *weave) {
    Cell c;
    c.ends = threadsOfLayer(0, doubleLayout.side[0].selectedLayer, weave->width);
    c.picks = threadsOfLayer(1, doubleLayout.side[1].selectedLayer, weave->height);
    return c;
}

void floatStatisticsIfMarked() {
    if (showFloatMarks) computeFloatHistogram();
}

void leaveEditState() {
    setWeaveEditState(0);
}

// Visits the cells of the selection, selecting each in turn.
template <class F>
bool forEachSelectedCell(F f) {
    // In mode 1 the selected warp layer is paired with every weft layer, in mode 2 the selected
    // weft layer with every warp layer, and otherwise f runs once on the cell as selected. A false
    // from f ends the walk. The walked side's selectedLayer is not put back, so it stays at the
    // last layer visited.
    DoubleLayoutState &st = doubleLayout;
    const int warpLayers = st.side[0].layers, weftLayers = st.side[1].layers;
    switch (st.selectionMode) {
    case 1:
        for (int w = 0; w < weftLayers; ++w) {
            st.side[1].selectedLayer = w;
            if (!f()) return false;
        }
        return true;
    case 2:
        for (int k = 0; k < warpLayers; ++k) {
            st.side[0].selectedLayer = k;
            if (!f()) return false;
        }
        return true;
    default: return f();
    }
}

}  // namespace

int extractLayerCell(const BitMatrix *weave, BitMatrix *layer) {
    if (!weave || !layer || !weave->bits) return 0;
    const Cell c = selectedCell(weave);
    if (!allocMatrix(layer, int(c.ends.size()), int(c.picks.size()))) return 0;
    // A single warp layer means the ends are 0 to width - 1 in order, so rows can be copied as
    // bytes instead of bit by bit. The last byte is masked afterwards: at width 10, 0xff00 >> 2
    // leaves 0xc0, the two leftmost bits.
    const bool wholeRows = doubleLayout.side[0].layers <= 1;
    for (size_t j = 0; j < c.picks.size(); ++j) {
        const uint8_t *src = weave->row(c.picks[j]);
        uint8_t *dst = layer->row(int(j));
        if (wholeRows) {
            std::copy(src, src + layer->bytesPerRow, dst);
            continue;
        }
        for (size_t k = 0; k < c.ends.size(); ++k)
            if (getRowBit(src, c.ends[k])) setRowBit(dst, int(k), 1);
    }
    // Whole rows may carry bits past the width: keep the cell clean.
    if (wholeRows && layer->width & 7)
        for (int j = 0; j < layer->height; ++j) layer->row(j)[layer->width >> 3] &= uint8_t(0xff00 >> (layer->width & 7));
    return 1;
}

void storeLayerCell(const BitMatrix *layer, BitMatrix *weave) {
    if (!layer || !weave || !weave->bits || !layer->bits || layer->width <= 0 || layer->height <= 0) return;
    // Asked before the first bit is written, because the store itself changes the weave that is
    // compared with the draft.
    const bool consistent = checkDraftConsistency(-1) != 0;
    const Cell c = selectedCell(weave);
    const int W = int(c.ends.size()), H = int(c.picks.size());
    const int w = layer->width, h = layer->height;
    // Too large a layer only rings the bell; the loops below run over the cell's size, so the
    // surplus rows and columns are never read.
    if (w > W || h > H) beep();
    for (int j = 0; j < H; ++j) {
        const uint8_t *src = layer->row(j % h);
        uint8_t *dst = weave->row(c.picks[size_t(j)]);
        // The remainders tile the layer: with a layer 2 wide, cell columns 0 to 4 take layer
        // columns 0, 1, 0, 1, 0.
        for (int k = 0; k < W; ++k) setRowBit(dst, c.ends[size_t(k)], getRowBit(src, k % w));
    }
    // A draft that did not match beforehand is left alone, and only the weave has changed.
    if (!consistent) return;
    // Keep the draft: each shaft takes the column of its first end in the
    // layer, and every end on it follows.
    WeaveDraftState &st = weaveState;
    // Marks shafts already handled, so the first end of the cell on a shaft decides for the whole
    // shaft. If ends 0 and 4 share one, end 4 takes end 0's column and is skipped when its own
    // turn comes.
    std::vector<uint8_t> done(kMaxShafts, 0);
    for (int e : c.ends) {
        const int shaft = st.threading[size_t(e)];
        // Ends without a usable shaft, or with one beyond the lifting plan's width, keep the bits
        // just stored.
        if (shaft < 0 || shaft >= kMaxShafts || shaft >= st.liftingPlan.width || done[size_t(shaft)]) continue;
        done[size_t(shaft)] = 1;
        for (int p = 0; p < std::min(weave->height, st.liftingPlan.height); ++p)
            setMatrixBit(&st.liftingPlan, shaft, p, getMatrixBit(weave, e, p));
        // Runs over all ends of the weave, not just the cell's, because an end in another layer
        // can hang on the same shaft. Whole columns are copied, so this step can change threads
        // outside the selected cell.
        for (int o = 0; o < weave->width; ++o)
            if (o != e && st.threading[size_t(o)] == shaft)
                for (int p = 0; p < weave->height; ++p) setMatrixBit(weave, o, p, getMatrixBit(weave, e, p));
    }
}

void loadWeaveIntoLayer(WeaveEntry *entry, BitMatrix *weave) {
    if (entry) storeLayerCell(&entry->matrix, weave);
}

namespace {

void endLayerChange() {
    floatStatisticsIfMarked();
    refreshViewsAfterWeaveChange();
}

// Common body of copying and swapping. In mode 1 the weft arguments do not choose the cells, since
// the warp layers are paired across every weft layer; mode 2 does the same with the sides
// exchanged. Requests that would pair a cell with itself return before an undo snapshot is taken.
void pairCells(int fromWarp, int fromWeft, int toWarp, int toWeft, bool swap) {
    DoubleLayoutState &st = doubleLayout;
    const int mode = st.selectionMode;
    if (fromWarp == toWarp && fromWeft == toWeft) return;
    if (mode == 1 && fromWarp == toWarp) return;
    if (mode == 2 && fromWeft == toWeft) return;
    saveUndoSnapshot();
    WeaveDraftState &ws = weaveState;
    BitMatrix other;
    // Handles one pair of cells by pointing the selection at the source, then at the target. The
    // two may differ in size, in which case storeLayerCell repeats or cuts.
    auto one = [&](int fa, int fb, int ta, int tb) {
        st.side[0].selectedLayer = fa;
        st.side[1].selectedLayer = fb;
        if (!extractLayerCell(&ws.weave, &ws.weaveClipboard)) return;
        st.side[0].selectedLayer = ta;
        st.side[1].selectedLayer = tb;
        // The target has to be read before the next store overwrites it; its content then goes to
        // the source cell.
        if (swap && !extractLayerCell(&ws.weave, &other)) return;
        storeLayerCell(&ws.weaveClipboard, &ws.weave);
        if (swap) {
            st.side[0].selectedLayer = fa;
            st.side[1].selectedLayer = fb;
            storeLayerCell(&other, &ws.weave);
        }
    };
    if (mode == 1) {
        for (int w = 0; w < st.side[1].layers; ++w) one(fromWarp, w, toWarp, w);
    } else if (mode == 2) {
        for (int k = 0; k < st.side[0].layers; ++k) one(k, fromWeft, k, toWeft);
    } else {
        one(fromWarp, fromWeft, toWarp, toWeft);
    }
    // The selection ends on the target layers, whatever the loops above left in it.
    st.side[0].selectedLayer = toWarp;
    st.side[1].selectedLayer = toWeft;
    weaveChangedFlag = 1;
    endLayerChange();
}

}  // namespace

void copyLayerCells(int fromWarp, int fromWeft, int toWarp, int toWeft) {
    pairCells(fromWarp, fromWeft, toWarp, toWeft, false);
}

void swapLayerCells(int fromWarp, int fromWeft, int toWarp, int toWeft) {
    pairCells(fromWarp, fromWeft, toWarp, toWeft, true);
}

// Changes the cell in place without altering its size. A false result tells
// applyDoubleWeaveOperation not to store the cell.
bool transformLayerCell(BitMatrix *m, int n) {
    const int w = m->width, h = m->height;
    if (!m->bits || w <= 0 || h <= 0) return false;
    switch (n) {
    case 1: invertMatrixRect(m, 0, 0, w, h, 0); return true;
    case 2: clearMatrixRect(m, 0, 0, w, h); return true;
    case 3:
    case 4:
        // A cell one column wide has nothing to roll, yet still counts as done.
        if (w > 1) rollMatrixColumns(m, n == 3 ? 1 : -1, 0);
        return true;
    case 5: rollMatrixRows(m, -1, 0); return true;
    case 6: rollMatrixRows(m, 1, 0); return true;
    case 7: flipMatrixRectVertical(m, 0, 0, w, h, 0); return true;
    case 8: flipMatrixRectHorizontal(m, 0, 0, w, h, 0); return true;
    case 9:
    case 10:
    case 11:
    case 12: skewMatrixRect(m, n - 9, 0, 0, w, h); return true;
    case 15:
    case 16: resizeRowRuns(m, 0, 0, w, h, 0, n == 15, 0); return true;
    case 17:
    // Doubles columns (17) or rows (18) within the same size, so the far half drops out: at width
    // 4, the new columns are old 0, 0, 1, 1. The copy is needed because the source is still being
    // read while the result is written.
    case 18: {
        BitMatrix copy;
        if (!allocMatrix(&copy, w, h)) return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setMatrixBit(&copy, x, y, n == 17 ? getMatrixBit(m, x / 2, y) : getMatrixBit(m, x, y / 2));
        swapMatrices(m, &copy);
        return true;
    }
    case 21: toggleRectDiagonal(m, 0, 0, w, h, 0); return true;
    case 22: {
        // Transposing exchanges width and height, so only a square cell keeps its size.
        if (w != h) {
            beep();
            return false;
        }
        BitMatrix t;
        if (!transposeInto(m, &t)) return false;
        swapMatrices(m, &t);
        return true;
    }
    default: return false;
    }
}

// Numbers 13 and 14 work on the layout as a whole, and 19 and 20 return early because they leave
// the weave untouched. What remains of 1 to 22 goes cell by cell through transformLayerCell.
void applyDoubleWeaveOperation(int n) {
    WeaveDraftState &ws = weaveState;
    switch (n) {
    case 13: guessDoubleLayout(); break;
    case 14: optimiseLayerRepeats(); break;
    case 19:
        doubleLayoutInteractive = !doubleLayoutInteractive;
        if (weaveOpsUi.settingChanged) weaveOpsUi.settingChanged("DOUBLE_LAYOUT_INTERACTIVE=", doubleLayoutInteractive);
        if (layerSizeChange) layerSizeChange("1");
        return;
    case 20:
        if (doubleLayoutInteractive && layerSizeChange) layerSizeChange(nullptr);
        return;
    default:
        if (n >= 1 && n <= 22) {
            leaveEditState();
            // Taken once ahead of the walk, so a single snapshot covers all the selected cells.
            saveUndoSnapshot();
            weaveChangedFlag = 1;
            forEachSelectedCell([&] {
                // A failed extraction stops the walk, while a refused transform merely leaves that
                // cell as it was and goes on to the next.
                if (!extractLayerCell(&ws.weave, &ws.weaveClipboard) || !ws.weaveClipboard.bits) return false;
                if (transformLayerCell(&ws.weaveClipboard, n)) storeLayerCell(&ws.weaveClipboard, &ws.weave);
                return true;
            });
        }
        break;
    }
    floatStatisticsIfMarked();
    refreshViewsAfterWeaveChange();
    if (isLiveWeaveAssignOn() && weaveRefresh.weaveOperation) weaveRefresh.weaveOperation(70);
}

// Replaces one cell, so it refuses the modes that select several. The length d comes from the
// cell's present repeat, or from its width if no period is found.
void makeLayerSatin(int satin, int n) {
    WeaveDraftState &ws = weaveState;
    if (doubleLayout.selectionMode != 0) {
        beep();
        return;
    }
    BitMatrix cell;
    if (!extractLayerCell(&ws.weave, &cell)) return;
    int d = 0, dy = 0;
    findMatrixPeriod(&cell, &d, &dy, 1, 0, 1, 0);
    if (d <= 0) d = cell.width;
    // The square of n * d threads must fit the cell both ways: with d = 4 in a cell 12 by 8, n = 2
    // passes and n = 3 is refused for the height. The 64-bit product keeps a large n from
    // overflowing before the comparison.
    if ((satin && d < 5) || n <= 0 || int64_t(n) * d > cell.width || int64_t(n) * d > cell.height) {
        beep();
        return;
    }
    const int s = n * d;
    BitMatrix &layer = ws.weaveClipboard;
    if (!allocMatrix(&layer, s, s)) return;
    const int step = satin ? satinStep(d) : 1;
    // One raised end per pick. Step 1 gives a plain diagonal, pick i raising end i; storeLayerCell
    // then repeats the square over the cell.
    for (int i = 0; i < s; ++i) setMatrixBit(&layer, int(int64_t(i) * step % s), i, 1);
    saveUndoSnapshot();
    weaveChangedFlag = 1;
    storeLayerCell(&layer, &ws.weave);
    floatStatisticsIfMarked();
    if (weaveRefresh.redisplayAfterWeaveChange) weaveRefresh.redisplayAfterWeaveChange();
}

void setLayerBasicWeave(int n) {
    WeaveDraftState &ws = weaveState;
    leaveEditState();
    saveUndoSnapshot();
    weaveChangedFlag = 1;
    BitMatrix basic;
    makeBasicWeave(&basic, n);
    // If no basic weave was built, both the cells and the clipboard are left as they are.
    if (basic.bits && basic.width > 0 && basic.height > 0) {
        forEachSelectedCell([&] {
            storeLayerCell(&basic, &ws.weave);
            return true;
        });
        copyMatrix(&basic, &ws.weaveClipboard);
    }
    floatStatisticsIfMarked();
    if (weaveRefresh.redisplayAfterWeaveChange) weaveRefresh.redisplayAfterWeaveChange();
}

namespace {

// The smallest size along one side that holds whole repeats of every cell:
// a multiple of the sequence length whose per-layer thread counts are
// multiples of every remembered repeat of that layer.
int smallestSize(const DoubleLayoutSide &d, const std::vector<std::vector<int>> &repeats) {
    // With sequence 0, 1 and repeats of 4 and 3, the search starts at 7 and stops at 24, the first
    // size giving both layers 12 threads.
    const int L = d.sequenceLength;
    const int layers = int(repeats.size());
    int E = 0;
    // No smaller size can work, since each layer needs room for at least its longest repeat.
    for (const auto &r : repeats) E += std::max(1, r.empty() ? 1 : *std::max_element(r.begin(), r.end()));
    std::vector<int> counts(size_t(kMaxLayers), 0);
    auto count = [&](int upTo) {
        std::fill(counts.begin(), counts.end(), 0);
        if (L >= 2)
            for (int t = 0; t < upTo; ++t) ++counts[d.sequence[size_t(t % L)]];
    };
    count(E);
    for (; E <= 32766; ++E) {
        bool ok = L < 1 || E % L == 0;
        for (int l = 0; l < layers && ok; ++l) {
            const int have = L >= 2 ? counts[size_t(l)] : E;
            for (int r : repeats[size_t(l)])
                if (have < r || have % r != 0) {
                    ok = false;
                    break;
                }
        }
        if (ok) return E;
        // Adds the layer of thread E, so the counts match E + 1 threads on the next pass without
        // recounting.
        if (L >= 2) ++counts[d.sequence[size_t(E % L)]];
    }
    // Reached when nothing fits; the value is above 32766, which the caller's limit turns down.
    return E;
}

}  // namespace

// Measures each cell's repeat, finds the smallest weave holding whole repeats of them all, then
// resizes the weave and tiles the repeats back. The selection serves as the cell cursor and is
// restored on the exits after the measuring starts.
void optimiseLayerRepeats() {
    DoubleLayoutState &st = doubleLayout;
    WeaveDraftState &ws = weaveState;
    if (!doubleLayoutWindowMapped()) return;
    if (st.side[0].mode != 0 || st.side[1].mode != 0 || (st.side[0].layers <= 1 && st.side[1].layers <= 1) ||
        int64_t(ws.ends) * ws.picks > 900000000) {
        beep();
        return;
    }
    const int savedWarp = st.side[0].selectedLayer, savedWeft = st.side[1].selectedLayer;
    const int warpLayers = st.side[0].layers, weftLayers = st.side[1].layers;
    std::vector<int> cw(size_t(warpLayers * weftLayers)), ch(cw.size());
    std::vector<std::vector<int>> widths(static_cast<size_t>(warpLayers)), heights(static_cast<size_t>(weftLayers));
    BitMatrix cell;
    for (int b = 0; b < weftLayers; ++b)
        for (int a = 0; a < warpLayers; ++a) {
            st.side[0].selectedLayer = a;
            st.side[1].selectedLayer = b;
            int w = 1, h = 1;
            if (extractLayerCell(&ws.weave, &cell) && cell.width > 0 && cell.height > 0) {
                w = cell.width;
                h = cell.height;
                // Looks for the shortest p at which every row equals row y % p. It need not divide
                // the height: ten rows recurring after 4 give 4.
                for (int p = 1; p < h - 1; ++p) {
                    bool ok = true;
                    for (int y = p; y < h && ok; ++y)
                        for (int x = 0; x < w && ok; ++x) ok = getMatrixBit(&cell, x, y % p) == getMatrixBit(&cell, x, y);
                    if (ok) {
                        h = p;
                        break;
                    }
                }
                // The height is already reduced here, which is enough, because the remaining rows
                // only repeat these.
                for (int p = 1; p < w - 1; ++p) {
                    bool ok = true;
                    for (int y = 0; y < h && ok; ++y)
                        for (int x = p; x < w && ok; ++x) ok = getMatrixBit(&cell, x % p, y) == getMatrixBit(&cell, x, y);
                    if (ok) {
                        w = p;
                        break;
                    }
                }
            }
            cw[size_t(b * warpLayers + a)] = w;
            ch[size_t(b * warpLayers + a)] = h;
            widths[size_t(a)].push_back(w);
            heights[size_t(b)].push_back(h);
        }
    const int E = smallestSize(st.side[0], widths), P = smallestSize(st.side[1], heights);
    // The weave already has the best size, so it returns without a snapshot or a redraw.
    if (E == ws.ends && P == ws.picks) {
        st.side[0].selectedLayer = savedWarp;
        st.side[1].selectedLayer = savedWeft;
        return;
    }
    if (E > 32765 || P > 32765) {
        beep();
        st.side[0].selectedLayer = savedWarp;
        st.side[1].selectedLayer = savedWeft;
        return;
    }
    // The cells' repeats, kept before the weave takes its new size.
    std::vector<BitMatrix> kept(cw.size());
    for (int b = 0; b < weftLayers; ++b)
        for (int a = 0; a < warpLayers; ++a) {
            st.side[0].selectedLayer = a;
            st.side[1].selectedLayer = b;
            BitMatrix &k = kept[size_t(b * warpLayers + a)];
            if (!extractLayerCell(&ws.weave, &cell)) continue;
            const int w = std::min(cw[size_t(b * warpLayers + a)], cell.width);
            const int h = std::min(ch[size_t(b * warpLayers + a)], cell.height);
            if (w <= 0 || h <= 0 || !allocMatrix(&k, w, h)) continue;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) setMatrixBit(&k, x, y, getMatrixBit(&cell, x, y));
        }
    // The snapshot must precede the new sizes, or undo would record them with the old weave.
    saveUndoSnapshot();
    ws.ends = E;
    ws.picks = P;
    ws.shafts = std::min(E, ws.shafts);
    weaveChanged(0);
    // Stores take their thread lists from the layout, so it is parsed again for the new size
    // before any cell is written.
    parseDoubleLayout();
    // The new parse may yield fewer layers than were measured; the index into kept still uses the
    // old warpLayers.
    for (int b = 0; b < std::min(weftLayers, st.side[1].layers); ++b)
        for (int a = 0; a < std::min(warpLayers, st.side[0].layers); ++a) {
            st.side[0].selectedLayer = a;
            st.side[1].selectedLayer = b;
            const BitMatrix &k = kept[size_t(b * warpLayers + a)];
            if (k.bits) storeLayerCell(&k, &ws.weave);
        }
    st.side[0].selectedLayer = savedWarp;
    st.side[1].selectedLayer = savedWeft;
    updateWindowTitle(nullptr, 1);
}
