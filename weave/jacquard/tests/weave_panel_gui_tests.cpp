// The user's path through the weave-assignment panel: quillo starts on a
// fabric with an indexed design of five colours and their weaves, 'j' raises
// the jacquard window, the panel shows a column per colour with the weave
// pictures in its cells; a click on a cell and Ctrl+3 give it a satin three
// times as wide, the panel's Undo button brings the old weave back; a header
// dragged two columns along moves its colour; Delete empties a cell; the
// tooltip comes up over a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"
#include "shell/slots.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

constexpr int kW = 20, kH = 10;
constexpr uint8_t kPal[5][3] = {{200, 30, 10}, {10, 220, 40}, {20, 50, 240}, {250, 240, 5}, {90, 10, 160}};
const weavegen::Rows kWeaves[5] = {
    {"10", "01"},
    {"110", "011", "101"},
    {"1000", "0100", "0010", "0001"},
    {"10000000", "00010000", "00000010", "01000000", "00001000", "00000001", "00100000", "00000100"},
    {"11100", "01110", "00111", "10011", "11001"},
};

std::string reportPath, shotPrefix, saveDir;
std::ofstream report;

void xdo(const std::vector<std::string> &args, std::chrono::milliseconds wait = 300ms) {
    std::vector<std::string> a = {"xdotool"};
    a.insert(a.end(), args.begin(), args.end());
    qtest::run(a);
    pump(wait);
}

Widget panel() { return slot(kSlotJacquardWeaveGrid); }

std::string windowId(Widget w) { return std::to_string(XtWindow(w)); }

// Keys go to the panel: its shell gets the input focus, the panel the traversal.
void raisePanelWindow() {
    Widget shell = slot(kSlotJacquardWindow);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell && XtIsRealized(shell)) XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    pump(300ms);
}

void focusPanel() {
    Widget shell = slot(kSlotJacquardWindow);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    XSetInputFocus(XtDisplay(panel()), XtWindow(shell), RevertToParent, CurrentTime);
    pump(200ms);
    XmProcessTraversal(panel(), XmTRAVERSE_CURRENT);
    pump(200ms);
}

// The view-mode radio box's chosen toggle (-1 when none).
int viewModeIndex() {
    Widget member = slot(165);
    if (!member || !XtParent(member)) return -1;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(XtParent(member), XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (XmIsToggleButton(kids[i]) && XmToggleButtonGetState(kids[i])) return int(i);
    return -1;
}

// The top-level windows on the screen, but for the panel's tooltip: that one
// comes with the pointer's rest on a cell (after two seconds counted in whole
// seconds, so anywhere from one to three), not with a key.
int viewableWindows() {
    Display *d = XtDisplay(topLevel);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
            Widget w = XtWindowToWidget(d, kids[i]);
            if (!w || std::strcmp(XtName(w), "weavePanelTip") != 0) ++count;
        }
        if (kids) XFree(kids);
    }
    return count;
}

void shot(const std::string &name) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(slot(kSlotJacquardWindow)));
    qtest::run({"import", "-window", id, shotPrefix + name + ".png"});
}

// Pointer to a point of the panel.
void moveTo(int x, int y) { xdo({"mousemove", "--window", windowId(panel()), std::to_string(x), std::to_string(y)}, 200ms); }

// Dark pixels of each column's first cell.
std::string darkCounts() {
    const WeavePanelView &v = weavePanelView;
    Dimension pw = 0, ph = 0;
    XtVaGetValues(panel(), XmNwidth, &pw, XmNheight, &ph, nullptr);
    if (pw < 5 * v.columnWidth || ph < v.headerHeight + v.rowHeight) return "small " + std::to_string(pw) + "x" + std::to_string(ph);
    XImage *img = XGetImage(XtDisplay(panel()), XtWindow(panel()), 0, v.headerHeight, unsigned(5 * v.columnWidth),
                            unsigned(v.rowHeight), AllPlanes, ZPixmap);
    std::string s;
    if (!img) return s;
    for (int k = 0; k < 5; ++k) {
        int dark = 0;
        for (int y = 2; y < v.rowHeight - 2; ++y)
            for (int x = k * v.columnWidth + 2; x < (k + 1) * v.columnWidth - 2; ++x)
                if (XGetPixel(img, x, y) == displayGlobals.blackPixel) ++dark;
        s += (dark > 20 ? "W" : "-");
    }
    XDestroyImage(img);
    return s;
}

