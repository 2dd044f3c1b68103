// The image browser window: see image_browse_x.h.
#include "image_browser/image_browse_x.h"

#include <X11/Xft/Xft.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <Xm/ComboBox.h>
#include <Xm/DrawingA.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "image_browser/browse_cells_x.h"
#include "image_browser/image_browse.h"
#include "image_browser/image_browse_io.h"
#include "image_browser/image_preview_x.h"
#include "grid/grid.h"
#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qload.h"
#include "qbase/random.h"

// The hooks of the program that uses the browser. A hook may be left unset: the code tests it
// before the call and has a default or does nothing.
ImageBrowseHost imageBrowseHost;

namespace {

// The widgets are handed over one by one through numbered commands and stay null until then. A
// window may lack some of them, so code that uses one has to test it first.
Widget gArea = nullptr, gScrollBar = nullptr, gSearchField = nullptr, gPreviewArea = nullptr;
Widget gRepeatToggle = nullptr, gRenameField = nullptr, gRenameLabel = nullptr;
Widget gNameToggle = nullptr, gSizeToggle = nullptr, gFileSizeToggle = nullptr, gDateToggle = nullptr;
Widget gExtensionToggle = nullptr, gSortMenu = nullptr, gSortDirection = nullptr;
Widget gNewFolderField = nullptr, gNewFolderLabel = nullptr, gFolderDrop = nullptr, gFormatMenu = nullptr;
Widget gListIconWindow = nullptr, gIncludeToggle = nullptr, gSubFolderWidget = nullptr, gCountsToggle = nullptr;
Widget gVectorToggle = nullptr, gListGrid = nullptr, gViewSwitch = nullptr;
Widget gErrorDialog = nullptr, gQuestionDialog = nullptr, gInformationDialog = nullptr;
// The filter: its text field, toggle, panel and the rule widgets (for rules
// 1 .. 4: attribute menu, relation menu, value field).
Widget gFilterText = nullptr, gFilterToggle = nullptr, gFilterPanel = nullptr;
// Rule r has its widgets at r * 3: the attribute menu, the relation menu and the value field.
// filterICB's command 0 appends them in the order of the calls, so that order decides which widget
// plays which part.
Widget gRuleWidgets[12] = {};
int gRuleWidgetCount = 0;
// gHandlers, gScrollFetched and gFirstExpose guard steps that must happen once.
// gScrollAfterListing is set by a listing and used up by the next scroll bar callback; gScrollDrag
// tells the end of a drag from a plain value change.
bool gHandlers = false, gScrollFetched = false, gFirstExpose = true, gScrollAfterListing = false, gScrollDrag = false;

// Tooltip.
bool gTipInside = false, gTipShown = false;
// gTipCell holds column + 10000 * row of the cell under the pointer, or -1. gTipX and gTipY are
// root window coordinates, as the tip's shell is placed on the screen and not in the icon area.
int gTipCell = -1, gTipX = 0, gTipY = 0, gTipFirstRow = 0;
time_t gTipSince = 0;

// The file the delete question asks about; the file the rename question
// (over an existing one) asks about.
std::string gDeletePath, gRenameFrom;

// Double press.
int gLastPressPosition = -1;
time_t gLastPressSecond = 0;

// Slide show and icon walk.
XtIntervalId gSlideTimer = 0, gWalkTimer = 0;
// The time in milliseconds at which the progress square was last drawn; it limits how often that
// happens.
long long gLastProgress = 0;

// The list view: the records of the grid's rows, the record selected
// (-1 none), the handlers installed once.
std::vector<int> gListRows;
// This is an index into the records, not a row. It stays right when a new sort moves the record to
// another row, and listRowOf finds that row again.
int gListSelected = -1;
bool gListHandlers = false;
bool gModeWidgets = true;  // the program shows the extension and file-size toggles
void fillList();
void resetListSort();
bool listShown();
void showSortDirection();
void showViewWidgets();
void listButton(Widget w, XtPointer, XEvent *event, Boolean *);
void listIconExposed(Widget, XtPointer, XEvent *event, Boolean *);
int listRowOf(int record);
void selectListRow(int row);

XtAppContext app() {
    Widget w = gArea;
    if (!w) return nullptr;
    return XtWidgetToApplicationContext(w);
}
// The drawing code asks this first: before the area is realized it has no window to draw into, and
// an area that can't be seen needs no drawing.
bool areaViewable() { return gArea && XtIsRealized(gArea) && isWidgetViewable(gArea); }

// Commands travel as text, as they do from the widget callbacks. The number is parsed before
// imageBrowseCommand returns, so the local buffer lives long enough.
void run(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    imageBrowseCommand(gArea, text, nullptr);
}

long long nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

// The last argument keeps the toggle's own callback from running. That callback would flip the
// setting which the toggle is just being made to show.
void setToggle(Widget w, bool on) {
    if (w && XmIsToggleButton(w)) XmToggleButtonSetState(w, on, False);
}

std::string noname() {
    std::string m = imageBrowseMessage(195);
    return m.empty() || m == "195" ? std::string("noname") : m;
}

// ---- drawing ----

void drawPosition(int position, int column, int row, bool extra) {
    // Positions run over the folder cells first and then over the visible records. With 3 folders,
    // position 2 is the last folder and position 3 the first record.
    ImageBrowseState &b = imageBrowse;
    Window win = XtWindow(gArea);
    const int x = column * b.cellWidth, y = row * b.cellHeight;
    const int folders = int(b.folders.size());
    if (position < folders) {
        const ImageBrowseFolder &f = b.folders[size_t(position)];
        const bool counts = b.display & kImageFolderCounts;
        drawFolderCell(win, f.name.c_str(), x, y, b.cellWidth, b.cellHeight, counts ? f.files : 0,
                       counts ? f.images : 0);
        return;
    }
    // An extra cell, partly visible at the right or the bottom, gets record -1 and is drawn from a
    // null record, so old pixels there are replaced.
    const int record = extra ? -1 : imageRecordAtPosition(position);
    int flags = b.display;
    if (record >= 0 && position == b.cursor) flags |= kImageCursorCell;
    drawImageIconCell(win, record >= 0 ? &b.records[size_t(record)] : nullptr, x, y, b.cellWidth, b.cellHeight, flags);
}

void drawCellAt(int column, int row) {
    const ImageBrowseState &b = imageBrowse;
    // Positions count row by row. With 5 columns and first row 2, column 3 of row 1 is position 3
    // + (2 + 1) * 5 = 18.
    const int position = column + (b.firstRow + row) * b.columns;
    const bool extra = column >= b.columns || row >= b.rows;
    // A folder shows in the partly visible row below the full ones too, not
    // in the extra column (whose position belongs to the next row).
    if (position < int(b.folders.size()) && column < b.columns) drawPosition(position, column, row, false);
    else drawPosition(extra || position >= imageBrowseTotal() ? imageBrowseTotal() + 1 : position, column, row, extra);
}

void iconPassTimer(XtPointer, XtIntervalId *);

// iconPassRunning keeps a single timer going, however many redraws ask for a pass. The 50 ms let
// the redraw finish before the icons are made.
void startIconPass() {
    ImageBrowseState &b = imageBrowse;
    if (b.iconPassRunning || !app()) return;
    b.iconPassRunning = 1;
    XtAppAddTimeOut(app(), 50, iconPassTimer, nullptr);
}

// A new count clears the icon area. Its cells are drawn again at once, as
// an exposure would draw them, so that no icon is lost with the square and
// the new count's square is drawn over them, not under a late exposure.
void clearProgress() {
    if (!areaViewable()) return;
    const ImageBrowseState &b = imageBrowse;
    // Zero width and height mean the whole window. False asks for no exposure event, so the cells
    // have to be drawn by the loop below.
    XClearArea(XtDisplay(gArea), XtWindow(gArea), 0, 0, 0, 0, False);
    initBrowserColours();
    layoutIconGrid();
    for (int r = 0; r <= b.rows; ++r)
        for (int c = 0; c <= b.columns; ++c) drawCellAt(c, r);
    drawIconCursor(1);
}

}  // namespace

// Registered with the icon library: n counts the icons found or made so far
// in a listing or a pass; 1 starts a new count and clears the icon area.
// The square stays until the cells are drawn over it.
void showImageBrowseProgress(int n) {
    if (!areaViewable()) return;
    Display *dpy = XtDisplay(gArea);
    Window win = XtWindow(gArea);
    if (n == 1) clearProgress();
    const long long now = nowMs();
    // Within 100 ms of the last square just the output is flushed, so a fast count isn't slowed
    // down by drawing. A count of 1 has cleared the area before this test.
    if (now - gLastProgress < 100) {
        XFlush(dpy);
        return;
    }
    gLastProgress = now;
    initBrowserColours();
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, gc, pixelOfRGB(255, 255, 255));
    XFillRectangle(dpy, win, gc, 0, 0, 120, 120);
    XFreeGC(dpy, gc);
    drawBrowseText(win, 5, 60, imageBrowseMessage(397) + ": " + std::to_string(n));
    XFlush(dpy);
}

