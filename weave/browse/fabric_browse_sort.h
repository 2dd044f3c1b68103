// The fabric browser's sort (22 keys, either direction), its filter (four
// numeric rules, the name text, the rules that compare with the fabric now
// open, ten three-state criteria) and the name search. No X here: the
// callbacks are in fabric_browse_sort_x.cpp.
#pragma once

#include <ctime>
#include <string>

#include "browse/fabric_icons.h"

constexpr int kFabricSortKeys = 22;
constexpr int kFabricMenuSortKeys = 16;
constexpr int kFabricFilterRules = 4;
constexpr int kFabricFilterFields = 19;  // 0 = rule off, 1..18
constexpr int kFabricOperators = 6;
constexpr int kFabricTriState = 10;

// Whether a key lists larger values first while the descending flag is 0.
extern const unsigned char kFabricSortLargerFirst[kFabricSortKeys];
// The direction icon's bits of the icon view's keys and of the list's
// sorted columns.
extern const unsigned char kFabricSortIconKeys[kFabricMenuSortKeys];
extern const unsigned char kFabricSortIconColumns[16];

struct FabricFilterRule {
    int field = 0;     // 0..18
    int op = 0;        // 0..5
    int value = 10;    // 1..65533
};

// Same-as-current criteria (filterFCB 12..19 in turn).
enum FabricSameCriterion : int {
    kSameWeaveWidth, kSameWeaveHeight, kSameShafts, kSameWarp, kSameWeft,
    kSameWarpDensity, kSameWeftDensity, kSameTotalEnds, kSameCriteria
};

struct FabricSortFilter {
    int descending = 0;
    int menuKey = -1;  // the sort option menu's last choice (0..15); -1: the setup's key
    FabricFilterRule rules[kFabricFilterRules];
    std::string nameText;
    int sameAsCurrent = 0;  // the same-as-current panel is chosen
    int allEqual = 1;
    int same[kSameCriteria] = {};
    // 0 must be clear, 1 must be set, 2 any: flags bits 1..8, two spacing
    // counts, design image present.
    int triState[kFabricTriState] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    // Densities per inch (0 warp, 1 weft) for the density rules.
    int densityPerInch[2] = {};
};
extern FabricSortFilter fabricSortFilter;

// The fabric now open, for the same-as-current rules; false when none.
// The program's fabric model sets it.
extern bool (*fabricFilterCurrent)(FabricBrowseItem *out);
// The clock of the age rule (null: time()).
extern time_t (*fabricFilterClock)();

const char *fabricSortIconName(int key, int descending, int listView);
// One rule's operator on an item value. A value of 0 divides nothing.
bool fabricOperatorPasses(int op, long long x, long long v);
// The item value of a rule field (`previous`: what the rule before left).
long long fabricFieldValue(int field, const FabricBrowseItem &item, long long previous);
// Compares two items (indices into the item table): negative first.
int compareFabricItems(int a, int b);
// Marks each item's filterRank and counts the shown ones.
void applyFabricFilter();
void resetFabricFilterRules();
// The next (backward: previous) fabric in the order table after `from`
// whose lower-case name holds the text; hidden ones included; -1 none.
int findFabricByText(const std::string &text, int from, int backward);
// The search command: 1 found (made current), 0 the bell.
int searchFabricByText(int backward);
// Re-sorts the order table (the icon view takes the option menu's key).
void sortFabricItems(int redraw);
// The window's part after a sort: the direction icon.
extern void (*fabricSortIconHook)(const char *iconName);
