// The weave browser in the running quillo: PATH_WEAVES= names a folder of
// the test with three weaves and a sub-folder; Alt+b shows the browser with
// each weave as its picture, the keys move the magenta mark, Return loads
// the weave into the editor (F2 shows it), Return on the folder cell enters
// it and Back returns, and resting over a picture shows its tooltip.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "browse/weave_browse.h"
#include "browse/weave_browse_tools.h"
#include "jacquard/loom_weaves.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/shell_services.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

void browseWCB(Widget w, XtPointer client, XtPointer call);
void relayoutFabricWindow(int yarnFlag);

namespace {

std::string workDir;
int reportCount = 0;

struct WeaveSpec {
    const char *name;
    int ends, picks;
    uint32_t seed;
};
const WeaveSpec kWeaves[] = {{"alpha.wv", 8, 6, 21}, {"beta.wv", 12, 4, 22}, {"gamma.wv", 6, 10, 23}};

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

unsigned long pixelAt(XImage *img, int x, int y) {
    if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height) return ~0ul;
    return XGetPixel(img, x, y) & 0xffffff;
}

// Each visible item cell against its weave's bits: the first repeat sampled at one
// pixel per thread cell (red where the end is raised, light grey where not).
// The number of thread cells that differ, summed over the visible items.
int pictureMismatches(XImage *img) {
    const WeaveBrowseState &b = weaveBrowse;
    const int s = weaveBrowsePictureSize(), cs = weaveBrowseCellSize();
    int bad = 0;
    for (int cell = b.folderCount; cell < b.cells; ++cell) {
        const int item = weaveBrowseItemAt(cell);
        const BitMatrix &m = b.items[item].matrix;
        const int row = cell / b.columns - b.firstRow;
        if (row < 0 || row >= b.visibleRows) continue;  // scrolled out of view
        const int x0 = (cell % b.columns) * s, y0 = row * s;
        for (int p = 0; p < m.height; ++p)
            for (int e = 0; e < m.width; ++e) {
                const unsigned long want = getMatrixBit(&m, e, p) ? 0xff0000 : 0xe6e6e6;
                if (pixelAt(img, x0 + 1 + e * cs, y0 + s - 2 - p * cs) != want) ++bad;
            }
    }
    return bad;
}

