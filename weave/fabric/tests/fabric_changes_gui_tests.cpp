// What a new user meets in the first hour, walked in the running program
// under Xvfb (a fresh home without a setup file, a folder "Mušter dossier é"
// holding a WIF draft of 641 ends and picks, one colour a side):
// - File > Open fabric on a damaged fabric file leaves the open fabric as it
//   was (what a save writes, what the view shows, its name and mark) and
//   asks nothing while the fabric is unchanged; after a real change it asks
//   first, with a Cancel that keeps the change;
// - a jacquard conversion and a weft blanket built after "Close without
//   saving" are changes: Quit asks before they are lost;
// - the titles follow the fabric: the repeat of a 4000 x 3000 picture taken
//   as the weave and of a 4000 x 3000 conversion, the name after Save fabric
//   as (in the weave editor too, and proposed by the next Save fabric as),
//   never the WIF as the target of a fabric save; the jacquard window names
//   its design and counts its colours.
// quillo runs in a forked child on a private server; the walk acts with the
// keys and the pointer a person uses and writes a report of "key value"
// lines that the test reads after the child has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "fabric/fabric_state.h"
#include "fabric/fabric_writer.h"
#include "fabric/load_dispatch.h"
#include "fabric/window_titles.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "simulation/view/view_state.h"
#include "weave_editor/weave_op_calls.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>

extern uint8_t fabricModified;
void weftBlanketCB(Widget, XtPointer, XtPointer);

namespace {

using inproc::pump;
using inproc::pumpUntil;
using namespace std::chrono_literals;

std::string reportPath, folder, wifPath, picturePath, designPath, bigDesignPath;
std::ofstream out;

const char *const kFolder = "Mušter dossier é";

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(250ms);
}

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

std::string textOf(XmString s) {
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    for (char &c : text)
        if (c == '\n') c = '/';
    return text;
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    if (w) XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return textOf(s);
}

std::string messageOf(Widget box) {
    XmString s = nullptr;
    if (box) XtVaGetValues(box, XmNmessageString, &s, nullptr);
    return textOf(s);
}

std::string titleOf(Widget w) {
    w = inproc::shellOf(w);
    char *title = nullptr;
    if (w) XtVaGetValues(w, XmNtitle, &title, nullptr);
    return title ? title : "";
}

// The pointer on the middle of a widget, and a click.
void click(Widget w) {
    if (!w) return;
    // A gadget lies in its parent's window.
    Dimension width = 0, height = 0;
    Position x = 0, y = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, nullptr);
    if (XtIsWidget(w)) x = y = 0;
    Display *d = XtDisplayOfObject(w);
    XWarpPointer(d, None, XtWindowOfObject(w), 0, 0, 0, 0, x + width / 2, y + height / 2);
    XSync(d, False);
    pump(150ms);
    inproc::keys({"click", "1"});
    pump(300ms);
}

// The File menu with the keyboard (F10 and Return over the main window),
// then the entry's key.
void fileMenu(const std::vector<std::string> &entryKeys) {
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    key("Return");
    pumpUntil([] { return inproc::menuPosted("fileMenu"); }, 3000ms);
    for (const std::string &k : entryKeys) key(k);
}

Widget fileDialog() { return XtNameToWidget(topLevel, "*saveload"); }

