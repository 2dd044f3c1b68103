#include "weave_editor/weave_mouse.h"

#include "weave_editor/dobby_draft.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

#include <numeric>
#include <vector>

extern uint8_t fabricModified;

WeaveMouseUi weaveMouseUi;
int drawValue = 1;

namespace {

int startArea = 0;         // area of the press
int firstDrawnArea = 0;    // area of the first drawn cell
bool lastHandledSet = false;
int64_t lastColumn = 0, lastRow = 0;

void drawCell(int64_t c, int64_t r) {
    if (weaveMouseUi.drawCell) weaveMouseUi.drawCell(c, r);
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

bool inside(const BitMatrix &m, int x, int y) { return m.bits && x >= 0 && y >= 0 && x < m.width && y < m.height; }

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
// - the lifting plan and threading exist only in draft view with fewer
//   than 100 shafts; cells between them and the weave are area 0.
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
    if (pickRow) {
        h.hitRow = int(r - 2);
        if (endCol) {
            h.area = 1;
            h.hitCol = int(c - 2);
        } else if (c == 1) {
            h.area = 6;
            h.hitCol = 0;
        } else if (draft && c >= liftPlanLeft + 2 && c <= int64_t(liftPlanLeft) + st.liftingPlan.width + 1) {
            h.area = 2;
            h.hitCol = int(c - liftPlanLeft - 2);
        }
        if (h.area == 0) h.hitRow = -1;
        return h;
    }
    if (r == 1 && c >= 2 && c <= int64_t(ends) + 2) {
        h.area = 5;
        h.hitCol = int(c - 2);
        return h;
    }
    if (c == 1 && r >= 2 && r <= int64_t(picks) + 2) {
        h.area = 6;
        h.hitRow = int(r - 2);
        return h;
    }
    if (draft && endCol && r >= threadingBase + 2 && r <= int64_t(threadingBase) + st.shafts + 1) {
        h.area = 3;
        h.hitCol = int(c - 2);
        h.hitRow = int(r - threadingBase - 2);
    }
    return h;
}

void setCellByMouse(int col, int row, int area, unsigned) {
    WeaveDraftState &st = weaveState;
    switch (area) {
    case 1: {
        if (!inside(st.weave, col, row)) return;
        if (isEndHidden(col) || isPickHidden(row)) return;
        fabricModified = 1;
        writeWeaveCell(col, row, drawValue);
        // In draft view a threaded end carries its shaft's lifting.
        const int shaft = st.threading[size_t(col)];
        if (st.draftVisible && shaft >= 0 && shaft < st.liftingPlan.width) writeLiftPlanCell(shaft, row, drawValue);
        return;
    }
    case 2: {
        if (!st.draftVisible) return;
        const int k = liftPlanColumnAt(int(col + liftPlanLeft + 2));
        fabricModified = 1;
        writeLiftPlanCell(k, row, drawValue);
        return;
    }
    case 3: {
        if (!st.draftVisible || col < 0 || col >= st.weave.width) return;
        const int shaft = weaveSettings.leftTieup ? row : st.shafts - row - 1;
        if (shaft < 0 || shaft >= st.shafts) return;
        fabricModified = 1;
        const int old = st.threading[size_t(col)];
        if (drawValue == 0) {
            if (old != shaft) return;
            st.threading[size_t(col)] = kUnthreaded;
            drawCell(int64_t(col) + 2, threadingPictureRow(shaft));
            return;
        }
        st.threading[size_t(col)] = shaft;
        threadEndOnShaft(shaft, col);
        if (weaveMouseUi.redrawEditor) weaveMouseUi.redrawEditor();
        return;
    }
    default:
        return;
    }
}

bool insertOrDeleteThread(int side, int direction, int position, unsigned state) {
    WeaveDraftState &st = weaveState;
    const int count = side == 0 ? st.ends : st.picks;
    constexpr int kMostThreads = 0xfffc;
    if ((direction < 0 && count < 3) || (direction > 0 && count >= kMostThreads) || position < 0 ||
        position >= count || (side != 0 && side != 1)) {
        if (weaveMouseUi.bell) weaveMouseUi.bell();
        return false;
    }
    saveUndoSnapshot();
    const int n = count + (direction > 0 ? 1 : -1);
    std::vector<int> map(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) map[size_t(i)] = direction > 0 ? (i <= position ? i : i - 1) : (i < position ? i : i + 1);
    if (side == 0)
        remapWeaveThreads(n, st.picks, map.data(), nullptr, 1);
    else
        remapWeaveThreads(st.ends, n, nullptr, map.data(), 1);
    if (direction > 0 && (state & (kMouseCtrl | kMouseAlt))) {
        const bool ctrl = state & kMouseCtrl, alt = state & kMouseAlt;
        auto fix = [&](BitMatrix *m, int x, int y) {
            if (!inside(*m, x, y)) return;
            const int v = ctrl && alt ? !getMatrixBit(m, x, y) : (alt ? 1 : 0);
            setMatrixBit(m, x, y, v);
        };
        if (side == 0) {
            for (int p = 0; p < st.weave.height; ++p) fix(&st.weave, position, p);
        } else {
            for (int e = 0; e < st.weave.width; ++e) fix(&st.weave, e, position);
            if (st.draftVisible)
                for (int k = 0; k < st.liftingPlan.width; ++k) fix(&st.liftingPlan, k, position);
        }
    }
    fabricModified = 1;
    return true;
}

bool weaveMousePress(int button, unsigned state, const WeavePointerHit &hit) {
    if (button < 1 || button > 3) return false;
    lastHandledSet = false;
    startArea = hit.area;
    // The margins under and left of the weave: left inserts, right deletes
    // the thread at the pointer's position.
    if ((hit.area == 5 || hit.area == 6) && button != 2 && !(state & kMouseShift)) {
        const int k = hit.area == 5 ? hit.hitCol : hit.hitRow;
        if (k < (hit.area == 5 ? weaveState.ends : weaveState.picks) &&
            insertOrDeleteThread(hit.area == 5 ? 0 : 1, button == 1 ? 1 : -1, k, state) && weaveMouseUi.redisplay)
            weaveMouseUi.redisplay();
        return false;
    }
    if (hit.area < 1 || hit.area > 3) return false;
    // Selections (middle, Shift+left) and Ctrl+left are not drawing.
    if (button == 2 || (button == 1 && (state & (kMouseShift | kMouseCtrl)))) return false;
    saveUndoSnapshot();
    drawValue = button == 1 ? 1 : 0;
    weaveState.weaveEditState = 0;
    setCellByMouse(hit.hitCol, hit.hitRow, hit.area, state);
    firstDrawnArea = hit.area;
    lastHandledSet = true;
    lastColumn = hit.column;
    lastRow = hit.row;
    return true;
}

void weaveMouseDrag(const WeavePointerHit &hit, unsigned state) {
    if (lastHandledSet && hit.column == lastColumn && hit.row == lastRow) return;
    lastHandledSet = true;
    lastColumn = hit.column;
    lastRow = hit.row;
    // A drag started in the weave, lifting plan or threading draws only
    // while the pointer is back in that area.
    if (hit.area != startArea) return;
    setCellByMouse(hit.hitCol, hit.hitRow, hit.area, state);
}

void weaveMouseRelease(int, const WeavePointerHit &hit, unsigned) {
    lastHandledSet = false;
    startArea = firstDrawnArea = 0;
    if (hit.area == 0) {
        if (weaveMouseUi.redrawEditor) weaveMouseUi.redrawEditor();
    } else if (weaveMouseUi.redisplay) {
        weaveMouseUi.redisplay();
    }
}
