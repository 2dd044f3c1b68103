// A new user's setup in the default mode, walked with the pointer as a
// person walks it: quillo started without "-nosplash" as an ordinary user
// whose home ("Mušter dossier é") holds no setup file comes up in the
// simplified mode and, once start-up is done, shows the setup window. Every
// one of its five pages shows its controls; the Loom menu shows what the
// simplified mode leaves; Setup > User mode... reaches the mode box, whose
// "User" entry shows the fuller Loom menu and more of each page (the box
// goes with Escape and with its Close button), and the
// setup's Save button keeps the mode, so that the next start comes up in it
// without the first-setup window. A home whose setup file names no mode
// (the default mode again) opens the setup window from the Setup menu with
// every page filled. A new user's Loom > Loom output... and Colour > Colour
// patterns... show, in the simplified mode and in the user mode, every
// control that the mode leaves. A new user who opens a draft and quits
// finds it open at the next start; when the setup file cannot be written at
// that close (a home that takes no new file, a full disk), the window says
// so before the program ends, and the old file stays whole. Screenshots of each page and window go
// to build/tests.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <initializer_list>
#include <set>
#include <csignal>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/tabbook.h"
#include <X11/IntrinsicP.h>
#include "motifc/xhelpers.h"
#include "fabric/load_dispatch.h"
#include "shell/config.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include "shell/settings.h"
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

// On the screen: a widget's window is viewable; a gadget is managed in a
// parent that is.
bool viewable(Widget w) {
    if (!w) return false;
    if (!XtIsWidget(w)) return XtIsManaged(w) && viewable(XtParent(w));
    if (!XtIsRealized(w)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// A widget with a window of its own that reaches beyond the window of
// `shell` (cut off by its edge).
bool cutOff(Widget w, Widget shell) {
    if (!XtIsWidget(w)) return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), XtWindow(shell), 0, 0, &x, &y, &child);
    return x + int(w->core.width) > int(shell->core.width) || y + int(w->core.height) > int(shell->core.height);
}

// The controls (labels, fields, buttons, option menus) under `w` that are on
// the screen, and those that every widget up to `w` manages but that are
// not on the screen all the same, or not whole.
void countControls(Widget w, int *shown, std::vector<std::string> *missing) {
    if (!XtIsManaged(w)) return;
    unsigned char type = 0;
    if (XmIsRowColumn(w)) XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
    const bool control = !XtIsComposite(w) || type == XmMENU_OPTION;
    if (control) {
        if (viewable(w) && !cutOff(w, shellOf(w)))
            ++*shown;
        else
            missing->push_back(XtName(w));
        return;
    }
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) countControls(children[i], shown, missing);
}

// The pointer over the middle of `w`, button 1 clicked.
void clickOn(Widget w) {
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, nullptr);
    Widget windowed = XtIsWidget(w) ? w : XtParent(w);
    Position x = 0, y = 0;
    if (!XtIsWidget(w)) XtVaGetValues(w, XmNx, &x, XmNy, &y, nullptr);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(windowed), 0, 0, 0, 0, x + wd / 2, y + ht / 2);
    XSync(XtDisplay(topLevel), False);
    pump(150ms);
    keys({"click", "1"});
    pump(300ms);
}

// The cascade of the menu bar that opens `menu`.
Widget cascadeOf(const char *menu) {
    Widget bar = named("menuBar"), pulldown = named(menu);
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(bar, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
        if (!XmIsCascadeButton(children[i])) continue;
        Widget sub = nullptr;
        XtVaGetValues(children[i], XmNsubMenuId, &sub, nullptr);
        if (sub == pulldown) return children[i];
    }
    return nullptr;
}

