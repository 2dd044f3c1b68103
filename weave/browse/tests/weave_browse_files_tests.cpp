// The weave browser's file operations in temporary folders, and the find
// of the editor's weave under every shift.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browse/weave_browse.h"
#include "browse/weave_browse_files.h"
#include "browse/weave_browse_sort.h"
#include "fabric_common/text_tags.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "shell/units.h"
#include "weave_editor/bit_matrix.h"
#include "qtest.h"
#include "weave_writer.h"

namespace {

using qtest::TempDir;
using qtest::writeFile;


// A path that cannot be opened gives an empty string instead of an error, so a comparison with the
// expected content fails in the test that asked.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes after BATMAP= come from the same ends and picks as the DIM= line: weaveText(4, 4, 1)
// writes "4 4" there and packs 4 rows of 4 ends.
std::string weaveText(int ends, int picks, uint32_t seed) {
    using weavegen::line;
    return line("BINDING") + line("DIM=", std::to_string(ends) + " " + std::to_string(picks)) + line("BATMAP=") +
           weavegen::weaveBytes(weavegen::randomRows(ends, picks, seed), ends) + line("END");
}

// lstat looks at the name itself, so a symbolic link counts as present whatever it points to. The
// test of deleted exports needs this to see that the link stayed.
bool exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The browser keeps its state in the global weaveBrowse, so SetUp rebuilds it before each test.
// Tests write files into dir, call scan(), then work with two kinds of number: a cell counts
// folders first and then the shown weaves, while an item is an index into weaveBrowse.items.
// weaveBrowseItemAt turns the first into the second.
class WeaveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/tmp/", 1);
        initTextTagLengths();
        // The items have to go first: the state built below no longer points to them.
        freeWeaveBrowseItems();
        // Destroying the global and building it again in the same storage returns its members to
        // their initial values. Nothing may read weaveBrowse between these two lines.
        weaveBrowse.~WeaveBrowseState();
        new (&weaveBrowse) WeaveBrowseState();
        weaveSortFilter = WeaveSortFilter{};
        *getWeaveBrowseSortRef() = 0;
    }
    void TearDown() override { freeWeaveBrowseItems(); }
    // The steps depend on each other: the scan fills the table, the filter settles visibleCount,
    // and cells is added up from that. One folder and three shown weaves give 4 cells. A test that
    // wants a filter sets it before calling this.
    void scan() {
        weaveBrowse.folder = dir.path();
        int folders = 0;
        scanWeaveFolder(dir.path().c_str(), &folders);
        filterWeaveBrowseItems();
        weaveBrowse.cells = weaveBrowse.folderCount + weaveBrowse.visibleCount;
        sortWeaveBrowseItems();
    }
    // Searches folders and shown weaves alike. The result is -1 for a name that is gone, and also
    // for a weave the filter hides, since it has no cell.
    int cellOf(const char *name) {
        for (int c = 0; c < weaveBrowse.cells; ++c)
            if (std::strcmp(weaveBrowseNameAt(c), name) == 0) return c;
        return -1;
    }
    TempDir dir;
};

