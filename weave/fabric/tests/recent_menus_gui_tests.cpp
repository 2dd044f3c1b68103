// quillo's File > Recent and File > From folder under Xvfb, walked as a user
// does: three weaves opened through File > Open weave... appear newest first
// in File > Recent > Weaves with their icons, and picking the second loads
// it (F2 shows its cells); File > From folder > Palettes lists the palettes
// of the colour folder sorted, with their entry counts, and picking one
// loads it; with SHOW_RECENTLY_READ= off the files read are not shown.
// quillo runs in a child process and answers through a command file.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// After gtest: the X headers define None.
#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include "browse/fabric_browse_window.h"
#include "iconio/qiconio.h"
#include "image_browser/image_browse.h"
#include "colour/colour_tables.h"
#include "fabric_common/color_entry.h"
#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

void menuChooseFileCB(Widget w, XtPointer client, XtPointer call);
void setBrowseLoadCB(Widget w, XtPointer client, XtPointer call);
void browseLoadFabric(const char *path);
void setFabricModified(int flag);
extern uint8_t fabricModified;

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    // Every line of the label, the line ends as "|".
    char *text = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                         XmOUTPUT_ALL))
                   : nullptr;
    std::string out = text ? text : "";
    XtFree(text);
    if (s) XmStringFree(s);
    for (char &c : out)
        if (c == '\n') c = '|';
    return out;
}

// The buttons of a menu: "managed label" each, by position.
void reportMenu(std::ostringstream &out, const char *key, const char *menuName) {
    Widget menu = named(menuName);
    if (!menu) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        unsigned char type = XmSTRING;
        if (XmIsLabel(kids[i])) XtVaGetValues(kids[i], XmNlabelType, &type, nullptr);
        out << key << i << " " << (XtIsManaged(kids[i]) ? 1 : 0) << (type == XmPIXMAP_AND_STRING ? " icon " : " text ")
            << (XmIsLabel(kids[i]) ? labelOf(kids[i]) : "") << "\n";
        out << key << i << "geometry " << geometryOf(kids[i]) << "\n";
    }
}