// The menu of the menu bar opened with a click; the labels of its entries
// on the screen, "|" between them.
std::string openMenu(const char *menu) {
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    clickOn(cascadeOf(menu));
    pumpUntil([&] { return menuPosted(menu); }, 3000ms);
    std::string entries;
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(named(menu), XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
        if (!XmIsSeparator(children[i]) && viewable(children[i]))
            entries += std::string(entries.empty() ? "" : "|") + widgetLabelText(children[i]);
    return entries;
}

void closeMenu(const char *menu) {
    keys({"key", "Escape"});
    pumpUntil([&] { return !menuPosted(menu); }, 2000ms);
}

// The shells on the screen.
std::set<Widget> shownShells() {
    std::set<Widget> out;
    std::vector<Widget> todo{topLevel};
    while (!todo.empty()) {
        Widget w = todo.back();
        todo.pop_back();
        if (XtIsShell(w) && w != topLevel && XtIsRealized(w)) {
            XWindowAttributes a;
            if (XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable) out.insert(w);
        }
        if (XtIsWidget(w))
            for (Cardinal i = 0; i < w->core.num_popups; ++i) todo.push_back(w->core.popup_list[i]);
        if (XtIsComposite(w)) {
            CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
            for (Cardinal i = 0; i < c->composite.num_children; ++i) todo.push_back(c->composite.children[i]);
        }
    }
    return out;
}

// Each entry of the Loom menu chosen with the pointer, as a person tries
// them: "label=what" for each, what being the windows it brought up
// (message boxes as "message" and their first sentence), "|" between
// entries. The
// windows are closed again before the next entry.
std::string walkLoomMenu() {
    std::string result;
    std::vector<std::string> labels;
    {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(named("loomMenu"), XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; ++i)
            if (XmIsPushButton(children[i]) && XtIsManaged(children[i])) labels.push_back(XtName(children[i]));
    }
    for (const std::string &name : labels) {
        const std::set<Widget> before = shownShells();
        openMenu("loomMenu");
        Widget entry = named(name.c_str());
        // An entry that cannot act now (the loom network without a loom
        // list) is marked.
        const std::string label = std::string(widgetLabelText(entry)) + (XtIsSensitive(entry) ? "" : " (off)");
        clickOn(entry);
        pump(600ms);
        std::string what;
        for (Widget shell : shownShells()) {
            if (before.count(shell)) continue;
            Widget child = XtIsComposite(shell) && reinterpret_cast<CompositeWidget>(shell)->composite.num_children
                               ? reinterpret_cast<CompositeWidget>(shell)->composite.children[0]
                               : nullptr;
            std::string text = child ? XtName(child) : XtName(shell);
            if (child && XmIsMessageBox(child)) {
                XmString m = nullptr;
                XtVaGetValues(child, XmNmessageString, &m, nullptr);
                char *plain = m ? static_cast<char *>(XmStringUnparse(m, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                                       nullptr, 0, XmOUTPUT_ALL))
                                : nullptr;
                text = plain ? plain : "";
                text = "message " + text.substr(0, text.find_first_of(".\n"));
                XtFree(plain);
                XmStringFree(m);
            }
            what += (what.empty() ? "" : ",") + text;
            if (XmIsDialogShell(shell) && child)
                XtUnmanageChild(child);
            else
                XtPopdown(shell);
        }
        if (menuPosted("loomMenu")) closeMenu("loomMenu");
        pump(200ms);
        result += (result.empty() ? "" : "|") + label + "=" + (what.empty() ? "-" : what);
    }
    return result;
}

const char *const kPages[] = {"Interface", "Units", "Commands", "Exchange", "Folders"};

// Each page of the setup window chosen with its tab: "FILE_page<Name> V C M"
// with V 1 when the page is on the screen, C its controls on the screen and
// M the names of those managed but not shown or cut off by the window's
// edge ("-" when none); a screenshot
// of the window as FILE_<Name>.png in the home folder.
void walkPages(std::ofstream &out, const std::string &shot) {
    Widget setup = named("setupWindow"), book = named("setupBook");
    // Above the main window, which a menu of its own raised.
    XRaiseWindow(XtDisplay(setup), XtWindow(shellOf(setup)));
    pump(200ms);
    for (const char *page : kPages) {
        Widget tab = named((std::string("tabpage") + page).c_str());
        out << shot << "_tab" << page << " " << viewable(tab) << "\n";
        clickOn(tab);
        Widget shown = tabBookCurrentPage(book);
        int controls = 0;
        std::vector<std::string> missing;
        if (shown) countControls(shown, &controls, &missing);
        std::string names;
        for (const std::string &m : missing) names += (names.empty() ? "" : ",") + m;
        out << shot << "_page" << page << " " << (shown && XtName(shown) == std::string("page") + page) << viewable(shown)
            << " " << controls << " " << (names.empty() ? "-" : names) << "\n";
        XSync(XtDisplay(topLevel), False);
        pump(200ms);
        qtest::saveWindow(std::to_string(XtWindow(shellOf(setup))),
                          std::string(getenv("HOME")) + "/" + shot + "_" + page + ".png");
    }
    // The captions of the fields that the simplified mode hides, on the
    // screen with their fields: watermark, custom print text, report bold,
    // price unit.
    std::string captions;
    for (const auto &[caption, page] : std::vector<std::pair<const char *, const char *>>{
             {"l302", "Exchange"}, {"l517", "Exchange"}, {"htmlBoldLabel", "Interface"}, {"priceUnitLabel", "Units"}}) {
        clickOn(named((std::string("tabpage") + page).c_str()));
        captions += viewable(named(caption)) ? '1' : '0';
    }
    out << shot << "_captions " << captions << "\n";
}

std::string savedMode() {
    const std::string text = qtest::readText(std::string(getenv("HOME")) + "/.velmor");
    const size_t at = text.find("#PROGRAM_MODE=");
    return at == std::string::npos ? "none" : text.substr(at + 14, text.find('\n', at) - at - 14);
}

std::string managed(int n) { return slot(n) && XtIsManaged(slot(n)) ? "1" : "0"; }

std::string fieldText(const char *name) {
    char *t = XmTextFieldGetString(named(name));
    std::string text = t ? t : "";
    XtFree(t);
    return text;
}

// The units page's screen: "WIDTH HEIGHT XDPI YDPI|INFO", the size in the
// page's unit (millimetres), the resolutions in dots per inch.
std::string screenFields() {
    return fieldText("screenWidth") + " " + fieldText("screenHeight") + " " + fieldText("screenDpiX") + " " +
           fieldText("screenDpiY") + "|" + widgetLabelText(named("screenInfo"));
}

// A window of the main window's menus opened with the pointer: `entry` of
// `menu`, then the window of `shellChild` waited for and raised.
Widget openWindow(const char *menu, const char *entry, const char *shellChild) {
    openMenu(menu);
    clickOn(named(entry));
    Widget w = named(shellChild);
    pumpUntil([&] { return viewable(w); }, 3000ms);
    XRaiseWindow(XtDisplay(w), XtWindow(shellOf(w)));
    XSync(XtDisplay(w), False);
    pump(400ms);
    return w;
}

// The controls under `w` that are mapped, and those that every widget up
// to `w` manages but that are not mapped all the same, in a column that
// scrolls (a control below its visible part is reached by scrolling).
void countMapped(Widget w, int *shown, std::vector<std::string> *missing) {
    if (!XtIsManaged(w)) return;
    unsigned char type = 0;
    if (XmIsRowColumn(w)) XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
    if (!XtIsComposite(w) || type == XmMENU_OPTION) {
        if (viewable(w))
            ++*shown;
        else
            missing->push_back(XtName(w));
        return;
    }
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) countMapped(children[i], shown, missing);
}

