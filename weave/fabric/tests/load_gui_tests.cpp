// quillo's File menu under Xvfb: Open weave... chosen with the keyboard, the
// path typed into the file dialog, the weave in the editor (F2) cell by cell
// and its name in the editor's title (xprop); a gzipped weave whose name
// holds quotes and "$(...)" unpacked beside itself; a weave image; Open
// fabric... over a modified fabric asking first, its answers "load without
// saving" and "cancel". quillo runs in a child process and answers through a
// command file.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

// After gtest: the X headers define None.
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <XmHTML/XmHTML.h>

#include "fabric/current_file.h"
#include "fabric/image_exports.h"
#include "fabric/load_dispatch.h"
#include "fabric/loader_callbacks.h"
#include "fabric/save_files.h"
#include "jacquard/design_image.h"
#include "weave_editor/float_stats.h"
#include "motifc/xhelpers.h"
#include "shell/dispatcher.h"
#include "shell/quillo.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/report/fabric_report.h"
#include "weave_editor/weave_state.h"

extern uint8_t fabricModified;
void setFabricModified(int flag);

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;
int splashBefore = -1;  // the start-up window up just before a "splashload"

// ---- in quillo -------------------------------------------------------------

std::string labelText(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string r = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return r;
}

using qdriver::geometryOf;

Window shellWindow(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w && XtIsRealized(w) ? XtWindow(w) : 0;
}

