// The window side of printing: the print dialog (window 13), the progress
// dialog with its cancel button (slots 25 to 28), the preview window and the
// time-outs that carry a print job from band to band.
#include <Xm/ArrowB.h>
#include <Xm/BulletinB.h>
#include <Xm/ComboBox.h>
#include <Xm/ScrolledW.h>
#include <Xm/DrawingA.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fabric/fabric_state.h"
#include "fabric/name_templates.h"
#include "jacquard/jacquard_view.h"
#include "colour/palette_print.h"
#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"
#include "shell/setupkeys.h"
#include "shell/settings.h"
#include "shell/shell_names.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_dialog.h"
#include "simulation/print/print_job.h"
#include "simulation/print/print_preview.h"
#include "weave_editor/weave_editor_x.h"

void printPreviewCB(Widget w, XtPointer client, XtPointer call);
void setPrintInfoLabelsCB(Widget w, XtPointer client, XtPointer call);
void fullPagePrintCB(Widget w, XtPointer client, XtPointer call);
void cancelPrintCB(Widget w, XtPointer client, XtPointer call);
void initPrtInterfaceCB(Widget w, XtPointer client, XtPointer call);
void setPrintToFileCB(Widget w, XtPointer client, XtPointer call);

void setRaisedDirCB(Widget w, XtPointer client, XtPointer call);
void redisplayAll();
void printListSelectedCB(Widget w, XtPointer client, XtPointer call);
void printDialogPrintCB(Widget w, XtPointer client, XtPointer call);

namespace {


Widget printerOnlyRow = nullptr;  // shown only when not printing to a file
Widget previewArea = nullptr;
bool previewFirstExpose = true;
std::string fileFieldText;
struct Saved {
    int slot = 0, typeIndex = 0, dpiX = 0, dpiY = 0;
} savedForCancel;

Widget dialogChild(const char *name) {
    Widget info = slot(kSlotPrintInfo);
    Widget dialog = info && XtParent(info) ? XtParent(XtParent(info)) : nullptr;
    return dialog ? XtNameToWidget(dialog, name) : nullptr;
}

void setLabelPrintDialog(Widget w, const char *text) {
    if (!w) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void showWidget(Widget w, bool shown) {
    if (!w) return;
    if (shown)
        XtManageChild(w);
    else
        XtUnmanageChild(w);
}

void setToggle(int n, bool on) {
    if (Widget w = slot(n)) XmToggleButtonSetState(w, on, False);
}

int typedDpi(int n) {
    Widget w = slot(n);
    return w ? getIntField(w, 10, 9000) * 1000 : 0;
}

void writeTypedDpi() {
    char text[16];
    std::snprintf(text, sizeof text, "%d", std::clamp(printSettings.printResolutionX / 1000, 10, 9000));
    if (Widget w = slot(kSlotTypedDpiX)) setTextFieldText(w, text);
    std::snprintf(text, sizeof text, "%d", std::clamp(printSettings.printResolutionY / 1000, 10, 9000));
    if (Widget w = slot(kSlotTypedDpiY)) setTextFieldText(w, text);
}

void fillList(Widget list, const std::vector<std::string> &items, int selected) {
    if (!list) return;
    XmListDeleteAllItems(list);
    for (const std::string &item : items) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(item.c_str()));
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
    }
    if (selected >= 0 && selected < int(items.size())) XmListSelectPos(list, selected + 1, False);
}

int resolutionPosition(const std::vector<PrinterResolution> &list, int dpi) {
    int found = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].dpi1000 == dpi) found = int(i);
    return found;
}

// The queues and copies serve a real printer only: hidden for a file
// printer and while printing to a file.
void showQueueRow() {
    Widget row = printerOnlyRow ? printerOnlyRow : dialogChild("*printQueueRow");
    showWidget(row, !printSettings.isFileOutput && !setupInt(SK_PRINT_TO_FILE));
}

