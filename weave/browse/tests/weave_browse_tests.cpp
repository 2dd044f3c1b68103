// The weave browser's model without X: the folder scan on folders made here,
// the browse path, the history, the grid rules, the title and the open
// action with recording callees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "browse/weave_browse.h"
#include "fabric/load_dispatch.h"
#include "fabric_common/text_tags.h"
#include "jacquard/design_image.h"
#include "jacquard/weave_icon.h"
#include "jacquard/loom_weaves.h"
#include "fabric/weft_blanket.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "browse/weave_browse_links.h"
#include "simulation/view/view_state.h"
#include "weave_writer.h"

namespace {

// Gives each test its own folder under /tmp and removes it when the test object goes, so no test
// sees another's files.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen letters over the six X, so the template must be a writable
        // array and not a string literal. The result points into this array, which ends with the
        // constructor, so it is copied into path.
        char tmpl[] = "/tmp/weavebrowseXXXXXX";
        path = mkdtemp(tmpl);
    }
    // Some tests take permissions away from files and folders. The chmod gives them back first,
    // because rm could not empty a folder it may not list or enter.
    ~TempDir() { std::system(("chmod -R u+rwx '" + path + "' && rm -rf '" + path + "'").c_str()); }
    std::string at(const std::string &rel) const { return path + "/" + rel; }
};

// Binary mode matters because a weave's BATMAP holds raw bytes. The stream is closed on return, so
// the whole text is written before a scan reads the file.
void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A weave file of `ends` x `picks` with a pattern from the seed.
std::string weaveText(int ends, int picks, uint32_t seed) {
    using weavegen::line;
    const weavegen::Rows rows = weavegen::randomRows(ends, picks, seed);
    return line("BINDING") + line("DIM=", std::to_string(ends) + " " + std::to_string(picks)) + line("BATMAP=") +
           weavegen::weaveBytes(rows, ends) + line("END");
}

void writeWeave(const std::string &path, int ends = 8, int picks = 6, uint32_t seed = 1) {
    writeFile(path, weaveText(ends, picks, seed));
}

// ASSERT_EQ needs a function returning void, and a failure returns from this helper alone: the
// calling test is marked as failed but runs on.
void mkdirs(const std::string &path) { ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0); }

// The browser keeps its state in the global weaveBrowse, so this fixture rebuilds that state
// before each test. Tests then either call scan() on real files or fill the grid by hand with
// fakeGrid().
class WeaveBrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/tmp/", 1);
        initTextTagLengths();
        // The items must be released while the old state still points to them; the constructor two
        // lines below starts without that pointer.
        freeWeaveBrowseItems();
        weaveBrowse.~WeaveBrowseState();
        // Placement new rebuilds the global at its own address, so references to weaveBrowse stay
        // valid and members regain their initial values without a list of them to maintain here.
        new (&weaveBrowse) WeaveBrowseState();
        // History numbers start at 0, so -1 means that no folder has been remembered yet, and a
        // slot holding -1 matches no real entry.
        weaveBrowse.sequence = -1;
        for (int i = 0; i < kWeaveBrowseHistory; ++i) weaveBrowse.historySeq[i] = -1;
    }
    // Scans a folder and then fills in what scanWeaveFolder leaves to its caller: the cell count
    // and the sorted order. Returns the number of weaves loaded.
    int scan(const std::string &folder) {
        weaveBrowse.folder = folder;
        // Starts at -1, which is no valid count, so the check below also fails if the scan never
        // writes its out-parameter. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        int folders = -1;
        const int n = scanWeaveFolder(folder.c_str(), &folders);
        EXPECT_EQ(folders, weaveBrowse.folderCount);
        // Folder cells come first and the visible weaves after them: with 1 folder and 3 weaves
        // there are 4 cells, and cell 2 shows order[1].
        weaveBrowse.cells = weaveBrowse.folderCount + weaveBrowse.visibleCount;
        sortWeaveBrowseOrder();
        return n;
    }
    TempDir dir;
};

// Reads the items in table order, which follows the directory and is not fixed, so the names are
// sorted to give a repeatable list.
std::vector<std::string> itemNames() {
    std::vector<std::string> names;
    for (int i = 0; i < weaveBrowse.itemCount; ++i) names.emplace_back(weaveBrowse.items[i].name);
    std::sort(names.begin(), names.end());
    return names;
}

// The table starts with room for 1000 items, as the next test shows with growth refused. 1500
// weaves therefore need one doubling, to 2000.
TEST_F(WeaveBrowseTest, ScanGrowsTheItemArrayOnceFor1500Weaves) {
    const std::string w = weaveText(4, 4, 7);
    for (int i = 0; i < 1500; ++i) writeFile(dir.at("w" + std::to_string(i) + ".wv"), w);
    EXPECT_EQ(scan(dir.path), 1500);
    EXPECT_EQ(weaveBrowse.itemCapacity, 2000);
    EXPECT_EQ(weaveBrowse.order.size(), 1500u);
    // Moved entries keep their bits.
    EXPECT_EQ(weaveBrowse.items[0].matrix.width, 4);
    // Entry 0 was stored before the table grew and had to move, while entry 1499 was added
    // afterwards; both must still describe a 4 x 4 weave.
    EXPECT_EQ(weaveBrowse.items[1499].matrix.height, 4);
}

