// The weave browser's sort and filter callbacks (sortWCB, filterWCB) and its
// name search: the filter panel's widgets, the sort direction button.
#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <string>

#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "browse/weave_browse_sort.h"
#include "browse/filter_panel_x.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

// Connects the sort and filter widgets with the model in weaveSortFilter and weaveBrowse. The
// panel's widgets first register themselves through filterWCB 0, 8 and 9; later commands find
// their row by comparing widgets with that table. Changing a row (4, 5, 7) only stores its value,
// and the list follows when 2 or 3 applies the filter. A new sort key or direction re-sorts at
// once without filtering again.
void sortWCB(Widget w, XtPointer client, XtPointer call);
void filterWCB(Widget w, XtPointer client, XtPointer call);

namespace {

// The filter rows' widgets: key menu, comparison menu, limit field per row.
Widget gRowWidgets[kWeaveFilterRows * 3] = {};
// Widgets are stored in order of registration, so they must arrive row by row as key, comparison,
// limit. The limit field of row 2 is then at 2 * 3 + 2 = 8.
int gRowWidgetCount = 0;
Widget gNameFieldWeaveBrowseSort = nullptr, gFilterToggleWeaveBrowseSort = nullptr;

void setDirectionIconWeaveBrowseSort(const char *icon) {
    if (!topLevel) return;
    if (Widget b = XtNameToWidget(topLevel, "*weaveSortDirection")) setButtonIcon(b, icon, 0, 0);
}

// Sets the hook while the program starts. The hook's own null value is a constant initialisation,
// which comes before this whatever the order of the files, so it cannot wipe out the assignment.
const bool gHookedWeaveBrowseSort = (weaveSortIconHook = setDirectionIconWeaveBrowseSort, true);

void readNameFieldWeaveBrowseSort() {
    if (!gNameFieldWeaveBrowseSort) return;
    char *text = XmTextFieldGetString(gNameFieldWeaveBrowseSort);
    weaveSortFilter.nameText = text ? text : "";
    if (text) XtFree(text);
}

// The row whose widget (of the given column: 0 key, 1 comparison, 2 limit)
// is w or holds w (an option menu's entries post from its pulldown).
int rowOf(Widget w, int column) {
    // Climbs from w through its parents. A pulldown is not a child of the option menu that posts
    // it, so climbing alone would miss the row; for each row column on the way, the sub-menu of
    // every registered menu is compared as well.
    for (Widget x = w; x; x = XtParent(x)) {
        for (int r = 0; r < kWeaveFilterRows; ++r)
            if (gRowWidgets[r * 3 + column] == x) return r;
        // A pulldown's entry: the option menu that shows it.
        if (XmIsRowColumn(x)) {
            for (int r = 0; r < kWeaveFilterRows; ++r) {
                Widget menu = gRowWidgets[r * 3 + column];
                if (!menu) continue;
                Widget sub = nullptr;
                XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
                if (sub == x) return r;
            }
        }
    }
    return -1;
}

// Null until the first row widget is registered.
Widget panelWeaveBrowseSort() { return gRowWidgets[0] ? XtParent(gRowWidgets[0]) : nullptr; }

void showPanelWeaveBrowseSort() {
    Widget p = panelWeaveBrowseSort();
    if (!p) return;
    // The rows sit in a row column inside the panel form.
    if (p && XtParent(p) && XtIsSubclass(XtParent(p), xmFormWidgetClass)) p = XtParent(p);
    showFilterPanel(p, weaveBrowse.filterOn != 0);
}

void applyWeaveBrowseSort() {
    WeaveBrowseState &b = weaveBrowse;
    readNameFieldWeaveBrowseSort();
    // The order matters: filtering sets visibleCount, from which cells is computed, and sorting
    // relies on the new match bytes and ends in a layout update that needs the right cell count.
    filterWeaveBrowseItems();
    b.cells = b.folderCount + b.visibleCount;
    if (Widget g = slot(kSlotWeaveBrowseGrid)) setDialogTitle(g, weaveBrowseTitle().c_str());
    sortWeaveBrowseItems();
}

}  // namespace

void setWeaveFilterToggle() {
    // The last False keeps the toggle's callbacks from running, so showing the state does not come
    // back as a command.
    if (gFilterToggleWeaveBrowseSort) XmToggleButtonSetState(gFilterToggleWeaveBrowseSort, weaveBrowse.filterOn ? True : False, False);
}

void sortWCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    // Only command 1 takes a key from the menu; any other number, or no client data, just sorts
    // again. An index outside the keys leaves the setting unchanged.
    if (n == 1 && w) {
        const int key = getOptionMenuIndex(w);
        if (key >= 0 && key < kWeaveSortKeys) *getWeaveBrowseSortRef() = key;
    }
    sortWeaveBrowseItems();
}

void filterWCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    WeaveBrowseState &b = weaveBrowse;
    switch (n) {
    case 0:
        // Registrations beyond the twelfth are ignored, so the table cannot overflow.
        if (gRowWidgetCount < kWeaveFilterRows * 3) gRowWidgets[gRowWidgetCount++] = w;
        break;
    case 1: break;
    case 2:
        // The model's flag is what is flipped; the setup value and the toggle button are then set
        // from it.
        b.filterOn = !b.filterOn;
        setSetupInt(SK_BROWSE_WITH_FILTER_WEAVE, b.filterOn);
        if (gFilterToggleWeaveBrowseSort) XmToggleButtonSetState(gFilterToggleWeaveBrowseSort, b.filterOn ? True : False, False);
        showPanelWeaveBrowseSort();
        // The keyboard goes to the name field when the filter is switched on, but only once that
        // field has a window.
        if (b.filterOn && gNameFieldWeaveBrowseSort && XtIsRealized(gNameFieldWeaveBrowseSort)) XmProcessTraversal(gNameFieldWeaveBrowseSort, XmTRAVERSE_CURRENT);
        applyWeaveBrowseSort();
        break;
    case 3: applyWeaveBrowseSort(); break;
    case 4: {
        const int r = rowOf(w, 0);
        if (r < 0) break;
        weaveSortFilter.rows[r].key = getOptionMenuIndex(w);
        // A row that is off, key 0, has its limit field greyed out.
        if (Widget f = gRowWidgets[r * 3 + 2]) XtSetSensitive(f, weaveSortFilter.rows[r].key != 0);
        break;
    }
    case 5: {
        const int r = rowOf(w, 1);
        if (r >= 0) weaveSortFilter.rows[r].comparison = getOptionMenuIndex(w);
        break;
    }
    case 6: showPanelWeaveBrowseSort(); break;
    case 7: {
        const int r = rowOf(w, 2);
        if (r >= 0) weaveSortFilter.rows[r].limit = getIntField(w, 1, 65533);
        break;
    }
    case 8: gNameFieldWeaveBrowseSort = w; break;
    case 9: gFilterToggleWeaveBrowseSort = w; break;
    case 10:
        // The direction does not change which weaves match, so sorting alone is enough.
        weaveSortFilter.descending = !weaveSortFilter.descending;
        sortWeaveBrowseItems();
        break;
    default: break;
    }
}
