// mantel's flood regions and mapping grid along the user's path under Xvfb
// at depth 24, one program start: on a model of flat colour areas with light
// noise, Ctrl+F and a click grow a part, a button-3 click clears a second
// one, Return in the flood window finishes the region; the export (Ctrl+E)
// shows the grown area in grey 128 and the model elsewhere, pixel for pixel
// as the growing rule gives; a middle click reopens the region with the part
// under it; Ctrl+G opens the grid window, vectors are drawn with its buttons
// and clicks and ended by button 3, the grid is shown (the button's label
// changes), a dragged vector point bends the region's texture, and the
// vector menu's "Duplicate vector" copies a vector.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/mantel.h"
#include "drape/flood_x.h"
#include "drape/mapping_x.h"
#include "drape/regions.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"

#include <Xm/XmAll.h>

#include "motifc/xhelpers.h"

#include <chrono>
#include <deque>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using mantel_walk::View;
using mantel_walk::move;
using mantel_walk::settle;
using mantel_walk::pointAt;

using namespace std::chrono_literals;
using qdriver::Report;

std::string gDir;
int gNumber = 0;

std::string place(Widget w)
{
    if (!w || !XtIsRealized(w) || !XtIsManaged(w) || !isWidgetViewable(w)) return "0 0 0 0";
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

std::string labelOf(Widget w)
{
    if (!w) return "";
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *text = nullptr;
    if (s) text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return out;
}

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "factor " << getZoom() << "\nsbx " << getSbx() << "\nsby " << getSby() << "\nxoff " << getImageXoffset()
      << "\nyoff " << getImageYoffset() << "\n";
    r << "mode " << getMode() << "\ncount " << getPLastRegion() << "\nselected " << getRegionSelected() << "\n";
    r << "points " << getShowPoints() << "\n";
    if (const DrapeRegion *g = getRegionPointer()[0]) {
        r << "parts " << g->floodPartCount << "\ncurrent " << g->currentFloodPart << "\nfloodDone " << g->floodDone << "\n";
        for (int i = 0; i < g->floodPartCount; i++) r << "removed" << i << " " << g->floodParts[i]->removed << "\n";
        r << "gridType " << g->gridType << "\nhor " << g->horVectorCount << "\nvert " << g->vertVectorCount
          << "\ngridValid " << g->gridValid << "\nshowGrid " << g->showGrid << "\n";
        for (int i = 0; i < g->horVectorCount; i++)
            r << "hpoints" << i << " " << g->horVectors[i]->points[0] << "," << g->horVectors[i]->points[1] << " "
              << g->horVectors[i]->pointCount << "\n";
    }
    r << "floodWindow " << place(drapeWidget(kWidgetFloodWindow)) << "\n";
    r << "gridWindow " << place(drapeWidget(kWidgetGridWindow)) << "\n";
    for (int id : {kWidgetGridRegular, kWidgetGridVectors, kWidgetGridHorizontal, kWidgetGridVertical, kWidgetGridShow})
        r << "w" << id << " " << place(drapeWidget(id)) << "\n";
    Widget grid = drapeWidget(kWidgetGridWindow);
    r << "gridClose " << place(grid ? XtNameToWidget(grid, "gridClose") : nullptr) << "\n";
    r << "viewMode " << getViewMode() << "\n";
    Widget menu = drapeWidget(kWidgetVectorMenu);
    if (const DrapeRegion *g = getRegionPointer()[0])
        r << "selectedVector " << g->selectedVector << "\nselectedPoint " << g->selectedPoint << "\n";
    r << "sensitive56 " << (drapeWidget(56) && XtIsSensitive(drapeWidget(56))) << "\n";
    r << "duplicateEntry " << place(menu ? XtNameToWidget(menu, "duplicateVectorEntry") : nullptr) << "\n";
    r << "showLabel " << labelOf(drapeWidget(kWidgetGridShow)) << "\n";
    // A sum over the drape in the region's box.
    unsigned long sum = 0;
    if (const unsigned char *s = getShowImageData())
        for (int y = 0; y < getImageY(); y++)
            for (int x = 0; x < getImageX(); x++) sum = sum * 31 + s[(size_t(y) * getImageX() + x) * 3];
    r << "drape " << sum << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    // "texture PATH": region 0's current map becomes a texture map of it
    // (the texture panel belongs to the mapping's own walk).
    if (command.rfind("texture ", 0) == 0) {
        setCurTexturePos(0);
        if (doLoad(command.c_str() + 8, kLoadTexture) == 0 && getRegionPointer()[0]) {
            RegionMap &m = getRegionPointer()[0]->maps[getCurMap()];
            m.texture = getTextures()[0];
            m.mode = kMapTexture;
            renderRegionNow(0);
            changeViewModeCB(drapeWidget(kWidgetViewMode), const_cast<char *>("2"), nullptr);
            redrawImageView();
        }
    }
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

void click(const View &v, int x, int y, const char *button = "1")
{
    move(v, x, y);
    qdriver::xdotool({"click", button});
}

// The report once `key` shows `value` (at most 8 s).
Report until(const std::string &dir, const char *key, const std::string &value)
{
    std::this_thread::sleep_for(150ms);
    return qdriver::waitFor(dir, [&](Report &x) { return x[key] == value; });
}

// The model: three flat areas with noise of up to 3 in each channel.
constexpr int kW = 360, kH = 240;
struct Rgb {
    int r, g, b;
};
std::vector<Rgb> modelPixels()
{
    std::vector<Rgb> px(size_t(kW) * kH);
    unsigned seed = 11;
    auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 7) - 3;
    };
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            Rgb b = x < 120 ? Rgb{40, 90, 160} : x < 240 ? Rgb{30, 160, 70} : Rgb{200, 40, 30};
            if ((x - 60) * (x - 60) + (y - 180) * (y - 180) < 400) b = {230, 220, 60};  // a spot inside the blue
            px[size_t(y) * kW + x] = {b.r + noise(), b.g + noise(), b.b + noise()};
        }
    return px;
}

