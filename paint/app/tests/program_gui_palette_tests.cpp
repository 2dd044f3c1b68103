// pictol started once from the run tree under Xvfb with a HOME of the
// test's own, on an indexed PNG of six colours made here, walked as a user
// does with xdotool: the palette page shows the picture's colours in
// numbered cells at a pitch of 28; a right click, a middle click and a
// Ctrl+click on cells change the canvas as they should (copy, exchange,
// renumber without a visible change); the add button appends a cell.
// Image > Repeat... by Alt+D shows the layer 3 across and 2 down in brick
// "1/2", and with "Make a new image" the canvas holds one layer of the
// whole repeat. A double click on the colour button opens the colour
// chooser, whose basic colour reaches the panel's foreground colour.
// Ctrl+N, the changes discarded, OK: a white 1200 x 800 canvas. Closing
// the window as a window manager does ends the walk.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pictol_shot.h"
#include "pictol_xdo.h"

using namespace std::chrono_literals;

namespace {

using pictolwalk::click;
using pictolwalk::kSample;
using pictolwalk::kSix;
using pictolwalk::loadIcon;
using pictolwalk::makeIndexedPicture;
using pictolwalk::sendDeleteWindow;
using pictolwalk::Shot;
using pictolwalk::waitForWindow;
using pictolwalk::xdo;

class PictolPalette : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtest::useOwnDisplay()) GTEST_SKIP() << "no X server";
        for (const char *tool : {"xdotool", "import", "convert"})
            if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
        if (const char *t = getenv("TMPDIR")) savedTmp = t;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
    }

    void TearDown() override
    {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // Closes the window as a window manager does; the program ends with 0
    // and prints no "missing icon" line.
    void closeAndCheck(qtest::Program &p, const std::string &window)
    {
        sendDeleteWindow(window);
        EXPECT_EQ(p.wait(15000), 0);
        EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
    }

    std::string savedTmp;
    qtest::TempDir tmp;
    qtest::TempDir files;
    std::string pictol = qtest::runDir() + "/bin/pictol";
};

}  // namespace