std::string widths() {
    std::string s;
    for (int k = 0; k < 5; ++k) {
        const BitMatrix &m = jacquardAssignment.weaveEntries[k].matrix;
        s += std::to_string(m.bits ? m.width : 0) + " ";
    }
    return s;
}

// Gold pixels (the padlock's body) in the header corner of a position.
int lockPixels(int position) {
    const WeavePanelView &v = weavePanelView;
    XImage *img = XGetImage(XtDisplay(panel()), XtWindow(panel()), position * v.columnWidth + v.columnWidth - 23, 1,
                            22, 22, AllPlanes, ZPixmap);
    if (!img) return -1;
    int gold = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
            if (r > 180 && g > 120 && g < 220 && b < 90) ++gold;
        }
    XDestroyImage(img);
    return gold;
}

// File > Save fabric under a name in the test's folder.
void saveFabric(const std::string &name) {
    setSetupPath(SK_PATH_FABRIC, (saveDir + "/" + name).c_str());
    Widget entry = XtNameToWidget(slot(kSlotMainWindow), "*saveFabricEntry");
    if (!entry && topLevel) entry = XtNameToWidget(topLevel, "*saveFabricEntry");
    report << "save " << name << " " << (entry != nullptr) << "\n";
    if (entry) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pump(300ms);
}

// The first lines qfabric prints for slot 3 of a saved fabric.
std::string savedSlot3(const std::string &file) {
    std::string out;
    qtest::run({QFABRIC_PATH, "load:0", file, "--select", "3"}, &out);
    const size_t at = out.find("slot 3 ");
    return at == std::string::npos ? "none" : out.substr(at, out.find('\n', at) - at);
}

// The pixels of a position's first cell, as a text to compare.
std::string cellPixels(int position) {
    const WeavePanelView &v = weavePanelView;
    XImage *img = XGetImage(XtDisplay(panel()), XtWindow(panel()), position * v.columnWidth + 2, v.headerHeight + 2,
                            unsigned(v.columnWidth - 4), unsigned(v.rowHeight - 4), AllPlanes, ZPixmap);
    std::string s;
    if (!img) return s;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) s += XGetPixel(img, x, y) == displayGlobals.blackPixel ? '1' : '0';
    XDestroyImage(img);
    return s;
}

