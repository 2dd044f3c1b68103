// quillo prints to a real queue under Xvfb: a cupsd of the test's own on
// loopback with a file: queue, the queues of a printcap file as the print
// dialog's toggles, and a print command whose lpr is a recording script of
// the test (it records its arguments and the page, reading the whole file as
// lpr does, then hands both on to the real lpr). The weave draft goes to the
// queue from the dialog's Print and from File > Print > Weave draft; both
// jobs complete with the title and the copies the dialog set, and a weave
// name with a quote, a '%s' and a command substitution runs nothing.
// A new user in the default mode reaches the queues of a private print
// server that no printcap names: the queue field lists them, takes one
// chosen or typed, prints there and the setup keeps it.
#include <gtest/gtest.h>

#include "in_process_quillo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qcupsd.h"
#include "shell/setupkeys.h"
#include "shell/shell_names.h"
#include "shell/slots.h"
#include "motifc/xhelpers.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "weave_editor/weave_editor_x.h"

namespace {

using namespace inproc;

std::string reportPath;
std::string expectedTitle;

Widget named(const char *name) { return XtNameToWidget(topLevel, (std::string("*") + name).c_str()); }

void press(Widget w) {
    if (w) XtCallCallbacks(w, XmNactivateCallback, nullptr);
}

bool managed(Widget w) { return w && XtIsManaged(w); }

std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = nullptr;
    if (s) t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return text;
}

void typeField(Widget w, const char *text) {
    XmTextFieldSetString(w, const_cast<char *>(text));
    XtCallCallbacks(w, XmNactivateCallback, nullptr);
    pump(100ms);
}

// The position of a printer's name in the printer list, 0 when absent.
int listPosition(Widget list, const char *item) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(item));
    const int at = XmListItemPos(list, s);
    XmStringFree(s);
    return at;
}

void waitForTheJob(const char *what, std::ofstream &out) {
    pumpUntil([] { return !isPrintJobRunning() && managed(slot(47)); }, 20000ms);
    out << what << " " << managed(slot(47)) << " " << labelText(XmMessageBoxGetChild(slot(47), XmDIALOG_MESSAGE_LABEL))
        << "\n";
    XtUnmanageChild(slot(47));
    pump(200ms);
}

// The items of the queue field's list, comma-separated.
std::string queueItems(Widget combo) {
    XmStringTable items = nullptr;
    int n = 0;
    XtVaGetValues(combo, XmNitems, &items, XmNitemCount, &n, nullptr);
    std::string s;
    for (int i = 0; i < n; ++i) {
        std::string t = xmStringToText(XmStringCopy(items[i]), 1);  // freed there
        s += (i ? "," : "") + t;
    }
    return s;
}

std::string queueFieldShown(Widget combo) {
    Widget text = nullptr;
    XtVaGetValues(combo, XmNtextField, &text, nullptr);
    char *v = text ? XmTextFieldGetString(text) : nullptr;
    std::string s = v ? v : "-";
    XtFree(v);
    return s;
}

