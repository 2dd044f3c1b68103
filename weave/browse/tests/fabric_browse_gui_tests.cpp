// The fabric browser in the running quillo, started on a TECH fabric in a
// folder of the test that holds three TECH fabrics and a subfolder: the key b
// and Browse > Fabrics... show the browser on that folder with a folder cell
// first and each fabric's icon as the icon cache holds it, the keys move the
// yellow current cell, Return on a fabric hands it to the load (the debug
// line), Return on the folder cell enters it and Back returns, and resting
// over a cell shows its tooltip.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Intrinsic.h>
#include <X11/Xutil.h>
#include <Xm/MessageB.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "fabric/window_titles.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/shell_services.h"

Widget getFabricBrowserGridShell();

using namespace std::chrono_literals;

extern uint8_t fabricModified;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

bool pathExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

unsigned long pixelAt(XImage *img, int x, int y) {
    if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height) return ~0ul;
    return XGetPixel(img, x, y) & 0xffffff;
}

// The icon an item's cache entry holds (the item itself while the cache is
// off, as it is for root): palette index rows and the palette.
bool iconOf(int item, std::vector<uint8_t> *pixels, std::vector<uint8_t> *palette, int *w, int *h) {
    FabricBrowseItem entry{};
    const FabricBrowseItem *from = &fabricItems[item];
    std::vector<uint8_t> bytes;
    if (const char *cache = getFabricIconCacheState()) {
        const std::string path = fabricItemPath(item);
        char name[40];
        fabricIconEntryName(path.c_str(), path.size(), name);
        std::ifstream in(std::string(cache) + "/" + name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (parseFabricIconCacheEntry(bytes.data(), bytes.size(), &entry) != 1) return false;
        from = &entry;
    }
    bool ok = from->icon && from->iconFormat == 1;
    if (ok) {
        *w = from->iconWidth;
        *h = from->iconHeight;
        pixels->assign(size_t(*w) * size_t(*h), 0);
        uLongf n = pixels->size();
        ok = uncompress(pixels->data(), &n, from->icon, from->iconSize) == Z_OK && n == pixels->size();
        palette->assign(from->palette, from->palette + from->paletteCount * 3);
    }
    if (from == &entry) freeFabricBrowseItem(&entry);
    return ok;
}

// Each visible fabric cell against its icon: the pixels that differ, summed;
// -1 when an icon is missing.
int iconMismatches(XImage *img, int *checked) {
    const FabricBrowseState &b = fabricBrowse;
    int bad = 0;
    for (int p = fabricFolderCount; p < fabricBrowseEntryCount(); ++p) {
        const int row = p / b.columns - b.topRow;
        if (row < 0 || row >= b.rows) continue;
        const int item = fabricItemAtPosition(p);
        std::vector<uint8_t> pixels, palette;
        int w = 0, h = 0;
        if (item < 0 || !iconOf(item, &pixels, &palette, &w, &h)) return -1;
        const int edge = b.cellWidth - 2;
        const int x0 = (p % b.columns) * b.cellWidth + 1 + (edge - w) / 2, y0 = row * b.cellHeight + 1 + (edge - h) / 2;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const uint8_t i = pixels[size_t(r) * size_t(w) + size_t(c)];
                const unsigned long want = (unsigned long)palette[i * 3] << 16 | palette[i * 3 + 1] << 8 | palette[i * 3 + 2];
                if (pixelAt(img, x0 + c, y0 + r) != want) ++bad;
            }
        ++*checked;
    }
    return bad;
}

