// The loom network in the running quillo, with an FTP server of the test and
// a loom list naming it and a folder loom: Loom > Send card... chooses a
// card, both looms are selected and Send pressed: the report names both, the
// card is on the server (as lftp fetches it) and in the folder. Loom > Loom
// network... lists the server's folder; the Delete key asks and removes the
// file; the weaving-log mode shows the server's log in the log window.
#include <gtest/gtest.h>

#include "ftp_loom_server.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <X11/Intrinsic.h>
#include <Xbae/Matrix.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "jacquard/loom_ftp.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "jacquard/weaving_log.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// Item `pos` (from 1) of a list as "x y w h" on the screen.
std::string itemGeometry(Widget list, int pos) {
    Position x = 0, y = 0, rx = 0, ry = 0;
    Dimension w = 0, h = 0;
    if (!list || !XtIsRealized(list) || !XmListPosToBounds(list, pos, &x, &y, &w, &h)) return "0 0 0 0";
    XtTranslateCoords(list, x, y, &rx, &ry);
    return std::to_string(rx) + " " + std::to_string(ry) + " " + std::to_string(w) + " " + std::to_string(h);
}

std::string listItems(Widget list) {
    std::string out;
    XmStringTable items = nullptr;
    int count = 0;
    if (list) XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i) {
        std::string t = xmStringToText(items[i], 0);
        for (char &c : t)
            if (c == '\t') c = '|';
        out += (i ? " " : "") + t;
    }
    return out;
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return s ? xmStringToText(s, 1) : "";
}

