// The sort, filter and name search of the weave and fabric browsers, over
// hand-made items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/weave_browse.h"
#include "browse/weave_browse_sort.h"
#include "jacquard/loom_weaves.h"
#include "weave_editor/bit_matrix.h"

namespace {

// ---- weave browser ----------------------------------------------------------

struct WeaveSpec {
    const char *name;
    int w, h;
    // The tests give the shaft count directly instead of deriving it from the matrix, so it can be
    // any number regardless of the bits.
    int shafts;
    // A null pointer leaves that date field of the entry untouched.
    const char *day = nullptr, *month = nullptr, *year = nullptr;
};

// A twill-like weave: bit (x, y) set when (x + y) % 3 == 0 (so floats exist).
void makeWeaves(const std::vector<WeaveSpec> &specs) {
    // Releases the items of the previous call first, so a test can call this repeatedly, as the
    // filter loop does for each case. The call also resets the filter and the sort key, so a test
    // must set filterOn, rows, nameText and the key after it, not before.
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    b.items = new WeaveEntry[specs.size() ? specs.size() : 1];
    b.itemCapacity = int(specs.size());
    b.itemCount = int(specs.size());
    b.folderCount = 0;
    b.order.clear();
    // The order starts as the identity 0, 1, 2..., so item i is also the i-th entry until a sort
    // rearranges the indices. The items themselves keep their places.
    for (size_t i = 0; i < specs.size(); ++i) {
        WeaveEntry &e = b.items[i];
        const WeaveSpec &s = specs[i];
        e.name = strdup(s.name);
        allocMatrix(&e.matrix, s.w, s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) setMatrixBit(&e.matrix, x, y, (x + y) % 3 == 0);
        e.shafts = s.shafts;
        // strncpy pads a short text with zeros but writes no terminator when the text fills the
        // count: "3" becomes the digit and a zero, while "2020" below takes all four bytes of its
        // copy.
        if (s.day) std::strncpy(e.day, s.day, 2);
        if (s.month) std::strncpy(e.month, s.month, 2);
        if (s.year) std::strncpy(e.year, s.year, 4);
        b.order.push_back(int(i));
    }
    b.visibleCount = b.itemCount;
    // Both flags start clear, so a sort or filter on floats has to compute them from the matrix
    // before it reads rowFloat.
    b.floatsDone = b.interlacingDone = false;
    b.filterOn = 0;
    b.position = 0;
    b.currentItem = 0;
    weaveSortFilter = WeaveSortFilter{};
    *getWeaveBrowseSortRef() = 0;
}

// Reads the names through the order, up to visibleCount, so items the filter hid don't appear.
// Index k counts from the first weave and leaves out folder cells.
std::vector<std::string> weaveOrder() {
    std::vector<std::string> out;
    for (int k = 0; k < weaveBrowse.visibleCount; ++k) out.push_back(weaveBrowse.items[weaveBrowse.order[size_t(k)]].name);
    return out;
}

using Names = std::vector<std::string>;

TEST(WeaveSort, KeysAndDirection) {
    // The sizes are 6 x 8, 5 x 8 and 12 x 4. Width order is 5, 6, 12. Height order puts the 4
    // first, and the two weaves of height 8 are then split by width, 5 before 6.
    makeWeaves({{"w10", 6, 8, 4, "3", "2", "2020"},
                {"w2", 5, 8, 2, nullptr, nullptr, nullptr},
                {"a", 12, 4, 8, "1", "1", "2021"}});
    struct Case { int key; Names ascending; };
    const Case cases[] = {
        {0, {"a", "w2", "w10"}},   // digit runs by value
        {1, {"w2", "w10", "a"}},   // shafts
        {2, {"w2", "w10", "a"}},   // missing date counts 0
        {3, {"w2", "w10", "a"}},   // width then height
        {4, {"a", "w2", "w10"}},   // height then width
        {5, {"w2", "w10", "a"}},   // 40, 48, 48: ties keep the scan order
    };
    // The cases sort one list in turn, each starting from the order the last one left. Key 4
    // leaves a, w2, w10, yet key 5 expects w10 before a at 48 each, so ties go by item index and
    // not by the previous arrangement.
    for (const Case &c : cases) {
        *getWeaveBrowseSortRef() = c.key;
        weaveSortFilter.descending = 0;
        sortWeaveBrowseItems();
        EXPECT_EQ(weaveOrder(), c.ascending) << "key " << c.key;
    }
    // Descending twice returns to the same order; the icon changes each time.
    static std::vector<std::string> icons;
    // The vector is static so that the lambda below can reach it without a capture. It therefore
    // keeps its contents if the test runs again in the same process, hence the clear.
    icons.clear();
    weaveSortIconHook = [](const char *icon) { icons.push_back(icon); };
    *getWeaveBrowseSortRef() = 0;
    weaveSortFilter.descending = 0;
    sortWeaveBrowseItems();
    const Names start = weaveOrder();
    weaveSortFilter.descending = 1;
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveOrder(), (Names{"w10", "w2", "a"}));
    EXPECT_STRNE(weaveSortIconName(0, 0), weaveSortIconName(0, 1));
    weaveSortFilter.descending = 0;
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveOrder(), start);
    // One icon is reported for each of the three sorts since the hook was set. The assertion stops
    // the test here if there are fewer, because the lines below index up to 2.
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_NE(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    // Later tests sort too and would go on adding to the list if the hook stayed set.
    weaveSortIconHook = nullptr;
    // Keys 1, 2 and 12 show the other icon than key 0 in the same direction.
    EXPECT_STREQ(weaveSortIconName(0, 0), "view-sort-descending");
    EXPECT_STREQ(weaveSortIconName(1, 0), "view-sort-ascending");
    // Two changes cancel out: key 12 swaps the icon of key 0, and descending swaps it back, which
    // gives the name key 0 has when ascending.
    EXPECT_STREQ(weaveSortIconName(12, 1), "view-sort-descending");
    freeWeaveBrowseItems();
}

