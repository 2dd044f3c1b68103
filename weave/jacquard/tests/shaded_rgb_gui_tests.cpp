// The user's path with an RGB design, in one quillo run: a fabric with an
// RGB design and two weaves opens; 'j' raises the jacquard window; Jacquard >
// Convert design (keyboard) converts with type 4 through the weave
// combinations and F2 shows the weave; Design > Rotate turns the design; the
// colour-space plot is drawn three times over the image (weave colours, both,
// design colours). Screenshots of each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "in_process_quillo.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "jacquard/shaded_rgb.h"
#include "jacquard/design_commands.h"
#include "jacquard/jacquard_view.h"
#include "jacquard/weave_panel.h"
#include "jacquard/weave_icon.h"
#include "simulation/view/view_state.h"
#include "colour/colour_tables.h"
#include "simulation/view/fabric_view_x.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

void exposeJacWeavesCB(Widget, XtPointer, XtPointer);
int weaveViewSimulationOn();

namespace {

using inproc::pump;
using weavegen::line;
using namespace std::chrono_literals;

constexpr int kW = 64, kH = 32;
// A red triangle on the lower left over a gradient: the rotation shows.
uint8_t channel(int x, int y, int k) {
    if (x < 2 * y) return k == 0 ? 252 : 16;
    return uint8_t((x * 4 + y * 2 + k * 60) % 256 / 4 * 4);
}

std::string reportPath, shotPrefix;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

void shotOf(Widget w, const std::string &name) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", XtWindow(w));
    qtest::run({"import", "-window", id, shotPrefix + name + ".png"});
}

Widget named(const char *name) { return XtNameToWidget(slot(kSlotJacquardWindow), name); }

void activate(const char *name) {
    if (Widget w = named(name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    for (int i = 0; i < 40 && conversionPending; ++i) pump(50ms);
    pump(300ms);
}

// Distinct colours in the plot's region of the image area.
int plotColours(int *background) {
    Widget a = slot(kSlotJacquardImage);
    Dimension w = 0, h = 0;
    Pixel bg = 0;
    XtVaGetValues(a, XmNwidth, &w, XmNheight, &h, XmNbackground, &bg, nullptr);
    const int s = h / 3;
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), 0, 0, unsigned(std::min<int>(w, s * 3 / 2)), unsigned(3 * s),
                            AllPlanes, ZPixmap);
    if (!img) return -1;
    std::set<unsigned long> colours;
    *background = 0;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            colours.insert(p);
            *background += p == bg;
        }
    XDestroyImage(img);
    return int(colours.size());
}

