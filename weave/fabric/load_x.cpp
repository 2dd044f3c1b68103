// The window side of loading: the load dialog's OK (loadCB), the forced
// fabric loads (forceFabricCB), the file dialog's presets (setFilePathCB),
// the busy cursor, the 10 ms time-out and the save-first question.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/design_image_section.h"
#include "fabric/fabric_file.h"
#include "fabric/fabric_paths.h"
#include "fabric/fabric_reset.h"
#include "fabric/fabric_state.h"
#include "fabric/fabric_x.h"
#include "fabric/file_dialog.h"
#include "fabric/image_loads.h"
#include "fabric/library_files.h"
#include "fabric/loader_callbacks.h"
#include "fabric/load_dispatch.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/services_calls.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "shell/dispatcher_x.h"
#include "shell/spinentries.h"
#include "jacquard/design_image.h"
#include "simulation/print/multi_fabric.h"
#include "simulation/print/print_fabric.h"
#include "simulation/render/surface_images.h"
#include "jacquard/weave_icon.h"
#include "weave_editor/float_stats.h"
#include "weave_editor/weave_editor_x.h"
#include "weave_editor/weave_state.h"

const char *message(int n);
// The format menu of the kind in the file dialog's extra panel.
void showSaveFormatMenus(int kind);
void showTextureControls(int kind);

namespace {

// The three-fabrics setting in its toggle; the buttons that choose the second
// and third fabric work only while it is on.
void showThreeFabrics() {
    Widget second = slot(10);
    Widget menu = second ? XtParent(second) : nullptr;
    if (Widget t = menu ? XtNameToWidget(menu, "printThreeFabrics") : nullptr)
        XmToggleButtonSetState(t, threeFabrics ? True : False, False);
    for (int n : {10, 11})
        if (Widget b = slot(n)) XtSetSensitive(b, threeFabrics ? True : False);
}

int clientNumber(XtPointer client, int fallback) {
    return client ? std::atoi(static_cast<const char *>(client)) : fallback;
}

void setBusy(int on) {
    Widget w = slot(kSlotMainWindow);
    if (!w || !XtIsRealized(w)) return;
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    setWindowBusyCursor(shell, on);
}

void dispatchTimeout(XtPointer client, XtIntervalId *) { loadDispatcher(static_cast<const char *>(client)); }

void scheduleDispatch(const char *typeText) {
    Widget w = slot(kSlotTopLevel);
    if (!w) {
        loadDispatcher(typeText);
        return;
    }
    XtAppAddTimeOut(XtWidgetToApplicationContext(w), 10, dispatchTimeout, const_cast<char *>(typeText));
}

// The question whether a modified fabric is saved before another is loaded:
// its third button cancels (it only closes the question), and says so. The
// load through the dispatcher would label it with message 4 ("Help"), the
// browsers' fabric load with message 8 ("Cancel"); of the two this follows
// the one a user expects, as a button that only closes is a Cancel, and
// both ways of opening a fabric ask the same question.
void askSaveFirst() { askSaveFabricFirst(8); }

Widget fileDialog() { return slot(352); }

}  // namespace

void saveCB(Widget, XtPointer, XtPointer);

namespace {

// The file dialog saves (its OK is the save dialog's) rather than opens.
bool dialogSaves(Widget fsb) {
    XtCallbackList list = nullptr;
    XtVaGetValues(fsb, XmNokCallback, &list, nullptr);
    for (; list && list->callback; ++list)
        if (list->callback == saveCB) return true;
    return false;
}

}  // namespace

void realViewCB(Widget, XtPointer, XtPointer);
void doColorListCB(Widget, XtPointer, XtPointer);
void updateViewStatusText();
void oddCB(Widget, XtPointer, XtPointer);

