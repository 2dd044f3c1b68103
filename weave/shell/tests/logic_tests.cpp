// The shell's logic without X: setup keys, message file, text codes, command
// line, configuration pieces and text helpers.
#include <gtest/gtest.h>

#include <cerrno>

#include "qtest.h"
#include "shell/cmdline.h"
#include "shell/config.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"
#include "shell/slots.h"
#include "shell/texthelpers.h"
#include "fabric/file_dialog.h"
#include "qbase/tempdir.h"

#include <cstdlib>
#include <functional>
#if __has_include("qload.h")
#include "qload.h"
#endif
#if __has_include("qprint.h")
#include "qprint.h"
#endif
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The callback returns nothing, so callers store results in variables captured by reference.
// GoogleTest allows one stdout capture at a time, so fn must not start another.
std::string captureStdout(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(SetupKeys, TableHasEveryKeyInFileOrder) {
    EXPECT_EQ(SK_COUNT, 350);
    EXPECT_STREQ(kSetupKeys[0].key, "OWNER=");
    EXPECT_STREQ(kSetupKeys[SK_COUNT - 1].key, "AUTOSAVE_MINUTES=");
    // Two rows carry the same key text and differ only in their index and first default (1 and 0),
    // so a search by text alone cannot tell them apart.
    EXPECT_STREQ(kSetupKeys[SK_WEFT_DENSITY_HTML_2].key, "WEFT_DENSITY_HTML=");
    EXPECT_EQ(kSetupKeys[SK_WEFT_DENSITY_HTML].i[0], 1);
    EXPECT_EQ(kSetupKeys[SK_WEFT_DENSITY_HTML_2].i[0], 0);
    EXPECT_EQ(findSetupKey("FONT_XFT="), SK_FONT_XFT);
    // An unknown key yields SK_COUNT, one past the last row. Callers must compare with it before
    // using the result as an index into kSetupKeys.
    EXPECT_EQ(findSetupKey("NO_SUCH_KEY="), SK_COUNT);
    // The block of the HTML option functions: 92 keys from COLOR_LETTERS= to WEAVING_PRICE_UNIT=.
    EXPECT_EQ(SK_WEAVING_PRICE_UNIT - SK_COLOR_LETTERS + 1, 92);
    // The block is addressed by enum position, so a key inserted between these two, or inside the
    // block, shifts the range and must be reflected here.
    EXPECT_EQ(SK_COLOR_LETTERS, SK_INVERT_PERCENTAGE + 1);
}

TEST(SetupKeys, BuiltInValues) {
    // The first argument becomes the front of the default paths and needs its trailing slash. The
    // second comes back as SK_MULTI_PROCESSOR_SUPPORT, 7 here.
    setSetupDefaults("/home/u/velmor/data/", 7);
    EXPECT_EQ(setupInt(SK_DEFAULT_FABRIC_VIEW), 9);
    EXPECT_EQ(setupInt(SK_PROGRAM_MODE), -1);
    EXPECT_EQ(setupInt(SK_BACKGROUND_COLOR, 0), 191);
    EXPECT_EQ(setupInt(SK_XFT_STATUS, 0), 1);
    EXPECT_EQ(setupInt(SK_MESH_THICK, 0), 8);
    EXPECT_DOUBLE_EQ(setupReal(SK_PRINT_WIDTH), 203.0);
    EXPECT_DOUBLE_EQ(setupReal(SK_SIMULATION_HTML_SIZE, 1), 150.0);
    EXPECT_EQ(setupInt(SK_MULTI_PROCESSOR_SUPPORT), 7);
    EXPECT_EQ(setupInt(SK_MIXED_UNITS), -1);  // until the file was read
    // Null means no value was given, while "" is a real value, as for the FTP password below. That
    // is why the checks switch between EXPECT_EQ with nullptr and EXPECT_STREQ.
    EXPECT_EQ(setupStr(SK_OWNER), nullptr);
    EXPECT_EQ(setupStr(SK_MESSAGES_FILE), nullptr);
    EXPECT_STREQ(setupStr(SK_FONT_XFT), "Sans");
    EXPECT_STREQ(setupStr(SK_FTP_PASSWORD), "");
    EXPECT_EQ(setupStr(SK_GZIP_COMMAND), nullptr);  // after the read
    EXPECT_STREQ(setupPath(SK_PATH_COLORS), "/home/u/velmor/data/colors/PANTONE for fashion and home-paper.col");
    EXPECT_STREQ(setupPath(SK_PRINT_OTHER_DST), "/");
    setSetupStr(SK_CURRENCY_UNIT, "");  // the file gave an empty value: it stays
    setSetupInt(SK_MIXED_UNITS, -5);
    // Completion fills strings that are still null, such as the gzip command, but leaves an empty
    // one alone. The units value of -5 set above is replaced by 23075.
    completeSetupAfterRead();
    EXPECT_STREQ(setupStr(SK_CURRENCY_UNIT), "");
    EXPECT_EQ(setupInt(SK_MIXED_UNITS), 23075);
    EXPECT_STREQ(setupStr(SK_GZIP_COMMAND), "/usr/bin/gzip");
    // The %s is still a placeholder at this point, and the doubled backslash means the stored
    // command holds a backslash followed by the letter r, not a carriage return.
    EXPECT_STREQ(setupStr(SK_DOS_EMULATOR_COMMAND), "/usr/bin/dosemu -E\"d:|DaVoDozE %s\" -input 'aexitemu\\r'");
    EXPECT_STREQ(setupStr(SK_FLOPPY_EMULATOR_DEVICE),
                 "`udevadm info --query=all -n /dev/disk/by-id/*usb* | grep -o \"/dev/sd.\"`");
}

// Each test gets a fresh folder, but the texts are read back through the free function message(),
// so they live outside the fixture and outlast a single read.
class MessageFile : public testing::Test {
protected:
    qtest::TempDir dir;
    // Writes the content as weave.t.txt and loads it by the short name "t.txt"; the loader adds
    // the "weave." prefix. What it prints is swallowed unless out is given.
    bool read(const std::string &content, std::string *out = nullptr) {
        qtest::writeFile(dir.file("weave.t.txt"), content);
        bool ok = false;
        std::string o = captureStdout([&] { ok = readMessageFile(dir.path().c_str(), "t.txt"); });
        if (out) *out = o;
        return ok;
    }
};

TEST_F(MessageFile, EntriesLinesAndTheClosingHash) {
    std::string out;
    // An entry is stored when a later "#" line closes it: #1 closes 0, #2 closes 1 and #4 closes
    // 2. Nothing closes 4, and text before the first number line is dropped.
    ASSERT_TRUE(read("ignored\n#0\nzero\n#1\n#not a number but text\n#2\ntwo\nlines\n#4\nlast\n", &out));
    EXPECT_STREQ(message(0), "zero");
    EXPECT_STREQ(message(1), "#not a number but text");  // the first line after the number line
    EXPECT_STREQ(message(2), "two\nlines");
    EXPECT_STREQ(message(4), "");  // no closing "#" line: the last entry is lost
    EXPECT_NE(out.find("missing message 3\n"), std::string::npos);
    // Numbers without a text give an empty string rather than null, so callers can print the
    // result directly.
    EXPECT_STREQ(message(1299), "");
    EXPECT_STREQ(message(1300), "");
}

TEST_F(MessageFile, DualEntriesAndBadNumbers) {
    std::string out;
    // A bare "#" followed by more text keeps the current number, so "third" also goes to entry 5.
    // The latest text wins, and the report quotes the one it displaced.
    ASSERT_TRUE(read("#5\nfirst\n#5\nsecond\n#\nthird\n#\n", &out));
    EXPECT_STREQ(message(5), "third");
    EXPECT_NE(out.find("dual text entry 5\nfirst\n"), std::string::npos);
    // Here the bare "#" comes before any number, so the current index is still -1 and the whole
    // read fails.
    EXPECT_FALSE(read("#\nno number\n#1\nx\n#\n", &out));
    EXPECT_NE(out.find("Text index -1 out of range!"), std::string::npos);
    // Numbers reach 1999 (the program's texts, then those of the resource
    // file and the later ones); 2000 is out of range.
    ASSERT_TRUE(read("#0\na\n#1359\nlate\n#\n", &out));
    EXPECT_STREQ(message(1359), "late");
    EXPECT_FALSE(read("#0\na\n#2000\nb\n#\n", &out));
    EXPECT_STREQ(message(0), "a");  // what was read stays
    EXPECT_FALSE(readMessageFile(dir.path().c_str(), ""));
    EXPECT_FALSE(readMessageFile(dir.path().c_str(), "missing.txt"));
    EXPECT_STREQ(message(0), "a");  // untouched by a missing file
}

TEST_F(MessageFile, LongLinesStayWhole) {
    // With a fixed-size line buffer, a piece beginning at index 600 would look like a new number
    // line and cut the entry in two.
    std::string longLine(3000, 'x');
    longLine[600] = '#';  // would start an entry if lines were read in pieces
    ASSERT_TRUE(read("#0\n" + longLine + "\n#\n"));
    EXPECT_EQ(std::string(message(0)), longLine);
}

TEST_F(MessageFile, TextCodes) {
    // In these codes the last three digits pick the entry and the thousands pick the ending: 4012
    // is entry 12 plus " XY", 9012 is entry 12 plus " (mm)", and 1512 is entry 512 with nothing
    // added. The flag appends "...".
    ASSERT_TRUE(read("#12\nweave\n#512\nfive twelve\n#\n"));
    EXPECT_EQ(textOfCode(4012, false), "weave XY");
    EXPECT_EQ(textOfCode(1512, false), "five twelve");
    EXPECT_EQ(textOfCode(12, true), "weave...");
    EXPECT_EQ(textOfCode(9012, false), "weave (mm)");
    EXPECT_EQ(textOfCode(10012, false), "weave");
}

TEST(TheEnglishMessageFile, HasNoGapsAndEveryNumberTheCodeUses) {
    std::string out;
    bool ok = false;
    std::string common = qtest::sourceDir() + "/common";
    out = captureStdout([&] { ok = readMessageFile(common.c_str(), "eng.txt"); });
    ASSERT_TRUE(ok);
    // The loader reports problems only by printing them and can still return true, so the output
    // has to be checked as well as the result.
    EXPECT_EQ(out, "");  // no missing, dual or bad entries
    for (int n : {0, 4, 7, 8, 41, 54, 55, 131, 132, 134, 135, 195, 461, 549, 655, 656, 657, 699})
        EXPECT_STRNE(message(n), "") << n;
}

TEST(CommandLine, TheStartupFileTable) {
    qtest::TempDir dir, elsewhere;  // elsewhere: an empty folder, not "/" (which may hold anything)
    std::string f = dir.file("fabric.qlf");
    qtest::writeFile(f, std::string("x"));
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::string file;
        bool noSplash, server;
    } cases[] = {
        {{"quillo", f, "-nosplash"}, "/", f, true, false},
        {{"quillo", "-nosplash", f}, "/", "", true, false},      // the file is not second from last
        {{"quillo", f}, "/", "", false, false},                  // a lone argument is ignored
        {{"quillo", "-nosplash"}, "/", "", false, false},        // and so is a lone option
        {{"quillo", "fabric.qlf", "-nosplash"}, dir.path(), f, true, false},  // relative: made absolute
        {{"quillo", "fabric.qlf", "-nosplash"}, elsewhere.path(), "", true, false},  // relative to elsewhere: not there
        {{"quillo", f, "-server"}, "/", f, false, true},
        {{"quillo", "-server", "-nosplash"}, "/", "", true, true},
        {{"quillo", dir.path(), "-nosplash"}, "/", "", true, false},          // a folder is no start-up file
    };
    for (const auto &c : cases) {
        // argv only borrows pointers into c.args, so those strings must stay unchanged until the
        // parser has returned.
        std::vector<const char *> argv;
        for (const auto &a : c.args) argv.push_back(a.c_str());
        if (c.cwd != "/") {
            ASSERT_EQ(chdir(c.cwd.c_str()), 0);
        }
        StartupArgs a = parseStartupArgs(static_cast<int>(argv.size()), argv.data(), c.cwd);
        // Going back to "/" after each row keeps one row's folder from influencing the next, and
        // the process does not stay inside a temporary folder that is about to be removed.
        ASSERT_EQ(chdir("/"), 0);
        EXPECT_EQ(a.startFile, c.file) << c.args[1];
        EXPECT_EQ(a.noSplash, c.noSplash) << c.args[1];
        EXPECT_EQ(a.server, c.server) << c.args[1];
    }
    // A name in the start-up position that cannot be opened is reported
    // with the reason; options and option values are not names.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    qtest::writeFile(dir.file("locked.qlf"), std::string("x"));
    // Mode 0 makes opening fail with EACCES for an ordinary user. Root ignores file modes, so the
    // matching row below expects no refusal when the tests run as root.
    ASSERT_EQ(chmod(dir.file("locked.qlf").c_str(), 0), 0);
    const bool root = geteuid() == 0;  // reads every file
    // An empty file with message 0 and error 0 means nothing was refused. A missing file and a
    // path running through a plain file share message 144, so only the error number separates
    // ENOENT from ENOTDIR.
    struct Refused {
        std::vector<std::string> args;
        std::string file;
        int message;
        int error;  // the system's error number that says why
    } refused[] = {
        {{"quillo", dir.file("gone.qlf"), "-nosplash"}, dir.file("gone.qlf"), 144, ENOENT},
        {{"quillo", "gone.qlf", "-server"}, dir.file("gone.qlf"), 144, ENOENT},
        {{"quillo", dir.file("folder"), "-nosplash"}, dir.file("folder"), 147, EISDIR},
        {{"quillo", dir.file("locked.qlf"), "-nosplash"}, root ? "" : dir.file("locked.qlf"), root ? 0 : 159,
         root ? 0 : EACCES},
        {{"quillo", dir.file("locked.qlf") + "/x", "-nosplash"}, dir.file("locked.qlf") + "/x", 144, ENOTDIR},
        {{"quillo", "-display", ":9", "-nosplash"}, "", 0, 0},
        {{"quillo", "-nosplash", dir.file("gone.qlf")}, "", 0, 0},
        {{"quillo", "-server", "-nosplash"}, "", 0, 0},
        {{"quillo", f, "-nosplash"}, "", 0, 0},
    };
    for (const auto &c : refused) {
        std::vector<const char *> argv;
        for (const auto &a : c.args) argv.push_back(a.c_str());
        // The process now stands in "/", yet "gone.qlf" must come back below dir. Relative names
        // are therefore completed from the folder passed in, not from the process's own.
        StartupArgs a = parseStartupArgs(static_cast<int>(argv.size()), argv.data(), dir.path());
        EXPECT_EQ(a.refusedFile, c.file) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(a.refusedMessage, c.message) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(a.refusedErrno, c.error) << c.args[1] << " " << c.args[2];
    }
    // Two characters before the ending are too few and three are enough. The ending matches in
    // upper, lower or mixed case, but must be the very end of the name.
    EXPECT_FALSE(isCompressedStartName("ab.gz"));
    EXPECT_TRUE(isCompressedStartName("abc.gz"));
    EXPECT_TRUE(isCompressedStartName("ABC.GZ"));
    EXPECT_TRUE(isCompressedStartName("abc.Gz"));
    EXPECT_FALSE(isCompressedStartName("abc.gzip"));
}

