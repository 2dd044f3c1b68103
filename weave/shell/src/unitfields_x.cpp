#include "shell/unitfields.h"
#include "image_browser/image_browse.h"

#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "shell/spinentries.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"
#include "shell/texthelpers.h"
#include "colour/patterns.h"
#include "colour/yarn_fields.h"
#include "fabric/fabric_state.h"
#include "fabric/weft_blanket.h"
#include "simulation/view/fabric_view_x.h"

#include "motifc/textutil.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The size line of the export image (fabric output).
void updateExportSizeInfo();

namespace {
Widget fieldWidgets[kUnitFieldCount];
Widget mixedMenus[kMixedUnitGroupCount];
int mixedMenuCount = 0;
Widget dpiFields[2];
Widget screenInfoLabel;
// The text each field was last given: a field whose text is still that one
// was not edited, and reading it would only round the stored value to the
// decimals shown (an imperial value read back drifts a little each time).
std::string shownTexts[kUnitFieldCount];
std::string dpiShownTexts[2];

std::string textOfField(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}
}  // namespace

void registerUnitFieldWidget(int field, Widget w) {
    if (field < 0 || field >= kUnitFieldCount) return;
    if (fieldWidgets[field] != w) shownTexts[field].clear();
    fieldWidgets[field] = w;
}

void registerScreenInfoWidgets(Widget xDpi, Widget yDpi, Widget info) {
    dpiFields[0] = xDpi;
    dpiFields[1] = yDpi;
    screenInfoLabel = info;
}

Widget unitFieldWidget(int field) { return field >= 0 && field < kUnitFieldCount ? fieldWidgets[field] : nullptr; }

namespace {
// The nine variable weft densities (fields 10..18) and the nine pile heights
// (fields 49..57) are floats of the fabric's record: the fields work on a
// copy that is taken before showing and given back after reading.
double levelCopies[18];

float *fabricLevelValue(int field) {
    if (field >= 10 && field <= 18) return &fabricProperties.varWeftDensityValues[field - 10];
    if (field >= 49 && field <= 57) return &fabricProperties.varPileHeightValues[field - 49];
    return nullptr;
}

double &levelCopy(int field) { return levelCopies[field <= 18 ? field - 10 : 9 + field - 49]; }

void takeLevelValue(int field) {
    float *value = fabricLevelValue(field);
    if (!value) return;
    levelCopy(field) = *value;
    bindUnitFieldValue(field, &levelCopy(field));
}

void giveLevelValue(int field) {
    if (float *value = fabricLevelValue(field)) *value = static_cast<float>(levelCopy(field));
}
}  // namespace

void readUnitField(int field) {
    Widget w = unitFieldWidget(field);
    const UnitFieldLimits &lim = unitFieldLimits(field);
    if (!w || !lim.input) return;
    if (!shownTexts[field].empty() && textOfField(w) == shownTexts[field]) return;
    float lo = lim.min, hi = lim.max, v = 0;
    if ((field == 0 || field == 1) && !fieldIsMetric(field)) lo /= 25.4f, hi /= 25.4f;
    getFloatField(w, &v, &lo, &hi);
    takeLevelValue(field);
    if (applyTypedUnitValue(field, v)) setFabricModified(1);
    giveLevelValue(field);
    if (field == 4 || field == 5) showUnitField(field - 2);
    // The cell size kept within 0.2 to 10 mm shows what it keeps.
    if (field == 21 || field == 22) showUnitField(field);
    // The fixed image size changes the export's size line.
    if (field == 59 || field == 60) updateExportSizeInfo();
}

void showUnitField(int field) {
    Widget w = unitFieldWidget(field);
    if (!w || !unitFieldLimits(field).input) return;
    takeLevelValue(field);
    float v = static_cast<float>(shownUnitValue(field));
    setFloatField(w, &v, unitFieldDecimals(field));
    shownTexts[field] = textOfField(w);
}

void showAllUnitFields() {
    for (int f = 0; f < kUnitFieldCount; ++f) showUnitField(f);
}

void showScreenDpiFields() {
    for (int i = 0; i < 2; ++i)
        if (dpiFields[i]) {
            float v = setupInt(i ? SK_SCREEN_Y_DPI : SK_SCREEN_X_DPI) / 1000.0f;
            setFloatField(dpiFields[i], &v, 2);
            dpiShownTexts[i] = textOfField(dpiFields[i]);
        }
}