namespace {

// The overprint image slot's zoom and intensity fields (slots 247, 248).
void showOverprintSensitivity() {
    for (int n : {247, 248})
        if (Widget w = slot(n)) XtSetSensitive(w, fabricProperties.overprintControlsSensitive ? True : False);
}

void overlayShown(int type, int rerender) {
    Widget main = slot(kSlotMainWindow);
    if (rerender && realViewActive()) realViewCB(main, const_cast<char *>("3"), nullptr);
    if (type == kLoadOverprint) {
        doColorListCB(main, const_cast<char *>("20"), nullptr);
        fabricProperties.overprintControlsSensitive = 1;
        showOverprintSensitivity();
    }
    oddCB(main, const_cast<char *>(type == kLoadOverprint ? "71" : "91"), nullptr);
}

// The keep-colours byte of overprint image k is the byte its spin entry
// (133 or 158) is bound to.
void showKeepColours(int k) {
    k &= 1;
    panelImageSlots[k].byteSetting = overprintKeepColours[k];
    setSpinEntryByte(k ? 158 : 133, &panelImageSlots[k].byteSetting);
}

void showStrength(int type, int k) {
    if (type == kLoadOverprint) {
        k &= 1;
        // The image's zoom (0: it follows the fabric) and strength.
        panelImageSlots[k].numbers[0] = overprintImages[k].zoom;
        panelImageSlots[k].numbers[1] = overprintStrength[k];
        if (k == currentPanelSlot) {
            if (Widget w = slot(247)) setIntField(w, overprintImages[k].zoom, INT32_MIN, INT32_MAX);
            if (Widget w = slot(248)) setIntField(w, overprintStrength[k], INT32_MIN, INT32_MAX);
        }
    } else {
        singleImage.numbers[1] = wrinkleStrength;
        if (Widget w = slot(406)) setIntField(w, wrinkleStrength, INT32_MIN, INT32_MAX);
    }
}

void switchWrinkleOn() {
    commandSettings.singleImageSwitch = 1;
    if (Widget w = slot(430)) setToggleState(w, 1);
}

}  // namespace

void installForeignFabricX();

void installLoadDispatchX() {
    installForeignFabricX();
    setLoadDispatchHooks({setBusy, scheduleDispatch, askSaveFirst});
    fabricReadUi.filCoupeControls = updateFilCoupeControls;
    weaveImageLoadedHook = [](const char *) { changeDimWeaveCB(nullptr, nullptr, nullptr); };
    fabricReadUi.selectFilCoupeType = [](int type) {
        char digit[4];
        std::snprintf(digit, sizeof digit, "%d", type);
        setFilCoupeTypeCB(nullptr, digit, nullptr);
    };
    overlayImageShown = overlayShown;
    refreshViewStatusText = updateViewStatusText;
    showOverprintControls = showOverprintSensitivity;
    showOverprintValues = [] {
        const FabricProperties &f = fabricProperties;
        // A zoom of 0 is the automatic zoom: the image follows the fabric.
        for (int k = 0; k < 2; ++k) {
            panelImageSlots[k].numbers[0] = f.overprintAutoZoom[k] ? 0 : f.overprintZoom[k];
            panelImageSlots[k].numbers[1] = f.overprintIntensity[k];
        }
        const PanelImageSlot &shown = panelImageSlots[currentPanelSlot & 1];
        if (Widget w = slot(247)) setIntField(w, shown.numbers[0], INT32_MIN, INT32_MAX);
        if (Widget w = slot(248)) setIntField(w, shown.numbers[1], INT32_MIN, INT32_MAX);
        commandSettings.singleImageSwitch = f.wrinkleFile.empty() ? 0 : 1;
        if (Widget w = slot(430)) setToggleState(w, commandSettings.singleImageSwitch);
    };
    // Choice: the weave window's toggle for blanket loads is one of the weft
    // blanket window's own ("Show the weave window after a load"), off at
    // start and not saved.
    blanketEntryLoaded = [] {
        Widget t = topLevel ? XtNameToWidget(topLevel, "*wbRaiseWeave") : nullptr;
        if (t && XmIsToggleButton(t) && XmToggleButtonGetState(t))
            raiseShellCB(slot(kSlotMainWindow), const_cast<char *>("0"), nullptr);
    };
    clearDesignStatusLabel = [] {
        if (Widget w = slot(kSlotJacquardStatus)) setLabelText(w, "");
        // The current colour is written again when next drawn.
        for (int &v : weavePanelView.lastStatusColor) v = -1;
    };
    overlayImageUi = {showKeepColours, showStrength, switchWrinkleOn};
    fabricReadUi.generatorType = [](int type) {
        setCreateWWTypeCB(nullptr, const_cast<char *>(type == 1 ? "2" : "1"), nullptr);
    };
    fabricReadUi.floatChoices = [] {
        if (Widget w = XtNameToWidget(topLevel, "*warpFloatMode")) setOptionMenuIndex(w, warpFloatMode);
        if (Widget w = XtNameToWidget(topLevel, "*weftFloatMode")) setOptionMenuIndex(w, weftFloatMode);
        if (Widget w = XtNameToWidget(topLevel, "*cutFloatBorder")) setToggleState(w, designImage.cutFloatImageBorder);
    };
    designOptionMenusReset = [] {
        for (int n : {69, 71})
            if (Widget w = slot(n)) setOptionMenuIndex(w, 0);
    };
    showDesignSizeFactors = [](int across, int along) {
        if (Widget w = slot(69)) setOptionMenuIndex(w, across);
        if (Widget w = slot(71)) setOptionMenuIndex(w, along);
    };
}