TEST(WeaveSort, FloatKeyComputesFloatsFirstAndCurrentStays) {
    makeWeaves({{"b", 3, 3, 3}, {"a", 9, 9, 3}});
    // An all-clear 9 x 9 weave has floats of 9; the twill of 3 has 2.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) setMatrixBit(&weaveBrowse.items[1].matrix, x, y, 0);
    // currentItem is an index into items, while position counts cells on screen. A sort moves only
    // the order, so the first must stay the same and the second may have to change.
    weaveBrowse.currentItem = 0;  // "b"
    weaveBrowse.position = 0;
    *getWeaveBrowseSortRef() = 7;
    sortWeaveBrowseItems();
    EXPECT_TRUE(weaveBrowse.floatsDone);
    EXPECT_GT(weaveBrowse.items[1].rowFloat, weaveBrowse.items[0].rowFloat);
    EXPECT_EQ(weaveOrder(), (Names{"b", "a"}));
    *getWeaveBrowseSortRef() = 0;
    // By name "a" comes first, so item 0 ("b") moves from place 0 to place 1.
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveOrder(), (Names{"a", "b"}));
    EXPECT_EQ(weaveBrowse.currentItem, 0);
    EXPECT_EQ(weaveBrowse.position, 1);  // the position followed "b"
    freeWeaveBrowseItems();
}

TEST(WeaveSort, FromAFolderCellThePositionFollowsTheCurrentItem) {
    // Two folder cells, the selection on the first: its current item is the
    // first of the order ("b"), which the position follows after the sort.
    makeWeaves({{"b", 3, 3, 3}, {"c", 4, 4, 3}, {"a", 5, 5, 3}});
    WeaveBrowseState &b = weaveBrowse;
    b.folderCount = 2;
    b.position = 0;
    b.currentItem = 0;
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveOrder(), (Names{"a", "b", "c"}));
    // Two folder cells come before the weaves, and "b" is at index 1 of the sorted order: 2 + 1 =
    // 3.
    EXPECT_EQ(b.position, 3);
    EXPECT_EQ(b.currentItem, 0);
    // A current item the filter hides: back to the first cell, the first of
    // the order current.
    b.filterOn = 1;
    weaveSortFilter.nameText = "c";
    // The filter runs before the sort: it decides which items count as visible, and the sort then
    // arranges them and settles the position.
    filterWeaveBrowseItems();
    sortWeaveBrowseItems();
    EXPECT_EQ(b.position, 0);
    // Item 1 is "c", the one weave the name text leaves visible.
    EXPECT_EQ(b.currentItem, 1);
    b.folderCount = 0;
    freeWeaveBrowseItems();
}