void walk() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    pump(500ms);
    out << "loaded " << designImage.width << "x" << designImage.height << " type " << designImage.imageType << "\n";
    if (Widget user = XtNameToWidget(topLevel, "*modeUser")) XmToggleButtonSetState(user, True, True);
    pump(200ms);
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("j");
    for (int i = 0; i < 100 && !(slot(kSlotJacquardImage) && isWidgetViewable(slot(kSlotJacquardImage))); ++i)
        pump(50ms);
    pump(500ms);
    out << "ctype " << conversionSettings.conversionType << "\n";
    // The panel's headers of an RGB design show the colour each weave makes
    // with the thread colours, as the conversion computes it.
    uint8_t c0[3] = {}, c1[3] = {};
    const bool made = reinforcedWeaveColor(0, c0) && reinforcedWeaveColor(1, c1);
    exposeJacWeavesCB(nullptr, const_cast<char *>("2"), nullptr);
    pump(300ms);
    auto paletteIs = [](int i, const uint8_t *c) {
        const ColorEntry &e = DesignPalette[i];
        return e.screenR == c[0] && e.screenG == c[1] && e.screenB == c[2];
    };
    out << "weavecolours " << made << " " << (std::memcmp(c0, c1, 3) != 0) << " headers " << paletteIs(0, c0)
        << paletteIs(1, c1) << "\n";
    out << "weavergb " << int(c0[0]) << "," << int(c0[1]) << "," << int(c0[2]) << " " << int(c1[0]) << ","
        << int(c1[1]) << "," << int(c1[2]) << "\n";
    // Button 1 on the design makes current the weave whose colour is
    // nearest the pixel's: the pixel under the pointer takes weave 1's
    // colour, then weave 0's.
    {
        Widget a = slot(kSlotJacquardImage);
        int dx = 0, dy = 0;
        imageToDesignCoords(3, 3, &dx, &dy);
        wrapDesignCoords(&dx, &dy);
        uint8_t *px = designImage.pixels.data() + size_t(dy) * size_t(designImage.bytesPerRow) + size_t(dx) * 3;
        char id[32];
        std::snprintf(id, sizeof id, "%lu", XtWindow(a));
        std::string picked;
        for (const uint8_t *c : {c1, c0}) {
            std::memcpy(px, c, 3);
            qtest::run({"xdotool", "mousemove", "--window", id, "3", "3"});
            pump(200ms);
            qtest::run({"xdotool", "click", "1"});
            pump(400ms);
            picked += std::to_string(designImage.currentColor);
        }
        out << "picked " << picked << "\n";
    }
    // Colour pictures in the panel are drawn as simulated cloth while the
    // fabric view shows the simulation.
    {
        Widget panel = slot(kSlotJacquardWeaveGrid);
        auto grabPanel = [panel] {
            Dimension w = 0, h = 0;
            XtVaGetValues(panel, XmNwidth, &w, XmNheight, &h, nullptr);
            std::vector<unsigned long> px;
            XImage *img = XGetImage(XtDisplay(panel), XtWindow(panel), 0, 0, w, h, AllPlanes, ZPixmap);
            if (!img) return px;
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x) px.push_back(XGetPixel(img, x, y));
            XDestroyImage(img);
            return px;
        };
        convertImageCommand("1");  // pictures in the thread colours
        pump(400ms);
        const int before = weaveViewSimulationOn();
        const std::vector<unsigned long> cutOut = grabPanel();
        shotOf(panel, "panel_colour");
        switchViewKind(12, 1);
        pump(800ms);
        exposeJacWeavesCB(nullptr, const_cast<char *>("2"), nullptr);
        pump(400ms);
        const std::vector<unsigned long> simulated = grabPanel();
        shotOf(panel, "panel_simulated");
        out << "simulation " << before << weaveViewSimulationOn() << " differs " << (cutOut != simulated) << "\n";
        switchViewKind(9, 1);
        convertImageCommand("1");
        pump(400ms);
    }
    // Jacquard > Convert design from the main window's menu bar.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("c");
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == 128); ++i) pump(50ms);
    out << "converted " << conversionDone << " " << weaveState.ends << "x" << weaveState.picks << " combinations "
        << (combinationCount > 1) << "\n";
    XmString label = nullptr;
    if (Widget w = named("*jcRgbCount")) XtVaGetValues(w, XmNlabelString, &label, nullptr);
    char *text = nullptr;
    if (label) text = static_cast<char *>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    // The label's line break is a separator of the compound string.
    std::string shown = combinationLabelText;
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    out << "label " << (text && std::string(text) == shown) << "\n";
    out << "labeltext " << (text ? text : "(none)") << "|" << combinationLabelText << "\n";
    if (text) XtFree(text);
    if (label) XmStringFree(label);
    // A new zoom of the fabric view redraws the open panel: the conversion's
    // combinations and the design's output size stay as they were, while
    // the fit warnings take the size fields as they stand.
    {
        const int count = combinationCount, base = baseWeaveCount;
        const std::vector<WeaveCombination> table(weaveCombinations, weaveCombinations + std::max(count, 0));
        const int ends = designImage.jacquardWeaveWidth, picks = designImage.jacquardWeaveHeight;
        Widget field = slot(70);
        char *kept = field ? XmTextFieldGetString(field) : nullptr;
        if (field) XmTextFieldSetString(field, const_cast<char *>("7"));
        const int zoom = viewZoom;
        setViewZoom(zoom == 1 ? 2 : 1);
        pump(300ms);
        const bool same = combinationCount == count && baseWeaveCount == base && weaveCombinations &&
                          std::memcmp(table.data(), weaveCombinations, table.size() * sizeof(WeaveCombination)) == 0;
        out << "relayout " << same << " " << (designImage.jacquardWeaveWidth == ends) << " "
            << (designImage.jacquardWeaveHeight == picks) << " " << weavePanelView.fieldWeaveWidth << " "
            << (count > 1) << "\n";
        if (field) XmTextFieldSetString(field, kept ? kept : const_cast<char *>(""));
        if (kept) XtFree(kept);
        setViewZoom(zoom);
        pump(300ms);
    }
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F2");
    pump(1000ms);
    qtest::run({"import", "-window", "root", shotPrefix + "weave.png"});
    // The jacquard window in front again; Design > Rotate.
    Widget shell = slot(kSlotJacquardWindow);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell) XMapRaised(XtDisplay(shell), XtWindow(shell));
    pump(800ms);
    shotOf(slot(kSlotJacquardWindow), "before_rotate");
    activate("*jdRotate");
    out << "rotated " << designImage.width << "x" << designImage.height << "\n";
    shotOf(slot(kSlotJacquardWindow), "rotated");
    // The plot, three times.
    int plotCounts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        activate("*jdPlot");
        int bg = 0;
        const int colours = plotColours(&bg);
        out << "plot" << k << " " << colorPlotView << " " << (colours >= 3) << " " << (bg > 0) << "\n";
        out << "plotraw" << k << " " << colours << " " << bg << "\n";
        plotCounts[k] = colours;
        shotOf(slot(kSlotJacquardImage), "plot" + std::to_string(k));
    }
    // Both views and the design view show the design's many colours.
    out << "plotmore " << (plotCounts[1] > plotCounts[0] && plotCounts[2] > plotCounts[0]) << "\n";
    // Convert, keep for undo: one indexed colour per combination, type 3;
    // the panel's undo brings the RGB design back with type 4.
    activate("*jcConvertKeep");
    for (int i = 0; i < 200 && !conversionDone; ++i) pump(50ms);
    out << "kept " << designImage.imageType << " " << conversionSettings.conversionType << " "
        << (hasKeptRgbDesign() ? 1 : 0) << "\n";
    shotOf(slot(kSlotJacquardWindow), "kept");
    swapWeaveAssignmentBackup();
    pump(300ms);
    out << "restored " << designImage.imageType << " " << conversionSettings.conversionType << " "
        << designImage.width << "x" << designImage.height << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string fabricText() {
    // A plain weave and a 1/3 twill: half and a quarter of the points show the
    // warp, so the two weaves make different colours.
    const weavegen::Rows plain = {"10", "01"}, twill = {"1000", "0100", "0010", "0001"};
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    // Warp 1A 1B (red, blue), weft 1a 1b.
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n1A 1B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n1a 1b\n";
    std::string pixels;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k) pixels += char(channel(x, y, k));
    const std::string image = line("IMAGE_TYPE=", "2") + line("IMAGE_X=", std::to_string(kW)) +
                              line("IMAGE_Y=", std::to_string(kH)) + line("JAC_WEAVE_X=", "128") +
                              line("JAC_WEAVE_Y=", "64") + weavegen::zblock("IMAGE_COMPRESS=", pixels);
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "4") + line("WEAVE_NO=", "0 0 0") +
                                   block(plain) + line("WEAVE_NO=", "1 1 1") + block(twill) + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

