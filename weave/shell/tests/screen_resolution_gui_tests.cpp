// quillo of the run tree started on a fabric and on a WIF draft, with the
// screen resolution of the setup file in every form a setup file holds it:
// measured (1000 in both keys), as the units page saves it (dots per inch
// times 1000, 10 to 1000 dpi, both keys or one), and as a person types it by
// hand (plain dots per inch, "96" or "100"). On a 96 dpi screen the program
// shows its main window, is resized smaller and larger and closed, and
// prints no X error at any point.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

std::string xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    qtest::run(argv, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string waitForWindow(const std::string &pattern, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream in(xdo({"search", "--onlyvisible", "--name", pattern}));
        std::string id;
        if (std::getline(in, id) && !id.empty()) return id;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// What a window manager sends when the user closes a window.
void sendDeleteWindow(const std::string &window) {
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

// The lines of an X error in a program's output.
std::vector<std::string> xErrorLines(const std::string &text) {
    static const std::regex error("X Error|BadValue|BadDrawable|BadPixmap|BadMatch|BadWindow");
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, error)) out.push_back(line);
    return out;
}

struct Outcome {
    std::vector<std::string> atStart, afterResize;
    int status = -1;
    std::string output;
};

// quillo FILE -nosplash with `setup` as ~/.velmor; the X error lines it
// printed before any input and after two resizes.
Outcome startResizeAndClose(const std::string &setup, const std::string &file) {
    Outcome r;
    qtest::Program p;
    qtest::writeFile(p.home.file(".velmor"), setup);
    const std::string name = file.substr(file.rfind('/') + 1);
    qtest::writeFile(p.home.file(name), qtest::readText(file));
    p.start({qtest::runDir() + "/bin/quillo", p.home.file(name), "-nosplash"});
    const std::string main = waitForWindow("^Quillmark: ", 40s);
    if (main.empty()) {
        r.output = "no main window\n" + p.out() + p.err();
        return r;
    }
    // Start-up's own time-outs (the window icon, the indicator) run first.
    std::this_thread::sleep_for(1500ms);
    r.atStart = xErrorLines(p.out() + p.err());
    for (const char *size : {"700 520", "1240 980"}) {
        std::istringstream wh(size);
        std::string w, h;
        wh >> w >> h;
        xdo({"windowsize", main, w, h});
        std::this_thread::sleep_for(1200ms);
    }
    r.afterResize = xErrorLines(p.out() + p.err());
    sendDeleteWindow(main);
    r.status = p.wait(20000);
    r.output = p.out() + p.err();
    return r;
}

TEST(QuilloScreenResolution, NoXErrorWithAnyResolutionTheSetupFileHolds) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    const std::string fabric = qtest::sourceDir() + "/weave/fabric/fuzz/corpus/fabric_file/plain.fab";
    const std::string wif = qtest::testdataDir() + "/wif/desired_basic_wif/two color liftplan.wif";
    struct Case {
        const char *name, *keys;
        bool onWif;
    };
    const Case cases[] = {
        {"typed by hand as 96 dpi", "#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96\n", false},
        {"typed by hand as 96 dpi, on a WIF draft", "#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96\n", true},
        {"typed by hand as 100 dpi", "#SCREEN_X_DPI=100\n#SCREEN_Y_DPI=100\n", false},
        {"horizontal key alone", "#SCREEN_X_DPI=96\n", false},
        {"measured", "#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000\n", false},
        {"units page, 10 dpi", "#SCREEN_X_DPI=10000\n#SCREEN_Y_DPI=10000\n", false},
        {"units page, 96 dpi", "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n", false},
        {"units page, 1000 dpi", "#SCREEN_X_DPI=1000000\n#SCREEN_Y_DPI=1000000\n", false},
        {"units page, one key measured", "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=1000\n", false},
    };
    for (const Case &c : cases) {
        const Outcome r = startResizeAndClose(std::string(c.keys) + "#END\n", c.onWif ? wif : fabric);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.atStart.empty()) << c.name << ": " << r.atStart.size() << " X error lines at start, first "
                                       << r.atStart.front();
        EXPECT_TRUE(r.afterResize.empty()) << c.name << ": " << r.afterResize.size()
                                           << " X error lines after the resizes, first " << r.afterResize.front();
    }
}

}  // namespace
