// The double-weave layout window in the real program under a private Xvfb:
// the editor opened with F2 after a click into the fabric view, its digit
// keys (basic weaves) and Ctrl or Alt digits (satins and twills); 'o' opens
// the layout window, one layer a side shows the weave from the third column
// and row, "12" and "12" four layer cells; clicks in the overview select and
// swap cells; keys and a Control click in the layout area change the
// selected cell; 'y' cycles the layout guesses.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/module_calls.h"
#include "shell/slots.h"
#include "simulation/view/view_state.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "shell/setupfile.h"
#include "weave_editor/double_layout.h"
#include "weave_editor/layer_cells.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// Modifiers go down and up around the key: xdotool's "ctrl+1" releases them
// before the key.
void xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    qtest::run(argv);
    pump(250ms);
}

// The pointer over (x, y) of a widget's window, the focus on the widget.
void pointAt(Widget w, int x, int y) {
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    XWarpPointer(XtDisplay(w), None, XtWindow(w), 0, 0, 0, 0, x, y);
    XSync(XtDisplay(w), False);
    pump(150ms);
}

// Raised end of every pick, as text.
std::string raisedEnds() {
    std::string out;
    for (int y = 0; y < weaveState.weave.height; ++y) {
        int end = -1;
        for (int x = 0; x < weaveState.weave.width; ++x)
            if (getMatrixBit(&weaveState.weave, x, y)) end = x;
        out += std::to_string(end) + ",";
    }
    return out;
}

std::string selectedCellText() {
    BitMatrix m;
    if (!extractLayerCell(&weaveState.weave, &m)) return "none";
    std::string s;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) s += char('0' + getMatrixBit(&m, x, y));
        s += '/';
    }
    return s;
}

Dimension areaHeight() {
    Dimension h = 0;
    XtVaGetValues(slot(152), XmNheight, &h, nullptr);
    return h;
}

// The centre of layout position pair (x, y) in the layout area.
int cellX(int x) { return (x - doubleLayout.side[0].scrollPosition) * cellWidth + cellWidth / 2; }
int cellY(int y) { return int(areaHeight()) - (y - doubleLayout.side[1].scrollPosition) * cellHeight - cellHeight / 2; }

uint32_t layoutRgb(int x, int y) {
    Widget a = slot(152);
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), cellX(x), cellY(y), 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xdeadbeef;
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
    XDestroyImage(img);
    return p;
}

// The pixels of layout cell (x, y), and how many of them are black or white.
std::vector<uint32_t> cellPixels(int x, int y) {
    Widget a = slot(152);
    std::vector<uint32_t> out;
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), cellX(x) - cellWidth / 2, cellY(y) - cellHeight / 2,
                            unsigned(cellWidth), unsigned(cellHeight), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int j = 0; j < cellHeight; ++j)
        for (int i = 0; i < cellWidth; ++i) out.push_back(uint32_t(XGetPixel(img, i, j)) & 0xffffff);
    XDestroyImage(img);
    return out;
}
int blackOrWhite(const std::vector<uint32_t> &pixels) {
    return int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0 || p == 0xffffff; }));
}
void redrawLayout() {
    exposeDoubleCB(slot(152), const_cast<char *>("2"), nullptr);
    pump(300ms);
    exposeDoubleCB(slot(152), const_cast<char *>("1"), nullptr);
    XSync(XtDisplay(slot(152)), False);
    pump(300ms);
}

// A hash of the fabric view's pixels on the screen.
uint64_t fabricViewHash() {
    Widget a = slot(kSlotFabricView);
    Dimension w = 0, h = 0;
    XtVaGetValues(a, XmNwidth, &w, XmNheight, &h, nullptr);
    XSync(XtDisplay(a), False);
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return 0;
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) hash = (hash ^ (XGetPixel(img, x, y) & 0xffffff)) * 1099511628211ull;
    XDestroyImage(img);
    return hash;
}

