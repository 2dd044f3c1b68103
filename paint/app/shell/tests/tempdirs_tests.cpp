// Private temporary directories and the clean-up of stale ones.
#include "shell_test_support.h"
#include "tempdirs.h"

#include <QtCore/QDate>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace {

using shelltest::exists;

// The rule goes by calendar fields, not by days passed. An earlier year or an earlier month is
// stale, so 28 February is stale on 1 March. Within a month the day numbers must differ by more
// than 7: the 1st is stale on the 9th but not on the 8th.
TEST(TempDirs, StaleDates)
{
    struct Case {
        QDate today, changed;
        bool stale;
    } cases[] = {
        {{2026, 3, 1}, {2026, 2, 28}, true},
        {{2026, 3, 9}, {2026, 3, 1}, true},
        {{2026, 3, 8}, {2026, 3, 1}, false},
        {{2027, 1, 1}, {2026, 12, 31}, true},
        {{2026, 5, 10}, {2027, 1, 20}, true},   // a later year, an earlier month
        {{2026, 5, 10}, {2027, 5, 1}, true},    // same month, more than 7 days
        {{2026, 5, 10}, {2027, 7, 1}, false},
        {{2026, 5, 10}, {2026, 5, 10}, false},
        {{2026, 5, 3}, {2026, 5, 20}, false},   // changed "later" this month
    };
    for (const Case &c : cases)
        EXPECT_EQ(isStaleDate(c.today, c.changed), c.stale)
            << c.today.toString(Qt::ISODate).toStdString() << " " << c.changed.toString(Qt::ISODate).toStdString();
}

TEST(TempDirs, UniqueDirectoryIsPrivateAndRemovable)
{
    qtest::TempDir base;
    // A base with and without its closing slash has to give the same kind of path, with no double
    // slash.
    for (const std::string &b : {base.path(), base.path() + "/"}) {
        QString path;
        ASSERT_TRUE(createUniqueTempDir(b.c_str(), "pictol", path));
        const std::string p = path.toStdString();
        EXPECT_EQ(p.rfind(base.path() + "/pictol", 0), 0u) << p;
        EXPECT_EQ(p.find("//"), std::string::npos) << p;
        EXPECT_EQ(p.back(), '/');
        // The base, a slash, the 6 letters of "pictol", 6 more characters and the closing slash.
        EXPECT_EQ(p.size(), base.path().size() + 1 + 6 + 6 + 1);
        EXPECT_EQ(shelltest::modeOf(p.substr(0, p.size() - 1)), 0700u);
        ASSERT_TRUE(qtest::writeFile(p + "undo1", "x"));
        ASSERT_TRUE(qtest::writeFile(p + ".hidden", "x"));
        // Takes hidden files along, unlike removeDirectoryFiles further down.
        removeTempDir(path);
        EXPECT_FALSE(exists(p));
    }
    QString none;
    EXPECT_FALSE(createUniqueTempDir("/nonexistent/folder", "pictol", none));
    // removeDirectoryFiles keeps a directory with a hidden file.
    const std::string d = base.file("pictolkeep");
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    ASSERT_TRUE(qtest::writeFile(d + "/a", "x"));
    ASSERT_TRUE(qtest::writeFile(d + "/.b", "x"));
    // False because .b keeps the directory from being removed, although the visible file is
    // already gone.
    EXPECT_FALSE(removeDirectoryFiles(QString::fromStdString(d)));
    EXPECT_FALSE(exists(d + "/a"));
    EXPECT_TRUE(exists(d + "/.b"));
}

// 400 days is more than a year, so the date lies in an earlier year on whatever day the test runs.
// To be called after the last entry is made, since a new entry renews the directory's time.
void makeTempOld(const std::string &path)
{
    timeval tv[2];
    tv[0].tv_sec = tv[1].tv_sec = time(nullptr) - 400 * 24 * 3600;
    tv[0].tv_usec = tv[1].tv_usec = 0;
    ASSERT_EQ(lutimes(path.c_str(), tv), 0) << path;
}