void walk() {
    report.open(reportPath);
    pump(500ms);
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    xdo({"key", "j"}, 400ms);
    for (int i = 0; i < 100 && !(panel() && XtIsRealized(panel())); ++i) pump(50ms);
    pump(800ms);
    const WeavePanelView &v = weavePanelView;
    report << "columns " << weavePanelColumns() << " cell " << v.columnWidth << "x" << v.rowHeight << "\n";
    report << "widths " << widths() << "\n";
    {
        // One weft system: the panel's pane shows the header and the one row.
        Dimension ph = 0;
        XtVaGetValues(panel(), XmNheight, &ph, nullptr);
        report << "pane " << (int(ph) == v.headerHeight + v.rowHeight) << " " << ph << " " << v.headerHeight << "+"
               << v.rowHeight << "\n";
    }
    report << "pictures " << darkCounts() << "\n";
    // A new zoom of the fabric view draws the open panel again: its
    // window cleared first, then the pictures are back.
    XClearArea(XtDisplay(panel()), XtWindow(panel()), 0, 0, 0, 0, False);
    report << "relayout " << darkCounts();
    const int zoomBefore = viewZoom;
    setViewZoom(zoomBefore == 1 ? 2 : 1);
    pump(200ms);
    report << " " << darkCounts() << "\n";
    setViewZoom(zoomBefore);
    pump(200ms);
    shot("start");
    // Layer order: with the warp alternating between two layers the
    // pictures show the ends of layer 1 first; switched off they are as before.
    Widget layers = XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardLayerOrder");
    const std::string plain = cellPixels(0);
    setLayoutText(0, "12");
    if (layers) XmToggleButtonSetState(layers, True, True);
    pump(300ms);
    const std::string layered = cellPixels(0);
    shot("layers");
    if (layers) XmToggleButtonSetState(layers, False, True);
    pump(300ms);
    setLayoutText(0, "");
    report << "layers " << (layers != nullptr) << (v.pictureLayerOrder ? 1 : 0) << " " << (layered != plain) << " "
           << (cellPixels(0) == plain) << "\n";
    // A click on the cell of colour 3, then Ctrl+3: a satin 3 x 8 wide.
    const int cellY = v.headerHeight + v.rowHeight / 2;
    moveTo(3 * v.columnWidth + 20, cellY);
    xdo({"click", "1"});
    focusPanel();
    report << "selected " << designImage.currentColor << " " << v.wholeColorSelected << "\n";
    xdo({"key", "ctrl+3"}, 500ms);
    report << "satin " << widths() << "\n";
    shot("satin");
    // Letters typed on the panel give the cell its weft letter and nothing
    // else: the program's shortcuts (u the unit system, a the view mode, b
    // the fabric browser) stay where they were.
    focusPanel();
    const int metric = setupInt(SK_METRIC_SYSTEM), mode = viewModeIndex(), windows = viewableWindows();
    xdo({"type", "--delay", "150", "uab"}, 600ms);
    report << "letter " << int(jacquardAssignment.slotWeftLetter[3]);
    xdo({"key", "b"}, 400ms);
    report << " " << int(jacquardAssignment.slotWeftLetter[3]);
    xdo({"key", "Escape"}, 400ms);
    report << " " << int(jacquardAssignment.slotWeftLetter[3]) << "\n";
    report << "shortcuts " << (setupInt(SK_METRIC_SYSTEM) == metric) << (viewModeIndex() == mode)
           << (viewableWindows() == windows) << "\n";
    // Return blinks the selected colour in the image: the program waits
    // the second out, so the colour is back once the key has been handled.
    {
        const int palette = paletteIndexAtPosition(designImage.currentColor);
        const unsigned red = palette >= 0 && DesignPalette ? DesignPalette[palette].screenR : 999;
        focusPanel();
        xdo({"key", "Return"}, 400ms);
        report << "blink " << (palette >= 0 && DesignPalette && DesignPalette[palette].screenR == red) << "\n";
    }
    saveFabric("satin.fab");
    // The panel's Undo button (weave operation 144).
    Widget undo = XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardPanelUndo");
    if (undo) {
        Position bx = 0, by = 0;
        XtTranslateCoords(undo, 5, 5, &bx, &by);
        xdo({"mousemove", std::to_string(bx), std::to_string(by)}, 200ms);
        xdo({"click", "1"}, 500ms);
    }
    report << "undone " << widths() << "\n";
    saveFabric("undone.fab");
    // The header of colour 0 dragged onto column 2.
    moveTo(10, 5);
    xdo({"mousedown", "1"}, 200ms);
    moveTo(v.columnWidth + 10, 5);
    moveTo(2 * v.columnWidth + 10, 5);
    xdo({"mouseup", "1"}, 400ms);
    report << "order " << int(designImage.colorOrder[0][0]) << int(designImage.colorOrder[0][1])
           << int(designImage.colorOrder[0][2]) << " current " << designImage.currentColor << " widths " << widths()
           << "\n";
    shot("dragged");
    // Delete empties the cell of colour 4 (after 2 seconds: not a double click).
    pump(2100ms);
    moveTo(4 * v.columnWidth + 20, cellY);
    xdo({"click", "1"});
    focusPanel();
    xdo({"key", "Delete"}, 400ms);
    report << "deleted " << widths() << "\n";
    // The emptied cell is redrawn once the panel's expose is served; the
    // pointer leaves the panel first, so that no tooltip covers the cells
    // on a slow machine.
    xdo({"mousemove", "--window", windowId(panel()), "5", "-40"}, 300ms);
    std::string after = darkCounts();
    for (int i = 0; i < 30 && after != "WWWW-"; ++i) {
        pump(100ms);
        after = darkCounts();
    }
    report << "pictures-after " << after << "\n";
    // The tooltip over the cell of colour 1.
    pump(2100ms);
    moveTo(1 * v.columnWidth + 25, cellY);
    moveTo(1 * v.columnWidth + 30, cellY);
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        pump(100ms);
        shown = v.tooltipShown;
    }
    Widget tip = XtNameToWidget(topLevel, "weavePanelTip");
    report << "tooltip " << shown << " " << (tip && XtIsRealized(tip)) << " cell " << v.hoverCell << "\n";
    pump(400ms);  // the tooltip's label drawn
    qtest::run({"import", "-window", "root", shotPrefix + "tooltip.png"});
    // Button 3 on the header of colour 1 (conversion type 3, the colour has
    // a weave) posts the pop-up of its shifted stripe variants, made of the
    // weave as it is.
    pump(600ms);
    moveTo(1 * v.columnWidth + 10, 5);
    xdo({"click", "3"}, 600ms);
    report << "stripemenu " << inproc::menuPosted("stripeVariants") << " " << stripeInverted << " colour "
           << designImage.currentColor << "\n";
    xdo({"key", "Escape"}, 300ms);
    // A double click on the header of position 3 locks the colour: the
    // padlock picture in the header's right corner.
    pump(2100ms);
    moveTo(3 * v.columnWidth + 10, 5);
    xdo({"click", "--repeat", "2", "--delay", "150", "1"}, 600ms);
    // Under load the second click may come late: the header is drawn again
    // once the lock is taken.
    int padlock = lockPixels(3);
    for (int i = 0; i < 40 && padlock <= 20; ++i) {
        pump(100ms);
        padlock = lockPixels(3);
    }
    report << "locked " << int(jacquardAssignment.lockedColors[3]) << " padlock " << padlock << "\n";
    shot("locked");
    // The live assignment switch makes the weave editor's colour-weave
    // entries insensitive, and sensitive again.
    Widget live = slot(974);
    auto sensitive = [] {
        std::string s;
        for (int n : {975, 976, 984, 1003}) s += slot(n) && XtIsSensitive(slot(n)) ? "1" : "0";
        return s;
    };
    report << "entries " << sensitive() << "\n";
    if (live) {
        Position bx = 0, by = 0;
        XtTranslateCoords(live, 5, 5, &bx, &by);
        xdo({"mousemove", std::to_string(bx), std::to_string(by)}, 200ms);
        xdo({"click", "1"}, 500ms);
        report << "live " << weaveState.liveWeaveAssign << " entries " << sensitive() << "\n";
        // With the live assignment on, a click on colour 0's cell shows its
        // weave in the weave editor (weave operation 69 on the main window).
        // (the weave editor came up over the jacquard window: raised again)
        pump(2100ms);
        raisePanelWindow();
        moveTo(20, cellY);
        xdo({"click", "1"}, 500ms);
        {
            const BitMatrix &w0 = jacquardAssignment.weaveEntries[0].matrix;
            report << "liveclick " << designImage.currentColor << " "
                   << (weaveState.ends == w0.width && weaveState.picks == w0.height) << " " << weaveState.ends << "x"
                   << weaveState.picks << "\n";
        }
        // Back to colour 3 for what follows.
        pump(2100ms);
        raisePanelWindow();
        moveTo(3 * v.columnWidth + 20, cellY);
        xdo({"click", "1"}, 500ms);
        // The weave editor came up with the colour's weave: the switch is
        // turned off where it stands.
        XmToggleButtonSetState(live, False, True);
        pump(300ms);
        report << "live-off " << weaveState.liveWeaveAssign << " entries " << sensitive() << "\n";
    }
    // The weave editor's Colour weave menu: the current colour's weave into
    // the editor, rolled there by one column, stored back.
    if (Widget load = slot(975)) XtCallCallbacks(load, XmNactivateCallback, nullptr);
    pump(300ms);
    report << "editor " << weaveState.ends << "x" << weaveState.picks << " colour " << designImage.currentColor << "\n";
    if (Widget roll = slot(984)) XtCallCallbacks(roll, XmNactivateCallback, nullptr);
    pump(200ms);
    const BitMatrix &m = jacquardAssignment.weaveEntries[designImage.currentColor].matrix;
    std::string row0;
    for (int x = 0; m.bits && x < m.width; ++x) row0 += getMatrixBit(&m, x, 0) ? '1' : '0';
    report << "rolled " << row0 << "\n";
    // The selvedge weave selected in the loom weaves view, edited in the
    // weave editor from the Colour weave menu, then left: the fabric's weave
    // comes back.
    const std::string fabricSize = std::to_string(weaveState.ends) + "x" + std::to_string(weaveState.picks);
    WeaveEntry &selvedge = loomWeaves[0];
    freeWeaveEntry(&selvedge);
    allocMatrix(&selvedge.matrix, 3, 2);
    setMatrixBit(&selvedge.matrix, 0, 0, 1);
    selectedLoomWeave = 0;
    Widget edit = XtNameToWidget(slot(kSlotMainWindow), "*loomWeaveOp146");
    Widget back = XtNameToWidget(slot(kSlotMainWindow), "*loomWeaveOp148");
    report << "loomentries " << (edit != nullptr) << (back && XtIsSensitive(back)) << "\n";
    if (edit) XtCallCallbacks(edit, XmNactivateCallback, nullptr);
    pump(300ms);
    report << "loomedit " << weaveState.ends << "x" << weaveState.picks << " back " << (back && XtIsSensitive(back))
           << "\n";
    if (back) XtCallCallbacks(back, XmNactivateCallback, nullptr);
    pump(300ms);
    const std::string sizeBack = std::to_string(weaveState.ends) + "x" + std::to_string(weaveState.picks);
    report << "loomback " << (sizeBack == fabricSize) << " back " << (back && XtIsSensitive(back)) << "\n";
    shot("end");
    report.close();
    std::fflush(stdout);
    _exit(0);
}

