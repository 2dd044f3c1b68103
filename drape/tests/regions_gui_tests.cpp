// mantel's region editor along the user's path under Xvfb at depth 24, one
// program start: on a model image Ctrl+R and clicks draw a polygon shown in
// the selected colour; Escape drops the last point and a click near the
// first point closes it; a second polygon started with Shift on a shared
// vertex follows the first outline on Space; a Shift drag moves the shared
// vertex in both; Ctrl+drag moves a region; Ctrl+L locks (the lock icon
// changes, a drag does nothing) and unlocks; Delete removes the selected
// region, Ctrl+Z brings it back and Ctrl+Y removes it again; Ctrl+B adds the
// border region; a project saved and loaded shows the same outlines; the
// region-starting entries are insensitive with 499 regions.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/mantel.h"
#include "drape/regions.h"
#include "drape/files.h"
#include "drape/undo.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

#include <Xm/XmAll.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using mantel_walk::shellOf;
using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::View;
using mantel_walk::move;
using mantel_walk::settle;
using mantel_walk::menuEntry;
using mantel_walk::throughFileDialog;

using namespace std::chrono_literals;
using qdriver::Report;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "factor " << getZoom() << "\nsbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset()
      << "\nyoff " << getImageYoffset() << "\n";
    r << "mode " << getMode() << "\ncount " << getPLastRegion() << "\nselected " << getRegionSelected()
      << "\ndrawing " << getDrawingRegion() << "\nlock " << regionEditor().lock << "\n";
    r << "undo " << undoDepth() << "\nredo " << redoDepth() << "\nshown " << drapeShownFile() << "\n";
    DrapeRegion **t = getRegionPointer();
    int last = getDrawingRegion() ? getPLastRegion() : getPLastRegion() - 1;
    for (int i = 0; i <= last; i++) {
        r << "region" << i;
        if (t[i])
            for (int k = 0; k < t[i]->pointCount; k++) r << " " << t[i]->points[2 * k] << "," << t[i]->points[2 * k + 1];
        r << "\n";
    }
    Pixmap lockIcon = 0;
    if (Widget b = drapeWidget(kWidgetLockButton)) XtVaGetValues(b, XmNlabelPixmap, &lockIcon, nullptr);
    r << "lockIcon " << lockIcon << "\n";
    Widget lockToggle = drapeWidget(kWidgetLockEntry);
    r << "lockToggle " << (lockToggle && XmToggleButtonGetState(lockToggle)) << "\n";
    for (int id : {kWidgetNewPolygonEntry, kWidgetNewFloodEntry, kWidgetBorderRegionEntry, kWidgetDeleteRegion,
                   kWidgetLockEntry})
        r << "sensitive" << id << " " << (drapeWidget(id) && XtIsSensitive(drapeWidget(id))) << "\n";
    Widget fsb = drapeWidget(kWidgetFileSelection);
    r << "dialog " << (fsb && XtIsManaged(fsb)) << "\ndialogPlace " << place(fsb) << "\n";
    for (const char *w : {"fileCascade", "saveProjectAsEntry", "openProjectEntry", "openModelEntry", "regionsCascade"})
        r << w << " " << place(named((std::string("*") + w).c_str())) << "\n";
    r << mantel_walk::questionLines();
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    mantel_walk::typeFileDialogText(command);
    // "count N": the region count as the sensitivity sees it, modes applied again.
    if (command.rfind("count ", 0) == 0) {
        setPLastRegion(std::atoi(command.c_str() + 6));
        applyModeControls(getMode());
    }
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

void click(const View &v, int x, int y, const char *modifier = nullptr)
{
    move(v, x, y);
    if (modifier) qdriver::xdotool({"keydown", modifier});
    qdriver::xdotool({"click", "1"});
    if (modifier) qdriver::xdotool({"keyup", modifier});
}

void drag(const View &v, int x0, int y0, int x1, int y1, const char *modifier)
{
    move(v, x0, y0);
    qdriver::xdotool({"keydown", modifier});
    qdriver::xdotool({"mousedown", "1"});
    for (int i = 1; i <= 4; i++) move(v, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
    qdriver::xdotool({"mouseup", "1"});
    qdriver::xdotool({"keyup", modifier});
}

unsigned long pixelAt(const View &v, int x, int y)
{
    ::Display *d = XOpenDisplay(nullptr);
    if (!d) return ~0ul;
    unsigned long p = ~0ul;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), v.sx(x), v.sy(y), 1, 1, AllPlanes, ZPixmap)) {
        p = XGetPixel(img, 0, 0) & 0xffffff;
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return p;
}

const unsigned long kBlue = 0x0000ff, kRed = 0xff0000;

