// quillo started as a new user starts it: a fresh home folder with no setup
// file and no Desktop, no window manager, a 1600 x 1200 screen, once as the
// super-user and once as an ordinary user (the child drops to "nobody").
// The walk saves the setup, opens the file dialogs, saves the fabric as
// fab1 and prints its page, the draft pages, the colour list and the design
// cells (each to a file of its own, the fabric's page asked about before it
// is replaced), and opens damaged files through the File menu; each answer
// is checked in the message dialogs' texts and on disk. A second start names
// a file that does not exist on the command line. A third, in a home with
// accents, opens WIF drafts, saves the fabric, a picture and a design: the
// file dialog's layout, File > Recent > Fabrics and the titles at each step.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "jacquard/design_image.h"
#include "simulation/print/print_job.h"
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath, dataDir;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(const char *name) {
    Widget w = named(name);
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool shown(int n) { return slot(n) && XtIsManaged(slot(n)); }

std::string unparse(XmString s) {
    std::string out;
    XmStringContext context;
    if (!s || !XmStringInitContext(&context, s)) return out;
    unsigned int length = 0;
    XtPointer value = nullptr;
    XmStringComponentType type;
    while ((type = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END) {
        if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
            out.append(static_cast<char *>(value), length);
        // One report line: line ends as '|'.
        if (type == XmSTRING_COMPONENT_SEPARATOR) out += '|';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return out;
}

// The text of message dialog n while it is shown, else "-".
std::string dialogText(int n) {
    if (!shown(n)) return "-";
    XmString s = nullptr;
    XtVaGetValues(slot(n), XmNmessageString, &s, nullptr);
    std::string text = unparse(s);
    XmStringFree(s);
    return text;
}

// The screen beside the other screenshots (the super-user's run only: the
// folder is not the ordinary user's).
void screenshot(const char *name) {
    if (geteuid() != 0) return;
    XSync(XtDisplay(topLevel), False);
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + name});
}

void closeDialogs() {
    for (int n : {kSlotErrorDialog, kSlotQuestionDialog, kSlotInformationDialog})
        if (shown(n)) XtUnmanageChild(slot(n));
    if (shown(352)) XtUnmanageChild(slot(352));
    pump(150ms);
}

// The file dialog as a menu entry leaves it: its folder and proposed name.
std::string fileDialogStart(const char *entry) {
    press(entry);
    pumpUntil([] { return shown(352); }, 3000ms);
    Widget fsb = slot(352);
    XmString dir = nullptr;
    XtVaGetValues(fsb, XmNdirectory, &dir, nullptr);
    std::string folder = unparse(dir);
    XmStringFree(dir);
    char *text = XmTextFieldGetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
    std::string name = text ? text : "";
    XtFree(text);
    closeDialogs();
    return folder + " " + name;
}

// The dialog of `entry` answered with OK on `path`, as its OK button does.
void chooseFile(const char *entry, const std::string &path) {
    press(entry);
    pumpUntil([] { return shown(352); }, 3000ms);
    Widget fsb = slot(352);
    XmTextFieldSetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT), const_cast<char *>(path.c_str()));
    XmFileSelectionBoxCallbackStruct cbs{};
    cbs.reason = XmCR_OK;
    cbs.value = XmStringCreateLocalized(const_cast<char *>(path.c_str()));
    cbs.length = XmStringLength(cbs.value);
    XtCallCallbacks(fsb, XmNokCallback, &cbs);
    XmStringFree(cbs.value);
    pump(300ms);
}

// The labels of the managed buttons of message box `box`, "|" between them.
std::string buttonLabels(Widget box) {
    std::string out;
    for (unsigned char child : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON}) {
        Widget b = XmMessageBoxGetChild(box, child);
        if (!b || !XtIsManaged(b)) continue;
        XmString s = nullptr;
        XtVaGetValues(b, XmNlabelString, &s, nullptr);
        out += (out.empty() ? "" : "|") + unparse(s);
        XmStringFree(s);
    }
    return out;
}

