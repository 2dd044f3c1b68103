// The stored pattern browser: the library of warp or weft patterns on the
// grid widget, sorted by a click on a heading, a preview of the selected
// pattern woven in the library's preview weave, and the load of a row (double
// click or the Load button); browseWWCB's actions.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/pattern_library.h"
#include "weave_editor/weave_state.h"
#include "colour/patterns.h"
#include "simulation/render/cell_preview.h"
#include "grid/grid.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"

// Runs the browser for stored warp or weft patterns through one callback, whose numbered actions
// are also started by the grid callbacks here. Opening a library scans its folder, resets sorting
// and selection, fills the grid and draws the preview; choosing a row redraws the preview, and
// activating one loads it. The selection is an index into patternLibrary, not a row, so it
// outlasts a new sort but not a new scan. The grid must be registered before the opening that is
// to fill it.
void browseWWCB(Widget w, XtPointer client, XtPointer call);

namespace {

Widget gridPatternLibrary = nullptr;
// One area for each side; the weft library falls back to the first area when it has none of its
// own.
Widget previews[2] = {nullptr, nullptr};
// Guards the grid's callbacks, which would otherwise be added at each opening and run several
// times for one click.
bool startedPatternLibrary = false;
int librarySide = 0;
int sortColumn = 0;
int selectedEntry = -1;  // index into patternLibrary
constexpr int kCellPatternLibrary = 3;  // pixels per thread of the preview

Widget namedPatternLibrary(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
Widget windowPatternLibrary() { return namedPatternLibrary("*patternLibraryWindow"); }

// Finds where the selected entry stands in the present order. With nothing selected the -1 matches
// no index, so the result is -1 as well.
int selectedRow() {
    for (size_t i = 0; i < patternLibraryOrder.size(); ++i)
        if (patternLibraryOrder[i] == selectedEntry) return int(i);
    return -1;
}

void fillGridPatternLibrary() {
    if (!gridPatternLibrary) return;
    // Sorting has to come before the text is built, because the list follows patternLibraryOrder.
    sortPatternLibrary(sortColumn);
    const std::string list = patternLibraryListText(librarySide);
    const size_t heading = list.find('\n');
    // The first line of the list holds the headings and the rest the rows, which the grid takes
    // separately.
    XmLGridSetHeadings(gridPatternLibrary, list.substr(0, heading).c_str());
    XmLGridSetStrings(gridPatternLibrary, heading == std::string::npos ? "" : list.c_str() + heading + 1);
    const Pixel white = colorPixelOfRGB(255, 255, 255), key = colorPixelOfRGB(0xFF, 0xFF, 0x80);
    // Row -1 is the heading row; the column sorted by gets the coloured heading.
    for (int c = 0; c < 5; ++c) XmLGridSetCellBackground(gridPatternLibrary, -1, c, c == sortColumn ? key : white);
    // The selection is set again from the entry, whose row may have moved with the sort.
    XmLGridSelectRow(gridPatternLibrary, selectedRow());
}

// The selected pattern woven in the library's preview weave with the other
// side's colours, drawn by the renderer's cell view (its colour arrays, weave
// and view settings given back afterwards).
void drawPreviewPatternLibrary() {
    Widget area = previews[librarySide] ? previews[librarySide] : previews[0];
    if (!area || !XtIsRealized(area)) return;
    Display *d = XtDisplay(area);
    Window win = XtWindow(area);
    Dimension width = 0, height = 0;
    XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetForeground(d, gc, colorPixelOfRGB(255, 255, 255));
    XFillRectangle(d, win, gc, 0, 0, width, height);
    // Tested only after the area has been painted white, so that without a selection the old
    // preview disappears.
    if (selectedEntry < 0 || selectedEntry >= int(patternLibrary.size()) || width == 0 || height == 0) {
        XFreeGC(d, gc);
        return;
    }
    // The scratch record decodes the entry's text.
    PatternRecord &s = patternRecords[14];
    // Record 14 is the same scratch record that the library lookup decodes into, so nothing may
    // rely on its contents afterwards.
    s.mirrorMode = -1;
    const std::string text = patternLibrary[size_t(selectedEntry)].text;
    setPendingPatternText(text.c_str());
    applyPatternAction(26, -1);
    PreviewThreads own, other;
    // Decoded codes are brought back to the side's own range, 0..24 for warp and 25..49 for weft,
    // because the preview holds colours of both sides at once.
    for (int i = 0; i < s.threadCount && i < int(s.sequence.size()); ++i)
        own.colour.push_back(uint8_t(s.sequence[size_t(i)] % 25 + 25 * librarySide));
    const std::vector<uint8_t> &crossing = librarySide ? weaveState.warpThreadColors : weaveState.weftThreadColors;
    // One thread more than fits, so that a partly visible last one is drawn too: a height of 100
    // pixels gives 34 threads, covering 102.
    const int across = (librarySide ? int(width) : int(height)) / kCellPatternLibrary + 1;
    // The fabric's crossing threads repeat until the area is filled. Without any, the first colour
    // of the crossing side is used.
    for (int i = 0; i < across; ++i)
        other.colour.push_back(crossing.empty() ? uint8_t(librarySide ? 0 : 25) : crossing[size_t(i) % crossing.size()]);
    XImage *image = nullptr;
    if (!own.colour.empty()) {
        const int depth = DefaultDepthOfScreen(XtScreen(area));
        // Xlib works out the bytes per line from width and padding, so the pixel memory can only
        // be sized once the image exists.
        image = XCreateImage(d, DefaultVisualOfScreen(XtScreen(area)), unsigned(depth), ZPixmap, 0, nullptr, width,
                             height, 32, 0);
        if (image) image->data = static_cast<char *>(std::calloc(size_t(image->bytes_per_line) * height, 1));
    }
    // The renderer is given whole bytes per pixel, so other image depths are skipped and the area
    // stays white. Warp threads are passed before weft threads, hence the swap by side.
    if (image && image->data && image->bits_per_pixel % 8 == 0 && image->bits_per_pixel <= 32 &&
        renderCellPreview(reinterpret_cast<uint8_t *>(image->data), image->bytes_per_line, image->bits_per_pixel / 8,
                          width, height, kCellPatternLibrary, libraryPreviewWeave(librarySide), librarySide ? other : own,
                          librarySide ? own : other))
        XPutImage(d, win, gc, image, 0, 0, 0, 0, width, height);
    // Also frees the pixel memory, which is why that comes from calloc and is not released
    // separately.
    if (image) XDestroyImage(image);
    XFreeGC(d, gc);
}

// A click on a heading changes the sort column, kept within the five columns, and fills the grid
// again. A click on a row is turned into an entry index at once, so that a later sort does not
// change what is selected.
void gridSelectedPatternLibrary(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmLGridCallbackStruct *>(call);
    if (!cb) return;
    if (cb->rowType == XmHEADING) {
        sortColumn = std::clamp(cb->column, 0, 4);
        browseWWCB(gridPatternLibrary, const_cast<char *>("3"), nullptr);
        return;
    }
    if (cb->row < 0 || cb->row >= int(patternLibraryOrder.size())) return;
    selectedEntry = patternLibraryOrder[size_t(cb->row)];
    XmLGridSelectRow(gridPatternLibrary, cb->row);
    browseWWCB(gridPatternLibrary, const_cast<char *>("7"), nullptr);
}

// Headings are ignored. The load uses the current selection, not the row in the call data, so it
// relies on the select callback having set the entry.
void gridActivated(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmLGridCallbackStruct *>(call);
    if (!cb || cb->rowType != XmCONTENT) return;
    browseWWCB(gridPatternLibrary, const_cast<char *>("4"), nullptr);
}

// Installed as hidePatternBrowser on opening, so that a lookup can take the window away before its
// scan replaces the entries shown.
void hideBrowser() {
    if (Widget w = windowPatternLibrary()) XtUnmanageChild(w);
}

}  // namespace

Widget patternLibraryGrid() { return gridPatternLibrary; }

// browseWWCB: 0 registers the grid, 1 and 2 open the warp or weft library,
// 3 sorts again, 4 and 8 load the selected entry, 5 and 6 register the
// previews, 7 draws the preview of the selection.
void browseWWCB(Widget w, XtPointer client, XtPointer) {
    const int action = client ? std::atoi(static_cast<const char *>(client)) : -1;
    switch (action) {
    case 0: gridPatternLibrary = w; break;
    case 1:
    case 2: {
        hidePatternBrowser = hideBrowser;
        // Waits for a registered grid; if there is none yet, the callbacks are added at a later
        // opening.
        if (!startedPatternLibrary && gridPatternLibrary) {
            startedPatternLibrary = true;
            XmLGridEnableWheel(gridPatternLibrary);
            XmLGridAddSelectCallback(gridPatternLibrary, gridSelectedPatternLibrary, nullptr);
            XmLGridAddActivateCallback(gridPatternLibrary, gridActivated, nullptr);
        }
        librarySide = action - 1;
        if (gridPatternLibrary) XmLGridSetStrings(gridPatternLibrary, nullptr);
        const int count = scanPatternLibrary(patternLibraryDirectory(librarySide), librarySide);
        // The old index would point at an unrelated entry after the scan, so it is cleared before
        // the grid and preview use it.
        sortColumn = 0;
        selectedEntry = -1;
        if (Widget win = windowPatternLibrary()) {
            XtManageChild(win);
            char title[256];
            std::snprintf(title, sizeof title, "%s: %d", message(librarySide ? 693 : 692), count);
            // The title belongs to the shell around the window, so it is set on the parent.
            XtVaSetValues(XtParent(win), XmNtitle, title, nullptr);
            raiseShellOfWidget(win);
        }
        fillGridPatternLibrary();
        if (count > 0 && gridPatternLibrary) XmProcessTraversal(gridPatternLibrary, XmTRAVERSE_CURRENT);
        // With the selection cleared this only wipes the area, removing the preview of the former
        // library.
        drawPreviewPatternLibrary();
        break;
    }
    case 3: fillGridPatternLibrary(); break;
    case 4:
    case 8: {
        // The load expects a position in the sort order, so the entry is translated back to its
        // row; without a selection only the bell sounds.
        const int row = selectedRow();
        if (row < 0) {
            beep();
            break;
        }
        loadStoredPattern(librarySide, row);
        break;
    }
    case 5: previews[0] = w; break;
    case 6: previews[1] = w; break;
    case 7: drawPreviewPatternLibrary(); break;
    default: break;
    }
}
