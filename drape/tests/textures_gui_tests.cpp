// mantel's texture panel, shade curve editor, real-size measure and display
// colours along the user's path under Xvfb at depth 24, one program start:
// on a model image Ctrl+B adds the border region and "s" turns its shade on
// with the curve editor hidden (a colour map); File > Open texture adds a
// cell to the panel, a click frames it, "t" maps it and "s" (adaptive) shows
// the curve editor; handle 2 dragged bends the curve and the export follows
// it; "Real size..." with a line of two clicks, a typed length and OK sizes
// the texture; a second texture, a middle click swaps the two, Delete in the
// panel removes the mapped one and the curve editor goes; the display
// colours window recolours the region outlines, and its colour box shows
// the dropper's icon and mantel's texts. A second start on a model
// with a transparent half: the transparency colour of mode 4, the custom
// colour's button, the quick second click opening the image browser on the
// textures folder and the texture chosen there replacing the mapped one,
// and the measure unit of a saved project coming back. A last short start
// at depth 16 shows the default region colour as pixel 0xF800.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "image_browser/image_browse.h"
#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/undo.h"
#include "drape/regions.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "motifc/xhelpers.h"

#include <Xm/XmAll.h>

#include <algorithm>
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

using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::View;
using mantel_walk::clickAt;
using mantel_walk::screenPixel;
using mantel_walk::settle;
using mantel_walk::pixelsOf;
using mantel_walk::menuEntry;
using mantel_walk::throughFileDialog;
using mantel_walk::exportDrape;

using namespace std::chrono_literals;
using qdriver::Report;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

