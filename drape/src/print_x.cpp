// mantel's printing on the X side: the print dialog's set-up and callbacks,
// the job's steps from Xt time-outs with the progress dialog, the page
// header's text, the page logo.
#include "drape/print_x.h"

#include <Xm/XmAll.h>

#include <algorithm>
#include <chrono>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "drape/configuration.h"
#include "drape/files.h"
#include "drape/labels.h"
#include "drape/labels_x.h"
#include "drape/mantel.h"
#include "drape/print.h"
#include "drape/view.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_print.h"
#include "drape_engine/qdrape.h"
#include "motifc/layer.h"
#include "motifc/shmimage.h"
#include "motifc/userhost.h"
#include "motifc/wheel.h"
#include "motifc/xhelpers.h"
#include "qload_colour.h"
#include "qprint.h"

namespace {

constexpr int kMaxPrinterToggles = 20;

struct Dialog {
    Widget toggles[kMaxPrinterToggles] = {};
    int toggleCount = 0;
    std::vector<std::string> queues;
    int queue = -1;
    Widget destination = nullptr;
    // What "5" remembered.
    int keptSlot = 0, keptType = 3, keptDpiX = 720000, keptDpiY = 720000;
    Widget hookedTypes = nullptr;  // the type list whose dialog's lists have their callbacks and wheel
};
Dialog gDialog;
int gMetric = 1;
XtIntervalId gTimer = 0;

Widget top() { return drapeWidget(kWidgetTopLevel); }

Widget namedPrint(const char *name)
{
    Widget w = top();
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w ? XtNameToWidget(w, name) : nullptr;
}

std::string textOf(Widget w)
{
    if (!w) return "";
    char *t = XmTextFieldGetString(w);
    std::string s = t ? t : "";
    if (t) XtFree(t);
    return s;
}

int callNumberPrint(XtPointer client) { return client ? atoi(static_cast<const char *>(client)) : 0; }

const char *slotName(int slot)
{
    if (setPrinterFunctions(slot) == slot) return nullptr;
    PrinterInfoFunc info = getPrinterInfo();
    if (!info) return nullptr;
    int types[8], nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 0;
    PrinterResolution rx[16], ry[16];
    const char *name = nullptr, *profile = nullptr;
    info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
    return name;
}

// The slot's own pixel type: the richest it takes.
int slotType(int slot)
{
    setPrinterFunctions(slot);
    PrinterInfoFunc info = getPrinterInfo();
    if (!info) return 3;
    int types[8] = {}, nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 0;
    PrinterResolution rx[16], ry[16];
    const char *name = nullptr, *profile = nullptr;
    info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
    int best = 0;
    for (int i = 0; i < nTypes && i < 8; i++)
        if (types[i] == 1 || types[i] == 3 || types[i] == 7) best = std::max(best, types[i]);
    return best ? best : 3;
}

// Choice between the two descriptions of the print window's fields: the
// page geometry (left, top, width, height) has fields of its own,
// "*printSize1" to "*printSize4", since numeric fields 22 to 24 are the
// label positions and the header height.
Widget sizeField(int n) { return namedPrint(("*printSize" + std::to_string(n)).c_str()); }
double *sizeValue(int n)
{
    DrapeSettings &s = drapeSettings();
    double *v[4] = {&s.printLeft, &s.printTop, &s.printWidth, &s.printHeight};
    return n >= 1 && n <= 4 ? v[n - 1] : nullptr;
}

void showInfo() { updatePrintInformation(); }

// The resolutions of the slot chosen (dpi x 1000, horizontal and vertical),
// as its lists show them; empty while the slot's resolutions are free.
std::vector<int> gSlotDpi[2];

Widget dpiField(bool vertical) { return namedPrint(vertical ? "*printDpiY" : "*printDpiX"); }
Widget dpiList(bool vertical) { return namedPrint(vertical ? "*printDpiYList" : "*printDpiXList"); }

// The entry chosen in a resolution list, in dpi x 1000; 0 when none.
int chosenListDpi(bool vertical)
{
    Widget list = dpiList(vertical);
    const std::vector<int> &d = gSlotDpi[vertical];
    int *pos = nullptr, count = 0;
    if (!list || d.empty() || !XmListGetSelectedPos(list, &pos, &count) || count < 1) return 0;
    const int i = pos[0] - 1;
    XtFree(reinterpret_cast<char *>(pos));
    return i >= 0 && i < static_cast<int>(d.size()) ? d[i] : 0;
}

// The resolutions offered for the slot of the print library's current
// functions: a slot that writes a file takes any resolution, typed into two
// fields of 10..9000 dpi; a printer takes those of its two lists only, and
// the lists take the fields' place, the settings' resolutions chosen in them
// when listed (else the first entries) and taken over.
void showSlotResolutions()
{
    DrapeSettings &s = drapeSettings();
    bool free = true;
    gSlotDpi[0].clear();
    gSlotDpi[1].clear();
    if (PrinterInfoFunc info = getPrinterInfo()) {
        int types[8], nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 0;
        PrinterResolution rx[16] = {}, ry[16] = {};
        const char *name = nullptr, *profile = nullptr;
        info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
        for (int i = 0; i < std::clamp(nx, 0, 16); i++) gSlotDpi[0].push_back(rx[i].dpi1000);
        for (int i = 0; i < std::clamp(ny, 0, 16); i++) gSlotDpi[1].push_back(ry[i].dpi1000);
        free = isFile != 0 || gSlotDpi[0].empty() || gSlotDpi[1].empty();
    }
    if (free || !dpiList(false) || !dpiList(true)) {
        gSlotDpi[0].clear();
        gSlotDpi[1].clear();
        free = true;
    }
    for (bool v : {false, true}) {
        manageWidget(dpiField(v), free);
        // Back to typed resolutions: those the fields show.
        if (Widget f = dpiField(v); free && f && !textOf(f).empty())
            (v ? s.printerDpiY : s.printerDpiX) = getIntField(f, 10, 9000) * 1000;
        Widget list = dpiList(v);
        if (!list) continue;
        XmListDeleteAllItems(list);
        manageWidget(list, !free);
        // A list in its own scrolled window shows and hides with it.
        if (Widget sw = XtParent(list); sw && XmIsScrolledWindow(sw)) manageWidget(sw, !free);
        if (free) continue;
        const std::vector<int> &d = gSlotDpi[v];
        const int want = v ? s.printerDpiY : s.printerDpiX;
        int chosen = 0;
        for (size_t i = 0; i < d.size(); i++) {
            XmString item = XmStringCreateLocalized(const_cast<char *>(std::to_string(d[i] / 1000).c_str()));
            XmListAddItemUnselected(list, item, 0);
            XmStringFree(item);
            if (d[i] == want) chosen = static_cast<int>(i);
        }
        XmListSelectPos(list, chosen + 1, False);
        (v ? s.printerDpiY : s.printerDpiX) = d[chosen];
    }
}

// The choices of the dialog into the settings and the engine.
void readDialog()
{
    DrapeSettings &s = drapeSettings();
    for (int n = 1; n <= 4; n++) readPrintUnitField(n);
    for (bool v : {false, true}) {
        int &dpi = v ? s.printerDpiY : s.printerDpiX;
        if (Widget list = dpiList(v); list && XtIsManaged(list)) {
            if (int d = chosenListDpi(v)) dpi = d;
        } else if (Widget w = dpiField(v)) {
            dpi = getIntField(w, 10, 9000) * 1000;
        }
    }
    if (drapeFieldText(24)) s.printTitleMm = getIntField(drapeFieldText(24), 5, 30);
}

// The slot's option that the print mode setting names: its pixel type of
// that place in the slot's list, when the page renderer delivers that type
// (indexed, RGB or RGB with alpha); else the slot's richest.
int slotTypeForMode(int slot, int mode)
{
    setPrinterFunctions(slot);
    PrinterInfoFunc info = getPrinterInfo();
    if (!info || mode < 0) return slotType(slot);
    int types[8] = {}, nTypes = 0, nx = 0, ny = 0, m1, m2, m3, isFile = 0;
    PrinterResolution rx[16], ry[16];
    const char *name = nullptr, *profile = nullptr;
    info(types, &nTypes, rx, &nx, ry, &ny, &m1, &m2, &m3, &isFile, &name, &profile);
    if (mode < nTypes && mode < 8 && (types[mode] == 1 || types[mode] == 3 || types[mode] == 7)) return types[mode];
    return slotType(slot);
}

void selectSlot(int slot)
{
    setSelectedPrinter(slot);
    setPrintType(slotTypeForMode(slot, drapeSettings().printMode));
    setPrinterFunctions(slot);
    noteChosenPrinterType();
    const char *name = slotName(slot);
    drapeSettings().printerType = name ? name : "";
    showSlotResolutions();
    showInfo();
}

void slotChosen(Widget, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    if (cb) selectSlot(cb->item_position - 1);
}

// The activation of an entry of the dialog's lists (a double click, or
// Return after the arrow keys moved the selection, which calls no selection
// callback): list 0, the printer types, selects that slot; lists 2 and 3,
// the horizontal and vertical resolutions, take the entry activated.
void printListActivated(Widget list, XtPointer client, XtPointer call)
{
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    if (!cb || cb->item_position < 1) return;
    const int k = callNumberPrint(client);
    if (k == 0) {
        selectSlot(cb->item_position - 1);
        return;
    }
    if (k != 2 && k != 3) return;
    // The entry activated is the one chosen, whatever the selection shows.
    if (!XmListPosSelected(list, cb->item_position)) XmListSelectPos(list, cb->item_position, False);
    readDialog();
    showInfo();
}

void destinationChosen(Widget w, XtPointer client, XtPointer) { setPrintDestination(w, client); }

void unitsChosen(Widget w, XtPointer client, XtPointer) { setPrintUnits(w, client); }

void stepTimer(XtPointer, XtIntervalId *);

void schedule(unsigned long ms)
{
    gTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(top()), ms, stepTimer, nullptr);
}

