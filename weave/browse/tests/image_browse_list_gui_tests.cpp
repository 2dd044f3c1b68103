// The image browser's list view in the running quillo: Browse > Images...,
// a folder typed, then the view switch: one grid row per image with the
// columns compared against ImageMagick's identify, the rows coloured by
// colour type and the sorted column yellow; a click on a heading sorts by
// that column; a click on a row selects it and shows its icon, Return loads
// it (the debug line); Delete asks and OK removes the file and its row;
// button 3 and the search field select rows; the switch goes back to the
// icon view.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <dirent.h>
#include <unistd.h>

#include <Xbae/Matrix.h>
#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "iconio/qiconio.h"
#include "image_browser/image_browse.h"
#include "image_browser/image_browse_x.h"
#include "grid/grid.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

std::string hexOf(Widget w, Pixel p) {
    XColor c{};
    c.pixel = p;
    XQueryColor(XtDisplay(w), DefaultColormapOfScreen(XtScreen(w)), &c);
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.red >> 8, c.green >> 8, c.blue >> 8);
    return text;
}

// Root position of a content cell's middle (row -1: its heading).
std::string cellPlace(Widget grid, int row, int column) {
    int cx = 0, cy = 0;
    if (!XbaeMatrixRowColToXY(grid, std::max(row, 0), column, &cx, &cy)) return "0 0";
    Widget clip = nullptr;
    XtVaGetValues(grid, XmNclipWindow, &clip, nullptr);
    if (!clip || !XtIsRealized(clip)) return "0 0";
    Window dummy;
    int x = 0, y = 0, gx = 0, gy = 0, clipY = 0, dx = 0;
    XTranslateCoordinates(XtDisplay(grid), XtWindow(clip), RootWindowOfScreen(XtScreen(grid)), cx + 12, cy + 6, &x,
                          &y, &dummy);
    XTranslateCoordinates(XtDisplay(grid), XtWindow(clip), RootWindowOfScreen(XtScreen(grid)), 0, 0, &dx, &clipY,
                          &dummy);
    XTranslateCoordinates(XtDisplay(grid), XtWindow(grid), RootWindowOfScreen(XtScreen(grid)), 0, 0, &gx, &gy, &dummy);
    if (row < 0) y = (gy + clipY) / 2 + 2;  // the headings lie above the cell area
    return std::to_string(x) + " " + std::to_string(y);
}

