// Other systems' fabric files and the customer lists in the running quillo
// under Xvfb: File > Open fabric... with a MOST DOBBY archive (its weave in
// the editor, F2, cell by cell) and a JD&N archive (the colours and densities
// of its INF member); then the fabric data window's import button for the
// customers fills its list. quillo runs in a child process and answers
// through a command file.
#include <gtest/gtest.h>

#include "qtest.h"
#include "qtest_python.h"
#include "qdriver.h"
#include "quillo_child.h"
#include "qxvfb.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// After gtest: the X headers define None.
#include <Xm/ComboBox.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "colour/colour_tables.h"
#include "fabric/fabric_state.h"
#include "fabric/load_dispatch.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/units.h"
#include "weave_editor/weave_state.h"

using namespace std::chrono_literals;

namespace {

// Assigned before runQuillo starts the child, so the functions that run inside quillo and those in
// the test name the same directory for commands and reports.
std::string workDir;
// Counts in the child; the first report carries 1. An empty "number" in the test therefore means
// that no report came at all.
int reportNumber = 0;

// ---- in quillo -------------------------------------------------------------

using qdriver::geometryOf;

// Climbs to the nearest shell above the widget. 0 stands for no widget, no shell above it or a
// shell without a window yet, and handle takes 0 as nothing to raise.
Window shellWindow(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w && XtIsRealized(w) ? XtWindow(w) : 0;
}

// Slot 221 holds some widget inside the data window. The climb stops at the widget just below the
// shell, so the lookup spans the whole window, and callers pass names with a leading "*" that
// match at any depth. Null while the slot is empty or the name is unknown.
Widget dataWindowChild(const char *name) {
    Widget w = slot(221);
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    return w ? XtNameToWidget(w, name) : nullptr;
}

// Tells a missing widget ("none") from a list without entries (an empty string). Each entry is
// followed by "|", so two entries read "A1 Alpha Weavers|C7 Carding Mill|".
std::string listItems(Widget list) {
    std::string out;
    if (!list || !XmIsList(list)) return "none";
    XmStringTable items = nullptr;
    int count = 0;
    // XmNitems hands out the list's own array, not a copy: it must not be freed or changed here.
    // Only the texts taken from the items below belong to this function.
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        // The text is newly allocated and needs XtFree. An item without a segment in the default
        // tag gives no text and is left out of the result.
        if (XmStringGetLtoR(items[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
            out += std::string(text) + "|";
            XtFree(text);
        }
    }
    return out;
}

// Motif has separate getters for the one-line and the general text widget, so the class decides
// which one is called. Both return an allocated copy, freed once it is in the string. "none" marks
// a missing widget or one of another class; an empty field gives an empty string.
std::string widgetText(Widget w) {
    char *t = nullptr;
    if (w && XmIsTextField(w))
        t = XmTextFieldGetString(w);
    else if (w && XmIsText(w))
        t = XmTextGetString(w);
    if (!t) return "none";
    std::string out = t;
    XtFree(t);
    return out;
}

// The list of a drop-down.
Widget dropDownList(Widget combo) {
    Widget list = nullptr;
    if (combo && XmIsComboBox(combo)) XtVaGetValues(combo, XmNlist, &list, nullptr);
    return list;
}

// The index goes straight into spinEntries without a range check, so pass only entries that exist.
// Before the table is there the answer is "none".
std::string spinText(int n) { return spinEntries ? widgetText(spinEntries[n].text) : "none"; }

// Writes one "key value" line per item. The first word is the key the test looks up, the rest is
// the value and may hold spaces. A key renamed here must be renamed in the test's lookups too.
void writeReport() {
    // The test ends this process with SIGKILL, which flushes no stdio buffers, so whatever was
    // printed so far goes out with each report.
    std::fflush(stdout);
    std::ostringstream out;
    out << "number " << ++reportNumber << "\n";
    out << "main " << geometryOf(slot(kSlotMainWindow)) << "\n";
    out << "view " << geometryOf(slot(kSlotFabricView)) << "\n";
    out << "editorshown " << isWidgetViewable(slot(156)) << "\n";
    out << "editorwindow " << shellWindow(slot(156)) << "\n";
    Widget fsb = slot(352);
    out << "dialog " << (fsb && XtIsManaged(fsb)) << "\n";
    out << "dialogtext " << geometryOf(fsb ? XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT) : nullptr) << "\n";
    out << "ends " << weaveState.ends << "\npicks " << weaveState.picks << "\nshafts " << weaveState.shafts << "\n";
    std::string cells;
    // One character per end, one "/" after each pick: 5 ends and 3 picks give
    // "10101/01001/00110/". At most 64 ends and 64 picks are written, which keeps the line short
    // for large weaves. Without weave bits each cell reads "0" and the matrix isn't touched.
    for (int y = 0; y < weaveState.picks && y < 64; ++y) {
        for (int x = 0; x < weaveState.ends && x < 64; ++x)
            cells += weaveState.weave.bits && getMatrixBit(&weaveState.weave, x, y) ? '1' : '0';
        cells += '/';
    }
    out << "cells " << cells << "\n";
    out << "loading " << loadInProgress << "\n";
    out << "density " << fabricProperties.warpDensity << " " << fabricProperties.weftDensity << "\n";
    if (ThreadColorTable) {
        // The test expects the first warp colour in entry 0 and the first weft colour in entry 25.
        const ColorEntry &c = ThreadColorTable[0];
        const ColorEntry &w = ThreadColorTable[25];
        out << "colour0 " << int(c.screenR) << " " << int(c.screenG) << " " << int(c.screenB) << "\n";
        out << "colour25 " << int(w.screenR) << " " << int(w.screenG) << " " << int(w.screenB) << "\n";
    }
    // The same climb as in dataWindowChild, here for the window's visibility; it leaves null when
    // slot 221 is empty.
    Widget window = slot(221);
    while (window && XtParent(window) && !XtIsShell(XtParent(window))) window = XtParent(window);
    out << "datawindow " << isWidgetViewable(window) << "\n";
    out << "import8 " << geometryOf(dataWindowChild("*importList8")) << "\n";
    out << "list603 " << listItems(slot(kSlotCustomerList)) << "\n";
    out << "list628 " << listItems(slot(kSlotFabricStatusList)) << "\n";
    out << "list629 " << listItems(slot(kSlotFinishingList)) << "\n";
    out << "weftfield " << widgetText(slot(263)) << "\n";
    out << "warpfield " << widgetText(slot(262)) << "\n";
    out << "variablefield " << widgetText(slot(241)) << "\n";
    out << "layers " << spinText(9) << " " << spinText(10) << "\n";
    Widget filCoupe = slot(249);
    out << "filcoupe " << (filCoupe && XmToggleButtonGetState(filCoupe)) << "\n";
    out << "season " << listItems(dropDownList(slot(225))) << "\n";
    out << "designers " << listItems(dropDownList(slot(537))) << "\n";
    // XtNameToWidget needs a widget to start from, so topLevel stands in while slot 225 is empty.
    out << "seasontext " << widgetText(XtNameToWidget(slot(225) ? slot(225) : topLevel, "*Text")) << "\n";
    out << "season-value " << fabricProperties.season << "\n";
    out << "import9 " << geometryOf(dataWindowChild("*importList9")) << "\n";
    out << "import12 " << geometryOf(dataWindowChild("*importList12")) << "\n";
    out << "import13 " << geometryOf(dataWindowChild("*importList13")) << "\n";
    out << "import14 " << geometryOf(dataWindowChild("*importList14")) << "\n";
    out << "seasonbox " << geometryOf(slot(225)) << "\n";
    Widget info = slot(kSlotInformationDialog);
    out << "info " << (info && XtIsManaged(info)) << "\n";
    // unitFieldValue gives a pointer that can be null; -1 then marks the missing field.
    out << "field30 " << (unitFieldValue(30) ? *unitFieldValue(30) : -1.0) << "\n";
    Widget error = slot(kSlotErrorDialog);
    std::string errorText;
    if (error && XtIsManaged(error)) {
        XmString shown = nullptr;
        // Unlike a list's items, a label's or message's compound string is handed over as a copy,
        // so it is freed below.
        XtVaGetValues(error, XmNmessageString, &shown, nullptr);
        char *text = nullptr;
        if (shown && XmStringGetLtoR(shown, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
            errorText = text;
            XtFree(text);
        }
        XmStringFree(shown);
    }
    // The first line of the error dialog's text.
    out << "error " << (error && XtIsManaged(error)) << " " << errorText << "\n";
    qdriver::writeReport(workDir, out.str());
}

// Runs inside quillo for each command from the test. The report is written after the action, so
// the answer to "closeinfo" already shows the dialog unmanaged. A command without a branch of its
// own, such as "report", just yields a fresh report.
void handle(const std::string &command) {
    if (command == "closeinfo")
        if (Widget info = slot(kSlotInformationDialog)) XtUnmanageChild(info);
    if (command == "closeerror")
        if (Widget error = slot(kSlotErrorDialog)) XtUnmanageChild(error);
    if (command == "raisemain")
        if (Window w = shellWindow(slot(kSlotMainWindow))) XRaiseWindow(XtDisplay(topLevel), w);
    writeReport();
}

// The report comes before the polling, so firstReport in the test gets its answer without sending
// a command.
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

// Callers check the returned report again with EXPECT or ASSERT instead of taking the condition as
// met.
template <typename Pred>
Report waitFor(Pred done) {
    return qdriver::waitFor(workDir, done);
}

// File > Open fabric... with the keyboard, the path typed into the dialog.
void openFabric(const std::string &path) {
    // The main window is raised first, since other windows of the walk may cover the point that is
    // clicked next.
    Report r = ask("raisemain");
    std::this_thread::sleep_for(200ms);
    clickOn(r["main"]);
    // F10 is Motif's key for the menu bar; the Returns go on from there to the dialog, which is
    // why the click on the main window has to come first.
    keys({"F10", "Return", "Return"});
    Report d = waitFor([](Report &x) { return x["dialog"] == "1"; });
    // A fatal assertion leaves only this function; the test that called it goes on with its next
    // step.
    ASSERT_EQ(d["dialog"], "1");
    std::this_thread::sleep_for(300ms);
    // The geometry is asked for again after the pause, because the dialog can still move or change
    // size when it is first reported as managed.
    d = ask();
    clickOn(d["dialogtext"]);
    // From the end of the text, BackSpace removes up to 200 characters to the left; the Deletes
    // clear what may stand to the right of the cursor. The field must be empty, or the typed path
    // would be joined to the one the dialog offers.
    xdotool({"key", "End"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "BackSpace"});
    xdotool({"key", "--repeat", "200", "--delay", "2", "Delete"});
    xdotool({"type", "--delay", "20", path});
    keys({"Return"});
}

// Both archives go through the same layout.json in the given directory. That works because run
// returns the script's exit status, so the script is done with the file before the next call
// overwrites it. Its assertions, too, end only this function.
void make(const std::string &kind, const std::string &out, const std::string &layout, const qtest::TempDir &dir) {
    const std::string json = dir.file("layout.json");
    ASSERT_TRUE(qtest::writeFile(json, layout));
    ASSERT_EQ(qtest::run({qtest::python(), MAKE_FOREIGN_PY, kind, out, json}), 0);
}

}  // namespace

TEST(ForeignGui, OpenOtherSystemsFabricsAndImportCustomers) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    // Must come before runQuillo, as the child inherits the environment.
    setenv("DISPLAY", server.display().c_str(), 1);
    qtest::TempDir home;
    workDir = home.path();
    qtest::TempDir files;
    ASSERT_EQ(qtest::run({"mkdir", "-p", files.file("xml"), files.file("weaves")}), 0);
    // The user mode: the simplified mode hides controls this walk uses.
    qtest::writeFile(home.file(".velmor"), "#PATH_XML=" + files.file("xml") + "\n#PATH_WEAVES_JDN=" +
                                               files.file("weaves") + "\n#PROGRAM_MODE=0\n#END\n");
    // A MOST archive of 5 ends and 3 picks.
    const std::string dby = files.file("shirting.dby");
    // The values show up again in the checks below. Densities have a decimal comma and are kept in
    // tenths: "21,5" becomes 215 and "18" becomes 180. The variable densities 4, 5, 4, 6 less the
    // lowest are 0, 1, 0, 2, written as the letters a, b, a, c.
    make("most", dby, R"({"weave": ["10101", "01001", "00110"], "threading": [0, 1, 2, 3, 4], "shafts": 5,
        "liftplan": ["10101", "01001", "00110"], "densities": ["21,5", "18"],
        "colours": {"warp": [["R", "Red", [210, 20, 30]]], "weft": [["G", "Green", [20, 160, 40]]],
                    "variable": [4, 5, 4, 6]}})",
         files);
    // A JD&N archive whose list names two weaves.
    for (auto [name, rows] : {std::pair{"A.WVE", "10"}, std::pair{"B.WVE", "01"}})
        ASSERT_EQ(qtest::run({qtest::python(), MAKE_FOREIGN_PY, "weave", files.file(std::string("weaves/") + name), rows,
                              rows[0] == '1' ? "01" : "10"}),
                  0);
    const std::string dis = files.file("damask.dis");
    // The colours are single numbers with red in the highest byte: 1193046 is hex 123456, so 18 52
    // 86, and 16744448 is hex FF8000, so 255 128 0. The SIM line's 32 and 27,5 become 320 and 275
    // in tenths. The glb lines give Windows paths in lower case, while the weaves written above
    // are A.WVE and B.WVE in the folder named in the settings.
    make("jdn", dis, R"({"inf": ["FIL_ORD|1193046|Wool|Blue|2,5|", "FIL_TR|16744448|Silk|Orange|40|", "SIM|32|27,5|x|",
                "NOTE|2a 3b|x|4A 1B|", "FIL_COUPE|0|1|0|0|0"],
        "ndl": ["Corde|2|1|x|", "glb|C:\\W\\a.wve|0|0|0|1|1|x|y|", "glb|C:\\W\\b.wve|0|0|0|2|1|x|y|"],
        "design": ["0011", "0011"]})",
         files);
    // Display, settings file and workDir have to be in place by now; the pid is kept to end the
    // child.
    const pid_t pid = qdriver::runQuillo(home, "", started);
    Report r = qdriver::firstReport(workDir);
    ASSERT_FALSE(r["number"].empty()) << "quillo did not start";
    std::this_thread::sleep_for(700ms);

    openFabric(dby);
    // The cells alone aren't enough: they can be complete while the load still runs, and the
    // colours and densities checked next would then be read too early.
    r = waitFor([](Report &x) { return x["cells"] == "10101/01001/00110/" && x["loading"] == "0"; });
    EXPECT_EQ(r["cells"], "10101/01001/00110/");
    EXPECT_EQ(r["shafts"], "5");
    EXPECT_EQ(r["density"], "215 180");
    EXPECT_EQ(r["colour0"], "210 20 30");
    EXPECT_EQ(r["colour25"], "20 160 40");
    // The variable densities 4, 5, 4, 6 less the lowest, in their pattern field.
    EXPECT_EQ(r["variablefield"], "1a 1b 1a 1c ");
    EXPECT_EQ(r["layers"], "1 1");
    EXPECT_EQ(r["filcoupe"], "0");
    // The click puts the main window in place to receive F2 after the dialog has gone.
    clickOn(r["main"]);
    keys({"F2"});
    r = waitFor([](Report &x) { return x["editorshown"] == "1"; });
    EXPECT_EQ(r["editorshown"], "1");
    std::this_thread::sleep_for(500ms);
    screenshot("quillo_open_most_dobby.png");

    openFabric(dis);
    // "loading 0" is already true of the fabric opened before, so the wait also needs a value that
    // only the new one has: the first warp colour changes from 210 20 30 to 18 52 86.
    r = waitFor([](Report &x) { return x["colour0"] == "18 52 86" && x["loading"] == "0"; });
    EXPECT_EQ(r["colour0"], "18 52 86");
    EXPECT_EQ(r["colour25"], "255 128 0");
    EXPECT_EQ(r["density"], "320 275");
    // The notes in the pattern fields, two systems across in the layer
    // entries, fil coupe switched on.
    EXPECT_EQ(r["weftfield"], "2a 3b");
    EXPECT_EQ(r["warpfield"], "4A 1B");
    EXPECT_EQ(r["layers"], "2 1");
    EXPECT_EQ(r["filcoupe"], "1");
    // The weft density of the SIM line in picks per cm: the single density.
    EXPECT_EQ(r["field30"], "27.5");
    screenshot("quillo_open_jdn.png");

    // A file named as a JD&N archive that is none: nothing of it opens, the
    // error dialog says so and the open fabric stays.
    const std::string cellsBefore = r["cells"];
    const std::string plain = files.file("plain.dis");
    // The script writes a plain weave file under the archive's extension, so the name promises an
    // archive and the content isn't one.
    ASSERT_EQ(qtest::run({qtest::python(), MAKE_FOREIGN_PY, "weave", plain, "10", "01"}), 0);
    openFabric(plain);
    // The error line is the managed flag, a space and the text, so a value that begins with "1 "
    // means the dialog is up.
    r = waitFor([](Report &x) { return x["error"].rfind("1 ", 0) == 0 && x["loading"] == "0"; });
    EXPECT_EQ(r["error"], "1 No part of the archive opens: nothing of it was read.");
    EXPECT_EQ(r["cells"], cellsBefore);
    EXPECT_EQ(r["colour0"], "18 52 86");
    screenshot("quillo_open_no_archive.png");
    // Closed so that it can't lie over the windows clicked next.
    ask("closeerror");

    // The fabric data window (Ctrl+i over the fabric view) and its import
    // button for the customers over a list in the XML folder.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE VelmorCustomerImport>\n<VelmorCustomerImport>\n";
    // The codes are in descending order in the file; the list is expected in ascending order, so
    // the check also covers the sorting.
    xml += "<Value><Code>C7</Code><Name>Carding Mill</Name></Value>\n";
    xml += "<Value><Code>A1</Code><Name>Alpha Weavers</Name></Value>\n</VelmorCustomerImport>\n";
    qtest::writeFile(files.file("xml/VelmorCustomerImport.xml"), xml);
    r = ask("raisemain");
    // The list exists and has no entries yet, as opposed to "none". The later wait for a non-empty
    // list relies on this start.
    EXPECT_EQ(r["list603"], "");
    clickOn(r["view"]);
    xdotool({"keydown", "ctrl", "key", "i", "keyup", "ctrl"});
    r = waitFor([](Report &x) { return x["datawindow"] == "1"; });
    ASSERT_EQ(r["datawindow"], "1");
    std::this_thread::sleep_for(300ms);
    clickOn(ask()["import8"]);
    r = waitFor([](Report &x) { return !x["list603"].empty(); });
    EXPECT_EQ(r["list603"], "A1 Alpha Weavers|C7 Carding Mill|") << r["list603"];
    // The customers must go into their own list and leave this one empty.
    EXPECT_EQ(r["list628"], "");
    // Client data 8 tells the result only on errors; 9 always.
    EXPECT_EQ(r["info"], "0");
    clickOn(r["import9"]);
    r = waitFor([](Report &x) { return x["info"] == "1"; });
    EXPECT_EQ(r["info"], "1");
    screenshot("quillo_customer_import_result.png");
    ask("closeinfo");
    // The seasons into the season drop-down (12: no result without errors),
    // the designers' value list into its drop-down.
    xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE VelmorSeasonImport>\n<VelmorSeasonImport>\n";
    // Again in descending order, W25 before S26, so that the sorted drop-down differs from the
    // file.
    xml += "<Value><Code>W25</Code><Name>Winter 2025</Name></Value>\n";
    xml += "<Value><Code>S26</Code><Name>Summer 2026</Name></Value>\n</VelmorSeasonImport>\n";
    qtest::writeFile(files.file("xml/VelmorSeasonImport.xml"), xml);
    xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE VelmorDesigners>\n<VelmorDesigners>\n";
    // These values have no code, so an entry is the bare name; Zoe stands before Adam to show the
    // sorting.
    xml += "<Value>Zoe Marsh</Value>\n<Value>Adam Reed</Value>\n</VelmorDesigners>\n";
    qtest::writeFile(files.file("xml/VelmorDesigners.xml"), xml);
    r = ask();
    clickOn(r["import12"]);
    r = waitFor([](Report &x) { return !x["season"].empty(); });
    EXPECT_EQ(r["season"], "S26 Summer 2026|W25 Winter 2025|");
    EXPECT_EQ(r["info"], "0");
    // The same list fetched (13) tells its result.
    clickOn(r["import13"]);
    // The dialog was closed after the earlier import, so "1" can only come from this button.
    r = waitFor([](Report &x) { return x["info"] == "1"; });
    EXPECT_EQ(r["info"], "1");
    EXPECT_EQ(r["season"], "S26 Summer 2026|W25 Winter 2025|");
    ask("closeinfo");
    r = ask();
    clickOn(r["import14"]);
    r = waitFor([](Report &x) { return !x["designers"].empty(); });
    EXPECT_EQ(r["designers"], "Adam Reed|Zoe Marsh|");
    // An entry chosen from the drop-down with the keyboard is the fabric's season.
    clickOn(r["seasonbox"]);
    // Two seasons are in the list and the first, S26, is the one expected from these keys.
    keys({"Down", "Return"});
    r = waitFor([](Report &x) { return !x["season-value"].empty(); });
    EXPECT_EQ(r["season-value"], "S26 Summer 2026");
    screenshot("quillo_customer_import.png");

    // The child is killed without an orderly exit; waitpid then collects it, so no zombie stays
    // behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
