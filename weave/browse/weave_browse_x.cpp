// The weave browser window: browseWCB and its commands, drawing of the grid,
// the selection mark, the scroll bar, keys, mouse and tooltips.
#include <X11/Intrinsic.h>
#include <X11/Xft/Xft.h>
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
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "image_browser/browse_cells_x.h"
#include "image_browser/image_browse_x.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "browse/weave_browse_x.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "weave_editor/weave_state.h"

void browseWCB(Widget w, XtPointer client, XtPointer call);
void weftBlanketCB(Widget w, XtPointer client, XtPointer call);
void filterWCB(Widget w, XtPointer client, XtPointer call);
void setWeaveFilterToggle();

namespace {

constexpr int kWindowBrowser = 11;

Widget gScrollBar = nullptr;
Widget gFolderDrop = nullptr, gIncludeToggle = nullptr, gSubPathToggle = nullptr, gCountToggle = nullptr;
Widget gRenameField = nullptr, gRenameLabel = nullptr, gNewFolderField = nullptr, gNewFolderLabel = nullptr;
Widget gSortButton = nullptr;
bool gHandlers = false, gFirstScan = true, gNeedScrollBar = false, gWantFocus = true;
GC gGC = nullptr;
XftDraw *gDraw = nullptr;
// Tooltips.
int gTipCell = -1, gTipRow = 0, gTipX = 0, gTipY = 0;
// The second from which the wait for a tip counts; entering another cell or pressing a button
// starts it again.
time_t gTipSince = 0;
bool gTipShown = false;

Widget grid() { return slot(kSlotWeaveBrowseGrid); }
bool gridRealized() { return grid() && XtIsRealized(grid()); }
// Sends a command through the same entry as the widgets' callbacks, which read the number as text.
// The widget passed on is slot 0 or the grid, so commands that remember or set their own widget,
// such as 45 or 40, must not be sent this way.
void run(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    browseWCB(slot(0) ? slot(0) : grid(), text, nullptr);
}

// Made on first use, because a GC needs the realized window, and then kept. Null until the grid is
// realized, so callers check that first.
GC gridGC() {
    if (!gGC && gridRealized()) gGC = XCreateGC(XtDisplay(grid()), XtWindow(grid()), 0, nullptr);
    return gGC;
}

void bell() { beep(); }

// Shows the current folder in both places: the dialog title and the text field of the folder
// drop-down, which command 56 reads back as typed input.
void refreshTitle() {
    if (Widget g = grid()) setDialogTitle(g, weaveBrowseTitle().c_str());
    if (gFolderDrop) {
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        if (text) XmTextFieldSetString(text, const_cast<char *>(weaveBrowse.folder.c_str()));
    }
}

// The grid size from the drawing area.
void relayout() {
    if (!grid()) return;
    Dimension w = 0, h = 0;
    XtVaGetValues(grid(), XmNwidth, &w, XmNheight, &h, nullptr);
    computeWeaveBrowseGrid(int(w), int(h));
}

void drawFolder(Window win, int folder, int x, int y, int s);

// The browser font: the program's small font, as in the other browsers'
// captions. The captions take it, with its line height and descent, before
// each picture: the program opens its fonts again when the user changes them.
void takeBrowserFont() { setWeaveCaptionFont(smallXftFont ? smallXftFont : normalXftFont); }

// One cell at grid row i, column j (i, j relative to the first visible row).
// An item is drawn selected when it is the current one, or as `selected`
// says when that is 0 or 1 (the mark drawn on or off).
void drawCell(Window win, int i, int j, int selected = -1) {
    WeaveBrowseState &b = weaveBrowse;
    const int s = weaveBrowsePictureSize(), cs = weaveBrowseCellSize(), threads = weaveBrowseThreads();
    // The cell's number in the whole list: with 5 columns and first row 2, row 1 and column 3 of
    // the view give (2 + 1) * 5 + 3 = 18.
    const int index = (b.firstRow + i) * b.columns + j;
    const int x = j * s, y = i * s;
    const int options = weaveBrowseOptionWord();
    // Column b.columns is the cut-off strip at the right edge and holds no cell. Without the test
    // on j its index would be that of the next row's first cell, which would be drawn twice.
    if (index < b.folderCount && j < b.columns) {
        drawFolder(win, index, x, y, s);
        return;
    }
    // The cut-off row below the whole ones is refused here for weaves and falls through to the
    // empty cell at the end.
    if (index < b.cells && i < b.visibleRows && j < b.columns) {
        const int item = weaveBrowseItemAt(index);
        if (item >= 0) {
            WeaveEntry &e = b.items[item];
            if (b.captions) takeBrowserFont();
            // The current item keeps its value while the mark stands on a folder, so the position
            // is tested too; otherwise a weave and a folder would both look selected.
            const bool shown = selected >= 0 ? selected != 0 : item == b.currentItem && b.position >= b.folderCount;
            drawWeaveIcon(win, &e.matrix, x, y, threads, threads, s, s, b.captions, (options & 2) ? 1 : 0, cs, 0,
                          options & 1, weaveState.warpThreadColors.data(), weaveState.weftThreadColors.data(), 1, 0, 0, shown ? 1 : 0,
                          (options & 4) ? 1 : 0, 1, nullptr, nullptr);
            return;
        }
    }
    // Positions without a weave are painted with a null matrix, which also covers what an earlier
    // layout or scroll left there.
    drawWeaveIcon(win, nullptr, x, y, threads, threads, s, s, 0, 0, cs, 0, 0, nullptr, nullptr, 1, 0, 0, 0, 0, 0,
                  nullptr, nullptr);
}

// The selection mark around the current cell.
void mark(bool on) {
    WeaveBrowseState &b = weaveBrowse;
    // The division by columns below is guarded separately, since the grid may not have been laid
    // out yet.
    if (!gridRealized() || b.cells <= 0) return;
    const int s = weaveBrowsePictureSize();
    // Position 17 with 5 columns and first row 2 gives row 3 - 2 = 1 and column 2 of the view.
    const int row = b.position / std::max(1, b.columns) - b.firstRow, column = b.position % std::max(1, b.columns);
    // A mark scrolled out of view is not drawn. The row equal to visibleRows passes, as it can be
    // partly in view.
    if (row < 0 || row > b.visibleRows) return;
    Display *dpy = XtDisplay(grid());
    Window win = XtWindow(grid());
    // A weave is drawn again because its picture differs when selected. A folder cell gets just
    // the frame.
    if (b.position >= b.folderCount) drawCell(win, row, column, on ? 1 : 0);
    const int x = column * s, y = row * s;
    // Switching off paints the frame grey instead of restoring what was below it.
    XSetForeground(dpy, gridGC(), on ? pixelOfRgb(255, 0, 255) : pixelOfRgb(128, 128, 128));
    XDrawRectangle(dpy, win, gridGC(), x, y, unsigned(std::max(s - 1, 0)), unsigned(std::max(s - 1, 0)));
    // This second frame lies one pixel outside the cell, on its neighbours, so drawing a neighbour
    // later would cut into it. The mark is therefore drawn after the cells.
    XDrawRectangle(dpy, win, gridGC(), x - 1, y - 1, unsigned(s + 1), unsigned(s + 1));
}

// Takes its values from the last layout, so relayout has to run first. The bar is unmanaged when
// the model says none is needed.
void updateScrollBar() {
    const WeaveScrollBar s = weaveBrowseScrollBar();
    if (!gScrollBar) return;
    if (s.shown) {
        // The page step is held at 1 or more, because Motif does not accept 0.
        XtVaSetValues(gScrollBar, XmNminimum, 0, XmNmaximum, s.maximum, XmNsliderSize, s.slider, XmNvalue, s.value,
                      XmNpageIncrement, std::max(1, s.slider), nullptr);
        XtManageChild(gScrollBar);
    } else {
        XtUnmanageChild(gScrollBar);
    }
}

// Lays out, brings the captions' third line up to date, draws the cells and puts the mark on last.
// Nothing happens before the grid has a window.
void fullRedraw() {
    WeaveBrowseState &b = weaveBrowse;
    if (!gridRealized()) return;
    relayout();
    if (gNeedScrollBar) {
        gNeedScrollBar = false;
        updateScrollBar();
    }
    // The captions print these figures, so they are worked out before the cells are drawn, and
    // just for the kind of third line in use.
    if (b.captions && b.thirdLine == 2) computeWeaveBrowseFloats();
    if (b.captions && b.thirdLine == 1) computeWeaveBrowseInterlacing();
    drawWeaveBrowseCells(XtWindow(grid()));
    // Remembered for partialRedraw, which can repaint single cells just as long as the number of
    // columns is the same.
    b.lastColumns = b.columns;
    mark(true);
    // With subfolders included the toggle stays usable even where no folder is listed, or it could
    // not be switched off again.
    if (gIncludeToggle) XtSetSensitive(gIncludeToggle, b.folderCount > 0 || b.includeSubfolders);
}

// The scroll bar needs the fresh layout, and fullRedraw measures once more, so a grid width
// changed by the bar appearing or going is taken up.
void scrollAndRedraw() {
    relayout();
    updateScrollBar();
    fullRedraw();
}

// Repaints the cells touched by an exposed rectangle, or everything when the column count has
// changed, since then the cells have moved to other places.
void partialRedraw(const XRectangle &r) {
    WeaveBrowseState &b = weaveBrowse;
    relayout();
    if (b.columns != b.lastColumns) {
        fullRedraw();
        return;
    }
    // Held at 1 or more because the loops below divide by it.
    const int s = std::max(1, weaveBrowsePictureSize());
    Window win = XtWindow(grid());
    // Both ends are included: with cells of 100 pixels, y = 150 and height 100 give rows 1 to 2.
    // The limits let in the cut-off row and column at the edges.
    for (int i = r.y / s; i <= (r.y + r.height) / s && i <= b.visibleRows; ++i)
        for (int j = r.x / s; j <= (r.x + r.width) / s && j <= b.columns; ++j) drawCell(win, i, j);
    mark(true);
}

// Moves the mark by d cells for the keys, the wheel and gotoCell. The running slideshow or batch
// is stopped first, as both go on from the current position.
void move(int d) {
    weaveBrowseStopTasks();
    // Must come before the move, while b.position still names the old cell; afterwards the old
    // frame would stay on the screen.
    mark(false);
    switch (moveWeaveBrowseSelection(d)) {
    // The position is unchanged, but the mark was taken off above and has to come back.
    case WeaveMove::Refused: mark(true); break;
    case WeaveMove::Mark: mark(true); break;
    case WeaveMove::Redraw: scrollAndRedraw(); break;
    }
}

// Turns a cell number into a distance, so that jumps share move's handling: from position 5, cell
// 12 is move(7). A negative cell is ignored.
void gotoCell(int cell) {
    if (cell < 0) return;
    move(cell - weaveBrowse.position);
}

// ---- folder cells ----

XftFont *browserFont() {
    return normalXftFont;
}

// A folder cell as all browsers draw it, with its two counts when option
// bit 16 asks for them.
void drawFolder(Window win, int folder, int x, int y, int s) {
    const BrowseFolderRecord &r = weaveBrowse.folders[size_t(folder)];
    // Without the option both counts are passed on as 0.
    const bool counts = (weaveBrowseOptionWord() & 16) != 0;
    drawFolderCell(win, r.name, x, y, s, s, counts ? r.files : 0, counts ? r.images : 0);
}

// ---- progress of the scan ----

void showProgress(int count) {
    // scanWeaveFolder may run before the window is shown; the count is then not drawn.
    if (!gridRealized() || !windowMapped[kWindowBrowser]) return;
    Display *dpy = XtDisplay(grid());
    Window win = XtWindow(grid());
    // The first call clears the old cells from the whole window; later ones repaint just the
    // corner that holds the number.
    if (!weaveBrowse.progressShown) {
        XClearWindow(dpy, win);
        weaveBrowse.progressShown = 1;
    }
    XSetForeground(dpy, gridGC(), pixelOfRgb(255, 255, 255));
    // Wipes the previous number, which would otherwise show through the new one.
    XFillRectangle(dpy, win, gridGC(), 0, 0, 120, 120);
    if (XftFont *font = browserFont()) {
        // The draw object is created once and pointed at the grid's window on later calls.
        if (!gDraw) gDraw = XftDrawCreate(dpy, win, displayGlobals.visual, displayGlobals.colormap);
        else XftDrawChange(gDraw, win);
        char text[96];
        std::snprintf(text, sizeof text, "%s: %d", message(1004), count);
        XftDrawStringUtf8(gDraw, &xftColours[kXftBlack], font, 5, 60, reinterpret_cast<const FcChar8 *>(text),
                          int(std::strlen(text)));
    }
    // The scan does not return to the event loop between counts, so without this the requests
    // could wait in Xlib's buffer until it is over.
    XSync(dpy, False);
}

// ---- tooltips ----

void hideTip() {
    if (gTipShown && tipShell) XtPopdown(tipShell);
    gTipShown = false;
}

// Runs once a second from command 100 on and shows or hides the tip for the cell under the
// pointer. pointerHandler supplies the cell, the place and the start of the wait;
// weaveBrowseTipStep decides.
void tipTimer(XtPointer, XtIntervalId *) {
    // An Xt time-out fires once, so the next one is requested before any of the returns below can
    // end the ticking.
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 1000, tipTimer, nullptr);
    if (gTipCell < 0 || !tipShell || !tipLabel || !windowMapped[kWindowBrowser]) return;
    // A first row other than the one noted on entering the cell means the grid has scrolled, and
    // gTipCell no longer names what lies under the pointer.
    switch (weaveBrowseTipStep(long(time(nullptr) - gTipSince), gTipRow != weaveBrowse.firstRow, gTipShown)) {
    case WeaveTipStep::Hide: hideTip(); return;
    case WeaveTipStep::Keep: return;
    case WeaveTipStep::Show: break;
    }
    const std::string text = weaveBrowseCellTip(gTipCell);
    if (text.empty()) return;
    setLabelText(tipLabel, text.c_str());
    XtRealizeWidget(tipShell);
    // The label's own size for the new text (the shell keeps the last one).
    XtWidgetGeometry preferred{};
    XtQueryGeometry(tipLabel, nullptr, &preferred);
    const Dimension w = preferred.width, h = preferred.height;
    XtVaSetValues(tipLabel, XmNwidth, w, XmNheight, h, nullptr);
    Screen *screen = XtScreen(grid());
    // 20 pixels right of the pointer; left of it when it would leave the
    // screen; never below the screen's bottom edge less 5 pixels.
    int x = gTipX + 20, y = gTipY;
    // On a screen 1920 wide, a pointer at 1850 and a label of 100 give 1870 + 106 = 1976, too far
    // right, so x becomes 1850 - 40 - 100 - 6 = 1704.
    if (x + int(w) + 6 > WidthOfScreen(screen)) x = gTipX - 40 - int(w) - 6;
    if (y + int(h) + 6 > HeightOfScreen(screen) - 5) y = HeightOfScreen(screen) - 5 - int(h) - 6;
    // The shell is 6 pixels larger than the label each way, the same 6 that the edge tests add. A
    // place left of or above the screen is moved to 0.
    XtVaSetValues(tipShell, XmNx, std::max(0, x), XmNy, std::max(0, y), XmNwidth, w + 6, XmNheight, h + 6, nullptr);
    XtPopup(tipShell, XtGrabNone);
    gTipShown = true;
}