void walkToTheQueue() {
    std::ofstream out(reportPath);
    pump(600ms);
    // A 5-end satin in the editor (F2, then 5), as a weave of a hostile name
    // had been loaded.
    XWarpPointer(XtDisplay(topLevel), None, XtWindow(slot(39)), 0, 0, 0, 0, 300, 200);
    keys({"click", "1"});
    keys({"key", "F2"});
    pumpUntil([] { return windowMapped[kWeaveEditorMappedFlag] != 0; });
    overEditor();
    keys({"key", "5"});
    pump(300ms);
    setSetupPath(SK_PATH_WEAVES, (std::string(getenv("HOME")) + "/weaves/sat'in $(touch hijacked) 5%s.wea").c_str());

    // File > Print setup...: the queues of the printcap file as toggles, the
    // setup's queue chosen.
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    out << "queues " << queueItems(named("printQueues")) << "\n";
    out << "chosen " << queueFieldShown(named("printQueues")) << "\n";
    // The PostScript slot, 100 dpi, not to a file: the queue row shows.
    Widget printers = named("printList0");
    XmListSelectPos(printers, listPosition(printers, "PostScript"), True);
    pump(100ms);
    out << "printer " << printSettings.printerName << "\n";
    typeField(slot(20), "100");
    typeField(slot(21), "100");
    XmToggleButtonSetState(slot(22), False, True);
    pump(100ms);
    out << "tofile " << setupInt(SK_PRINT_TO_FILE) << " queuerow " << managed(named("printQueueRow")) << " copies "
        << managed(slot(9)) << "\n";
    // The second queue, two copies.
    XmString second = XmStringCreateLocalized(const_cast<char *>("office"));
    XmComboBoxSelectItem(named("printQueues"), second);
    XmStringFree(second);
    XtCallCallbacks(named("printQueues"), XmNselectionCallback, nullptr);
    typeField(slot(9), "2");
    out << "chosen2 " << queueFieldShown(named("printQueues")) << "\n";
    pump(300ms);
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_queue_dialog.png"});
    out << "command " << currentPrintCommand().shown << "\n";
    expectedTitle = currentPrintCommand().title;
    out << "title " << expectedTitle << "\n";
    // The dialog's Print: the draft of the weave editor in front.
    press(named("printOk"));
    waitForTheJob("dialogjob", out);
    // File > Print > Weave draft: the same queue and copies.
    press(named("printKind1"));
    waitForTheJob("menujob", out);
    // The queue's lpr gone, then a queue that rejects jobs: each job ends
    // with the error dialog, the print command's failure and its own words;
    // nothing is left running.
    auto failedJob = [&out](const char *what) {
        press(named("printKind1"));
        pumpUntil([] { return !isPrintJobRunning() && managed(slot(45)); }, 20000ms);
        XmString message = nullptr;
        XtVaGetValues(slot(45), XmNmessageString, &message, nullptr);
        std::string text = message ? xmStringToText(message, 1) : "";  // freed there
        for (char &c : text)
            if (c == '\n') c = '|';
        out << what << " " << managed(slot(45)) << " " << text << " status " << printSettings.jobStatus << "\n";
        XtUnmanageChild(slot(45));
        pump(200ms);
    };
    std::ofstream(std::string(getenv("HOME")) + "/no-lpr") << "\n";
    failedJob("nolpr");
    unlink((std::string(getenv("HOME")) + "/no-lpr").c_str());
    qtest::run({"cupsreject", "-r", "closed for the test", "office"});
    failedJob("rejected");
    qtest::run({"cupsaccept", "office"});
    // The printer stopped: the job waits in the queue, and the dialog says
    // so instead of a finished job. (The job is cancelled before the printer
    // starts again.)
    qtest::run({"cupsdisable", "office"});
    press(named("printKind1"));
    waitForTheJob("stopped", out);
    qtest::run({"cancel", "-a", "office"});
    qtest::run({"cupsenable", "office"});
    out.close();
    fflush(stdout);
    _exit(0);
}

void walkAsANewUser() {
    std::ofstream out(reportPath);
    pump(600ms);
    press(named("printSetup"));
    Widget dialog = named("window13");
    pumpUntil([&] { return managed(dialog); });
    Widget printers = named("printList0");
    XmListSelectPos(printers, listPosition(printers, "PostScript"), True);
    pump(100ms);
    typeField(slot(20), "100");
    typeField(slot(21), "100");
    XmToggleButtonSetState(slot(22), False, True);
    pump(200ms);
    Widget combo = named("printQueues");
    out << "mode " << userMode << "\n";
    out << "items " << queueItems(combo) << "\n";
    out << "field " << queueFieldShown(combo) << "\n";
    // The simplified mode has no copies: neither field nor label stands.
    out << "copies " << managed(slot(9)) << managed(named("printCopiesBox")) << managed(named("printQueueRow"))
        << "\n";
    qtest::run({"import", "-window", "root", qtest::buildDir() + "/tests/print_queue_new_user.png"});
    // The accepting queue chosen from the list.
    XmString office = XmStringCreateLocalized(const_cast<char *>("office"));
    XmComboBoxSelectItem(combo, office);
    XmStringFree(office);
    XtCallCallbacks(combo, XmNselectionCallback, nullptr);
    pump(200ms);
    out << "chosen " << (currentPrinterName() ? currentPrinterName() : "-") << " "
        << setupStr(SK_PRINTER_NAME_PRINTCAP) << "\n";
    expectedTitle = currentPrintCommand().title;
    out << "title " << expectedTitle << "\n";
    press(named("printOk"));
    waitForTheJob("officejob", out);
    // The rejecting queue typed (not entered) and printed to: the error
    // names the queue's answer, and the setup keeps the queue.
    Widget text = nullptr;
    XtVaGetValues(combo, XmNtextField, &text, nullptr);
    XmTextFieldSetString(text, const_cast<char *>(" closed "));
    out << "typed " << (currentPrinterName() ? currentPrinterName() : "-") << "\n";
    press(named("printOk"));
    pumpUntil([] { return !isPrintJobRunning() && managed(slot(45)); }, 20000ms);
    XmString message = nullptr;
    XtVaGetValues(slot(45), XmNmessageString, &message, nullptr);
    std::string said = message ? xmStringToText(message, 1) : "";
    for (char &c : said)
        if (c == '\n') c = '|';
    out << "closedjob " << managed(slot(45)) << " " << said << "\n";
    XtUnmanageChild(slot(45));
    out << "kept " << setupStr(SK_PRINTER_NAME_PRINTCAP) << "\n";
    out.close();
    fflush(stdout);
    _exit(0);
}

}  // namespace