void loadCB(Widget, XtPointer client, XtPointer call) {
    if (loadInProgress) return;
    // The dialog closes on OK (the OK action is loadCB alone).
    if (Widget fsb = fileDialog()) XtUnmanageChild(fsb);
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    if (!cbs || !cbs->value) return;
    char *text = nullptr;
    if (!XmStringGetLtoR(cbs->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) || !text) return;
    const std::string path = text;
    XtFree(text);
    static char typeText[16];
    std::snprintf(typeText, sizeof typeText, "%d", clientNumber(client, 0));
    requestLoad(path.c_str(), typeText);
}

void forceFabricCB(Widget, XtPointer client, XtPointer) {
    const int kind = clientNumber(client, 0);
    if (kind == 3 || kind == 4) {
        // The multi-fabric page prints a fabric per cell: no page of three then.
        multiFabricCount = multiFabricPrintActive() ? multiFabricColumns() * multiFabricRows() : 1;
        forceFabric(kind);
        if (kind == 3) showThreeFabrics();
        for (int k = 0; k < 2; ++k)
            if (Widget b = slot(10 + k)) {
                char label[256];
                std::snprintf(label, sizeof label, "%s %d...", message(152), k + 2);
                XmString s = XmStringCreateLocalized(label);
                XtVaSetValues(b, XmNlabelString, s, nullptr);
                XmStringFree(s);
            }
        return;
    }
    forceFabric(kind);
}

// The Print menu's three-fabrics toggle: on, a new page of three fabrics
// (the second and third chosen anew); off, the fabric page shows the current
// fabric alone.
void threeFabricsCB(Widget w, XtPointer, XtPointer) {
    if (w && XmIsToggleButton(w) && XmToggleButtonGetState(w)) {
        forceFabricCB(w, const_cast<char *>("3"), nullptr);
        return;
    }
    threeFabrics = 0;
    showThreeFabrics();
}

// The file list shows the file the dialog proposes as chosen, and no other:
// Mended: the list kept the entry chosen at an earlier opening (another
// folder's name, or the last save's) highlighted beside a different
// proposal, and a double click there took a file the user did not mean.
static void showProposedInList(Widget fsb, const std::string &full, const std::string &name) {
    Widget list = XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST);
    if (!list) return;
    XmListDeselectAllItems(list);
    if (name.empty()) return;
    // The list names its files by their whole path or, in the relative
    // path mode, by their names alone.
    for (const std::string &item : {full, name}) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(item.c_str()));
        const int at = XmListItemPos(list, s);
        if (at > 0) {
            XmListSelectPos(list, at, False);
            XmListSetBottomPos(list, at);
        }
        XmStringFree(s);
        if (at > 0) return;
    }
}

