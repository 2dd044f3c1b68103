// mantel as a new user meets it: started as the README starts it (the
// program of the run tree with a model named on its command line, a fresh
// home without setup file or Desktop folder, no window manager, a 1600 x
// 1200 screen), as root and as an ordinary user. One walk: the welcome
// notice also over the model named; "-", View > Zoom out, "+", the keypad's plus and
// View > Zoom in from fit; Save project as proposes the user's drape folder,
// made, and writes there; a save that cannot be written is reported with its
// path; a truncated picture and a damaged project are named in the error
// dialog; the failed project open leaves the project open, its title, its
// view and Ctrl+S as they were.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qfaults.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/mantel.h"
#include "drape/files.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using mantel_walk::shellOf;
using mantel_walk::messageOf;
using mantel_walk::named;
using mantel_walk::place;
using mantel_walk::pointAt;
using mantel_walk::menuEntry;
using mantel_walk::throughFileDialog;

using namespace std::chrono_literals;
using qdriver::Report;

const uid_t kNobody = 65534;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

// "x y width height" on the screen; "0 0 0 0" while not shown.
bool up(Widget dialog) { return dialog && XtIsManaged(dialog); }

void report()
{
    Widget error = drapeWidget(kWidgetErrorDialog), info = drapeWidget(kWidgetInformationDialog);
    Widget fsb = drapeWidget(kWidgetFileSelection);
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    char *title = nullptr;
    if (Widget shell = shellOf(drapeWidget(kWidgetTopLevel))) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    r << "title " << (title ? title : "") << "\n";
    r << "error " << up(error) << "\nerrorText " << messageOf(error) << "\n";
    r << "errorOk " << place(error ? XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    r << "info " << up(info) << "\ninfoText " << messageOf(info) << "\n";
    r << "welcome " << mantel_walk::welcomeShownAtStart() << "\n";
    r << "dialog " << up(fsb) << "\ndialogPlace " << place(fsb) << "\n";
    std::string text;
    if (Widget t = fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) {
        char *s = XmTextFieldGetString(t);
        text = s ? s : "";
        XtFree(s);
    }
    r << "dialogText " << text << "\n";
    for (const char *w : {"fileCascade", "viewCascade", "openModelEntry", "openProjectEntry", "saveProjectAsEntry",
                          "viewZoomIn", "viewZoomOut"})
        r << w << " " << place(named((std::string("*") + w).c_str())) << "\n";
    r << "area " << place(drapeWidget(kWidgetImageArea)) << "\n";
    r << "code " << getImageZoom() << "\nfit " << getFullImage() << "\nfactor " << getZoom() << "\n";
    r << "model " << hasModel() << "\nmode " << getMode() << "\nshown " << drapeShownFile() << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    mantel_walk::typeFileDialogText(command);
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

int number(const Report &r, const char *key)
{
    auto it = r.find(key);
    return it == r.end() ? -999 : std::atoi(it->second.c_str());
}

bool has(const Report &r, const char *key, const std::string &part)
{
    auto it = r.find(key);
    return it != r.end() && it->second.find(part) != std::string::npos;
}

// The error dialog's text: the file's path, then the message.
bool names(const Report &r, const std::string &path, const std::string &message)
{
    auto it = r.find("errorText");
    if (it == r.end()) return false;
    size_t p = it->second.find(path), m = it->second.find(message);
    return p == 0 && m != std::string::npos && m >= path.size();
}

// The screen's pixel at (dx, dy) in the image area (24 bits: 0xRRGGBB).
unsigned long areaPixel(const Report &r, int dx, int dy)
{
    int x = 0, y = 0, w = 0, h = 0;
    auto it = r.find("area");
    if (it != r.end()) std::istringstream(it->second) >> x >> y >> w >> h;
    ::Display *d = XOpenDisplay(nullptr);
    if (!d) return ~0ul;
    unsigned long p = ~0ul;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), x + dx, y + dy, 1, 1, AllPlanes, ZPixmap)) {
        p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return p;
}

unsigned long cornerPixel(const Report &r) { return areaPixel(r, 0, 0); }

