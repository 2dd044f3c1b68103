// The windows of the loom network: the send window (window 20), the
// loom-list window with the remote files (window 21), the weaving-log window
// (slot 820) and the grid editor of the loom list; sendJacCB and
// editLoomNetworkCB, and the loom list read at start.
#include <Xbae/Matrix.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/MessageB.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>
#include <XmHTML/XmHTML.h>
#include <ftplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fabric/failure_words.h"
#include "fabric/load_dispatch.h"
#include "fabric/shell_commands.h"
#include "jacquard/card_formats.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_ftp.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "jacquard/weaving_log.h"
#include "motifc/layer.h"
#include "motifc/wheel.h"
#include "motifc/xhelpers.h"
#include "shell/module_calls.h"
#include "shell/loaddriver.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/texthelpers.h"

void fillSendLoomList(int formatNumber);

namespace {

constexpr int kLoomNetworkControls[] = {kSlotSendCardEntry, kSlotLoomNetworkEntry, kSlotEditLoomListEntry,
                                        kSlotSendButton};
constexpr int kCardFileWidgets[] = {kSlotChosenCardTitle, kSlotOtherCardButton};
constexpr int kSendWindowFlag = 20, kLoomListWindowFlag = 21;
// What the grid shows in place of a password.
constexpr const char *kPasswordMask = "********";

Widget grid = nullptr;
bool gridWheel = false;
// The passwords of the grid's rows (the grid shows only the mask).
std::vector<std::string> gridPasswords;
// The password cell being edited: its row, what was typed (the cell shows a
// "*" for each character) and whether anything was.
int passwordRow = -1;
std::string typedPassword;
bool passwordTyped = false;
// The loom count of spin entry 241: the records read, then the grid's rows.
int loomCount = 0;
GC progressGC = nullptr;
// The list as the editor last saved it (shown when the editor opens again).
std::vector<LoomListRecord> savedGridRecords;
bool gridSaved = false;

// The records the editor shows: those read at start until it saves.
const std::vector<LoomListRecord> &gridRecords() { return gridSaved ? savedGridRecords : loomRecords; }

void showLoomCount(int count) {
    loomCount = std::clamp(count, 0, int(kMaxLooms));
    setSpinEntryInt(241, &loomCount);
}

// The form of a list's window: the list's grandparent.
Widget windowOf(int listSlot) {
    Widget w = slot(listSlot);
    return w && XtParent(w) ? XtParent(XtParent(w)) : nullptr;
}
void hideWindowOf(int listSlot) {
    if (Widget w = windowOf(listSlot)) XtUnmanageChild(w);
}
void showWindowOf(int listSlot) { raiseShellOfWidget(slot(listSlot)); }

std::vector<int> selectedPositions(int listSlot) {
    std::vector<int> out;
    int *pos = nullptr, count = 0;
    if (Widget w = slot(listSlot); w && XmListGetSelectedPos(w, &pos, &count)) {
        for (int i = 0; i < count; ++i) out.push_back(pos[i] - 1);
        XtFree(reinterpret_cast<char *>(pos));
    }
    return out;
}

void setLabel(Widget w, const char *text) {
    if (!w) return;
    XmString s = XmStringGenerate(const_cast<char *>(text), nullptr, XmCHARSET_TEXT, nullptr);
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void setListItems(Widget list, const std::vector<std::string> &texts, const char *rendition) {
    if (!list) return;
    XmListDeleteAllItems(list);
    std::vector<XmString> items;
    for (const std::string &t : texts)
        items.push_back(XmStringGenerate(const_cast<char *>(t.c_str()), nullptr, XmCHARSET_TEXT,
                                         const_cast<char *>(rendition)));
    if (rendition && !items.empty()) {
        // The columns line up on a tab list proposed from the entries.
        XmTabList tabs = XmStringTableProposeTablist(items.data(), Cardinal(items.size()), list, 10.0, XmABSOLUTE);
        XmRenderTable table = nullptr;
        XtVaGetValues(list, XmNrenderTable, &table, nullptr);
        table = table ? XmRenderTableCopy(table, nullptr, 0) : nullptr;
        Arg a[1];
        XtSetArg(a[0], XmNtabList, tabs);
        XmRendition r = XmRenditionCreate(list, const_cast<char *>(rendition), a, 1);
        table = XmRenderTableAddRenditions(table, &r, 1, XmMERGE_REPLACE);
        XtVaSetValues(list, XmNrenderTable, table, nullptr);
        XmRenditionFree(r);
        XmRenderTableFree(table);
        XmTabListFree(tabs);
    }
    if (!items.empty()) XmListAddItems(list, items.data(), int(items.size()), 0);
    for (XmString s : items) XmStringFree(s);
}

void fillNetworkLoomList() {
    std::vector<std::string> names;
    for (int r : networkLoomRecords(loomRecords)) names.push_back(loomRecords[size_t(r)].name);
    setListItems(slot(kSlotNetworkLooms), names, nullptr);
}

// ---- progress bars ----
bool progressWindowOpen(int flag) { return flag >= 0 && flag < kWindowCount && windowMapped[flag]; }

void drawProgress(int flag, unsigned long done, unsigned long size) {
    Widget area = slot(flag == kSendWindowFlag ? kSlotSendProgress : kSlotFetchProgress);
    if (!area || !XtIsRealized(area) || size == 0) return;
    Display *dpy = XtDisplay(area);
    if (!progressGC) progressGC = XCreateGC(dpy, XtWindow(area), 0, nullptr);
    Dimension w = 0, h = 0;
    Pixel fg = 0, bg = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    if (flag == kSendWindowFlag) {
        XSetForeground(dpy, progressGC, bg);
        XFillRectangle(dpy, XtWindow(area), progressGC, 0, 0, w, h);
    }
    XSetForeground(dpy, progressGC, fg);
    const unsigned long filled = std::min<unsigned long>(w, (unsigned long)(double(done) * w / double(size)));
    if (filled) XFillRectangle(dpy, XtWindow(area), progressGC, 0, 0, unsigned(filled), h);
    XFlush(dpy);
}

void clearProgress(int areaSlot) {
    if (Widget area = slot(areaSlot); area && XtIsRealized(area)) XClearWindow(XtDisplay(area), XtWindow(area));
}

// ---- steps run from time-outs ----
void stepTimeout(XtPointer client, XtIntervalId *) {
    sendJacCB(slot(kSlotMainWindow), client, nullptr);
}
void schedule(const char *number) {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 50, stepTimeout, const_cast<char *>(number));
}

void fileListKey(Widget, XtPointer, XEvent *event, Boolean *) {
    if (event->type != KeyPress) return;
    if (XLookupKeysym(&event->xkey, 0) == 0xFFFF) sendJacCB(slot(kSlotRemoteFiles), const_cast<char *>("9"), nullptr);
}

// The chosen card (load type 33): its path in the send window's label, which
// then opens.
void cardChosen(const char *path) {
    sendState.chosenCard = path ? path : "";
    temporaryCardFile.flag = 0;
    for (int s : kCardFileWidgets)
        if (Widget w = slot(s)) XtManageChild(w);
    setLabel(slot(kSlotChosenCardLabel), sendState.chosenCard.c_str());
    fillSendLoomList(loomLayout.cardFormat);
    showWindowOf(kSlotSendList);
}

// Mend: the written card files are removed only while the temporary flag
// is set, i.e. when they are the copies collected into "/tmp" for the send.
// The list also names every card written to the user's own folders (a
// card written, then the send window opened and closed): removing those
// would delete the user's cards.
void cleanUp() {
    const bool temporary = temporaryCardFile.flag != 0;
    if (temporary) {
        temporaryCardFile.flag = 0;
        sendState.chosenCard.clear();
        for (int s : kCardFileWidgets)
            if (Widget w = slot(s)) XtManageChild(w);
        setLabel(slot(kSlotChosenCardLabel), "");
    }
    finishSend(temporary);
}

// ---- the send, on a thread of its own ----
// Mend: number 3 does not send on the window's thread, as a blocking send
// froze the whole program for the 35 s a silent loom takes. The transfer
// runs away from the event loop, so the window stays alive: a progress line
// tells which card goes to which loom and how far it is, and Cancel (number
// 14) ends it (the transfer's own waits stay bounded as before). The
// state is shared with the thread and outlives it: the program may end
// while a send runs.
struct SendJob {
    std::atomic<bool> done{false};
    SendOutcome outcome;
};
std::shared_ptr<SendJob> sendJob;

Widget sendProgressLine() { return topLevel ? XtNameToWidget(topLevel, "*sendProgressLine") : nullptr; }
Widget sendCancelButton() { return topLevel ? XtNameToWidget(topLevel, "*sendCancel") : nullptr; }

void showSendControls(bool sending) {
    if (Widget w = slot(kSlotSendButton)) XtSetSensitive(w, sending ? False : True);
    if (Widget w = sendCancelButton()) XtSetSensitive(w, sending ? True : False);
}

std::string sendProgressText() {
    const std::string step = sendStepText();
    if (step.empty()) return ftpCancelRequested() ? kSendCancellingText : "";
    // Mend: the count is what the loom confirmed; bytes that only went into
    // the connection are said as sent, and a card all sent waits for the
    // loom, so a loom that took ten bytes never shows a full line.
    std::string text = step + ftpProgressWords();
    if (ftpCancelRequested()) text += " - " + std::string(kSendCancellingText);
    return text;
}

void finishSendJob();

// Mend: the send's bar is drawn by this 100 ms poll of the transfer's count,
// not by the transfer's callback, which runs on the send's thread where X may
// not be drawn (and so prints no percentage on standard output either).
void pollSendJob(XtPointer, XtIntervalId *) {
    if (!sendJob) return;
    if (sendJob->done) {
        finishSendJob();
        return;
    }
    setLabel(sendProgressLine(), sendProgressText().c_str());
    if (windowMapped[kSendWindowFlag]) drawProgress(kSendWindowFlag, ftpProgressDone(), ftpProgressSize());
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 100, pollSendJob, nullptr);
}

