// The fabric browser's batches in the running program: the steps on Xt
// time-outs, and the program's own actions behind the batch hooks (open
// through the browser's load hook, save again by type, normalise, the
// texture's export name, the card writer, the information dialog).
#include <X11/Intrinsic.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "browse/fabric_browse_batches.h"
#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "colour/pattern_tools.h"
#include "colour/patterns.h"
#include "fabric/image_exports.h"
#include "fabric/image_loads.h"
#include "fabric/name_templates.h"
#include "jacquard/card_writer.h"
#include "motifc/layer.h"
#include "motifc/xglobals.h"
#include "motifc/xhelpers.h"
#include "shell/quillo.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "simulation/render/thread_positions.h"
#include "simulation/view/view_state.h"
#include "weave_editor/thread_ops.h"
#include "weave_editor/weave_change.h"
#include "weave_editor/weave_repeat.h"
#include "weave_editor/weave_state.h"

void browseFCB(Widget w, XtPointer client, XtPointer call);
void realViewCB(Widget w, XtPointer client, XtPointer call);
void savePreviousCB(Widget w, XtPointer client, XtPointer call);
Widget getFabricBrowserShell();
void moveFabricCursor(int delta);

namespace {

constexpr int kWindowFabricBrowserFabricBrowseBatches = 17;

// The pending time-out of each batch, 0 when there is none; a batch has at most one.
XtIntervalId gTimer[kFabricBatchKinds] = {};

Widget mainWidget() { return slot(kSlotMainWindow) ? slot(kSlotMainWindow) : topLevel; }

// The program's callbacks take their command as a string in the client data. They run before this
// returns, so a caller's local buffer will do for the length of the call.
void call(XtCallbackProc proc, const char *client) { proc(mainWidget(), const_cast<char *>(client), nullptr); }

// Before the browser exists there is no shell, so the command that opens it is sent from topLevel.
void browseFabricBrowseBatches(const char *command) {
    Widget w = getFabricBrowserShell();
    browseFCB(w ? w : topLevel, const_cast<char *>(command), nullptr);
}

void stepTimer(XtPointer client, XtIntervalId *) {
    const int batch = int(reinterpret_cast<intptr_t>(client));
    // Xt has already dropped a time-out that fired. The id is cleared before the step because the
    // step usually schedules again, and schedule() would otherwise remove a dead id.
    gTimer[batch] = 0;
    fabricBatchStep(batch);
}

void schedule(int batch, int ms) {
    if (!topLevel) return;
    // A new request replaces the pending one, so a batch cannot run two chains of steps side by
    // side.
    if (gTimer[batch]) XtRemoveTimeOut(gTimer[batch]);
    // The batch number travels in the pointer value itself, so there is nothing to allocate or
    // free.
    gTimer[batch] = XtAppAddTimeOut(XtWidgetToApplicationContext(topLevel), static_cast<unsigned long>(ms), stepTimer,
                                    reinterpret_cast<XtPointer>(intptr_t(batch)));
}

void cancel(int batch) {
    if (gTimer[batch]) XtRemoveTimeOut(gTimer[batch]);
    gTimer[batch] = 0;
}

int viewableFabricBrowseBatches() {
    Widget w = getFabricBrowserShell();
    return w && XtIsRealized(w) && windowMapped[kWindowFabricBrowserFabricBrowseBatches] && isWidgetViewable(w) ? 1 : 0;
}

// The cursor moves by a difference, and positions count the folders first. With 3 folders, index 2
// is position 5; from position 1 the move is 4.
void makeCurrent(int index) { moveFabricCursor(fabricFolderCount + index - fabricBrowseCurrentPosition); }

// Opened when the program's fabric is the item's file afterwards.
int open() {
    // The item is noted before opening so that the path check afterwards is against the fabric
    // asked for. A refused open beeps and returns 0; a path that differs returns 0 silently, and
    // the batch skips the fabric either way.
    const int item = fabricItemAtPosition(fabricBrowseCurrentPosition);
    if (item < 0 || openCurrentFabricEntry() != 2) {
        beep();
        return 0;
    }
    const char *now = setupPath(SK_PATH_FABRIC);
    return now && fabricItemPath(item) == now ? 1 : 0;
}

void save(int type) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", type);
    call(savePreviousCB, text);
}

