// The jacquard window's conversion controls follow the design's type, the
// conversion type and the user mode: one quillo run with its resource file
// (every slot of the controls filled) walks a table of states through
// setWeavesSelectionCB and reads what is shown, enabled and chosen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"

#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_services.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "fabric/fabric_state.h"
#include "weave_editor/basic_weaves.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/shell_services.h"
#include <Xm/XmAll.h>

void drawToneCurve();
void updateJacquardInfoText();

namespace {

using inproc::pump;
using namespace std::chrono_literals;

std::string reportPath, shotPath;

bool managed(Widget w) { return w && XtIsManaged(w); }
bool ownSensitive(Widget w) {
    Boolean on = False;
    if (w) XtVaGetValues(w, XmNsensitive, &on, nullptr);
    return on;
}
bool spinShown(int n) { return spinEntries && spinEntries[n].text && XtIsManaged(XtParent(spinEntries[n].text)); }
Widget named(const char *name) { return XtNameToWidget(slot(kSlotJacquardWindow), name); }

int menuEntry(int n) {
    Widget history = nullptr;
    if (slot(n)) XtVaGetValues(slot(n), XmNmenuHistory, &history, nullptr);
    return history ? getOptionMenuIndex(history) : -1;
}
bool typeEntrySensitive(int k) {
    Widget sub = nullptr;
    XtVaGetValues(slot(66), XmNsubMenuId, &sub, nullptr);
    WidgetList kids = nullptr;
    Cardinal count = 0;
    if (sub) XtVaGetValues(sub, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    return Cardinal(k) < count && ownSensitive(kids[k]);
}

std::string labelText(Widget w) {
    XmString label = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &label, nullptr);
    if (!label) return "";
    char *text = static_cast<char *>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                     XmOUTPUT_ALL));
    XmStringFree(label);
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

struct State {
    const char *name;
    int imageType;  // 0 none, 1 indexed, 2 RGB
    int type;
    int mode;       // userMode
    int doubleShade = 0, coupeProtectAlways = 0;
};

void setDesign(int imageType) {
    DesignImage &im = designImage;
    im.width = 4, im.height = 2;
    if (imageType == 0) {
        im.pixels.clear();
        return;
    }
    im.imageType = imageType;
    im.bytesPerRow = imageType == 2 ? 12 : 4;
    im.pixels.assign(size_t(im.bytesPerRow) * 2, 0);
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(i % 2);
    im.loaded = 1;
    std::fill(std::begin(im.useCounts), std::end(im.useCounts), 0);
    if (imageType == 1) im.useCounts[0] = im.useCounts[1] = 4;
    findDesignRepeat(2);
}

// Shown (m), own sensitivity (s), spin entries shown (p), the type menu's
// entries 0 and 2 sensitive (t), the type and its menu entry.
std::string controls() {
    std::string s = "m";
    Widget box = named("*jacquardToneCurve");
    for (Widget w : {slot(53), slot(386), slot(383), slot(513), slot(74), slot(75), slot(530), slot(397), box, slot(50),
                     slot(613), slot(80), slot(665)})
        s += managed(w) ? '1' : '0';
    s += " s";
    for (int n : {57, 58, 53, 825, 358, 970}) s += ownSensitive(slot(n)) ? '1' : '0';
    s += " p";
    for (int n : {82, 126, 172, 214, 30, 51, 76, 87}) s += spinShown(n) ? '1' : '0';
    s += " t";
    s += typeEntrySensitive(0) ? '1' : '0';
    s += typeEntrySensitive(2) ? '1' : '0';
    s += " type " + std::to_string(conversionSettings.conversionType) + " " + std::to_string(menuEntry(66));
    return s;
}

