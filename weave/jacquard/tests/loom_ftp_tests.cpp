// The loom network against a real FTP server on the loopback: sending,
// listing, fetching and deleting, the failures the callers report, the
// progress and the XML import.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>
#include <unistd.h>


#include "jacquard/card_writer.h"
#include "jacquard/loom_ftp.h"
#include "jacquard/loom_list.h"
#include "jacquard/loom_send.h"
#include "fabric/small_imports.h"
#include "ftp_loom_server.h"
#include "qbase/bounds.h"
#include "qtest.h"
#include "shell/messages.h"
#include "shell/setupkeys.h"

namespace {

// A card with every byte value, line ends of both kinds among them.
std::vector<uint8_t> cardBytes(size_t size) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 7 + i / 256) & 0xff);
    if (size > 4) b[1] = '\r', b[2] = '\n', b[3] = '\n';
    return b;
}

class LoomFtp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { readMessageFile((qtest::sourceDir() + "/common").c_str(), "eng.txt"); }
    void SetUp() override {
        ASSERT_GT(server.port(), 0) << "the FTP server did not start";
        mkdir((server.root() + "/cards").c_str(), 0755);
        card = work.file("design.jc5");
        qtest::writeFile(card, cardBytes(5000));
        loomRecords = {
            {"net", server.address(), "loom", "secret", "cards", "JC5", 0, ""},
            {"folder", work.file("folderloom"), "", "", "", "", 0, ""},
        };
        mkdir(loomRecords[1].address.c_str(), 0755);
        ftpProgressUi = {};
    }
    FtpServer server;
    qtest::TempDir work;
    std::string card;
};

TEST_F(LoomFtp, SendToANetworkAndAFolderLoom) {
    const std::string report = sendCardsToLooms({0, 1}, card, {});
    // One line per loom; the chosen card is not named (the window names it).
    EXPECT_EQ(report, std::string(message(691)) + " net ... " + message(54) + "\n " + message(690) + " folder ... " +
                          message(54) + "\n");
    EXPECT_EQ(qtest::readFile(server.root() + "/cards/design.jc5"), cardBytes(5000));
    EXPECT_EQ(server.lftpGet("cards/design.jc5"), cardBytes(5000)) << "checked by an independent client";
    EXPECT_EQ(qtest::readFile(work.file("folderloom/design.jc5")), cardBytes(5000));
    EXPECT_EQ(std::string(getSendLoomText()), "net   " + server.address() + "\n<br>folder   " + work.file("folderloom"));

    // The written card files of a multi-file run: one line per file and loom.
    const std::string second = work.file("second.jc5");
    qtest::writeFile(second, cardBytes(17));
    const std::string many = sendCardsToLooms({0, 1}, "", {card, second});
    // Only the lines of the networked loom name the file.
    EXPECT_EQ(many, "design.jc5 " + std::string(message(691)) + " net ... " + message(54) + "\nsecond.jc5 " +
                        message(691) + " net ... " + message(54) + "\n " + message(690) + " folder ... " + message(54) +
                        "\n " + message(690) + " folder ... " + message(54) + "\n");
    EXPECT_EQ(qtest::readFile(server.root() + "/cards/second.jc5"), cardBytes(17));
}

