// Saving from quillo under Xvfb, along the user's path: quillo starts on a
// weave file with "PATH_FABRIC=" naming a folder; F2 shows the weave, Space
// inverts it; the window manager's close asks, and "Save" writes the fabric
// under the folder's default name and ends the program. Started again on
// that file, the editor shows the inverted weave. File > Save fabric as...
// into a name that exists asks first: Cancel keeps the file, OK replaces it
// and the fabric's remembered name follows. quillo runs in a child process
// and answers through a command file.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <X11/Xlib.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>

#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

extern uint8_t fabricModified;

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;
std::string startFile;

// Messages 195 (the default name), 655 and 158 as the program shows them.
const std::string kDefaultName = "noname";
const std::string kCloseQuestion = "The fabric has been changed. Save it before closing?";
const std::string kOverwrite = "exists already. Overwrite it?";

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

Window shellWindow(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w && XtIsRealized(w) ? XtWindow(w) : 0;
}

std::string boxText(Widget box) {
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    if (!s) return {};
    char *text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL));
    XmStringFree(s);
    if (!text) return {};
    std::string out = text;
    XtFree(text);
    for (char &c : out)
        if (c == '\n') c = '|';
    return out;
}

void writeReport() {
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "mainwindow " << shellWindow(slot(kSlotMainWindow)) << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "editor " << geometryOf(slot(156)) << "\n";
    out << "editorshown " << isWidgetViewable(slot(156)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    out << "dialogtext " << geometryOf(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    for (auto [name, n] : {std::pair{"question", kSlotQuestionDialog}, std::pair{"warning", kSlotWarningDialog},
                           std::pair{"error", kSlotErrorDialog}}) {
        Widget q = slot(n);
        out << name << " " << (q && XtIsManaged(q)) << "\n";
        if (!q) continue;
        out << name << "text " << boxText(q) << "\n";
        out << name << "ok " << geometryOf(XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON)) << "\n";
        out << name << "cancel " << geometryOf(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON)) << "\n";
    }
    out << "ends " << weaveState.ends << "\npicks " << weaveState.picks << "\n";
    std::string cells;
    for (int y = 0; y < weaveState.picks && y < 64; ++y) {
        for (int x = 0; x < weaveState.ends && x < 64; ++x)
            cells += weaveState.weave.bits && getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        cells += '/';
    }
    out << "cells " << cells << "\n";
    out << "fabricpath " << (setupPath(SK_PATH_FABRIC) ? setupPath(SK_PATH_FABRIC) : "") << "\n";
    out << "modified " << int(fabricModified) << "\n";
    out << "savemenu " << isWidgetViewable(XtNameToWidget(topLevel, "*saveMenu")) << "\n";
    out << "helpmenu " << isWidgetViewable(XtNameToWidget(topLevel, "*helpMenu")) << "\n";
    out << "filemenu " << isWidgetViewable(XtNameToWidget(topLevel, "*fileMenu")) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    // Without a window manager the main window comes back to the top here.
    if (command == "raisemain")
        if (Window w = shellWindow(slot(kSlotMainWindow))) XRaiseWindow(XtDisplay(topLevel), w);
    // File > Save fabric, its entry's own callbacks.
    if (command == "savefabric")
        if (Widget w = XtNameToWidget(topLevel, "*saveFabricEntry")) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

template <typename Pred>
Report waitFor(Pred done) {
    return qdriver::waitFor(workDir, done);
}

// quillo on `file` ("quillo FILE -nosplash"), its first report awaited.
pid_t startQuillo(const qtest::TempDir &home, const std::string &file) {
    unlink((workDir + "/report").c_str());
    startFile = file;
    return qdriver::runQuillo(home, file, started);
}

// The exit status of the child, or -1 when it did not end within 10 s.
int waitForExit(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What a window manager sends when the user closes a window.
void closeWindow(const std::string &window) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(std::stoul(window));
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
}

// 5 ends, 3 picks, an irregular pattern, and the same inverted.
const char kRows[3] = {char(0xa8), char(0x48), char(0x30)};
const char *const kCells = "10101/01001/00110/";
const char *const kInverted = "01010/10110/11001/";

std::string weaveText() { return "#BINDING\n#DIM=5 3\n#BFNAME=irregular\n#BATMAP=\n" + std::string(kRows, 3) + "#END\n"; }

// F2 over the main window shows the editor.
Report showEditor() {
    Report r = ask("raisemain");
    clickOn(r["main"]);
    keys({"F2"});
    return waitFor([](Report &x) { return x["editorshown"] == "1"; });
}

// File > (entry n of the File menu) with the keyboard, the name typed over
// the dialog's preset one, OK with Return.
void fileMenuDialog(int downs, const std::string &path) {
    Report r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return"});
    for (int i = 0; i < downs; ++i) keys({"Down"});
    keys({"Return"});
    Report d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    d = ask();
    clickOn(d["dialogtext"]);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    // The click may land inside the preset name: clear after it too.
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", path});
    keys({"Return"});
}

}  // namespace

