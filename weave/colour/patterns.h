// The pattern records of the fabric: warp and weft colour patterns and the
// other per-thread patterns, the per-thread colour arrays derived from them,
// side repeats, sequence hashes, sequence operations, colour-blanket
// sections and the pattern-text undo rings of the warp and weft fields.
// No X here; the pattern editor window installs its hooks (patternFieldUi).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "weave_editor/xt_types.h"

// Kinds: 0 warp, 1 weft, 2 selvedge, 3 variable weft density, 4 warp tension,
// 5 loom speed, 6 selvedge variations, 7 terry, 8 pile height, 9 pile
// tension, 10 ground tension, 11 second weft, 12 and 13 the two warp beams,
// 14 scratch.
constexpr int kPatternRecords = 15;
constexpr int kPerThreadLength = 65535;
constexpr int kMaxSections = 30;

struct PatternRecord {
    std::vector<int> runLengths;
    std::vector<uint8_t> runColors;  // relative to the side, 0..24
    std::vector<uint8_t> sequence;   // absolute codes (weft 25..49)
    int runCount = 0;
    int threadCount = 0;  // 0 = no sequence
    int colorThreadCounts[25] = {};
    int blanketColorUsed[25] = {};
    int blanketActiveColorUsed[25] = {};
    int sectionCount = 1;
    int sectionLength = 176;
    uint8_t colorsInUse = 0;
    int8_t mirrorMode = -1;  // -1 none, 0 full mirror, 1 mirror without the end runs
    uint8_t separatorColor = 255;
    uint8_t restartPerSection = 0;
    uint8_t separatorCount = 0;
    uint8_t activeSectionCount = 1;
    uint8_t sectionActive[25] = {};
    uint8_t sectionColorMaps[kMaxSections][25] = {};
    // Weft record: its colour-49 picks are special picks (the weave editor
    // shows their set cells in grey).
    uint8_t specialPicks = 0;
    uint8_t repeatSize = 0;  // threads of a colour remap's repeat (0: none)
};

extern PatternRecord patternRecords[kPatternRecords];
// The number of thread colours in use on side 0 (warp) or 1 (weft): the
// colours with threads in the side's pattern (what colorsInUse holds after a
// rebuild, counted afresh); 0 for other sides.
int patternColourCount(int side);
// On/off switch of the kinds 3..10 (other entries unused).
extern int patternKindEnabled[11];
// 0 no blanket, 1 sections with on/off switches, 2 all sections.
extern int blanketMode;
// Ground ends of the fabric (50..65533): the fabric's ends field, the total
// of warp threads of the fabric's properties.
extern int &totalWarpEnds;
extern int warpRepeat, weftRepeat;

struct PatternSettings {
    int firstWarpThreadRight = 0;  // "FIRST_WARP_THREAD_RIGHT="
    int oneRepeatSim = 0;          // "ONE_REPEAT_SIM="
    int keepPatternReverse = 0;    // "KEEP_PATTERN_REVERSE="
};
extern PatternSettings patternSettings;
// The hashes of the current warp and weft sequences as the apply path stored
// them (the slots a stored pattern file fills).
extern uint32_t storedPatternHashes[2];

// Start-up state of the records (section maps 1..29 drawn at random).
void initPatternRecords();

void rebuildThreadSequence(int kind);
bool resizeThreadColorSequence(int kind, int n);
int computeSideRepeat(int side);
// The colour repeat of a side's sequence: the fewest threads after which it
// repeats itself (a divisor of its thread count; 1 when every thread has the
// same colour, as a WIF's per-thread colour list often has).
int colourPatternRepeat(int side);
uint32_t threadSequenceHash(int kind);
void notePatternHashes(int flag);
// Armed by notePatternHashes(1): true when both sequences hash as remembered.
bool patternSequencesUnchanged();
void setThreadColorSequence(int side, int n);
// The weave editor's range selection for a side (selectionRect: x, y,
// width, height): true with the first thread and the count when a range is
// selected and the side's pattern has as many threads as the weave.
bool patternRangeSelection(int side, int &first, int &count);
void rotateThreadSequence(int kind, int k);
void reverseThreadSequence(int side, bool rangeOnly);
void applyBlanketSections(int side);
// Second weft of every pick back to none (49).
void clearSecondWeft();
// The "#SELVEDGE=" line: colour n as one run over the selvedge's threads;
// empty when the selvedge holds no threads.
std::string selvedgeLineText(int colour);

// Pattern fields. Without a window the texts live in patternFieldTexts.
struct PatternFieldUi {
    std::string (*getText)(int kind) = nullptr;
    void (*setText)(int kind, const char *text) = nullptr;
    void (*undoButtons)(int side, bool undo, bool redo) = nullptr;
    void (*mirrorMenu)(int side, int entry) = nullptr;
    void (*unitMenu)(int entry) = nullptr;                  // 0 threads, 1 lengths
    // The density fields into the fabric's densities, and shown again.
    void (*readDensities)() = nullptr;
    void (*showDensities)() = nullptr;
    void (*infoLabel)() = nullptr;                          // the label shows storedPatternNames
    void (*redisplay)() = nullptr;
    void (*focusField)(int side, int position) = nullptr;   // cursor and focus
    void (*highlight)(int colour) = nullptr;                // -1 removes it
    void (*scratchField)(int slot) = nullptr;               // field of kind 14
    void (*readLevels)() = nullptr;                         // fills patternDensityLevels
    void (*remapLevels)(const int source[9]) = nullptr;     // level i takes level source[i]
    void (*levelStatus)(int kind, int threads) = nullptr;   // switch label of kinds 3..10
    void (*swapDentingTexts)() = nullptr;                   // action 6
    // The dispatcher's command (5, 6, 7, 115..119 switch kinds 3..10 on or
    // off); without it the switch is flipped here.
    void (*runCommand)(int number) = nullptr;
    // Before each action of applyPatternCB: the window's settings are read
    // and, when the caller is the warp or weft field, its side (returned) is
    // armed for thread selection; -1 otherwise.
    int (*beforeApply)(Widget caller, int action) = nullptr;
    // A thread selected from a pattern field, marked in the fabric view.
    void (*flashThread)(int side, int thread) = nullptr;
    // The bracket option menu shows entry 0 (repeat groups) or 1 (fill groups).
    void (*bracketMenu)(Widget menu, int entry) = nullptr;
};
extern PatternFieldUi patternFieldUi;
extern std::string patternFieldTexts[kPatternRecords];
// Separator fields and restart toggles of the blanket (warp, weft).
extern std::string separatorFieldTexts[2];
extern int restartToggles[2];