// Posts a menu by its cascade and clicks the entry.
// Opens the file dialog by a File menu entry, types the name, presses
// Return in it; the report once the dialog has gone.
// Waits for the error dialog, returns its report and closes it with OK.
Report errorDialog(const std::string &dir)
{
    Report r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1" && x["errorOk"] != "0 0 0 0"; });
    if (r["error"] == "1") {
        qdriver::clickOn(r["errorOk"]);
        qdriver::waitFor(dir, [](Report &x) { return x["error"] == "0"; });
    }
    return r;
}

// A key in the image area (a click in its corner gives it the keys and makes
// the corner the fixed point of zooms); the report once the zoom settled.
Report viewKey(const std::string &dir, const char *key)
{
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(qdriver::ask(dir, "report")["area"]) >> x >> y >> w >> h;
    // No --sync: the pointer may be there already, and then it never moves.
    qdriver::xdotool({"mousemove", std::to_string(x + 1), std::to_string(y + 1), "click", "1"});
    qdriver::keys({key});
    std::this_thread::sleep_for(300ms);
    return qdriver::ask(dir, "report");
}

void chownTree(const std::string &path)
{
    ASSERT_EQ(qtest::run({"chown", "-R", std::to_string(kNobody) + ":" + std::to_string(kNobody), path}), 0);
}

