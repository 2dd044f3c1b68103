// The yarn library: the yarn files of one folder read into records, the
// browser's filter and sort, its row and title texts and the file name of a
// library yarn. No X here: the browser window is yarn_library_x.cpp.
#pragma once

#include "fabric_common/color_entry.h"

#include <cstddef>
#include <string>
#include <vector>

extern YarnRecord *yarnLibrary;     // yarnLibraryCount records
extern int yarnLibraryCount;
extern int *yarnLibraryOrder;       // display order (listed yarns first)
extern int yarnLibraryListed;
extern int yarnLibrarySort;         // 0 code, 1 count, 2 plies, 3 twist, 4 fibres, 5 name
extern int yarnLibrarySelected;     // record index, -1 none
extern std::string yarnLibraryDirectory;
// The capacities the last read went through (500, 1000, ...).
extern std::vector<int> yarnLibraryCapacities;
// Where the records come from (calloc; tests make it fail).
extern void *(*yarnLibraryAlloc)(size_t count, size_t size);

// Frees the previous library, then reads every regular, readable file of
// `directory` that is a yarn file. The count; 0 for a missing folder or when
// the first allocation fails (the library is then empty).
int loadYarnLibrary(const char *directory);
void freeYarnLibrary();

// Marks the listed yarns: the lowered code and name texts must occur in the
// yarn's lowered code and name (empty: any); a non-empty fibre text lists
// none. Then sorts by yarnLibrarySort (listed first, ties by code).
void filterYarnLibrary(const char *code, const char *name, const char *fibre);
void sortYarnLibrary();

// "%s %d%% " per named fibre ("%s %3d%% " aligned, the form sorted on).
std::string yarnFibreText(const YarnRecord &yarn, bool aligned);
// A grid row: code|count|plies|twist|fibres|name and a newline.
std::string yarnLibraryRow(const YarnRecord &yarn);
// The browser's title from messages 694 and 397.
std::string yarnLibraryTitle(const char *libraryText, const char *listedText);
// "%s/%s" of the folder and the code, each "/" of the code written "\".
std::string yarnLibraryFilePath(const std::string &directory, const char *code);
// The browser's option toggles from their settings, and which of them can be
// changed (X side, yarn_library_x.cpp).
void showYarnLibraryOptions();
// The record whose code is `code` (-1: none).
int findLibraryYarn(const char *code);