bool managed(int id) { return drapeWidget(id) && XtIsManaged(drapeWidget(id)); }

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea), true) << "\n";
    r << "factor " << getZoom() << "\nsbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset()
      << "\nyoff " << getImageYoffset() << "\n";
    r << "mode " << getMode() << "\ncount " << getPLastRegion() << "\nselected " << getRegionSelected()
      << "\nviewMode " << getViewMode() << "\n";
    for (int i = 0; i < getPLastRegion(); i++) {
        const RegionMap &m = getRegionPointer()[i]->maps[getCurMap()];
        r << "map" << i << " " << m.mode << " " << m.shade << " " << (m.texture ? m.texture->position : -1) << "\n";
        r << "size" << i << " " << m.sizeFactor << "\n";
        r << "curve" << i;
        for (int k = 0; k < 8; k++) r << " " << m.shadeCurve[k];
        r << "\n";
    }
    r << "texturesDefault " << getFileTexturesDefault() << "\n";
    r << "textures " << getLastTexturePos() + 1 << "\ncurrent " << getCurTexturePos() << "\n";
    for (int i = 0; i <= getLastTexturePos(); i++)
        r << "texture" << i << " " << getTextures()[i]->icon.fileName << " " << getTextures()[i]->position << "\n";
    r << "panel " << place(drapeWidget(kWidgetTexturePanel), true) << "\n";
    r << "curveHolder " << managed(kWidgetShadeCurveHolder) << "\ncurve " << place(drapeWidget(kWidgetShadeCurve), true)
      << "\n";
    r << "measureWindow " << managed(kWidgetMeasureDialog) << "\n";
    const MeasureRecord *ms = getMsize();
    r << "measure " << ms->x1 << " " << ms->y1 << " " << ms->x2 << " " << ms->y2 << " " << ms->complete << " "
      << ms->computed << " " << ms->scale << "\n";
    r << "lengthField " << place(drapeFieldText(3), true) << "\n";
    r << "colourDialog " << managed(kWidgetColourSelection) << "\n";
    r << "regionColour " << getRegionCol()[0] << " " << getRegionCol()[1] << " " << getRegionCol()[2] << "\n";
    Widget fsb = drapeWidget(kWidgetFileSelection);
    r << "dialog " << (fsb && XtIsManaged(fsb)) << "\ndialogPlace " << place(fsb, true) << "\n";
    for (const char *w : {"fileCascade", "exportEntry", "openTextureEntry", "mappingCascade", "realSizeEntry",
                          "viewCascade", "coloursEntry", "coloursWindow", "regionColourButton", "measureOk"})
        r << w << " " << place(named((std::string("*") + w).c_str()), true) << "\n";
    if (Widget box = drapeWidget(kWidgetColourSelection)) {
        r << "colourOk " << place(XtNameToWidget(box, "*OK"), true) << "\n";
        // The dropper's label type and the brightness field's label.
        unsigned char dropperType = 0;
        if (Widget dropper = XtNameToWidget(box, "*Dropper")) XtVaGetValues(dropper, XmNlabelType, &dropperType, nullptr);
        XmString value = nullptr;
        if (Widget l = XtNameToWidget(box, "*LabelVal")) XtVaGetValues(l, XmNlabelString, &value, nullptr);
        r << "dropperType " << int(dropperType) << "\nvalueLabel " << (value ? xmStringToText(value, 1) : "") << "\n";
    }
    r << "message941 " << drapeMessage(941) << "\n";
    for (const char *w : {"saveProjectAsEntry", "openProjectEntry", "alphaHolder", "transparency4",
                          "transparentColourButton", "measureUnit1", "measureUnit3", "measureCancel",
                          "editCascade", "undoEntry"})
        r << w << " " << place(named((std::string("*") + w).c_str()), true) << "\n";
    // The image browser.
    const ImageBrowseState &b = imageBrowse;
    r << "grid " << place(named("*imageGrid"), true) << "\n";
    r << "listed " << b.listedFolder << "\nrecords " << b.records.size() << "\ncell " << b.cellWidth << " "
      << b.cellHeight << " " << b.columns << "\ncursor " << b.cursor << "\n";
    for (int p = 0; p < imageBrowseTotal(); ++p) {
        const int record = imageRecordAtPosition(p);
        r << "position" << p << " "
          << (record >= 0 ? b.records[size_t(record)].name : b.folders[size_t(p)].name.c_str()) << "\n";
    }
    // The custom colour's button (its text on one line), the measure unit
    // the unit menu shows, the transparency, the undo ring.
    if (Widget c = drapeWidget(kWidgetCustomColour)) {
        XmString label = nullptr;
        XtVaGetValues(c, XmNlabelString, &label, nullptr);
        std::string text = label ? xmStringToText(label, 1) : "";
        std::replace(text.begin(), text.end(), '\n', '|');
        r << "custom " << text << "\ncustomPlace " << place(c, true) << "\n";
    }
    Widget shownUnit = nullptr;
    if (Widget u = drapeWidget(kWidgetMeasureUnit)) XtVaGetValues(u, XmNmenuHistory, &shownUnit, nullptr);
    r << "unitShown " << (shownUnit ? XtName(shownUnit) : "") << "\nunit " << getMsize()->unit << "\n";
    const int *t = getTransparencyRGB();
    r << "transparency " << getTransparencyMode() << " " << t[0] << " " << t[1] << " " << t[2] << "\n";
    r << "undo " << undoDepth() << "\ninfo " << managed(kWidgetInformationDialog) << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    mantel_walk::typeFileDialogText(command);
    // The colour the user picks in the dialog.
    if (command.rfind("pick ", 0) == 0)
        if (Widget box = drapeWidget(kWidgetColourSelection)) {
            int rgb[3] = {0, 0, 0};
            std::istringstream(command.substr(5)) >> rgb[0] >> rgb[1] >> rgb[2];
            XtVaSetValues(box, "redValue", rgb[0], "greenValue", rgb[1], "blueValue", rgb[2], nullptr);
        }
    // Without a window manager a dialog stays where it was put: the windows
    // go beside the main window.
    // What a window manager sends when the user closes a window.
    if (command.rfind("close ", 0) == 0)
        if (Widget w = named(("*" + command.substr(6)).c_str()); w && XtIsRealized(XtParent(w))) {
            Display *d = XtDisplay(w);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = XtWindow(XtParent(w));
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
            XFlush(d);
        }
    if (command == "dismiss")
        if (Widget i = drapeWidget(kWidgetInformationDialog)) XtUnmanageChild(i);
    if (command == "aside")
        if (Widget w = named("*imageBrowser")) XtVaSetValues(XtParent(w), XmNx, 1000, XmNy, 0, nullptr);
    // A unit chosen in the unit menu: the menu shows it and its entry's
    // callback runs.
    if (command.rfind("unit ", 0) == 0)
        if (Widget item = named(("*measureUnit" + command.substr(5)).c_str()))
            if (Widget menu = drapeWidget(kWidgetMeasureUnit)) {
                XtVaSetValues(menu, XmNmenuHistory, item, nullptr);
                XmPushButtonCallbackStruct cbs{};
                cbs.reason = XmCR_ACTIVATE;
                XtCallCallbacks(item, XmNactivateCallback, &cbs);
            }
    if (command.rfind("move ", 0) == 0)
        if (Widget w = named(("*" + command.substr(5)).c_str()))
            XtVaSetValues(XtParent(w), XmNx, 1000, XmNy, 0, nullptr);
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