TEST_F(WeaveFiles, DeleteTheLastItemLeavesThePositionOnTheNewLast) {
    for (const char *n : {"a.wv", "b.wv", "c.wv"}) writeFile(dir.file(n), weaveText(4, 4, 1));
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
    scan();
    ASSERT_EQ(weaveBrowse.folderCount, 1);
    ASSERT_EQ(weaveBrowse.itemCount, 3);
    weaveBrowse.position = cellOf("c.wv");
    // The folder takes cell 0, so c.wv sits in cell 3 while its item index is at most 2. Passing
    // the cell itself to the delete would name the wrong entry.
    const int item = weaveBrowseItemAt(weaveBrowse.position);
    EXPECT_EQ(weaveBrowseMayDelete(item), 0);
    EXPECT_EQ(deleteWeaveBrowseItem(item), 0);
    EXPECT_FALSE(exists(dir.file("c.wv")));
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    EXPECT_EQ(weaveBrowse.cells, 3);
    // The cells went from 4 to 3, so the old position 3 is past the end and has to step back to 2.
    EXPECT_STREQ(weaveBrowseNameAt(weaveBrowse.position), "b.wv");
    // The first item: the rest stays, in order.
    weaveBrowse.position = cellOf("a.wv");
    EXPECT_EQ(deleteWeaveBrowseItem(weaveBrowseItemAt(weaveBrowse.position)), 0);
    // Cell 0 is still the folder. The position stays at 1, where b.wv has moved up into the place
    // of a.wv.
    EXPECT_STREQ(weaveBrowseNameAt(1), "b.wv");
    EXPECT_STREQ(weaveBrowseNameAt(weaveBrowse.position), "b.wv");
    // A folder with files is not removed; an empty one is.
    writeFile(dir.file("sub/x.wv"), weaveText(4, 4, 2));
    EXPECT_EQ(removeWeaveBrowseFolder(0), kMsgFolderNotEmpty);
    EXPECT_TRUE(exists(dir.file("sub/x.wv")));
    // With its one file gone the folder is empty, so the same call that was refused above now
    // succeeds.
    std::remove(dir.file("sub/x.wv").c_str());
    EXPECT_EQ(removeWeaveBrowseFolder(0), 0);
    EXPECT_FALSE(exists(dir.file("sub")));
}

// The question names one file; its OK removes that file even when the
// selection moved to another weave while the question was up, and a second
// OK removes nothing more.
TEST_F(WeaveFiles, ConfirmedDeleteRemovesTheFileTheQuestionNamed) {
    for (const char *n : {"a.wv", "b.wv", "c.wv"}) writeFile(dir.file(n), weaveText(4, 4, 1));
    scan();
    weaveBrowse.position = cellOf("a.wv");
    weaveBrowse.currentItem = weaveBrowseItemAt(weaveBrowse.position);
    armWeaveBrowseDelete(weaveBrowseItemAt(weaveBrowse.position));
    // Both position and currentItem move to c.wv, so a confirm that followed either of them would
    // delete the wrong file.
    weaveBrowse.position = cellOf("c.wv");
    weaveBrowse.currentItem = weaveBrowseItemAt(weaveBrowse.position);
    EXPECT_EQ(confirmWeaveBrowseDelete(), 0);
    EXPECT_FALSE(exists(dir.file("a.wv")));
    EXPECT_TRUE(exists(dir.file("b.wv")));
    EXPECT_TRUE(exists(dir.file("c.wv")));
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    EXPECT_EQ(cellOf("a.wv"), -1);
    // The first confirm used up the armed name. A repeated OK returns -1 and leaves the two
    // remaining weaves alone.
    EXPECT_EQ(confirmWeaveBrowseDelete(), -1);
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    // A file that left the list meanwhile is not looked for elsewhere.
    armWeaveBrowseDelete(weaveBrowseItemAt(cellOf("b.wv")));
    writeFile(dir.file("d.wv"), weaveText(4, 4, 1));
    // The rename replaces d.wv with the former b.wv. The new scan again lists two weaves, so an
    // item index kept from before would still be in range and would hit a wrong file; the armed
    // name is no longer found.
    std::rename(dir.file("b.wv").c_str(), dir.file("d.wv").c_str());
    scan();
    EXPECT_EQ(confirmWeaveBrowseDelete(), -1);
    EXPECT_TRUE(exists(dir.file("d.wv")));
    EXPECT_TRUE(exists(dir.file("c.wv")));
}

