// pictol as a new user meets it in its first hour: a fresh HOME without a
// settings file, the program started from the run tree under Xvfb and
// driven with xdotool. Quitting with unsaved changes asks once, whatever
// the answer; the first print from a fresh home writes a file on the
// desktop and says so, and the printer the setup file names comes up over
// a set-up kept for another and prints to its queue; a picture read from a PCX file is saved beside
// it as PNG without a dialog; a long save shows the window again at once, with
// its progress, not the closed dialog; after a dialog closes the window's
// keys work without a click, and the text tool's panel takes what is typed
// (without a window manager, and with a small one when it is installed); the
// next picture shows its own colours; a converter that the system's policy
// stops is told in a box, not on the terminal.
#include "qtest.h"
#include "qxvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Qt before Xlib, whose macros clash with Qt's names
#include <QtGui/QImage>

#include "pictol_shot.h"
#include "pictol_xdo.h"

using namespace std::chrono_literals;

namespace {

using pictolwalk::kSix;
using pictolwalk::sendDeleteWindow;
using pictolwalk::Shot;
using pictolwalk::waitForGone;
using pictolwalk::waitForWindow;
using pictolwalk::windows;
using pictolwalk::xdo;

// The six-colour picture's top band (60 x 8 pixels) counted on the canvas
// (left of the side panels, which show the palette): 480 at zoom 1, four
// times as many at zoom 2.
int firstHourBandPixels(const std::string &window, const std::string &shot)
{
    Shot s;
    if (!s.take(window, shot)) return -1;
    return s.count(kSix[1], 0, 0, s.r.width * 3 / 4, s.r.height);
}

// Waits until the band shows `pixels` pixels; the last count.
int firstHourWaitForBand(const std::string &window, const std::string &shot, int pixels,
                         std::chrono::milliseconds limit = 15s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int n = -1;
    while (std::chrono::steady_clock::now() < end) {
        n = firstHourBandPixels(window, shot);
        if (n == pixels) return n;
        std::this_thread::sleep_for(200ms);
    }
    return n;
}

// A window manager of the test's own on the test's display, stopped at the
// end; none when it is not installed.
// A true-colour PNG of w x h pixels of noise (the same noise every time),
// written to `path`: large to save, as a photograph is.
bool writeNoisePng(const std::string &path, int w, int h)
{
    qtest::PngImage big(w, h, 8, 2);
    big.rows.resize(size_t(w) * h * 3);
    std::uint32_t x = 2463534242u;
    for (auto &b : big.rows) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = std::uint8_t(x);
    }
    return qtest::writePng(path, big);
}

struct FirstHourWindowManager {
    explicit FirstHourWindowManager(bool wanted)
    {
        if (!wanted) return;
        const char *wm = "/usr/bin/matchbox-window-manager";
        if (access(wm, X_OK) != 0) return;
        pid = fork();
        if (pid == 0) {
            execl(wm, wm, "-use_titlebar", "no", static_cast<char *>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(1s);
    }
    ~FirstHourWindowManager()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // What it left on the root window would tell the next programs that
        // a window manager runs: they would ask it, not the server, for the
        // focus of their windows.
        if (Display *dpy = XOpenDisplay(nullptr)) {
            for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW"})
                XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False));
            XCloseDisplay(dpy);
        }
    }
    pid_t pid = -1;
};