std::string messageText(Widget dialog) {
    XmString s = nullptr;
    if (dialog) XtVaGetValues(dialog, XmNmessageString, &s, nullptr);
    std::string t = s ? xmStringToText(s, 1) : "";
    for (char &c : t)
        if (c == '\n') c = '/';
    return t;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "loom " << geometryOf(named("*loomCascade")) << "\n";
    out << "sendentry " << geometryOf(named("*sendCardItem")) << "\n";
    out << "networkentry " << geometryOf(named("*loomNetworkItem")) << "\n";
    out << "sensitive " << (slot(99) && XtIsSensitive(slot(99))) << "\n";
    out << "menusensitive " << (slot(99) && XtIsSensitive(slot(99))) << (slot(327) && XtIsSensitive(slot(327)))
        << (slot(104) && XtIsSensitive(slot(104))) << (slot(118) && XtIsSensitive(slot(118))) << "\n";
    out << "filedialog " << viewable(named("*saveload")) << "\n";
    if (Widget dialog = named("*saveload"))
        out << "okbutton " << geometryOf(XmFileSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON)) << "\n";
    out << "sendwindow " << windowMapped[20] << "\n";
    out << "chosen " << sendState.chosenCard << "\n";
    out << "sendlist " << listItems(slot(103)) << "\n";
    out << "senditem1 " << itemGeometry(slot(103), 1) << "\n";
    out << "senditem2 " << itemGeometry(slot(103), 2) << "\n";
    int selected = 0;
    if (slot(103)) XtVaGetValues(slot(103), XmNselectedItemCount, &selected, nullptr);
    out << "selected " << selected << "\n";
    out << "multiclick " << (topLevel ? XtGetMultiClickTime(XtDisplay(topLevel)) : 0) << "\n";
    out << "sendbutton " << geometryOf(named("*sendGo")) << "\n";
    out << "sendclose " << geometryOf(named("*sendClose")) << "\n";
    out << "sendcancel " << geometryOf(named("*sendCancel")) << " "
        << (named("*sendCancel") && XtIsSensitive(named("*sendCancel"))) << "\n";
    out << "progressline " << labelOf(named("*sendProgressLine")) << "\n";
    out << "sending " << sendState.sending << "\n";
    out << "info " << viewable(slot(kSlotInformationDialog)) << "\n";
    out << "infotext " << messageText(slot(kSlotInformationDialog)) << "\n";
    if (Widget d = slot(kSlotInformationDialog))
        out << "infook " << geometryOf(XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON)) << "\n";
    out << "loomlist " << windowMapped[63] << "\n";
    out << "netlist " << listItems(slot(101)) << "\n";
    out << "netitem1 " << itemGeometry(slot(101), 1) << "\n";
    out << "open " << geometryOf(named("*loomNetOpen")) << "\n";
    out << "logsmode " << geometryOf(named("*loomModeLogs")) << "\n";
    out << "reportbutton " << geometryOf(named("*loomNetReport")) << "\n";
    out << "listmode " << sendState.listMode << "\n";
    out << "remote " << windowMapped[21] << "\n";
    out << "remotelist " << listItems(slot(100)) << "\n";
    out << "remoteitem1 " << itemGeometry(slot(100), 1) << "\n";
    out << "remoteitem2 " << itemGeometry(slot(100), 2) << "\n";
    {
        // Where the cut-short card is in the loom's list.
        std::istringstream names(listItems(slot(100)));
        int at = 0, n = 0;
        for (std::string name; names >> name;) {
            ++n;
            if (name == "truncated.pbm") at = n;
        }
        out << "truncateditem " << itemGeometry(slot(100), at) << "\n";
    }
    out << "fetch " << geometryOf(named("*remoteFetch")) << "\n";
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    out << "cardspath " << setupPath(SK_PATH_CARDS) << "\n";
    out << "question " << viewable(slot(kSlotQuestionDialog)) << "\n";
    out << "questiontext " << messageText(slot(kSlotQuestionDialog)) << "\n";
    if (Widget d = slot(kSlotQuestionDialog))
        out << "questionok " << geometryOf(XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON)) << "\n";
    out << "logwindow " << viewable(slot(820)) << "\n";
    out << "entries " << weavingLog.size() << "\n";
    Widget logShell = slot(820) ? XtParent(XtParent(slot(820))) : nullptr;
    char *title = nullptr;
    if (logShell) XtVaGetValues(logShell, XmNtitle, &title, nullptr);
    out << "logtitle " << (title ? title : "") << "\n";
    out << "editentry " << geometryOf(named("*editLoomListItem")) << "\n";
    Widget grid = named("*loomGrid");
    out << "grid " << viewable(grid) << "\n";
    out << "gridrows " << (grid ? XbaeMatrixNumRows(grid) : -1) << "\n";
    for (int row = 0; grid && row < std::min(XbaeMatrixNumRows(grid), 3); ++row) {
        out << "gridrow" << row << " ";
        for (int c = 0; c < 8; ++c) out << "|" << XbaeMatrixGetCell(grid, row, c);
        out << "\n";
    }
    if (grid && XtIsRealized(grid)) {
        // The first cell's middle, where a click enters it: its place is
        // given within the cells' clip window.
        int cx = 0, cy = 0;
        XbaeMatrixRowColToXY(grid, 0, 0, &cx, &cy);
        Widget clip = XtNameToWidget(grid, "clip");
        Position rx = 0, ry = 0;
        XtTranslateCoords(clip ? clip : grid, Position(cx + 10), Position(cy + 5), &rx, &ry);
        out << "gridclip " << (clip != nullptr) << " " << cx << " " << cy << "\n";
        out << "cell00 " << rx << " " << ry << " 1 1\n";
        int row = -1, column = -1;
        XbaeMatrixFirstSelectedCell(grid, &row, &column);
        out << "gridselected " << row << "\n";
    }
    out << "griddelete " << geometryOf(named("*loomGridDelete")) << "\n";
    if (grid) {
        // What a typed cell of each column takes.
        int *maxLengths = nullptr;
        XtVaGetValues(grid, XmNcolumnMaxLengths, &maxLengths, nullptr);
        out << "maxlengths";
        for (int c = 0; c < 8; ++c) out << " " << (maxLengths ? maxLengths[c] : 0);
        out << "\n";
    }
    if (grid) {
        // What the cell being edited shows.
        Widget field = nullptr;
        XtVaGetValues(grid, XmNtextField, &field, nullptr);
        char *t = !field || !XtIsManaged(field) ? nullptr
                  : XmIsTextField(field)          ? XmTextFieldGetString(field)
                  : XmIsText(field)               ? XmTextGetString(field)
                                                  : nullptr;
        out << "editing " << (t ? t : "-") << "\n";
        XtFree(t);
        out << "editfield " << geometryOf(field) << "\n";
    }
    out << "gridadd " << geometryOf(named("*loomGridAdd")) << "\n";
    out << "gridsave " << geometryOf(named("*loomGridSave")) << "\n";
    out << "gridclose " << geometryOf(named("*loomGridClose")) << "\n";
    out << "countup " << geometryOf(named("*spin241U")) << "\n";
    if (Widget count = named("*spin241T")) {
        char *t = XmTextFieldGetString(count);
        out << "loomcount " << t << "\n";
        XtFree(t);
    }
    out << "error " << viewable(slot(kSlotErrorDialog)) << " " << messageText(slot(kSlotErrorDialog)) << "\n";
    if (Widget d = slot(kSlotErrorDialog))
        out << "errorok " << geometryOf(XmMessageBoxGetChild(d, XmDIALOG_OK_BUTTON)) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("path ", 0) == 0) {
            if (Widget dialog = named("*saveload")) {
                Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
                XmProcessTraversal(text, XmTRAVERSE_CURRENT);
                XmTextFieldSetString(text, const_cast<char *>(command.substr(5).c_str()));
            }
        }
        // The log window closed as a window manager closes it.
        if (command == "closelog" && slot(820)) hideShellOfWidget(slot(820));
        // The error dialog put away as its OK does.
        if (command == "closeerror" && slot(kSlotErrorDialog)) XtUnmanageChild(slot(kSlotErrorDialog));
        // A program built without the log window.
        if (command == "nologwindow") widgetSlots[kSlotHtmlLoomStatus] = nullptr;
        // A grid cell (row, column) made the one being edited, the keyboard
        // in it; then its edit ended as leaving the cell ends it.
        int editRow = 0, editColumn = 0;
        if (std::sscanf(command.c_str(), "edit %d %d", &editRow, &editColumn) == 2)
            if (Widget grid = named("*loomGrid")) {
                XbaeMatrixEditCell(grid, editRow, editColumn);
                Widget field = nullptr;
                XtVaGetValues(grid, XmNtextField, &field, nullptr);
                if (field) XmProcessTraversal(field, XmTRAVERSE_CURRENT);
            }
        // The transfer's stall time, as a slow network would want it.
        int stall = 0;
        if (std::sscanf(command.c_str(), "stall %d", &stall) == 1) ftpStallSeconds = stall;
        // Items of the send list (from 1) selected alone, or of the network list.
        int item = 0;
        if (std::sscanf(command.c_str(), "select %d", &item) == 1 && slot(103)) {
            XmListDeselectAllItems(slot(103));
            XmListSelectPos(slot(103), item, False);
        }
        if (std::sscanf(command.c_str(), "also %d", &item) == 1 && slot(103)) XmListSelectPos(slot(103), item, False);
        if (std::sscanf(command.c_str(), "netselect %d", &item) == 1 && slot(101)) XmListSelectPos(slot(101), item, False);
        if (command == "commit")
            if (Widget grid = named("*loomGrid")) XbaeMatrixCommitEdit(grid, False);
        // A grid cell (row, column) given a text, as typing it ends.
        int row = 0, column = 0, at = 0;
        if (std::sscanf(command.c_str(), "cell %d %d %n", &row, &column, &at) == 2 && at > 0)
            if (Widget grid = named("*loomGrid"))
                XbaeMatrixSetCell(grid, row, column, const_cast<char *>(command.c_str() + at));
        writeReport();
    });
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