// The progress window says what runs: the picture printed and what the
// number over the slider counts (it showed a bare number and Cancel).
void showProgress(bool on)
{
    if (on)
        if (Widget t = namedPrint("*printProgressText")) {
            std::string text = drapeMessage(1137);
            if (!drapeShownFile().empty()) text += std::string(" ") + baseName(drapeShownFile().c_str());
            setLabelText(t, (text + "\n" + drapeMessage(1074)).c_str());
        }
    if (Widget p = namedPrint("*printProgress")) manageWidget(p, on);
}

void jobEnded()
{
    showProgress(false);
    int r = drapeLastPrintResult();
    if (r) forgetDoneOnStatusLine();  // an earlier print's word is not this one's
    if (r && r != 1) showMessageBox(drapeWidget(kWidgetErrorDialog), drapePrintErrorText(r).c_str());
    // A print to a file says which file it wrote, a print to a queue where
    // it went (and what the print command said).
    else if (!r && !drapePrintFileWritten().empty())
        showDrapeStatus((std::string(drapeMessage(1145)) + " " + drapePrintFileWritten()).c_str());
    else if (!r && !drapePrintQueueNote().empty())
        showDrapeStatus(drapePrintQueueNote().c_str());
}

void stepTimer(XtPointer, XtIntervalId *)
{
    gTimer = 0;
    bool more = drapePrintStep();
    if (Widget scale = namedPrint("*printProgressScale")) XmScaleSetValue(scale, drapePrintProgress());
    if (more) schedule(1);
    else jobEnded();
}