std::string dialogName() {
    char *t = XmTextFieldGetString(XmFileSelectionBoxGetChild(fileDialog(), XmDIALOG_TEXT));
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The file dialog is up; its name field gets `path` and Return.
void typeIntoDialog(const std::string &path) {
    Widget dialog = fileDialog();
    pumpUntil([&] { return viewable(dialog); }, 5000ms);
    Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
    XSetInputFocus(XtDisplay(dialog), XtWindow(XtParent(dialog)), RevertToParent, CurrentTime);
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    XmTextFieldSetString(text, const_cast<char *>(path.c_str()));
    pump(200ms);
    key("Return");
}

// File > Open fabric... with `path`; true when the question came up before
// the load ended.
bool openFabric(const std::string &path, bool *asked = nullptr) {
    fileMenu({"f"});
    typeIntoDialog(path);
    bool question = false;
    for (int i = 0; i < 300; ++i) {
        pump(20ms);
        question = question || viewable(slot(kSlotQuestionDialog));
        if (question) break;
    }
    pump(1500ms);
    if (asked) *asked = question;
    return question;
}

void closeErrorDialog() {
    if (Widget e = slot(kSlotErrorDialog)) XtUnmanageChild(e);
    pump(300ms);
}

// What a save of the open fabric writes, as it would write it.
std::string fabricBytes() {
    const std::string file = qtest::buildDir() + "/tests/fabric_changes_" + std::to_string(getpid()) + ".qlf";
    if (writeFileByType(file, 0) != 1) return "";
    const std::string text = qtest::readText(file);
    unlink(file.c_str());
    return text;
}

void raise(Widget w) {
    w = inproc::shellOf(w);
    if (w && XtIsRealized(w)) XRaiseWindow(XtDisplay(w), XtWindow(w));
    pump(500ms);
}

// The fabric view's pixels (the main window raised over the others),
// summed by position.
unsigned long viewPixels() {
    Widget v = slot(kSlotMainWindow);
    if (!v || !XtIsRealized(v)) return 0;
    raise(v);
    XWindowAttributes a;
    XGetWindowAttributes(XtDisplay(v), XtWindow(v), &a);
    XImage *im = XGetImage(XtDisplay(v), XtWindow(v), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!im) return 0;
    unsigned long sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) sum = sum * 31 + XGetPixel(im, x, y);
    XDestroyImage(im);
    return sum;
}

void finish() {
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// ---- a failed open ---------------------------------------------------------

void failedOpenWalk() {
    out.open(reportPath);
    out << std::unitbuf;
    pump(500ms);
    openFabric(wifPath);
    pumpUntil([] { return weaveState.ends == 641; });
    out << "opened " << weaveState.ends << "x" << weaveState.picks << " " << int(fabricModified) << "\n";
    // The damaged file: a save of this fabric cut inside its weave.
    const std::string before = fabricBytes();
    const std::string cut = folder + "/coupé.qlf";
    qtest::writeFile(cut, before.substr(0, before.find("#BINDING") + 40));
    pump(1000ms);
    const unsigned long viewBefore = viewPixels();

    const std::string titleBefore = titleOf(slot(kSlotMainWindow));
    bool asked = false;
    openFabric(cut, &asked);
    pumpUntil([] { return viewable(slot(kSlotErrorDialog)); });
    out << "damaged-asked " << asked << "\n";
    out << "damaged-error " << messageOf(slot(kSlotErrorDialog)) << "\n";
    qtest::saveWindow("root", qtest::buildDir() + "/tests/fabric_changes_damaged.png");
    closeErrorDialog();
    pump(1500ms);
    const std::string after = fabricBytes();
    out << "bytes " << before.size() << " " << after.size() << " " << (before == after) << "\n";
    out << "view " << (viewPixels() == viewBefore) << "\n";

    out << "title " << (titleOf(slot(kSlotMainWindow)) == titleBefore) << " " << titleOf(slot(kSlotMainWindow)) << "\n";
    out << "modified " << int(fabricModified) << "\n";
    // A real change: the weave inverted in the weave editor (F2, space).
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F2");
    pumpUntil([] { return viewable(slot(156)); });
    raise(slot(156));
    XSetInputFocus(XtDisplay(topLevel), XtWindow(inproc::shellOf(slot(156))), RevertToParent, CurrentTime);
    inproc::overEditor();
    const std::string weaveBefore = inproc::weaveRows();
    inproc::keys({"key", "space"});
    pumpUntil([&] { return inproc::weaveRows() != weaveBefore; });
    const std::string changed = inproc::weaveRows(), changedBytes = fabricBytes();
    out << "changed " << (changed != weaveBefore) << " " << (changedBytes != after) << " " << int(fabricModified)
        << "\n";
    // Now the open asks first; its buttons, and Cancel keeps the change.
    openFabric(cut, &asked);
    Widget q = slot(kSlotQuestionDialog);
    out << "changed-asked " << asked << "\n";
    out << "buttons " << labelOf(XmMessageBoxGetChild(q, XmDIALOG_OK_BUTTON)) << "|"
        << labelOf(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON)) << "|"
        << labelOf(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) << "\n";
    qtest::saveWindow("root", qtest::buildDir() + "/tests/fabric_changes_question.png");
    if (viewable(q)) click(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON));
    pumpUntil([&] { return !viewable(q); });
    out << "cancelled " << viewable(q) << " " << (inproc::weaveRows() == changed && fabricBytes() == changedBytes)
        << " " << int(fabricModified) << " " << viewable(slot(kSlotErrorDialog)) << "\n";
    // Weft blanket > Build over the changed draft, answered "Close without
    // saving": the blanket is built, and is a change of its own.
    for (const char *c : {"0", "40", "10"}) weftBlanketCB(nullptr, const_cast<char *>(c), nullptr);
    pumpUntil([&] { return viewable(q); }, 3000ms);
    out << "blanket-question " << viewable(q) << " " << labelOf(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON))
        << "\n";
    const std::string draft = inproc::weaveRows();
    if (viewable(q)) click(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON));
    pumpUntil([&] { return inproc::weaveRows() != draft; }, 5000ms);
    out << "blanket " << (inproc::weaveRows() != draft) << " " << int(fabricModified) << "\n";
    finish();
}