// Under the name filter an item that moves into the place of a deleted one
// keeps its own filter flag: a hidden weave does not come into view.
TEST_F(WeaveFiles, DeletingUnderTheFilterKeepsEachItemsFilterFlag) {
    for (const char *n : {"a-rose.wv", "b-rose.wv", "c.wv", "d-rose.wv"}) writeFile(dir.file(n), weaveText(4, 4, 1));
    // The filter is set before scan(), which works out the match flags and the visible count:
    // three names contain "rose", and c.wv is hidden.
    weaveBrowse.filterOn = 1;
    weaveSortFilter.nameText = "rose";
    scan();
    ASSERT_EQ(weaveBrowse.itemCount, 4);
    ASSERT_EQ(weaveBrowse.visibleCount, 3);
    const int last = weaveBrowse.itemCount - 1;
    // Copied into a string because the entry may be moved or freed by the delete below.
    const std::string lastName = weaveBrowse.items[last].name;
    const int lastMatch = weaveBrowse.items[last].filterMatch;
    int other = -1;
    // Looks for an item whose flag differs from that of the last one, since a mixed-up flag would
    // not show between equal ones. The place of c.wv in the table is not assumed: if it is last,
    // the first rose weave is taken, otherwise c.wv itself.
    for (int i = 0; i < last && other < 0; ++i)
        if (weaveBrowse.items[i].filterMatch != lastMatch) other = i;
    ASSERT_GE(other, 0);
    EXPECT_EQ(deleteWeaveBrowseItem(other), 0);
    ASSERT_EQ(weaveBrowse.itemCount, 3);
    int shown = 0;
    for (int i = 0; i < weaveBrowse.itemCount; ++i) {
        const WeaveEntry &e = weaveBrowse.items[i];
        EXPECT_EQ(e.filterMatch, std::string(e.name).find("rose") != std::string::npos ? 1 : 0) << e.name;
        if (lastName == e.name) {
            EXPECT_EQ(e.filterMatch, lastMatch);
        }
        shown += e.filterMatch;
    }
    // A shown item was deleted: the count of shown items drops with it.
    if (!lastMatch) {
        // Here the last item is the hidden c.wv, so the deleted one was a rose weave and both
        // sides are 2.
        EXPECT_EQ(weaveBrowse.visibleCount, shown);
    }
}

TEST_F(WeaveFiles, RenameAndNewFolder) {
    // The one-letter contents tell the files apart after a rename, when the name alone no longer
    // shows where the data came from.
    writeFile(dir.file("a.wv"), "A");
    writeFile(dir.file("b.wv"), "B");
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path(), "a.wv", "a.wv", false), -1);
    // Without the overwrite flag the call changes nothing and returns the question. The same call
    // with true then replaces b.wv.
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path(), "a.wv", "b.wv", false), kMsgOverwrite);
    EXPECT_EQ(readFile(dir.file("b.wv")), "B");
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path(), "a.wv", "b.wv", true), 0);
    EXPECT_EQ(readFile(dir.file("b.wv")), "A");
    EXPECT_FALSE(exists(dir.file("a.wv")));
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path(), "b.wv", "c.wv", false), 0);
    // A new name may not lead out of the folder, so one with a parent path is refused.
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path(), "c.wv", "../escape.wv", false), kMsgNoPermission);

    weaveBrowse.folder = dir.path();
    EXPECT_EQ(makeWeaveBrowseFolder("", false), -1);
    EXPECT_EQ(makeWeaveBrowseFolder("new", true), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The full mode is compared because a plain mkdir under a umask of 022 would leave 0755.
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(makeWeaveBrowseFolder("new", false), kMsgExists);
    // A plain file of that name blocks the new folder just as a folder does; c.wv is there from
    // the rename above.
    EXPECT_EQ(makeWeaveBrowseFolder("c.wv", false), kMsgExists);
    // The parent does not exist, and the call does not create it on the way.
    EXPECT_EQ(makeWeaveBrowseFolder("missing/new", false), 9);  // "Cannot create the folder"
}

