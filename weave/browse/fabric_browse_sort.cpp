// The fabric browser's sort keys, filter rules and name search.
#include "browse/fabric_browse_sort.h"
#include "browse/browse_search.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "browse/fabric_browse_later.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "iconio/qiconio.h"

// Orders the item table for display, decides which items are shown and finds items by name. The
// filter writes a rank of 1 or 0 into each item and counts those that pass; the sort then rebuilds
// the order table from that rank and the active key, hidden items last. The filter therefore has
// to run before the sort, or the first fabricShownCount entries are not the shown ones. The item
// table, folder count and cursor are shared with the scan, and three function pointers supply the
// open fabric, the clock and the icon change.
FabricSortFilter fabricSortFilter;
bool (*fabricFilterCurrent)(FabricBrowseItem *out) = nullptr;
time_t (*fabricFilterClock)() = nullptr;
void (*fabricSortIconHook)(const char *iconName) = nullptr;

// Indexed by sort key. A 1 negates the ascending comparison: for key 1, file sizes 10 and 20
// compare as -1, which becomes 1, so 20 is listed first.
const unsigned char kFabricSortLargerFirst[kFabricSortKeys] = {
    0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
const unsigned char kFabricSortIconKeys[kFabricMenuSortKeys] = {0, 1, 1, 0, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 1, 1, 1, 1};
// Indexed by the list's sorted column, not by sort key, so it cannot stand in for the table above.
const unsigned char kFabricSortIconColumns[16] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0};

