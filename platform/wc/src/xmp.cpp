// The Motif companion: Motif classes and creation functions by name, generic
// callbacks, and the window manager's close protocol.
#include "wc/xmp.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>
#include <Xm/DropDown.h>
#include <Xm/Protocols.h>
#include <X11/Shell.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills the name registries behind the resource files with Motif and Xt widget classes, the
// XmCreate functions and callbacks that act on widgets by name; a separate function hooks the
// window manager's close request. XmpRegisterAll walks both tables and hands every row to the Wc
// registration calls. Most of the callbacks pass their client string to forEachNamed, which
// resolves one name at a time from the calling widget and applies a single Xt call to it. The
// string converter for menu resources uses the same lookup, but starts from the parent of the
// widget being created.
struct ClassRow {
    const char *name;      // "XmPushButton"
    const char *ptrName;   // "xmPushButtonWidgetClass"
    // The address of the toolkit's class variable, not its value: it is dereferenced only when
    // XmpRegisterAll runs, so the table does not depend on the variable being set before it.
    WidgetClass *cls;
};

// ROW("XmLabel", xmLabelWidgetClass) becomes {"XmLabel", "xmLabelWidgetClass",
// &xmLabelWidgetClass}, so the second name cannot drift from the variable.
#define ROW(N, P) {N, #P, &P}
const ClassRow kClasses[] = {
    ROW("XmArrowButton", xmArrowButtonWidgetClass), ROW("XmArrowButtonGadget", xmArrowButtonGadgetClass),
    ROW("XmBulletinBoard", xmBulletinBoardWidgetClass), ROW("XmCascadeButton", xmCascadeButtonWidgetClass),
    ROW("XmCascadeButtonGadget", xmCascadeButtonGadgetClass), ROW("XmComboBox", xmComboBoxWidgetClass),
    ROW("XmCommand", xmCommandWidgetClass), ROW("XmContainer", xmContainerWidgetClass),
    ROW("XmDialogShell", xmDialogShellWidgetClass), ROW("XmDrawingArea", xmDrawingAreaWidgetClass),
    ROW("XmDrawnButton", xmDrawnButtonWidgetClass), ROW("XmFileSelectionBox", xmFileSelectionBoxWidgetClass),
    ROW("XmForm", xmFormWidgetClass), ROW("XmFrame", xmFrameWidgetClass), ROW("XmLabel", xmLabelWidgetClass),
    ROW("XmLabelGadget", xmLabelGadgetClass), ROW("XmList", xmListWidgetClass),
    ROW("XmMainWindow", xmMainWindowWidgetClass), ROW("XmMenuShell", xmMenuShellWidgetClass),
    ROW("XmMessageBox", xmMessageBoxWidgetClass), ROW("XmNotebook", xmNotebookWidgetClass),
    ROW("XmPanedWindow", xmPanedWindowWidgetClass), ROW("XmPushButton", xmPushButtonWidgetClass),
    ROW("XmPushButtonGadget", xmPushButtonGadgetClass), ROW("XmRowColumn", xmRowColumnWidgetClass),
    ROW("XmScale", xmScaleWidgetClass), ROW("XmScrollBar", xmScrollBarWidgetClass),
    ROW("XmScrolledWindow", xmScrolledWindowWidgetClass), ROW("XmSelectionBox", xmSelectionBoxWidgetClass),
    ROW("XmSeparator", xmSeparatorWidgetClass), ROW("XmSeparatorGadget", xmSeparatorGadgetClass),
    ROW("XmSpinBox", xmSpinBoxWidgetClass), ROW("XmText", xmTextWidgetClass),
    ROW("XmTextField", xmTextFieldWidgetClass), ROW("XmToggleButton", xmToggleButtonWidgetClass),
    ROW("XmToggleButtonGadget", xmToggleButtonGadgetClass), ROW("XmDropDown", xmDropDownWidgetClass),
    ROW("TopLevelShell", topLevelShellWidgetClass), ROW("TransientShell", transientShellWidgetClass),
    ROW("OverrideShell", overrideShellWidgetClass), ROW("ApplicationShell", applicationShellWidgetClass),
    ROW("Core", widgetClass), ROW("Composite", compositeWidgetClass),
};
#undef ROW