void writeReport() {
    std::ostringstream out;
    const WeaveBrowseState &b = weaveBrowse;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(slot(86)) << "\n";
    out << "back " << geometryOf(named("*weaveBack")) << "\n";
    out << "status " << geometryOf(named("*statusLabel")) << "\n";
    out << "browseMenu " << geometryOf(named("*browseCascade")) << "\n";
    out << "weavesEntry " << geometryOf(named("*browseWeavesItem")) << "\n";
    out << "mapped " << windowMapped[11] << "\n";
    Widget bar = named("*weaveGridBar");
    out << "scrollbar " << (bar && XtIsManaged(bar) && isWidgetViewable(bar)) << "\n";
    out << "firstrow " << b.firstRow << "\n";
    out << "gridclass " << (slot(86) && XmIsDrawingArea(slot(86))) << "\n";
    out << "busy " << b.busy << "\n";
    out << "mode " << int(b.mode) << "\n";
    out << "folder " << b.folder << "\n";
    out << "items " << b.itemCount << "\n";
    out << "beeps " << beepCount << "\n";
    out << "resaving " << weaveResave.running << "\n";
    out << "folders " << b.folderCount << "\n";
    {
        int dropItems = -1;
        if (Widget d = named("*weaveFolder")) XtVaGetValues(d, XmNitemCount, &dropItems, nullptr);
        out << "dropitems " << dropItems << "\n";
    }
    out << "cells " << b.cells << "\n";
    out << "columns " << b.columns << "\n";
    out << "position " << b.position << "\n";
    const int item = weaveBrowseItemAt(b.position);
    out << "current " << (item >= 0 ? b.items[item].name : "-") << "\n";
    std::string title;
    if (Widget g = slot(86)) {
        Widget shell = g;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        char *t = nullptr;
        if (shell) XtVaGetValues(shell, XmNtitle, &t, nullptr);
        if (t) title = t;
    }
    out << "title " << title << "\n";
    // The editor's weave.
    const BitMatrix &w = weaveState.weave;
    out << "editor " << w.width << "x" << w.height << "\n";
    out << "editorbits ";
    for (int p = 0; p < w.height && w.bits; ++p)
        for (int e = 0; e < w.width; ++e) out << getMatrixBit(&w, e, p);
    out << "\n";
    out << "editorwindow " << isWidgetViewable(slot(156)) << "\n";
    out << "editorarea " << geometryOf(slot(156)) << "\n";
    out << "smallline " << (smallXftFont ? smallXftFont->ascent + smallXftFont->descent : 0) << "\n";
    out << "tip " << (tipShell && XtIsRealized(tipShell) && isWidgetViewable(tipShell)) << "\n";
    out << "tiptext " << qdriver::textLineOf(tipLabel, XmNlabelString) << "\n";
    // Pixels of the grid: the pictures and the mark.
    if (Widget g = slot(86); g && XtIsRealized(g) && windowMapped[11] && !b.busy && b.cells > 0) {
        Dimension gw = 0, gh = 0;
        XtVaGetValues(g, XmNwidth, &gw, XmNheight, &gh, nullptr);
        XImage *img = XGetImage(XtDisplay(g), XtWindow(g), 0, 0, gw, gh, AllPlanes, ZPixmap);
        if (img) {
            out << "mismatch " << pictureMismatches(img) << "\n";
            const int s = weaveBrowsePictureSize();
            const int x = (b.position % b.columns) * s, y = (b.position / b.columns - b.firstRow) * s;
            // The mark's inner rectangle at the top edge of the current cell.
            out << "mark " << std::hex << pixelAt(img, x + s / 2, y) << std::dec << "\n";
            // Pixels of the second cell that differ from the grid's background.
            Pixel background = 0;
            XtVaGetValues(g, XmNbackground, &background, nullptr);
            int drawn = 0;
            for (int py = 1; py < s - 1; ++py)
                for (int px = s + 1; px < 2 * s - 1; ++px) drawn += pixelAt(img, px, py) != (background & 0xffffff);
            out << "celldrawn " << drawn << "\n";
            // The caption's first line box of each cell (white, yellow when
            // selected), and the height of the current picture's yellow
            // boxes down their left edge.
            out << "captions";
            for (int cell = 0; cell < b.cells; ++cell)
                out << " " << std::hex
                    << pixelAt(img, (cell % b.columns) * s + 1, (cell / b.columns - b.firstRow) * s + 2) << std::dec;
            out << "\n";
            int run = 0;
            while (y + 1 + run < int(gh) && pixelAt(img, x + 1, y + 1 + run) == 0xffff00) ++run;
            out << "captionrun " << run << "\n";
            XDestroyImage(img);
        }
    }
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    // "activate NAME": the activate callbacks of a menu item (an option
    // menu's pulldown does not open reliably under xdotool).
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("activate ", 0) == 0)
            if (Widget w = named(command.substr(9).c_str())) XtCallCallbacks(w, XmNactivateCallback, nullptr);
        // "browse N": the browser's callback as other windows call it.
        // "clearredisplay": the grid wiped without an expose, then the fabric
        // view's redisplay.
        if (command == "clearredisplay") {
            if (Widget g = slot(86); g && XtIsRealized(g)) {
                XClearArea(XtDisplay(g), XtWindow(g), 0, 0, 0, 0, False);
                XSync(XtDisplay(g), False);
            }
            relayoutFabricWindow(0);
        }
        // "olddrop": two items left in the folder drop-down from an earlier fill.
        if (command == "olddrop")
            if (Widget d = named("*weaveFolder")) {
                XmString items[2] = {XmStringCreateLocalized(const_cast<char *>("/a")),
                                     XmStringCreateLocalized(const_cast<char *>("/b"))};
                XtVaSetValues(d, XmNitems, items, XmNitemCount, 2, nullptr);
                for (XmString x : items) XmStringFree(x);
            }
        // "field NAME TEXT": the text of a dialog's field, as typed.
        if (command.rfind("field ", 0) == 0) {
            const size_t space = command.find(' ', 6);
            if (Widget f = named(command.substr(6, space - 6).c_str()); f && space != std::string::npos)
                XmTextFieldSetString(f, const_cast<char *>(command.substr(space + 1).c_str()));
        }
        // The jacquard colour panel's open: the mode, then the window raised.
        if (command.rfind("browse ", 0) == 0) {
            browseWCB(slot(0), const_cast<char *>(command.substr(7).c_str()), nullptr);
            raiseShellCB(slot(0), const_cast<char *>("11"), nullptr);
        }
        writeReport();
    });
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}

