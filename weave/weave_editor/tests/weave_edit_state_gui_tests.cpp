// The weave editor's edit state in the running program under a private
// Xvfb: F2 opens the editor; Edit > Select all, the End selection button and
// a selection dragged in the weave with the middle button each change the
// state, which the selection tools' sensitivity, the colours of the edit
// cursor under the pointer (read back from the server) and the editor's
// title follow.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <X11/extensions/Xfixes.h>
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// The selection tools (crop, delete ends, delete picks, find the pattern,
// mark and replace similar blocks), then the block repeat, then the End
// selection button: 1 for sensitive.
std::string tools() {
    std::string s;
    for (const char *n : {"*weaveOp82", "*weaveOp191", "*weaveOp192", "*weaveOp115", "*weaveOp182", "*weaveOp183",
                          "*weaveOp76"}) {
        Widget w = XtNameToWidget(topLevel, n);
        s += w ? (XtIsSensitive(w) ? '1' : '0') : '-';
    }
    Widget end = slot(147);
    s += std::string(" ") + (end ? (XtIsSensitive(end) ? '1' : '0') : '-');
    return s;
}

// The colours of the cursor the server shows under the pointer: which of
// black, white and red its opaque pixels are.
std::string cursorColours() {
    Display *dpy = XtDisplay(topLevel);
    XSync(dpy, False);
    XFixesCursorImage *c = XFixesGetCursorImage(dpy);
    if (!c) return "none";
    bool black = false, white = false, red = false, other = false;
    for (int i = 0; i < c->width * c->height; ++i) {
        const unsigned long p = c->pixels[i];
        if (((p >> 24) & 0xff) != 0xff) continue;
        switch (p & 0xffffff) {
        case 0x000000: black = true; break;
        case 0xffffff: white = true; break;
        case 0xff0000: red = true; break;
        default: other = true; break;
        }
    }
    XFree(c);
    std::string s;
    if (black) s += "black ";
    if (white) s += "white ";
    if (red) s += "red ";
    if (other) s += "other ";
    return s.empty() ? "empty" : s.substr(0, s.size() - 1);
}

std::string editorTitle() {
    Widget shell = shellOf(slot(156));
    char *title = nullptr;
    if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    return title ? title : "";
}

void report(std::ofstream &out, const char *key) {
    overEditor();
    out << key << " " << weaveState.weaveEditState << " | " << tools() << " | " << cursorColours() << " | "
        << editorTitle() << "\n";
}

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

// The middle button dragged from weave cell (e0, p0) to (e1, p1).
void middleDrag(int e0, int p0, int e1, int p1) {
    const std::pair<int, int> from = cellOnScreen(e0 + 2, p0 + 2), to = cellOnScreen(e1 + 2, p1 + 2);
    const std::vector<std::string> args = {"mousemove", std::to_string(from.first), std::to_string(from.second),
                                           "sleep", "0.1", "mousedown", "2", "mousemove", std::to_string(to.first),
                                           std::to_string(to.second), "sleep", "0.1", "mouseup", "2"};
    std::atomic<bool> done{false};
    std::thread run([&] {
        keys(args);
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    run.join();
}

void walkTheEditStates() {
    std::ofstream out(reportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    // A 4 x 4 weave, so that a selection has room.
    for (const char *k : {"parenleft", "parenright"}) {
        overEditor();
        keys({"key", k});
        pump(300ms);
    }
    pumpUntil([] { return weaveState.ends == 4 && weaveState.picks == 4; });
    report(out, "drawing");
    XtCallCallbacks(XtNameToWidget(topLevel, "*editSelectAll"), XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.weaveEditState == 1; });
    report(out, "all");
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_edit_state_all.png"});
    // The End selection button ends it.
    XtCallCallbacks(slot(147), XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.weaveEditState == 0; });
    report(out, "ended");
    // A selection of 2 x 3 cells dragged in the weave.
    middleDrag(1, 0, 2, 2);
    pumpUntil([] { return weaveState.weaveEditState == 2; });
    report(out, "dragged");
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WeaveEditState, ToolsCursorAndTitleFollowTheState) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=16\n#END\n"), walkTheEditStates, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    auto field = [&](const std::string &key, int n) {
        std::string line = r[key], part;
        std::istringstream in(line);
        for (int i = 0; i <= n; ++i) std::getline(in, part, '|');
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        return part;
    };
    // Drawing: no selection tool, the pencil black on white, no selection
    // in the title.
    EXPECT_EQ(field("drawing", 0), "0") << r["drawing"];
    EXPECT_EQ(field("drawing", 1), "0000000 0") << r["drawing"];
    EXPECT_EQ(field("drawing", 2), "black white") << r["drawing"];
    EXPECT_EQ(field("drawing", 3).find('['), std::string::npos) << r["drawing"];
    // Select all (state 1): every tool, the block repeat too; the cursor in
    // the marker colour on black; the title names the selection.
    EXPECT_EQ(field("all", 0), "1") << r["all"];
    EXPECT_EQ(field("all", 1), "1111111 1") << r["all"];
    EXPECT_EQ(field("all", 2), "black red") << r["all"];
    EXPECT_NE(field("all", 3).find(" [4x4 @0x0]"), std::string::npos) << r["all"];
    // Ended: as when drawing.
    EXPECT_EQ(field("ended", 0), "0") << r["ended"];
    EXPECT_EQ(field("ended", 1), "0000000 0") << r["ended"];
    EXPECT_EQ(field("ended", 2), "black white") << r["ended"];
    EXPECT_EQ(field("ended", 3).find('['), std::string::npos) << r["ended"];
    // A selection in the weave (state 2): the tools but the block repeat.
    EXPECT_EQ(field("dragged", 0), "2") << r["dragged"];
    EXPECT_EQ(field("dragged", 1), "1111110 1") << r["dragged"];
    EXPECT_EQ(field("dragged", 2), "black red") << r["dragged"];
}
