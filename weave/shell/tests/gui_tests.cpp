// quillo under Xvfb: start-up, the window manager's close (with and without
// a modified fabric), command lines, a missing message file and the shared
// memory segment.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qbase/tempdir.h"
#include "qxvfb.h"
#include "qbase/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "shell/slots.h"
#include "weave_writer.h"

namespace {

using namespace std::chrono_literals;

std::string quilloPath() { return qtest::runDir() + "/bin/quillo"; }

using qtest::readText;

// One quillo process with its own HOME and its standard output in a file.
class Quillo : public qtest::Program {
public:
    explicit Quillo(const std::vector<std::string> &args, const std::string &program = quilloPath(),
                    const std::string &setup = "#END\n") {
        // A setup file that was read: the setup window stays closed after the
        // start ("-nosplash" alone is not enough: it counts from three arguments).
        // An empty `setup`: no setup file, as at a new user's first start.
        if (!setup.empty()) qtest::writeFile(home.file(".velmor"), setup);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        start(argv);
    }
    // Waits for the end; returns the exit status (-1 on time-out or a signal).
    int wait(std::chrono::milliseconds limit = 30s) { return Program::wait(int(limit.count())); }
};

class Display_ {
public:
    void open() {
        // Windows may go away between listing and asking: errors are no failures here.
        XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
        for (int i = 0; i < 100 && !dpy; ++i) {
            dpy = XOpenDisplay(nullptr);
            if (!dpy) std::this_thread::sleep_for(50ms);
        }
    }
    ~Display_() {
        if (dpy) XCloseDisplay(dpy);
    }
    ::Display *dpy = nullptr;
};

// The resource name of a viewable top-level window of quillo, or "".
std::string quilloWindowName(::Display *dpy, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint)) return "";
    bool ours = hint.res_class && std::string(hint.res_class) == "Quillo";
    std::string name = hint.res_name ? hint.res_name : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes a;
    return ours && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable ? name : "";
}

// The viewable top-level windows of quillo with their resource names
// ("quillo" for the main window, "warningDialog_popup" for a dialog).
std::vector<std::pair<Window, std::string>> quilloWindows(::Display *dpy) {
    std::vector<std::pair<Window, std::string>> out;
    Window root = DefaultRootWindow(dpy), r, p, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, root, &r, &p, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        std::string name = quilloWindowName(dpy, kids[i]);
        if (!name.empty()) out.emplace_back(kids[i], name);
    }
    if (kids) XFree(kids);
    return out;
}

