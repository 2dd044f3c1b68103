/*
 * Carries out the numbered operations of the weave editor. runWeaveOperation turns the number text
 * into a row of kOperations, calls the row's handler and acts on the exit letter it returns: ring
 * the bell, refresh the editor, redraw everything or update the conversion controls. Handlers
 * either change the shared weaveState, mostly through rectEdit, or pass the number on to a family
 * module. Edits take an undo snapshot before the first write, and they judge whether threading and
 * lifting plan still agree with the weave before the cells change. Screen updates go through the
 * optional hooks of weaveOpsUi.
 */
#include "weave_editor/weave_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/dobby_draft.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_selection.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"

// Raised by every edit that goes through beginEdit and by the shift of the whole weave, since
// float tables computed earlier no longer describe the changed cells.
int floatTablesStale = 0;
// While set, opInvert changes the weave under floatMarks instead of the rectangle, and the common
// tail leaves the float histogram alone. Switching the float marks on or off resets it.
int maskEditMode = 0;
int keepRepeatPhase = 0;
int profileMode = 1;
int colorCodeOrder = 1;
int keepLiftColumnsOnShaftRemoval = 0;
int shaftAssignmentOption = 0;
// Mode 0 is the one in which the text entries for colours, groups and density can be sensitive.
// Operations 77, 129, 130 and 78 choose modes 0, 1, 2 and 3, in that order.
int insertMode = 0, insertSide = 1;
int insertColorsFromText = 0, insertGroupsFromText = 0, insertDensityFromText = 0;
int deleteKeepGroups = 1;
int deleteSide = 0;
int listSide = 1;
int listColorsFromText = 0, listGroupsFromText = 0;
int fabricViewZoomOn = 0;
int fabricRulersOn = 0;
// Numbers behind the entry fields, indexed by entry number. Here 41 to 44 belong to the selection,
// with 39 and 40 as the values that 41 and 42 fall back to, and 188 and 189 hold the distances of
// operation 118.
int weaveOpFields[kWeaveOpFieldCount];
WeaveOpsUi weaveOpsUi;
// Null by default, which records nothing. When it points to a vector, the steps taken after a
// handler are appended to it in the order they ran; the vector stays the property of whoever set
// the pointer.
std::vector<std::string> *weaveOpTrace = nullptr;

