// mantel's start-up, the fatal-signal and X-error handlers and the one exit.
#include "drape/mantel.h"

#include "drape/command_line.h"
#include "drape/configuration.h"
#include "drape/help.h"
#include "drape/files.h"
#include "drape/textures_x.h"
#include "drape/print_x.h"
#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "drape/flood_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"
#include "image_browser/browse_cells_x.h"
#include "drape/undo.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "iconio/qiconio.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "qbase/leftovers.h"
#include "qbase/paths.h"
#include "qbase/tempdir.h"
#include "qprint.h"
#include "wc/wc.h"
#include "wc/xmp.h"

#include <Xm/XmAll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

Widget drapeWidgets[kDrapeWidgetCount];
bool drapeBatch = false;
bool drapeHideModel = false;
bool drapeUsingShm = false;
bool drapeShmPixmaps = false;
bool drapeInXErrorHandler = false;
void (*drapeStartupDoneHook)() = nullptr;

namespace {

Widget gTopLevel = nullptr;
bool gExiting = false;

void showFatalNotice(const char *text)
{
    Widget err = drapeWidget(kWidgetErrorDialog);
    if (!err) return;
    if (Widget ok = XmMessageBoxGetChild(err, XmDIALOG_OK_BUTTON))
        XtAddCallback(ok, XmNactivateCallback, deleteWindowCB, nullptr);
    showMessageBox(err, text);
}

// The off-screen image could not be made: before the dialogs exist the
// failure is noted and shown once they do; later (a resize) at once. OK
// ends the program; until then nothing draws through the missing image.
bool gImageFailed = false;

}  // namespace

void drapeSharedImageFailed()
{
    Widget err = drapeWidget(kWidgetErrorDialog);
    if (err) showFatalNotice(drapeMessage(174));
    else gImageFailed = true;
}

namespace {

void setTopLevelIcon()
{
    Pixmap icon = readWindowIcon("Mantelora.png");
    if (!icon) return;
    XtVaSetValues(gTopLevel, XmNiconPixmap, icon, XmNiconName, drapeTitleString().c_str(), nullptr);
}

void setLabelFromMessage(int id, int n)
{
    if (Widget w = drapeWidget(id)) applyTextCode(w, n, 0);
}

}  // namespace

void exitDrapeProgram() { exitDrapeProgramWith(0); }

void exitDrapeProgramWith(int status)
{
    if (gExiting) _exit(status);
    gExiting = true;
    printf("Removing temp files!\n");
    deleteTempFiles();
    // From the X error handlers no Xlib call may be made: the segment, marked
    // for removal at creation, goes when the connection closes at exit.
    if (drapeUsingShm && !drapeInXErrorHandler) releaseSharedImage();
    clearImageIconCacheSometimes();
    fflush(stdout);
    exit(status);
}

namespace {

// The note of a session a stop signal ended with unsaved work.
std::string stopNotePath()
{
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.mantel-stopped";
}

// A stop signal: unsaved work is noted for the next start (the files stay
// as they were), then the program ends through its exit routine.
void stoppedBySignal(int sig)
{
    if (drapeChangedSinceSave()) {
        const std::string text = stopNoteText("mantel", sig, drapeShownFile());
        writeStopNote(stopNotePath(), text);
        fprintf(stderr, "mantel: %s\n", text.c_str());
    }
    exitDrapeProgramWith(128 + sig);
}

}  // namespace

