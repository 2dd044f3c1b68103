// Weak stand-ins for what the weave operations call in modules that are not
// built yet (see weave_op_calls.h); each module's own definition takes the
// place of its line here.
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"

#include "jacquard/design_image.h"

#define OP_WEAK __attribute__((weak))

OP_WEAK void selectWeaveRepeat(int) {}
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
