// The fabric browser window: browseFCB and its commands, the icon view's
// drawing, the current cell, the scroll bar, keys, mouse, slideshows and the
// tooltip. The logic is fabric_browse_window.cpp.
#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <Xm/ComboBox.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "image_browser/browse_cells_x.h"
#include "image_browser/image_browse_x.h"
#include "browse/fabric_browse_files.h"
#include "browse/browse_dialogs_x.h"
#include "browse/weave_browse_files.h"
#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "browse/fabric_list.h"
#include "fabric/load_dispatch.h"
#include "fabric/recent_menus.h"
#include "fabric/window_titles.h"
#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qbase/random.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "simulation/render/band_fork.h"

// Runs a Motif window for browsing fabrics: numbered commands arrive as text at browseFCB, which
// registers widgets, changes the shared fabricBrowse state and redraws. Key, mouse, scroll bar and
// timer handlers act on the cursor or feed commands back through the same switch. A new folder is
// read in two steps: rescan shows the busy cursor and sets a short timer, and command 32 then does
// the scan, filter, sort and redraw. Drawing goes from a full or partial redraw through
// drawPosition to one cell. Command 20 has to register the drawing area before anything can be
// drawn.
void browseFCB(Widget w, XtPointer client, XtPointer call);
void filterFCB(Widget w, XtPointer client, XtPointer call);
void realViewCB(Widget w, XtPointer client, XtPointer call);
Widget getFabricBrowserShell();
Widget getFabricBrowserGridShell();
void updateFabricBrowserTitle();
void moveFabricCursor(int delta);
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options);
void layoutFabricIconView();
void redrawFabricIconView();
void redrawFabricIconRect(const XExposeEvent *event);
void relayoutFabricIconView();
void fabricBrowseSearch(int backward);
void setFabricXftDrawable(Drawable d);
unsigned long packFabricPixel(int red, int green, int blue);
void showFabricTooltip();
void hideFabricTooltip();
void makeFabricBrowserColours();
void highlightCurrentFabricCell(int on);

namespace {

constexpr int kWindowFabricBrowserFabricBrowseWindow = 17;

// Indexes into gPixel; kColours comes last so that it gives the size of the array.
enum { kBlack, kWhite, kGrey, kYellow, kRed, kColours };
// Holds usable pixels only once makeFabricBrowserColours has run, so the drawing code calls
// initFabricBrowserColors before it reads them.
unsigned long gPixel[kColours];
bool gColoursMade = false;
GC gGCFabricBrowseWindow = nullptr;
XftDraw *gDrawFabricBrowseWindow = nullptr;
// The drawable gDrawFabricBrowseWindow points at now; setFabricXftDrawable compares against it to
// skip needless retargeting.
Drawable gDrawTarget = 0;

// The widgets stay null until their registering command hands them over, so code that uses them
// has to test for null first.
Widget gArea = nullptr, gScrollBarFabricBrowseWindow = nullptr, gPopup = nullptr;
Widget gRenameFieldFabricBrowseWindow = nullptr, gRenameLabelFabricBrowseWindow = nullptr, gNewFolderFieldFabricBrowseWindow = nullptr, gNewFolderLabelFabricBrowseWindow = nullptr;
Widget gSortMenu = nullptr, gFolderDropFabricBrowseWindow = nullptr, gFilterToggleFabricBrowseWindow = nullptr, gListHolder = nullptr;
Widget gWithSubfolders = nullptr, gWithoutSubfolders = nullptr, gIncludeToggleFabricBrowseWindow = nullptr, gViewButton = nullptr;
// Indexed by bit number of the display word fabricBrowseDisplay, so entry 0 belongs to bit 0. An
// entry stays null when no widget was registered for that bit.
Widget gDisplayToggle[10] = {};
// The filter's name field (filter command 8): a scan with the filter on
// gives it the keys, so the new folder's fabrics can be narrowed at once, as
// the image browser does after a listing; else the icon view has them.
Widget gFocus = nullptr;
bool gHandlersFabricBrowseWindow = false;
int gRestorePosition = -1;  // Alt u: the position to take after the rescan

// Tooltip.
int gTipColumn = -1, gTipRowFabricBrowseWindow = -1, gTipTop = 0, gTipXFabricBrowseWindow = 0, gTipYFabricBrowseWindow = 0;
// Has two meanings: while no tip is shown, the time the pointer came to rest on its cell; while
// one is shown, the time it popped up.
long long gTipSinceFabricBrowseWindow = 0;
bool gTipShownFabricBrowseWindow = false;

// Slideshow and icon refresh.
XtIntervalId gSlideTimerFabricBrowseWindow = 0, gRefreshTimer = 0;
// The position from which the next search for an unviewed entry starts.
int gRefreshFrom = 0;

XtAppContext appFabricBrowseWindow() { return XtWidgetToApplicationContext(gArea ? gArea : topLevel); }
// Realized means that the area has an X window to draw into; windowOpen asks instead whether the
// browser is mapped. Drawing needs the first, timers that should end with the window test the
// second.
bool areaRealized() { return gArea && XtIsRealized(gArea); }
bool windowOpen() { return gArea && windowMapped[kWindowFabricBrowserFabricBrowseWindow]; }

// Commands travel as decimal text because browseFCB reads its client data with atoi. The buffer is
// local, which is enough since the number is parsed before the call returns.
void runFabricBrowseWindow(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    browseFCB(gArea ? gArea : topLevel, text, nullptr);
}

XftFont *captionFont() { return smallXftFont ? smallXftFont : normalXftFont; }
int lineHeight() {
    XftFont *f = captionFont();
    return f ? f->ascent + f->descent : 12;
}

// One GC is created on first use and then kept. Before the view has an X window, the root window
// stands in as the drawable that settles the screen and depth. The foreground is left at whatever
// the last user set, so each drawing step sets its own.
GC viewGC() {
    if (!gGCFabricBrowseWindow && displayGlobals.display)
        gGCFabricBrowseWindow = XCreateGC(displayGlobals.display, gArea && XtIsRealized(gArea) ? XtWindow(gArea) : displayGlobals.root,
                        0, nullptr);
    return gGCFabricBrowseWindow;
}

// Draws on the drawable last given to setFabricXftDrawable, so that call has to come first. The
// baseline is the y of the text's foot line, not its top.
void drawText(int x, int baseline, const std::string &text) {
    if (!gDrawFabricBrowseWindow || !captionFont() || text.empty()) return;
    XftDrawStringUtf8(gDrawFabricBrowseWindow, &xftColours[kXftBlack], captionFont(), x, baseline,
                      reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()));
}

int textWidth(const std::string &text) {
    XftFont *f = captionFont();
    if (!f || text.empty()) return 0;
    XGlyphInfo info;
    XftTextExtentsUtf8(displayGlobals.display, f, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()),
                       &info);
    // The advance is used rather than the inked width, so trailing spaces count too.
    return info.xOff;
}

// ---- the cells of the view ----