void writeReport() {
    std::ostringstream out;
    const FabricBrowseState &b = fabricBrowse;
    Widget area = getFabricBrowserGridShell();
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(area) << "\n";
    out << "back " << geometryOf(named("*fabricBack")) << "\n";
    out << "densityToggle " << geometryOf(named("*fabricDensities")) << "\n";
    out << "dateToggle " << geometryOf(named("*fabricDates")) << "\n";
    out << "browseMenu " << geometryOf(named("*browseCascade")) << "\n";
    out << "fabricsEntry " << geometryOf(named("*browseFabricsItem")) << "\n";
    out << "mapped " << windowMapped[17] << "\n";
    out << "iconCache " << (getFabricIconCacheState() != nullptr) << "\n";
    out << "busy " << b.busy << "\n";
    out << "folder " << fabricBrowseFolder << "\n";
    out << "items " << fabricItemCount << "\n";
    out << "folders " << fabricFolderCount << "\n";
    out << "entries " << fabricBrowseEntryCount() << "\n";
    out << "columns " << b.columns << "\n";
    out << "cell " << b.cellWidth << "x" << b.cellHeight << "\n";
    out << "position " << fabricBrowseCurrentPosition << "\n";
    out << "topRow " << b.topRow << "\n";
    {
        // The grid's vertical scroll bar, the filter toggle and the widget
        // with the browser's keys.
        Widget scrolled = area ? XtParent(area) : nullptr;
        while (scrolled && !XmIsScrolledWindow(scrolled)) scrolled = XtParent(scrolled);
        Widget bar = nullptr;
        if (scrolled) XtVaGetValues(scrolled, XmNverticalScrollBar, &bar, nullptr);
        out << "scrollBar " << geometryOf(bar && XtIsManaged(bar) ? bar : nullptr) << "\n";
        out << "filterToggle " << geometryOf(named("*fabricFilter")) << "\n";
        out << "filter " << b.filterActive << " " << fabricShownCount << "\n";
        Widget focus = area ? XmGetFocusWidget(area) : nullptr;
        out << "focus " << (focus ? XtName(focus) : "-") << "\n";
    }
    out << "current " << fabricNameAtPosition(fabricBrowseCurrentPosition) << "\n";
    out << "include " << geometryOf(named("*fabricInclude")) << "\n";
    out << "beeps " << beepCount << "\n";
    out << "slideshow " << fabricBrowse.slideshow << "\n";
    out << "subPaths " << geometryOf(named("*fabricSubPaths")) << "\n";
    {
        Widget e = slot(kSlotErrorDialog);
        std::string text = e && XtIsManaged(e) ? qdriver::textLineOf(e, XmNmessageString) : "";
        for (char &c : text)
            if (c == '\n') c = '|';
        out << "error " << text << "\n";
    }
    out << "second " << fabricNameAtPosition(1) << "\n";
    std::string title;
    if (Widget shell = area) {
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        char *t = nullptr;
        if (shell) XtVaGetValues(shell, XmNtitle, &t, nullptr);
        if (t) title = t;
    }
    out << "title " << title << "\n";
    Widget rename = named("*fabricRenameDialog");
    out << "rename " << (rename && XtIsManaged(rename) && isWidgetViewable(rename)) << "\n";
    out << "renameField " << geometryOf(named("*fabricRenameField")) << "\n";
    out << "renameOk " << geometryOf(named("*fabricRenameOk")) << "\n";
    out << "renameLabel " << widgetLabelText(named("*fabricRenameLabel")) << "\n";
    Widget question = slot(kSlotQuestionDialog);
    out << "question " << (question && XtIsManaged(question) && isWidgetViewable(question)) << "\n";
    out << "questionOk " << geometryOf(question ? XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    out << "fabricPath " << windowTitleState.fabricPath << "\n";
    out << "modified " << int(fabricModified) << "\n";
    out << "tip " << (tipShell && XtIsRealized(tipShell) && isWidgetViewable(tipShell)) << "\n";
    out << "tiptext " << qdriver::textLineOf(tipLabel, XmNlabelString) << "\n";
    if (area && XtIsRealized(area) && windowMapped[17] && !b.busy && fabricBrowseEntryCount() > 0) {
        Dimension gw = 0, gh = 0;
        XtVaGetValues(area, XmNwidth, &gw, XmNheight, &gh, nullptr);
        XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, gw, gh, AllPlanes, ZPixmap);
        if (img) {
            int checked = 0;
            out << "mismatch " << iconMismatches(img, &checked) << "\n";
            out << "checked " << checked << "\n";
            // The current cell: its caption band (fabrics) or its frame.
            const int p = fabricBrowseCurrentPosition;
            const int x = (p % b.columns) * b.cellWidth, y = (p / b.columns - b.topRow) * b.cellHeight;
            out << "band " << std::hex << pixelAt(img, x + b.cellWidth - 4, y + b.cellHeight - 4) << "\n";
            out << "frame " << pixelAt(img, x + b.cellWidth / 2, y) << std::dec << "\n";
            // Rows of the current cell's band where the caption's white
            // strip lies under the text and the band's yellow beside it.
            int strips = 0;
            for (int yy = y; yy < y + b.cellHeight && yy < int(gh); ++yy)
                strips += pixelAt(img, x + 1, yy) == 0xffffff && pixelAt(img, x + b.cellWidth - 4, yy) == 0xffff00;
            out << "strips " << strips << "\n";
            // Each pixel row of the cell of inner.tech (when shown) as the
            // sum of its pixels.
            std::string rows;
            for (int q = 0; q < fabricBrowseEntryCount(); ++q) {
                const char *name = fabricNameAtPosition(q);
                if (!name || std::strcmp(name, "inner.tech") != 0) continue;
                const int cx = (q % b.columns) * b.cellWidth, cy = (q / b.columns - b.topRow) * b.cellHeight;
                for (int yy = cy; yy < cy + b.cellHeight; ++yy) {
                    unsigned long sum = 0;
                    for (int xx = cx; xx < cx + b.cellWidth; ++xx) sum += pixelAt(img, xx, yy) * unsigned(xx - cx + 1);
                    rows += std::to_string(sum) + ",";
                }
            }
            out << "innerRows " << rows << "\n";
            out << "cellHeight " << b.cellHeight << "\n";
            XDestroyImage(img);
        }
    }
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("activate ", 0) == 0)
            if (Widget w = named(command.substr(9).c_str())) XtCallCallbacks(w, XmNactivateCallback, nullptr);
        // "browsetitle TEXT": a browse purpose names the window.
        if (command.rfind("browsetitle ", 0) == 0) setFabricBrowseFilter(command.c_str() + 12);
        // "settext NAME VALUE" types a field's text.
        if (command.rfind("settext ", 0) == 0) {
            const size_t space = command.find(' ', 8);
            if (Widget w = named(command.substr(8, space - 8).c_str()))
                XmTextFieldSetString(w, const_cast<char *>(space == std::string::npos ? "" : command.c_str() + space + 1));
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

// A TECH fabric of the given weave, made from a small fabric file.
void writeTech(const qtest::TempDir &home, const std::string &to, const weavegen::Rows &rows) {
    qtest::writeFile(home.file("src.fab"), weavegen::smallFabricFile(rows, int(rows[0].size())));
    std::string out;
    ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qfabric", "fabric", home.file("src.fab"), "--save", "28", to}, &out), 0)
        << out;
}

class FabricBrowseGui : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        fabrics = home.file("fabrics");
        ASSERT_EQ(qtest::run({"mkdir", "-p", fabrics + "/sub"}), 0);
        writeTech(home, fabrics + "/alpha.tech", {"1100", "0110", "0011", "1001"});
        writeTech(home, fabrics + "/beta.tech", {"10", "01"});
        writeTech(home, fabrics + "/gamma.tech", {"111000", "011100", "001110", "000111", "100011", "110001"});
        writeTech(home, fabrics + "/sub/inner.tech", {"10", "01"});
        qtest::writeFile(home.file(".velmor"), "#DEBUG_BROWSE=1\n#END\n");
        Report r = qdriver::startQuillo(home, workDir, fabrics + "/beta.tech", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void TearDown() override { qdriver::stopQuillo(pid); }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string fabrics;
    pid_t pid = -1;
};

auto ready = [](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["entries"] == "4" && !x["mismatch"].empty(); };

}  // namespace

