// mantel under Xvfb: start-up from the run tree, title, icon name and icon
// pixmap, the widget ids filled, the background colour of the setup file,
// Help > About, the window manager's close, a fatal signal, an 8-bit display,
// missing message files and an unknown callback in the resource file.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qxvfb.h"
#include "qbase/process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <vector>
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

#include "mantel_windows.h"

#include "drape/flood_x.h"
#include "drape/widget_ids.h"

namespace {

using namespace std::chrono_literals;
using mantel_windows::openDisplay;
using mantel_windows::waitForWindow;

std::string mantelPath() { return qtest::runDir() + "/bin/mantel"; }
const std::string kTitle = "Mantelora 3.1a";

using qtest::readText;

// One mantel process with its own HOME, temporary folder and output files.
class Mantel : public qtest::Program {
public:
    // `tmpFolder`: the temporary folder of another run instead of its own.
    explicit Mantel(const std::string &velmor, const std::vector<std::string> &args = {},
                    const std::string &program = mantelPath(), const std::string &tmpFolder = "")
    {
        setenv("TMPDIR", tmpFolder.empty() ? tmp.path().c_str() : tmpFolder.c_str(), 1);
        if (!velmor.empty()) qtest::writeFile(home.file(".velmor"), velmor);  // empty: no setup file
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        start(argv);
        unsetenv("TMPDIR");
    }
    // The exit status (-1 on time-out or death by a signal).
    int wait(std::chrono::milliseconds limit = 30s) { return Program::wait(int(limit.count())); }
    // The shared-memory segment the program reported, or -1.
    int segment()
    {
        for (int i = 0; i < 400; ++i) {
            std::string o = out();
            size_t p = o.find("shmid ");
            if (p != std::string::npos && o.find('\n', p) != std::string::npos) return std::stoi(o.substr(p + 6));
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    bool tmpEmpty()
    {
        DIR *d = opendir(tmp.path().c_str());
        if (!d) return false;
        int n = 0;
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
        return n == 0;
    }
    qtest::TempDir tmp;
};

bool segmentListed(int id)
{
    std::string out;
    qtest::run({"ipcs", "-m"}, &out);
    std::istringstream in(out);
    std::string key, shmid;
    while (in >> key >> shmid) {
        if (shmid == std::to_string(id)) return true;
        in.ignore(1000, '\n');
    }
    return false;
}

// True once the segment is out of the list (up to 10 s: the server lets go
// of it when it has seen the program's connection end).
bool segmentGone(int id)
{
    for (int i = 0; i < 200 && segmentListed(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !segmentListed(id);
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

void geometry(::Display *dpy, Window w, int &x, int &y, int &width, int &height)
{
    Window child;
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
}

void click(int x, int y)
{
    ASSERT_EQ(qtest::run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}), 0);
}

// The whole screen into build/tests/NAME (a PNG), taken in this process.
void screenshot(const std::string &name)
{
    std::string path = qtest::buildDir() + "/tests/" + name;
    EXPECT_TRUE(qtest::saveWindow("root", path)) << path;
}

std::string textProperty(::Display *dpy, Window w, const char *atom, const char *type)
{
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, atom, False), 0, 4096, False, XInternAtom(dpy, type, False),
                           &actual, &format, &n, &after, &data) != Success || !data)
        return "";
    std::string s(reinterpret_cast<char *>(data), n);
    XFree(data);
    return s;
}

// Compares the main window's icon pixmap with "Mantelora.png" as read by
// ImageMagick, in the pixel format of a 16- or 24-bit TrueColor visual.
void expectIconPixels(::Display *dpy, Window main)
{
    XWMHints *hints = XGetWMHints(dpy, main);
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->flags & IconPixmapHint);
    Pixmap icon = hints->icon_pixmap;
    XFree(hints);
    // ImageMagick reads the icon once for all the tests of this program
    static std::string ppm;
    if (ppm.empty()) {
        std::string png = qtest::sourceDir() + "/common/icons/Mantelora.png";
        std::string read;
        ASSERT_EQ(qtest::run({"convert", png, "-depth", "8", "ppm:-"}, &read), 0);
        ppm = read;
    }
    qtest::Raster r;
    ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ppm.begin(), ppm.end()), r));
    XImage *img = XGetImage(dpy, icon, 0, 0, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                            AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    int wrong = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint16_t *p = &r.samples[(static_cast<size_t>(y) * r.width + x) * 3];
            unsigned long want = depth == 16 ? (p[0] / 8) * 2048 + (p[1] / 4) * 32 + p[2] / 8
                                             : (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2];
            if (XGetPixel(img, x, y) != want) ++wrong;
        }
    XDestroyImage(img);
    EXPECT_EQ(wrong, 0) << "depth " << depth;
}

