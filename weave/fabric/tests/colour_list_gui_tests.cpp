// A colour list loaded into the colour table window of the running program
// under Xvfb: from the current colour 18 of a 20-colour table five samples
// enlarge the table to 23 colours, the count field shows 23 and the colour
// editor shows the first sample; a list that stops at a bad line still
// shows the samples read before it.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <string>

#include "colour/colour_tables.h"
#include "fabric/load_dispatch.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include <Xm/XmAll.h>

void doColorListCB(Widget, XtPointer, XtPointer);
void changeColorCB(Widget, XtPointer, XtPointer);

namespace {

using namespace inproc;

std::string reportPath;
std::string workDir;

std::string fieldText(Widget w) {
    if (!w) return "(none)";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// The count field of the table window (spin entry 96) as shown.
std::string countShown() {
    Widget box = XtNameToWidget(topLevel, "*spin96");
    if (!box) return "(none)";
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(box, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    return n > 1 ? fieldText(children[1]) : "(none)";
}

// The colour editor's three value fields.
std::string editorShown() {
    std::string s;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "*ctValue" + std::to_string(i);
        s += (i ? " " : "") + fieldText(XtNameToWidget(topLevel, name.c_str()));
    }
    return s;
}

void walkTheColourList() {
    std::ofstream out(reportPath);
    pump(800ms);
    doColorListCB(nullptr, const_cast<char *>("3"), nullptr);
    pump(600ms);
    out << "palette " << loadFileByType((workDir + "/twenty.col").c_str(), kLoadColourLibrary) << "\n";
    pump(200ms);
    currentColorKind = kPaletteColor;
    currentColorIndex = 18;
    changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    pump(200ms);
    out << "before " << paletteColorCount << " " << countShown() << " | " << editorShown() << "\n";
    out << "list " << loadFileByType((workDir + "/five.txt").c_str(), kLoadColourList) << "\n";
    pump(300ms);
    out << "after " << paletteColorCount << " " << countShown() << " | " << editorShown() << "\n";
    out << "sample " << PaletteWindowColors[18].L << " " << (PaletteWindowColors[18].name ? PaletteWindowColors[18].name : "")
        << "\n";
    out << "path " << setupPath(SK_PATH_COLORS) << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/colour_list_loaded.png"});
    // A list that stops at its second line: the first sample is shown.
    currentColorIndex = 2;
    changeColorCB(nullptr, const_cast<char *>("3"), nullptr);
    pump(200ms);
    out << "beforebad " << editorShown() << "\n";
    out << "bad " << loadFileByType((workDir + "/bad.txt").c_str(), kLoadColourList) << "\n";
    pump(300ms);
    out << "afterbad " << paletteColorCount << " " << countShown() << " | " << editorShown() << "\n";
    out << "pathafterbad " << setupPath(SK_PATH_COLORS) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

bool viewable(Widget w) {
    XWindowAttributes a;
    return w && XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The error dialog's text, line ends as "/", and whether it is up.
std::string errorShown() {
    Widget box = slot(kSlotErrorDialog);
    if (!viewable(box)) return "(not shown)";
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    for (char &c : text)
        if (c == '\n') c = '/';
    return text;
}

// Each refused colour file: its result and what the error dialog says.
void walkTheRefusedFiles() {
    std::ofstream out(reportPath);
    pump(800ms);
    const struct {
        const char *key, *file;
        int type;
    } loads[] = {{"nocolormap", "plain.col", kLoadColourLibrary},
                 {"swatch", "bad.aco", kLoadColourLibrary},
                 {"listcount", "zero.txt", kLoadColourList}};
    for (const auto &l : loads) {
        const int r = loadFileByType((workDir + "/" + l.file).c_str(), l.type);
        inproc::pumpUntil([] { return viewable(slot(kSlotErrorDialog)); }, 3000ms);
        out << l.key << " " << r << " | " << errorShown() << "\n";
        if (l.type == kLoadColourLibrary)
            qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/colour_file_refused.png"});
        XtUnmanageChild(slot(kSlotErrorDialog));
        pump(300ms);
    }
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

// A palette file without its first keyword, a swatch file of an unknown
// version and a colour list with no samples are refused with message 148 in
// the error dialog, in a home without a setup file.
TEST(ColourListGui, RefusedColourFilesShowMessage148) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    qtest::writeFile(work.file("plain.col"), "#ENTRIES=1\n1 2 3\n#END\n");
    qtest::writeFile(work.file("bad.aco"), std::string("\0\3\0\1\0\0\0\1\0\2\0\3\0\0", 14));
    qtest::writeFile(work.file("zero.txt"), "#COLOR_SAMPLES=0\n");
    const Walk walk = runQuilloWalk(server, home, "", walkTheRefusedFiles, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    for (const char *key : {"nocolormap", "swatch", "listcount"})
        EXPECT_EQ(walk.report.at(key), "0 | The palette file cannot be read.") << key;
}

TEST(ColourListGui, EnlargesTheTableAndShowsTheSamples) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, work;
    workDir = work.path();
    std::string palette = "#COLORMAP\n#UTF8=\n#ENTRIES=20\n#COLOR_ROWS=2\n#LINE=10\n";
    for (int i = 0; i < 20; ++i) palette += std::to_string(i * 10) + " 100 200\n";
    qtest::writeFile(work.file("twenty.col"), palette + "#END\n");
    qtest::writeFile(work.file("five.txt"),
                     "#COLOR_SAMPLES=5\n50 0 0 A_1 Light_grey\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n");
    qtest::writeFile(work.file("bad.txt"), "#COLOR_SAMPLES=2\n70 0 0\n70 0\n");
    const Walk walk = runQuilloWalk(server, home, "#END\n", walkTheColourList, &reportPath);
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    EXPECT_EQ(walk.report.at("palette"), "1");
    EXPECT_EQ(walk.report.at("before"), "20 20 | 180 100 200");
    // Colour 18 onwards: 23 colours, the count field says so and the editor
    // shows the first sample (L* 50, grey) matched to the screen.
    EXPECT_EQ(walk.report.at("list"), "1");
    EXPECT_EQ(walk.report.at("after"), "23 23 | 119 119 119");
    EXPECT_EQ(walk.report.at("sample"), "5000 Light grey");
    EXPECT_EQ(walk.report.at("path"), work.file("five.txt"));
    // A list that stops at its second line: the failure is reported, the
    // first sample (L* 70) is in the table and in the editor.
    EXPECT_EQ(walk.report.at("beforebad"), "20 100 200");
    EXPECT_EQ(walk.report.at("bad"), "0");
    EXPECT_EQ(walk.report.at("afterbad"), "23 23 | 171 171 171");
    EXPECT_EQ(walk.report.at("pathafterbad"), work.file("five.txt"));
}
