#include "weave_editor/weave_mouse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "shell/messages.h"
#include "shell/texthelpers.h"
#include "shell/units.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/level_selector.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/selection_fields.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_selection.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

extern uint8_t fabricModified;

WeaveMouseUi weaveMouseUi;
int drawValue = 1;
int threadingLineMode = 0, shaftFromEndMode = 0;
long long lastMiddlePressTime = 0, lastFabricDrawTime = 0;

long long mouseClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr int kFloatWindowMapped = 8;
constexpr int kJacquardWindowMapped = 9;
constexpr int kBandWindowMapped = 22;  // the insert window, which shows the band
constexpr int kMostThreads = 0xfffc;

// Press state, from the press to the release.
int startArea = 0;       // area of the press
int firstDrawnArea = 0;  // area of the first drawn cell
WeavePointerHit startHit;
bool lastHandledSet = false;
int64_t lastColumn = 0, lastRow = 0;
bool stamping = false;     // a right press in a selection stamps while dragged
int stampRadius = 1;
int tieUpColumn = -1;      // the stored lifting-plan column being moved, -1 none
bool drawing = false;      // the press draws cells while dragged

void drawCell(int64_t c, int64_t r) {
    if (weaveMouseUi.drawCell) weaveMouseUi.drawCell(c, r);
}
void bell() {
    if (weaveMouseUi.bell) weaveMouseUi.bell();
}
void redrawEditor() {
    if (weaveMouseUi.redrawEditor) weaveMouseUi.redrawEditor();
}
bool mapped(int flag) { return weaveMouseUi.windowMapped && weaveMouseUi.windowMapped(flag); }

