// The printed fabric in the running program under Xvfb: File > Print's
// fabric entry writes the page (title, cloth, legends) to a PNG on the
// desktop and leaves the fabric unchanged (as the jacquard design's entry
// does); the print dialog's page menu opens the multi-fabric dialog, two
// cells get the fabric files the test wrote, and its Print writes a page
// whose two cells show the two fabrics' colours.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <X11/Xutil.h>
#include <Xm/TextF.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "colour/colour_tables.h"
#include "colour/variants.h"
#include "fabric/browse_hooks.h"
#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "browse/fabric_browse_window.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_job.h"
#include "simulation/report/fabric_report.h"
#include <Xm/ToggleB.h>

extern uint8_t fabricModified;

namespace {

using namespace inproc;

std::string reportPath, fabricA, fabricB;
// The two fabrics saved as TECH files, which the fabric browser makes icons of.
std::string techA, techB;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(Widget w) { return w && XtIsManaged(w); }

std::string desktop(const char *name) { return std::string(getenv("HOME")) + "/Desktop/" + name; }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The mean colour of a square of the window as "r g b".
std::string meanOfWindow(Widget w, int x, int y, int side) {
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), x, y, unsigned(side), unsigned(side), AllPlanes, ZPixmap);
    if (!img) return "none";
    long sum[3] = {};
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            sum[0] += long(p >> 16 & 255), sum[1] += long(p >> 8 & 255), sum[2] += long(p & 255);
        }
    XDestroyImage(img);
    const long n = long(side) * side;
    return std::to_string(sum[0] / n) + " " + std::to_string(sum[1] / n) + " " + std::to_string(sum[2] / n);
}

void closeDialogs() {
    for (int n : {45, 46, 47})
        if (managed(slot(n))) XtUnmanageChild(slot(n));
    pump(200ms);
}

