// The single-entry files of the stored-pattern and yarn libraries.
#pragma once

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
