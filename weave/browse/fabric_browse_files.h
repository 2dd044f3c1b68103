// The fabric browser's file operations without X: delete (with the
// fabric's exported pages and pictures), taking an item out of the table,
// rename, the second program instance and the CSV list of the shown
// fabrics. Results are 0 or the number of the message that tells what went
// wrong (the weave browser's numbers, browse/weave_browse_files.h).
#pragma once

#include <string>

// The file of a position's folder entry.
std::string fabricFolderEntryPath(int position);
// May the item's file be removed (157 when not).
int fabricMayDelete(int item);
// Removes the item's file (419 on failure), its exported files in the HTML
// folder (name.html, .jpg, .gif) and the XML folder (name.xml) when they are
// regular files (never through a symbolic link), then the item.
int deleteFabricBrowseItem(int item, const std::string &htmlFolder, const std::string &xmlFolder);
// The question before a delete names one file; its OK removes that file,
// wherever the position has gone meanwhile. Arming remembers the item's
// path; confirming removes it as deleteFabricBrowseItem does (0), 419 when
// the removal fails, -1 when the file is no longer listed or nothing was
// armed (nothing is removed then).
void armFabricBrowseDelete(int item);
int confirmFabricBrowseDelete(const std::string &htmlFolder, const std::string &xmlFolder);
// The last item moves into the item's place, the counts drop, the order is
// sorted again and the position clamped.
void dropFabricBrowseItem(int item);
// An empty folder entry's folder is removed; 719 with files, 157 refused.
int removeFabricBrowseFolder(int position);
// Renames the item's file (see renameWeaveBrowseEntry) and the item.
int renameFabricBrowseItem(int item, const std::string &newName, bool overwrite);
// The rename dialog names one entry; its OK renames that entry, wherever the
// position has gone meanwhile. Arming remembers the entry of a position (a
// folder entry or a fabric: its folder and name). Renaming the armed entry
// gives what renameWeaveBrowseEntry / renameFabricBrowseItem give; -1 also
// when nothing is armed or the armed fabric is no longer listed (nothing is
// renamed then). The armed entry stays until a rename succeeds, so the
// question before overwriting can rename it afterwards.
void armFabricBrowseRename(int position);
int renameArmedFabricEntry(const std::string &newName, bool overwrite);
// The armed entry's path ("" when none) and whether it is a folder entry.
std::string armedFabricRenamePath();
bool armedFabricRenameIsFolder();
// Starts programDir/quillo with the path and "-nosplash" as its arguments
// (no shell) and waits for it: its exit status, or -1 when it could not run.
int runFabricInstance(const std::string &programDir, const std::string &fabricPath);
// The folder of the running program.
std::string fabricProgramFolder();
// Writes the CSV list of the shown fabrics to path (a temporary file beside
// it, mode 0600, renamed into place; a symbolic link at path is replaced,
// never followed). 0 written, 143 failed.
int writeFabricCsvList(const std::string &path);
// The list's path: "/tmp/velmorBrowseFabricList.csv".
const char *fabricCsvListPath();
// Moves an item's file into the folder of a folder entry (position below
// the folder count) keeping its mode; the item leaves the table. 157 the
// folder may not be written, 722 the name is there already, 143 failed, 0.
int moveFabricToFolder(int item, int folderPosition);
