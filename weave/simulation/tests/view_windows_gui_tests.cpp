// Windows of the fabric view in the running program under a private Xvfb.
// The weave cross-section window: its cells are the weave editor's cell
// size ("MESH_PIX=" and the editor's zoom), so that a larger cell setting
// draws a larger section, and a click is read in the cells drawn. The
// rulers at start: "RULER_ON=" shows them through the rulers' own operation,
// so that their toggle says so too.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <string>

// After gtest: the X headers define None.
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "colour/patterns.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string windowsReportPath;

// The lowest row of the area that holds anything but its background, and
// the first column that does, in the row through the middle of layer 1.
std::string drawnExtent(Widget area) {
    Dimension w = 0, h = 0;
    Pixel background = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, XmNbackground, &background, nullptr);
    XImage *img = XGetImage(XtDisplay(area), XtWindow(area), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return "none";
    int lowest = -1;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x)
            if (XGetPixel(img, x, y) != background) {
                lowest = y;
                break;
            }
    XDestroyImage(img);
    return std::to_string(lowest);
}

void walkTheSection() {
    std::ofstream out(windowsReportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    // The 4 x 4 plain weave in the editor (F2, then ( and )).
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    for (const char *k : {"parenleft", "parenright"}) {
        overEditor();
        keys({"key", k});
        pump(300ms);
    }
    out << "start " << weaveRows() << "\n";
    // The view's "Weave cross-section..." opens the window.
    Widget window = widgetNamed("crossSectionWindow");
    XtManageChild(window);
    Widget along = widgetNamed("sectionAlongPick");
    pumpUntil([&] { return XtIsRealized(along) && XtIsManaged(window); });
    // The section along pick 0 from end 0 on, as the pointer on the
    // weave's first cell would choose it.
    drawWeaveCrossSection(0, 0, 0, 0);
    redrawCrossSections(0, 0);
    pump(600ms);
    out << "cell " << cellWidth << " " << cellHeight << " lowest " << drawnExtent(along) << "\n";
    // Pick 0 lies under ends 0 and 2 (layer 1): a click on the middle of
    // end 2's column in layer 1 lifts end 2 over it.
    Position x = 0, y = 0;
    XtTranslateCoords(along, Position(2 * cellWidth + cellWidth / 2), Position(cellHeight + cellHeight / 2), &x, &y);
    keys({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
    pump(500ms);
    out << "clicked " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_cross_section_" +
                                                   std::to_string(cellWidth) + ".png"});
    out.close();
    _exit(0);
}

// The crossing ends of the section along pick 0 over a warp of six colours
// on the 4 x 4 weave: for each of the first eight circles, whether its
// centre shows circle 0's colour.
void walkTheSectionColours() {
    std::ofstream out(windowsReportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    for (const char *k : {"parenleft", "parenright"}) {
        overEditor();
        keys({"key", k});
        pump(300ms);
    }
    setPatternFromText(0, "1A 1B 1D 1F 1G 1H");
    rebuildThreadSequence(0);
    Widget window = widgetNamed("crossSectionWindow");
    XtManageChild(window);
    Widget along = widgetNamed("sectionAlongPick");
    pumpUntil([&] { return XtIsRealized(along) && XtIsManaged(window); });
    drawWeaveCrossSection(0, 0, 0, 0);
    redrawCrossSections(0, 0);
    pump(600ms);
    const CrossSectionLayers &L = crossSectionLayerArrays[0];
    Dimension w = 0, h = 0;
    XtVaGetValues(along, XmNwidth, &w, XmNheight, &h, nullptr);
    XImage *img = XGetImage(XtDisplay(along), XtWindow(along), 0, 0, w, h, AllPlanes, ZPixmap);
    std::string same, pixels;
    for (int i = 0; img && L.n > 0 && i < 8 && (i + 1) * cellWidth <= int(w); ++i) {
        auto centre = [&](int k) {
            return XGetPixel(img, k * cellWidth + cellWidth / 2, L.at(0, k % L.n) * cellHeight + cellHeight / 2);
        };
        same += centre(i) == centre(0) ? '1' : '0';
        pixels += std::to_string(centre(i)) + ",";
    }
    if (img) XDestroyImage(img);
    out << "n " << L.n << "\n";
    out << "same " << same << "\n";
    out << "pixels " << pixels << " cell " << cellWidth << "x" << cellHeight << " area " << w << "x" << h << "\n";
    out.close();
    _exit(0);
}

// The weft field's dependent button (slot 959): insensitive as a change of
// focus leaves it for the single weft group, then sensitive once the weft
// spacing is rebuilt.
void walkTheWeftButton() {
    std::ofstream out(windowsReportPath);
    pump(300ms);
    Widget button = slot(kSlotThreadPositionButton);
    out << "exists " << (button != nullptr) << "\n";
    if (button) {
        XtSetSensitive(button, False);
        setSpacingText(1, "1");
        updateThreadSpacing(1);
        out << "sensitive " << int(XtIsSensitive(button)) << "\n";
    }
    out.close();
    _exit(0);
}

// The three ruler areas (slots 1, 2, 3), the rulers' toggle (169), the
// drawing flag and the setting; then the same after a click on the toggle.
std::string rulerState() {
    std::string s;
    for (int n : {1, 2, 3}) s += char('0' + (slot(n) && XtIsManaged(slot(n))));
    return s + " toggle " + char('0' + XmToggleButtonGetState(slot(169))) + " drawn " + char('0' + rulersShown) +
           " setting " + char('0' + setupInt(SK_RULER_ON));
}

void walkTheRulers() {
    std::ofstream out(windowsReportPath);
    pump(600ms);
    out << "start " << rulerState() << "\n";
    XmToggleButtonSetState(slot(169), !XmToggleButtonGetState(slot(169)), True);
    pump(300ms);
    out << "clicked " << rulerState() << "\n";
    out.close();
    _exit(0);
}

}  // namespace

TEST(Rulers, TheSettingShowsThemWithTheirToggleAtStart) {
    const struct {
        const char *setup, *start, *clicked;
    } cases[] = {
        {"#RULER_ON=1\n#END\n", "111 toggle 1 drawn 1 setting 1", "000 toggle 0 drawn 0 setting 0"},
        {"#RULER_ON=0\n#END\n", "000 toggle 0 drawn 0 setting 0", "111 toggle 1 drawn 1 setting 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        qtest::XvfbServer server;
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;
        const Walk walk = runQuilloWalk(server, home, c.setup, walkTheRulers, &windowsReportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        EXPECT_EQ(walk.report.at("start"), c.start);
        EXPECT_EQ(walk.report.at("clicked"), c.clicked);
    }
}

// The crossing ends' colours follow the colour pattern from the scroll
// position on: six warp colours over a weave of four ends show circle 0's
// colour again at the seventh circle, not at the fifth.
TEST(CrossSectionWindow, CrossingThreadsFollowTheColourPatternPastTheWeave) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#MESH_PIX=20\n#END\n", walkTheSectionColours, &windowsReportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    EXPECT_EQ(r["n"], "4");
    EXPECT_EQ(r["same"], "10000010") << r["pixels"];
}

TEST(WeftSpacing, ARebuiltWeftSpacingMakesItsButtonSensitive) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkTheWeftButton, &windowsReportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(walk.report.at("exists"), "1");
    EXPECT_EQ(walk.report.count("sensitive") ? walk.report.at("sensitive") : "", "1");
}

// Two cell settings: the section is drawn in cells of that size (its lowest
// thread, in layer 1, ends near two cells down), and a click in the layer
// of end 2 at that size toggles that end's cell on pick 0.
TEST(CrossSectionWindow, TheCellSettingSizesTheSectionAndItsClicks) {
    for (int size : {8, 20}) {
        SCOPED_TRACE(size);
        qtest::XvfbServer server;
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;
        const Walk walk = runQuilloWalk(server, home, "#MESH_PIX=" + std::to_string(size) + "\n#END\n",
                                        walkTheSection, &windowsReportPath);
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        auto r = walk.report;
        EXPECT_EQ(r["start"], "1010,0101,1010,0101");
        EXPECT_EQ(r["cell"].substr(0, r["cell"].find(" lowest")), std::to_string(size) + " " + std::to_string(size));
        const int lowest = std::atoi(r["cell"].substr(r["cell"].find("lowest ") + 7).c_str());
        EXPECT_GE(lowest, 2 * size - 4) << r["cell"];
        EXPECT_LE(lowest, 2 * size + 1) << r["cell"];
        EXPECT_EQ(r["clicked"], "1000,0101,1010,0101");
    }
}
