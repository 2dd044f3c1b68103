// mantel's print dialog along the user's path under Xvfb, one program start:
// the wheel over the printer-type list scrolls it by half a page, by one
// with Shift, and not at all with Ctrl; an entry reached with the arrow keys
// and Return, or selected by the program and activated, is chosen (the
// printer type, a resolution); the large-band switch follows its toggle; the
// wheel over the preview's page scrolls it.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "qtest.h"
#include "qxvfb.h"

#include "mantel_walk.h"

#include "drape/configuration.h"
#include "drape/mantel.h"
#include "drape/print.h"
#include "qprint.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace print_walk {

using namespace std::chrono_literals;
using mantel_walk::named;
using mantel_walk::place;
using qdriver::Report;

// ---- in mantel ----

std::string gDir;
int gNumber = 0;

// A list's selected position (0 none), its first entry shown and its
// vertical bar's value and page increment.
void listLines(std::ostringstream &r, const char *key, const char *name)
{
    Widget list = named(name);
    int *pos = nullptr, count = 0, top = 0, items = 0;
    int selected = list && XmListGetSelectedPos(list, &pos, &count) && count > 0 ? pos[0] : 0;
    if (pos) XtFree(reinterpret_cast<char *>(pos));
    if (list) XtVaGetValues(list, XmNtopItemPosition, &top, XmNitemCount, &items, nullptr);
    Widget bar = nullptr;
    if (list && XmIsScrolledWindow(XtParent(list))) XtVaGetValues(XtParent(list), XmNverticalScrollBar, &bar, nullptr);
    int value = -1, page = 0;
    if (bar) XtVaGetValues(bar, XmNvalue, &value, XmNpageIncrement, &page, nullptr);
    std::string text;
    if (list && selected > 0) {
        XmStringTable table = nullptr;
        XtVaGetValues(list, XmNitems, &table, nullptr);
        char *t = table ? static_cast<char *>(XmStringUnparse(table[selected - 1], nullptr, XmCHARSET_TEXT,
                                                               XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                        : nullptr;
        text = t ? t : "";
        XtFree(t);
    }
    r << key << " " << place(list, true) << "\n"
      << key << "Selected " << selected << "\n"
      << key << "SelectedText " << text << "\n"
      << key << "Items " << items << "\n"
      << key << "Top " << top << "\n"
      << key << "Bar " << value << "\n"
      << key << "Page " << page << "\n";
}

void report()
{
    std::ostringstream r;
    r << "number " << ++gNumber << "\n";
    for (const char *w : {"fileCascade", "printEntry", "printDialog", "printBigBands", "printPreviewButton"})
        r << w << " " << place(named((std::string("*") + w).c_str()), true) << "\n";
    listLines(r, "types", "*printTypes");
    listLines(r, "dpiX", "*printDpiXList");
    const DrapeSettings &s = drapeSettings();
    Widget previewBar = nullptr;
    if (Widget w = named("*printPreviewWindow")) XtVaGetValues(w, XmNverticalScrollBar, &previewBar, nullptr);
    int previewValue = -1, previewPage = 0, previewMax = 0, previewSlider = 0;
    if (previewBar)
        XtVaGetValues(previewBar, XmNvalue, &previewValue, XmNpageIncrement, &previewPage, XmNmaximum, &previewMax,
                      XmNsliderSize, &previewSlider, nullptr);
    r << "previewArea " << place(named("*printPreviewArea"), true) << "\n";
    r << "previewWindow " << place(named("*printPreviewWindow"), true) << "\n";
    r << "previewBar " << previewValue << "\npreviewPage " << previewPage << "\n";
    r << "previewEnd " << previewMax - previewSlider << "\n";
    r << "printerType " << s.printerType << "\n";
    r << "dpiXValue " << s.printerDpiX << "\n";
    r << "bigBands " << getDrapeBigBands() << "\n";
    qdriver::writeReport(gDir, r.str());
}

void handle(const std::string &command)
{
    // The dialog beside the main window (no window manager places it).
    if (command == "moveDialog")
        if (Widget d = named("*printDialog")) XtVaSetValues(XtParent(d), XmNx, 700, XmNy, 0, nullptr);
    // "listedPrinter": the first printer type whose resolutions are lists
    // (a printer, not a file writer), chosen with the mouse's callback.
    if (command == "listedPrinter")
        for (int slot = 0; slot <= 115; slot++) {
            if (setPrinterFunctions(slot) == slot) continue;
            PrinterInfoFunc info = getPrinterInfo();
            int types[8], nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 1;
            PrinterResolution rx[16], ry[16];
            const char *name = nullptr, *profile = nullptr;
            if (info) info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
            if (!isFile && nx >= 3 && ny >= 2) {
                if (Widget l = named("*printTypes")) {
                    XmListSetPos(l, slot + 1);
                    XmListSelectPos(l, slot + 1, True);
                }
                break;
            }
        }
    // "activate LIST N": entry N of the list selected as the program selects
    // (no selection callback), then activated as Return activates it.
    if (command.rfind("activate ", 0) == 0) {
        std::istringstream in(command.substr(9));
        std::string name;
        int position = 0;
        in >> name >> position;
        if (Widget l = named(("*" + name).c_str())) {
            XmListSelectPos(l, position, False);
            XmListCallbackStruct cb{};
            cb.reason = XmCR_DEFAULT_ACTION;
            cb.item_position = position;
            XmStringTable items = nullptr;
            XtVaGetValues(l, XmNitems, &items, nullptr);
            cb.item = items && position >= 1 ? items[position - 1] : nullptr;
            XtCallCallbacks(l, XmNdefaultActionCallback, &cb);
        }
    }
    report();
}

void started()
{
    qdriver::startPolling(XtWidgetToApplicationContext(drapeWidget(kWidgetTopLevel)), gDir, handle);
    report();
}

// ---- in the test ----

// The pointer over the middle of the widget's place.
void pointOver(const std::string &geometry)
{
    qdriver::Box b = qdriver::box(geometry);
    ASSERT_GT(b.w, 0) << geometry;
    qdriver::xdotool({"mousemove", "--sync", std::to_string(b.x + b.w / 2), std::to_string(b.y + b.h / 2)});
}

// The pointer over the list's entry at position (1 the first), counted from
// its first entry shown.
void pointOverEntry(Report &r, const std::string &key, int position)
{
    qdriver::Box b = qdriver::box(r[key]);
    const int shown = std::atoi(r[key + "Top"].c_str());
    const int visible = key == "types" ? 6 : 4;
    const int row = b.h / visible;
    qdriver::xdotool({"mousemove", "--sync", std::to_string(b.x + b.w / 2),
                      std::to_string(b.y + row * (position - shown) + row / 2)});
}

TEST(MantelPrintDialog, WheelScrollsTheListsAndActivationChoosesTheEntry)
{
    mantel_walk::Stage stage("1600x1200x24");
    ASSERT_TRUE(stage.ok());
    qtest::TempDir &home = stage.home;
    const std::string &work = stage.work, &dir = stage.dir;
    const std::string model = work + "/model.png";
    ASSERT_EQ(qtest::run({"convert", "-size", "200x150", "xc:rgb(120,40,200)", "PNG24:" + model}), 0);
    gDir = dir;
    pid_t pid = qdriver::runInChild(home, [&] {
        drapeStartupDoneHook = started;
        mantel_walk::runMantelMain({model});
    });
    Report r = qdriver::firstReport(dir);
    ASSERT_FALSE(r["number"].empty()) << qtest::readText(home.file("out"));
    std::this_thread::sleep_for(1000ms);

    // File > Print...
    r = mantel_walk::openPrintDialog(dir);
    ASSERT_NE(r["printDialog"], "0 0 0 0");
    qdriver::ask(dir, "moveDialog");
    r = qdriver::waitFor(dir, [](Report &x) { return x["printDialog"].rfind("700 0", 0) == 0; });
    ASSERT_NE(r["types"], "0 0 0 0");
    ASSERT_EQ(r["typesItems"], "116");

    // The wheel over the list of printer types.
    r = qdriver::ask(dir, "report");
    const int page = std::atoi(r["typesPage"].c_str());
    ASSERT_GE(page, 2);
    const int half = page / 2;
    pointOver(r["types"]);
    const int top = std::atoi(r["typesBar"].c_str());
    struct Case {
        std::vector<std::string> keys;  // held during the click
        const char *button;
        int moved;                      // from the value before
    } cases[] = {
        {{}, "5", half},               // down half a page
        {{}, "5", half},
        {{"shift"}, "4", -1},          // Shift: one entry
        {{"ctrl"}, "5", 0},            // Ctrl: the wheel is left alone
        {{"ctrl"}, "4", 0},
        {{}, "4", -half},
    };
    int value = top;
    for (const Case &c : cases) {
        std::vector<std::string> args;
        for (const std::string &k : c.keys) args.insert(args.end(), {"keydown", k});
        args.insert(args.end(), {"click", c.button});
        for (const std::string &k : c.keys) args.insert(args.end(), {"keyup", k});
        qdriver::xdotool(args);
        r = qdriver::ask(dir, "report");
        value += c.moved;
        EXPECT_EQ(std::atoi(r["typesBar"].c_str()), value)
            << "button " << c.button << (c.keys.empty() ? "" : " with " + c.keys[0]);
    }

    // A click chooses an entry; the arrow key moves the selection on, and
    // Return chooses that one.
    r = qdriver::ask(dir, "report");
    const int first = std::atoi(r["typesTop"].c_str()) + 1;
    pointOverEntry(r, "types", first);
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["typesSelected"] == std::to_string(first); });
    ASSERT_EQ(r["typesSelected"], std::to_string(first));
    EXPECT_EQ(r["printerType"], r["typesSelectedText"]);
    const std::string clicked = r["printerType"];
    qdriver::keys({"Down"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["typesSelected"] == std::to_string(first + 1); });
    ASSERT_EQ(r["typesSelected"], std::to_string(first + 1));
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["printerType"] != clicked; });
    EXPECT_NE(r["printerType"], clicked);
    EXPECT_EQ(r["printerType"], r["typesSelectedText"]);
    // An entry the program selected without a word, then activated.
    const int next = std::atoi(r["typesSelected"].c_str()) + 1;
    const std::string before = r["printerType"];
    r = qdriver::ask(dir, "activate printTypes " + std::to_string(next));
    EXPECT_EQ(r["typesSelected"], std::to_string(next));
    EXPECT_NE(r["printerType"], before);
    EXPECT_EQ(r["printerType"], r["typesSelectedText"]);

    // A printer's resolution list: the same with the horizontal resolutions.
    r = qdriver::waitFor(dir, [](Report &x) { return x["dpiX"] != "0 0 0 0"; }, "listedPrinter");
    ASSERT_NE(r["dpiX"], "0 0 0 0");
    ASSERT_GE(std::atoi(r["dpiXItems"].c_str()), 3);
    const int shownX = std::atoi(r["dpiXTop"].c_str()) + 1;
    pointOverEntry(r, "dpiX", shownX);
    qdriver::xdotool({"click", "1"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["dpiXSelected"] == std::to_string(shownX); });
    const std::string dpiBefore = r["dpiXValue"];
    EXPECT_EQ(std::to_string(std::atoi(dpiBefore.c_str()) / 1000), r["dpiXSelectedText"]);
    qdriver::keys({"Down"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["dpiXSelected"] == std::to_string(shownX + 1); });
    qdriver::keys({"Return"});
    r = qdriver::waitFor(dir, [&](Report &x) { return x["dpiXValue"] != dpiBefore; });
    EXPECT_EQ(std::to_string(std::atoi(r["dpiXValue"].c_str()) / 1000), r["dpiXSelectedText"]);
    {
        const std::string was = r["dpiXValue"];
        r = qdriver::ask(dir, "activate printDpiXList " + std::to_string(shownX));
        EXPECT_NE(r["dpiXValue"], was);
        EXPECT_EQ(std::to_string(std::atoi(r["dpiXValue"].c_str()) / 1000), r["dpiXSelectedText"]);
    }

    // The large-band switch.
    EXPECT_EQ(r["bigBands"], "0");
    for (const char *want : {"1", "0"}) {
        qdriver::clickOn(r["printBigBands"]);
        r = qdriver::waitFor(dir, [&](Report &x) { return x["bigBands"] == want; });
        EXPECT_EQ(r["bigBands"], want);
    }
    qdriver::screenshot("mantel_print_lists.png");

    // The preview: the wheel over the page scrolls it by half a page, not
    // with Ctrl.
    qdriver::clickOn(r["printPreviewButton"]);
    r = qdriver::waitFor(dir, [](Report &x) { return x["previewArea"] != "0 0 0 0" && x["previewBar"] != "-1"; });
    ASSERT_NE(r["previewArea"], "0 0 0 0");
    std::this_thread::sleep_for(300ms);
    r = qdriver::ask(dir, "report");
    const int previewHalf = std::atoi(r["previewPage"].c_str()) / 2;
    ASSERT_GT(previewHalf, 0);
    const int previewTop = std::atoi(r["previewBar"].c_str());
    {
        // Over the page: the middle of its visible part.
        const qdriver::Box area = qdriver::box(r["previewArea"]), window = qdriver::box(r["previewWindow"]);
        qdriver::xdotool({"mousemove", "--sync", std::to_string(area.x + area.w / 2),
                          std::to_string(window.y + std::min(window.h, area.h) / 2)});
    }
    qdriver::xdotool({"click", "5"});
    r = qdriver::waitFor(dir, [&](Report &x) { return std::atoi(x["previewBar"].c_str()) != previewTop; });
    const int previewDown = std::min(previewTop + previewHalf, std::atoi(r["previewEnd"].c_str()));
    EXPECT_GT(previewDown, previewTop);
    EXPECT_EQ(std::atoi(r["previewBar"].c_str()), previewDown);
    qdriver::xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    r = qdriver::ask(dir, "report");
    EXPECT_EQ(std::atoi(r["previewBar"].c_str()), previewDown);

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text = qtest::readText(home.file("out"));
    EXPECT_EQ(text.find("uninitialised widget"), std::string::npos) << text;
}

}  // namespace print_walk