class PictolFirstHour : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qtest::useOwnDisplay()) GTEST_SKIP() << "no X server";
        for (const char *tool : {"xdotool", "import"})
            if (!qtest::haveTool(tool)) GTEST_SKIP() << "no " << tool;
        if (const char *t = getenv("TMPDIR")) savedTmp = t;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        ASSERT_TRUE(pictolwalk::makeIndexedPicture(picture));
    }
    void TearDown() override
    {
        if (savedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // pictol started on the picture, its window found and the picture shown
    // at zoom 1.
    std::string start(qtest::Program &p)
    {
        p.start({pictol, picture});
        const std::string window = waitForWindow("^Pictolume");
        EXPECT_FALSE(window.empty()) << p.err();
        if (window.empty()) return window;
        EXPECT_EQ(firstHourWaitForBand(window, shot, 480), 480) << "the picture is not on the canvas at zoom 1";
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(300ms);
        return window;
    }

    // The window's key focus as the user's keys find it: keys typed without
    // naming a window.
    static void keys(const std::vector<std::string> &names)
    {
        std::vector<std::string> args{"key", "--delay", "80"};
        args.insert(args.end(), names.begin(), names.end());
        xdo(args);
    }

    // Save as (Ctrl+Shift+S) with the name typed into its dialog and Return.
    bool saveAsThroughTheDialog(const std::string &name)
    {
        keys({"ctrl+shift+s"});
        const std::string dialog = waitForWindow("^Save image$", 15s);
        EXPECT_FALSE(dialog.empty()) << "no save dialog";
        if (dialog.empty()) return false;
        std::this_thread::sleep_for(700ms);
        xdo({"windowfocus", "--sync", dialog});
        xdo({"type", "--delay", "15", name});
        keys({"Return"});
        return true;
    }

    // Ctrl+P, then OK in the print dialog (a screenshot of it kept under
    // keepAs when named); returns the box that tells what became of the page.
    std::string printThroughTheDialog(const std::string &keepAs = {})
    {
        keys({"ctrl+p"});
        const std::string print = waitForWindow("^Print$", 10s);
        EXPECT_FALSE(print.empty()) << "no print dialog";
        if (print.empty()) return print;
        std::this_thread::sleep_for(500ms);
        if (!keepAs.empty()) {
            Shot s;
            s.take(print, files.file("print.ppm"));
            pictolwalk::keepCopy(files.file("print.ppm"), qtest::buildDir() + "/" + keepAs);
        }
        xdo({"windowfocus", "--sync", print});
        keys({"Return"});
        const std::string told = waitForWindow("^Printer$", 20s);
        EXPECT_FALSE(told.empty()) << "no message about the print";
        return told;
    }

    // The box after a print closed, then the program.
    static void closeToldAndQuit(const std::string &told, const std::string &window, qtest::Program &p)
    {
        xdo({"windowfocus", "--sync", told});
        keys({"Return"});
        EXPECT_TRUE(waitForGone("^Print(er)?$"));
        sendDeleteWindow(window);
        EXPECT_EQ(p.wait(15000), 0);
    }

    std::string savedTmp;
    qtest::TempDir tmp;
    qtest::TempDir files;
    std::string picture = files.file("six colours.png");
    std::string shot = files.file("shot.ppm");
    std::string pictol = qtest::runDir() + "/bin/pictol";
};

// Quit with unsaved changes, by the File menu's key and by closing the
// window as a window manager does: the answer No ends the program after one
// question.
TEST_F(PictolFirstHour, QuitWithUnsavedChangesAsksOnce)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "closing the window");
        qtest::Program p;
        const std::string window = start(p);
        ASSERT_FALSE(window.empty());
        keys({"f"});  // the picture mirrored: a change
        std::this_thread::sleep_for(500ms);
        if (byKey)
            keys({"ctrl+q"});
        else
            sendDeleteWindow(window);
        int questions = 0, code = -2;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const int status = p.wait(300);
            if (p.ended) {
                code = status;
                break;
            }
            const std::string question = waitForWindow("^Warning$", 700ms);
            if (question.empty()) continue;
            ++questions;
            xdo({"windowfocus", "--sync", question});
            std::this_thread::sleep_for(300ms);
            Shot asked;
            asked.take(question, files.file("question.ppm"));
            pictolwalk::keepCopy(files.file("question.ppm"), qtest::buildDir() + "/pictol_quit_question.ppm");
            // Yes has the focus; No is the next button
            keys({"Tab", "space"});
            waitForGone("^Warning$", 5s);
        }
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(code, 0) << p.out() << p.err();
    }
}