std::vector<uint8_t> cardBytes() {
    std::vector<uint8_t> b(3000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 5);
    return b;
}

class LoomSendGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(ftp.port(), 0);
        display = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(display->ok());
        setenv("DISPLAY", display->display().c_str(), 1);
        workDir = home.path();
        for (const char *d : {"looms", "folderloom"}) mkdir(home.file(d).c_str(), 0755);
        for (const char *d : {"/cards", "/log"}) mkdir((ftp.root() + d).c_str(), 0755);
        qtest::writeFile(ftp.root() + "/cards/other.jc5", std::string("other"));
        // A card the loader library reads: 8 hooks by 4 picks.
        qtest::writeFile(ftp.root() + "/cards/card.pbm", std::string("P4\n8 4\n\x80\x40\x20\x11"));
        qtest::writeFile(ftp.root() + "/cards/.hidden", std::string("hidden"));
        // A card the loader knows by its head, cut short after it.
        qtest::writeFile(ftp.root() + "/cards/truncated.pbm", std::string("P4\n16 4\n"));
        qtest::writeFile(ftp.root() + "/log/weavinglog.3",
                         std::string("1 \"13-12-26 08:00:00 0\" 0 \"\" WEAVING 0 \"\" 0 \"\"\n"
                                     "2 \"13-12-26 08:00:00 0\" 2 \"x\" WEAVING 0 \"rose <7>\" 100 \"y\"\n"
                                     "3 \"13-12-26 08:10:00 600\" 17 \"x\" STOPPED 0 \"stop\" 1100 \"y\"\n"));
        if (withList)
            qtest::writeFile(home.file("looms/.looms"),
                         "# LOOM NETWORK CONFIGURATION\n"
                         "\"net loom\"\t\"" + ftp.address() + "\"\t\"loom\"\t\"secret\"\t\"cards\"\t\"\"\t\"\"\t0\n"
                         "\"folder loom\"\t\"" + home.file("folderloom") + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0\n" + extraLooms);
        // The browser of the weaving report records what it is given; the
        // user mode (the simplified mode hides controls these walks use).
        mkdir(home.file("html").c_str(), 0755);
        qtest::writeFile(home.file("browser"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + home.file("browsed") + "'\n");
        chmod(home.file("browser").c_str(), 0755);
        qtest::writeFile(home.file(".velmor"), "#PATH_LOOM=" + home.file("looms/x") + "\n#PATH_HTML=" +
                                                   home.file("html") + "\n#WWW_BROWSER_COMMAND=" +
                                                   home.file("browser") + "\n#PROGRAM_MODE=0\n#END\n");
        card = home.file("design.jc5");
        qtest::writeFile(card, cardBytes());
        Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override { qdriver::stopQuillo(pid); }
    FtpServer ftp;
    std::unique_ptr<qtest::XvfbServer> display;
    qtest::TempDir home;
    std::string card;
    pid_t pid = -1;
    bool withList = true;
    std::string extraLooms;  // further lines of the loom list
};

// Two more looms: one that falls silent after the login, one that refuses
// the login.
class TroubledLooms : public LoomSendGui {
protected:
    TroubledLooms() {
        extraLooms = "\"quiet loom\"\t\"" + quiet.address() + "\"\t\"loom\"\t\"secret\"\t\"cards\"\t\"\"\t\"\"\t0\n"
                     "\"locked loom\"\t\"" + ftp.address() + "\"\t\"loom\"\t\"wrong\"\t\"cards\"\t\"\"\t\"\"\t0\n";
    }
    SilentPeer quiet{true};
};

// A first start without a loom list.
class FirstLoomList : public LoomSendGui {
protected:
    FirstLoomList() { withList = false; }
};

}  // namespace

