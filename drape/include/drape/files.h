// mantel's files: the loads of models, textures and projects, the project
// save and the export of the drape image, the file dialog "saveload" (94)
// and the recent-file menus (src/files.cpp).
#pragma once

#include <X11/Intrinsic.h>
#include <functional>
#include <string>

// Loads `path` as load type 5 (model), 3 (texture) or 4 (project): 1 when
// the load began, 0 for a path that is no readable file or while a load runs.
int loadDrapeFile(const char *path, int loadType);
void setDrapeIconFolders(const std::string &models, const std::string &textures, const std::string &projects);
// Said in the error dialog (once a session) when a recent-file list cannot
// be written, before the list's file and the cause.
constexpr const char *kDrapeRecentListFailureText = "The list of recent files cannot be saved.";
void switchOffPrintResolutionTextures();
void resolveTexturePaths(bool prepare);
void saveProjectIcon(const char *path);
// The file the view shows and the title names: the model or the project last
// loaded, or the project last saved.
const std::string &drapeShownFile();
// The folder of a path made when it is missing, with every missing folder
// above it, each readable by the user alone (the weaving program's rule for
// the same data folders); false, with errno, when one cannot be made.
bool makeDrapeFolder(const std::string &folder);

// The status line (widget 44) while the program works: the work's message
// and the busy cursor are shown at once; at the end the line says "Ready",
// or what done() gave it (the file saved or exported).
class DrapeWork {
public:
    explicit DrapeWork(int message);
    explicit DrapeWork(const std::string &text);
    ~DrapeWork();
    void done(const std::string &text) { mDone = text; }
    DrapeWork(const DrapeWork &) = delete;
    DrapeWork &operator=(const DrapeWork &) = delete;

private:
    std::string mDone;
};
// The status line's text, and a note put there.
std::string drapeStatusText();
void showDrapeStatus(const char *text);
// Puts "Ready" in place of a finished save's or print's word ("Saved ...",
// "Printed to ...", "Sent to ..."), which holds only until the next change
// or a failed print.
void forgetDoneOnStatusLine();
// Loads show "Loading NAME" and how far the picture's rows are on the
// status line, saves and exports "Saving NAME" or "Exporting NAME" and how
// far the file is (the engine's progress; set at start-up).
void initDrapeLoadProgress();

// Before anything replaces the project's unsaved changes (an open of a
// model or a project, the end of the program) the question dialog shows
// `text` with "Save", "Don't save" and "Cancel". Save writes the project
// under its name, or through the save dialog when it has none, and
// `proceed` follows the save that succeeded; Don't save runs `proceed`;
// Cancel drops it. False when nothing needs asking (no change since the
// last save, batch mode, no question dialog): the caller goes on itself.
bool askBeforeLosingWork(const std::string &text, std::function<void()> proceed);
// The answer to that question: 2 save, 1 don't save, 3 cancel.
void answerLosingWork(int answer);
// An open the user asked for (file dialog, browser, recent menus): a model
// or a project asks about unsaved changes first; a texture over the one
// selected on the texture panel (from the file dialog or the recent menu;
// the texture browser is opened for the texture it replaces) asks whether
// to replace it or to add the file as a new texture. `open` loads the file
// (into the current texture position for a texture).
void openAfterAsking(const std::string &path, int loadType, std::function<void()> open);

// The Wc callbacks of the File menu, the file dialog and the browsers' loads.
void loadCB(Widget, XtPointer, XtPointer);
void saveCB(Widget, XtPointer, XtPointer);
void savePreviousCB(Widget, XtPointer, XtPointer);
void doSaveCB(Widget, XtPointer, XtPointer);
void setFilePathCB(Widget, XtPointer, XtPointer);
void loadProjectCB(Widget, XtPointer, XtPointer);
void setImageTypeCB(Widget, XtPointer, XtPointer);
void setImageSizeCB(Widget, XtPointer, XtPointer);
void setBrowseLoadCB(Widget, XtPointer, XtPointer);
void quickSaveCB(Widget, XtPointer, XtPointer);
void setFSBtitleCB(Widget, XtPointer, XtPointer);
void loadRecentCB(Widget, XtPointer, XtPointer);
void fsbNewDirCB(Widget, XtPointer, XtPointer);
