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
#include "browse/fabric_browse_files.h"
#include "browse/browse_dialogs_x.h"
#include "browse/weave_browse_files.h"
#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "fabric/load_dispatch.h"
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

constexpr int kWindowFabricBrowser = 17;

enum { kBlack, kWhite, kGrey, kYellow, kRed, kColours };
unsigned long gPixel[kColours];
bool gColoursMade = false;
GC gGC = nullptr;
XftDraw *gDraw = nullptr;
Drawable gDrawTarget = 0;

Widget gArea = nullptr, gScrollBar = nullptr, gPopup = nullptr;
Widget gRenameField = nullptr, gRenameLabel = nullptr, gNewFolderField = nullptr, gNewFolderLabel = nullptr;
Widget gSortMenu = nullptr, gFolderDrop = nullptr, gFilterToggle = nullptr, gListHolder = nullptr;
Widget gWithSubfolders = nullptr, gWithoutSubfolders = nullptr, gIncludeToggle = nullptr, gViewButton = nullptr;
Widget gDisplayToggle[10] = {};
Widget gFocus = nullptr;
bool gHandlers = false;
int gRestorePosition = -1;  // Alt u: the position to take after the rescan

// Tooltip.
int gTipColumn = -1, gTipRow = -1, gTipTop = 0, gTipX = 0, gTipY = 0;
long long gTipSince = 0;
bool gTipShown = false;

// Slideshow and icon refresh.
XtIntervalId gSlideTimer = 0, gRefreshTimer = 0;
int gRefreshFrom = 0;

XtAppContext app() { return XtWidgetToApplicationContext(gArea ? gArea : topLevel); }
bool areaRealized() { return gArea && XtIsRealized(gArea); }
bool windowOpen() { return gArea && windowMapped[kWindowFabricBrowser]; }

void run(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    browseFCB(gArea ? gArea : topLevel, text, nullptr);
}

XftFont *captionFont() { return smallXftFont ? smallXftFont : normalXftFont; }
int lineHeight() {
    XftFont *f = captionFont();
    return f ? f->ascent + f->descent : 12;
}

GC viewGC() {
    if (!gGC && displayGlobals.display)
        gGC = XCreateGC(displayGlobals.display, gArea && XtIsRealized(gArea) ? XtWindow(gArea) : displayGlobals.root,
                        0, nullptr);
    return gGC;
}

void drawText(int x, int baseline, const std::string &text) {
    if (!gDraw || !captionFont() || text.empty()) return;
    XftDrawStringUtf8(gDraw, &xftColours[kXftBlack], captionFont(), x, baseline,
                      reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()));
}

int textWidth(const std::string &text) {
    XftFont *f = captionFont();
    if (!f || text.empty()) return 0;
    XGlyphInfo info;
    XftTextExtentsUtf8(displayGlobals.display, f, reinterpret_cast<const FcChar8 *>(text.data()), int(text.size()),
                       &info);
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
    if (item >= 0 && position == fabricBrowseCurrentPosition) options |= 2;
    drawFabricIconCell(win, item >= 0 ? &fabricItems[item] : nullptr, x, y, b.cellWidth, b.cellHeight, options);
}

void updateScrollBar() {
    if (!gScrollBar) return;
    const FabricScrollBar s = fabricBrowseScrollBar();
    XtVaSetValues(gScrollBar, XmNminimum, 0, XmNmaximum, s.maximum, XmNsliderSize, s.slider, XmNvalue, s.value,
                  XmNpageIncrement, std::max(1, s.slider), XmNincrement, 1, nullptr);
    if (s.shown) XtManageChild(gScrollBar);
    else XtUnmanageChild(gScrollBar);
}

void stopTasks() {
    if (gSlideTimer) XtRemoveTimeOut(gSlideTimer);
    gSlideTimer = 0;
    fabricBrowse.slideshow = 0;
    if (gRefreshTimer) XtRemoveTimeOut(gRefreshTimer);
    gRefreshTimer = 0;
    fabricBrowse.refreshing = 0;
    stopFabricBrowseBatches();
}

void openCurrent() {
    if (!openCurrentFabricEntry()) beep();
}

void rescanHook() { run(19); }

// ---- slideshows and the icon refresh ----

