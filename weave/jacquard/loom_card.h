// The card in memory: one row per pick that the loom inserts, one bit per
// hook followed by the weft control bits, built from the current weave, the
// loom layout, the loom weaves and the fabric's control patterns. Also the
// hook order and pick map that the loom output dialog keeps beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kHookTypes = 25;
constexpr int kWeftControlBits = 512;
constexpr int kFlaggedPick = 65533;  // pick map: pick + this value marks a flagged extra row

struct LoomCard {
    int hookOrderActive = 0;
    std::vector<int64_t> hookOrder;  // one entry per hook: the weave end shown, -1 none
    int extraRowCount = 0;
    std::vector<int> pickMap;        // bodyPicks + extraRowCount entries
    int bodyPicks = 0;
    int totalRows = 0;
    std::vector<uint8_t> hookTypes;  // per hook, 0..24
    uint8_t weftBitTypes[kWeftControlBits] = {};
    std::vector<uint8_t> data;       // rows x rowBytes
    int rowBytes = 0;
    int hookBytes = 0;
    int rows = 0;
    int rowBits = 0;
    std::string hookOrderLabel;      // the label beside the hook order field
    // Whether the last build ran out of memory.
    int failed = 0;

    const uint8_t *row(int r) const { return data.data() + size_t(r) * size_t(rowBytes); }
    int bit(int r, int b) const { return (row(r)[b >> 3] >> (7 - (b & 7))) & 1; }
};
extern LoomCard loomCard;

// The text of the hook order field (widget slot 108).
extern std::string hookOrderText;

int buildLoomCard();
// What the user typed into the control fields, back into the settings
// before a card is built: the level fields of the control kinds in use and
// the variable weft density rows.
void readCardControlFields();
void countCardRows();
// Fills one part of card row `row`: hookPart 1 the hooks, 0 the weft control
// bits. `marks` is one byte per card row (plain-weave rows of third selvedges).
void buildCardRow(int row, int hookPart, const uint8_t *marks);
void finishCard();
void buildHookTypeMap(int hookPart);
void invertWeaveRow(int y);
bool isReadBackFormat();
int countWeaveHooks();
const char *hookTypeLabel(int type);
// One byte per card row of `rows`: 1 where a third selvedge takes the plain
// weave (PLAIN_WEAVE_SELVEDGE3=).
std::vector<uint8_t> plainSelvedgeMarks(int rows);
// The hook order, its label, the skip pattern and the pick map; the value
// count of the hook order when it is in force, else 0.
int updateCardOrderLists();

// The card-file read-back of the dobby formats that need it: 1 when it
// replaced the card, 0 when it produced no card.
int readBackCardCheck();

// Loom output state (the loom output dialog).
struct LoomOutputState {
    int heddleType = 0;
    int classJ = 1, classD = 0, classV = 0;
    int hooksFromWeave = 0;
    int edgesAndFringe = 0;
    int hookRowCursor = 0;
    int weftRowCursor = 0;
};
extern LoomOutputState loomOutputState;

// The punch information refresh: hook type storage, the card's rows, the
// Verdol hole count, the layout rows, the order lists (the result of
// updateCardOrderLists).
int displayPunchInfo();
// NO_HOOKS= for which the hook type map was last made (-1 before).
extern int punchInfoHooks;
// NO_HOOKS= rounded up to whole Verdol cards of 448 holes.
extern int verdolHoleCount;

// What the loom output dialog shows of this logic; each may stay null.
struct LoomDialogUi {
    void (*refreshLayoutRows)() = nullptr;
    void (*showFormat)() = nullptr;        // the controls of the current format
    void (*showDestination)() = nullptr;   // the destination label and controls
    void (*layoutChanged)() = nullptr;     // slot list and loom weaves view
    void (*showHooksFromWeave)() = nullptr;
    void (*showEdgesAndFringe)() = nullptr;
    // Every setting of the loom layout in its widget (after a layout was read).
    void (*showLayoutSettings)() = nullptr;
    // The layout rows and the zone, weave-shuffle and signal-thread fields
    // as a layout section's reset left them.
    void (*showClearedLayout)() = nullptr;
    void (*showHookOrderLabel)(const char *text) = nullptr;
    void (*dispatcherCommand)(const char *command) = nullptr;  // oddCB
    void (*showSlot)(int slot, int shown) = nullptr;
    void (*setCardName)(const char *name) = nullptr;
    void (*refillSendList)(int format) = nullptr;  // the looms that take the format
    // Reads the nine level fields of control kind 4 (warp tension), 5 (loom
    // speed) or 8 (pile height, unit fields 49..57) back into the settings.
    void (*readLevelFields)(int kind) = nullptr;
    void (*weaveOperation)(int n) = nullptr;     // applyToWeaveCB
    // Hides again what the simplified user mode hides (the format's controls
    // were just shown by the format alone).
    void (*applyUserMode)() = nullptr;
};
extern LoomDialogUi loomDialogUi;

// The loom weaves the layout, the format and the control patterns need, top
// to bottom, and the selected one (0 when it is not listed).
extern int loomWeaveSlotList[14];
extern int loomWeaveSlotCount;
extern int selectedLoomWeave;
void updateLoomWeaveSlotList();
// True when a loom weave of this many picks is captioned in black: its
// height is a whole multiple of the card body's picks and no larger than the
// body, so it spans the body exactly; any other height is shown in red.
bool loomWeaveSpansBody(int height, int bodyPicks);