// The colour patterns again, warp to weft, the weave cut to its smallest
// repeat, and the weft denting text from the groups.
void normalise() {
    call(applyPatternCB, "49");
    call(warp2weftCB, "2");
    WeaveDraftState &st = weaveState;
    if (st.ends > 2 || st.picks > 2) {
        // The period search starts from the full size and lowers px and py. A 16 by 8 weave
        // repeating every 4 by 4 is cut to 4 by 4; one with no smaller repeat is left alone and
        // gets no undo step.
        int px = st.ends, py = st.picks;
        if (findMatrixPeriod(&st.weave, &px, &py, 1, 1, 0, 0) && (px < st.ends || py < st.picks)) {
            // The snapshot must come before the size changes, or undo would bring back the cut
            // weave.
            saveUndoSnapshot();
            st.ends = std::clamp(px, 1, st.ends);
            st.picks = std::clamp(py, 1, st.picks);
            weaveChanged(0);
            redrawWeaveEditor();
        }
    }
    // Comes after the cut, so the denting text is made for the new number of picks.
    if (threadPositionSensitive()) updateDentingText(1, st.picks);
}

void informationFabricBrowseBatches(const std::string &text) { showMessageBox(slot(kSlotInformationDialog), text.c_str()); }

// The progress replaces the text of the shown dialog; it raises nothing.
void progress(const std::string &text) {
    Widget d = slot(kSlotInformationDialog);
    if (d && XtIsManaged(d)) setXmStringResource(d, XmNmessageString, text.c_str());
    else informationFabricBrowseBatches(text);
}

void writeCard(const std::string &name) {
    if (Widget f = slot(kSlotCardName)) XmTextFieldSetString(f, const_cast<char *>(name.c_str()));
    // The name goes both into the text field, if there is one, and into loomCardName before the
    // writer is called. A refusal is only printed to stderr, so no dialog holds up the remaining
    // cards.
    loomCardName = name;
    if (!writeCardCB(mainWidget(), const_cast<char *>("0"), nullptr))
        std::fprintf(stderr, "%s: %s\n", name.c_str(), cardWriterRefusal());
}

std::string cardName(const std::string &fabricName) {
    // The suffix function gets a writable, zero-ended copy, so the caller's name stays as it is.
    // The result becomes a std::string before the buffer goes.
    std::vector<char> buf(fabricName.begin(), fabricName.end());
    buf.push_back(0);
    return stripJc4NetworkSuffix(buf.data(), 0);
}

std::string fabricName(int index) {
    if (index < 0 || index >= fabricShownCount) return std::string();
    // index counts the shown fabrics; fabricOrder turns it into the place in fabricItems, which
    // may differ.
    const FabricBrowseItem &item = fabricItems[fabricOrder[index]];
    return item.name ? item.name : "";
}

void installHooks() {
    FabricBatchHooks &h = fabricBatchHooks;
    // A schedule hook already set means the hooks are in place, so later commands, or a test's own
    // hooks, are left untouched.
    if (h.schedule) return;
    h.viewable = viewableFabricBrowseBatches;
    h.shownCount = [] { return fabricShownCount; };
    h.makeCurrent = makeCurrent;
    h.open = open;
    h.loadChanged = [] { return int(fabricModifiedOnLoad); };
    h.save = save;
    h.normalise = normalise;
    // Argument 0 only asks whether the name is ready; 1 in the next hook prepares it for the
    // current fabric.
    h.exportNameReady = [] { return buildExportFileName(0); };
    h.prepareExportName = [] { buildExportFileName(1); };
    h.writeCard = writeCard;
    h.simulatedView = [] { call(realViewCB, "1"); };
    h.openWindow = [] { browseFabricBrowseBatches("35"); };
    h.closeWindow = [] { browseFabricBrowseBatches("36"); };
    h.information = informationFabricBrowseBatches;
    h.progress = progress;
    h.schedule = schedule;
    h.cancel = cancel;
    h.reloadCoded = [] { return setupInt(SK_RELOAD_CODED); };
    h.cardName = cardName;
    h.fabricName = fabricName;
    h.cardFileName = [] { return cardOutputName(1); };
}

}  // namespace

// The batches by the browser's command or key (fabricBrowseFileCommand).
void fabricBrowseBatchCommand(int command) {
    // Must come before any start: without the schedule hook a batch would do its first fabric and
    // never go on.
    installHooks();
    bool started = true;
    switch (command) {
    // Whether the browser is viewable now decides if the export opens it first. It returns here,
    // so an export that is refused gives no beep.
    case kFabricExport: startFabricExport(viewableFabricBrowseBatches()); return;
    case kFabricSaveFabric: started = startFabricSaveByType(0); break;
    case kFabricSaveXml: started = startFabricSaveByType(4); break;
    case kFabricSaveHtml: started = startFabricSaveByType(15); break;
    case kFabricSaveType29: started = startFabricSaveByType(29); break;
    case kFabricCardOutput: started = startFabricCardOutput(); break;
    default: return;
    }
    // A start is also refused while the same batch is running; that stays silent, and only an
    // empty list beeps.
    if (!started && fabricShownCount <= 0) beep();
}
