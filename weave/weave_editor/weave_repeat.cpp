#include "weave_editor/weave_repeat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

void (*showWeaveRepeatSelection)(int, int, int, int) = nullptr;

namespace {

// Row r equals row q: whole bytes first, then the bits of the last partial byte.
bool rowsEqual(const BitMatrix *m, int a, int b) {
    const int whole = m->width >> 3;
    const uint8_t *ra = m->row(a), *rb = m->row(b);
    if (std::memcmp(ra, rb, size_t(whole)) != 0) return false;
    const int rest = m->width & 7;
    if (rest == 0) return true;
    const uint8_t mask = uint8_t(0xff00 >> rest);
    return ((ra[whole] ^ rb[whole]) & mask) == 0;
}

// Bit x of the row equals bit x mod q for every x: compared a byte at a time
// where the shifted copy is byte-aligned, else bit by bit.
bool rowHasPeriod(const uint8_t *row, int width, int q) {
    for (int x = q; x < width; ++x)
        if (getRowBit(row, x) != getRowBit(row, x % q)) return false;
    return true;
}

}  // namespace

int findMatrixPeriod(const BitMatrix *m, int *px, int *py, int across, int down, int divisorsAcross,
                     int divisorsDown) {
    int periodX = kThreadLimit, periodY = kThreadLimit;
    const int w = m && m->bits ? m->width : 0, h = m && m->bits ? m->height : 0;
    if (w > 0 && h > 0) {
        if (down) {
            for (int q = 1; q < h - 1 && periodY == kThreadLimit; ++q) {
                if (divisorsDown && h % q != 0) continue;
                bool equal = true;
                for (int r = q; r < h && equal; ++r) equal = rowsEqual(m, r, r % q);
                if (equal) periodY = q;
            }
        }
        if (across) {
            const int d = std::min(periodY, h);
            for (int q = 1; q <= w - 2 && periodX == kThreadLimit; ++q) {
                if (divisorsAcross && w % q != 0) continue;
                bool equal = true;
                for (int r = 0; r < d && equal; ++r) equal = rowHasPeriod(m->row(r), w, q);
                if (equal) periodX = q;
            }
        }
    }
    const int found = periodX != kThreadLimit || periodY != kThreadLimit;
    if (px) *px = std::min(w, periodX);
    if (py) *py = std::min(h, periodY);
    return found;
}

void selectWeaveRepeat(int quiet) {
    WeaveDraftState &st = weaveState;
    // A selection in the lifting plan does not count: the weave is searched.
    const bool selection = st.weaveEditState != 0 && st.editingWeave != 0;
    int x = 0, y = 0, w = st.ends, h = st.picks;
    if (selection) {
        const int *c = st.selectionCorners;
        x = std::min(c[0], c[2]);
        y = std::min(c[1], c[3]);
        w = std::abs(c[2] - c[0]);
        h = std::abs(c[3] - c[1]);
    } else {
        st.editingWeave = 1;
    }
    if (int64_t(w) * h > 64000000 || w < 2 || h < 2) {
        if (!quiet) beep();
        return;
    }
    int px = 0, py = 0, found = 0;
    if (selection) {
        // The region is copied as it stands (no alignment) and searched.
        BitMatrix copy;
        normalizeWeaveSelection();  // the copy reads the rectangle of the corners
        copyWeaveSelection(&copy, 0);
        found = findMatrixPeriod(&copy, &px, &py, 1, 1, 0, 0);
    } else {
        found = findMatrixPeriod(&st.weave, &px, &py, 1, 1, 0, 0);
    }
    if (!found) {
        if (!quiet) beep();
        return;
    }
    if (!selection) {
        px = std::min(px, st.ends);
        py = std::min(py, st.picks);
    }
    st.selectionCorners[0] = x;
    st.selectionCorners[1] = y;
    st.selectionCorners[2] = x + px;
    st.selectionCorners[3] = y + py;
    st.selectionRect[0] = x;
    st.selectionRect[1] = y;
    st.selectionRect[2] = px;
    st.selectionRect[3] = py;
    setWeaveEditState(1);
    if (showWeaveRepeatSelection) showWeaveRepeatSelection(x, y, px, py);
    redrawWeaveEditor();
}