void walkThePrintedFabric() {
    std::ofstream out(reportPath);
    pump(800ms);
    // The colour labels under the fabric, switched on in the print dialog.
    press(named("printSetup"));
    pumpUntil([] { return managed(named("window13")); });
    XmToggleButtonSetState(named("printColourLabels"), True, True);
    press(named("printCancel"));
    pump(200ms);
    out << "logo " << printLogo.width << " " << printLogo.height << "\n";
    // File > Print > Fabric.
    out << "modifiedbefore " << int(fabricModified) << "\n";
    press(named("printKind0"));
    pumpUntil([] { return !isPrintJobRunning() && exists(desktop("fabA.png")); });
    out << "page " << exists(desktop("fabA.png")) << "\n";
    closeDialogs();
    // Printing is no change of the fabric: quitting asks nothing.
    out << "modified " << int(fabricModified) << "\n";
    press(named("printKind20"));
    pumpUntil([] { return !isPrintJobRunning() && (managed(slot(45)) || managed(slot(47))); }, 4000ms);
    closeDialogs();
    out << "modifiedjacquard " << int(fabricModified) << "\n";
    rename(desktop("fabA.png").c_str(), desktop("single.png").c_str());
    // A second print fabric on a page of three fabrics: the page stacks
    // fabric B below fabric A, and fabric A is the current fabric again
    // afterwards.
    XmToggleButtonSetState(named("printThreeFabrics"), True, True);
    browseSetPrintFabric2(fabricB.c_str());
    press(named("printKind0"));
    pumpUntil([] { return !isPrintJobRunning() && exists(desktop("fabA.png")); }, 8000ms);
    closeDialogs();
    out << "stacked " << exists(desktop("fabA.png")) << " current " << (setupPath(SK_PATH_FABRIC) ? setupPath(SK_PATH_FABRIC) : "")
        << "\n";
    rename(desktop("fabA.png").c_str(), desktop("stacked.png").c_str());
    forceFabricCB(slot(kSlotMainWindow), const_cast<char *>("4"), nullptr);
    // Forgetting again, with nothing left to forget, is quiet.
    const int bellsBefore = beepCount;
    forceFabricCB(slot(kSlotMainWindow), const_cast<char *>("4"), nullptr);
    out << "forgetagain " << beepCount - bellsBefore << "\n";

    // The print dialog's page menu: several fabrics; the grid dialog opens.
    press(named("printSetup"));
    pumpUntil([] { return managed(named("window13")); });
    press(named("printMulti32"));
    Widget dialog = named("multiFabricWindow");
    pumpUntil([&] { return managed(dialog); });
    out << "dialog " << managed(dialog) << " mode " << multiFabricMode << "\n";
    typeInto(named("multiColumns"), "2");
    typeInto(named("multiRows"), "1");
    // Cell 0 (current) gets fabric A; a click on cell 1 makes it current and
    // it gets fabric B.
    typeInto(named("multiCellFile"), techA.c_str());
    Widget grid = slot(kSlotMultiFabricGrid);
    XWarpPointer(XtDisplay(grid), None, XtWindow(grid), 0, 0, 0, 0, 180, 60);
    XSync(XtDisplay(grid), False);
    pump(200ms);
    keys({"click", "1"});
    pumpUntil([] { return currentCell == 1; });
    typeInto(named("multiCellFile"), techB.c_str());
    // The cell's colourway by name beside its file; the field follows the
    // current cell.
    typeInto(named("multiCellColourway"), "Spring");
    pump(300ms);
    out << "cells " << multiFabricCells()[0].fileName << " " << multiFabricCells()[1].fileName << " current "
        << currentCell << "\n";
    auto fieldText = [](const char *name) {
        char *t = XmTextFieldGetString(named(name));
        std::string v = t ? t : "";
        XtFree(t);
        return v;
    };
    out << "colourways [" << multiFabricCells()[0].text[2] << "] [" << multiFabricCells()[1].text[2] << "] ["
        << fieldText("multiCellColourway") << "]";
    XWarpPointer(XtDisplay(grid), None, XtWindow(grid), 0, 0, 0, 0, 60, 60);
    XSync(XtDisplay(grid), False);
    pump(200ms);
    keys({"click", "1"});
    pumpUntil([] { return currentCell == 0; });
    out << " [" << fieldText("multiCellColourway") << "]";
    XWarpPointer(XtDisplay(grid), None, XtWindow(grid), 0, 0, 0, 0, 180, 60);
    XSync(XtDisplay(grid), False);
    pump(1200ms);  // no double click
    keys({"click", "1"});
    pumpUntil([] { return currentCell == 1; });
    out << " [" << fieldText("multiCellColourway") << "]\n";
    // Each cell shows its fabric's icon as the fabric browser draws it.
    out << "icon0 " << meanOfWindow(grid, 10, 10, 100) << "\nicon1 " << meanOfWindow(grid, 130, 10, 100) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/multi_fabric_dialog.png"});
    press(named("multiPrint"));
    pumpUntil([] { return !isPrintJobRunning() && exists(desktop("fabA.png")); });
    out << "multi " << exists(desktop("fabA.png")) << "\n";
    closeDialogs();
    // Delete with the pointer and focus on the grid clears the current cell.
    XWarpPointer(XtDisplay(grid), None, XtWindow(grid), 0, 0, 0, 0, 180, 60);
    XSync(XtDisplay(grid), False);
    pump(200ms);
    keys({"click", "1"});
    pump(300ms);
    keys({"key", "Delete"});
    pumpUntil([] { return multiFabricCells()[1].fileName.empty(); }, 3000ms);
    out << "deleted " << multiFabricCells()[1].fileName.empty() << " " << multiFabricCells()[0].fileName.empty() << "\n";
    out << "icon1gone " << meanOfWindow(grid, 130, 10, 100) << "\n";
    // A double click on the current cell opens the fabric browser; the
    // fabric chosen there fills the cell, and the browser's own load comes
    // back for the next choice.
    keys({"click", "--repeat", "2", "--delay", "150", "1"});
    pumpUntil([] { return fabricBrowse.loadHook != nullptr && multiFabricCells()[1].fileName.empty(); }, 3000ms);
    void (*pick)(const char *) = fabricBrowse.loadHook;
    if (pick) pick(techA.c_str());
    pump(300ms);
    // The browser's window lies over the grid now: the dialog comes up again.
    XRaiseWindow(XtDisplay(dialog), XtWindow(XtParent(dialog)));
    pump(500ms);
    out << "picked " << multiFabricCells()[1].fileName << " " << (fabricBrowse.loadHook != pick) << "\n";
    out << "icon1again " << meanOfWindow(grid, 130, 10, 100) << "\n";
    closeDialogs();
    // Fabric B opened as the file dialog opens it, then its colourway
    // "Spring" made current with the colourway window's Next: the fabric's
    // weft colours a and b are the colourway's. Saved in "Autumn" and opened
    // again, "Spring" keeps them.
    auto wefts = [] {
        std::string t;
        for (int k : {25, 26}) {
            const ColorEntry &e = ThreadColorTable[threadColorSlot(0, 0, 0, k)];
            t += " " + std::to_string(e.screenR) + " " + std::to_string(e.screenG) + " " + std::to_string(e.screenB);
        }
        return t;
    };
    for (const char *step : {"opened", "reopened"}) {
        requestLoad(fabricB.c_str(), "0");
        pumpUntil([] { return setupPath(SK_PATH_FABRIC) && fabricB == setupPath(SK_PATH_FABRIC); });
        out << step << wefts();
        press(named("varNext"));
        pump(300ms);
        out << " |" << wefts() << " " << currentVariant() << "\n";
        press(named("varPrev"));
        pump(300ms);
        fabricModified = 1;
        press(named("saveFabricEntry"));
        pumpUntil([] { return fabricModified == 0; }, 4000ms);
        requestLoad(fabricA.c_str(), "0");
        pumpUntil([] { return setupPath(SK_PATH_FABRIC) && fabricA == setupPath(SK_PATH_FABRIC); });
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

// The mean colour of a rectangle of a page as "r g b".
std::vector<int> meanColour(const std::string &file, int x, int y, int w, int h) {
    std::string out;
    qtest::run({"convert", file, "-crop",
                std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y),
                "+repage", "-scale", "1x1!", "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"},
               &out);
    std::vector<int> v(3, -1);
    std::sscanf(out.c_str(), "%d %d %d", &v[0], &v[1], &v[2]);
    return v;
}

// The share of the pixels of a rectangle of a page that `test` (an fx
// expression of r, g, b in 0..1) holds for.
double shareOf(const std::string &file, int x, int y, int w, int h, const char *test) {
    std::string out;
    qtest::run({"convert", file, "-crop",
                std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y),
                "+repage", "-fx", std::string("(") + test + ")?1:0", "-format", "%[fx:mean]", "info:"},
               &out);
    return std::atof(out.c_str());
}

}  // namespace