void click(const View &v, int x, int y) { clickAt(v.sx(x), v.sy(y)); }

// A menu entry: the cascade, then the entry.
int greyOf(const int *rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000; }
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// How many samples of the export differ from the adaptive shading of a
// texture tiled from the image's corner with texel (u, v) = (x, y) times
// num / den, and a shade table L.
template <class Table>
void adaptivePixel(const qtest::Raster &model, const qtest::Raster &texels, int x, int y, int num, int den, Table L,
                   int *want)
{
    size_t i = static_cast<size_t>(y) * model.width + x;
    int m[3];
    for (int c = 0; c < 3; c++) m[c] = model.samples[i * model.channels + c];
    int u = x * num / den % texels.width, t = y * num / den % texels.height;
    for (int c = 0; c < 3; c++) {
        int base = texels.samples[(static_cast<size_t>(t) * texels.width + u) * texels.channels + c];
        want[c] = std::clamp(base + floorDiv((L(greyOf(m)) - 128) * 50 + 50, 100), 0, 255);
    }
}

template <class Table>
int adaptiveDifferences(const qtest::Raster &model, const qtest::Raster &texels, const qtest::Raster &out, int num,
                        int den, Table L)
{
    if (out.width != model.width || out.height != model.height) return -1;
    int bad = 0;
    for (int y = 0; y < model.height; y++)
        for (int x = 0; x < model.width; x++) {
            int want[3];
            adaptivePixel(model, texels, x, y, num, den, L, want);
            size_t i = static_cast<size_t>(y) * model.width + x;
            for (int c = 0; c < 3; c++) bad += out.samples[i * out.channels + c] != want[c];
        }
    return bad;
}

std::string writeTexture(const std::string &path, int w, int h, int seed)
{
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            ppm += {char(30 + 30 * x + seed), char(20 + 50 * y), char(250 - 9 * x - 17 * y - seed)};
    EXPECT_TRUE(qtest::writeFile(path, ppm));
    return path;
}

pid_t startMantel(const qtest::TempDir &home, const std::string &dir, const std::string &model)
{
    gDir = dir;
    return qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
}

std::string endMantel(pid_t pid, const qtest::TempDir &home)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return qtest::readText(home.file("out"));
}

// A polygon region through Ctrl+R and clicks at its corners.
void drawPolygon(const std::string &dir, const View &v, std::initializer_list<std::pair<int, int>> corners)
{
    click(v, 390, 290);
    qdriver::keys({"ctrl+r"});
    settle(dir);
    for (auto p : corners) click(v, p.first, p.second);
    click(v, corners.begin()->first + 1, corners.begin()->second + 1);
}

