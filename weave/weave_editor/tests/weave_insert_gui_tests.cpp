// The thread keys and the insert window in the running program under a
// private Xvfb: F2 opens the editor; ( ) Ctrl+( Ctrl+) enlarge the 2 x 2
// start weave; 'n' removes an all-raised pick; the insert window, opened
// from its Weave menu entry, inserts 3 empty ends at the position typed into
// its spin entries; then the thread list window, the numeric weave editor,
// the float window ('l' and a click on a bar), the selection typed as
// numbers and the level selector.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <algorithm>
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
#include "weave_editor/weave_change.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/float_view.h"
#include "weave_editor/level_selector.h"
#include "shell/setupfile.h"
#include "shell/unitfields.h"
#include "weave_editor/weave_op_calls.h"
#include "colour/patterns.h"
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
    // "Repeat the block" three times: the label beside the repeat factor
    // gives the threads the band of 3 becomes.
    if (Widget repeat = XtNameToWidget(slot(39), "*weaveOp129")) XtCallCallbacks(repeat, XmNactivateCallback, nullptr);
    pump(200ms);
    if (Widget factor = XtNameToWidget(slot(39), "*spin144T")) typeInto(factor, "3");
    redrawWeaveEditor();
    pump(300ms);
    {
        XmString s = nullptr;
        if (slot(381)) XtVaGetValues(slot(381), XmNlabelString, &s, nullptr);
        out << "bandLabel " << (s ? xmStringToText(s, 1) : "") << "|\n";
    }
    if (Widget empty = XtNameToWidget(slot(39), "*weaveOp77")) XtCallCallbacks(empty, XmNactivateCallback, nullptr);
    pump(200ms);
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
    // Weave > Threads from a list: the picks rebuilt from "1 2 2".
    if (Widget e = XtNameToWidget(slot(39), "*threadListEntry")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return slot(812) && XtIsRealized(slot(812)) && XtIsManaged(XtParent(XtParent(slot(812)))); });
    if (Widget picks = XtNameToWidget(slot(39), "*weaveOp198")) XtCallCallbacks(picks, XmNactivateCallback, nullptr);
    pump(200ms);
    if (slot(812)) typeInto(slot(812), "1 2 2");
    if (Widget b = XtNameToWidget(slot(39), "*weaveOp196")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.picks == 3; });
    out << "threadList " << weaveRows() << "\n";
    // Weave > Weave as numbers: the text of the weave, then "1,3" and "2,4"
    // typed (direction 3) and read back into the weave.
    if (Widget e = XtNameToWidget(slot(39), "*numericWeaveEntry")) XtCallCallbacks(e, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[18] != 0; });
    out << "numericMapped " << windowMapped[18] << "\n";
    Widget text = slot(643);
    if (text) {
        char *t = XmTextGetString(text);
        std::string shown = t ? t : "";
        XtFree(t);
        for (char &c : shown) c = c == '\n' ? '/' : c;
        out << "numericText " << shown << "\n";
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        Dimension w = 0, h = 0;
        XtVaGetValues(text, XmNwidth, &w, XmNheight, &h, nullptr);
        XWarpPointer(XtDisplay(topLevel), None, XtWindow(text), 0, 0, 0, 0, w / 2, h / 2);
        XmTextSetString(text, const_cast<char *>(""));
        XSync(XtDisplay(topLevel), False);
        pump(200ms);
        keys({"type", "1,3"});
        keys({"key", "Return"});
        keys({"type", "2,4"});
        pump(300ms);
    }
    if (Widget b = XtNameToWidget(slot(39), "*weaveOp96")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    pumpUntil([] { return weaveState.ends == 4 && weaveState.picks == 2; });
    out << "numericRead " << weaveRows() << "\n";
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_numeric_window.png"});
    // 'l' raises the float window; a click on the first bar of the warp face
    // panel sets the warp face limit to 1, which its field shows. (The
    // numeric editor closes first: it covers the editor.)
    if (text) XtUnmanageChild(XtParent(XtParent(text)));
    pumpUntil([] { return windowMapped[18] == 0; });
    overEditor();
    keys({"key", "l"});
    pumpUntil([] { return windowMapped[8] != 0; });
    out << "floatMapped " << windowMapped[8] << "\n";
    Widget view = slot(136);
    if (view && XtIsRealized(view)) {
        pump(500ms);
        Dimension W = 0, H = 0;
        XtVaGetValues(view, XmNwidth, &W, XmNheight, &H, nullptr);
        XWarpPointer(XtDisplay(topLevel), None, XtWindow(view), 0, 0, 0, 0, 2, 10);
        XSync(XtDisplay(topLevel), False);
        pump(200ms);
        keys({"click", "1"});
        pumpUntil([] { return floatLimits[0] != 255; });
        char *field = XtNameToWidget(slot(39), "*spin179T") ? XmTextFieldGetString(XtNameToWidget(slot(39), "*spin179T")) : nullptr;
        out << "floatLimit " << floatLimits[0] << " " << (field ? field : "") << "\n";
        XtFree(field);
        pump(300ms);
        // The bars of the warp face panel against the layout, on the screen's pixels.
        const int font = normalXftFont ? normalXftFont->ascent + normalXftFont->descent : 12;
        const FloatPanelLayout p = layoutFloatPanel(0, W / 2, H / floatViewRows(), font, weaveTextWidth);
        XImage *img = XGetImage(XtDisplay(view), XtWindow(view), 0, 0, W, H, AllPlanes, ZPixmap);
        std::string bars;
        for (const FloatBar &b : p.bars) {
            int black = 0;
            for (int y = p.chartHeight - 1; y >= 0 && img && (XGetPixel(img, b.x + 1, y) & 0xffffff) == 0; --y) ++black;
            bars += std::to_string(black) + "/" + std::to_string(b.height) + " ";
        }
        out << "floatBars " << p.bars.size() << " " << bars << "\n";
        // A bar of the full height has its count above it, none inside:
        // every pixel of such a bar (its edge line aside) stays black.
        int fullBars = 0, inkInside = 0;
        for (const FloatBar &b : p.bars) {
            if (!b.labelled || !b.countShown || b.height < p.chartHeight) continue;
            ++fullBars;
            for (int y = 0; y < p.chartHeight && img; ++y)
                for (int x = b.x; x < b.x + b.width - 1; ++x) inkInside += (XGetPixel(img, x, y) & 0xffffff) != 0;
        }
        out << "floatCountAbove " << (fullBars > 0) << " " << inkInside << "\n";
        // Each panel's title at (x + 2, the panel's bottom): the warp face
        // panel at the left of the first row, the back panel at half the width.
        {
            const int ph = H / floatViewRows();
            std::string titles;
            for (int half = 0; half < 2; ++half) {
                const std::string title = floatPanelTitle(floatPanelRow(0, half));
                for (const FloatViewText &t : floatViewTexts)
                    if (t.text == title)
                        titles += std::to_string(t.x - half * (W / 2)) + "," + std::to_string(ph - 1 - t.baseline) + " ";
            }
            out << "floatTitles " << titles << "\n";
        }
        if (img) XDestroyImage(img);
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_float_window.png"});
    // The selection typed as numbers: ends 1 to 3, picks 1 to 3 on the 4 x 2
    // weave give a selection of 2 x 2.
    {
        const char *values[][2] = {{"*spin39T", "1"}, {"*spin40T", "1"}, {"*spin41T", "3"}, {"*spin42T", "3"}};
        for (const auto &v : values)
            if (Widget t = XtNameToWidget(slot(39), v[0])) typeInto(t, v[1]);
        pump(300ms);
        out << "selectionFields " << weaveOpFields[43] << " " << weaveOpFields[44] << " " << weaveState.weaveEditState
            << " " << weaveState.selectionCorners[2] << " " << weaveState.selectionCorners[3] << "\n";
    }
    // The level selector beside the editor: with the variable weft density
    // on, a click into its top ninth picks level 8 (grey 128: white letter,
    // white outer and black inner frame).
    if (Widget fw = slot(136)) XtUnmanageChild(XtParent(fw));
    pumpUntil([] { return windowMapped[8] == 0; });
    patternKindEnabled[3] = 1;
    Widget selector = slot(528);
    if (selector && XtIsRealized(selector)) {
        drawLevelSelector();
        Dimension W = 0, H = 0;
        XtVaGetValues(selector, XmNwidth, &W, XmNheight, &H, nullptr);
        XWarpPointer(XtDisplay(topLevel), None, XtWindow(selector), 0, 0, 0, 0, W / 2, 3);
        XSync(XtDisplay(topLevel), False);
        pump(200ms);
        keys({"click", "1"});
        pumpUntil([] { return selectedLevel == 8; });
        pump(300ms);
        XImage *img = XGetImage(XtDisplay(selector), XtWindow(selector), 0, 0, W, H, AllPlanes, ZPixmap);
        auto px = [&](int x, int y) { return img ? unsigned(XGetPixel(img, x, y) & 0xffffff) : 1u; };
        const int box = H / 9;
        // Letter pixels inside a box (frames excluded): white in the grey top
        // box, black in the white bottom box.
        // Anti-aliased letters: a pixel near white or near black counts.
        auto has = [&](int top, unsigned colour) {
            for (int y = top + 2; y < top + box - 2; ++y)
                for (int x = 3; x < W - 2; ++x) {
                    const unsigned p = px(x, y);
                    const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
                    if (colour ? std::min({r, g, b}) > 0xd0 : std::max({r, g, b}) < 0x30) return 1;
                }
            return 0;
        };
        out << "level " << selectedLevel << " " << std::hex << px(0, 0) << " " << px(1, 1) << std::dec << " "
            << has(0, 0xffffff) << has(8 * H / 9, 0) << "\n";
        if (img) XDestroyImage(img);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_level_selector.png"});
    }
    // A refresh of the weave menus (as after the settings are saved) shows
    // the unit fields' values again, the units unchanged.
    if (Widget field = unitFieldWidget(20)) {
        auto text = [&] {
            char *t = XmTextFieldGetString(field);
            std::string v = t ? t : "";
            XtFree(t);
            return v;
        };
        const std::string shown = text();
        XmTextFieldSetString(field, const_cast<char *>("77"));
        if (setupWriteLinks.updateWeaveMenus) setupWriteLinks.updateWeaveMenus(0);
        pump(200ms);
        out << "unitFieldShownAgain " << (text() == shown) << " " << !shown.empty() << "\n";
    }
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
    EXPECT_EQ(r["bandLabel"], " = 9|");
    // The insert window's slots are filled.
    const std::set<int> empty = walk.emptySlots();
    for (int s : {153, 154, 155, 379, 380, 381, 979, 980}) EXPECT_FALSE(empty.count(s)) << s;
    // The thread list window and the numeric weave editor.
    EXPECT_EQ(r["threadList"], "10101010,01010101,01010101");
    EXPECT_EQ(r["numericMapped"], "1");
    EXPECT_EQ(r["numericText"], "1,3,5,7/2,4,6,8/2,4,6,8");
    EXPECT_EQ(r["numericRead"], "1010,0101");
    EXPECT_EQ(r["level"], "8 ffffff 0 11");
    EXPECT_EQ(r["unitFieldShownAgain"], "1 1");
    EXPECT_EQ(r["selectionFields"], "2 2 1 2 2");
    EXPECT_EQ(r["floatMapped"], "1");
    EXPECT_EQ(r["floatLimit"], "1 1");
    EXPECT_EQ(r["floatCountAbove"], "1 0");
    EXPECT_EQ(r["floatTitles"], "2,0 2,0 ");
    // Every bar drawn as high as the layout says.
    const std::string bars = r["floatBars"];
    EXPECT_NE(bars.substr(0, 2), "0 ") << bars;
    std::istringstream drawn(bars.substr(bars.find(' ') + 1));
    std::string bar;
    while (drawn >> bar) EXPECT_EQ(bar.substr(0, bar.find('/')), bar.substr(bar.find('/') + 1)) << bars;
    for (int s : {812, 1040, 1041, 1042, 643, 644, 645, 646, 136, 528}) EXPECT_FALSE(empty.count(s)) << s;
    printf("uninitialised widget lines at start: %zu\n", empty.size());
}