TEST(ShadedRgbWalk, ConvertRotateAndPlot) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("rgb.fab");
    qtest::writeFile(fabric, fabricText());
    shotPrefix = qtest::buildDir() + "/tests/shaded_rgb_";
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#IMAGE_GRID_VIEW=0\n#END\n", walk, &reportPath, fabric);
    const std::string &output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["loaded"], "64x32 type 2") << output;
    EXPECT_EQ(r["ctype"], "4");
    EXPECT_EQ(r["weavecolours"], "1 1 headers 11") << r["weavergb"];
    EXPECT_EQ(r["picked"], "10");
    EXPECT_EQ(r["simulation"], "01 differs 1");
    EXPECT_EQ(r["converted"], "1 128x64 combinations 1") << output;
    EXPECT_EQ(r["label"], "1") << r["labeltext"];
    EXPECT_EQ(r["relayout"], "1 1 1 7 1");
    EXPECT_EQ(r["rotated"], "32x64");
    EXPECT_EQ(r["plot0"], "1 1 1") << r["plotraw0"];
    EXPECT_EQ(r["plot1"], "2 1 1") << r["plotraw1"];
    EXPECT_EQ(r["plot2"], "3 1 1") << r["plotraw2"];
    EXPECT_EQ(r["kept"], "1 3 1") << output;
    EXPECT_EQ(r["restored"], "2 4 32x64");
    EXPECT_EQ(r["plotmore"], "1") << r["plotraw0"] << " " << r["plotraw1"] << " " << r["plotraw2"];
    EXPECT_EQ(output.find("unknown callback"), std::string::npos) << output;
}

}  // namespace
