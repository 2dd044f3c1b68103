// mantel's files: the file dialog "saveload" (94) for models, textures and
// projects, the deferred load, the work after each kind of load, project
// saving and the export of the drape image.
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/display_colours_x.h"
#include "drape/mapping_x.h"
#include "drape/shade_curve_x.h"
#include "drape/print.h"
#include "drape/print_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "drape/labels.h"
#include "drape/regions.h"
#include "drape/textures.h"
#include "drape/textures_x.h"
#include "drape/undo.h"

#include "drape/configuration.h"
#include "drape/file_names.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qload_colour.h"
#include "qload.h"
#include "qprint.h"
#include "qbase/safefile.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <utility>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gPending;       // the path of the load or save at hand
std::string gProjectPath;   // the project last written or read
std::string gShown;         // the model or project the view shows
bool gSaving = false;
bool gExported = false;     // an export of this session went to a folder that is there
std::function<void()> gAfterSave;  // what follows a save through the save dialog
std::string gIconFolders[3];

int clientNumber(XtPointer client, int dflt)
{
    const char *s = static_cast<const char *>(client);
    return s && *s ? atoi(s) : dflt;
}

std::string folderPart(const std::string &path) { return drapeFolderPart(path); }
std::string filePart(const std::string &path) { return drapeFilePart(path); }

void showError(int message)
{
    showMessageBox(drapeWidget(kWidgetErrorDialog), drapeMessage(message));
}

// The error dialog with the file's path above the message, and the system's
// reason when there is one.
void showFileError(const std::string &path, int message, int error = 0, const char *reason = nullptr)
{
    std::string text = path + "\n" + drapeMessage(message);
    if (error) text += std::string(" (") + strerror(error) + ")";
    if (reason && *reason) text += std::string("\n(") + reason + ")";
    if (drapeBatch) {
        printf("%s\n", text.c_str());
        return;
    }
    showMessageBox(drapeWidget(kWidgetErrorDialog), text.c_str());
}

