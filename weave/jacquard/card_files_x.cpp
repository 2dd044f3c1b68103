// The X side of the card files: "Write card" of the Loom menu and the loom
// output dialog.
#include "jacquard/card_files_x.h"

#include <Xm/Xm.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <string>

#include "fabric/load_dispatch.h"
#include "jacquard/card_files_multi.h"
#include "jacquard/card_writer.h"
#include "jacquard/loom_layout.h"
#include "motifc/xhelpers.h"
#include "shell/spinentries.h"
#include "motifc/layer.h"
#include "shell/module_calls.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"

// A card written into a temporary file for sending; removed at exit while
// the flag is set.
TemporaryCardFile temporaryCardFile = {{0}, 0};

// Writes the card under the name in the dialog's field. A zero result from writeCardCB opens the
// error dialog with the refusal text. Any other result shows the writer's report, but only when
// the information dialog exists.
void writeCardWcCB(Widget w, XtPointer client, XtPointer call) {
    // The card name is what the dialog's field holds now.
    if (Widget field = slot(kSlotCardName)) {
        // Motif hands back an allocated copy, so it is taken over into loomCardName before XtFree
        // releases it.
        char *text = XmTextFieldGetString(field);
        loomCardName = text ? text : "";
        XtFree(text);
    }
    if (!writeCardCB(w, client, call))
        showMessageBox(slot(kSlotErrorDialog), cardWriterRefusal());
    else if (Widget info = slot(kSlotInformationDialog))
        showMessageBox(info, cardWriterReport());
}

// ---- cards from several fabrics (the multi-file window) ----

// The loom list of the send window (loom_send_x.cpp).
void fillSendLoomList(int formatNumber);

namespace {

// The index is the row number. Command 0 of multiFileSaveCB fills the entries in the order it is
// called, and an entry stays null until its field is registered, so the readers below test for
// null.
Widget multiNameFields[kMultiFileRows] = {};
int multiNameFieldCount = 0;
// Command 3 runs again on later redraws; this flag keeps the press handler from being added a
// second time.
bool multiPressAttached = false;
GC multiGC = nullptr;

Widget multiArea() { return slot(kSlotMultiFileList); }

std::string multiRowName(int row) {
    Widget f = row >= 0 && row < kMultiFileRows ? multiNameFields[row] : nullptr;
    if (!f) return {};
    char *text = XmTextFieldGetString(f);
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

void multiSetRowName(int row, const char *text) {
    if (row >= 0 && row < kMultiFileRows && multiNameFields[row]) XmTextFieldSetString(multiNameFields[row], const_cast<char *>(text));
}

// Repaints the whole list from cardListPaths, the row states and the cursor. It does nothing until
// the area is realized, since there is no X window to draw on before that.
void multiRedraw() {
    Widget area = multiArea();
    if (!area || !XtIsRealized(area)) return;
    Display *dpy = XtDisplay(area);
    const Window win = XtWindow(area);
    XEvent pending;
    // The whole window is painted below, so the expose events still queued for it are dropped here
    // instead of causing one repaint after another.
    while (XCheckWindowEvent(dpy, win, ExposureMask, &pending)) {
    }
    if (!multiGC) multiGC = XCreateGC(dpy, win, 0, nullptr);
    Dimension w = 0, h = 0;
    XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
    XClearWindow(dpy, win);
    XFontStruct *font = XQueryFont(dpy, XGContextFromGC(multiGC));
    const int ascent = font ? font->ascent : 10, descent = font ? font->descent : 3;
    // Frees only the description that XQueryFont allocated; the GC goes on using its font.
    if (font) XFreeFontInfo(nullptr, font, 1);
    XSetForeground(dpy, multiGC, BlackPixelOfScreen(XtScreen(area)));
    for (int r = 0; r < kMultiFileRows; ++r) {
        // Multiplying before dividing makes the rows tile the height without gaps: at 410 pixels
        // row 0 covers 0 to 20 and row 1 covers 20 to 41, so each row starts where the one before
        // it ends.
        const int y0 = r * int(h) / kMultiFileRows, y1 = (r + 1) * int(h) / kMultiFileRows;
        if (!cardListPaths[r].empty()) {
            std::string text = multiFileRowText(r);
            const uint8_t state = multiFileList.state[r];
            if (state == kMultiWriting) text += " ...";
            if (state == kMultiWritten) text += std::string(" ...") + message(54);
            if (state == kMultiFailed) text += std::string(" ...") + message(432);
            XDrawString(dpy, win, multiGC, 2, (y0 + y1) / 2 + (ascent - descent) / 2, text.c_str(), int(text.size()));
        }
        // Two nested rectangles make a frame two pixels thick. The size test keeps w - 3 and the
        // height less 3 from going below zero, which would turn into huge unsigned sizes.
        if (r == cardListIndex && w > 2 && y1 - y0 > 2) {
            XDrawRectangle(dpy, win, multiGC, 0, y0, unsigned(w - 1), unsigned(y1 - y0 - 1));
            XDrawRectangle(dpy, win, multiGC, 1, y0 + 1, unsigned(w - 3), unsigned(y1 - y0 - 3));
        }
    }
    XFlush(dpy);
}

// The busy cursor on the window of the list's grandparent.
void multiBusy(int on) {
    Widget area = multiArea();
    Widget shell = area && XtParent(area) ? XtParent(XtParent(area)) : nullptr;
    setWindowBusyCursor(shell, on);
}

void multiStepTimeout(XtPointer, XtIntervalId *) { multiFileStep(); }

// An Xt time-out fires once, so a run goes on only as long as each step asks for the next one
// through this hook.
void multiSchedule(int ms) {
    if (topLevel) XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), unsigned(ms), multiStepTimeout, nullptr);
}

