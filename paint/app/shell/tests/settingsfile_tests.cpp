// The settings file writer: new files, rewritten files shared with other
// programs, the main window's values and failed writes.
#include "settings.h"
#include "shell_test_support.h"
#include "windowservices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using shelltest::text;

// Tests here read a file, write the settings back and compare the bytes. writeSettings takes no
// path: it uses the one from the last readSettings, so each test has to read first, even when
// there is no file yet.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::app();
        restoreBuiltInSettings();
        path_ = dir_.file(".velmor");
    }
    // The window given to the settings is a local of its test, so the pointer is cleared before
    // another test can write. This runs even when an assertion ended the test early.
    void TearDown() override { setWindowServices(nullptr); }
    bool readPath() { return readSettings(QString::fromStdString(path_)); }
    qtest::TempDir dir_;
    std::string path_;
};

// A last line without a line feed still counts, and a final line feed adds no empty entry:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST_F(SettingsFile, NewFileHoldsTheFortyFiveKeys)
{
    // The read fails for lack of a file but sets the path that the write then creates.
    EXPECT_FALSE(readPath());
    ASSERT_TRUE(writeSettings("ita"));
    const auto l = lines(text(path_));
    // A new file gets 45 of the 55 keys, in an order of its own: PATH_IMAGES is first in the key
    // table but tenth here.
    ASSERT_EQ(l.size(), 45u);
    const char *expected[] = {"#MESSAGES_FILE=ita.txt", "#PRINTER_XDPI=720", "#PRINTER_YDPI=720",
                              "#PRINTER_TYPE=PostScript", "#PRINT_LEFT_BORDER=3.00",
                              "#PRINT_UPPER_BORDER=3.00", "#PRINT_WIDTH=203.00", "#PRINT_HEIGHT=279.00",
                              "#PRINTER_NAME_PRINTCAP=", "#PATH_IMAGES=../data/img"};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(l[i], expected[i]);
    EXPECT_EQ(l[14], "#XFT_STATUS=1 0 0");
    EXPECT_EQ(l[43], "#DEF_SIZE_MAIN=800 750");
    EXPECT_EQ(l[44], "#DEF_SIZE_IMAGE_BROWSE=800 750");
    for (const char *absent : {"#INTERFACE_ZOOM=", "#PRINT_XFT_STATUS=", "#TIFF_LZW=", "#DEBUG_BROWSE="})
        EXPECT_EQ(text(path_).find(absent), std::string::npos) << absent;
    EXPECT_EQ(shelltest::modeOf(path_), 0600u);
    // The settings in memory stay as they were.
    EXPECT_EQ(getMessagesFile(), "eng.txt");
}

TEST_F(SettingsFile, RewriteKeepsOtherLinesAndReplacesKnownKeys)
{
    // The 997 letters and "#P" fill 999 bytes, so a reader working in such pieces meets the key's
    // text across a border. As it does not start the line, it must stay untouched.
    std::string longLine(997, 'x');
    longLine += "#PATH_IMAGES=/not/a/key/line";  // past a 999-byte piece
    // Mixes keys to be rewritten with foreign lines, an indented key, a carriage return, bytes
    // that are no UTF-8 and an end without a line feed.
    const std::string before =
        "#WEAVE_UNDO_LEVELS=16\n"
        "#PRINT_WIDTH=190.5\n"
        "   #FONT_XFT=Courier\n"
        "\n"
        "mantel: drape window 3\r\n"
        "#XFT_STATUS=1 0 1\n"
        "#PRINT_XFT_STATUS=1 0\n"
        "#INTERFACE_ZOOM=5000\n"
        "\xff\xfe binary \x01 text\n" +
        longLine + "\n" +
        "#MESSAGES_FILE=eng.txt\n"
        "#FONT_XFT=Sans\n"
        "#SCREEN_X_DPI=1000\n"
        "#SCREEN_Y_DPI=1000\n"
        "#END";
    ASSERT_TRUE(qtest::writeFile(path_, before));
    ASSERT_TRUE(readPath());
    ASSERT_TRUE(writeSettings("ita"));
    // Two lines differ from the text before: the width gets its second decimal and the language
    // becomes ita. The zoom of 5000 stays, though 1000 is in use, and the later FONT_XFT line
    // decides the font, so "Sans" goes back.
    const std::string after =
        "#WEAVE_UNDO_LEVELS=16\n"
        "#PRINT_WIDTH=190.50\n"
        "   #FONT_XFT=Courier\n"
        "\n"
        "mantel: drape window 3\r\n"
        "#XFT_STATUS=1 0 1\n"
        "#PRINT_XFT_STATUS=1 0\n"
        "#INTERFACE_ZOOM=5000\n"
        "\xff\xfe binary \x01 text\n" +
        longLine + "\n" +
        "#MESSAGES_FILE=ita.txt\n"
        "#FONT_XFT=Sans\n"
        "#SCREEN_X_DPI=1000\n"
        "#SCREEN_Y_DPI=1000\n"
        "#END";
    EXPECT_EQ(text(path_), after);
    EXPECT_EQ(shelltest::modeOf(path_), 0600u);
    // Writing again changes nothing more.
    ASSERT_TRUE(readPath());
    ASSERT_TRUE(writeSettings("ita"));
    EXPECT_EQ(text(path_), after);
}

