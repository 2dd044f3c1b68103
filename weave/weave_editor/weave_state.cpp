#include "weave_editor/weave_state.h"

#include <algorithm>
#include <new>

#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_change.h"

WeaveDraftState weaveState;
WeaveEditorSettings weaveSettings;
WeaveEditorUi weaveEditorUi;
UndoRing undoRing;
bool weaveSizeChangePending = false;

int weavePickCount() { return weaveState.picks; }

bool warpHiddenInUse() {
    const PatternRecord &warp = patternRecords[0];
    for (int n = 0; n < 25; ++n)
        if (weaveState.hiddenColorFlags[n] && warp.colorThreadCounts[n]) return true;
    return false;
}

bool weftHiddenInUse() {
    const PatternRecord &weft = patternRecords[1];
    for (int n = 25; n < 50; ++n)
        if (weaveState.hiddenColorFlags[n] && weft.colorThreadCounts[n - 25]) return true;
    return false;
}

void initWeaveDraftState() {
    weaveState = WeaveDraftState();
    allocMatrix(&weaveState.weave, 2, 2);
    setMatrixBit(&weaveState.weave, 0, 0, 1);
    setMatrixBit(&weaveState.weave, 1, 1, 1);
    allocMatrix(&weaveState.liftingPlan, 2, 2);
    weaveSizeChangePending = false;
    allocUndoRing();
    updateLiftPlanOrientation();
}

int isLiveWeaveAssignOn() { return weaveState.liveWeaveAssign; }

void updateLiftPlanOrientation() {
    const bool left = weaveSettings.leftTieup != 0, mirror = weaveSettings.mirrorCard != 0;
    weaveState.liftPlanInStoredOrder = left != mirror ? 1 : 0;
}

// ---- Undo ring ----------------------------------------------------------

void allocUndoRing() {
    const int n = std::max(1, weaveSettings.undoLevels);
    undoRing.slots.clear();
    undoRing.slots.resize(size_t(n));
    undoRing.size = n;
    undoRing.position = -1;
    undoRing.top = -1;
}