// A file refused before it is read (not there, not a file, not readable):
// on the terminal too, as the reader writes every refusal of its own
// ("PATH: REASON").
void refuseOpen(const std::string &path, int message, int error = 0)
{
    if (!drapeBatch) {
        std::string line = path + ": " + drapeMessage(message);
        if (error) line += std::string(" (") + strerror(error) + ")";
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    showFileError(path, message, error);
}

// A file the engine refused to load: named in the error dialog with the
// reader's reason.
// The reader's own line ("PATH: REASON") goes out before the dialog waits for
// the user: mended, because with the output going to a file it stayed in the
// buffer behind the dialog, and was lost when the program was ended there.
void showLoadError(const std::string &path)
{
    fflush(stdout);
    showFileError(path, 1048, 0, getLoadError());
}

// The chosen name of a file selection callback.
std::string chosenName(XtPointer call)
{
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    if (!cbs || !cbs->value) return "";
    char *text = nullptr;
    if (!XmStringGetLtoR(cbs->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return "";
    std::string s = text;
    XtFree(text);
    return s;
}

// The textures the opened project names but that were not found: each
// with the places it was looked for, in the error dialog.
void showMissingTextures()
{
    const std::vector<DrapeMissingTexture> &missing = getMissingTextures();
    if (missing.empty()) return;
    std::string text;
    for (const DrapeMissingTexture &m : missing) {
        text += m.name + "\n" + drapeMessage(1147) + "\n";
        for (const std::string &p : m.looked) text += "    " + p + "\n";
    }
    text += drapeMessage(1148);
    if (drapeBatch) {
        printf("%s\n", text.c_str());
        return;
    }
    showMessageBox(drapeWidget(kWidgetErrorDialog), text.c_str());
}

struct PendingLoad {
    std::string path;
    int type;
};

void completeLoad(const std::string &path, int type);

// The recent-file kinds: 0 models and exports, 1 textures, 2 projects.
void recordRecent(const std::string &path, int flag, int kind)
{
    if (kind < 0 || kind > 2 || gIconFolders[kind].empty()) return;
    errno = 0;
    if (saveRecentFile(path.c_str(), flag, gIconFolders[kind].c_str(), drapeSettings().recentFiles)) return;
    // A list that cannot be written (a full disk) is said: on standard
    // output each time, in the window once a session.
    const int why = errno;
    const std::string list = gIconFolders[kind] + "/recent";
    printf("The recent-file list %s cannot be written: %s\n", list.c_str(), why ? strerror(why) : "write failed");
    static bool told = false;
    if (told || drapeBatch) return;
    told = true;
    const std::string text = std::string(kDrapeRecentListFailureText) + "\n" + list + (why ? std::string(": ") + strerror(why) : "");
    showMessageBox(drapeWidget(kWidgetErrorDialog), text.c_str());
}

void deferredLoad(XtPointer client, XtIntervalId *)
{
    // The path the load was scheduled with, whatever saves did meanwhile.
    PendingLoad *p = static_cast<PendingLoad *>(client);
    completeLoad(p->path, p->type);
    delete p;
}

// Whether the model does not fit the image area's window at 1:1.
bool modelLargerThanWindow()
{
    Widget area = drapeWidget(kWidgetImageArea);
    Widget window = area ? XtParent(area) : nullptr;
    if (!window) return false;
    Dimension w = 0, h = 0;
    XtVaGetValues(window, XmNwidth, &w, XmNheight, &h, nullptr);
    return getImageX() > int(w) || getImageY() > int(h);
}

void setAlphaSensitivity()
{
    if (Widget w = drapeWidget(kWidgetAlphaOnly)) XtSetSensitive(w, getImageType() == 7 ? True : False);
}

// The thumbnails of the textures a project brought along, every position
// up to the current one and the last one (mend of a plainly wrong result:
// up to the current position alone, the textures after it, as in a project
// saved with an earlier texture current, had no thumbnail on the panel).
void makeTextureIcons()
{
    int n = std::max(getCurTexturePos(), getLastTexturePos() + 1);
    for (int i = 0; i < n && i < kMaxTextures; i++)
        if (DrapeTexture *t = getTextures()[i]) {
            // Choice: a project's indexed textures get their palette's
            // screen pixel values too, as a texture loaded alone does.
            if (t->palette) palettePixels(t->palette);
            makeIcon(t);
        }
}

std::string gProgressText;  // "Loading NAME", "Saving NAME" while a file is read or written

// The status line while a picture's rows come in or a file is made: its
// text and how far it is. The text is set at every step; the screen is
// brought up to date at the start, at the end and at most every 50 ms
// between: each update waits for the X server, and on a busy machine the
// hundred updates of a 12 MP open or save took most of the time the user
// waited for it.
void progressOnStatusLine(int percent)
{
    if (gProgressText.empty() || drapeBatch) return;
    static std::chrono::steady_clock::time_point shown;
    const auto now = std::chrono::steady_clock::now();
    const std::string text = gProgressText + "  " + std::to_string(percent) + " %";
    if (percent <= 0 || percent >= 100 || now - shown >= std::chrono::milliseconds(50)) {
        showDrapeStatus(text.c_str());
        shown = std::chrono::steady_clock::now();
    } else if (Widget label = drapeWidget(kWidgetSaveStatus)) {
        setLabelText(label, text.c_str());
    }
}

// The text of the progress for as long as it lives.
struct ProgressOnStatus {
    explicit ProgressOnStatus(const std::string &text) { gProgressText = text; }
    ~ProgressOnStatus() { gProgressText.clear(); }
    ProgressOnStatus(const ProgressOnStatus &) = delete;
    ProgressOnStatus &operator=(const ProgressOnStatus &) = delete;
};

// Why a file cannot be written at `path` at all (its folder missing or not
// writable, a folder in its place), as an errno; 0 when it may be.
int refusedPlace(const std::string &path)
{
    const std::string folder = drapeFolderPart(path);
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) return errno;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

// The icon of a project just opened (the browser's and the recent menus'
// picture of it: a reduction of the whole drape, quantised) is made when the
// program is next idle, after the drape is on the screen and the status line
// says "Ready", so that the open does not wait for it; only for the project
// still shown and not changed meanwhile (an edit would be in its picture).
Boolean projectIconWork(XtPointer client)
{
    std::unique_ptr<std::string> path(static_cast<std::string *>(client));
    if (gShown == *path && !drapeChangedSinceSave()) saveProjectIcon(path->c_str());
    return True;
}

void deferProjectIcon(const std::string &path)
{
    Widget top = drapeWidget(kWidgetTopLevel);
    if (!top) return saveProjectIcon(path.c_str());
    XtAppAddWorkProc(XtWidgetToApplicationContext(top), projectIconWork, new std::string(path));
}

void completeLoad(const std::string &path, int type)
{
    gPending = path;
    gAfterSave = nullptr;  // an open that waited for a save happened without it
    // The status line names the file, and the window is drawn again (the
    // file dialog just closed over it) before the load holds the program.
    DrapeWork work(std::string(drapeMessage(1149)) + " " + filePart(path));
    ProgressOnStatus progress(std::string(drapeMessage(1149)) + " " + filePart(path));
    if (!drapeBatch)
        if (Widget top = drapeWidget(kWidgetTopLevel); top && XtIsRealized(top)) {
            XSync(XtDisplay(top), False);
            XmUpdateDisplay(top);
        }
    int before = getCurTexturePos();
    // The record a texture load replaces, by address only once freed.
    const void *replaced = type == kLoadTexture && validTexturePosition(before) ? getTextures()[before] : nullptr;
    int result = doLoad(path.c_str(), type);
    Widget top = drapeWidget(kWidgetTopLevel);
    if (type == kLoadModel) {
        // Mend of a failure without its reason: a refused model or texture
        // is named in the error dialog with message 1048 and the reader's
        // reason, where a bell alone left the user not knowing why.
        if (result != 0) {
            showLoadError(path);
        } else {
            applyDisplayColours(1, 0);
            if (getImageType() == 1) palettePixels(getModelPaletteRecords());
            if (!getLoadProject()) {
                getFileModels() = path;
                gShown = path;
                if (!drapeBatch) recordRecent(path, 1, 0);
            }
            setSpinEntryInt(3, static_cast<int>(getInputLen()));
            showMeasureUnit();
            // A model of the same size keeps its regions, and their undo.
            if (getResetModel()) {
                clearUndoStacks();
                setMode(NoRegions);
                setRegionLock(0);
                setDrapeChangedSinceSave(false);
                // Work on a new model is no longer the project opened
                // before: a save must not write it over that project (mend
                // of lost data: Save project wrote the new model's work over
                // the old project without a word).
                if (!getLoadProject()) {
                    gProjectPath.clear();
                    getFileDrape() = drapeFolderCopies().projectBrowseStart;
                }
                if (!drapeBatch) clearImageArea();
                // A new model larger than the window is seen whole, as a
                // project opens (mend of a plainly wrong view: at 1:1 only
                // its top-left corner showed).
                if (modelLargerThanWindow() && !drapeBatch) fitModelToWindow();
            }
            if (!drapeBatch) refreshView(1);
            if (!drapeBatch) updateDrapeWindowTitle(path.c_str(), 1);
            setAlphaSensitivity();
            setModelOffsets();
        }
    } else if (type == kLoadTexture) {
        if (result != 0) {
            showLoadError(path);
        } else {
            // An indexed texture's palette gets its screen pixel values (the
            // engine renders from the texture's RGB pixels all the same).
            DrapeTexture *t = getTextures()[before];
            if (t && t->palette) palettePixels(t->palette);
            if (t) makeIcon(t);
            // The undo rings keep no pointer to the record it replaced.
            if (replaced && t != replaced) replaceSnapshotTexture(replaced, t);
            else replaced = nullptr;
            nextTexture();
            // The project stores its textures: a new one is a change to save.
            if (!getLoadProject()) setDrapeChangedSinceSave(true);
            if (!drapeBatch && !getLoadProject()) {
                drapeSettings().texturesFolder = path;
                recordRecent(path, 1, 1);
            }
        }
        if (!drapeBatch && !getLoadProject()) textureLoaded(result == 0 && replaced);
    } else if (type == kLoadProject) {
        if (result != 0) {
            gProjectPath = path;
            gShown = path;
            getFileDrape() = path;
            if (Widget w = drapeWidget(kWidgetHeaderText)) XmTextFieldSetString(w, const_cast<char *>(getTitleString()));
            for (int i = 0; i < kLabelCount; i++)
                if (Widget w = drapeWidget(kWidgetLabelText1 + i))
                    XmTextFieldSetString(w, const_cast<char *>(getLabelString(i) ? getLabelString(i) : ""));
            for (int i = 0; i < kLabelCount; i++) {
                setSpinEntryInt(12 + i, getLabelPosX(i));
                setSpinEntryInt(18 + i, getLabelPosY(i));
            }
            setSpinEntryInt(11, getLabelFontHei());
            setSpinEntryInt(1, getLastMap() + 1);
            setSpinEntryInt(3, static_cast<int>(getInputLen()));
            showMeasureUnit();
            if (Widget w = drapeWidget(kWidgetSensitiveAfterLoad)) {
                // A multiplied project shows its count and cannot be multiplied again.
                int m = getMultipliedImages();
                setOptionMenuIndex(w, m > 1 ? m - 1 : 0);
                XtSetSensitive(w, m > 1 ? False : True);
            }
            clearUndoStacks();
            setDrapeChangedSinceSave(false);
            if (!drapeBatch) clearImageArea();
            setRegionLock(getLockRegions());
            makeTextureIcons();
            // Asked for earlier (a reopened project shows the view it was
            // saved in: view mode, zoom, offsets and scroll place): a project
            // that carries a saved view is shown in it; one without it gets
            // the view rebuilt in refresh mode 2.
            int view[kDrapeProjectViewWords];
            if (!drapeBatch && getProjectView(view)) restoreProjectView(view);
            else if (!drapeBatch) refreshView(2);
            if (!drapeBatch) refreshTexturePanel();
            // The selected region's mapping shown again: the mapping list,
            // the fields of its current map and the shade curve.
            if (!drapeBatch) {
                redrawMappingListSize();
                showMapFields();
                showShadeCurveEditor();
            }
            setAlphaSensitivity();
            applyDisplayColours(1, 0);
            if (!drapeBatch) {
                updateDrapeWindowTitle(path.c_str(), 1);
                recordRecent(path, 1, 2);
            }
            if (!drapeBatch) deferProjectIcon(path);
            showMissingTextures();
        } else {
            // The engine kept what was open: the project, its view, its
            // name and its modes stay as they were. Mend of corrupted data:
            // no project icon is saved here, which would store the picture
            // of the project still open under the failed file's name. The
            // mode stays too while a model is open: NoModel would make its
            // regions and commands unreachable, though they are still there.
            if (!hasModel()) setMode(NoModel);
            showLoadError(path);
        }
    }
    (void)top;
    setBusyCursor(0);
}

bool fileExists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

Widget fileDialog() { return drapeWidget(kWidgetFileSelection); }

bool isFolder(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setDialogFolderAndName(const std::string &path, bool withName)
{
    Widget fsb = fileDialog();
    if (!fsb) return;
    std::string folder = folderPart(path);
    // A folder that is not there is never listed: the dialog starts in the
    // nearest folder above it that is, and a save dialog proposes its name
    // there. Mend: a save dialog made the missing folder it proposed, also
    // the mistyped one of a failed export; no dialog makes a folder now.
    std::string listed = folder;
    while (!listed.empty() && listed != "/" && !isFolder(listed)) listed = folderPart(listed);
    if (!listed.empty() && listed != folder) folder = listed;
    XmString dir = XmStringCreateLocalized(const_cast<char *>(folder.c_str()));
    XtVaSetValues(fsb, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    // The name field holds the whole path: the dialog hands OK its text as
    // typed, so a bare name would be read or written in the program's folder.
    if (withName)
        if (Widget text = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT)) {
            std::string full = folder == "/" ? "/" + filePart(path) : folder + "/" + filePart(path);
            XmTextFieldSetString(text, const_cast<char *>(full.c_str()));
            XmTextFieldSetInsertionPosition(text, static_cast<XmTextPosition>(full.size()));
        }
}

// The folder the file dialog lists.
std::string dialogDirectory()
{
    std::string folder;
    Widget fsb = fileDialog();
    if (!fsb) return folder;
    XmString dir = nullptr;
    XtVaGetValues(fsb, XmNdirectory, &dir, nullptr);
    char *text = nullptr;
    if (dir && XmStringGetLtoR(dir, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) folder = text;
    XtFree(text);
    XmStringFree(dir);
    return folder;
}

// The export path: the export folder with the project's base name and the
// current format's suffix. Choice: while the export folder is not there (a
// fresh home; no dialog makes it) and nothing was exported in this session,
// the folder is that of the project or model shown, so that a user's work
// and its pictures stay together.
std::string exportPath()
{
    const std::string &folder = drapeSettings().exportFolder;
    const bool beside = !gExported && !isFolder(folderPart(folder)) && !gShown.empty() && hasModel();
    return drapeExportPath(beside ? folderPart(gShown) + "/" + drapeMessage(195) : folder,
                           gProjectPath.empty() ? getFileDrape() : gProjectPath, getImageFormat());
}

// The program's own folder of a kind (the export or projects folder of the
// settings, `own` a path in it) is made when a file is written into it, and
// only then; a folder the user typed is never made.
void makeOwnFolder(const std::string &path, const std::string &own)
{
    const std::string folder = folderPart(path);
    if (!own.empty() && folder == folderPart(own) && !isFolder(folder)) makeDrapeFolder(folder);
}

// Save project as: the project's name. Choice: for work on a model not yet
// saved as a project while the projects folder is not there (a fresh home),
// the model's name with ".drape" beside the model, not "noname" in a folder
// far from it that the save could not write into.
std::string projectSavePath()
{
    if (!gProjectPath.empty()) return gProjectPath;
    if (gShown.empty() || !hasModel() || isFolder(folderPart(getFileDrape()))) return getFileDrape();
    std::string base = filePart(gShown);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return folderPart(gShown) + "/" + base + ".drape";
}

}  // namespace

const std::string &drapeShownFile() { return gShown; }

// ---- the status line ------------------------------------------------------------

namespace {
void setStatus(const std::string &text)
{
    Widget label = drapeWidget(kWidgetSaveStatus);
    if (!label || drapeBatch) return;
    setLabelText(label, text.c_str());
    if (XtIsRealized(label)) XmUpdateDisplay(label);
}
}  // namespace

DrapeWork::DrapeWork(int message)
{
    setStatus(drapeMessage(message));
    setBusyCursor(1);
}

DrapeWork::DrapeWork(const std::string &text)
{
    setStatus(text);
    setBusyCursor(1);
}

namespace {
// "Saved NAME", "Printed to NAME" and where a job to a queue went hold only
// until the next change.
void forgetSavedOnStatusLine()
{
    const std::string now = drapeStatusText();
    for (int message : {1141, 1145, 1111, 1112})
        if (now.rfind(std::string(drapeMessage(message)) + " ", 0) == 0) {
            setStatus(drapeMessage(1166));
            return;
        }
}
}  // namespace

void forgetDoneOnStatusLine() { forgetSavedOnStatusLine(); }

void initDrapeLoadProgress()
{
    setDrapeLoadProgress(progressOnStatusLine);
    setDrapeSaveProgress(progressOnStatusLine);
    setDrapeChangeNote(forgetSavedOnStatusLine);
}

DrapeWork::~DrapeWork()
{
    setBusyCursor(0);
    setStatus(mDone.empty() ? drapeMessage(1166) : mDone);
}

void showDrapeStatus(const char *text) { setStatus(text ? text : ""); }

std::string drapeStatusText()
{
    Widget label = drapeWidget(kWidgetSaveStatus);
    if (!label) return "";
    XmString m = nullptr;
    XtVaGetValues(label, XmNlabelString, &m, nullptr);
    return m ? xmStringToText(m, 1) : "";
}
const std::string &drapeProjectFile() { return gProjectPath; }

bool makeDrapeFolder(const std::string &folder)
{
    // The user's projects, exports and pictures: for the user alone, as the
    // weaving program makes the same folders.
    return qbase::makeFolders(folder, 0700);
}

// ---- loading -----------------------------------------------------------------

int loadDrapeFile(const char *path, int type)
{
    if (getNowLoading() || !path) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (access(path, R_OK) != 0) {
        refuseOpen(path, 159, errno);
        return 0;
    }
    gPending = path;
    if (type == kLoadProject && (getMode() == DrawVector || getMode() == EditGrid)) {
        if (!getShowPoints()) showHidePointsCB(nullptr, const_cast<char *>("0"), nullptr);
        setMode(EditRegions);
    }
    // The busy cursor until the load is done (completeLoad ends it).
    setBusyCursor(1);
    completeLoad(path, type);
    return 1;
}

void loadCB(Widget w, XtPointer client, XtPointer call)
{
    if (getNowLoading()) return;
    setLoadProject(false);
    std::string name = chosenName(call);
    if (name.empty()) return;
    gPending = name;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return refuseOpen(name, 144);
    if (!S_ISREG(st.st_mode)) return refuseOpen(name, 147);
    if (access(name.c_str(), R_OK) != 0) return refuseOpen(name, 159, errno);
    const int type = clientNumber(client, kLoadModel);
    XtAppContext app = XtWidgetToApplicationContext(w);
    openAfterAsking(name, type, [app, name, type] {
        if (getNowLoading()) return;
        setBusyCursor(1);
        setNowLoading(true);
        XtAppAddTimeOut(app, 10, deferredLoad, new PendingLoad{name, type});
    });
}

void loadProjectCB(Widget, XtPointer, XtPointer call)
{
    std::string name = chosenName(call);
    if (!name.empty())
        openAfterAsking(name, kLoadProject, [name] { loadDrapeFile(name.c_str(), kLoadProject); });
}

// ---- unsaved work and the selected texture before an open -------------------

namespace {

std::function<void()> gWaitingForAnswer;  // what the question dialog holds back

bool projectHasName()
{
    return !gProjectPath.empty() && gProjectPath != drapeFolderCopies().projectBrowseStart;
}

void setQuestionButtons(Widget question, int ok, int cancel, int help)
{
    setXmStringResource(question, XmNokLabelString, drapeMessage(ok));
    setXmStringResource(question, XmNcancelLabelString, drapeMessage(cancel));
    setXmStringResource(question, XmNhelpLabelString, drapeMessage(help));
}

void clearQuestion(Widget question)
{
    XtRemoveAllCallbacks(question, XmNokCallback);
    XtRemoveAllCallbacks(question, XmNcancelCallback);
    XtRemoveAllCallbacks(question, XmNhelpCallback);
}

// The question dialog with three answers, "2" (OK), "1" (Cancel button) and
// "3" (Help button), each to `answered`.
bool askThree(const std::string &text, int ok, int cancel, int help, XtCallbackProc answered,
              std::function<void()> proceed)
{
    Widget question = drapeWidget(kWidgetQuestionDialog);
    if (!question || drapeBatch) return false;
    clearQuestion(question);
    setQuestionButtons(question, ok, cancel, help);
    XtAddCallback(question, XmNokCallback, answered, const_cast<char *>("2"));
    XtAddCallback(question, XmNcancelCallback, answered, const_cast<char *>("1"));
    XtAddCallback(question, XmNhelpCallback, answered, const_cast<char *>("3"));
    gWaitingForAnswer = std::move(proceed);
    showMessageBox(question, text.c_str());
    return true;
}

// The answer taken: the dialog back to its plain buttons and gone; what it
// held back, unless the answer was Cancel.
std::function<void()> takeAnswer(int answer)
{
    if (Widget question = drapeWidget(kWidgetQuestionDialog)) {
        clearQuestion(question);
        setQuestionButtons(question, 54, 8, 4);
        XtUnmanageChild(question);
    }
    std::function<void()> proceed = std::move(gWaitingForAnswer);
    gWaitingForAnswer = nullptr;
    return answer == 3 ? nullptr : proceed;
}

void workQuestionCB(Widget, XtPointer client, XtPointer) { answerLosingWork(clientNumber(client, 3)); }

// Replace (2) loads into the selected texture's place, Add (1) after the
// last texture.
void textureQuestionCB(Widget, XtPointer client, XtPointer)
{
    const int answer = clientNumber(client, 3);
    std::function<void()> open = takeAnswer(answer);
    if (!open) return;
    if (answer == 1) setCurTexturePos(getLastTexturePos() + 1);
    open();
}

}  // namespace

bool askBeforeLosingWork(const std::string &text, std::function<void()> proceed)
{
    if (!drapeChangedSinceSave()) return false;
    return askThree(text, 1088, 1089, 8, workQuestionCB, std::move(proceed));
}

void answerLosingWork(int answer)
{
    std::function<void()> proceed = takeAnswer(answer);
    if (!proceed) return;
    if (answer == 2) {
        if (!projectHasName()) {
            // The save dialog asks for a name; the work goes on after its save.
            quickSaveCB(drapeWidget(kWidgetTopLevel), nullptr, nullptr);
            gAfterSave = std::move(proceed);
            return;
        }
        gPending = gProjectPath;
        doSaveCB(drapeWidget(kWidgetTopLevel), const_cast<char *>("4"), nullptr);
        if (drapeChangedSinceSave()) return;  // the save failed: its error shows, the work stays
    }
    proceed();
}

// Mend of lost work: every open that would replace unsaved work (the File
// menu, the browsers, the recent menus) asks Save / Don't save / Cancel
// first, and an open over the selected texture asks Replace / Add /
// Cancel, before the load goes on.
void openAfterAsking(const std::string &path, int type, std::function<void()> open)
{
    if (type == kLoadTexture) {
        const int at = getCurTexturePos();
        DrapeTexture *t = validTexturePosition(at) ? getTextures()[at] : nullptr;
        const std::string name = t && t->icon.fileName ? t->icon.fileName : "";
        if (t && askThree(path + "\n" + drapeMessage(1109) + "\n    " + name + "\n" + drapeMessage(1081), 1091, 1092, 8,
                          textureQuestionCB, open))
            return;
    } else if (askBeforeLosingWork(path + "\n" + drapeMessage(1090), open)) {
        return;
    }
    open();
}

void setDrapeIconFolders(const std::string &models, const std::string &textures, const std::string &projects)
{
    gIconFolders[0] = models;
    gIconFolders[1] = textures;
    gIconFolders[2] = projects;
}

// ---- saving -----------------------------------------------------------------

void saveCB(Widget, XtPointer client, XtPointer call)
{
    gSaving = true;
    int kind = clientNumber(client, 0);
    std::string name;
    const std::string folder = dialogDirectory();
    if (!drapeSaveName(kind, chosenName(call), folder, drapeMessage(195), name)) {
        gSaving = false;
        return showError(147);
    }
    if (kind == 7) {
        drapeSettings().printFileFolder = name;
        setPrintToFileCB(drapeWidget(kWidgetTopLevel), const_cast<char *>("4"), nullptr);
        gSaving = false;
        return;
    }
    // The image is written with the format's suffix: that name is the one
    // that must not be overwritten unasked.
    if (kind == 6) name = drapeWithSuffix(name, getImageFormat());
    gPending = name;
    static char kindText[12];
    snprintf(kindText, sizeof kindText, "%d", kind);
    Widget question = drapeWidget(kWidgetQuestionDialog);
    if (fileExists(name) && question) {
        XtRemoveAllCallbacks(question, XmNokCallback);
        XtRemoveAllCallbacks(question, XmNcancelCallback);
        XtRemoveAllCallbacks(question, XmNhelpCallback);
        setQuestionButtons(question, 54, 8, 4);
        XtAddCallback(question, XmNokCallback, doSaveCB, kindText);
        showMessageBox(question, (name + "\n" + drapeMessage(158)).c_str());
    } else {
        doSaveCB(drapeWidget(kWidgetTopLevel), kindText, nullptr);
    }
    gSaving = false;
}

void doSaveCB(Widget, XtPointer client, XtPointer)
{
    int kind = clientNumber(client, 0);
    const DrapeSettings &s = drapeSettings();
    std::function<void()> then;  // what waited for the save, run once its work is over
    if (kind == 6) {
        if (!drapeBatch)
            if (Widget fsb = fileDialog()) XtUnmanageChild(fsb);
        std::string path = drapeWithSuffix(gPending, getImageFormat());
        makeOwnFolder(path, s.exportFolder);
        // Mend: a folder that is not there (a mistyped path) is not
        // remembered, so the next export does not start from it.
        if (isFolder(folderPart(path))) {
            drapeSettings().exportFolder = path;
            gExported = true;
        }
        // A folder that refuses the file is said before the work.
        if (int why = refusedPlace(path)) return showFileError(path, 143, why);
        DrapeWork work(std::string(drapeMessage(236)) + " " + filePart(path));
        ProgressOnStatus progress(std::string(drapeMessage(236)) + " " + filePart(path));
        errno = 0;
        if (saveDrapeImage(path.c_str(), s.writeForAll, 1) != 0) {
            showFileError(path, 143, errno);
        } else {
            work.done(std::string(drapeMessage(1139)) + " " + path);
            if (!drapeBatch) recordRecent(path, 0, 0);
        }
        if (!drapeBatch) redrawImageView();
    } else if (kind == 4) {
        if (Widget fsb = fileDialog()) XtUnmanageChild(fsb);
        if (!hasModel()) return showFileError(gPending, 143);
        makeOwnFolder(gPending, drapeFolderCopies().projectBrowseStart);
        if (int why = refusedPlace(gPending)) return showFileError(gPending, 143, why);
        const std::string saving = std::string(drapeMessage(1140)) + " " + filePart(gPending);
        DrapeWork work(saving);
        ProgressOnStatus progress(saving);
        errno = 0;
        if (setLockRegions(regionEditor().lock), saveDrapeProject(gPending.c_str(), s.writeForAll != 0)) {
            gProjectPath = gPending;
            gShown = gPending;
            getFileDrape() = gPending;
            setDrapeChangedSinceSave(false);
            work.done(std::string(drapeMessage(1141)) + " " + gPending);
            if (!drapeBatch) updateDrapeWindowTitle(gPending.c_str(), 1);
            // An open or the end of the program waited for this save.
            then = std::exchange(gAfterSave, nullptr);
        } else {
            showFileError(gPending, 143, errno);
        }
    }
    if (then) then();
}

void savePreviousCB(Widget w, XtPointer client, XtPointer call)
{
    int kind = clientNumber(client, 0);
    gPending = kind == 5 ? getFileModels() : gProjectPath.empty() ? getFileDrape() : gProjectPath;
    doSaveCB(w, client, call);
}

void quickSaveCB(Widget w, XtPointer, XtPointer)
{
    if (!gProjectPath.empty() && gProjectPath != drapeFolderCopies().projectBrowseStart) {
        gPending = gProjectPath;
        doSaveCB(w, const_cast<char *>("4"), nullptr);
        return;
    }
    Widget fsb = fileDialog();
    if (!fsb) return;
    setAnyTextCB(fsb, const_cast<char *>("dialogTitle: 1079"), nullptr);
    WcSetValue(fsb, "*saveload.okCallback: WcUnmanageCB(*saveload) saveCB(4)");
    WcSetValue(fsb, "*saveload.pattern: *.drape");
    setFilePathCB(fsb, const_cast<char *>("4"), nullptr);
    XtManageChild(fsb);
    setFilePathCB(fsb, const_cast<char *>("1000"), nullptr);
}

void setFilePathCB(Widget, XtPointer client, XtPointer)
{
    Widget fsb = fileDialog();
    if (!fsb) return;
    int n = clientNumber(client, 0);
    Widget text = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT);
    if (n == 1000) {
        // The name field, also when the dialog is mapped after this call.
        if (text && XtIsManaged(text)) XtVaSetValues(fsb, XmNinitialFocus, text, nullptr);
        if (text && XtIsManaged(text))
            XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        else if (Widget list = XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST))
            XmProcessTraversal(list, XmTRAVERSE_CURRENT);
        return;
    }
    // The dialog now serves another purpose than the save an open waits for.
    gAfterSave = nullptr;
    bool askName = n < 100;
    if (!askName) n -= 100;
    for (unsigned char child : {XmDIALOG_SELECTION_LABEL, XmDIALOG_TEXT, XmDIALOG_SEPARATOR})
        if (Widget c = XmFileSelectionBoxGetChild(fsb, child)) manageWidget(c, askName);
    if (Widget work = XmFileSelectionBoxGetChild(fsb, XmDIALOG_WORK_AREA)) manageWidget(work, n == 6);
    const DrapeSettings &s = drapeSettings();
    std::string path;
    switch (n) {
    case 1: path = s.imageFolder; break;
    case 3:
        path = s.texturesFolder;
        // No textures folder yet (a fresh home): the textures are looked
        // for where the model or project shown came from.
        if (!isFolder(folderPart(path)) && !drapeShownFile().empty()) path = folderPart(drapeShownFile()) + "/";
        break;
    case 4: path = projectSavePath(); break;
    case 5: path = getFileModels(); break;
    case 7: path = access(s.printFileFolder.c_str(), R_OK) == 0 ? s.printFileFolder : folderPart(s.printFileFolder) + "/"; break;
    default: path = exportPath(); break;
    }
    setDialogFolderAndName(path, askName);
}

void setFSBtitleCB(Widget, XtPointer client, XtPointer)
{
    if (Widget fsb = fileDialog()) applyTextCode(fsb, clientNumber(client, 0), 0);
}

// A choice's toggle that goes off is no choice.
bool toggledOff(Widget w, XtPointer call)
{
    return call && XmIsToggleButton(w) && !static_cast<XmToggleButtonCallbackStruct *>(call)->set;
}

void setImageTypeCB(Widget w, XtPointer client, XtPointer call)
{
    if (toggledOff(w, call)) return;
    int n = clientNumber(client, -1);
    if (n < 0) return;
    setImageFormat(n);
    // The name takes the format's suffix in the folder the dialog shows.
    Widget fsb = fileDialog();
    std::string folder = dialogDirectory();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    Widget text = fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr;
    if (folder.empty() || !text) {
        setFilePathCB(fsb, const_cast<char *>("6"), nullptr);
        return;
    }
    std::string full = (folder == "/" ? "" : folder) + "/" + drapeFilePart(exportPath());
    XmTextFieldSetString(text, const_cast<char *>(full.c_str()));
    XmTextFieldSetInsertionPosition(text, static_cast<XmTextPosition>(full.size()));
}

void setImageSizeCB(Widget w, XtPointer client, XtPointer call)
{
    if (!toggledOff(w, call)) setImageDivisor(clientNumber(client, 1));
}

// ---- recent files ---------------------------------------------------------

std::string drapeRecentFileText(const std::string &path, int type, time_t modified)
{
    return drapeRecentFileText(path, type, modified, nullptr);
}

std::string drapeRecentFileText(const std::string &path, int type, time_t modified, const BrowseImageRecord *info)
{
    const DrapeSettings &s = drapeSettings();
    std::string text = s.recentDisplay[1] ? path : drapeFilePart(path);
    if (s.recentDisplay[3] && info) {
        const char *loader = type == 1 ? "" : returnLoaderString(info->format);
        text += "\n" + std::string(loader ? loader : "") + " (" + std::to_string(info->width) + "x" +
                std::to_string(info->height);
        if ((type == 0 || type == 2) && info->colourType == 1)
            text += " " + std::to_string(info->colours ? info->colours : 255) + " " + drapeMessage(71) + ")";
        else
            text += ")";
    }
    if (s.recentDisplay[4] && modified) {
        char date[64];
        struct tm tmv;
        localtime_r(&modified, &tmv);
        strftime(date, sizeof date, "%d.%b.%Y %H:%M", &tmv);
        text += std::string(s.recentDisplay[3] ? " " : "\n") + date;
    }
    return text;
}

namespace {
// The entry's thumbnail (at most 120 pixels, made smaller by the reduction
// setting) on the interface background becomes its label pixmap. False when
// there is nothing to show.
bool showRecentThumbnail(Widget w, const BrowseImageRecord &record, const unsigned char *palette)
{
    XImage *img = offscreenImage.image;
    if (!img || !record.icon) return false;
    const int bpp = img->bits_per_pixel / 8;
    if (bpp != 2 && bpp != 3 && bpp != 4) return false;
    const DrapeSettings &s = drapeSettings();
    const auto byte = [](int v) { return unsigned(std::clamp(v, 0, 255)); };
    const unsigned background = byte(s.background[0]) << 16 | byte(s.background[1]) << 8 | byte(s.background[2]);
    DrapeThumbnail t;
    if (!renderDrapeRecentThumbnail(record, palette, s.recentDisplay[0], background,
                                    reinterpret_cast<unsigned char *>(img->data), bpp, img->bytes_per_line, &t))
        return false;
    return setButtonPixmapFromOffscreen(w, t.width, t.height);
}
}  // namespace

void showRecentFileInfo(Widget w, const char *path, int type)
{
    if (!w || !path) return;
    struct stat st;
    time_t modified = stat(path, &st) == 0 ? st.st_mtime : 0;
    BrowseImageRecord record{};
    static unsigned char cmap[256 * 3];
    bool known = loadImageI(path, &record, 0) > 0;
    if (!known) {
        record.name = strdup(drapeFilePart(path).c_str());
        setBrowsePath(path);
        known = record.name && loadImageMakeIcon(&record, cmap, nullptr, 1) > 0;
    }
    setLabelText(w, drapeRecentFileText(path, type, modified, known ? &record : nullptr).c_str());
    if (!known || !showRecentThumbnail(w, record, record.iconPalette ? record.iconPalette : cmap))
        setButtonIcon(w, "dialog-question", 0, 1);
    freeImageI(&record);
}

namespace {
// The paths the recent menus show, by kind and button position.
std::string gRecentPaths[3][41];
const int kRecentLoadType[3] = {kLoadModel, kLoadTexture, kLoadProject};
}  // namespace

// N + 10 fills kind N's menu (client of its cascade), N loads the entry
// picked (client of its buttons): positions 0..19 the files saved, 21..40
// the files read.
void loadRecentCB(Widget w, XtPointer client, XtPointer)
{
    int n = clientNumber(client, -1);
    if (n >= 10 && n <= 12) {
        int kind = n - 10;
        Widget menu = nullptr;
        XtVaGetValues(w, XmNsubMenuId, &menu, nullptr);
        if (!menu) return;
        WidgetList kids;
        Cardinal count;
        XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
        char *first[20] = {}, *second[20] = {}, *folders[20] = {};
        if (!gIconFolders[kind].empty())
            getRecentFiles(first, second, folders, gIconFolders[kind].c_str(), drapeSettings().recentFiles);
        bool showRead = drapeSettings().recentDisplay[2] != 0;
        for (Cardinal i = 0; i < count && i < 41; i++) {
            const char *p = i < 20 ? second[i] : i > 20 && showRead ? first[i - 21] : nullptr;
            gRecentPaths[kind][i] = p ? p : "";
            if (i == 20) {
                manageWidget(kids[i], second[0] && showRead && first[0]);
                continue;
            }
            if (p) showRecentFileInfo(kids[i], p, kind);
            manageWidget(kids[i], p != nullptr);
        }
        for (int i = 0; i < 20; i++) {
            free(first[i]);
            free(second[i]);
            free(folders[i]);
        }
        return;
    }
    if (n < 0 || n > 2) return;
    Widget menu = XtParent(w);
    WidgetList kids;
    Cardinal count;
    XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count && i < 41; i++)
        if (kids[i] == w && !gRecentPaths[n][i].empty()) {
            const std::string path = gRecentPaths[n][i];
            const int type = kRecentLoadType[n];
            openAfterAsking(path, type, [path, type] {
                setLoadProject(false);
                loadDrapeFile(path.c_str(), type);
            });
        }
}

// ---- the image browser's load hooks ----------------------------------------

namespace {

void browseLoad(const char *path, int type, std::string &folderBuffer)
{
    if (getNowLoading() || !path) return;
    const std::string file = path;
    std::string *buffer = &folderBuffer;
    auto open = [file, type, buffer] {
        if (getNowLoading()) return;
        setLoadProject(false);
        loadDrapeFile(file.c_str(), type);
        *buffer = file;
        if (type == kLoadProject) reloadCurrentBrowseIcon();
    };
    // The texture browser loads into the texture the user chose it for (a
    // second click on it opens the browser): no question for it.
    if (type == kLoadTexture) open();
    else openAfterAsking(file, type, open);
}
void projectBrowseHook(const char *path) { browseLoad(path, kLoadProject, drapeSettings().projectsFolder); }
void modelBrowseHook(const char *path) { browseLoad(path, kLoadModel, drapeSettings().modelsFolder); }
void textureBrowseHook(const char *path) { browseLoad(path, kLoadTexture, drapeSettings().texturesFolder); }

}  // namespace

void (*drapeBrowseHook(int loadType))(const char *)
{
    switch (loadType) {
    case kLoadProject: return projectBrowseHook;
    case kLoadModel: return modelBrowseHook;
    case kLoadTexture: return textureBrowseHook;
    default: return nullptr;
    }
}

void setBrowseLoadCB(Widget, XtPointer client, XtPointer)
{
    DrapeBrowseSetup b;
    if (!drapeBrowseSetup(clientNumber(client, 0), b)) return;
    setImageBrowseLoadHook(drapeBrowseHook(b.loadType));
    setBrowsePath(b.path.c_str());
    setImageBrowseFile(b.path.c_str());
    setImageBrowseTitle(drapeMessage(b.titleMessage));
    // The recent-list folder, the tiled display of textures, the format
    // filter (projects only).
    setImageBrowseSubtitle(b.iconFolder);
    setImageBrowseRepeat(b.mode);
    setImageBrowseFormatFilter(b.loaderFilter);
    setImageBrowseStartFile(b.start.c_str());
}

// ---- the file dialog's new folder --------------------------------------------

namespace {


Widget newFolderPart(const char *name)
{
    Widget fsb = fileDialog();
    return fsb ? XtNameToWidget(fsb, name) : nullptr;
}

}  // namespace

// Non-zero: opens the prompt for a new folder in the dialog's folder; "0":
// makes the folder the prompt names.
void fsbNewDirCB(Widget, XtPointer client, XtPointer)
{
    Widget prompt = newFolderPart("*newFolderPrompt");
    Widget label = newFolderPart("*newFolderLabel");
    Widget text = newFolderPart("*newFolderName");
    std::string dir = dialogDirectory();
    if (clientNumber(client, 1) != 0) {
        std::string folder = dir;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (access(folder.c_str(), W_OK) != 0) return showError(157);
        if (label) setLabelText(label, (std::string(drapeMessage(70)) + " " + drapeMessage(699)).c_str());
        if (text) XmTextFieldSetString(text, const_cast<char *>(drapeMessage(34)));
        if (prompt) XtManageChild(prompt);
        if (text) XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        return;
    }
    if (prompt) XtUnmanageChild(prompt);
    if (!text) return;
    char *typed = XmTextFieldGetString(text);
    std::string name = typed ? typed : "";
    XtFree(typed);
    if (name.empty()) return beep();
    std::string path = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return showError(722);
    if (mkdir(path.c_str(), 0777) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return showError(157);
        perror("mantel");
        return showError(137);
    }
    if (drapeSettings().writeForAll) chmod(path.c_str(), 0777);
    if (Widget fsb = fileDialog()) XmFileSelectionDoSearch(fsb, nullptr);
}

// ---- print-resolution texture alternatives -----------------------------------

namespace {
bool gAlternativesOff = false;
bool gMarked[kMaxTextures];
int gExamined = 0;
}  // namespace

void switchOffPrintResolutionTextures() { gAlternativesOff = true; }

int drapeExaminedTextures() { return gExamined; }

void resolveTexturePaths(bool prepare)
{
    const DrapeSettings &s = drapeSettings();
    if (gAlternativesOff || s.textureColourMatching == 0) return;
    DrapeTexture **list = getTextures();
    int cur = getCurTexturePos();
    if (prepare) {
        const char *profile = printProfilePath(chosenPrinterProfileName().c_str(), s.printMode, s.printerDpiX);
        std::string printBase = drapeFilePart(profile ? profile : "screen");
        int last = std::min(getLastTexturePos(), kMaxTextures - 1);
        gExamined = 0;
        for (int i = 0; i <= last; i++) {
            gExamined++;
            DrapeTexture *t = list[i];
            if (!t || !t->icon.fileName || !*t->icon.fileName) continue;
            std::string name = t->icon.fileName;
            std::string folder = drapeTextureFolder(t->relativeRef, getFileTexturesDefault(), s.texturesFolder);
            std::string file = folder + "/" + name;
            std::string alt = drapeTextureAlternative(folder, name, printBase);
            if (!fileExists(file) || !fileExists(alt)) continue;
            setCurTexturePos(i);
            setLoadProject(false);
            std::string keepBuffer = s.texturesFolder;
            if (loadDrapeFile(alt.c_str(), kLoadTexture) && list[i] && list[i]->icon.fileName) {
                // The alternative stands in under the texture's own name.
                free(list[i]->icon.fileName);
                list[i]->icon.fileName = strdup(name.c_str());
                gMarked[i] = true;
            }
            drapeSettings().texturesFolder = keepBuffer;
        }
    } else {
        std::string folder = drapeFolderPart(s.texturesFolder);
        for (int i = 0; i < kMaxTextures; i++) {
            if (!gMarked[i]) continue;
            gMarked[i] = false;
            if (!list[i] || !list[i]->icon.fileName) continue;
            std::string file = folder + "/" + list[i]->icon.fileName;
            if (!fileExists(file)) continue;
            setCurTexturePos(i);
            setLoadProject(false);
            std::string keepBuffer = s.texturesFolder;
            loadDrapeFile(file.c_str(), kLoadTexture);
            drapeSettings().texturesFolder = keepBuffer;
        }
    }
    setCurTexturePos(cur);
}

// ---- the project icon ----------------------------------------------------------

void saveProjectIcon(const char *path)
{
    const unsigned char *show = getShowImageData();
    int w = getImageX(), h = getImageY();
    if (!path || !show || w <= 0 || h <= 0) return;
    int iw = 0, ih = 0;
    drapeProjectIconSize(getImageIconSize(), w, h, &iw, &ih);
    unsigned char *rgb = reduceImageToIcon(show, w, h, iw, ih);
    unsigned char *index = static_cast<unsigned char *>(malloc(size_t(iw) * ih));
    unsigned char palette[768] = {};
    int colours = 256;
    int packed = 0;
    unsigned char *data = nullptr;
    if (rgb && index && colorQuantize(rgb, iw * 3, index, iw, iw, ih, palette, 0, &colours) == 0)
        data = compressIconData(index, iw * ih, &packed);
    if (data) {
        BrowseImageRecord record{};
        std::string name = drapeIconName(path);
        record.name = const_cast<char *>(name.c_str());
        record.nameLength = static_cast<uint8_t>(name.size());
        record.icon = data;
        record.packedLength = static_cast<uint16_t>(packed);
        record.iconPalette = palette;
        record.width = static_cast<uint32_t>(w);
        record.height = static_cast<uint32_t>(h);
        record.format = 39;
        // The colour count is stored twice: the icon cache keeps this field
        // as the record's colour count (0 for 256) and, from it, the count
        // of the icon palette's entries it writes.
        record.colours = static_cast<uint8_t>(colours >= 256 || colours <= 0 ? 0 : colours);
        record.iconWidth = static_cast<uint8_t>(iw);
        record.iconHeight = static_cast<uint8_t>(ih);
        record.colourType = static_cast<uint8_t>(std::max(0, getImageType()));  // the model's picture class
        record.iconType = 1;
        updateAndSaveImageIcon(path, &record);
    }
    free(data);
    free(index);
    free(rgb);
}