void writeReport() {
    std::ostringstream out;
    const ImageBrowseState &b = imageBrowse;
    Widget area = imageBrowseArea();
    Widget grid = named("*imageListHolder.imageListGrid");
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "options " << geometryOf(named("*imageBrowseOptions")) << "\n";
    out << "switch " << geometryOf(named("*imageViewSwitch")) << "\n";
    out << "search " << geometryOf(named("*imageSearch")) << "\n";
    out << "searchBack " << geometryOf(named("*imageSearchBack")) << "\n";
    out << "clearCache " << geometryOf(named("*imageClearCache")) << "\n";
    {
        // The icon files in the icon cache folder.
        int files = 0;
        if (DIR *d = opendir(imageIconCacheDir())) {
            while (const dirent *e = readdir(d)) files += e->d_name[0] != '.';
            closedir(d);
        }
        out << "cacheFiles " << files << "\n";
    }
    out << "include " << geometryOf(named("*imageInclude")) << "\n";
    out << "mapped " << (area && XtIsRealized(area) && isWidgetViewable(area)) << "\n";
    out << "iconView " << (area && XtIsRealized(area) && isWidgetViewable(area)) << "\n";
    out << "listShown " << (grid && XtIsRealized(grid) && isWidgetViewable(grid)) << "\n";
    out << "listView " << b.listView << "\n";
    out << "preview " << b.previewShown << "\n";
    out << "folder " << b.listedFolder << "\n";
    out << "records " << b.records.size() << "\n";
    {
        // The records still without an icon, by name.
        std::string iconless;
        for (const BrowseImageRecord &rec : b.records)
            if (imageIconMissing(rec)) iconless += std::string(rec.name ? rec.name : "") + ",";
        out << "iconless " << iconless << "\n";
    }
    out << "sortKey " << b.sortKey << " " << b.reverse << " " << b.listColumn << "\n";
    out << "current " << (b.current < int(b.records.size()) ? b.records[size_t(b.current)].name : "") << "\n";
    {
        Widget q = slot(kSlotQuestionDialog);
        Widget ok = q ? XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON) : nullptr;
        out << "questionOk " << geometryOf(ok) << "\n";
    }
    if (grid) {
        const int rows = XmLGridRowCount(grid), columns = XmLGridColumnCount(grid);
        out << "rows " << rows << "\ncolumns " << columns << "\n";
        out << "heading ";
        for (int c = 0; c < columns; ++c) out << "|" << XmLGridHeadingText(grid, c);
        out << "\n";
        for (int r = 0; r < rows; ++r) {
            out << "row" << r << " ";
            for (int c = 0; c < columns; ++c) out << "|" << XmLGridCellText(grid, r, c);
            out << "\nback" << r;
            for (int c = 0; c < columns; ++c) out << " " << hexOf(grid, XmLGridCellBackground(grid, r, c));
            out << "\nplace" << r << " " << cellPlace(grid, r, 0) << "\n";
        }
        for (int c = 0; c < columns; ++c) out << "head" << c << " " << cellPlace(grid, -1, c) << "\n";
        out << "selected";
        for (int r : XmLGridSelectedRows(grid)) out << " " << r;
        out << "\nwidth0 " << XbaeMatrixGetColumnWidth(grid, 0) << "\n";
        unsigned char *align = nullptr;
        XtVaGetValues(grid, XmNcolumnAlignments, &align, nullptr);
        out << "align";
        for (int c = 0; align && c < columns; ++c) out << " " << int(align[c] == XmALIGNMENT_END ? 2 : 0);
        out << "\n";
    }
    // The list icon window: the number of non-white pixels.
    Widget icon = named("*imageListIcon");
    if (icon && XtIsRealized(icon) && isWidgetViewable(icon)) {
        XImage *img = XGetImage(XtDisplay(icon), XtWindow(icon), 0, 0, 100, 100, AllPlanes, ZPixmap);
        int ink = 0;
        for (int y = 0; img && y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if ((XGetPixel(img, x, y) & 0xffffff) != 0xffffff) ++ink;
        if (img) XDestroyImage(img);
        out << "iconInk " << ink << "\n";
    }
    out << "cursor " << imageBrowse.cursor << "\nfolders " << imageBrowse.folders.size() << "\n";
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        // "cursor N": the current position; "newfolder": a new folder made
        // by the dialog with its proposed name.
        if (command.rfind("cursor ", 0) == 0) setImageCursor(std::stoi(command.substr(7)));
        // The filter row's button that empties the icon cache, pressed.
        if (command == "clearcache")
            if (Widget b = named("*imageClearCache")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
        // "searchtext T": the search field holds T.
        if (command.rfind("searchtext ", 0) == 0)
            if (Widget f = named("*imageSearch")) XmTextFieldSetString(f, const_cast<char *>(command.c_str() + 11));
        if (command == "newfolder") {
            imageBrowseCommand(imageBrowseArea(), const_cast<char *>("49"), nullptr);
            imageBrowseCommand(imageBrowseArea(), const_cast<char *>("52"), nullptr);
        }
        // The list back over other windows, with the keys.
        if (command == "raiselist")
            if (Widget grid = named("*imageListHolder.imageListGrid")) {
                raiseShellOfWidget(grid);
                Widget shell = grid;
                while (shell && !XtIsShell(shell)) shell = XtParent(shell);
                if (shell && XtIsRealized(shell))
                    XSetInputFocus(XtDisplay(shell), XtWindow(shell), RevertToParent, CurrentTime);
                XmProcessTraversal(grid, XmTRAVERSE_CURRENT);
            }
        writeReport();
    });
}

using qdriver::keys;
using qdriver::Report;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}

bool outHas(const qtest::TempDir &home, const std::string &text) {
    for (int i = 0; i < 40; ++i) {
        if (qtest::readText(home.file("out")).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::vector<std::string> cells(const std::string &row) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, '|')) out.push_back(cell);
    return out;
}

void clickAt(const std::string &place, const char *button = "1") {
    int x = 0, y = 0;
    std::istringstream(place) >> x >> y;
    ASSERT_GT(x, 0) << place;
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", button});
}

class ImageBrowseListGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qtest::haveTool("convert") || !qtest::haveTool("identify")) GTEST_SKIP() << "no ImageMagick";
        server = std::make_unique<qtest::XvfbServer>(std::vector<std::string>{"-screen", "0", "1280x1024x24"});
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->display().c_str(), 1);
        workDir = home.path();
        pics = home.file("pics");
        ASSERT_EQ(qtest::run({"mkdir", "-p", pics + "/sub"}), 0);
        // An RGB PNG at 300 dpi, an indexed GIF, a large RGB TIFF and a
        // bilevel PNG.
        make("alpha.png", {"-size", "60x40", "xc:#ff2010", "-fill", "#1030e0", "-draw", "rectangle 0,0 29,19", "-units",
                           "PixelsPerInch", "-density", "300"});
        make("beta.gif", {"-size", "50x50", "xc:#20c040", "-fill", "#e0e000", "-draw", "rectangle 25,0 49,24"});
        make("gamma.tif", {"-size", "300x250", "xc:#4060a0", "-fill", "#c08020", "-draw", "rectangle 0,125 149,249"});
        make("delta.png", {"-size", "32x32", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 15,31", "-type",
                           "bilevel"});
        make("sub/inner.png", {"-size", "20x20", "xc:#808080"});
        qtest::writeFile(home.file(".velmor"), "#DEBUG_BROWSE=1\n#BROWSE_IMAGE_DISPLAY=224\n#END\n");
        Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
        ASSERT_FALSE(r["number"].empty());
    }
    void make(const std::string &name, std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/convert");
        args.push_back(pics + "/" + name);
        ASSERT_EQ(qtest::run(args), 0) << name;
    }
    void TearDown() override {
        if (pid > 0) qdriver::stopQuillo(pid);
    }
    std::unique_ptr<qtest::XvfbServer> server;
    qtest::TempDir home;
    std::string pics;
    pid_t pid = -1;
};