// The answer of one print: the information or error text, and the size of
// the file the information names (kept beside it under `keep`; left in
// place when `keep` is empty).
std::string printAnswer(const char *entry, const std::string &keep) {
    closeDialogs();
    press(entry);
    pumpUntil([] { return shown(kSlotInformationDialog) || shown(kSlotErrorDialog) || shown(kSlotQuestionDialog); });
    if (shown(kSlotQuestionDialog)) {
        const std::string question = "question " + dialogText(kSlotQuestionDialog) + " buttons " +
                                     buttonLabels(slot(kSlotQuestionDialog));
        closeDialogs();
        return question;
    }
    std::string answer = "info " + dialogText(kSlotInformationDialog) + " error " + dialogText(kSlotErrorDialog);
    if (std::string(entry) == "printKind1") screenshot("quillo_new_user_printed.png");
    const std::string info = dialogText(kSlotInformationDialog);
    const size_t bar = info.find('|');
    if (bar != std::string::npos) {
        const std::string file = info.substr(bar + 1);
        struct stat st;
        answer += " size " + std::to_string(stat(file.c_str(), &st) == 0 ? long(st.st_size) : -1L);
        if (!keep.empty()) std::rename(file.c_str(), keep.c_str());  // the next page asks nothing
    }
    closeDialogs();
    return answer;
}

void walkAsNewUser() {
    std::ofstream out(reportPath);
    pump(800ms);
    closeDialogs();
    const std::string data = std::string(getenv("HOME")) + "/velmor/data";

    // 1. The setup's Save button.
    press("setupSave");
    pumpUntil([] { return shown(kSlotErrorDialog); }, 1500ms);
    out << "setupsave " << dialogText(kSlotErrorDialog) << "\n";
    screenshot("quillo_new_user_setup_save.png");
    closeDialogs();

    // 3. Each file dialog in the folder of its kind.
    out << "dialogweave " << fileDialogStart("openWeaveEntry") << "\n";
    out << "dialogfabric " << fileDialogStart("openFabricEntry") << "\n";
    out << "dialogdesign " << fileDialogStart("openDesignImage") << "\n";

    // 2. The fabric saved as fab1, then its pages printed.
    chooseFile("saveFabricAsEntry", data + "/fabrics/fab1");
    closeDialogs();
    out << "fabricpath " << setupPath(SK_PATH_FABRIC) << "\n";
    // The fabric's page stays on the Desktop: the draft beside it is a
    // file of its own; the fabric printed again asks first, with OK and
    // Cancel, and OK writes it.
    out << "print0 " << printAnswer("printKind0", "") << "\n";
    out << "print1kept " << printAnswer("printKind1", "") << "\n";
    out << "print0again " << printAnswer("printKind0", "") << "\n";
    press("printKind0");
    pumpUntil([] { return shown(kSlotQuestionDialog); }, 3000ms);
    if (Widget ok = XmMessageBoxGetChild(slot(kSlotQuestionDialog), XmDIALOG_OK_BUTTON))
        XtCallCallbacks(ok, XmNactivateCallback, nullptr);
    pumpUntil([] { return shown(kSlotInformationDialog) || shown(kSlotErrorDialog); });
    out << "print0overwritten " << dialogText(kSlotInformationDialog) << "\n";
    closeDialogs();
    const std::string desktop = std::string(getenv("HOME")) + "/Desktop/";
    std::rename((desktop + "fab1.jpg").c_str(), (dataDir + "/fabric.jpg").c_str());
    std::rename((desktop + "fab1_draft.jpg").c_str(), (dataDir + "/draft first.jpg").c_str());
    out << "print1 " << printAnswer("printKind1", dataDir + "/draft.jpg") << "\n";
    out << "print27 " << printAnswer("printKind27", dataDir + "/threading.jpg") << "\n";
    out << "print2 " << printAnswer("printKind2", dataDir + "/colours.jpg") << "\n";
    // Design cells: refused without a design image, printed with one.
    out << "print46none " << printAnswer("printKind46", dataDir + "/none.jpg") << "\n";
    chooseFile("openDesignImage", dataDir + "/design.png");
    pumpUntil([] { return !loadInProgress; });
    closeDialogs();
    out << "print46 " << printAnswer("printKind46", dataDir + "/cells.jpg") << "\n";

    // 10. Damaged files through the File menu.
    auto opened = [&](const char *entry, const std::string &path) {
        closeDialogs();
        chooseFile(entry, path);
        pumpUntil([] { return !loadInProgress && shown(kSlotErrorDialog); }, 3000ms);
        std::string text = dialogText(kSlotErrorDialog);
        if (std::string(entry) == "openWeaveEntry") screenshot("quillo_new_user_damaged_wif.png");
        closeDialogs();
        return text;
    };
    out << "wiftieup " << opened("openWeaveEntry", dataDir + "/missing tieup.wif") << "\n";
    out << "wiftreadles " << opened("openWeaveEntry", dataDir + "/too many treadles in treadline.wif") << "\n";
    out << "wifcolour " << opened("openWeaveEntry", dataDir + "/weft_color too big.wif") << "\n";
    out << "emptypng " << opened("openDesignImage", dataDir + "/empty.png") << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// The title of the shell of slot `n`'s window.
std::string shellTitle(int n) {
    Widget w = slot(n);
    while (w && !XtIsShell(w)) w = XtParent(w);
    char *title = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &title, nullptr);
    return title ? title : "";
}

