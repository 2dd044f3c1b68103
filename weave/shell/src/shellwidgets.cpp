// The shell's Wc callbacks and window helpers: widget slots, the exit
// question, windows by number, message dialogs, the key filter, numeric
// fields, button icons, focus colours, window sizes and zoom buttons.
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/quillo.h"
#include "shell/setupwidgets.h"
#include "shell/setupkeys.h"
#include "pending/pending.h"
#include "weave_editor/weave_view.h"
#include "shell/shell_names.h"

#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "wc/wc.h"

#include <Xm/XmAll.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int windowMapped[kWindowCount];

namespace {
int clientNumber(XtPointer client, int dflt = 0) {
    const char *s = static_cast<const char *>(client);
    if (!s || !*s) return dflt;
    return atoi(s);
}
XtIntervalId gInfoTimer = 0;
XtAppContext appOf(Widget w) { return XtWidgetToApplicationContext(w); }

void raiseShellTimeout(XtPointer client, XtIntervalId *) { raiseShellOfWidget(static_cast<Widget>(client)); }
void closeInfoTimeout(XtPointer client, XtIntervalId *) {
    gInfoTimer = 0;
    XtUnmanageChild(static_cast<Widget>(client));
}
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
void deleteWindowCB(Widget, XtPointer client, XtPointer) {
    int what = clientNumber(client, -1);
    if (what == 0 && fabricModified) {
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
    if (what == 2) savePreviousCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr);
    printf("%s: Closing time.\n", softwareName);
    exitProgram();
}

// ---- windows by number -----------------------------------------------------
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
    XtAppAddTimeOut(appOf(w), 10, raiseShellTimeout, target);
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
void showMessageBox(Widget dialog, const char *text) {
    if (!dialog) return;
    static bool iconsSet = false;
    if (!iconsSet) {
        iconsSet = true;
        const struct {
            int slotNumber;
            const char *icon;
        } icons[] = {{kSlotErrorDialog, "dialog-error-32"},       {kSlotHelpDialog, "help-32"},
                     {kSlotInformationDialog, "dialog-information-32"}, {kSlotQuestionDialog, "dialog-question-32"},
                     {kSlotWarningDialog, "dialog-warning-32"},   {kSlotWorkingDialog, "hourglass"}};
        for (const auto &i : icons)
            if (Widget d = slot(i.slotNumber)) setWidgetIconPixmap(d, iconPathOfImage(i.icon));
    }
    if (dialog == slot(kSlotErrorDialog) || dialog == slot(kSlotInformationDialog)) {
        if (Widget h = XtNameToWidget(dialog, "*Help")) XtUnmanageChild(h);
        if (Widget c = XtNameToWidget(dialog, "*Cancel")) XtUnmanageChild(c);
        if (dialog == slot(kSlotErrorDialog)) beep();
    }
    if (dialog == slot(kSlotTextDialog)) {
        if (Widget t = slot(kSlotTextDialogText)) XmTextSetString(t, const_cast<char *>(text ? text : ""));
    } else {
        setXmStringResource(dialog, XmNmessageString, text ? text : "");
    }
    XtManageChild(dialog);
    Widget shell = dialog;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    if (shell && XtIsRealized(shell)) activateWindow(XtDisplay(shell), XtWindow(shell));
    if (dialog == slot(kSlotInformationDialog) && setupInt(SK_CLOSE_INFO_SECONDS) < 30) {
        if (gInfoTimer) XtRemoveTimeOut(gInfoTimer);
        int secs = setupInt(SK_CLOSE_INFO_SECONDS);
        gInfoTimer = XtAppAddTimeOut(appOf(dialog), static_cast<unsigned long>(secs > 0 ? secs : 0) * 1000,
                                     closeInfoTimeout, dialog);
    }
}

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
void setTextLengthCB(Widget w, XtPointer client, XtPointer) {
    int n = clientNumber(client);
    if (n <= 0) n = 5;
    XtVaSetValues(w, XmNmaxLength, n, XmNcolumns, static_cast<short>(n + 1), nullptr);
}

void checkKbdInputCB(Widget w, XtPointer client, XtPointer call) {
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(call);
    if (!cbs || !cbs->text || !cbs->text->ptr || cbs->text->length <= 0) return;
    int mode = clientNumber(client, -1);
    if (mode < 0 || mode > 21) return;
    char *t = cbs->text->ptr;
    int len = cbs->text->length;
    // Keys that act instead of being inserted.
    if (t[0] == '\n' || t[0] == '\r' || t[0] == '\t') {
        bool enter = t[0] != '\t';
        bool acts = true;
        if (enter) {
            switch (mode) {
            case 0:
            case 11:
                notePatternHashes(1);
                // The field itself: the warp or weft field becomes the focus side.
                applyPatternCB(w, const_cast<char *>("0"), nullptr);
                notePatternHashes(0);
                break;
            case 15: dividedWarpWeftCB(slot(kSlotMainWindow), const_cast<char *>("9"), nullptr); break;
            case 12: break;
            case 5: consumptionCB(slot(kSlotMainWindow), nullptr, nullptr); break;
            case 18: applyToWeaveCB(slot(kSlotMainWindow), const_cast<char *>("126"), nullptr); break;
            case 20: displayPunchInfoCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr); break;
            default: acts = false;
            }
        } else {
            acts = mode == 0 || mode == 5 || mode == 11 || mode == 12 || mode == 15 || mode == 20;
            if (acts) XmProcessTraversal(w, XmTRAVERSE_NEXT_TAB_GROUP);
        }
        if (acts) {
            cbs->doit = False;
            XtVaSetValues(w, XmNverifyBell, False, nullptr);
            return;
        }
    }
    const bool lengthUnit = (mode == 0 || mode == 11 || mode == 15 || mode == 12) && patternUnitIsLength();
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
            if (isalpha(c) && up >= 'A' && up <= lastLetter)
                t[i] = mode == 0 ? up : static_cast<char>(tolower(c));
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
        setFabricModified(1);
        return;
    }
    if (refuse) {
        XtVaSetValues(w, XmNverifyBell, bell ? True : False, nullptr);
        cbs->doit = False;
        printf("bad char reason %d len %d\n", mode, len);
        for (int i = 0; i < len; ++i)
            printf("%d:%d %c\n", i, static_cast<unsigned char>(t[i]), t[i]);
    }
}

