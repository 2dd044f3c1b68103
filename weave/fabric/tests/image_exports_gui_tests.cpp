// quillo's image exports as a user walks them, under Xvfb, in one program
// start: an indexed design image made by the test opened with File > Open >
// Design image...; File > Save > Design image... with GIF chosen in the
// dialog's image format menu writes a GIF that ImageMagick finds equal to the
// design; File > Save > Texture... shows the size line in the dialog, and the
// alpha toggle greys out when JPEG is chosen; File > Folders... shows the
// path overview.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "jacquard/design_image.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"

using namespace std::chrono_literals;

namespace {

std::string workDir;
int reportNumber = 0;
// The name of the widget last pressed, or "none" with a trace of the menu lookup. It is reported
// so that a failed check can print it.
std::string pressed;

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

// A report line holds one value, so line breaks in the label are turned into "|". A missing widget
// and a label without text both give an empty string.
std::string labelText(Widget w) {
    if (!w) return {};
    XmString s = nullptr;
    // The label string comes as a copy and is freed below.
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = nullptr;
    std::string out;
    if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) && t) {
        out = t;
        XtFree(t);
    }
    if (s) XmStringFree(s);
    for (char &c : out)
        if (c == '\n') c = '|';
    return out;
}

std::string fieldText(Widget w) {
    if (!w) return {};
    char *t = XmTextFieldGetString(w);
    std::string out = t ? t : "";
    // XtFree accepts null, so a getter that returned nothing needs no case of its own.
    XtFree(t);
    return out;
}

// A widget by name anywhere: under the program's shell, the file dialog or
// the main window's shell.
Widget named(const char *name) {
    // Each root is climbed to its application shell, or to the top of its tree, before the search,
    // so the place where a slot's widget sits doesn't matter. An empty slot is skipped.
    Widget roots[] = {topLevel, slot(352), slot(kSlotMainWindow)};
    for (Widget root : roots) {
        while (root && XtParent(root) && !XtIsApplicationShell(root)) root = XtParent(root);
        if (Widget w = root ? XtNameToWidget(root, name) : nullptr) return w;
    }
    // The entries of the dialog panel's format menus.
    Widget panel = slot(353) ? XtParent(slot(353)) : nullptr;
    // A menu's pane hangs under a menu shell and not under the option menu, so a search by name
    // from the panel doesn't reach the entries. XmNsubMenuId leads to the pane.
    for (const char *menu : {"imageFormatMenu", "*textureFormatMenu"}) {
        Widget option = panel ? XtNameToWidget(panel, menu) : nullptr;
        Widget pane = nullptr;
        if (option) XtVaGetValues(option, XmNsubMenuId, &pane, nullptr);
        // Callers pass the name with a leading "*"; the entries are direct children of the pane,
        // so the star is dropped.
        if (Widget w = pane ? XtNameToWidget(pane, name + 1) : nullptr) return w;
    }
    return nullptr;
}

void writeReport() {
    // The test searches quillo's printed output after SIGKILL, which would lose anything still in
    // the buffer.
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    Widget text = fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr;
    out << "dialogtext " << geometryOf(text) << "\n";
    out << "dialogname " << fieldText(text) << "\n";
    out << "sizeline " << labelText(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_SELECTION_LABEL) : nullptr) << "\n";
    // Two flags per toggle, visible and sensitive: "1 0" is a toggle that is shown but greyed out.
    Widget alpha = slot(354), grey = slot(652);
    out << "alpha " << isWidgetViewable(alpha) << " " << (alpha && XtIsSensitive(alpha)) << "\n";
    out << "grey " << isWidgetViewable(grey) << " " << (grey && XtIsSensitive(grey)) << "\n";
    out << "design " << designImage.loaded << " " << designImage.width << " " << designImage.height << "\n";
    out << "images " << setupPath(SK_PATH_IMAGES) << "\n";
    out << "textures " << setupPath(SK_PATH_TEXTURES) << "\n";
    out << "textureformat " << textureFormat << "\n";
    out << "pressed " << pressed << "\n";
    Widget panel = slot(353) ? XtParent(slot(353)) : nullptr;
    Widget spin = panel ? XtNameToWidget(panel, "*spin79.spin79T") : nullptr;
    out << "resolutionup " << geometryOf(panel ? XtNameToWidget(panel, "*spin79.spin79U") : nullptr) << "\n";
    // The field's text and the value the export uses stand side by side, so "151 151" shows that
    // the arrow changed both.
    out << "resolution " << fieldText(spin) << " " << textureExport.resolution << "\n";
    out << "texturesize " << textureExport.width << " " << textureExport.height << "\n";
    out << "overview " << labelText(slot(318)) << "\n";
    int lines = 0;
    if (Widget w = slot(318)) {
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, nullptr);
        // Counted on the compound string itself and not on the text from labelText, which may hold
        // only part of a label with several segments.
        lines = s ? XmStringLineCount(s) : 0;
        if (s) XmStringFree(s);
    }
    out << "overviewlines " << lines << "\n";
    out << "printer " << labelText(slot(585)) << "\n";
    Widget overview = slot(318) ? XtParent(slot(318)) : nullptr;
    // The label sits inside the overview, so it is the label's parent whose managed state tells
    // whether the overview is up.
    out << "overviewshown " << (overview && XtIsManaged(overview)) << "\n";
    qdriver::writeReport(workDir, out.str());
}

