// The Motif layer both programs share (see motifc/layer.h).
#include "motifc/layer.h"

#include "motifc/shmimage.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/CompositeP.h>
#include <X11/cursorfont.h>

#include <atomic>
#include <cctype>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
// Motif's own tool-tip record (exported by the library, declared in no public header).
void XmSetToolTipString(Widget w, XmString s);
}

Widget tipShell = nullptr;
Widget tipLabel = nullptr;

namespace {

MotifLayerHooks gHooksLayer;

int clientNumber(XtPointer client, int dflt)
{
    const char *s = static_cast<const char *>(client);
    return s && *s ? atoi(s) : dflt;
}

Widget dialogOf(MotifDialogKind kind) { return gHooksLayer.dialog ? gHooksLayer.dialog(kind) : nullptr; }

const char *messageOf(int n)
{
    const char *m = gHooksLayer.message ? gHooksLayer.message(n) : nullptr;
    return m;
}

std::string iconPathOf(const char *name)
{
    if (gHooksLayer.iconPath) return gHooksLayer.iconPath(name);
    return std::string("../common/icons/") + name + ".png";
}

// ---- information dialog that closes itself --------------------------------
XtIntervalId gInfoTimer = 0;
void closeInfoTimeout(XtPointer client, XtIntervalId *)
{
    gInfoTimer = 0;
    XtUnmanageChild(static_cast<Widget>(client));
}

// ---- fatal signals: only async-signal-safe work ----------------------------
pid_t gMainPid = 0;
char gSignalText[3][160];
constexpr int kCleanupPaths = 16;
char gCleanupPaths[kCleanupPaths][4096];
volatile int gCleanupSegment = -1;
constexpr int kCleanupFolders = 4;
char gCleanupFolders[kCleanupFolders][4096];

// Empties the folder open as fd (entries below `depth` more levels of
// folders too) with plain system calls only: no allocation, no stdio.
void emptyFolderAt(int fd, int depth)
{
    alignas(8) char buffer[2048];
    // Removing entries while reading may hide others from the same read:
    // read again from the start until a pass removes nothing.
    for (int pass = 0; pass < 64; pass++) {
        if (lseek(fd, 0, SEEK_SET) != 0) return;
        int removed = 0;
        for (;;) {
            long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                auto *e = reinterpret_cast<struct dirent64 *>(buffer + at);
                at += e->d_reclen;
                const char *name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (unlinkat(fd, name, 0) == 0) {
                    removed++;
                    continue;
                }
                if (depth <= 0) continue;
                int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) continue;
                emptyFolderAt(sub, depth - 1);
                close(sub);
                if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed++;
            }
        }
        if (removed == 0) return;
    }
}

void removeFolderOnSignal(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    emptyFolderAt(fd, 3);
    close(fd);
    rmdir(path);
}

// Mend: the fatal-signal path does exitProgram's cleanup itself (the line,
// the shared segment, the temporary card file and folders) with
// async-signal-safe calls only, then _exit(128 + sig). Calling exitProgram
// from the handler runs printf, Xlib and exit handlers in a process whose
// heap may be corrupt (a second crash or a hang), and its status 0 would
// report the crash as a clean end.
void onFatalSignal(int sig)
{
    const char *text = sig == SIGSEGV ? gSignalText[0] : sig == SIGFPE ? gSignalText[1] : gSignalText[2];
    ssize_t r = write(STDOUT_FILENO, text, strlen(text));
    (void)r;
    if (getpid() == gMainPid) {
        if (gCleanupSegment >= 0) shmctl(gCleanupSegment, IPC_RMID, nullptr);
        for (auto &p : gCleanupPaths)
            if (p[0]) unlink(p);
        for (auto &f : gCleanupFolders)
            if (f[0]) removeFolderOnSignal(f);
        if (gHooksLayer.fatalSignalCleanup) gHooksLayer.fatalSignalCleanup();
    }
    _exit(128 + sig);
}

int xIoErrorHandler(Display *)
{
    if (gHooksLayer.xErrorExit) gHooksLayer.xErrorExit();
    _exit(1);
}

