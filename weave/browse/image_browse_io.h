// The image browser's listing and icon making over the icon library (no X):
// a folder's records and folder cells with the icons the cache holds, single
// icons made or read back, and the icon pass that spreads large images over
// forked worker processes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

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

// fork as the icon pass calls it; tests replace it to make it fail.
extern pid_t (*imageBrowseFork)();

struct ImageIconPass {
    std::vector<int> made;    // records whose icons were made or read back
    std::vector<int> queued;  // the large records of this pass
    bool overflowed = false;  // more large records were waiting
    int forked = 0;           // worker processes started
};
// One icon pass over `candidates` (record indices of the visible cells, in
// drawing order) with `workers` icon makers: small images are made at once,
// large ones are queued up to `workers`; the heaviest is made here, the others
// by forked children that leave them in the icon cache, read back after each
// child has ended. A failed fork makes its icon here; an icon that no worker
// could make gets status 6. `drawn` is called after each icon made at once.
ImageIconPass runImageIconPass(const std::vector<int> &candidates, int workers, void (*drawn)(int record) = nullptr);
