// The yarn pane of the colour editor: count unit, twist, model and the
// fields each model uses, the fibre drop-downs with their help list and the
// size buttons, all bound to the current thread colour's yarn.
#include "colour/yarn_fields.h"

#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "colour/colour_links.h"
#include "colour/colour_tables.h"
#include "colour/colour_texts.h"
#include "colour/yarn_library.h"
#include "colour/yarn_prep.h"
#include "colour/yarns.h"
#include "fabric/small_imports.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings_logic.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "shell/unitfields.h"

void changeColorCB(Widget w, XtPointer client, XtPointer call);
void refreshConsumptionWindow();
void setTwistCB(Widget w, XtPointer client, XtPointer call);
void setYarnModelCB(Widget w, XtPointer client, XtPointer call);
void showYarnModelFields();
void fillYarnDropDowns();
void showFibreNames();
void readYarnFields();

namespace {

// Filled in creation order by setCountUnitCB; a button's index is its count unit, the same index
// countUnitNames uses.
Widget unitButtons[kCountUnits];
int unitButtonCount = 0;
Widget twistToggles[3];
int twistToggleCount = 0;
Widget fibreDrops[5];
int fibreDropCount = 0;
Widget helpLabels[4];
bool dialogStarted = false;
// Unit fields 7 and 8 work on these doubles, while the yarn stores its own values.
// refreshYarnFields copies in from the yarn and unitFieldTyped copies back.
double twistValue = 0, priceValue = 0;

Widget namedYarnFields(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// Null when the widget is missing or is not a combo box, so callers test the result.
Widget dropText(Widget drop) {
    Widget t = nullptr;
    if (drop && XmIsComboBox(drop)) XtVaGetValues(drop, XmNtextField, &t, nullptr);
    return t;
}

void showCountFieldYarnFields() {
    if (Widget w = namedYarnFields("*yarnCount")) {
        char t[32];
        snprintf(t, sizeof t, "%.3f", countFieldValue(fieldYarn()));
        setTextFieldText(w, t);
    }
}

void showFactorField() {
    if (Widget w = namedYarnFields("*yarnFactor")) {
        const float f = fieldYarn().diameterFactor;
        setFloatField(w, &f, 3);
    }
}

// The twist contraction (percent), so that Enter stores what is shown.
void showContractionField() {
    if (Widget w = namedYarnFields("*yarnContraction")) {
        const float c = fieldYarn().twistContraction;
        setFloatField(w, &c, 2);
    }
}

// The yarn's texts, so that Enter in one of them stores what is shown.
void showYarnTexts(const YarnRecord &y, bool thread) {
    // For a colour without a thread yarn the four fields are blanked, so the texts of yarn 50 do
    // not appear as if they belonged to it.
    const std::pair<const char *, const char *> texts[] = {
        {"*yarnCode", y.code}, {"*yarnName", y.name}, {"*yarnColorCode", y.colorCode}, {"*yarnColorName", y.colorName}};
    for (const auto &[name, text] : texts)
        if (Widget w = namedYarnFields(name)) setTextFieldText(w, thread && text ? text : "");
}

void showUnitMenu() {
    // A thread colour shows its yarn's own unit; other colours show the program-wide one. The
    // button count is checked because the menu may not have its buttons yet.
    const int unit = currentIsThreadColour() ? fieldYarn().countUnit : currentCountUnit;
    if (Widget m = namedYarnFields("*yarnUnit"))
        if (unit >= 0 && unit < unitButtonCount) XtVaSetValues(m, XmNmenuHistory, unitButtons[unit], nullptr);
}

// The count typed in the shown unit: back to Nm for the finished yarn.
void countTyped(Widget w, XtPointer, XtPointer) {
    if (!currentIsThreadColour()) return;
    char *t = XmTextFieldGetString(w);
    // Unreadable text gives 0 and is refused like a zero or negative count: a beep, and the stored
    // count stays.
    const double v = t ? atof(t) : 0;
    XtFree(t);
    YarnRecord &y = fieldYarn();
    if (v > 0) {
        const bool finalCount = colourLinks.finalYarnCount && *colourLinks.finalYarnCount;
        // The typed number covers the whole yarn, so it is divided by the plies factor before the
        // unit conversion: with a factor of 2, a typed 40 becomes 20 per ply. When the final count
        // is shown there is nothing to divide.
        const double perPly = finalCount ? v : v / pliesFactor(y.countUnit, std::max<int>(1, y.plies));
        y.count = float(convertCountUnit(float(perPly), y.countUnit));
    } else {
        beep();
    }
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

void unitFieldTyped(Widget w, XtPointer client, XtPointer) {
    const int field = int(reinterpret_cast<intptr_t>(client));
    if (!currentIsThreadColour()) return;
    // Reading the field puts the typed number into twistValue or priceValue, so it has to come
    // before the copy into the yarn.
    readUnitField(field);
    YarnRecord &y = fieldYarn();
    if (field == 7) y.twist = float(twistValue);
    else y.price = float(priceValue);
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

// The count, twist and price fields are wired once, when first shown.
void wireFields() {
    // The flag keeps repeated refreshes from adding the callbacks again, which would run each
    // handler several times for one Enter.
    static bool wired = false;
    if (wired) return;
    wired = true;
    if (Widget w = namedYarnFields("*yarnCount")) XtAddCallback(w, XmNactivateCallback, countTyped, nullptr);
    for (int field : {7, 8}) {
        Widget w = namedYarnFields(field == 7 ? "*yarnTwist" : "*yarnPrice");
        if (!w) continue;
        registerUnitFieldWidget(field, w);
        // The field number itself travels in the client pointer; unitFieldTyped casts it back, so
        // there is no memory to own.
        XtAddCallback(w, XmNactivateCallback, unitFieldTyped, reinterpret_cast<XtPointer>(intptr_t(field)));
    }
}

// Gives the spin entries the addresses of fields inside this one record. It has to run again
// whenever another yarn is shown; showYarnModelFields does so on each refresh and model change.
void bindSpinEntriesYarnFields(YarnRecord &y) {
    if (!spinEntries) return;
    setSpinEntryByte(1, &y.plies);
    // Array fields use consecutive entry numbers: quantities 11..16, fibre percentages 58..62,
    // metallic flags 262..267. showYarnModelFields shows and hides them by the same numbers.
    for (int i = 0; i < 6; ++i) setSpinEntryByte(11 + i, &y.stepQuantities[i]);
    setSpinEntryByte(17, &y.colorSteps);
    setSpinEntryByte(31, &y.randomize);
    setSpinEntryByte(35, &y.variation);
    setSpinEntryByte(55, &y.moulineColors);
    setSpinEntryByte(56, &y.melangeColors);
    setSpinEntryByte(57, &y.fibreCount);
    for (int i = 0; i < 5; ++i) setSpinEntryByte(58 + i, &y.fibrePercent[i]);
    setSpinEntryByte(63, &y.correlation);
    setSpinEntryByte(64, &y.hairLength);
    setSpinEntryByte(65, &y.hairProbability);
    setSpinEntryByte(67, &y.luster);
    setSpinEntryByte(70, &y.effectLength);
    setSpinEntryByte(104, &y.transparency);
    setSpinEntryByte(132, &y.stretch);
    for (int i = 0; i < 6; ++i) setSpinEntryByte(262 + i, &y.stepMetallic[i]);
    setSpinEntryInt(268, &y.metallicZoom);
    // Hair probability has no use while the hair length is 0, so its entry is greyed.
    setSpinEntrySensitive(65, y.hairLength != 0);
}

// A fibre chosen or typed: the codes go into the yarn.
void fibreChosen(Widget w, XtPointer, XtPointer) {
    // Reads back the drop-downs in use, not just the one that called.
    readYarnFields();
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

}  // namespace

// Changes the menu's display alone: neither currentCountUnit nor a yarn is touched.
void followYarnCountUnit(int unit) {
    Widget m = namedYarnFields("*yarnUnit");
    if (!m || unit < 0 || unit >= unitButtonCount) return;
    Widget shown = nullptr;
    XtVaGetValues(m, XmNmenuHistory, &shown, nullptr);
    if (shown != unitButtons[unit]) XtVaSetValues(m, XmNmenuHistory, unitButtons[unit], nullptr);
}

// The colour editor shows the current colour: the yarn pane follows.
void refreshYarnFields() {
    if (!namedYarnFields("*yarnPane")) return;
    // Set-up comes first because the fibre texts shown further down go into drop-downs that it
    // fills.
    if (!dialogStarted) initYarnDialog();
    wireFields();
    YarnRecord &y = fieldYarn();
    const bool thread = currentIsThreadColour();
    // The background colour keeps the pane usable because its unit choice applies to the yarns as
    // a group.
    if (Widget pane = namedYarnFields("*yarnPane")) XtSetSensitive(pane, thread || currentColorKind == kBackgroundColor);
    showUnitMenu();
    showCountFieldYarnFields();
    showFactorField();
    showContractionField();
    showYarnTexts(y, thread);
    // The two callbacks take their choice as text, so one-character strings are built here. The
    // null widget tells them to display the value and store nothing. An unset twist shows as S and
    // a model above 5 as 0.
    char letter[2] = {char(y.twistDirection ? y.twistDirection : 'S'), 0};
    setTwistCB(nullptr, letter, nullptr);
    char digit[2] = {char('0' + (y.model <= 5 ? y.model : 0)), 0};
    setYarnModelCB(nullptr, digit, nullptr);
    // The copies are refreshed before the fields are shown, or the previous yarn's twist and price
    // would appear.
    twistValue = y.twist;
    priceValue = y.price;
    bindUnitFieldValue(7, &twistValue);
    bindUnitFieldValue(8, &priceValue);
    showUnitField(7);
    showUnitField(8);
    showFibreNames();
    // The per-yarn controls follow the colour's kind, and the preview its yarn.
    updateYarnPreview(0);
}

// Points the spin entries at the current yarn and then shows as many of each group as the yarn
// uses. With a fibre count of 3, three drop-downs and three percentages show; with 1, one
// drop-down and no percentage.
void showYarnModelFields() {
    YarnRecord &y = fieldYarn();
    bindSpinEntriesYarnFields(y);
    const YarnModelFields f = yarnModelFields(y);
    for (int i = 0; i < 6; ++i) setSpinEntryVisible(11 + i, i < f.quantities);
    for (int i = 0; i < 5; ++i) setSpinEntryVisible(58 + i, i < f.percents);
    for (int i = 0; i < fibreDropCount; ++i) {
        manageWidget(fibreDrops[i], i < f.fibres);
        // The row that keeps the drop-down at its own width goes with it.
        if (Widget box = XtParent(fibreDrops[i]); box && std::strncmp(XtName(box), "yarnFibreBox", 12) == 0)
            manageWidget(box, i < f.fibres);
    }
    for (int i = 0; i < 6; ++i) setSpinEntryVisible(262 + i, i < f.metallic);
}

void fillYarnDropDowns() {
    for (int d = 0; d < fibreDropCount; ++d) {
        Widget drop = fibreDrops[d];
        Widget list = nullptr;
        XtVaGetValues(drop, XmNlist, &list, nullptr);
        // Emptied first, so filling again does not double the entries.
        if (list) XmListDeleteAllItems(list);
        for (int i = 0; i < fibreCodes.count; ++i) {
            const CodeName &c = fibreCodes.items[i];
            // The code comes first with a blank after it, which is the form fibreCodeOfText cuts
            // the code out of again.
            const std::string text = std::string(c.code ? c.code : "") + " " + (c.name ? c.name : "");
            XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
            // Position 0 appends at the end. The list keeps its own copy, so the string is freed
            // right after.
            XmComboBoxAddItem(drop, s, 0, False);
            XmStringFree(s);
        }
    }
}

void showFibreNames() {
    const YarnRecord &y = fieldYarn();
    // The yarn stores bare codes, so a drop-down shows the code without its name after a refresh.
    // At most five drop-downs are registered, which keeps d within the yarn's five fibres.
    for (int d = 0; d < fibreDropCount; ++d)
        if (Widget t = dropText(fibreDrops[d])) setTextFieldText(t, y.fibreNames[d] ? y.fibreNames[d] : "");
}

void readYarnFields() {
    if (!currentIsThreadColour()) return;
    YarnRecord &y = fieldYarn();
    // A fibre count of 0 is read as 1. Drop-downs beyond the count are hidden, and their stored
    // codes are left as they are.
    const int used = std::min<int>(std::max<int>(y.fibreCount, 1), std::min(fibreDropCount, 5));
    for (int d = 0; d < used; ++d) {
        Widget t = dropText(fibreDrops[d]);
        if (!t) continue;
        char *text = XmTextFieldGetString(t);
        const std::string code = fibreCodeOfText(text);
        XtFree(text);
        // The yarn owns these strings from malloc: the old one is freed and a new copy stored, or
        // null for an empty text. A string literal or a pointer shared with another yarn must not
        // be put here.
        free(y.fibreNames[d]);
        y.fibreNames[d] = code.empty() ? nullptr : strdup(code.c_str());
    }
}

void initYarnDialog() {
    // Marks the set-up as done, so refreshYarnFields does not repeat it.
    dialogStarted = true;
    yarnTable[50].fibreCount = 5;
    buildYarnShadeMaps();
    fillYarnDropDowns();
    showUnitMenu();
    showYarnLibraryOptions();
    // Entry 268 shares its label text ("Scale") with the zoom entries: the
    // yarn's metallic zoom says what it scales.
    if (spinEntries && spinEntries[268].label) setLabelText(spinEntries[268].label, "Metallic zoom %");
}

// Serves two purposes: with a non-zero number it registers an option button as it is created, and
// otherwise it handles the user's choice. Buttons must be created in the order of countUnitNames,
// since the n-th one gets the n-th name and unit.
void setCountUnitCB(Widget w, XtPointer client, XtPointer) {
    const int datum = client ? atoi(static_cast<const char *>(client)) : 0;
    if (datum != 0) {
        // The creation of one option button: named from the unit names.
        if (unitButtonCount < kCountUnits) {
            setLabelText(w, countUnitNames[unitButtonCount]);
            unitButtons[unitButtonCount++] = w;
        }
        return;
    }
    int unit = -1;
    for (int i = 0; i < unitButtonCount; ++i)
        if (unitButtons[i] == w) unit = i;
    if (unit < 0) return;
    chooseCountUnit(unit);
    // Follows chooseCountUnit because the shown number is worked out from the yarn's new unit. The
    // stored count does not change.
    showCountFieldYarnFields();
    refreshConsumptionWindow();
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

// Has three uses: empty text registers a toggle, a null widget displays the given letter, and
// otherwise the user's choice is stored. The toggles must register in the order S, Z, 0 to match
// the indices below.
void setTwistCB(Widget w, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    if (!text || !*text) {
        if (w && twistToggleCount < 3) twistToggles[twistToggleCount++] = w;
        return;
    }
    const char letter = text[0];
    const int index = letter == 'Z' ? 1 : letter == '0' ? 2 : 0;
    if (!w) {
        // The False suppresses the toggles' callbacks, so displaying a yarn does not come back
        // here as a choice by the user.
        for (int i = 0; i < twistToggleCount; ++i) XmToggleButtonSetState(twistToggles[i], i == index, False);
        return;
    }
    // A radio toggle also calls back as it goes off.
    if (XmIsToggleButton(w) && !XmToggleButtonGetState(w)) return;
    if (!currentIsThreadColour()) return;
    fieldYarn().twistDirection = uint8_t(index == 1 ? 'Z' : index == 2 ? '0' : 'S');
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

void setYarnModelCB(Widget w, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    if (!text || text[0] < '0' || text[0] > '5') return;
    const int model = text[0] - '0';
    const bool thread = currentIsThreadColour();
    YarnRecord &y = fieldYarn();
    // Just a choice by the user changes the record; a refresh passes a null widget and leaves the
    // model and steps as stored. The field set is worked out afterwards because the model can
    // change the number of steps.
    if (w && thread) applyYarnModel(y, model);
    const YarnModelFields f = yarnModelFields(y);
    setSpinEntryVisible(70, f.effectLength);
    setSpinEntryVisible(55, f.mouline);
    setSpinEntryVisible(56, f.melange);
    setSpinEntryVisible(31, f.randomize);
    setSpinEntryVisible(132, f.stretch);
    setSpinEntrySensitive(17, f.stepsSensitive);
    setSpinEntryVisible(63, f.correlation);
    showYarnModelFields();
    // Runs for a refresh as well as for a choice, one slot per colour step. On a choice the steps
    // have already been adjusted, so newly added ones get their shades before the yarn is prepared
    // below.
    if (thread && y.model != 5)
        for (int s = 0; s < y.colorSteps && s < 6; ++s) fillComponentShades(threadColorSlot(0, s, 0, currentColorIndex), 1);
    if (!w) {
        if (Widget m = namedYarnFields("*yarnModel"))
            if (Widget b = namedYarnFields(("*yarnModel" + std::to_string(model)).c_str()))
                XtVaSetValues(m, XmNmenuHistory, b, nullptr);
        return;
    }
    if (!thread) return;
    // The yarn is prepared with its new model before the labels are redrawn and the colour change
    // is announced.
    prepareYarnForSimulation(currentColorIndex);
    if (redrawYarnLabels) redrawYarnLabels();
    changeColorCB(w, const_cast<char *>("3"), nullptr);
}

void initFibreCB(Widget w, XtPointer, XtPointer) {
    if (!w || fibreDropCount >= 5) return;
    // Creation order decides which fibre of the yarn a drop-down edits; further ones are ignored
    // once five are registered.
    fibreDrops[fibreDropCount++] = w;
    XtAddCallback(w, XmNselectionCallback, fibreChosen, nullptr);
    // Enter in the text part runs the same handler as a selection, so typed codes are stored too.
    if (Widget t = dropText(w)) XtAddCallback(t, XmNactivateCallback, fibreChosen, nullptr);
}

// Numbers 0 to 3 register the four column labels; 4 fills them sorted by code and 5 sorted by
// name. The list is built anew each time, and labels not yet registered are skipped.
void helpFibreCB(Widget w, XtPointer client, XtPointer) {
    const int datum = client ? atoi(static_cast<const char *>(client)) : -1;
    if (datum >= 0 && datum <= 3) {
        helpLabels[datum] = w;
        return;
    }
    if (datum != 4 && datum != 5) return;
    std::string columns[4];
    fibreHelpColumns(datum == 5, columns);
    for (int i = 0; i < 4; ++i)
        if (helpLabels[i]) setLabelText(helpLabels[i], columns[i].c_str());
}

void setYarnSizeCB(Widget, XtPointer client, XtPointer) {
    const int action = client ? atoi(static_cast<const char *>(client)) : -1;
    stepYarnSize(action);
    // Shows the current yarn's factor, even when the step went to a whole group of yarns. The
    // refreshes run whether or not a factor changed.
    showFactorField();
    refreshConsumptionWindow();
    redisplayAll();
}
