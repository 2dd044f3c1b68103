/*
 * Runs three independent batches over the shown fabrics, each a chain of short steps instead of a
 * loop, so the program stays responsive between fabrics. A start function marks its batch as
 * running and sets its index; each step moves the index on by one, opens that fabric, writes it
 * and schedules the next step. The chain ends when the index reaches the current count, when the
 * browser is no longer viewable or when a stop function clears the running flag. What is done to a
 * fabric goes through the hooks in fabricBatchHooks, and a hook that is not set is passed over.
 */
#include "browse/fabric_browse_batches.h"

#include <cstdio>

#include "qbase/random.h"
#include "shell/messages.h"

FabricBatchHooks fabricBatchHooks;
FabricBatchState fabricBatches;

namespace {

FabricBatchHooks &h() { return fabricBatchHooks; }

// Asked afresh by each step, so a list that shrinks during a batch ends it early. Without the hook
// the list counts as empty.
int count() { return h().shownCount ? h().shownCount() : 0; }
bool viewable() { return h().viewable && h().viewable(); }
void schedule(int batch, int ms) {
    if (h().schedule) h().schedule(batch, ms);
}
void information(const std::string &text) {
    if (h().information) h().information(text);
}
// Without a progress hook the text still appears, through the information hook.
void progress(const std::string &text) {
    if (h().progress) h().progress(text);
    else information(text);
}
void save(int type) {
    if (h().save) h().save(type);
}
// A fabric that did not open is not saved: the save would write the
// fabric open before.
bool openFabric(int index) {
    // The order matters: open takes no index and works on the current fabric. A missing open hook
    // counts as success.
    if (h().makeCurrent) h().makeCurrent(index);
    if (h().open && !h().open()) {
        ++fabricBatches.skipped;
        return false;
    }
    return true;
}
// Clearing the flag is enough to end the chain, since a step returns at once without it; cancel
// also drops the step already scheduled.
void stop(int batch) {
    fabricBatches.running[batch] = 0;
    if (h().cancel) h().cancel(batch);
}
// An unknown number gives an empty text, as std::string must not be built from a null pointer.
std::string msg(int n) {
    const char *m = message(n);
    return m ? m : "";
}

// One fabric of the save by type.
void saveByType(int index) {
    const int type = fabricBatches.type;
    if (!openFabric(index)) return;
    if (type == 0 && h().normalise) h().normalise();
    if (type == 29 && h().prepareExportName) h().prepareExportName();
    save(type);
}

// The flag goes down before the window closes, so a stopAllFabricBrowseBatches called by the
// closing finds no export to stop. The count is of fabrics opened: 5 shown with 1 skipped reports
// 4.
void finishExport() {
    FabricBatchState &s = fabricBatches;
    s.running[kFabricBatchExport] = 0;
    if (h().closeWindow) h().closeWindow();
    char text[64];
    std::snprintf(text, sizeof text, "Exported %d files", s.exported);
    information(text);
}

}  // namespace

std::string fabricBatchProgress(int message, int position, int count, const std::string &label) {
    char text[512];
    // For position 2 of 7 with label XML the first line ends in "2 / 7 XML" and message 11 follows
    // on the second. Text over 511 bytes is cut. The parameter hides the function message() here,
    // so the lookup goes through msg().
    std::snprintf(text, sizeof text, "%s %d / %d %s\n%s...", msg(message).c_str(), position, count, label.c_str(),
                  msg(11).c_str());
    return text;
}

std::string fabricSaveTypeLabel(int type) {
    switch (type) {
    case 0: return msg(551);
    case 4: return "XML";
    case 15: return "HTML";
    case 29: return msg(491);
    default: return std::string();
    }
}

int fabricSaveTypeDelay(int type) {
    switch (type) {
    case 15: return 2000;
    case 29: return 500;
    default: return 100;
    }
}

// ---- export of XML and HTML ----

bool startFabricExport(int windowOpen) {
    FabricBatchState &s = fabricBatches;
    if (s.running[kFabricBatchExport]) return false;
    s.running[kFabricBatchExport] = 1;
    s.index[kFabricBatchExport] = -1;
    s.exported = 0;
    s.skipped = 0;
    // A step ends the batch if the browser is not viewable, so a window only now being opened gets
    // 3000 ms to appear first.
    if (windowOpen) {
        fabricExportStep();
    } else {
        if (h().openWindow) h().openWindow();
        schedule(kFabricBatchExport, 3000);
    }
    return true;
}

void fabricExportStep() {
    FabricBatchState &s = fabricBatches;
    if (!s.running[kFabricBatchExport]) return;
    const int n = count();
    // Ends without a report and without closing the window.
    if (!viewable() || n <= 0) {
        s.running[kFabricBatchExport] = 0;
        return;
    }
    // The steps go on from the last fabric done; they never start again at
    // the first.
    const int next = s.index[kFabricBatchExport] + 1;
    if (next >= n) {
        finishExport();
        return;
    }
    s.index[kFabricBatchExport] = next;
    if (openFabric(next)) {
        // Only when loading changed the fabric and the setup value is on is it also saved as type
        // 0, ahead of the XML and HTML.
        if (h().loadChanged && h().loadChanged() && h().reloadCoded && h().reloadCoded()) save(0);
        save(4);
        save(15);
        ++s.exported;
    }
    // The next step follows after 5000 ms; the one after the last fabric
    // closes the window and reports.
    schedule(kFabricBatchExport, 5000);
}

