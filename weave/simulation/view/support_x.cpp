// The X side of the simulation support operations: the Xft drawable of the
// text drawing, the colours of the two mode buttons, and the unit-field
// reader of the variable-density fields.
#include "simulation/render/support.h"
#include "simulation/view/support_x.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"

#include "colour/colour_tables.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/module_calls.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/spacing_text.h"
#include "simulation/render/thread_positions.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "colour/patterns.h"

#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

namespace {
// The spin entries of the blanket sections: counts 1..30 (26 warp, 27 weft)
// and lengths 10..3000 (28 warp, 29 weft); and the main window's three
// labels as a fresh fabric has them: the status line at rest (message 4,
// what it shows while the pointer is off the view), the notes label and the
// zoom field's title with the view's scale.
void bindFabricDefaultWidgets() {
    if (Widget status = slot(43); status && XmIsLabel(status)) {
        setLabelText(status, message(4));
        Widget form = XtParent(status);
        if (Widget notes = XtNameToWidget(form, "notesLabel"); notes && XmIsLabel(notes))
            setLabelText(notes, message(1280));
    }
    if (Widget zoom = slot(kSlotRealViewZoom))
        if (Widget title = XtNameToWidget(XtParent(zoom), "zoomFieldTitle"); title && XmIsLabel(title))
            setLabelText(title, viewStatusTitle(message(91)).c_str());
    if (!spinEntries) return;
    // Choice: each side's record has its own section fields, the section count
    // on 26 (warp) and 27 (weft) and the section length on 28 and 29, so
    // copying the four section entries copies both sides alike.
    for (int side = 0; side < 2; ++side) {
        setSpinEntryInt(26 + side, &patternRecords[side].sectionCount);
        setSpinEntryInt(28 + side, &patternRecords[side].sectionLength);
    }
}
// Spacing-text errors go to the error dialog, the cursor into the side's
// field (warp denting slot 83, weft regulator slot 84) when it exists.
void showSpacingError(const char *text) {
    if (Widget d = slot(kSlotErrorDialog)) showMessageBox(d, text);
}
// The spacing field of the warp (slot 83) or the weft (slot 84), when it
// exists and is a text field.
Widget spacingField(int side) {
    Widget w = side == 0 ? slot(83) : side == 1 ? slot(84) : nullptr;
    return w && XmIsTextField(w) ? w : nullptr;
}
void setSpacingCursor(int side, int position) {
    Widget w = spacingField(side);
    if (!w) return;
    XmTextFieldSetInsertionPosition(w, XmTextPosition(position));
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}
bool readSpacingField(int side, std::string *text) {
    Widget w = spacingField(side);
    if (!w) return false;
    char *t = XmTextFieldGetString(w);
    *text = t ? t : "";
    XtFree(t);
    return true;
}
void writeSpacingField(int side, const std::string &text) {
    if (Widget w = spacingField(side)) setTextFieldText(w, text.c_str());
}
// Each field's label sits beside it in the same row.
void showLabel(int side, const std::string &text) {
    Widget w = spacingField(side);
    if (!w) return;
    Widget label = XtNameToWidget(XtParent(w), side == 0 ? "warpSpacingLabel" : "weftSpacingLabel");
    if (label && XmIsLabel(label)) setLabelText(label, text.c_str());
}
// The logic reads the variable-density fields, binds its widgets and
// reports spacing errors through these.
bool linkServices() {
    unitFieldReader = readUnitField;
    fabricDefaultWidgets = bindFabricDefaultWidgets;
    spacingErrorServices.message = message;
    spacingErrorServices.showError = showSpacingError;
    spacingErrorServices.setTextCursor = setSpacingCursor;
    spacingFieldText = readSpacingField;
    showSpacingFieldText = writeSpacingField;
    showSpacingLabel = showLabel;
    weftSpacingButtonOn = [] {
        if (Widget b = slot(kSlotThreadPositionButton)) XtSetSensitive(b, True);
    };
    showTechnicalDensities = showDensityValues;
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

// The consumption window's refresh (the support operations' own tests put
// their own in its place).
void refreshConsumptionWindowFor(Widget trigger);

// The refresh that fabric-data fields start. A spacing field as trigger
// notes its side and text cursor for the rulers and re-reads that side's
// spacing (errors go to the error dialog with the field's cursor at the
// error); any other trigger (a change of the unit system among them) shows
// the labels in the current unit. Then the consumption window follows the
// fabric (it keeps still itself while redisplay is suspended).
void consumptionCB(Widget w, XtPointer, XtPointer) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    pendingSpacingSide = -1;
    for (int side = 0; side < 2; ++side)
        if (w && w == spacingField(side)) pendingSpacingSide = side;
    if (pendingSpacingSide >= 0) {
        spacingTextCursor = int(XmTextFieldGetInsertionPosition(w));
        pendingRulerCursor = -1;
    }
    if (!isRedrawSuspended()) {
        if (pendingSpacingSide >= 0)
            updateThreadSpacing(pendingSpacingSide);
        else
            refreshSpacingLabels();  // a change of units
    }
    refreshConsumptionWindowFor(w);
}

void pickColorFromWeaveCell(int end, int pick) {
    const int colour = weaveCellColour(end, pick);
    if (colour < 0 || colour >= 50) return;
    currentColorKind = kThreadColor;
    currentColorIndex = colour;
    changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
}
