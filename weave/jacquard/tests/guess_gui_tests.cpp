// The user's path: quillo starts on a weave of three regions, each woven
// with its own weave; Jacquard > Guess design from weave... opens the
// dialog, the cell factors are typed in, "Design" shows a three-colour design
// in the jacquard window and "Design and weaves" fills the panel with the
// colours' weaves.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <algorithm>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "jacquard/design_image.h"
#include "jacquard/design_print.h"
#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "simulation/print/print_job.h"
#include "jacquard/image_guess.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/weave_panel.h"
#include "shell/quillo.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

void rayeCB(Widget w, XtPointer client, XtPointer call);
extern int stripeSelectedVariant;

namespace {

using inproc::pump;
using namespace std::chrono_literals;

std::string reportPath;

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

void activate(Widget w) {
    if (!w) return;
    XmPushButtonCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(w, XmNactivateCallback, &cbs);
    pump(300ms);
}

void typeSpin(const char *name, const char *value) {
    Widget t = XtNameToWidget(topLevel, name);
    if (!t) return;
    XmTextFieldSetString(t, const_cast<char *>(value));
    XmAnyCallbackStruct cbs{};
    cbs.reason = XmCR_ACTIVATE;
    XtCallCallbacks(t, XmNactivateCallback, &cbs);
    pump(100ms);
}

std::string matrixText(const BitMatrix &m) {
    std::string s;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) s += getMatrixBit(&m, x, y) ? '1' : '0';
        s += '/';
    }
    return s;
}

int weaveSlots() {
    int n = 0;
    while (n < 256 && jacquardAssignment.weaveEntries[n].matrix.bits) ++n;
    return n;
}

bool managedSlot(int n) { return slot(n) && XtIsManaged(slot(n)); }

void pumpUntilManaged(int n) {
    for (int i = 0; i < 100 && !managedSlot(n); ++i) pump(50ms);
}

std::string dialogText(Widget box) {
    if (!box) return "";
    XmString xs = nullptr;
    XtVaGetValues(box, XmNmessageString, &xs, nullptr);
    char *t = xs ? static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                 : nullptr;
    std::string r = t ? t : "";
    XtFree(t);
    if (xs) XmStringFree(xs);
    return r;
}

// A menu's pane is up on the screen.
bool posted(const char *menu) {
    Widget m = XtNameToWidget(topLevel, (std::string("*") + menu).c_str());
    return m && XtIsManaged(m) && viewable(XtParent(m));
}

void pumpUntilPosted(const char *menu) {
    for (int i = 0; i < 100 && !posted(menu); ++i) pump(50ms);
}