TEST(PrintedFabricWindow, FabricPageAndMultiFabricPage) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    // Fabric A in red and blue, fabric B in greens.
    const weavegen::Rows twill = {"1100", "0110", "0011", "1001"};
    std::string a = weavegen::smallFabricFile(twill, 4), b = a;
    // Fabric A names two overprint colours: their labels lie on them.
    a.insert(a.find("#BACKCOLOR="), "#OVERPRINT_COLORS_WARP=2\n250 240 100 250 240 100 0 0 0\x01Y2\x01Lemon\n"
                                 "20 30 120 20 30 120 0 0 0\x01" "B1\x01Navy\n");
    // The print logo beside the report's folder: a blue block, 20 x 10.
    ASSERT_EQ(mkdir(home.file("html").c_str(), 0700), 0);
    qtest::run({"convert", "-size", "20x10", "xc:rgb(20,160,220)", home.file("html/logo.gif")});
    // Weft colours of their own: A's as its warp's, B's dark greens.
    a.insert(a.find("#BINDING"), "# Colors\n2\n230 40 0\n0 60 255\n");
    b.insert(b.find("#BINDING"), "# Colors\n2\n20 90 40\n30 110 50\n");
    b.replace(b.find("230 40 0\n0 60 255"), 17, "20 200 60\n40 220 90");
    // Fabric B's second colourway, "Spring", has red wefts on the same
    // yarns; it reaches the multi-fabric cell through the TECH file saved
    // from B.
    b += "#VARIANTS=2\n#VAR_NAME=Autumn\n#END\n#VAR_NAME=Spring\n";
    for (const char *yarn : {"25", "26"})
        b += std::string("#VAR_YARN=") + yarn + " -1\n#Y_DEF=A\n#Y_COLOR=0 230 40 0\n#Y_END\n";
    b += "#END\n#\n";
    fabricA = home.file("fabA.fab");
    fabricB = home.file("fabB.fab");
    qtest::writeFile(fabricA, a);
    qtest::writeFile(fabricB, b);
    techA = home.file("fabA.tech");
    techB = home.file("fabB.tech");
    ASSERT_EQ(qtest::run({QFABRIC_PATH, "fabric", fabricA, "--save", "28", techA}), 0);
    ASSERT_EQ(qtest::run({QFABRIC_PATH, "fabric", fabricB, "--save", "28", techB}), 0);
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=0\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n"
                              "#PRINT_TO_FILE=1\n#PRINT_FILE_DST=1\n#PRINT_TITLE=1\n#PRINT_YARNS_WARP_WEFT=1 1\n"
                              "#PRINT_LEFT_BORDER=0.00\n#PRINT_UPPER_BORDER=0.00\n"
                              "#PRINT_WIDTH=100.00\n#PRINT_HEIGHT=120.00\n#CUT_PRINT=0\n#PRINT_LOGO=2\n#PATH_HTML=" + home.file("html") + "\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkThePrintedFabric, &reportPath, fabricA);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(walk.output.find("Unknown"), std::string::npos) << walk.output;
    EXPECT_EQ(walk.emptySlots().count(kSlotMultiFabricGrid), 0u);
    EXPECT_EQ(r["page"], "1");
    EXPECT_EQ(r["modifiedbefore"], "0");
    EXPECT_EQ(r["modified"], "0");
    EXPECT_EQ(r["modifiedjacquard"], "0");
    EXPECT_EQ(r["dialog"], "1 mode 1");
    EXPECT_EQ(r["cells"], techA + " " + techB + " current 1");
    EXPECT_EQ(r["colourways"], "[] [Spring] [Spring] [] [Spring]");
    EXPECT_EQ(r["multi"], "1");
    EXPECT_EQ(r["deleted"], "1 0");
    // The icons: A red and blue, B in greens; an emptied cell white.
    int c0[3] = {}, c1[3] = {}, gone[3] = {}, again[3] = {};
    std::sscanf(r["icon0"].c_str(), "%d %d %d", &c0[0], &c0[1], &c0[2]);
    std::sscanf(r["icon1"].c_str(), "%d %d %d", &c1[0], &c1[1], &c1[2]);
    std::sscanf(r["icon1gone"].c_str(), "%d %d %d", &gone[0], &gone[1], &gone[2]);
    std::sscanf(r["icon1again"].c_str(), "%d %d %d", &again[0], &again[1], &again[2]);
    EXPECT_GT(c0[0], c1[0] + 40) << r["icon0"] << " / " << r["icon1"];
    EXPECT_GT(c1[1], c0[1] + 40) << r["icon0"] << " / " << r["icon1"];
    EXPECT_GT(gone[0] + gone[1] + gone[2], 3 * 240) << r["icon1gone"];
    EXPECT_EQ(r["picked"], techA + " 1");
    EXPECT_EQ(r["opened"], "20 90 40 30 110 50 | 230 40 0 230 40 0 1");
    EXPECT_EQ(r["reopened"], "20 90 40 30 110 50 | 230 40 0 230 40 0 1");
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(again[k], c0[k], 3) << r["icon1again"] << " / " << r["icon0"];

    // The stacked page: A (red and blue) above, B (greens) below.
    EXPECT_EQ(r["stacked"], "1 current " + fabricA);
    EXPECT_EQ(r["forgetagain"], "0");
    {
        const std::string stacked = home.file("Desktop/stacked.png");
        // Cloth of each half, above the overprint labels.
        const std::vector<int> top = meanColour(stacked, 0, 40, 394, 50), bottom = meanColour(stacked, 0, 275, 394, 50);
        EXPECT_GT(bottom[1], top[1] + 60) << top[0] << " " << top[1] << " " << top[2] << " / " << bottom[0] << " "
                                          << bottom[1] << " " << bottom[2];
    }
    // The fabric page: 100 x 120 mm at 100 dpi, a title band of 7 mm with
    // dark text on white, the cloth, two legend rows of 12 mm.
    const std::string single = home.file("Desktop/single.png");
    std::string size;
    qtest::run({"identify", "-format", "%w %h", single}, &size);
    EXPECT_EQ(size, "394 472");
    const std::vector<int> title = meanColour(single, 0, 0, 394, 27);
    EXPECT_LT(title[0], 250);  // text in it
    EXPECT_GT(title[0], 150);  // mostly white
    std::string darkest;
    qtest::run({"convert", single, "-crop", "394x27+0+0", "+repage", "-colorspace", "Gray", "-format", "%[fx:int(255*minima)]",
                "info:"},
               &darkest);
    EXPECT_LT(std::atoi(darkest.c_str()), 80) << darkest;
    // The warp legend's first swatch in the first warp colour.
    const std::vector<int> swatch = meanColour(single, 10, 472 - 94 + 40, 20, 5);
    EXPECT_EQ(swatch, (std::vector<int>{230, 40, 0}));

    // The logo at the right end of the title band, scaled to its 27 rows
    // (54 pixels wide).
    EXPECT_EQ(r["logo"], "20 10");
    const std::vector<int> logo = meanColour(single, 394 - 50, 4, 44, 18);
    EXPECT_NEAR(logo[0], 20, 4);
    EXPECT_NEAR(logo[1], 160, 4);
    EXPECT_NEAR(logo[2], 220, 4);
    // The labels 3 mm high, 6 mm above the legend (rows 334..355 from 22 on):
    // each on its colour.
    std::string strip;
    qtest::run({"convert", single, "-crop", "350x22+22+334", "+repage", "-depth", "8", "txt:-"}, &strip);
    auto pixels = [&](const char *hex) {
        int n = 0;
        for (size_t at = strip.find(hex); at != std::string::npos; at = strip.find(hex, at + 1)) ++n;
        return n;
    };
    EXPECT_GT(pixels("#FAF064"), 100);  // lemon
    EXPECT_GT(pixels("#141E78"), 100);  // navy

    // The multi-fabric page: two cells side by side, A reddish, B green.
    const std::string multi = home.file("Desktop/fabA.png");
    qtest::run({"cp", single, qtest::buildDir() + "/tests/printed_fabric_page.png"});
    qtest::run({"cp", multi, qtest::buildDir() + "/tests/printed_multi_fabric_page.png"});
    qtest::run({"identify", "-format", "%w %h", multi}, &size);
    EXPECT_EQ(size, "394 472");
    const std::vector<int> right = meanColour(multi, 217, 150, 150, 300);
    // Cell 1 names B's colourway "Spring": its red wefts lie among B's green
    // warp ends, where B's own colours have no red at all.
    const double redInB = shareOf(multi, 217, 150, 150, 300, "r>0.55&&g<0.35&&b<0.3"),
                 greenInB = shareOf(multi, 217, 150, 150, 300, "g>0.55&&r<0.35");
    EXPECT_GT(redInB, 0.2) << right[0] << " " << right[1] << " " << right[2];
    EXPECT_GT(greenInB, 0.2) << right[0] << " " << right[1] << " " << right[2];
}
