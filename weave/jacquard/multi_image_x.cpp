// The X side of the multi-image conversion window: the 100 rows' fields, the
// list (slot 624) with each row's image, size and state, the options, the
// folder field and the report location label (slot 601).
#include <Xm/Xm.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>
#include <utility>

#include "fabric/fabric_aside.h"
#include "fabric/load_dispatch.h"
#include "iconio/qiconio.h"
#include "jacquard/card_files_x.h"
#include "jacquard/card_writer.h"
#include "jacquard/design_commands.h"
#include "jacquard/design_image.h"
#include "jacquard/loom_layout.h"
#include "jacquard/loom_output_x.h"
#include "jacquard/multi_image.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "simulation/view/view_state.h"

void realViewCB(Widget w, XtPointer client, XtPointer call);

// The loom list of the send window (loom_send_x.cpp).
void fillSendLoomList(int formatNumber);

namespace {

// Command 0 fills these three arrays one widget at a time, in the order the fields are created. An
// entry stays null until its field exists, so the copying code checks for null.
Widget nameFields[kMultiImageRows] = {};
Widget executionFields[kMultiImageRows] = {};
Widget pickFields[kMultiImageRows] = {};
// Number of fields taken by command 0 so far, from 0 to 300. It alone decides which array and row
// the next field belongs to.
int registered = 0;
Widget folderField = nullptr;
bool listHandlers = false;
// The Xft drawable, font and GC are made at the first drawing and kept for later ones, so the
// drawable stays tied to the window the list had then.
XftDraw *listDraw = nullptr;
XftFont *listFont = nullptr;
GC listGC = nullptr;
// One record per row, owned here: reloadIcon frees the old one before it loads another, and
// drawIcon only reads them.
BrowseImageRecord icons[kMultiImageRows] = {};

// A missing field reads as an empty string. The toolkit's copy of the text is released here, and
// XtFree accepts null.
std::string fieldTextMultiImage(Widget f) {
    if (!f) return {};
    char *t = XmTextFieldGetString(f);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void setField(Widget f, const std::string &text) {
    if (f) XmTextFieldSetString(f, const_cast<char *>(text.c_str()));
}

// A row without a field keeps the text the logic already holds, so fields not yet created cannot
// blank it.
void pullFields() {
    MultiImageRun &M = multiImageRun;
    for (int r = 0; r < kMultiImageRows; ++r) {
        if (nameFields[r]) M.name[r] = fieldTextMultiImage(nameFields[r]);
        if (executionFields[r]) M.executions[r] = fieldTextMultiImage(executionFields[r]);
        if (pickFields[r]) M.pickCount[r] = fieldTextMultiImage(pickFields[r]);
    }
    if (folderField) M.folderText = fieldTextMultiImage(folderField);
}

void pushRow(int r) {
    if (r < 0 || r >= kMultiImageRows) return;
    setField(nameFields[r], multiImageRun.name[r]);
    setField(executionFields[r], multiImageRun.executions[r]);
    setField(pickFields[r], multiImageRun.pickCount[r]);
}

Widget list() { return slot(kSlotMultiImageList); }

// The window that holds the list (the form dialog's shell).
Widget windowOfMultiImage(Widget w) {
    while (w && !XtIsShell(w)) w = XtParent(w);
    return w;
}

// The form dialog: the list's ancestor just below the shell.
Widget dialogOf(Widget w) {
    while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
    return w;
}

// Being realized guarantees a window to draw in; being managed tells whether the dialog is up,
// since hideWindow unmanages it without destroying the list.
bool windowOpen() {
    Widget l = list();
    Widget dialog = dialogOf(l);
    return l && XtIsRealized(l) && dialog && XtIsManaged(dialog);
}

// Brings a row's icon in line with multiImagePaths. The old record is freed first, so a row whose
// path has become empty ends up with a blank record and no picture.
void reloadIcon(int row) {
    if (row < 0 || row >= kMultiImageRows) return;
    freeImageI(&icons[row]);
    // freeImageI has dealt with the old contents; the record is then zeroed so that the loaders
    // below start without leftovers.
    icons[row] = BrowseImageRecord{};
    const std::string &path = multiImagePaths[row];
    if (path.empty()) return;
    static unsigned char cmap[768 * 4];
    setImageBrowseCmap(cmap);
    const std::string file = multiImageRowFile(row);
    icons[row].name = strdup(file.c_str());
    // The length field has 8 bits: a name of 300 bytes is stored whole but with length 255, where
    // a plain cast would give 44.
    icons[row].nameLength = uint8_t(file.size() > 255 ? 255 : file.size());
    // The first attempt loads an icon for the path. If that fails or brings none, an icon is made
    // from the image itself with the colour map set up above.
    if (loadImageI(path.c_str(), &icons[row], 0) <= 0 || !icons[row].icon) {
        setBrowsePath(path.c_str());
        loadImageMakeIcon(&icons[row], cmap, nullptr, 1);
    }
}

// The row's icon at most 40 x 40, centred in the row: the icon unpacked,
// then reduced by the smallest whole factor that fits.
void drawIcon(Display *dpy, Window win, int row, int y0, int rowHeight) {
    const BrowseImageRecord &rec = icons[row];
    const int iw = rec.iconWidth, ih = rec.iconHeight;
    if (!rec.icon || iw == 0 || ih == 0) return;
    // The picture is built below as 24-bit ZPixmap data with 32 bits per pixel, which shallower
    // screens cannot show, so their rows have text only.
    if (DefaultDepth(dpy, DefaultScreen(dpy)) < 24) return;
    std::vector<unsigned char> rgb(size_t(iw) * size_t(ih) * 3);
    if (renderBrowseIconImage(&rec, 0, 1, iw, 1, 3, rgb.data(), iw * 3) <= 0) return;
    // Rows lower than 40 pixels shrink the box with them, so an icon never reaches into the next
    // row.
    const int box = std::max(1, std::min(40, rowHeight));
    // Sizes are rounded to the nearest. A 120 x 90 icon in a 40 pixel row tries 120, then 60, then
    // 40 and stops at factor 3, which gives 40 x 30, drawn 5 pixels below the row's top.
    int factor = 1;
    while (((std::max(iw, ih) + factor / 2) / factor) > box && factor < 255) ++factor;
    const int w = (iw + factor / 2) / factor, h = (ih + factor / 2) / factor;
    // A very narrow icon can round to nothing: 1 x 120 at factor 3 has width (1 + 1) / 3 = 0. Such
    // a row gets no picture.
    if (w < 1 || h < 1) return;
    // Allocated from the C heap because XDestroyImage later releases the pixels together with the
    // image. Until the image exists, each early return has to free them itself.
    char *data = static_cast<char *>(std::calloc(size_t(w) * size_t(h), 4));
    if (!data) return;
    if (!reduceIconByFactor(rgb.data(), iw, ih, iw * 3, 0, 0, iw, ih, factor, 0xffffff,
                            reinterpret_cast<unsigned char *>(data), 4, w * 4)) {
        std::free(data);
        return;
    }
    XImage *image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, 0, data, unsigned(w),
                                 unsigned(h), 32, w * 4);
    if (!image) {
        std::free(data);
        return;
    }
    // Even rows draw at 2 and odd rows at 42, so the icons form two staggered columns that end
    // before the text at 84.
    const int x0 = row % 2 == 0 ? 2 : 42;
    XPutImage(dpy, win, listGC, image, 0, 0, x0, y0 + (rowHeight - h) / 2, unsigned(w), unsigned(h));
    // Frees data as well, so it must not be freed again here.
    XDestroyImage(image);
}

// Repaints the whole list from the current run state. With the window closed it does nothing, so
// the logic may ask for a redraw at any time.
void drawList() {
    if (!windowOpen()) return;
    Widget area = list();
    Display *dpy = XtDisplay(area);
    const Window win = XtWindow(area);
    XEvent pending;
    // Exposures already queued are dropped, as the full repaint below covers them; otherwise each
    // would bring another repaint.
    while (XCheckWindowEvent(dpy, win, ExposureMask, &pending)) {
    }
    const int screen = DefaultScreen(dpy);
    if (!listGC) listGC = XCreateGC(dpy, win, 0, nullptr);
    if (!listDraw) listDraw = XftDrawCreate(dpy, win, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
    if (!listFont) {
        const char *pattern = setupStr(SK_FONT_XFT);
        listFont = XftFontOpenName(dpy, screen, pattern && *pattern ? pattern : "sans-10");
    }
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    XClearWindow(dpy, win);
    XftColor black;
    XRenderColor rc = {0, 0, 0, 0xffff};
    XftColorAllocValue(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &rc, &black);
    XSetForeground(dpy, listGC, BlackPixel(dpy, screen));
    // The height is shared equally by the 100 rows: 4000 pixels give 40 each. At least 1 is kept
    // for a list that is lower than 100 pixels.
    const int rowHeight = std::max(1, int(h) / kMultiImageRows);
    for (int r = 0; r < kMultiImageRows; ++r) {
        const int y0 = r * rowHeight;
        const std::string text = multiImageRowText(r);
        // The baseline is placed so that ascent and descent together are centred: with row height
        // 40, ascent 12 and descent 4 it lies 24 below the row's top, and the text spans 12 to 28.
        if (listFont)
            XftDrawStringUtf8(listDraw, &black, listFont, 84, y0 + (rowHeight + listFont->ascent - listFont->descent) / 2,
                              reinterpret_cast<const FcChar8 *>(text.c_str()), int(text.size()));
        drawIcon(dpy, win, r, y0, rowHeight);
        // The current row gets a frame two pixels thick, made of two nested rectangles. The limits
        // keep the unsigned sizes from wrapping: at width 91 the inner one is 6 wide, at row
        // height 3 it is 0 high.
        if (r == multiImageIndex && w > 90 && rowHeight > 2) {
            XDrawRectangle(dpy, win, listGC, 82, y0, unsigned(w - 83), unsigned(rowHeight - 1));
            XDrawRectangle(dpy, win, listGC, 83, y0 + 1, unsigned(w - 85), unsigned(rowHeight - 3));
        }
    }
    XftColorFree(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &black);
    // Pushes the drawing to the server now, so a row's new state is visible even while a
    // conversion step keeps the program out of its event loop.
    XSync(dpy, False);
}

void busyMultiImage(int on) { setWindowBusyCursor(windowOfMultiImage(list()), on); }

void stepTimeoutMultiImage(XtPointer, XtIntervalId *) { multiImageConvertStep(); }

// An Xt time-out fires once, so each further step needs a new call. Without a main window there is
// no application context and nothing is scheduled.
void scheduleMultiImage(int ms) {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), unsigned(ms), stepTimeoutMultiImage, nullptr);
}

