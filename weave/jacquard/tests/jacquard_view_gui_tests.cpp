// The user's path through the jacquard image window, at depths 24 and 16:
// quillo starts on a fabric with an indexed design, 'j' raises the window,
// the image area at 100 % shows each design pixel in its palette colour
// (bottom row at the canvas bottom); the zoom digits (300 %, 1000 %, 400 %)
// and the menu's 1/2 entry give what the renderer's rules give; the scroll
// bar moved by less than the window shows what a full redraw shows; the View
// menu's grid draws the lines; the pointer writes the readout into slot 52;
// button 1 makes the pixel's colour current.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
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
#include "jacquard/jacquard_services.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/weave_icon.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

constexpr int kW = 64, kH = 48;
constexpr uint8_t kPal[4][3] = {{200, 30, 10}, {10, 220, 40}, {20, 50, 240}, {250, 240, 5}};
int designIndex(int x, int y) { return (x * x + 3 * y + (y >= 40 ? 1 : 0) + x / 5) % 4; }

std::string reportPath, shotPrefix;
std::ofstream report;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(400ms);
}

Widget image() { return slot(kSlotJacquardImage); }

void shot(const std::string &name) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(slot(kSlotJacquardWindow)));
    qtest::run({"import", "-window", id, shotPrefix + name + ".png"});
}

// The window's pixels.
std::vector<unsigned long> grab(int *w, int *h) {
    Dimension ww = 0, hh = 0;
    XtVaGetValues(image(), XmNwidth, &ww, XmNheight, &hh, nullptr);
    *w = ww;
    *h = hh;
    XImage *img = XGetImage(XtDisplay(image()), XtWindow(image()), 0, 0, ww, hh, AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!img) return out;
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < ww; ++x) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

// The design pixel a canvas point shows at a zoom, worked out here: columns
// from the left, rows from the canvas bottom, both repeating.
int expectedIndex(int cx, int cy, int zoom, int canvasH) {
    const int b = canvasH - 1 - cy;
    int col, up;
    if (zoom > 0) {
        col = cx / zoom;
        up = b / zoom;
    } else {
        col = cx * -zoom;
        up = b * -zoom;
    }
    return designIndex(col % kW, kH - 1 - up % kH);
}

// The X pixel of palette entry i: at depth 16 the 5-6-5 value of the screen
// colour (its top bits), at 24 the colour itself.
unsigned long screenPixel(int i) {
    const unsigned r = kPal[i][0], g = kPal[i][1], b = kPal[i][2];
    if (displayGlobals.depth == 16) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    return r << 16 | g << 8 | b;
}

// Counts the window pixels inside the canvas that differ from the design.
int mismatches(const std::vector<unsigned long> &px, int w, int h, int zoom) {
    const JacquardImageView &v = jacquardImageView;
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = x + v.scrollX, cy = y + v.scrollY;
            if (cx >= v.canvasWidth || cy >= v.canvasHeight) continue;
            const int i = expectedIndex(cx, cy, zoom, v.canvasHeight);
            if (px[size_t(y * w + x)] != screenPixel(i)) ++bad;
        }
    return bad;
}

void check(const std::string &name, int zoom) {
    pump(300ms);
    int w = 0, h = 0;
    const std::vector<unsigned long> px = grab(&w, &h);
    report << name << " zoom " << jacquardImageView.zoom << " canvas " << jacquardImageView.canvasWidth << "x"
           << jacquardImageView.canvasHeight << " bad " << mismatches(px, w, h, zoom) << "\n";
    shot(name);
}

Widget zoomEntry(int index) {
    Widget menu = XtParent(slot(kSlotJacquardZoomRadioMember));
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    return index < int(count) ? children[index] : nullptr;
}

void focusImage() {
    Widget shell = slot(kSlotJacquardWindow);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    XSetInputFocus(XtDisplay(image()), XtWindow(shell), RevertToParent, CurrentTime);
    pump(200ms);
    XmProcessTraversal(image(), XmTRAVERSE_CURRENT);
    pump(200ms);
}

std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = nullptr;
    if (s) t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string r = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return r;
}

