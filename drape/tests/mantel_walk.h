// The pieces the walks of mantel share: in the program, widgets by name and
// their places for the report; in the test, the image area's pixel
// positions, clicks, the screen's and a file's pixels, menus and the file
// dialog.
#pragma once

#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "drape/mantel.h"
#include "drape/view.h"

#include <cstdio>

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mantel_walk {

using qdriver::Report;

// ---- in mantel ----

inline Widget shellOf(Widget w)
{
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w;
}

// Whether the welcome showed when the program had started; the walks close
// it then, before their own start-up hook runs.
inline bool &welcomeShownAtStart()
{
    static bool shown = false;
    return shown;
}
inline void (*&walkStartedHook())()
{
    static void (*hook)() = nullptr;
    return hook;
}
// What a walk looks at before the welcome is closed (the dialogs as the
// start left them).
inline void (*&beforeWelcomeClosesHook())()
{
    static void (*hook)() = nullptr;
    return hook;
}
// The walks' check of the resource file: every widget id names a widget
// (the file gives the ids no window uses a hidden placeholder) and every
// numeric field has its text; a missing one is said on the program's
// output, where the walks look for it.
inline void reportUncreatedWidgets()
{
    for (int id = 0; id < kDrapeWidgetCount; id++)
        if (!drapeWidgets[id]) printf("uninitialised widget %d\n", id);
    for (int n : {3, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
        if (!drapeFieldText(n)) printf("uninitialised numeric field %d\n", n);
    fflush(stdout);
}

inline void closeWelcomeThenStart()
{
    reportUncreatedWidgets();
    if (beforeWelcomeClosesHook()) beforeWelcomeClosesHook()();
    Widget info = drapeWidget(kWidgetInformationDialog);
    welcomeShownAtStart() = info && XtIsManaged(info);
    if (welcomeShownAtStart()) XtUnmanageChild(info);
    if (walkStartedHook()) walkStartedHook()();
}

// "mantel ARGS...": the program's main from the run tree, in the child of
// the test that starts it (the welcome closed as it starts).
inline void runMantelMain(std::vector<std::string> args)
{
    walkStartedHook() = drapeStartupDoneHook;
    drapeStartupDoneHook = closeWelcomeThenStart;
    args.insert(args.begin(), qtest::runDir() + "/bin/mantel");
    std::vector<char *> argv;
    for (std::string &w : args) argv.push_back(w.data());
    argv.push_back(nullptr);
    mantelMain(static_cast<int>(args.size()), argv.data());
}

// A widget of the main window's shell by its path of names.
inline Widget named(const char *name)
{
    Widget shell = shellOf(drapeWidget(kWidgetTopLevel));
    return shell ? XtNameToWidget(shell, name) : nullptr;
}

// A widget's place on the screen as "x y width height"; "0 0 0 0" while it
// or (with `parents`) a manager up to its shell is not managed.
inline std::string place(Widget w, bool parents = false)
{
    if (!w || !XtIsRealized(w) || !XtIsManaged(w)) return "0 0 0 0";
    if (parents)
        for (Widget p = XtParent(w); p && !XtIsShell(p); p = XtParent(p))
            if (!XtIsManaged(p)) return "0 0 0 0";
    Position x = 0, y = 0;
    XtTranslateCoords(w, 0, 0, &x, &y);
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height);
}

// A message dialog's text, its line ends as "|".
inline std::string messageOf(Widget dialog)
{
    if (!dialog) return "";
    XmString m = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &m, nullptr);
    char *t = m ? static_cast<char *>(XmStringUnparse(m, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    XmStringFree(m);
    for (char &c : s)
        if (c == '\n') c = '|';
    return s;
}

// The question dialog (74) for the report: "question" (shown), its text and
// the places of its buttons: "questionOk", "questionNo" (its Cancel
// button) and "questionCancel" (its Help button, the Cancel of the
// question before unsaved work is replaced).
inline std::string questionLines()
{
    Widget q = drapeWidget(kWidgetQuestionDialog);
    std::string r = "question " + std::to_string(q && XtIsManaged(q)) + "\nquestionText " + messageOf(q) + "\n";
    const struct {
        const char *key;
        unsigned char child;
    } buttons[] = {{"questionOk", XmDIALOG_OK_BUTTON}, {"questionNo", XmDIALOG_CANCEL_BUTTON},
                   {"questionCancel", XmDIALOG_HELP_BUTTON}};
    for (const auto &b : buttons) r += std::string(b.key) + " " + place(q ? XmMessageBoxGetChild(q, b.child) : nullptr) + "\n";
    return r;
}

// "text PATH": the name typed into the file dialog. True when the command
// was one.
inline bool typeFileDialogText(const std::string &command)
{
    if (command.rfind("text ", 0) != 0) return false;
    if (Widget fsb = drapeWidget(kWidgetFileSelection))
        if (Widget t = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT))
            XmTextFieldSetString(t, const_cast<char *>(command.substr(5).c_str()));
    return true;
}

// ---- in the test ----

// Where a walk starts: an X server of its own with the screen given
// ("1600x1200x24"), DISPLAY set to it, and a fresh home holding a work
// folder of the name given and the driver's folder "driver".
struct Stage {
    explicit Stage(const std::string &screen, const std::string &workName = "work")
        : server({"-screen", "0", screen}), work(home.file(workName)), dir(home.file("driver"))
    {
        if (server.ok()) setenv("DISPLAY", server.display().c_str(), 1);
        mkdir(work.c_str(), 0755);
        mkdir(dir.c_str(), 0755);
    }
    bool ok() const { return server.ok(); }

    qtest::XvfbServer server;
    qtest::TempDir home;
    const std::string work, dir;
};

// The image area as the report gives it ("area", "factor", the scroll bars
// and offsets): the screen position of an image pixel, its top-left corner
// or (`centred`) its middle.
struct View {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    double factor = 1;
    int sbx = 0, sby = 0, xoff = 0, yoff = 0;
    bool centred = false;
    explicit View(Report &r, bool centre = false) : centred(centre)
    {
        std::istringstream(r["area"]) >> ax >> ay >> aw >> ah;
        factor = std::atof(r["factor"].c_str());
        sbx = std::atoi(r["sbx"].c_str());
        sby = std::atoi(r["sby"].c_str());
        xoff = std::atoi(r["xoff"].c_str());
        yoff = std::atoi(r["yoff"].c_str());
    }
    int half() const { return centred ? static_cast<int>(factor / 2) : 0; }
    int sx(int x) const { return ax + static_cast<int>(x * factor) - sbx + xoff + half(); }
    int sy(int y) const { return ay + static_cast<int>(y * factor) - sby + yoff + half(); }
};

// The pointer over an image pixel.
inline void move(const View &v, int x, int y)
{
    qdriver::xdotool({"mousemove", "--sync", std::to_string(v.sx(x)), std::to_string(v.sy(y))});
}

// One xdotool moves the pointer and clicks, with the pause between that two
// xdotool starts had: on one connection the click comes after the move.
inline void clickAt(int x, int y, int button = 1)
{
    qdriver::xdotool(
        {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.12", "click", std::to_string(button)});
}

// The pointer over the middle of a place "x y width height".
inline void pointAt(const std::string &geometry)
{
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    EXPECT_GT(w, 0) << geometry;
    qdriver::xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2)});
}

// One pixel of the root window (~0 when the display cannot be opened).
inline unsigned long screenPixel(int x, int y)
{
    ::Display *d = XOpenDisplay(nullptr);
    if (!d) return ~0ul;
    unsigned long p = ~0ul;
    if (XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap)) {
        p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return p;
}

// The report after the program had time to draw.
// File > Print... by the mouse; the report once the dialog is up (its
// place "0 0 0 0" when it never came).
inline Report openPrintDialog(const std::string &dir)
{
    Report r = qdriver::ask(dir, "report");
    qdriver::clickOn(r["fileCascade"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["printEntry"] != "0 0 0 0" && !x["printEntry"].empty(); });
    qdriver::clickOn(r["printEntry"]);
    return qdriver::waitFor(dir, [](Report &x) { return x["printDialog"] != "0 0 0 0"; });
}

inline Report settle(const std::string &dir, std::chrono::milliseconds pause = std::chrono::milliseconds(300))
{
    std::this_thread::sleep_for(pause);
    return qdriver::ask(dir, "report");
}

// A picture file's pixels, as ImageMagick reads it.
inline qtest::Raster pixelsOf(const std::string &path)
{
    std::string out;
    EXPECT_EQ(qtest::run({"convert", path, "-depth", "8", "ppm:-"}, &out), 0) << path;
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(std::vector<uint8_t>(out.begin(), out.end()), r)) << path;
    return r;
}

