#include "weave_editor/weave_selection.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

BitMatrix dragBuffer;
int dragRect[4] = {};
int dragInWeave = 1;
int weavePreviewFlag = 0;

namespace {

constexpr int kWeaveEditorMapped = 3;
constexpr int kInsertWindow = 22;

int posModWeaveSelection(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}
bool mappedWeaveSelection(int window) { return weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(window); }
void showEntryWeaveSelection(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}

// Corners clamped as the selection's: to the ends for the weave, to the
// shafts and at least 0 for the lifting plan; to the picks.
void clampCorners(int *c, bool weave) {
    const WeaveDraftState &st = weaveState;
    for (int k : {0, 2}) c[k] = weave ? std::min(c[k], st.ends) : std::clamp(c[k], 0, st.shafts);
    for (int k : {1, 3}) c[k] = std::min(c[k], st.picks);
    // A corner left of or below the weave would address cells that do not exist.
    for (int k = 0; k < 4; ++k) c[k] = std::max(c[k], 0);
}

void writeRectFields(const int *c, int base) {
    const int left = std::min(c[0], c[2]), first = std::min(c[1], c[3]);
    const int w = std::abs(c[0] - c[2]), h = std::abs(c[1] - c[3]);
    int *f = weaveOpFields + base;
    f[0] = left + 1;
    f[1] = first + 1;
    f[2] = left + w + 1;
    f[3] = first + h + 1;
    f[4] = w;
    f[5] = h;
    for (int e = base; e < base + 6; ++e) showEntryWeaveSelection(e);
}

}  // namespace

void normalizeWeaveSelection() {
    WeaveDraftState &st = weaveState;
    int *c = st.selectionCorners;
    clampCorners(c, st.editingWeave != 0);
    st.selectionRect[0] = std::min(c[0], c[2]);
    st.selectionRect[1] = std::min(c[1], c[3]);
    st.selectionRect[2] = std::abs(c[0] - c[2]);
    st.selectionRect[3] = std::abs(c[1] - c[3]);
}

void copyWeaveSelection(BitMatrix *destination, int aligned) {
    const WeaveDraftState &st = weaveState;
    const BitMatrix &src = st.editingWeave ? st.weave : st.liftingPlan;
    const int left = st.selectionRect[0], first = st.selectionRect[1];
    const int w = st.selectionRect[2], h = st.selectionRect[3];
    if (!destination || w <= 0 || h <= 0 || !src.bits || left + w > src.width || first + h > src.height) return;
    if (!resizeMatrix(destination, w, h)) return;
    const bool mirrored = !st.editingWeave && !st.liftPlanInStoredOrder;
    for (int i = 0; i < h; ++i) {
        const int sy = aligned ? first + (h - first % h + i) % h : first + i;
        uint8_t *out = destination->row(i);
        const uint8_t *in = src.row(sy);
        for (int j = 0; j < w; ++j) {
            const int sx = aligned ? left + (w - left % w + j) % w : left + j;
            setRowBit(out, mirrored ? w - 1 - j : j, getRowBit(in, sx));
        }
    }
}

void pasteIntoWeave(const BitMatrix *source) {
    WeaveDraftState &st = weaveState;
    if (!st.weaveEditState || !source || !source->bits || source->width <= 0 || source->height <= 0) return;
    const bool weave = st.editingWeave != 0;
    BitMatrix &target = weave ? st.weave : st.liftingPlan;
    const int left = st.selectionRect[0], first = st.selectionRect[1];
    const int w = std::min(st.selectionRect[2], target.width - left);
    const int h = std::min(st.selectionRect[3], target.height - first);
    if (w <= 0 || h <= 0 || left < 0 || first < 0) return;
    saveUndoSnapshot();
    const bool consistent = weave && checkDraftConsistency(-1) != 0;
    const int X = st.pasteOrigin[0], Y = st.pasteOrigin[1];
    const int sw = source->width, sh = source->height;
    const bool skipEnds = warpHiddenInUse();
    const bool mirrored = !weave && !st.liftPlanInStoredOrder;
    for (int i = 0; i < h; ++i) {
        if (isPickHidden(first + i)) continue;
        const uint8_t *in = source->row(posModWeaveSelection(i + Y - 1, sh));
        uint8_t *out = target.row(first + i);
        for (int j = 0; j < w; ++j) {
            if (!mirrored) {
                if (skipEnds && isEndHidden(left + j)) continue;
                setRowBit(out, left + j, getRowBit(in, posModWeaveSelection(j + X - 1, sw)));
            } else {
                setRowBit(out, left + w - 1 - j, getRowBit(in, posModWeaveSelection(sw - w % sw + X - 1 + j, sw)));
            }
        }
    }
    if (weave) {
        if (consistent)
            propagateToShaftMates(left, first, w, h);
        else
            clearThreadingRange(left, w);
    } else {
        applyDraftToWeave();
    }
    if (showFloatMarks) computeFloatHistogram();
}