std::string fieldText(Widget w) {
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    // A click into the fabric view, then F2.
    pointAt(slot(39), 300, 200);
    xdo({"click", "1"});
    xdo({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "editor " << windowMapped[kWeaveEditorMappedFlag] << "\n";
    pointAt(slot(156), 100, 100);
    xdo({"key", "5"});
    out << "digit5 " << weaveState.ends << "x" << weaveState.picks << " " << raisedEnds() << "\n";
    xdo({"keydown", "alt", "key", "2", "keyup", "alt"});
    out << "alt2 " << weaveState.ends << " " << raisedEnds() << "\n";
    xdo({"keydown", "ctrl", "key", "1", "keyup", "ctrl"});
    out << "ctrl1 " << weaveState.ends << " " << raisedEnds() << "\n";
    xdo({"key", "8"});
    out << "digit8 " << weaveState.ends << " " << raisedEnds() << "\n";
    // 'o' raises the layout window.
    xdo({"key", "o"});
    pumpUntil([] { return windowMapped[kDoubleLayoutWindow] != 0; });
    out << "layout " << windowMapped[kDoubleLayoutWindow] << "\n";
    // "Interactive" starts as the setup file says (on), a click switches it
    // off and Save setup writes it.
    // (Save setup refuses to run as root: the setup file's text is written
    // to a file of the test's own.)
    out << "interactive " << int(XmToggleButtonGetState(slot(963))) << doubleLayoutInteractive;
    pointAt(slot(963), 6, 6);
    xdo({"click", "1"});
    out << " " << int(XmToggleButtonGetState(slot(963))) << doubleLayoutInteractive << "\n";
    if (FILE *f = std::fopen((reportPath + ".setup").c_str(), "w")) {
        writeSetupFile(f);
        std::fclose(f);
    }
    const uint32_t bg = 0xc8e6c8;
    out << "onelayer " << std::hex << layoutRgb(2, 2) << " " << layoutRgb(3, 2) << " " << layoutRgb(2, 3) << std::dec
        << " gaps " << (layoutRgb(1, 2) == bg) << (layoutRgb(2, 1) == bg) << "\n";
    // Two layers a side.
    XmTextFieldSetString(slot(148), const_cast<char *>("12"));
    XmTextFieldSetString(slot(149), const_cast<char *>("12"));
    XtCallCallbacks(slot(149), XmNactivateCallback, nullptr);
    pump(500ms);
    out << "twolayers " << doubleLayout.side[0].layers << doubleLayout.side[1].layers << " "
        << doubleLayout.side[0].firstPosition[1] << " " << std::hex << layoutRgb(2, 2) << " " << layoutRgb(10, 10)
        << std::dec << " gap " << (layoutRgb(7, 2) == bg) << (layoutRgb(2, 7) == bg) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/double_layout.png"});
    // The overview: a click selects cell (1, 1), a Shift click swaps (0, 0) with it.
    Dimension ow = 0, oh = 0;
    XtVaGetValues(slot(151), XmNwidth, &ow, XmNheight, &oh, nullptr);
    pointAt(slot(151), ow * 3 / 4, oh / 4);
    xdo({"click", "1"});
    out << "select " << doubleLayout.side[0].selectedLayer << doubleLayout.side[1].selectedLayer << " mode "
        << doubleLayout.selectionMode << "\n";
    const std::string cell11 = selectedCellText();
    doubleLayout.side[0].selectedLayer = doubleLayout.side[1].selectedLayer = 0;
    const std::string cell00 = selectedCellText();
    doubleLayout.side[0].selectedLayer = doubleLayout.side[1].selectedLayer = 1;
    pointAt(slot(151), ow / 4, oh * 3 / 4);
    xdo({"keydown", "shift", "click", "1", "keyup", "shift"});
    // The selection goes with the selected weave to the clicked cell, as
    // after a swap in the layout area.
    out << "swapselection " << doubleLayout.side[0].selectedLayer << doubleLayout.side[1].selectedLayer << "\n";
    doubleLayout.side[0].selectedLayer = doubleLayout.side[1].selectedLayer = 1;
    const std::string after11 = selectedCellText();
    doubleLayout.side[0].selectedLayer = doubleLayout.side[1].selectedLayer = 0;
    const std::string after00 = selectedCellText();
    doubleLayout.side[0].selectedLayer = doubleLayout.side[1].selectedLayer = 1;
    out << "swap " << (after11 == cell00) << (after00 == cell11) << (cell00 != cell11) << "\n";
    // The layout area: a digit, Alt with a digit, Right, a Control click.
    pointAt(slot(152), cellX(11), cellY(11));
    xdo({"key", "2"});
    out << "plain " << selectedCellText() << "\n";
    xdo({"keydown", "alt", "key", "2", "keyup", "alt"});
    out << "twill " << selectedCellText() << "\n";
    xdo({"key", "Right"});
    out << "right " << selectedCellText() << "\n";
    pointAt(slot(152), cellX(12), cellY(11));
    xdo({"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    out << "crop " << selectedCellText() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/double_layout_cells.png"});
    // With the weave editor closed and the weave plan shown, a layer
    // operation of the layout window's menu still brings the fabric view up
    // to date.
    {
        XtUnmanageChild(widgetNamed("weaveEditor"));
        pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] == 0; });
        const std::string weaveBefore = raisedEnds();
        const uint64_t viewBefore = fabricViewHash();
        XtCallCallbacks(widgetNamed("doubleWeaveOp1"), XmNactivateCallback, nullptr);  // Invert
        pump(300ms);
        out << "closedEditor " << windowMapped[kWeaveEditorMappedFlag] << simulationShown << " weave "
            << (raisedEnds() != weaveBefore) << " view " << (fabricViewHash() != viewBefore) << "\n";
    }
    // The strips at 24-pixel cells: hidden colours crossed in the strip cell
    // under end position 2; then the colour letters.
    {
        cellWidth = cellHeight = 24;
        redrawLayout();
        const int sx = doubleLayout.side[0].scrollPosition + 2, sy = doubleLayout.side[1].scrollPosition;
        const std::vector<uint32_t> plain = cellPixels(sx, sy);
        std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(1));
        redrawLayout();
        const std::vector<uint32_t> hidden = cellPixels(sx, sy);
        std::fill(std::begin(weaveState.hiddenColorFlags), std::end(weaveState.hiddenColorFlags), uint8_t(0));
        weaveYarnLetters = 1;
        redrawLayout();
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/double_layout_letters.png"});
        weaveYarnLetters = 0;
        cellWidth = cellHeight = 12;
        redrawLayout();
        // (The letters are looked at in double_layout_letters.png.)
        out << "strips " << (plain.size() == 576) << " cross " << (blackOrWhite(hidden) >= blackOrWhite(plain) + 30)
            << "\n";
    }
    // 'y': the four guess variants.
    for (int i = 0; i < 4; ++i) {
        pointAt(slot(152), cellX(3), cellY(3));
        xdo({"key", "y"});
        out << "guess" << i << " " << doubleLayout.guessRepeat << " " << fieldText(spinEntries[9].text) << " "
            << fieldText(spinEntries[10].text) << " [" << fieldText(slot(148)) << "] [" << fieldText(slot(149))
            << "]\n";
    }
    // One repeat of an 8 x 6 plain weave selected.
    {
        BitMatrix plain;
        allocMatrix(&plain, 8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) setMatrixBit(&plain, x, y, (x + y) % 2 == 0);
        swapMatrices(&weaveState.weave, &plain);
        weaveState.ends = 8;
        weaveState.picks = 6;
        weaveChanged(0);
        pump(200ms);
    }
    // (Ctrl+f reaches it through the weave operations' dispatcher.)
    selectWeaveRepeat(0);
    out << "repeat " << weaveState.ends << "x" << weaveState.picks << " " << weaveState.weaveEditState << " "
        << weaveState.selectionRect[2] << "x" << weaveState.selectionRect[3] << "\n";
    // A full redraw of a 2000 x 2000 weave of 2 x 2 layers at 4-pixel cells
    // (reported, not checked: speed is the benchmarks' business).
    {
        BitMatrix big;
        allocMatrix(&big, 2000, 2000);
        for (int y = 0; y < 2000; ++y)
            for (int x = 0; x < 2000; ++x) setMatrixBit(&big, x, y, (x * 3 + y) % 7 < 3);
        swapMatrices(&weaveState.weave, &big);
        weaveState.ends = weaveState.picks = 2000;
        weaveState.warpLayout = weaveState.weftLayout = "12";
        cellWidth = cellHeight = 4;
        XtVaSetValues(XtParent(XtParent(slot(152))), XmNwidth, 1200, XmNheight, 900, nullptr);
        exposeDoubleCB(slot(152), const_cast<char *>("2"), nullptr);
        pump(300ms);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) exposeDoubleCB(slot(152), const_cast<char *>("1"), nullptr);
        XSync(XtDisplay(slot(152)), False);
        const auto t1 = std::chrono::steady_clock::now();
        Dimension w = 0, h = 0;
        XtVaGetValues(slot(152), XmNwidth, &w, XmNheight, &h, nullptr);
        out << "redraw " << std::chrono::duration<double, std::milli>(t1 - t0).count() / 5 << " ms " << w << "x" << h
            << "\n";
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/double_layout_big.png"});
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(DoubleLayoutWindow, UsersPathInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#WEAVE_BACKGROUND_COLOR=200 230 200\n#DOUBLE_LAYOUT_INTERACTIVE=1\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    const std::string &output = walk.output;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());

    // The fabric view follows a layer operation while the editor is closed.
    EXPECT_EQ(r["closedEditor"], "00 weave 1 view 1");
    EXPECT_EQ(r["editor"], "1");
    EXPECT_EQ(r["digit5"], "5x5 0,2,4,1,3,");
    EXPECT_EQ(r["alt2"], "10 0,1,2,3,4,5,6,7,8,9,");
    EXPECT_EQ(r["ctrl1"], "10 0,3,6,9,2,5,8,1,4,7,");
    EXPECT_EQ(r["digit8"], "8 0,3,6,1,4,7,2,5,");
    EXPECT_EQ(r["layout"], "1");
    EXPECT_EQ(r["interactive"], "11 00");
    EXPECT_NE(qtest::readText(reportPath + ".setup").find("DOUBLE_LAYOUT_INTERACTIVE=0\n"), std::string::npos);
    EXPECT_EQ(r["onelayer"], "0 ffffff ffffff gaps 11");
    EXPECT_EQ(r["twolayers"], "22 10 0 ffffff gap 11");
    EXPECT_EQ(r["select"], "11 mode 0");
    EXPECT_EQ(r["swap"], "111");
    EXPECT_EQ(r["swapselection"], "00");
    EXPECT_EQ(r["plain"], "1010/0101/1010/0101/");
    EXPECT_EQ(r["twill"], "1000/0100/0010/0001/");
    EXPECT_EQ(r["right"], "0100/0010/0001/1000/");
    EXPECT_EQ(r["crop"], "0100/0010/0100/0010/");  // the 3 x 2 corner repeated
    EXPECT_EQ(r["repeat"], "8x6 1 2x2");
    EXPECT_EQ(r["strips"], "1 cross 1");
    std::set<std::string> variants;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r["guess" + std::to_string(i)].substr(0, 1), std::to_string(i));
        variants.insert(r["guess" + std::to_string(i)].substr(2));
    }
    // No slot of the window is left empty.
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        for (int s : {148, 149, 150, 151, 152, 370}) EXPECT_NE(line, "uninitialised widget " + std::to_string(s));
}