namespace {

// Windows whose mapped flag the operations read.
constexpr int kFloatHistogramWindowWeaveOps = 8;
constexpr int kWeaveInfoWindow = 26;
// Toggle slots of the view modes, in the order clearViewModeToggles sets them.
constexpr int kViewModeSlots[] = {141, 140, 422, 489, 544, 545, 952};

void trace(const char *step) {
    if (weaveOpTrace) weaveOpTrace->emplace_back(step);
}
void ring() {
    trace("beep");
    beep();
}
// Without the windowMapped hook the answer is false, so work meant for a window on screen is
// skipped. The wrappers below likewise do nothing while their hook is empty, which lets the
// operations run with no user interface attached.
bool mappedWeaveOps(int window) { return weaveOpsUi.windowMapped && weaveOpsUi.windowMapped(window); }
void showEntryWeaveOps(int entry) {
    if (weaveOpsUi.showSpinEntry) weaveOpsUi.showSpinEntry(entry);
}
void setToggle(int slot, int on) {
    if (weaveOpsUi.setToggle) weaveOpsUi.setToggle(slot, on);
}
void setSensitiveWeaveOps(int slot, int on) {
    if (weaveOpsUi.setSensitive) weaveOpsUi.setSensitive(slot, on);
}
void labelMessage(int slot, int message) {
    if (weaveOpsUi.setLabelMessage) weaveOpsUi.setLabelMessage(slot, message);
}
void settingChanged(const char *keyword, int value) {
    if (weaveOpsUi.settingChanged) weaveOpsUi.settingChanged(keyword, value);
}

WeaveDraftState &SWeaveOps() { return weaveState; }
bool hasSelectionWeaveOps() { return SWeaveOps().weaveEditState != 0; }
// A selection lies in the lifting plan when the edit state is nonzero and editingWeave is zero.
// Without a selection this is false, so edits then go to the weave.
bool liftPlanSelection() { return hasSelectionWeaveOps() && !SWeaveOps().editingWeave; }

struct RectWeaveOps {
    int x, y, w, h;
};
// Valid without a selection too: runWeaveOperation fills selectionRect with the whole weave before
// it calls the handler, so handlers need no case of their own for that.
RectWeaveOps operationRect() {
    const int *r = SWeaveOps().selectionRect;
    return {r[0], r[1], r[2], r[3]};
}
RectWeaveOps wholeWeave() { return {0, 0, SWeaveOps().weave.width, SWeaveOps().weave.height}; }

// Consistency before a rectangle edit (checkDraftConsistency in mode -1).
bool consistentBefore() { return checkDraftConsistency(-1) != 0; }
// Turns the setting off just for the check and puts the saved value back before returning, so the
// user's choice stays as it was and no settingChanged call is needed.
bool consistentIgnoringClearSetting() {
    const int saved = weaveSettings.clearDraftingOnCopy;
    weaveSettings.clearDraftingOnCopy = 0;
    const bool c = checkDraftConsistency(-1) != 0;
    weaveSettings.clearDraftingOnCopy = saved;
    return c;
}
// The verdict must come from before the edit. If the draft agreed then, the edited columns are
// carried to the lifting plan and to the other ends on the same shafts; if not, the columns of the
// rectangle lose their threading, because no shaft can be relied on to describe them.
void propagateOrUnthread(bool consistent, const RectWeaveOps &r) {
    if (consistent)
        propagateToShaftMates(r.x, r.y, r.w, r.h);
    else
        clearThreadingRange(r.x, r.w);
}

// Has to run before the first cell is written, otherwise the undo snapshot would already contain
// the edit.
void beginEdit() {
    saveUndoSnapshot();
    floatTablesStale = 1;
}

using MatrixOp = void (*)(BitMatrix *m, const RectWeaveOps &r, int skipHidden, int n);

// The rectangle edit: the lifting plan of a lifting-plan selection, or the
// weave over the operation rectangle with the draft kept or unthreaded.
// `consistency`: 0 taken only with a weave selection, 1 always, 2 always with
// "CLEAR_DRAFTING_ON_COPY=" off for the call. Returns whether the weave was
// the target and the draft was consistent.
struct EditResult {
    // Both are false after an edit of the weave whose draft did not agree or was not checked.
    // Whole-weave handlers read them to decide whether the lifting plan still needs its own
    // change.
    bool liftPlan, consistent;
};
// The target is picked from the selection, so one matrix operation serves both weave and lifting
// plan. A change to the plan makes the plan the source, and the weave is rebuilt from it; a change
// to the weave goes the other way through propagateOrUnthread.
EditResult rectEdit(int n, MatrixOp op, int consistency, int skipHidden, bool liftPlanHidden = false) {
    WeaveDraftState &st = SWeaveOps();
    beginEdit();
    const RectWeaveOps r = operationRect();
    if (liftPlanSelection()) {
        op(&st.liftingPlan, r, liftPlanHidden ? 1 : 0, n);
        applyDraftToWeave();
        return {true, false};
    }
    // With consistency 0 and no selection this stays false and neither propagation nor unthreading
    // follows. The caller then has to bring the draft along itself, as the two flips do.
    bool consistent = false;
    if (consistency == 2)
        consistent = consistentIgnoringClearSetting();
    else if (consistency == 1 || hasSelectionWeaveOps())
        consistent = consistentBefore();
    // The check above must precede this call, since it compares the draft with the very cells that
    // are changed here.
    op(&st.weave, r, skipHidden, n);
    if (consistency != 0 || hasSelectionWeaveOps()) propagateOrUnthread(consistent, r);
    return {false, consistent};
}

// ---- the matrix operations of the rectangle edits ---------------------------
void mInvert(BitMatrix *m, const RectWeaveOps &r, int hid, int) { invertMatrixRect(m, r.x, r.y, r.w, r.h, hid); }
// Clearing takes no hidden-thread flag, so the one rectEdit passes is ignored; mSkew does the
// same.
void mClear(BitMatrix *m, const RectWeaveOps &r, int, int) { clearMatrixRect(m, r.x, r.y, r.w, r.h); }
void mFlipV(BitMatrix *m, const RectWeaveOps &r, int hid, int) { flipMatrixRectVertical(m, r.x, r.y, r.w, r.h, hid); }
void mFlipH(BitMatrix *m, const RectWeaveOps &r, int hid, int) { flipMatrixRectHorizontal(m, r.x, r.y, r.w, r.h, hid); }
void mDiagonal(BitMatrix *m, const RectWeaveOps &r, int hid, int) { toggleRectDiagonal(m, r.x, r.y, r.w, r.h, hid); }
void mSkew(BitMatrix *m, const RectWeaveOps &r, int, int n) {
    // Operations 14 to 17 become kinds 0 to 3.
    int kind = n - 14;
    // The lifting plan shown mirrored: kinds 0 and 1 look the other way.
    if (m == &weaveState.liftingPlan && !weaveState.liftPlanInStoredOrder && kind < 2) kind = 1 - kind;
    skewMatrixRect(m, kind, r.x, r.y, r.w, r.h);
}
// A MatrixOp has no parameters for distances, so opShift leaves them here right before it calls
// rectEdit with mShift.
int shiftDx = 0, shiftDy = 0;
void mShift(BitMatrix *m, const RectWeaveOps &r, int hid, int) {
    int dx = shiftDx;
    // The plan is shown mirrored when it is not in stored order, so a step to the right on screen
    // is a step to the left in the matrix: 8 becomes -8. Rows are not mirrored, and the vertical
    // distance is left alone.
    if (m == &weaveState.liftingPlan && !weaveState.liftPlanInStoredOrder) dx = -dx;
    shiftMatrixRect(m, dx, shiftDy, r.x, r.y, r.w, r.h, hid);
}

// ---- handlers -------------------------------------------------------------------
WeaveOpExit opNothing(Widget, int) { return WeaveOpExit::T; }

WeaveOpExit opInvert(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    const bool whole = !hasSelectionWeaveOps();
    // The mask replaces the rectangle as the choice of cells, so the draft is not carried along:
    // the columns of the rectangle are unthreaded without a consistency check. A selection in the
    // lifting plan takes the ordinary path even in mask mode.
    if (maskEditMode && !liftPlanSelection()) {
        beginEdit();
        const RectWeaveOps r = operationRect();
        invertUnderMask(&st.weave, &floatMarks);
        clearThreadingRange(r.x, r.w);
        if (whole && st.draftVisible) invertMatrixRect(&st.liftingPlan, 0, 0, st.liftingPlan.width, st.liftingPlan.height, 0);
    } else {
        const EditResult e = rectEdit(n, mInvert, 2, 1);
        // With a consistent draft, propagation has already copied the inverted columns into the
        // lifting plan, and inverting the plan again would turn them back. Only a draft that did
        // not agree needs this separate step.
        if (whole && !e.liftPlan && st.draftVisible && !e.consistent)
            invertMatrixRect(&st.liftingPlan, 0, 0, st.liftingPlan.width, st.liftingPlan.height, 0);
    }
    if (whole) {
        // Face and back of every class change places.
        for (int k = 0; k < 32; ++k) std::swap(floatLimits[2 * k], floatLimits[2 * k + 1]);
        refreshWeaveNumberFields();
        // The histogram is recomputed here only while its window is on screen. The common tail may
        // compute it again for the float marks.
        if (mappedWeaveOps(kFloatHistogramWindowWeaveOps)) {
            computeFloatHistogram();
            updateFloatHistogramView();
        }
    }
    return WeaveOpExit::T;
}

WeaveOpExit opFabricZoom(Widget, int) {
    fabricViewZoomOn = !fabricViewZoomOn;
    // The hook gets 10 for on and 0 for off. The D exit then has runWeaveOperation redraw
    // everything without the common tail.
    if (weaveOpsUi.setFabricZoom) weaveOpsUi.setFabricZoom(fabricViewZoomOn ? 10 : 0);
    setToggle(168, fabricViewZoomOn);
    return WeaveOpExit::D;
}

// A selection is cleared by rectEdit, which also settles the draft. The whole weave is handled
// below, where the draft is emptied together with the cells rather than checked against them.
WeaveOpExit opClear(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    if (hasSelectionWeaveOps()) {
        rectEdit(n, mClear, 0, 1);
        return WeaveOpExit::T;
    }
    beginEdit();
    // With no hidden threads the buffer can be zeroed in one go, over its full capacity and so
    // including rows past the current height. Hidden warp or weft, or a weave without a buffer,
    // goes through clearMatrixRect instead.
    if (!warpHiddenInUse() && !weftHiddenInUse() && st.weave.bits)
        std::memset(st.weave.bits, 0, size_t(st.weave.bytesPerRow) * size_t(st.weave.capHeight));
    else
        clearMatrixRect(&st.weave, 0, 0, st.weave.width, st.weave.height);
    if (st.draftVisible) {
        clearMatrixRect(&st.liftingPlan, 0, 0, st.liftingPlan.width, st.liftingPlan.height);
        // In draft view the threading is emptied up to kThreadLimit and not just up to the ends in
        // use, so no old entry comes back when ends are added later.
        clearThreadingRange(0, kThreadLimit);
        updateWindowTitle(nullptr, 1);
        resetWeaveFileFields();
    } else if (st.editingWeave) {
        clearThreadingRange(0, st.ends);
    }
    return WeaveOpExit::T;
}

WeaveOpExit opUnthreadAll(Widget, int) {
    // The test comes before the snapshot, so that outside draft view the operation does not add an
    // undo step that changes nothing.
    if (SWeaveOps().draftVisible) {
        saveUndoSnapshot();
        clearThreadingRange(0, SWeaveOps().ends);
    }
    return WeaveOpExit::T;
}

WeaveOpExit opFlipVertical(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    const bool whole = !hasSelectionWeaveOps();
    const EditResult e = rectEdit(n, mFlipV, 0, 1);
    if (whole && !e.liftPlan) {
        // A row of the lifting plan is the same pick as that row of the weave, so flipping both
        // top to bottom keeps them in agreement and the threading can stay. rectEdit left the
        // draft alone here because it was called with consistency 0.
        if (st.draftVisible) flipMatrixRectVertical(&st.liftingPlan, 0, 0, st.liftingPlan.width, st.liftingPlan.height, 0);
        shiftDoubleLayoutText(1, 1, 0);
    }
    return WeaveOpExit::T;
}

WeaveOpExit opFlipHorizontal(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    const bool whole = !hasSelectionWeaveOps();
    const EditResult e = rectEdit(n, mFlipH, 0, 1);
    if (whole && !e.liftPlan) {
        // Columns are ends, so a left-right flip moves the shaft numbers with them and leaves the
        // lifting plan as it is: threading 0, 0, 1, 2 becomes 2, 1, 0, 0. The range stops at
        // kThreadLimit even if there are more ends.
        if (st.draftVisible) std::reverse(st.threading.begin(), st.threading.begin() + std::min(st.ends, kThreadLimit));
        shiftDoubleLayoutText(0, 1, 0);
    }
    return WeaveOpExit::T;
}

WeaveOpExit opResetSelection(Widget, int) {
    resetSelectionFields();
    return WeaveOpExit::T;
}

WeaveOpExit opSkew(Widget, int n) {
    // Consistency 1 makes the check run without a selection too, so a skew of the whole weave also
    // either keeps the draft in step or unthreads the columns.
    rectEdit(n, mSkew, 1, 0);
    return WeaveOpExit::T;
}

WeaveOpExit opDiagonal(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    if (hasSelectionWeaveOps()) {
        // The last argument makes the lifting plan get the hidden-thread flag as well; the other
        // callers of rectEdit leave it at 0 for the plan.
        rectEdit(n, mDiagonal, 0, 1, true);
        return WeaveOpExit::T;
    }
    beginEdit();
    // Taken before the diagonal is toggled, because it decides afterwards whether the changed
    // columns may be carried to their shaft mates.
    const bool consistent = checkDraftConsistency(0) != 0;
    const RectWeaveOps r = operationRect();
    toggleRectDiagonal(&st.weave, r.x, r.y, r.w, r.h, 1);
    if (consistent)
        propagateToShaftMates(r.x, r.y, r.w, r.h);
    else
        checkDraftConsistency(-1);
    return WeaveOpExit::T;
}

WeaveOpExit opRunLength(Widget, int n) {
    WeaveDraftState &st = SWeaveOps();
    beginEdit();
    const RectWeaveOps r = hasSelectionWeaveOps() ? operationRect() : wholeWeave();
    // The rectangle and the matrix are chosen apart: without a selection the target is the weave
    // over its full size, and a lifting-plan selection sends the same call to the plan. Operations
    // 99 and 100 differ just in the flag, 1 and 0.
    BitMatrix *m = liftPlanSelection() ? &st.liftingPlan : &st.weave;
    resizeRowRuns(m, r.x, r.y, r.w, r.h, 1, n == 99, 0);
    if (st.draftVisible) checkDraftConsistency(1);
    return WeaveOpExit::T;
}

// The shift step of operations 5..8, 24..27 and 118: dx to the right, dy down.
void shiftStep(int n, int *dx, int *dy) {
    *dx = *dy = 0;
    // The distances come from the two entry fields, so they can have any size and both directions
    // at once, unlike the fixed steps below.
    if (n == 118) {
        *dx = weaveOpFields[188];
        *dy = weaveOpFields[189];
        return;
    }
    // Two groups of four share the directions right, left, up, down. Operation 6 gives step 1 and
    // k 1, so dx is -1; operation 26 gives step 8 and k 2, so dy is -8.
    const int step = n >= 24 ? 8 : 1, k = n >= 24 ? n - 24 : n - 5;
    if (k == 0) *dx = step;
    if (k == 1) *dx = -step;
    if (k == 2) *dy = -step;
    if (k == 3) *dy = step;
}

WeaveOpExit opShift(Widget, int n) {
    int dx, dy;
    shiftStep(n, &dx, &dy);
    // A selection is shifted inside its rectangle as an ordinary rectangle edit. Without one
    // shiftWeave moves the whole weave, and the text of the double-weave layout is moved with it.
    if (hasSelectionWeaveOps()) {
        shiftDx = dx;
        shiftDy = dy;
        rectEdit(n, mShift, 1, 1);
        return WeaveOpExit::T;
    }
    shiftWeave(dx, dy);
    if (dy != 0)
        shiftDoubleLayoutText(1, 0, -dy);
    else
        shiftDoubleLayoutText(0, 0, -dx);
    floatTablesStale = 1;
    return WeaveOpExit::T;
}

WeaveOpExit opUndo(Widget, int) {
    undoWeave(1);
    return WeaveOpExit::T;
}
WeaveOpExit opRedo(Widget, int) {
    redoWeave();
    return WeaveOpExit::T;
}
WeaveOpExit opFloatHistogram(Widget, int) {
    computeFloatHistogram();
    return WeaveOpExit::R;
}
WeaveOpExit opProfileMode(Widget, int n) {
    // Operation 34 sets 1 and 35 sets 0. The R exit skips the common tail, so the text and the
    // chart are redrawn here.
    profileMode = n == 34 ? 1 : 0;
    updateWeaveInfoText();
    drawEndProfileChart();
    return WeaveOpExit::R;
}
WeaveOpExit opFloatMarks(Widget, int) {
    showFloatMarks = !showFloatMarks;
    // Mask editing works on the float marks, so it ends whenever they are switched, and slots 138
    // and 139 can be used only while the marks are shown. If they are now on, the common tail
    // computes the histogram, because this returns T.
    maskEditMode = 0;
    setToggle(137, showFloatMarks);
    setSensitiveWeaveOps(138, showFloatMarks);
    setSensitiveWeaveOps(139, showFloatMarks);
    drawEndProfileChart();
    return WeaveOpExit::T;
}
WeaveOpExit opFloatClassMode(Widget, int n) {
    // Operations 40 to 42 set warp modes 0 to 2 and 43 to 45 set weft modes 0 to 2, so 44 gives
    // weft mode 1.
    if (n < 43)
        warpFloatMode = n - 40;
    else
        weftFloatMode = n - 43;
    computeFloatHistogram();
    updateFloatHistogramView();
    return WeaveOpExit::R;
}
WeaveOpExit opKeepPhase(Widget, int) {
    keepRepeatPhase = !keepRepeatPhase;
    return WeaveOpExit::R;
}
WeaveOpExit opRulerStrips(Widget, int) {
    showWeaveRulerStrips = !showWeaveRulerStrips;
    showWeaveRulers();
    weaveChanged(1);
    if (showWeaveRulerStrips) weaveChanged(1);
    setToggle(142, showWeaveRulerStrips);
    return WeaveOpExit::R;
}
WeaveOpExit opSelectAll(Widget, int) {
    WeaveDraftState &st = SWeaveOps();
    // Must come first: it zeroes fields 43 and 44 and ends the earlier selection, which would undo
    // the values set below if it ran later.
    resetSelectionFields();
    st.selectionCorners[0] = 0;
    st.selectionCorners[1] = 0;
    st.selectionCorners[2] = st.ends;
    st.selectionCorners[3] = st.picks;
    weaveOpFields[43] = st.ends;
    weaveOpFields[44] = st.picks;
    showEntryWeaveOps(43);
    showEntryWeaveOps(44);
    // Makes the weave, not the lifting plan, the target of the edits that follow, whichever of
    // them held the earlier selection.
    st.editingWeave = 1;
    // The rectangle first, so that the window title names the new selection.
    normalizeWeaveSelection();
    setWeaveEditState(1);
    return WeaveOpExit::T;
}

// The view modes: (operation, variable, value it takes, toggle slot).
int *viewModeVariable(int n) {
    switch (n) {
    case 38: return &colorByThreads;
    case 49: return &designImageInWeave;
    case 140: return &weaveRegulatorWeave;
    case 199: return &layerCellMarked;
    default: return &layerColorMode;  // 145, 156, 157
    }
}
// The view modes exclude one another, and choosing the active one again switches it off. With
// layerColorMode at 1, operation 157 finds it is not 2 and sets it to 2; a second 157 finds 2 and
// leaves it at 0.
WeaveOpExit opViewMode(Widget, int n) {
    const int slot = n == 38 ? 141 : n == 49 ? 140 : n == 140 ? 422 : n == 145 ? 489 : n == 156 ? 544 : n == 157 ? 545 : 952;
    const int value = n == 145 ? 3 : n == 156 ? 1 : n == 157 ? 2 : 1;
    int *var = viewModeVariable(n);
    // Must be worked out before the variables are zeroed below, or every choice would look like
    // switching on.
    const int on = *var == value ? 0 : 1;
    if (n == 145 || n == 156 || n == 157 || n == 199) buildLayerComboPixels();
    clearViewModeToggles();
    colorByThreads = designImageInWeave = weaveRegulatorWeave = layerColorMode = layerCellMarked = 0;
    *var = on ? value : 0;
    setToggle(slot, on);
    if (n == 140) settingChanged("WEAVE_REGULATOR_WEAVE=", weaveRegulatorWeave);
    redrawWeaveEditor();
    if (n != 49 && n != 140) previewJacCB(nullptr, const_cast<char *>("1"), nullptr);
    return WeaveOpExit::R;
}

// The exit depends on where the setting shows. Grid numbers, third grid and yarn letters return T,
// so the common tail redraws the weave; the two orientation settings redraw the editor themselves,
// and the others need no redraw.
WeaveOpExit opSettingToggle(Widget, int n) {
    switch (n) {
    case 39:
        weaveSettings.leftTieup = !weaveSettings.leftTieup;
        // The orientation has to be renewed before the redraw, which shows the lifting plan by it.
        updateLiftPlanOrientation();
        settingChanged("LEFT_TIEUP=", weaveSettings.leftTieup);
        redrawWeaveEditor();
        return WeaveOpExit::R;
    case 112:
        weaveSettings.mirrorCard = !weaveSettings.mirrorCard;
        updateLiftPlanOrientation();
        settingChanged("MIRROR_CARD=", weaveSettings.mirrorCard);
        redrawWeaveEditor();
        return WeaveOpExit::R;
    case 97:
        weaveGridNumbers = !weaveGridNumbers;
        settingChanged("WEAVE_GRID_NUMBERS=", weaveGridNumbers);
        return WeaveOpExit::T;
    case 98:
        weaveThirdGrid = !weaveThirdGrid;
        settingChanged("WEAVE_THIRD_GRID=", weaveThirdGrid);
        return WeaveOpExit::T;
    case 128:
        weaveYarnLetters = !weaveYarnLetters;
        settingChanged("WEAVE_YARN_LETTERS=", weaveYarnLetters);
        return WeaveOpExit::T;
    case 123:
        weaveSettings.clearDraftingOnCopy = !weaveSettings.clearDraftingOnCopy;
        settingChanged("CLEAR_DRAFTING_ON_COPY=", weaveSettings.clearDraftingOnCopy);
        return WeaveOpExit::R;
    case 108:
        fabricProperties.selvedgeShaftPos = !fabricProperties.selvedgeShaftPos;
        settingChanged("SELVEDGE_SHAFT_POS=", fabricProperties.selvedgeShaftPos);
        return WeaveOpExit::R;
    case 109:
        fabricProperties.selvedgeShaftFromGround = !fabricProperties.selvedgeShaftFromGround;
        settingChanged("SELVEDGE_SHAFT_FROM_GROUND=", fabricProperties.selvedgeShaftFromGround);
        setSensitiveWeaveOps(623, fabricProperties.selvedgeShaftFromGround);
        return WeaveOpExit::R;
    }
    return WeaveOpExit::R;
}

// These switches are not reported through settingChanged, unlike those of opSettingToggle. The
// ones with a text entry also set whether that entry can be used.
WeaveOpExit opFlagToggle(Widget, int n) {
    switch (n) {
    case 92: shaftAssignmentOption = !shaftAssignmentOption; break;
    case 117: keepLiftColumnsOnShaftRemoval = !keepLiftColumnsOnShaftRemoval; break;
    case 178: deleteKeepGroups = !deleteKeepGroups; break;
    case 113:
        insertColorsFromText = !insertColorsFromText;
        // The entry needs both conditions: mode 0 and the switch on. Turning the switch on in
        // another mode is remembered but leaves the entry insensitive.
        setSensitiveWeaveOps(153, insertMode == 0 && insertColorsFromText);
        break;
    case 114:
        insertGroupsFromText = !insertGroupsFromText;
        setSensitiveWeaveOps(155, insertMode == 0 && insertGroupsFromText);
        break;
    case 205:
        insertDensityFromText = !insertDensityFromText;
        setSensitiveWeaveOps(980, insertMode == 0 && insertDensityFromText);
        break;
    case 215:
        listColorsFromText = !listColorsFromText;
        setSensitiveWeaveOps(1040, listColorsFromText);
        break;
    case 216:
        listGroupsFromText = !listGroupsFromText;
        setSensitiveWeaveOps(1042, listGroupsFromText);
        break;
    }
    return WeaveOpExit::R;
}

WeaveOpExit opInsertMode(Widget, int n) {
    // The modes do not follow the order of the operation numbers: 78 falls through to mode 3,
    // after 129 and 130.
    insertMode = n == 77 ? 0 : n == 129 ? 1 : n == 130 ? 2 : 3;
    updateInsertControls();
    return WeaveOpExit::R;
}
WeaveOpExit opInsertSide(Widget, int n) {
    insertSide = n == 79 ? 1 : 0;
    labelMessage(154, insertSide ? 100 : 249);
    updateInsertControls();
    return WeaveOpExit::R;
}
WeaveOpExit opSideLabel(Widget, int n) {
    // One handler serves two independent sides: 180 and 181 set the side for deleting, 197 and 198
    // the one for thread lists. The first number of each pair gives 1.
    if (n == 180 || n == 181) {
        deleteSide = n == 180 ? 1 : 0;
        labelMessage(666, deleteSide ? 100 : 249);
    } else {
        listSide = n == 197 ? 1 : 0;
        labelMessage(1041, listSide ? 100 : 249);
    }
    return WeaveOpExit::R;
}
WeaveOpExit opFabricRulers(Widget, int) {
    fabricRulersOn = !fabricRulersOn;
    settingChanged("RULER_ON=", fabricRulersOn);
    if (weaveOpsUi.showFabricRulers) weaveOpsUi.showFabricRulers(fabricRulersOn);
    setToggle(169, fabricRulersOn);
    // Passes the flag its own value, so the mark is shown again but an unchanged fabric does not
    // become changed.
    setFabricModified(fabricModified);
    return WeaveOpExit::R;
}
WeaveOpExit opColorCodeOrder(Widget, int n) {
    colorCodeOrder = n == 119 ? 1 : 0;
    return WeaveOpExit::T;
}
WeaveOpExit opDobbyToggle(Widget, int) {
    WeaveDraftState &st = SWeaveOps();
    st.dobbyWeave = !st.dobbyWeave;
    settingChanged("DOBBY_WEAVE=", st.dobbyWeave);
    updateDobbyControls();
    // Leaving dobby weave with fewer than kMaxShafts shafts drops the threading, after a snapshot
    // so that it can be undone. In the other cases the threading stays and the draft is checked
    // again.
    if (!st.dobbyWeave && st.shafts < kMaxShafts) {
        saveUndoSnapshot();
        clearThreadingRange(0, st.ends);
    } else {
        checkDraftConsistency(1);
    }
    // The R exit runs no common tail, so the change and the window title are announced here.
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
    return WeaveOpExit::R;
}
WeaveOpExit opRotateGrouping(Widget, int n) {
    // Operations 52 to 55 move by 1, and 56 to 59 repeat the same four choices by 8: 54 passes 1
    // and -1, 58 passes 1 and -8. Operations 150 and 152 move by nothing and set the third
    // argument instead.
    switch (n) {
    case 52: shiftDenting(0, 1, 0, 0); break;
    case 53: shiftDenting(0, -1, 0, 0); break;
    case 54: shiftDenting(1, -1, 0, 0); break;
    case 55: shiftDenting(1, 1, 0, 0); break;
    case 56: shiftDenting(0, 8, 0, 0); break;
    case 57: shiftDenting(0, -8, 0, 0); break;
    case 58: shiftDenting(1, -8, 0, 0); break;
    case 59: shiftDenting(1, 8, 0, 0); break;
    case 150: shiftDenting(0, 0, 1, 0); break;
    case 152: shiftDenting(1, 0, 1, 0); break;
    }
    return WeaveOpExit::T;
}

// ---- family rows ----------------------------------------------------------------
WeaveOpExit opThreadList(Widget w, int n) {
    // Outside draft view these do nothing (4, 33, 90) or ring the bell (116, 154).
    if (!SWeaveOps().draftVisible && (n == 4 || n == 33 || n == 90)) return WeaveOpExit::T;
    if (!SWeaveOps().draftVisible && (n == 116 || n == 154)) return WeaveOpExit::B;
    return threadListOperation(w, n);
}
// The module's exit is handed straight back, and runWeaveOperation acts on that value. The exit
// text in the table does not limit it, so a module that gains an exit needs its row changed by
// hand.
WeaveOpExit opWeaveSize(Widget w, int n) { return weaveSizeOperation(w, n); }
WeaveOpExit opRemoveRedundant(Widget, int) {
    removeRedundantThreads(0, 0);
    return WeaveOpExit::T;
}
WeaveOpExit opJacquardWeave(Widget w, int n) { return jacquardWeaveOperation(w, n); }
WeaveOpExit opSwapAssignment(Widget, int) {
    swapWeaveAssignmentBackup();
    return WeaveOpExit::R;
}
WeaveOpExit opEditLoomWeave(Widget, int n) {
    // Operations 146 to 148 become 0 to 2.
    editLoomWeave(n - 146);
    return WeaveOpExit::R;
}
WeaveOpExit opInsertThreads(Widget w, int n) { return insertThreadsOperation(w, n); }
WeaveOpExit opSelectRepeat(Widget, int) {
    selectWeaveRepeat(0);
    return WeaveOpExit::R;
}
WeaveOpExit opRegularise(Widget, int) {
    regulariseWeave();
    return WeaveOpExit::T;
}
WeaveOpExit opCheckLongFloats(Widget, int) {
    // The snapshot is taken here, before the check runs, so the state ahead of it can be brought
    // back by undo.
    saveUndoSnapshot();
    checkLongFloats(1);
    return WeaveOpExit::T;
}
WeaveOpExit opLongFloatReport(Widget, int) {
    // The report takes a while: the main window shows the watch until the
    // report's cursor update puts the arrow back.
    if (weaveOpsUi.busyCursor) weaveOpsUi.busyCursor(1);
    // Putting the work off lets this operation return first. Without the hook the report runs at
    // once, inside the operation.
    if (weaveOpsUi.later)
        weaveOpsUi.later(50, [] { bindLongFloatsBothFaces(1); });
    else
        bindLongFloatsBothFaces(1);
    return WeaveOpExit::R;
}
WeaveOpExit opDrawFloatHistogram(Widget, int) {
    drawFloatHistogramView();
    return WeaveOpExit::R;
}
WeaveOpExit opFloatHistogramAction(Widget w, int n) { return floatHistogramViewOperation(w, n); }
WeaveOpExit opWeaveInfoText(Widget, int) {
    updateWeaveInfoText();
    return WeaveOpExit::R;
}
WeaveOpExit opWeaveInfo(Widget w, int n) { return weaveInfoOperation(w, n); }
WeaveOpExit opGatherRaised(Widget, int) {
    gatherRaisedCells();
    return WeaveOpExit::T;
}
WeaveOpExit opNumericText(Widget w, int n) { return numericWeaveOperation(w, n); }
WeaveOpExit opFindPattern(Widget w, int n) { return weaveMarkOperation(w, n); }
WeaveOpExit opSimilarBlocks(Widget, int n) {
    static int unreadFlag = 0;  // 184 switches it; nothing reads it
    if (n == 184) unreadFlag = !unreadFlag;
    // Only 183 passes 0; 182 and 184 pass 1 for marking alone.
    replaceSimilarBlocks(n == 183 ? 0 : 1);
    return WeaveOpExit::T;
}
WeaveOpExit opSinglePoints(Widget, int n) {
    static const int args[4][2] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    // The table row is the number less 211, so 213 uses row 2 and asks for warp and weft together,
    // while 214 asks for neither. Any number outside 211 to 214 would read past the table, so the
    // rows of kOperations must keep to these four.
    markSinglePoints(args[n - 211][0], args[n - 211][1]);
    return WeaveOpExit::R;
}
WeaveOpExit opRandomFill(Widget w, int n) { return randomFillOperation(w, n); }
WeaveOpExit opThreadGrouping(Widget w, int n) { return threadGroupingOperation(w, n); }
WeaveOpExit opLevelSelector(Widget, int) {
    drawLevelSelector();
    return WeaveOpExit::R;
}

// The operations 0..224: number, handler, exits (the usual one first).
const WeaveOperationRow kOperations[kWeaveOperationCount] = {
    {0, opInvert, "T"},
    {1, opFabricZoom, "D"},
    {2, opClear, "T"},
    {3, opUnthreadAll, "T"},
    {4, opThreadList, "T"},
    {5, opShift, "T"},
    {6, opShift, "T"},
    {7, opShift, "T"},
    {8, opShift, "T"},
    {9, opFlipVertical, "T"},
    {10, opFlipHorizontal, "T"},
    {11, opWeaveSize, "T BT"},
    {12, opWeaveSize, "T B"},
    {13, opResetSelection, "T"},
    {14, opSkew, "T"},
    {15, opSkew, "T"},
    {16, opSkew, "T"},
    {17, opSkew, "T"},
    {18, opNothing, "T"},
    {19, opCheckLongFloats, "T"},
    {20, opNothing, "T"},
    {21, opUndo, "T"},
    {22, opThreadList, "T BT"},
    {23, opThreadGrouping, "T BT"},
    {24, opShift, "T"},
    {25, opShift, "T"},
    {26, opShift, "T"},
    {27, opShift, "T"},
    {28, opRemoveRedundant, "T"},
    {29, opWeaveSize, "T BT B"},
    {30, opFloatHistogram, "R"},
    {31, opDrawFloatHistogram, "R"},
    {32, opWeaveInfoText, "R"},
    {33, opThreadList, "T BT"},
    {34, opProfileMode, "R"},
    {35, opProfileMode, "R"},
    {36, opFloatMarks, "T"},
    {37, opWeaveInfo, "R B"},
    {38, opViewMode, "R"},
    {39, opSettingToggle, "R"},
    {40, opFloatClassMode, "R"},
    {41, opFloatClassMode, "R"},
    {42, opFloatClassMode, "R"},
    {43, opFloatClassMode, "R"},
    {44, opFloatClassMode, "R"},
    {45, opFloatClassMode, "R"},
    {46, opKeepPhase, "R"},
    {47, opRulerStrips, "R"},
    {48, opSelectAll, "T"},
    {49, opViewMode, "R"},
    {50, opWeaveSize, "T B"},
    {51, opWeaveSize, "T B"},
    {52, opRotateGrouping, "T"},
    {53, opRotateGrouping, "T"},
    {54, opRotateGrouping, "T"},
    {55, opRotateGrouping, "T"},
    {56, opRotateGrouping, "T"},
    {57, opRotateGrouping, "T"},
    {58, opRotateGrouping, "T"},
    {59, opRotateGrouping, "T"},
    {60, opJacquardWeave, "J"},
    {61, opJacquardWeave, "J"},
    {62, opJacquardWeave, "J"},
    {63, opJacquardWeave, "J"},
    {64, opJacquardWeave, "J"},
    {65, opJacquardWeave, "J"},
    {66, opJacquardWeave, "J"},
    {67, opJacquardWeave, "J"},
    {68, opJacquardWeave, "J"},
    {69, opJacquardWeave, "R"},
    {70, opJacquardWeave, "R J"},
    {71, opJacquardWeave, "J"},
    {72, opJacquardWeave, "J"},
    {73, opJacquardWeave, "J"},
    {74, opJacquardWeave, "J"},
    {75, opWeaveInfo, "T"},
    {76, opInsertThreads, "R"},
    {77, opInsertMode, "R"},
    {78, opInsertMode, "R"},
    {79, opInsertSide, "R"},
    {80, opInsertSide, "R"},
    {81, opInsertThreads, "D R"},
    {82, opWeaveSize, "R B"},
    {83, opSelectRepeat, "R"},
    {84, opRegularise, "T"},
    {85, opNothing, "T"},
    {86, opThreadList, "T R"},
    {87, opThreadGrouping, "T BT R"},
    {88, opLongFloatReport, "R"},
    {89, opFabricRulers, "R"},
    {90, opThreadList, "T BT"},
    {91, opFloatHistogramAction, "R"},
    // Choice: no control offers 92. Selvedge shaft assignment reads no such
    // option (it decides by the fabric's selvedge settings alone), so a
    // toggle would change nothing a user sees.
    {92, opFlagToggle, "R"},
    {93, opWeaveSize, "T BT"},
    {94, opThreadList, "T BT"},
    {95, opNumericText, "T"},
    {96, opNumericText, "T"},
    {97, opSettingToggle, "T"},
    {98, opSettingToggle, "T"},
    {99, opRunLength, "T"},
    {100, opRunLength, "T"},
    {101, opWeaveSize, "T B"},
    {102, opWeaveSize, "T B"},
    {103, opJacquardWeave, "J"},
    {104, opJacquardWeave, "J"},
    {105, opJacquardWeave, "J"},
    {106, opJacquardWeave, "J"},
    {107, opThreadGrouping, "T BT R"},
    {108, opSettingToggle, "R"},
    {109, opSettingToggle, "R"},
    {110, opWeaveInfo, "R"},
    {111, opJacquardWeave, "R"},
    {112, opSettingToggle, "R"},
    {113, opFlagToggle, "R"},
    {114, opFlagToggle, "R"},
    {115, opFindPattern, "T B"},
    {116, opThreadList, "T B"},
    {117, opFlagToggle, "R"},
    {118, opShift, "T"},
    {119, opColorCodeOrder, "T"},
    {120, opColorCodeOrder, "T"},
    {121, opThreadList, "R B"},
    {122, opGatherRaised, "T"},
    {123, opSettingToggle, "R"},
    {124, opThreadGrouping, "T BT"},
    {125, opThreadList, "R"},
    {126, opThreadList, "T"},
    {127, opThreadGrouping, "D B"},
    {128, opSettingToggle, "T"},
    {129, opInsertMode, "R"},
    {130, opInsertMode, "R"},
    {131, opRandomFill, "T R"},
    {132, opRandomFill, "R"},
    {133, opRandomFill, "R"},
    {134, opRandomFill, "R"},
    {135, opThreadList, "T BT"},
    {136, opRandomFill, "R"},
    {137, opRandomFill, "R"},
    {138, opNothing, "T"},
    {139, opNothing, "T"},
    {140, opViewMode, "R"},
    {141, opThreadList, "T R"},
    {142, opDobbyToggle, "R"},
    {143, opJacquardWeave, "R"},
    {144, opSwapAssignment, "R"},
    {145, opViewMode, "R"},
    {146, opEditLoomWeave, "R"},
    {147, opEditLoomWeave, "R"},
    {148, opEditLoomWeave, "R"},
    {149, opThreadGrouping, "T BT R"},
    {150, opRotateGrouping, "T"},
    {151, opThreadGrouping, "T"},
    {152, opRotateGrouping, "T"},
    {153, opThreadGrouping, "T"},
    {154, opThreadList, "T B"},
    {155, opLevelSelector, "R"},
    {156, opViewMode, "R"},
    {157, opViewMode, "R"},
    {158, opJacquardWeave, "RB"},
    {159, opJacquardWeave, "RB"},
    {160, opWeaveSize, "T B"},
    {161, opWeaveSize, "T B"},
    {162, opWeaveSize, "T B"},
    {163, opWeaveSize, "T B"},
    {164, opWeaveSize, "T B"},
    {165, opWeaveSize, "T B"},
    {166, opWeaveSize, "T B"},
    {167, opWeaveSize, "T B"},
    {168, opWeaveSize, "T B"},
    {169, opWeaveSize, "T B"},
    {170, opWeaveSize, "T B"},
    {171, opWeaveSize, "T B"},
    {172, opWeaveSize, "T B"},
    {173, opWeaveSize, "T B"},
    {174, opWeaveSize, "T B"},
    {175, opWeaveSize, "T B"},
    {176, opWeaveSize, "T B"},
    {177, opWeaveSize, "T B"},
    {178, opFlagToggle, "R"},
    {179, opThreadList, "R B"},
    {180, opSideLabel, "R"},
    {181, opSideLabel, "R"},
    {182, opSimilarBlocks, "T"},
    {183, opSimilarBlocks, "T"},
    {184, opSimilarBlocks, "T"},
    {185, opRedo, "T"},
    {186, opJacquardWeave, "RB"},
    {187, opJacquardWeave, "RB"},
    {188, opJacquardWeave, "R"},
    {189, opJacquardWeave, "R"},
    {190, opJacquardWeave, "R"},
    {191, opInsertThreads, "T BT"},
    {192, opInsertThreads, "T BT"},
    {193, opJacquardWeave, "R"},
    {194, opJacquardWeave, "R"},
    {195, opInsertThreads, "R"},
    {196, opThreadList, "R B"},
    {197, opSideLabel, "R"},
    {198, opSideLabel, "R"},
    {199, opViewMode, "R"},
    {200, opJacquardWeave, "R"},
    {201, opJacquardWeave, "R"},
    {202, opJacquardWeave, "R B"},
    {203, opDiagonal, "T"},
    {204, opJacquardWeave, "R"},
    {205, opFlagToggle, "R"},
    {206, opJacquardWeave, "R"},
    {207, opJacquardWeave, "R"},
    {208, opJacquardWeave, "R"},
    {209, opJacquardWeave, "R"},
    {210, opJacquardWeave, "R"},
    {211, opSinglePoints, "R"},
    {212, opSinglePoints, "R"},
    {213, opSinglePoints, "R"},
    {214, opSinglePoints, "R"},
    {215, opFlagToggle, "R"},
    {216, opFlagToggle, "R"},
    {217, opJacquardWeave, "R"},
    {218, opJacquardWeave, "R"},
    {219, opJacquardWeave, "R"},
    {220, opJacquardWeave, "R"},
    {221, opJacquardWeave, "R"},
    {222, opJacquardWeave, "R"},
    {223, opJacquardWeave, "R"},
    {224, opJacquardWeave, "R"},
};

// Refreshes what depends on the weave after the exits T and BT, and after a number outside the
// table, which counts as any number but 18. The histogram and the info text come before the
// redraw, so that the editor is drawn with current marks, and the undo buttons come last.
void commonTail(int n) {
    WeaveDraftState &st = SWeaveOps();
    (void)st;
    // Operation 18 has an empty handler and exists for its tail: it redraws everything and keeps
    // the group start bits, which are zeroed after the others without changing their number.
    if (n != 18) {
        std::vector<uint8_t> &bits = threadPositions[0].groupStartBits;
        std::fill(bits.begin(), bits.end(), uint8_t(0));
        trace("groupBits");
    }
    // An edit may have changed the floats, so shown marks need a new histogram. In mask mode that
    // is left out, because the marks then serve as the mask being worked with.
    if (showFloatMarks && !maskEditMode) {
        computeFloatHistogram();
        trace("floatHistogram");
    }
    if (mappedWeaveOps(kWeaveInfoWindow)) {
        updateWeaveInfoText();
        drawEndProfileChart();
        trace("weaveInfo");
    }
    if (n == 18) {
        redisplayAll();
        trace("redisplayAll");
    } else {
        // Until the fabric view's redisplay redraws the editor, the editor
        // is redrawn here.
        redrawWeaveEditor();
        redisplayAfterWeaveChange();
        trace("redisplayAfterWeaveChange");
    }
    updateUndoButtons();
    trace("undoButtons");
}

}  // namespace

