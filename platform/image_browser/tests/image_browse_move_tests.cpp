// Moving an image into a folder cell (a drag released on it) without X: the
// file lands in the folder with its name and its own mode and leaves the
// listing as after a delete; a name already there, a folder that cannot be
// written and a missing source refuse and keep everything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_browser/image_browse.h"
#include "qtest.h"

namespace {

void listRecords(const std::string &folder, const std::vector<std::string> &names,
                 const std::vector<std::string> &folders) {
    resetImageBrowseForTesting();
    ImageBrowseState &b = imageBrowse;
    b.listedFolder = folder;
    for (const std::string &f : folders) b.folders.push_back({f, 0, 0});
    for (const std::string &n : names) {
        BrowseImageRecord r{};
        r.name = strdup(n.c_str());
        r.width = r.height = 10;
        r.colourType = 2;
        r.visible = 1;
        b.records.push_back(r);
    }
    sortImagePositionMap();
}

TEST(ImageBrowseMove, MovesIntoAFolderCellKeepingItsMode) {
    qtest::TempDir dir;
    const std::string pics = dir.file("pics");
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((pics + "/inbox").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((pics + "/other").c_str(), 0755), 0);
    for (const char *n : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(qtest::writeFile(pics + "/" + n, std::string(n)));
    chmod((pics + "/a.png").c_str(), 0600);
    listRecords(pics, {"a.png", "b.png", "c.png"}, {"inbox", "other"});
    ImageBrowseState &b = imageBrowse;
    // The cursor on a.png (position 2, after the two folder cells).
    b.cursor = 2;
    b.current = 0;
    std::string path;
    const mode_t old = umask(077);
    EXPECT_EQ(moveImageToFolder(0, 0, &path), 0);
    umask(old);
    EXPECT_NE(access((pics + "/a.png").c_str(), F_OK), 0);
    EXPECT_EQ(qtest::readText(pics + "/inbox/a.png"), "a.png");
    struct stat st;
    ASSERT_EQ(stat((pics + "/inbox/a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The record left as after a delete: the last took its place, the
    // order by name, the cursor on the next record.
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_STREQ(b.records[0].name, "c.png");
    EXPECT_STREQ(b.records[size_t(b.positionMap[0])].name, "b.png");
    EXPECT_EQ(b.cursor, 2);
    EXPECT_EQ(imageBrowseTotal(), 4);

    // A file of that name in the folder already: 722, nothing moved.
    ASSERT_TRUE(qtest::writeFile(pics + "/other/b.png", "older"));
    const int bRecord = b.positionMap[0];
    EXPECT_EQ(moveImageToFolder(bRecord, 1, &path), 722);
    EXPECT_EQ(path, pics + "/other/b.png");
    EXPECT_EQ(qtest::readText(pics + "/b.png"), "b.png");
    EXPECT_EQ(qtest::readText(pics + "/other/b.png"), "older");
    EXPECT_EQ(b.records.size(), 2u);
    // No folder cell there, or no record: nothing.
    EXPECT_EQ(moveImageToFolder(bRecord, 2, &path), -1);
    EXPECT_EQ(moveImageToFolder(5, 0, &path), -1);
    // A source that is gone: 143, the listing kept.
    ASSERT_EQ(unlink((pics + "/c.png").c_str()), 0);
    EXPECT_EQ(moveImageToFolder(0, 0, &path), 143);
    EXPECT_EQ(b.records.size(), 2u);
    EXPECT_NE(access((pics + "/inbox/c.png").c_str(), F_OK), 0);
    // A folder that cannot be written (not for root, who writes anywhere).
    if (geteuid() != 0) {
        chmod((pics + "/other").c_str(), 0555);
        EXPECT_EQ(moveImageToFolder(bRecord, 1, &path), 157);
        EXPECT_EQ(path, pics + "/other");
        chmod((pics + "/other").c_str(), 0755);
    }
}

}  // namespace