TEST_F(WeaveFiles, MoveOntoAFolderCell) {
    writeFile(dir.file("a.wv"), weaveText(4, 4, 1));
    writeFile(dir.file("b.wv"), weaveText(4, 4, 2));
    ASSERT_EQ(mkdir(dir.file("full").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("empty").c_str(), 0777), 0);
    writeFile(dir.file("full/a.wv"), "other");
    chmod(dir.file("a.wv").c_str(), 0600);
    scan();
    ASSERT_EQ(weaveBrowse.folderCount, 2);
    const int full = cellOf("full"), empty = cellOf("empty");
    // The first argument of the move is an item index and the second a folder's cell. The refused
    // move leaves the table alone, so this index still holds for the second try.
    const int a = weaveBrowseItemAt(cellOf("a.wv"));
    EXPECT_EQ(moveWeaveToFolder(a, full), kMsgExists);
    EXPECT_EQ(readFile(dir.file("full/a.wv")), "other");
    EXPECT_TRUE(exists(dir.file("a.wv")));
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    // 0640 differs from the 0644 a new file gets under a umask of 022, so a copy that lost the
    // bits would be noticed.
    chmod(dir.file("a.wv").c_str(), 0640);
    EXPECT_EQ(moveWeaveToFolder(a, empty), 0);
    EXPECT_FALSE(exists(dir.file("a.wv")));
    struct stat st;
    ASSERT_EQ(stat(dir.file("empty/a.wv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a moved file keeps its bits";
    EXPECT_EQ(weaveBrowse.itemCount, 1);
    EXPECT_STREQ(weaveBrowse.items[0].name, "b.wv");
}

// ---- find under shifts ----

void setItems(const std::vector<std::pair<const char *, const BitMatrix *>> &items) {
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    // The table comes from new[] and each name from strdup, so a test that swaps a name has to
    // release the old one with std::free.
    b.items = new WeaveEntry[items.size()];
    b.itemCapacity = b.itemCount = int(items.size());
    b.order.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        b.items[i].name = strdup(items[i].first);
        // Each entry gets a matrix of its own, allocated to size before the copy. Several entries
        // may be given the same source, as the 30 plain weaves below are.
        allocMatrix(&b.items[i].matrix, items[i].second->width, items[i].second->height);
        copyMatrix(items[i].second, &b.items[i].matrix);
        // The order is the table order and every item counts as visible, so no filter or sort has
        // to run before the find.
        b.order.push_back(int(i));
    }
    b.visibleCount = b.itemCount;
    b.floatsDone = false;
}

// Needs n of at least 2, for the extra bit in column 1. A bare diagonal rolled by one end and one
// pick is itself again, so several shifts would match. With the extra bit the 4 by 4 weave has one
// pick with two raised ends, and its 16 shifts are all different.
void twill(BitMatrix *m, int n) {
    allocMatrix(m, n, n);
    for (int y = 0; y < n; ++y) setMatrixBit(m, y % n, y, 1);
    setMatrixBit(m, 1, 0, 1);  // 2 raised on pick 0: no symmetry between ends and picks
}

TEST_F(WeaveFiles, FindUnderShifts) {
    BitMatrix item, editor, before;
    twill(&item, 4);
    setItems({{"other", &item}, {"tw", &item}});
    std::free(weaveBrowse.items[0].name);
    weaveBrowse.items[0].name = strdup("tw0");
    struct Case { int rollEnds, rollPicks; const char *want; };
    // The reported offset is the number of rolls brought into -1 to +2 for a repeat of 4: 3 rolls
    // give 3 - 4 = -1, while 1 and 2 stay as they are. A direction without a shift is left out of
    // the line.
    const Case cases[] = {
        {3, 0, "tw0 x=-1\n"},        // rolled back by one end
        {1, 0, "tw0 x=+1\n"},        // found at dx 3: 4 - 3
        {3, 3, "tw0 x=-1 y=-1\n"},
        {0, 2, "tw0 y=+2\n"},
    };
    for (const Case &c : cases) {
        allocMatrix(&editor, 4, 4);
        allocMatrix(&before, 4, 4);
        copyMatrix(&item, &editor);
        for (int k = 0; k < c.rollEnds; ++k) rollMatrixColumns(&editor, 1, 0);
        for (int k = 0; k < c.rollPicks; ++k) rollMatrixRows(&editor, 1, 0);
        // Taken after the rolls, since this rolled state is what the find has to leave behind.
        copyMatrix(&editor, &before);
        std::vector<WeaveShiftMatch> matches;
        const int found = findWeaveUnderShifts(editor, &matches);
        ASSERT_EQ(found, 0) << c.rollEnds << " " << c.rollPicks;
        // Both items hold the same weave and one of the 16 shifts fits, which makes two matches.
        ASSERT_EQ(matches.size(), 2u);
        const std::string report = weaveShiftReport(matches, 4, 4, "Found");
        // Skips the five letters of "Found" and the two characters after them, then compares the
        // line of the first match, which is item 0, renamed to tw0 above.
        EXPECT_EQ(report.substr(7, std::strlen(c.want)), c.want) << report;
        // The editor's weave ends as it began.
        EXPECT_EQ(std::memcmp(editor.bits, before.bits, size_t(before.bytesPerRow) * 4), 0);
    }
    // 101 ends: refused; a weave nobody has: nothing found.
    BitMatrix wide;
    allocMatrix(&wide, 101, 4);
    std::vector<WeaveShiftMatch> matches;
    EXPECT_EQ(findWeaveUnderShifts(wide, &matches), kMsgTooLargeToFind);
    BitMatrix lone;
    // One raised bit cannot match the listed twills, which have five, because a shift keeps the
    // number of raised bits.
    allocMatrix(&lone, 4, 4);
    setMatrixBit(&lone, 0, 0, 1);
    EXPECT_EQ(findWeaveUnderShifts(lone, &matches), kMsgNothingFound);
    // More than 50 matches stop at 50.
    BitMatrix plain;
    allocMatrix(&plain, 2, 2);
    // Thirty items alone stay under the limit. It is reached because an empty 2 by 2 weave looks
    // the same under each of its 4 shifts, which offers 120 matches.
    std::vector<std::pair<const char *, const BitMatrix *>> many(30, {"p", &plain});
    setItems(many);
    EXPECT_EQ(findWeaveUnderShifts(plain, &matches), 0);
    EXPECT_EQ(matches.size(), size_t(kWeaveFindMatches));
}

}  // namespace

// ---- the fabric browser ----------------------------------------------------

#include "browse/fabric_browse_files.h"
#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_sort.h"
#include "browse/fabric_browse_window.h"

namespace {

// The fabric browser's state lies in separate globals, and items() fills them by hand instead of
// scanning. fabricOrder maps a position to an index into fabricItems, so tests go through
// fabricItemAtPosition before calling anything that takes an item.
class FabricFiles : public ::testing::Test {
protected:
    void SetUp() override {
        resetFabricBrowseForTesting();
        fabricSortFilter = FabricSortFilter{};
        fabricSortFilter.menuKey = 0;
        // The delete and rename calls get item indexes and bare names, so the folder has to be
        // known from here.
        fabricBrowseFolder = dir.path();
    }
    void TearDown() override {
        freeFabricBrowseTables();
        // The order table comes from malloc in items() and is released apart from the other
        // tables. Clearing the pointer and the count keeps the next test from reading freed
        // memory.
        std::free(fabricOrder);
        fabricOrder = nullptr;
        fabricShownCount = 0;
    }
    // Items of the given names (files made in the folder), in a malloc'd table.
    void items(const std::vector<std::string> &names) {
        fabricItemCapacity = int(names.size()) + 1;
        // calloc leaves the fields not set below at zero, among them subfolderIndex, which the CSV
        // test relies on for its first item.
        fabricItems = static_cast<FabricBrowseItem *>(std::calloc(size_t(fabricItemCapacity), sizeof(FabricBrowseItem)));
        fabricItemCount = int(names.size());
        fabricOrder = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * size_t(fabricItemCapacity)));
        for (size_t i = 0; i < names.size(); ++i) {
            fabricItems[i].name = strdup(names[i].c_str());
            fabricItems[i].filterRank = 1;
            fabricItems[i].weaveWidth = uint32_t(4 + i);
            // 400 days after 1 January 1970: 365 days reach 1 January 1971 and 35 more reach 5
            // February, the date the CSV test expects.
            fabricItems[i].modifiedTime = 86400 * 400;
            fabricOrder[i] = uint32_t(i);
            // The content carries the file's first name, so after a rename it still tells which
            // file this was. A file the test made earlier is kept.
            if (!exists(dir.file(names[i]))) writeFile(dir.file(names[i]), "TECH " + names[i]);
        }
        fabricShownCount = fabricItemCount;
        fabricFolderCount = 0;
        sortFabricItems(0);
    }
    TempDir dir;
};

