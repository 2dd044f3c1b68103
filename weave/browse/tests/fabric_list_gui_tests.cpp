// The fabric browser's list view and moving by dragging in the running
// quillo. A folder holds three TECH fabrics (weaves 2, 4 and 6 ends wide)
// and a subfolder. In the icon view gamma is dragged onto the subfolder's
// cell and moves there; the list view then shows one row per fabric with
// the columns' texts, a click on the "Weave X" heading sorts by the weave
// width, a filter on the weave width hides a row, Return opens the selected
// row and "!" writes the CSV list. The weave browser moves a weave the same
// way.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <Xbae/Matrix.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "browse/weave_browse.h"
#include "fabric/window_titles.h"
#include "grid/grid.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"

unsigned long packFabricPixel(int red, int green, int blue);
Widget getFabricBrowserShell();
void setFabricModified(int modified);

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

// The cell of a view's position, in root coordinates.
std::string cellGeometry(Widget view, int position, int columns, int top, int width, int height) {
    if (!view || !XtIsRealized(view) || columns <= 0) return "0 0 0 0";
    Position x = 0, y = 0;
    XtTranslateCoords(view, 0, 0, &x, &y);
    std::ostringstream out;
    out << x + (position % columns) * width << " " << y + (position / columns - top) * height << " " << width << " "
        << height;
    return out.str();
}

int inkOf(Widget w) {
    if (!w || !XtIsRealized(w) || !isWidgetViewable(w)) return -1;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) return -1;
    int ink = 0;
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) ink += (XGetPixel(img, x, y) & 0xffffff) != 0xffffff;
    XDestroyImage(img);
    return ink;
}