void drawPosition(int position, int column, int row) {
    FabricBrowseState &b = fabricBrowse;
    Window win = XtWindow(gArea);
    const int x = column * b.cellWidth, y = row * b.cellHeight;
    if (position < fabricFolderCount) {
        const BrowseFolderRecord &r = fabricFolderEntries[position];
        const bool counts = fabricBrowseDisplay & (1 << 8);
        drawFolderCell(win, r.name, x, y, b.cellWidth, b.cellHeight, counts ? r.files : 0, counts ? r.images : 0);
        return;
    }
    const int item = fabricItemAtPosition(position);
    int options = fabricBrowseDisplay;
    // Bit 1 marks the current cell. No command here toggles that bit in the display word, so it is
    // free to be added for one drawing only.
    if (item >= 0 && position == fabricBrowseCurrentPosition) options |= 2;
    drawFabricIconCell(win, item >= 0 ? &fabricItems[item] : nullptr, x, y, b.cellWidth, b.cellHeight, options);
}

// Setting the value through resources does not run the bar's callbacks, so bringing the bar up to
// date cannot loop back into command 3.
void updateScrollBarFabricBrowseWindow() {
    if (!gScrollBarFabricBrowseWindow) return;
    const FabricScrollBar s = fabricBrowseScrollBar();
    XtVaSetValues(gScrollBarFabricBrowseWindow, XmNminimum, 0, XmNmaximum, s.maximum, XmNsliderSize, s.slider, XmNvalue, s.value,
                  XmNpageIncrement, std::max(1, s.slider), XmNincrement, 1, nullptr);
    if (s.shown) XtManageChild(gScrollBarFabricBrowseWindow);
    else XtUnmanageChild(gScrollBarFabricBrowseWindow);
}

// Ends the slideshow and the icon refresh together. Both the timers and the flags are cleared, and
// each task calls this before it starts, so the two never run side by side. Cursor keys and mouse
// presses call it as well, which gives the user the cursor back.
void stopTasks() {
    if (gSlideTimerFabricBrowseWindow) XtRemoveTimeOut(gSlideTimerFabricBrowseWindow);
    gSlideTimerFabricBrowseWindow = 0;
    fabricBrowse.slideshow = 0;
    if (gRefreshTimer) XtRemoveTimeOut(gRefreshTimer);
    gRefreshTimer = 0;
    fabricBrowse.refreshing = 0;
    stopFabricBrowseBatches();
}

void openCurrent() {
    if (!openCurrentFabricEntry()) beep();
}

void rescanHook() { runFabricBrowseWindow(19); }

// ---- slideshows and the icon refresh ----

void slideTimerFabricBrowseWindow(XtPointer, XtIntervalId *) {
    // The timeout has fired and its id is spent; clearing it first keeps stopTasks from removing
    // an id that is no longer valid.
    gSlideTimerFabricBrowseWindow = 0;
    if (!fabricBrowse.slideshow || !windowOpen() || !isWidgetViewable(gArea)) {
        fabricBrowse.slideshow = 0;
        return;
    }
    const int random = fabricBrowse.slideshow == 2;
    const int next = fabricSlideshowNext(random);
    if (next < 0) {
        fabricBrowse.slideshow = 0;
        return;
    }
    // The cursor moves by a difference, so going from position 9 to 12 passes 3. moveFabricCursor
    // does not stop running tasks itself; the key and mouse handlers do that, otherwise the show
    // would end at its own first step.
    moveFabricCursor(next - fabricBrowseCurrentPosition);
    openCurrent();
    // The flag is tested again because the show may have been stopped while the entry was opened.
    // A random show waits 5 seconds between entries, one in order 2 seconds.
    if (fabricBrowse.slideshow) gSlideTimerFabricBrowseWindow = XtAppAddTimeOut(appFabricBrowseWindow(), random ? 5000 : 2000, slideTimerFabricBrowseWindow, nullptr);
}

void startSlideshow(int random) {
    stopTasks();
    if (!fabricSlideshowPossible()) return;
    // 0 means no show, 1 a show in order and 2 a random one; the timer reads the mode from here at
    // each step.
    fabricBrowse.slideshow = random ? 2 : 1;
    gSlideTimerFabricBrowseWindow = XtAppAddTimeOut(appFabricBrowseWindow(), random ? 5000 : 2000, slideTimerFabricBrowseWindow, nullptr);
}

void refreshTimer(XtPointer, XtIntervalId *) {
    gRefreshTimer = 0;
    if (!fabricBrowse.refreshing || !windowOpen()) {
        fabricBrowse.refreshing = 0;
        return;
    }
    const int next = fabricNextUnviewedPosition(gRefreshFrom);
    if (next < 0) {
        fabricBrowse.refreshing = 0;
        return;
    }
    // The next search starts one past this entry, so the refresh moves on even if opening it left
    // it unviewed.
    gRefreshFrom = next + 1;
    moveFabricCursor(next - fabricBrowseCurrentPosition);
    openCurrent();
    // Armed again without testing the flag: if the refresh was stopped during the opening, the
    // next firing finds refreshing at 0 and ends there.
    gRefreshTimer = XtAppAddTimeOut(appFabricBrowseWindow(), 1000, refreshTimer, nullptr);
}

// Walks the fabrics once a second and opens each one reported as unviewed, until the search finds
// none or the window closes.
void startIconRefresh() {
    stopTasks();
    realViewCB(slot(kSlotMainWindow) ? slot(kSlotMainWindow) : gArea, const_cast<char *>("13"), nullptr);
    fabricBrowse.refreshing = 1;
    // Folder entries come first in the positions, so starting at their count skips them.
    gRefreshFrom = fabricFolderCount;
    gRefreshTimer = XtAppAddTimeOut(appFabricBrowseWindow(), 1000, refreshTimer, nullptr);
}

// ---- keys and mouse ----