void slideTimer(XtPointer, XtIntervalId *) {
    gSlideTimer = 0;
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
    moveFabricCursor(next - fabricBrowseCurrentPosition);
    openCurrent();
    if (fabricBrowse.slideshow) gSlideTimer = XtAppAddTimeOut(app(), random ? 5000 : 2000, slideTimer, nullptr);
}

void startSlideshow(int random) {
    stopTasks();
    if (!fabricSlideshowPossible()) {
        beep();
        return;
    }
    fabricBrowse.slideshow = random ? 2 : 1;
    gSlideTimer = XtAppAddTimeOut(app(), random ? 5000 : 2000, slideTimer, nullptr);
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
    gRefreshFrom = next + 1;
    moveFabricCursor(next - fabricBrowseCurrentPosition);
    openCurrent();
    gRefreshTimer = XtAppAddTimeOut(app(), 1000, refreshTimer, nullptr);
}

void startIconRefresh() {
    stopTasks();
    realViewCB(slot(kSlotMainWindow) ? slot(kSlotMainWindow) : gArea, const_cast<char *>("13"), nullptr);
    fabricBrowse.refreshing = 1;
    gRefreshFrom = fabricFolderCount;
    gRefreshTimer = XtAppAddTimeOut(app(), 1000, refreshTimer, nullptr);
}

// ---- keys and mouse ----

void keyHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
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
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), KeyPress, &later)) {
    }
    const FabricBrowseState &b = fabricBrowse;
    char text[8] = {};
    KeySym sym = 0;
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
            if (gDisplayToggle[0]) XmToggleButtonSetState(gDisplayToggle[0], !XmToggleButtonGetState(gDisplayToggle[0]), True);
            else run(12);
            break;
        case XK_u:
            gRestorePosition = fabricBrowseCurrentPosition;
            run(0);
            break;
        default: break;
        }
        return;
    }
    if (control) return;
    const int page = std::max(1, b.rows) * std::max(1, b.columns);
    const int count = fabricBrowseEntryCount();
    switch (sym) {
    case XK_Home: case XK_KP_Home: stopTasks(); moveFabricCursor(-count); return;
    case XK_End: case XK_KP_End: stopTasks(); moveFabricCursor(count); return;
    case XK_Left: case XK_KP_Left: stopTasks(); moveFabricCursor(-1); return;
    case XK_Right: case XK_KP_Right: stopTasks(); moveFabricCursor(1); return;
    case XK_Up: case XK_KP_Up: stopTasks(); moveFabricCursor(-b.columns); return;
    case XK_Down: case XK_KP_Down: stopTasks(); moveFabricCursor(b.columns); return;
    case XK_Page_Up: case XK_KP_Page_Up: stopTasks(); moveFabricCursor(-page); return;
    case XK_Page_Down: case XK_KP_Page_Down: stopTasks(); moveFabricCursor(page); return;
    case XK_Return: case XK_KP_Enter: openCurrent(); return;
    case XK_Delete: run(14); return;
    default: break;
    }
    if (c == '!') fabricBrowseFileCommand(kFabricCsvList);
    else if (c == '?') startSlideshow(1);
    else if (c == '=') startSlideshow(0);
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        const int p = fabricPositionByLetter(c);
        if (p == -1) beep();
        else if (p >= 0) {
            stopTasks();
            moveFabricCursor(p - fabricBrowseCurrentPosition);
        }
    }
}

void buttonHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    const FabricBrowseState &b = fabricBrowse;
    stopTasks();
    hideFabricTooltip();
    const XButtonEvent &e = event->xbutton;
    if (w == gScrollBar) {
        const int page = std::max(1, b.rows) * std::max(1, b.columns);
        if (e.button == 4) moveFabricCursor(-page);
        else if (e.button == 5) moveFabricCursor(page);
        return;
    }
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    if (e.button == 4 || e.button == 5) {
        moveFabricCursor(e.button == 4 ? -b.columns : b.columns);
        return;
    }
    const int position = fabricPositionAt(e.x, e.y);
    if (position < 0) return;
    highlightFabricCursor(0);
    int action = 1;
    if (e.button == 1) action = fabricClick(position, qbase::qClockSeconds());
    else setFabricPosition(position);
    highlightFabricCursor(1);
    const int item = fabricItemAtPosition(position);
    if (e.button == 1) {
        if (action == 2) {
            openCurrent();
            return;
        }
        if (item >= 0 && fabricFolderCount > 0) startFabricDrag(item);
        return;
    }
    if (e.button == 3 && item >= 0 && gPopup) {
        XmMenuPosition(gPopup, &event->xbutton);
        XtManageChild(gPopup);
    }
}

