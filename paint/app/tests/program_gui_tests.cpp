// pictol itself, started from the run tree under Xvfb with a HOME of the
// test's own: a PNG made here is opened through the File menu with real
// input (xdotool) and found pixel for pixel on the canvas in a screenshot;
// the same with the file on the command line; closing the window as a
// window manager does ends the program cleanly. On a picture larger than
// the canvas: the tool bar's current tool, arrow-key scrolling, panning
// with the middle button and a click on a tool button. The zoom buttons
// (the picture at zoom 2 block for block and back) and the text tool's
// button showing its font panel. The drawing tools picked on the tool bar
// and used with the mouse on the canvas: brush, straight line (free and in
// straight mode), polyline (outline and filled), rectangle, circle and the
// measure tool's marks, the layer's pixels compared with a picture the test
// computes. Multiply X 2 and repeat-last by their keys
// (every column twice, then four times) and the exact repeat by its key (the
// selection outline around the first of two copies); the colour list by its
// key (a layer three rows high over the picture). The Edit keys: select
// all and cut leave the picture's place white, paste brings it back at the
// centre of the visible part, the key 3 zooms, F5 and F6 switch the side
// pages and two undos give back the picture.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

// Qt before Xlib, whose macros clash with Qt's names
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "pictol_shot.h"
#include "pictol_xdo.h"

using namespace std::chrono_literals;

namespace {

using pictolwalk::click;
using pictolwalk::convertOnce;
using pictolwalk::keepCopy;
using pictolwalk::kSample;
using pictolwalk::kSix;
using pictolwalk::loadIcon;
using pictolwalk::makeIndexedPicture;
using pictolwalk::sendDeleteWindow;
using pictolwalk::Shot;
using pictolwalk::sixIndex;
using pictolwalk::waitForGone;
using pictolwalk::waitForWindow;
using pictolwalk::windows;
using pictolwalk::writeIndexedPng;
using pictolwalk::XdoChain;
using pictolwalk::xdo;

constexpr int kW = 60, kH = 40;

void pattern(int x, int y, int rgb[3])
{
    rgb[0] = 10 + x * 3;
    rgb[1] = 20 + y * 4;
    rgb[2] = 200 - (x * 7 + y * 5) % 150;
}

// The test picture as PNG (written as PPM, converted by ImageMagick): the
// pattern alone, or on a plain ground of w x h at (px, py).
bool makePicture(const std::string &png, int w = kW, int h = kH, int px = 0, int py = 0)
{
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c[3] = {235, 225, 215};
            if (x >= px && x < px + kW && y >= py && y < py + kH) pattern(x - px, y - py, c);
            for (int k = 0; k < 3; ++k) ppm.push_back(char(c[k]));
        }
    const std::string tmp = png + ".ppm";
    return qtest::writeFile(tmp, ppm) && convertOnce({tmp}, "", png);
}

// Where the picture lies in a screenshot of the window, each pixel a
// zoom x zoom block, or (-1, -1).
std::pair<int, int> findPicture(const std::string &window, const std::string &shot, int zoom = 1)
{
    if (!qtest::saveWindow(window, "ppm:" + shot)) return {-1, -1};
    qtest::Raster r;
    if (!qtest::parsePnm(qtest::readFile(shot), r) || r.channels != 3) return {-1, -1};
    auto at = [&](int x, int y, int k) { return int(r.samples[(size_t(y) * r.width + x) * 3 + k]); };
    for (int sy = 0; sy + kH * zoom <= r.height; ++sy)
        for (int sx = 0; sx + kW * zoom <= r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < kH * zoom && match; ++y)
                for (int x = 0; x < kW * zoom && match; ++x) {
                    int c[3];
                    pattern(x / zoom, y / zoom, c);
                    match = at(sx + x, sy + y, 0) == c[0] && at(sx + x, sy + y, 1) == c[1] &&
                            at(sx + x, sy + y, 2) == c[2];
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

// The box of the pixels of exactly this colour in a screenshot of the
// window (null when none).
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool null() const { return x1 < 0; }
};
Box findColour(const std::string &window, const std::string &shot, int r, int g, int b, bool canvasOnly = false)
{
    Box box;
    if (!qtest::saveWindow(window, "ppm:" + shot)) return box;
    qtest::Raster ras;
    if (!qtest::parsePnm(qtest::readFile(shot), ras) || ras.channels != 3) return box;
    // the canvas: left of the side panels, which show the palette's colours
    const int width = canvasOnly ? ras.width * 3 / 4 : ras.width;
    for (int y = 0; y < ras.height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * ras.width + x) * 3;
            if (ras.samples[i] == r && ras.samples[i + 1] == g && ras.samples[i + 2] == b) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

// The tool bar's buttons by their index, found from the current tool's
// button (the brush, drawn in 210, 200, 10 at start): rows of five, the
// brush the last of the third row.
struct ToolBar {
    std::string window;
    Box current;
    std::chrono::milliseconds pause{400};
    void press(int i, bool twice = false) const
    {
        const int bw = current.x1 - current.x0 + 1, bh = current.y1 - current.y0 + 1;
        const int x = (current.x0 + current.x1) / 2 + (i % 5 - 4) * (bw + 4);
        const int y = (current.y0 + current.y1) / 2 + (i / 5 - 2) * (bh + 6);
        std::vector<std::string> args{"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click"};
        if (twice) args.insert(args.end(), {"--repeat", "2", "--delay", "90"});
        args.push_back("1");
        xdo(args);
        std::this_thread::sleep_for(pause);
    }
};

// The pointer on the canvas at zoom 1, in picture pixels from the
// picture's corner (ox, oy) in the window.
struct CanvasPointer {
    std::string window;
    int ox = 0, oy = 0;
    std::chrono::milliseconds afterClick{150};
    void to(int x, int y) const
    {
        xdo({"mousemove", "--window", window, std::to_string(ox + x), std::to_string(oy + y)});
        std::this_thread::sleep_for(80ms);
    }
    // One xdotool for the move and the click.
    void click(int x, int y, int b = 1) const
    {
        XdoChain().move(window, ox + x, oy + y).pause(80ms).then({"click", std::to_string(b)}).run();
        std::this_thread::sleep_for(afterClick);
    }
    // A press, four steps of motion and the release (one xdotool).
    void drag(int x1, int y1, int x2, int y2, int b = 1) const
    {
        XdoChain chain;
        chain.move(window, ox + x1, oy + y1).pause(80ms).then({"mousedown", std::to_string(b)}).pause(80ms);
        for (int k = 1; k <= 4; ++k)
            chain.move(window, ox + x1 + (x2 - x1) * k / 4, oy + y1 + (y2 - y1) * k / 4).pause(80ms);
        chain.then({"mouseup", std::to_string(b)}).run();
        std::this_thread::sleep_for(300ms);
    }
};

// Where the pattern lies now, waiting until it is (-1, -1 when never).
std::pair<int, int> waitForPicture(const std::string &window, const std::string &shot,
                                   std::pair<int, int> notAt = {-2, -2}, int zoom = 1)
{
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120; ++i) {
        at = findPicture(window, shot, zoom);
        if (at.first >= 0 && at != notAt) return at;
        std::this_thread::sleep_for(200ms);
    }
    return at;
}

class Pictol : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtest::useOwnDisplay()) GTEST_SKIP() << "no X server";
        for (const char *tool : {"xdotool", "import", "convert"})
            if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
        if (const char *t = getenv("TMPDIR")) savedTmp = t;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_TRUE(makePicture(picture));
    }

    void TearDown() override
    {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // Closes the window as a window manager does; the program ends with 0,
    // prints no "missing icon" line and leaves nothing in the temp folder.
    // afterClose answers what the window asks on closing.
    void closeAndCheck(qtest::Program &p, const std::string &window, const std::function<void()> &afterClose = {})
    {
        sendDeleteWindow(window);
        if (afterClose) afterClose();
        EXPECT_EQ(p.wait(15000), 0);
        EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
        std::vector<std::string> left;
        // the brush folder stays for the next run of the same user
        for (const auto &e : std::filesystem::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("pictol", 0) == 0 &&
                e.path().filename().string().rfind("pictolBrushes_", 0) != 0)
                left.push_back(e.path().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }

    std::string savedTmp;
    qtest::TempDir tmp;
    qtest::TempDir files;
    std::string picture = files.file("woven picture.png");
    std::string pictol = qtest::runDir() + "/bin/pictol";
};

TEST_F(Pictol, OpenThroughTheFileMenu)
{
    qtest::Program p;
    p.start({pictol});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::this_thread::sleep_for(700ms);
    // a click on the File menu, then on its second entry, Open; on a loaded
    // machine the menu can be late to show, so the pair is tried again after
    // Escape has closed whatever was posted
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
        if (attempt > 0) xdo({"key", "Escape"});
        xdo({"mousemove", "--window", window, "14", "10", "click", "1"});
        std::this_thread::sleep_for(attempt == 0 ? 400ms : 1500ms);
        xdo({"mousemove", "--window", window, "60", "62", "click", "1"});
        dialog = waitForWindow("^Open$", 8s);
    }
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    std::this_thread::sleep_for(500ms);
    xdo({"type", "--delay", "15", picture});
    xdo({"key", "Return"});
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        at = findPicture(window, files.file("shot.ppm"));
    }
    EXPECT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    keepCopy(files.file("shot.ppm"), qtest::buildDir() + "/pictol_open_dialog.ppm");
    closeAndCheck(p, window);
}

TEST_F(Pictol, OpenFromTheCommandLine)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        at = findPicture(window, files.file("shot.ppm"));
    }
    EXPECT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    closeAndCheck(p, window);
}

// A picture of 8000 x 6000 pixels in 200 colours opened under a memory
// limit of 500 MB that leaves no room for further threads: the canvas shows
// the picture and the window closes when asked (it used to stay black,
// waiting for drawing threads that could not start).
TEST_F(Pictol, ALargePictureDrawsUnderAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    if (!qtest::haveTool("prlimit")) GTEST_SKIP() << "no prlimit";
    const std::string big = files.file("big8k.png");
    {
        QImage img(8000, 6000, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 200; ++i) colours.append(qRgb(250 - i / 2, 120 + i / 3, 30 + i));
        img.setColorTable(colours);
        for (int y = 0; y < img.height(); ++y) {
            uchar *row = img.scanLine(y);
            for (int x = 0; x < img.width(); ++x) row[x] = uchar((x / 40 + y / 40) % 200);
        }
        ASSERT_TRUE(img.save(QString::fromStdString(big), "PNG", 80));
    }
    qtest::Program p;
    p.start({"prlimit", "--as=500000000", pictol, big});
    const std::string window = waitForWindow("^Pictolume", std::chrono::seconds(60));
    ASSERT_FALSE(window.empty()) << p.err();
    // Colour 0 of the picture's first block on the canvas.
    Box box;
    for (int i = 0; i < 300 && box.null(); ++i) {
        std::this_thread::sleep_for(200ms);
        box = findColour(window, files.file("shot.ppm"), 250, 120, 30, true);
    }
    EXPECT_FALSE(box.null()) << "the canvas does not show the picture\n" << p.err();
    EXPECT_EQ(p.err().find("Thread creation error"), std::string::npos) << p.err();
    closeAndCheck(p, window);
}

TEST_F(Pictol, ToolBarScrollingAndPanning)
{
    ASSERT_TRUE(makePicture(picture, 1200, 1100, 150, 120));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shot = files.file("shot.ppm");
    const std::pair<int, int> start = waitForPicture(window, shot);
    ASSERT_GE(start.first, 0) << "the picture is not on the canvas";
    // the document is open: the brush tool is current, its button checked
    const Box brush = findColour(window, shot, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "--delay", "60", "Right", "Right", "Right", "Down", "Down"});
    const std::pair<int, int> scrolled = waitForPicture(window, shot, start);
    EXPECT_EQ(scrolled.first, start.first - 60);
    EXPECT_EQ(scrolled.second, start.second - 40);
    keepCopy(shot, qtest::buildDir() + "/pictol_tools_scrolled.ppm");
    // a drag with the middle button takes the picture along
    const int vx = start.first + 200, vy = start.second + 200;
    XdoChain drag;
    drag.move(window, vx, vy).then({"mousedown", "2"}).pause(100ms);
    for (int step = 1; step <= 5; ++step) drag.move(window, vx - 10 * step, vy - 6 * step).pause(60ms);
    drag.then({"mouseup", "2"}).run();
    const std::pair<int, int> panned = waitForPicture(window, shot, scrolled);
    EXPECT_EQ(panned.first, scrolled.first - 50);
    EXPECT_EQ(panned.second, scrolled.second - 30);
    // the buttons stand in rows of five: the rectangle tool (12) is two
    // to the left of the brush (14); a click makes it current
    const int bw = brush.x1 - brush.x0 + 1;
    ASSERT_GT(bw, 10);
    const int rx = (brush.x0 + brush.x1) / 2 - 2 * (bw + 2), ry = (brush.y0 + brush.y1) / 2;
    xdo({"mousemove", "--window", window, std::to_string(rx), std::to_string(ry), "click", "1"});
    Box rect;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(200ms);
        rect = findColour(window, shot, 210, 200, 10);
        if (!rect.null() && rect.x1 < brush.x0) break;
    }
    keepCopy(shot, qtest::buildDir() + "/pictol_tools_rectangle.ppm");
    ASSERT_FALSE(rect.null());
    EXPECT_TRUE(rect.x0 <= rx && rx <= rect.x1 && rect.y0 <= ry && ry <= rect.y1) << "the rectangle tool's button";
    EXPECT_LT(rect.x1, brush.x0) << "the brush's button is no longer current";
    EXPECT_NEAR(rect.y0 + rect.y1, brush.y0 + brush.y1, 4) << "in the brush's row";
    closeAndCheck(p, window);
}

TEST_F(Pictol, ZoomButtonsAndTextTool)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shot = files.file("shot.ppm");
    const std::pair<int, int> start = waitForPicture(window, shot);
    ASSERT_GE(start.first, 0) << "the picture is not on the canvas at zoom 1";
    const Box brush = findColour(window, shot, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    // the buttons stand in rows of five: zoom in (30) and zoom out (31)
    // begin the seventh row, four rows below the brush (14) and four and
    // three columns to its left; a checked button's colour leaves 2 pixels
    // to each side and 3 above and below within its cell
    const int bw = brush.x1 - brush.x0 + 1, bh = brush.y1 - brush.y0 + 1;
    ASSERT_GT(bw, 10);
    const int cx = (brush.x0 + brush.x1) / 2, cy = (brush.y0 + brush.y1) / 2 + 4 * (bh + 6);
    auto click = [&](int column) {
        xdo({"mousemove", "--window", window, std::to_string(cx - (4 - column) * (bw + 4)), std::to_string(cy),
             "click", "1"});
    };
    click(0);
    const std::pair<int, int> twice = waitForPicture(window, shot, {-2, -2}, 2);
    keepCopy(shot, qtest::buildDir() + "/pictol_zoom_in.ppm");
    EXPECT_GE(twice.first, 0) << "the picture is not on the canvas at zoom 2";
    EXPECT_EQ(findPicture(window, shot).first, -1) << "still at zoom 1";
    // the tool bar repaints after the view: a loaded machine may show it late
    auto currentButton = [&] {
        Box b;
        for (int i = 0; i < 15; ++i) {
            b = findColour(window, shot, 210, 200, 10);
            if (b.x0 == brush.x0 && b.y1 == brush.y1) break;
            std::this_thread::sleep_for(200ms);
        }
        return b;
    };
    Box current = currentButton();
    EXPECT_EQ(current.x0, brush.x0) << "the brush's button stays checked";
    EXPECT_EQ(current.y1, brush.y1);
    click(1);
    const std::pair<int, int> back = waitForPicture(window, shot);
    keepCopy(shot, qtest::buildDir() + "/pictol_zoom_out.ppm");
    EXPECT_GE(back.first, 0) << "the picture is not back at zoom 1";
    current = currentButton();
    EXPECT_EQ(current.x0, brush.x0) << "the brush's button stays checked";
    EXPECT_EQ(current.y1, brush.y1);
    // the text tool (24), two rows below the brush, shows its font panel
    const int ty = (brush.y0 + brush.y1) / 2 + 2 * (bh + 6);
    xdo({"mousemove", "--window", window, std::to_string(cx), std::to_string(ty), "click", "1"});
    const std::string panel = waitForWindow("^Text$", 10s);
    EXPECT_FALSE(panel.empty()) << "no font panel";
    xdo({"windowactivate", "--sync", window});
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(200ms);
        current = findColour(window, shot, 210, 200, 10);
        if (!current.null() && current.y0 > brush.y1) break;
    }
    EXPECT_TRUE(current.x0 <= cx && cx <= current.x1 && current.y0 <= ty && ty <= current.y1)
        << "the text tool's button is checked";
    closeAndCheck(p, window);
}

// The pixels of a screenshot that differ from `ground` inside the w x h
// picture whose origin lies at (ox, oy), outside the pattern at (px, py).
std::set<std::pair<int, int>> changedPixels(const qtest::Raster &r, int ox, int oy, int w, int h, int px, int py,
                                             const int ground[3])
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= px && y >= py) continue;
            const size_t i = (size_t(oy + y) * r.width + size_t(ox + x)) * 3;
            if (r.samples[i] != ground[0] || r.samples[i + 1] != ground[1] || r.samples[i + 2] != ground[2])
                out.insert({x, y});
        }
    return out;
}

