// The fabric browser's sort and filter callbacks (sortFCB, filterFCB) and
// its name search: the filter panel's rules, the same-as-current panel, the
// three-state radio groups and the sort direction button.
#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "browse/filter_panel_x.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/tech_file.h"
#include "fabric/weft_blanket.h"
#include "fabric/window_titles.h"
#include "shell/config.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

// Connects the browser's sort and filter widgets to the shared sort and filter state. Each
// callback gets a number as text in its client data, and the filter's numbers cover both
// registering widgets as they are created and acting on them later. Most filter actions only store
// a setting; the toggle (2) and apply (3) codes read the name field, run the filter and redraw.
// Widgets are told apart by the order in which they registered, so that creation order must be
// kept.
void sortFCB(Widget w, XtPointer client, XtPointer call);
void filterFCB(Widget w, XtPointer client, XtPointer call);
void relayoutFabricIconView();
void redrawFabricIconView();
void updateFabricBrowserTitle();
void rememberFabricBrowseFocus(Widget w);

namespace {

// The rules' widgets: field menu, operator menu, value field per rule.
Widget gRuleWidgets[kFabricFilterRules * 3] = {};
// Slots fill in creation order and are read as rule * 3 + column, so rule 1's operator menu must
// be the fifth widget registered (slot 4).
int gRuleWidgetCount = 0;
Widget gNameFieldFabricBrowseSort = nullptr;
Widget gSameWidgets[9] = {};  // the all-equal toggle, then the eight single ones
int gSameCount = 0;

void setDirectionIconFabricBrowseSort(const char *icon) {
    if (!topLevel) return;
    if (Widget b = XtNameToWidget(topLevel, "*fabricSortDirection")) setButtonIcon(b, icon, 0, 0);
}

// The fabric now open, for the same-as-current rules: what its file holds
// (when it has one) with the weave, thread patterns and densities as they
// are now in memory, so edits not yet saved count.
bool currentFabricValues(FabricBrowseItem *out) {
    *out = FabricBrowseItem{};
    // Without a path in the window title state, the fabric path of the setup is used.
    const std::string path =
        windowTitleState.fabricPath.empty() ? setupPath(SK_PATH_FABRIC) : windowTitleState.fabricPath;
    // Allocated on the first call and reused by later ones.
    static FabricSnapshot *snapshot = new FabricSnapshot;
    // The file comes first because the assignments below overwrite its weave, thread and density
    // values with those in memory.
    if (!path.empty() && readFabricSnapshotFile(path.c_str(), snapshot) > 0) fillFabricBrowseItem(out, snapshot);
    // Clamped before the conversion: -1 would otherwise become 4294967295.
    out->weaveWidth = uint32_t(std::max(0, weaveState.weave.width));
    out->weaveHeight = uint32_t(std::max(0, weaveState.weave.height));
    out->shafts = uint32_t(std::max(0, weaveState.shafts));
    out->warpThreads = uint32_t(std::max(0, patternRecords[0].threadCount));
    out->weftThreads = uint32_t(std::max(0, patternRecords[1].threadCount));
    out->warpColors = patternRecords[0].colorsInUse;
    out->weftColors = patternRecords[1].colorsInUse;
    // The open fabric's ends as it holds them (saved or not).
    out->totalEnds = uint32_t(std::max(0, fabricProperties.totalWarpThreads));
    // The items hold densities per cm; the fabric per 10 cm.
    out->warpDensity = fabricProperties.warpDensity / 10;
    out->weftDensity = fabricProperties.weftDensity / 10;
    return true;
}

// Runs during static initialisation, before any callback. Both pointers start as constant null, so
// the order in which the files are initialised cannot undo it.
const bool gHookedFabricBrowseSort = (fabricSortIconHook = setDirectionIconFabricBrowseSort, fabricFilterCurrent = currentFabricValues, true);

void readNameFieldFabricBrowseSort() {
    if (!gNameFieldFabricBrowseSort) return;
    // Motif returns an allocated copy, which has to be released with XtFree.
    char *text = XmTextFieldGetString(gNameFieldFabricBrowseSort);
    fabricSortFilter.nameText = text ? text : "";
    if (text) XtFree(text);
}

// The rule whose widget of the column (0 field menu, 1 operator menu, 2
// value field) is w, holds w, or whose option menu posts w's pulldown.
int ruleOf(Widget w, int column) {
    // Walks up from w because a callback may come from a child of the registered widget. A
    // pulldown's parents do not lead to its option menu, so row columns are also compared with the
    // menu's XmNsubMenuId.
    for (Widget x = w; x; x = XtParent(x)) {
        for (int r = 0; r < kFabricFilterRules; ++r) {
            Widget menu = gRuleWidgets[r * 3 + column];
            if (!menu) continue;
            if (menu == x) return r;
            if (column < 2 && XmIsRowColumn(x)) {
                Widget sub = nullptr;
                XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
                if (sub == x) return r;
            }
        }
    }
    return -1;
}

Widget panelFabricBrowseSort() {
    // The panel is the nearest form above the first rule menu; before any rule widget has
    // registered there is none.
    Widget p = gRuleWidgets[0] ? XtParent(gRuleWidgets[0]) : nullptr;
    while (p && XtParent(p) && !XtIsSubclass(p, xmFormWidgetClass)) p = XtParent(p);
    return p;
}

void showPanelFabricBrowseSort() {
    if (Widget p = panelFabricBrowseSort()) showFilterPanel(p, fabricBrowse.filterActive != 0);
}

// The rule widgets and the same-as-current widgets take turns: one set is managed while the other
// is not.
void showSamePanel() {
    const int same = fabricSortFilter.sameAsCurrent;
    for (int i = 0; i < gRuleWidgetCount; ++i) manageWidget(gRuleWidgets[i], same ? 0 : 1);
    for (int i = 0; i < gSameCount; ++i) manageWidget(gSameWidgets[i], same ? 1 : 0);
}

void singleSensitivity() {
    // Starts at 1 because slot 0 is the all-equal toggle, which must stay usable to switch the
    // others back on.
    for (int i = 1; i < gSameCount; ++i) XtSetSensitive(gSameWidgets[i], fabricSortFilter.allEqual ? False : True);
}

void redraw() {
    if (fabricBrowse.listView) {
        fabricListCommand(0);
        return;
    }
    relayoutFabricIconView();
    redrawFabricIconView();
}

void applyFabricBrowseSort() {
    readNameFieldFabricBrowseSort();
    // The units are looked up on each apply, so a changed unit setting counts from the next one.
    fabricSortFilter.densityPerInch[0] = fieldIsMetric(2) ? 0 : 1;
    fabricSortFilter.densityPerInch[1] = fieldIsMetric(3) ? 0 : 1;
    applyFabricFilter();
    updateFabricBrowserTitle();
    if (fabricBrowse.listView) {
        fabricListCommand(0);
        return;
    }
    // Has to follow the filter: the comparison reads the new ranks to put hidden fabrics last.
    sortFabricItems(0);
    // The old position may now be past the end, so the cursor goes to the first fabric after the
    // folders, or to 0 when there is none.
    setFabricPosition(fabricFolderCount < fabricBrowseEntryCount() ? fabricFolderCount : 0);
    redraw();
}

}  // namespace

void sortFCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n != 0) {
        // A newly chosen key starts in its own natural direction, larger first for sizes and
        // dates, for example.
        fabricSortFilter.descending = 0;
        if (w) fabricSortFilter.menuKey = getOptionMenuIndex(w);
    } else if (w && w == XtNameToWidget(topLevel, "*fabricSortDirection")) {
        // With number 0 only the direction button flips the flag; another widget just causes a new
        // sort.
        fabricSortFilter.descending = !fabricSortFilter.descending;
    }
    sortFabricItems(1);
    redraw();
}

void filterFCB(Widget w, XtPointer client, XtPointer call) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n < 0 || n >= 31) return;
    FabricSortFilter &f = fabricSortFilter;
    switch (n) {
    case 0:
        // The bound keeps a further registration from writing past the table.
        if (gRuleWidgetCount < kFabricFilterRules * 3) gRuleWidgets[gRuleWidgetCount++] = w;
        break;
    case 1: break;
    case 2:
        fabricBrowse.filterActive = !fabricBrowse.filterActive;
        showPanelFabricBrowseSort();
        // The keyboard focus moves to the name field only when the filter was just switched on and
        // the field has a window.
        if (fabricBrowse.filterActive && gNameFieldFabricBrowseSort && XtIsRealized(gNameFieldFabricBrowseSort))
            XmProcessTraversal(gNameFieldFabricBrowseSort, XmTRAVERSE_CURRENT);
        applyFabricBrowseSort();
        break;
    case 3: applyFabricBrowseSort(); break;
    case 4: {
        const int r = ruleOf(w, 0);
        if (r < 0) break;
        f.rules[r].field = getOptionMenuIndex(w);
        // A rule with field 0 is off, so its value field is greyed out.
        if (Widget v = gRuleWidgets[r * 3 + 2]) XtSetSensitive(v, f.rules[r].field != 0);
        break;
    }
    case 5: {
        const int r = ruleOf(w, 1);
        if (r >= 0) f.rules[r].op = getOptionMenuIndex(w);
        break;
    }
    case 6: showPanelFabricBrowseSort(); break;
    case 7: {
        const int r = ruleOf(w, 2);
        if (r >= 0) f.rules[r].value = getIntField(w, 1, 65533);
        break;
    }
    case 8:
        gNameFieldFabricBrowseSort = w;
        rememberFabricBrowseFocus(w);
        break;
    case 9:
        // Swaps the visible widgets only; the shown fabrics change at the next apply.
        f.sameAsCurrent = !f.sameAsCurrent;
        showSamePanel();
        break;
    case 10:
        if (gSameCount < 9) gSameWidgets[gSameCount++] = w;
        // Waits for the ninth widget so that the single toggles get their first sensitivity
        // together.
        if (gSameCount == 9) singleSensitivity();
        break;
    case 11:
        f.allEqual = !f.allEqual;
        singleSensitivity();
        break;
    case 30:
        // Both copies are cleared, since the next apply or search reads the text back from the
        // field.
        if (gNameFieldFabricBrowseSort) XmTextFieldSetString(gNameFieldFabricBrowseSort, const_cast<char *>(""));
        f.nameText.clear();
        break;
    default:
        if (n >= 12 && n <= 19) {
            // 12 to 19 map to same[0] to same[7] in the order of FabricSameCriterion.
            f.same[n - 12] = !f.same[n - 12];
        } else if (n >= 20 && n <= 29) {
            // The radio group's entries: set, clear, any.
            auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
            // A radio group also calls back for the button being released; acting on that call
            // would store the old choice.
            if (cb && !cb->set) break;
            const int index = w ? getOptionMenuIndex(w) : 2;
            // Entry 0 (set) stores 1, entry 1 (clear) stores 0 and the rest store 2. Number 28,
            // for instance, sets triState[8], the spacing count.
            f.triState[n - 20] = index == 0 ? 1 : index == 1 ? 0 : 2;
        }
        break;
    }
}

// The name search (commands 8 and 9).
void fabricBrowseSearch(int backward) {
    // Reads the field first, so text typed since the last apply is what gets searched.
    readNameFieldFabricBrowseSort();
    if (!searchFabricByText(backward)) {
        beep();
        return;
    }
    // In the list view the found fabric's row is selected and focused.
    if (fabricBrowse.listView) fabricList.selectedItem = fabricItemAtPosition(fabricBrowseCurrentPosition);
    redraw();
}