void walk() {
    std::ofstream report(reportPath);
    report << std::unitbuf;
    pump(300ms);
    manageWidget(slot(kSlotJacquardWindow), 1);
    if (Widget shell = XtParent(slot(kSlotJacquardWindow)); shell && XtIsShell(shell)) XtPopup(shell, XtGrabNone);
    for (int i = 0; i < 60 && !(slot(66) && isWidgetViewable(slot(66))); ++i) pump(50ms);
    pump(300ms);
    const State states[] = {
        {"indexed3", 1, 3, 0},
        {"indexed4", 1, 4, 0, 1},
        {"indexed7", 1, 7, 0},
        {"indexed8", 1, 8, 0, 0, 1},
        {"rgb4", 2, 4, 0},
        {"rgb3", 2, 3, 0},
        {"simple4", 1, 4, -1, 1},
        {"simple7", 1, 7, -1},
        {"none3", 0, 3, 0},
    };
    for (const State &st : states) {
        userMode = st.mode;
        conversionSettings.conversionType = st.type;
        conversionSettings.doubleShade = st.doubleShade;
        conversionSettings.coupeProtectAlways = st.coupeProtectAlways;
        conversionSettings.shadeDither = 0;
        conversionSettings.extraWeftWishSystems = st.type >= 7 ? 2 : 1;
        setDesign(st.imageType);
        showConversionModeMenu(st.type);
        setWeavesSelectionCB(nullptr, nullptr, nullptr);
        pump(150ms);
        report << st.name << " " << controls() << "\n";
        if (std::string(st.name) == "indexed8") {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", XtWindow(slot(kSlotJacquardWindow)));
            qtest::run({"import", "-window", id, shotPath});
        }
    }
    // The tone curve's point 2 dragged with the mouse from the top right
    // corner to the middle of the box.
    userMode = 0;
    conversionSettings.conversionType = 4;
    setDesign(1);
    showConversionModeMenu(4);
    setWeavesSelectionCB(nullptr, nullptr, nullptr);
    resetJacquardColorSelection();
    Widget box = named("*jacquardToneCurve");
    if (box && XtIsManaged(box)) {
        XmScrollVisible(named("*jacquardControlsScroll"), box, 4, 4);
        pump(300ms);
        drawToneCurve();
        const int S = toneCurve.boxSize;
        Window child;
        int rx = 0, ry = 0;
        XTranslateCoordinates(XtDisplay(box), XtWindow(box), DefaultRootWindow(XtDisplay(box)), 0, 0, &rx, &ry, &child);
        auto at = [&](int x, int y) {
            qtest::run({"xdotool", "mousemove", std::to_string(rx + x), std::to_string(ry + y)});
            pump(100ms);
        };
        at(255 * S / 256, 1);
        qtest::run({"xdotool", "mousedown", "1"});
        pump(150ms);
        at(S / 2 + 5, S / 2);
        at(S / 2, S / 2);
        qtest::run({"xdotool", "mouseup", "1"});
        pump(300ms);
        report << "dragged " << S << " " << toneCurve.x[2] << " " << toneCurve.y[2] << " " << toneCurve.y[3] << " "
               << int(toneCurve.table[255]) << "\n";
    }
    // The shading direction: the toggles show a setting read with a fabric;
    // the first toggle chosen sets it back.
    conversionSettings.shadeFlip = 1;
    setWeavesSelectionCB(nullptr, nullptr, nullptr);
    Widget dir1 = named("*jcDir1"), dir2 = named("*jcDir2");
    report << "direction " << (dir1 && XmToggleButtonGetState(dir1)) << (dir2 && XmToggleButtonGetState(dir2));
    if (dir1) XmToggleButtonSetState(dir1, True, True);
    pump(100ms);
    report << " " << conversionSettings.shadeFlip << "\n";
    // The size labels in the units of the fabric's width fields: 300 ends at
    // 200 per 10 cm are 15 cm; at 254 per 10 cm 11.81 cm, shown in inches.
    designImage.jacquardWeaveWidth = weaveState.ends = 300;
    designImage.jacquardWeaveHeight = weaveState.picks = 50;
    fabricProperties.weftDensity = 100;
    for (const auto &[system, density] : {std::pair<int, double>{1, 200}, {0, 254}}) {
        setupValues[SK_METRIC_SYSTEM].i[0] = system;
        computeFieldUnitFlags();
        fabricProperties.warpDensity = density;
        updateJacquardInfoText();
        report << "size" << system << " " << labelText(named("*jcWidthInfo")) << " / "
               << labelText(named("*jcHeightInfo")) << "\n";
    }
    // The paint program of Design > Open in the paint program: beside quillo.
    report << "paint " << paintProgramPath() << "\n";
    report.close();
    _exit(0);
}

