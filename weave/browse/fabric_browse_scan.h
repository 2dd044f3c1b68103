// The fabric browser's folder scan: the browse location, the item table, the
// folder entries and subfolders, the folder history, and the icon pass that
// makes missing icons in forked children which hand them back through the
// fabric icon cache.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "browse/fabric_icons.h"

struct BrowseFolderRecord;

constexpr int kFabricHistory = 64;

// Program-wide state of the fabric browser (one browser per program).
extern std::string fabricBrowseFolder;    // the folder scanned
extern std::string fabricBrowseLocation;  // folder, "/" and a file pattern
extern FabricBrowseItem *fabricItems;
extern int fabricItemCapacity, fabricItemCount;
extern uint32_t *fabricOrder;  // shown items, indices into fabricItems
extern int fabricShownCount;
extern BrowseFolderRecord *fabricFolderEntries;
extern int fabricFolderCapacity, fabricFolderCount;
extern char **fabricSubfolders;  // [0] "": the folder itself
extern int fabricSubfolderCapacity, fabricSubfolderCount;
extern int fabricIncludeSubfolders;
extern int fabricBrowseCurrentPosition;  // folder entries first, then shown fabrics
extern int fabricBrowseCurrentItem;      // index into fabricItems
extern char *fabricHistory[kFabricHistory];
extern int fabricHistorySequence[kFabricHistory];
extern int fabricHistoryPosition;

// What the last scan did: icons read from the cache and icons made.
struct FabricScanCounts {
    int fromCache = 0;
    int made = 0;
};
extern FabricScanCounts fabricScanCounts;

// The browse folder: the nearest readable folder among path and its parents
// (at most 10 steps up); the location becomes that folder and "/?".
void setFabricBrowsePath(const char *path);
// Lists the fabrics of folder (and of its subfolders with the include flag)
// into the item table, runs the icon pass and records the folder in the
// history. Returns the number of items; the number of folder entries goes to
// folderCountOut.
int scanFabricFolder(const char *folder, int *folderCountOut);
void walkFabricSubfolder(const char *subfolder, int *itemCountInOut, int subfolderIndex);
// Makes the icons the items lack, 2 x ProcessCount at a time.
void runFabricIconPass(int itemCount);
// One child making the icon of item itemIndex; its pid, or -1.
pid_t forkFabricIconChild(const char *pathPrefix, int prefixLength, int itemIndex);
// The progress figure in the fabric browser window (at most every 101 ms).
void showFabricScanProgress(int total, int done);
void pushFabricFolderHistory(const char *folder);
void resetFabricFolderHistory();
// History steps of the browser (commands 53 and 54): the folder to go to, or
// null (the bell) when there is none.
const char *fabricHistoryBack(const char *currentFolder);
const char *fabricHistoryForward();
int growFabricItems();
int growFabricFolderEntries();
int growFabricSubfolders();
// Frees the tables of the scan (items, folder entries, subfolders).
void freeFabricBrowseTables();
// The full path of item i (folder, subfolder, name).
std::string fabricItemPath(int index);
// The item under the browser's cursor (in the list view: the selected row's);
// null when there is none.
const FabricBrowseItem *getSelectedFabricBrowseItem();

// For tests: the fork the icon pass calls (null: fork()).
void setFabricIconForkForTesting(pid_t (*forkFn)());
