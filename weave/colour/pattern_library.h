// The stored pattern library: the warp and weft pattern files of the two
// library folders, their scan, the lookup of the current pattern, new file
// names and the browser's sorted list. No X here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct BitMatrix;

struct StoredPatternEntry {
    std::string name;  // file name without the folder
    std::string text;  // pattern text
    std::time_t modified = 0;
    uint32_t hash = 0;
    int threads = 0;
    uint8_t colors = 0;
};

// The entries of the last scan (directory order), the browser's order of
// them and the folder scanned.
extern std::vector<StoredPatternEntry> patternLibrary;
extern std::vector<int> patternLibraryOrder;
extern std::string patternLibraryFolder;
// What a lookup hides before it scans (the browser window); may stay null.
extern void (*hidePatternBrowser)();

// The library folder of side 0 (warp) or 1 (weft): the folder part of
// "PATH_WARP_PATTERN=" or "PATH_WEFT_PATTERN=".
std::string patternLibraryDirectory(int side);
// Reads every regular, readable stored-pattern file of the folder (an empty
// name is "/"); files the reader refuses are skipped. The number of entries.
int scanPatternLibrary(const std::string &directory, int side);
// A new file name for the library last scanned ("000001" for an empty one).
std::string nextStoredPatternName();
// The same for the side's library folder, scanned first (the store command's
// call; findStoredPattern(side) is declared with it in fabric/library_files.h).
std::string nextStoredPatternName(int side);
// The first entry of the folder whose sequence equals `sequence` (relative
// codes 0..24) with the given hash, thread count and colours in use; -1 none.
int findPatternInLibrary(const std::string &directory, int side, const std::vector<uint8_t> &sequence,
                         uint32_t hash, int colorsInUse);
// Sort columns: 0 name, 1 text, 2 threads, 3 colours, 4 date (newest first).
void sortPatternLibrary(int column);
// The browser's list: a heading row and one row per entry in sort order,
// cells separated by "|", rows ended by "\n" (the text cut to 100 characters).
std::string patternLibraryListText(int side);
// Loads the entry at position `row` of the sort order (load type 40 or 41);
// false (bell) without such an entry.
bool loadStoredPattern(int side, int row);
// The weave the browser's preview of side 0 (warp) or 1 (weft) is woven in:
// a plain weave of 2 x 2, made once.
const BitMatrix &libraryPreviewWeave(int side);