void writeReport() {
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    out << "dialogtext " << geometryOf(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    for (const char *name : {"recentCascade", "recentKind3", "fromFolderCascade", "folderPalettes", "folderLooms",
                             "printCascade", "printThreeFabrics", "printFabric2"}) {
        Widget w = named((std::string("*") + name).c_str());
        out << name << " " << geometryOf(w) << "\n";
    }
    out << "slot688 " << (slot(688) == named("*recentKind3")) << "\n";
    reportMenu(out, "weaves", "*recentKind3Menu");
    reportMenu(out, "palettes", "*folderPalettesMenu");
    reportMenu(out, "looms", "*folderLoomsMenu");
    out << "editorshown " << isWidgetViewable(slot(156)) << "\n";
    out << "ends " << weaveState.ends << "\npicks " << weaveState.picks << "\n";
    std::string cells;
    for (int y = 0; y < weaveState.picks && y < 64; ++y) {
        for (int x = 0; x < weaveState.ends && x < 64; ++x)
            cells += weaveState.weave.bits && getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        cells += '/';
    }
    out << "cells " << cells << "\n";
    out << "name " << weaveState.weaveName << "\n";
    out << "palettecount " << paletteColorCount << "\n";
    if (PaletteWindowColors && paletteColorCount > 0)
        out << "palette0 " << int(PaletteWindowColors[0].screenR) << " " << int(PaletteWindowColors[0].screenG) << " "
            << int(PaletteWindowColors[0].screenB) << "\n";
    out << "pathcolors " << setupPath(SK_PATH_COLORS) << "\n";
    Widget q = slot(kSlotQuestionDialog);
    out << "question " << (q && XtIsManaged(q)) << "\n";
    if (q)
        for (auto [key, child] : {std::pair{"ok", XmDIALOG_OK_BUTTON}, std::pair{"cancel", XmDIALOG_CANCEL_BUTTON},
                                  std::pair{"help", XmDIALOG_HELP_BUTTON}}) {
            Widget b = XmMessageBoxGetChild(q, child);
            out << "question" << key << " " << geometryOf(b) << "\n";
            out << "label" << key << " " << (b ? labelOf(b) : "") << "\n";
        }
    out << "modified " << int(fabricModified) << "\n";
    out << "fabricbrowser " << fabricBrowserWindowOpen() << "\n";
    out << "slot10 " << (slot(10) ? labelOf(slot(10)) : "") << "\n";
    out << "threefabrics " << threeFabrics << "\n";
    out << "pathimages " << setupPath(SK_PATH_IMAGES) << "\npathcards " << setupPath(SK_PATH_CARDS) << "\n";
    out << "imagestart " << imageBrowse.startFile << "\n";
    out << "weavehistory " << historyFolders().weave << "\n";
    Widget error = slot(kSlotErrorDialog);
    XmString message = nullptr;
    if (error) XtVaGetValues(error, XmNmessageString, &message, nullptr);
    std::string errorText = message ? xmStringToText(message, 1) : "";
    for (char &c : errorText)
        if (c == '\n') c = '|';
    out << "error " << (error && XtIsManaged(error)) << " " << errorText << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "readoff") setSetupInt(SK_SHOW_RECENTLY_READ, 0);
    if (command == "modify") setFabricModified(1);
    if (command == "dismisserror" && slot(kSlotErrorDialog)) XtUnmanageChild(slot(kSlotErrorDialog));
    // The fabric browser's current hook with a chosen fabric.
    if (command.rfind("choosefabric ", 0) == 0 && fabricBrowse.loadHook)
        fabricBrowse.loadHook(command.substr(13).c_str());
    // The fabric browser's hook, as a chosen fabric calls it.
    if (command.rfind("browsefabric ", 0) == 0) browseLoadFabric(command.substr(13).c_str());
    // "looms FOLDER": the loom layout menu filled from that folder.
    if (command.rfind("looms ", 0) == 0) {
        setSetupPath(SK_PATH_LOOM, (command.substr(6) + "/x.lay").c_str());
        menuChooseFileCB(named("*folderLooms"), const_cast<char *>("0"), nullptr);
        short columns = 0;
        unsigned char packing = 0;
        XtVaGetValues(named("*folderLoomsMenu"), XmNnumColumns, &columns, XmNpacking, &packing, nullptr);
        std::ostringstream out;
        out << "columns " << columns << "\npacking " << int(packing == XmPACK_COLUMN) << "\n";
        WidgetList kids = nullptr;
        Cardinal n = 0;
        XtVaGetValues(named("*folderLoomsMenu"), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
        int managed = 0;
        for (Cardinal i = 0; i < n; ++i) managed += XtIsManaged(kids[i]) ? 1 : 0;
        out << "managed " << managed << "\nnumber " << ++reportNumber << "\n";
        qdriver::writeReport(workDir, out.str());
        return;
    }
    // "paths IMAGE CARD": the remembered image and card paths moved, as
    // loads move them.
    if (command.rfind("paths ", 0) == 0) {
        const size_t blank = command.find(' ', 6);
        setSetupPath(SK_PATH_IMAGES, command.substr(6, blank - 6).c_str());
        setSetupPath(SK_PATH_CARDS, command.substr(blank + 1).c_str());
    }
    // "purpose N": a browser prepared as the menus prepare it.
    if (command.rfind("purpose ", 0) == 0) setBrowseLoadCB(nullptr, const_cast<char *>(command.c_str() + 8), nullptr);
    if (command == "raisemain")
        if (Widget w = slot(kSlotMainWindow)) {
            while (w && !XtIsShell(w)) w = XtParent(w);
            if (w && XtIsRealized(w)) XRaiseWindow(XtDisplay(topLevel), XtWindow(w));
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
Report waitFor(Pred done) {
    return qdriver::waitFor(workDir, done);
}

std::string weaveText(int ends, const std::string &rows) {
    return "#BINDING\n#DIM=" + std::to_string(ends) + " " + std::to_string(rows.size()) + "\n#BATMAP=\n" + rows +
           "#END\n";
}

// File > Open weave... with the keyboard, the path typed into the dialog.
void openWeave(const std::string &path) {
    Report r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return", "Down", "Return"});
    Report d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    d = ask();
    clickOn(d["dialogtext"]);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", path});
    keys({"Return"});
}

// File > cascade > sub-cascade, clicked; the report once the sub-menu shows.
Report postMenu(const char *cascade, const char *sub, const char *waitKey) {
    Report r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return"});
    std::this_thread::sleep_for(300ms);
    r = ask();
    clickOn(r[cascade]);
    std::this_thread::sleep_for(300ms);
    r = ask();
    clickOn(r[sub]);
    std::this_thread::sleep_for(500ms);
    const std::string key = waitKey;
    return waitFor([&](Report &x) { return x[key] != "0 0 0 0" && !x[key].empty(); });
}

}  // namespace

TEST(RecentMenusGui, RecentWeavesAndFolderPalettes) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string colours = files.file("colours");
    const std::string loom = files.file("loom");
    mkdir(colours.c_str(), 0700);
    mkdir(loom.c_str(), 0700);
    qtest::writeFile(colours + "/warm.col", "#COLORMAP\n#ENTRIES=2\n#LINE=2\n200 40 10\n250 200 0\n");
    qtest::writeFile(colours + "/Cool.col", "#COLORMAP\n#ENTRIES=3\n#LINE=3\n10 40 200\n0 200 250\n1 2 3\n");
    qtest::writeFile(colours + "/notes.txt", "not a palette\n");
    // loom layouts of four makers' formats and one without a format
    const std::pair<const char *, const char *> layouts[] = {
        {"a", "Staubli JC5"}, {"b", "Bonas .EP"}, {"c", "Toyota JAT710"}, {"d", "Somet .ARM"}, {"e", ""}};
    for (const auto &[name, format] : layouts)
        qtest::writeFile(loom + "/" + name + ".lay", std::string("#LOOM_LAYOUT\n#NO_HOOKS=96\n") +
                                                         (*format ? "#CAM_FORMAT=" + std::string(format) + "\n" : "") +
                                                         "#END\n");
    // The user mode: the simplified mode hides File > Print > Fabric 2.
    qtest::writeFile(home.file(".velmor"), "#PATH_COLORS=" + colours + "/warm.col\n#PATH_LOOM=" + loom +
                                               "/none.lay\n#PROGRAM_MODE=0\n#END\n");
    const std::string w1 = files.file("one.bnd"), w2 = files.file("two.bnd"), w3 = files.file("three.bnd");
    qtest::writeFile(w1, weaveText(2, "\x80\x40"));
    qtest::writeFile(w2, weaveText(3, "\xa0\x40\x20"));
    qtest::writeFile(w3, weaveText(4, "\x90\x60"));
    const pid_t pid = qdriver::runQuillo(home, "", started);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(r["slot688"], "1");

    for (const std::string &w : {w1, w2, w3}) {
        openWeave(w);
        const std::string base = w.substr(w.rfind('/') + 1);
        r = waitFor([&](Report &x) { return x["name"] == base; });
        ASSERT_EQ(r["name"], base);
    }

    // File > Recent > Weaves: the files read, newest first, after the separator.
    r = postMenu("recentCascade", "recentKind3", "weaves21geometry");
    screenshot("quillo_recent_weaves.png");
    EXPECT_EQ(r["weaves0"].substr(0, 1), "0");
    EXPECT_EQ(r["weaves20"].substr(0, 1), "1");
    ASSERT_EQ(r["weaves21"].substr(0, 7), "1 icon ") << r["weaves21"];
    EXPECT_EQ(r["weaves21"].substr(7, w3.size()), w3);
    EXPECT_EQ(r["weaves22"].substr(7, w2.size()), w2);
    EXPECT_EQ(r["weaves23"].substr(7, w1.size()), w1);
    EXPECT_EQ(r["weaves24"].substr(0, 1), "0");
    // The detail line (Motif drops the line end when the label is read back)
    // names the format and the size, then the date.
    EXPECT_NE(r["weaves22"].find("two.bndVelmor weave (3x3 Bilevel) "), std::string::npos) << r["weaves22"];
    clickOn(r["weaves22geometry"]);
    r = waitFor([](Report &x) { return x["name"] == "two.bnd"; });
    EXPECT_EQ(r["name"], "two.bnd");
    clickOn(r["main"]);
    keys({"F2"});
    r = waitFor([](Report &x) { return x["editorshown"] == "1"; });
    EXPECT_EQ(r["cells"], "101/010/001/");

    // File > From folder > Palettes: sorted by name, with the entry counts.
    r = postMenu("fromFolderCascade", "folderPalettes", "palettes0geometry");
    screenshot("quillo_folder_palettes.png");
    EXPECT_EQ(r["palettes0"], "1 text Cool [3]");
    EXPECT_EQ(r["palettes1"], "1 text warm [2]");
    EXPECT_EQ(r["palettes2"].substr(0, 1), "0");
    clickOn(r["palettes0geometry"]);
    r = waitFor([&](Report &x) { return x["pathcolors"] == colours + "/Cool.col"; });
    EXPECT_EQ(r["palettecount"], "3");
    EXPECT_EQ(r["palette0"], "10 40 200");
    keys({"Escape"});

    // File > From folder > Loom layouts: each format's entry shows its
    // maker's picture beside the label; the one without a format has none.
    r = postMenu("fromFolderCascade", "folderLooms", "looms0geometry");
    screenshot("quillo_folder_looms.png");
    const char *const withPicture[] = {" JC5 [96] / a.lay", " .EP [96] / b.lay", " JAT710 / c.lay", " .ARM / d.lay"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r["looms" + std::to_string(i)], std::string("1 icon ") + withPicture[i]);
    EXPECT_EQ(r["looms4"].substr(0, 7), "1 text ") << r["looms4"];
    keys({"Escape", "Escape", "Escape"});

    // A fabric chosen in the fabric browser over a modified one: the
    // question first; its Help ("cancel") keeps both as they were, its
    // Cancel loads the chosen one unsaved.
    ask("modify");
    r = ask("browsefabric " + w3);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    EXPECT_EQ(r["labelok"], "Save");
    EXPECT_EQ(r["labelcancel"], "Close without saving");
    EXPECT_EQ(r["labelhelp"], "Cancel");
    screenshot("quillo_browse_fabric_question.png");
    clickOn(r["questionhelp"]);
    r = waitFor([](Report &x) { return x["question"] == "0"; });
    EXPECT_EQ(r["name"], "two.bnd");
    EXPECT_EQ(r["modified"], "1");
    r = ask("browsefabric " + w3);
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    clickOn(r["questioncancel"]);
    r = waitFor([](Report &x) { return x["name"] == "three.bnd"; });
    EXPECT_EQ(r["name"], "three.bnd");
    // A weave file chosen as the fabric: the open fabric took its weave, a
    // change to save.
    EXPECT_EQ(r["modified"], "1");

    // A weave that has gone is still listed, with the question icon and
    // neither details nor date.
    unlink(w1.c_str());
    r = postMenu("recentCascade", "recentKind3", "weaves21geometry");
    EXPECT_EQ(r["weaves23"], "1 icon " + w1);
    screenshot("quillo_recent_weaves_gone.png");
    keys({"Escape", "Escape", "Escape"});

    // With SHOW_RECENTLY_READ= off the separator and the files read go.
    ask("readoff");
    r = postMenu("recentCascade", "recentKind3", "recentKind3");
    for (int i = 20; i <= 40; ++i) EXPECT_EQ(r["weaves" + std::to_string(i)].substr(0, 1), "0") << i;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(r["weaves" + std::to_string(i)].substr(0, 1), "0") << i;
    screenshot("quillo_recent_weaves_read_off.png");
    keys({"Escape", "Escape", "Escape"});

    // Twenty-five loom layouts: two columns; a later fill of fifteen keeps them.
    const std::string many = files.file("many"), few = files.file("few");
    mkdir(many.c_str(), 0700);
    mkdir(few.c_str(), 0700);
    for (int i = 0; i < 25; ++i)
        qtest::writeFile(many + "/l" + std::to_string(10 + i) + ".lay", "#LOOM_LAYOUT\n#NO_HOOKS=96\n#END\n");
    for (int i = 0; i < 15; ++i)
        qtest::writeFile(few + "/l" + std::to_string(10 + i) + ".lay", "#LOOM_LAYOUT\n#NO_HOOKS=96\n#END\n");
    r = ask("looms " + few);
    EXPECT_EQ(r["managed"], "15");
    EXPECT_EQ(r["packing"], "0");
    r = ask("looms " + many);
    EXPECT_EQ(r["managed"], "25");
    EXPECT_EQ(r["packing"], "1");
    EXPECT_EQ(r["columns"], "2");
    r = ask("looms " + few);
    EXPECT_EQ(r["managed"], "15");
    EXPECT_EQ(r["packing"], "1");
    EXPECT_EQ(r["columns"], "2");
    // File > Print > Three fabrics on the page, then Fabric 2...: the fabric
    // browser opens for the second print fabric; the fabric chosen there is
    // shown in the entry.
    r = postMenu("printCascade", "printThreeFabrics", "printThreeFabrics");
    r = waitFor([](Report &x) { return x["threefabrics"] == "1"; });
    EXPECT_EQ(r["threefabrics"], "1");
    r = postMenu("printCascade", "printFabric2", "printFabric2");
    r = waitFor([](Report &x) { return x["fabricbrowser"] == "1"; });
    EXPECT_EQ(r["fabricbrowser"], "1");
    r = ask("choosefabric " + w2);
    EXPECT_EQ(r["slot10"], w2);

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The recent cascades and the print fabric labels are in the resource file.
    const std::string out = qtest::readText(home.file("out"));
    for (int n : {10, 11, 685, 686, 687, 688, 689, 690, 936})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(n) + "\n"), std::string::npos) << n;
}

