// The user's path through the jacquard window's conversion controls, in one
// quillo run: a fabric with an RGB design opens; 'j' raises the window; the
// conversion-type menu shows the shaded type with the multi-weft controls
// hidden; Design > Three-row separation (keyboard) makes an indexed design
// of three-row groups, which File > Save fabric writes and qfabric reads
// back; the type menu set to multi-weft with the keyboard shows the
// multi-weft controls and spin entries; back on the shaded type the
// tone-curve box moves its point with the arrow keys and draws it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

#include "jacquard/conversion.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/weave_icon.h"
#include "jacquard/weave_panel.h"
#include "weave_editor/basic_weaves.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

constexpr int kW = 6, kH = 4;
// R, G, B of design pixel (x, y), y from the top.
uint8_t channel(int x, int y, int k) { return uint8_t((x * 40 + y * 7 + k * 90) % 256); }

std::string reportPath, shotPrefix, fabricPath;
std::ofstream report;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

void shot(const std::string &name) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(slot(kSlotJacquardWindow)));
    qtest::run({"import", "-window", id, shotPrefix + name + ".png"});
}

// The entry an option menu shows.
int menuEntry(int n) {
    Widget history = nullptr;
    if (slot(n)) XtVaGetValues(slot(n), XmNmenuHistory, &history, nullptr);
    return history ? getOptionMenuIndex(history) : -1;
}

bool managed(int n) { return slot(n) && XtIsManaged(slot(n)); }
bool spinShown(int n) { return spinEntries && spinEntries[n].text && XtIsManaged(XtParent(spinEntries[n].text)); }
Widget named(const char *name) { return XtNameToWidget(slot(kSlotJacquardWindow), name); }

void focus(Widget w) {
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    XSetInputFocus(XtDisplayOfObject(w), XtWindow(shell), RevertToParent, CurrentTime);
    pump(200ms);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    pump(200ms);
}

// The conversion-type menu chosen with the keyboard: its button takes the
// focus, space posts the pulldown on the current entry, Down or Up move to
// the entry, Return chooses it.
void chooseType(int entry) {
    Widget button = XmOptionButtonGadget(slot(66));
    const int from = menuEntry(66);
    focus(button ? button : slot(66));
    key("space");
    for (int i = from; i < entry; ++i) qtest::run({"xdotool", "key", "Down"});
    for (int i = entry; i < from; ++i) qtest::run({"xdotool", "key", "Up"});
    pump(300ms);
    key("Return");
    pump(300ms);
}

std::string multiWeftState() {
    std::string s;
    for (int n : {50, 51, 473, 913, 951}) s += managed(n) ? '1' : '0';
    s += ' ';
    for (int n : {30, 53, 120, 52, 119, 78, 200, 125, 54}) s += spinShown(n) ? '1' : '0';
    return s;
}

// Pixels of the tone-curve box that are not white.
int inkedPixels(Widget box, int *blueAt) {
    if (!isWidgetViewable(box)) return -1;
    Dimension w = 0, h = 0;
    XtVaGetValues(box, XmNwidth, &w, XmNheight, &h, nullptr);
    XImage *img = XGetImage(XtDisplay(box), XtWindow(box), 0, 0, w, h, AllPlanes, ZPixmap);
    int inked = 0;
    *blueAt = -1;
    if (!img) return -1;
    const unsigned long white = WhitePixel(XtDisplay(box), DefaultScreen(XtDisplay(box)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            if (p != white) ++inked;
            if (p == 0x0000ff && *blueAt < 0) *blueAt = y * 1000 + x;
        }
    XDestroyImage(img);
    return inked;
}

// Of the pixels at distance r (a square ring) around (cx, cy) inside the
// widget's window, the share in percent that is black.
int blackRingShare(Widget w, int cx, int cy, int r) {
    Dimension ww = 0, wh = 0;
    XtVaGetValues(w, XmNwidth, &ww, XmNheight, &wh, nullptr);
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, ww, wh, AllPlanes, ZPixmap);
    if (!img) return -1;
    const unsigned long black = BlackPixel(XtDisplay(w), DefaultScreen(XtDisplay(w)));
    int all = 0, dark = 0;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((std::abs(x - cx) == r || std::abs(y - cy) == r) && x >= 0 && y >= 0 && x < ww && y < wh) {
                ++all;
                dark += XGetPixel(img, x, y) == black;
            }
    XDestroyImage(img);
    return all ? dark * 100 / all : -1;
}

// The tone-curve box's drawings while the pointer acts on it.
int toneDraws = 0;
void (*drawToneCurveBefore)() = nullptr;
void countToneDraw() {
    ++toneDraws;
    if (drawToneCurveBefore) drawToneCurveBefore();
}

