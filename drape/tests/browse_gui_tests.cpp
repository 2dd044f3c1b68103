// mantel's image browser along the user's path under Xvfb, one program
// start: the Models button opens the browser on the models folder with one
// cell per image showing its icon (flat colours, checked on the screen) and
// the folder cell first; a click on an image cell and Return load that image
// as the model, which the image area then shows. The view switch shows
// the same images as list rows; a row clicked and Return load it too.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "grid/grid.h"
#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/view.h"
#include "drape_engine/drape_view.h"

#include <Xbae/Matrix.h>
#include <Xm/XmAll.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using mantel_walk::clickAt;
using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::pointAt;
using mantel_walk::screenPixel;
using mantel_walk::settle;
using mantel_walk::View;
using qdriver::Report;
using namespace std::chrono_literals;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

void report()
{
    const ImageBrowseState &b = imageBrowse;
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea), true) << "\n";
    r << "factor " << getZoom() << "\nsbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset()
      << "\nyoff " << getImageYoffset() << "\n";
    r << "modelsButton " << place(drapeWidget(112), true) << "\nprojectsButton " << place(drapeWidget(111), true)
      << "\n";
    Widget browser = named("*imageBrowser");
    r << "browser " << (browser && XtIsManaged(browser)) << "\nclose " << place(named("*imageClose"), true) << "\n";
    Widget chosen = nullptr;
    if (Widget formats = named("*imageFormatMenu")) XtVaGetValues(formats, XmNmenuHistory, &chosen, nullptr);
    XmString label = nullptr;
    if (chosen) XtVaGetValues(chosen, XmNlabelString, &label, nullptr);
    char *text = label ? static_cast<char *>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                             XmOUTPUT_ALL))
                       : nullptr;
    r << "format " << (text ? text : "") << "\n";
    XtFree(text);
    XmStringFree(label);
    r << "grid " << place(named("*imageGrid"), true) << "\n";
    r << "listed " << b.listedFolder << "\nfolders " << b.folders.size() << "\nrecords " << b.records.size() << "\n";
    r << "cell " << b.cellWidth << " " << b.cellHeight << " " << b.columns << "\ncursor " << b.cursor << "\n";
    for (int p = 0; p < imageBrowseTotal(); ++p) {
        const int record = imageRecordAtPosition(p);
        r << "position" << p << " " << (record >= 0 ? b.records[size_t(record)].name : b.folders[size_t(p)].name.c_str())
          << " " << (record >= 0 && b.records[size_t(record)].icon ? 1 : 0) << "\n";
    }
    r << "shown " << drapeShownFile() << "\n";
    r << "hostFonts " << (imageBrowseHost.fontList && imageBrowseHost.fontList() ? 1 : 0) << "\n";
    r << "switch " << place(named("*imageViewSwitch"), true) << "\n";
    Widget list = named("*imageListHolder.imageListGrid");
    r << "listShown " << (list && XtIsRealized(list) && XtIsManaged(XtParent(list))) << "\n";
    r << "listRows " << XmLGridRowCount(list) << " " << XmLGridColumnCount(list) << "\n";
    for (int row = 0; list && row < XmLGridRowCount(list); ++row) {
        int x = 0, y = 0;
        Widget clip = nullptr;
        XtVaGetValues(list, XmNclipWindow, &clip, nullptr);
        if (clip && XtIsRealized(clip) && XbaeMatrixRowColToXY(list, row, 0, &x, &y)) {
            Window dummy;
            XTranslateCoordinates(XtDisplay(list), XtWindow(clip), DefaultRootWindow(XtDisplay(list)), x + 10, y + 6, &x,
                                  &y, &dummy);
        }
        r << "listRow" << row << " " << XmLGridCellText(list, row, 0) << " " << x << " " << y << "\n";
    }
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    // The folder the Models button browses (the setting "models folder").
    if (command.rfind("models ", 0) == 0) drapeSettings().modelsFolder = command.substr(7);
    // Without a window manager the browser stays where it was put: beside
    // the main window.
    if (command == "aside")
        if (Widget w = named("*imageBrowser")) XtVaSetValues(XtParent(w), XmNx, 1000, XmNy, 0, nullptr);
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    explicit Box(const std::string &text) { std::istringstream(text) >> x >> y >> w >> h; }
};

// Dark pixels (text) in a rectangle of the screen.
int darkPixels(int x, int y, int w, int h)
{
    ::Display *d = XOpenDisplay(nullptr);
    if (!d) return -1;
    int n = 0;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap)) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const unsigned long p = XGetPixel(img, i, j);
                n += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 300;
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return n;
}

unsigned long rgb(int r, int g, int b) { return (unsigned long)(r << 16 | g << 8 | b); }