TEST_F(FabricFiles, DeleteRemovesExportedFilesButFollowsNoLink) {
    items({"a.tech", "b.tech", "c.tech"});
    ASSERT_EQ(mkdir(dir.file("html").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("xml").c_str(), 0777), 0);
    writeFile(dir.file("html/c.tech.html"), "page");
    writeFile(dir.file("outside.jpg"), "keep me");
    // The link has the name an exported picture of c.tech would have. Neither it nor its target
    // may be removed.
    ASSERT_EQ(symlink(dir.file("outside.jpg").c_str(), dir.file("html/c.tech.jpg").c_str()), 0);
    writeFile(dir.file("xml/c.tech.xml"), "xml");
    writeFile(dir.file("xml/b.tech.xml"), "other");
    setFabricPosition(2);
    const int item = fabricItemAtPosition(2);
    ASSERT_STREQ(fabricItems[item].name, "c.tech");
    EXPECT_EQ(fabricMayDelete(item), 0);
    EXPECT_EQ(deleteFabricBrowseItem(item, dir.file("html"), dir.file("xml")), 0);
    EXPECT_FALSE(exists(dir.file("c.tech")));
    EXPECT_FALSE(exists(dir.file("html/c.tech.html")));
    EXPECT_FALSE(exists(dir.file("xml/c.tech.xml")));
    EXPECT_TRUE(exists(dir.file("xml/b.tech.xml")));
    EXPECT_TRUE(exists(dir.file("html/c.tech.jpg")));  // the link stays
    EXPECT_EQ(readFile(dir.file("outside.jpg")), "keep me");
    // The position is on the new last fabric.
    EXPECT_EQ(fabricItemCount, 2);
    EXPECT_EQ(fabricShownCount, 2);
    // The position was 2 of three fabrics; with two left, the last one is at 1.
    EXPECT_EQ(fabricBrowseCurrentPosition, 1);
    EXPECT_STREQ(fabricNameAtPosition(1), "b.tech");
    // A file that is gone cannot be deleted again.
    std::remove(dir.file("a.tech").c_str());
    // When the file cannot be removed, the entry stays in the table, so the count is still 2.
    EXPECT_EQ(deleteFabricBrowseItem(fabricItemAtPosition(0), "", ""), kMsgDeleteFailed);
    EXPECT_EQ(fabricItemCount, 2);
}