// ---- focus colours ---------------------------------------------------------
Pixel gFocusColour = 0, gNormalColour = 0, gFocusWarningColour = 0, gNormalWarningColour = 0;
bool gFocusColoursSet = false;

void wheelFieldEH(Widget w, XtPointer client, XEvent *ev, Boolean *)
{
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b != 4 && b != 5) return;
    int v = getIntField(w, -65533, 65533);
    setIntField(w, b == 4 ? v + 1 : v - 1, -65533, 65533);
    if (clientNumber(client, 0) != 0) {
        XmAnyCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        cbs.event = ev;
        XtCallCallbacks(w, XmNactivateCallback, &cbs);
    }
}

}  // namespace

void setMotifLayerHooks(const MotifLayerHooks &hooks) { gHooksLayer = hooks; }
const MotifLayerHooks &motifLayerHooks() { return gHooksLayer; }

// ---- widget texts ----------------------------------------------------------
void applyTextCode(Widget w, int code, int flag)
{
    if (!w || code < 0) return;
    std::string text;
    if (gHooksLayer.textOfCode) {
        text = gHooksLayer.textOfCode(code, flag);
    } else {
        const char *m = messageOf(code);
        text = m ? m : "";
        if (flag == 1) text += "...";
    }
    if (gHooksLayer.noteTextCode) gHooksLayer.noteTextCode(w, code, flag);
    if (flag == 2) {
        // Straight into the tool-tip record, which keeps its own copy: setting
        // the resource a second time makes this Motif free an uninitialised
        // pointer.
        XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
        XmSetToolTipString(w, s);
        XmStringFree(s);
        return;
    }
    if (XmIsLabel(w) || XmIsLabelGadget(w) || XmIsRowColumn(w)) setLabelText(w, text.c_str());
    if (XtIsWidget(w) && XmIsBulletinBoard(w))
        setDialogTitle(w, text.c_str());
    else if (XtIsWidget(w) && XmIsScale(w))
        setTitleString(w, text.c_str());
}

void copyMessageText(char *buffer, size_t size, int n)
{
    if (!buffer || size == 0) return;
    const char *m = messageOf(n);
    snprintf(buffer, size, "%s", m ? m : "");
}

std::string copyMessageText(int n)
{
    const char *m = messageOf(n);
    return m ? m : "";
}

void setTextCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 0); }
void setTextDotsCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 1); }
void setTooltipCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 2); }

// "resource-name message-number": that resource of the widget becomes the text.
void setAnyTextCB(Widget w, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    if (!c) return;
    char resourceLine[1001];
    int n;
    if (sscanf(c, "%1000s%6d", resourceLine, &n) != 2) return;
    const char *m = messageOf(n);
    if (!m) return;
    std::string full = std::string(resourceLine) + m;
    if (full.size() >= 10000) return;
    WcSetValue(w, full.c_str());
}

void showHelpCB(Widget, XtPointer client, XtPointer)
{
    const char *m = messageOf(clientNumber(client, -1));
    Widget help = dialogOf(kMotifHelpDialog);
    if (!m || !help) return;
    setXmStringResource(help, XmNmessageString, m);
    raiseShellOfWidget(help);
}