// When a table cannot double, the scan keeps what it has and adds no more
// to that table.
TEST_F(WeaveBrowseTest, ScanKeepsWhatItHasWhenATableCannotGrow) {
    const std::string w = weaveText(4, 4, 7);
    for (int i = 0; i < 1100; ++i) writeFile(dir.at("w" + std::to_string(i) + ".wv"), w);
    // 120 folders overrun the 100 places of the folder table, as 1100 weaves overrun the 1000 of
    // the item table. The inner "e" folders only count once sub-folders are included.
    for (int i = 0; i < 120; ++i) mkdirs(dir.at("d" + std::to_string(i) + "/e"));
    // This hook is asked before a table grows, and refusing simulates a lack of memory. It is a
    // global that the fixture does not reset, so it has to be set back to null before the test
    // ends.
    weaveBrowseMayGrow = [](int, int) { return false; };
    EXPECT_EQ(scan(dir.path), 1000);
    EXPECT_EQ(weaveBrowse.itemCapacity, 1000);
    EXPECT_EQ(weaveBrowse.folderCount, 100);
    EXPECT_EQ(weaveBrowse.order.size(), 1000u);
    weaveBrowse.includeSubfolders = 1;
    EXPECT_EQ(scan(dir.path), 1000);
    EXPECT_EQ(weaveBrowse.subfolders.size(), 100u);
    EXPECT_EQ(weaveBrowse.subfolderCapacity, 100);
    weaveBrowseMayGrow = nullptr;
    // Allowed again, everything is listed.
    EXPECT_EQ(scan(dir.path), 1100);
    // includeSubfolders is still on, so the table holds the scanned folder's own entry, 120 "d"
    // folders and 120 "e" folders: 1 + 120 + 120 = 241.
    EXPECT_EQ(weaveBrowse.subfolders.size(), 241u);
}

TEST_F(WeaveBrowseTest, ScanSkipsHiddenFoldersLoadsHiddenFilesAndSkipsWhatItCannotRead) {
    mkdirs(dir.at(".hidden"));
    writeWeave(dir.at(".hidden/in.wv"));
    mkdirs(dir.at("shown"));
    writeWeave(dir.at(".dotted.wv"), 5, 5, 2);
    writeWeave(dir.at("plain.wv"), 8, 6, 3);
    writeFile(dir.at("refused.wv"), "this is neither a weave nor an image\n");
    writeWeave(dir.at("locked.wv"));
    chmod(dir.at("locked.wv").c_str(), 0);
    // Root may read a file of mode 0. The weave is then listed like the others and the scan finds
    // 3 items instead of 2.
    const bool root = access(dir.at("locked.wv").c_str(), R_OK) == 0;
    EXPECT_EQ(scan(dir.path), root ? 3 : 2);
    ASSERT_EQ(weaveBrowse.folderCount, 1);
    EXPECT_STREQ(weaveBrowse.folders[0].name, "shown");
    const std::vector<std::string> names = itemNames();
    EXPECT_NE(std::find(names.begin(), names.end(), ".dotted.wv"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "plain.wv"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "refused.wv"), names.end());
    EXPECT_FALSE(weaveBrowse.floatsDone);
}

// Images within the size limit are listed by their bit plane; larger ones
// are left out.
TEST_F(WeaveBrowseTest, ScanLoadsImagesWithinTheSizeLimit) {
    if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
    const std::string small = dir.at("two.png"), large = dir.at("wide.png");
    // The rectangle includes both its corners, so columns 0 to 3 are black and columns 4 to 7
    // white, over all 6 rows.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 8x6 xc:white -fill black -draw 'rectangle 0,0 3,5' -type bilevel "
                           "'png:" + small + "'").c_str()), 0);
    // This image is only 4 pixels high, so it is its width of 5200 that puts it over the limit.
    // The scan then counts two.png and plain.wv alone.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 5200x4 xc:white -fill red -draw 'point 1,1' -fill blue -draw 'point 2,2' -type palette 'png:" + large + "'").c_str()), 0);
    writeWeave(dir.at("plain.wv"), 8, 6, 3);
    EXPECT_EQ(scan(dir.path), 2);
    int image = -1;
    for (int i = 0; i < weaveBrowse.itemCount; ++i)
        if (std::string(weaveBrowse.items[i].name) == "two.png") image = i;
    ASSERT_GE(image, 0);
    const BitMatrix &m = weaveBrowse.items[image].matrix;
    ASSERT_EQ(m.width, 8);
    ASSERT_EQ(m.height, 6);
    // The black half and the white half differ.
    EXPECT_NE(getMatrixBit(&m, 0, 0), getMatrixBit(&m, 7, 0));
    // Only equality is compared, so the test does not depend on which colour becomes a set bit.
    // The points are opposite corners of each half, which also makes the direction of the rows
    // irrelevant.
    EXPECT_EQ(getMatrixBit(&m, 0, 0), getMatrixBit(&m, 3, 5));
    EXPECT_EQ(getMatrixBit(&m, 4, 0), getMatrixBit(&m, 7, 5));
}

TEST_F(WeaveBrowseTest, TwoFoldersAndNoWeavesGiveTwoFolderCells) {
    mkdirs(dir.at("b10"));
    mkdirs(dir.at("b9"));
    EXPECT_EQ(scan(dir.path), 0);
    ASSERT_EQ(weaveBrowse.folderCount, 2);
    // Numbers compare by value.
    EXPECT_STREQ(weaveBrowse.folders[0].name, "b9");
    EXPECT_STREQ(weaveBrowse.folders[1].name, "b10");
    EXPECT_EQ(weaveBrowse.cells, 2);
    // currentItem is 0 although there is no item 0. Code that needs the item of a cell must ask
    // weaveBrowseItemAt, which answers -1 for a folder cell.
    EXPECT_EQ(weaveBrowse.currentItem, 0);
    EXPECT_EQ(weaveBrowseItemAt(0), -1);
    // No weave: the folder is not remembered.
    EXPECT_EQ(weaveBrowse.sequence, -1);
}

