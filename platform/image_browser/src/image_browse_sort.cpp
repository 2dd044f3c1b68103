// The image browser's sort keys (a table of what each compares and its
// natural order), the filter and the sort direction icon. No X here.
#include "image_browser/image_browse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace {

// Numeric values compare as signed 32-bit numbers.
int cmp32(long long a, long long b) {
    // Both values are cut to their low 32 bits and read as signed, so 3000000000 turns into
    // -1294967296 and sorts below 1. The result comes from comparisons, not from a subtraction,
    // which could overflow.
    const int32_t x = int32_t(uint32_t(a)), y = int32_t(uint32_t(b));
    return x < y ? -1 : x > y ? 1 : 0;
}
int cmp64(long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; }

// Gives "" when there is no name callback or it knows no name, so the strcmp of the format key
// never gets a null pointer.
const char *formatName(const BrowseImageRecord &r) {
    const char *n = imageBrowseTexts.formatName ? imageBrowseTexts.formatName(r.format) : nullptr;
    return n ? n : "";
}

// Indexed: its colour count (0 = 256); bilevel 0; RGB with alpha 9999; 999
// for the others.
int colourValue(const BrowseImageRecord &r) {
    // The values put the groups in a fixed order: bilevel 0, indexed by its colour count, the
    // other types 999, and type 7 last with 9999.
    switch (r.colourType) {
    case 0: return 0;
    case 1: return r.colours ? r.colours : 256;
    case 7: return 9999;
    default: return 999;
    }
}

// The pixels are widened before the multiplication, so it can't overflow 32 bits. With dots per
// inch held in thousandths, 3000 pixels at 300000 give 100, tenths of an inch. No resolution gives
// 0, which also avoids a division by zero.
long long perDpi(uint32_t pixels, uint32_t dpi) { return dpi ? (long long)pixels * 10000 / dpi : 0; }

struct SortKey {
    // The comparison in ascending order of the compared value.
    int (*compare)(const BrowseImageRecord &a, const BrowseImageRecord &b, const char *subA, const char *subB);
    bool largestFirst;  // the natural order is descending
};

// The index in this table is the sort key. kTableA and the column table in imageListColumnKey use
// the same numbers, so an entry put in or moved here must be followed there.
const SortKey kKeys[kImageSortKeys] = {
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return strcmpbynum(a.name ? a.name : "", b.name ? b.name : "");
     }, false},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return std::strcmp(formatName(a), formatName(b));
     }, false},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp32((long long)(a.size & 0xffffffffu), (long long)(b.size & 0xffffffffu));
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp32(a.time, b.time);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         // Equal widths are ordered by height; the height key does the reverse, and the two
         // resolution keys work in the same way.
         const int c = cmp32(a.width, b.width);
         return c ? c : cmp32(a.height, b.height);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         const int c = cmp32(a.height, b.height);
         return c ? c : cmp32(a.width, b.width);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp32((long long)a.width * a.height,
                      (long long)b.width * b.height);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp32(colourValue(a), colourValue(b));
     }, false},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         const int c = cmp32(a.dpiX, b.dpiX);
         return c ? c : cmp32(a.dpiY, b.dpiY);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         const int c = cmp32(a.dpiY, b.dpiY);
         return c ? c : cmp32(a.dpiX, b.dpiX);
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp32(a.stretchX + a.stretchY, b.stretchX + b.stretchY);
     }, true},
    {[](const BrowseImageRecord &, const BrowseImageRecord &, const char *subA, const char *subB) {
         // A record holds just an index for its sub-folder, so this key compares the names that
         // the caller passes in.
         return std::strcmp(subA ? subA : "", subB ? subB : "");
     }, false},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp64(perDpi(a.width, a.dpiX), perDpi(b.width, b.dpiX));
     }, true},
    {[](const BrowseImageRecord &a, const BrowseImageRecord &b, const char *, const char *) {
         return cmp64(perDpi(a.height, a.dpiY), perDpi(b.height, b.dpiY));
     }, true},
};

// Direction icon tables: A by sort key, B by list column.
const int kTableA[kImageSortKeys] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
const int kTableB[12] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0};

// The numbers match the order of the relation menu, whose entry index filterICB stores: greater,
// less, equal.
bool relationHolds(int relation, long long v, long long limit) {
    switch (relation) {
    case 0: return v > limit;
    case 1: return v < limit;
    default: return v == limit;
    }
}

}  // namespace