// The pixels a figure drawn with a 1-pixel pen (and optionally filled)
// covers, as the paint program's raster painter draws them.
std::set<std::pair<int, int>> painted(int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage img(w, h, QImage::Format_MonoLSB);
    img.setColorCount(2);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    {
        QPainter p(&img);
        p.setPen(QPen(Qt::color1, 1));
        draw(p);
    }
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img.pixelIndex(x, y) == 1) out.insert({x, y});
    return out;
}

TEST_F(Pictol, DrawingTools)
{
    // a plain ground of 100 x 70 with the pattern at (40, 30) to find it
    constexpr int W = 100, H = 70, PX = 40, PY = 30;
    const int ground[3] = {235, 225, 215};
    ASSERT_TRUE(makePicture(picture, W, H, PX, PY));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shot = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shot);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    const int ox = at.first - PX, oy = at.second - PY;
    // the brush (14) is current; the buttons stand in rows of five
    const Box brush = findColour(window, shot, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    ASSERT_GT(brush.x1 - brush.x0, 9);
    const ToolBar bar{window, brush};
    const CanvasPointer pointer{window, ox, oy, 120ms};
    std::set<std::pair<int, int>> want;
    auto line = [&](int x1, int y1, int x2, int y2) {  // horizontal, vertical or 45 degrees
        const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int k = 0; k <= n; ++k)
            want.insert({x1 + (x2 > x1 ? k : x2 < x1 ? -k : 0), y1 + (y2 > y1 ? k : y2 < y1 ? -k : 0)});
    };

    // the brush: a click gives one dot, a drag a stroke of pen width 1
    pointer.click(5, 5);
    pointer.drag(3, 22, 15, 22);
    want.insert({5, 5});
    line(3, 22, 15, 22);
    // the straight line (5), then in straight mode (a double click on its
    // button): towards (32, 15) from (24, 8) it snaps to the diagonal
    bar.press(5);
    pointer.drag(24, 3, 36, 3);
    line(24, 3, 36, 3);
    bar.press(5, true);
    pointer.drag(24, 8, 32, 15);
    const auto diagonal = painted(W, H, [](QPainter &q) {  // flat caps in straight mode
        q.setPen(QPen(Qt::color1, 1, Qt::SolidLine, Qt::FlatCap));
        q.drawLine(24, 8, 31, 15);
    });
    want.insert(diagonal.begin(), diagonal.end());
    // the polyline (6): three left clicks and a right click commit two
    // segments and leave no rubber segment
    bar.press(6);
    pointer.click(45, 3);
    pointer.to(60, 3);
    pointer.click(60, 3);
    pointer.to(60, 12);
    pointer.click(60, 12);
    pointer.to(50, 12);
    pointer.click(50, 12, 3);
    line(45, 3, 60, 3);
    line(60, 3, 60, 12);
    // the rectangle (12) from (10, 10) to (20, 15)
    bar.press(12);
    pointer.drag(10, 10, 20, 15);
    for (int x = 10; x <= 20; ++x) want.insert({x, 10}), want.insert({x, 15});
    for (int y = 10; y <= 15; ++y) want.insert({10, y}), want.insert({20, y});
    // the circle (10) in the square of (70, 4) and (80, 14)
    bar.press(10);
    pointer.drag(70, 4, 80, 14);
    const auto circle = painted(W, H, [](QPainter &q) { q.drawEllipse(QRect(70, 4, 10, 10)); });
    want.insert(circle.begin(), circle.end());
    // a double click on the circle's button fills the shapes and the
    // polyline: three clicks and a right click fill their triangle
    bar.press(10, true);
    bar.press(6);
    pointer.click(42, 16);
    pointer.to(54, 16);
    pointer.click(54, 16);
    pointer.to(42, 28);
    pointer.click(42, 28);
    pointer.to(50, 26);
    pointer.click(50, 26, 3);
    const auto triangle = painted(W, H, [](QPainter &q) {
        q.setBrush(QBrush(Qt::color1));
        q.drawPolygon(QPolygon({QPoint(42, 16), QPoint(54, 16), QPoint(42, 28)}), Qt::OddEvenFill);
    });
    want.insert(triangle.begin(), triangle.end());
    pointer.to(95, 5);  // the pointer away from the drawing

    // the canvas repaints after the last event; a loaded machine shows the
    // drawing late, so the screenshot is taken again until it settles
    qtest::Raster r;
    std::set<std::pair<int, int>> got;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(qtest::saveWindow(window, "ppm:" + shot));
        r = qtest::Raster();
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(shot), r));
        ASSERT_EQ(r.channels, 3);
        got = changedPixels(r, ox, oy, W, H, PX, PY, ground);
        if (got == want) break;
    }
    keepCopy(shot, qtest::buildDir() + "/pictol_drawing_tools.ppm");
    std::string missing, extra;
    for (const auto &q : want)
        if (!got.count(q)) missing += " " + std::to_string(q.first) + "," + std::to_string(q.second);
    for (const auto &q : got)
        if (!want.count(q)) extra += " " + std::to_string(q.first) + "," + std::to_string(q.second);
    EXPECT_TRUE(missing.empty()) << "missing:" << missing;
    EXPECT_TRUE(extra.empty()) << "extra:" << extra;
    // every drawn pixel in the one foreground colour
    std::set<std::vector<int>> colours;
    for (const auto &q : got) {
        const size_t i = (size_t(oy + q.second) * r.width + size_t(ox + q.first)) * 3;
        colours.insert({r.samples[i], r.samples[i + 1], r.samples[i + 2]});
    }
    EXPECT_EQ(colours.size(), 1u);

    // the measure tool (28) marks its segment on the view in olive
    bar.press(28);
    pointer.drag(15, 40, 35, 40);
    Box marks;
    for (int i = 0; i < 80 && marks.null(); ++i) {  // a loaded machine paints late
        std::this_thread::sleep_for(150ms);
        marks = findColour(window, shot, 128, 128, 0);
    }
    keepCopy(shot, qtest::buildDir() + "/pictol_measure.ppm");
    ASSERT_FALSE(marks.null()) << "no measure marks";
    EXPECT_NEAR(marks.x0, ox + 15 - 10, 2);
    EXPECT_NEAR(marks.x1, ox + 35 + 10, 2);
    EXPECT_NEAR(marks.y0, oy + 40 - 10, 2);
    EXPECT_NEAR(marks.y1, oy + 40 + 10, 2);
    // the picture changed: closing asks whether to save it; No (the
    // second button) ends the program without saving
    closeAndCheck(p, window, [&] {
        const std::string box = waitForWindow("^Warning$", 10s);
        ASSERT_FALSE(box.empty()) << "no question on closing a changed picture";
        std::this_thread::sleep_for(500ms);
        xdo({"windowfocus", "--sync", box});
        xdo({"key", "--delay", "100", "Tab", "space"});
    });
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

}  // namespace

namespace {

// Closes a window whose picture changed: the question on closing is
// answered with its second button, which leaves the picture unsaved.
void closeDiscarding(qtest::Program &p, const std::string &window)
{
    sendDeleteWindow(window);
    std::string box;
    for (int i = 0; i < 50 && box.empty(); ++i) {
        std::this_thread::sleep_for(200ms);
        std::istringstream ids(xdo({"search", "--onlyvisible", "--name", "."}));
        for (std::string id; std::getline(ids, id);)
            if (id != window && !id.empty()) box = id;
    }
    ASSERT_FALSE(box.empty()) << "no question on closing";
    xdo({"windowactivate", "--sync", box});
    xdo({"windowfocus", "--sync", box});
    xdo({"key", "--delay", "100", "Tab", "space"});
    EXPECT_EQ(p.wait(15000), 0);
}

// Where the picture lies with every column repeated `times` times, or
// (-1, -1).
std::pair<int, int> findColumnsRepeated(const std::string &window, const std::string &shot, int times)
{
    if (!qtest::saveWindow(window, "ppm:" + shot)) return {-1, -1};
    qtest::Raster r;
    if (!qtest::parsePnm(qtest::readFile(shot), r) || r.channels != 3) return {-1, -1};
    auto at = [&](int x, int y, int k) { return int(r.samples[(size_t(y) * r.width + x) * 3 + k]); };
    for (int sy = 0; sy + kH <= r.height; ++sy)
        for (int sx = 0; sx + kW * times <= r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < kH && match; ++y)
                for (int x = 0; x < kW * times && match; ++x) {
                    int c[3];
                    pattern(x / times, y, c);
                    match = at(sx + x, sy + y, 0) == c[0] && at(sx + x, sy + y, 1) == c[1] &&
                            at(sx + x, sy + y, 2) == c[2];
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

}  // namespace

// Multiply X 2 by its key doubles every column; repeat-last by its key
// doubles them again.
TEST_F(Pictol, MultiplyAndRepeatLastByKey)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    ASSERT_GE(waitForPicture(window, files.file("shot.ppm")).first, 0);
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    for (int times : {2, 4}) {
        xdo({"key", times == 2 ? "ctrl+2" : "ctrl+f"});
        std::pair<int, int> at{-1, -1};
        for (int i = 0; i < 30 && at.first < 0; ++i) {
            std::this_thread::sleep_for(200ms);
            at = findColumnsRepeated(window, files.file("shot.ppm"), times);
        }
        EXPECT_GE(at.first, 0) << "columns not repeated " << times << " times";
    }
    keepCopy(files.file("shot.ppm"), qtest::buildDir() + "/pictol_multiply.ppm");
    closeDiscarding(p, window);
}

// The exact repeat by its key on a picture that holds its motif twice side
// by side: the floating selection's outline shows around the first copy,
// the second stays as it was.
// A stop signal with unsaved changes: the program ends at once, the picture's
// file is as it was, and the next start says that the last session ended
// with unsaved work (it used to end without a word).
TEST_F(Pictol, AStopSignalWithUnsavedWorkIsSaidAtTheNextStart)
{
    const std::vector<uint8_t> before = qtest::readFile(picture);
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    ASSERT_GE(waitForPicture(window, files.file("shot.ppm")).first, 0);
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+2"});
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 100 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        at = findColumnsRepeated(window, files.file("shot.ppm"), 2);
    }
    ASSERT_GE(at.first, 0) << "no change made";
    ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    EXPECT_EQ(p.wait(15000), 128 + SIGTERM) << p.err();
    EXPECT_EQ(qtest::readFile(picture), before) << "the file is as it was";
    // The next start, in the same home, says it in a box of its own.
    qtest::Program again;
    again.start({"/usr/bin/env", "HOME=" + p.home.path(), pictol});
    const std::string next = waitForWindow("^Pictolume");
    ASSERT_FALSE(next.empty()) << again.err();
    std::string box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
        std::this_thread::sleep_for(200ms);
        std::istringstream ids(xdo({"search", "--onlyvisible", "--name", "."}));
        for (std::string id; std::getline(ids, id);)
            if (id != next && !id.empty()) box = id;
    }
    EXPECT_FALSE(box.empty()) << "no word at the next start\n" << again.err();
    EXPECT_NE(again.err().find("with unsaved changes to \"" + picture + "\""), std::string::npos) << again.err();
    if (!box.empty()) {
        xdo({"windowfocus", "--sync", box});
        xdo({"key", "Return"});
    }
    closeAndCheck(again, next);
}

TEST_F(Pictol, ExactRepeatOutlinesTheMotif)
{
    // the pattern twice, 120 x 40
    std::string ppm = "P6\n" + std::to_string(2 * kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 2 * kW; ++x) {
            int c[3];
            pattern(x % kW, y, c);
            for (int k = 0; k < 3; ++k) ppm.push_back(char(c[k]));
        }
    ASSERT_TRUE(qtest::writeFile(picture + ".ppm", ppm));
    ASSERT_TRUE(convertOnce({picture + ".ppm"}, "", picture));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::pair<int, int> at = waitForPicture(window, files.file("shot.ppm"));
    ASSERT_GE(at.first, 0);
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+f"});
    // the outline of (0, 0, 60, 40) changes pixels on the first copy's edge
    int changed = 0;
    bool secondIntact = false;
    for (int i = 0; i < 120 && changed == 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (!qtest::saveWindow(window, "ppm:" + files.file("shot.ppm"))) continue;
        qtest::Raster r;
        if (!qtest::parsePnm(qtest::readFile(files.file("shot.ppm")), r) || r.channels != 3) continue;
        auto differs = [&](int x, int y) {
            int c[3];
            pattern(x % kW, y, c);
            const size_t o = (size_t(at.second + y) * r.width + at.first + x) * 3;
            return r.samples[o] != c[0] || r.samples[o + 1] != c[1] || r.samples[o + 2] != c[2];
        };
        changed = 0;
        for (int x = 0; x < kW; ++x) changed += differs(x, 0) + differs(x, kH - 1);
        secondIntact = true;
        for (int y = 2; y < kH - 2; ++y)
            for (int x = kW + 2; x < 2 * kW - 2; ++x) secondIntact = secondIntact && !differs(x, y);
    }
    keepCopy(files.file("shot.ppm"), qtest::buildDir() + "/pictol_exact_repeat.ppm");
    EXPECT_GT(changed, 10) << "no outline around the motif";
    EXPECT_TRUE(secondIntact);
    closeDiscarding(p, window);
}

// The colour list by its key on an indexed picture whose columns hold three
// colours each: a list layer three rows high lies over the picture's top
// (its outline on its bottom row), the rows below stay as they were.
TEST_F(Pictol, ColourListByKey)
{
    const int bands[3][3] = {{200, 30, 10}, {20, 180, 40}, {10, 40, 220}};
    std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) ppm.push_back(char(bands[y < 13 ? 0 : y < 26 ? 1 : 2][k]));
    ASSERT_TRUE(writeIndexedPng(ppm, picture));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    Box red;
    for (int i = 0; i < 120 && (red.null() || red.y1 - red.y0 != 12); ++i) {
        std::this_thread::sleep_for(200ms);
        red = findColour(window, files.file("shot.ppm"), 200, 30, 10, true);
    }
    ASSERT_EQ(red.y1 - red.y0, 12);
    ASSERT_EQ(red.x1 - red.x0, kW - 1);
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+h"});
    int changedRow2 = 0;
    bool below = false;
    for (int i = 0; i < 120 && changedRow2 <= 10; ++i) {
        std::this_thread::sleep_for(200ms);
        if (!qtest::saveWindow(window, "ppm:" + files.file("shot.ppm"))) continue;
        qtest::Raster r;
        if (!qtest::parsePnm(qtest::readFile(files.file("shot.ppm")), r) || r.channels != 3) continue;
        auto isRed = [&](int x, int y) {
            const size_t o = (size_t(red.y0 + y) * r.width + red.x0 + x) * 3;
            return r.samples[o] == 200 && r.samples[o + 1] == 30 && r.samples[o + 2] == 10;
        };
        changedRow2 = 0;
        for (int x = 0; x < kW; ++x) changedRow2 += !isRed(x, 2);
        below = true;
        for (int y = 5; y < 13; ++y)
            for (int x = 2; x < kW - 2; ++x) below = below && isRed(x, y);
    }
    keepCopy(files.file("shot.ppm"), qtest::buildDir() + "/pictol_colour_list.ppm");
    EXPECT_GT(changedRow2, 10) << "no list layer three rows high";
    EXPECT_TRUE(below);
    closeDiscarding(p, window);
}

