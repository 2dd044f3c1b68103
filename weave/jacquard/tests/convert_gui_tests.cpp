// The user's path: quillo starts on a jacquard fabric (design image and
// conversion settings), Jacquard > Convert design is chosen with the
// keyboard, the converted weave is shown in the weave editor (F2) and File >
// Save weave as... writes it; the loader library reads the file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qtest.h"
#include "in_process_quillo.h"
#include "qxvfb.h"
#include "weave_writer.h"

#include "fabric/load_dispatch.h"
#include "jacquard/conversion.h"
#include "jacquard/design_image.h"
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "weave_editor/bit_matrix.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_ops.h"
#include "weave_editor/weave_state.h"
#include <Xm/XmAll.h>
#include <XmHTML/XmHTML.h>

#include "fabric/fabric_state.h"
#include "shell/spinentries.h"
#include "simulation/report/fabric_report.h"

void weftBlanketCB(Widget, XtPointer, XtPointer);
void setFabricModified(int flag);

namespace {

using inproc::pump;

using weavegen::line;
using namespace std::chrono_literals;

std::string reportPath, savePath;

void key(const std::string &k) {
    qtest::run({"xdotool", "key", k});
    pump(300ms);
}

// The text of a spin entry's field ("" without the entry).
std::string spinText(int n) {
    const SpinEntry *e = spinEntries ? &spinEntries[n] : nullptr;
    char *t = e && e->text ? XmTextFieldGetString(e->text) : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void walk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "loaded " << designImage.width << "x" << designImage.height << " " << designImage.jacquardWeaveWidth << "x"
        << designImage.jacquardWeaveHeight << "\n";
    // The main window has the focus; the Jacquard menu is the sixth of the bar.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");  // posts the pulldown
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_menu.png"});
    // The repeat count shown before the conversion, and a report that the
    // conversion must replace.
    fabricProperties.jacquardWeaveRepeats = 7;
    setSpinEntryInt(92, &fabricProperties.jacquardWeaveRepeats);
    out << "repeats-before " << spinText(92) << "\n";
    if (slot(kSlotHtmlReport)) XmHTMLTextSetString(slot(kSlotHtmlReport), const_cast<char *>("<html>stale</html>"));
    key("c");  // the entry's mnemonic
    out << "pending " << conversionPending << "\n";
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == 12); ++i) pump(50ms);
    pump(300ms);
    out << "done " << conversionDone << "\n";
    // The repeat count is 0 in its entry; the report shows the new weave.
    out << "repeats " << spinText(92) << " " << fabricProperties.jacquardWeaveRepeats << "\n";
    char *source = slot(kSlotHtmlReport) ? XmHTMLTextGetSource(slot(kSlotHtmlReport)) : nullptr;
    const std::string report = source ? source : "";
    out << "report " << (report.find("stale") == std::string::npos) << " " << (report == lastReportHtml) << "\n";
    out << "weave " << inproc::weaveRows() << "\n";
    key("F2");
    pump(1000ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_convert.png"});
    // File > "Save weave as..." (the sixth entry of the File menu) with the
    // keyboard; the name goes into the dialog's text field and Return saves.
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    key("Return");
    for (int i = 0; i < 5; ++i) key("Down");
    key("Return");
    Widget dialog = XtNameToWidget(topLevel, "*saveload");
    auto viewable = [](Widget w) {
        XWindowAttributes a;
        return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
    };
    for (int i = 0; i < 200 && !viewable(dialog); ++i) pump(50ms);
    out << "dialog " << viewable(dialog) << "\n";
    if (viewable(dialog)) {
        Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        pump(300ms);
        XSetInputFocus(XtDisplay(dialog), XtWindow(XtParent(dialog)), RevertToParent, CurrentTime);
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        XmTextFieldSetString(text, const_cast<char *>(savePath.c_str()));
        pump(200ms);
        qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_save_weave.png"});
        key("Return");
        for (int i = 0; i < 100 && access(savePath.c_str(), F_OK) != 0; ++i) pump(50ms);
    }
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string designPath;

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The text of a text field ("" without it).
std::string fieldTextOf(Widget w) {
    char *t = w && XmIsTextField(w) ? XmTextFieldGetString(w) : nullptr;
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

std::string fieldText(int n) { return fieldTextOf(slot(n)); }

// Jacquard > Convert design with the keyboard (its mnemonic).
void convertFromMenu() {
    XSetInputFocus(XtDisplay(topLevel), XtWindow(topLevel), RevertToParent, CurrentTime);
    pump(200ms);
    key("F10");
    for (int i = 0; i < 5; ++i) key("Right");
    key("Down");
    key("c");
}

// The same, then the events until the converted weave of `ends` ends is in.
void convertFromMenuTo(int ends) {
    convertFromMenu();
    for (int i = 0; i < 200 && !(conversionDone && weaveState.ends == ends); ++i) pump(50ms);
}

// A design opened on its own: the output size fields show its size; the
// menu shows the jacquard window's key; Convert design opens the window and
// converts to that size; an output size smaller than the design converts
// without a question.
void designWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pump(300ms);
    out << "fields " << fieldText(70) << "x" << fieldText(72) << "\n";
    Widget entry = XtNameToWidget(topLevel, "*jacquardWindowEntry");
    XmString accel = nullptr;
    if (entry) XtVaGetValues(entry, XmNacceleratorText, &accel, nullptr);
    char *a = accel ? static_cast<char *>(XmStringUnparse(accel, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                         XmOUTPUT_ALL))
                    : nullptr;
    out << "key " << (a ? a : "") << "\n";
    XtFree(a);
    XmStringFree(accel);
    out << "window-before " << viewable(slot(61)) << "\n";
    convertFromMenuTo(5);
    out << "window " << viewable(slot(61)) << "\n";
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    // Output size 1 x 1, smaller than the design: converted as asked,
    // without a question.
    XmTextFieldSetString(slot(70), const_cast<char *>("1"));
    XmTextFieldSetString(slot(72), const_cast<char *>("1"));
    convertFromMenu();
    for (int i = 0; i < 100 && weaveState.ends != 1; ++i) pump(50ms);
    out << "question " << viewable(slot(46)) << "\n";
    out << "after " << weaveState.ends << "x" << weaveState.picks << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}


bool sensitive(int n) { return slot(n) && XtIsSensitive(slot(n)); }

// The weft blanket built from the jacquard fabric closes its design; a design
// opened afterwards makes the jacquard window's controls work again.
void blanketWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    out << "before " << sensitive(70) << " " << designImage.width << "\n";
    setFabricModified(0);
    for (const char *c : {"0", "40", "10"}) weftBlanketCB(nullptr, const_cast<char *>(c), nullptr);
    pump(500ms);
    out << "blanket " << designImage.pixels.empty() << " " << sensitive(70) << "\n";
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pump(300ms);
    out << "design " << designImage.width << "x" << designImage.height << " " << sensitive(70) << " " << sensitive(72)
        << " " << sensitive(66) << "\n";
    convertFromMenuTo(5);
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

std::string fabricText(const std::string &settings = "", const weavegen::Rows &first = {"10", "01"},
                       const weavegen::Rows &second = {"110", "011", "101"}) {
    auto block = [](const weavegen::Rows &r) {
        return line("BINDING") + line("DIM=", std::to_string(r[0].size()) + " " + std::to_string(r.size())) +
               line("BATMAP=") + weavegen::weaveBytes(r, int(r[0].size())) + line("END");
    };
    const std::string tail = line("BACKCOLOR=", "10 20 30") + line("Y_DEF=", "A") + line("Y_NAME=", "Wool") +
                             line("Y_END") + "# osnova\n" + "0\n#\n-1\n4A 4B\n# Colors\n2\n255 0 0\n0 0 255\n#\n1\n2a 2b\n";
    const std::string image = line("IMAGE_TYPE=", "1") + line("IMAGE_X=", "3") + line("IMAGE_Y=", "2") +
                              line("JAC_WEAVE_X=", "12") + line("JAC_WEAVE_Y=", "8") +
                              line("IMAGE_COLOR=", "0\x01" "10 20 30") + "3\n" +
                              line("IMAGE_COLOR=", "1\x01" "200 100 50") + "3\n" +
                              weavegen::zblock("IMAGE_COMPRESS=", std::string("\0\1\1\0\0\1", 6));
    const std::string conversion = line("CONVERSION") + line("CONVERSION_TYPE=", "3") + settings +
                                   line("WEAVE_NO=", "10 20 30") + block(first) + line("WEAVE_NO=", "200 100 50") +
                                   block(second) + line("END");
    return "# Fabric\na free line\n#\n100 120\n#\n" + tail + block({"1010", "0101", "1010", "0101"}) + image +
           conversion;
}

std::string pointTieDir;

// The point tie: its toggle in the jacquard window shows the end-list field,
// a list typed there is applied after the conversion, and the fabric saved
// and opened again brings switch and list back.
void pointTieWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    Widget toggle = XtNameToWidget(topLevel, "*jcPointTie");
    if (Widget entry = XtNameToWidget(topLevel, "*jacquardWindowEntry")) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    pump(500ms);
    out << "field-before " << viewable(slot(387)) << "\n";
    if (toggle) XmToggleButtonSetState(toggle, True, True);
    pump(300ms);
    out << "field " << viewable(slot(387)) << "\n";
    if (viewable(slot(387))) {
        // The controls scrolled to the field, a click into it, then the
        // list typed.
        if (Widget scroll = XtNameToWidget(topLevel, "*jacquardControlsScroll"))
            XmScrollVisible(scroll, slot(387), 10, 10);
        pump(300ms);
        Display *dpy = XtDisplay(slot(387));
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(dpy, XtWindow(slot(387)), DefaultRootWindow(dpy), 8, 8, &rx, &ry, &child);
        qtest::run({"xdotool", "mousemove", std::to_string(rx), std::to_string(ry), "click", "1"});
        pump(300ms);
        qtest::run({"xdotool", "type", "--delay", "30", "12-1"});
        pump(300ms);
    }
    out << "typed " << fieldText(387) << "|" << fieldTextOf(XtNameToWidget(topLevel, "*endList")) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/jacquard_point_tie.png"});
    convertFromMenuTo(12);
    pump(300ms);
    out << "weave " << inproc::weaveRows() << "\n";
    // File > Save fabric, then the saved fabric opened again.
    const std::string saved = pointTieDir + "/tied.fab";
    setSetupPath(SK_PATH_FABRIC, saved.c_str());
    if (Widget entry = XtNameToWidget(topLevel, "*saveFabricEntry")) XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    for (int i = 0; i < 100 && access(saved.c_str(), F_OK) != 0; ++i) pump(50ms);
    if (toggle) XmToggleButtonSetState(toggle, False, True);
    XmTextFieldSetString(slot(387), const_cast<char *>(""));
    pump(200ms);
    loadFileByType(saved.c_str(), kLoadFabric);
    pump(500ms);
    out << "reopened " << (toggle && XmToggleButtonGetState(toggle)) << " " << viewable(slot(387)) << " "
        << fieldText(387) << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// A conversion with the satin repair: the float limits it set are shown in
// the weave editor's fields afterwards.
void satinWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    int a = 1, b = 1;
    for (int c = 0; c < 2; ++c) {
        a = std::max(a, jacquardAssignment.weaveEntries[c].rowFloat);
        b = std::max(b, jacquardAssignment.weaveEntries[c].columnFloat);
    }
    out << "want " << a + 2 << " " << b + 2 << " " << a + 2 << " " << b + 2 << "\n";
    out << "before " << spinText(179) << " " << spinText(181) << "\n";
    convertFromMenuTo(12);
    pump(300ms);
    out << "shown " << spinText(179) << " " << spinText(181) << " " << spinText(180) << " " << spinText(182) << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// Mask to colour takes the colour under the middle of the weave editor's
// view as it is scrolled: a design of the weave's size whose bottom-left
// quarter is colour 2, the editor scrolled to its bottom-left corner.
void maskCentreWalk() {
    std::ofstream out(reportPath);
    pump(500ms);
    loadFileByType(designPath.c_str(), kLoadDesignImage);
    pump(300ms);
    convertFromMenuTo(200);
    out << "weave " << weaveState.ends << "x" << weaveState.picks << "\n";
    // Colour 2 in the quarter of ends 0..99 on picks 0..99 (design rows
    // 100..199).
    DesignImage &im = designImage;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) im.pixels[size_t(y) * size_t(im.bytesPerRow) + size_t(x)] = y >= 100 && x < 100 ? 2 : 0;
    im.designColorCount = im.colorCount = 3;
    raiseShellCB(slot(0), const_cast<char *>("0"), nullptr);
    pump(800ms);
    setWeaveEditorScroll(0, 0);
    pump(300ms);
    int end = -1, pick = -1;
    weaveViewCentre(&end, &pick);
    out << "centre " << (end >= 0 && end < 100 && pick >= 0 && pick < 100) << "\n";
    // The end and pick are those of the cell the area's middle pixel lies in.
    {
        Dimension w = 0, h = 0;
        XtVaGetValues(slot(156), XmNwidth, &w, XmNheight, &h, nullptr);
        const int c0 = weaveFirstColumn(), r0 = weaveFirstRow();
        int middleEnd = -99, middlePick = -99;
        for (int k = 0; k < 1000; ++k) {
            const CellRect q = weaveCellSquare(c0 + k, r0 + k, c0, r0, h);
            if (q.x <= w / 2 && w / 2 < q.x + q.width) middleEnd = c0 + k - 2;
            if (q.y <= h / 2 && h / 2 < q.y + q.height) middlePick = r0 + k - 2;
        }
        out << "centre-cell " << (end == middleEnd && pick == middlePick) << "\n";
        out << "centre-at " << end << "," << pick << " middle " << middleEnd << "," << middlePick << "\n";
    }
    // One marked cell at the top right, then Mask to colour.
    maskEditMode = 1;
    allocMatrix(&floatMarks, 200, 200);
    setMatrixBit(&floatMarks, 199, 199, 1);
    if (Widget b = XtNameToWidget(topLevel, "*jdMaskColour")) XtCallCallbacks(b, XmNactivateCallback, nullptr);
    for (int i = 0; i < 100 && im.pixels[199] == 0; ++i) pump(50ms);
    out << "painted " << int(im.pixels[199]) << " " << im.currentColor << " " << im.designColorCount << "\n";
    maskEditMode = 0;
    out.close();
    std::fflush(stdout);
    _exit(0);
}