TEST(SaveGui, CloseSavesTheFabricAndSaveAsAsksFirst) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string weave = files.file("irregular.bnd");
    qtest::writeFile(weave, weaveText());
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + files.path() + "\n#END\n");
    const std::string saved = files.file(kDefaultName);

    // Started on the weave: the fabric's name is the folder's default name.
    pid_t pid = startQuillo(home, weave);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    r = waitFor([](Report &x) { return x["ends"] == "5"; });
    EXPECT_EQ(r["cells"], kCells);
    EXPECT_EQ(r["fabricpath"], saved);
    // F2, then Space over the editor inverts the weave.
    r = showEditor();
    ASSERT_EQ(r["editorshown"], "1");
    clickOn(r["editor"]);
    keys({"space"});
    r = waitFor([](Report &x) { return x["cells"] == kInverted; });
    EXPECT_EQ(r["cells"], kInverted);
    EXPECT_EQ(r["modified"], "1");
    screenshot("quillo_save_inverted.png");
    // Closing the main window asks; "Save" writes the fabric and ends.
    closeWindow(r["mainwindow"]);
    r = waitFor([](Report &x) { return x["warning"] == "1"; });
    ASSERT_EQ(r["warning"], "1");
    EXPECT_EQ(r["warningtext"], kCloseQuestion);
    screenshot("quillo_save_close_question.png");
    clickOn(r["warningok"]);
    EXPECT_EQ(waitForExit(pid), 0);
    const std::string first = qtest::readText(saved);
    EXPECT_EQ(first.rfind("# Fabric\n", 0), 0u) << first.substr(0, 80);
    const std::string firstOut = qtest::readText(home.file("out"));

    // Started again on the saved fabric: the editor shows the inverted weave.
    pid = startQuillo(home, saved);
    r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start again";
    r = waitFor([](Report &x) { return x["cells"] == kInverted; });
    EXPECT_EQ(r["cells"], kInverted);
    EXPECT_EQ(r["fabricpath"], saved);
    r = showEditor();
    EXPECT_EQ(r["editorshown"], "1");
    screenshot("quillo_save_reloaded.png");

    // File > Save fabric as... (after the open entries and the Open cascade)
    // into a name that exists: the question with the name; Cancel keeps the
    // file, OK replaces it.
    const std::string other = files.file("other.qlf");
    qtest::writeFile(other, "old fabric\n");
    fileMenuDialog(4, other);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    // The name, then the question on its own line.
    EXPECT_EQ(r["questiontext"].rfind(other, 0), 0u) << r["questiontext"];
    EXPECT_NE(r["questiontext"].find(kOverwrite), std::string::npos) << r["questiontext"];
    screenshot("quillo_save_as_question.png");
    clickOn(r["questioncancel"]);
    r = waitFor([](Report &x) { return x["question"] == "0"; });
    EXPECT_EQ(qtest::readText(other), "old fabric\n");
    EXPECT_EQ(r["fabricpath"], saved);
    fileMenuDialog(4, other);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questionok"]);
    r = waitFor([](Report &x) { return x["question"] == "0"; });
    const std::string replaced = qtest::readText(other);
    EXPECT_EQ(replaced.rfind("# Fabric\n", 0), 0u) << replaced.substr(0, 80);
    // Saving again writes under the new name.
    EXPECT_EQ(r["fabricpath"], other);
    EXPECT_EQ(r["error"], "0");
    stop(pid);
    const std::string secondOut = qtest::readText(home.file("out"));
    EXPECT_EQ(secondOut.find("uninitialised widget 352\n"), std::string::npos);

    // A save at close that fails (its folder is gone) shows the error and
    // keeps the program with its changes.
    const std::string gone = files.path() + "/gone/sub";
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + gone + "\n#END\n");
    pid = startQuillo(home, weave);
    r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start the third time";
    r = waitFor([](Report &x) { return x["ends"] == "5"; });
    r = showEditor();
    clickOn(r["editor"]);
    keys({"space"});
    r = waitFor([](Report &x) { return x["cells"] == kInverted; });
    closeWindow(r["mainwindow"]);
    r = waitFor([](Report &x) { return x["warning"] == "1"; });
    ASSERT_EQ(r["warning"], "1");
    clickOn(r["warningok"]);
    r = waitFor([](Report &x) { return x["error"] == "1"; });
    EXPECT_EQ(r["error"], "1");
    EXPECT_EQ(r["cells"], kInverted);
    EXPECT_EQ(r["modified"], "1");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "quillo ended after a failed save";
    screenshot("quillo_save_close_failed.png");
    stop(pid);

    // The save entries fill no widget slot: no new unfilled slots.
    EXPECT_EQ(firstOut.find("uninitialised widget 353\n"), std::string::npos);
    EXPECT_EQ(firstOut.find("uninitialised widget 352\n"), std::string::npos);
}

