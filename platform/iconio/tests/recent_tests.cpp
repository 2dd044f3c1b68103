// The recent-files history: lists by kind, newest first, a repeated path
// moved to the front, the length limit, the folder list, a damaged history,
// a history that cannot be read as one kept aside, and two processes
// recording at once.
#include "iconio/qiconio.h"

#include "qfaults.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Lists {
    std::vector<std::string> first, second, folders;
};

Lists read(const std::string &folder, int maxEntries)
{
    char *a[20] = {}, *b[20] = {}, *c[20] = {};
    getRecentFiles(a, b, c, folder.c_str(), maxEntries);
    Lists l;
    for (char **list : {a, b, c}) {
        auto &out = list == a ? l.first : list == b ? l.second : l.folders;
        for (int i = 0; i < 20 && list[i]; ++i) {
            out.push_back(list[i]);
            std::free(list[i]);
        }
    }
    return l;
}

}  // namespace

TEST(RecentFiles, ListsByKindNewestFirst)
{
    qtest::TempDir dir;
    const std::string h = dir.file("history");
    ASSERT_EQ(saveRecentFile("/d1/a.png", 1, h.c_str(), 3), 1);
    saveRecentFile("/d2/b.png", 1, h.c_str(), 3);
    saveRecentFile("/d1/saved.png", 0, h.c_str(), 3);
    saveRecentFile("/d3/c.png", 1, h.c_str(), 3);
    saveRecentFile("/d1/a.png", 1, h.c_str(), 3);  // again: to the front
    saveRecentFile("/d4/d.png", 1, h.c_str(), 3);  // b drops off
    const Lists l = read(h, 3);
    EXPECT_EQ(l.first, (std::vector<std::string>{"/d4/d.png", "/d1/a.png", "/d3/c.png"}));
    EXPECT_EQ(l.second, (std::vector<std::string>{"/d1/saved.png"}));
    EXPECT_EQ(l.folders, (std::vector<std::string>{"/d4", "/d1", "/d3"}));
    EXPECT_EQ(read(h, 1).first, (std::vector<std::string>{"/d4/d.png"}));
    struct stat st;
    ASSERT_EQ(stat(h.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((h + "/recent").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Refusals: no kind 2, no newline in a path.
    EXPECT_EQ(saveRecentFile("/x.png", 2, h.c_str(), 3), 0);
    EXPECT_EQ(saveRecentFile("/x\n1\t/y.png", 1, h.c_str(), 3), 0);
}

TEST(RecentFiles, DamagedHistoryKeepsWhatReads)
{
    qtest::TempDir dir;
    const std::string h = dir.file("history");
    ASSERT_EQ(mkdir(h.c_str(), 0700), 0);
    ASSERT_TRUE(qtest::writeFile(h + "/recent", std::string("1\t/a.png\n7\t/bad\nnoise\n\n0\t/s.png\n1\t/cut")));
    const Lists l = read(h, 20);
    EXPECT_EQ(l.first, (std::vector<std::string>{"/a.png", "/cut"}));
    EXPECT_EQ(l.second, (std::vector<std::string>{"/s.png"}));
    // Reading a missing history gives empty lists.
    EXPECT_TRUE(read(dir.file("none"), 20).first.empty());
    // A FIFO named as the history is not waited on (the alarm ends a test
    // that hangs), and recording does not write into it.
    ASSERT_EQ(unlink((h + "/recent").c_str()), 0);
    ASSERT_EQ(mkfifo((h + "/recent").c_str(), 0600), 0);
    alarm(20);
    EXPECT_TRUE(read(h, 20).first.empty());
    saveRecentFile("/n.png", 1, h.c_str(), 3);
    alarm(0);
}

// A link to another file, garbage, a list cut short, a folder or a file that
// may not be read in the place of the history: kept aside as
// "recent.damaged" (the link still a link to the untouched file) and said
// with its name and cause, both by the check at start and by a recording
// made without it; the new history holds the file recorded (and the whole
// lines of a list cut short that was not set aside at start).
TEST(RecentFiles, AHistoryThatCannotBeReadIsKeptAsideAndSaid)
{
    for (const qtest::FaultCase &c : qtest::faultCases())
        for (const bool checkedAtStart : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (checkedAtStart ? ", checked at start" : ", recorded at once"));
            const auto tree = qtest::openTempDir();
            const qtest::TempDir &dir = *tree;
            const std::string h = dir.file("history"), victim = dir.file("other/victim.txt");
            ASSERT_EQ(mkdir(h.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(dir.file("other").c_str(), 0700), 0);
            const std::string cut = "1\t/a.png\n1\t/b.p";
            ASSERT_TRUE(qtest::plantFault(h + "/recent", c.fault, cut, victim));
            const std::string before = qtest::readText(h + "/recent");
            const std::string wordsFile = dir.file("words.txt");
            const int recorded = qtest::asUser(dir.path(), [&] {
                if (checkedAtStart && !qtest::writeFile(wordsFile, keepDamagedRecentList(h.c_str()))) return 2;
                return saveRecentFile("/n.png", 1, h.c_str(), 3) == 1 ? 0 : 1;
            });
            EXPECT_EQ(recorded, 0);
            struct stat st;
            ASSERT_EQ(lstat((h + "/recent.damaged").c_str(), &st), 0);
            if (c.fault == qtest::Fault::Link) {
                EXPECT_TRUE(S_ISLNK(st.st_mode));
                EXPECT_EQ(qtest::readText(victim), qtest::victimText());
            } else if (c.fault == qtest::Fault::Folder) {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
            } else {
                EXPECT_EQ(qtest::readText(h + "/recent.damaged"), before);
            }
            // What read of a list cut short goes on; its cut line does not.
            const std::vector<std::string> kept = {"/n.png", "/a.png"};
            EXPECT_EQ(read(h, 3).first, c.fault == qtest::Fault::CutShort && !checkedAtStart
                                            ? kept
                                            : std::vector<std::string>{"/n.png"});
            if (checkedAtStart) {
                const std::string words = qtest::readText(wordsFile);
                EXPECT_NE(words.find(h + "/recent cannot be used"), std::string::npos) << words;
                EXPECT_NE(words.find(c.cause), std::string::npos) << words;
                EXPECT_NE(words.find(h + "/recent.damaged"), std::string::npos) << words;
            }
        }
}

// A sound history says nothing; an earlier damaged copy is never replaced;
// a link to the user's own file beside it is followed and written through.
TEST(RecentFiles, SoundHistoriesAndOwnLinksAreLeftAsTheyAre)
{
    qtest::TempDir dir;
    const std::string h = dir.file("history");
    ASSERT_EQ(saveRecentFile("/a.png", 1, h.c_str(), 3), 1);
    EXPECT_EQ(keepDamagedRecentList(h.c_str()), "");
    EXPECT_EQ(keepDamagedRecentList(dir.file("none").c_str()), "");
    ASSERT_TRUE(qtest::writeFile(h + "/recent.damaged", "older"));
    ASSERT_TRUE(qtest::writeFile(h + "/recent", "noise\n"));
    ASSERT_EQ(saveRecentFile("/b.png", 1, h.c_str(), 3), 1);
    EXPECT_EQ(qtest::readText(h + "/recent.damaged"), "older");
    EXPECT_EQ(qtest::readText(h + "/recent.damaged.1"), "noise\n");
    ASSERT_EQ(rename((h + "/recent").c_str(), (h + "/mine").c_str()), 0);
    ASSERT_EQ(symlink("mine", (h + "/recent").c_str()), 0);
    EXPECT_EQ(keepDamagedRecentList(h.c_str()), "");
    ASSERT_EQ(saveRecentFile("/c.png", 1, h.c_str(), 3), 1);
    struct stat st;
    ASSERT_EQ(lstat((h + "/recent").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(qtest::readText(h + "/mine"), "1\t/c.png\n1\t/b.png\n");
    EXPECT_EQ(read(h, 3).first, (std::vector<std::string>{"/c.png", "/b.png"}));
}

TEST(RecentFiles, TwoProcessesRecordingAtOnce)
{
    qtest::TempDir dir;
    const std::string h = dir.file("history");
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            for (int i = 0; i < 40; ++i) {
                const std::string p = "/p" + std::to_string(k) + "/f" + std::to_string(i) + ".png";
                saveRecentFile(p.c_str(), k, h.c_str(), 20);
            }
            _exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
    }
    const Lists l = read(h, 20);
    ASSERT_EQ(l.first.size(), 20u);
    ASSERT_EQ(l.second.size(), 20u);
    EXPECT_EQ(l.first[0], "/p1/f39.png");
    EXPECT_EQ(l.second[0], "/p0/f39.png");
}