// The first print from a fresh home: the print dialog's OK writes the page
// into a file on the desktop (made, as a fresh home has none) and a box
// names it.
TEST_F(PictolFirstHour, FirstPrintWritesAFileOnTheDesktop)
{
    qtest::Program p;
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    const std::string desktop = p.home.path() + "/Desktop";
    ASSERT_FALSE(std::filesystem::exists(desktop));
    const std::string told = printThroughTheDialog("pictol_first_print.ppm");
    ASSERT_FALSE(told.empty());
    Shot s;
    s.take(told, files.file("told.ppm"));
    pictolwalk::keepCopy(files.file("told.ppm"), qtest::buildDir() + "/pictol_first_print_told.ppm");
    const std::string page = desktop + "/six colours.ps";
    EXPECT_TRUE(std::filesystem::exists(page)) << p.out() << p.err();
    EXPECT_GT(qtest::readFile(page).size(), 100u);
    closeToldAndQuit(told, window, p);
}

// The printer the setup file names (PRINTER_TYPE, here the built-in
// PostScript) comes up over a set-up kept from an earlier run for another
// printer (PNG), and prints as that printer does: to its queue through the
// print command, not to a file.
TEST_F(PictolFirstHour, SetupFilesPrinterOverAKeptSetup)
{
    qtest::Program p;
    std::filesystem::create_directories(p.home.path() + "/.config/Velmor");
    ASSERT_TRUE(qtest::writeFile(p.home.file(".config/Velmor/pictol.conf"),
                                 "[printer]\nname=PNG\ndensityX=100\ndensityY=100\ntoFile=true\nfolder=1\n"
                                 "file=page.png\n"));
    const std::string queued = files.file("queued.ps");
    const std::string lpr = files.file("lpr.sh");
    // the page comes as the command's last argument
    ASSERT_TRUE(qtest::writeFile(lpr, "#!/bin/sh\nfor page; do :; done\ncat \"$page\" > '" + queued + "'\n"));
    chmod(lpr.c_str(), 0755);
    // the queue named as the setup file names it (a queue box left empty
    // prints nothing: it is said first)
    ASSERT_TRUE(qtest::writeFile(p.home.file(".velmor"), "#PRINT_COMMAND='" + lpr + "' -Plp\n#PRINTER_NAME_PRINTCAP=lp\n"));
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    const std::string told = printThroughTheDialog();
    ASSERT_FALSE(told.empty());
    for (int i = 0; i < 50 && qtest::readFile(queued).size() < 100; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(qtest::readText(queued).rfind("%!PS", 0), 0u) << p.out() << p.err();
    const std::string desktop = p.home.path() + "/Desktop";
    EXPECT_FALSE(std::filesystem::exists(desktop + "/six colours.ps"));
    EXPECT_FALSE(std::filesystem::exists(desktop + "/six colours.png"));
    closeToldAndQuit(told, window, p);
}

// A picture opened from a file pictol reads but does not write (PCX): Save
// says first that it is saved as a new file, then writes it beside that
// file with ".png" added, without a name dialog, and the title names the
// new file. Save as with a name of a suffix pictol does
// not write ("copy.xyz") adds the chosen filter's.
TEST_F(PictolFirstHour, SaveOfAPcxPictureAndAnUnknownSuffix)
{
    const std::string pcx = files.file("six colours.pcx");
    std::string out;
    ASSERT_EQ(qtest::run({"convert", picture, pcx}, &out), 0) << out;
    picture = pcx;
    qtest::Program p;
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    keys({"f"});  // the picture mirrored: a change
    std::this_thread::sleep_for(500ms);
    keys({"ctrl+s"});
    const std::string notice = waitForWindow("^Warning$", 10s);
    EXPECT_FALSE(notice.empty()) << "Save said nothing of the new file";
    if (!notice.empty()) {
        xdo({"windowfocus", "--sync", notice});
        keys({"Return"});  // Save, the default
    }
    const std::string written = pcx + ".png";
    for (int i = 0; i < 50 && !std::filesystem::exists(written); ++i) std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(std::filesystem::exists(written)) << p.err();
    EXPECT_TRUE(waitForWindow("^Save image$", 1s).empty()) << "a dialog asked for a name";
    EXPECT_FALSE(waitForWindow("six colours\\.pcx\\.png", 5s).empty()) << "the title does not name the file written";
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(saveAsThroughTheDialog(files.file("copy.xyz")));
    ASSERT_TRUE(waitForGone("^Save image$", 5s));
    const std::string copy = files.file("copy.xyz.png");
    for (int i = 0; i < 50 && !std::filesystem::exists(copy); ++i) std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(std::filesystem::exists(copy)) << p.err();
    EXPECT_FALSE(std::filesystem::exists(files.file("copy.xyz")));
    EXPECT_EQ(qtest::imagePixel(copy, 0, 0), qtest::imagePixel(written, 0, 0));
    sendDeleteWindow(window);
    EXPECT_EQ(p.wait(15000), 0);
}

// Saving a large true-colour picture under a new name: while the file is
// written, the window shows the picture again where the save dialog was,
// and the progress bar over it is the only change (the screenshots taken
// after the dialog went and before the file is there, compared with one
// taken before the dialog: the dialog's pixels may show only until pictol
// starts the write).
TEST_F(PictolFirstHour, LongSaveRepaintsAndShowsProgress)
{
    constexpr int w = 4000, h = 3000;
    const std::string large = files.file("large picture.png");
    ASSERT_TRUE(writeNoisePng(large, w, h));
    qtest::Program p;
    p.start({pictol, large});
    const std::string window = waitForWindow("^Pictolume.*4000x3000");
    ASSERT_FALSE(window.empty()) << p.err();
    // the window at rest: two screenshots alike
    Shot before, again;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(300ms);
        if (before.take(window, files.file("before.ppm")) && again.take(window, files.file("again.ppm")) &&
            before.r.samples == again.r.samples)
            break;
    }
    ASSERT_EQ(before.r.samples, again.r.samples) << "the window does not come to rest";
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    const std::string copy = files.file("copy.png");
    ASSERT_TRUE(saveAsThroughTheDialog(copy));
    ASSERT_TRUE(waitForGone("^Save image$", 5s));
    int during = 0, repainted = 0, withBar = 0;
    std::string remnant;
    Shot s;
    while (!std::filesystem::exists(copy) && p.running()) {
        if (!s.take(window, files.file("during.ppm")) || std::filesystem::exists(copy)) continue;
        if (s.r.width != before.r.width || s.r.height != before.r.height) continue;
        // the pixels that differ from the window at rest
        int x0 = s.r.width, y0 = s.r.height, x1 = -1, y1 = -1, n = 0;
        for (int yy = 0; yy < s.r.height; ++yy)
            for (int xx = 0; xx < s.r.width; ++xx)
                if (s.at(xx, yy) != before.at(xx, yy)) {
                    ++n;
                    x0 = std::min(x0, xx), y0 = std::min(y0, yy), x1 = std::max(x1, xx), y1 = std::max(y1, yy);
                }
        if (std::filesystem::exists(copy)) break;
        ++during;
        pictolwalk::keepCopy(files.file("during.ppm"), qtest::buildDir() + "/pictol_long_save.ppm");
        // the dialog's pixels may stay a moment, until pictol starts the
        // write; once the window is painted again they never come back
        const bool painted = n == 0 || (x1 - x0 < 300 && y1 - y0 < 60);
        repainted += painted;
        withBar += painted && n > 0;
        if (repainted > 0)
            EXPECT_TRUE(painted) << n << " pixels differ in " << x0 << "," << y0 << " .. " << x1 << "," << y1
                                 << ": more than the progress bar";
        else
            remnant = std::to_string(n) + " pixels differ in " + std::to_string(x0) + "," + std::to_string(y0) +
                      " .. " + std::to_string(x1) + "," + std::to_string(y1);
    }
    EXPECT_GT(during, 0) << "the save ended before a screenshot: no check";
    EXPECT_GT(repainted, 0) << "the closed dialog showed until the file was written: " << remnant;
    EXPECT_GT(withBar, 0) << "no progress shown during the save";
    EXPECT_TRUE(std::filesystem::exists(copy)) << p.err();
    sendDeleteWindow(window);
    EXPECT_EQ(p.wait(15000), 0);
}