void finishSendJob() {
    const std::shared_ptr<SendJob> job = sendJob;
    sendJob.reset();
    setLabel(sendProgressLine(), "");
    clearProgress(kSlotSendProgress);
    showSendControls(false);
    sendState.loomText = job->outcome.loomText;
    // Mend: a report with a failed line goes to the error dialog, not the
    // information dialog, and each failed line ends with ": " and its cause,
    // so that a card that did not reach its loom is not read as sent.
    showMessageBox(slot(job->outcome.failed ? kSlotErrorDialog : kSlotInformationDialog), job->outcome.report.c_str());
    hideWindowOf(kSlotSendList);
    ftpClearCancel();
    cleanUp();
}

// A send still running when the program ends is cancelled and given a
// moment to close its connection, so that the thread does not outlive the
// state it reads (the program's globals go after this runs).
void stopSendAtExit() {
    const std::shared_ptr<SendJob> job = sendJob;
    if (!job || job->done) return;
    ftpCancel();
    for (int waited = 0; waited < 300 && !job->done; ++waited) usleep(10000);
}

void sendNow() {
    setBusyCursor(0);
    static const bool exitStopRegistered = (std::atexit(stopSendAtExit), true);
    (void)exitStopRegistered;
    const std::vector<int> positions = selectedPositions(kSlotSendList);
    if (positions.empty()) {
        sendState.sending = false;
        return;
    }
    // Copies: the loom list may be edited and saved while the send runs.
    std::vector<LoomListRecord> looms;
    for (int p : positions)
        if (p >= 0 && p < int(sendListMap.size())) {
            const int rn = sendListMap[size_t(p)];
            if (rn >= 0 && rn < int(loomRecords.size())) looms.push_back(loomRecords[size_t(rn)]);
        }
    ftpClearCancel();
    // The line shows this send's bytes, never those the last send ended with.
    ftpResetProgress();
    auto job = std::make_shared<SendJob>();
    sendJob = job;
    showSendControls(true);
    setLabel(sendProgressLine(), kSendStartingText);
    std::thread([job, looms, chosen = sendState.chosenCard, written = writtenCardNames] {
        ftpOffWindowThread = true;
        job->outcome = sendCardsToLoomRecords(looms, chosen, written);
        job->done = true;
    }).detach();
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), 100, pollSendJob, nullptr);
}