// Where the part (px, py, w, h) of the test pattern lies in the shot, each
// pixel a zoom x zoom block, or (-1, -1).
static std::pair<int, int> findPatternPart(const Shot &s, int px, int py, int w, int h, int zoom = 1)
{
    for (int sy = 0; sy + h * zoom <= s.r.height; ++sy)
        for (int sx = 0; sx + w * zoom <= s.r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < h * zoom && match; ++y)
                for (int x = 0; x < w * zoom && match; ++x) {
                    int c[3];
                    pattern(px + x / zoom, py + y / zoom, c);
                    match = s.is(sx + x, sy + y, c);
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

// Ctrl+A, Ctrl+X, Ctrl+V, the key 3, F5, F6 and Ctrl+Z twice on the picture.
TEST_F(Pictol, EditKeysCutPasteZoomAndUndo)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shotFile);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas";
    const int ox = at.first, oy = at.second;
    Shot start;
    ASSERT_TRUE(start.take(window, shotFile));
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);

    // select all, cut: the picture's place in the background colour
    xdo({"key", "--delay", "150", "ctrl+a", "ctrl+x"});
    const int white[3] = {255, 255, 255};
    Shot s;
    int whiteCount = 0;
    for (int i = 0; i < 80 && whiteCount != kW * kH; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        whiteCount = s.count(white, ox, oy, ox + kW, oy + kH);
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_edit_cut.ppm");
    EXPECT_EQ(whiteCount, kW * kH) << "the cut leaves white";

    // paste: its top-left corner at the centre of the visible part, the
    // picture's top-left quarter there, compared inside the moving outline;
    // the pointer on the picture before (the brush's preview drawn on the
    // main layer) and on the pasted layer after
    xdo({"mousemove", "--window", window, std::to_string(ox + 5), std::to_string(oy + 5)});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "ctrl+v"});
    std::pair<int, int> quarter{-1, -1};
    for (int i = 0; i < 80 && quarter.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        quarter = findPatternPart(s, 2, 2, kW / 2 - 4, kH / 2 - 4);
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_edit_paste.ppm");
    EXPECT_EQ(quarter, std::make_pair(ox + kW / 2 + 2, oy + kH / 2 + 2)) << "pasted at the centre";

    // the key 3: the canvas at zoom 3 (the pointer over the pasted layer);
    // the grid's lines lie on the document's multiples of 8, so a 4 x 4
    // piece between them is looked for: the pasted layer's pixels (3, 5)
    // to (6, 8), document pixels (33, 25) to (36, 28)
    xdo({"mousemove", "--window", window, std::to_string(ox + kW / 2 + 10), std::to_string(oy + kH / 2 + 10)});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "3"});
    std::pair<int, int> zoomed{-1, -1};
    for (int i = 0; i < 80 && zoomed.first < 0; ++i) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
        zoomed = findPatternPart(s, 3, 5, 4, 4, 3);
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_edit_zoom3.ppm");
    EXPECT_EQ(zoomed, std::make_pair(ox + 33 * 3, oy + 25 * 3)) << "the pasted picture at zoom 3";

    // F5 and F6: the side pages (the palette page is first)
    const int side = s.r.width - 193;
    auto sideDiffers = [&](const Shot &a, const Shot &b) {
        int n = 0;
        for (int y = 0; y < a.r.height; ++y)
            for (int x = side; x < a.r.width; ++x) n += a.at(x, y) != b.at(x, y);
        return n;
    };
    Shot before = s;
    xdo({"key", "F5"});
    std::this_thread::sleep_for(600ms);
    Shot layers;
    ASSERT_TRUE(layers.take(window, shotFile));
    keepCopy(shotFile, qtest::buildDir() + "/pictol_edit_f5.ppm");
    EXPECT_GT(sideDiffers(before, layers), 200) << "F5 shows another page";
    xdo({"key", "F6"});
    std::this_thread::sleep_for(600ms);
    Shot palette;
    ASSERT_TRUE(palette.take(window, shotFile));
    EXPECT_LT(sideDiffers(before, palette), 50) << "F6 shows the palette page again";

    // back to 1:1, two undos: the picture as it was (inside the outline of
    // the selection that is left)
    xdo({"key", "1"});
    std::this_thread::sleep_for(400ms);
    xdo({"key", "--delay", "300", "ctrl+z", "ctrl+z"});
    std::pair<int, int> back{-1, -1};
    for (int i = 0; i < 80 && back.first < 0; ++i) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
        back = findPatternPart(s, 2, 2, kW - 4, kH - 4);
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_edit_undo.ppm");
    EXPECT_EQ(back, std::make_pair(ox + 2, oy + 2)) << "the picture is back";
    // no refresh of the pasted layer was refused on the terminal
    EXPECT_EQ((p.out() + p.err()).find("Wrong dimensions"), std::string::npos) << p.out() << p.err();

    // the changes are discarded on closing
    sendDeleteWindow(window);
    const std::string warning = waitForWindow("^Warning$", 6s);
    if (!warning.empty()) {
        std::this_thread::sleep_for(300ms);
        xdo({"key", "Tab", "space"});
    }
    EXPECT_EQ(p.wait(15000), 0);
}

namespace {

// A picture whose every pixel has a colour of its own.
QRgb selectionPicturePixel(int x, int y) { return qRgb(10 + 2 * x, 20 + 3 * y, 30 + (5 * x + 7 * y) % 200); }

bool makeSelectionPicture(const std::string &png, int w, int h)
{
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = selectionPicturePixel(x, y);
            ppm.push_back(char(qRed(c))), ppm.push_back(char(qGreen(c))), ppm.push_back(char(qBlue(c)));
        }
    const std::string tmp = png + ".ppm";
    return qtest::writeFile(tmp, ppm) && convertOnce({tmp}, "", png);
}

// The mask of a selection layer of w x h as the document builds it for an
// ellipse or (with `outline` in document coordinates at `at`) a polygon.
QImage selectionMask(int w, int h, const QPolygon &outline = QPolygon(), QPoint at = QPoint())
{
    QImage m(w, h, QImage::Format_MonoLSB);
    m.setColorCount(2);
    m.setColor(0, qRgb(255, 255, 255));
    m.setColor(1, qRgb(0, 0, 0));
    m.fill(0);
    QPainter p(&m);
    p.setPen(QPen(QBrush(Qt::color1), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QBrush(Qt::color1));
    if (outline.isEmpty()) {
        p.drawEllipse(0, 0, w, h);
    } else {
        QPen pen = p.pen();
        pen.setWidth(0);
        p.setPen(pen);
        p.translate(-at.x(), -at.y());
        p.drawPolygon(outline, Qt::OddEvenFill);
    }
    return m;
}

// Pastes the block `from` of the model at `to`, where the mask (null: all)
// is set.
void pasteBlock(QImage &model, const QRect &from, QPoint to, const QImage &mask = QImage())
{
    const QImage piece = model.copy(from);
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            if (mask.isNull() || mask.pixelIndex(x, y) == 1) model.setPixel(to.x() + x, to.y() + y, piece.pixel(x, y));
}

}  // namespace

TEST_F(Pictol, SelectionTools)
{
    constexpr int W = 100, H = 70;
    ASSERT_TRUE(makeSelectionPicture(picture, W, H));
    QImage model(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) model.setPixel(x, y, selectionPicturePixel(x, y));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    // the canvas: where the picture's first two pixels stand
    int ox = -1, oy = -1;
    for (int i = 0; i < 120 && ox < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        const QRgb c0 = selectionPicturePixel(0, 0), c1 = selectionPicturePixel(1, 1);
        const int a[3] = {qRed(c0), qGreen(c0), qBlue(c0)}, b[3] = {qRed(c1), qGreen(c1), qBlue(c1)};
        for (int y = 0; y + 1 < s.r.height && ox < 0; ++y)
            for (int x = 0; x + 1 < s.r.width; ++x)
                if (s.is(x, y, a) && s.is(x + 1, y + 1, b)) {
                    ox = x, oy = y;
                    break;
                }
    }
    ASSERT_GE(ox, 0) << "the picture is not on the canvas at zoom 1";
    // the brush (14) is current; the buttons stand in rows of five
    const Box brush = findColour(window, shotFile, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    const ToolBar bar{window, brush};
    const CanvasPointer pointer{window, ox, oy};
    auto keys = [&](std::vector<std::string> k) {
        xdo({"windowfocus", "--sync", window});
        k.insert(k.begin(), {"key", "--delay", "80"});
        xdo(k);
        std::this_thread::sleep_for(300ms);
    };
    // The canvas against the model, taken again until the drawing settles;
    // the pixels that differ.
    auto differing = [&](const char *step) {
        int wrong = 0;
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(300ms);
            if (!s.take(window, shotFile)) continue;
            wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const QRgb m = model.pixel(x, y);
                    const int c[3] = {qRed(m), qGreen(m), qBlue(m)};
                    wrong += !s.is(ox + x, oy + y, c);
                }
            if (wrong == 0) break;
        }
        keepCopy(shotFile, qtest::buildDir() + "/pictol_selection_" + step + ".ppm");
        return wrong;
    };

    // the rectangle selection (0): a band, its right edge dragged wider,
    // the outline dragged from inside and merged by a right click outside
    bar.press(0);
    pointer.drag(10, 10, 29, 24);
    pointer.to(30, 17);
    pointer.drag(30, 17, 39, 17);
    pointer.to(20, 17);
    pointer.drag(20, 17, 45, 37);
    pointer.click(95, 65, 3);
    pasteBlock(model, QRect(10, 10, 30, 15), QPoint(35, 30));
    EXPECT_EQ(differing("rectangle"), 0) << "the band widened, moved by (25, 20) and merged";

    // the ellipse (a double click on the button) from its centre, lifted
    // by the first Shift+Right and moved 10 to the right by the second
    bar.press(0, true);
    pointer.drag(20, 52, 28, 58);
    keys({"shift+Right", "shift+Right"});
    pointer.click(95, 65, 3);
    pasteBlock(model, QRect(12, 46, 16, 12), QPoint(22, 46), selectionMask(16, 12));
    EXPECT_EQ(differing("ellipse"), 0) << "the ellipse nudged by 10";

    // the lasso (1): three clicks and a right click, dragged by its inside
    // to (-45, -42) and merged
    bar.press(1);
    const QPolygon triangle({QPoint(60, 50), QPoint(90, 50), QPoint(75, 66), QPoint(60, 50)});
    for (int k = 0; k < 3; ++k) pointer.click(triangle[k].x(), triangle[k].y());
    pointer.click(75, 60, 3);
    pointer.to(75, 55);
    pointer.drag(75, 55, 30, 13);
    pointer.click(95, 5, 3);
    pasteBlock(model, QRect(60, 50, 31, 17), QPoint(15, 8), selectionMask(31, 17, triangle, QPoint(60, 50)));
    EXPECT_EQ(differing("lasso"), 0) << "the lasso's triangle moved and merged";

    // back to the rectangle; a band lifted by an arrow, picked by its
    // pixels with the layer move tool (4) and dragged, then merged with the
    // unselect button (3)
    bar.press(0, true);
    pointer.drag(70, 5, 89, 19);
    keys({"Right"});
    bar.press(4);
    pointer.drag(80, 12, 80, 40);
    bar.press(3);
    pasteBlock(model, QRect(70, 5, 20, 15), QPoint(70, 33));
    EXPECT_EQ(differing("move"), 0) << "the lifted band dragged down by 28 and merged by the unselect button";

    // the selection panel under the tool bar: its add button found by its
    // icon, the merge check and the position boxes (white while enabled)
    // near it
    bar.press(0);
    pointer.drag(5, 50, 14, 59);
    keys({"Right"});
    qtest::Raster addIcon;
    ASSERT_TRUE(loadIcon("list-add", files.file("add.pam"), addIcon));
    ASSERT_TRUE(s.take(window, shotFile));
    const auto add = s.find(addIcon);
    ASSERT_GE(add.first, 0) << "no add button in the selection panel";
    // the centre of the first 9 x 9 white block in a box of the window
    auto whiteBlock = [&](int x0, int y0, int x1, int y1) {
        const int white[3] = {255, 255, 255};
        for (int y = std::max(0, y0); y < std::min(y1, s.r.height - 9); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, s.r.width - 9); ++x) {
                bool all = true;
                for (int j = 0; j < 9 && all; ++j)
                    for (int i = 0; i < 9 && all; ++i) all = s.is(x + i, y + j, white);
                if (all) return std::make_pair(x + 4, y + 4);
            }
        return std::make_pair(-1, -1);
    };
    const auto boxX = whiteBlock(add.first - 60, add.second + 30, add.first + 60, add.second + 150);
    ASSERT_GE(boxX.first, 0) << "no X box";
    const auto boxY = whiteBlock(add.first - 60, boxX.second + 12, add.first + 60, add.second + 190);
    ASSERT_GE(boxY.first, 0) << "no Y box";
    // X 41 puts the left column at 40; Y 3 the bottom row 3 rows above the
    // picture's bottom (rows counted upward from 1)
    click(window, boxX.first, boxX.second);
    xdo({"key", "--delay", "80", "ctrl+a", "4", "1"});
    click(window, boxY.first, boxY.second);
    xdo({"key", "--delay", "80", "ctrl+a", "3"});
    std::this_thread::sleep_for(300ms);
    bar.press(3);
    pasteBlock(model, QRect(5, 50, 10, 10), QPoint(40, H - 3 - 10 + 1));
    EXPECT_EQ(differing("position"), 0) << "the band placed by the X and Y boxes";

    // the merge check with the add mode: the commit adds the colours
    const auto merge = whiteBlock(add.first - 40, add.second - 70, add.first + 80, add.second - 10);
    ASSERT_GE(merge.first, 0) << "no merge check";
    click(window, merge.first, merge.second);
    click(window, add.first + addIcon.width / 2, add.second + addIcon.height / 2);
    pointer.drag(50, 2, 59, 9);
    keys({"shift+Down", "shift+Down"});
    pointer.click(95, 65, 3);
    const QImage piece = model.copy(50, 2, 10, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const QRgb a = piece.pixel(x, y), b = model.pixel(50 + x, 12 + y);
            model.setPixel(50 + x, 12 + y, qRgb(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                                                std::min(255, qBlue(a) + qBlue(b))));
        }
    EXPECT_EQ(differing("add"), 0) << "the band moved down by 10 and added";

    closeDiscarding(p, window);
}

// --- the colour dialogs and the guess weave ---

namespace {

// The first visible window other than `main` whose name matches, waited for.
std::string waitForDialog(const std::string &namePattern) { return waitForWindow(namePattern, 8s); }

// The distinct colours of the w x h picture at (x, y) of the shot.
std::set<std::array<int, 3>> coloursIn(const Shot &s, int x, int y, int w, int h)
{
    std::set<std::array<int, 3>> out;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.insert(s.at(x + i, y + j));
    return out;
}

}  // namespace

// The six-colour picture: Shift+C, a main colour picked in the palette page
// and a second colour picked in the dialog's own palette, Preview shows the
// second colour's pixels in the first on the canvas and Close brings them
// back; Alt+X with 3 colours and OK leaves three colours on the canvas;
// Alt+C, a pick in the palette page marks that colour in the dialog, then
// black and white, OK turns each of them black or white by its sum
// against 3 x 128; Colours > Histogram opens the histogram with the black
// bar of the larger share.
TEST_F(Pictol, ColourDialogs)
{
    const std::string indexed = files.file("six colours.png");
    ASSERT_TRUE(makeIndexedPicture(indexed));
    qtest::Program p;
    p.start({pictol, indexed});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    int panel = 0, ox = -1, oy = -1;
    for (int attempt = 0; attempt < 40 && ox < 0; ++attempt) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
        panel = s.r.width - 193;
        const auto band = s.blocks(kSix[1], 0, panel);
        if (!band.empty()) ox = band.front().first, oy = band.front().second;
    }
    ASSERT_GE(ox, 0) << "the picture is not on the canvas";
    const auto canvasIs = [&](int colour, const int c[3]) {
        return s.is(ox + kSample[colour][0], oy + kSample[colour][1], c);
    };

    // Shift+C: red is the main colour, blue is mapped onto it
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "shift+c"});
    const std::string remap = waitForDialog("^Remap colours$");
    ASSERT_FALSE(remap.empty()) << "no remap dialog";
    xdo({"windowmove", "--sync", remap, "100", "420"});
    std::this_thread::sleep_for(400ms);
    // the side panel's layout can change as the tool options come and go:
    // the palette page's red cell is looked for now
    ASSERT_TRUE(s.take(window, shotFile));
    const auto red = s.blocks(kSix[1], panel, s.r.width);
    ASSERT_FALSE(red.empty());
    click(window, red.back().first + 3, red.back().second + 3);
    Shot dlg;
    ASSERT_TRUE(dlg.take(remap, files.file("remap.ppm")));
    const auto blue = dlg.blocks(kSix[3], 0, dlg.r.width / 2);
    ASSERT_FALSE(blue.empty()) << "no blue cell in the dialog's palette";
    click(remap, blue.front().first + 3, blue.front().second + 3);
    ASSERT_TRUE(dlg.take(remap, files.file("remap.ppm")));
    keepCopy(files.file("remap.ppm"), qtest::buildDir() + "/pictol_remap_dialog.ppm");
    EXPECT_TRUE(dlg.blocks(kSix[3], 0, dlg.r.width / 2).empty()) << "blue left the dialog's palette";
    EXPECT_FALSE(dlg.blocks(kSix[3], dlg.r.width / 2, dlg.r.width).empty()) << "blue in the remap table";
    // the remap table takes the focus; Tab, Tab: Preview
    click(remap, dlg.r.width * 3 / 4, dlg.r.height * 3 / 4);
    xdo({"key", "--delay", "100", "Tab", "Tab", "space"});
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(s.take(window, shotFile));
    keepCopy(shotFile, qtest::buildDir() + "/pictol_remap_preview.ppm");
    EXPECT_TRUE(canvasIs(3, kSix[1])) << "blue shows red in the preview";
    EXPECT_TRUE(canvasIs(2, kSix[2])) << "green stays";
    EXPECT_EQ(s.count(kSix[3], ox, oy, ox + 60, oy + 40), 0);
    // Tab: Close, which reverts the preview
    xdo({"key", "--delay", "100", "Tab", "space"});
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(s.take(window, shotFile));
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Remap colours$"}).empty()) << "the dialog closed";
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(canvasIs(c, kSix[c])) << "colour " << c << " back";

    // Alt+X: 3 colours
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+x"});
    const std::string count = waitForDialog("^Reduce to a number of colours$");
    ASSERT_FALSE(count.empty()) << "no colour count dialog";
    std::this_thread::sleep_for(400ms);
    xdo({"windowfocus", "--sync", count});
    xdo({"key", "ctrl+a"});
    xdo({"type", "3"});
    xdo({"key", "--delay", "100", "Tab", "space"});
    std::set<std::array<int, 3>> three;
    for (int i = 0; i < 80 && three.size() != 3; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        three = coloursIn(s, ox, oy, 60, 40);
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_colour_count.ppm");
    EXPECT_EQ(three.size(), 3u) << "three colours on the canvas";
    const Shot reduced = s;

    // Alt+C, black and white, OK
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+c"});
    const std::string reduce = waitForDialog("^Reduce to chosen colours$");
    ASSERT_FALSE(reduce.empty()) << "no reduction dialog";
    std::this_thread::sleep_for(400ms);
    // a pick in the palette page marks that colour in the dialog's palette
    const std::array<int, 3> picked = reduced.at(ox + kSample[1][0], oy + kSample[1][1]);
    const int pickedColour[3] = {picked[0], picked[1], picked[2]};
    ASSERT_TRUE(s.take(window, shotFile));
    const auto pickedCell = s.blocks(pickedColour, panel, s.r.width);
    ASSERT_FALSE(pickedCell.empty()) << "no palette cell of the picked colour";
    Shot rd;
    ASSERT_TRUE(rd.take(reduce, files.file("reduce.ppm")));
    EXPECT_TRUE(rd.blocks(pickedColour, 0, rd.r.width).empty()) << "nothing marked yet";
    click(window, pickedCell.back().first + 3, pickedCell.back().second + 3);
    ASSERT_TRUE(rd.take(reduce, files.file("reduce.ppm")));
    keepCopy(files.file("reduce.ppm"), qtest::buildDir() + "/pictol_reduce_dialog.ppm");
    EXPECT_FALSE(rd.blocks(pickedColour, 0, rd.r.width).empty()) << "the picked colour in the dialog";
    xdo({"windowfocus", "--sync", reduce});
    // the checked colour button has the focus: Right checks black and white, Return is OK
    xdo({"key", "--delay", "100", "Right", "Return"});
    int wrong = -1;
    for (int i = 0; i < 80 && wrong != 0; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const auto before = reduced.at(ox + x, oy + y);
                const int v = before[0] + before[1] + before[2] < 3 * 128 ? 0 : 255;
                const int bw[3] = {v, v, v};
                wrong += !s.is(ox + x, oy + y, bw);
            }
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_black_white.ppm");
    EXPECT_EQ(wrong, 0) << "each colour black or white by its sum";

    // Colours > Histogram
    std::string histogram;
    for (int attempt = 0; attempt < 3 && histogram.empty(); ++attempt) {
        if (attempt > 0) xdo({"key", "Escape"});
        click(window, 104, 11);
        std::this_thread::sleep_for(attempt == 0 ? 300ms : 1200ms);
        click(window, 145, 218);
        histogram = waitForDialog("^Histogram$");
    }
    ASSERT_FALSE(histogram.empty()) << "no histogram";
    std::this_thread::sleep_for(500ms);
    Shot h;
    ASSERT_TRUE(h.take(histogram, files.file("histogram.ppm")));
    keepCopy(files.file("histogram.ppm"), qtest::buildDir() + "/pictol_histogram.ppm");
    const int black[3] = {0, 0, 0};
    EXPECT_FALSE(h.blocks(black, 0, h.r.width).empty()) << "the black bar";
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}