// Pick i shows design row 1 - i / 4, end h column h / 4.
std::string expectedRows() {
    const uint8_t design[2][3] = {{0, 1, 1}, {0, 0, 1}};
    const weavegen::Rows plain = {"10", "01"}, twill = {"110", "011", "101"};
    std::string s;
    for (int i = 0; i < 8; ++i) {
        for (int h = 0; h < 12; ++h) {
            const weavegen::Rows &w = design[1 - i / 4][h / 4] ? twill : plain;
            s += w[size_t(i) % w.size()][size_t(h) % w[0].size()];
        }
        s += i < 7 ? "," : "";
    }
    return s;
}

}  // namespace

TEST(ConvertDesign, JacquardMenuConvertsTheLoadedDesign) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    savePath = home.file("converted.bnd");
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", walk, &reportPath, fabric);
    const std::string &output = w.output;
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["loaded"], "3x2 12x8") << output;
    EXPECT_EQ(r["done"], "1");
    EXPECT_EQ(r["weave"], expectedRows());
    // The conversion resets the repeat count in its entry and refreshes the
    // consumption report.
    EXPECT_EQ(r["repeats-before"], "7");
    EXPECT_EQ(r["repeats"], "0 0");
    EXPECT_EQ(r["report"], "1 1");
    EXPECT_NE(output.find("conversion 12x8 in "), std::string::npos) << output;
    // The saved weave, read back by the loader library, is the one computed
    // (as an image: the last pick on top).
    EXPECT_EQ(r["dialog"], "1");
    std::string pbm;
    ASSERT_EQ(qtest::run({QLOAD_PATH, "--ppm", savePath}, &pbm), 0) << output;
    std::string want = "P4\n12 8\n";
    const std::string expected = expectedRows();
    for (int i = 7; i >= 0; --i) {
        int bits = 0;
        for (int h = 0; h < 12; ++h) bits = bits << 1 | (expected[size_t(i) * 13 + size_t(h)] == '1');
        bits <<= 4;
        want += char(bits >> 8);
        want += char(bits & 0xff);
    }
    EXPECT_EQ(pbm, want);
}