TEST(MantelImageBrowser, ModelsButtonBrowsesAndReturnLoadsTheModel)
{
    mantel_walk::Stage stage("1920x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string models = home.file("models");
    for (const std::string &d : {work, models, models + "/older", dir}) mkdir(d.c_str(), 0755);
    const std::string start = work + "/start.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "300x200", "xc:rgb(128,128,128)", "PNG24:" + start}), 0);
    // Flat colours: every pixel of an icon is its image's colour.
    struct Image {
        const char *name, *size;
        int r, g, b;
    } images[] = {{"a.png", "80x60", 200, 30, 40}, {"b.png", "300x200", 30, 180, 60}, {"c.gif", "64x64", 20, 40, 250}};
    for (const Image &im : images) {
        const std::string colour = "xc:rgb(" + std::to_string(im.r) + "," + std::to_string(im.g) + "," +
                                   std::to_string(im.b) + ")";
        const std::string prefix = std::string(im.name).find(".png") != std::string::npos ? "PNG24:" : "";
        ASSERT_EQ(qtest::run({"convert", "-size", im.size, colour, prefix + models + "/" + im.name}), 0);
    }

    gDir = dir;
    pid_t pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({start});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    r = qdriver::ask(dir, "models " + models);

    // The Models button opens the browser on the models folder.
    pointAt(r["modelsButton"]);
    qdriver::xdotool({"click", "1"});
    std::this_thread::sleep_for(800ms);
    r = qdriver::ask(dir, "aside");
    r = settle(dir, 1500ms);
    EXPECT_EQ(r["listed"], models);
    EXPECT_EQ(r["folders"], "1");
    EXPECT_EQ(r["records"], "3");
    EXPECT_EQ(r["position0"], "older 0");
    EXPECT_EQ(r["position1"], "a.png 1");
    EXPECT_EQ(r["position2"], "b.png 1");
    EXPECT_EQ(r["position3"], "c.gif 1");
    // The text of a file that does not load is written in mantel's font list.
    EXPECT_EQ(r["hostFonts"], "1");
    const Box grid(r["grid"]);
    ASSERT_GT(grid.w, 0) << r["grid"];
    int cellW = 0, cellH = 0, columns = 0;
    std::istringstream(r["cell"]) >> cellW >> cellH >> columns;
    ASSERT_GE(columns, 4);
    // Each image cell's icon square, in its middle, in its image's colour.
    for (int i = 0; i < 3; ++i) {
        const int x = grid.x + (i + 1) * cellW + cellW / 2, y = grid.y + 1 + (cellW - 2) / 2;
        EXPECT_EQ(screenPixel(x, y), rgb(images[i].r, images[i].g, images[i].b)) << images[i].name;
    }
    // A screenshot for a person to look at, when asked for.
    if (const char *shot = std::getenv("MANTEL_BROWSE_SCREENSHOT"))
        qtest::run({"import", "-window", "root", std::string(shot) + "-browser.png"});
    // The captions below the icons (name, size, date) are drawn.
    EXPECT_GT(darkPixels(grid.x + cellW + 2, grid.y + cellW + 2, cellW - 4, cellH - cellW - 4), 20);
    // The folder cell is white around its picture.
    EXPECT_EQ(screenPixel(grid.x + 4, grid.y + 4), rgb(255, 255, 255));

    // A click on b.png's cell puts the cursor there; Return loads it as the
    // model.
    clickAt(grid.x + 2 * cellW + cellW / 2, grid.y + cellW / 2);
    r = settle(dir);
    EXPECT_EQ(r["cursor"], "2");
    qdriver::keys({"Return"});
    std::this_thread::sleep_for(1500ms);
    r = settle(dir);
    EXPECT_EQ(r["shown"], models + "/b.png");
    const View v(r);
    EXPECT_EQ(screenPixel(v.sx(150), v.sy(100)), rgb(30, 180, 60));
    if (const char *shot = std::getenv("MANTEL_BROWSE_SCREENSHOT"))
        qtest::run({"import", "-window", "root", std::string(shot) + "-loaded.png"});

    // The view switch: one row per image, sorted by name; a click on c.gif's
    // row and Return load it.
    pointAt(r["switch"]);
    qdriver::xdotool({"click", "1"});
    r = settle(dir, 800ms);
    EXPECT_EQ(r["listShown"], "1");
    EXPECT_EQ(r["listRows"], "3 11");
    EXPECT_EQ(r["listRow0"].substr(0, 6), "a.png ");
    EXPECT_EQ(r["listRow1"].substr(0, 6), "b.png ");
    ASSERT_EQ(r["listRow2"].substr(0, 6), "c.gif ");
    {
        int x = 0, y = 0;
        std::istringstream(r["listRow2"].substr(6)) >> x >> y;
        ASSERT_GT(x, 0) << r["listRow2"];
        clickAt(x, y);
    }
    qdriver::keys({"Return"});
    std::this_thread::sleep_for(1500ms);
    r = settle(dir);
    EXPECT_EQ(r["shown"], models + "/c.gif");
    if (const char *shot = std::getenv("MANTEL_BROWSE_SCREENSHOT"))
        qtest::run({"import", "-window", "root", std::string(shot) + "-list.png"});

    // Escape with no preview shown closes the browser; the Projects button
    // opens it on drape projects, its format menu says so, and its Close
    // button closes it.
    ASSERT_EQ(r["browser"], "1");
    qdriver::keys({"Escape"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["browser"] == "0"; });
    EXPECT_EQ(r["browser"], "0") << "Escape";
    pointAt(r["projectsButton"]);
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["browser"] == "1" && x["close"] != "0 0 0 0"; });
    EXPECT_EQ(r["format"], " Velmor Drape");  // the loader's menu label
    qdriver::screenshot("mantel_browse_projects.png");
    // Escape closes it too, wherever the keyboard is in it (the browser just
    // opened by the button: the focus is not in its icons yet).
    pointAt(r["close"]);
    qdriver::keys({"Escape"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["browser"] == "0"; });
    EXPECT_EQ(r["browser"], "0") << "Escape in the projects browser";
    pointAt(r["projectsButton"]);
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["browser"] == "1" && x["close"] != "0 0 0 0"; });
    qdriver::clickOn(r["close"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["browser"] == "0"; });
    EXPECT_EQ(r["browser"], "0") << "Close";

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("X Error"), std::string::npos) << out;
}

}  // namespace