TEST_F(WeaveBrowseTest, FolderCountsOnlyWithTheirOptionBit) {
    mkdirs(dir.at("full"));
    writeWeave(dir.at("full/a.wv"));
    writeFile(dir.at("full/b.png"), "x");
    // The two words differ in bit 16 alone: 29 & ~16 is 13. Without the bit both counts stay 0;
    // with it the folder reports 2 files, 1 of them an image.
    for (int word : {29 & ~16, 29}) {
        setSetupInt(SK_BROWSE_WEAVE_DISPLAY, word);
        scan(dir.path);
        ASSERT_EQ(weaveBrowse.folderCount, 1);
        EXPECT_EQ(weaveBrowse.folders[0].files, word & 16 ? 2 : 0);
        // b.png holds just the letter x and still counts as an image, so the count does not depend
        // on the file being a readable picture.
        EXPECT_EQ(weaveBrowse.folders[0].images, word & 16 ? 1 : 0);
    }
}

TEST_F(WeaveBrowseTest, DebugOutputNamesEachFileTried) {
    writeWeave(dir.at("one.wv"));
    for (int debug : {0, 1}) {
        setSetupInt(SK_DEBUG_BROWSE, debug);
        // The capture is started and collected once per setting, so each output is compared on its
        // own. The comparison is exact: with debugging off the scan may print nothing at all.
        testing::internal::CaptureStdout();
        scan(dir.path);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, debug ? "weave browse try " + dir.at("one.wv") + "\n" : "");
    }
}

TEST_F(WeaveBrowseTest, ProgressIsShownAtMostEvery100Milliseconds) {
    for (int i = 0; i < 300; ++i) writeWeave(dir.at("p" + std::to_string(i) + ".wv"));
    struct Shown {
        int count;
        std::chrono::steady_clock::time_point at;
    };
    // The progress hook takes a lambda without captures, which can reach this vector only if it is
    // static. A static outlives the test, hence the clear() before use.
    static std::vector<Shown> shown;
    shown.clear();
    weaveBrowseProgress = [](int count) { shown.push_back({count, std::chrono::steady_clock::now()}); };
    scan(dir.path);
    weaveBrowseProgress = nullptr;
    // The first item shows at once, then no two within 100 ms.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().count, 1);
    // Each call must report a larger count than the one before. A scan that ends within 100 ms
    // reports only once, and then there is no pair to compare.
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i].count, shown[i - 1].count);
        // 99 leaves one millisecond of slack, since the times are taken inside the callback and
        // not where the scan decides to call it.
        EXPECT_GE(shown[i].at - shown[i - 1].at, std::chrono::milliseconds(99));
    }
}

TEST_F(WeaveBrowseTest, SubFoldersIncludedGiveTheirPathsDepthFirst) {
    mkdirs(dir.at("x/y"));
    mkdirs(dir.at("z"));
    writeWeave(dir.at("top.wv"));
    writeWeave(dir.at("x/y/deep.wv"), 6, 4, 9);
    writeWeave(dir.at("z/side.wv"));
    weaveBrowse.includeSubfolders = 1;
    EXPECT_EQ(scan(dir.path), 3);
    // With sub-folders included their weaves are listed directly, so there are no folder cells to
    // enter.
    EXPECT_EQ(weaveBrowse.folderCount, 0);
    ASSERT_GE(weaveBrowse.subfolders.size(), 4u);
    EXPECT_EQ(weaveBrowse.subfolders[0], "");
    for (int i = 0; i < weaveBrowse.itemCount; ++i) {
        const WeaveEntry &e = weaveBrowse.items[i];
        const char *sub = getWeaveBrowseSubfolder(e.subfolderIndex);
        if (!std::strcmp(e.name, "deep.wv")) {
            ASSERT_TRUE(sub);
            EXPECT_STREQ(sub, "x/y");
        } else if (!std::strcmp(e.name, "top.wv")) {
            // A weave lying in the scanned folder itself has no sub-folder and gets a null
            // pointer, so callers must test the result before using it as a string.
            EXPECT_EQ(sub, nullptr);
        } else {
            ASSERT_TRUE(sub);
            EXPECT_STREQ(sub, "z");
        }
    }
    // "x" is listed before "x/y" (depth first).
    const auto &t = weaveBrowse.subfolders;
    const auto x = std::find(t.begin(), t.end(), "x"), xy = std::find(t.begin(), t.end(), "x/y");
    ASSERT_NE(x, t.end());
    EXPECT_EQ(xy, x + 1);
}

TEST_F(WeaveBrowseTest, BrowsePathFallsBackToTheReadableAncestor) {
    mkdirs(dir.at("a"));
    setWeaveBrowsePath(dir.at("a/b/c/d.wv").c_str());
    // d.wv, c and b do not exist, so the path is shortened one level at a time until "a" can be
    // read. browsePath then carries "/?" in place of a file name.
    EXPECT_EQ(weaveBrowse.folder, dir.at("a"));
    EXPECT_EQ(weaveBrowse.browsePath, dir.at("a") + "/?");
    // A readable weave file stands for its folder.
    writeWeave(dir.at("a/e.wv"));
    setWeaveBrowsePath(dir.at("a/e.wv").c_str());
    EXPECT_EQ(weaveBrowse.folder, dir.at("a"));
    // Eleven missing levels: the tenth parent, unreadable as it is.
    std::string deep = dir.at("a");
    for (int i = 1; i <= 11; ++i) deep += "/m" + std::to_string(i);
    setWeaveBrowsePath(deep.c_str());
    // The climb stops after ten steps: from m11 that leads to m1, one level short of the existing
    // folder "a". The result can therefore be a folder that cannot be read.
    EXPECT_EQ(weaveBrowse.folder, dir.at("a/m1"));
}

