// The weave editor's cross-section strips in the running program under a
// private Xvfb: F2 opens the editor, ( and ) make the 4 x 4 plain weave, the
// "Cross-section strips" toggle shows the strips under and beside the weave,
// the pointer on a cell chooses the pick and the end in section, and clicks
// on the layers of the strips toggle the weave cells of the threads drawn
// there.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <string>
#include <utility>

// After gtest: the X headers define None.
#include "shell/quillo.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

std::pair<int, int> onScreen(Widget w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), x, y, &rx, &ry, &child);
    return {rx, ry};
}

void clickAt(std::pair<int, int> p) {
    keys({"mousemove", std::to_string(p.first), std::to_string(p.second), "sleep", "0.1", "click", "1"});
    pump(400ms);
}

// The middle of the weave cell of end e, pick p, and of layer `layer` of the
// strips at end e (slot 81) or pick p (slot 82).
std::pair<int, int> weaveCell(int e, int p) {
    Dimension h = 0;
    XtVaGetValues(slot(156), XmNheight, &h, nullptr);
    return onScreen(slot(156), (e + 2 - weaveFirstColumn()) * cellWidth + cellWidth / 2,
                    int(h) - (p + 2 - weaveFirstRow() + 1) * cellHeight + cellHeight / 2);
}
std::pair<int, int> underEnd(int e, int layer) {
    const int x = weaveCell(e, 0).first;
    return {x, onScreen(slot(81), 0, layer * cellHeight + cellHeight / 2).second};
}
std::pair<int, int> besidePick(int p, int layer) {
    const int y = weaveCell(0, p).second;
    return {onScreen(slot(82), layer * cellWidth + cellWidth / 2, 0).first, y};
}

void walkTheStrips() {
    std::ofstream out(reportPath);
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
    out << "start " << weaveRows() << "\n";
    // The toggle shows the two strips. It sits low in the control column,
    // below what the dialog shows on this screen: it is switched as its
    // click would switch it.
    XmToggleButtonSetState(slot(142), True, True);
    pumpUntil([] { return XtIsManaged(slot(81)) && XtIsManaged(slot(82)); });
    Dimension h81 = 0, w82 = 0;
    XtVaGetValues(slot(81), XmNheight, &h81, nullptr);
    XtVaGetValues(slot(82), XmNwidth, &w82, nullptr);
    out << "strips " << int(XtIsManaged(slot(81))) << int(XtIsManaged(slot(82))) << " " << h81 / cellHeight << " "
        << w82 / cellWidth << "\n";
    // Pick 0 and end 0 in section: the pointer on their cell.
    const auto cell = weaveCell(0, 0);
    keys({"mousemove", std::to_string(cell.first), std::to_string(cell.second)});
    pump(400ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_cross_section_strips.png"});
    // Under the weave, pick 0 passes over ends 1 and 3 (layer 0) and under
    // ends 0 and 2 (layer 1).
    clickAt(underEnd(1, 0));
    out << "pickOverEnd1 " << weaveRows() << "\n";
    clickAt(underEnd(0, 0));  // no thread of the group lies there
    out << "emptyLayer " << weaveRows() << "\n";
    clickAt(underEnd(0, 1));
    out << "pickUnderEnd0 " << weaveRows() << "\n";
    // Beside the weave lie the ends of end 0's dent, two to a dent: at each
    // pick the end over it (layer 0), the pick (1) and the end under it (2).
    // End 0 (now down on picks 0, 1 and 3) lies over pick 2 and under pick 1.
    clickAt(besidePick(2, 0));
    out << "endOverPick2 " << weaveRows() << "\n";
    clickAt(besidePick(1, 1));  // the pick itself
    out << "pickLayer " << weaveRows() << "\n";
    clickAt(besidePick(1, 2));
    out << "endUnderPick1 " << weaveRows() << "\n";
    out.close();
    _exit(0);
}

}  // namespace

TEST(CrossSectionStrips, ClicksOnTheLayersToggleTheirCells) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=16\n#END\n"), walkTheStrips, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    auto r = walk.report;
    EXPECT_EQ(r["start"], "1010,0101,1010,0101");
    // Under the weave a pick to a group: the picks over and under; beside
    // it the dent's two ends and the pick.
    EXPECT_EQ(r["strips"], "11 2 3");
    EXPECT_EQ(r["pickOverEnd1"], "1110,0101,1010,0101");
    EXPECT_EQ(r["emptyLayer"], "1110,0101,1010,0101");
    EXPECT_EQ(r["pickUnderEnd0"], "0110,0101,1010,0101");
    EXPECT_EQ(r["endOverPick2"], "0110,0101,0010,0101");
    EXPECT_EQ(r["pickLayer"], "0110,0101,0010,0101");
    EXPECT_EQ(r["endUnderPick1"], "0110,1101,0010,0101");
}