void cancelSend() {
    if (!sendJob) {
        beep();
        return;
    }
    ftpCancel();
    setLabel(sendProgressLine(), sendProgressText().c_str());
}

void showListing(const LoomListRecord &loom) {
    hideWindowOf(kSlotRemoteFiles);
    setListItems(slot(kSlotRemoteFiles), sendState.remoteNames, nullptr);
    if (Widget w = slot(kSlotRemoteFiles)) setDialogTitle(w, loom.name.c_str());
    showWindowOf(kSlotRemoteFiles);
}

void errorText(const std::string &text) { showMessageBox(slot(kSlotErrorDialog), text.c_str()); }

// Mend: number 0 first checks the chosen card (not one the program wrote):
// a file that cannot be read, an empty one, or a picture that is no card of
// the loom's format is refused in the error dialog, naming it and why, and
// nothing is sent; a loom is never handed a file it cannot weave.
bool cardFitsSelectedLooms() {
    if (!writtenCardNames.empty() || sendState.chosenCard.empty()) return true;
    for (int p : selectedPositions(kSlotSendList)) {
        if (p < 0 || p >= int(sendListMap.size())) continue;
        const int record = sendListMap[size_t(p)];
        if (record < 0 || record >= int(loomRecords.size())) continue;
        const LoomListRecord &loom = loomRecords[size_t(record)];
        const std::string why = cardSendRefusal(sendState.chosenCard, loomCardFormats(loom, loomLayout.cardFormat));
        if (!why.empty()) {
            errorText(fileFailureText(message(1310), sendState.chosenCard, why) + "\n" + loom.name);
            return false;
        }
    }
    return true;
}