namespace {

UndoSlot &slotOf(int number) { return undoRing.slots[size_t(number % undoRing.size)]; }

// Stores the threading of `width` ends; absent when memory ran out.
std::optional<std::vector<int32_t>> threadingBlock(int width) {
    const size_t n = size_t(std::clamp(width, 0, kThreadLimit));
    try {
        return std::vector<int32_t>(weaveState.threading.begin(), weaveState.threading.begin() + long(n));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

// Exchanges the threading with the slot's block. The slot then holds the
// threading of the weave it holds now (`slotWidth` ends wide).
void exchangeThreading(UndoSlot &slot, int slotWidth, int restoredWidth) {
    auto leaving = threadingBlock(slotWidth);
    if (slot.threading) {
        const size_t n = std::min(slot.threading->size(), size_t(std::clamp(restoredWidth, 0, kThreadLimit)));
        std::copy_n(slot.threading->begin(), n, weaveState.threading.begin());
    }
    slot.threading = std::move(leaving);
}

// Steps 3 and 4 of undo and redo: the matrices and the thread counts. The
// restored weave keeps its real size; the size change reaches the next
// weave change step through weaveSizeChangePending.
void exchangeMatrices(UndoSlot &slot) {
    swapMatrices(&weaveState.weave, &slot.weave);
    swapMatrices(&weaveState.liftingPlan, &slot.liftingPlan);
    const int oldEnds = weaveState.ends, oldPicks = weaveState.picks;
    weaveState.ends = weaveState.weave.width;
    weaveState.picks = weaveState.weave.height;
    if (oldEnds != weaveState.ends || oldPicks != weaveState.picks) weaveSizeChangePending = true;
}

void exchangeSelection(UndoSlot &slot) {
    for (int i = 0; i < 4; ++i) std::swap(weaveState.selectionCorners[i], slot.selectionCorners[i]);
    std::swap(weaveState.editingWeave, slot.editingWeave);
}

// Steps 6 to 9 of undo (redo shares them).
void restoreRest(UndoSlot &slot) {
    exchangeThreading(slot, slot.weave.width, weaveState.weave.width);
    swapUndoSpacingText(0, slot);
    swapUndoSpacingText(1, slot);
    swapUndoPatternText(0, slot);
    swapUndoPatternText(1, slot);
    for (int f = 3; f <= 10; ++f)
        if (patternKindEnabled[f]) swapUndoFieldText(f, slot);
    applyPatternCB(nullptr, const_cast<char *>("4"), nullptr);
    std::swap(weaveState.shafts, slot.shafts);
    std::swap(weaveState.weaveName, slot.weaveName);
    const uint8_t dobby = slot.dobbyWeave;
    slot.dobbyWeave = uint8_t(weaveState.dobbyWeave);
    weaveState.dobbyWeave = dobby;
    if (weaveEditorUi.showDobbyToggle) weaveEditorUi.showDobbyToggle(weaveState.dobbyWeave);
}

}  // namespace

bool canUndoWeave() {
    if (undoRing.size <= 0) return false;
    const int p = undoRing.position;
    return p > 0 && slotOf(p).sequence - slotOf(p - 1).sequence == 1;
}

bool canRedoWeave() { return undoRing.size > 0 && undoRing.position < undoRing.top; }

void updateUndoButtons() {
    if (weaveEditorUi.showUndoButtons) weaveEditorUi.showUndoButtons(canUndoWeave(), canRedoWeave());
}

void saveUndoSnapshot() {
    if (userMode == 2) return;
    if (undoRing.size <= 0) allocUndoRing();
    undoRing.position += 1;
    undoRing.top = undoRing.position;
    UndoSlot &slot = slotOf(undoRing.position);
    fabricModified = 1;
    const BitMatrix &weave = weaveState.weave;
    const BitMatrix &plan = weaveState.liftingPlan;
    if (allocMatrix(&slot.weave, weave.width, weave.height)) copyMatrix(&weave, &slot.weave);
    if (allocMatrix(&slot.liftingPlan, std::min(plan.width, kMaxShafts), plan.height))
        copyMatrix(&plan, &slot.liftingPlan);
    slot.editState = uint8_t(weaveState.weaveEditState & 0xff);
    if (slot.editState) {
        std::copy_n(weaveState.selectionCorners, 4, slot.selectionCorners);
        slot.editingWeave = weaveState.editingWeave;
    }
    slot.threading = threadingBlock(weave.width);
    slot.spacingTexts[0] = getSpacingText(0);
    slot.spacingTexts[1] = getSpacingText(1);
    for (auto &t : slot.patternTexts) t.reset();
    slot.patternTexts[0] = getPatternFieldText(0);
    slot.patternTexts[1] = getPatternFieldText(1);
    for (int f : {3, 5, 4, 6, 7, 8, 9, 10})
        if (patternKindEnabled[f]) slot.patternTexts[f] = getPatternFieldText(f);
    slot.shafts = weaveState.shafts;
    slot.weaveName = weaveState.weaveName;
    slot.dobbyWeave = uint8_t(weaveState.dobbyWeave);
    slot.sequence = undoRing.position;
    slot.stateBefore = weaveHistoryState;
    weaveHistoryState = nextWeaveHistoryState();
    slot.stateAfter = weaveHistoryState;
    updateUndoButtons();
}

// Mended: such changes set the modified flag and left the history state
// where it was, so that an undo back to the state opened or saved (or one
// that had nothing to undo) took the mark away from a fabric that still
// held the change: Quit asked nothing and the change was lost.
void markWeaveChanged() {
    const uint8_t before = fabricModified;
    fabricModified = 1;
    const uint64_t old = weaveHistoryState;
    weaveHistoryState = nextWeaveHistoryState();
    const int p = undoRing.position;
    if (undoRing.size > 0 && p >= 0) {
        if (UndoSlot &s = slotOf(p); s.stateAfter == old) s.stateAfter = weaveHistoryState;
        if (p + 1 <= undoRing.top)
            if (UndoSlot &s = slotOf(p + 1); s.stateBefore == old) s.stateBefore = weaveHistoryState;
    }
    if (!before && fabricModifiedShown) fabricModifiedShown(1);
}

void undoWeave(int redraw) {
    if (userMode == 2) return;
    if (!canUndoWeave()) {
        beep();
        return;
    }
    const int p = undoRing.position;
    UndoSlot &slot = slotOf(p);
    exchangeMatrices(slot);
    const uint8_t state = slot.editState;
    slot.editState = uint8_t(weaveState.weaveEditState & 0xff);
    weaveState.weaveEditState = state;
    if (weaveState.weaveEditState) exchangeSelection(slot);
    if (weaveEditorUi.setSelectionControlSensitive)
        weaveEditorUi.setSelectionControlSensitive(weaveState.weaveEditState);
    // The selection tools and the edit cursor follow the state undo brings
    // back (left as they were, the tools of a restored selection stayed
    // insensitive and its operations out of reach).
    if (weaveEditorUi.showEditState) weaveEditorUi.showEditState(weaveState.weaveEditState);
    restoreRest(slot);
    weaveHistoryState = slot.stateBefore;
    undoRing.position = p - 1;
    updateUndoButtons();
    if (redraw) {
        weaveChanged(0);
        updateWindowTitle(nullptr, 1);
    }
}

void redoWeave() {
    if (userMode == 2) return;
    if (!canRedoWeave()) {
        beep();
        return;
    }
    undoRing.position += 1;
    UndoSlot &slot = slotOf(undoRing.position);
    exchangeMatrices(slot);
    weaveState.weaveEditState = slot.editState;
    if (weaveState.weaveEditState) exchangeSelection(slot);
    // The selection-dependent control (slot 147) keeps its sensitivity; the
    // selection tools and the edit cursor follow the state, as after undo.
    if (weaveEditorUi.showEditState) weaveEditorUi.showEditState(weaveState.weaveEditState);
    restoreRest(slot);
    weaveHistoryState = slot.stateAfter;
    updateUndoButtons();
    weaveChanged(0);
    updateWindowTitle(nullptr, 1);
}

void swapUndoPatternText(int field, UndoSlot &slot) {
    if (field != 0 && field != 1) return;
    std::string current = getPatternFieldText(field);
    const std::string restored = slot.patternTexts[field].value_or(std::string());
    setPatternFromText(field, restored.c_str());
    slot.patternTexts[field] = std::move(current);
}

void swapUndoFieldText(int field, UndoSlot &slot) {
    if (field < 3 || field > 10) return;
    std::string current = getPatternFieldText(field);
    // Only the text comes back; the kind's switch stays as it is.
    const int enabled = patternKindEnabled[field];
    if (slot.patternTexts[field])
        setPatternFieldText(field, slot.patternTexts[field]->c_str());
    else
        setPatternFieldText(field, nullptr);
    patternKindEnabled[field] = enabled;
    slot.patternTexts[field] = std::move(current);
}

void swapUndoSpacingText(int side, UndoSlot &slot) {
    if (side != 0 && side != 1) return;
    std::string current = getSpacingText(side);
    setSpacingText(side, slot.spacingTexts[side].value_or(std::string()));
    slot.spacingTexts[side] = std::move(current);
    updateThreadSpacing(side);
}