// 0 threads, 1 lengths; factor and densities of the length form, taken
// by applyDensityFields before each conversion: the fabric's warp and weft
// densities (threads per 10 cm) after the density fields are read, and the
// factor 100 (mm) or 62.992126 (sixteenths of an inch) by unit field 6.
extern int patternUnitMode;
extern double patternLengthFactor;
extern double patternSideDensity[2];
void applyDensityFields();

std::string patternFieldText(int kind);
// Thread-count text of the kind's field: "1a" for a text shorter than two
// characters (the selvedge is emptied instead); empty after a reported error.
std::string getPatternFieldText(int kind);
// Kinds 3..10: the fabric's text (null: none) with the kind's switch.
void setPatternFieldText(int kind, const char *text);
// Checks and decodes; on success shows the text in the kind's field.
bool setPatternFromText(int kind, const char *text);
void rebuildPatternText(int kind);

// Pattern-text undo rings (warp and weft).
void recordPatternUndo(int side);
bool undoPatternText(int side);
bool redoPatternText(int side);
void restoreEquivalentPatternText(int side);
void resetPatternUndo();
void updatePatternUndoButtons(int side);
bool canUndoPatternText(int side);
bool canRedoPatternText(int side);
// The step the side's undo ring stands at (-1 after a reset).
int patternUndoPosition(int side);
extern int patternInUndo;
// Set while a mouse paint redraws the view by itself: the apply path stops
// before its redisplay and undo step.
extern int patternPaintActive;
extern int patternUndoResetPending;
extern int redisplayCount;  // redisplays asked for by the apply path
extern int applyPatternCalls;
// Non-zero while applyPatternCB runs (the pattern editor's busy flag).
extern int patternApplyBusy;
// The fields show lengths (non-zero) rather than thread counts.
int patternUnitIsLength();
// Shows the unit again on the switches of the weft density levels and the
// pile heights (after a change of the unit system).
void relabelLevelSwitches();
// The on/off switch of the kind decoded by action 20..22 or 42..46.
int patternFieldSwitch(int action);
// Decodes again every level kind that is switched on (actions 20, 21, 22,
// 42..46, in that order), as each redisplay does.
void reapplyActivePatterns();
// One of the kinds the weave editor draws beside the weave (weft density,
// warp tension, loom speed, the kinds 6 and 7) is switched on.
bool weaveShowsLevelKinds();

// The recolour tool: letter field (slot 264), side, and its two options.
extern std::string recolorFieldText;
extern int recolorSide;
extern int recolorRandom;
extern int recolorKeepLooks;
// Splits one colour over the listed ones, or merges the listed colours.
bool recolorPattern(int side);

// Text that action 26 decodes into the scratch record (not owned).
extern const char *pendingPatternText;
void setPendingPatternText(const char *text);
// Fabric reader: the warp reversed and realigned to start at the right.
void mirrorWarpPattern();
// Switches the fields between thread counts (0) and lengths (1); false
// (mode unchanged) when a field is empty or does not convert.
bool setPatternUnitMode(int mode);
void setBracketCB(Widget w, XtPointer clientData, XtPointer callData);
void setUnitCB(Widget w, XtPointer clientData, XtPointer callData);

// The threading text of ends first..last-1 for the fabric report (shaft
// numbers from 1, groups in bold with markup); empty when it would not help.
// Lives until the next call. Message texts come through patternMessageText.
const char *patternMarkupText(int markup, int summary, int first, int last);
extern const char *(*patternMessageText)(int number);

// -1 none, 0 warp, 1 weft: the field that called the apply in progress.
extern int patternFocusSide;
// Names of the stored patterns in use (warp, weft), shown by the pattern
// info label; empty when none. They follow the fabric's pattern codes when
// those are read or found in the library; forgetting them (command 233)
// leaves the codes.
extern std::string storedPatternNames[2];
// The names from the fabric's codes, shown in the label.
void takeStoredPatternNames();
// The pattern info label's text (empty when neither name is set).
std::string patternInfoText();
// The densities of kind 3's nine levels a..i, as merging compares them
// (the window reads them from the level rows first).
extern double patternDensityLevels[9];
// Action 51: equal density levels merged, used levels made consecutive.
void mergeDensityLevels();
// Actions 6 (full) and 8: warp and weft change places.
void exchangeWarpAndWeft(bool full);
// Actions 3 (side 0, left to right) and 9 (side 1, top to bottom).
void mirrorFabric(int side);
// Position map of kind's text (n entries, -1 unfilled) that action 118 fills.
int *patternThreadMap(int kind, int n);
void freePatternThreadMap();
// Runs one numbered action of the pattern editor (headless part).
void applyPatternAction(int action, int fromSide);
// Wc callback of the pattern editor: action atoi(clientData).
void applyPatternCB(Widget w, XtPointer clientData, XtPointer callData);