TEST(Configuration, WorkerCountAndProgramPath) {
    // The count is forced into 1 to 32, so zero and negative values still leave one worker.
    EXPECT_EQ(clampWorkerCount(64), 32);
    EXPECT_EQ(clampWorkerCount(0), 1);
    EXPECT_EQ(clampWorkerCount(-1), 1);
    EXPECT_EQ(clampWorkerCount(8), 8);
    qtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0700), 0);
    qtest::writeFile(dir.file("bin/quillo"), std::string("x"));
    // A relative target counts from the folder of the link, not from the current directory. The
    // chain link2, link, bin/quillo therefore checks both absolute and relative steps.
    ASSERT_EQ(symlink("bin/quillo", dir.file("link").c_str()), 0);     // relative target
    ASSERT_EQ(symlink(dir.file("link").c_str(), dir.file("link2").c_str()), 0);
    EXPECT_EQ(resolveProgramPath(dir.file("link2").c_str()), dir.path() + "/bin/quillo");
    // A bare name with no slash is returned unchanged.
    EXPECT_EQ(resolveProgramPath("quillo"), "quillo");
}

TEST(Configuration, FontTestCharacters) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("weave.t.txt"), std::string("#55\n269 273\n#\n"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(readMessageFile(dir.path().c_str(), "t.txt"));
    testing::internal::GetCapturedStdout();
    parseFontTestCharacters();
    // The two numbers from message 55 come first, followed by eight fixed ones. The remaining
    // slots up to 29 must be zero.
    const int want[10] = {269, 273, 42, 43, 45, 46, 44, 37, 47, 36};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fontTestCharacters[i], want[i]);
    for (int i = 10; i < 30; ++i) EXPECT_EQ(fontTestCharacters[i], 0);
}

