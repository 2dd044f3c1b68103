// The colour pattern notation: runs of a thread count and a colour letter
// with nested repeat "n(...)" and fill "n[...]" groups. Checker, decoder,
// encoders, the length form and the small text transformations of the
// pattern editor. No X here: errors go through reportPatternError, whose
// visible part the pattern editor window installs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kPatternThreadLimit = 65533;     // threads and runs of one pattern
constexpr int kPatternGroupTextLimit = 89999;  // characters inside one group
constexpr int kPatternNestingLimit = 200;      // group depth; deeper is refused

// What the last decoding produced (consumed by rebuildThreadSequence).
struct DecodedRuns {
    std::vector<uint8_t> colors;  // letter index 0..24 per run
    std::vector<int> lengths;
    std::vector<uint8_t> secondColors;  // double weft insertion: second weft
    std::vector<int> secondLengths;
    int runCount = 0;
    int total = 0;       // threads produced
    int lastKind = -1;   // kind decoded last
};
extern DecodedRuns decodedRuns;
void freeDecodedRuns();

// Settings of the setup file that the notation reads (the shell fills them).
struct PatternNotationSettings {
    int allowSkipNumber = 1;        // "ALLOW_SKIP_NUMBER_WW="
    int boldHtml = 1;               // "BOLD_HTML="
    int mirrorNumericDrafting = 0;  // "MIRROR_NUMERIC_DRAFTING="
};
extern PatternNotationSettings patternNotationSettings;

// Fabric keyword "DOUBLE_WEFT_INSERTION=": a weft letter may be followed by
// the letter of the pick's second weft.
extern int doubleWeftInsertion;
// 0 parentheses (repeat groups), 1 square brackets (fill groups).
extern int groupBracketKind;

// The last reported error (kept for callers without a window, such as qpattern).
struct PatternError {
    int kind = -1;
    int bracketError = 0;
    int position = 0;
};
extern PatternError lastPatternError;
extern int patternErrorFlag;
// The window's part of an error report (message box, cursor, focus); may be null.
extern void (*showPatternError)(int kind, int bracketError, int position);
// Shows the error of the kind's text and puts the field cursor at the position.
void reportPatternError(int kind, int bracketError, int position);

// Decoding trackers: the selection tracker works for patternTrackKind only,
// from the text cursor patternTrackCursor; the position map for
// patternMapKind (patternMap has one entry per text position, -1 unfilled).
extern int patternTrackKind;
extern int patternTrackCursor;
extern int selectedPatternThread;
extern int patternCursorPosition;
extern int patternMapKind;
extern std::vector<int> patternMap;

// 1 when the brackets of the text balance; with report the error is shown.
int checkPatternText(const char *text, int kind, bool report);
// Threads produced (0 = refused, already reported). top 1 starts a new
// decoding into decodedRuns; callers pass limit 65533.
int decodePatternText(const char *text, int kind, int top, int limit);

// "%d%c " for each stretch of equal codes (letters in the kind's case).
std::string encodePatternRuns(int kind, const uint8_t *sequence, int n);
struct RepeatedBlock {
    int start = 0, period = 0, total = 0;
};
RepeatedBlock findRepeatedBlock(const uint8_t *sequence, int n);
// Appends the notation of the sequence (runs and nested groups, in the
// brackets of groupBracketKind) to output.
void encodePatternText(const uint8_t *sequence, int n, std::string &output, int kind);
// The letter of a code in the kind's notation.
char patternLetter(int kind, int code);

// Length form: factor F (100 metric, 62.992126 imperial) and the side's
// thread density. Null after a reported error.
std::optional<std::string> patternTextToLengths(const char *text, int kind, double factor, double density);
std::optional<std::string> patternTextToThreads(const char *text, int kind, double factor, double density);

// The inner text when the whole text is one "n(...)" group, else the text.
std::string stripOuterGroup(const std::string &text);
// Removes every blank in place; returns the new length.
int stripBlanks(std::string &text);
// One blank after every letter, ")" and "]" that lacks one.
std::string spaceOutPatternText(const std::string &text);
