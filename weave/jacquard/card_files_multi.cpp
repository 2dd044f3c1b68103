/*
 * Loads the files of a list one after another and writes a loom card for each. Starting marks the
 * rows as waiting and asks for the first step through the schedule callback; each step handles one
 * row and asks for the next, until no path is left, a row fails or the run is stopped. The shared
 * card list index is both the selected row and the row being worked on, and the running flag
 * decides whether a step still does anything.
 */
#include "jacquard/card_files_multi.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "fabric/load_dispatch.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_card.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_weaves.h"
#include "jacquard/multi_image.h"
#include "qbase/tempdir.h"
#include "weave_editor/xt_types.h"

MultiFileList multiFileList;
MultiFileUi multiFileUi;

// The end of a multi-image run (with the report), of a multi-card run and of
// a send: the list of written card files is forgotten (the files removed
// only on request).
void finishMultiImageConversion(int removeFiles, int report) {
    if (report) finishMultiImageReport();
    if (removeFiles)
        for (const std::string &p : writtenCardNames) unlink(p.c_str());
    writtenCardNames.clear();
}

// Numbers without a case, 2 among them, do nothing.
void multiFileCommand(int n) {
    switch (n) {
    case 1: multiFileClear(); break;
    case 3: multiFileTakeNewPaths(); break;
    case 4: multiFileStart(); break;
    case 5: multiFileStop(); break;
    case 6: multiFileClearRow(); break;
    default: break;
    }
}

namespace {

void redraw() {
    if (multiFileUi.redraw) multiFileUi.redraw();
}
void busy(int on) {
    if (multiFileUi.busy) multiFileUi.busy(on);
}
std::string rowName(int row) { return multiFileUi.rowName ? multiFileUi.rowName(row) : std::string(); }
void setRowName(int row, const char *text) {
    if (multiFileUi.setRowName) multiFileUi.setRowName(row, text);
}

// Returns a reference, so assigning to it moves the shared index itself.
int &cursor() { return cardListIndex; }

// The first row from `from` on with a path; kMultiFileRows when none.
int nextRowWithPath(int from) {
    // A negative start counts as row 0.
    for (int r = std::max(from, 0); r < kMultiFileRows; ++r)
        if (!cardListPaths[r].empty()) return r;
    return kMultiFileRows;
}

// Path and named path are emptied together, so multiFileTakeNewPaths sees no difference and leaves
// the row alone.
void emptyRow(int r) {
    setRowName(r, "");
    cardListPaths[r].clear();
    multiFileList.namedPath[r].clear();
    multiFileList.state[r] = kMultiWaiting;
}

// A run that ends at a row it could not write.
void stopAtRow() {
    // The cursor is not moved, so the next start begins again at the row that failed.
    multiFileList.running = false;
    busy(0);
    redraw();
}

}  // namespace

