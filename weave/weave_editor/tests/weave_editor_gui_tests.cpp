// The weave editor window in the real program under a private Xvfb: quillo
// starts with a setup file that sets the cell size and the weave background;
// the set-up's results on the widget tree; F2 typed over the main window opens
// the editor, whose picture is checked cell by cell; 16 typed into the ends
// field shows 16 ends; a special pick shows grey and the insert window's
// band shows over the weave; closing clears mapped flag 3 and the Weave
// menu's entry opens it again.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "jacquard/design_image.h"
#include "shell/setupkeys.h"
#include "shell/spinentries.h"
#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "fabric/current_file.h"
#include "fabric/weave_file.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include "weave_editor/weave_view.h"
#include <Xm/XmAll.h>

// The views' refresh after a typed size (counted here instead of drawn).
static int redisplays = 0;
void redisplayAfterWeaveChange() { ++redisplays; }

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string reportPath;

// Pumps until the condition holds (then a little longer, for the exposes
// that follow), or at most the given time: a loaded machine may be slow.
Widget editorForm() { return XtParent(XtParent(slot(156))); }
Widget editorChild(const char *name) { return XtNameToWidget(editorForm(), name); }


// Whether the weave editor's title holds the text (its size reads "(ends x picks").
bool editorTitleHas(const char *text) {
    Widget shell = slot(156);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    char *title = nullptr;
    if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
    return title && std::string(title).find(text) != std::string::npos;
}

