// The save dispatcher: the save types, the target name, the overwrite
// question and saving again under the remembered name.
#pragma once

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
    bool (*blanketCurrent)() = nullptr;
    // The save-dialog suffixes may be upper-cased for the loom.
    std::string (*suffixCase)(const std::string &suffix) = nullptr;
};
extern SaveDispatchHooks saveDispatchHooks;

// The name the next save writes.
extern std::string saveTargetName;
// The weave file format of save types 1 and 5 (0 the own format).
extern int saveWeaveFormat;

// The save dialog's OK for save type `type`: `chosen` the dialog's text,
// `directory` its folder (an empty name becomes the folder and message 195).
void saveChosenName(const char *chosen, const char *directory, int type);
// The name with the own suffix of the type when the suffix setting is on.
std::string nameWithOwnSuffix(const std::string &name, int type);
// The dispatcher for save type `type` into saveTargetName. 1 written; 0
// refused or failed (the target untouched).
int runSave(int type);
// Saving again under the remembered name of the type (0, 1, 9, 12, 16, 40,
// 41); other types ring the bell. 1 saved.
int saveAgain(int type);
