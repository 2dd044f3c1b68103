// The pictolsh driver: one test per command.
#include "shell_test_support.h"

#include "qbase/process.h"
#include "qbase/tempdir.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <sstream>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

using shelltest::exists;
using shelltest::text;

// The path goes through the run tree, so the tests start the installed program and see only its
// output, its exit status and the files it leaves.
std::string pictolsh() { return qtest::runDir() + "/bin/pictolsh"; }

// getline drops the line feed and gives no extra entry after the last one, so the size of the
// result is the number of lines printed.
std::vector<std::string> splitLines(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(Pictolsh, SettingsPrintsEveryKeyAndWrites)
{
    qtest::TempDir home;
    const std::string velmor = home.file(".velmor");
    ASSERT_TRUE(qtest::writeFile(velmor, "#FONT_NORMAL_PT=45\n#XFT_STATUS=1 0 1\n#PRINT_XFT_STATUS=1 0\n"
                                         "#INTERFACE_ZOOM=5000\n#PRINT_WIDTH=190.5\n#DEF_SIZE_MAIN=1024 768\n"
                                         "#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000\n#RULER_ON=7\n"
                                         "#FONT_XFT=DejaVu Serif\nquillo's own line\n"));
    // The child process inherits HOME from here and so reads .velmor in the temporary folder.
    setenv("HOME", home.path().c_str(), 1);
    std::string out;
    ASSERT_EQ(qtest::run({pictolsh(), "settings"}, &out), 0);
    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 55u);
    EXPECT_EQ(lines[0], "PATH_IMAGES ../data/img");
    EXPECT_EQ(lines[54], "PAINT_INTEGER_VIEW 1");
    // The values shown are those in use, not those in the file: 45 tenths of a point end at the
    // minimum of 5, zoom 5000 is capped at 1000, ruler 7 becomes 1, and the first number of
    // XFT_STATUS is dropped. Keys missing from the file show their defaults.
    for (const char *expected : {"FONT_NORMAL_PT 5", "XFT_STATUS 0 1", "PRINT_XFT_STATUS 1 0", "INTERFACE_ZOOM 1000",
                                 "PRINT_WIDTH 190.50", "DEF_SIZE_MAIN 1024 768", "RULER_ON 1", "FONT_XFT DejaVu Serif",
                                 "PRINTER_XDPI 720", "MESSAGES_FILE eng.txt"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    // 1000 by 1000: the measured screen, not 1 dpi.
    EXPECT_EQ(lines[8].rfind("SCREEN_X_DPI ", 0), 0u);
    // The prefix "SCREEN_X_DPI " is 13 characters long. Values are in thousandths, so the bound of
    // 10000 stands for 10 dpi, far above the 1000 in the file.
    EXPECT_GT(std::stoi(lines[8].substr(13)), 10000);

    ASSERT_EQ(qtest::run({pictolsh(), "settings", "--write", "ita"}, &out), 0);
    const std::string written = text(velmor);
    EXPECT_NE(written.find("#PRINT_WIDTH=190.50\n"), std::string::npos);
    // The stored text goes back to the file, not the measured resolution that the listing shows.
    EXPECT_NE(written.find("#SCREEN_X_DPI=1000\n#SCREEN_Y_DPI=1000\n"), std::string::npos);
    EXPECT_NE(written.find("quillo's own line\n"), std::string::npos);
    // An existing file gains no keys: it had no MESSAGES_FILE line, so "ita" leaves no trace in
    // it.
    EXPECT_EQ(written.find("MESSAGES_FILE"), std::string::npos);
    EXPECT_EQ(shelltest::modeOf(velmor), 0600u);
    EXPECT_EQ(qtest::run({pictolsh(), "settings", "--bogus"}), 2);
}

TEST(Pictolsh, MessagePrintsCatalogueTexts)
{
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("pictol.ita.msg"), "#12\nApri\n#13\nSalva\n"));
    std::string out;
    // Texts follow the order of the arguments, not of the catalogue. 1000 and 5 have no entry and
    // print an empty line each, so four numbers give four lines.
    ASSERT_EQ(qtest::run({pictolsh(), "message", "--lang", "ita", "--dir", dir.path(), "13", "12", "1000", "5"}, &out), 0);
    EXPECT_EQ(out, "Salva\nApri\n\n\n");
    EXPECT_EQ(qtest::run({pictolsh(), "message", "--lang", "fra", "--dir", dir.path(), "1"}, &out), 1);
    // By default the catalogue folder of the run tree, from the program's folder.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The default catalogue folder is relative, so the child has to start in bin. The old folder
    // is restored before rc is checked, or a failed run would leave later tests in the wrong
    // place.
    ASSERT_EQ(chdir((qtest::runDir() + "/bin").c_str()), 0);
    const int rc = qtest::run({pictolsh(), "message", "--lang", "eng", "10", "3"}, &out);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(out, "New\nOK\n");
}

