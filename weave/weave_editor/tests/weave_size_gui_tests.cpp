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
#include "shell/quillo.h"
#include "weave_editor/draft_commands.h"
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
    XmTextFieldSetString(slot(387), const_cast<char *>("4-1 0"));
    if (Widget e = XtNameToWidget(slot(39), "*weaveOp121")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 5; });
    out << "endList " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_end_list.png"});
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_size_ops.png"});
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