TEST(WeaveFilter, RowsAndComparisons) {
    const std::vector<WeaveSpec> specs = {{"m8x8", 8, 8, 4}, {"m4x12", 4, 12, 4}, {"m4x6", 4, 6, 4},
                                          {"six", 6, 8, 4}, {"five", 5, 8, 4}};
    struct Case { int key, comparison, limit; Names kept; };
    // The kept names are listed in name order, because makeWeaves leaves the sort key at 0.
    // Greater and less are strict: width 5 fails "greater than 5" and height 8 fails "less than
    // 8". For key 4 both sides must pass, so 4 x 6 is no multiple of 4, but both its sides divide
    // 24.
    const Case cases[] = {
        {4, kWeaveMultiple, 4, {"m4x12", "m8x8"}},         // both sides multiples of 4
        {4, kWeaveDivisor, 24, {"m4x6", "m4x12", "m8x8", "six"}},
        {2, kWeaveDivisor, 24, {"m4x6", "m4x12", "m8x8", "six"}},  // drops 5 x 8
        {2, kWeaveGreater, 5, {"m8x8", "six"}},
        {3, kWeaveLess, 8, {"m4x6"}},
        {1, kWeaveEqual, 4, {"five", "m4x6", "m4x12", "m8x8", "six"}},
    };
    for (const Case &c : cases) {
        makeWeaves(specs);
        weaveBrowse.filterOn = 1;
        weaveSortFilter.rows[0] = {c.key, c.comparison, c.limit};
        filterWeaveBrowseItems();
        sortWeaveBrowseItems();
        EXPECT_EQ(weaveOrder(), c.kept) << "key " << c.key << " cmp " << c.comparison;
        EXPECT_EQ(weaveBrowse.visibleCount, int(c.kept.size()));
    }
    // The name text (lower case) and the switch turned off shows every item.
    makeWeaves(specs);
    weaveBrowse.filterOn = 1;
    // The capital M still finds the "m4" names, so case doesn't matter in the name filter.
    weaveSortFilter.nameText = "M4";
    filterWeaveBrowseItems();
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveOrder(), (Names{"m4x6", "m4x12"}));
    // The name text is still "M4" here; with the switch off it has no effect and all five weaves
    // return.
    weaveBrowse.filterOn = 0;
    filterWeaveBrowseItems();
    sortWeaveBrowseItems();
    EXPECT_EQ(weaveBrowse.visibleCount, 5);
    // A float row computes the floats first.
    makeWeaves(specs);
    weaveBrowse.filterOn = 1;
    // The rule goes into the third row while the first two keep their defaults, so a row works
    // without the ones before it being filled.
    weaveSortFilter.rows[2] = {5, kWeaveEqual, 2};
    filterWeaveBrowseItems();
    EXPECT_TRUE(weaveBrowse.floatsDone);
    // The expected count is taken from the computed floats instead of being written down. The
    // check that it is above 0 keeps the comparison from passing with nothing on either side.
    int twos = 0;
    for (int i = 0; i < weaveBrowse.itemCount; ++i) twos += weaveBrowse.items[i].rowFloat == 2;
    EXPECT_GT(twos, 0);
    EXPECT_EQ(weaveBrowse.visibleCount, twos);
    freeWeaveBrowseItems();
}

TEST(WeaveFilter, ZeroValueDividesNothing) {
    // Testing whether 0 divides 24 by remainder would be 24 % 0, which is undefined for integers,
    // so a zero value has to be refused before the division.
    EXPECT_FALSE(weaveFilterPasses(kWeaveDivisor, 0, 24));
    EXPECT_TRUE(weaveFilterPasses(kWeaveMultiple, 0, 4));  // 0 is a multiple of any limit
    EXPECT_TRUE(weaveFilterPasses(kWeaveDivisor, 6, 24));
    EXPECT_FALSE(weaveFilterPasses(kWeaveDivisor, 5, 24));
    // Floats not computed yet (0) under "a divisor": hidden, no crash.
    makeWeaves({{"a", 4, 4, 4}});
    weaveBrowse.filterOn = 1;
    weaveBrowse.floatsDone = true;  // keep the zeros
    weaveSortFilter.rows[0] = {6, kWeaveDivisor, 24};
    filterWeaveBrowseItems();
    EXPECT_EQ(weaveBrowse.visibleCount, 0);
    freeWeaveBrowseItems();
}

