// Shell commands through the runner, deferred commands, the export wait and
// the small text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fabric/shell_commands.h"
#include "qtest.h"

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Looks up to 100 times, 50 ms apart, so a background command gets about five seconds. The last
// look after the loop decides, so a file that turns up during the final sleep still counts.
bool waitFor(const std::string &path) {
    for (int i = 0; i < 100 && !exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return exists(path);
}

// A command's result is 1 for exit status 0 and 0 otherwise: status 3, death by a signal and the
// shell's 127 all give 0. `exit 0` is a shell builtin, so that case passes only if a shell reads
// the text.
TEST(ShellCommand, ExitStatuses) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("exit3.sh"), "#!/bin/sh\nexit 3\n");
    qtest::writeFile(dir.file("killed.sh"), "#!/bin/sh\nkill -9 $$\n");
    // Without the execute bit the shell would end with 126, and the two cases would no longer test
    // status 3 and the signal.
    chmod(dir.file("exit3.sh").c_str(), 0755);
    chmod(dir.file("killed.sh").c_str(), 0755);
    struct Case {
        std::string command;
        int result;
    } cases[] = {
        {"true", 1},
        {dir.file("exit3.sh"), 0},
        {dir.file("killed.sh"), 0},
        {"/no/such/program-here", 0},  // the shell's status 127
        {"exit 0", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(runShellCommand(c.command.c_str()), c.result) << c.command;
}

// Watched background commands (the help viewers): the texts whose program
// the shell could not find (127) or run (126) are kept until taken; a program
// that starts is not, whatever its status, nor is an unwatched command.
TEST(ShellCommand, WatchedCommandsThatCouldNotStartAreKept) {
    qtest::TempDir dir;
    qtest::writeFile(dir.file("viewer"), "#!/bin/sh\nprintf '%s %s\\n' \"$V\" \"$1\" > \"$0.log\"\n");
    qtest::writeFile(dir.file("exit3"), "#!/bin/sh\nexit 3\n");
    // Gets no execute bit, so that the shell ends with 126. The space in its name is why the
    // command below puts it in quotes.
    qtest::writeFile(dir.file("not executable"), "#!/bin/sh\n");
    chmod(dir.file("viewer").c_str(), 0755);
    chmod(dir.file("exit3").c_str(), 0755);
    // Empties the list first, so that commands kept by an earlier test in this process don't reach
    // the comparison below.
    takeCommandsNotStarted();
    const struct {
        std::string command;
        bool kept;
    } cases[] = {
        {"/no/such/viewer", true},
        {"V=1 no-such-viewer-here --option", true},
        {"'" + dir.file("not executable") + "'", true},
        {"V=1 " + dir.file("viewer"), false},
        {dir.file("exit3"), false},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        EXPECT_GT(startWatchedShellCommand(c.command.c_str(), {"a doc $(x).pdf"}), 0) << c.command;
        if (c.kept) expected.push_back(c.command);
    }
    // A blank or null command gives -1 and must not turn up among the kept texts either.
    EXPECT_EQ(startWatchedShellCommand("  ", {"doc.pdf"}), -1);
    EXPECT_EQ(startWatchedShellCommand(nullptr, {"doc.pdf"}), -1);
    startShellCommand("/no/such/program", {"x"});
    // Whether a command started is known only once its shell has ended, so this reaps until none
    // is left, for five seconds at most, before the list is taken.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reapShellCommands() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> kept = takeCommandsNotStarted();
    // The commands run side by side and may end in any order, so both lists are sorted before they
    // are compared.
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(takeCommandsNotStarted().empty());
    // The log shows that `V=1` reached the viewer's environment and that the argument came through
    // in one piece, with its spaces and `$(x)` unexpanded.
    const auto log = qtest::readFile(dir.file("viewer.log"));
    EXPECT_EQ(std::string(log.begin(), log.end()), "1 a doc $(x).pdf\n");
}

TEST(ShellCommand, DeferredPageIsOneArgumentAndNothingElseRuns) {
    qtest::TempDir dir;
    const std::string browser = dir.file("browser.sh");
    // The script writes the argument count and the first argument to args.tmp and then renames it,
    // so waitFor() can't see a half-written args file.
    qtest::writeFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.tmp\"\n"
                              "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    chmod(browser.c_str(), 0755);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The page name holds `touch x` with a relative path. Run from here, an expansion by the shell
    // would leave x in the temporary folder, where the check below looks. The old directory is
    // restored at the end because it belongs to the whole process.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string page = "a\"$(touch x)\".html";
    auto *deferred = new DeferredCommand{browser, {page}, true};
    runCommandLaterCB(deferred, nullptr);
    ASSERT_TRUE(waitFor(dir.file("args")));
    const auto bytes = qtest::readFile(dir.file("args"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1\n" + page + "\n");
    EXPECT_FALSE(exists(dir.file("x")));
    ASSERT_EQ(chdir(cwd), 0);
}

std::vector<unsigned long> rearms;
// Stands in for the real timer: it notes the interval and never calls back, so the test makes each
// look itself.
void recordTimer(unsigned long ms, void (*)(void *, unsigned long *), void *) { rearms.push_back(ms); }

TEST(ShellCommand, ExportWaitRunsAfterTheFortiethLook) {
    qtest::TempDir dir;
    auto *const previousTimer = armExportTimer;
    armExportTimer = recordTimer;
    rearms.clear();
    exportWaitTries = 0;
    // Entry 0 is the command and entry 1 a file that is never created, so only the number of looks
    // can end this wait.
    exportWaitTable.entries[0] = "touch '" + dir.file("ran") + "'";
    exportWaitTable.entries[1] = dir.file("never.html");
    for (int look = 1; look < 40; ++look) {
        waitForExportFilesCB(&exportWaitTable, nullptr);
        EXPECT_FALSE(exists(dir.file("ran"))) << look;
    }
    EXPECT_EQ(rearms, std::vector<unsigned long>(39, 500));
    // The 39 looks above each asked for another 500 ms; the fortieth runs the command without
    // asking again. The file is checked with no waiting, so the command must have finished when
    // the call returns. The count and the command are then cleared for the next wait.
    waitForExportFilesCB(&exportWaitTable, nullptr);
    EXPECT_TRUE(exists(dir.file("ran")));
    EXPECT_EQ(exportWaitTries, 0);
    EXPECT_TRUE(exportWaitTable.entries[0].empty());
    // A freshly written last file runs the command at the first look.
    qtest::writeFile(dir.file("page.html"), "x");
    exportWaitTable.entries[0] = "touch '" + dir.file("ran2") + "'";
    exportWaitTable.entries[3] = dir.file("page.html");
    waitForExportFilesCB(&exportWaitTable, nullptr);
    EXPECT_TRUE(exists(dir.file("ran2")));
    armExportTimer = previousTimer;
}

// The 3D viewer's page: its link goes to the browser as an argument of its
// own, after the command's own words; a browser that cannot be started is
// named in the error dialog.
TEST(ShellCommand, ExportWaitStartsTheBrowserOrSaysWhyNot) {
    qtest::TempDir dir;
    const std::string browser = dir.file("browser.sh");
    qtest::writeFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                              "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    chmod(browser.c_str(), 0755);
    qtest::writeFile(dir.file("page.html"), "x");
    // Static because the lambda below captures nothing; cleared because it outlives one run of the
    // test.
    static std::vector<std::string> errors;
    errors.clear();
    browserStartFailed = [](const char *command) { errors.push_back(command); };
    const std::string link = "file://" + dir.file("a $(touch x).html");
    exportWaitTries = 0;
    // The quoted path and `-n` are the command's own words. The link is passed separately and must
    // arrive after them as one unexpanded argument.
    exportWaitTable.entries[0] = "'" + browser + "' -n";
    exportWaitTable.entries[1] = dir.file("page.html");
    exportWaitTable.arguments = {link};
    waitForExportFilesCB(&exportWaitTable, nullptr);
    ASSERT_TRUE(waitFor(dir.file("args")));
    EXPECT_EQ(qtest::readText(dir.file("args")), "-n\n" + link + "\n");
    EXPECT_FALSE(exists(dir.file("x")));
    EXPECT_TRUE(errors.empty());
    const std::string missing = dir.file("no-such-browser");
    // A finished wait clears its command, so the table is filled again for the second run.
    exportWaitTable.entries[0] = missing;
    exportWaitTable.entries[1] = dir.file("page.html");
    exportWaitTable.arguments = {link};
    waitForExportFilesCB(&exportWaitTable, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], missing);
    browserStartFailed = nullptr;
}

TEST(TextHelpers, FirstWordAndCompactFloat) {
    const std::string longWord(35, 'w');
    struct Case {
        std::string text, expected;
    } words[] = {{"plain twill weave", "plain"}, {longWord, longWord.substr(0, 30)}, {"short", "short"}, {"", ""}};
    for (const auto &c : words) EXPECT_EQ(firstWordOfName(c.text.c_str()), c.expected);
    struct Float {
        double value;
        int decimals;
        const char *expected;
    } floats[] = {{1.0, 3, "1"}, {-0.125, 3, "-.125"}, {0.25, 3, ".25"}, {-0.5, 2, "-.5"}, {12.5, 1, "12.5"}};
    // Trailing zeros, a bare point and the zero before the point are dropped: 0.25 with three
    // decimals is 0.250 and comes out as ".25". The stream is closed before the comparison because
    // closing flushes the text into the buffer.
    for (const auto &f : floats) {
        char buffer[64] = {};
        FILE *s = fmemopen(buffer, sizeof buffer, "w");
        writeCompactFloat(s, f.decimals, f.value);
        std::fclose(s);
        EXPECT_STREQ(buffer, f.expected) << f.value;
    }
}

}  // namespace
