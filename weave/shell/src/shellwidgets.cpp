// The shell's Wc callbacks and window helpers: widget slots, the exit
// question, windows by number, message dialogs, the key filter, numeric
// fields' Return and Tab, window sizes and zoom buttons (the shared Motif
// layer has the rest).
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupwidgets.h"
#include "shell/setupkeys.h"
#include "shell/setupfile.h"
#include "shell/unitfields.h"
#include "shell/module_calls.h"
#include "weave_editor/weave_view.h"
#include "jacquard/design_image.h"
#include "shell/shell_names.h"

#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int windowMapped[kWindowCount];

namespace {
int clientNumber(XtPointer client, int dflt = 0) {
    const char *s = static_cast<const char *>(client);
    if (!s || !*s) return dflt;
    return atoi(s);
}
XtAppContext appOf(Widget w) { return XtWidgetToApplicationContext(w); }

void raiseShellTimeout(XtPointer client, XtIntervalId *) { raiseShellOfWidget(static_cast<Widget>(client)); }
}  // namespace

void runCallback(const char *name, Widget w, const char *client) {
    XtPointer closure = nullptr;
    if (XtCallbackProc p = WcFindCallback(name, &closure))
        p(w, client ? const_cast<char *>(client) : closure, nullptr);
}

// ---- slots -------------------------------------------------------------
void getWidgetIDCB(Widget w, XtPointer client, XtPointer) {
    int n = clientNumber(client, -1);
    if (n < 0 || n >= kSlotCount) {
        printf("widget initialisation out of range %d\n", n);
        return;
    }
    if (widgetSlots[n]) {
        printf("double widget initialisation %d\n", n);
        return;
    }
    widgetSlots[n] = w;
}

// ---- the window manager's close ------------------------------------------
int saveAgain(int type);