void pointerHandler(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type == LeaveNotify) {
        // With no cell the timer does nothing until the pointer moves over the grid again.
        gTipCell = -1;
        hideTip();
        return;
    }
    // A press hides the tip and restarts the wait but keeps the cell, so the tip can return
    // without the pointer moving.
    if (event->type == ButtonPress) {
        hideTip();
        gTipSince = time(nullptr);
        return;
    }
    if (event->type != MotionNotify) return;
    const int cell = weaveBrowseCellAt(event->xmotion.x, event->xmotion.y);
    // Root coordinates are kept for every motion, because the tip's shell is placed on the screen
    // and should appear where the pointer last was, not where it entered the cell.
    gTipX = event->xmotion.x_root;
    gTipY = event->xmotion.y_root;
    // Motion inside the same cell leaves the wait running; a restart on every event would keep the
    // tip away while the pointer trembles.
    if (cell != gTipCell) {
        hideTip();
        gTipCell = cell;
        gTipSince = time(nullptr);
        gTipRow = weaveBrowse.firstRow;
    }
}

// ---- keys and mouse ----

void keyHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type == KeyRelease) {
        // The program's shortcuts act on the release: function keys raise
        // its windows from here as well.
        const KeySym sym = XLookupKeysym(&event->xkey, 0);
        Boolean go = True;
        if (sym >= XK_F1 && sym <= XK_F35) handleShortcutKey(w, nullptr, event, &go);
        return;
    }
    if (event->type != KeyPress) return;
    // Drop the presses already queued for this window, so that a held key
    // does not pile up redraws.
    XEvent later;
    while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), KeyPress, &later)) {
    }
    WeaveBrowseState &b = weaveBrowse;
    // XLookupString writes no closing zero and may write nothing, so the buffer starts as zeros
    // and a key without a character gives c = 0.
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&event->xkey, text, sizeof text - 1, &sym, nullptr);
    const bool alt = event->xkey.state & Mod1Mask;
    // A page is the whole rows in view: 4 rows of 5 columns move the mark by 20 cells.
    const int page = b.visibleRows * b.columns;
    switch (sym) {
    case XK_Left: case XK_KP_Left: move(-1); return;
    case XK_Right: case XK_KP_Right: move(1); return;
    case XK_Up: case XK_KP_Up: move(-b.columns); return;
    case XK_Down: case XK_KP_Down: move(b.columns); return;
    case XK_Page_Up: case XK_KP_Page_Up: move(-page); return;
    case XK_Page_Down: case XK_KP_Page_Down: move(page); return;
    // Home and End ask for a distance as long as the list, and moveWeaveBrowseSelection settles
    // where that leads.
    case XK_Home: case XK_KP_Home: move(-b.cells); return;
    case XK_End: case XK_KP_End: move(b.cells); return;
    case XK_Return: case XK_KP_Enter: weaveBrowseStopTasks(); loadChosenWeave(); return;
    case XK_Delete: run(14); return;
    default: break;
    }
    // Function keys have their effect on the release, handled above.
    if (sym >= XK_F1 && sym <= XK_F35) return;
    const char c = text[0];
    // Alt combinations end here even when unknown, so that Alt with a letter does not also jump to
    // a weave.
    if (alt) {
        if (c == 'r' || c == 'R') run(4);
        else if (c == 'c' || c == 'C') run(5);
        else if (c == 's' || c == 'S') weaveBrowseBatchResave();
        return;
    }
    if (c == '?' || c == '=') {
        // "?" asks for the random order, "=" for the listed one.
        weaveBrowseSlideshow(c == '?');
        return;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        const int cell = weaveBrowseCellByLetter(c);
        // No match is answered by the bell and leaves the mark and any running task alone; a match
        // goes through move, which stops them.
        if (cell < 0) bell();
        else gotoCell(cell);
    }
}