// ---- Quit after a change ---------------------------------------------------

// File > Quit (the last entry); true when the program is still there, with
// the question up, which its Cancel then closes.
bool quitAsks() {
    fileMenu({"Up", "Return"});
    Widget w = slot(kSlotWarningDialog);
    pumpUntil([&] { return viewable(w); }, 3000ms);
    const bool asked = viewable(w);
    if (asked) click(XmMessageBoxGetChild(w, XmDIALOG_HELP_BUTTON));
    pumpUntil([&] { return !viewable(w); }, 3000ms);
    return asked;
}

void convertFromMenu() {
    XRaiseWindow(XtDisplay(topLevel), XtWindow(topLevel));
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("c");
}

void quitWalk() {
    out.open(reportPath);
    out << std::unitbuf;
    pump(500ms);
    out << "start " << int(fabricModified) << " " << designImage.width << "x" << designImage.height << "\n";
    convertFromMenu();
    pumpUntil([] { return conversionDone && weaveState.ends == 120 && conversionPending == 0; });
    out << "converted " << weaveState.ends << "x" << weaveState.picks << " " << int(fabricModified) << "\n";
    out.flush();
    out << "converted-asks " << quitAsks() << "\n";
    out.flush();
    // Weft blanket > Build with no fabric in the blanket, answered "Close
    // without saving": nothing is built, the conversion stays a change.
    for (const char *c : {"0", "10"}) weftBlanketCB(nullptr, const_cast<char *>(c), nullptr);
    pumpUntil([] { return viewable(slot(kSlotQuestionDialog)); }, 3000ms);
    out << "empty-question " << viewable(slot(kSlotQuestionDialog)) << "\n";
    if (viewable(slot(kSlotQuestionDialog)))
        click(XmMessageBoxGetChild(slot(kSlotQuestionDialog), XmDIALOG_CANCEL_BUTTON));
    pump(500ms);
    out << "empty-blanket " << weaveState.ends << "x" << weaveState.picks << " " << int(fabricModified) << "\n";
    out << "empty-asks " << quitAsks() << "\n";
    // Weft blanket > Build over the changed fabric: "Close without saving".
    for (const char *c : {"0", "40", "10"}) weftBlanketCB(nullptr, const_cast<char *>(c), nullptr);
    Widget q = slot(kSlotQuestionDialog);
    pumpUntil([&] { return viewable(q); }, 3000ms);
    out << "blanket-question " << viewable(q) << " "
        << labelOf(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) << "\n";
    if (viewable(q)) click(XmMessageBoxGetChild(q, XmDIALOG_CANCEL_BUTTON));
    pumpUntil([] { return designImage.pixels.empty(); }, 3000ms);
    out << "blanket " << designImage.pixels.empty() << " " << int(fabricModified) << "\n";
    out.flush();
    out << "blanket-asks " << quitAsks() << "\n";
    finish();
}

// ---- titles ----------------------------------------------------------------

