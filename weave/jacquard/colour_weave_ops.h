// The weave editor's operations on the colour weaves of the jacquard
// assignment (jacquardWeaveOperation, entered by the weave operation
// dispatcher) and the switches they keep.
#pragma once

#include <cstdint>
#include <vector>

// The colour-weave operations act on every colour.
extern uint8_t allColorWeaves;

// What the operations show in the weave editor's window; null headless.
struct ColourWeaveUi {
    void (*raiseEditor)() = nullptr;                       // widget slot 39
    void (*setWeftSpacingText)(const char *text) = nullptr;  // slot 84
    const char *(*weftSpacingText)() = nullptr;            // slot 84
    // Live assignment switched: slots 975, 976, 984..1003 sensitive while
    // off; when on, toggles 397 and 1037 off and the all-colours toggle 877 off.
    void (*liveAssignChanged)(int on) = nullptr;
    void (*allColoursChanged)(int on) = nullptr;  // toggle 877
    // The editor's weave saved as the weave file of "PATH_WEAVES=" (the
    // save-again path of weaves).
    void (*saveWeaveFile)() = nullptr;
    void (*redrawLoomWeaves)() = nullptr;  // the loom weaves view
    // Types 7 and 8: the weft colour pattern of the colour's weave from the
    // text of slot 474 (or "1a"), then the patterns applied.
    void (*weftPatternOfColour)(int colour) = nullptr;
};
extern ColourWeaveUi colourWeaveUi;

// Frees the current loom weave (headerFooter 1: the current header or footer
// weave) and redraws its view; nothing while no entry is current.
void freeCurrentLoomWeave(int headerFooter);

// The slots an operation of the target-set family acts on.
std::vector<int> colourWeaveTargets();
// Operation 69: the current colour's weave into the editor.
void loadColourWeaveIntoEditor();
// Operation 70: the editor's weave (or its selection of at least 2 x 2) into
// the current colour.
void storeEditorWeaveIntoColour();
// Operation 200's switch (on: all-colours mode off and the colour's weave
// loaded).
void setLiveWeaveAssign(int on);
// Command 62: the unnamed colour weaves saved as weave files "1", "2" ...
// (colour position + 1) into a folder named after the design beside the
// weaves' path; returns how many were saved.
int saveAllColorWeaves();

// The weft blanket's current reference weave for operations 206..210 and the
// redraw of the references after them (set by the weft blanket; null: the
// operations only return).
struct WeaveEntry;
extern WeaveEntry *(*blanketReferenceWeave)();
extern void (*drawBlanketReferences)();
