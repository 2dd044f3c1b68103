// The loom list file, the send and network lists, and the password prompt.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "jacquard/loom_ftp.h"
#include "jacquard/loom_list.h"
#include "qtest.h"
#include "shell/messages.h"

namespace {

// Drives the loom list code through real files: text placed below this header is read into
// records, and records or editor cells are written out and read back for comparison. The fixture
// loads the message texts once, since the written column titles come from messageTable, and gives
// each test a temporary folder of its own. The send and network lists are worked out from records
// in memory. The password tests use no fixture; they fork, so that changes to terminal, session
// and connection stay in the child, whose exit status carries the result back.
const char kHeader[] = "# LOOM NETWORK CONFIGURATION\n";

class LoomList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"); }
    qtest::TempDir dir;
    // Each call writes the same file "looms" anew, so a test can call it repeatedly without old
    // lines remaining. The check is an EXPECT because ASSERT macros cannot be used in a function
    // that returns a value. Inside the fixture's tests this name hides the system's read().
    std::vector<LoomListRecord> read(const std::string &body) {
        const std::string path = dir.file("looms");
        qtest::writeFile(path, std::string(kHeader) + body);
        std::vector<LoomListRecord> r;
        EXPECT_TRUE(readLoomListFile(path, r));
        return r;
    }
};

TEST_F(LoomList, LinesAreTakenByLengthCommentAndNumber) {
    // A well-formed line padded to an exact length (the line end counted).
    auto padded = [](size_t total, const char *number) {
        std::string s = "\"a\" h u p f c x ";
        s += number;
        // With "7" the text has 17 characters, so a total of 150 gives 150 - 1 - 17 = 132 letters
        // of padding, the 1 being the line end. The total must exceed the text's length, or the
        // unsigned subtraction wraps round.
        const size_t pad = total - 1 - s.size();
        // Position 1 is just after the opening quote, so the padding lengthens the name and leaves
        // the number of fields alone.
        s.insert(1, std::string(pad, 'n'));
        return s + "\n";
    };
    struct Case {
        std::string line;
        bool taken;
        int number;
    } cases[] = {
        // The shortest well-formed line has 15 characters without a line end.
        {"a b c d e f g 1", true, 1}, {"a b c d e f g 1\n", true, 1},  {padded(150, "7"), true, 7},
        {padded(151, "7"), false, 0}, {padded(40, "65533"), true, 65533}, {padded(40, "65534"), false, 0},
        {padded(40, "0"), true, 0},   {"# \"a\" h u p f c x 5 comment\n", false, 0},
        {"\"name\" \"h\" \"u\" \"p\" \"f\" \"c\" \"x\"\n", false, 0},     // no number
        {"\"name\" \"h\" \"u\" \"p\" \"f\" \"c\" \"x\" -3\n", false, 0},  // not a digit
        {"\"name only\" host user\n", false, 0},                          // too few fields
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = read(c.line);
        // Stops the test on a wrong count, so that r[0] below is not reached with an empty list.
        ASSERT_EQ(r.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(r[0].number, c.number);
        }
    }
}

TEST_F(LoomList, TheRestOfALongLineIsNoLineOfItsOwn) {
    // Lines longer than 999 characters are read as their first 999; what
    // follows on the same line is passed over, whether the line is a comment
    // or not, and reading goes on with the next line.
    const std::string tail = "\"tail\" host u p f c x 5\n";
    // The first two heads are exactly 999 characters, so the tail begins right where the reading
    // limit falls; a reader that resumed there would take it as a good record with number 5. The
    // third puts the limit inside the head.
    for (const std::string &head : {"#" + std::string(998, 'x'), std::string(999, 'y'), "#" + std::string(1500, 'z')}) {
        SCOPED_TRACE(head.size());
        const auto r = read(head + tail + "\"next\" host u p f c x 6\n");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].name, "next");
        EXPECT_EQ(r[0].number, 6);
    }
    // A header longer than 999 characters is skipped whole.
    const std::string path = dir.file("longheader");
    // Written directly, because read() would put the short kHeader in front and the long line
    // would no longer be first.
    qtest::writeFile(path, "#" + std::string(998, 'h') + tail + "\"loom\" host u p f c x 7\n");
    std::vector<LoomListRecord> r;
    ASSERT_TRUE(readLoomListFile(path, r));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "loom");
}