// The image browser starts on the image and card files of the program's
// start, whatever was opened before it was first used.
TEST(RecentMenusGui, ImageBrowserStartsOnTheFilesOfTheProgramStart) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string images = files.file("Mu\xc5\xa1ter dossier \xc3\xa9");
    mkdir(images.c_str(), 0700);
    qtest::writeFile(images + "/rose.png", "");
    qtest::writeFile(images + "/rose.ep", "");
    qtest::writeFile(home.file(".velmor"),
                     "#PATH_IMAGES=" + images + "/rose.png\n#PATH_CARDS=" + images + "/rose.ep\n#END\n");
    pid_t pid = 0;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    const std::string startImage = r["pathimages"], startCard = r["pathcards"];
    // (the setup's paths as the start-up completes them)
    EXPECT_EQ(startImage.rfind(images, 0), 0u) << startImage;
    EXPECT_EQ(startCard.rfind(images, 0), 0u) << startCard;
    // An image and a card opened since: the remembered paths move on.
    r = ask("paths /elsewhere/tulip.png /elsewhere/tulip.ep");
    EXPECT_EQ(r["pathimages"], "/elsewhere/tulip.png");
    const struct {
        const char *purpose;
        std::string start;
    } table[] = {{"20", startImage}, {"43", startImage}, {"33", startCard}, {"37", startCard}};
    for (const auto &row : table) {
        r = ask(std::string("purpose ") + row.purpose);
        EXPECT_EQ(r["imagestart"], row.start) << "purpose " << row.purpose;
    }
    qdriver::stopQuillo(pid);
}