// The entries of File > Recent > Fabrics as the menu shows them when it is
// posted, "|" between them.
std::string recentFabrics() {
    if (Widget cascade = named("recentKind0")) XtCallCallbacks(cascade, XmNcascadingCallback, nullptr);
    std::string out;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(named("recentKind0Menu"), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        if (!XmIsPushButton(kids[i]) || !XtIsManaged(kids[i])) continue;
        // The name without its folder and without the date that follows it.
        std::string label = widgetLabelText(kids[i]);
        label = label.substr(0, label.find('\n'));
        label = std::regex_replace(label.substr(label.rfind('/') + 1), std::regex(" [0-9]+\\.[^ ]+ [0-9:]+$"), "");
        out += (out.empty() ? "" : "|") + label;
    }
    return out;
}

// The file dialog as `entry` opens it: its window's width and the folder
// list's entries that do not show whole (wider than the list), "|" between
// them ("-" when every one shows whole).
std::string fileDialogLayout(const char *entry) {
    press(entry);
    pumpUntil([] { return shown(352); }, 3000ms);
    pump(300ms);
    Widget fsb = slot(352), list = XmFileSelectionBoxGetChild(fsb, XmDIALOG_DIR_LIST);
    XmStringTable items = nullptr;
    int count = 0;
    XmRenderTable fonts = nullptr;
    Dimension listWidth = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, XmNrenderTable, &fonts, XmNwidth, &listWidth, nullptr);
    std::string cut;
    for (int i = 0; i < count; ++i)
        if (XmStringWidth(fonts, items[i]) + 8 > listWidth) cut += (cut.empty() ? "" : "|") + unparse(items[i]);
    Dimension width = 0;
    XtVaGetValues(XtParent(fsb), XmNwidth, &width, nullptr);
    const std::string layout = std::to_string(width) + " " + (cut.empty() ? "-" : cut);
    if (std::string(entry) == "saveWeaveAsEntry") screenshot("quillo_new_user_file_dialog.png");
    closeDialogs();
    return layout;
}

