#include "weave_editor/weave_change.h"

#include <algorithm>

#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_state.h"

namespace {

// Brings a matrix to w x h: within its capacity only the size changes;
// otherwise it is reallocated and the common part copied back.
void fitMatrix(BitMatrix *m, int w, int h) {
    if (m->bits && w <= m->capWidth && h <= m->capHeight) {
        m->width = w;
        m->height = h;
        return;
    }
    BitMatrix old;
    swapMatrices(m, &old);
    if (allocMatrix(m, w, h)) copyMatrix(&old, m);
}

}  // namespace

int weaveChangedFlag = 0;

void weaveChanged(int mode) {
    if (mode == 0) weaveChangedFlag = 1;
    WeaveDraftState &st = weaveState;
    if (st.ends != st.weave.width || st.picks != st.weave.height || weaveSizeChangePending)
        fabricModified = 1;
    weaveSizeChangePending = false;
    if (mode == 0) {
        fitMatrix(&st.weave, st.ends, st.picks);
        BitMatrix &plan = st.liftingPlan;
        if (plan.bits && st.shafts <= plan.capWidth && st.picks <= plan.capHeight) {
            plan.height = st.picks;
            plan.width = std::min(st.shafts, kMaxShafts);
        } else if (st.shafts < kMaxShafts) {
            fitMatrix(&plan, st.shafts, st.picks);
        }
        if (showFloatMarks) computeFloatHistogram();
    }
    st.draftVisible = st.shafts < kMaxShafts && st.dobbyWeave ? 1 : 0;
    clearShaftHighlight();
    if (mode == 0) {
        int representatives[kMaxShafts];
        minShafts = deriveThreading(&st.weave, representatives, nullptr, 0);
        updateShaftsWantedRange();
    }
    redrawWeaveEditor();
}

void redrawWeaveEditor() {
    if (weaveEditorUi.repaint) weaveEditorUi.repaint();
}

void updateShaftsWantedRange() {
    if (minShafts >= kMaxShafts) return;
    if (shaftsWanted < minShafts) shaftsWanted = minShafts;
    if (weaveEditorUi.showShaftsWanted) weaveEditorUi.showShaftsWanted(shaftsWanted, minShafts, kMaxShafts);
}