// Sets up one entry for each reason to remove or keep, runs the clean-up once and then checks them
// one by one. The clean-up takes no argument and finds the folder through TMPDIR.
TEST(TempDirs, StaleCleanUpRemovesOnlyFinishedRunsOfTheUser)
{
    shelltest::TmpDirScope tmp;
    const std::string t = tmp.path();
    // Uses EXPECT because googletest's ASSERT cannot stand in a function that returns a value. The
    // file goes in before the dating, which it would otherwise undo.
    auto dir = [&](const std::string &name, bool old) {
        const std::string p = t + "/" + name;
        EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
        EXPECT_TRUE(qtest::writeFile(p + "/undo0", "u"));
        if (old) makeTempOld(p);
        return p;
    };
    const std::string stale = dir("pictolStale1", true);
    const std::string fresh = dir("pictolFresh1", false);
    QString heldPath;
    // This process holds the directory's mark, so the old date set below must not be enough to
    // remove it.
    ASSERT_TRUE(createUniqueTempDir(t.c_str(), "pictol", heldPath));
    std::string held = heldPath.toStdString();
    held.pop_back();
    makeTempOld(held);
    const std::string other = dir("pictolOther1", true);
    const bool root = geteuid() == 0;
    // Giving a folder away takes root. For other users it remains their own, and its fate is not
    // checked.
    if (root) {
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        makeTempOld(other);
    }
    // The name lacks the prefix, but the link to it has it: the clean-up must neither remove the
    // link nor follow it to the files behind.
    const std::string target = dir("outside", true);
    ASSERT_EQ(symlink(target.c_str(), (t + "/pictolLink").c_str()), 0);
    ASSERT_TRUE(qtest::writeFile(t + "/pictolfoo", "plain"));
    makeTempOld(t + "/pictolfoo");
    const std::string hidden = dir("pictolHidden", false);
    ASSERT_TRUE(qtest::writeFile(hidden + "/.keep", "h"));
    // Dated again after .keep was added. The hidden file is to stop the removal, not a recent
    // date.
    makeTempOld(hidden);
    const std::string sub = dir("pictolSub", false);
    ASSERT_EQ(mkdir((sub + "/inner").c_str(), 0700), 0);
    makeTempOld(sub);
    // A finished run: its mark is there but no longer held.
    const std::string finished = dir("pictolDone01", false);
    ASSERT_TRUE(qtest::writeFile(finished + "/.lock", ""));
    makeTempOld(finished);
    // A run killed today: its mark is no longer held either.
    const std::string killed = dir("pictolKill01", false);
    // Not dated back: a mark that nobody holds is enough, while the equally new folder without a
    // mark is kept.
    ASSERT_TRUE(qtest::writeFile(killed + "/.lock", ""));

    testing::internal::CaptureStdout();
    removeStaleTempDirectories();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(exists(stale));
    EXPECT_FALSE(exists(finished));
    EXPECT_FALSE(exists(killed));
    EXPECT_NE(printed.find(stale + " deleted...\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(finished + " deleted...\n"), std::string::npos) << printed;
    EXPECT_TRUE(exists(fresh + "/undo0"));
    EXPECT_TRUE(exists(held + "/.lock"));
    if (root) {
        EXPECT_TRUE(exists(other + "/undo0"));
    }
    // exists looks at the link itself, so this holds for the link and the next line for what it
    // points to.
    EXPECT_TRUE(exists(t + "/pictolLink"));
    EXPECT_TRUE(exists(target + "/undo0"));
    EXPECT_TRUE(exists(t + "/pictolfoo"));
    EXPECT_TRUE(exists(hidden + "/.keep"));
    // An old folder loses its visible files even when something hidden keeps the folder itself;
    // then nothing is printed for it.
    EXPECT_FALSE(exists(hidden + "/undo0"));
    EXPECT_TRUE(exists(sub + "/inner"));
    EXPECT_EQ(printed.find("pictolHidden"), std::string::npos);
    // Ends the hold the way a finished run does.
    removeTempDir(heldPath);
}

}  // namespace