void walk() {
    drawToneCurveBefore = designCommandHooks.drawToneCurve;
    report.open(reportPath);
    report << std::unitbuf;
    pump(500ms);
    report << "loaded " << designImage.width << "x" << designImage.height << " type " << designImage.imageType << "\n";
    // The user mode toggle set to the full mode: the simplified one hides the
    // shading controls and the tone curve.
    if (Widget user = XtNameToWidget(topLevel, "*modeUser")) XmToggleButtonSetState(user, True, True);
    pump(200ms);
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("j");
    for (int i = 0; i < 100 && !(slot(66) && XtIsRealized(slot(66)) && isWidgetViewable(slot(66))); ++i) pump(50ms);
    pump(500ms);
    report << "type " << conversionSettings.conversionType << " menu " << menuEntry(66) << "\n";
    // Spin entry 217 holds the thread count of the stripe pattern (command 50).
    if (spinEntries && spinEntries[217].value) {
        *spinEntries[217].value = 37;
        report << "stripe-length " << stripeLength << "\n";
        *spinEntries[217].value = 100;
    }
    report << "multi " << multiWeftState() << "\n";
    report << "shading " << managed(75) << managed(523) << "\n";
    shot("rgb");
    // Design > Three-row separation: F10 opens the window's menu bar on
    // View, Right moves to Design, Down posts it, 't' is the entry's mnemonic.
    focus(slot(kSlotJacquardImage));
    key("F10");
    key("Right");
    key("Down");
    qtest::run({"import", "-window", "root", shotPrefix + "design_menu.png"});
    key("t");
    pump(500ms);
    report << "separated " << designImage.width << "x" << designImage.height << " type " << designImage.imageType
           << "\n";
    shot("separated");
    // File > Save fabric in the main window.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    key("Return");
    key("s");
    pump(800ms);
    // Multi-weft with the keyboard: entry 2 of the type menu.
    chooseType(2);
    report << "type7 " << conversionSettings.conversionType << " menu " << menuEntry(66) << "\n";
    report << "multi7 " << multiWeftState() << "\n";
    shot("multiweft");
    // Shaded on the indexed design: the tone-curve box.
    chooseType(1);
    Widget box = named("*jacquardToneCurve");
    report << "tone-shown " << (box && XtIsManaged(box)) << "\n";
    if (box) {
        pump(300ms);
        focus(box);
        toneCurve.currentPoint = 2;
        int blueBefore = -1, blueAfter = -1;
        const int before = inkedPixels(box, &blueBefore);
        for (int i = 0; i < 5; ++i) qtest::run({"xdotool", "key", "shift+Down"});
        key("Left");
        pump(300ms);
        const int after = inkedPixels(box, &blueAfter);
        {
            // The current point's 9 x 9 outline: black all round 4 pixels
            // from the point, hardly any black 5 pixels away (the lines).
            int cx = 0, cy = 0;
            toneCurvePointInBox(toneCurve.currentPoint, &cx, &cy);
            report << "outline " << (blackRingShare(box, cx, cy, 4) == 100) << " "
                   << (blackRingShare(box, cx, cy, 5) < 50) << "\n";
        }
        XmScrollVisible(named("*jacquardControlsScroll"), box, 4, 4);
        pump(300ms);
        report << "tone " << toneCurve.x[2] << " " << toneCurve.y[2] << " " << toneCurve.y[3] << " table "
               << int(toneCurve.table[254]) << " drawn " << (before > 0 && after > 0) << "\n";
        shot("tone");
        // The pointer on point 2 and the first button pressed: one grab,
        // drawn once; its release draws again and settles the curve.
        Dimension bw = 0;
        XtVaGetValues(box, XmNwidth, &bw, nullptr);
        Position rootX = 0, rootY = 0;
        XtTranslateCoords(box, 0, 0, &rootX, &rootY);
        const int S = toneCurve.boxSize;
        const int px = toneCurve.x[2] * S / 256, py = (255 - toneCurve.y[2]) * S / 256;
        qtest::run({"xdotool", "mousemove", std::to_string(rootX + px), std::to_string(rootY + py)});
        pump(300ms);
        toneCurve.currentPoint = 1;
        toneDraws = 0;
        designCommandHooks.drawToneCurve = countToneDraw;
        qtest::run({"xdotool", "mousedown", "1"});
        pump(300ms);
        report << "tone-press grabbed " << toneCurveGrabbed << " current " << toneCurve.currentPoint << " draws "
               << toneDraws << "\n";
        toneDraws = 0;
        qtest::run({"xdotool", "mouseup", "1"});
        pump(300ms);
        report << "tone-release grabbed " << toneCurveGrabbed << " draws " << (toneDraws >= 1) << "\n";
        designCommandHooks.drawToneCurve = drawToneCurveBefore;
        // A digit typed on the box gives the selected cell that basic weave,
        // as on the panel.
        designImage.currentColor = 1;
        weavePanelView.wholeColorSelected = 0;
        freeWeaveEntry(&jacquardAssignment.weaveEntries[1]);
        focus(box);
        key("3");
        WeaveEntry want{};
        makeBasicWeaveEntry(&want, 3);
        const WeaveEntry &got = jacquardAssignment.weaveEntries[1];
        bool same = got.matrix.bits && want.matrix.bits && got.matrix.width == want.matrix.width &&
                    got.matrix.height == want.matrix.height;
        for (int y = 0; same && y < want.matrix.height; ++y)
            for (int x = 0; x < want.matrix.width; ++x)
                same = same && getMatrixBit(&got.matrix, x, y) == getMatrixBit(&want.matrix, x, y);
        report << "tone-digit " << same << " size " << got.matrix.width << "x" << got.matrix.height << "\n";
        freeWeaveEntry(&want);
    }
    report.close();
    std::fflush(stdout);
    _exit(0);
}