// A compound string as text of the program's locale.
std::string textOf(XmString s) {
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

// The name a report looks for in the file dialog's lists ("want NAME").
std::string wanted;

// The items of a list joined by "|", and the place on the screen of the
// first whose text ends in `wanted`.
void listReport(std::ostream &out, const char *key, Widget list) {
    XmStringTable items = nullptr;
    int count = 0;
    if (list) XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    std::string joined, box = "0 0 0 0";
    for (int i = 0; i < count; ++i) {
        const std::string t = textOf(items[i]);
        joined += (i ? "|" : "") + t;
        Position x, y;
        Dimension w, h;
        if (box == "0 0 0 0" && !wanted.empty() && t.size() >= wanted.size() &&
            t.compare(t.size() - wanted.size(), wanted.size(), wanted) == 0 && XtIsRealized(list) &&
            XmListPosToBounds(list, i + 1, &x, &y, &w, &h)) {
            Position rx = 0, ry = 0;
            XtTranslateCoords(list, x, y, &rx, &ry);
            box = std::to_string(rx) + " " + std::to_string(ry) + " " + std::to_string(w) + " " + std::to_string(h);
        }
    }
    out << key << " " << joined << "\n" << key << "box " << box << "\n";
}

void writeReport() {
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "mainwindow " << shellWindow(slot(kSlotMainWindow)) << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "editorwindow " << shellWindow(slot(156)) << "\n";
    out << "editorshown " << isWidgetViewable(slot(156)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    out << "dialogtext " << geometryOf(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    if (fsb) {
        char *filter = XmTextFieldGetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_FILTER_TEXT));
        out << "filter " << (filter ? filter : "") << "\n";
        XtFree(filter);
        XmString folder = nullptr;
        XtVaGetValues(fsb, XmNdirectory, &folder, nullptr);
        out << "folder " << textOf(folder) << "\n";
        XmStringFree(folder);
        listReport(out, "dirs", XmFileSelectionBoxGetChild(fsb, XmDIALOG_DIR_LIST));
        listReport(out, "files", XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST));
    }
    Widget q = slot(kSlotQuestionDialog);
    out << "question " << (q && XtIsManaged(q)) << "\n";
    if (q) {
        auto button = [&](unsigned char b) { return geometryOf(XmMessageBoxGetChild(q, b)); };
        out << "questionok " << button(XmDIALOG_OK_BUTTON) << "\n";
        out << "questioncancel " << button(XmDIALOG_CANCEL_BUTTON) << "\n";
        out << "questionhelp " << button(XmDIALOG_HELP_BUTTON) << "\n";
    }
    out << "ends " << weaveState.ends << "\npicks " << weaveState.picks << "\n";
    std::string cells;
    for (int y = 0; y < weaveState.picks && y < 64; ++y) {
        for (int x = 0; x < weaveState.ends && x < 64; ++x)
            cells += weaveState.weave.bits && getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        cells += '/';
    }
    out << "cells " << cells << "\n";
    out << "name " << weaveState.weaveName << "\n";
    out << "modified " << int(fabricModified) << "\n";
    out << "loading " << loadInProgress << "\n";
    // The overlay images' controls.
    const auto fieldText = [](Widget w) {
        char *t = w && XmIsTextField(w) ? XmTextFieldGetString(w) : nullptr;
        std::string text = t ? t : "none";
        XtFree(t);
        return text;
    };
    out << "spin133 " << (spinEntries ? fieldText(spinEntries[133].text) : "none") << "\n";
    out << "field248 " << fieldText(slot(248)) << "\nfield406 " << fieldText(slot(406)) << "\n";
    out << "toggle430 " << (slot(430) && XmToggleButtonGetState(slot(430))) << "\n";
    out << "sensitive247 " << (slot(247) && XtIsSensitive(slot(247))) << "\n";
    out << "sensitive248 " << (slot(248) && XtIsSensitive(slot(248))) << "\n";
    out << "wrinkleswitch " << commandSettings.singleImageSwitch << "\n";
    // The warp sections window's include-selvedges toggle and first warper.
    for (const auto &[key, name] : {std::pair{"wsselvedges", "*wsSelvedges"}, {"warper0", "*wsWarper0"}}) {
        Widget t = XtNameToWidget(topLevel, name);
        out << key << " " << (t && XmIsToggleButton(t) ? int(XmToggleButtonGetState(t)) : -1) << "\n";
    }
    out << "savetimer " << (imageSaveTimer != 0) << "\n";
    // The jacquard window's status line (the position and colour last shown).
    out << "jacquardstatus [" << labelText(slot(kSlotJacquardStatus)) << "]\n";
    // The colour table's name-first toggle (slot 642).
    out << "namefirst " << (slot(642) && XmIsToggleButton(slot(642)) ? int(XmToggleButtonGetState(slot(642))) : -1)
        << "\n";
    // The colour table's copyright warning (slot 638): the rows its lines
    // stand on.
    if (Widget w = slot(638); w && XmIsText(w)) {
        char *t = XmTextGetString(w);
        std::set<Position> rows;
        for (XmTextPosition p = 0;; ++p) {
            Position x = 0, y = 0;
            if ((p == 0 || t[p - 1] == '\n') && XmTextPosToXY(w, p, &x, &y)) rows.insert(y);
            if (!t[p]) break;
        }
        out << "warningrows " << rows.size() << "\n";
        XtFree(t);
    } else {
        out << "warningrows 1\n";
    }
    out << "splashshown " << splashBefore << isWidgetViewable(slot(kSlotStartupWindow)) << "\n";
    // The consumption window's ends field, and whether its report page is
    // the report of the fabric now open.
    out << "consumptionends " << fieldText(XtNameToWidget(topLevel, "*cF0")) << "\n";
    char *page = slot(kSlotHtmlReport) ? XmHTMLTextGetSource(slot(kSlotHtmlReport)) : nullptr;
    out << "reportcurrent " << (page && page == buildFabricReportHtml(1, 0)) << "\n";
    // The titles of the colour table, the loom output dialog and the report
    // options, each from a widget inside the window.
    // The raised preview's window (slot 252) is the fabric's second window.
    for (const auto &[key, n] :
         {std::pair{"palettetitle", 636}, {"loomtitle", 105}, {"optionstitle", 568}, {"secondtitle", 252}}) {
        Widget w = slot(n);
        while (w && !XtIsShell(w)) w = XtParent(w);
        char *title = nullptr;
        if (w) XtVaGetValues(w, XmNtitle, &title, nullptr);
        out << key << " " << (title ? title : "none") << "\n";
    }
    // The weave editor's float classes and cut-at-image-border toggle.
    const auto menuIndex = [](const char *name) {
        Widget w = XtNameToWidget(topLevel, name), shown = nullptr;
        if (w) XtVaGetValues(w, XmNmenuHistory, &shown, nullptr);
        // Without a history the menu shows its first entry.
        return !w ? -1 : shown ? getOptionMenuIndex(shown) : 0;
    };
    Widget border = XtNameToWidget(topLevel, "*cutFloatBorder");
    out << "floatmenus " << menuIndex("*warpFloatMode") << " " << menuIndex("*weftFloatMode") << "\n";
    out << "bordertoggle " << (border ? int(XmToggleButtonGetState(border)) : -1) << "\n";
    out << "floatvalues " << warpFloatMode << " " << weftFloatMode << " " << designImage.cutFloatImageBorder
        << "\n";
    qdriver::writeReport(workDir, out.str());
}