// The measured X round trip, in milliseconds (at least 1).
unsigned long roundTripMs()
{
    Display *d = XtDisplay(top());
    auto t0 = std::chrono::steady_clock::now();
    XSync(d, False);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    return std::max<unsigned long>(1, static_cast<unsigned long>(us / 1000));
}

// The header text in the label font, black on white, into one byte a pixel.
void paintHeader(unsigned char *pixels, int width, int rows, const std::string &text)
{
    const DrapeSettings &s = drapeSettings();
    captureUserHostDate();
    const std::string line = drapePageHeaderLine(text, {hourText, minuteText, dayText, monthText, yearText});
    // The logo at 0.8 of the header's height: on the left with the text
    // beside it (arrangement 1), else at the right end.
    int x0 = static_cast<int>(rows * 0.3);
    if (const DrapePageLogo *logo = getPageLogo()) {
        int lh = std::max(1, static_cast<int>(rows * 0.8));
        float zoom = float(lh) / float(logo->height);
        int lw = std::max(1, std::min(width / 3, static_cast<int>(logo->width * zoom)));
        int lx = s.printSetting171 == 1 ? x0 : width - lw - x0;
        int ly = (rows - lh) / 2;
        if (lx >= 0 && lx + lw <= width) {
            renderRealImg(pixels + size_t(ly) * width + lx, width, 1, 0, 0, lw, lh, lh - 1, 100, 100,
                          logo->pixels.data(), logo->width, logo->width, logo->height, 1, logo->palette, 100, 100,
                          zoom);
            if (s.printSetting171 == 1) x0 = lx + lw + static_cast<int>(rows * 0.3);
        }
    }
    int size = std::max(1, static_cast<int>(rows * 0.5));
    LabelLine l;
    if (!renderLabelLine(line.c_str(), size, width, &l)) return;
    int y0 = std::max(0, (rows - l.height) / 2);
    size_t rowBytes = (size_t(l.width) + 7) / 8;
    for (int y = 0; y < l.height && y0 + y < rows; y++)
        for (int x = 0; x < l.width && x0 + x < width; x++)
            if ((l.bits[rowBytes * y + (x >> 3)] >> (x & 7)) & 1) pixels[size_t(y0 + y) * width + x0 + x] = 1;
    std::free(l.bits);
}

}  // namespace