void hideWindow() {
    if (Widget dialog = dialogOf(list())) XtUnmanageChild(dialog);
}

void showError(const std::string &text) { showMessageBox(slot(kSlotErrorDialog), text.c_str()); }

// Destination 4: the written cards go to the send window.
void collected(const std::string &joined) {
    for (int s : {435, 436})
        if (Widget w = slot(s)) XtUnmanageChild(w);
    if (Widget label = slot(102)) {
        XmString text = XmStringCreateLocalized(const_cast<char *>(joined.c_str()));
        XtVaSetValues(label, XmNlabelString, text, nullptr);
        // The label keeps its own copy of the string, so this one is released at once.
        XmStringFree(text);
    }
    // Filled before the window is shown, for the card format currently set in the loom layout.
    fillSendLoomList(loomLayout.cardFormat);
    Widget w = slot(103);
    Widget window = w && XtParent(w) ? XtParent(XtParent(w)) : nullptr;
    if (window) {
        XtManageChild(w ? XtParent(w) : window);
        if (XtIsShell(window)) XtPopup(window, XtGrabNone);
    }
}

void showLocation(const std::string &text) {
    if (Widget label = slot(kSlotMultiImageLocation)) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
        XtVaSetValues(label, XmNlabelString, s, nullptr);
        XmStringFree(s);
    }
}