void refreshLists() {
    const PrintSettings &ps = printSettings;
    if (Widget list = dialogChild("*printList0")) {
        std::vector<std::string> names;
        const int keep = ps.selectedPrinterSlot;
        for (int s = 0; s < ps.printerSlotCount; ++s) {
            if (setPrinterFunctions(s) == intptr_t(s) && s != 0) break;
            PrinterInfoFunc info = getPrinterInfo();
            int types[8], nTypes = 0, nx = 0, ny = 0, a, b, c, file = 0;
            PrinterResolution rx[16], ry[16];
            const char *name = nullptr, *profile = nullptr;
            if (info) info(types, &nTypes, rx, &nx, ry, &ny, &a, &b, &c, &file, &name, &profile);
            if (!name) break;
            names.push_back(name);
        }
        if (ps.previewActive)
            registerPreviewPrinter();
        else if (keep >= 0)
            setPrinterFunctions(keep);
        fillList(list, names, ps.previewActive ? -1 : keep);
    }
    std::vector<std::string> types, xs, ys;
    for (int t : ps.acceptedPixelTypes) types.push_back(pixelTypeName(t));
    for (const PrinterResolution &r : ps.resolutionListX) xs.push_back(std::to_string(r.dpi1000 / 1000));
    for (const PrinterResolution &r : ps.resolutionListY) ys.push_back(std::to_string(r.dpi1000 / 1000));
    fillList(dialogChild("*printList1"), types, ps.printPixelTypeIndex);
    fillList(dialogChild("*printList2"), xs, resolutionPosition(ps.resolutionListX, ps.printResolutionX));
    fillList(dialogChild("*printList3"), ys, resolutionPosition(ps.resolutionListY, ps.printResolutionY));
    for (int n : {kSlotTypedDpiX, kSlotTypedDpiY})
        if (Widget w = slot(n)) XtVaSetValues(w, XmNeditable, ps.isFileOutput ? True : False, nullptr);
    if (ps.isFileOutput) writeTypedDpi();
    // A file printer writes files only: its print-to-file toggle cannot be
    // switched off (the one control made insensitive). The rows that serve
    // a real printer (the queue's label and list, the copies' box, label
    // and field) all lie in the queue row, hidden below.
    if (Widget t = slot(kSlotPrintToFile)) XtSetSensitive(t, ps.isFileOutput ? False : True);
    showQueueRow();
}

void showPrintToFile() {
    const bool toFile = setupInt(SK_PRINT_TO_FILE);
    setToggle(kSlotPrintToFile, toFile);
    showWidget(dialogChild("*printFileRow"), toFile);
    showQueueRow();
    // The copies go with a printer, and not in the simplified user mode;
    // the label goes with its field (alone it offers nothing to type into).
    Widget copies = slot(kSlotCopies);
    const bool shown = !toFile && userMode != -1;
    if (copies && std::strcmp(XtName(XtParent(copies)), "printCopiesBox") == 0) showWidget(XtParent(copies), shown);
    showWidget(copies, shown);
}

// The queue field: a combo box of the system's queues whose text field also
// takes a typed name.
Widget queueCombo() { return dialogChild("*printQueues"); }

Widget queueText() {
    Widget combo = queueCombo();
    Widget text = nullptr;
    if (combo) XtVaGetValues(combo, XmNtextField, &text, nullptr);
    return text;
}

std::string queueFieldText;

const char *queueFieldValue() {
    Widget t = queueText();
    if (!t) return nullptr;
    char *v = XmTextFieldGetString(t);
    queueFieldText = v ? v : "";
    XtFree(v);
    return queueFieldText.c_str();
}

void showQueueName(const std::string &name) {
    if (Widget t = queueText()) {
        XmTextFieldSetString(t, const_cast<char *>(name.c_str()));
        XmTextFieldSetInsertionPosition(t, XmTextPosition(name.size()));
    }
}

