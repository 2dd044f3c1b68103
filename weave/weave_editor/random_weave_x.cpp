// The random weave generator dialog's actions and the window's
// share of the random fill panel and the marks panel.
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "weave_editor/random_fill.h"
#include "weave_editor/random_weave.h"
#include "weave_editor/weave_marks.h"
#include "weave_editor/weave_ops.h"

void randomWeaveDialogAction(Widget w, int n);
void installRandomWeaveUi();

namespace {

// The dialog's registered widgets: six menus of each kind, in registration
// order, and the single controls by the action that registered them.
Widget shapeMenus[6], shapeOpMenus[6], threadOpMenus[6];
// Each count is both the next free index of its list and the bound for every loop over it, so
// entries past the count are never handed to Xt.
int shapeMenuCount = 0, shapeOpMenuCount = 0, threadOpMenuCount = 0;
// Indexed by action number, so the highest registering action, 31, needs the size of 32. An entry
// stays null until its widget registers.
Widget controls[32];

// Appends a menu and labels it with its 1-based position: the count goes up before the label is
// printed, so the first menu reads "1". A seventh menu is ignored and keeps its label.
void registerMenu(Widget w, Widget *list, int *count) {
    if (*count >= 6) return;
    list[(*count)++] = w;
    char label[16];
    std::snprintf(label, sizeof label, "%d", *count);
    setLabelText(w, label);
}

// The slot (0..5) of the registered menu whose pulldown holds the item.
int slotOfItem(Widget item, Widget *list, int count) {
    // A menu item is a child of its pulldown, so the parent identifies the menu without any
    // per-item data.
    Widget pulldown = item ? XtParent(item) : nullptr;
    for (int k = 0; k < count; ++k) {
        Widget sub = nullptr;
        XtVaGetValues(list[k], XmNsubMenuId, &sub, nullptr);
        // The test of sub keeps a menu without a pulldown from matching a null item, where both
        // sides would be null. Callers must check for the -1 that means no registered menu.
        if (sub && sub == pulldown) return k;
    }
    return -1;
}

// Null is accepted because the layout can be applied before every control has registered.
void show(Widget w, bool on) {
    if (w) manageWidget(w, on ? 1 : 0);
}
void sensitive(Widget w, bool on) {
    if (w) XtSetSensitive(w, on ? True : False);
}

// Pushes the result of randomWeaveLayout to the widgets. It holds no decisions of its own, so it
// can be run after any change of the settings, and repeating it is harmless.
void applyLayout() {
    const RandomWeaveLayout l = randomWeaveLayout();
    for (int k = 0; k < 6; ++k) {
        if (k < shapeMenuCount) show(shapeMenus[k], l.shapeMenu[k]);
        if (k < shapeOpMenuCount) show(shapeOpMenus[k], l.shapeOpMenu[k]);
        if (k < threadOpMenuCount) show(threadOpMenus[k], l.threadOpMenu[k]);
    }
    // The six size fields share one visible flag and one sensitive flag, so they change together.
    for (int e : {kFieldMinWidth, kFieldMaxWidth, kFieldGridX, kFieldMinHeight, kFieldMaxHeight, kFieldGridY}) {
        setSpinEntryVisible(e, l.sizeFieldsShown);
        setSpinEntrySensitive(e, l.sizeFieldsSensitive);
    }
    setSpinEntryVisible(kFieldMaxInsertions, l.threadFieldsShown);
    setSpinEntryVisible(kFieldDiagonalInsert, l.threadFieldsShown);
    show(controls[6], l.c6Shown);
    sensitive(controls[6], l.c6Sensitive);
    show(controls[29], l.c29Shown);
    sensitive(controls[29], l.c29Sensitive);
    sensitive(controls[31], l.c31Sensitive);
    show(controls[17], l.c17c18Shown);
    show(controls[18], l.c17c18Shown);
    show(controls[9], l.c9Shown);
    show(controls[15], l.c15c23Shown);
    show(controls[23], l.c15c23Shown);
    show(controls[25], l.c25Shown);
    show(controls[19], l.warpLettersShown);
    show(controls[21], l.warpLettersShown);
    show(controls[20], l.weftLettersShown);
    show(controls[22], l.weftLettersShown);
}

// XmTextFieldGetString returns a copy that the caller must free, hence the std::string made before
// XtFree. A missing widget gives an empty string.
std::string fieldText(Widget w) {
    if (!w) return {};
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void sideLabel(int n) {
    if (controls[23]) setLabelText(controls[23], message(n));
}

// Hooked into weaveMarksUi by installRandomWeaveUi. Without a widget in slot 704 the count is
// dropped.
void showFoundCount(int count) {
    if (Widget w = slot(704)) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: %d", message(1077), count);
        setLabelText(w, text);
    }
}

}  // namespace

