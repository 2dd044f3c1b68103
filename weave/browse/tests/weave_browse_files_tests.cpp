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
#include "fabric/text_tags.h"
#include "jacquard/loom_weaves.h"
#include "shell/setupkeys.h"
#include "weave_editor/bit_matrix.h"
#include "weave_writer.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/weavefilesXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("chmod -R u+rwx '" + path + "' && rm -rf '" + path + "'").c_str()); }
    std::string at(const std::string &rel) const { return path + "/" + rel; }
};

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string weaveText(int ends, int picks, uint32_t seed) {
    using weavegen::line;
    return line("BINDING") + line("DIM=", std::to_string(ends) + " " + std::to_string(picks)) + line("BATMAP=") +
           weavegen::weaveBytes(weavegen::randomRows(ends, picks, seed), ends) + line("END");
}

bool exists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

class WeaveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        setSetupDefaults("/tmp/", 1);
        initTextTagLengths();
        freeWeaveBrowseItems();
        weaveBrowse.~WeaveBrowseState();
        new (&weaveBrowse) WeaveBrowseState();
        weaveSortFilter = WeaveSortFilter{};
        *getWeaveBrowseSortRef() = 0;
    }
    void TearDown() override { freeWeaveBrowseItems(); }
    void scan() {
        weaveBrowse.folder = dir.path;
        int folders = 0;
        scanWeaveFolder(dir.path.c_str(), &folders);
        filterWeaveBrowseItems();
        weaveBrowse.cells = weaveBrowse.folderCount + weaveBrowse.visibleCount;
        sortWeaveBrowseItems();
    }
    int cellOf(const char *name) {
        for (int c = 0; c < weaveBrowse.cells; ++c)
            if (std::strcmp(weaveBrowseNameAt(c), name) == 0) return c;
        return -1;
    }
    TempDir dir;
};

TEST_F(WeaveFiles, DeleteTheLastItemLeavesThePositionOnTheNewLast) {
    for (const char *n : {"a.wv", "b.wv", "c.wv"}) writeFile(dir.at(n), weaveText(4, 4, 1));
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0777), 0);
    scan();
    ASSERT_EQ(weaveBrowse.folderCount, 1);
    ASSERT_EQ(weaveBrowse.itemCount, 3);
    weaveBrowse.position = cellOf("c.wv");
    const int item = weaveBrowseItemAt(weaveBrowse.position);
    EXPECT_EQ(weaveBrowseMayDelete(item), 0);
    EXPECT_EQ(deleteWeaveBrowseItem(item), 0);
    EXPECT_FALSE(exists(dir.at("c.wv")));
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    EXPECT_EQ(weaveBrowse.cells, 3);
    EXPECT_STREQ(weaveBrowseNameAt(weaveBrowse.position), "b.wv");
    // The first item: the rest stays, in order.
    weaveBrowse.position = cellOf("a.wv");
    EXPECT_EQ(deleteWeaveBrowseItem(weaveBrowseItemAt(weaveBrowse.position)), 0);
    EXPECT_STREQ(weaveBrowseNameAt(1), "b.wv");
    EXPECT_STREQ(weaveBrowseNameAt(weaveBrowse.position), "b.wv");
    // A folder with files is not removed; an empty one is.
    writeFile(dir.at("sub/x.wv"), weaveText(4, 4, 2));
    EXPECT_EQ(removeWeaveBrowseFolder(0), kMsgFolderNotEmpty);
    EXPECT_TRUE(exists(dir.at("sub/x.wv")));
    std::remove(dir.at("sub/x.wv").c_str());
    EXPECT_EQ(removeWeaveBrowseFolder(0), 0);
    EXPECT_FALSE(exists(dir.at("sub")));
}