// ---- save by type ----

bool startFabricSaveByType(int type) {
    FabricBatchState &s = fabricBatches;
    if (s.running[kFabricBatchSaveByType]) return false;
    if (type != 0 && type != 4 && type != 15 && type != 29) return false;
    const int n = count();
    if (n <= 0) return false;
    if (type != 29 && h().simulatedView) h().simulatedView();
    s.running[kFabricBatchSaveByType] = 1;
    s.type = type;
    s.skipped = 0;
    information(fabricBatchProgress(1140, 0, n, fabricSaveTypeLabel(type)));
    // The first fabric is saved here, not in a step, so the index starts at 0 and the first step
    // goes on to 1.
    s.index[kFabricBatchSaveByType] = 0;
    saveByType(0);
    schedule(kFabricBatchSaveByType, fabricSaveTypeDelay(type));
    return true;
}

void fabricSaveByTypeStep() {
    FabricBatchState &s = fabricBatches;
    if (!s.running[kFabricBatchSaveByType]) return;
    if (!viewable()) {
        s.running[kFabricBatchSaveByType] = 0;
        return;
    }
    const int n = count();
    const int next = s.index[kFabricBatchSaveByType] + 1;
    // A texture is written in the background: the next waits for it.
    if (s.type == 29 && next < n && h().exportNameReady && !h().exportNameReady()) {
        schedule(kFabricBatchSaveByType, 500);
        return;
    }
    if (next >= n) {
        information(msg(1141));
        s.running[kFabricBatchSaveByType] = 0;
        return;
    }
    s.index[kFabricBatchSaveByType] = next;
    // Types 0 and 4 step every 100 ms, so their text is renewed only about one time in five. The
    // position is the number of fabrics already passed: the second of 3 shows 1 / 3.
    if (s.type == 15 || s.type == 29 || qbase::qRandom() % 5 == 0)
        progress(fabricBatchProgress(1140, next, n, fabricSaveTypeLabel(s.type)));
    saveByType(next);
    schedule(kFabricBatchSaveByType, fabricSaveTypeDelay(s.type));
}

// ---- card output ----

bool startFabricCardOutput() {
    FabricBatchState &s = fabricBatches;
    if (s.running[kFabricBatchCards]) return false;
    const int n = count();
    if (n <= 0) return false;
    if (h().simulatedView) h().simulatedView();
    s.running[kFabricBatchCards] = 1;
    // Starting at -1 lets the step called below take fabric 0. The result is true even if that
    // step ends the batch at once because the browser is not viewable.
    s.index[kFabricBatchCards] = -1;
    const std::string file = h().cardFileName ? h().cardFileName() : std::string();
    information(fabricBatchProgress(1184, 0, n, file));
    fabricCardStep();
    return true;
}

void fabricCardStep() {
    FabricBatchState &s = fabricBatches;
    if (!s.running[kFabricBatchCards]) return;
    if (!viewable()) {
        s.running[kFabricBatchCards] = 0;
        return;
    }
    const int n = count();
    const int next = s.index[kFabricBatchCards] + 1;
    if (next >= n) {
        information(msg(1141));
        s.running[kFabricBatchCards] = 0;
        return;
    }
    s.index[kFabricBatchCards] = next;
    if (qbase::qRandom() % 5 == 0) {
        const std::string file = h().cardFileName ? h().cardFileName() : std::string();
        progress(fabricBatchProgress(1184, next, n, file));
    }
    if (openFabric(next)) {
        std::string name = h().fabricName ? h().fabricName(next) : std::string();
        if (h().cardName) name = h().cardName(name);
        if (h().writeCard) h().writeCard(name);
    }
    schedule(kFabricBatchCards, 1000);
}

void fabricBatchStep(int batch) {
    switch (batch) {
    case kFabricBatchExport: fabricExportStep(); break;
    case kFabricBatchSaveByType: fabricSaveByTypeStep(); break;
    case kFabricBatchCards: fabricCardStep(); break;
    default: break;
    }
}

// The flags are tested first so that cancel is not called for an idle batch.
void stopFabricBrowseBatches() {
    if (fabricBatches.running[kFabricBatchSaveByType]) stop(kFabricBatchSaveByType);
    if (fabricBatches.running[kFabricBatchCards]) stop(kFabricBatchCards);
}

void stopAllFabricBrowseBatches() {
    stopFabricBrowseBatches();
    if (fabricBatches.running[kFabricBatchExport]) stop(kFabricBatchExport);
}
