// The yarn library browser (window 23): the grid of the library's yarns with
// its three filter fields, the sort by a click on a heading and the load of
// a row into the current thread colour; browseYCB's actions.
#include "colour/yarn_library.h"

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "colour/variants_x.h"
#include "colour/yarns.h"
#include "fabric/yarn_file.h"
#include "grid/grid.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"

void browseYCB(Widget w, XtPointer client, XtPointer call);
// The views redraw nothing while it is set (batch work).
extern int viewRedrawSuspended;
void changeColorCB(Widget w, XtPointer client, XtPointer call);

namespace {

Widget gridYarnLibrary = nullptr;
bool startedYarnLibrary = false;
// The options of a library load, each kept in its setting: codes only (6),
// the colours (13), all colour steps (14) and the update of equal colours
// (17); and the colourway load option (15 on, 16 off).
struct LibraryOption {
    int action;
    const char *toggle;
    SetupKey key;
};
const LibraryOption kOptions[] = {
    {6, "*yarnLibraryOption6", SK_LOAD_YB_CODES_ONLY},
    {13, "*yarnLibraryOption13", SK_LOAD_YB_COLORS},
    {14, "*yarnLibraryOption14", SK_LOAD_YB_SHOW_ALL_COLORS},
    {17, "*yarnLibraryOption17", SK_LOAD_YB_UPDATE_COLOR_EQUAL},
};
bool colourwayLoad = false;

Widget namedYarnLibrary(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
Widget windowYarnLibrary() { return namedYarnLibrary("*yarnLibraryWindow"); }

std::string fieldTextYarnLibrary(const char *name) {
    Widget w = namedYarnLibrary(name);
    if (!w) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The folder of the current yarn file.
std::string libraryFolder() {
    std::string path = setupPath(SK_PATH_YARNS) ? setupPath(SK_PATH_YARNS) : "";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void setTitle() {
    Widget w = windowYarnLibrary();
    if (!w) return;
    const std::string title = yarnLibraryTitle(message(694), message(397));
    XtVaSetValues(XtParent(w), XmNtitle, title.c_str(), nullptr);
}

void fillGridYarnLibrary() {
    if (!gridYarnLibrary) return;
    char heading[512];
    snprintf(heading, sizeof heading, "%s|%s|%s|%s|%s|%s\n", message(40), message(80), message(265), message(264),
             message(423), message(34));
    std::string rows;
    try {
        for (int i = 0; i < yarnLibraryListed; ++i) rows += yarnLibraryRow(yarnLibrary[yarnLibraryOrder[i]]);
    } catch (const std::bad_alloc &) {
        // No room for the rows: the grid stays as it was.
        std::printf("Display yarn browser codes:\n%s\n", message(41));
        return;
    }
    XmLGridSetHeadings(gridYarnLibrary, heading);
    XmLGridSetStrings(gridYarnLibrary, rows.c_str());
    const Pixel white = colorPixelOfRGB(255, 255, 255), key = colorPixelOfRGB(0xFF, 0xFF, 0x80);
    for (int c = 0; c < 6; ++c) XmLGridSetCellBackground(gridYarnLibrary, -1, c, c == yarnLibrarySort ? key : white);
    // The browser's selection shows as the selected row.
    int row = -1;
    for (int i = 0; i < yarnLibraryListed && row < 0; ++i)
        if (yarnLibraryOrder[i] == yarnLibrarySelected) row = i;
    XmLGridSelectRow(gridYarnLibrary, row);
}

void refresh() {
    filterYarnLibrary(fieldTextYarnLibrary("*yarnLibraryCode").c_str(), fieldTextYarnLibrary("*yarnLibraryName").c_str(),
                      fieldTextYarnLibrary("*yarnLibraryFibre").c_str());
    setTitle();
    // The yarn of the current thread colour, or of a colourway cell (of a
    // table of several colourways), when the library holds it.
    int found = -1;
    if (currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < 50)
        found = findLibraryYarn(yarnOfColour(currentColorIndex).code);
    if (currentColorKind == kVariantColor && currentColorIndex >= 0 && currentColorIndex < kVariantYarns &&
        variantTable.size() > 1 && currentVariant() < int(variantTable.size()))
        found = findLibraryYarn(variantTable[size_t(currentVariant())]->yarns[currentColorIndex].code);
    if (found >= 0) yarnLibrarySelected = found;
    fillGridYarnLibrary();
}

void load() {
    if (yarnLibrarySelected < 0 || yarnLibrarySelected >= yarnLibraryCount) return;
    const bool variant = currentColorKind == kVariantColor;
    if (!variant && !(currentColorKind == kThreadColor && currentColorIndex >= 0 && currentColorIndex < 50)) {
        beep();
        return;
    }
    if (colourwayLoad && currentVariantProtected()) return;
    const std::string path = yarnLibraryFilePath(yarnLibraryDirectory, yarnLibrary[yarnLibrarySelected].code);
    const int saved = viewRedrawSuspended;
    if (colourwayLoad) viewRedrawSuspended = 1;
    const int savedMode = yarnLibraryMode;
    yarnLibraryMode = 1;
    // The three options the reader consults, for this load only: codes only
    // takes no appearance and no colours; the colours take step 0, or every
    // step with all colour steps on.
    const bool codesOnly = setupInt(SK_LOAD_YB_CODES_ONLY) != 0;
    const bool colours = !codesOnly && setupInt(SK_LOAD_YB_COLORS) != 0;
    yarnLibraryLoadOptions = (codesOnly ? 0 : kLibraryTakeLooks) | (colours ? kLibraryTakeColours : 0) |
                             (colours && setupInt(SK_LOAD_YB_SHOW_ALL_COLORS) ? kLibraryAllColourSteps : 0);
    loadFileByType(path.c_str(), colourwayLoad ? 24 : 12);
    yarnLibraryLoadOptions = 0;
    yarnLibraryMode = savedMode;
    viewRedrawSuspended = saved;
    changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    if (colourwayLoad) {
        for (int s : {911, 917}) drawVariantList(slot(s));
        redisplayAll();
    }
}

void gridSelectedYarnLibrary(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmLGridCallbackStruct *>(call);
    if (!cb) return;
    if (cb->rowType == XmHEADING) {
        yarnLibrarySort = cb->column;
        refresh();
        return;
    }
    if (cb->row < 0 || cb->row >= yarnLibraryListed) return;
    yarnLibrarySelected = yarnLibraryOrder[cb->row];
    browseYCB(gridYarnLibrary, const_cast<char *>("4"), nullptr);
}

}  // namespace

Widget yarnLibraryGrid() { return gridYarnLibrary; }

void showYarnLibraryOptions() {
    for (const LibraryOption &o : kOptions)
        if (Widget t = namedYarnLibrary(o.toggle)) XmToggleButtonSetState(t, setupInt(o.key) != 0, False);
    // Codes only takes no colours; the colour options need the colours.
    const bool codesOnly = setupInt(SK_LOAD_YB_CODES_ONLY) != 0;
    const bool colours = !codesOnly && setupInt(SK_LOAD_YB_COLORS) != 0;
    if (Widget t = namedYarnLibrary("*yarnLibraryOption13")) XtSetSensitive(t, !codesOnly);
    for (const char *name : {"*yarnLibraryOption14", "*yarnLibraryOption17"})
        if (Widget t = namedYarnLibrary(name)) XtSetSensitive(t, colours);
}

void browseYCB(Widget w, XtPointer client, XtPointer call) {
    const int action = client ? atoi(static_cast<const char *>(client)) : -1;
    switch (action) {
    case 0: gridYarnLibrary = w; break;
    case 1:
        if (!startedYarnLibrary && gridYarnLibrary) {
            startedYarnLibrary = true;
            XmLGridEnableWheel(gridYarnLibrary);
            XmLGridAddSelectCallback(gridYarnLibrary, gridSelectedYarnLibrary, nullptr);
        }
        // The grid first forgets the old rows, so no freed row shows.
        if (gridYarnLibrary) XmLGridSetStrings(gridYarnLibrary, nullptr);
        loadYarnLibrary(libraryFolder().c_str());
        yarnLibrarySort = 0;
        yarnLibrarySelected = -1;
        if (windowYarnLibrary()) XtManageChild(windowYarnLibrary());
        refresh();
        break;
    case 2:
    case 8:
        if (yarnLibrarySelected >= 0) load();
        break;
    case 4: load(); break;
    case 3: refresh(); break;
    case 5:
        // The row selected in the grid becomes the browser's selection.
        if (gridYarnLibrary) {
            const int row = XmLGridSelectedRow(gridYarnLibrary);
            if (row >= 0 && row < yarnLibraryListed) yarnLibrarySelected = yarnLibraryOrder[row];
        }
        refresh();
        break;
    case 6:
    case 13:
    case 14:
    case 17:
        for (const LibraryOption &o : kOptions)
            if (o.action == action) setSetupInt(o.key, !setupInt(o.key));
        showYarnLibraryOptions();
        break;
    case 15:
    case 16: {
        // The radio toggles also call back as they go off.
        auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
        if (w && XmIsToggleButton(w) && cb && !cb->set) break;
        colourwayLoad = action == 15;
        if (Widget t = namedYarnLibrary(colourwayLoad ? "*yarnLibraryIntoColourway" : "*yarnLibraryIntoThread"))
            if (!XmToggleButtonGetState(t)) XmToggleButtonSetState(t, True, True);
        break;
    }
    default: break;
    }
}