// ---- message dialogs -------------------------------------------------------
void showMessageBox(Widget dialog, const char *text)
{
    if (!dialog) return;
    static bool iconsSet = false;
    if (!iconsSet && (!gHooksLayer.dialogIconsEnabled || gHooksLayer.dialogIconsEnabled())) {
        iconsSet = true;
        const struct {
            MotifDialogKind kind;
            const char *icon;
        } icons[] = {{kMotifErrorDialog, "dialog-error-32"},       {kMotifHelpDialog, "help-32"},
                     {kMotifInformationDialog, "dialog-information-32"}, {kMotifQuestionDialog, "dialog-question-32"},
                     {kMotifWarningDialog, "dialog-warning-32"},   {kMotifWorkingDialog, "hourglass"}};
        for (const auto &i : icons)
            if (Widget d = dialogOf(i.kind)) setWidgetIconPixmap(d, iconPathOf(i.icon).c_str());
    }
    Widget error = dialogOf(kMotifErrorDialog), info = dialogOf(kMotifInformationDialog);
    if (dialog == error || dialog == info) {
        if (Widget h = XtNameToWidget(dialog, "*Help")) XtUnmanageChild(h);
        if (Widget c = XtNameToWidget(dialog, "*Cancel")) XtUnmanageChild(c);
        if (dialog == error) beep();
    }
    if (dialog == dialogOf(kMotifTextDialog)) {
        if (Widget t = dialogOf(kMotifTextDialogText)) XmTextSetString(t, const_cast<char *>(text ? text : ""));
    } else {
        setXmStringResource(dialog, XmNmessageString, text ? text : "");
    }
    XtManageChild(dialog);
    Widget shell = dialog;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell && XtIsRealized(shell)) activateWindow(XtDisplay(shell), XtWindow(shell));
    int secs = gHooksLayer.closeInfoSeconds ? gHooksLayer.closeInfoSeconds() : 30;
    if (dialog == info && secs < 30) {
        if (gInfoTimer) XtRemoveTimeOut(gInfoTimer);
        gInfoTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(dialog),
                                     static_cast<unsigned long>(secs > 0 ? secs : 0) * 1000, closeInfoTimeout, dialog);
    }
}

// The information dialog now shown stays until the user closes it: a text
// the user needs afterwards (the path of a file written) does not go by
// itself before it was read.
void keepInformationOpen()
{
    if (gInfoTimer) XtRemoveTimeOut(gInfoTimer);
    gInfoTimer = 0;
}

// ---- button icons ----------------------------------------------------------
void setButtonIcon(Widget w, const char *iconName, int selectFlag, int stringFlag)
{
    if (!w || !iconName) return;
    if (gHooksLayer.buttonIconsEnabled && !gHooksLayer.buttonIconsEnabled()) return;
    if (!*iconName) {
        XtVaSetValues(w, XmNlabelType, XmSTRING, nullptr);
        return;
    }
    const std::string path = iconPathOf(iconName);
    Pixel fg = 0, bg = 0;
    XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    if (access(path.c_str(), R_OK) != 0) {
        printf("%s???\n", path.c_str());
        return;
    }
    Screen *scr = XtScreen(w);
    Pixmap pix = XmGetPixmapByDepth(scr, const_cast<char *>(path.c_str()), fg, bg, displayGlobals.depth);
    if (pix == XmUNSPECIFIED_PIXMAP) {
        printf("%s???\n", path.c_str());
        return;
    }
    Pixmap armed = XmUNSPECIFIED_PIXMAP;
    bool pushButton = XmIsPushButton(w);
    if (pushButton && !selectFlag) {
        Pixel arm = 0;
        XtVaGetValues(w, XmNarmColor, &arm, nullptr);
        if (arm) armed = XmGetPixmapByDepth(scr, const_cast<char *>(path.c_str()), fg, arm, displayGlobals.depth);
    }
    XtVaSetValues(w, XmNlabelType, stringFlag ? XmPIXMAP_AND_STRING : XmPIXMAP,
                  selectFlag ? XmNselectPixmap : XmNlabelPixmap, pix, nullptr);
    if (pushButton && armed != XmUNSPECIFIED_PIXMAP) XtVaSetValues(w, XmNarmPixmap, armed, nullptr);
}

void transpIconCB(Widget w, XtPointer client, XtPointer) { setButtonIcon(w, static_cast<const char *>(client), 0, 0); }
void transpIconSelectCB(Widget w, XtPointer client, XtPointer)
{
    setButtonIcon(w, static_cast<const char *>(client), 1, 0);
}
void transpIconStringCB(Widget w, XtPointer client, XtPointer)
{
    setButtonIcon(w, static_cast<const char *>(client), 0, 1);
}

// ---- error handlers --------------------------------------------------------
int xErrorHandler(Display *dpy, XErrorEvent *ev)
{
    char text[121];
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    const char *name = gHooksLayer.programName ? gHooksLayer.programName() : "";
    printf("%s did X Error: %s\n", text, name);
    printf("Serial number of request: %lu Op Code: %d.%d Error Code: %d\n", ev->serial, ev->request_code,
           ev->minor_code, ev->error_code);
    printf("Resource ID of failed request: %lu on display %s.\n", ev->resourceid, DisplayString(dpy));
    fflush(stdout);  // the report must not wait in a buffer the program may never flush
    if (gHooksLayer.xErrorExit) gHooksLayer.xErrorExit();
    return 1;
}