TEST(WeaveSearch, WrapsBothWays) {
    makeWeaves({{"red", 4, 4, 4}, {"blue", 4, 4, 4}, {"reed", 4, 4, 4}});
    // The search walks the sorted order, so the expected results below are places in blue, red,
    // reed and not item indices.
    sortWeaveBrowseItems();  // blue, red, reed
    // From the last: forward wraps to the first match from the start.
    EXPECT_EQ(findWeaveByName("re", 2, 0), 1);
    // The search ignores case and returns a place in the order. The start place is not tried
    // first: in the search for "re" above, "reed" at place 2 matches too, yet the result is 1.
    EXPECT_EQ(findWeaveByName("BLUE", 2, 0), 0);
    // Backward from the first wraps to the last.
    EXPECT_EQ(findWeaveByName("e", 0, 1), 2);
    EXPECT_EQ(findWeaveByName("zzz", 0, 0), -1);
    EXPECT_EQ(findWeaveByName("", 0, 0), -1);
    // The position counts folder cells as well, so the folder count is added to reach the third
    // weave.
    weaveBrowse.position = weaveBrowse.folderCount + 2;
    weaveSortFilter.nameText = "Blu";
    // The return value tells that a match was found; the place itself goes into position and
    // currentItem, here 0 for "blue".
    EXPECT_EQ(searchWeaveBrowseName(0), 1);
    EXPECT_EQ(weaveBrowse.position, 0);
    EXPECT_STREQ(weaveBrowse.items[weaveBrowse.currentItem].name, "blue");
    weaveSortFilter.nameText = "";
    EXPECT_EQ(searchWeaveBrowseName(0), 0);  // the bell
    freeWeaveBrowseItems();
}

// ---- fabric browser ---------------------------------------------------------

std::vector<FabricBrowseItem> gFabrics;

// Points the browser's globals at the given fabrics with an identity order, everything shown and
// the filter cleared. As with makeWeaves, filter settings must follow this call. The active sort
// key is not reset here.
void setFabrics(std::vector<FabricBrowseItem> items) {
    gFabrics = std::move(items);
    // fabricItems borrows the vector's storage. gFabrics must not be resized afterwards, or the
    // pointer would dangle.
    fabricItems = gFabrics.data();
    fabricItemCount = int(gFabrics.size());
    std::free(fabricOrder);
    // Allocated with malloc to match the free above and the one at the end of the search test. The
    // extra element keeps the request above zero bytes for an empty list.
    fabricOrder = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (gFabrics.size() + 1)));
    for (size_t i = 0; i < gFabrics.size(); ++i) fabricOrder[i] = uint32_t(i);
    fabricShownCount = fabricItemCount;
    fabricFolderCount = 0;
    fabricBrowseCurrentItem = 0;
    fabricBrowseCurrentPosition = 0;
    fabricBrowse.filterActive = 0;
    fabricBrowse.listView = 0;
    fabricSortFilter = FabricSortFilter{};
    fabricSortFilter.menuKey = 0;
}

FabricBrowseItem fabric(const char *name) {
    FabricBrowseItem f{};
    // The item keeps the caller's pointer, here to a string literal, so the name must be neither
    // written to nor freed.
    f.name = const_cast<char *>(name);
    f.filterRank = 1;
    return f;
}

// With shownOnly false the whole order is read, including the hidden fabrics that lie past
// fabricShownCount.
Names fabricNames(bool shownOnly = true) {
    Names out;
    const int n = shownOnly ? fabricShownCount : fabricItemCount;
    for (int k = 0; k < n; ++k) out.push_back(fabricItems[fabricOrder[k]].name);
    return out;
}