namespace {

// Runs one pass over the visible icons and draws them as they are made. When the pass reports an
// overflow, another one is timed and the running flag stays set. The other ways out clear the
// flag; left set, it would stop startIconPass for good.
void iconPassTimer(XtPointer, XtIntervalId *) {
    ImageBrowseState &b = imageBrowse;
    if (!areaViewable()) {
        b.iconPassRunning = 0;
        return;
    }
    layoutIconGrid();
    if (imageBrowseTotal() == 0) {
        b.iconPassRunning = 0;
        return;
    }
    const int overflowed = runImageBrowseIconPass(redrawRecordCells);
    if (overflowed) XtAppAddTimeOut(app(), 50, iconPassTimer, nullptr);
    else b.iconPassRunning = 0;
    XFlush(XtDisplay(gArea));
}

// ---- listing and navigation ----

void showSubFolderWidgets() {
    // In icon view just one of the two shows: the path toggle while sub-folders are included, the
    // counts toggle while they are not. In list view both are hidden.
    const ImageBrowseState &b = imageBrowse;
    if (gSubFolderWidget) manageWidget(gSubFolderWidget, !b.listView && b.includeSubFolders);
    if (gCountsToggle) manageWidget(gCountsToggle, !b.listView && !b.includeSubFolders);
}

// autoSizeLine gives 0 for no change; otherwise the sign says whether the size line went on or
// off, and the toggle is made to follow.
void applySizeLineRule() {
    const int change = autoSizeLine();
    if (change && gSizeToggle) setToggle(gSizeToggle, change > 0);
}

// The path drop-down takes the keys when the window opens.
void focusDropDown(XtPointer, XtIntervalId *) {
    // The combo box's inner text field takes the focus where it can be found, else the combo box
    // itself. The timer may fire before the widget is realized, and then nothing happens.
    if (!gFolderDrop || !XtIsRealized(gFolderDrop)) return;
    Widget text = nullptr;
    XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
    XmProcessTraversal(text ? text : gFolderDrop, XmTRAVERSE_CURRENT);
}

// With the filter on, the filter's text field takes the keys after a
// listing, unless the icons hold them (the user clicked into them meanwhile).
void focusFilterLater(XtPointer, XtIntervalId *) {
    if (!imageBrowse.filterFlag || !gFilterText || !XtIsRealized(gFilterText)) return;
    if (gArea && XmGetFocusWidget(gArea) == gArea) return;
    XmProcessTraversal(gFilterText, XmTRAVERSE_CURRENT);
}

// The one way to a new listing: browseFile names the folder and the file the cursor should land
// on. Callers set browseFile first. The cursor, first row and scroll bar are reset here, so a
// caller that wants to keep a position must save it before and set it after.
void listFolder() {
    ImageBrowseState &b = imageBrowse;
    filterICB(gArea, const_cast<char *>("6"), nullptr);
    b.cursor = b.current = 0;
    b.listedFolder = folderPartOf(b.browseFile);
    b.firstRow = 0;
    // layoutIconGrid reads the first row from the scroll bar, so setting b.firstRow alone would
    // not last.
    if (gScrollBar) XtVaSetValues(gScrollBar, XmNvalue, 0, nullptr);
    const std::string file = filePartOf(b.browseFile);
    // The listing takes its folder by reference and assigns listedFolder while it resets that
    // state, so it is given a copy of its own.
    const std::string folder = b.listedFolder;
    listImageBrowseFolder(folder);
    // A folder without images does not enter the history, even when it has sub-folders.
    if (!b.records.empty()) b.history.push(folder);
    placeImageCursorOn(file);
    applySizeLineRule();
    updateBrowserTitle();
    // The area may not be viewable yet, and then the scroll bar can't be set up here. The next
    // scroll bar callback does it.
    gScrollAfterListing = true;
    if (areaViewable()) {
        updateIconScroll();
        redrawIconView();
    }
    // The list starts sorted by name with nothing selected. While the list isn't on the screen the
    // fill is left out; browseIGCB's command 1 then does it after the listing.
    if (b.listView && listShown()) {
        resetListSort();
        fillList();
    }
    if (b.filterFlag && app()) XtAppAddTimeOut(app(), 100, focusFilterLater, nullptr);
}

// The root is turned into an empty string first, so the result is "/noname" and not "//noname";
// "/a/b" gives "/a/b/noname". listFolder splits this again.
void goToFolder(const std::string &folder) {
    imageBrowse.browseFile = (folder == "/" ? std::string() : folder) + "/" + noname();
    listFolder();
}

// It switches the option off and updates the widgets but lists nothing. A command that moves to
// another folder calls it before its own listing, so that one no longer includes the sub-folders.
void subFoldersOff() {
    ImageBrowseState &b = imageBrowse;
    if (!b.includeSubFolders) return;
    b.includeSubFolders = 0;
    setToggle(gIncludeToggle, false);
    showSubFolderWidgets();
}

// Lists the same folder again and puts the cursor back on its old position, not on its old file.
// If the list got shorter, the cursor goes to the last cell: 12 of now 10 cells becomes 9.
void rescanKeep() {
    const int keep = imageBrowse.cursor;
    const std::string listed = imageBrowse.listedFolder;
    goToFolder(listed);
    setImageCursor(std::min(keep, std::max(0, imageBrowseTotal() - 1)));
    // listFolder has drawn with the cursor on its own choice of cell, so the view is scrolled and
    // drawn once more.
    if (areaViewable()) {
        updateIconScroll();
        redrawIconView();
    }
}

// ---- activation ----

void activate() {
    // A folder cell is entered by a new listing; an image's path is handed to the load hook. The
    // Enter key, the double press, command 7 in icon view and the slide show come through here.
    ImageBrowseState &b = imageBrowse;
    const int folders = int(b.folders.size());
    if (b.cursor < folders) {
        const std::string path = (b.listedFolder == "/" ? std::string() : b.listedFolder) + "/" +
                                 b.folders[size_t(b.cursor)].name;
        // The slash at the end makes the test fail for anything but a folder. Listing needs the
        // read right, reaching the files in it the execute right.
        if (access((path + "/").c_str(), R_OK | X_OK) != 0) {
            beep();
            return;
        }
        b.browseFile = path + "/" + noname();
        listFolder();
        return;
    }
    const int record = imageRecordAtPosition(b.cursor);
    if (record < 0) {
        beep();
        return;
    }
    const std::string path = imageRecordPath(record);
    if (imageBrowseDebug()) {
        std::printf("browse image load: %s\n", path.c_str());
        std::fflush(stdout);
    }
    if (b.loadHook) b.loadHook(path.c_str());
}

// ---- slide show and icon walk ----

void stopTasks() {
    // The timer ids are set to 0 after removal, and the timer functions clear theirs on entry, so
    // an id that has fired is not removed a second time.
    ImageBrowseState &b = imageBrowse;
    if (gSlideTimer) XtRemoveTimeOut(gSlideTimer);
    if (gWalkTimer) XtRemoveTimeOut(gWalkTimer);
    gSlideTimer = gWalkTimer = 0;
    b.slideShow = b.iconWalk = 0;
}

// Both tasks check this at each tick, not just at the start, so hiding the window, opening the
// preview or a listing with fewer than 3 images ends them.
bool tasksMayRun() {
    const ImageBrowseState &b = imageBrowse;
    return areaViewable() && !b.previewShown && b.records.size() >= 3;
}

void slideTimer(XtPointer, XtIntervalId *) {
    ImageBrowseState &b = imageBrowse;
    gSlideTimer = 0;
    if (!b.slideShow || !tasksMayRun()) {
        b.slideShow = 0;
        return;
    }
    const bool random = b.slideShow == 2;
    int next;
    if (random) {
        const int folders = int(b.folders.size());
        // The random choice covers the visible records and skips the folder cells; max avoids a
        // modulo by zero. If it hits the current cell it is drawn again once, so a repeat is rare
        // but can happen.
        next = folders + int(qbase::qRandom() % std::max(1, b.visibleCount));
        if (next == b.cursor) next = folders + int(qbase::qRandom() % std::max(1, b.visibleCount));
    } else {
        if (b.cursor >= imageBrowseTotal() - 1) {
            b.slideShow = 0;
            return;
        }
        // From a folder cell the show jumps to the first record. With 4 folders and the cursor on
        // 0 the next position is 4.
        next = std::max(b.cursor + 1, int(b.folders.size()));
    }
    // The mode is put back after activate, so a change to slideShow during the load does not end
    // the show or turn random into sequential.
    const int mode = b.slideShow;
    drawIconCursor(0);
    setImageCursor(next);
    if (!imageCursorVisible(b.cursor)) {
        updateIconScroll();
        redrawIconView();
    }
    activate();
    drawIconCursor(1);
    b.slideShow = mode;
    gSlideTimer = XtAppAddTimeOut(app(), random ? 5000 : 2000, slideTimer, nullptr);
}

void startSlideShow(bool random) {
    ImageBrowseState &b = imageBrowse;
    if (b.slideShow || b.previewShown) return;
    b.slideShow = random ? 2 : 1;
    gSlideTimer = XtAppAddTimeOut(app(), random ? 5000 : 2000, slideTimer, nullptr);
}

// Makes one missing icon per tick and then sets the timer again, so the window stays responsive
// between icons. It ends when no missing icon is left after the cursor.
void walkTimer(XtPointer, XtIntervalId *) {
    ImageBrowseState &b = imageBrowse;
    gWalkTimer = 0;
    if (!b.iconWalk || !tasksMayRun()) {
        b.iconWalk = 0;
        return;
    }
    const int folders = int(b.folders.size());
    const int n = int(b.positionMap.size());
    // The search starts at the record after the cursor. With 3 folders and the cursor on 5, which
    // is map entry 2, it starts at entry 3; from a folder cell it starts at 0.
    for (int k = std::max(0, b.cursor - folders + 1); k < n; ++k) {
        const int record = b.positionMap[size_t(k)];
        if (!imageIconMissing(b.records[size_t(record)])) continue;
        drawIconCursor(0);
        b.cursor = folders + k;
        b.current = record;
        makeImageBrowseIcon(record, 0);
        // Entries from visibleCount on are filtered out and have no cell to scroll to. For them,
        // and for a cell already in view, redrawing the record's cells is enough.
        if (k < b.visibleCount && !imageCursorVisible(b.cursor)) {
            updateIconScroll();
            redrawIconView();
        } else {
            redrawRecordCells(record);
        }
        drawIconCursor(1);
        gWalkTimer = XtAppAddTimeOut(app(), 100, walkTimer, nullptr);
        return;
    }
    b.iconWalk = 0;
}

// ---- keys and mouse ----

void moveAndStop(int delta) {
    // A move by the user ends the slide show and the icon walk, which would otherwise move the
    // cursor again at their next tick.
    stopTasks();
    moveIconCursor(delta);
}

// Serves the icon area and the preview area. The order of the tests matters: Alt keys first, then
// the preview's own keys, then the jump to a name by its first character, then the cursor and
// command keys.
void keyHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress) return;
    ImageBrowseState &b = imageBrowse;
    char text[8] = {};
    KeySym sym = 0;
    const int length = XLookupString(&event->xkey, text, 1, &sym, nullptr);
    const bool alt = event->xkey.state & Mod1Mask, control = event->xkey.state & ControlMask;
    if (alt || control) {
        // Control without Alt does nothing here, so such a key isn't taken for a plain letter.
        if (!alt) return;
        switch (sym) {
        case XK_r: case XK_R:
            // With a toggle, its callback is made to run, so widget and setting change together.
            // Without one the command is run directly.
            if (gRepeatToggle) XmToggleButtonSetState(gRepeatToggle, !(b.display & kImageRepeat), True);
            else run(12);
            break;
        case XK_u: case XK_U: rescanKeep(); break;
        // The icon walk starts from the cursor. stopTasks comes first, so it can't run beside a
        // slide show.
        case XK_q: case XK_Q:
            if (b.iconWalk || b.previewShown) break;
            stopTasks();
            b.iconWalk = 1;
            gWalkTimer = XtAppAddTimeOut(app(), 100, walkTimer, nullptr);
            break;
        default: break;
        }
        return;
    }
    const char c = length == 1 ? text[0] : 0;
    if (b.previewShown && imagePreviewKey(sym, c)) return;
    if (!b.previewShown && c && std::isalnum(static_cast<unsigned char>(c))) {
        // -1 means that no name starts with the character, and beeps. Another negative result is
        // passed over without a sound.
        const int p = imageFindByFirstChar(c);
        if (p == -1) beep();
        else if (p >= 0) moveAndStop(p - b.cursor);
        return;
    }
    // Rows or columns can be 0 in a very small window; a page is still at least one cell, so the
    // page keys keep moving the cursor.
    const int page = std::max(1, b.rows) * std::max(1, b.columns);
    switch (sym) {
    case XK_Left: case XK_KP_Left: if (!b.previewShown) moveAndStop(-1); return;
    case XK_Right: case XK_KP_Right: if (!b.previewShown) moveAndStop(1); return;
    case XK_Up: case XK_KP_Up: if (!b.previewShown) moveAndStop(-b.columns); return;
    case XK_Down: case XK_KP_Down: if (!b.previewShown) moveAndStop(b.columns); return;
    // While the preview is open the page keys step by one image, and the arrow keys above do
    // nothing.
    case XK_Prior: case XK_KP_Prior: moveAndStop(b.previewShown ? -1 : -page); return;
    case XK_Next: case XK_KP_Next: moveAndStop(b.previewShown ? 1 : page); return;
    case XK_Home: case XK_KP_Home: moveAndStop(-imageBrowseTotal()); return;
    case XK_End: case XK_KP_End: moveAndStop(imageBrowseTotal()); return;
    case XK_Return: case XK_KP_Enter: activate(); return;
    case XK_Delete: run(14); return;
    // Escape closes the preview. Where the host asks for it (the drape
    // program, whose users asked that Escape close its project browser as it
    // closes the program's other windows), with no preview shown it hides
    // the browser.
    case XK_Escape:
        if (b.previewShown) run(99);
        else if (b.escapeHides && gArea) hideShellOfWidget(gArea);
        return;
    case XK_space:
        if (b.previewShown) setPreviewShown(0);
        else if (imageRecordAtPosition(b.cursor) >= 0) setPreviewShown(1);
        return;
    case XK_KP_Equal: if (!b.slideShow && !b.previewShown) startSlideShow(false); return;
    default: break;
    }
    // Without a preview, letters and digits were used up by the name search above. So "f" and "r"
    // get here while the preview is shown, and the punctuation keys in either state.
    switch (c) {
    case '!': {
        // The visible list as a CSV file.
        const std::string path = imageBrowseCsvPath();
        const std::string text = "Saving image file list to " + path + "\n";
        if (gInformationDialog) showMessageBox(gInformationDialog, text.c_str());
        writeImageBrowseCsv(path);
        break;
    }
    case 'f': b.fit = !b.fit; break;
    case 'r': run(12); break;
    case '?': startSlideShow(true); break;
    case '=': startSlideShow(false); break;
    default: break;
    }
}