// A new user's first files: three WIF drafts opened as fabrics, the
// fabric saved under a name of its own and saved again; File > Recent >
// Fabrics and the weave editor's title at each step.
void walkFirstFiles() {
    std::ofstream out(reportPath);
    pump(800ms);
    closeDialogs();
    const std::string fabrics = std::string(getenv("HOME")) + "/velmor/data/fabrics";
    out << "recentnone " << recentFabrics() << "\n";
    // The file dialog keeps its width from open to open, and its folder
    // list shows each folder whole.
    int opened = 0;
    for (const char *entry : {"openFabricEntry", "openDesignImage", "saveWeaveAsEntry", "openFabricEntry"})
        out << "dialog" << ++opened << " " << fileDialogLayout(entry) << "\n";
    for (const char *name : {"two color liftplan", "many color single treadles", "multi-byte liftplan"}) {
        closeDialogs();
        chooseFile("openFabricEntry", dataDir + "/" + name + ".wif");
        pumpUntil([] { return !loadInProgress; });
        closeDialogs();
    }
    out << "recentopened " << recentFabrics() << "\n";
    out << "titleopened " << shellTitle(kSlotWeaveArea) << "\n";
    chooseFile("saveFabricAsEntry", fabrics + "/Stoff é");
    closeDialogs();
    out << "recentsavedas " << recentFabrics() << "\n";
    out << "titlesavedas " << shellTitle(kSlotWeaveArea) << "\n";
    out << "saveweaveas " << fileDialogStart("saveWeaveAsEntry") << "\n";
    press("saveFabricEntry");
    pump(300ms);
    closeDialogs();
    out << "recentsaved " << recentFabrics() << "\n";
    // A picture under a draft's name becomes the weave (a message says so)
    // and the title names it; undone, the weave before it comes back with
    // its name.
    chooseFile("openFabricEntry", dataDir + "/photo_renamed.wif");
    pumpUntil([] { return !loadInProgress; });
    closeDialogs();
    out << "titlefailed " << shellTitle(kSlotWeaveArea) << "\n";
    press("editUndo");
    pump(300ms);
    out << "titleundone " << shellTitle(kSlotWeaveArea) << "\n";
    // A design opened and converted: the jacquard window and the weave
    // editor name it, and Save weave as offers its name.
    chooseFile("openDesignImage", dataDir + "/Muster é.png");
    pumpUntil([] { return !loadInProgress; });
    closeDialogs();
    out << "titledesign " << shellTitle(kSlotJacquardWindow) << "\n";
    // A weave for each colour of the design, then the conversion.
    for (int colour = 0; colour < designImage.designColorCount; ++colour) {
        designImage.currentColor = colour;
        loadFileByType((dataDir + "/board.bmp").c_str(), kLoadJacquardWeave);
    }
    pump(300ms);
    press("convertDesignEntry");
    pump(1500ms);
    closeDialogs();
    out << "titleconverted " << shellTitle(kSlotWeaveArea) << "\n";
    out << "saveweaveasconverted " << fileDialogStart("saveWeaveAsEntry") << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

void walkNamedFileMissing() {
    std::ofstream out(reportPath);
    pumpUntil([] { return shown(kSlotErrorDialog); }, 3000ms);
    out << "startup " << dialogText(kSlotErrorDialog) << "\n";
    out << "fabricpath " << setupPath(SK_PATH_FABRIC) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/quillo_named_file_missing.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

// The file dialog as `entry` opens it: the name it proposes and the file
// list's chosen entries, " / " between them ("-" none chosen).
std::string proposedAndChosen(const char *entry) {
    press(entry);
    pumpUntil([] { return shown(352); }, 3000ms);
    Widget fsb = slot(352);
    char *text = XmTextFieldGetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
    std::string out = text ? text : "";
    XtFree(text);
    XmStringTable chosen = nullptr;
    int count = 0;
    XtVaGetValues(XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST), XmNselectedItems, &chosen, XmNselectedItemCount, &count,
                  nullptr);
    out += " /";
    for (int i = 0; i < count; ++i) out += " " + unparse(chosen[i]);
    if (count == 0) out += " -";
    closeDialogs();
    return out;
}

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The fabric saved as "tissu_é" beside another file of a like name: the
// save and open dialogs' proposals; then, with a design image opened, the
// fabric printed twice with the weave editor and the jacquard window open,
// the second print replacing the page. The information box of each and whether it stays past the
// setting that closes passing notices, and the two windows after.
void walkPrintTwice() {
    std::ofstream out(reportPath);
    pump(800ms);
    closeDialogs();
    const std::string fabrics = std::string(getenv("HOME")) + "/velmor/data/fabrics";
    qtest::writeFile(fabrics + "/tissu_é1.png", "not a fabric");
    chooseFile("saveFabricAsEntry", fabrics + "/tissu_é");
    closeDialogs();
    out << "saved " << setupPath(SK_PATH_FABRIC) << "\n";
    out << "saveas " << proposedAndChosen("saveFabricAsEntry") << "\n";
    out << "open " << proposedAndChosen("openFabricEntry") << "\n";
    // A design image: the jacquard window opens on it (its first opening).
    const std::string design = std::string(getenv("HOME")) + "/dessin.png";
    qtest::run({"cp", qtest::testdataDir() + "/pngsuite/png/basn3p04.png", design});
    chooseFile("openDesignImage", design);
    pumpUntil([] { return !loadInProgress; });
    closeDialogs();
    press("weaveEditorEntry");
    press("jacquardWindowEntry");
    Widget editor = named("weaveEditor"), jacquard = named("window09");
    pumpUntil([&] { return viewable(editor) && viewable(jacquard); }, 5000ms);
    out << "before " << viewable(editor) << viewable(jacquard) << "\n";
    // Passing notices close after a second.
    setSetupInt(SK_CLOSE_INFO_SECONDS, 1);
    for (int i = 0; i < 2; ++i) {
        closeDialogs();
        press("printKind0");
        pumpUntil([] { return shown(kSlotInformationDialog) || shown(kSlotErrorDialog) || shown(kSlotQuestionDialog); });
        if (shown(kSlotQuestionDialog)) {
            if (Widget ok = XmMessageBoxGetChild(slot(kSlotQuestionDialog), XmDIALOG_OK_BUTTON))
                XtCallCallbacks(ok, XmNactivateCallback, nullptr);
            pumpUntil([] { return shown(kSlotInformationDialog) || shown(kSlotErrorDialog); });
        }
        out << "print" << i << " " << dialogText(kSlotInformationDialog) << " error " << dialogText(kSlotErrorDialog)
            << "\n";
        // Longer than the setting: the written file's box is still there.
        pump(2500ms);
        out << "stays" << i << " " << shown(kSlotInformationDialog) << "\n";
        closeDialogs();
        pump(500ms);
        out << "mapped" << i << " " << viewable(editor) << viewable(jacquard) << "\n";
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

struct WalkResult {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> report;
};

// quillo -nosplash (FILE -nosplash with a file) in a child on `server`,
// HOME the fresh folder `home`; as `uid` when it is not 0.
WalkResult runAsNewUser(const qtest::XvfbServer &server, const std::string &home, uid_t uid, gid_t gid,
                 const std::string &file, void (*walk)()) {
    reportPath = home + "/report";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        if (!freopen((home + "/out").c_str(), "w", stdout)) _exit(3);
        if (uid != 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(5);
            setenv("USER", "nobody", 1);
        }
        startupDoneHook = walk;
        std::vector<std::string> words{qtest::runDir() + "/bin/quillo"};
        if (!file.empty()) words.push_back(file);
        words.push_back("-nosplash");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        quilloMain(int(words.size()), argv.data());
        _exit(4);
    }
    WalkResult r;
    waitpid(pid, &r.status, 0);
    r.output = qtest::readText(home + "/out");
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) r.report[key] = value.substr(1);
    return r;
}

bool isFolder(const std::string &p, mode_t *mode = nullptr, uid_t *owner = nullptr) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (mode) *mode = st.st_mode & 07777;
    if (owner) *owner = st.st_uid;
    return true;
}