void initPrtInterfaceCB(Widget w, XtPointer client, XtPointer call)
{
    DrapeSettings &s = drapeSettings();
    switch (int n = callNumberPrint(client)) {
    case 1:
        if (gDialog.toggleCount < kMaxPrinterToggles) gDialog.toggles[gDialog.toggleCount++] = w;
        return;
    case 2: {
        auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
        if (cb && !cb->set) return;
        for (int i = 0; i < gDialog.toggleCount; i++)
            if (gDialog.toggles[i] == w && i < static_cast<int>(gDialog.queues.size())) {
                gDialog.queue = i;
                setPrinterName(gDialog.queues[i].c_str());
                s.printerName = gDialog.queues[i];
            }
        showInfo();
        return;
    }
    case 3:
        gDialog.destination = w;
        return;
    case 4: {
        // The project's name, or the model's without its suffix when no
        // project is open.
        std::string name = !drapeProjectFile().empty() ? baseName(drapeProjectFile().c_str())
                           : !drapeShownFile().empty() ? baseName(drapeShownFile().c_str())
                                                       : std::string("drape");
        if (name.size() > 6 && strcasecmp(name.c_str() + name.size() - 6, ".drape") == 0) name.erase(name.size() - 6);
        else if (drapeProjectFile().empty() && name.rfind('.') != std::string::npos && name.rfind('.') > 0)
            name.erase(name.rfind('.'));
        if (Widget f = namedPrint("*printOutputFile")) XmTextFieldSetString(f, const_cast<char *>(name.c_str()));
        showInfo();
        return;
    }
    case 5:
        gDialog.keptSlot = getSelectedPrinter();
        gDialog.keptType = getPrintType();
        readDialog();
        gDialog.keptDpiX = s.printerDpiX;
        gDialog.keptDpiY = s.printerDpiY;
        return;
    case 6:
        selectSlot(gDialog.keptSlot);
        setPrintType(gDialog.keptType);
        s.printerDpiX = gDialog.keptDpiX;
        s.printerDpiY = gDialog.keptDpiY;
        showSlotResolutions();
        return;
    default: (void)n; break;
    }
    // The full set-up, at start.
    setBidirectionalPrinting(1);
    initLabelPanel();
    drapeHeaderPainter = paintHeader;
    initLibPrint();
    initPrintLib(drapeCommonFolder().c_str());
    setSoftwareNamePlib(drapeTitleString().c_str());
    if (Widget t = namedPrint("*printHeaderToggle")) XmToggleButtonSetState(t, s.printTitle != 0, False);
    if (Widget t = namedPrint("*printLandscape")) XmToggleButtonSetState(t, getLandscapePrint(), False);
    if (Widget t = namedPrint("*printBigBands")) XmToggleButtonSetState(t, getDrapeBigBands(), False);
    setPrinterName("");
    gDialog.queues = readPrintcap();
    if (gDialog.queues.size() > kMaxPrinterToggles) gDialog.queues.resize(kMaxPrinterToggles);
    for (int i = 0; i < gDialog.toggleCount; i++) {
        bool used = i < static_cast<int>(gDialog.queues.size());
        if (used) setLabelText(gDialog.toggles[i], gDialog.queues[i].c_str());
        manageWidget(gDialog.toggles[i], used);
        if (used && gDialog.queues[i] == s.printerName) {
            XmToggleButtonSetState(gDialog.toggles[i], True, False);
            gDialog.queue = i;
            setPrinterName(s.printerName.c_str());
        }
    }
    setImmediatePrint(false);
    setPrintUnits(nullptr, const_cast<char *>(s.metric ? "1" : "0"));
    setSelectedPrintDst(1);
    if (gDialog.destination) {
        setOptionMenuIndex(gDialog.destination, 0);
        Widget menu = nullptr;
        XtVaGetValues(gDialog.destination, XmNsubMenuId, &menu, nullptr);
        WidgetList kids = nullptr;
        Cardinal count = 0;
        if (menu) XtVaGetValues(menu, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
        static const char *numbers[] = {"2", "3", "4", "6"};
        for (Cardinal i = 0; i < count && i < 4; i++)
            XtAddCallback(kids[i], XmNactivateCallback, destinationChosen, const_cast<char *>(numbers[i]));
    }
    if (Widget t = namedPrint("*printToFile")) XtAddCallback(t, XmNvalueChangedCallback, destinationChosen, const_cast<char *>("0"));
    for (const char *u : {"*printUnitMm", "*printUnitInch"})
        if (Widget b = namedPrint(u)) XtAddCallback(b, XmNactivateCallback, unitsChosen, const_cast<char *>(u[10] == 'M' ? "1" : "0"));
    if (Widget list = namedPrint("*printTypes")) {
        XmListDeleteAllItems(list);
        int chosen = 0;
        const std::string want = s.printerType.empty() ? "JPEG" : s.printerType;
        for (int slot = 0; slot <= 115; slot++) {
            const char *name = slotName(slot);
            XmString item = XmStringCreateLocalized(const_cast<char *>(name ? name : "?"));
            XmListAddItemUnselected(list, item, 0);
            XmStringFree(item);
            if (name && want == name) chosen = slot;
        }
        if (gDialog.hookedTypes != list) XtAddCallback(list, XmNbrowseSelectionCallback, slotChosen, nullptr);
        XmListSelectPos(list, chosen + 1, False);
        selectSlot(chosen);
    } else {
        int slot = printerIndexByName(s.printerType.empty() ? "JPEG" : s.printerType.c_str());
        selectSlot(slot < 0 ? 2 : slot);
    }
    // The lists of the dialog: the activation of an entry chooses it, and
    // the wheel scrolls them (once for a dialog). Choice: the lists that get
    // the scrolled-window wheel are the printer types and the two
    // resolution lists, the dialog's lists as the weaving program's print
    // dialog gives its own.
    if (gDialog.hookedTypes != namedPrint("*printTypes")) {
        gDialog.hookedTypes = namedPrint("*printTypes");
        static const struct {
            const char *name, *number;
        } lists[] = {{"*printTypes", "0"}, {"*printDpiXList", "2"}, {"*printDpiYList", "3"}};
        for (const auto &l : lists)
            if (Widget list = namedPrint(l.name)) {
                XtAddCallback(list, XmNdefaultActionCallback, printListActivated, const_cast<char *>(l.number));
                addDrapeWheelScrollingToScrolledWindow(list);
            }
    }
    if (Widget w = namedPrint("*printDpiX")) setIntField(w, s.printerDpiX / 1000, 10, 9000);
    if (Widget w = namedPrint("*printDpiY")) setIntField(w, s.printerDpiY / 1000, 10, 9000);
    if (Widget f = namedPrint("*printOutputFile")) {
        std::string base = baseName(s.imageFolder.c_str());
        XmTextFieldSetString(f, const_cast<char *>(base.c_str()));
    }
    setPrintDestination(nullptr, const_cast<char *>("-1"));
}

int printerIndexByName(const char *name)
{
    if (!name) return -1;
    for (int slot = 0; slot <= 115; slot++)
        if (const char *n = slotName(slot); n && std::strcmp(n, name) == 0) return slot;
    return -1;
}

void setPrintDestination(Widget, XtPointer client)
{
    int n = callNumberPrint(client);
    if (n >= 1) setSelectedPrintDst(n - 1);
    else if (n == 0) {
        Widget t = namedPrint("*printToFile");
        setPrintToFile(t ? XmToggleButtonGetState(t) : !getPrintToFile());
    }
    // The toggle stays; the file's parts show with it, the printer's without.
    for (const char *n : {"*printDestination", "*printOutputFile"})
        if (Widget f = namedPrint(n)) manageWidget(f, getPrintToFile());
    for (const char *n : {"*printerTitle", "*printerBox", "*printCopiesBox"})
        if (Widget p = namedPrint(n)) manageWidget(p, !getPrintToFile());
    if (Widget t = namedPrint("*printToFile")) XmToggleButtonSetState(t, getPrintToFile(), False);
    if (gDialog.destination) {
        int d = getSelectedPrintDst();
        setOptionMenuIndex(gDialog.destination, d == 5 ? 3 : d < 2 ? 0 : d - 1);
    }
    showInfo();
}

void updatePrintInformation()
{
    Widget label = namedPrint("*printInfo");
    if (!label) return;
    const DrapeSettings &s = drapeSettings();
    char buf[2048];
    snprintf(buf, sizeof buf, "%s: %s\n%s: %s\n%s: %d x %d\n", drapeMessage(1119), getPrinterName(),
             drapeMessage(1120), s.printerType.c_str(), drapeMessage(1121), s.printerDpiX / 1000,
             s.printerDpiY / 1000);
    std::string text = buf;
    if (getPrintToFile()) {
        std::string name = textOf(namedPrint("*printOutputFile"));
        if (name.empty()) name = drapeMessage(1122);
        if (const char *suffix = getPrintFileSuffix(getSelectedPrinter())) {
            std::vector<char> b(name.size() + std::strlen(suffix) + 4);
            std::memcpy(b.data(), name.c_str(), name.size() + 1);
            fixFilenameSuffix(b.data(), '.', suffix);
            name = b.data();
        }
        DrapePrintFolders f = drapePrintFolders();
        if (getSelectedPrintDst() == 5 && f.exportFolder.empty()) f.exportFolder = "???";
        text += std::string(drapeMessage(1123)) + "\n" + drapePrintFilePath(getSelectedPrintDst(), name, f);
        // A file writer's page size in pixels (a printer driver's file
        // holds its own data, not a picture of that size).
        if (getPrintFileSuffix(getSelectedPrinter()))
            text += "\n" + std::to_string(drapePagePixels(s.printWidth, s.printerDpiX)) + " x " +
                    std::to_string(drapePagePixels(s.printHeight, s.printerDpiY));
    } else {
        text += drapeMessage(1124);
    }
    setLabelText(label, text.c_str());
}

namespace {

void startPrintJob(const std::string &name);

std::string gOverwriteName;  // the output name of the print the question holds back

void overwriteQuestionDone(Widget question)
{
    XtRemoveAllCallbacks(question, XmNokCallback);
    XtRemoveAllCallbacks(question, XmNcancelCallback);
    XtRemoveAllCallbacks(question, XmNhelpCallback);
    XtUnmanageChild(question);
}

void overwriteConfirmed(Widget w, XtPointer, XtPointer)
{
    overwriteQuestionDone(w);
    startPrintJob(gOverwriteName);
}

void overwriteRefused(Widget w, XtPointer, XtPointer) { overwriteQuestionDone(w); }

}  // namespace

void printToPrinterCB(Widget, XtPointer client, XtPointer)
{
    if (callNumberPrint(client) != 1) return;
    readDialog();
    std::string name = textOf(namedPrint("*printOutputFile"));
    if (name.empty()) name = drapeMessage(1122);
    // A file that is there already is written over only after a question,
    // as Export and Save as ask.
    const std::string target = drapePrintTargetFile(name);
    struct stat st;
    Widget question = drapeWidget(kWidgetQuestionDialog);
    if (!target.empty() && stat(target.c_str(), &st) == 0 && question && !getNowPrinting()) {
        gOverwriteName = name;
        overwriteQuestionDone(question);
        for (const auto &b : {std::pair{XmNokLabelString, 54}, {XmNcancelLabelString, 8}, {XmNhelpLabelString, 4}})
            setXmStringResource(question, b.first, drapeMessage(b.second));
        XtAddCallback(question, XmNokCallback, overwriteConfirmed, nullptr);
        XtAddCallback(question, XmNcancelCallback, overwriteRefused, nullptr);
        XtAddCallback(question, XmNhelpCallback, overwriteRefused, nullptr);
        showMessageBox(question, (target + "\n" + drapeMessage(158)).c_str());
        return;
    }
    startPrintJob(name);
}

namespace {
void startPrintJob(const std::string &name)
{
    std::string queue = gDialog.queue >= 0 && gDialog.queue < static_cast<int>(gDialog.queues.size())
                            ? gDialog.queues[gDialog.queue]
                            : std::string();
    Widget copiesField = namedPrint("*printCopies");
    const int copies = copiesField ? getIntField(copiesField, 1, 999) : 1;
    int r = printDrape(name, queue, copies, textOf(drapeWidget(kWidgetHeaderText)));
    if (r != kJobRunning && r != kJobNothing) forgetDoneOnStatusLine();  // this print did not write
    if (r == 221) {
        showMessageBox(drapeWidget(kWidgetErrorDialog), drapeMessage(221));
        return;
    }
    if (r == kJobRefused) {
        // The output file cannot be written there: which file, and why.
        if (!drapePrintRefusal().empty()) showMessageBox(drapeWidget(kWidgetErrorDialog), drapePrintRefusal().c_str());
        else beep();
    }
    if (r == kJobNothing || r == kJobRefused) return;
    if (r != kJobRunning) {
        jobEnded();
        return;
    }
    const DrapePrintPage &p = drapePrintJobPage();
    if (Widget scale = namedPrint("*printProgressScale")) XmScaleSetValue(scale, 0);
    if (getImmediatePrint()) {
        while (drapePrintStep()) {
        }
        jobEnded();
    } else if (int64_t(p.width) * p.height < 9000000) {
        schedule(10);
    } else {
        showProgress(true);
        schedule(10 * roundTripMs());
    }
}
}  // namespace

void changePrintTBCB(Widget, XtPointer client, XtPointer)
{
    DrapeSettings &s = drapeSettings();
    switch (callNumberPrint(client)) {
    case 38: s.printSetting171 = 2; break;
    case 39: s.printSetting171 = 1; break;
    case 40: s.printSetting171 = 0; break;
    case 41: {
        // The large-band switch: the page's bands of 65000 rows.
        Widget t = namedPrint("*printBigBands");
        setDrapeBigBands(t ? XmToggleButtonGetState(t) : !getDrapeBigBands());
        break;
    }
    case 1: {
        Widget t = namedPrint("*printHeaderToggle");
        s.printTitle = t ? XmToggleButtonGetState(t) : !s.printTitle;
        setSpinEntrySensitive(24, s.printTitle != 0);
        if (Widget w = drapeWidget(kWidgetPageHeader)) XtSetSensitive(w, s.printTitle != 0);
        break;
    }
    default: break;
    }
}

void setLandscapeCB(Widget w, XtPointer, XtPointer)
{
    setLandscapePrint(w && XmIsToggleButton(w) ? XmToggleButtonGetState(w) : !getLandscapePrint());
    showInfo();
}

void setPrintTitleCB(Widget, XtPointer client, XtPointer)
{
    Widget d = namedPrint("*printDialog");
    if (d && XtParent(d) && XtIsRealized(XtParent(d)))
        setWindowTitleProperty(XtWindow(XtParent(d)), drapeMessage(callNumberPrint(client)));
}

void updatePrintUnitField(int n)
{
    Widget f = sizeField(n);
    double *v = sizeValue(n);
    if (!f || !v) return;
    XmTextFieldSetString(f, const_cast<char *>(drapePrintSizeText(*v, gMetric != 0).c_str()));
}

void readPrintUnitField(int n)
{
    Widget f = sizeField(n);
    double *v = sizeValue(n);
    if (!f || !v) return;
    double x = std::atof(textOf(f).c_str());
    x = std::clamp(x, 0.0, 10000.0);
    *v = gMetric ? x : x * 25.4;
}

void setPrintUnits(Widget w, XtPointer client)
{
    // The user's choice: what the fields show counts in the old unit.
    if (w)
        for (int n = 1; n <= 4; n++) readPrintUnitField(n);
    gMetric = callNumberPrint(client) ? 1 : 0;
    for (int n = 1; n <= 4; n++) {
        if (Widget l = namedPrint(("*printSizeLabel" + std::to_string(n)).c_str()))
            setLabelText(l, drapePrintSizeLabel(n, gMetric != 0).c_str());
        updatePrintUnitField(n);
    }
}

void loadPageLogo()
{
    if (drapeBatch) return;
    // "logo.gif" in the parent of the HTML folder (the folder setting ends
    // in a file part: ".../html/noname").
    auto parent = [](std::string p) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? std::string(".") : p.substr(0, slash ? slash : 1);
    };
    std::string path = parent(parent(drapeSettings().htmlFolder)) + "/logo.gif";
    DrapeImageInfo info;
    const char *what = getImageInfo(path.c_str(), &info);
    if (!what || !*what) return;  // no logo
    if (info.width >= 65000 || info.height >= 65000) {
        endImageLoad();  // a logo of that size is not used; no bell (nothing failed)
        return;
    }
    if (info.width <= 0 || info.height <= 0) {
        endImageLoad();
        beep();
        return;
    }
    const int bpp = info.type == 7 ? 4 : info.type == 2 ? 3 : 1;
    const size_t stride = info.type == 0 ? (size_t(info.width) + 7) / 8 : size_t(info.width) * bpp;
    std::vector<unsigned char> rows, rgb;
    try {
        rows.resize(stride * info.height);
        rgb.resize(size_t(info.width) * info.height * 3);
    } catch (const std::bad_alloc &) {
        endImageLoad();
        beep();
        return;
    }
    bool ok = loadImage(rows.data(), info.height, static_cast<int>(stride)) == 0;
    endImageLoad();
    for (int y = 0; ok && y < info.height; y++)
        for (int x = 0; x < info.width; x++) {
            const unsigned char *row = rows.data() + stride * y;
            unsigned char *o = rgb.data() + (size_t(y) * info.width + x) * 3;
            if (info.type == 0) {
                unsigned char v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
                o[0] = o[1] = o[2] = v;
            } else if (info.type == 1) {
                std::memcpy(o, info.palette + 3 * row[x], 3);
            } else if (info.type == 2) {
                std::memcpy(o, row + 3 * x, 3);
            } else {
                std::memcpy(o, row + 4 * x + 1, 3);  // A, R, G, B
            }
        }
    if (!ok || !loadImageLogo(rgb.data(), info.width, info.height, info.palette)) beep();
}