std::string fabricText() {
    std::string pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels += char((x / 4) % 5);
    std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", std::to_string(kW)) +
                        line("IMAGE_Y=", std::to_string(kH)) + line("JAC_WEAVE_X=", "120") + line("JAC_WEAVE_Y=", "120");
    for (int i = 0; i < 5; ++i)
        image += line("IMAGE_COLOR=", std::to_string(i) + "\x01" + std::to_string(kPal[i][0]) + " " +
                                          std::to_string(kPal[i][1]) + " " + std::to_string(kPal[i][2])) +
                 "40\n";
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3");
    for (int i = 0; i < 5; ++i)
        conversion += line("WEAVE_NO=", std::to_string(kPal[i][0]) + " " + std::to_string(kPal[i][1]) + " " +
                                            std::to_string(kPal[i][2])) +
                      block(kWeaves[i]);
    conversion += line("END");
    return weavegen::smallFabricFile({"1010", "0101", "1010", "0101"}, 4) + image + conversion;
}

TEST(WeavePanelWalk, PicturesSatinUndoDragDeleteTooltip) {
    qtest::XvfbServer server({"-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    shotPrefix = qtest::buildDir() + "/tests/weave_panel_";
    saveDir = home.path();
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    const std::string &output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["columns"], "5 cell 120x80") << output;  // JACQUARD_WEAVE_DISPLAY= 2
    EXPECT_EQ(r["widths"], "2 3 4 8 5 ");
    EXPECT_EQ(r["pane"].substr(0, 1), "1") << r["pane"];
    EXPECT_EQ(r["pictures"], "WWWWW");
    EXPECT_EQ(r["relayout"], "----- WWWWW");
    EXPECT_EQ(r["selected"], "3 0");
    EXPECT_EQ(r["satin"], "2 3 4 24 5 ");
    // u, a, b: letter codes 45, 25, 26; b again 126 (small b); Escape clears.
    EXPECT_EQ(r["letter"], "26 126 0");
    EXPECT_EQ(r["shortcuts"], "111");
    EXPECT_EQ(r["blink"], "1");
    EXPECT_EQ(r["undone"], "2 3 4 8 5 ");
    // The fabrics saved with File > Save fabric hold the satin, then the old weave.
    EXPECT_EQ(savedSlot3(home.file("satin.fab")), "slot 3 24 24");
    EXPECT_EQ(savedSlot3(home.file("undone.fab")), "slot 3 8 8");
    // Colour 0 moved step by step to position 2: the order reads 1 2 0 there.
    EXPECT_EQ(r["order"], "120 current 2 widths 3 4 2 8 5 ");
    EXPECT_EQ(r["deleted"], "3 4 2 8 0 ");
    EXPECT_EQ(r["pictures-after"], "WWWW-");
    EXPECT_EQ(r["tooltip"], "1 1 cell 1");
    // Position 3 holds colour 3 (yellow): the padlock's gold stands out
    // from the swatch only where the picture is.
    EXPECT_EQ(r["stripemenu"], "1 0 colour 1");
    EXPECT_EQ(r["locked"].substr(0, 1), "1") << r["locked"];
    EXPECT_GT(std::atoi(r["locked"].substr(r["locked"].rfind(' ') + 1).c_str()), 20) << r["locked"];
    EXPECT_EQ(r["entries"], "1111");
    EXPECT_EQ(r["live"], "1 entries 0000");
    EXPECT_EQ(r["liveclick"].substr(0, 3), "0 1") << r["liveclick"];
    EXPECT_EQ(r["live-off"], "0 entries 1111");
    EXPECT_EQ(r["editor"], "8x8 colour 3") << r["editor"];
    EXPECT_EQ(r["rolled"], "00000001") << r["rolled"];
    EXPECT_EQ(r["loomentries"], "10");
    EXPECT_EQ(r["loomedit"], "3x2 back 1");
    EXPECT_EQ(r["loomback"], "1 back 0");
    EXPECT_EQ(r["layers"], "10 1 1");
    for (int s : {63, 65, 73, 77, 877, 974, 975, 976, 984, 993, 1003})
        EXPECT_EQ(output.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(output.find("unknown callback"), std::string::npos) << output;
}

}  // namespace
