// The weave operations in the running program under a private Xvfb: F2 opens
// the editor; Space inverts the start weave (weave and lifting plan), Delete
// clears it; Edit > Undo chosen with the keyboard (F10, Right, Return,
// Return) gives the inverted weave back, Edit > Redo clears it again; the
// colour-by-threads toggle of the Weave menu changes the cells' colours.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "weave_editor/thread_list_ops.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

std::string weaveBits() {
    std::string s;
    for (int p = 0; p < 2; ++p)
        for (int e = 0; e < 2; ++e) s += char('0' + getMatrixBit(&weaveState.weave, e, p));
    return s;
}
// The four weave cells and the two lifting-plan cells of the picture.
std::string pixels() {
    std::ostringstream o;
    o << std::hex << editorCellRgb(2, 2) << " " << editorCellRgb(3, 2) << " " << editorCellRgb(2, 3) << " " << editorCellRgb(3, 3) << " plan "
      << editorCellRgb(10, 2) << " " << editorCellRgb(11, 3);
    return o.str();
}

// Edit > (entry `downs` places below the first sensitive entry), chosen with
// the keyboard over the main window.
Widget editorShell() {
    Widget w = slot(156);
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w;
}
void raise(Widget shell) {
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    XSync(XtDisplay(shell), False);
    pump(300ms);
}
void editMenu(int downs) {
    // The editor covers the main window: the main window comes to the front
    // for the keyboard walk, the editor after it.
    raise(topLevel);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    pump(200ms);
    keys({"key", "F10"});
    pump(300ms);
    keys({"key", "Right"});
    pump(200ms);
    keys({"key", "Return"});
    pump(300ms);
    for (int i = 0; i < downs; ++i) keys({"key", "Down"});
    keys({"key", "Return"});
    pump(300ms);
    raise(editorShell());
}