void titleWalk() {
    out.open(reportPath);
    out << std::unitbuf;
    pump(500ms);
    openFabric(wifPath);
    pumpUntil([] { return weaveState.ends == 641; });
    out << "wif " << titleOf(slot(kSlotMainWindow)) << "\n";
    // Save fabric as...: the name proposed is not the WIF's; the dialog
    // closed again.
    fileMenu({"a"});
    pumpUntil([] { return viewable(fileDialog()); }, 5000ms);
    out << "proposed " << dialogName() << "\n";
    key("Escape");
    if (Widget d = fileDialog()) XtUnmanageChild(d);
    pump(300ms);
    // Save fabric: written beside the WIF, which keeps its draft.
    fileMenu({"S"});
    pump(1000ms);
    out << "save-again " << setupPath(SK_PATH_FABRIC) << " " << titleOf(slot(kSlotMainWindow)) << "\n";
    // Save fabric as... "tissu_é1": the titles take the name.
    fileMenu({"a"});
    const std::string saved = folder + "/tissu_é1";
    typeIntoDialog(saved);
    pumpUntil([&] { return access(saved.c_str(), F_OK) == 0; });
    pump(500ms);
    out << "saved " << (access(saved.c_str(), F_OK) == 0) << " " << int(fabricModified) << "\n";
    out << "main " << titleOf(slot(kSlotMainWindow)) << "\n";
    key("F2");
    pumpUntil([] { return viewable(slot(156)); });
    out << "editor " << titleOf(slot(156)) << "\n";
    fileMenu({"a"});
    pumpUntil([] { return viewable(fileDialog()); }, 5000ms);
    out << "proposed-again " << dialogName() << "\n";
    key("Escape");
    if (Widget d = fileDialog()) XtUnmanageChild(d);
    pump(300ms);
    // A 4000 x 3000 picture opened as the fabric becomes its weave.
    openFabric(picturePath);
    pumpUntil([] { return weaveState.ends == 4000; }, 20000ms);
    closeErrorDialog();
    pump(1000ms);
    out << "picture " << weaveState.ends << "x" << weaveState.picks << " " << titleOf(slot(kSlotMainWindow)) << "\n";
    // Zoom 2 (the key 2 over the view).
    click(slot(kSlotMainWindow));
    key("2");
    pumpUntil([] { return viewZoomThousandths == 2000; });
    Widget zoom = slot(kSlotRealViewZoom);
    out << "zoomlabel " << (zoom ? labelOf(XtNameToWidget(XtParent(zoom), "zoomFieldTitle")) : "") << "\n";
    out << "density " << fabricProperties.warpDensity << " " << fabricProperties.weftDensity << " "
        << viewZoomThousandths << "\n";
    // A design of 8 colours in the jacquard window, converted to 4000 x 3000.
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pump(300ms);
    XmTextFieldSetString(slot(70), const_cast<char *>("4000"));
    XmTextFieldSetString(slot(72), const_cast<char *>("3000"));
    convertFromMenu();
    pumpUntil([] { return conversionDone && weaveState.ends == 4000 && weaveState.picks == 3000; }, 30000ms);
    pump(1000ms);
    out << "jacquard " << viewable(slot(61)) << " " << titleOf(slot(61)) << "\n";
    out << "converted " << weaveState.ends << "x" << weaveState.picks << " " << titleOf(slot(kSlotMainWindow))
        << "\n";
    raise(slot(61));
    qtest::saveWindow("root", qtest::buildDir() + "/tests/fabric_changes_titles.png");
    finish();
}

// ---- a weave opened into the selection of a closed editor ------------------

std::string solidWeavePath;

