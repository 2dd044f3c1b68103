// pictol itself, started from the run tree under Xvfb with a HOME of the
// test's own: a PNG made here is opened through the File menu with real
// input (xdotool) and found pixel for pixel on the canvas in a screenshot;
// the same with the file on the command line; closing the window as a
// window manager does ends the program cleanly.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <X11/Xlib.h>

using namespace std::chrono_literals;

namespace {

constexpr int kW = 60, kH = 40;

void pattern(int x, int y, int rgb[3])
{
    rgb[0] = 10 + x * 3;
    rgb[1] = 20 + y * 4;
    rgb[2] = 200 - (x * 7 + y * 5) % 150;
}

// The test picture as PNG (written as PPM, converted by ImageMagick).
bool makePicture(const std::string &png)
{
    std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int c[3];
            pattern(x, y, c);
            for (int k = 0; k < 3; ++k) ppm.push_back(char(c[k]));
        }
    const std::string tmp = png + ".ppm";
    return qtest::writeFile(tmp, ppm) && qtest::run({"convert", tmp, png}) == 0;
}

std::string xdo(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The first visible window whose name matches, waited for up to `limit`.
std::string waitForWindow(const std::string &namePattern, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::string ids = xdo({"search", "--onlyvisible", "--name", namePattern});
        if (!ids.empty()) return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(100ms);
    }
    return std::string();
}

// Where the picture lies in a screenshot of the window, or (-1, -1).
std::pair<int, int> findPicture(const std::string &window, const std::string &shot)
{
    if (qtest::run({"import", "-window", window, "-depth", "8", "ppm:" + shot}) != 0) return {-1, -1};
    qtest::Raster r;
    if (!qtest::parsePnm(qtest::readFile(shot), r) || r.channels != 3) return {-1, -1};
    auto at = [&](int x, int y, int k) { return int(r.samples[(size_t(y) * r.width + x) * 3 + k]); };
    for (int sy = 0; sy + kH <= r.height; ++sy)
        for (int sx = 0; sx + kW <= r.width; ++sx) {
            bool match = true;
            for (int y = 0; y < kH && match; ++y)
                for (int x = 0; x < kW && match; ++x) {
                    int c[3];
                    pattern(x, y, c);
                    match = at(sx + x, sy + y, 0) == c[0] && at(sx + x, sy + y, 1) == c[1] &&
                            at(sx + x, sy + y, 2) == c[2];
                }
            if (match) return {sx, sy};
        }
    return {-1, -1};
}

// What a window manager sends when the user closes a window.
void sendDeleteWindow(const std::string &window)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = Window(std::stoul(window));
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

class Pictol : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtest::useFixtureDisplay()) GTEST_SKIP() << "no X server";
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
    void closeAndCheck(qtest::Program &p, const std::string &window)
    {
        sendDeleteWindow(window);
        EXPECT_EQ(p.wait(15000), 0);
        EXPECT_EQ(p.out().find("missing icon"), std::string::npos) << p.out();
        std::vector<std::string> left;
        for (const auto &e : std::filesystem::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("pictol", 0) == 0) left.push_back(e.path().string());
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
    for (int i = 0; i < 30 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        at = findPicture(window, files.file("shot.ppm"));
    }
    EXPECT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    qtest::run({"cp", files.file("shot.ppm"), qtest::buildDir() + "/pictol_open_dialog.ppm"});
    closeAndCheck(p, window);
}

TEST_F(Pictol, OpenFromTheCommandLine)
{
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    std::pair<int, int> at{-1, -1};
    for (int i = 0; i < 30 && at.first < 0; ++i) {
        std::this_thread::sleep_for(200ms);
        at = findPicture(window, files.file("shot.ppm"));
    }
    EXPECT_GE(at.first, 0) << "the picture is not on the canvas at zoom 1";
    closeAndCheck(p, window);
}

}  // namespace