void installErrorHandlers()
{
    gMainPid = getpid();
    XSetErrorHandler(xErrorHandler);
    if (gHooksLayer.xErrorExit) XSetIOErrorHandler(xIoErrorHandler);
    const char *name = gHooksLayer.programName ? gHooksLayer.programName() : "";
    snprintf(gSignalText[0], sizeof gSignalText[0], "\n%s: Segmentation fault\n", name);
    snprintf(gSignalText[1], sizeof gSignalText[1], "\n%s: Floating point error\n", name);
    snprintf(gSignalText[2], sizeof gSignalText[2], "\n%s: Bus error\n", name);
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGSEGV, &sa, nullptr);
    sigaction(SIGFPE, &sa, nullptr);
    sigaction(SIGBUS, &sa, nullptr);
}

void registerSignalCleanupPath(int index, const char *path)
{
    if (index < 0 || index >= kCleanupPaths) return;
    const char *p = path ? path : "";
    // A path that does not fit is not registered rather than cut to another name.
    if (strlen(p) >= sizeof gCleanupPaths[index]) p = "";
    snprintf(gCleanupPaths[index], sizeof gCleanupPaths[index], "%s", p);
}

void registerSignalCleanupSegment(int shmId) { gCleanupSegment = shmId; }

void registerSignalCleanupFolder(int index, const char *path)
{
    if (index < 0 || index >= kCleanupFolders) return;
    const char *p = path ? path : "";
    if (strlen(p) >= sizeof gCleanupFolders[index]) p = "";
    // Cleared first, so that a signal meanwhile never sees half a name.
    gCleanupFolders[index][0] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    snprintf(gCleanupFolders[index] + 1, sizeof gCleanupFolders[index] - 1, "%s", p[0] ? p + 1 : "");
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gCleanupFolders[index][0] = p[0];
}

// ---- busy cursor -----------------------------------------------------------
void setWindowBusyCursor(Widget w, int on)
{
    if (!w || !XtIsRealized(w)) return;
    Display *dpy = XtDisplay(w);
    static Cursor watch = 0;
    if (!watch) watch = XCreateFontCursor(dpy, XC_watch);
    if (on)
        XDefineCursor(dpy, XtWindow(w), watch);
    else
        XUndefineCursor(dpy, XtWindow(w));
    XFlush(dpy);
}

void setBusyCursor(int on)
{
    Widget further[4] = {};
    const int n = gHooksLayer.busyFurtherWindows ? gHooksLayer.busyFurtherWindows(further, 4) : 0;
    for (int i = 0; i < n && i < 4; ++i) setWindowBusyCursor(further[i], on);
    Widget w = gHooksLayer.busyWindow ? gHooksLayer.busyWindow() : nullptr;
    if (!w || !XtIsRealized(w)) return;
    setWindowBusyCursor(w, on);
    if (!on && gHooksLayer.busyOver) gHooksLayer.busyOver(w);
}

namespace {
bool gBusyUntilIdle = false;

// Every 50 ms: once the server has sent all it had (the exposures of a
// window just raised) and the program has handled it, the normal cursor.
void busyIdleCheck(XtPointer client, XtIntervalId *)
{
    XtAppContext app = static_cast<XtAppContext>(client);
    Widget w = gHooksLayer.busyWindow ? gHooksLayer.busyWindow() : nullptr;
    if (w && XtIsRealized(w)) {
        XSync(XtDisplay(w), False);
        if (XtAppPending(app) & XtIMXEvent) {
            XtAppAddTimeOut(app, 50, busyIdleCheck, client);
            return;
        }
    }
    gBusyUntilIdle = false;
    setBusyCursor(0);
}
}  // namespace