void multiHide() {
    Widget area = multiArea();
    if (area && XtParent(area)) XtUnmanageChild(XtParent(area));
}

// Destination 4: the collected cards go to the send window as temporary
// files, their paths in its label.
void multiCollected(const std::string &joined) {
    for (int s : {435, 436})
        if (Widget w = slot(s)) XtUnmanageChild(w);
    if (Widget label = slot(102)) {
        // The label keeps its own copy of the string, so this one is freed right after it is set.
        XmString text = XmStringCreateLocalized(const_cast<char *>(joined.c_str()));
        XtVaSetValues(label, XmNlabelString, text, nullptr);
        XmStringFree(text);
    }
    temporaryCardFile.flag = 1;
    fillSendLoomList(loomLayout.cardFormat);
    Widget w = slot(103);
    Widget window = w && XtParent(w) ? XtParent(XtParent(w)) : nullptr;
    if (window) {
        XtManageChild(w ? XtParent(w) : window);
        // Managing the inner widget does not put a shell on the screen; when the window is a shell
        // it must be popped up as well.
        if (XtIsShell(window)) XtPopup(window, XtGrabNone);
    }
}

void multiPress(Widget w, XtPointer, XEvent *event, Boolean *) {
    if (event->type != ButtonPress) return;
    Dimension h = 0;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    multiFilePress(event->xbutton.y, int(h));
}

// Runs before the command is handled, so the list's logic finds its window functions in place.
// Repeating it just stores the same pointers again.
void hookMultiFileUi() {
    multiFileUi.rowName = multiRowName;
    multiFileUi.setRowName = multiSetRowName;
    multiFileUi.redraw = multiRedraw;
    multiFileUi.busy = multiBusy;
    multiFileUi.schedule = multiSchedule;
    multiFileUi.bell = [] { beep(); };
    multiFileUi.hideWindow = multiHide;
    multiFileUi.collected = multiCollected;
}

}  // namespace

// The client data is the command number as text, and null counts as 0. With a main window, command
// 0 registers `w` as the name field of the next row, so the fields must arrive in row order.
void multiFileSaveCB(Widget w, XtPointer client, XtPointer) {
    // Without the main window (the tools): the list's logic alone.
    if (!topLevel) {
        multiFileCommand(client ? std::atoi(static_cast<const char *>(client)) : 0);
        return;
    }
    hookMultiFileUi();
    switch (client ? std::atoi(static_cast<const char *>(client)) : 0) {
    case 0:
        // Fields beyond the twentieth are ignored. The path and the path last named are emptied
        // together, so a new row does not look like one whose file has changed.
        if (multiNameFieldCount < kMultiFileRows) {
            multiNameFields[multiNameFieldCount] = w;
            cardListPaths[multiNameFieldCount].clear();
            multiFileList.namedPath[multiNameFieldCount].clear();
            ++multiNameFieldCount;
        }
        break;
    case 1: multiFileClear(); break;
    case 2:
        if (w) XtAddEventHandler(w, KeyPressMask | KeyReleaseMask, False, handleShortcutKey, nullptr);
        break;
    case 3:
        // The list area may not exist yet at the first call; the flag stays false then, and a
        // later command 3 attaches the handler.
        if (!multiPressAttached && multiArea()) {
            XtAddEventHandler(multiArea(), ButtonPressMask, False, multiPress, nullptr);
            multiPressAttached = true;
        }
        // Taking the new paths first resets the states of changed rows, so the redraw shows them
        // waiting.
        multiFileTakeNewPaths();
        multiRedraw();
        break;
    case 4: multiFileStart(); break;
    case 5: multiFileStop(); break;
    case 6: multiFileClearRow(); break;
    default: break;
    }
}