// The controls under `w` on the screen and the names of those managed but
// not shown: "C M".
std::string controlsUnder(Widget w) {
    int controls = 0;
    std::vector<std::string> missing;
    countMapped(w, &controls, &missing);
    std::string names;
    for (const std::string &m : missing) names += (names.empty() ? "" : ",") + m;
    return std::to_string(controls) + " " + (names.empty() ? "-" : names);
}

std::string onScreen(std::initializer_list<const char *> names) {
    std::string out;
    for (const char *n : names) out += viewable(named(n)) ? '1' : '0';
    return out;
}

// A new user's first start: the first-setup window closed, Loom > Loom
// output... and Colour > Colour patterns... in the simplified mode, then
// in the user mode. Screenshots in the home folder.
void walkLoomOutput() {
    std::ofstream out(reportPath);
    Widget setup = named("setupWindow");
    pumpUntil([&] { return viewable(setup); }, 10000ms);
    clickOn(named("setupWindowClose"));
    pumpUntil([&] { return !viewable(setup); }, 2000ms);
    out << "mode " << userMode << "\n";
    const std::string home = getenv("HOME");
    for (const char *mode : {"simplified", "user"}) {
        Widget loom = openWindow("loomMenu", "loomOutputItem", "window12");
        out << mode << "_loomleft " << controlsUnder(named("loomLeft")) << "\n";
        // Format, destination, write, a toggle; the card name and the hook
        // order with its caption.
        out << mode << "_loomcontrols "
            << onScreen({"loomFormat", "loomDest", "loomWriteCard", "tgCutMark", "loomCardName", "loomCardNameFromFabric",
                         "loomOrder", "loomOrderText"})
            << "\n";
        qtest::saveWindow(std::to_string(XtWindow(shellOf(loom))), home + "/loom_" + mode + ".png");
        XtUnmanageChild(loom);
        pump(200ms);
        Widget levels = openWindow("colourMenu", "levelsEntry", "window01");
        // Variable weft density, warp tension, loom speed, selvedge
        // variations, terry, pile height.
        out << mode << "_levels " << onScreen({"switch238", "switch242", "switch244", "switch476", "switch478", "switch480"})
            << "\n";
        qtest::saveWindow(std::to_string(XtWindow(shellOf(levels))), home + "/levels_" + mode + ".png");
        XtUnmanageChild(levels);
        pump(200ms);
        if (std::string(mode) == "user") break;
        openMenu("setupMenu");
        clickOn(named("userModeButton"));
        Widget user = named("modeUser");
        pumpUntil([&] { return viewable(user); }, 3000ms);
        clickOn(user);
        pumpUntil([] { return userMode == 0; }, 2000ms);
        XtUnmanageChild(named("userModeDialog"));
        pump(200ms);
    }
    out << "modeafter " << userMode << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// The first start of a new user.
void walkFirstStart() {
    std::ofstream out(reportPath);
    Widget setup = named("setupWindow");
    // Start-up completion shows the setup window a second after start-up.
    pumpUntil([&] { return viewable(setup); }, 10000ms);
    out << "firstsetup " << viewable(setup) << "\n";
    out << "mode " << userMode << "\n";
    // The ticked entries of View > Zoom.
    std::string ticked;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(named("zoomMenu"), XmNchildren, &kids, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsToggleButton(kids[i]) && XmToggleButtonGetState(kids[i])) ticked += std::string(" ") + XtName(kids[i]);
    out << "zoomticked" << ticked << "\n";
    walkPages(out, "simplified");
    out << "screen " << screenFields() << "\n";
    // The Loom menu of the simplified mode.
    out << "loom " << openMenu("loomMenu") << "\n";
    out << "loomslots " << managed(99) << managed(327) << managed(104) << "\n";
    closeMenu("loomMenu");
    out << "loomwalk " << walkLoomMenu() << "\n";
    // The way out: Setup > User mode..., then "User"; Escape puts the box
    // away.
    openMenu("setupMenu");
    out << "wayoutlabel " << widgetLabelText(named("userModeButton")) << "\n";
    clickOn(named("userModeButton"));
    Widget user = named("modeUser"), box = named("userModeDialog");
    pumpUntil([&] { return viewable(user); }, 3000ms);
    out << "wayout " << viewable(user) << (XtIsSensitive(user) ? 1 : 0) << "\n";
    clickOn(user);
    pumpUntil([] { return userMode == 0; }, 2000ms);
    out << "modeafter " << userMode << "\n";
    keys({"key", "Escape"});
    pumpUntil([&] { return !viewable(box); }, 2000ms);
    out << "escapeclosed " << !viewable(box) << "\n";
    out << "wayoutlabelafter " << widgetLabelText(named("userModeButton")) << "\n";
    out << "loomafter " << openMenu("loomMenu") << "\n";
    out << "loomslotsafter " << managed(99) << managed(327) << managed(104) << "\n";
    closeMenu("loomMenu");
    // Opened again, its Close button puts it away.
    openMenu("setupMenu");
    clickOn(named("userModeButton"));
    pumpUntil([&] { return viewable(user); }, 3000ms);
    XSync(XtDisplay(box), False);
    pump(200ms);
    qtest::saveWindow(std::to_string(XtWindow(shellOf(box))), std::string(getenv("HOME")) + "/user_mode_box.png");
    Widget close = named("userModeClose");
    out << "closebutton " << viewable(close) << " " << (close ? widgetLabelText(close) : std::string("-")) << "\n";
    if (close) clickOn(close);
    pumpUntil([&] { return !viewable(box); }, 2000ms);
    out << "closed " << !viewable(box) << "\n";
    if (viewable(box)) XtUnmanageChild(box);
    pump(200ms);
    out << "loomwalkafter " << walkLoomMenu() << "\n";
    pump(200ms);
    walkPages(out, "user");
    // The setup's own Save button keeps the mode.
    clickOn(named("setupSave"));
    pump(300ms);
    out << "errordialog " << (viewable(slot(45)) ? 1 : 0) << "\n";
    out << "saved " << savedMode() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// The next start, with the setup file that the first one saved.
void walkNextStart() {
    std::ofstream out(reportPath);
    // Longer than start-up completion takes.
    pump(2500ms);
    out << "firstsetup " << viewable(named("setupWindow")) << "\n";
    out << "mode " << userMode << "\n";
    out << "loomslots " << managed(99) << managed(327) << managed(104) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

// A setup file that names no mode: Setup > Setup... in the default mode.
void walkSetupFromMenu() {
    std::ofstream out(reportPath);
    pump(2500ms);
    out << "firstsetup " << viewable(named("setupWindow")) << "\n";
    out << "mode " << userMode << "\n";
    openMenu("setupMenu");
    clickOn(named("setupEntry"));
    pumpUntil([] { return viewable(named("setupWindow")); }, 3000ms);
    out << "opened " << viewable(named("setupWindow")) << "\n";
    walkPages(out, "menu");
    out << "screen " << screenFields() << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

std::string lastFabricPath;

// A first start that opens a WIF draft as the fabric and quits through
// File > Quit, leaving the draft without saving it when asked.
void walkOpenDraftAndQuit() {
    std::ofstream out(reportPath);
    Widget setup = named("setupWindow");
    pumpUntil([&] { return viewable(setup); }, 10000ms);
    clickOn(named("setupWindowClose"));
    loadFileByType(lastFabricPath.c_str(), kLoadFabric);
    pump(300ms);
    out << "opened " << setupPath(SK_PATH_FABRIC) << "\n";
    out.close();
    if (Widget quit = named("quitEntry")) XtCallCallbacks(quit, XmNactivateCallback, nullptr);
    pump(300ms);
    if (Widget ask = slot(kSlotWarningDialog); ask && XtIsManaged(ask))
        XtCallCallbacks(XmMessageBoxGetChild(ask, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback, nullptr);
    pump(300ms);
    _exit(7);  // File > Quit did not end the program
}

// How the close finds the setup file it has to rewrite.
enum class CloseFault { HomeTakesNoNewFile, DiskFull };
CloseFault closeFault = CloseFault::DiskFull;

// A first start that saves its setup (the setup window's Save), opens a
// draft, and quits through File > Quit while the setup file cannot be
// replaced: the error box's text, then its OK button, which ends the program.
void walkQuitWithUnwritableSetup() {
    std::ofstream out(reportPath);
    Widget setup = named("setupWindow");
    pumpUntil([&] { return viewable(setup); }, 10000ms);
    clickOn(named("setupSave"));
    pump(300ms);
    clickOn(named("setupWindowClose"));
    loadFileByType(lastFabricPath.c_str(), kLoadFabric);
    pump(300ms);
    const std::string home = getenv("HOME");
    const std::string saved = qtest::readText(home + "/.velmor");
    out << "savedbytes " << saved.size() << "\n";
    qtest::writeFile(home + "/velmor.before", saved);
    if (closeFault == CloseFault::HomeTakesNoNewFile) {
        chmod(home.c_str(), 0555);
    } else {
        // A file may grow to half the setup file: the disk is full before the
        // new one is written.
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t half = saved.size() / 2;
        rlimit small{half, half};
        out << "limited " << setrlimit(RLIMIT_FSIZE, &small) << "\n";
    }
    out.flush();
    if (Widget quit = named("quitEntry")) XtCallCallbacks(quit, XmNactivateCallback, nullptr);
    pump(300ms);
    if (Widget ask = slot(kSlotWarningDialog); ask && XtIsManaged(ask))
        XtCallCallbacks(XmMessageBoxGetChild(ask, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback, nullptr);
    Widget error = slot(kSlotErrorDialog);
    pumpUntil([&] { return error && XtIsManaged(error); }, 3000ms);
    std::string text = "-";
    if (error && XtIsManaged(error)) {
        XmString s = nullptr;
        XtVaGetValues(error, XmNmessageString, &s, nullptr);
        text = s ? xmStringToText(s, 1) : "";
        XmStringFree(s);
        for (char &c : text)
            if (c == '\n') c = '|';
    }
    out << "closeerror " << text << "\n";
    out.close();
    // The box's OK: the program ends.
    if (error && XtIsManaged(error)) clickOn(XmMessageBoxGetChild(error, XmDIALOG_OK_BUTTON));
    pump(1000ms);
    _exit(7);  // still running after the box went
}

// The next start: the fabric it opened by itself.
void walkWhatOpened() {
    std::ofstream out(reportPath);
    pump(2500ms);
    out << "fabric " << setupPath(SK_PATH_FABRIC) << "\n";
    out << "weave " << weaveState.weaveName << " " << weaveState.ends << "x" << weaveState.picks << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

struct Result {
    int status = -1;
    std::string output;
    std::map<std::string, std::string> report;
    bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// quillo with no argument at all (the start-up window, then start-up
// completion) in a child on `server`, as the ordinary user `uid`, HOME the
// folder `home`.
Result startAs(const qtest::XvfbServer &server, const std::string &home, uid_t uid, gid_t gid, void (*walk)()) {
    reportPath = home + "/report";
    const std::string outPath = home + "/out", errPath = home + "/err";
    qtest::writeFile(outPath, std::string());
    qtest::writeFile(errPath, std::string());
    for (const std::string &f : {outPath, errPath}) EXPECT_EQ(chown(f.c_str(), uid, gid), 0);
    qtest::watchXErrors(outPath);
    qtest::watchXErrors(errPath);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        if (!freopen(outPath.c_str(), "w", stdout)) _exit(3);
        if (!freopen(errPath.c_str(), "w", stderr)) _exit(3);
        setvbuf(stdout, nullptr, _IOLBF, 0);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(5);
        setenv("USER", "nobody", 1);
        umask(022);
        startupDoneHook = walk;
        std::string program = qtest::runDir() + "/bin/quillo";
        char *argv[] = {program.data(), nullptr};
        quilloMain(1, argv);
        _exit(4);
    }
    Result r;
    waitpid(pid, &r.status, 0);
    r.output = qtest::readText(outPath) + qtest::readText(errPath);
    std::ifstream in(reportPath);
    std::string key, value;
    while (in >> key && std::getline(in, value)) r.report[key] = value.empty() ? value : value.substr(1);
    return r;
}

// The screenshots of a walk beside the other tests' ones.
void keepScreenshots(const std::string &home, const char *walk) {
    for (const char *page : kPages) {
        const std::string name = std::string(walk) + "_" + page + ".png";
        qtest::run({"cp", home + "/" + name, qtest::buildDir() + "/tests/quillo_setup_" + name});
    }
}

std::string entry(const Result &r, const std::string &key) { return r.report.count(key) ? r.report.at(key) : ""; }

// Every page on the screen with controls, none of them managed but hidden.
void expectPagesFilled(const Result &r, const char *walk) {
    for (const char *page : kPages) {
        const std::string w = walk;
        EXPECT_EQ(entry(r, w + "_tab" + page), "1") << walk << " " << page;
        const std::string line = entry(r, w + "_page" + page);
        EXPECT_EQ(line.substr(0, 3), "11 ") << walk << " " << page << ": " << line;
        EXPECT_GE(std::atoi(line.substr(std::min<size_t>(3, line.size())).c_str()), 4)
            << walk << " " << page << ": " << line;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "-") << walk << " " << page << ": " << line;
    }
}

int controlsOf(const Result &r, const char *walk, const char *page) {
    const std::string line = entry(r, std::string(walk) + "_page" + page);
    return line.size() > 3 ? std::atoi(line.substr(3).c_str()) : 0;
}

// The units page shows the screen of the test's server (1280 x 1024 at
// 96 dpi: some 339 x 271 mm) and its information line.
void expectScreenFilled(const std::string &screen) {
    std::istringstream in(screen.substr(0, screen.find('|')));
    double width = 0, height = 0, xDpi = 0, yDpi = 0;
    in >> width >> height >> xDpi >> yDpi;
    EXPECT_NEAR(width, 339, 3) << screen;
    EXPECT_NEAR(height, 271, 3) << screen;
    EXPECT_NEAR(xDpi, 96, 1) << screen;
    EXPECT_NEAR(yDpi, 96, 1) << screen;
    EXPECT_NE(screen.find("1280x1024"), std::string::npos) << screen;
}

struct NewUser {
    qtest::TempDir base;
    std::string home;
    uid_t uid = 65534;
    gid_t gid = 65534;
    NewUser() {
        if (const passwd *pw = getpwnam("nobody")) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
        home = base.path() + "/Mušter dossier é";
        mkdir(home.c_str(), 0755);
        EXPECT_EQ(chown(base.path().c_str(), uid, gid), 0);
        EXPECT_EQ(chown(home.c_str(), uid, gid), 0);
    }
};

TEST(QuilloSetupNewUser, FirstSetupEveryPageTheWayOutAndTheNextStart) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    NewUser user;

    const Result first = startAs(server, user.home, user.uid, user.gid, walkFirstStart);
    ASSERT_TRUE(first.clean()) << first.status << "\n" << first.output;
    keepScreenshots(user.home, "simplified");
    keepScreenshots(user.home, "user");
    auto r = first.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    // No setup file: the first-setup window, in the simplified mode.
    EXPECT_EQ(r["firstsetup"], "1");
    EXPECT_EQ(r["mode"], "-1");
    // The view starts at zoom 1, and View > Zoom ticks 1.
    EXPECT_EQ(r["zoomticked"], "zoomM1");
    expectPagesFilled(first, "simplified");
    EXPECT_EQ(r["simplified_captions"], "0000");
    expectScreenFilled(r["screen"]);
    // The simplified Loom menu lacks the loom network.
    EXPECT_EQ(r["loom"].find("Send card"), std::string::npos) << r["loom"];
    EXPECT_NE(r["loom"].find("Loom output"), std::string::npos) << r["loom"];
    EXPECT_EQ(r["loomslots"], "000");
    // Each entry left to the simplified mode opens its window or says why
    // it cannot act.
    const std::string opened[] = {"Loom output...=window12", "Write card=message The file cannot be written",
                                  "Cards from several fabrics...=multiFileWindow", "Card preview=window25",
                                  "Verdol preview=window27", "Consumption and report...=window07",
                                  "Warp sections...=window18"};
    for (const std::string &e : opened) {
        EXPECT_NE(("|" + r["loomwalk"]).find("|" + e), std::string::npos) << e << "\n" << r["loomwalk"];
        EXPECT_NE(("|" + r["loomwalkafter"]).find("|" + e), std::string::npos)
            << e << "\n" << r["loomwalkafter"];
    }
    // The way out is on the screen, says what it opens and takes a click;
    // the box goes with Escape and with its Close button.
    EXPECT_EQ(r["wayoutlabel"], "User mode...");
    EXPECT_EQ(r["wayoutlabelafter"], "User mode...");
    EXPECT_EQ(r["wayout"], "11");
    EXPECT_EQ(r["modeafter"], "0");
    EXPECT_EQ(r["escapeclosed"], "1");
    EXPECT_EQ(r["closebutton"], "1 Close");
    EXPECT_EQ(r["closed"], "1");
    qtest::run({"cp", user.home + "/user_mode_box.png", qtest::buildDir() + "/tests/quillo_setup_user_mode_box.png"});
    for (const char *entry : {"Send card...", "Loom network...", "Edit loom list..."})
        EXPECT_NE(r["loomafter"].find(entry), std::string::npos) << entry << ": " << r["loomafter"];
    EXPECT_EQ(r["loomslotsafter"], "111");
    // The loom network's entries: without a loom list all are off.
    for (const char *e : {"Send card... (off)=-", "Loom network... (off)=-", "Edit loom list... (off)=-"})
        EXPECT_NE(("|" + r["loomwalkafter"] + "|").find(std::string("|") + e + "|"), std::string::npos)
            << e << "\n" << r["loomwalkafter"];
    EXPECT_EQ(r["errordialog"], "0");
    EXPECT_EQ(r["saved"], "0");
    // The user mode shows every page, and more of those that the
    // simplified one trims.
    expectPagesFilled(first, "user");
    EXPECT_EQ(r["user_captions"], "1111");
    for (const char *page : kPages)
        EXPECT_GE(controlsOf(first, "user", page), controlsOf(first, "simplified", page)) << page;
    for (const char *page : {"Interface", "Units", "Exchange"})
        EXPECT_GT(controlsOf(first, "user", page), controlsOf(first, "simplified", page)) << page;

    // The next start: the saved mode, no first-setup window.
    const Result next = startAs(server, user.home, user.uid, user.gid, walkNextStart);
    ASSERT_TRUE(next.clean()) << next.status << "\n" << next.output;
    EXPECT_EQ(next.report.at("firstsetup"), "0");
    EXPECT_EQ(next.report.at("mode"), "0");
    EXPECT_EQ(next.report.at("loomslots"), "111");
}

// A new user opens a draft and quits: the next start opens that draft, not
// the placeholder fabric.
TEST(QuilloSetupNewUser, TheNextStartOpensTheFabricOpenAtTheClose) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    NewUser user;
    lastFabricPath = user.home + "/Entwurf é.wif";
    qtest::run({"cp", qtest::testdataDir() + "/wif/desired_basic_wif/two color liftplan.wif", lastFabricPath});
    EXPECT_EQ(chown(lastFabricPath.c_str(), user.uid, user.gid), 0);
    const Result first = startAs(server, user.home, user.uid, user.gid, walkOpenDraftAndQuit);
    ASSERT_TRUE(first.clean()) << first.status << "\n" << first.output;
    EXPECT_EQ(entry(first, "opened"), lastFabricPath);
    const Result next = startAs(server, user.home, user.uid, user.gid, walkWhatOpened);
    ASSERT_TRUE(next.clean()) << next.status << "\n" << next.output;
    EXPECT_EQ(entry(next, "fabric"), lastFabricPath);
    EXPECT_EQ(entry(next, "weave").rfind("Entwurf é.wif ", 0), 0u) << entry(next, "weave");
}

// The setup file cannot be written at the close: the error box names the
// file and the cause, the program ends when the box goes, and the setup file
// is the one saved before, whole, with no temporary file beside it.
TEST(QuilloSetupNewUser, ASetupFileThatCannotBeWrittenAtTheCloseIsSaidBeforeTheEnd) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    const struct {
        CloseFault fault;
        const char *message;
        int cause;
    } cases[] = {
        {CloseFault::HomeTakesNoNewFile, "The file cannot be written", EACCES},
        {CloseFault::DiskFull, "Closing the file failed", EFBIG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        NewUser user;
        lastFabricPath = user.home + "/Entwurf é.wif";
        qtest::run({"cp", qtest::testdataDir() + "/wif/desired_basic_wif/two color liftplan.wif", lastFabricPath});
        EXPECT_EQ(chown(lastFabricPath.c_str(), user.uid, user.gid), 0);
        closeFault = c.fault;
        const Result r = startAs(server, user.home, user.uid, user.gid, walkQuitWithUnwritableSetup);
        chmod(user.home.c_str(), 0755);
        ASSERT_TRUE(r.clean()) << r.status << "\n" << r.output;
        EXPECT_GT(std::atoi(entry(r, "savedbytes").c_str()), 4096);
        if (c.fault == CloseFault::DiskFull) EXPECT_EQ(entry(r, "limited"), "0");
        EXPECT_EQ(entry(r, "closeerror"),
                  std::string(c.message) + "|" + user.home + "/.velmor: " + std::strerror(c.cause));
        const std::string before = qtest::readText(user.home + "/velmor.before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(qtest::readText(user.home + "/.velmor"), before);
        for (const std::string &f : qtest::listFiles(user.home))
            EXPECT_EQ(f.find("/.velmor."), std::string::npos) << f;
    }
}

TEST(QuilloSetupNewUser, SetupWindowFromTheMenuInTheDefaultMode) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    NewUser user;
    // A setup file that names no mode (written by hand, or by an older
    // program): the built-in mode, the simplified one.
    qtest::writeFile(user.home + "/.velmor", "#SCREEN_X_DPI=96000\n#SCREEN_Y_DPI=96000\n#END\n");
    EXPECT_EQ(chown((user.home + "/.velmor").c_str(), user.uid, user.gid), 0);
    const Result r = startAs(server, user.home, user.uid, user.gid, walkSetupFromMenu);
    ASSERT_TRUE(r.clean()) << r.status << "\n" << r.output;
    keepScreenshots(user.home, "menu");
    EXPECT_EQ(r.report.at("firstsetup"), "0");
    EXPECT_EQ(r.report.at("mode"), "-1");
    EXPECT_EQ(r.report.at("opened"), "1");
    expectPagesFilled(r, "menu");
    EXPECT_EQ(r.report.at("menu_captions"), "0000");
    expectScreenFilled(r.report.at("screen"));
}

TEST(QuilloSetupNewUser, LoomOutputAndColourPatternsInTheDefaultMode) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24", "-dpi", "96"});
    ASSERT_TRUE(server.ok());
    NewUser user;
    const Result r = startAs(server, user.home, user.uid, user.gid, walkLoomOutput);
    ASSERT_TRUE(r.clean()) << r.status << "\n" << r.output;
    for (const char *shot : {"loom_simplified", "loom_user", "levels_simplified", "levels_user"})
        qtest::run({"cp", user.home + "/" + shot + ".png", qtest::buildDir() + "/tests/quillo_setup_" + shot + ".png"});
    for (const auto &[k, v] : r.report) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(entry(r, "mode"), "-1");
    EXPECT_EQ(entry(r, "modeafter"), "0");
    // The loom output's left column in both modes, every control that a
    // mode leaves managed on the screen; the simplified mode hides the card
    // name and the hook order, nothing else of the column.
    for (const char *mode : {"simplified", "user"}) {
        const std::string line = entry(r, std::string(mode) + "_loomleft");
        EXPECT_GE(std::atoi(line.c_str()), 20) << mode << ": " << line;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "-") << mode << ": " << line;
    }
    EXPECT_EQ(entry(r, "simplified_loomcontrols"), "11110000");
    EXPECT_EQ(entry(r, "user_loomcontrols"), "11111111");
    EXPECT_GT(std::atoi(entry(r, "user_loomleft").c_str()), std::atoi(entry(r, "simplified_loomleft").c_str()));
    // The colour patterns: the simplified mode hides the variable weft
    // density and the terry kinds, and leaves tension, speed and the
    // selvedge variations.
    EXPECT_EQ(entry(r, "simplified_levels"), "011100");
    EXPECT_EQ(entry(r, "user_levels"), "111111");
}

}  // namespace