// The names in a folder that begin with `prefix`.
std::vector<std::string> namesStartingWith(const std::string &folder, const std::string &prefix)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

// Ctrl+S killed at random moments of the save of a large picture: the file
// is the old picture or the new one whole, never a part. What the killed
// saves left goes at the next start (the private temporary folders) and
// with the next save into the folder (a temporary file beside the picture).
TEST_F(PictolFirstHour, AKilledSaveKeepsThePictureWholeAndTheNextStartSweeps)
{
    constexpr int w = 3000, h = 2000;
    const std::string large = files.file("large.png");
    ASSERT_TRUE(writeNoisePng(large, w, h));
    const auto inode = [&] {
        struct stat st {};
        return stat(large.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // pictol on the picture, mirrored (a change), then Ctrl+S.
    const auto startAndSave = [&](qtest::Program &p) {
        p.start({pictol, large});
        const std::string window = waitForWindow("^Pictolume.*3000x2000");
        EXPECT_FALSE(window.empty()) << p.err();
        if (window.empty()) return false;
        std::this_thread::sleep_for(1500ms);
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(300ms);
        keys({"f"});
        std::this_thread::sleep_for(1500ms);
        keys({"ctrl+s"});
        return true;
    };
    // One whole save: how long a save takes here.
    int saveMs = 0;
    {
        qtest::Program p;
        const ino_t before = inode();
        ASSERT_TRUE(startAndSave(p));
        const auto t0 = std::chrono::steady_clock::now();
        while (inode() == before && std::chrono::steady_clock::now() - t0 < 60s) std::this_thread::sleep_for(20ms);
        saveMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        ASSERT_NE(inode(), before) << "the save did not end";
    }
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 pick(seed);
    std::vector<pid_t> killed;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(i));
        qtest::Program p;
        const std::vector<uint8_t> old = qtest::readFile(large);
        ASSERT_TRUE(startAndSave(p));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, saveMs)(pick)));
        kill(p.pid, SIGKILL);
        p.wait(5000);
        killed.push_back(p.pid);
        if (qtest::readFile(large) != old) {
            qtest::Raster r;
            EXPECT_TRUE(qtest::readPng(large, r)) << "the picture is not whole";
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
        }
    }
    // The next start sweeps the temporary folders; its save, the folder.
    qtest::Program p;
    const ino_t before = inode();
    ASSERT_TRUE(startAndSave(p));
    for (int i = 0; i < 3000 && inode() == before; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_NE(inode(), before);
    for (pid_t k : killed)
        EXPECT_EQ(namesStartingWith(tmp.path(), "velmor-" + std::to_string(k) + "-"), std::vector<std::string>{});
    EXPECT_EQ(namesStartingWith(files.path(), ".large.png.part"), std::vector<std::string>{});
    qtest::Raster r;
    EXPECT_TRUE(qtest::readPng(large, r));
}