TEST_F(WeaveBrowseTest, PathsLongerThan256BytesAreScanned) {
    std::string rel;
    // Six names of 60 letters and five slashes make 365 characters. Each name alone stays within
    // the usual limit for one file name; only the whole path passes 256.
    for (int i = 0; i < 6; ++i) rel += (i ? "/" : "") + std::string(60, char('p' + i));
    mkdirs(dir.at(rel));
    writeWeave(dir.at(rel + "/long.wv"));
    ASSERT_GT(dir.at(rel).size(), 256u);
    setWeaveBrowsePath(dir.at(rel + "/long.wv").c_str());
    EXPECT_EQ(weaveBrowse.folder, dir.at(rel));
    EXPECT_EQ(scan(weaveBrowse.folder), 1);
}

TEST_F(WeaveBrowseTest, HistoryKeepsOneEntryPerRepeatAndBackStopsAtTheOverwrittenEntry) {
    rememberWeaveBrowseFolder("/f0");
    rememberWeaveBrowseFolder("/f0");
    // Remembering the folder that is already the newest entry adds nothing, so the number stays at
    // 0 after two calls.
    EXPECT_EQ(weaveBrowse.sequence, 0);
    for (int i = 1; i <= 65; ++i) rememberWeaveBrowseFolder(("/f" + std::to_string(i)).c_str());
    EXPECT_EQ(weaveBrowse.sequence, 65);
    // Back compares the shown folder with the current history entry. They must agree here, or the
    // first step would only return to /f65, as the end of this test shows.
    weaveBrowse.folder = "/f65";
    int steps = 0;
    while (weaveBrowseHistoryBack()) {
        ++steps;
        // A step back sets browsePath but nothing here opens that folder, so the test makes it the
        // shown one itself before the next step.
        weaveBrowse.folder = weaveBrowseDirPart(weaveBrowse.browsePath);
    }
    // 64 slots: back reaches /f2, the oldest that was not overwritten.
    EXPECT_EQ(steps, 63);
    EXPECT_EQ(weaveBrowse.folder, "/f2");
    // Forward runs up again; at the newest it refuses.
    int forward = 0;
    while (weaveBrowseHistoryForward()) ++forward;
    EXPECT_EQ(forward, 63);
    EXPECT_EQ(weaveBrowseDirPart(weaveBrowse.browsePath), "/f65");
    // Back while another folder is shown returns to the current entry first.
    weaveBrowse.folder = "/elsewhere";
    ASSERT_TRUE(weaveBrowseHistoryBack());
    EXPECT_EQ(weaveBrowseDirPart(weaveBrowse.browsePath), "/f65");
}

// Ten items a0..a2, b0.., c.. and three folders.
void fakeGrid(int folders, const std::vector<std::string> &names) {
    WeaveBrowseState &b = weaveBrowse;
    freeWeaveBrowseItems();
    // The records do not own their names, so each has to be freed before clear() drops the
    // pointers.
    for (BrowseFolderRecord &f : b.folders) std::free(f.name);
    b.folders.clear();
    for (int i = 0; i < folders; ++i) b.folders.push_back({strdup(("dir" + std::to_string(i)).c_str()), 0, 0});
    b.folderCount = folders;
    // The spare entry keeps the array and its capacity above 0 even when no names are given.
    b.items = new WeaveEntry[names.size() + 1];
    b.itemCapacity = int(names.size()) + 1;
    b.itemCount = int(names.size());
    b.order.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        b.items[i].name = strdup(names[i].c_str());
        // The order is left as given, without sorting, so names[i] always stands in cell folders +
        // i. The cell numbers expected by the tests rest on this.
        b.order.push_back(int(i));
    }
    b.visibleCount = b.itemCount;
    b.cells = folders + b.itemCount;
    b.position = 0;
}

TEST_F(WeaveBrowseTest, GridGeometryFollowsCellSizeAndThreads) {
    // 60 threads at 2 pixels each make a picture of 120 pixels, the unit behind the widths and
    // heights below.
    setSetupInt(SK_WEAVE_BROWSE_GRID, 2);
    setSetupInt(SK_WEAVE_BROWSE_SIZE, 60);
    struct Case {
        // Rows count whole pictures: 300 / 120 gives 2 and 900 / 120 gives 7. Columns are more
        // lenient, as 230 pixels still give 2 although two pictures need 240. Neither falls below
        // 1, even for a window of size 0, so dividing by columns stays possible.
        int width, height, columns, rows;
    } cases[] = {{500, 300, 4, 2}, {230, 119, 2, 1}, {0, 0, 1, 1}, {600, 240, 5, 2}, {1200, 900, 10, 7}};
    for (const Case &c : cases) {
        computeWeaveBrowseGrid(c.width, c.height);
        EXPECT_EQ(weaveBrowse.columns, c.columns) << c.width;
        EXPECT_EQ(weaveBrowse.visibleRows, c.rows) << c.height;
    }
    // "216": 16 threads per picture.
    setWeaveBrowseThreads(216 - 200);
    EXPECT_EQ(weaveBrowseThreads(), 16);
    EXPECT_EQ(weaveBrowsePictureSize(), 32);
}

