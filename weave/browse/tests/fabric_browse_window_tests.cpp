// The fabric browser window's logic without X: the cell geometry, the caption
// texts, moves, clicks and the jump by first character, opening an entry,
// the rescan, the title, the tooltip texts and the slideshows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "browse/fabric_browse_scan.h"
#include "browse/fabric_browse_window.h"
#include "browse/fabric_icons.h"
#include "fabric/fabric_paths.h"
#include "iconio/qiconio.h"
#include "qbase/random.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/units.h"
#include "simulation/render/band_fork.h"
#include "weave_writer.h"

namespace {

// Folder entries and fabrics put straight into the browser's tables (shown
// in the order given).
void fillTables(const std::vector<std::string> &folders, const std::vector<std::string> &fabrics) {
    freeFabricBrowseTables();
    resetFabricBrowseForTesting();
    ASSERT_TRUE(growFabricFolderEntries());
    for (const std::string &f : folders) fabricFolderEntries[fabricFolderCount++] = BrowseFolderRecord{strdup(f.c_str()), 0, 0};
    ASSERT_TRUE(growFabricItems());
    fabricOrder = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * (fabrics.size() + 1)));
    for (const std::string &f : fabrics) {
        FabricBrowseItem &it = fabricItems[fabricItemCount];
        it.name = strdup(f.c_str());
        it.nameLength = uint8_t(f.size());
        it.filterRank = 1;
        fabricOrder[fabricItemCount] = uint32_t(fabricItemCount);
        ++fabricItemCount;
    }
    fabricShownCount = fabricItemCount;
}

class FabricBrowseLogic : public ::testing::Test {
protected:
    void TearDown() override {
        freeFabricBrowseTables();
        resetFabricBrowseForTesting();
        qbase::setRandomSource(nullptr);
        fabricBrowseRescan = nullptr;
        fabricBrowseLocation.clear();
        fabricBrowseFolder.clear();
        fabricIncludeSubfolders = 0;
    }
};

// ---- geometry ----------------------------------------------------------------

TEST(FabricBrowseGeometry, CellsFollowTheCaptionBitsAndTheWindow) {
    const int lh = 13;
    struct Case {
        int width, height, options;
        FabricGeometry want;
    } cases[] = {
        {800, 600, 0, {122, 122, 6, 4}},              // no caption: icon size + 2
        {800, 600, 421, {122, 148, 6, 4}},            // the default: name and threads
        {800, 600, 0x3f8, {122, 122 + 6 * lh, 6, 3}}, // every caption line
        {0x7fff, 600, 1 << 8 | 1 << 2 | 1 | 2, {122, 122, 268, 4}},  // bits that add no line
        {50, 50, 421, {122, 148, 1, 1}},              // narrower and lower than one cell
        {117, 148, 421, {122, 148, 1, 1}},            // (117 + 5) / 122: one column
        {239, 295, 421, {122, 148, 2, 1}},            // (239 + 5) / 122: two
    };
    for (const Case &c : cases) {
        const FabricGeometry g = fabricIconGeometry(c.width, c.height, c.options, lh);
        EXPECT_EQ(g.cellWidth, c.want.cellWidth) << c.options;
        EXPECT_EQ(g.cellHeight, c.want.cellHeight) << c.options;
        EXPECT_EQ(g.columns, c.want.columns) << c.width;
        EXPECT_EQ(g.rows, c.want.rows) << c.height;
    }
}

// ---- caption texts -------------------------------------------------------------

FabricBrowseItem captionItem() {
    FabricBrowseItem it{};
    it.name = const_cast<char *>("linen.tech");
    it.warpThreads = 12;
    it.warpColors = 12;
    it.weftThreads = 8;
    it.weftColors = 3;
    it.weaveWidth = 16;
    it.weaveHeight = 10;
    it.shafts = 29;
    it.warpDensity = 24.0f;
    it.weftDensity = 20.5f;
    it.totalEnds = 3600;
    it.imageWidth = 640;
    it.imageHeight = 480;
    it.imageColors = 0;
    it.fileSizeLow = 1234567;
    return it;
}

