// The fabric data window (window 5): the descriptive values of the fabric
// state record in its fields, the type and finishing bits in its two toggle
// groups, the fabric cut, the in-stock flag and three spin entries. Command
// 167 fills it; fabricDataCB puts the fields back into the record. Its
// fabric options (double weft insertion, the weft blanket's pattern and title
// bands) take effect at once (fabricOptionCB).
#include <cstdlib>
#include <string>

#include <Xm/ComboBox.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "colour/pattern_notation.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "fabric/small_imports.h"
#include "shell/module_calls.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/spinentries.h"

void setFabricModified(int flag);

namespace {

// The window: the form below the dialog shell that holds the name field.
Widget dataWindow() {
    Widget w = slot(221);
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    return w;
}

Widget named(const char *name) {
    Widget d = dataWindow();
    return d ? XtNameToWidget(d, name) : nullptr;
}

struct TextField {
    int slot;
    const char *name;
    std::string FabricProperties::*value;
};
const TextField kFields[] = {
    {221, nullptr, &FabricProperties::fabricName},  {222, nullptr, &FabricProperties::fabricCode},
    {223, nullptr, &FabricProperties::design},      {224, nullptr, &FabricProperties::variant},
    {225, nullptr, &FabricProperties::season},      {226, nullptr, &FabricProperties::notes},
    {537, nullptr, &FabricProperties::designer},    {614, nullptr, &FabricProperties::derivedFrom},
    {615, nullptr, &FabricProperties::division},    {0, "*fdCustomer", &FabricProperties::customer},
    {0, "*fdStatus", &FabricProperties::status},    {0, "*fdType", &FabricProperties::type},
    {0, "*fdCardName", &FabricProperties::cardName}, {0, "*fdFinishing", &FabricProperties::finishing},
};

// A drop-down's text field stands for it.
Widget fieldWidget(const TextField &t) {
    Widget w = t.slot ? slot(t.slot) : named(t.name);
    if (w && XmIsComboBox(w)) XtVaGetValues(w, XmNtextField, &w, nullptr);
    return w;
}

void setBits(const char *group, int bits) {
    for (int i = 0; i < 16; ++i) {
        const std::string name = std::string("*") + group + std::to_string(i);
        if (Widget t = named(name.c_str())) XmToggleButtonSetState(t, (bits >> i) & 1, False);
    }
}

// The lists that name the bits, one toggle row each.
struct BitRow {
    const char *group;  // the toggles' name without their index
    const char *list;   // the value list of the names
};
constexpr BitRow kBitRows[] = {{"fdTypeBits", "VelmorFabricTypeBits"}, {"fdFinishingBits", "VelmorFinishingBits"}};

// Double weft insertion and the weft blanket's pattern and title bands.
void showFabricOptions() {
    if (Widget w = named("*fdDoubleWeft")) XmToggleButtonSetState(w, doubleWeftInsertion ? True : False, False);
    if (Widget w = named("*fdBlanketPattern")) XmToggleButtonSetState(w, weftBlanket.ownPattern ? True : False, False);
    if (Widget w = named("*fdTitlePosition")) setOptionMenuIndex(w, weftBlanket.titlePosition ? 1 : 0);
    // The weft blanket window's own two toggles say the same (its other
    // fields do not change with these options).
    const struct {
        const char *name;
        int on;
    } blanket[] = {{"*wbPatternMode", weftBlanket.ownPattern}, {"*wbTitleAfter", weftBlanket.titlePosition}};
    for (const auto &t : blanket)
        if (Widget w = topLevel ? XtNameToWidget(topLevel, t.name) : nullptr; w && XmIsToggleButton(w))
            XmToggleButtonSetState(w, t.on ? True : False, False);
}

}  // namespace

void relabelBitToggles() {
    for (const BitRow &row : kBitRows) {
        const StringList *names = customerValueList(row.list);
        const int count = names && names->items ? names->count : 0;
        for (int i = 0; i < 16; ++i) {
            const std::string name = std::string("*") + row.group + std::to_string(i);
            Widget t = named(name.c_str());
            if (!t) continue;
            if (i < count) {
                setLabelText(t, names->items[i] ? names->items[i] : "");
                XtManageChild(t);
            } else {
                XtUnmanageChild(t);
            }
        }
    }
}

void fillFabricDataDialog() {
    FabricProperties &f = fabricProperties;
    for (const TextField &t : kFields)
        if (Widget w = fieldWidget(t); w && XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>((f.*t.value).c_str()));
    f.optionMaskA = f.typeBits & 0xffff;
    f.optionMaskB = f.finishingBits & 0xffff;
    setBits("fdTypeBits", f.optionMaskA);
    setBits("fdFinishingBits", f.optionMaskB);
    fabricCutType = f.fabricCut;
    char n[4] = {char('1' + (f.fabricCut < 0 || f.fabricCut > 2 ? 0 : f.fabricCut)), 0};
    setFabricCutCB(nullptr, n, nullptr);
    if (Widget w = slot(667)) setToggleState(w, f.inStock);
    showFabricOptions();
    setSpinEntryInt(191, &f.numberOfFabrics);
    setSpinEntryInt(276, &f.commercialRepeat[0]);
    setSpinEntryInt(277, &f.commercialRepeat[1]);
    updateFeatureControls();
}

void fabricDataCB(Widget, XtPointer, XtPointer) {
    FabricProperties &f = fabricProperties;
    bool changed = false;
    for (const TextField &t : kFields) {
        Widget w = fieldWidget(t);
        if (!w || !XmIsTextField(w)) continue;
        char *text = XmTextFieldGetString(w);
        const std::string v = text ? text : "";
        XtFree(text);
        if (f.*t.value != v) {
            f.*t.value = v;
            changed = true;
        }
    }
    const int type = (f.typeBits & ~0xffff) | (f.optionMaskA & 0xffff);
    const int finishing = (f.finishingBits & ~0xffff) | (f.optionMaskB & 0xffff);
    const int cut = fabricCutType;
    changed = changed || type != f.typeBits || finishing != f.finishingBits || cut != f.fabricCut;
    f.typeBits = type;
    f.finishingBits = finishing;
    f.fabricCut = cut;
    if (changed) setFabricModified(1);
}

// The fabric data window's fabric options, each taken at once: 0 double weft
// insertion from its toggle (the weft pattern is read anew with it), 1 the
// weft blanket's sections by its pattern from its toggle, 2 and 3 the
// blanket's title bands before or after each block.
void fabricOptionCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : -1;
    const bool on = w && XmIsToggleButton(w) && XmToggleButtonGetState(w);
    switch (n) {
    case 0:
        if (on == (doubleWeftInsertion != 0)) return;
        applyPatternCB(nullptr, const_cast<char *>("23"), nullptr);
        fabricProperties.doubleWeftInsertion = doubleWeftInsertion != 0;
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
        break;
    case 1:
        if (on == (weftBlanket.ownPattern != 0)) return;
        weftBlanketCB(nullptr, const_cast<char *>("29"), nullptr);
        setFabricModified(1);
        break;
    case 2:
    case 3:
        if ((n == 3) == (weftBlanket.titlePosition != 0)) return;
        weftBlanketCB(nullptr, const_cast<char *>("31"), nullptr);
        setFabricModified(1);
        break;
    default:
        return;
    }
    showFabricOptions();
}
