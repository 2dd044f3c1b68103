// The size operations in the running program under a private Xvfb: F2 opens
// the editor; the entries of the Weave menu's size submenu enlarge the 2 x 2
// start weave (repeat ends, repeat picks, double ends, double picks) and
// transpose it. The long-float entry and the 'h' key bind a weft float.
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
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/spinentries.h"
#include "simulation/render/thread_positions.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_size_ops.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// Weave > Size and transposition > the entry that runs operation n.
void entry(std::ofstream &out, const char *name, int n, int ends, int picks) {
    Widget e = XtNameToWidget(slot(39), ("*weaveOp" + std::to_string(n)).c_str());
    out << name << " " << (e != nullptr);
    if (e) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([&] { return weaveState.ends == ends && weaveState.picks == picks; });
    out << " " << weaveRows() << "\n";
}

// A weave of 8 x 2 with a weft float of 7 on pick 0 over a limit of 4.
void longFloatWeave() {
    allocMatrix(&weaveState.weave, 8, 2);
    weaveState.ends = 8;
    weaveState.picks = 2;
    for (int e = 0; e < 8; ++e) setMatrixBit(&weaveState.weave, e, 1, 1);
    setMatrixBit(&weaveState.weave, 0, 0, 1);
    for (int &l : floatLimits) l = 255;
    floatLimits[32] = 4;
    weaveState.dobbyWeave = 0;  // no draft: the binding changes one cell
}

// Sets the weave from rows of '0' and '1', pick 0 first.
void setWeaveRows(const std::vector<std::string> &rows) {
    const int ends = int(rows[0].size()), picks = int(rows.size());
    allocMatrix(&weaveState.weave, ends, picks);
    weaveState.ends = ends;
    weaveState.picks = picks;
    for (int p = 0; p < picks; ++p)
        for (int e = 0; e < ends; ++e) setMatrixBit(&weaveState.weave, e, p, rows[size_t(p)][size_t(e)] == '1');
    weaveChanged(0);
}

// Runs the menu entry and reports what the information box then shows.
void informationOf(std::ofstream &out, const char *name, Widget entry) {
    takeInformationText();
    if (entry) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pumpUntil([] { return slot(47) && XtIsManaged(slot(47)); }, 3000ms);
    out << name << " " << takeInformationText() << "\n";
}

// The information boxes of the reductions and of the dent check, and the two
// layout texts a transposition exchanges.
void informationAndHeaders(std::ofstream &out) {
    // End 2 and pick 1 are raised throughout: both are redundant.
    setWeaveRows({"1010", "1111", "0110"});
    informationOf(out, "redundantRemoved", XtNameToWidget(slot(39), "*weaveOp28"));
    out << "afterRedundant " << weaveRows() << "\n";
    // 40 picks: end 0 alternates and end 3 stays down (short periods); ends 1
    // and 2 rise once, late.
    std::vector<std::string> rows(40, "0000");
    for (int p = 0; p < 40; p += 2) rows[size_t(p)][0] = '1';
    rows[30][1] = rows[31][2] = '1';
    setWeaveRows(rows);
    informationOf(out, "shortPeriodRemoved", XtNameToWidget(slot(39), "*weaveOp29"));
    out << "afterShortPeriod " << weaveState.ends << "\n";

    // Two ends of one dent that interlace alike.
    setWeaveRows({"1100", "0011", "1100", "0011"});
    setSpacingText(0, "2");
    updateThreadSpacing(0);
    informationOf(out, "dentCheck", XtNameToWidget(slot(39), "*weaveDraft3"));
    // Transpose without a selection: the warp and weft layout texts change places.
    XmTextFieldSetString(slot(148), const_cast<char *>("12"));
    XmTextFieldSetString(slot(149), const_cast<char *>("1"));
    setWeaveRows({"110", "011"});
    weaveState.warpLayers = 3;
    weaveState.weftLayers = 1;
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp11")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 2; });
    char *warp = XmTextFieldGetString(slot(148)), *weft = XmTextFieldGetString(slot(149));
    out << "layoutTexts " << warp << "|" << weft << "|" << weaveState.warpLayout << "|" << weaveState.weftLayout << "\n";
    XtFree(warp);
    XtFree(weft);
    // And spin entries 9 and 10 the cross-section sizes, also for a square weave.
    auto sizes = [] {
        char *a = XmTextFieldGetString(spinEntries[9].text), *b = XmTextFieldGetString(spinEntries[10].text);
        const std::string s = std::string(a ? a : "") + "|" + (b ? b : "") + "|" + std::to_string(weaveState.warpLayers) +
                              "|" + std::to_string(weaveState.weftLayers);
        XtFree(a);
        XtFree(b);
        return s;
    };
    out << "crossSections " << sizes();
    setWeaveRows({"10", "01"});
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp11")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pump(300ms);
    out << " " << sizes() << "\n";
}

