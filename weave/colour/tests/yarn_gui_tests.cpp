// The yarn side of the colour window in the running quillo: a thread colour
// chosen on the strip shows its yarn in the yarn pane, the unit and the
// model menus change the fields, and the colour instrument's panel, opened
// from the Colours menu, connects to a scripted instrument on a
// pseudo-terminal, sets it up and stores a measurement that the editor's
// L*a*b* fields then show.
#include <gtest/gtest.h>

#include "instrument_sim.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

// After gtest: the X headers define None.
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "colour/colour_instrument.h"
#include "colour/yarn_effect.h"
#include "colour/yarn_library.h"
#include "grid/grid.h"
#include <Xbae/Matrix.h>
#include "colour/colour_tables.h"
#include "colour/yarns.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"

using namespace std::chrono_literals;

void browseYCB(Widget w, XtPointer client, XtPointer call);

namespace {

std::string workDir;
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

using qdriver::geometryOf;

std::string fieldText(const char *name) {
    Widget w = named(name);
    if (!w) return "?";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

std::string labelText(const char *name) { return qdriver::textLineOf(named(name), XmNlabelString); }

std::string menuState(const std::string &menuName, const std::string &entryName) {
    Widget menu = named(("*" + menuName).c_str());
    Widget list = nullptr;
    if (menu) XtVaGetValues(menu, XmNsubMenuId, &list, nullptr);
    if (!list || !XtIsRealized(XtParent(list))) return "posted 0\n";
    XWindowAttributes a;
    if (!XGetWindowAttributes(XtDisplay(list), XtWindow(XtParent(list)), &a) || a.map_state != IsViewable)
        return "posted 0\n";
    Widget entry = XtNameToWidget(list, entryName.c_str());
    if (!entry || !XtIsRealized(entry)) return "posted 1\n";
    return "posted 1\nentry " + geometryOf(entry) + "\n";
}

// A gadget's or widget's place on the screen inside a dialog.
std::string dialogButton(int slotNumber, const char *name) {
    Widget d = slot(slotNumber);
    Widget b = d ? XtNameToWidget(d, name) : nullptr;
    if (!b || !isWidgetViewable(d)) return "";
    Position px = 0, py = 0, gx = 0, gy = 0;
    Dimension gw = 0, gh = 0;
    XtTranslateCoords(XtParent(b), 0, 0, &px, &py);
    XtVaGetValues(b, XmNx, &gx, XmNy, &gy, XmNwidth, &gw, XmNheight, &gh, nullptr);
    return std::to_string(px + gx) + " " + std::to_string(py + gy) + " " + std::to_string(gw) + " " +
           std::to_string(gh);
}

std::string extra;

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "table " << isWidgetViewable(slot(284)) << "\n";
    out << "current " << currentColorKind << " " << currentColorIndex << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "strip " << geometryOf(named("*ctStrip")) << "\n";
    out << "count " << fieldText("*yarnCount") << "\n";
    out << "unit_menu " << geometryOf(named("*yarnUnit")) << "\n";
    {
        Widget shown = nullptr;
        if (named("*yarnUnit")) XtVaGetValues(named("*yarnUnit"), XmNmenuHistory, &shown, nullptr);
        out << "unit_shown " << (shown ? XtName(shown) : "-") << "\n";
    }
    out << "model_menu " << geometryOf(named("*yarnModel")) << "\n";
    out << "colour_model_menu " << geometryOf(named("*ctModel")) << "\n";
    out << "mouline " << isWidgetViewable(named("*spin55")) << "\n";
    out << "stepsup " << geometryOf(named("*spin17U")) << "\n";
    out << "colours_cascade " << geometryOf(named("*colourCascade")) << "\n";
    out << "instrument_entry " << geometryOf(named("*instrumentEntry")) << "\n";
    out << "effect_entry " << geometryOf(named("*yarnEffectEntry")) << "\n";
    out << "effect_area " << geometryOf(slot(784)) << "\n";
    out << "effect_undo " << geometryOf(named("*yarnEffect15")) << "\n";
    out << "effect_close " << geometryOf(named("*yarnEffect4")) << "\n";
    out << "library_entry " << geometryOf(named("*yarnLibraryEntry")) << "\n";
    out << "library_open " << isWidgetViewable(named("*yarnLibraryWindow")) << "\n";
    out << "library_close " << geometryOf(named("*yarnLibraryClose")) << "\n";
    {
        Widget g = named("*yarnLibraryGridW");
        std::string rows;
        for (int i = 0; g && i < XmLGridRowCount(g); ++i) rows += std::string(XmLGridCellText(g, i, 0)) + ",";
        out << "library_rows " << rows << "\n";
        out << "library_grid " << geometryOf(g) << "\n";
        // Where row 1 and the count heading lie on the screen.
        int x = 0, y = 0;
        if (g && XmLGridRowCount(g) > 1 && XtIsRealized(g) && XbaeMatrixRowColToXY(g, 1, 1, &x, &y)) {
            // Cell places are relative to the matrix's clip window.
            Widget clip = XtNameToWidget(g, "clip");
            Position gx = 0, gy = 0;
            XtTranslateCoords(clip ? clip : g, 0, 0, &gx, &gy);
            out << "library_row1 " << gx + x + 6 << " " << gy + y + 6 << "\n";
        }
        char *title = nullptr;
        if (named("*yarnLibraryWindow")) XtVaGetValues(XtParent(named("*yarnLibraryWindow")), XmNtitle, &title, nullptr);
        out << "library_title " << (title ? title : "") << "\n";
        out << "library_sort " << yarnLibrarySort << "\n";
        out << "library_selected " << (g ? XmLGridSelectedRow(g) : -2) << " "
            << (yarnLibrarySelected >= 0 && yarnLibrarySelected < yarnLibraryCount ? yarnLibrary[yarnLibrarySelected].code
                                                                                 : "-")
            << "\n";
        // The options: state and sensitivity of each toggle.
        std::string options;
        for (const char *t : {"*yarnLibraryOption6", "*yarnLibraryOption13", "*yarnLibraryOption14", "*yarnLibraryOption17"})
            if (Widget w = named(t))
                options += std::to_string(int(XmToggleButtonGetState(w))) + std::to_string(int(XtIsSensitive(w))) + " ";
        out << "library_options " << options << "\n";
        for (int i : {6, 13})
            out << "library_option" << i << " " << geometryOf(named(("*yarnLibraryOption" + std::to_string(i)).c_str()))
                << "\n";
    }
    out << "yarn3code " << (yarnTable[3].code ? yarnTable[3].code : "") << "\n";
    if (ThreadColorTable) {
        const ColorEntry &d = ThreadColorTable[3];
        out << "yarn3looks " << yarnTable[3].diameterFactor << " " << int(d.screenR) << " " << int(d.screenG) << " "
            << int(d.screenB) << "\n";
    }
    out << "effect_open " << isWidgetViewable(named("*yarnEffectEditor")) << "\n";
    {
        // Entry 3's sample 5 as the area's cell at column 0, row 5 shows it:
        // the table's value and the pixel under the cell's centre.
        YarnRecord &y3 = yarnTable[3];
        const uint8_t *p = y3.effectTable ? effectCell(y3, y3.effectEntries - 1, 5, false) : nullptr;
        out << "cell " << (p ? int(*p) : -1) << "\n";
        Widget a = slot(784);
        std::string pixel = "none";
        Dimension aw = 0, ah = 0;
        if (a) XtVaGetValues(a, XmNwidth, &aw, XmNheight, &ah, nullptr);
        const int th = normalXftFont ? normalXftFont->ascent + normalXftFont->descent + 2 : 14;
        // The pixel only once the area holds it: outside its window the
        // read is an X error, which ends the program (a loaded machine can
        // report before the area has its size).
        if (a && isWidgetViewable(a) && p && aw > 4 && ah > th + 5 * 8 + 4) {
            XImage *im = XGetImage(XtDisplay(a), XtWindow(a), 4, th + 5 * 8 + 4, 1, 1, AllPlanes, ZPixmap);
            if (im) {
                const int v = *p, band = (v - 1) / 6, step = (v - 1) % 6;
                const ColorEntry &c = ThreadColorTable[threadColorSlot(0, step, band, 3)];
                pixel = XGetPixel(im, 0, 0) == colorPixelOfRGB(c.screenR, c.screenG, c.screenB) ? "match" : "differs";
                XDestroyImage(im);
            }
        }
        out << "cellpixel " << pixel << "\n";
        out << "palettevalue " << effectEditor.paletteValue << "\n";
        out << "row5 " << (normalXftFont ? normalXftFont->ascent + normalXftFont->descent + 2 : 14) + 5 * 8 + 4 << "\n";
    }
    out << "melange " << isWidgetViewable(named("*spin56")) << "\n";
    out << "metallic_labels " << labelText("*spin262L") << "|" << labelText("*spin268L") << "\n";
    {
        Dimension fibre = 0, column = 0;
        if (named("*yarnFibre0")) XtVaGetValues(named("*yarnFibre0"), XmNwidth, &fibre, nullptr);
        if (named("*yarnColMain")) XtVaGetValues(named("*yarnColMain"), XmNwidth, &column, nullptr);
        out << "fibre_width " << fibre << " " << column << "\n";
    }
    out << "plies " << fieldText("*spin1T") << "\n";
    const YarnRecord &y = yarnOfColour(3);
    out << "yarnname " << geometryOf(named("*yarnName")) << "\n";
    out << "yarn3name " << (y.name ? y.name : "-") << "\n";
    out << "yarn3 " << int(y.countUnit) << " " << int(y.model) << " " << int(y.colorSteps) << "\n";
    out << "instrument " << isWidgetViewable(named("*instrumentDialog")) << "\n";
    out << "connect " << geometryOf(named("*instrumentConnect")) << " " << int(XtIsSensitive(named("*instrumentConnect")))
        << "\n";
    out << "setup " << geometryOf(named("*instrumentSetUp")) << "\n";
    out << "info " << labelText("*instrumentInfo") << "\n";
    out << "question " << isWidgetViewable(slot(46)) << "\n";
    out << "questionok " << dialogButton(46, "*OK") << "\n";
    out << "error " << (isWidgetViewable(slot(45)) ? "1" : "0") << "\n";
    out << "measuring " << instrument.measuring << "\n";
    out << "lab " << fieldText("*ctValue0") << " " << fieldText("*ctValue1") << " " << fieldText("*ctValue2") << "\n";
    const ColorEntry &e = ThreadColorTable[3];
    out << "entry3 " << e.L << " " << e.a << " " << e.b << "\n";
    out << extra;
    extra.clear();
    qdriver::writeReport(workDir, out.str());
}

void handle(const std::string &command) {
    std::istringstream in(command);
    std::string word;
    in >> word;
    if (word == "yarn") {  // thread colour 3's yarn: 50.8 Nm, 2 plies, 3 colour steps
        YarnRecord &y = yarnTable[3];
        y.count = 50.8f;
        y.plies = 2;
        y.countUnit = 1;
        y.colorSteps = 3;
        y.model = 0;
    }
    if (word == "unitonly") {  // colour D's yarn in another unit behind the pane's back; its label drawn again
        int unit = 0;
        in >> unit;
        yarnTable[3].countUnit = uint8_t(unit);
        if (Widget label = named("*ctYarnLabel"); label && XtIsRealized(label))
            XClearArea(XtDisplay(label), XtWindow(label), 0, 0, 0, 0, True);
        XSync(XtDisplay(topLevel), False);
    }
    if (word == "oldcode") {
        free(yarnTable[3].code);
        yarnTable[3].code = strdup("old");
    }
    if (word == "pick") {  // a row selected in the library grid, then its action 5
        int row = -1;
        in >> row;
        XmLGridSelectRow(named("*yarnLibraryGridW"), row);
        browseYCB(named("*yarnLibraryGridW"), const_cast<char *>("5"), nullptr);
    }
    if (word == "mark") {  // entry 3's sample 5 a gap, so that a paint shows
        YarnRecord &y3 = yarnTable[3];
        if (uint8_t *p = y3.effectTable ? effectCell(y3, y3.effectEntries - 1, 5, false) : nullptr) *p = 0;
        forgetKeptEffectTable();
    }
    if (word == "away") {  // the colour table below the main window's menu bar
        Widget shell = XtParent(named("*colourTable"));
        XtVaSetValues(shell, XmNx, 0, XmNy, 260, nullptr);
    }
    if (word == "menu") {
        std::string menu, entry;
        in >> menu >> entry;
        extra += menuState(menu, entry);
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

using qdriver::Box;
using qdriver::box;

// Presses on an option menu, holds past the multi-click time once its list
// is up, and releases on the entry.
Report chooseFromMenu(const std::string &menu, const std::string &geometryKey, const std::string &entry,
                      const std::function<bool(Report &)> &done) {
    Report r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        r = ask();
        const Box b = box(r[geometryKey]);
        xdotool({"mousemove", "--sync", std::to_string(b.x + b.w / 2), std::to_string(b.y + b.h / 2), "mousedown", "1"});
        std::this_thread::sleep_for(1200ms);
        for (int i = 0; i < 80; ++i) {
            r = ask("menu " + menu + " " + entry);
            if (!r["entry"].empty()) break;
            std::this_thread::sleep_for(100ms);
        }
        const Box e = r["entry"].empty() ? Box{} : box(r["entry"]);
        xdotool({"mousemove", "--sync", std::to_string(e.x + e.w / 2), std::to_string(e.y + e.h / 2)});
        xdotool({"mouseup", "1"});
        r = qdriver::waitFor(workDir, done);
        if (done(r)) return r;
    }
    return r;
}

}  // namespace

TEST(YarnGui, YarnPaneAndTheColourInstrument) {
    instrument_sim::Instrument inst;
    ASSERT_TRUE(inst.open());
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    // A yarn library of three yarns, each file named by its code.
    qtest::TempDir yarns;
    for (auto [code, file, count] : {std::tuple{"YB-2", "YB-2", 30}, {"YA-1", "YA-1", 10}, {"m/7", "m\\7", 20}})
        qtest::writeFile(yarns.file(file), std::string("#Y_DEF=A\n#Y_CODE=") + code + "\n#COUNT_UNIT=1\n#Y_COUNT=" +
                                               std::to_string(count) + "\n#Y_PLY=1\n" +
                                               (count == 20 ? "#Y_DIM_FACTOR=2.5\n#Y_COLOR=0 10 200 30\n" : "") +
                                               "#Y_END\n");
    // The user mode: the simplified mode hides controls this walk uses.
    qtest::writeFile(home.file(".velmor"), "#SPECTROLINO_SERIAL_PORT=" + inst.slavePath + "\n#PATH_YARNS=" +
                                               yarns.path() + "\n#PROGRAM_MODE=0\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    ask("yarn");

    // Colours > Colour table..., then thread colour D on the strip.
    clickOn(r["main"]);
    keys({"F10", "Right", "Right", "Right", "Down", "Return"});
    r = waitFor([](Report &x) { return x["table"] == "1"; });
    ASSERT_EQ(r["table"], "1");
    {
        const Box s = box(r["strip"]);
        const int cw = s.w / 26;
        xdotool({"mousemove", "--sync", std::to_string(s.x + 3 * cw + cw / 3), std::to_string(s.y + s.h / 4), "click",
                 "1"});
    }
    r = waitFor([](Report &x) { return x["current"] == "1 3"; });
    ASSERT_EQ(r["current"], "1 3");
    // 50.8 Nm of 2 plies.
    EXPECT_EQ(r["count"], "101.600");
    EXPECT_EQ(r["plies"], "2");
    EXPECT_EQ(r["mouline"], "0");
    // The metallic entries say what they are; the fibre drop-down keeps its
    // own width in the pane's column.
    EXPECT_EQ(r["metallic_labels"], "Metallic 1|Metallic zoom %");
    {
        std::istringstream widths(r["fibre_width"]);
        int fibre = 0, column = 0;
        widths >> fibre >> column;
        EXPECT_GT(fibre, 100) << r["fibre_width"];
        EXPECT_GT(column, fibre + 100) << r["fibre_width"];
    }
    screenshot("quillo_yarn_pane.png");

    // The yarn's name typed with Enter goes into the yarn.
    clickOn(r["yarnname"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "40", "Silk20"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["yarn3name"] == "Silk20"; });
    EXPECT_EQ(r["yarn3name"], "Silk20");

    // NeC: 30 per ply, 60 for the two.
    r = chooseFromMenu("yarnUnit", "unit_menu", "yarnUnit2", [](Report &x) { return x["count"] == "60.000"; });
    EXPECT_EQ(r["count"], "60.000");
    EXPECT_EQ(r["yarn3"].substr(0, 2), "2 ");
    EXPECT_EQ(r["unit_shown"], "yarnUnit2");
    // The yarn's unit changed elsewhere: the yarn label's next drawing brings
    // the selector to it.
    ask("unitonly 5");
    r = waitFor([](Report &x) { return x["unit_shown"] == "yarnUnit5"; });
    EXPECT_EQ(r["unit_shown"], "yarnUnit5");
    ask("unitonly 2");
    r = waitFor([](Report &x) { return x["unit_shown"] == "yarnUnit2"; });
    EXPECT_EQ(r["unit_shown"], "yarnUnit2");

    // Model 2 (mouline) makes the plain yarn a two-colour one; with a third
    // colour step its mouline field appears.
    r = chooseFromMenu("yarnModel", "model_menu", "yarnModel2", [](Report &x) { return x["yarn3"] == "2 2 2"; });
    EXPECT_EQ(r["yarn3"], "2 2 2");
    EXPECT_EQ(r["mouline"], "0");
    clickOn(r["stepsup"]);
    r = waitFor([](Report &x) { return x["mouline"] == "1"; });
    EXPECT_EQ(r["mouline"], "1");
    EXPECT_EQ(r["melange"], "0");
    EXPECT_EQ(r["yarn3"], "2 2 3");
    screenshot("quillo_yarn_model.png");

    // Colours > Yarn effect editor...: paint the first column's sample 5 with
    // button 1 (the palette's value), see it, undo.
    ask("away");
    r = ask();
    clickOn(r["colours_cascade"]);
    r = waitFor([](Report &x) { return x["effect_entry"] != "0 0 0 0"; });
    clickOn(r["effect_entry"]);
    r = waitFor([](Report &x) { return x["effect_area"] != "0 0 0 0" && x["cell"] != "-1"; });
    ASSERT_NE(r["cell"], "-1");
    r = ask("mark");
    r = waitFor([](Report &x) { return x["cell"] == "0"; });
    ASSERT_EQ(r["cell"], "0");
    {
        const Box a = box(r["effect_area"]);
        // Column 0, row 5 at zoom 8 under the text line.
        xdotool({"mousemove", "--sync", std::to_string(a.x + 4), std::to_string(a.y + std::stoi(r["row5"])), "click",
                 "1"});
    }
    r = waitFor([](Report &x) { return x["cell"] != "0"; });
    EXPECT_EQ(r["cell"], r["palettevalue"]);
    EXPECT_EQ(r["cellpixel"], "match");
    screenshot("quillo_yarn_effect.png");
    clickOn(r["effect_undo"]);
    r = waitFor([](Report &x) { return x["cell"] == "0"; });
    EXPECT_EQ(r["cell"], "0");
    clickOn(r["effect_close"]);
    r = waitFor([](Report &x) { return x["effect_open"] == "0"; });
    EXPECT_EQ(r["effect_open"], "0");

    // Colours > Yarn library...: three yarns by code; a click on the count
    // heading sorts by count, a click on a row loads it into colour D.
    ask("oldcode");
    r = ask();
    clickOn(r["colours_cascade"]);
    r = waitFor([](Report &x) { return x["library_entry"] != "0 0 0 0"; });
    clickOn(r["library_entry"]);
    r = waitFor([](Report &x) { return x["library_open"] == "1" && x["library_rows"] == "YA-1,YB-2,m/7,"; });
    EXPECT_EQ(r["library_rows"], "YA-1,YB-2,m/7,");
    EXPECT_EQ(r["library_title"], "Yarns: 3");
    // The load options from their settings: codes only (on) leaves the
    // colour options insensitive; the colours make the two below them
    // sensitive.
    EXPECT_EQ(r["library_options"], "11 00 00 10 ");
    clickOn(r["library_option6"]);
    r = waitFor([](Report &x) { return x["library_options"] == "01 01 00 10 "; });
    EXPECT_EQ(r["library_options"], "01 01 00 10 ");
    clickOn(r["library_option13"]);
    r = waitFor([](Report &x) { return x["library_options"] == "01 11 01 11 "; });
    EXPECT_EQ(r["library_options"], "01 11 01 11 ");
    {
        const Box g = box(r["library_grid"]);
        std::istringstream row1(r["library_row1"]);
        int x = 0, y = 0;
        row1 >> x >> y;
        ASSERT_GT(x, 0) << r["library_row1"];
        // The heading row lies above row 0: at the grid's top.
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(g.y + 8), "click", "1"});
    }
    r = waitFor([](Report &x) { return x["library_sort"] == "1"; });
    EXPECT_EQ(r["library_sort"], "1");
    EXPECT_EQ(r["library_rows"], "YA-1,m/7,YB-2,");
    screenshot("quillo_yarn_library.png");
    {
        std::istringstream row1(r["library_row1"]);
        int x = 0, y = 0;
        row1 >> x >> y;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    r = waitFor([](Report &x) { return x["yarn3code"] == "m/7"; });
    EXPECT_EQ(r["yarn3code"], "m/7");
    // Codes only off and the colours on: the library yarn's appearance and
    // its first colour step came with it.
    EXPECT_EQ(r["yarn3looks"], "2.5 10 200 30");
    // A yarn not in the library: the row selected in the grid becomes the
    // browser's selection and stays selected after the refresh.
    ask("oldcode");
    r = ask("pick 2");
    EXPECT_EQ(r["library_selected"], "2 YB-2");
    EXPECT_EQ(r["library_rows"], "YA-1,m/7,YB-2,");
    clickOn(r["library_close"]);
    r = waitFor([](Report &x) { return x["library_open"] == "0"; });

    // The editor in L*a*b*, then Colours > Colour instrument... from the
    // menu bar.
    r = chooseFromMenu("ctModel", "colour_model_menu", "ctModel2", [](Report &x) { return !x["lab"].empty(); });
    ask("away");
    r = ask();
    clickOn(r["colours_cascade"]);
    r = waitFor([](Report &x) { return x["instrument_entry"] != "0 0 0 0"; });
    clickOn(r["instrument_entry"]);
    r = waitFor([](Report &x) { return x["instrument"] == "1"; });
    ASSERT_EQ(r["instrument"], "1");
    clickOn(r["connect"].substr(0, r["connect"].rfind(' ')));
    r = waitFor([](Report &x) { return x["setup"] != "0 0 0 0" && x["info"].find("Spectrolino") != std::string::npos; });
    EXPECT_NE(r["info"].find("Spectrolino #131077|software version V3.20"), std::string::npos) << r["info"];
    clickOn(r["setup"]);
    r = waitFor([](Report &x) { return x["question"] == "1" && !x["questionok"].empty(); });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questionok"]);
    r = waitFor([](Report &x) { return x["measuring"] == "1"; });
    ASSERT_EQ(r["measuring"], "1");
    EXPECT_EQ(r["error"], "0");
    EXPECT_EQ(r["connect"].back(), '0');  // insensitive while measuring
    inst.sendLine(":190 2 2 52.5 20.25 -30.75");
    r = waitFor([](Report &x) { return x["entry3"] == "5250 2025 -3075"; });
    EXPECT_EQ(r["entry3"], "5250 2025 -3075");
    EXPECT_EQ(r["lab"], "52.50 20.25 -30.75");
    EXPECT_NE(r["info"].find("CIE L=52.50 a=20.25 b=-30.75 |Filter: D65"), std::string::npos) << r["info"];
    screenshot("quillo_colour_instrument.png");

    qdriver::stopQuillo(pid);
}