// The question names one fabric; its OK removes that fabric even when the
// position moved to another while the question was up, a second OK removes
// nothing more, and a fabric that left the table meanwhile is not removed.
TEST_F(FabricFiles, ConfirmedDeleteRemovesTheFabricTheQuestionNamed) {
    items({"a.tech", "b.tech", "c.tech"});
    // Looked up afresh at each use, because a delete or rename may shift the positions.
    auto positionOf = [](const char *name) {
        for (int p = 0; p < fabricBrowseEntryCount(); ++p)
            if (std::string(fabricNameAtPosition(p)) == name) return p;
        return -1;
    };
    setFabricPosition(positionOf("a.tech"));
    armFabricBrowseDelete(fabricItemAtPosition(fabricBrowseCurrentPosition));
    setFabricPosition(positionOf("c.tech"));
    EXPECT_EQ(confirmFabricBrowseDelete("", ""), 0);
    EXPECT_FALSE(exists(dir.file("a.tech")));
    EXPECT_TRUE(exists(dir.file("b.tech")));
    EXPECT_TRUE(exists(dir.file("c.tech")));
    EXPECT_EQ(fabricItemCount, 2);
    EXPECT_EQ(positionOf("a.tech"), -1);
    EXPECT_EQ(confirmFabricBrowseDelete("", ""), -1);
    EXPECT_EQ(fabricItemCount, 2);
    // Renamed away meanwhile: the armed file is no longer listed.
    armFabricBrowseDelete(fabricItemAtPosition(positionOf("b.tech")));
    // The item stays in the table under its new name. A delete that had kept only the index could
    // therefore still remove it; the armed name no longer matches.
    ASSERT_EQ(renameFabricBrowseItem(fabricItemAtPosition(positionOf("b.tech")), "d.tech", false), 0);
    EXPECT_EQ(confirmFabricBrowseDelete("", ""), -1);
    EXPECT_TRUE(exists(dir.file("d.tech")));
    EXPECT_TRUE(exists(dir.file("c.tech")));
    EXPECT_EQ(fabricItemCount, 2);
}