// A push button or toggle of the resource file pressed as a click presses it.
void press(const char *name) {
    Widget w = XtNameToWidget(topLevel, name);
    if (!w) return;
    if (XmIsToggleButton(w))
        XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
    else
        XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

void handle(const std::string &command) {
    if (command == "modify") setFabricModified(1);
    if (command == "keep7") {
        panelImageSlots[0].byteSetting = 7;
        setSpinEntryByte(133, &panelImageSlots[0].byteSetting);
    }
    if (command.rfind("want ", 0) == 0) wanted = command.substr(5);
    // A file of a load type, as the File menu's entries load it ("load TYPE PATH").
    if (command.rfind("load ", 0) == 0) {
        std::istringstream in(command.substr(5));
        int type = 0;
        std::string path;
        in >> type;
        std::getline(in >> std::ws, path);
        loadFileByType(path.c_str(), type);
    }
    if (command.rfind("press ", 0) == 0) press(command.substr(6).c_str());
    // File > Save design image as... ("savedesign PATH").
    if (command.rfind("savedesign ", 0) == 0) saveDesignImage(command.substr(11));
    // The start-up window up, as in the first second after a start, and a
    // fabric opened at once ("splashload PATH"): whether the window was up.
    if (command.rfind("splashload ", 0) == 0) {
        raiseShellOfWidget(slot(kSlotStartupWindow));
        XSync(XtDisplay(topLevel), False);
        splashBefore = isWidgetViewable(slot(kSlotStartupWindow));
        loadFileByType(command.substr(11).c_str(), kLoadFabric);
    }
    // The status line as the pointer over a design leaves it.
    if (command.rfind("status ", 0) == 0) setLabelText(slot(kSlotJacquardStatus), command.substr(7).c_str());
    if (command == "unsetwarper")
        if (Widget t = XtNameToWidget(topLevel, "*wsWarper0")) XmToggleButtonSetState(t, False, False);
    // The fabric saved as File > Save fabric as... saves it ("save PATH").
    if (command.rfind("save ", 0) == 0) {
        saveTargetName = command.substr(5);
        runSave(0);
    }
    // Another fabric's choices, the widgets left as they were.
    if (command == "otherfloats") {
        warpFloatMode = weftFloatMode = 0;
        designImage.cutFloatImageBorder = 0;
    }
    // Without a window manager the main window comes back to the top here.
    if (command == "raisemain")
        if (Window w = shellWindow(slot(kSlotMainWindow))) XRaiseWindow(XtDisplay(topLevel), w);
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

pid_t startQuillo(const qtest::TempDir &home) {
    return qdriver::runQuillo(home, "", started);
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// 5 ends, 3 picks, an irregular pattern.
const char kRows[3] = {char(0xa8), char(0x48), char(0x30)};
const char *const kCells = "10101/01001/00110/";

std::string weaveText() { return "#BINDING\n#DIM=5 3\n#BFNAME=irregular\n#BATMAP=\n" + std::string(kRows, 3) + "#END\n"; }

// A small fabric of that weave, one yarn, with the property keyword lines
// given.
std::string fabricText(const std::string &keywords) {
    return "# Fabric\n#\n#\n100 120\n#\n" + keywords + "#Y_DEF=A\n#Y_NAME=Wool\n#Y_END\n# osnova\n0\n#\n-1\n5A\n#\n1\n3a\n" +
           weaveText();
}

std::string gzipped(const std::string &text) {
    std::string out(compressBound(uLong(text.size())) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// File > (entry n of the File menu) with the keyboard, the path typed over
// the dialog's preset name, OK with Return.
void openWithKeyboard(Report r, int downs, const std::string &path) {
    r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return"});
    for (int i = 0; i < downs; ++i) keys({"Down"});
    keys({"Return"});
    Report d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    // The pointer into the name field (the server has no window manager to
    // give the dialog the focus), then clear it and type the path.
    d = ask();
    clickOn(d["dialogtext"]);
    // The click lands inside the preset name: clear both sides of it.
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", path});
    keys({"Return"});
}

// An indexed design image: red, with the shape given in blue.
bool writeRedAndBlueDesign(const std::string &path, const std::string &size, const std::string &shape) {
    return qtest::run({"convert", "-size", size, "xc:red", "-fill", "blue", "-draw", shape, "-type", "palette",
                       "PNG8:" + path}) == 0;
}

std::string listing(const std::string &dir) {
    std::string out;
    qtest::run({"ls", "-A", dir}, &out);
    return out;
}

}  // namespace

// Each walk: its own X server, home and file folder, and quillo started
// there; a quillo still running when a walk ends (a failed assertion) is
// stopped with it.
class LoadGui : public ::testing::Test {
protected:
    qtest::XvfbServer server{{"-screen", "0", "1280x1024x24"}};
    qtest::TempDir home, files;
    pid_t pid = -1;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.display().c_str(), 1);
        workDir = home.path();
    }
    void TearDown() override { quit(); }
    // quillo started on the setup text given (nullptr: the home's setup file
    // as the walk left it, none for a new user); its first report in r.
    bool start(const char *setup, Report &r) {
        if (setup) qtest::writeFile(home.file(".velmor"), std::string(setup));
        pid = startQuillo(home);
        r = qdriver::firstReport(workDir);
        EXPECT_FALSE(r["number"].empty()) << "quillo did not start";
        return !r["number"].empty();
    }
    void quit() {
        if (pid > 0) stop(pid);
        pid = -1;
    }
};

TEST_F(LoadGui, FileMenuOpensWeavesAndFabrics) {
    const std::string weave = files.file("irregular.bnd");
    qtest::writeFile(weave, weaveText());
    Report r;
    ASSERT_TRUE(start("#END\n", r));
    std::this_thread::sleep_for(700ms);

    // File > Open weave... (the second entry).
    openWithKeyboard(r, 1, weave);
    r = waitFor([](Report &x) { return x["name"] == "irregular.bnd"; });
    EXPECT_EQ(r["name"], "irregular.bnd");
    EXPECT_EQ(r["ends"], "5");
    EXPECT_EQ(r["picks"], "3");
    EXPECT_EQ(r["cells"], kCells);
    EXPECT_EQ(r["dialog"], "0");
    // F2 shows the weave editor with the weave's name in its title.
    clickOn(r["main"]);
    keys({"F2"});
    r = waitFor([](Report &x) { return x["editorshown"] == "1"; });
    EXPECT_EQ(r["editorshown"], "1");
    std::string title;
    for (int i = 0; i < 30 && title.find("irregular.bnd") == std::string::npos; ++i) {
        qtest::run({"xprop", "-id", ask()["editorwindow"], "WM_NAME"}, &title);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(title.find("irregular.bnd"), std::string::npos) << title;
    EXPECT_EQ(ask()["cells"], kCells);
    screenshot("quillo_open_weave.png");

    // A gzipped weave whose name holds quotes and $(...): unpacked beside
    // itself, the packed file gone, nothing else made.
    qtest::TempDir packed;
    const std::string odd = packed.file("it's \"odd\" $(touch pwned).bnd");
    qtest::writeFile(odd + ".gz", gzipped("#BINDING\n#DIM=2 2\n#BATMAP=\n\x80\x40#END\n"));
    r = ask();
    openWithKeyboard(r, 1, odd + ".gz");
    r = waitFor([](Report &x) { return x["ends"] == "2"; });
    EXPECT_EQ(r["ends"], "2");
    EXPECT_EQ(r["cells"], "10/01/");
    EXPECT_EQ(listing(packed.path()), "it's \"odd\" $(touch pwned).bnd\n");
    EXPECT_NE(access("pwned", F_OK), 0);

    // A weave image: dark pixels are set cells, the top row the last pick.
    const std::string image = files.file("dots.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "3x2", "xc:white", "-fill", "black", "-draw", "point 0,0",
                          "-draw", "point 2,1", image}),
              0);
    r = ask();
    openWithKeyboard(r, 1, image);
    r = waitFor([](Report &x) { return x["name"] == "dots.png"; });
    EXPECT_EQ(r["ends"], "3");
    EXPECT_EQ(r["cells"], "001/100/");
    screenshot("quillo_open_weave_image.png");

    // File > Open fabric... over a modified fabric: the question, then
    // "cancel" (nothing read) and "load without saving".
    const std::string fabricAsWeave = files.file("again.bnd");
    qtest::writeFile(fabricAsWeave, weaveText());
    r = ask("modify");
    EXPECT_EQ(r["modified"], "1");
    openWithKeyboard(r, 0, fabricAsWeave);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    screenshot("quillo_open_fabric_question.png");
    EXPECT_EQ(r["name"], "dots.png");
    clickOn(r["questionhelp"]);  // "cancel"
    r = waitFor([](Report &x) { return x["question"] == "0"; });
    EXPECT_EQ(r["question"], "0");
    EXPECT_EQ(r["name"], "dots.png");
    EXPECT_EQ(r["modified"], "1");
    openWithKeyboard(r, 0, fabricAsWeave);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questioncancel"]);  // "load without saving"
    r = waitFor([](Report &x) { return x["name"] == "again.bnd"; });
    EXPECT_EQ(r["name"], "again.bnd");
    EXPECT_EQ(r["cells"], kCells);
    // The open fabric took the weave of the file: a change to save.
    EXPECT_EQ(r["modified"], "1");
    quit();

    // The file dialog's extra panel is in the resource file.
    const std::string out = qtest::readText(home.file("out"));
    for (int n : {352, 353})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(n) + "\n"), std::string::npos) << n;
}