void dropDragBuffer(BitMatrix *target, int x, int y, int w, int h, int withThreads) {
    WeaveDraftState &st = weaveState;
    const int sw = dragBuffer.width, sh = dragBuffer.height;
    if (!target || !target->bits || !dragBuffer.bits || sw <= 0 || sh <= 0) return;
    w = std::min(w, target->width - x);
    h = std::min(h, target->height - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
    saveUndoSnapshot();
    const bool consistent = dragInWeave && checkDraftConsistency(-1) != 0;
    const int left = st.selectionRect[0], first = st.selectionRect[1];
    int sx = 0, sy = 0;
    if (keepRepeatPhase) {
        const int rx = std::abs(left - x) % sw, ry = std::abs(first - y) % sh;
        sx = left > x ? sw - rx : rx;
        sy = first > y ? sh - ry : ry;
    }
    const bool toWeave = target == &st.weave;
    if (withThreads) {
        if (dragInWeave && sh == h && h == st.picks) {
            const std::vector<int32_t> old(st.threading.begin(), st.threading.begin() + std::min(st.ends, kThreadLimit));
            for (int j = 0; j < w; ++j) {
                const int from = left + (sx + j) % sw;
                if (!isEndHidden(x + j) && from < int(old.size())) st.threading[size_t(x + j)] = old[size_t(from)];
            }
            // Mend: the grouping and the colours start at end sx of the
            // lifted ends, in phase with the threading above; taken from end
            // sx of the whole warp (sx as an absolute end number) they would
            // not belong to the dragged ends (corrupted grouping and colours).
            if (threadPositions[0].patternCount > 1) {
                copyGroupingRange(0, st.ends, left, sw, x, w, sx);
                copyColorSequenceRange(0, st.ends, left, sw, x, w, sx);
            }
        }
        // Mend: the weft grouping, the weft colours and the fields 3..10
        // are copied with phase sy, in step with the bits as the warp side
        // is; copied from the lifted picks' start they fell out of step with
        // the pasted picks (corrupted grouping and colours).
        if (sw == w && w == (dragInWeave ? st.ends : st.shafts)) {
            if (threadPositions[1].patternCount > 0) copyGroupingRange(1, st.picks, first, sh, y, h, sy);
            copyColorSequenceRange(1, st.picks, first, sh, y, h, sy);
            for (int k = 3; k <= 10; ++k)
                if (patternKindEnabled[k]) copyColorSequenceRange(k, st.picks, first, sh, y, h, sy);
        }
    }
    if (!st.liftPlanInStoredOrder && !toWeave) sx += sw - w % sw;
    const bool mirrored = !st.liftPlanInStoredOrder && (st.editingWeave != 0) != toWeave;
    for (int i = 0; i < h; ++i) {
        if (isPickHidden(y + i)) continue;
        const uint8_t *in = dragBuffer.row((sy + i) % sh);
        uint8_t *out = target->row(y + i);
        for (int j = 0; j < w; ++j) {
            const int col = mirrored ? x + w - 1 - j : x + j;
            if (isEndHidden(col)) continue;
            setRowBit(out, col, getRowBit(in, (sx + j) % sw));
        }
    }
    if (dragInWeave) {
        if (consistent) propagateToShaftMates(x, y, w, h);
    } else {
        applyDraftToWeave();
    }
    floatTablesStale = 1;
    if (showFloatMarks) computeFloatHistogram();
}

void drawSelectionLine(int x1, int y1, int x2, int y2) {
    int W = 0x7fff, H = 0x7fff;
    if (weaveOpsUi.screenSize) weaveOpsUi.screenSize(&W, &H);
    auto clip = [](int v, int limit) { return v < 0 ? -1 : std::min(v, limit); };
    x1 = clip(x1, W);
    x2 = clip(x2, W);
    y1 = clip(y1, H);
    y2 = clip(y2, H);
    if ((x1 == -1 && x2 == -1) || (y1 == -1 && y2 == -1) || (x1 == W && x2 == W) || (y1 == H && y2 == H)) return;
    if (weaveOpsUi.drawSelectionLine) weaveOpsUi.drawSelectionLine(x1, y1, x2, y2);
}

void drawWeaveSelection(int c0, int r0, int bottom) {
    WeaveDraftState &st = weaveState;
    normalizeWeaveSelection();
    const int left = st.selectionRect[0], first = st.selectionRect[1];
    const int w = st.selectionRect[2], h = st.selectionRect[3];
    const int cw = cellWidth, ch = cellHeight;
    const bool weave = st.editingWeave != 0;
    auto pictureColumn = [&](int l, int width, bool inWeave) {
        if (inWeave) return l;
        return st.liftPlanInStoredOrder ? liftPlanLeft + l : liftPlanLeft + st.shafts - l - width;
    };
    if (st.weaveEditState && mappedWeaveSelection(kWeaveEditorMapped)) {
        const int col = pictureColumn(left, w, weave);
        const int top = bottom - (std::max(st.selectionCorners[1], st.selectionCorners[3]) - r0 + 2) * ch;
        const int x0 = (col - c0 + 2) * cw;
        // Between two hidden ends (or picks) the weave's outline leaves its
        // line out, the outer lines too; a weave edge has no thread beyond it.
        auto hiddenEnd = [&](int e) { return e >= 0 && e < st.ends && isEndHidden(e); };
        auto hiddenPick = [&](int p) { return p >= 0 && p < st.picks && isPickHidden(p); };
        for (int k = 0; k <= w; ++k) {
            if (weave && hiddenEnd(left + k - 1) && hiddenEnd(left + k)) continue;
            drawSelectionLine(x0 + k * cw, top, x0 + k * cw, top + h * ch);
        }
        for (int k = 0; k <= h; ++k) {
            const int pickAbove = first + h - k, pickBelow = pickAbove - 1;
            if (weave && hiddenPick(pickAbove) && hiddenPick(pickBelow)) continue;
            drawSelectionLine(x0, top + k * ch, x0 + w * cw, top + k * ch);
        }
    }
    writeRectFields(st.selectionCorners, 39);
    updateWindowTitle(nullptr, 1);
    // Every draw of a selection gives the mapped insert window the
    // selection's position and count (fields 39 and 43, or 40 and 44 for
    // picks), shown in its fields, so the insertion goes where the window
    // shows. Choice: only while a selection is shown; without one the
    // corners are an old selection's and what the user typed stays.
    if (st.weaveEditState && mappedWeaveSelection(kInsertWindow)) {
        weaveOpFields[37] = insertSide == 1 ? weaveOpFields[39] : weaveOpFields[40];
        weaveOpFields[38] = insertSide == 1 ? weaveOpFields[43] : weaveOpFields[44];
        showEntryWeaveSelection(37);
        showEntryWeaveSelection(38);
    }
    if (!selectionDragActive) return;
    clampCorners(dragRect, dragInWeave != 0);
    writeRectFields(dragRect, 45);
    const int sw = dragBuffer.width, sh = dragBuffer.height;
    if (!dragBuffer.bits || sw <= 0 || sh <= 0 || !weaveOpsUi.previewCell) return;
    const int x = std::min(dragRect[0], dragRect[2]), y = std::min(dragRect[1], dragRect[3]);
    const int dw = std::abs(dragRect[0] - dragRect[2]), dh = std::abs(dragRect[1] - dragRect[3]);
    int sx = 0, sy = 0;
    if (keepRepeatPhase) {
        const int rx = std::abs(left - x) % sw, ry = std::abs(first - y) % sh;
        sx = left > x ? sw - rx : rx;
        sy = first > y ? sh - ry : ry;
    }
    if (!st.liftPlanInStoredOrder && !dragInWeave) sx += sw - dw % sw;
    const bool mirrored = !st.liftPlanInStoredOrder && weave != (dragInWeave != 0);
    const int col0 = pictureColumn(x, dw, dragInWeave != 0);
    // Only the visible cells: columns from c0, rows from r0 up to the top.
    const int visibleRows = bottom / std::max(1, ch) + 2;
    weavePreviewFlag = 1;
    for (int set = 1; set >= 0; --set) {
        for (int i = 0; i < dh; ++i) {
            const int r = y + i + 2;
            if (r < r0 || r > r0 + visibleRows || isPickHidden(y + i)) continue;
            const uint8_t *in = dragBuffer.row((sy + i) % sh);
            for (int j = 0; j < dw; ++j) {
                const int targetCol = mirrored ? dw - 1 - j : j;
                const int c = col0 + targetCol + 2;
                if (c < c0) continue;
                if (isEndHidden(x + targetCol)) continue;
                if (getRowBit(in, (sx + j) % sw) != set) continue;
                weaveOpsUi.previewCell(c, r, c0, r0, bottom, set);
            }
        }
        if (weaveOpsUi.flushPreview) weaveOpsUi.flushPreview();
    }
    weavePreviewFlag = 0;
}

// The editor's edit state and, through the window, its selection tools and
// edit cursor; the weave window's title names the selection while one is shown.
void setWeaveEditState(int state) {
    if (weaveState.weaveEditState == state) return;
    weaveState.weaveEditState = state;
    if (weaveEditorUi.setSelectionControlSensitive) weaveEditorUi.setSelectionControlSensitive(state);
    if (weaveEditorUi.showEditState) weaveEditorUi.showEditState(state);
    updateWindowTitle(nullptr, 1);
}