// The Weave menu follows the selected cell: a new user's quillo gives the two
// colours of a design plain weave and satin 7 (entries 2 and 7 of the menu);
// clicks on their cells show those entries, and so does the digit key that
// gives a cell a basic weave; a cell with a weave that is none of the menu's
// shows its name, one with none says so. A click on a colour's upper part
// chooses the colour too: the entry chosen then is its weave. The menu's
// button keeps its width.
void weaveMenuWalk() {
    std::ofstream report(reportPath);
    report << std::unitbuf;
    pump(300ms);
    manageWidget(slot(kSlotJacquardWindow), 1);
    if (Widget shell = XtParent(slot(kSlotJacquardWindow)); shell && XtIsShell(shell)) XtPopup(shell, XtGrabNone);
    Widget grid = slot(kSlotJacquardWeaveGrid);
    for (int i = 0; i < 60 && !(grid && isWidgetViewable(grid)); ++i) pump(50ms);
    userMode = 0;
    conversionSettings.conversionType = 3;
    setDesign(1);
    designImage.designColorCount = 2;
    showConversionModeMenu(3);
    setWeavesSelectionCB(nullptr, nullptr, nullptr);
    weavePanelView.wholeColorSelected = 0;
    for (const auto &[cell, weave] : {std::pair{0, 2}, {1, 7}}) {
        designImage.currentColor = cell;
        setBasicWeaveOfColor(weave);
    }
    designImage.currentColor = 0;
    refreshWeaveAssignment(1);
    // The new user closes the setup window that start-up opened; the
    // jacquard window comes above the others, for the clicks.
    Widget setup = slot(330);
    for (int i = 0; i < 4 && setup; ++i) setup = XtParent(setup);
    for (int i = 0; i < 60 && setup && !isWidgetViewable(setup); ++i) pump(50ms);
    report << "setup " << (setup && isWidgetViewable(setup)) << "\n";
    if (setup) hideShellOfWidget(setup);
    if (Widget shell = XtParent(slot(kSlotJacquardWindow)); shell && XtIsShell(shell))
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    pump(500ms);
    Widget menu = named("*jacquardBasicWeave");
    Widget button = menu ? XmOptionButtonGadget(menu) : nullptr;
    auto shown = [&](const char *step) {
        Widget history = nullptr;
        Dimension width = 0;
        if (menu) XtVaGetValues(menu, XmNmenuHistory, &history, nullptr);
        if (button) XtVaGetValues(button, XmNwidth, &width, nullptr);
        report << step << " " << labelText(button) << " / " << designImage.currentColor << " " << width << "\n";
    };
    auto click = [&](int cell, bool header = false) {
        const WeavePanelView &v = weavePanelView;
        qtest::run({"xdotool", "mousemove", "--window", std::to_string(XtWindow(grid)),
                    std::to_string(cell * v.columnWidth + v.columnWidth / 2),
                    std::to_string(header ? v.headerHeight / 2 : v.headerHeight + v.rowHeight / 2)});
        pump(200ms);
        qtest::run({"xdotool", "click", "1"});
        pump(400ms);
    };
    {
        Dimension gw = 0, gh = 0;
        if (grid) XtVaGetValues(grid, XmNwidth, &gw, XmNheight, &gh, nullptr);
        const WeavePanelView &v = weavePanelView;
        report << "panel " << weavePanelColumns() << " " << v.columnWidth << "x" << v.rowHeight << "+" << v.headerHeight
               << " " << gw << "x" << gh << " " << isWidgetViewable(grid) << "\n";
    }
    shown("start");
    click(1);
    shown("satin");
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(slot(kSlotJacquardWindow)));
    qtest::run({"import", "-window", id, shotPath});
    click(0);
    shown("plain");
    // The digit 5 typed on the panel gives the cell basic weave 5: the menu follows.
    if (Widget shell = XtParent(slot(kSlotJacquardWindow)); shell && XtIsShell(shell))
        XSetInputFocus(XtDisplay(shell), XtWindow(shell), RevertToParent, CurrentTime);
    pump(200ms);
    XmProcessTraversal(grid, XmTRAVERSE_CURRENT);
    pump(200ms);
    qtest::run({"xdotool", "key", "5"});
    pump(400ms);
    shown("key");
    // Colour 1 gets a diagonal of 14 ends (no basic weave): the menu stays.
    designImage.currentColor = 1;
    generateColorWeave(0, 2);
    designImage.currentColor = 0;
    click(1);
    shown("diagonal");
    // An empty cell leaves the menu too.
    click(0);
    freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
    click(1);
    shown("empty");
    // A click on the colour itself (its upper part) chooses the colour
    // for the menu: Twill chosen from the menu (opened with a click, the
    // entry chosen with the keys) is the colour's weave.
    click(0);
    click(1, true);
    shown("header");
    auto atCentre = [&](Widget w) {
        Position x = 0, y = 0;
        Dimension ww = 0, wh = 0;
        XtVaGetValues(w, XmNwidth, &ww, XmNheight, &wh, nullptr);
        XtTranslateCoords(w, Position(ww / 2), Position(wh / 2), &x, &y);
        qtest::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        pump(200ms);
        qtest::run({"xdotool", "click", "1"});
        pump(400ms);
    };
    Widget twill = named("*jacquardBasic3");
    atCentre(button);
    for (int i = 0; i < 40 && !(twill && isWidgetViewable(twill)); ++i) pump(50ms);
    report << "posted " << (twill && isWidgetViewable(twill)) << "\n";
    // The menu opens at the entry shown (Satin 5): two up to Twill, Return.
    for (const char *key : {"Up", "Up", "Return"}) {
        qtest::run({"xdotool", "key", key});
        pump(200ms);
    }
    for (int i = 0; i < 40 && twill && isWidgetViewable(twill); ++i) pump(50ms);
    shown("chosen");
    {
        WeaveEntry basic;
        makeBasicWeave(&basic.matrix, 3);
        report << "assigned " << equalWeaveEntries(&jacquardAssignment.weaveEntries[1], &basic, 0) << " "
               << weavePanelView.wholeColorSelected << "\n";
    }
    report.close();
    _exit(0);
}

