// mantel's texture mapping along the user's path under Xvfb at depth 24, one
// program start: on a model image Ctrl+B adds the border region and Ctrl+E
// exports the drape (all grey 128); "s" turns shade on (the export is the
// model's grey), "s" again adaptive; "h" gives the hole colour and "c" the
// colour again; Ctrl+M opens the mapping window with one column and shows
// the drape; a second region drawn and a button-3 click on its cell copies
// the selected map into it.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/mantel.h"
#include "drape/undo.h"
#include "image_browser/image_browse.h"
#include "drape/regions.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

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
using mantel_walk::throughFileDialog;
using mantel_walk::exportDrape;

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
    r << "undo " << undoDepth() << "\nchanged " << drapeChangedSinceSave() << "\n";
    r << "mode " << getMode() << "\ncount " << getPLastRegion() << "\nselected " << getRegionSelected()
      << "\nviewMode " << getViewMode() << "\ncurMap " << getCurMap() << "\nrefreshes " << drapeRenderingRefreshCount()
      << "\n";
    for (int i = 0; i < getPLastRegion(); i++) {
        const DrapeRegion *g = getRegionPointer()[i];
        const RegionMap &m = g->maps[getCurMap()];
        r << "map" << i << " " << m.mode << " " << m.shade << " " << int(m.colour.screenR) << " " << g->rendered << "\n";
        r << "place" << i << " " << m.offsetX << " " << m.offsetY << " " << m.anchorX << " " << m.anchorY << "\n";
    }
    r << "mappingWindow " << (drapeWidget(kWidgetMappingWindow) && XtIsManaged(drapeWidget(kWidgetMappingWindow))) << "\n";
    r << "list " << place(drapeWidget(kWidgetMappingList)) << "\n";
    r << "colourControls " << (drapeWidget(kWidgetColourControls) && XtIsManaged(drapeWidget(kWidgetColourControls)))
      << "\n";
    Widget fsb = drapeWidget(kWidgetFileSelection);
    r << "dialog " << (fsb && XtIsManaged(fsb)) << "\ndialogPlace " << place(fsb) << "\n";
    r << "textures " << getLastTexturePos() + 1 << "\n";
    for (const char *w : {"fileCascade", "exportEntry", "openTextureEntry", "mappingCascade", "textureMapEntry"})
        r << w << " " << place(named((std::string("*") + w).c_str())) << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    mantel_walk::typeFileDialogText(command);
    // Without a window manager a window stays where it was put: the mapping
    // window goes beside the image.
    // The texture panel that makes a texture current comes with its own
    // part: the test makes the loaded one current.
    if (command == "currentTexture 0") setCurTexturePos(0);
    if (command == "moveMapping")
        if (Widget mw = drapeWidget(kWidgetMappingWindow))
            XtVaSetValues(XtParent(mw), XmNx, 900, XmNy, 0, nullptr);
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

void click(const View &v, int x, int y) { clickAt(v.sx(x), v.sy(y)); }

// The RGB pixels of a picture file as ImageMagick reads it.
// A file through a File menu entry and the file dialog.
// Exports the drape through File > Export into the file.
// How many pixels of the export differ from the rule applied to the model.
template <class Rule>
int differences(const qtest::Raster &model, const qtest::Raster &out, Rule rule)
{
    if (out.width != model.width || out.height != model.height) return -1;
    int bad = 0;
    for (int i = 0; i < model.width * model.height; i++) {
        int rgb[3], want[3];
        for (int c = 0; c < 3; c++) rgb[c] = model.samples[static_cast<size_t>(i) * model.channels + c];
        rule(rgb, want);
        for (int c = 0; c < 3; c++) bad += out.samples[static_cast<size_t>(i) * out.channels + c] != want[c];
    }
    return bad;
}

int greyOf(const int *rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000; }
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