// Clicks a menu's cascade, then its entry once the report places it.
inline void menuEntry(const std::string &dir, const char *cascade, const char *entry)
{
    const auto shown = [&](Report &x) { return x[entry] != "0 0 0 0" && !x[entry].empty(); };
    Report r;
    // On a loaded machine a click may come while the menu cannot grab the
    // pointer ("XtGrabPointer failed") and the menu stays down: the cascade
    // is clicked again, twice at most.
    for (int attempt = 0; attempt < 3; attempt++) {
        qdriver::clickOn(qdriver::ask(dir, "report")[cascade]);
        r = qdriver::waitFor(dir, shown);
        if (shown(r)) break;
    }
    qdriver::clickOn(r[entry]);
}

// A File menu entry through the file dialog: the name typed (none when
// empty) and Return; the report once the dialog is gone.
inline Report throughFileDialog(const std::string &dir, const char *entry, const std::string &name)
{
    menuEntry(dir, "fileCascade", entry);
    Report r = qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "1"; });
    if (r["dialog"] != "1") {
        ADD_FAILURE() << "no file dialog for " << entry;
        return r;
    }
    if (!name.empty()) qdriver::ask(dir, "text " + name);
    pointAt(r["dialogPlace"]);
    qdriver::keys({"Return"});
    return qdriver::waitFor(dir, [](Report &x) { return x["dialog"] == "0"; });
}

// Once the question shows, its button 0 (OK), 1 (Cancel button) or 2 (Help
// button) clicked; the report after the question went (the report carries
// questionLines).
inline Report answerQuestion(const std::string &dir, int button)
{
    const char *key[] = {"questionOk", "questionNo", "questionCancel"};
    Report r = qdriver::waitFor(dir, [&](Report &x) { return x["question"] == "1" && x[key[button]] != "0 0 0 0"; });
    if (r["question"] != "1") {
        ADD_FAILURE() << "no question";
        return r;
    }
    qdriver::clickOn(r[key[button]]);
    return qdriver::waitFor(dir, [](Report &x) { return x["question"] == "0"; });
}

// File > Export into `path`, waiting for the file.
inline void exportDrape(const std::string &dir, const std::string &path)
{
    unlink(path.c_str());
    throughFileDialog(dir, "exportEntry", path);
    qdriver::waitFor(dir, [&](Report &) { return access(path.c_str(), R_OK) == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path;
}

}  // namespace mantel_walk
