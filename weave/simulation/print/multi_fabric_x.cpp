// The window side of the multi-fabric page: its dialog with the grid of
// cells (slot 1050), the grid's size, the border, the two title lines with
// their modes and places, the file of the current cell, and the pointer on
// the grid (choose, swap, copy).
#include <Xm/DrawingA.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/weft_blanket_build.h"
#include "fabric/weft_blanket.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "simulation/print/multi_fabric.h"

void printMultiFabricCB(Widget w, XtPointer client, XtPointer call);
void setMultiFabricTitle1CB(Widget w, XtPointer client, XtPointer call);
void setMultiFabricTitle2CB(Widget w, XtPointer client, XtPointer call);
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);
void browseFCB(Widget w, XtPointer client, XtPointer call);
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);

namespace {

Widget titleToggles[2][3] = {};
bool handlerInstalled = false;

Widget grid() { return slot(kSlotMultiFabricGrid); }

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }

// The print dialog's rows that do not apply to a page of several fabrics:
// hidden while a multi-fabric mode is on.
constexpr const char *kSingleFabricRows[11] = {
    "*printTitleToggle", "*spin275",    "*printOneRepeat",     "*printFaceBack",   "*printWwPattern",
    "*printRaisedX",     "*printRaisedY", "*printYarnLabelRow", "*printWatermark", "*printCustomText",
    "*printColourLabels"};

void showSingleFabricRows(bool shown) {
    for (const char *name : kSingleFabricRows)
        if (Widget w = named(name)) {
            if (shown)
                XtManageChild(w);
            else
                XtUnmanageChild(w);
        }
}

int fontHeight() { return 14; }
int cellHeight() { return 120 + 2 * fontHeight(); }

// The icons of the cells' fabric files, as the fabric browser shows them
// (from its icon cache, else made from the file and stored there), kept
// while a cell's file stays the same.
struct CellIcon {
    std::string file;
    FabricBrowseItem item{};
    bool made = false;
};
std::vector<CellIcon> cellIcons;

// Variant mode: the current fabric as the dialog opened on it, its icon
// made in each cell's colourway (step 0 of its 50 colours).
FabricSnapshot variantFabric;
int variantFabricGeneration = 0;

void takeVariantFabric() {
    snapshotCurrentFabric(&variantFabric);
    ++variantFabricGeneration;
}

bool makeVariantIcon(int variant, FabricBrowseItem *item) {
    if (variant < 0 || variant >= int(variantTable.size()) || !variantTable[size_t(variant)] ||
        !variantTable[size_t(variant)]->colors)
        return false;
    ColorEntry colours[kSnapshotColours];
    for (int k = 0; k < kSnapshotColours; ++k) colours[k] = variantTable[size_t(variant)]->colors[k];
    fillFabricBrowseItem(item, &variantFabric);
    return makeFabricIcon(item, &variantFabric, colours, 0, 0, 0, 0) == 1 && item->icon;
}

const FabricBrowseItem *cellIcon(int i) {
    const MultiFabricCell &c = multiFabricCells()[size_t(i)];
    if (cellIcons.size() <= size_t(i)) cellIcons.resize(size_t(i) + 1);
    CellIcon &k = cellIcons[size_t(i)];
    if (c.variant >= 0) {
        const std::string key = "\x01" + std::to_string(variantFabricGeneration) + " " + std::to_string(c.variant);
        if (k.file != key) {
            freeFabricBrowseItem(&k.item);
            std::memset(static_cast<void *>(&k.item), 0, sizeof k.item);
            k.file = key;
            k.made = makeVariantIcon(c.variant, &k.item);
        }
        return k.made ? &k.item : nullptr;
    }
    if (c.fileName.empty()) return nullptr;
    if (k.file != c.fileName) {
        freeFabricBrowseItem(&k.item);
        std::memset(static_cast<void *>(&k.item), 0, sizeof k.item);
        k.file = c.fileName;
        k.item.iconWidth = k.item.iconHeight = kFabricIconSize;
        k.made = drawFabricBrowseIcon(c.fileName.c_str(), &k.item) == 1 && k.item.icon;
        if (!k.made) {
            k.item.iconWidth = k.item.iconHeight = kFabricIconSize;
            k.made = tryFabricBrowseFile(c.fileName.c_str(), &k.item) && k.item.icon;
        }
    }
    return k.made ? &k.item : nullptr;
}

