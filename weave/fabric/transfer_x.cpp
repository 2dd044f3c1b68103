// The window side of the batch conversions and the floppy transfer: the File
// menu's conversion entries, the floppy window's read buttons, the next-floppy
// question, the emulator read (command 124) and the multi-floppy window.
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "fabric/batch_convert.h"
#include "fabric/file_dialog.h"
#include "fabric/floppy_transfer.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_weaves.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/config.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/slots.h"
#include "shell/startstate.h"
#include "weave_editor/draft_commands.h"
#include "weave_editor/weave_ops.h"

// Connects the conversions and floppy transfers to Motif: callbacks start the work, and slow steps
// are put on Xt timers so that the event loop can draw messages and cursors first. Reading goes
// from readFloppyCB through scheduleRead to readFloppyStep, which may ask for another floppy and
// come round again, and ends in showReadResult. Writing starts in cardsWritten, which handles a
// single floppy at once and otherwise drives multiFloppyCase, a numbered set of steps over the
// global multiFloppy and the widgets registered with it. The card writer reaches this through two
// function pointers set during static initialisation.
void setFilePathCB(Widget w, XtPointer client, XtPointer call);

namespace {

// Client data is a number written as text; a null pointer counts as 0.
int clientNumberTransfer(XtPointer client) { return client ? std::atoi(static_cast<const char *>(client)) : 0; }

// The table and the variables are parallel arrays with the same index. An entry not in the table
// gives 0.
int startSpinValueTransfer(int entry) {
    for (int i = 0; i < kStartSpinValueCount; ++i)
        if (kStartSpinValues[i].entry == entry) return startSpinVariables[i];
    return 0;
}

// Null until the top-level widget exists; scheduleRead and later then run their step directly
// instead of setting a timer.
XtAppContext appContext() { return topLevel ? XtWidgetToApplicationContext(topLevel) : nullptr; }

void showErrorTransfer(const char *text) {
    if (Widget w = slot(kSlotErrorDialog)) showMessageBox(w, text);
}

void showInformationTransfer(const char *text) {
    if (Widget w = slot(kSlotInformationDialog)) showMessageBox(w, text);
}

// XtVaSetValues leaves the widget with its own copy of the string, so ours is freed here.
void setLabelTransfer(Widget w, const std::string &text) {
    if (!w) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void normalCursor() {
    setBusyCursor(0);
}

// The widget that ran the conversion (weave operations take it).
Widget conversionWidget = nullptr;

// applyToWeaveCB is called directly with the number as client text. The buffer is local, so it is
// valid only during this call.
void weaveOperationOfMenu(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    applyToWeaveCB(conversionWidget, text, nullptr);
}

void checkWeaveOfMenu() { checkWeaveCB(conversionWidget, const_cast<char *>("0"), nullptr); }

// Both conversion callbacks call this before they start. It only assigns the same functions again,
// so repeating it changes nothing.
void installHooks() {
    batchConvertHooks.bell = beep;
    batchConvertHooks.showInfo = showInformationTransfer;
    batchConvertHooks.showError = showErrorTransfer;
    batchConvertHooks.weaveOperation = weaveOperationOfMenu;
    batchConvertHooks.checkWeave = checkWeaveOfMenu;
    batchConvertHooks.cancelBandTimeout = finishPendingBandLoad;
}

// ---- reading --------------------------------------------------------------------

void readFloppyStep(int n);
void finishFloppyReadCB(Widget, XtPointer, XtPointer);
void askNextFloppyCB(Widget, XtPointer, XtPointer);

// The step number travels in the pointer value itself, so no storage has to live until the timer
// fires.
void readStepTimeout(XtPointer client, XtIntervalId *) { readFloppyStep(int(reinterpret_cast<intptr_t>(client))); }

// For 1 and 2 the message is put up first and the read follows from a timer, because the read
// holds up the event loop and the message could not be drawn. Another number, or a missing
// application context, reads at once.
void scheduleRead(int n) {
    if (n == 1 || n == 2) {
        showInformationTransfer(message(364));
        // A measured delay below 1 counts as 1: for n 2, a measurement of 3 waits 300 ms and one
        // of 0 waits 100 ms.
        const int delay = 50 * n * std::max(1, measureXSyncDelay());
        if (XtAppContext app = appContext()) {
            XtAppAddTimeOut(app, (unsigned long)delay, readStepTimeout, reinterpret_cast<XtPointer>(intptr_t(n)));
            return;
        }
    }
    readFloppyStep(n);
}

// The end of a read: the load dialog on the result folder.
void showReadResult() {
    // The read is closed before its result folder is used. With an empty result dialogPath19 keeps
    // its former value and the load dialog is still opened.
    finishFloppyRead();
    if (Widget q = slot(kSlotQuestionDialog)) XtUnmanageChild(q);
    if (!floppyRead.result.empty()) dialogPath19 = floppyRead.result + "/";
    setFilePathCB(slot(0), const_cast<char *>("119"), nullptr);
    if (Widget fsb = slot(352)) XtManageChild(fsb);
}

void readFloppyStep(int n) {
    if (Widget info = slot(kSlotInformationDialog)) XtUnmanageChild(info);
    // Static because XtAddCallback stores only the pointer, and the dialog's buttons are pressed
    // after this function has returned.
    static char nText[8];
    std::snprintf(nText, sizeof nText, "%d", n);
    if (n == 1)
        if (Widget q = slot(kSlotQuestionDialog)) {
            // The question dialog is shared and XtAddCallback appends to the list. Without the
            // removal, each further floppy would add another pair and one press would start
            // several reads.
            XtRemoveAllCallbacks(q, XmNokCallback);
            XtRemoveAllCallbacks(q, XmNcancelCallback);
            XtAddCallback(q, XmNokCallback, askNextFloppyCB, nText);
            XtAddCallback(q, XmNcancelCallback, finishFloppyReadCB, nText);
        }
    // A failed read ends the chain here: the widget in slot 823 is raised and the load dialog is
    // not opened.
    if (!readFloppyOnce(n, currentTransferSettings())) {
        if (Widget w = slot(823)) {
            XtManageChild(w);
            raiseShellCB(w, const_cast<char *>("1000"), nullptr);
        }
        return;
    }
    // Only read 1 can span several floppies. OK leads through askNextFloppyCB back to this step,
    // Cancel to showReadResult; without a question dialog the result is shown straight away.
    if (n == 1 && floppyNeedsMore()) {
        if (Widget q = slot(kSlotQuestionDialog)) {
            XmString s = XmStringCreateLocalized(const_cast<char *>(message(363)));
            XtVaSetValues(q, XmNmessageString, s, nullptr);
            XmStringFree(s);
            XtManageChild(q);
            return;
        }
    }
    showReadResult();
}

void askNextFloppyCB(Widget, XtPointer client, XtPointer) { scheduleRead(clientNumberTransfer(client)); }

void finishFloppyReadCB(Widget, XtPointer, XtPointer) { showReadResult(); }

// ---- the multi-floppy window ----------------------------------------------------------

Widget multiWidgets[kMultiFloppyWidgets];
// The place of the write job's folder among the folders a fatal signal removes.
constexpr int kMultiFloppySignalFolder = 0;
// Number of widgets registered so far, and so the index the next one gets: first the card lines,
// then the buttons.
int multiWidgetCount = 0;

void multiFloppyCase(Widget w, int n, const char *call);

// A timer has no widget of its own, so slot(0) stands in. Steps 7 and 8, which are run this way,
// only pass it on to step 4, which does not use it.
void multiTimeout(XtPointer client, XtIntervalId *) {
    multiFloppyCase(slot(0), int(reinterpret_cast<intptr_t>(client)), nullptr);
}

// Without an application context the step runs as a nested call, so the chain of step 8 then goes
// one level deeper per card.
void later(int n, unsigned long ms) {
    if (XtAppContext app = appContext())
        XtAppAddTimeOut(app, ms, multiTimeout, reinterpret_cast<XtPointer>(intptr_t(n)));
    else
        multiFloppyCase(slot(0), n, nullptr);
}

// Climbs from the first card line to the widget directly below the shell, which is the one to
// manage or unmanage for the whole window. Null when no widget has been registered.
Widget multiWindowDialog() {
    Widget w = multiWidgets[0];
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    return w;
}

// An index out of range or an unregistered widget is ignored, so callers may pass the current card
// number without testing it.
void showLine(int i) {
    if (i < 0 || i >= kMultiFloppyCards || !multiWidgets[i]) return;
    setLabelTransfer(multiWidgets[i], multiFloppy.lines[i]);
    XtManageChild(multiWidgets[i]);
    raiseShellCB(multiWidgets[i], const_cast<char *>("1000"), nullptr);
}

// Step 0 registers a widget, 1 fills and opens the window, 2 takes a press, 3 and 4 clear and
// close, 5 and 6 add a card and its extra file, 7 and 8 do the delayed writing. The settings and
// the card count are read on entry, so a step that changes the list does not see the new count.
void multiFloppyCase(Widget w, int n, const char *call) {
    const TransferSettings s = currentTransferSettings();
    const int count = int(multiFloppy.cards.size());
    switch (n) {
    case 0:
        // The place of a widget follows from the order of these calls alone, so the creation order
        // of the window matters. The label array has three texts, for the three places after the
        // card lines.
        if (multiWidgetCount < kMultiFloppyWidgets) {
            multiWidgets[multiWidgetCount] = w;
            static const int kLabels[3] = {431, 1171, 379};
            if (multiWidgetCount >= kMultiFloppyCards) setLabelTransfer(w, message(kLabels[multiWidgetCount - kMultiFloppyCards]));
            ++multiWidgetCount;
        }
        multiFloppy.cards.clear();
        multiFloppy.extra.clear();
        break;
    case 1: {
        for (int i = 0; i < kMultiFloppyCards; ++i) {
            if (!multiWidgets[i]) continue;
            // Lines beyond the list are hidden, so a shorter list does not show lines of an
            // earlier one.
            if (i < count) {
                multiFloppy.lines[i] = multiFloppyLineText(i, s);
                setLabelTransfer(multiWidgets[i], multiFloppy.lines[i]);
                XtManageChild(multiWidgets[i]);
            } else {
                XtUnmanageChild(multiWidgets[i]);
            }
        }
        // Covers the first two buttons, which are hidden for destinations 5 and 6; the third one,
        // which closes the window, is left alone.
        for (int i = kMultiFloppyCards; i < kMultiFloppyCards + 2; ++i)
            if (multiWidgets[i]) {
                if (s.destination == 5 || s.destination == 6)
                    XtUnmanageChild(multiWidgets[i]);
                else
                    XtManageChild(multiWidgets[i]);
            }
        if (Widget d = multiWindowDialog()) XtManageChild(d);
        // Destination 6 waits for no press: writing starts at card 0, after 300 ms in which the
        // window can appear.
        if (s.destination == 6) {
            setBusyCursor(1);
            multiFloppy.current = 0;
            later(8, 300);
        }
        break;
    }
    case 2: {
        int index = 21;
        for (int i = 0; i < multiWidgetCount; ++i)
            if (multiWidgets[i] == w) index = i;
        multiFloppy.current = index;
        if (s.destination == 6 && index < kMultiFloppyCards) break;
        // The short timer returns to the event loop first, so the busy cursor can show before step
        // 7 blocks it.
        setBusyCursor(1);
        later(7, 10);
        break;
    }
    case 3: multiFloppy.cards.clear(); break;
    case 4:
        clearMultiFloppy();
        registerSignalCleanupFolder(kMultiFloppySignalFolder, "");
        if (Widget d = multiWindowDialog()) XtUnmanageChild(d);
        break;
    case 5:
        if (call) addMultiFloppyCard(call);
        break;
    case 6:
        if (call) setMultiFloppyExtra(call);
        break;
    case 7: {
        normalCursor();
        const int i = multiFloppy.current;
        // The stored index selects the work: below kMultiFloppyCards it is a card line, the next
        // place writes, the one after formats, and what remains closes the window.
        if (i < kMultiFloppyCards) {
            writeCardToFloppy(i, s);
            showLine(i);
        } else if (i == kMultiFloppyCards) {
            // "Write": the cards go to the Desktop, the floppy is left as it
            // is, and the window closes. The buttons do what their labels
            // say ("Write", "Format", "Close" in that order), where a count
            // of the buttons from the second would have the one labelled
            // "Write" erase the floppy.
            copyCardsToDesktop(desktopDir);
            multiFloppyCase(w, 4, nullptr);
        } else if (i == kMultiFloppyCards + 1) {
            // "Format": formats a floppy.
            if (!formatFloppy(s)) showErrorTransfer(message(501));
        } else {
            multiFloppyCase(w, 4, nullptr);
        }
        break;
    }
    case 8: {
        normalCursor();
        const int i = multiFloppy.current;
        const int start = startSpinValueTransfer(229);
        // Each pass writes one card and queues the next only on success, so a failure stops the
        // chain with its line shown. With 3 cards, passes 0 to 2 write them and the fourth finds
        // index 3 equal to the count and goes on to the extra file.
        if (i < count) {
            const int ok = writeCardToEmulator(i, start, s);
            showLine(i);
            if (ok) {
                ++multiFloppy.current;
                setBusyCursor(1);
                later(8, 300);
            }
            break;
        }
        // The extra file comes after the last card, and only for card formats 5 and 6.
        if ((s.cardFormat == 5 || s.cardFormat == 6) && !multiFloppy.extra.empty()) {
            const int ok = writeExtraToEmulator(start, s);
            // After twenty cards no card line is left for the extra file: its
            // line goes to the information dialog, or the error dialog when
            // it failed, as a single floppy's result does.
            if (count < kMultiFloppyCards)
                showLine(count);
            else if (ok)
                showInformationTransfer(multiFloppy.lines[kMultiFloppyCards].c_str());
            else
                showErrorTransfer(multiFloppy.lines[kMultiFloppyCards].c_str());
        }
        break;
    }
    default: break;
    }
}

// The card writer's files for one floppy, several floppies or the emulator:
// the first of a set is a card of the list, a second one its extra file; the
// window opens on the list. One floppy takes the card at once.
void cardsWritten(const std::vector<std::string> &paths) {
    if (paths.empty()) return;
    const TransferSettings s = currentTransferSettings();
    // Gives the part after the last slash, or the whole text when there is none.
    auto nameOf = [](const std::string &p) {
        const size_t slash = p.rfind('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    // A single floppy needs no window: the files are copied now and then removed, whatever the
    // outcome, and the result is told in one dialog.
    if (s.destination == 0) {
        const int ok = copyCardsToFloppy(paths, s);
        for (const std::string &p : paths) unlink(p.c_str());
        char text[1024];
        std::snprintf(text, sizeof text, "%s %s ... %s", message(430), nameOf(paths[0]).c_str(), message(ok ? 54 : 432));
        if (ok)
            showInformationTransfer(text);
        else
            showErrorTransfer(text);
        return;
    }
    // The card and its extra file must be in the list before step 1, which lays out the window
    // from the count it finds on entry.
    multiFloppyCase(slot(0), 5, nameOf(paths[0]).c_str());
    if (paths.size() > 1) multiFloppyCase(slot(0), 6, nameOf(paths[1]).c_str());
    multiFloppyCase(slot(0), 1, nullptr);
}

// The write job's folder, which a fatal signal removes too.
std::string cardFolderForTransfer() {
    const std::string folder = multiFloppyFolder();
    // Registered before the path is returned, so the folder is covered before the card writer puts
    // files into it.
    registerSignalCleanupFolder(kMultiFloppySignalFolder, folder.c_str());
    return folder;
}

// The card writer reaches the transfer from the start.
const bool cardHooks = [] {
    // The constant exists only for its initialiser, which sets both pointers without a call from
    // elsewhere.
    transferCardFolder = cardFolderForTransfer;
    cardsWrittenForTransfer = cardsWritten;
    return true;
}();

}  // namespace

// ---- Wc callbacks and commands --------------------------------------------------------

void convertImageDatabaseCB(Widget w, XtPointer, XtPointer) {
    // The hooks and the widget must be set before the conversion starts, because it calls back
    // through them while it runs.
    installHooks();
    conversionWidget = w;
    setBusyCursor(1);
    convertImageDatabase();
    setBusyCursor(0);
}

void convertWeaveDatabaseCB(Widget w, XtPointer client, XtPointer) {
    installHooks();
    conversionWidget = w;
    setBusyCursor(1);
    // The client text is the weave mask, passed on as a number.
    convertWeaveDatabase(clientNumberTransfer(client));
    setBusyCursor(0);
}

void readFloppyCB(Widget, XtPointer client, XtPointer) {
    const int n = clientNumberTransfer(client);
    // Only 0, 1 and 2 are known reads; another number leaves the state of an earlier read
    // untouched.
    if (n < 0 || n > 2) return;
    beginFloppyRead();
    scheduleRead(n);
}

void readFloppyEmulatorSlots() {
    int first = 0, last = 0;
    floppyEmulatorReadRange(&first, &last);
    // A return of 0 only beeps; the result is shown in either case.
    if (readFloppyEmulatorRange(first, last, currentTransferSettings()) == 0) beep();
    showReadResult();
}

// Either pointer may be null when only one end of the range is wanted.
void floppyEmulatorReadRange(int *first, int *last) {
    if (first) *first = startSpinValueTransfer(239);
    if (last) *last = startSpinValueTransfer(240);
}

// Only steps 5 and 6 look at the call data, and they take it as a zero-terminated file name, so
// they must not be reached with a widget's own callback structure.
void multiFloppyCB(Widget w, XtPointer client, XtPointer call) {
    multiFloppyCase(w, clientNumberTransfer(client), static_cast<const char *>(call));
}