// One action of the generator dialog (weaveEvolutionCB's client data).
void randomWeaveDialogAction(Widget w, int n) {
    RandomWeaveSettings &rw = randomWeave;
    // Three kinds of action meet here: widgets registering themselves, buttons changing a setting,
    // and the run itself. An unknown number, including the -1 that weaveEvolutionCB passes for
    // missing client data, changes nothing.
    switch (n) {
    case 0:
        // The letter fields have no action that stores their text as it is typed, so it must be
        // copied into the settings before the generator starts.
        rw.warpLetters = fieldText(controls[21]);
        rw.weftLetters = fieldText(controls[22]);
        runRandomWeaveGenerator();
        break;
    case 1:
        // The setting is flipped, not read from the button, so the button's start state must agree
        // with the default in RandomWeaveSettings. The same holds for actions 5, 14, 24, 26 and
        // 30.
        rw.bothSides = !rw.bothSides;
        applyLayout();
        break;
    case 2: registerMenu(w, shapeMenus, &shapeMenuCount); break;
    case 3: {
        // The slot is the menu's registration order. It links shapeTypes[k] with shape operation
        // menu k, so both kinds of menu must register in the same order.
        const int k = slotOfItem(w, shapeMenus, shapeMenuCount);
        if (k < 0) break;
        rw.shapeTypes[k] = getOptionMenuIndex(w);
        if (k < shapeOpMenuCount) show(shapeOpMenus[k], rw.shapeTypes[k] <= 9);
        applyLayout();
        break;
    }
    case 4: applyLayout(); break;
    case 5: rw.allSlots = !rw.allSlots; break;
    // These actions store the calling widget under their own number, which applyLayout, fieldText
    // and sideLabel use to find it. Until then those helpers skip the control.
    case 6: case 9: case 15: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 25: case 29:
    case 31: controls[n] = w; break;
    case 7:
        rw.shapeMode = 1;
        applyLayout();
        break;
    case 8:
        rw.shapeMode = 0;
        applyLayout();
        break;
    case 10:
        rw.weftSide = 0;
        // For the warp side the label also depends on bothSides, while action 11 uses message 249
        // in either case.
        sideLabel(rw.bothSides ? 249 : 100);
        applyLayout();
        break;
    case 11:
        rw.weftSide = 1;
        sideLabel(249);
        applyLayout();
        break;
    case 12: {
        const int k = slotOfItem(w, threadOpMenus, threadOpMenuCount);
        if (k >= 0) rw.threadOps[k] = getOptionMenuIndex(w);
        break;
    }
    case 13: registerMenu(w, threadOpMenus, &threadOpMenuCount); break;
    case 14:
        rw.useColors = !rw.useColors;
        applyLayout();
        break;
    case 24:
        rw.keepGroups = !rw.keepGroups;
        applyLayout();
        break;
    case 26: rw.joinGroup = !rw.joinGroup; break;
    case 27: registerMenu(w, shapeOpMenus, &shapeOpMenuCount); break;
    case 28: {
        const int k = slotOfItem(w, shapeOpMenus, shapeOpMenuCount);
        if (k >= 0) rw.shapeOps[k] = getOptionMenuIndex(w);
        break;
    }
    case 30: rw.selfAvoid = !rw.selfAvoid; break;
    default: break;
    }
}

void installRandomWeaveUi() {
    // The fill and marks code reaches the window through these pointers, so they have to be set
    // before either needs to update a widget.
    randomFillUi.setSpinEntrySensitive = setSpinEntrySensitive;
    weaveMarksUi.showFoundCount = showFoundCount;
    // Start states: no marks shown, no gradient, no float control.
    for (int s : {138, 139, 232, 423, 943})
        if (Widget w = slot(s)) XtSetSensitive(w, False);
    setSpinEntrySensitive(149, 0);
    setSpinEntrySensitive(150, 0);
    applyLayout();
}
