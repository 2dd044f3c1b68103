// A new user's first session with quillo, started as the README starts it
// (no arguments, a fresh home without a setup file or a Desktop folder, no
// window manager) on a 1280 x 1024 screen: every menu and every window fits
// the screen; a WIF draft opened through File > Open weave brings its draft,
// colours and spacing (the same state as the WIF opened as a fabric), the
// zoom label, the rulers and the title show its densities and the zoom, the
// simulation draws threads of both colours; the weave info shows float
// lengths of the weave; Ctrl+Z undoes in the weave editor; a colour typed in
// the colour table shows in the view at once; the labels and titles come
// from their messages. quillo runs in a child process and answers through a
// command file; each check reads the screen, a widget or the window tree.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After gtest: the X headers define None.
#include <X11/Xutil.h>
#include <Xm/CascadeB.h>
#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "colour/colour_table_x.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/fabric_state.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "simulation/view/fabric_view_x.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;
std::string extra;  // what the last command found, added to the report

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

Widget named(const char *name) { return XtNameToWidget(topLevel, name); }

Widget shellOf(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w;
}

std::string oneLine(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '/';
    return s;
}

std::string labelOf(Widget w, const char *resource = XmNlabelString) {
    if (!w) return "";
    XmString s = nullptr;
    XtVaGetValues(w, resource, &s, nullptr);
    return s ? oneLine(xmStringToText(s, 1)) : "";
}

std::string titleOf(Widget w) {
    Widget shell = shellOf(w);
    char *title = nullptr;
    if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    return title ? title : "";
}

// The size of a window as the server has it ("W H", "0 0" when unmapped).
std::string windowSize(Widget shell) {
    if (!shell || !XtIsRealized(shell)) return "0 0";
    XWindowAttributes a;
    if (!XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) || a.map_state != IsViewable) return "0 0";
    return std::to_string(a.width) + " " + std::to_string(a.height);
}

// Pixels of the fabric view's window within 40 of each channel of rgb.
int viewPixelsNear(int r, int g, int b) {
    Widget v = slot(kSlotMainWindow);
    if (!v || !XtIsRealized(v)) return -1;
    XWindowAttributes a;
    XGetWindowAttributes(XtDisplay(v), XtWindow(v), &a);
    XImage *im = XGetImage(XtDisplay(v), XtWindow(v), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!im) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(im, x, y);
            const int pr = int((p >> 16) & 0xff), pg = int((p >> 8) & 0xff), pb = int(p & 0xff);
            if (std::abs(pr - r) <= 40 && std::abs(pg - g) <= 40 && std::abs(pb - b) <= 40) ++n;
        }
    XDestroyImage(im);
    return n;
}