// Serves both the grid and the scroll bar, which findScrollBar hands it to. Any press stops the
// slideshow and the batch before the selection can change under them.
void buttonHandler(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    WeaveBrowseState &b = weaveBrowse;
    weaveBrowseStopTasks();
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    const XButtonEvent &e = event->xbutton;
    if (e.button == 4 || e.button == 5) {
        // The wheel moves a whole page over the scroll bar and one row over the grid.
        const int step = w == gScrollBar ? b.columns * b.visibleRows : b.columns;
        move(e.button == 4 ? -step : step);
        return;
    }
    if (w != grid()) return;
    const int cell = weaveBrowseCellAt(e.x, e.y);
    if (e.button == 1) {
        if (cell < 0) return;
        // Kept from before weaveBrowseClick, which may change the position; the caption test below
        // needs to know whether the cell was already current.
        const int wasPosition = b.position;
        // Taken off while the position is still the old one, and put on again after the click has
        // been evaluated.
        mark(false);
        const int action = weaveBrowseClick(cell, time(nullptr));
        mark(true);
        if (action == 2) {
            loadChosenWeave();
            return;
        }
        const int s = weaveBrowsePictureSize();
        const int item = weaveBrowseItemAt(cell);
        // The active part is the left half and top quarter of the cell: with cells of 100 pixels,
        // offsets below 50 across and below 25 down. A first click there just selects, and the
        // second runs command 46.
        if (item >= 0 && cell == wasPosition && b.captions && (e.x % s) < s / 2 && (e.y % s) < s / 4) {
            run(46);
            return;
        }
        // Drags start from weaves, and just when the grid lists at least one folder.
        if (item >= 0 && b.folderCount > 0) weaveBrowseStartDrag(item);
        return;
    }
    if (e.button == 2 || e.button == 3) {
        // The shifts of the current weave; the pointer's cell stays as it is.
        run(e.button == 3 ? 17 : 18);
        // The picture is already in the label at this point, so the menu comes up with the new
        // cloth. The slot may hold the label or the menu itself, hence the walk up to the nearest
        // row column.
        if (Widget content = slot(kSlotWeaveBrowseMenuContent)) {
            Widget menu = XtParent(content);
            while (menu && !XmIsRowColumn(menu)) menu = XtParent(menu);
            if (XmIsRowColumn(content)) menu = content;
            if (menu) {
                // A pop-up menu is placed from the button event before it is managed, since
                // managing is what shows it.
                XmMenuPosition(menu, &event->xbutton);
                XtManageChild(menu);
            }
        }
    }
}