namespace {

// Null gives an empty string, so items without a name can be passed in directly.
std::string lowerFabricBrowseSort(const char *s) {
    std::string out = s ? s : "";
    // The cast matters: std::tolower is undefined for negative values other than EOF, and a plain
    // char above 127 may be negative.
    for (char &c : out) c = char(std::tolower((unsigned char)c));
    return out;
}

bool hasImage(const FabricBrowseItem &i) { return i.imageWidth != 0; }

// No image gives 0 and ranks lowest. Flag bit 9 gives 1000 whatever imageColors holds, and a
// stored count of 0 beside an image ranks as 255.
long long imageColoursKey(const FabricBrowseItem &i) {
    if (!hasImage(i)) return 0;
    if (i.flags & (1u << 9)) return 1000;
    return i.imageColors ? i.imageColors : 255;
}

int cmpNum(long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; }
// Values within 1e-6 of each other are a tie, so rounding noise does not decide the order.
int cmpReal(double a, double b) { return std::fabs(a - b) <= 1e-6 ? 0 : a < b ? -1 : 1; }

const char *subfolderOfFabricBrowseSort(const FabricBrowseItem &i) {
    // An index past the table or a null entry sorts as the empty name, which is also the scanned
    // folder's own entry.
    if (i.subfolderIndex < fabricSubfolderCount && fabricSubfolders && fabricSubfolders[i.subfolderIndex])
        return fabricSubfolders[i.subfolderIndex];
    return "";
}

// Ascending comparison of the key's values.
int compareByKey(int key, const FabricBrowseItem &a, const FabricBrowseItem &b) {
    // The sign is for smaller first; compareFabricItems applies the direction. An unknown key
    // makes all items equal, which leaves them in table order.
    switch (key) {
    case 0: return strcmpbynum(a.name ? a.name : "", b.name ? b.name : "");
    case 1: return cmpNum(int32_t(a.fileSizeLow), int32_t(b.fileSizeLow));
    case 2: return cmpNum(a.modifiedTime, b.modifiedTime);
    case 3: return cmpNum(int32_t(a.weaveWidth), int32_t(b.weaveWidth));
    case 4: return cmpNum(int32_t(a.weaveHeight), int32_t(b.weaveHeight));
    case 5: return cmpNum(int32_t(a.weaveWidth * a.weaveHeight), int32_t(b.weaveWidth * b.weaveHeight));
    case 6: return cmpNum(int32_t(a.shafts), int32_t(b.shafts));
    case 7: return cmpNum(int32_t(a.imageWidth), int32_t(b.imageWidth));
    case 8: return cmpNum(int32_t(a.imageHeight), int32_t(b.imageHeight));
    case 9: return cmpNum(int32_t(a.imageWidth * a.imageHeight), int32_t(b.imageWidth * b.imageHeight));
    case 10: return cmpNum(imageColoursKey(a), imageColoursKey(b));
    case 11: {
        const auto ratio = [](const FabricBrowseItem &i) {
            const double weave = double(i.weaveWidth) * double(i.weaveHeight);
            // Image points per weave point: a 200 x 100 image on a 10 x 10 weave gives 200. An
            // empty weave gives 0 instead of a division by zero.
            return weave > 0 ? double(i.imageWidth) * double(i.imageHeight) / weave : 0.0;
        };
        return cmpReal(ratio(a), ratio(b));
    }
    case 12: {
        // Colours decide first and threads only break ties: 4 colours with 900 threads come before
        // 5 colours with 100.
        const int c = cmpNum(a.warpColors, b.warpColors);
        return c ? c : cmpNum(int32_t(a.warpThreads), int32_t(b.warpThreads));
    }
    case 13: {
        const int c = cmpNum(a.weftColors, b.weftColors);
        return c ? c : cmpNum(int32_t(a.weftThreads), int32_t(b.weftThreads));
    }
    case 14: return cmpNum(int32_t(a.warpThreads), int32_t(b.warpThreads));
    case 15: return cmpNum(int32_t(a.weftThreads), int32_t(b.weftThreads));
    case 16: return cmpNum(int32_t(a.totalEnds), int32_t(b.totalEnds));
    case 17: return cmpReal(a.warpDensity, b.warpDensity);
    case 18: return cmpReal(a.weftDensity, b.weftDensity);
    case 19: return cmpNum(int32_t(a.spacingCount1), int32_t(b.spacingCount1));
    case 20: return cmpNum(int32_t(a.spacingCount2), int32_t(b.spacingCount2));
    case 21: {
        const int c = std::strcmp(subfolderOfFabricBrowseSort(a), subfolderOfFabricBrowseSort(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: return 0;
    }
}

int activeKey() {
    // The stored key is checked on each use because it indexes kFabricSortLargerFirst; anything
    // outside 0..21 sorts by name.
    const int k = *getFabricBrowseSortRef();
    return k >= 0 && k < kFabricSortKeys ? k : 0;
}

double perInch(float density, int side) {
    // Items hold densities per cm, so 20 per cm becomes 50.8 when the side is set to inches.
    return fabricSortFilter.densityPerInch[side] ? double(density) * 2.54 : double(density);
}

bool sameAsCurrentPasses(const FabricBrowseItem &i, const FabricBrowseItem &c) {
    const FabricSortFilter &f = fabricSortFilter;
    const bool all = f.allEqual != 0;
    // The all-equal flag overrides the single switches without changing them, so they apply again
    // once it is off.
    const auto want = [&](int k) { return all || f.same[k]; };
    if (want(kSameWeaveWidth) && i.weaveWidth != c.weaveWidth) return false;
    if (want(kSameWeaveHeight) && i.weaveHeight != c.weaveHeight) return false;
    if (want(kSameShafts) && i.shafts != c.shafts) return false;
    if (want(kSameWarp) && (i.warpThreads != c.warpThreads || i.warpColors != c.warpColors)) return false;
    if (want(kSameWeft) && (i.weftThreads != c.weftThreads || i.weftColors != c.weftColors)) return false;
    if (want(kSameTotalEnds) && i.totalEnds != c.totalEnds) return false;
    // Densities match within half a thread per cm: 24.5 matches 24, 24.6 does not.
    if (want(kSameWarpDensity) && std::fabs(i.warpDensity - c.warpDensity) > 0.5) return false;
    if (want(kSameWeftDensity) && std::fabs(i.weftDensity - c.weftDensity) > 0.5) return false;
    return true;
}

bool triStatePasses(const FabricBrowseItem &i) {
    for (int k = 0; k < kFabricTriState; ++k) {
        const int want = fabricSortFilter.triState[k];
        if (want != 0 && want != 1) continue;
        bool set;
        // Criterion 0 tests flag bit 1 and criterion 7 tests bit 8; bit 0 is not tested.
        if (k < 8) set = (i.flags >> (k + 1)) & 1;
        else if (k == 8) set = i.spacingCount2 > 1;
        else set = hasImage(i);
        // Clear is not the opposite of set for this criterion: a count of 0 fails both, so the
        // general test below is bypassed.
        if (k == 8 && want == 0 && i.spacingCount2 != 1) return false;  // clear: exactly 1
        if (k == 8 && want == 0) continue;
        if (set != (want == 1)) return false;
    }
    return true;
}

}  // namespace

const char *fabricSortIconName(int key, int descending, int listView) {
    int bit = 0;
    if (key >= 0 && key < 16) bit = listView ? kFabricSortIconColumns[key] : kFabricSortIconKeys[key];
    // The table bit and the descending flag are added and the parity picks the icon. Icon-view key
    // 1 has bit 1: flag 0 gives the ascending icon, flag 1 makes 2 and gives the descending one.
    return (bit + (descending ? 1 : 0)) % 2 ? "view-sort-ascending" : "view-sort-descending";
}

// x is the item's value and v the rule's. With x = 24 and v = 8 operator 3 passes, as 8 divides
// 24; operator 4 needs it the other way round, such as x = 8 and v = 24.
bool fabricOperatorPasses(int op, long long x, long long v) {
    switch (op) {
    case 0: return x > v;
    case 1: return x < v;
    case 2: return x == v;
    case 3: return v != 0 && x % v == 0;
    // A value of 0 divides nothing (the division would end the program).
    case 4: return x != 0 && v % x == 0;
    // The exact opposite of operator 4, so an item value of 0 passes here.
    case 5: return x == 0 || v % x != 0;
    default: return true;
    }
}

long long fabricFieldValue(int field, const FabricBrowseItem &i, long long previous) {
    switch (field) {
    case 1: {
        const time_t now = fabricFilterClock ? fabricFilterClock() : time(nullptr);
        // Whole days, cut towards zero: a file 36 hours old has age 1.
        return (long long)(now - i.modifiedTime) / 86400;
    }
    case 2: return i.weaveWidth;
    case 3: return i.weaveHeight;
    // The side of a square with the same area: 400 x 100 gives 200.
    case 4: return (long long)std::sqrt(double(i.weaveWidth) * double(i.weaveHeight));
    case 5: return i.shafts;
    case 6: return i.imageWidth;
    case 7: return i.imageHeight;
    case 8: return (long long)std::sqrt(double(i.imageWidth) * double(i.imageHeight));
    case 9:
        if (i.flags & (1u << 9)) return 1000;
        if (hasImage(i)) return i.imageColors ? i.imageColors : 256;
        // Without an image the rule tests the value left by the rule before it: after a shafts
        // rule that read 8, this one compares 8 as well.
        return previous;
    case 10: return i.warpColors;
    case 11: return i.weftColors;
    case 12: return i.warpThreads;
    case 13: return i.weftThreads;
    case 14: return i.totalEnds;
    case 15: return (long long)perInch(i.warpDensity, 0);
    case 16: return (long long)perInch(i.weftDensity, 1);
    case 17: return i.spacingCount1;
    case 18: return i.spacingCount2;
    default: return previous;
    }
}

int compareFabricItems(int a, int b) {
    const FabricBrowseItem &x = fabricItems[a], &y = fabricItems[b];
    // Hidden items go last before key and direction are looked at, so a descending sort cannot
    // lift them among the shown ones.
    if (fabricBrowse.filterActive) {
        const bool hx = x.filterRank == 0, hy = y.filterRank == 0;
        if (hx && hy) return 0;
        if (hx) return 1;
        if (hy) return -1;
    }
    const int key = activeKey();
    int c = compareByKey(key, x, y);
    if (kFabricSortLargerFirst[key]) c = -c;
    return fabricSortFilter.descending ? -c : c;
}

void resetFabricFilterRules() {
    for (FabricFilterRule &r : fabricSortFilter.rules) r = FabricFilterRule{};
}

// Only ranks and counts; the order table is left as it was, so a sort has to follow before
// positions are used.
void applyFabricFilter() {
    const int n = std::max(0, fabricItemCount);
    const FabricSortFilter &f = fabricSortFilter;
    if (!fabricBrowse.filterActive) {
        for (int i = 0; i < n; ++i) fabricItems[i].filterRank = 1;
        fabricShownCount = n;
        return;
    }
    const std::string text = lowerFabricBrowseSort(f.nameText.c_str());
    FabricBrowseItem current{};
    // Fetched once for the whole pass. Without an open fabric the same-as-current rules are
    // skipped, not failed.
    const bool haveCurrent = f.sameAsCurrent && fabricFilterCurrent && fabricFilterCurrent(&current);
    int shown = 0;
    for (int i = 0; i < n; ++i) {
        FabricBrowseItem &item = fabricItems[i];
        bool ok = true;
        // A first rule that has no value of its own compares 1. Rules that are off do not touch
        // this.
        long long previous = 1;
        for (const FabricFilterRule &r : f.rules) {
            if (r.field == 0) continue;
            const long long x = fabricFieldValue(r.field, item, previous);
            previous = x;
            // The rules are joined by "and", so the first failure settles the item.
            if (!fabricOperatorPasses(r.op, x, r.value)) {
                ok = false;
                break;
            }
        }
        if (ok && !text.empty()) ok = lowerFabricBrowseSort(item.name).find(text) != std::string::npos;
        if (ok && haveCurrent) ok = sameAsCurrentPasses(item, current);
        if (ok) ok = triStatePasses(item);
        item.filterRank = ok ? 1 : 0;
        shown += ok;
    }
    fabricShownCount = shown;
}

// Both from and the result are places in the order table, not item indices. An empty text finds
// nothing.
int findFabricByText(const std::string &text, int from, int backward) {
    const int n = std::max(0, fabricItemCount);
    if (n <= 0 || text.empty() || !fabricOrder) return -1;
    const std::string t = lowerFabricBrowseSort(text.c_str());
    const auto hit = [&](int k) { return lowerFabricBrowseSort(fabricItems[fabricOrder[k]].name).find(t) != std::string::npos; };
    return findWrapping(n, from, backward != 0, hit);
}

int searchFabricByText(int backward) {
    // Turns the current item into its place in the order table, looking through hidden ones too.
    int from = -1;
    for (int k = 0; k < fabricItemCount && fabricOrder; ++k)
        if (int(fabricOrder[k]) == fabricBrowseCurrentItem) from = k;
    if (from < 0) from = backward ? 0 : -1;
    const int k = findFabricByText(fabricSortFilter.nameText, from, backward);
    if (k < 0) return 0;
    // Changes the current item even when it is hidden by the filter.
    fabricBrowseCurrentItem = int(fabricOrder[k]);
    // A hidden fabric has no position of its own: the position follows only
    // a shown one.
    if (fabricItems[fabricBrowseCurrentItem].filterRank || !fabricBrowse.filterActive)
        fabricBrowseCurrentPosition = fabricFolderCount + k;
    return 1;
}

void sortFabricItems(int redraw) {
    if (!fabricBrowse.listView) {
        // On first use menuKey is -1 and takes the stored key. A list-only key (16 to 21) has no
        // menu entry and falls back to 0.
        if (fabricSortFilter.menuKey < 0 || fabricSortFilter.menuKey >= kFabricMenuSortKeys) {
            const int k = *getFabricBrowseSortRef();
            fabricSortFilter.menuKey = k >= 0 && k < kFabricMenuSortKeys ? k : 0;
        }
        *getFabricBrowseSortRef() = fabricSortFilter.menuKey;
    }
    const int key = activeKey();
    if (fabricSortIconHook)
        fabricSortIconHook(fabricSortIconName(fabricBrowse.listView ? fabricList.sortedColumn : key,
                                              fabricSortFilter.descending, fabricBrowse.listView));
    const int n = std::max(0, fabricItemCount);
    if (!fabricOrder || n == 0) return;
    // Noted before the order changes: a cursor on a folder entry must stay there.
    const bool onFabric = fabricBrowseCurrentPosition >= fabricFolderCount;
    // Starting again from table order, with a stable sort, makes ties independent of the sort
    // before.
    for (int i = 0; i < n; ++i) fabricOrder[i] = uint32_t(i);
    std::stable_sort(fabricOrder, fabricOrder + n,
                     [](uint32_t x, uint32_t y) { return compareFabricItems(int(x), int(y)) < 0; });
    if (!fabricBrowse.filterActive) fabricShownCount = n;
    if (onFabric)
        for (int k = 0; k < fabricShownCount; ++k)
            if (int(fabricOrder[k]) == fabricBrowseCurrentItem) fabricBrowseCurrentPosition = fabricFolderCount + k;
    (void)redraw;
}