// mantel started in a child on the image `model`, as "mantel MODEL".
pid_t startMantelOn(const qtest::TempDir &home, const std::string &model)
{
    return qdriver::runInChild(home, [model] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
}

// mantel in a new home on a grey-green 600 x 400 model in its "work" folder
// (smaller than the view: shown at 1:1), reporting into `dir`; its pid, -1
// when the model could not be made.
pid_t startOnGreenModel(const qtest::TempDir &home, const std::string &dir)
{
    const std::string work = home.file("work");
    mkdir(work.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string model = work + "/model.png";
    if (qtest::run({"convert", "-size", "600x400", "xc:rgb(150,170,120)", "PNG24:" + model}) != 0) return -1;
    gDir = dir;
    return startMantelOn(home, model);
}

TEST(MantelRegions, UsersPathAtDepth24)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const pid_t pid = startOnGreenModel(home, dir);
    ASSERT_GT(pid, 0);
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["mode"], "4");  // EditRegions after the model
    EXPECT_EQ(r["sensitive63"], "1");
    EXPECT_EQ(r["sensitive58"], "1");
    View v(r, true);
    ASSERT_GT(v.aw, 600) << r["area"];
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    click(v, 580, 390);  // the image area takes the keys
    const std::string lockIconOpen = settle(dir, 250ms)["lockIcon"];

    // Ctrl+R and five clicks; a sixth dropped by Escape; a click near the
    // first point closes it.
    qdriver::keys({"ctrl+r"});
    r = settle(dir, 250ms);
    ASSERT_EQ(r["mode"], "2");
    for (auto p : {std::pair{100, 100}, {300, 100}, {300, 200}, {300, 300}, {100, 300}, {150, 350}}) click(v, p.first, p.second);
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 300,300 100,300 150,350");
    qdriver::keys({"Escape"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 300,300 100,300");
    click(v, 102, 101);
    r = settle(dir, 250ms);
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["count"], "1");
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 300,300 100,300");
    qdriver::screenshot("mantel_regions_first.png");
    // The selected outline in blue at the middle of its edges.
    EXPECT_EQ(pixelAt(v, 200, 100), kBlue);
    EXPECT_EQ(pixelAt(v, 100, 200), kBlue);
    EXPECT_EQ(pixelAt(v, 200, 300), kBlue);
    EXPECT_NE(pixelAt(v, 200, 200), kBlue);

    // The second polygon starts with Shift on the shared vertex (300,100);
    // a click on (300,300) and Space follow the first outline through
    // (300,200).
    qdriver::keys({"ctrl+r"});
    ASSERT_EQ(settle(dir, 250ms)["mode"], "2");
    // The lock is refused while drawing: its toggle shows the program's state.
    qdriver::keys({"ctrl+l"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["mode"], "2");
    EXPECT_EQ(r["lock"], "0");
    EXPECT_EQ(r["lockToggle"], "0");
    click(v, 301, 99, "shift");
    click(v, 302, 302);
    qdriver::keys({"space"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region1"], "300,100 300,200 300,300");
    click(v, 500, 300);
    click(v, 500, 100);
    click(v, 299, 101);
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "2");
    EXPECT_EQ(r["region1"], "300,100 300,200 300,300 500,300 500,100");
    EXPECT_EQ(r["selected"], "1");
    EXPECT_EQ(pixelAt(v, 400, 100), kBlue);
    EXPECT_EQ(pixelAt(v, 200, 100), kRed);

    // A Shift drag of the shared vertex (300,300) moves it in both.
    drag(v, 300, 300, 320, 330, "shift");
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 320,330 100,300");
    EXPECT_EQ(r["region1"], "300,100 300,200 320,330 500,300 500,100");
    qdriver::screenshot("mantel_regions_shared_drag.png");

    // Ctrl+drag moves region 1 by (10, 10).
    drag(v, 450, 200, 460, 210, "ctrl");
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region1"], "310,110 310,210 330,340 510,310 510,110");
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 320,330 100,300");
    EXPECT_EQ(pixelAt(v, 510, 200), kBlue);

    // Ctrl+L locks: the icon changes and a drag does nothing; again unlocks.
    qdriver::keys({"ctrl+l"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["mode"], "9");
    EXPECT_EQ(r["lock"], "1");
    EXPECT_EQ(r["lockToggle"], "1");
    EXPECT_NE(r["lockIcon"], lockIconOpen);
    drag(v, 100, 100, 130, 130, "shift");
    drag(v, 450, 200, 470, 220, "ctrl");
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region0"], "100,100 300,100 300,200 320,330 100,300");
    EXPECT_EQ(r["region1"], "310,110 310,210 330,340 510,310 510,110");
    qdriver::keys({"ctrl+l"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["lockIcon"], lockIconOpen);

    // Delete removes the selected region 1; Ctrl+Z brings it back, Ctrl+Y
    // removes it again.
    click(v, 450, 200);
    r = settle(dir, 250ms);
    ASSERT_EQ(r["selected"], "1");
    qdriver::keys({"Delete"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "1");
    EXPECT_NE(pixelAt(v, 510, 200), kBlue);
    EXPECT_NE(pixelAt(v, 420, 110), kBlue);
    qdriver::keys({"ctrl+z"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "2");
    EXPECT_EQ(r["region1"], "310,110 310,210 330,340 510,310 510,110");
    EXPECT_EQ(pixelAt(v, 510, 200), kBlue);
    qdriver::keys({"ctrl+y"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "1");
    EXPECT_NE(pixelAt(v, 510, 200), kBlue);
    qdriver::keys({"ctrl+z"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "2");

    // Ctrl+B: the border region below the others.
    qdriver::keys({"ctrl+b"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "3");
    EXPECT_EQ(r["region0"], "0,0 600,0 600,400 0,400");
    EXPECT_EQ(r["region1"], "100,100 300,100 300,200 320,330 100,300");
    qdriver::screenshot("mantel_regions_border.png");
    const std::string outlines = r["region0"] + "|" + r["region1"] + "|" + r["region2"];

    // Saved and loaded: the same outlines.
    const std::string project = work + "/regions.drape";
    throughFileDialog(dir, "saveProjectAsEntry", project);
    r = qdriver::waitFor(dir, [&](Report &) { return access(project.c_str(), R_OK) == 0; });
    ASSERT_EQ(access(project.c_str(), R_OK), 0) << qtest::readText(home.file("out"));
    qdriver::keys({"ctrl+b"});  // a change the load must undo
    ASSERT_EQ(settle(dir, 250ms)["count"], "4");
    throughFileDialog(dir, "openProjectEntry", project);
    mantel_walk::answerQuestion(dir, 1);  // the change is not saved
    r = qdriver::waitFor(dir, [](Report &x) { return x["count"] == "3"; });
    EXPECT_EQ(r["region0"] + "|" + r["region1"] + "|" + r["region2"], outlines);
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["undo"], "0");  // a load empties the rings
    std::this_thread::sleep_for(300ms);
    unsigned long edge = pixelAt(v, 200, 100);
    EXPECT_TRUE(edge == kRed || edge == kBlue) << std::hex << edge;
    qdriver::screenshot("mantel_regions_loaded.png");
    // A model of the same size keeps the regions and their undo: the edit
    // before it is undone after it.
    const std::string same = work + "/same size.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "600x400", "xc:rgb(90,110,160)", "PNG24:" + same}), 0);
    click(v, 580, 390);
    qdriver::keys({"ctrl+b"});
    r = settle(dir, 250ms);
    ASSERT_EQ(r["count"], "4");
    const std::string undoBefore = r["undo"];
    ASSERT_NE(undoBefore, "0");
    throughFileDialog(dir, "openModelEntry", same);
    mantel_walk::answerQuestion(dir, 1);  // the change is not saved
    r = qdriver::waitFor(dir, [](Report &x) { return x["shown"].find("same size") != std::string::npos; });
    EXPECT_EQ(r["count"], "4");
    EXPECT_EQ(r["undo"], undoBefore);
    mantel_walk::move(v, 580, 390);
    qdriver::keys({"ctrl+z"});
    r = settle(dir, 250ms);
    EXPECT_EQ(r["count"], "3");

    // 499 regions: the three region-starting entries insensitive.
    r = qdriver::ask(dir, "count 499");
    EXPECT_EQ(r["sensitive63"], "0");
    EXPECT_EQ(r["sensitive64"], "0");
    EXPECT_EQ(r["sensitive65"], "0");
    r = qdriver::ask(dir, "count 3");
    EXPECT_EQ(r["sensitive63"], "1");

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
}

// A Ctrl drag that ends near a vertex of another region moves the region
// by the way to that vertex: the pointer snaps to near vertices while a
// region is moved, as it does while a vertex is dragged.
TEST(MantelRegions, RegionMoveSnapsThePointerToNearVertices)
{
    qtest::XvfbServer server({"-screen", "0", "1600x1200x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    const std::string dir = home.file("driver");
    const pid_t pid = startOnGreenModel(home, dir);
    ASSERT_GT(pid, 0);
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    View v(r, true);
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    click(v, 580, 390);  // the image area takes the keys

    // Two triangles, each closed by a click near its first point.
    for (int left : {100, 300}) {
        qdriver::keys({"ctrl+r"});
        ASSERT_EQ(settle(dir, 250ms)["mode"], "2");
        for (auto p : {std::pair{left, 100}, {left + 100, 100}, {left + 50, 200}, {left + 1, 101}}) click(v, p.first, p.second);
        ASSERT_EQ(settle(dir, 250ms)["mode"], "4");
    }
    r = settle(dir, 250ms);
    ASSERT_EQ(r["count"], "2");
    ASSERT_EQ(r["region1"], "300,100 400,100 350,200");
    ASSERT_EQ(r["selected"], "1");

    // From inside the second triangle to 3 pixels beside the first one's
    // vertex (200,100): the pointer lands on the vertex, a move by (-150, -30).
    drag(v, 350, 130, 203, 103, "ctrl");
    r = settle(dir, 250ms);
    EXPECT_EQ(r["region1"], "150,70 250,70 200,170");
    EXPECT_EQ(r["region0"], "100,100 200,100 150,200");

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
}

}  // namespace
