// Shell issues still to come: setup file, units, image loading, start state,
// settings callbacks, dispatcher, spin entries. Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <Xm/Form.h>

__attribute__((weak)) int readSetupFile(FILE *) { return 0; }
__attribute__((weak)) void computeFieldUnitFlags() {}
__attribute__((weak)) void bindLoaderTable() {}
__attribute__((weak)) bool setStartupDefaults() { return true; }
__attribute__((weak)) void selectUserModeButton(int) {}
__attribute__((weak)) void scaleFixedWidgetSizes() {}
// The custom colour-selection box and the tab book widget: form stand-ins.
__attribute__((weak)) Widget XmCreateCustomColorSelectionDialog(Widget parent, String name, ArgList args,
                                                                 Cardinal nargs) {
    return XmCreateFormDialog(parent, name, args, nargs);
}
__attribute__((weak)) Widget createTabBookWidget(Widget parent, String name, ArgList args, Cardinal nargs) {
    return XmCreateForm(parent, name, args, nargs);
}

QUILLO_PENDING_CB(getInterfaceValuesCB)
QUILLO_PENDING_CB(upDownNumCB)
QUILLO_PENDING_CB(setReedDentsCB)
QUILLO_PENDING_CB(setWarpLengthOptCB)
QUILLO_PENDING_CB(modeCB)
QUILLO_PENDING_CB(setLanguageCB)
QUILLO_PENDING_CB(setMixedSystemCB)
QUILLO_PENDING_CB(setMetricSystemCB)
QUILLO_PENDING_CB(initButtonCB)
QUILLO_PENDING_CB(resetToDefaultsCB)
QUILLO_PENDING_CB(setFilCoupeTypeCB)
QUILLO_PENDING_CB(setFabricCutCB)
QUILLO_PENDING_CB(setCreateWWTypeCB)
QUILLO_PENDING_CB(setFSBtitleCB)
QUILLO_PENDING_CB(setPrintTitleCB)
QUILLO_PENDING_CB(oddCB)
QUILLO_PENDING_CB(enterActivateCB)