// A folder whose name holds accented and CJK letters: the file dialog enters
// it from its folder list, lists its files by their names and opens one.
TEST_F(LoadGui, FileDialogEntersAndOpensFoldersOfAnyLetters) {
    const std::string folder = "Mé dossier ünïcode 織物", name = "tissé 布.bnd";
    ASSERT_EQ(mkdir(files.file(folder).c_str(), 0755), 0);
    qtest::writeFile(files.file(folder + "/" + name), weaveText());
    // The weave dialog starts in the folder above it.
    qtest::writeFile(home.file(".velmor"), "#PATH_WEAVES=" + files.file("start.bnd") + "\n#END\n");
    Report r;
    ASSERT_TRUE(start(nullptr, r));
    std::this_thread::sleep_for(700ms);

    // File > Open weave..., the folder chosen twice in the folder list.
    ask("want " + folder);
    r = ask("raisemain");
    clickOn(r["main"]);
    keys({"F10", "Return", "Down", "Return"});
    r = waitFor([](Report &x) { return x["dialog"] == "1" && x["dirsbox"] != "0 0 0 0"; });
    ASSERT_NE(r["dirsbox"], "0 0 0 0") << r["dirs"];
    const qdriver::Box b = qdriver::box(r["dirsbox"]);
    xdotool({"mousemove", "--sync", std::to_string(b.x + b.w / 2), std::to_string(b.y + b.h / 2), "click",
             "--repeat", "2", "--delay", "80", "1"});
    ask("want " + name);
    r = waitFor([&](Report &x) { return x["filesbox"] != "0 0 0 0"; });
    // The folder list names folders within the folder shown above it; the
    // filter holds the pattern alone.
    EXPECT_EQ(r["folder"], files.file(folder) + "/");
    EXPECT_EQ(r["filter"], "*");
    EXPECT_NE(r["files"].find(name), std::string::npos) << r["files"];
    screenshot("quillo_file_dialog_letters.png");

    // The file chosen twice opens.
    const qdriver::Box f = qdriver::box(r["filesbox"]);
    ASSERT_GT(f.w, 0);
    xdotool({"mousemove", "--sync", std::to_string(f.x + f.w / 2), std::to_string(f.y + f.h / 2), "click",
             "--repeat", "2", "--delay", "80", "1"});
    r = waitFor([&](Report &x) { return x["name"] == name; });
    EXPECT_EQ(r["name"], name);
    EXPECT_EQ(r["cells"], kCells);
    quit();
    const std::string err = qtest::readText(home.file("err"));
    EXPECT_EQ(err.find("not supported in font"), std::string::npos) << err;
}