void updateScreenInfo() {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    screenWidthPixels = DisplayWidth(dpy, displayGlobals.screen);
    screenHeightPixels = DisplayHeight(dpy, displayGlobals.screen);
    char line[400];
    if (measureScreenFlag) {
        screenWidthMm = DisplayWidthMM(dpy, displayGlobals.screen);
        screenHeightMm = DisplayHeightMM(dpy, displayGlobals.screen);
        computeScreenResolution(0, 0);
        showScreenDpiFields();
        snprintf(line, sizeof line, "%s; %dx%d %s, %dx%d dpi; %d bits", message(315), screenWidthPixels,
                 screenHeightPixels, message(370), (setupInt(SK_SCREEN_X_DPI) + 500) / 1000,
                 (setupInt(SK_SCREEN_Y_DPI) + 500) / 1000, displayGlobals.depth);
    } else {
        float typed[2] = {setupInt(SK_SCREEN_X_DPI) / 1000.0f, setupInt(SK_SCREEN_Y_DPI) / 1000.0f};
        const float lo = 10, hi = 1000;
        // A resolution field not edited since it was shown keeps the exact
        // setting (its text has only two decimals).
        bool edited[2] = {false, false};
        for (int i = 0; i < 2; ++i)
            if (dpiFields[i] && (dpiShownTexts[i].empty() || textOfField(dpiFields[i]) != dpiShownTexts[i])) {
                getFloatField(dpiFields[i], &typed[i], &lo, &hi);
                edited[i] = true;
            }
        const int keptDpi[2] = {std::clamp(setupInt(SK_SCREEN_X_DPI), 10000, 1000000),
                                std::clamp(setupInt(SK_SCREEN_Y_DPI), 10000, 1000000)};
        computeScreenResolution(typed[0], typed[1]);
        for (int i = 0; i < 2; ++i)
            if (!edited[i] && dpiFields[i]) {
                setSetupInt(i ? SK_SCREEN_Y_DPI : SK_SCREEN_X_DPI, keptDpi[i]);
                const long long px = i ? screenHeightPixels : screenWidthPixels;
                (i ? screenHeightMm : screenWidthMm) = static_cast<int>((px * 25400 + 500) / keptDpi[i]);
            }
        showUnitField(0);
        showUnitField(1);
        const int m = fieldIsMetric(0);
        std::string w = formatFloat(m ? screenWidthMm : screenWidthMm / 25.4, 2);
        std::string h = formatFloat(m ? screenHeightMm : screenHeightMm / 25.4, 2);
        snprintf(line, sizeof line, "%s; %dx%d %s, %sx%s %s; %d bits", message(315), screenWidthPixels,
                 screenHeightPixels, message(370), w.c_str(), h.c_str(), m ? "mm" : "in", displayGlobals.depth);
    }
    if (screenInfoLabel) setLabelText(screenInfoLabel, line);
    // The typed resolutions are offered only while the screen is not
    // measured, and two other widgets only while it is. Choice: those two are
    // the screen's width and height (unit fields 0 and 1), shown with their
    // row: while the screen is measured its size is what decides the
    // resolution, while the resolution is typed the size follows from it.
    auto show = [](Widget w, bool on) {
        if (!w) return;
        if (on)
            XtManageChild(w);
        else
            XtUnmanageChild(w);
    };
    Widget dpiRow = dpiFields[0] ? XtParent(dpiFields[0]) : nullptr;
    Widget sizeRow = unitFieldWidget(0) ? XtParent(unitFieldWidget(0)) : nullptr;
    if (sizeRow == dpiRow) sizeRow = nullptr;
    show(dpiRow, !measureScreenFlag);
    show(sizeRow, measureScreenFlag != 0);
}

void setCurrencyLabel(Widget w, const char *text) {
    if (!w) return;
    char label[400];
    snprintf(label, sizeof label, "%s (%s)", text ? text : "", setupStr(SK_CURRENCY_UNIT) ? setupStr(SK_CURRENCY_UNIT) : "");
    setLabelText(w, label);
}

bool skipPathPanelOnce = false;
bool skipConsumptionOnce = false;

