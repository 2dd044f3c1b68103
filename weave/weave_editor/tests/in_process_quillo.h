// The weave editor's GUI tests run quillo inside a forked child of the test
// on a private Xvfb: the child's start-up hook walks the user's path with the
// helpers below and writes a report of "key value" lines, which the test
// reads after the child has ended.
#pragma once

#include "qtest.h"
#include "qxvfb.h"

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace inproc {

using namespace std::chrono_literals;

// Runs the program's events for `span`.
inline void pump(std::chrono::milliseconds span) {
    XtAppContext app = XtWidgetToApplicationContext(topLevel);
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        std::this_thread::sleep_for(10ms);
    }
}

template <class Condition>
void pumpUntil(Condition done, std::chrono::milliseconds most = 8000ms) {
    const auto end = std::chrono::steady_clock::now() + most;
    while (!done() && std::chrono::steady_clock::now() < end) pump(20ms);
    pump(300ms);
}

// xdotool with these arguments.
inline void keys(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    qtest::run(argv);
}

// The weave's rows, pick 0 first, comma-separated.
inline std::string weaveRows() {
    std::string s;
    for (int p = 0; p < weaveState.picks; ++p) {
        for (int e = 0; e < weaveState.ends; ++e) s += char('0' + getMatrixBit(&weaveState.weave, e, p));
        s += p + 1 < weaveState.picks ? "," : "";
    }
    return s;
}

// Keyboard focus and pointer on the weave editor's drawing area.
inline void overEditor() {
    XmProcessTraversal(slot(156), XmTRAVERSE_CURRENT);
    Dimension w = 0, h = 0;
    XtVaGetValues(slot(156), XmNwidth, &w, XmNheight, &h, nullptr);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(156)), 0, 0, 0, 0, w / 2, h / 2);
    XSync(XtDisplay(topLevel), False);
    pump(200ms);
}

// The centre pixel of cell (c, r) of the weave editor's drawing area, as
// 0xRRGGBB.
inline uint32_t editorCellRgb(int c, int r) {
    Widget a = slot(156);
    Dimension h = 0;
    XtVaGetValues(a, XmNheight, &h, nullptr);
    const CellRect q = weaveCellRect(c, r, weaveFirstColumn(), weaveFirstRow(), h);
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), int(q.x + q.width / 2), int(q.y + q.height / 2), 1, 1,
                            AllPlanes, ZPixmap);
    if (!img) return 0xdeadbeef;
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
    XDestroyImage(img);
    return p;
}

// The shell a widget lies in.
inline Widget shellOf(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w;
}

// The widget of that name anywhere under the top level.
inline Widget widgetNamed(const char *name) {
    return XtNameToWidget(topLevel, (std::string("*") + name).c_str());
}

// The pulldown menu of that name is up on the screen.
inline bool menuPosted(const char *menu) {
    Widget m = widgetNamed(menu);
    if (!m || !XtIsManaged(m) || !XtIsRealized(XtParent(m))) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(m), XtWindow(XtParent(m)), &a) && a.map_state == IsViewable;
}