TEST(PrintQueueWindow, ANewUserPrintsToAPrivateServersQueueChosenOrTyped) {
    ASSERT_EQ(qtest::missingCupsPrograms(), "");
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, cups;
    qtest::Cupsd cupsd(cups.path());
    ASSERT_TRUE(cupsd.ready()) << cupsd.errorLog();
    ASSERT_EQ(cupsd.addFileQueue("office", cups.path() + "/out/office.out"), "");
    ASSERT_EQ(cupsd.addFileQueue("closed", cups.path() + "/out/closed.out"), "");
    ASSERT_EQ(qtest::run({"cupsreject", "-h", cupsd.server, "-r", "closed for the test", "closed"}), 0);
    // The server's default queue is not the first of its list.
    ASSERT_EQ(qtest::run({"lpadmin", "-h", cupsd.server, "-d", "office"}), 0);
    setenv("CUPS_SERVER", cupsd.server.c_str(), 1);
    // No printcap of this machine names the server's queues.
    ASSERT_TRUE(qtest::writeFile(home.file("printcap"), "# none here\n"));
    printcapFiles = {home.file("printcap")};
    const inproc::Walk walk = inproc::runQuilloWalk(server, home, "", walkAsANewUser, &reportPath);
    unsetenv("CUPS_SERVER");
    printcapFiles.clear();
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());
    EXPECT_EQ(r["mode"], "-1");
    // The server's queues to choose from, the first shown in place of the
    // built-in "lp" that this machine does not have.
    EXPECT_NE(r["items"].find("office"), std::string::npos) << r["items"];
    EXPECT_NE(r["items"].find("closed"), std::string::npos) << r["items"];
    // The field starts at the server's default queue.
    EXPECT_EQ(r["field"], "office");
    EXPECT_EQ(r["copies"], "001");
    EXPECT_EQ(r["chosen"], "office office");
    EXPECT_EQ(r["officejob"].substr(0, 2), "1 ") << r["officejob"];
    EXPECT_EQ(r["typed"], "closed");
    EXPECT_EQ(r["kept"], "closed");
    EXPECT_EQ(r["closedjob"].rfind("1 The print job ended with an error.|", 0), 0u) << r["closedjob"];
    EXPECT_NE(r["closedjob"].find("not accepting jobs"), std::string::npos) << r["closedjob"];
    const std::string done = cupsd.finishedJobs(r["title"] + ",1", 1);
    EXPECT_NE(done.find(r["title"] + ",1"), std::string::npos) << done << cupsd.errorLog();
}

