// The weave browser's sort keys, filter rows and name search.
#include "browse/weave_browse_sort.h"
#include "browse/browse_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "browse/weave_browse.h"
#include "browse/weave_browse_links.h"
#include "iconio/qiconio.h"
#include "jacquard/loom_weaves.h"
#include "motifc/textutil.h"

// Orders the browser's weaves, decides which pass the filter and searches their names. The three
// parts meet in weaveBrowse: filtering sets each item's match byte and the visible count, sorting
// then puts the matching items first, so the first visibleCount entries of the order are the ones
// shown, and the search walks only those. With the filter on, filterWeaveBrowseItems must
// therefore run before sortWeaveBrowseItems. Floats and interlacings are computed only when a key
// or filter row needs them.
WeaveSortFilter weaveSortFilter;
void (*weaveSortIconHook)(const char *iconName) = nullptr;

const unsigned char kWeaveSortIconFlag[kWeaveSortKeys] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

namespace {

// What each sort key needs computed before it can order.
enum Needs : unsigned char { kNone = 0, kFloats = 1, kInterlacing = 2 };
// Indexed by sort key: 7 to 9 read the float fields, 10 to 12 the interlacing fields. A key that
// reads computed fields but is marked kNone here would compare values not yet computed.
constexpr unsigned char kSortNeeds[kWeaveSortKeys] = {kNone,   kNone,   kNone,   kNone,       kNone,
                                                      kNone,   kNone,   kFloats, kFloats,     kFloats,
                                                      kInterlacing, kInterlacing, kInterlacing};

long long dateValue(const WeaveEntry &e) {
    // Packs the date so that plain number order is date order: a day stays below 64 and 64 * month
    // below 4096. 5 March 2004 gives 5 + 192 + 8208384 = 8208581, above 28 February with 8208540.
    // It is not a count of days.
    return std::atoi(e.day) + 64LL * std::atoi(e.month) + 4096LL * std::atoi(e.year);
}

long long setBitShare(const WeaveEntry &e) {
    const BitMatrix &m = e.matrix;
    // An empty weave counts as 0, which also keeps the division below from dividing by zero.
    if (!m.bits || m.width <= 0 || m.height <= 0) return 0;
    const unsigned long long bits =
        (unsigned long long)countSetBits(m.bits, m.width, m.height, m.bytesPerRow);
    // The share in 1024ths, rounded down: 16 set bits in an 8 x 8 weave give 16 * 1024 / 64 = 256.
    // Shares that differ by less than one step can tie.
    return (long long)(bits * 1024ULL / (unsigned long long)(m.cells()));
}

// The first and second value of a numeric key (the second breaks ties).
void keyValues(int key, const WeaveEntry &e, long long *first, long long *second) {
    // Widened before use so that the area of key 5 is multiplied in 64 bits.
    const long long w = e.matrix.width, h = e.matrix.height;
    *second = 0;
    switch (key) {
    case 1: *first = e.shafts; break;
    case 2: *first = dateValue(e); break;
    case 3: *first = w; *second = h; break;
    case 4: *first = h; *second = w; break;
    case 5: *first = w * h; break;
    case 6: *first = setBitShare(e); break;
    case 7: *first = e.rowFloat; break;
    case 8: *first = e.columnFloat; break;
    case 9: *first = std::max(e.rowFloat, e.columnFloat); break;
    case 10: *first = e.rowInterlacing; break;
    case 11: *first = e.columnInterlacing; break;
    case 12: *first = e.rowInterlacing + e.columnInterlacing; break;
    default: *first = 0; break;
    }
}

int sortKey() {
    // The stored setting may be out of range; it then means key 0, the name. The result is used as
    // an index into kSortNeeds.
    const int k = *getWeaveBrowseSortRef();
    return k >= 0 && k < kWeaveSortKeys ? k : 0;
}

std::string lower(const char *s) {
    std::string out = s ? s : "";
    // The cast matters: tolower is undefined for negative char values, which bytes above 127 can
    // be.
    for (char &c : out) c = char(std::tolower((unsigned char)c));
    return out;
}

// The item values a filter key compares (one, or two for keys 4 and 7).
int filterValues(int key, const WeaveEntry &e, long long v[2]) {
    switch (key) {
    case 1: v[0] = e.shafts; return 1;
    case 2: v[0] = e.matrix.width; return 1;
    case 3: v[0] = e.matrix.height; return 1;
    case 4: v[0] = e.matrix.width; v[1] = e.matrix.height; return 2;
    case 5: v[0] = e.rowFloat; return 1;
    case 6: v[0] = e.columnFloat; return 1;
    case 7: v[0] = e.rowFloat; v[1] = e.columnFloat; return 2;
    default: return 0;
    }
}

}  // namespace

const char *weaveSortIconName(int key, int descending) {
    const int flag = key >= 0 && key < kWeaveSortKeys ? kWeaveSortIconFlag[key] : 0;
    // Key 1 has flag 1: ascending gives 1, odd, "view-sort-ascending"; descending gives 2, even,
    // the other icon. Key 0 with flag 0 shows them the other way round.
    return (flag + (descending ? 1 : 0)) % 2 ? "view-sort-ascending" : "view-sort-descending";
}

bool weaveFilterPasses(int comparison, long long value, long long limit) {
    switch (comparison) {
    case kWeaveGreater: return value > limit;
    case kWeaveLess: return value < limit;
    case kWeaveEqual: return value == limit;
    // A value of 0 is a multiple of any limit but 0; a limit of 0 matches nothing and is never
    // divided by.
    case kWeaveMultiple: return limit != 0 && value % limit == 0;
    // A value of 0 divides nothing (the division would end the program).
    case kWeaveDivisor: return value != 0 && limit % value == 0;
    default: return true;
    }
}