void setBusyCursorUntilIdle(XtAppContext app)
{
    Widget w = gHooksLayer.busyWindow ? gHooksLayer.busyWindow() : nullptr;
    if (!app || !w || !XtIsRealized(w)) return;
    setBusyCursor(1);
    if (gBusyUntilIdle) return;
    gBusyUntilIdle = true;
    XtAppAddTimeOut(app, 50, busyIdleCheck, app);
}

// ---- tip window ------------------------------------------------------------
void createTipWindow(Widget topLevel)
{
    if (tipShell || !topLevel) return;
    Display *dpy = XtDisplay(topLevel);
    Screen *scr = XtScreen(topLevel);
    Colormap cmap = DefaultColormapOfScreen(scr);
    Pixel tipBg = WhitePixelOfScreen(scr);
    XColor c, exact;
    if (XAllocNamedColor(dpy, cmap, "#fff8c8", &c, &exact)) tipBg = c.pixel;
    createTipWindow(topLevel, tipBg, BlackPixelOfScreen(scr));
}

void createTipWindow(Widget topLevel, Pixel background, Pixel border)
{
    if (tipShell || !topLevel) return;
    tipShell = XtVaCreatePopupShell("tipShell", overrideShellWidgetClass, topLevel, XmNborderWidth, 1,
                                    XmNborderColor, border, XmNsaveUnder, True, nullptr);
    tipLabel = XtVaCreateManagedWidget("tipLabel", xmLabelWidgetClass, tipShell, XmNalignment, XmALIGNMENT_BEGINNING,
                                       XmNbackground, background, XmNmarginWidth, 2, nullptr);
}

// ---- text fields -----------------------------------------------------------
void setTextLengthCB(Widget w, XtPointer client, XtPointer)
{
    int n = clientNumber(client, 0);
    if (n <= 0) n = 5;
    XtVaSetValues(w, XmNmaxLength, n, XmNcolumns, static_cast<short>(n + 1), nullptr);
}

void mouseWheelIntFieldCB(Widget w, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    XtAddEventHandler(w, ButtonReleaseMask, False, wheelFieldEH, const_cast<char *>(c && atoi(c) ? "1" : "0"));
}

void setFocusColorCB(Widget w, XtPointer client, XtPointer)
{
    if (!gFocusColoursSet) {
        // Choice: the focus and warning colours are this layer's own (a light
        // yellow focus, reds for a value that does not fit), the normal one
        // the first field's own background; the program sets none of them.
        XColor c, e;
        Colormap cmap = displayGlobals.colormap ? displayGlobals.colormap : DefaultColormapOfScreen(XtScreen(w));
        XtVaGetValues(w, XmNbackground, &gNormalColour, nullptr);
        gFocusColour = XAllocNamedColor(XtDisplay(w), cmap, "#fffbd0", &c, &e) ? c.pixel : gNormalColour;
        gFocusWarningColour = XAllocNamedColor(XtDisplay(w), cmap, "#ffc8c0", &c, &e) ? c.pixel : gFocusColour;
        gNormalWarningColour = XAllocNamedColor(XtDisplay(w), cmap, "#f0a8a0", &c, &e) ? c.pixel : gNormalColour;
        gFocusColoursSet = true;
    }
    bool focus = clientNumber(client, 0) == 1;
    bool warn = gHooksLayer.fieldWarns && gHooksLayer.fieldWarns(w);
    Pixel bg = warn ? (focus ? gFocusWarningColour : gNormalWarningColour) : (focus ? gFocusColour : gNormalColour);
    XtVaSetValues(w, XmNbackground, bg, nullptr);
    // Asked for: the insertion cursor shows in the field that has the focus
    // only (every field of the program, see hideIdleCursors).
    if (XmIsTextField(w) || XmIsText(w)) XtVaSetValues(w, XmNcursorPositionVisible, focus ? True : False, nullptr);
    if (gHooksLayer.focusChanged) gHooksLayer.focusChanged(w);
}

namespace {
void showCursorCB(Widget w, XtPointer client, XtPointer)
{
    XtVaSetValues(w, XmNcursorPositionVisible, client ? True : False, nullptr);
}
}  // namespace

