// quillo's file dialog when a weave is saved, under Xvfb: a weave file made
// by the test opened with File > Open weave...; the dialog set up for saving
// a weave as the File menu's entry does; the weave format chosen with the
// keyboard (shift+Tab, space, Down, Return: WIF); a name ending in ".wif"
// typed; OK writes the file, which the loader library reads back as the
// weave. Then the new-folder prompt: a folder made, an existing one refused.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include "fabric/save_files.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

void saveCB(Widget w, XtPointer client, XtPointer call);
void setFilePathCB(Widget w, XtPointer client, XtPointer call);

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

std::string fieldText(Widget w) {
    if (!w) return {};
    char *t = XmTextFieldGetString(w);
    std::string out = t ? t : "";
    XtFree(t);
    return out;
}

Widget panelChild(const char *name) {
    Widget extra = slot(353);
    return extra && XtParent(extra) ? XtNameToWidget(XtParent(extra), name) : nullptr;
}

void writeReport() {
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    Widget text = fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr;
    out << "dialogtext " << geometryOf(text) << "\n";
    out << "dialogname " << fieldText(text) << "\n";
    Widget focus = fsb ? XmGetFocusWidget(fsb) : nullptr;
    out << "focus " << (focus ? XtName(focus) : "") << "\n";
    out << "weavemenu " << isWidgetViewable(slot(442)) << "\n";
    out << "colourmenu " << isWidgetViewable(panelChild("colourFormatMenu")) << "\n";
    out << "format " << saveWeaveFormat << "\n";
    XmString pattern = nullptr;
    if (fsb) XtVaGetValues(fsb, XmNpattern, &pattern, nullptr);
    char *patternText = nullptr;
    if (pattern && XmStringGetLtoR(pattern, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &patternText) && patternText) {
        out << "pattern " << patternText << "\n";
        XtFree(patternText);
    }
    if (pattern) XmStringFree(pattern);
    out << "newfolder " << geometryOf(panelChild("newFolderButton")) << "\n";
    Widget prompt = slot(236) ? XtParent(slot(236)) : nullptr;
    out << "prompt " << (prompt && XtIsManaged(prompt)) << "\n";
    out << "promptlabel " << geometryOf(slot(236)) << "\n";
    out << "prompttext " << fieldText(slot(237)) << "\n";
    out << "prompttextgeometry " << geometryOf(slot(237)) << "\n";
    Widget error = slot(kSlotErrorDialog);
    out << "error " << (error && XtIsManaged(error)) << "\n";
    out << "errorok " << geometryOf(error ? XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    out << "ends " << weaveState.ends << "\npicks " << weaveState.picks << "\n";
    out << "name " << weaveState.weaveName << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    Widget fsb = slot(352);
    if (command == "raisemain")
        if (Widget w = slot(kSlotMainWindow))
            if (XtIsRealized(w)) XRaiseWindow(XtDisplay(topLevel), XtWindow(XtParent(w)));
    if ((command == "saveweave" || command == "savecolours") && fsb) {
        // As the File menu's save entries set the dialog up.
        static char weave[] = "1", colours[] = "2", focus[] = "1000";
        char *type = command == "saveweave" ? weave : colours;
        XtRemoveAllCallbacks(fsb, XmNokCallback);
        XtAddCallback(fsb, XmNokCallback, saveCB, type);
        setFilePathCB(nullptr, type, nullptr);
        XtManageChild(fsb);
        setFilePathCB(nullptr, focus, nullptr);
    }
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
Report waitFor(Pred done, const std::string &command = "report") {
    return qdriver::waitFor(workDir, done, command);
}

pid_t startQuillo(const qtest::TempDir &home) {
    return qdriver::runQuillo(home, "", started);
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// 5 ends, 3 picks (pick 0 first).
const char kRows[3] = {char(0xa8), char(0x48), char(0x30)};
const char *const kPbm = "P4\n5 3\n";

void typeIntoField(const std::string &geometry, const std::string &text) {
    clickOn(geometry);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    // The click may land inside the preset name: clear after it too.
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", text});
}

// File > "Save weave as..." (the sixth entry of the File menu) with the
// keyboard; the report once the dialog is up.
Report saveWeaveFromTheMenu() {
    Report r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return", "Down", "Down", "Down", "Down", "Down", "Return"});
    return waitFor([](Report &x) { return x["dialog"] == "1"; });
}

bool isFolder(const std::string &path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

TEST(SaveGui, WeaveSavedAsWifWithTheKeyboard) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    qtest::TempDir files;
    const std::string weave = files.file("irregular.bnd");
    qtest::writeFile(weave, "#BINDING\n#DIM=5 3\n#BFNAME=irregular\n#BATMAP=\n" + std::string(kRows, 3) + "#END\n");
    const pid_t pid = startQuillo(home);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(700ms);

    // File > Open weave... (the second entry) with the keyboard.
    clickOn(r["main"]);
    keys({"F10", "Return", "Down", "Return"});
    r = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(r["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    typeIntoField(ask()["dialogtext"], weave);
    keys({"Return"});
    r = waitFor([](Report &x) { return x["name"] == "irregular"; });
    ASSERT_EQ(r["ends"], "5");

    // The save dialog of a weave: the weave format menu shown, the focus in
    // the name field; shift+Tab reaches the menu, space opens it, Down and
    // Return choose WIF and the name takes its suffix.
    r = saveWeaveFromTheMenu();
    ASSERT_EQ(r["dialog"], "1");
    std::this_thread::sleep_for(400ms);
    r = ask();
    EXPECT_EQ(r["weavemenu"], "1");
    EXPECT_EQ(r["colourmenu"], "0");
    clickOn(r["dialogtext"]);
    keys({"shift+Tab"});
    EXPECT_EQ(ask()["focus"], "OptionButton");
    keys({"space", "Down", "Return"});
    r = waitFor([](Report &x) { return x["format"] == "1"; });
    EXPECT_EQ(r["format"], "1");
    EXPECT_EQ(r["dialogname"].substr(r["dialogname"].size() - 4), ".wif") << r["dialogname"];
    screenshot("quillo_save_weave_wif.png");
    const std::string target = files.file("saved.wif");
    typeIntoField(r["dialogtext"], target);
    keys({"Return"});
    r = waitFor([](Report &x) { return x["dialog"] == "0"; });
    for (int i = 0; i < 30 && access(target.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(access(target.c_str(), F_OK), 0);
    std::string pbm;
    ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", target}, &pbm), 0);
    EXPECT_EQ(pbm, kPbm + std::string(kRows, 3));

    // A colour file: the colour format menu instead; the third format (the
    // colour book) sets the dialog's filter.
    r = waitFor([](Report &x) { return x["dialog"] == "1"; }, "savecolours");
    std::this_thread::sleep_for(400ms);
    r = ask();
    EXPECT_EQ(r["weavemenu"], "0");
    EXPECT_EQ(r["colourmenu"], "1");
    clickOn(r["dialogtext"]);
    keys({"shift+Tab", "space", "Down", "Down", "Return"});
    r = waitFor([](Report &x) { return x["pattern"] == "*.acb"; });
    EXPECT_EQ(r["pattern"], "*.acb");
    EXPECT_EQ(r["dialogname"].substr(r["dialogname"].size() - 4), ".acb") << r["dialogname"];
    keys({"Escape"});

    // The new-folder prompt: its label and proposed name; a new folder made;
    // the same name again refused with the error dialog.
    r = saveWeaveFromTheMenu();
    std::this_thread::sleep_for(300ms);
    r = ask();
    clickOn(r["newfolder"]);
    r = waitFor([](Report &x) { return x["prompt"] == "1"; });
    ASSERT_EQ(r["prompt"], "1");
    EXPECT_FALSE(r["prompttext"].empty());
    std::this_thread::sleep_for(300ms);
    screenshot("quillo_new_folder_prompt.png");
    typeIntoField(ask()["prompttextgeometry"], "patterns");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["prompt"] == "0"; });
    for (int i = 0; i < 30 && !isFolder(files.file("patterns")); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(isFolder(files.file("patterns")));
    clickOn(ask()["newfolder"]);
    r = waitFor([](Report &x) { return x["prompt"] == "1"; });
    std::this_thread::sleep_for(300ms);
    typeIntoField(ask()["prompttextgeometry"], "patterns");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["error"] == "1"; });
    EXPECT_EQ(r["error"], "1");
    stop(pid);

    // The panel's widgets are in the resource file.
    const std::string out = qtest::readText(home.file("out"));
    for (int n : {236, 237, 353, 442})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(n) + "\n"), std::string::npos) << n;
}