void startDrag();
void hideTip();

// Serves the icon area and its scroll bar; w tells them apart. On the scroll bar the wheel buttons
// 4 and 5 move the cursor by a page, in the area by one row.
void buttonHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    ImageBrowseState &b = imageBrowse;
    stopTasks();
    const XButtonEvent &e = event->xbutton;
    const int page = std::max(1, b.rows) * std::max(1, b.columns);
    if (w == gScrollBar) {
        if (e.button == 4) moveIconCursor(-page);
        else if (e.button == 5) moveIconCursor(page);
        return;
    }
    if (w != gArea) return;
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (e.button == 4 || e.button == 5) {
        moveIconCursor(e.button == 4 ? -b.columns : b.columns);
        return;
    }
    // The position is worked out from the cell size and the first row, so both are brought up to
    // date before the lookup.
    layoutIconGrid();
    const int position = imagePositionAt(e.x, e.y);
    if (position < 0) return;
    const time_t now = time(nullptr);
    if (position == b.cursor) {
        // The clock counts whole seconds, so a second press after 1.9 seconds may still count, and
        // one after 2 seconds does not. The stored position is cleared, so a third press doesn't
        // activate again.
        if (e.button == 1 && position == gLastPressPosition && now - gLastPressSecond < 2) {
            gLastPressPosition = -1;
            activate();
            return;
        }
    } else {
        // The old frame is removed while b.cursor still points at its cell; after setImageCursor
        // that place would be lost.
        drawIconCursor(0);
        setImageCursor(position);
        drawIconCursor(1);
    }
    gLastPressPosition = position;
    gLastPressSecond = now;
    // Button 3: the preview of the record (drawn again when open).
    if (e.button == 3) {
        gLastPressPosition = -1;
        if (imageRecordAtPosition(position) < 0) return;
        // With the preview open the new record is loaded into it, and if that fails the preview is
        // closed.
        if (b.previewShown && !reloadImagePreview()) setPreviewShown(0);
        else if (!b.previewShown) setPreviewShown(1);
        return;
    }
    // Button 2, or Control with button 1: the image in the paint program,
    // unless the preview is shown.
    if (e.button == 2 || (e.button == 1 && (e.state & ControlMask))) {
        gLastPressPosition = -1;
        if (!b.previewShown) run(64);
        return;
    }
    if (e.button != 1 || imageRecordAtPosition(position) < 0) return;
    // Button 1 on the left half of a record's caption: rename it.
    const int cellX = e.x % std::max(1, b.cellWidth), cellY = e.y % std::max(1, b.cellHeight);
    // The icon takes a square as high as the cell is wide, with the caption below it. In a cell of
    // 100 x 130, a press at y 99 or lower down and x below 50 starts the rename.
    if (cellY >= b.cellWidth - 1 && cellX < b.cellWidth / 2) {
        gLastPressPosition = -1;
        run(46);
        return;
    }
    // Button 1 on a record while folder cells exist: a drag towards them.
    if (!b.folders.empty()) startDrag();
}

// ---- moving by dragging onto a folder cell ----

Cursor gDropCursor = 0, gNoDropCursor = 0;
int gDragCell = -1;

Cursor dragCursor(bool drop) {
    Display *dpy = XtDisplay(gArea);
    // The cursors are made at the first drag and kept for the later ones. The host's drop cursor
    // comes first; a hand from the cursor font replaces it when there is none.
    if (!gDropCursor) {
        gDropCursor = imageBrowseHost.dropCursor ? imageBrowseHost.dropCursor() : 0;
        if (!gDropCursor) gDropCursor = XCreateFontCursor(dpy, XC_hand2);
    }
    if (!gNoDropCursor) gNoDropCursor = XCreateFontCursor(dpy, XC_circle);
    return drop ? gDropCursor : gNoDropCursor;
}

// The folder cell under a point of the icon area; -1 elsewhere.
int folderCellAt(Widget w, int x, int y) {
    // While a button is held the pointer is grabbed and events arrive for points outside the
    // widget. Without the size test, a point past the right or lower edge could be counted as a
    // folder cell.
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    if (x >= int(width) || y >= int(height)) return -1;
    const int position = imagePositionAt(x, y);
    return position >= 0 && position < int(imageBrowse.folders.size()) ? position : -1;
}

void dragHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    ImageBrowseState &b = imageBrowse;
    if (!b.dragging) return;
    if (event->type == MotionNotify) {
        const int x = event->xmotion.x, y = event->xmotion.y;
        // Column and row in one number, as for the tooltip. The pointer's shape is set when this
        // number changes, not at each motion event.
        const int cell = x / std::max(1, b.cellWidth) + 10000 * (y / std::max(1, b.cellHeight));
        if (cell == gDragCell) return;
        gDragCell = cell;
        XDefineCursor(XtDisplay(w), XtWindow(w), dragCursor(folderCellAt(w, x, y) >= 0));
        return;
    }
    // Another button released during the drag does not end it.
    if (event->type != ButtonRelease || event->xbutton.button != 1) return;
    // The drag state, the cursor and the handler are taken back before the ways out below, so a
    // failed or empty drop leaves no drag behind.
    b.dragging = 0;
    gDragCell = -1;
    XUndefineCursor(XtDisplay(w), XtWindow(w));
    XtRemoveEventHandler(w, PointerMotionMask | ButtonReleaseMask, False, dragHandler, nullptr);
    hideTip();
    // Only a release on a folder cell inside the icon area moves the file.
    const int position = folderCellAt(w, event->xbutton.x, event->xbutton.y);
    if (position < 0) return;
    std::string path;
    // A positive result is the number of a message to show, a negative one fails without a
    // message, and 0 means that the file was moved and the view has to follow.
    const int failed = moveImageToFolder(b.current, position, &path);
    if (failed > 0) {
        if (gErrorDialog) showMessageBox(gErrorDialog, imageBrowseMessage(failed).c_str());
        return;
    }
    if (failed < 0) return;
    updateIconScroll();
    redrawIconView();
    updateBrowserTitle();
}

// The handler is installed for the length of one drag and removed at the release. The dragging
// flag keeps a second press from adding it twice.
void startDrag() {
    ImageBrowseState &b = imageBrowse;
    if (b.dragging || !gArea) return;
    b.dragging = 1;
    gDragCell = -1;
    XtAddEventHandler(gArea, PointerMotionMask | ButtonReleaseMask, False, dragHandler, nullptr);
}

// ---- tooltip ----

void hideTip() {
    // gTipShown says that the icon area's tip is up. Without that test a tip shown by another part
    // of the program in the same shell would be closed.
    if (gTipShown && tipShell) XtPopdown(tipShell);
    gTipShown = false;
}

std::string tipText() {
    const ImageBrowseState &b = imageBrowse;
    if (gTipCell < 0) return std::string();
    // Takes gTipCell apart again: 20003 is column 3, row 2. A column past the last full one is
    // refused, since its position would belong to the next row.
    const int column = gTipCell % 10000, row = gTipCell / 10000;
    if (column >= b.columns) return std::string();
    const int position = column + (b.firstRow + row) * b.columns;
    if (position >= imageBrowseTotal()) return std::string();
    // During a drag the tip describes the file being moved, whatever cell is under the pointer.
    if (b.dragging) return imageDragText(b.current);
    if (position < int(b.folders.size())) return imageFolderTooltip(b.listedFolder, b.folders[size_t(position)].name);
    return imageRecordTooltip(imageRecordAtPosition(position));
}