void writeReport() {
    std::fflush(stdout);
    const WeaveDraftState &st = weaveState;
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "title " << titleOf(slot(kSlotMainWindow)) << "\n";
    Widget zoom = slot(kSlotRealViewZoom);
    out << "zoomlabel " << (zoom ? labelOf(XtNameToWidget(XtParent(zoom), "zoomFieldTitle")) : "") << "\n";
    out << "zoom " << viewZoomThousandths << "\nkind " << viewKind << "\n";
    if (zoom) {
        char *t = XmTextFieldGetString(zoom);
        out << "zoomtext " << (t ? t : "") << "\n";
        XtFree(t);
    }
    out << "zoomfield " << geometryOf(zoom) << "\nrepeattoggle " << geometryOf(slot(166)) << "\n";
    out << "density " << fabricProperties.warpDensity << " " << fabricProperties.weftDensity << "\n";
    out << "rulerh " << rulerTexts[0] << "\nrulerv " << rulerTexts[1] << "\n";
    out << "rulersshown " << isWidgetViewable(slot(kSlotRulerH)) << "\n";
    out << "size " << st.ends << " " << st.picks << " " << st.shafts << "\n";
    std::string threading;
    for (int e = 0; e < st.ends && e < 16; ++e) threading += std::to_string(st.threading[size_t(e)]) + " ";
    out << "threading " << threading << "\n";
    std::string plan;
    for (int p = 0; p < st.picks && p < 16 && st.liftingPlan.bits; ++p) {
        for (int s = 0; s < st.shafts && s < st.liftingPlan.width; ++s) plan += char('0' + getMatrixBit(&st.liftingPlan, s, p));
        plan += '/';
    }
    out << "plan " << plan << "\n";
    std::string cells;
    for (int p = 0; p < st.picks && p < 16; ++p) {
        for (int e = 0; e < st.ends && e < 16; ++e) cells += char('0' + getMatrixBit(&st.weave, e, p));
        cells += '/';
    }
    out << "cells " << cells << "\n";
    std::string colours;
    for (int c : {0, 1, 2, 3, 25, 26}) {
        const ColorEntry &e = ThreadColorTable[c];
        colours += std::to_string(e.screenR) + "," + std::to_string(e.screenG) + "," + std::to_string(e.screenB) + " ";
    }
    out << "colours " << colours << "\n";
    std::string seq;
    for (int t = 0; t < patternRecords[0].threadCount && t < 16; ++t) seq += std::to_string(patternRecords[0].sequence[size_t(t)]) + " ";
    out << "warpsequence " << seq << "\n";
    out << "info " << labelOf(slot(144)) << "\n";
    out << "editorshown " << isWidgetViewable(slot(156)) << "\n";
    out << "editor " << geometryOf(slot(156)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    out << "dialogtext " << geometryOf(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    Widget error = slot(kSlotErrorDialog);
    out << "error " << (error && XtIsManaged(error) ? labelOf(error, XmNmessageString) : "") << "\n";
    for (int n : {6, 37, 39, 45, 121, 147, 165, 166}) {
        const std::string name = "*spin" + std::to_string(n) + "L";
        out << "spinlabel" << n << " " << labelOf(named(name.c_str())) << "\n";
    }
    out << "window5 " << titleOf(named("*window05")) << "\n";
    out << "window5shown " << windowSize(shellOf(named("*window05"))) << "\n";
    out << "ctvalue " << geometryOf(named("*ctValue0")) << " " << geometryOf(named("*ctValue1")) << " "
        << geometryOf(named("*ctValue2")) << "\n";
    out << extra;
    qdriver::writeReport(workDir, out.str());
}

// Every pulldown the menu bar reaches, with the size it asks for.
void measureMenus(Widget menu, const std::string &path, std::ostringstream &out) {
    if (!menu) return;
    XtWidgetGeometry want{};
    XtQueryGeometry(menu, nullptr, &want);
    out << "menu " << path << " " << want.width << " " << want.height << "\n";
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsCascadeButton(children[i])) {
            Widget sub = nullptr;
            XtVaGetValues(children[i], XmNsubMenuId, &sub, nullptr);
            if (sub) measureMenus(sub, path + ">" + XtName(children[i]), out);
        }
}

Widget windowByNumber(int n);

void handle(const std::string &command) {
    extra.clear();
    std::ostringstream out;
    if (command == "raisemain") {
        if (Widget s = shellOf(slot(kSlotMainWindow)); s && XtIsRealized(s)) XRaiseWindow(XtDisplay(s), XtWindow(s));
    } else if (command == "menus") {
        measureMenus(named("*menuBar"), "bar", out);
    } else if (command == "setupfields") {
        // The data folder field, and the text fields of the setup window
        // that show an insertion cursor without having the focus.
        if (Widget f = slot(832)) {
            char *t = XmTextFieldGetString(f);
            out << "dataroot " << (t ? t : "") << "\n";
            XtFree(t);
        }
        int idle = 0, fields = 0;
        std::function<void(Widget)> visit = [&](Widget x) {
            if (XmIsTextField(x) && XtIsManaged(x)) {
                ++fields;
                Boolean shown = False;
                XtVaGetValues(x, XmNcursorPositionVisible, &shown, nullptr);
                if (shown && XmGetFocusWidget(x) != x) ++idle;
            }
            if (!XtIsComposite(x)) return;
            WidgetList kids = nullptr;
            Cardinal n = 0;
            XtVaGetValues(x, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal i = 0; i < n; ++i) visit(kids[i]);
        };
        visit(shellOf(slot(832)));
        out << "setupfields " << fields << " idlecursors " << idle << "\n";
    } else if (command == "idlecursors") {
        // Over every window of the window table: the text fields, those that
        // show an insertion cursor without their window's focus, and those
        // that have the focus without showing one.
        int fields = 0, idle = 0, focusedHidden = 0;
        std::function<void(Widget)> visit = [&](Widget x) {
            if ((XmIsTextField(x) || XmIsText(x)) && XtIsManaged(x)) {
                ++fields;
                Boolean shown = False;
                XtVaGetValues(x, XmNcursorPositionVisible, &shown, nullptr);
                const bool focused = XmGetFocusWidget(x) == x;
                if (shown && !focused) {
                    ++idle;
                    if (idle <= 5) out << "idle " << XtName(x) << " in " << XtName(shellOf(x)) << "\n";
                }
                if (!shown && focused) ++focusedHidden;
            }
            if (!XtIsComposite(x)) return;
            WidgetList kids = nullptr;
            Cardinal n = 0;
            XtVaGetValues(x, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal i = 0; i < n; ++i) visit(kids[i]);
        };
        std::vector<Widget> seen;
        for (int n = 0; n < 81; ++n) {
            Widget w = windowByNumber(n);
            Widget s = w ? shellOf(w) : nullptr;
            if (!s || std::find(seen.begin(), seen.end(), s) != seen.end()) continue;
            seen.push_back(s);
            visit(s);
        }
        out << "idlecursors " << fields << " " << idle << " " << focusedHidden << "\n";
    } else if (command == "hidesetup") {
        if (Widget w = slot(kWindowSlots[14])) hideShellOfWidget(w);
    } else if (command.rfind("window ", 0) == 0) {
        // One window of the window table raised as its menus raise it, its
        // size read back from the server.
        const int n = std::atoi(command.c_str() + 7);
        if (Widget w = windowByNumber(n)) {
            raiseShellOfWidget(w);
            XSync(XtDisplay(w), False);
            for (int i = 0; i < 50 && XtAppPending(XtWidgetToApplicationContext(w)); ++i)
                XtAppProcessEvent(XtWidgetToApplicationContext(w), XtIMAll);
            out << "window " << windowSize(shellOf(w)) << "\n";
            std::function<void(Widget, std::string)> big = [&](Widget x, std::string path) {
                Dimension bw = 0, bh = 0;
                XtVaGetValues(x, XmNwidth, &bw, XmNheight, &bh, nullptr);
                XtWidgetGeometry pref{};
                XtQueryGeometry(x, nullptr, &pref);
                if (pref.width > 500 || pref.height > 500) out << "pref " << path << "/" << XtName(x) << " " << pref.width << "x" << pref.height << "\n";
                if (bw <= 1280 && bh <= 1024) return;
                path += std::string("/") + XtName(x) + "(" + std::to_string(bw) + "x" + std::to_string(bh) + ")";
                out << "big " << path << "\n";
                if (!XtIsComposite(x)) return;
                WidgetList kids = nullptr;
                Cardinal nk = 0;
                XtVaGetValues(x, XmNchildren, &kids, XmNnumChildren, &nk, nullptr);
                for (Cardinal i = 0; i < nk; ++i) big(kids[i], path);
            };
            big(shellOf(w), "");
            hideShellOfWidget(w);
        } else {
            out << "window none\n";
        }
    } else if (command.rfind("colour ", 0) == 0) {
        // A thread colour made current, as a press on it in a strip does.
        currentColorKind = kThreadColor;
        currentColorIndex = std::atoi(command.c_str() + 7);
        changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    } else if (command == "parkcolour") {
        // The colour table beside or below the fabric view, so that nothing
        // but the program itself redraws the view from here on.
        Widget ct = shellOf(named("*ctValue0"));
        Widget view = slot(kSlotMainWindow);
        if (ct && view && XtIsRealized(ct)) {
            Position vx = 0, vy = 0;
            XtTranslateCoords(view, 0, 0, &vx, &vy);
            Dimension vw = 0, vh = 0;
            XtVaGetValues(view, XmNwidth, &vw, XmNheight, &vh, nullptr);
            XWindowAttributes a;
            XGetWindowAttributes(XtDisplay(ct), XtWindow(ct), &a);
            // Its value fields lie within 400 pixels of its left edge.
            const int x = vx + vw + 4, y = 0;
            XMoveWindow(XtDisplay(ct), XtWindow(ct), x, y);
            XSync(XtDisplay(ct), False);
            out << "parked " << x << " " << y << " " << a.width << " " << a.height << "\n";
        }
    } else if (command.rfind("count ", 0) == 0) {
        int r = 0, g = 0, b = 0;
        std::istringstream(command.substr(6)) >> r >> g >> b;
        out << "count " << viewPixelsNear(r, g, b) << "\n";
    }
    extra = out.str();
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

template <typename Pred>
Report waitFor(Pred done, const std::string &command = "report") {
    return qdriver::waitFor(workDir, done, command);
}

// quillo as the README starts it: the program alone, no option.
pid_t startAsReadme(const qtest::TempDir &home) {
    return qdriver::runInChild(home, [] {
        startupDoneHook = started;
        std::string program = qtest::runDir() + "/bin/quillo";
        char *argv[] = {program.data(), nullptr};
        quilloMain(1, argv);
    });
}

std::vector<int> numbers(const std::string &text) {
    std::vector<int> v;
    std::istringstream in(text);
    for (int n; in >> n;) v.push_back(n);
    return v;
}

bool fits(const std::string &size) {
    const std::vector<int> v = numbers(size);
    return v.size() == 2 && v[0] <= 1280 && v[1] <= 1024;
}

// Types `text` into a text field: the pointer into it, the old text gone.
void typeInto(const std::string &geometry, const std::string &text) {
    clickOn(geometry);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "40", "--delay", "2", "BackSpace"});
    xdotool({"type", "--delay", "20", text});
}

}  // namespace