// File > Open fabric... with a fabric that names an overprint and a wrinkle
// image: the images' controls show what the loads made of them.
TEST_F(LoadGui, FabricWithOverlayImagesShowsTheirControls) {
    ASSERT_EQ(qtest::run({"convert", "-size", "4x3", "xc:red", "xc:blue", "+append", "-type", "Palette", "-define",
                          "png:color-type=3", files.file("print.png")}),
              0);
    ASSERT_EQ(qtest::run({"convert", "-size", "5x5", "xc:gray40", files.file("wrinkle.png")}), 0);
    const std::string fabric = files.file("overlaid.qlf");
    qtest::writeFile(fabric, fabricText("#OVERPRINT_FILE=00/print.png\n#WRINKLE_FILE=00/wrinkle.png\n"));
    Report r;
    ASSERT_TRUE(start("#END\n", r));
    std::this_thread::sleep_for(700ms);
    r = ask("keep7");
    EXPECT_EQ(r["spin133"], "7");
    EXPECT_EQ(r["toggle430"], "0");

    openWithKeyboard(r, 0, fabric);
    r = waitFor([](Report &x) { return x["cells"] == kCells && x["loading"] == "0"; });
    EXPECT_EQ(r["cells"], kCells);
    // The overprint's colours were not kept: its byte is 0; both images at
    // the strength 70; the wrinkle switched on.
    EXPECT_EQ(r["spin133"], "0");
    EXPECT_EQ(r["field248"], "70");
    EXPECT_EQ(r["sensitive247"], "1");
    EXPECT_EQ(r["sensitive248"], "1");
    EXPECT_EQ(r["field406"], "70");
    EXPECT_EQ(r["toggle430"], "1");
    EXPECT_EQ(r["wrinkleswitch"], "1");
    EXPECT_EQ(r["modified"], "0");
    // A fabric without an overprint image: its zoom and intensity go
    // insensitive.
    const std::string plain = files.file("plain.qlf");
    qtest::writeFile(plain, fabricText(""));
    r = ask("load 0 " + plain);
    EXPECT_EQ(r["sensitive247"], "0");
    EXPECT_EQ(r["sensitive248"], "0");
    r = ask("load 0 " + fabric);
    EXPECT_EQ(r["sensitive247"], "1");
    EXPECT_EQ(r["sensitive248"], "1");
    quit();
}