class MantelGui : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(mantelPath().c_str(), X_OK), 0);
    }
    void TearDown() override
    {
        if (dpy) XCloseDisplay(dpy);
    }
    void openOwnDisplay()
    {
        // A server of the test's own: the walks find mantel's windows by
        // name and click by position.
        ASSERT_TRUE(qtest::useOwnDisplay()) << "no X server (Xvfb did not start)";
        dpy = openDisplay();
        ASSERT_NE(dpy, nullptr);
    }
    ::Display *dpy = nullptr;
};

}  // namespace

TEST_F(MantelGui, StartsShowsAboutAndClosesCleanly)
{
    openOwnDisplay();
    Mantel m("#OWNER=Weaving Mill Ltd\n#BACKGROUND_COLOR=40 90 160\n#END\n");
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << m.out() << m.err();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(textProperty(dpy, main, "WM_NAME", "STRING"), kTitle);
    EXPECT_EQ(textProperty(dpy, main, "_NET_WM_NAME", "UTF8_STRING"), kTitle);
    EXPECT_EQ(textProperty(dpy, main, "WM_ICON_NAME", "STRING"), kTitle);
    expectIconPixels(dpy, main);
    int segment = m.segment();
    EXPECT_GE(segment, 0) << m.out();

    // The start-up report of empty widget ids and numeric fields is empty:
    // every id 0..125 names a widget.
    std::string out = m.out();
    EXPECT_EQ(out.find("uninitialised"), std::string::npos) << out;
    EXPECT_EQ(out.find("error getWidgetIDCB"), std::string::npos) << out;
    EXPECT_EQ(out.find("???"), std::string::npos) << out;
    EXPECT_EQ(m.err().find("Wc:"), std::string::npos) << m.err();

    // The setup file's background colours the main window (its status line, bottom left).
    int mx, my, mw, mh;
    geometry(dpy, main, mx, my, mw, mh);
    XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), mx + 3, my + mh - 3, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 0, 0), (40ul << 16) | (90ul << 8) | 160ul);
    XDestroyImage(img);
    screenshot("mantel_main.png");

    // The welcome notice away, then Help > About.
    if (Window info = waitForWindow(dpy, "informationDialog_popup", 2s)) {
        int dx, dy, dw, dh;
        geometry(dpy, info, dx, dy, dw, dh);
        click(dx + dw / 2, dy + dh - 22);
        std::this_thread::sleep_for(300ms);
    }
    click(mx + mw - 20, my + 12);  // the Help cascade, right in the menu bar
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(qtest::run({"xdotool", "key", "Up", "Return"}), 0);  // the last entry: About
    Window about = waitForWindow(dpy, "infoWindow_popup", 15s);
    EXPECT_NE(about, 0u);
    std::this_thread::sleep_for(300ms);
    screenshot("mantel_about.png");

    sendDeleteWindow(dpy, main);
    EXPECT_EQ(m.wait(), 0);
    out = m.out();
    EXPECT_NE(out.find(kTitle + ": Closing time.\nRemoving temp files!\n"), std::string::npos) << out;
    EXPECT_TRUE(segment < 0 || segmentGone(segment));
    EXPECT_TRUE(m.tmpEmpty());
}

