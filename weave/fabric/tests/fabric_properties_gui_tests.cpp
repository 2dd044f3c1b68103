// The fabric file's settings in the running program under Xvfb (a fresh home,
// files in a folder "Mušter dossier é"): a fabric with variable patterns,
// terry and pile settings, an overprint image with its zoom, intensity and
// transparent colour, the colours without overprint and wrinkles, the warp
// shades and the two warp beams shows them in their switches, fields and
// images (the beams' window closed); a save and a reopen give the same, with
// the overprint strength the user set. Double weft insertion and the weft
// blanket's pattern and title bands show in the fabric data window, which
// changes them at once. The fabric data window follows the
// fabric: after another fabric is opened it shows that fabric's (empty) texts
// and its fields write nothing of the one before. The Print menu's "This
// fabric alone" forgets the other fabrics of the fabric page, and its
// three-fabrics toggle decides whether the page takes them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "colour/pattern_notation.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/weft_blanket.h"
#include "fabric/load_dispatch.h"
#include "jacquard/loom_layout.h"
#include "motifc/xhelpers.h"
#include "shell/dispatcher_x.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "shell/units.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_job.h"
#include "simulation/render/surface_images.h"
#include <Xm/XmAll.h>

void fabricDataCB(Widget, XtPointer, XtPointer);

