// The bookkeeping of the fabric path after a fabric was read, the answer to
// the question about unsaved changes and the two title fragments of the main
// window (colourway number, divided warp/weft selection).
#pragma once

#include <string>

#include "weave_editor/xt_types.h"

// With "SINGLE_PATH=" on: every file path follows "PATH_FABRIC=".
void applySinglePath();
// "PATH_FABRIC=" := path; with "FABRIC_NAME_IS_CARD_NAME=" the card names
// get the file name (extension hidden as the browser hides it).
void setFabricPath(const char *path);
// The name without its three-letter extension when `hide` is on or the
// setting "USE_FILENAME_SUFFIX=" is.
std::string hideFileExtension(const char *name, int hide);
// The name a fabric file gives the files made from it (cards, pages): its
// file name without the folder and without the file's suffix
// ("/f/shirt.wif" gives "shirt").
std::string fabricFileBaseName(const char *path);
// 1: extensions are hidden whatever the setting (tests and tools set it).
extern int hideExtensions;
// The two card-name texts (widget slots 495 and 133 show them).
extern std::string cardNameTexts[2];
// Shows a card name in its field (set by the window; null: no window).
extern void (*showCardNameText)(int slot, const char *text);

// Answer of the question dialog about unsaved changes: "2" save first, then
// as "1"; "1" clear the modified flag and load the pending file or run the
// pending action; "3" nothing.
// In every case the dialog closes and the pending name is forgotten.
void saveChangesAnswerCB(Widget w, XtPointer client, XtPointer call);
// The file that waits for the answer (kept by the load dispatcher).
extern std::string pendingLoadFileName;
extern bool pendingLoadFileSet;
// How the waiting file is opened after the answer: null as a fabric chosen
// in the file dialog (loadPendingBrowserFile); the fabric browser sets its
// own, which also makes the browser's icon of the fabric.
extern void (*pendingLoadAction)(const char *path);
// Runs `action` on unsaved work only after the question about saving it
// (its answers "2" and "1" run it, "3" forgets it); at once when the fabric
// is not modified or no question can be asked.
void afterSaveQuestion(void (*action)());
// Asks the question (set by the window; null: no window).
extern void (*askSaveQuestion)();
// Closes the question dialog (set by the window; null: no window).
extern void (*closeQuestionDialog)();
// The file-browser load of a pending file.
void loadPendingBrowserFile(const char *path);

// "/%d" with the current colourway (numbered from 1 unless the numbering
// flag says from 0), or empty for a fabric without colourways.
std::string colourwayTitleText();
// The divided warp/weft selection: "[1-3/1]", "[1,3/2]" or empty.
std::string dividedPatternTitleText();