// Tools > Guess weave on a picture of 12 x 8 cells of 6 x 6 pixels: the
// dialog proposes 12 x 8 and OK puts a 12 x 8 layer of the cell colours at
// the picture's top-left corner.
TEST_F(Pictol, GuessWeaveDialog)
{
    const auto cell = [](int i, int j) { return kSix[(i + 2 * j + 1) % 6]; };
    std::string ppm = "P6\n72 48\n255\n";
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 72; ++x)
            for (int k = 0; k < 3; ++k) ppm.push_back(char(cell(x / 6, y / 6)[k]));
    const std::string cells = files.file("cells.png");
    ASSERT_TRUE(writeIndexedPng(ppm, cells));
    qtest::Program p;
    p.start({pictol, cells});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    // the top-left cell's colour: its box starts at the picture's corner
    Box first;
    for (int i = 0; i < 160 && (first.null() || first.x1 - first.x0 < 60); ++i) {
        std::this_thread::sleep_for(250ms);
        first = findColour(window, shotFile, cell(0, 0)[0], cell(0, 0)[1], cell(0, 0)[2], true);
    }
    ASSERT_FALSE(first.null()) << "the picture is not on the canvas";
    const int ox = first.x0, oy = first.y0;
    Shot s;
    ASSERT_TRUE(s.take(window, shotFile));
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 72; ++x) wrong += !s.is(ox + x, oy + y, cell(x / 6, y / 6));
    ASSERT_EQ(wrong, 0) << "the picture at " << ox << ", " << oy;
    std::string guess;
    for (int attempt = 0; attempt < 3 && guess.empty(); ++attempt) {
        if (attempt > 0) xdo({"key", "Escape"});
        click(window, 207, 11);
        std::this_thread::sleep_for(attempt == 0 ? 300ms : 1200ms);
        click(window, 265, 302);
        guess = waitForDialog("^Guess weave$");
    }
    ASSERT_FALSE(guess.empty()) << "no guess-weave dialog";
    std::this_thread::sleep_for(500ms);
    Shot g;
    ASSERT_TRUE(g.take(guess, files.file("guess.ppm")));
    keepCopy(files.file("guess.ppm"), qtest::buildDir() + "/pictol_guess_weave.ppm");
    xdo({"windowfocus", "--sync", guess});
    xdo({"key", "Return"});
    for (int i = 0; i < 80 && !xdo({"search", "--onlyvisible", "--name", "^Guess weave$"}).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Guess weave$"}).empty()) << "OK closes the dialog";
    // one pixel per cell inside the new layer's outline, the picture beyond it
    int inside = -1, beyond = -1;
    for (int i = 0; i < 80 && (inside != 0 || beyond != 0); ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        inside = beyond = 0;
        for (int y = 1; y < 7; ++y)
            for (int x = 1; x < 11; ++x) inside += !s.is(ox + x, oy + y, cell(x, y));
        for (int y = 10; y < 48; ++y)
            for (int x = 14; x < 72; ++x) beyond += !s.is(ox + x, oy + y, cell(x / 6, y / 6));
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_guess_weave_layer.ppm");
    EXPECT_EQ(inside, 0) << "the 12 x 8 layer of the cell colours";
    EXPECT_EQ(beyond, 0);
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}

// --- the rulers and the pen, brush and colour panel ---

namespace {

bool black(const Shot &s, int x, int y)
{
    const auto p = s.at(x, y);
    return p[0] < 60 && p[1] < 60 && p[2] < 60;
}

// The black runs of a screenshot's row (or column) between a and b: their
// first positions and lengths.
std::vector<std::pair<int, int>> runs(const Shot &s, bool row, int fixed, int a, int b)
{
    std::vector<std::pair<int, int>> out;
    for (int i = a; i < b; ++i) {
        if (!(row ? black(s, i, fixed) : black(s, fixed, i))) continue;
        if (!out.empty() && out.back().first + out.back().second == i)
            ++out.back().second;
        else
            out.emplace_back(i, 1);
    }
    return out;
}

}  // namespace

// A 300 x 200 picture at 254 dpi: the rulers stand 30 pixels thick above
// and left of the canvas, with a tick every 5 pixels and a tall one every
// 50 counted from the picture's left and bottom edges; the pointer's
// triangles follow it over the canvas; a double click on the horizontal
// ruler puts a guide line over the canvas and a second one takes it away;
// the corner box switches to centimetres (a tick every 10 pixels); Ctrl+R
// hides the rulers and keeps the corner. The colour button: black over
// white, the swap icon gives white over black; the line-width box's "1"
// comes back after a step up and down.
TEST_F(Pictol, RulersAndPenPanel)
{
    ASSERT_TRUE(makePicture(picture, 300, 200, 0, 0));
    ASSERT_TRUE(convertOnce({picture, "-units", "PixelsPerInch", "-density", "254"}, "", picture));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shotFile);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas";
    const int sx = at.first, sy = at.second;
    Shot s;
    ASSERT_TRUE(s.take(window, shotFile));
    keepCopy(shotFile, qtest::buildDir() + "/pictol_rulers.ppm");

    // the horizontal ruler: its edge row is the one above the canvas with
    // the most black pixels over the picture's columns
    auto edgeRow = [&](const Shot &sh) {
        int best = -1, most = 0;
        for (int y = std::max(0, sy - 45); y < sy; ++y) {
            const int n = int(runs(sh, true, y, sx, sx + 300).size());
            if (n >= most) most = n, best = y;
        }
        return std::make_pair(best, most);
    };
    auto edgeColumn = [&](const Shot &sh) {
        int best = -1, most = 0;
        for (int x = std::max(0, sx - 45); x < sx; ++x) {
            const int n = int(runs(sh, false, x, sy, sy + 200).size());
            if (n >= most) most = n, best = x;
        }
        return std::make_pair(best, most);
    };
    const auto [R, nh] = edgeRow(s);
    const auto [C, nv] = edgeColumn(s);
    ASSERT_GE(R, 0);
    ASSERT_GE(C, 0);
    EXPECT_GE(nh, 58) << "a tick every 5 pixels";
    EXPECT_GE(nv, 38);
    // the rulers' edges lie next to the canvas, past the layout's spacing
    EXPECT_LE(sy - R, 10);
    EXPECT_LE(sx - C, 10);
    const std::vector<std::pair<int, int>> hTicks = runs(s, true, R, sx - 3, sx + 300);
    std::vector<int> tall;
    for (size_t i = 0; i < hTicks.size(); ++i) {
        if (hTicks[i].first > sx + 10) {
            EXPECT_EQ(hTicks[i].second, 1) << "a tick is one pixel wide";
        }
        // the mark of column 0 stands a pixel before the picture's edge
        if (i > 1) {
            EXPECT_EQ(hTicks[i].first - hTicks[i - 1].first, 5) << hTicks[i].first - sx;
        }
        if (black(s, hTicks[i].first, R - 9) && !black(s, hTicks[i].first, R - 10)) tall.push_back(hTicks[i].first);
    }
    ASSERT_GE(tall.size(), 5u) << "tall ticks";
    for (size_t i = 1; i < tall.size(); ++i) EXPECT_EQ(tall[i] - tall[i - 1], i == 1 ? 51 : 50);
    EXPECT_LE(std::abs(tall[0] - sx), 1) << "the picture's left edge is 0";
    // a 30 pixels thick ruler's ticks: 5, 7 and 10 pixels long
    std::vector<int> lengths;
    for (const auto &t : hTicks) {
        int n = 0;
        while (black(s, t.first, R - n)) ++n;
        if (t.first > sx + 10) lengths.push_back(n);
    }
    ASSERT_GE(lengths.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        // the first measured tick is mark 2
        const size_t mark = i + 2;
        EXPECT_EQ(lengths[i], mark % 10 == 0 ? 10 : mark % 5 == 0 ? 7 : 5) << mark;
    }
    // a number above every tall tick (the first one beside it)
    for (int x : tall) {
        int ink = 0;
        for (int y = R - 29; y < R - 12; ++y)
            for (int dx = -4; dx <= 10; ++dx) ink += black(s, x + dx, y);
        EXPECT_GT(ink, 3) << "no number at " << x - sx;
    }
    // the vertical ruler: tall ticks every 50 rows up from the bottom edge
    std::vector<int> vTall;
    for (const auto &t : runs(s, false, C, sy, sy + 220))
        if (black(s, C - 9, t.first) && !black(s, C - 10, t.first)) vTall.push_back(t.first);
    ASSERT_GE(vTall.size(), 4u);
    EXPECT_LE(std::abs(vTall.back() - (sy + 200)), 3) << "the bottom edge is 0";
    for (size_t i = 1; i < vTall.size(); ++i) EXPECT_EQ(vTall[i] - vTall[i - 1], 50);

    // the pointer over the picture's pixel (100, 50): the triangles' wide
    // sides stand there
    xdo({"mousemove", "--window", window, std::to_string(sx + 100), std::to_string(sy + 50)});
    int hMid = -1, vMid = -1;
    for (int i = 0; i < 80 && (std::abs(hMid - sx - 100) > 2 || std::abs(vMid - sy - 50) > 2); ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
        for (const auto &r : runs(s, true, R - 9, sx, sx + 300))
            if (r.second >= 9) hMid = r.first + r.second / 2;
        for (const auto &r : runs(s, false, C - 9, sy, sy + 200))
            if (r.second >= 9) vMid = r.first + r.second / 2;
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_rulers_pointer.ppm");
    EXPECT_LE(std::abs(hMid - (sx + 100)), 2) << "the horizontal ruler's triangle";
    EXPECT_LE(std::abs(vMid - (sy + 50)), 2) << "the vertical ruler's triangle";

    // a double click on the horizontal ruler over column 150: a guide line
    // over the canvas (red and blue); another double click removes it
    auto guideInk = [&]() {
        int n = 0;
        for (int y = sy + 10; y < sy + 190; ++y)
            for (int x = sx + 145; x < sx + 156; ++x) {
                const auto c = s.at(x, y);
                n += (c[0] == 255 && c[1] == 0 && c[2] == 0) || (c[0] == 0 && c[1] == 0 && c[2] == 255);
            }
        return n;
    };
    const std::string gx = std::to_string(sx + 150), gy = std::to_string(R - 20);
    xdo({"mousemove", "--window", window, gx, gy, "click", "--repeat", "2", "--delay", "80", "1"});
    int ink = 0;
    for (int i = 0; i < 80 && ink < 100; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
        ink = guideInk();
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_rulers_guide.ppm");
    EXPECT_GE(ink, 100) << "a guide line over the canvas";
    std::this_thread::sleep_for(500ms);
    xdo({"mousemove", "--window", window, gx, gy, "click", "--repeat", "2", "--delay", "80", "1"});
    for (int i = 0; i < 80 && ink > 0; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
        ink = guideInk();
    }
    EXPECT_EQ(ink, 0) << "the guide is gone";

    // the corner box: centimetres at 254 dpi, a tick every 10 pixels
    click(window, C - 15, R - 15);
    int n10 = 0;
    for (int i = 0; i < 80 && n10 < 20; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
        const auto t = runs(s, true, R, sx, sx + 300);
        n10 = 0;
        for (size_t k = 1; k < t.size(); ++k) n10 += t[k].first - t[k - 1].first == 10;
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_rulers_cm.ppm");
    EXPECT_GE(n10, 25) << "centimetres at the picture's resolution";

    // the colour button: black over white at the squares' geometry
    const int panel = s.r.width - 193;
    const int blk[3] = {0, 0, 0}, wht[3] = {255, 255, 255};
    const auto blocks = s.blocks(blk, panel, s.r.width);
    ASSERT_FALSE(blocks.empty()) << "no foreground square";
    int fx = blocks.front().first, fy = blocks.front().second;
    while (s.is(fx - 1, fy, blk)) --fx;
    while (s.is(fx, fy - 1, blk)) --fy;
    int fw = 0, fh = 0;
    while (s.is(fx + fw, fy, blk)) ++fw;
    while (s.is(fx, fy + fh, blk)) ++fh;
    EXPECT_EQ(fw, 31) << "the foreground square inside its border";
    EXPECT_EQ(fh, 21);
    // the background square: 17 right and down, its free corner white
    EXPECT_TRUE(s.is(fx + 17 + 28, fy + 17 + 18, wht));
    EXPECT_TRUE(s.is(fx + 17 + 28, fy + 17 + 5, wht));
    const Shot before = s;
    // the swap icon 5 pixels right of the square's border
    click(window, fx - 2 + 39 + 8, fy - 2 + 8);
    for (int i = 0; i < 80 && !s.is(fx + 5, fy + 5, wht); ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_pen_swapped.ppm");
    EXPECT_EQ(s.count(wht, fx, fy, fx + 31, fy + 21), 31 * 21) << "white in front";
    EXPECT_TRUE(s.is(fx + 17 + 28, fy + 17 + 18, blk)) << "black behind";
    // the line-width box left of the squares: one step up changes it, one
    // down shows the same "1" again
    auto box = [&](const Shot &sh) {
        std::vector<std::array<int, 3>> out;
        for (int y = fy - 12; y < fy + 30; ++y)
            for (int x = panel; x < fx - 4; ++x) out.push_back(sh.at(x, y));
        return out;
    };
    xdo({"windowfocus", "--sync", window});
    xdo({"mousemove", "--window", window, std::to_string(sx + 100), std::to_string(sy + 50)});
    xdo({"key", "bracketright"});
    Shot up;
    for (int i = 0; i < 80 && (i == 0 || box(up) == box(before)); ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(up.take(window, shotFile));
    }
    EXPECT_NE(box(up), box(before)) << "the box shows 2";
    xdo({"key", "bracketleft"});
    for (int i = 0; i < 80 && (i == 0 || box(s) != box(before)); ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
    }
    EXPECT_EQ(box(s), box(before)) << "the box shows 1 again";

    // Ctrl+R: the rulers go, the corner stays
    xdo({"key", "ctrl+r"});
    int left = 1;
    for (int i = 0; i < 80 && left > 0; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(s.take(window, shotFile));
        const std::pair<int, int> now = findPicture(window, files.file("find.ppm"));
        left = int(runs(s, true, now.second - (sy - R), now.first, now.first + 300).size()) +
               int(runs(s, false, now.first - (sx - C), now.second, now.second + 200).size());
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_rulers_hidden.ppm");
    EXPECT_EQ(left, 0) << "both rulers hidden";
    int corner = 0;
    for (int y = R - 29; y <= R; ++y)
        for (int x = C - 29; x <= C; ++x) corner += black(s, x, y);
    EXPECT_GT(corner, 5) << "the corner box stays";
    closeAndCheck(p, window);
}

// ---- the file commands by their keys; a drawing on the command line ----

namespace {

// A picture of three blocks whose channels all differ from the test
// picture's ground.
QImage blocksPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 3 ? qRgb(200, 30, 10) : y < h / 2 ? qRgb(20, 180, 40) : qRgb(10, 40, 220));
    return img;
}

// The file dialog with this title: the path typed into it, then Return.
bool answerFileDialog(const std::string &title, const std::string &path)
{
    const std::string dialog = waitForWindow(title, 10s);
    if (dialog.empty()) return false;
    std::this_thread::sleep_for(500ms);
    xdo({"windowactivate", "--sync", dialog});
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "15", path});
    xdo({"key", "Return"});
    return true;
}

// Where `part` lies in the shot within `tolerance` per channel, probing the
// pixel at `probe` first, or (-1, -1).
std::pair<int, int> findImage(const Shot &s, const QImage &part, QPoint probe, int tolerance)
{
    auto near = [&](int sx, int sy, int x, int y) {
        const auto p = s.at(sx + x, sy + y);
        const QRgb q = part.pixel(x, y);
        return std::abs(p[0] - qRed(q)) <= tolerance && std::abs(p[1] - qGreen(q)) <= tolerance &&
               std::abs(p[2] - qBlue(q)) <= tolerance;
    };
    for (int sy = 0; sy + part.height() <= s.r.height; ++sy)
        for (int sx = 0; sx + part.width() <= s.r.width; ++sx) {
            if (!near(sx, sy, probe.x(), probe.y())) continue;
            bool all = true;
            for (int y = 0; y < part.height() && all; ++y)
                for (int x = 0; x < part.width() && all; ++x) all = near(sx, sy, x, y);
            if (all) return {sx, sy};
        }
    return {-1, -1};
}

}  // namespace

TEST_F(Pictol, LayerLoadSaveAsAndClose)
{
    const int w = 200, h = 150;
    ASSERT_TRUE(makePicture(picture, w, h, 10, 10));
    const QImage second = blocksPicture(30, 20);
    const std::string layer = files.file("layer.png");
    ASSERT_TRUE(second.save(QString::fromStdString(layer), "PNG"));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    ASSERT_GE(waitForPicture(window, files.file("shot.ppm")).first, 0);
    // Ctrl+L and the second picture: a layer with its corner at the centre
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+l"});
    ASSERT_TRUE(answerFileDialog("^Load layer$", layer)) << "no layer dialog";
    std::this_thread::sleep_for(800ms);
    // Ctrl+Shift+S and a new name: the document flattened into the file
    const std::string saved = files.file("saved.png");
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+shift+s"});
    ASSERT_TRUE(answerFileDialog("^Save image$", saved)) << "no save dialog";
    for (int i = 0; i < 50 && !std::filesystem::exists(saved); ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(300ms);
    qtest::Raster got, first;
    ASSERT_EQ(qtest::run({"convert", saved, "-depth", "8", "ppm:" + files.file("saved.ppm")}), 0);
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(files.file("saved.ppm")), got));
    ASSERT_EQ(qtest::run({"convert", picture, "-depth", "8", "ppm:" + files.file("first.ppm")}), 0);
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(files.file("first.ppm")), first));
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            const bool inLayer = x >= w / 2 && x < w / 2 + 30 && y >= h / 2 && y < h / 2 + 20;
            const QRgb want = inLayer ? second.pixel(x - w / 2, y - h / 2)
                                      : qRgb(first.samples[i], first.samples[i + 1], first.samples[i + 2]);
            wrong += got.samples[i] != qRed(want) || got.samples[i + 1] != qGreen(want) || got.samples[i + 2] != qBlue(want);
        }
    EXPECT_EQ(wrong, 0);
    // saved: closing asks nothing
    closeAndCheck(p, window);
}

