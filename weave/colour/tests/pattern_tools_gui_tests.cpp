// The centring window in the running quillo: F7 raises it, the best-centre
// button moves the scale, the seam preview shows the threads that end the
// fabric left of the seam and those that start it right of it, Apply
// rotates the warp; the pattern editor's copy and renumber buttons.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

// After gtest: the X headers define None.
#include <Xbae/Matrix.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "colour/colour_tables.h"
#include "colour/pattern_library.h"
#include "colour/pattern_tools.h"
#include "grid/grid.h"
#include "colour/patterns.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "fabric/current_file.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_state.h"
#include "simulation/view/view_state.h"
#include <Xm/ToggleB.h>
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

void createWWCB(Widget w, XtPointer client, XtPointer call);

namespace {

std::string workDir;
int reportNumber = 0;

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }
using qdriver::geometryOf;

std::string letters(int side) {
    const PatternRecord &r = patternRecords[side];
    std::string s;
    for (int i = 0; i < r.threadCount && i < 200; ++i) s += char((side ? 'a' : 'A') + r.sequence[size_t(i)] % 25);
    return s;
}

std::string rgbOf(int colour) {
    const ColorEntry &e = ThreadColorTable[threadColorSlot(0, 0, 0, colour)];
    char t[16];
    std::snprintf(t, sizeof t, "%02X%02X%02X", e.screenR, e.screenG, e.screenB);
    return t;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "warp " << letters(0) << "\n";
    out << "weft " << letters(1) << "\n";
    out << "warptext " << patternFieldText(0) << "\n";
    out << "wefttext " << patternFieldText(1) << "\n";
    out << "centring " << isWidgetViewable(slot(170)) << "\n";
    int value = -1;
    if (slot(170)) XmScaleGetValue(slot(170), &value);
    out << "scale " << value << "\n";
    out << "offset " << centring.offset << "\n";
    out << "edge " << centringEdge(centring.target) << "\n";
    out << "band " << std::max(1, setupInt(SK_INTERFACE_ZOOM) / 5) << "\n";
    out << "threading " << weaveState.threading[0] << " " << weaveState.threading[1] << "\n";
    std::string empty;
    for (int n : {170, 171})
        if (!slot(n)) empty += std::to_string(n) + ",";
    out << "emptyslots " << empty << "\n";
    for (int c : {0, 1, 2}) out << "rgb" << c << " " << rgbOf(c) << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "preview " << geometryOf(slot(171)) << "\n";
    out << "best " << geometryOf(named("*centreBest")) << "\n";
    out << "apply " << geometryOf(named("*centreApply")) << "\n";
    out << "towefts " << geometryOf(named("*patternWarpToWeft")) << "\n";
    out << "renumber " << geometryOf(named("*patternRenumber")) << "\n";
    out << "editor " << isWidgetViewable(slot(262)) << "\n";
    out << "stored " << geometryOf(named("*patternStoredWarp")) << "\n";
    Widget grid = named("*patternLibraryGridW");
    out << "browser " << isWidgetViewable(grid) << "\n";
    out << "rows " << XmLGridRowCount(grid) << "\n";
    std::string names;
    for (int row = 0; row < XmLGridRowCount(grid); ++row) names += std::string(XmLGridCellText(grid, row, 0)) + ",";
    out << "names " << names << "\n";
    out << "selectedrow " << XmLGridSelectedRow(grid) << "\n";
    // Root places inside the content cells of column 2 (the matrix gives
    // places below its heading row, whose height is the clip window's top).
    for (int row = 0; grid && XtIsRealized(grid) && row < 3; ++row) {
        int x = 0, y = 0;
        Position rx = 0, ry = 0, clipY = 0;
        XtTranslateCoords(grid, 0, 0, &rx, &ry);
        if (Widget clip = XtNameToWidget(grid, "clip")) XtVaGetValues(clip, XmNy, &clipY, nullptr);
        ry = Position(ry + clipY);
        if (XbaeMatrixRowColToXY(grid, row, 2, &x, &y)) out << "cell" << row << " " << rx + x + 10 << " " << ry + y + 12 << "\n";
    }
    for (const char *w : {"patternTwoBeams", "beamMode4", "beamMode5", "patternDivisions", "divisionWarpByText",
                          "divisionWarpText", "divisionField1", "divisionField2", "divisionField3", "divisionApply",
                          "patternGenerate", "genColours", "genGo", "patternRemap", "remapTable", "remapApply",
                          "patternDivisible", "divisorsField", "divisibleGo"})
        out << w << " " << geometryOf(named((std::string("*") + w).c_str())) << "\n";
    auto fieldText = [](Widget w) {
        if (!w) return std::string("-");
        char *t = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
        std::string v = t ? t : "";
        XtFree(t);
        return v;
    };
    out << "beam1 " << fieldText(slot(256)) << "\n";
    out << "groundweft " << fieldText(slot(474)) << "\n";
    out << "groupfield " << fieldText(named("*divisionGroupField")) << "\n";
    out << "separator " << fieldText(slot(163)) << "\n";
    out << "beam2 " << fieldText(slot(257)) << "\n";
    out << "beamwindow " << isWidgetViewable(slot(256)) << "\n";
    out << "remapwindow " << windowMapped[16] << "\n";
    out << "divisionwindow " << isWidgetViewable(named("*divisionApply")) << "\n";
    for (int d = 1; d <= 3; ++d) {
        Widget label = named(("*divisionLabel" + std::to_string(d)).c_str());
        std::string text;
        if (label) {
            XmString x = nullptr;
            XtVaGetValues(label, XmNlabelString, &x, nullptr);
            text = x ? xmStringToText(x, 0) : "";
        }
        out << "division" << d << " " << text << " " << fieldText(named(("*divisionField" + std::to_string(d)).c_str()))
            << "\n";
    }
    // The third division field: a text of the pattern fields' kind, its
    // height and the height its lines ask for ((lines + 1) x line height).
    if (Widget f = named("*divisionField3")) {
        Dimension h = 0;
        XtVaGetValues(f, XmNheight, &h, nullptr);
        int lines = -1;
        if (XmIsText(f)) XtVaGetValues(f, XmNtotalLines, &lines, nullptr);
        const int lineHeight = normalXftFont ? int(1.1 * (normalXftFont->ascent + normalXftFont->descent)) : 14;
        out << "division3field " << int(XmIsText(f)) << " " << h << " " << (lines + 1) * lineHeight << "\n";
    }
    out << "librarypreview " << geometryOf(named("*patternLibraryPreview")) << "\n";
    out << "viewsettings " << simulationShown << " " << colouredWeaveFlag << " " << viewThreadOffset << " " << viewZoom
        << "\n";
    out << "warpsources " << fabricProperties.firstWarpFromCreel << " " << fabricProperties.secondWarpFromCreel << "\n";
    auto toggles = [](std::initializer_list<const char *> names) {
        std::string t;
        for (const char *n : names) {
            Widget w = named((std::string("*") + n).c_str());
            t += w ? (XmToggleButtonGetState(w) ? '1' : '0') : '-';
        }
        return t;
    };
    out << "beammodes " << toggles({"beamMode0", "beamMode1", "beamMode2", "beamMode3", "beamMode4", "beamMode5"})
        << "\n";
    out << "sourcetoggles "
        << toggles({"beamFirstFromBeam", "beamFirstFromCreel", "beamSecondFromBeam", "beamSecondFromCreel"}) << "\n";
    {
        std::string repeat = "-";
        if (spinEntries && spinEntries[139].text) {
            char *t = XmTextFieldGetString(spinEntries[139].text);
            repeat = t ? t : "";
            XtFree(t);
        }
        out << "genrepeat " << repeat << "\n";
    }
    out << "gensides " << toggles({"genWarp", "genWeft"}) << "\n";
    {
        std::string longest = "-";
        if (Widget m = named("*genMax")) {
            char *t = XmTextFieldGetString(m);
            longest = t ? t : "";
            XtFree(t);
        }
        out << "genmax " << longest << " " << toggles({"genAllowEqual"}) << "\n";
    }
    out << "generatorwindow " << isWidgetViewable(named("*genGo")) << "\n";
    for (const char *w : {"beamFirstFromCreel", "beamSecondFromBeam", "beamClose", "genClose", "genWarp"})
        out << w << " " << geometryOf(named((std::string("*") + w).c_str())) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    if (command == "unordered") {
        setPatternFromText(0, "2C 1A 1B");
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    if (command.rfind("sep ", 0) == 0) {  // the warp's separator field
        if (Widget w = slot(163)) XmTextFieldSetString(w, const_cast<char *>(command.c_str() + 4));
    }
    if (command == "fabric") {
        // Eight ends of 3A 2B 3C, every crossing showing the warp, and two
        // colours far apart on the screen.
        totalWarpEnds = 8;
        setPatternFromText(0, "3A 2B 3C");
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
        for (int y = 0; y < weaveState.weave.height; ++y)
            for (int x = 0; x < weaveState.weave.width; ++x) setMatrixBit(&weaveState.weave, x, y, 1);
        weaveState.threading[0] = 0;
        weaveState.threading[1] = 1;
        const int rgb[3][3] = {{250, 20, 20}, {20, 240, 30}, {30, 40, 230}};
        for (int c = 0; c < 3; ++c) setColorEntryFromRGB(rgb[c], &ThreadColorTable[threadColorSlot(0, 0, 0, c)]);
        centerCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    if (command == "redraw") centerCB(nullptr, const_cast<char *>("2"), nullptr);
    if (command == "mono" || command == "colour") {
        // The view in black and white with threads before the repeat: the
        // preview is drawn in colour from the first end all the same.
        colouredWeaveFlag = command == "colour";
        viewThreadOffset = command == "mono" ? 3 : 0;
        centerCB(nullptr, const_cast<char *>("2"), nullptr);
    }
    if (command == "loaded") {
        // What the fabric reader sets from "TWO_WARP_BEAMS=4", "CWW_TYPE=1"
        // and "SECOND_WARP_FROM_CREEL=1".
        fabricProperties.twoWarpBeams = 4;
        fabricProperties.cwwType = 1;
        fabricProperties.cwwMax = 7;  // "CWW_MAX=7", "CWW_ALLOW_EQUAL_CONSECUTIVE=1"
        fabricProperties.cwwAllowEqualConsecutive = 1;
        fabricProperties.firstWarpFromCreel = 0;
        fabricProperties.secondWarpFromCreel = 1;
    }
    if (command == "readcww") {
        // A fabric whose generator works on the weft, read while the
        // generator window is open on the warp.
        const std::string path = workDir + "/cww.fab";
        if (FILE *f = std::fopen(path.c_str(), "w")) {
            std::fputs("# Fabric\nsmall\n#\n300 250\n#CWW_TYPE=1\n#BACKCOLOR=10 20 30\n# osnova\n0\n#\n-1\n"
                       "4A 4B\n#\n-1\n2a 2b\n#BINDING\n#DIM=2 2\n#BATMAP=\n\x80\x40#END\n",
                       f);
            std::fclose(f);
        }
        if (openCurrentFile(path.c_str())) {
            readFabricFile();
            closeCurrentFile();
        }
    }
    if (command == "editor") raiseShellOfWidget(slot(262));
    if (command == "tenends") {
        setPatternFromText(0, "2A 3B 5C");
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    if (command == "fixrepeat") {
        // Colours A B in order with the lengths 6 5 in order and the repeat
        // fixed by them: 11 ends.
        createWWCB(nullptr, const_cast<char *>("0"), nullptr);
        for (const char *t : {"*genFollowColours", "*genForceLengths", "*genFollowLengths", "*genFixRepeat"})
            XmToggleButtonSetState(named(t), True, False);
        XmToggleButtonSetState(named("*genStretch"), False, False);
        XmTextFieldSetString(named("*genColours"), const_cast<char *>("AB"));
        XmTextFieldSetString(named("*genLengths"), const_cast<char *>("6 5"));
        createWWCB(nullptr, const_cast<char *>("2"), nullptr);
    }
    if (command == "greena") {
        // A bright green: white text by the grey value of the screen colour.
        const int rgb[3] = {0, 250, 0};
        setColorEntryFromRGB(rgb, &ThreadColorTable[threadColorSlot(0, 0, 0, 0)]);
    }
    if (command == "weft") {  // a weft of three picks; the weft's group button pressed
        setPatternFromText(1, "2a 1b");
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
        XtCallCallbacks(named("*divisionGroupButton"), XmNactivateCallback, nullptr);
    }
    if (command == "sevenends") {
        setPatternFromText(0, "7A");
        applyPatternCB(nullptr, const_cast<char *>("0"), nullptr);
    }
    if (command == "library") setSetupPath(SK_PATH_WARP_PATTERN, (workDir + "/lib/x").c_str());
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

}  // namespace

TEST(PatternToolsGui, CentringWindowAndEditorButtons) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    EXPECT_EQ(r["emptyslots"], "");
    EXPECT_EQ(r["centring"], "0");
    r = ask("fabric");
    EXPECT_EQ(r["warp"], "AAABBCCC");

    // F7 raises the centring window.
    clickOn(r["main"]);
    keys({"F7"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["centring"] == "1"; });
    ASSERT_EQ(r["centring"], "1");
    EXPECT_EQ(r["scale"], "0");

    // Best centre: 3A 2B 3C mirrors nowhere whole; the scale moves to the
    // search's offset and the preview follows.
    clickOn(r["best"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["scale"] != "0"; });
    const int offset = std::stoi(r["offset"]);
    EXPECT_EQ(r["scale"], r["offset"]);
    ASSERT_GT(offset, 0);
    r = ask("redraw");
    const std::string shot = "quillo_centring_window.png";
    screenshot(shot);
    const std::string path = qtest::buildDir() + "/tests/" + shot;
    const qdriver::Box p = qdriver::box(r["preview"]);
    const int half = std::min(p.w, 512) / 2, y = p.y + p.h / 2;
    const std::string warp = r["warp"];
    const int n = int(warp.size()), E = std::stoi(r["edge"]);
    auto colourOf = [&](int thread) { return r[std::string("rgb") + char('0' + warp[size_t(((thread % n) + n) % n)] - 'A')]; };
    // Left of the seam the threads that end the fabric, right of it those
    // that start it (clear of the seam's ragged band).
    const int band = std::stoi(r["band"]) / 2 + 3;
    EXPECT_EQ(qtest::imagePixel(path, p.x + half - band, y), colourOf(E + offset - band));
    EXPECT_EQ(qtest::imagePixel(path, p.x + half + band, y), colourOf(offset + band));
    EXPECT_EQ(qtest::imagePixel(path, p.x + 40, y), colourOf(E + offset - half + 40));
    // The edge counts stand on a filled background at the top corners.
    EXPECT_EQ(qtest::imagePixel(path, p.x + 3, p.y + 4), "000000");
    EXPECT_EQ(qtest::imagePixel(path, p.x + std::min(p.w, 512) - 4, p.y + 4), "000000");

    // The view in black and white with an offset: the preview still shows
    // the colours from the seam, and the view keeps its settings.
    const std::string settings = r["viewsettings"];
    r = ask("mono");
    {
        std::istringstream v(r["viewsettings"]);
        int shown = 0, coloured = 0, threadOffset = 0, zoom = 0;
        v >> shown >> coloured >> threadOffset >> zoom;
        EXPECT_EQ(coloured, 0);
        EXPECT_EQ(threadOffset, 3);
        EXPECT_EQ(std::to_string(shown), settings.substr(0, settings.find(' ')));
    }
    screenshot("quillo_centring_mono.png");
    const std::string monoPath = qtest::buildDir() + "/tests/quillo_centring_mono.png";
    EXPECT_EQ(qtest::imagePixel(monoPath, p.x + half + band, y), colourOf(offset + band));
    EXPECT_EQ(qtest::imagePixel(monoPath, p.x + 40, y), colourOf(E + offset - half + 40));
    r = ask("colour");
    EXPECT_EQ(r["viewsettings"], settings);

    // Apply rotates the warp by the offset and sets the scale back to 0.
    const std::string before = r["warp"];
    clickOn(r["apply"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["scale"] == "0"; });
    EXPECT_EQ(r["warp"], before.substr(size_t(offset)) + before.substr(0, size_t(offset)));
    EXPECT_EQ(r["offset"], "0");
    // The weave moved with it: two ends, shifted by the offset's parity.
    EXPECT_EQ(r["threading"], offset % 2 ? "1 0" : "0 1");
    screenshot("quillo_centring_applied.png");

    // The pattern editor's buttons: the warp goes to the weft, renumbering
    // puts the colours in order of appearance.
    r = ask("editor");
    clickOn(r["towefts"]);
    r = ask();
    std::string lower = r["warp"];
    for (char &c : lower) c = char(c - 'A' + 'a');
    EXPECT_EQ(r["weft"], lower);
    // A warp whose colours appear out of order, and a separator of its
    // first colour: both are renumbered.
    r = ask("unordered");
    EXPECT_EQ(r["warp"], "CCAB");
    r = ask("sep 2C");
    EXPECT_EQ(r["separator"], "2C");
    clickOn(r["renumber"]);
    r = ask();
    EXPECT_EQ(r["warp"], "AABC");
    EXPECT_EQ(r["separator"], "2A");
    screenshot("quillo_pattern_tools_editor.png");

    // The stored warps of a folder the test fills: three entries listed, a
    // file without its hash line is not.
    ::mkdir((workDir + "/lib").c_str(), 0755);
    const struct {
        const char *name, *line;
    } stored[] = {{"000001", "1 8 2\n#WW_PATTERN=4A 4B"},
                  {"000002", "2 3 2\n#WW_PATTERN=2A 1C"},
                  {"000003", "3 4 4\n#WW_PATTERN=1A 1B 1C 1D"}};
    for (const auto &f : stored)
        qtest::writeFile(workDir + "/lib/" + f.name, std::string("#WW_CRC=") + f.line + "\n");
    qtest::writeFile(workDir + "/lib/000009", "#WW_PATTERN=2B\n");
    r = ask("library");
    clickOn(r["stored"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["browser"] == "1" && x["cell0"] != ""; });
    ASSERT_EQ(r["browser"], "1");
    EXPECT_EQ(r["rows"], "3");
    EXPECT_EQ(r["names"], "000001,000002,000003,");
    // A click on the heading of the threads column sorts by threads.
    const qdriver::Box cell0 = qdriver::box(r["cell0"] + " 1 1"), cell1 = qdriver::box(r["cell1"] + " 1 1");
    qdriver::xdotool({"mousemove", std::to_string(cell0.x), std::to_string(2 * cell0.y - cell1.y), "click", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["names"] != "000001,000002,000003,"; });
    EXPECT_EQ(r["names"], "000002,000003,000001,");
    // A click on a row selects it and draws its preview: 4A 4B in plain
    // weave, A's colour at the first warp-up cell.
    const qdriver::Box cell2 = qdriver::box(r["cell2"] + " 1 1");
    qdriver::xdotool({"mousemove", std::to_string(cell2.x), std::to_string(cell2.y), "click", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["selectedrow"] == "2"; });
    EXPECT_EQ(r["selectedrow"], "2");
    const std::string libraryShot = "quillo_pattern_library.png";
    screenshot(libraryShot);
    const qdriver::Box preview = qdriver::box(r["librarypreview"]);
    EXPECT_EQ(qtest::imagePixel(qtest::buildDir() + "/tests/" + libraryShot, preview.x + 1, preview.y + 1), r["rgb0"]);
    // End 12 (3 pixels each) of 4A 4B is B, up on pick 0.
    EXPECT_EQ(qtest::imagePixel(qtest::buildDir() + "/tests/" + libraryShot, preview.x + 12 * 3 + 1, preview.y + 1),
              r["rgb1"]);
    // The preview gave the view its settings back.
    EXPECT_EQ(r["viewsettings"], settings);
    // A double click loads it into the warp.
    qdriver::xdotool({"mousemove", std::to_string(cell2.x), std::to_string(cell2.y), "click", "--repeat", "2",
                      "--delay", "120", "1"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warp"] == "AAAABBBB"; });
    EXPECT_EQ(r["warp"], "AAAABBBB");
    EXPECT_EQ(r["warptext"], "4A 4B");

    // Two beams by count: the first half of ten ends on the first beam;
    // custom "2" alternates.
    r = ask("tenends");
    r = ask("editor");
    clickOn(r["patternTwoBeams"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["beamMode4"] != "0 0 0 0"; });
    clickOn(r["beamMode4"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["beam1"] != ""; });
    EXPECT_EQ(r["beamwindow"], "1");
    EXPECT_EQ(r["beam1"], "2A 3B ");
    EXPECT_EQ(r["beam2"], "5C ");
    clickOn(r["beamMode5"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["beam2"] != "5C "; });
    EXPECT_EQ(r["beam1"], "1A 2B 2C ");
    EXPECT_EQ(r["beam2"], "1A 1B 3C ");
    // Where the first warp comes from: the creel.
    EXPECT_EQ(r["sourcetoggles"], "1010");
    clickOn(r["beamFirstFromCreel"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warpsources"] == "1 0"; });
    EXPECT_EQ(r["warpsources"], "1 0");
    EXPECT_EQ(r["sourcetoggles"], "0110");
    screenshot("quillo_two_beams.png");
    // A fabric read with two beams by count, the second warp from the creel
    // and a weft generator: opening the windows shows its settings.
    clickOn(r["beamClose"]);
    r = ask("loaded");
    r = ask("editor");
    clickOn(r["patternTwoBeams"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["beamwindow"] == "1" && x["beammodes"] == "000010"; });
    EXPECT_EQ(r["beammodes"], "000010");
    EXPECT_EQ(r["sourcetoggles"], "1001");
    EXPECT_EQ(r["beam1"], "2A 3B ");
    clickOn(r["beamClose"]);
    r = ask("editor");
    clickOn(r["patternGenerate"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gensides"] == "01"; });
    EXPECT_EQ(r["gensides"], "01");
    EXPECT_EQ(r["genmax"], "7 1");
    // Back to the warp for the walks below.
    clickOn(r["genWarp"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gensides"] == "10"; });
    EXPECT_EQ(r["gensides"], "10");
    // A fabric read with the window open selects the fabric's side.
    r = ask("readcww");
    EXPECT_EQ(r["gensides"], "01");
    clickOn(r["genWarp"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["gensides"] == "10"; });
    clickOn(r["genClose"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["generatorwindow"] == "0"; });

    // Divisions by the digit 3 on seven ends, then a text for each.
    r = ask("sevenends");
    r = ask("editor");
    clickOn(r["patternDivisions"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["divisionwindow"] == "1"; });
    clickOn(r["divisionWarpByText"]);
    clickOn(r["divisionWarpText"]);
    qdriver::xdotool({"type", "--delay", "40", "3"});
    keys({"Return"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["division3"].rfind("3 (2)", 0) == 0; });
    // Each division shows its threads' colours (warp colours in upper case)
    // and its thread count.
    EXPECT_EQ(r["division1"], "1 (3) 3A ");
    EXPECT_EQ(r["division3"], "3 (2) 2A ");
    const char *texts[] = {"1A", "1B", "1D"};
    for (int d = 0; d < 3; ++d) {
        clickOn(r["divisionField" + std::to_string(d + 1)]);
        keys({"End", "shift+Home", "BackSpace"});
        qdriver::xdotool({"type", "--delay", "40", texts[d]});
    }
    // Enter in the last field applies the texts from that field, whose
    // height then follows its lines as a pattern field's does. (The fields
    // of a divided warp take their letters as the warp field does, in
    // capitals.)
    keys({"Return"});
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warp"] == "ABDABDA"; });
    EXPECT_EQ(r["warp"], "ABDABDA");
    EXPECT_EQ(r["division1"], "1 (3:1) 1A");
    EXPECT_EQ(r["division3"], "3 (2:1) 1D");
    {
        std::istringstream field(r["division3field"]);
        int isText = 0, height = 0, wanted = -1;
        field >> isText >> height >> wanted;
        EXPECT_EQ(isText, 1) << r["division3field"];
        EXPECT_GT(wanted, 0) << r["division3field"];
        EXPECT_EQ(height, wanted) << r["division3field"];
    }
    screenshot("quillo_divisions.png");
    const std::string applied = r["division3"];
    // A digit 0 is refused: nothing changes.
    clickOn(r["divisionWarpText"]);
    qdriver::xdotool({"type", "--delay", "40", "0"});
    keys({"Return"});
    r = ask();
    EXPECT_EQ(r["warp"], "ABDABDA");
    EXPECT_EQ(r["division3"], applied);
    // The weft group pattern goes into the ground-weft field the conversion reads.
    // (The button shows with the weft side chosen.)
    r = ask("weft");
    EXPECT_FALSE(r["groupfield"].empty());
    EXPECT_EQ(r["groundweft"], r["groupfield"]);

    // The generator fills the warp with runs of the listed colours only.
    r = ask("tenends");
    r = ask("editor");
    clickOn(r["patternGenerate"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["genGo"] != "0 0 0 0"; });
    clickOn(r["genColours"]);
    qdriver::xdotool({"type", "--delay", "40", "DE"});
    clickOn(r["genGo"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warp"] != "AABBBCCCCC"; });
    EXPECT_EQ(r["warp"].size(), 10u);
    // The run lengths are random here (the seeded sequences are checked
    // headless): one run may fill all ten ends, so only the colours count.
    EXPECT_EQ(r["warp"].find_first_not_of("DE"), std::string::npos) << r["warp"];
    screenshot("quillo_generator.png");
    // A repeat fixed by the lengths over the colour list resizes the warp
    // and shows in the repeat entry.
    r = ask("tenends");
    r = ask("fixrepeat");
    EXPECT_EQ(r["warp"], "AAAAAABBBBB");
    EXPECT_EQ(r["genrepeat"], "11");

    // The remap window (window 16): a click in row 7 of the first used
    // colour (A) sends it to G; Apply rewrites the warp text.
    r = ask("tenends");
    r = ask("greena");
    EXPECT_EQ(r["rgb0"].substr(0, 2), "00") << r["rgb0"];
    r = ask("editor");
    clickOn(r["patternRemap"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["remapwindow"] == "1" && x["remapTable"] != "0 0 0 0"; });
    ASSERT_EQ(r["remapwindow"], "1");
    const qdriver::Box table = qdriver::box(r["remapTable"]);
    qdriver::xdotool({"mousemove", std::to_string(table.x + 10), std::to_string(table.y + 7 * 18 + 8), "click", "1"});
    screenshot("quillo_remap.png");
    {
        // A's own cell (top left) shows its letter on its colour: a bright
        // green whose grey value is below 129 takes white text.
        const std::string remapShot = qtest::buildDir() + "/tests/quillo_remap.png";
        int white = 0, black = 0;
        for (int y = table.y + 1; y < table.y + 16; ++y)
            for (int x = table.x + 1; x < table.x + 24; ++x) {
                const std::string px = qtest::imagePixel(remapShot, x, y);
                white += px == "FFFFFF";
                black += px == "000000";
            }
        EXPECT_GT(white, 0);
        EXPECT_EQ(black, 0);
    }
    clickOn(r["remapApply"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warp"] == "GGBBBCCCCC"; });
    EXPECT_EQ(r["warp"], "GGBBBCCCCC");
    EXPECT_EQ(r["warptext"], "2G 3B 5C");

    // Divisible runs: divisor 2 raises the runs to 2, 4 and 6.
    r = ask("tenends");
    r = ask("editor");
    clickOn(r["patternDivisible"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["divisibleGo"] != "0 0 0 0"; });
    clickOn(r["divisorsField"]);
    qdriver::xdotool({"type", "--delay", "40", "2"});
    clickOn(r["divisibleGo"]);
    r = qdriver::waitFor(workDir, [](Report &x) { return x["warp"] == "AABBBBCCCCCC"; });
    EXPECT_EQ(r["warp"], "AABBBBCCCCCC");

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
