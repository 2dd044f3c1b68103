// File > Save, walked with the keyboard in the running program under Xvfb:
// the colour file in the own format gets ".col", the XML export is named
// after the fabric in the folder chosen, the HTML page lands in the HTML
// output folder without a dialog, and the threading file holds the shaft of
// every end.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "fabric/image_exports.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath;
std::string workDir;

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The error dialog's text when it is shown ("-" when not); it is closed.
std::string errorShown() {
    Widget e = slot(45);
    if (!e || !XtIsManaged(e)) return "-";
    XmString shown = nullptr;
    XtVaGetValues(e, XmNmessageString, &shown, nullptr);
    char *t = shown ? static_cast<char *>(XmStringUnparse(shown, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr,
                                                           0, XmOUTPUT_ALL))
                    : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(shown);
    XtUnmanageChild(e);
    pump(100ms);
    return text;
}

bool dialogShown() { return slot(352) && XtIsManaged(slot(352)); }

// File > Save > `item`, chosen with the keyboard.
bool chooseFromSaveMenu(const char *item) {
    if (!walkToFileMenuEntry("saveCascade", "saveMenu", item)) return false;
    keys({"key", "Return"});
    pump(200ms);
    return true;
}

// The name typed into the dialog's name field, then Return.
void typeName(const std::string &name) {
    pumpUntil(dialogShown);
    typeInto(XmFileSelectionBoxGetChild(slot(352), XmDIALOG_TEXT), name.c_str());
    pumpUntil([] { return !dialogShown(); });
}

// The fabric page's name: the fabric's, and the HTML options file's when
// one is in use.
std::string pageName() {
    std::string name = buildHtmlFileName();
    return name.substr(name.rfind('/') + 1);
}

