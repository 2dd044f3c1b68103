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
#include "colour/patterns.h"
#include "shell/spinentries.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/float_view.h"
#include "weave_editor/level_selector.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/fabric_view_x.h"
#include "colour/colour_windows.h"
#include "fabric/fabric_state.h"
#include <Xm/XmAll.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string mouseReportPath;

// The screen position of the middle of picture cell (c, r) of the editor.
std::pair<int, int> mouseCellOnScreen(int c, int r) {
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
    const auto [x, y] = mouseCellOnScreen(e + 2, p + 2);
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


// Brings the shell of w above the others (no window manager runs).
void raiseShellOf(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    if (!w) return;
    XRaiseWindow(XtDisplay(w), XtWindow(w));
    XSync(XtDisplay(w), False);
    pump(300ms);
}

// The screen position of pixel (x, y) of widget w.
std::pair<int, int> onScreen(Widget w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), x, y, &rx, &ry, &child);
    return {rx, ry};
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *text = nullptr;
    if (s) text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return out;
}

// Runs xdotool on its own thread while the program reads the events.
void xdotoolWhilePumping(const std::vector<std::string> &args) {
    std::atomic<bool> done{false};
    std::thread run([&] {
        keys(args);
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    run.join();
}

// The cursor the server shows under the pointer, as its size, hot spot and
// pixels.
std::string cursorShown() {
    Display *dpy = XtDisplay(topLevel);
    XSync(dpy, False);
    XFixesCursorImage *c = XFixesGetCursorImage(dpy);
    if (!c) return "none";
    std::string s = std::to_string(c->width) + "x" + std::to_string(c->height) + "@" + std::to_string(c->xhot) + "," +
                    std::to_string(c->yhot);
    unsigned long sum = 0;
    for (int i = 0; i < c->width * c->height; ++i) sum = sum * 31 + c->pixels[i];
    XFree(c);
    return s + "#" + std::to_string(sum);
}

// The fabric view: the status follows the pointer, a middle click flips
// the weave cell of the crossing and a second one flips it back.
void walkTheFabricView(std::ofstream &out) {
    Widget view = slot(38);
    raiseShellOf(view);
    readViewGeometry();
    const int x = std::min(40, viewGeometry.width / 2), y = std::min(40, viewGeometry.height / 2);
    // The crossing under the pixel the pointer ends on (x + 1, y).
    const int e = threadAtViewPixel(x + 1, 0) % weaveState.ends, p = threadAtViewPixel(y, 1) % weaveState.picks;
    const int before = getMatrixBit(&weaveState.weave, e, p);
    const auto [sx, sy] = onScreen(view, x, y);
    xdotoolWhilePumping({"mousemove", std::to_string(sx), std::to_string(sy), "sleep", "0.2", "mousemove",
                         std::to_string(sx + 1), std::to_string(sy)});
    const std::string status = labelOf(slot(43));
    out << "fabricStatus " << (status.rfind(std::to_string(threadAtViewPixel(x + 1, 0) + 1) + ":", 0) == 0) << "\n";
    // The middle button draws with the pencil cursor from the press to the
    // release; the release gives the view its cursor back (the colour-picking
    // one when it is wanted, through updateMouseCursorCB).
    const std::string cursorBefore = cursorShown();
    xdotoolWhilePumping({"mousedown", "2"});
    pumpUntil([&] { return getMatrixBit(&weaveState.weave, e, p) != before; });
    const std::string cursorPressed = cursorShown();
    const int cursorUpdates = mouseCursorUpdates;
    xdotoolWhilePumping({"mouseup", "2"});
    pump(200ms);
    const std::string cursorReleased = cursorShown();
    out << "fabricDrawCursor " << (cursorPressed != cursorBefore) << (cursorReleased == cursorBefore)
        << (mouseCursorUpdates > cursorUpdates) << "\n";
    out << "fabricFlip " << (getMatrixBit(&weaveState.weave, e, p) != before) << "\n";
    // With the simulation's float-table option on, the cloth still shows
    // the crossing just drawn.
    auto viewPixels = [&] {
        XImage *img = XGetImage(XtDisplay(view), XtWindow(view), 0, 0, unsigned(viewGeometry.width),
                                unsigned(viewGeometry.height), AllPlanes, ZPixmap);
        std::string s;
        if (!img) return s;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) s += std::to_string(XGetPixel(img, x, y)) + ",";
        XDestroyImage(img);
        return s;
    };
    const int coupe = fabricProperties.coupeSim;
    fabricProperties.coupeSim = 1;
    // The cloth as the first flip left it, once it has settled.
    pumpUntil([&] {
        const std::string a = viewPixels();
        pump(200ms);
        return a == viewPixels();
    });
    // Read while the button is still down: the release redisplays a small
    // weave anyway.
    const std::string clothBefore = viewPixels();
    xdotoolWhilePumping({"mousedown", "2"});
    pumpUntil([&] { return viewPixels() != clothBefore; });
    out << "fabricClothFollows " << (viewPixels() != clothBefore) << "\n";
    xdotoolWhilePumping({"mouseup", "2"});
    fabricProperties.coupeSim = coupe;
    out << "fabricFlipBack " << (getMatrixBit(&weaveState.weave, e, p) == before) << "\n";
    // Ctrl+left stores the crossing's end and pick in entries 237 and 238
    // and changes nothing else.
    const std::string rows = weaveRows();
    xdotoolWhilePumping({"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    auto entry = [](int n) { return spinEntries && spinEntries[n].value ? *spinEntries[n].value : -1; };
    out << "fabricCtrlLeft " << (entry(237) == e + 1) << (entry(238) == p + 1) << (weaveRows() == rows) << "\n";
    raiseShellOf(slot(156));
}

std::string threadingText() {
    std::string s;
    for (int e = 0; e < weaveState.ends; ++e) {
        const int t = weaveState.threading[size_t(e)];
        s += (e ? "," : "") + (t == kUnthreaded ? std::string("-") : std::to_string(t));
    }
    return s;
}

// The threading line, a pick-pattern column painted with the level picked
// in the selector, and drawing on the marks while they are the mask.
void walkTheThreadingAndPatterns(std::ofstream &out) {
    WeaveDraftState &st = weaveState;
    out << "draft " << st.draftVisible << " " << st.shafts << "\n";
    // A left press on end 0 in threading row 0 dragged to end 3 in row 1
    // threads the ends on rows 0, 1, 0, 1 (shafts counted from the top).
    // A middle click selects no cells and so ends the selection left by the
    // walk; then pick 0 of the lifting plan's first column (the last shaft,
    // as the tie-up is on the right) is raised.
    drag(2, {{4, 2}});
    out << "selectionEnded " << st.weaveEditState << "\n";
    drag(1, {{liftPlanLeft, 0}});
    out << "liftingPlan " << getMatrixBit(&st.liftingPlan, st.shafts - 1, 0) << getMatrixBit(&st.liftingPlan, 0, 0)
        << "\n";
    const int row0 = threadingBase, row1 = threadingBase + 1;
    drag(1, {{0, row0}, {1, row0}, {2, row1}, {3, row1}});
    out << "threadingLine " << threadingText() << " " << weaveRows() << "\n";
    // The variable weft density on: its column right of the weave takes the
    // level picked in the selector (its top ninth is level 8).
    patternKindEnabled[3] = 1;
    redrawWeaveEditor();
    pump(300ms);
    Widget selector = slot(528);
    if (selector && XtIsRealized(selector)) {
        Dimension W = 0;
        XtVaGetValues(selector, XmNwidth, &W, nullptr);
        const auto [sx, sy] = onScreen(selector, W / 2, 3);
        xdotoolWhilePumping({"mousemove", std::to_string(sx), std::to_string(sy), "sleep", "0.1", "click", "1"});
    }
    out << "level " << selectedLevel << "\n";
    drag(1, {{contentWidth, 1}});
    const PatternRecord &density = patternRecords[3];
    std::string levels;
    for (int i = 0; i < density.threadCount && size_t(i) < density.sequence.size(); ++i)
        levels += (i ? "," : "") + std::to_string(density.sequence[size_t(i)]);
    out << "patternColumn " << levels << "\n";
    // Hovering over the column names the pick and its level.
    {
        const auto [x0, y0] = mouseCellOnScreen(contentWidth + 2, 2);
        const auto [x, y] = mouseCellOnScreen(contentWidth + 2, 3);
        xdotoolWhilePumping({"mousemove", std::to_string(x0), std::to_string(y0), "sleep", "0.2", "mousemove",
                             std::to_string(x), std::to_string(y)});
        const std::string status = labelOf(slot(91));
        out << "patternStatus " << status << "\n";
    }
    patternKindEnabled[3] = 0;
    // With the marks as the mask a left drag marks cells and leaves the weave.
    const std::string rows = weaveRows();
    allocMatrix(&floatMarks, st.ends, st.picks);
    showFloatMarks = maskEditMode = 1;
    redrawWeaveEditor();
    {
        // Each cell drawn into the mask shows red at once, set or clear in
        // the weave; read before the release redisplays the editor.
        std::vector<std::string> press = moveTo(0, 0);
        press.insert(press.end(), {"sleep", "0.1", "mousedown", "1"});
        const std::vector<std::string> m = moveTo(1, 0);
        press.insert(press.end(), m.begin(), m.end());
        press.insert(press.end(), {"sleep", "0.1"});
        xdotoolWhilePumping(press);
        pumpUntil([&] { return getMatrixBit(&floatMarks, 1, 0) != 0; });
        pump(200ms);
        out << "maskRed " << std::hex << editorCellRgb(2, 2) << " " << editorCellRgb(3, 2) << std::dec << " "
            << getMatrixBit(&st.weave, 0, 0) << getMatrixBit(&st.weave, 1, 0) << "\n";
        xdotoolWhilePumping({"mouseup", "1"});
    }
    std::string marks;
    for (int e = 0; e < st.ends; ++e) marks += char('0' + getMatrixBit(&floatMarks, e, 0));
    out << "mask " << marks << " " << (weaveRows() == rows) << "\n";
    showFloatMarks = maskEditMode = 0;
    redrawWeaveEditor();
    // With the insert window open, a Shift+middle drag over ends 1..2 makes
    // them the band and runs the window's operation on it.
    if (Widget entry = XtNameToWidget(slot(39), "*insertWindowEntry")) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[22] != 0; });
    raiseShellOf(slot(156));
    out << "bandBefore " << weaveState.ends << " " << insertMode << " " << insertSide << "\n";
    {
        std::vector<std::string> args = moveTo(1, 0);
        args.insert(args.end(), {"sleep", "0.1", "keydown", "shift", "mousedown", "2"});
        for (const auto &m : {moveTo(2, 0), moveTo(3, 1)}) {
            args.insert(args.end(), m.begin(), m.end());
            args.insert(args.end(), {"sleep", "0.1"});
        }
        args.insert(args.end(), {"mouseup", "2", "keyup", "shift"});
        xdotoolWhilePumping(args);
    }
    pump(300ms);
    out << "band " << weaveOpFields[37] << " " << weaveOpFields[38] << " " << weaveRows() << "\n";
    // The insert window's position and count follow every draw of the
    // selection: a value typed into them gives way at the next redraw.
    {
        raiseShellOf(slot(156));
        drag(2, {{1, 0}, {3, 1}});
        auto fieldText = [](const char *name) {
            Widget t = XtNameToWidget(slot(39), name);
            char *v = t ? XmTextFieldGetString(t) : nullptr;
            std::string s = v ? v : "";
            XtFree(v);
            return s;
        };
        out << "insertFollows " << weaveOpFields[37] << " " << weaveOpFields[38];
        // Other values shown in the two fields, as after the user typed them.
        weaveOpFields[37] = 5;
        weaveOpFields[38] = 1;
        setSpinEntryInt(37, &weaveOpFields[37]);
        setSpinEntryInt(38, &weaveOpFields[38]);
        out << " typed " << fieldText("*spin37T") << " " << fieldText("*spin38T");
        raiseShellOf(slot(156));
        redrawWeaveEditor();
        pump(200ms);
        out << " redrawn " << weaveOpFields[37] << " " << weaveOpFields[38] << " " << fieldText("*spin37T") << " "
            << fieldText("*spin38T") << "\n";
        // The shaft highlight is drawn last: its red stays on top of the
        // selection frame, the band lines and the rest of the picture.
        shaftHighlight[0] = 0;
        shaftHighlight[1] = 1;
        redrawWeaveEditor();
        pump(200ms);
        {
            Widget a = slot(156);
            Dimension W = 0, H = 0;
            XtVaGetValues(a, XmNwidth, &W, XmNheight, &H, nullptr);
            XImage *img = XGetImage(XtDisplay(a), XtWindow(a), 0, 0, W, H, AllPlanes, ZPixmap);
            int drawn = 0, notRed = 0;
            for (const CellRect &q : weaveShaftHighlightRects(weaveFirstColumn(), weaveFirstRow(), W, H))
                for (int64_t y = std::max<int64_t>(0, q.y); y < std::min<int64_t>(H, q.y + q.height) && img; ++y)
                    for (int64_t x = std::max<int64_t>(0, q.x); x < std::min<int64_t>(W, q.x + q.width); ++x) {
                        ++drawn;
                        notRed += (XGetPixel(img, int(x), int(y)) & 0xffffff) != 0xff0000;
                    }
            if (img) XDestroyImage(img);
            out << "highlightOnTop " << (drawn > 0) << " " << notRed << "\n";
        }
        clearShaftHighlight();
        redrawWeaveEditor();
        drag(2, {{4, 2}});  // a click selects nothing and ends the selection
    }
    // 'l' raises the float window; a click on the back half of its last
    // row (the weft) sets that panel's limit, which its field shows.
    overEditor();
    keys({"key", "l"});
    pumpUntil([] { return windowMapped[8] != 0; });
    Widget view = slot(136);
    if (view && XtIsRealized(view)) {
        pump(500ms);
        Dimension W = 0, H = 0;
        XtVaGetValues(view, XmNwidth, &W, XmNheight, &H, nullptr);
        const int x = W / 2 + W / 8, y = H - 10;
        int row = -1, limit = -1;
        floatHistogramPressAt(x, y, W, H, &row, &limit);
        const auto [sx, sy] = onScreen(view, x, y);
        xdotoolWhilePumping({"mousemove", std::to_string(sx), std::to_string(sy), "sleep", "0.1", "click", "1"});
        Widget field = XtNameToWidget(slot(39), "*spin182T");
        char *text = field ? XmTextFieldGetString(field) : nullptr;
        out << "floatClick " << row << " " << limit << " " << floatLimits[row] << " " << (text ? text : "") << "\n";
        XtFree(text);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_mouse_float.png"});
    }
}

void walkTheUsersPath() {
    std::ofstream out(mouseReportPath);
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
    // The status label of the editor names the end and pick under the pointer.
    {
        const auto [x, y] = mouseCellOnScreen(3, 2);
        xdotoolWhilePumping({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "mousemove",
                             std::to_string(x + 1), std::to_string(y)});
        out << "status " << labelOf(slot(91)).substr(0, 4) << "|" << labelOf(slot(91)).substr(7, 4) << "\n";
    }
    walkTheFabricView(out);
    out << "afterFabric " << weaveRows() << "\n";
    // A middle drag selects ends 0..1 of pick 0; a left drag from end 2,
    // pick 1 out past the weave's corner repeats it over ends 2..3 of
    // picks 1..2.
    drag(2, {{0, 0}, {1, 0}, {2, 1}});
    out << "selection " << weaveState.selectionRect[0] << weaveState.selectionRect[1] << weaveState.selectionRect[2]
        << weaveState.selectionRect[3] << "\n";
    // While the block is dragged the picture around it stays as it was: a
    // warp colour changed meanwhile shows in the strip only after the release.
    {
        // The strip as it was before the press.
        const int r0 = weaveFirstRow();
        const uint32_t before = editorCellRgb(2, r0);
        std::vector<std::string> press = moveTo(2, 1);
        press.insert(press.end(), {"sleep", "0.1", "mousedown", "1"});
        for (auto [e, p] : {std::pair{3, 2}, {4, 3}}) {
            const std::vector<std::string> m = moveTo(e, p);
            press.insert(press.end(), m.begin(), m.end());
            press.insert(press.end(), {"sleep", "0.1"});
        }
        xdotoolWhilePumping(press);
        pump(200ms);
        const uint8_t colour = weaveState.warpThreadColors[0];
        weaveState.warpThreadColors[0] = uint8_t((colour + 1) % 25);
        redrawWeaveEditor();
        pump(200ms);
        const uint32_t during = editorCellRgb(2, r0);
        xdotoolWhilePumping({"mouseup", "1"});
        pump(200ms);
        const uint32_t after = editorCellRgb(2, r0);
        out << "dragKeepsStrip " << (during == before) << (after != before) << " " << selectionDragActive << "\n";
        weaveState.warpThreadColors[0] = colour;
        redrawWeaveEditor();
    }
    out << "dragged " << weaveRows() << "\n";
    // Ctrl+left on end 1, pick 0 repeats the 2 x 1 block at the origin;
    // the paste origin's entries show (1, 1) after it.
    weaveState.pasteOrigin[0] = 3;
    weaveState.pasteOrigin[1] = 2;
    setSpinEntryInt(110, &weaveState.pasteOrigin[0]);
    setSpinEntryInt(111, &weaveState.pasteOrigin[1]);
    {
        std::vector<std::string> args = moveTo(1, 0);
        args.insert(args.end(), {"sleep", "0.1", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
        xdotoolWhilePumping(args);
    }
    out << "ctrlLeft " << weaveRows() << "\n";
    {
        auto entryText = [](int n) {
            if (!spinEntries || !spinEntries[n].text) return std::string("-");
            char *t = XmTextFieldGetString(spinEntries[n].text);
            std::string s = t ? t : "";
            XtFree(t);
            return s;
        };
        out << "pasteOrigin " << entryText(110) << " " << entryText(111) << "\n";
    }
    walkTheThreadingAndPatterns(out);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_mouse_drawn.png"});
    out.close();
    _exit(0);
}

TEST(WeaveMouseGui, ClicksAndDragsDrawIntoTheWeave) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk =
        runQuilloWalk(server, home, std::string("#MESH_PIX=12\n#END\n"), walkTheUsersPath, &mouseReportPath);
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
    EXPECT_EQ(r["status"], "   2|   1");
    EXPECT_EQ(r["fabricStatus"], "1");
    EXPECT_EQ(r["fabricDrawCursor"], "111");
    EXPECT_EQ(r["fabricFlip"], "1");
    EXPECT_EQ(r["fabricFlipBack"], "1");
    EXPECT_EQ(r["fabricClothFollows"], "1");
    EXPECT_EQ(r["afterFabric"], "01110,11111,11111");
    EXPECT_EQ(r["selection"], "0021");
    EXPECT_EQ(r["dragKeepsStrip"], "11 0");
    EXPECT_EQ(r["dragged"], "01110,11011,11011");
    EXPECT_EQ(r["ctrlLeft"], "01010,01010,01010");
    EXPECT_EQ(r["pasteOrigin"], "1 1");
    EXPECT_EQ(r["fabricCtrlLeft"], "111");
    EXPECT_EQ(r["draft"], "1 2");
    EXPECT_EQ(r["selectionEnded"], "0");
    EXPECT_EQ(r["liftingPlan"], "10");
    // Ends 0..3 on the rows of shafts 1, 0, 1, 0; the ends on shaft 1 take
    // its raised pick 0; end 4 stays unthreaded after the paste above.
    EXPECT_EQ(r["threadingLine"], "1,0,1,0,- 10100,00000,00000");
    EXPECT_EQ(r["level"], "8");
    EXPECT_EQ(r["patternColumn"], "0,8,0");
    const std::string status = r["patternStatus"];
    EXPECT_NE(status.find("   2: i ("), std::string::npos) << status;
    EXPECT_EQ(r["mask"], "11000 1");
    // Red (255, 0, 0) on a set and on a clear weave cell alike.
    EXPECT_EQ(r["maskRed"], "ff0000 ff0000 10");
    // The insert window inserts empty ends: two at end 2, the band's place.
    EXPECT_EQ(r["bandBefore"], "5 0 1");
    EXPECT_EQ(r["band"], "2 2 1000100,0000000,0000000");
    // Ends 1..2 selected: position 2, count 2, again after the typed 5 and 1.
    EXPECT_EQ(r["highlightOnTop"], "1 0");
    EXPECT_EQ(r["insertFollows"], "2 2 typed 5 1 redrawn 2 2 2 2");
    // Row 33 is the weft back; its first bar is floats of 1.
    EXPECT_EQ(r["floatClick"], "33 1 1 1");
}

}  // namespace