void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "start " << weaveRows() << "\n";
    entry(out, "repeatEnds", 160, 4, 2);
    entry(out, "repeatPicks", 169, 4, 4);
    entry(out, "doubleEnds", 168, 8, 4);
    entry(out, "transposed", 11, 4, 8);
    entry(out, "doublePicks", 177, 4, 16);
    longFloatWeave();
    entry(out, "longFloats", 19, 8, 2);
    out << "longFloatReport " << takeInformationText() << "\n";
    longFloatWeave();
    overEditor();
    keys({"key", "h"});
    pumpUntil([] { return getMatrixBit(&weaveState.weave, 3, 0) != 0; });
    out << "bothFaces " << weaveRows() << "\n";
    weaveState.dobbyWeave = 1;
    checkWeaveCB(nullptr, const_cast<char *>("0"), nullptr);
    // Weave > Threading as text: the draft's threading, then four ends
    // threaded from a typed text.
    if (Widget e = XtNameToWidget(slot(39), "*threadingTextEntry")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[17] != 0; });
    out << "threadingMapped " << windowMapped[17] << "\n";
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp125")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pump(200ms);
    char *text = XmTextFieldGetString(slot(372));
    out << "threadingText " << (text ? text : "") << "\n";
    XtFree(text);
    XmTextFieldSetString(slot(372), const_cast<char *>("1 2 1 2"));
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp126")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 4; });
    out << "threadingFromText " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_threading_text.png"});
    // Weave > Thread colours and threading: the ends rebuilt from a list.
    if (Widget e = XtNameToWidget(slot(39), "*threadColoursEntry")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pump(300ms);
    if (Widget list = XtNameToWidget(slot(39), "*endList")) XmTextFieldSetString(list, const_cast<char *>("4-1 0"));
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp121")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 5; });
    out << "endList " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_end_list.png"});
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_size_ops.png"});
    informationAndHeaders(out);
    // The Right key scrolls the editor half a page while its drawing area
    // has the focus, and not while a button of the editor has it.
    {
        std::vector<std::string> wide(4, std::string(400, '0'));
        setWeaveRows(wide);
        pump(300ms);
        const int start = weaveFirstColumn();
        if (Widget toggle = slot(440)) {
            XmProcessTraversal(toggle, XmTRAVERSE_CURRENT);
            pump(200ms);
            keys({"key", "Right"});
            pump(300ms);
        }
        const int other = weaveFirstColumn();
        overEditor();
        keys({"key", "Right"});
        pump(300ms);
        out << "arrowScroll " << (other == start) << (weaveFirstColumn() > start) << "\n";
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

// The root position of a spin entry's part ("L" label, "T" field): "x y"
// of its middle.
std::string placeOf(int n, const char *part) {
    Widget w = XtNameToWidget(slot(39), ("*spin" + std::to_string(n) + part).c_str());
    if (!w || !XtIsRealized(w)) return "-";
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    Position x = 0, y = 0;
    XtTranslateCoords(w, Position(width / 2), Position(height / 2), &x, &y);
    return std::to_string(x) + " " + std::to_string(y);
}

// The side panel's size and selection fields as the new user sees them.
void walkTheSidePanel() {
    std::ofstream out(reportPath);
    pump(600ms);
    if (Widget e = XtNameToWidget(topLevel, "*weaveEditorEntry")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    // The setup window that start-up opened for the new user goes.
    hideShellOfWidget(slot(330));
    pump(500ms);
    for (int n : {2, 3, 8, 32, 9, 10, 4, 5, 6, 7, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 110, 111})
        out << "spin" << n << " " << placeOf(n, "L") << " " << placeOf(n, "T") << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_side_panel.png"});
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WeaveSizeOperations, KeysAndMenuEntryInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#WEAVE_BACKGROUND_COLOR=200 230 200\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    const std::string &output = walk.output;

    EXPECT_EQ(r["start"], "10,01");
    EXPECT_EQ(r["repeatEnds"], "1 1010,0101");
    EXPECT_EQ(r["repeatPicks"], "1 1010,0101,1010,0101");
    EXPECT_EQ(r["doubleEnds"], "1 11001100,00110011,11001100,00110011");
    EXPECT_EQ(r["transposed"], "1 1010,1010,0101,0101,1010,1010,0101,0101");
    EXPECT_EQ(r["doublePicks"],
              "1 1010,1010,1010,1010,0101,0101,0101,0101,1010,1010,1010,1010,0101,0101,0101,0101");
    EXPECT_EQ(r["longFloats"], "1 10010000,11111111");
    EXPECT_EQ(r["bothFaces"], "10010000,11111111");
    // The information boxes: the long-float report, the reductions' counts
    // and the dent check.
    EXPECT_EQ(r["longFloatReport"].rfind("Warp Weft/", 0), 0u) << r["longFloatReport"];
    EXPECT_NE(r["longFloatReport"].find("Float limits/"), std::string::npos) << r["longFloatReport"];
    EXPECT_NE(r["longFloatReport"].find("Resolved/"), std::string::npos) << r["longFloatReport"];
    EXPECT_EQ(r["redundantRemoved"], "Redundant threads removed/Warp: -1/Weft: -1");
    EXPECT_EQ(r["afterRedundant"], "100,010");
    EXPECT_EQ(r["shortPeriodRemoved"], "Threads removed/Warp: 2");
    EXPECT_EQ(r["afterShortPeriod"], "2");
    EXPECT_EQ(r["dentCheck"], "Neighbouring ends interlace almost alike.");
    EXPECT_EQ(r["layoutTexts"], "1|12|1|12");
    EXPECT_EQ(r["crossSections"], "1|3|1|3 3|1|3|1");
    EXPECT_EQ(r["arrowScroll"], "11");
    EXPECT_EQ(r["threadingMapped"], "1");
    EXPECT_EQ(r["threadingText"], "1, 2,2, 1, 2,2,2,2");
    // Shafts 1 2 1 2: the columns of ends 0 and 2, 1 and 3 are their shafts'.
    EXPECT_EQ(r["threadingFromText"], "1010,1111");
    EXPECT_EQ(r["endList"], "01010,11110");
    // The threading text field is filled at start.
    std::istringstream lines(output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.rfind("uninitialised widget ", 0) == 0) {
            ++count;
            EXPECT_NE(line, "uninitialised widget 372");
        }
    printf("uninitialised widget lines at start: %d\n", count);
}

// Each row of the weave editor's side panel holds the fields its label names:
// a pair (ends and picks, from end and pick ...) on one row, the first
// field's label on the field's own row and left of it, rows one below the
// other in the order of the pairs.
TEST(WeaveSizeOperations, SidePanelLabelsStandOnTheRowsOfTheirFields) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "", walkTheSidePanel, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    struct Place {
        int lx = 0, ly = 0, tx = 0, ty = 0;
    };
    auto place = [&](int n) {
        Place p;
        std::istringstream in(walk.report.count("spin" + std::to_string(n)) ? walk.report.at("spin" + std::to_string(n)) : "");
        in >> p.lx >> p.ly >> p.tx >> p.ty;
        return p;
    };
    const std::vector<std::pair<int, int>> rows[] = {
        {{2, 3}, {8, 32}, {9, 10}, {4, 5}, {6, 7}},
        {{39, 40}, {41, 42}, {43, 44}, {45, 46}, {47, 48}, {49, 50}, {110, 111}},
    };
    for (const auto &group : rows) {
        int above = -1;
        for (const auto &[a, b] : group) {
            SCOPED_TRACE("spin" + std::to_string(a) + " and spin" + std::to_string(b));
            const Place first = place(a), second = place(b);
            ASSERT_GT(first.ty, 0) << walk.output;
            EXPECT_NEAR(first.ty, second.ty, 3);
            EXPECT_LT(first.tx, second.tx);
            EXPECT_NEAR(first.ly, first.ty, 3);
            EXPECT_LT(first.lx, first.tx);
            EXPECT_GT(first.ty, above);
            above = first.ty + 3;
        }
    }
}