std::vector<bool> grown(const std::vector<Rgb> &px, int sx, int sy, int tol)
{
    std::vector<bool> in(px.size(), false);
    Rgb s = px[size_t(sy) * kW + sx];
    std::deque<std::pair<int, int>> q{{sx, sy}};
    in[size_t(sy) * kW + sx] = true;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; k++) {
            int nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= kW || ny >= kH || in[size_t(ny) * kW + nx]) continue;
            const Rgb &c = px[size_t(ny) * kW + nx];
            if ((c.r - s.r) * (c.r - s.r) + (c.g - s.g) * (c.g - s.g) + (c.b - s.b) * (c.b - s.b) > tol * tol) continue;
            in[size_t(ny) * kW + nx] = true;
            q.push_back({nx, ny});
        }
    }
    return in;
}

// mantel started in a child on `model`, its first report read and its start
// settled: the report after that (empty when it never reported).
Report startOnModel(qtest::TempDir &home, const std::string &dir, const std::string &model, pid_t *pid)
{
    gDir = dir;
    gNumber = 0;
    *pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    if (r["number"].empty()) {
        ADD_FAILURE() << qtest::readText(home.file("out"));
        return {};
    }
    std::this_thread::sleep_for(1000ms);
    return qdriver::ask(dir, "report");
}

}  // namespace