TEST_F(FabricBrowseGui, KeyBShowsTheFolderMovesOpensEntersAndShowsTooltips) {
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    Report r = ask();
    EXPECT_EQ(r["modified"], "0") << "at start";
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor(ready);
    ASSERT_EQ(r["mapped"], "1");
    // Reading the folder's fabrics (their denting and regulator texts) leaves
    // the open fabric unmodified, so a fabric chosen below loads without the
    // question.
    EXPECT_EQ(r["modified"], "0") << "after the browser read the folder";
    EXPECT_EQ(r["folder"], fabrics);
    EXPECT_EQ(r["items"], "3");
    EXPECT_EQ(r["folders"], "1");
    // The fabric open in the program is current.
    EXPECT_EQ(r["current"], "beta.tech");
    EXPECT_NE(r["title"].find(" 3"), std::string::npos) << r["title"];
    // A purpose's title shows at once.
    r = ask("browsetitle Cards");
    EXPECT_EQ(r["title"].rfind("Cards; ", 0), 0u) << r["title"];
    std::this_thread::sleep_for(400ms);
    r = ask();
    qdriver::screenshot("quillo_fabric_browser.png");
    EXPECT_EQ(r["checked"], "3");
    EXPECT_EQ(r["mismatch"], "0");
    EXPECT_EQ(r["band"], "ffff00");
    // Each caption line lies on a white strip as wide as its text, the
    // current cell's yellow band beside it.
    EXPECT_GT(std::atoi(r["strips"].c_str()), 0);

    // The keys go to the view under the pointer.
    moveInto(r["grid"], 5, 5);
    keys({"Home"});
    r = waitFor([](Report &x) { return x["position"] == "0"; });
    EXPECT_EQ(r["current"], "sub");
    EXPECT_EQ(r["frame"], "ff0000");
    keys({"Right"});
    r = waitFor([](Report &x) { return x["position"] == "1"; });
    EXPECT_EQ(r["band"], "ffff00");
    keys({"End"});
    r = waitFor([](Report &x) { return x["position"] == "3"; });
    EXPECT_EQ(r["current"], "gamma.tech");
    EXPECT_EQ(r["band"], "ffff00");
    EXPECT_EQ(r["mismatch"], "0");
    // Return hands the fabric to the load.
    keys({"Return"});
    const std::string want = "browse fabric load: " + fabrics + "/gamma.tech";
    for (int i = 0; i < 40 && qtest::readText(home.file("out")).find(want) == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(qtest::readText(home.file("out")).find(want), std::string::npos);
    r = waitFor([&](Report &x) { return x["fabricPath"] == fabrics + "/gamma.tech"; });
    EXPECT_EQ(r["fabricPath"], fabrics + "/gamma.tech");

    // Return on the folder cell enters it; Back returns.
    keys({"Home", "Return"});
    r = waitFor([&](Report &x) { return x["folder"] == fabrics + "/sub" && x["busy"] == "0"; });
    ASSERT_EQ(r["folder"], fabrics + "/sub");
    EXPECT_EQ(r["items"], "1");
    // One fabric: the slideshow keys do nothing, without the bell.
    const std::string beeps = r["beeps"];
    keys({"equal", "question"});
    clickOn(r["back"]);
    r = waitFor([&](Report &x) { return x["folder"] == fabrics && ready(x); });
    EXPECT_EQ(r["folder"], fabrics);
    EXPECT_EQ(r["beeps"], beeps);
    EXPECT_EQ(r["slideshow"], "0");

    // Resting over the second cell (a fabric; the order is the scan's) shows
    // its tooltip.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    const int cw = 122;
    xdotool({"mousemove", "--sync", std::to_string(gx + cw + cw / 2), std::to_string(gy + 60)});
    xdotool({"mousemove", "--sync", std::to_string(gx + cw + cw / 2 + 3), std::to_string(gy + 62)});
    r = waitFor([](Report &x) { return x["tip"] == "1"; });
    EXPECT_EQ(r["tip"], "1");
    ASSERT_NE(r["second"].find(".tech"), std::string::npos);
    EXPECT_EQ(r["tiptext"].rfind(r["second"] + "|", 0), 0u) << r["tiptext"];
    qdriver::screenshot("quillo_fabric_browser_tip.png");

    // Sub-folders included: the fabric of the subfolder names its folder on
    // the caption band's last line (the thread line's place); without the
    // sub-folder names only that line's pixel rows change.
    clickOn(r["include"]);
    r = waitFor([](Report &x) { return x["busy"] == "0" && !x["innerRows"].empty() && x["mismatch"] == "0"; });
    ASSERT_FALSE(r["innerRows"].empty());
    const std::string withNames = r["innerRows"];
    qdriver::screenshot("quillo_fabric_browser_subfolder_names.png");
    clickOn(r["subPaths"]);
    r = waitFor([&](Report &x) { return !x["innerRows"].empty() && x["innerRows"] != withNames; });
    auto split = [](const std::string &t) {
        std::vector<std::string> v;
        std::istringstream in(t);
        for (std::string item; std::getline(in, item, ',');) v.push_back(item);
        return v;
    };
    const std::vector<std::string> on = split(withNames), off = split(r["innerRows"]);
    const int height = std::atoi(r["cellHeight"].c_str());
    ASSERT_EQ(int(on.size()), height);
    ASSERT_EQ(off.size(), on.size());
    // Two caption lines: the band's last line is the line height above the
    // cell's last pixel row (its frame).
    const int lh = (height - 122) / 2;
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
        if (on[size_t(y)] != off[size_t(y)]) {
            if (first < 0) first = y;
            last = y;
        }
    EXPECT_GE(first, height - 1 - lh) << first << " " << last << " lh " << lh;
    EXPECT_LT(last, height - 1) << first << " " << last << " lh " << lh;
    EXPECT_GE(last, 0);
}

TEST_F(FabricBrowseGui, BrowseMenuOpensTheFabricBrowser) {
    Report r = ask();
    // The start opens no fabric icon cache.
    EXPECT_EQ(r["iconCache"], "0");
    clickOn(r["browseMenu"]);
    r = waitFor([](Report &x) { return x["fabricsEntry"] != "0 0 0 0"; });
    clickOn(r["fabricsEntry"]);
    r = waitFor(ready);
    EXPECT_EQ(r["mapped"], "1");
    EXPECT_EQ(r["folder"], fabrics);
    EXPECT_EQ(r["mismatch"], "0");
    EXPECT_EQ(r["checked"], "3");

    // Two more caption lines (densities and the date) make the cells higher;
    // the icons stay as they were.
    const std::string before = r["cell"];
    clickOn(r["densityToggle"]);
    clickOn(r["dateToggle"]);
    r = waitFor([&](Report &x) { return x["cell"] != before && ready(x); });
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    char sep;
    std::istringstream(before) >> w0 >> sep >> h0;
    std::istringstream(r["cell"]) >> w1 >> sep >> h1;
    EXPECT_EQ(w1, 122);
    EXPECT_EQ(h1 - 122, 2 * (h0 - 122)) << before << " " << r["cell"];
    EXPECT_EQ(r["mismatch"], "0");
    qdriver::screenshot("quillo_fabric_browser_captions.png");

    // A double click on the third cell opens its fabric.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * w1 + 60), std::to_string(gy + 60), "click", "--repeat",
             "2", "--delay", "80", "1"});
    r = waitFor([](Report &x) { return x["position"] == "2"; });
    const std::string want = "browse fabric load: " + fabrics + "/" + r["current"];
    for (int i = 0; i < 40 && qtest::readText(home.file("out")).find(want) == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(qtest::readText(home.file("out")).find(want), std::string::npos) << want;

    // "=": a slideshow in order from the first entry opens the next fabric
    // after 2 seconds.
    keys({"Home", "equal"});
    r = waitFor([](Report &x) { return x["position"] == "1"; });
    const std::string next = "browse fabric load: " + fabrics + "/" + r["second"];
    for (int i = 0; i < 40 && qtest::readText(home.file("out")).find(next) == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(qtest::readText(home.file("out")).find(next), std::string::npos) << next;
}

// The delete question is modeless: the cursor may move while it is up. Its
// OK removes the fabric it named, not the one current at OK.
TEST_F(FabricBrowseGui, DeleteQuestionRemovesTheFabricItNamed) {
    Report r = ask();
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor(ready);
    ASSERT_EQ(r["mapped"], "1");
    moveInto(r["grid"], 5, 5);
    keys({"End"});
    r = waitFor([](Report &x) { return x["position"] == "3"; });
    ASSERT_EQ(r["current"], "gamma.tech");
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    // Back in the view, a click makes another fabric current.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * 122 + 61), std::to_string(gy + 60)});
    xdotool({"click", "1"});
    r = waitFor([](Report &x) { return x["position"] == "2"; });
    const std::string moved = r["current"];
    ASSERT_NE(moved, "gamma.tech") << r["position"] << " " << r["items"] << " " << r["question"] << " " << r["second"];
    ASSERT_NE(moved.find(".tech"), std::string::npos);
    clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["items"] == "2"; });
    EXPECT_EQ(r["items"], "2");
    EXPECT_FALSE(pathExists(fabrics + "/gamma.tech"));
    EXPECT_TRUE(pathExists(fabrics + "/" + moved));
    EXPECT_TRUE(pathExists(fabrics + "/alpha.tech"));
    EXPECT_TRUE(pathExists(fabrics + "/beta.tech"));
}

