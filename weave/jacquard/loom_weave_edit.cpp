// Editing a loom weave (a selvedge, header or footer weave of the loom
// output) in the weave editor: the fabric's own weave, draft and weft
// spacing are held aside while the loom weave is edited, the edited weave is
// stored back into its loom weave (a selvedge weave with its loom
// threading), and the fabric's weave returns.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jacquard/colour_weave_ops.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_edit.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/selvedge_shafts.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"

void setFabricModified(int flag);
void updateWindowTitle(const char *name, int mode);
// The weft spacing of the threads (the simulation's; absent without it).
#include "simulation/render/thread_positions.h"

SavedFabricWeave savedFabricWeave;
void (*loomWeaveHeldChanged)(int held) = nullptr;

namespace {

bool hasDataLoomWeaveEdit(const BitMatrix &m) { return m.bits && m.width > 0 && m.height > 0; }

// A whole copy (an empty source empties the target).
void copyWholeLoomWeaveEdit(const BitMatrix &from, BitMatrix &to) {
    if (!hasDataLoomWeaveEdit(from)) {
        to = BitMatrix();
        return;
    }
    copyMatrixRect(&to, &from, 0, 0, from.width, from.height);
}

void redrawLoom() {
    if (colourWeaveUi.redrawLoomWeaves) colourWeaveUi.redrawLoomWeaves();
}

void heldChanged(int held) {
    if (loomWeaveHeldChanged) loomWeaveHeldChanged(held);
}

void spacingText(const char *text) {
    if (colourWeaveUi.setWeftSpacingText) colourWeaveUi.setWeftSpacingText(text);
}

// Mode 0: the fabric's weave aside (once), the loom weave into the editor.
void editInEditor(WeaveEntry &loom) {
    SavedFabricWeave &s = savedFabricWeave;
    WeaveDraftState &st = weaveState;
    const bool alreadyHeld = s.held;
    if (!s.held) {
        setFabricModified(1);
        s.threading = st.threading;
        copyWholeLoomWeaveEdit(st.weave, s.weave);
        s.liftingPlan = BitMatrix();
        if (st.liftingPlan.width <= kMaxShafts) copyWholeLoomWeaveEdit(st.liftingPlan, s.liftingPlan);
        s.shafts = st.shafts;
        s.held = true;
        heldChanged(1);
    }
    if (!hasDataLoomWeaveEdit(loom.matrix)) {
        makeBasicWeave(&loom.matrix, 2);
        redrawLoom();
    }
    if (hasDataLoomWeaveEdit(loom.matrix)) {
        saveUndoSnapshot();
        copyWholeLoomWeaveEdit(loom.matrix, st.weave);
        st.ends = loom.matrix.width;
        st.picks = loom.matrix.height;
        std::fill(st.threading.begin(), st.threading.end(), kUnthreaded);
        st.shafts = std::max(st.ends, kMaxShafts);
        floatTablesStale = 1;
        weaveChanged(0);
        setWeaveEditState(0);
        updateWindowTitle(nullptr, 1);
    }
    // The fabric's weft spacing goes aside with its weave. While a loom
    // weave is already being edited the field holds that weave's spacing:
    // the fabric's stays aside.
    if (!alreadyHeld) {
        const char *text = colourWeaveUi.weftSpacingText ? colourWeaveUi.weftSpacingText() : "";
        s.weftSpacing = text ? text : "";
    }
    spacingText("");
    updateThreadSpacing(1);
    if (colourWeaveUi.raiseEditor) colourWeaveUi.raiseEditor();
    updateWindowTitle(nullptr, 1);
}

// Mode 2: the fabric's weave back from aside.
void backToFabric() {
    SavedFabricWeave &s = savedFabricWeave;
    if (!s.held) return;
    WeaveDraftState &st = weaveState;
    saveUndoSnapshot();
    st.threading = std::move(s.threading);
    st.threading.resize(size_t(kThreadLimit), kUnthreaded);
    copyWholeLoomWeaveEdit(s.weave, st.weave);
    if (hasDataLoomWeaveEdit(s.liftingPlan)) copyWholeLoomWeaveEdit(s.liftingPlan, st.liftingPlan);
    st.shafts = s.shafts;
    st.ends = st.weave.width;
    st.picks = st.weave.height;
    s.weave = BitMatrix();
    s.liftingPlan = BitMatrix();
    s.threading.clear();
    s.held = false;
    weaveChanged(0);
    setWeaveEditState(0);
    heldChanged(0);
    floatTablesStale = 1;
    spacingText(s.weftSpacing.c_str());
    s.weftSpacing.clear();
    redisplayAll();
}

// Mode 1: the editor's weave (or its selection) into the loom weave.
void storeIntoLoomWeave(int index, WeaveEntry &loom) {
    WeaveDraftState &st = weaveState;
    freeWeaveEntry(&loom);
    const int *r = st.selectionRect;
    if (st.weaveEditState != 0 && r[2] >= 2 && r[3] >= 2)
        copyWeaveSelection(&loom.matrix, keepRepeatPhase);
    else
        copyWholeLoomWeaveEdit(st.weave, loom.matrix);
    // The selvedge weaves keep their loom threading.
    if ((index == 0 || index == 5) && st.ends > 0) {
        int32_t *t = selvedgeThreading[index == 0 ? 0 : 1];
        const bool draft = st.draftVisible && checkDraftConsistency(0);
        for (int i = 0; i < kSelvedgeEnds; ++i) t[i] = draft ? st.threading[size_t(i % st.ends)] : i % st.ends;
    }
    assignShafts();
    if (setupInt(SK_SAVE_SELVEDGE_IN_FABRIC)) setFabricModified(1);
    redrawLoom();
    if (savedFabricWeave.held) backToFabric();
}

}  // namespace

void editLoomWeave(int mode) {
    if (mode == 2) {
        backToFabric();
        return;
    }
    // The slot selected in the loom weaves view, whose weave makes the edit
    // button sensitive; without one the loom weave current for the weave
    // operations.
    int index = selectedLoomWeave;
    if (index < 0) index = weaveRefresh.currentLoomWeave;
    if (index < 0 || index >= kLoomWeaveCount || index == kLoomScratchSlot) return;
    if (mode == 0)
        editInEditor(loomWeaves[index]);
    else if (mode == 1)
        storeIntoLoomWeave(index, loomWeaves[index]);
}