// The list of the combo box: the queues known now.
void fillQueueList() {
    Widget combo = queueCombo();
    if (!combo) return;
    const std::string kept = queueFieldValue() ? queueFieldText : std::string();
    const int n = int(printQueueNames.size());
    std::vector<XmString> items;
    for (const std::string &q : printQueueNames) items.push_back(XmStringCreateLocalized(const_cast<char *>(q.c_str())));
    XtVaSetValues(combo, XmNitems, n ? items.data() : nullptr, XmNitemCount, n, XmNvisibleItemCount,
                  std::clamp(n, 1, 10), nullptr);
    for (XmString s : items) XmStringFree(s);
    showQueueName(kept);
}

// The information text has at most seven lines (printer, pixel type,
// density, then "Print to file", the file and its size in pixels, or the
// printer, and the profile): shorter texts are padded to seven, so that the
// label keeps its height and the rows below it stay put.
constexpr int kPrintInfoLines = 7;

void showInfoText(const char *text) {
    std::string padded = text ? text : "";
    for (int lines = int(std::count(padded.begin(), padded.end(), '\n')) + 1; lines < kPrintInfoLines; ++lines)
        padded += "\n ";
    setLabelPrintDialog(slot(kSlotPrintInfo), padded.c_str());
}

int copiesField() {
    Widget w = slot(kSlotCopies);
    return w ? getIntField(w, 1, 999) : 1;
}

const char *fileNameField() {
    Widget w = slot(kSlotPrintFileName);
    if (!w) return nullptr;
    char *t = XmTextFieldGetString(w);
    fileFieldText = t ? t : "";
    XtFree(t);
    return fileFieldText.c_str();
}

// The job's time-outs: the row travels as the client data.
void bandTimerCB(XtPointer client, XtIntervalId *) { runPrintBands(int(reinterpret_cast<intptr_t>(client))); }

void addBandTimeout(int ms, int row) {
    // Without the main window (a tool's export) the next band runs at once.
    if (!topLevel) {
        runPrintBands(row);
        return;
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), unsigned(ms), bandTimerCB,
                    reinterpret_cast<XtPointer>(intptr_t(row)));
}

void showProgress(bool shown) { showWidget(slot(kSlotProgressDialog), shown); }

void setProgress(int percent) {
    if (Widget w = slot(kSlotProgressScale)) XmScaleSetValue(w, std::clamp(percent, 0, 100));
}

void setProgressTexts(const char *title, const char *info, const char *label) {
    if (Widget d = slot(kSlotProgressDialog)) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(title));
        XtVaSetValues(d, XmNdialogTitle, s, nullptr);
        XmStringFree(s);
    }
    if (info && *info) setLabelPrintDialog(slot(kSlotProgressInfo), info);
    if (label && *label) setLabelPrintDialog(slot(kSlotProgressLabel), label);
}

void showPreview() {
    Widget area = previewArea;
    if (!area) return;
    Widget w = area;
    while (w && !XtIsSubclass(w, xmBulletinBoardWidgetClass)) w = XtParent(w);
    if (w) XtManageChild(w);
    if (XtIsRealized(area)) XClearArea(XtDisplay(area), XtWindow(area), 0, 0, 0, 0, True);
}

void previewResize(int width, int height) {
    if (previewArea) XtVaSetValues(previewArea, XmNwidth, std::max(width, 1), XmNheight, std::max(height, 1), nullptr);
}

void previewClosed() {
    Widget w = previewArea;
    while (w && !XtIsSubclass(w, xmBulletinBoardWidgetClass)) w = XtParent(w);
    if (w) XtUnmanageChild(w);
    if (printSettings.isFileOutput) writeTypedDpi();
    showPrintToFile();
    refreshLists();
}

void previewInfoLabels() { setPrintInfoLabelsCB(nullptr, nullptr, nullptr); }

void previewFlipPrintToFile() { setPrintToFileCB(nullptr, const_cast<char *>("0"), nullptr); }