// Pixel (x, y) of the drawing area, as 0xRRGGBB.
uint32_t areaRgb(int x, int y) {
    Widget a = slot(156);
    XImage *img = XGetImage(XtDisplay(a), XtWindow(a), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xdeadbeef;
    const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
    XDestroyImage(img);
    return p;
}

// Runs in the started program, before its main loop.
void walkTheUsersPath() {
    std::ofstream out(reportPath);
    pump(600ms);
    out << "spins";
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 32}) out << " " << (spinEntries && spinEntries[n].text ? 1 : 0);
    out << "\n";
    int unthreaded = 0;
    for (int e = 0; e < kThreadLimit; ++e) unthreaded += weaveState.threading[size_t(e)] == kUnthreaded;
    out << "start " << weaveState.ends << "x" << weaveState.picks << " " << getMatrixBit(&weaveState.weave, 0, 0)
        << getMatrixBit(&weaveState.weave, 1, 0) << getMatrixBit(&weaveState.weave, 0, 1)
        << getMatrixBit(&weaveState.weave, 1, 1) << " unthreaded " << (unthreaded == kThreadLimit) << "\n";
    out << "undo " << int(XtIsSensitive(editorChild("*weaveUndo"))) << int(XtIsSensitive(editorChild("*weaveRedo")))
        << "\n";
    out << "align " << (numericWeaveAlign >= 5) << "\n";
    out << "selvedge " << setupInt(SK_SAVE_SELVEDGE_IN_FABRIC) << " " << (spinEntries[244].value != nullptr) << "\n";
    out << "cell " << cellWidth << " " << cellHeight << "\n";
    out << "toggles " << int(XmToggleButtonGetState(slot(97))) << int(XmToggleButtonGetState(slot(98)))
        << int(XmToggleButtonGetState(slot(648))) << int(XmToggleButtonGetState(slot(440))) << "\n";
    out << "mapped " << windowMapped[kWeaveEditorMappedFlag] << "\n";
    // F2 over the main window.
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    XSync(XtDisplay(topLevel), False);
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "f2 " << windowMapped[kWeaveEditorMappedFlag] << "\n";
    const uint32_t bg = 0xc8e6c8;  // 200 230 200
    out << "weave " << std::hex << editorCellRgb(2, 2) << " " << editorCellRgb(3, 2) << " " << editorCellRgb(2, 3) << " "
        << editorCellRgb(3, 3) << std::dec << "\n";
    out << "background " << (editorCellRgb(4, 2) == bg) << (editorCellRgb(20, 20) == bg) << "\n";
    // The warp numbered from the right on a cloth of 50 ends: the strip under
    // the weave's two ends shows the colour of the cloth's ends 48 and 49.
    {
        const std::vector<uint8_t> colours(weaveState.warpThreadColors.begin(),
                                           weaveState.warpThreadColors.begin() + 64);
        // Warp colour 1 painted green for the check (the start-up colours may
        // all show alike).
        const int k = 1;
        const uint32_t kept = ThreadColorTable ? ThreadColorTable[k].pixel : 0;
        if (ThreadColorTable) ThreadColorTable[k].pixel = 0x00c000;
        std::fill(weaveState.warpThreadColors.begin(), weaveState.warpThreadColors.begin() + 64, uint8_t(0));
        weaveState.warpThreadColors[48] = weaveState.warpThreadColors[49] = uint8_t(k);
        const int ends = totalWarpEnds;
        totalWarpEnds = 50;
        firstWarpThreadRight = 1;
        redrawWeaveEditor();
        pump(200ms);
        const int r0 = weaveFirstRow();
        const uint32_t right0 = editorCellRgb(2, r0), right1 = editorCellRgb(3, r0);
        firstWarpThreadRight = 0;
        redrawWeaveEditor();
        pump(200ms);
        const uint32_t left0 = editorCellRgb(2, r0);
        const uint32_t shown = weavePixels.thread[k] & 0xffffff;
        out << "warpFromTheRight " << (right0 == shown) << (right1 == shown)
            << (left0 == (weavePixels.thread[0] & 0xffffff)) << (right0 != left0) << "\n";
        std::copy(colours.begin(), colours.end(), weaveState.warpThreadColors.begin());
        if (ThreadColorTable) ThreadColorTable[k].pixel = kept;
        totalWarpEnds = ends;
        redrawWeaveEditor();
        pump(200ms);
    }
    // The design image in the weave: a 2 x 2 image of a red top row and a
    // blue bottom row is read through the conversion's row map, so the
    // weave's pick 0 at the bottom shows the image's bottom row.
    {
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        DesignPalette[7].screenR = 255, DesignPalette[7].screenG = 0, DesignPalette[7].screenB = 0;
        DesignPalette[9].screenR = 0, DesignPalette[9].screenG = 0, DesignPalette[9].screenB = 255;
        designImage.width = designImage.height = designImage.bytesPerRow = 2;
        designImage.imageType = 1;
        designImage.pixels = {7, 7, 9, 9};
        designImage.jacquardWeaveWidth = designImage.jacquardWeaveHeight = 2;
        designImage.divisionX = designImage.divisionY = 1;
        designImageInWeave = 1;
        redrawWeaveEditor();
        pump(200ms);
        out << "imageInWeave " << std::hex << editorCellRgb(3, 2) << " " << editorCellRgb(2, 3) << std::dec << "\n";
        designImageInWeave = 0;
        designImage = DesignImage();
        redrawWeaveEditor();
        pump(200ms);
    }
    out << "plan " << std::hex << editorCellRgb(10, 2) << " " << editorCellRgb(11, 3) << std::dec << "\n";
    out << "tieup " << std::hex << editorCellRgb(10, 10) << " " << editorCellRgb(11, 11) << " " << editorCellRgb(10, 11) << std::dec
        << "\n";
    out << "threading " << std::hex << editorCellRgb(2, 10) << " " << editorCellRgb(3, 11) << std::dec << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_editor.png"});
    // 16 typed into the ends field, then Return.
    Widget ends = spinEntries[2].text;
    XmTextFieldSetString(ends, const_cast<char *>(""));
    XmProcessTraversal(ends, XmTRAVERSE_CURRENT);
    pump(300ms);
    keys({"type", "--delay", "40", "16"});
    keys({"key", "Return"});
    pumpUntil([] { return weaveState.ends == 16; });
    out << "typed " << weaveState.ends << " " << std::hex << editorCellRgb(17, 2) << " " << (editorCellRgb(26, 2) & 0xffffff)
        << std::dec << " " << (editorCellRgb(20, 2) == bg) << " redisplays " << redisplays << "\n";
    out << "typedtitle " << editorTitleHas("(16x") << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_editor_16.png"});
    // With 16 ends the end numbers 8 and 16 stand above the threading: the
    // blank after each number is white box.
    {
        Dimension ah = 0;
        XtVaGetValues(slot(156), XmNheight, &ah, nullptr);
        const CellRect top = weaveCellSquare(2, threadingBase + weaveState.shafts + 1, weaveFirstColumn(),
                                             weaveFirstRow(), ah);
        XImage *img = XGetImage(XtDisplay(slot(156)), XtWindow(slot(156)), 10 * 12 - 2, int(top.y - 4), 1, 1,
                                AllPlanes, ZPixmap);
        out << "numbers " << std::hex << (img ? XGetPixel(img, 0, 0) & 0xffffff : 1) << std::dec << "\n";
        if (img) XDestroyImage(img);
    }
    // The same field set by the program: no redisplay.
    XmProcessTraversal(slot(156), XmTRAVERSE_CURRENT);
    pump(200ms);
    weaveState.ends = 12;
    changeDimWeaveCB(ends, const_cast<char *>("1"), nullptr);
    out << "program " << weaveState.weave.width << " redisplays " << redisplays << "\n";
    // Pick 1 in colour 49, flagged special by the weft pattern: its set cell
    // turns grey. The insert window opened: the band of ends 1 and 2 to be
    // repeated shows as a magenta line at its start (end 1 differs from end 3).
    weaveState.weftThreadColors[1] = 49;
    patternRecords[1].specialPicks = 1;
    insertSide = 1;
    insertMode = 1;
    weaveOpFields[37] = 1;
    weaveOpFields[38] = 2;
    weaveOpFields[144] = 2;
    raiseShellCB(slot(156), const_cast<char *>("44"), nullptr);
    pumpUntil([] { return windowMapped[22] != 0; });
    redrawWeaveEditor();
    pump(200ms);
    {
        Dimension ah = 0;
        XtVaGetValues(slot(156), XmNheight, &ah, nullptr);
        const CellRect q = weaveCellRect(2, 3, weaveFirstColumn(), weaveFirstRow(), ah);
        out << "special " << std::hex << editorCellRgb(3, 3) << " " << editorCellRgb(2, 2) << " band "
            << areaRgb(int(q.x - 1), int(q.y + q.height / 2)) << " " << areaRgb(int(q.x + 3), int(q.y + q.height / 2))
            << std::dec << "\n";
    }
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_editor_band.png"});
    // A weft spacing of "2 1" typed into its field (a repeat of 3 picks):
    // its red triangle right of the weave points at the boundary above
    // pick 3, the first pick after the repeat (the top of row 5), not at the
    // top of the repeat's last pick.
    if (Widget spacing = slot(84)) {
        XmTextFieldSetString(spacing, const_cast<char *>("2 1"));
        XtCallCallbacks(spacing, XmNactivateCallback, nullptr);
        redrawWeaveEditor();
        pump(300ms);
        Dimension ah = 0;
        XtVaGetValues(slot(156), XmNheight, &ah, nullptr);
        const int x = (contentWidth + 2 - weaveFirstColumn()) * cellWidth - 2;
        auto top = [&](int row) { return int(weaveCellSquare(0, row, weaveFirstColumn(), weaveFirstRow(), ah).y); };
        out << "spacingTriangle " << std::hex << areaRgb(x, top(5)) << " " << areaRgb(x, top(4)) << std::dec << "\n";
    }
    // Closed as a window manager closes it.
    Widget shell = XtParent(editorForm());
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(shell);
    ev.xclient.message_type = XInternAtom(XtDisplay(shell), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(XtDisplay(shell), "WM_DELETE_WINDOW", False));
    XSendEvent(XtDisplay(shell), XtWindow(shell), False, NoEventMask, &ev);
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] == 0; });
    out << "closed " << windowMapped[kWeaveEditorMappedFlag] << "\n";
    // A size set while the editor is closed (nothing repaints it): its
    // title still follows.
    weaveState.ends = 10;
    changeDimWeaveCB(ends, const_cast<char *>("1"), nullptr);
    out << "closedtitle " << weaveState.weave.width << " " << editorTitleHas("(10x") << "\n";
    // Weave > Weave editor.
    Widget entry = XtNameToWidget(slot(39), "*weaveEditorEntry");
    if (entry) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    out << "menu " << (entry != nullptr) << windowMapped[kWeaveEditorMappedFlag] << "\n";
    // The main window's Edit > Undo and Redo follow the editor's buttons:
    // sensitive as the undo ring allows, after an edit and after an undo.
    auto editEntries = [] {
        return std::to_string(int(XtIsSensitive(XtNameToWidget(topLevel, "*editUndo")))) +
               std::to_string(int(XtIsSensitive(XtNameToWidget(topLevel, "*editRedo"))));
    };
    auto ring = [] { return std::to_string(int(canUndoWeave())) + std::to_string(int(canRedoWeave())); };
    saveUndoSnapshot();
    setMatrixBit(&weaveState.weave, 0, 0, !getMatrixBit(&weaveState.weave, 0, 0));
    saveUndoSnapshot();
    out << "editundo " << editEntries();
    applyToWeaveCB(nullptr, const_cast<char *>("21"), nullptr);
    out << " " << editEntries() << " " << ring() << "\n";
    // A weave read with a comment shows it in the weave info window; a
    // comment typed there becomes the weave's.
    {
        const std::string path = qtest::buildDir() + "/tests/weave_editor_comment.bnd";
        if (FILE *f = std::fopen(path.c_str(), "wb")) {
            std::fputs("#BINDING\n#BCOMMENT=twill for the lining\n#DIM=2 2\n#BATMAP=\n", f);
            std::fputc(0x80, f);
            std::fputc(0x40, f);
            std::fputs("#END\n", f);
            std::fclose(f);
        }
        int read = 0;
        if (openCurrentFile(path.c_str())) {
            read = readWeaveSection(0);
            closeCurrentFile();
        }
        Widget field = XtNameToWidget(topLevel, "*weaveComment");
        char *shown = field ? XmTextFieldGetString(field) : nullptr;
        out << "comment " << read << " " << (shown ? shown : "-") << "|";
        XtFree(shown);
        if (field) {
            XmTextFieldSetString(field, const_cast<char *>("satin"));
            XtCallCallbacks(field, XmNactivateCallback, nullptr);
        }
        out << weaveState.comment << "\n";
    }
    applyToWeaveCB(nullptr, const_cast<char *>("185"), nullptr);
    out.close();
    fflush(stdout);
    _exit(0);
}