namespace {

using inproc::pump;
using weavegen::line;
using namespace std::chrono_literals;

std::string propsReportPath, propsFabricPath, propsPlainPath, propsSavedPath;

std::string propsWeave() {
    const weavegen::Rows rows = {"1010", "0101", "1010", "0101"};
    return line("BINDING") + line("DIM=", "4 4") + line("BATMAP=") + weavegen::weaveBytes(rows, 4) + line("END");
}

std::string propsFieldText(Widget w) {
    if (w && XmIsComboBox(w)) XtVaGetValues(w, XmNtextField, &w, nullptr);
    if (!w || !XmIsTextField(w)) return "none";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

std::string propsToggle(Widget w) {
    return w && XmIsToggleButton(w) ? (XmToggleButtonGetState(w) ? "1" : "0") : "none";
}

std::string propsSpin(int n) { return spinEntries ? propsFieldText(spinEntries[n].text) : "none"; }

// What the program shows of the settings, one line per group.
void propsReport(std::ofstream &out, const std::string &stage) {
    std::string kinds, threads, toggles;
    for (int k = 3; k <= 10; ++k) {
        kinds += std::to_string(patternKindEnabled[k]);
        threads += " " + std::to_string(patternKindEnabled[k] ? patternRecords[k].threadCount : 0);
    }
    for (int s : {238, 242, 244, 476, 478, 480, 482, 484}) toggles += propsToggle(slot(s));
    out << stage << "-kinds " << kinds << threads << "\n";
    out << stage << "-toggles " << toggles << "\n";
    out << stage << "-levels " << *unitFieldValue(10) << " " << *unitFieldValue(11) << " "
        << fabricProperties.varLoomSpeedValues[1] << " " << propsFieldText(unitFieldWidget(50)) << " "
        << propsFieldText(unitFieldWidget(10)) << " " << propsFieldText(unitFieldWidget(11)) << "\n";
    const OverprintImage &o = overprintImages[0];
    out << stage << "-overprint " << o.hasPixels() << " " << o.zoom << " " << o.intensity << " "
        << int(o.image.transparentIndex) << " " << propsFieldText(slot(247)) << " " << propsFieldText(slot(248))
        << "\n";
    out << stage << "-switches " << propsFieldText(slot(364)) << "|" << propsFieldText(slot(365)) << "|"
        << propsFieldText(slot(409)) << "|" << propsFieldText(slot(410)) << "\n";
    const PatternRecord &warp = patternRecords[0];
    out << stage << "-shades " << propsSpin(26) << " " << propsSpin(28) << " " << propsFieldText(slot(163)) << " "
        << propsToggle(slot(161)) << " " << int(warp.sectionColorMaps[1][0]) << int(warp.sectionColorMaps[2][0])
        << int(warp.sectionColorMaps[1][1]) << int(warp.sectionColorMaps[2][1]) << "\n";
    out << stage << "-data " << propsFieldText(slot(221)) << "|" << propsToggle(slot(667)) << "\n";
    // The raised effect's direction menus.
    std::string raised;
    for (int s : {kSlotWarpRelief, kSlotWeftRelief}) {
        Widget chosen = nullptr;
        if (slot(s)) XtVaGetValues(slot(s), XmNmenuHistory, &chosen, nullptr);
        raised += std::to_string(chosen ? getOptionMenuIndex(chosen) : -1);
    }
    out << stage << "-raised " << raised << "\n";
    // The two warp beams' rule and second-beam yarn, their window closed.
    out << stage << "-beams " << propsToggle(XtNameToWidget(topLevel, "*beamMode3")) << " "
        << propsFieldText(XtNameToWidget(topLevel, "*beamColourField")) << "\n";
    // Double weft insertion, the weft blanket by its pattern and its title
    // bands after each block: the fabric data window's controls, then the
    // values (double weft insertion also as the fabric record that the
    // reports and loom cards read).
    Widget titles = XtNameToWidget(topLevel, "*fdTitlePosition"), shown = nullptr;
    if (titles) XtVaGetValues(titles, XmNmenuHistory, &shown, nullptr);
    out << stage << "-options " << propsToggle(XtNameToWidget(topLevel, "*fdDoubleWeft"))
        << propsToggle(XtNameToWidget(topLevel, "*fdBlanketPattern")) << (shown ? getOptionMenuIndex(shown) : -1)
        << " " << doubleWeftInsertion << fabricProperties.doubleWeftInsertion << weftBlanket.ownPattern
        << weftBlanket.titlePosition << " "
        << propsToggle(XtNameToWidget(topLevel, "*wbPatternMode")) << propsToggle(XtNameToWidget(topLevel, "*wbTitleAfter"))
        << "\n";
}

void propsWalk() {
    std::ofstream out(propsReportPath);
    pump(500ms);
    loadFileByType(propsFabricPath.c_str(), kLoadFabric);
    pump(800ms);
    // The fabric data window open over the fabric.
    runCommandNumber(167);
    Widget data = inproc::shellOf(slot(221));
    if (data) XtPopup(data, XtGrabNone);
    pump(500ms);
    propsReport(out, "a");
    // The user takes the overprint's strength to 55 in its field and types
    // a zoom of 9, below the least the fabric file takes: the overprint
    // keeps its zoom, so the saved fabric opens again.
    XmTextFieldSetString(slot(248), const_cast<char *>("55"));
    XmTextFieldSetString(slot(247), const_cast<char *>("9"));
    runCommandNumber(66);
    out << "saved " << writeFileByType(propsSavedPath, kLoadFabric) << "\n";
    // The user switches double weft insertion off and puts the blanket's
    // titles before each block.
    XmToggleButtonSetState(XtNameToWidget(topLevel, "*fdDoubleWeft"), False, True);
    if (Widget before = XtNameToWidget(topLevel, "*fdTitleBefore")) XtCallCallbacks(before, XmNactivateCallback, nullptr);
    pump(200ms);
    propsReport(out, "u");
    // The user types the first weft density level in its field.
    XmTextFieldSetString(unitFieldWidget(10), const_cast<char *>("33"));
    XtCallCallbacks(unitFieldWidget(10), XmNactivateCallback, nullptr);
    out << "typed-level " << fabricProperties.varWeftDensityValues[0] << "\n";
    // Another fabric with none of these settings, the window still open.
    loadFileByType(propsPlainPath.c_str(), kLoadFabric);
    pump(800ms);
    propsReport(out, "b");
    fabricDataCB(slot(221), nullptr, nullptr);
    out << "b-record " << fabricProperties.fabricName << "|" << fabricProperties.inStock << "\n";
    // The saved fabric opened again.
    loadFileByType(propsSavedPath.c_str(), kLoadFabric);
    pump(800ms);
    propsReport(out, "c");
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// The Print menu's "This fabric alone" forgets the second and third print
// fabrics and labels their buttons anew; with none to forget it rings the
// bell.
std::string propsLabel(Widget w) {
    XmString x = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &x, nullptr);
    char *t = x ? static_cast<char *>(XmStringUnparse(x, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    if (x) XmStringFree(x);
    return s;
}

void printFabricsWalk() {
    std::ofstream out(propsReportPath);
    pump(500ms);
    forcedFabricPaths[1] = "/tmp/second.qlf";
    forcedFabricPaths[2] = "/tmp/third.qlf";
    if (Widget b = slot(10)) {
        XmString x = XmStringCreateLocalized(const_cast<char *>("second.qlf"));
        XtVaSetValues(b, XmNlabelString, x, nullptr);
        XmStringFree(x);
    }
    Widget alone = XtNameToWidget(topLevel, "*printFabricsAlone");
    out << "entry " << (alone != nullptr) << "\n";
    int bells = beepCount;
    if (alone) XtCallCallbacks(alone, XmNactivateCallback, nullptr);
    pump(200ms);
    out << "alone " << forcedFabricPaths[1] << "|" << forcedFabricPaths[2] << "|" << propsLabel(slot(10)) << "|"
        << propsLabel(slot(11)) << "|" << beepCount - bells << "\n";
    bells = beepCount;
    if (alone) XtCallCallbacks(alone, XmNactivateCallback, nullptr);
    pump(200ms);
    out << "again " << beepCount - bells << "\n";
    // The page of three fabrics: while its toggle is off the page takes no
    // other fabric and the two buttons do not work; switched on it starts a
    // new page (the names forgotten), off again the page is this fabric alone.
    auto page = [] {
        return std::to_string(threeFabrics) + "|" + printJobUi.pagePartName(1) + "|" + printJobUi.pagePartName(2) +
               "|" + std::to_string(XtIsSensitive(slot(10))) + std::to_string(XtIsSensitive(slot(11)));
    };
    Widget three = XtNameToWidget(topLevel, "*printThreeFabrics");
    forcedFabricPaths[1] = "/tmp/second.qlf";
    forcedFabricPaths[2] = "/tmp/third.qlf";
    out << "threeoff " << page() << "\n";
    if (three) XmToggleButtonSetState(three, True, True);
    pump(100ms);
    out << "threeon " << page() << "|" << int(XmToggleButtonGetState(three)) << "\n";
    forcedFabricPaths[1] = "/tmp/second.qlf";
    forcedFabricPaths[2] = "/tmp/third.qlf";
    out << "threechosen " << page() << "\n";
    if (three) XmToggleButtonSetState(three, False, True);
    pump(100ms);
    out << "threeagainoff " << page() << "\n";
    // With the multi-fabric page in use the toggle stays off.
    multiFabricMode = 1;
    if (three) XmToggleButtonSetState(three, True, True);
    pump(100ms);
    out << "threemulti " << page() << "|" << int(XmToggleButtonGetState(three)) << "\n";
    multiFabricMode = 0;
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// The warp's pattern type: what the mirror menu shows, the threads the
// pattern decodes to, and the type a save writes.
std::string mirrorPath, mirrorPlainPath, mirrorSavedPath;

std::string mirrorShown() {
    Widget chosen = nullptr;
    if (slot(259)) XtVaGetValues(slot(259), XmNmenuHistory, &chosen, nullptr);
    return std::to_string(chosen ? getOptionMenuIndex(chosen) : -1) + " " +
           std::to_string(int(patternRecords[0].mirrorMode)) + " " + std::to_string(patternRecords[0].threadCount);
}

void mirrorWalk() {
    std::ofstream out(propsReportPath);
    pump(500ms);
    loadFileByType(mirrorPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "mirrored " << mirrorShown() << "\n";
    out << "mirrored-ways " << propsToggle(XtNameToWidget(topLevel, "*varNumbering")) << " "
        << (spinEntries && spinEntries[246].text ? int(XtIsSensitive(spinEntries[246].text)) : -1) << " "
        << (spinEntries ? spinEntries[245].minimum : -1) << "\n";
    // The user protects both colourways: the count field cannot go below 2.
    if (spinEntries && spinEntries[91].text) {
        XmTextFieldSetString(spinEntries[91].text, const_cast<char *>("2"));
        XtCallCallbacks(spinEntries[91].text, XmNactivateCallback, nullptr);
    }
    out << "protected-range " << (spinEntries ? spinEntries[245].minimum : -1) << "\n";
    loadFileByType(mirrorPlainPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "plain " << mirrorShown() << "\n";
    out << "plain-ways " << propsToggle(XtNameToWidget(topLevel, "*varNumbering")) << " "
        << (spinEntries && spinEntries[246].text ? int(XtIsSensitive(spinEntries[246].text)) : -1) << " "
        << (spinEntries ? spinEntries[245].minimum : -1) << "\n";
    // The user chooses "Mirror" in the pattern window's warp menu and saves.
    if (Widget m = XtNameToWidget(topLevel, "*patternWarpMirror1")) XtCallCallbacks(m, XmNactivateCallback, nullptr);
    pump(200ms);
    out << "chosen " << int(patternRecords[0].mirrorMode) << "\n";
    out << "saved " << writeFileByType(mirrorSavedPath, kLoadFabric) << "\n";
    loadFileByType(mirrorPlainPath.c_str(), kLoadFabric);
    pump(500ms);
    loadFileByType(mirrorSavedPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "reopened " << mirrorShown() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// The loom layout file's shuffle mode and its three texts in the loom
// output dialog, changed there by the user; a layout file that fails leaves
// no rows or texts of the one before on screen.
std::string layoutPath, badLayoutPath;

std::string layoutShown() {
    Widget chosen = nullptr;
    if (slot(129)) XtVaGetValues(slot(129), XmNmenuHistory, &chosen, nullptr);
    const LoomLayoutSettings &L = loomLayout;
    return std::to_string(chosen ? getOptionMenuIndex(chosen) : -1) + " " + std::to_string(L.selvedgeShuffle) + "|" +
           propsFieldText(XtNameToWidget(topLevel, "*loomZoneField")) + "|" +
           propsFieldText(XtNameToWidget(topLevel, "*loomWeaveShuffleField")) + "|" +
           propsFieldText(XtNameToWidget(topLevel, "*loomSignalField")) + "|" +
           propsFieldText(XtNameToWidget(topLevel, "*hookC0")) + "|" + L.zones + "|" + L.weaveShuffle + "|" +
           L.signalThreads;
}

void layoutWalk() {
    std::ofstream out(propsReportPath);
    pump(500ms);
    loadFileByType(layoutPath.c_str(), kLoadLoomLayout);
    pump(300ms);
    out << "read " << layoutShown() << "\n";
    // The loom output dialog as the user sees it (a screenshot).
    if (Widget shell = inproc::shellOf(slot(105))) {
        XtPopup(shell, XtGrabNone);
        if (slot(105) && !XtIsManaged(slot(105))) XtManageChild(slot(105));
        pump(800ms);
        qtest::saveWindow("root", qtest::buildDir() + "/tests/loom_dialog_shuffle.png");
    }
    // The user chooses the first mode and types into the fields.
    if (Widget m = XtNameToWidget(topLevel, "*shuffleMode1")) XtCallCallbacks(m, XmNactivateCallback, nullptr);
    const int bells = beepCount;
    for (const auto &[name, text] : {std::pair{"*loomZoneField", "5 6"}, {"*loomSignalField", "9x"}}) {
        Widget f = XtNameToWidget(topLevel, name);
        if (!f) continue;
        XmTextFieldSetString(f, const_cast<char *>(text));
        XtCallCallbacks(f, XmNactivateCallback, nullptr);
    }
    pump(200ms);
    out << "changed " << layoutShown() << " " << beepCount - bells << "\n";
    loadFileByType(badLayoutPath.c_str(), kLoadLoomLayout);
    pump(300ms);
    out << "failed " << layoutShown() << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// A WIF draft's thread spacing is the fabric's density: the density fields
// and the widths that follow from them show it, not the fabric's before.
std::string wifSpacingPath;

void wifSpacingWalk() {
    std::ofstream out(propsReportPath);
    pump(500ms);
    out << "before " << propsFieldText(unitFieldWidget(2)) << "|" << propsFieldText(unitFieldWidget(4)) << "|"
        << propsFieldText(unitFieldWidget(3)) << "|" << propsFieldText(unitFieldWidget(5)) << "\n";
    loadFileByType(wifSpacingPath.c_str(), kLoadFabric);
    pump(500ms);
    out << "wif " << propsFieldText(unitFieldWidget(2)) << "|" << propsFieldText(unitFieldWidget(4)) << "|"
        << propsFieldText(unitFieldWidget(3)) << "|" << propsFieldText(unitFieldWidget(5)) << "|"
        << fabricProperties.warpDensity << "|" << fabricProperties.weftDensity << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(FabricPropertiesGui, PrintMenuSetsTheFabricsOfTheFabricPage) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", printFabricsWalk, &propsReportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["entry"], "1");
    EXPECT_EQ(r["alone"], "||Fabric 2...|Fabric 3...|0");
    // Nothing left to forget: the entry only relabels, quietly.
    EXPECT_EQ(r["again"], "0");
    EXPECT_EQ(r["threeoff"], "0|||00");
    EXPECT_EQ(r["threeon"], "1|||11|1");
    EXPECT_EQ(r["threechosen"], "1|/tmp/third.qlf|/tmp/second.qlf|11");
    EXPECT_EQ(r["threeagainoff"], "0|||00");
    EXPECT_EQ(r["threemulti"], "0|||00|0");
}

TEST(FabricPropertiesGui, SettingsOfTheFileShowAndSurviveASaveAndAReopen) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string folder = home.file("Mušter dossier é");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    propsFabricPath = folder + "/terry.qlf";
    propsPlainPath = folder + "/plain.qlf";
    propsSavedPath = folder + "/saved.qlf";
    // A 4 x 2 overprint image of four colours.
    qtest::PngImage png(4, 2, 8, 3);
    png.rows = {0, 1, 2, 3, 3, 2, 1, 0};
    png.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    ASSERT_TRUE(qtest::writePng(folder + "/print.png", png));
    const std::string tail = line("Y_DEF=", "A") + line("Y_END") + "# osnova\n0\n#\n-1\n2A 2B\n# Colors\n2\n"
                             "230 40 0\n0 60 255\n#\n1\n2a 2b\n" + propsWeave();
    const std::string settings =
        line("FNAME=", "Terry towel") + line("FABRIC_IN_STOCK=", "1") + line("TWO_WARP_BEAMS=", "3") +
        line("TWO_BEAMS_YARN=", "C") + line("VAR_WEFT_DENSITY=", "1a 1b 2a") +
        line("VAR_WEFT_DENSITY_VALUES=", "30 45 0 0 0 0 0 0 0") + line("VAR_WARP_TENSION=", "2a 2b") +
        line("VAR_WARP_TENSION_VALUES=", "10 20 0 0 0 0 0 0 0") + line("VAR_LOOM_SPEED=", "3a 1b") +
        line("VAR_LOOM_SPEED_VALUES=", "300 250 100 100 100 100 100 100 100") + line("VAR_SELVEDGES=", "2b 2a") +
        line("TERRY=", "1a 3b") + line("PILE_HEIGHT=", "2a 2b") +
        line("VAR_PILE_HEIGHT_VALUES=", "0 7.5 0 0 0 0 0 0 0") + line("TENSION_PILE=", "1b 3a") +
        line("TENSION_GROUND=", "4a") + line("DOUBLE_WEFT_INSERTION=", "1") + line("OVERPRINT_FILE=", "00/print.png") + line("OVERPRINT_ZOOM=", "0") +
        line("OVERPRINT_INTENSITY=", "40") + line("OVERPRINT_TRANSPARENT_COL=", "2") +
        line("UNPRINTABLE_WARP=", "ab") + line("UNPRINTABLE_WEFT=", "c") + line("UNWRINKABLE_WARP=", "d") +
        line("UNWRINKABLE_WEFT=", "e") + line("RAISED_X=", "2 1 2") + line("RAISED_Y=", "2 1 0") +
        line("B_SHADES_X=", "3") + line("B_SEPARATE_X=", "2b") +
        line("B_RESET_X=", "1") + line("B_WIDTH_X=", "20") + line("B_MAP_X=", "ABCBCA") +
        line("WB_FABRICS=", "1") + line("WB_TITLE_POSITION=", "1") + line("WB_PATTERN=", "2a");
    ASSERT_TRUE(qtest::writeFile(propsFabricPath, "# Fabric\nfree\n#\n300 250\n#\n" + settings + tail));
    ASSERT_TRUE(qtest::writeFile(propsPlainPath, "# Fabric\nfree\n#\n300 250\n#\n" + tail));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", propsWalk, &propsReportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // Every variable pattern switched on with its threads, and its toggle.
    EXPECT_EQ(r["a-kinds"], "11111111 4 4 4 4 4 4 4 4");
    EXPECT_EQ(r["a-toggles"], "11111111");
    // The weft densities a and b, the second loom speed, the second pile height.
    // The weft densities a and b also in their fields (unit fields 10, 11), and
    // a value typed there is the fabric's.
    EXPECT_EQ(r["a-levels"], "30 45 250 7.5 30 45");
    EXPECT_EQ(r["typed-level"], "33");
    // The overprint follows the fabric's size, at 40 % without colour 2; its
    // zoom and strength fields show it.
    EXPECT_EQ(r["a-overprint"], "1 0 40 2 0 40");
    EXPECT_EQ(r["a-switches"], "ab|c|d|e");
    // Three warp shades 20 threads wide, separator and restart; base A takes
    // B and C, base B takes C and A.
    EXPECT_EQ(r["a-shades"], "3 20 2B 1 1220");
    EXPECT_EQ(r["a-data"], "Terry towel|1");
    EXPECT_EQ(r["a-raised"], "20");
    EXPECT_EQ(r["a-beams"], "1 C");
    EXPECT_EQ(r["a-options"], "111 1111 11");
    EXPECT_EQ(r["saved"], "1");
    // The user's choices in the fabric data window take effect at once.
    EXPECT_EQ(r["u-options"], "010 0010 10");
    // The next fabric leaves nothing of these behind.
    EXPECT_EQ(r["b-kinds"], "00000000 0 0 0 0 0 0 0 0");
    EXPECT_EQ(r["b-toggles"], "00000000");
    EXPECT_EQ(r["b-switches"], "|||");
    EXPECT_EQ(r["b-shades"].substr(0, 2), "1 ");
    EXPECT_EQ(r["b-data"], "|0");
    EXPECT_EQ(r["b-raised"], "11");
    EXPECT_EQ(r["b-record"], "|0");
    EXPECT_EQ(r["b-beams"], "0 A");
    EXPECT_EQ(r["b-options"], "000 0000 00");
    // The saved fabric opens as the first did, with the strength the user set.
    for (const char *key : {"kinds", "toggles", "levels", "switches", "shades", "data", "beams", "options"})
        EXPECT_EQ(r[std::string("c-") + key], r[std::string("a-") + key]) << key;
    EXPECT_EQ(r["c-overprint"], "1 0 55 2 0 55");
    // The fabric without an overprint image shows its own zoom and
    // intensity, not those of the fabric before.
    EXPECT_EQ(r["b-overprint"].substr(r["b-overprint"].size() - 6), " 100 0") << r["b-overprint"];
}

TEST(FabricPropertiesGui, TheWarpMirrorFollowsTheFabricAndSurvivesASave) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    mirrorPath = home.file("mirrored.qlf");
    mirrorPlainPath = home.file("plain.qlf");
    mirrorSavedPath = home.file("saved.qlf");
    auto fabric = [](const char *warpType, const std::string &colourways) {
        return "# Fabric\nfree\n#\n300 250\n#\n" + line("Y_DEF=", "A") + line("Y_END") + "# osnova\n0\n#\n" +
               warpType + "\n2A 1B\n# Colors\n2\n230 40 0\n0 60 255\n#\n-1\n2a 2b\n" + propsWeave() + colourways;
    };
    // The mirrored fabric numbers its colourways from 0 and protects the
    // first.
    ASSERT_TRUE(qtest::writeFile(mirrorPath, fabric("0", line("VAR_PROTECT=", "2") + line("VAR_DUMMY0=", "1") +
                                                              line("VARIANTS=", "2") + line("VAR_NAME=", "Blue") +
                                                              line("END") + line("VAR_NAME=", "Red") + line("END") +
                                                              "#\n")));
    ASSERT_TRUE(qtest::writeFile(mirrorPlainPath, fabric("-1", "")));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", mirrorWalk, &propsReportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // Type 0, the full mirror: menu entry 1, 2A 1B 1B 2A.
    EXPECT_EQ(r["mirrored"], "1 0 6");
    // The next fabric has no mirror: none is left of the one before.
    EXPECT_EQ(r["plain"], "0 -1 3");
    // The colourway numbering toggle shows the file's flag; the first
    // colourway's first-weft field follows its protection.
    EXPECT_EQ(r["mirrored-ways"].substr(0, 4), "1 0 ") << r["mirrored-ways"];
    // The colourway count field takes 1 to 500 again after the reset.
    EXPECT_EQ(r["protected-range"], "2");
    EXPECT_EQ(r["plain-ways"], "0 1 1");
    EXPECT_EQ(r["chosen"], "0");
    EXPECT_EQ(r["saved"], "1");
    EXPECT_EQ(r["reopened"], "1 0 6");
    EXPECT_TRUE(qtest::readText(mirrorSavedPath).find("# osnova\n0\n#\n0\n2A 1B\n") != std::string::npos);
    EXPECT_TRUE(qtest::xErrorLines(w.output + w.errors).empty()) << w.errors;
}

TEST(FabricPropertiesGui, ALoomLayoutShowsItsShuffleModeAndTextsForTheUserToChange) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    layoutPath = home.file("shuffled.lay");
    badLayoutPath = home.file("bad.lay");
    ASSERT_TRUE(qtest::writeFile(layoutPath, "#LOOM_LAYOUT\n#NO_HOOKS=96\n#SELVEDGE_SHUFFLE=2\n#WEAVE_SHUFFLE=1 2 3\n"
                                             "#JC5_ZONES=4 4\n#SIGNAL_THREADS=7\n#HOOK_LAYOUT=12B 3C\n#END\n"));
    ASSERT_TRUE(qtest::writeFile(badLayoutPath, "#LOOM_LAYOUT\n#WEAVE_SHUFFLE=a\n#END\n"));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", layoutWalk, &propsReportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // Mode 2, every hook shuffled: the menu's third entry.
    EXPECT_EQ(r["read"], "2 2|4 4|1 2 3|7|12|4 4|1 2 3|7");
    // A text of digits and blanks is taken; a letter rings the bell and the
    // field shows the text kept.
    EXPECT_EQ(r["changed"], "1 1|5 6|1 2 3|7|12|5 6|1 2 3|7 1");
    // The failed file's reset shows: rows cleared, zone and signal fields
    // emptied (the weave-shuffle text is not reset).
    EXPECT_EQ(r["failed"], "1 0||1 2 3||0||1 2 3|");
    EXPECT_TRUE(qtest::xErrorLines(w.output + w.errors).empty()) << w.errors;
}

TEST(FabricPropertiesGui, AWifDraftsSpacingShowsAsTheDensityAndTheWidthItGives) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    wifSpacingPath = home.file("spaced.wif");
    ASSERT_TRUE(qtest::writeFile(
        wifSpacingPath,
        "[WIF]\nVersion=1.1\n[CONTENTS]\nCOLOR PALETTE=yes\nWEAVING=yes\nWARP=yes\nWEFT=yes\nCOLOR TABLE=yes\n"
        "THREADING=yes\nTIEUP=yes\nTREADLING=yes\nWARP COLORS=yes\n[WEAVING]\nShafts=2\nTreadles=2\n"
        "Rising Shed=yes\n[THREADING]\n1=1\n2=2\n3=1\n4=2\n[TIEUP]\n1=1\n2=2\n[TREADLING]\n1=1\n2=2\n"
        "[COLOR TABLE]\n1=200,0,0\n[WARP]\nThreads=4\nColor=1\nUnits=centimeters\nSpacing=0.1\n"
        "[WEFT]\nThreads=2\nColor=1\nUnits=centimeters\nSpacing=0.05\n"));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", wifSpacingWalk, &propsReportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    std::map<std::string, std::string> r = w.report;
    // Per centimetre: 10 ends and 20 picks; the 6000 ends of the fabric
    // give 600 cm, the weft's 2 picks 0.1 cm.
    EXPECT_NE(r["before"], "10|600|20|0.1");
    EXPECT_EQ(r["wif"], "10|600|20|0.1|100|200");
    EXPECT_TRUE(qtest::xErrorLines(w.output + w.errors).empty()) << w.errors;
}