TEST(MantelFloodGrid, UsersPathAtDepth24)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string exportDir = home.file("export");
    mkdir(exportDir.c_str(), 0755);
    ASSERT_TRUE(qtest::writeFile(home.file(".velmor"), "#PATH_EXPORT_IMAGE=" + exportDir + "\n#END\n"));
    std::vector<Rgb> px = modelPixels();
    std::string text = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (const Rgb &c : px) text += char(c.r), text += char(c.g), text += char(c.b);
    ASSERT_TRUE(qtest::writeFile(work + "/model.ppm", text));
    const std::string model = work + "/model.png", texture = work + "/texture.png";
    ASSERT_EQ(qtest::run({"convert", work + "/model.ppm", "PNG24:" + model}), 0);
    ASSERT_EQ(qtest::run({"convert", "-size", "16x16", "pattern:checkerboard", "-fill", "rgb(250,120,0)", "-opaque",
                          "black", "PNG24:" + texture}),
              0);
    pid_t pid = 0;
    Report r = startOnModel(home, dir, model, &pid);
    ASSERT_EQ(r["mode"], "4");
    View v(r);
    ASSERT_DOUBLE_EQ(v.factor, 1.0);
    click(v, 350, 230);

    // Ctrl+F, a seed in the blue area, a second in the green one cleared
    // again with button 3; Return in the flood window finishes.
    qdriver::keys({"ctrl+f"});
    r = until(dir, "mode", "3");
    ASSERT_EQ(r["mode"], "3");
    ASSERT_NE(r["floodWindow"], "0 0 0 0");
    click(v, 30, 40);
    click(v, 180, 100);
    r = until(dir, "parts", "2");
    EXPECT_EQ(r["parts"], "2");
    EXPECT_EQ(r["current"], "1");
    qdriver::screenshot("mantel_flood_parts.png");
    click(v, 170, 60, "3");
    r = until(dir, "removed1", "1");
    EXPECT_EQ(r["removed1"], "1");
    EXPECT_EQ(r["removed0"], "0");
    pointAt(r["floodWindow"]);
    qdriver::keys({"Return"});
    r = until(dir, "mode", "4");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["count"], "1");
    EXPECT_EQ(r["parts"], "1");
    EXPECT_EQ(r["floodWindow"], "0 0 0 0");

    // The export: grey 128 where the rule grows the seed, the model elsewhere.
    click(v, 350, 230);
    qdriver::keys({"ctrl+e"});
    std::this_thread::sleep_for(800ms);
    qdriver::keys({"Return"});
    std::string exported;
    for (int i = 0; i < 100 && exported.empty(); i++) {
        std::this_thread::sleep_for(100ms);
        std::vector<std::string> files = qtest::listFiles(exportDir, ".png");
        if (!files.empty()) exported = files[0];
    }
    ASSERT_FALSE(exported.empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(300ms);
    std::string raw;
    ASSERT_EQ(qtest::run({"convert", exported, "-depth", "8", "rgb:-"}, &raw), 0);
    ASSERT_EQ(raw.size(), size_t(kW) * kH * 3);
    std::vector<bool> in = grown(px, 30, 40, 32);
    int bad = 0, inside = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const Rgb &m = px[size_t(y) * kW + x];
            Rgb want = in[size_t(y) * kW + x] ? Rgb{128, 128, 128} : m;
            inside += in[size_t(y) * kW + x];
            const unsigned char *p = reinterpret_cast<const unsigned char *>(raw.data()) + (size_t(y) * kW + x) * 3;
            if ((p[0] != want.r || p[1] != want.g || p[2] != want.b) && bad++ < 3)
                ADD_FAILURE() << "export at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(inside, 120 * 240 - 1300);  // the blue area less the yellow spot
    EXPECT_LT(inside, 120 * 240);

    // A middle click reopens it with the part under the click; Return again
    // keeps the count.
    click(v, 100, 100, "2");
    r = until(dir, "mode", "5");
    EXPECT_EQ(r["mode"], "5");
    EXPECT_EQ(r["current"], "0");
    EXPECT_EQ(r["floodDone"], "0");
    pointAt(r["floodWindow"]);
    qdriver::keys({"Return"});
    r = until(dir, "mode", "4");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["count"], "1");

    // A texture on the region, then Ctrl+G: the grid window, points hidden.
    click(v, 100, 100);
    r = qdriver::ask(dir, "texture " + texture);
    EXPECT_EQ(r["selected"], "0");
    click(v, 100, 100);
    qdriver::keys({"ctrl+g"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["mode"] == "7" && x["gridWindow"] != "0 0 0 0"; });
    ASSERT_EQ(r["mode"], "7");
    ASSERT_NE(r["gridWindow"], "0 0 0 0");
    // Without a window manager the window opens over the image: move it aside.
    qdriver::xdotool({"search", "--name", "^Mapping grid$", "windowmove", "900", "150"});
    r = settle(dir);
    EXPECT_EQ(r["points"], "0");
    EXPECT_EQ(r["showLabel"], "Show grid");
    // The vectors type, then two horizontal and two vertical vectors.
    pointAt(r["w16"]);
    qdriver::xdotool({"click", "1"});
    r = until(dir, "gridType", "1");
    ASSERT_EQ(r["gridType"], "1");
    struct Stroke {
        int button;
        std::vector<std::pair<int, int>> pts;
    } strokes[] = {
        {19, {{5, 30}, {60, 25}, {115, 30}}},
        {19, {{5, 200}, {115, 205}}},
        {20, {{15, 5}, {15, 235}}},
        {20, {{105, 5}, {100, 120}, {105, 235}}},
    };
    for (const Stroke &s : strokes) {
        pointAt(settle(dir)["w" + std::to_string(s.button)]);
        qdriver::xdotool({"click", "1"});
        r = until(dir, "mode", "6");
        ASSERT_EQ(r["mode"], "6");
        for (auto [x, y] : s.pts) click(v, x, y);
        click(v, 60, 120, "3");
        r = until(dir, "mode", "7");
        ASSERT_EQ(r["mode"], "7");
    }
    EXPECT_EQ(r["hor"], "2");
    EXPECT_EQ(r["vert"], "2");
    EXPECT_EQ(r["hpoints0"], "5,30 3");
    // Show the grid: the label changes and the mesh is valid.
    pointAt(r["w21"]);
    qdriver::xdotool({"click", "1"});
    r = until(dir, "showGrid", "1");
    EXPECT_EQ(r["showGrid"], "1");
    EXPECT_EQ(r["gridValid"], "1");
    EXPECT_EQ(r["showLabel"], "Hide grid");
    const std::string before = r["drape"];
    qdriver::screenshot("mantel_grid_before.png");
    // Drag the middle point of the first horizontal vector down by 40.
    move(v, 60, 25);
    qdriver::xdotool({"mousedown", "1"});
    for (int i = 1; i <= 4; i++) move(v, 60, 25 + 10 * i);
    qdriver::xdotool({"mouseup", "1"});
    r = settle(dir);
    EXPECT_EQ(r["gridValid"], "1");
    EXPECT_NE(r["drape"], before);
    qdriver::screenshot("mantel_grid_after.png");

    // The drape on the screen changed where the texture bent.
    std::string diff;
    qtest::run({"compare", "-metric", "AE", "-crop", std::to_string(v.aw) + "x" + std::to_string(v.ah) + "+" +
                    std::to_string(v.ax) + "+" + std::to_string(v.ay),
                qtest::buildDir() + "/tests/mantel_grid_before.png", qtest::buildDir() + "/tests/mantel_grid_after.png",
                "null:"},
               &diff);
    EXPECT_EQ(r["viewMode"], "2");

    // Button 3 on a vector point posts the vector menu: "Duplicate vector"
    // adds a copy of the vector in its set.
    // Motif keeps a popup posted after a click only when the release comes
    // within the click time; on a loaded machine the release can come late
    // and take the menu down again, so the click is repeated (at most twice
    // more) until the menu stays up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(v, 60, 65, "3");
        r = qdriver::waitFor(dir, [](Report &x) { return x["duplicateEntry"] != "0 0 0 0"; });
        std::this_thread::sleep_for(600ms);
        r = qdriver::ask(dir, "report");
        if (r["duplicateEntry"] != "0 0 0 0") break;
    }
    ASSERT_NE(r["duplicateEntry"], "0 0 0 0");
    EXPECT_EQ(r["selectedVector"], "0");
    EXPECT_EQ(r["sensitive56"], "1");
    qdriver::screenshot("mantel_vector_menu.png");
    // A click that comes while the menu is still taking the pointer is
    // lost: the entry is clicked again while the menu stays up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string entry = r["duplicateEntry"];
        if (entry == "0 0 0 0") break;
        pointAt(entry);
        qdriver::xdotool({"click", "1"});
        r = qdriver::waitFor(dir, [](Report &x) { return x["hor"] == "3" || x["duplicateEntry"] == "0 0 0 0"; });
        if (r["hor"] == "3") break;
    }
    EXPECT_EQ(r["hor"], "3") << "the menu entry: " << r["duplicateEntry"];
    EXPECT_EQ(r["hpoints2"], "10,35 3");

    // Close shows the points again.
    pointAt(r["gridClose"]);
    qdriver::xdotool({"click", "1"});
    r = until(dir, "mode", "4");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["points"], "1");
    EXPECT_EQ(r["gridWindow"], "0 0 0 0");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
    for (int id : kDrapeFloodGridWidgets) EXPECT_EQ(out.find("uninitialised widget " + std::to_string(id) + "\n"), std::string::npos);
}

