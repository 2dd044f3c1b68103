// The weave browser's filter and sort in the running quillo: PATH_WEAVES=
// names a folder with three weaves 8, 12 and 6 ends wide. Alt+b shows the
// browser; the Filter toggle shows the filter panel; the first row set to
// "Width", "a multiple of" and 4 leaves the two weaves whose width is a
// multiple of 4; the sort menu's "Width" orders them by width; the
// direction button reverses them; the name text and Find next select by
// name.
#include <gtest/gtest.h>

#include "qdriver.h"
#include "quillo_child.h"
#include "qtest.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "fabric/fabric_state.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_sort.h"
#include "jacquard/loom_weaves.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/weave_state.h"

void browseFCB(Widget w, XtPointer client, XtPointer call);

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportCount = 0;

Widget named(const char *name) { return topLevel ? XtNameToWidget(topLevel, name) : nullptr; }
using qdriver::geometryOf;

void writeReport() {
    std::ostringstream out;
    const WeaveBrowseState &b = weaveBrowse;
    out << "number " << ++reportCount << "\n";
    out << "main " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "grid " << geometryOf(slot(kSlotWeaveBrowseGrid)) << "\n";
    {
        // The current fabric's values as the program's filter takes them.
        FabricBrowseItem current{};
        const bool got = fabricFilterCurrent && fabricFilterCurrent(&current);
        out << "currentEnds " << (got ? int(current.totalEnds) : -1) << "\n";
    }
    out << "filterToggle " << geometryOf(named("*weaveFilterToggle")) << "\n";
    out << "direction " << geometryOf(named("*weaveSortDirection")) << "\n";
    out << "findNext " << geometryOf(named("*weaveFindNext")) << "\n";
    Widget panel = named("*weaveFilterPanel");
    out << "panel " << (panel && XtIsManaged(panel) && isWidgetViewable(panel)) << "\n";
    out << "mapped " << windowMapped[11] << "\n";
    out << "busy " << b.busy << "\n";
    out << "filter " << b.filterOn << "\n";
    out << "setupFilter " << setupInt(SK_BROWSE_WITH_FILTER_WEAVE) << "\n";
    Widget toggle = named("*weaveFilterToggle");
    out << "toggleSet " << (toggle && XmToggleButtonGetState(toggle)) << "\n";
    out << "items " << b.itemCount << "\n";
    out << "cells " << b.cells << "\n";
    out << "visible " << b.visibleCount << "\n";
    out << "key " << *getWeaveBrowseSortRef() << "\n";
    out << "descending " << weaveSortFilter.descending << "\n";
    out << "row0 " << weaveSortFilter.rows[0].key << " " << weaveSortFilter.rows[0].comparison << " "
        << weaveSortFilter.rows[0].limit << "\n";
    out << "order";
    for (int k = 0; k < b.visibleCount; ++k) out << " " << b.items[b.order[size_t(k)]].name;
    out << "\n";
    Widget question = slot(kSlotQuestionDialog);
    out << "question " << (question && XtIsManaged(question) && isWidgetViewable(question)) << "\n";
    out << "questionOk "
        << geometryOf(question ? XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON) : nullptr) << "\n";
    Widget error = slot(kSlotErrorDialog);
    out << "error " << (error && XtIsManaged(error) ? qdriver::textLineOf(error) : "") << "\n";
    Widget info = slot(kSlotInformationDialog);
    out << "information " << (info && XtIsManaged(info)) << " " << qdriver::textLineOf(info) << "\n";
    out << "editor " << weaveState.weave.width << "x" << weaveState.weave.height << "\n";
    const int item = weaveBrowseItemAt(b.position);
    out << "picture " << weaveBrowsePictureSize() << "\n";
    out << "columns " << b.columns << "\n";
    out << "position " << b.position << "\n";
    out << "current " << (item >= 0 ? b.items[item].name : "-") << "\n";
    // The fabric browser.
    out << "fmapped " << windowMapped[17] << "\n";
    out << "fbusy " << fabricBrowse.busy << "\n";
    out << "fitems " << fabricItemCount << "\n";
    out << "fshown " << fabricShownCount << "\n";
    out << "fentries " << fabricBrowseEntryCount() << "\n";
    out << "ffilter " << fabricBrowse.filterActive << "\n";
    out << "fFilterToggle " << geometryOf(named("*fabricFilter")) << "\n";
    Widget fpanel = named("*fabricFilterPanel");
    out << "fpanel " << (fpanel && XtIsManaged(fpanel) && isWidgetViewable(fpanel)) << "\n";
    out << "forder";
    for (int k = 0; k < fabricShownCount && fabricOrder; ++k) out << " " << fabricItems[fabricOrder[k]].name;
    out << "\n";
    out << "fcurrent " << fabricNameAtPosition(fabricBrowseCurrentPosition) << "\n";
    qdriver::writeReport(workDir, out.str());
}

void started() {
    writeReport();
    // "activate NAME" runs a button's activate callbacks; "text NAME VALUE"
    // types a field's text and activates it.
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, [](const std::string &command) {
        if (command.rfind("activate ", 0) == 0) {
            if (Widget w = named(command.substr(9).c_str())) XtCallCallbacks(w, XmNactivateCallback, nullptr);
        } else if (command.rfind("fabriccommand ", 0) == 0) {
            browseFCB(topLevel, const_cast<char *>(command.substr(14).c_str()), nullptr);
        } else if (command.rfind("toggle ", 0) == 0) {
            if (Widget w = named(command.substr(7).c_str())) XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        } else if (command == "widen") {
            // The open fabric's weave made 4 x 4 in memory, not saved.
            allocMatrix(&weaveState.weave, 4, 4);
            weaveState.ends = weaveState.picks = 4;
        } else if (command.rfind("ends ", 0) == 0) {
            // The open fabric's total ends changed in memory, not saved.
            fabricProperties.totalWarpThreads = std::atoi(command.c_str() + 5);
        } else if (command == "roll") {
            // The editor's weave shifted by one end (as its shift key does).
            rollMatrixColumns(&weaveState.weave, 1, 0);
        } else if (command.rfind("text ", 0) == 0) {
            const size_t space = command.find(' ', 5);
            const std::string name = command.substr(5, space - 5);
            const std::string value = space == std::string::npos ? "" : command.substr(space + 1);
            if (Widget w = named(name.c_str())) {
                XmTextFieldSetString(w, const_cast<char *>(value.c_str()));
                XmAnyCallbackStruct cb{};
                cb.reason = XmCR_ACTIVATE;
                XtCallCallbacks(w, XmNactivateCallback, &cb);
            }
        }
        writeReport();
    });
}

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }
template <typename Pred>
Report waitFor(Pred p) {
    return qdriver::waitFor(workDir, p);
}

void moveInto(const std::string &geometry, int dx, int dy) {
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(geometry) >> x >> y >> w >> h;
    qdriver::xdotool({"mousemove", "--sync", std::to_string(x + dx), std::to_string(y + dy)});
}

}  // namespace

TEST(WeaveBrowseSortGui, FilterSortDirectionAndSearch) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string weaves = home.file("weaves");
    ASSERT_EQ(qtest::run({"mkdir", "-p", weaves}), 0);
    using weavegen::line;
    struct W { const char *name; int ends, picks; };
    for (const W &w : {W{"alpha.wv", 8, 6}, W{"beta.wv", 12, 4}, W{"gamma.wv", 6, 10}})
        qtest::writeFile(weaves + "/" + w.name,
                         line("BINDING") + line("DIM=", std::to_string(w.ends) + " " + std::to_string(w.picks)) +
                             line("BATMAP=") + weavegen::weaveBytes(weavegen::randomRows(w.ends, w.picks, 9), w.ends) +
                             line("END"));
    // The setup file has the filter switched off.
    qtest::writeFile(home.file(".velmor"), "#PATH_WEAVES=" + weaves + "\n#BROWSE_WITH_FILTER_WEAVE=0\n#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, "", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    const std::string out = qtest::readText(home.file("out"));
    EXPECT_EQ(out.find("Wc:"), std::string::npos) << out.substr(0, 2000);

    moveInto(r["main"], 40, 40);
    keys({"alt+b"});
    r = waitFor([](Report &x) { return x["mapped"] == "1" && x["busy"] == "0" && x["items"] == "3"; });
    ASSERT_EQ(r["items"], "3");
    // The first scan keeps the switch off: panel hidden, toggle clear.
    EXPECT_EQ(r["filter"], "0");
    EXPECT_EQ(r["panel"], "0");
    EXPECT_EQ(r["toggleSet"], "0");
    EXPECT_EQ(r["setupFilter"], "0");
    // The filter toggle shows the panel and is kept for the setup file.
    clickOn(r["filterToggle"]);
    r = waitFor([](Report &x) { return x["filter"] == "1" && x["panel"] == "1"; });
    ASSERT_EQ(r["panel"], "1");
    EXPECT_EQ(r["toggleSet"], "1");
    EXPECT_EQ(r["setupFilter"], "1");
    EXPECT_EQ(r["visible"], "3");

    // Row 1: width, a multiple of, 4.
    ask("activate *wfKey0_2");
    ask("activate *wfCmp0_3");
    r = ask("text *wfLimit0 4");
    EXPECT_EQ(r["row0"], "2 3 4");
    EXPECT_EQ(r["visible"], "2");
    EXPECT_EQ(r["cells"], "2");
    // Sorted by width: alpha (8) then beta (12); the direction reverses.
    r = ask("activate *weaveSort3");
    EXPECT_EQ(r["key"], "3");
    EXPECT_EQ(r["order"], "alpha.wv beta.wv");
    clickOn(r["direction"]);
    r = waitFor([](Report &x) { return x["descending"] == "1"; });
    EXPECT_EQ(r["order"], "beta.wv alpha.wv");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_weave_browser_filter.png");
    clickOn(r["direction"]);
    r = waitFor([](Report &x) { return x["descending"] == "0"; });
    EXPECT_EQ(r["order"], "alpha.wv beta.wv");

    // The name text: only beta; then off again, Find next selects gamma.
    r = ask("text *weaveFilterNameField BET");
    EXPECT_EQ(r["order"], "beta.wv");
    ask("text *wfLimit0 1");
    r = ask("text *weaveFilterNameField ");
    EXPECT_EQ(r["visible"], "3");
    qdriver::xdotool({"mousemove", "--sync", "0", "0"});
    ask("text *weaveFilterNameField gam");
    r = ask("activate *weaveFindNext");
    EXPECT_EQ(r["current"], "gamma.wv");

    // Delete from the pop-up menu on gamma asks; OK removes the file and
    // the picture.
    ask("activate *weaveMenuDelete");
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    qdriver::screenshot("quillo_weave_browser_delete.png");
    clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["items"] == "2"; });
    EXPECT_EQ(r["items"], "2");
    EXPECT_NE(access((weaves + "/gamma.wv").c_str(), F_OK), 0);
    EXPECT_EQ(access((weaves + "/alpha.wv").c_str(), F_OK), 0);

    // Find: alpha loaded into the editor and shifted by one end is found
    // with its shift.
    r = ask("text *weaveFilterNameField alpha");
    r = ask("activate *weaveFindNext");
    ASSERT_EQ(r["current"], "alpha.wv");
    // A double click on its picture opens it.
    {
        int gx = 0, gy = 0, gw = 0, gh = 0;
        std::istringstream(r["grid"]) >> gx >> gy >> gw >> gh;
        const int s = std::atoi(r["picture"].c_str());
        const int column = std::atoi(r["position"].c_str()) % std::max(1, std::atoi(r["columns"].c_str()));
        qdriver::xdotool({"mousemove", "--sync", std::to_string(gx + column * s + s / 2), std::to_string(gy + s / 2)});
        qdriver::xdotool({"click", "--repeat", "2", "--delay", "200", "1"});
    }
    r = waitFor([](Report &x) { return x["editor"] == "8x6"; });
    ASSERT_EQ(r["editor"], "8x6");
    ask("roll");
    r = ask("activate *weaveMenuFind");
    r = waitFor([](Report &x) { return x["information"].rfind("1 ", 0) == 0; });
    EXPECT_NE(r["information"].find("alpha.wv x="), std::string::npos) << r["information"];
    EXPECT_EQ(r["current"], "alpha.wv");
    qdriver::screenshot("quillo_weave_browser_find.png");
    qdriver::stopQuillo(pid);
}

namespace {

void writeTech(const qtest::TempDir &home, const std::string &to, const weavegen::Rows &rows) {
    qtest::writeFile(home.file("src.fab"), weavegen::smallFabricFile(rows, int(rows[0].size())));
    std::string out;
    ASSERT_EQ(qtest::run({qtest::runDir() + "/bin/qfabric", "fabric", home.file("src.fab"), "--save", "28", to}, &out), 0)
        << out;
}

}  // namespace

// The fabric browser: the filter panel with a rule on the weave width, the
// sort menu by weave width, the direction button and the name search.
TEST(FabricBrowseSortGui, FilterSortAndSearch) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    const std::string fabrics = home.file("fabrics");
    ASSERT_EQ(qtest::run({"mkdir", "-p", fabrics}), 0);
    writeTech(home, fabrics + "/alpha.tech", {"1100", "0110", "0011", "1001"});
    writeTech(home, fabrics + "/beta.tech", {"10", "01"});
    writeTech(home, fabrics + "/gamma.tech", {"111000", "011100", "001110", "000111", "100011", "110001"});
    qtest::writeFile(home.file(".velmor"), "#END\n");
    pid_t pid = -1;
    Report r = qdriver::startQuillo(home, workDir, fabrics + "/beta.tech", started, &pid);
    ASSERT_FALSE(r["number"].empty());
    // The filter's "same as current" takes the open fabric's total ends
    // from memory, not from its file.
    r = ask("ends 1234");
    EXPECT_EQ(r["currentEnds"], "1234");
    moveInto(r["main"], 40, 40);
    keys({"b"});
    r = waitFor([](Report &x) { return x["fmapped"] == "1" && x["fbusy"] == "0" && x["fitems"] == "3"; });
    ASSERT_EQ(r["fitems"], "3");
    EXPECT_EQ(r["forder"], "alpha.tech beta.tech gamma.tech");
    // Sorted by weave width: the widest first; the direction reverses.
    r = ask("activate *fabricSort3");
    EXPECT_EQ(r["forder"], "gamma.tech alpha.tech beta.tech");
    r = ask("activate *fabricSortDirection");
    EXPECT_EQ(r["forder"], "beta.tech alpha.tech gamma.tech");
    // The filter: weave width a multiple of 4 leaves alpha.
    EXPECT_EQ(r["fpanel"], "0");
    clickOn(r["fFilterToggle"]);
    r = waitFor([](Report &x) { return x["ffilter"] == "1" && x["fpanel"] == "1"; });
    ASSERT_EQ(r["fpanel"], "1");
    ask("activate *ffField0_2");
    ask("activate *ffOp0_3");
    r = ask("text *ffValue0 4");
    EXPECT_EQ(r["fshown"], "1");
    EXPECT_EQ(r["forder"], "alpha.tech");
    std::this_thread::sleep_for(300ms);
    qdriver::screenshot("quillo_fabric_browser_filter.png");
    // The folder read again (as a change of folder reads it): the filter
    // still leaves alpha alone.
    ask("fabriccommand 19");
    r = waitFor([](Report &x) { return x["fbusy"] == "0" && x["fitems"] == "3"; });
    EXPECT_EQ(r["fshown"], "1");
    EXPECT_EQ(r["forder"], "alpha.tech");
    // Off again: all three come back; the search finds gamma.
    clickOn(r["fFilterToggle"]);
    r = waitFor([](Report &x) { return x["ffilter"] == "0"; });
    EXPECT_EQ(r["fshown"], "3");
    ask("text *ffNameField GAM");
    r = ask("activate *ffFindNext");
    EXPECT_EQ(r["fcurrent"], "gamma.tech");
    // Delete from the pop-up menu asks; OK removes the file and the icon.
    ask("activate *fabricMenuDelete");
    r = waitFor([](Report &x) { return x["question"] == "1"; });
    ASSERT_EQ(r["question"], "1");
    clickOn(r["questionOk"]);
    r = waitFor([](Report &x) { return x["fitems"] == "2"; });
    EXPECT_EQ(r["fitems"], "2");
    EXPECT_NE(access((fabrics + "/gamma.tech").c_str(), F_OK), 0);
    EXPECT_EQ(r["forder"], "beta.tech alpha.tech");
    // Same as the open fabric by weave width: beta (2 wide) alone; once the
    // open weave is 4 wide in memory (not saved), alpha.
    clickOn(r["fFilterToggle"]);
    r = waitFor([](Report &x) { return x["ffilter"] == "1"; });
    ask("text *ffNameField");
    r = ask("text *ffValue0 2");
    EXPECT_EQ(r["fshown"], "2");
    ask("toggle *ffSameSwitch");
    ask("toggle *ffSame0");  // all equal: off
    r = ask("toggle *ffSame1");
    EXPECT_EQ(r["forder"], "beta.tech");
    ask("widen");
    r = ask("text *ffValue0 2");
    EXPECT_EQ(r["forder"], "alpha.tech");
    // A new folder where the user may not write (the folder went away
    // meanwhile): the new-folder dialog does not open, and nothing is said.
    ASSERT_EQ(qtest::run({"mv", fabrics, fabrics + ".gone"}), 0);
    r = ask("fabriccommand 49");
    EXPECT_EQ(r["error"], "");
    qdriver::stopQuillo(pid);
}
