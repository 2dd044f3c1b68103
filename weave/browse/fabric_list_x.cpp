// The fabric browser's list view: the grid (browseFGCB, fabricGridSelect),
// its fill, the heading clicks, the 120 x 120 preview of the selected fabric
// and opening a row. The texts come from fabric_list.cpp.
#include <X11/Intrinsic.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "grid/grid.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/units.h"

void browseFCB(Widget w, XtPointer client, XtPointer call);
void browseFGCB(Widget w, XtPointer client, XtPointer call);
void fabricGridSelect(Widget grid, XtPointer client, XtPointer call);
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);
unsigned long packFabricPixel(int red, int green, int blue);
void updateFabricBrowserTitle();
void relayoutFabricIconView();
void redrawFabricIconView();

namespace {

constexpr int kPreviewSize = 120;

Widget gGrid = nullptr;
bool gStarted = false;

Widget preview() {
    if (!gGrid || !XtParent(gGrid)) return nullptr;
    return XtNameToWidget(XtParent(gGrid), "fabricListPreview");
}

void runFabricList(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    browseFGCB(gGrid, text, nullptr);
}

void clearPreview() {
    Widget p = preview();
    if (!p || !XtIsRealized(p)) return;
    drawFabricIconCell(XtWindow(p), nullptr, 0, 0, kPreviewSize, kPreviewSize, 0);
}

void drawPreview() {
    Widget p = preview();
    if (!p || !XtIsRealized(p)) return;
    const int row = gGrid ? XmLGridSelectedRow(gGrid) : -1;
    const int item = fabricListItemOfRow(row);
    if (item < 0) {
        clearPreview();
        return;
    }
    drawFabricIconCell(XtWindow(p), &fabricItems[item], 0, 0, kPreviewSize, kPreviewSize, fabricBrowseDisplay & 1);
}

// Selects a row (its fabric becomes the browser's current one) and shows it.
void selectRow(int row) {
    if (!gGrid) return;
    if (!selectFabricListRow(row)) return;
    XmLGridSelectRow(gGrid, row);
    drawPreview();
}

void keyHandlerFabricList(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress || !fabricBrowse.listView) return;
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&event->xkey, text, sizeof text - 1, &sym, nullptr);
    if (event->xkey.state & (ControlMask | Mod1Mask)) return;
    const int row = gGrid ? XmLGridSelectedRow(gGrid) : -1;
    switch (sym) {
    case XK_Return: case XK_KP_Enter: runFabricList(4); return;
    case XK_Up: case XK_KP_Up: selectRow(row > 0 ? row - 1 : 0); return;
    case XK_Down: case XK_KP_Down: selectRow(row < 0 ? 0 : row + 1); return;
    case XK_Home: case XK_KP_Home: selectRow(0); return;
    case XK_End: case XK_KP_End: selectRow(fabricShownCount - 1); return;
    case XK_Delete: browseFCB(gGrid, const_cast<char *>("14"), nullptr); return;
    default: break;
    }
    if (text[0] == '!') fabricBrowseFileCommand(kFabricCsvList);
}

void activated(Widget, XtPointer, XtPointer call) { browseFGCB(gGrid, const_cast<char *>("3"), call); }

void previewExposed(Widget, XtPointer, XtPointer) { drawPreview(); }

void startFabricList() {
    if (gStarted || !gGrid) return;
    gStarted = true;
    XmLGridAddSelectCallback(gGrid, fabricGridSelect, nullptr);
    XmLGridAddActivateCallback(gGrid, activated, nullptr);
    XmLGridEnableWheel(gGrid);
    XmLGridSetReadOnly(gGrid);
    XmLGridAddKeyHandler(gGrid, keyHandlerFabricList, nullptr);
    if (Widget p = preview()) XtAddCallback(p, XmNexposeCallback, previewExposed, nullptr);
}