TEST_F(WeaveBrowseTest, SelectionMovesClampAndLettersCycle) {
    setSetupInt(SK_WEAVE_BROWSE_GRID, 2);
    setSetupInt(SK_WEAVE_BROWSE_SIZE, 60);
    // The three folders take cells 0 to 2, so apple is cell 3, axe 5, ant 7, dog 8 and hen 12, the
    // last of 13 cells.
    fakeGrid(3, {"apple", "bar", "axe", "cat", "ant", "dog", "emu", "fox", "gnu", "hen"});
    computeWeaveBrowseGrid(500, 240);  // 4 columns, 2 rows
    weaveBrowse.position = 5;
    // Home is a move by the full cell count: 5 - 13 is clamped to 0. The target is in view, so
    // only the mark has to be redrawn. A move that clamping turns into no move at all is Refused.
    EXPECT_EQ(moveWeaveBrowseSelection(-weaveBrowse.cells), WeaveMove::Mark);  // Home
    EXPECT_EQ(weaveBrowse.position, 0);
    EXPECT_EQ(moveWeaveBrowseSelection(-1), WeaveMove::Refused);
    // Cell 12 lies in row 12 / 4 = 3, while rows 0 and 1 are in view, so the grid must scroll and
    // be redrawn whole. Its item is 12 - 3 folders = 9.
    EXPECT_EQ(moveWeaveBrowseSelection(weaveBrowse.cells), WeaveMove::Redraw);  // End, past the visible rows
    EXPECT_EQ(weaveBrowse.position, 12);
    EXPECT_EQ(weaveBrowse.currentItem, 9);
    EXPECT_EQ(moveWeaveBrowseSelection(1), WeaveMove::Refused);
    // "a" twice: the next names beginning with "a", cyclically.
    weaveBrowse.position = 0;
    EXPECT_EQ(weaveBrowseCellByLetter('a'), 3);  // apple
    weaveBrowse.position = 3;
    EXPECT_EQ(weaveBrowseCellByLetter('a'), 5);  // axe
    weaveBrowse.position = 7;                    // ant
    EXPECT_EQ(weaveBrowseCellByLetter('a'), 3);  // round to apple
    EXPECT_EQ(weaveBrowseCellByLetter('z'), -1);
    EXPECT_EQ(weaveBrowseCellByLetter('d'), 8);  // dog
    weaveBrowse.position = 8;
    // The search starts after the current cell, finds no "d" in cells 9 to 12, wraps to 0 and
    // meets dir0 before it gets back to dog. Folder names take part like weave names.
    EXPECT_EQ(weaveBrowseCellByLetter('d'), 0);  // folder dir0, after wrapping
}

TEST_F(WeaveBrowseTest, ClicksOpenOnlyWithinOneSecond) {
    fakeGrid(0, {"a", "b", "c"});
    // Puts the last click far in the past, so the first click below cannot count as the second of
    // a pair.
    weaveBrowse.lastClick = 0;
    EXPECT_EQ(weaveBrowseClick(1, 1000), 1);
    // The results are 2 for open, 1 for select and 0 for no cell. Times are whole seconds, so a
    // difference of 1 still opens; the next click, 2 seconds after this one, selects again.
    EXPECT_EQ(weaveBrowseClick(1, 1001), 2);  // same cell, the next second
    EXPECT_EQ(weaveBrowseClick(1, 1003), 1);  // later: selects again
    // This click comes in the same second as the last one but on another cell, so it selects: both
    // the time and the cell must match for an opening.
    EXPECT_EQ(weaveBrowseClick(2, 1003), 1);  // another cell
    EXPECT_EQ(weaveBrowse.currentItem, 2);
    EXPECT_EQ(weaveBrowseClick(7, 1003), 0);  // past the cells
}

TEST_F(WeaveBrowseTest, ScrollBarRules) {
    setSetupInt(SK_WEAVE_BROWSE_GRID, 2);
    setSetupInt(SK_WEAVE_BROWSE_SIZE, 60);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("n" + std::to_string(i));
    fakeGrid(2, names);              // 32 cells
    computeWeaveBrowseGrid(500, 360);  // 4 columns, 3 rows: 8 rows in all
    WeaveScrollBar s = weaveBrowseScrollBar();
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(s.maximum, 8);
    // The bar counts in rows: 32 cells in 4 columns make 8 rows, and the slider covers the 3 that
    // fit in 360 pixels.
    EXPECT_EQ(s.slider, 3);
    EXPECT_EQ(s.value, 0);
    weaveBrowse.position = 17;  // row 4: outside, follows
    // Row 4 becomes the first row shown, which is allowed because the last possible first row is 8
    // - 3 = 5. Cell 31 is in row 7 and is held back to that 5.
    EXPECT_EQ(weaveBrowseScrollBar().value, 4);
    weaveBrowse.position = 31;  // the last rows: the last full page
    EXPECT_EQ(weaveBrowseScrollBar().value, 5);
    fakeGrid(0, {"a", "b"});
    EXPECT_FALSE(weaveBrowseScrollBar().shown);
    // fakeGrid does not touch firstRow, so it is the scroll bar calculation that must bring it to
    // 0 once all cells fit. Otherwise the pictures would be drawn out of view.
    EXPECT_EQ(weaveBrowse.firstRow, 0);
}

