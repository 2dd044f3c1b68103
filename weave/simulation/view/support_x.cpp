// The X side of the simulation support operations: the Xft drawable of the
// text drawing, the colours of the two mode buttons, and the unit-field
// reader of the variable-density fields.
#include "simulation/render/support.h"
#include "simulation/view/support_x.h"

#include "colour/colour_tables.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/spacing_text.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "colour/patterns.h"

#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

namespace {
// The spin entries of the warp record's section count and length.
void bindFabricDefaultWidgets() {
    if (!spinEntries) return;
    setSpinEntryInt(28, &patternRecords[0].sectionCount);
    setSpinEntryInt(29, &patternRecords[0].sectionLength);
}
// Spacing-text errors go to the error dialog, the cursor into the side's
// field (warp denting slot 83, weft regulator slot 84) when it exists.
void showSpacingError(const char *text) {
    if (Widget d = slot(kSlotErrorDialog)) showMessageBox(d, text);
}
void setSpacingCursor(int side, int position) {
    Widget w = side == 0 ? slot(83) : side == 1 ? slot(84) : nullptr;
    if (!w || !XmIsTextField(w)) return;
    XmTextFieldSetInsertionPosition(w, XmTextPosition(position));
}
// The logic reads the variable-density fields, binds its widgets and
// reports spacing errors through these.
bool linkServices() {
    unitFieldReader = readUnitField;
    fabricDefaultWidgets = bindFabricDefaultWidgets;
    spacingErrorServices.message = message;
    spacingErrorServices.showError = showSpacingError;
    spacingErrorServices.setTextCursor = setSpacingCursor;
    return true;
}
const bool readerSet = linkServices();
}  // namespace

XftDraw *setXftDrawable(Drawable d) { return useXftDrawable(d); }

void updateModeButtonColors() {
    (void)readerSet;
    for (int n : {330, 332}) {
        Widget w = slot(n);
        if (!w || !(XmIsPushButton(w) || XmIsToggleButton(w))) continue;
        XtVaSetValues(w, XmNbackground, Pixel(markerColor.pixel), nullptr);
    }
}
