// The weave browser's sort, filter and name search: the 13 sort keys, the
// four filter rows and the name text, acting on the display order. No X
// here: the callbacks are in weave_browse_sort_x.cpp.
#pragma once

#include <string>

constexpr int kWeaveSortKeys = 13;
constexpr int kWeaveFilterRows = 4;
constexpr int kWeaveFilterKeys = 8;     // 0 = row off
constexpr int kWeaveComparisons = 5;

enum WeaveComparison : int {
    kWeaveGreater = 0,
    kWeaveLess = 1,
    kWeaveEqual = 2,
    kWeaveMultiple = 3,  // a multiple of the limit
    kWeaveDivisor = 4,   // a divisor of the limit
};

struct WeaveFilterRow {
    int key = 0;         // 0..7
    int comparison = 0;  // 0..4
    int limit = 10;      // 1..65533
};

struct WeaveSortFilter {
    int descending = 0;
    WeaveFilterRow rows[kWeaveFilterRows];
    std::string nameText;  // the name field's text as typed
};
extern WeaveSortFilter weaveSortFilter;

// The key of each sort key whose natural order is reversed by the direction
// icon (1 for keys 1, 2 and 12).
extern const unsigned char kWeaveSortIconFlag[kWeaveSortKeys];
// "view-sort-ascending" when the key's flag plus the descending flag is odd,
// else "view-sort-descending".
const char *weaveSortIconName(int key, int descending);
// One filter comparison of an item value against a limit. A value of 0
// divides nothing.
bool weaveFilterPasses(int comparison, long long value, long long limit);
// The rows to their start values (key 0, comparison 0, limit 10).
void weaveBrowseResetFilterRows();
// Compares two items for the display order (negative: x first).
int compareWeaveBrowseItems(int x, int y);
// Sets every item's match byte and the visible count.
void filterWeaveBrowseItems();
// Sorts the display order (the current item stays current); redraws.
void sortWeaveBrowseItems();
// The next (backward: previous) item in display order after `from` whose
// lower-case name holds `text` (lower case), wrapping; -1 none. Positions
// are display-order indices.
int findWeaveByName(const std::string &text, int from, int backward);
// The name search of the browser (commands 8 and 9): 1 found (the item is
// current), 0 the bell.
int searchWeaveBrowseName(int backward);
// The window's part: the direction icon after a sort (set by the window).
extern void (*weaveSortIconHook)(const char *iconName);