std::vector<FabricBrowseItem> sampleFabrics() {
    FabricBrowseItem a = fabric("a"), b = fabric("b"), c = fabric("c");
    a.modifiedTime = 100; b.modifiedTime = 300; c.modifiedTime = 200;
    a.shafts = 8; b.shafts = 4; c.shafts = 16;
    a.fileSizeLow = 10; b.fileSizeLow = 30; c.fileSizeLow = 20;
    a.weaveWidth = 8; a.weaveHeight = 8; b.weaveWidth = 12; b.weaveHeight = 4; c.weaveWidth = 16; c.weaveHeight = 2;
    a.imageWidth = 100; a.imageHeight = 100; a.imageColors = 0;  // 0 = 255 for the sort
    // With bit 9 of the flags set, the colour count ranks as 1000 and the 10 stored here is
    // ignored, so c comes before a under key 10.
    c.imageWidth = 50; c.imageHeight = 10; c.imageColors = 10; c.flags = 1u << 9;
    // a and b have the same number of warp colours on purpose. Under key 12 c leads with 1, and
    // the tie at 2 is settled by the threads, 4 for b before 10 for a.
    a.warpColors = 2; a.warpThreads = 10; b.warpColors = 2; b.warpThreads = 4; c.warpColors = 1; c.warpThreads = 40;
    a.weftColors = 3; b.weftColors = 1; c.weftColors = 2;
    a.weftThreads = 1; b.weftThreads = 2; c.weftThreads = 3;
    a.totalEnds = 500; b.totalEnds = 900; c.totalEnds = 100;
    a.warpDensity = 20.f; b.warpDensity = 30.f; c.warpDensity = 10.f;
    a.weftDensity = 15.f; b.weftDensity = 5.f; c.weftDensity = 25.f;
    a.spacingCount1 = 1; b.spacingCount1 = 3; c.spacingCount1 = 2;
    a.spacingCount2 = 2; b.spacingCount2 = 1; c.spacingCount2 = 3;
    return {a, b, c};
}