void moveInto(const std::string &geometry, int dx, int dy) {
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    xdotool({"mousemove", "--sync", std::to_string(x + dx), std::to_string(y + dy)});
}

class WeaveBrowseGui : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        weaves = home.file("weaves");
        ASSERT_EQ(qtest::run({"mkdir", "-p", weaves + "/sub"}), 0);
        using weavegen::line;
        for (const WeaveSpec &w : kWeaves) {
            rows.push_back(weavegen::randomRows(w.ends, w.picks, w.seed));
            qtest::writeFile(weaves + "/" + w.name,
                             line("BINDING") + line("DIM=", std::to_string(w.ends) + " " + std::to_string(w.picks)) +
                                 line("BATMAP=") + weavegen::weaveBytes(rows.back(), w.ends) + line("END"));
        }
        qtest::writeFile(weaves + "/sub/inner.wv", line("BINDING") + line("DIM=", "4 4") + line("BATMAP=") +
                                                      weavegen::weaveBytes(weavegen::randomRows(4, 4, 5), 4) +
                                                      line("END"));
        qtest::writeFile(home.file(".velmor"), "#PATH_WEAVES=" + weaves + "\n" + extraSettings() + "#END\n");
        Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override { qdriver::stopQuillo(pid); }
    virtual std::string extraSettings() const { return ""; }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string weaves;
    std::vector<weavegen::Rows> rows;
    pid_t pid = -1;
};

}  // namespace