void keyHandlerFabricBrowseWindow(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == KeyRelease) {
        const KeySym sym = XLookupKeysym(&event->xkey, 0);
        Boolean go = True;
        if (sym >= XK_F1 && sym <= XK_F35) handleShortcutKey(w, nullptr, event, &go);
        return;
    }
    if (event->type != KeyPress) return;
    // Presses already queued are dropped, so that a held key does not pile
    // up moves.
    XEvent later;
    // The check never waits: it takes one matching event from the queue or returns false. The
    // press being handled is already in hand and is not lost.
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), KeyPress, &later)) {
    }
    const FabricBrowseState &b = fabricBrowse;
    char text[8] = {};
    KeySym sym = 0;
    // One byte is held back so that the zeroed buffer stays terminated. Keys without a character
    // leave text[0] at zero, which matches none of the character tests below.
    XLookupString(&event->xkey, text, sizeof text - 1, &sym, nullptr);
    const bool alt = event->xkey.state & Mod1Mask, control = event->xkey.state & ControlMask;
    const char c = text[0];
    if (alt) {
        switch (sym) {
        case XK_x: fabricBrowseFileCommand(kFabricSaveXml); break;
        case XK_s: fabricBrowseFileCommand(kFabricSaveFabric); break;
        case XK_h: fabricBrowseFileCommand(kFabricSaveHtml); break;
        case XK_t: fabricBrowseFileCommand(kFabricSaveType29); break;
        case XK_k: fabricBrowseFileCommand(kFabricCardOutput); break;
        case XK_q: startIconRefresh(); break;
        case XK_r:
            // Passing True makes the toggle run its own callbacks, which are left to do the rest.
            // Command 12 is run directly only when no toggle was registered, so the display bit is
            // not switched twice from here.
            if (gDisplayToggle[0]) XmToggleButtonSetState(gDisplayToggle[0], !XmToggleButtonGetState(gDisplayToggle[0]), True);
            else runFabricBrowseWindow(12);
            break;
        case XK_u:
            // The position has to be saved before command 0, which starts the rescan that will
            // later read it.
            gRestorePosition = fabricBrowseCurrentPosition;
            runFabricBrowseWindow(0);
            break;
        default: break;
        }
        return;
    }
    if (control) return;
    // A page is a windowful of entries: 4 rows of 6 columns make 24. The lower limit of 1 keeps
    // the page keys moving when no layout has been made yet.
    const int page = std::max(1, b.rows) * std::max(1, b.columns);
    const int count = fabricBrowseEntryCount();
    switch (sym) {
    // A step of the whole count is enough to reach either end from any position; keeping the
    // result within the list is left to stepFabricPosition.
    case XK_Home: case XK_KP_Home: stopTasks(); moveFabricCursor(-count); return;
    case XK_End: case XK_KP_End: stopTasks(); moveFabricCursor(count); return;
    case XK_Left: case XK_KP_Left: stopTasks(); moveFabricCursor(-1); return;
    case XK_Right: case XK_KP_Right: stopTasks(); moveFabricCursor(1); return;
    case XK_Up: case XK_KP_Up: stopTasks(); moveFabricCursor(-b.columns); return;
    case XK_Down: case XK_KP_Down: stopTasks(); moveFabricCursor(b.columns); return;
    case XK_Page_Up: case XK_KP_Page_Up: stopTasks(); moveFabricCursor(-page); return;
    case XK_Page_Down: case XK_KP_Page_Down: stopTasks(); moveFabricCursor(page); return;
    case XK_Return: case XK_KP_Enter: openCurrent(); return;
    case XK_Delete: runFabricBrowseWindow(14); return;
    default: break;
    }
    if (c == '!') fabricBrowseFileCommand(kFabricCsvList);
    else if (c == '?') startSlideshow(1);
    else if (c == '=') startSlideshow(0);
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        // Only -1 rings the bell; any other negative result is passed over silently, and the
        // cursor stays where it is.
        const int p = fabricPositionByLetter(c);
        if (p == -1) beep();
        else if (p >= 0) {
            stopTasks();
            moveFabricCursor(p - fabricBrowseCurrentPosition);
        }
    }
}

// Serves both the icon view and the scroll bar. Buttons 4 and 5 are the wheel: over the bar they
// move by a page, over the view by one row.
void buttonHandlerFabricBrowseWindow(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    const FabricBrowseState &b = fabricBrowse;
    stopTasks();
    hideFabricTooltip();
    const XButtonEvent &e = event->xbutton;
    if (w == gScrollBarFabricBrowseWindow) {
        const int page = std::max(1, b.rows) * std::max(1, b.columns);
        if (e.button == 4) moveFabricCursor(-page);
        else if (e.button == 5) moveFabricCursor(page);
        return;
    }
    // Takes the keyboard focus to the view, so that the cursor keys work after a click.
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (e.button == 4 || e.button == 5) {
        moveFabricCursor(e.button == 4 ? -b.columns : b.columns);
        return;
    }
    const int position = fabricPositionAt(e.x, e.y);
    if (position < 0) return;
    // The mark is taken off before the position changes and put back afterwards. Highlighting
    // works on the current position, so once that had moved the old cell could no longer be found
    // to clear it.
    highlightFabricCursor(0);
    int action = 1;
    if (e.button == 1) action = fabricClick(position, qbase::qClockSeconds());
    else setFabricPosition(position);
    highlightFabricCursor(1);
    const int item = fabricItemAtPosition(position);
    if (e.button == 1) {
        // Result 2 from fabricClick asks for the entry to be opened; with any other result the
        // press may begin a drag.
        if (action == 2) {
            openCurrent();
            return;
        }
        // A drag starts only from a fabric, and only while at least one folder entry is listed.
        if (item >= 0 && fabricFolderCount > 0) startFabricDrag(item);
        return;
    }
    // The position was set to the pressed cell above, so the menu's commands act on the fabric
    // under the pointer. Folder entries get no menu.
    if (e.button == 3 && item >= 0 && gPopup) {
        XmMenuPosition(gPopup, &event->xbutton);
        XtManageChild(gPopup);
    }
}

// ---- the tooltip ----

void tipTimerFabricBrowseWindow(XtPointer, XtIntervalId *) {
    // Armed again before anything else, so that none of the early returns below can end the
    // once-a-second check.
    XtAppAddTimeOut(appFabricBrowseWindow(), 1000, tipTimerFabricBrowseWindow, nullptr);
    const long long now = qbase::qClockSeconds();
    // The view can scroll under a resting pointer, which puts another entry in the same cell. The
    // tip is then hidden and the rest time starts anew.
    if (gTipTop != fabricBrowse.topRow) {
        gTipTop = fabricBrowse.topRow;
        gTipSinceFabricBrowseWindow = now;
        hideFabricTooltip();
        return;
    }
    if (gTipShownFabricBrowseWindow) {
        if (now - gTipSinceFabricBrowseWindow > 20) hideFabricTooltip();
        return;
    }
    if (gTipColumn < 0 || !windowOpen() || fabricBrowse.busy) return;
    const long long rested = now - gTipSinceFabricBrowseWindow;
    // The tip appears after 2 to 19 seconds of rest. The upper limit also keeps it from coming
    // back: shown at second 100 it is hidden at 121, and the 21 seconds since then are too many
    // until the pointer enters another cell.
    if (rested > 1 && rested < 20) showFabricTooltip();
}

void pointerHandlerFabricBrowseWindow(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify) {
        gTipColumn = -1;
        hideFabricTooltip();
        return;
    }
    if (event->type != MotionNotify) return;
    const FabricBrowseState &b = fabricBrowse;
    // The lower limit of 1 avoids a division by zero before the first layout. With cells 100 wide,
    // x 250 gives column 2.
    const int column = event->xmotion.x / std::max(1, b.cellWidth), row = event->xmotion.y / std::max(1, b.cellHeight);
    // Root coordinates are kept because the tip shell is placed on the screen and not inside the
    // view.
    gTipXFabricBrowseWindow = event->xmotion.x_root;
    gTipYFabricBrowseWindow = event->xmotion.y_root;
    // Moves within one cell do not restart the rest time, so a slightly unsteady pointer still
    // gets its tip.
    if (column != gTipColumn || row != gTipRowFabricBrowseWindow) {
        hideFabricTooltip();
        gTipColumn = column;
        gTipRowFabricBrowseWindow = row;
        gTipSinceFabricBrowseWindow = qbase::qClockSeconds();
        gTipTop = b.topRow;
    }
}

// ---- the scroll bar ----

void scrollBarCBFabricBrowseWindow(Widget, XtPointer, XtPointer) { runFabricBrowseWindow(3); }

