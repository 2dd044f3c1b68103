// The fabric browser's batches: every shown fabric opened in turn and saved
// in another form. The XML and HTML export (command 65), the save by type
// (Alt s, x, h, t: types 0, 4, 15 and 29) and the card output (Alt k). Each
// batch is a chain of steps; the window side runs the steps on Xt time-outs
// and gives the program's actions through the hooks below, which tests
// replace with recording functions. No X here: the window side is
// fabric_browse_batches_x.cpp.
#pragma once

#include <string>

enum FabricBatchKind : int { kFabricBatchExport, kFabricBatchSaveByType, kFabricBatchCards, kFabricBatchKinds };

struct FabricBatchHooks {
    // The browser window is realized and viewable.
    int (*viewable)() = nullptr;
    // The shown fabrics, and making the index-th of them current.
    int (*shownCount)() = nullptr;
    void (*makeCurrent)(int index) = nullptr;
    // The current fabric through the browser's load hook: 1 when it is the
    // open fabric afterwards (0: a question about the fabric open before is
    // pending, or the load failed).
    int (*open)() = nullptr;
    // Loading changed the fabric (re-read linked files).
    int (*loadChanged)() = nullptr;
    // Saves the open fabric again under its name with a save type.
    void (*save)(int type) = nullptr;
    // Patterns applied again, warp to weft, the weave's smallest repeat and
    // the weft denting text (before a type-0 save).
    void (*normalise)() = nullptr;
    // The texture export's name: ready (the last one written), and prepared
    // for the current fabric with an old file of that name removed.
    int (*exportNameReady)() = nullptr;
    void (*prepareExportName)() = nullptr;
    // The card of the open fabric under `name` in the selected card format.
    void (*writeCard)(const std::string &name) = nullptr;
    // The fabric view to its simulated view.
    void (*simulatedView)() = nullptr;
    // The browser window opened (command 35) and closed.
    void (*openWindow)() = nullptr;
    void (*closeWindow)() = nullptr;
    // The information dialog shown with a text, and its text replaced.
    void (*information)(const std::string &text) = nullptr;
    void (*progress)(const std::string &text) = nullptr;
    // The batch's next step after ms milliseconds; cancel drops it.
    void (*schedule)(int batch, int ms) = nullptr;
    void (*cancel)(int batch) = nullptr;
    // Setup values: RELOAD_CODED=.
    int (*reloadCoded)() = nullptr;
    // A card name cut of its network suffix.
    std::string (*cardName)(const std::string &fabricName) = nullptr;
    // The shown fabric's file name.
    std::string (*fabricName)(int index) = nullptr;
    // The card file the card output writes (for its progress text).
    std::string (*cardFileName)() = nullptr;
};
extern FabricBatchHooks fabricBatchHooks;

struct FabricBatchState {
    int running[kFabricBatchKinds] = {};
    int index[kFabricBatchKinds] = {};  // the fabric of the last step (-1 before the first)
    int type = 0;                        // save by type: 0, 4, 15 or 29
    int exported = 0;                    // fabrics done by the export
    int skipped = 0;                     // fabrics that did not open (nothing saved)
};
extern FabricBatchState fabricBatches;

// Command 65. windowOpen: the browser is open (the first step at once),
// else it is opened and the first step follows after 3000 ms. False when
// the export runs already.
bool startFabricExport(int windowOpen);
void fabricExportStep();
// Alt s, x, h, t. False when it runs already, without fabrics or with
// another type.
bool startFabricSaveByType(int type);
void fabricSaveByTypeStep();
// Alt k. False when it runs already or without fabrics.
bool startFabricCardOutput();
void fabricCardStep();
// One step of a batch by its kind (the window side's time-out).
void fabricBatchStep(int batch);
// The save by type and the card output stop (a key move or a press in the
// browser); the export goes on.
void stopFabricBrowseBatches();
// The export and the other batches stop (the window was closed).
void stopAllFabricBrowseBatches();

// The progress text "%s %d / %d %s\n%s..." of the save by type and the
// card output (message, position, count, label, "please wait").
std::string fabricBatchProgress(int message, int position, int count, const std::string &label);
// The label of a save type (0: message 551, 4 "XML", 15 "HTML", 29:
// message 491).
std::string fabricSaveTypeLabel(int type);
// Milliseconds between the steps of a save by type.
int fabricSaveTypeDelay(int type);