void walk(bool ordinaryUser)
{
    if (ordinaryUser && geteuid() != 0) GTEST_SKIP() << "not root: no other user to become";
    const std::string who = ordinaryUser ? "user" : "root";
    mantel_walk::Stage stage("1600x1200x24");  // fresh: no setup file, no Desktop, no data folders
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    // A model larger than the view, so that fit is below 100 %: left half
    // rgb(200, 40, 90), right half rgb(30, 160, 70).
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "1200x900", "xc:rgb(200,40,90)", "-fill", "rgb(30,160,70)", "-draw",
                          "rectangle 600,0 1199,899", "PNG24:" + model}),
              0);
    std::vector<uint8_t> png = qtest::readFile(model);
    ASSERT_GT(png.size(), 300u);
    const std::string truncated = work + "/truncated.png";
    qtest::writeFile(truncated, std::vector<uint8_t>(png.begin(), png.begin() + 120));
    if (ordinaryUser) chownTree(home.path());
    gDir = dir;
    gNumber = 0;

    pid_t pid = qdriver::runInChild(home, [&] {
        if (ordinaryUser && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(5);
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << who << ": mantel did not start\n" << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1500ms);
    r = qdriver::ask(dir, "report");

    // The welcome showed over the model named on the command line too, its
    // words right for it (the walk closed it as it started).
    EXPECT_EQ(r["welcome"], "1") << who;
    EXPECT_EQ(r["infoText"].rfind("Welcome to Mantelora. Open a model photograph or a drape project (File menu), then "
                                  "draw regions on the model (Regions menu)", 0),
              0u)
        << r["infoText"];
    // The model larger than the window is seen whole.
    EXPECT_TRUE(has(r, "title", ": model.png (1200x900) ")) << r["title"];
    EXPECT_LT(std::atoi(r["title"].substr(r["title"].rfind(' ') + 1).c_str()), 100) << r["title"];
    EXPECT_EQ(cornerPixel(r), 0xC8285Aul);
    qdriver::screenshot("mantel_first_use_" + who + "_start.png");

    // Zoom from fit: out to the next reduction, View > Zoom in to the next
    // step, "+" to code 2.
    const unsigned long left = 0xC8285A;
    struct {
        const char *how;
        int code;
        const char *title;
    } zooms[] = {{"minus", -2, " 50%"}, {"View > Zoom out", -2, " 50%"}, {"plus", 2, " 200%"},
                 {"KP_Add", 2, " 200%"}, {"View > Zoom in", 1, " 100%"}};
    for (const auto &z : zooms) {
        r = viewKey(dir, "f");
        ASSERT_EQ(r["fit"], "1") << z.how;
        double factor = std::atof(r["factor"].c_str());
        EXPECT_GT(factor, 0.5) << r["title"];
        EXPECT_LT(factor, 1.0) << r["title"];
        if (std::string(z.how).rfind("View", 0) == 0) {
            menuEntry(dir, "viewCascade", z.code > 0 ? "viewZoomIn" : "viewZoomOut");
            std::this_thread::sleep_for(300ms);
            r = qdriver::ask(dir, "report");
        } else {
            r = viewKey(dir, z.how);
        }
        EXPECT_EQ(r["fit"], "0") << z.how;
        EXPECT_EQ(number(r, "code"), z.code) << z.how << ": " << r["title"];
        EXPECT_TRUE(has(r, "title", z.title)) << z.how << ": " << r["title"];
        EXPECT_EQ(cornerPixel(r), left) << z.how;
    }
    qdriver::screenshot("mantel_first_use_" + who + "_zoomed.png");

    // Save project as: the model's name beside the model, written there;
    // opening the dialog makes no data folder.
    const std::string drapeFolder = home.file("velmor/data/drape");
    const std::string project = work + "/model.drape";
    menuEntry(dir, "fileCascade", "saveProjectAsEntry");
    r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    EXPECT_EQ(r["dialogText"], project);
    struct stat st {};
    EXPECT_NE(stat(drapeFolder.c_str(), &st), 0);
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_use_" + who + "_save_as.png");
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["dialog"] == "0" && access(project.c_str(), R_OK) == 0; });
    ASSERT_EQ(access(project.c_str(), R_OK), 0) << qtest::readText(home.file("out"));
    std::string read;
    EXPECT_EQ(qtest::run({qtest::runDir() + "/bin/qload", project}, &read), 0);
    EXPECT_NE(read.find("width: 1200\nheight: 900\n"), std::string::npos) << read;
    EXPECT_TRUE(has(r, "title", ": model (1200x900)")) << r["title"];
    EXPECT_EQ(r["error"], "0") << r["errorText"];

    // A name that cannot be written: reported with its path.
    const std::string unwritable = model + "/x.drape";
    throughFileDialog(dir, "saveProjectAsEntry", unwritable);
    r = errorDialog(dir);
    EXPECT_TRUE(names(r, unwritable, "The file cannot be written")) << r["errorText"];
    qdriver::screenshot("mantel_first_use_" + who + "_unwritable.png");
    EXPECT_TRUE(has(r, "title", ": model (")) << r["title"];

    // A truncated picture: named in the error dialog; the model stays.
    throughFileDialog(dir, "openModelEntry", truncated);
    r = errorDialog(dir);
    EXPECT_TRUE(names(r, truncated, "The file cannot be loaded")) << r["errorText"];
    qdriver::screenshot("mantel_first_use_" + who + "_truncated.png");

    // A damaged project: named; the project open stays open, whole. At 1:2
    // the picture ends at x 600 of the area; at 1:1 the green half begins
    // there.
    viewKey(dir, "1");
    r = viewKey(dir, "minus");
    ASSERT_EQ(number(r, "code"), -2);
    const unsigned long right = 0x1EA046;
    EXPECT_NE(areaPixel(r, 650, 10), right);
    std::vector<uint8_t> bytes = qtest::readFile(project);
    const std::string damaged = work + "/damaged.drape";
    qtest::writeFile(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    if (ordinaryUser) chownTree(damaged);
    throughFileDialog(dir, "openProjectEntry", damaged);
    r = qdriver::waitFor(dir, [](Report &x) { return x["error"] == "1"; });
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("mantel_first_use_" + who + "_damaged.png");
    r = errorDialog(dir);
    EXPECT_TRUE(names(r, damaged, "The file cannot be loaded")) << r["errorText"];
    r = viewKey(dir, "1");  // a full redraw at 1:1, and the title again
    EXPECT_EQ(r["model"], "1");
    EXPECT_EQ(number(r, "code"), 1);
    EXPECT_TRUE(has(r, "title", ": model (1200x900) 100%")) << r["title"];
    EXPECT_EQ(cornerPixel(r), left);
    EXPECT_EQ(areaPixel(r, 650, 10), right);
    struct stat before {};
    stat(project.c_str(), &before);
    pointAt(r["area"]);
    qdriver::keys({"ctrl+s"});
    struct stat after {};
    for (int i = 0; i < 100; i++) {
        stat(project.c_str(), &after);
        if (after.st_ino != before.st_ino) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(after.st_ino, before.st_ino) << "Ctrl+S wrote nothing";
    read.clear();
    EXPECT_EQ(qtest::run({qtest::runDir() + "/bin/qload", project}, &read), 0);
    EXPECT_NE(read.find("width: 1200\nheight: 900\n"), std::string::npos) << read;
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(r["error"], "0") << r["errorText"];

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("uninitialised widget"), std::string::npos) << out;
}

}  // namespace

