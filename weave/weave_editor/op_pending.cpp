// Weak stand-ins for what the weave operations call in modules that are not
// built yet (see weave_op_calls.h); each module's own definition takes the
// place of its line here.
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"

#include "jacquard/design_image.h"

#define OP_WEAK __attribute__((weak))

#define OP_FAMILY(name) \
    OP_WEAK WeaveOpExit name(Widget, int n) { return weaveOperationRefusal(n); }
OP_FAMILY(numericWeaveOperation)
OP_FAMILY(floatHistogramViewOperation)
OP_FAMILY(jacquardWeaveOperation)

OP_WEAK void selectWeaveRepeat(int) {}
OP_WEAK void updateFloatHistogramView() {}
OP_WEAK void drawFloatHistogramView() {}
OP_WEAK void editLoomWeave(int) {}
OP_WEAK void swapWeaveAssignmentBackup() {}
OP_WEAK void drawLevelSelector() {}
OP_WEAK void writeNumericWeaveText() {}
OP_WEAK void shiftDoubleLayoutText(int, int, int) {}
OP_WEAK void buildLayerComboPixels() {}
OP_WEAK void exposeDoubleCB(Widget, XtPointer, XtPointer) {}
// The least of the colour module's setter: the state and the selection tools.
OP_WEAK void setWeaveEditState(int state) {
    if (weaveState.weaveEditState == state) return;
    weaveState.weaveEditState = state;
    if (weaveEditorUi.setSelectionControlSensitive) weaveEditorUi.setSelectionControlSensitive(state);
}
OP_WEAK void redisplayAll() {}
OP_WEAK void redisplayAfterWeaveChange() {}
OP_WEAK void updateConversionControls() {}
OP_WEAK void previewJacCB(Widget, XtPointer, XtPointer) {}
OP_WEAK void endPendingWeaveMode() {}
OP_WEAK void refreshWeaveNumberFields() {}
OP_WEAK void showWeaveRulers() {}
OP_WEAK void updateDobbyControls() {}
// Until the conversion is built: the design image's own size, its columns
// and rows spread evenly over the weave.
OP_WEAK int designWeaveEnds() { return designImage.width; }
OP_WEAK int convertedPickCount() { return designImage.height; }
OP_WEAK std::vector<int> buildXExpansionTable() {
    const int ends = weaveState.ends, w = designImage.width;
    std::vector<int> t(size_t(ends > 0 ? ends : 0), 0);
    for (int x = 0; x < ends; ++x) t[size_t(x)] = w > 0 ? int(int64_t(x) * w / ends) : 0;
    return t;
}
OP_WEAK int pickRowOfImage(int pick) {
    const int picks = weaveState.picks, h = designImage.height;
    return picks > 0 && h > 0 ? int(int64_t(pick) * h / picks) : 0;
}