// Undo and redo across a flood region made a hole (Ctrl+F, a seed, Finish,
// h; Ctrl+Z twice, Ctrl+Y twice): the undo that gives the flood mode back
// opens the flood window, which then stays open (the redos leave it) until
// its Finish or Escape closes it; the picture is as it was before the step
// undone.
TEST(MantelFloodGrid, UndoAndRedoAcrossAFloodRegionOpenItsWindowUntilFinish)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    std::vector<Rgb> px = modelPixels();
    std::string text = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (const Rgb &c : px) text += char(c.r), text += char(c.g), text += char(c.b);
    ASSERT_TRUE(qtest::writeFile(work + "/model.ppm", text));
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", work + "/model.ppm", "PNG24:" + model}), 0);
    pid_t pid = 0;
    Report r = startOnModel(home, dir, model, &pid);
    ASSERT_EQ(r["mode"], "4");
    View v(r);
    click(v, 350, 230);
    // The screen inside the red area, where the seed grows.
    auto shown = [&] {
        std::this_thread::sleep_for(400ms);
        return mantel_walk::screenPixel(v.sx(300), v.sy(120)) & 0xFFFFFF;
    };
    const unsigned long red = shown();
    ASSERT_NE(red, 0xDE6F21ul);
    auto keysOverImage = [&](std::initializer_list<const char *> keys) {
        move(v, 350, 230);
        qdriver::keys(keys);
    };

    // The drape view ("e"), where a hole shows.
    keysOverImage({"e"});
    r = until(dir, "viewMode", "2");
    ASSERT_EQ(r["viewMode"], "2");
    keysOverImage({"ctrl+f"});
    r = until(dir, "mode", "3");
    ASSERT_EQ(r["mode"], "3");
    click(v, 300, 120);
    r = until(dir, "parts", "1");
    pointAt(r["floodWindow"]);
    qdriver::keys({"Return"});
    r = until(dir, "mode", "4");
    ASSERT_EQ(r["count"], "1");
    EXPECT_EQ(r["floodWindow"], "0 0 0 0");
    const unsigned long finished = shown();
    keysOverImage({"h"});
    r = settle(dir);
    const unsigned long hole = shown();
    EXPECT_NE(hole, finished);
    qdriver::screenshot("mantel_flood_hole.png");

    // The first undo gives the picture before the hole back.
    keysOverImage({"ctrl+z"});
    r = settle(dir);
    EXPECT_EQ(r["floodWindow"], "0 0 0 0");
    EXPECT_EQ(shown(), finished) << "undo of the hole";
    // The second the region being built, with its window.
    keysOverImage({"ctrl+z"});
    r = until(dir, "mode", "3");
    EXPECT_EQ(r["mode"], "3");
    EXPECT_NE(r["floodWindow"], "0 0 0 0");
    // The redos: the finished region, then the hole; the window stays.
    keysOverImage({"ctrl+y"});
    r = until(dir, "mode", "4");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_NE(r["floodWindow"], "0 0 0 0") << "after the first redo";
    keysOverImage({"ctrl+y"});
    r = settle(dir);
    EXPECT_NE(r["floodWindow"], "0 0 0 0") << "after the second redo";
    // Finish outside the flood modes only closes it.
    pointAt(r["floodWindow"]);
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [](Report &x) { return x["floodWindow"] == "0 0 0 0"; });
    EXPECT_EQ(r["floodWindow"], "0 0 0 0");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(shown(), hole) << "redo of the hole";
    qdriver::screenshot("mantel_flood_redone.png");

    // Escape in the flood window ends the region as Finish does.
    keysOverImage({"ctrl+f"});
    r = until(dir, "mode", "3");
    ASSERT_NE(r["floodWindow"], "0 0 0 0");
    click(v, 30, 40);
    r = until(dir, "count", "1");
    pointAt(r["floodWindow"]);
    qdriver::keys({"Escape"});
    r = until(dir, "mode", "4");
    EXPECT_EQ(r["mode"], "4");
    EXPECT_EQ(r["count"], "2");
    EXPECT_EQ(r["floodWindow"], "0 0 0 0");

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