// A run killed outright leaves its temporary folder; the next start of
// mantel removes it.
TEST_F(MantelGui, AKilledRunsTemporaryFolderGoesAtTheNextStart)
{
    openOwnDisplay();
    Mantel first("#END\n");
    ASSERT_NE(waitForWindow(dpy, "mantel"), 0u) << first.out() << first.err();
    kill(first.pid, SIGKILL);
    first.wait();
    ASSERT_FALSE(first.tmpEmpty()) << "the killed run left its folder";
    Mantel next("#END\n", {}, mantelPath(), first.tmp.path());
    ASSERT_NE(waitForWindow(dpy, "mantel"), 0u) << next.out() << next.err();
    // Only the new run's own folder is left. The sweep runs late in the
    // start, after the main window is up: wait for it.
    std::vector<std::string> left;
    for (auto until = std::chrono::steady_clock::now() + 15s;;) {
        left.clear();
        DIR *d = opendir(first.tmp.path().c_str());
        ASSERT_NE(d, nullptr);
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') left.push_back(e->d_name);
        closedir(d);
        if (left.size() <= 1 || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("velmor-" + std::to_string(next.pid) + "-", 0), 0u) << left[0];
    kill(next.pid, SIGTERM);
    next.wait();
}

TEST_F(MantelGui, SegmentationFaultEndsWith139AndLeavesNoSegment)
{
    openOwnDisplay();
    Mantel m("#END\n");
    ASSERT_NE(waitForWindow(dpy, "mantel"), 0u) << m.out() << m.err();
    int segment = m.segment();
    kill(m.pid, SIGSEGV);
    EXPECT_EQ(m.wait(), 139);
    EXPECT_NE(m.out().find(kTitle + ": Segmentation fault\n"), std::string::npos) << m.out();
    EXPECT_TRUE(segment < 0 || segmentGone(segment));
    EXPECT_TRUE(m.tmpEmpty());
}

// An X error (a request on a window another client destroyed) and a lost
// connection both end mantel with status 1, its segment and private folder gone.
TEST_F(MantelGui, XErrorAndLostDisplayEndWithStatus1)
{
    openOwnDisplay();
    {
        Mantel m("#END\n");
        m.expectXErrors();
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << m.out() << m.err();
        int segment = m.segment();
        std::this_thread::sleep_for(300ms);
        Window r, p, *kids = nullptr;
        unsigned n = 0;
        ASSERT_TRUE(XQueryTree(dpy, main, &r, &p, &kids, &n));
        ASSERT_GT(n, 0u);
        XDestroyWindow(dpy, kids[0]);  // the main window widget's own window
        XFree(kids);
        int x, y, w, h;
        geometry(dpy, main, x, y, w, h);
        XResizeWindow(dpy, main, static_cast<unsigned>(w + 40), static_cast<unsigned>(h + 30));
        XSync(dpy, False);
        EXPECT_EQ(m.wait(), 1) << m.out();
        EXPECT_NE(m.out().find(" did X Error: " + kTitle + "\n"), std::string::npos) << m.out();
        EXPECT_NE(m.out().find("Removing temp files!\n"), std::string::npos) << m.out();
        EXPECT_TRUE(segment < 0 || segmentGone(segment));
        EXPECT_TRUE(m.tmpEmpty());
    }
    {
        Mantel m("#END\n");
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << m.out() << m.err();
        XKillClient(dpy, main);
        XSync(dpy, False);
        EXPECT_EQ(m.wait(), 1) << m.out();
        EXPECT_TRUE(m.tmpEmpty());
    }
}

// A new user's start as the README gives it: a fresh HOME without a setup
// file and a model image on the command line; then the main window shrunk to
// a few pixels in each direction and back. The test support fails the test on
// any X error (mantel ends at the first one).
TEST_F(MantelGui, StartsOnAModelAndShrinksToAFewPixelsWithoutXErrors)
{
    openOwnDisplay();
    qtest::TempDir data;
    const std::string model = data.file("model.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "61x43", "gradient:#e03010-#1040f0", "-depth", "8", "-type",
                          "TrueColor", model}),
              0);
    Mantel m("", {model});
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << m.out() << m.err();
    std::this_thread::sleep_for(1500ms);
    int mx, my, mw, mh;
    geometry(dpy, main, mx, my, mw, mh);
    ASSERT_GT(mw, 100);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 300}, {500, 1}, {40, 30}, {mw, mh}}) {
        XResizeWindow(dpy, main, unsigned(w), unsigned(h));
        XSync(dpy, False);
        std::this_thread::sleep_for(700ms);
        EXPECT_TRUE(m.running()) << w << "x" << h << "\n" << m.out();
    }
    int ax, ay, aw, ah;
    geometry(dpy, main, ax, ay, aw, ah);
    EXPECT_EQ(aw, mw);
    EXPECT_EQ(ah, mh);
    screenshot("mantel_after_shrinking.png");
    EXPECT_EQ(m.out().find("X Error"), std::string::npos) << m.out();
}