std::string shotPrefix0() { return qtest::buildDir() + "/tests/design_commands_"; }

std::string fabricText() {
    std::string pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) pixels += char(channel(x, y, k));
    std::string image = line("IMAGE_TYPE=", "2") + line("IMAGE_X=", std::to_string(kW)) +
                        line("IMAGE_Y=", std::to_string(kH)) +
                        line("JAC_WEAVE_X=", std::to_string(kW)) + line("JAC_WEAVE_Y=", "9");
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    // The conversion settings belong to the image.
    image += line("CONVERSION") + line("CONVERSION_TYPE=", "4") + line("END");
    return weavegen::smallFabricFile({"1010", "0101", "1010", "0101"}, 4) + image;
}

TEST(DesignCommandsWalk, TypeMenuSeparationMultiWeftAndToneCurve) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    fabricPath = home.file("design.fab");
    qtest::writeFile(fabricPath, fabricText());
    // A copy beside the screenshots, to open by hand.
    qtest::writeFile(shotPrefix0() + "walk.fab", fabricText());
    shotPrefix = qtest::buildDir() + "/tests/design_commands_";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#IMAGE_GRID_VIEW=0\n#END\n", walk, &reportPath, fabricPath);
    const std::string &output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;

    EXPECT_EQ(r["loaded"], "6x4 type 2") << output;
    EXPECT_EQ(r["type"], "4 menu 1");
    EXPECT_EQ(r["stripe-length"], "37");
    EXPECT_EQ(r["multi"], "00000 000000000");
    EXPECT_EQ(r["shading"], "11");
    // Picks 9: three groups of three rows, 6 ends.
    EXPECT_EQ(r["separated"], "6x9 type 1");
    EXPECT_EQ(r["type7"], "7 menu 2");
    EXPECT_EQ(r["multi7"], "11111 111111111");
    EXPECT_EQ(r["tone-shown"], "1");
    // Shift+Down five times: y 255 - 50 = 205; Left: x 255 -> 254 (limit) - 1.
    EXPECT_EQ(r["tone"], "253 205 205 table 205 drawn 1");
    EXPECT_EQ(r["outline"], "1 1") << "a 9 x 9 outline on the current point";
    // Pressing on point 2 grabs it and draws the box once.
    EXPECT_EQ(r["tone-press"], "grabbed 2 current 2 draws 1");
    EXPECT_EQ(r["tone-release"], "grabbed -1 draws 1");
    EXPECT_EQ(r["tone-digit"].substr(0, 2), "1 ") << r["tone-digit"];

    // The saved fabric holds the separation: row 3g+2 red, 3g+1 green, 3g
    // blue of source row 4g/3, column x of source column x.
    const std::vector<std::string> argv{qtest::runDir() + "/bin/qfabric", "fabric", fabricPath};
    std::string dump;
    qtest::run(argv, &dump);
    std::vector<std::string> want;
    for (int row = 0; row < 9; ++row) {
        const int g = row / 3, kind = row % 3, sy = kH * g / 3;
        const int k = kind == 2 ? 0 : kind == 1 ? 1 : 2;
        std::string hex;
        char b[4];
        for (int x = 0; x < kW; ++x) {
            std::snprintf(b, sizeof b, "%02x", channel(x, sy, k));
            hex += b;
        }
        want.push_back(hex);
    }
    std::vector<std::string> got;
    size_t at = dump.find("\ndesign\n");
    for (int row = 0; row < 9 && at != std::string::npos; ++row) {
        at = dump.find('\n', at + 1);
        got.push_back(dump.substr(at + 1, dump.find('\n', at + 1) - at - 1));
    }
    EXPECT_EQ(got, want) << dump.substr(0, 2000);
    EXPECT_NE(dump.find("\nIMAGE_TYPE=1\n"), std::string::npos);

    // Every slot of the window's controls is filled; no unknown callback.
    for (int s : {5, 50, 51, 53, 54, 57, 58, 66, 67, 68, 69, 70, 71, 72, 74, 75, 76, 78, 79, 80, 328, 358, 359, 383,
                  386, 397, 473, 474, 501, 503, 504, 505, 506, 507, 508, 509, 513, 514, 515, 516, 529, 530, 613, 650,
                  665, 702, 703, 762, 766, 767, 768, 814, 825, 873, 878, 913, 951, 970, 971, 972, 1037})
        EXPECT_EQ(output.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(output.find("unknown callback"), std::string::npos) << output;
}

}  // namespace