// The rename dialog stays up while the cursor moves: its OK renames the
// fabric it was opened for.
TEST_F(FabricBrowseGui, RenameDialogRenamesTheFabricItWasOpenedFor) {
    Report r = ask();
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor(ready);
    ASSERT_EQ(r["mapped"], "1");
    moveInto(r["grid"], 5, 5);
    keys({"End"});
    r = waitFor([](Report &x) { return x["position"] == "3"; });
    ASSERT_EQ(r["current"], "gamma.tech");
    r = ask("activate *fabricMenuRename");
    r = waitFor([](Report &x) { return x["rename"] == "1"; });
    ASSERT_EQ(r["rename"], "1");
    EXPECT_EQ(r["renameLabel"], "Rename: gamma.tech");
    qdriver::screenshot("quillo_fabric_rename.png");
    int gx = 0, gy = 0, gw = 0, gh = 0;
    std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
    xdotool({"mousemove", "--sync", std::to_string(gx + 2 * 122 + 61), std::to_string(gy + 60)});
    xdotool({"click", "1"});
    r = waitFor([](Report &x) { return x["position"] == "2"; });
    const std::string moved = r["current"];
    ASSERT_NE(moved, "gamma.tech");
    ASSERT_NE(moved.find(".tech"), std::string::npos);
    clickOn(r["renameField"]);
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "20", "delta.tech"});
    clickOn(r["renameOk"]);
    r = waitFor([](Report &x) { return x["rename"] == "0" && x["current"] == "delta.tech"; });
    EXPECT_EQ(r["current"], "delta.tech");
    EXPECT_FALSE(pathExists(fabrics + "/gamma.tech"));
    EXPECT_TRUE(pathExists(fabrics + "/delta.tech"));
    EXPECT_TRUE(pathExists(fabrics + "/" + moved));
    EXPECT_EQ(r["items"], "3");
    // A new folder: the folder is read again and the position stays where
    // it was (it does not jump to the open fabric).
    moveInto(r["grid"], 5, 5);
    keys({"Home", "Right", "Right"});
    r = waitFor([](Report &x) { return x["position"] == "2"; });
    ASSERT_EQ(r["position"], "2");
    ask("activate *fabricMenuNewFolder");
    ask("settext *fabricNewFolderField made");
    ask("activate *fabricNewFolderOk");
    r = waitFor([](Report &x) { return x["folders"] == "2" && x["busy"] == "0"; });
    EXPECT_TRUE(pathExists(fabrics + "/made"));
    EXPECT_EQ(r["folders"], "2");
    EXPECT_EQ(r["position"], "2");
    // The new folder renamed to the name of the folder that holds a fabric:
    // no overwrite question, and the refusal says the name is taken.
    keys({"Home"});
    r = waitFor([](Report &x) { return x["position"] == "0"; });
    if (r["current"] != "made") {
        keys({"Right"});
        r = waitFor([](Report &x) { return x["position"] == "1"; });
    }
    ASSERT_EQ(r["current"], "made");
    ask("activate *fabricMenuRename");
    r = waitFor([](Report &x) { return x["rename"] == "1"; });
    ask("settext *fabricRenameField sub");
    ask("activate *fabricRenameOk");
    r = waitFor([](Report &x) { return !x["error"].empty(); });
    EXPECT_NE(r["error"].find("This name exists already."), std::string::npos) << r["error"];
    EXPECT_EQ(r["error"].find("No write permission"), std::string::npos) << r["error"];
    EXPECT_EQ(r["question"], "0");
    EXPECT_TRUE(pathExists(fabrics + "/made"));
    EXPECT_TRUE(pathExists(fabrics + "/sub/inner.tech"));
}

