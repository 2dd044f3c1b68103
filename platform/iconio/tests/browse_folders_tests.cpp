// Browse folders: the number-aware name order, the folder-record order, the
// listing check and the folder counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "iconio/qiconio.h"

namespace {

// The size of a comparison result carries no meaning here, so it is brought down to -1, 0 or 1
// before it is compared.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(BrowseFolders, NamesCompareWithNumbersByValue) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"a9", "a10", -1},   {"a10", "a9", 1},      {"a10", "a10", 0},  {"a010", "a10", 0},
        {"a2b", "a2c", -1},  {"weave", "weave1", -1}, {"", "a", -1},    {"b", "a100", 1},
        {"x99y", "x100", -1}, {"10", "9a", 1},       {"Z", "a", -1},     {"a0", "a", 1},
    };
    // Leading zeros do not count (a010 equals a10), a number decides before the text after it
    // (x99y is below x100), and capitals come before small letters.
    for (const Case &c : cases) EXPECT_EQ(sign(strcmpbynum(c.a, c.b)), c.order) << c.a << " " << c.b;
    // A huge digit run is no overflow: the longer run is larger.
    EXPECT_LT(strcmpbynum("n99999999999999999999", "n100000000000000000000"), 0);
}

TEST(BrowseFolders, FolderRecordsSortByName) {
    BrowseFolderRecord r[3] = {{const_cast<char *>("f10"), 1, 0}, {const_cast<char *>("f2"), 2, 0},
                               {const_cast<char *>("e"), 3, 0}};
    // The names are literals behind a const_cast, so nothing may write to them or free them; qsort
    // just moves the records.
    qsort(r, 3, sizeof r[0], dirBrowseCmp);
    EXPECT_STREQ(r[0].name, "e");
    EXPECT_STREQ(r[1].name, "f2");
    EXPECT_STREQ(r[2].name, "f10");
}

TEST(BrowseFolders, ListingCheckAndCounts) {
    char tmpl[] = "/tmp/browsefoldersXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const char *n : {"a.png", "b.JPG", "c.wv", "d.tif"}) std::ofstream(dir + "/" + n) << "x";
    mkdir((dir + "/sub").c_str(), 0755);
    // Starting at -1 shows that both counts are written, also the zeros for a missing folder
    // further down.
    int files = -1, images = -1;
    countDirFiles(dir.c_str(), &files, &images);
    // Four files and the sub-folder make 5. c.wv is no image, while b.JPG is one in spite of its
    // capitals.
    EXPECT_EQ(files, 5);
    EXPECT_EQ(images, 3);
    EXPECT_EQ(countDirFiles(dir.c_str()), 5);
    countDirFiles((dir + "/missing").c_str(), &files, &images);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(images, 0);
    EXPECT_NE(mediaDir(dir.c_str()), 0);
    EXPECT_EQ(mediaDir((dir + "/c.wv").c_str()), 0);
    EXPECT_EQ(mediaDir((dir + "/missing").c_str()), 0);
    EXPECT_EQ(mediaDir(""), 0);
    EXPECT_EQ(mediaDir(nullptr), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