// The exposed part of the page, in blocks of at most 512 rows (and at most
// the off-screen image's width), rendered at zoom 1 into the off-screen image
// in the visual's layout and copied to the window.
void drawPreview(int x, int y, int w, int h) {
    const PreviewPage &p = previewPage;
    XImage *img = offscreenImage.image;
    if (!previewArea || !XtIsRealized(previewArea) || p.pixels.empty() || !img) return;
    x = std::max(0, x);
    y = std::max(0, y);
    w = std::min(w, p.width - x);
    h = std::min(h, p.height - y);
    if (w < 1 || h < 1) return;
    const int bpp = img->bits_per_pixel / 8;
    const int across = std::min(img->width, w), down = std::min(kOffscreenHeight, img->height);
    if (across < 1 || down < 1) return;
    const Window win = XtWindow(previewArea);
    for (int top = y; top < y + h; top += down) {
        const int rows = std::min(down, y + h - top);
        for (int left = x; left < x + w; left += across) {
            const int cols = std::min(across, x + w - left);
            renderJacquardImage(reinterpret_cast<uint8_t *>(img->data), img->bytes_per_line, bpp, left, top, cols, rows,
                                p.height, displayGlobals.dpiX, displayGlobals.dpiY, p.pixels.data(), p.rowBytes,
                                p.width, p.height, 2, 1.0f, 1.0f);
            putSharedImage(win, 0, 0, left, top, unsigned(cols), unsigned(rows));
        }
    }
}

void updateOrientationIcon() {
    Widget w = slot(kSlotOrientation);
    if (!w) return;
    const std::string icon = orientationIconName();
    const unsigned char direction = icon == "go-previous" ? XmARROW_LEFT
                                    : icon == "go-next"   ? XmARROW_RIGHT
                                    : icon == "go-up"     ? XmARROW_UP
                                                          : XmARROW_DOWN;
    XtVaSetValues(w, XmNarrowDirection, direction, nullptr);
}

void updatePrintToggles(bool init) {
    const int legend = yarnLegendMode();
    const bool multi = multiFabricMode || multiVariantMode;
    showWidget(slot(kSlotYarnLabelRow), legend != 0 && !multi);
    showWidget(slot(kSlotAbcToggle), legend != 0);
    // The two rows that serve only the legend, its colour line and its row
    // titles, follow it as the dialog is set up.
    if (init)
        for (const char *row : {"*printColourLabelRow", "*printLegendTitleRow"}) showWidget(dialogChild(row), legend != 0);
    // The page title's controls: the user, date and owner lines of the
    // settings and the title's height.
    const bool title = setupInt(SK_PRINT_TITLE) != 0;
    for (int n : {541, 542, 543})
        if (Widget w = slot(n)) XtSetSensitive(w, title ? True : False);
    setSpinEntrySensitive(275, title ? 1 : 0);
}

// The destination menu shows PRINT_FILE_DST= (entries for 1, 2, 3 and 5).
void showDestination() {
    Widget menu = dialogChild("*printDest");
    if (!menu) return;
    const int dst = setupInt(SK_PRINT_FILE_DST);
    if (dst != 1 && dst != 2 && dst != 3 && dst != 5) return;
    Widget sub = nullptr;
    XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
    Widget child = sub ? XtNameToWidget(sub, ("printDest" + std::to_string(dst)).c_str()) : nullptr;
    if (child) XtVaSetValues(menu, XmNmenuHistory, child, nullptr);
}

// A typed file resolution selects its entry in the resolution lists, or
// none when the printer has no such entry.
void followTypedDpi() {
    const PrintSettings &ps = printSettings;
    const std::pair<const char *, const std::vector<PrinterResolution> *> lists[] = {
        {"*printList2", &ps.resolutionListX}, {"*printList3", &ps.resolutionListY}};
    const int dpi[] = {ps.printResolutionX, ps.printResolutionY};
    for (int i = 0; i < 2; ++i) {
        Widget list = dialogChild(lists[i].first);
        if (!list) continue;
        int found = 0;
        for (size_t k = 0; k < lists[i].second->size(); ++k)
            if ((*lists[i].second)[k].dpi1000 == dpi[i]) found = int(k) + 1;
        if (found) {
            XmListSelectPos(list, found, False);
            XmListSetBottomPos(list, found);
        } else {
            XmListDeselectAllItems(list);
        }
    }
}

