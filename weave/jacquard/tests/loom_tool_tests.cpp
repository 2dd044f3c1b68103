// qfabric's loom network options against an FTP server of the test: a loom
// list read and written, a card sent, the folder listed, a file fetched and
// deleted, and the weaving report of a log file.
#include <gtest/gtest.h>

#include "ftp_loom_server.h"
#include "qtest.h"

namespace {

// Runs the tool through env so that HOME is changed for the child process alone and points into
// the temporary folder. The callers compare the result with the expected exit status, and out
// receives the text the checks read.
int qfabric(const qtest::TempDir &home, std::vector<std::string> args, std::string *out) {
    std::vector<std::string> argv = {"env", "HOME=" + home.path(), QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(argv, out);
}

TEST(LoomTool, ListSendFetchDeleteAndReport) {
    FtpServer ftp;
    ASSERT_GT(ftp.port(), 0);
    qtest::TempDir home;
    qtest::writeFile(home.file(".velmor"), std::string("#END\n"));
    mkdir((ftp.root() + "/cards").c_str(), 0755);
    const std::string looms = home.file("looms");
    // Values may be bare or quoted, and a quoted empty string keeps its place, so both records
    // have eight fields. The shelf record has a local folder where net has the server address.
    qtest::writeFile(looms, "# LOOM NETWORK CONFIGURATION\n"
                            "\"net\" " + ftp.address() + " loom secret cards \"Staubli JC5\" \"\" 12\n"
                            "\"shelf\" \"" + home.path() + "\" \"\" \"\" \"\" \"\" \"note\" 0\n");
    std::string out;
    ASSERT_EQ(qfabric(home, {"--loom-list", looms}, &out), 0) << out;
    EXPECT_EQ(out, "loom 0 net|" + ftp.address() + "|loom|(set)|cards|Staubli JC5||12\n"
                   "loom 1 shelf|" + home.path() + "|||||note|0\n")
        << "the password is never printed";
    EXPECT_EQ(out.find("secret"), std::string::npos);

    // Written as the editor saves it, then read back to the same records.
    const std::string written = home.file(".looms");
    ASSERT_EQ(qfabric(home, {"--loom-list", looms, "--write-loom-list", written, "--loom-list", written}, &out), 0);
    // Both listings land in one output, so equal records give two equal halves. Anything printed
    // by the write itself would upset this split.
    const size_t half = out.size() / 2;
    EXPECT_EQ(out.substr(0, half), out.substr(half));

    const std::string card = home.file("rose.jc5");
    // The explicit length of 10 covers all the bytes. Control bytes, a CR LF pair and 0xff would
    // show up a transfer that converts text.
    qtest::writeFile(card, std::string("\x01\x02\r\n\xff card", 10));
    ASSERT_EQ(qfabric(home, {"--loom-list", looms, "--send-card", "net", card, "--loom-files", "net"}, &out), 0) << out;
    // Comparing through to the end of the output proves that rose.jc5 is the sole file listed.
    EXPECT_EQ(out.substr(out.find("\nfile")), "\nfile rose.jc5\n");
    EXPECT_NE(out.find("sent to net ... OK\n"), std::string::npos) << out;
    EXPECT_EQ(qtest::readFile(ftp.root() + "/cards/rose.jc5"), qtest::readFile(card));

    const std::string into = home.file("into");
    mkdir(into.c_str(), 0755);
    // Options take effect in the order given: the fetch must precede the delete, and the listing
    // comes last to show the folder without the card.
    ASSERT_EQ(qfabric(home, {"--loom-list", looms, "--fetch", "net", "rose.jc5", into, "--delete", "net", "rose.jc5",
                             "--loom-files", "net"},
                      &out),
              0)
        << out;
    EXPECT_EQ(qtest::readFile(into + "/rose.jc5"), qtest::readFile(card));
    EXPECT_EQ(access((ftp.root() + "/cards/rose.jc5").c_str(), F_OK), -1);
    EXPECT_EQ(out.find("file rose.jc5"), std::string::npos) << out;

    // Failures give a status and say what failed.
    EXPECT_EQ(qfabric(home, {"--loom-list", looms, "--fetch", "net", "../rose.jc5", into}, &out), 1);
    EXPECT_NE(out.find("fetch failed"), std::string::npos);
    EXPECT_EQ(qfabric(home, {"--loom-list", looms, "--send-card", "nobody", card}, &out), 1);

    const std::string log = home.file("Loom 7.log");
    qtest::writeFile(log, "0 \"13-12-26 08:00:00 0\" 9 \"x\" WEAVING 0 \"<rose>\" 10 \"y\"\n"
                          "1 \"13-12-26 08:01:00 60\" 3 \"x\" STOPPED 0 \"end\" 130 \"y\"\n");
    ASSERT_EQ(qfabric(home, {"--weaving-log", log}, &out), 0) << out;
    EXPECT_NE(out.find("entries 2\n"), std::string::npos);
    EXPECT_NE(out.find("<H1>Loom 7</H1>"), std::string::npos);
    // The entries are one minute apart and the counter goes from 10 to 130, giving 1:00 and 120,
    // which is also 120 per minute. The angle brackets of the design name must come out escaped.
    EXPECT_NE(out.find("&lt;rose&gt;<td>change design<td><td>1:00<td>120<td>120"), std::string::npos) << out;
}

}  // namespace