Window waitForWindow(::Display *dpy, const std::string &name, std::chrono::milliseconds limit = 15s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (auto &[w, n] : quilloWindows(dpy))
            if (n == name) return w;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

bool waitForGone(::Display *dpy, Window w, std::chrono::milliseconds limit = 15s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        bool found = false;
        for (auto &[x, n] : quilloWindows(dpy)) found = found || x == w;
        if (!found) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// What the window manager sends when the user closes a window.
void sendDeleteWindow(::Display *dpy, Window w) {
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

void geometry(::Display *dpy, Window w, int &x, int &y, int &width, int &height) {
    Window child;
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
}

void click(int x, int y) {
    ASSERT_EQ(qtest::run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
}

void screenshot(const std::string &name) {
    std::string path = qtest::buildDir() + "/tests/" + name;
    EXPECT_TRUE(qtest::saveWindow("root", path));
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
}

class QuilloGui : public testing::Test {
protected:
    void SetUp() override {
        // A server of the test's own: the walks find quillo's windows by
        // name and click by position.
        ASSERT_TRUE(qtest::useOwnDisplay()) << "no X server (Xvfb did not start)";
        x.open();
        ASSERT_NE(x.dpy, nullptr);
        ASSERT_EQ(access(quilloPath().c_str(), X_OK), 0);
    }
    Display_ x;
};

}  // namespace

TEST_F(QuilloGui, StartsMapsItsWindowAndClosesOnDeleteWindow) {
    qtest::TempDir data;
    std::string fabric = data.file("start.qlf");
    qtest::writeFile(fabric, std::string("#FABRIC\n"));
    Quillo q({fabric, "-nosplash"});
    Window main = waitForWindow(x.dpy, "quillo");
    ASSERT_NE(main, 0u) << q.out() << q.err();
    std::this_thread::sleep_for(300ms);
    screenshot("quillo_main.png");
    sendDeleteWindow(x.dpy, main);
    int rc = q.wait();
    if (rc != 0) screenshot("quillo_main_after.png");
    EXPECT_EQ(rc, 0);
    std::string out = q.out();
    EXPECT_EQ(out.find("start-up file:"), std::string::npos) << out;
    EXPECT_NE(out.find("Quillmark 1.0: Closing time.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("double widget initialisation"), std::string::npos);
    EXPECT_EQ(out.find("out of range"), std::string::npos);
    EXPECT_EQ(out.find("???"), std::string::npos) << out;
    EXPECT_EQ(q.err().find("Wc:"), std::string::npos) << q.err();
    // No slot is reported empty: every widget the code reads is built, and
    // the numbers no code uses are held by hidden placeholders.
    std::set<int> empty;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("uninitialised widget ", 0) == 0) empty.insert(std::stoi(line.substr(21)));
    for (int s : empty) ADD_FAILURE() << "uninitialised widget " << s;
}

// A new user's start as the README gives it: a fresh HOME without a setup
// file and a fabric on the command line; then the main window shrunk to a few
// pixels in each direction and back. The test support fails the test on any
// X error the program prints on the way (drawing into pixmaps of no size
// before the first layout, or into ones already freed).
TEST_F(QuilloGui, StartsOnAFabricAndShrinksToAFewPixelsWithoutXErrors) {
    qtest::TempDir data;
    const std::string fabric = data.file("twill.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(weavegen::randomRows(37, 29, 113), 37));
    Quillo q({fabric, "-nosplash"}, quilloPath(), "");
    Window main = waitForWindow(x.dpy, "quillo");
    ASSERT_NE(main, 0u) << q.out() << q.err();
    std::this_thread::sleep_for(1500ms);  // the fabric loaded and drawn, the setup window up
    int mx, my, mw, mh;
    geometry(x.dpy, main, mx, my, mw, mh);
    ASSERT_GT(mw, 100);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 300}, {500, 1}, {40, 30}, {mw, mh}}) {
        XResizeWindow(x.dpy, main, unsigned(w), unsigned(h));
        XSync(x.dpy, False);
        std::this_thread::sleep_for(700ms);
        EXPECT_TRUE(q.running()) << w << "x" << h << "\n" << q.out();
    }
    int ax, ay, aw, ah;
    geometry(x.dpy, main, ax, ay, aw, ah);
    EXPECT_EQ(aw, mw);
    EXPECT_EQ(ah, mh);
    screenshot("quillo_after_shrinking.png");
    EXPECT_EQ(q.out().find("X Error"), std::string::npos) << q.out();
    EXPECT_EQ(q.err().find("X Error"), std::string::npos) << q.err();
}

TEST_F(QuilloGui, ModifiedFabricAsksBeforeClosing) {
    auto modifyAndClose = [&](Quillo &q, Window main) {
        std::this_thread::sleep_for(700ms);  // laid out and ready for input
        int mx, my, mw, mh;
        geometry(x.dpy, main, mx, my, mw, mh);
        click(mx + mw / 2, my + mh - 38);  // the fabric notes field
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(qtest::run({"xdotool", "type", "--delay", "30", "linen"}), 0);
        std::this_thread::sleep_for(500ms);
        screenshot("quillo_modified.png");
        sendDeleteWindow(x.dpy, main);
        (void)q;
    };
    auto buttonOf = [&](Window dlg, int which) {  // 0 OK, 1 Cancel, 2 Help
        int dx, dy, dw, dh;
        geometry(x.dpy, dlg, dx, dy, dw, dh);
        click(dx + dw * (1 + 2 * which) / 6, dy + dh - 22);
    };
    {
        Quillo q({"-nosplash"});
        Window main = waitForWindow(x.dpy, "quillo");
        ASSERT_NE(main, 0u) << q.out() << q.err();
        modifyAndClose(q, main);
        Window dlg = waitForWindow(x.dpy, "warningDialog_popup");
        ASSERT_NE(dlg, 0u) << q.out();
        std::this_thread::sleep_for(300ms);
        screenshot("quillo_close_question.png");
        buttonOf(dlg, 2);  // Help: "3", back to work
        EXPECT_TRUE(waitForGone(x.dpy, dlg));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(q.running());
        EXPECT_EQ(q.out().find("Closing time"), std::string::npos);
        sendDeleteWindow(x.dpy, main);
        dlg = waitForWindow(x.dpy, "warningDialog_popup");
        ASSERT_NE(dlg, 0u);
        std::this_thread::sleep_for(200ms);
        buttonOf(dlg, 1);  // Cancel: "1", close without saving
        EXPECT_EQ(q.wait(), 0);
        EXPECT_NE(q.out().find("Closing time."), std::string::npos);
    }
    {
        // The fabric's remembered name in a folder of the test.
        qtest::TempDir folder;
        Quillo q({"-nosplash"}, quilloPath(), "#PATH_FABRIC=" + folder.path() + "\n#END\n");
        Window main = waitForWindow(x.dpy, "quillo");
        ASSERT_NE(main, 0u);
        modifyAndClose(q, main);
        Window dlg = waitForWindow(x.dpy, "warningDialog_popup");
        ASSERT_NE(dlg, 0u);
        std::this_thread::sleep_for(200ms);
        buttonOf(dlg, 0);  // OK: "2", save first, then close
        EXPECT_EQ(q.wait(), 0);
        EXPECT_NE(q.out().find("Closing time."), std::string::npos);
        EXPECT_EQ(readText(folder.file("noname")).rfind("# Fabric\n", 0), 0u);
    }
}

TEST_F(QuilloGui, SharedMemorySegmentNeverOutlivesTheProgram) {
    // The segment the program made: the one whose creator is its process.
    auto segmentOf = [](Quillo &q) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in("/proc/sysvipc/shm");
            std::string header;
            std::getline(in, header);
            for (std::string line; std::getline(in, line);) {
                std::istringstream f(line);
                long key, shmid, perms, size, cpid;
                if (f >> key >> shmid >> perms >> size >> cpid && cpid == q.pid) return int(shmid);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    };
    auto listed = [](int id) {  // in the shmid column of ipcs -m
        std::string out;
        qtest::run({"ipcs", "-m"}, &out);
        std::istringstream in(out);
        std::string key, shmid;
        while (in >> key >> shmid) {
            if (shmid == std::to_string(id)) return true;
            in.ignore(1000, '\n');
        }
        return false;
    };
    // Out of the list within 10 s: the server lets go of the segment when it
    // has seen the program's connection end.
    auto gone = [&](int id) {
        for (int i = 0; i < 200 && listed(id); ++i) std::this_thread::sleep_for(50ms);
        return !listed(id);
    };
    {
        Quillo q({"-nosplash"});
        Window main = waitForWindow(x.dpy, "quillo");
        ASSERT_NE(main, 0u);
        int id = segmentOf(q);
        ASSERT_GE(id, 0) << q.out();
        EXPECT_TRUE(listed(id));  // marked for removal, still in use
        sendDeleteWindow(x.dpy, main);
        EXPECT_EQ(q.wait(), 0);
        // The segment's id at start and its release at the exit are said.
        EXPECT_NE(q.out().find("shmid " + std::to_string(id) + "\n"), std::string::npos) << q.out();
        EXPECT_NE(q.out().find("Shared memory free!\n"), std::string::npos) << q.out();
        EXPECT_TRUE(gone(id));
    }
    {
        Quillo q({"-nosplash"});
        ASSERT_NE(waitForWindow(x.dpy, "quillo"), 0u);
        int id = segmentOf(q);
        ASSERT_GE(id, 0);
        kill(q.pid, SIGKILL);
        q.wait();
        EXPECT_TRUE(gone(id));
    }
}

TEST_F(QuilloGui, FatalSignalsEndWithAMessageAndAnErrorStatus) {
    Quillo q({"-nosplash"});
    ASSERT_NE(waitForWindow(x.dpy, "quillo"), 0u);
    kill(q.pid, SIGSEGV);
    EXPECT_EQ(q.wait(), 128 + SIGSEGV);
    EXPECT_NE(q.out().find("\nQuillmark 1.0: Segmentation fault\n"), std::string::npos) << q.out();
}

TEST(QuilloOtherDisplays, UnsupportedGraphicsModeShowsTheErrorAndOkEnds) {
    qtest::XvfbServer server({"-screen", "0", "1024x768x15"});  // TrueColor, but not 8-bit samples
    ASSERT_TRUE(server.ok());
    std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", server.display().c_str(), 1);
    Display_ x;
    x.open();
    ASSERT_NE(x.dpy, nullptr);
    Quillo q({"-nosplash"});
    Window err = waitForWindow(x.dpy, "errorDialog_popup");
    ASSERT_NE(err, 0u) << q.out() << q.err();
    std::this_thread::sleep_for(300ms);
    int ex, ey, ew, eh;
    geometry(x.dpy, err, ex, ey, ew, eh);
    click(ex + ew / 2, ey + eh - 22);  // OK, the only button left
    EXPECT_EQ(q.wait(), 0);
    EXPECT_NE(q.out().find("Closing time."), std::string::npos) << q.out();
    setenv("DISPLAY", saved.c_str(), 1);
}

// Steps before the X connection: the start-up file is chosen and a
// compressed one unpacked; without a display the program then says so.
TEST(QuilloStart, CompressedStartupFiles) {
    const char *display = getenv("DISPLAY");
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    struct Case {
        std::string name;
        bool unpacked;
    } cases[] = {{"ab.gz", false}, {"abc.gz", true}, {"ABC.GZ", true}};
    for (const auto &c : cases) {
        qtest::TempDir dir;
        std::string plain = dir.file(c.name.substr(0, c.name.size() - 3));
        qtest::writeFile(plain, std::string("#FABRIC\n"));
        ASSERT_EQ(qtest::run({"gzip", plain}), 0);
        ASSERT_EQ(rename((plain + ".gz").c_str(), dir.file(c.name).c_str()), 0);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        Quillo q({c.name, "-nosplash"});  // relative to the start directory
        EXPECT_EQ(q.wait(), 1) << c.name;
        ASSERT_EQ(chdir("/"), 0);
        struct stat st;
        EXPECT_EQ(stat(plain.c_str(), &st) == 0, c.unpacked) << c.name;
        EXPECT_EQ(stat(dir.file(c.name).c_str(), &st) == 0, !c.unpacked) << c.name;
        EXPECT_NE(q.err().find("cannot open the X display"), std::string::npos) << q.err();
    }
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(QuilloStart, NoMessageFileEndsWithoutAWindow) {
    qtest::TempDir tree;
    ASSERT_EQ(mkdir(tree.file("bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tree.file("lib").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tree.file("common").c_str(), 0700), 0);
    ASSERT_EQ(qtest::run({"cp", quilloPath(), tree.file("bin/quillo")}), 0);
    ASSERT_EQ(qtest::run({"cp", "-a", qtest::runDir() + "/lib/.", tree.file("lib")}), 0);
    ASSERT_EQ(qtest::run({"cp", qtest::runDir() + "/common/weave", tree.file("common/weave")}), 0);
    // Started through a symbolic link in another folder: the link is followed
    // to the installation folder, where no message file lies.
    qtest::TempDir elsewhere;
    ASSERT_EQ(symlink(tree.file("bin/quillo").c_str(), elsewhere.file("quillo").c_str()), 0);
    Quillo q({"-nosplash"}, elsewhere.file("quillo"));
    EXPECT_EQ(q.wait(), 1);
    EXPECT_NE(q.out().find("No message file!\n"), std::string::npos) << q.out();
    EXPECT_EQ(q.out().find("shmid"), std::string::npos);  // never got to X
}

// ---- start-up completion and the settings windows ------------------------------------------
namespace {

// quillo started with argument vector `argv` (program first), HOME `home`.
pid_t startQuillo(const qtest::TempDir &home, const std::vector<std::string> &argv) {
    setenv("HOME", home.path().c_str(), 1);
    qbase::Redirect io;
    io.stdoutPath = home.file("out.txt");
    io.stderrPath = home.file("err.txt");
    qtest::watchXErrors(io.stdoutPath);
    qtest::watchXErrors(io.stderrPath);
    return qbase::spawnProgram(argv, io);
}
void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
// Types keys into the window that has the focus.
void keys(std::initializer_list<const char *> names) {
    for (const char *k : names) {
        EXPECT_EQ(qtest::run({"xdotool", "key", "--delay", "60", k}), 0);
        std::this_thread::sleep_for(80ms);
    }
}
// Opens the Setup menu (the ninth of the menu bar) and activates entry `n`
// (counted from 1; the separator is skipped by the keys).
void setupMenuEntry(int n) {
    keys({"F10"});
    for (int i = 0; i < 8; i++) keys({"Right"});
    keys({"Down"});
    for (int i = 1; i < n; i++) keys({"Down"});
    keys({"Return"});
}

}  // namespace

TEST_F(QuilloGui, SetupWindowOpensAboutASecondAfterAFirstStart) {
    struct Case {
        bool setupFile;
        bool noSplash;
        bool shown;
    } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}};
    for (const Case &c : cases) {
        qtest::TempDir home;
        if (c.setupFile) qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
        std::vector<std::string> argv{quilloPath()};
        if (c.noSplash) argv = {quilloPath(), home.file("none.qlf"), "-nosplash"};
        pid_t pid = startQuillo(home, argv);
        Window main = waitForWindow(x.dpy, "quillo");
        ASSERT_NE(main, 0u) << readText(home.file("out.txt"));
        // Not at once: the setup window comes a second after the tree was
        // built, so it is not there yet when the main window is first seen
        // (a bound on the time between the two would fail on a loaded
        // machine, where the main window may be seen late).
        bool atOnce = false;
        for (auto &[w, n] : quilloWindows(x.dpy)) atOnce = atOnce || n == "setupWindow_popup";
        // Watched for 3 s where it must stay closed; where it opens, up to
        // 15 s for a loaded machine.
        Window setup = waitForWindow(x.dpy, "setupWindow_popup", c.shown ? 15s : 3s);
        EXPECT_EQ(setup != 0, c.shown) << c.setupFile << c.noSplash;
        if (setup) {
            EXPECT_FALSE(atOnce);
            std::this_thread::sleep_for(300ms);
            screenshot("quillo_setup_window.png");
        }
        stop(pid);
    }
}

// What saves killed in earlier runs left goes at the next start: the
// temporary file beside the setup file and on the desktop, and the private
// temporary folder of the ended process with its partial spool file. A
// live process's temporary file stays.
TEST_F(QuilloGui, LeftoversOfKilledSavesGoAtTheNextStart) {
    qtest::TempDir home;
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended), live = std::to_string(getpid());
    const std::string setupLeft = home.file(".velmor.part" + dead + ".k1LLed");
    const std::string cardLeft = home.file("Desktop/.design.jc5.part" + dead + ".k2LLed");
    const std::string liveSave = home.file(".velmor.part" + live + ".aLiv3s");
    // quillo's temporary folders go under /tmp; six letters and digits end
    // the name, made from this process's id.
    const std::string tail = std::to_string(10000 + getpid() % 10000);
    const std::string folder = "/tmp/velmor-" + dead + "-k" + tail.substr(tail.size() - 5);
    for (const std::string &f : {setupLeft, cardLeft, liveSave}) qtest::writeFile(f, std::string("half a save"));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    qtest::writeFile(folder + "/prtAbCdEf", std::string("partial spool"));
    pid_t pid = startQuillo(home, {quilloPath(), home.file("none.qlf"), "-nosplash"});
    Window main = waitForWindow(x.dpy, "quillo");
    ASSERT_NE(main, 0u) << readText(home.file("out.txt"));
    for (const std::string &f : {setupLeft, cardLeft, folder}) EXPECT_NE(access(f.c_str(), F_OK), 0) << f;
    EXPECT_EQ(access(liveSave.c_str(), F_OK), 0);
    stop(pid);
    qbase::removeTree(folder);
}

TEST_F(QuilloGui, AnOptionSwitchedThroughTheMenusIsSaved) {
    // The setup is never saved as root: run as nobody, in a home of its own.
    qtest::TempDir home;
    ASSERT_EQ(chown(home.path().c_str(), 65534, 65534), 0);
    // The user mode: the simplified mode hides some of the options' toggles.
    qtest::writeFile(home.file(".velmor"), std::string("#SHOW_PRICE=0\n#PROGRAM_MODE=0\n#END\n"));
    ASSERT_EQ(chown(home.file(".velmor").c_str(), 65534, 65534), 0);
    std::vector<std::string> argv{quilloPath(), home.file("none.qlf"), "-nosplash"};
    if (getuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    pid_t pid = startQuillo(home, argv);
    Window main = waitForWindow(x.dpy, "quillo");
    ASSERT_NE(main, 0u) << readText(home.file("err.txt"));
    std::this_thread::sleep_for(700ms);
    int mx, my, mw, mh;
    geometry(x.dpy, main, mx, my, mw, mh);
    click(mx + mw / 2, my + mh / 2);  // focus into the main window
    // Setup > Setup...: the setup window.
    setupMenuEntry(1);
    Window setup = waitForWindow(x.dpy, "setupWindow_popup");
    EXPECT_NE(setup, 0u);
    std::this_thread::sleep_for(300ms);
    screenshot("quillo_setup_menu_window.png");
    // Closed by the window manager; Setup > File and exchange options...:
    // switch "Show price" (its first toggle).
    sendDeleteWindow(x.dpy, setup);
    EXPECT_TRUE(waitForGone(x.dpy, setup));
    click(mx + mw / 2, my + mh / 2);
    setupMenuEntry(4);
    Window options = waitForWindow(x.dpy, "optionsFiles_popup");
    ASSERT_NE(options, 0u);
    std::this_thread::sleep_for(300ms);
    int ox, oy, ow, oh;
    geometry(x.dpy, options, ox, oy, ow, oh);
    click(ox + 12, oy + 14);
    std::this_thread::sleep_for(300ms);
    screenshot("quillo_options_files.png");
    // Setup > Save setup.
    sendDeleteWindow(x.dpy, options);
    EXPECT_TRUE(waitForGone(x.dpy, options));
    click(mx + mw / 2, my + mh / 2);
    setupMenuEntry(9);
    std::string saved;
    for (int i = 0; i < 200 && saved.find("SHOW_PRICE=1") == std::string::npos; i++) {
        std::this_thread::sleep_for(100ms);
        saved = readText(home.file(".velmor"));
    }
    EXPECT_NE(saved.find("#SHOW_PRICE=1\n"), std::string::npos) << readText(home.file("out.txt"));
    struct stat st;
    ASSERT_EQ(stat(home.file(".velmor").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    stop(pid);
}

TEST_F(QuilloGui, AManualFromTheHelpMenuReachesTheViewer) {
    qtest::TempDir home, tools;
    std::string viewer = tools.file("viewer");
    qtest::writeFile(viewer, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + tools.file("args") + "'\n");
    chmod(viewer.c_str(), 0755);
    qtest::writeFile(home.file(".velmor"), "#ACROBAT_COMMAND=" + viewer + "\n#END\n");
    pid_t pid = startQuillo(home, {quilloPath(), home.file("none.qlf"), "-nosplash"});
    Window main = waitForWindow(x.dpy, "quillo");
    ASSERT_NE(main, 0u);
    std::this_thread::sleep_for(700ms);
    int mx, my, mw, mh;
    geometry(x.dpy, main, mx, my, mw, mh);
    click(mx + mw / 2, my + mh / 2);
    keys({"F10"});
    for (int i = 0; i < 9; i++) keys({"Right"});
    keys({"Down", "Down", "Down", "Return"});  // Help > User manual (after the support copy and about entries)
    std::string args;
    for (int i = 0; i < 200 && args.empty(); i++) {
        std::this_thread::sleep_for(100ms);
        args = readText(tools.file("args"));
    }
    // No manual is installed: the web address, as one argument.
    EXPECT_EQ(args.find('\n'), args.size() - 1) << args;
    EXPECT_NE(args.find("EN.pdf"), std::string::npos) << args;
    stop(pid);
}
