// Hand-over of finished files (rename, copy, print command), file removal,
// copyMoveFile, and writes that run out of room.
#include "internal.h"
#include "print_test_util.h"
#include "qbase/safefile.h"
#include "qbase/tempdir.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ptest;

namespace {

// The spool lives on tmpfs when there is one, so that handing a file to a
// folder of the build tree crosses file systems (rename fails, the copy runs).
dev_t deviceOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}
bool g_spoolOnTmpfs = false;
class SpoolOnTmpfs : public testing::Environment {
public:
    void SetUp() override {
        if (deviceOf("/dev/shm") && deviceOf("/dev/shm") != deviceOf(qtest::buildDir()) &&
            access("/dev/shm", W_OK) == 0) {
            qbase::setTempBase("/dev/shm");
            g_spoolOnTmpfs = true;
        }
    }
};
testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new SpoolOnTmpfs);

std::string slurp(const std::string &path) {
    auto b = qtest::readFile(path);
    return std::string(b.begin(), b.end());
}

mode_t modeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A folder inside the build tree (not on the spool's file system).
class BuildTreeDir {
public:
    BuildTreeDir() {
        std::string tmpl = qtest::buildDir() + "/print-test-XXXXXX";
        std::vector<char> b(tmpl.begin(), tmpl.end());
        b.push_back('\0');
        if (mkdtemp(b.data())) path_ = b.data();
    }
    ~BuildTreeDir() { qbase::removeTree(path_); }
    std::string file(const std::string &n) const { return path_ + "/" + n; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

class Handover : public testing::Test {
protected:
    void TearDown() override {
        setEnqueuePrintFile(nullptr, nullptr, 0);
        qprint::setWriteBudget(-1);
    }
    // A spool-like file of the given text.
    std::string tempFile(const std::string &text) {
        std::string p = qbase::makeTempFile("prt");
        qtest::writeFile(p, text);
        return p;
    }
    BuildTreeDir dir;
};

TEST_F(Handover, NeedsAFileAndADestinationOrCommand) {
    EXPECT_EQ(enqueuePrintFile(nullptr), 4);
    std::string t = tempFile("data");
    setEnqueuePrintFile(nullptr, nullptr, 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 4);
    EXPECT_TRUE(exists(t));  // left for removeFileFreeFilename
    removeFileFreeFilename(strdup(t.c_str()), 4);
    EXPECT_FALSE(exists(t));
}

TEST_F(Handover, MovesTheFileToTheDestinationKeepingItsModeOrTheUmask) {
    const mode_t kept = umask(022);
    std::string dst = dir.file("out.png");
    qtest::writeFile(dst, "OLD");
    chmod(dst.c_str(), 0600);
    std::string t = tempFile("NEW");
    setEnqueuePrintFile(dst.c_str(), nullptr, 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    EXPECT_EQ(slurp(dst), "NEW");
    EXPECT_EQ(modeOf(dst), 0600u);  // the replaced file's own bits
    EXPECT_FALSE(exists(t));
    // A new file: readable for all, writable only by its owner.
    const std::string fresh = dir.file("new.png");
    t = tempFile("NEW");
    setEnqueuePrintFile(fresh.c_str(), nullptr, 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    EXPECT_EQ(modeOf(fresh), 0644u);
    umask(kept);
}

// A destination that is a pipe (as /dev/null or /dev/stdout would be) gets
// the bytes and stays a pipe.
TEST_F(Handover, APipeAsDestinationIsWrittenIntoNotReplaced) {
    // Beside the page's temporary file, where a rename would succeed.
    const std::string t = tempFile("PAGE");
    const std::string pipe = t + ".pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    setEnqueuePrintFile(pipe.c_str(), nullptr, 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    char buf[16] = {};
    EXPECT_EQ(read(in, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "PAGE");
    close(in);
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(exists(t));
    unlink(pipe.c_str());
}

TEST_F(Handover, CommandGetsFileNamesAsArguments) {
    // A destination whose name would run a command if it were pasted into a
    // shell line.
    std::string dst = dir.file("it's \"a\" $(touch INJECTED) `touch INJECTED2`.png");
    std::string t = tempFile("PRINTED");
    setEnqueuePrintFile(dst.c_str(), "true && cp", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    EXPECT_EQ(slurp(dst), "PRINTED");
    EXPECT_EQ(modeOf(dst), qbase::newFileMode());
    EXPECT_FALSE(exists("INJECTED"));
    EXPECT_FALSE(exists("INJECTED2"));
    EXPECT_FALSE(exists(dir.file("INJECTED")));
    // The spool stays for removeFileFreeFilename: with a destination it goes
    // only when forced.
    EXPECT_TRUE(exists(t));
    removeFileFreeFilename(strdup(t.c_str()), 0);
    EXPECT_TRUE(exists(t));
    removeFileFreeFilename(strdup(t.c_str()), 3);
    EXPECT_FALSE(exists(t));
}

TEST_F(Handover, FailingCommandGivesThreeAndLeavesTheDestinationsBits) {
    std::string dst = dir.file("dst.ps");
    qtest::writeFile(dst, "x");
    chmod(dst.c_str(), 0600);
    std::string t = tempFile("x");
    setEnqueuePrintFile(dst.c_str(), "exit 1;", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    EXPECT_EQ(modeOf(dst), 0600u);
    EXPECT_STREQ(getPrintCommandFailure(), "the print command ended with status 1");
    // With shared files asked for (FIX_WRITE_PERMISSIONS), the destination
    // becomes writable for everybody after the command, failed or not; a
    // destination that cannot be changed is said.
    EXPECT_EQ(setFixWritePermissionsPlib(1), 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    EXPECT_EQ(modeOf(dst), 0666u);
    const std::string missing = dir.file("no/such/dst.ps");
    setEnqueuePrintFile(missing.c_str(), "exit 1;", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("save/print: Cannot change write permissions for " + missing + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(setFixWritePermissionsPlib(0), 0);
    // A refusal in the command's own words (a queue that rejects jobs).
    setEnqueuePrintFile(nullptr, "echo 'lpr: Destination \"office\" is not accepting jobs.' >&2; exit 1;", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    EXPECT_STREQ(getPrintCommandFailure(),
                 "the print command ended with status 1:\nlpr: Destination \"office\" is not accepting jobs.");
    setEnqueuePrintFile(nullptr, "no-such-program-anywhere", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    EXPECT_NE(std::string(getPrintCommandFailure()).find("no-such-program-anywhere"), std::string::npos);
    setEnqueuePrintFile(nullptr, "cat >/dev/null <", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    EXPECT_STREQ(getPrintCommandFailure(), "");
    EXPECT_STREQ(getPrintCommandOutput(), "");
    // What a queue answers on its output (the job's number) is kept for the
    // program, failed or not; the command reads nothing from the terminal.
    setEnqueuePrintFile(nullptr, "read line; echo \"request id is office-7 (1 file(s)) [$line]\"; exit \"$#\"", 1);
    {
        const qtest::WaitingInput typed;
        ASSERT_TRUE(typed.ok());
        EXPECT_EQ(enqueuePrintFile(t.c_str()), 3);
    }
    EXPECT_STREQ(getPrintCommandOutput(), "request id is office-7 (1 file(s)) []");
    EXPECT_STREQ(getPrintCommandFailure(), "the print command ended with status 1");
    setEnqueuePrintFile(nullptr, "echo 'request id is office-8 (1 file(s))'; true", 1);
    EXPECT_EQ(enqueuePrintFile(t.c_str()), 0);
    EXPECT_STREQ(getPrintCommandOutput(), "request id is office-8 (1 file(s))");
    removeFileFreeFilename(strdup(t.c_str()), 0);
    EXPECT_FALSE(exists(t));  // no destination: removed without force
}

// A file the remove flag leaves to the print command is still there after
// the program's temporary folder has gone (as at the program's exit), in a
// folder of the user's own.
TEST_F(Handover, AFileLeftToTheCommandOutlivesTheProgram) {
    const std::string list = dir.file("handed");
    TestImage img = makeImage(Kind::Rgb, 4, 3);
    setPrinterFunctions(6);
    setEnqueuePrintFile(nullptr, ("printf '%s\\n' >'" + list + "'").c_str(), 0);
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 4, 3, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(4, img.data.data(), img.stride, 0, 3, PRINT_RGB, img.palette.data()), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    std::string handed = slurp(list);
    ASSERT_FALSE(handed.empty());
    handed.pop_back();
    const std::string own = qbase::privateTempDir();
    EXPECT_NE(handed.rfind(own + "/", 0), 0u) << handed;
    const std::string folder = handed.substr(0, handed.rfind('/'));
    EXPECT_EQ(modeOf(folder), 0700u);
    qbase::removePrivateTempDir();
    EXPECT_TRUE(exists(handed)) << handed;
    EXPECT_EQ(slurp(handed).substr(0, 2), "BM");
    unlink(handed.c_str());
}

// With the remove flag off and neither destination nor command, the hand-over
// gives 4 and the written file stays where it was written, also after the
// program's own temporary folder has gone.
TEST_F(Handover, AFileWithNowhereToGoOutlivesTheProgramWhenNotRemoved) {
    namespace fs = std::filesystem;
    const fs::path kept = qbase::tempBase() + "/velmor-kept-" + std::to_string(getuid());
    auto files = [&] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(kept, ec)) names.insert(e.path().string());
        return names;
    };
    const std::set<std::string> before = files();
    TestImage img = makeImage(Kind::Rgb, 4, 3);
    setPrinterFunctions(6);
    setEnqueuePrintFile(nullptr, nullptr, 0);
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 4, 3, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(4, img.data.data(), img.stride, 0, 3, PRINT_RGB, img.palette.data()), 0);
    EXPECT_EQ(getEndPrint()(0), 4);
    qbase::removePrivateTempDir();
    std::vector<std::string> added;
    for (const std::string &f : files())
        if (!before.count(f)) added.push_back(f);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(slurp(added[0]).substr(0, 2), "BM");
    unlink(added[0].c_str());
}

// A PNG write that fails inside libpng is said by libpng itself, on
// standard error, and the band fails with 3.
TEST_F(Handover, PngWriteErrorsAreLibpngsOwnOnStandardError) {
    TestImage img = makeImage(Kind::Rgb, 40, 30);
    setPrinterFunctions(0);
    setEnqueuePrintFile(dir.file("full.png").c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 40, 30, 300000, 300000, 0, 0), 0);
    qprint::setWriteBudget(40);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int band = getPrintBand()(40, img.data.data(), img.stride, 0, 30, PRINT_RGB, img.palette.data());
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    qprint::setWriteBudget(-1);
    EXPECT_EQ(band, 3);
    EXPECT_NE(err.find("libpng error: write failed"), std::string::npos) << err;
    EXPECT_EQ(out.find("libpng"), std::string::npos) << out;
    EXPECT_EQ(getEndPrint()(band), band);
}

TEST_F(Handover, RemoveFlagOffKeepsTheFile) {
    std::string t = tempFile("x");
    setEnqueuePrintFile(nullptr, nullptr, 0);
    removeFileFreeFilename(strdup(t.c_str()), 1);
    EXPECT_TRUE(exists(t));
    removeFileFreeFilename(nullptr, 1);
    unlink(t.c_str());
}

TEST_F(Handover, CopyMoveFile) {
    std::string src = dir.file("src"), dst = dir.file("dst");
    // An empty source gives an empty destination.
    qtest::writeFile(src, "");
    EXPECT_EQ(copyMoveFile(src.c_str(), dst.c_str(), 0, 0), 1);
    EXPECT_TRUE(exists(dst));
    EXPECT_EQ(slurp(dst), "");
    // Existing permission bits stay unless the copy is to be writable.
    std::string big(200000, 'q');
    qtest::writeFile(src, big);
    chmod(dst.c_str(), 0640);
    EXPECT_EQ(copyMoveFile(src.c_str(), dst.c_str(), 0, 0), 1);
    EXPECT_EQ(slurp(dst), big);
    EXPECT_EQ(modeOf(dst), 0640u);
    EXPECT_EQ(copyMoveFile(src.c_str(), dst.c_str(), 1, 1), 1);
    EXPECT_EQ(modeOf(dst), 0666u);
    EXPECT_FALSE(exists(src));
    // Missing source; a file copied onto itself stays whole.
    EXPECT_EQ(copyMoveFile(src.c_str(), dst.c_str(), 0, 0), 0);
    EXPECT_EQ(copyMoveFile(dst.c_str(), dst.c_str(), 1, 0), 1);
    EXPECT_EQ(slurp(dst), big);
    EXPECT_EQ(copyMoveFile(nullptr, dst.c_str(), 0, 0), 0);
    EXPECT_EQ(copyMoveFile(dst.c_str(), dir.file("no/such/folder").c_str(), 0, 0), 0);
}

TEST_F(Handover, FailedCopyLeavesDestinationAndSourceAlone) {
    std::string src = dir.file("src"), dst = dir.file("dst");
    qtest::writeFile(src, std::string(300000, 'n'));
    qtest::writeFile(dst, "OLD");
    qprint::setWriteBudget(70000);
    EXPECT_EQ(copyMoveFile(src.c_str(), dst.c_str(), 1, 1), 0);
    qprint::setWriteBudget(-1);
    EXPECT_EQ(slurp(dst), "OLD");
    EXPECT_TRUE(exists(src));
    EXPECT_EQ(qtest::listFiles(dir.path()).size(), 2u);  // no temporary file left
}

TEST_F(Handover, CopyToAnotherFileSystemAndItsFailure) {
    if (!g_spoolOnTmpfs || deviceOf(qbase::privateTempDir()) == deviceOf(dir.path()))
        GTEST_SKIP() << "no second file system for the spool";
    std::string dst = dir.file("far.bmp");
    qtest::writeFile(dst, "OLD");
    TestImage img = makeImage(Kind::Rgb, 40, 30);
    // The whole image goes to the spool with the band; the end only hands over.
    setPrinterFunctions(6);
    setEnqueuePrintFile(dst.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 40, 30, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(40, img.data.data(), img.stride, 0, 30, PRINT_RGB, img.palette.data()), 0);
    qprint::setWriteBudget(0);
    EXPECT_EQ(getEndPrint()(0), 4);
    qprint::setWriteBudget(-1);
    EXPECT_EQ(slurp(dst), "OLD");
    EXPECT_EQ(qtest::listFiles(dir.path()).size(), 1u);
    // The failed spool was removed (remove flag set, forced by the code).
    EXPECT_TRUE(qtest::listFiles(qbase::privateTempDir()).empty());

    JobCodes c = writeImage(6, PRINT_RGB, img, {30}, dst);
    EXPECT_EQ(c.end, 0);
    ASSERT_TRUE(writePam(dir.file("ref.pam"), visibleRgba(img), 40, 30, false));
    EXPECT_EQ(differingPixels(dst, dir.file("ref.pam")), 0);
    EXPECT_EQ(modeOf(dst), qbase::newFileMode());
}

// Each writer runs out of room while writing: with RLIMIT_FSIZE in a child
// process, and with an injected failure after a few bytes.
struct NoRoomCase {
    int slot;
    int jobType;
    Kind kind;
    const char *suffix;
};

class NoRoom : public testing::TestWithParam<NoRoomCase> {
protected:
    void TearDown() override {
        setEnqueuePrintFile(nullptr, nullptr, 0);
        qprint::setWriteBudget(-1);
    }
    BuildTreeDir dir;
};

TEST_P(NoRoom, ReturnsThreeAndLeavesTheOldDestination) {
    const NoRoomCase &c = GetParam();
    const std::string dst = dir.file(std::string("old.") + c.suffix);
    qtest::writeFile(dst, "OLD CONTENT");
    TestImage img = makeImage(c.kind, 400, 400, 0, 7);
    qbase::privateTempDir();  // made by this process, shared with the child

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &lim);
        JobCodes r = writeImage(c.slot, c.jobType, img, {100, 100, 100, 100}, dst);
        _exit(r.end == 3 && (r.band == 0 || r.band == 3) ? 0 : 10 + r.end);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "end code " << WEXITSTATUS(status) - 10;
    EXPECT_EQ(slurp(dst), "OLD CONTENT");

    for (long long budget : {0LL, 100LL, 5000LL}) {
        qprint::setWriteBudget(budget);
        JobCodes r = writeImage(c.slot, c.jobType, img, {100, 100, 100, 100}, dst);
        qprint::setWriteBudget(-1);
        EXPECT_EQ(r.init == 3 ? r.end : (r.band ? r.band : r.end), 3) << "budget " << budget;
        EXPECT_EQ(r.end, 3) << "budget " << budget;
        EXPECT_EQ(slurp(dst), "OLD CONTENT");
    }
    EXPECT_EQ(qtest::listFiles(dir.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Writers, NoRoom,
                         testing::Values(NoRoomCase{0, PRINT_RGB, Kind::Rgb, "png"},
                                         NoRoomCase{1, PRINT_INDEXED, Kind::Noise256, "gif"},
                                         NoRoomCase{2, PRINT_RGB, Kind::Rgb, "jpg"},
                                         NoRoomCase{3, PRINT_RGB, Kind::Rgb, "ppm"},
                                         NoRoomCase{4, PRINT_INDEXED, Kind::Noise256, "ps"},
                                         NoRoomCase{5, PRINT_RGB, Kind::Rgb, "tif"},
                                         NoRoomCase{6, PRINT_RGB, Kind::Rgb, "bmp"}),
                         [](const testing::TestParamInfo<NoRoomCase> &i) { return std::string(i.param.suffix); });

}  // namespace