void walkTheSaveMenu() {
    std::ofstream out(reportPath);
    pump(800ms);
    // A palette in the colour table, as the File > Open entry would load it.
    out << "palette " << loadFileByType((workDir + "/start.col").c_str(), 2) << "\n";

    const std::string colours = workDir + "/colours";
    out << "colourentry " << chooseFromSaveMenu("saveColourFile");
    out << " dialog " << dialogShown() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/save_menu_colour_file.png"});
    typeName(workDir + "/mill");
    pumpUntil([] { return exists(workDir + "/mill.col"); });
    out << "colourfile " << exists(workDir + "/mill.col") << " " << exists(workDir + "/mill") << "\n";

    out << "xmlentry " << chooseFromSaveMenu("saveXml");
    out << " dialog " << dialogShown() << "\n";
    typeName(workDir + "/xml/anything.xml");
    pumpUntil([] { return exists(workDir + "/xml/cloth.xml"); });
    out << "xml " << exists(workDir + "/xml/cloth.xml") << " " << exists(workDir + "/xml/anything.xml") << "\n";
    out << "xmlerror " << errorShown() << "\n";

    out << "htmlentry " << chooseFromSaveMenu("saveHtml");
    const std::string page = workDir + "/html/" + pageName();
    pumpUntil([&] { return exists(page); });
    out << " dialog " << dialogShown() << "\n";
    out << "html " << pageName() << " " << exists(page) << "\n";
    out << "htmlerror " << errorShown() << "\n";

    out << "threadingentry " << chooseFromSaveMenu("saveThreading");
    out << " dialog " << dialogShown() << "\n";
    typeName(workDir + "/draft.thr");
    pumpUntil([] { return exists(workDir + "/draft.thr"); });
    std::string threading;
    for (int e = 0; e < weaveState.ends; ++e)
        threading += (e ? " " : "") + std::to_string(weaveState.threading[size_t(e)]);
    out << "threading " << threading << "\n";
    out << "error " << errorShown() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(SaveMenu, ColourFileXmlHtmlAndThreading) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    ::mkdir(work.file("xml").c_str(), 0755);
    ::mkdir(work.file("html").c_str(), 0755);
    const weavegen::Rows rows = {"1100", "0110", "0011", "1001"};
    qtest::writeFile(work.file("cloth.qlf"), weavegen::smallFabricFile(rows, 4));
    qtest::writeFile(work.file("start.col"), std::string("#COLORMAP\n#UTF8=\n#ENTRIES=2\n#COLOR_ROWS=1\n#LINE=2\n") +
                                                 "10 20 30 11 21 31 0 0 0\x01" "101\x01" "Rose\n" +
                                                 "40 50 60 40 50 60 0 0 0\x01" "102\x01" "Sky blue\n#END\n");
    const std::string setup = "#PATH_HTML=" + work.file("html") + "\n#PATH_XML=" + work.file("xml") +
                              "\n#PATH_COLORS=" + work.file("start.col") +
                              "\n#CHECK_FABRIC_XML=0\n#USE_FILENAME_SUFFIX=1\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTheSaveMenu, &reportPath, work.file("cloth.qlf"));
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(walk.report.at("palette"), "1");
    // The colour file: the dialog, the own format's suffix added.
    EXPECT_EQ(walk.report.at("colourentry"), "1 dialog 1");
    EXPECT_EQ(walk.report.at("colourfile"), "1 0");
    EXPECT_EQ(qtest::readText(work.file("mill.col")).rfind("#COLORMAP\n", 0), 0u);
    EXPECT_NE(qtest::readText(work.file("mill.col")).find("Sky blue"), std::string::npos);
    // The XML export: named after the fabric in the folder chosen.
    EXPECT_EQ(walk.report.at("xmlentry"), "1 dialog 1");
    EXPECT_EQ(walk.report.at("xml"), "1 0");
    EXPECT_NE(qtest::readText(work.file("xml/cloth.xml")).find("<Fabric file=\"cloth.qlf\">"), std::string::npos);
    // The HTML page: no dialog, the page in the HTML output folder.
    EXPECT_EQ(walk.report.at("htmlentry"), "1 dialog 0");
    const std::string page = walk.report.at("html");
    ASSERT_EQ(page.rfind("cloth", 0), 0u) << page;
    ASSERT_EQ(page.substr(page.size() - 7), ".html 1");
    const std::string html = qtest::readText(work.file("html/" + page.substr(0, page.size() - 2)));
    EXPECT_NE(html.find("<title>cloth - "), std::string::npos) << html.substr(0, 300);
    // The threading: the shaft of every end, as the draft holds it.
    EXPECT_EQ(walk.report.at("threadingentry"), "1 dialog 1");
    EXPECT_EQ(qtest::readText(work.file("draft.thr")), "#HARNENDS=\n" + walk.report.at("threading") + "\n");
    EXPECT_EQ(walk.report.at("xmlerror"), "-");
    EXPECT_EQ(walk.report.at("htmlerror"), "-");
    EXPECT_EQ(walk.report.at("error"), "-");
}