// A new user's start: the loom-layout note (slot 1097) stands in its window,
// insensitive while the layout is not saved in the fabric; the toggle's
// command makes it sensitive.
void walkTheLoomLayoutNote() {
    std::ofstream out(reportPath);
    pump(300ms);
    Widget note = slot(1097);
    out << "note " << (note != nullptr) << "\n";
    if (note) {
        out << "start " << int(XtIsManaged(note)) << int(XtIsSensitive(note)) << "\n";
        if (Widget toggle = slot(818)) XmToggleButtonSetState(toggle, True, True);
        out << "on " << setupInt(SK_SAVE_LOOM_LAYOUT_IN_FABRIC) << " " << int(XtIsManaged(note))
            << int(XtIsSensitive(note)) << "\n";
        // The window that holds it, for a look.
        if (Widget body = XtParent(note); body && XtParent(body)) {
            XtManageChild(XtParent(body));
            pump(400ms);
            qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/weave_editor_loom_note.png"});
        }
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(WeaveEditorWindow, UsersPathInTheRunningProgram) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string setup = "#MESH_PIX=12\n#WEAVE_BACKGROUND_COLOR=200 230 200\n"
                              "#SAVE_LOOM_LAYOUT_IN_FABRIC=1\n#SAVE_SELVEDGE_IN_FABRIC=1\n"
                              "#NUMERIC_WEAVE_ALIGN=3\n#END\n";
    const Walk walk = runQuilloWalk(server, home, setup, walkTheUsersPath, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;

    EXPECT_EQ(r["spins"], "1 1 1 1 1 1 1 1 1 1");
    EXPECT_EQ(r["start"], "2x2 1001 unthreaded 1");  // plain 2 x 2, every end unthreaded
    EXPECT_EQ(r["undo"], "00");
    // After the edit: undo, no redo; after the undo a redo, and the entries
    // as the ring says.
    ASSERT_EQ(r["editundo"].size(), 8u) << r["editundo"];
    EXPECT_EQ(r["editundo"].substr(0, 2), "10") << r["editundo"];
    EXPECT_EQ(r["comment"], "1 twill for the lining|satin");
    EXPECT_EQ(r["editundo"][4], '1') << r["editundo"];
    EXPECT_EQ(r["editundo"].substr(3, 2), r["editundo"].substr(6, 2)) << r["editundo"];
    EXPECT_EQ(r["align"], "1");       // below 5: the editor font's height
    EXPECT_EQ(r["selvedge"], "0 1");  // loom layout kept in the fabric: 0
    EXPECT_EQ(r["cell"], "12 12");
    EXPECT_EQ(r["toggles"], "1011");  // 97 on with LEFT_TIEUP= off; third grid and dobby on by default
    EXPECT_EQ(r["mapped"], "0");
    EXPECT_EQ(r["f2"], "1");
    EXPECT_EQ(r["weave"], "0 ffffff ffffff 0");
    EXPECT_EQ(r["warpFromTheRight"], "1111");
    // Clear cells lightened half-way to white: blue at pick 0, red at pick 1.
    EXPECT_EQ(r["imageInWeave"], "7f7fff ff7f7f");
    EXPECT_EQ(r["background"], "11");
    EXPECT_EQ(r["plan"], "ffffff ffffff");
    EXPECT_EQ(r["tieup"], "0 0 c8e6c8");
    EXPECT_EQ(r["threading"], "ffffff ffffff");
    EXPECT_EQ(r["typed"], "16 ffffff ffffff 1 redisplays 1");
    EXPECT_EQ(r["program"], "12 redisplays 1");
    // The editor's title shows the new size, also while the editor is closed.
    EXPECT_EQ(r["typedtitle"], "1");
    EXPECT_EQ(r["closedtitle"], "10 1");
    EXPECT_EQ(r["numbers"], "ffffff");
    EXPECT_EQ(r["special"], "808080 0 band ff00ff e6e6e6");  // the clear cell of a colour-49 pick: light grey
    // Red at the top of row 5; the top of row 4 keeps its grid line.
    EXPECT_EQ(r["spacingTriangle"], "ff0000 808080");
    EXPECT_EQ(r["closed"], "0");
    EXPECT_EQ(r["menu"], "11");
    // The editor's slots are filled.
    const std::set<int> empty = walk.emptySlots();
    for (int s : {81, 82, 85, 91, 97, 98, 147, 156, 422, 440, 494, 648, 649, 715, 716, 717, 718, 755, 756, 798})
        EXPECT_FALSE(empty.count(s)) << s;
    printf("uninitialised widget lines at start: %zu\n", empty.size());
}

TEST(WeaveEditorWindow, LoomLayoutNoteOfANewUser) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const Walk walk = runQuilloWalk(server, home, "", walkTheLoomLayoutNote, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    EXPECT_EQ(r["note"], "1");
    EXPECT_EQ(r["start"], "10");  // shown, insensitive
    EXPECT_EQ(r["on"], "1 11");   // the toggle's command: shown and sensitive
}