// A fabric opened while the warp sections window is open shows its choice of
// selvedges and its warper there.
TEST_F(LoadGui, WarpSectionsWindowShowsTheOpenedFabric) {
    const auto fabricWith = [&](const std::string &name, int selvedges) {
        const std::string path = files.file(name);
        qtest::writeFile(path, fabricText("#NUM_WARP_SECTIONS=2\n#WARPER_NUM=0\n#WARP_INCLUDE_SELVEDGES=" +
                                          std::to_string(selvedges) + "\n"));
        return path;
    };
    const std::string without = fabricWith("without.qlf", 0), with = fabricWith("with.qlf", 1);
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    r = ask("press *warpSectionsEntry");
    EXPECT_EQ(r["wsselvedges"], "1");
    r = ask("unsetwarper");
    EXPECT_EQ(r["warper0"], "0");
    r = ask("load 0 " + without);
    EXPECT_EQ(r["wsselvedges"], "0");
    EXPECT_EQ(r["warper0"], "1");
    r = ask("load 0 " + with);
    EXPECT_EQ(r["wsselvedges"], "1");
    // Pressing the chosen warper keeps it chosen.
    r = ask("press *wsWarper0");
    EXPECT_EQ(r["warper0"], "1");
    quit();
}

// An opened fabric's figures reach the consumption window while it is open:
// its ends field and its report page show each fabric opened; the start-up
// window, when up, goes.
TEST_F(LoadGui, OpenedFabricReachesTheConsumptionWindowAndHidesTheStartUpWindow) {
    const auto techFabric = [&](const std::string &name, int ends) {
        const std::string path = files.file(name);
        std::string text = fabricText("");
        text.replace(0, 21, "# Fabric\nTECH\n#\n100 120\n0 " + std::to_string(ends) + " 0 1 1 0 0 0 0\n");
        qtest::writeFile(path, text);
        return path;
    };
    const std::string narrow = techFabric("narrow.qlf", 240), wide = techFabric("wide.qlf", 3600);
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    ask("press *consumptionEntry");
    // The start-up window up: the opened fabric hides it.
    r = ask("splashload " + narrow);
    EXPECT_EQ(r["splashshown"], "10");
    EXPECT_EQ(r["consumptionends"], "240");
    EXPECT_EQ(r["reportcurrent"], "1");
    r = ask("load 0 " + wide);
    EXPECT_EQ(r["consumptionends"], "3600");
    EXPECT_EQ(r["reportcurrent"], "1");
    quit();
}