TEST_F(ImageBrowseListGui, SwitchFillsSortsLoadsAndDeletes) {
    // Browse > Images... with the keyboard, the folder typed into the path.
    Report r = ask();
    {
        const qdriver::Box m = qdriver::box(r["main"]);
        xdotool({"mousemove", "--sync", std::to_string(m.x + 40), std::to_string(m.y + 40)});
    }
    keys({"F10", "Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Return"});
    r = waitFor([](Report &x) { return x["mapped"] == "1"; });
    ASSERT_EQ(r["mapped"], "1");
    {
        const qdriver::Box o = qdriver::box(r["options"]);
        xdotool({"mousemove", "--sync", std::to_string(o.x + o.w - 5), std::to_string(o.y + o.h / 2)});
    }
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", pics});
    keys({"Return"});
    r = waitFor([&](Report &x) { return x["folder"] == pics && x["records"] == "4"; });
    ASSERT_EQ(r["records"], "4");

    // The switch: the grid in place of the icon area, sorted by name.
    qdriver::clickOn(r["switch"]);
    r = waitFor([](Report &x) { return x["listShown"] == "1" && x["rows"] == "4"; });
    ASSERT_EQ(r["listShown"], "1");
    EXPECT_EQ(r["iconView"], "0");
    EXPECT_EQ(r["listView"], "1");
    EXPECT_EQ(r["columns"], "11");
    EXPECT_EQ(r["heading"], "|Name|Date|Format|Size X|Size Y|colours|dpi X|dpi Y|Width(cm)|Height(cm)|Size");
    EXPECT_EQ(r["width0"], "30");
    EXPECT_EQ(r["align"], "0 2 0 2 2 2 2 2 2 2 2");
    EXPECT_EQ(r["sortKey"], "0 0 0");
    std::this_thread::sleep_for(500ms);
    r = ask();
    qdriver::screenshot("quillo_image_list.png");
    const char *names[4] = {"alpha.png", "beta.gif", "delta.png", "gamma.tif"};
    // Row colours by colour type (a selected row shows the selection's
    // colour); the sorted column (0) yellow.
    auto rowColour = [](const std::string &type) {
        return type == "Bilevel" ? "e0e0e0" : type == "Palette" || type == "Grayscale" ? "ffffff"
               : type.find("Alpha") != std::string::npos                    ? "e0e0ff"
                                                                             : "ffe0e0";
    };
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::string> c = cells(r["row" + std::to_string(i)]);
        ASSERT_EQ(c.size(), 12u) << r["row" + std::to_string(i)];
        EXPECT_EQ(c[1], names[i]);
        std::string size;
        qtest::run({"identify", "-format", "%w|%h|%m|%[type]|%k", pics + "/" + names[i]}, &size);
        const std::vector<std::string> id = cells(size);
        ASSERT_EQ(id.size(), 5u) << size;
        EXPECT_EQ(c[4], id[0]) << names[i];
        EXPECT_EQ(c[5], id[1]) << names[i];
        EXPECT_NE(c[3].find(id[2].substr(0, 3)), std::string::npos) << c[3] << " " << id[2];
        if (id[3] == "Palette") {
            EXPECT_EQ(c[6], id[4]) << names[i];  // the colour count
        }
        if (i == 0) continue;  // selected
        std::istringstream backs(r["back" + std::to_string(i)]);
        std::vector<std::string> bg{std::istream_iterator<std::string>(backs), {}};
        ASSERT_EQ(bg.size(), 11u);
        EXPECT_EQ(bg[0], "ffff80") << names[i];
        // ImageMagick writes the TIFF with an unassociated alpha, which the
        // loader drops: the row is an RGB row although identify counts few
        // colours.
        const std::string want = std::string(names[i]) == "gamma.tif" ? "ffe0e0" : rowColour(id[3]);
        EXPECT_EQ(bg[3], want) << names[i] << " " << id[3];
    }
    // alpha.png at 300 dpi: 60 x 40 pixels are 0.5 x 0.3 cm.
    {
        const std::vector<std::string> c = cells(r["row0"]);
        EXPECT_EQ(c[7], "300");
        EXPECT_EQ(c[9], "0.5");
        EXPECT_EQ(c[10], "0.3");
    }
    // The first row selected, its icon in the list icon window.
    EXPECT_EQ(r["selected"], "0");
    EXPECT_EQ(r["current"], "alpha.png");
    EXPECT_GT(std::stoi(r["iconInk"].empty() ? "0" : r["iconInk"]), 100);

    // A click on the "Size X" heading sorts by width, widest first.
    clickAt(r["head3"]);
    r = waitFor([](Report &x) { return x["sortKey"] == "4 0 3"; });
    EXPECT_EQ(r["sortKey"], "4 0 3");
    EXPECT_EQ(cells(r["row0"])[1], "gamma.tif");
    EXPECT_EQ(cells(r["row3"])[1], "delta.png");
    {
        // beta.gif's row (not selected): the new sorted column yellow, the
        // name column white again.
        EXPECT_EQ(cells(r["row2"])[1], "beta.gif");
        std::istringstream backs(r["back2"]);
        std::vector<std::string> bg{std::istream_iterator<std::string>(backs), {}};
        ASSERT_EQ(bg.size(), 11u);
        EXPECT_EQ(bg[3], "ffff80");
        EXPECT_EQ(bg[0], "ffffff");
        EXPECT_EQ(r["selected"], "1");  // alpha.png stays selected
    }
    qdriver::screenshot("quillo_image_list_sorted.png");

    // A click on beta.gif's row selects it; Return loads it.
    std::string betaRow;
    for (int i = 0; i < 4; ++i)
        if (cells(r["row" + std::to_string(i)])[1] == "beta.gif") betaRow = std::to_string(i);
    ASSERT_FALSE(betaRow.empty());
    clickAt(r["place" + betaRow]);
    r = waitFor([](Report &x) { return x["current"] == "beta.gif"; });
    EXPECT_EQ(r["selected"], betaRow);
    keys({"Return"});
    EXPECT_TRUE(outHas(home, "browse image load: " + pics + "/beta.gif"));
    // The design's window came up over the list: back to the list.
    std::this_thread::sleep_for(300ms);
    ask("raiselist");

    // Down moves to the next row (delta.png, the narrowest).
    keys({"Down"});
    r = waitFor([](Report &x) { return x["current"] == "delta.png"; });
    EXPECT_EQ(r["current"], "delta.png");

    // Delete asks; OK removes the file and its row.
    keys({"Delete"});
    r = waitFor([](Report &x) { return x["questionOk"] != "0 0 0 0"; });
    qdriver::clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["rows"] == "3"; });
    EXPECT_EQ(r["rows"], "3");
    EXPECT_NE(access((pics + "/delta.png").c_str(), F_OK), 0);
    EXPECT_EQ(r["records"], "3");
    EXPECT_EQ(r["selected"], "2");  // the last row took the place
    EXPECT_EQ(r["sortKey"], "4 0 3");

    // Button 3 on a row selects it and opens its full-size preview; Escape
    // closes the preview again.
    clickAt(r["place0"], "3");
    r = waitFor([](Report &x) { return x["current"] == "gamma.tif" && x["preview"] == "1"; });
    EXPECT_EQ(r["current"], "gamma.tif");
    EXPECT_EQ(r["selected"], "0");
    EXPECT_EQ(r["preview"], "1");
    keys({"Escape"});
    r = waitFor([](Report &x) { return x["preview"] == "0"; });
    EXPECT_EQ(r["preview"], "0");

    // The search field: the first name holding the text is selected.
    qdriver::clickOn(r["search"]);
    xdotool({"type", "--delay", "20", "ALP"});
    keys({"Return"});
    r = waitFor([](Report &x) { return x["current"] == "alpha.png"; });
    EXPECT_EQ(r["current"], "alpha.png");
    EXPECT_EQ(r["selected"], "1");
    // Find back: the button searches backwards for the field's text.
    r = ask("searchtext AMM");
    qdriver::clickOn(r["searchBack"]);
    r = waitFor([](Report &x) { return x["current"] == "gamma.tif"; });
    EXPECT_EQ(r["current"], "gamma.tif");
    // The icon cache emptied from the browser (the button of the filter row).
    // The button is seen and clicked.
    r = ask();
    ASSERT_NE(r["clearCache"], "0 0 0 0");
    qdriver::clickOn(r["clearCache"]);
    r = waitFor([](Report &x) { return x["cacheFiles"] == "0"; });
    EXPECT_EQ(r["cacheFiles"], "0");

    // With the sub-folders: twelve columns, the folder second, sorted by
    // name again; its heading sorts by sub-folder.
    qdriver::clickOn(r["include"]);
    // (inner.png has no icon yet: the listing fills the records with the
    // cached icons only, so its row shows no size until its icon is made,
    // which the list does only when its row is selected.)
    r = waitFor([](Report &x) {
        return x["columns"] == "12" && x["rows"] == "4" && x["row3"].find("inner.png") != std::string::npos;
    });
    std::this_thread::sleep_for(2500ms);
    r = ask();
    {
        // The cache was emptied: every row but the selected one is still
        // without its icon.
        const std::string iconless = r["iconless"];
        EXPECT_EQ(std::count(iconless.begin(), iconless.end(), ','), 3) << iconless;
        EXPECT_EQ(iconless.find(r["current"] + ","), std::string::npos) << iconless << " / " << r["current"];
    }
    ASSERT_EQ(r["columns"], "12");
    EXPECT_EQ(r["heading"].substr(0, 18), "|Name|Folder|Date|");
    EXPECT_EQ(r["sortKey"], "0 0 0");
    {
        const std::vector<std::string> c = cells(r["row3"]);
        ASSERT_EQ(c.size(), 13u) << r["row3"];
        EXPECT_EQ(c[1], "inner.png");
        EXPECT_EQ(c[2], "sub");
        if (r["current"] != "inner.png") {
            EXPECT_EQ(c[5], "0") << "no head read in the listing";
        }
    }
    clickAt(r["head1"]);
    r = waitFor([](Report &x) { return x["sortKey"] == "11 0 1"; });
    EXPECT_EQ(r["sortKey"], "11 0 1");
    qdriver::screenshot("quillo_image_list_subfolders.png");
    qdriver::clickOn(r["include"]);
    r = waitFor([](Report &x) { return x["columns"] == "11"; });
    EXPECT_EQ(r["rows"], "3");

    // A new folder keeps the list's row.
    ask("cursor 2");
    r = ask("newfolder");
    r = waitFor([](Report &x) { return x["folders"] != "1"; });
    EXPECT_EQ(r["cursor"], "2");

    // Back to the icons.
    qdriver::clickOn(r["switch"]);
    r = waitFor([](Report &x) { return x["iconView"] == "1"; });
    EXPECT_EQ(r["iconView"], "1");
    EXPECT_EQ(r["listShown"], "0");
    const std::string out = qtest::readText(home.file("out")) + qtest::readText(home.file("err"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(out.find("XbaeMatrix"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace
