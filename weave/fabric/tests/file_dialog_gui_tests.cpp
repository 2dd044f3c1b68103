// The file dialog of a new user's quillo under Xvfb: File > Open fabric...
// in a folder whose files have names of 40 and of 140 characters keeps its
// folder list wide enough for its heading and for folder names of a usual
// length, the file list shows the names' beginnings, and the dialog stays on
// the screen.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "shell/slots.h"
#include <Xm/XmAll.h>

namespace {

using namespace inproc;

std::string reportPath, shotPath;

bool dialogShown() { return slot(kSlotFileSelection) && XtIsManaged(slot(kSlotFileSelection)); }

std::string directoryOf(Widget fsb) {
    XmString s = nullptr;
    XtVaGetValues(fsb, XmNdirectory, &s, nullptr);
    char *t = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmMULTIBYTE_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL))
                : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return text;
}

// The width a text takes in a list's font.
int textWidth(Widget list, const char *text) {
    XmRenderTable fonts = nullptr;
    XtVaGetValues(list, XmNrenderTable, &fonts, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    const int width = fonts ? int(XmStringWidth(fonts, s)) : 0;
    XmStringFree(s);
    return width;
}

Dimension widthOf(Widget w) {
    Dimension width = 0;
    if (w) XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}

// The folder list: its heading's width and the width it wants, the list's
// visible width and the width of a folder name of a usual length; the file
// list's visible width.
void measure(std::ostream &out, const char *step) {
    Widget fsb = slot(kSlotFileSelection);
    Widget dirs = XmFileSelectionBoxGetChild(fsb, XmDIALOG_DIR_LIST);
    Widget heading = XmFileSelectionBoxGetChild(fsb, XmDIALOG_DIR_LIST_LABEL);
    Widget files = XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST);
    XtWidgetGeometry wanted{};
    XtQueryGeometry(heading, nullptr, &wanted);
    // A folder name of a usual length, and the list's margins around it.
    const int folder = textWidth(dirs, "Mu\xc5\xa1ter dossier \xc3\xa9 2026") + 12;
    // The file list shows the first 16 characters of a name.
    const int name = textWidth(files, "0 spring collect") + 12;
    out << step << " heading " << (widthOf(heading) >= wanted.width) << " folders "
        << (int(widthOf(dirs)) >= folder) << " files " << (int(widthOf(files)) >= name) << " / "
        << widthOf(heading) << " " << wanted.width << " " << widthOf(dirs) << " " << folder << " "
        << widthOf(files) << "\n";
}

void walkTheFileDialog() {
    std::ofstream out(reportPath);
    out << std::unitbuf;
    pump(800ms);
    // File > Open fabric...
    XtCallCallbacks(widgetNamed("openFabricEntry"), XmNactivateCallback, nullptr);
    pumpUntil(dialogShown);
    pump(300ms);
    Widget fsb = slot(kSlotFileSelection);
    out << "dialog " << dialogShown() << "\n";
    measure(out, "short");
    // The folder gets a folder and fabrics of long names; the dialog's
    // Filter button reads the folder again.
    const std::string folder = directoryOf(fsb);
    out << "folder " << !folder.empty() << "\n";
    mkdir((folder + "/Mu\xc5\xa1ter dossier \xc3\xa9").c_str(), 0755);
    auto filter = [&] {
        Widget shell = shellOf(fsb);
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        pump(300ms);
        Widget button = XmFileSelectionBoxGetChild(fsb, XmDIALOG_APPLY_BUTTON);
        Position bx = 0, by = 0;
        XtTranslateCoords(button, 5, 5, &bx, &by);
        keys({"mousemove", "--sync", std::to_string(bx), std::to_string(by)});
        keys({"click", "1"});
        pump(500ms);
    };
    // Names of 40 characters, then of 140.
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder + "/" + std::to_string(i) + " spring collection damask, ground.fab");
    filter();
    measure(out, "medium");
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder + "/" + std::to_string(i) +
                      " spring collection jacquard upholstery damask in five colourways with a satin ground "
                      "and a twill border, final version for the mill.fab");
    filter();
    measure(out, "long");
    Widget shell = shellOf(fsb);
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    XtTranslateCoords(shell, 0, 0, &x, &y);
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
    qtest::run({"import", "-window", "root", "-crop",
                std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y),
                shotPath});
    out << "size " << w << " " << h << "\n";
    out.close();
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

// A new user's home (no setup file), on a large screen and on a small one.
TEST(FileDialogWalk, FolderListKeepsItsWidthBesideLongFileNames) {
    const struct {
        const char *screen, *shot;
        int width, height;
    } cases[] = {{"1280x1024x24", "file_dialog_long_names", 1280, 1024},
                 {"1024x768x24", "file_dialog_long_names_small_screen", 1024, 768}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        qtest::XvfbServer server({"-screen", "0", c.screen});
        ASSERT_TRUE(server.ok());
        qtest::TempDir home;
        shotPath = qtest::buildDir() + "/tests/" + c.shot + ".png";
        const Walk walk = runQuilloWalk(server, home, "", walkTheFileDialog, &reportPath);
        std::map<std::string, std::string> r = walk.report;
        ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
        ASSERT_EQ(r["dialog"], "1") << walk.output;
        EXPECT_EQ(r["folder"], "1");
        auto state = [&](const char *step) { return r[step].substr(0, r[step].find(" / ")); };
        EXPECT_EQ(state("short"), "heading 1 folders 1 files 1") << r["short"];
        EXPECT_EQ(state("medium"), "heading 1 folders 1 files 1") << r["medium"];
        EXPECT_EQ(state("long"), "heading 1 folders 1 files 1") << r["long"];
        // The dialog stays on the screen.
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(r["size"].c_str(), "%d %d", &w, &h), 2) << r["size"];
        EXPECT_LE(w, c.width);
        EXPECT_LE(h, c.height);
        EXPECT_EQ(walk.output.find("Warning"), std::string::npos) << walk.output;
        EXPECT_EQ(walk.errors.find("Warning"), std::string::npos) << walk.errors;
    }
}