// Acts once, and only after command 20 has registered the area. The bar gets the same button
// handler as the view, which is how the wheel works over it.
void takeScrollBar() {
    if (gScrollBarFabricBrowseWindow || !gArea) return;
    gScrollBarFabricBrowseWindow = takeBrowseScrollBar(gArea, "fabricGridBar", scrollBarCBFabricBrowseWindow, buttonHandlerFabricBrowseWindow);
}

// ---- scan ----

// The fabric file open in the program (the window title's), else the
// fabric path of the settings.
std::string currentFabricPath() {
    if (!windowTitleState.fabricPath.empty()) return windowTitleState.fabricPath;
    return setupPath(SK_PATH_FABRIC);
}

// The result has no trailing slash except for the root itself: "/a/b" gives "/a", "/b" gives "/",
// and a name without a slash gives an empty string.
std::string folderOfPath(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The part that is joined to a folder to make a browse location. It brings its own slash, which is
// why callers pass the root folder as an empty string: that gives "/noname" and not "//noname".
std::string patternFabricBrowseWindow() {
    const char *m = message(195);
    return std::string("/") + (m && *m ? m : "noname");
}

void scanTimeoutFabricBrowseWindow(XtPointer, XtIntervalId *) { runFabricBrowseWindow(32); }

// At most one of the two widgets is shown: in the icon view the one that fits the include setting,
// in the list view neither.
void showSubfolderWidgets() {
    const bool include = fabricIncludeSubfolders && !fabricBrowse.listView;
    if (gWithSubfolders) (include ? XtManageChild : XtUnmanageChild)(gWithSubfolders);
    if (gWithoutSubfolders) (include || fabricBrowse.listView ? XtUnmanageChild : XtManageChild)(gWithoutSubfolders);
}

void scanFabricBrowseWindow() {
    FabricBrowseState &b = fabricBrowse;
    // Cleared before any drawing, because the redraw functions return at once while busy is set.
    b.busy = 0;
    if (areaRealized()) setWindowBusyCursor(gArea, 0);
    b.topRow = 0;
    b.barHeldAt = -1;
    if (gScrollBarFabricBrowseWindow) XtVaSetValues(gScrollBarFabricBrowseWindow, XmNvalue, 0, nullptr);
    int folders = 0;
    // A copy, so that the name passed to the scan stays valid even if the global string is changed
    // during it.
    const std::string folder = fabricBrowseFolder;
    scanFabricFolder(folder.c_str(), &folders);
    showSubfolderWidgets();
    // The filter in force holds for the new folder too, then the sort.
    applyFabricFilter();
    sortFabricItems(0);
    // The fabric open in the program is current when it is listed.
    const std::string current = currentFabricPath();
    const size_t slash = current.rfind('/');
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    setFabricPosition(0);
    // Only the last part of the path is compared, and the first match in sort order wins. Position
    // 0, set just before, remains when nothing matches. The folder count is added because fabrics
    // are numbered after the folders.
    for (int k = 0; k < fabricShownCount && !name.empty(); ++k)
        if (fabricItems[fabricOrder[k]].name && name == fabricItems[fabricOrder[k]].name) {
            setFabricPosition(fabricFolderCount + k);
            break;
        }
    // A saved position overrides the open fabric's. It is limited to the new list, since entries
    // may have gone: 40 with 12 entries becomes 11, and an empty list gives 0. It is then cleared,
    // so it serves one scan only.
    if (gRestorePosition >= 0) {
        setFabricPosition(std::clamp(gRestorePosition, 0, std::max(0, fabricBrowseEntryCount() - 1)));
        gRestorePosition = -1;
    }
    updateFabricBrowserTitle();
    if (areaRealized()) {
        // The layout and scroll bar are brought up to date before drawing, because both depend on
        // the new number of entries.
        relayoutFabricIconView();
        redrawFabricIconView();
    }
    if (b.listView) {
        // A new folder's list selects the current fabric's row (the first
        // row when it is not listed).
        fabricList.selectedItem = fabricItemAtPosition(fabricBrowseCurrentPosition);
        fabricListCommand(0);
    }
    if (b.filterActive && isWidgetViewable(gFocus))
        XmProcessTraversal(gFocus, XmTRAVERSE_CURRENT);
    else if (areaRealized() && !b.listView)
        XmProcessTraversal(gArea, XmTRAVERSE_CURRENT);
}

}  // namespace

void rememberFabricBrowseFocus(Widget w) { gFocus = w; }

