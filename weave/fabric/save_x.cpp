// The window side of saving: the save dialog's OK (saveCB) and the overwrite
// question, the error dialog and the bell of the dispatcher.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include "fabric/save_files.h"
#include "motifc/layer.h"
#include "shell/quillo.h"
#include "shell/slots.h"

void doSaveCB(Widget w, XtPointer client, XtPointer call);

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

// The question's OK saves with the same type; Cancel only closes it.
void askOverwrite(const char *text, const char *typeText) {
    Widget q = slot(kSlotQuestionDialog);
    if (!q) return;
    static char type[16];
    std::snprintf(type, sizeof type, "%s", typeText);
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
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

// Installed when the program links the save dialog's callback.
struct Install {
    Install() {
        saveDispatchHooks.showError = showError;
        saveDispatchHooks.askOverwrite = askOverwrite;
        saveDispatchHooks.bell = bell;
    }
} install;

}  // namespace

void saveCB(Widget w, XtPointer client, XtPointer call) {
    const int type = client ? std::atoi(static_cast<const char *>(client)) : 0;
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    // The dialog closes on OK.
    if (Widget fsb = slot(352)) XtUnmanageChild(fsb);
    const std::string name = cbs ? compoundText(cbs->value) : std::string();
    const std::string folder = cbs ? compoundText(cbs->dir) : std::string();
    (void)w;
    saveChosenName(name.c_str(), folder.c_str(), type);
}