// The browser's pick of a fabric for the current cell (double click on a
// cell): the browser's own load comes back after one pick, and a pick made
// once the dialog is closed goes to it.
void (*browserLoad)(const char *path) = nullptr;
void pickCellFabric(const char *path) {
    void (*previous)(const char *) = browserLoad;
    setFabricBrowseItems(previous);
    Widget d = named("*multiFabricWindow");
    if (!d || !XtIsManaged(d)) {
        if (previous) previous(path);
        return;
    }
    setMultiFabricCellFile(currentCell, path ? path : "");
    printMultiFabricCB(grid(), const_cast<char *>("18"), nullptr);
}

// The cells: a frame each, a double frame round the current cell, the
// fabric's icon as the browser draws it, the cell's name under its icon.
void drawGrid() {
    Widget g = grid();
    if (!g || !XtIsRealized(g)) return;
    Display *dpy = XtDisplay(g);
    Window win = XtWindow(g);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const int columns = multiFabricColumns(), rows = multiFabricRows(), h = cellHeight();
    const unsigned long black = BlackPixelOfScreen(XtScreen(g)), white = WhitePixelOfScreen(XtScreen(g));
    XSetForeground(dpy, gc, white);
    XFillRectangle(dpy, win, gc, 0, 0, unsigned(columns * 120), unsigned(rows * h));
    XFontStruct *font = XLoadQueryFont(dpy, "fixed");
    if (font) XSetFont(dpy, gc, font->fid);
    auto &cells = multiFabricCells();
    for (int i = 0; i < columns * rows; ++i) {
        const int x = (i % columns) * 120, y = (i / columns) * h;
        const MultiFabricCell &c = cells[size_t(i)];
        // The current cell of a page of fabric files is highlighted as the
        // browser highlights its current cell: the band of its name in the
        // current-cell colour.
        const bool highlighted = i == currentCell && !multiVariantMode;
        if (const FabricBrowseItem *icon = cellIcon(i)) {
            drawFabricIconCell(win, icon, x, y, 120, 120, highlighted ? 2 : 0);
            if (highlighted) {
                XSetForeground(dpy, gc, interfaceColors[kYellow].pixel);
                XFillRectangle(dpy, win, gc, x + 1, y + 120, 118, unsigned(std::max(1, h - 121)));
            }
        }
        XSetForeground(dpy, gc, black);
        if (c.filled() && !c.name.empty()) {
            const std::string name = c.name.substr(c.name.rfind('/') + 1);
            XDrawString(dpy, win, gc, x + 4, y + 120 + fontHeight() - 2, name.c_str(), int(std::min<size_t>(name.size(), 18)));
        }
        XDrawRectangle(dpy, win, gc, x, y, 119, unsigned(h - 1));
        if (i == currentCell) XDrawRectangle(dpy, win, gc, x + 2, y + 2, 115, unsigned(h - 5));
    }
    if (font) XFreeFont(dpy, font);
    XFreeGC(dpy, gc);
}

void sizeGrid() {
    if (Widget g = grid())
        XtVaSetValues(g, XmNwidth, Dimension(multiFabricColumns() * 120), XmNheight,
                      Dimension(multiFabricRows() * cellHeight()), nullptr);
    drawGrid();
}