// An opened fabric names its repeat in its second window, the raised
// preview beside the consumption figures, and the jacquard window's status
// line no longer names a colour of the design before.
TEST_F(LoadGui, AnOpenedFabricTitlesItsSecondWindowAndEmptiesTheDesignStatus) {
    const std::string plain = files.file("plain.qlf");
    qtest::writeFile(plain, fabricText(""));
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    ask("press *consumptionEntry");
    r = ask("status 12, 40: colour 3");
    EXPECT_EQ(r["jacquardstatus"], "[12, 40: colour 3]");
    r = ask("load 0 " + plain);
    // Warp 5 threads at 100, weft 3 at 120 threads a 10 cm.
    EXPECT_EQ(r["secondtitle"], "Fabric; 5x3 threads; 5x2.5 mm");
    EXPECT_EQ(r["jacquardstatus"], "[]");
    quit();
}

// A weave loaded into a weft-blanket entry brings the weave window to the
// front when the blanket window's toggle is on.
TEST_F(LoadGui, BlanketEntryLoadRaisesTheWeaveWindowWhenAsked) {
    const std::string weave = files.file("entry.qlw");
    qtest::writeFile(weave, weaveText());
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    ASSERT_EQ(r["editorshown"], "0");
    r = ask("load 35 " + weave);
    std::this_thread::sleep_for(300ms);
    r = ask();
    EXPECT_EQ(r["editorshown"], "0");
    ask("press *wbRaiseWeave");
    ask("load 35 " + weave);
    r = waitFor([](Report &x) { return x["editorshown"] == "1"; });
    EXPECT_EQ(r["editorshown"], "1");
    quit();
}

// A saved design image arms the image-save timer; the next design load
// cancels it.
TEST_F(LoadGui, DesignSaveArmsTheImageSaveTimerAndALoadCancelsIt) {
    const std::string design = files.file("squares.png");
    ASSERT_TRUE(writeRedAndBlueDesign(design, "4x4", "rectangle 0,0 1,1"));
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    r = ask("load 20 " + design);
    EXPECT_EQ(r["savetimer"], "0");
    r = ask("savedesign " + files.file("copy.png"));
    EXPECT_EQ(r["savetimer"], "1");
    r = ask("load 20 " + design);
    EXPECT_EQ(r["savetimer"], "0");
    quit();
}