void showDensityTech(bool byUser, bool redisplay) {
    if (Widget t = dialogChild("*printDensityTech"))
        XmToggleButtonSetState(t, fabricProperties.densityTech ? True : False, False);
    showVariableWeftDensityRows();
    // The consumption window (window 7) shows what the denting gives.
    if (byUser && fabricProperties.densityTech)
        if (Widget w = topLevel ? XtNameToWidget(topLevel, "*window07") : nullptr) {
            XtManageChild(w);
            raiseShellCB(w, const_cast<char *>("7"), nullptr);
        }
    if (redisplay) redisplayAll();
}

// The kind the dialog's Print prints: the weave draft while the weave
// editor is open, the fabric otherwise.
int kindInFront() { return windowMapped[kWeaveEditorMappedFlag] ? 1 : 0; }

void setOptionMenu(Widget menu, const char *childName) {
    if (!menu) return;
    Widget sub = nullptr;
    XtVaGetValues(menu, XmNsubMenuId, &sub, nullptr);
    if (Widget child = sub ? XtNameToWidget(sub, childName) : nullptr) XtVaSetValues(menu, XmNmenuHistory, child, nullptr);
}

void showSizeFields() {
    for (int f = 23; f <= 26; ++f) showUnitField(f);
}

// The palette chart's rows per page, typed into the dialog: a number
// outside 1..99 rings the bell and the field shows the value kept.
void readChartRowsField() {
    Widget f = dialogChild("*printChartRows");
    if (!f) return;
    char *text = XmTextFieldGetString(f);
    char *end = nullptr;
    const long n = text ? std::strtol(text, &end, 10) : 0;
    const bool ok = text && end != text && *end == '\0' && n >= 1 && n <= 99;
    XtFree(text);
    if (ok) {
        paletteChartRows = int(n);
        return;
    }
    XBell(XtDisplay(f), 0);
    XmTextFieldSetString(f, const_cast<char *>(std::to_string(paletteChartRows).c_str()));
}

bool fileNameWasTyped();

struct InstallPrintDialog {
    InstallPrintDialog() {
        printJobUi.addTimeout = addBandTimeout;
        printJobUi.syncDelay = measureXSyncDelay;
        printJobUi.showProgress = showProgress;
        printJobUi.setProgress = setProgress;
        printJobUi.setProgressTexts = setProgressTexts;
        printJobUi.showPreview = showPreview;
        printDialogUi.copies = copiesField;
        printDialogUi.queueField = queueFieldValue;
        printDialogUi.fileNameField = fileNameField;
        printDialogUi.fileNameTyped = fileNameWasTyped;
        printDialogUi.refreshLists = refreshLists;
        printDialogUi.showPrintToFile = showPrintToFile;
        printDialogUi.showInfoText = showInfoText;
        printDialogUi.updateToggles = updatePrintToggles;
        printDialogUi.updateOrientation = updateOrientationIcon;
        printDialogUi.densityTechShown = showDensityTech;
        previewUi.resize = previewResize;
        previewUi.closed = previewClosed;
        previewUi.infoLabels = previewInfoLabels;
        previewUi.flipPrintToFile = previewFlipPrintToFile;
        previewUi.showTypedDpi = writeTypedDpi;
        readPaletteChartRows = readChartRowsField;
    }
} installPrintDialog;

}  // namespace