// After a dialog closes, the window's keys work at once (Ctrl+O after the
// print dialog, 2 zooms, 1 goes back); the text tool's panel takes the keys typed after it opens (a 2
// typed there does not zoom). Without a window manager and with one.
TEST_F(PictolFirstHour, KeysAfterADialogAndInTheTextPanel)
{
    for (const bool managed : {false, true}) {
        FirstHourWindowManager wm(managed);
        if (managed && wm.pid <= 0) {
            std::cerr << "no window manager installed (matchbox-window-manager): the managed walk is left out\n";
            continue;
        }
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        qtest::Program p;
        const std::string window = start(p);
        ASSERT_FALSE(window.empty());
        // the print dialog and the open dialog, each closed by its key; the
        // window's key commands (a shortcut among them) work at once
        for (const auto &[key, title] : {std::pair<const char *, const char *>{"ctrl+p", "^Print$"}, {"ctrl+o", "^Open$"}}) {
            SCOPED_TRACE(key);
            keys({key});
            const std::string dialog = waitForWindow(title, 10s);
            ASSERT_FALSE(dialog.empty()) << "no dialog: the key did not reach the window" << p.err();
            std::this_thread::sleep_for(500ms);
            xdo({"windowfocus", "--sync", dialog});
            keys({"Escape"});
            ASSERT_TRUE(waitForGone(title));
            std::this_thread::sleep_for(500ms);
            keys({"2"});
            EXPECT_EQ(firstHourWaitForBand(window, shot, 4 * 480, 5s), 4 * 480) << "the key 2 did not reach the window";
            keys({"1"});
            EXPECT_EQ(firstHourWaitForBand(window, shot, 480, 5s), 480) << "the key 1 did not reach the window";
        }
        // the text tool's key: its panel opens with the focus in its text
        keys({"t"});
        const std::string panel = waitForWindow("^Text$", 10s);
        ASSERT_FALSE(panel.empty()) << "no text panel";
        std::this_thread::sleep_for(800ms);
        keys({"2"});
        std::this_thread::sleep_for(1500ms);
        Shot s;
        s.take(panel, files.file("panel.ppm"));
        pictolwalk::keepCopy(files.file("panel.ppm"), qtest::buildDir() +
                                                         (managed ? "/pictol_text_panel_wm.ppm" : "/pictol_text_panel.ppm"));
        EXPECT_EQ(firstHourBandPixels(window, shot), 480) << "the key typed for the panel zoomed the picture";
        sendDeleteWindow(window);
        // the typed text is no change of the picture: no question
        EXPECT_EQ(p.wait(15000), 0);
    }
}