int mantelMain(int argc, char **argv)
{
    // 1.
    drapeBatch = false;
    drapeHideModel = false;
    setLocaleC(0);
    drapeUsingShm = drapeShmPixmaps = false;
    // 2. The files of the command line are the user's, named from the folder
    // he started in: start-up changes to the program's own.
    const std::string startFolder = qbase::currentFolder();
    if (!drapeStartupConfiguration(argv[0])) exitDrapeProgramWith(1);
    // The engine's private folder exists from now on, so the signal path can
    // remove it (it is empty unless a later part wrote into it).
    setDrapeLayerHooks(qbase::privateTempDir().c_str());
    // 3.
    const char *texts[kLoadInterfaceTexts];
    const int numbers[kLoadInterfaceTexts] = {140, 41, 161, 137, 221, 290, 291, 11, 293, 292};
    for (int i = 0; i < kLoadInterfaceTexts; i++) texts[i] = drapeMessage(numbers[i]);
    initLoadInterface(texts);
    // 4.
    std::vector<std::string> args(argv, argv + argc);
    DrapeCommandLine cl = readDrapeCommandLine(args, startFolder);
    if (!cl.ok) {
        fputs(cl.error.c_str(), stdout);
        fflush(stdout);
        return 1;
    }
    const DrapeStartRequests &req = cl.requests;
    drapeBatch = req.batch;
    drapeHideModel = req.hideModel;
    if (drapeBatch) setButtonIconsEnabled(false);
    // 5.
    const DrapeSettings &s = drapeSettings();
    DrapeResourceSettings rs;
    rs.fontName = s.fontName;
    rs.fontSize = s.fontNormal;
    rs.italic = s.xftStatus[1] != 0;
    rs.bold = s.xftStatus[2] != 0;
    rs.interfaceScale = s.interfaceScale;
    rs.dirTextLabel = drapeMessage(699);
    for (int i = 0; i < 3; i++) {
        rs.foreground[i] = s.foreground[i];
        rs.background[i] = s.background[i];
    }
    rs.screenDpiX = s.screenDpiX;
    rs.screenDpiY = s.screenDpiY;
    std::vector<std::string> vec = drapeToolkitArguments(req.kept, drapeResourceLines(rs));
    std::vector<char *> xargv;
    for (auto &a : vec) xargv.push_back(a.data());
    xargv.push_back(nullptr);
    int xargc = static_cast<int>(vec.size());
    // 6.
    char *appClass = WcAppClass(xargc, xargv.data());
    Display *probe = XOpenDisplay(nullptr);
    bool displayOption = false;
    for (const auto &a : req.kept) displayOption = displayOption || a == "-display";
    if (!probe && !displayOption) {
        fprintf(stderr, "mantel: cannot open the X display \"%s\"\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        exitDrapeProgramWith(1);
    }
    // Names of files and folders in any letters: a UTF-8 locale for the
    // toolkit's text.
    chooseUtf8Locale();
    // The probe stays connected until the toolkit has its own connection: a
    // server whose last client leaves resets, and refuses connections while
    // it does.
    gTopLevel = XtInitialize(const_cast<char *>("mantel"), appClass, WcOptions, WcNumOptions, &xargc, xargv.data());
    if (probe) XCloseDisplay(probe);
    XtFree(appClass);
    XtAppContext app = XtWidgetToApplicationContext(gTopLevel);
    // 7.
    XtVaSetValues(gTopLevel, XmNtoolTipEnable, True, XmNtoolTipPostDelay, 1000, XmNtoolTipPostDuration, 5000, nullptr);
    // 8.
    installErrorHandlers();
    // A lost display is reported by Xlib's I/O error path (status 1), not by
    // a SIGPIPE on the dead connection.
    signal(SIGPIPE, SIG_IGN);
    takeStopSignals(app, stoppedBySignal);
    // 9.
    bool usable = setUpDisplay(gTopLevel);
    // 10.
    registerDrapeWcNames(app);
    XmpRegisterAll(app);
    // 11.
    if (!drapeBatch) drapeUsingShm = drapeShmPixmaps = isSharedMemoryUsable(s.useSharedMemory != 0);
    else isSharedMemoryUsable(false);
    setImageMemoryMessage(drapeMessage(41));
    setSharedImageFailureHook(drapeSharedImageFailed);
    createSharedImage();
    drapeUsingShm = shmActive;
    if (shmActive) registerSignalCleanupSegment(offscreenImage.segment.shmid);
    // 12.
    if (WcWidgetCreation(gTopLevel) != 0) exitDrapeProgramWith(1);
    // 13.
    initDrapeMainWindow();
    Widget owner = drapeWidget(kWidgetTopLevel) ? drapeWidget(kWidgetTopLevel) : gTopLevel;
    initPrtInterfaceCB(owner, const_cast<char *>("0"), nullptr);
    setPrintInfoLabelsCB(owner, nullptr, nullptr);
    createTipWindow(gTopLevel);
    XtRealizeWidget(gTopLevel);
    XmpAddMwmCloseCallback(gTopLevel, deleteWindowCB, const_cast<char *>("0"));
    XtVaSetValues(gTopLevel, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    setTopLevelIcon();
    updateDrapeWindowTitle(nullptr, 1);
    openXftFontsAndColours();
    setImageBrowseXftResources(drapeNormalFont, drapeSmallFont, drapeXftColours);
    imageBrowse.filterMax = 65000;  // the filter's value range in this program
    imageBrowse.escapeHides = 1;    // Escape closes the browser too (asked for)
    setImageBrowseMessageWidgets(drapeWidget(kWidgetErrorDialog), drapeWidget(kWidgetQuestionDialog),
                                 drapeWidget(kWidgetInformationDialog));
    setSoftwareNamePlib(drapeTitleString().c_str());
    if (gImageFailed) showFatalNotice(drapeMessage(174));
    // 14.
    if (!usable) showFatalNotice("Sorry, this program works only in graphics modes with 16, 24 or 32 bits per pixel!");
    // 15.
    setImageOffset(0, 0, 0, 0);
    initModeStack();
    setMode(0);
    createRegionGCs();
    texturesInitNoGUI();
    initTexturePanel();
    initRegionDataNoGUI();
    resetRegionEditor();
    initRegionEditor();
    initScrollBarVar();
    initShowImageData();
    initViewModeChoice(drapeWidget(kWidgetViewMode));
    loadPageLogo();
    initUndoStacks();
    initDrapeLoadProgress();
    browseICB(owner, const_cast<char *>("0"), nullptr);
    if (s.browseAgainAtStart) browseICB(owner, const_cast<char *>("34"), nullptr);
    // 16.
    const char *iconPath = getImageIconPath();
    setDrapeIconFolders(std::string(iconPath ? iconPath : "") + "/history", std::string(iconPath ? iconPath : "") + "/texture",
                        std::string(iconPath ? iconPath : "") + "/drape");
    {
        // What saves killed before this start left: the temporary folders
        // of ended processes, and the temporary files in the home, on the
        // desktop, in the data folders and in the recent-file histories.
        const char *home = getenv("HOME");
        const std::string icons = iconPath ? iconPath : "";
        const DrapeFolderCopies &f = drapeFolderCopies();
        qbase::sweepLeftoversAtStart({home ? home : "", drapeDesktopFolder(), f.lastProjects, f.models,
                                      icons.empty() ? "" : icons + "/history", icons.empty() ? "" : icons + "/texture",
                                      icons.empty() ? "" : icons + "/drape"});
        // Files of print jobs whose printing program was killed.
        sweepPrintJobFolder();
    }
    loadApplyPixmap(drapeDisplay.depth == 16 ? 65535 : 16777215);
    if (drapeHideModel) {
        setModelViewCB(owner, const_cast<char *>("0"), nullptr);
        if (Widget t = drapeWidget(kWidgetModelViewToggle)) XmToggleButtonSetState(t, False, False);
    }
    if (drapeBatch) switchOffPrintResolutionTextures();
    // 17.
    if (req.loadType) {
        // What a save killed in the folder of the file named at start left
        // there: a project is often kept outside the data folders, and
        // otherwise only the next save into that folder would take it.
        const std::string &f = req.fileToOpen;
        const size_t slash = f.rfind('/');
        qbase::sweepSaveLeftovers(slash == std::string::npos ? "." : slash == 0 ? "/" : f.substr(0, slash));
        loadDrapeFile(f.c_str(), req.loadType);
    }
    // 18.
    for (int id : {kWidgetSimpleOnly2, kWidgetSimpleOnly1, kWidgetSimpleOnly3})
        if (Widget w = drapeWidget(id)) (s.interfaceSwitch145 == 0 ? XtManageChild : XtUnmanageChild)(w);
    for (int id : {kWidgetBrowserOnly1, kWidgetBrowserOnly2, kWidgetBrowserOnly3})
        if (Widget w = drapeWidget(id)) (s.interfaceSwitch146 == 0 ? XtManageChild : XtUnmanageChild)(w);
    bool on146 = s.interfaceSwitch146 != 0;
    setLabelFromMessage(kWidgetBrowserLabel1, on146 ? 1045 : 1012);
    setLabelFromMessage(kWidgetBrowserLabel2, on146 ? 1080 : 324);
    setLabelFromMessage(kWidgetBrowserLabel3, on146 ? 1015 : 324);
    if (Widget w = drapeWidget(kWidgetInsensitiveAtStart)) XtSetSensitive(w, False);
    // What the start found wrong with the setup file and the recent-file
    // lists (the lists kept aside before anything is recorded in them), and
    // the last session ended by a stop signal with unsaved work: said in the
    // error dialog with each file's name and cause, after what it already
    // says of the file named at start.
    const Widget startError = drapeWidget(kWidgetErrorDialog);
    {
        std::string told = drapeSetupFileWords();
        for (const std::string &folder : {std::string(iconPath ? iconPath : "") + "/history",
                                          std::string(iconPath ? iconPath : "") + "/texture",
                                          std::string(iconPath ? iconPath : "") + "/drape"}) {
            if (!iconPath || !*iconPath) break;
            const std::string words = keepDamagedRecentList(folder.c_str());
            if (words.empty()) continue;
            printf("%s\n", words.c_str());
            told += (told.empty() ? "" : "\n\n") + words;
        }
        const std::string stopNote = takeStopNote(stopNotePath());
        if (!stopNote.empty()) {
            fprintf(stderr, "mantel: %s\n", stopNote.c_str());
            told = stopNote + (told.empty() ? "" : "\n\n") + told;
        }
        if (!told.empty() && startError && !drapeBatch) {
            if (XtIsManaged(startError)) {
                XmString m = nullptr;
                XtVaGetValues(startError, XmNmessageString, &m, nullptr);
                const std::string before = m ? xmStringToText(m, 1) : "";
                if (!before.empty()) told = before + "\n\n" + told;
            }
            showMessageBox(startError, told.c_str());
        }
    }
    // The welcome, also with a file named at start (its text says what to do
    // in either case), but not when the start has something to say in the
    // error dialog (the file named at start, a texture of its project, the
    // setup file, the last session's stop): mended, the welcome stood over
    // the error and hid it until its OK.
    if (!(startError && XtIsManaged(startError)))
        showMessageBox(drapeWidget(kWidgetInformationDialog), drapeMessage(1047));
    fflush(stdout);
    if (drapeStartupDoneHook) drapeStartupDoneHook();
    // 19.
    XtAppMainLoop(app);
    return 0;
}