TEST_F(FirstLoomList, WithoutALoomListTheLoomNetworkIsOff) {
    // No list: Send card, Loom network, the list's editor and the send
    // button are off; the editor does not open.
    Report r = ask();
    EXPECT_EQ(r["menusensitive"], "0000");
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["editentry"]);
    std::this_thread::sleep_for(700ms);
    r = ask();
    EXPECT_EQ(r["grid"], "0");
    qdriver::screenshot("quillo_no_loom_list.png");
}

TEST_F(LoomSendGui, SendListDeleteAndWeavingLog) {
    // Every slot of the loom network is filled by the resource file.
    const std::string out = qtest::readText(home.file("out"));
    for (int s : {99, 100, 101, 102, 103, 104, 118, 250, 327, 435, 436, 820, 942})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);
    Report r = ask();
    EXPECT_EQ(r["sensitive"], "1");
    // Loom > Send card...: the file dialog, the card's path, OK.
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["sendentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["filedialog"] == "1"; });
    ASSERT_EQ(r["filedialog"], "1");
    r = ask("path " + card);
    clickOn(r["okbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["sendwindow"] == "1" && x["senditem2"] != "0 0 0 0"; });
    ASSERT_EQ(r["sendwindow"], "1");
    EXPECT_EQ(r["chosen"], card);
    EXPECT_EQ(r["sendlist"], "net loom|" + ftp.address() + "|cards folder loom|" + home.file("folderloom") + "|");
    // Both looms selected, then Send. The list takes two presses within the
    // program's double-click time (1000 ms, not the toolkit's 200) as a
    // double click, which selects nothing more: the second click comes later.
    const int multiClick = std::atoi(r["multiclick"].c_str());
    ASSERT_GT(multiClick, 0);
    clickOn(r["senditem1"]);
    const auto firstClick = std::chrono::steady_clock::now();
    r = qdriver::waitFor(workDir, [](Report &x) { return x["selected"] == "1"; });
    ASSERT_EQ(r["selected"], "1");
    std::this_thread::sleep_until(firstClick + std::chrono::milliseconds(multiClick) + 300ms);
    clickOn(r["senditem2"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["selected"] == "2"; });
    ASSERT_EQ(r["selected"], "2") << r["senditem1"] << " / " << r["senditem2"];
    qdriver::screenshot("quillo_loom_send.png");
    clickOn(r["sendbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["info"] == "1"; });
    ASSERT_EQ(r["info"], "1") << r["error"];
    EXPECT_EQ(r["infotext"], "sent to net loom ... OK/ copied to folder loom ... OK/");
    EXPECT_EQ(r["sendwindow"], "0");
    EXPECT_EQ(r["sending"], "0");
    qdriver::screenshot("quillo_loom_send_report.png");
    EXPECT_EQ(qtest::readFile(ftp.root() + "/cards/design.jc5"), cardBytes());
    EXPECT_EQ(ftp.lftpGet("cards/design.jc5"), cardBytes());
    EXPECT_EQ(qtest::readFile(home.file("folderloom/design.jc5")), cardBytes());
    EXPECT_EQ(qtest::readFile(card), cardBytes()) << "the chosen card stays";
    clickOn(r["infook"]);

    // Loom > Loom network...: the networked loom only; Open lists its folder.
    r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1" && x["netitem1"] != "0 0 0 0"; });
    ASSERT_EQ(r["loomlist"], "1");
    EXPECT_EQ(r["netlist"], "net loom");
    clickOn(r["netitem1"]);
    std::this_thread::sleep_for(700ms);
    clickOn(r["open"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["remote"] == "1" && x["remoteitem1"] != "0 0 0 0"; });
    ASSERT_EQ(r["remote"], "1") << r["error"];
    EXPECT_EQ(r["remotelist"], "card.pbm design.jc5 other.jc5 truncated.pbm");
    // Fetch on the first file loads the card as a weave; the cards' path
    // keeps its folder with the card's name.
    const std::string cardsPath = r["cardspath"];
    ASSERT_NE(cardsPath.rfind('/'), std::string::npos);
    clickOn(r["remoteitem1"]);
    const auto fetchClick = std::chrono::steady_clock::now();
    r = qdriver::waitFor(workDir, [](Report &x) { return x["remoteitem1"] != "0 0 0 0"; });
    clickOn(r["fetch"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["weave"] == "8x4"; });
    EXPECT_EQ(r["weave"], "8x4") << r["error"];
    EXPECT_EQ(r["cardspath"], cardsPath.substr(0, cardsPath.rfind('/')) + "/card.pbm");
    EXPECT_EQ(qtest::readText(ftp.root() + "/cards/card.pbm").substr(0, 6), "P4\n8 4");
    // The Delete key on the second file asks; OK removes it.
    std::this_thread::sleep_until(fetchClick + std::chrono::milliseconds(std::atoi(r["multiclick"].c_str())) + 300ms);
    clickOn(r["remoteitem2"]);
    keys({"Delete"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    EXPECT_EQ(r["questiontext"], "Delete/net loom: design.jc5");
    qdriver::screenshot("quillo_loom_files_delete.png");
    clickOn(r["questionok"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["remotelist"].find("design.jc5") == std::string::npos; });
    EXPECT_EQ(r["remotelist"].find("design.jc5"), std::string::npos) << r["remotelist"];
    EXPECT_EQ(access((ftp.root() + "/cards/design.jc5").c_str(), F_OK), -1);
    const std::string listed = ftp.lftpList("cards");
    EXPECT_EQ(listed.find("design.jc5"), std::string::npos) << listed;
    // Fetch on a card the loader knows but cannot read: the load says what
    // went wrong, the cards' path takes its name all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(r["multiclick"].c_str())) + 300ms);
    ASSERT_NE(r["truncateditem"], "0 0 0 0") << r["remotelist"];
    clickOn(r["truncateditem"]);
    clickOn(r["fetch"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["cardspath"].find("truncated") != std::string::npos; });
    EXPECT_EQ(r["cardspath"], cardsPath.substr(0, cardsPath.rfind('/')) + "/truncated.pbm");
    EXPECT_EQ(r["weave"], "8x4");
    r = ask("closeerror");

    // The weaving-log mode: Open shows the log of the server's "/log".
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1"; });
    clickOn(r["logsmode"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["listmode"] == "1"; });
    ASSERT_EQ(r["listmode"], "1");
    clickOn(r["netitem1"]);
    std::this_thread::sleep_for(700ms);
    clickOn(r["open"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["logwindow"] == "1"; });
    ASSERT_EQ(r["logwindow"], "1") << r["error"];
    EXPECT_EQ(r["entries"], "3");
    EXPECT_EQ(r["logtitle"], "net loom");
    // Weaving report (in the loom window, open again): the report as a file
    // in the HTML folder, shown in the browser; the log's texts escaped.
    r = ask("closelog");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["logwindow"] == "0"; });
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1"; });
    std::this_thread::sleep_for(300ms);
    r = ask();
    clickOn(r["reportbutton"]);
    const std::string reportFile = home.file("html/net loom.html");
    r = qdriver::waitFor(workDir, [&](Report &) { return !qtest::readText(home.file("browsed")).empty(); });
    const std::string browsed = qtest::readText(home.file("browsed"));
    EXPECT_NE(browsed.find("net%20loom.html"), std::string::npos) << browsed;
    const std::string html = qtest::readText(reportFile);
    EXPECT_NE(html.find("rose &lt;7&gt;"), std::string::npos) << html.substr(0, 2000);
    EXPECT_EQ(html.find("rose <7>"), std::string::npos);
    // Without the log window, Open in the log mode shows the report in the
    // browser instead.
    std::remove(home.file("browsed").c_str());
    std::remove(reportFile.c_str());
    r = ask("nologwindow");
    clickOn(r["netitem1"]);
    std::this_thread::sleep_for(700ms);
    clickOn(r["open"]);
    r = qdriver::waitFor(workDir, [&](Report &) { return !qtest::readText(home.file("browsed")).empty(); });
    EXPECT_NE(qtest::readText(home.file("browsed")).find("net%20loom.html"), std::string::npos);
    EXPECT_NE(qtest::readText(reportFile).find("rose &lt;7&gt;"), std::string::npos);
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_weaving_log.png");

    // Loom > Edit loom list...: the grid shows the records, the password
    // masked; a row added and the list saved: the passwords kept, the
    // previous file in ".old", the shared file made private.
    const std::string looms = home.file("looms/.looms");
    ASSERT_EQ(chmod(looms.c_str(), 0644), 0);
    r = ask("closelog");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["logwindow"] == "0"; });
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["editentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "1"; });
    ASSERT_EQ(r["grid"], "1");
    EXPECT_EQ(r["gridrows"], "2");
    EXPECT_EQ(r["loomcount"], "2");
    EXPECT_EQ(r["gridrow0"], "|net loom|" + ftp.address() + "|loom|********|cards|||0");
    // Delete row with no cell selected: nothing is deleted; Add row adds
    // at the end.
    clickOn(r["griddelete"]);
    clickOn(r["gridadd"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gridrows"] == "3"; });
    EXPECT_EQ(r["gridrows"], "3");
    EXPECT_EQ(r["loomcount"], "3");
    EXPECT_EQ(r["gridrow0"], "|net loom|" + ftp.address() + "|loom|********|cards|||0");
    // The first cell clicked is selected: Add row adds after its row.
    clickOn(r["cell00"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gridselected"] == "0"; });
    ASSERT_EQ(r["gridselected"], "0") << r["gridclip"] << " / " << r["cell00"] << " / " << r["editing"];
    r = ask("commit");
    clickOn(r["gridadd"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gridrows"] == "4"; });
    EXPECT_EQ(r["gridrows"], "4");
    EXPECT_EQ(r["gridrow1"], "||||||||") << "the new row after the selected one";
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_loom_grid.png");
    const std::string before = qtest::readText(looms);
    clickOn(r["gridsave"]);
    r = qdriver::waitFor(workDir, [&](Report &) { return qtest::readText(looms + ".old") == before; });
    EXPECT_EQ(qtest::readText(looms + ".old"), before);
    std::vector<LoomListRecord> saved;
    ASSERT_TRUE(readLoomListFile(looms, saved));
    ASSERT_EQ(saved.size(), 4u) << "every row is written, the empty ones too";
    EXPECT_EQ(saved[0].password, "secret");
    EXPECT_EQ(saved[1].name, "");
    EXPECT_EQ(saved[2].address, home.file("folderloom"));
    EXPECT_EQ(saved[3].name, "");
    struct stat st;
    ASSERT_EQ(stat(looms.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the list holds passwords";
    // The count's up arrow makes the grid one row longer.
    clickOn(r["countup"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gridrows"] == "5"; });
    EXPECT_EQ(r["gridrows"], "5");
    EXPECT_EQ(r["loomcount"], "5");
}

// The loom list edited and saved: a password typed into its cell shows as
// "*" while typed and as the mask after, and the real one goes into the
// private file. The running program keeps the looms it read at start (the
// saved list is in force from the next start): its lists stay and a send
// logs in as before; the editor opened again shows the list as saved. A
// JPEG chosen as the card is refused, naming it and why.
TEST_F(LoomSendGui, SavedListIsForTheNextStartPasswordMaskedAndTheCardChecked) {
    Report r = ask();
    EXPECT_EQ(r["menusensitive"], "1111");
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["editentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "1"; });
    ASSERT_EQ(r["grid"], "1");
    EXPECT_EQ(r["loomcount"], "2");
    ask("cell 0 0 first loom");
    // The password typed key by key.
    r = ask("edit 0 3");
    clickOn(r["editfield"]);  // the pointer over it: the keys go there
    std::this_thread::sleep_for(300ms);
    qdriver::xdotool({"type", "--delay", "60", "s3cret"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["editing"] == "******"; });
    EXPECT_EQ(r["editing"], "******") << "typed characters show as stars";
    qdriver::screenshot("quillo_loom_password_typed.png");
    r = ask("commit");
    const std::string row0 = "|first loom|" + ftp.address() + "|loom|********|cards|||0";
    EXPECT_EQ(r["gridrow0"], row0);
    // Saved: the real password in the private file; the running program
    // says nothing and keeps its looms.
    clickOn(r["gridsave"]);
    const std::string looms = home.file("looms/.looms");
    std::vector<LoomListRecord> saved;
    const auto savedWith = [&](const std::string &password) {
        return qdriver::waitFor(workDir, [&](Report &) {
            return readLoomListFile(looms, saved) && !saved.empty() && saved[0].name == "first loom" &&
                   saved[0].password == password;
        });
    };
    r = savedWith("s3cret");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].password, "s3cret");
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["info"], "0");
    EXPECT_EQ(r["error"].substr(0, 1), "0");
    EXPECT_EQ(r["netlist"], "net loom");
    EXPECT_EQ(r["loomcount"], "2");
    EXPECT_EQ(r["gridrow0"], row0);
    qdriver::screenshot("quillo_loom_list_saved.png");
    // The cell entered (from another) and left untouched keeps the
    // password; saved again, the mask never becomes it.
    ask("edit 0 2");
    ask("commit");
    r = ask("edit 0 3");
    EXPECT_EQ(r["editing"], "********");
    r = ask("commit");
    const std::string first = qtest::readText(looms);
    clickOn(r["gridsave"]);
    r = qdriver::waitFor(workDir, [&](Report &) { return qtest::readText(looms + ".old") == first; });
    ASSERT_EQ(qtest::readText(looms + ".old"), first);
    ASSERT_TRUE(readLoomListFile(looms, saved));
    EXPECT_EQ(saved[0].password, "s3cret");
    EXPECT_NE(qtest::readText(looms).find("\"s3cret\""), std::string::npos);
    EXPECT_EQ(qtest::readText(looms).find("*****"), std::string::npos);
    // Entered again, the mask is selected: what is typed replaces it.
    r = ask("edit 0 3");
    clickOn(r["editfield"]);
    r = ask("edit 0 3");
    std::this_thread::sleep_for(300ms);
    qdriver::xdotool({"type", "--delay", "60", "n3w"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["editing"] == "***"; });
    EXPECT_EQ(r["editing"], "***");
    r = ask("commit");
    clickOn(r["gridsave"]);
    r = savedWith("n3w");
    EXPECT_EQ(saved[0].password, "n3w");
    r = ask();
    clickOn(r["gridclose"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "0"; });
    // Opened again, the editor shows the list as saved.
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["editentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "1"; });
    EXPECT_EQ(r["gridrow0"], row0);
    clickOn(r["gridclose"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["grid"] == "0"; });

    // Loom > Send card... with a JPEG: refused, naming the file and why.
    const std::string jpeg = home.file("photo.jpg");
    ASSERT_TRUE(qtest::writeFile(jpeg, qtest::readText(qtest::sourceDir() + "/loader/fuzz/corpus/jpeg/rgb.jpg")));
    const auto choose = [&](const std::string &path) {
        Report x = ask();
        clickOn(x["loom"]);
        x = ask();
        clickOn(x["sendentry"]);
        x = qdriver::waitFor(workDir, [](Report &y) { return y["filedialog"] == "1"; });
        x = ask("path " + path);
        clickOn(x["okbutton"]);
        x = qdriver::waitFor(workDir, [&](Report &y) {
            return y["sendwindow"] == "1" && y["chosen"] == path && y["senditem1"] != "0 0 0 0";
        });
        EXPECT_EQ(x["chosen"], path) << x["sendlist"] << " " << x["sendwindow"] << " " << x["error"];
        // The send list offers the looms read at start.
        EXPECT_EQ(x["sendlist"].rfind("net loom|", 0), 0u) << x["sendlist"];
        clickOn(x["senditem1"]);
        return qdriver::waitFor(workDir, [](Report &y) { return y["selected"] == "1"; });
    };
    r = choose(jpeg);
    ASSERT_EQ(r["selected"], "1");
    clickOn(r["sendbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"].rfind("1 ", 0) == 0; });
    const std::string refused = "1 The card cannot be sent./" + jpeg + ": JPEG picture, not a card of the format ";
    EXPECT_EQ(r["error"].rfind(refused, 0), 0u) << r["error"];
    EXPECT_NE(r["error"].find("/net loom"), std::string::npos) << r["error"];
    EXPECT_EQ(r["sending"], "0");
    qdriver::screenshot("quillo_loom_send_jpeg_refused.png");
    EXPECT_NE(access((ftp.root() + "/cards/photo.jpg").c_str(), F_OK), 0) << "nothing sent";
    clickOn(r["errorok"]);
    r = ask();
    clickOn(r["sendclose"]);
    // A card: sent with the login read at start (the server knows only
    // that password).
    std::this_thread::sleep_for(1200ms);
    r = choose(card);
    ASSERT_EQ(r["selected"], "1");
    clickOn(r["sendbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["info"] == "1" || x["error"].rfind("1 ", 0) == 0; });
    ASSERT_EQ(r["info"], "1") << r["error"];
    EXPECT_EQ(r["infotext"], "sent to net loom ... OK/");
    EXPECT_EQ(qtest::readFile(ftp.root() + "/cards/design.jc5"), cardBytes());
}

TEST_F(LoomSendGui, WeavingReportThatCannotBeWrittenNamesItsFile) {
    // The loom's weaving log open, then its HTML folder gone: the weaving
    // report cannot be written, and the error names the report's own file.
    Report r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1"; });
    clickOn(r["logsmode"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["listmode"] == "1"; });
    ASSERT_EQ(r["listmode"], "1");
    clickOn(r["netitem1"]);
    std::this_thread::sleep_for(700ms);
    clickOn(r["open"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["logwindow"] == "1"; });
    ASSERT_EQ(r["logwindow"], "1") << r["error"];
    r = ask("closelog");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["logwindow"] == "0"; });
    ASSERT_EQ(std::system(("rm -rf '" + home.file("html") + "'").c_str()), 0);
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1"; });
    std::this_thread::sleep_for(300ms);
    r = ask();
    clickOn(r["reportbutton"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"].rfind("1 ", 0) == 0; });
    EXPECT_EQ(r["error"], "1 The file cannot be written: " + home.file("html/net loom.html") + "/");
    EXPECT_TRUE(qtest::readText(home.file("browsed")).empty()) << r["error"];
    qdriver::screenshot("quillo_weaving_report_unwritable.png");
}

// A loom that falls silent holds neither the window nor the user: the send
// runs while the window answers, its progress line says what goes where,
// and Cancel ends it at once; a silence ends by itself after the bounded
// wait. Every failed line says why, in the error dialog; Loom network >
// Open says that a loom refused the login.
TEST_F(TroubledLooms, SendStaysAliveCancelsAndSaysWhy) {
    ASSERT_GT(quiet.port(), 0);
    const auto choose = [&] {
        Report x = ask();
        clickOn(x["loom"]);
        x = ask();
        clickOn(x["sendentry"]);
        x = qdriver::waitFor(workDir, [](Report &y) { return y["filedialog"] == "1"; });
        x = ask("path " + card);
        clickOn(x["okbutton"]);
        return qdriver::waitFor(workDir, [&](Report &y) { return y["sendwindow"] == "1" && y["chosen"] == card; });
    };
    Report r = choose();
    ASSERT_EQ(r["sendlist"].find("quiet loom|"), r["sendlist"].find(" quiet loom|") + 1) << r["sendlist"];
    EXPECT_EQ(r["sendcancel"].substr(r["sendcancel"].size() - 2), " 0") << "Cancel is off until a send runs";
    // The silent loom alone (the third of the list).
    r = ask("select 3");
    ASSERT_EQ(r["selected"], "1");
    clickOn(r["sendbutton"]);
    const auto sent = std::chrono::steady_clock::now();
    // The window answers while the transfer waits on the loom.
    r = qdriver::waitFor(workDir, [](Report &x) { return x["progressline"] == "design.jc5 sent to quiet loom"; });
    EXPECT_EQ(r["sending"], "1");
    EXPECT_EQ(r["info"], "0");
    EXPECT_EQ(r["progressline"], "design.jc5 sent to quiet loom") << r["progressline"];
    EXPECT_EQ(r["sendcancel"].substr(r["sendcancel"].size() - 2), " 1");
    qdriver::screenshot("quillo_loom_send_progress.png");
    clickOn(r["sendcancel"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"].rfind("1 ", 0) == 0; });
    EXPECT_EQ(r["error"], "1 sent to quiet loom ... failed: cancelled/");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 20s) << "the wait for the loom is 35 s";
    EXPECT_EQ(r["sending"], "0");
    EXPECT_EQ(r["progressline"], "");
    clickOn(r["errorok"]);

    // With a short stall time the silence ends by itself; a refused login
    // and a sound loom in the same send.
    ask("stall 1");
    r = choose();
    ask("select 3");
    ask("also 4");
    r = ask("also 1");
    ASSERT_EQ(r["selected"], "3");
    clickOn(r["sendbutton"]);
    // The sound loom first, then the silent one: its line starts without
    // the bytes the last card ended with.
    r = qdriver::waitFor(workDir, [](Report &x) {
        return x["progressline"].rfind("design.jc5 sent to quiet loom", 0) == 0 || x["error"].rfind("1 ", 0) == 0;
    });
    EXPECT_EQ(r["progressline"], "design.jc5 sent to quiet loom");
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"].rfind("1 ", 0) == 0; });
    EXPECT_EQ(r["error"], "1 sent to net loom ... OK/sent to quiet loom ... failed: no answer for 6 s/"
                          "sent to locked loom ... failed: login refused (530 Authentication failed.)/");
    qdriver::screenshot("quillo_loom_send_causes.png");
    clickOn(r["errorok"]);
    EXPECT_EQ(qtest::readFile(ftp.root() + "/cards/design.jc5"), cardBytes());

    // Loom network > Open on the loom that refuses the login.
    r = ask();
    clickOn(r["loom"]);
    r = ask();
    clickOn(r["networkentry"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["loomlist"] == "1" && x["netitem1"] != "0 0 0 0"; });
    EXPECT_EQ(r["netlist"], "net loom quiet loom locked loom");
    r = ask("netselect 3");
    clickOn(r["open"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["error"].rfind("1 ", 0) == 0; });
    EXPECT_EQ(r["error"], "1 The loom refused the login./locked loom (" + ftp.address() +
                              "): login refused (530 Authentication failed.)");
}