// ---- the scroll bar ----

void scrollBarCB(Widget, XtPointer, XtPointer call) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    if (cb && cb->reason == XmCR_VALUE_CHANGED && cb->event && cb->event->type == ButtonRelease) {
        // the end of a drag: the drag callbacks have drawn already
        int v = 0;
        XtVaGetValues(gScrollBar, XmNvalue, &v, nullptr);
        // Equal values mean that this row is already drawn, and a second redraw would just
        // flicker.
        if (v == weaveBrowse.firstRow) return;
    }
    // Command 3 reads the new first row from the bar itself.
    run(3);
}

// Looked up until found and then kept. The bar gets its value callback and the button handler
// here, and the rest of the code accepts that there is none.
void findScrollBar() {
    if (!gScrollBar) gScrollBar = takeBrowseScrollBar(grid(), "weaveGridBar", scrollBarCB, buttonHandler);
}

void scanTimeout(XtPointer, XtIntervalId *) { run(32); }

// Two numbers lead to each special mode: the low one opens the browser in it, the one from 70 on
// switches a browser already open. 0 and 72 are the ordinary mode and fall to the default.
WeaveBrowseMode modeOfOpen(int n) {
    switch (n) {
    case 11: case 70: return WeaveBrowseMode::JacquardColour;
    case 12: case 71: return WeaveBrowseMode::DoubleLayer;
    case 28: case 73: return WeaveBrowseMode::WeftBlanket;
    case 30: case 74: return WeaveBrowseMode::LoadType22;
    case 31: case 75: return WeaveBrowseMode::LoadType53;
    case 33: case 76: return WeaveBrowseMode::LoadType35;
    default: return WeaveBrowseMode::Normal;
    }
}