// The table is static and must not be freed; count may be null. Handlers are found by using the
// number as index, so row i has to hold operation i, and a row added or left out in the middle
// would shift all those after it.
const WeaveOperationRow *weaveOperationTable(int *count) {
    if (count) *count = kWeaveOperationCount;
    return kOperations;
}

// Reads the letters one by one, with blanks optional: "T BT R" gives T, BT, R, and "RB" gives R,
// B. Characters that are no exit letter are passed over.
std::vector<WeaveOpExit> weaveOperationExits(const WeaveOperationRow &row) {
    std::vector<WeaveOpExit> out;
    const char *p = row.exits;
    while (*p) {
        while (*p == ' ') ++p;
        // Blanks at the end of the text lead to the terminator, which must not be read as a letter
        // and stepped over.
        if (!*p) break;
        // Tested before the single letters, since BT would otherwise be read as B followed by T.
        if (p[0] == 'B' && p[1] == 'T') {
            out.push_back(WeaveOpExit::BT);
            p += 2;
            continue;
        }
        switch (*p++) {
        case 'R': out.push_back(WeaveOpExit::R); break;
        case 'B': out.push_back(WeaveOpExit::B); break;
        case 'T': out.push_back(WeaveOpExit::T); break;
        case 'D': out.push_back(WeaveOpExit::D); break;
        case 'J': out.push_back(WeaveOpExit::J); break;
        default: break;
        }
    }
    return out;
}