// The pair is handed over to runDeferredShellCommand, which frees it, so it must not be touched
// after this. Without a main window the command starts at once and the delay is ignored.
void runLater(const std::string &command, const std::string &link, int ms) {
    auto *c = new std::pair<std::string, std::string>(command, link);
    if (topLevel)
        XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), unsigned(ms), runDeferredShellCommand, c);
    else
        runDeferredShellCommand(c, nullptr);
}

void listPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    Dimension h = 0;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    multiImagePress(int(event->xbutton.button), event->xbutton.y, int(h));
}

// The flag is set only when the list exists, so a call that comes too early leaves the work to a
// later command 3, and repeated exposures add nothing.
void installHandlers() {
    Widget l = list();
    if (listHandlers || !l) return;
    listHandlers = true;
    XtAddEventHandler(l, ButtonPressMask, False, listPress, nullptr);
    XtAddEventHandler(l, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
}

// The start shows the loom output dialog once when its loom weaves view was
// never set up (its first exposure does that); the first step closes it.
bool loomDialogShownByRun = false;

void showLoomWeaves() {
    if (Widget d = slot(kSlotLoomDialog)) {
        raiseShellOfWidget(d);
        // Set only when there was a dialog to raise; closeLoomWeaves relies on it.
        loomDialogShownByRun = true;
    }
}

// Hides the dialog only if the run itself showed it, so one the user opened stays. Clearing the
// flag makes further calls do nothing until the next showing.
void closeLoomWeaves() {
    if (!loomDialogShownByRun) return;
    loomDialogShownByRun = false;
    if (Widget d = slot(kSlotLoomDialog)) hideShellOfWidget(d);
}

// The wheel over an executions or picks field: up one, down one, within
// 0..99999999 (the fields' range; the general wheel handler's is smaller).
void countFieldWheel(Widget w, XtPointer, XEvent *event, Boolean *) {
    // A wheel notch arrives as a press and a release of button 4 or 5; counting only the release
    // changes the value by one per notch.
    if (event->type != ButtonRelease) return;
    const unsigned b = event->xbutton.button;
    if (b != 4 && b != 5) return;
    const int v = getIntField(w, 0, 99999999);
    setIntField(w, b == 4 ? std::min(v + 1, 99999999) : std::max(v - 1, 0), 0, 99999999);
}

void hook() {
    MultiImageUi &U = multiImageUi;
    // A set redraw marks the table as filled, so the hooks are installed once although every
    // command passes here.
    if (U.redraw) return;
    U.pullFields = pullFields;
    U.pushRow = pushRow;
    U.redraw = drawList;
    U.busy = busyMultiImage;
    U.schedule = scheduleMultiImage;
    U.bell = [] { beep(); };
    U.error = showError;
    U.hideWindow = hideWindow;
    U.collected = collected;
    U.setCardNameField = [](const char *name) {
        if (Widget f = slot(kSlotCardName)) setTextFieldText(f, name);
    };
    U.reloadIcon = reloadIcon;
    U.showLocation = showLocation;
    U.runLater = runLater;
    U.renderSimulation = renderReportSimulation;
    U.loomWeavesReady = [] { return loomWeavesViewSetUp() ? 1 : 0; };
    U.showLoomWeaves = showLoomWeaves;
    U.closeLoomWeaves = closeLoomWeaves;
    U.realView = [] {
        // Only a view that is not showing the simulation yet is switched.
        if (!simulationShown) realViewCB(nullptr, const_cast<char *>("11"), nullptr);
    };
}

void setSensitiveFolder() {
    const Boolean on = multiImageRun.dateFolder ? True : False;
    if (folderField) XtSetSensitive(folderField, on);
    if (Widget w = slot(kSlotMultiImageFolderLabel)) XtSetSensitive(w, on);
}

}  // namespace