TEST_F(WeaveFiles, RenameAndNewFolder) {
    writeFile(dir.at("a.wv"), "A");
    writeFile(dir.at("b.wv"), "B");
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path, "a.wv", "a.wv", false), -1);
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path, "a.wv", "b.wv", false), kMsgOverwrite);
    EXPECT_EQ(readFile(dir.at("b.wv")), "B");
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path, "a.wv", "b.wv", true), 0);
    EXPECT_EQ(readFile(dir.at("b.wv")), "A");
    EXPECT_FALSE(exists(dir.at("a.wv")));
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path, "b.wv", "c.wv", false), 0);
    EXPECT_EQ(renameWeaveBrowseEntry(dir.path, "c.wv", "../escape.wv", false), kMsgNoPermission);

    weaveBrowse.folder = dir.path;
    EXPECT_EQ(makeWeaveBrowseFolder("", false), -1);
    EXPECT_EQ(makeWeaveBrowseFolder("new", true), 0);
    struct stat st;
    ASSERT_EQ(stat(dir.at("new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(makeWeaveBrowseFolder("new", false), kMsgExists);
    EXPECT_EQ(makeWeaveBrowseFolder("c.wv", false), kMsgExists);
}

TEST_F(WeaveFiles, MoveOntoAFolderCell) {
    writeFile(dir.at("a.wv"), weaveText(4, 4, 1));
    writeFile(dir.at("b.wv"), weaveText(4, 4, 2));
    ASSERT_EQ(mkdir(dir.at("full").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.at("empty").c_str(), 0777), 0);
    writeFile(dir.at("full/a.wv"), "other");
    chmod(dir.at("a.wv").c_str(), 0600);
    scan();
    ASSERT_EQ(weaveBrowse.folderCount, 2);
    const int full = cellOf("full"), empty = cellOf("empty");
    const int a = weaveBrowseItemAt(cellOf("a.wv"));
    EXPECT_EQ(moveWeaveToFolder(a, full), kMsgExists);
    EXPECT_EQ(readFile(dir.at("full/a.wv")), "other");
    EXPECT_TRUE(exists(dir.at("a.wv")));
    EXPECT_EQ(weaveBrowse.itemCount, 2);
    EXPECT_EQ(moveWeaveToFolder(a, empty), 0);
    EXPECT_FALSE(exists(dir.at("a.wv")));
    struct stat st;
    ASSERT_EQ(stat(dir.at("empty/a.wv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(weaveBrowse.itemCount, 1);
    EXPECT_STREQ(weaveBrowse.items[0].name, "b.wv");
}

// ---- find under shifts ----

void setItems(const std::vector<std::pair<const char *, const BitMatrix *>> &items) {
    freeWeaveBrowseItems();
    WeaveBrowseState &b = weaveBrowse;
    b.items = new WeaveEntry[items.size()];
    b.itemCapacity = b.itemCount = int(items.size());
    b.order.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        b.items[i].name = strdup(items[i].first);
        allocMatrix(&b.items[i].matrix, items[i].second->width, items[i].second->height);
        copyMatrix(items[i].second, &b.items[i].matrix);
        b.order.push_back(int(i));
    }
    b.visibleCount = b.itemCount;
    b.floatsDone = false;
}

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
        copyMatrix(&editor, &before);
        std::vector<WeaveShiftMatch> matches;
        const int found = findWeaveUnderShifts(editor, &matches);
        ASSERT_EQ(found, 0) << c.rollEnds << " " << c.rollPicks;
        ASSERT_EQ(matches.size(), 2u);
        const std::string report = weaveShiftReport(matches, 4, 4, "Found");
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
    allocMatrix(&lone, 4, 4);
    setMatrixBit(&lone, 0, 0, 1);
    EXPECT_EQ(findWeaveUnderShifts(lone, &matches), kMsgNothingFound);
    // More than 50 matches stop at 50.
    BitMatrix plain;
    allocMatrix(&plain, 2, 2);
    std::vector<std::pair<const char *, const BitMatrix *>> many(30, {"p", &plain});
    setItems(many);
    EXPECT_EQ(findWeaveUnderShifts(plain, &matches), 0);
    EXPECT_EQ(matches.size(), size_t(kWeaveFindMatches));
}

}  // namespace