struct CtorRow {
    const char *name;
    WcConstructorProc proc;
};
// No cast here, so a function whose signature differs from WcConstructorProc fails to compile.
#define C(F) {#F, F}
// Some of these return a widget inside another one they create: XmCreateScrolledText returns the
// text, whose parent is the new scrolled window.
const CtorRow kConstructors[] = {
    C(XmCreateArrowButton), C(XmCreateBulletinBoard), C(XmCreateBulletinBoardDialog), C(XmCreateCascadeButton),
    C(XmCreateCascadeButtonGadget), C(XmCreateComboBox), C(XmCreateDropDownComboBox), C(XmCreateDropDownList),
    C(XmCreateDialogShell), C(XmCreateDrawingArea), C(XmCreateDrawnButton), C(XmCreateErrorDialog),
    C(XmCreateFileSelectionBox), C(XmCreateFileSelectionDialog), C(XmCreateForm), C(XmCreateFormDialog),
    C(XmCreateFrame), C(XmCreateInformationDialog), C(XmCreateLabel), C(XmCreateLabelGadget), C(XmCreateList),
    C(XmCreateScrolledList), C(XmCreateMainWindow), C(XmCreateMenuBar), C(XmCreateMessageBox),
    C(XmCreateMessageDialog), C(XmCreateOptionMenu), C(XmCreatePanedWindow), C(XmCreatePopupMenu),
    C(XmCreatePromptDialog), C(XmCreatePulldownMenu), C(XmCreatePushButton), C(XmCreatePushButtonGadget),
    C(XmCreateQuestionDialog), C(XmCreateRadioBox), C(XmCreateRowColumn), C(XmCreateScale),
    C(XmCreateScrollBar), C(XmCreateScrolledWindow), C(XmCreateSelectionBox), C(XmCreateSelectionDialog),
    C(XmCreateSeparator), C(XmCreateSeparatorGadget), C(XmCreateSpinBox), C(XmCreateText),
    C(XmCreateScrolledText), C(XmCreateTextField), C(XmCreateToggleButton), C(XmCreateToggleButtonGadget),
    C(XmCreateWarningDialog), C(XmCreateWorkingDialog), C(XmCreateTemplateDialog), C(XmCreateNotebook),
    C(XmCreateWorkArea), C(XmCreateSimpleCheckBox),
};
#undef C