// The menu is set by the text of its entry, so 8 threads select the entry labelled "8". Without
// the menu nothing is done.
void selectThreadsOption() {
    Widget menu = nullptr;
    if (topLevel) menu = XtNameToWidget(topLevel, "*weaveThreadsMenu");
    if (!menu) return;
    char label[16];
    std::snprintf(label, sizeof label, "%d", weaveBrowseThreads());
    setOptionMenuByLabel(menu, label);
}

// Reads the folder, then filters, counts, sorts and finds the current weave, in that order, as
// each step works on the result of the one before. rebuild comes here through a time-out; commands
// 60 and 68 come here directly by command 32.
void scan() {
    WeaveBrowseState &b = weaveBrowse;
    // exposeCB and weaveBrowseLayoutChanged ignore requests while busy is set, so it is cleared
    // before the work that ends in a redraw.
    b.busy = 0;
    if (gridRealized()) setWindowBusyCursor(grid(), 0);
    b.firstRow = 0;
    if (gScrollBar) XtVaSetValues(gScrollBar, XmNvalue, 0, nullptr);
    weaveBrowseProgress = showProgress;
    int folders = 0;
    scanWeaveFolder(b.folder.c_str(), &folders);
    b.scanned = 1;
    // The toggles and the filter panel get their starting state with the first scan; later their
    // own commands keep them up to date.
    if (gFirstScan) {
        gFirstScan = false;
        if (gSubPathToggle) (b.includeSubfolders ? XtManageChild : XtUnmanageChild)(gSubPathToggle);
        if (gCountToggle) (b.includeSubfolders ? XtUnmanageChild : XtManageChild)(gCountToggle);
        // Filter off: the panel is hidden through the switch command, with
        // the switch preset so that the command leaves it off.
        if (!b.filterOn) {
            b.filterOn = 1;
            filterWCB(grid(), const_cast<char *>("2"), nullptr);
        } else {
            setWeaveFilterToggle();
        }
    }
    filterWeaveBrowseItems();
    // Cells are the folders followed by the weaves that pass the filter, so this must follow the
    // filtering.
    b.cells = b.folderCount + b.visibleCount;
    sortWeaveBrowseItems();
    // The weave the fabric holds is current when it is listed.
    b.position = 0;
    // Without a match below, the first weave in sorted order is the current item, or 0 when none
    // is listed.
    b.currentItem = b.order.empty() ? 0 : b.order[0];
    std::string weaveFile = setupPath(SK_PATH_WEAVES);
    const size_t slash = weaveFile.rfind('/');
    // Just the part after the last slash is compared with the entries' names.
    if (slash != std::string::npos) weaveFile = weaveFile.substr(slash + 1);
    bool found = false;
    for (int k = 0; k < b.visibleCount && !weaveFile.empty(); ++k) {
        const WeaveEntry &e = b.items[b.order[size_t(k)]];
        if (e.name && weaveFile == e.name) {
            // With 3 folders the third weave, k = 2, is cell 5. The current item is the index into
            // b.items, which the sorted order supplies.
            b.position = b.folderCount + k;
            b.currentItem = b.order[size_t(k)];
            found = true;
            break;
        }
    }
    if (!found && b.folderCount > 0) b.position = 0;
    refreshTitle();
    if (gridRealized()) {
        scrollAndRedraw();
        if (gWantFocus) XmProcessTraversal(grid(), XmTRAVERSE_CURRENT);
    }
}