TEST_F(Pictol, DrawingOnTheCommandLine)
{
    if (!qtest::haveTool("rsvg-convert")) GTEST_SKIP() << "no rsvg-convert";
    const std::string svg = files.file("drawing.svg");
    ASSERT_TRUE(qtest::writeFile(svg, std::string("<svg xmlns='http://www.w3.org/2000/svg' width='48' height='36'>"
                                                  "<rect x='4' y='3' width='20' height='14' fill='#c81e0a'/>"
                                                  "<rect x='26' y='18' width='18' height='14' fill='#14b428'/>"
                                                  "<rect x='8' y='22' width='10' height='10' fill='#0a28dc'/></svg>")));
    ASSERT_EQ(qtest::run({"rsvg-convert", "-b", "#ffffff", "-o", files.file("rsvg.png"), svg}), 0);
    const QImage model = QImage(QString::fromStdString(files.file("rsvg.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(model.size(), QSize(48, 36));
    qtest::Program p;
    p.start({pictol, svg});
    // the size dialog of the import first: its OK
    const std::string dialog = waitForWindow("^Import$", 20s);
    ASSERT_FALSE(dialog.empty()) << p.err();
    std::this_thread::sleep_for(500ms);
    xdo({"windowactivate", "--sync", dialog});
    xdo({"windowfocus", "--sync", dialog});
    xdo({"key", "Return"});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::pair<int, int> at{-1, -1};
    Shot shot;
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (shot.take(window, files.file("shot.ppm"))) at = findImage(shot, model, QPoint(5, 4), 3);
    }
    EXPECT_GE(at.first, 0) << "the drawing is not on the canvas as the other renderer draws it";
    keepCopy(files.file("shot.ppm"), qtest::buildDir() + "/pictol_svg_argument.ppm");
    closeAndCheck(p, window);
}

// Another program's picture on the clipboard: Paste takes it from the
// clipboard directory and puts it at the centre of the visible part.
TEST_F(Pictol, ForeignPictureOnTheClipboard)
{
    if (!qtest::haveTool("xclip")) GTEST_SKIP() << "no xclip";
    const std::string ground = files.file("ground.png");
    ASSERT_TRUE(blocksPicture(240, 180).save(QString::fromStdString(ground), "PNG"));
    qtest::Program p;
    p.start({pictol, ground});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(findPicture(window, files.file("shot.ppm")).first, 0);
    // xclip serves the selection in the foreground (-quiet) until it is killed
    // when the test ends, so no process outlives the test holding its output
    qtest::Program owner;
    owner.start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture});
    std::string stored;
    for (int i = 0; i < 50 && stored.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        for (const auto &e : std::filesystem::recursive_directory_iterator(tmp.path()))
            if (e.path().filename() == "image") stored = e.path().string();
    }
    ASSERT_FALSE(stored.empty()) << "the picture is not in the clipboard directory";
    xdo({"windowactivate", "--sync", window});
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "ctrl+v"});
    // inside the pasted layer's moving outline
    std::pair<int, int> at{-1, -1};
    Shot shot;
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (shot.take(window, files.file("shot.ppm"))) at = findPatternPart(shot, 3, 3, kW - 6, kH - 6);
    }
    EXPECT_GE(at.first, 0) << "the pasted picture is not on the canvas";
    closeDiscarding(p, window);
}

namespace {

// A ground of w x h with the finding pattern at (px, py) and flat
// rectangles (x, y, w, h, colour) drawn over it, as PNG.
bool makeRegionPicture(const std::string &png, int w, int h, int px, int py,
                       const std::vector<std::pair<QRect, QRgb>> &rects)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(235, 225, 215));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int c[3];
            pattern(x, y, c);
            img.setPixel(px + x, py + y, qRgb(c[0], c[1], c[2]));
        }
    for (const auto &[r, c] : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) img.setPixel(x, y, c);
    return img.save(QString::fromStdString(png));
}

}  // namespace

// The fill tool, the magic wand, the stitch tool and the cleanup brush
// picked on the tool bar and used on the canvas at zoom 1.
TEST_F(Pictol, RegionTools)
{
    constexpr int W = 120, H = 80, PX = 60, PY = 40;
    const QRgb ground = qRgb(235, 225, 215);
    // two regions of one colour touching only at a corner, a region to
    // select, a 20 x 3 bar to stitch and a 3-pixel speck
    const QRect r1(5, 5, 20, 10), r2(25, 15, 10, 8), r4(40, 2, 10, 6), bar(5, 30, 20, 3), speck(45, 25, 3, 1);
    const QRect r5(70, 5, 10, 8), r6(80, 13, 8, 6);
    const QRgb c1 = qRgb(200, 30, 90), c4 = qRgb(90, 60, 220), c3 = qRgb(40, 180, 60), cs = qRgb(10, 20, 30);
    const QRgb c5 = qRgb(120, 200, 20);
    ASSERT_TRUE(makeRegionPicture(picture, W, H, PX, PY,
                                  {{r1, c1}, {r2, c1}, {r4, c4}, {bar, c3}, {speck, cs}, {r5, c5}, {r6, c5}}));
    QImage model(QString::fromStdString(picture));
    model = model.convertToFormat(QImage::Format_RGB32);
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shotFile);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    const int ox = at.first - PX, oy = at.second - PY;
    const Box brush = findColour(window, shotFile, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    const int bw = brush.x1 - brush.x0 + 1, bh = brush.y1 - brush.y0 + 1;
    const ToolBar tools{window, brush};
    const CanvasPointer pointer{window, ox, oy, 300ms};
    // The picture on the canvas, taken until it equals `want` (or the
    // last try); the differing pixels in `diff`.
    Shot s;
    auto canvas = [&](const std::function<bool(int, int, QRgb)> &want, std::string *diff) {
        for (int i = 0; i < 15; ++i) {
            std::this_thread::sleep_for(250ms);
            if (!s.take(window, shotFile)) continue;
            diff->clear();
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const auto c = s.at(ox + x, oy + y);
                    if (!want(x, y, qRgb(c[0], c[1], c[2])) && diff->size() < 400)
                        *diff += " " + std::to_string(x) + "," + std::to_string(y);
                }
            if (diff->empty()) return;
        }
    };
    auto shown = [&](int x, int y) {
        const auto c = s.at(ox + x, oy + y);
        return qRgb(c[0], c[1], c[2]);
    };
    std::string diff;

    // the fill (29): the 4-connected region of the seed in one new colour
    tools.press(29);
    pointer.click(10, 10);
    QRgb fill = 0;
    canvas(
        [&](int x, int y, QRgb c) {
            if (r1.contains(x, y)) {
                if (!fill && c != model.pixel(x, y)) fill = c;
                return c == fill && c != model.pixel(x, y);
            }
            return c == model.pixel(x, y);
        },
        &diff);
    EXPECT_TRUE(diff.empty()) << "fill:" << diff;
    for (int y = r1.top(); y <= r1.bottom(); ++y)
        for (int x = r1.left(); x <= r1.right(); ++x) model.setPixel(x, y, fill);

    // the fill panel's 8-way box (its second check box: the white squares
    // in the side column below the tool bar, top to bottom), then a fill
    // that crosses the corner where r5 meets r6
    ASSERT_TRUE(s.take(window, shotFile));
    keepCopy(shotFile, qtest::buildDir() + "/pictol_fill_panel.ppm");
    const int side0 = brush.x0 - 4 * (bw + 4) - 8, top = brush.y1 + 5 * (bh + 6);
    std::vector<QRect> boxes;
    {
        std::vector<char> seen(size_t(s.r.width) * s.r.height);
        const int white[3] = {255, 255, 255};
        for (int y = top; y < s.r.height; ++y)
            for (int x = std::max(0, side0); x < std::min(s.r.width, side0 + 80); ++x) {
                if (seen[size_t(y) * s.r.width + x] || !s.is(x, y, white)) continue;
                QRect blob;
                std::vector<std::pair<int, int>> todo = {{x, y}};
                seen[size_t(y) * s.r.width + x] = 1;
                while (!todo.empty()) {
                    const auto [bx, by] = todo.back();
                    todo.pop_back();
                    blob |= QRect(bx, by, 1, 1);
                    for (const auto &[dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                        const int nx = bx + dx, ny = by + dy;
                        if (nx < 0 || ny < 0 || nx >= s.r.width || ny >= s.r.height) continue;
                        if (seen[size_t(ny) * s.r.width + nx] || !s.is(nx, ny, white)) continue;
                        seen[size_t(ny) * s.r.width + nx] = 1;
                        todo.push_back({nx, ny});
                    }
                }
                if (blob.width() >= 8 && blob.width() <= 16 && blob.height() >= 8 && blob.height() <= 16)
                    boxes.push_back(blob);
            }
    }
    ASSERT_GE(boxes.size(), 3u) << "the fill panel's three check boxes";
    std::sort(boxes.begin(), boxes.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    // the fill panel stands below the pen panel (whose Brushes box comes
    // first): its three boxes are the last three
    boxes.erase(boxes.begin(), boxes.end() - 3);
    xdo({"mousemove", "--window", window, std::to_string(boxes[1].center().x()), std::to_string(boxes[1].center().y()),
         "click", "1"});
    std::this_thread::sleep_for(400ms);
    pointer.click(72, 7);
    canvas(
        [&](int x, int y, QRgb c) { return c == (r5.contains(x, y) || r6.contains(x, y) ? fill : model.pixel(x, y)); },
        &diff);
    EXPECT_TRUE(diff.empty()) << "8-way fill:" << diff;
    for (const QRect &r : {r5, r6})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) model.setPixel(x, y, fill);

    // the magic wand (2): a click selects r4, a drag of the lifted
    // selection moves it 8 to the right, a right click outside commits it
    tools.press(2);
    pointer.click(42, 4);
    {
        XdoChain drag;
        drag.move(window, pointer.ox + 42, pointer.oy + 4).pause(80ms).then({"mousedown", "1"}).pause(100ms);
        for (int k = 1; k <= 4; ++k) drag.move(window, pointer.ox + 42 + 2 * k, pointer.oy + 4).pause(80ms);
        drag.then({"mouseup", "1"}).run();
        std::this_thread::sleep_for(300ms);
    }
    pointer.click(100, 10, 3);
    for (int y = r4.top(); y <= r4.bottom(); ++y)
        for (int x = r4.left(); x <= r4.right(); ++x) model.setPixel(x + 8, y, c4);
    canvas([&](int x, int y, QRgb c) { return c == model.pixel(x, y); }, &diff);
    EXPECT_TRUE(diff.empty()) << "magic wand:" << diff;

    // the stitch tool (23): dots at columns min + 4, min + 9 and min + 14 of
    // every row of the bar, in one colour
    tools.press(23);
    pointer.click(8, 31);
    QRgb dot = 0;
    canvas(
        [&](int x, int y, QRgb c) {
            const int k = x - bar.left();
            if (bar.contains(x, y) && (k == 4 || k == 9 || k == 14)) {
                if (!dot) dot = c;
                return c == dot && c != c3;
            }
            return c == model.pixel(x, y);
        },
        &diff);
    EXPECT_TRUE(diff.empty()) << "stitch:" << diff;
    for (int y = bar.top(); y <= bar.bottom(); ++y)
        for (int k : {4, 9, 14}) model.setPixel(bar.left() + k, y, dot);

    // the cleanup brush (17): a dab over the speck paints the draw circle
    // (radius 5) in the mean colour around it
    tools.press(17);
    pointer.click(46, 25);
    pointer.to(W + 40, H / 2);  // the pointer's circles away from the picture
    std::this_thread::sleep_for(300ms);
    canvas(
        [&](int x, int y, QRgb c) {
            if (std::abs(x - 46) <= 5 && std::abs(y - 25) <= 5) return c != cs;
            return c == model.pixel(x, y);
        },
        &diff);
    EXPECT_TRUE(diff.empty()) << "cleanup:" << diff;
    const QRgb mean = shown(46, 25);
    EXPECT_LE(std::abs(qRed(mean) - qRed(ground)) + std::abs(qGreen(mean) - qGreen(ground)) +
                  std::abs(qBlue(mean) - qBlue(ground)),
              12);
    EXPECT_EQ(shown(45, 25), mean);
    EXPECT_EQ(shown(47, 25), mean);
    keepCopy(shotFile, qtest::buildDir() + "/pictol_region_tools.ppm");
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

namespace {

// A click on the menu bar's title at menuX, then on the entry at (entryX,
// entryY), until a window named `expect` shows; on a loaded machine the
// menu can be late, so the pair is tried again after Escape.
std::string throughMenu(const std::string &window, int menuX, int entryX, int entryY, const std::string &expect)
{
    std::string shown;
    for (int attempt = 0; attempt < 3 && shown.empty(); ++attempt) {
        if (attempt > 0) xdo({"key", "Escape"});
        xdo({"mousemove", "--window", window, std::to_string(menuX), "10", "click", "1"});
        std::this_thread::sleep_for(attempt == 0 ? 400ms : 1500ms);
        xdo({"mousemove", "--window", window, std::to_string(entryX), std::to_string(entryY), "click", "1"});
        shown = waitForWindow(expect, 8s);
    }
    return shown;
}

// The window's title once it holds `part`, or the last title seen.
std::string waitForTitle(const std::string &window, const std::string &part)
{
    std::string title;
    for (int i = 0; i < 50; ++i) {
        title = xdo({"getwindowname", window});
        if (title.find(part) != std::string::npos) break;
        std::this_thread::sleep_for(200ms);
    }
    return title;
}

// A click at (x, y) of a window, its field's text selected and replaced.
void typeInto(const std::string &window, int x, int y, const std::string &text)
{
    xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    std::this_thread::sleep_for(200ms);
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "20", text});
    xdo({"key", "Tab"});
    std::this_thread::sleep_for(300ms);
}