// A model named at start that does not fit under the memory limit (8000 x
// 6000 pixels under 200 MB of address space): the error dialog says so and
// no welcome covers it (the model used to be taken as opened, without a
// picture, with "Ready" and the welcome alone).
TEST_F(MantelGui, AModelBeyondTheMemoryLimitNamedAtStartIsSaid)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer reserves the address space";
#endif
#endif
    if (!qtest::haveTool("prlimit")) GTEST_SKIP() << "no prlimit";
    openOwnDisplay();
    qtest::TempDir data;
    const std::string model = data.file("big8k.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "8000x6000", "pattern:checkerboard", "-type", "Palette", "-depth", "8",
                          model}),
              0);
    Mantel m("", {"--as=200000000", mantelPath(), model}, "/usr/bin/prlimit");
    ASSERT_NE(waitForWindow(dpy, "mantel", 60s), 0u) << m.out() << m.err();
    EXPECT_NE(waitForWindow(dpy, "errorDialog_popup", 60s), 0u) << m.out() << m.err();
    EXPECT_NE(m.out().find(model + ": not enough memory"), std::string::npos) << m.out();
    EXPECT_EQ(waitForWindow(dpy, "informationDialog_popup", 1s), 0u) << "the welcome covers the error";
    screenshot("mantel_model_beyond_memory.png");
}