TEST(MantelTextures, UsersPathAtDepth24)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "gradient:rgb(250,20,60)-rgb(10,230,180)", "PNG24:" + model}),
              0);
    qtest::Raster modelPixels = pixelsOf(model);
    pid_t pid = startMantel(home, dir, model);
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    View v(r);
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    Box panel(r["panel"]);
    ASSERT_GT(panel.w, 0) << r["panel"];
    EXPECT_EQ(panel.h, 125);  // an empty list: the empty slot alone
    EXPECT_EQ(r["curveHolder"], "0");
    click(v, 390, 290);

    // Ctrl+B and "s": shade on, but a colour map keeps the curve hidden.
    qdriver::keys({"ctrl+b"});
    settle(dir);
    click(v, 390, 290);
    qdriver::keys({"s"});
    r = settle(dir);
    ASSERT_EQ(r["count"], "1");
    EXPECT_EQ(r["map0"], "0 1 -1");
    EXPECT_EQ(r["curveHolder"], "0");

    // A texture through File > Open texture: a cell in the panel, framed by
    // a click. It lies in the textures folder beside its colour-matched
    // companion for the current printer profile ("screen"): the cell
    // carries the calibration mark.
    std::string textures = r["texturesDefault"];
    textures.resize(textures.rfind('/'));
    ASSERT_EQ(qtest::run({"mkdir", "-p", textures}), 0);
    const std::string texture = writeTexture(textures + "/weave.ppm", 7, 5, 0);
    ASSERT_TRUE(qtest::writeFile(textures + "/.weave.ppm.screen", "P6\n1 1\n255\nabc"));
    throughFileDialog(dir, "openTextureEntry", texture);
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "1" && x["dialog"] == "0"; });
    ASSERT_EQ(r["textures"], "1");
    EXPECT_EQ(r["current"], "1");  // the empty slot after it
    panel = Box(r["panel"]);
    EXPECT_EQ(panel.h, 250);
    qdriver::screenshot("mantel_textures_loaded.png");
    // The panel's background beside the cell; the cell shows the texture's
    // thumbnail.
    unsigned long background = screenPixel(panel.x + 4, panel.y + 60);
    EXPECT_NE(screenPixel(panel.x + 50, panel.y + 40), background);
    clickAt(panel.x + 50, panel.y + 60);
    r = settle(dir);
    EXPECT_EQ(r["current"], "0");
    unsigned long frame = screenPixel(panel.x + 5, panel.y + 60);
    EXPECT_NE(frame, background);
    EXPECT_EQ(screenPixel(panel.x + 5 + 99, panel.y + 119), frame);
    EXPECT_EQ(screenPixel(panel.x + 4, panel.y + 60), background);
    // The mark's red, green and blue bars at (82, 77) of the cell.
    EXPECT_EQ(screenPixel(panel.x + 82 + 5, panel.y + 77 + 10) & 0xffffff, 0xE02020ul);
    EXPECT_EQ(screenPixel(panel.x + 82 + 16, panel.y + 77 + 10) & 0xffffff, 0x2040E0ul);

    // "t" maps it onto the selected region; "s" makes the shade adaptive
    // and the curve editor appears.
    click(v, 390, 290);
    qdriver::keys({"t"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "1 1 0");
    qdriver::keys({"s"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "1 2 0");
    ASSERT_EQ(r["curveHolder"], "1");
    Box curve(r["curve"]);
    EXPECT_EQ(curve.w, 128);
    EXPECT_EQ(curve.h, 128);
    EXPECT_EQ(r["curve0"], "0 0 0 0 255 255 255 255");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_textures_curve.png");

    // Handle 2 from (255, 255) dragged to (200, 215): the export follows the
    // new curve.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(curve.x + 127), std::to_string(curve.y + 0)});
    qdriver::xdotool({"mousedown", "1"});
    for (int k = 1; k <= 5; k++)
        qdriver::xdotool({"mousemove", "--sync", std::to_string(curve.x + 127 - 27 * k / 5),
                          std::to_string(curve.y + 20 * k / 5)});
    qdriver::xdotool({"mouseup", "1"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["curve0"] == "0 0 0 0 200 215 255 215"; });
    ASSERT_EQ(r["curve0"], "0 0 0 0 200 215 255 215");
    qdriver::screenshot("mantel_textures_curve_bent.png");
    qtest::Raster texels = pixelsOf(texture);
    auto bent = [](int g) { return g >= 200 ? 215 : (2 * 215 * g + 200) / 400; };
    const std::string out = work + "/drape.png";
    exportDrape(dir, out);
    EXPECT_EQ(adaptiveDifferences(modelPixels, texels, pixelsOf(out), 1, 1, bent), 0);

    // Real size: a line of 200 model pixels typed as 4 cm makes 50 model
    // pixels a centimetre; the 254 dpi texture (100 texels a centimetre)
    // shrinks to half its size on the drape.
    menuEntry(dir, "mappingCascade", "realSizeEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "1"; });
    ASSERT_EQ(r["measureWindow"], "1");
    ASSERT_EQ(r["mode"], "8");
    qdriver::ask(dir, "move measureWindow");
    std::this_thread::sleep_for(300ms);
    click(v, 100, 120);
    click(v, 300, 120);
    r = settle(dir);
    EXPECT_EQ(r["measure"].substr(0, 18), "100 120 300 120 1 ");
    qdriver::screenshot("mantel_textures_measure.png");
    qdriver::clickOn(r["lengthField"]);
    qdriver::keys({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    qdriver::xdotool({"type", "4"});
    qdriver::keys({"Return"});
    r = settle(dir);
    qdriver::clickOn(r["measureOk"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "0"; });
    EXPECT_EQ(r["measureWindow"], "0");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["measure"], "100 120 300 120 1 1 50");
    EXPECT_EQ(r["size0"], "2");
    exportDrape(dir, out);
    EXPECT_EQ(adaptiveDifferences(modelPixels, texels, pixelsOf(out), 2, 1, bent), 0);
    // The view shows it too ("e": the drape).
    click(v, 390, 290);
    qdriver::keys({"e"});
    r = settle(dir);
    ASSERT_EQ(r["viewMode"], "2");
    for (auto [x, y] : {std::pair{120, 80}, {253, 212}, {7, 291}}) {
        int want[3];
        adaptivePixel(modelPixels, texels, x, y, 2, 1, bent, want);
        EXPECT_EQ(screenPixel(v.sx(x), v.sy(y)) & 0xffffff,
                  static_cast<unsigned long>(want[0] << 16 | want[1] << 8 | want[2]))
            << x << "," << y;
    }
    qdriver::screenshot("mantel_textures_real_size.png");
    // Real size again, the window closed by the window manager: the measure
    // is cancelled and the sizes stay.
    menuEntry(dir, "mappingCascade", "realSizeEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "1"; });
    ASSERT_EQ(r["mode"], "8");
    qdriver::ask(dir, "close measureWindow");
    r = qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "0"; });
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["size0"], "2");

    // A second texture into the empty slot after the first (a load puts
    // the texture at the current position); a middle click on its cell
    // swaps the two; the mapped one, now second, picked and deleted from the
    // panel: its map becomes a colour map and the curve editor goes.
    panel = Box(qdriver::ask(dir, "report")["panel"]);
    clickAt(panel.x + 50, panel.y + 125 + 60);
    r = settle(dir);
    EXPECT_EQ(r["current"], "1");
    const std::string second = writeTexture(work + "/twill.ppm", 5, 4, 40);
    throughFileDialog(dir, "openTextureEntry", second);
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "2" && x["dialog"] == "0"; });
    ASSERT_EQ(r["textures"], "2");
    panel = Box(r["panel"]);
    EXPECT_EQ(panel.h, 375);
    // Without a companion, no mark.
    EXPECT_NE(screenPixel(panel.x + 82 + 5, panel.y + 125 + 77 + 10) & 0xffffff, 0xE02020ul);
    clickAt(panel.x + 50, panel.y + 60);  // the first texture current
    clickAt(panel.x + 50, panel.y + 125 + 60, 2);
    r = settle(dir);
    EXPECT_EQ(r["texture0"], "twill.ppm 0");
    EXPECT_EQ(r["texture1"], "weave.ppm 1");
    EXPECT_EQ(r["map0"], "1 2 1");  // the map keeps its texture where it went
    qdriver::screenshot("mantel_textures_swapped.png");
    clickAt(panel.x + 50, panel.y + 125 + 60);
    r = settle(dir);
    EXPECT_EQ(r["current"], "1");
    qdriver::keys({"Delete"});
    r = settle(dir);
    EXPECT_EQ(r["textures"], "1");
    EXPECT_EQ(r["texture0"], "twill.ppm 0");
    EXPECT_EQ(r["map0"], "0 2 -1");
    EXPECT_EQ(r["count"], "1");  // the region stays
    click(v, 390, 290);
    qdriver::keys({"s"});
    r = settle(dir);
    EXPECT_EQ(r["curveHolder"], "0");

    // The display colours: a second region left unselected shows the region
    // colour; a new one through the colours window and the dialog.
    drawPolygon(dir, v, {{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    r = settle(dir);
    ASSERT_EQ(r["count"], "2");
    click(v, 300, 250);  // the border region selected
    r = settle(dir);
    ASSERT_EQ(r["selected"], "0");
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(50)) & 0xffffff, 0xFF0000ul);
    menuEntry(dir, "viewCascade", "coloursEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["regionColourButton"] != "0 0 0 0"; });
    qdriver::ask(dir, "move coloursWindow");
    r = settle(dir);
    qdriver::clickOn(r["regionColourButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "1" && x["colourOk"] != "0 0 0 0"; });
    ASSERT_EQ(r["colourDialog"], "1");
    // The box is the same as quillo's: the dropper shows its icon, and the
    // labels are mantel's messages.
    EXPECT_EQ(r["dropperType"], std::to_string(XmPIXMAP));
    ASSERT_FALSE(r["message941"].empty());
    EXPECT_EQ(r["valueLabel"], r["message941"]);
    qdriver::ask(dir, "pick 0 200 100");
    qdriver::screenshot("mantel_textures_colours.png");
    qdriver::clickOn(qdriver::ask(dir, "report")["colourOk"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "0"; });
    EXPECT_EQ(r["regionColour"], "0 200 100");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(50)) & 0xffffff, 0x00C864ul);
    qdriver::screenshot("mantel_textures_recoloured.png");

    std::string text = endMantel(pid, home);
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
}

// The texel of a texture written by writeTexture at (x, y) of the model,
// tiled from the image's corner at its own size, as a screen pixel.
unsigned long texel(int x, int y, int w, int h, int seed)
{
    const int u = x % w, t = y % h;
    const unsigned r = static_cast<unsigned char>(30 + 30 * u + seed), g = static_cast<unsigned char>(20 + 50 * t),
                   b = static_cast<unsigned char>(250 - 9 * u - 17 * t - seed);
    return r << 16 | g << 8 | b;
}

// A second start at depth 24 on a model whose right half is transparent:
// the transparency colour of mode 4 set through the display colours
// window (13, then 14); the custom colour's button (11, then 12) shows its
// colour and text; a quick second click on the current texture opens the
// image browser on the textures folder, a slow one does not, and the
// texture chosen there replaces the mapped one, which the view shows at
// once and an undo keeps; the measure unit of a saved project comes back
// into the unit menu when the project is opened.
TEST(MantelTextures, TransparencyCustomColourBrowserAndProjectUnit)
{
    mantel_walk::Stage stage("1920x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "200x300", "xc:rgb(40,90,200)", "-size", "200x300", "xc:none",
                          "+append", "PNG32:" + model}),
              0);
    pid_t pid = startMantel(home, dir, model);
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    if (r["info"] == "1") r = qdriver::ask(dir, "dismiss");
    View v(r);
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(100)) & 0xffffff, 0x285AC8ul);

    // Transparency mode 4 lays the transparent half over the transparent
    // background colour; the colours window's button changes it.
    menuEntry(dir, "viewCascade", "alphaHolder");
    r = qdriver::waitFor(dir, [](Report &x) { return x["transparency4"] != "0 0 0 0"; });
    qdriver::clickOn(r["transparency4"]);
    r = settle(dir);
    ASSERT_EQ(r["transparency"], "4 222 111 33");
    EXPECT_EQ(screenPixel(v.sx(300), v.sy(100)) & 0xffffff, 0xDE6F21ul);
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(100)) & 0xffffff, 0x285AC8ul);
    menuEntry(dir, "viewCascade", "coloursEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["transparentColourButton"] != "0 0 0 0"; });
    qdriver::ask(dir, "move coloursWindow");
    r = settle(dir);
    qdriver::clickOn(r["transparentColourButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "1" && x["colourOk"] != "0 0 0 0"; });
    ASSERT_EQ(r["colourDialog"], "1");
    qdriver::ask(dir, "pick 10 200 30");
    qdriver::clickOn(qdriver::ask(dir, "report")["colourOk"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "0"; });
    EXPECT_EQ(r["transparency"], "4 10 200 30");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screenPixel(v.sx(300), v.sy(100)) & 0xffffff, 0x0AC81Eul);
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(100)) & 0xffffff, 0x285AC8ul);
    qdriver::screenshot("mantel_textures_transparency.png");

    // The custom colour's button: its colour and its text.
    Box custom(r["customPlace"]);
    ASSERT_GT(custom.w, 0) << r["customPlace"];
    qdriver::clickOn(r["customPlace"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "1" && x["colourOk"] != "0 0 0 0"; });
    ASSERT_EQ(r["colourDialog"], "1");
    qdriver::ask(dir, "pick 0 0 250");
    qdriver::clickOn(qdriver::ask(dir, "report")["colourOk"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["colourDialog"] == "0"; });
    const std::string customText = r["custom"];
    EXPECT_NE(customText.find(": 0|"), std::string::npos) << customText;
    EXPECT_EQ(customText.substr(customText.size() - 5), ": 250") << customText;
    std::this_thread::sleep_for(300ms);
    custom = Box(r["customPlace"]);
    EXPECT_EQ(screenPixel(custom.x + 3, custom.y + 3) & 0xffffff, 0x0000FAul);
    qdriver::screenshot("mantel_textures_custom_colour.png");

    // Two textures in the textures folder; one loaded and mapped onto the
    // border region.
    std::string textures = r["texturesDefault"];
    textures.resize(textures.rfind('/'));
    ASSERT_EQ(qtest::run({"mkdir", "-p", textures}), 0);
    const std::string weave = writeTexture(textures + "/weave.ppm", 7, 5, 0);
    writeTexture(textures + "/twill.ppm", 5, 4, 40);
    throughFileDialog(dir, "openTextureEntry", weave);
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "1" && x["dialog"] == "0"; });
    ASSERT_EQ(r["textures"], "1");
    Box panel(r["panel"]);
    clickAt(panel.x + 50, panel.y + 60);
    r = settle(dir);
    ASSERT_EQ(r["current"], "0");
    click(v, 100, 290);
    qdriver::keys({"ctrl+b"});
    settle(dir);
    click(v, 100, 290);
    qdriver::keys({"t"});
    settle(dir);
    qdriver::keys({"e"});
    r = settle(dir);
    ASSERT_EQ(r["map0"], "1 0 0");
    ASSERT_EQ(r["viewMode"], "2");
    for (auto [x, y] : {std::pair{20, 30}, {101, 157}})
        EXPECT_EQ(screenPixel(v.sx(x), v.sy(y)) & 0xffffff, texel(x, y, 7, 5, 0)) << x << "," << y;
    // "h" makes it a hole: the undo ring keeps the textured map.
    qdriver::keys({"h"});
    r = settle(dir);
    ASSERT_EQ(r["map0"], "2 0 0");

    // A click on the current texture more than two seconds after the last
    // one only picks it; a quick second click (two clicks well within two
    // clock seconds) opens the image browser on the textures folder.
    std::this_thread::sleep_for(3000ms);
    clickAt(panel.x + 50, panel.y + 60);
    r = settle(dir, 500ms);
    EXPECT_EQ(r["grid"], "0 0 0 0");
    qdriver::xdotool({"click", "1"});  // the pointer stays where it is
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["grid"] != "0 0 0 0" && x["records"] == "2"; });
    qdriver::screenshot("mantel_textures_browser.png");
    ASSERT_NE(r["grid"], "0 0 0 0");
    r = qdriver::ask(dir, "aside");
    r = settle(dir, 1000ms);
    EXPECT_EQ(r["listed"], textures);
    int twillAt = -1;
    for (int p = 0; p < 4; p++)
        if (r["position" + std::to_string(p)] == "twill.ppm") twillAt = p;
    ASSERT_GE(twillAt, 0);
    // twill.ppm chosen: it replaces the mapped texture at its position.
    const Box grid(r["grid"]);
    int cellW = 0, cellH = 0, columns = 0;
    std::istringstream(r["cell"]) >> cellW >> cellH >> columns;
    ASSERT_GT(columns, twillAt);
    clickAt(grid.x + twillAt * cellW + cellW / 2, grid.y + cellW / 2);
    r = settle(dir);
    ASSERT_EQ(r["cursor"], std::to_string(twillAt));
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["texture0"].rfind("twill.ppm", 0) == 0; });
    EXPECT_EQ(r["texture0"], "twill.ppm 0");
    EXPECT_EQ(r["textures"], "1");
    EXPECT_EQ(r["map0"], "2 0 0");
    // Undo gives the textured map back, showing the new texture.
    mantel_walk::move(v, 100, 290);
    qdriver::keys({"ctrl+z"});
    r = settle(dir, 500ms);
    ASSERT_EQ(r["map0"], "1 0 0");
    for (auto [x, y] : {std::pair{20, 30}, {101, 157}})
        EXPECT_EQ(screenPixel(v.sx(x), v.sy(y)) & 0xffffff, texel(x, y, 5, 4, 40)) << x << "," << y;
    qdriver::screenshot("mantel_textures_replaced.png");
    // Loaded over the last texture with the region textured: the view shows
    // the new one at once.
    clickAt(panel.x + 50, panel.y + 60);
    qdriver::xdotool({"click", "1"});  // the pointer stays where it is
    r = qdriver::ask(dir, "aside");
    r = settle(dir, 1000ms);
    ASSERT_NE(r["grid"], "0 0 0 0");
    int weaveAt = -1;
    for (int p = 0; p < 4; p++)
        if (r["position" + std::to_string(p)] == "weave.ppm") weaveAt = p;
    ASSERT_GE(weaveAt, 0);
    clickAt(grid.x + weaveAt * cellW + cellW / 2, grid.y + cellW / 2);
    settle(dir);
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["texture0"].rfind("weave.ppm", 0) == 0; });
    EXPECT_EQ(r["texture0"], "weave.ppm 0");
    EXPECT_EQ(r["current"], "1");
    std::this_thread::sleep_for(500ms);
    for (auto [x, y] : {std::pair{20, 30}, {101, 157}})
        EXPECT_EQ(screenPixel(v.sx(x), v.sy(y)) & 0xffffff, texel(x, y, 7, 5, 0)) << x << "," << y;

    // The measure unit: inches chosen and the project saved; centimetres
    // chosen; the project opened again shows inches.
    // The unit chosen in the measure window's unit menu (the menu's choice
    // as the driver makes it: this Motif's posted option menu does not
    // follow xdotool's keys and clicks reliably), then Cancel.
    auto chooseUnit = [&](int unit) {
        menuEntry(dir, "mappingCascade", "realSizeEntry");
        Report m = qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "1"; });
        qdriver::ask(dir, "move measureWindow");
        m = qdriver::ask(dir, "unit " + std::to_string(unit));
        EXPECT_EQ(m["unitShown"], "measureUnit" + std::to_string(unit));
        qdriver::clickOn(settle(dir)["measureCancel"]);
        return qdriver::waitFor(dir, [](Report &x) { return x["measureWindow"] == "0"; });
    };
    r = chooseUnit(3);
    EXPECT_EQ(r["unit"], "3");
    const std::string project = work + "/unit.drape";
    throughFileDialog(dir, "saveProjectAsEntry", project);
    r = qdriver::waitFor(dir, [&](Report &) { return access(project.c_str(), R_OK) == 0; });
    ASSERT_EQ(access(project.c_str(), R_OK), 0);
    r = chooseUnit(1);
    EXPECT_EQ(r["unit"], "1");
    EXPECT_EQ(r["unitShown"], "measureUnit1");
    throughFileDialog(dir, "openProjectEntry", project);
    r = qdriver::waitFor(dir, [](Report &x) { return x["unit"] == "3"; });
    EXPECT_EQ(r["unit"], "3");
    EXPECT_EQ(r["unitShown"], "measureUnit3");

    std::string text = endMantel(pid, home);
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
    EXPECT_EQ(text.find("X Error"), std::string::npos) << text;
}

TEST(MantelTextures, RegionColourAtDepth16)
{
    mantel_walk::Stage stage("1280x1024x16");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "xc:rgb(90,90,90)", "PNG24:" + model}), 0);
    pid_t pid = startMantel(home, dir, model);
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    View v(r);
    drawPolygon(dir, v, {{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    drawPolygon(dir, v, {{250, 50}, {350, 50}, {350, 150}, {250, 150}});
    r = settle(dir);
    ASSERT_EQ(r["count"], "2");
    EXPECT_EQ(r["selected"], "1");
    EXPECT_EQ(screenPixel(v.sx(100), v.sy(50)) & 0xffff, 0xF800ul);
    qdriver::screenshot("mantel_textures_depth16.png");
    std::string text = endMantel(pid, home);
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
}

}  // namespace