std::string identify(const std::string &file) {
    std::string out;
    qtest::run({"identify", "-format", "%m %w", file}, &out);
    return out;
}

// The fresh home of one run and the files the walk opens, readable by the
// user the program runs as.
struct NewHome {
    qtest::TempDir home, files;
    NewHome(uid_t uid, gid_t gid) {
        for (const char *name : {"missing tieup.wif", "too many treadles in treadline.wif", "weft_color too big.wif"})
            qtest::run({"cp", qtest::testdataDir() + "/wif/bad_wif/" + name, files.file(name)});
        qtest::run({"cp", qtest::testdataDir() + "/pngsuite/png/basn3p04.png", files.file("design.png")});
        qtest::writeFile(files.file("empty.png"), std::string());
        if (uid != 0) {
            for (const std::string &p : {home.path(), files.path()}) EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
            qtest::run({"chown", "-R", std::to_string(uid) + ":" + std::to_string(gid), files.path()});
        }
    }
};

// The checks of one walk; `root` says who ran it.
void checkWalk(const NewHome &h, const WalkResult &run, bool root, uid_t uid) {
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> r = run.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    const std::string home = h.home.path(), data = home + "/velmor/data";

    // 3. The data folders exist, the user's alone; each dialog starts in
    // the folder of its kind and proposes a name there.
    for (const char *sub : {"", "/fabrics", "/weaves", "/img", "/img/textures", "/colors", "/cards", "/yarns",
                            "/warp pattern", "/html", "/xml", "/drape", "/loom", "/price"}) {
        mode_t mode = 0;
        uid_t owner = 0;
        ASSERT_TRUE(isFolder(data + sub, &mode, &owner)) << data + sub;
        EXPECT_EQ(mode, 0700u) << sub;
        EXPECT_EQ(owner, uid) << sub;
    }
    // No weave named yet: the folder alone, no made-up name.
    EXPECT_EQ(r["dialogweave"], data + "/weaves/ " + data + "/weaves/");
    // No fabric file yet: the open proposes the folder, not a name made up.
    EXPECT_EQ(r["dialogfabric"], data + "/fabrics/ " + data + "/fabrics/");
    EXPECT_EQ(r["dialogdesign"].substr(0, data.size() + 6), data + "/img/ ");

    // 1. The super-user is told at the click; anyone else gets the file.
    if (root) {
        EXPECT_EQ(r["setupsave"], "Running as root, setup not saved");
        EXPECT_NE(access((home + "/.velmor").c_str(), F_OK), 0);
    } else {
        EXPECT_EQ(r["setupsave"], "-");
        struct stat st;
        ASSERT_EQ(stat((home + "/.velmor").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_NE(qtest::readText(home + "/.velmor").find("#END"), std::string::npos);
    }

    // 2. The Desktop is made; each page is written there under the fabric's
    // name, and the message names the file.
    EXPECT_EQ(r["fabricpath"].substr(0, data.size() + 13), data + "/fabrics/fab1");
    mode_t desktopMode = 0;
    EXPECT_TRUE(isFolder(home + "/Desktop", &desktopMode));
    // The fabric's page and its draft's are two files: one never replaces
    // the other; the draft pages, the colour list and the fabric each take
    // the fabric's name with a word for what they are.
    const std::string page = home + "/Desktop/fab1.jpg", draftPage = home + "/Desktop/fab1_draft.jpg";
    const std::pair<const char *, std::string> pages[] = {{"print0", page},
                                                          {"print1kept", draftPage},
                                                          {"print1", draftPage},
                                                          {"print27", draftPage},
                                                          {"print2", home + "/Desktop/fab1_colours.jpg"}};
    for (const auto &[kind, file] : pages) {
        EXPECT_EQ(r[kind].substr(0, r[kind].find(" size ")), "info Written to the file.|" + file + " error -")
            << kind;
        EXPECT_GT(std::atol(r[kind].substr(r[kind].find(" size ") + 6).c_str()), 1000) << kind;
    }
    // Printed again, the fabric asks before it replaces its page: OK or
    // Cancel, nothing of another question's buttons.
    EXPECT_EQ(r["print0again"], "question " + page + "|exists already. Overwrite it? buttons OK|Cancel");
    EXPECT_EQ(r["print0overwritten"], "Written to the file.|" + page);
    for (const char *name : {"fabric", "draft first", "draft", "threading", "colours"})
        EXPECT_EQ(identify(h.files.file(name) + ".jpg").substr(0, 5), "JPEG ") << name;
    // Design cells: the message its printing gives without a design image;
    // with one, the page.
    EXPECT_EQ(r["print46none"], "info - error This kind of file is not supported.");
    EXPECT_EQ(r["print46"].substr(0, r["print46"].find(" size ")),
              "info Written to the file.|" + draftPage + " error -");
    EXPECT_EQ(identify(h.files.file("cells.jpg")).substr(0, 5), "JPEG ");

    // 10. Each damaged file gets the reader's message.
    const std::string faults = "The file has faults; it was read as far as its format allows:|";
    EXPECT_EQ(r["wiftieup"], faults + "Section missing: [TIEUP]|" + h.files.file("missing tieup.wif"));
    EXPECT_EQ(r["wiftreadles"], faults + "Number out of range: [TREADLING] 1=1,6,7|" +
                                    h.files.file("too many treadles in treadline.wif"));
    EXPECT_EQ(r["wifcolour"],
              faults + "Number out of range: [WEFT COLORS] 1=11|" + h.files.file("weft_color too big.wif"));
    EXPECT_EQ(r["emptypng"], "The file cannot be opened or read.|" + h.files.file("empty.png") + ": the file is empty");
}

void start(qtest::XvfbServer &server) { ASSERT_TRUE(server.ok()); }

}  // namespace

TEST(NewUserGui, SavesPrintsDialogsAndBadFilesAsTheSuperUser) {
    if (geteuid() != 0) GTEST_SKIP() << "the super-user's start needs the tests to run as root";
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    start(server);
    NewHome h(0, 0);
    dataDir = h.files.path();
    const WalkResult run = runAsNewUser(server, h.home.path(), 0, 0, "", walkAsNewUser);
    checkWalk(h, run, true, 0);
}

TEST(NewUserGui, SavesPrintsDialogsAndBadFilesAsAnOrdinaryUser) {
    // As root the child drops to "nobody"; otherwise the tests' own user is
    // the ordinary one.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user nobody";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        // The program and its resources must be readable by that user.
        if (access(qtest::runDir().c_str(), R_OK | X_OK) != 0) GTEST_SKIP();
    }
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    start(server);
    NewHome h(uid, gid);
    dataDir = h.files.path();
    const WalkResult run = runAsNewUser(server, h.home.path(), geteuid() == 0 ? uid : 0, gid, "", walkAsNewUser);
    checkWalk(h, run, false, uid);
}