TEST_F(FabricFiles, RenameAsksOverAnExistingFile) {
    items({"a.tech", "b.tech"});
    const int a = fabricItemAtPosition(0);
    EXPECT_EQ(renameFabricBrowseItem(a, "a.tech", false), -1);
    EXPECT_EQ(renameFabricBrowseItem(a, "b.tech", false), kMsgOverwrite);
    EXPECT_EQ(readFile(dir.file("b.tech")), "TECH b.tech");
    // The file of a.tech takes the place of b.tech, and the two entries become one, which is why
    // item 0 is used from here on.
    EXPECT_EQ(renameFabricBrowseItem(a, "b.tech", true), 0);
    EXPECT_EQ(readFile(dir.file("b.tech")), "TECH a.tech");
    EXPECT_EQ(fabricItemCount, 1);
    EXPECT_STREQ(fabricItems[0].name, "b.tech");
    EXPECT_EQ(renameFabricBrowseItem(0, "z.tech", false), 0);
    EXPECT_TRUE(exists(dir.file("z.tech")));
    EXPECT_STREQ(fabricNameAtPosition(fabricBrowseCurrentPosition), "z.tech");
}

// The rename dialog names one entry; its OK renames that entry even when the
// position moved meanwhile, through the question before overwriting too.
TEST_F(FabricFiles, RenameRenamesTheEntryTheDialogNamed) {
    items({"a.tech", "b.tech", "c.tech"});
    auto positionOf = [](const char *name) {
        for (int p = 0; p < fabricBrowseEntryCount(); ++p)
            if (std::string(fabricNameAtPosition(p)) == name) return p;
        return -1;
    };
    EXPECT_EQ(renameArmedFabricEntry("x.tech", false), -1);  // nothing armed
    // This takes a position, not an item index as the delete does, since the armed entry may also
    // be a folder.
    armFabricBrowseRename(positionOf("a.tech"));
    EXPECT_FALSE(armedFabricRenameIsFolder());
    EXPECT_EQ(armedFabricRenamePath(), dir.file("a.tech"));
    setFabricPosition(positionOf("c.tech"));
    // The overwrite question keeps the entry armed. The second call with true finishes the same
    // rename, although the position now stands on b.tech, the file being replaced.
    EXPECT_EQ(renameArmedFabricEntry("b.tech", false), kMsgOverwrite);
    EXPECT_EQ(readFile(dir.file("b.tech")), "TECH b.tech");
    setFabricPosition(positionOf("b.tech"));
    EXPECT_EQ(renameArmedFabricEntry("b.tech", true), 0);
    EXPECT_FALSE(exists(dir.file("a.tech")));
    EXPECT_EQ(readFile(dir.file("b.tech")), "TECH a.tech");
    EXPECT_EQ(readFile(dir.file("c.tech")), "TECH c.tech");
    EXPECT_EQ(fabricItemCount, 2);
    EXPECT_EQ(renameArmedFabricEntry("y.tech", false), -1);  // done: disarmed
    // An armed fabric that left the table is not renamed.
    armFabricBrowseRename(positionOf("c.tech"));
    ASSERT_EQ(renameFabricBrowseItem(fabricItemAtPosition(positionOf("c.tech")), "d.tech", false), 0);
    EXPECT_EQ(renameArmedFabricEntry("e.tech", false), -1);
    EXPECT_TRUE(exists(dir.file("d.tech")));
    EXPECT_FALSE(exists(dir.file("e.tech")));
}