namespace {
void wheelFieldEH(Widget w, XtPointer client, XEvent *ev, Boolean *) {
    if (ev->type != ButtonRelease) return;
    unsigned b = ev->xbutton.button;
    if (b != 4 && b != 5) return;
    int v = getIntField(w, -65533, 65533);
    setIntField(w, b == 4 ? v + 1 : v - 1, -65533, 65533);
    if (clientNumber(client) != 0) {
        XmAnyCallbackStruct cbs{};
        cbs.reason = XmCR_ACTIVATE;
        cbs.event = ev;
        XtCallCallbacks(w, XmNactivateCallback, &cbs);
    }
}
}  // namespace

void mouseWheelIntFieldCB(Widget w, XtPointer client, XtPointer) {
    const char *c = static_cast<const char *>(client);
    XtAddEventHandler(w, ButtonReleaseMask, False, wheelFieldEH, const_cast<char *>(c && atoi(c) ? "1" : "0"));
}

// ---- button icons ------------------------------------------------------------
void setButtonIcon(Widget w, const char *iconName, int selectFlag, int stringFlag) {
    if (!w || !iconsEnabled || !iconName) return;
    if (!*iconName) {
        XtVaSetValues(w, XmNlabelType, XmSTRING, nullptr);
        return;
    }
    const std::string path = iconPathOfImage(iconName);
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
    XtVaSetValues(w, XmNlabelType, stringFlag ? XmPIXMAP_AND_STRING : XmPIXMAP, selectFlag ? XmNselectPixmap : XmNlabelPixmap,
                  pix, nullptr);
    if (pushButton && armed != XmUNSPECIFIED_PIXMAP) XtVaSetValues(w, XmNarmPixmap, armed, nullptr);
}

void transpIconCB(Widget w, XtPointer client, XtPointer) { setButtonIcon(w, static_cast<const char *>(client), 0, 0); }
void transpIconSelectCB(Widget w, XtPointer client, XtPointer) {
    setButtonIcon(w, static_cast<const char *>(client), 1, 0);
}
void transpIconStringCB(Widget w, XtPointer client, XtPointer) {
    setButtonIcon(w, static_cast<const char *>(client), 0, 1);
}

// ---- focus colours, window sizes, zoom ---------------------------------------
Pixel focusColour = 0, normalColour = 0, focusWarningColour = 0, normalWarningColour = 0;
bool focusColoursSet = false;

void setFocusColorCB(Widget w, XtPointer client, XtPointer) {
    if (!focusColoursSet) {
        // Until the colour code sets them: a light yellow focus, the widget's own background.
        XColor c, e;
        XtVaGetValues(w, XmNbackground, &normalColour, nullptr);
        focusColour = XAllocNamedColor(XtDisplay(w), displayGlobals.colormap, "#fffbd0", &c, &e) ? c.pixel : normalColour;
        focusWarningColour = XAllocNamedColor(XtDisplay(w), displayGlobals.colormap, "#ffc8c0", &c, &e) ? c.pixel
                                                                                                      : focusColour;
        normalWarningColour = XAllocNamedColor(XtDisplay(w), displayGlobals.colormap, "#f0a8a0", &c, &e) ? c.pixel
                                                                                                       : normalColour;
        focusColoursSet = true;
    }
    bool focus = clientNumber(client) == 1;
    bool warn = (w == slot(kSlotSpacingField) && fieldValueMisfits(kSlotSpacingField)) ||
                (w == slot(kSlotDensityField) && fieldValueMisfits(kSlotDensityField));
    Pixel bg = warn ? (focus ? focusWarningColour : normalWarningColour) : (focus ? focusColour : normalColour);
    XtVaSetValues(w, XmNbackground, bg, nullptr);
    if (Widget b = slot(kSlotThreadPositionButton)) XtSetSensitive(b, threadPositionSensitive() ? True : False);
}

void setDefaultWindowSizeCB(Widget w, XtPointer client, XtPointer) {
    int pair = clientNumber(client, -1);
    if (pair >= 0 && pair < 20) windowSizeWidgets[pair] = w;  // the setup writer reads its size back
    int index = 0;
    for (int k = 0; k < SK_COUNT; ++k) {
        if (strncmp(kSetupKeys[k].key, "DEF_SIZE_", 9) != 0) continue;
        if (index++ != pair) continue;
        bool single = kSetupKeys[k].type == SetupType::I;
        int width = single ? -1 : setupInt(SetupKey(k), 0);
        int height = single ? setupInt(SetupKey(k), 0) : setupInt(SetupKey(k), 1);
        if (isValidWindowWidth(width)) XtVaSetValues(w, XmNwidth, static_cast<Dimension>(width), nullptr);
        if (isValidWindowHeight(height)) XtVaSetValues(w, XmNheight, static_cast<Dimension>(height), nullptr);
        return;
    }
}

void zoomWidgetInOutCB(Widget w, XtPointer, XtPointer) {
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
    // The loom-weave zoom (slots 1005, 1006) belongs to the loom output.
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