// At a fresh start the window's keys work without a click: the keyboard is
// with another window of the display (as a terminal's would be) when
// pictol starts, without a window manager; the first key typed, 2, zooms.
TEST_F(PictolFirstHour, KeysWorkAtAFreshStartWithoutAClick)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(dpy, other);
    XSync(dpy, False);
    for (int i = 0; i < 50; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, other, &a) && a.map_state == IsViewable) break;
        std::this_thread::sleep_for(50ms);
    }
    XSetInputFocus(dpy, other, RevertToParent, CurrentTime);
    XSync(dpy, False);
    qtest::Program p;
    p.start({pictol, picture});
    const std::string window = waitForWindow("^Pictolume");
    ASSERT_FALSE(window.empty()) << p.err();
    EXPECT_EQ(firstHourWaitForBand(window, shot, 480), 480) << "the picture is not on the canvas at zoom 1";
    keys({"2"});
    EXPECT_EQ(firstHourWaitForBand(window, shot, 4 * 480, 5s), 4 * 480) << "the key 2 did not reach the new window";
    sendDeleteWindow(window);
    EXPECT_EQ(p.wait(15000), 0);
    XDestroyWindow(dpy, other);
    XCloseDisplay(dpy);
}

// A second picture opened with the colour chooser open: the colours on
// show are the new picture's own (its palette's entries 1 and 0 as the
// drawing colours, the chooser on the foreground), nothing of the first.
TEST_F(PictolFirstHour, NextPictureShowsItsOwnColours)
{
    constexpr int ground[3] = {90, 90, 90}, drawing[3] = {20, 110, 230}, third[3] = {240, 200, 120};
    std::string ppm = "P6\n40 30\n255\n";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k) ppm.push_back(char((y < 10 ? ground : y < 20 ? drawing : third)[k]));
    const std::string next = files.file("next picture.png");
    ASSERT_TRUE(pictolwalk::writeIndexedPng(ppm, next));
    qtest::Program p;
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    keys({"shift+space"});
    const std::string chooser = waitForWindow("^Colours$", 10s);
    ASSERT_FALSE(chooser.empty()) << "no colour chooser";
    // the main window's key once it has the keyboard again (the chooser
    // takes it when it opens, a moment later on a busy machine)
    std::string dialog;
    for (int attempt = 0; attempt < 4 && dialog.empty(); ++attempt) {
        std::this_thread::sleep_for(700ms);
        xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(200ms);
        keys({"ctrl+o"});
        dialog = waitForWindow("^Open$", 4s);
    }
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    std::this_thread::sleep_for(700ms);
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "15", next});
    keys({"Return"});
    ASSERT_TRUE(waitForGone("^Open$"));
    ASSERT_FALSE(waitForWindow("^Pictolume.*next picture", 10s).empty()) << p.err();
    std::this_thread::sleep_for(800ms);
    xdo({"windowraise", chooser});
    std::this_thread::sleep_for(300ms);
    Shot shown;
    ASSERT_TRUE(shown.take(chooser, files.file("chooser.ppm")));
    pictolwalk::keepCopy(files.file("chooser.ppm"), qtest::buildDir() + "/pictol_next_picture_chooser.ppm");
    EXPECT_GT(shown.count(drawing, 0, 0, shown.r.width, shown.r.height), 600)
        << "the chooser does not show the new picture's drawing colour";
    xdo({"windowraise", window});
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(shown.take(window, files.file("window.ppm")));
    pictolwalk::keepCopy(files.file("window.ppm"), qtest::buildDir() + "/pictol_next_picture.ppm");
    // the drawing colour's square beside the canvas, and no colour of the
    // first picture anywhere
    EXPECT_GT(shown.count(drawing, shown.r.width * 3 / 4, 0, shown.r.width, shown.r.height), 400);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(shown.count(pictolwalk::kSix[c], 0, 0, shown.r.width, shown.r.height), 0) << "colour " << c;
    sendDeleteWindow(window);
    EXPECT_EQ(p.wait(15000), 0);
}