void showTip() {
    if (!tipShell || !tipLabel || !gArea) return;
    const std::string text = tipText();
    if (text.empty()) return;
    setLabelText(tipLabel, text.c_str());
    // The shell is realized before the label is asked for its preferred size, so that the size is
    // known before the tip is placed.
    XtRealizeWidget(tipShell);
    XtWidgetGeometry preferred{};
    XtQueryGeometry(tipLabel, nullptr, &preferred);
    const int w = preferred.width + 6, h = preferred.height + 6;
    XtVaSetValues(tipLabel, XmNwidth, preferred.width, XmNheight, preferred.height, nullptr);
    Screen *screen = XtScreen(gArea);
    // The tip stands 20 pixels right of the pointer, or left of it if it would leave the screen.
    // With a width of 1920, the pointer at 1850 and a tip 200 wide, 2070 is too far, so x becomes
    // 1610.
    int x = gTipX + 20, y = gTipY;
    if (y + h > HeightOfScreen(screen) - 5) y = HeightOfScreen(screen) - h - 5;
    if (x + w > WidthOfScreen(screen)) x = gTipX - w - 40;
    XtVaSetValues(tipShell, XmNx, std::max(0, x), XmNy, std::max(0, y), XmNwidth, w, XmNheight, h, nullptr);
    XtPopup(tipShell, XtGrabNone);
    gTipShown = true;
}

void tipTimer(XtPointer, XtIntervalId *) {
    // The timer sets itself again first, so no early return below can end it. It ticks once a
    // second for as long as the program runs.
    XtAppAddTimeOut(app(), 1000, tipTimer, nullptr);
    const ImageBrowseState &b = imageBrowse;
    const time_t now = time(nullptr);
    // Scrolling puts another cell under a pointer that hasn't moved. The wait starts again, so the
    // old cell's tip doesn't stay up.
    if (gTipInside && gTipFirstRow != b.firstRow) {
        gTipFirstRow = b.firstRow;
        gTipSince = now;
        hideTip();
        return;
    }
    if (!gTipInside) return;
    if (gTipShown) {
        if (now - gTipSince >= 20) hideTip();
        return;
    }
    const long rested = long(now - gTipSince);
    // The tip comes after 2 full seconds of rest and goes at 20. From then on the range is passed,
    // so it isn't shown again until the pointer enters another cell or the view scrolls.
    if (rested > 1 && rested < 20) showTip();
}

void pointerHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    const ImageBrowseState &b = imageBrowse;
    if (event->type == LeaveNotify) {
        gTipInside = false;
        hideTip();
        return;
    }
    if (event->type == EnterNotify) {
        gTipInside = true;
        return;
    }
    if (event->type != MotionNotify) return;
    gTipInside = true;
    gTipX = event->xmotion.x_root;
    gTipY = event->xmotion.y_root;
    const int cell = event->xmotion.x / std::max(1, b.cellWidth) + 10000 * (event->xmotion.y / std::max(1, b.cellHeight));
    // Movement within a cell keeps the waiting time and the tip; a new cell starts both afresh.
    if (cell != gTipCell) {
        gTipCell = cell;
        gTipSince = time(nullptr);
        gTipFirstRow = b.firstRow;
        hideTip();
    }
}

// ---- the scroll bar ----

void scrollBarCB(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    ImageBrowseState &b = imageBrowse;
    // Catches up on the set-up that a listing may have left open while the area wasn't viewable.
    if (gScrollAfterListing) {
        gScrollAfterListing = false;
        updateIconScroll();
    }
    if (cb && cb->reason == XmCR_DRAG) {
        gScrollDrag = true;
        b.firstRow = cb->value;
        redrawIconView();
        return;
    }
    // The drag has already drawn the view at this value, so its closing event just stores the row
    // and saves a redraw.
    if (cb && cb->reason == XmCR_VALUE_CHANGED && gScrollDrag) {
        gScrollDrag = false;
        b.firstRow = cb->value;
        return;
    }
    if (cb) b.firstRow = cb->value;
    redrawIconView();
}

// The bar may not exist at the first call. gScrollFetched is set once it is found, so commands 0
// and 33 can try again until then.
void fetchScrollBar() {
    if (gScrollFetched || !gArea) return;
    gScrollBar = takeBrowseScrollBar(gArea, "imageGridBar", scrollBarCB, buttonHandler);
    gScrollFetched = gScrollBar != nullptr;
}

void fillFolderDrop() {
    if (!gFolderDrop) return;
    char *folders[20] = {};
    const int length = imageBrowseHost.recentListLength ? imageBrowseHost.recentListLength() : 20;
    int count = 0;
    // The length is clamped to the 20 places of the array, whatever the host answers.
    if (!imageBrowse.subtitle.empty() && getRecentFiles(nullptr, nullptr, folders, imageBrowse.subtitle.c_str(),
                                                        std::clamp(length, 1, 20)) > 0) {
        XmString items[20];
        for (int i = 0; i < 20 && folders[i]; ++i) items[count++] = XmStringCreateLocalized(folders[i]);
        if (count > 0) XtVaSetValues(gFolderDrop, XmNitems, items, XmNitemCount, count, XmNvisibleItemCount, count, nullptr);
        // Motif copies the items it is given, so the strings made here are freed at once. The
        // folder names are freed at the end, on both ways through.
        for (int i = 0; i < count; ++i) XmStringFree(items[i]);
        setupDropDownPositionCB(gFolderDrop, nullptr, nullptr);
    }
    // No recent folders: no items (none left from an earlier purpose).
    if (count == 0) XtVaSetValues(gFolderDrop, XmNitems, nullptr, XmNitemCount, 0, nullptr);
    for (char *f : folders) std::free(f);
}

void displayChanged() {
    if (imageBrowseHost.displayChanged) imageBrowseHost.displayChanged(imageBrowse.display);
}

void flip(int bit) {
    // The host hears of the change even when the area can't be drawn yet. A caption line that
    // comes or goes can change the cell height, so the scroll range is worked out again before the
    // redraw.
    imageBrowse.display ^= bit;
    displayChanged();
    if (areaViewable()) {
        updateIconScroll();
        redrawIconView();
    }
}

// Stores the widget and shows the present setting on it without running its callback.
void registerToggle(Widget &slot, Widget w, bool on) {
    slot = w;
    setToggle(w, on);
}

}  // namespace

// ---- the icon view's passes ----

void layoutIconGrid() {
    if (!gArea) return;
    Dimension w = 0, h = 0;
    XtVaGetValues(gArea, XmNwidth, &w, XmNheight, &h, nullptr);
    layoutImageGrid(int(w), int(h), getImageIconSize(), browseCaptionLineHeight());
    // The scroll bar is the source of the first row: b.firstRow is overwritten here at each
    // layout. Code that wants another first row has to set the bar. Without a bar the view starts
    // at row 0.
    int value = 0;
    if (gScrollBar) XtVaGetValues(gScrollBar, XmNvalue, &value, nullptr);
    imageBrowse.firstRow = value;
}

void updateIconScroll() {
    ImageBrowseState &b = imageBrowse;
    if (!areaViewable() || !gScrollBar) return;
    const int columnsBefore = b.columns;
    // Value 0 and slider 1 fit any range, so the bar stays consistent while its limits change. The
    // real value is set below, and the next layout reads it back into b.firstRow.
    XtVaSetValues(gScrollBar, XmNvalue, 0, XmNsliderSize, 1, nullptr);
    layoutIconGrid();
    const ImageScroll s = updateImageScrollState();
    manageWidget(gScrollBar, s.managed);
    if (imageBrowseTotal() == 0) return;
    XtVaSetValues(gScrollBar, XmNminimum, 0, XmNmaximum, s.maximum, XmNsliderSize, s.slider, XmNvalue, s.value,
                  XmNincrement, 1, XmNpageIncrement, s.page, nullptr);
    // Showing the bar can make the area narrower. Fewer columns put the records into other cells,
    // so the whole view is drawn again.
    if (b.columns < columnsBefore) redrawIconView();
}

void redrawIconView() {
    ImageBrowseState &b = imageBrowse;
    if (!areaViewable()) return;
    // A redraw also asks for an icon pass, which makes the missing icons of the cells now in view
    // and draws them when ready.
    startIconPass();
    initBrowserColours();
    layoutIconGrid();
    // The loops run one past the full rows and columns, so the partly visible cells at the edges
    // are drawn as well.
    for (int r = 0; r <= b.rows; ++r)
        for (int c = 0; c <= b.columns; ++c) drawCellAt(c, r);
    // The cursor comes last: its frame reaches one pixel into the neighbouring cells and would be
    // painted over by them.
    drawIconCursor(1);
    b.lastColumns = b.columns;
    const bool anyFolders = !b.folders.empty();
    // While sub-folders are included the toggle stays usable even with no folder cells; otherwise
    // the option could not be switched off.
    if (gIncludeToggle) XtSetSensitive(gIncludeToggle, b.includeSubFolders || anyFolders);
    if (gCountsToggle) XtSetSensitive(gCountsToggle, anyFolders);
}

// The icon pass calls this for a finished record. It looks through the visible cells, so a record
// scrolled away or filtered out draws nothing.
void redrawRecordCells(int record) {
    const ImageBrowseState &b = imageBrowse;
    if (!areaViewable()) return;
    for (int r = 0; r < b.rows; ++r)
        for (int c = 0; c < b.columns; ++c)
            if (imageRecordAtPosition(c + (b.firstRow + r) * b.columns) == record) drawCellAt(c, r);
    drawIconCursor(1);
}

static void exposeIconView(const XExposeEvent *e) {
    const ImageBrowseState &b = imageBrowse;
    layoutIconGrid();
    // Without an exposure event, or when the column count changed since the last full redraw, the
    // cells have other contents and all are drawn. Otherwise the exposed part is enough.
    if (!e || b.columns != b.lastColumns) {
        redrawIconView();
        return;
    }
    initBrowserColours();
    // Takes the cells the exposed rectangle touches. With cells 100 wide, x 150 and width 100 give
    // columns 1 and 2.
    for (int r = e->y / b.cellHeight; r <= (e->y + e->height) / b.cellHeight && r <= b.rows; ++r)
        for (int c = e->x / b.cellWidth; c <= (e->x + e->width) / b.cellWidth && c <= b.columns; ++c) drawCellAt(c, r);
    drawIconCursor(1);
}

// on = 1 draws the cell in its cursor look with a red frame, on = 0 in its plain look with a grey
// one. It works on b.cursor, so the old cell must be drawn with 0 before b.cursor changes.
void drawIconCursor(int on) {
    const ImageBrowseState &b = imageBrowse;
    if (!areaViewable() || b.cursor >= imageBrowseTotal() || !imageCursorVisible(b.cursor)) return;
    // With 5 columns and first row 2, cursor 17 is in column 2 and in row 17 / 5 - 2 = 1 of the
    // window.
    const int column = b.cursor % b.columns, row = b.cursor / b.columns - b.firstRow;
    const int x = column * b.cellWidth, y = row * b.cellHeight;
    if (b.cursor >= int(b.folders.size())) {
        const int record = imageRecordAtPosition(b.cursor);
        drawImageIconCell(XtWindow(gArea), record >= 0 ? &b.records[size_t(record)] : nullptr, x, y, b.cellWidth,
                          b.cellHeight, b.display | (on ? kImageCursorCell : 0));
    }
    Display *dpy = XtDisplay(gArea);
    GC gc = XCreateGC(dpy, XtWindow(gArea), 0, nullptr);
    XSetForeground(dpy, gc, on ? pixelOfRGB(255, 0, 0) : pixelOfRGB(128, 128, 128));
    XDrawRectangle(dpy, XtWindow(gArea), gc, x, y, unsigned(b.cellWidth - 1), unsigned(b.cellHeight - 1));
    // The second rectangle lies one pixel outside the cell, which makes the frame two pixels
    // thick.
    XDrawRectangle(dpy, XtWindow(gArea), gc, x - 1, y - 1, unsigned(b.cellWidth + 1), unsigned(b.cellHeight + 1));
    XFreeGC(dpy, gc);
}

