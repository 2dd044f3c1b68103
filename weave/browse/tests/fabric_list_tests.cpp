// The fabric browser's list view texts over hand-made items, and moving a
// fabric into a folder entry in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browse/fabric_browse_files.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_list.h"
#include "browse/weave_browse_files.h"
#include "iconio/qiconio.h"
#include "qtest.h"
#include "shell/messages.h"

namespace {

// Backing store that fabricItems points into, so adding or removing elements directly would leave
// the browser's pointer and count stale; go through setFabrics instead.
std::vector<FabricBrowseItem> gFabrics;
// Picked by an item's subfolderIndex: 1 gives "old/2019". These are string literals behind a
// const_cast, so they must be neither written nor freed.
char *gSubfolders[2] = {const_cast<char *>(""), const_cast<char *>("old/2019")};

// Lends gFabrics to the browser's globals and puts its settings back to a known start: identity
// order, all items shown, no folder entries, no filter, list view on. Call it before changing any
// of these in a test, since it overwrites them.
void setFabrics(std::vector<FabricBrowseItem> items) {
    gFabrics = std::move(items);
    fabricItems = gFabrics.data();
    fabricItemCount = int(gFabrics.size());
    std::free(fabricOrder);
    // The extra element keeps the request above zero bytes for an empty list, where malloc could
    // otherwise return null.
    fabricOrder = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (gFabrics.size() + 1)));
    for (size_t i = 0; i < gFabrics.size(); ++i) fabricOrder[i] = uint32_t(i);
    fabricShownCount = fabricItemCount;
    fabricFolderCount = 0;
    fabricSubfolders = gSubfolders;
    fabricSubfolderCount = 2;
    fabricIncludeSubfolders = 0;
    fabricBrowse.filterActive = 0;
    fabricBrowse.listView = 1;
    fabricSortFilter = FabricSortFilter{};
    resetFabricList();
}

// Counterpart of setFabrics, run after each test. Nulling fabricOrder keeps the next setFabrics
// from freeing it twice. Folder entries and their count are not touched here, so a test that sets
// them clears them itself.
void forgetFabrics() {
    std::free(fabricOrder);
    fabricOrder = nullptr;
    fabricItems = nullptr;
    fabricItemCount = fabricShownCount = 0;
    fabricSubfolders = nullptr;
    fabricSubfolderCount = 0;
    fabricBrowse.listView = 0;
}

// The name is borrowed, not copied, and must outlive the item. Its length is stored in 8 bits, so
// test names have to stay below 256 bytes. A filterRank of 1 marks the item as shown; 0 marks it
// hidden.
FabricBrowseItem fabric(const char *name) {
    FabricBrowseItem f{};
    f.name = const_cast<char *>(name);
    f.nameLength = uint8_t(std::strlen(name));
    f.filterRank = 1;
    return f;
}

// Splits at each bar after dropping one trailing newline. Empty cells are kept, so "a||b" gives
// three cells and an empty line gives one.
std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> out;
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t bar = l.find('|', start);
        out.push_back(l.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

class FabricListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt")); }
    void TearDown() override { forgetFabrics(); }
};

}  // namespace