// Client data: a list of widget names (relative to the calling widget).
void forEachNamed(Widget w, XtPointer client, void (*fn)(Widget)) {
    if (!client) return;
    std::string list = static_cast<const char *>(client);
    std::string cur;
    // Runs one step past the end, where a made-up blank flushes the last name. In "ok, hidden" the
    // comma ends "ok", the blank after it finds cur empty and does nothing, and the final step
    // ends "hidden".
    for (size_t i = 0; i <= list.size(); ++i) {
        char c = i < list.size() ? list[i] : ' ';
        if (c == ' ' || c == ',' || c == '\t') {
            if (!cur.empty()) {
                // Each name is looked up just before it is acted on, so earlier actions are
                // already in effect. A missing name is reported and the rest of the list still
                // runs.
                if (Widget t = WcFullNameToWidget(w, cur.c_str()))
                    fn(t);
                else
                    fprintf(stderr, "Wc: no widget \"%s\"\n", cur.c_str());
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
}

void manageCB(Widget w, XtPointer c, XtPointer) { forEachNamed(w, c, [](Widget t) { XtManageChild(t); }); }
void unmanageCB(Widget w, XtPointer c, XtPointer) { forEachNamed(w, c, [](Widget t) { XtUnmanageChild(t); }); }
void sensitiveCB(Widget w, XtPointer c, XtPointer) { forEachNamed(w, c, [](Widget t) { XtSetSensitive(t, True); }); }
void insensitiveCB(Widget w, XtPointer c, XtPointer) { forEachNamed(w, c, [](Widget t) { XtSetSensitive(t, False); }); }
void popupCB(Widget w, XtPointer c, XtPointer) {
    // XtGrabNone leaves input to the other windows alone. The names must be those of shells, as
    // XtPopup raises an Xt error for other widgets.
    forEachNamed(w, c, [](Widget t) { XtPopup(t, XtGrabNone); });
}
void popdownCB(Widget w, XtPointer c, XtPointer) { forEachNamed(w, c, [](Widget t) { XtPopdown(t); }); }
void setValueCB(Widget w, XtPointer c, XtPointer) {
    // The string goes on whole, because a value such as "*labelString: Go" contains blanks that
    // forEachNamed would split at.
    if (c) WcSetValue(w, static_cast<const char *>(c));
}

// "MenuWidget" resources (a cascade's subMenuId) by widget name, looked up
// from the widget being created.
XtConvertArgRec selfArg[] = {
    {XtWidgetBaseOffset, reinterpret_cast<XtPointer>(XtOffsetOf(WidgetRec, core.self)), sizeof(Widget)}};

Boolean cvtStringToMenuWidget(Display *, XrmValuePtr args, Cardinal *nargs, XrmValuePtr from, XrmValuePtr to,
                              XtPointer *) {
    if (*nargs != 1 || !from->addr) return False;
    // selfArg describes the address of core.self, so args[0].addr points to a Widget. For a
    // gadget, XtWidgetBaseOffset takes the nearest windowed ancestor instead, and self is that
    // ancestor.
    Widget self = *reinterpret_cast<Widget *>(args[0].addr);
    // Starting at the parent lets a cascade name a menu that is its sibling; a widget without a
    // parent searches from itself.
    Widget ref = self && XtParent(self) ? XtParent(self) : self;
    Widget found = WcFullNameToWidget(ref, static_cast<const char *>(from->addr));
    if (!found) {
        fprintf(stderr, "Wc: no menu widget \"%s\"\n", static_cast<const char *>(from->addr));
        // On False, Xt falls back to the resource's default value.
        return False;
    }
    // Xt may pass no buffer, and the converter then lends its own storage, which the next such
    // conversion overwrites.
    static Widget result;
    if (to->addr) {
        if (to->size < sizeof(Widget)) {
            // A buffer that is too small gets the needed size back along with False, as Xt's
            // converter protocol asks.
            to->size = sizeof(Widget);
            return False;
        }
        *reinterpret_cast<Widget *>(to->addr) = found;
    } else {
        result = found;
        to->addr = reinterpret_cast<XPointer>(&result);
    }
    to->size = sizeof(Widget);
    return True;
}

}  // namespace

void XmpRegisterAll(XtAppContext app) {
    // Not cached, because the result depends on the widget tree at that moment and a cached
    // pointer could outlive its widget. Without an application context only the converter is
    // skipped.
    if (app) XtAppSetTypeConverter(app, XtRString, XmRMenuWidget, cvtStringToMenuWidget, selfArg, 1, XtCacheNone, nullptr);
    for (const auto &r : kClasses) {
        // Both spellings lead to the same class.
        WcRegisterClassPtr(app, r.name, *r.cls);
        WcRegisterClassPtr(app, r.ptrName, *r.cls);
    }
    for (const auto &c : kConstructors) WcRegisterConstructor(app, c.name, c.proc);
    // The null closure is what a callback written without arguments receives; these callbacks then
    // do nothing.
    WcRegisterCallback(app, "WcManageCB", manageCB, nullptr);
    WcRegisterCallback(app, "WcUnmanageCB", unmanageCB, nullptr);
    WcRegisterCallback(app, "WcSetSensitiveCB", sensitiveCB, nullptr);
    WcRegisterCallback(app, "WcSetInsensitiveCB", insensitiveCB, nullptr);
    WcRegisterCallback(app, "WcPopupCB", popupCB, nullptr);
    WcRegisterCallback(app, "WcPopdownCB", popdownCB, nullptr);
    WcRegisterCallback(app, "WcSetValueCB", setValueCB, nullptr);
}

void XmpAddMwmCloseCallback(Widget shell, XtCallbackProc proc, XtPointer closure) {
    if (!shell) return;
    // False creates the atom if the server does not have it yet.
    Atom del = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    // Adds to the callbacks already there. The shell's XmNdeleteResponse stays as it was, so Motif
    // still carries out that response after the callbacks; a caller that wants to keep the window
    // open has to set it.
    XmAddWMProtocolCallback(shell, del, proc, closure);
}