namespace {

// How a unit-dependent label is written.
enum class LabelForm {
    Plain,         // "%s (%s)": text and the unit name
    Reed,          // "%s (%s / %s %s)": text, "dents", REED_UNIT=, cm or in
    Density,       // "%s (%s/%s %s)": text, "threads", DENSITY_UNIT=, cm or in
    DensityShort,  // "%s / %s %s": text, DENSITY_UNIT=, cm or in
    PerUnit,       // "%s / %s": text and the unit name, no currency
    PricePerUnit,  // "%s / %s" with the currency
};

enum class UnitName { Mm, Cm, M, Kg, TwistLength };

struct UnitLabel {
    const char *name;  // the label's widget name in the resource file
    int field;         // the unit field whose unit byte the label follows
    LabelForm form;
    UnitName unit;
};

// The labels that name the unit of a unit field, in the order they are
// relabelled: lengths, widths, densities, reeds, print borders and sizes;
// twist and yarn price; then the price section.
constexpr UnitLabel kUnitLabels[] = {
    {"warpDensityLabel", 2, LabelForm::Density, UnitName::Cm},
    {"weftDensityLabel", 3, LabelForm::Density, UnitName::Cm},
    {"warpWidthLabel", 4, LabelForm::Plain, UnitName::Cm},
    {"weftLengthLabel", 5, LabelForm::Plain, UnitName::Cm},
    {"cL3", 20, LabelForm::Reed, UnitName::Cm},
    {"cL4", 27, LabelForm::Plain, UnitName::Cm},
    {"wdL5", 19, LabelForm::PerUnit, UnitName::Cm},
    {"wdL3", 33, LabelForm::Reed, UnitName::Cm},
    {"cL5", 28, LabelForm::Plain, UnitName::Cm},
    {"cL6", 29, LabelForm::Plain, UnitName::Cm},
    {"cL7", 30, LabelForm::DensityShort, UnitName::Cm},
    {"cL8", 31, LabelForm::Plain, UnitName::M},
    {"cL9", 32, LabelForm::Plain, UnitName::M},
    {"printSizeLabel23", 23, LabelForm::Plain, UnitName::Mm},
    {"printSizeLabel24", 24, LabelForm::Plain, UnitName::Mm},
    {"printSizeLabel25", 25, LabelForm::Plain, UnitName::Mm},
    {"printSizeLabel26", 26, LabelForm::Plain, UnitName::Mm},
    {"htmlSimWidthLabel", 6, LabelForm::Plain, UnitName::Mm},
    {"htmlSimHeightLabel", 48, LabelForm::Plain, UnitName::Mm},
    {"exportWidthLabel", 59, LabelForm::Plain, UnitName::Mm},
    {"exportHeightLabel", 60, LabelForm::Plain, UnitName::Mm},
    {"meshXLabel", 21, LabelForm::Plain, UnitName::Mm},
    {"meshYLabel", 22, LabelForm::Plain, UnitName::Mm},
    {"yarnTwistLabel", 7, LabelForm::PerUnit, UnitName::TwistLength},
    {"yarnPriceLabel", 8, LabelForm::PricePerUnit, UnitName::Kg},
};

// The price section: prices per length and per weight with the currency.
constexpr UnitLabel kPriceLabels[] = {
    {"pL0", 40, LabelForm::PricePerUnit, UnitName::M},  {"pL1", 41, LabelForm::PricePerUnit, UnitName::Kg},
    {"pL3", 42, LabelForm::PricePerUnit, UnitName::M},  {"pL4", 43, LabelForm::PricePerUnit, UnitName::Kg},
    {"pL5", 44, LabelForm::PricePerUnit, UnitName::Kg}, {"pL6", 45, LabelForm::PricePerUnit, UnitName::M},
    {"pL7", 46, LabelForm::PricePerUnit, UnitName::M},  {"pieceLengthLabel", 47, LabelForm::PerUnit, UnitName::M},
};

const char *unitNameOf(UnitName unit, int metric) {
    switch (unit) {
    case UnitName::Mm: return unitNameInMm(metric);
    case UnitName::Cm: return unitNameInCm(metric);
    case UnitName::M: return unitNameYdM(metric);
    case UnitName::Kg: return unitNameLbKg(metric);
    case UnitName::TwistLength: return unitNameInM(metric);
    }
    return "";
}

Widget namedWidget(const char *name) {
    if (!topLevel) return nullptr;
    return XtNameToWidget(topLevel, (std::string("*") + name).c_str());
}

std::string labelTextOf(Widget w) { return widgetLabelText(w); }

// The label's own text, without the unit part this file adds (" (...)" or
// " / ..."), so that relabelling never piles units up and a text set anew
// (another language) is taken as it stands.
std::string baseTextOf(Widget w) {
    std::string t = labelTextOf(w);
    size_t cut = t.size();
    for (const char *mark : {" (", " / "}) {
        const size_t at = t.find(mark);
        if (at != std::string::npos && at < cut) cut = at;
    }
    return t.substr(0, cut);
}

void relabel(const UnitLabel &l) {
    Widget w = namedWidget(l.name);
    if (!w) return;
    const std::string text = baseTextOf(w);
    const int m = fieldIsMetric(l.field);
    const char *unit = unitNameOf(l.unit, m);
    char label[400];
    switch (l.form) {
    case LabelForm::Plain:
        snprintf(label, sizeof label, "%s (%s)", text.c_str(), unit);
        break;
    case LabelForm::Reed:
        snprintf(label, sizeof label, "%s (%s / %s %s)", text.c_str(), message(1315),
                 formatFloat(setupReal(SK_REED_UNIT), 2), unit);
        break;
    case LabelForm::Density:
        snprintf(label, sizeof label, "%s (%s/%s %s)", text.c_str(), message(184),
                 formatFloat(setupReal(SK_DENSITY_UNIT), 2), unit);
        break;
    case LabelForm::DensityShort:
        snprintf(label, sizeof label, "%s / %s %s", text.c_str(), formatFloat(setupReal(SK_DENSITY_UNIT), 2), unit);
        break;
    case LabelForm::PerUnit:
        snprintf(label, sizeof label, "%s / %s", text.c_str(), unit);
        break;
    case LabelForm::PricePerUnit:
        snprintf(label, sizeof label, "%s / %s", text.c_str(), unit);
        setCurrencyLabel(w, label);
        return;
    }
    setLabelText(w, label);
}

// The message of the quantity each option menu of the mixed-units panel
// chooses the unit of, in group order.
constexpr int kMixedGroupMessages[kMixedUnitGroupCount] = {
    1316, 1317, 218,  219,  1318, 183,  215,  173,  1319, 1320, 1321, 1322,
    1323, 1324, 1325, 1326, 1327, 1328, 1329, 1341, 1331, 1332, 1333,
};

}  // namespace

