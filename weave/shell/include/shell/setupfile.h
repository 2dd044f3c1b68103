// Reading and writing the setup file ".velmor": the typed key readers, the
// reading passes with the per-key actions, the writer with its derived and
// conditional lines, the HTML option keys, and the two setup saves (the full
// save and the one that only remembers the fabric path). Logic only.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <string>

#include "shell/setupkeys.h"

// The state the typed readers share during one read.
struct SetupReadState {
    FILE *file = nullptr;
    char *value = nullptr;  // value text of the current line
    int lineNumber = 1;     // 1-based number of the current line
    int cont = 1;           // 0 after end of file
    int matched = 0;        // a key matched in this pass
    int badLines = 0;       // lines reported as bad
    int refused = 0;        // values read but refused by name (the screen resolutions)
    int keyLine = 0;        // number of the line the last typed reader matched
    bool lastGood = true;   // the last matched value parsed
    bool quiet = false;     // bad values are counted, not printed
};

// Typed readers: when the current line carries `tag` they parse its value
// (into temporaries first: a bad value stores nothing and is reported), move
// to the next line and return 1; otherwise 0.
int readIntKey(int tag, int *dst, SetupReadState &st);
int readIntPairKey(int tag, int *dst, SetupReadState &st);
int readIntTripleKey(int tag, int *dst, SetupReadState &st);
int readFloatKey(int tag, double *dst, SetupReadState &st);
int readFloatPairKey(double *dst, SetupReadState &st);
int readStringKey(int tag, char **dst, SetupReadState &st);
int readPathKey(int tag, char *dst, SetupReadState &st);

// Prints "Error in configuration file at line %d!\n" (with the file's name
// after "file" while setupReadName is set); returns 0.
int reportSetupError(int lineNumber);
// The setup file being read, named in its error lines; the first line
// reported since it was set (0: none).
extern std::string setupReadName;
extern int setupFirstBadLine;

// Reads the open setup file into the settings. Returns 1 when the line
// "#END" was reached, else 0. A blank or bad line is reported once and
// skipped; reading goes on.
int readSetupFile(FILE *file);
// Bad lines of the last readSetupFile.
extern int setupReadBadLines;

// One setting given outside the setup file, as "KEY=VALUE" or "#KEY=VALUE"
// (a driver's --set): applied exactly as its setup-file line is, with the
// key's own actions. Refused, with the reason in `error` and nothing
// changed, when the key is not a setup key or the value is not wholly of the
// key's type (a number the file reader would take in part, or not at all,
// included).
bool applySetupAssignment(const char *text, std::string *error);

// Writes every setting into an open, empty stream.
void writeSetupFile(FILE *file);

// One pass of the typed readers over the 92 HTML option keys; returns the
// continue flag. `value` and `lineNumber` are the reader's current value
// text and line number.
int readHtmlOptionKeys(FILE *file, char **value, int *lineNumber);
int readHtmlOptionKeys(SetupReadState &st);
void writeHtmlOptionKeys(FILE *file);
// A file of HTML report options: the 92 keys and "#END".
bool writeHtmlOptionsFile(const std::string &path);
int readHtmlOptionsFile(const std::string &path);

// The keyword number of a setup key in the keyword table.
int setupTextTag(SetupKey k);
bool isPathKey(SetupKey k);  // one of the 22 PATH_ keys