void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "start " << weaveBits() << " " << pixels() << "\n";
    overEditor();
    keys({"key", "space"});
    pumpUntil([] { return weaveBits() == "0110"; });
    out << "space " << weaveBits() << " " << pixels() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_ops_inverted.png"});
    overEditor();
    keys({"key", "Delete"});
    pumpUntil([] { return weaveBits() == "0000"; });
    out << "delete " << weaveBits() << " " << pixels() << "\n";
    editMenu(0);
    pumpUntil([] { return weaveBits() == "0110"; });
    out << "undo " << weaveBits() << " " << pixels() << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_ops_undo.png"});
    // The start weave is the ring's base: Undo is insensitive now, and the
    // menu opens on Redo, the first entry it offers.
    editMenu(0);
    pumpUntil([] { return weaveBits() == "0000"; });
    out << "redo " << weaveBits() << "\n";
    editMenu(0);
    pumpUntil([] { return weaveBits() == "0110"; });
    out << "undo2 " << weaveBits() << "\n";
    // The start weave is the ring's base: Edit > Undo is insensitive (Redo
    // is not), and the weave stays.
    pump(300ms);
    out << "undo3 " << weaveBits() << " " << int(XtIsSensitive(XtNameToWidget(topLevel, "*editUndo")))
        << int(XtIsSensitive(XtNameToWidget(topLevel, "*editRedo"))) << "\n";
    // Weave > Colours of the threads: set cells in warp colours, clear cells
    // in weft colours.
    const uint32_t before = editorCellRgb(3, 2);
    Widget toggle = slot(141);
    out << "toggle " << (toggle != nullptr);
    if (toggle) XmToggleButtonSetState(toggle, True, True);
    pump(500ms);
    out << " " << colorByThreads << " " << (editorCellRgb(3, 2) != before) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_ops_colours.png"});
    // Edit > Select all: the painter draws the selection's outline in red
    // on the grid line left of end 0.
    Widget all = XtNameToWidget(slot(39), "*editSelectAll");
    out << "selectAll " << (all != nullptr);
    if (all) XtCallCallbacks(all, XmNactivateCallback, nullptr);
    pump(500ms);
    {
        Widget a = slot(156);
        Dimension ah = 0;
        XtVaGetValues(a, XmNheight, &ah, nullptr);
        const int x = (2 - weaveFirstColumn()) * cellWidth, y = ah - 3 * cellHeight;
        XImage *img = XGetImage(XtDisplay(a), XtWindow(a), x, y, 1, 1, AllPlanes, ZPixmap);
        out << " " << weaveState.weaveEditState << " " << std::hex << (img ? XGetPixel(img, 0, 0) & 0xffffff : 1)
            << std::dec << "\n";
        if (img) XDestroyImage(img);
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_ops_selection.png"});
    // Weave operation 88, the long-float report: the program's watch cursor
    // goes on the main window at once, the report follows.
    {
        static void (*programBusy)(int) = weaveOpsUi.busyCursor;
        static std::string seen;
        out << "longFloats " << (programBusy == &setBusyCursor);
        weaveOpsUi.busyCursor = [](int on) {
            seen += std::to_string(on);
            if (programBusy) programBusy(on);
        };
        applyToWeaveCB(nullptr, const_cast<char *>("88"), nullptr);
        out << " " << seen;
        pump(600ms);
        out << " " << seen << "\n";
        weaveOpsUi.busyCursor = programBusy;
    }
    // The operations the editor's windows and menus reach: the repeat's
    // phase on a drop (Weave > Show), the groupings rotated and mirrored
    // (the weft groups window), the loom weave released (Colour weave).
    {
        std::string found;
        for (const char *n : {"*weaveKeepPhase", "*weaveOp52", "*weaveOp53", "*weaveOp54", "*weaveOp55", "*weaveOp56",
                              "*weaveOp57", "*weaveOp58", "*weaveOp59", "*weaveOp150", "*loomWeaveOp204"})
            found += XtNameToWidget(topLevel, n) ? "1" : "0";
        out << "reached " << found;
        XmToggleButtonSetState(XtNameToWidget(topLevel, "*weaveKeepPhase"), True, True);
        out << " " << keepRepeatPhase;
        XmToggleButtonSetState(XtNameToWidget(topLevel, "*weaveKeepPhase"), False, True);
        out << keepRepeatPhase << "\n";
    }
    // Controls that follow their settings from the start (the import off,
    // the composition off, no variable weft density): insensitive.
    {
        auto sens = [](int s) { return slot(s) ? std::to_string(XtIsSensitive(slot(s)) ? 1 : 0) : std::string("-"); };
        out << "followers " << sens(617) << sens(1058) << sens(949) << sens(918) << sens(815) << "\n";
    }
    // The end reports' error box: the hook the program sets shows message 41
    // in the error dialog.
    {
        out << "memoryBox " << (threadListOpsUi.showError != nullptr);
        if (threadListOpsUi.showError) threadListOpsUi.showError(41);
        Widget box = slot(kSlotErrorDialog);
        pumpUntil([&] { return box && isWidgetViewable(box); }, 3000ms);
        XmString xs = nullptr;
        if (box) XtVaGetValues(box, XmNmessageString, &xs, nullptr);
        char *t = xs ? static_cast<char *>(XmStringUnparse(xs, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                           XmOUTPUT_ALL))
                     : nullptr;
        out << " " << (box && isWidgetViewable(box)) << " " << (t && std::string(t) == message(41)) << "\n";
        XtFree(t);
        if (box) XtUnmanageChild(box);
        pump(200ms);
    }
    // The report options' numbers show their settings, and a number typed
    // into one becomes its setting.
    {
        auto text = [](int n) {
            if (!spinEntries || !spinEntries[n].text) return std::string("-");
            char *t = XmTextFieldGetString(spinEntries[n].text);
            std::string v = t ? t : "";
            XtFree(t);
            return v;
        };
        out << "htmlSpins " << text(68) << " " << text(156) << " " << text(159);
        if (spinEntries && spinEntries[68].text) {
            XmTextFieldSetString(spinEntries[68].text, const_cast<char *>("220"));
            XtCallCallbacks(spinEntries[68].text, XmNactivateCallback, nullptr);
        }
        pump(200ms);
        out << " " << setupInt(SK_SIMULATION_HTML_DPI) << "\n";
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WeaveOperations, UsersPathInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#WEAVE_BACKGROUND_COLOR=200 230 200\n#SIMULATION_HTML_DPI=150\n#WEAVE_HTML_DPI=175\n#LOGO_SIZE_HTML=80\n#COMPOSITION_HTML=0\n#FTP_IMPORT_XML=0\n#USE_SHARED_MEMORY=1\n#END\n"), walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;

    EXPECT_EQ(r["start"], "1001 0 ffffff ffffff 0 plan ffffff ffffff");
    // Inverted: the weave and, with the draft shown, the whole lifting plan.
    EXPECT_EQ(r["space"], "0110 ffffff 0 0 ffffff plan 0 0");
    EXPECT_EQ(r["delete"], "0000 ffffff ffffff ffffff ffffff plan ffffff ffffff");
    EXPECT_EQ(r["undo"], "0110 ffffff 0 0 ffffff plan 0 0");
    EXPECT_EQ(r["redo"], "0000");
    EXPECT_EQ(r["undo2"], "0110");
    EXPECT_EQ(r["undo3"], "0110 01");
    EXPECT_EQ(r["toggle"], "1 1 1");
    EXPECT_EQ(r["selectAll"], "1 1 ff0000");
    EXPECT_EQ(r["longFloats"], "1 1 1");
    EXPECT_EQ(r["reached"], "11111111111 10");
    EXPECT_EQ(r["memoryBox"], "1 1 1");
    EXPECT_EQ(r["followers"], "00001");
    EXPECT_EQ(r["htmlSpins"], "150 175 80 220");
    // The slots of the Weave, Edit and View menus are filled.
    const std::set<int> empty = walk.emptySlots();
    for (int s : {93, 94, 137, 140, 141, 142, 168, 169, 489, 544, 545, 952}) EXPECT_FALSE(empty.count(s)) << s;
    printf("uninitialised widget lines at start: %zu\n", empty.size());
}