void weaveBrowseResetFilterRows() {
    // The name text and the sort direction are left as they are.
    for (WeaveFilterRow &r : weaveSortFilter.rows) r = WeaveFilterRow{};
}

int compareWeaveBrowseItems(int x, int y) {
    const WeaveBrowseState &b = weaveBrowse;
    const WeaveEntry &a = b.items[x], &c = b.items[y];
    // Hidden items go behind all matching ones whatever the direction. Among themselves they
    // compare equal, which also keeps the ordering consistent for the sort.
    if (b.filterOn) {
        if (a.filterMatch && !c.filterMatch) return -1;
        if (!a.filterMatch && c.filterMatch) return 1;
        if (!a.filterMatch) return 0;
    }
    const int key = sortKey();
    const bool desc = weaveSortFilter.descending != 0;
    if (key == 0) {
        const char *na = a.name ? a.name : "", *nc = c.name ? c.name : "";
        return desc ? strcmpbynum(nc, na) : strcmpbynum(na, nc);
    }
    long long a1, a2, c1, c2;
    keyValues(key, a, &a1, &a2);
    keyValues(key, c, &c1, &c2);
    // The second value decides only when the first ones are equal. Descending reverses both, while
    // full ties keep their item order because the sort is stable.
    int r = a1 < c1 ? -1 : a1 > c1 ? 1 : a2 < c2 ? -1 : a2 > c2 ? 1 : 0;
    return desc ? -r : r;
}

void filterWeaveBrowseItems() {
    WeaveBrowseState &b = weaveBrowse;
    const int n = std::max(0, b.itemCount);
    if (!b.filterOn) {
        // The match bytes are not reset here; the comparison ignores them while the filter is off.
        b.visibleCount = n;
        return;
    }
    const std::string text = lower(weaveSortFilter.nameText.c_str());
    // Must precede the item loop, which reads the float fields for keys 5 to 7.
    for (const WeaveFilterRow &r : weaveSortFilter.rows)
        if (r.key >= 5 && r.key <= 7) computeWeaveBrowseFloats();
    int visible = 0;
    for (int i = 0; i < n; ++i) {
        WeaveEntry &e = b.items[i];
        bool match = true;
        for (const WeaveFilterRow &r : weaveSortFilter.rows) {
            long long v[2];
            const int count = filterValues(r.key, e, v);
            // Rows combine with "and": the first value that fails ends the test of this item.
            for (int k = 0; k < count && match; ++k) match = weaveFilterPasses(r.comparison, v[k], r.limit);
            if (!match) break;
        }
        if (match && !text.empty()) match = lower(e.name).find(text) != std::string::npos;
        e.filterMatch = match ? 1 : 0;
        visible += match;
    }
    b.visibleCount = visible;
}

void sortWeaveBrowseItems() {
    WeaveBrowseState &b = weaveBrowse;
    const int key = sortKey();
    if (weaveSortIconHook) weaveSortIconHook(weaveSortIconName(key, weaveSortFilter.descending));
    if (kSortNeeds[key] == kFloats) computeWeaveBrowseFloats();
    if (kSortNeeds[key] == kInterlacing) computeWeaveBrowseInterlacing();
    const int n = std::max(0, b.itemCount);
    // The current weave is remembered by item index, since its display position changes with the
    // sort.
    const bool hadCurrent = b.currentItem >= 0 && b.currentItem < n;
    b.order.resize(size_t(n));
    for (int i = 0; i < n; ++i) b.order[size_t(i)] = i;
    std::stable_sort(b.order.begin(), b.order.end(),
                     [](int x, int y) { return compareWeaveBrowseItems(x, y) < 0; });
    if (!b.filterOn) b.visibleCount = n;
    b.visibleCount = std::min(b.visibleCount, n);
    // The current item stays current where it is still shown (also from a
    // folder cell, whose current item is the first of the order).
    int found = -1;
    if (hadCurrent)
        for (int k = 0; k < b.visibleCount; ++k)
            if (b.order[size_t(k)] == b.currentItem) found = k;
    if (found >= 0) {
        b.position = b.folderCount + found;
    } else {
        b.position = 0;
        b.currentItem = b.visibleCount > 0 ? b.order[0] : 0;
    }
    weaveBrowseLayoutChanged();
}

int findWeaveByName(const std::string &text, int from, int backward) {
    const WeaveBrowseState &b = weaveBrowse;
    // Limited by the order's size too, so that hit never indexes beyond it.
    const int n = std::min<int>(b.visibleCount, int(b.order.size()));
    if (n <= 0 || text.empty()) return -1;
    const std::string t = lower(text.c_str());
    const auto hit = [&](int k) { return lower(b.items[b.order[size_t(k)]].name).find(t) != std::string::npos; };
    return findWrapping(n, from, backward != 0, hit);
}

int searchWeaveBrowseName(int backward) {
    WeaveBrowseState &b = weaveBrowse;
    int from = b.position - b.folderCount;
    // On a folder cell a forward search starts from -1 so that the first weave is tried first; a
    // backward one starts from 0 and wraps to the last.
    if (from < 0) from = backward ? 0 : -1;
    const int k = findWeaveByName(weaveSortFilter.nameText, from, backward);
    if (k < 0) return 0;
    b.position = b.folderCount + k;
    b.currentItem = b.order[size_t(k)];
    weaveBrowseLayoutChanged();
    return 1;
}