// ---- the tooltip ----

void tipTimer(XtPointer, XtIntervalId *) {
    XtAppAddTimeOut(app(), 1000, tipTimer, nullptr);
    const long long now = qbase::qClockSeconds();
    if (gTipTop != fabricBrowse.topRow) {
        gTipTop = fabricBrowse.topRow;
        gTipSince = now;
        hideFabricTooltip();
        return;
    }
    if (gTipShown) {
        if (now - gTipSince > 20) hideFabricTooltip();
        return;
    }
    if (gTipColumn < 0 || !windowOpen() || fabricBrowse.busy) return;
    const long long rested = now - gTipSince;
    if (rested > 1 && rested < 20) showFabricTooltip();
}

void pointerHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify) {
        gTipColumn = -1;
        hideFabricTooltip();
        return;
    }
    if (event->type != MotionNotify) return;
    const FabricBrowseState &b = fabricBrowse;
    const int column = event->xmotion.x / std::max(1, b.cellWidth), row = event->xmotion.y / std::max(1, b.cellHeight);
    gTipX = event->xmotion.x_root;
    gTipY = event->xmotion.y_root;
    if (column != gTipColumn || row != gTipRow) {
        hideFabricTooltip();
        gTipColumn = column;
        gTipRow = row;
        gTipSince = qbase::qClockSeconds();
        gTipTop = b.topRow;
    }
}

// ---- the scroll bar ----

void scrollBarCB(Widget, XtPointer, XtPointer) { run(3); }

void takeScrollBar() {
    if (gScrollBar || !gArea) return;
    gScrollBar = takeBrowseScrollBar(gArea, "fabricGridBar", scrollBarCB, buttonHandler);
}

// ---- scan ----

// The fabric file open in the program (the window title's), else the
// fabric path of the settings.
std::string currentFabricPath() {
    if (!windowTitleState.fabricPath.empty()) return windowTitleState.fabricPath;
    return setupPath(SK_PATH_FABRIC);
}