int posMod(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// Picture column of lifting-plan column k (the inverse of liftPlanColumnAt).
int64_t liftPlanPictureColumn(int k) {
    if (weaveState.liftPlanInStoredOrder) return int64_t(k) + liftPlanLeft + 2;
    return int64_t(liftPlanLeft) + weaveState.liftingPlan.width + 1 - k;
}

int64_t threadingPictureRow(int shaft) {
    if (weaveSettings.leftTieup) return int64_t(shaft) + threadingBase + 2;
    return int64_t(threadingBase) + weaveState.shafts + 1 - shaft;
}

// The shaft of threading row `row` (0-based within the threading).
int shaftOfRow(int row) { return weaveSettings.leftTieup ? row : weaveState.shafts - row - 1; }

// A lifting-plan selection corner of area column `col`: the stored order
// counts from the other side unless the plan is shown in stored order.
int storedCorner(int col) { return weaveState.liftPlanInStoredOrder ? col : weaveState.shafts - col; }

bool inside(const BitMatrix &m, int x, int y) { return m.bits && x >= 0 && y >= 0 && x < m.width && y < m.height; }

bool selectionExists() {
    const WeaveDraftState &st = weaveState;
    const int *c = st.selectionCorners;
    return st.weaveEditState != 0 && c[0] != c[2] && c[1] != c[3] && !maskEditMode;
}

// Writes one weave cell and draws it (no hidden-colour test).
void writeWeaveCell(int e, int p, int value) {
    if (!inside(weaveState.weave, e, p)) return;
    setMatrixBit(&weaveState.weave, e, p, value);
    drawCell(int64_t(e) + 2, int64_t(p) + 2);
}

// Lifting-plan column k at pick p, then every end threaded on shaft k.
void writeLiftPlanCell(int k, int p, int value) {
    WeaveDraftState &st = weaveState;
    if (!inside(st.liftingPlan, k, p)) return;
    setMatrixBit(&st.liftingPlan, k, p, value);
    drawCell(liftPlanPictureColumn(k), int64_t(p) + 2);
    for (int e = 0; e < st.weave.width; ++e)
        if (st.threading[size_t(e)] == k) writeWeaveCell(e, p, value);
}

// The ends of the warp grouping's dent of end e, or -1 when the warp has
// no grouping.
int dentOfEnd(int e) {
    const ThreadPositionRecord &r = threadPositions[0];
    if (r.patternCount <= 0) return -1;
    const int g = r.groupOf(e);
    return g < 0 ? -1 : g % r.patternCount;
}

// Dent d's value in every repeat of the warp grouping's table.
void setDentValue(int d, int v) {
    ThreadPositionRecord &r = threadPositions[0];
    if (d < 0 || r.patternCount <= 0) return;
    for (size_t g = size_t(d); g < r.pattern.size(); g += size_t(r.patternCount)) r.pattern[g] = int8_t(v);
}

// The reed row: left adds an end to the dent (at most 125), middle negates
// it, right takes one away (at least 1).
void editReedRow(int button, int end) {
    ThreadPositionRecord &r = threadPositions[0];
    const int d = dentOfEnd(end);
    if (d < 0) return;
    int v = r.pattern[size_t(d)];
    const int sign = v < 0 ? -1 : 1;
    if (button == 1) v = sign * std::min(125, std::abs(v) + 1);
    if (button == 2) v = -v;
    if (button == 3) v = sign * std::max(1, std::abs(v) - 1);
    setDentValue(d, v);
    shiftDenting(0, 0, 0, 0);
    markChangeOutsideUndo();
    redrawEditor();
}

// The gap row: left repeats dent entry d, right deletes it (one must stay).
void editGapRow(int button, int end) {
    ThreadPositionRecord &r = threadPositions[0];
    const int d = dentOfEnd(end);
    const int n = r.patternCount;
    if (d < 0 || (button == 1 && n + 1 >= int(r.pattern.size())) || (button == 3 && n <= 1) || button == 2) return;
    if (button == 1)
        r.pattern.insert(r.pattern.begin() + d, r.pattern[size_t(d)]), r.pattern.pop_back();
    else
        r.pattern.erase(r.pattern.begin() + d), r.pattern.push_back(0);
    r.patternCount = n + (button == 1 ? 1 : -1);
    std::string text;
    writeGroupRepeatText(0, 0, r.patternCount, &text);
    setSpacingText(0, text);
    if (weaveOpsUi.setSpacingField) weaveOpsUi.setSpacingField(0, text.c_str());
    updateThreadSpacing(0);
    updateThreadSpacing(2);
    markChangeOutsideUndo();
    redrawEditor();
}

// Shift in the warp strip: left inserts a copy of end k after it and adds
// an end to its dent (at most 16); right deletes end k and takes one from
// its dent (at least 1), while the reed repeat has more than one dent.
void editWarpStripShift(int button, int end) {
    ThreadPositionRecord &r = threadPositions[0];
    const int d = dentOfEnd(end);
    if (button == 1) {
        // Inserting at end k doubles it: the copy stands right after it.
        if (!insertOrDeleteThread(0, 1, end, 0)) return;
        if (d >= 0) setDentValue(d, std::min(16, r.pattern[size_t(d)] + 1));
    } else if (button == 3) {
        if (r.patternCount <= 1) return;
        if (!insertOrDeleteThread(0, -1, end, 0)) return;
        if (d >= 0) setDentValue(d, std::max(1, r.pattern[size_t(d)] - 1));
    } else {
        return;
    }
    shiftDenting(0, 0, 0, 0);
    redrawEditor();
}

// The size fields' work after the margin made the count exact.
void setThreadCount(int side, int n) {
    WeaveDraftState &st = weaveState;
    if (n < 2 || n > kMostThreads) {
        bell();
        return;
    }
    saveUndoSnapshot();
    (side == 0 ? st.ends : st.picks) = n;
    weaveChanged(0);
    applyDraftToWeave();
    updateWindowTitle(nullptr, 1);
    markWeaveChanged();
    if (weaveMouseUi.dimensionsChanged) weaveMouseUi.dimensionsChanged();
}

void redisplay() {
    if (weaveMouseUi.redisplay) weaveMouseUi.redisplay();
}

// Margins and strips with Shift: the press does its work at once; true when
// the press was one of them.
bool marginPress(int button, unsigned state, const WeavePointerHit &hit) {
    WeaveDraftState &st = weaveState;
    const bool shift = state & kMouseShift;
    switch (hit.area) {
    case 5:
    case 6: {
        const int side = hit.area == 5 ? 0 : 1;
        const int k = hit.area == 5 ? hit.hitCol : hit.hitRow;
        const int count = side == 0 ? st.ends : st.picks;
        if (button == 2 || (button == 1 && shift)) {
            if (count != k + 1) {
                setThreadCount(side, k + 1);
                redisplay();
                return true;
            }
            if (button == 2) return true;
            // The count already ends here: a left press inserts instead.
        }
        if (k < count && insertOrDeleteThread(side, button == 1 ? 1 : -1, k, state)) redisplay();
        return true;
    }
    case 7: {
        const int k = hit.hitCol;
        if (button == 2) {
            setThreadCount(0, k + liftPlanLeft + 1);
            redisplay();
            return true;
        }
        if (st.shafts < 100 && k > st.liftingPlan.width) return true;
        const int position = weaveSettings.leftTieup ? k : st.shafts - k - 1;
        if (insertOrDeleteThread(3, button == 1 ? 1 : -1, std::max(0, position), state)) redisplay();
        return true;
    }
    case 8:
        editReedRow(button, hit.hitCol);
        return true;
    case 9:
        editGapRow(button, hit.hitCol);
        return true;
    case 14:
        if (!shift) return false;
        editWarpStripShift(button, hit.hitCol);
        return true;
    default: return false;
    }
}

// Ctrl+left in the weave: the block from the origin to the pressed cell
// repeats over the whole weave.
void repeatOriginBlock(int end, int pick) {
    WeaveDraftState &st = weaveState;
    BitMatrix &clip = st.weaveClipboard;
    if (!allocMatrix(&clip, end + 1, pick + 1)) return;
    copyMatrixRect(&clip, &st.weave, 0, 0, end + 1, pick + 1);
    int *c = st.selectionCorners;
    c[0] = c[1] = 0;
    c[2] = st.ends;
    c[3] = st.picks;
    st.editingWeave = 1;
    st.pasteOrigin[0] = st.pasteOrigin[1] = 1;
    if (weaveMouseUi.showPasteOrigin) weaveMouseUi.showPasteOrigin();
    // The selection stays set to the whole weave, the block repeated over it.
    st.weaveEditState = 2;
    normalizeWeaveSelection();
    pasteIntoWeave(&clip);
    markWeaveChanged();
    redrawEditor();
    if (weaveMouseUi.redrawRulers) weaveMouseUi.redrawRulers();
}

// The cell of a selection corner under the pointer: weave end and pick, or
// lifting-plan column in stored order and pick.
void cornerAt(const WeavePointerHit &hit, bool weave, int *x, int *y) {
    *y = int(hit.row - 2);
    if (weave)
        *x = int(hit.column - 2);
    else
        *x = storedCorner(int(hit.column - liftPlanLeft - 2));
}

// The threading line from the press to the pointer: a straight draw over
// the rows spanned, repeated along the ends.
void drawThreadingLine(const WeavePointerHit &hit) {
    const int e0 = startHit.hitCol, r0 = startHit.hitRow;
    const int e1 = std::clamp(int(hit.column - 2), 0, weaveState.ends - 1);
    const int r1 = int(hit.row - threadingBase - 2);
    const int step = e1 >= e0 ? 1 : -1;
    for (int e = e0;; e += step) {
        const int d = std::abs(e - e0);
        int row = r1;
        if (r1 > r0) row = r0 + d % (r1 - r0 + 1);
        if (r1 < r0) row = r0 - d % (r0 - r1 + 1);
        threadEndOnRow(e, row);
        if (e == e1) break;
    }
    markWeaveChanged();
    redrawEditor();
}

}  // namespace