TEST(FabricBrowseCaptions, LinesInTheirOrderWithTheirRules) {
    unitFieldMetric[2] = unitFieldMetric[3] = 1;
    hideExtensions = 0;
    const std::string colours = std::string("; 256 ") + message(71);
    const std::string size = std::string("1.234.567 ") + message(549);  // the unit in the interface language
    struct Case {
        const char *what;
        int options;
        void (*change)(FabricBrowseItem &);
        std::vector<std::string> want;
    } cases[] = {
        {"the default word", 421, nullptr, {"linen.tech", "12,8:3 16x10;29"}},
        {"no caption bit", 1 | 1 << 2 | 1 << 8, nullptr, {}},
        {"30 shafts are not shown", 1 << 5, [](FabricBrowseItem &i) { i.shafts = 30; }, {"12,8:3 16x10"}},
        {"no shafts", 1 << 5, [](FabricBrowseItem &i) { i.shafts = 0; }, {"12,8:3 16x10"}},
        {"one shaft", 1 << 5, [](FabricBrowseItem &i) { i.shafts = 1; }, {"12,8:3 16x10;1"}},
        {"warp colours below the threads", 1 << 5, [](FabricBrowseItem &i) { i.warpColors = 11; }, {"12:11,8:3 16x10;29"}},
        {"densities per cm", 1 << 3, nullptr, {"24 20.5 3600"}},
        {"design image colours 0 are 256", 1 << 9, nullptr, {"640x480" + colours}},
        {"design image without colours", 1 << 9, [](FabricBrowseItem &i) { i.flags = 1 << 9; }, {"640x480"}},
        {"no design image", 1 << 9, [](FabricBrowseItem &i) { i.imageWidth = 0; }, {}},
        {"file size", 1 << 6, nullptr, {size}},
        {"a fabric without its technical numbers", 0x2e8,
         [](FabricBrowseItem &i) { i.warpThreads = i.weftThreads = i.weaveWidth = i.weaveHeight = i.imageWidth = 0; },
         {"linen.tech", size}},
        {"all lines in order", 0x3f8, nullptr, {"linen.tech", "12,8:3 16x10;29", "24 20.5 3600", "640x480" + colours, size, "X"}},
    };
    for (const Case &c : cases) {
        FabricBrowseItem it = captionItem();
        if (c.change) c.change(it);
        std::vector<std::string> got = fabricCaptionLines(it, c.options);
        std::vector<std::string> want = c.want;
        if (!want.empty() && want.back() == "X") {
            // The date line is last: checked for its form only.
            ASSERT_EQ(got.size(), want.size()) << c.what;
            EXPECT_EQ(got.back().size(), std::string("14.Dec.2026 06:00").size()) << got.back();
            got.pop_back();
            want.pop_back();
        }
        EXPECT_EQ(got, want) << c.what;
    }
    // Per inch on one side only; the name without its extension when hidden.
    unitFieldMetric[3] = 0;
    hideExtensions = 1;
    FabricBrowseItem it = captionItem();
    it.name = const_cast<char *>("linen.fab");
    EXPECT_EQ(fabricCaptionLines(it, 1 << 3 | 1 << 7), (std::vector<std::string>{"linen", "24 52.07 3600"}));
    unitFieldMetric[3] = 1;
    hideExtensions = 0;
}

// ---- positions, moves, clicks, letters -------------------------------------------