TEST_F(WeaveBrowseGui, BrowseMoveOpenEnterAndTooltip) {
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(out.find("uninitialised widget 87\n"), std::string::npos);
    EXPECT_EQ(out.find("uninitialised widget 86\n"), std::string::npos);

    Report r = ask();
    EXPECT_EQ(r["gridclass"], "1");
    moveInto(r["main"], 40, 40);
    keys({"alt+b"});
    auto ready = [](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["cells"] == "4"; };
    r = waitFor(ready);
    ASSERT_EQ(r["mapped"], "1");
    ASSERT_EQ(r["folder"], weaves);
    EXPECT_EQ(r["items"], "3");
    EXPECT_EQ(r["folders"], "1");
    EXPECT_NE(r["title"].find(" 3"), std::string::npos) << r["title"];
    std::this_thread::sleep_for(400ms);
    r = ask();
    qdriver::screenshot("quillo_weave_browser.png");
    EXPECT_EQ(r["mismatch"], "0");

    // The keys go to the grid under the pointer.
    moveInto(r["grid"], 5, 5);
    keys({"Home"});
    r = waitFor([](Report &x) { return x["position"] == "0"; });
    EXPECT_EQ(r["mark"], "ff00ff");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["position"] == "1"; });
    EXPECT_EQ(r["current"], "alpha.wv");
    EXPECT_EQ(r["mark"], "ff00ff");
    EXPECT_EQ(r["captions"], "ffffff ffff00 ffffff ffffff");
    // The mark moves on: the picture it leaves is drawn unselected.
    keys({"Right"});
    r = waitFor([](Report &x) { return x["position"] == "2"; });
    EXPECT_EQ(r["current"], "beta.wv");
    EXPECT_EQ(r["captions"], "ffffff ffffff ffff00 ffffff");
    keys({"End"});
    r = waitFor([](Report &x) { return x["position"] == "3"; });
    EXPECT_EQ(r["current"], "gamma.wv");
    EXPECT_EQ(r["mark"], "ff00ff");

    // Return loads gamma into the editor.
    keys({"Return"});
    r = waitFor([](Report &x) { return x["editor"] == "6x10"; });
    ASSERT_EQ(r["editor"], "6x10");
    std::string want;
    for (int p = 0; p < 10; ++p)
        for (int e = 0; e < 6; ++e) want += rows[2][size_t(p)][size_t(e)];
    EXPECT_EQ(r["editorbits"], want);
    // Return on the folder cell enters it; Back returns.
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == weaves + "/sub" && x["busy"] == "0"; });
    ASSERT_EQ(r["folder"], weaves + "/sub");
    EXPECT_EQ(r["items"], "1");
    clickOn(r["back"]);
    r = waitFor([&](Report &x) { return x["folder"] == weaves && x["busy"] == "0" && x["cells"] == "4"; });
    EXPECT_EQ(r["folder"], weaves);

    // Resting over beta's picture shows its tooltip.
    r = ask();
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    const int s = 120;  // 60 threads at cell size 2
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * s + s / 2), std::to_string(gy + s / 2)});
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * s + s / 2 + 3), std::to_string(gy + s / 2 + 2)});
    r = waitFor([](Report &x) { return x["tip"] == "1"; });
    EXPECT_EQ(r["tip"], "1");
    EXPECT_NE(r["tiptext"].find("beta.wv|12x4"), std::string::npos) << r["tiptext"];
    qdriver::screenshot("quillo_weave_browser_tip.png");

    // Dragging beta: resting over the folder cell, the tooltip names the
    // dragged weave; released over a picture, nothing moves.
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", "--sync", std::to_string(gx + s / 2), std::to_string(gy + s / 2)});
    xdotool({"mousemove", "--sync", std::to_string(gx + s / 2 + 3), std::to_string(gy + s / 2 + 2)});
    r = waitFor([](Report &x) { return x["tip"] == "1" && x["tiptext"].rfind("Drag to move", 0) == 0; });
    EXPECT_EQ(r["tiptext"], "Drag to move|beta.wv");
    qdriver::screenshot("quillo_weave_browser_drag_tip.png");
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * s + s / 2), std::to_string(gy + s / 2)});
    xdotool({"mouseup", "1"});
    r = waitFor([](Report &x) { return x["busy"] == "0" && x["cells"] == "4"; });
    EXPECT_EQ(r["items"], "3");
    EXPECT_TRUE((access((weaves + "/beta.wv").c_str(), F_OK) == 0));

    // Button 3 over alpha shows the shifts of the current weave, beta: the
    // cell under the pointer does not become current.
    ASSERT_EQ(r["current"], "beta.wv");
    xdotool({"mousemove", "--sync", std::to_string(gx + s + s / 2), std::to_string(gy + s / 2)});
    xdotool({"click", "3"});
    std::this_thread::sleep_for(500ms);
    r = ask();
    EXPECT_EQ(r["position"], "2");
    EXPECT_EQ(r["current"], "beta.wv");
    qdriver::screenshot("quillo_weave_browser_shifts_of_current.png");
    keys({"Escape"});
    std::this_thread::sleep_for(300ms);

    // F2 from the browser shows the editor with that weave.
    moveInto(r["grid"], 5, 5);
    keys({"F2"});
    r = waitFor([](Report &x) { return x["editorwindow"] == "1"; });
    EXPECT_EQ(r["editorwindow"], "1");
    qdriver::screenshot("quillo_weave_browser_loaded.png");

    // Opened to pick a jacquard colour's weave, Alt+b keeps that mode; the
    // normal mode comes back with the Browse menu's open.
    r = ask("browse 70");
    EXPECT_NE(r["title"].find("Load Jacquard design; Found"), std::string::npos) << r["title"];
    // Into the sub-folder first, so that Alt+b's return to the weave folder shows.
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == weaves + "/sub" && x["busy"] == "0"; });
    ASSERT_EQ(r["folder"], weaves + "/sub");
    // Alt+b in the weave editor, below the browser.
    int ex = 0, ey = 0, ew = 0, eh = 0;
    std::istringstream(r["editorarea"]) >> ex >> ey >> ew >> eh;
    moveInto(r["editorarea"], ew / 2, eh - 40);
    keys({"alt+b"});
    r = waitFor([&](Report &x) { return x["folder"] == weaves && x["busy"] == "0" && x["cells"] == "4"; });
    ASSERT_EQ(r["folder"], weaves);
    EXPECT_NE(r["title"].find("Load Jacquard design; Found 3"), std::string::npos) << r["title"];
    r = ask("browse 0");
    r = waitFor([](Report &x) { return x["busy"] == "0" && x["cells"] == "4"; });
    EXPECT_EQ(r["title"].rfind("Load; Found 3", 0), 0u) << r["title"];

    // In a folder of one weave the slideshow keys do nothing, without the
    // bell; in a folder with no weave, nor does Alt+S (the key after each
    // shows that they were taken).
    ASSERT_EQ(qtest::run({"mkdir", weaves + "/sub/deeper"}), 0);
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == weaves + "/sub" && x["busy"] == "0" && x["cells"] == "2"; });
    ASSERT_EQ(r["folder"], weaves + "/sub");
    const std::string beeps = r["beeps"];
    keys({"equal", "question", "End"});
    r = waitFor([](Report &x) { return x["position"] == "1"; });
    EXPECT_EQ(r["position"], "1");
    EXPECT_EQ(r["beeps"], beeps);
    EXPECT_EQ(r["current"], "inner.wv");
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == weaves + "/sub/deeper" && x["busy"] == "0"; });
    ASSERT_EQ(r["cells"], "0");
    keys({"alt+s"});
    clickOn(r["back"]);
    r = waitFor([&](Report &x) { return x["folder"] == weaves + "/sub" && x["busy"] == "0"; });
    EXPECT_EQ(r["beeps"], beeps);
    EXPECT_EQ(r["resaving"], "0");
}