// Starts a new reading of the folder in b.browsePath. The scan itself follows by time-out, so the
// busy cursor can appear first, and a second request in the meantime gets the bell.
void rebuild() {
    WeaveBrowseState &b = weaveBrowse;
    if (b.busy) {
        bell();
        return;
    }
    b.busy = 1;
    if (gridRealized()) setWindowBusyCursor(grid(), 1);
    // The time-out can fire only after control is back in the event loop, so the folder and
    // position set below are in place when the scan reads them.
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 50, scanTimeout, nullptr);
    // The filter panel shows while the filter is on.
    filterWCB(grid(), const_cast<char *>("6"), nullptr);
    b.position = b.currentItem = 0;
    // browsePath ends in a file name; the folder is what comes before it.
    b.folder = weaveBrowseDirPart(b.browsePath);
    refreshTitle();
}

void includeOff() {
    WeaveBrowseState &b = weaveBrowse;
    if (!b.includeSubfolders) return;
    b.includeSubfolders = 0;
    // The last False suppresses the toggle's callback; command 60 would otherwise be able to flip
    // the flag back and scan.
    if (gIncludeToggle) XmToggleButtonSetState(gIncludeToggle, False, False);
}

// The file name part for browsePath: message 195, or "noname" when that is missing or empty, so
// that the path always ends in a name.
std::string pattern() {
    const char *m = message(195);
    return std::string("/") + (m && *m ? m : "noname");
}

// The name is added because rebuild cuts the last part off again: "/cloth" becomes "/cloth/noname"
// and the folder read is "/cloth".
void goToFolder(const std::string &folder) {
    weaveBrowse.browsePath = folder + pattern();
    rebuild();
}

void exposeCB(Widget, XtPointer, XtPointer call) {
    // While busy, exposures are dropped, as the coming scan ends in a full redraw.
    if (!gridRealized() || weaveBrowse.busy) return;
    auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // A call without an expose event, such as one for a new size, gives no rectangle and so
    // redraws everything.
    if (cb && cb->event && cb->event->type == Expose) {
        const XExposeEvent &e = cb->event->xexpose;
        partialRedraw(XRectangle{short(e.x), short(e.y), static_cast<unsigned short>(e.width),
                                 static_cast<unsigned short>(e.height)});
    } else {
        fullRedraw();
    }
}

}  // namespace

// ---- what the model asks of the window ----