TEST(ConvertDesign, ADesignOpenedAloneConvertsToItsOwnSize) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("stripes.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "5x3", "xc:red", "-fill", "blue", "-draw", "line 0,1 4,1", "-type",
                          "Palette", "-define", "png:color-type=3", designPath}),
              0);
    // Colours without a weave take the default weave.
    const inproc::Walk w =
        inproc::runQuilloWalk(server, home, "#PARTIAL_CONVERSION=1\n#END\n", designWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["fields"], "5x3") << w.output;
    EXPECT_EQ(r["key"], "j");
    EXPECT_EQ(r["window-before"], "0");
    EXPECT_EQ(r["window"], "1");
    EXPECT_EQ(r["weave"], "5x3") << w.output;
    EXPECT_EQ(r["question"], "0");
    EXPECT_EQ(r["after"], "1x1");
}

TEST(ConvertDesign, TheJacquardWindowWorksAgainAfterTheWeftBlanket) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    designPath = home.file("stripes.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "5x3", "xc:red", "-fill", "blue", "-draw", "line 0,1 4,1", "-type",
                          "Palette", "-define", "png:color-type=3", designPath}),
              0);
    const inproc::Walk w =
        inproc::runQuilloWalk(server, home, "#PARTIAL_CONVERSION=1\n#END\n", blanketWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["before"], "1 3") << w.output;
    EXPECT_EQ(r["blanket"], "1 0");
    EXPECT_EQ(r["design"], "5x3 1 1 1");
    EXPECT_EQ(r["weave"], "5x3") << w.output;
}

