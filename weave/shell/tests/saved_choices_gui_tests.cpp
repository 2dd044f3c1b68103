// What the setup's Save button keeps of the choices made in the windows,
// and what the next start brings back: the fabric view's kind (chosen with
// the view keys) and zoom ('+' on the view), the print dialog's printer,
// resolution, output type and print queue. A printcap file without queues
// saves no queue.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <fstream>
#include <map>
#include <string>

// After gtest: the X headers define None.
#include "motifc/xglobals.h"
#include "shell/quillo.h"
#include "shell/setupfile.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/view/fabric_view.h"
#include "simulation/view/view_state.h"
#include <Xm/XmAll.h>

namespace {

using namespace std::chrono_literals;
using namespace inproc;

std::string choicesReportPath;

bool managed(Widget w) { return w && XtIsManaged(w); }

// The position of an item in a list, 0 when absent.
int listPosition(Widget list, const char *item) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(item));
    const int at = XmListItemPos(list, s);
    XmStringFree(s);
    return at;
}

void typeField(Widget w, const char *text) {
    XmTextFieldSetString(w, const_cast<char *>(text));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(100ms);
}

// The kind, zoom and print state the program has now.
void reportState(std::ofstream &out) {
    const PrintSettings &ps = printSettings;
    const char *queue = currentPrinterName();
    out << "kind " << lastChosenViewKind << " " << viewKind << "\n";
    out << "zoom " << viewZoom << "\n";
    out << "printer " << (ps.printerName ? ps.printerName : "-") << " " << ps.printResolutionX << " "
        << ps.printResolutionY << " " << ps.printPixelTypeIndex << "\n";
    out << "queue " << (queue ? queue : "-") << "\n";
}

// The setup's Save button (the super-user's refusal set aside); the values
// the file gives the keys of the choices ("-" for a key it leaves out), '|'
// after each.
void saveSetup(std::ofstream &out) {
    setupWriteLinks.effectiveUid = [] { return 1000u; };
    XtCallCallbacks(widgetNamed("setupSave"), XmNactivateCallback, nullptr);
    pump(300ms);
    std::ifstream in(std::string(getenv("HOME")) + "/.velmor");
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 1 && line[0] == '#' && line.find('=') != std::string::npos)
            values[line.substr(1, line.find('='))] = line.substr(line.find('=') + 1);
    std::string kept;
    for (const char *key : {"DEFAULT_FABRIC_VIEW=", "DEFAULT_FABRIC_ZOOM=", "PRINTER_TYPE=", "PRINTER_XDPI=",
                            "PRINTER_YDPI=", "PRINT_MODE=", "PRINTER_NAME_PRINTCAP="})
        kept += (values.count(key) ? values[key] : "-") + "|";
    out << "saved " << kept << "\n";
    // The save is confirmed, with the file.
    out << "confirmed " << takeInformationText() << "\n";
}

// The weave plan ('w'), zoomed in twice ('+') with the keyboard on the view;
// in the print dialog PNG, 300 dpi typed, its second output type and the
// second queue; then the setup saved.
void walkChooseAndSave() {
    std::ofstream out(choicesReportPath);
    pump(600ms);
    Widget view = slot(kSlotFabricView);
    Dimension w = 0, h = 0;
    XtVaGetValues(view, XmNwidth, &w, XmNheight, &h, nullptr);
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(view), 0, 0, 0, 0, w / 2, h / 2);
    XmProcessTraversal(view, XmTRAVERSE_CURRENT);
    pump(200ms);
    for (const char *key : {"w", "plus", "plus"}) {
        keys({"key", key});
        pump(300ms);
    }
    XtCallCallbacks(widgetNamed("printSetup"), XmNactivateCallback, nullptr);
    pumpUntil([] { return managed(widgetNamed("window13")); });
    Widget printers = widgetNamed("printList0");
    XmListSelectPos(printers, listPosition(printers, "PNG"), True);
    pump(100ms);
    typeField(slot(kSlotTypedDpiX), "300");
    typeField(slot(kSlotTypedDpiY), "300");
    XmListSelectPos(widgetNamed("printList1"), 2, True);
    {
        // The second queue of the queue field's list.
        XmString colour = XmStringCreateLocalized(const_cast<char *>("colour"));
        XmComboBoxSelectItem(widgetNamed("printQueues"), colour);
        XmStringFree(colour);
        XtCallCallbacks(widgetNamed("printQueues"), XmNselectionCallback, nullptr);
    }
    pump(200ms);
    reportState(out);
    saveSetup(out);
    out.close();
    fflush(stdout);
    _exit(0);
}