// The keyboard position of `item` among the menu's managed entries (-1: not
// there).
inline int menuEntryPosition(const char *menu, const char *item) {
    Widget m = widgetNamed(menu), target = widgetNamed(item);
    if (!m || !target) return -1;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(m, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    int k = 0;
    for (Cardinal i = 0; i < n; ++i) {
        if (!XtIsManaged(children[i]) || XmIsSeparator(children[i])) continue;
        if (children[i] == target) return k;
        ++k;
    }
    return -1;
}

// The Down key `times` times, as a person walks a menu.
inline void pressDown(int times) {
    for (int i = 0; i < times; ++i) {
        keys({"key", "Down"});
        pump(150ms);
    }
}

// With the keys a person uses: F10 opens the main window's File menu, the
// cascade `cascade` opens `menu`, and the Down key reaches `item` (not yet
// chosen). False when the menu did not come up or holds no such entry.
inline bool walkToFileMenuEntry(const char *cascade, const char *menu, const char *item) {
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    pump(200ms);
    keys({"click", "1"});
    pump(200ms);
    keys({"key", "F10"});
    pump(150ms);
    keys({"key", "Return"});
    pumpUntil([] { return menuPosted("fileMenu"); });
    pressDown(menuEntryPosition("fileMenu", cascade));
    keys({"key", "Right"});
    pumpUntil([&] { return menuPosted(menu); });
    const int at = menuPosted(menu) ? menuEntryPosition(menu, item) : -1;
    if (at < 0) return false;
    pressDown(at);
    pump(200ms);
    return true;
}

// The text of the information box (slot 47) while it is up, line breaks as
// '/'; the box is closed after. "" when it is not up.
inline std::string takeInformationText() {
    Widget box = slot(47);
    if (!box || !XtIsManaged(box)) return "";
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    std::string text = s ? xmStringToText(s, 1) : "";
    for (char &c : text)
        if (c == '\n') c = '/';
    XtUnmanageChild(box);
    pump(100ms);
    return text;
}

// Types the value into a text field and presses Return.
inline void typeInto(Widget text, const char *value) {
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    Dimension w = 0, h = 0;
    XtVaGetValues(text, XmNwidth, &w, XmNheight, &h, nullptr);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(text), 0, 0, 0, 0, w / 2, h / 2);
    XmTextFieldSetString(text, const_cast<char *>(""));
    XSync(XtDisplay(topLevel), False);
    pump(200ms);
    keys({"type", value});
    keys({"key", "Return"});
    pump(300ms);
}

// What the child left: its exit status, standard output and error, and the
// report.
struct Walk {
    int status = -1;
    std::string output, errors;
    std::map<std::string, std::string> report;
    bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    // The widget slots the program reported unfilled at start.
    std::set<int> emptySlots() const {
        std::set<int> empty;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("uninitialised widget ", 0) == 0) empty.insert(std::stoi(line.substr(21)));
        return empty;
    }
};

// Starts quillo -nosplash in a forked child on `server` with HOME holding
// the setup file `setup` (none when it is empty: a new user's home) (as "quillo FILE -nosplash" when `file` is given,
// "quillo -nosplash OPTION" when `option` is); `walk` runs once start-up is
// done and writes its report to *reportPath (set here before the fork), then
// ends the child.
inline Walk runQuilloWalk(const qtest::XvfbServer &server, const qtest::TempDir &home, const std::string &setup,
                          void (*walk)(), std::string *reportPath, const std::string &file = "",
                          const std::string &option = "") {
    if (!setup.empty()) qtest::writeFile(home.file(".velmor"), setup);
    *reportPath = home.file("report");
    const std::string outPath = home.file("out");
    qtest::watchXErrors(outPath);
    qtest::watchXErrors(home.file("err"));
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
        if (!freopen(outPath.c_str(), "w", stdout)) _exit(3);
        if (!freopen(home.file("err").c_str(), "w", stderr)) _exit(3);
        setvbuf(stdout, nullptr, _IOLBF, 0);
        startupDoneHook = walk;
        std::string program = qtest::runDir() + "/bin/quillo", name = file;
        char nosplash[] = "-nosplash";
        char *plain[] = {program.data(), nosplash, nullptr};
        char *withFile[] = {program.data(), name.data(), nosplash, nullptr};
        std::string extra = option;
        char *withOption[] = {program.data(), nosplash, extra.data(), nullptr};
        if (!extra.empty())
            quilloMain(3, withOption);
        else if (name.empty())
            quilloMain(2, plain);
        else
            quilloMain(3, withFile);
        _exit(4);
    }
    Walk w;
    waitpid(pid, &w.status, 0);
    const std::vector<uint8_t> out = qtest::readFile(outPath), err = qtest::readFile(home.file("err"));
    w.output.assign(out.begin(), out.end());
    w.errors.assign(err.begin(), err.end());
    std::ifstream in(*reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) w.report[key] = value.empty() ? value : value.substr(1);
    return w;
}

}  // namespace inproc
