// The history folders made at start (per user, mode 0700, never another
// user's folder or a symbolic link), a load recorded in its kind's folder,
// and the folder count.
#include "iconio/qiconio.h"

#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at the path itself, so a symbolic link to a directory gives -1, just as a missing
// path or a plain file does.
int modeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? int(st.st_mode & 0777) : -1;
}

struct HistoryFolderTest : ::testing::Test {
    qtest::TempDir home;
    // Copied into a string because the setenv in SetUp may invalidate the pointer that getenv
    // returned.
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    // HOME has to point at the temporary folder before a test calls buildHistoryFolders, since the
    // expected paths start there.
    void SetUp() override { setenv("HOME", home.path().c_str(), 1); }
    void TearDown() override { setenv("HOME", oldHome.c_str(), 1); }
};

TEST_F(HistoryFolderTest, FoldersAreMadeOursWithMode0700)
{
    const HistoryFolders &h = buildHistoryFolders();
    EXPECT_EQ(h.fabric, home.path() + "/.qiconsF/history");
    EXPECT_EQ(h.warp, home.path() + "/.qiconsF/warp");
    EXPECT_EQ(h.image, home.path() + "/.qiconio/history");
    for (const std::string *f : {&h.fabric, &h.warp, &h.image, &h.card, &h.texture, &h.weave}) {
        SCOPED_TRACE(*f);
        EXPECT_EQ(modeOf(*f), 0700);
    }
    // Compares addresses: historyFolders must hand back the very object that was built, not an
    // equal copy.
    EXPECT_EQ(&historyFolders(), &h);
}

TEST_F(HistoryFolderTest, LinkedOrForeignFoldersAreNotUsed)
{
    qtest::TempDir elsewhere;
    ASSERT_EQ(mkdir((home.path() + "/.qiconio").c_str(), 0700), 0);
    // The link's target is a real directory, so an empty h.card shows that the link itself was
    // refused.
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (home.path() + "/.qiconio/card").c_str()), 0);
    ASSERT_EQ(mkdir((home.path() + "/.qiconsF").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home.path() + "/.qiconsF/warp").c_str(), 0700), 0);
    const bool root = geteuid() == 0;
    // Giving a folder to another user normally needs root, so other runs leave h.warp unchecked.
    if (root) { ASSERT_EQ(chown((home.path() + "/.qiconsF/warp").c_str(), 65534, 65534), 0); }
    const HistoryFolders &h = buildHistoryFolders();
    EXPECT_EQ(h.card, "");
    if (root) { EXPECT_EQ(h.warp, ""); }
    // A refused card folder must not cost its sibling under the same parent.
    EXPECT_EQ(h.image, home.path() + "/.qiconio/history");
}

TEST_F(HistoryFolderTest, ALoadRecordedInItsFolderComesBackInTheFirstList)
{
    const HistoryFolders &h = buildHistoryFolders();
    // The second argument picks the list: 1 comes back in first, 0 in second.
    ASSERT_EQ(saveRecentFile("/designs/rose.png", 1, h.image.c_str(), 10), 1);
    ASSERT_EQ(saveRecentFile("/designs/out.png", 0, h.image.c_str(), 10), 1);
    // Slots left unfilled stay null, which lets the closing loop pass all 20 of each array to
    // free.
    char *first[20] = {}, *second[20] = {}, *folders[20] = {};
    EXPECT_EQ(getRecentFiles(first, second, folders, h.image.c_str(), 10), 2);
    ASSERT_NE(first[0], nullptr);
    EXPECT_STREQ(first[0], "/designs/rose.png");
    ASSERT_NE(second[0], nullptr);
    EXPECT_STREQ(second[0], "/designs/out.png");
    for (char **l : {first, second, folders})
        for (int i = 0; i < 20; ++i) free(l[i]);
}

TEST_F(HistoryFolderTest, CountDirFiles)
{
    const std::string empty = home.path() + "/empty", full = home.path() + "/full";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    for (const char *n : {"/a", "/b", "/.c"}) qtest::writeFile(full + n, "x");
    const struct {
        // The hidden file counts, giving 3, while "." and ".." do not, giving 0 for the empty
        // folder.
        std::string folder;
        int count;
    } cases[] = {{empty, 0}, {full, 3}, {home.path() + "/missing", 0}, {full + "/a", 0}, {"", 0}};
    for (const auto &c : cases) EXPECT_EQ(countDirFiles(c.folder.c_str()), c.count) << c.folder;
    // Kept out of the table because a std::string cannot be built from null.
    EXPECT_EQ(countDirFiles(nullptr), 0);
}

}  // namespace