TEST_F(WeaveBrowseTest, TitleNamesEveryMode) {
    fakeGrid(1, {"a", "b", "c"});
    struct Case {
        WeaveBrowseMode mode;
        // Only whether this is 0 is tested: 0 means that the title carries no words for the mode.
        int text;
    } cases[] = {{WeaveBrowseMode::Normal, 0},         {WeaveBrowseMode::JacquardColour, 336},
                 {WeaveBrowseMode::DoubleLayer, 403},  {WeaveBrowseMode::WeftBlanket, 312},
                 {WeaveBrowseMode::LoadType22, 575},   {WeaveBrowseMode::LoadType53, 771},
                 {WeaveBrowseMode::LoadType35, 553}};
    for (const Case &c : cases) {
        weaveBrowse.mode = c.mode;
        const std::string t = weaveBrowseTitle();
        EXPECT_EQ(t.rfind("; ") + 2 < t.size(), true);
        EXPECT_NE(t.find(" 3"), std::string::npos) << t;
        const size_t semicolon = t.find(';');
        // In normal mode a single word stands before the first semicolon, as in "Load; Found 3". A
        // space ahead of the semicolon therefore shows that the mode added its own text.
        const bool hasMode = t.find(' ') < semicolon;
        EXPECT_EQ(hasMode, c.text != 0) << t;
    }
    // Filtered: the item count follows in brackets.
    weaveBrowse.mode = WeaveBrowseMode::Normal;
    weaveBrowse.filterOn = 1;
    weaveBrowse.visibleCount = 2;
    // The filter leaves 2 of the 3 items visible. The visible number comes first and the total
    // follows.
    EXPECT_NE(weaveBrowseTitle().find(" 2 (3)"), std::string::npos) << weaveBrowseTitle();
}

TEST_F(WeaveBrowseTest, TooltipNamesTheDraggedWeaveWhileADragIsOn) {
    fakeGrid(2, {"twill", "satin", "plain"});
    weaveBrowse.folder = dir.path;
    const std::string drag = std::string(message(5)) + "\n";
    // No drag: the folder cell and the item show their own texts.
    EXPECT_EQ(weaveBrowseCellTip(0).rfind("dir0\n", 0), 0u) << weaveBrowseCellTip(0);
    // Cell 3 less the 2 folder cells is item 1, satin.
    EXPECT_EQ(weaveBrowseCellTip(3).rfind("satin\n", 0), 0u) << weaveBrowseCellTip(3);
    // Dragging "plain": every cell, folder cells included, names it.
    weaveBrowse.dragItem = 2;
    // dragItem is an index into items and not a cell number: 2 is "plain", which itself stands in
    // cell 4. The value -1 below means that no drag is on.
    EXPECT_EQ(weaveBrowseCellTip(0), drag + "plain");
    EXPECT_EQ(weaveBrowseCellTip(1), drag + "plain");
    EXPECT_EQ(weaveBrowseCellTip(3), drag + "plain");
    EXPECT_EQ(weaveBrowseCellTip(5), "");  // past the cells
    weaveBrowse.dragItem = -1;
    EXPECT_EQ(weaveBrowseCellTip(2).rfind("twill\n", 0), 0u);
}

TEST_F(WeaveBrowseTest, TooltipFloatsReadAsTheCaptions) {
    fakeGrid(0, {"twill", "satin"});
    weaveBrowse.folder = dir.path;
    // Marks the counts as present, so the numbers set by hand below can be shown; these items have
    // no weave from which to work them out.
    weaveBrowse.floatsDone = weaveBrowse.interlacingDone = true;
    // A count of 0 is no end of the float: dashes for the warp, bars for the weft.
    weaveBrowse.items[0].rowFloat = 0;
    weaveBrowse.items[0].columnFloat = 7;
    weaveBrowse.items[1].rowFloat = 4;
    weaveBrowse.items[1].columnFloat = 0;
    // Uses the message text when there is one and the English word otherwise, so the expected
    // string is right with or without loaded messages.
    auto text = [](int n, const char *without) { return std::string(*message(n) ? message(n) : without); };
    const std::string floats = "\n" + text(561, "Floats") + " " + text(48, "Warp") + ":";
    const std::string weft = " " + text(49, "Weft") + ":";
    // rowFloat is shown as the warp and columnFloat as the weft, so item 0 with 0 and 7 reads
    // "Floats Warp:--- Weft:7".
    EXPECT_NE(weaveBrowseItemTip(0).find(floats + "---" + weft + "7\n"), std::string::npos) << weaveBrowseItemTip(0);
    EXPECT_NE(weaveBrowseItemTip(1).find(floats + "4" + weft + "|||\n"), std::string::npos) << weaveBrowseItemTip(1);
}

// At exactly 20 seconds nothing changes: a shown tip stays and a hidden one is no longer brought
// up. A tip already shown is not shown again, and scrolling hides it before its time is up.
TEST_F(WeaveBrowseTest, TooltipShowsFromTwoToNineteenSecondsAndHidesAfterTwenty) {
    struct Case {
        long rested;
        bool scrolled, shown;
        WeaveTipStep step;
    } cases[] = {
        {0, false, false, WeaveTipStep::Keep},  {1, false, false, WeaveTipStep::Keep},
        {2, false, false, WeaveTipStep::Show},  {19, false, false, WeaveTipStep::Show},
        {20, false, false, WeaveTipStep::Keep}, {20, false, true, WeaveTipStep::Keep},
        {21, false, true, WeaveTipStep::Hide},  {5, false, true, WeaveTipStep::Keep},
        {5, true, true, WeaveTipStep::Hide},    {5, true, false, WeaveTipStep::Keep},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weaveBrowseTipStep(c.rested, c.scrolled, c.shown), c.step)
            << c.rested << " " << c.scrolled << " " << c.shown;
}

// ---- the open action ----

struct Calls {
    // All recorders write to this one list, so a test can check the order of calls between
    // different callees and also that nothing else was called.
    std::vector<std::string> log;
} calls;

