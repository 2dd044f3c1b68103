// Cards from several fabrics: a list of up to 20 fabric files, each with the
// card name of its row, loaded and written as cards one after the other by a
// step that a time-out drives. The paths and the row cursor are the load
// dispatcher's card list (its load type 36 fills them).
#pragma once

#include <cstdint>
#include <string>

#include "weave_editor/xt_types.h"

constexpr int kMultiFileRows = 20;

// Row states.
enum MultiFileState : uint8_t { kMultiWaiting = 0, kMultiWriting = 1, kMultiWritten = 2, kMultiFailed = 3 };

struct MultiFileList {
    uint8_t state[kMultiFileRows] = {};
    // The path each row's name was last taken from: a row whose path changes
    // takes the new file's name and waits again.
    std::string namedPath[kMultiFileRows];
    bool running = false;
};
extern MultiFileList multiFileList;

// What the window lends the logic; each may stay null.
struct MultiFileUi {
    std::string (*rowName)(int row) = nullptr;           // the row's name field
    void (*setRowName)(int row, const char *text) = nullptr;
    void (*redraw)() = nullptr;
    void (*busy)(int on) = nullptr;                      // the busy cursor
    void (*schedule)(int delayMs) = nullptr;             // multiFileStep after a time-out
    void (*bell)() = nullptr;
    void (*hideWindow)() = nullptr;
    // Destination 4 at the end of a run: the written card files, joined.
    void (*collected)(const std::string &joined) = nullptr;
};
extern MultiFileUi multiFileUi;

// The rows whose path changed take their file's name (without folder) and
// wait again.
void multiFileTakeNewPaths();
// A fabric was just put into the row (by the dispatcher or the browser): the
// next multiFileTakeNewPaths gives the row its file's name and state 0 even
// when the path is the one the row had.
void multiFileRowFilled(int row);
void multiFileClear();           // 1
void multiFileStart();           // 4
void multiFileStop();            // 5
void multiFileClearRow();        // 6
void multiFileStep();            // the time-out's work
// A button press at `y` in a list `height` pixels high: the cursor.
void multiFilePress(int y, int height);
// The row's file name without its folder ("" without a path).
std::string multiFileRowText(int row);
// The list's commands without the window: 1 clear, 3 the rows' names from new
// paths, 4 start, 5 stop, 6 clear the row at the cursor; others do nothing.
void multiFileCommand(int n);
// "multiFileSaveCB" N: 1 clear, 3 the rows' names from new paths, 4 start,
// 5 stop, 6 clear the row at the cursor (the window adds its widgets).
void multiFileSaveCB(Widget w, XtPointer client, XtPointer call);