// A new user's first files (their home in a folder with accents): every
// fabric opened or saved is in File > Recent > Fabrics, and the weave
// editor names the weave it shows.
TEST(NewUserGui, FirstFilesInRecentFabricsAndTheWeaveEditorsTitle) {
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    start(server);
    qtest::TempDir base;
    const std::string home = base.file("Mušter dossier é");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    dataDir = base.file("drafts");
    ASSERT_EQ(mkdir(dataDir.c_str(), 0755), 0);
    for (const char *name : {"two color liftplan", "many color single treadles", "multi-byte liftplan"})
        qtest::run({"cp", qtest::testdataDir() + "/wif/desired_basic_wif/" + name + ".wif", dataDir + "/" + name + ".wif"});
    qtest::run({"cp", qtest::testdataDir() + "/pngsuite/png/basn3p04.png", dataDir + "/photo_renamed.wif"});
    qtest::run({"cp", qtest::testdataDir() + "/pngsuite/png/basn3p04.png", dataDir + "/Muster é.png"});
    qtest::run({"convert", "-size", "8x8", "pattern:checkerboard", "-type", "truecolor", "BMP3:" + dataDir + "/board.bmp"});
    const WalkResult run = runAsNewUser(server, home, 0, 0, "", walkFirstFiles);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> r = run.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    // Each folder's name whole in the folder list; the dialog grows for a
    // kind that needs more room (a save's format menu) and never shrinks
    // back from one opening to the next.
    int width = 0;
    for (const char *n : {"1", "2", "3", "4"}) {
        const std::string d = r[std::string("dialog") + n];
        EXPECT_EQ(d.substr(d.find(' ') + 1), "-") << n << ": " << d;
        EXPECT_GE(std::atoi(d.c_str()), width) << n << ": " << d;
        width = std::atoi(d.c_str());
    }
    EXPECT_EQ(r["dialog4"], r["dialog3"]);
    EXPECT_EQ(r["recentnone"], "");
    // Newest first: the drafts opened, then the fabric saved above them
    // (the saved ones above the opened ones); saved again, it stays once.
    EXPECT_EQ(r["recentopened"], "multi-byte liftplan.wif|many color single treadles.wif|two color liftplan.wif");
    EXPECT_EQ(r["recentsavedas"], "Stoff é|" + r["recentopened"]);
    EXPECT_EQ(r["recentsaved"], r["recentsavedas"]);
    // The weave editor names the draft last opened, then the fabric it was
    // saved as; a picture under a draft's name is named as what it is, and
    // its undo brings back the weave with its name.
    EXPECT_EQ(r["titleopened"].rfind("Weave editor: multi-byte liftplan.wif (", 0), 0u) << r["titleopened"];
    EXPECT_EQ(r["titlesavedas"].rfind("Weave editor: Stoff é (", 0), 0u) << r["titlesavedas"];
    EXPECT_EQ(r["titlefailed"].rfind("Weave editor: photo_renamed.wif (32x32", 0), 0u) << r["titlefailed"];
    EXPECT_EQ(r["titleundone"].rfind("Weave editor: Stoff é (641x641", 0), 0u) << r["titleundone"];
    // Save weave as offers the weave's name, not the placeholder.
    const std::string weaves = home + "/velmor/data/weaves/";
    EXPECT_EQ(r["saveweaveas"], weaves + " " + weaves + "Stoff é");
    // The design by its name in the jacquard window; its weave in the
    // editor and in Save weave as.
    EXPECT_EQ(r["titledesign"].rfind("Jacquard design; Muster é.p", 0), 0u) << r["titledesign"];
    EXPECT_EQ(r["titleconverted"].rfind("Weave editor: Muster é.png (", 0), 0u) << r["titleconverted"];
    const std::string converted = r["saveweaveasconverted"];
    EXPECT_EQ(converted.substr(converted.rfind('/') + 1), "Muster é") << converted;
}

