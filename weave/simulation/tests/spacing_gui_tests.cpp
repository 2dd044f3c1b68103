// The thread spacing window in the running quillo, on the widgets built
// from its resource file: opened from the View menu, spacing texts typed
// into the warp and weft fields with xdotool and read with Enter, the labels
// beside them, and unreadable texts reported in the error dialog with the
// field's cursor at the error. quillo runs in a child process; it answers
// the test through a command file that a timer of its own reads.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/render/thread_positions.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

std::string oneLine(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '|';
    return s;
}

std::string fieldText(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

using qdriver::geometryOf;

std::string labelOf(Widget w, const char *resource) {
    if (!w) return "";
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, nullptr);
    return s ? oneLine(xmStringToText(s, 1)) : "";
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    for (int side = 0; side < 2; ++side) {
        const char *name = side == 0 ? "warp" : "weft";
        Widget f = slot(83 + side);
        const ThreadPositionRecord &r = threadPositions[side];
        std::string groups;
        for (int g = 0; g < r.patternCount && g < 50; ++g) groups += std::to_string(r.pattern[size_t(g)]) + " ";
        out << name << "groups " << groups << "\n";
        out << name << "text " << (f ? fieldText(f) : "") << "\n";
        out << name << "cursor " << (f ? int(XmTextFieldGetInsertionPosition(f)) : -1) << "\n";
        out << name << "field " << geometryOf(f) << "\n";
        Widget label = f ? XtNameToWidget(XtParent(f), side == 0 ? "warpSpacingLabel" : "weftSpacingLabel") : nullptr;
        out << name << "label " << labelOf(label, XmNlabelString) << "\n";
    }
    out << "warpdensity " << fabricProperties.warpDensity << "\n";
    out << "densityfield " << (slot(229) && XmIsTextField(slot(229)) ? fieldText(slot(229)) : "-") << "\n";
    out << "window " << isWidgetViewable(slot(83)) << "\n";
    out << "emptyslots " << (slot(83) ? "" : "83,") << (slot(84) ? "" : "84,") << "\n";
    Widget error = slot(kSlotErrorDialog);
    out << "error " << (error && XtIsManaged(error) ? labelOf(error, XmNmessageString) : "") << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    // Empties a field; the focus goes there as the click that follows puts it
    // (the test's server has no window manager to give the dialog the focus).
    for (int side = 0; side < 2; ++side)
        if (command == "clear" + std::to_string(side)) {
            XmTextFieldSetString(slot(83 + side), const_cast<char *>(""));
            XmProcessTraversal(slot(83 + side), XmTRAVERSE_CURRENT);
        }
    if (command == "dismiss" && slot(kSlotErrorDialog)) XtUnmanageChild(slot(kSlotErrorDialog));
    if (command == "densitytech") fabricProperties.densityTech = 1;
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

// Sends a command and waits for the report that answers it.
Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
// Types a text into side's field and presses Enter.
Report typeSpacing(int side, const std::string &text) {
    Report r = ask("clear" + std::to_string(side));
    clickOn(r[side == 0 ? "warpfield" : "weftfield"]);
    xdotool({"type", "--delay", "40", text});
    keys({"Return"});
    return ask();
}

}  // namespace

TEST(SpacingWindowGui, TheUsersPathThroughTheSpacingFields) {
    // A server of its own: clicks land on quillo's windows only.
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // A setup file: no setup window opens over the main window.
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["window"], "0");
    EXPECT_EQ(r["emptyslots"], "");

    // View > Thread spacing... (the fifth menu, its first entry).
    clickOn(r["main"]);
    keys({"F10", "Right", "Right", "Right", "Right", "Down", "Return"});
    r = ask();
    ASSERT_EQ(r["window"], "1");
    EXPECT_EQ(r["warptext"], "2");

    // Three dents: 2 2 3 ends; the label names the groups and threads.
    r = typeSpacing(0, "2 2 3");
    EXPECT_EQ(r["warpgroups"], "2 2 3 ");
    EXPECT_EQ(r["error"], "");
    EXPECT_NE(r["warplabel"].find(" (3)|7 "), std::string::npos) << r["warplabel"];
    // A weft grouping with a repeat group.
    r = typeSpacing(1, "3(2 1)");
    EXPECT_EQ(r["weftgroups"], "2 1 2 1 2 1 ");
    EXPECT_NE(r["weftlabel"].find(" (6)|9 "), std::string::npos) << r["weftlabel"];
    screenshot("quillo_spacing_window.png");

    // Unreadable texts: message 171 and the side's name, the field's cursor
    // at the error, the record left as a single group of 1.
    struct Case {
        int side;
        const char *text;
        const char *error;
        int cursor;
    } cases[] = {
        {0, "3(2", "Pattern text cannot be read.|Warp", 1},   // unclosed bracket at its "("
        {0, "2 0(2)", "Pattern text cannot be read.|Warp", 3},  // a count below 1 at its "("
        {1, "4 12345678", "Pattern text cannot be read.|Weft", 9},  // the eighth digit
        // an error inside a repeat group: reported again at the group's end
        {1, "2(12345678)", "Pattern text cannot be read.|Weft", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        r = typeSpacing(c.side, c.text);
        const std::string side = c.side == 0 ? "warp" : "weft";
        EXPECT_EQ(r["error"], c.error);
        EXPECT_EQ(r[side + "cursor"], std::to_string(c.cursor));
        EXPECT_EQ(r[side + "groups"], "1 ");
        EXPECT_EQ(r[side + "text"], c.text);
        if (c.side == 0) screenshot("quillo_spacing_error.png");
        ask("dismiss");
    }

    // With the technical density on, the warp denting gives the warp density
    // (7 ends in 3 dents at 16 dents a centimetre: 37.33 ends a centimetre,
    // kept per ten), and the density field shows it.
    ask("densitytech");
    r = typeSpacing(0, "2 2 3");
    EXPECT_NEAR(std::stod(r["warpdensity"]), 373.333, 0.01);
    EXPECT_EQ(r["densityfield"], "37.33");

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
