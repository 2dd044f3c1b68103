// The window side of the fabric model: updateWindowTitle's sink walks up
// from a widget of the mode's window to its shell and sets the title there;
// the fabric properties are shown in the spin entries that exist.
#include "fabric/fabric_x.h"

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "fabric/properties_keywords.h"
#include "fabric/properties_section.h"
#include "shell/module_calls.h"
#include "shell/slots.h"
#include "fabric/weave_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/window_titles.h"
#include "fabric_common/text_tags.h"
#include "jacquard/loom_layout.h"
#include "motifc/xhelpers.h"
#include "colour/patterns.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/unitfields.h"
#include "shell/settings.h"
#include "shell/spinentries.h"
#include "weave_editor/weave_ops.h"

void twoWarpBeamsCB(Widget w, XtPointer client, XtPointer call);

namespace {

// The widget the walk starts from, per mode: the main window, the weave
// editor's drawing area, the colour table's colour-system field, the
// jacquard window, the loom output dialog and the report options' first
// include toggle. The main title's second text (100) goes to the second
// window of the fabric: the dialog of the raised preview, which shows the
// view's picture again (with the consumption of the fabric beside it).
Widget startWidget(int mode) {
    switch (mode) {
    case 0: return slot(39);
    case 100: return slot(252);
    case 1: return slot(156);
    case 2: return slot(636);
    case 20: return slot(kSlotJacquardWindow);
    case 23: return slot(105);
    case 54: return slot(568);
    default: return nullptr;
    }
}

void setShellTitle(int mode, const std::string &title) {
    Widget w = startWidget(mode);
    while (w && !XtIsShell(w)) w = XtParent(w);
    if (!w) return;
    XtVaSetValues(w, XmNtitle, title.c_str(), XmNtitleEncoding, XInternAtom(XtDisplay(w), "UTF8_STRING", False),
                  nullptr);
    if (XtIsRealized(w)) setWindowTitleProperty(XtWindow(w), title.c_str());
}

// The selvedge values: the weave editor's three selvedge shaft toggles (the
// ground-selvedge toggle sensitive only with shafts from the ground) and
// the elongation in spin entry 164.
void showSelvedgeSwitches() {
    const FabricProperties &f = fabricProperties;
    if (Widget w = slot(93)) setToggleState(w, f.selvedgeShaftPos != 0);
    if (Widget w = slot(94)) setToggleState(w, f.selvedgeShaftFromGround != 0);
    if (Widget w = slot(623)) {
        if (XmIsToggleButton(w)) setToggleState(w, f.groundSelvedgeShaftPos != 0);
        XtSetSensitive(w, f.selvedgeShaftFromGround ? True : False);
    }
    setSpinEntryInt(164, &loomLayout.elongateSelvedge);
}

// The letters of the colours without the overprint (slots 364, 365) and
// without wrinkles (409, 410).
const struct {
    int slot;
    std::string (FabricProperties::*text)[2];
    int side;
} kColourSwitchFields[] = {{364, &FabricProperties::unprintable, 0},
                           {365, &FabricProperties::unprintable, 1},
                           {409, &FabricProperties::unwrinkable, 0},
                           {410, &FabricProperties::unwrinkable, 1}};

// The record's values in their spin entries (entries not made by the
// resource file are skipped by the spin-entry table itself).
void showPropertyWidgets(const FabricProperties &) {
    FabricProperties &f = fabricProperties;
    const struct {
        int entry;
        int *value;
    } shown[] = {
        {155, &f.numberOfWarpSections}, {191, &f.numberOfFabrics}, {26, &f.shades[0]},
        {27, &f.shades[1]}, {28, &f.shadeWidth[0]}, {29, &f.shadeWidth[1]},
        {84, &f.twoBeamsDent}, {83, &f.twoBeamsShaft}, {185, &f.twoBeamsThreadsWarp1},
        {18, &f.raisedSize[0]}, {19, &f.raisedSize[1]}, {20, &f.raisedAmount[0]},
        {21, &f.raisedAmount[1]}, {105, &f.coupeLengthSim}, {106, &f.coupePullSim},
        {107, &f.coupeCutoffSim}, {257, &f.coupeAngleSim}, {236, &f.coupeProbabilitySim},
        {66, &f.regulatorInGround}, {276, &f.commercialRepeat[0]},
        {277, &f.commercialRepeat[1]}, {193, &f.overprintOffset[0]}, {194, &f.overprintOffset[1]},
        {153, &f.wrinkleDentRegularity[0]}, {154, &f.wrinkleDentRegularity[1]},
        {195, &f.wrinkleOffset[0]}, {196, &f.wrinkleOffset[1]}, {92, &f.jacquardWeaveRepeats},
        {89, &weftBlanket.fabrics},
    };
    // An entry that another part of the program has bound keeps its value.
    for (const auto &s : shown) {
        const SpinEntry *e = spinEntries;
        if (e && e[s.entry].value && e[s.entry].value != s.value) continue;
        setSpinEntryInt(s.entry, s.value);
    }
    if (fabricReaderSettings.saveSelvedgeInFabric > 0)
        if (Widget w = slot(92)) setToggleState(w, keepLiftColumnsOnShaftRemoval);
    showSelvedgeSwitches();
    // The warp sections: the include-selvedges toggle, the chosen warper and
    // the warp sections window.
    if (showWarpSectionsOfFabric) showWarpSectionsOfFabric();
    // The raised effect's direction menus.
    setRaisedDirCB(nullptr, const_cast<char *>("3"), nullptr);
    setRaisedDirCB(nullptr, const_cast<char *>("7"), nullptr);
    // The loom speeds, and the warp tensions with them: a field left showing
    // an older value would be read back over the fabric's own.
    showLoomSpeedValues();
    showWarpTensionValues();
    // The pile heights.
    for (int field = 49; field <= 57; ++field) showUnitField(field);
    // The colours left out of the overprint and of the wrinkles.
    for (const auto &t : kColourSwitchFields)
        if (Widget w = slot(t.slot)) setTextFieldText(w, (f.*t.text)[t.side].c_str());
    // The shades' restart toggles (their separators and spin entries follow
    // the pattern records already).
    for (int side = 0; side < 2; ++side)
        if (Widget w = slot(161 + side); w && XmIsToggleButton(w)) setToggleState(w, restartToggles[side]);
    // The two warp beams, also while their window is closed.
    twoWarpBeamsCB(nullptr, const_cast<char *>("show"), nullptr);
    // The fabric data window shows the fabric's data.
    fillFabricDataDialog();
    // The one window hidden after the properties are shown: the start-up
    // window (a choice; which window is not named elsewhere). It shows
    // nothing of the fabric, and a fabric opened while it is up (in the
    // second before it goes by itself) is then not covered by it. A fabric
    // named on the command line is read before the window first comes up.
    if (Widget s = slot(kSlotStartupWindow)) hideShellOfWidget(s);
}

// The fields of the fabric's texts back into its record before a save.
void readPropertyWidgets() {
    FabricProperties &f = fabricProperties;
    for (const auto &t : kColourSwitchFields)
        if (Widget w = slot(t.slot); w && XmIsTextField(w)) {
            char *text = XmTextFieldGetString(w);
            (f.*t.text)[t.side] = text ? text : "";
            XtFree(text);
        }
    for (int side = 0; side < 2; ++side) {
        if (Widget w = slot(163 + side); w && XmIsTextField(w)) {
            char *text = XmTextFieldGetString(w);
            separatorFieldTexts[side] = text ? text : "";
            XtFree(text);
        }
        if (Widget w = slot(161 + side); w && XmIsToggleButton(w)) restartToggles[side] = XmToggleButtonGetState(w);
    }
}

void showCardName(int n, const char *text) {
    if (Widget w = slot(n)) setTextFieldText(w, text);
}

void closeQuestion() {
    if (Widget w = slot(46)) XtUnmanageChild(w);
}

// Load failures and the weft blanket check in the error dialog.
void showInErrorDialog(const char *text) {
    if (Widget w = slot(kSlotErrorDialog)) showMessageBox(w, text);
}

}  // namespace

