// The Motif layer that both Motif programs share: widget texts by message
// number, the message dialogs, button icons, the error and fatal-signal
// handlers, the user/host/date capture, the busy cursor, the tip window and
// the Wc callbacks of the shared row. Each program hands in its message
// lookup, its dialogs, its settings and its exit through the hooks.
#pragma once
#include <X11/Intrinsic.h>

#include "motifc/userhost.h"

#include <cstddef>
#include <string>

// The message dialogs a program may have (hooks.dialog answers nullptr for
// the ones it has not).
enum MotifDialogKind {
    kMotifErrorDialog,
    kMotifHelpDialog,
    kMotifInformationDialog,
    kMotifQuestionDialog,
    kMotifWarningDialog,
    kMotifWorkingDialog,
    kMotifTextDialog,       // a dialog whose text goes into a text widget
    kMotifTextDialogText,   // that text widget
    kMotifDialogKinds
};

struct MotifLayerHooks {
    // The text of a widget text code; flag 0 the label, 1 the label with
    // "...", 2 the tool tip.
    std::string (*textOfCode)(int code, int flag) = nullptr;
    // Called for every text given by code (a program that re-applies its
    // texts after a change of language records them).
    void (*noteTextCode)(Widget w, int code, int flag) = nullptr;
    // Message text n of the program's table; nullptr when n has none.
    const char *(*message)(int n) = nullptr;
    Widget (*dialog)(MotifDialogKind kind) = nullptr;
    // The path of the named PNG icon.
    std::string (*iconPath)(const char *name) = nullptr;
    // The button-icon switch; without the hook icons are on.
    bool (*buttonIconsEnabled)() = nullptr;
    // The dialogs' own symbols; without the hook they are put on.
    bool (*dialogIconsEnabled)() = nullptr;
    // Seconds after which the information dialog closes itself; 30 or more
    // (or no hook): it stays.
    int (*closeInfoSeconds)() = nullptr;
    // The key filter (checkKbdInputCB): Return (enter true) or Tab typed
    // into a field of the given mode; true when the program acted on it and
    // the key is not to be inserted.
    bool (*fieldKeyAction)(Widget w, int mode, bool enter) = nullptr;
    // Pattern fields take a decimal point when lengths are typed.
    bool (*patternUnitIsLength)() = nullptr;
    // The division fields (mode 15) hold the divided side's colours: true
    // while the weft is divided.
    bool (*divisionSideIsWeft)() = nullptr;
    // A field of mode 19 was edited.
    void (*fieldEdited)() = nullptr;
    // The focus colours: fields whose value does not fit show a warning
    // colour; called after each change of focus colour.
    bool (*fieldWarns)(Widget w) = nullptr;
    void (*focusChanged)(Widget w) = nullptr;
    // setDefaultWindowSizeCB: the stored size of window pair n (-1: keep).
    bool (*defaultWindowSize)(Widget w, int pair, int *width, int *height) = nullptr;
    // The busy cursor goes on this window; busyOver runs when it is taken off.
    Widget (*busyWindow)() = nullptr;
    void (*busyOver)(Widget w) = nullptr;
    // Further windows that take the busy cursor while they are shown (at
    // most `most` widgets written to `out`; the count is returned).
    int (*busyFurtherWindows)(Widget *out, int most) = nullptr;
    // The program's name in the error and fatal-signal lines.
    const char *(*programName)() = nullptr;
    // After an X error or a lost display: the program's exit (no hook: an X
    // error is reported and the program goes on). It should not return; the
    // callers end the program themselves when it does.
    void (*xErrorExit)() = nullptr;
    // Extra work of the fatal-signal path; only async-signal-safe calls.
    void (*fatalSignalCleanup)() = nullptr;
};

void setMotifLayerHooks(const MotifLayerHooks &hooks);
const MotifLayerHooks &motifLayerHooks();

// Widget texts.
void applyTextCode(Widget w, int code, int flag);
// Message text n into the caller's buffer (always terminated, cut to size).
void copyMessageText(char *buffer, size_t size, int n);
std::string copyMessageText(int n);