TEST_F(FabricBrowseLogic, MovesStopAtBothEndsAndScrollIntoView) {
    fillTables({"sub"}, {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "b1", "b2"});
    fabricBrowse.columns = 3;
    fabricBrowse.rows = 2;
    // 12 entries in 4 rows of 3; rows 0 and 1 are visible.
    struct Case {
        int from, delta;
        FabricMove want;
        int position, topRow;
    } cases[] = {
        {0, -1, FabricMove::Refused, 0, 0},
        {0, -3, FabricMove::Refused, 0, 0},
        {11, 1, FabricMove::Refused, 11, 0},
        {0, 1, FabricMove::Mark, 1, 0},
        {2, 3, FabricMove::Mark, 5, 0},      // the last visible row
        {5, 1, FabricMove::Redraw, 6, 1},    // into row 2: the view follows
        {4, 100, FabricMove::Redraw, 11, 2}, // clamped to the last
        {1, -100, FabricMove::Mark, 0, 0},
    };
    for (const Case &c : cases) {
        fabricBrowse.topRow = 0;
        setFabricPosition(c.from);
        EXPECT_EQ(stepFabricPosition(c.delta), c.want) << c.from << " " << c.delta;
        EXPECT_EQ(fabricBrowseCurrentPosition, c.position) << c.from << " " << c.delta;
        EXPECT_EQ(fabricBrowse.topRow, c.topRow) << c.from << " " << c.delta;
    }
    // Back up from the bottom: out of view above.
    fabricBrowse.topRow = 2;
    setFabricPosition(7);
    EXPECT_EQ(stepFabricPosition(-3), FabricMove::Redraw);
    EXPECT_EQ(fabricBrowse.topRow, 1);
    // The item follows the position; a folder entry keeps the last item.
    setFabricPosition(3);
    EXPECT_EQ(fabricBrowseCurrentItem, 2);
    setFabricPosition(0);
    EXPECT_EQ(fabricItemAtPosition(0), -1);
    EXPECT_STREQ(fabricNameAtPosition(0), "sub");
    EXPECT_STREQ(fabricNameAtPosition(12), "");
}

TEST_F(FabricBrowseLogic, ASecondClickOpensOnlyWithinTwoClockSeconds) {
    fillTables({}, {"a", "b", "c"});
    fabricBrowse.columns = 3;
    fabricBrowse.rows = 1;
    struct Click {
        int position;
        long long second;
        int want;
    } clicks[] = {
        {1, 1000, 1}, {1, 1003, 1},  // 3 seconds apart: selected twice
        {1, 1003, 2},                // within the same second: opened
        {1, 1004, 2},                // the next second still counts
        {2, 1004, 1},                // another cell: selected
        {-1, 1004, 0}, {3, 1004, 0}, // nothing there
    };
    for (const Click &c : clicks) EXPECT_EQ(fabricClick(c.position, c.second), c.want) << c.position << "@" << c.second;
    EXPECT_EQ(fabricBrowseCurrentPosition, 2);
}

TEST_F(FabricBrowseLogic, PointsMapToCellsBelowTheTopRow) {
    fillTables({"f"}, {"a", "b", "c", "d", "e"});
    fabricBrowse.cellWidth = 122;
    fabricBrowse.cellHeight = 148;
    fabricBrowse.columns = 2;
    fabricBrowse.rows = 2;
    fabricBrowse.topRow = 1;
    EXPECT_EQ(fabricPositionAt(0, 0), 2);
    EXPECT_EQ(fabricPositionAt(243, 147), 3);
    EXPECT_EQ(fabricPositionAt(244, 0), -1);  // right of the columns
    EXPECT_EQ(fabricPositionAt(0, 148 * 2), -1);  // past the last entry (6)
    EXPECT_EQ(fabricPositionAt(0, 148), 4);
    EXPECT_EQ(fabricPositionAt(-1, 0), -1);
}

TEST_F(FabricBrowseLogic, LettersJumpToTheNextEntryWithThatFirstCharacter) {
    fillTables({"archive"}, {"apple", "berry", "Avocado", "apricot", "7up"});
    struct Case {
        int from;
        char c;
        int want;
    } cases[] = {
        {0, 'a', 1},  // after the current entry
        {1, 'a', 4},  // case matters
        {4, 'a', 0},  // wrapping to the folder entry
        {2, 'b', -1}, // the current one alone does not count
        {0, 'A', 3}, {0, '7', 5}, {0, 'z', -1},
    };
    for (const Case &c : cases) {
        setFabricPosition(c.from);
        EXPECT_EQ(fabricPositionByLetter(c.c), c.want) << c.from << " " << c.c;
    }
    fillTables({}, {"apple"});
    EXPECT_EQ(fabricPositionByLetter('a'), -2);
    fillTables({}, {});
    EXPECT_EQ(fabricPositionByLetter('a'), -2);
}

// ---- the title ------------------------------------------------------------------

