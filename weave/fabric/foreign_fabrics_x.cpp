// What the readers of other systems' fabric files show in widgets: the
// consumption window's denting digit, the variable density toggle and the
// double-weave layout texts.
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/foreign_fabrics.h"
#include "shell/quillo.h"
#include "shell/slots.h"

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

}  // namespace

void installForeignFabricX() {
    foreignFabricUi.setConsumptionDigit = consumptionDigit;
    foreignFabricUi.showVariableDensity = variableDensity;
    foreignFabricUi.setLayerTexts = layerTexts;
}