// File > Import, the path typed into its file dialog: the import dialog
// that follows (empty when none).
std::string importByMenu(const std::string &window, const std::string &path)
{
    const std::string open = throughMenu(window, 14, 60, 224, "^Open$");
    if (open.empty()) return std::string();
    std::this_thread::sleep_for(500ms);
    xdo({"windowfocus", "--sync", open});
    xdo({"type", "--delay", "15", path});
    xdo({"key", "Return"});
    const std::string dialog = waitForWindow("^Import$", 20s);
    std::this_thread::sleep_for(500ms);
    return dialog;
}

// The shot's pixels of a w x h picture at (x0, y0) that differ from
// want(x, y) by more than `tolerance` in a channel, where counts(x, y).
std::string differing(const Shot &s, int x0, int y0, int w, int h, const std::function<QRgb(int, int)> &want,
                      int tolerance, const std::function<bool(int, int)> &counts = {})
{
    std::string out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (counts && !counts(x, y)) continue;
            const auto p = s.at(x0 + x, y0 + y);
            const QRgb q = want(x, y);
            if ((std::abs(p[0] - qRed(q)) > tolerance || std::abs(p[1] - qGreen(q)) > tolerance ||
                 std::abs(p[2] - qBlue(q)) > tolerance) &&
                out.size() < 300)
                out += " " + std::to_string(x) + "," + std::to_string(y);
        }
    return out;
}

}  // namespace

// File > Import through the real menu, three times: an EPS in the page
// dialog with a resolution typed in (twice the pixels), an SVG in the
// drawing dialog with a width typed in (the height following), and a
// three-page PDF with Select all (page 1 the document, pages 2 and 3 as
// layers a quarter of the visible part apart); each shown on the canvas as
// the interpreter, the other SVG renderer and the page layout make it.
TEST_F(Pictol, ImportDialogsByTheFileMenu)
{
    for (const char *tool : {"gs", "rsvg-convert"})
        if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
    // colours whose channels are whole multiples of 0.2 (exact in 8 bits)
    const QRgb a = qRgb(204, 51, 0), b = qRgb(0, 102, 204), c = qRgb(51, 153, 102), d = qRgb(153, 51, 204);
    const std::string eps = files.file("blocks.eps"), svg = files.file("drawing.svg"), pdf = files.file("three.pdf");
    // 40 x 30 points: a at the left, b above c at the right (y grows upwards)
    ASSERT_TRUE(qtest::writeFile(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n"
                                      "0.8 0.2 0 setrgbcolor 0 0 20 30 rectfill\n"
                                      "0.2 0.6 0.4 setrgbcolor 20 0 20 15 rectfill\n"
                                      "0 0.4 0.8 setrgbcolor 20 15 20 15 rectfill\nshowpage\n"));
    ASSERT_TRUE(qtest::writeFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='36'>"
                                      "<rect width='48' height='36' fill='#e6dccd'/>"
                                      "<rect x='4' y='3' width='20' height='14' fill='#c81e0a'/>"
                                      "<rect x='26' y='18' width='18' height='14' fill='#14b428'/>"
                                      "<rect x='8' y='22' width='10' height='10' fill='#0a28dc'/></svg>"));
    // 60 x 40 points a page: a | b, then c, then d
    const std::string ps = files.file("three.ps");
    ASSERT_TRUE(qtest::writeFile(ps, "%!PS\n<< /PageSize [60 40] >> setpagedevice\n"
                                     "0.8 0.2 0 setrgbcolor 0 0 30 40 rectfill 0 0.4 0.8 setrgbcolor 30 0 30 40 "
                                     "rectfill showpage\n"
                                     "0.2 0.6 0.4 setrgbcolor 0 0 60 40 rectfill showpage\n"
                                     "0.6 0.2 0.8 setrgbcolor 0 0 60 40 rectfill showpage\n"));
    ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps}),
              0);
    ASSERT_EQ(qtest::run({"rsvg-convert", "-w", "96", "-h", "72", "-o", files.file("rsvg.png"), svg}), 0);
    const QImage drawing = QImage(QString::fromStdString(files.file("rsvg.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawing.size(), QSize(96, 72));

    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shotFile);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas";
    Shot s;
    auto shownAs = [&](int w, int h, const std::function<QRgb(int, int)> &want, int tolerance,
                       const std::function<bool(int, int)> &counts = {}) {
        std::string diff = "no shot";
        for (int i = 0; i < 80 && !diff.empty(); ++i) {
            std::this_thread::sleep_for(200ms);
            if (s.take(window, shotFile)) diff = differing(s, at.first, at.second, w, h, want, tolerance, counts);
        }
        return diff;
    };

    // the EPS: 144 dpi typed into the horizontal resolution; the vertical
    // one follows and the page is 80 x 60 pixels
    std::string dialog = importByMenu(window, eps);
    ASSERT_FALSE(dialog.empty()) << "no page dialog for the EPS";
    typeInto(dialog, 187, 337, "144");
    xdo({"key", "Return"});
    EXPECT_NE(waitForTitle(window, "blocks.eps  (80x60)").find("blocks.eps  (80x60)"), std::string::npos);
    std::string diff = shownAs(
        80, 60, [&](int x, int y) { return x < 40 ? a : y < 30 ? b : c; }, 2);
    EXPECT_TRUE(diff.empty()) << "EPS at 144 dpi:" << diff;
    keepCopy(shotFile, qtest::buildDir() + "/pictol_import_eps.ppm");

    // the SVG: width 96 typed in, the height following to 72
    dialog = importByMenu(window, svg);
    ASSERT_FALSE(dialog.empty()) << "no size dialog for the SVG";
    typeInto(dialog, 295, 49, "96");
    xdo({"key", "Return"});
    EXPECT_NE(waitForTitle(window, "drawing.svg  (96x72)").find("drawing.svg  (96x72)"), std::string::npos);
    diff = shownAs(96, 72, [&](int x, int y) { return drawing.pixel(x, y); }, 3);
    EXPECT_TRUE(diff.empty()) << "SVG at width 96:" << diff;

    // the PDF: Select all, then OK by Return from the width field. Page 2
    // and page 3 lie (15, 10) and (30, 20) from the corner (a quarter of
    // the 60 x 40 visible part each); the layers' outlines run along their
    // edges, so the two pixels beside each edge do not count.
    dialog = importByMenu(window, pdf);
    ASSERT_FALSE(dialog.empty()) << "no page dialog for the PDF";
    xdo({"mousemove", "--window", dialog, "50", "304", "click", "1"});
    std::this_thread::sleep_for(300ms);
    Shot pages;
    ASSERT_TRUE(pages.take(dialog, files.file("pages.ppm")));
    keepCopy(files.file("pages.ppm"), qtest::buildDir() + "/pictol_import_pdf_dialog.ppm");
    xdo({"mousemove", "--window", dialog, "140", "405", "click", "1"});
    xdo({"key", "Return"});
    EXPECT_NE(waitForTitle(window, "three.pdf  (60x40)").find("three.pdf  (60x40)"), std::string::npos);
    diff = shownAs(
        60, 40, [&](int x, int y) { return x >= 30 && y >= 20 ? d : x >= 15 && y >= 10 ? c : x < 30 ? a : b; }, 2,
        [](int x, int y) {
            return std::abs(x - 15) > 2 && std::abs(x - 30) > 2 && std::abs(y - 10) > 2 && std::abs(y - 20) > 2;
        });
    EXPECT_TRUE(diff.empty()) << "three pages:" << diff;
    keepCopy(shotFile, qtest::buildDir() + "/pictol_import_pdf.ppm");
    sendDeleteWindow(window);
    // should the layers count as a change, the question on closing is
    // answered with its second button, No
    int status = -1;
    for (int i = 0; i < 50 && status < 0; ++i) {
        status = p.wait(200);
        const std::string question = status < 0 ? xdo({"search", "--onlyvisible", "--name", "^Warning$"}) : "";
        if (question.empty()) continue;
        xdo({"windowfocus", "--sync", question.substr(0, question.find('\n'))});
        xdo({"key", "--delay", "100", "Tab", "space"});
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

// File > Revert through the real menu after a cut: the question's second
// button keeps the change, its first reads the file again (the picture
// back, the change remark gone from the caption) and closing then asks
// nothing.
TEST_F(Pictol, RevertByTheFileMenu)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    const std::pair<int, int> at = waitForPicture(window, shotFile);
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas";
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "--delay", "150", "ctrl+a", "ctrl+x"});
    const int white[3] = {255, 255, 255};
    Shot s;
    auto whiteCount = [&] {
        return s.take(window, shotFile) ? s.count(white, at.first, at.second, at.first + kW, at.second + kH) : -1;
    };
    int n = 0;
    for (int i = 0; i < 20 && n != kW * kH; ++i) {
        std::this_thread::sleep_for(200ms);
        n = whiteCount();
    }
    ASSERT_EQ(n, kW * kH) << "the cut leaves white";
    EXPECT_NE(waitForTitle(window, "(changed)").find("(changed)"), std::string::npos);

    // No: nothing changes
    std::string question = throughMenu(window, 14, 60, 195, "^Warning$");
    ASSERT_FALSE(question.empty()) << "no question on revert";
    std::this_thread::sleep_for(400ms);
    xdo({"windowfocus", "--sync", question});
    xdo({"key", "--delay", "100", "Tab", "space"});
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(whiteCount(), kW * kH) << "the second button reverted";
    EXPECT_NE(xdo({"getwindowname", window}).find("(changed)"), std::string::npos);

    // Yes: the file again
    question = throughMenu(window, 14, 60, 195, "^Warning$");
    ASSERT_FALSE(question.empty()) << "no question on revert";
    std::this_thread::sleep_for(400ms);
    xdo({"windowfocus", "--sync", question});
    xdo({"key", "Return"});
    EXPECT_EQ(waitForPicture(window, shotFile), at) << "the picture is not back";
    const std::string title = xdo({"getwindowname", window});
    EXPECT_EQ(title.find("(changed)"), std::string::npos) << title;
    keepCopy(shotFile, qtest::buildDir() + "/pictol_revert.ppm");
    closeAndCheck(p, window);
}

// The document's contour thickening, run headless (program_gui_contour_model.cpp).
std::vector<unsigned> crossThickenedHeadless(const std::string &png, unsigned rgb);

// Tools > Contour through the real menu on the six-colour picture, the
// green stripes' cell picked in the palette page first: the dialog's
// swatches take that colour, so Cross and OK thicken the stripes by one
// pixel to the left, right, top and bottom (not across the corners), as the
// document's own operation does on the same picture headless.
TEST_F(Pictol, ContourDialogFromTheToolsMenu)
{
    const std::string indexed = files.file("six colours.png");
    ASSERT_TRUE(makeIndexedPicture(indexed));
    const std::vector<unsigned> want = crossThickenedHeadless(indexed, qRgb(kSix[2][0], kSix[2][1], kSix[2][2]));
    ASSERT_EQ(want.size(), 60u * 40u) << "the headless model";
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const int *c = kSix[sixIndex(x, y)];
            changed += want[size_t(y) * 60 + x] != (unsigned(qRgb(c[0], c[1], c[2])) & 0xffffffu);
        }
    ASSERT_GT(changed, 0);
    qtest::Program p;
    p.start({pictol, indexed});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    int panel = 0, ox = -1, oy = -1;
    for (int attempt = 0; attempt < 40 && ox < 0; ++attempt) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
        panel = s.r.width - 193;
        const auto band = s.blocks(kSix[1], 0, panel);
        if (!band.empty()) ox = band.front().first, oy = band.front().second;
    }
    ASSERT_GE(ox, 0) << "the picture is not on the canvas";
    // the green cell of the palette page (below the pen panel's swatches)
    const auto green = s.blocks(kSix[2], panel, s.r.width);
    ASSERT_FALSE(green.empty()) << "no green cell in the palette page";
    click(window, green.back().first + 3, green.back().second + 3);
    const std::string contour = throughMenu(window, 207, 250, 36, "^Contour$");
    ASSERT_FALSE(contour.empty()) << "no contour dialog";
    std::this_thread::sleep_for(500ms);
    // Cross (the direction grid's fourth column, middle row), then OK
    click(contour, 402, 126);
    Shot dlg;
    ASSERT_TRUE(dlg.take(contour, files.file("contour.ppm")));
    keepCopy(files.file("contour.ppm"), qtest::buildDir() + "/pictol_contour_dialog.ppm");
    click(contour, 302, 322);
    std::string diff = "no shot";
    for (int i = 0; i < 80 && !diff.empty(); ++i) {
        std::this_thread::sleep_for(200ms);
        if (s.take(window, shotFile))
            diff = differing(
                s, ox, oy, 60, 40, [&](int x, int y) { return QRgb(want[size_t(y) * 60 + x]); }, 0);
    }
    EXPECT_TRUE(diff.empty()) << "contour:" << diff;
    keepCopy(shotFile, qtest::buildDir() + "/pictol_contour.ppm");
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

// --- File > Print: the set-up, the page, the preview and a page to a file ---

namespace {

// The rows of a screenshot holding a pixel of exactly this colour.
std::vector<int> rowsWith(const Shot &s, const int c[3])
{
    std::vector<int> rows;
    for (int y = 0; y < s.r.height; ++y)
        for (int x = 0; x < s.r.width; ++x)
            if (s.is(x, y, c)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// Runs of consecutive rows.
int groups(const std::vector<int> &rows)
{
    int n = 0;
    for (size_t i = 0; i < rows.size(); ++i) n += i == 0 || rows[i] != rows[i - 1] + 1;
    return n;
}

}  // namespace

TEST_F(Pictol, PrintAPageToAFileWithItsPreview)
{
    // the indexed picture as ImageMagick writes it, without a resolution:
    // the page tiles it as ImageMagick does below
    ASSERT_TRUE(qtest::writeFile(picture + ".ppm", pictolwalk::indexedPpm()));
    ASSERT_TRUE(convertOnce({picture + ".ppm", "-type", "Palette"}, "PNG8:", picture));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    ASSERT_TRUE(std::filesystem::create_directory(p.home.path() + "/Desktop"));
    const std::string shot = files.file("shot.ppm");
    Box red;
    for (int i = 0; i < 120 && red.null(); ++i) {
        std::this_thread::sleep_for(200ms);
        red = findColour(window, shot, kSix[1][0], kSix[1][1], kSix[1][2], true);
    }
    ASSERT_FALSE(red.null()) << "the picture is not on the canvas";

    // Ctrl+P opens the print dialog, its OK button in focus
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "ctrl+p"});
    const std::string print = waitForWindow("^Print$", 10s);
    ASSERT_FALSE(print.empty()) << "no print dialog";
    std::this_thread::sleep_for(400ms);
    // Tab past Preview and Cancel to the set-up button
    xdo({"key", "--delay", "80", "Tab", "Tab", "Tab", "space"});
    const std::string setup = waitForWindow("^Printer set-up$", 10s);
    ASSERT_FALSE(setup.empty()) << "no printer set-up";
    xdo({"windowfocus", "--sync", setup});
    std::this_thread::sleep_for(300ms);
    // the PNG slot typed into the printer list; past the lists and their
    // echo fields to the folder box (the desktop) and the file name
    xdo({"type", "--delay", "80", "PN"});
    std::this_thread::sleep_for(200ms);
    xdo({"key", "--delay", "60", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Down", "Tab", "ctrl+a"});
    xdo({"type", "--delay", "20", "walk page.png"});
    xdo({"key", "Return"});
    for (int i = 0; i < 30 && !xdo({"search", "--onlyvisible", "--name", "^Printer set-up$"}).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Printer set-up$"}).empty()) << "the set-up stayed open";

    // the page: no borders, 50 x 40 mm; title and used colours on; Preview
    xdo({"windowfocus", "--sync", print});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "--delay", "60", "Tab", "Tab"});
    for (const char *v : {"0", "0", "50", "40"}) {
        xdo({"type", v});
        xdo({"key", "Tab"});
    }
    xdo({"key", "--delay", "60", "Tab", "Tab", "Tab", "Tab", "Tab", "space", "Tab", "Tab", "space", "Tab", "Tab",
         "space"});
    const std::string preview = waitForWindow("^Preview$", 10s);
    ASSERT_FALSE(preview.empty()) << "no preview";
    std::this_thread::sleep_for(800ms);
    Shot s;
    ASSERT_TRUE(s.take(preview, files.file("preview.ppm")));
    keepCopy(files.file("preview.ppm"), qtest::buildDir() + "/pictol_print_preview.ppm");
    // the colour strip: the first row with all six colours (no row of the
    // picture has them all)
    int strip = -1;
    for (int y = 0; y < s.r.height && strip < 0; ++y) {
        int found = 0;
        for (int k = 0; k < 6; ++k)
            for (int x = 0; x < s.r.width; ++x)
                if (s.is(x, y, kSix[k])) {
                    ++found;
                    break;
                }
        if (found == 6) strip = y;
    }
    ASSERT_GE(strip, 0) << "no used-colour strip";
    // above it the repeated picture: its top band in more than one run of rows
    std::vector<int> band = rowsWith(s, kSix[1]);
    band.erase(std::remove_if(band.begin(), band.end(), [&](int y) { return y >= strip; }), band.end());
    ASSERT_FALSE(band.empty()) << "no picture above the strip";
    EXPECT_GE(groups(band), 2) << "the picture repeats down the page";
    // and above the picture the title: dark text
    int dark = 0;
    for (int y = 0; y < band.front(); ++y)
        for (int x = 0; x < s.r.width; ++x) {
            const auto c = s.at(x, y);
            dark += c[0] + c[1] + c[2] < 150;
        }
    EXPECT_GT(dark, 20) << "no title above the picture";

    // the preview closed as a window manager does; OK prints the page
    sendDeleteWindow(preview);
    for (int i = 0; i < 30 && !xdo({"search", "--onlyvisible", "--name", "^Preview$"}).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    xdo({"windowfocus", "--sync", print});
    std::this_thread::sleep_for(300ms);
    xdo({"key", "--delay", "80", "shift+Tab", "space"});
    const std::string out = p.home.path() + "/Desktop/walk page.png";
    for (int i = 0; i < 50 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(out)) << p.out() << p.err();
    // a message names the file written; its OK closes it
    const std::string told = waitForWindow("^Printer$", 8s);
    ASSERT_FALSE(told.empty()) << "no message about the file written";
    xdo({"windowfocus", "--sync", told});
    xdo({"key", "Return"});
    for (int i = 0; i < 30 && !xdo({"search", "--onlyvisible", "--name", "^Print$"}).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Print$"}).empty()) << "the print dialog closed";

    // 50 x 40 mm at 100 dpi: 196 x 156, a title of 27 rows, the picture
    // over 26 mm (102 rows) as ImageMagick tiles it, the colour strip
    std::string size;
    ASSERT_EQ(qtest::run({"identify", "-format", "%w %h", out}, &size), 0);
    EXPECT_EQ(size, "196 156");
    ASSERT_EQ(qtest::run({"convert", "-size", "196x102", "tile:" + picture, "-type", "TrueColor",
                          files.file("area.png")}),
              0);
    ASSERT_EQ(qtest::run({"convert", out, "-crop", "196x102+0+27", "+repage", "-type", "TrueColor",
                          files.file("got.png")}),
              0);
    EXPECT_EQ(qtest::run({"compare", "-metric", "AE", files.file("got.png"), files.file("area.png"), "null:"}), 0)
        << "the picture area";
    ASSERT_EQ(qtest::run({"convert", out, "-depth", "8", "ppm:" + files.file("page.ppm")}), 0);
    qtest::Raster page;
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(files.file("page.ppm")), page));
    auto pixel = [&](int x, int y) {
        const size_t i = (size_t(y) * page.width + x) * 3;
        return std::array<int, 3>{int(page.samples[i]), int(page.samples[i + 1]), int(page.samples[i + 2])};
    };
    int title = 0;
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 196; ++x) title += pixel(x, y)[0] < 90;
    EXPECT_GT(title, 30) << "dark text in the title strip";
    // the bands, most used first, each as wide as its share of the 2400 pixels
    const int order[6] = {0, 1, 4, 2, 3, 5}, count[6] = {759, 480, 378, 320, 256, 207};
    int sum = 0;
    for (int k = 0; k < 6; ++k) {
        const int x0 = sum * 196 / 2400;
        sum += count[k];
        const int x1 = sum * 196 / 2400 - 1;
        for (int x : {x0, x1}) {
            const auto c = pixel(x, 155);
            EXPECT_TRUE(c[0] == kSix[order[k]][0] && c[1] == kSix[order[k]][1] && c[2] == kSix[order[k]][2])
                << "colour " << order[k] << " at " << x;
        }
    }
    closeAndCheck(p, window);
    EXPECT_EQ(p.err().find("arning"), std::string::npos) << p.err();
}