namespace {
// Asked for (a restart opens the last fabric), beyond a close that only says
// "Closing time." and ends: the fabric open at the close is the one the next
// start opens, so its path goes into the setup file (the whole setup is
// written when there is none yet). A fabric never saved (the placeholder) leaves the file alone. What
// the error dialog says when the file cannot be written (a full disk, a home
// that takes no new file), else "": the old file stays as it was.
std::string rememberLastFabric() {
    const char *path = setupPath(SK_PATH_FABRIC);
    struct stat st;
    // The super-user's setup is never written (its save says so).
    if (setupWriteLinks.effectiveUid() == 0 || !path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    const char *home = getenv("HOME");
    if (!home || !*home) return "";
    errno = 0;
    const SetupSaveResult r = rememberFabricPath(home, path);
    return setupWriteFailureText(r, home, errno);
}

// Set once the close has said that the setup file could not be written: the
// program ends when that box goes (or at the next close).
bool closingAfterSetupFailure = false;

void leaveProgram() {
    printf("%s: Closing time.\n", softwareName);
    exitProgram();
}

void leaveAfterSetupFailureCB(Widget, XtPointer, XtPointer) { leaveProgram(); }
}  // namespace
void deleteWindowCB(Widget, XtPointer client, XtPointer) {
    if (closingAfterSetupFailure) leaveProgram();
    int what = clientNumber(client, -1);
    if (what == 0 && fabricHasUnsavedWork()) {
        Widget dlg = slot(kSlotWarningDialog);
        if (!dlg) {
            what = 1;
        } else {
            setXmStringResource(dlg, XmNokLabelString, message(656));
            setXmStringResource(dlg, XmNcancelLabelString, message(657));
            setXmStringResource(dlg, XmNhelpLabelString, message(8));
            XtRemoveAllCallbacks(dlg, XmNokCallback);
            XtRemoveAllCallbacks(dlg, XmNcancelCallback);
            XtRemoveAllCallbacks(dlg, XmNhelpCallback);
            XtAddCallback(dlg, XmNokCallback, deleteWindowCB, const_cast<char *>("2"));
            XtAddCallback(dlg, XmNcancelCallback, deleteWindowCB, const_cast<char *>("1"));
            XtAddCallback(dlg, XmNhelpCallback, deleteWindowCB, const_cast<char *>("3"));
            showMessageBox(dlg, message(655));
            return;
        }
    }
    if (what == 3) {
        if (Widget dlg = slot(kSlotWarningDialog)) XtUnmanageChild(dlg);
        return;
    }
    // A save that failed keeps the program open (its error is shown), so
    // that the changes are not lost.
    if (what == 2 && !saveAgain(0)) return;
    // A setup file that cannot be written at the close is said in the window
    // before the program ends (the next start will not open this fabric);
    // the program ends when the box goes.
    const std::string failed = rememberLastFabric();
    Widget error = failed.empty() ? nullptr : slot(kSlotErrorDialog);
    Widget shell = error ? XtParent(error) : nullptr;
    if (shell && XtIsShell(shell)) {
        closingAfterSetupFailure = true;
        XtAddCallback(shell, XmNpopdownCallback, leaveAfterSetupFailureCB, nullptr);
        showMessageBox(error, failed.c_str());
        return;
    }
    leaveProgram();
}

// ---- windows by number -----------------------------------------------------
// Window 3 is slot 195, a warp-length row of the fabric panel; the panel sits
// in the weave editor's window, so window 3 brings up the editor, whose map
// flag is window 3's.
Widget windowBySlotNumber(int number) {
    if (number < 0 || number >= kWindowCount) return nullptr;
    switch (number) {
    case 17: return getFabricBrowserGridShell();
    case 23: return yarnLibraryGrid();
    case 57: return getImageBrowserShell();
    case 79: return getImageBrowserGridShell();
    default: return slot(kWindowSlots[number]);
    }
}

void hideAllWindows() {
    for (int n = 0; n < 80; ++n)
        if (Widget w = windowBySlotNumber(n)) hideShellOfWidget(w);
}

void raiseShellCB(Widget w, XtPointer client, XtPointer) {
    Widget target = windowBySlotNumber(clientNumber(client, -1));
    if (!target) target = w;
    if (!target) return;  // no window to raise (the tools have none)
    // The jacquard window draws a large design when it comes up: the busy
    // cursor until it has drawn.
    const int n = clientNumber(client, -1);
    if (n == 9 && !windowMapped[9] && !designImage.pixels.empty()) setBusyCursorUntilIdle(appOf(target));
    XtAppAddTimeOut(appOf(target), 10, raiseShellTimeout, target);
}

void mapCB(Widget, XtPointer client, XtPointer) {
    int n = clientNumber(client, -1);
    if (n >= 0 && n < kWindowCount) windowMapped[n] = 1;
}

void unmapCB(Widget, XtPointer client, XtPointer) {
    int n = clientNumber(client, -1);
    if (n >= 0 && n < kWindowCount) windowMapped[n] = 0;
}

// ---- message dialogs -----------------------------------------------------
void setDialogButtonTexts(Widget dialog) {
    if (!dialog) return;
    setXmStringResource(dialog, XmNokLabelString, message(54));
    setXmStringResource(dialog, XmNcancelLabelString, message(8));
    setXmStringResource(dialog, XmNhelpLabelString, message(4));
}

void setFileDialogTexts() {
    if (Widget fsb = slot(kSlotFileSelection)) {
        setXmStringResource(fsb, XmNapplyLabelString, message(131));
        setXmStringResource(fsb, XmNdirListLabelString, message(134));
        setXmStringResource(fsb, XmNfileListLabelString, message(7));
        setXmStringResource(fsb, XmNfilterLabelString, message(461));
        setXmStringResource(fsb, XmNnoMatchString, message(132));
        setXmStringResource(fsb, XmNselectionLabelString, message(135));
        setDialogButtonTexts(fsb);
    }
    for (int s = kSlotHelpDialog; s <= kSlotWorkingDialog; ++s) setDialogButtonTexts(slot(s));
}

// ---- text fields -----------------------------------------------------------
// Return and Tab in the fields whose mode acts on them (the shared key filter
// asks).
bool quilloFieldKeyAction(Widget w, int mode, bool enter) {
    if (!enter) {
        bool acts = mode == 0 || mode == 5 || mode == 11 || mode == 12 || mode == 15 || mode == 20;
        if (acts) XmProcessTraversal(w, XmTRAVERSE_NEXT_TAB_GROUP);
        return acts;
    }
    switch (mode) {
    case 0:
    case 11:
        notePatternHashes(1);
        // The field itself: the warp or weft field becomes the focus side.
        applyPatternCB(w, const_cast<char *>("0"), nullptr);
        notePatternHashes(0);
        return true;
    // The division field itself, whose height the apply adjusts.
    case 15: dividedWarpWeftCB(w, const_cast<char *>("9"), nullptr); return true;
    case 12: return true;
    case 5: consumptionCB(slot(kSlotMainWindow), nullptr, nullptr); return true;
    case 18: applyToWeaveCB(slot(kSlotMainWindow), const_cast<char *>("126"), nullptr); return true;
    case 20: displayPunchInfoCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr); return true;
    default: return false;
    }
}