Widget windowBySlotNumber(int number);
namespace {
Widget windowByNumber(int n) { return windowBySlotNumber(n); }
}  // namespace

TEST(NewUserView, FirstSessionWithAWifDraft) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    const std::string wif = files.file("many colours.wif");
    ASSERT_TRUE(qtest::writeFile(
        wif, qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/many color single treadles.wif")));
    const pid_t pid = startAsReadme(home);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(800ms);

    // Labels from their messages: the font sizes of the setup window, the
    // "from" fields of the weave editor and of the insert window.
    EXPECT_EQ(r["spinlabel165"], "Font size (pt)");
    EXPECT_EQ(r["spinlabel166"], "Small font (pt)");
    for (const char *n : {"spinlabel37", "spinlabel39", "spinlabel45"}) EXPECT_EQ(r[n], "from") << n;
    // The grid step, the shafts that the shaft removal takes and the random
    // fill's first threshold in the weave editor's windows.
    EXPECT_EQ(r["spinlabel6"], "Grid step");
    EXPECT_EQ(r["spinlabel121"], "Shafts to remove");
    EXPECT_EQ(r["spinlabel147"], "Threshold 1");

    // Every menu the menu bar reaches fits the screen.
    r = ask("menus");
    int menus = 0;
    {
        std::istringstream in(qtest::readText(workDir + "/report"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("menu ", 0) != 0) continue;
            ++menus;
            const size_t blank = line.find(' ', 5);
            EXPECT_TRUE(fits(line.substr(blank + 1))) << line;
        }
    }
    EXPECT_GE(menus, 12);
    // Every window of the window table, raised, fits the screen.
    for (int n = 0; n < 81; ++n) {
        if (n == 14) continue;  // the setup window is open already: it is checked below
        r = ask("window " + std::to_string(n));
        if (r["window"] == "none") continue;
        EXPECT_TRUE(fits(r["window"])) << "window " << n << ": " << r["window"] << qtest::readText(workDir + "/report");
    }
    r = ask("window 14");
    EXPECT_TRUE(fits(r["window"])) << "setup window: " << r["window"];
    // Of all those windows' text fields, only the one that has its window's
    // focus shows an insertion cursor.
    r = ask("idlecursors");
    {
        const std::vector<int> v = numbers(r["idlecursors"]);
        ASSERT_EQ(v.size(), 3u) << r["idlecursors"];
        EXPECT_GT(v[0], 100);
        EXPECT_EQ(v[1], 0) << qtest::readText(workDir + "/report");
        EXPECT_EQ(v[2], 0) << qtest::readText(workDir + "/report");
    }
    // The setup window of the first start names the data folder in use and
    // shows no cursor in fields nobody types in.
    r = ask("setupfields");
    EXPECT_NE(r["dataroot"].find("/data"), std::string::npos) << r["dataroot"];
    EXPECT_NE(r["dataroot"].back(), '/');
    EXPECT_NE(r["setupfields"].find(" idlecursors 0"), std::string::npos) << r["setupfields"];
    EXPECT_EQ(r["setupfields"].rfind("0 ", 0), std::string::npos) << r["setupfields"];
    r = ask("hidesetup");

    // File > Open weave... with the keyboard, the WIF's path typed in.
    r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    keys({"F10", "Return", "Down", "Return"});
    Report d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    d = ask();
    clickOn(d["dialogtext"]);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});  // the click may land inside the preset name
    xdotool({"type", "--delay", "20", wif});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["size"].rfind("12 13", 0) == 0; });
    // The draft of the file: its 10 shafts, ends 1..4 on shafts 2 3 4 1, the
    // rest unthreaded; treadle 6 (shafts 2 4) on pick 1, 5 (1 3) on pick 2.
    EXPECT_EQ(r["size"], "12 13 10");
    EXPECT_EQ(r["threading"].substr(0, 8), "1 2 3 0 ");
    EXPECT_EQ(r["threading"].substr(8), "65534 65534 65534 65534 65534 65534 65534 65534 ");
    EXPECT_EQ(r["plan"].substr(0, 22), "0101000000/1010000000/");
    // Its colours: warp colour 2 red, 3 green; the first weft colours black
    // (6) and 5,10,15 (7) after the default grey.
    EXPECT_EQ(r["colours"], "255,255,255 255,0,0 0,255,0 0,0,255 170,170,170 0,0,0 ");
    EXPECT_EQ(r["warpsequence"], "0 1 2 3 0 0 0 0 0 0 0 0 ");
    // Its spacing, 0.212 cm: 47.17 threads in 10 cm on both sides.
    EXPECT_EQ(r["density"].substr(0, 5), "47.16");
    EXPECT_EQ(r["error"], "");
    // Opened as a fabric (File > Open fabric...), the same file gives the
    // same state.
    const Report asWeave = r;
    r = ask("raisemain");
    clickOn(r["main"]);
    keys({"F10", "Return", "Return"});
    d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    clickOn(d["dialogtext"]);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});  // the click may land inside the preset name
    xdotool({"type", "--delay", "20", wif});
    keys({"Return"});
    std::this_thread::sleep_for(1500ms);
    r = waitFor([](Report &x) { return x["dialog"] == "0" && x["size"].rfind("12 13", 0) == 0; });
    for (const char *k : {"size", "threading", "plan", "cells", "colours", "warpsequence", "density"})
        EXPECT_EQ(r[k], asWeave.at(k)) << k;

    // The weave info window ("i"): float lengths of the weave shown, no
    // 65533 for the ends that never interlace.
    clickOn(r["main"]);
    keys({"i"});
    r = waitFor([](Report &x) { return !x["info"].empty(); });
    EXPECT_NE(r["info"].find("Floats Warp:"), std::string::npos) << r["info"];
    EXPECT_EQ(r["info"].find("65533"), std::string::npos) << r["info"];
    EXPECT_NE(r["info"].find("Weft:13"), std::string::npos) << r["info"];

    // Rulers are off in a fresh setup: not on the screen with an old scale.
    // Ctrl+R shows them.
    EXPECT_EQ(r["rulersshown"], "0");
    r = ask("raisemain");
    clickOn(r["main"]);
    keys({"ctrl+r"});
    r = waitFor([](Report &x) { return x["rulersshown"] == "1"; });
    EXPECT_EQ(r["rulersshown"], "1");
    // A zoom typed into the field of a weave view (300, Return): the nearest
    // reduction (1:3) in the field, the view and the title alike.
    r = ask("raisemain");
    ASSERT_LT(std::atoi(r["kind"].c_str()), 11);
    typeInto(r["zoomfield"], "300");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["zoom"] != "1000"; });
    EXPECT_EQ(r["zoom"], "333");
    EXPECT_EQ(r["zoomtext"], "333");
    EXPECT_NE(r["title"].find(" 33.3%"), std::string::npos) << r["title"];
    typeInto(r["zoomfield"], "1000");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["zoom"] == "1000"; });
    EXPECT_EQ(r["zoomtext"], "1000");
    EXPECT_NE(r["title"].find(" 100%"), std::string::npos) << r["title"];
    clickOn(r["main"]);  // the keys to the view again
    // The simulation (Alt+5), then View > Fit: the title follows the zoom.
    keys({"alt+5"});
    r = waitFor([](Report &x) { return std::atoi(x["kind"].c_str()) >= 11; });
    EXPECT_GE(std::atoi(r["kind"].c_str()), 11);
    keys({"F10", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "Return"});  // View > Fit
    r = waitFor([](Report &x) { return x["zoom"] != "1000"; });
    const int fitted = std::atoi(r["zoom"].c_str());
    EXPECT_NE(fitted, 1000);
    EXPECT_EQ(r["title"].find(" 100%"), std::string::npos) << r["title"];
    EXPECT_NE(r["title"].find(" " + std::to_string(fitted / 10)), std::string::npos) << r["title"] << " zoom " << fitted;
    // Zoom 2 (the key 2 over the view): the label gives one repeat at that
    // zoom in centimetres at the WIF's densities (12 ends / 4.717 per cm x 2,
    // 13 picks), the title 200 %.
    clickOn(r["main"]);
    keys({"2"});
    r = waitFor([](Report &x) { return x["zoom"] == "2000"; });
    EXPECT_NE(r["zoomlabel"].find("5.09x5.51 cm"), std::string::npos) << r["zoomlabel"];
    EXPECT_NE(r["title"].find(" 200"), std::string::npos) << r["title"];
    // One repeat shown (the Repeat toggle): the rulers end at 2.54 cm and 12
    // ends, 2.8 cm and 13 picks.
    clickOn(r["repeattoggle"]);
    r = waitFor([](Report &x) { return x["rulerh"].find("12 ") != std::string::npos; });
    EXPECT_NE(r["rulerh"].find("2.54 cm|"), std::string::npos) << r["rulerh"];
    EXPECT_NE(r["rulerh"].find("12 threads|"), std::string::npos) << r["rulerh"];
    EXPECT_NE(r["rulerv"].find("|2.8|"), std::string::npos) << r["rulerv"];
    EXPECT_NE(r["rulerv"].find("13|"), std::string::npos) << r["rulerv"];
    // The simulation draws threads: the red warp end and the black pick.
    std::this_thread::sleep_for(500ms);
    r = ask("count 255 0 0");
    const int red = std::atoi(r["count"].c_str());
    r = ask("count 0 0 0");
    const int black = std::atoi(r["count"].c_str());
    EXPECT_GT(red, 200);
    EXPECT_GT(black, 200);
    qdriver::screenshot("new_user_view_simulation.png");

    // A colour typed in the colour table shows in the view at once: warp
    // colour 1 (red) becomes blue-green 0,128,255.
    r = ask("colour 1");
    keys({"F10", "Right", "Right", "Right", "Down", "Return"});  // Colours > Colour table...
    r = waitFor([](Report &x) { return numbers(x["ctvalue"]).size() >= 12 && numbers(x["ctvalue"])[2] > 0; });
    r = ask("parkcolour");
    std::this_thread::sleep_for(700ms);
    r = ask("count 255 0 0");
    EXPECT_GT(std::atoi(r["count"].c_str()), 200) << r["parked"];  // the view uncovered, still red
    const std::vector<int> ct = numbers(r["ctvalue"]);
    ASSERT_GE(ct.size(), 12u);
    const char *values[3] = {"0", "128", "255"};
    for (int i = 0; i < 3; ++i) {
        std::ostringstream g;
        g << ct[size_t(4 * i)] << " " << ct[size_t(4 * i + 1)] << " " << ct[size_t(4 * i + 2)] << " "
          << ct[size_t(4 * i + 3)];
        typeInto(g.str(), values[i]);
    }
    keys({"Return"});
    r = waitFor([](Report &x) { return x["colours"].find(" 0,128,255 ") != std::string::npos; });
    EXPECT_NE(r["colours"].find(" 0,128,255 "), std::string::npos) << r["colours"];
    std::this_thread::sleep_for(700ms);
    r = ask("count 0 128 255");
    EXPECT_GT(std::atoi(r["count"].c_str()), 200);
    r = ask("count 255 0 0");
    EXPECT_LT(std::atoi(r["count"].c_str()), red / 4);

    // Ctrl+Z in the weave editor: Weave > Invert from the editor, then the key.
    r = ask("raisemain");
    clickOn(r["main"]);
    keys({"F2"});
    r = waitFor([](Report &x) { return x["editorshown"] == "1"; });
    const std::string before = r["cells"];
    clickOn(r["editor"]);
    keys({"space"});  // operation 0: invert the weave
    r = waitFor([&](Report &x) { return x["cells"] != before; });
    ASSERT_NE(r["cells"], before);
    keys({"ctrl+z"});
    r = waitFor([&](Report &x) { return x["cells"] == before; });
    EXPECT_EQ(r["cells"], before);

    // Edit > Fabric data (Ctrl+I): the window shows the blanket tables at its
    // foot, and their drawing titles it with the sections.
    keys({"ctrl+i"});
    r = waitFor([](Report &x) { return x["window5shown"] != "0 0"; });
    EXPECT_NE(r["window5shown"], "0 0");
    EXPECT_EQ(r["window5"], "Blanket (176,176)");
    // A zoom typed into the zoom field (its Enter) relays out the view too.
    r = ask("raisemain");
    typeInto(r["zoomfield"], "1000");
    keys({"Return"});
    r = waitFor([](Report &x) { return x["zoom"] == "1000"; });
    EXPECT_EQ(r["zoom"], "1000");
    EXPECT_NE(r["zoomlabel"].find("2.54x2.76 cm"), std::string::npos) << r["zoomlabel"];
    EXPECT_NE(r["title"].find(" 100%"), std::string::npos) << r["title"];
    EXPECT_NE(r["rulerh"].find("2.54 cm|"), std::string::npos) << r["rulerh"];
    qdriver::stopQuillo(pid);
}
