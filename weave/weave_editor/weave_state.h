// The weaving program's one record of the current weave and dobby draft, the
// undo ring, and the hooks through which the weave editor window shows what
// this logic decides.
//
// Every weave change follows one protocol: saveUndoSnapshot(), the change,
// weaveChanged(0) (which fits the matrices and re-derives the draft fields),
// then redrawWeaveEditor().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "weave_editor/bit_matrix.h"

constexpr int kMaxShafts = 100;  // a draft exists only below this

struct WeaveDraftState {
    BitMatrix weave;  // column = end, row = pick; set = end raised
    int ends = 2;
    int picks = 2;
    int shafts = 2;
    BitMatrix liftingPlan;  // column = shaft, row = pick
    std::vector<int32_t> threading = std::vector<int32_t>(kThreadLimit, kUnthreaded);
    int dobbyWeave = 1;  // "DOBBY_WEAVE="
    int draftVisible = 0;
    std::vector<uint8_t> warpThreadColors = std::vector<uint8_t>(65535, 0);
    std::vector<uint8_t> weftThreadColors = std::vector<uint8_t>(65535, 0);
    std::vector<uint8_t> secondWeftThreadColors = std::vector<uint8_t>(65535, 49);  // 49 = none
    uint8_t hiddenColorFlags[50] = {};
    int selectionCorners[4] = {};
    int selectionRect[4] = {};
    uint8_t editingWeave = 1;
    int weaveEditState = 0;
    int liftPlanInStoredOrder = 0;
    int pasteOrigin[2] = {1, 1};
    int liveWeaveAssign = 0;
    BitMatrix weaveClipboard;
    // Layers of a multi-layer weave (1..16 each) and the texts that weave
    // files carry with the weave (their denting and regulator are the warp
    // and weft spacing texts, getSpacingText).
    int warpLayers = 1;
    int weftLayers = 1;
    std::string weaveName;     // "BFNAME="
    std::string comment;       // "BCOMMENT="
    std::string warpLayout;    // "BWARP_LAYOUT="
    std::string weftLayout;    // "BWEFT_LAYOUT="
    std::string draftingCode;  // "DRAFTING_CODE="
    char day[3] = {};
    char month[3] = {};
    char year[5] = {};
};

extern WeaveDraftState weaveState;
// The picks of the weave being edited.
int weavePickCount();

// Settings of the setup file that this logic reads (the shell fills them).
struct WeaveEditorSettings {
    int clearDraftingOnCopy = 1;  // "CLEAR_DRAFTING_ON_COPY="
    int undoLevels = 16;          // "WEAVE_UNDO_LEVELS="
    int leftTieup = 0;            // "LEFT_TIEUP="
    int mirrorCard = 0;           // "MIRROR_CARD="
};
extern WeaveEditorSettings weaveSettings;

// Start state of the weave editor: 2 x 2 plain weave, 2 shafts, clear
// lifting plan, every end unthreaded, colour sequences 0, empty undo ring.
void initWeaveDraftState();

// What the weave editor window shows of this logic's decisions. The window
// installs these; each may stay null (headless use and tests).
struct WeaveEditorUi {
    void (*showUndoButtons)(bool undoSensitive, bool redoSensitive) = nullptr;
    void (*setSelectionControlSensitive)(int state) = nullptr;  // widget slot 147
    // The edit state shown: the editor's selection tools made sensitive by
    // it and the edit cursor recoloured (and defined while the editor is up).
    void (*showEditState)(int state) = nullptr;
    void (*showDobbyToggle)(int on) = nullptr;                  // toggle slot 440
    void (*showShaftsWanted)(int value, int minimum, int maximum) = nullptr;  // spin entry 32
    void (*showInformation)(int messageNumber) = nullptr;       // information dialog
    void (*drawShaftHighlight)() = nullptr;
    void (*repaint)() = nullptr;  // the weave view painter
    // The window's share of the weave change step: size fields and
    // sensitivities (mode as given), then the scroll bars and a full redraw.
    void (*showWeaveChange)(int mode) = nullptr;
    void (*refreshNumberFields)() = nullptr;  // spin entries 179-182
    // Whether a window of the window table is mapped (the editor is 3).
    bool (*windowMapped)(int window) = nullptr;
    // The editor's companions after its repaint: the cross-section strips,
    // the numeric weave texts.
    void (*redrawCompanions)() = nullptr;
    // The weave comment field shows the weave's comment ("BCOMMENT=").
    void (*showWeaveComment)(const std::string &comment) = nullptr;
};
extern WeaveEditorUi weaveEditorUi;

// ---- Undo ring ----------------------------------------------------------

struct UndoSlot {
    BitMatrix weave;
    BitMatrix liftingPlan;
    uint8_t editState = 0;
    int selectionCorners[4] = {};
    uint8_t editingWeave = 0;
    // The threading of the weave stored in this slot, as many entries as
    // that weave is wide; absent when memory ran out.
    std::optional<std::vector<int32_t>> threading;
    std::optional<std::string> spacingTexts[2];
    std::optional<std::string> patternTexts[11];
    int shafts = 0;
    uint8_t dobbyWeave = 0;
    int sequence = 0;
    // The weave's name goes back with the weave (the title names it).
    std::string weaveName;
    // The history states before and after the snapshot: undo brings back
    // the first, redo the second (the unsaved-work mark follows them).
    uint64_t stateBefore = 0, stateAfter = 0;
};

struct UndoRing {
    std::vector<UndoSlot> slots;
    int size = 0;
    int position = -1;
    int top = -1;
};
extern UndoRing undoRing;

void allocUndoRing();
void saveUndoSnapshot();
// Marks a change to what an undo snapshot holds (weave, lifting plan,
// threading, patterns, shafts) made without a snapshot of its own: the
// fabric is marked changed and stands at a history state of its own, so
// that an undo, a redo or a save later compare against the state that
// holds the change. The slots next to it take the new state where they
// led to the old one (undo and redo carry the change along with them).
void markWeaveChanged();
void undoWeave(int redraw);
void redoWeave();
void updateUndoButtons();
bool canUndoWeave();
bool canRedoWeave();
void swapUndoPatternText(int field, UndoSlot &slot);
void swapUndoFieldText(int field, UndoSlot &slot);
void swapUndoSpacingText(int side, UndoSlot &slot);
int isLiveWeaveAssignOn();
void updateLiftPlanOrientation();

// Set by undo and redo when the thread counts change; the next weave change
// step marks the fabric modified and clears it.
extern bool weaveSizeChangePending;

// ---- Hidden-colour rule -------------------------------------------------

// Some warp colour (0..24) is hidden and used by the warp pattern.
bool warpHiddenInUse();
// Some weft colour (25..49) is hidden and used by the weft pattern.
bool weftHiddenInUse();
inline bool isPickHidden(int pick) {
    const uint8_t c = weaveState.weftThreadColors[size_t(pick)];
    return c < 50 && weaveState.hiddenColorFlags[c];
}
inline bool isEndHidden(int end) {
    const uint8_t c = weaveState.warpThreadColors[size_t(end)];
    return c < 50 && weaveState.hiddenColorFlags[c];
}
