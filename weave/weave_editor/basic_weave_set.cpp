// setBasicWeave in its own object: the shell's key tests put a recorder in
// its place.
#include "weave_editor/basic_weaves.h"

#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

void setBasicWeave(int type) {
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    weaveChangedFlag = 1;
    if (st.weaveEditState) {
        makeBasicWeave(&st.weaveClipboard, type);
        pasteIntoWeave(&st.weaveClipboard);
    } else {
        BitMatrix m;
        makeBasicWeave(&m, type);
        if (m.bits || type == 100) {
            if (!m.bits) allocMatrix(&m, 1, 1);  // an empty weave keeps one cell
            swapMatrices(&st.weave, &m);
            finishNewWeave();
        }
    }
    redisplayAfterChange();
}