TEST_F(LoomFtp, FailuresAreReportedAndStoreNothing) {
    // Each failed line says why.
    struct Case {
        const char *what;
        LoomListRecord loom;
        int openResult;
        std::string cause;
    } cases[] = {
        {"wrong password", {"net", server.address(), "loom", "wrong", "cards", "", 0, ""}, 5,
         "login refused (530 Authentication failed.)"},
        {"no server", {"net", "127.0.0.1:1", "loom", "secret", "cards", "", 0, ""}, 4,
         std::string("no connection: ") + std::strerror(ECONNREFUSED)},
        {"read-only user", {"net", server.address(), "reader", "secret", "cards", "", 0, ""}, 1,
         "unexpected reply: 550 Not enough privileges."},
        {"missing remote folder", {"net", server.address(), "loom", "secret", "nowhere", "", 0, ""}, 0,
         "unexpected reply: 550 No such file or directory."},
        {"missing address folder", {"net", server.address() + "/nowhere", "loom", "secret", "", "", 0, ""}, 0,
         "unexpected reply: 550 No such file or directory."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ftpConnectToLoom(c.loom, kFtpSend), c.openResult);
        ftpCloseConnection();
        loomRecords = {c.loom};
        SendOutcome out = sendCardsToLoomRecords({c.loom}, card, {});
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.report, std::string(message(691)) + " net ... " + message(432) + ": " + c.cause + "\n");
        const std::string report = sendCardsToLooms({0}, card, {});
        EXPECT_EQ(report, out.report);
        EXPECT_TRUE(qtest::listFiles(server.root() + "/cards").empty());
        EXPECT_EQ(access((server.root() + "/design.jc5").c_str(), F_OK), -1) << "nothing lands in the login folder";
    }
    // A folder loom whose folder is a file: refused, the file kept.
    qtest::writeFile(work.file("notafolder"), std::string("keep"));
    loomRecords = {{"folder", work.file("notafolder"), "", "", "", "", 0, ""}};
    EXPECT_EQ(sendCardsToLooms({0}, card, {}), " " + std::string(message(690)) + " folder ... " + message(432) + ": " +
                                                   work.file("notafolder") + ": not a folder\n");
    EXPECT_EQ(qtest::readText(work.file("notafolder")), "keep");
}

// A local folder sent to a loom is made there under the same path; one the
// server does not make is no folder sent.
TEST_F(LoomFtp, AFolderIsMadeUnderTheSamePath) {
    const std::string folder = work.file("run");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(qtest::run({"mkdir", "-p", server.root() + folder.substr(0, folder.rfind('/'))}), 0);
    EXPECT_EQ(ftpPutToLoom(loomRecords[0], folder.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat((server.root() + folder).c_str(), &st), 0) << "made under " << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(access((server.root() + "/cards/run").c_str(), F_OK), -1);
    EXPECT_EQ(ftpPutToLoom(loomRecords[0], folder.c_str()), 0) << "there already: the server refuses";
    EXPECT_EQ(ftpFailureWords(ftpLastFailure).rfind("unexpected reply: 550", 0), 0u) << ftpFailureWords(ftpLastFailure);
    EXPECT_TRUE(sendCardsToLoomRecords({loomRecords[0]}, folder, {}).failed);
}

// A connect that fails writes the loom's host and, in place of the reply the
// library no longer holds, why.
TEST_F(LoomFtp, AFailedConnectSaysWhyOnTheTerminal) {
    SilentPeer garbage(true, "hello, I am no loom\r\n");
    ASSERT_GT(garbage.port(), 0);
    const struct {
        std::string address, cause;
    } cases[] = {
        {"127.0.0.1:1", std::string("no connection: ") + std::strerror(ECONNREFUSED)},
        {garbage.address(), "unexpected reply"},
    };
    const std::string file = work.file("stderr");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        LoomListRecord loom = loomRecords[0];
        loom.address = c.address;
        std::fflush(stderr);
        const int saved = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        dup2(fd, 2);
        close(fd);
        EXPECT_EQ(ftpConnectToLoom(loom, kFtpSend), 4);
        ftpCloseConnection();
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        const std::string said = qtest::readText(file);
        EXPECT_NE(said.find(std::string(message(581)) + " " + c.address + "\n" + c.cause + "\n"), std::string::npos)
            << said;
    }
}