TEST_F(FabricBrowseLogic, TheTitleCountsTheShownAndWithAFilterAllFabrics) {
    fillTables({"x"}, {"a", "b", "c"});
    for (int k = 0; k < 3; ++k) fabricItems[k].fileSizeLow = uint32_t(1000 * (k + 1));
    fabricItems[2].fileSizeHigh = 1;  // 4 GiB more
    setFabricBrowseFilter("Fabrics");
    fabricBrowseDisplay = 421;
    const std::string found = message(397);
    EXPECT_EQ(fabricBrowseTitleText(), "Fabrics; " + found + " 3");
    // The filter hides b.
    fabricOrder[1] = 2;
    fabricShownCount = 2;
    EXPECT_EQ(fabricBrowseTitleText(), "Fabrics; " + found + " 2 (3)");
    fabricBrowseDisplay = 421 | 1 << 6;
    EXPECT_EQ(fabricBrowseTitleText(), "Fabrics; " + found + " 2 (3) [4.294.971.296 " + message(549) + "]");
}

// ---- rescan and opening -----------------------------------------------------------

int gRescans = 0;

TEST_F(FabricBrowseLogic, ARescanWhileOneIsScheduledIsRefused) {
    fillTables({}, {"a", "b"});
    setFabricPosition(1);
    fabricBrowseLocation = "/tmp/fabrics/?";
    EXPECT_EQ(beginFabricRescan(), 1);
    EXPECT_EQ(fabricBrowse.busy, 1);
    EXPECT_EQ(fabricBrowseCurrentPosition, 0);
    EXPECT_EQ(fabricBrowseFolder, "/tmp/fabrics");
    fabricBrowseLocation = "/elsewhere/?";
    EXPECT_EQ(beginFabricRescan(), 0);
    EXPECT_EQ(fabricBrowseFolder, "/tmp/fabrics");
}

TEST_F(FabricBrowseLogic, ReturnOnAFolderEntryDescendsAndOnAFabricCallsTheLoadHook) {
    qtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("inner").c_str(), 0700), 0);
    qtest::writeFile(dir.file("a.tech"), "x");
    fillTables({"inner", "gone"}, {"a.tech"});
    fabricBrowseFolder = dir.path();
    gRescans = 0;
    fabricBrowseRescan = [] { ++gRescans; };
    static std::vector<std::string> loaded;
    loaded.clear();
    setFabricBrowseItems([](const char *path) { loaded.push_back(path); });

    setFabricPosition(0);
    EXPECT_EQ(openCurrentFabricEntry(), 1);
    EXPECT_EQ(gRescans, 1);
    // The location's file pattern: message 195 ("noname" without a message file).
    EXPECT_EQ(fabricBrowseLocation, dir.file("inner") + "/" + (*message(195) ? message(195) : "noname"));
    setFabricPosition(1);  // a folder that no longer exists: the bell
    EXPECT_EQ(openCurrentFabricEntry(), 0);
    EXPECT_EQ(gRescans, 1);

    // A fabric changed since the scan loses its view icon mark.
    fabricItems[0].flags = 1 | 1 << 4;
    fabricItems[0].modifiedTime = 1000;
    setFabricPosition(2);
    EXPECT_EQ(openCurrentFabricEntry(), 2);
    EXPECT_EQ(loaded, std::vector<std::string>{dir.file("a.tech")});
    EXPECT_EQ(fabricItems[0].flags, 1 << 4);
    EXPECT_GT(fabricItems[0].modifiedTime, 1000);
    // Without a hook nothing is loaded; past the end: the bell.
    setFabricBrowseItems(nullptr);
    EXPECT_EQ(openCurrentFabricEntry(), 2);
    EXPECT_EQ(loaded.size(), 1u);
    fillTables({}, {});
    EXPECT_EQ(openCurrentFabricEntry(), 0);
}

// ---- slideshows ---------------------------------------------------------------

long gSequence[] = {0, 0, 0, 1, 1, 2, 3, 3, 3};
size_t gNext = 0;
long sequenceRandom() { return gSequence[gNext++ % (sizeof gSequence / sizeof gSequence[0])]; }