namespace {

// Starts a rescan but does not read the folder itself; when beginFabricRescan refuses, only the
// bell rings and nothing is changed here.
void rescan() {
    if (!beginFabricRescan()) {
        beep();
        return;
    }
    if (areaRealized()) setWindowBusyCursor(gArea, 1);
    // The scan is put off by 50 milliseconds so that control goes back to the event loop and the
    // busy cursor can appear before the reading begins.
    XtAppAddTimeOut(appFabricBrowseWindow(), 50, scanTimeoutFabricBrowseWindow, nullptr);
    filterFCB(gArea, const_cast<char *>("6"), nullptr);
    updateFabricBrowserTitle();
}

void includeOffFabricBrowseWindow() {
    if (!fabricIncludeSubfolders) return;
    fabricIncludeSubfolders = 0;
    // The last argument is False so that the toggle's callbacks do not run; the caller decides
    // whether a rescan follows.
    if (gIncludeToggleFabricBrowseWindow) XmToggleButtonSetState(gIncludeToggleFabricBrowseWindow, False, False);
}

void goToFolderFabricBrowseWindow(const std::string &folder) {
    fabricBrowseLocation = folder + patternFabricBrowseWindow();
    rescan();
}

// The display word is kept in the settings too, so that it is saved.
void toggleDisplay(int bit) {
    fabricBrowseDisplay ^= 1 << bit;
    setSetupInt(SK_BROWSE_FABRIC_DISPLAY, fabricBrowseDisplay);
}

void relayoutAndRedraw() {
    if (!areaRealized()) return;
    relayoutFabricIconView();
    redrawFabricIconView();
}

// ---- the window ----

void setDisplayToggle(Widget w, int bit) {
    if (bit >= 0 && bit < 10) gDisplayToggle[bit] = w;
    if (w && XmIsToggleButton(w)) XmToggleButtonSetState(w, (fabricBrowseDisplay >> bit) & 1, False);
}

void fillFolderDrop() {
    if (!gFolderDropFabricBrowseWindow) return;
    // All entries start as null, so the loop at the end may free every one of them whether or not
    // it was filled.
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    // The recent folders of the browser's purpose: the fabrics' list, where
    // fabric loads are recorded.
    const std::string history = recentHistoryFolder(recentKindOfLoadType(kLoadFabric));
    if (!history.empty()) getRecentFiles(first, second, folders, history.c_str(), setupInt(SK_NUM_RECENT_FILES));
    Widget list = nullptr;
    XtVaGetValues(gFolderDropFabricBrowseWindow, XmNlist, &list, nullptr);
    int count = 0;
    XmString items[20];
    // The list ends at the first null entry, so count is both the number of folders and the number
    // of strings to free.
    for (int i = 0; i < 20 && folders[i]; ++i) items[count++] = XmStringCreateLocalized(folders[i]);
    if (count > 0) XtVaSetValues(gFolderDropFabricBrowseWindow, XmNitems, items, XmNitemCount, count, XmNvisibleItemCount, count, nullptr);
    // The combo box keeps its own copies of the items, so these can go as soon as they are set.
    for (int i = 0; i < count; ++i) XmStringFree(items[i]);
    // The list placed as the drop-down places it; no recent folders: no items
    // (none left from an earlier fill).
    if (count > 0) setupDropDownPositionCB(gFolderDropFabricBrowseWindow, nullptr, nullptr);
    else XtVaSetValues(gFolderDropFabricBrowseWindow, XmNitems, nullptr, XmNitemCount, 0, nullptr);
    for (int i = 0; i < 20; ++i) {
        std::free(first[i]);
        std::free(second[i]);
        std::free(folders[i]);
    }
}

// The text field's parent is taken to be the dialog, and managing it brings the dialog up. Without
// a registered field nothing happens, while a missing label is simply left out.
void openDialogFabricBrowseWindow(Widget field, Widget label, const std::string &labelText, const std::string &fieldText) {
    if (!field) return;
    if (label) setLabelText(label, labelText.c_str());
    XmTextFieldSetString(field, const_cast<char *>(fieldText.c_str()));
    Widget dialog = XtParent(field);
    if (dialog) XtManageChild(dialog);
}

// Called for each command in range and returns at once when initialised is set. It connects the
// browsing logic to this window through hooks, so that the logic can draw, mark and retitle
// without knowing the widgets.
void initialise() {
    FabricBrowseState &b = fabricBrowse;
    if (b.initialised) return;
    ProcessCount = std::clamp(workerCount, 1, 32);
    fabricBrowseDisplay = setupInt(SK_BROWSE_FABRIC_DISPLAY);
    fabricBrowseWindowHooks.windowOpen = [] { return windowOpen() ? 1 : 0; };
    fabricBrowseWindowHooks.initColors = makeFabricBrowserColours;
    fabricBrowseWindowHooks.highlight = highlightCurrentFabricCell;
    fabricBrowseWindowHooks.showTitle = updateFabricBrowserTitle;
    // Returns 1 when the progress text was drawn and 0 when there is no open window to draw in.
    fabricBrowseWindowHooks.drawProgress = [](const char *label, const char *figure, int clearFirst) {
        if (!windowOpen() || !areaRealized()) return 0;
        Display *dpy = XtDisplay(gArea);
        Window win = XtWindow(gArea);
        initFabricBrowserColors();
        if (clearFirst) XClearWindow(dpy, win);
        XSetForeground(dpy, viewGC(), gPixel[kWhite]);
        // The white patch wipes the previous figure, since the new text is drawn without a
        // background of its own.
        XFillRectangle(dpy, win, viewGC(), 0, 0, 120, 120);
        setFabricXftDrawable(win);
        drawText(5, 50, label ? label : "");
        drawText(5, 50 + lineHeight(), figure ? figure : "");
        // Sends the drawing to the server now, as the event loop that would otherwise do it may
        // not run again until the work is over.
        XFlush(dpy);
        return 1;
    };
    fabricBrowseRescan = rescanHook;
    // The first call comes while the window's widgets are made, before a
    // fabric is open: the folder is recorded when the window opens.
    initFabricBrowse(nullptr);
    // (The title text comes only from setFabricBrowseFilter.)
    // Until a purpose sets its own load (setBrowseLoadCB), a chosen fabric
    // opens as the program's fabric.
    if (!b.loadHook) setFabricBrowseItems([](const char *path) { loadFileByType(path, kLoadFabric); });
}

}  // namespace

// ---- drawing ----

unsigned long packFabricPixel(int red, int green, int blue) {
    if (displayGlobals.depth == 16) return ((unsigned long)(red >> 3) << 11) | ((unsigned long)(green >> 2) << 5) | (unsigned long)(blue >> 3);
    return ((unsigned long)red << 16) + ((unsigned long)green << 8) + (unsigned long)blue;
}

// A single Xft drawing object is shared by all text here and pointed at another drawable when
// needed. Anything set on it, such as a clip, therefore lasts into the next use unless it is taken
// off.
void setFabricXftDrawable(Drawable d) {
    if (!displayGlobals.display || !d) return;
    if (!gDrawFabricBrowseWindow) gDrawFabricBrowseWindow = XftDrawCreate(displayGlobals.display, d, displayGlobals.visual, displayGlobals.colormap);
    else if (gDrawTarget != d) XftDrawChange(gDrawFabricBrowseWindow, d);
    gDrawTarget = d;
}

// initFabricBrowserColors and highlightFabricCursor (fabric_browse_window.cpp)
// come here once the window exists.
void makeFabricBrowserColours() {
    if (gColoursMade || !displayGlobals.display) return;
    // Set only after the display was found, so a call made too early does nothing and a later one
    // can still fill the pixels.
    gColoursMade = true;
    gPixel[kBlack] = packFabricPixel(0, 0, 0);
    gPixel[kWhite] = packFabricPixel(255, 255, 255);
    gPixel[kGrey] = packFabricPixel(128, 128, 128);
    gPixel[kYellow] = packFabricPixel(255, 255, 0);
    gPixel[kRed] = packFabricPixel(255, 0, 0);
    viewGC();
}