// The names in a folder that begin with `prefix`.
std::vector<std::string> namesStartingWith(const std::string &folder, const std::string &prefix) {
    std::vector<std::string> out;
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

// File > Save fabric killed at random moments of the save (of a large
// weave): the fabric file is always a whole version; what the killed
// saves left beside it and in the temporary folder goes at the next start.
TEST(SaveGui, AKilledSaveKeepsTheFabricWholeAndTheNextStartSweeps) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    // 1200 x 1200, irregular: a save that takes a while.
    std::string bits;
    uint32_t v = 2463534242u;
    for (int y = 0; y < 1200; ++y)
        for (int b = 0; b < 150; ++b) {
            v ^= v << 13, v ^= v >> 17, v ^= v << 5;
            bits += char(v);
        }
    const std::string weave = files.file("large.bnd");
    qtest::writeFile(weave, "#BINDING\n#DIM=1200 1200\n#BFNAME=large\n#BATMAP=\n" + bits + "#END\n");
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + files.path() + "\n#END\n");
    const std::string saved = files.file(kDefaultName);

    // The first save, whole: the version every later one must be.
    pid_t pid = startQuillo(home, weave);
    ASSERT_FALSE(qdriver::firstReport(workDir)["number"].empty()) << "quillo did not start";
    Report r = waitFor([](Report &x) { return x["ends"] == "1200"; });
    ASSERT_EQ(r["ends"], "1200");
    const auto t0 = std::chrono::steady_clock::now();
    ask("savefabric");
    const int saveMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    // A whole fabric file: its head and its last lines (a save's random
    // yarn colours make each version differ).
    const auto whole = [](const std::string &t) {
        const std::string tail = "#END\n#\n";
        return t.rfind("# Fabric\n", 0) == 0 && t.size() > 100000 && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
    };
    ASSERT_TRUE(whole(qtest::readText(saved))) << qtest::readText(saved).size();
    stop(pid);

    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 pick(seed);
    std::vector<pid_t> killed;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i));
        pid = startQuillo(home, saved);
        ASSERT_FALSE(qdriver::firstReport(workDir)["number"].empty()) << "quillo did not start again";
        r = waitFor([](Report &x) { return x["ends"] == "1200"; });
        ASSERT_EQ(r["ends"], "1200");
        // The command, then the kill: while the save runs or around it.
        qtest::writeFile(workDir + "/command.new", "savefabric\n");
        rename((workDir + "/command.new").c_str(), (workDir + "/command").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, saveMs + 40)(pick)));
        stop(pid);
        killed.push_back(pid);
        EXPECT_TRUE(whole(qtest::readText(saved))) << "the fabric file is not whole: " << qtest::readText(saved).size();
    }
    // The next start removes what the killed saves left.
    pid = startQuillo(home, saved);
    ASSERT_FALSE(qdriver::firstReport(workDir)["number"].empty()) << "quillo did not start the last time";
    r = waitFor([](Report &x) { return x["ends"] == "1200"; });
    EXPECT_EQ(namesStartingWith(files.path(), "." + kDefaultName + ".part"), std::vector<std::string>{});
    for (pid_t k : killed)
        EXPECT_EQ(namesStartingWith("/tmp", "velmor-" + std::to_string(k) + "-"), std::vector<std::string>{});
    EXPECT_TRUE(whole(qtest::readText(saved)));
    stop(pid);
}