// ---- the print dialog's shared callbacks ----

namespace {

// The preview's longer side on the screen.
constexpr int kPreviewSide = 800;
DrapePreviewPage gPreview;
Widget gPreviewArea = nullptr;
int gPreviewStrips = 0, gPreviewLargestStrip = 0;

// The page's rows of a window rectangle, rendered by the page renderer in
// strips of at most 512 rows (and the shared image's width) into the shared
// image and copied to the window.
void drawPreview(int x, int y, int w, int h)
{
    const DrapePreviewPage &p = gPreview;
    if (!gPreviewArea || !XtIsRealized(gPreviewArea) || p.width <= 0) return;
    x = std::max(0, x), y = std::max(0, y);
    w = std::min(w, p.width - x), h = std::min(h, p.height - y);
    if (w < 1 || h < 1) return;
    XImage *img = offscreenImage.image;
    if (img && w > img->width) {
        resizeSharedImage();
        img = offscreenImage.image;
    }
    if (!img) return;
    const int strip = std::min(img->height, 512);
    std::vector<unsigned char> rgb(size_t(std::min(w, img->width)) * strip * 3);
    for (int x0 = x; x0 < x + w; x0 += img->width) {
        const int cw = std::min(img->width, x + w - x0);
        for (int top = y; top < y + h; top += strip) {
            const int rows = std::min(strip, y + h - top);
            if (renderDrapePreviewRows(p, x0, top, cw, rows, rgb.data(), cw * 3)) continue;
            for (int r = 0; r < rows; r++) {
                const unsigned char *s = &rgb[size_t(r) * cw * 3];
                for (int c = 0; c < cw; c++, s += 3) XPutPixel(img, c, r, pixelOfRgb(s[0], s[1], s[2]));
            }
            putSharedImage(XtWindow(gPreviewArea), 0, 0, x0, top, unsigned(cw), unsigned(rows));
            gPreviewStrips++;
            gPreviewLargestStrip = std::max(gPreviewLargestStrip, rows);
        }
    }
}

}  // namespace