TEST(DesignControlsWalk, VisibilityAndSensitivityFollowTheTable) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    shotPath = qtest::buildDir() + "/tests/design_controls_type8.png";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#IMAGE_GRID_VIEW=0\n#END\n", walk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    // Shown: 53 386 383 513 74 75 530 397 tone-curve 50 613 80 665;
    // sensitive: 57 58 53 825 358 970; spin entries: 82 126 172 214 30 51 76 87.
    const std::map<std::string, std::string> want = {
        {"indexed3", "m1111000100000 s100011 p00010000 t11 type 3 0"},
        {"indexed4", "m1000100110000 s100011 p00110001 t11 type 4 1"},
        {"indexed7", "m1000000101001 s100011 p00011100 t11 type 7 2"},
        {"indexed8", "m1000000101111 s100011 p00011010 t11 type 8 3"},
        {"rgb4", "m1001011100000 s011110 p11100000 t00 type 4 1"},
        // Type 3 cannot weave an RGB design: it becomes 4.
        {"rgb3", "m1001011100000 s011110 p11100000 t00 type 4 1"},
        // The simplified mode hides the tone curve and the shading spin entries.
        {"simple4", "m0000000100000 s100011 p00000000 t11 type 4 1"},
        {"simple7", "m0000000101000 s100011 p00001000 t11 type 7 2"},
        {"none3", "m1100000100000 s000010 p00000000 t10 type 3 0"},
    };
    for (const auto &[name, value] : want) {
        const auto at = w.report.find(name);
        ASSERT_NE(at, w.report.end()) << name << "\n" << w.output;
        EXPECT_EQ(at->second, value) << name;
    }
    // Dragged to the middle: x = S/2 x 256 / S, y = 255 - that; the table
    // holds the new level from there on.
    ASSERT_TRUE(w.report.count("dragged")) << w.output;
    {
        std::istringstream in(w.report.at("dragged"));
        int S = 0, x = 0, y = 0, y3 = 0, last = 0;
        in >> S >> x >> y >> y3 >> last;
        const int wantX = (S / 2) * 256 / S, wantY = 255 - (S / 2) * 256 / S;
        EXPECT_EQ(x, wantX) << w.report.at("dragged");
        EXPECT_EQ(y, wantY);
        EXPECT_EQ(y3, wantY);
        EXPECT_EQ(last, wantY);
    }
    EXPECT_EQ(w.report.count("direction") ? w.report.at("direction") : "", "01 0");
    EXPECT_EQ(w.report.count("size1") ? w.report.at("size1") : "", "Warp: 15 cm / Weft: 5 cm");
    EXPECT_EQ(w.report.count("size0") ? w.report.at("size0") : "", "Warp: 4.65 in / Weft: 1.97 in");
    EXPECT_EQ(w.report.count("paint") ? w.report.at("paint") : "", qtest::runDir() + "/bin/pictol");
    EXPECT_EQ(w.output.find("unknown callback"), std::string::npos);
}

