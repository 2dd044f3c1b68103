// quillo under Xvfb: the main window's title (_NET_WM_NAME) comes from the
// title builder through the sink the program connects at start-up.
#include <gtest/gtest.h>

#include "qbase/process.h"
#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

// After gtest: the X headers define None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// The viewable top-level windows of quillo main shells. Other GUI tests run
// their own quillo on the same display at the same time, so a caller looks
// for the title it expects among all of them.
std::vector<Window> mainWindows(Display *dpy) {
    Window root = DefaultRootWindow(dpy), r, p, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> found;
    if (!XQueryTree(dpy, root, &r, &p, &kids, &n)) return found;
    for (unsigned i = 0; i < n; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(dpy, kids[i], &hint)) continue;
        const bool ours = hint.res_class && std::string(hint.res_class) == "Quillo" && hint.res_name &&
                          std::string(hint.res_name) == "quillo";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        XWindowAttributes a;
        if (ours && XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable) found.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return found;
}

std::string netWmName(Display *dpy, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    const Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    if (XGetWindowProperty(dpy, w, name, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return "";
    std::string text(reinterpret_cast<char *>(data), count);
    XFree(data);
    return text;
}

// Starts quillo with `args` and HOME `home`; the main window's title once it
// names a file (empty when it never does).
std::string titleOfQuillo(const std::vector<std::string> &args, const qtest::TempDir &home,
                          const std::string &want = "Quillmark: ") {
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) return "";
    setenv("HOME", home.path().c_str(), 1);
    qbase::Redirect io;
    io.stdoutPath = home.file("out.txt");
    io.stderrPath = home.file("err.txt");
    qtest::watchXErrors(io.stdoutPath);
    qtest::watchXErrors(io.stderrPath);
    std::vector<std::string> argv{qtest::runDir() + "/bin/quillo"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = qbase::spawnProgram(argv, io);
    std::string title;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        bool seen = false;
        for (Window w : mainWindows(dpy)) {
            const std::string t = netWmName(dpy, w);
            if (t.rfind(want, 0) == 0) {
                title = t;
                seen = true;
                break;
            }
            if (title.empty()) title = t;
        }
        if (seen) break;
        std::this_thread::sleep_for(100ms);
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    XCloseDisplay(dpy);
    return title;
}

TEST(FabricTitleGui, MainWindowTitleShowsTheFabric) {
    ASSERT_TRUE(qtest::useFixtureDisplay()) << "no X server (the xvfb fixture did not start)";
    qtest::TempDir home;
    // The fabric the program holds, as the setup file names it.
    const std::string fabric = home.file("denim-twill.fab");
    qtest::writeFile(fabric, std::string("#FABRIC\n"));
    qtest::writeFile(home.file(".velmor"), "#PATH_FABRIC=" + fabric + "\n#END\n");
    const std::string title = titleOfQuillo({"-nosplash"}, home, "Quillmark: denim-twill.fab (");
    EXPECT_EQ(title.rfind("Quillmark: denim-twill.fab (", 0), 0u) << title;
    EXPECT_NE(title.find(") 100% "), std::string::npos) << title;
}

TEST(FabricTitleGui, WifFileOpensAsTheFabric) {
    ASSERT_TRUE(qtest::useFixtureDisplay()) << "no X server (the xvfb fixture did not start)";
    qtest::TempDir home;
    const std::string wif = home.file("two-colour.wif");
    qtest::writeFile(wif, qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/two color liftplan.wif"));
    const std::string title = titleOfQuillo({wif, "-nosplash"}, home, "Quillmark: two-colour.wif");
    EXPECT_EQ(title.rfind("Quillmark: two-colour.wif", 0), 0u) << title;
}

}  // namespace