void installLoadDispatchX();

// The ground-selvedge toggle (slot 623): on, the ground shafts that the
// selvedge shafts take are searched from the last shaft down
// ("GROUND_SELVEDGE_SHAFT_POS=" 1); off, from the first shaft up.
void groundSelvedgeCB(Widget w, XtPointer, XtPointer) {
    if (w && XmIsToggleButton(w)) fabricProperties.groundSelvedgeShaftPos = XmToggleButtonGetState(w) ? 1 : 0;
}

void installWindowTitleSink(const char *programTitle) {
    if (programTitle && *programTitle) windowTitleState.programTitle = programTitle;
    installWindowTitles();
    windowTitleSink = setShellTitle;
    showFabricPropertyWidgets = showPropertyWidgets;
    readFabricPropertyWidgets = readPropertyWidgets;
    showShadeRestart = [](int side) {
        if (Widget w = slot(161 + side); w && XmIsToggleButton(w)) setToggleState(w, restartToggles[side]);
    };
    // A wrong keyword number rings the display's bell.
    textTagBell = beep;
    // A reset empties the fabric data window's fields with the data.
    showFabricDataWidgets = [](const FabricProperties &) { fillFabricDataDialog(); };
    showSelvedgeValues = showSelvedgeSwitches;
    showCardNameText = showCardName;
    closeQuestionDialog = closeQuestion;
    askSaveQuestion = [] { askSaveFabricFirst(8); };
    loadFailureSink = showInErrorDialog;
    blanketMessageSink = showInErrorDialog;
    installLoadDispatchX();
}