// Builds a cell from back to front: icon, caption band, subfolder lines and then the frame, which
// goes last so that nothing covers it. A null item paints the cell white without a frame. Option
// bit 1 turns the caption band yellow for the current cell.
void drawFabricIconCell(Drawable d, const FabricBrowseItem *item, int x, int y, int cellWidth, int cellHeight,
                        int options) {
    Display *dpy = displayGlobals.display;
    if (!dpy) return;
    initFabricBrowserColors();
    GC gc = viewGC();
    if (!item) {
        XSetForeground(dpy, gc, gPixel[kWhite]);
        XFillRectangle(dpy, d, gc, x, y, unsigned(cellWidth), unsigned(cellHeight));
        return;
    }
    // Bit 8 is the option drawPosition reads for the counts on folder cells, so it is masked out
    // and cannot affect the height of a fabric's caption.
    const int lines = fabricCaptionLineCount(options & ~(1 << 8));
    const int lh = lineHeight();
    drawBrowseIconImage(d, item->icon, item->iconSize, item->iconFormat, item->iconWidth, item->iconHeight,
                        item->palette, cellWidth - 2, x, y, cellWidth, options & 1, item->paletteCount);
    setFabricXftDrawable(d);
    if (gDrawFabricBrowseWindow) {
        // This clip limits only the Xft text. The rectangles are drawn through the GC, so their
        // width is limited separately with std::min.
        XRectangle clip{short(x), short(y), static_cast<unsigned short>(cellWidth), static_cast<unsigned short>(cellHeight)};
        XftDrawSetClipRectangles(gDrawFabricBrowseWindow, 0, 0, &clip, 1);
    }
    XftFont *font = captionFont();
    const int ascent = font ? font->ascent : lh;
    if (lines > 0) {
        // The band ends one pixel above the cell's last row, which is left for the frame. With y
        // 0, height 120 and two lines of 12 it starts at 95 and covers rows 95 to 118.
        const int bandTop = y + cellHeight - 1 - lines * lh;
        XSetForeground(dpy, gc, (options & 2) ? gPixel[kYellow] : gPixel[kWhite]);
        XFillRectangle(dpy, d, gc, x, bandTop, unsigned(cellWidth), unsigned(lines * lh));
        int k = 0;
        // Each line on a strip of the background (white, also in the
        // current cell's band) as wide as its text plus 3.
        XSetForeground(dpy, gc, gPixel[kWhite]);
        for (const std::string &line : fabricCaptionLines(*item, options)) {
            const int top = bandTop + k++ * lh;
            XFillRectangle(dpy, d, gc, x, top, unsigned(std::min(cellWidth, textWidth(line) + 3)), unsigned(lh));
            drawText(x + 2, top + ascent, line);
        }
    }
    // Subfolder lines from the band's last line down, on strips of the
    // background; the clip cuts off what passes the cell.
    const int firstSubfolderLine = y + cellHeight - 1 - lh;  // the band's last line
    int k = 0;
    for (const std::string &part : fabricSubfolderLines(*item, options)) {
        const int top = firstSubfolderLine + k++ * lh;
        XSetForeground(dpy, gc, gPixel[kWhite]);
        XFillRectangle(dpy, d, gc, x, top, unsigned(std::min(cellWidth, textWidth(part) + 3)), unsigned(lh));
        drawText(x + 2, top + ascent, part);
    }
    // The clip has to come off because the drawing object is shared; left on, it would cut the
    // text of the next drawing to this cell.
    if (gDrawFabricBrowseWindow) XftDrawSetClip(gDrawFabricBrowseWindow, nullptr);
    XSetForeground(dpy, gc, gPixel[kGrey]);
    // XDrawRectangle covers one pixel more than the width and height it is given, so 1 is taken
    // off to keep the frame inside the cell.
    XDrawRectangle(dpy, d, gc, x, y, unsigned(cellWidth - 1), unsigned(cellHeight - 1));
}

// The size is read from the widget each time, so the layout follows a resized window without being
// told of it.
void layoutFabricIconView() {
    if (!gArea) return;
    Dimension w = 0, h = 0;
    XtVaGetValues(gArea, XmNwidth, &w, XmNheight, &h, nullptr);
    layoutFabricBrowse(int(w), int(h), lineHeight());
}

void relayoutFabricIconView() {
    layoutFabricIconView();
    updateScrollBarFabricBrowseWindow();
    fabricBrowse.relayoutPending = 0;
}

void redrawFabricIconView() {
    FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy) return;
    initFabricBrowserColors();
    layoutFabricIconView();
    // Both loops run one past the full rows and columns. The extra row draws entries that are only
    // partly visible, and the extra column clears the strip to the right of the last cell.
    for (int r = 0; r <= b.rows; ++r)
        for (int c = 0; c <= b.columns; ++c) {
            const int position = (b.topRow + r) * b.columns + c;
            // The column test is needed besides the count: with 5 columns, row 0 and column 5 give
            // position 5, which is the first entry of row 1 and would be drawn twice.
            if (c < b.columns && position < fabricBrowseEntryCount()) {
                drawPosition(position, c, r);
            } else {
                XSetForeground(XtDisplay(gArea), viewGC(), gPixel[kWhite]);
                XFillRectangle(XtDisplay(gArea), XtWindow(gArea), viewGC(), c * b.cellWidth, r * b.cellHeight,
                               unsigned(b.cellWidth), unsigned(b.cellHeight));
            }
        }
    highlightFabricCursor(1);
    // Remembered so that an expose or a resize can tell whether the entries on the screen still
    // stand in the right columns.
    b.lastColumns = b.columns;
}

void redrawFabricIconRect(const XExposeEvent *e) {
    FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy || !e) return;
    layoutFabricIconView();
    // With another column count nearly every entry changes place, so repainting only the exposed
    // part would mix the old and new arrangements.
    if (b.columns != b.lastColumns) {
        redrawFabricIconView();
        return;
    }
    initFabricBrowserColors();
    // Only the cells the exposed area touches are drawn. With cells 100 high, an area from y 150
    // with height 100 covers rows 150 / 100 = 1 to 250 / 100 = 2.
    for (int r = e->y / b.cellHeight; r <= (e->y + e->height) / b.cellHeight && r <= b.rows; ++r)
        for (int c = e->x / b.cellWidth; c <= (e->x + e->width) / b.cellWidth && c <= b.columns; ++c) {
            const int position = (b.topRow + r) * b.columns + c;
            if (c < b.columns && position < fabricBrowseEntryCount()) {
                drawPosition(position, c, r);
            } else {
                XSetForeground(XtDisplay(gArea), viewGC(), gPixel[kWhite]);
                XFillRectangle(XtDisplay(gArea), XtWindow(gArea), viewGC(), c * b.cellWidth, r * b.cellHeight,
                               unsigned(b.cellWidth), unsigned(b.cellHeight));
            }
        }
    highlightFabricCursor(1);
}

// Marks or unmarks the current cell by drawing it again in full, so no separate erasing is needed.
// A folder entry gets a red frame, a fabric the yellow caption band.
void highlightCurrentFabricCell(int on) {
    const FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy || !windowOpen()) return;
    const int position = fabricBrowseCurrentPosition;
    if (position < 0 || position >= fabricBrowseEntryCount()) return;
    // Position 17 with 5 columns and top row 2 lies in row 17 / 5 - 2 = 1 and column 2. A row
    // above or below the view ends the call, as the cell is scrolled out of sight.
    const int row = position / std::max(1, b.columns) - b.topRow, column = position % std::max(1, b.columns);
    if (row < 0 || row > b.rows) return;
    initFabricBrowserColors();
    if (position < fabricFolderCount) {
        drawPosition(position, column, row);
        if (on) {
            XSetForeground(XtDisplay(gArea), viewGC(), gPixel[kRed]);
            XDrawRectangle(XtDisplay(gArea), XtWindow(gArea), viewGC(), column * b.cellWidth, row * b.cellHeight,
                           unsigned(b.cellWidth - 1), unsigned(b.cellHeight - 1));
        }
        return;
    }
    const int item = fabricItemAtPosition(position);
    // Draws the cell directly and not through drawPosition, which would always mark the current
    // position and so could never take the mark off.
    drawFabricIconCell(XtWindow(gArea), item >= 0 ? &fabricItems[item] : nullptr, column * b.cellWidth,
                       row * b.cellHeight, b.cellWidth, b.cellHeight, fabricBrowseDisplay | (on ? 2 : 0));
}

