// quillo under Xvfb started with a setup file: interface zoom, fonts and
// colours of ".velmor" are applied to the main window.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "qbase/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct QuilloRun {
    explicit QuilloRun(const std::string &setup) {
        if (!setup.empty()) qtest::writeFile(home.file(".velmor"), setup);
        setenv("HOME", home.path().c_str(), 1);
        qbase::Redirect io;
        io.stdoutPath = home.file("out.txt");
        io.stderrPath = home.file("err.txt");
        qtest::watchXErrors(io.stdoutPath);
        qtest::watchXErrors(io.stderrPath);
        pid = qbase::spawnProgram({qtest::runDir() + "/bin/quillo", "-nosplash"}, io);
    }
    ~QuilloRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string out() {
        std::ifstream in(home.file("out.txt"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    qtest::TempDir home;
    pid_t pid = -1;
};

// The viewable main window of quillo ("quillo" of class "Quillo").
Window mainWindow(Display *dpy, std::chrono::milliseconds limit = 15s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Window root = DefaultRootWindow(dpy), r, p, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(dpy, root, &r, &p, &kids, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) {
                XClassHint hint{};
                XWindowAttributes a;
                if (!XGetClassHint(dpy, kids[i], &hint)) continue;
                bool ours = hint.res_class && std::string(hint.res_class) == "Quillo" && hint.res_name &&
                            std::string(hint.res_name) == "quillo";
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
                if (ours && XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable) found = kids[i];
            }
            if (kids) XFree(kids);
        }
        if (found) return found;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

struct Look {
    long backgroundPixels = 0;  // pixels of the setup's background colour
    long foregroundPixels = 0;  // text drawn in the setup's foreground colour
    int scrollBarWidth = 0;     // pixels from the right edge to the drawing area, a third down
    long area = 0;
};

Look lookAt(Display *dpy, Window w, unsigned long background, unsigned long foreground) {
    Look l;
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    l.area = static_cast<long>(a.width) * a.height;
    XImage *img = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return l;
    // The fabric view in the middle shows the start-up fabric, one flat
    // colour; it counts with the background.
    const unsigned long view = XGetPixel(img, a.width / 2, a.height / 2) & 0xffffff;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            l.backgroundPixels += p == background || p == view;
            l.foregroundPixels += p == foreground;
        }
    for (int x = a.width - 1; x >= 0; --x) {
        const unsigned long p = XGetPixel(img, x, a.height / 3) & 0xffffff;
        if (p == background || p == view) break;
        l.scrollBarWidth++;
    }
    XDestroyImage(img);
    return l;
}

// Starts quillo with `setup` as its setup file and looks at its main window.
Look startAndLook(Display *dpy, const std::string &setup, const char *shot) {
    QuilloRun q(setup);
    Window w = mainWindow(dpy);
    EXPECT_NE(w, 0u) << q.out();
    if (!w) return {};
    std::this_thread::sleep_for(500ms);
    if (shot) {
        EXPECT_EQ(qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + shot}), 0);
    }
    EXPECT_EQ(q.out().find("Error in configuration file"), std::string::npos) << q.out();
    EXPECT_EQ(q.out().find("No cfg file"), std::string::npos) << q.out();
    return lookAt(dpy, w, 0x285aa0, 0xffff00);
}

}  // namespace

TEST(QuilloSetupGui, ZoomFontsAndColoursOfTheSetupFileAreApplied) {
    ASSERT_TRUE(qtest::useOwnDisplay()) << "no X server (Xvfb did not start)";
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const std::string setup =
        "#BACKGROUND_COLOR=40 90 160\n"
        "#FOREGROUND_COLOR=255 255 0\n"
        "#FONT_SMALL_PT=120\n"
        "#FONT_NORMAL_PT=160\n"
        "#XFT_STATUS=1 1 1\n"
        "#FONT_XFT=DejaVu Serif\n";
    Look plain = startAndLook(dpy, setup + "#INTERFACE_ZOOM=100\n#END\n", nullptr);
    Look zoomed = startAndLook(dpy, setup + "#INTERFACE_ZOOM=200\n#END\n", "quillo_setup_file.png");
    XCloseDisplay(dpy);
    for (const Look &l : {plain, zoomed}) {
        EXPECT_GT(l.backgroundPixels, l.area / 2);  // the background colour fills the window
        EXPECT_GT(l.foregroundPixels, 1000);        // the menu texts in the foreground colour
    }
    // The zoom scales the scroll bars (12 pixels at 100 %).
    EXPECT_GE(zoomed.scrollBarWidth, plain.scrollBarWidth + 10) << plain.scrollBarWidth;
}