// --- the transforms ---

namespace {

// A raster read back from a file (ImageMagick converts) as a QImage.
QImage readBack(const std::string &file, const std::vector<std::string> &ops, const std::string &ppm)
{
    std::vector<std::string> args{file};
    args.insert(args.end(), ops.begin(), ops.end());
    args.insert(args.end(), {"-depth", "8"});
    qtest::Raster r;
    if (!convertOnce(args, "ppm:", ppm) || !qtest::parsePnm(qtest::readFile(ppm), r) || r.channels != 3)
        return QImage();
    QImage img(r.width, r.height, QImage::Format_RGB32);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const size_t i = (size_t(y) * r.width + x) * 3;
            img.setPixel(x, y, qRgb(r.samples[i], r.samples[i + 1], r.samples[i + 2]));
        }
    return img;
}

// Where the model lies whole in the shot, or (-1, -1).
std::pair<int, int> locate(const Shot &s, const QImage &model)
{
    for (int sy = 0; sy + model.height() <= s.r.height; ++sy)
        for (int sx = 0; sx + model.width() <= s.r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < model.height() && match; ++y)
                for (int x = 0; x < model.width() && match; ++x) {
                    const QRgb m = model.pixel(x, y);
                    const int c[3] = {qRed(m), qGreen(m), qBlue(m)};
                    match = s.is(sx + x, sy + y, c);
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

// The projective map that takes the rectangle (0, 0)-(w, h) onto the
// quadrilateral q (top-left, top-right, bottom-right, bottom-left), solved
// as eight unknowns: (x, y) -> ((a x + b y + c) / (g x + h y + 1), (d x + e y + f) / (...)).
std::array<double, 8> rectToQuad(double w, double h, const QPoint q[4])
{
    const double u[4] = {0, w, w, 0}, v[4] = {0, 0, h, h};
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double X = q[i].x(), Y = q[i].y();
        double *r1 = m[2 * i], *r2 = m[2 * i + 1];
        r1[0] = u[i], r1[1] = v[i], r1[2] = 1, r1[6] = -u[i] * X, r1[7] = -v[i] * X, r1[8] = X;
        r2[3] = u[i], r2[4] = v[i], r2[5] = 1, r2[6] = -u[i] * Y, r2[7] = -v[i] * Y, r2[8] = Y;
    }
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        std::swap(m[c], m[p]);
        for (int r = 0; r < 8; ++r)
            if (r != c) {
                const double k = m[r][c] / m[c][c];
                for (int j = c; j < 9; ++j) m[r][j] -= k * m[c][j];
            }
    }
    std::array<double, 8> s;
    for (int i = 0; i < 8; ++i) s[i] = m[i][8] / m[i][i];
    return s;
}

}  // namespace

// The rotate and scale button shows the resize and rotate dialog; twice the
// width typed and Return doubles the picture by pixel repetition (as
// ImageMagick's -sample 200%); the dialog's 90 button turns it (as -rotate
// 90); on a lifted selection the right edge's handle dragged widens it; the
// free transform button, its corners dragged onto a quadrilateral and OK
// straighten it (against the projective map of the same corners); the
// free transform dialog's Close leaves the tool.
TEST_F(Pictol, TransformTools)
{
    constexpr int W = 60, H = 40;
    ASSERT_TRUE(makeSelectionPicture(picture, W, H));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    QImage model = readBack(picture, {}, files.file("model.ppm"));
    ASSERT_FALSE(model.isNull());
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (s.take(window, shotFile)) at = locate(s, model);
    }
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    const Box brush = findColour(window, shotFile, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    const ToolBar bar{window, brush, 500ms};
    auto to = [&](int x, int y) {
        xdo({"mousemove", "--window", window, std::to_string(at.first + x), std::to_string(at.second + y)});
        std::this_thread::sleep_for(80ms);
    };
    auto drag = [&](int x1, int y1, int x2, int y2) {
        XdoChain chain;
        chain.move(window, at.first + x1, at.second + y1).pause(80ms).then({"mousedown", "1"}).pause(80ms);
        for (int k = 1; k <= 4; ++k)
            chain.move(window, at.first + x1 + (x2 - x1) * k / 4, at.second + y1 + (y2 - y1) * k / 4).pause(80ms);
        chain.then({"mouseup", "1"}).run();
        std::this_thread::sleep_for(300ms);
    };
    auto keys = [&](const std::string &target, std::vector<std::string> k) {
        xdo({"windowfocus", "--sync", target});
        k.insert(k.begin(), {"key", "--delay", "80"});
        xdo(k);
        std::this_thread::sleep_for(400ms);
    };
    // The model found whole on the canvas, taken again until the drawing
    // settles; its place becomes the canvas origin.
    auto shows = [&](const QImage &want, const char *step) {
        std::pair<int, int> found{-1, -1};
        for (int i = 0; i < 100 && found.first < 0; ++i) {
            std::this_thread::sleep_for(250ms);
            if (s.take(window, shotFile)) found = locate(s, want);
        }
        keepCopy(shotFile, qtest::buildDir() + "/pictol_transform_" + step + ".ppm");
        if (found.first >= 0) at = found;
        return found.first >= 0;
    };

    // rotate and scale (25): the dialog, 120 typed over the width, Return
    bar.press(25);
    std::string dialog = waitForWindow("^Resize and rotate$", 8s);
    ASSERT_FALSE(dialog.empty()) << "no resize and rotate dialog";
    keys(dialog, {"ctrl+a", "1", "2", "0", "Return"});
    const QImage doubled = readBack(picture, {"-sample", "200%"}, files.file("doubled.ppm"));
    ASSERT_EQ(doubled.size(), QSize(2 * W, 2 * H));
    EXPECT_TRUE(shows(doubled, "doubled")) << "the picture doubled by pixel repetition";
    EXPECT_TRUE(waitForGone("^Resize and rotate$")) << "OK closes the dialog";

    // again, the dialog's 90 button (seven back from the width in the tab
    // chain), then the brush leaves the tool
    bar.press(25);
    dialog = waitForWindow("^Resize and rotate$", 8s);
    ASSERT_FALSE(dialog.empty());
    keys(dialog, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab",
                  "space"});
    bar.press(14);
    const QImage turned = readBack(files.file("doubled.ppm"), {"-rotate", "90"}, files.file("turned.ppm"));
    ASSERT_EQ(turned.size(), QSize(2 * H, 2 * W));
    EXPECT_TRUE(shows(turned, "turned")) << "the picture turned by 90 degrees";
    model = turned;

    // a band lifted by the select tool (0) and an arrow; its right edge's
    // handle at (29, 17) dragged to 39 widens it to 30 columns
    bar.press(0);
    drag(10, 10, 29, 24);
    keys(window, {"Right"});
    bar.press(25);
    ASSERT_FALSE(waitForWindow("^Resize and rotate$", 8s).empty());
    to(28, 17);
    to(29, 17);
    drag(29, 17, 39, 17);
    bar.press(14);
    bar.press(3);  // merged
    {
        bool settled = false;
        std::string why;
        for (int i = 0; i < 80 && !settled; ++i) {
            std::this_thread::sleep_for(300ms);
            if (!s.take(window, shotFile)) continue;
            why.clear();
            auto shown = [&](int x, int y) {
                const auto c = s.at(at.first + x, at.second + y);
                return qRgb(c[0], c[1], c[2]);
            };
            // every column of the wider band is one of the band's, in order,
            // the first and the last kept; the rest of the picture as it was
            const auto sameColumn = [&](int x, int k) {
                for (int y = 10; y < 25; ++y)
                    if (shown(x, y) != model.pixel(k, y)) return false;
                return true;
            };
            if (!sameColumn(10, 10) || !sameColumn(39, 29)) why = "the band's ends moved";
            int from = 10;
            for (int x = 10; x < 40 && why.empty(); ++x) {
                int k = from;
                while (k < 30 && !sameColumn(x, k)) ++k;
                if (k == 30) why = "column " + std::to_string(x) + " is none of the band's";
                from = k;
            }
            for (int y = 0; y < model.height() && why.empty(); ++y)
                for (int x = 0; x < model.width() && why.empty(); ++x)
                    if (!(x >= 10 && x < 40 && y >= 10 && y < 25) && shown(x, y) != model.pixel(x, y))
                        why = "changed outside the band at " + std::to_string(x) + "," + std::to_string(y);
            settled = why.empty();
        }
        keepCopy(shotFile, qtest::buildDir() + "/pictol_transform_widened.ppm");
        EXPECT_TRUE(settled) << why;
        for (int y = 0; y < model.height(); ++y)
            for (int x = 0; x < model.width(); ++x) {
                const auto c = s.at(at.first + x, at.second + y);
                model.setPixel(x, y, qRgb(c[0], c[1], c[2]));
            }
    }

    // free transform (26) on a lifted band: its four corners dragged onto
    // a quadrilateral, OK, then the dialog's Close leaves the tool
    bar.press(0);
    drag(40, 50, 75, 100);
    keys(window, {"Right"});
    bar.press(26);
    const std::string free = waitForWindow("^Free transform$", 8s);
    ASSERT_FALSE(free.empty()) << "no free transform dialog";
    const QPoint frame[4] = {{40, 50}, {75, 50}, {75, 100}, {40, 100}};
    const QPoint quad[4] = {{46, 58}, {70, 53}, {73, 96}, {44, 92}};
    for (int i = 0; i < 4; ++i) drag(frame[i].x(), frame[i].y(), quad[i].x(), quad[i].y());
    std::istringstream geometry(xdo({"getwindowgeometry", "--shell", free}));
    int fw = 0, fh = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) fw = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) fh = std::stoi(line.substr(7));
    }
    ASSERT_GT(fw, 0);
    click(free, fw / 4, fh / 2);      // OK
    click(free, 3 * fw / 4, fh / 2);  // Close
    EXPECT_TRUE(waitForGone("^Free transform$")) << "Close hides the dialog";
    bar.press(3);  // merged
    const QRect area(39, 48, 73 - 44 + 10, 96 - 53 + 10);
    QPoint q[4];
    for (int i = 0; i < 4; ++i) q[i] = quad[i] - area.topLeft();
    const std::array<double, 8> m = rectToQuad(area.width(), area.height(), q);
    QImage straight = model;
    QImage exact(model.size(), QImage::Format_Mono);
    exact.fill(1);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const double g = m[6] * x + m[7] * y + 1;
            const double fx = (m[0] * x + m[1] * y + m[2]) / g, fy = (m[3] * x + m[4] * y + m[5]) / g;
            if (!(fx > -1 && fx < area.width() && fy > -1 && fy < area.height())) continue;
            straight.setPixel(area.left() + x, area.top() + y,
                              model.pixel(area.left() + int(fx), area.top() + int(fy)));
            // a source position on a pixel border may fall to either side
            const auto border = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
            if (border(fx) || border(fy)) exact.setPixel(area.left() + x, area.top() + y, 0);
        }
    std::string why;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(300ms);
        if (!s.take(window, shotFile)) continue;
        why.clear();
        int olive = 0;
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const auto c = s.at(at.first + x, at.second + y);
                olive += c[0] == 128 && c[1] == 128 && c[2] == 0;
                if (exact.pixelIndex(x, y) == 1 && qRgb(c[0], c[1], c[2]) != straight.pixel(x, y) && why.empty())
                    why = "differs at " + std::to_string(x) + "," + std::to_string(y);
            }
        if (olive) why += " and the frame is still drawn";
        if (why.empty()) break;
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_transform_straightened.ppm");
    EXPECT_TRUE(why.empty()) << why;
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}