TEST(DesignControlsWalk, WeaveMenuShowsTheSelectedCellsBasicWeave) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    shotPath = qtest::buildDir() + "/tests/design_controls_weave_menu.png";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", weaveMenuWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output << w.errors;
    for (const char *step : {"start", "satin", "plain", "key", "diagonal", "empty", "header", "chosen"})
        ASSERT_TRUE(w.report.count(step)) << step << "\n" << w.output;
    auto entry = [&](const char *step) { return w.report.at(step).substr(0, w.report.at(step).find(" / ")); };
    auto rest = [&](const char *step) { return w.report.at(step).substr(w.report.at(step).find(" / ") + 3); };
    ASSERT_TRUE(w.report.count("panel")) << w.output;
    SCOPED_TRACE("panel " + w.report.at("panel"));
    EXPECT_EQ(entry("satin"), "Satin 7");
    EXPECT_EQ(entry("plain"), "Plain weave");
    EXPECT_EQ(entry("key"), "Satin 5");
    // A weave none of the menu's: its name; none: said so.
    EXPECT_EQ(entry("diagonal"), "Twill 14");
    EXPECT_EQ(entry("empty"), "No weave");
    EXPECT_EQ(entry("header"), "No weave");
    EXPECT_EQ(w.report.count("posted") ? w.report.at("posted") : "", "1");
    EXPECT_EQ(entry("chosen"), "Twill");
    EXPECT_EQ(w.report.count("assigned") ? w.report.at("assigned") : "", "1 1");
    // The clicks selected the cells; the button's width stayed.
    const std::string width = rest("start").substr(rest("start").find(' ') + 1);
    EXPECT_NE(width, "0");
    for (const auto &[step, cell] : {std::pair{"satin", "1"}, {"plain", "0"}, {"key", "0"}, {"diagonal", "1"},
                                     {"empty", "1"}, {"header", "1"}, {"chosen", "1"}})
        EXPECT_EQ(rest(step), std::string(cell) + " " + width) << step;
}

}  // namespace