namespace {

std::string labelOf(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return text;
}

void press(const char *name) {
    if (Widget w = XtNameToWidget(topLevel, name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(200ms);
}

// An accented library folder for the warps.
const char *const kWarpFolder = "Mu\xc5\xa1ter warp \xc3\xa9";

// The pattern editor's Store warp and Store weft: a pattern new to the
// library is saved under the next counter name, one it holds (even written
// another way) takes that entry's name and writes nothing.
void walkTheStoreButtons() {
    std::ofstream out(reportPath);
    pump(800ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    keys({"click", "1"});
    keys({"key", "F3"});
    pumpUntil([] { return slot(262) && XtIsRealized(slot(262)) && XtIsManaged(slot(262)); });
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/pattern_store_buttons.png"});
    press("*patternStoreWarp");
    const std::string warps = workDir + "/" + kWarpFolder;
    out << "warp1 " << exists(warps + "/000001") << " code [" << fabricProperties.warpPatternCode << "]\n";
    press("*patternStoreWarp");
    out << "warp2 " << exists(warps + "/000002") << " code [" << fabricProperties.warpPatternCode << "]\n";
    // Another warp: the next counter name.
    XmTextSetString(slot(262), const_cast<char *>("2A 2B 1C"));
    applyPatternAction(0, -1);
    press("*patternStoreWarp");
    out << "warp3 " << exists(warps + "/000002") << " code [" << fabricProperties.warpPatternCode << "]\n";
    // The weft, twice; the second time written another way.
    press("*patternStoreWeft");
    out << "weft1 " << exists(workDir + "/weft/000001") << " code [" << fabricProperties.weftPatternCode << "]\n";
    out << "weft " << patternFieldText(1) << "\n";
    XmTextSetString(slot(263), const_cast<char *>("1a 1a 2(1b)"));
    applyPatternAction(0, -1);
    press("*patternStoreWeft");
    out << "weft2 " << exists(workDir + "/weft/000002") << " code [" << fabricProperties.weftPatternCode << "]\n";
    std::string info = labelOf(slot(267));
    for (char &c : info)
        if (c == '\n') c = '|';
    out << "info " << info << "\n";
    out << "error " << errorShown() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(SaveMenu, StoreButtonsFillThePatternLibrary) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    ::mkdir(work.file(kWarpFolder).c_str(), 0755);
    ::mkdir(work.file("weft").c_str(), 0755);
    const weavegen::Rows rows = {"1100", "0110", "0011", "1001"};
    qtest::writeFile(work.file("cloth.qlf"), weavegen::smallFabricFile(rows, 4));
    const std::string setup =
        "#PATH_WARP_PATTERN=" + work.file(kWarpFolder) + "\n#PATH_WEFT_PATTERN=" + work.file("weft") + "\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTheStoreButtons, &reportPath, work.file("cloth.qlf"));
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    for (const auto &[k, v] : walk.report) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(walk.emptySlots().count(262), 0u);
    EXPECT_EQ(walk.output.find("Unknown"), std::string::npos) << walk.output;
    // Stored, then found: the second press names the warp, writes nothing.
    EXPECT_EQ(walk.report.at("warp1"), "1 code []");
    EXPECT_EQ(walk.report.at("warp2"), "0 code [000001]");
    EXPECT_EQ(walk.report.at("warp3"), "1 code [000001]");
    EXPECT_EQ(walk.report.at("weft"), "2a 2b");
    EXPECT_EQ(walk.report.at("weft1"), "1 code []");
    EXPECT_EQ(walk.report.at("weft2"), "0 code [000001]");
    EXPECT_NE(walk.report.at("info").find("000001"), std::string::npos) << walk.report.at("info");
    EXPECT_EQ(walk.report.at("error"), "-");
    // Each file: the hash line, then the pattern in thread counts.
    const std::string warp = qtest::readText(work.file(std::string(kWarpFolder) + "/000002"));
    EXPECT_EQ(warp.rfind("#WW_CRC=", 0), 0u) << warp;
    EXPECT_NE(warp.find(" 5 3\n#WW_PATTERN=2A 2B 1C"), std::string::npos) << warp;
    const std::string weft = qtest::readText(work.file("weft/000001"));
    EXPECT_EQ(weft.rfind("#WW_CRC=", 0), 0u) << weft;
    EXPECT_NE(weft.find("\n#WW_PATTERN="), std::string::npos) << weft;
}

namespace {

// A new user's Store warp: the pattern lands in the warp folder of the
// user's data.
void walkTheNewUsersStore() {
    std::ofstream out(reportPath);
    pump(800ms);
    std::string path = setupPath(SK_PATH_WARP_PATTERN) ? setupPath(SK_PATH_WARP_PATTERN) : "";
    const std::string folder = path.substr(0, path.rfind('/'));
    out << "folder " << folder << "\n";
    press("*patternStoreWarp");
    out << "stored " << exists(folder + "/000001") << "\n";
    out << "error " << errorShown() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(SaveMenu, NewUsersStoreButtonUsesTheUsersFolder) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "", walkTheNewUsersStore, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    for (const auto &[k, v] : walk.report) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(walk.report.at("folder").rfind(home.path() + "/", 0), 0u) << walk.report.at("folder");
    EXPECT_EQ(walk.report.at("stored"), "1");
    EXPECT_EQ(walk.report.at("error"), "-");
}