std::string multiFileRowText(int row) {
    if (row < 0 || row >= kMultiFileRows) return {};
    const std::string &p = cardListPaths[row];
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void multiFileTakeNewPaths() {
    for (int r = 0; r < kMultiFileRows; ++r) {
        // namedPath holds the path for which the row last got its name; a difference means that
        // the path is new, and names the user typed for other rows are kept.
        if (cardListPaths[r] == multiFileList.namedPath[r]) continue;
        multiFileList.namedPath[r] = cardListPaths[r];
        multiFileList.state[r] = kMultiWaiting;
        setRowName(r, multiFileRowText(r).c_str());
    }
}

void multiFileRowFilled(int row) {
    if (row < 0 || row >= kMultiFileRows) return;
    // Emptying the named path makes the row count as new even when it was filled with the same
    // path again.
    multiFileList.namedPath[row].clear();
    multiFileList.state[row] = kMultiWaiting;
}

void multiFileClear() {
    for (int r = 0; r < kMultiFileRows; ++r) emptyRow(r);
    cursor() = 0;
    redraw();
}

void multiFileStart() {
    if (multiFileList.running) return;
    multiFileList.running = true;
    busy(1);
    cursor() = std::clamp(cursor(), 0, kMultiFileRows - 1);
    // Rows above the cursor keep the state of the earlier run.
    for (int r = cursor(); r < kMultiFileRows; ++r) multiFileList.state[r] = kMultiWaiting;
    if (multiFileUi.schedule) multiFileUi.schedule(10);
}

void multiFileStop() {
    busy(0);
    // A step that is already scheduled still arrives, finds the flag off and returns.
    multiFileList.running = false;
}

void multiFileClearRow() {
    const int r = std::clamp(cursor(), 0, kMultiFileRows - 1);
    emptyRow(r);
    cursor() = (r + 1) % kMultiFileRows;
    redraw();
}

void multiFilePress(int y, int height) {
    if (height <= 0) return;
    // Scales the press to a row. The second remainder brings positions above the window back into
    // range, so -1 becomes the last row.
    cursor() = ((y * kMultiFileRows / height) % kMultiFileRows + kMultiFileRows) % kMultiFileRows;
    redraw();
}

void multiFileStep() {
    MultiFileList &M = multiFileList;
    if (!M.running) return;
    int &row = cursor();
    row = nextRowWithPath(row);
    if (row >= kMultiFileRows) {
        M.running = false;
        busy(0);
        row = 0;
        redraw();
        if (multiFileUi.bell) multiFileUi.bell();
        return;
    }
    redraw();
    const std::string name = rowName(row);
    if (name.empty()) {
        stopAtRow();
        return;
    }
    // Loading a file may change this setting, so the value from before is put back for the card.
    const int keptElongation = loomLayout.elongateSelvedge;
    // A copy, because the load may refill the list while the path is still in use.
    const std::string path = cardListPaths[row];
    loadFileByType(path.c_str(), 0);
    loomLayout.elongateSelvedge = keptElongation;
    // The load may have refilled the list's paths: this row stays named.
    M.namedPath[row] = cardListPaths[row];
    loomCardName = name;
    if (loomDialogUi.setCardName) loomDialogUi.setCardName(name.c_str());
    M.state[row] = kMultiWriting;
    redraw();
    // Cards for several floppies are staged in the process's private folder,
    // where no one else can plant a file under their names.
    const int destination = loomOutput.destination;
    const std::string keptFolder = cardFolderOverride;
    // Destination 4 is written as destination 2 into the private folder. Both globals are restored
    // after the write, whether it succeeded or not.
    if (destination == 4) {
        loomOutput.destination = 2;
        cardFolderOverride = qbase::privateTempDir();
    }
    // Without a private folder nothing is written and the row counts as failed.
    const bool written = (destination != 4 || !cardFolderOverride.empty()) && writeCardCB(nullptr, nullptr, nullptr) != 0;
    loomOutput.destination = destination;
    cardFolderOverride = keptFolder;
    M.state[row] = written ? kMultiWritten : kMultiFailed;
    if (!written) {
        stopAtRow();
        return;
    }
    // Looking ahead lets the last row finish the run in this same step.
    row = nextRowWithPath(row + 1);
    if (row < kMultiFileRows) {
        redraw();
        if (multiFileUi.schedule) multiFileUi.schedule(1000);
        return;
    }
    M.running = false;
    busy(0);
    row = 0;
    if (multiFileUi.hideWindow) multiFileUi.hideWindow();
    if (destination == 4 && !writtenCardNames.empty()) {
        std::string joined;
        for (const std::string &p : writtenCardNames) {
            // Stops before a name that would pass the limit, so no path is cut in half.
            if (joined.size() + p.size() + 1 > 50000) break;
            if (!joined.empty()) joined += "\n";
            joined += p;
        }
        if (multiFileUi.collected) multiFileUi.collected(joined);
    } else {
        // For destination 4 the list is not cleared here, as its files have yet to be sent.
        finishMultiImageConversion(0, 0);
    }
    redraw();
    // A complete run ends with the bell, as one that finds no row left.
    if (multiFileUi.bell) multiFileUi.bell();
}