// The next start: what it brought back; then saved again.
void walkStartAndSave() {
    std::ofstream out(choicesReportPath);
    pump(800ms);
    reportState(out);
    saveSetup(out);
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(QuilloSavedChoices, ViewAndPrintChoicesAreSavedAndComeBackAtTheNextStart) {
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home;
    ASSERT_TRUE(qtest::writeFile(home.file("printcap"), "lp:\\\n  :sh:\ncolour|Colour room:\n"));
    ASSERT_TRUE(qtest::writeFile(home.file("no queues"), "# none here\n"));
    printcapFiles = {home.file("printcap")};
    // The full user mode; a printer of the setup that is not the one chosen.
    // A screen resolution typed by hand that no screen has.
    const std::string setup = "#PROGRAM_MODE=0\n#PRINTER_TYPE=JPEG\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n"
                              "#PRINTER_NAME_PRINTCAP=lp\n#SCREEN_X_DPI=96\n#END\n";
    const Walk chosen = runQuilloWalk(server, home, setup, walkChooseAndSave, &choicesReportPath);
    ASSERT_TRUE(chosen.exitedCleanly()) << chosen.status << "\n" << chosen.output << chosen.errors;
    std::map<std::string, std::string> r = chosen.report;
    for (const auto &[k, v] : r) printf("chosen %s %s\n", k.c_str(), v.c_str());
    fflush(stdout);  // before the next child inherits the buffer
    EXPECT_EQ(r["kind"], "4 4");
    EXPECT_EQ(r["zoom"], "3");
    EXPECT_EQ(r["printer"], "PNG 300000 300000 1");
    EXPECT_EQ(r["queue"], "colour");
    // View, zoom, printer, resolution, output type, queue.
    const std::string saved = "4|3|PNG|300000|300000|1|colour|";
    EXPECT_EQ(r["saved"], saved);
    EXPECT_EQ(r["confirmed"], "The setup is saved; the next start reads it from:/" + home.file(".velmor"));
    // The refused line is said once and gone from the setup saved.
    EXPECT_NE(chosen.output.find("SCREEN_X_DPI=96 is no screen resolution"), std::string::npos) << chosen.output;
    EXPECT_EQ(qtest::readText(home.file(".velmor")).find("SCREEN_X_DPI=96"), std::string::npos);

    // The next start opens the view and the print dialog as they were left.
    const Walk next = runQuilloWalk(server, home, "", walkStartAndSave, &choicesReportPath);
    ASSERT_TRUE(next.exitedCleanly()) << next.status << "\n" << next.output << next.errors;
    r = next.report;
    for (const auto &[k, v] : r) printf("next %s %s\n", k.c_str(), v.c_str());
    fflush(stdout);
    EXPECT_EQ(r["kind"], "4 4");
    EXPECT_EQ(r["zoom"], "3");
    EXPECT_EQ(r["printer"], "PNG 300000 300000 1");
    EXPECT_EQ(r["queue"], "colour");
    EXPECT_EQ(r["saved"], saved);
    EXPECT_EQ(next.output.find("SCREEN_X_DPI"), std::string::npos) << next.output;

    // Without queues in the printcap file the queue the user chose stays
    // (another server's queue is typed and kept so).
    printcapFiles = {home.file("no queues")};
    const Walk none = runQuilloWalk(server, home, "", walkStartAndSave, &choicesReportPath);
    printcapFiles.clear();
    ASSERT_TRUE(none.exitedCleanly()) << none.status << "\n" << none.output << none.errors;
    r = none.report;
    EXPECT_EQ(r["queue"], "colour");
    EXPECT_EQ(r["saved"], saved);
}