TEST(FabricSort, EveryKeyBothDirections) {
    struct Case { int key; Names natural; };
    // The natural direction depends on the key: the widest weave comes first under key 3, but the
    // fewest shafts under key 6. Key 11 is the image area over the weave area: 100 * 100 / 64 is
    // about 156 for a, 50 * 10 / 32 about 15.6 for c, and 0 for b, which has no image.
    const Case cases[] = {
        {0, {"a", "b", "c"}},  {1, {"b", "c", "a"}},  {2, {"b", "c", "a"}},   // date: newest first
        {3, {"c", "b", "a"}},  {4, {"a", "b", "c"}},  {5, {"a", "b", "c"}},   // 64, 48, 32
        {6, {"b", "a", "c"}},                                                // fewest shafts first
        {7, {"a", "c", "b"}},  {8, {"a", "c", "b"}},  {9, {"a", "c", "b"}},
        {10, {"c", "a", "b"}},                                               // 1000, 255, 0
        {11, {"a", "c", "b"}},                                               // 156, 15.6, 0
        {12, {"c", "b", "a"}}, {13, {"b", "c", "a"}}, {14, {"b", "a", "c"}}, {15, {"a", "b", "c"}},
        {16, {"b", "a", "c"}}, {17, {"b", "a", "c"}}, {18, {"c", "a", "b"}},
        {19, {"b", "c", "a"}}, {20, {"c", "a", "b"}}, {21, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        setFabrics(sampleFabrics());
        fabricBrowse.listView = 1;  // the heading's key stays active
        *getFabricBrowseSortRef() = c.key;
        sortFabricItems(0);
        EXPECT_EQ(fabricNames(), c.natural) << "key " << c.key;
        if (c.key == 21) continue;  // all three equal: stays
        fabricSortFilter.descending = 1;
        sortFabricItems(0);
        // A plain reversal is the right expectation because none of the keys 0 to 20 leaves two of
        // these fabrics equal; tied fabrics would keep their item order in both directions.
        Names reversed(c.natural.rbegin(), c.natural.rend());
        EXPECT_EQ(fabricNames(), reversed) << "key " << c.key << " descending";
    }
    // The icon view takes the option menu's key.
    setFabrics(sampleFabrics());
    // The active key still holds 21 from the last case. Outside the list view the sort overwrites
    // it with the menu's key, which the next check reads back.
    fabricSortFilter.menuKey = 6;
    sortFabricItems(0);
    EXPECT_EQ(*getFabricBrowseSortRef(), 6);
    EXPECT_EQ(fabricNames(), (Names{"b", "a", "c"}));
    EXPECT_STREQ(fabricSortIconName(1, 0, 0), "view-sort-ascending");
    EXPECT_STREQ(fabricSortIconName(0, 0, 0), "view-sort-descending");
    EXPECT_STREQ(fabricSortIconName(3, 0, 1), "view-sort-ascending");
    EXPECT_STREQ(fabricSortIconName(3, 0, 0), "view-sort-descending");
}

TEST(FabricFilter, RulesOperatorsAndFields) {
    std::vector<FabricBrowseItem> items;
    static const char *names[] = {"w8", "w12", "w16", "w24"};
    const int widths[] = {8, 12, 16, 24};
    for (int i = 0; i < 4; ++i) {
        FabricBrowseItem f = fabric(names[i]);
        f.weaveWidth = uint32_t(widths[i]);
        items.push_back(f);
    }
    setFabrics(items);
    fabricBrowse.filterActive = 1;
    // The rule reads: field 2 (weave width), operator 3 (is a multiple of), limit 8. 8, 16 and 24
    // pass, while 12 leaves a remainder of 4.
    fabricSortFilter.rules[0] = {2, 3, 8};
    applyFabricFilter();
    sortFabricItems(0);
    EXPECT_EQ(fabricNames(), (Names{"w8", "w16", "w24"}));
    EXPECT_EQ(fabricNames(false).back(), "w12");  // hidden after shown
    // Switched off: every fabric comes back.
    fabricBrowse.filterActive = 0;
    // Clearing the switch alone doesn't bring the hidden fabrics back; the filter has to run again
    // to update the shown count.
    applyFabricFilter();
    sortFabricItems(0);
    EXPECT_EQ(fabricShownCount, 4);

    // Operators on an item value of 0: divides fails, does not divide passes.
    EXPECT_FALSE(fabricOperatorPasses(4, 0, 8));
    EXPECT_TRUE(fabricOperatorPasses(5, 0, 8));
    EXPECT_TRUE(fabricOperatorPasses(4, 4, 8));
    EXPECT_FALSE(fabricOperatorPasses(5, 4, 8));
    EXPECT_TRUE(fabricOperatorPasses(5, 3, 8));

    // Field values.
    FabricBrowseItem f = fabric("x");
    EXPECT_EQ(fabricFieldValue(9, f, 1), 1);  // no design image: the previous value
    f.imageWidth = 10;
    // The filter counts zero colours as 256, where the sort key ranks them as 255.
    EXPECT_EQ(fabricFieldValue(9, f, 1), 256);  // 0 colours count 256
    f.imageColors = 12;
    EXPECT_EQ(fabricFieldValue(9, f, 1), 12);
    f.flags = 1u << 9;
    EXPECT_EQ(fabricFieldValue(9, f, 1), 1000);
    f.weaveWidth = 9; f.weaveHeight = 4;
    // The field is the side of a square of the same area: the root of 9 * 4 = 36 is 6.
    EXPECT_EQ(fabricFieldValue(4, f, 0), 6);
    f.warpDensity = 10.f;
    fabricSortFilter.densityPerInch[0] = 0;
    EXPECT_EQ(fabricFieldValue(15, f, 0), 10);
    fabricSortFilter.densityPerInch[0] = 1;
    // 10 per centimetre is 25.4 per inch, and the field value is the whole number 25.
    EXPECT_EQ(fabricFieldValue(15, f, 0), 25);
    f.modifiedTime = 1000;
    // The clock is fixed at three days and five seconds after the modified time. The age counts
    // whole days, so the extra seconds don't change the 3.
    fabricFilterClock = [] { return time_t(1000 + 3 * 86400 + 5); };
    EXPECT_EQ(fabricFieldValue(1, f, 0), 3);
    fabricFilterClock = nullptr;
}

FabricBrowseItem gCurrent;

TEST(FabricFilter, SameAsCurrentAndThreeState) {
    auto items = sampleFabrics();
    // The current fabric is handed over through a global because the hook's lambda captures
    // nothing.
    gCurrent = items[0];
    // The density differs slightly from the 20 of "a", which still has to pass, so densities are
    // not compared exactly.
    gCurrent.warpDensity = 20.4f;
    // "b" gets the weave size of "a" but keeps its other values: it must fail when everything has
    // to be equal and pass when only the size is asked for.
    items[1].weaveWidth = 8;
    items[1].weaveHeight = 8;
    setFabrics(items);
    fabricFilterCurrent = [](FabricBrowseItem *out) { *out = gCurrent; return true; };
    fabricBrowse.filterActive = 1;
    fabricSortFilter.sameAsCurrent = 1;
    fabricSortFilter.allEqual = 1;
    applyFabricFilter();
    sortFabricItems(0);
    EXPECT_EQ(fabricNames(), (Names{"a"}));
    // Single criteria: only the weave size.
    fabricSortFilter.allEqual = 0;
    fabricSortFilter.same[kSameWeaveWidth] = 1;
    fabricSortFilter.same[kSameWeaveHeight] = 1;
    applyFabricFilter();
    sortFabricItems(0);
    EXPECT_EQ(fabricNames(), (Names{"a", "b"}));
    // Later filter runs must not find this hook still answering with gCurrent.
    fabricFilterCurrent = nullptr;
    fabricSortFilter.sameAsCurrent = 0;

    // Three-state criteria: k -> the fabrics that pass with 1 (set) and 0 (clear).
    struct Case { int k; Names set, clear; };
    auto tri = sampleFabrics();
    // Bit 1 answers to criterion 0 and bit 8 to criterion 7. Criteria 8 and 9 use the sample's own
    // data: b has a spacingCount2 of 1 and no image.
    tri[0].flags = 1u << 1;
    tri[1].flags = 1u << 8;
    const Case cases[] = {
        {0, {"a"}, {"b", "c"}},
        {7, {"b"}, {"a", "c"}},
        {8, {"a", "c"}, {"b"}},     // spacingCount2 above 1 / exactly 1
        {9, {"a", "c"}, {"b"}},     // design image present
    };
    for (const Case &c : cases) {
        for (int want = 0; want < 2; ++want) {
            setFabrics(tri);
            fabricBrowse.filterActive = 1;
            // setFabrics has just reset the other criteria to their default, which doesn't
            // restrict anything, so each pass tests one criterion alone.
            fabricSortFilter.triState[c.k] = want;
            applyFabricFilter();
            sortFabricItems(0);
            EXPECT_EQ(fabricNames(), want ? c.set : c.clear) << "criterion " << c.k;
        }
    }
}

TEST(FabricSearch, WrapsOverHiddenItems) {
    setFabrics(sampleFabrics());
    fabricBrowse.filterActive = 1;
    fabricSortFilter.nameText = "b";  // shows only "b"
    applyFabricFilter();
    sortFabricItems(0);
    ASSERT_EQ(fabricShownCount, 1);
    // The order is b, a, c (hidden after shown); from "c" forward wraps to "b".
    EXPECT_EQ(findFabricByText("B", 2, 0), 0);
    EXPECT_EQ(findFabricByText("c", 0, 1), 2);  // backward from the first: the last, hidden
    EXPECT_EQ(findFabricByText("", 0, 0), -1);
    fabricBrowseCurrentItem = 1;  // "b"
    // The text changes without a new filter run, so "a" is still hidden; the search finds it all
    // the same and makes it current.
    fabricSortFilter.nameText = "a";
    EXPECT_EQ(searchFabricByText(0), 1);
    EXPECT_STREQ(fabricItems[fabricBrowseCurrentItem].name, "a");
    fabricSortFilter.nameText = "none";
    EXPECT_EQ(searchFabricByText(0), 0);
    // An empty name text matches every name.
    fabricSortFilter.nameText = "";
    // The same empty text that finds nothing in findFabricByText lets every fabric through the
    // filter.
    applyFabricFilter();
    EXPECT_EQ(fabricShownCount, 3);
    // The order was allocated and is freed, while the items belong to gFabrics, so their pointer
    // is only cleared. A null order is fine for the free in a later setFabrics.
    std::free(fabricOrder);
    fabricOrder = nullptr;
    fabricItems = nullptr;
    fabricItemCount = 0;
}

}  // namespace
