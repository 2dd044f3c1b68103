// The window side of the image exports: the texture format menu and the
// size line of the file dialog, the path overview, and what the exports
// need of the windows (messages, the bell, time-outs, the jacquard window's
// button, the save dialog's name).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "fabric/file_dialog.h"
#include "fabric/image_exports.h"
#include "fabric/loader_callbacks.h"
#include "motifc/layer.h"
#include "motifc/xhelpers.h"
#include "shell/dispatcher.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/settings.h"
#include "shell/slots.h"
#include "shell/spinentries.h"
#include "shell/unitfields.h"
#include "simulation/print/print_job.h"

extern int simulationShown;
void realViewCB(Widget w, XtPointer client, XtPointer call);

const char *message(int n);
extern int viewKind;  // the main view's kind (view state)

// The image-save timer's time-out (client data 1).
void imageSaveTimerCB(XtPointer, XtIntervalId *) { imageSaveTimerFired(); }

namespace {

Widget fileDialogImageExports() { return slot(kSlotFileSelection); }

void showErrorImageExports(const char *text) {
    if (Widget w = slot(kSlotErrorDialog))
        showMessageBox(w, text);
    else
        std::fprintf(stderr, "%s\n", text);
}

void bellImageExports() {
    if (Widget w = slot(kSlotMainWindow))
        if (XtIsRealized(w)) XBell(XtDisplay(w), 0);
}

struct Pending {
    void (*fn)(int);
    int arg;
};

void runPending(XtPointer client, XtIntervalId *) {
    auto *p = static_cast<Pending *>(client);
    const Pending copy = *p;
    delete p;
    copy.fn(copy.arg);
}

void after(int ms, void (*fn)(int), int arg) {
    Widget w = slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel;
    if (!w) return;
    XtAppAddTimeOut(XtWidgetToApplicationContext(w), unsigned(ms), runPending, new Pending{fn, arg});
}

void designImageWritten() {
    if (Widget w = slot(kSlotDesignWritten)) XtSetSensitive(w, True);
}

unsigned long armSaveTimer(int ms) {
    Widget w = slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel;
    if (!w) return 0;
    return XtAppAddTimeOut(XtWidgetToApplicationContext(w), unsigned(ms), imageSaveTimerCB, XtPointer(1));
}

void cancelSaveTimer(unsigned long id) { XtRemoveTimeOut(XtIntervalId(id)); }

// Mended: the texture dialog showed the simulated fabric so that its size
// follows the densities, and left it shown after the dialog went: the main
// view stayed enlarged (the fabric at its real size) while the zoom field
// and the title still gave the weave view's 100 %. The weave view it left
// comes back once the dialog is gone and the texture's job has ended.
int keptWeaveViewKind = 0;  // the weave view kind to give back (0: none)

void giveBackWeaveView(XtPointer, XtIntervalId *) {
    if (!keptWeaveViewKind) return;
    Widget fsb = slot(kSlotFileSelection);
    if (printSettings.jobRunning || (fsb && XtIsManaged(fsb))) {
        // The texture is still being written, or the dialog came back.
        if (fsb && !XtIsManaged(fsb))
            XtAppAddTimeOut(XtWidgetToApplicationContext(fsb), 200, giveBackWeaveView, nullptr);
        return;
    }
    const std::string kind = std::to_string(keptWeaveViewKind);
    keptWeaveViewKind = 0;
    if (simulationShown) realViewCB(slot(kSlotMainWindow), const_cast<char *>(kind.c_str()), nullptr);
}

void fileDialogGone(Widget w, XtPointer, XtPointer) {
    if (keptWeaveViewKind) XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, giveBackWeaveView, nullptr);
}