// Moves the cursor by a number of entries, forwards or backwards. Without a realized view, or
// during a scan, only the position changes and nothing is drawn; the redraw after the scan shows
// the result.
void moveFabricCursor(int delta) {
    if (!areaRealized() || fabricBrowse.busy) {
        stepFabricPosition(delta);
        return;
    }
    const int before = fabricBrowseCurrentPosition;
    const int topBefore = fabricBrowse.topRow;
    // Unhighlight first: the step may change the top row.
    highlightFabricCursor(0);
    // stepFabricPosition changes the position and perhaps the top row, and its answer says how
    // much to repaint: Refused and Mark need one cell, Redraw the scroll bar and the whole view.
    switch (stepFabricPosition(delta)) {
    case FabricMove::Refused:
    case FabricMove::Mark: highlightFabricCursor(1); break;
    case FabricMove::Redraw:
        if (fabricBrowse.topRow == topBefore && before == fabricBrowseCurrentPosition) break;
        updateScrollBarFabricBrowseWindow();
        redrawFabricIconView();
        break;
    }
}

// Harmless when no tip is up, so the handlers call it freely.
void hideFabricTooltip() {
    if (gTipShownFabricBrowseWindow && tipShell) XtPopdown(tipShell);
    gTipShownFabricBrowseWindow = false;
}

void showFabricTooltip() {
    if (!tipShell || !tipLabel || !gArea) return;
    std::string text;
    // No text for this cell means no tip. The shown flag then stays off, and the timer tries again
    // each second until its time limit has passed.
    if (!fabricTooltipText(&text, gTipColumn, gTipRowFabricBrowseWindow)) return;
    setLabelText(tipLabel, text.c_str());
    XtRealizeWidget(tipShell);
    XtWidgetGeometry preferred{};
    // The label is asked for the size its new text wants, and that size is set on it; the shell
    // below is then made 6 pixels larger each way.
    XtQueryGeometry(tipLabel, nullptr, &preferred);
    const Dimension w = preferred.width, h = preferred.height;
    XtVaSetValues(tipLabel, XmNwidth, w, XmNheight, h, nullptr);
    Screen *screen = XtScreen(gArea);
    int x = gTipXFabricBrowseWindow + 20, y = gTipYFabricBrowseWindow;
    // A tip that would pass the right edge goes to the left of the pointer. On a screen 1000 wide
    // with the pointer at 900 and a label of 150, 920 + 156 is too far, so x becomes 900 - 40 -
    // 156 = 704.
    if (x + int(w) + 6 > WidthOfScreen(screen)) x = gTipXFabricBrowseWindow - 40 - int(w) - 6;
    // At the bottom the tip is only pushed up until it ends 5 pixels above the screen's edge.
    if (y + int(h) + 6 > HeightOfScreen(screen) - 5) y = HeightOfScreen(screen) - 5 - int(h) - 6;
    XtVaSetValues(tipShell, XmNx, std::max(0, x), XmNy, std::max(0, y), XmNwidth, w + 6, XmNheight, h + 6, nullptr);
    // No grab is made, so keys and clicks still go to the browser while the tip is up.
    XtPopup(tipShell, XtGrabNone);
    gTipShownFabricBrowseWindow = true;
    // From here on the time counts how long the tip has been visible.
    gTipSinceFabricBrowseWindow = qbase::qClockSeconds();
}

// Also writes the folder into the drop-down's text field, which replaces whatever was typed there.
void updateFabricBrowserTitle() {
    if (gArea) setDialogTitle(gArea, fabricBrowseTitleText().c_str());
    if (gFolderDropFabricBrowseWindow) {
        Widget text = nullptr;
        XtVaGetValues(gFolderDropFabricBrowseWindow, XmNtextField, &text, nullptr);
        if (text) XmTextFieldSetString(text, const_cast<char *>(fabricBrowseFolder.c_str()));
    }
}

// Both getters return the drawing area itself and not its shell, and null until command 20 has
// run.
Widget getFabricBrowserShell() { return gArea; }
Widget getFabricBrowserGridShell() { return gArea; }

// ---- the Wc callback ----

// Reads the folder again and keeps the current position (after a folder
// entry was renamed or a folder made).
void rescanFabricBrowserKeepingPosition() {
    gRestorePosition = fabricBrowseCurrentPosition;
    rescan();
}

