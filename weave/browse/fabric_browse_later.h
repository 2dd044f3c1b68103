// What the fabric browser window hands to the browser's remaining commands:
// the list view, the sort and filter, and the file operations and batches.
// The window side defines them (fabric_browse_files_x.cpp and the others).
#pragma once

// File operations and batches by the browser's command or key.
enum FabricFileCommand : int {
    kFabricDelete = 14,
    kFabricDeleteConfirmed = 15,
    kFabricRename = 24,
    kFabricRenameOverwrite = 25,
    kFabricNewFolder = 52,
    kFabricNewInstance = 64,
    kFabricExport = 65,
    kFabricCsvList = 1000,      // key "!"
    kFabricSaveXml = 1001,      // Alt x
    kFabricSaveFabric = 1002,   // Alt s
    kFabricSaveHtml = 1003,     // Alt h
    kFabricSaveType29 = 1004,   // Alt t
    kFabricCardOutput = 1005,   // Alt k
};
void fabricBrowseFileCommand(int command);
// Stops the save-by-type and card batches (not the XML and HTML export).
void stopFabricBrowseBatches();
// Button 1 on a fabric while folder entries are shown: dragging it onto a
// folder entry moves it there (browse_drag_x.cpp).
void startFabricDrag(int item);
// The list view's commands (0: refill; 1: a new list, then fill; 4: open the
// selected row). In fabric_list_x.cpp.
void fabricListCommand(int command);
// Reads the folder again and keeps the current position (fabric_browse_window_x.cpp).
void rescanFabricBrowserKeepingPosition();
// Sorts the shown fabrics by the sort key (the scan order until the sort is
// built); with `redraw` the view follows.
void sortFabricItems(int redraw);