void moveIconCursor(int delta) {
    ImageBrowseState &b = imageBrowse;
    const int target = imageCursorTarget(delta);
    if (target < 0) return;
    drawIconCursor(0);
    const int before = b.current;
    setImageCursor(target);
    // Without a preview the grid follows the cursor, scrolling when the new cell is out of view.
    // With the preview open the grid is left alone and the preview loads the new record; if that
    // fails it is closed.
    if (!b.previewShown) {
        if (!imageCursorVisible(b.cursor)) {
            updateIconScroll();
            redrawIconView();
        } else {
            drawIconCursor(1);
        }
        return;
    }
    if (b.current != before && !reloadImagePreview()) run(99);
}

// ---- the list view ----

namespace {

bool listShown() { return gListGrid && XtIsManaged(gListGrid) && XtIsRealized(gListGrid); }

// iconSortKey is left alone, so the icon view can return to its own order after the list has
// sorted by its columns.
void resetListSort() {
    ImageBrowseState &b = imageBrowse;
    b.sortKey = 0;
    b.listColumn = 0;
    b.reverse = 0;
    gListSelected = -1;
}

Pixel colourPixel(const char *hex) {
    // White is the colour for a null or a text without "#". The six hex digits are read as one
    // number and split into red, green and blue.
    unsigned v = 0xFFFFFF;
    if (hex && hex[0] == '#') v = unsigned(std::strtoul(hex + 1, nullptr, 16));
    return pixelOfRGB(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF));
}

void drawListIcon() {
    if (!gListIconWindow || !XtIsRealized(gListIconWindow)) return;
    ImageBrowseState &b = imageBrowse;
    Display *dpy = XtDisplay(gListIconWindow);
    Window win = XtWindow(gListIconWindow);
    XClearWindow(dpy, win);
    if (gListSelected < 0 || gListSelected >= int(b.records.size())) return;
    initBrowserColours();
    const int edge = getImageIconSize();
    // Of the display flags only the repeat setting is passed on. The cell is as high as it is
    // wide, so there is just the icon square.
    drawImageIconCell(win, &b.records[size_t(gListSelected)], 0, 0, edge, edge, b.display & kImageRepeat);
    XFlush(dpy);
}

void listIconExposed(Widget, XtPointer, XEvent *event, Boolean *) {
    // Exposures come in series; the icon is drawn once, after the last one.
    if (event->type == Expose && event->xexpose.count == 0) drawListIcon();
}

// List command 5: the row's record becomes current and selected, its icon
// made when missing, and shown in the list icon window.
void selectListRow(int row) {
    ImageBrowseState &b = imageBrowse;
    if (row < 0 || row >= int(gListRows.size())) return;
    const int record = gListRows[size_t(row)];
    b.current = record;
    // The list shows no folder cells but has the records in display order, so row 4 with 3 folders
    // is position 7. Commands that work on b.cursor are thus right in both views.
    b.cursor = int(b.folders.size()) + row;
    gListSelected = record;
    BrowseImageRecord &r = b.records[size_t(record)];
    // A file already marked as unreadable isn't tried again each time its row is selected.
    if (imageIconMissing(r) && r.iconType != kStatusUnreadable) makeImageBrowseIcon(record, 0);
    drawListIcon();
}

int listRowOf(int record) {
    for (size_t i = 0; i < gListRows.size(); ++i)
        if (gListRows[i] == record) return int(i);
    return -1;
}

void fillList() {
    ImageBrowseState &b = imageBrowse;
    if (!gListGrid) return;
    // The order is settled before the text is made. gListRows is taken from the same fill as the
    // text, since it turns a row into a record for the clicks and keys that follow.
    sortImagePositionMap();
    const ImageListFill fill = makeImageListFill();
    gListRows = fill.rowRecords;
    const int columns = imageListColumnCount();
    // Widths and alignments first: the fill widens a column whose texts
    // are longer.
    XmLGridSetSimpleWidths(gListGrid, imageListWidths());
    for (int c = 0; c < columns; ++c) XmLGridSetColumnAlignment(gListGrid, c, c, imageListAlignment(c));
    XmLGridSetHeadedStrings(gListGrid, fill.text.c_str());
    initBrowserColours();
    for (size_t row = 0; row < fill.rowClasses.size(); ++row)
        XmLGridSetCellBackground(gListGrid, int(row), -1, colourPixel(imageListRowColour(fill.rowClasses[row])));
    // The column count drops from 12 to 11 without sub-folders, so a remembered column 11 becomes
    // 10. Row -1 is the heading, where the sorted column is coloured.
    b.listColumn = std::clamp(b.listColumn, 0, columns - 1);
    XmLGridSetCellBackground(gListGrid, -1, b.listColumn, colourPixel(kImageListSortedColour));
    showSortDirection();
    updateBrowserTitle();
    if (gListRows.empty()) {
        gListSelected = -1;
        b.cursor = 0;
        drawListIcon();
        return;
    }
    // The selected record is found again in the new order; if it is gone, the first row takes its
    // place. selectListRow then brings the cursor, the current record and the icon into step.
    int row = listRowOf(gListSelected);
    if (row < 0) row = 0;
    XmLGridSelectRow(gListGrid, row);
    XmLGridFocusRow(gListGrid, row);
    selectListRow(row);
}

void loadSelectedRows() {
    ImageBrowseState &b = imageBrowse;
    if (!gListGrid) return;
    for (int row : XmLGridSelectedRows(gListGrid)) {
        // The grid's selection is checked against the rows of the last fill, and a row beyond them
        // is passed over.
        if (row >= int(gListRows.size())) continue;
        const std::string path = imageRecordPath(gListRows[size_t(row)]);
        if (imageBrowseDebug()) {
            std::printf("browse image load: %s\n", path.c_str());
            std::fflush(stdout);
        }
        if (b.loadHook) b.loadHook(path.c_str());
    }
}

void listSelected(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmLGridCallbackStruct *>(call);
    ImageBrowseState &b = imageBrowse;
    if (!cb) return;
    // A click on a heading changes the sort column and keeps the direction. The direction is
    // flipped by commands 3 and 6.
    if (XmLGridIsHeading(cb)) {
        // A heading sorts by its column; the list is filled again.
        b.sortKey = imageListColumnKey(cb->column, imageListSubFolders());
        b.listColumn = cb->column;
        fillList();
        return;
    }
    // Control and Shift add to the selection: the current record is the
    // row clicked, the others stay selected.
    selectListRow(cb->row);
}

// The delay lets the grid finish with the button press before the preview opens.
void previewLater(XtPointer, XtIntervalId *) { browseIGCB(gListGrid, const_cast<char *>("7"), nullptr); }

void listButton(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != Button3 || !gListGrid) return;
    // Button 3 on a row selects it first, then the preview opens.
    if (w != gListIconWindow) {
        const int row = XmLGridRowAtEvent(gListGrid, event);
        if (row >= 0) {
            XmLGridSelectRow(gListGrid, row);
            XmLGridFocusRow(gListGrid, row);
            selectListRow(row);
        }
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(gListGrid), 100, previewLater, nullptr);
}

void listKeys(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress) return;
    char text[8] = {};
    KeySym sym = 0;
    const int length = XLookupString(&event->xkey, text, 1, &sym, nullptr);
    switch (sym) {
    case XK_Return: case XK_KP_Enter: browseIGCB(gListGrid, const_cast<char *>("4"), nullptr); return;
    case XK_Delete:
        // Only a row's image: the list shows no folder cells to delete.
        if (gListSelected < 0 || imageRecordAtPosition(imageBrowse.cursor) != gListSelected) beep();
        else run(14);
        return;
    case XK_Escape:
        if (imageBrowse.previewShown) run(99);
        else if (imageBrowse.escapeHides && gArea) hideShellOfWidget(gArea);
        return;
    default: break;
    }
    if (length == 1 && text[0] == '!') {
        const std::string path = imageBrowseCsvPath();
        const std::string info = "Saving image file list to " + path + "\n";
        if (gInformationDialog) showMessageBox(gInformationDialog, info.c_str());
        writeImageBrowseCsv(path);
    }
}

// The icon view's own widgets: shown in icon view only.
void showViewWidgets() {
    const ImageBrowseState &b = imageBrowse;
    for (Widget w : {gNameToggle, gSizeToggle, gDateToggle, gSortMenu, gVectorToggle})
        if (w) manageWidget(w, !b.listView);
    for (Widget w : {gFileSizeToggle, gExtensionToggle})
        if (w) manageWidget(w, !b.listView && gModeWidgets);
    showSubFolderWidgets();
    if (gListGrid) manageWidget(XtParent(gListGrid), b.listView);
    // An icon window in the same holder as the grid comes and goes with that holder. One with
    // another parent is switched here.
    if (gListIconWindow && XtParent(gListIconWindow) != (gListGrid ? XtParent(gListGrid) : nullptr))
        manageWidget(gListIconWindow, b.listView);
    if (gArea) manageWidget(XtParent(gArea), !b.listView);
}

}  // namespace

