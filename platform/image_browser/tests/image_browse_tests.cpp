// The image browser's logic without X: the history ring, command numbers,
// the folder-name split, layout, scrolling, cursor moves, the jump by first
// character, the size-line rule, titles, tooltips, the large-image rule, and
// the listing and icon pass over a folder of real images.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "image_browser/image_browse.h"
#include "image_browser/image_browse_io.h"
#include "qtest.h"

namespace {

const char *testMessage(int n) {
    switch (n) {
    case 5: return "Drag to move";
    case 7: return "Files";
    case 71: return "colours";
    case 134: return "Folders";
    case 203: return "Stretch";
    case 370: return "pixels";
    case 397: return "Found";
    default: return "?";
    }
}

// Records named as given, all visible, 10 x 10 RGB.
void setRecords(const std::vector<std::string> &names, int folders = 0) {
    resetImageBrowseForTesting();
    imageBrowseTexts.message = testMessage;
    imageBrowseTexts.formatName = [](int f) { return f == 59 ? "SVG" : f == 3 ? "PNG" : "GIF"; };
    imageBrowseTexts.fileSize = nullptr;
    ImageBrowseState &b = imageBrowse;
    for (int i = 0; i < folders; ++i) b.folders.push_back({"dir" + std::to_string(i), 0, 0});
    for (const std::string &n : names) {
        BrowseImageRecord r{};
        r.name = strdup(n.c_str());
        r.width = r.height = 10;
        r.colourType = 2;
        r.format = 3;
        r.visible = 1;
        b.records.push_back(r);
    }
    sortImagePositionMap();
}

TEST(ImageBrowseHistory, PushesBacksAndForwards) {
    ImageBrowseHistory h;
    EXPECT_EQ(h.back("/a"), nullptr);
    h.push("/a");
    EXPECT_EQ(h.index, 0);
    EXPECT_EQ(h.seq[0], 0);
    h.push("/a");  // the same folder again: one entry
    EXPECT_EQ(h.index, 0);
    // Right after the first listing back rings the bell.
    EXPECT_EQ(h.back("/a"), nullptr);
    h.push("/b");
    h.push("/c");
    ASSERT_NE(h.back("/c"), nullptr);
    EXPECT_EQ(*h.back("/b"), "/a");
    EXPECT_EQ(h.back("/a"), nullptr);
    EXPECT_EQ(*h.forward(), "/b");
    EXPECT_EQ(*h.forward(), "/c");
    EXPECT_EQ(h.forward(), nullptr);
    // A listed folder other than the current entry: back takes the entry.
    EXPECT_EQ(*h.back("/elsewhere"), "/c");
}

TEST(ImageBrowseHistory, SixtyFivePushesOverwriteTheOldestAndBackStopsThere) {
    ImageBrowseHistory h;
    for (int i = 0; i < 65; ++i) h.push("/f" + std::to_string(i));
    EXPECT_EQ(h.path[0], "/f64");
    EXPECT_EQ(h.seq[0], 64);
    std::string at = "/f64";
    int steps = 0;
    while (const std::string *p = h.back(at)) {
        at = *p;
        ++steps;
    }
    EXPECT_EQ(steps, 63);
    EXPECT_EQ(at, "/f1");
}

TEST(ImageBrowseCommands, NumbersAndNonNumbers) {
    const struct {
        const char *client;
        int n;
    } cases[] = {{nullptr, 0}, {"", 0}, {"abc", 0}, {"0", 0}, {"7", 7}, {"33", 33}, {"99", 99},
                 {"100", -1}, {"123456789012", -1}, {"-3", -1}, {"12x", 12}};
    for (const auto &c : cases) EXPECT_EQ(imageBrowseCommandNumber(c.client), c.n) << (c.client ? c.client : "null");
}

TEST(ImageBrowseCells, FolderNameSplit) {
    const struct {
        const char *name, *first, *second;
    } cases[] = {
        {"Summer_2024", "Summer", "_2024"},
        {"old scans", "old ", "scans"},
        {"old   scans", "old   ", "scans"},
        {"MyDesignFile", "MyDesign", "File"},
        {"spring-range", "spring", "-range"},
        {"v1.final", "v1", ".final"},
        {"ABCDEF", "ABC", "DEF"},                          // six characters: the middle
        {"Caf\xc3\xa9" "Design", "Caf\xc3\xa9", "Design"},  // a byte above 0x80: the middle
        {"_draft", "_dr", "aft"},                          // "_" at index 0 does not count
    };
    for (const auto &c : cases) {
        const std::string name = c.name;
        const size_t at = splitFolderName(name);
        EXPECT_EQ(name.substr(0, at), c.first) << name;
        EXPECT_EQ(name.substr(at), c.second) << name;
    }
}

TEST(ImageBrowseCells, NameLineWithoutExtension) {
    EXPECT_EQ(imageNameLine("photo.jpeg", true), "photo");
    EXPECT_EQ(imageNameLine("photo.jpeg", false), "photo.jpeg");
    EXPECT_EQ(imageNameLine("a.b.png", true), "a.b");
    EXPECT_EQ(imageNameLine("archive.backup", true), "archive.backup");  // the dot lies before the last six
    EXPECT_EQ(imageNameLine("name.", true), "name.");                   // the last character is not looked at
}

TEST(ImageBrowseCells, SizeLineOfIndexedImagesCountsZeroAs256) {
    setRecords({"a.gif"});
    BrowseImageRecord &r = imageBrowse.records[0];
    r.colourType = 1;
    r.colours = 0;
    r.format = 4;
    r.width = 640;
    r.height = 480;
    EXPECT_EQ(imageSizeLine(r, true), "640x480 GIF 256 colours");
    r.colours = 16;
    EXPECT_EQ(imageSizeLine(r, false), "640x480 16 colours");
    r.width = 0;
    r.colourType = 2;
    EXPECT_EQ(imageSizeLine(r, false), "");
}

TEST(ImageBrowseLayout, ColumnsRowsAndSlack) {
    setRecords({});
    imageBrowse.display = kImageNameLine | kImageSizeLine;  // two caption lines
    const struct {
        int w, h, columns, rows;
    } cases[] = {
        {50, 50, 1, 1},     // narrower than one cell: still one column and row
        {122, 140, 1, 1},
        {239, 140, 1, 1},   // 239 + 5 = 244 = 2 x 122: two columns...
        {238, 140, 1, 1},   // ...but not one pixel less
        {244, 300, 2, 2},
        {1000, 700, 8, 4},
    };
    for (const auto &c : cases) {
        layoutImageGrid(c.w, c.h, 120, 14);
        EXPECT_EQ(imageBrowse.cellWidth, 122);
        EXPECT_EQ(imageBrowse.cellHeight, 120 + 2 * 14 + 2);
        EXPECT_EQ(imageBrowse.columns, c.w == 239 ? 2 : c.columns) << c.w;
        EXPECT_EQ(imageBrowse.rows, c.rows) << c.h;
    }
    imageBrowse.display = 0;
    layoutImageGrid(300, 300, 120, 14);
    EXPECT_EQ(imageBrowse.cellHeight, 122);
}

TEST(ImageBrowseLayout, ScrollKeepsTheCursorInViewAndStopsAtTheLastPage) {
    std::vector<std::string> names;
    for (int i = 0; i < 23; ++i) names.push_back("img" + std::to_string(i) + ".png");
    setRecords(names, 2);  // 25 positions
    ImageBrowseState &b = imageBrowse;
    b.columns = 4;
    b.rows = 3;
    ImageScroll s = updateImageScrollState();
    EXPECT_TRUE(s.managed);
    EXPECT_EQ(s.maximum, 7);
    EXPECT_EQ(s.slider, 3);
    EXPECT_EQ(s.value, 0);
    // A cursor in the view keeps the first row.
    b.cursor = 12;
    EXPECT_EQ(updateImageScrollState().value, 0);
    // Below the view: its row comes first.
    b.cursor = 13;
    EXPECT_EQ(updateImageScrollState().value, 3);
    // Near the end: the last page (rows 4 .. 6).
    b.firstRow = 0;
    b.cursor = 24;
    EXPECT_EQ(updateImageScrollState().value, 4);
    // Everything fits: unmanaged.
    b.rows = 7;
    b.firstRow = 0;
    EXPECT_FALSE(updateImageScrollState().managed);
    // No positions at all.
    setRecords({});
    EXPECT_FALSE(updateImageScrollState().managed);
    EXPECT_EQ(imageBrowse.firstRow, 0);
}

TEST(ImageBrowseCursor, MovesStopAtBothEnds) {
    setRecords({"a.png", "b.png", "c.png"}, 1);
    ImageBrowseState &b = imageBrowse;
    b.cursor = 0;
    EXPECT_EQ(imageCursorTarget(-1), -1);
    EXPECT_EQ(imageCursorTarget(1), 1);
    EXPECT_EQ(imageCursorTarget(100), 3);
    b.cursor = 3;
    EXPECT_EQ(imageCursorTarget(1), -1);
    EXPECT_EQ(imageCursorTarget(-100), 0);
    // While the preview is shown the cursor stays on records.
    b.previewShown = 1;
    EXPECT_EQ(imageCursorTarget(-100), 1);
    b.previewShown = 0;
    setImageCursor(0);  // a folder cell: the current record is the first in order
    EXPECT_EQ(b.current, b.positionMap[0]);
    setImageCursor(3);
    EXPECT_STREQ(b.records[size_t(b.current)].name, "c.png");
}

TEST(ImageBrowseCursor, FindByFirstCharWrapsAndRingsTheBell) {
    setRecords({"apple.png", "berry.png", "avocado.png"}, 1);  // positions: dir0, apple, avocado, berry
    ImageBrowseState &b = imageBrowse;
    b.cursor = 1;
    EXPECT_EQ(imageFindByFirstChar('a'), 2);
    b.cursor = 2;
    EXPECT_EQ(imageFindByFirstChar('a'), 1);  // wraps round
    EXPECT_EQ(imageFindByFirstChar('d'), 0);  // the folder cell
    EXPECT_EQ(imageFindByFirstChar('A'), -1); // exactly c: the bell
    EXPECT_EQ(imageFindByFirstChar('z'), -1);
    setRecords({"only.png"});
    EXPECT_EQ(imageFindByFirstChar('o'), -2);
}

TEST(ImageBrowseCursor, NameSearchBothWays) {
    setRecords({"Red.png", "green.png", "DarkRed.png", "blue.png"});  // order: DarkRed Red blue green
    imageBrowse.cursor = 0;
    EXPECT_EQ(imageSearchName("RED", true), 1);
    imageBrowse.cursor = 1;
    EXPECT_EQ(imageSearchName("red", true), 0);   // wraps to the first
    EXPECT_EQ(imageSearchName("red", false), 0);
    imageBrowse.cursor = 0;
    EXPECT_EQ(imageSearchName("red", false), 1);  // back from the first: from the last
    EXPECT_EQ(imageSearchName("purple", true), -1);
    EXPECT_EQ(imageSearchName("", true), -1);
}

TEST(ImageBrowseCursor, NameSearchFromAFolderCell) {
    // Two folder cells, then DarkRed Red blue green.
    setRecords({"Red.png", "green.png", "DarkRed.png", "blue.png"}, 2);
    imageBrowse.cursor = 1;
    EXPECT_EQ(imageSearchName("red", true), 2);   // the first record is the one after the cursor
    EXPECT_EQ(imageSearchName("green", true), 5);
    EXPECT_EQ(imageSearchName("red", false), 3);  // none before it: from the last
    imageBrowse.cursor = 0;
    EXPECT_EQ(imageSearchName("dark", true), 2);
    EXPECT_EQ(imageSearchName("blue", false), 4);
}

TEST(ImageBrowseListing, SizeLineHiddenForLargeFoldersOfTinyImagesAndShownAgain) {
    std::vector<std::string> names;
    for (int i = 0; i < 101; ++i) names.push_back("p" + std::to_string(i) + ".png");
    setRecords(names);
    for (BrowseImageRecord &r : imageBrowse.records) r.width = r.height = 1;
    imageBrowse.display = kImageDisplayDefault;
    EXPECT_EQ(autoSizeLine(), -1);
    EXPECT_FALSE(imageBrowse.display & kImageSizeLine);
    const int display = imageBrowse.display;
    setRecords({"a.png", "b.png", "c.png"});
    imageBrowse.display = display;
    imageBrowse.sizeLineSwitched = 1;
    EXPECT_EQ(autoSizeLine(), 1);
    EXPECT_TRUE(imageBrowse.display & kImageSizeLine);
    EXPECT_EQ(autoSizeLine(), 0);
    // 100 tiny records are not enough.
    names.pop_back();
    setRecords(names);
    for (BrowseImageRecord &r : imageBrowse.records) r.width = r.height = 1;
    imageBrowse.display = kImageDisplayDefault;
    EXPECT_EQ(autoSizeLine(), 0);
    EXPECT_TRUE(imageBrowse.display & kImageSizeLine);
}

TEST(ImageBrowseTexts, TitleFormats) {
    setRecords({"a.png", "b.png", "c.png"});
    ImageBrowseState &b = imageBrowse;
    b.records[0].size = 1000;
    b.records[1].size = 2500;
    b.records[2].size = 500;
    b.display = 0;
    EXPECT_EQ(imageBrowseTitleText(), "");  // no title text: none
    b.title = "Images";
    EXPECT_EQ(imageBrowseTitleText(), "Images; Found 3");
    b.display = kImageFileSizeLine;
    EXPECT_EQ(imageBrowseTitleText(), "Images; Found 3 [4000 Bytes]");
    // A filter that hides one: the visible count, all records, their size.
    b.filterFlag = 1;
    b.records[1].colourType = 1;
    b.colourChoice = 3;  // RGB only
    sortImagePositionMap();
    EXPECT_EQ(imageBrowseTitleText(), "Images; Found 2 (3) [1500 Bytes]");
    b.colourChoice = 0;
}

TEST(ImageBrowseTexts, Tooltips) {
    setRecords({"pic.png"});
    ImageBrowseState &b = imageBrowse;
    BrowseImageRecord &r = b.records[0];
    r.width = 254;
    r.height = 508;
    r.size = 123;
    r.time = 0;
    const std::string tail = "123 Bytes\n" + imageDateText(0);
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\n254x508 PNG\n" + tail);
    r.dpiX = r.dpiY = 254000;
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\n254x508 PNG\n254 dpi 100.0 pixels/cm\n2.5x5.1 cm\n1.0x2.0 in\n" + tail);
    r.dpiY = 127000;
    EXPECT_EQ(imageRecordTooltip(0),
              "pic.png\n254x508 PNG\n254x127 dpi 100.0x50.0 pixels/cm\n2.5x10.2 cm\n1.0x4.0 in\n" + tail);
    r.dpiX = r.dpiY = 0;
    r.stretchX = 150;
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\n254x508 PNG\nStretch X 150%\n" + tail);
    r.stretchY = 80;
    r.colourType = 1;
    r.colours = 0;
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\n254x508 PNG 256 colours\nStretch X 150% Y 80%\n" + tail);
    r.format = 59;  // a vector file: only its format
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\nSVG\n" + tail);
    // With sub-folders listed, the sub-folder line (empty for the listed folder).
    b.includeSubFolders = 1;
    EXPECT_EQ(imageRecordTooltip(0), "pic.png\n\nSVG\n" + tail);
    EXPECT_EQ(imageDragText(0), "Drag to move\npic.png");

    qtest::TempDir dir;
    ASSERT_EQ(qtest::run({"mkdir", "-p", dir.file("sub/deeper")}), 0);
    qtest::writeFile(dir.file("sub/a.png"), "x");
    qtest::writeFile(dir.file("sub/notes.txt"), "x");
    EXPECT_EQ(imageFolderTooltip(dir.path(), "sub"), "sub\nFolders 3\nFiles 1");
}

// ---- sort and filter ----

struct SortRecord {
    const char *name;
    uint32_t width, height, dpiX, dpiY;
    uint8_t colourType, colours, format;
    uint64_t size;
    int32_t time;
    uint16_t stretch;
};

// The names in display order after sorting hand-made records by key.
std::vector<std::string> sortedNames(const std::vector<SortRecord> &in, int key, bool reverse) {
    setRecords({});
    ImageBrowseState &b = imageBrowse;
    for (const SortRecord &s : in) {
        BrowseImageRecord r{};
        r.name = strdup(s.name);
        r.width = s.width;
        r.height = s.height;
        r.dpiX = s.dpiX;
        r.dpiY = s.dpiY;
        r.colourType = s.colourType;
        r.colours = s.colours;
        r.format = s.format;
        r.size = s.size;
        r.time = s.time;
        r.stretchX = r.stretchY = s.stretch;
        r.visible = 1;
        b.records.push_back(r);
    }
    b.sortKey = key;
    b.reverse = reverse;
    sortImagePositionMap();
    std::vector<std::string> names;
    for (int i : b.positionMap) names.push_back(b.records[size_t(i)].name);
    return names;
}

TEST(ImageBrowseSort, EveryKeyInBothDirections) {
    // name, w, h, dpi x, dpi y, colour type, colours, format (3 PNG, 59 SVG,
    // others GIF), size, time, stretch.
    const std::vector<SortRecord> recs = {
        {"img10.png", 200, 150, 300000, 100000, 2, 0, 3, 5000, 300, 0},
        {"img2.gif", 200, 80, 72000, 72000, 1, 16, 4, 9000, 100, 50},
        {"b.png", 50, 400, 0, 0, 7, 0, 3, 100, 200, 10},
        {"a.gif", 120, 120, 72000, 300000, 0, 2, 4, 100, 200, 0},
    };
    using V = std::vector<std::string>;
    // Each key in its natural order and reversed (ties keep their listing
    // order both ways).
    const struct {
        int key;
        V natural, reversed;
    } cases[] = {
        {0, {"a.gif", "b.png", "img2.gif", "img10.png"}, {"img10.png", "img2.gif", "b.png", "a.gif"}},
        {1, {"img2.gif", "a.gif", "img10.png", "b.png"}, {"img10.png", "b.png", "img2.gif", "a.gif"}},
        {2, {"img2.gif", "img10.png", "b.png", "a.gif"}, {"b.png", "a.gif", "img10.png", "img2.gif"}},
        {3, {"img10.png", "b.png", "a.gif", "img2.gif"}, {"img2.gif", "b.png", "a.gif", "img10.png"}},
        {4, {"img10.png", "img2.gif", "a.gif", "b.png"}, {"b.png", "a.gif", "img2.gif", "img10.png"}},
        {5, {"b.png", "img10.png", "a.gif", "img2.gif"}, {"img2.gif", "a.gif", "img10.png", "b.png"}},
        {6, {"img10.png", "b.png", "img2.gif", "a.gif"}, {"a.gif", "img2.gif", "b.png", "img10.png"}},
        {7, {"a.gif", "img2.gif", "img10.png", "b.png"}, {"b.png", "img10.png", "img2.gif", "a.gif"}},
        {8, {"img10.png", "a.gif", "img2.gif", "b.png"}, {"b.png", "img2.gif", "a.gif", "img10.png"}},
        {9, {"a.gif", "img10.png", "img2.gif", "b.png"}, {"b.png", "img2.gif", "img10.png", "a.gif"}},
        {10, {"img2.gif", "b.png", "img10.png", "a.gif"}, {"img10.png", "a.gif", "b.png", "img2.gif"}},
        {11, {"img10.png", "img2.gif", "b.png", "a.gif"}, {"img10.png", "img2.gif", "b.png", "a.gif"}},
        {12, {"img2.gif", "a.gif", "img10.png", "b.png"}, {"b.png", "img10.png", "a.gif", "img2.gif"}},
        {13, {"img10.png", "img2.gif", "a.gif", "b.png"}, {"b.png", "a.gif", "img2.gif", "img10.png"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sortedNames(recs, c.key, false), c.natural) << "key " << c.key;
        EXPECT_EQ(sortedNames(recs, c.key, true), c.reversed) << "key " << c.key << " reversed";
    }
    // Key 7: equal colour values by name, ascending in both directions.
    const std::vector<SortRecord> rgb = {{"c.png", 1, 1, 0, 0, 2, 0, 3, 1, 1, 0},
                                         {"a.png", 1, 1, 0, 0, 2, 0, 3, 1, 1, 0},
                                         {"x.gif", 1, 1, 0, 0, 1, 8, 4, 1, 1, 0}};
    EXPECT_EQ(sortedNames(rgb, 7, false), (V{"x.gif", "a.png", "c.png"}));
    EXPECT_EQ(sortedNames(rgb, 7, true), (V{"a.png", "c.png", "x.gif"}));
    clearImageBrowseListing();
}

TEST(ImageBrowseFilter, RulesTextColourTypeAndFormatWithFilteredRecordsLast) {
    const std::vector<SortRecord> recs = {
        {"wide.png", 200, 150, 0, 0, 2, 0, 3, 1, 1, 0},
        {"flat.png", 200, 80, 0, 0, 2, 0, 3, 1, 1, 0},
        {"Blue.gif", 300, 300, 0, 0, 1, 8, 4, 1, 1, 0},
        {"BLUE2.gif", 300, 300, 0, 0, 1, 0, 4, 1, 1, 0},
        {"blue.png", 10, 10, 0, 0, 7, 0, 3, 1, 1, 0},
    };
    sortedNames(recs, 0, false);
    ImageBrowseState &b = imageBrowse;
    b.filterFlag = 1;
    using V = std::vector<std::string>;
    auto visible = [&] {
        sortImagePositionMap();
        V names;
        for (int k = 0; k < b.visibleCount; ++k) names.push_back(b.records[size_t(b.positionMap[size_t(k)])].name);
        return names;
    };
    // Width and height greater than 100: 200 x 80 fails on its height.
    b.rules[0] = {3, 0, 100};
    EXPECT_EQ(visible(), (V{"BLUE2.gif", "Blue.gif", "wide.png"}));
    // A following rule judges only the colour count (0 = 256).
    b.rules[1] = {5, 1, 16};
    EXPECT_EQ(visible(), (V{"Blue.gif"}));
    b.rules[0] = b.rules[1] = {};
    // The lowered text.
    b.filterText = "blue";
    EXPECT_EQ(visible(), (V{"BLUE2.gif", "Blue.gif", "blue.png"}));
    // Filtered records come after all that pass.
    b.sortKey = 6;
    visible();
    EXPECT_EQ(b.visibleCount, 3);
    for (size_t k = 3; k < b.positionMap.size(); ++k) EXPECT_EQ(b.records[size_t(b.positionMap[k])].visible, 0);
    b.sortKey = 0;
    b.filterText.clear();
    // Colour type: 4 is RGB with alpha; format choice.
    b.colourChoice = 4;
    EXPECT_EQ(visible(), (V{"blue.png"}));
    b.colourChoice = 0;
    b.formatFilter = 4;
    EXPECT_EQ(visible(), (V{"BLUE2.gif", "Blue.gif"}));
    // Equal to and the age in days.
    b.formatFilter = 0;
    b.rules[0] = {1, 2, 300};
    EXPECT_EQ(visible(), (V{"BLUE2.gif", "Blue.gif"}));
    b.rules[0] = {4, 0, 10};  // modified at 1970: older than ten days
    EXPECT_EQ(visible().size(), 5u);
    // The filter off shows every record.
    b.filterFlag = 0;
    b.rules[0] = {1, 1, 1};
    EXPECT_EQ(visible().size(), 5u);
    resetImageBrowseForTesting();
}

TEST(ImageBrowseSort, DirectionIconsAndHeadingKeys) {
    // Table A by key, table B by column; the reverse flag turns each round.
    EXPECT_STREQ(imageSortDirectionIcon(false, 0, false), "view-sort-descending");
    EXPECT_STREQ(imageSortDirectionIcon(false, 0, true), "view-sort-ascending");
    EXPECT_STREQ(imageSortDirectionIcon(false, 2, false), "view-sort-ascending");
    EXPECT_STREQ(imageSortDirectionIcon(false, 8, false), "view-sort-descending");
    EXPECT_STREQ(imageSortDirectionIcon(true, 1, false), "view-sort-ascending");
    EXPECT_STREQ(imageSortDirectionIcon(true, 4, true), "view-sort-ascending");
    EXPECT_STREQ(imageSortDirectionIcon(true, 11, false), "view-sort-descending");
    // Heading columns to keys, with and without the sub-folder column.
    const int plain[11] = {0, 3, 1, 4, 5, 7, 8, 9, 12, 13, 2};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(imageListColumnKey(c, false), plain[c]) << c;
    EXPECT_EQ(imageListColumnKey(0, true), 0);
    EXPECT_EQ(imageListColumnKey(1, true), 11);
    EXPECT_EQ(imageListColumnKey(11, true), 2);
}

TEST(ImageBrowseFilter, FormatMenuTakesTheShortLabelsAndLogosOfTheLoaders) {
    setRecords({});
    imageBrowseTexts.formatName = [](int f) { return f == 2 ? "PNG" : f == 7 ? "Bonas" : f == 9 ? "Dropped" : ""; };
    imageBrowseTexts.formatMenuLabel = [](int f) { return f == 2 ? " PNG" : f == 7 ? " .EP" : ""; };
    imageBrowseTexts.formatLogo = [](int f) { return f == 2 ? "emblem-photos" : f == 7 ? "bonas" : ""; };
    const std::vector<ImageFormatMenuEntry> entries = imageFormatMenuEntries(10);
    ASSERT_EQ(entries.size(), 3u);
    // Entry 0: every format (message 47); then the loaders with a menu
    // label, each carrying its own format number.
    EXPECT_EQ(entries[0].format, 0);
    EXPECT_EQ(entries[0].logo, "");
    EXPECT_EQ(entries[1].format, 2);
    EXPECT_EQ(entries[1].label, " PNG");
    EXPECT_EQ(entries[1].logo, "emblem-photos");
    EXPECT_EQ(entries[2].format, 7);
    EXPECT_EQ(entries[2].label, " .EP");
    EXPECT_EQ(entries[2].logo, "bonas");
    // A host that gives no menu labels: the format names, no logos.
    imageBrowseTexts.formatMenuLabel = nullptr;
    imageBrowseTexts.formatLogo = nullptr;
    const std::vector<ImageFormatMenuEntry> plain = imageFormatMenuEntries(10);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[2].label, "Bonas");
    EXPECT_EQ(plain[3].label, "Dropped");
    EXPECT_EQ(plain[3].logo, "");
    imageBrowseTexts.formatName = nullptr;
}

// ---- the list view's grid text ----

TEST(ImageBrowseList, RowsColumnsColoursAndVectorZeros) {
    setRecords({"b.png", "a|b.png", "c.svg", "d.png"});
    ImageBrowseState &b = imageBrowse;
    imageBrowseTexts.message = [](int n) -> const char * {
        switch (n) {
        case 34: return "Name";
        case 699: return "Folder";
        case 194: return "Date";
        case 482: return "Format";
        case 323: return "Size";
        case 71: return "colours";
        case 584: return "dpi";
        case 481: return "Bytes";
        case 61: return "Wide";
        case 62: return "High";
        case 823: return "b/w";
        default: return "?";
        }
    };
    // b.png: 300 x 150 indexed 16 colours at 300 x 150 dpi, 1234567 bytes;
    // a|b.png: bilevel without resolution; c.svg: a vector file; d.png
    // filtered out.
    BrowseImageRecord &r0 = b.records[0];
    r0.width = 300, r0.height = 150, r0.colourType = 1, r0.colours = 16, r0.dpiX = 300000, r0.dpiY = 150000;
    r0.size = 1234567;
    r0.time = 0;
    b.records[1].colourType = 0, b.records[1].size = 999;
    BrowseImageRecord &r2 = b.records[2];
    r2.format = kVectorFormat, r2.width = 40, r2.height = 30, r2.dpiX = 72000, r2.dpiY = 72000, r2.size = 1000;
    b.filterFlag = 1;
    b.filterText = ".";
    b.records[3].name[1] = 'x';  // "dxpng" does not pass
    b.units = 1;
    sortImagePositionMap();
    ImageListFill fill = makeImageListFill();
    ASSERT_EQ(fill.rowRecords, (std::vector<int>{1, 0, 2}));  // by name, "a|b.png" first
    EXPECT_EQ(fill.rowClasses, (std::vector<int>{1, 0, 4}));
    std::vector<std::string> lines;
    for (size_t from = 0, nl; (nl = fill.text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(fill.text.substr(from, nl - from));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Name|Date|Format|Size X|Size Y|colours|dpi X|dpi Y|Wide(cm)|High(cm)|Bytes");
    const std::string date = imageListRow(r0).substr(6, 17);  // "%d.%b.%Y %H:%M" in local time
    EXPECT_EQ(date.size(), 17u);
    EXPECT_EQ(lines[2], "b.png|" + date + "|PNG|300|150|16|300|150|2.5|2.5|1.234.567");
    // The grid's separator inside a name is shown as "?"; no resolution: 0.0.
    EXPECT_EQ(lines[1].substr(0, 7), "a?b.png");
    EXPECT_NE(lines[1].find("|PNG|10|10|b/w|0|0|0.0|0.0|999"), std::string::npos) << lines[1];
    EXPECT_NE(lines[3].find("|SVG|0|0|"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("|0|0|0.0|0.0|1.000"), std::string::npos) << lines[3];
    // Inches.
    b.units = 0;
    EXPECT_NE(imageListRow(r0).find("|1.0|1.0|"), std::string::npos);
    EXPECT_NE(imageListHeading().find("Wide(in)|High(in)"), std::string::npos);
    EXPECT_EQ(imageListColumnCount(), 11);
    EXPECT_STREQ(imageListWidths(), "30c 16c 10c 8c 6c 6c 5c 5c 8c 8c 10c");
    const int align11[11] = {0, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(imageListAlignment(c), align11[c]) << c;
    // With sub-folders: twelve columns, the sub-folder second.
    b.includeSubFolders = 1;
    b.subFolders = {"", "deep"};
    r0.subFolder = 1;
    EXPECT_EQ(imageListColumnCount(), 12);
    EXPECT_STREQ(imageListWidths(), "30c 20c 16c 10c 8c 6c 6c 5c 5c 8c 8c 10c");
    EXPECT_EQ(imageListHeading().substr(0, 17), "Name|Folder|Date|");
    EXPECT_EQ(imageListRow(r0).substr(0, 11), "b.png|deep|");
    const int align12[12] = {0, 0, 2, 0, 2, 2, 2, 2, 2, 2, 2, 2};
    for (int c = 0; c < 12; ++c) EXPECT_EQ(imageListAlignment(c), align12[c]) << c;
    // Row colours.
    EXPECT_STREQ(imageListRowColour(1), "#E0E0E0");
    EXPECT_STREQ(imageListRowColour(2), "#FFE0E0");
    EXPECT_STREQ(imageListRowColour(3), "#E0E0FF");
    EXPECT_STREQ(imageListRowColour(4), "#FFE0FF");
    EXPECT_STREQ(imageListRowColour(0), "#FFFFFF");
    // No visible record: the heading alone.
    b.filterText = "nothing matches";
    sortImagePositionMap();
    fill = makeImageListFill();
    EXPECT_TRUE(fill.rowRecords.empty());
    EXPECT_EQ(std::count(fill.text.begin(), fill.text.end(), '\n'), 1);
}

// ---- the CSV list and the paint program ----

TEST(ImageBrowseFiles, CsvLinesReadBackAndNoLinkFollowed) {
    setRecords({"bi.png", "ix,comma.gif", "rgb.png", "alpha \"q\".png"});
    ImageBrowseState &b = imageBrowse;
    imageBrowseTexts.message = [](int n) -> const char * {
        return n == 823 ? "bilevel" : n == 825 ? "RGB" : n == 660 ? "RGB+alpha" : n == 143 ? "Cannot write" : "?";
    };
    const uint8_t types[4] = {0, 1, 2, 7};
    for (size_t i = 0; i < 4; ++i) {
        b.records[i].colourType = types[i];
        b.records[i].size = 1234567;
        b.records[i].dpiX = 300000;
        b.records[i].dpiY = 72000;
        b.records[i].time = 86400 * 365;
    }
    b.records[1].colours = 0;  // 256
    b.records[2].size = 1000000000000ull;  // four groups at most
    b.subFolders = {"", "deep"};
    b.records[3].subFolder = 1;
    qtest::TempDir dir;
    const std::string py =
        "import csv,sys\nfor row in csv.reader(open(sys.argv[1], newline='')): print('|'.join(row))\n";
    for (int sub = 0; sub < 2; ++sub) {
        b.includeSubFolders = sub;
        const std::string path = dir.file("list" + std::to_string(sub) + ".csv");
        ASSERT_TRUE(writeImageBrowseCsv(path));
        std::string out;
        ASSERT_EQ(qtest::run({"python3", "-c", py, path}, &out), 0);
        const std::string date = imageDateText(86400 * 365);
        const std::string s = sub ? "|" : "";  // the empty sub-folder field
        const std::string want = "alpha \"q\".png|" + (sub ? std::string("deep|") : "") + date + "|PNG|10|10|RGB+alpha|300000|72000|1.234.567\n" +
                                 "bi.png|" + s + date + "|PNG|10|10|bilevel|300000|72000|1.234.567\n";
        EXPECT_EQ(out.substr(0, want.size()), want) << out;
        EXPECT_NE(out.find("ix,comma.gif|" + std::string(sub ? "|" : "") + date + "|PNG|10|10|256|"), std::string::npos) << out;
        EXPECT_NE(out.find("rgb.png|" + std::string(sub ? "|" : "") + date + "|PNG|10|10|RGB|"), std::string::npos) << out;
        EXPECT_NE(out.find("|1000.000.000.000\n"), std::string::npos) << out;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A link planted at the name is replaced, its target left alone.
    const std::string victim = dir.file("victim"), link = dir.file("planted.csv");
    ASSERT_TRUE(qtest::writeFile(victim, "keep"));
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeImageBrowseCsv(link));
    EXPECT_EQ(qtest::readText(victim), "keep");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // An unwritable place: the failure is reported.
    EXPECT_FALSE(writeImageBrowseCsv(dir.file("missing/list.csv")));
    resetImageBrowseForTesting();
}

TEST(ImageBrowseFiles, CsvKeepsTheSubFolderColumnWhenNoSubFolderWasFound) {
    setRecords({"a.png", "b.png"});
    ImageBrowseState &b = imageBrowse;
    imageBrowseTexts.message = [](int n) -> const char * { return n == 825 ? "RGB" : "?"; };
    b.includeSubFolders = 1;  // sub-folders listed, none found: only the listed folder
    b.subFolders.assign(1, std::string());
    const std::string text = imageBrowseCsvText();
    const std::string date = imageDateText(0);
    EXPECT_EQ(text, "a.png,," + date + ",PNG,10,10,RGB,0,0,0\n" + "b.png,," + date + ",PNG,10,10,RGB,0,0,0\n");
    b.includeSubFolders = 0;
    EXPECT_EQ(imageBrowseCsvText().substr(0, 7 + date.size()), "a.png," + date + ",");
    resetImageBrowseForTesting();
}

TEST(ImageBrowseFiles, PaintProgramGetsThePathAsOneArgument) {
    qtest::TempDir dir;
    const std::string stub = dir.file("pictol"), args = dir.file("args"), ran = dir.file("ran");
    ASSERT_TRUE(qtest::writeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + args + "\nexit 0\n"));
    chmod(stub.c_str(), 0755);
    setImageBrowsePaintProgram(stub.c_str());
    const std::string path = dir.file("a \"b\" $(touch " + ran + ") `touch " + ran + "`.png");
    EXPECT_EQ(openImageInPaintProgram(path), 1);
    EXPECT_EQ(qtest::readText(args), "1\n" + path + "\n");
    EXPECT_FALSE(qtest::readText(ran).size() || access(ran.c_str(), F_OK) == 0);
    // A program that cannot be started: -1, the browser goes on.
    setImageBrowsePaintProgram(dir.file("none").c_str());
    EXPECT_EQ(openImageInPaintProgram(path), -1);
    setImageBrowsePaintProgram(nullptr);
}

TEST(ImageBrowseFiles, DeleteSwapsWithTheLastAndNewFolderRules) {
    qtest::TempDir dir;
    const std::string folder = dir.file("pics");
    mkdir(folder.c_str(), 0755);
    for (const char *n : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(qtest::writeFile(folder + "/" + n, "x"));
    setRecords({"a.png", "b.png", "c.png"});
    ImageBrowseState &b = imageBrowse;
    b.listedFolder = folder;
    // The last record of the array: freed without a swap.
    b.cursor = 2;
    EXPECT_EQ(deleteImageBrowseFile(2), 0);
    EXPECT_NE(access((folder + "/c.png").c_str(), F_OK), 0);
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_STREQ(b.records[0].name, "a.png");
    EXPECT_STREQ(b.records[1].name, "b.png");
    EXPECT_EQ(b.cursor, 1);
    // The first: the last record takes its place; the order stays by name.
    b.cursor = 0;
    EXPECT_EQ(deleteImageBrowseFile(0), 0);
    ASSERT_EQ(b.records.size(), 1u);
    EXPECT_STREQ(b.records[0].name, "b.png");
    EXPECT_EQ(b.visibleCount, 1);
    // The only record: an empty view, the cursor at 0.
    EXPECT_EQ(deleteImageBrowseFile(0), 0);
    EXPECT_TRUE(b.records.empty());
    EXPECT_EQ(b.cursor, 0);
    EXPECT_EQ(imageBrowseTotal(), 0);
    // A file that is already gone: message 419, the listing kept.
    setRecords({"gone.png"});
    b.listedFolder = folder;
    EXPECT_EQ(deleteImageBrowseFile(0), 419);
    EXPECT_EQ(b.records.size(), 1u);

    // New folders: no name rings the bell, an existing name gives 722.
    EXPECT_EQ(makeImageBrowseFolder(""), -1);
    EXPECT_EQ(makeImageBrowseFolder("new"), 0);
    EXPECT_EQ(makeImageBrowseFolder("new"), 722);
    EXPECT_EQ(makeImageBrowseFolder("missing/new"), 9);  // "Cannot create the folder"
    b.sharedFolders = 1;
    const mode_t old = umask(022);
    EXPECT_EQ(makeImageBrowseFolder("shared"), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat((folder + "/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    // A folder with anything in it is never removed; an empty one is.
    ASSERT_TRUE(qtest::writeFile(folder + "/new/keep.png", "x"));
    EXPECT_EQ(deleteImageBrowseFolder("new"), 719);
    EXPECT_EQ(access((folder + "/new/keep.png").c_str(), F_OK), 0);
    EXPECT_EQ(deleteImageBrowseFolder("shared"), 0);
    EXPECT_NE(access((folder + "/shared").c_str(), F_OK), 0);
    resetImageBrowseForTesting();
}

TEST(ImageBrowseFiles, RenameSameNameAsksOverAnExistingFileAndFolders) {
    qtest::TempDir dir;
    const std::string folder = dir.file("pics");
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/sub").c_str(), 0755);
    for (const char *n : {"a.png", "b.png"}) ASSERT_TRUE(qtest::writeFile(folder + "/" + n, n));
    setRecords({"a.png", "b.png"}, 1);
    ImageBrowseState &b = imageBrowse;
    b.folders[0].name = "sub";
    b.listedFolder = folder;
    std::string path;
    // Position 1 is a.png: its own name does nothing.
    EXPECT_EQ(renameImageBrowseEntry(1, "a.png", false, &path), 2);
    // Over b.png: asked first, nothing moved yet.
    EXPECT_EQ(renameImageBrowseEntry(1, "b.png", false, &path), 158);
    EXPECT_EQ(path, folder + "/b.png");
    EXPECT_EQ(qtest::readText(folder + "/a.png"), "a.png");
    // Confirmed: replaced, the folder to be listed again.
    EXPECT_EQ(renameImageBrowseEntry(1, "b.png", true, &path), 1);
    EXPECT_EQ(qtest::readText(folder + "/b.png"), "a.png");
    EXPECT_NE(access((folder + "/a.png").c_str(), F_OK), 0);
    // In place: the record takes the new name, sorted again, current.
    setRecords({"b.png"}, 1);
    b.folders[0].name = "sub";
    b.listedFolder = folder;
    EXPECT_EQ(renameImageBrowseEntry(1, "c.png", false, &path), 0);
    EXPECT_STREQ(b.records[0].name, "c.png");
    EXPECT_EQ(b.cursor, 1);
    EXPECT_EQ(qtest::readText(folder + "/c.png"), "a.png");
    // A folder onto an existing name: 722; a folder renamed: listed again.
    mkdir((folder + "/other").c_str(), 0755);
    EXPECT_EQ(renameImageBrowseEntry(0, "other", false, &path), 722);
    EXPECT_EQ(renameImageBrowseEntry(0, "renamed", false, &path), 1);
    EXPECT_EQ(access((folder + "/renamed").c_str(), F_OK), 0);
    resetImageBrowseForTesting();
}

TEST(ImageBrowseIcons, LargeImageRule) {
    setRecords({"a.png"});
    BrowseImageRecord &r = imageBrowse.records[0];
    const struct {
        uint32_t w, h;
        int format, display;
        bool large;
    } cases[] = {
        {240, 240, 3, 0, true},  {239, 240, 3, 0, false}, {240, 239, 3, 0, false}, {57600, 1, 3, 0, true},
        {0, 0, 59, 0x200, true}, {0, 0, 59, 0, false},    {4000, 4000, 59, 0, true},
    };
    for (const auto &c : cases) {
        r.width = c.w;
        r.height = c.h;
        r.format = uint8_t(c.format);
        EXPECT_EQ(imageIsLarge(r, c.display), c.large) << c.w << "x" << c.h << " " << c.format;
    }
    // Missing: no icon, or a 0 x 0 vector file; never an unreadable one.
    r.format = 3;
    EXPECT_TRUE(imageIconMissing(r));
    r.iconType = 6;
    EXPECT_FALSE(imageIconMissing(r));
}

// ---- the listing and the icon pass over real images ----

class ImageBrowseFolderTest : public ::testing::Test {
protected:
    // The images are made once; each test lists a fresh copy with a fresh
    // icon cache.
    static void SetUpTestSuite() {
        if (!qtest::haveTool("convert")) return;
        source = new qtest::TempDir;
        const std::string f = source->file("pics");
        qtest::run({"mkdir", "-p", f + "/sub", f + "/.hidden"});
        make(f, "small.png", {"-size", "40x30", "xc:#ff2000"});
        make(f, "big1.png", {"-size", "300x260", "xc:#00c040"});
        make(f, "big2.gif", {"-size", "400x300", "xc:#2040ff"});
        make(f, "big3.tif", {"-size", "250x250", "xc:#808000"});
        // A PNG header of a large image over damaged data.
        make(f, "broken.png", {"-size", "300x300", "xc:#ff0000"});
        const std::string bytes = qtest::readText(f + "/broken.png");
        qtest::writeFile(f + "/broken.png", bytes.substr(0, 40) + std::string(2000, 'x'));
        make(f, "sub/inner.png", {"-size", "8x8", "xc:white"});
        make(f, ".hidden/h.png", {"-size", "8x8", "xc:white"});
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }
    static void make(const std::string &f, const std::string &name, std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/convert");
        args.push_back(f + "/" + name);
        EXPECT_EQ(qtest::run(args), 0) << name;
    }
    void SetUp() override {
        if (!source) GTEST_SKIP() << "no ImageMagick";
        setenv("HOME", home.path().c_str(), 1);
        folder = home.file("pics");
        ASSERT_EQ(qtest::run({"cp", "-a", source->file("pics"), folder}), 0);
        resetImageBrowseForTesting();
    }
    static qtest::TempDir *source;
    int record(const char *name) {
        for (size_t i = 0; i < imageBrowse.records.size(); ++i)
            if (!std::strcmp(imageBrowse.records[i].name, name)) return int(i);
        return -1;
    }
    // One pass over a view that shows every position.
    IconPassStats pass(int workers) {
        imageBrowse.columns = 10;
        imageBrowse.rows = 10;
        imageBrowse.firstRow = 0;
        imageBrowse.workers = workers;
        IconPassStats stats{};
        more = runImageBrowseIconPass(nullptr, &stats);
        return stats;
    }
    int more = 0;  // the last pass asked for another
    static int made(const IconPassStats &s) { return s.inline_ + s.queued; }
    qtest::TempDir home;
    std::string folder;
};
qtest::TempDir *ImageBrowseFolderTest::source = nullptr;

TEST_F(ImageBrowseFolderTest, ListsRecordsFoldersAndMakesEveryIconWithThreeWorkers) {
    ASSERT_EQ(listImageBrowseFolder(folder), 5);
    ASSERT_EQ(imageBrowse.folders.size(), 1u);  // the hidden folder is not listed
    EXPECT_EQ(imageBrowse.folders[0].name, "sub");
    EXPECT_STREQ(imageBrowse.records[size_t(imageBrowse.positionMap[0])].name, "big1.png");
    // Every pass makes the small icons at once and queues at most three large
    // ones; passes follow while it asks for more (the workers' icons come
    // back in a later pass).
    int passes = 0, byWorkers = 0;
    for (;; ++passes) {
        const IconPassStats p = pass(3);
        byWorkers += p.byWorkers;
        EXPECT_LE(p.queued, 3);
        if (!more) break;
        ASSERT_LT(passes, 5);
    }
    EXPECT_GE(byWorkers, 2);
    for (const char *name : {"small.png", "big1.png", "big2.gif", "big3.tif"}) {
        const BrowseImageRecord &r = imageBrowse.records[size_t(record(name))];
        EXPECT_NE(r.icon, nullptr) << name;
        EXPECT_NE(r.iconType, 6) << name;
    }
    const BrowseImageRecord &big2 = imageBrowse.records[size_t(record("big2.gif"))];
    EXPECT_EQ(big2.width, 400u);
    EXPECT_EQ(big2.height, 300u);
    EXPECT_EQ(big2.colourType, 1);
    EXPECT_EQ(imageBrowse.records[size_t(record("broken.png"))].iconType, 6);
    // The unreadable file is not queued again.
    EXPECT_EQ(made(pass(3)), 0);

    // A second listing finds every icon in the cache.
    ASSERT_EQ(listImageBrowseFolder(folder), 5);
    for (const char *name : {"small.png", "big1.png", "big2.gif", "big3.tif"})
        EXPECT_NE(imageBrowse.records[size_t(record(name))].icon, nullptr) << name;
    // The indexed icon keeps its own palette: the GIF's blue.
    const BrowseImageRecord &gif = imageBrowse.records[size_t(record("big2.gif"))];
    ASSERT_NE(gif.iconPalette, nullptr);
    bool blue = false;
    for (int i = 0; i < 256; ++i)
        blue |= gif.iconPalette[i * 3] == 0x20 && gif.iconPalette[i * 3 + 1] == 0x40 && gif.iconPalette[i * 3 + 2] == 0xff;
    EXPECT_TRUE(blue);
}

TEST_F(ImageBrowseFolderTest, OneWorkerHandsNothingOutAndOtherChildrenStayUnreaped) {
    const pid_t own = fork();
    if (own == 0) {
        usleep(2000000);
        _exit(7);
    }
    ASSERT_GT(own, 0);
    ASSERT_EQ(listImageBrowseFolder(folder), 5);
    IconPassStats p = pass(1);
    EXPECT_EQ(p.byWorkers, 0);
    EXPECT_EQ(p.queued, 1);
    p = pass(4);
    EXPECT_GE(p.byWorkers, 1);
    // The test's own child is still there for the test to reap.
    int status = 0;
    EXPECT_EQ(waitpid(own, &status, 0), own);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ImageBrowseFolderTest, NoWorkerToBeHadStillMakesEveryIcon) {
    ASSERT_EQ(listImageBrowseFolder(folder), 5);
    setIconPassWorkerGateForTesting([]() { return false; });
    for (int i = 0; i < 5 && made(pass(4)) > 0; ++i) {
    }
    setIconPassWorkerGateForTesting(nullptr);
    for (const char *name : {"small.png", "big1.png", "big2.gif", "big3.tif"}) {
        EXPECT_NE(imageBrowse.records[size_t(record(name))].icon, nullptr) << name;
        EXPECT_NE(imageBrowse.records[size_t(record(name))].iconType, 6) << name;
    }
}

TEST_F(ImageBrowseFolderTest, SubFoldersIncludedAndCursorOnTheBrowseFile) {
    imageBrowse.includeSubFolders = 1;
    ASSERT_EQ(listImageBrowseFolder(folder), 6);
    const int inner = record("inner.png");
    ASSERT_GE(inner, 0);
    EXPECT_EQ(imageRecordPath(inner), folder + "/sub/inner.png");
    imageBrowse.display |= kImageSubFolderPath;
    EXPECT_EQ(imageSubFolderLines(imageBrowse.records[size_t(inner)], imageBrowse.display), std::vector<std::string>{"sub"});
    placeImageCursorOn("small.png");
    EXPECT_STREQ(imageBrowse.records[size_t(imageBrowse.current)].name, "small.png");
    EXPECT_EQ(imageRecordAtPosition(imageBrowse.cursor), imageBrowse.current);
    EXPECT_EQ(listImageBrowseFolder(folder + "/missing"), -1);
    EXPECT_EQ(imageBrowseTotal(), 0);
}

}  // namespace

// The version digit chooses "pictol<digit>" beside the program when there is
// one that runs; otherwise the plain "pictol".
TEST(ImageBrowsePaint, VersionDigitChoosesTheProgram) {
    char tmpl[] = "/tmp/paintXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    EXPECT_EQ(paintProgramInFolder(folder, 4), folder + "/pictol");
    const std::string four = folder + "/pictol4";
    FILE *f = fopen(four.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(paintProgramInFolder(folder, 4), folder + "/pictol") << "not a program";
    ASSERT_EQ(chmod(four.c_str(), 0700), 0);
    EXPECT_EQ(paintProgramInFolder(folder, 4), four);
    EXPECT_EQ(paintProgramInFolder(folder, 7), folder + "/pictol");
    // The digits 0 to 9 choose; other numbers name no version.
    for (const char *name : {"/pictol0", "/pictol9", "/pictol:"}) {
        if (FILE *p = fopen((folder + name).c_str(), "w")) fclose(p);
        chmod((folder + name).c_str(), 0700);
    }
    EXPECT_EQ(paintProgramInFolder(folder, 0), folder + "/pictol0");
    EXPECT_EQ(paintProgramInFolder(folder, 9), folder + "/pictol9");
    EXPECT_EQ(paintProgramInFolder(folder, 10), folder + "/pictol");
    EXPECT_EQ(paintProgramInFolder(folder, -1), folder + "/pictol");
    for (const char *name : {"/pictol0", "/pictol9", "/pictol:"}) unlink((folder + name).c_str());
    unlink(four.c_str());
    rmdir(folder.c_str());
}