static void relabelUnitLabels() {
    for (const UnitLabel &l : kUnitLabels) relabel(l);
}

// The word after the weaving price's pick count.
constexpr int kMessageWeavingPricePicks = 1336;
// The tailoring price's text and the piece it is counted by.
constexpr int kMessageTailoring = 982;
constexpr int kMessagePiece = 984;

static void relabelPriceLabels() {
    for (const UnitLabel &l : kPriceLabels) relabel(l);
    // Weaving is priced per WEAVING_PRICE_UNIT= picks.
    if (Widget w = namedWidget("pL2")) {
        char label[400];
        snprintf(label, sizeof label, "%s / %d %s", baseTextOf(w).c_str(), setupInt(SK_WEAVING_PRICE_UNIT),
                 message(kMessageWeavingPricePicks));
        setCurrencyLabel(w, label);
    }
    // Tailoring is priced per piece.
    if (Widget w = namedWidget("tailoringLabel")) {
        char label[400];
        snprintf(label, sizeof label, "%s / %s", message(kMessageTailoring), message(kMessagePiece));
        setCurrencyLabel(w, label);
    }
    // The screen size's unit on the units page.
    if (Widget w = namedWidget("screenSizeUnit")) setLabelText(w, unitNameInMm(fieldIsMetric(0)));
}

bool unitSystemApplied = false;