TEST(Configuration, DataPathsBecomeFilePaths) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("weave.t.txt"), std::string("#195\nnoname\n#\n"));
    testing::internal::CaptureStdout();
    // Message 195 supplies the placeholder file name, so the texts have to be loaded before the
    // paths are completed.
    ASSERT_TRUE(readMessageFile(dir.path().c_str(), "t.txt"));
    testing::internal::GetCapturedStdout();
    dataRoot = dir.path() + "/";
    setSetupDefaults(dataRoot.c_str(), 1);
    setDefaultDataPaths();
    // These folders must exist before completeDataPaths, which looks at the disk to decide whether
    // a path is a folder, an existing file or a missing one.
    ASSERT_EQ(mkdir(dir.file("fabrics").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("loom").c_str(), 0700), 0);
    completeDataPaths();
    EXPECT_EQ(std::string(setupPath(SK_PATH_FABRIC)), dir.file("fabrics/noname"));  // a folder: name appended
    EXPECT_EQ(std::string(setupPath(SK_PATH_LOOM)), dir.file("loom/noname"));
    EXPECT_EQ(std::string(setupPath(SK_PATH_COLORS)), dir.file("colors/noname"));  // missing file: its folder
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), dir.file("weaves/noname"));  // always appended
    EXPECT_EQ(std::string(setupPath(SK_PATH_HTML)), dir.file("html/x"));
    EXPECT_EQ(cardDirectory, dir.file("cards"));
    // An existing fabric file stays; a missing one gives its folder and the name.
    qtest::writeFile(dir.file("my.qlf"), std::string("x"));
    setSetupPath(SK_PATH_FABRIC, dir.file("my.qlf").c_str());
    completeDataPaths();
    EXPECT_EQ(std::string(setupPath(SK_PATH_FABRIC)), dir.file("my.qlf"));
    setSetupPath(SK_PATH_FABRIC, dir.file("gone.qlf").c_str());
    completeDataPaths();
    EXPECT_EQ(std::string(setupPath(SK_PATH_FABRIC)), dir.file("noname"));
}

