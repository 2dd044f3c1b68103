// Widget texts by text code: the Wc callbacks through which the resource
// file gives each widget its text, and their re-application after a change
// of language.
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "pending/pending.h"
#include "shell/shell_names.h"

#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
// Motif's own tooltip record (exported by the library, declared in no public header).
void XmSetToolTipString(Widget w, XmString s);
XmString XmGetToolTipString(Widget w);
}

namespace {
constexpr int kMaxTextSetup = 2200;
Widget *gRecordWidgets = nullptr;
unsigned short *gRecordWords = nullptr;
int gRecordCount = 0;

int clientNumber(XtPointer client, int dflt) {
    const char *s = static_cast<const char *>(client);
    return s && *s ? atoi(s) : dflt;
}
}  // namespace

void applyTextCode(Widget w, int code, bool dots, bool tooltip) {
    if (!w || code < 0) return;
    std::string text = textOfCode(code, dots);
    if (startingUp) {
        if (!gRecordWidgets) {
            gRecordWidgets = static_cast<Widget *>(calloc(kMaxTextSetup, sizeof(Widget)));
            gRecordWords = static_cast<unsigned short *>(calloc(kMaxTextSetup, sizeof(unsigned short)));
            if (!gRecordWidgets || !gRecordWords) {
                perror("Failed to allocate memory for program text messages!");
                exit(1);
            }
        }
        if (gRecordCount < kMaxTextSetup) {
            gRecordWidgets[gRecordCount] = w;
            gRecordWords[gRecordCount] = static_cast<unsigned short>((code & 0x3FFF) | (dots ? 0x8000 : 0) |
                                                                     (tooltip ? 0x4000 : 0));
            ++gRecordCount;
        } else {
            printf("MAX_TEXT_SETUP too small!\n");
        }
    }
    if (tooltip) {
        // Straight into the tooltip record, which keeps its own copy: setting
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

void setTextCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), false, false); }
void setTextDotsCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), true, false); }
void setTooltipCB(Widget w, XtPointer client, XtPointer) { applyTextCode(w, clientNumber(client, -1), false, true); }

void setAnyTextCB(Widget w, XtPointer client, XtPointer) {
    const char *c = static_cast<const char *>(client);
    if (!c) return;
    char resourceLine[1001];
    int n;
    if (sscanf(c, "%1000s%6d", resourceLine, &n) != 2) return;
    if (n < 0 || n >= kMessageCount) return;
    std::string full = std::string(resourceLine) + message(n);
    if (full.size() >= 10000) return;
    WcSetValue(w, full.c_str());
}

void showHelpCB(Widget, XtPointer client, XtPointer) {
    int n = clientNumber(client, -1);
    if (n < 0 || n >= kMessageCount) return;
    Widget help = slot(kSlotHelpDialog);
    if (!help) return;
    setXmStringResource(help, XmNmessageString, message(n));
    raiseShellOfWidget(help);
}

void reapplyAllTexts() {
    for (int i = 0; i < gRecordCount; ++i) {
        unsigned short word = gRecordWords[i];
        applyTextCode(gRecordWidgets[i], word & 0x3FFF, (word & 0x8000) != 0, (word & 0x4000) != 0);
    }
    Widget mainW = slot(kSlotMainWindow);
    loadFibreCodeList();
    setHtmlWidgetFonts();
    loadDefaultWeaveCB(mainW, const_cast<char *>("10"), nullptr);
    initPrtInterfaceCB(slot(kSlotTopLevel), const_cast<char *>("7"), nullptr);
    setFileDialogTexts();
    setViewTextCB(mainW, const_cast<char *>("100"), nullptr);
    initJacFormatCB(mainW, const_cast<char *>("3"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("0"), nullptr);
    setWarpLengthOptCB(mainW, const_cast<char *>("1"), nullptr);
    applyToWeaveCB(mainW, const_cast<char *>("195"), nullptr);
    setMixedSystemCB(mainW, const_cast<char *>("4"), nullptr);
    customizeColSelCB(slot(kSlotColourSelectionWindow), const_cast<char *>("0"), nullptr);
}