void weavingReportFile();

void actOnLoom() {
    // One connection at a time: the loom network waits for a send.
    if (sendJob) {
        beep();
        return;
    }
    const std::vector<int> pos = selectedPositions(kSlotNetworkLooms);
    const std::vector<int> network = networkLoomRecords(loomRecords);
    if (pos.empty() || pos[0] >= int(network.size())) {
        beep();
        return;
    }
    sendState.selectedLoom = network[size_t(pos[0])];
    const LoomListRecord &loom = loomRecords[size_t(sendState.selectedLoom)];
    if (sendState.listMode == 1) {
        hideWindowOf(kSlotNetworkLooms);
        const std::string path = fetchWeavingLog(loom);
        if (path.empty()) {
            errorText(message(159));
            return;
        }
        Widget view = slot(kSlotHtmlLoomStatus);
        if (view) setDialogTitle(view, loom.name.c_str());
        if (!readWeavingLog(path) || weavingLog.empty()) {
            beep();
            return;
        }
        weavingLogLoom = loom.name;
        if (view) {
            XmHTMLTextSetString(view, const_cast<char *>(buildWeavingReport(0).c_str()));
            raiseShellOfWidget(view);
        } else {
            // Without the log window the report goes to its file and the browser.
            weavingReportFile();
        }
        return;
    }
    hideWindowOf(kSlotNetworkLooms);
    const int r = listLoomFolder(sendState.selectedLoom);
    if (r != 1) {
        // A refused login is said as such, not as a loom that cannot be
        // reached; the cause follows the loom.
        const std::string why = ftpFailureWords(ftpLastFailure);
        errorText(std::string(r == 5 ? kLoomLoginRefusedText : message(581)) + "\n" + loom.name + " (" + loom.address +
                  ")" + (why.empty() ? "" : ": " + why));
        return;
    }
    if (sendState.listingUnreadable) beep();
    showListing(loom);
}

void fetchNow() {
    setBusyCursor(0);
    setWindowBusyCursor(windowOf(kSlotRemoteFiles), 0);
    sendState.fetching = false;
    const std::vector<int> pos = selectedPositions(kSlotRemoteFiles);
    if (pos.empty() || pos[0] >= int(sendState.remoteNames.size()) || sendState.selectedLoom < 0) {
        beep();
        return;
    }
    const std::string remoteName = sendState.remoteNames[size_t(pos[0])];
    const std::string local = fetchRemoteFile(sendState.selectedLoom, remoteName);
    clearProgress(kSlotFetchProgress);
    if (local.empty()) {
        beep();
        return;
    }
    // Cards the loader library reads are loaded as weaves; the fetched copy
    // goes either way. The cards' path keeps its folder and takes the
    // fetched file's name (the temporary copy does not stay).
    const std::string cardsPath = setupPath(SK_PATH_CARDS);
    const size_t slash = cardsPath.rfind('/');
    const std::string cardsFolder = slash == std::string::npos ? std::string(".") : cardsPath.substr(0, slash);
    int width = 0, height = 0, type = 0, firstPart = 0;
    unsigned char loader = 0;
    const char *format = probeImageFile(local.c_str(), &width, &height, &type, &loader, &firstPart);
    // A file the loader recognises is loaded and names the cards' path; the
    // load says itself what went wrong.
    if (format && *format) {
        loadFileByType(local.c_str(), kLoadCardWeave);
        setSetupPath(SK_PATH_CARDS, (cardsFolder + "/" + remoteName).c_str());
    }
    unlink(local.c_str());
}