TEST(TextHelpers, HtmlAndLinksOfAnyLength) {
    EXPECT_STREQ(escapeHtml("a<b>&\"c"), "a&lt;b&gt;&amp;&quot;c");
    std::string longText(5000, '<');
    // Each "<" grows to the four characters of "&lt;", so 5000 characters become 20000.
    EXPECT_EQ(strlen(escapeHtml(longText.c_str())), 5000u * 4);
    // Slashes stay, while the space and the byte 0xe9 become %20 and %e9. With the last argument 0
    // the path comes back untouched, even though the one before it is 1.
    EXPECT_STREQ(encodeFileLink("/a b/\xe9.png", 1, 1), "file:///a%20b/%e9.png");
    EXPECT_STREQ(encodeFileLink("/a b", 1, 0), "/a b");
    std::string longPath(3000, 'x');
    EXPECT_EQ(strlen(encodeFileLink(longPath.c_str(), 0, 1)), 3000u);
}

TEST(TextHelpers, NameCounterThousandsAndLcm) {
    struct {
        const char *in, *out;
    } names[] = {{"ab19", "ab20"}, {"abz", "aca"}, {"a99", "b00"}, {"99", "100"}, {"zz", "a"}, {"09", "10"}};
    for (auto &n : names) {
        // The name is changed in place and can grow, as "99" becomes "100", so the buffer needs a
        // spare character. In "ab19" the 9 rolls over to 0 and carries into the 1, giving "ab20".
        char buf[16];
        strcpy(buf, n.in);
        incrementNameCounter(buf);
        EXPECT_STREQ(buf, n.out) << n.in;
    }
    EXPECT_STREQ(formatThousands(999, 0, nullptr), "999");
    EXPECT_STREQ(formatThousands(1000, 0, nullptr), "1.000");
    EXPECT_STREQ(formatThousands(1234567, 0, nullptr), "1.234.567");
    // Grouping stops after three separators, so from a thousand billions on the leading group
    // holds more than three digits.
    EXPECT_STREQ(formatThousands(1000000000000LL, 0, nullptr), "1000.000.000.000");
    EXPECT_STREQ(formatThousands(-5, 1, "bytes"), "-5 bytes");
    {
        // Without a unit of the caller's, the interface language's word.
        char *saved = messageTable[549];
        // The table is shared by the whole process, so the old pointer is put back afterwards.
        // EXPECT rather than ASSERT makes sure that line is reached even when the comparison
        // fails.
        messageTable[549] = const_cast<char *>("Octets");
        EXPECT_STREQ(formatThousands(1000, 1, nullptr), "1.000 Octets");
        messageTable[549] = saved;
    }
    // The least common multiple of 4 and 6 is 12, and a lower cap is returned in its place. A zero
    // operand gives 1, and an operand already above the cap gives the cap.
    EXPECT_EQ(lcmCapped(4, 6, 100), 12);
    EXPECT_EQ(lcmCapped(4, 6, 10), 10);
    EXPECT_EQ(lcmCapped(0, 6, 100), 1);
    EXPECT_EQ(lcmCapped(120, 6, 100), 100);
    EXPECT_NEAR(kgToUnit(1, 0), 2.2046, 1e-4);
    EXPECT_STREQ(unitNameYdM(0), "yd");
}