// A new user's fabric saved under a name beside a like-named file: the save
// dialog chooses in its list the file it proposes, the open dialog proposes
// that file; printed twice, the page's "written" box stays until closed and
// the weave editor and the jacquard window stay open.
TEST(NewUserGui, SaveAndOpenProposalsAndTwoPrintsOfTheFabric) {
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    start(server);
    qtest::TempDir home;
    const WalkResult run = runAsNewUser(server, home.path(), 0, 0, "", walkPrintTwice);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> r = run.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    const std::string saved = r["saved"];
    ASSERT_EQ(saved.rfind(home.path() + "/velmor/data/fabrics/tissu_é", 0), 0u) << saved;
    const std::string file = saved.substr(saved.rfind('/') + 1);
    // The list chooses the file proposed (by its path or its name), no other.
    for (const char *dialog : {"saveas", "open"}) {
        const std::string d = r[dialog];
        EXPECT_EQ(d.substr(0, d.find(" / ")), saved) << dialog;
        const std::string chosen = d.substr(d.find(" / ") + 3);
        EXPECT_TRUE(chosen == saved || chosen == file) << dialog << ": " << d;
    }
    const std::string page = home.path() + "/Desktop/" + file.substr(0, file.rfind('.')) + ".jpg";
    EXPECT_EQ(r["before"], "11");
    for (const char *i : {"0", "1"}) {
        EXPECT_EQ(r[std::string("print") + i], "Written to the file.|" + page + " error -") << i;
        EXPECT_EQ(r[std::string("stays") + i], "1") << i;
        EXPECT_EQ(r[std::string("mapped") + i], "11") << i;
    }
}

TEST(NewUserGui, AFileNamedOnTheCommandLineThatIsNotThereIsReported) {
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-ac"});
    start(server);
    qtest::TempDir home;
    const std::string missing = home.file("fab1.qlf");
    const WalkResult run = runAsNewUser(server, home.path(), 0, 0, missing, walkNamedFileMissing);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> r = run.report;
    EXPECT_EQ(r["startup"], "Path not found|" + missing + ": " + std::strerror(ENOENT));
    // The default fabric opens all the same.
    EXPECT_EQ(r["fabricpath"], home.path() + "/velmor/data/fabrics/noname");
}
