// The save dispatcher: the save types, the target name, the overwrite
// question and saving again under the remembered name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the dispatcher needs from the windows; each may stay null (the text
// then goes to standard error, the question is answered yes).
struct SaveDispatchHooks {
    void (*showError)(const char *text) = nullptr;  // the error dialog
    // The question dialog with `text`; its OK runs doSaveCB with `typeText`,
    // its Cancel only closes it.
    void (*askOverwrite)(const char *text, const char *typeText) = nullptr;
    void (*bell)() = nullptr;
    // Applies the colour patterns (applyPatternCB "0"); true when the
    // pattern texts hold an error.
    bool (*applyPatternsFailed)() = nullptr;
    // The weft blanket is current (the ".qlb" suffix).
    // seam: the tests choose; null asks the weft blanket (isBlanketCurrent).
    bool (*blanketCurrent)() = nullptr;
    // The save-dialog suffixes may be upper-cased for the loom.
    // seam: the tests choose; null cases them as the loom's card names
    // (cardNameUpperCase).
    std::string (*suffixCase)(const std::string &suffix) = nullptr;
    // What follows a name handed on (30 the card format, 31 the HTML page
    // command, 51 the multi-image conversion, 55 printing to a file).
    void (*handedOn)(int type) = nullptr;
    // The text of a field of the fabric data window (slots 221 to 225).
    std::string (*fieldText)(int slot) = nullptr;
};
extern SaveDispatchHooks saveDispatchHooks;

// The name the next save writes.
extern std::string saveTargetName;
// The output of the multi-image conversion (save type 51 sets it).
extern std::string multiImageOutputPath;
// The weave file format of save types 1 and 5 (0 the own format).
extern int saveWeaveFormat;

// The save dialog's OK for save type `type`: `chosen` the dialog's text,
// `directory` its folder (an empty name becomes the folder and message 195).
void saveChosenName(const char *chosen, const char *directory, int type);
// Save types 30, 31, 51 and 55 only hand the chosen name on: into the card
// destination, "PATH_HTML=", the multi-image output or "PRINT_OTHER_DST=",
// then the follow-up of the kind; they never reach the dispatcher.
bool handsNameOn(int type);
void handOnName(int type, const std::string &name);
// The name with the own suffix of the type when the suffix setting is on.
std::string nameWithOwnSuffix(const std::string &name, int type);
// The dispatcher for save type `type` into saveTargetName. 1 written; 0
// refused or failed (the target untouched).
int runSave(int type);
// Saving again under the remembered name of the type (0, 1, 9, 12, 16, 20, 29, 40,
// 41), the fabric's XML (4) and the code lists (48, 49, 50, 58) in the folder
// of "PATH_XML=", the fabric page (15) by the HTML name; other types ring the
// bell. 1 saved.
int saveAgain(int type);

// A card or file name in upper case when the loom output asks for it (the
// own suffixes of the save dialog pass through it).
const char *cardNameUpperCase(const char *name);
// 1 when the weft blanket belongs to the current fabric.
int isBlanketCurrent();
// Appends a line for every field that the XML export needs and that is
// empty ("CHECK_FABRIC_XML=" chooses the fields); empty when all are there.
void checkFabricXmlFields(std::string &text);

// What unsaved work is measured against (the fabric as opened or saved),
// kept across a load that must not count as opening a fabric.
struct SavedFabricState {
    bool known = false;
    uint64_t historyState = 0;
};
SavedFabricState savedFabricState();
void restoreSavedFabricState(const SavedFabricState &state);
