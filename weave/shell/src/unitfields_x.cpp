#include "shell/unitfields.h"
#include "image_browser/image_browse.h"

#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "shell/module_calls.h"
#include "shell/shell_names.h"

#include "motifc/textutil.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"

#include <Xm/Xm.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
Widget fieldWidgets[kUnitFieldCount];
Widget mixedMenus[kMixedUnitGroupCount];
int mixedMenuCount = 0;
Widget dpiFields[2];
Widget screenInfoLabel;
}  // namespace

void registerUnitFieldWidget(int field, Widget w) {
    if (field >= 0 && field < kUnitFieldCount) fieldWidgets[field] = w;
}

void registerScreenInfoWidgets(Widget xDpi, Widget yDpi, Widget info) {
    dpiFields[0] = xDpi;
    dpiFields[1] = yDpi;
    screenInfoLabel = info;
}

Widget unitFieldWidget(int field) { return field >= 0 && field < kUnitFieldCount ? fieldWidgets[field] : nullptr; }

void readUnitField(int field) {
    Widget w = unitFieldWidget(field);
    const UnitFieldLimits &lim = unitFieldLimits(field);
    if (!w || !lim.input) return;
    float lo = lim.min, hi = lim.max, v = 0;
    if ((field == 0 || field == 1) && !fieldIsMetric(field)) lo /= 25.4f, hi /= 25.4f;
    getFloatField(w, &v, &lo, &hi);
    if (applyTypedUnitValue(field, v)) setFabricModified(1);
    if (field == 4 || field == 5) showUnitField(field - 2);
}

void showUnitField(int field) {
    Widget w = unitFieldWidget(field);
    if (!w || !unitFieldLimits(field).input) return;
    float v = static_cast<float>(shownUnitValue(field));
    setFloatField(w, &v, unitFieldDecimals(field));
}

void showAllUnitFields() {
    for (int f = 0; f < kUnitFieldCount; ++f) showUnitField(f);
}

void showScreenDpiFields() {
    for (int i = 0; i < 2; ++i)
        if (dpiFields[i]) {
            float v = setupInt(i ? SK_SCREEN_Y_DPI : SK_SCREEN_X_DPI) / 1000.0f;
            setFloatField(dpiFields[i], &v, 2);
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
        for (int i = 0; i < 2; ++i)
            if (dpiFields[i]) getFloatField(dpiFields[i], &typed[i], &lo, &hi);
        computeScreenResolution(typed[0], typed[1]);
        showUnitField(0);
        showUnitField(1);
        const int m = fieldIsMetric(0);
        std::string w = formatFloat(m ? screenWidthMm : screenWidthMm / 25.4, 2);
        std::string h = formatFloat(m ? screenHeightMm : screenHeightMm / 25.4, 2);
        snprintf(line, sizeof line, "%s; %dx%d %s, %sx%s %s; %d bits", message(315), screenWidthPixels,
                 screenHeightPixels, message(370), w.c_str(), h.c_str(), m ? "mm" : "in", displayGlobals.depth);
    }
    if (screenInfoLabel) setLabelText(screenInfoLabel, line);
}

void setCurrencyLabel(Widget w, const char *text) {
    if (!w) return;
    char label[400];
    snprintf(label, sizeof label, "%s (%s)", text ? text : "", setupStr(SK_CURRENCY_UNIT) ? setupStr(SK_CURRENCY_UNIT) : "");
    setLabelText(w, label);
}

bool skipPathPanelOnce = false;

void applyUnitSystem(int system) {
    Widget mainW = slot(kSlotMainWindow);
    // 1. The pattern editor counts in threads while the system changes.
    const int modified = fabricModified;
    const bool patternLength = patternUnitIsLength() != 0;
    if (patternLength) setUnitCB(mainW, const_cast<char *>("0"), nullptr);
    // 2. The system and the unit of every field.
    setSetupInt(SK_METRIC_SYSTEM, system);
    computeFieldUnitFlags();
    for (int i = 0; i < mixedMenuCount; ++i) XtSetSensitive(mixedMenus[i], system == 2);
    // 3. The directory panel.
    if (skipPathPanelOnce)
        skipPathPanelOnce = false;
    else
        showPathSetupCB(mainW, nullptr, nullptr);
    // 4, 5. The screen and every unit field in its unit.
    showUnitField(0);
    showUnitField(1);
    updateScreenInfo();
    showAllUnitFields();
    // 6. The pattern editor back to lengths.
    if (patternLength) setUnitCB(mainW, const_cast<char *>("1"), nullptr);
    // 8. The windows that show values in units.
    changeColorCB(mainW, const_cast<char *>("3"), nullptr);
    setReedDentsCB(mainW, const_cast<char *>("3"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("5"), nullptr);
    consumptionCB(mainW, nullptr, nullptr);
    setFabricModified(modified);
    // The image browser's list shows physical sizes in field 36's unit.
    setImageBrowseUnits(unitFieldMetric[36]);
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
            mixedMenuCount++;
        }
        break;
    case 3:
        for (int i = 0; i < mixedMenuCount; ++i) XtSetSensitive(mixedMenus[i], unitSystem() == 2);
        break;
    default:
        break;
    }
}