TEST_F(FabricListTest, HeadingsWidthsAlignmentsAndKeys) {
    setFabrics({});
    EXPECT_EQ(fabricListColumnCount(), 15);
    EXPECT_EQ(fabricListHeadingLine(),
              "Name|Date|Weave X|Weave Y|Shafts|Density X|Density Y|Total ends|Warp|Yarns|Weft|Yarns|Dents|"
              "Weft groups|Size\n");
    // The fixed widths, whatever the headings' lengths.
    EXPECT_STREQ(fabricListWidths(), "25c 17c 8c 8c 8c 8c 8c 8c 6c 5c 6c 5c 6c 6c 10c");
    // Sort keys do not follow column order: Density X in column 5 has key 17, while Size in the
    // last column has key 1.
    const int keys[15] = {0, 2, 3, 4, 6, 17, 18, 16, 14, 12, 15, 13, 19, 20, 1};
    for (int c = 0; c < 15; ++c) {
        EXPECT_EQ(fabricListColumnKey(c), keys[c]) << c;
        EXPECT_EQ(fabricListColumnIsNumeric(c), c >= 2) << c;
    }
    EXPECT_EQ(fabricListColumnKey(15), -1);
    // With subfolders the folder column is second and sorts by key 21.
    fabricIncludeSubfolders = 1;
    EXPECT_EQ(fabricListColumnCount(), 16);
    EXPECT_EQ(cells(fabricListHeadingLine())[1], "Folder");
    EXPECT_EQ(cells(fabricListHeadingLine()).size(), 16u);
    EXPECT_STREQ(fabricListWidths(), "25c 20c 17c 8c 8c 8c 8c 8c 8c 6c 5c 6c 5c 6c 6c 10c");
    EXPECT_EQ(fabricListColumnKey(0), 0);
    EXPECT_EQ(fabricListColumnKey(1), 21);
    // The folder column pushes the later ones up by one: Date moves from 1 to 2 and Size from 14
    // to 15, an index that was out of range before.
    EXPECT_EQ(fabricListColumnKey(2), 2);
    EXPECT_EQ(fabricListColumnKey(15), 1);
    EXPECT_FALSE(fabricListColumnIsNumeric(1));
    EXPECT_TRUE(fabricListColumnIsNumeric(15));
}

TEST_F(FabricListTest, RowsCarryTheColumnsValuesPerInchAndSubfolders) {
    FabricBrowseItem a = fabric("tweed.tech");
    a.modifiedTime = 1700000000;
    a.weaveWidth = 8; a.weaveHeight = 6; a.shafts = 4;
    a.warpDensity = 20.f; a.weftDensity = 12.5f;
    a.totalEnds = 2400; a.warpThreads = 12; a.warpColors = 3; a.weftThreads = 10; a.weftColors = 2;
    a.spacingCount1 = 1; a.spacingCount2 = 2;
    a.fileSizeLow = 1234567;
    // Has no effect on the first row checks, which expect 15 cells, because the folder column is
    // still off.
    a.subfolderIndex = 1;
    FabricBrowseItem odd = fabric("a|b\nc.tech");
    setFabrics({a, odd});
    const std::vector<std::string> row = cells(fabricListRowLine(gFabrics[0]));
    ASSERT_EQ(row.size(), 15u);
    // The date is expected through fabricListDate itself, so the time zone does not matter and
    // just its place in the row is checked. The file size is grouped with dots, the total ends are
    // not.
    const std::vector<std::string> want = {"tweed.tech", fabricListDate(1700000000), "8", "6", "4", "20.00", "12.50",
                                           "2400", "12", "3", "10", "2", "1", "2", "1.234.567"};
    EXPECT_EQ(row, want);
    // Densities per inch when that unit is set, side by side.
    fabricSortFilter.densityPerInch[0] = 1;
    // 20 per cm times 2.54 is 50.80. The weft density keeps 12.50 until its own flag is set, then
    // 12.5 times 2.54 gives 31.75.
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[0]))[5], "50.80");
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[0]))[6], "12.50");
    fabricSortFilter.densityPerInch[1] = 1;
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[0]))[6], "31.75");
    // The subfolder path as the second cell.
    fabricIncludeSubfolders = 1;
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[0]))[1], "old/2019");
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[0])).size(), 16u);
    // A name with the grid's separators keeps its row to itself.
    fabricIncludeSubfolders = 0;
    const std::string all = fabricListRowsText();
    // One newline per row; an unreplaced newline in the second name would make three.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[1]))[0], "a?b?c.tech");
    EXPECT_EQ(cells(fabricListRowLine(gFabrics[1])).size(), 15u);
}

