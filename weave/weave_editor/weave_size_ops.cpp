/*
 * Resizes the weave and rearranges its threads: enlargement, point repeat, transposition, crop,
 * and removal of periodic or constant threads. weaveSizeOperation picks the routine by operation
 * number. The enlargements and removals build a map whose entry j names the old thread that new
 * thread j copies, save an undo snapshot and hand the map to remapWeaveThreads; flips and
 * inversions then work on the half that was added. All of it acts on the shared weaveState, and a
 * selection limits or redirects some operations. removeRedundantThreads is entered on its own and
 * also carries weft colours, grouping and design rows over to the kept picks.
 */
#include "weave_editor/weave_size_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/conversion.h"
#include "jacquard/weft_layout.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/selection_fields.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

WeaveSizeOpsUi weaveSizeOpsUi;
// Holds the latest message even when no showInformationText hook is set, because the text is
// stored before the hook is tried.
std::string lastWeaveSizeInformation;

bool weftGroupingInForce() { return weftGroupsFlag != 0; }

namespace {

constexpr int kFloatHistogramWindowWeaveSizeOps = 8;

WeaveDraftState &SWeaveSizeOps() { return weaveState; }
bool hasSelectionWeaveSizeOps() { return SWeaveSizeOps().weaveEditState != 0; }

void showInformationWeaveSizeOps(const char *text) {
    lastWeaveSizeInformation = text;
    if (weaveSizeOpsUi.showInformationText) weaveSizeOpsUi.showInformationText(text);
}
// An unset hook counts as a window that is not mapped, so headless use skips the window's work.
bool mappedWeaveSizeOps(int window) { return weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(window); }

// Operation 18 (the full redisplay through the common tail), then no selection.
void redisplayAndResetSelection() {
    runWeaveOperation(nullptr, "18");
    resetSelectionFields();
}

// With 4 old threads the eight new ones copy: Repeat 0 1 2 3 0 1 2 3, Mirror 0 1 2 3 3 2 1 0,
// Double 0 0 1 1 2 2 3 3. Repeat and Mirror are valid only up to twice the old count; Modulo
// serves any new count but needs at least one old thread.
enum class Layout { Modulo, Repeat, Mirror, Double };
// Entry j of a map of n new threads from `old` threads.
int mapEntry(Layout l, int j, int old) {
    switch (l) {
    case Layout::Modulo: return j % old;
    case Layout::Repeat: return j < old ? j : j - old;
    case Layout::Mirror: return j < old ? j : 2 * old - 1 - j;
    case Layout::Double: return j / 2;
    }
    return j;
}

// ---- weft enlargements (12, 102, 169..177) -------------------------------------------
WeaveOpExit weftEnlargement(int n) {
    WeaveDraftState &st = SWeaveSizeOps();
    const int picks = st.picks;
    // Doubling is the default; only 102 (length of the weft pattern) and 12 (computed weft repeat)
    // choose another count, which may also be smaller than the present one.
    int newPicks = 2 * picks;
    if (n == 102) newPicks = patternRecords[1].threadCount;
    if (n == 12) newPicks = computeSideRepeat(1);
    // The new count must stay below kThreadLimit, not merely reach it, and must differ from the
    // old one. This returns before the snapshot, so a refusal leaves no undo step.
    if (newPicks >= kThreadLimit || newPicks == picks || newPicks < 1) {
        return WeaveOpExit::B;
    }
    Layout layout = Layout::Repeat;
    if (n == 12 || n == 102) layout = Layout::Modulo;
    if (n == 171 || n == 172 || n == 175 || n == 176) layout = Layout::Mirror;
    if (n == 177) layout = Layout::Double;
    std::vector<int> map;
    try {
        map.resize(size_t(std::max(2 * picks, newPicks)));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::B;
    }
    for (int i = 0; i < newPicks; ++i) map[size_t(i)] = mapEntry(layout, i, picks);
    saveUndoSnapshot();
    remapWeaveThreads(st.ends, newPicks, nullptr, map.data(), 1);
    // Layout, flip and inversion combine independently. For example 174 repeats the picks, then
    // flips and inverts the added half, while 171 only mirrors the pick order.
    const bool flip = n == 170 || n == 172 || n == 174 || n == 176;
    const bool invert = n >= 173 && n <= 176;
    // The operations that flip or invert all double the picks, so y is the old pick count: 6 picks
    // become 12, and rows 6 to 11 are changed while the original rows stay as they were.
    const int y = newPicks / 2, h = newPicks - newPicks / 2;
    if (flip) flipMatrixRectHorizontal(&st.weave, 0, y, st.ends, h, 1);
    if (invert) invertMatrixRect(&st.weave, 0, y, st.ends, h, 0);
    // The lifting plan gets the same change as the weave so that the two still agree, but only if
    // it already has the new number of rows; otherwise the rectangle would reach past its end.
    if (st.draftVisible && st.liftingPlan.bits && st.liftingPlan.height >= newPicks) {
        if (flip) flipMatrixRectHorizontal(&st.liftingPlan, 0, y, st.liftingPlan.width, h, 1);
        if (invert) invertMatrixRect(&st.liftingPlan, 0, y, st.liftingPlan.width, h, 0);
    }
    return WeaveOpExit::T;
}

// ---- warp enlargements (101, 160..168) -----------------------------------------------
WeaveOpExit warpEnlargement(int n) {
    WeaveDraftState &st = SWeaveSizeOps();
    const int ends = st.ends;
    const int newEnds = n == 101 ? patternRecords[0].threadCount : 2 * ends;
    if (newEnds == ends || newEnds >= kThreadLimit || newEnds < 1) {
        return WeaveOpExit::B;
    }
    std::vector<int> map;
    try {
        map.resize(size_t(newEnds));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::T;
    }
    saveUndoSnapshot();
    // From 160 to 167 even numbers repeat the ends and odd ones mirror them. The two lines below
    // override this for 101 and 168, whose parity means nothing here.
    Layout layout = (n - 160) % 2 == 0 ? Layout::Repeat : Layout::Mirror;
    if (n == 101) layout = Layout::Modulo;
    if (n == 168) layout = Layout::Double;
    for (int j = 0; j < newEnds; ++j) map[size_t(j)] = mapEntry(layout, j, ends);
    std::vector<int32_t> &t = st.threading;
    if (n == 168) {
        // Runs downwards because the doubling is done in place: for 3 ends, entries 5 and 4 take
        // old entry 2 before entry 2 itself is overwritten with old entry 1. Upwards, entry 2
        // would read an entry 1 that had already been replaced.
        for (int j = newEnds - 1; j >= 0; --j) t[size_t(j)] = t[size_t(j / 2)];
    } else if (n == 101 || n == 160 || n == 161) {
        // These new ends are plain copies of old ones, so each can share the shaft of the end it
        // copies.
        for (int j = ends; j < newEnds; ++j) t[size_t(j)] = t[size_t(map[size_t(j)])];
    } else {
        // The added ends are flipped or inverted below, so they no longer lift like the ends they
        // came from and cannot take over their shafts.
        for (int j = ends; j < newEnds; ++j) t[size_t(j)] = kUnthreaded;
    }
    remapWeaveThreads(newEnds, st.picks, map.data(), nullptr, 0);
    // After doubling, x is the old end count, so only the added right half is flipped or inverted.
    const int x = newEnds / 2, w = newEnds - newEnds / 2;
    if (n == 162 || n == 163 || n == 166 || n == 167) flipMatrixRectVertical(&st.weave, x, 0, w, st.picks, 0);
    if (n >= 164 && n <= 167) invertMatrixRect(&st.weave, x, 0, w, st.picks, 0);
    return WeaveOpExit::T;
}

// ---- enlargements of the selection (160, 168, 169, 177) ------------------------------
WeaveOpExit selectionEnlargement(int n) {
    WeaveDraftState &st = SWeaveSizeOps();
    const int x = st.selectionRect[0], y = st.selectionRect[1];
    const int w = st.selectionRect[2], h = st.selectionRect[3];
    if (n == 177 || n == 168) {
        saveUndoSnapshot();
        // The clipboard serves as working storage, so an earlier copy in it is replaced.
        copyWeaveSelection(&st.weaveClipboard, 0);
        doubleMatrixThreads(&st.weaveClipboard, n == 168 ? 1 : 0);
        // The weave and the selection keep their size here, unlike for 160 and 169. The paste
        // fills just the selected cells, reading from the paste origin, and whatever part of the
        // doubled copy does not fit is not written.
        pasteIntoWeave(&st.weaveClipboard);
        return WeaveOpExit::T;
    }
    const bool weft = n == 169;
    const int old = weft ? st.picks : st.ends;
    const int at = weft ? y : x, count = weft ? h : w;
    if (count < 1) return WeaveOpExit::T;
    const int newCount = old + count;
    if (newCount >= kThreadLimit) {
        return WeaveOpExit::B;
    }
    std::vector<int> map;
    try {
        map.resize(size_t(newCount));
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::T;
    }
    // Inserts a second copy of the selected threads right behind them. With 8 threads and 3
    // selected from thread 2, the map is 0 1 2 3 4 2 3 4 5 6 7: up to entry 4 it is the identity,
    // after that it lags by 3.
    for (int j = 0; j < newCount; ++j) map[size_t(j)] = j < at + count ? j : j - count;
    // The snapshot comes first so that one undo also brings back the
    // grouping and colours changed below.
    saveUndoSnapshot();
    // The grouping and colours follow when the selection spans the other side
    // and covers less than this side; a shorter pattern is first repeated
    // over the threads.
    const bool spans = weft ? (x == 0 && w >= st.ends) : (y == 0 && h >= st.picks);
    // When every thread of this side is selected the insertion is a plain repeat of the whole, and
    // the existing grouping and colours are left alone.
    if (spans && count < old) {
        const int side = weft ? 1 : 0;
        insertGroupingRange(side, old, at, count);
        insertColorSequenceRange(side, old, at, count);
        if (weft)
            for (int k = 3; k <= 10; ++k)
                if (patternKindEnabled[k]) insertColorSequenceRange(k, old, at, count);
    }
    if (weft)
        remapWeaveThreads(st.ends, newCount, nullptr, map.data(), 1);
    else
        remapWeaveThreads(newCount, st.picks, map.data(), nullptr, 1);
    return WeaveOpExit::T;
}

// ---- point repeat of the warp (50) and its undoing (51) -------------------------------
WeaveOpExit pointRepeat() {
    WeaveDraftState &st = SWeaveSizeOps();
    const int ends = st.ends;
    // The two turning ends are not doubled: 5 ends give 8, in the order 0 1 2 3 4 3 2 1, and the
    // next repeat starts again at 0. A single end would give 0 and is refused.
    const int newEnds = 2 * ends - 2;
    if (newEnds >= kThreadLimit || newEnds < 1) {
        return WeaveOpExit::B;
    }
    std::vector<int> map(static_cast<size_t>(newEnds));
    for (int j = 0; j < newEnds; ++j) map[size_t(j)] = j < ends ? j : 2 * ends - 2 - j;
    saveUndoSnapshot();
    remapWeaveThreads(newEnds, st.picks, map.data(), nullptr, 1);
    return WeaveOpExit::T;
}
WeaveOpExit undoPointRepeat() {
    WeaveDraftState &st = SWeaveSizeOps();
    // Reverses the count of pointRepeat: 8 ends give 8 / 2 + 1 = 5. The warp is not tested for a
    // mirrored order, so the result depends on the count alone.
    const int newEnds = st.ends / 2 + 1;
    if (newEnds < 2) {
        return WeaveOpExit::B;
    }
    saveUndoSnapshot();
    remapWeaveThreads(newEnds, st.picks, nullptr, nullptr, 1);
    return WeaveOpExit::T;
}

// ---- transposition (11, 93 inverted) -----------------------------------------------------
WeaveOpExit transpose(int n) {
    WeaveDraftState &st = SWeaveSizeOps();
    const int invert = n == 93 ? 1 : 0;
    if (hasSelectionWeaveSizeOps()) {
        const int x = st.selectionRect[0], y = st.selectionRect[1];
        const int w = st.selectionRect[2], h = st.selectionRect[3];
        // The result is written back into the same rectangle, which works only when width and
        // height are equal.
        if (w != h) {
            return WeaveOpExit::BT;
        }
        saveUndoSnapshot();
        if (!st.editingWeave) {
            transposeMatrix(&st.liftingPlan, &st.liftingPlan, x, y, h, w, invert);
            return WeaveOpExit::T;
        }
        // The draft has to be tested before the cells change; afterwards the weave would differ
        // from it because of the edit itself. The result decides whether the change is passed on
        // to ends of the same shaft or the threading of the selected ends is dropped.
        const bool consistent = checkDraftConsistency(-1) != 0;
        transposeMatrix(&st.weave, &st.weave, x, y, h, w, invert);
        if (consistent)
            propagateToShaftMates(x, y, w, h);
        else
            clearThreadingRange(x, w);
        return WeaveOpExit::T;
    }
    BitMatrix t;
    // The transposed matrix is built aside first, so a failure returns with the weave untouched
    // and no undo step saved.
    if (!transposeInto(&st.weave, &t)) {
        return WeaveOpExit::BT;
    }
    saveUndoSnapshot();
    if (invert) invertMatrixRect(&t, 0, 0, t.width, t.height, 0);
    // Spin entries 9 and 10 show the weave's warp and weft cross-section
    // sizes: they are exchanged there, and shown by the change step below.
    std::swap(st.warpLayers, st.weftLayers);
    if (weaveSizeOpsUi.headerFieldText && weaveSizeOpsUi.setHeaderFieldText) {
        // Both texts are read before either is written; otherwise one field would receive its own
        // text back.
        const std::string a = weaveSizeOpsUi.headerFieldText(148), b = weaveSizeOpsUi.headerFieldText(149);
        weaveSizeOpsUi.setHeaderFieldText(148, b);
        weaveSizeOpsUi.setHeaderFieldText(149, a);
    }
    swapMatrices(&st.weave, &t);
    // A square weave keeps its size and skips the change step; the number
    // fields below show the exchanged cross-section sizes.
    if (st.ends != st.picks) {
        std::swap(st.ends, st.picks);
        st.weave.width = st.ends;
        st.weave.height = st.picks;
        std::swap(st.selectionRect[2], st.selectionRect[3]);
        weaveChanged(0);
    }
    // The ends are now the former picks, so the old threading says nothing about them. This must
    // follow the exchange of the counts, since st.ends gives the range to clear.
    clearThreadingRange(0, st.ends);
    checkWeaveCB(nullptr, const_cast<char *>("10"), nullptr);
    // The two loops together move entry k to k ^ 33: entry 0 goes to 1 and then to 33, while entry
    // 33 goes to 32 and then to 0. Transposing twice therefore restores the limits.
    for (int h = 0; h < 32; ++h) std::swap(floatLimits[2 * h], floatLimits[2 * h + 1]);
    for (int i = 0; i < 32; ++i) std::swap(floatLimits[i], floatLimits[32 + i]);
    refreshWeaveNumberFields();
    if (mappedWeaveSizeOps(kFloatHistogramWindowWeaveSizeOps)) {
        computeFloatHistogram();
        drawFloatHistogramView();
    }
    return WeaveOpExit::T;
}

// ---- ends of a short vertical period (29) ------------------------------------------------
WeaveOpExit removePeriodicEnds() {
    WeaveDraftState &st = SWeaveSizeOps();
    const int ends = st.ends, picks = st.picks;
    if (picks <= 3 || (picks <= 30 && ends <= 30)) {
        return WeaveOpExit::BT;
    }
    // Periods 1 to m - 1 are tried, so a tested period is shorter than a quarter of the picks and
    // at most 29. With 40 picks m is 10 and the longest period tried is 9; with 4 to 7 picks m is
    // 1 and no end is removed.
    const int m = std::min(picks / 4, 30);
    std::vector<int> keep;
    try {
        keep.reserve(size_t(ends) + 1);
    } catch (const std::bad_alloc &) {
        return WeaveOpExit::B;
    }
    // The rows compared: every pick, or the first pick of every weft group.
    std::vector<int> rows;
    if (weftGroupingInForce()) {
        const ThreadPositionRecord &r = threadPositions[1];
        for (size_t g = 0; g < r.groupStart.size(); ++g) {
            const int p = r.groupStart[g];
            // Stops at the first group start that lies beyond the weave or does not increase, so
            // rows stays strictly ascending and each index is a valid pick.
            if (p >= picks || (g > 0 && p <= rows.back())) break;
            rows.push_back(p);
        }
    } else {
        // The last two picks take no part in the comparison: with 40 picks, rows holds 0 to 37.
        for (int i = 0; i <= picks - 3; ++i) rows.push_back(i);
    }
    const BitMatrix &wv = st.weave;
    for (int e = 0; e < ends; ++e) {
        bool periodic = false;
        // Each row is compared with the row at the same place in the first q rows. An end lifting
        // 1 0 0 1 0 0 and so on fails for q = 1 and q = 2 but holds for q = 3, so it is removed; q
        // = 1 catches ends that never change.
        for (int q = 1; q < m && !periodic; ++q) {
            periodic = true;
            for (size_t i = 0; i < rows.size() && periodic; ++i)
                periodic = getMatrixBit(&wv, e, rows[i]) == getMatrixBit(&wv, e, rows[i % size_t(q)]);
        }
        if (!periodic) keep.push_back(e);
    }
    const int removed = ends - int(keep.size());
    if (keep.empty()) {
        // Removing every end would leave no weave: refuse, change nothing.
        return WeaveOpExit::BT;
    }
    saveUndoSnapshot();
    char text[512];
    std::snprintf(text, sizeof text, "%s\n%s: %d", weaveMessage(129), weaveMessage(48), removed);
    showInformationWeaveSizeOps(text);
    // The list of kept ends is already the map: entry j is the old number of the end that becomes
    // end j.
    if (removed > 0) remapWeaveThreads(int(keep.size()), picks, keep.data(), nullptr, 1);
    redisplayAndResetSelection();
    return WeaveOpExit::T;
}

// ---- crop to the selection (82) ------------------------------------------------------------
WeaveOpExit cropToSelection() {
    WeaveDraftState &st = SWeaveSizeOps();
    if (!hasSelectionWeaveSizeOps() || !st.editingWeave) return WeaveOpExit::B;
    saveUndoSnapshot();
    const int x = st.selectionRect[0], y = st.selectionRect[1];
    // The rectangle is cut to the weave's edges. A result only one end or one pick wide is
    // refused, just like an empty one.
    const int w = std::min(st.selectionRect[2], st.ends - x), h = std::min(st.selectionRect[3], st.picks - y);
    if (w <= 1 || h <= 1) return WeaveOpExit::B;
    // The rectangle goes through the drag buffer, whose matrix the weave
    // takes over; the drag buffer is left empty.
    if (!liftSelectionToDragBuffer(&st.weave, x, y, w, h)) return WeaveOpExit::B;
    swapMatrices(&st.weave, &dragBuffer);
    dragBuffer = BitMatrix();
    st.ends = w;
    st.picks = h;
    // The cropped weave starts with as many shafts as ends, and the threading, which belonged to
    // the old end numbers, is cleared below.
    st.shafts = w;
    setWeaveEditState(0);
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    clearThreadingRange(0, st.ends);
    if (simulationShown)
        redrawWeaveEditor();
    else
        redisplayAll();
    return WeaveOpExit::R;
}

}  // namespace

