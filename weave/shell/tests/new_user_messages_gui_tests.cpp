// What a new user reads when a file does not open or a save fails: quillo
// started with a fresh home (no setup file), once as the super-user and once
// as an ordinary user (the child drops to "nobody"); the files lie in a
// folder "Mušter dossier é". Through the File menu's dialogs: an empty WIF,
// one cut short and a WIF renamed to ".txt" opened as weaves, a file the
// user may not read, and the fabric saved into a folder the user may not
// write and under a path through a plain file; the setup saved into a home
// under a plain file and into a setup file that is a full device. Each error
// dialog names the file and the cause.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>

#include "fabric/load_dispatch.h"
#include "shell/setupfile.h"
#include "shell/slots.h"
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath, folder;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(const char *name) {
    if (Widget w = named(name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool shown(int n) { return slot(n) && XtIsManaged(slot(n)); }

// A compound string's text, line ends as '|'.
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
        if (type == XmSTRING_COMPONENT_SEPARATOR) out += '|';
        XtFree(static_cast<char *>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return out;
}

// The text of the error dialog while it is shown, else "-".
std::string errorText() {
    if (!shown(kSlotErrorDialog)) return "-";
    XmString s = nullptr;
    XtVaGetValues(slot(kSlotErrorDialog), XmNmessageString, &s, nullptr);
    std::string text = unparse(s);
    XmStringFree(s);
    return text;
}

void closeDialogs() {
    for (int n : {kSlotErrorDialog, kSlotQuestionDialog, kSlotInformationDialog})
        if (shown(n)) XtUnmanageChild(slot(n));
    if (shown(352)) XtUnmanageChild(slot(352));
    pump(150ms);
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

// The error dialog's text after `entry` on `path` ("-" for none). The
// question whether to save the open fabric first is answered "load without
// saving" (its Cancel button).
std::string answer(const char *entry, const std::string &path, const char *picture = nullptr) {
    closeDialogs();
    chooseFile(entry, path);
    pumpUntil([] { return !loadInProgress && (shown(kSlotErrorDialog) || shown(kSlotQuestionDialog)); }, 3000ms);
    if (shown(kSlotQuestionDialog)) {
        if (Widget no = XmMessageBoxGetChild(slot(kSlotQuestionDialog), XmDIALOG_CANCEL_BUTTON))
            XtCallCallbacks(no, XmNactivateCallback, nullptr);
        pumpUntil([] { return !loadInProgress && shown(kSlotErrorDialog); }, 3000ms);
    }
    const std::string text = errorText();
    if (picture && geteuid() == 0) {
        XSync(XtDisplay(topLevel), False);
        pump(300ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + picture});
    }
    closeDialogs();
    return text;
}

// The setup's Save button with HOME at `home`: the error dialog's text. The
// super-user's refusal is set aside, so that both runs reach the file.
std::string setupSaveAnswer(const std::string &home) {
    closeDialogs();
    const std::string keptHome = getenv("HOME") ? getenv("HOME") : "";
    const auto keptUid = setupWriteLinks.effectiveUid;
    setupWriteLinks.effectiveUid = [] { return 1000u; };
    setenv("HOME", home.c_str(), 1);
    press("setupSave");
    pumpUntil([] { return shown(kSlotErrorDialog); }, 3000ms);
    const std::string text = errorText();
    setenv("HOME", keptHome.c_str(), 1);
    setupWriteLinks.effectiveUid = keptUid;
    closeDialogs();
    return text;
}

void walk() {
    std::ofstream out(reportPath);
    pump(800ms);
    closeDialogs();
    out << "emptywif " << answer("openWeaveEntry", folder + "/empty.wif", "quillo_empty_wif_named.png") << "\n";
    out << "cutwif " << answer("openWeaveEntry", folder + "/cut.wif") << "\n";
    out << "renamedwif " << answer("openWeaveEntry", folder + "/draft.txt") << "\n";
    out << "lockedwif " << answer("openWeaveEntry", folder + "/locked.wif") << "\n";
    out << "emptyfabric " << answer("openFabricEntry", folder + "/empty.wif") << "\n";
    out << "savereadonly " << answer("saveFabricAsEntry", folder + "/read only/fab1", "quillo_save_cause.png") << "\n";
    out << "savethroughfile " << answer("saveFabricAsEntry", folder + "/plain.txt/fab1") << "\n";
    // The setup saved into a home under a plain file (no file can be made
    // there), and over a setup file that is a link to a device of the system
    // (never written through: kept aside, where the folder lets it be).
    out << "setupthroughfile " << setupSaveAnswer(folder + "/plain.txt/home") << "\n";
    out << "setupdevicefull " << setupSaveAnswer(folder + "/full home") << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

struct WalkResult {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> report;
};

// quillo -nosplash in a child on `server`, HOME the fresh folder `home`; as
// `uid` when it is not 0.
WalkResult runAsNewUser(const qtest::XvfbServer &server, const qtest::TempDir &home, uid_t uid, gid_t gid) {
    reportPath = home.file("report");
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(home.file("out").c_str(), "w", stdout)) _exit(3);
        if (uid != 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(5);
            setenv("USER", "nobody", 1);
        }
        umask(022);
        startupDoneHook = walk;
        std::vector<std::string> words{qtest::runDir() + "/bin/quillo", "-nosplash"};
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        quilloMain(int(words.size()), argv.data());
        _exit(4);
    }
    WalkResult r;
    waitpid(pid, &r.status, 0);
    r.output = qtest::readText(home.file("out"));
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) r.report[key] = value.substr(1);
    return r;
}

// The fresh home and the files of the walk, owned by the user who runs it.
struct NewHome {
    qtest::TempDir home, files;
    NewHome(uid_t uid, gid_t gid) {
        folder = files.file("Mušter dossier é");
        mkdir(folder.c_str(), 0755);
        const std::string wif = qtest::readText(qtest::testdataDir() + "/wif/basic_wif/liftplan with defaults.wif");
        EXPECT_FALSE(wif.empty());
        qtest::writeFile(folder + "/empty.wif", std::string());
        qtest::writeFile(folder + "/cut.wif", wif.substr(0, wif.find("[THREADING]") + 16));
        qtest::writeFile(folder + "/draft.txt", wif);
        qtest::writeFile(folder + "/locked.wif", wif);
        qtest::writeFile(folder + "/plain.txt", std::string("words\n"));
        mkdir((folder + "/read only").c_str(), 0755);
        if (uid != 0) {
            for (const std::string &p : {home.path(), files.path()}) EXPECT_EQ(chown(p.c_str(), uid, gid), 0);
            qtest::run({"chown", "-R", std::to_string(uid) + ":" + std::to_string(gid), files.path()});
        }
        chmod((folder + "/locked.wif").c_str(), 0);
        chmod((folder + "/read only").c_str(), 0555);
        // After the change of owner, which would follow the link.
        mkdir((folder + "/full home").c_str(), 0755);
        EXPECT_EQ(symlink("/dev/full", (folder + "/full home/.velmor").c_str()), 0);
    }
};

// What starts and ends a text.
bool startsEnds(const std::string &text, const std::string &start, const std::string &end) {
    return text.size() >= start.size() + end.size() && text.rfind(start, 0) == 0 &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void checkWalk(const WalkResult &run, bool root) {
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> r = run.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    const std::string weave = "The weave image cannot be loaded.|";
    EXPECT_EQ(r["emptywif"], weave + folder + "/empty.wif: the file is empty");
    EXPECT_EQ(r["cutwif"], weave + folder + "/cut.wif: the file ends early");
    EXPECT_EQ(r["renamedwif"], weave + folder +
                                   "/draft.txt: a WIF draft whose name does not end in \".wif\": rename it to open it");
    EXPECT_EQ(r["emptyfabric"], "This file is not of this format. (WIF)|" + folder + "/empty.wif: the file is empty");
    EXPECT_TRUE(startsEnds(r["savethroughfile"], "The file cannot be written|" + folder + "/plain.txt/fab1",
                           std::string(": ") + std::strerror(ENOTDIR)))
        << r["savethroughfile"];
    // The setup: message 143 when its file cannot be made, 146 when writing
    // it fails; the file and the cause after it.
    EXPECT_EQ(r["setupthroughfile"], "The file cannot be written|" + folder + "/plain.txt/home/.velmor: " +
                                         std::strerror(ENOTDIR));
    if (root)
        EXPECT_EQ(r["setupdevicefull"], "-");  // kept aside, a file of its own written
    else  // the folder is not the user's: the link can be neither kept aside nor replaced
        EXPECT_EQ(r["setupdevicefull"],
                  "The file cannot be written|" + folder + "/full home/.velmor: " + std::strerror(EACCES));
    if (root) {
        // The super-user reads and writes them all the same.
        EXPECT_EQ(r["lockedwif"], "-");
        EXPECT_EQ(r["savereadonly"], "-");
    } else {
        EXPECT_EQ(r["lockedwif"], "The file cannot be opened for reading.|" + folder + "/locked.wif: " +
                                      std::strerror(EACCES));
        EXPECT_TRUE(startsEnds(r["savereadonly"], "The file cannot be written|" + folder + "/read only/fab1",
                               std::string(": ") + std::strerror(EACCES)))
            << r["savereadonly"];
    }
}

}  // namespace

TEST(NewUserMessagesGui, FailedOpensAndSavesNameTheFileAndTheCauseAsTheSuperUser) {
    if (geteuid() != 0) GTEST_SKIP() << "the super-user's start needs the tests to run as root";
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-dpi", "96", "-ac"});
    ASSERT_TRUE(server.ok());
    NewHome h(0, 0);
    checkWalk(runAsNewUser(server, h.home, 0, 0), true);
}

TEST(NewUserMessagesGui, FailedOpensAndSavesNameTheFileAndTheCauseAsAnOrdinaryUser) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd *pw = getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user nobody";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        if (access(qtest::runDir().c_str(), R_OK | X_OK) != 0) GTEST_SKIP();
    }
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24", "-dpi", "96", "-ac"});
    ASSERT_TRUE(server.ok());
    NewHome h(uid, gid);
    checkWalk(runAsNewUser(server, h.home, geteuid() == 0 ? uid : 0, gid), false);
}