TEST(MantelFirstUse, AsRootInAFreshHome) { walk(false); }

// The start-up's error box as the program shows it, into "said"; then the
// program ends.
void reportStartError()
{
    Widget error = drapeWidget(kWidgetErrorDialog);
    std::ofstream(gDir + "/said") << (error && XtIsManaged(error) ? mantel_walk::messageOf(error) : "-");
    if (error && gDir.find("velmor") != std::string::npos) {
        // The box drawn before the picture is taken.
        XtAppContext app = XtWidgetToApplicationContext(error);
        for (int i = 0; i < 40; ++i) {
            XSync(XtDisplay(error), False);
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
            std::this_thread::sleep_for(10ms);
        }
        qdriver::screenshot("mantel_damaged_setup_at_start.png");
    }
    std::fflush(stdout);
    _exit(0);
}

// A damaged ~/.velmor or one that is a folder, and a link to another file,
// garbage, a list cut short or a folder in the place of the recent-file
// list: the window says at start which file and why (a ".velmor" that is
// there was said to be missing, a damaged one only on standard output
// without its name); the list is kept aside as "recent.damaged".
TEST(MantelFirstUse, DamagedSetupAndListsAreSaidAtStart)
{
    mantel_walk::Stage stage("1280x1024x24");
    ASSERT_TRUE(stage.ok());
    const struct {
        const char *file;  // below the home
        qtest::Fault fault;
    } cases[] = {
        {"/.velmor", qtest::Fault::Garbage},
        {"/.velmor", qtest::Fault::Folder},
        {"/.qiconio/history/recent", qtest::Fault::Link},
        {"/.qiconio/history/recent", qtest::Fault::Garbage},
        {"/.qiconio/history/recent", qtest::Fault::CutShort},
        {"/.qiconio/history/recent", qtest::Fault::Folder},
    };
    for (const auto &c : cases) {
        const qtest::FaultCase &row = *std::find_if(qtest::faultCases().begin(), qtest::faultCases().end(),
                                                     [&c](const qtest::FaultCase &f) { return f.fault == c.fault; });
        SCOPED_TRACE(std::string(c.file) + ": " + row.name);
        qtest::TempDir home;
        for (const char *f : {"/.qiconio", "/.qiconio/history", "/other", "/driver"})
            ASSERT_EQ(mkdir((home.path() + f).c_str(), 0700), 0);
        const std::string target = home.path() + c.file, victim = home.file("other/victim.txt");
        ASSERT_TRUE(qtest::plantFault(target, c.fault, "1\t/a.png\n1\t/b.p", victim));
        const std::string before = qtest::readText(target);
        gDir = home.file("driver") + (std::string(c.file) == "/.velmor" && c.fault == qtest::Fault::Garbage ? "/velmor" : "");
        mkdir(gDir.c_str(), 0700);
        const pid_t pid = qdriver::runInChild(home, [] {
            drapeStartupDoneHook = reportStartError;
            mantel_walk::runMantelMain({});
        });
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << qtest::readText(home.file("out"));
        const std::string said = qtest::readText(gDir + "/said");
        EXPECT_NE(said.find(target), std::string::npos) << said;
        EXPECT_NE(said.find(row.cause), std::string::npos) << said;
        if (std::string(c.file) == "/.velmor") {
            EXPECT_EQ(qtest::readText(home.file("out")).find("No cfg file"), std::string::npos);
            continue;
        }
        struct stat st;
        ASSERT_EQ(lstat((target + ".damaged").c_str(), &st), 0);
        if (c.fault == qtest::Fault::Link) EXPECT_TRUE(S_ISLNK(st.st_mode));
        else if (c.fault == qtest::Fault::Folder) EXPECT_TRUE(S_ISDIR(st.st_mode));
        else EXPECT_EQ(qtest::readText(target + ".damaged"), before);
        if (c.fault == qtest::Fault::Link) EXPECT_EQ(qtest::readText(victim), qtest::victimText());
    }
}

TEST(MantelFirstUse, AsAnOrdinaryUserInAFreshHome) { walk(true); }
