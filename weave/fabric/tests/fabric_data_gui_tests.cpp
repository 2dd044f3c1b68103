// quillo opened on a fabric file from its command line: the fabric's name in
// the main window's title (xprop), the fabric data window opened from the
// Edit menu with the fabric's texts, an edit there reaching the fabric
// record, and a damaged fabric reported with message 150 and its path.
// quillo runs in a child process; it answers the test through a command
// file that a timer of its own reads.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/ComboBox.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

std::string fieldText(Widget w) {
    // A drop-down's text is in its text field.
    if (w && XmIsComboBox(w)) XtVaGetValues(w, XmNtextField, &w, nullptr);
    if (!w || !XmIsTextField(w)) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

using qdriver::geometryOf;

Widget dataWindowChild(const char *name) {
    Widget w = slot(221);
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    return w ? XtNameToWidget(w, name) : nullptr;
}

void writeReport() {
    std::fflush(stdout);
    const FabricProperties &f = fabricProperties;
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    Widget shell = slot(kSlotMainWindow);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    out << "mainwindow " << (shell && XtIsRealized(shell) ? XtWindow(shell) : 0) << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "view " << geometryOf(slot(kSlotFabricView)) << "\n";
    Widget window = slot(221);
    while (window && XtParent(window) && !XtIsShell(XtParent(window))) window = XtParent(window);
    out << "window " << isWidgetViewable(window) << "\n";
    // Edit > Undo and Redo, sensitive as the undo ring allows.
    out << "editentries " << int(XtIsSensitive(XtNameToWidget(topLevel, "*editUndo")))
        << int(XtIsSensitive(XtNameToWidget(topLevel, "*editRedo"))) << "\n";
    for (int n : {221, 222, 223, 224, 225, 226, 537, 614, 615})
        out << "field" << n << " " << fieldText(slot(n)) << "\n";
    out << "fieldcustomer " << fieldText(dataWindowChild("*fdCustomer")) << "\n";
    out << "fieldcard " << fieldText(dataWindowChild("*fdCardName")) << "\n";
    out << "codefield " << geometryOf(slot(222)) << "\n";
    out << "closebutton " << geometryOf(dataWindowChild("*fdClose")) << "\n";
    Widget bit0 = dataWindowChild("*fdTypeBits0"), bit2 = dataWindowChild("*fdTypeBits2");
    out << "typebits " << (bit0 && XmToggleButtonGetState(bit0)) << (bit2 && XmToggleButtonGetState(bit2)) << "\n";
    out << "instock " << (slot(667) && XmToggleButtonGetState(slot(667))) << "\n";
    out << "recordname " << f.fabricName << "\nrecordcode " << f.fabricCode << "\n";
    out << "recordtypebits " << f.typeBits << "\n";
    Widget error = slot(kSlotErrorDialog);
    std::string text;
    if (error && XtIsManaged(error)) {
        XmString s = nullptr;
        XtVaGetValues(error, XmNmessageString, &s, nullptr);
        if (s) text = xmStringToText(s, 1);
        for (char &c : text)
            if (c == '\n' || c == '\r') c = '|';
    }
    out << "error " << text << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "clearcode") {
        XmTextFieldSetString(slot(222), const_cast<char *>(""));
        XmProcessTraversal(slot(222), XmTRAVERSE_CURRENT);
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

std::string fabricFile(const std::string &properties) {
    std::string weave = "#BINDING\n#DIM=4 4\n#BATMAP=\n";
    weave += std::string("\xa0\x50\xa0\x50", 4) + "#END\n";
    return "# Fabric\nfree\n#\n300 250\n#\n" + properties + "#Y_DEF=A\n#Y_END\n#\n0\n#\n-1\n4A 4B\n#\n1\n4a\n" + weave;
}

pid_t startQuillo(const qtest::TempDir &home, const std::string &fabric) {
    return qdriver::runQuillo(home, fabric, started);
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(FabricDataGui, StartUpFabricTitleAndTheFabricDataWindow) {
    // A screen that takes the fabric data window whole in the user mode.
    qtest::XvfbServer server({"-screen", "0", "1280x1400x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // The name, division and derived-from fields shown (in the user mode:
    // the simplified mode hides them).
    qtest::writeFile(home.file(".velmor"), std::string("#USE_NAME_PROPERTY=1\n#USE_DIVISION_PROPERTY=1\n"
                                                       "#USE_DERIVED_PROPERTY=1\n#PROGRAM_MODE=0\n#END\n"));
    const std::string fabric = home.file("oxford-shirt.fab");
    qtest::writeFile(fabric, fabricFile("#FNAME=Oxford shirting\n#FCODE=OX-1\n#FDESIGN=Stripe\n#FVARIANT=blue\n"
                                        "#SEASON=Winter\n#CUSTOMER=Mill\n#DERIVED_FROM=OX-0\n#FABRIC_IN_STOCK=1\n"
                                        "#TYPE_BITS=5\n#DESIGNER=A. Weaver\n#CARD_NAME=card1\n#NOTES=two lines\n"));
    const pid_t pid = startQuillo(home, fabric);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    // The first expose loads the fabric: the record and the title follow.
    for (int i = 0; i < 100 && r["recordname"] != "Oxford shirting"; ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask();
    }
    EXPECT_EQ(r["recordname"], "Oxford shirting");
    EXPECT_EQ(r["error"], "");
    std::string title;
    for (int i = 0; i < 50 && title.find("oxford-shirt.fab") == std::string::npos; ++i) {
        qtest::run({"xprop", "-id", ask()["mainwindow"], "_NET_WM_NAME"}, &title);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(title.find("oxford-shirt.fab"), std::string::npos) << title;

    // Ctrl+i with the pointer over the main window's fabric view raises the
    // fabric data window with the fabric's values (raised without the Edit
    // menu, it must not show empty fields that Close would put back).
    EXPECT_EQ(r["window"], "0");
    clickOn(r["view"]);
    // Ctrl held over the release of "i" (keys act on release).
    xdotool({"keydown", "ctrl", "key", "i", "keyup", "ctrl"});
    for (int i = 0; i < 50 && r["window"] != "1"; ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask();
    }
    ASSERT_EQ(r["window"], "1") << "Ctrl+i over the fabric view";
    EXPECT_EQ(r["field221"], "Oxford shirting");
    clickOn(r["closebutton"]);
    for (int i = 0; i < 50 && r["window"] != "0"; ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask();
    }
    EXPECT_EQ(r["recordname"], "Oxford shirting");
    EXPECT_EQ(r["recordcode"], "OX-1");

    // Edit > Fabric data... (the second menu, its entry after Undo, Redo,
    // Select all and No selection; the keys pass over Undo and Redo where
    // they are insensitive).
    EXPECT_EQ(r["window"], "0");
    clickOn(r["main"]);
    std::vector<std::string> path = {"F10", "Right", "Down", "Down", "Down"};
    for (char c : r["editentries"])
        if (c == '1') path.push_back("Down");
    path.push_back("Return");
    for (const std::string &k : path) qdriver::xdotool({"key", "--delay", "60", k});
    for (int i = 0; i < 50 && r["window"] != "1"; ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask();
    }
    ASSERT_EQ(r["window"], "1");
    EXPECT_EQ(r["field221"], "Oxford shirting");
    EXPECT_EQ(r["field222"], "OX-1");
    EXPECT_EQ(r["field223"], "Stripe");
    EXPECT_EQ(r["field224"], "blue");
    EXPECT_EQ(r["field225"], "Winter");
    EXPECT_EQ(r["field226"], "two lines");
    EXPECT_EQ(r["field537"], "A. Weaver");
    EXPECT_EQ(r["field614"], "OX-0");
    EXPECT_EQ(r["fieldcustomer"], "Mill");
    EXPECT_EQ(r["fieldcard"], "card1");
    EXPECT_EQ(r["typebits"], "11");
    EXPECT_EQ(r["instock"], "1");
    screenshot("quillo_fabric_data_window.png");

    // A new code typed into its field reaches the fabric record.
    r = ask("clearcode");
    clickOn(r["codefield"]);
    xdotool({"type", "--delay", "40", "OX-7"});
    keys({"Return"});
    r = ask();
    EXPECT_EQ(r["field222"], "OX-7");
    EXPECT_EQ(r["recordcode"], "OX-7");

    // Close puts the fields back once more and closes the window.
    clickOn(r["closebutton"]);
    r = ask();
    EXPECT_EQ(r["window"], "0");
    EXPECT_EQ(r["recordcode"], "OX-7");
    stop(pid);

    // The fabric data window's slots are filled at start.
    const std::string out = qtest::readText(home.file("out"));
    for (int n : {221, 222, 223, 224, 225, 226, 537, 614, 615, 630, 631, 632, 667})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(n) + "\n"), std::string::npos) << n;
}

TEST(FabricDataGui, ADamagedFabricIsReportedWithItsPath) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    reportNumber = 0;
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    const std::string fabric = home.file("damaged.fab");
    // A value out of its range: the properties section fails.
    qtest::writeFile(fabric, fabricFile("#FNAME=Broken\n#COUPE_LENGTH_SIM=3\n"));
    const pid_t pid = startQuillo(home, fabric);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    for (int i = 0; i < 100 && r["error"].empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        r = ask();
    }
    EXPECT_NE(r["error"].find("damaged"), std::string::npos) << r["error"];
    EXPECT_NE(r["error"].find(fabric), std::string::npos) << r["error"];
    screenshot("quillo_damaged_fabric.png");
    stop(pid);
}