// Takes the first refusing exit in the order of the row. Operation 29 with "T BT B" gives BT, 37
// with "R B" gives B, and 0 with "T" has none and gives R, as does a number outside the table.
WeaveOpExit weaveOperationRefusal(int n) {
    if (n < 0 || n >= kWeaveOperationCount) return WeaveOpExit::R;
    const std::vector<WeaveOpExit> exits = weaveOperationExits(kOperations[n]);
    for (WeaveOpExit e : exits)
        if (e == WeaveOpExit::B || e == WeaveOpExit::BT) return e;
    return WeaveOpExit::R;
}

WeaveOpExit runWeaveOperation(Widget w, const char *numberText) {
    WeaveDraftState &st = SWeaveOps();
    // Without a selection the rectangle is renewed on each call, because the weave may have
    // changed size since the last one. An existing selection is left untouched.
    if (!st.weaveEditState) {
        st.selectionRect[0] = 0;
        st.selectionRect[1] = 0;
        st.selectionRect[2] = st.weave.width;
        st.selectionRect[3] = st.weave.height;
    }
    const int n = numberText ? std::atoi(numberText) : -1;
    // A null text became -1 above and ends here with the numbers past the table: no handler runs,
    // but the editor is still refreshed and T is returned.
    if (n < 0 || n >= kWeaveOperationCount) {
        commonTail(n);
        return WeaveOpExit::T;
    }
    // An operation that marks an unchanged fabric changed but leaves the
    // undo history where it was changed something no undo takes back:
    // counted as such, so that a later undo back to the state opened keeps
    // the mark. (One that only shows the mark again, a ruler switched,
    // changes nothing.)
    const bool outermost = weaveOperationDepth == 0;
    // Both values are taken before the handler runs, for the comparison after it.
    const uint64_t historyBefore = weaveHistoryState;
    const uint8_t modifiedBefore = fabricModified;
    // Lowers the depth again however the function is left. A handler may lead to another
    // operation, and only the outermost one may count a change, or the same change would be
    // counted twice. The guard lives to the end of the function, so the redisplay below still runs
    // at the raised depth.
    struct Depth {
        Depth() { ++weaveOperationDepth; }
        ~Depth() { --weaveOperationDepth; }
    } depth;
    const WeaveOpExit exit = kOperations[n].handler(w, n);
    if (outermost && !modifiedBefore && fabricModified && weaveHistoryState == historyBefore) countChangeOutsideUndo();
    switch (exit) {
    case WeaveOpExit::R: break;
    case WeaveOpExit::B: ring(); break;
    case WeaveOpExit::T: commonTail(n); break;
    // A refusal that still refreshes: the bell rings first, then the same tail as for T follows.
    // Exit B rings and leaves the screen as it is.
    case WeaveOpExit::BT:
        ring();
        commonTail(n);
        break;
    case WeaveOpExit::D:
        redisplayAll();
        trace("redisplayAll");
        break;
    case WeaveOpExit::J:
        updateConversionControls();
        trace("updateConversionControls");
        break;
    }
    // Undone or redone back to the fabric opened or saved: nothing to save.
    if (n == 21 || n == 185) settleFabricModified();
    return exit;
}


