// Printing by file kind: the Print menu's entries name the printed object by
// its load type (0 fabric, 1, 27 and 46 weave drafts, 2 colour list, 5
// double-weave layout, 20 jacquard design); printing to an existing file
// asks first.
#pragma once

struct PrintKindHooks {
    // Shows "PATH\nmessage 158" in the question dialog; its OK prints the
    // kind (printAfterConfirm), Cancel only closes it.
    void (*askOverwrite)(const char *text, const char *kindText) = nullptr;
};
extern PrintKindHooks printKindHooks;

// The output path a print to a file would write, or "" when the print does
// not go to a file.
const char *printOutputPath();
// Asks before overwriting, else prints; true when it asked.
bool printToPrinter(const char *kindText);
void printByType(const char *kindText);

// The other print kinds, in their own modules.
void printFabric();
void printColorList();
void printJacquardImage();