void applyUnitSystem(int system) {
    unitSystemApplied = true;
    Widget mainW = slot(kSlotMainWindow);
    // 1. The pattern editor counts in threads while the system changes.
    const int modified = fabricModified;
    const bool patternLength = patternUnitIsLength() != 0;
    if (patternLength) setUnitCB(mainW, const_cast<char *>("0"), nullptr);
    // 2. The system and the unit of every field.
    setSetupInt(SK_METRIC_SYSTEM, system);
    computeFieldUnitFlags();
    setMixedSystemCB(mainW, const_cast<char *>("3"), nullptr);
    // 3. The directory panel.
    if (skipPathPanelOnce)
        skipPathPanelOnce = false;
    else
        showPathSetupCB(mainW, nullptr, nullptr);
    // 4. The screen.
    showUnitField(0);
    showUnitField(1);
    updateScreenInfo();
    // 5. Every unit label in its unit and every unit field again.
    relabelUnitLabels();
    // The yarn's twist and price belong to a thread colour: shown only while
    // the colour table is on one.
    // The weft blanket's length field only while a blanket exists.
    for (int f = 0; f < kUnitFieldCount; ++f)
        if (((f != 7 && f != 8) || currentIsThreadColour()) && (f != 61 || weftBlanket.exists)) showUnitField(f);
    // The nine weft density levels (fields 10..18) show their densities in
    // the new unit, and the level switches name it.
    for (int k = 0; k < 9; ++k)
        if (levelLabels[kLevelWeftDensity][0][k]) recomputeWeftDensityLevel(k);
    relabelLevelSwitches();
    // The print title's height: "mm" or "inch/16" by field 34's unit.
    showPrintTitleHeight();
    updateExportSizeInfo();
    // 6. The pattern editor back to lengths; the titles show sizes in units.
    if (patternLength) setUnitCB(mainW, const_cast<char *>("1"), nullptr);
    updateWindowTitle(nullptr, 0);
    // The fabric's type and finishing bits, named by their lists.
    relabelBitToggles();
    // 7. The price section.
    relabelPriceLabels();
    // 8. The windows that show values in units.
    changeColorCB(mainW, const_cast<char *>("3"), nullptr);
    setReedDentsCB(mainW, const_cast<char *>("3"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("5"), nullptr);
    if (skipConsumptionOnce)
        skipConsumptionOnce = false;
    else
        consumptionCB(mainW, nullptr, nullptr);
    updateViewStatusText();
    setFabricModified(modified);
    // The image browser's list shows physical sizes in field 36's unit.
    setImageBrowseUnits(unitFieldMetric[36]);
}

void unitFieldCB(Widget w, XtPointer client, XtPointer) {
    const char *what = static_cast<const char *>(client);
    if (!what || !*what) return;
    if (!strcmp(what, "dpiX") || !strcmp(what, "dpiY")) {
        if (what[3] == 'X')
            registerScreenInfoWidgets(w, dpiFields[1], screenInfoLabel);
        else
            registerScreenInfoWidgets(dpiFields[0], w, screenInfoLabel);
        // The fields hold the resolutions of the setup from the start.
        showScreenDpiFields();
    } else if (!strcmp(what, "info")) {
        registerScreenInfoWidgets(dpiFields[0], dpiFields[1], w);
    } else {
        const int field = atoi(what);
        // The warp beam's width is the fabric's own value.
        if (field == 19) bindUnitFieldValue(19, &fabricProperties.warpBeamWidth);
        // So is the reed of the warp sections.
        if (field == 33) bindUnitFieldValue(33, &fabricProperties.warpReedNumber);
        registerUnitFieldWidget(field, w);
        showUnitField(field);
    }
}

void readUnitFieldCB(Widget, XtPointer client, XtPointer) {
    if (client) readUnitField(atoi(static_cast<const char *>(client)));
}

void getInterfaceValuesCB(Widget, XtPointer, XtPointer) {
    for (int f : {0, 1, 6, 48}) readUnitField(f);
    updateScreenInfo();
}

void setMetricSystemCB(Widget, XtPointer client, XtPointer) {
    int system = client ? atoi(static_cast<const char *>(client)) : 1;
    if (system < 0 || system > 2) return;
    applyUnitSystem(system);
}

void setMixedSystemCB(Widget w, XtPointer client, XtPointer) {
    const int op = client ? atoi(static_cast<const char *>(client)) : 0;
    switch (op) {
    case 0:
    case 1: {
        // A choice in one of the option menus: its group becomes imperial or metric.
        Widget menu = XtParent(w) ? XtParent(w) : w;
        for (int i = 0; i < mixedMenuCount; ++i) {
            Widget sub = nullptr;
            XtVaGetValues(mixedMenus[i], XmNsubMenuId, &sub, nullptr);
            if (mixedMenus[i] == w || sub == menu) {
                mixedUnitGroups[i] = static_cast<unsigned char>(op);
                break;
            }
        }
        applyUnitSystem(unitSystem());
        break;
    }
    case 2:
        if (mixedMenuCount < kMixedUnitGroupCount) {
            mixedMenus[mixedMenuCount] = w;
            setOptionMenuIndex(w, mixedUnitGroups[mixedMenuCount]);
            setLabelText(w, message(kMixedGroupMessages[mixedMenuCount]));
            mixedMenuCount++;
        }
        break;
    case 3:
        // The menus choose only in the mixed system; the simplified user
        // mode has no mixed-units panel at all.
        for (int i = 0; i < mixedMenuCount; ++i) XtSetSensitive(mixedMenus[i], unitSystem() == 2);
        if (mixedMenuCount > 0) {
            Widget panel = XtParent(mixedMenus[0]);
            if (userMode == -1)
                XtUnmanageChild(panel);
            else
                XtManageChild(panel);
        }
        break;
    case 4:
        for (int i = 0; i < mixedMenuCount; ++i) setLabelText(mixedMenus[i], message(kMixedGroupMessages[i]));
        break;
    default:
        break;
    }
}