TEST_F(LoomFtp, ListingFetchAndDelete) {
    for (const char *name : {"b.jc5", "a.jc5", ".hidden", "zz"}) qtest::writeFile(server.root() + "/cards/" + name, cardBytes(300));
    mkdir((server.root() + "/cards/.dotfolder").c_str(), 0755);
    ASSERT_EQ(listLoomFolder(0), 1);
    EXPECT_EQ(sendState.remoteNames, (std::vector<std::string>{"a.jc5", "b.jc5", "zz"}));

    const std::string local = fetchRemoteFile(0, "b.jc5");
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(qtest::readFile(local), cardBytes(300));
    struct stat st;
    ASSERT_EQ(stat(local.substr(0, local.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "fetched files stay in a private folder";
    for (const char *bad : {"../b.jc5", "..", "a/b", "x\ny", ""}) EXPECT_TRUE(fetchRemoteFile(0, bad).empty()) << bad;
    EXPECT_TRUE(fetchRemoteFile(0, "missing.jc5").empty());

    ASSERT_EQ(deleteRemoteFile(0, 0), 1);
    EXPECT_EQ(sendState.remoteNames, (std::vector<std::string>{"zz", "b.jc5"}));
    const std::string listed = server.lftpList("cards");
    EXPECT_EQ(listed.find("a.jc5"), std::string::npos) << listed;
    EXPECT_NE(listed.find("b.jc5"), std::string::npos) << listed;
    loomRecords[0].user = "reader";
    EXPECT_EQ(deleteRemoteFile(0, 0), 0) << "a refused delete";
    EXPECT_EQ(sendState.remoteNames.size(), 2u);

    // The listing of one name, deleted, leaves an empty list.
    loomRecords[0].user = "loom";
    sendState.remoteNames = {"zz"};
    ASSERT_EQ(deleteRemoteFile(0, 0), 1);
    EXPECT_TRUE(sendState.remoteNames.empty());
    EXPECT_EQ(listLoomFolder(1), 0) << "a record that is not there";
    // A server that refuses the list: the connection opened, no listing to
    // read, an empty list (the window rings the bell).
    EXPECT_FALSE(sendState.listingUnreadable);
    sendState.remoteNames = {"old.jc5"};
    loomRecords[0].user = "blind";
    EXPECT_EQ(listLoomFolder(0), 1);
    EXPECT_TRUE(sendState.listingUnreadable);
    EXPECT_TRUE(sendState.remoteNames.empty());
    loomRecords[0].user = "loom";
    ASSERT_EQ(listLoomFolder(0), 1);
    EXPECT_FALSE(sendState.listingUnreadable);
    loomRecords[0].password = "wrong";
    EXPECT_EQ(listLoomFolder(0), 5);
}

TEST_F(LoomFtp, HostileListingNamesAreRefused) {
    const std::string path = work.file("listing");
    const std::string longest(998, 'l');
    qtest::writeFile(path, std::string(".\n..\n.secret\nok.jc5\n../../etc/passwd\nsub/x\nbell\x07name\nb\n\n") +
                               std::string(5000, 'n') + "\n" + std::string(999, 'm') + "\n" + longest + "\nlast.jc5");
    EXPECT_EQ(readFtpListing(path), (std::vector<std::string>{"last.jc5", longest, "ok.jc5"}))
        << "a name longer than a line is refused whole, not split into several";
}

TEST_F(LoomFtp, ProgressIsDrawnOnlyWithAKnownSize) {
    static std::vector<std::pair<unsigned long, unsigned long>> calls;
    ftpProgressUi.windowOpen = [](int) { return true; };
    ftpProgressUi.draw = [](int, unsigned long done, unsigned long size) { calls.emplace_back(done, size); };
    qtest::writeFile(server.root() + "/cards/big.jc5", cardBytes(300000));
    calls.clear();
    ASSERT_FALSE(fetchRemoteFile(0, "big.jc5").empty());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().second, 300000u);
    EXPECT_LE(calls.back().first, 300000u);
    // About every tenth of the file, not at every block.
    EXPECT_GE(calls.size(), 5u);
    EXPECT_LE(calls.size(), 12u);

    FtpServer noSize(true);
    ASSERT_GT(noSize.port(), 0);
    mkdir((noSize.root() + "/cards").c_str(), 0755);
    qtest::writeFile(noSize.root() + "/cards/big.jc5", cardBytes(300000));
    loomRecords[0].address = noSize.address();
    calls.clear();
    const std::string local = fetchRemoteFile(0, "big.jc5");
    ASSERT_FALSE(local.empty()) << "a server without SIZE still serves the file";
    EXPECT_EQ(qtest::readFile(local), cardBytes(300000));
    EXPECT_TRUE(calls.empty());
}

// A transfer that makes no progress for the stall time is aborted: the fetch
// fails and leaves no file. The server's answer to the abort comes when it
// next writes (after its 6 s stall); without the watch the fetch would
// succeed then.
TEST_F(LoomFtp, AStalledTransferIsAborted) {
    FtpServer slow(false, true);
    ASSERT_GT(slow.port(), 0);
    mkdir((slow.root() + "/cards").c_str(), 0755);
    qtest::writeFile(slow.root() + "/cards/big.jc5", cardBytes(300000));
    loomRecords[0].address = slow.address();
    const int saved = ftpStallSeconds;
    ftpStallSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(fetchRemoteFile(0, "big.jc5").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "the server stalls for 6 s";
    ftpStallSeconds = saved;
    // The connection after it works.
    loomRecords[0].address = server.address();
    qtest::writeFile(server.root() + "/cards/small.jc5", cardBytes(10));
    EXPECT_FALSE(fetchRemoteFile(0, "small.jc5").empty());
}

// A peer that stops answering on the control connection fails the
// operation after the stall time and its grace; the program is not held.
TEST_F(LoomFtp, ASilentPeerFailsInBoundedTime) {
    const int saved = ftpStallSeconds;
    ftpStallSeconds = 1;
    for (bool greets : {false, true}) {
        SCOPED_TRACE(greets ? "silent after the login" : "silent before the greeting");
        SilentPeer peer(greets);
        ASSERT_GT(peer.port(), 0);
        loomRecords[0].address = peer.address();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(fetchRemoteFile(0, "big.jc5").empty());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::seconds(5));
        EXPECT_LT(took, std::chrono::seconds(30));
        EXPECT_EQ(ftpFailureWords(ftpLastFailure), "no answer for 6 s");
    }
    ftpStallSeconds = saved;
    // The next connection to a live server works.
    loomRecords[0].address = server.address();
    qtest::writeFile(server.root() + "/cards/small.jc5", cardBytes(10));
    EXPECT_FALSE(fetchRemoteFile(0, "small.jc5").empty());
}

// A loom that hangs up in the middle of a card, without the reply that
// confirms it, and one that confirms a card it holds only in part: the send
// failed, and the report says how much of the card the loom holds. A new
// connection starts its count from nothing.
TEST_F(LoomFtp, APartialSendIsNeverReportedAsSent) {
    EXPECT_EQ(sendCardsToLooms({0}, card, {}), std::string(message(691)) + " net ... " + message(54) + "\n");
    EXPECT_EQ(ftpProgressSize(), 5000u);
    EXPECT_EQ(ftpProgressDone(), 5000u);
    LoomListRecord locked = loomRecords[0];
    locked.password = "wrong";
    sendCardsToLoomRecords({locked}, card, {});
    EXPECT_EQ(ftpProgressSize(), 0u) << "the last send's count is gone";
    EXPECT_EQ(ftpProgressDone(), 0u);

    FtpServer dropping(false, false, 100);
    ASSERT_GT(dropping.port(), 0);
    mkdir((dropping.root() + "/cards").c_str(), 0755);
    const std::string cut = work.file("cut.jc5");
    qtest::writeFile(cut, cardBytes(3000));
    LoomListRecord loom = loomRecords[0];
    loom.address = dropping.address();
    const SendOutcome out = sendCardsToLoomRecords({loom}, cut, {});
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.report, std::string(message(691)) + " net ... " + message(432) +
                              ": the loom closed the connection after 100 of 3000 bytes\n");
    EXPECT_EQ(qtest::readFile(dropping.root() + "/cards/cut.jc5").size(), 100u);
    // The same with a card of many writes: the loom's hang-up fails a write.
    qtest::writeFile(cut, cardBytes(3000000));
    EXPECT_EQ(sendCardsToLoomRecords({loom}, cut, {}).report,
              std::string(message(691)) + " net ... " + message(432) +
                  ": the loom closed the connection after 100 of 3000000 bytes\n");

    // A loom that says it has the card while it holds a part of it.
    FtpServer shortening(false, false, 0, 1000);
    ASSERT_GT(shortening.port(), 0);
    mkdir((shortening.root() + "/cards").c_str(), 0755);
    qtest::writeFile(cut, cardBytes(3000));
    loom.address = shortening.address();
    EXPECT_EQ(sendCardsToLoomRecords({loom}, cut, {}).report,
              std::string(message(691)) + " net ... " + message(432) + ": the loom holds 1000 of 3000 bytes\n");
}

// A loom that takes ten bytes of a card and then no more: the count shows
// what the loom confirmed (nothing), the line says the card went out and
// waits for the loom, and the failure says the loom never confirmed it.
TEST_F(LoomFtp, ATricklingLoomIsWaitedForNotCounted) {
    FtpServer trickling(false, false, 0, 0, 10);
    ASSERT_GT(trickling.port(), 0);
    mkdir((trickling.root() + "/cards").c_str(), 0755);
    const std::string small = work.file("small.jc5");
    qtest::writeFile(small, cardBytes(3000));
    LoomListRecord loom = loomRecords[0];
    loom.address = trickling.address();
    const int saved = ftpStallSeconds;
    ftpStallSeconds = 1;
    ftpResetProgress();
    std::atomic<bool> finished{false};
    SendOutcome out;
    std::thread send([&] {
        out = sendCardsToLoomRecords({loom}, small, {});
        finished = true;
    });
    // Read while the send waits for the loom (the send ends by itself).
    bool sawWaiting = false;
    unsigned long doneWhileWaiting = 1, sentWhileWaiting = 0;
    std::string wordsWhileWaiting;
    while (!finished && !sawWaiting) {
        if (ftpProgressWaitingForLoom()) {
            sawWaiting = true;
            doneWhileWaiting = ftpProgressDone();
            sentWhileWaiting = ftpProgressSent();
            wordsWhileWaiting = ftpProgressWords();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    send.join();
    ftpStallSeconds = saved;
    EXPECT_TRUE(sawWaiting);
    EXPECT_EQ(doneWhileWaiting, 0u) << "the loom confirmed nothing";
    EXPECT_EQ(sentWhileWaiting, 3000u);
    EXPECT_EQ(wordsWhileWaiting, ": sent, waiting for the loom");
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.report, std::string(message(691)) + " net ... " + message(432) +
                              ": all 3000 bytes sent, but the loom did not confirm the file within 6 s\n");
    EXPECT_EQ(ftpProgressDone(), 0u);
}

// A slow loom that answers every command 3 s late, the whole send taking far
// longer than the 6 s of silence allowed: it answered each time, so the send
// goes through.
TEST_F(LoomFtp, ASlowLoomThatAnswersIsNotCalledSilent) {
    FtpServer slow(false, false, 0, 0, 0, 3);
    ASSERT_GT(slow.port(), 0);
    mkdir((slow.root() + "/cards").c_str(), 0755);
    LoomListRecord loom = loomRecords[0];
    loom.address = slow.address();
    const int saved = ftpStallSeconds;
    ftpStallSeconds = 1;
    const SendOutcome out = sendCardsToLoomRecords({loom}, card, {});
    ftpStallSeconds = saved;
    EXPECT_FALSE(out.failed) << out.report;
    EXPECT_EQ(qtest::readFile(slow.root() + "/cards/design.jc5"), cardBytes(5000));
    EXPECT_EQ(ftpProgressDone(), 5000u);
    EXPECT_EQ(ftpProgressWords(), ": 5000 / 5000 bytes");
}

// A loom that answers no FTP, and one switched off in the middle of a
// transfer: each failure says what happened.
TEST_F(LoomFtp, GarbageAndADroppedConnectionAreToldApart) {
    SilentPeer garbage(true, "hello, I am no loom\r\n");
    ASSERT_GT(garbage.port(), 0);
    loomRecords[0].address = garbage.address();
    EXPECT_TRUE(fetchRemoteFile(0, "big.jc5").empty());
    EXPECT_EQ(ftpFailureWords(ftpLastFailure), "unexpected reply");

    FtpServer dropping(false, false, 4000);
    ASSERT_GT(dropping.port(), 0);
    mkdir((dropping.root() + "/cards").c_str(), 0755);
    qtest::writeFile(dropping.root() + "/cards/big.jc5", cardBytes(20000));
    loomRecords[0].address = dropping.address();
    EXPECT_TRUE(fetchRemoteFile(0, "big.jc5").empty());
    EXPECT_EQ(ftpFailureWords(ftpLastFailure), "connection dropped after 4000 bytes");
}

TEST_F(LoomFtp, XmlImport) {
    const std::string xml = work.file("xml");
    mkdir(xml.c_str(), 0755);
    setSetupPath(SK_PATH_XML, (xml + "/any.xml").c_str());
    setSetupStr(SK_FTP_ADDRESS, (server.address() + "/cards").c_str());
    setSetupStr(SK_FTP_USERNAME, "loom");
    setSetupStr(SK_FTP_PASSWORD, "secret");
    setSetupStr(SK_FTP_IMPORT_XML_DIR, "");
    setSetupInt(SK_FTP_IMPORT_XML, 0);
    setSetupInt(SK_LOG_XML_SERVER, 1);
    const std::string order = "<order id=\"7\">\r\n" + std::string(4000, 'x') + "</order>\n";
    qtest::writeFile(server.root() + "/cards/order.xml", order);
    setSetupInt(SK_FTP_IMPORT_XML_GZIP, 0);
    std::string report;
    ASSERT_EQ(copyAndUnpackImportFile("order.xml", 1, &report), 1) << report;
    EXPECT_EQ(qtest::readText(xml + "/order.xml"), order);

    // The customer lists' import fetches its list the same way before it
    // reads it.
    const std::string listName = "VelmorCustomerImport";
    qtest::writeFile(server.root() + "/cards/" + listName + ".xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE " + listName + ">\n<" + listName +
                         ">\n<Value><Code>C7</Code><Name>Carding Mill</Name></Value>\n"
                         "<Value><Code>A1</Code><Name>Alpha Weavers</Name></Value>\n</" +
                         listName + ">\n");
    setSetupInt(SK_FTP_IMPORT_XML, 1);
    CodeNameList customers{nullptr, 0};
    ImportReport listReport;
    ASSERT_EQ(importCodeListXml(&customers, listName.c_str(), nullptr, 1, &listReport), 1) << listReport.error;
    ASSERT_EQ(customers.count, 2);
    EXPECT_EQ(access((xml + "/" + listName + ".xml").c_str(), R_OK), 0) << "fetched into the XML folder";
    freeCodeNameList(&customers);

    // A fetch that fails is told in the information dialog: the list read
    // from the file there was follows the failure; without a file there is
    // only the failure.
    const std::string failure = " " + server.address() + "/cards ... " + message(432);
    ASSERT_EQ(unlink((server.root() + "/cards/" + listName + ".xml").c_str()), 0);
    listReport = ImportReport();
    ASSERT_EQ(importCodeListXml(&customers, listName.c_str(), nullptr, 1, &listReport), 1) << listReport.error;
    EXPECT_EQ(customers.count, 2);
    EXPECT_TRUE(listReport.shown);
    EXPECT_EQ(listReport.info.rfind(xml + "/" + listName + ".xml\n" + message(755) + failure + "\n\n" + listName + "\n", 0), 0u)
        << listReport.info;
    freeCodeNameList(&customers);
    const std::string absent = "VelmorWarpImport";
    listReport = ImportReport();
    EXPECT_EQ(importCodeListXml(&customers, absent.c_str(), nullptr, 1, &listReport), 0);
    EXPECT_TRUE(listReport.shown);
    EXPECT_EQ(listReport.info, xml + "/" + absent + ".xml\n" + message(755) + failure);
    freeCodeNameList(&customers);
    setSetupInt(SK_FTP_IMPORT_XML, 0);

    // Packed: "order2.xml.gz" fetched and unpacked in-process.
    const std::string plain = work.file("order2.xml");
    qtest::writeFile(plain, order + "2");
    ASSERT_EQ(qtest::run({"gzip", "-k", plain}), 0);
    ASSERT_EQ(rename((plain + ".gz").c_str(), (server.root() + "/cards/order2.xml.gz").c_str()), 0);
    setSetupInt(SK_FTP_IMPORT_XML_GZIP, 1);
    ASSERT_EQ(copyAndUnpackImportFile("order2.xml", 1, &report), 1) << report;
    EXPECT_EQ(qtest::readText(xml + "/order2.xml"), order + "2");
    EXPECT_EQ(access((xml + "/order2.xml.gz").c_str(), F_OK), -1);

    // A packed file past the unpacking limit is refused, the file there was
    // kept, and the report names the cause.
    const long long tooMuch = qbase::kUnpackLimitBytes + 1;
    qtest::writeFile(xml + "/big.xml", std::string("previous"));
    ASSERT_EQ(qtest::run({"sh", "-c", "head -c " + std::to_string(tooMuch) + " /dev/zero | gzip -1 > '" +
                                          server.root() + "/cards/big.xml.gz'"}),
              0);
    setSetupInt(SK_FTP_IMPORT_XML_GZIP, 1);
    EXPECT_EQ(copyAndUnpackImportFile("big.xml", 1, &report), 0);
    EXPECT_EQ(qtest::readText(xml + "/big.xml"), "previous");
    EXPECT_NE(report.find("big.xml.gz unpacks to more than 256 MB"), std::string::npos) << report;

    // A failed import keeps the file there was, and says so.
    setSetupInt(SK_FTP_IMPORT_XML_GZIP, 0);
    qtest::writeFile(xml + "/gone.xml", std::string("previous"));
    EXPECT_EQ(copyAndUnpackImportFile("gone.xml", 1, &report), 0);
    EXPECT_EQ(qtest::readText(xml + "/gone.xml"), "previous");
    EXPECT_EQ(report, xml + "/gone.xml\n" + message(755) + " " + server.address() + "/cards ... " + message(432));
    bool logged = false;
    for (const std::string &f : qtest::listFiles(serverLogFolder()))
        logged = logged || (f.find("gone.xml-") != std::string::npos && qtest::readText(f) == "previous");
    EXPECT_TRUE(logged) << "the previous file has its server-log copy";
    struct stat st;
    ASSERT_EQ(stat(serverLogFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // From a folder.
    setSetupStr(SK_FTP_IMPORT_XML_DIR, (server.root() + "/cards").c_str());
    qtest::writeFile(server.root() + "/cards/local.xml", std::string("<local/>"));
    EXPECT_EQ(copyAndUnpackImportFile("local.xml", 0, &report), 1);
    EXPECT_EQ(qtest::readText(xml + "/local.xml"), "<local/>");
    EXPECT_EQ(copyAndUnpackImportFile("../escape.xml", 0, &report), 0);
}

}  // namespace
