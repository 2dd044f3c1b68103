// mantel of the run tree started on a model with the screen resolution of
// the setup file that quillo shares, in the forms a setup file holds it:
// measured (1000 in both keys), as quillo's units page saves it (dots per
// inch times 1000) and as a person types it by hand (plain dots per inch,
// "96"). On a 96 dpi screen the program shows its main window, is resized
// smaller and larger and closed, and prints no X error at any point.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After gtest: the X headers define None.
#include "mantel_windows.h"

namespace {

using namespace std::chrono_literals;

// The lines of an X error in a program's output.
std::vector<std::string> xErrorLines(const std::string &text)
{
    static const std::regex error("X Error|BadValue|BadDrawable|BadPixmap|BadMatch|BadWindow");
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, error)) out.push_back(line);
    return out;
}

void sendDeleteWindow(::Display *dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

struct Outcome {
    bool window = false, runningAfterResize = false;
    std::vector<std::string> atStart, afterResize;
    int status = -1;
    std::string output;
};

// mantel MODEL with `setup` as ~/.velmor.
Outcome startResizeAndClose(::Display *dpy, const std::string &setup, const std::string &model, const char *shot)
{
    Outcome r;
    qtest::Program p;
    qtest::TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    qtest::writeFile(p.home.file(".velmor"), setup);
    p.start({qtest::runDir() + "/bin/mantel", model});
    unsetenv("TMPDIR");
    // Up to 30 s, while the program runs.
    Window main = 0;
    for (int i = 0; i < 30 && !main && p.running(); ++i) main = mantel_windows::waitForWindow(dpy, "mantel", 1s);
    r.window = main != 0;
    if (!main) {
        r.output = p.out() + p.err();
        return r;
    }
    // Start-up's own time-outs (the welcome notice, the view) run first.
    std::this_thread::sleep_for(1500ms);
    r.atStart = xErrorLines(p.out() + p.err());
    EXPECT_EQ(qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/" + shot}), 0);
    for (auto [w, h] : std::vector<std::pair<unsigned, unsigned>>{{500, 400}, {1200, 950}}) {
        XResizeWindow(dpy, main, w, h);
        XSync(dpy, False);
        std::this_thread::sleep_for(900ms);
    }
    r.runningAfterResize = p.running();
    r.afterResize = xErrorLines(p.out() + p.err());
    sendDeleteWindow(dpy, main);
    r.status = p.wait(20000);
    r.output = p.out() + p.err();
    return r;
}

TEST(MantelScreenResolution, NoXErrorWithAnyResolutionTheSetupFileHolds)
{
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    ::Display *dpy = mantel_windows::openDisplay();
    ASSERT_NE(dpy, nullptr);
    qtest::TempDir data;
    const std::string model = data.file("model.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "61x43", "gradient:#e03010-#1040f0", "-depth", "8", "-type",
                          "TrueColor", model}),
              0);
    struct Case {
        const char *name, *keys, *shot;
    };
    const Case cases[] = {
        {"typed by hand as 96 dpi", "#SCREEN_X_DPI=96\n#SCREEN_Y_DPI=96\n", "mantel_dpi_plain96.png"},
        {"typed by hand as 100 dpi", "#SCREEN_X_DPI=100\n#SCREEN_Y_DPI=100\n", "mantel_dpi_plain100.png"},
        {"measured", "#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000\n", "mantel_dpi_measured.png"},
        {"units page, 96 dpi", "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n", "mantel_dpi_96000.png"},
    };
    for (const Case &c : cases) {
        const Outcome r = startResizeAndClose(dpy, std::string(c.keys) + "#END\n", model, c.shot);
        ASSERT_TRUE(r.window) << c.name << ": no main window\n" << r.output;
        EXPECT_TRUE(r.runningAfterResize) << c.name << "\n" << r.output;
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;
        EXPECT_TRUE(r.atStart.empty()) << c.name << ": " << r.atStart.size() << " X error lines at start, first "
                                       << r.atStart.front();
        EXPECT_TRUE(r.afterResize.empty()) << c.name << ": " << r.afterResize.size()
                                           << " X error lines after the resizes, first " << r.afterResize.front();
    }
    XCloseDisplay(dpy);
}

}  // namespace