// ---- pieces the operations share ----------------------------------------------------
void copyShaftToEndPicks(int s, int e, int y, int n) {
    WeaveDraftState &st = SWeaveOps();
    // A shaft or end outside its matrix is ignored, so an unthreaded end with a negative shaft
    // number does no harm.
    if (s < 0 || s >= st.liftingPlan.width || e < 0 || e >= st.weave.width) return;
    // Picks are clipped to both matrices. With y at -2 and n at 5, last is 3 and the loop copies
    // picks 0 to 2.
    const int last = std::min({y + n, st.weave.height, st.liftingPlan.height});
    for (int p = std::max(0, y); p < last; ++p)
        setMatrixBit(&st.weave, e, p, getMatrixBit(&st.liftingPlan, s, p));
}

// Makes the edited columns the truth for their shafts. With threading 0, 1, 0, 1 and a rectangle
// over end 2 alone, end 2 gives shaft 0 its column in the lifting plan, and end 0 then takes it
// over. The plan is written over all picks but the mates just over the rectangle's rows, so the
// draft has to agree before the edit.
void propagateToShaftMates(int x, int y, int w, int h) {
    WeaveDraftState &st = SWeaveOps();
    // Keeps shaft numbers inside the plan and inside the local arrays of kMaxShafts entries. Ends
    // threaded on a higher shaft, or on a negative number, are passed over.
    const int limit = std::min({st.shafts, kMaxShafts, st.liftingPlan.width});
    if (limit <= 0 || !st.weave.bits || !st.liftingPlan.bits) return;
    // The first end of the rectangle on each shaft gives the shaft its column.
    int representative[kMaxShafts];
    std::fill(std::begin(representative), std::end(representative), -1);
    const int E = std::min(st.ends, st.weave.width);
    const int first = std::max(0, x), last = std::min(E, x + w);
    bool any = false;
    for (int e = first; e < last; ++e) {
        const int32_t s = st.threading[size_t(e)];
        // The first end wins. If the rectangle holds two ends on one shaft and they now differ,
        // the later one is overwritten with the column of the earlier.
        if (s >= 0 && s < limit && representative[s] < 0) {
            representative[s] = e;
            any = true;
        }
    }
    if (!any) return;
    const int rows = std::min(st.weave.height, st.liftingPlan.height);
    // Row by row (the same result as column copies, in memory order): the
    // lifting plan first over all picks, then the shaft mates over y .. y + h.
    // The mates are written a byte of eight ends at a time: per byte the mask
    // of ends that take their shaft's cell and the shaft of each.
    const int bytes = (E + 7) / 8;
    // shaftOf is rounded up to whole bytes, so the last group of eight can be read in full. Places
    // past the last end hold shaft 0, which is a valid index, and their mask bits stay clear, so
    // they are never written.
    std::vector<uint8_t> mask(size_t(bytes), 0), shaftOf(size_t(bytes) * 8, 0);
    bool anyMate = false;
    for (int e = 0; e < E; ++e) {
        const int32_t s = st.threading[size_t(e)];
        // The representative itself is left out, because it is the source of the column.
        if (s >= 0 && s < limit && representative[s] >= 0 && representative[s] != e) {
            // The leftmost end is the high bit of its byte: end 10 lies in byte 1 with mask 0x20.
            mask[size_t(e >> 3)] |= uint8_t(0x80 >> (e & 7));
            // The shaft is kept in one byte, so this works only while kMaxShafts is not above 256.
            shaftOf[size_t(e)] = uint8_t(s);
            anyMate = true;
        }
    }
    const int y0 = std::max(0, y), y1 = std::min(rows, y + h);
    uint8_t cell[kMaxShafts];
    for (int p = 0; p < rows; ++p) {
        uint8_t *weaveRow = st.weave.row(p);
        uint8_t *planRow = st.liftingPlan.row(p);
        for (int s = 0; s < limit; ++s)
            if (representative[s] >= 0) setRowBit(planRow, s, getRowBit(weaveRow, representative[s]));
        // The plan row is already written at this point, since it is needed for all picks. Only
        // the mates are limited to the rectangle's rows.
        if (!anyMate || p < y0 || p >= y1) continue;
        // Read after the plan row was updated, so the mates receive the new cells and not the old
        // ones.
        for (int s = 0; s < limit; ++s) cell[s] = uint8_t(getRowBit(planRow, s));
        for (int j = 0; j < bytes; ++j) {
            const uint8_t m = mask[size_t(j)];
            if (!m) continue;
            const uint8_t *sh = &shaftOf[size_t(j) * 8];
            // Gathers the cells of eight ends in the same bit order as the mask, first end
            // highest. Each cell must be 0 or 1, or it would spill into its neighbour's bit.
            const uint8_t v = uint8_t(cell[sh[0]] << 7 | cell[sh[1]] << 6 | cell[sh[2]] << 5 | cell[sh[3]] << 4 |
                                      cell[sh[4]] << 3 | cell[sh[5]] << 2 | cell[sh[6]] << 1 | cell[sh[7]]);
            // Replaces just the masked bits: row 10100000 with mask 01000000 and v 11111111
            // becomes 11100000. Ends on other shafts and unthreaded ends keep their cells.
            weaveRow[j] = uint8_t((weaveRow[j] & ~m) | (v & m));
        }
    }
}

// Puts fields 41 and 42 back to the values of 39 and 40 and the next two to zero, shows all four
// entries, and then ends the selection and any pending mode. opSelectAll relies on this as its
// starting point.
void resetSelectionFields() {
    int *f = weaveOpFields;
    f[41] = f[39];
    f[42] = f[40];
    f[43] = f[44] = 0;
    for (int e = 41; e <= 44; ++e) showEntryWeaveOps(e);
    clearShaftHighlight();
    setWeaveEditState(0);
    endPendingWeaveMode();
}

// Switches off the toggles on screen but not the variables behind them, which opViewMode zeroes
// itself. A new view mode needs its slot in kViewModeSlots, or its toggle would stay on when
// another mode is chosen.
void clearViewModeToggles() {
    for (int slot : kViewModeSlots) setToggle(slot, 0);
}