// The picture's areas. Cells are counted from the bottom-left as the
// painter places them: the weave is columns 2..ends+1 and rows 2..picks+1,
// the first visible row and column always show the warp and weft strips.
// Where the layout leaves the border open the rule is:
// - the strip row and column win over everything under them; their corner
//   cell and strip cells beyond the last end or pick are area 0;
// - the margin row 1 (under the weave) and column 1 (left of it) reach one
//   cell past the last end or pick, so that a click there can add a thread;
//   their crossing (1, 1) is area 0;
// - row 1 from the lifting plan's first column rightwards is the lifting
//   plan's margin (in any view: with 100 shafts or more it sets the ends);
// - the gap row (picks + 2) and the reed row (picks + 3) span the ends only;
// - the regulator column (contentWidth), the colour-49 column and the
//   pick-pattern columns span the picks only; a pattern column whose kind
//   is off is area 0 (kinds 8..10 also need kind 7);
// - the lifting plan, threading and tie-up exist only in draft view with
//   fewer than 100 shafts; cells between them and the weave are area 0.
WeavePointerHit weavePointerAreaAt(int x, int y, int c0, int r0, int windowHeight) {
    const WeaveDraftState &st = weaveState;
    const int cw = cellWidth > 0 ? cellWidth : 1, ch = cellHeight > 0 ? cellHeight : 1;
    WeavePointerHit h;
    if (x < 0 || y < 0 || y >= windowHeight) return h;
    const int64_t c = int64_t(c0) + x / cw, r = int64_t(r0) + (windowHeight - 1 - y) / ch;
    h.column = c;
    h.row = r;
    const int ends = st.weave.width, picks = st.weave.height;
    const bool endCol = c >= 2 && c <= int64_t(ends) + 1, pickRow = r >= 2 && r <= int64_t(picks) + 1;
    if (endCol) h.hitEnd = int(c - 2);
    if (pickRow) h.hitPick = int(r - 2);
    if (r == r0 || c == c0) {
        if (r == r0 && c == c0) return h;
        if (r == r0 && endCol) {
            h.area = 14;
            h.hitCol = int(c - 2);
        } else if (c == c0 && pickRow) {
            h.area = 15;
            h.hitRow = int(r - 2);
        }
        return h;
    }
    const bool draft = st.draftVisible && st.shafts < 100;
    const bool liftCol = c >= liftPlanLeft + 2 && c <= int64_t(liftPlanLeft) + st.liftingPlan.width + 1;
    if (pickRow) {
        h.hitRow = int(r - 2);
        if (endCol) {
            h.area = 1;
            h.hitCol = int(c - 2);
        } else if (c == 1) {
            h.area = 6;
            h.hitCol = 0;
        } else if (draft && liftCol) {
            h.area = 2;
            h.hitCol = int(c - liftPlanLeft - 2);
        } else if (c == contentWidth) {
            h.area = 4;
            h.hitCol = 0;
        } else if (c == int64_t(contentWidth) + 1) {
            h.area = 18;
            h.hitCol = 0;
        } else if (c >= int64_t(contentWidth) + 2 && c <= int64_t(contentWidth) + 9) {
            const int kind = int(c - contentWidth + 1);
            static constexpr int kAreaOfKind[11] = {0, 0, 0, 11, 12, 13, 17, 19, 20, 21, 22};
            if (patternKindEnabled[kind] && (kind < 8 || patternKindEnabled[7])) {
                h.area = kAreaOfKind[kind];
                h.hitCol = 0;
            }
        }
        if (h.area == 0) h.hitRow = -1;
        return h;
    }
    if (r == 1 && c >= 2 && c <= int64_t(ends) + 2) {
        h.area = 5;
        h.hitCol = int(c - 2);
        return h;
    }
    if (r == 1 && c >= liftPlanLeft + 2) {
        h.area = 7;
        h.hitCol = int(c - liftPlanLeft - 2);
        return h;
    }
    if (c == 1 && r >= 2 && r <= int64_t(picks) + 2) {
        h.area = 6;
        h.hitRow = int(r - 2);
        return h;
    }
    if (endCol && (r == int64_t(picks) + 2 || r == int64_t(picks) + 3)) {
        h.area = r == int64_t(picks) + 3 ? 8 : 9;
        h.hitCol = int(c - 2);
        return h;
    }
    if (draft && r >= threadingBase + 2 && r <= int64_t(threadingBase) + st.shafts + 1) {
        if (endCol) {
            h.area = 3;
            h.hitCol = int(c - 2);
            h.hitRow = int(r - threadingBase - 2);
        } else if (liftCol) {
            h.area = 10;
            h.hitCol = int(c - liftPlanLeft - 2);
            h.hitRow = int(r - threadingBase - 2);
        }
    }
    return h;
}

int pickPatternKindOfArea(int area) {
    switch (area) {
    case 11: return 3;
    case 12: return 4;
    case 13: return 5;
    case 17: return 6;
    case 19: return 7;
    case 20: return 8;
    case 21: return 9;
    case 22: return 10;
    default: return 0;
    }
}

void weaveCentreScroll(int end, int pick, int width, int height, int *x, int *y) {
    // The sliders as the editor's scroll bars have them.
    const int h = weaveScrollSetting(width, cellWidth, weaveHorizontalContent(), 0).slider;
    const int v = weaveScrollSetting(height, cellHeight, weaveVerticalContent(), 0).slider;
    *x = std::max(0, end - h / 2);
    *y = std::max(0, pick - v / 2);
}

void threadEndOnRow(int end, int row) {
    WeaveDraftState &st = weaveState;
    const int shaft = shaftOfRow(row);
    if (end < 0 || end >= st.weave.width || shaft < 0 || shaft >= st.shafts) return;
    st.threading[size_t(end)] = shaft;
    threadEndOnShaft(shaft, end);
}

