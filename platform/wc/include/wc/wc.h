// Widget creation from resource files.
//
// A program registers its callbacks, constructors and widget classes by name,
// then WcWidgetCreation builds the widget tree that a resource file describes
// through the X resource manager:
//
//   Quillo.wcChildren:         main
//   *main.wcConstructor:       XmCreateMainWindow
//   *main.wcChildren:          menuBar work
//   *main.wcCallback:          getWidgetIDCB(39)
//   *work.wcClassName:         XmForm
//   *work.wcManaged:           False
//   *work.wcPopups:            someShell
//   *ok.activateCallback:      oddCB(12) raiseShellCB(3)
//
// wcClass names a class pointer ("xmFormWidgetClass"), wcClassName a class
// name ("XmForm"), wcConstructor a creation function ("XmCreateForm").
// wcChildren lists normal children, wcPopups popup shells (never managed);
// wcManaged (default True) decides whether a child is managed; wcCallback is a
// list of creation callbacks, wcAfterChildren one that runs once the widget's
// children and popups exist. Every resource of callback type may be written
// as a list of name(args) entries: the arguments reach the callback as its
// client data (a string; entries without arguments get the closure given at
// registration, usually none). An unknown class, constructor or callback name
// stops the creation with a message naming it.
//
// The initial resource file is named by the resource wclInitResFile (options
// -rf / -ResFile). It is looked for as given, then in ../common, then in
// $XAPPLRESDIR; it may pull in further files with the resource manager's
// #include "file" lines (relative to the including file). Its entries never
// replace resources already given on the command line.
#pragma once
#include <X11/Intrinsic.h>
#include <string>
#include <vector>

typedef Widget (*WcConstructorProc)(Widget parent, String name, ArgList args, Cardinal nargs);

// The application class derived from argv[0]: its file name with the first
// letter in upper case (the first two when the name starts with "x").
// The caller frees the result with XtFree.
char *WcAppClass(int argc, char **argv);

// The eight command-line options of the creation library.
extern XrmOptionDescRec WcOptions[];
extern const Cardinal WcNumOptions;

void WcRegisterCallback(XtAppContext app, const char *name, XtCallbackProc proc, XtPointer closure);
void WcRegisterConstructor(XtAppContext app, const char *name, WcConstructorProc proc);
void WcRegisterClassPtr(XtAppContext app, const char *name, WidgetClass cls);

// Builds the tree below `root`. Returns 0 on success, non-zero after an
// error (a message on standard error names the cause).
int WcWidgetCreation(Widget root);

// Applies "target.resource: value" (target relative to w; "*resource: value"
// or "resource: value" means w itself). The value is converted from text.
void WcSetValue(Widget w, const char *setting);

// Finds a widget by name relative to `ref` ("this", "^" parent, "~" shell,
// "*name" from the application shell, or a plain path below ref).
Widget WcFullNameToWidget(Widget ref, const char *name);

// Looks up a registered callback (for code that runs callbacks by name).
XtCallbackProc WcFindCallback(const char *name, XtPointer *closure);

// Registered names, for checks of resource files.
bool WcHasCallback(const char *name);
bool WcHasConstructor(const char *name);
bool WcHasClass(const char *name);
std::vector<std::string> WcCallbackNames();

// Parses a callback list text into (name, args) pairs; args is empty when the
// entry has no parentheses or nothing between them. Returns false on a syntax
// error (an unclosed parenthesis).
struct WcCallbackEntry {
    std::string name;
    std::string args;
    bool hasArgs = false;
};
bool WcParseCallbackList(const std::string &text, std::vector<WcCallbackEntry> &out);

// The path of the resource file that WcWidgetCreation loaded (empty before).
const std::string &WcLoadedResourceFile();