namespace {
// The name the field showed when the dialog last filled it.
std::string filledName;
// Whether the user typed the field's text since the dialog last filled it;
// `filling` while the dialog sets it.
bool nameTyped = false, filling = false;

bool fileNameWasTyped() { return nameTyped; }

void nameChangedCB(Widget, XtPointer, XtPointer) {
    if (!filling) nameTyped = true;
}

// The field's text set by the dialog, not typed.
void fillNameField(Widget f, const char *text) {
    static bool watched = false;
    if (!watched) {
        XtAddCallback(f, XmNvalueChangedCallback, nameChangedCB, nullptr);
        watched = true;
    }
    filling = true;
    setTextFieldText(f, text);
    filling = false;
    nameTyped = false;
}

// The file-name field names the file that printing to a file writes: a
// field left empty, at the placeholder name or at the name it was given
// when the dialog last opened takes the name the output gets now (the
// fabric's), so that it never says "noname" while the file is named after
// the fabric.
void showOutputName() {
    Widget f = slot(kSlotPrintFileName);
    if (!f) return;
    char *t = XmTextFieldGetString(f);
    const std::string field = t ? t : "";
    XtFree(t);
    std::string bare = field;
    const size_t dot = bare.rfind('.');
    if (dot != std::string::npos && dot > 0) bare.resize(dot);
    if (!field.empty() && bare != message(195) && (field != filledName || nameTyped)) return;
    std::string name = printOutputName();
    const size_t nameDot = name.rfind('.');
    if (nameDot != std::string::npos && nameDot > 0) name.resize(nameDot);
    if (name.empty() || name == message(195)) {
        fillNameField(f, field.c_str());  // watched from now on
        return;
    }
    fillNameField(f, name.c_str());
    filledName = name;
}
}  // namespace