// The list view's commands. Command 0 must hand over the grid before the others can do anything
// with it, and command 1 enters the list view with a new listing.
void browseIGCB(Widget w, XtPointer client, XtPointer) {
    ImageBrowseState &b = imageBrowse;
    const int n = imageBrowseCommandNumber(static_cast<const char *>(client));
    switch (n) {
    case 0:
        gListGrid = w;
        if (w) {
            XmLGridSetListMode(w);
            XmLGridSetMultipleSelection(w, true);
        }
        break;
    case 1:
        if (!gListGrid) break;
        // Command 1 runs at each switch to the list; the flag keeps the handlers from being added
        // again.
        if (!gListHandlers) {
            gListHandlers = true;
            XmLGridEnableWheel(gListGrid);
            XmLGridAddSelectCallback(gListGrid, listSelected, nullptr);
            XmLGridAddKeyHandler(gListGrid, listKeys, nullptr);
            XmLGridAddEventHandler(gListGrid, ButtonPressMask, listButton, nullptr);
        }
        // The folder is listed again; the list starts sorted by name.
        resetListSort();
        listFolder();
        // listFolder fills the list itself when it is on the screen, so this fill is for the case
        // where it isn't.
        if (!listShown()) fillList();
        break;
    case 2: fillList(); break;
    case 3:
    case 6:
        // The reverse flag flipped: the list forgets its selection and is
        // filled again, the icon view sorts again.
        b.reverse = !b.reverse;
        if (b.listView) {
            gListSelected = -1;
            fillList();
        } else {
            // "0" means sort again with the present key. Another number would take a key from a
            // menu entry and clear the reverse flag just flipped.
            sortICB(gArea, const_cast<char *>("0"), nullptr);
        }
        break;
    case 4: loadSelectedRows(); break;
    case 5:
        // The focused row goes first and the selected row stands in for it; a negative row is
        // ignored by selectListRow.
        if (gListGrid) selectListRow(XmLGridFocusedRow(gListGrid) >= 0 ? XmLGridFocusedRow(gListGrid)
                                                                       : XmLGridSelectedRow(gListGrid));
        break;
    case 7:
        // The preview of the selected record.
        if (gListSelected < 0) {
            beep();
            break;
        }
        b.current = gListSelected;
        setPreviewShown(1);
        updateBrowserTitle();
        break;
    default: break;
    }
}

void updateBrowserTitle() {
    const std::string title = imageBrowseTitleText();
    if (!title.empty() && gArea) setDialogTitle(gArea, title.c_str());
    if (imageBrowse.previewShown) updatePreviewTitle();
    // The drop-down's field always gets the folder really listed, which replaces a path typed
    // there.
    if (gFolderDrop) {
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        if (text) XmTextFieldSetString(text, const_cast<char *>(imageBrowse.listedFolder.c_str()));
    }
}

// ---- accessors with widgets ----

void setImageBrowseMessageWidgets(Widget error, Widget question, Widget information) {
    gErrorDialog = error;
    gQuestionDialog = question;
    gInformationDialog = information;
}

Widget imageBrowseArea() { return gArea; }
Widget imageBrowseSearchField() { return gSearchField; }

void showImageBrowseModeWidgets(int flag) {
    // The flag is remembered, so a later switch from list to icon view doesn't bring back toggles
    // this program hides.
    gModeWidgets = flag != 0;
    for (Widget w : {gExtensionToggle, gFileSizeToggle, gCountsToggle})
        if (w) manageWidget(w, flag);
}

void setImageBrowseRepeat(int flag) {
    if (flag) imageBrowse.display |= kImageRepeat;
    else imageBrowse.display &= ~kImageRepeat;
    setToggle(gRepeatToggle, flag);
}

void setImageBrowseFormatFilter(int n) {
    imageBrowse.formatFilter = n;
    if (!gFormatMenu) return;
    // The menu skips loaders without a label: its entry is the one that
    // carries the format, not the n-th.
    Widget menu = nullptr;
    XtVaGetValues(gFormatMenu, XmNsubMenuId, &menu, nullptr);
    WidgetList kids = nullptr;
    Cardinal count = 0;
    if (menu) XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) {
        XtPointer data = nullptr;
        XtVaGetValues(kids[i], XmNuserData, &data, nullptr);
        // The entry's user data holds the format number. If no entry carries it, the menu goes to
        // its first entry, which is the one for all formats, while the filter keeps n.
        if (int(intptr_t(data)) == n) {
            setOptionMenuIndex(gFormatMenu, int(i));
            return;
        }
    }
    setOptionMenuIndex(gFormatMenu, 0);
}

void reloadCurrentBrowseIcon() {
    ImageBrowseState &b = imageBrowse;
    if (imageRecordAtPosition(b.cursor) < 0) return;
    reloadImageBrowseIcon(b.current);
    drawIconCursor(1);
}

void setupDropDownPositionCB(Widget w, XtPointer, XtPointer) {
    if (!w) return;
    Widget list = nullptr;
    XtVaGetValues(w, XmNlist, &list, nullptr);
    if (!list) return;
    Dimension dw = 0, lw = 0;
    XtVaGetValues(w, XmNwidth, &dw, nullptr);
    XtVaGetValues(list, XmNwidth, &lw, nullptr);
    // The list's shell lines up with the drop-down's right edge.
    Widget shell = XtParent(list);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell && XtIsRealized(w)) {
        Position rx = 0, ry = 0;
        // A drop-down 300 wide with a list of 200 moves the list 100 to the right. A list wider
        // than the drop-down starts at its left edge. The y place isn't touched.
        XtTranslateCoords(w, Position(std::max(0, int(dw) - int(lw))), 0, &rx, &ry);
        XtVaSetValues(shell, XmNx, rx, nullptr);
    }
}

// ---- sort and filter ----