// A picture with a layer saved under a new name: the file holds them
// flattened, the window keeps the layer; Undo then takes the layer away and
// the canvas shows the picture as it is (nothing shifted, nothing of the
// layer), Redo brings the layer back where it was.
TEST_F(PictolFirstHour, SaveKeepsTheLayersAndUndoShowsTheDocument)
{
    // rows of three colours, so that none fills half the border (which
    // would make it transparent): 7 grey rows of 20 pixels, the layer's
    // outline over some of them
    constexpr int grey[3] = {90, 90, 90}, cyan[3] = {10, 200, 200}, yellow[3] = {200, 200, 10};
    constexpr int kGreyPixels = 6 * 20;
    std::string ppm = "P6\n20 20\n255\n";
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            for (int k = 0; k < 3; ++k) ppm.push_back(char((y % 3 == 0 ? grey : y % 3 == 1 ? cyan : yellow)[k]));
    const std::string layer = files.file("grey layer.png");
    ASSERT_TRUE(pictolwalk::writeIndexedPng(ppm, layer));
    qtest::Program p;
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    auto greyOnCanvas = [&] {
        Shot s;
        if (!s.take(window, shot)) return -1;
        return s.count(grey, 0, 0, s.r.width * 3 / 4, s.r.height);
    };
    // grey of the window itself, apart from the layer's
    const int ground = greyOnCanvas();
    keys({"ctrl+l"});
    const std::string dialog = waitForWindow("^Load layer$", 10s);
    ASSERT_FALSE(dialog.empty()) << "no file dialog";
    std::this_thread::sleep_for(700ms);
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "15", layer});
    keys({"Return"});
    ASSERT_TRUE(waitForGone("^Load layer$"));
    int n = -1;
    for (int i = 0; i < 50 && n < ground + kGreyPixels; ++i, std::this_thread::sleep_for(200ms)) n = greyOnCanvas();
    ASSERT_GE(n, ground + kGreyPixels) << "the layer is not on the canvas";
    xdo({"windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    const std::string saved = files.file("with layer.png");
    ASSERT_TRUE(saveAsThroughTheDialog(saved));
    ASSERT_TRUE(waitForGone("^Save image$", 5s));
    for (int i = 0; i < 50 && !std::filesystem::exists(saved); ++i) std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(std::filesystem::exists(saved)) << p.err();
    // the file: the picture with the layer in it
    EXPECT_EQ(qtest::imagePixel(saved, 35, 20), "5A5A5A");
    EXPECT_EQ(qtest::imagePixel(saved, 35, 25), "C8C80A");
    EXPECT_EQ(qtest::imagePixel(saved, 30, 3), "C81E28");
    std::this_thread::sleep_for(500ms);
    xdo({"windowfocus", "--sync", window});
    keys({"ctrl+z"});
    n = -1;
    for (int i = 0; i < 50 && n != ground; ++i, std::this_thread::sleep_for(200ms)) n = greyOnCanvas();
    EXPECT_EQ(n, ground) << "the layer's pixels stay on the canvas after Undo";
    EXPECT_EQ(firstHourBandPixels(window, shot), 480) << "the picture is not shown as it is";
    keys({"ctrl+y"});
    n = -1;
    for (int i = 0; i < 50 && n < ground + kGreyPixels; ++i, std::this_thread::sleep_for(200ms)) n = greyOnCanvas();
    EXPECT_GE(n, ground + kGreyPixels - 20) << "Redo does not bring the layer back";
    sendDeleteWindow(window);
    // saved with the layer: nothing to ask
    EXPECT_EQ(p.wait(15000), 0);
}

// A file named at start that is missing or may not be read: a box says
// which and why, over the empty window.
TEST_F(PictolFirstHour, StartFileThatCannotBeReadIsSaid)
{
    qtest::Program p;
    const std::string missing = files.file("nosuch.png");
    p.start({pictol, missing});
    ASSERT_FALSE(waitForWindow("^Pictolume").empty()) << p.err();
    const std::string told = waitForWindow("^Warning$", 15s);
    ASSERT_FALSE(told.empty()) << "no word about the file";
    Shot s;
    s.take(told, files.file("told.ppm"));
    pictolwalk::keepCopy(files.file("told.ppm"), qtest::buildDir() + "/pictol_start_file_missing.ppm");
    EXPECT_GT(s.r.width, 300) << "a box without the file's name";
    xdo({"windowfocus", "--sync", told});
    keys({"Return"});
    EXPECT_TRUE(waitForGone("^Warning$"));
    sendDeleteWindow(waitForWindow("^Pictolume"));
    EXPECT_EQ(p.wait(15000), 0);
}

// Load layer on a PDF while the system's policy stops the converter (a
// stand-in that says what ImageMagick's convert says then and ends with 1):
// a box tells the user; the converter's words are not on the terminal.
TEST_F(PictolFirstHour, ConverterRefusalIsToldInABox)
{
    const std::string converter = files.file("policy convert");
    ASSERT_TRUE(qtest::writeFile(converter, std::string("#!/bin/sh\necho \"convert: attempt to perform an operation not "
                                                        "allowed by the security policy \\`PDF' @ error/constitute.c/"
                                                        "IsCoderAuthorized/426.\" >&2\nexit 1\n")));
    chmod(converter.c_str(), 0755);
    const std::string page = files.file("page.pdf");
    ASSERT_TRUE(qtest::writeFile(page, std::string("%PDF-1.4\n%%EOF\n")));
    qtest::Program p;
    ASSERT_TRUE(qtest::writeFile(p.home.file(".velmor"), "#VECTOR_PREVIEW_COMMAND='" + converter +
                                                             "' -background white -alpha remove\n"));
    const std::string window = start(p);
    ASSERT_FALSE(window.empty());
    keys({"ctrl+l"});
    const std::string dialog = waitForWindow("^Load layer$", 10s);
    ASSERT_FALSE(dialog.empty()) << "no file dialog";
    std::this_thread::sleep_for(700ms);
    xdo({"windowfocus", "--sync", dialog});
    xdo({"type", "--delay", "15", page});
    keys({"Return"});
    const std::string told = waitForWindow("^Warning$", 15s);
    ASSERT_FALSE(told.empty()) << "nothing told the user: " << p.out() << p.err();
    Shot s;
    s.take(told, files.file("told.ppm"));
    pictolwalk::keepCopy(files.file("told.ppm"), qtest::buildDir() + "/pictol_converter_refused.ppm");
    // the box is larger than one line: it holds the cause and the words
    EXPECT_GT(s.r.height, 150) << "a box without the cause";
    xdo({"windowfocus", "--sync", told});
    keys({"Return"});
    EXPECT_TRUE(waitForGone("^Warning$"));
    EXPECT_EQ((p.out() + p.err()).find("security policy"), std::string::npos) << p.out() << p.err();
    sendDeleteWindow(window);
    EXPECT_EQ(p.wait(15000), 0);
}

}  // namespace