// Screen and print font switches; the file holds italic before bold.
// Choice between two readings that contradict each other: the setup file's
// own key list has XFT_STATUS= hold 1, bold, italic (PRINT_XFT_STATUS= bold,
// italic), while the commands that flip them (125/126, 259/260) call the first
// switch italic and the second bold. The commands' order is followed here, by
// the toggles, the commands, the reader and the writer alike: setup files
// that this program has written hold italic first, and reading them the other
// way would turn a user's italic screen font bold.
inline int screenFontItalic() { return setupValues[SK_XFT_STATUS].i[1]; }
inline int screenFontBold() { return setupValues[SK_XFT_STATUS].i[2]; }
inline int printFontItalic() { return setupValues[SK_PRINT_XFT_STATUS].i[0]; }
inline int printFontBold() { return setupValues[SK_PRINT_XFT_STATUS].i[1]; }
// The two simulation-quality switches (bit 0 and bit 1 of the setting).
inline int simulationQualitySwitch(int bit) { return (setupValues[SK_HIGH_QUALITY_SIMULATION].i[0] >> bit) & 1; }

// The export image format index 0..3 ("png", "gif", "tif", "bmp").
extern int imageExportFormat;
const char *imageFormatName(int index);

// Window sizes: the 20 DEF_SIZE_ keys in key order; -1 means not set.
constexpr int kWindowSizeCount = 20;
SetupKey windowSizeKey(int index);

// Saving.
extern int savePathsFlag;             // 0: a save keeps the PATH_ lines of the existing file
constexpr int kPreservedPathSlots = 23;
extern char *preservedPathLines[kPreservedPathSlots];
extern int restartAfterSave;          // the chosen screen font failed the font check

// What the writer needs from outside its own settings. Every member may be
// null; the X layer fills them at start-up, tests inject their own.
struct SetupWriteLinks {
    // Copies widget-derived values into the settings (window sizes, the text
    // fields of the setup window, unit fields 23..26, the unit fields of the
    // setup window, the view mode and zoom, print resolution and type).
    void (*collectWidgetValues)() = nullptr;
    // Part of the font check: the family opens and shows every test character.
    int (*fontCoversTestCharacters)(const char *family, int italic, int bold) = nullptr;
    // Runs a dispatcher command (265, 267: choose the first usable family).
    void (*runCommand)(int number) = nullptr;
    // The weave editor's menus follow the settings just written (0: not the
    // first call).
    void (*updateWeaveMenus)(int initial) = nullptr;
    // The screen size in pixels (window sizes are written only when they fit).
    int screenWidth = 0, screenHeight = 0;
    // Effective user id (the save is refused for root).
    // seam: the tests play root; the program asks the system (geteuid).
    unsigned (*effectiveUid)() = geteuid;
    // seam: the tests inject a write failure with the open stream before the
    // commit; the program has nothing to add there.
    void (*beforeCommit)(FILE *) = nullptr;
};
extern SetupWriteLinks setupWriteLinks;

// NoTemporaryFile: the file to write could not be made beside the target;
// WriteFailed: writing, closing or renaming it failed. Either way the old
// file stays as it was, and errno tells why.
enum class SetupSaveResult { Saved, RefusedAsRoot, NoTemporaryFile, WriteFailed };
// The message shown at the save when the refusal is the super-user's.
constexpr int kMessageRootSetupNotSaved = 1289;
// "The setup is saved; the next start reads it from:"
constexpr int kMessageSetupSaved = 1342;
// Save type 16: the full setup save into `home`/.velmor (0600, atomic).
SetupSaveResult saveSetupFile(const std::string &home);
// Keeps the PATH_ lines of an existing setup file in preservedPathLines.
void collectPreservedPathLines(const std::string &path);
// Save type 9: rewrites only the PATH_FABRIC= line (a full save when the file
// does not exist yet).
SetupSaveResult rememberFabricPath(const std::string &home, const char *fabricPath);
// A ~/.velmor that cannot be used as a setup file (a link out of the home
// folder, a folder, a file that may not be read, or, for a full save, one
// whose lines could not all be read at start) is renamed aside as
// ".velmor.damaged" by the save; the words of the last save that did so
// (empty when none), which the caller shows.
extern std::string setupKeptAsideText;
// After a save that set restartAfterSave: runs "./quillo -nosplash" (argument
// vector) and waits for it; the caller then leaves the program.
int restartProgramAfterSave();