// Negative means that a comes first. With key 2 and sizes 100 and 200 the table gives -1,
// largestFirst turns it into 1, so the larger file leads; reverse turns it back to -1.
int compareImageRecords(int key, const BrowseImageRecord &a, const BrowseImageRecord &b, bool reverse,
                        const char *subA, const char *subB) {
    const SortKey &k = kKeys[std::clamp(key, 0, kImageSortKeys - 1)];
    int c = k.compare(a, b, subA, subB);
    if (k.largestFirst) c = -c;
    if (reverse) c = -c;
    // Key 7: equal colour values by name, always ascending.
    if (c == 0 && key == 7) c = std::strcmp(a.name ? a.name : "", b.name ? b.name : "");
    return c;
}

// A record must pass the colour choice, the format, the rules and the name text; the first one
// that fails hides it. A choice of 0 or an empty text tests nothing.
bool imageRecordPasses(const BrowseImageRecord &r, long long now) {
    const ImageBrowseState &b = imageBrowse;
    static const int kTypes[5] = {-1, 0, 1, 2, 7};
    if (b.colourChoice >= 1 && b.colourChoice <= 4 && r.colourType != kTypes[b.colourChoice]) return false;
    if (b.formatFilter != 0 && r.format != b.formatFilter) return false;
    // A rule whose attribute is 0 or unknown is skipped, so an unset rule hides nothing.
    for (const ImageBrowseState::Rule &rule : b.rules) {
        long long v = 0;
        switch (rule.attribute) {
        case 1: v = r.width; break;
        case 2: v = r.height; break;
        case 3: v = r.width; break;
        // The age counts whole days: a file 36 hours old gives 1, which holds for "equal 1" but
        // not for "greater than 1".
        case 4: v = (now - (long long)r.time) / 86400; break;
        case 5: v = r.colours ? r.colours : 256; break;
        default: continue;
        }
        if (!relationHolds(rule.relation, v, rule.value)) return false;
        // Attribute 3 asks the same of both sides. "Greater than 1000" passes 1200 x 1100 but not
        // 1200 x 800.
        if (rule.attribute == 3 && !relationHolds(rule.relation, (long long)r.height, rule.value)) return false;
    }
    if (!b.filterText.empty()) {
        std::string name = r.name ? r.name : "";
        // The cast matters: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        for (char &c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string text = b.filterText;
        for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.find(text) == std::string::npos) return false;
    }
    return true;
}

// The time is read once, so the records of one run are measured against the same moment.
// visibleCount is counted anew along with the visible marks.
void applyImageFilter() {
    ImageBrowseState &b = imageBrowse;
    const long long now = (long long)time(nullptr);
    b.visibleCount = 0;
    for (BrowseImageRecord &r : b.records) {
        r.visible = !b.filterFlag || imageRecordPasses(r, now) ? 1 : 0;
        b.visibleCount += r.visible;
    }
}

// An odd sum means ascending. Key 2 has entry 1 and gives ascending; with reverse the sum is 2 and
// gives descending.
const char *imageSortDirectionIcon(bool listView, int keyOrColumn, bool reverse) {
    const int entry = listView ? kTableB[std::clamp(keyOrColumn, 0, 11)]
                               : kTableA[std::clamp(keyOrColumn, 0, kImageSortKeys - 1)];
    return (entry + (reverse ? 1 : 0)) % 2 ? "view-sort-ascending" : "view-sort-descending";
}

// The table starts with the sub-folder column. Without that column, column 1 reads entry 1 and
// sorts by date (key 3); with it, column 1 reads entry 0 and sorts by sub-folder (key 11).
int imageListColumnKey(int column, bool subFolders) {
    if (column <= 0) return 0;
    static const int kKeysOfColumns[11] = {11, 3, 1, 4, 5, 7, 8, 9, 12, 13, 2};
    const int c = subFolders ? column - 1 : column;
    return c >= 0 && c < 11 ? kKeysOfColumns[c] : 0;
}

// Formats without a label are left out, so an entry's place in the menu can differ from its format
// number; that is why the entry carries the number. Format 0 stands for no format filter.
std::vector<ImageFormatMenuEntry> imageFormatMenuEntries(int formatCount) {
    std::vector<ImageFormatMenuEntry> entries;
    std::string all = imageBrowseMessage(47);
    if (all.empty() || all == "47") all = "All formats";
    entries.push_back({0, all, ""});
    for (int i = 1; i < formatCount; ++i) {
        const char *label = imageBrowseTexts.formatMenuLabel ? imageBrowseTexts.formatMenuLabel(i)
                            : imageBrowseTexts.formatName   ? imageBrowseTexts.formatName(i)
                                                            : nullptr;
        if (!label || !*label) continue;
        const char *logo = imageBrowseTexts.formatLogo ? imageBrowseTexts.formatLogo(i) : nullptr;
        entries.push_back({i, label, logo ? logo : ""});
    }
    return entries;
}
