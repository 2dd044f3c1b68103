// The image browser's listing and icon making over the icon library (no X):
// a folder's records and folder cells with the icons the cache holds, single
// icons made or read back, and the icon pass that spreads large images over
// worker threads.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "iconio/qiconio.h"

// Lists `folder` into the browser state (records with cached icons, folder
// cells sorted by name, records of sub-folders when they are included) and
// sorts the position map. Returns the number of records; -1 when the folder
// cannot be read (the listing is then empty).
int listImageBrowseFolder(const std::string &folder);

// Makes the record's icon from its file (the icon goes to the cache too);
// above 0 on success, else the record's status is 6.
int makeImageBrowseIcon(int record, int flag);
// Reads the record's icon from the cache; 0 when none is cached.
int reloadImageBrowseIcon(int record);

// One icon pass of the icon library over the records in view (the state's
// layout and position map) with the state's worker count: small missing
// icons are made at once, large ones by the program and worker threads.
// `drawn` is called for each record whose icon was made or marked
// unreadable, after its icon palette was taken over. Returns 1 when more
// large icons wait for another pass.
int runImageBrowseIconPass(void (*drawn)(int record) = nullptr, IconPassStats *stats = nullptr);