void initPrtInterfaceCB(Widget w, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    PrintSettings &ps = printSettings;
    switch (n) {
    case 1:
        // The queues are the items of one combo box (filled from the
        // system's queues), not buttons of their own.
        return;
    case 2: {
        // A queue chosen from the list, or a name typed and entered: it is
        // the queue of the next print and the setup keeps it.
        const char *name = currentPrinterName();
        for (size_t i = 0; name && i < printQueueNames.size(); ++i)
            if (printQueueNames[i] == name) selectedQueue = int(i);
        if (name) setSetupStr(SK_PRINTER_NAME_PRINTCAP, name);
        updatePrintInfoText();
        return;
    }
    case 3:
        printerOnlyRow = w;
        return;
    case 4: {
        std::string name = setupPath(SK_PATH_FABRIC);
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        // The extension hidden only as the setting hides it. "NAME.fab" in
        // the field still writes a file of the output's own name: the output
        // name takes the fabric's name for it and gives it the writer's suffix.
        name = hideFileExtension(name);
        if (Widget f = slot(kSlotPrintFileName)) fillNameField(f, name.c_str());
        updatePrintInfoText();
        return;
    }
    case 5:
        showOutputName();
        if (ps.isFileOutput) {
            ps.printResolutionX = typedDpi(kSlotTypedDpiX);
            ps.printResolutionY = typedDpi(kSlotTypedDpiY);
        }
        savedForCancel = {ps.selectedPrinterSlot, ps.printPixelTypeIndex, ps.printResolutionX, ps.printResolutionY};
        if (!ps.jobRunning) setPrintKind(kindInFront());
        // The queues as the system has them now, the print server's too.
        {
            const std::string shown = queueFieldValue() ? queueFieldText : std::string();
            refreshPrintQueues(true);
            fillQueueList();
            const bool known = std::find(printQueueNames.begin(), printQueueNames.end(), shown) != printQueueNames.end();
            // While the setup names no queue of the user's, the field shows
            // the print server's default (the start, which does not wait on
            // the server, showed the first queue the printcap named).
            const std::string kept = setupStr(SK_PRINTER_NAME_PRINTCAP) ? setupStr(SK_PRINTER_NAME_PRINTCAP) : "";
            const bool chosen = !kept.empty() && kept != "lp";
            if (!known || !chosen) showQueueName(initialQueueName(printQueueNames, chosen ? shown.c_str() : kept.c_str(),
                                                                  printServerDefault));
        }
        showPrintToFile();
        showDestination();
        updatePrintInfoText();
        return;
    case 6:
        ps.printResolutionX = savedForCancel.dpiX;
        ps.printResolutionY = savedForCancel.dpiY;
        selectPrinter(savedForCancel.slot, 1);
        selectPrintPixelType(savedForCancel.typeIndex);
        ps.printResolutionX = savedForCancel.dpiX;
        ps.printResolutionY = savedForCancel.dpiY;
        refreshLists();
        applyPrintGeometry();
        return;
    case 7: {
        loadPrintResultTexts();
        static const char *const kLabels[] = {"*printListLabel0", "*printListLabel1", "*printListLabel2",
                                              "*printListLabel3"};
        for (int i = 0; i < 4; ++i) setLabelPrintDialog(dialogChild(kLabels[i]), message(223 + i));
        setLabelPrintDialog(slot(kSlotPrintToFile), message(230));
        // The profile's name stays shown: the profile in use does not change
        // with the language, and "none" in its place would be wrong.
        showDestination();
        return;
    }
    default:
        break;
    }
    // The start-up set-up.
    setToggle(kSlotLandscape, setupInt(SK_LANDSCAPE_PRINT));
    if (Widget m = dialogChild("*printMirror")) XmToggleButtonSetState(m, setupInt(SK_VERTICAL_MIRROR_PRINT), False);
    if (Widget t = dialogChild("*printTitleToggle")) XmToggleButtonSetState(t, setupInt(SK_PRINT_TITLE), False);
    if (Widget t = dialogChild("*printFaceBack")) XmToggleButtonSetState(t, setupInt(SK_PRINT_FACE_BACK), False);
    if (Widget t = dialogChild("*printLegendWarp")) XmToggleButtonSetState(t, setupInt(SK_PRINT_YARNS_WARP_WEFT, 0), False);
    if (Widget t = dialogChild("*printLegendWeft")) XmToggleButtonSetState(t, setupInt(SK_PRINT_YARNS_WARP_WEFT, 1), False);
    if (Widget t = slot(955)) XmToggleButtonSetState(t, setupInt(SK_PRINT_WW_ABC) != 0, False);
    // Mend: the legend's pattern toggle shows its setting too; left as the
    // resource file makes it, it showed off while the setting (on unless
    // the setup says otherwise) printed the patterns.
    if (Widget t = dialogChild("*printWwPattern")) XmToggleButtonSetState(t, setupInt(SK_PRINT_WW_PATTERN) != 0, False);
    char cut[16];
    std::snprintf(cut, sizeof cut, "printCut%d", std::clamp(setupInt(SK_CUT_PRINT), 0, 2));
    setOptionMenu(slot(kSlotCutMenu), cut);
    std::snprintf(cut, sizeof cut, "printLogo%d", std::clamp(setupInt(SK_PRINT_LOGO), 0, 2));
    setOptionMenu(dialogChild("*printLogoMenu"), cut);
    updatePrintToggles(true);
    updateOrientationIcon();
    initPrintDialog();
    if (Widget t = dialogChild("*printDensityTech")) XmToggleButtonSetState(t, fabricProperties.densityTech, False);
    fillQueueList();
    showQueueName(initialQueueName(printQueueNames, setupStr(SK_PRINTER_NAME_PRINTCAP)));
    std::string image = setupPath(SK_PATH_IMAGES);
    const size_t slash = image.rfind('/');
    if (slash != std::string::npos) image.erase(0, slash + 1);
    if (Widget f = slot(kSlotPrintFileName)) setTextFieldText(f, image.c_str());
    for (int f = 23; f <= 26; ++f) registerUnitFieldWidget(f, dialogChild(("*printSize" + std::to_string(f)).c_str()));
    showSizeFields();
    initPrtInterfaceCB(w, const_cast<char *>("7"), nullptr);
    for (int i = 0; i < 4; ++i)
        if (Widget list = dialogChild(("*printList" + std::to_string(i)).c_str())) {
            Widget sw = XtParent(list);
            if (sw && XmIsScrolledWindow(sw)) addWheelScrollingToScrolledWindow(sw);
        }
    refreshLists();
    showPrintToFile();
    selectPrintColorProfile();
    updatePrintInfoText();
}

