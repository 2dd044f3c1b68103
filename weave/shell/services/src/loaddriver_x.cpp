// The X side of the load driver: the error dialog (slot 45) and the time-outs
// between bands; the widgets' texts and icons of the colour-selection box.
#include "shell/loaddriver.h"

#include "iconio/qiconio.h"
#include "motifc/colorselbox.h"
#include "motifc/xhelpers.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/slots.h"

#include <Xm/Protocols.h>
#include <Xm/Scale.h>
#include <cstdio>
#include <cstring>

namespace {

void showLoadError(const char *text) { showMessageBox(slot(kSlotErrorDialog), text); }

// The time-out of the next band while a load waits between two bands.
XtIntervalId pendingBand = 0;

void bandTimeout(XtPointer, XtIntervalId *) {
    pendingBand = 0;
    deliverNextBand();
}

void scheduleBand(int delayMs) {
    if (!topLevel) {
        deliverNextBand();
        return;
    }
    pendingBand = XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), (unsigned long)(delayMs < 1 ? 1 : delayMs),
                                  bandTimeout, nullptr);
}

void dropScheduledBand() {
    if (pendingBand) XtRemoveTimeOut(pendingBand);
    pendingBand = 0;
}

int bandDelay() {
    int d = measureXSyncDelay();
    return d < 1 ? 1 : d > 50 ? 50 : d;
}

// A load in bands shows its progress in the progress dialog, unless a print
// job holds the dialog; the dialog is drawn at once, the program being busy.
bool progressOwned = false;

// The dialog's Cancel button (a print job's too).
Widget cancelButton(Widget dialog) { return XtNameToWidget(dialog, "*printProgressCancel"); }

// Cancel while a load shows its progress stops the load (a print job's
// Cancel, also called, finds no job running).
void cancelLoadCB(Widget, XtPointer, XtPointer) {
    if (progressOwned) cancelLoad();
}

// Whether an event is meant for a widget of the dialog's shell.
Bool eventForShell(Display *display, XEvent *event, XPointer shell) {
    for (Widget w = XtWindowToWidget(display, event->xany.window); w; w = XtParent(w))
        if (w == reinterpret_cast<Widget>(shell)) return True;
    return False;
}

// The input that reached the dialog since the last band (a press on Cancel)
// is handled now, while the load waits between two bands; every other
// window's input waits for the load's end.
void handleDialogInput(Widget dialog) {
    Widget shell = XtParent(dialog);
    if (!shell || !XtIsRealized(shell)) return;
    Display *display = XtDisplay(shell);
    XEvent event;
    while (XCheckIfEvent(display, &event, eventForShell, reinterpret_cast<XPointer>(shell))) XtDispatchEvent(&event);
}

// Choice: a progress display for loads delivered in bands (none is
// described for the driver), asked for so that long loads can be watched
// and stopped; see deliverNextBand.
void showLoadProgress(int percent, int width, int height, const char *path) {
    Widget dialog = slot(kSlotProgressDialog), scale = slot(kSlotProgressScale);
    if (!dialog || !scale) return;
    if (percent < 0) {
        if (progressOwned) {
            manageWidget(dialog, 0);
            // A print job's progress has its Cancel.
            if (Widget cancel = cancelButton(dialog)) manageWidget(cancel, 1);
        }
        progressOwned = false;
        return;
    }
    if (!progressOwned) {
        if (XtIsManaged(dialog)) return;  // a print job shows its own progress
        progressOwned = true;
        // Cancel only where the load can stop and give back what it changed;
        // closing the dialog's window asks the same.
        if (Widget cancel = cancelButton(dialog)) {
            static bool added = false;
            if (!added) {
                XtAddCallback(cancel, XmNactivateCallback, cancelLoadCB, nullptr);
                const Atom close = XmInternAtom(XtDisplay(dialog), const_cast<char *>("WM_DELETE_WINDOW"), False);
                XmAddWMProtocolCallback(XtParent(dialog), close, cancelLoadCB, nullptr);
            }
            added = true;
            manageWidget(cancel, loadCancellable());
        }
        setDialogTitle(dialog, message(11));
        char info[128];
        std::snprintf(info, sizeof info, "%s\n%d x %d", message(755), width, height);
        setLabelText(slot(kSlotProgressInfo), info);
        const char *slash = path ? std::strrchr(path, '/') : nullptr;
        setLabelText(slot(kSlotProgressLabel), slash ? slash + 1 : path ? path : "");
        XmScaleSetValue(scale, 0);
        manageWidget(dialog, 1);
    }
    XmScaleSetValue(scale, percent < 0 ? 0 : percent > 100 ? 100 : percent);
    XmUpdateDisplay(dialog);
    if (loadCancellable()) handleDialogInput(dialog);
}

void dropperIcon(Widget button, const char *icon) { setButtonIcon(button, icon, 0, 0); }

}  // namespace

void finishPendingBandLoad() {
    // Removing the time-out alone would leave the load busy for ever and its
    // image half read: the remaining bands follow at once instead.
    while (pendingBand) {
        XtRemoveTimeOut(pendingBand);
        pendingBand = 0;
        deliverNextBand();
    }
}

void installLoadDriverXHooks() {
    setLoadDriverHooks(
        {showLoadError, scheduleBand, bandDelay, imageBrowserNowLoading, showLoadProgress, dropScheduledBand});
    setColorSelectionTextHook(message);
    setColorSelectionIconHook(dropperIcon);
}

namespace {
// The program links this file whole: the hooks are in place before main.
const bool installed = (installLoadDriverXHooks(), true);
}  // namespace