// The fabric's weave has a selection over all of it, left by the weave
// editor, which is closed; File > Open weave... pastes the chosen weave into
// the selection, and the fabric view shows it.
void pasteWithClosedEditorWalk() {
    out.open(reportPath);
    out << std::unitbuf;
    pump(500ms);
    pumpUntil([] { return weaveState.ends == 8; });
    pump(1000ms);
    const unsigned long viewBefore = viewPixels();
    weaveState.selectionRect[0] = weaveState.selectionRect[1] = 0;
    weaveState.selectionRect[2] = weaveState.selectionRect[3] = 8;
    setWeaveEditState(1);
    out << "editor " << viewable(slot(156)) << "\n";
    fileMenu({"Down", "Return"});
    typeIntoDialog(solidWeavePath);
    pumpUntil([] { return getMatrixBit(&weaveState.weave, 7, 7) != 0; }, 5000ms);
    pump(1000ms);
    out << "pasted " << weaveState.ends << "x" << weaveState.picks << " " << inproc::weaveRows().substr(0, 9) << "\n";
    out << "view " << (viewPixels() != viewBefore) << "\n";
    qtest::saveWindow("root", qtest::buildDir() + "/tests/fabric_changes_pasted.png");
    finish();
}

std::string jacquardFabric() {
    using weavegen::line;
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "120") + line("JAC_WEAVE_Y=", "8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3") + line("WEAVE_NO=", "10 20 30") +
                                   block(plain) + line("WEAVE_NO=", "200 100 50") + block(twill) + line("END");
    // The fabric's weave has the size of the conversion: converting changes
    // its threads, not its size.
    std::string row;
    for (int i = 0; i < 30; ++i) row += "1100";
    const weavegen::Rows weave(8, row);
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block(weave) + image + conversion;
}

// A new user's home with the folder and the WIF draft in it.
void prepareFolder(const qtest::TempDir &home) {
    folder = home.file(kFolder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    wifPath = folder + "/treadled641.wif";
    const std::string wif = qtest::readText(qtest::testdataDir() + "/wif/desired_basic_wif/multi-byte multi treadled.wif");
    ASSERT_FALSE(wif.empty());
    ASSERT_TRUE(qtest::writeFile(wifPath, wif));
}

}  // namespace

TEST(FabricChangesGui, AFailedOpenLeavesTheOpenFabricAsItWas) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    prepareFolder(home);
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", failedOpenWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["opened"], "641x641 0") << w.output;
    // Unchanged: no question; the file is said to be damaged.
    EXPECT_EQ(r["damaged-asked"], "0");
    EXPECT_EQ(r["damaged-error"].rfind("The fabric file is damaged./", 0), 0u) << r["damaged-error"];
    EXPECT_NE(r["damaged-error"].find("coupé.qlf"), std::string::npos) << r["damaged-error"];
    // The open fabric as it was: what a save writes, the view, the title,
    // the mark.
    EXPECT_EQ(r["bytes"].substr(r["bytes"].size() - 1), "1") << r["bytes"];
    EXPECT_EQ(r["view"], "1");
    EXPECT_EQ(r["title"].substr(0, 1), "1") << r["title"];
    EXPECT_NE(r["title"].find("treadled641.wif"), std::string::npos) << r["title"];
    EXPECT_EQ(r["modified"], "0");
    // After a real change: the question, with Cancel, which keeps the change.
    EXPECT_EQ(r["changed"], "1 1 1");
    EXPECT_EQ(r["changed-asked"], "1");
    EXPECT_EQ(r["buttons"], "Save|Close without saving|Cancel");
    EXPECT_EQ(r["cancelled"], "0 1 1 0");
    // The weft blanket's Build question has Cancel too; a blanket built after
    // "Close without saving" is a change.
    EXPECT_EQ(r["blanket-question"], "1 Cancel");
    EXPECT_EQ(r["blanket"], "1 1");
}

TEST(FabricChangesGui, QuitAsksAfterAConversionAndABuiltBlanket) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, jacquardFabric());
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", quitWalk, &reportPath, fabric);
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["start"], "0 3x2") << w.output;
    EXPECT_EQ(r["converted"], "120x8 1");
    EXPECT_EQ(r["converted-asks"], "1") << w.output;
    EXPECT_EQ(r["empty-question"], "1");
    EXPECT_EQ(r["empty-blanket"], "120x8 1");
    EXPECT_EQ(r["empty-asks"], "1") << w.output;
    // The blanket's question has Cancel too; "Close without saving" builds.
    EXPECT_EQ(r["blanket-question"], "1 Cancel");
    EXPECT_EQ(r["blanket"], "1 1");
    EXPECT_EQ(r["blanket-asks"], "1") << w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
}

