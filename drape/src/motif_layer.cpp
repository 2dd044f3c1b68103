// mantel's side of the Motif layer: widget texts from the 1200-slot message
// table (numbers taken modulo 1200), the message dialogs and the switch that
// puts icons on buttons.
#include "drape/mantel.h"

#include "drape/configuration.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
// Motif's own tool-tip record (exported by the library, declared in no public header).
void XmSetToolTipString(Widget w, XmString s);
}

namespace {

bool gButtonIcons = true;

int clientNumber(XtPointer client, int dflt)
{
    const char *s = static_cast<const char *>(client);
    return s && *s ? atoi(s) : dflt;
}

const char *messageOf(int n)
{
    n %= kDrapeMessageSlots;
    if (n < 0) n += kDrapeMessageSlots;
    return drapeMessage(n);
}

}  // namespace

void setButtonIconsEnabled(bool on) { gButtonIcons = on; }
bool buttonIconsEnabled() { return gButtonIcons; }

void setXmText(Widget w, const char *resource, const char *text)
{
    if (w) setXmStringResource(w, resource, text ? text : "");
}

// flag 0: the label (or a dialog's title); 1: the same with "..."; 2: the tool tip.
void applyTextCode(Widget w, int n, int flag)
{
    if (!w || n < 0) return;
    std::string text = messageOf(n);
    if (flag == 1) text += "...";
    if (flag == 2) {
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
    snprintf(buffer, size, "%s", messageOf(n));
}

void showMessageBox(Widget dialog, const char *text)
{
    if (!dialog) return;
    static bool iconsSet = false;
    if (!iconsSet && gButtonIcons && displayGlobals.visual && displayGlobals.visual->c_class == TrueColor) {
        iconsSet = true;
        const struct {
            int id;
            const char *icon;
        } icons[] = {{kWidgetErrorDialog, "dialog-error-32"},
                     {kWidgetHelpDialog, "help-32"},
                     {kWidgetInformationDialog, "dialog-information-32"},
                     {kWidgetQuestionDialog, "dialog-question-32"},
                     {kWidgetWorkingDialog, "hourglass"}};
        for (const auto &i : icons)
            if (Widget d = drapeWidget(i.id)) setWidgetIconPixmap(d, ("../common/icons/" + std::string(i.icon) + ".png").c_str());
    }
    if (dialog == drapeWidget(kWidgetErrorDialog) || dialog == drapeWidget(kWidgetInformationDialog)) {
        if (Widget h = XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON)) XtUnmanageChild(h);
        if (Widget c = XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON)) XtUnmanageChild(c);
        if (dialog == drapeWidget(kWidgetErrorDialog)) beep();
    }
    setXmStringResource(dialog, XmNmessageString, text ? text : "");
    XtManageChild(dialog);
    Widget shell = dialog;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell && XtIsRealized(shell)) activateWindow(XtDisplay(shell), XtWindow(shell));
}

void setTextCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 0); }
void setTextDotsCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 1); }
void setTooltipCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), 2); }

// "resource-name message-number": that resource of the widget becomes the text.
void setAnyTextCB(Widget w, XtPointer client, XtPointer)
{
    const char *c = static_cast<const char *>(client);
    if (!c) return;
    std::string s = c;
    size_t blank = s.find_last_of(' ');
    if (blank == std::string::npos) return;
    int n = atoi(s.c_str() + blank + 1);
    std::string resource = s.substr(0, blank);
    while (!resource.empty() && resource.back() == ' ') resource.pop_back();
    WcSetValue(w, (resource + " " + messageOf(n)).c_str());
}