void askDelete() {
    const std::vector<int> pos = selectedPositions(kSlotRemoteFiles);
    Widget q = slot(kSlotQuestionDialog);
    if (pos.empty() || pos[0] >= int(sendState.remoteNames.size()) || sendState.selectedLoom < 0 || !q) {
        beep();
        return;
    }
    sendState.deleteIndex = pos[0];
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtAddCallback(q, XmNokCallback, sendJacCB, const_cast<char *>("10"));
    const std::string text = std::string(message(418)) + "\n" + loomRecords[size_t(sendState.selectedLoom)].name +
                             ": " + sendState.remoteNames[size_t(pos[0])];
    showMessageBox(q, text.c_str());
}

void deleteNow() {
    if (Widget q = slot(kSlotQuestionDialog)) {
        XtUnmanageChild(q);
        XtRemoveAllCallbacks(q, XmNokCallback);
    }
    const int loom = sendState.selectedLoom, index = sendState.deleteIndex;
    if (loom < 0 || index < 0 || index >= int(sendState.remoteNames.size())) return;
    const std::string name = sendState.remoteNames[size_t(index)];
    if (!deleteRemoteFile(loom, index)) {
        errorText(std::string(message(419)) + "\n" + loomRecords[size_t(loom)].name + ": " + name);
        return;
    }
    showListing(loomRecords[size_t(loom)]);
}

void weavingReportFile() {
    if (weavingLog.empty() || sendState.selectedLoom < 0) return;
    const std::string &loom = loomRecords[size_t(sendState.selectedLoom)].name;
    const std::string path = writeWeavingReportFile(loom);
    if (path.empty()) {
        // The message names the report file that could not be written.
        errorText(std::string(message(143)) + ": " + weavingReportFilePath(loom) + "\n");
        return;
    }
    const char *browser = setupStr(SK_WWW_BROWSER_COMMAND);
    if (browser && *browser) startShellCommand(browser, {encodeFileLink(path.c_str(), 1, 1)});
}

// ---- the grid editor ----
void paintCells() {
    if (!grid) return;
    const Pixel white = WhitePixelOfScreen(XtScreen(grid));
    const int rows = XbaeMatrixNumRows(grid);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kLoomGridColumns; ++c) XbaeMatrixSetCellBackground(grid, r, c, white);
}

void fillGrid() {
    if (!grid) return;
    static std::vector<std::string> titles;
    static std::vector<String> labels;
    titles = loomColumnTitles();
    labels.clear();
    for (std::string &t : titles) labels.push_back(t.data());
    static unsigned char align[kLoomGridColumns];
    static short widths[kLoomGridColumns] = {12, 18, 10, 10, 12, 14, 10, 6};
    // What a cell takes is set by the file's line, not by the column's width
    // on the screen: a full row still makes a line the reader accepts.
    static int maxLengths[kLoomGridColumns];
    for (int c = 0; c < kLoomGridColumns; ++c) maxLengths[c] = kLoomCellMaxLengths[c];
    for (int c = 0; c < kLoomGridColumns; ++c) align[c] = (c == 2 || c == 3) ? XmALIGNMENT_END : XmALIGNMENT_BEGINNING;
    XtVaSetValues(grid, XmNcolumns, kLoomGridColumns, XmNcolumnLabels, labels.data(), XmNcolumnWidths, widths,
                  XmNcolumnMaxLengths, maxLengths, XmNcolumnAlignments, align, XmNrows,
                  std::max(1, int(gridRecords().size())), nullptr);
    gridPasswords.assign(1, std::string());
    for (int c = 0; c < kLoomGridColumns; ++c) XbaeMatrixSetCell(grid, 0, c, const_cast<char *>(""));
    gridPasswords.clear();
    const std::vector<LoomListRecord> &records = gridRecords();
    if (records.empty()) gridPasswords.emplace_back();
    for (size_t r = 0; r < records.size(); ++r) {
        std::vector<std::string> cells = loomRecordCells(records[r]);
        gridPasswords.push_back(cells[3]);
        if (!cells[3].empty()) cells[3] = kPasswordMask;
        for (int c = 0; c < kLoomGridColumns; ++c)
            XbaeMatrixSetCell(grid, int(r), c, const_cast<char *>(cells[size_t(c)].c_str()));
    }
    paintCells();
}