void setCellByMouse(int col, int row, int area, unsigned state) {
    WeaveDraftState &st = weaveState;
    switch (area) {
    case 1: {
        if (!inside(st.weave, col, row)) return;
        if (isEndHidden(col) || isPickHidden(row)) return;
        if (maskEditMode) {
            // The marks act as a mask: the cell's mark is set or cleared and
            // the cell drawn red; the weave stays.
            if (!inside(floatMarks, col, row)) return;
            setMatrixBit(&floatMarks, col, row, drawValue);
            if (weaveMouseUi.drawMaskCell) weaveMouseUi.drawMaskCell(int64_t(col) + 2, int64_t(row) + 2);
            return;
        }
        markWeaveChanged();
        floatTablesStale = 1;
        writeWeaveCell(col, row, drawValue);
        // In draft view a threaded end carries its shaft's lifting.
        const int shaft = st.threading[size_t(col)];
        if (st.draftVisible && shaft >= 0 && shaft < st.liftingPlan.width) writeLiftPlanCell(shaft, row, drawValue);
        return;
    }
    case 2: {
        if (!st.draftVisible) return;
        const int k = liftPlanColumnAt(int(col + liftPlanLeft + 2));
        markWeaveChanged();
        writeLiftPlanCell(k, row, drawValue);
        return;
    }
    case 3: {
        if (!st.draftVisible || col < 0 || col >= st.weave.width) return;
        const int shaft = shaftOfRow(row);
        if (shaft < 0 || shaft >= st.shafts) return;
        const int old = st.threading[size_t(col)];
        if (drawValue == 0) {
            // Clearing anywhere in the end's column unthreads the end and
            // clears the cell of the shaft it was on.
            if (old < 0 || old >= st.shafts) return;
            markWeaveChanged();
            st.threading[size_t(col)] = kUnthreaded;
            drawCell(int64_t(col) + 2, threadingPictureRow(old));
            return;
        }
        markWeaveChanged();
        st.threading[size_t(col)] = shaft;
        if (shaftFromEndMode) {
            // The shaft takes the end's lifting; its other ends that no
            // longer match leave it.
            copyEndToShaft(col, shaft);
            for (int e = 0; e < st.weave.width; ++e)
                if (e != col && st.threading[size_t(e)] == shaft && !endMatchesShaft(shaft, e))
                    st.threading[size_t(e)] = kUnthreaded;
        } else {
            threadEndOnShaft(shaft, col);
        }
        redrawEditor();
        return;
    }
    case 4: {
        // The pick's group bit of the weft: kept when the grouping refuses it.
        ThreadPositionRecord &w = threadPositions[1];
        if (row < 0 || row >= st.picks || size_t(row >> 3) >= w.groupStartBits.size()) return;
        uint8_t &byte = w.groupStartBits[size_t(row >> 3)];
        const uint8_t bit = uint8_t(0x80 >> (row & 7));
        if (((byte & bit) != 0) == (drawValue != 0)) return;
        const uint8_t old = byte;
        byte = drawValue ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        if (!updateDentingText(1, st.picks)) {
            byte = old;
            return;
        }
        markWeaveChanged();
        drawCell(contentWidth, int64_t(row) + 2);
        return;
    }
    case 14: setThreadPatternValue(0, col, state); return;
    case 15: setThreadPatternValue(1, row, state); return;
    default:
        if (const int kind = pickPatternKindOfArea(area)) setThreadPatternValue(kind, row, state);
        return;
    }
}

void fitPatternToPicks(int kind) {
    PatternRecord &r = patternRecords[kind];
    const int picks = weaveState.picks;
    if (r.threadCount == picks || picks < 1) return;
    const std::vector<uint8_t> old(r.sequence.begin(), r.sequence.begin() + std::min<size_t>(r.sequence.size(), size_t(std::max(0, r.threadCount))));
    if (!resizeThreadColorSequence(kind, picks)) return;
    if (old.empty()) return;
    for (int i = 0; i < picks; ++i) r.sequence[size_t(i)] = old[size_t(i) % old.size()];
}

void setThreadPatternValue(int kind, int thread, unsigned state) {
    PatternRecord &r = patternRecords[kind];
    int value = 0;
    if (kind == 0 || kind == 1) {
        // The colour table's current thread colour, of the strip's side.
        const int c = currentColorIndex;
        if (currentColorKind != kThreadColor || (kind == 0 && c > 24) || (kind == 1 && c < 25)) {
            bell();
            return;
        }
        recordPatternUndo(kind);
        value = kind == 0 ? c % 25 : c;
    } else {
        fitPatternToPicks(kind);
        value = kind == 7 ? drawValue : selectedLevel;
    }
    const int n = std::min<int>(r.threadCount, int(r.sequence.size()));
    if (n <= 0 || thread < 0) return;
    const int i = thread % n;
    if (state & kMouseShift) {
        // Shift: a set value goes in after the thread, a clear one takes
        // the thread's entry out.
        if (drawValue) {
            if (n >= 0xfffc) return;
            r.sequence.insert(r.sequence.begin() + i + 1, uint8_t(value));
            r.threadCount = n + 1;
        } else {
            if (n <= 1) return;
            r.sequence.erase(r.sequence.begin() + i);
            r.threadCount = n - 1;
        }
        rebuildPatternText(kind);
        if (weaveMouseUi.redisplayAll) weaveMouseUi.redisplayAll();
        return;
    }
    const bool hidden = kind == 0 ? isEndHidden(thread) : isPickHidden(thread);
    const uint8_t old = r.sequence[size_t(i)];
    if (old == value || hidden) return;
    int a = i, b = i;
    if (state & kMouseCtrl) {
        while (a > 0 && r.sequence[size_t(a - 1)] == old) --a;
        while (b + 1 < n && r.sequence[size_t(b + 1)] == old) ++b;
    }
    for (int k = a; k <= b; ++k) r.sequence[size_t(k)] = uint8_t(value);
    rebuildPatternText(kind);
    markWeaveChanged();
    redrawEditor();
    if (kind <= 1) {
        if (weaveMouseUi.threadsChanged) weaveMouseUi.threadsChanged(kind, a, b);
    } else if (weaveMouseUi.redrawRulers) {
        weaveMouseUi.redrawRulers();
    }
}