TEST_F(FabricBrowseLogic, SlideshowsInOrderStopAfterTheLastAndRandomNeverRepeatTheCurrent) {
    fillTables({"f"}, {"a", "b"});
    EXPECT_FALSE(fabricSlideshowPossible());
    fillTables({"f"}, {"a", "b", "c", "d"});
    EXPECT_TRUE(fabricSlideshowPossible());
    std::vector<int> order;
    setFabricPosition(0);
    for (int p; (p = fabricSlideshowNext(0)) >= 0;) {
        order.push_back(p);
        setFabricPosition(p);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // Random: the source draws the current fabric again and again.
    gNext = 0;
    qbase::setRandomSource(sequenceRandom);
    setFabricPosition(1);
    for (int k = 0; k < 8; ++k) {
        const int before = fabricBrowseCurrentPosition;
        const int p = fabricSlideshowNext(1);
        EXPECT_NE(p, before) << k;
        EXPECT_GE(p, 1);
        EXPECT_LE(p, 4);
        setFabricPosition(p);
    }
    // With the real source, seeded: many steps, never twice in a row.
    qbase::setRandomSource(nullptr);
    qbase::seedRandom(94);
    for (int k = 0; k < 200; ++k) {
        const int before = fabricBrowseCurrentPosition;
        const int p = fabricSlideshowNext(1);
        ASSERT_NE(p, before);
        setFabricPosition(p);
    }
}

TEST_F(FabricBrowseLogic, TheIconRefreshVisitsOnlyFabricsWithoutAViewIcon) {
    fillTables({"f"}, {"a", "b", "c", "d"});
    fabricItems[0].flags = 1;       // its icon came from the view
    fabricItems[2].flags = 1 | 2;   // so did this one's (other bits kept)
    fabricItems[3].flags = 2;
    std::vector<int> visited;
    for (int p = fabricNextUnviewedPosition(0); p >= 0; p = fabricNextUnviewedPosition(p + 1)) visited.push_back(p);
    EXPECT_EQ(visited, (std::vector<int>{2, 4}));
}

// ---- on TECH fabrics: the tooltip, subfolders, icons without the cache -------

std::string runQfabric(const std::vector<std::string> &args) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(qtest::run(argv, &out), 0) << out;
    return out;
}

// A TECH fabric of the given weave whose warp pattern text is `warp`.
void writeTech(const qtest::TempDir &dir, const std::string &to, const weavegen::Rows &rows, const std::string &warp) {
    std::string fab = weavegen::smallFabricFile(rows, int(rows[0].size()));
    const size_t at = fab.find("4A 4B");
    fab.replace(at, 5, warp);
    qtest::writeFile(dir.file("src.fab"), fab);
    runQfabric({"fabric", dir.file("src.fab"), "--save", "28", to});
}

class FabricBrowseOnFiles : public FabricBrowseLogic {
protected:
    qtest::TempDir dir;
    std::string folder;
    void SetUp() override {
        readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt");
        resetFabricIconCache();  // off: nothing is kept between runs
        ProcessCount = 1;
        folder = dir.file("f");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
        writeTech(dir, folder + "/a.tech", {"1100", "0110", "0011", "1001"}, "1A 1B 2A 2B 3A 3B 4A 4B 5A 5B 6A 6B");
        writeTech(dir, folder + "/b.tech", {"10", "01"}, "4A 4B");
        writeTech(dir, folder + "/c.tech", {"100", "010", "001"}, "4A 4B");
        writeTech(dir, folder + "/sub/d.tech", {"10", "01"}, "4A 4B");
        qtest::writeFile(folder + "/plain.txt", "not a fabric\n");
    }
    int scan() {
        int folders = 0;
        const int n = scanFabricFolder(folder.c_str(), &folders);
        EXPECT_EQ(folders, fabricFolderCount);
        return n;
    }
    int itemNamed(const char *name) {
        for (int k = 0; k < fabricItemCount; ++k)
            if (std::strcmp(fabricItems[k].name, name) == 0) return k;
        return -1;
    }
};

TEST_F(FabricBrowseOnFiles, WithoutTheCacheEveryIconIsMadeAndShown) {
    // Two icons a batch: one made here, one by a child that would hand it
    // back through the cache, which is off.
    EXPECT_EQ(scan(), 3);
    ASSERT_EQ(fabricFolderCount, 1);
    for (int k = 0; k < fabricItemCount; ++k) {
        EXPECT_NE(fabricItems[k].icon, nullptr) << fabricItems[k].name;
        EXPECT_GT(fabricItems[k].iconWidth, 0) << fabricItems[k].name;
    }
    EXPECT_EQ(fabricScanCounts.made, 3);
}

