// Jacquard cards from several design images: a list of up to 100 images,
// each loaded as the design, sized, converted, checked for floats and written
// as a card under its row's name, one image per step of a time-out; at the
// end an HTML report of the run with a thumbnail of each design and a small
// simulation of its fabric. The paths and the current row are the load
// dispatcher's multi-image list (its load type 43 fills them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

struct BrowseImageRecord;

constexpr int kMultiImageRows = 100;

// Set while the run loads its images (load_dispatch.cpp): they do not go
// into the recent files.
extern int multiImageLoadFlag;

// Row states.
enum MultiImageState : uint8_t {
    kMiWaiting = 0,
    kMiWriting = 1,
    kMiDone = 2,
    kMiFailed = 3,
    kMiLoading = 4,
    kMiConverting = 5,
    kMiChecking = 6
};

struct MultiImageRun {
    uint8_t state[kMultiImageRows] = {};
    int width[kMultiImageRows] = {}, height[kMultiImageRows] = {};
    int ends[kMultiImageRows] = {}, picks[kMultiImageRows] = {};
    // The fields' texts as the logic last saw them (the window copies them
    // in before the logic reads and out after it writes).
    std::string name[kMultiImageRows];
    std::string executions[kMultiImageRows];
    std::string pickCount[kMultiImageRows];
    std::string cardPath[kMultiImageRows];  // the card file written for the row
    std::string folderText;  // the dated folder field
    bool running = false;
    bool reportPending = false;
    bool stepDue = false;  // without a window: the next step waits to be run
    std::string folderName;  // the folder text taken at the start of a run
    // Options (all on at start).
    int thumbnails = 1, floatCheck = 1, dateFolder = 1, makeFolder = 1, reportHeader = 1;
    int reportLocation = 1;       // 1 desktop, 2 temporary folder, 3 chosen folder
    std::string reportChosenFolder;
    std::string reportPath;       // where the last report lies (empty: none)
    std::string lastError;        // the last error text shown
    std::string failure;          // why the last row failed
    MultiImageRun();
};
extern MultiImageRun multiImageRun;

// What the window lends the logic; each may stay null (the tools run the
// whole list at once through multiImageRunAll).
struct MultiImageUi {
    void (*pullFields)() = nullptr;      // field texts -> multiImageRun
    void (*pushRow)(int row) = nullptr;  // multiImageRun -> the row's fields
    void (*redraw)() = nullptr;
    void (*busy)(int on) = nullptr;
    void (*schedule)(int delayMs) = nullptr;  // multiImageConvertStep after a time-out
    void (*bell)() = nullptr;
    void (*error)(const std::string &text) = nullptr;
    void (*hideWindow)() = nullptr;
    // Destination 4 at the end: the written card files, joined by "\n".
    void (*collected)(const std::string &joined) = nullptr;
    // The loom weaves view: whether it was set up in this run of the program,
    // showing and closing its dialog (slot 105).
    int (*loomWeavesReady)() = nullptr;
    void (*showLoomWeaves)() = nullptr;
    void (*closeLoomWeaves)() = nullptr;
    void (*setCardNameField)(const char *name) = nullptr;  // slot 133
    void (*reloadIcon)(int row) = nullptr;
    void (*showLocation)(const std::string &text) = nullptr;  // slot 601
    void (*realView)() = nullptr;  // the fabric view to the real view
    // The fabric's report simulation (renderReportSimulation); null: no
    // fabric pictures.
    void (*renderSimulation)(uint8_t *dest, int bytesPerRow, int w, int h, int r) = nullptr;
    // The browser command after `delayMs`; null: started at once.
    void (*runLater)(const std::string &command, const std::string &link, int delayMs) = nullptr;
};
extern MultiImageUi multiImageUi;

// Base name of the report and its pictures.
extern const char *const kMultiImageBase;
// The folder the report and pictures are made in (the process's private
// temporary folder, with a trailing "/").
std::string multiImageWorkFolder();
std::string multiImageThumbnailPath(int row);   // row from 0
std::string multiImageSimulationPath(int row);

// The numbered commands (see multiImageConvertCB).
void multiImageCommand(int n);
void multiImageStart();
void stopMultiImageConversion();
void multiImageConvertStep();
// Runs a started run step after step without waits (tools and tests).
void multiImageRunAll();
// The list's file name of a row, without folder ("" for an empty row).
std::string multiImageRowFile(int row);
// The row's text in the list: "N: FILE" and its state or size.
std::string multiImageRowText(int row);
// Button 1 at y in a list `height` high; 4 and 5 the wheel.
void multiImagePress(int button, int y, int height);
// An image was chosen for the current row (the fields from its name).
void multiImageChosen(int row);
// The executions digits of a name that ends in "_" and one or two digits; -1
// when the name has none.
int multiImageNameExecutions(const std::string &name);

// The end of a run, of a multi-file run and of a send: the report (with
// `report`) and the written cards forgotten (removed with `removeFiles`).
void finishMultiImageConversion(int removeFiles, int report);
// The report part of it: the page in the work folder, its copies into the
// run's folder and the browser on it.
void finishMultiImageReport();
// "multiImageConvertCB" N (the window adds its widgets).
void multiImageConvertCB(Widget w, XtPointer client, XtPointer call);
// Writes the page; 1 when written.
int writeMultiImageReport(const char *path);
// Xt time-out: starts the browser of an owned command (a
// std::pair<std::string, std::string>*: command and link) and frees it.
void runDeferredShellCommand(XtPointer client, unsigned long *id);
// The report location text: message 533 and the chosen folder.
std::string multiImageReportLocationText();
void showMultiImageReportLocation();

// The icon of an image just loaded: 120 pixels on the longer side (the width
// corrected for unequal resolutions), or the image itself when smaller. 1 on
// success.
int makeLoadedImageIcon(BrowseImageRecord *record, const unsigned char *pixels, int bytesPerRow,
                        const unsigned char *palette);

// The header/footer rows: names, executions and picks of the first `count`
// rows.
void setHeaderFooterRows(int count, const char *const *names, const int *firstValues, const int *secondValues);

// A row of the list as a controller's execution list names it.
struct MultiImageListRow {
    std::string name;  // the card name
    int executions = 0, picks = 0;
};
// The rows an execution list names, in order: rows with a card name whose
// image, when they have one, was written as a card; the executions and
// picks fields read as 0..99999999; rows with both 0 left out.
std::vector<MultiImageListRow> multiImageListRows();