void walk() {
    report.open(reportPath);
    pump(500ms);
    report << "loaded " << designImage.width << "x" << designImage.height << " type " << designImage.imageType << "\n";
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("j");
    for (int i = 0; i < 100 && !(image() && XtIsRealized(image()) && jacquardImageView.canvasWidth > 1); ++i) pump(50ms);
    pump(500ms);
    report << "depth " << displayGlobals.depth << "\n";
    // The assignment panel's room lies below the image, not under it.
    auto box = [](const char *name, int *top, int *bottom) {
        Widget w = XtNameToWidget(slot(kSlotJacquardWindow), name);
        Dimension h = 0;
        Position y = 0;
        if (w) XtVaGetValues(w, XmNheight, &h, XmNy, &y, nullptr);
        *top = y;
        *bottom = y + h;
    };
    int paneTop = 0, paneBottom = 0, panelTop = 0, panelBottom = 0;
    box("*jacquardImagePane", &paneTop, &paneBottom);
    box("*jacquardPanelScroll", &panelTop, &panelBottom);
    report << "layout " << (paneBottom <= panelTop && panelBottom > panelTop && paneBottom > paneTop) << "\n";
    {
        // The image and the panel share a paned window: the image's pane
        // keeps 50 pixels and may grow to the screen's height.
        Widget pane = XtParent(image());
        Dimension minimum = 0, maximum = 0;
        XtVaGetValues(pane, XmNpaneMinimum, &minimum, XmNpaneMaximum, &maximum, nullptr);
        report << "pane-limits " << minimum << " " << (maximum == displayGlobals.screenHeight) << "\n";
    }
    check("z100", 1);
    focusImage();
    key("3");  // entry 18: 300 %
    check("z300", 3);
    {
        // The window's title names the design and its zoom.
        Widget shell = slot(kSlotJacquardWindow);
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        char *title = nullptr;
        if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
        report << "title " << (title ? title : "") << "\n";
    }
    // View > Zoom > 1/2 with the keyboard: F10 opens the window's menu bar,
    // Down posts View, Right its Zoom menu (on "Fit"), 15 times Down reach
    // the sixteenth entry and Return chooses it.
    key("F10");
    key("Down");
    key("Right");
    for (int i = 0; i < 15; ++i) qtest::run({"xdotool", "key", "Down"});
    pump(300ms);
    qtest::run({"import", "-window", "root", shotPrefix + "zoom_menu.png"});  // the menus are windows of their own
    key("Return");
    check("zhalf", -2);
    // Fit: the design fills the room of the image pane (less 2), its aspect
    // kept; the scroll bars go and key scrolling does nothing.
    XmToggleButtonSetState(zoomEntry(0), True, True);
    pump(300ms);
    {
        Dimension pw = 0, ph = 0;
        XtVaGetValues(XtParent(image()), XmNwidth, &pw, XmNheight, &ph, nullptr);
        const int before = jacquardImageView.scrollX;
        focusImage();
        key("Right");
        report << "fit " << jacquardImageView.fitToWindow << " fills "
               << (jacquardImageView.canvasWidth == pw - 2 || jacquardImageView.canvasHeight == ph - 2) << " aspect "
               << (std::abs(jacquardImageView.canvasWidth * kH - jacquardImageView.canvasHeight * kW) <= kW) << " bars "
               << int(XtIsManaged(XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardImageHScroll"))) << " scroll "
               << (jacquardImageView.scrollX == before) << "\n";
        shot("fit");
    }
    focusImage();
    key("0");  // entry 25: 1000 %
    check("z1000", 10);
    XmToggleButtonSetState(zoomEntry(31), True, True);  // 1600 %, larger than the window
    check("z1600", 16);
    // Scrolling by less than the window copies and draws the strip.
    Widget hBar = XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardImageHScroll");
    Widget vBar = XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardImageVScroll");
    int slider = 0;
    XtVaGetValues(hBar, XmNsliderSize, &slider, nullptr);
    report << "slider " << slider << "\n";
    XmScrollBarSetValues(hBar, 37, slider, 1, slider - 1, True);
    XtVaGetValues(vBar, XmNsliderSize, &slider, nullptr);
    XmScrollBarSetValues(vBar, 23, slider, 1, slider - 1, True);
    pump(300ms);
    int w = 0, h = 0;
    const std::vector<unsigned long> scrolled = grab(&w, &h);
    redrawJacquardImage();
    pump(300ms);
    const std::vector<unsigned long> whole = grab(&w, &h);
    report << "scrolled " << jacquardImageView.scrollX << "," << jacquardImageView.scrollY << " same "
           << (scrolled == whole) << " bad " << mismatches(scrolled, w, h, 16) << "\n";
    shot("scrolled");
    key("Left");  // half a page back
    report << "key-scrolled " << jacquardImageView.scrollX << "\n";
    // The grid at 400 %.
    key("4");
    XmToggleButtonSetState(XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardGridToggle"), True, True);
    pump(300ms);
    const std::vector<unsigned long> grid = grab(&w, &h);
    std::string columns;
    for (int x = 0; x < 40; ++x) columns += grid[size_t(1 * w + x)] == pixelOfRgb(0, 0, 0) ? '#' : '.';
    report << "grid " << jacquardViewSettings.gridView << " " << columns << "\n";
    shot("grid");
    XmToggleButtonSetState(XtNameToWidget(slot(kSlotJacquardWindow), "*jacquardGridToggle"), False, True);
    pump(300ms);
    // The pointer over design pixel (10, 5) from the top at 400 %.
    char id[32];
    std::snprintf(id, sizeof id, "%lu", XtWindow(image()));
    qtest::run({"xdotool", "mousemove", "--window", id, "41", "22"});
    pump(500ms);
    report << "readout " << labelText(slot(kSlotJacquardStatus)) << "\n";
    qtest::run({"xdotool", "click", "1"});
    pump(400ms);
    report << "current " << designImage.currentColor << "\n";
    shot("pointer");
    report.close();
    std::fflush(stdout);
    _exit(0);
}

std::string fabricText() {
    std::string pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixels += char(designIndex(x, y));
    std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", std::to_string(kW)) +
                        line("IMAGE_Y=", std::to_string(kH)) + line("JAC_WEAVE_X=", "64") + line("JAC_WEAVE_Y=", "48");
    for (int i = 0; i < 4; ++i)
        image += line("IMAGE_COLOR=", std::to_string(i) + "\x01" + std::to_string(kPal[i][0]) + " " +
                                          std::to_string(kPal[i][1]) + " " + std::to_string(kPal[i][2])) +
                 "10\n";
    image += weavegen::zblock("IMAGE_COMPRESS=", pixels);
    // The conversion settings belong to the image.
    image += line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("END");
    return weavegen::smallFabricFile({"1010", "0101", "1010", "0101"}, 4) + image;
}

std::map<std::string, std::string> runAtDepth(int depth, std::string *output) {
    qtest::XvfbServer server({"-screen", "0", "1024x768x" + std::to_string(depth)});
    EXPECT_TRUE(server.ok());
    qtest::TempDir home;
    // The grid (on by default) is switched on from the View menu below.
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    shotPrefix = qtest::buildDir() + "/tests/jacquard_view_d" + std::to_string(depth) + "_";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#IMAGE_GRID_VIEW=0\n#END\n", walk, &reportPath, fabric);
    *output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    return r;
}

// Ctrl and the wheel, and '+' and '-', zoom the view under the pointer or
// with the focus: the jacquard image steps through its zoom entries, the
// assignment panel its weave pictures; the weave editor's cell size stays.
void zoomWalk() {
    report.open(reportPath);
    pump(500ms);
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("j");
    for (int i = 0; i < 100 && !(image() && XtIsRealized(image()) && jacquardImageView.canvasWidth > 1); ++i) pump(50ms);
    pump(500ms);
    const int mesh = setupInt(SK_MESH_PIX);
    auto state = [&](const char *name) {
        report << name << " zoom " << jacquardImageView.zoom << " panel " << weavePanelView.weaveZoom << " mesh "
               << setupInt(SK_MESH_PIX) - mesh << "\n";
    };
    state("start");
    char id[32];
    std::snprintf(id, sizeof id, "%lu", XtWindow(image()));
    auto wheel = [&](const char *button) {
        qtest::run({"xdotool", "mousemove", "--window", id, "20", "20", "keydown", "ctrl", "click", button, "keyup",
                    "ctrl"});
        pump(400ms);
    };
    wheel("4");
    state("wheel-in");
    wheel("4");
    wheel("5");
    state("wheel-in-out");
    focusImage();
    key("minus");
    state("minus");
    key("minus");
    state("minus-again");  // 1/2 after 1
    key("plus");
    state("plus");
    // The assignment panel's weave pictures (spin entry 199), 1 to 16.
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = XtDisplay(topLevel);
    ev.xbutton.window = XtWindow(slot(kSlotJacquardWeaveGrid));
    ev.xbutton.state = ControlMask;
    ev.xbutton.button = 4;
    XtDispatchEvent(&ev);
    pump(300ms);
    state("panel-in");
    ev.xbutton.button = 5;
    for (int i = 0; i < 3; ++i) XtDispatchEvent(&ev);
    pump(300ms);
    state("panel-out");
    // '+' in the weave editor: its cells grow by one.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(kSlotMainWindow)), 0, 0, 0, 0, 300, 200);
    pump(200ms);
    key("F2");
    inproc::pumpUntil([] { return windowMapped[3] != 0; });
    XSetInputFocus(XtDisplay(topLevel), XtWindow(inproc::shellOf(slot(kSlotWeaveArea))), RevertToParent, CurrentTime);
    inproc::overEditor();
    key("plus");
    state("editor-plus");
    // '-' in the fabric view: its zoom steps down, the cells stay.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(kSlotFabricView)), 0, 0, 0, 0, 50, 50);
    XmProcessTraversal(slot(kSlotFabricView), XmTRAVERSE_CURRENT);
    pump(300ms);
    const int viewBefore = viewZoom();
    report << "view-mode " << fabricDisplayMode() << "\n";
    key("minus");
    report << "view-minus " << viewBefore << " " << viewZoom() << " mesh " << setupInt(SK_MESH_PIX) - mesh << "\n";
    report.close();
    std::fflush(stdout);
    _exit(0);
}

TEST(JacquardViewZoom, CtrlWheelAndPlusMinusZoomTheViewTheyAreOver) {
    qtest::XvfbServer server({"-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#IMAGE_GRID_VIEW=0\n#END\n", zoomWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["start"], "zoom 1 panel 1 mesh 0") << w.output;
    EXPECT_EQ(r["wheel-in"], "zoom 2 panel 1 mesh 0");
    EXPECT_EQ(r["wheel-in-out"], "zoom 2 panel 1 mesh 0");
    EXPECT_EQ(r["minus"], "zoom 1 panel 1 mesh 0");
    EXPECT_EQ(r["minus-again"], "zoom -2 panel 1 mesh 0");
    EXPECT_EQ(r["plus"], "zoom 1 panel 1 mesh 0");
    EXPECT_EQ(r["panel-in"], "zoom 1 panel 2 mesh 0");
    EXPECT_EQ(r["panel-out"], "zoom 1 panel 1 mesh 0");  // no smaller than 1
    EXPECT_EQ(r["editor-plus"], "zoom 1 panel 1 mesh 1");
    EXPECT_EQ(r["view-mode"], "0");
    EXPECT_EQ(r["view-minus"], "1000 500 mesh 1");  // 100 % to 50 %
    EXPECT_EQ(w.output.find("unknown callback"), std::string::npos) << w.output;
}

class JacquardViewWalk : public ::testing::TestWithParam<int> {};

TEST_P(JacquardViewWalk, ZoomScrollGridReadoutAndClick) {
    const int depth = GetParam();
    std::string output;
    std::map<std::string, std::string> r = runAtDepth(depth, &output);
    EXPECT_EQ(r["loaded"], "64x48 type 1") << output;
    EXPECT_EQ(r["depth"], std::to_string(depth));
    EXPECT_EQ(r["layout"], "1");
    EXPECT_EQ(r["pane-limits"], "50 1");
    EXPECT_EQ(r["z100"], "zoom 1 canvas 64x48 bad 0") << output;
    EXPECT_EQ(r["z300"], "zoom 3 canvas 192x144 bad 0");
    EXPECT_EQ(r["title"].rfind("Jacquard design; ", 0), 0u) << r["title"];
    EXPECT_NE(r["title"].find(" (64x48) "), std::string::npos) << r["title"];
    EXPECT_EQ(r["zhalf"], "zoom -2 canvas 32x24 bad 0");
    EXPECT_EQ(r["fit"], "1 fills 1 aspect 1 bars 0 scroll 1");
    EXPECT_EQ(r["z1000"], "zoom 10 canvas 640x480 bad 0");
    EXPECT_EQ(r["z1600"], "zoom 16 canvas 1024x768 bad 0");
    EXPECT_EQ(r["scrolled"], "37,23 same 1 bad 0");
    EXPECT_NE(r["key-scrolled"], "37");
    // 400 %: a line ends each design column; MESH_THICK= 8 adds the column
    // after every eighth.
    EXPECT_EQ(r["grid"], "1 ...#...#...#...#...#...#...#...##..#...#");
    // Design pixel (10, 5) from the top: row 48 - 5 = 43; colour position
    // = index + FIRST_PALETTE_COLOR= 1.
    const int i = designIndex(10, 5);
    char want[96];
    std::snprintf(want, sizeof want, "11, 43: %03d = R%03u G%03u B%03u", i + 1, kPal[i][0], kPal[i][1], kPal[i][2]);
    EXPECT_EQ(r["readout"], want);
    EXPECT_EQ(r["current"], std::to_string(i));
    // Slot 52 is filled now; 61, 62 and 63 stay filled.
    for (int s : {52, 60, 61, 62, 63})
        EXPECT_EQ(output.find("uninitialised widget " + std::to_string(s) + "\n"), std::string::npos) << s;
    EXPECT_EQ(output.find("unknown callback"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Depths, JacquardViewWalk, ::testing::Values(24, 16));

}  // namespace
