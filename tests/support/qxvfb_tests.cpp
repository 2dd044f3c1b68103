// The test X servers end with what started them.
#include "qxvfb.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qtest {
extern int (*sendInputInProcess)(const std::vector<std::string> &argv);
}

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

// xdotool's input commands sent from the test's process give the events
// xdotool gives: the same keys with the same modifiers, the same buttons at
// the same places, in the same order. What the process leaves to xdotool (a
// key the keyboard map lacks, a character outside ASCII, other options) is
// left whole.
TEST(InputCommands, GiveTheEventsXdotoolGives) {
    if (!qtest::haveTool("xdotool")) GTEST_SKIP() << "no xdotool";
    ASSERT_NE(qtest::sendInputInProcess, nullptr);
    qtest::XvfbServer server({"-screen", "0", "320x200x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSetWindowAttributes a{};
    a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 200, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWEventMask, &a);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    auto events = [&] {
        XSync(dpy, False);
        std::ostringstream out;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == KeyPress || e.type == KeyRelease)
                out << (e.type == KeyPress ? "press " : "release ") << e.xkey.keycode << " state " << e.xkey.state
                    << " at " << e.xkey.x << "," << e.xkey.y << "\n";
            else if (e.type == ButtonPress || e.type == ButtonRelease)
                out << (e.type == ButtonPress ? "button " : "button up ") << e.xbutton.button << " state "
                    << e.xbutton.state << " at " << e.xbutton.x << "," << e.xbutton.y << "\n";
            else if (e.type == MotionNotify)
                out << "motion " << e.xmotion.x << "," << e.xmotion.y << " state " << e.xmotion.state << "\n";
        }
        return out.str();
    };
    using Commands = std::vector<std::vector<std::string>>;
    const struct {
        Commands commands;
        bool inProcess;
    } cases[] = {
        {{{"key", "a"}}, true},
        {{{"key", "--delay", "30", "A", "Return", "F10", "Down"}}, true},
        {{{"key", "exclam", "plus", "minus", "equal", "space", "Escape"}}, true},
        {{{"key", "shift+Tab", "ctrl+s"}}, false},  // chords stay xdotool's
        {{{"key", "alt+s"}}, false},
        {{{"keydown", "alt"}, {"key", "3"}, {"keyup", "alt"}}, true},
        {{{"keydown", "Shift_L"}, {"keydown", "b"}, {"keyup", "b"}, {"keyup", "Shift_L"}}, true},
        {{{"type", "--delay", "20", "Linen 2,5 x!"}}, true},
        {{{"type", "a\tb c"}}, true},
        {{{"type", "line\n"}}, false},
        {{{"mousemove", "--sync", "100", "80", "click", "1"}}, true},
        {{{"mousemove", "30", "40"}, {"mousedown", "1"}, {"mousemove", "--sync", "60", "45"}, {"mouseup", "1"}}, true},
        {{{"mousemove", "200", "150", "click", "3"}}, true},
        {{{"key", "eacute"}}, false},
        {{{"type", "Mu\xc5\xa1ter"}}, false},
        {{{"click", "--repeat", "2", "1"}}, false},
        {{{"key", "NoSuchKeyName"}}, false},
    };
    for (const auto &c : cases) {
        std::string label;
        for (const auto &command : c.commands)
            for (const std::string &word : command) label += word + " ";
        qtest::run({"env", "xdotool", "mousemove", "5", "5"});
        events();
        for (const auto &command : c.commands) {
            std::vector<std::string> argv{"xdotool"};
            argv.insert(argv.end(), command.begin(), command.end());
            const int status = qtest::sendInputInProcess(argv);
            EXPECT_EQ(status >= 0, c.inProcess) << label;
            if (status < 0) qtest::run(argv);
        }
        const std::string own = events();
        qtest::run({"env", "xdotool", "mousemove", "5", "5"});
        events();
        for (const auto &command : c.commands) {
            std::vector<std::string> argv{"env", "xdotool"};
            argv.insert(argv.end(), command.begin(), command.end());
            qtest::run(argv);
        }
        const std::string tool = events();
        EXPECT_EQ(own, tool) << label;
        if (c.inProcess) {
            EXPECT_NE(own, "") << label;
        }
    }
    XCloseDisplay(dpy);
}