void showCellFile() {
    const MultiFabricCell &c = multiFabricCells()[size_t(currentCell)];
    if (Widget f = named("*multiCellFile")) setTextFieldText(f, c.fileName.c_str());
    if (Widget f = named("*multiCellColourway")) setTextFieldText(f, c.text[2].c_str());
}

void multiFabricButtonCB(Widget, XtPointer, XEvent *event, Boolean *) {
    if (!event || event->type != ButtonPress) return;
    const XButtonEvent &b = event->xbutton;
    XmProcessTraversal(grid(), XmTRAVERSE_CURRENT);
    const int cell = multiFabricCellAt(b.x, b.y, cellHeight());
    const int action = multiFabricPress(cell, int(b.button), (b.state & ShiftMask) != 0, long(b.time));
    if (action == 1) {
        setBrowseLoadCB(grid(), const_cast<char *>("42"), nullptr);
        if (fabricBrowse.loadHook != pickCellFabric) browserLoad = fabricBrowse.loadHook;
        setFabricBrowseItems(pickCellFabric);
        browseFCB(grid(), const_cast<char *>("35"), nullptr);
    }
    showCellFile();
    drawGrid();
}

void exposeGrid(Widget, XtPointer, XtPointer) { drawGrid(); }

void readGridFields() {
    auto value = [](const char *name, SetupKey key) {
        Widget f = named(name);
        if (!f) return;
        char *t = XmTextFieldGetString(f);
        const int v = t ? std::atoi(t) : 0;
        XtFree(t);
        if (v >= 1 && v <= kMultiFabricCells) setSetupInt(key, v);
    };
    value("*multiColumns", SK_MULTI_FABRIC_X);
    value("*multiRows", SK_MULTI_FABRIC_Y);
    char text[16];
    std::snprintf(text, sizeof text, "%d", multiFabricColumns());
    if (Widget f = named("*multiColumns")) setTextFieldText(f, text);
    std::snprintf(text, sizeof text, "%d", multiFabricRows());
    if (Widget f = named("*multiRows")) setTextFieldText(f, text);
    currentCell = std::min(currentCell, multiFabricColumns() * multiFabricRows() - 1);
}

void setTitleToggles(int line) {
    const int mode = setupInt(line == 0 ? SK_MULTI_PRINT_TITLE1 : SK_MULTI_PRINT_TITLE2, 0);
    for (int k = 0; k < 3; ++k)
        if (titleToggles[line][k]) XmToggleButtonSetState(titleToggles[line][k], k == mode, False);
}

void titleCB(int line, Widget w, XtPointer client) {
    const SetupKey key = line == 0 ? SK_MULTI_PRINT_TITLE1 : SK_MULTI_PRINT_TITLE2;
    const char *c = static_cast<const char *>(client);
    if (!c) {
        setTitleToggles(line);
        return;
    }
    const int n = std::atoi(c);
    if (n == 0) {
        for (int k = 0; k < 3; ++k)
            if (!titleToggles[line][k]) {
                titleToggles[line][k] = w;
                break;
            }
        setTitleToggles(line);
        return;
    }
    if (n >= 1 && n <= 3) setSetupInt(key, n - 1, 0);
    setTitleToggles(line);
}

// The title line whose option menu posted the item: the items are named
// multiHPlace1_N / multiVPlace2_N.
int lineOfItem(Widget w) {
    const char *name = w ? XtName(w) : "";
    const char *u = std::strchr(name, '_');
    return u && u > name && u[-1] == '2' ? 1 : 0;
}

struct InstallMultiFabric {
    InstallMultiFabric() {
        multiFabricDialogHook = [](int n) {
            char client[8];
            std::snprintf(client, sizeof client, "%d", n);
            printMultiFabricCB(grid(), client, nullptr);
        };
    }
} installMultiFabric;

}  // namespace

void printMultiFabricCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    switch (n) {
    case 1:
        if (Widget g = grid(); g && !handlerInstalled) {
            XtAddEventHandler(g, ButtonPressMask, False, multiFabricButtonCB, nullptr);
            // Delete on the grid clears the current cell (the shortcut table).
            XtAddEventHandler(g, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
            XtAddCallback(g, XmNexposeCallback, exposeGrid, nullptr);
            if (Widget sw = named("*multiScroll")) addWheelScrollingToScrolledWindow(sw);
            handlerInstalled = true;
        }
        readGridFields();
        sizeGrid();
        showCellFile();
        setTitleToggles(0);
        setTitleToggles(1);
        break;
    case 2:
        clearMultiFabricCell();
        showCellFile();
        drawGrid();
        break;
    case 3:
        readGridFields();
        sizeGrid();
        break;
    case 4: setSetupInt(SK_MULTI_PRINT_BORDER, !setupInt(SK_MULTI_PRINT_BORDER)); break;
    case 5: {
        const bool multi = multiFabricMode || multiVariantMode;
        showSingleFabricRows(!multi);
        if (multi) {
            printMultiFabricCB(w, const_cast<char *>("16"), nullptr);
        } else {
            // The yarn-label row follows the legend again.
            void changePrintTBCB(Widget, XtPointer, XtPointer);
            changePrintTBCB(w, const_cast<char *>("0"), nullptr);
        }
        break;
    }
    case 6: case 7: case 8: case 9: case 10:
        setSetupInt(lineOfItem(w) == 0 ? SK_MULTI_PRINT_TITLE1 : SK_MULTI_PRINT_TITLE2, n - 6, 1);
        break;
    case 11: case 12: case 13: case 14: case 15:
        setSetupInt(lineOfItem(w) == 0 ? SK_MULTI_PRINT_TITLE1 : SK_MULTI_PRINT_TITLE2, n - 11, 2);
        break;
    case 16: {
        resetMultiFabricCells();
        if (multiVariantMode) {
            buildVariantCells();
            takeVariantFabric();
        }
        Widget d = named("*multiFabricWindow");
        if (!d) break;
        char title[300];
        std::snprintf(title, sizeof title, "%s: %s", message(124), message(multiVariantMode ? 1166 : 698));
        XmString s = XmStringCreateLocalized(title);
        XtVaSetValues(d, XmNdialogTitle, s, nullptr);
        XmStringFree(s);
        XtManageChild(d);
        // The size kept in DEF_SIZE_MULTI_PRINT= (the eighth stored window
        // size), taken at the first opening once the dialog is laid out.
        static bool sized = false;
        if (!sized) {
            sized = true;
            setDefaultWindowSizeCB(d, const_cast<char *>("7"), nullptr);
        }
        printMultiFabricCB(w, const_cast<char *>("1"), nullptr);
        break;
    }
    case 17: {
        // The current cell's fabric file typed in.
        Widget f = named("*multiCellFile");
        if (!f) break;
        char *t = XmTextFieldGetString(f);
        setMultiFabricCellFile(currentCell, t ? t : "");
        XtFree(t);
        drawGrid();
        break;
    }
    case 18:
        // A cell's file chosen in the fabric browser.
        showCellFile();
        drawGrid();
        break;
    case 19: {
        // Choice: a fabric-mode cell takes the name of the colourway it
        // prints from this field beside its file (the page looks the name
        // up among the file's colourways; empty prints colourway 0 of a file
        // of one colourway and names the miss for a file of several).
        Widget f = named("*multiCellColourway");
        if (!f || multiVariantMode) break;
        char *t = XmTextFieldGetString(f);
        multiFabricCells()[size_t(currentCell)].text[2] = t ? t : "";
        XtFree(t);
        break;
    }
    default: break;
    }
}

void setMultiFabricTitle1CB(Widget w, XtPointer client, XtPointer) { titleCB(0, w, client); }
void setMultiFabricTitle2CB(Widget w, XtPointer client, XtPointer) { titleCB(1, w, client); }
