/*
 * Turns typed selection numbers into a clipped, 0-based rectangle. For entries 39 to 44 the cells
 * are copied into the drag buffer, the corners and edit state follow, and the editor is redrawn.
 * For entries 45 to 50 the clipped numbers are just written back to the fields.
 */
#include "weave_editor/selection_fields.h"

#include <algorithm>

#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

namespace {
void showEntrySelectionFields(int e) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(e);
}
}  // namespace

// The rectangle must lie wholly inside the source, since nothing is clipped here;
// selectionFieldChanged cuts it first. The checks come before the allocation, so a refused
// rectangle leaves the drag buffer as it was.
bool liftSelectionToDragBuffer(const BitMatrix *source, int x, int y, int width, int height) {
    if (!source || !source->bits || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > source->width ||
        y + height > source->height)
        return false;
    if (!allocMatrix(&dragBuffer, width, height)) return false;
    copyMatrixRect(&dragBuffer, source, x, y, width, height);
    return dragBuffer.bits != nullptr;
}

void selectionFieldChanged(int n) {
    WeaveDraftState &st = weaveState;
    int *f = weaveOpFields;
    if (n < 39 || n > 50) return;
    const int base = n <= 44 ? 39 : 45;
    // The first cell, kept inside the weave (a from of 0 counts as 1).
    const int x = std::max(0, std::min(st.ends, f[base]) - 1), y = std::max(0, std::min(st.picks, f[base + 1]) - 1);
    int w = 0, h = 0;
    // A changed "to" entry sets the size; any other entry keeps the size and moves or resizes from
    // it. From 3 and to 7 give a width of 4, starting at 0-based cell 2.
    if (n == base + 2 || n == base + 3) {
        w = std::max(0, f[base + 2] - f[base]);
        h = std::max(0, f[base + 3] - f[base + 1]);
    } else {
        w = std::max(0, f[base + 4]);
        h = std::max(0, f[base + 5]);
    }
    // The typed width and height go to entries 43 and 44 as typed; only the
    // rectangle itself is cut at the last end and pick.
    if (n == 41 || n == 42) {
        f[43] = w, f[44] = h;
        showEntrySelectionFields(43);
        showEntrySelectionFields(44);
    }
    // With 10 ends, from 8 and width 5, x is 7 and the width is cut to 3.
    w = std::min(w, st.ends - x);
    h = std::min(h, st.picks - y);
    if (base == 45) {
        f[45] = x + 1, f[46] = y + 1, f[47] = x + 1 + w, f[48] = y + 1 + h, f[49] = w, f[50] = h;
        for (int e = 45; e <= 50; ++e) showEntrySelectionFields(e);
        return;
    }
    if (w <= 0 || h <= 0) {
        setWeaveEditState(0);
    } else if (liftSelectionToDragBuffer(&st.weave, x, y, w, h)) {
        // Corners are written after the copy succeeded, with the second pair exclusive. If the
        // copy fails, the former corners and edit state remain.
        int *c = st.selectionCorners;
        c[0] = x, c[1] = y, c[2] = x + w, c[3] = y + h;
        setWeaveEditState(1);
    }
    redrawWeaveEditor();
}
