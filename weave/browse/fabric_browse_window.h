// The fabric browser window's logic: the display word and the cell geometry,
// the caption lines of a fabric cell, positions and moves, the double click,
// the jump by first character, the slideshows, opening an entry, the window
// title and the tooltip texts. No X here: the window is
// fabric_browse_window_x.cpp.
#pragma once

#include <string>
#include <vector>

#include "browse/fabric_browse_scan.h"

// BROWSE_FABRIC_DISPLAY=: bit 0 icons drawn once (not repeated), bit 1 (only
// in a cell call) the current cell, bit 2 subfolder lines, bit 3 densities,
// bit 4 date, bit 5 threads, bit 6 file size, bit 7 name, bit 8 folder
// counts, bit 9 design image.
extern int fabricBrowseDisplay;
constexpr int kFabricDisplayDefault = 421;

// What the scan and the icon cache ask of the window; the window fills these
// in when it is made. Unset: no window.
struct FabricBrowseWindowHooks {
    int (*windowOpen)() = nullptr;
    void (*initColors)() = nullptr;
    void (*highlight)(int on) = nullptr;
    int (*drawProgress)(const char *label, const char *figure, int clearFirst) = nullptr;
    void (*showTitle)() = nullptr;  // the window title and folder drop-down again
};
extern FabricBrowseWindowHooks fabricBrowseWindowHooks;
int fabricBrowserWindowOpen();
void initFabricBrowserColors();
void highlightFabricCursor(int on);
int drawFabricScanProgress(const char *label, const char *figure, int clearFirst);

struct FabricBrowseState {
    int initialised = 0;
    int iconSize = kFabricIconSize;
    int cellWidth = 120, cellHeight = 140;
    int columns = 1, rows = 1, topRow = 0, lastColumns = 0;
    int busy = 0;       // a scan is scheduled or running
    int listView = 0;
    int relayoutPending = 0;
    long long lastClick = 0;  // whole seconds
    // Slideshow: 0 none, 1 in order, 2 random.
    int slideshow = 0;
    int refreshing = 0;  // icons refreshed from the fabric view (Alt q)
    std::string title;   // the title text (setFabricBrowseFilter)
    void (*loadHook)(const char *path) = nullptr;
    int filterActive = 0;  // the filter is on (the sort and filter commands)
    int dragItem = -1;     // the fabric being dragged onto a folder entry, -1 when none
    // The current position when the scroll bar last set the top row: the
    // view stays where the bar put it until the current cell moves.
    int barHeldAt = -1;
};
extern FabricBrowseState fabricBrowse;

// The first opening: history, geometry, counts, the icon cache, the filter
// rules, and the folder of the current fabric file in the history.
void initFabricBrowse(const char *currentFabricPath);
// Without a browse location the browser starts in the folder of the current
// fabric file (recorded in the history), else in the working folder.
void startFabricBrowseAtCurrentFabric(const char *currentFabricPath);
void setFabricBrowseItems(void (*hook)(const char *path));
// The window title text (a copy); the window's title follows.
void setFabricBrowseFilter(const char *text);
int *getFabricBrowseSortRef();

// ---- geometry ---------------------------------------------------------------
// Caption lines of a cell: the set bits among 3, 4, 5, 6, 7 and 9.
int fabricCaptionLineCount(int options);
struct FabricGeometry {
    int cellWidth, cellHeight, columns, rows;
};
FabricGeometry fabricIconGeometry(int windowWidth, int windowHeight, int options, int lineHeight);
// Takes the geometry into the state and keeps the current cell in view
// (unless the scroll bar moved the view since the current cell last moved).
void layoutFabricBrowse(int windowWidth, int windowHeight, int lineHeight);
struct FabricScrollBar {
    bool shown;
    int maximum, slider, value;
};
// Maximum = rows of all entries, slider = visible rows, the top row clamped
// so that the current cell stays visible.
FabricScrollBar fabricBrowseScrollBar();

// ---- caption texts ----------------------------------------------------------
// The band's lines of a fabric cell in drawing order (subfolder lines apart).
std::vector<std::string> fabricCaptionLines(const FabricBrowseItem &item, int options);
// The item's subfolder path, one line per level (bit 2; none for the folder).
std::vector<std::string> fabricSubfolderLines(const FabricBrowseItem &item, int options);

// ---- positions --------------------------------------------------------------
int fabricBrowseEntryCount();      // folder entries + shown fabrics
int fabricItemAtPosition(int position);  // -1 for folder entries and past the end
const char *fabricNameAtPosition(int position);
// The position under a point of the view; -1 outside the entries.
int fabricPositionAt(int x, int y);
enum class FabricMove { Refused, Mark, Redraw };
// Moves the current position by delta (clamped); Mark when the new cell is in
// the visible rows, Redraw when the view scrolled to show it.
FabricMove stepFabricPosition(int delta);
// Makes position current (its item too).
void setFabricPosition(int position);
// Button 1 on position at clock second now: 2 open (the same cell again
// within less than 2 seconds), 1 selected, 0 nothing there.
int fabricClick(int position, long long now);
// The next entry after the current one (wrapping) whose name begins with c:
// its position; -1 none (the bell); -2 one entry or fewer (nothing).
int fabricPositionByLetter(char c);

// Command 19: 0 when a scan is already scheduled (the bell); else busy, the
// current item and position 0 and the browse folder from the location.
int beginFabricRescan();

// ---- opening ----------------------------------------------------------------
// The current position: a folder is entered (1, after the rescan hook), a
// fabric handed to the load hook (2); 0 refused (the bell).
extern void (*fabricBrowseRescan)();
int openCurrentFabricEntry();

// ---- slideshows ------------------------------------------------------------
// The next position of a slideshow (random: a shown fabric other than the
// current one, drawn from the random source); -1 when it stops. At least 3
// fabrics are needed to start one.
int fabricSlideshowNext(int random);
bool fabricSlideshowPossible();
// Icons refreshed from the fabric view: the next shown fabric after `from`
// whose flags bit 0 is clear; -1 at the end.
int fabricNextUnviewedPosition(int from);

// ---- title and tooltip ------------------------------------------------------
std::string fabricBrowseTitleText();
// The tooltip of the cell at column, row of the view; false when there is
// no cell there or the fabric does not read as a TECH file now.
bool fabricTooltipText(std::string *out, int column, int row);
std::string fabricItemTooltip(int item);
std::string fabricFolderTooltip(int folder);
std::string fabricDragText(int item);

// ---- for tests --------------------------------------------------------------
// Forgets the state (not the tables of the scan).
void resetFabricBrowseForTesting();
