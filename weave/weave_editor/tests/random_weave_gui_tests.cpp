// Marks, the random fill, the random weave generator and the extend dialog in
// the running program under a private Xvfb: a click into the fabric view and
// F2 open the editor; 'Y' marks the single points of a plain weave and 'm'
// switches the marks off; the Weave menu's random-fill entry fills a
// selection and then the whole weave; the generator's dialog changes the
// weave in shape mode and grows it in thread mode; the extend dialog repeats
// the weave it found when it opened.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <map>
#include <string>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/random_weave.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

Widget named(const char *name) { return XtNameToWidget(slot(39), name); }
void activate(const char *name) {
    if (Widget w = named(name)) XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(300ms);
}
void pointAt(Widget w, int x, int y) {
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(w), 0, 0, 0, 0, x, y);
    XSync(XtDisplay(topLevel), False);
    pump(200ms);
}
void setWeave(int ends, int picks, bool plain) {
    WeaveDraftState &st = weaveState;
    allocMatrix(&st.weave, ends, picks);
    st.ends = ends;
    st.picks = picks;
    if (plain)
        for (int p = 0; p < picks; ++p)
            for (int e = 0; e < ends; ++e) setMatrixBit(&st.weave, e, p, (e + p) % 2 == 0);
    weaveChanged(0);
    redrawWeaveEditor();
    pump(300ms);
}
int raised(int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += getMatrixBit(&weaveState.weave, x, y);
    return n;
}
int marked() {
    int n = 0;
    for (int y = 0; y < floatMarks.height; ++y)
        for (int x = 0; x < floatMarks.width; ++x) n += getMatrixBit(&floatMarks, x, y);
    return n;
}
bool managed(const char *name) {
    Widget w = named(name);
    return w && XtIsManaged(w);
}
void typeSpin(int entry, const char *value) {
    const std::string name = "*spin" + std::to_string(entry) + "T";
    if (Widget t = named(name.c_str())) {
        XmTextFieldSetString(t, const_cast<char *>(value));
        XtCallCallbacks(t, XmNactivateCallback, nullptr);
    }
    pump(200ms);
}

void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    pointAt(slot(39), 300, 200);
    keys({"click", "1"});
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "editor " << windowMapped[kWeaveEditorMappedFlag] << "\n";
    // 'Y' marks every single point of a plain weave; 'm' switches the marks off.
    setWeave(8, 8, true);
    overEditor();
    keys({"key", "Y"});
    pumpUntil([] { return showFloatMarks != 0; });
    out << "marksY " << showFloatMarks << " " << marked() << " " << maskEditMode << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_marks.png"});
    keys({"key", "m"});
    pumpUntil([] { return showFloatMarks == 0; });
    out << "marksM " << showFloatMarks << " " << maskEditMode << " " << int(XtIsSensitive(slot(138)))
        << int(XtIsSensitive(slot(139))) << "\n";
    keys({"key", "m"});
    pumpUntil([] { return showFloatMarks != 0; });
    out << "marksShown " << int(XtIsSensitive(slot(138))) << int(XtIsSensitive(slot(139))) << "\n";
    keys({"key", "m"});
    pumpUntil([] { return showFloatMarks == 0; });
    // The random fill of a selection (set through the selection state: the
    // editor's mouse selection comes with its own module), then of the whole weave.
    setWeave(16, 16, false);
    weaveOpFields[147] = 0;
    weaveState.weaveEditState = 1;
    weaveState.editingWeave = 1;
    // The selection fields hold it as the editor's selection tools leave it.
    const int rect[4] = {2, 3, 5, 4}, corners[4] = {2, 3, 7, 7}, fields[6] = {3, 4, 8, 8, 5, 4};
    for (int i = 0; i < 4; ++i) weaveState.selectionRect[i] = rect[i];
    for (int i = 0; i < 4; ++i) weaveState.selectionCorners[i] = corners[i];
    for (int i = 0; i < 6; ++i) weaveOpFields[39 + i] = fields[i];
    activate("*weaveOp131");
    out << "fillSelection " << raised(2, 3, 5, 4) << " " << raised(0, 0, 16, 16) << "\n";
    weaveState.weaveEditState = 0;
    setWeave(64, 64, false);
    weaveOpFields[147] = 64;
    activate("*weaveOp131");
    out << "fillWhole " << raised(0, 0, 64, 64) << "\n";
    // The random-fill panel from its entry.
    activate("*randomFillEntry");
    pumpUntil([] { return windowMapped[50] != 0; });
    if (Widget t = named("*randomFillGradient")) XmToggleButtonSetState(t, True, True);
    pump(200ms);
    out << "gradientSensitive " << int(XtIsSensitive(slot(423))) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_random_fill.png"});
    // The generator: shape mode changes the weave, thread mode grows it.
    setWeave(24, 24, false);
    activate("*randomWeaveEntry");
    pumpUntil([] { return managed("*randomWeaveWindow"); });
    out << "generator " << managed("*randomWeaveWindow") << "\n";
    if (Widget set = named("*rwOp1T2")) XtCallCallbacks(set, XmNactivateCallback, nullptr);
    typeSpin(175, "20");
    activate("*randomWeaveRun");
    out << "shapeRun " << weaveState.ends << "x" << weaveState.picks << " " << (raised(0, 0, 24, 24) > 0) << "\n";
    activate("*randomWeaveThreads");
    out << "threadControls " << managed("*rwThread1") << managed("*rwShape1") << " " << randomWeave.shapeMode << "\n";
    typeSpin(175, "5");
    typeSpin(183, "9");
    activate("*randomWeaveRun");
    out << "threadRun " << weaveState.ends << "x" << weaveState.picks << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_random_generator.png"});
    activate("*randomWeaveClose");
    // The extend dialog: 3 x 2, then 2 x 2 of the weave it found.
    setWeave(4, 3, true);
    activate("*extendWeaveEntry");
    pumpUntil([] { return managed("*extendWindow"); });
    typeSpin(177, "3");
    typeSpin(178, "2");
    activate("*extendApply");
    out << "extend32 " << weaveState.ends << "x" << weaveState.picks << "\n";
    typeSpin(177, "2");
    activate("*extendApply");
    out << "extend22 " << weaveState.ends << "x" << weaveState.picks << " " << weaveRows() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_extend.png"});
    activate("*extendClose");
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(RandomWeaveWindows, MarksFillGeneratorAndExtendInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    EXPECT_EQ(r["editor"], "1");
    EXPECT_EQ(r["marksY"], "1 64 1");
    EXPECT_EQ(r["marksM"], "0 0 00");
    EXPECT_EQ(r["marksShown"], "11");
    EXPECT_EQ(r["fillSelection"], "20 20");
    // A share of (256 - 64) / 256 of 4096 cells.
    const int whole = std::stoi(r["fillWhole"]);
    EXPECT_NEAR(whole, 3072, 200);
    EXPECT_EQ(r["gradientSensitive"], "1");
    EXPECT_EQ(r["generator"], "1");
    EXPECT_EQ(r["shapeRun"], "24x24 1");
    EXPECT_EQ(r["threadControls"], "10 0");
    EXPECT_EQ(r["threadRun"], "24x29");
    EXPECT_EQ(r["extend32"], "12x6");
    EXPECT_EQ(r["extend22"], "8x6 10101010,01010101,10101010,10101010,01010101,10101010");
    const std::set<int> empty = walk.emptySlots();
    for (int s : {137, 138, 139, 232, 423, 704, 943}) EXPECT_EQ(empty.count(s), 0u) << s;
    printf("uninitialised widget lines at start: %zu\n", empty.size());
}