// F10 opens the menu bar, Return the File menu, seven entries down the
// Print cascade; three up from its first entry (wrapping past Preview and
// Print setup...) is "Jacquard design".
void printDesignFromFileMenu(std::ofstream &out) {
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    pump(200ms);
    inproc::keys({"click", "1"});
    pump(200ms);
    inproc::keys({"key", "F10"});
    pump(150ms);
    inproc::keys({"key", "Return"});
    pumpUntilPosted("fileMenu");
    for (int i = 0; i < 7; ++i) {
        inproc::keys({"key", "Down"});
        pump(150ms);
    }
    inproc::keys({"key", "Right"});
    pumpUntilPosted("printMenu");
    out << "printmenu " << posted("printMenu") << "\n";
    for (int i = 0; i < 3; ++i) {
        inproc::keys({"key", "Up"});
        pump(150ms);
    }
    Widget focus = XmGetFocusWidget(XtNameToWidget(topLevel, "*printMenu"));
    out << "chosen " << (focus ? XtName(focus) : "-") << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_print_menu.png"});
    inproc::keys({"key", "Return"});
    pump(300ms);
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    // Jacquard > Guess design from weave...
    activate(XtNameToWidget(topLevel, "*guessDesignEntry"));
    Widget dialog = slot(55);
    for (int i = 0; i < 100 && !viewable(dialog); ++i) pump(50ms);
    out << "dialog " << viewable(dialog) << "\n";
    typeSpin("*spin71T", "4");
    typeSpin("*spin72T", "4");
    typeSpin("*spin75T", "3");
    out << "factors " << guessSettings.cellFactorX << " " << guessSettings.cellFactorY << " " << guessSettings.colorCount
        << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_dialog.png"});
    activate(XtNameToWidget(dialog, "*guessDepth7"));
    pump(1000ms);
    out << "design " << designImage.width << "x" << designImage.height << " " << designImage.designColorCount << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_design.png"});
    activate(XtNameToWidget(dialog, "*guessDepth8"));
    pump(1000ms);
    out << "weaves " << weaveSlots() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_weaves.png"});

    // The shift variants of the second colour's 4 x 4 weave: the warp and
    // the weft have two colours each, so 2 x 2 variants; the panel builds
    // them before it posts the popup (button 3: not inverted).
    // The three stripes have the same area, so the popularity order of
    // their colours is a tie: the colour is found by its weave, and the
    // sizes of all three are reported in order.
    int twill = 1;
    std::vector<std::string> sizes;
    for (int k = 2; k >= 0; --k) {
        const BitMatrix &m = jacquardAssignment.weaveEntries[k].matrix;
        sizes.push_back(std::to_string(m.width) + "x" + std::to_string(m.height));
        if (m.width == 4 && m.height == 4) twill = k;
    }
    std::sort(sizes.begin(), sizes.end());
    out << "sizes " << sizes[0] << " " << sizes[1] << " " << sizes[2] << "\n";
    designImage.currentColor = twill;
    stripeInverted = 0;
    WeaveEntry &e = jacquardAssignment.weaveEntries[twill];
    // The expected variant: one end to the left and one pick up.
    BitMatrix expect;
    allocMatrix(&expect, e.matrix.width, e.matrix.height);
    copyMatrix(&e.matrix, &expect);
    rollMatrixColumns(&expect, -1, 0);
    rollMatrixRows(&expect, 1, 0);
    out << "weave1 " << e.matrix.width << "x" << e.matrix.height << "\n";
    rayeCB(slot(0), const_cast<char *>("2"), nullptr);
    Widget menu = slot(64);
    int shown = 0;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "*stripeVariant" + std::to_string(i);
        Widget b = menu ? XtNameToWidget(menu, name.c_str()) : nullptr;
        if (b && XtIsManaged(b)) ++shown;
    }
    out << "variants " << shown << "\n";
    if (menu) {
        XButtonEvent ev{};
        ev.type = ButtonPress;
        ev.x_root = 200;
        ev.y_root = 500;
        ev.button = 3;
        XmMenuPosition(menu, &ev);
        XtManageChild(menu);
        pump(800ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_shift_variants.png"});
        // A choice whose unmap comes while the menu is still shown is
        // dropped: the weave stays.
        const std::string before = matrixText(e.matrix);
        Widget b3 = XtNameToWidget(menu, "*stripeVariant3");
        activate(b3);
        rayeCB(menu, const_cast<char *>("4"), nullptr);
        out << "dropped " << viewable(XtParent(menu)) << " " << (matrixText(e.matrix) == before) << " "
            << stripeSelectedVariant << "\n";
        // Click the variant of button 3 (one end and one pick along): the
        // menu goes and the variant is applied.
        Position bx = 0, by = 0;
        if (b3) XtTranslateCoords(b3, 10, 10, &bx, &by);
        qtest::run({"xdotool", "mousemove", std::to_string(bx), std::to_string(by)});
        pump(300ms);
        qtest::run({"xdotool", "click", "1"});
        pump(800ms);
        out << "popup-gone " << !viewable(XtParent(menu)) << " " << stripeSelectedVariant << "\n";
    }
    out << "shifted " << (matrixText(e.matrix) == matrixText(expect)) << "\n";

    // The design is woven on the 48 x 48 ends and picks it came from (the
    // conversion controls' weave size): at 300 ends and 250 picks per 10 cm
    // it prints 160 x 192 pixels at 254 dpi.
    designImage.jacquardWeaveWidth = weaveState.ends;
    designImage.jacquardWeaveHeight = weaveState.picks;
    out << "woven " << fabricProperties.warpDensity << " " << fabricProperties.weftDensity << "\n";

    // File > Print > Jacquard design, with the keyboard. First to a USB
    // medium when none is mounted: message 199 and no page.
    const std::string home = getenv("HOME");
    mkdir((home + "/media").c_str(), 0700);
    setUsbMediaBases({home + "/media"}, home + "/media");
    setSetupInt(SK_PRINT_FILE_DST, 5);
    printDesignFromFileMenu(out);
    pumpUntilManaged(45);
    out << "usberror " << managedSlot(45) << " " << (dialogText(slot(45)) == message(199)) << "\n";
    out << "usbpage " << qtest::listFiles(home + "/Desktop").size() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/guess_print_usb.png"});
    if (managedSlot(45)) XtUnmanageChild(slot(45));
    pump(200ms);
    // Then to the desktop folder: the page is written as a PNG file.
    setSetupInt(SK_PRINT_FILE_DST, 1);
    printDesignFromFileMenu(out);
    for (int i = 0; i < 200 && !(*lastPrintFileName() && access((home + "/Desktop/" + lastPrintFileName()).c_str(), F_OK) == 0); ++i)
        pump(50ms);
    pump(500ms);
    const std::string page = home + "/Desktop/" + lastPrintFileName();
    out << "page " << (access(page.c_str(), F_OK) == 0) << "\n";
    std::rename(page.c_str(), (home + "/Desktop/design.png").c_str());
    out << "printerror " << managedSlot(45) << "\n";
    // What the page should show: its parts and the design's bottom-left
    // colour (the page is tiled from the design's bottom row).
    const JacquardPrintLayout l = jacquardPrintLayout(254000, printSettings.jobImageHeight);
    out << "layout " << printSettings.jobImageWidth << " " << printSettings.jobImageHeight << " " << l.title << " "
        << l.legendRow << " " << l.legendRows << "\n";
    // The design's bottom row, colour by colour.
    const DesignImage &im = designImage;
    out << "bottomrow";
    for (int x = 0; x < im.width; ++x) {
        const ColorEntry &c = DesignPalette[im.pixels[size_t(im.height - 1) * size_t(im.bytesPerRow) + size_t(x)]];
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", c.screenR, c.screenG, c.screenB);
        out << " " << rgb;
    }
    out << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(GuessDesign, JacquardMenuGuessesDesignAndWeaves) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    // 48 x 48: warp-faced twill, plain and weft-faced twill in stripes of 16.
    const weavegen::Rows faces[3] = {{"1110", "0111", "1011", "1101"}, {"10", "01"}, {"1000", "0100", "0010", "0001"}};
    weavegen::Rows rows;
    for (int y = 0; y < 48; ++y) {
        std::string r;
        for (int x = 0; x < 48; ++x) {
            const weavegen::Rows &f = faces[(x / 16 + y / 16) % 3];
            r += f[size_t(y) % f.size()][size_t(x) % f[0].size()];
        }
        rows.push_back(r);
    }
    const std::string fabric = home.file("regions.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(rows, 48));
    ASSERT_EQ(mkdir(home.file("Desktop").c_str(), 0700), 0);
    // A PNG printer at 254 dpi on a small page, with title and weave legend.
    const std::string setup = "#PRINTER_TYPE=PNG\n#PRINT_MODE=1\n#PRINTER_XDPI=254000\n#PRINTER_YDPI=254000\n"
                              "#PRINT_TO_FILE=1\n#PRINT_FILE_DST=1\n#PRINT_TITLE=1\n#PRINT_WEAVES=1\n"
                              "#PRINT_WIDTH=60.00\n#PRINT_HEIGHT=80.00\n#END\n";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, setup, walk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["weave"], "48x48") << w.output;
    EXPECT_EQ(r["dialog"], "1");
    EXPECT_EQ(r["factors"], "4 4 3");
    EXPECT_EQ(r["design"], "12x12 3");
    EXPECT_EQ(r["weaves"], "3");
    EXPECT_EQ(r["sizes"], "2x2 4x4 4x4");
    EXPECT_EQ(r["weave1"], "4x4");
    EXPECT_EQ(r["variants"], "4");  // buttons 4 to 24 hidden
    EXPECT_EQ(r["shifted"], "1");
    EXPECT_EQ(r["dropped"], "1 1 -1");
    EXPECT_EQ(r["popup-gone"], "1 -1");

    // Printing the design: to a missing USB medium message 199 and no page;
    // to the desktop a PNG page, read back with ImageMagick.
    EXPECT_EQ(r["printmenu"], "1");
    EXPECT_EQ(r["chosen"], "printKind20");
    EXPECT_EQ(r["usberror"], "1 1");
    EXPECT_EQ(r["usbpage"], "0");
    EXPECT_EQ(r["page"], "1");
    EXPECT_EQ(r["printerror"], "0");
    std::istringstream layout(r["layout"]);
    int width = 0, height = 0, title = 0, legendRow = 0, legendRows = 0;
    layout >> width >> height >> title >> legendRow >> legendRows;
    const std::string page = home.file("Desktop/design.png");
    qtest::run({"cp", page, qtest::buildDir() + "/tests/guess_print_page.png"});
    std::string size;
    qtest::run({"identify", "-format", "%w %h", page}, &size);
    EXPECT_EQ(size, std::to_string(width) + " " + std::to_string(height));
    ASSERT_GT(width, 100);
    EXPECT_EQ(title, 70);  // PRINT_TITLE_MM= 7 at 254 dpi
    EXPECT_EQ(legendRows, 1);
    ASSERT_GT(legendRow, 10);
    ASSERT_GT(height, title + legendRow + 10);
    // The title's text is dark on white; the legend's frame line is grey.
    std::string darkest;
    qtest::run({"convert", page, "-crop", std::to_string(width) + "x" + std::to_string(title) + "+0+0", "-colorspace",
                "Gray", "-depth", "8", "-format", "%[min]", "info:"},
               &darkest);
    EXPECT_LT(std::atoi(darkest.c_str()), 64) << darkest;
    EXPECT_EQ(qtest::imagePixel(page, width / 2, title), "808080");
    // The page's bottom rows show the design's bottom row at its woven size
    // (a design pixel 160 / 12 pixels wide, 16 high) from the left edge,
    // repeating every 160 pixels.
    EXPECT_EQ(r["woven"], "300 250");
    std::istringstream bottom(r["bottomrow"]);
    std::vector<std::string> colours;
    for (std::string c; bottom >> c;) colours.push_back(c);
    ASSERT_EQ(colours.size(), 12u);
    auto near = [](const std::string &a, const std::string &b) {
        if (a.size() != 6 || b.size() != 6) return false;
        for (int k = 0; k < 3; ++k)
            if (std::abs(std::stoi(a.substr(size_t(2 * k), 2), nullptr, 16) - std::stoi(b.substr(size_t(2 * k), 2), nullptr, 16)) > 8)
                return false;
        return true;
    };
    for (int repeat = 0; repeat < 3; ++repeat)
        for (int i = 0; i < 12; ++i) {
            const int x = repeat * 160 + (2 * i + 1) * 160 / 24;
            const std::string got = qtest::imagePixel(page, x, height - 8);
            EXPECT_TRUE(near(got, colours[size_t(i)])) << x << ": " << got << " " << colours[size_t(i)];
        }
}
