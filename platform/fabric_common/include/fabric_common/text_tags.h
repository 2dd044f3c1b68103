// The keyword file format shared by every text data file of the weaving
// program: the keyword table, matching a line against a keyword, the line
// builders of the writers and the line reader of the readers.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int kTextTagCount = 745;
// Size of the shared line buffer; lines are read with a limit that leaves its
// last byte zero.
constexpr size_t kLineBufferSize = 100001;

// Keyword numbers used by name in code.
enum TextTagNumber : int {
    kTagColormap = 0,
    kTagYEnd = 10,
    kTagBinding = 17,
    kTagXdim = 19,
    kTagBcomment = 21,
    kTagEnd = 33,
    kTagFinishedWidth = 34,
    kTagFabricHeader = 43,
    kTagOldFabricHeader = 44,
    kTagBarve = 52,
    kTagColors = 53,
    kTagCprofile = 54,
    kTagLoomLayout = 95,
    kTagConversion = 106,
    kTagConversionType = 107,
    kTagWarper = 404,
    kTagWarperNum = 403,
    kTagPrice = 490,
    kTagWeftDensityHtml = 523,
    kTagWeftDensityHtml2 = 665,
    // The weave section and its blocks.
    kTagYdim = 20,
    kTagXthread = 23,
    kTagYthread = 24,
    kTagShaftsNo = 27,
    kTagBinpdate = 28,
    kTagBfname = 30,
    kTagHarnends = 31,
    kTagBitmap = 32,
    kTagDenting = 41,
    kTagRegulator = 57,
    kTagWeaveNo = 97,
    kTagBatmap = 108,
    kTagBwarpLayout = 122,
    kTagBweftLayout = 123,
    kTagSelvedgeShaftPos = 179,
    kTagSelvedgeFromGround = 213,
    kTagElongate = 214,
    kTagBetmap = 221,
    kTagBoperator = 264,
    kTagGroundSelvedgePos = 420,
    kTagHarnands = 467,
    kTagLinesRepeat = 510,
    kTagDraftingCode = 557,
    kTagDim = 629,
    kTagHarnunds = 630,
    kTagButmap = 631,
};

extern const char *const TextTagTable[kTextTagCount];
extern unsigned char textTagLengths[kTextTagCount];
// The shared line buffer (kLineBufferSize bytes, zero-filled), made by
// initTextTagLengths and kept to the end of the program.
extern char *sharedLineBuffer;

// Allocates the shared line buffer and fills the length table. Safe to call
// more than once.
void initTextTagLengths();

// True when `line` begins with "#" directly followed by keyword n (a prefix
// test). n outside 0..744: prints "Wrong text tag number %d\n", rings the
// bell and returns false.
bool matchTextTag(const char *line, int n);
// The bell of a wrong keyword number: a program with a display sets its own
// (the display's bell); without one the terminal's bell on standard error.
extern void (*textTagBell)();

// The line-builder buffer holding "#" and keyword n, no line end. Each builder
// call overwrites the text of the previous one.
const char *copyTextTag(int n);
// "#END\n".
const char *textTagEnd();
// Output formats "#" + keyword n + "%d\n", "%d %d\n", "%d %d %d\n", "%.2f\n"
// and "%s\n"; hand the result to the formatted-output call at once.
const char *textTagInt(int n);
const char *textTagInt2(int n);
const char *textTagInt3(int n);
const char *textTagFloat(int n);
const char *textTagString(int n);

// The keyword number of a keyword text (first match), or -1.
int findTextTag(const char *text);

// Reads one line (at most 99999 characters, its newline included) into
// `buffer` (kLineBufferSize bytes). keepReading 0, end of file or a read
// error: returns 0 and leaves the buffer as it was. Otherwise sets *value to
// the text after the first "=" with its last character (the newline) cut, or
// to an empty text when the line has no "=", and returns 1.
int readTrimmedLine(FILE *stream, int keepReading, char *buffer, char **value);