void browseFCB(Widget w, XtPointer client, XtPointer call) {
    // Null client data and text that is not a number both give 0, which is the command that opens
    // the browser.
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n < 0 || n >= 71) return;
    initialise();
    FabricBrowseState &b = fabricBrowse;
    switch (n) {
    case 0: {
        openFabricIconCache();  // the cache is on from the first opening in a run
        if (gListHolder) (b.listView ? XtManageChild : XtUnmanageChild)(gListHolder);
        takeScrollBar();
        if (gScrollBarFabricBrowseWindow) XtVaSetValues(gScrollBarFabricBrowseWindow, XmNvalue, 0, XmNsliderSize, 1, XmNincrement, 1, nullptr);
        b.topRow = 0;
        // Without a browse location the browser starts in the folder of the
        // current fabric file.
        startFabricBrowseAtCurrentFabric(currentFabricPath().c_str());
        rescan();
        break;
    }
    case 1:
        // During a scan nothing is drawn; the busy cursor is set again and the redraw at the end
        // of the scan fills the view.
        if (b.busy) {
            if (areaRealized()) setWindowBusyCursor(gArea, 1);
            break;
        }
        if (b.relayoutPending) relayoutFabricIconView();
        redrawFabricIconView();
        break;
    case 2:
        // A narrower window sends no expose: a new column count redraws.
        if (!b.busy && areaRealized()) {
            relayoutFabricIconView();
            if (b.columns != b.lastColumns) redrawFabricIconView();
        }
        break;
    case 3:
        if (gScrollBarFabricBrowseWindow) {
            int v = 0;
            XtVaGetValues(gScrollBarFabricBrowseWindow, XmNvalue, &v, nullptr);
            // The view only: the current cell stays where it is, also out
            // of sight, until a key or a click moves it.
            b.topRow = v;
            // Notes which entry was current when the bar was moved; a new scan sets this back to
            // -1.
            b.barHeldAt = fabricBrowseCurrentPosition;
        }
        redrawFabricIconView();
        break;
    case 5: clearFabricIconCache(0); break;
    case 7:
        if (b.listView) fabricListCommand(4);
        else openCurrent();
        break;
    case 8: case 9: fabricBrowseSearch(n == 9); break;
    case 12: toggleDisplay(0); redrawFabricIconView(); break;
    case 14:
        // Deleting is ignored while the popup menu is still up.
        if (gPopup && XtIsManaged(gPopup)) break;
        fabricBrowseFileCommand(kFabricDelete);
        break;
    // These command numbers are passed on unchanged, so they must stay equal to the file commands'
    // own numbers.
    case 15: case 24: case 25: case 52: case 64: fabricBrowseFileCommand(n); break;
    case 65: fabricBrowseFileCommand(kFabricExport); break;
    case 16: {
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (b.busy) break;
        // An expose event repaints only its own area; any other call, with or without an event,
        // repaints the whole view.
        if (cb && cb->event && cb->event->type == Expose) redrawFabricIconRect(&cb->event->xexpose);
        else redrawFabricIconView();
        break;
    }
    case 19: rescan(); break;
    case 20:
        gArea = w;
        // Handlers and the tooltip timer are added once only. The timer arms itself again at each
        // firing, so a second start would leave two of them running.
        if (!gHandlersFabricBrowseWindow && w) {
            gHandlersFabricBrowseWindow = true;
            XtAddEventHandler(w, ButtonPressMask, False, buttonHandlerFabricBrowseWindow, nullptr);
            XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, keyHandlerFabricBrowseWindow, nullptr);
            XtAddEventHandler(w, PointerMotionMask | LeaveWindowMask, False, pointerHandlerFabricBrowseWindow, nullptr);
            XtAppAddTimeOut(XtWidgetToApplicationContext(w), 1000, tipTimerFabricBrowseWindow, nullptr);
        }
        break;
    case 23: setDisplayToggle(w, 0); break;
    case 26: toggleDisplay(6); relayoutAndRedraw(); updateFabricBrowserTitle(); break;
    case 27: toggleDisplay(5); relayoutAndRedraw(); break;
    case 28: toggleDisplay(7); relayoutAndRedraw(); break;
    case 29: toggleDisplay(4); relayoutAndRedraw(); break;
    case 34: toggleDisplay(3); relayoutAndRedraw(); break;
    case 70: toggleDisplay(9); relayoutAndRedraw(); break;
    case 30: gRenameFieldFabricBrowseWindow = w; break;
    case 31: gRenameLabelFabricBrowseWindow = w; break;
    // Reached from the timer that rescan sets; running it directly would skip beginFabricRescan
    // and the busy cursor.
    case 32: scanFabricBrowseWindow(); break;
    case 33: gPopup = w; break;
    case 35:
        openFabricIconCache();
        if (gArea) hideShellOfWidget(gArea);
        runFabricBrowseWindow(0);
        if (gArea) raiseShellOfWidget(gArea);
        break;
    case 36:
        if (windowOpen()) hideShellOfWidget(gArea);
        break;
    case 37:
        b.listView = !b.listView;
        if (gViewButton) setTooltipCB(gViewButton, const_cast<char *>(b.listView ? "711" : "712"), nullptr);
        if (gListHolder) (b.listView ? XtManageChild : XtUnmanageChild)(gListHolder);
        // It is the area's parent that is managed or unmanaged, so whatever frames the icon view
        // goes and comes with it.
        if (gArea) (b.listView ? XtUnmanageChild : XtManageChild)(XtParent(gArea));
        showSubfolderWidgets();
        if (b.listView) {
            fabricListCommand(1);
        } else {
            sortFabricItems(1);
        }
        break;
    case 38: setDisplayToggle(w, 3); break;
    case 39: setDisplayToggle(w, 4); break;
    case 40: setDisplayToggle(w, 5); break;
    case 41: setDisplayToggle(w, 6); break;
    case 42: setDisplayToggle(w, 7); break;
    case 63: gWithSubfolders = w; setDisplayToggle(w, 2); break;
    case 67: gWithoutSubfolders = w; setDisplayToggle(w, 8); break;
    case 69: setDisplayToggle(w, 9); break;
    case 44:
        gSortMenu = w;
        if (w) setOptionMenuIndex(w, *getFabricBrowseSortRef());
        break;
    case 45: gViewButton = w; break;
    case 55: gFolderDropFabricBrowseWindow = w; break;
    case 57: gFilterToggleFabricBrowseWindow = w; break;
    case 58: gListHolder = w; break;
    case 59: gIncludeToggleFabricBrowseWindow = w; break;
    case 46: {
        const int position = fabricBrowseCurrentPosition;
        if (position >= fabricBrowseEntryCount()) {
            beep();
            break;
        }
        const std::string name = fabricNameAtPosition(position);
        // The position is recorded before the dialog opens, so the rename keeps its target even if
        // the cursor moves in the meantime.
        armFabricBrowseRename(position);
        // The dialog's label: "Rename folder" for a folder entry.
        const int label = position < fabricFolderCount ? 721 : 465;
        openDialogFabricBrowseWindow(gRenameFieldFabricBrowseWindow, gRenameLabelFabricBrowseWindow, std::string(message(label)) + ": " + name, name);
        break;
    }
    case 47: {
        includeOffFabricBrowseWindow();
        const std::string parent = folderOfPath(fabricBrowseFolder);
        // From "/fabrics/wool" this goes to "/fabrics", and from there to the root, passed as an
        // empty string because the location pattern supplies the slash.
        goToFolderFabricBrowseWindow(parent.empty() || parent == "/" ? std::string() : parent);
        break;
    }
    case 48: {
        includeOffFabricBrowseWindow();
        // The folder of the fabric file open in the program; none open: the bell.
        const std::string folder = folderOfPath(windowTitleState.fabricPath);
        if (folder.empty()) {
            beep();
            break;
        }
        goToFolderFabricBrowseWindow(folder);
        break;
    }
    case 49:
        // The new-folder dialog only for a folder the user may write into.
        if (access(fabricBrowseFolder.c_str(), W_OK) != 0) break;
        openDialogFabricBrowseWindow(gNewFolderFieldFabricBrowseWindow, gNewFolderLabelFabricBrowseWindow, std::string(message(70)) + " " + message(699), "");
        break;
    case 50: gNewFolderFieldFabricBrowseWindow = w; break;
    case 51: gNewFolderLabelFabricBrowseWindow = w; break;
    case 53:
    case 54: {
        includeOffFabricBrowseWindow();
        // Going back hands over the present folder, while going forward needs no argument. A null
        // answer means that there is nowhere to go.
        const char *to = n == 53 ? fabricHistoryBack(fabricBrowseFolder.c_str()) : fabricHistoryForward();
        if (!to) {
            beep();
            break;
        }
        goToFolderFabricBrowseWindow(to);
        break;
    }
    case 56: {
        if (!gFolderDropFabricBrowseWindow) break;
        Widget text = nullptr;
        XtVaGetValues(gFolderDropFabricBrowseWindow, XmNtextField, &text, nullptr);
        char *typed = text ? XmTextFieldGetString(text) : nullptr;
        std::string folder = typed ? typed : "";
        // The text returned by the field belongs to the caller; it was copied above, and XtFree
        // accepts null.
        XtFree(typed);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        includeOffFabricBrowseWindow();
        struct stat st;
        // The typed name must be an existing folder that can be both listed and entered. Otherwise
        // the bell rings and the view keeps its present folder.
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), R_OK | X_OK) != 0) {
            beep();
            break;
        }
        goToFolderFabricBrowseWindow(folder == "/" ? std::string() : folder);
        break;
    }
    case 60:
        fabricIncludeSubfolders = !fabricIncludeSubfolders;
        showSubfolderWidgets();
        rescan();
        break;
    case 61: includeOffFabricBrowseWindow(); break;
    case 62: toggleDisplay(2); redrawFabricIconView(); break;
    case 66: fillFolderDrop(); break;
    case 68:
        toggleDisplay(8);
        // Bit 8 adds the file and image counts to folder cells. Switching it on reads the folder
        // again first, while switching it off only needs a redraw without them.
        if (fabricBrowseDisplay & (1 << 8)) rescan();
        else redrawFabricIconView();
        break;
    default: break;  // 4, 6, 10, 11, 13, 17, 18, 21, 22, 43
    }
}