bool insertOrDeleteThread(int side, int direction, int position, unsigned state) {
    WeaveDraftState &st = weaveState;
    const int count = side == 0 ? st.ends : side == 1 ? st.picks : st.shafts;
    const bool refused = (side != 0 && side != 1 && side != 3) || (direction < 0 && count < 3) ||
                         (direction > 0 && side != 3 && count >= kMostThreads) ||
                         (direction > 0 && side == 3 && count >= 99) || position < 0 || position >= count;
    if (refused) {
        bell();
        return false;
    }
    saveUndoSnapshot();
    const bool ctrl = state & kMouseCtrl, alt = state & kMouseAlt;
    auto fix = [&](BitMatrix *m, int x, int y) {
        if (!inside(*m, x, y)) return;
        const int v = ctrl && alt ? !getMatrixBit(m, x, y) : (alt ? 1 : 0);
        setMatrixBit(m, x, y, v);
    };
    if (side == 3) {
        // Shafts: the lifting plan's columns move, the threading is renumbered.
        const int n = count + direction;
        BitMatrix old;
        if (!allocMatrix(&old, st.liftingPlan.width, st.liftingPlan.height)) return false;
        copyMatrixRect(&old, &st.liftingPlan, 0, 0, old.width, old.height);
        st.shafts = n;
        weaveChanged(0);
        BitMatrix &lp = st.liftingPlan;
        for (int p = 0; p < lp.height && p < old.height; ++p)
            for (int k = 0; k < lp.width; ++k) {
                const int from = direction > 0 ? (k <= position ? k : k - 1) : (k < position ? k : k + 1);
                setMatrixBit(&lp, k, p, from < old.width ? getMatrixBit(&old, from, p) : 0);
            }
        for (int e = 0; e < st.ends; ++e) {
            int32_t &t = st.threading[size_t(e)];
            if (t == kUnthreaded) continue;
            if (direction > 0 && t >= position) ++t;  // the new shaft pushes the others up
            if (direction < 0 && t > position) --t;    // the later shafts move down
            // An end on the last shaft, now gone, points past the shafts: it
            // is unthreaded rather than left on a shaft that does not exist.
            if (direction < 0 && t >= n) t = kUnthreaded;
        }
        if (direction > 0 && (ctrl || alt))
            for (int p = 0; p < lp.height; ++p) fix(&lp, position, p);
        if (direction > 0) applyDraftToWeave();
        markWeaveChanged();
        return true;
    }
    const int n = count + (direction > 0 ? 1 : -1);
    std::vector<int> map(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) map[size_t(i)] = direction > 0 ? (i <= position ? i : i - 1) : (i < position ? i : i + 1);
    if (side == 0)
        remapWeaveThreads(n, st.picks, map.data(), nullptr, 1);
    else
        remapWeaveThreads(st.ends, n, nullptr, map.data(), 1);
    if (direction > 0 && (ctrl || alt)) {
        if (side == 0) {
            for (int p = 0; p < st.weave.height; ++p) fix(&st.weave, position, p);
        } else {
            for (int e = 0; e < st.weave.width; ++e) fix(&st.weave, e, position);
            if (st.draftVisible)
                for (int k = 0; k < st.liftingPlan.width; ++k) fix(&st.liftingPlan, k, position);
        }
    }
    markWeaveChanged();
    return true;
}

const BitMatrix *jacquardStampWeave() {
    if (!mapped(kJacquardWindowMapped) || designImage.pixels.empty() || designImage.width <= 0) return nullptr;
    const int color = designImage.currentColor;
    if (color < 0 || color >= kAssignmentSlots) return nullptr;
    const BitMatrix &m = jacquardAssignment.weaveEntries[color].matrix;
    return m.bits && m.width > 0 && m.height > 0 ? &m : nullptr;
}

void stampWeaveAt(int end, int pick, int radius) {
    WeaveDraftState &st = weaveState;
    const BitMatrix &weave = st.weave;
    if (!weave.bits || weave.width < 8 || weave.height < 8) return;
    const BitMatrix *source = jacquardStampWeave();
    int left = 0, first = 0, w = 0, h = 0;
    if (source) {
        w = source->width;
        h = source->height;
    } else {
        normalizeWeaveSelection();
        left = st.selectionRect[0], first = st.selectionRect[1];
        w = st.selectionRect[2], h = st.selectionRect[3];
        // The weave itself is the source, a selection made in the lifting
        // plan included: its rectangle is read over the weave.
        source = &st.weave;
    }
    if (!source->bits || w <= 0 || h <= 0) return;
    const int saved = drawValue;
    for (int p = pick - radius; p <= pick + radius; ++p)
        for (int e = end - radius; e <= end + radius; ++e) {
            if (!inside(weave, e, p)) continue;
            const int sx = left + posMod(e - left, w), sy = first + posMod(p - first, h);
            if (!inside(*source, sx, sy)) continue;
            const int bit = getMatrixBit(source, sx, sy);
            if (bit == getMatrixBit(&weave, e, p)) continue;
            drawValue = bit;
            setCellByMouse(e, p, 1, 0);
        }
    drawValue = saved;
    markWeaveChanged();
}