void printListSelectedCB(Widget, XtPointer client, XtPointer call) {
    const int k = client ? std::atoi(static_cast<const char *>(client)) : 0;
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    if (!cb) return;
    const int i = cb->item_position - 1;
    switch (k) {
    case 0: selectPrinter(i, 1); break;
    case 1: selectPrintPixelType(i); break;
    case 2: selectPrintResolutionX(i); break;
    case 3: selectPrintResolutionY(i); break;
    default: return;
    }
    selectPrintColorProfile();
    applyPrintGeometry();
}

void setPrintToFileCB(Widget, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (n == 0)
        setSetupInt(SK_PRINT_TO_FILE, !setupInt(SK_PRINT_TO_FILE));
    else
        setSetupInt(SK_PRINT_FILE_DST, n - 1);
    showPrintToFile();
    updatePrintInfoText();
}

void setPrintInfoLabelsCB(Widget, XtPointer, XtPointer) {
    PrintSettings &ps = printSettings;
    if (ps.isFileOutput && slot(kSlotTypedDpiX) && !ps.previewActive) {
        ps.printResolutionX = typedDpi(kSlotTypedDpiX);
        ps.printResolutionY = typedDpi(kSlotTypedDpiY);
    }
    for (int f = 23; f <= 26; ++f)
        if (unitFieldWidget(f)) readUnitField(f);
    const PrintGeometry g = applyPrintGeometry();
    if (ps.isFileOutput && !ps.previewActive) followTypedDpi();
    if (g.changed) showSizeFields();
    for (int i = 0; i < g.beeps && topLevel && XtIsRealized(topLevel); ++i) XBell(XtDisplay(topLevel), 0);
}

void fullPagePrintCB(Widget, XtPointer, XtPointer) {
    fullPagePrint();
    showSizeFields();
    applyPrintGeometry();
}

void setRaisedDirCB(Widget, XtPointer client, XtPointer) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    int *direction = fabricProperties.raisedDirection;
    if (n >= 0 && n <= 2) direction[0] = n;
    if (n >= 4 && n <= 6) direction[1] = n - 4;
    if (n == 3) setOptionMenu(slot(kSlotWarpRelief), ("printRaisedX" + std::to_string(direction[0])).c_str());
    if (n == 7) setOptionMenu(slot(kSlotWeftRelief), ("printRaisedY" + std::to_string(direction[1])).c_str());
}

void cancelPrintCB(Widget, XtPointer, XtPointer) { cancelPrintJob(); }

void printPreviewCB(Widget w, XtPointer client, XtPointer call) {
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    switch (n) {
    case 0:
        // The page of the current kind, printed to the screen.
        openPrintPreview();
        refreshLists();
        printDialogPrintCB(w, nullptr, nullptr);
        break;
    case 2:
        closePrintPreview();
        break;
    case 3: {
        if (previewFirstExpose && previewArea) {
            previewFirstExpose = false;
            Widget sw = XtParent(previewArea);
            while (sw && !XmIsScrolledWindow(sw)) sw = XtParent(sw);
            if (sw) addWheelScrollingToScrolledWindow(sw);
        }
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (cb && cb->event && cb->event->type == Expose) {
            const XExposeEvent &e = cb->event->xexpose;
            drawPreview(e.x, e.y, e.width, e.height);
        } else {
            drawPreview(0, 0, previewPage.width, previewPage.height);
        }
        break;
    }
    case 4:
        previewArea = w;
        break;
    default:
        break;
    }
}

// OK of the print dialog and its Preview: the kind of the window in front.
void printDialogPrintCB(Widget w, XtPointer, XtPointer) {
    const int kind = kindInFront();
    const std::string text = std::to_string(kind);
    void printToPrinterCB(Widget, XtPointer, XtPointer);
    printToPrinterCB(w, const_cast<char *>(text.c_str()), nullptr);
}