void hideIdleCursors(Widget w)
{
    if (!w || !XtIsWidget(w) || w->core.being_destroyed) return;  // gadgets have no popups
    if (XmIsTextField(w) || XmIsText(w)) {
        XtAddCallback(w, XmNfocusCallback, showCursorCB, reinterpret_cast<XtPointer>(1));
        XtAddCallback(w, XmNlosingFocusCallback, showCursorCB, nullptr);
        if (XmGetFocusWidget(w) != w) XtVaSetValues(w, XmNcursorPositionVisible, False, nullptr);
    }
    // The windows hang below their holders as popup shells.
    for (Cardinal i = 0; i < w->core.num_popups; ++i) hideIdleCursors(w->core.popup_list[i]);
    if (!XtIsComposite(w)) return;
    const CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < c->composite.num_children; ++i) hideIdleCursors(c->composite.children[i]);
}

void setDefaultWindowSizeCB(Widget w, XtPointer client, XtPointer)
{
    int width = -1, height = -1;
    if (!gHooksLayer.defaultWindowSize || !gHooksLayer.defaultWindowSize(w, clientNumber(client, -1), &width, &height)) return;
    if (isValidWindowWidth(width)) XtVaSetValues(w, XmNwidth, static_cast<Dimension>(width), nullptr);
    if (isValidWindowHeight(height)) XtVaSetValues(w, XmNheight, static_cast<Dimension>(height), nullptr);
}

// The key filter of text fields: client data is the field's mode (0 to 21).
void checkKbdInputCB(Widget w, XtPointer client, XtPointer call)
{
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(call);
    if (!cbs || !cbs->text || !cbs->text->ptr || cbs->text->length <= 0) return;
    int mode = clientNumber(client, -1);
    if (mode < 0 || mode > 21) return;
    char *t = cbs->text->ptr;
    int len = cbs->text->length;
    const bool lineEnd = t[0] == '\n' || t[0] == '\r';
    // Keys that act instead of being inserted.
    if (lineEnd || t[0] == '\t') {
        if (gHooksLayer.fieldKeyAction && gHooksLayer.fieldKeyAction(w, mode, t[0] != '\t')) {
            cbs->doit = False;
            XtVaSetValues(w, XmNverifyBell, False, nullptr);
            return;
        }
    }
    const bool lengthUnit = (mode == 0 || mode == 11 || mode == 15 || mode == 12) && gHooksLayer.patternUnitIsLength &&
                            gHooksLayer.patternUnitIsLength();
    bool refuse = false, bell = false;
    for (int i = 0; i < len && !refuse; ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        bool digit = isdigit(c) != 0;
        bool blank = isspace(c) != 0;
        switch (mode) {
        case 0:
        case 11:
        case 15:
        case 12: {
            char up = static_cast<char>(toupper(c));
            char lastLetter = mode == 12 ? 'I' : 'Y';
            // Choice: the division fields (mode 15) show the divided side's
            // colours as the pattern fields do, upper case for the warp and
            // lower case for the weft, rather than always in lower case,
            // which would show warp colour A as "a".
            const bool upper = mode == 0 || (mode == 15 && !(gHooksLayer.divisionSideIsWeft &&
                                                             gHooksLayer.divisionSideIsWeft()));
            if (isalpha(c) && up >= 'A' && up <= lastLetter)
                t[i] = upper ? up : static_cast<char>(tolower(c));
            else if ((c == '\n' || c == '\r') && i > 0)
                t[i] = ' ';
            else if (c == ',')
                t[i] = lengthUnit ? '.' : ' ';
            else if (c == '.' && lengthUnit)
                ;
            else if (!(digit || c == ' ' || c == '[' || c == ']' || c == '(' || c == ')'))
                refuse = bell = true;
            break;
        }
        case 1: refuse = !digit; break;
        case 2: refuse = !(digit || c == '-'); break;
        case 3:
            if (c == ',') t[i] = '.';
            refuse = !(digit || t[i] == '.');
            break;
        case 4:
            if (c == ',') t[i] = '.';
            refuse = !(digit || t[i] == '.' || c == '-');
            break;
        case 5:
            refuse = !(digit || blank || c == '-' || c == '(' || c == ')');
            bell = refuse;
            break;
        case 6: refuse = !(isalpha(c) && toupper(c) >= 'A' && toupper(c) <= 'Y'); break;
        case 7: refuse = !(digit || blank); break;
        case 8:
        case 13: refuse = !(c >= '1' && c <= '9'); break;
        case 9: refuse = c == '/'; break;
        case 10:
            refuse = !isalpha(c);
            if (!refuse) t[i] = static_cast<char>(toupper(c));
            break;
        case 14:
            refuse = !isxdigit(c);
            if (!refuse) t[i] = static_cast<char>(tolower(c));
            break;
        case 16: refuse = !(digit || c == '-' || blank); break;
        case 17: refuse = c == '/' || c == '\\'; break;
        case 18:
            if (c == '\n' || c == '\r') t[i] = ' ';
            refuse = !(digit || isspace(static_cast<unsigned char>(t[i])) || c == ',' || c == '-' || c == '(' ||
                       c == ')');
            break;
        case 19: break;
        case 20:
            refuse = !(digit || c == '-' || blank);
            bell = refuse;
            break;
        case 21: refuse = !(digit || blank || c == ',' || c == '(' || c == ')'); break;
        }
    }
    if (mode == 19) {
        if (gHooksLayer.fieldEdited) gHooksLayer.fieldEdited();
        return;
    }
    if (refuse) {
        XtVaSetValues(w, XmNverifyBell, bell ? True : False, nullptr);
        cbs->doit = False;
        if (lineEnd) return;  // Enter in a field that takes no line: refused without a report
        printf("bad char reason %d len %d\n", mode, len);
        for (int i = 0; i < len; ++i) printf("%d:%d %c\n", i, static_cast<unsigned char>(t[i]), t[i]);
    }
}