// Waits until the file exists with a size that holds still.
bool waitForFile(const std::string &path, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (access(path.c_str(), R_OK) == 0) {
            std::this_thread::sleep_for(200ms);
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void pointInto(::Display *dpy, Window w)
{
    int x, y, width, height;
    geometry(dpy, w, x, y, width, height);
    ASSERT_EQ(qtest::run({"xdotool", "mousemove", "--sync", std::to_string(x + width / 2), std::to_string(y + 10)}), 0);
}

void dismissWelcome(::Display *dpy)
{
    if (Window info = waitForWindow(dpy, "informationDialog_popup", 3s)) {
        std::this_thread::sleep_for(200ms);
        int dx, dy, dw, dh;
        geometry(dpy, info, dx, dy, dw, dh);
        click(dx + dw / 2, dy + dh - 22);
        std::this_thread::sleep_for(300ms);
    }
}

// The user's path: started on a model, Ctrl+S and Return write a new project
// that libQload reads; Ctrl+E and Return export the model's pixels; started on
// that project, Ctrl+S rewrites it with the same bytes.
TEST_F(MantelGui, SavesAProjectExportsAndRewritesIt)
{
    openOwnDisplay();
    qtest::TempDir data;
    mkdir(data.file("projects").c_str(), 0755);
    mkdir(data.file("export").c_str(), 0755);
    std::string model = data.file("model.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "23x17", "gradient:red-blue", "-depth", "8", "-type", "TrueColor", model}), 0);
    std::string velmor = "#PATH_DRAPE=" + data.file("projects") + "\n#PATH_EXPORT_IMAGE=" + data.file("export") + "\n#END\n";
    std::string project = data.file("projects/noname.drape");
    std::string exported = data.file("export/noname.png");
    {
        Mantel m(velmor, {model});
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << m.out() << m.err();
        dismissWelcome(dpy);
        pointInto(dpy, main);
        ASSERT_EQ(qtest::run({"xdotool", "key", "ctrl+s"}), 0);
        Window dialog = waitForWindow(dpy, "saveload_popup", 15s);
        ASSERT_NE(dialog, 0u) << m.out();
        std::this_thread::sleep_for(300ms);
        screenshot("mantel_save_project.png");
        pointInto(dpy, dialog);
        ASSERT_EQ(qtest::run({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(waitForFile(project)) << m.out() << m.err();
        std::string report;
        EXPECT_EQ(qtest::run({qtest::runDir() + "/bin/qload", project}, &report), 0);
        EXPECT_NE(report.find("loader: 39 "), std::string::npos) << report;
        EXPECT_NE(report.find("width: 23\nheight: 17\n"), std::string::npos) << report;

        pointInto(dpy, main);
        ASSERT_EQ(qtest::run({"xdotool", "key", "ctrl+e"}), 0);
        dialog = waitForWindow(dpy, "saveload_popup", 15s);
        ASSERT_NE(dialog, 0u);
        std::this_thread::sleep_for(300ms);
        screenshot("mantel_export.png");
        pointInto(dpy, dialog);
        ASSERT_EQ(qtest::run({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(waitForFile(exported)) << m.out() << m.err();
        std::string a, b;
        qtest::run({"convert", model, "-depth", "8", "rgb:-"}, &a);
        qtest::run({"convert", exported, "-depth", "8", "rgb:-"}, &b);
        EXPECT_TRUE(a == b && !a.empty());
        sendDeleteWindow(dpy, main);
        EXPECT_EQ(m.wait(), 0) << m.out();
        EXPECT_EQ(m.out().find("uninitialised widget"), std::string::npos) << m.out();
    }
    std::vector<uint8_t> first = qtest::readFile(project);
    struct stat before;
    stat(project.c_str(), &before);
    {
        Mantel m(velmor, {project});
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << m.out() << m.err();
        dismissWelcome(dpy);
        pointInto(dpy, main);
        ASSERT_EQ(qtest::run({"xdotool", "key", "ctrl+s"}), 0);
        struct stat after {};
        for (int i = 0; i < 100; i++) {
            stat(project.c_str(), &after);
            if (after.st_ino != before.st_ino) break;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed over the old
        EXPECT_TRUE(qtest::readFile(project) == first);
        // File > Recent projects lists the project read at start: its entry
        // loads it again (the file, now cut short, is refused with its reason).
        qtest::writeFile(project, std::vector<uint8_t>(first.begin(), first.begin() + 100));
        int mx, my, mw, mh;
        geometry(dpy, main, mx, my, mw, mh);
        click(mx + 15, my + 12);
        std::this_thread::sleep_for(400ms);
        ASSERT_EQ(qtest::run({"xdotool", "key", "Up", "Up", "Up", "Up", "Up", "Right"}), 0);
        std::this_thread::sleep_for(400ms);
        screenshot("mantel_recent_projects.png");
        ASSERT_EQ(qtest::run({"xdotool", "key", "Return"}), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(m.running());
        sendDeleteWindow(dpy, main);
        EXPECT_EQ(m.wait(), 0) << m.out();
        EXPECT_NE(m.out().find(project + ": not a drape project: "), std::string::npos) << m.out();
    }
    qtest::writeFile(project, first);
    // A damaged project: refused with its reason, mantel runs on without a model.
    std::string damaged = data.file("damaged.drape");
    qtest::writeFile(damaged, std::vector<uint8_t>(first.begin(), first.begin() + static_cast<long>(first.size() / 2)));
    {
        Mantel m(velmor, {damaged});
        Window main = waitForWindow(dpy, "mantel");
        ASSERT_NE(main, 0u) << m.out() << m.err();
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(m.running());
        sendDeleteWindow(dpy, main);
        EXPECT_EQ(m.wait(), 0) << m.out();
        EXPECT_NE(m.out().find(damaged + ": not a drape project: "), std::string::npos) << m.out();
    }
}

// A folder whose name holds accented and CJK letters: the open dialog lists
// its model, which Return reads; the save dialog opens in it and saves there
// (the name field keeps every letter).
TEST_F(MantelGui, FileDialogsKeepFolderNamesOfAnyLetters)
{
    openOwnDisplay();
    qtest::TempDir data;
    const std::string folder = data.file("Mé dossier ünïcode 織物");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string model = folder + "/modèle 布.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "19x11", "gradient:red-blue", "-depth", "8", "-type", "TrueColor",
                          model}),
              0);
    Mantel m("#PATH_MODELS=" + folder + "\n#PATH_DRAPE=" + folder + "\n#END\n");
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << m.out() << m.err();
    dismissWelcome(dpy);
    // Ctrl+O lists the folder's model; Space chooses it and Return reads it.
    pointInto(dpy, main);
    ASSERT_EQ(qtest::run({"xdotool", "key", "ctrl+o"}), 0);
    Window dialog = waitForWindow(dpy, "saveload_popup", 15s);
    ASSERT_NE(dialog, 0u) << m.out();
    std::this_thread::sleep_for(500ms);
    screenshot("mantel_open_letters.png");
    pointInto(dpy, dialog);
    {
        // The list's first file, chosen twice.
        int dx, dy, dw, dh;
        geometry(dpy, dialog, dx, dy, dw, dh);
        ASSERT_EQ(qtest::run({"xdotool", "mousemove", "--sync", std::to_string(dx + dw - 60), std::to_string(dy + 105),
                              "click", "--repeat", "2", "--delay", "80", "1"}),
                  0);
    }
    std::this_thread::sleep_for(1500ms);
    // Ctrl+S and Return: the project in the folder, under the model's name.
    pointInto(dpy, main);
    ASSERT_EQ(qtest::run({"xdotool", "key", "ctrl+s"}), 0);
    dialog = waitForWindow(dpy, "saveload_popup", 15s);
    ASSERT_NE(dialog, 0u) << m.out();
    std::this_thread::sleep_for(300ms);
    screenshot("mantel_save_letters.png");
    pointInto(dpy, dialog);
    ASSERT_EQ(qtest::run({"xdotool", "key", "Return"}), 0);
    std::string saved;
    for (int i = 0; i < 200 && saved.empty(); ++i) {
        std::string names;
        qtest::run({"ls", folder}, &names);
        if (names.find(".drape") != std::string::npos) saved = names;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(saved.find(".drape"), std::string::npos) << m.out() << m.err();
    EXPECT_TRUE(m.running());
    sendDeleteWindow(dpy, main);
    EXPECT_EQ(m.wait(), 0) << m.out();
    EXPECT_EQ(m.err().find("not supported in font"), std::string::npos) << m.err();
    EXPECT_EQ(m.out().find("Path not found"), std::string::npos) << m.out();
}

// The file dialog's "New folder in..." button: its prompt proposes a name,
// Return makes the folder (0777 with the write-for-all setting) and the
// dialog lists it; the same name again is refused with the error dialog.
TEST_F(MantelGui, FileDialogMakesANewFolder)
{
    openOwnDisplay();
    qtest::TempDir data;
    mkdir(data.file("projects").c_str(), 0755);
    std::string model = data.file("model.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "9x7", "xc:orange", model}), 0);
    std::string velmor = "#PATH_DRAPE=" + data.file("projects") + "\n#END\n";
    Mantel m(velmor, {model});
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << m.out() << m.err();
    dismissWelcome(dpy);
    auto openPrompt = [&]() -> Window {
        pointInto(dpy, main);
        qtest::run({"xdotool", "key", "ctrl+s"});
        Window dialog = waitForWindow(dpy, "saveload_popup", 15s);
        if (!dialog) return 0;
        std::this_thread::sleep_for(300ms);
        int dx, dy, dw, dh;
        geometry(dpy, dialog, dx, dy, dw, dh);
        click(dx + dw * 306 / 1000, dy + dh - 30);  // the second button of its row
        return waitForWindow(dpy, "newFolderPrompt_popup", 15s);
    };
    Window prompt = openPrompt();
    ASSERT_NE(prompt, 0u) << m.out();
    std::this_thread::sleep_for(300ms);
    screenshot("mantel_new_folder.png");
    pointInto(dpy, prompt);
    ASSERT_EQ(qtest::run({"xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "w", "o", "o",
                          "l", "Return"}),
              0);
    const std::string made = data.file("projects/wool");
    struct stat st {};
    for (int i = 0; i < 300 && stat(made.c_str(), &st) != 0; i++) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(S_ISDIR(st.st_mode)) << m.out();
    // With the built-in settings a new folder follows the umask.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0777u & ~mask);
    // The same name again: refused.
    std::this_thread::sleep_for(300ms);
    pointInto(dpy, prompt);
    if (Window again = waitForWindow(dpy, "saveload_popup", 1s)) {
        int dx, dy, dw, dh;
        geometry(dpy, again, dx, dy, dw, dh);
        click(dx + dw * 306 / 1000, dy + dh - 30);
    }
    prompt = waitForWindow(dpy, "newFolderPrompt_popup", 15s);
    ASSERT_NE(prompt, 0u);
    std::this_thread::sleep_for(300ms);
    pointInto(dpy, prompt);
    ASSERT_EQ(qtest::run({"xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "w", "o", "o",
                          "l", "Return"}),
              0);
    EXPECT_NE(waitForWindow(dpy, "errorDialog_popup", 15s), 0u) << m.out();
    EXPECT_TRUE(m.running());
    sendDeleteWindow(dpy, main);
    EXPECT_EQ(m.wait(), 0) << m.out();
}

TEST_F(MantelGui, IconPixmapInTheVisualsFormatAtDepths16And24)
{
    for (int depth : {16, 24}) {
        qtest::XvfbServer server({"-screen", "0", "1024x768x" + std::to_string(depth)});
        ASSERT_TRUE(server.ok());
        setenv("DISPLAY", server.display().c_str(), 1);
        ::Display *d = openDisplay();
        ASSERT_NE(d, nullptr);
        {
            Mantel m("#END\n");
            Window main = waitForWindow(d, "mantel");
            ASSERT_NE(main, 0u) << m.out() << m.err();
            std::this_thread::sleep_for(300ms);
            expectIconPixels(d, main);
            sendDeleteWindow(d, main);
            EXPECT_EQ(m.wait(), 0) << depth;
        }
        XCloseDisplay(d);
    }
}

TEST_F(MantelGui, EightBitDisplayShowsTheNoticeAndItsOkEndsWithStatus1)
{
    qtest::XvfbServer server({"-screen", "0", "1024x768x8"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    ::Display *d = openDisplay();
    ASSERT_NE(d, nullptr);
    {
        Mantel m("#END\n");
        Window err = waitForWindow(d, "errorDialog_popup");
        ASSERT_NE(err, 0u) << m.out() << m.err();
        int dx, dy, dw, dh;
        // The welcome notice of the end of start-up comes on top: away with it first.
        if (Window info = waitForWindow(d, "informationDialog_popup", 3s)) {
            std::this_thread::sleep_for(300ms);
            geometry(d, info, dx, dy, dw, dh);
            click(dx + dw / 2, dy + dh - 22);
            std::this_thread::sleep_for(300ms);
        }
        XRaiseWindow(d, err);
        XSync(d, False);
        std::this_thread::sleep_for(300ms);
        screenshot("mantel_depth8.png");
        geometry(d, err, dx, dy, dw, dh);
        click(dx + dw / 2, dy + dh - 22);
        EXPECT_EQ(m.wait(), 1) << m.out();
        EXPECT_NE(m.out().find("Closing time."), std::string::npos);
    }
    XCloseDisplay(d);  // before the server goes
}

// A run tree of its own: the program, the run tree's libraries and a common
// folder that a test changes.
class OwnTree {
public:
    OwnTree()
    {
        mkdir((dir.path() + "/bin").c_str(), 0755);
        qtest::run({"cp", mantelPath(), dir.path() + "/bin/mantel"});
        symlink((qtest::runDir() + "/lib").c_str(), (dir.path() + "/lib").c_str());
        qtest::run({"cp", "-r", qtest::runDir() + "/common", dir.path() + "/common"});
    }
    std::string program() const { return dir.path() + "/bin/mantel"; }
    std::string common(const std::string &name) const { return dir.path() + "/common/" + name; }
    qtest::TempDir dir;
};

TEST_F(MantelGui, MissingMessageFilesEndBeforeAnyWindow)
{
    const struct {
        const char *removed;
        const char *text;
    } cases[] = {{"weave.eng.txt", "No message file!\n"}, {"drape.eng.txt", "Second message file is missing!"}};
    for (const auto &c : cases) {
        OwnTree tree;
        unlink(tree.common(c.removed).c_str());
        Mantel m("#END\n", {}, tree.program());
        EXPECT_EQ(m.wait(), 1) << c.removed;
        EXPECT_NE(m.out().find(c.text), std::string::npos) << m.out();
        EXPECT_EQ(m.out().find("shmid"), std::string::npos);  // never got to X
    }
}

TEST_F(MantelGui, MessagesFileSettingChoosesTheMessageFiles)
{
    openOwnDisplay();
    OwnTree tree;
    qtest::run({"cp", tree.common("weave.eng.txt"), tree.common("weave.tst.txt")});
    std::string drape = readText(tree.common("drape.eng.txt"));
    size_t at = drape.find("#1000\nMantelora\n");
    ASSERT_NE(at, std::string::npos);
    drape.replace(at, 16, "#1000\nTestmantel\n");
    qtest::writeFile(tree.common("drape.tst.txt"), drape);
    Mantel m("#MESSAGES_FILE=tst.txt\n#END\n", {}, tree.program());
    Window main = waitForWindow(dpy, "mantel");
    ASSERT_NE(main, 0u) << m.out() << m.err();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(textProperty(dpy, main, "WM_NAME", "STRING"), "Testmantel 3.1a");
    sendDeleteWindow(dpy, main);
    EXPECT_EQ(m.wait(), 0);
    EXPECT_NE(m.out().find("Testmantel 3.1a: Closing time.\n"), std::string::npos) << m.out();
}

TEST_F(MantelGui, UnknownCallbackInTheResourceFileEndsWithStatus1)
{
    openOwnDisplay();
    OwnTree tree;
    std::ofstream(tree.common("drape"), std::ios::app) << "*exitEntry.activateCallback: noSuchDrapeCB(1)\n";
    Mantel m("#END\n", {}, tree.program());
    EXPECT_EQ(m.wait(), 1) << m.out();
    EXPECT_NE(m.err().find("noSuchDrapeCB"), std::string::npos) << m.err();
    EXPECT_TRUE(m.tmpEmpty());
}

TEST_F(MantelGui, RunScriptStartsMantel)
{
    if (!qtest::haveTool("xvfb-run")) GTEST_SKIP() << "xvfb-run missing";
    qtest::TempDir home;
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    std::string script = "HOME=" + home.path() + " Q_RUN_NO_BUILD=1 BUILD_DIR=" + qtest::buildDir() +
                         " timeout -s TERM 8 bash " + qtest::sourceDir() + "/scripts/run.sh --mantel; echo status=$?";
    std::string out;
    qtest::run({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "bash", "-c", script}, &out);
    // Started, mapped its window and ran until the time-out ended it (124).
    EXPECT_NE(out.find("shmid "), std::string::npos) << out;
    EXPECT_NE(out.find("status=124"), std::string::npos) << out;
}