// The layer panel (F5) and Tools > Multiple paste (Ctrl+Shift+V) on a
// plain 500 x 400 picture: the main layer's row dragged onto the create
// button gives a floating copy and a second row, renamed by typing, and
// dragged onto the delete button goes again. A small pattern loaded as a
// layer with the panel's open button is the motif: the dialog set to 3
// across and 2 down with gaps of 10 previews six copies, Close brings back
// one, Preview and OK keep six; the eye of its row hides and shows it; its
// row dragged onto the delete button removes it from table and canvas.
TEST_F(Pictol, LayerPanelAndMultiplePaste)
{
    ASSERT_TRUE(makePicture(picture, 500, 400, 440, 360));
    const std::string motif = files.file("motif.png");
    ASSERT_TRUE(makePicture(motif));
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    for (int i = 0; i < 160 && findPatternPart(s, 0, 0, 20, 20).first < 0; ++i) {
        std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(s.take(window, shotFile));
    }
    ASSERT_GE(findPatternPart(s, 0, 0, 20, 20).first, 0) << "the picture is not on the canvas";
    // the inside of the pattern (away from a selection's outline) at the
    // copy in column i and row j of gaps of 10 from (ox, oy)
    int ox = -1, oy = -1;
    const auto copyAt = [&](const Shot &shot, int i, int j) {
        const int x0 = ox + i * (kW + 10), y0 = oy + j * (kH + 10);
        for (int y = 3; y < kH - 3; ++y)
            for (int x = 3; x < kW - 3; ++x) {
                int c[3];
                pattern(x, y, c);
                if (!shot.is(x0 + x, y0 + y, c)) return false;
            }
        return true;
    };
    const auto copies = [&](const Shot &shot) {
        int n = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i) n += copyAt(shot, i, j);
        return n;
    };
    const auto waitCopies = [&](int wanted) {
        int seen = -1;
        for (int i = 0; i < 100 && seen != wanted; ++i) {
            std::this_thread::sleep_for(200ms);
            if (s.take(window, shotFile)) seen = copies(s);
        }
        return seen;
    };
    // every place of an icon in the shot
    const auto findAll = [](const Shot &shot, const qtest::Raster &icon) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y + icon.height <= shot.r.height; ++y)
            for (int x = 0; x + icon.width <= shot.r.width; ++x) {
                bool match = true;
                for (int j = 0; j < icon.height && match; ++j)
                    for (int i = 0; i < icon.width && match; ++i) {
                        const size_t k = (size_t(j) * icon.width + i) * 4;
                        if (icon.samples[k + 3] != 255) continue;
                        const auto c = shot.at(x + i, y + j);
                        match = c[0] == icon.samples[k] && c[1] == icon.samples[k + 1] && c[2] == icon.samples[k + 2];
                    }
                if (match) out.push_back({x, y});
            }
        return out;
    };
    qtest::Raster eye, create, remove, open;
    ASSERT_TRUE(loadIcon("eye", files.file("eye.pam"), eye));
    ASSERT_TRUE(loadIcon("document-new", files.file("new.pam"), create));
    ASSERT_TRUE(loadIcon("edit-delete", files.file("delete.pam"), remove));
    ASSERT_TRUE(loadIcon("document-open", files.file("open.pam"), open));
    const auto eyes = [&](int wanted) {
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < 25; ++i) {
            std::this_thread::sleep_for(200ms);
            if (!s.take(window, shotFile)) continue;
            found = findAll(s, eye);
            if (int(found.size()) == wanted) break;
        }
        return found;
    };
    const auto dragTo = [&](std::pair<int, int> from, std::pair<int, int> to) {
        XdoChain chain;
        chain.move(window, from.first, from.second).then({"mousedown", "1"}).pause(200ms);
        for (int step = 1; step <= 10; ++step)
            chain.move(window, from.first + (to.first - from.first) * step / 10,
                       from.second + (to.second - from.second) * step / 10)
                .pause(60ms);
        chain.move(window, to.first + 1, to.second).pause(300ms).then({"mouseup", "1"}).run();
        std::this_thread::sleep_for(500ms);
    };
    const auto centre = [](std::pair<int, int> at, const qtest::Raster &icon) {
        return std::make_pair(at.first + icon.width / 2, at.second + icon.height / 2);
    };

    // F5: the layer page with the main layer's row
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "F5"});
    auto rows = eyes(1);
    ASSERT_EQ(rows.size(), 1u) << "one row with its eye";
    const auto newAt = s.find(create), deleteAt = s.find(remove), openAt = s.find(open);
    ASSERT_GE(newAt.first, 0) << "no create button";
    ASSERT_GE(deleteAt.first, 0) << "no delete button";
    ASSERT_GE(openAt.first, 0) << "no open button";
    const auto rowName = [&](int r) { return std::make_pair(rows[r].first + 60, rows[r].second + eye.height / 2); };
    // the main layer's row onto the create button: a floating copy on top
    dragTo(rowName(0), centre(newAt, create));
    rows = eyes(2);
    keepCopy(shotFile, qtest::buildDir() + "/pictol_layer_duplicated.ppm");
    ASSERT_EQ(rows.size(), 2u) << "a second row";
    // renamed by typing in its name cell
    Shot before = s;
    click(window, rowName(0).first, rowName(0).second, "1", {"--repeat", "2"});
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "30", "Woven copy"});
    xdo({"key", "Return"});
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(s.take(window, shotFile));
    int changed = 0;
    for (int y = rows[0].second - 4; y < rows[0].second + eye.height + 4; ++y)
        for (int x = rows[0].first + eye.width + 8; x < s.r.width - 10; ++x) changed += s.at(x, y) != before.at(x, y);
    EXPECT_GT(changed, 30) << "the row shows the new name";
    // and onto the delete button: one row again
    dragTo(rowName(0), centre(deleteAt, remove));
    rows = eyes(1);
    ASSERT_EQ(rows.size(), 1u) << "the copy is deleted";

    // the open button loads the small pattern as a floating layer
    click(window, centre(openAt, open).first, centre(openAt, open).second);
    const std::string load = waitForWindow("^Load layer$", 8s);
    ASSERT_FALSE(load.empty()) << "no file dialog";
    std::this_thread::sleep_for(500ms);
    xdo({"type", "--delay", "15", motif});
    xdo({"key", "Return"});
    rows = eyes(2);
    ASSERT_EQ(rows.size(), 2u) << "the loaded layer's row";
    for (int i = 0; i < 80 && ox < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(s.take(window, shotFile));
        std::tie(ox, oy) = findPatternPart(s, 3, 3, kW - 6, kH - 6);
        if (ox >= 0) ox -= 3, oy -= 3;
    }
    ASSERT_GE(ox, 0) << "the loaded layer is not on the canvas";
    ASSERT_EQ(copies(s), 1);

    // Ctrl+Shift+V: 3 across, 2 down, gaps of 10, Preview: six copies
    const auto openPaste = [&] {
        xdo({"windowfocus", "--sync", window});
        xdo({"key", "ctrl+shift+v"});
        const std::string d = waitForWindow("^Multiple paste$", 8s);
        if (d.empty()) return d;
        xdo({"windowmove", "--sync", d, "800", "0"});
        std::this_thread::sleep_for(400ms);
        xdo({"windowfocus", "--sync", d});
        std::this_thread::sleep_for(200ms);
        return d;
    };
    std::string dialog = openPaste();
    ASSERT_FALSE(dialog.empty()) << "no multiple paste dialog";
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "40", "3"});
    Shot dlg;
    ASSERT_TRUE(dlg.take(dialog, files.file("paste.ppm")));
    qtest::Raster gapIcon;
    ASSERT_TRUE(loadIcon("motif-distance2", files.file("gap.pam"), gapIcon));
    const auto gap = dlg.find(gapIcon);
    ASSERT_GE(gap.first, 0) << "no gap button";
    click(dialog, gap.first + gapIcon.width / 2, gap.second + gapIcon.height / 2);
    // from the gap button: copies across, gap across, copies down, gap
    // down, OK, Preview
    xdo({"key", "--delay", "80", "Tab", "Tab"});
    xdo({"type", "--delay", "40", "10"});
    xdo({"key", "Tab"});
    xdo({"type", "--delay", "40", "2"});
    xdo({"key", "Tab"});
    xdo({"type", "--delay", "40", "10"});
    xdo({"key", "--delay", "80", "Tab", "Tab", "space"});
    int seen = waitCopies(6);
    ASSERT_TRUE(dlg.take(dialog, files.file("paste.ppm")));
    keepCopy(files.file("paste.ppm"), qtest::buildDir() + "/pictol_multiple_paste_dialog.ppm");
    keepCopy(shotFile, qtest::buildDir() + "/pictol_multiple_paste_preview.ppm");
    EXPECT_EQ(seen, 6) << "the preview shows six copies";
    // Close (after Preview in the tab order): the single copy again
    xdo({"key", "--delay", "80", "Tab", "space"});
    EXPECT_EQ(waitCopies(1), 1) << "Close takes the preview back";
    EXPECT_TRUE(copyAt(s, 0, 0));
    EXPECT_TRUE(xdo({"search", "--onlyvisible", "--name", "^Multiple paste$"}).empty());
    // again, with the settings kept: Preview, then OK keeps the six
    dialog = openPaste();
    ASSERT_FALSE(dialog.empty());
    xdo({"key", "--delay", "80", "Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    std::this_thread::sleep_for(600ms);
    xdo({"key", "--delay", "80", "shift+Tab", "space"});
    EXPECT_EQ(waitCopies(6), 6) << "OK keeps the six copies";
    EXPECT_TRUE(waitForGone("^Multiple paste$")) << "OK closes the dialog";

    // the eye of the floating row hides it and shows it again
    rows = eyes(2);
    ASSERT_EQ(rows.size(), 2u);
    click(window, rows[0].first + eye.width / 2, rows[0].second + eye.height / 2);
    EXPECT_EQ(waitCopies(0), 0) << "hidden";
    click(window, rows[0].first + eye.width / 2, rows[0].second + eye.height / 2);
    EXPECT_EQ(waitCopies(6), 6) << "shown again";

    // its row onto the delete button: gone from the table and the canvas
    dragTo(rowName(0), centre(deleteAt, remove));
    rows = eyes(1);
    EXPECT_EQ(rows.size(), 1u) << "one row left";
    EXPECT_EQ(waitCopies(0), 0) << "the copies are gone";
    keepCopy(shotFile, qtest::buildDir() + "/pictol_layer_deleted.ppm");
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}

// --- the structure tools ---

namespace {

// The picture with its columns (or rows) rolled so that `first` comes first.
QImage rolled(const QImage &m, int first, bool columns)
{
    QImage out(m.size(), QImage::Format_RGB32);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            out.setPixel(x, y, columns ? m.pixel((x + first) % m.width(), y) : m.pixel(x, (y + first) % m.height()));
    return out;
}

// n columns of colour c inserted before column at of every row (cut[y]
// when given), or n columns removed from there.
QImage columnsChanged(const QImage &m, const std::vector<int> &cut, int n, QRgb c, bool insert)
{
    QImage out(m.width() + (insert ? n : -n), m.height(), QImage::Format_RGB32);
    for (int y = 0; y < m.height(); ++y) {
        const int at = cut[size_t(y) % cut.size()];
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, x < at ? m.pixel(x, y)
                               : insert ? (x < at + n ? c : m.pixel(x - n, y))
                                        : m.pixel(x + n, y));
    }
    return out;
}

}  // namespace

// The structure tools picked on the tool bar and used on the canvas at zoom
// 1, the canvas compared with pictures the test computes: the column shift
// at column 13 and the row shift at row 7; flip vertically, flip
// horizontally, the mirror both ways and the half shift, each undone by the
// undo button and repeated by the redo button; the insert and remove
// pixels tool with its dialog: a left drag inserting the foreground, a
// right drag of the remove type removing columns, two rows removed at a
// position and count typed in the dialog, a cut drawn with three clicks and
// a right click, and the dialog's Close.
TEST_F(Pictol, StructureTools)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    const std::string shotFile = files.file("shot.ppm");
    Shot s;
    QImage model = readBack(picture, {}, files.file("model.ppm"));
    ASSERT_FALSE(model.isNull());
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 120 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        if (s.take(window, shotFile)) at = locate(s, model);
    }
    ASSERT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    const Box brush = findColour(window, shotFile, 210, 200, 10);
    ASSERT_FALSE(brush.null()) << "no current tool button";
    const ToolBar tools{window, brush, 500ms};
    // The pointer at the canvas origin of the moment (`shows` moves it).
    const auto pointer = [&] { return CanvasPointer{window, at.first, at.second, 250ms}; };
    auto keys = [&](const std::string &target, std::vector<std::string> k) {
        xdo({"windowfocus", "--sync", target});
        k.insert(k.begin(), {"key", "--delay", "80"});
        xdo(k);
        std::this_thread::sleep_for(400ms);
    };
    // The model found whole on the canvas, taken again until the drawing
    // settles; its place becomes the canvas origin.
    auto shows = [&](const QImage &want, const std::string &step) {
        std::pair<int, int> found{-1, -1};
        for (int i = 0; i < 100 && found.first < 0; ++i) {
            std::this_thread::sleep_for(250ms);
            if (s.take(window, shotFile)) found = locate(s, want);
        }
        keepCopy(shotFile, qtest::buildDir() + "/pictol_structure_" + step + ".ppm");
        if (found.first >= 0) at = found;
        return found.first >= 0;
    };

    // the column shift (18) at column 13, the row shift (19) at row 7
    tools.press(18);
    pointer().click(13, 20);
    model = rolled(model, 13, true);
    ASSERT_TRUE(shows(model, "columns")) << "column 13 first";
    tools.press(19);
    pointer().click(30, 7);
    model = rolled(model, 7, false);
    ASSERT_TRUE(shows(model, "rows")) << "row 7 first";

    // the one-shot buttons; each undone and redone
    struct OneShot {
        int button;
        const char *step;
        QImage result;
    };
    // the mirror both ways after the two flips gives the picture back
    const QImage half =
        rolled(rolled(model, model.width() - model.width() / 2, true), model.height() - model.height() / 2, false);
    const OneShot shots[] = {
        {21, "flipped_vertically", model.mirrored(false, true)},
        {22, "flipped_horizontally", model.mirrored(true, true)},
        {20, "mirrored_both", model},
        {32, "half_shift", half},
    };
    for (const OneShot &o : shots) {
        SCOPED_TRACE(o.step);
        const QImage before = model;
        tools.press(o.button);
        ASSERT_TRUE(shows(o.result, o.step));
        tools.press(33);
        ASSERT_TRUE(shows(before, std::string(o.step) + "_undone")) << "the undo button gives back the picture";
        tools.press(34);
        ASSERT_TRUE(shows(o.result, std::string(o.step) + "_redone")) << "the redo button repeats it";
        model = o.result;
    }

    // the insert and remove pixels tool (27) shows its dialog
    tools.press(27);
    const std::string dialog = waitForWindow("^Insert or remove pixels$", 8s);
    ASSERT_FALSE(dialog.empty()) << "no insert or remove pixels dialog";
    // a left drag from column 20 to 24 inserts 4 columns of the foreground
    // at column 20
    pointer().drag(24, 10, 20, 10);
    // the foreground is the layer's own: read where it lands, then the whole
    // picture compared
    QRgb foreground = 0;
    bool inserted = false;
    for (int i = 0; i < 100 && !inserted; ++i) {
        std::this_thread::sleep_for(250ms);
        if (!s.take(window, shotFile)) continue;
        const auto c = s.at(at.first + 21, at.second + 3);
        foreground = qRgb(c[0], c[1], c[2]);
        inserted = locate(s, columnsChanged(model, {20}, 4, foreground, true)).first >= 0;
    }
    keepCopy(shotFile, qtest::buildDir() + "/pictol_structure_inserted.ppm");
    ASSERT_TRUE(inserted) << "four columns of one colour at column 20";
    model = columnsChanged(model, {20}, 4, foreground, true);
    ASSERT_TRUE(shows(model, "inserted"));
    // the remove columns type (below the insert columns button) and a right
    // drag from column 8 to 11 remove columns 9 to 11
    keys(dialog, {"Down"});
    pointer().drag(8, 30, 11, 30, 3);
    model = columnsChanged(model, {9}, 3, 0, false);
    ASSERT_TRUE(shows(model, "removed")) << "three columns removed";
    // remove rows (right of remove columns): position 30, count 2, OK: the
    // two rows below the 30th from the bottom go
    keys(dialog, {"Right", "Tab", "Tab", "ctrl+a", "3", "0", "Tab", "Tab", "ctrl+a", "2", "Return"});
    {
        const int h = model.height(), first = h - 30 + 1;
        QImage out(model.width(), h - 2, QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) out.setPixel(x, y, model.pixel(x, y < first ? y : y + 2));
        model = out;
    }
    ASSERT_TRUE(shows(model, "rows_removed")) << "two rows removed at the typed position";
    // the insert columns type again (up, left), the drawn cut on (its box
    // the first after the type buttons), three clicks and a right click:
    // two columns of the foreground along the cut
    keys(dialog, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Up", "Left", "Tab", "space"});
    pointer().click(30, 2);
    pointer().click(31, 15);
    pointer().click(30, 30);
    pointer().click(5, 5, 3);
    {
        // each row's cut lies at the path, one column right of the left piece
        bool found = false;
        std::string why;
        for (int i = 0; i < 100 && !found; ++i) {
            std::this_thread::sleep_for(250ms);
            if (!s.take(window, shotFile)) continue;
            // the left column of the picture finds it; every row is the model's
            // with two columns of the foreground at 31 or 32
            const auto place = locate(s, model.copy(0, 0, 20, model.height()));
            if (place.first < 0) {
                why = "the left piece is not on the canvas";
                continue;
            }
            why.clear();
            for (int y = 0; y < model.height() && why.empty(); ++y) {
                bool rowOk = false;
                for (int cut = 30; cut <= 33 && !rowOk; ++cut) {
                    rowOk = true;
                    for (int x = 0; x < model.width() + 2 && rowOk; ++x) {
                        const QRgb want = x < cut ? model.pixel(x, y) : x < cut + 2 ? foreground : model.pixel(x - 2, y);
                        const auto c = s.at(place.first + x, place.second + y);
                        rowOk = qRgb(c[0], c[1], c[2]) == want;
                    }
                }
                if (!rowOk) why = "row " + std::to_string(y) + " is not cut near column 31";
            }
            found = why.empty();
        }
        keepCopy(shotFile, qtest::buildDir() + "/pictol_structure_drawn_cut.ppm");
        EXPECT_TRUE(found) << why;
    }
    // the dialog's Close (the last button, six along from the drawn-cut box)
    // leaves the tool for the brush
    keys(dialog, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    EXPECT_TRUE(waitForGone("^Insert or remove pixels$")) << "the dialog closes";
    Box current;
    for (int i = 0; i < 15; ++i) {
        std::this_thread::sleep_for(200ms);
        current = findColour(window, shotFile, 210, 200, 10);
        if (current.x0 == brush.x0 && current.y0 == brush.y0) break;
    }
    EXPECT_EQ(current.x0, brush.x0) << "the brush is current again";
    EXPECT_EQ(current.y0, brush.y0);
    closeDiscarding(p, window);
    EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
}