bool setButtonPixmapFromOffscreen(Widget w, int width, int height) {
    const XImage *img = offscreenImage.image;
    if (!w || !img || width <= 0 || height <= 0 || width > img->width || height > img->height) return false;
    const Pixmap pix = createPixmapChecked(width, height, displayGlobals.depth);
    if (!pix) return false;
    putSharedImage(pix, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XtVaSetValues(w, XmNlabelType, XmPIXMAP_AND_STRING, XmNlabelPixmap, pix, nullptr);
    static std::map<Widget, Pixmap> shown;
    Pixmap &old = shown[w];
    if (old) XFreePixmap(XtDisplay(w), old);
    old = pix;
    return true;
}

// ---- stop signals ----
// Mend: SIGTERM and SIGHUP ended the program at once, without its exit
// routine (the shared-memory segment and the temporary files stayed) and
// with unsaved work lost without a word. They are taken in the main loop
// now, where the program notes unsaved work for its next start and leaves
// through its exit routine.

namespace {

XtSignalId gStopSignalId = 0;
volatile sig_atomic_t gStopSignal = 0;
void (*gStopped)(int) = nullptr;

// A program that does not come back to its main loop within 10 s (held in
// a long step) still ends, as it did before: the alarm's default action.
void onStopSignal(int sig)
{
    gStopSignal = sig;
    if (gStopSignalId) XtNoticeSignal(gStopSignalId);
    alarm(10);
}

void stopSignalNoticed(XtPointer, XtSignalId *)
{
    const int sig = gStopSignal;
    alarm(0);
    if (gStopped && sig) gStopped(sig);
}

}  // namespace

void takeStopSignals(XtAppContext app, void (*stopped)(int sig))
{
    gStopped = stopped;
    gStopSignalId = XtAppAddSignal(app, stopSignalNoticed, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

std::string stopNoteText(const char *program, int sig, const std::string &file)
{
    return std::string("The last session of ") + (program ? program : "") + " was ended by signal " +
           std::to_string(sig) + " (" + strsignal(sig) + ") with unsaved changes to \"" + file +
           "\"; they were lost, and the file is as it was last saved.";
}

void writeStopNote(const std::string &path, const std::string &text)
{
    const std::string tmp = path + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

std::string takeStopNote(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) text.assign(buf, size_t(n));
    }
    close(fd);
    unlink(path.c_str());
    return text;
}