bool weaveMousePress(int button, unsigned state, const WeavePointerHit &hit) {
    WeaveDraftState &st = weaveState;
    if (button < 1 || button > 3) return false;
    const bool shift = state & kMouseShift, ctrl = state & kMouseCtrl;
    const bool plain = !(state & (kMouseShift | kMouseCtrl | kMouseAlt));
    // 1. Every button ends the shaft highlight; a middle press is timed.
    clearShaftHighlight();
    if (button == 2) lastMiddlePressTime = mouseClockMs();
    lastHandledSet = false;
    stamping = false;
    drawing = false;
    tieUpColumn = -1;
    threadingLineMode = shaftFromEndMode = 0;
    startArea = hit.area;
    startHit = hit;
    const int area = hit.area;
    // 2. Shift+left in the weave or lifting plan starts a selection.
    const bool selectionStart = (button == 2 || (button == 1 && shift)) && (area == 1 || area == 2);
    // 3. Undo snapshots.
    const bool patternArea = (area >= 11 && area <= 15) || area == 17 || (area >= 19 && area <= 22);
    if ((button == 1 && patternArea && !(area == 14 && shift)) || area == 4 ||
        ((button == 3 || (button == 1 && plain)) && area >= 1 && area <= 3))
        saveUndoSnapshot();
    if (marginPress(button, state, hit)) return false;
    if (area == 0 || area == 18) return false;
    // 4. A plain left press in a selection lifts it for dragging.
    if (button == 1 && plain && (area == 1 || area == 2) && selectionExists()) {
        const int *r = st.selectionRect;
        normalizeWeaveSelection();
        if (liftSelectionToDragBuffer(st.editingWeave ? &st.weave : &st.liftingPlan, r[0], r[1], r[2], r[3])) {
            selectionDragActive = 1;
            dragInWeave = area == 1 ? 1 : 0;
            int x = 0, y = 0;
            cornerAt(hit, area == 1, &x, &y);
            dragRect[0] = dragRect[2] = x;
            dragRect[1] = dragRect[3] = y;
            if (weaveMouseUi.copyDestination) weaveMouseUi.copyDestination(area == 1 ? 1 : 2);
            lastHandledSet = true;
            lastColumn = hit.column;
            lastRow = hit.row;
            return true;
        }
        setWeaveEditState(0);
    }
    // 5. Left draws; with Ctrl in the weave the origin block repeats.
    if (button == 1 && !selectionStart) {
        drawValue = 1;
        if (ctrl && area == 1) {
            repeatOriginBlock(hit.hitCol, hit.hitRow);
            return false;
        }
    }
    // 6. The copy destination follows a left press while drawing.
    if (button == 1 && st.weaveEditState == 0 && !selectionStart && weaveMouseUi.copyDestination) {
        if (area == 3) weaveMouseUi.copyDestination(1);
        if (area == 2 || area == 10) weaveMouseUi.copyDestination(2);
    }
    if (button == 1 && area == 10 && st.weaveEditState == 0) {
        const int k = liftPlanColumnAt(int(hit.column));
        const int onDiagonal = hit.row == tieUpRowAt(int(hit.column));
        if (onDiagonal) {
            saveUndoSnapshot();
            tieUpColumn = k;
        }
        return true;
    }
    // 7. A middle press or a selection start opens the source selection.
    if (selectionStart) {
        int x = 0, y = 0;
        cornerAt(hit, area == 1, &x, &y);
        int *c = st.selectionCorners;
        c[0] = c[2] = x;
        c[1] = c[3] = y;
        st.editingWeave = area == 1 ? 1 : 0;
        setWeaveEditState(area == 1 ? 2 : 1);
        if (weaveMouseUi.selectSource) weaveMouseUi.selectSource(area == 1 ? 1 : 2);
        lastHandledSet = true;
        lastColumn = hit.column;
        lastRow = hit.row;
        redrawEditor();
        return true;
    }
    // 8. Right clears, or stamps while a selection exists.
    if (button == 3) drawValue = 0;
    if (button == 3 && area >= 1 && area <= 3) {
        if (selectionExists() && hit.hitEnd >= 0 && hit.hitPick >= 0) {
            stamping = true;
            stampRadius = shift ? 2 : 1;
            stampWeaveAt(hit.hitEnd, hit.hitPick, stampRadius);
            lastHandledSet = true;
            lastColumn = hit.column;
            lastRow = hit.row;
            return true;
        }
    }
    // 9. The threading.
    if (area == 3) {
        if (shift) {
            const int shaft = shaftOfRow(hit.hitRow);
            if (button == 1 || button == 3) {
                if (!addOrRemoveShaft(shaft, button == 1 ? 1 : 0)) bell();
                else markWeaveChanged();
            } else {
                const int own = st.threading[size_t(hit.hitCol)];
                if (own != kUnthreaded && own != shaft && own >= 0 && own < st.shafts) {
                    saveUndoSnapshot();
                    swapShafts(own, shaft);
                    markWeaveChanged();
                }
            }
            weaveChanged(0);
            redrawEditor();
            return false;
        }
        if (button == 2) {
            shaftFromEndMode = 1;
            drawValue = 1;
        }
        if (button == 1) threadingLineMode = 1;
    }
    if (button == 2 && area != 3) return false;
    // 10. Draw the pressed cell; motion and release follow.
    if (!maskEditMode) setWeaveEditState(0);
    drawing = true;
    setCellByMouse(hit.hitCol, hit.hitRow, area, state);
    firstDrawnArea = area;
    lastHandledSet = true;
    lastColumn = hit.column;
    lastRow = hit.row;
    return true;
}

bool weaveMouseAutoScrolls() { return !maskEditMode && (weaveState.weaveEditState != 0 || threadingLineMode); }

int autoScrollCells(int pixel, int extent, int cell) {
    cell = std::max(1, cell);
    if (pixel < 0) return -((-pixel + cell - 1) / cell);
    if (pixel >= extent) return (pixel - extent + cell) / cell;
    return 0;
}