std::string folderOfPath(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string pattern() {
    const char *m = message(195);
    return std::string("/") + (m && *m ? m : "noname");
}

void scanTimeout(XtPointer, XtIntervalId *) { run(32); }

void showSubfolderWidgets() {
    const bool include = fabricIncludeSubfolders && !fabricBrowse.listView;
    if (gWithSubfolders) (include ? XtManageChild : XtUnmanageChild)(gWithSubfolders);
    if (gWithoutSubfolders) (include || fabricBrowse.listView ? XtUnmanageChild : XtManageChild)(gWithoutSubfolders);
}

void scan() {
    FabricBrowseState &b = fabricBrowse;
    b.busy = 0;
    if (areaRealized()) setWindowBusyCursor(gArea, 0);
    b.topRow = 0;
    if (gScrollBar) XtVaSetValues(gScrollBar, XmNvalue, 0, nullptr);
    int folders = 0;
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
    for (int k = 0; k < fabricShownCount && !name.empty(); ++k)
        if (fabricItems[fabricOrder[k]].name && name == fabricItems[fabricOrder[k]].name) {
            setFabricPosition(fabricFolderCount + k);
            break;
        }
    if (gRestorePosition >= 0) {
        setFabricPosition(std::clamp(gRestorePosition, 0, std::max(0, fabricBrowseEntryCount() - 1)));
        gRestorePosition = -1;
    }
    updateFabricBrowserTitle();
    if (areaRealized()) {
        relayoutFabricIconView();
        redrawFabricIconView();
    }
    if (b.listView) {
        // A new folder's list selects the current fabric's row (the first
        // row when it is not listed).
        fabricList.selectedItem = fabricItemAtPosition(fabricBrowseCurrentPosition);
        fabricListCommand(0);
    }
    if (areaRealized() && !b.listView) XmProcessTraversal(gFocus ? gFocus : gArea, XmTRAVERSE_CURRENT);
}

void rescan() {
    if (!beginFabricRescan()) {
        beep();
        return;
    }
    if (areaRealized()) setWindowBusyCursor(gArea, 1);
    XtAppAddTimeOut(app(), 50, scanTimeout, nullptr);
    filterFCB(gArea, const_cast<char *>("6"), nullptr);
    updateFabricBrowserTitle();
}

void includeOff() {
    if (!fabricIncludeSubfolders) return;
    fabricIncludeSubfolders = 0;
    if (gIncludeToggle) XmToggleButtonSetState(gIncludeToggle, False, False);
}

void goToFolder(const std::string &folder) {
    fabricBrowseLocation = folder + pattern();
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
    if (!gFolderDrop) return;
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    const std::string icons = getImageIconPath();
    if (!icons.empty())
        getRecentFiles(first, second, folders, (icons + "/history").c_str(), setupInt(SK_NUM_RECENT_FILES));
    Widget list = nullptr;
    XtVaGetValues(gFolderDrop, XmNlist, &list, nullptr);
    int count = 0;
    XmString items[20];
    for (int i = 0; i < 20 && folders[i]; ++i) items[count++] = XmStringCreateLocalized(folders[i]);
    if (count > 0) XtVaSetValues(gFolderDrop, XmNitems, items, XmNitemCount, count, XmNvisibleItemCount, count, nullptr);
    for (int i = 0; i < count; ++i) XmStringFree(items[i]);
    for (int i = 0; i < 20; ++i) {
        std::free(first[i]);
        std::free(second[i]);
        std::free(folders[i]);
    }
}

void openDialog(Widget field, Widget label, const std::string &labelText, const std::string &fieldText) {
    if (!field) return;
    if (label) setLabelText(label, labelText.c_str());
    XmTextFieldSetString(field, const_cast<char *>(fieldText.c_str()));
    Widget dialog = XtParent(field);
    if (dialog) XtManageChild(dialog);
}

void initialise() {
    FabricBrowseState &b = fabricBrowse;
    if (b.initialised) return;
    ProcessCount = std::clamp(workerCount, 1, 32);
    fabricBrowseDisplay = setupInt(SK_BROWSE_FABRIC_DISPLAY);
    fabricBrowseWindowHooks.windowOpen = [] { return windowOpen() ? 1 : 0; };
    fabricBrowseWindowHooks.initColors = makeFabricBrowserColours;
    fabricBrowseWindowHooks.highlight = highlightCurrentFabricCell;
    fabricBrowseWindowHooks.drawProgress = [](const char *label, const char *figure, int clearFirst) {
        if (!windowOpen() || !areaRealized()) return 0;
        Display *dpy = XtDisplay(gArea);
        Window win = XtWindow(gArea);
        initFabricBrowserColors();
        if (clearFirst) XClearWindow(dpy, win);
        XSetForeground(dpy, viewGC(), gPixel[kWhite]);
        XFillRectangle(dpy, win, viewGC(), 0, 0, 120, 120);
        setFabricXftDrawable(win);
        drawText(5, 50, label ? label : "");
        drawText(5, 50 + lineHeight(), figure ? figure : "");
        XFlush(dpy);
        return 1;
    };
    fabricBrowseRescan = rescanHook;
    // The first call comes while the window's widgets are made, before a
    // fabric is open: the folder is recorded when the window opens.
    initFabricBrowse(nullptr);
    if (b.title.empty()) b.title = "Fabrics";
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

void setFabricXftDrawable(Drawable d) {
    if (!displayGlobals.display || !d) return;
    if (!gDraw) gDraw = XftDrawCreate(displayGlobals.display, d, displayGlobals.visual, displayGlobals.colormap);
    else if (gDrawTarget != d) XftDrawChange(gDraw, d);
    gDrawTarget = d;
}

// initFabricBrowserColors and highlightFabricCursor (fabric_browse_window.cpp)
// come here once the window exists.
void makeFabricBrowserColours() {
    if (gColoursMade || !displayGlobals.display) return;
    gColoursMade = true;
    gPixel[kBlack] = packFabricPixel(0, 0, 0);
    gPixel[kWhite] = packFabricPixel(255, 255, 255);
    gPixel[kGrey] = packFabricPixel(128, 128, 128);
    gPixel[kYellow] = packFabricPixel(255, 255, 0);
    gPixel[kRed] = packFabricPixel(255, 0, 0);
    viewGC();
}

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
    const int lines = fabricCaptionLineCount(options & ~(1 << 8));
    const int lh = lineHeight();
    drawBrowseIconImage(d, item->icon, item->iconSize, item->iconFormat, item->iconWidth, item->iconHeight,
                        item->palette, cellWidth - 2, x, y, cellWidth, options & 1, item->paletteCount);
    setFabricXftDrawable(d);
    if (gDraw) {
        XRectangle clip{short(x), short(y), static_cast<unsigned short>(cellWidth), static_cast<unsigned short>(cellHeight)};
        XftDrawSetClipRectangles(gDraw, 0, 0, &clip, 1);
    }
    XftFont *font = captionFont();
    const int ascent = font ? font->ascent : lh;
    if (lines > 0) {
        const int bandTop = y + cellHeight - 1 - lines * lh;
        XSetForeground(dpy, gc, (options & 2) ? gPixel[kYellow] : gPixel[kWhite]);
        XFillRectangle(dpy, d, gc, x, bandTop, unsigned(cellWidth), unsigned(lines * lh));
        int k = 0;
        for (const std::string &line : fabricCaptionLines(*item, options)) {
            const int top = bandTop + k++ * lh;
            XFillRectangle(dpy, d, gc, x, top, unsigned(std::min(cellWidth, textWidth(line) + 3)), unsigned(lh));
            drawText(x + 2, top + ascent, line);
        }
    }
    // Subfolder lines from the top of the icon, on strips of the background.
    int k = 0;
    for (const std::string &part : fabricSubfolderLines(*item, options)) {
        const int top = y + 1 + k++ * lh;
        XSetForeground(dpy, gc, gPixel[kWhite]);
        XFillRectangle(dpy, d, gc, x + 1, top, unsigned(std::min(cellWidth - 2, textWidth(part) + 3)), unsigned(lh));
        drawText(x + 2, top + ascent, part);
    }
    if (gDraw) XftDrawSetClip(gDraw, nullptr);
    XSetForeground(dpy, gc, gPixel[kGrey]);
    XDrawRectangle(dpy, d, gc, x, y, unsigned(cellWidth - 1), unsigned(cellHeight - 1));
}

void layoutFabricIconView() {
    if (!gArea) return;
    Dimension w = 0, h = 0;
    XtVaGetValues(gArea, XmNwidth, &w, XmNheight, &h, nullptr);
    layoutFabricBrowse(int(w), int(h), lineHeight());
}

void relayoutFabricIconView() {
    layoutFabricIconView();
    updateScrollBar();
    fabricBrowse.relayoutPending = 0;
}

void redrawFabricIconView() {
    FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy) return;
    initFabricBrowserColors();
    layoutFabricIconView();
    for (int r = 0; r <= b.rows; ++r)
        for (int c = 0; c <= b.columns; ++c) {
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
    b.lastColumns = b.columns;
}

void redrawFabricIconRect(const XExposeEvent *e) {
    FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy || !e) return;
    layoutFabricIconView();
    if (b.columns != b.lastColumns) {
        redrawFabricIconView();
        return;
    }
    initFabricBrowserColors();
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

void highlightCurrentFabricCell(int on) {
    const FabricBrowseState &b = fabricBrowse;
    if (!areaRealized() || b.busy || !windowOpen()) return;
    const int position = fabricBrowseCurrentPosition;
    if (position < 0 || position >= fabricBrowseEntryCount()) return;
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
    drawFabricIconCell(XtWindow(gArea), item >= 0 ? &fabricItems[item] : nullptr, column * b.cellWidth,
                       row * b.cellHeight, b.cellWidth, b.cellHeight, fabricBrowseDisplay | (on ? 2 : 0));
}

void moveFabricCursor(int delta) {
    if (!areaRealized() || fabricBrowse.busy) {
        stepFabricPosition(delta);
        return;
    }
    const int before = fabricBrowseCurrentPosition;
    const int topBefore = fabricBrowse.topRow;
    // Unhighlight first: the step may change the top row.
    highlightFabricCursor(0);
    switch (stepFabricPosition(delta)) {
    case FabricMove::Refused:
    case FabricMove::Mark: highlightFabricCursor(1); break;
    case FabricMove::Redraw:
        if (fabricBrowse.topRow == topBefore && before == fabricBrowseCurrentPosition) break;
        updateScrollBar();
        redrawFabricIconView();
        break;
    }
}

void hideFabricTooltip() {
    if (gTipShown && tipShell) XtPopdown(tipShell);
    gTipShown = false;
}

void showFabricTooltip() {
    if (!tipShell || !tipLabel || !gArea) return;
    std::string text;
    if (!fabricTooltipText(&text, gTipColumn, gTipRow)) return;
    setLabelText(tipLabel, text.c_str());
    XtRealizeWidget(tipShell);
    XtWidgetGeometry preferred{};
    XtQueryGeometry(tipLabel, nullptr, &preferred);
    const Dimension w = preferred.width, h = preferred.height;
    XtVaSetValues(tipLabel, XmNwidth, w, XmNheight, h, nullptr);
    Screen *screen = XtScreen(gArea);
    int x = gTipX + 20, y = gTipY;
    if (x + int(w) + 6 > WidthOfScreen(screen)) x = gTipX - 40 - int(w) - 6;
    if (y + int(h) + 6 > HeightOfScreen(screen) - 5) y = HeightOfScreen(screen) - 5 - int(h) - 6;
    XtVaSetValues(tipShell, XmNx, std::max(0, x), XmNy, std::max(0, y), XmNwidth, w + 6, XmNheight, h + 6, nullptr);
    XtPopup(tipShell, XtGrabNone);
    gTipShown = true;
    gTipSince = qbase::qClockSeconds();
}

void updateFabricBrowserTitle() {
    if (gArea) setDialogTitle(gArea, fabricBrowseTitleText().c_str());
    if (gFolderDrop) {
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        if (text) XmTextFieldSetString(text, const_cast<char *>(fabricBrowseFolder.c_str()));
    }
}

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
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n < 0 || n >= 71) return;
    initialise();
    FabricBrowseState &b = fabricBrowse;
    switch (n) {
    case 0: {
        if (gListHolder) (b.listView ? XtManageChild : XtUnmanageChild)(gListHolder);
        takeScrollBar();
        if (gScrollBar) XtVaSetValues(gScrollBar, XmNvalue, 0, XmNsliderSize, 1, XmNincrement, 1, nullptr);
        b.topRow = 0;
        // Without a browse location the browser starts in the folder of the
        // current fabric file.
        startFabricBrowseAtCurrentFabric(currentFabricPath().c_str());
        rescan();
        break;
    }
    case 1:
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
        if (gScrollBar) {
            int v = 0;
            XtVaGetValues(gScrollBar, XmNvalue, &v, nullptr);
            b.topRow = v;
            // The current cell follows the view when it left it.
            const int row = fabricBrowseCurrentPosition / std::max(1, b.columns);
            if (row < b.topRow || row >= b.topRow + b.rows) {
                const int column = fabricBrowseCurrentPosition % std::max(1, b.columns);
                const int target = std::min((row < b.topRow ? b.topRow : b.topRow + b.rows - 1) * b.columns + column,
                                            fabricBrowseEntryCount() - 1);
                setFabricPosition(std::max(0, target));
            }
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
        if (gPopup && XtIsManaged(gPopup)) break;
        fabricBrowseFileCommand(kFabricDelete);
        break;
    case 15: case 24: case 25: case 52: case 64: fabricBrowseFileCommand(n); break;
    case 65: fabricBrowseFileCommand(kFabricExport); break;
    case 16: {
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (b.busy) break;
        if (cb && cb->event && cb->event->type == Expose) redrawFabricIconRect(&cb->event->xexpose);
        else redrawFabricIconView();
        break;
    }
    case 19: rescan(); break;
    case 20:
        gArea = w;
        if (!gHandlers && w) {
            gHandlers = true;
            XtAddEventHandler(w, ButtonPressMask, False, buttonHandler, nullptr);
            XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, keyHandler, nullptr);
            XtAddEventHandler(w, PointerMotionMask | LeaveWindowMask, False, pointerHandler, nullptr);
            XtAppAddTimeOut(XtWidgetToApplicationContext(w), 1000, tipTimer, nullptr);
        }
        break;
    case 23: setDisplayToggle(w, 0); break;
    case 26: toggleDisplay(6); relayoutAndRedraw(); updateFabricBrowserTitle(); break;
    case 27: toggleDisplay(5); relayoutAndRedraw(); break;
    case 28: toggleDisplay(7); relayoutAndRedraw(); break;
    case 29: toggleDisplay(4); relayoutAndRedraw(); break;
    case 34: toggleDisplay(3); relayoutAndRedraw(); break;
    case 70: toggleDisplay(9); relayoutAndRedraw(); break;
    case 30: gRenameField = w; break;
    case 31: gRenameLabel = w; break;
    case 32: scan(); break;
    case 33: gPopup = w; break;
    case 35:
        if (gArea) hideShellOfWidget(gArea);
        run(0);
        if (gArea) raiseShellOfWidget(gArea);
        break;
    case 36:
        if (windowOpen()) hideShellOfWidget(gArea);
        break;
    case 37:
        b.listView = !b.listView;
        if (gViewButton) setTooltipCB(gViewButton, const_cast<char *>(b.listView ? "711" : "712"), nullptr);
        if (gListHolder) (b.listView ? XtManageChild : XtUnmanageChild)(gListHolder);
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
    case 55: gFolderDrop = w; break;
    case 57: gFilterToggle = w; break;
    case 58: gListHolder = w; break;
    case 59: gIncludeToggle = w; break;
    case 46: {
        const int position = fabricBrowseCurrentPosition;
        if (position >= fabricBrowseEntryCount()) {
            beep();
            break;
        }
        const std::string name = fabricNameAtPosition(position);
        armFabricBrowseRename(position);
        // The dialog's label: "Rename folder" for a folder entry.
        const int label = position < fabricFolderCount ? 721 : 465;
        openDialog(gRenameField, gRenameLabel, std::string(message(label)) + ": " + name, name);
        break;
    }
    case 47: {
        includeOff();
        const std::string parent = folderOfPath(fabricBrowseFolder);
        goToFolder(parent.empty() || parent == "/" ? std::string() : parent);
        break;
    }
    case 48: {
        includeOff();
        const std::string folder = folderOfPath(currentFabricPath());
        if (folder.empty()) {
            beep();
            break;
        }
        goToFolder(folder);
        break;
    }
    case 49:
        // A folder the user may not write into is refused as the other
        // browsers refuse it.
        if (access(fabricBrowseFolder.c_str(), W_OK) != 0) {
            browsedlg::error(message(kMsgNoPermission));
            break;
        }
        openDialog(gNewFolderField, gNewFolderLabel, std::string(message(70)) + " " + message(699), "");
        break;
    case 50: gNewFolderField = w; break;
    case 51: gNewFolderLabel = w; break;
    case 53:
    case 54: {
        includeOff();
        const char *to = n == 53 ? fabricHistoryBack(fabricBrowseFolder.c_str()) : fabricHistoryForward();
        if (!to) {
            beep();
            break;
        }
        goToFolder(to);
        break;
    }
    case 56: {
        if (!gFolderDrop) break;
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        char *typed = text ? XmTextFieldGetString(text) : nullptr;
        std::string folder = typed ? typed : "";
        XtFree(typed);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        includeOff();
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(folder.c_str(), R_OK | X_OK) != 0) {
            beep();
            break;
        }
        goToFolder(folder == "/" ? std::string() : folder);
        break;
    }
    case 60:
        fabricIncludeSubfolders = !fabricIncludeSubfolders;
        showSubfolderWidgets();
        rescan();
        break;
    case 61: includeOff(); break;
    case 62: toggleDisplay(2); redrawFabricIconView(); break;
    case 66: fillFolderDrop(); break;
    case 68:
        toggleDisplay(8);
        if (fabricBrowseDisplay & (1 << 8)) rescan();
        else redrawFabricIconView();
        break;
    default: break;  // 4, 6, 10, 11, 13, 17, 18, 21, 22, 43
    }
}
