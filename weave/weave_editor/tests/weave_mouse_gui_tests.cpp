// Drawing into the weave editor with the mouse in the running program under
// a private Xvfb: F2 opens the editor, ( and ) make the 2 x 2 start weave
// 4 x 4, then clicks and drags set and clear cells through xdotool, and
// clicks in the margins insert an end and delete a pick.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// The screen position of the middle of picture cell (c, r) of the editor.
std::pair<int, int> cellOnScreen(int c, int r) {
    Widget a = slot(156);
    Dimension h = 0;
    XtVaGetValues(a, XmNheight, &h, nullptr);
    const int x = (c - weaveFirstColumn()) * cellWidth + cellWidth / 2;
    const int y = int(h) - (r - weaveFirstRow() + 1) * cellHeight + cellHeight / 2;
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(XtDisplay(a), XtWindow(a), DefaultRootWindow(XtDisplay(a)), x, y, &rx, &ry, &child);
    return {rx, ry};
}

// Picture cells of end e, pick p; the margins are end -1 and pick -1.
std::vector<std::string> moveTo(int e, int p) {
    const auto [x, y] = cellOnScreen(e + 2, p + 2);
    return {"mousemove", std::to_string(x), std::to_string(y)};
}

// Presses `button` over the first cell, moves through the others and
// releases over the last.
void drag(int button, const std::vector<std::pair<int, int>> &cells) {
    std::vector<std::string> args = moveTo(cells[0].first, cells[0].second);
    args.insert(args.end(), {"sleep", "0.1", "mousedown", std::to_string(button)});
    for (size_t i = 1; i < cells.size(); ++i) {
        const std::vector<std::string> m = moveTo(cells[i].first, cells[i].second);
        args.insert(args.end(), m.begin(), m.end());
        args.insert(args.end(), {"sleep", "0.1"});
    }
    args.insert(args.end(), {"mouseup", std::to_string(button)});
    // The program reads each event as xdotool makes it.
    std::atomic<bool> done{false};
    std::thread run([&] {
        keys(args);
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    run.join();
}

void walkTheUsersPath() {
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
    drag(1, {{1, 0}});
    out << "leftClick " << weaveRows() << "\n";
    drag(3, {{0, 0}});
    out << "rightClick " << weaveRows() << "\n";
    drag(1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    out << "leftDrag " << weaveRows() << "\n";
    drag(3, {{0, 2}, {1, 2}, {2, 2}, {3, 2}});
    out << "rightDrag " << weaveRows() << "\n";
    // Out of the weave (above it, beside it, the margin under it) and back.
    drag(1, {{2, 3}, {2, 4}, {1, 5}, {4, 3}, {5, 3}, {0, -1}, {0, 3}});
    out << "leaving " << weaveRows() << " " << weaveState.ends << "x" << weaveState.picks << "\n";
    // The margins: left under end 1 inserts a copy of it, right left of
    // pick 2 deletes that pick.
    drag(1, {{1, -1}});
    pumpUntil([] { return weaveState.ends == 5; });
    out << "insertEnd " << weaveRows() << "\n";
    drag(3, {{-1, 2}});
    pumpUntil([] { return weaveState.picks == 3; });
    out << "deletePick " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_mouse_drawn.png"});
    out.close();
    _exit(0);
}

TEST(WeaveMouseGui, ClicksAndDragsDrawIntoTheWeave) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    EXPECT_EQ(r["start"], "1010,0101,1010,0101");
    EXPECT_EQ(r["leftClick"], "1110,0101,1010,0101");
    EXPECT_EQ(r["rightClick"], "0110,0101,1010,0101");
    EXPECT_EQ(r["leftDrag"], "0110,1111,1010,0101");
    EXPECT_EQ(r["rightDrag"], "0110,1111,0000,0101");
    // Only the weave's own cells are drawn; the margin inserts nothing.
    EXPECT_EQ(r["leaving"], "0110,1111,0000,1111 4x4");
    EXPECT_EQ(r["insertEnd"], "01110,11111,00000,11111");
    EXPECT_EQ(r["deletePick"], "01110,11111,11111");
}

}  // namespace