TEST(Windows, TheWindowTable) {
    EXPECT_EQ(kWindowSlots[0], 156);
    EXPECT_EQ(kWindowSlots[14], kSlotStartupWindow);
    // Checking neighbours such as 79 and 80 exposes an entry that was inserted or dropped, since
    // every later value would move by one.
    EXPECT_EQ(kWindowSlots[17], -1);
    EXPECT_EQ(kWindowSlots[41], 596);
    EXPECT_EQ(kWindowSlots[76], 56);
    EXPECT_EQ(kWindowSlots[79], -1);
    EXPECT_EQ(kWindowSlots[80], 1061);
}

TEST(Configuration, TheWholeStartupConfiguration) {
    // The three folders stand for the installation, the user's home and the place the program is
    // started from, so each result below shows which one was used.
    qtest::TempDir tree, home, start;
    ASSERT_EQ(mkdir(tree.file("bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tree.file("common").c_str(), 0700), 0);
    qtest::writeFile(tree.file("bin/quillo"), std::string("x"));
    qtest::writeFile(tree.file("common/weave.eng.txt"), std::string("#55\n-\n#195\nnoname\n#\n"));
    // Both settings files exist, so the test can show which is preferred. Neither sets a value,
    // which leaves the message file name to its default.
    qtest::writeFile(tree.file("common/.velmor"), std::string("#END\n"));
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    ASSERT_EQ(symlink(tree.file("bin/quillo").c_str(), start.file("quillo").c_str()), 0);
    // startupConfiguration changes the current directory of the whole process, so the old one is
    // kept and restored for the tests that follow.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    const char *oldHome = getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::string keepHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_EQ(chdir(start.path().c_str()), 0);
    bool ok = false;
    std::string out = captureStdout([&] { ok = startupConfiguration((start.path() + "/quillo").c_str()); });
    char now[4096];
    // Must be read before the chdir back, because the directory the call left behind is itself one
    // of the results.
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    ASSERT_EQ(chdir(saved), 0);
    setenv("HOME", keepHome.c_str(), 1);
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(std::string(now), tree.file("bin"));  // the link was followed to the installation folder
    EXPECT_EQ(setupFilePath, home.file(".velmor"));  // the home one wins over ../common
    EXPECT_STREQ(setupStr(SK_MESSAGES_FILE), "eng.txt");  // unset: the English file
    EXPECT_EQ(dataRoot, home.path() + "/velmor/data/");
    EXPECT_EQ(std::string(setupPath(SK_PATH_WEAVES)), home.path() + "/velmor/data/weaves/noname");
    EXPECT_STREQ(softwareName, "Quillmark 1.0");
    // The number depends on the machine, so only the limits of the clamp can be checked.
    EXPECT_GE(workerCount, 1);
    EXPECT_LE(workerCount, 32);
    EXPECT_EQ(out.find("No cfg file!"), std::string::npos);
    // The floppy file type starts in the process's private folder, below
    // which every floppy read lands, with the placeholder name "x"; its
    // dialog opens there before any read.
    ASSERT_FALSE(qbase::privateTempDir().empty());
    EXPECT_EQ(dialogPath19, qbase::privateTempDir() + "/x");
    // Types 19 and 119 must give the same path.
    EXPECT_EQ(filePathPreset(19).path, qbase::privateTempDir() + "/x");
    EXPECT_EQ(filePathPreset(119).path, qbase::privateTempDir() + "/x");
#if __has_include("qload.h")
    EXPECT_STREQ(llibGetGzipCommand(), "/usr/bin/gzip");  // handed to the loader library
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(std::string(llibGetTmpDir()).rfind("/tmp", 0), 0u);  // the library keeps its own folder below it
#endif
#if __has_include("qprint.h")
    // The print library gets the name only through this call, so it has to come before the name is
    // read back.
    handSoftwareNameToPrintLibrary();
    EXPECT_STREQ(getSoftwareNamePlib(), "Quillmark 1.0");
#endif
}

TEST(Configuration, NoMessageFileFails) {
    // Neither a common folder nor a settings file in the home folder is created, so both lookups
    // come up empty.
    qtest::TempDir tree, home;
    ASSERT_EQ(mkdir(tree.file("bin").c_str(), 0700), 0);
    qtest::writeFile(tree.file("bin/quillo"), std::string("x"));
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    std::string keepHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    // Starts as true so that the false expected below can only come from the call.
    bool ok = true;
    std::string out = captureStdout([&] { ok = startupConfiguration(tree.file("bin/quillo").c_str()); });
    ASSERT_EQ(chdir(saved), 0);
    setenv("HOME", keepHome.c_str(), 1);
    EXPECT_FALSE(ok);
    // Both lines are expected: a missing settings file is reported but does not stop the start
    // before the message file is looked for.
    EXPECT_NE(out.find("No cfg file!\n"), std::string::npos);
    EXPECT_NE(out.find("No message file!\n"), std::string::npos);
}

TEST(TextHelpers, Encodings) {
    setSetupDefaults("/tmp/", 1);
    // The text grows from four bytes to five, because 0xe9 becomes the pair c3 a9. The function
    // takes the pointer's address so it can replace the heap buffer, and s must be freed through
    // its new value.
    char *s = strdup("caf\xe9");
    ASSERT_NE(isoLatinToUtf8(&s), nullptr);
    EXPECT_STREQ(s, "caf\xc3\xa9");
    free(s);
    char *t = strdup("x");
    testing::internal::CaptureStderr();
    // An unknown encoding gives null and leaves the caller's pointer and text as they were, so the
    // caller still has to free the string.
    EXPECT_EQ(convertEncoding(&t, 1, "NO-SUCH-CODE", "UTF-8"), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(t, "x");  // unchanged
    free(t);
}