// ---- focus colours, window sizes, zoom ---------------------------------------
// The stored size of window pair n: a DEF_SIZE_ key of one number holds the
// height, of two the width and the height.
bool quilloDefaultWindowSize(Widget w, int pair, int *width, int *height) {
    if (pair >= 0 && pair < 20) windowSizeWidgets[pair] = w;  // the setup writer reads its size back
    int index = 0;
    for (int k = 0; k < SK_COUNT; ++k) {
        if (strncmp(kSetupKeys[k].key, "DEF_SIZE_", 9) != 0) continue;
        if (index++ != pair) continue;
        bool single = kSetupKeys[k].type == SetupType::I;
        *width = single ? -1 : setupInt(SetupKey(k), 0);
        *height = single ? setupInt(SetupKey(k), 0) : setupInt(SetupKey(k), 1);
        return true;
    }
    return false;
}

void (*loomWeavesZoom)(bool in) = nullptr;

void zoomWidgetInOutCB(Widget w, XtPointer client, XtPointer) {
    if (w == slot(kSlotWeaveZoomIn) || w == slot(kSlotWeaveZoomOut)) {
        int size = setupInt(SK_MESH_PIX) + (w == slot(kSlotWeaveZoomIn) ? 1 : -1);
        if (size < 3 || size > 32) {
            beep();
            return;
        }
        setSetupInt(SK_MESH_PIX, size);
        cellWidth = cellHeight = size;
        // The radio boxes hold one toggle per size from 3 to 32.
        for (int s : {kSlotWeaveZoomRadioMember, kSlotDoubleZoomRadioMember})
            if (Widget member = slot(s)) setRadioBoxChoice(XtParent(member), size - 3);
    }
    // The loom weaves view: its zoom buttons, or '+' ("1") and '-' over it.
    if (loomWeavesZoom && w) {
        if (w == slot(kSlotLoomWeavesZoomIn) || w == slot(kSlotLoomWeavesZoomOut))
            loomWeavesZoom(w == slot(kSlotLoomWeavesZoomIn));
        else if (w == slot(kSlotLoomWeaves))
            loomWeavesZoom(client && static_cast<const char *>(client)[0] == '1');
    }
}

// ---- metallic blink ------------------------------------------------------------
namespace {
int gBlinkCounter = 0, gBlinkPhase = 0;
XtIntervalId gBlinkTimer = 0;
void blinkTick(XtPointer client, XtIntervalId *) {
    gBlinkTimer = 0;
    if (!(gBlinkCounter & 1)) return;
    double factor = 1.0 + ((gBlinkPhase % 20) - 10) / 100.0;
    ++gBlinkPhase;
    metallicBlinkTick(factor);
    if (gBlinkCounter & 1)
        gBlinkTimer = XtAppAddTimeOut(static_cast<XtAppContext>(client),
                                      static_cast<unsigned long>(setupInt(SK_METALLIC_BLINK)), blinkTick, client);
}
}  // namespace

void toggleMetallicBlink() {
    ++gBlinkCounter;
    Widget t = slot(kSlotMetallicBlink);
    if ((gBlinkCounter & 1) && topLevel) {
        if (gBlinkTimer) XtRemoveTimeOut(gBlinkTimer);
        XtAppContext app = XtWidgetToApplicationContext(topLevel);
        gBlinkTimer = XtAppAddTimeOut(app, 10, blinkTick, app);
    }
    if (t) setToggleState(t, gBlinkCounter & 1);
}