// Each answer differs from the value in the test's file below, so a line that was copied from the
// file instead of asked from the window shows up.
class FakeWindow : public WindowServices {
public:
    QString getImagePath() const override { return QStringLiteral("/home/anna/Stoffe"); }
    bool rulerOn() const override { return false; }
    bool penPreview() const override { return false; }
    bool keepOriginalCmap() const override { return true; }
    bool integerView() const override { return false; }
    int windowWidth() const override { return 1280; }
    int windowHeight() const override { return 900; }
};

TEST_F(SettingsFile, MainWindowValuesAreWrittenBack)
{
    ASSERT_TRUE(qtest::writeFile(path_, "#PATH_IMAGES=/old\n#RULER_ON=1\n#PAINT_PEN_PREVIEW=1\n"
                                        "#KEEP_COLORMAP=0\n#PAINT_INTEGER_VIEW=1\n#DEF_SIZE_MAIN=800 750\n"
                                        "#DEF_SIZE_IMAGE_BROWSE=640 480\n"));
    ASSERT_TRUE(readPath());
    FakeWindow window;
    setWindowServices(&window);
    ASSERT_TRUE(writeSettings("eng"));
    // The window has no answer for the browser's size, so 640 480 comes from the settings read
    // before.
    EXPECT_EQ(text(path_), "#PATH_IMAGES=/home/anna/Stoffe\n#RULER_ON=0\n#PAINT_PEN_PREVIEW=0\n"
                           "#KEEP_COLORMAP=1\n#PAINT_INTEGER_VIEW=0\n#DEF_SIZE_MAIN=1280 900\n"
                           "#DEF_SIZE_IMAGE_BROWSE=640 480\n");
}

// Runs `fn` in a child process; returns its exit status.
int inChild(const std::function<int()> &fn)
{
    // The child has a copy of the settings and of the remembered path, so limits, user changes and
    // reads made there do not touch the tests that follow.
    const pid_t pid = fork();
    // _exit skips the exit handlers and the flushing of buffers copied from the parent, whose
    // output would otherwise appear twice.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // 100 marks a child ended by a signal and cannot be mistaken for the 0, 1 or 3 its function
    // returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFile)
{
    std::string old = "#WEAVE_UNDO_LEVELS=16\n#FONT_XFT=Sans\n";
    // 200 lines of at least 32 bytes make over 6000 bytes, far past the limit of 1000 set below.
    for (int i = 0; i < 200; ++i) old += "#OTHER_PROGRAM_KEY_" + std::to_string(i) + "=some value\n";
    ASSERT_TRUE(qtest::writeFile(path_, old));
    ASSERT_TRUE(readPath());

    // A full file system: the write stops at 1000 bytes.
    EXPECT_EQ(inChild([] {
                  // By default this signal ends the process. Ignored, it lets the write fail with
                  // an error, so that writeSettings can report it.
                  signal(SIGXFSZ, SIG_IGN);
                  rlimit lim{1000, 1000};
                  setrlimit(RLIMIT_FSIZE, &lim);
                  return writeSettings("ita") ? 0 : 1;
              }),
              1);
    EXPECT_EQ(text(path_), old);

    // A folder the user cannot write to (as another user when run as root).
    const std::string folder = dir_.file("ro");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string inner = folder + "/.velmor";
    ASSERT_TRUE(qtest::writeFile(inner, old));
    // Root is not held back by mode bits. The folder and file are therefore given to another user
    // id, which the child takes on.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(inner.c_str(), 65534, 65534), 0);
    }
    chmod(folder.c_str(), 0555);
    const QString innerPath = QString::fromStdString(inner);
    EXPECT_EQ(inChild([&innerPath] {
                  // The group goes first, because after setuid the process no longer has the right
                  // to change it. Status 3 separates a failed switch from a failed write.
                  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
                  // Points the child at the inner file; the parent goes on remembering path_.
                  readSettings(innerPath);
                  return writeSettings("ita") ? 0 : 1;
              }),
              1);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(text(inner), old);
    // Only the old file is there, so the failed write left no partial file beside it.
    EXPECT_EQ(qtest::listFiles(folder).size(), 1u);

    // No file remembered: nothing to write.
    restoreBuiltInSettings();
    // Restoring the built-in values also forgets the path.
    EXPECT_FALSE(writeSettings("eng"));
}

}  // namespace