namespace {

// The index of a menu entry among its menu's children.
int entryIndex(Widget entry) {
    // Commands use this index as a value, such as the sort key, so the order of the entries in a
    // menu is part of its meaning. An unknown entry counts as 0.
    if (!entry || !XtParent(entry)) return 0;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(XtParent(entry), XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (kids[i] == entry) return int(i);
    return 0;
}

// The rule (0 .. 3) whose option menu posts the menu of `entry`, or -1.
int ruleOfEntry(Widget entry, int slot) {
    // The rules share one callback, so the rule is found from the menu the entry sits in. The slot
    // is 0 for the attribute menus and 1 for the relation menus.
    Widget menu = entry ? XtParent(entry) : nullptr;
    for (int rule = 0; rule < 4; ++rule) {
        Widget option = gRuleWidgets[rule * 3 + slot];
        if (!option) continue;
        Widget sub = nullptr;
        XtVaGetValues(option, XmNsubMenuId, &sub, nullptr);
        if (sub == menu) return rule;
    }
    return -1;
}

void showSortDirection() {
    const ImageBrowseState &b = imageBrowse;
    if (gSortDirection)
        setButtonIcon(gSortDirection,
                      imageSortDirectionIcon(b.listView != 0, b.listView ? b.listColumn : b.sortKey, b.reverse != 0), 0,
                      0);
}

// The cursor on the display position of the current record.
void cursorOnCurrent() {
    // After a sort the record has another place, and the cursor follows it there. If the filter
    // hides the record, the cursor stays where it is, limited to the last cell.
    ImageBrowseState &b = imageBrowse;
    for (int k = 0; k < b.visibleCount; ++k)
        if (b.positionMap[size_t(k)] == b.current) {
            b.cursor = int(b.folders.size()) + k;
            return;
        }
    b.cursor = std::min(b.cursor, std::max(0, imageBrowseTotal() - 1));
}

void redrawAll() {
    if (!areaViewable()) return;
    updateIconScroll();
    redrawIconView();
}

void applyFilter() {
    ImageBrowseState &b = imageBrowse;
    if (gFilterText) {
        // The text field returns a copy that has to be freed here; XtFree accepts null.
        char *text = XmTextFieldGetString(gFilterText);
        b.filterText = text ? text : "";
        XtFree(text);
    }
    sortImagePositionMap();
    // The filter can hide the file under the cursor, so the cursor returns to the first cell and
    // the current record becomes the first in the new order.
    b.cursor = 0;
    b.current = b.positionMap.empty() ? 0 : b.positionMap[0];
    if (!b.folders.empty()) b.cursor = 0;
    updateBrowserTitle();
    if (b.listView) fillList();
    else redrawAll();
}

void filterPanelFollows() {
    const bool on = imageBrowse.filterFlag != 0;
    setToggle(gFilterToggle, on);
    if (!gFilterPanel) return;
    // The panel stays in the window's layout; its rows show with the filter.
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(gFilterPanel, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    // The panel's children are switched and not the panel itself, so it keeps its place.
    for (Cardinal i = 0; i < count; ++i) manageWidget(kids[i], on);
}

}  // namespace

void sortICB(Widget w, XtPointer client, XtPointer) {
    ImageBrowseState &b = imageBrowse;
    const int n = imageBrowseCommandNumber(static_cast<const char *>(client));
    if (n < 0) return;
    if (n != 0) {
        // A key chosen from the menu starts in its natural order, hence the cleared reverse flag.
        // Command 0 leaves key and direction as they are.
        b.iconSortKey = std::clamp(entryIndex(w), 0, kImageSortKeys - 1);
        b.reverse = 0;
    }
    // In list view the sort key belongs to the chosen column. The menu's key is kept in
    // iconSortKey until the icon view is back.
    if (!b.listView) b.sortKey = b.iconSortKey;
    showSortDirection();
    sortImagePositionMap();
    cursorOnCurrent();
    if (b.listView) {
        // The current record stays selected through the sort; fillList looks up its new row.
        gListSelected = b.current;
        fillList();
    } else {
        redrawAll();
    }
}

void filterICB(Widget w, XtPointer client, XtPointer) {
    ImageBrowseState &b = imageBrowse;
    const int n = imageBrowseCommandNumber(static_cast<const char *>(client));
    switch (n) {
    case 0:
        // A widget beyond the twelfth is ignored, as the array holds 4 rules of 3 widgets.
        if (gRuleWidgetCount < 12) gRuleWidgets[gRuleWidgetCount++] = w;
        break;
    case 2:
        b.filterFlag = !b.filterFlag;
        filterPanelFollows();
        if (b.filterFlag && gFilterText && XtIsRealized(gFilterText)) XmProcessTraversal(gFilterText, XmTRAVERSE_CURRENT);
        // Turned on, the filter is applied by its apply command (3). Mend:
        // turned off, the list follows at once; without it the files the
        // filter hid would stay hidden with the filter off.
        if (!b.filterFlag) applyFilter();
        break;
    case 3: applyFilter(); break;
    case 4: {
        const int rule = ruleOfEntry(w, 0);
        if (rule < 0) break;
        // The menu's first entry means that the rule is off, so its value field is made
        // insensitive below. The new rule takes effect when command 3 applies the filter.
        b.rules[rule].attribute = std::clamp(entryIndex(w), 0, 5);
        if (Widget value = gRuleWidgets[rule * 3 + 2]) XtSetSensitive(value, b.rules[rule].attribute > 0);
        break;
    }
    case 5: {
        const int rule = ruleOfEntry(w, 1);
        if (rule >= 0) b.rules[rule].relation = std::clamp(entryIndex(w), 0, 2);
        break;
    }
    case 6: filterPanelFollows(); break;
    case 7:
        // The field may belong to any rule, so it is looked for among the value fields. The number
        // is kept between 1 and filterMax.
        for (int rule = 0; rule < 4; ++rule)
            if (w && gRuleWidgets[rule * 3 + 2] == w) b.rules[rule].value = getIntField(w, 1, b.filterMax);
        break;
    case 8:
        // The walk goes up to the shell without stopping at a match, so the outermost widget of
        // that name becomes the panel.
        gFilterText = w;
        // The panel that holds the filter's widgets follows the filter flag.
        for (Widget p = w ? XtParent(w) : nullptr; p && !XtIsShell(p); p = XtParent(p))
            if (!std::strcmp(XtName(p), "imageFilterHolder")) gFilterPanel = p;
        break;
    case 9:
        gFilterToggle = w;
        setToggle(w, b.filterFlag != 0);
        break;
    case 10: {
        // The format menu: "all formats", then one entry per loader.
        if (!w) break;
        for (const ImageFormatMenuEntry &e : imageFormatMenuEntries(returnLoaderFunctions(-1, nullptr))) {
            XmString text = XmStringCreateLocalized(const_cast<char *>(e.label.c_str()));
            Widget button = XtVaCreateManagedWidget("formatEntry", xmPushButtonWidgetClass, w, XmNlabelString, text,
                                                    XmNuserData, XtPointer(intptr_t(e.format)), nullptr);
            XmStringFree(text);
            // The loader's logo beside its label, when the icon set has it.
            if (!e.logo.empty() && access(iconPathOfImage(e.logo.c_str()), R_OK) == 0)
                setButtonIcon(button, e.logo.c_str(), 0, 1);
            // Xt keeps the pointer and not a copy of the text, so it has to be a string that lives
            // on, such as this literal.
            XtAddCallback(button, XmNactivateCallback, filterICB, const_cast<char *>("11"));
        }
        break;
    }
    case 11: {
        XtPointer data = nullptr;
        if (w) XtVaGetValues(w, XmNuserData, &data, nullptr);
        // Just the choice is stored here, as with the colour choice; the view changes when the
        // filter is applied.
        b.formatFilter = int(intptr_t(data));
        break;
    }
    case 12: b.colourChoice = std::clamp(entryIndex(w), 0, 4); break;
    default: break;
    }
}

// ---- the Wc callback ----

void imageBrowseCommand(Widget w, XtPointer client, XtPointer call) {
    // The entry point for the widgets' callbacks, the keys and the other commands. The text gives
    // the number; one that can't be used as a command is negative and ignored.
    const int n = imageBrowseCommandNumber(static_cast<const char *>(client));
    if (n < 0) return;
    ImageBrowseState &b = imageBrowse;
    // The set-up comes before any command is carried out, so it doesn't matter which one the
    // window sends first.
    if (!b.initialised) {
        initImageBrowse();
        b.history.clear();
        initBrowseIO();
        registerBrowseIconProgress(showImageBrowseProgress);
    }
    switch (n) {
    case 0:
        if (b.previewShown) setPreviewShown(0);
        // The list's holder (grid and icon window) shows in list view only.
        showViewWidgets();
        fetchScrollBar();
        break;
    case 1: break;  // the scroll bar's own callbacks (fetched with command 0)
    case 2:
        updateIconScroll();
        break;
    case 3:
        if (gScrollBar) XtVaGetValues(gScrollBar, XmNvalue, &b.firstRow, nullptr);
        break;
    case 5: clearIconCache(0); break;
    case 7:
        if (b.listView) browseIGCB(w, const_cast<char *>("4"), call);
        else activate();
        break;
    case 8:
    case 9: {
        char *text = gSearchField ? XmTextFieldGetString(gSearchField) : nullptr;
        // The result is a display position, not a record. The list turns it into a row, the icon
        // view puts the cursor on it.
        const int p = imageSearchName(text ? text : "", n == 8);
        XtFree(text);
        if (p < 0) {
            beep();
            break;
        }
        if (b.listView) {
            // In the list the hit's row is selected and focused.
            const int row = listRowOf(imageRecordAtPosition(p));
            if (row < 0 || !gListGrid) break;
            XmLGridSelectRow(gListGrid, row);
            XmLGridFocusRow(gListGrid, row);
            selectListRow(row);
            break;
        }
        drawIconCursor(0);
        setImageCursor(p);
        updateIconScroll();
        redrawIconView();
        break;
    }
    case 11: redrawPreview(); break;
    case 12:
        b.display ^= kImageRepeat;
        displayChanged();
        if (b.previewShown) redrawPreview();
        break;
    case 64: {
        // The paint program on the cursor's image; the browser waits for it.
        const int record = imageRecordAtPosition(b.cursor);
        if (record >= 0) openImageInPaintProgram(imageRecordPath(record));
        break;
    }
    case 14: {
        // Delete: an empty folder at once, a file after the question.
        const int folders = int(b.folders.size());
        if (b.cursor < folders) {
            const std::string name = b.folders[size_t(b.cursor)].name;
            const int failed = deleteImageBrowseFolder(name);
            if (failed) {
                // Message 719 gets the folder's name above it; other messages stand alone.
                const std::string text = failed == 719 ? name + "\n" + imageBrowseMessage(719) : imageBrowseMessage(failed);
                if (gErrorDialog) showMessageBox(gErrorDialog, text.c_str());
                break;
            }
            rescanKeep();
            break;
        }
        const int record = imageRecordAtPosition(b.cursor);
        if (record < 0) {
            beep();
            break;
        }
        const std::string path = imageRecordPath(record);
        // The write right is asked of the file itself before the question appears, so the user
        // isn't asked about a file that is write-protected.
        if (access(path.c_str(), W_OK) != 0) {
            if (gErrorDialog) showMessageBox(gErrorDialog, imageBrowseMessage(157).c_str());
            break;
        }
        if (!gQuestionDialog) break;
        const std::string text = imageBrowseMessage(418) + "\n" + path;
        // OK removes the file asked about, wherever the cursor went since.
        gDeletePath = path;
        // Deleting and renaming share this dialog. A callback left from the other question would
        // run on OK as well and act on a second file.
        XtRemoveAllCallbacks(gQuestionDialog, XmNokCallback);
        XtRemoveAllCallbacks(gQuestionDialog, XmNcancelCallback);
        XtAddCallback(gQuestionDialog, XmNokCallback, browseICB, const_cast<char *>("15"));
        showMessageBox(gQuestionDialog, text.c_str());
        break;
    }
    case 15: {
        int record = -1;
        // The listing may have changed while the question was open, so the path is looked up
        // again. If it isn't found, nothing is deleted.
        for (int i = 0; i < int(b.records.size()) && !gDeletePath.empty(); ++i)
            if (imageRecordPath(i) == gDeletePath) record = i;
        // Cleared before the deletion, so another OK without a new question finds no file.
        gDeletePath.clear();
        if (gQuestionDialog) XtRemoveAllCallbacks(gQuestionDialog, XmNokCallback);
        if (record < 0) break;
        const int failed = deleteImageBrowseFile(record);
        if (failed) {
            if (gErrorDialog) showMessageBox(gErrorDialog, imageBrowseMessage(failed).c_str());
            break;
        }
        if (b.listView) {
            // The row at the cursor's place is selected next.
            gListSelected = imageRecordAtPosition(b.cursor);
            fillList();
        }
        if (areaViewable()) {
            updateIconScroll();
            redrawIconView();
        }
        updateBrowserTitle();
        // An open preview shows the new current record, fitted.
        if (b.previewShown) {
            // The preview goes on with the record that moved up to the cursor's place. If there is
            // none that loads, the preview is closed.
            if (reloadImagePreview()) {
                fitPreview();
                redrawPreview();
            } else {
                setPreviewShown(0);
            }
        }
        break;
    }
    case 49: {
        // New folder: the dialog, when the listed folder is writable.
        if (access(b.listedFolder.c_str(), W_OK) != 0) {
            if (gErrorDialog) showMessageBox(gErrorDialog, imageBrowseMessage(157).c_str());
            break;
        }
        if (gNewFolderLabel) {
            const std::string label = imageBrowseMessage(70) + " " + imageBrowseMessage(699);
            XmString t = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
            XtVaSetValues(gNewFolderLabel, XmNlabelString, t, nullptr);
            XmStringFree(t);
        }
        if (gNewFolderField) {
            XmTextFieldSetString(gNewFolderField, const_cast<char *>(imageBrowseMessage(34).c_str()));
            XtManageChild(XtParent(gNewFolderField));
            XmProcessTraversal(gNewFolderField, XmTRAVERSE_CURRENT);
        }
        break;
    }
    case 52: {
        if (!gNewFolderField) break;
        XtUnmanageChild(XtParent(gNewFolderField));
        char *text = XmTextFieldGetString(gNewFolderField);
        const std::string name = text ? text : "";
        XtFree(text);
        // The host's list of shared folders is fetched anew before the folder is made, so
        // makeImageBrowseFolder works with the present one.
        if (imageBrowseHost.sharedFolders) b.sharedFolders = imageBrowseHost.sharedFolders();
        const int failed = makeImageBrowseFolder(name);
        // Negative just beeps, positive is a message number, and 0 means that the folder exists
        // and the listing must be read again.
        if (failed < 0) {
            beep();
            break;
        }
        if (failed) {
            if (gErrorDialog) showMessageBox(gErrorDialog, imageBrowseMessage(failed).c_str());
            break;
        }
        // The icon view goes back to its first cell; the list keeps its row.
        if (!b.listView) b.cursor = 0;
        rescanKeep();
        break;
    }
    case 46: {
        // Rename: the dialog with the entry's name.
        const int folders = int(b.folders.size());
        const int record = imageRecordAtPosition(b.cursor);
        // The list shows no folder cells: only its selected image.
        const bool listed = !b.listView || (record >= 0 && record == gListSelected);
        if ((b.cursor >= folders && record < 0) || !gRenameField || !listed) {
            beep();
            break;
        }
        const bool folder = b.cursor < folders;
        // A name can be asked for at this point, because the test above has let through just a
        // folder cell or an existing record.
        const std::string name = folder ? b.folders[size_t(b.cursor)].name : std::string(b.records[size_t(record)].name);
        if (gRenameLabel) {
            const std::string label = imageBrowseMessage(folder ? 721 : 465) + ": " + name;
            XmString t = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
            XtVaSetValues(gRenameLabel, XmNlabelString, t, nullptr);
            XmStringFree(t);
        }
        XmTextFieldSetString(gRenameField, const_cast<char *>(name.c_str()));
        XtManageChild(XtParent(gRenameField));
        XmProcessTraversal(gRenameField, XmTRAVERSE_CURRENT);
        break;
    }
    case 24:
    case 25: {
        // Keeps the new name from command 24 until the question is answered, when command 25 uses
        // it. It is static because the two are separate calls.
        static std::string pending;
        if (n == 24) {
            if (!gRenameField) break;
            char *text = XmTextFieldGetString(gRenameField);
            pending = text ? text : "";
            XtFree(text);
            XtUnmanageChild(XtParent(gRenameField));
        } else if (gQuestionDialog) {
            XtRemoveAllCallbacks(gQuestionDialog, XmNokCallback);
        }
        // Confirmed: the file the question was about, wherever the cursor
        // went since.
        int position = b.cursor;
        if (n == 25) {
            // The file is looked for by its path among the visible records, since a sort or a
            // listing may have moved it. If it isn't there, the rename is dropped.
            position = -1;
            for (int k = 0; k < b.visibleCount && !gRenameFrom.empty(); ++k)
                if (imageRecordPath(b.positionMap[size_t(k)]) == gRenameFrom) position = int(b.folders.size()) + k;
            gRenameFrom.clear();
            if (position < 0) break;
            b.cursor = position;
        }
        std::string path;
        // Negative results beep; 158 asks before an existing file is replaced; 157 and 722 are
        // errors to show; 1 needs a new listing; 0 was done within the present one. The third
        // argument is true once the user has agreed.
        const int result = renameImageBrowseEntry(position, pending, n == 25, &path);
        if (result < 0) {
            beep();
        } else if (result == 158) {
            if (gQuestionDialog) {
                const std::string text = path + "\n" + imageBrowseMessage(158);
                XtRemoveAllCallbacks(gQuestionDialog, XmNokCallback);
                XtRemoveAllCallbacks(gQuestionDialog, XmNcancelCallback);
                XtAddCallback(gQuestionDialog, XmNokCallback, browseICB, const_cast<char *>("25"));
                // The dialog returns before the answer is given, so the file is remembered by its
                // path and not by its position.
                gRenameFrom = imageRecordPath(imageRecordAtPosition(position));
                showMessageBox(gQuestionDialog, text.c_str());
            }
        } else if (result == 157 || result == 722) {
            const std::string text = result == 157 ? path + "\n" + imageBrowseMessage(157) : imageBrowseMessage(722);
            if (gErrorDialog) showMessageBox(gErrorDialog, text.c_str());
        } else if (result == 1) {
            // Asked before the listing, which resets the cursor and the folder cells. A renamed
            // image is then found by its new name; after a folder the cursor stays where the
            // listing put it.
            const bool folder = b.cursor < int(b.folders.size());
            goToFolder(b.listedFolder);
            if (!folder) placeImageCursorOn(pending);
            if (areaViewable()) {
                updateIconScroll();
                redrawIconView();
            }
        } else if (result == 0) {
            updateBrowserTitle();
            if (b.listView) {
                gListSelected = b.current;
                fillList();
            }
            if (areaViewable()) {
                updateIconScroll();
                redrawIconView();
            }
        }
        break;
    }
    case 16: {
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        // Waits for the first exposure because the filter's widgets have been handed over by then.
        // A filter asked for at the start is switched on here, unless it is on already.
        if (gFirstExpose) {
            gFirstExpose = false;
            showSubFolderWidgets();
            if (b.filterRequested && !b.filterFlag) filterICB(w, const_cast<char *>("2"), nullptr);
        }
        // A resize comes without an exposure rectangle; null makes exposeIconView draw the whole
        // view.
        exposeIconView(cb && cb->event && cb->event->type == Expose ? &cb->event->xexpose : nullptr);
        break;
    }
    case 19: listFolder(); break;
    case 20:
        gArea = w;
        // A new area widget can be registered later, but the handlers and the tooltip timer are
        // set up once; a second timer would keep ticking beside the first.
        if (!gHandlers && w) {
            gHandlers = true;
            XtAddEventHandler(w, ButtonPressMask, False, buttonHandler, nullptr);
            XtAddEventHandler(w, KeyPressMask, False, keyHandler, nullptr);
            XtAddEventHandler(w, PointerMotionMask | EnterWindowMask | LeaveWindowMask, False, pointerHandler, nullptr);
            XtAppAddTimeOut(XtWidgetToApplicationContext(w), 1000, tipTimer, nullptr);
        }
        clearImageBrowseListing();
        break;
    case 21: gSearchField = w; break;
    case 22:
        gPreviewArea = w;
        registerImagePreviewArea(w);
        // The preview area uses the same key handler, so the keys work whichever of the two has
        // the focus.
        if (w) XtAddEventHandler(w, KeyPressMask, False, keyHandler, nullptr);
        break;
    case 23: registerToggle(gRepeatToggle, w, b.display & kImageRepeat); break;
    case 26: flip(kImageFileSizeLine); updateBrowserTitle(); break;
    case 27: flip(kImageSizeLine); break;
    case 28:
        flip(kImageNameLine);
        // The extension is part of the name line, so its toggle makes sense while that line is
        // shown.
        if (gExtensionToggle) XtSetSensitive(gExtensionToggle, (b.display & kImageNameLine) != 0);
        break;
    case 29: flip(kImageDateLine); break;
    case 30: gRenameField = w; break;
    case 31: gRenameLabel = w; break;
    case 32:
        if (b.fit) redrawPreview();
        break;
    case 33:
        if (gArea) hideShellOfWidget(gArea);
        if (b.previewShown) setPreviewShown(0);
        fetchScrollBar();
        // Without a browse file the browser starts in the working directory, or in "." if that
        // can't be read.
        if (b.browseFile.empty()) {
            char cwd[4096];
            b.browseFile = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + noname();
        }
        // A name without a folder part can't be listed, so the start file takes its place when
        // there is one.
        if (!b.startFile.empty() && b.browseFile.find('/') == std::string::npos) b.browseFile = b.startFile;
        listFolder();
        if (gArea) {
            raiseShellOfWidget(gArea);
            XtAppAddTimeOut(app(), 100, focusDropDown, nullptr);
        }
        break;
    case 34:
        b.filterFlag = b.filterRequested = 1;
        break;
    case 37:
        // Icon view and list view swap.
        if (w) gViewSwitch = w;
        // The flag is flipped first, since the widgets, the listing and the sort below all go by
        // it. An open preview is closed before the change to the list.
        b.listView = !b.listView;
        if (gViewSwitch) setTooltipCB(gViewSwitch, const_cast<char *>(b.listView ? "711" : "712"), nullptr);
        if (b.listView && b.previewShown) run(99);
        showViewWidgets();
        if (b.listView) {
            browseIGCB(gListGrid, const_cast<char *>("1"), nullptr);
            if (gListGrid) XmProcessTraversal(gListGrid, XmTRAVERSE_CURRENT);
        } else {
            listFolder();
            // The list has left its own sort key behind; this puts the icon view's key and the
            // direction back into use.
            sortICB(gArea, const_cast<char *>("0"), nullptr);
        }
        break;
    case 38: registerToggle(gNameToggle, w, b.display & kImageNameLine); break;
    case 39: registerToggle(gSizeToggle, w, b.display & 0x78); break;
    case 40: flip(kImageHideExtension); break;
    case 41: registerToggle(gFileSizeToggle, w, b.display & kImageFileSizeLine); break;
    case 42: registerToggle(gDateToggle, w, b.display & kImageDateLine); break;
    case 43:
        registerToggle(gExtensionToggle, w, !(b.display & kImageHideExtension));
        if (w) XtSetSensitive(w, (b.display & kImageNameLine) != 0);
        break;
    case 44:
        gSortMenu = w;
        if (w) setOptionMenuIndex(w, b.sortKey);
        break;
    case 45: gSortDirection = w; break;
    case 47: {
        subFoldersOff();
        const std::string listed = folderPartOf(b.browseFile);
        // The folder part is taken twice: "/a/b/noname" gives "/a/b" and then "/a", the parent.
        goToFolder(folderPartOf(listed));
        break;
    }
    case 48:
        if (b.startFile.empty()) {
            beep();
            break;
        }
        subFoldersOff();
        b.browseFile = b.startFile;
        listFolder();
        break;
    case 50: gNewFolderField = w; break;
    case 51: gNewFolderLabel = w; break;
    case 53:
    case 54: {
        subFoldersOff();
        // Going back takes the present folder along. Null means that there is nothing further in
        // that direction.
        const std::string *to = n == 53 ? b.history.back(b.listedFolder) : b.history.forward();
        if (!to) {
            beep();
            break;
        }
        goToFolder(*to);
        break;
    }
    case 55: gFolderDrop = w; break;
    case 56: {
        if (!gFolderDrop) break;
        subFoldersOff();
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        char *typed = text ? XmTextFieldGetString(text) : nullptr;
        std::string folder = typed ? typed : "";
        XtFree(typed);
        // One slash at the end is cut off, but "/" itself stays the root.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        struct stat st;
        // The typed path must be an existing folder that can be read and entered. Otherwise the
        // present listing stays as it is.
        if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            access(folder.c_str(), R_OK | X_OK) != 0) {
            beep();
            break;
        }
        goToFolder(folder);
        break;
    }
    case 57: gFormatMenu = w; break;
    case 58:
        gListIconWindow = w;
        if (w) {
            XtAddEventHandler(w, ButtonPressMask, False, listButton, nullptr);
            XtAddEventHandler(w, ExposureMask, False, listIconExposed, nullptr);
        }
        break;
    case 59: registerToggle(gIncludeToggle, w, b.includeSubFolders); break;
    case 60:
        // Other records belong to the listing now, so it is read again, not just redrawn.
        b.includeSubFolders = !b.includeSubFolders;
        showSubFolderWidgets();
        listFolder();
        break;
    case 61: subFoldersOff(); break;
    case 62: b.display ^= kImageSubFolderPath; displayChanged(); redrawIconView(); break;
    case 63: gSubFolderWidget = w; setToggle(w, b.display & kImageSubFolderPath); break;
    case 66: fillFolderDrop(); break;
    case 67: registerToggle(gCountsToggle, w, b.display & kImageFolderCounts); break;
    case 68:
        b.display ^= kImageFolderCounts;
        displayChanged();
        // The listing is handed the display flags, so turning the counts on lists again; turning
        // them off just draws the cells without them.
        if (b.display & kImageFolderCounts) listFolder();
        else redrawIconView();
        break;
    case 69: {
        std::string icon = "Pictolume4-22";
        // Character 9 of the name is its digit. The clamp keeps the number to one character: 7
        // gives '7', and 12 gives '9'.
        icon[9] = char('0' + std::clamp(b.paintDigit, 0, 9));
        if (w) setButtonIcon(w, icon.c_str(), 0, 0);
        break;
    }
    case 70: b.display ^= kImageVectorWorkers; displayChanged(); redrawIconView(); break;
    case 71: registerToggle(gVectorToggle, w, b.display & kImageVectorWorkers); break;
    case 99: setPreviewShown(0); break;
    default: break;  // 4, 6, 10, 13, 17, 18, 35, 36, 65, 72 .. 98
    }
}