void drawWeaveBrowseCells(unsigned long window) {
    const WeaveBrowseState &b = weaveBrowse;
    // The loops run one past the whole rows and columns, to paint the strips cut off at the bottom
    // and right edges.
    for (int i = 0; i <= b.visibleRows; ++i)
        for (int j = 0; j <= b.columns; ++j) drawCell(Window(window), i, j);
}

void weaveBrowseLayoutChanged() {
    // A hidden window needs no drawing, and a busy one is drawn at the end of its scan.
    if (!windowMapped[kWindowBrowser] || weaveBrowse.busy) return;
    scrollAndRedraw();
}
void weaveBrowseRebuild() {
    // rebuild takes its application context from topLevel, so without a main window nothing is
    // done.
    if (topLevel) rebuild();
}
void weaveBrowseWeftBlanketCommand(const char *client) {
    if (!topLevel) return;  // no main window (the tools): nothing to show
    weftBlanketCB(slot(kSlotMainWindow), const_cast<char *>(client), nullptr);
}

// ---- the Wc callback ----

void browseWCB(Widget w, XtPointer client, XtPointer call) {
    // Commands arrive as text; no text counts as 0, which opens the browser in the ordinary mode.
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    WeaveBrowseState &b = weaveBrowse;
    // Numbers above 200 carry the thread count: 208 sets 8 threads.
    if (n > 200) {
        setWeaveBrowseThreads(n - 200);
        if (gridRealized()) scrollAndRedraw();
        return;
    }
    switch (n) {
    case 0: case 11: case 12: case 28: case 30: case 31: case 33:
        initWeaveBrowse();
        b.mode = modeOfOpen(n);
        // The default folder is used just when neither a folder nor a path is known, so opening
        // again keeps the folder last shown.
        if (b.folder.empty() && b.browsePath.empty()) {
            const std::string weaves = weaveBrowseDirPart(setupPath(SK_PATH_WEAVES));
            setWeaveBrowsePath((weaves.empty() ? std::string(".") : weaves).c_str());
        }
        findScrollBar();
        setSpinEntryInt(258, &setupValues[SK_WEAVE_BROWSE_GRID].i[0]);
        selectThreadsOption();
        rebuild();
        break;
    case 70: case 71: case 72: case 73: case 74: case 75: case 76:
        // The mode changes without a new scan, as the list stays the same.
        b.mode = modeOfOpen(n);
        refreshTitle();
        break;
    case 19: rebuild(); break;
    case 32: scan(); break;
    case 1: fullRedraw(); break;
    case 2:
        // Measures and adjusts the bar without drawing.
        if (!b.busy) {
            relayout();
            updateScrollBar();
        }
        break;
    case 3:
        if (gScrollBar) {
            int v = 0;
            XtVaGetValues(gScrollBar, XmNvalue, &v, nullptr);
            b.firstRow = v;
        }
        fullRedraw();
        break;
    case 4: toggleWeaveBrowseOption(1); fullRedraw(); break;
    case 5: toggleWeaveBrowseOption(2); fullRedraw(); break;
    case 99: toggleWeaveBrowseOption(4); fullRedraw(); break;
    case 62: toggleWeaveBrowseOption(8); fullRedraw(); break;
    case 68:
        toggleWeaveBrowseOption(16);
        // Switching the counts on scans again to fill them in; switching them off is a matter of
        // drawing.
        if (weaveBrowseOptionWord() & 16) run(32);
        else fullRedraw();
        break;
    // The toggles are set to the stored options without calling back, which would switch the
    // option over.
    case 40: XmToggleButtonSetState(w, (weaveBrowseOptionWord() & 1) != 0, False); break;
    case 41: XmToggleButtonSetState(w, (weaveBrowseOptionWord() & 2) != 0, False); break;
    case 42: XmToggleButtonSetState(w, (weaveBrowseOptionWord() & 4) != 0, False); break;
    case 63:
        gSubPathToggle = w;
        XmToggleButtonSetState(w, (weaveBrowseOptionWord() & 8) != 0, False);
        break;
    case 67:
        gCountToggle = w;
        XmToggleButtonSetState(w, (weaveBrowseOptionWord() & 16) != 0, False);
        break;
    case 59: gIncludeToggle = w; break;
    case 60:
        b.includeSubfolders = !b.includeSubfolders;
        // The two toggles take turns: the path toggle shows while subfolders are included, the
        // count toggle while they are not.
        if (gSubPathToggle) (b.includeSubfolders ? XtManageChild : XtUnmanageChild)(gSubPathToggle);
        if (gCountToggle) (b.includeSubfolders ? XtUnmanageChild : XtManageChild)(gCountToggle);
        run(32);
        break;
    case 61: includeOff(); break;
    case 20: b.captions = 0; fullRedraw(); break;
    case 21: b.captions = 1; b.thirdLine = 0; fullRedraw(); break;
    case 22: b.captions = 1; b.thirdLine = 2; fullRedraw(); break;
    case 23: b.captions = 1; b.thirdLine = 1; fullRedraw(); break;
    case 29: b.captions = 1; b.thirdLine = 3; fullRedraw(); break;
    case 7: loadChosenWeave(); break;
    case 13:
        // Opening just schedules the scan, so the file command runs before the folder has been
        // read.
        run(0);
        weaveBrowseFileCommand(13);
        break;
    case 8: case 9: case 14: case 15: case 17: case 18: case 24: case 25: case 46: case 49: case 52:
        weaveBrowseFileCommand(n);
        break;
    case 10: takeBrowserFont(); break;
    case 16: exposeCB(w, nullptr, call); break;
    case 26: gRenameField = w; break;
    case 27: gRenameLabel = w; break;
    case 50: gNewFolderField = w; break;
    case 51: gNewFolderLabel = w; break;
    case 44:
        if (w) setOptionMenuIndex(w, *getWeaveBrowseSortRef());
        break;
    case 45: gSortButton = w; break;
    case 55: gFolderDrop = w; break;
    case 47:
        includeOff();
        // The parent is the folder part of the current folder; an empty one stands for the root.
        goToFolder(weaveBrowseDirPart(b.folder).empty() ? "/" : weaveBrowseDirPart(b.folder));
        break;
    case 48: {
        includeOff();
        const SetupKey key = b.mode == WeaveBrowseMode::LoadType22 ? SK_PATH_SELVEDGES : SK_PATH_WEAVES;
        const std::string folder = weaveBrowseDirPart(setupPath(key));
        // The bell when the folder is not set, also for the selvedge folder
        // of load type 22: mended, because an empty default folder would
        // list the program's own working folder as the default one.
        if (folder.empty()) {
            bell();
            break;
        }
        goToFolder(folder);
        break;
    }
    case 53:
    case 54:
        includeOff();
        // The bell tells that the history has no further entry that way; otherwise the path it set
        // is read.
        if (!(n == 53 ? weaveBrowseHistoryBack() : weaveBrowseHistoryForward())) bell();
        else rebuild();
        break;
    case 56: {
        if (!gFolderDrop) break;
        Widget text = nullptr;
        XtVaGetValues(gFolderDrop, XmNtextField, &text, nullptr);
        char *typed = text ? XmTextFieldGetString(text) : nullptr;
        std::string folder = typed ? typed : "";
        XtFree(typed);
        // One trailing "/" goes.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The folder shown chosen again is read again.
        if (folder != b.folder) includeOff();
        // A missing or unreadable folder is refused before browsePath changes, so the present list
        // stays.
        if (access(folder.c_str(), R_OK) != 0) {
            bell();
            break;
        }
        goToFolder(folder);
        break;
    }
    case 66: {
        if (!gFolderDrop) break;
        // All start as null, so the loops can stop at the first unfilled entry and the frees below
        // accept the rest.
        char *first[20] = {}, *second[20] = {}, *folders[20] = {};
        const std::string icons = getImageIconPath();
        if (!icons.empty())
            getRecentFiles(first, second, folders, (icons + "/history").c_str(), setupInt(SK_NUM_RECENT_FILES));
        Widget list = nullptr;
        XtVaGetValues(gFolderDrop, XmNlist, &list, nullptr);
        int count = 0;
        XmString items[20];
        for (int i = 0; i < 20 && folders[i]; ++i) items[count++] = XmStringCreateLocalized(folders[i]);
        if (count > 0)
            XtVaSetValues(gFolderDrop, XmNitems, items, XmNitemCount, count, XmNvisibleItemCount, count, nullptr);
        // Motif holds its own copies of the items, so these are released here.
        for (int i = 0; i < count; ++i) XmStringFree(items[i]);
        // The list placed as the drop-down places it; no recent folders: no items
        // (none left from an earlier fill).
        if (count > 0) setupDropDownPositionCB(gFolderDrop, nullptr, nullptr);
        else XtVaSetValues(gFolderDrop, XmNitems, nullptr, XmNitemCount, 0, nullptr);
        for (int i = 0; i < 20; ++i) {
            std::free(first[i]);
            std::free(second[i]);
            std::free(folders[i]);
        }
        break;
    }
    case 100:
        // The handlers and the tip timer are added once; a repeat would answer each event twice
        // and start a second timer.
        if (!gHandlers && grid()) {
            gHandlers = true;
            XtAddEventHandler(grid(), ButtonPressMask, False, buttonHandler, nullptr);
            XtAddEventHandler(grid(), KeyPressMask | KeyReleaseMask, False, keyHandler, nullptr);
            XtAddEventHandler(grid(), PointerMotionMask | LeaveWindowMask | ButtonPressMask, False, pointerHandler,
                              nullptr);
            XtAppAddTimeOut(XtWidgetToApplicationContext(grid()), 1000, tipTimer, nullptr);
        }
        // The list counts as empty until the first scan, so an early redraw or key finds no cell.
        b.itemCount = 0;
        b.folderCount = 0;
        b.cells = 0;
        break;
    default: break;
    }
}