void writeReport() {
    std::ostringstream out;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "fabricPath " << windowTitleState.fabricPath << "\n";
    // The fabric browser.
    const FabricBrowseState &b = fabricBrowse;
    out << "fmapped " << windowMapped[17] << "\n";
    out << "fbusy " << b.busy << "\n";
    out << "fitems " << fabricItemCount << "\n";
    out << "fshown " << fabricShownCount << "\n";
    out << "ffolders " << fabricFolderCount << "\n";
    out << "ffilter " << b.filterActive << "\n";
    out << "flist " << b.listView << "\n";
    out << "fFilterToggle " << geometryOf(named("*fabricFilter")) << "\n";
    out << "forder";
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k) out << " " << fabricItems[fabricOrder[k]].name;
    out << "\n";
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k) {
        const FabricBrowseItem &it = fabricItems[fabricOrder[k]];
        out << "fitem" << k << " " << it.name << " " << it.weaveWidth << " " << it.weaveHeight << " " << it.shafts
            << " " << it.totalEnds << " " << it.warpThreads << " " << it.weftThreads << "\n";
    }
    Widget area = getFabricBrowserShell();
    out << "fposition " << fabricBrowseCurrentPosition << "\n";
    for (int p = 0; p < fabricBrowseEntryCount() && p < 4; ++p)
        out << "fcell" << p << " " << fabricNameAtPosition(p) << " "
            << cellGeometry(area, p, b.columns, b.topRow, b.cellWidth, b.cellHeight) << "\n";
    // The list view's grid read back.
    Widget grid = named("*fabricListGrid");
    out << "gridShown " << (grid && isWidgetViewable(grid)) << "\n";
    out << "grid " << geometryOf(grid) << "\n";
    if (grid) {
        int columns = 0;
        XtVaGetValues(grid, XmNcolumns, &columns, nullptr);
        out << "gcolumns " << columns << "\n";
        out << "grows " << XmLGridRowCount(grid) << "\n";
        short *widths = nullptr;
        XtVaGetValues(grid, XmNcolumnWidths, &widths, nullptr);
        out << "gwidths";
        for (int c = 0; c < columns && widths; ++c) out << " " << widths[c];
        out << "\n";
        out << "gselected " << XmLGridSelectedRow(grid) << "\n";
        for (int r = 0; r < XmLGridRowCount(grid); ++r) {
            out << "grow" << r;
            for (int c = 0; c < columns; ++c) out << (c ? "|" : " ") << XmLGridCellText(grid, r, c);
            out << "\n";
        }
        const Pixel sorted = packFabricPixel(0xFF, 0xFF, 0x80);
        // The coloured columns, read on a row that is not selected.
        const int plain = XmLGridSelectedRow(grid) == 0 ? 1 : 0;
        out << "gsortedbg";
        for (int c = 0; c < columns && plain < XmLGridRowCount(grid); ++c)
            if (XbaeMatrixGetCellBackground(grid, plain, c) == sorted) out << " c" << c;
        out << "\n";
        // Root places of the heading of column 2 and of each row's first cell.
        Widget clip = XtNameToWidget(grid, "clip");
        if (XtIsRealized(grid) && clip && XmLGridRowCount(grid) > 0) {
            Position gx = 0, gy = 0, cx = 0, cy = 0;
            XtTranslateCoords(grid, 0, 0, &gx, &gy);
            XtTranslateCoords(clip, 0, 0, &cx, &cy);
            int x = 0, y = 0;
            if (XbaeMatrixRowColToXY(grid, 0, 2, &x, &y)) out << "heading2 " << cx + x + 8 << " " << (gy + cy) / 2 + 1 << "\n";
            for (int r = 0; r < XmLGridRowCount(grid); ++r)
                if (XbaeMatrixRowColToXY(grid, r, 0, &x, &y)) out << "growxy" << r << " " << cx + x + 8 << " " << cy + y + 6 << "\n";
        }
    }
    out << "selected " << (getSelectedFabricBrowseItem() ? getSelectedFabricBrowseItem()->name : "-") << "\n";
    out << "previewInk " << inkOf(named("*fabricListPreview")) << "\n";
    Widget error = slot(kSlotErrorDialog);
    out << "error " << (error && XtIsManaged(error) ? qdriver::textLineOf(error) : "") << "\n";
    if (Widget q = slot(kSlotQuestionDialog)) {
        out << "question " << isWidgetViewable(q) << "\n";
        out << "questionOk " << geometryOf(XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON)) << "\n";
    }
    // The weave browser.
    const WeaveBrowseState &w = weaveBrowse;
    out << "wmapped " << windowMapped[11] << "\n";
    out << "wbusy " << w.busy << "\n";
    out << "witems " << w.itemCount << "\n";
    out << "wfolders " << w.folderCount << "\n";
    const int s = weaveBrowsePictureSize();
    for (int c = 0; c < w.cells && c < 4; ++c)
        out << "wcell" << c << " " << weaveBrowseNameAt(c) << " "
            << cellGeometry(slot(kSlotWeaveBrowseGrid), c, w.columns, w.firstRow, s, s) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command == "unmodify") setFabricModified(0);
        else if (command.rfind("activate ", 0) == 0) {
            if (Widget w = named(command.substr(9).c_str())) XtCallCallbacks(w, XmNactivateCallback, nullptr);
        } else if (command.rfind("text ", 0) == 0) {
            const size_t space = command.find(' ', 5);
            const std::string name = command.substr(5, space - 5);
            const std::string value = space == std::string::npos ? "" : command.substr(space + 1);
            if (Widget w = named(name.c_str())) {
                XmTextFieldSetString(w, const_cast<char *>(value.c_str()));
                XmAnyCallbackStruct cb{};
                cb.reason = XmCR_ACTIVATE;
                XtCallCallbacks(w, XmNactivateCallback, &cb);
            }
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

void moveTo(const std::string &geometry, int dx, int dy) {
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    xdotool({"mousemove", "--sync", std::to_string(x + dx), std::to_string(y + dy)});
}

void moveToCentre(const std::string &geometry) {
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    xdotool({"mousemove", "--sync", std::to_string(x + w / 2), std::to_string(y + h / 2)});
}

// Button 1 pressed on one cell, moved in steps and released on another.
void drag(const std::string &from, const std::string &to) {
    moveToCentre(from);
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(150ms);
    int x0 = 0, y0 = 0, w0 = 0, h0 = 0, x1 = 0, y1 = 0, w1 = 0, h1 = 0;
    std::istringstream(from) >> x0 >> y0 >> w0 >> h0;
    std::istringstream(to) >> x1 >> y1 >> w1 >> h1;
    for (int k = 1; k <= 4; ++k) {
        const int x = x0 + w0 / 2 + (x1 + w1 / 2 - x0 - w0 / 2) * k / 4, y = y0 + h0 / 2 + (y1 + h1 / 2 - y0 - h0 / 2) * k / 4;
        // (no --sync: it waits for a move that a repeated place never makes)
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(60ms);
    }
    xdotool({"mouseup", "1"});
}

void clickAt(const std::string &xy) {
    int x = 0, y = 0;
    std::istringstream(xy) >> x >> y;
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// "name x y w h" -> "x y w h"
std::string placeOf(const std::string &cell) { return cell.substr(cell.find(' ') + 1); }

void writeTech(const qtest::TempDir &home, const std::string &to, const weavegen::Rows &rows) {
    qtest::writeFile(home.file("src.fab"), weavegen::smallFabricFile(rows, int(rows[0].size())));
    std::string out;
    ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qfabric", "fabric", home.file("src.fab"), "--save", "28", to}, &out), 0)
        << out;
}

std::vector<std::string> cellsOf(const std::string &row) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = row.find('|', start);
        out.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

std::vector<std::string> wordsOf(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

TEST(FabricListGui, DragMoveThenListRowsSortFilterOpenAndCsv) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string fabrics = home.file("fabrics");
    ASSERT_EQ(qtest::run({"mkdir", "-p", fabrics + "/archive"}), 0);
    writeTech(home, fabrics + "/alpha.tech", {"10", "01"});
    writeTech(home, fabrics + "/beta.tech", {"1100", "0110", "0011", "1001"});
    writeTech(home, fabrics + "/gamma.tech", {"111000", "011100", "001110", "000111", "100011", "110001"});
    chmod((fabrics + "/gamma.tech").c_str(), 0600);
    qtest::writeFile(home.file(".velmor"), "#DEBUG_BROWSE=1\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, fabrics + "/beta.tech", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);
    moveTo(r["main"], 40, 40);
    keys({"b"});
    r = waitFor([](Report &x) { return x["fmapped"] == "1" && x["fbusy"] == "0" && x["fitems"] == "3"; });
    ASSERT_EQ(r["fitems"], "3");
    ask("unmodify");
    ASSERT_EQ(r["ffolders"], "1");
    ASSERT_EQ(r["forder"], "alpha.tech beta.tech gamma.tech");

    // Drag gamma onto the archive's cell: the file moves there, 0666.
    ASSERT_EQ(r["fcell0"].rfind("archive ", 0), 0u) << r["fcell0"];
    ASSERT_EQ(r["fcell3"].rfind("gamma.tech ", 0), 0u) << r["fcell3"];
    drag(placeOf(r["fcell3"]), placeOf(r["fcell0"]));
    r = waitFor([](Report &x) { return x["fitems"] == "2"; });
    ASSERT_EQ(r["fitems"], "2");
    EXPECT_NE(access((fabrics + "/gamma.tech").c_str(), F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat((fabrics + "/archive/gamma.tech").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a moved file keeps its bits";
    EXPECT_EQ(r["forder"], "alpha.tech beta.tech");
    // A fabric released over another fabric moves nothing.
    drag(placeOf(r["fcell1"]), placeOf(r["fcell2"]));
    r = ask();
    EXPECT_EQ(r["fitems"], "2");
    EXPECT_EQ(access((fabrics + "/alpha.tech").c_str(), F_OK), 0);

    // The list view: one row per fabric, the columns read back from the
    // grid against the items, sorted by name.
    ask("activate *fabricViewSwitch");
    r = waitFor([](Report &x) { return x["flist"] == "1" && x["gridShown"] == "1" && x["grows"] == "2"; });
    ASSERT_EQ(r["grows"], "2");
    EXPECT_EQ(r["gcolumns"], "15");
    EXPECT_EQ(r["gsortedbg"], "c0");
    // The columns' own fixed widths, whatever their headings.
    EXPECT_EQ(r["gwidths"], "25 17 8 8 8 8 8 8 6 5 6 5 6 6 10");
    for (int k = 0; k < 2; ++k) {
        const std::vector<std::string> cells = cellsOf(r["grow" + std::to_string(k)]);
        const std::vector<std::string> item = wordsOf(r["fitem" + std::to_string(k)]);
        ASSERT_EQ(cells.size(), 15u);
        ASSERT_EQ(item.size(), 7u);
        EXPECT_EQ(cells[0], item[0]);
        EXPECT_EQ(cells[2], item[1]);  // weave X
        EXPECT_EQ(cells[3], item[2]);  // weave Y
        EXPECT_EQ(cells[4], item[3]);  // shafts
        EXPECT_EQ(cells[7], item[4]);  // total ends
        EXPECT_EQ(cells[8], item[5]);  // warp threads
        EXPECT_EQ(cells[10], item[6]);  // weft threads
        EXPECT_EQ(cells[1].size(), 17u) << cells[1];  // "14.Dec.2026 18:31"
    }
    EXPECT_EQ(cellsOf(r["grow0"])[0], "alpha.tech");
    EXPECT_EQ(cellsOf(r["grow0"])[2], "2");
    EXPECT_EQ(cellsOf(r["grow1"])[2], "4");
    EXPECT_EQ(r["gselected"], "0");
    EXPECT_EQ(r["selected"], "alpha.tech");
    EXPECT_GT(std::atoi(r["previewInk"].c_str()), 0);
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_fabric_list.png");

    // A click on the "Weave X" heading: the widest weave first, the column
    // coloured.
    ASSERT_FALSE(r["heading2"].empty());
    clickAt(r["heading2"]);
    r = waitFor([](Report &x) { return x["gsortedbg"] == "c2"; });
    EXPECT_EQ(r["gsortedbg"], "c2");
    EXPECT_EQ(cellsOf(r["grow0"])[0], "beta.tech");
    EXPECT_EQ(cellsOf(r["grow1"])[0], "alpha.tech");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_fabric_list_sorted.png");

    // A row click selects it and shows it; Return opens it.
    clickAt(r["growxy1"]);
    r = waitFor([](Report &x) { return x["gselected"] == "1"; });
    EXPECT_EQ(r["selected"], "alpha.tech");
    // Opening over a modified fabric would ask first.
    ask("unmodify");
    keys({"Return"});
    const std::string want = "browse fabric load: " + fabrics + "/alpha.tech";
    for (int i = 0; i < 40 && qtest::readText(home.file("out")).find(want) == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(qtest::readText(home.file("out")).find(want), std::string::npos);
    r = waitFor([&](Report &x) { return x["fabricPath"] == fabrics + "/alpha.tech"; });
    EXPECT_EQ(r["fabricPath"], fabrics + "/alpha.tech");

    // "!" writes the CSV list of the rows.
    const std::string csv = "/tmp/velmorBrowseFabricList.csv";
    unlink(csv.c_str());
    moveTo(r["grid"], 30, 40);
    keys({"exclam"});
    for (int i = 0; i < 40 && access(csv.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    const std::string list = qtest::readText(csv);
    EXPECT_EQ(list.rfind("beta.tech,", 0), 0u) << list;
    EXPECT_NE(list.find("\nalpha.tech,"), std::string::npos) << list;

    // Reading the folder again selects the open fabric's row.
    clickAt(r["growxy0"]);
    r = waitFor([](Report &x) { return x["selected"] == "beta.tech"; });
    EXPECT_EQ(r["selected"], "beta.tech");
    ask("activate *fabricMenuRescan");
    r = waitFor([](Report &x) { return x["fbusy"] == "0" && x["grows"] == "2"; });
    EXPECT_EQ(r["selected"], "alpha.tech");
    EXPECT_EQ(r["gselected"], "1");

    // A name found in the list view is selected there (the first row).
    ask("text *ffNameField BET");
    ask("activate *ffFindNext");
    r = waitFor([](Report &x) { return x["selected"] == "beta.tech"; });
    EXPECT_EQ(r["selected"], "beta.tech");
    EXPECT_EQ(r["gselected"], "0");
    ask("text *ffNameField ");

    // The filter on the weave width (a multiple of 4) hides alpha's row.
    clickOn(r["fFilterToggle"]);
    r = waitFor([](Report &x) { return x["ffilter"] == "1"; });
    ask("activate *ffField0_2");
    ask("activate *ffOp0_3");
    r = ask("text *ffValue0 4");
    r = waitFor([](Report &x) { return x["grows"] == "1"; });
    ASSERT_EQ(r["grows"], "1");
    EXPECT_EQ(cellsOf(r["grow0"])[0], "beta.tech");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_fabric_list_filter.png");
    // No row left: the heading alone and an empty preview.
    ask("text *ffValue0 3");
    r = waitFor([](Report &x) { return x["grows"] == "0"; });
    EXPECT_EQ(r["grows"], "0");
    EXPECT_EQ(r["gcolumns"], "15");
    EXPECT_EQ(r["previewInk"], "0");
    EXPECT_EQ(r["selected"], "-");

    // Deleting the last row keeps the position: the new last row is
    // selected. delta (8 ends) joins, so that the rows' order (widest first)
    // is not the order the folder was read in.
    writeTech(home, fabrics + "/delta.tech",
              {"10000000", "01000000", "00100000", "00010000", "00001000", "00000100", "00000010", "00000001"});
    clickOn(r["fFilterToggle"]);
    r = waitFor([](Report &x) { return x["ffilter"] == "0"; });
    ask("activate *fabricMenuRescan");
    r = waitFor([](Report &x) { return x["fbusy"] == "0" && x["grows"] == "3"; });
    ASSERT_EQ(r["grows"], "3");
    EXPECT_EQ(cellsOf(r["grow0"])[0], "delta.tech");
    EXPECT_EQ(cellsOf(r["grow2"])[0], "alpha.tech");
    clickAt(r["growxy2"]);
    r = waitFor([](Report &x) { return x["gselected"] == "2"; });
    ASSERT_EQ(r["selected"], "alpha.tech");
    ask("activate *fabricMenuDelete");
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["grows"] == "2"; });
    EXPECT_EQ(r["grows"], "2");
    EXPECT_EQ(r["gselected"], "1");
    EXPECT_EQ(r["selected"], "beta.tech");
    qdriver::stopQuillo(pid);
}

// The weave browser: a weave dragged onto a folder cell moves there.
TEST(WeaveBrowseDragGui, DropOntoAFolderCellMovesTheWeave) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string weaves = home.file("weaves");
    ASSERT_EQ(qtest::run({"mkdir", "-p", weaves + "/kept"}), 0);
    using weavegen::line;
    for (const std::string name : {"alpha.wv", "beta.wv", "kept/alpha.wv"})
        qtest::writeFile(weaves + "/" + name, line("BINDING") + line("DIM=", "4 4") + line("BATMAP=") +
                                                  weavegen::weaveBytes(weavegen::randomRows(4, 4, 5), 4) + line("END"));
    qtest::writeFile(home.file(".velmor"), "#PATH_WEAVES=" + weaves + "\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    moveTo(r["main"], 40, 40);
    keys({"alt+b"});
    r = waitFor([](Report &x) { return x["wmapped"] == "1" && x["wbusy"] == "0" && x["witems"] == "2"; });
    ASSERT_EQ(r["witems"], "2");
    ASSERT_EQ(r["wfolders"], "1");
    ASSERT_EQ(r["wcell0"].rfind("kept ", 0), 0u) << r["wcell0"];
    ASSERT_EQ(r["wcell2"].rfind("beta.wv ", 0), 0u) << r["wcell2"];
    chmod((weaves + "/beta.wv").c_str(), 0640);
    drag(placeOf(r["wcell2"]), placeOf(r["wcell0"]));
    r = waitFor([](Report &x) { return x["witems"] == "1"; });
    EXPECT_EQ(r["witems"], "1");
    EXPECT_NE(access((weaves + "/beta.wv").c_str(), F_OK), 0);
    struct stat st;
    ASSERT_EQ(stat((weaves + "/kept/beta.wv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a moved file keeps its bits";
    // The folder holds alpha already: the error, and nothing moves.
    ASSERT_EQ(r["wcell1"].rfind("alpha.wv ", 0), 0u) << r["wcell1"];
    // (alpha is the current cell now: a press within two seconds would open it)
    std::this_thread::sleep_for(2500ms);
    drag(placeOf(r["wcell1"]), placeOf(r["wcell0"]));
    r = waitFor([](Report &x) { return !x["error"].empty(); });
    EXPECT_EQ(r["error"], "This name exists already.");
    EXPECT_EQ(r["witems"], "1");
    EXPECT_EQ(access((weaves + "/alpha.wv").c_str(), F_OK), 0);
    qdriver::stopQuillo(pid);
}