// File > Save > TECH file... with the keyboard: the file dialog opens in the
// folder of the TECH files and OK writes the fabric as a TECH file.
TEST(SaveGui, TechFileFromTheSaveCascade) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string weave = files.file("irregular.bnd");
    qtest::writeFile(weave, weaveText());
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + files.path() + "\n#PATH_WARP=" + files.path() +
                                               "/old.tech\n#END\n");
    pid_t pid = startQuillo(home, weave);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    r = waitFor([](Report &x) { return x["ends"] == "5"; });
    r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    // The Save cascade is the seventh entry of the File menu; its fifth entry
    // is the TECH file.
    keys({"F10", "Return"});
    r = waitFor([](Report &x) { return x["filemenu"] == "1"; });
    ASSERT_EQ(r["filemenu"], "1");
    for (int i = 0; i < 6; ++i) keys({"Down"});
    keys({"Right"});
    r = waitFor([](Report &x) { return x["savemenu"] == "1"; });
    ASSERT_EQ(r["savemenu"], "1");
    for (int i = 0; i < 4; ++i) keys({"Down"});
    screenshot("quillo_save_tech_menu.png");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    r = ask();
    const std::string tech = files.file("plain.tech");
    clickOn(r["dialogtext"]);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    // The click may land inside the preset name: clear after it too.
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", tech});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["dialog"] == "0"; });
    for (int i = 0; i < 50 && qtest::readText(tech).empty(); ++i) std::this_thread::sleep_for(100ms);
    const std::string text = qtest::readText(tech);
    EXPECT_EQ(text.rfind("# Fabric\nTECH\n#\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("#BINDING\n"), std::string::npos);
    EXPECT_EQ(r["error"], "0") << r["errortext"];
    stop(pid);
}

// Help > Copy for support with the keyboard (F10, Left, Return, Return): the
// fabric is saved and a compressed copy lands on the Desktop under its name,
// a name no shell ever sees; without a Desktop folder the error says so.
TEST(SaveGui, CopyForSupportFromTheHelpMenu) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string name = "a\"b $(touch x) `touch y`.qlf";
    const std::string fabric = files.file(name);
    qtest::writeFile(fabric, "# Fabric\n#\n#\n100 120\n#\n#Y_DEF=A\n#Y_NAME=Wool\n#Y_END\n# osnova\n0\n#\n-1\n5A\n#\n1\n3a\n" +
                                 weaveText());
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + fabric + "\n#END\n");
    const std::string desktop = home.path() + "/Desktop";
    ASSERT_EQ(mkdir(desktop.c_str(), 0755), 0);
    auto helpFirstEntry = [] {
        Report r = ask("raisemain");
        std::this_thread::sleep_for(200ms);
        clickOn(r["main"]);
        keys({"F10", "Left", "Return"});
        r = waitFor([](Report &x) { return x["helpmenu"] == "1"; });
        ASSERT_EQ(r["helpmenu"], "1");
        screenshot("quillo_help_menu.png");
        keys({"Return"});
    };
    pid_t pid = startQuillo(home, fabric);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    r = waitFor([](Report &x) { return x["ends"] == "5"; });
    ASSERT_EQ(r["fabricpath"], fabric);
    helpFirstEntry();
    const std::string copy = desktop + "/" + name + ".gz";
    for (int i = 0; i < 100 && access(copy.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    std::string out, listing;
    ASSERT_EQ(qtest::run({"gzip", "-dc", copy}, &out), 0);
    const std::string saved = qtest::readText(fabric);
    EXPECT_EQ(saved.rfind("# Fabric\n", 0), 0u);
    EXPECT_EQ(out, saved);
    qtest::run({"ls", "-A", desktop}, &listing);
    EXPECT_EQ(listing, name + ".gz\n");
    r = ask();
    EXPECT_EQ(r["error"], "0");
    // Without the Desktop folder: the error dialog with the destination.
    ASSERT_EQ(qtest::run({"rm", "-r", desktop}), 0);
    helpFirstEntry();
    r = waitFor([](Report &x) { return x["error"] == "1"; });
    ASSERT_EQ(r["error"], "1");
    EXPECT_EQ(r["errortext"].rfind("The file cannot be written", 0), 0u) << r["errortext"];
    EXPECT_NE(r["errortext"].find(desktop + "/" + name), std::string::npos) << r["errortext"];
    screenshot("quillo_support_copy_error.png");
    stop(pid);
    const std::string log = qtest::readText(home.file("out"));
    EXPECT_EQ(log.find("uninitialised widget 346\n"), std::string::npos);
    EXPECT_NE(access((files.path() + "/x").c_str(), F_OK), 0);
    EXPECT_NE(access((home.path() + "/x").c_str(), F_OK), 0);
}