// The colour table, the loom output dialog and the report options carry the
// name of the file last loaded into them in their titles.
TEST_F(LoadGui, LoadedPalettesLoomLayoutsAndReportOptionsNameTheirWindows) {
    const std::string palette = files.file("autumn.col");
    qtest::writeFile(palette, "#COLORMAP\n#COPYRIGHT_WARNING=Shades of the mill\n#COPYRIGHT_WARNING=not for resale\n"
                              "#COLOR_SYSTEM_NAME=Shades\n#COLOR_NAME_FIRST=1\n#ENTRIES=2\n#COLOR_ROWS=1\n"
                              "#LINE=2\n10 20 30 10 20 30 0 0 0\n40 50 60 40 50 60 0 0 0\n#END\n");
    const std::string layout = files.file("dobby16.lay");
    qtest::writeFile(layout, "#LOOM_LAYOUT\n#NO_HOOKS=16\n#END\n");
    const std::string options = files.file("short report.velmor");
    qtest::writeFile(options, "#HTML_OPTIONS\n#COLOR_LETTERS=0\n#END\n");
    // A new user: no setup file.
    Report r;
    ASSERT_TRUE(start(nullptr, r));
    EXPECT_EQ(r["optionstitle"].find("short report"), std::string::npos);

    r = ask("load 2 " + palette);
    EXPECT_EQ(r["palettetitle"], "Colour table; autumn.col 2 [Shades]");
    // "COLOR_NAME_FIRST=1": the name-first toggle is on.
    EXPECT_EQ(r["namefirst"], "1");
    // The two warning lines, each on a row of its own.
    EXPECT_EQ(r["warningrows"], "2");
    r = ask("load 23 " + layout);
    EXPECT_EQ(r["loomtitle"], "Loom layout: dobby16.lay");
    r = ask("load 54 " + options);
    EXPECT_EQ(r["optionstitle"], "HTML options: short report");
    quit();
}

// The weave editor's float classes and the cut-at-image-border toggle, chosen
// for a fabric with a design, are saved with it and shown again when the
// fabric is opened.
TEST_F(LoadGui, AnOpenedFabricShowsItsFloatClassesAndImageBorderChoice) {
    const std::string design = files.file("stripes.png");
    ASSERT_TRUE(writeRedAndBlueDesign(design, "8x8", "rectangle 4,0 7,7"));
    Report r;
    ASSERT_TRUE(start("#PROGRAM_MODE=0\n#END\n", r));
    EXPECT_EQ(r["floatmenus"], "0 0");
    EXPECT_EQ(r["bordertoggle"], "0");
    ask("load 20 " + design);
    ask("press *weaveOp41");
    ask("press *weaveOp45");
    r = ask("press *cutFloatBorder");
    EXPECT_EQ(r["floatvalues"], "1 2 1");
    const std::string fabric = files.file("stripes.fab");
    ask("save " + fabric);
    const std::string text = qtest::readText(fabric);
    EXPECT_NE(text.find("#FLOAT_TYPE=1 2\n"), std::string::npos);
    EXPECT_NE(text.find("#CUT_FLOAT_IMAGE_BORDER=1\n"), std::string::npos);

    r = ask("otherfloats");
    EXPECT_EQ(r["floatvalues"], "0 0 0");
    r = ask("load 0 " + fabric);
    EXPECT_EQ(r["floatvalues"], "1 2 1");
    EXPECT_EQ(r["floatmenus"], "1 2");
    EXPECT_EQ(r["bordertoggle"], "1");
    // The toggle switches the fabric's value off again.
    r = ask("press *cutFloatBorder");
    EXPECT_EQ(r["floatvalues"], "1 2 0");
    quit();
}