TEST_F(FabricListTest, RowsFollowTheOrderAndTheFilter) {
    setFabrics({fabric("a"), fabric("b"), fabric("c")});
    // Row 0 becomes item 2 ("c") and row 1 item 0 ("a").
    fabricOrder[0] = 2; fabricOrder[1] = 0; fabricOrder[2] = 1;
    fabricBrowse.filterActive = 1;
    gFabrics[1].filterRank = 0;  // b hidden: last in the order
    fabricOrder[2] = 1;
    // Cuts the order after two rows, which is why the hidden item has to sit at its end.
    fabricShownCount = 2;
    const std::string rows = fabricListRowsText();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
    EXPECT_EQ(rows.rfind("c|", 0), 0u);
    EXPECT_EQ(fabricListItemOfRow(0), 2);
    EXPECT_EQ(fabricListItemOfRow(1), 0);
    EXPECT_EQ(fabricListItemOfRow(2), -1);  // hidden
    EXPECT_EQ(fabricListRowOfItem(1), -1);
    EXPECT_EQ(fabricListRowOfItem(0), 1);
    // Selecting a row makes its fabric the browser's current one.
    fabricFolderCount = 1;
    EXPECT_TRUE(selectFabricListRow(1));
    EXPECT_EQ(fabricList.selectedItem, 0);
    // Browser positions count folder entries first: one folder plus row 1 gives position 2.
    EXPECT_EQ(fabricBrowseCurrentPosition, 2);
    EXPECT_EQ(getSelectedFabricBrowseItem(), &gFabrics[0]);
    EXPECT_FALSE(selectFabricListRow(5));
    // Cleared by hand because forgetFabrics leaves this count alone.
    fabricFolderCount = 0;
}

// Moving by dragging onto a folder entry: the file goes with its own mode, a
// folder that holds the name already refuses (722) and nothing moves.
TEST_F(FabricListTest, MoveIntoAFolderEntry) {
    qtest::TempDir dir;
    const std::string root = dir.path();
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    qtest::writeFile(root + "/one.tech", "one");
    qtest::writeFile(root + "/two.tech", "two");
    qtest::writeFile(root + "/sub/two.tech", "old");
    chmod((root + "/one.tech").c_str(), 0600);
    static BrowseFolderRecord folder{};
    folder.name = const_cast<char *>("sub");
    fabricBrowseFolder = root;
    setFabrics({fabric("one.tech"), fabric("two.tech")});
    // Replaces the literals with heap copies, by reference so that the lent table sees them.
    for (FabricBrowseItem &f : gFabrics) f.name = strdup(f.name);  // the table frees the names it drops
    fabricBrowse.listView = 0;
    fabricFolderEntries = &folder;
    // Set after setFabrics, which resets the folder count to 0.
    fabricFolderCount = 1;
    EXPECT_EQ(moveFabricToFolder(1, 0), kMsgExists);
    EXPECT_EQ(qtest::readText(root + "/two.tech"), "two");
    EXPECT_EQ(qtest::readText(root + "/sub/two.tech"), "old");
    EXPECT_EQ(fabricItemCount, 2);
    // Changed after the list was built and different from the earlier 0600, so the mode checked
    // below must be the file's own at the time of the move.
    chmod((root + "/one.tech").c_str(), 0640);
    EXPECT_EQ(moveFabricToFolder(0, 0), 0);
    EXPECT_NE(access((root + "/one.tech").c_str(), F_OK), 0);
    EXPECT_EQ(qtest::readText(root + "/sub/one.tech"), "one");
    struct stat st;
    ASSERT_EQ(stat((root + "/sub/one.tech").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a moved file keeps its bits";
    EXPECT_EQ(fabricItemCount, 1);
    // The remaining item has slid down to index 0, so the next move of item 0 concerns two.tech.
    EXPECT_STREQ(fabricItems[0].name, "two.tech");
    // A folder that may not be written refuses (as root every folder may).
    if (geteuid() != 0) {
        chmod((root + "/sub").c_str(), 0555);
        // The folder still holds a two.tech, so this also pins down that missing permission is
        // reported ahead of the name clash.
        EXPECT_EQ(moveFabricToFolder(0, 0), kMsgNoPermission);
        // Write permission is restored so that the temporary folder's contents can be removed.
        chmod((root + "/sub").c_str(), 0755);
    }
    // Frees the copy made by strdup for the item still listed; the moved item's name was freed by
    // the table.
    std::free(gFabrics[0].name);
    fabricFolderEntries = nullptr;
    fabricFolderCount = 0;
}