TEST_F(PictolPalette, PalettePageRepeatChooserAndNew)
{
    const std::string indexed = files.file("six colours.png");
    ASSERT_TRUE(makeIndexedPicture(indexed));
    qtest::Program p;
    p.start({pictol, indexed});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    // the picture on the canvas: its top band gives its place
    std::vector<std::pair<int, int>> cells(6, {-1, -1});
    int panel = 0, ox = -1, oy = -1;
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
        panel = s.r.width - 193;
        const auto band = s.blocks(kSix[1], 0, panel);
        if (band.empty()) continue;
        ox = band.front().first, oy = band.front().second;
        bool all = true;
        for (int i = 0; i < 6; ++i) {
            const auto b = s.blocks(kSix[i], panel, s.r.width);
            if (b.empty()) all = false;
            else cells[i] = b.back();  // the lowest: the grid lies under the colour button
        }
        if (all) break;
    }
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_palette_loaded.ppm"});
    ASSERT_GE(ox, 0) << "the picture is not on the canvas";
    // the cells in palette order, at a pitch of 28 in one row
    std::vector<int> order(6);
    for (int i = 0; i < 6; ++i) {
        ASSERT_GE(cells[i].first, 0) << "no cell of colour " << i;
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return cells[a] < cells[b]; });
    for (int k = 1; k < 6; ++k) {
        EXPECT_EQ(cells[order[k]].first - cells[order[k - 1]].first, 28) << "pitch";
        EXPECT_EQ(cells[order[k]].second, cells[order[0]].second);
    }
    // the numbers: white on the dark cells
    const int white[3] = {255, 255, 255};
    const auto cellAt = [&](int k) { return cells[order[k]]; };
    const int darkest = order[3] == 0 ? order[4] : order[3];
    EXPECT_GT(s.count(white, cells[darkest].first, cells[darkest].second, cells[darkest].first + 24,
                      cells[darkest].second + 24), 0);
    const auto canvasColour = [&](int colour) { return s.at(ox + kSample[colour][0], oy + kSample[colour][1]); };
    const auto same = [](std::array<int, 3> a, const int c[3]) { return a[0] == c[0] && a[1] == c[1] && a[2] == c[2]; };

    // a left click on entry 2, a right click on entry 5: entry 5 takes entry 2's colour on the canvas
    const int c2 = order[2], c5 = order[5], c3 = order[3], c4 = order[4];
    click(window, cellAt(2).first + 3, cellAt(2).second + 3);
    click(window, cellAt(5).first + 3, cellAt(5).second + 3, "3");
    ASSERT_TRUE(s.take(window, shotFile));
    EXPECT_TRUE(same(canvasColour(c5), kSix[c2])) << "right click";
    EXPECT_EQ(s.count(kSix[c5], 0, 0, panel, s.r.height), 0);
    // a middle click on entry 3 while 5 is selected: the two exchange colours
    click(window, cellAt(3).first + 3, cellAt(3).second + 3, "2");
    ASSERT_TRUE(s.take(window, shotFile));
    EXPECT_TRUE(same(canvasColour(c3), kSix[c2])) << "middle click";
    EXPECT_TRUE(same(canvasColour(c5), kSix[c3]));
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_palette_edited.ppm"});
    // a Ctrl+click on entry 4 while 3 is selected: the entries change places, the canvas stays
    const Shot before = s;
    xdo({"mousemove", "--window", window, std::to_string(cellAt(4).first + 3), std::to_string(cellAt(4).second + 3)});
    xdo({"keydown", "ctrl"});
    xdo({"click", "1"});
    xdo({"keyup", "ctrl"});
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(s.take(window, shotFile));
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) changed += s.at(ox + x, oy + y) != before.at(ox + x, oy + y);
    EXPECT_EQ(changed, 0) << "Ctrl+click leaves the canvas";
    EXPECT_TRUE(s.is(cellAt(4).first, cellAt(4).second, kSix[c2])) << "entry 4 holds entry 3's colour";
    EXPECT_TRUE(s.is(cellAt(3).first, cellAt(3).second, kSix[c4]));
    // the add button appends a cell
    qtest::Raster icon;
    ASSERT_TRUE(loadIcon("list-add", files.file("add.pam"), icon));
    const auto add = s.find(icon);
    ASSERT_GE(add.first, 0) << "no add button";
    const int grey[3] = {128, 128, 128};
    const int greyBefore = s.count(grey, panel, 0, s.r.width, s.r.height);
    click(window, add.first + 8, add.second + 8);
    ASSERT_TRUE(s.take(window, shotFile));
    EXPECT_LT(s.count(grey, panel, 0, s.r.width, s.r.height), greyBefore - 400) << "a new cell";

    // Alt+D: 3 across, 2 down, brick "1/2", OK: the layer tiled on the canvas
    Shot unit = s;
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+d"});
    const std::string repeat = waitForWindow("^Repeat$", 8s);
    ASSERT_FALSE(repeat.empty()) << "no repeat dialog";
    // without a window manager the dialog lies over the canvas: moved aside
    // (it stays open after OK) and given the keyboard
    xdo({"windowmove", "--sync", repeat, "750", "520"});
    std::this_thread::sleep_for(400ms);
    xdo({"windowfocus", "--sync", repeat});
    std::this_thread::sleep_for(200ms);
    xdo({"type", "--delay", "40", "3"});
    xdo({"key", "Tab"});
    xdo({"type", "--delay", "40", "2"});
    Shot dlg;
    ASSERT_TRUE(dlg.take(repeat, files.file("repeat.ppm")));
    qtest::run({"cp", files.file("repeat.ppm"), qtest::buildDir() + "/pictol_repeat_dialog.ppm"});
    ASSERT_TRUE(loadIcon("repeat-brick", files.file("brick.pam"), icon));
    const auto brick = dlg.find(icon);
    ASSERT_GE(brick.first, 0) << "no brick button";
    click(repeat, brick.first + 8, brick.second + 8);
    xdo({"key", "Tab", "Down"});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "Return"});
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(s.take(window, shotFile));
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_repeat_tiled.ppm"});
    const auto tiledAs = [&](const Shot &shot) {
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const auto u = unit.at(ox + x, oy + y);
                wrong += shot.at(ox + 60 + x, oy + y) != u;
                wrong += shot.at(ox + 120 + x, oy + y) != u;
                if (x < 30) wrong += shot.at(ox + 30 + x, oy + 40 + y) != u;      // the second row shifted by 30
                else wrong += shot.at(ox + x - 30, oy + 40 + y) != u;             // its wrapped piece
            }
        return wrong;
    };
    EXPECT_EQ(tiledAs(s), 0) << "3 x 2 in brick 1/2";
    // with "cbNewImage": one layer of the whole repeat, the dialog closes
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+d"});
    std::this_thread::sleep_for(800ms);
    xdo({"windowfocus", "--sync", repeat});
    std::this_thread::sleep_for(200ms);
    xdo({"key", "Tab", "Tab", "space"});
    std::this_thread::sleep_for(200ms);
    xdo({"key", "Return"});
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Repeat$"}).empty()) << "the dialog closed";
    ASSERT_TRUE(s.take(window, shotFile));
    EXPECT_EQ(tiledAs(s), 0) << "the baked layer";

    // a double click on the colour button opens the chooser; a basic colour reaches the panel
    click(window, cellAt(0).first + 3, cellAt(0).second + 3);
    ASSERT_TRUE(s.take(window, shotFile));
    const auto fg = s.blocks(kSix[order[0]], panel, s.r.width);
    ASSERT_GE(fg.size(), 2u);
    xdo({"mousemove", "--window", window, std::to_string(fg.front().first + 4), std::to_string(fg.front().second + 4),
         "click", "--repeat", "2", "--delay", "80", "1"});
    const std::string chooser = waitForWindow("^Colours$", 8s);
    ASSERT_FALSE(chooser.empty()) << "no colour chooser";
    std::this_thread::sleep_for(500ms);
    Shot ch;
    ASSERT_TRUE(ch.take(chooser, files.file("chooser.ppm")));
    qtest::run({"cp", files.file("chooser.ppm"), qtest::buildDir() + "/pictol_colour_chooser.ppm"});
    const int blue[3] = {0, 0, 255};
    const auto wells = ch.blocks(blue, 0, ch.r.width);
    ASSERT_FALSE(wells.empty()) << "no basic colour well";
    click(chooser, wells.front().first + 3, wells.front().second + 3);
    // OK closes the chooser (without a window manager it lies over the panel)
    xdo({"windowfocus", "--sync", chooser});
    xdo({"key", "Return"});
    for (int i = 0; i < 80 && !xdo({"search", "--onlyvisible", "--name", "^Colours$"}).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(s.take(window, shotFile));
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_colour_taken.ppm"});
    const auto panelBlue = s.blocks(blue, panel, s.r.width);
    EXPECT_FALSE(panelBlue.empty()) << "the foreground colour";
    EXPECT_TRUE(!panelBlue.empty() && panelBlue.front().second < cellAt(0).second) << "in the colour button";

    // Ctrl+N, the changes discarded, OK: a white 1200 x 800 picture
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+n"});
    const std::string warning = waitForWindow("^Warning$", 6s);
    ASSERT_FALSE(warning.empty()) << "no question about the changes";
    std::this_thread::sleep_for(300ms);
    xdo({"key", "Tab", "space"});
    const std::string newFile = waitForWindow("^New$", 8s);
    ASSERT_FALSE(newFile.empty()) << "no new-file dialog";
    std::this_thread::sleep_for(400ms);
    Shot nf;
    ASSERT_TRUE(nf.take(newFile, files.file("new.ppm")));
    qtest::run({"cp", files.file("new.ppm"), qtest::buildDir() + "/pictol_new_file.ppm"});
    xdo({"key", "Return"});
    std::this_thread::sleep_for(1200ms);
    ASSERT_TRUE(s.take(window, shotFile));
    qtest::run({"cp", shotFile, qtest::buildDir() + "/pictol_new_white.ppm"});
    EXPECT_EQ(s.count(kSix[c2], 0, 0, panel, s.r.height), 0) << "the old picture is gone";
    EXPECT_GT(s.count(white, 0, 0, panel, s.r.height), (panel - 40) * (s.r.height - 60) * 9 / 10) << "white canvas";
    closeAndCheck(p, window);
}