int recLoad(const char *path, int type) {
    calls.log.push_back("load " + std::to_string(type) + " " + path);
    return 1;
}
std::string recentFolder;
int recRecent(const char *file, int kind, const char *folder, int) {
    calls.log.push_back("recent " + std::to_string(kind) + " " + file);
    // std::string cannot be assigned a null pointer, so a null folder is stored as an empty
    // string.
    recentFolder = folder ? folder : "";
    return 1;
}
int recSplit(const WeaveEntry *, const char *name) {
    calls.log.push_back(std::string("split ") + name);
    return 1;
}
void recRow(int colour, int draw) { calls.log.push_back("row " + std::to_string(colour) + " " + std::to_string(draw)); }
void recControls() { calls.log.push_back("controls"); }
// Imitates the step to the next colour, and only while the setting asks for it. This is what sends
// the next opened weave to a different entry.
void recNext() {
    calls.log.push_back("next");
    if (setupInt(SK_JAC_SKIP_TO_NEXT)) ++designImage.currentColor;
}
void recUndo() { calls.log.push_back("undo"); }
void recLayer(WeaveEntry *e) { calls.log.push_back("layer " + std::to_string(e->matrix.width)); }
void recRedraw() { calls.log.push_back("redraw"); }
void recBlanket(const char *n) { calls.log.push_back(std::string("blanket ") + n); }
void recRebuild() { calls.log.push_back("rebuild"); }

// Replaces the functions that opening a weave calls with the recorders above, so loadChosenWeave
// runs for real while its effects end up in calls.log.
class LoadChosenTest : public WeaveBrowseTest {
protected:
    void SetUp() override {
        WeaveBrowseTest::SetUp();
        // The whole table is saved, so TearDown also undoes callees that a single test replaces on
        // top of these.
        saved = weaveBrowseCallees;
        weaveBrowseCallees.loadFileByType = recLoad;
        weaveBrowseCallees.saveRecentFile = recRecent;
        weaveBrowseCallees.splitWeaveByWeft = recSplit;
        weaveBrowseCallees.drawWeaveAssignmentRow = recRow;
        weaveBrowseCallees.updateConversionControls = recControls;
        weaveBrowseCallees.selectNextJacquardColor = recNext;
        weaveBrowseCallees.saveUndoSnapshot = recUndo;
        weaveBrowseCallees.loadWeaveIntoLayer = recLayer;
        weaveBrowseCallees.redrawAfterLayer = recRedraw;
        weaveBrowseCallees.weftBlanketCommand = recBlanket;
        weaveBrowseCallees.rebuild = recRebuild;
        calls.log.clear();
        // HOME is changed before the history folders are built, so whatever is derived from it
        // lies in this test's folder and not in the user's home.
        setenv("HOME", dir.path.c_str(), 1);
        buildHistoryFolders();
        // The widths 8, 10, 12 and 5 all differ, so a width found in the log or in an entry tells
        // which weave was loaded.
        writeWeave(dir.at("w1.wv"), 8, 6, 11);
        writeWeave(dir.at("w2.wv"), 10, 4, 12);
        writeWeave(dir.at("w3.wv"), 12, 12, 13);
        mkdirs(dir.at("x"));
        writeWeave(dir.at("x/inner.wv"), 5, 5, 14);
    }
    void TearDown() override { weaveBrowseCallees = saved; }
    // Chooses a weave by name as a click would, setting the cell and the item index together. With
    // one folder, the second weave in sorted order is k = 1 and gets cell 2. An unknown name fails
    // the test and loads nothing.
    void open(const char *name) {
        for (int k = 0; k < weaveBrowse.visibleCount; ++k)
            if (!std::strcmp(weaveBrowse.items[weaveBrowse.order[size_t(k)]].name, name)) {
                weaveBrowse.position = weaveBrowse.folderCount + k;
                weaveBrowse.currentItem = weaveBrowse.order[size_t(k)];
                loadChosenWeave();
                return;
            }
        ADD_FAILURE() << name;
    }
    WeaveBrowseCallees saved;
};

TEST_F(LoadChosenTest, NormalModeLoadsTheWeaveAndRecordsIt) {
    scan(dir.path);
    open("w2.wv");
    ASSERT_EQ(calls.log.size(), 2u);
    // The weave enters the recent list before it is loaded.
    EXPECT_EQ(calls.log[0], "recent 1 " + dir.at("w2.wv"));
    EXPECT_EQ(calls.log[1], "load 1 " + dir.at("w2.wv"));
    // Into the weaves' recent list, not the design images'.
    EXPECT_EQ(recentFolder, historyFolders().weave);
    EXPECT_NE(recentFolder, historyFolders().image);
}

TEST_F(LoadChosenTest, EachModeReachesItsCallee) {
    struct Case {
        WeaveBrowseMode mode;
        std::vector<std::string> expected;
    } cases[] = {
        {WeaveBrowseMode::LoadType22, {"recent", "load 22"}},
        {WeaveBrowseMode::LoadType35, {"recent", "load 35"}},
        {WeaveBrowseMode::LoadType53, {"recent", "load 53"}},
        {WeaveBrowseMode::DoubleLayer, {"recent", "undo", "layer 12", "redraw"}},
        {WeaveBrowseMode::WeftBlanket, {"blanket 6", "blanket 7", "blanket 3"}},
    };
    scan(dir.path);
    for (const Case &c : cases) {
        calls.log.clear();
        weaveBrowse.mode = c.mode;
        open("w3.wv");
        // The number of calls is checked first, which keeps the indexing below in range and
        // catches extra calls. Each entry is then compared by its beginning only, as a path may
        // follow.
        ASSERT_EQ(calls.log.size(), c.expected.size()) << int(c.mode);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(calls.log[i].rfind(c.expected[i], 0), 0u) << calls.log[i];
    }
    // The weft blanket entry holds the weave and its path; the recent list
    // stayed alone (no "recent" above).
    const FabricSnapshot &e = weftBlanket.entries[weftBlanket.selection];
    EXPECT_EQ(e.weave.matrix.width, 12);
    EXPECT_EQ(e.fileName, dir.at("w3.wv"));
}