// "press NAME": the activate callbacks of a menu entry or button, as a click
// runs them.
void handle(const std::string &command) {
    // The 6 characters of "press " are cut off and a "*" is put in front, so "press saveTexture"
    // looks for "*saveTexture" at any depth.
    if (command.rfind("press ", 0) == 0) {
        Widget w = named(("*" + command.substr(6)).c_str());
        pressed = w ? XtName(w) : "none";
        // Nothing is pressed in this case; the text records how far the lookup got (panel, option
        // menu, pane) and the names of the pane's entries.
        if (!w) {
            Widget panel = slot(353) ? XtParent(slot(353)) : nullptr;
            Widget option = panel ? XtNameToWidget(panel, "imageFormatMenu") : nullptr;
            Widget pane = nullptr;
            if (option) XtVaGetValues(option, XmNsubMenuId, &pane, nullptr);
            pressed += std::string("_") + (panel ? XtName(panel) : "nopanel") + "_" + (option ? "option" : "nooption") +
                       "_" + (pane ? XtName(pane) : "nopane");
            if (pane) {
                WidgetList kids = nullptr;
                Cardinal n = 0;
                XtVaGetValues(pane, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
                for (Cardinal i = 0; i < n; ++i) pressed += std::string("_") + XtName(kids[i]);
            }
        }
        if (w) {
            // The callbacks run without a pointer event, so the entry needn't be on screen. All
            // fields but the reason are zero, the event pointer included, so a callback that reads
            // the event can't be driven this way.
            XmPushButtonCallbackStruct cbs{};
            cbs.reason = XmCR_ACTIVATE;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        }
    }
    if (command == "raisemain")
        if (Widget w = slot(kSlotMainWindow))
            if (XtIsRealized(w)) XRaiseWindow(XtDisplay(topLevel), XtWindow(XtParent(w)));
    // Written after the callbacks have returned, so the report shows what the command did.
    writeReport();
}

void started() {
    writeReport();
    qdriver::startPolling(XtWidgetToApplicationContext(topLevel), workDir, handle);
}

// ---- in the test -----------------------------------------------------------

using qdriver::clickOn;
using qdriver::keys;
using qdriver::Report;
using qdriver::screenshot;
using qdriver::xdotool;

Report ask(const std::string &command = "report") { return qdriver::ask(workDir, command); }

// The command can be a "press ..." line in place of the plain report request, which joins an
// action and the wait for its effect in one call.
template <typename Pred>
Report waitFor(Pred done, const std::string &command = "report") {
    return qdriver::waitFor(workDir, done, command);
}

// Clears up to 200 characters to the left of the cursor and up to 200 to its right before typing,
// since the dialog already offers a path.
void typeIntoField(const std::string &geometry, const std::string &text) {
    clickOn(geometry);
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", text});
}

// Waits up to 50 x 100 ms, about 5 seconds. It tells only that the file exists, not that it is
// complete, so the test pauses again before comparing.
bool waitForFile(const std::string &path) {
    for (int i = 0; i < 50 && access(path.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(ImageExportsGui, DesignImageAsGifAndTheTextureSizeLine) {
    // Checked before the server and quillo are started, so a skipped run leaves nothing to clean
    // up.
    if (!qtest::haveTool("compare")) GTEST_SKIP() << "ImageMagick is not installed";
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    qtest::TempDir files;
    // An indexed design of 24 x 16 in six colours.
    const std::string design = files.file("design.png");
    // Six colours in a palette fit a GIF without loss, so the saved file can be required to match
    // pixel for pixel.
    ASSERT_EQ(qtest::run({"convert", "-size", "24x16", "gradient:red-blue", "-colors", "6", "-type", "Palette",
                          "PNG8:" + design}),
              0);
    const pid_t pid = qdriver::runQuillo(home, "", started);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(700ms);

    // File > Open > Design image...
    r = waitFor([](Report &x) { return x["dialog"] == "1"; }, "press openDesignImage");
    ASSERT_EQ(r["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    typeIntoField(ask()["dialogtext"], design);
    keys({"Return"});
    r = waitFor([](Report &x) { return x["design"].rfind("1 24 16", 0) == 0; });
    ASSERT_EQ(r["design"], "1 24 16");

    // File > Save > Design image..., GIF chosen in the dialog.
    r = waitFor([](Report &x) { return x["dialog"] == "1"; }, "press saveDesignImage");
    ASSERT_EQ(r["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    // The length is tested first, because size() - 4 on a shorter path would wrap around. The
    // chosen format shows in the extension of the images path.
    r = waitFor([](Report &x) { return x["images"].size() > 4 && x["images"].substr(x["images"].size() - 4) == ".gif"; },
                "press imageFormat1");
    EXPECT_EQ(r["dialogname"].substr(r["dialogname"].size() - 4), ".gif") << r["dialogname"] << " " << r["images"]
                                                                          << " " << r["pressed"];
    const std::string gif = files.file("saved.gif");
    std::this_thread::sleep_for(300ms);
    typeIntoField(ask()["dialogtext"], gif);
    keys({"Return"});
    ASSERT_TRUE(waitForFile(gif));
    std::this_thread::sleep_for(200ms);
    std::string err;
    // The two paths go in as $0 and $1, so the shell doesn't split or interpret them. compare
    // prints its metric on stderr, hence the redirection. AE counts the differing pixels, and "0"
    // means none.
    const int same = qtest::run({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", design, gif}, &err);
    EXPECT_EQ(same, 0) << err;
    EXPECT_EQ(err, "0") << err;

    // File > Save > Texture...: the size line; JPEG greys the alpha toggle.
    r = waitFor([](Report &x) { return x["dialog"] == "1"; }, "press saveTexture");
    ASSERT_EQ(r["dialog"], "1");
    // PNG is chosen first, so that the later change to JPEG really switches the alpha toggle from
    // sensitive to greyed out.
    r = waitFor([](Report &x) { return x["textureformat"] == "1"; }, "press textureFormat1");
    std::this_thread::sleep_for(400ms);
    r = ask();
    EXPECT_NE(r["sizeline"].find(" MB "), std::string::npos) << r["sizeline"];
    EXPECT_NE(r["sizeline"].find("->"), std::string::npos) << r["sizeline"];
    EXPECT_EQ(r["alpha"], "1 1");
    EXPECT_EQ(r["dialogname"].substr(r["dialogname"].size() - 4), ".png") << r["dialogname"];
    EXPECT_EQ(r["resolution"], "150 150");
    // The panel's resolution field is the texture's: its up arrow raises it.
    clickOn(r["resolutionup"]);
    r = waitFor([](Report &x) { return x["resolution"] == "151 151"; });
    EXPECT_EQ(r["resolution"], "151 151");
    // The size is reported as "600 400" and shown in the dialog as "600x400", so the space is
    // replaced before the search. This also ties the line to the size after the resolution change.
    EXPECT_NE(r["sizeline"].find(r["texturesize"].replace(r["texturesize"].find(' '), 1, "x")), std::string::npos)
        << r["sizeline"];
    screenshot("quillo_texture_size_line.png");
    r = waitFor([](Report &x) { return x["textureformat"] == "0"; }, "press textureFormat0");
    // Still visible but no longer sensitive; the same holds for the grey toggle.
    EXPECT_EQ(r["alpha"], "1 0");
    EXPECT_EQ(r["grey"], "1 0");
    EXPECT_EQ(r["dialogname"].substr(r["dialogname"].size() - 4), ".jpg") << r["dialogname"];
    EXPECT_NE(r["sizeline"].find(" MB "), std::string::npos) << r["sizeline"];
    screenshot("quillo_texture_jpeg.png");
    keys({"Escape"});

    // File > Folders...: the path overview and the printer.
    r = waitFor([](Report &x) { return x["overviewshown"] == "1"; }, "press foldersEntry");
    EXPECT_EQ(r["overviewshown"], "1");
    EXPECT_EQ(r["overviewlines"], "20") << r["overview"];
    EXPECT_EQ(r["overview"].rfind("Fabric: ", 0), 0u) << r["overview"];
    EXPECT_FALSE(r["printer"].empty());
    std::this_thread::sleep_for(400ms);
    screenshot("quillo_path_overview.png");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The texture panel and the overview are in the resource file.
    const std::string out = qtest::readText(home.file("out"));
    for (int n : {318, 354, 585, 652})
        EXPECT_EQ(out.find("uninitialised widget " + std::to_string(n) + "\n"), std::string::npos) << n;
}