void setFilePathCB(Widget, XtPointer client, XtPointer) {
    Widget fsb = fileDialog();
    if (!fsb) return;
    const int n = clientNumber(client, 0);
    static int listOnlyShown = 0;
    if (n == 1000) {
        Widget target = listOnlyShown ? XtNameToWidget(fsb, "*ItemsList") : XtNameToWidget(fsb, "*Text");
        if (target) {
            XtVaSetValues(fsb, XmNinitialFocus, target, nullptr);
            XmProcessTraversal(target, XmTRAVERSE_CURRENT);
        }
        return;
    }
    // A stored pattern is offered under its library name.
    if (n == 40 || n == 41) offerStoredPatternName(n - 40);
    const FileDialogPreset p = filePathPreset(n);
    listOnlyShown = p.listOnly;
    for (unsigned char child : {XmDIALOG_TEXT, XmDIALOG_SEPARATOR, XmDIALOG_SELECTION_LABEL})
        if (Widget c = XmFileSelectionBoxGetChild(fsb, child)) {
            if (p.listOnly)
                XtUnmanageChild(c);
            else
                XtManageChild(c);
        }
    if (Widget extra = slot(353)) {
        Widget panel = XtParent(extra);
        if (panel && panel != fsb) {
            if (p.extraPanel)
                XtManageChild(panel);
            else
                XtUnmanageChild(panel);
        }
    }
    showSaveFormatMenus(p.kind);
    showTextureControls(p.kind);
    // The folder of the kind (made at the first start); when it has gone,
    // the nearest one above it, never the program's own folder.
    const char *home = getenv("HOME");
    std::string folder = dialogStartFolder(p.path, home ? std::string(home) + "/" : std::string());
    if (folder.empty()) folder.assign(1, '/');
    XmString dir = XmStringCreateLocalized(const_cast<char *>(folder.c_str()));
    XtVaSetValues(fsb, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    if (!p.listOnly) {
        if (Widget text = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT)) {
            // A fabric save proposes where the save goes (beside a WIF).
            std::string name =
                dialogFileName(p.kind == 0 && dialogSaves(fsb) ? fabricSaveTarget(p.path) : p.path);
            // A weave saved is offered under its own name (a draft's, a
            // design's), not under the last weave file's or the placeholder.
            if (p.kind == 1 && dialogSaves(fsb) && !weaveState.weaveName.empty()) {
                name = dialogFileName(weaveState.weaveName);
                const size_t dot = name.rfind('.');
                if (dot != std::string::npos && dot > 0 && name.size() - dot <= 5) name.resize(dot);
            }
            // The placeholder is no name the user gave: the weave and the
            // design image dialogs propose the folder alone.
            if (p.kind == 1 || p.kind == 17 || p.kind == 20) {
                std::string bare = name;
                const size_t dot = bare.rfind('.');
                if (dot != std::string::npos && dot > 0) bare.resize(dot);
                if (bare == message(195)) name.clear();
            }
            std::string full = folder == "/" ? std::string() : folder;
            full += '/';
            // Mended: an open proposed the last fabric's name when no such
            // file is there (the placeholder "noname" of a new user): OK
            // then failed on a file the dialog itself had made up. An open
            // proposes a file that exists, else the folder alone.
            struct stat st;
            if (!name.empty() && !dialogSaves(fsb) && (stat((full + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
                name.clear();
            full += name;
            XmTextFieldSetString(text, const_cast<char *>(full.c_str()));
            XmTextFieldSetInsertionPosition(text, XmTextPosition(full.size()));
            showProposedInList(fsb, full, name);
        }
    }
    if (p.kind == 29) {
        updateExportSizeInfo();
    } else if (Widget label = XmFileSelectionBoxGetChild(fsb, XmDIALOG_SELECTION_LABEL)) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(message(135)));
        XtVaSetValues(label, XmNlabelString, s, nullptr);
        XmStringFree(s);
    }
}

static void setButtonLabel(Widget box, unsigned char child, int messageNumber) {
    Widget b = XmMessageBoxGetChild(box, child);
    if (!b) return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(message(messageNumber)));
    XtVaSetValues(b, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void askSaveFabricFirst(int helpMessage) {
    Widget q = slot(kSlotQuestionDialog);
    if (!q) {
        saveChangesAnswerCB(nullptr, const_cast<char *>("1"), nullptr);
        return;
    }
    setButtonLabel(q, XmDIALOG_OK_BUTTON, 656);
    setButtonLabel(q, XmDIALOG_CANCEL_BUTTON, 657);
    setButtonLabel(q, XmDIALOG_HELP_BUTTON, helpMessage);
    XtRemoveAllCallbacks(q, XmNokCallback);
    XtRemoveAllCallbacks(q, XmNcancelCallback);
    XtRemoveAllCallbacks(q, XmNhelpCallback);
    XtAddCallback(q, XmNokCallback, saveChangesAnswerCB, const_cast<char *>("2"));
    XtAddCallback(q, XmNcancelCallback, saveChangesAnswerCB, const_cast<char *>("1"));
    XtAddCallback(q, XmNhelpCallback, saveChangesAnswerCB, const_cast<char *>("3"));
    if (Widget help = XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON)) XtManageChild(help);
    XmString text = XmStringCreateLocalized(const_cast<char *>(message(655)));
    XtVaSetValues(q, XmNmessageString, text, nullptr);
    XmStringFree(text);
    XtManageChild(q);
}