// The dialog shows the text and is managed; the first call puts the symbols
// on the dialogs; the error and information dialogs lose Help and Cancel and
// the error dialog rings the bell.
void showMessageBox(Widget dialog, const char *text);

// A PNG icon as the button's label pixmap (selectFlag: its select pixmap;
// stringFlag: beside its text); an empty name goes back to the text.
void setButtonIcon(Widget w, const char *iconName, int selectFlag, int stringFlag);
// The top left width x height pixels of the off-screen image (drawn there by
// the caller) as the button's label pixmap beside its text; the pixmap it
// showed the last time goes. False when no pixmap could be made.
bool setButtonPixmapFromOffscreen(Widget w, int width, int height);

// The X error handler and the SIGSEGV, SIGFPE and SIGBUS handlers. A fatal
// signal prints "\n<name>: <what>\n", removes the registered paths and folders
// and the shared-memory segment, runs the program's cleanup and ends with 128 + the
// signal number.
void installErrorHandlers();
int xErrorHandler(Display *dpy, XErrorEvent *ev);
// A temporary file that the fatal-signal path removes (up to 16 paths;
// registering an empty path frees its place).
void registerSignalCleanupPath(int index, const char *path);
// The stop signals (SIGTERM, SIGHUP) taken in the Xt main loop: `stopped`
// runs there with the signal's number (and ends the program through its exit
// routine). A program held away from its loop for 10 s ends as before.
void takeStopSignals(XtAppContext app, void (*stopped)(int sig));
// The note of a session that a stop signal ended with unsaved work: written
// at the stop (0600, replacing an older one), and at the next start read and
// removed (empty when there is none).
void writeStopNote(const std::string &path, const std::string &text);
std::string takeStopNote(const std::string &path);
// The note's text: "The last session of PROGRAM was ended by signal N (NAME)
// with unsaved changes to "FILE"; they were lost, and the file is as it was
// last saved."
std::string stopNoteText(const char *program, int sig, const std::string &file);

// The shared-memory segment the fatal-signal path removes (-1: none).
void registerSignalCleanupSegment(int shmId);
// A private folder that the fatal-signal path removes with everything in it
// (up to 4 folders; registering an empty path frees its place).
void registerSignalCleanupFolder(int index, const char *path);

// The watch cursor on the program's busy window and the further shown
// windows (0 takes it off).
void setBusyCursor(int on);
// The watch cursor until the program has handled every pending event (the
// exposures of a window just raised included), then the normal cursor.
void setBusyCursorUntilIdle(XtAppContext app);
// The watch cursor on the window of w (0 takes it off); nothing for a
// widget that is not realized.
void setWindowBusyCursor(Widget w, int on);

// The tip window: an override shell with a label, made once.
extern Widget tipShell;
extern Widget tipLabel;
void createTipWindow(Widget topLevel);
// The same with the label's background and the shell's border colour given.
void createTipWindow(Widget topLevel, Pixel background, Pixel border);

// The Wc callbacks of the shared row.
void transpIconCB(Widget w, XtPointer client, XtPointer call);
void transpIconSelectCB(Widget w, XtPointer client, XtPointer call);
void transpIconStringCB(Widget w, XtPointer client, XtPointer call);
void setFocusColorCB(Widget w, XtPointer client, XtPointer call);
// The text fields of a widget tree (its popup shells too) show their
// insertion cursor only while they have their window's focus.
void hideIdleCursors(Widget w);
void setDefaultWindowSizeCB(Widget w, XtPointer client, XtPointer call);
void setAnyTextCB(Widget w, XtPointer client, XtPointer call);
void showHelpCB(Widget w, XtPointer client, XtPointer call);
void setTooltipCB(Widget w, XtPointer client, XtPointer call);
void setTextCB(Widget w, XtPointer client, XtPointer call);
void setTextDotsCB(Widget w, XtPointer client, XtPointer call);
void checkKbdInputCB(Widget w, XtPointer client, XtPointer call);
void mouseWheelIntFieldCB(Widget w, XtPointer client, XtPointer call);
void setTextLengthCB(Widget w, XtPointer client, XtPointer call);
