// The weave browser: the weave files of one folder as a grid of weave
// pictures. Its model (settings, items, folder cells, the sub-folder table,
// the display order and the folder history), the folder scan, the grid
// geometry, the selection and key rules, the window title, the tooltip texts
// and the open action. No X here: the window is weave_browse_x.cpp.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "iconio/qiconio.h"

struct WeaveEntry;

// What the browser was opened for; the open action depends on it.
enum class WeaveBrowseMode : int {
    Normal,
    JacquardColour,
    DoubleLayer,
    WeftBlanket,
    LoadType22,
    LoadType35,
    LoadType53
};

constexpr int kWeaveBrowseHistory = 64;

struct WeaveBrowseState {
    // Paths (any length).
    std::string folder;      // the folder listed
    std::string browsePath;  // folder + "/" + a file pattern
    // Items: capacity 1000 at start, doubled when full.
    WeaveEntry *items = nullptr;
    int itemCapacity = 0;
    int itemCount = 0;
    // Folder cells: 100 at start, doubled when full.
    std::vector<BrowseFolderRecord> folders;
    int folderCapacity = 0;
    int folderCount = 0;
    // Sub-folder table (sub-folders included): entry 0 "" is the listed folder.
    std::vector<std::string> subfolders;
    int subfolderCapacity = 0;
    int includeSubfolders = 0;
    // Display order: the item shown at each grid position after the folders.
    std::vector<int> order;
    int visibleCount = 0;  // items that pass the filter
    int cells = 0;         // folderCount + visibleCount
    int position = 0;      // current cell
    int currentItem = 0;
    // History ring.
    std::string historyPath[kWeaveBrowseHistory];
    int historySeq[kWeaveBrowseHistory] = {};
    int sequence = -1;
    // Lazy values of the current scan.
    bool floatsDone = false, interlacingDone = false;
    // Window state.
    WeaveBrowseMode mode = WeaveBrowseMode::Normal;
    int captions = 1;    // caption switch
    int thirdLine = 0;   // 0 none, 1 interlacing, 2 floats, 3 date
    int filterOn = 0;    // filter switch (sort and filter module)
    int busy = 0;
    int initialised = 0;
    int scanned = 0;     // a scan has run
    int width = 0, height = 0;  // drawing area
    int columns = 1, visibleRows = 1, firstRow = 0, lastColumns = 0;
    time_t lastClick = 0;
    int progressShown = 0;  // the window was cleared for the scan's progress
    int dragItem = -1;      // the weave being dragged onto a folder cell, -1 when none
};
extern WeaveBrowseState weaveBrowse;

// ---- settings (kept in the setup values) ----
int weaveBrowseCellSize();
int weaveBrowseThreads();
int weaveBrowseOptionWord();
void setWeaveBrowseThreads(int threads);
void toggleWeaveBrowseOption(int bit);
int getWeaveBrowseOptionBit();
int *getWeaveBrowseSortRef();
void setWeaveBrowseIconSize(int size);
void setWeaveBrowsePath(const char *path);
// The directory part of a path ("" for none; "/" stays "/").
std::string weaveBrowseDirPart(const std::string &path);

// ---- model ----
// First use: resets history, display order and filter rows and remembers the
// default weave folder. Once per program.
void initWeaveBrowse();
int scanWeaveFolder(const char *folder, int *folderCount);
void computeWeaveBrowseFloats();
void computeWeaveBrowseInterlacing();
void rememberWeaveBrowseFolder(const char *path);
// History steps: 1 when the browse path was moved (the caller rebuilds), 0
// when there is no such entry (the caller rings the bell).
int weaveBrowseHistoryBack();
int weaveBrowseHistoryForward();
// The name order until sorting is built: display order by strcmpbynum.
void sortWeaveBrowseOrder();
// Frees every item (end of program and tests).
void freeWeaveBrowseItems();
// The item test hook: the scan shows its progress through this (item count).
extern void (*weaveBrowseProgress)(int count);
// Consulted before a table doubles (0 items, 1 folder records, 2 the
// sub-folder table): false refuses, as a failed allocation does. Null: grow.
extern bool (*weaveBrowseMayGrow)(int table, int capacity);
// Debug output ("DEBUG_BROWSE=").
int weaveBrowseDebug();

// ---- grid ----
void computeWeaveBrowseGrid(int width, int height);
int weaveBrowsePictureSize();
// The item shown at a cell (-1 for folder cells and cells past the end).
int weaveBrowseItemAt(int cell);
// The name of the folder or item at a cell ("" past the end).
const char *weaveBrowseNameAt(int cell);
// The cell under a point of the drawing area (-1 outside the cells).
int weaveBrowseCellAt(int x, int y);
enum class WeaveMove { Refused, Mark, Redraw };
// Moves the selection by d cells.
WeaveMove moveWeaveBrowseSelection(int d);
// The next cell after the current one whose name begins with c; -1 none.
int weaveBrowseCellByLetter(char c);
// Scroll bar: shown, maximum rows, slider size; adjusts firstRow.
struct WeaveScrollBar {
    bool shown = false;
    int maximum = 1, slider = 1, value = 0;
};
WeaveScrollBar weaveBrowseScrollBar();
// Button 1 on a cell at clock second `now`: 2 open, 1 select, 0 nothing.
int weaveBrowseClick(int cell, time_t now);

// ---- texts ----
std::string weaveBrowseTitle();
std::string weaveBrowseItemTip(int item);
std::string weaveBrowseFolderTip(int folder);
// The tooltip of a cell: while a weave is dragged, message 5 and its name;
// else the folder's or the item's text ("" past the cells).
std::string weaveBrowseCellTip(int cell);
// What the 1-second tooltip timer does after the pointer has rested
// `rested` seconds over one cell: show from 2 to 19 seconds, hide after
// more than 20 or when the grid scrolled.
enum class WeaveTipStep { Keep, Show, Hide };
WeaveTipStep weaveBrowseTipStep(long rested, bool scrolled, bool shown);

// ---- open ----
// The parts the open action hands the weave to. They are the program's own
// functions; tests put recording functions in their place.
struct WeaveBrowseCallees {
    int (*loadFileByType)(const char *path, int type);
    int (*saveRecentFile)(const char *file, int kind, const char *historyFolder, int maxEntries);
    int (*splitWeaveByWeft)(const WeaveEntry *weave, const char *name);
    void (*copyWeaveEntry)(const WeaveEntry *source, WeaveEntry *destination);
    void (*drawWeaveAssignmentRow)(int color, int draw);
    void (*updateConversionControls)();
    void (*selectNextJacquardColor)();
    void (*saveUndoSnapshot)();
    void (*loadWeaveIntoLayer)(WeaveEntry *entry);
    void (*redrawAfterLayer)();
    void (*weftBlanketCommand)(const char *client);
    void (*rebuild)();  // browseWCB "19"
    // What the default redrawAfterLayer calls: the weave editor alone while
    // the weave views show the simulated cloth, every view otherwise.
    void (*redrawWeaveEditor)();
    void (*redisplayAll)();
};
extern WeaveBrowseCallees weaveBrowseCallees;
void loadChosenWeave();