TEST_F(WeaveBrowseGui, BrowseMenuOpensTheWeaveBrowser) {
    Report r = ask();
    clickOn(r["browseMenu"]);
    r = waitFor([](Report &x) { return x["weavesEntry"] != "0 0 0 0"; });
    clickOn(r["weavesEntry"]);
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["cells"] == "4"; });
    EXPECT_EQ(r["mapped"], "1");
    EXPECT_EQ(r["folder"], weaves);
    EXPECT_EQ(r["mismatch"], "0");
    EXPECT_EQ(r["scrollbar"], "0");
    // The folder shown chosen again in the drop-down is read again; with no
    // recent folders the drop-down keeps no earlier items.
    ASSERT_EQ(r["items"], "3");
    ASSERT_TRUE(qtest::writeFile(weaves + "/extra.wv", qtest::readFile(weaves + "/sub/inner.wv")));
    ask("browse 56");
    r = waitFor([](Report &x) { return x["busy"] == "0" && x["items"] == "4"; });
    EXPECT_EQ(r["items"], "4");
    ask("olddrop");
    r = ask("browse 66");
    EXPECT_EQ(r["dropitems"], "0");

    // With thread colours on, the fabric view's redisplay redraws the browser;
    // with them off it leaves the browser alone.
    r = ask("browse 5");
    EXPECT_GT(std::atoi(r["celldrawn"].c_str()), 100);
    r = ask("clearredisplay");
    EXPECT_GT(std::atoi(r["celldrawn"].c_str()), 100);
    ask("browse 5");
    r = ask("clearredisplay");
    EXPECT_EQ(r["celldrawn"], "0");
    ask("browse 1");

    // 200 threads a picture: one row of 400-pixel pictures fits, the scroll
    // bar shows, End scrolls to the last row.
    ask("activate *weaveThreads200");
    r = waitFor([](Report &x) { return x["scrollbar"] == "1"; });
    EXPECT_EQ(r["scrollbar"], "1");
    const int columns = std::atoi(r["columns"].c_str());
    ASSERT_GE(columns, 1);
    ASSERT_LT(columns, 4);
    moveInto(r["grid"], 5, 5);
    keys({"End"});
    r = waitFor([](Report &x) { return x["position"] == "3"; });
    EXPECT_EQ(r["firstrow"], std::to_string(3 / columns));
    EXPECT_EQ(r["mark"], "ff00ff");
    EXPECT_EQ(r["mismatch"], "0");
    qdriver::screenshot("quillo_weave_browser_scrolled.png");
}

