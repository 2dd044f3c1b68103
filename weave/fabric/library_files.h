// The single-entry files of the stored-pattern and yarn libraries.
#pragma once

#include <string>

struct PatternLibraryEntry;
struct YarnRecord;
struct ColorEntry;

// A stored-pattern file of side 0 (warp) or 1 (weft) into `record`, whose
// name becomes the file's base name. The reader's result; 0 when the file
// cannot be opened.
int readStoredPatternFile(const char *path, PatternLibraryEntry *record, int side = 0);
// A yarn file: its one yarn line into `yarn` and `colour` (the step stride
// `mode`; `plain` reads no colours). The yarn's name becomes the file's base
// name ("\" as "/"), its suffix hidden as the browser hides it. The reader's
// result; 0 when the file cannot be opened.
int readYarnFile(const char *path, YarnRecord *yarn, ColorEntry *colour, int mode, int plain);

// The current warp ('(') or weft (')') pattern gets its library name: the
// fabric's pattern code when the library holds it, else it is stored in the
// library as a new file (save type 40 or 41).
void nameStoredPattern(char side);
// Both sides, then the pattern editor's info label.
void nameStoredPatterns();
// The store command of the warp (0) or weft (1) pattern: nameStoredPattern of
// that side, then the pattern editor's info label.
void storePatternInLibrary(int side);
// Before the save dialog of a warp (0) or weft (1) pattern: a pattern the
// library already holds gives the fabric's pattern code that entry's name,
// and the side's pattern path (where the dialog starts) names that entry, or
// a free counter name of the library for a new one.
void offerStoredPatternName(int side);
// The pattern library (its module defines them): the name of the library
// entry that holds the side's current pattern (null: none) and a free name
// for a new entry (empty: none).
const char *findStoredPattern(int side);
std::string nextStoredPatternName(int side);