// A weave put into double-weave layer cells redraws the weave editor alone
// while the weave views show the simulated cloth, and every view otherwise.
TEST_F(LoadChosenTest, DoubleLayerRedrawFollowsTheSimulationSwitch) {
    // Puts the real function back in place of its recorder and records the two redraws it chooses
    // between.
    weaveBrowseCallees.redrawAfterLayer = weaveBrowseRedrawAfterLayer;
    weaveBrowseCallees.redrawWeaveEditor = [] { calls.log.push_back("editor"); };
    weaveBrowseCallees.redisplayAll = [] { calls.log.push_back("all views"); };
    // simulationShown is a global outside the browser's state, which SetUp does not reset, so it
    // is saved and put back by hand.
    const int shown = simulationShown;
    scan(dir.path);
    weaveBrowse.mode = WeaveBrowseMode::DoubleLayer;
    for (int on : {1, 0}) {
        simulationShown = on;
        calls.log.clear();
        open("w1.wv");
        ASSERT_FALSE(calls.log.empty());
        EXPECT_EQ(calls.log.back(), on ? "editor" : "all views") << "simulation " << on;
        EXPECT_EQ(calls.log.size(), 4u);  // recent, undo, layer, one redraw
    }
    simulationShown = shown;
}

TEST_F(LoadChosenTest, JacquardColoursFillOneAfterAnotherWhenAsked) {
    scan(dir.path);
    weaveBrowse.mode = WeaveBrowseMode::JacquardColour;
    for (int skip : {1, 0}) {
        setSetupInt(SK_JAC_SKIP_TO_NEXT, skip);
        designImage.currentColor = 10;
        // Empties the three entries before each round, so a width found afterwards comes from this
        // round and an untouched entry has null bits.
        for (int c = 10; c < 13; ++c) freeWeaveEntry(&jacquardAssignment.weaveEntries[c]);
        for (const char *n : {"w1.wv", "w2.wv", "w3.wv"}) open(n);
        if (skip) {
            // With skipping on, each open moves the current colour by one, so the three weaves
            // land in entries 10, 11 and 12.
            EXPECT_EQ(jacquardAssignment.weaveEntries[10].matrix.width, 8);
            EXPECT_EQ(jacquardAssignment.weaveEntries[11].matrix.width, 10);
            EXPECT_EQ(jacquardAssignment.weaveEntries[12].matrix.width, 12);
            // The weave's float length has been worked out by the time it is assigned to the
            // colour.
            EXPECT_GT(jacquardAssignment.weaveEntries[12].rowFloat, 0);
        } else {
            // With skipping off, the current colour stays at 10. Each weave replaces the one
            // before, the last with width 12 remains, and entry 11 is never filled.
            EXPECT_EQ(jacquardAssignment.weaveEntries[10].matrix.width, 12);
            EXPECT_EQ(jacquardAssignment.weaveEntries[11].matrix.bits, nullptr);
        }
    }
    EXPECT_NE(std::find(calls.log.begin(), calls.log.end(), "row 10 1"), calls.log.end());
    EXPECT_NE(std::find(calls.log.begin(), calls.log.end(), "controls"), calls.log.end());
}

TEST_F(LoadChosenTest, SubFolderItemsLoadFromTheirFolder) {
    weaveBrowse.includeSubfolders = 1;
    scan(dir.path);
    open("inner.wv");
    ASSERT_FALSE(calls.log.empty());
    // The path is put together from the scanned folder, the item's sub-folder and its name;
    // leaving out the middle part would point to a file that does not exist.
    EXPECT_EQ(calls.log.back(), "load 1 " + dir.at("x/inner.wv"));
}

TEST_F(LoadChosenTest, FolderCellsAreEnteredOnlyWhenSearchable) {
    mkdirs(dir.at("closed"));
    weaveBrowse.browsePath = dir.path + "/?";
    scan(dir.path);
    ASSERT_EQ(weaveBrowse.folderCount, 2);
    ASSERT_STREQ(weaveBrowse.folders[0].name, "closed");
    // The permission is removed after the scan, so the folder is already listed and the check has
    // to happen at the moment of opening.
    chmod(dir.at("closed").c_str(), 0444);  // readable, not searchable
    weaveBrowse.position = 0;
    loadChosenWeave();
    // Root may enter the folder whatever its mode, so the refusal can only be checked for other
    // users. Being refused means no call and an unchanged browsePath.
    if (access(dir.at("closed").c_str(), X_OK) != 0) {
        EXPECT_TRUE(calls.log.empty());
        EXPECT_EQ(weaveBrowse.browsePath, dir.path + "/?");
    }
    calls.log.clear();
    // Sets the path again because a run as root has just entered "closed" and changed it.
    weaveBrowse.browsePath = dir.path + "/?";
    weaveBrowse.position = 1;
    loadChosenWeave();
    // Entering a folder only changes browsePath and asks for a rebuild; it loads no file and adds
    // nothing to the recent list.
    ASSERT_EQ(calls.log.size(), 1u);
    EXPECT_EQ(calls.log[0], "rebuild");
    EXPECT_EQ(weaveBrowseDirPart(weaveBrowse.browsePath), dir.at("x"));
}

}  // namespace
