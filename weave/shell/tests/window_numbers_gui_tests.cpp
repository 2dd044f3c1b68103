// Windows reached by number in the running program under a private Xvfb, one
// start for all: F8 and window 3 (slot 195, a row of the fabric panel in the
// editor's window) raise the weave editor, and a change of the unit system
// leaves the warp-length row of slot 195 where it is (no window pops up);
// the start state holds the Staubli folder and three 2 x 2 matrices, and the
// wheel scrolls its four scrolled windows; F5 raises the double-weave layout (window 6), whose fixed-height
// pane shows the thread under the pointer, and window 16 (its layout text
// field) brings up the same window; the float window (window 8) takes
// a class mode from its pane; the weave info window is window 26; F4 raises
// window 15, where Space in its pane loads the yarn's colour table; the jacquard window (window 41 through its
// pick-chart note) swaps the stripe thread count for the note; window 42 is
// the thread colour window with the keep-lifting-columns toggle, which a
// fabric read turns off again, and a selvedge weave goes into the fabric
// file and comes back with it; the windows
// 31 to 43 without contents come up with their titles and close. The
// editor's fabric rows follow the warp-length and reed preferences and hand
// a typed value to the fabric.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <string>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "colour/colour_tables.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "shell/startstate.h"
#include "simulation/report/consumption.h"
#include "fabric/fabric_state.h"
#include "weave_editor/bit_matrix.h"
#include "colour/yarn_fields.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_ops.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPathWindowNumbersGui;

bool viewable(Widget w) { return w && XtIsRealized(w) && isWidgetViewable(w); }

std::string titleOfWindowNumbersGui(Widget w) {
    Widget shell = shellOf(w);
    char *title = nullptr;
    if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    return title ? title : "";
}

Widget namedWindowNumbersGui(Widget from, const char *name) { return from ? XtNameToWidget(shellOf(from), name) : nullptr; }

// The windows on the screen (children of the root that are viewable).
int viewableTopWindows() {
    Display *d = XtDisplay(topLevel);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++count;
        }
        XFree(children);
    }
    return count;
}

void pressWindowNumbersGui(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(300ms);
}

void shotWindowNumbersGui(const char *name) {
    pump(300ms);
    qtest::saveWindow("root", qtest::buildDir() + "/tests/numbered_window_" + name + ".png");
}

void keyOverMain(const char *k) {
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    pump(200ms);
    keys({"key", k});
}

void raiseByNumberWindowNumbersGui(int n) {
    raiseShellCB(topLevel, const_cast<char *>(std::to_string(n).c_str()), nullptr);
    pump(100ms);
}

void hide(Widget w) {
    hideShellOfWidget(w);
    pump(300ms);
}

