// The window side of saving: the save dialog's OK (saveCB) and the overwrite
// question, the error dialog and the bell of the dispatcher.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "fabric/library_files.h"
#include "fabric/save_files.h"
#include "fabric/shell_commands.h"
#include "fabric/viewer_textures.h"
#include "motifc/layer.h"
#include "shell/quillo.h"
#include "shell/slots.h"

void doSaveCB(Widget w, XtPointer client, XtPointer call);
const char *message(int n);
void oddCB(Widget w, XtPointer client, XtPointer call);
void multiImageConvertCB(Widget w, XtPointer client, XtPointer call);
void setPrintToFileCB(Widget w, XtPointer client, XtPointer call);
void applyPatternCB(Widget w, XtPointer client, XtPointer call);
extern int patternErrorFlag;

namespace {

std::string compoundText(XmString s) {
    char *text = nullptr;
    if (!s || !XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return {};
    std::string out = text;
    XtFree(text);
    return out;
}

void showError(const char *text) {
    if (Widget w = slot(kSlotErrorDialog))
        showMessageBox(w, text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void setLabel(Widget box, unsigned char child, int number) {
    Widget b = XmMessageBoxGetChild(box, child);
    if (!b) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(message(number)));
    XtVaSetValues(b, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// The question's OK saves with the same type; Cancel only closes it.
void askOverwrite(const char *text, const char *typeText) {
    Widget q = slot(kSlotQuestionDialog);
    if (!q) return;
    static char type[16];
    std::snprintf(type, sizeof type, "%s", typeText);
    // The buttons may still carry another question's labels and actions.
    setLabel(q, XmDIALOG_OK_BUTTON, 54);
    setLabel(q, XmDIALOG_CANCEL_BUTTON, 8);
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtRemoveAllCallbacks(q, XmNhelpCallback);
    if (Widget help = XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(help);
    XtAddCallback(q, XmNokCallback, doSaveCB, type);
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(q, XmNmessageString, s, nullptr);
    XmStringFree(s);
    XtManageChild(q);
}

void bell() {
    if (Widget w = slot(kSlotMainWindow))
        if (XtIsRealized(w)) XBell(XtDisplay(w), 0);
}

// The follow-up of a name that a save type only hands on.
void handedOn(int type) {
    Widget w = slot(kSlotMainWindow);
    switch (type) {
    case 31: oddCB(w, const_cast<char *>("27"), nullptr); break;
    case 51: multiImageConvertCB(w, const_cast<char *>("10"), nullptr); break;
    case 55: setPrintToFileCB(w, const_cast<char *>("4"), nullptr); break;
    default: break;
    }
}

// The colour patterns are applied before a fabric or pattern is written; an
// error in their texts ends the save.
bool applyPatternsFailed() {
    patternErrorFlag = 0;
    applyPatternCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr);
    return patternErrorFlag != 0;
}

// The text of a field of the fabric data window.
std::string fieldText(int n) {
    Widget w = slot(n);
    if (w && !XmIsTextField(w)) w = XtNameToWidget(w, "*Text");
    if (!w || !XmIsTextField(w)) return {};
    char *t = XmTextFieldGetString(w);
    std::string out = t ? t : "";
    XtFree(t);
    return out;
}

// Installed when the program links the save dialog's callback.
struct Install {
    Install() {
        saveDispatchHooks.showError = showError;
        // A browser of an exported page that cannot start: message 501 with
        // the command, as for the Help viewers.
        browserStartFailed = [](const char *command) {
            std::string text;
            if (!viewerExportWritten.empty()) text = "Written:\n" + viewerExportWritten + "\n\n";
            text += std::string("The web browser could not be started.\n") + message(501) + "\n" + command;
            showError(text.c_str());
        };
        saveDispatchHooks.askOverwrite = askOverwrite;
        saveDispatchHooks.bell = bell;
        saveDispatchHooks.handedOn = handedOn;
        saveDispatchHooks.fieldText = fieldText;
        saveDispatchHooks.applyPatternsFailed = applyPatternsFailed;
    }
} install;

}  // namespace

void takeTypedTextureFields();

void saveCB(Widget w, XtPointer client, XtPointer call) {
    const int type = client ? std::atoi(static_cast<const char *>(client)) : 0;
    // The WebGL page and the 3D textures name their targets themselves
    // (their menu entries show no dialog).
    if (viewerExportNamesItself(type)) {
        saveTargetName = viewerExportTarget(type);
        runSave(type);
        return;
    }
    // The fabric page names itself after the fabric in the HTML folder; its
    // menu entry shows no dialog either (the call data is a button's).
    if (type == 15) {
        saveChosenName(nullptr, nullptr, type);
        return;
    }
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    if (type == 29) takeTypedTextureFields();
    // The dialog closes on OK.
    if (Widget fsb = slot(352)) XtUnmanageChild(fsb);
    const std::string name = cbs ? compoundText(cbs->value) : std::string();
    const std::string folder = cbs ? compoundText(cbs->dir) : std::string();
    (void)w;
    saveChosenName(name.c_str(), folder.c_str(), type);
}

// The pattern editor's Store warp (0) and Store weft (1).
void storePatternCB(Widget, XtPointer client, XtPointer) {
    storePatternInLibrary(client ? std::atoi(static_cast<const char *>(client)) : 0);
}