TEST(FabricChangesGui, TitlesFollowTheFabric) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    prepareFolder(home);
    picturePath = folder + "/grand.png";
    // A black and white checkerboard of one bit a pixel, 4000 x 3000.
    qtest::PngImage checkers(4000, 3000, 1, 0);
    checkers.rows.resize(size_t(4000 / 8) * 3000);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x)
            if ((x / 15 + y / 15) % 2) checkers.rows[size_t(y) * 500 + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    ASSERT_TRUE(qtest::writePng(picturePath, checkers));
    // One pixel of each of 8 colours in a palette image.
    designPath = folder + "/motif.png";
    qtest::PngImage motif(8, 1, 8, 3);
    motif.rows = {0, 1, 2, 3, 4, 5, 6, 7};
    motif.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255, 255, 255};
    ASSERT_TRUE(qtest::writePng(designPath, motif));
    const std::string wifBefore = qtest::readText(wifPath);
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", titleWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["wif"].rfind("Quillmark: treadled641.wif (641x641) ", 0), 0u) << r["wif"];
    // The fabric save is proposed beside the draft, under the fabric suffix.
    EXPECT_EQ(r["proposed"], folder + "/treadled641.qlf");
    // Save fabric with the WIF as the fabric's file writes beside it.
    EXPECT_EQ(r["save-again"].rfind(folder + "/treadled641.qlf Quillmark: treadled641.qlf (641x641) ", 0), 0u)
        << r["save-again"];
    EXPECT_TRUE(qtest::readText(wifPath) == wifBefore) << "the WIF draft was written over";
    EXPECT_EQ(access((folder + "/treadled641.qlf").c_str(), F_OK), 0);
    EXPECT_EQ(r["saved"], "1 0");
    EXPECT_EQ(r["main"].rfind("Quillmark: tissu_é1 (641x641) ", 0), 0u) << r["main"];
    EXPECT_EQ(r["editor"].rfind("Weave editor: tissu_é1 (641x641", 0), 0u) << r["editor"];
    EXPECT_EQ(r["proposed-again"], folder + "/tissu_é1");
    // The picture's repeat, one colour a side: 4000 x 3000 threads.
    EXPECT_EQ(r["picture"].rfind("4000x3000 Quillmark: tissu_é1 (4000x3000) ", 0), 0u) << r["picture"];
    const std::vector<double> d = [&] {
        std::vector<double> v(3);
        std::sscanf(r["density"].c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
        return v;
    }();
    char label[80];
    std::snprintf(label, sizeof label, "%.2fx%.2f cm", 4000 / (d[0] / 10) * d[2] / 1000, 3000 / (d[1] / 10) * d[2] / 1000);
    EXPECT_NE(r["zoomlabel"].find(label), std::string::npos) << r["zoomlabel"] << " want " << label;
    // The jacquard window names its design and counts its colours; the
    // conversion's repeat is its size.
    EXPECT_EQ(r["jacquard"].rfind("1 Jacquard design; motif.png (8x1) ", 0), 0u) << r["jacquard"];
    EXPECT_NE(r["jacquard"].find(" 8 colours"), std::string::npos) << r["jacquard"];
    EXPECT_NE(r["converted"].find("4000x3000 Quillmark: "), std::string::npos) << r["converted"];
    EXPECT_NE(r["converted"].find(" (4000x3000) "), std::string::npos) << r["converted"];
}

TEST(FabricChangesGui, AWeaveOpenedIntoTheSelectionOfAClosedEditorShowsInTheView) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("empty.fab");
    qtest::writeFile(fabric, weavegen::smallFabricFile(weavegen::Rows(8, "00000000"), 8));
    solidWeavePath = home.file("solid.bnd");
    qtest::writeFile(solidWeavePath, "#BINDING\n#DIM=2 2\n#BATMAP=\n\xc0\xc0#END\n");
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "", pasteWithClosedEditorWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["editor"], "0");
    EXPECT_EQ(r["pasted"], "8x8 11111111,") << w.output;
    EXPECT_EQ(r["view"], "1");
    EXPECT_TRUE(qtest::xErrorLines(w.output + w.errors).empty()) << w.errors;
}
