// What the readers of other systems' fabric files show in widgets: the
// consumption window's denting digit, the variable density toggle, the
// double-weave layout texts, the JD&N notes in the pattern fields, the
// fil-coupe controls and the spin entries of the layers and weft systems.
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "colour/patterns.h"
#include "fabric/foreign_fabrics.h"
#include "fabric/loom_control.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/dispatcher_x.h"

void setDoubleLayoutCB(Widget w, XtPointer client, XtPointer call);

namespace {

void setText(int n, const char *text) {
    Widget w = slot(n);
    if (!w) return;
    if (XmIsTextField(w))
        XmTextFieldSetString(w, const_cast<char *>(text));
    else if (XmIsText(w))
        XmTextSetString(w, const_cast<char *>(text));
}

void consumptionDigit(const char *text) { setText(373, text); }

void variableDensity(int on) {
    if (Widget t = slot(238))
        if (XmIsToggleButton(t)) XmToggleButtonSetState(t, on ? True : False, False);
}

void layerTexts(const char *warp, const char *weft) {
    setText(kSlotWarpLayoutText, warp);
    setText(kSlotWeftLayoutText, weft);
    setDoubleLayoutCB(nullptr, const_cast<char *>("0"), nullptr);
    setDoubleLayoutCB(nullptr, const_cast<char *>("10"), nullptr);
}

void noteTexts(const char *weft, const char *warp) {
    setText(263, weft);
    setText(262, warp);
}

void filCoupe() { updateFilCoupeControls(); }

// Each entry bound to a value shows it again (binding the same value does).
void systemEntries() {
    if (!spinEntries) return;
    for (int n : {9, 10, 30, 52, 53, 78, 119})
        if (int *value = spinEntries[n].value) setSpinEntryInt(n, value);
}

void refresh() {
    filCoupe();
    systemEntries();
}

// After a loom control file: the variable-level toggles (with the terry,
// pile height and the two tension switches) follow their switches and the
// variable-level controls are shown again (command 4).
void loomControlLevels() {
    static const struct {
        int record, slot;
    } toggles[] = {{3, 238}, {4, 242}, {5, 244}, {6, 476}, {7, 478}, {8, 480}, {9, 482}, {10, 484}};
    for (const auto &t : toggles)
        if (Widget w = slot(t.slot))
            if (XmIsToggleButton(w)) XmToggleButtonSetState(w, patternKindEnabled[t.record] ? True : False, False);
    showWarpTensionValues();
    showLoomSpeedValues();
    runCommandNumber(4);
}

}  // namespace

void installForeignFabricX() {
    showLoomControlLevels = loomControlLevels;
    foreignFabricUi.setNoteTexts = noteTexts;
    foreignFabricUi.showFilCoupe = filCoupe;
    foreignFabricUi.showSystemEntries = systemEntries;
    foreignFabricUi.refreshFabric = refresh;
    foreignFabricUi.setConsumptionDigit = consumptionDigit;
    foreignFabricUi.showVariableDensity = variableDensity;
    foreignFabricUi.setLayerTexts = layerTexts;
}