TEST_F(FabricBrowseOnFiles, WithSubfoldersIncludedPositionsStartAtTheFirstFabric) {
    fabricIncludeSubfolders = 1;
    EXPECT_EQ(scan(), 4);
    EXPECT_EQ(fabricFolderCount, 0);
    setFabricPosition(0);
    ASSERT_GE(fabricItemAtPosition(0), 0);
    EXPECT_EQ(fabricBrowseEntryCount(), 4);
    // The subfolder's fabric carries its folder in the caption and tooltip.
    const int d = itemNamed("d.tech");
    ASSERT_GE(d, 0);
    EXPECT_EQ(fabricSubfolderLines(fabricItems[d], 1 << 2), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fabricSubfolderLines(fabricItems[d], 421 & ~(1 << 2)).empty());
    EXPECT_NE(fabricItemTooltip(d).find("d.tech\nsub\n"), std::string::npos) << fabricItemTooltip(d);
}

TEST_F(FabricBrowseOnFiles, TooltipsAreReadFromTheFileNow) {
    scan();
    const int a = itemNamed("a.tech"), b = itemNamed("b.tech");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::string tip = fabricItemTooltip(a);
    const std::string weave = std::string(message(6)) + "  4x4; " + message(51) + " ";
    EXPECT_EQ(tip.rfind("a.tech\n" + weave, 0), 0u) << tip;
    // The warp pattern text is cut at 29 characters, the weft's is short.
    EXPECT_NE(tip.find("\n1A 1B 2A 2B 3A 3B 4A 4B 5A 5B...\n"), std::string::npos) << tip;
    EXPECT_NE(tip.find("\n2a 2b\n"), std::string::npos) << tip;
    EXPECT_NE(tip.find(std::string("\n") + message(63) + " " + message(48) + " "), std::string::npos) << tip;
    EXPECT_NE(tip.find(std::string("\n") + message(78) + ": "), std::string::npos) << tip;
    // The file size ends it.
    struct stat st;
    ASSERT_EQ(stat((folder + "/a.tech").c_str(), &st), 0);
    const std::string size = std::to_string(st.st_size);
    EXPECT_NE(tip.find(size.substr(0, 1)), std::string::npos);
    EXPECT_EQ(tip.substr(tip.size() - strlen(message(549)) - 1), std::string(" ") + message(549)) << tip;

    // The folder entry: its name and two counts.
    const std::string folderTip = fabricFolderTooltip(0);
    EXPECT_EQ(folderTip.rfind(std::string("sub\n") + message(134) + " ", 0), 0u) << folderTip;
    EXPECT_NE(folderTip.find(std::string("\n") + message(7) + " "), std::string::npos) << folderTip;

    // By cell: the folder entry at column 0, a fabric at column 1, nothing
    // past the end.
    fabricBrowse.columns = 3;
    fabricBrowse.rows = 2;
    std::string byCell;
    EXPECT_TRUE(fabricTooltipText(&byCell, 0, 0));
    EXPECT_EQ(byCell, folderTip);
    EXPECT_TRUE(fabricTooltipText(&byCell, 1, 0));
    EXPECT_FALSE(fabricTooltipText(&byCell, 1, 1));
    EXPECT_FALSE(fabricTooltipText(&byCell, 3, 0));
    // While a fabric is dragged, over a folder entry or a fabric alike, the
    // tooltip names it.
    fabricBrowse.dragItem = b;
    for (int column : {0, 1}) {
        EXPECT_TRUE(fabricTooltipText(&byCell, column, 0));
        EXPECT_EQ(byCell, std::string(message(5)) + "\nb.tech") << column;
    }
    fabricBrowse.dragItem = -1;

    // A fabric that was damaged or removed since the scan gives no tooltip.
    qtest::writeFile(folder + "/b.tech", "# Fabric\nTECH\nnot a hash line\n");
    EXPECT_EQ(fabricItemTooltip(b), "");
    qtest::writeFile(folder + "/b.tech", "plain text\n");
    EXPECT_EQ(fabricItemTooltip(b), "");
    ASSERT_EQ(unlink((folder + "/b.tech").c_str()), 0);
    EXPECT_EQ(fabricItemTooltip(b), "");
    EXPECT_EQ(fabricItemTooltip(a), tip);
}

}  // namespace