// The program's toggles behind the exports' options (the command
// dispatcher's).
struct InstallImageExports {
    InstallImageExports() {
        imageExportLinks.reduceColours = &commandSettings.textureIndexed;
        imageExportLinks.alpha = &commandSettings.textureAlpha;
        imageExportLinks.textureName = &commandSettings.textureExportOption;
        imageExportLinks.designResize = &commandSettings.imageResolutionFromDensity;
        imageExportLinks.showError = showErrorImageExports;
        imageExportLinks.bell = bellImageExports;
        imageExportLinks.after = after;
        imageExportLinks.designImageWritten = designImageWritten;
        armImageSaveTimer = armSaveTimer;
        cancelImageSaveTimer = cancelSaveTimer;
        imageExportLinks.saveNameText = getSaveNameText;
        imageExportLinks.showSimulation = [] {
            if (simulationShown) return;
            // The view the texture dialog leaves is given back when it goes.
            if (!keptWeaveViewKind) keptWeaveViewKind = viewKind == 1 || viewKind == 4 || viewKind == 9 ? viewKind : 9;
            realViewCB(nullptr, const_cast<char *>("11"), nullptr);
        };
    }
} installImageExports;

}  // namespace

// The option menu of the texture formats in the dialog's extra panel.
Widget textureFormatMenu() {
    Widget extra = slot(353);
    Widget panel = extra ? XtParent(extra) : nullptr;
    return panel ? XtNameToWidget(panel, "*textureFormatMenu") : nullptr;
}

void updateExportSizeInfo();

void setTextureFormatCB(Widget, XtPointer client, XtPointer) {
    const int format = client ? std::atoi(static_cast<const char *>(client)) : 0;
    if (format < 0 || format > 2) return;
    textureFormat = format;
    const std::string path = withFileSuffix(setupPath(SK_PATH_TEXTURES), textureSuffix(format));
    setSetupPath(SK_PATH_TEXTURES, path.c_str());
    if (Widget fsb = fileDialogImageExports()) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(setupPath(SK_PATH_TEXTURES)));
        XtVaSetValues(fsb, XmNdirSpec, s, nullptr);
        XmStringFree(s);
    }
    updateExportSizeInfo();
}

// The panel's texture controls are for the texture alone; its spin entries
// show the texture's resolution and repeat counts.
void showTextureControls(int kind) {
    manageWidget(textureFormatMenu(), kind == 29);
    manageWidget(slot(kSlotTextureAlpha), kind == 29);
    manageWidget(slot(kSlotTextureGrey), kind == 29);
    Widget extra = slot(353);
    Widget panel = extra ? XtParent(extra) : nullptr;
    for (const char *name : {"*spin79", "*spin80", "*spin81", "textureControls"})
        manageWidget(panel ? XtNameToWidget(panel, name) : nullptr, kind == 29);
    if (kind != 29) return;
    // The size line follows the densities of the simulated fabric that the
    // texture holds.
    if (imageExportLinks.showSimulation) imageExportLinks.showSimulation();
    static bool watched = false;
    if (Widget fsb = slot(kSlotFileSelection); fsb && !watched) {
        watched = true;
        XtAddCallback(fsb, XmNunmapCallback, fileDialogGone, nullptr);
    }
    setSpinEntryRange(79, 1, 2400);
    setSpinEntryRange(80, 0, 999);
    setSpinEntryRange(81, 0, 999);
    setSpinEntryInt(79, &textureExport.resolution);
    setSpinEntryInt(80, &textureExport.countAcross);
    setSpinEntryInt(81, &textureExport.countAlong);
}

// Mended: OK took the texture's repeats, resolution and millimetres as they
// stood at the last Return in their fields: numbers typed and left with Tab
// or a click showed in the dialog and went unused (the size stayed that of
// one repeat, refused as too large where the repeat is). OK takes what the
// fields show.
void takeTypedTextureFields() {
    Widget extra = slot(353);
    Widget panel = extra ? XtParent(extra) : nullptr;
    if (!panel) return;
    for (const char *name : {"*spin79T", "*spin80T", "*spin81T"})
        if (Widget t = XtNameToWidget(panel, name)) upDownNumCB(t, const_cast<char *>("0"), nullptr);
    readUnitField(59);
    readUnitField(60);
}

void showPathSetupCB(Widget, XtPointer, XtPointer) {
    if (Widget w = slot(kSlotPathOverview)) setLabelText(w, pathOverviewText().c_str());
    if (Widget w = slot(kSlotPrinterOverview)) setLabelText(w, printerOverviewText().c_str());
}

// The hidden print-colour copy as an Xt time-out (client data 1 the first
// call).
void writePrintMatchedTextureCB(XtPointer client, XtIntervalId *) {
    writePrintMatchedTexture(client ? 1 : 0);
}