void walkTheWindows() {
    std::ofstream out(reportPathWindowNumbersGui);
    pump(600ms);

    // Window 3: F8 raises the weave editor.
    keyOverMain("F8");
    pumpUntil([] { return windowMapped[3] != 0; });
    out << "f8Editor " << windowMapped[3] << " " << (shellOf(windowBySlotNumber(3)) == shellOf(slot(156))) << "\n";
    shotWindowNumbersGui("03");
    hide(slot(156));
    pumpUntil([] { return windowMapped[3] == 0; });
    // Window 3 by its number: slot 195, the warp-length field of the fabric
    // rows in the editor's window, brings up the editor with it.
    raiseByNumberWindowNumbersGui(3);
    pumpUntil([] { return windowMapped[3] != 0; });
    out << "window3 " << windowMapped[3] << " " << (windowBySlotNumber(3) == slot(195)) << " "
        << (shellOf(slot(195)) == shellOf(slot(156))) << " " << viewable(slot(195)) << "\n";
    hide(slot(156));
    pumpUntil([] { return windowMapped[3] == 0; });
    // A change of the unit system shows or hides the warp-length rows; slot
    // 195 stays a hidden row, no window comes up for it.
    Widget units = XtNameToWidget(shellOf(slot(39)), "*unitSystemItem0");
    out << "unitEntry " << (units != nullptr) << "\n";
    const int windowsBefore = viewableTopWindows();
    for (int system : {0, 1}) {
        pressWindowNumbersGui(XtNameToWidget(shellOf(slot(39)), ("*unitSystemItem" + std::to_string(system)).c_str()));
        pump(500ms);
        out << "unitChange" << system << " " << setupInt(SK_METRIC_SYSTEM) << " " << viewable(slot(195)) << " "
            << (viewableTopWindows() - windowsBefore) << " " << windowMapped[3] << "\n";
    }

    // Window 6: F5 raises the double-weave layout; its pane shows the end and
    // pick under the pointer.
    keyOverMain("F5");
    pumpUntil([] { return windowMapped[6] != 0; });
    pump(500ms);
    Dimension paneHeight = 0;
    if (slot(173)) XtVaGetValues(slot(173), XmNheight, &paneHeight, nullptr);
    out << "f5Layout " << windowMapped[6] << " " << paneHeight << " " << (XtParent(slot(150)) == slot(173)) << "\n";
    // Two layers a side typed into the layout texts, then the pointer over
    // the layout: the pane names the end and pick under it.
    XmTextFieldSetString(slot(148), const_cast<char *>("12"));
    XmTextFieldSetString(slot(149), const_cast<char *>("12"));
    XtCallCallbacks(slot(149), XmNactivateCallback, nullptr);
    pump(500ms);
    std::string pointer;
    if (Widget area = slot(152); viewable(area)) {
        Dimension h = 0;
        XtVaGetValues(area, XmNheight, &h, nullptr);
        for (int step = 1; step < 8 && pointer.empty(); ++step) {
            XWarpPointer(XtDisplay(topLevel), None, XtWindow(area), 0, 0, 0, 0, 6 * step, h - 6 * step);
            XSync(XtDisplay(topLevel), False);
            pump(300ms);
            XmString s = nullptr;
            XtVaGetValues(slot(150), XmNlabelString, &s, nullptr);
            char *text = nullptr;
            if (s) XmStringGetLtoR(s, XmFONTLIST_DEFAULT_TAG, &text);
            pointer = text ? text : "";
            XtFree(text);
            if (s) XmStringFree(s);
        }
    }
    out << "layoutPointer " << (pointer.find(", ") != std::string::npos) << " " << pointer << "\n";
    shotWindowNumbersGui("06");
    hide(slot(173));
    pumpUntil([] { return windowMapped[6] == 0; });

    // Window 16 is the layout text field's window: the Weave menu's "Double
    // weave layout" entry raises it, the colour remap stays down.
    pressWindowNumbersGui(XtNameToWidget(shellOf(slot(39)), "*doubleLayoutEntry"));
    pumpUntil([] { return windowMapped[6] != 0; });
    out << "window16 " << windowMapped[6] << " " << windowMapped[16] << " "
        << (shellOf(windowBySlotNumber(16)) == shellOf(slot(148))) << "\n";
    hide(slot(173));
    pumpUntil([] { return windowMapped[6] == 0; });

    // Window 8: the float window by its number; "By layer" from the warp
    // classes menu in its pane.
    raiseByNumberWindowNumbersGui(8);
    pumpUntil([] { return windowMapped[8] != 0; });
    Dimension floatPane = 0;
    if (slot(158)) XtVaGetValues(slot(158), XmNheight, &floatPane, nullptr);
    out << "window8 " << windowMapped[8] << " " << (shellOf(slot(158)) == shellOf(slot(136))) << " " << floatPane << "\n";
    pressWindowNumbersGui(namedWindowNumbersGui(slot(158), "*weaveOp41"));
    out << "warpFloatMode " << warpFloatMode << "\n";
    shotWindowNumbersGui("08");
    hide(slot(158));
    pumpUntil([] { return windowMapped[8] == 0; });

    // Window 26: the weave info window by its number.
    raiseByNumberWindowNumbersGui(26);
    pumpUntil([] { return windowMapped[26] != 0; });
    out << "window26 " << windowMapped[26] << " " << (shellOf(slot(90)) == shellOf(slot(144))) << " " << titleOfWindowNumbersGui(slot(90))
        << "\n";
    shotWindowNumbersGui("26");
    hide(slot(90));
    pumpUntil([] { return windowMapped[26] == 0; });

    // Window 15: F4 raises it; its pane is 50 pixels high at zoom 100.
    keyOverMain("F4");
    pumpUntil([] { return windowMapped[15] != 0; });
    Dimension pane15 = 0;
    if (slot(283)) XtVaGetValues(slot(283), XmNheight, &pane15, nullptr);
    out << "f4Window15 " << windowMapped[15] << " " << pane15 << " " << titleOfWindowNumbersGui(slot(283)) << "\n";
    // Space in the pane loads the colour table of the current yarn (Wool.col
    // in the colour folder).
    free(fieldYarn().name);
    fieldYarn().name = strdup("Wool");
    XmProcessTraversal(slot(283), XmTRAVERSE_CURRENT);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(283)), 0, 0, 0, 0, 20, 20);
    XSync(XtDisplay(topLevel), False);
    pump(300ms);
    keys({"key", "space"});
    pumpUntil([] { return paletteColorCount == 3; }, 3000ms);
    out << "paneSpace " << paletteColorCount << " " << setupPath(SK_PATH_COLORS) << "\n";
    shotWindowNumbersGui("15");
    pressWindowNumbersGui(XtNameToWidget(shellOf(slot(283)), "*window15Close"));
    pumpUntil([] { return windowMapped[15] == 0; });

    // Window 41: the jacquard window ('j'); Options > Stripes from a pick
    // chart shows the note (slot 596) in place of the thread count (spin
    // entry 217), Stripes across the warp brings the count back.
    keyOverMain("j");
    pumpUntil([] { return windowMapped[9] != 0; });
    out << "jacquard " << windowMapped[9] << " " << (shellOf(windowBySlotNumber(41)) == shellOf(slot(61))) << " "
        << int(XtIsManaged(slot(596))) << "\n";
    auto stripeState = [] {
        const bool count = spinEntries && spinEntries[217].text && XtIsManaged(XtParent(spinEntries[217].text));
        return std::to_string(XtIsManaged(slot(596))) + std::to_string(count);
    };
    pressWindowNumbersGui(namedWindowNumbersGui(slot(61), "*joStripeChart"));
    out << "pickChart " << stripeState() << "\n";
    if (Widget scroll = namedWindowNumbersGui(slot(61), "*jacquardControlsScroll")) XmScrollVisible(scroll, slot(596), 0, 0);
    shotWindowNumbersGui("41");
    pressWindowNumbersGui(namedWindowNumbersGui(slot(61), "*joStripeWarp"));
    out << "stripeWarp " << stripeState() << "\n";
    hide(slot(61));
    pumpUntil([] { return windowMapped[9] == 0; });
    raiseByNumberWindowNumbersGui(41);
    pumpUntil([] { return windowMapped[9] != 0; });
    out << "window41 " << windowMapped[9] << "\n";
    hide(slot(61));
    pumpUntil([] { return windowMapped[9] == 0; });

    // Window 42: the thread colour window; its toggle keeps the lifting
    // columns when shafts are removed.
    raiseByNumberWindowNumbersGui(42);
    pumpUntil([] { return viewable(slot(92)); });
    const int before = keepLiftColumnsOnShaftRemoval;
    XmToggleButtonSetState(slot(92), True, True);
    pump(200ms);
    out << "window42 " << viewable(slot(92)) << " " << before << " " << keepLiftColumnsOnShaftRemoval << " "
        << (shellOf(slot(92)) == shellOf(windowBySlotNumber(66))) << "\n";
    shotWindowNumbersGui("42");
    // A fabric read with its selvedge shafts starts with the toggle off again.
    {
        const std::string fabric = std::string(getenv("HOME")) + "/selvedge.fab";
        FILE *f = std::fopen(fabric.c_str(), "w");
        const bool written = f && writeFabricFile(f);
        if (f) std::fclose(f);
        loadFileByType(fabric.c_str(), kLoadFabric);
        pump(200ms);
        out << "readClearsKeep " << written << " " << keepLiftColumnsOnShaftRemoval << " "
            << int(XmToggleButtonGetState(slot(92))) << "\n";
    }
    // A selvedge weave is saved with the fabric and read back with it, as
    // the setup's default asks.
    {
        const std::string fabric = std::string(getenv("HOME")) + "/with-selvedge.fab";
        WeaveEntry selvedge;
        allocMatrix(&selvedge.matrix, 4, 4);
        for (int i = 0; i < 4; ++i) setMatrixBit(&selvedge.matrix, i, i, 1);
        copyWeaveEntry(&selvedge, &loomWeaves[0]);
        const int wrote = writeFileByType(fabric, 0);
        freeWeaveEntry(&loomWeaves[0]);
        loadFileByType(fabric.c_str(), kLoadFabric);
        pump(200ms);
        const BitMatrix &m = loomWeaves[0].matrix;
        out << "selvedgeKept " << wrote << " " << (m.bits ? m.width : 0) << "x" << (m.bits ? m.height : 0) << " "
            << (m.bits && getMatrixBit(&m, 2, 2) && !getMatrixBit(&m, 1, 2)) << "\n";
    }
    hide(slot(92));

    // The start state's Staubli folder and its three 2 x 2 matrices.
    out << "staubli " << staubliFolder << "\n";
    std::string bits;
    for (const BitMatrix &m : startMatrices) {
        if (!bits.empty()) bits += " ";
        bits += std::to_string(m.width) + "x" + std::to_string(m.height) + ":";
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) bits += char('0' + getMatrixBit(&m, x, y));
    }
    out << "startMatrices " << bits << "\n";

    // The wheel over the four scrolled windows of the start state: with
    // contents taller than the view the pane moves down by half a page, then
    // up again.
    struct Pane {
        const char *name;
        Widget w;
    } panes[] = {{"wheelYarns", XtNameToWidget(topLevel, "*yarnPane")},
                 {"wheelColourways", slot(911)},
                 {"wheelBlanket", slot(800)},
                 {"wheelWeaveInfo", slot(143)}};
    for (const Pane &p : panes) {
        if (!p.w) {
            out << p.name << " none\n";
            continue;
        }
        raiseShellOfWidget(p.w);
        pumpUntil([&] { return viewable(p.w); }, 3000ms);
        Widget sw = XtParent(XtParent(p.w));
        Widget bar = nullptr;
        if (sw && XmIsScrolledWindow(sw)) XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
        // The pane's contents made four views tall on the bar.
        int slider = 0;
        if (bar) XtVaGetValues(bar, XmNsliderSize, &slider, nullptr);
        if (bar) XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, 4 * std::max(slider, 10), XmNvalue, 0, nullptr);
        pump(100ms);
        auto value = [bar] {
            int v = -1;
            if (bar) XtVaGetValues(bar, XmNvalue, &v, nullptr);
            return v;
        };
        auto wheelOn = [&](unsigned button) {
            XEvent ev{};
            ev.xbutton.type = ButtonRelease;
            ev.xbutton.display = XtDisplay(p.w);
            ev.xbutton.window = XtWindow(p.w);
            ev.xbutton.button = button;
            XtDispatchEvent(&ev);
            pump(100ms);
        };
        const int before = value();
        wheelOn(5);
        const int down = value();
        wheelOn(4);
        out << p.name << " " << viewable(p.w) << " " << before << " " << (down > before) << " " << value() << "\n";
        hideShellOfWidget(p.w);
        pump(300ms);
    }

    // The windows whose contents are not laid out: each comes up, mapped,
    // with the program's name, and goes with its Close button.
    for (int n : {31, 32, 33, 34, 35, 36, 39, 40, 43}) {
        raiseByNumberWindowNumbersGui(n);
        pumpUntil([n] { return windowMapped[n] != 0; }, 3000ms);
        out << "window" << n << " " << windowMapped[n] << " " << titleOfWindowNumbersGui(windowBySlotNumber(n));
        if (n == 33) shotWindowNumbersGui("33");
        const std::string close = "*window" + std::to_string(n) + "Close";
        pressWindowNumbersGui(XtNameToWidget(shellOf(windowBySlotNumber(n)), close.c_str()));
        pumpUntil([n] { return windowMapped[n] == 0; }, 3000ms);
        out << " " << windowMapped[n] << "\n";
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

std::string reportPathFabricRows;

std::string rowText(Widget w) {
    if (!w || !XmIsTextField(w)) return "none";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// Which of the fabric rows show: the warp-length pairs, the reed triples.
std::string shownFabricRows() {
    std::string s;
    for (int n : {194, 195, 196, 197}) s += viewable(slot(n)) ? '1' : '0';
    s += ' ';
    for (int n : {199, 200, 588, 201, 202, 589}) s += viewable(slot(n)) ? '1' : '0';
    return s;
}

void typeIntoRow(int n, const char *text) {
    XmProcessTraversal(slot(n), XmTRAVERSE_CURRENT);
    XmTextFieldSetString(slot(n), const_cast<char *>(text));
    XtCallCallbacks(slot(n), XmNactivateCallback, nullptr);
    pump(300ms);
}

// The fabric rows of the weave editor follow the warp-length and reed
// preferences chosen in the settings' option menus, and a value typed into a
// row reaches the fabric and the consumption window's field of that value.
void walkTheFabricRows() {
    std::ofstream out(reportPathFabricRows);
    pump(600ms);
    keyOverMain("F8");
    pumpUntil([] { return windowMapped[3] != 0 && viewable(slot(195)); });
    out << "start " << shownFabricRows() << " " << !rowText(slot(195)).empty() << "\n";
    shotWindowNumbersGui("fabric_rows");
    Widget settings = shellOf(slot(326));
    pressWindowNumbersGui(XtNameToWidget(settings, "*warpLengthOptionItem0"));
    pressWindowNumbersGui(XtNameToWidget(settings, "*reedOptionItem0"));
    pumpUntil([] { return viewable(slot(197)) && viewable(slot(202)); });
    out << "threads " << setupInt(SK_PREFER_WARP_LENGTH) << setupInt(SK_PREFER_REED_WIDTH) << " " << shownFabricRows()
        << "\n";
    typeIntoRow(197, "321");
    out << "finished " << consumptionInputs.finishedLength << " "
        << rowText(XtNameToWidget(topLevel, "*window07*cF9")) << " " << rowText(slot(197)) << "\n";
    // The dents show what the consumption window shows; their estimate sets them.
    out << "dents " << (rowText(slot(202)) == rowText(XtNameToWidget(topLevel, "*window07*cF2"))) << " "
        << !rowText(slot(202)).empty() << " "
        << int(XmTextFieldGetEditable(slot(202))) << "\n";
    pressWindowNumbersGui(XtNameToWidget(settings, "*warpLengthOptionItem1"));
    pressWindowNumbersGui(XtNameToWidget(settings, "*reedOptionItem1"));
    pumpUntil([] { return viewable(slot(195)) && viewable(slot(200)); });
    out << "length " << setupInt(SK_PREFER_WARP_LENGTH) << setupInt(SK_PREFER_REED_WIDTH) << " " << shownFabricRows()
        << "\n";
    typeIntoRow(195, "150");
    typeIntoRow(200, "160");
    out << "typed " << consumptionInputs.warpLength << " " << fabricProperties.widthInReed << " "
        << rowText(XtNameToWidget(topLevel, "*window07*cF8")) << " " << rowText(XtNameToWidget(topLevel, "*window07*cF4"))
        << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(QuilloWindowNumbers, EachReachesItsWindow) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string colours = home.file("colours");
    mkdir(colours.c_str(), 0700);
    qtest::writeFile(colours + "/Wool.col", "#COLORMAP\n#ENTRIES=3\n#LINE=3\n10 40 200\n0 200 250\n1 2 3\n");
    const Walk walk = runQuilloWalk(server, home, "#PATH_COLORS=" + colours + "\n#END\n", walkTheWindows, &reportPathWindowNumbersGui);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_TRUE(walk.emptySlots().empty()) << walk.output;
    const auto &r = walk.report;
    auto at = [&](const char *k) { return r.count(k) ? r.at(k) : std::string("(missing)"); };
    EXPECT_EQ(at("f8Editor"), "1 1");
    EXPECT_EQ(at("window3"), "1 1 1 1");
    EXPECT_EQ(at("staubli"), "../common/staubli");
    EXPECT_EQ(at("startMatrices"), "2x2:1001 2x2:1111 2x2:0000");
    for (const char *pane : {"wheelYarns", "wheelColourways", "wheelBlanket", "wheelWeaveInfo"})
        EXPECT_EQ(at(pane), "1 0 1 0") << pane;
    EXPECT_EQ(at("unitEntry"), "1");
    // Metric, then imperial: the row stays hidden with the editor shut.
    EXPECT_EQ(at("unitChange0"), "0 0 0 0");
    EXPECT_EQ(at("unitChange1"), "1 0 0 0");
    EXPECT_EQ(at("f5Layout"), "1 50 1");
    EXPECT_EQ(at("window16"), "1 0 1");
    EXPECT_EQ(at("layoutPointer").substr(0, 2), "1 ") << at("layoutPointer");
    EXPECT_EQ(at("window8"), "1 1 50");
    EXPECT_EQ(at("warpFloatMode"), "1");
    EXPECT_EQ(at("window26"), "1 1 Weave info");
    EXPECT_EQ(at("f4Window15"), "1 50 Quillmark");
    EXPECT_EQ(at("paneSpace").substr(0, 2), "3 ") << at("paneSpace");
    EXPECT_EQ(at("jacquard"), "1 1 0");
    EXPECT_EQ(at("pickChart"), "10");
    EXPECT_EQ(at("stripeWarp"), "01");
    EXPECT_EQ(at("window41"), "1");
    EXPECT_EQ(at("window42"), "1 0 1 1");
    EXPECT_EQ(at("readClearsKeep"), "1 0 0");
    EXPECT_EQ(at("selvedgeKept"), "1 4x4 1");
    for (int n : {31, 32, 33, 34, 35, 36, 39, 40, 43})
        EXPECT_EQ(at(("window" + std::to_string(n)).c_str()), "1 Quillmark 0") << n;
}

TEST(QuilloWindowNumbers, TheFabricRowsFollowThePreferencesAndTakeTypedValues) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkTheFabricRows, &reportPathFabricRows);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    const auto &r = walk.report;
    auto at = [&](const char *k) { return r.count(k) ? r.at(k) : std::string("(missing)"); };
    // The start: warp length and reed width preferred.
    EXPECT_EQ(at("start"), "1100 111000 1");
    EXPECT_EQ(at("threads"), "00 0011 000111");
    EXPECT_EQ(at("finished"), "321 321 321");
    EXPECT_EQ(at("dents"), "1 1 0");
    EXPECT_EQ(at("length"), "11 1100 111000");
    EXPECT_EQ(at("typed"), "150 160 150 160");
}