// Forty fabrics more than the window shows. The scroll bar moves the view
// only: the current fabric stays current out of sight until a key moves it,
// which brings it back into view. With the filter on, a new folder's scan
// gives the filter's name field the keys: the names typed next narrow the
// fabrics at once.
TEST_F(FabricBrowseGui, TheScrollBarMovesTheViewAndAFilteredScanGivesTheNameFieldTheKeys) {
    const std::string alpha = qtest::readText(fabrics + "/alpha.tech");
    for (int i = 10; i < 50; ++i) qtest::writeFile(fabrics + "/copy" + std::to_string(i) + ".tech", alpha);
    Report r = ask();
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["entries"] == "44"; });
    ASSERT_EQ(r["entries"], "44");
    ASSERT_EQ(r["current"], "beta.tech");
    const std::string position = r["position"];
    ASSERT_EQ(r["topRow"], "0");
    const qdriver::Box bar = qdriver::box(r["scrollBar"]);
    ASSERT_GT(bar.h, 0) << "the fabrics need more rows than the window shows";

    // A click into the trough below the slider: a page further down.
    xdotool({"mousemove", "--sync", std::to_string(bar.x + bar.w / 2), std::to_string(bar.y + bar.h - bar.w - 10),
             "click", "1"});
    r = waitFor([](Report &x) { return x["topRow"] != "0"; });
    ASSERT_NE(r["topRow"], "0");
    EXPECT_EQ(r["position"], position);
    EXPECT_EQ(r["current"], "beta.tech");
    qdriver::screenshot("quillo_fabric_browser_scrolled.png");
    // A key moves the current fabric on and the view back to it.
    moveInto(r["grid"], 5, 5);
    keys({"Right"});
    r = waitFor([&](Report &x) { return x["position"] != position; });
    EXPECT_EQ(r["position"], std::to_string(std::stoi(position) + 1));
    EXPECT_EQ(r["topRow"], "0");

    // The filter on; the grid takes the keys again (a click on a cell), and
    // Return on the folder entry scans the subfolder.
    clickOn(r["filterToggle"]);
    r = waitFor([](Report &x) { return x["filter"].rfind("1 ", 0) == 0; });
    moveInto(r["grid"], 5, 5);
    xdotool({"click", "1"});
    r = waitFor([](Report &x) { return x["position"] == "0" && x["focus"] == "fabricGrid"; });
    ASSERT_EQ(r["focus"], "fabricGrid");
    keys({"Return"});
    r = waitFor([&](Report &x) { return x["folder"] == fabrics + "/sub" && x["busy"] == "0"; });
    ASSERT_EQ(r["folder"], fabrics + "/sub");
    EXPECT_EQ(r["focus"], "ffNameField");
    // Back in the first folder, "copy4" typed and Return: its ten copies.
    clickOn(r["back"]);
    r = waitFor([&](Report &x) { return x["folder"] == fabrics && x["busy"] == "0"; });
    EXPECT_EQ(r["focus"], "ffNameField");
    moveInto(r["grid"], 5, 5);
    xdotool({"type", "--delay", "20", "copy4"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["filter"] == "1 10"; });
    EXPECT_EQ(r["filter"], "1 10");
}