// A recent-file list that cannot be written (its lock file is a folder here,
// as a full disk would refuse it; a folder in the place of the list itself
// is kept aside and a new list written) is said in the error dialog with the list's
// file and the cause, once a session: the loads go on and say nothing more.
TEST(RecentMenusGui, AListThatCannotBeWrittenIsSaidOnce) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home, files;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), "#PROGRAM_MODE=0\n#END\n");
    const std::string w1 = files.file("one.bnd"), w2 = files.file("two.bnd");
    qtest::writeFile(w1, weaveText(2, "\x80\x40"));
    qtest::writeFile(w2, weaveText(3, "\xa0\x40\x20"));
    const pid_t pid = qdriver::runQuillo(home, "", started);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    const std::string list = r["weavehistory"] + "/recent";
    ASSERT_FALSE(r["weavehistory"].empty());
    const std::string lock = r["weavehistory"] + "/.lock";
    unlink(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    std::this_thread::sleep_for(700ms);

    openWeave(w1);
    r = waitFor([](Report &x) { return x["name"] == "one.bnd" && x["error"].rfind("1 ", 0) == 0; });
    EXPECT_EQ(r["name"], "one.bnd");
    EXPECT_EQ(r["error"], "1 The list of recent files cannot be saved.|" + list + ": " + std::strerror(EISDIR));
    screenshot("quillo_recent_list_unwritable.png");
    ask("dismisserror");
    openWeave(w2);
    r = waitFor([](Report &x) { return x["name"] == "two.bnd"; });
    std::this_thread::sleep_for(500ms);
    r = ask();
    EXPECT_EQ(r["name"], "two.bnd");
    EXPECT_EQ(r["error"].substr(0, 2), "0 ") << "said once a session";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