// Headings, rows, widths, alignments, the sorted column's colour, the
// selection and the preview.
void fill() {
    if (!gGrid || !fabricBrowse.listView) return;
    startFabricList();
    XmLGridSetHeadings(gGrid, fabricListHeadingLine().c_str());
    // Densities in the units of the fabric's density fields.
    fabricSortFilter.densityPerInch[0] = fieldIsMetric(2) ? 0 : 1;
    fabricSortFilter.densityPerInch[1] = fieldIsMetric(3) ? 0 : 1;
    applyFabricFilter();
    sortFabricItems(0);
    XmLGridSetStrings(gGrid, fabricListRowsText().c_str());
    const int columns = fabricListColumnCount();
    XmLGridSetSimpleWidths(gGrid, fabricListWidths());
    for (int c = 0; c < columns; ++c) XmLGridSetColumnAlignment(gGrid, c, c, fabricListColumnIsNumeric(c) ? 2 : 0);
    if (fabricList.sortedColumn < 0 || fabricList.sortedColumn >= columns) fabricList.sortedColumn = 0;
    const Pixel white = packFabricPixel(255, 255, 255), sorted = packFabricPixel(0xFF, 0xFF, 0x80);
    for (int c = 0; c < columns; ++c)
        XmLGridSetCellBackground(gGrid, -1, c, c == fabricList.sortedColumn ? sorted : white);
    updateFabricBrowserTitle();
    if (fabricShownCount <= 0) {
        fabricList.selectedItem = -1;
        XmLGridSelectRow(gGrid, -1);
        clearPreview();
        return;
    }
    int row = fabricListRowOfItem(fabricList.selectedItem);
    if (row < 0) row = 0;
    selectRow(row);
    if (XtIsRealized(gGrid) && isWidgetViewable(gGrid)) XmProcessTraversal(gGrid, XmTRAVERSE_CURRENT);
}

// A new list: no rows, the first column sorted by name, ascending.
void rebuildFabricList() {
    resetFabricList();
    *getFabricBrowseSortRef() = 0;
    fabricSortFilter.descending = 0;
    if (!gGrid) return;
    XmLGridSetHeadings(gGrid, fabricListHeadingLine().c_str());
    XmLGridSetStrings(gGrid, nullptr);
    updateFabricBrowserTitle();
}

void openSelected() {
    const int row = gGrid ? XmLGridSelectedRow(gGrid) : -1;
    if (!selectFabricListRow(row)) {
        beep();
        return;
    }
    if (openCurrentFabricEntry() != 2) beep();
}

}  // namespace

// The list view's commands: 0 the grid, 1 a new list, 2 fill, 3 a heading
// activated (the direction) or a row (opened), 4 open the selected row,
// 5 the preview, 6 the direction.
void browseFGCB(Widget w, XtPointer client, XtPointer call) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n < 0 || n >= 7) return;
    switch (n) {
    case 0: gGrid = w; break;
    case 1: rebuildFabricList(); break;
    case 2: fill(); break;
    case 3: {
        auto *cb = static_cast<XmLGridCallbackStruct *>(call);
        if (cb && cb->rowType == XmHEADING) runFabricList(6);
        else openSelected();
        break;
    }
    case 4: openSelected(); break;
    case 5: drawPreview(); break;
    case 6:
        fabricSortFilter.descending = !fabricSortFilter.descending;
        if (fabricBrowse.listView) {
            fabricList.selectedItem = -1;
            fill();
        } else {
            sortFabricItems(1);
            relayoutFabricIconView();
            redrawFabricIconView();
        }
        break;
    default: break;
    }
}

// A heading click sorts by its column; a row click shows its fabric.
void fabricGridSelect(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmLGridCallbackStruct *>(call);
    if (!cb) return;
    if (cb->rowType == XmHEADING) {
        const int key = fabricListColumnKey(cb->column);
        if (key < 0) return;
        fabricList.sortedColumn = cb->column;
        *getFabricBrowseSortRef() = key;
        fill();
        return;
    }
    selectRow(cb->row);
}

// What the window and the other commands ask of the list: 0 refill, 1 a new
// list then fill, 4 open the selected row.
void fabricListCommand(int command) {
    switch (command) {
    case 0: fill(); break;
    case 1: rebuildFabricList(); fill(); break;
    case 4: openSelected(); break;
    default: break;
    }
}