// The row of the grid's first selected cell; -1 when none is selected. A
// cell is selected by a click on it (the click also enters it for editing;
// entering a cell from the keyboard or on focus selects nothing) or by the
// grid's own selection action.
int firstSelectedRow() {
    int row = -1, column = -1;
    if (grid) XbaeMatrixFirstSelectedCell(grid, &row, &column);
    return row;
}

void selectCell(int row, int column) {
    if (!grid || row < 0 || column < 0) return;
    XbaeMatrixDeselectAll(grid);
    XbaeMatrixSelectCell(grid, row, column);
}

// A cell entered by a click (the grid's EditCell on the pointer).
void cellEnteredByClick(Widget, XtPointer, XtPointer call) {
    const auto *cbs = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    if (cbs && cbs->event && (cbs->event->type == ButtonPress || cbs->event->type == ButtonRelease))
        selectCell(cbs->row, cbs->column);
}

void cellClicked(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (!grid || !event || event->type != ButtonPress) return;
    int row = -1, column = -1;
    // A click on the edit field lies on the cell being edited.
    Widget field = nullptr;
    XtVaGetValues(grid, XmNtextField, &field, nullptr);
    if (w == field) XbaeMatrixGetCurrentCell(grid, &row, &column);
    else if (!XbaeMatrixGetEventRowColumn(grid, event, &row, &column)) return;
    selectCell(row, column);
}

void cellSelected(Widget, XtPointer, XtPointer call) {
    if (const auto *cbs = static_cast<XbaeMatrixSelectCellCallbackStruct *>(call)) selectCell(cbs->row, cbs->column);
}

void saveGrid() {
    if (!grid) return;
    XbaeMatrixCommitEdit(grid, False);
    std::vector<LoomListRecord> records;
    const int rows = XbaeMatrixNumRows(grid);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < kLoomGridColumns; ++c) {
            const char *v = XbaeMatrixGetCell(grid, r, c);
            cells.emplace_back(v ? v : "");
        }
        if (cells[3] == kPasswordMask && r < int(gridPasswords.size())) cells[3] = gridPasswords[size_t(r)];
        LoomListRecord rec;
        // Mend: an eighth cell that is not a number from 0 to 65533 stops
        // the save with message 1292 and the cell's text, the old file kept:
        // written as it stands, the reader would drop that loom's line at
        // the next start.
        if (!loomRecordFromCells(cells, rec)) {
            errorText(std::string(message(1292)) + " " + cells[7]);
            return;
        }
        records.push_back(std::move(rec));
    }
    const std::string path = loomListPath();
    if (!writeLoomListFile(path, records)) {
        errorText(fileFailureText(message(143), path, systemErrorWords(errno)));
        return;
    }
    // The loom records in memory are not reloaded: the saved list is in force
    // from the next start, and the lists of the running program stay as they
    // are. Mend: the editor keeps the list as saved and shows it when opened
    // again, not the list read at start; otherwise a second save from there
    // would quietly drop the edits saved before.
    savedGridRecords = std::move(records);
    gridSaved = true;
}

// The password cell: what is typed shows as "*", and the mask stands in the
// cell for any password. Entering the cell selects what it shows; the first
// key typed (or a deletion) takes the whole mask away, so what is typed is
// the new password, never stars around it; leaving the cell untouched keeps
// the password; once changed, what it holds (nothing clears it) becomes the
// row's password.
void passwordCellEntered(Widget, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    if (!cbs || cbs->column != 3) return;
    passwordRow = -1;
    passwordTyped = false;
    cbs->select_text = True;
}

// The edit field's changes while it edits the password column (the field
// is the matrix's one text widget, moved from cell to cell).
void passwordTyping(Widget field, XtPointer, XtPointer call) {
    auto *v = static_cast<XmTextVerifyCallbackStruct *>(call);
    int row = -1, column = -1;
    if (!v || !grid) return;
    XbaeMatrixGetCurrentCell(grid, &row, &column);
    // The matrix putting a cell's text into the field is no typing.
    if (column != 3 || row < 0 || !v->event) return;
    if (passwordRow != row) {
        passwordRow = row;
        passwordTyped = false;
    }
    if (!passwordTyped) {
        typedPassword.clear();
        v->startPos = 0;
        v->endPos = XmTextGetLastPosition(field);
    }
    size_t start = size_t(std::max<long>(0, v->startPos));
    size_t end = size_t(std::max<long>(long(start), v->endPos));
    start = std::min(start, typedPassword.size());
    end = std::min(end, typedPassword.size());
    const int length = v->text && v->text->ptr ? v->text->length : 0;
    typedPassword.replace(start, end - start, length > 0 ? std::string(v->text->ptr, size_t(length)) : std::string());
    for (int i = 0; i < length; ++i) v->text->ptr[i] = '*';
    passwordTyped = true;
}

