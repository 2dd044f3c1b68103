// The thread keys and the insert window in the running program under a
// private Xvfb: F2 opens the editor; ( ) Ctrl+( Ctrl+) enlarge the 2 x 2
// start weave; 'n' removes an all-raised pick; the insert window, opened
// from its Weave menu entry, inserts 3 empty ends at the position typed into
// its spin entries.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <chrono>
#include <fstream>
#include <map>
#include <vector>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_info_ops.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

void key(std::ofstream &out, const char *name, const char *k, int ends, int picks) {
    overEditor();
    keys({"key", k});
    pumpUntil([&] { return weaveState.ends == ends && weaveState.picks == picks; });
    out << name << " " << weaveRows() << "\n";
}

void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "start " << weaveRows() << "\n";
    key(out, "parenleft", "parenleft", 4, 2);
    key(out, "parenright", "parenright", 4, 4);
    key(out, "ctrlParenleft", "ctrl+parenleft", 8, 4);
    key(out, "ctrlParenright", "ctrl+parenright", 8, 8);
    // An all-raised pick goes with 'n' (the empty weave is cut to its
    // non-constant threads).
    for (int e = 0; e < weaveState.ends; ++e) setMatrixBit(&weaveState.weave, e, 0, 1);
    key(out, "n", "n", 8, 7);
    // Weave > Insert and delete threads: 3 empty ends at position 1.
    Widget entry = XtNameToWidget(slot(39), "*insertWindowEntry");
    out << "insertEntry " << (entry != nullptr) << "\n";
    if (entry) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[22] != 0; });
    out << "insertMapped " << windowMapped[22] << "\n";
    const int ends = weaveState.ends;
    Widget position = XtNameToWidget(slot(39), "*spin37T"), count = XtNameToWidget(slot(39), "*spin38T");
    out << "spins " << (position != nullptr) << (count != nullptr) << "\n";
    if (position && count) {
        typeInto(position, "1");
        typeInto(count, "3");
    }
    out << "fields " << weaveOpFields[37] << " " << weaveOpFields[38] << "\n";
    Widget apply = XtNameToWidget(slot(39), "*weaveOp81");
    if (apply) XtCallCallbacks(apply, XmNactivateCallback, nullptr);
    pumpUntil([&] { return weaveState.ends == ends + 3; });
    std::string firstEnds;
    for (int p = 0; p < weaveState.picks; ++p)
        for (int e = 0; e < 4; ++e) firstEnds += char('0' + getMatrixBit(&weaveState.weave, e, p));
    out << "inserted " << weaveState.ends - ends << " " << firstEnds << " " << weaveState.selectionRect[0] << " "
        << weaveState.selectionRect[2] << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_insert_window.png"});
    // Weave > Basic weaves > Plain weave, then 'i': the info window shows
    // 50.00 % raised cells and two equal bars.
    if (Widget none = XtNameToWidget(slot(39), "*editNoSelection")) XtCallCallbacks(none, XmNactivateCallback, nullptr);
    pump(300ms);
    if (Widget plain = XtNameToWidget(slot(39), "*basicWeave2")) XtCallCallbacks(plain, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 2 && weaveState.picks == 2; });
    key(out, "plain", "i", 2, 2);
    pumpUntil([] { return windowMapped[26] != 0; });
    out << "infoMapped " << windowMapped[26] << "\n";
    pump(500ms);
    {
        // The label shows the text the info logic built last.
        const std::string &t = lastWeaveInfoLabel;
        out << "info50 " << (t.find("50.00%") != std::string::npos) << "\n";
        Widget chart = slot(143);
        Dimension w = 0, h = 0;
        if (chart) XtVaGetValues(chart, XmNwidth, &w, XmNheight, &h, nullptr);
        out << "chart " << w;
        XImage *img = chart && XtIsRealized(chart)
                          ? XGetImage(XtDisplay(chart), XtWindow(chart), 0, 0, w, h, AllPlanes, ZPixmap)
                          : nullptr;
        for (int x : {2, 7, 12, 17}) {
            int top = h;
            for (int y = 0; y < h && img; ++y)
                if ((XGetPixel(img, x, y) & 0xffffff) == 0) {
                    top = y;
                    break;
                }
            out << " " << h - top;
        }
        out << " of " << h << "\n";
        if (img) XDestroyImage(img);
    }
    {
        // The info window's end and pick fields and the scroll button (110).
        Widget end = XtNameToWidget(slot(39), "*spin101T"), pick = XtNameToWidget(slot(39), "*spin102T");
        out << "scrollSpins " << (end != nullptr) << (pick != nullptr) << "\n";
        if (end && pick) {
            typeInto(end, "250");
            typeInto(pick, "1");
        }
        if (Widget b = XtNameToWidget(slot(39), "*weaveOp110")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
        pump(200ms);
        out << "scrollFields " << weaveOpFields[101] << " " << weaveOpFields[102] << "\n";
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_info_window.png"});
    // An 8 x 8 plain weave with one broken cell is repaired by ','.
    key(out, "plain4x2", "parenleft", 4, 2);
    key(out, "plain4x4", "parenright", 4, 4);
    key(out, "plain8x4", "parenleft", 8, 4);
    key(out, "plain8x8", "parenright", 8, 8);
    const std::string plain = weaveRows();
    setMatrixBit(&weaveState.weave, 3, 4, !getMatrixBit(&weaveState.weave, 3, 4));
    const std::string broken = weaveRows();
    overEditor();
    keys({"key", "comma"});
    pumpUntil([&] { return weaveRows() != broken; });
    out << "repaired " << (weaveRows() == plain) << " " << (broken != plain) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WeaveInsertOperations, KeysAndInsertWindowInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#WEAVE_BACKGROUND_COLOR=200 230 200\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;

    EXPECT_EQ(r["start"], "10,01");
    EXPECT_EQ(r["parenleft"], "1010,0101");
    EXPECT_EQ(r["parenright"], "1010,0101,1010,0101");
    EXPECT_EQ(r["ctrlParenleft"], "11001100,00110011,11001100,00110011");
    EXPECT_EQ(r["ctrlParenright"],
              "11001100,11001100,00110011,00110011,11001100,11001100,00110011,00110011");
    EXPECT_EQ(r["n"], "11001100,00110011,00110011,11001100,11001100,00110011,00110011");
    EXPECT_EQ(r["insertEntry"], "1");
    EXPECT_EQ(r["insertMapped"], "1");
    EXPECT_EQ(r["spins"], "11");
    EXPECT_EQ(r["fields"], "1 3");
    EXPECT_EQ(r["infoMapped"], "1");
    EXPECT_EQ(r["repaired"], "1 1");
    EXPECT_EQ(r["info50"], "1");
    // Ten pixel columns per end; both ends' bars half the chart's height.
    EXPECT_EQ(r["chart"], "20 50 50 50 50 of 100");
    EXPECT_EQ(r["scrollSpins"], "11");
    EXPECT_EQ(r["scrollFields"], "250 1");
    // Ends 1..3 empty on every pick, end 4 the old end 1; the new ends selected.
    EXPECT_EQ(r["inserted"], "3 0001000000000001000100000000 0 3");
    // The insert window's slots are filled.
    const std::set<int> empty = walk.emptySlots();
    for (int s : {153, 154, 155, 379, 380, 381, 979, 980}) EXPECT_FALSE(empty.count(s)) << s;
    printf("uninitialised widget lines at start: %zu\n", empty.size());
}