// ---- constant threads ------------------------------------------------------------------
int removeRedundantThreads(int keepPicks, int quiet) {
    // A pick is constant when all its ends have the same bit, an end when it has the same bit in
    // every pick. With keepPicks set only ends are removed. The return value is the number of
    // threads removed, and 0 also stands for a refusal or a failed allocation.
    WeaveDraftState &st = SWeaveSizeOps();
    if (st.shafts < 1) {
        if (!quiet) beep();
        return 0;
    }
    const BitMatrix &wv = st.weave;
    const int ends = st.ends, picks = st.picks;
    if (!wv.bits || ends < 1 || picks < 1) return 0;
    std::vector<int> keptEnds, keptPicks;
    std::vector<uint8_t> differs, newBits;
    try {
        keptEnds.reserve(size_t(ends));
        keptPicks.reserve(size_t(picks));
        differs.assign(size_t(wv.bytesPerRow), 0);
        newBits.assign(size_t(picks) / 8 + 1, 0);  // one bit per pick, sized from the count
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const int fullBytes = ends / 8;
    // Masks the ends in the last, partly used byte. With 10 ends, fullBytes is 1 and the mask is
    // 0xc0; with a multiple of 8 it is 0 and the tail comparison is skipped, so no byte past the
    // used ones is read.
    const uint8_t tailMask = uint8_t(0xff00 >> (ends & 7));
    const uint8_t *row0 = wv.row(0);
    for (int p = 0; p < picks; ++p) {
        const uint8_t *row = wv.row(p);
        bool constant = true;
        if (!keepPicks) {
            // The first end's bit, spread over a byte, is the value that every other end of the
            // pick must match.
            const uint8_t first = (row[0] & 0x80) ? 0xff : 0x00;
            for (int b = 0; b < fullBytes && constant; ++b) constant = row[b] == first;
            if (constant && tailMask) constant = (row[fullBytes] & tailMask) == (first & tailMask);
        }
        if (keepPicks || !constant) keptPicks.push_back(p);
        uint8_t *d = differs.data();
        // Collects in one pass which ends ever differ from their bit in pick 0; an end whose bit
        // stays 0 is constant. Unused bits of the last byte may be set too, but the loop below
        // stops at ends.
        for (int b = 0; b <= fullBytes && b < wv.bytesPerRow; ++b) d[b] |= uint8_t(row[b] ^ row0[b]);
    }
    for (int e = 0; e < ends; ++e)
        if (getRowBit(differs.data(), e)) keptEnds.push_back(e);
    const int keptE = int(keptEnds.size()), keptP = int(keptPicks.size());
    const int removedEnds = ends - keptE, removedPicks = picks - keptP;
    if (removedEnds == 0 && removedPicks == 0) {
        saveUndoSnapshot();
        redisplayAndResetSelection();
        return 0;
    }
    // A removal that would leave no thread is refused before anything changes.
    if (keptE == 0 || keptP == 0) {
        if (!quiet) beep();
        return 0;
    }
    saveUndoSnapshot();
    // The jacquard conversion's extra-weft picks: their count, the design row
    // of each and the layout (a pick whose system is at least 1, an extra
    // weft, joins the ground pick before it).
    const bool extraWeft = pickCount > 0 && picks == pickCount;
    const ThreadPositionRecord &weft = threadPositions[1];
    if (removedPicks > 0) {
        PatternRecord &r = patternRecords[1];
        const int L = std::min<int>(r.threadCount, int(r.sequence.size()));
        // Only a colour sequence that has one entry per pick, or belongs to the extra-weft picks,
        // is thinned out. Any other shorter pattern keeps its own repeat.
        if (L > 0 && (L == picks || extraWeft)) {
            std::vector<uint8_t> seq(static_cast<size_t>(keptP));
            // Built in a separate vector because the sequence is resized and overwritten next. A
            // pattern shorter than the weave wraps: with L = 4, kept pick 6 takes entry 2.
            for (int k = 0; k < keptP; ++k) seq[size_t(k)] = r.sequence[size_t(keptPicks[size_t(k)] % L)];
            if (!resizeThreadColorSequence(1, keptP)) return 0;
            std::copy(seq.begin(), seq.end(), r.sequence.begin());
            rebuildPatternText(1);
        }
        // The kept picks' design rows, taken before the sequence is built anew.
        std::vector<int32_t> keptRows;
        // keptPicks ascends, so the first pick beyond the table ends the loop without skipping a
        // later valid one.
        if (yExpansionTable && keptP <= pickCount)
            for (int k = 0; k < keptP && keptPicks[size_t(k)] < yExpansionLength; ++k)
                keptRows.push_back(yExpansionTable[keptPicks[size_t(k)]]);
        // Copied before the pick sequence is rebuilt, so the test for the layout below uses the
        // count from before the removal.
        const int extraPicks = pickCount;
        buildWeftPickSequence(conversionPicks, 1);
        if (yExpansionTable)
            for (size_t k = 0; k < keptRows.size() && int(k) < yExpansionLength; ++k) yExpansionTable[k] = keptRows[k];
        // The kept picks' join bits: from the extra-weft layout when the
        // weave is the extra-weft picks, else from the picks' own grouping.
        const int period = weftLayoutLength;
        const bool fromLayout = extraWeft && extraPicks == picks && period > 0;
        const auto layoutEntry = [&](int p) { return int(weftLayout[p % period]); };
        const int threshold = weftLayoutThreshold();
        for (int k = 0; k < keptP; ++k) {
            const int p = keptPicks[size_t(k)];
            bool join = false;
            if (fromLayout) {
                // A kept pick does not join when the pick directly before it was removed and had
                // layout entry 0. If picks 3 and 5 stay and such a pick 4 goes, pick 5 would
                // otherwise be attached to the group of pick 3.
                const bool emptyRemovedBefore = p > 0 && (k == 0 || keptPicks[size_t(k - 1)] != p - 1) && layoutEntry(p - 1) == 0;
                join = layoutEntry(p) >= threshold && !emptyRemovedBefore;
            } else {
                // The bit is read under the old pick number and stored under the new one, so this
                // has to happen before remapWeaveThreads changes the threads.
                join = weft.getGroupBit(p) != 0;
            }
            // Bits run from the high end of each byte: new pick 10 is bit 0x20 of byte 1.
            if (join) newBits[size_t(k) >> 3] |= uint8_t(0x80 >> (k & 7));
        }
    }
    if (!quiet) {
        char text[512];
        std::snprintf(text, sizeof text, "%s\n%s: %c%d\n%s: %c%d", weaveMessage(334), weaveMessage(48),
                      removedEnds >= 1 ? '-' : ' ', removedEnds, weaveMessage(49), removedPicks >= 1 ? '-' : ' ',
                      removedPicks);
        showInformationWeaveSizeOps(text);
    }
    const int length = weft.repeatLength();
    // The grouping is carried over only if it fits the old picks a whole number of times: a repeat
    // of 4 fits 12 picks but not 10. Length and pick count are taken before the remap.
    const bool carryGrouping = keptP != picks && length > 0 && picks % length == 0 && weftGroupingInForce();
    remapWeaveThreads(keptE, keptP, removedEnds ? keptEnds.data() : nullptr,
                      removedPicks ? keptPicks.data() : nullptr, 1);
    if (carryGrouping) {
        std::vector<uint8_t> &bits = threadPositions[1].groupStartBits;
        // Cleared first so that no old join bit survives behind the copied ones; the copy is
        // limited to the shorter of the two arrays.
        std::fill(bits.begin(), bits.end(), uint8_t(0));
        std::copy_n(newBits.begin(), std::min(newBits.size(), bits.size()), bits.begin());
        updateDentingText(1, st.picks);
    }
    redisplayAndResetSelection();
    // Only a design image of the weave's picks follows the removal: any other
    // height would crop the image or claim rows it does not hold.
    DesignImage &im = designImage;
    if (!im.pixels.empty() && im.height == picks) im.height = keptP;
    // Asked only after the image height has been adjusted, so the control's state reflects the new
    // size.
    if (weaveOpsUi.setSensitive) weaveOpsUi.setSensitive(140, isDesignImageWeaveSized() ? 1 : 0);
    return removedEnds + removedPicks;
}

// Chooses the routine by operation number and passes its exit value on unchanged. The individual
// cases come first, then the range 160 to 177, where 169 is the first weft operation.
WeaveOpExit weaveSizeOperation(Widget, int n) {
    switch (n) {
    case 11:
    case 93: return transpose(n);
    case 29: return removePeriodicEnds();
    case 50: return pointRepeat();
    case 51: return undoPointRepeat();
    case 82: return cropToSelection();
    case 12:
    case 102:
    case 101:
        // With a selection these run the common tail alone, as the
        // enlargements 160..177 other than the four that act on it.
        if (hasSelectionWeaveSizeOps()) return WeaveOpExit::T;
        return n == 101 ? warpEnlargement(n) : weftEnlargement(n);
    default: break;
    }
    if (n >= 160 && n <= 177) {
        if (hasSelectionWeaveSizeOps()) {
            // These four make sense for a part of the weave: 160 and 169 repeat the selected ends
            // or picks, 168 and 177 double threads inside the selection.
            if (n == 160 || n == 168 || n == 169 || n == 177) return selectionEnlargement(n);
            return WeaveOpExit::T;
        }
        return n >= 169 ? weftEnlargement(n) : warpEnlargement(n);
    }
    // Reached by numbers that neither the switch nor the range above handles.
    return weaveOperationRefusal(n);
}