void passwordCellLeft(Widget, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XbaeMatrixLeaveCellCallbackStruct *>(call);
    if (!cbs || cbs->column != 3) return;
    const bool typed = passwordTyped && cbs->row == passwordRow;
    passwordRow = -1;
    passwordTyped = false;
    const size_t row = size_t(std::max(cbs->row, 0));
    if (gridPasswords.size() <= row) gridPasswords.resize(row + 1);
    if (typed) gridPasswords[row] = typedPassword;
    typedPassword.assign(typedPassword.size(), '\0');
    typedPassword.clear();
    // The matrix frees the value it is handed back (and its own text).
    cbs->value = XtNewString(gridPasswords[row].empty() ? "" : kPasswordMask);
}

}  // namespace

void readLoomList(int first) {
    if (first) FtpInit();
    ftpProgressUi.windowOpen = progressWindowOpen;
    ftpProgressUi.draw = drawProgress;
    cardToSendHook = cardChosen;
    loomDialogUi.refillSendList = fillSendLoomList;
    loomRecords.clear();
    savedGridRecords.clear();
    gridSaved = false;
    showLoomCount(0);
    if (!readLoomListFile(loomListPath(), loomRecords)) {
        // Without a loom list the loom network is unavailable: sending, the
        // network's looms, the editor of the list and the send button.
        for (int s : kLoomNetworkControls)
            if (Widget w = slot(s)) XtSetSensitive(w, False);
        return;
    }
    sendListMap.assign(loomRecords.size(), 0);
    fillNetworkLoomList();
    showLoomCount(int(loomRecords.size()));
    if (Widget files = slot(kSlotRemoteFiles)) XtAddEventHandler(files, KeyPressMask, False, fileListKey, nullptr);
}

void fillSendLoomList(int formatNumber) {
    const char *full = formatNumber >= 0 && formatNumber < kCardFormats ? CardFormatTable[formatNumber].fullName : nullptr;
    const std::vector<SendListEntry> entries = sendListEntries(loomRecords, full);
    std::vector<std::string> texts;
    sendListMap.clear();
    for (const SendListEntry &e : entries) {
        texts.push_back(e.text);
        sendListMap.push_back(e.record);
    }
    setListItems(slot(kSlotSendList), texts, "tabFTP");
}

void sendJacCB(Widget, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : -1;
    switch (n) {
    case 0:
        // Mend: written card files are a card to send too. A multi-file run
        // sets no chosen path, so by the chosen card alone every send of
        // its files would be refused.
        if (sendState.sending || selectedPositions(kSlotSendList).empty() ||
            (sendState.chosenCard.empty() && writtenCardNames.empty())) {
            beep();
            return;
        }
        if (!cardFitsSelectedLooms()) return;
        sendState.sending = true;
        setWindowBusyCursor(windowOf(kSlotSendList), 1);
        setBusyCursor(1);
        schedule("3");
        break;
    case 1: fillSendLoomList(-1); break;
    case 2:
        hideWindowOf(kSlotSendList);
        // Mend (with the send's own thread): closing the window cancels a
        // send under way; its end cleans up and reports.
        if (sendJob) {
            ftpCancel();
            break;
        }
        cleanUp();
        break;
    case 3:
        setWindowBusyCursor(windowOf(kSlotSendList), 0);
        sendNow();
        break;
    case 14: cancelSend(); break;
    case 5: actOnLoom(); break;
    case 7:
        if (sendState.fetching) return;
        if (sendJob) {
            beep();
            return;
        }
        sendState.fetching = true;
        setWindowBusyCursor(windowOf(kSlotRemoteFiles), 1);
        setBusyCursor(1);
        schedule("8");
        break;
    case 8: fetchNow(); break;
    case 9:
        if (sendJob) {
            beep();
            return;
        }
        askDelete();
        break;
    case 10: deleteNow(); break;
    case 11:
        sendState.listMode = 1;
        if (Widget w = slot(kSlotNetworkLooms)) setDialogTitle(w, message(1165));
        break;
    case 12:
        sendState.listMode = 0;
        if (Widget w = slot(kSlotNetworkLooms)) setDialogTitle(w, message(580));
        break;
    case 13: weavingReportFile(); break;
    default: break;
    }
}

void editLoomNetworkCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : -1;
    switch (n) {
    case 0:
        if (grid && !gridWheel) {
            gridWheel = true;
            Widget vertical = nullptr, horizontal = nullptr;
            XtVaGetValues(grid, XmNverticalScrollBar, &vertical, XmNhorizontalScrollBar, &horizontal, nullptr);
            addWheelScrolling(grid, vertical, horizontal, 0, 0);
        }
        fillGrid();
        XbaeMatrixDeselectAll(grid);
        showLoomCount(int(gridRecords().size()));
        raiseShellOfWidget(grid);
        break;
    case 1: saveGrid(); break;
    case 2:
        grid = w;
        XtAddCallback(grid, XmNenterCellCallback, passwordCellEntered, nullptr);
        // The clicks land on the grid's cell windows, its children.
        {
            WidgetList children = nullptr;
            Cardinal count = 0;
            XtVaGetValues(grid, XmNchildren, &children, XmNnumChildren, &count, nullptr);
            XtAddEventHandler(grid, ButtonPressMask, False, cellClicked, nullptr);
            for (Cardinal i = 0; i < count; ++i)
                if (!XtIsSubclass(children[i], xmScrollBarWidgetClass))
                    XtAddEventHandler(children[i], ButtonPressMask, False, cellClicked, nullptr);
        }
        XtAddCallback(grid, XmNselectCellCallback, cellSelected, nullptr);
        XtAddCallback(grid, XmNenterCellCallback, cellEnteredByClick, nullptr);
        if (Widget field = nullptr; (XtVaGetValues(grid, XmNtextField, &field, nullptr), field))
            XtAddCallback(field, XmNmodifyVerifyCallback, passwordTyping, nullptr);
        XtAddCallback(grid, XmNleaveCellCallback, passwordCellLeft, nullptr);
        break;
    case 3:
        // The count typed into spin entry 241: the grid's rows. The matrix
        // keeps one row at least (it cannot lay out none).
        if (grid) {
            XbaeMatrixCommitEdit(grid, False);
            const int rows = XbaeMatrixNumRows(grid), wanted = std::max(1, loomCount);
            if (wanted > rows) XbaeMatrixAddRows(grid, rows, nullptr, nullptr, nullptr, wanted - rows);
            else if (wanted < rows) XbaeMatrixDeleteRows(grid, wanted, rows - wanted);
            gridPasswords.resize(size_t(wanted));
            if (loomCount == 0)
                for (int c = 0; c < kLoomGridColumns; ++c) XbaeMatrixSetCell(grid, 0, c, const_cast<char *>(""));
        }
        paintCells();
        break;
    case 4:
        if (grid && XbaeMatrixNumRows(grid) < kMaxLooms) {
            // Choice: with no cell selected the row goes at the end.
            const int row = firstSelectedRow();
            const int at = row < 0 ? XbaeMatrixNumRows(grid) : row + 1;
            XbaeMatrixAddRows(grid, at, nullptr, nullptr, nullptr, 1);
            gridPasswords.insert(gridPasswords.begin() + std::min<size_t>(size_t(at), gridPasswords.size()), std::string());
            paintCells();
            showLoomCount(loomCount + 1);
        }
        break;
    case 5:
        // Choice: with no cell selected nothing is deleted (the bell).
        if (grid && firstSelectedRow() < 0) {
            beep();
        } else if (grid && XbaeMatrixNumRows(grid) > 1) {
            const int row = firstSelectedRow();
            XbaeMatrixDeselectAll(grid);
            XbaeMatrixDeleteRows(grid, row, 1);
            if (size_t(row) < gridPasswords.size()) gridPasswords.erase(gridPasswords.begin() + row);
            showLoomCount(loomCount - 1);
        } else if (grid && XbaeMatrixNumRows(grid) == 1) {
            for (int c = 0; c < kLoomGridColumns; ++c) XbaeMatrixSetCell(grid, 0, c, const_cast<char *>(""));
            gridPasswords.assign(1, std::string());
            showLoomCount(0);
        }
        break;
    default: break;
    }
}