// One callback serves the fields, the list and the buttons, told apart by the number in the client
// text; no text counts as 0. Commands that need a widget are handled here and the rest go to
// multiImageCommand.
void multiImageConvertCB(Widget w, XtPointer client, XtPointer) {
    // Without the main window (the tools): the commands alone.
    if (!topLevel) {
        multiImageCommand(client ? std::atoi(static_cast<const char *>(client)) : 0);
        return;
    }
    hook();
    const int n = client ? std::atoi(static_cast<const char *>(client)) : 0;
    switch (n) {
    case 0:
        if (!w || registered >= 3 * kMultiImageRows) break;
        // Fields must be created as 100 names, then 100 executions, then 100 picks. With 150
        // registered the next widget becomes executionFields[50], with 230 it becomes
        // pickFields[30]. Another creation order would attach fields to the wrong rows.
        if (registered < kMultiImageRows) {
            nameFields[registered] = w;
            XtVaSetValues(w, XmNcolumns, 20, XmNmaxLength, 20, nullptr);
            XtAddCallback(w, XmNmodifyVerifyCallback, checkKbdInputCB, const_cast<char *>("17"));
        } else {
            Widget &slotRef = registered < 2 * kMultiImageRows ? executionFields[registered - kMultiImageRows]
                                                               : pickFields[registered - 2 * kMultiImageRows];
            slotRef = w;
            // Eight digits match the upper limit 99999999 that the wheel handler keeps.
            XtVaSetValues(w, XmNcolumns, 8, XmNmaxLength, 8, nullptr);
            XtAddCallback(w, XmNmodifyVerifyCallback, checkKbdInputCB, const_cast<char *>("1"));
            XtAddEventHandler(w, ButtonReleaseMask, False, countFieldWheel, nullptr);
            setField(w, registered < 2 * kMultiImageRows ? "1" : "0");
        }
        ++registered;
        break;
    case 3:
        installHandlers();
        drawList();
        break;
    case 6:
        // The entry's place in its menu.
        if (w && XtParent(w)) {
            WidgetList children = nullptr;
            Cardinal count = 0;
            // The child list belongs to the parent widget and must not be freed. The index counts
            // all children, so adding any widget ahead of the entries shifts the stored value.
            XtVaGetValues(XtParent(w), XmNchildren, &children, XmNnumChildren, &count, nullptr);
            for (Cardinal i = 0; i < count; ++i)
                if (children[i] == w) conversionSettings.weaveSizeMenu = int(i);
        }
        // The conversion controls follow the size mode (one of them shows
        // only for mode 3).
        setWeavesSelectionCB(nullptr, nullptr, nullptr);
        break;
    case 11:
        multiImageCommand(11);
        // Runs after the command so that it follows the dateFolder value the command leaves
        // behind.
        setSensitiveFolder();
        break;
    case 12:
        folderField = w;
        multiImageCommand(12);
        // Copied after command 12, so the new field shows the folder text as that command left it.
        setField(folderField, multiImageRun.folderText);
        break;
    case 19: {
        const int r = multiImageIndex;
        if (r >= 0 && r < kMultiImageRows && nameFields[r]) XmProcessTraversal(nameFields[r], XmTRAVERSE_CURRENT);
        break;
    }
    default: multiImageCommand(n); break;
    }
}