TEST(PrintQueueWindow, WeaveDraftReachesTheQueueFromTheDialogAndTheMenu) {
    ASSERT_EQ(qtest::missingCupsPrograms(), "");
    qtest::XvfbServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(server.ok());
    qtest::TempDir home, cups;
    // The scheduler's folder: its file device writes as another user.
    const std::string spool = cups.path();
    qtest::Cupsd cupsd(spool);
    ASSERT_TRUE(cupsd.ready()) << cupsd.errorLog();
    ASSERT_EQ(cupsd.addFileQueue("office", spool + "/out/office.out"), "");
    setenv("CUPS_SERVER", cupsd.server.c_str(), 1);

    // Two queues: one continued over two lines with a second name, a '#'
    // line between.
    ASSERT_TRUE(qtest::writeFile(home.file("printcap"), "# queues\ndraft|Draft room:\\\n  :sh:\n#office:\noffice:rm=host:\n"));
    printcapFiles = {home.file("printcap")};
    // The recording lpr: its arguments, the queue and title of its
    // environment, and the whole page; then the real lpr.
    const std::string lpr = home.file("lpr"), log = home.file("lpr.log");
    ASSERT_TRUE(qtest::writeFile(lpr, "#!/bin/sh\n"
                                      "{ printf 'job\\n'; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n"
                                      "  printf 'queue %s\\ntitle %s\\n' \"$QUILLO_PRINT_QUEUE\" \"$QUILLO_PRINT_TITLE\"; } >> '" +
                                          log + "'\n"
                                          "for last in \"$@\"; do :; done\n"
                                          "cat \"$last\" > '" + home.file("page.ps") + "' || exit 1\n"
                                          "[ -e '" + home.file("no-lpr") + "' ] && exec '" + home.file("missing/lpr") +
                                          "' \"$@\"\n"
                                          "exec /usr/bin/lpr \"$@\"\n"));
    ASSERT_EQ(chmod(lpr.c_str(), 0755), 0);
    // The full user mode: the simplified one shows no copies field.
    const std::string setup = "#PROGRAM_MODE=0\n#PRINTER_TYPE=JPEG\n#PRINTER_XDPI=100000\n#PRINTER_YDPI=100000\n#PRINT_TO_FILE=1\n"
                              "#PRINT_COMMAND=" + lpr + " -o raw -Plp -#%d \n#PRINTER_NAME_PRINTCAP=draft\n"
                              "#PRINT_WIDTH=60.00\n#PRINT_HEIGHT=40.00\n#END\n";
    const inproc::Walk walk = inproc::runQuilloWalk(server, home, setup, walkToTheQueue, &reportPath);
    unsetenv("CUPS_SERVER");
    printcapFiles.clear();
    ASSERT_TRUE(walk.exitedCleanly()) << walk.status << "\n" << walk.output << walk.errors;
    std::map<std::string, std::string> r = walk.report;
    for (const auto &[k, v] : r) printf("%s %s\n", k.c_str(), v.c_str());

    // The printcap's queues first, the server's "office" once.
    EXPECT_EQ(r["queues"], "draft,office");
    EXPECT_EQ(r["chosen"], "draft");
    EXPECT_EQ(r["chosen2"], "office");
    EXPECT_EQ(r["printer"], "PostScript");
    EXPECT_EQ(r["tofile"], "0 queuerow 1 copies 1");
    const std::string title = r["title"];
    EXPECT_EQ(title.rfind("Quillmark", 0), 0u) << title;
    EXPECT_NE(title.find(": sat'in $(touch hijacked) 5%s"), std::string::npos) << title;
    EXPECT_NE(r["command"].find(" -P\"office\" -#2  -T \"" + title + "\" "), std::string::npos) << r["command"];
    // Both jobs ended well (message 139).
    EXPECT_EQ(r["dialogjob"].substr(0, 2), "1 ");
    EXPECT_EQ(r["menujob"].substr(0, 2), "1 ");
    EXPECT_EQ(r["dialogjob"], r["menujob"]);
    // A failed print command is no unreadable file: its exit status and
    // what it wrote.
    const std::string failed = "1 The print job ended with an error.|the print command ended with status ";
    EXPECT_EQ(r["nolpr"].rfind(failed + "127:|", 0), 0u) << r["nolpr"];
    EXPECT_NE(r["nolpr"].find("missing/lpr"), std::string::npos) << r["nolpr"];
    EXPECT_EQ(r["rejected"].rfind(failed, 0), 0u) << r["rejected"];
    EXPECT_NE(r["rejected"].find("not accepting jobs"), std::string::npos) << r["rejected"];
    for (const char *k : {"nolpr", "rejected"})
        EXPECT_EQ(r[k].substr(r[k].size() - 9), " status 3") << r[k];
    EXPECT_EQ(r["stopped"], "1 The printer is stopped: the job waits in the queue office.");

    // What lpr received, twice: the options as words, the title whole, the
    // page as the last argument, and a PostScript page it read to the end.
    const std::string args = qtest::readText(log);
    // PostScript pages go without "-o raw".
    const std::string one = "job\narg -Poffice\narg -#2\narg -T\narg " + title + "\narg ";
    size_t same = 0;
    for (size_t at = args.find(one); at != std::string::npos; at = args.find(one, at + 1)) ++same;
    EXPECT_EQ(same, 5u) << args;  // the two jobs, the one without lpr, the rejected one, the waiting one
    EXPECT_NE(args.find("queue office\ntitle " + title + "\n"), std::string::npos) << args;
    EXPECT_EQ(qtest::readText(home.file("page.ps")).rfind("%!PS", 0), 0u);
    EXPECT_NE(access(home.file("hijacked").c_str(), F_OK), 0);
    EXPECT_NE(access("hijacked", F_OK), 0);

    // The jobs the scheduler finished: the title and two copies, both times.
    const std::string done = cupsd.finishedJobs(title + ",2", 2);
    size_t seen = 0;
    for (size_t at = done.find(title + ",2"); at != std::string::npos; at = done.find(title + ",2", at + 1)) ++seen;
    EXPECT_EQ(seen, 2u) << done << cupsd.errorLog();
}