TEST(ConvertDesign, ThePointTieTypedInTheJacquardWindowIsAppliedAndSaved) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("design.fab");
    qtest::writeFile(fabric, fabricText());
    pointTieDir = home.path();
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#PROGRAM_MODE=0\n#END\n", pointTieWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["field-before"], "0") << w.output;
    EXPECT_EQ(r["field"], "1");
    // The weave editor's end list is the same list.
    EXPECT_EQ(r["typed"], "12-1|12-1");
    // Every pick of the converted weave read from its last end to its first.
    std::string reversed;
    const std::string rows = expectedRows();
    for (size_t i = 0; i < rows.size(); i += 13) {
        std::string row = rows.substr(i, 12);
        reversed += std::string(row.rbegin(), row.rend()) + (i + 13 < rows.size() ? "," : "");
    }
    EXPECT_EQ(r["weave"], reversed);
    EXPECT_EQ(r["reopened"], "1 1 12-1");
    const std::vector<uint8_t> bytes = qtest::readFile(pointTieDir + "/tied.fab");
    const std::string saved(bytes.begin(), bytes.end());
    EXPECT_NE(saved.find("#JAC_POINT_TIE=12-1\n"), std::string::npos);
}

TEST(ConvertDesign, TheSatinRepairsFloatLimitsStayShown) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    const std::string fabric = home.file("satins.fab");
    weavegen::Rows weft, warp;
    for (int y = 0; y < 5; ++y) {
        std::string r;
        for (int x = 0; x < 5; ++x) r += x == (2 * y) % 5 ? '1' : '0';
        weft.push_back(r);
        for (char &c : r) c = c == '1' ? '0' : '1';
        warp.push_back(r);
    }
    qtest::writeFile(fabric, fabricText(line("JAC_FIX_SATIN=", "1"), warp, weft));
    const inproc::Walk w = inproc::runQuilloWalk(server, home, "#END\n", satinWalk, &reportPath, fabric);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_NE(r["before"], r["want"].substr(0, r["before"].size())) << w.output;
    EXPECT_EQ(r["shown"], r["want"]) << w.output;
}

TEST(ConvertDesign, MaskToColourTakesTheColourAtTheEditorsViewCentre) {
    qtest::XvfbServer server;
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    designPath = home.file("square.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "200x200", "xc:red", "-fill", "blue", "-draw", "rectangle 0,100 99,199",
                          "-fill", "lime", "-draw", "point 199,0", "-type", "Palette", "-define", "png:color-type=3",
                          designPath}),
              0);
    const inproc::Walk w =
        inproc::runQuilloWalk(server, home, "#PARTIAL_CONVERSION=1\n#END\n", maskCentreWalk, &reportPath);
    EXPECT_TRUE(w.exitedCleanly()) << w.status << "\n" << w.output;
    std::map<std::string, std::string> r = w.report;
    EXPECT_EQ(r["weave"], "200x200") << w.output;
    EXPECT_EQ(r["centre"], "1");
    EXPECT_EQ(r["centre-cell"], "1") << r["centre-at"];
    EXPECT_EQ(r["painted"], "2 2 3");
}
