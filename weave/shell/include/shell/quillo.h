// The X side of the weaving program's shell: widget slots, start-up state,
// cursors, Xft resources, the tip window, the exit routine and the shell's
// Wc callbacks.
#pragma once
#include "shell/slots.h"

// The shared Motif layer: widget texts, message dialogs, button icons, error
// handlers, the busy cursor, the tip window and the shared Wc callbacks.
#include "motifc/layer.h"

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <X11/Xft/Xft.h>
#include <ctime>
#include <string>
#include <vector>

extern Widget widgetSlots[kSlotCount];
// The widget of a slot (none when empty or out of range).
inline Widget slot(int n) { return n >= 0 && n < kSlotCount ? widgetSlots[n] : nullptr; }

extern std::string startFilePath;
extern bool noSplash;
extern bool serverOption;
extern unsigned char startingUp;
extern Widget topLevel;

extern Cursor busyCursor, crosshairCursor, exchangeCursor, moveCursor, handCursor, arrowCursor;
extern Cursor eyeCursor, dropCursor, handCursor1, handCursor2, handCursor3, handCursor4;

extern XftFont *normalXftFont;
extern XftFont *smallXftFont;
enum { kXftBlack, kXftWhite, kXftBlue, kXftYellow, kXftRed, kXftColourCount };
extern XftColor xftColours[kXftColourCount];

extern XmFontList tipFontList;
// The off-screen image could not be made (at start or when a wider window
// makes it again): message 41 in the error dialog, whose OK ends the program.
void sharedImageFailed();
// Hands quillo's messages, dialogs and settings to the shared Motif layer.
void setQuilloLayerHooks();
bool quilloFieldKeyAction(Widget w, int mode, bool enter);
bool quilloDefaultWindowSize(Widget w, int pair, int *width, int *height);

// The extra resource lines of the start-up (each goes in as "-xrm" LINE),
// for the interface zoom in percent.
std::vector<std::string> startupResources(int zoom);

// The program's entry (main calls it).
int quilloMain(int argc, char **argv);
// Start-up steps 1..31 without the main loop (tests drive the loop themselves).
void quilloStart(int argc, char **argv);
// Called once when the start-up is complete, before the event loop (tests).
extern void (*startupDoneHook)();

[[noreturn]] void exitProgram();
void reportEmptyWidgetSlots();
void registerWcNames(XtAppContext app);
bool setupDisplay(Widget top);
void openXftFonts(const char *fontName);
void setHtmlWidgetFonts();
Widget XmCreateTabBook(Widget parent, String name, ArgList args, Cardinal nargs);


// Message dialogs and windows.
Widget windowBySlotNumber(int number);
void hideAllWindows();
void reapplyAllTexts();
void setDialogButtonTexts(Widget dialog);
void setFileDialogTexts();

// Window icon, busy cursor, image rectangles and wheel scrolling.
XImage *fillXImageRect(XImage *img, int value, int x, int y, int width, int height);
void setWindowIcon(Widget shell, XImage *image);
// The wheel-scrolling hooks of motif_common (motifc/wheel.h) for quillo.
void setQuilloWheelHooks();
extern time_t lastMouseEditTime;  // the weave and image editors note their mouse edits here
void toggleMetallicBlink();

// Runs a registered callback by name on a widget with client data (as code
// does when it runs a Wc callback itself).
void runCallback(const char *name, Widget w, const char *client);

// The shell's Wc callbacks.
void deleteWindowCB(Widget w, XtPointer client, XtPointer call);
void getWidgetIDCB(Widget w, XtPointer client, XtPointer call);
void zoomWidgetInOutCB(Widget w, XtPointer client, XtPointer call);
// Zooms the view that widget w shows (or whose zoom button it is) in or out.
void zoomWidgetInOut(Widget w, int in);
void raiseShellCB(Widget w, XtPointer client, XtPointer call);
void mapCB(Widget w, XtPointer client, XtPointer call);
void unmapCB(Widget w, XtPointer client, XtPointer call);
// Password fields: modifyVerifyCallback (and creation callback) of a text
// field that shows "*" for each character; hiddenFieldText gives its text.
void hiddenTextCB(Widget w, XtPointer client, XtPointer call);
bool hiddenFieldText(Widget w, std::string &out);

extern int windowMapped[kWindowCount];

// The registered names (for checks of the resource file).
struct WcNameRow {
    const char *name;
    XtCallbackProc proc;
};
extern const WcNameRow kQuilloCallbacks[];
extern const int kQuilloCallbackCount;
extern const char *const kQuilloConstructors[];
extern const int kQuilloConstructorCount;