int drapePreviewStrips() { return gPreviewStrips; }
int drapePreviewLargestStrip() { return gPreviewLargestStrip; }

void printPreviewCB(Widget w, XtPointer client, XtPointer call)
{
    switch (callNumberPrint(client)) {
    case 0: {
        readDialog();
        showInfo();
        closeDrapePreview(gPreview);
        int r = openDrapePreview(kPreviewSide, textOf(drapeWidget(kWidgetHeaderText)), gPreview);
        if (r == 221) {
            showMessageBox(drapeWidget(kWidgetErrorDialog), drapeMessage(221));
            return;
        }
        if (r) {
            showMessageBox(drapeWidget(kWidgetErrorDialog), drapePrintErrorText(r).c_str());
            return;
        }
        gPreviewStrips = gPreviewLargestStrip = 0;
        if (gPreviewArea)
            XtVaSetValues(gPreviewArea, XmNwidth, Dimension(gPreview.width), XmNheight, Dimension(gPreview.height), nullptr);
        if (Widget d = namedPrint("*printPreview")) manageWidget(d, true);
        if (gPreviewArea && XtIsRealized(gPreviewArea))
            XClearArea(XtDisplay(gPreviewArea), XtWindow(gPreviewArea), 0, 0, 0, 0, True);
        return;
    }
    case 2:
        if (Widget d = namedPrint("*printPreview")) manageWidget(d, false);
        closeDrapePreview(gPreview);
        return;
    case 3: {
        // The first expose gives the page the wheel: it scrolls the
        // preview's scrolled window.
        static Widget wheelArea = nullptr;
        if (gPreviewArea && wheelArea != gPreviewArea) {
            wheelArea = gPreviewArea;
            Widget sw = XtParent(gPreviewArea);
            while (sw && !XmIsScrolledWindow(sw)) sw = XtParent(sw);
            Widget v = nullptr, h = nullptr;
            if (sw) XtVaGetValues(sw, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
            if (v || h) addDrapeWheelScrolling(gPreviewArea, v, h, 0, 0);
        }
        auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
        if (cb && cb->event && cb->event->type == Expose) {
            const XExposeEvent &e = cb->event->xexpose;
            drawPreview(e.x, e.y, e.width, e.height);
        } else {
            drawPreview(0, 0, gPreview.width, gPreview.height);
        }
        return;
    }
    case 4:
        gPreviewArea = w;
        return;
    default:
        return;
    }
}

void setPrintInfoLabelsCB(Widget, XtPointer, XtPointer)
{
    readDialog();
    showInfo();
}

void fullPagePrintCB(Widget, XtPointer, XtPointer)
{
    // The printable area of the slot at the chosen resolutions, from its
    // margins (top and left, in millimetres).
    DrapeSettings &s = drapeSettings();
    useChosenPrinterType();
    PrinterInfoFunc info = getPrinterInfo();  // the chosen type's
    int types[8] = {}, nTypes = 0, nx = 0, ny = 0, top = 0, bottom = 0, left = 0, isFile = 0;
    PrinterResolution rx[16] = {}, ry[16] = {};
    const char *name = nullptr, *profile = nullptr;
    if (info) info(types, &nTypes, rx, &nx, ry, &ny, &top, &bottom, &left, &isFile, &name, &profile);
    readDialog();
    auto chosen = [](PrinterResolution *list, int n, int dpi) -> PrinterResolution * {
        for (int i = 0; i < n && i < 16; i++)
            if (list[i].dpi1000 == dpi) return &list[i];
        return n > 0 ? &list[0] : nullptr;
    };
    PrinterResolution *x = chosen(rx, nx, s.printerDpiX), *y = chosen(ry, ny, s.printerDpiY);
    bool changed = false;
    if (x && x->dpi1000 > 0 && x->maxDots > 0) {
        s.printLeft = left;
        s.printWidth = double(x->maxDots) * 25400.0 / x->dpi1000;
        changed = true;
    }
    if (y && y->dpi1000 > 0 && y->maxDots > 0) {
        s.printTop = top;
        s.printHeight = double(y->maxDots) * 25400.0 / y->dpi1000;
        changed = true;
    }
    if (!changed) beep();  // a writer without a page: the fields stay
    for (int n = 1; n <= 4; n++) updatePrintUnitField(n);
    showInfo();
}

void cancelPrintCB(Widget, XtPointer, XtPointer)
{
    if (gTimer) {
        XtRemoveTimeOut(gTimer);
        gTimer = 0;
    }
    if (!getNowPrinting()) {
        showProgress(false);
        return;
    }
    cancelDrapePrint();
    jobEnded();
}

void setPrintToFileCB(Widget, XtPointer client, XtPointer)
{
    const int n = callNumberPrint(client);
    std::string number = std::to_string(n);
    setPrintDestination(nullptr, number.data());
}