// imagePixel reads a PNG in the process as ImageMagick reads it: RGB with
// the filters ImageMagick writes, grey, palette and grey images of fewer
// bits (as writePng writes them), with alpha; other kinds are left to
// ImageMagick.
TEST(ImagePixel, ReadsPngFilesAsImageMagickDoes) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir dir;
    qtest::PngImage grey1(13, 3, 1, 0);
    grey1.rows = {0xa5, 0x38, 0x0f, 0xf0, 0x81, 0x18};
    qtest::PngImage palette2(5, 2, 2, 3);
    palette2.rows = {0x1b, 0x00, 0xe4, 0x40};
    palette2.palette = {10, 20, 30, 200, 100, 0, 0, 255, 64, 255, 255, 255};
    qtest::PngImage grey8(4, 2, 8, 0);
    grey8.rows = {0, 50, 128, 255, 7, 77, 177, 254};
    qtest::PngImage rgb(2, 2, 8, 2);
    rgb.rows = {1, 2, 3, 250, 128, 0, 9, 99, 199, 64, 32, 16};
    const struct {
        const char *name;
        std::vector<std::string> convert;  // empty: written here
        const qtest::PngImage *image;
        bool inProcess;
    } cases[] = {
        {"filtered.png", {"-size", "31x17", "gradient:#ff8000-#0040c0", "-swirl", "90", "png24:"}, nullptr, true},
        {"grey.png", {"-size", "9x21", "gradient:white-black", "-colorspace", "Gray", "-depth", "8", "png:"}, nullptr,
         true},
        {"alpha.png", {"-size", "11x7", "gradient:#10203080-#f0e0d0ff", "png32:"}, nullptr, true},
        {"deep.png", {"-size", "6x4", "gradient:#102030-#f0e0d0", "png48:"}, nullptr, false},
        {"grey1.png", {}, &grey1, true},
        {"palette2.png", {}, &palette2, true},
        {"grey8.png", {}, &grey8, true},
        {"rgb.png", {}, &rgb, true},
    };
    for (const auto &c : cases) {
        const std::string path = dir.file(c.name);
        if (c.image) {
            ASSERT_TRUE(qtest::writePng(path, *c.image)) << c.name;
        } else {
            std::vector<std::string> argv{"convert"};
            argv.insert(argv.end(), c.convert.begin(), c.convert.end() - 1);
            argv.push_back(c.convert.back() + path);
            ASSERT_EQ(qtest::run(argv), 0) << c.name;
        }
        qtest::Raster r;
        EXPECT_EQ(qtest::readPng(path, r), c.inProcess) << c.name;
        // Every pixel as ImageMagick lists it.
        std::string listing;
        ASSERT_EQ(qtest::run({"convert", path, "-depth", "8", "txt:-"}, &listing), 0) << c.name;
        std::istringstream lines(listing);
        std::string line;
        int pixels = 0;
        while (std::getline(lines, line)) {
            int x = 0, y = 0;
            const size_t hash = line.find('#');
            if (line[0] == '#' || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2 || hash == std::string::npos)
                continue;
            ++pixels;
            EXPECT_EQ(qtest::imagePixel(path, x, y), line.substr(hash + 1, 6)) << c.name << " " << x << "," << y;
            if (c.inProcess && r.channels == 3 && x < r.width && y < r.height) {
                char hex[16];
                const uint16_t *px = &r.samples[(size_t(y) * size_t(r.width) + size_t(x)) * 3];
                std::snprintf(hex, sizeof hex, "%02X%02X%02X", px[0], px[1], px[2]);
                EXPECT_EQ(hex, line.substr(hash + 1, 6)) << c.name << " " << x << "," << y;
            }
        }
        if (c.image) EXPECT_EQ(pixels, c.image->width * c.image->height) << c.name;
        else EXPECT_GT(pixels, 20) << c.name;
    }
}

}  // namespace

// The lines a GUI test fails on: X errors with their description, and Xt
// warnings (a Motif widget's with its name and class); a program's own
// words are not among them.
TEST(XErrorLines, XErrorsAndXtWarningsWithTheirLines) {
    const std::string text =
        "started\n"
        "X Error of failed request:  BadValue (integer parameter out of range for operation)\n"
        "  Major opcode of failed request:  53 (X_CreatePixmap)\n"
        "ready\n"
        "Warning: \n"
        "    Name: jacquardPanelScroll\n"
        "    Class: XmForm\n"
        "    Abandoned edge synchronization after 10000 iterations.\n"
        "Warning: Cannot convert string \"nonsense\" to type Pixel\n"
        "A warning of the program's own\n";
    const std::vector<std::string> want = {
        "X Error of failed request:  BadValue (integer parameter out of range for operation)",
        "  Major opcode of failed request:  53 (X_CreatePixmap)",
        "Warning: ",
        "    Name: jacquardPanelScroll",
        "    Class: XmForm",
        "    Abandoned edge synchronization after 10000 iterations.",
        "Warning: Cannot convert string \"nonsense\" to type Pixel",
    };
    EXPECT_EQ(qtest::xErrorLines(text), want);
    EXPECT_TRUE(qtest::xErrorLines("all well\nno warnings here\n").empty());
}