void weaveMouseDrag(const WeavePointerHit &hit, unsigned state) {
    WeaveDraftState &st = weaveState;
    if (lastHandledSet && hit.column == lastColumn && hit.row == lastRow) return;
    lastHandledSet = true;
    lastColumn = hit.column;
    lastRow = hit.row;
    if (st.weaveEditState == 0 && !threadingLineMode && !selectionDragActive) {
        if (tieUpColumn >= 0) {
            // The tie-up column follows the pointer along the lifting plan.
            if ((hit.area != 10 && hit.area != 2) || drawValue != 1) return;
            const int k = liftPlanColumnAt(int(hit.column));
            if (k < 0 || k >= st.shafts || k == tieUpColumn) return;
            saveUndoSnapshot();
            swapShafts(tieUpColumn, k);
            tieUpColumn = k;
            markWeaveChanged();
            redrawEditor();
            return;
        }
        if (!drawing || ((hit.area == 14 || hit.area == 15) && (state & kMouseShift))) return;
        // A drag started in the weave, lifting plan or threading draws only
        // while the pointer is back in that area.
        if (startArea < 4 && hit.area != startArea) return;
        if (hit.area == 0) return;
        setCellByMouse(hit.hitCol, hit.hitRow, hit.area, state);
        return;
    }
    if (threadingLineMode && st.weaveEditState == 0) {
        // Each step of the line can be undone on its own.
        if (drawValue == 1 && startArea == 3) {
            saveUndoSnapshot();
            drawThreadingLine(hit);
        }
        return;
    }
    if (maskEditMode) {
        setCellByMouse(hit.hitCol, hit.hitRow, hit.area, state);
        return;
    }
    if (selectionDragActive) {
        int x = 0, y = 0;
        cornerAt(hit, dragInWeave != 0, &x, &y);
        dragRect[2] = x;
        dragRect[3] = y;
        redrawEditor();
        return;
    }
    if (stamping) {
        if (hit.hitEnd >= 0 && hit.hitPick >= 0) stampWeaveAt(hit.hitEnd, hit.hitPick, stampRadius);
        return;
    }
    int x = 0, y = 0;
    cornerAt(hit, st.editingWeave != 0, &x, &y);
    st.selectionCorners[2] = x;
    st.selectionCorners[3] = y;
    redrawEditor();
}

void weaveMouseRelease(int button, const WeavePointerHit &hit, unsigned state) {
    WeaveDraftState &st = weaveState;
    lastHandledSet = false;
    const bool selecting = st.weaveEditState != 0 && !selectionDragActive && !stamping;
    // 2. The released cell ends a middle-button selection; with Shift a
    // weave selection is the band of the insert window's operation.
    if (button == 2 && selecting) {
        int x = 0, y = 0;
        cornerAt(hit, st.editingWeave != 0, &x, &y);
        st.selectionCorners[2] = x;
        st.selectionCorners[3] = y;
        const int *c = st.selectionCorners;
        if ((state & kMouseShift) && st.weaveEditState == 2 && c[0] != c[2] && c[1] != c[3] &&
            mapped(kBandWindowMapped)) {
            normalizeWeaveSelection();
            if (weaveMouseUi.weaveOperation)
                weaveMouseUi.weaveOperation(81);
            else
                runWeaveOperation(nullptr, "81");
        }
    }
    // 3. The corners in order.
    normalizeWeaveSelection();
    if (st.weaveEditState != 0 && (st.selectionRect[2] == 0 || st.selectionRect[3] == 0) && selecting)
        setWeaveEditState(0);
    // 4. A dragged selection lands.
    if (selectionDragActive) {
        const int x = std::max(0, std::min(dragRect[0], dragRect[2])), y = std::max(0, std::min(dragRect[1], dragRect[3]));
        const int w = std::abs(dragRect[0] - dragRect[2]), h = std::abs(dragRect[1] - dragRect[3]);
        // Alt held carries the threads' threading, colours and grouping along.
        dropDragBuffer(dragInWeave ? &st.weave : &st.liftingPlan, x, y, w, h, (state & kMouseAlt) ? 1 : 0);
        selectionDragActive = 0;
        markWeaveChanged();
        redrawEditor();
    }
    // 5. The float window follows.
    if (mapped(kFloatWindowMapped)) {
        computeFloatHistogram();
        updateFloatHistogramView();
    }
    // 6. Redisplay.
    const bool wasStamping = stamping;
    stamping = false;
    drawing = false;
    threadingLineMode = shaftFromEndMode = 0;
    tieUpColumn = -1;
    startArea = firstDrawnArea = 0;
    if (button == 3 && st.weaveEditState != 0 && !wasStamping) {
        if (hit.area != 0) {
            redisplay();
        } else {
            setWeaveEditState(0);
            redrawEditor();
        }
    } else if (button == 2 && (hit.area == 14 || hit.area == 15)) {
        if (weaveMouseUi.redisplayAll) weaveMouseUi.redisplayAll();
    } else if (hit.area == 0) {
        redrawEditor();
    } else {
        redisplay();
    }
}

// ---- pointer status ---------------------------------------------------------------

namespace {
int64_t statusColumn = -1, statusRow = -1;

char warpLetter(int end) {
    const int c = weaveState.warpThreadColors[size_t(posMod(end + warpColorOffset(), 65535))];
    return char('A' + std::clamp(c, 0, 24));
}
char weftLetter(int pick) {
    const int c = weaveState.weftThreadColors[size_t(pick)];
    return char('a' + std::clamp(c - 25, 0, 24));
}
int endNumber(int end) { return firstWarpThreadRight ? weaveState.ends - end : end + 1; }
// Lifting-plan columns and shafts are counted from the other side unless
// the tie-up is on the left.
int shaftNumber(int k) { return weaveSettings.leftTieup ? k + 1 : weaveState.shafts - k; }

std::string format(const char *f, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
}
const char *msg(int n) {
    const char *t = message(n);
    return t ? t : "";
}
int patternLevel(int kind, int pick) {
    const PatternRecord &r = patternRecords[kind];
    if (r.threadCount <= 0 || r.sequence.empty()) return 0;
    return r.sequence[size_t(pick % r.threadCount) % r.sequence.size()];
}
}  // namespace