TEST_F(LoomList, QuotedAndPlainFields) {
    // An empty pair of quotes keeps its place as an empty field, so the password is not taken for
    // the user. The leading tab and the double space add no fields.
    const auto r = read("\t\"Loom 1\"  10.0.0.7/cards \"\" pw \"in box\" \"Staubli JC5\" ctl 2688\n"
                        "second /srv/looms weaver \"\" \"\" \"\" \"\" 0\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "Loom 1");
    EXPECT_EQ(r[0].address, "10.0.0.7/cards");
    EXPECT_EQ(r[0].user, "");
    EXPECT_EQ(r[0].password, "pw");
    EXPECT_EQ(r[0].folder, "in box");
    EXPECT_EQ(r[0].cardFormat, "Staubli JC5");
    EXPECT_EQ(r[0].seventh, "ctl");
    EXPECT_EQ(r[0].number, 2688);
    EXPECT_EQ(loomHost(r[0].address), "10.0.0.7");
    EXPECT_EQ(loomAddressFolder(r[0].address), "cards");
    EXPECT_TRUE(loomIsFolder(r[1]));
    // A slash inside the address does not make it a folder; the other record's address begins with
    // one.
    EXPECT_FALSE(loomIsFolder(r[0]));
}

TEST_F(LoomList, AtMostThreeHundredRecords) {
    std::string body;
    for (int i = 0; i < 310; ++i) body += "\"loom" + std::to_string(i) + "\" host u p f c x " + std::to_string(i) + "\n";
    const auto r = read(body);
    ASSERT_EQ(r.size(), size_t(kMaxLooms));
    // The first 300 lines are kept, numbers 0 to 299, and the last ten are dropped without the
    // read failing.
    EXPECT_EQ(r.back().number, 299);
}

TEST_F(LoomList, WrittenFileReadsBackAndKeepsOrSetsItsMode) {
    // The number comes before the seventh field in the struct, but last on a line of the file.
    std::vector<LoomListRecord> records = {
        {"Loom A", "127.0.0.1:2121/x", "weaver", "se cret", "in box", "JC5", 1344, "Ctl 4"},
        {"B", "/srv/folder loom", "", "", "", "", 0, ""},
    };
    const std::string path = dir.file(".looms");
    // Under this mask a file created with the usual 0666 would end up 0644, so the 0600 found
    // below must come from the writer.
    umask(022);
    ASSERT_TRUE(writeLoomListFile(path, records));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new loom list holds passwords";
    std::vector<LoomListRecord> back;
    ASSERT_TRUE(readLoomListFile(path, back));
    EXPECT_EQ(back, records);
    const std::string text = qtest::readText(path);
    EXPECT_EQ(text.substr(0, 69), "# LOOM NETWORK CONFIGURATION\n# lines starting with # are comments\n#\n#");
    EXPECT_NE(text.find("#Name\tAddress\tUser\tPassword\tFolder\tCard format\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\"B\"\t\"/srv/folder loom\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0\n"), std::string::npos);
    EXPECT_EQ(access((path + ".old").c_str(), F_OK), -1) << "no copy of a file that did not exist";
    // The titles are the message texts in force (here a translated one).
    char *address = messageTable[1337];
    messageTable[1337] = const_cast<char *>("Adresse");
    ASSERT_TRUE(writeLoomListFile(path, records));
    // The table is global, so the entry is put back before the check, whatever its outcome.
    messageTable[1337] = address;
    EXPECT_NE(qtest::readText(path).find("#Name\tAdresse\tUser\t"), std::string::npos);

    // An existing file readable by others becomes 0600 (it holds
    // passwords); its previous text goes to ".old" (0600).
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    records[0].number = 65533;
    ASSERT_TRUE(writeLoomListFile(path, records));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((path + ".old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(readLoomListFile(path + ".old", back));
    // The copy holds the text from just before the last write, so it still has 1344 while the new
    // file has 65533.
    EXPECT_EQ(back[0].number, 1344);
    ASSERT_TRUE(readLoomListFile(path, back));
    EXPECT_EQ(back[0].number, 65533);
}

TEST_F(LoomList, RowsFullInEveryCellReadBack) {
    // The editor's cells take up to their longest: such a row (a local
    // folder of 45 characters as its address) still reads back whole.
    std::vector<std::string> cells;
    // The number column is left out and added below. Each column is filled with its own letter, so
    // exchanged fields would not compare equal; the address gives up one letter for its leading
    // slash.
    for (int c = 0; c < kLoomGridColumns - 1; ++c)
        cells.push_back((c == 1 ? "/" : "") + std::string(size_t(kLoomCellMaxLengths[c] - (c == 1)), char('a' + c)));
    cells.push_back("65533");
    ASSERT_EQ(cells[7].size(), size_t(kLoomCellMaxLengths[7]));
    EXPECT_GT(cells[1].size(), 18u);
    LoomListRecord r;
    ASSERT_TRUE(loomRecordFromCells(cells, r));
    const std::string path = dir.file(".looms");
    ASSERT_TRUE(writeLoomListFile(path, {r}));
    std::vector<LoomListRecord> back;
    ASSERT_TRUE(readLoomListFile(path, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], r);
    const std::string text = qtest::readText(path);
    // The first line end followed by a quote stands before the only record, so the difference is
    // that row's length with its line end. A longer cell limit lengthens the row, and kLoomLineMax
    // must then grow too.
    EXPECT_EQ(text.size() - text.find("\n\"") - 1, size_t(kLoomLineMax));
}

TEST_F(LoomList, CellsOfTheGrid) {
    LoomListRecord r;
    EXPECT_TRUE(loomRecordFromCells({"n", "a\"b", "u", "p", "f", "c", "s", " 12 "}, r));
    EXPECT_EQ(r.address, "ab") << "quotes cannot stand in the file";
    EXPECT_EQ(r.number, 12);
    EXPECT_TRUE(loomRecordFromCells({"n", "a", "u", "p", "f", "c", "s", ""}, r));
    // The record still held 12 from the first call, so an empty cell really sets 0.
    EXPECT_EQ(r.number, 0);
    EXPECT_TRUE(loomRecordFromCells({"n", "a", "u", "p", "f", "c", "s", "65533"}, r));
    EXPECT_FALSE(loomRecordFromCells({"n", "a", "u", "p", "f", "c", "s", "65534"}, r));
    EXPECT_FALSE(loomRecordFromCells({"n", "a", "u", "p", "f", "c", "s", "12x"}, r));
}

TEST_F(LoomList, SendListByCardFormat) {
    const std::vector<LoomListRecord> records = {
        {"jc5", "h1", "", "", "f1", "Staubli JC5", 0, ""}, {"bonas", "h2", "", "", "", "Bonas", 0, ""},
        {"any", "/folder", "", "", "", "JC5", 0, ""},       {"jc6", "h3", "", "", "", "Staubli JC6", 0, ""},
        {"umlaut", "h4", "", "", "", "St\xe4ubli JC5", 0, ""},
    };
    auto names = [&](const char *format) {
        std::string s;
        for (const SendListEntry &e : sendListEntries(records, format)) s += records[size_t(e.record)].name + " ";
        return s;
    };
    // "JC5" is shorter than 4 characters: every format.
    EXPECT_EQ(names("Staubli JC6"), "jc5 any jc6 umlaut ");
    EXPECT_EQ(names("St\xe4ubli JC5"), "jc5 any jc6 umlaut ");
    // The records with "Staubli JC5" and "Staubli JC6" drop out here although they begin like the
    // format asked for, so a shared beginning is not enough for JC4.
    EXPECT_EQ(names("Staubli JC4"), "any ");
    EXPECT_EQ(names("Bonas Jacquard"), "bonas any ");
    EXPECT_EQ(names(nullptr), "jc5 bonas any jc6 umlaut ");
    const auto some = sendListEntries(records, "Staubli JC6");
    EXPECT_EQ(some[0].text, "jc5\th1\tf1");
    // Without a format to select by, the entry's text also names the loom's card format.
    EXPECT_EQ(sendListEntries(records, nullptr)[0].text, "jc5\th1\tf1\tStaubli JC5");
    EXPECT_EQ(networkLoomRecords(records), (std::vector<int>{0, 1, 3, 4})) << "folder looms are not networked";
}

// The password is asked on the controlling terminal without echo; without a
// terminal the connection gives 7.
TEST(LoomPassword, AskedOnTheTerminal) {
    int master = -1;
    // The child gets the new terminal as its controlling one, and the parent plays the user
    // through master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string pw = readTerminalPassword();
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program.
        _exit(pw == "s3cret" ? 0 : 1);
    }
    std::string seen;
    char buf[256];
    // The prompt may arrive in pieces, so they are joined until it is complete. Typing earlier
    // could let the terminal echo the password before the prompt code is ready for it.
    while (seen.find("Password: ") == std::string::npos) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, size_t(n));
    }
    EXPECT_NE(seen.find("Password: "), std::string::npos);
    ASSERT_EQ(write(master, "s3cret\n", 7), 7);
    std::string after;
    int status = 0;
    // Reads until the child's side of the terminal closes, which on Linux shows up as a read
    // error. Doing this before waitpid collects any late echo and keeps the child from blocking on
    // output.
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        after.append(buf, size_t(n));
    }
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(after.find("s3cret"), std::string::npos) << "the password is not echoed";
}

TEST(LoomPassword, NoTerminalGivesSeven) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // no controlling terminal
        ftpConnection.host = "127.0.0.1:1";
        ftpConnection.user = "loom";
        // With no password stored, opening the connection has to ask for one.
        ftpConnection.password.clear();
        _exit(ftpOpenConnection());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
