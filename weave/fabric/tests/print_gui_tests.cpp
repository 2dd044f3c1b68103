// The File menu's Print entries in the running program under Xvfb: the
// weave draft chosen with the keyboard through File > Print, the threading
// page and the double-weave layout by their entries' names, all written as
// PNG files on the desktop and read back with ImageMagick; printing again to
// the same name asks first, OK overwrites and Cancel writes nothing.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "colour/colour_tables.h"
#include "shell/slots.h"
#include "simulation/print/print_job.h"
#include "weave_editor/draft_print.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath;

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string desktopFile(const char *name) { return std::string(getenv("HOME")) + "/Desktop/" + name; }

Widget entry(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(int n) { return slot(n) && XtIsManaged(slot(n)); }

void closeDialogs() {
    for (int n : {45, 46, 47})
        if (managed(n)) XtUnmanageChild(slot(n));
    pump(200ms);
}

void geometry(std::ofstream &out, const char *what) {
    const DraftPage &pg = draftPage;
    out << what << " " << pg.width << " " << pg.height << " " << pg.cellW << " " << pg.F << " " << pg.K << " "
        << pg.S << " " << pg.W0 << " " << pg.P << " " << pg.rows << " " << pg.titleHeight << "\n";
}

void walkThePrintMenu() {
    std::ofstream out(reportPath);
    pump(600ms);
    // A 5-end satin in the editor (F2, then the digit 5).
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    keys({"click", "1"});
    keys({"key", "F2"});
    pumpUntil([] { return weaveState.ends == 2 && windowMapped[kWeaveEditorMappedFlag] != 0; });
    overEditor();
    keys({"key", "5"});
    pump(300ms);
    out << "weave " << weaveState.ends << "x" << weaveState.picks << " shafts " << weaveState.shafts << "\n";
    std::string threading;
    for (int e = 0; e < weaveState.ends; ++e) threading += std::to_string(weaveState.threading[size_t(e)]) + ",";
    out << "threading " << threading << "\n";

    // File > Print > Weave draft with the keyboard.
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    pump(200ms);
    keys({"click", "1"});
    pump(200ms);
    // Keys go into a menu only once it is posted: a loaded machine loses
    // them otherwise.
    auto posted = [](const char *menu) {
        Widget m = entry(menu);
        if (!m || !XtIsManaged(m) || !XtIsRealized(XtParent(m))) return false;
        XWindowAttributes a;
        return XGetWindowAttributes(XtDisplay(m), XtWindow(XtParent(m)), &a) && a.map_state == IsViewable;
    };
    keys({"key", "F10"});
    pump(150ms);
    keys({"key", "Return"});
    pumpUntil([&] { return posted("fileMenu"); });
    out << "filemenu " << posted("fileMenu") << "\n";
    for (int i = 0; i < 7; ++i) {
        keys({"key", "Down"});
        pump(150ms);
    }
    keys({"key", "Right"});
    pumpUntil([&] { return posted("printMenu"); });
    out << "printmenu " << posted("printMenu") << "\n";
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_menu.png"});
    keys({"key", "Return"});
    // The file is named after the fabric's file name, with the writer's
    // suffix.
    auto pageFile = [] { return desktopFile(lastPrintFileName()); };
    pumpUntil([&] { return *lastPrintFileName() && exists(pageFile()); });
    out << "menusdown " << !posted("fileMenu") << !posted("printMenu") << "\n";
    const std::string page = pageFile();
    out << "pagename " << lastPrintFileName() << "\n";
    out << "draft " << exists(page) << " info " << managed(47) << "\n";
    geometry(out, "draftpage");
    out << "weaveafter " << weaveState.ends << "x" << weaveState.picks << "\n";
    closeDialogs();
    std::rename(page.c_str(), desktopFile("draft.png").c_str());

    // The threading page.
    press(entry("printKind27"));
    pumpUntil([&] { return exists(page); });
    out << "threadingpage " << exists(page) << "\n";
    out << "job " << printSettings.jobStatus << " [" << printSettings.destination << "] "
        << (printSettings.printerName ? printSettings.printerName : "-") << " " << printSettings.printPixelType << " "
        << printSettings.printResolutionX << " error " << managed(45) << "\n";
    geometry(out, "threadinggeometry");
    closeDialogs();
    std::rename(page.c_str(), desktopFile("threading.png").c_str());

    // The layout window, then its page.
    overEditor();
    keys({"key", "o"});
    pumpUntil([] { return windowMapped[kDoubleLayoutWindow] != 0; });
    out << "layoutwindow " << windowMapped[kDoubleLayoutWindow] << "\n";
    press(entry("printKind5"));
    pumpUntil([&] { return exists(page); });
    out << "layoutpage " << exists(page) << "\n";
    {
        // The print colour of the highest pick's weft colour, "RRGGBB".
        const ColorEntry &c = ThreadColorTable[weaveState.weftThreadColors[size_t(weaveState.picks - 1)]];
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", c.printR, c.printG, c.printB);
        out << "weftPrintColour " << rgb << "\n";
    }
    closeDialogs();
    std::rename(page.c_str(), desktopFile("layout.png").c_str());

    // Printing to an existing file asks; Cancel writes nothing, OK writes.
    press(entry("printKind1"));
    pumpUntil([&] { return exists(page); });
    closeDialogs();
    for (const char *answer : {"cancel", "ok"}) {
        qtest::writeFile(page, std::string("junk"));
        press(entry("printKind1"));
        pumpUntil([] { return managed(46); });
        out << "question" << answer << " " << managed(46) << "\n";
        Widget q = slot(kSlotQuestionDialog);
        press(XmMessageBoxGetChild(q, std::string(answer) == "ok" ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON));
        pump(800ms);
        const std::vector<uint8_t> bytes = qtest::readFile(page);
        out << "after" << answer << " " << (bytes.size() > 8 && bytes[1] == 'P' ? "png" : "junk") << "\n";
        closeDialogs();
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

// "RRGGBB" of pixel (x, y).
std::string pixel(const std::string &file, int x, int y) { return qtest::imagePixel(file, x, y); }

// The darkest grey level of the top band of the page.
std::string darkest(const std::string &file, int width, int height) {
    std::string out;
    qtest::run({"convert", file, "-crop", std::to_string(width) + "x" + std::to_string(height) + "+0+0",
                "-colorspace", "Gray", "-depth", "8", "-format", "%[min]", "info:"},
               &out);
    return out;
}

// The number of distinct colours in the top band of the page.
int coloursInTop(const std::string &file, int width, int height) {
    std::string out;
    qtest::run({"convert", file, "-crop", std::to_string(width) + "x" + std::to_string(height) + "+0+0", "+repage",
                "-format", "%k", "info:"},
               &out);
    return std::atoi(out.c_str());
}

std::string identify(const std::string &file) {
    std::string out;
    qtest::run({"identify", "-units", "PixelsPerInch", "-format", "%w %h %x", file}, &out);
    return out;
}

std::vector<int> numbers(const std::string &text) {
    std::vector<int> v;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (!word.empty() && (isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')) v.push_back(std::stoi(word));
    return v;
}

}  // namespace

TEST(PrintMenu, PagesWrittenFromTheRunningProgram) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=1\n#PRINTER_XDPI=254000\n#PRINTER_YDPI=254000\n"
                              "#PRINT_TO_FILE=1\n#PRINT_FILE_DST=1\n#PRINT_TITLE=1\n#PRINT_1_REPEAT=1\n"
                              "#PRINT_YARNS_WARP_WEFT=0 1\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkThePrintMenu, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    for (int n : {45, 46, 47}) EXPECT_EQ(walk.emptySlots().count(n), 0u) << n;

    EXPECT_EQ(r["weave"], "5x5 shafts 5");
    EXPECT_EQ(r["filemenu"], "1");
    EXPECT_EQ(r["printmenu"], "1");
    EXPECT_EQ(r["menusdown"], "11");
    EXPECT_EQ(r["draft"], "1 info 1");
    EXPECT_EQ(r["weaveafter"], "5x5");
    const std::string draft = home.file("Desktop/draft.png");
    const std::vector<int> g = numbers(r["draftpage"]);
    ASSERT_EQ(g.size(), 10u);
    const int width = g[0], height = g[1], cw = g[2], F = g[3], K = g[4], S = g[5], W0 = g[6], P = g[7], th = g[9];
    EXPECT_EQ(th, 70);  // PRINT_TITLE_MM= 7 at 254 dpi
    EXPECT_EQ(identify(draft), std::to_string(width) + " " + std::to_string(height) + " 254");
    EXPECT_EQ(cw, 15);
    auto at = [&](const std::string &file, int column, int row) {
        return pixel(file, column * cw + cw / 2, th + row * cw + cw / 2);
    };
    // Threading marks: end e in the row of its shaft.
    const std::vector<int> threading = numbers([&] {
        std::string t = r["threading"];
        for (char &c : t)
            if (c == ',') c = ' ';
        return t;
    }());
    ASSERT_EQ(threading.size(), 5u);
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(at(draft, W0 + 1 + e, threading[size_t(e)] + 1), "000000") << e;
        EXPECT_EQ(at(draft, W0 + 1 + e, (threading[size_t(e)] + 1) % S + 1), "FFFFFF") << e;
    }
    EXPECT_EQ(at(draft, K + S - 1, 1), "000000");  // tie-up of shaft row 1
    EXPECT_EQ(at(draft, K - 1, F), "FF0000");      // card frame
    EXPECT_EQ(at(draft, K + S, F + P - 1), "FF0000");
    EXPECT_EQ(pixel(draft, (W0 + 2) * cw, th + F * cw + cw / 2), "808080");  // grid
    // The top margin row 0 carries the grid too: its vertical lines and its
    // top rule.
    EXPECT_EQ(pixel(draft, (W0 + 2) * cw, th + cw / 2), "808080");
    EXPECT_EQ(pixel(draft, (W0 + 2) * cw + cw / 2, th), "808080");
    // The title band carries the title in black, smoothed at its edges
    // (an indexed printer below 350 dpi gets the page drawn in RGB).
    EXPECT_EQ(darkest(draft, width, th), "0");
    EXPECT_GT(coloursInTop(draft, width, th), 2);
    // The card holds one raised shaft per pick of the satin.
    for (int row = F; row < F + P; ++row) {
        int raised = 0;
        for (int n = 0; n < S; ++n) raised += at(draft, K + n, row) == "000000";
        EXPECT_EQ(raised, 1) << row;
    }

    EXPECT_EQ(r["threadingpage"], "1");
    const std::vector<int> t = numbers(r["threadinggeometry"]);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[8], t[3]);  // kind 27: the rows above the weave only
    const std::string threadingPage = home.file("Desktop/threading.png");
    EXPECT_EQ(identify(threadingPage), std::to_string(t[0]) + " " + std::to_string(t[1]) + " 254");
    for (int e = 0; e < 5; ++e) EXPECT_EQ(at(threadingPage, t[6] + 1 + e, threading[size_t(e)] + 1), "000000") << e;

    EXPECT_EQ(r["layoutwindow"], "1");
    EXPECT_EQ(r["layoutpage"], "1");
    const std::string layout = home.file("Desktop/layout.png");
    EXPECT_NE(identify(layout).find(" 254"), std::string::npos);
    // One layer a side: the first end one cell from the left edge, in the
    // row of the highest pick.
    EXPECT_NE(pixel(layout, cw + cw / 2, th + 3 * cw + cw / 2), "FFFFFF");
    EXPECT_EQ(pixel(layout, cw / 2, th + 3 * cw + cw / 2), "FFFFFF");
    EXPECT_EQ(darkest(layout, cw * 8, th), "0");
    // Warp strips off and weft strips on ("PRINT_YARNS_WARP_WEFT=0 1"): the
    // weft colour column two cells right of the last warp position is
    // printed in the pick's colour, the warp row above the layers is not.
    EXPECT_EQ(pixel(layout, 7 * cw + cw / 2, th + 3 * cw + cw / 2), r["weftPrintColour"]);
    EXPECT_EQ(pixel(layout, cw + cw / 2, th + 2 * cw + cw / 2), "FFFFFF");

    // Kept beside the screenshots for review.
    for (const char *name : {"draft", "threading", "layout"})
        qtest::run({"cp", home.file(std::string("Desktop/") + name + ".png"),
                    qtest::buildDir() + "/tests/print_" + name + "_page.png"});

    EXPECT_EQ(r["questioncancel"], "1");
    EXPECT_EQ(r["aftercancel"], "junk");
    EXPECT_EQ(r["questionok"], "1");
    EXPECT_EQ(r["afterok"], "png");
}
