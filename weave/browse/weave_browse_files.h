// The weave browser's file operations and tools without X: the paths of
// items, delete, rename, new folder, moving a weave into a folder cell, and
// finding a weave among the folder's weaves under every shift of its ends
// and picks. The dialogs are in weave_browse_files_x.cpp. Results are 0 for
// success or the number of the message that tells what went wrong.
#pragma once

#include <string>
#include <vector>

struct BitMatrix;

// Message numbers of the outcomes.
enum WeaveFileMessage : int {
    kMsgNoPermission = 157,
    kMsgOverwrite = 158,
    // "Cannot create the folder" (137 of the message file is the loader's
    // "already being loaded, or damaged").
    kMsgCannotMakeFolder = 9,
    kMsgMoveFailed = 143,
    kMsgTooLargeToFind = 395,
    kMsgFoundUnder = 397,
    // Choice between two readings that contradict each other: the weave
    // browser's commands take 418 for the delete question and 719 for a
    // folder that is not empty, the fabric browser's the reverse; both
    // browsers follow the first, which is what the message file's texts say.
    kMsgDeleteQuestion = 418,
    kMsgDeleteFailed = 419,
    kMsgNothingFound = 420,
    kMsgFolderNotEmpty = 719,
    kMsgExists = 722,
};

// folder[/sub-folder]/name of an item.
std::string weaveBrowseItemPath(int item);
// The folder an item lives in (the browsed folder or one of its sub-folders).
std::string weaveBrowseItemFolder(int item);
// The path of a folder cell.
std::string weaveBrowseFolderPath(int folderCell);

// Delete: may the item's file be removed (157 when not).
int weaveBrowseMayDelete(int item);
// Removes the file (419 on failure), then the item from the list.
int deleteWeaveBrowseItem(int item);
// The question before a delete names one file; its OK removes that file,
// wherever the selection has gone meanwhile. Arming remembers the item's
// path; confirming removes it (0), 419 when the removal fails, -1 when the
// file is no longer listed or nothing was armed (nothing is removed).
void armWeaveBrowseDelete(int item);
int confirmWeaveBrowseDelete();
// Takes an item out of the list: exchanged with the last, the last freed,
// the counts down by one, the order re-sorted, the position kept where it can.
void dropWeaveBrowseItem(int item);
// An empty folder cell's folder is removed; 719 with files in it, 157 when
// it cannot be.
int removeWeaveBrowseFolder(int folderCell);

// Rename in the item's folder (the browsed folder for a folder cell, item
// -1): 0 renamed (and its times set to now), -1 the name is unchanged,
// 157 refused, 158 the new name exists (ask; call again with overwrite).
int renameWeaveBrowseEntry(const std::string &folder, const std::string &oldName, const std::string &newName,
                           bool overwrite);
// A new folder below the browsed folder: -1 empty name, 722 exists,
// kMsgCannotMakeFolder failed; with fixPermissions its mode is set to 0777 again.
int makeWeaveBrowseFolder(const std::string &name, bool fixPermissions);
// The same below any folder (the fabric browser's too).
int makeBrowseFolder(const std::string &folder, const std::string &name, bool fixPermissions);
// Moves an item's file into a folder cell's folder (keeping its mode); the item
// leaves the list. 157, 722, 143 or 0.
int moveWeaveToFolder(int item, int folderCell);

// Find under shifts.
struct WeaveShiftMatch {
    int item;
    int dx, dy;  // ends and picks the weave was rolled by
};
constexpr int kWeaveFindLimit = 100;       // ends and picks
constexpr int kWeaveFindCandidates = 500;
constexpr int kWeaveFindMatches = 50;
// Compares the weave, rolled by every dx ends and dy picks, with the items
// of the same size, floats and set bits. 0 found (matches filled), 395 the
// weave is larger than 100 x 100, 420 nothing found. The weave is unchanged.
int findWeaveUnderShifts(const BitMatrix &weave, std::vector<WeaveShiftMatch> *matches);
// The report: "<message 397>:\n" then per match the name and the shifts
// (" x=-1", " x=+1", " y=…").
std::string weaveShiftReport(const std::vector<WeaveShiftMatch> &matches, int ends, int picks,
                             const std::string &heading);