// A rename opens the browser again in its normal mode, with the renamed
// weave current.
TEST_F(WeaveBrowseGui, RenameReopensInNormalModeWithTheNewNameCurrent) {
    Report r = ask();
    moveInto(r["main"], 40, 40);
    keys({"alt+b"});
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["cells"] == "4"; });
    ASSERT_EQ(r["cells"], "4");
    const std::string normal = r["mode"];
    r = ask("browse 70");
    ASSERT_NE(r["mode"], normal);
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Right"});
    r = waitFor([](Report &x) { return x["current"] == "alpha.wv"; });
    ASSERT_EQ(r["current"], "alpha.wv");
    ask("browse 46");
    ask("field *weaveRenameField zeta.wv");
    ask("browse 24");
    r = waitFor([](Report &x) { return x["busy"] == "0" && x["current"] == "zeta.wv"; });
    EXPECT_EQ(r["current"], "zeta.wv");
    EXPECT_EQ(r["position"], "3");  // sorted by name, after gamma
    EXPECT_EQ(r["mode"], normal);
    EXPECT_EQ(r["title"].rfind("Load; Found 3", 0), 0u) << r["title"];
    EXPECT_TRUE((access((weaves + "/zeta.wv").c_str(), F_OK) == 0));
    EXPECT_FALSE((access((weaves + "/alpha.wv").c_str(), F_OK) == 0));

    // Over an existing name: asked first, then the item of the answer.
    ask("browse 46");
    ask("field *weaveRenameField beta.wv");
    ask("browse 24");
    ask("browse 25");
    r = waitFor([](Report &x) { return x["busy"] == "0" && x["items"] == "2" && x["current"] == "beta.wv"; });
    EXPECT_EQ(r["current"], "beta.wv");
    EXPECT_EQ(r["mode"], normal);
    EXPECT_FALSE((access((weaves + "/zeta.wv").c_str(), F_OK) == 0));
}

// The captions are written in the browser font, the program's small font:
// a large small-font setting gives two caption lines of its height.
class WeaveBrowseLargeFontGui : public WeaveBrowseGui {
protected:
    std::string extraSettings() const override { return "#FONT_SMALL_PT=200\n"; }
};

TEST_F(WeaveBrowseLargeFontGui, CaptionsAreWrittenInTheBrowserFont) {
    Report r = ask();
    moveInto(r["main"], 40, 40);
    keys({"alt+b"});
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["cells"] == "4"; });
    ASSERT_EQ(r["cells"], "4");
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Right"});
    r = waitFor([](Report &x) { return x["position"] == "1"; });
    const int line = std::atoi(r["smallline"].c_str());
    ASSERT_GT(line, 18);  // sans-8 is half of that
    EXPECT_EQ(r["captionrun"], std::to_string(2 * line));
    qdriver::screenshot("quillo_weave_browser_large_captions.png");
}
