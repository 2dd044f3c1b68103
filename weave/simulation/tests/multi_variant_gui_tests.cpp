// The multi-fabric page in colourway mode in the running program: the print
// dialog's page menu opens the grid with one cell per colourway of the
// current fabric, each showing the fabric's icon in its colourway's colours.
#include <gtest/gtest.h>

#include "in_process_quillo.h"
#include "weave_writer.h"

#include <X11/Xutil.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "colour/colour_tables.h"
#include "colour/colourways.h"
#include "colour/variants.h"
#include "shell/slots.h"
#include "shell/module_calls.h"
#include "simulation/print/multi_fabric.h"

namespace {

using namespace inproc;

std::string reportPath;
std::string fabricPathMultiVariant;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(Widget w) { return w && XtIsManaged(w); }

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

void walkTheColourwayPage() {
    std::ofstream out(reportPath);
    pump(800ms);
    // Two colourways: the file's red and blue, and one in greens.
    fabricColourways.type = 1;
    fabricColourways.count = 2;
    rebuildVariantTable();
    saveColorsToVariant();
    {
        VariantRecord &green = *variantTable[1];
        green.name = "greens";
        const int rgb[2][3] = {{20, 200, 60}, {40, 220, 90}};
        for (int k : {0, 1, 25, 26}) {
            ColorEntry &e = green.colors[k];
            const int *c = rgb[k % 25];
            e.screenR = e.printR = uint8_t(c[0]);
            e.screenG = e.printG = uint8_t(c[1]);
            e.screenB = e.printB = uint8_t(c[2]);
        }
    }
    out << "ways " << variantTable.size() << "\n";
    press(named("printSetup"));
    pumpUntil([] { return managed(named("window13")); });
    press(named("printMulti33"));
    Widget dialog = named("multiFabricWindow");
    pumpUntil([&] { return managed(dialog); });
    out << "dialog " << managed(dialog) << " mode " << multiVariantMode << "\n";
    typeInto(named("multiColumns"), "2");
    typeInto(named("multiRows"), "1");
    // The icons are made as the cells are first drawn: wait until the window
    // shows both cells in their colourways (on a busy machine that comes
    // late; the wait ends on what it reads, not after a count of rounds).
    Widget grid = slot(kSlotMultiFabricGrid);
    auto mean = [&](int x, int k) {
        int c[3] = {};
        std::sscanf(meanOfWindow(grid, x, 10, 100).c_str(), "%d %d %d", &c[0], &c[1], &c[2]);
        return c[k];
    };
    pumpUntil([&] { return mean(10, 0) > mean(130, 0) + 40 && mean(130, 1) > mean(10, 1) + 40; }, 120000ms);
    std::string cells;
    for (int i = 0; i < 2; ++i) cells += std::to_string(multiFabricCells()[size_t(i)].variant) + " ";
    out << "cells " << cells << "\n";
    out << "icon0 " << meanOfWindow(grid, 10, 10, 100) << "\nicon1 " << meanOfWindow(grid, 130, 10, 100) << "\n";
    // Below each cell's icon, right of its name: the current cell (0) is not
    // highlighted in colourway mode.
    auto bands = [&] { return meanOfWindow(grid, 100, 123, 8) + " / " + meanOfWindow(grid, 220, 123, 8); };
    out << "variantbands " << bands() << "\n";
    // A page of fabric files: both cells the fabric, the first current: its
    // band in the current-cell colour, the other's white.
    press(named("printMulti32"));
    pumpUntil([&] { return managed(dialog) && multiFabricMode != 0; });
    for (int i = 0; i < 2; ++i) setMultiFabricCellFile(i, fabricPathMultiVariant);
    printMultiFabricCB(grid, const_cast<char *>("18"), nullptr);
    pumpUntil(
        [&] {
            if (bands().substr(0, 10) == "255 255 0 ") return true;
            printMultiFabricCB(grid, const_cast<char *>("18"), nullptr);
            return false;
        },
        120000ms);
    out << "fabricbands " << bands() << " current " << currentCell << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/multi_variant_dialog.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(MultiVariantWindow, ColourwayCellsShowTheFabricInTheirColours) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    const std::string fabric = home.file("fabA.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile({"1100", "0110", "0011", "1001"}, 4));
    fabricPathMultiVariant = fabric;
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=0\n#PRINT_TO_FILE=1\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTheColourwayPage, &reportPath, fabric);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    EXPECT_EQ(r["ways"], "2");
    EXPECT_EQ(r["dialog"], "1 mode 1");
    EXPECT_EQ(r["cells"], "0 1 ");
    // Colourway 1 red and blue, colourway 2 in greens; no cell left blank.
    int c0[3] = {}, c1[3] = {};
    std::sscanf(r["icon0"].c_str(), "%d %d %d", &c0[0], &c0[1], &c0[2]);
    std::sscanf(r["icon1"].c_str(), "%d %d %d", &c1[0], &c1[1], &c1[2]);
    EXPECT_LT(c0[0] + c0[1] + c0[2], 3 * 200) << r["icon0"];
    EXPECT_GT(c0[0], c1[0] + 40) << r["icon0"] << " / " << r["icon1"];
    EXPECT_GT(c1[1], c0[1] + 40) << r["icon0"] << " / " << r["icon1"];
    EXPECT_EQ(r["variantbands"], "255 255 255 / 255 255 255");
    EXPECT_EQ(r["fabricbands"], "255 255 0 / 255 255 255 current 0");
}