TEST_F(FabricFiles, NewInstanceGetsThePathAsOneArgument) {
    // A stub program in a scratch run folder records its arguments.
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0777), 0);
    // The stub writes each argument in brackets on its own line, so a path split at its spaces
    // would show as several lines. The exit status 7 has to come back as the result of the call.
    writeFile(dir.file("bin/quillo"), "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                        dir.file("args") + "\"\nexit 7\n");
    chmod(dir.file("bin/quillo").c_str(), 0755);
    // Read by a shell, this name would lose its quotes and run the touch, leaving the file pwned
    // behind. Handed over as one argument it arrives unchanged.
    const std::string path = dir.file("it's a \"fabric\" $(touch " + dir.file("pwned") + ") `id`.tech");
    EXPECT_EQ(runFabricInstance(dir.file("bin"), path), 7);
    EXPECT_EQ(readFile(dir.file("args")), "[" + path + "]\n[-nosplash]\n");
    EXPECT_FALSE(exists(dir.file("pwned")));
    // No program can be started from a folder that does not exist. The result -1 lies outside the
    // exit statuses 0 to 255.
    EXPECT_EQ(runFabricInstance(dir.file("nowhere"), path), -1);
}

TEST_F(FabricFiles, CsvListWithSubfoldersReadsBack) {
    items({"a.tech", "b.tech"});
    fabricItems[0].warpDensity = 12.5f;
    fabricItems[1].fileSizeLow = 123456;
    fabricSubfolderCapacity = 2;
    fabricSubfolders = static_cast<char **>(std::calloc(2, sizeof(char *)));
    fabricSubfolders[0] = strdup("");
    fabricSubfolders[1] = strdup("sub/deeper");
    fabricSubfolderCount = 2;
    fabricItems[1].subfolderIndex = 1;
    const std::string csv = dir.file("list.csv");
    // A link planted at the list's path is replaced, its target untouched.
    writeFile(dir.file("target"), "target");
    ASSERT_EQ(symlink(dir.file("target").c_str(), csv.c_str()), 0);
    // Python's csv module reads the list back independently. The script prints the number of rows,
    // the columns in each, and four chosen cells.
    const std::string check = "import csv,sys\nrows=list(csv.reader(open(sys.argv[1])))\n"
                              "print(len(rows), ' '.join(str(len(r)) for r in rows), rows[0][0], rows[1][1], rows[0][5], rows[1][-1])\n";
    writeFile(dir.file("check.py"), check);
    // The list shows local time, so the zone is fixed to make the expected 00:00 hold on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // Densities per cm.
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    // The unit flags are derived from the setting, so this call has to follow each change of it.
    computeFieldUnitFlags();
    for (int include = 0; include < 2; ++include) {
        fabricIncludeSubfolders = include;
        ASSERT_EQ(writeFabricCsvList(csv), 0);
        struct stat st;
        // lstat would report a link as a link, so a regular file here shows that the planted one
        // was replaced.
        ASSERT_EQ(lstat(csv.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::string out = dir.file("out.txt");
        ASSERT_EQ(std::system(("python3 '" + dir.file("check.py") + "' '" + csv + "' > '" + out + "'").c_str()), 0);
        // The subfolder column comes in at index 1 and moves the later ones up by one: 15 columns
        // become 16, and index 5 holds the shafts instead of the density 12.50. The size 123456 is
        // written with a dot between the thousands.
        if (include)
            EXPECT_EQ(readFile(out), "2 16 16 a.tech sub/deeper 0 123.456\n");  // [0][5]: shafts
        else
            EXPECT_EQ(readFile(out), "2 15 15 a.tech 05.Feb.1971 00:00 12.50 123.456\n");
    }
    fabricIncludeSubfolders = 0;
    EXPECT_EQ(readFile(dir.file("target")), "target");
    // Densities per inch when the density fields show inches, whatever the
    // last list fill left.
    setupValues[SK_METRIC_SYSTEM].i[0] = 0;
    computeFieldUnitFlags();
    ASSERT_EQ(writeFabricCsvList(csv), 0);
    // The metric setting and its flags are restored before the check, because they are globals
    // that later tests share.
    setupValues[SK_METRIC_SYSTEM].i[0] = 1;
    computeFieldUnitFlags();
    // 12.5 threads per cm times 2.54 is 31.75 per inch. The commas on both sides make the match a
    // whole cell.
    EXPECT_NE(readFile(csv).find(",31.75,"), std::string::npos) << readFile(csv);
}

}  // namespace