TEST(MantelMapping, UsersPathAtDepth24)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    // A model whose greys cover a wide range: red across, green down.
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "gradient:rgb(250,20,60)-rgb(10,230,180)", "-rotate", "0",
                          "PNG24:" + model}),
              0);
    qtest::Raster modelPixels = pixelsOf(model);
    gDir = dir;
    pid_t pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);
    r = qdriver::ask(dir, "report");
    View v(r);
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    click(v, 390, 290);  // the image area takes the keys

    // Ctrl+B: the border region, a grey-128 colour map; the export is all 128.
    qdriver::keys({"ctrl+b"});
    r = settle(dir);
    ASSERT_EQ(r["count"], "1");
    EXPECT_EQ(r["map0"], "0 0 128 1");
    const std::string out = work + "/drape.png";
    exportDrape(dir, out);
    EXPECT_EQ(differences(modelPixels, pixelsOf(out), [](const int *, int *w) { w[0] = w[1] = w[2] = 128; }), 0);

    // "s": shade on; a grey-128 colour then shows the model's grey.
    click(v, 390, 290);
    qdriver::keys({"s"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "0 1 128 1");
    exportDrape(dir, out);
    EXPECT_EQ(differences(modelPixels, pixelsOf(out), [](const int *m, int *w) { w[0] = w[1] = w[2] = greyOf(m); }), 0);

    // "s" again: adaptive (strength 50 about grey 128).
    qdriver::keys({"s"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "0 2 128 1");
    exportDrape(dir, out);
    auto adaptive = [](const int *m, int *w) {
        w[0] = w[1] = w[2] = std::clamp(128 + floorDiv((greyOf(m) - 128) * 50 + 50, 100), 0, 255);
    };
    EXPECT_EQ(differences(modelPixels, pixelsOf(out), adaptive), 0);

    // "h": a hole in the transparent-background colour; "c": the colour again.
    qdriver::keys({"h"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "2 2 128 1");
    exportDrape(dir, out);
    EXPECT_EQ(differences(modelPixels, pixelsOf(out), [](const int *, int *w) { w[0] = 222, w[1] = 111, w[2] = 33; }), 0);
    qdriver::keys({"c"});
    r = settle(dir);
    EXPECT_EQ(r["map0"], "0 2 128 1");
    exportDrape(dir, out);
    EXPECT_EQ(differences(modelPixels, pixelsOf(out), adaptive), 0);

    // Ctrl+M: the mapping window with one column; the view shows the drape.
    click(v, 390, 290);
    qdriver::keys({"ctrl+m"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mappingWindow"] == "1" && x["list"] != "0 0 0 0"; });
    ASSERT_EQ(r["mappingWindow"], "1");
    qdriver::ask(dir, "moveMapping");
    std::this_thread::sleep_for(500ms);
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["viewMode"], "2");
    EXPECT_EQ(r["colourControls"], "1");
    int lx = 0, ly = 0, lw = 0, lh = 0;
    std::istringstream(r["list"]) >> lx >> ly >> lw >> lh;
    EXPECT_EQ(lw, 102);
    EXPECT_EQ(lh, 140);
    std::this_thread::sleep_for(500ms);
    qdriver::screenshot("mantel_mapping_window.png");
    {
        int rgb[3];
        for (int c = 0; c < 3; c++) rgb[c] = modelPixels.samples[(static_cast<size_t>(150) * 400 + 200) * modelPixels.channels + c];
        int want[3];
        adaptive(rgb, want);
        unsigned long p = screenPixel(v.sx(200), v.sy(150));
        EXPECT_EQ(p, static_cast<unsigned long>(want[0] << 16 | want[1] << 8 | want[2])) << std::hex << p;
    }

    // A second region drawn; its map is a fresh one until a button-3 click
    // on its cell copies the selected map (region 1's, selected by a
    // button-1 click on its cell) into it.
    click(v, 390, 290);
    qdriver::keys({"ctrl+r"});
    r = settle(dir);
    ASSERT_EQ(r["mode"], "2");
    EXPECT_EQ(r["viewMode"], "2") << "Ctrl+R is no plain R (the view switch)";
    for (auto p : {std::pair{50, 50}, {150, 50}, {150, 150}, {50, 150}}) click(v, p.first, p.second);
    click(v, 51, 51);
    r = settle(dir);
    ASSERT_EQ(r["count"], "2");
    EXPECT_EQ(r["map1"], "0 0 128 0");
    std::istringstream(r["list"]) >> lx >> ly >> lw >> lh;
    EXPECT_EQ(lw, 204);
    clickAt(lx + 50, ly + 60);  // region 1's cell (the border region), button 1
    r = settle(dir);
    EXPECT_EQ(r["selected"], "0");
    EXPECT_EQ(r["list"], std::to_string(lx) + " " + std::to_string(ly) + " 204 140");  // the list stays put
    const std::string undoBefore = r["undo"];
    ASSERT_LT(std::atoi(undoBefore.c_str()), kUndoSlots - 1);  // a step would show
    clickAt(lx + 102 + 50, ly + 60, 3);  // region 2's cell, button 3
    r = settle(dir);
    EXPECT_EQ(r["map1"].substr(0, 3), "0 2");
    EXPECT_EQ(r["selected"], "1");
    // A change of the mapping list is no undo step, but a change to save.
    EXPECT_EQ(r["undo"], undoBefore);
    EXPECT_EQ(r["changed"], "1");
    // A hole's cell shows the fixed hole fill: white and light grey
    // squares, not a display colour.
    click(v, 100, 100);
    qdriver::keys({"h"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["map1"].substr(0, 1) == "2"; });
    std::this_thread::sleep_for(300ms);
    {
        const unsigned long a = screenPixel(lx + 102 + 35, ly + 75) & 0xFFFFFF,
                            b = screenPixel(lx + 102 + 45, ly + 75) & 0xFFFFFF;
        EXPECT_EQ(a + b, 0xFFFFFFul + 0xC0C0C0ul) << std::hex << a << " " << b;
        EXPECT_TRUE(a == 0xFFFFFF || a == 0xC0C0C0) << std::hex << a;
    }
    qdriver::keys({"c"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["map1"].substr(0, 1) == "0"; });
    qdriver::screenshot("mantel_mapping_copied.png");

    // A texture opened through File > Open texture becomes the current one;
    // "t" on the border region maps it, tiled from the image's corner.
    const std::string texture = work + "/texture.ppm";
    {
        std::string ppm = "P6\n7 5\n255\n";
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++) ppm += {char(30 + 30 * x), char(20 + 50 * y), char(250 - 9 * x - 17 * y)};
        ASSERT_TRUE(qtest::writeFile(texture, ppm));
    }
    throughFileDialog(dir, "openTextureEntry", texture);
    r = qdriver::waitFor(dir, [](Report &x) { return x["textures"] == "1" && x["dialog"] == "0"; });
    ASSERT_EQ(r["textures"], "1");
    qdriver::ask(dir, "currentTexture 0");
    click(v, 300, 250);  // the border region, away from the second one
    r = settle(dir);
    ASSERT_EQ(r["selected"], "0");
    qdriver::keys({"t"});
    r = settle(dir);
    EXPECT_EQ(r["map0"].substr(0, 3), "1 2");
    qtest::Raster texels = pixelsOf(texture);
    auto tiled = [&](int ox, int oy) {
        return [&, ox, oy](int i, const int *m, int *w) {
            int x = i % 400, y = i / 400;
            int u = ((x + ox) % 7 + 7) % 7, t = ((y + oy) % 5 + 5) % 5;
            for (int c = 0; c < 3; c++) {
                int base = texels.samples[static_cast<size_t>(t * 7 + u) * texels.channels + c];
                w[c] = std::clamp(base + floorDiv((greyOf(m) - 128) * 50 + 50, 100), 0, 255);
            }
        };
    };
    auto tiledDifferences = [&](const qtest::Raster &out, int ox, int oy) {
        auto rule = tiled(ox, oy);
        int bad = 0, i = 0;
        bad += differences(modelPixels, out, [&](const int *m, int *w) {
            rule(i, m, w);
            // The second region shows its own colour map over the border
            // region's texture (set by "c", it shows at once).
            if (const int x = i % 400, y = i / 400; x >= 50 && x <= 150 && y >= 50 && y <= 150)
                for (int c = 0; c < 3; c++) w[c] = out.samples[static_cast<size_t>(i) * out.channels + c];
            i++;
        });
        return bad;
    };
    qdriver::screenshot("mantel_mapping_texture.png");
    exportDrape(dir, out);
    EXPECT_EQ(tiledDifferences(pixelsOf(out), 0, 0), 0);
    r = settle(dir);
    EXPECT_EQ(r["map0"], "1 2 128 1");
    // A double click anchors: the texel under it stays, so does the drape.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(v.sx(253)), std::to_string(v.sy(212))});
    qdriver::xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    r = settle(dir);
    EXPECT_EQ(r["place0"], "1 2 253 212");  // (253 mod 7, 212 mod 5)
    exportDrape(dir, out);
    EXPECT_EQ(tiledDifferences(pixelsOf(out), 0, 0), 0);
    // A drag by (+10, +4) moves the texture with the pointer.
    qdriver::xdotool({"mousemove", "--sync", std::to_string(v.sx(300)), std::to_string(v.sy(200))});
    qdriver::xdotool({"mousedown", "1"});
    for (int k = 1; k <= 5; k++)
        qdriver::xdotool({"mousemove", "--sync", std::to_string(v.sx(300 + 2 * k)), std::to_string(v.sy(200 + k - (k == 5)))});
    qdriver::xdotool({"mouseup", "1"});
    // A loaded machine hands the program the pointer events late: the
    // report is asked again until the drag has arrived.
    r = qdriver::waitFor(dir, [](Report &x) { return x["place0"] == "5 3 253 212"; });
    EXPECT_EQ(r["place0"], "5 3 253 212");  // (1 - 10) mod 7, (2 - 4) mod 5
    r = settle(dir);
    exportDrape(dir, out);
    EXPECT_EQ(tiledDifferences(pixelsOf(out), 5 - 1, 3 - 2), 0);
    {
        // On the screen too: the texel of image pixel (220, 80).
        int x = 220, y = 80, want[3], m[3];
        for (int c = 0; c < 3; c++) m[c] = modelPixels.samples[(static_cast<size_t>(y) * 400 + x) * modelPixels.channels + c];
        tiled(4, 1)(y * 400 + x, m, want);
        EXPECT_EQ(screenPixel(v.sx(x), v.sy(y)), static_cast<unsigned long>(want[0] << 16 | want[1] << 8 | want[2]));
    }
    qdriver::screenshot("mantel_mapping_dragged.png");

    // View modes: "r" (mode 1) shows the model, "e" (mode 2) the drape again
    // after a refresh, "d" (mode 3) only redraws.
    auto screenAt = [&](int x, int y) { return screenPixel(v.sx(x), v.sy(y)); };
    auto modelAt = [&](int x, int y) {
        unsigned long p = 0;
        for (int c = 0; c < 3; c++) p = p << 8 | modelPixels.samples[(static_cast<size_t>(y) * 400 + x) * modelPixels.channels + c];
        return p;
    };
    click(v, 390, 290);
    qdriver::keys({"r"});
    r = settle(dir);
    ASSERT_EQ(r["viewMode"], "1");
    EXPECT_EQ(screenAt(200, 250), modelAt(200, 250));
    EXPECT_EQ(screenAt(371, 33), modelAt(371, 33));
    int refreshes = std::atoi(r["refreshes"].c_str());
    qdriver::keys({"e"});
    r = settle(dir);
    ASSERT_EQ(r["viewMode"], "2");
    EXPECT_EQ(std::atoi(r["refreshes"].c_str()), refreshes + 1);
    unsigned long drapePixel = screenAt(120, 80);
    EXPECT_NE(drapePixel, modelAt(120, 80));
    qdriver::keys({"d"});
    r = settle(dir);
    ASSERT_EQ(r["viewMode"], "3");
    EXPECT_EQ(std::atoi(r["refreshes"].c_str()), refreshes + 1);
    EXPECT_EQ(screenAt(120, 80), drapePixel);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text = qtest::readText(home.file("out"));
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
}

}  // namespace