// Sixty days is longer than two months can differ by day number alone, so the date falls in an
// earlier month or year and counts as stale.
void makeOld(const std::string &path)
{
    timeval tv[2] = {{time(nullptr) - 60 * 24 * 3600, 0}, {time(nullptr) - 60 * 24 * 3600, 0}};
    ASSERT_EQ(lutimes(path.c_str(), tv), 0);
}

TEST(Pictolsh, HeldDirectorySurvivesTheCleanUpUntilTerminated)
{
    shelltest::TmpDirScope tmp;
    const std::string outFile = tmp.file("held.out");
    qbase::Redirect io;
    io.stdoutPath = outFile;
    const pid_t pid = qbase::spawnProgram({pictolsh(), "hold-temp-dir"}, io);
    ASSERT_GT(pid, 0);
    std::string held;
    // The program keeps running, so its output is polled: 800 waits of 25 ms give it up to 20
    // seconds.
    for (int i = 0; i < 800 && held.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        held = text(outFile);
    }
    ASSERT_FALSE(held.empty());
    held.pop_back();  // line feed
    ASSERT_EQ(held.back(), '/');
    held.pop_back();
    EXPECT_EQ(held.rfind(tmp.path() + "/pictol", 0), 0u) << held;
    EXPECT_EQ(shelltest::modeOf(held), 0700u);
    ASSERT_TRUE(qtest::writeFile(held + "/undo1", "u"));
    // Dated after undo1 is written, because a new entry renews the directory's time. The held
    // folder now looks as old as the stale one, and just the hold tells them apart.
    makeOld(held);
    const std::string stale = tmp.file("pictolOld123");
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    ASSERT_TRUE(qtest::writeFile(stale + "/undo1", "u"));
    makeOld(stale);

    std::string out;
    ASSERT_EQ(qtest::run({pictolsh(), "clean-stale"}, &out), 0);
    EXPECT_EQ(out, stale + " deleted...\n");
    EXPECT_TRUE(exists(held + "/undo1"));
    EXPECT_FALSE(exists(stale));

    // The folder still contains undo1, so it can only vanish if the program handles the signal and
    // clears up before it ends.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(qbase::waitProgram(pid).ok());
    EXPECT_FALSE(exists(held));
}

TEST(Pictolsh, ClipboardStore)
{
    shelltest::TmpDirScope tmp;
    // The user name becomes the end of the store's folder name, pictolClipboard_anna.
    setenv("USER", "anna", 1);
    const std::string png = tmp.file("in.png");
    {
        QImage img(6, 5, QImage::Format_ARGB32);
        img.fill(qRgba(10, 20, 30, 255));
        img.setPixel(1, 1, qRgba(0, 0, 0, 0));
        ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    }
    const std::string dir = tmp.file("pictolClipboard_anna");
    EXPECT_EQ(qtest::run({pictolsh(), "clipboard-store", png}), 0);
    EXPECT_TRUE(exists(dir + "/image"));
    EXPECT_TRUE(exists(dir + "/mask"));
    // Status 2 stands for bad input or usage, status 1 below for a store folder that cannot be
    // used.
    EXPECT_EQ(qtest::run({pictolsh(), "clipboard-store", tmp.file("missing.png")}), 2);

    // A link planted at the name: unusable, nothing written through it.
    qbase::removeTree(dir);
    const std::string target = tmp.file("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // symlink fails on a name already taken, hence the removal of the first store. The target is a
    // private folder of the same user, so being a link is the one thing that can rule it out.
    ASSERT_EQ(symlink(target.c_str(), dir.c_str()), 0);
    EXPECT_EQ(qtest::run({pictolsh(), "clipboard-store", png}), 1);
    EXPECT_TRUE(qtest::listFiles(target).empty());
    EXPECT_EQ(qtest::run({pictolsh(), "nothing"}), 2);
}

}  // namespace
