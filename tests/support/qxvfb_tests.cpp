// The test X servers end with what started them.
#include "qxvfb.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A running Xvfb (a zombie waiting for its parent counts as gone).
bool isXvfb(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) return false;
    return line.substr(open + 1, close - open - 1) == "Xvfb" && line[close + 2] != 'Z';
}

bool goneWithin(pid_t pid, int tenths) {
    for (int i = 0; i < tenths && isXvfb(pid); ++i) usleep(100000);
    return !isXvfb(pid);
}

TEST(XvfbServer, StopsWhenTheObjectGoes) {
    pid_t pid;
    {
        qtest::XvfbServer server;
        ASSERT_TRUE(server.ok());
        pid = server.pid();
        EXPECT_TRUE(isXvfb(pid));
    }
    EXPECT_TRUE(goneWithin(pid, 1));
}

// A test killed before its destructors run (a timeout, a crash) takes its
// server with it.
TEST(XvfbServer, StopsWhenTheTestIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(fds[0]);
        static qtest::XvfbServer server;  // never destroyed: the process is killed
        pid_t pid = server.ok() ? server.pid() : -1;
        if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    pid_t server = -1;
    ASSERT_EQ(read(fds[0], &server, sizeof server), ssize_t(sizeof server));
    close(fds[0]);
    ASSERT_GT(server, 0);
    EXPECT_TRUE(isXvfb(server));
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(goneWithin(server, 50));
    if (isXvfb(server)) kill(server, SIGKILL);
}

// A screenshot made in the process: a window of a known colour on a grey
// screen, read back as the window's pixels and as the whole screen (PNG
// through ImageMagick, PPM through the test's own reader); a window partly
// off the screen gives its visible part; a window that does not exist gives
// no picture and no X error.
TEST(Screenshot, WindowAndScreenPixels) {
    qtest::XvfbServer server({"-screen", "0", "320x200x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    XSetWindowBackground(dpy, root, 0x808080);
    XClearWindow(dpy, root);
    const Window w = XCreateSimpleWindow(dpy, root, 20, 30, 40, 10, 0, 0, 0xc81e64);
    const Window edge = XCreateSimpleWindow(dpy, root, 300, 190, 50, 50, 0, 0, 0x123456);
    XMapWindow(dpy, w);
    XMapWindow(dpy, edge);
    XSync(dpy, False);

    qtest::Raster r;
    ASSERT_TRUE(qtest::grabWindow(std::to_string(w), r));
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 10);
    EXPECT_EQ(r.channels, 3);
    EXPECT_EQ(r.samples[0], 0xc8);
    EXPECT_EQ(r.samples[1], 0x1e);
    EXPECT_EQ(r.samples[2], 0x64);
    ASSERT_TRUE(qtest::grabWindow("0x" + [&] {
        char hex[32];
        snprintf(hex, sizeof hex, "%lx", edge);
        return std::string(hex);
    }(), r));
    EXPECT_EQ(r.width, 20);
    EXPECT_EQ(r.height, 10);

    qtest::TempDir dir;
    ASSERT_TRUE(qtest::saveWindow("root", dir.file("screen.png")));
    if (qtest::haveTool("convert")) {
        EXPECT_EQ(qtest::imagePixel(dir.file("screen.png"), 0, 0), "808080");
        EXPECT_EQ(qtest::imagePixel(dir.file("screen.png"), 25, 35), "C81E64");
        EXPECT_EQ(qtest::imagePixel(dir.file("screen.png"), 319, 199), "123456");
    }
    ASSERT_TRUE(qtest::saveWindow("root", "ppm:" + dir.file("screen.ppm")));
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(dir.file("screen.ppm")), r));
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 200);
    const size_t at = (size_t(35) * 320 + 25) * 3;
    EXPECT_EQ(r.samples[at], 0xc8);
    EXPECT_EQ(r.samples[at + 2], 0x64);

    EXPECT_FALSE(qtest::grabWindow("12345", r));
    EXPECT_FALSE(qtest::saveWindow("12345", dir.file("none.png")));
    EXPECT_FALSE(qtest::readFile(dir.file("none.png")).size());
    XCloseDisplay(dpy);
}

// A search for windows by name answered in the test's process lists what
// xdotool lists, in its order: shown windows only (or all), the name an
// extended expression with case ignored, the windows of each level before
// those below them; exit status 1 when none matches.
TEST(WindowSearch, ListsWhatXdotoolLists) {
    if (!qtest::haveTool("xdotool")) GTEST_SKIP() << "no xdotool";
    qtest::XvfbServer server({"-screen", "0", "320x200x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    auto make = [&](Window parent, const char *name, bool shown) {
        const Window w = XCreateSimpleWindow(dpy, parent, 5, 5, 40, 30, 0, 0, 0);
        if (name) XStoreName(dpy, w, name);
        if (shown) XMapWindow(dpy, w);
        return w;
    };
    const Window main = make(root, "Quillmark: plain.fab", true);
    const Window inner = make(main, "Quillmark: inner", true);
    make(root, "quillmark: hidden", false);
    make(root, "Setup", true);
    make(root, nullptr, true);
    // A name in _NET_WM_NAME alone, which xdotool does not match.
    const Window net = make(root, nullptr, true);
    const std::string title = "Colours";
    XChangeProperty(dpy, net, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
    XSync(dpy, False);
    for (const std::vector<std::string> &search :
         std::vector<std::vector<std::string>>{{"--onlyvisible", "--name", "^Quillmark: "},
                                               {"--name", "QUILLMARK"},
                                               {"--onlyvisible", "--name", "."},
                                               {"--onlyvisible", "--name", "^colours$"},
                                               {"--onlyvisible", "--name", "^(Setup|Colours)$"},
                                               {"--onlyvisible", "--name", "^No such window$"}}) {
        std::vector<std::string> argv{"xdotool", "search"};
        argv.insert(argv.end(), search.begin(), search.end());
        std::string own, tool;
        const int ownStatus = qtest::run(argv, &own);
        argv.insert(argv.begin(), "env");  // the program itself
        const int toolStatus = qtest::run(argv, &tool);
        EXPECT_EQ(own, tool) << search.back();
        EXPECT_EQ(ownStatus, toolStatus) << search.back();
    }
    std::string shown;
    EXPECT_EQ(qtest::run({"xdotool", "search", "--onlyvisible", "--name", "^Quillmark: "}, &shown), 0);
    EXPECT_EQ(shown, std::to_string(main) + "\n" + std::to_string(inner) + "\n");
    XCloseDisplay(dpy);
}

}  // namespace