std::string designImageStatusSuffix(int end, int pick) {
    const DesignImage &im = designImage;
    if (!designImageInWeave || !designImageFitsWeave() || end < 0 || pick < 0 || im.width <= 0 || im.height <= 0)
        return "";
    // The same pixel the painter shows in the cell.
    const DesignImageCell cell = designImageCell(end, pick);
    const int x = cell.x, y = cell.y, value = cell.value;
    // The number the user sees for a colour is its place in the colour order.
    int shown = value;
    for (int k = 0; k < im.designColorCount && k < 256; ++k)
        if (paletteAtPosition(k) == value) {
            shown = k;
            break;
        }
    return format(" %s:%ux%u %s:%03d", msg(492), unsigned(x + 1), unsigned(im.height - y), msg(58), shown + 1);
}

std::string weavePointerStatus(const WeavePointerHit &hit) {
    switch (hit.area) {
    case 1: return format("%4d:%c,%4d:%c", endNumber(hit.hitCol), warpLetter(hit.hitCol), hit.hitRow + 1,
                          weftLetter(hit.hitRow)) +
                   designImageStatusSuffix(hit.hitCol, hit.hitRow);
    case 2: return format("%4d,%4d", shaftNumber(hit.hitCol), hit.hitRow + 1);
    case 10: return format("%4d,%4d", shaftNumber(hit.hitCol), hit.hitRow + 1);
    case 3: return format("%4d,%4d", endNumber(hit.hitCol), shaftNumber(hit.hitRow));
    case 7: return format("%4d,%4d", hit.hitCol + 1, 0);
    case 8:
    case 9: {
        const int d = threadPositions[0].groupOf(hit.hitCol);
        return format("%4d(%4d)", endNumber(hit.hitCol), std::max(0, d) + 1);
    }
    case 4: return format("%s %4d", msg(249), hit.hitRow + 1);
    case 18: return format("%s %4d", msg(274), hit.hitRow + 1);
    case 5:
    case 14: return format("%4d:%c", endNumber(hit.hitCol), warpLetter(hit.hitCol));
    case 6:
        if (hit.hitRow >= weaveState.picks) return format("%4d,%4d", 0, hit.hitRow + 1);
        [[fallthrough]];
    case 15: return format("%4d:%c", hit.hitRow + 1, weftLetter(hit.hitRow));
    default: break;
    }
    const int kind = pickPatternKindOfArea(hit.area);
    if (kind == 0) return "";
    const int p = hit.hitRow;
    const int levelIndex = std::clamp(patternLevel(kind, p), 0, 8);
    const char level = char('a' + levelIndex);
    const FabricProperties &fp = fabricProperties;
    // Lengths in the unit system of the settings: 0 is inches.
    const int metric = unitSystem() != 0;
    switch (kind) {
    case 3: {
        // The level's weft density per 10 cm, or per 10 inches.
        const double density = fp.weftDensity * fp.varWeftDensityValues[levelIndex] * (metric ? 1.0 : 2.54);
        return format("%s %4d: %c (%s / %s %s)", msg(597), p + 1, level, format("%.2f", density).c_str(), "10",
                      unitNameInCm(metric));
    }
    case 4: return format("%s %4d: %c", msg(598), p + 1, level);
    case 5: return format("%s %4d: %c %d RPM", msg(599), p + 1, level, fp.varLoomSpeedValues[levelIndex]);
    case 6: return format("%s %s %4d: %c", msg(575), msg(448), p + 1, level);
    case 7: return format("%s %4d", msg(600), p + 1);
    case 8: {
        const double height = mmToUnit(fp.varPileHeightValues[levelIndex], metric);
        return format("%s %4d: %c %s %s", msg(601), p + 1, level, format("%.2f", height).c_str(),
                      unitNameInMm(metric));
    }
    case 9: return format("%s %4d: %c", msg(602), p + 1, level);
    default: return format("%s %4d: %c", msg(603), p + 1, level);
    }
}

std::string fabricPointerStatus(int end, int pick) {
    const WeaveDraftState &st = weaveState;
    if (st.ends <= 0 || st.picks <= 0) return "";
    if (weaveMouseUi.blanketCurrent && weaveMouseUi.blanketCurrent()) {
        // The blanket's cell: whole warp and weft repeats, from 1, counted
        // over the blanket the weave holds (choice: the view repeats the
        // weave, and a repeat of the blanket names its cells again).
        const int warp = std::max(1, patternRecords[0].threadCount), weft = std::max(1, patternRecords[1].threadCount);
        return format("%d//%d", posMod(end, st.ends) / warp + 1, posMod(pick, st.picks) / weft + 1);
    }
    const int e = posMod(end, st.ends), p = posMod(pick, st.picks);
    int number = end + 1;
    if (firstWarpThreadRight) number = std::max(0, warpEndsOfFabric() - end);
    return format("%d:%c,%d:%c", number, warpLetter(e), pick + 1, weftLetter(p)) + designImageStatusSuffix(e, p);
}

bool weaveStatusCellChanged(const WeavePointerHit &hit) {
    if (hit.column == statusColumn && hit.row == statusRow) return false;
    statusColumn = hit.column;
    statusRow = hit.row;
    return true;
}

void forgetWeaveStatusCell() { statusColumn = statusRow = -1; }
