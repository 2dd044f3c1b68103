#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qbase/archive.h"
#include "qbase/bounds.h"
#include "qbase/leftovers.h"
#include "qbase/openfile.h"
#include "qbase/paths.h"
#include "qbase/process.h"
#include "qbase/random.h"
#include "qbase/safefile.h"
#include "qbase/tempdir.h"
#include "qtest.h"

using namespace qbase;

TEST(Process, ArgumentsAreNeverInterpretedByTheShell) {
    qtest::TempDir dir;
    std::string hostile = dir.file("a b; touch pwned $(touch pwned2) `x`");
    ASSERT_TRUE(qtest::writeFile(hostile, std::string("hello")));
    std::string out = dir.file("out");
    auto r = runUserCommand("cat", {hostile}, Redirect{"", out, "", false});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(qtest::readFile(out).size(), 5u);
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_NE(access("pwned2", F_OK), 0);
}

TEST(Process, UserCommandKeepsItsOwnOptionsAndReportsStatus) {
    qtest::TempDir dir;
    std::string out = dir.file("out");
    auto r = runUserCommand("printf '%s|' -x", {"a b", "c"}, Redirect{"", out, "", false});
    EXPECT_TRUE(r.ok());
    auto d = qtest::readFile(out);
    EXPECT_EQ(std::string(d.begin(), d.end()), "-x|a b|c|");
    EXPECT_EQ(runUserCommand("exit 3", {}).exitCode, 3);
    EXPECT_TRUE(runUserCommand("kill -9 $$", {}).signaled);
    EXPECT_FALSE(runProgram({"/no/such/program"}).started);
}

// A program's output and error output come back through a pipe, all of it
// up to twice what is to be kept, beyond that the last bytes kept; it reads
// no input.
TEST(Process, CapturedWordsKeepTheirEnd) {
    const struct {
        int bytes;
        size_t least, most;  // of what is kept
    } cases[] = {{8191, 8191, 8191}, {8192, 8192, 8192}, {8193, 4096, 4096}, {300000, 4096, 8192}};
    {
        // A line waits on this process's input: the program does not read it.
        const qtest::WaitingInput typed;
        ASSERT_TRUE(typed.ok());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.bytes);
            std::string said = "earlier";
            const auto r = runProgramCapturing(
                {"sh", "-c", "printf %0" + std::to_string(c.bytes) + "d 7 >&2; read line && echo read; exit 4"}, &said,
                4096);
            EXPECT_EQ(r.exitCode, 4);
            EXPECT_GE(said.size(), c.least);
            EXPECT_LE(said.size(), c.most);
            EXPECT_TRUE(!said.empty() && said == std::string(said.size() - 1, '0') + "7")
                << said.substr(0, 20) << "..." << said.substr(said.size() > 20 ? said.size() - 20 : 0);
        }
    }
    std::string said = "earlier";
    EXPECT_FALSE(runProgramCapturing({"/no/such/program"}, &said).started);
    EXPECT_EQ(said, "");
}

TEST(Process, CommandWordsAndProgramsThatCannotStart) {
    const struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"/usr/bin/viewer", {"/usr/bin/viewer"}},
        {"  viewer   -a\t--b=1 ", {"viewer", "-a", "--b=1"}},
        {"'/opt/my viewer/bin' \"two  words\" x'y z'w", {"/opt/my viewer/bin", "two  words", "xy zw"}},
        {"say '' \"\"", {"say", "", ""}},
        {"a;b $(c) `d` | e", {"a;b", "$(c)", "`d`", "|", "e"}},
        {"open 'unclosed quote", {"open", "unclosed quote"}},
    };
    for (const auto &c : cases) EXPECT_EQ(commandWords(c.text), c.words) << c.text;
    // A program that is not there cannot be started: -1 at once, no child.
    EXPECT_EQ(spawnProgram({"/no/such/program", "x"}), -1);
    qtest::TempDir dir;
    const std::string text = dir.file("text");
    ASSERT_TRUE(qtest::writeFile(text, std::string("")));
    EXPECT_EQ(spawnProgram({text}), -1);  // not executable
}

TEST(AtomicFile, FailureLeavesTheOldFileUntouched) {
    qtest::TempDir dir;
    std::string target = dir.file("design.dat");
    ASSERT_TRUE(writeFileAtomically(target, "old", 3));
    {
        AtomicFile f;
        FILE *s = f.open(target);
        ASSERT_NE(s, nullptr);
        fputs("new and longer", s);
        f.abort();
    }
    auto d = qtest::readFile(target);
    EXPECT_EQ(std::string(d.begin(), d.end()), "old");
    EXPECT_EQ(qtest::listFiles(dir.path()).size(), 1u);  // no temporary left

    // A write that runs out of room fails and keeps the old file.
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl{4, 4};
        setrlimit(RLIMIT_FSIZE, &rl);
        std::string big(100000, 'x');
        _exit(writeFileAtomically(target, big.data(), big.size()) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    d = qtest::readFile(target);
    EXPECT_EQ(std::string(d.begin(), d.end()), "old");
}

// A target that is no regular file (a pipe here; /dev/null and
// /dev/stdout alike) is written straight into and stays what it was:
// renamed over, it would become a plain file.
TEST(AtomicFile, APipeOrDeviceIsWrittenIntoNotReplaced) {
    qtest::TempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Held open for reading without waiting, so the writer finds a reader.
    const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    bool written = false;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        written = writeFileAtomically(pipe, "woven", 5);
        done = true;
    });
    std::string got;
    for (bool last = false; !last;) {
        last = done;
        char buf[64];
        const ssize_t n = read(in, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
        else usleep(10000);
    }
    writer.join();
    close(in);
    EXPECT_TRUE(written);
    EXPECT_EQ(got, "woven");
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nothing is left beside it, and a folder is no target.
    EXPECT_EQ(qtest::run({"sh", "-c", "ls -A '" + dir.path() + "' | grep -v -x pipe"}), 1);
    EXPECT_FALSE(writeFileAtomically(dir.path(), "x", 1));
}

TEST(AtomicFile, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
    const mode_t kept = umask(022);
    qtest::TempDir dir;
    struct Case {
        const char *what;
        int before;  // mode of the file already there, -1 none
        mode_t asked;
        ModeRule rule;
        mode_t after;
    } cases[] = {
        {"new file, default bits", -1, newFileMode(), ModeRule::KeepReplaced, 0644},
        {"replaced private file", 0600, newFileMode(), ModeRule::KeepReplaced, 0600},
        {"replaced shared file", 0664, 0644, ModeRule::KeepReplaced, 0664},
        {"password file is always private", 0644, 0600, ModeRule::Exact, 0600},
        {"writable for everybody when asked", 0600, 0666, ModeRule::Exact, 0666},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string target = dir.file("f" + std::to_string(n++));
        if (c.before >= 0) {
            ASSERT_TRUE(qtest::writeFile(target, std::string("old")));
            ASSERT_EQ(chmod(target.c_str(), mode_t(c.before)), 0);
        }
        ASSERT_TRUE(writeFileAtomically(target, "new", 3, c.asked, c.rule)) << c.what;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after) << c.what;
        // A new copy gets the bits asked for, and keeps them when copied over.
        ASSERT_TRUE(copyFileAtomically(target, target + ".copy", c.asked, c.rule));
        ASSERT_TRUE(copyFileAtomically(target, target + ".copy", c.asked, c.rule));
        ASSERT_EQ(stat((target + ".copy").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.asked) << c.what;
    }
    umask(kept);
}

TEST(MakeFolders, MakesEveryMissingLevelWithItsModeAndRefusesAFile) {
    qtest::TempDir dir;
    const mode_t kept = umask(022);
    const std::string deep = dir.file("a/b c/d");
    ASSERT_TRUE(makeFolders(deep, 0700));
    for (const std::string &p : {dir.file("a"), dir.file("a/b c"), deep}) {
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    // Present already (also with a trailing slash): true, nothing changed.
    EXPECT_TRUE(makeFolders(deep + "/", 0755));
    // A file in the way.
    ASSERT_TRUE(qtest::writeFile(dir.file("a/file"), std::string("x")));
    errno = 0;
    EXPECT_FALSE(makeFolders(dir.file("a/file"), 0700));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(makeFolders(dir.file("a/file/below"), 0700));
    EXPECT_FALSE(makeFolders("", 0700));
    // A symbolic link to a folder is the folder.
    ASSERT_EQ(symlink(deep.c_str(), dir.file("link").c_str()), 0);
    EXPECT_TRUE(makeFolders(dir.file("link"), 0700));
    umask(kept);
}

TEST(Paths, NamesFromTheStartFolderBecomeAbsolute) {
    qtest::TempDir dir;
    ASSERT_TRUE(makeFolders(dir.file("a/b"), 0700));
    ASSERT_EQ(symlink(dir.file("a/b").c_str(), dir.file("link").c_str()), 0);
    char *real = realpath(dir.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    free(real);
    const std::string a = root + "/a";
    struct Case {
        std::string folder, path, expected;
    };
    const Case cases[] = {
        {a, "m.png", a + "/m.png"},                       // the file need not exist (an output)
        {a, "./m.png", a + "/m.png"},
        {a + "/", "m.png", a + "/m.png"},
        {a + "/b", "../m.png", a + "/m.png"},
        {a + "/b", "../../a/./b/m.png", a + "/b/m.png"},
        {a, "b", a + "/b"},
        {a, "b/..", a},
        {a, ".", a},
        {root, "link", root + "/link"},           // a link keeps its own name
        {a, "none/m.png", a + "/none/m.png"},             // a missing folder: joined as given
        {a, "/etc/x", "/etc/x"},
        {a, "", ""},
        {"", "m.png", "m.png"},
    };
    for (const Case &c : cases) EXPECT_EQ(absoluteFrom(c.folder, c.path), c.expected) << c.folder << " + " << c.path;
    const std::string here = currentFolder();
    ASSERT_EQ(chdir(a.c_str()), 0);
    EXPECT_EQ(currentFolder(), a);
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST(TempDir, PrivateAndRemoved) {
    std::string d = privateTempDir();
    ASSERT_FALSE(d.empty());
    struct stat st;
    ASSERT_EQ(lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Its name says which process made it.
    pid_t maker = 0;
    EXPECT_TRUE(isPrivateTempDirName(d.substr(d.rfind('/') + 1), &maker)) << d;
    EXPECT_EQ(maker, getpid());
    std::string f = makeTempFile("x", ".gz");
    EXPECT_EQ(f.substr(f.size() - 3), ".gz");
    EXPECT_EQ(access(f.c_str(), F_OK), 0);
    removePrivateTempDir();
    EXPECT_NE(access(d.c_str(), F_OK), 0);
}

namespace {
long fixedRandom() { return 42; }
}  // namespace

TEST(Random, InjectableAndSeedable) {
    seedRandom(7);
    long a = qRandom();
    seedRandom(7);
    EXPECT_EQ(qRandom(), a);
    setRandomSource(fixedRandom);
    EXPECT_EQ(qRandom(), 42);
    setRandomSource(nullptr);
}

namespace {
long countingSource() {
    static long n = 0;
    return n++;
}
}  // namespace

// A thread's own random state gives random()'s sequence for the same seed,
// leaves the process-wide sequence where it was, and threads holding one each
// do not draw from one another's.
TEST(Random, ThreadStatesFollowRandomWithoutSharingIt) {
    std::vector<long> want;
    srandom(5);
    for (int i = 0; i < 1000; ++i) want.push_back(random());
    seedRandom(9);
    const long next = random();
    seedRandom(9);
    std::vector<std::vector<long>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&g] {
            ThreadRandom own;
            for (int round = 0; round < 20; ++round) {
                seedRandom(5);
                g.clear();
                for (int i = 0; i < 1000; ++i) g.push_back(qRandom());
            }
        });
    for (auto &t : threads) t.join();
    for (const auto &g : got) EXPECT_EQ(g, want);
    EXPECT_EQ(qRandom(), next);
}

// Batches continue random()'s own sequence: the values in a batch are those
// one call at a time would give, and random() and later batches go on from
// there, whatever the batch sizes (shorter and longer than the 31-word table).
TEST(Random, BatchesFollowTheSequenceOfSingleCalls) {
    const size_t sizes[] = {0, 1, 2, 30, 31, 32, 100, 4099};
    for (unsigned seed : {1u, 7u, 123456789u}) {
        srandom(seed);
        std::vector<long> want;
        for (int round = 0; round < 3; ++round)
            for (size_t n : sizes)
                for (size_t i = 0; i < n + 1; ++i) want.push_back(random());
        seedRandom(seed);
        std::vector<long> got;
        for (int round = 0; round < 3; ++round)
            for (size_t n : sizes) {
                std::vector<long> batch(n);
                qRandomBatch(batch.data(), n);
                got.insert(got.end(), batch.begin(), batch.end());
                got.push_back(random());
            }
        EXPECT_EQ(got, want) << "seed " << seed;
    }
    // An installed source is drawn from once per value.
    setRandomSource(countingSource);
    long first = qRandom(), batch[3];
    qRandomBatch(batch, 3);
    setRandomSource(nullptr);
    EXPECT_EQ(batch[0], first + 1);
    EXPECT_EQ(batch[2], first + 3);
}

// The bytes left in a stream, for memory streams, files and pipes, and the
// claims they can fill at an expansion factor, at and around each bound.
TEST(Bounds, BytesLeftAndTheClaimsTheyCanFill) {
    char text[] = "0123456789";
    FILE *m = fmemopen(text, 10, "rb");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(qbase::streamBytesLeft(m), 10);
    EXPECT_EQ(std::fgetc(m), '0');
    EXPECT_EQ(qbase::streamBytesLeft(m), 9);
    EXPECT_EQ(std::fgetc(m), '1') << "the position is kept";
    const uint64_t always = uint64_t(qbase::kAlwaysPlausibleBytes);
    EXPECT_TRUE(qbase::claimFitsStream(always, m, 1));
    EXPECT_FALSE(qbase::claimFitsStream(always + 1, m, 1));
    // 8 bytes left: 8 x 1032 bytes inflate from them at most.
    EXPECT_TRUE(qbase::claimFitsStream(always, m, qbase::kDeflateExpansion));
    std::fclose(m);
    const std::string path = qbase::privateTempDir() + "/bounds";
    FILE *f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, (1 << 20) - 1, SEEK_SET);
    std::fputc(0, f);
    std::rewind(f);
    EXPECT_EQ(qbase::streamBytesLeft(f), 1 << 20);
    const uint64_t inflated = uint64_t(1 << 20) * 1032;
    EXPECT_TRUE(qbase::claimFitsStream(inflated, f, qbase::kDeflateExpansion));
    EXPECT_FALSE(qbase::claimFitsStream(inflated + 1, f, qbase::kDeflateExpansion));
    EXPECT_FALSE(qbase::claimFitsStream(always + 1, f, 1));
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(qbase::streamBytesLeft(f), 0);
    std::fclose(f);
    std::remove(path.c_str());
    // A pipe's size is unknown: no claim is refused for it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *p = fdopen(fds[0], "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qbase::streamBytesLeft(p), -1);
    EXPECT_TRUE(qbase::claimFitsStream(uint64_t(1) << 40, p, 1));
    std::fclose(p);
    close(fds[1]);
    EXPECT_EQ(qbase::expansionBound(0, 1032), 0);
    EXPECT_EQ(qbase::expansionBound(3, 8, 2), 16);
    EXPECT_EQ(qbase::expansionBound(INT64_MAX, 1032), INT64_MAX);
}

TEST(OpenRegularFile, TakesOnlyRegularFilesAndNeverWaits) {
    qtest::TempDir dir;
    ASSERT_TRUE(qtest::writeFile(dir.file("file"), std::string("abc")));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        int extraFlags;
        int error;  // 0: opened
    } cases[] = {
        {dir.file("file"), 0, 0},          {dir.file("fifo"), 0, EINVAL},   {"/dev/zero", 0, EINVAL},
        {dir.file("folder"), 0, EISDIR},   {dir.file("link"), 0, 0},        {dir.file("link"), O_NOFOLLOW, ELOOP},
        {dir.file("none"), 0, ENOENT},
    };
    alarm(20);  // a reader that waits on the FIFO ends the test
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        const int fd = openRegularFile(c.path, c.extraFlags);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again once known to be a file";
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
        FILE *f = fopenRegularFile(c.path);
        EXPECT_EQ(f != nullptr, c.error == 0 || c.extraFlags != 0);
        if (f) std::fclose(f);
        std::string text = "old";
        EXPECT_EQ(readRegularFile(c.path, text, SIZE_MAX, c.extraFlags), c.error == 0);
        EXPECT_EQ(text, c.error == 0 ? "abc" : "");
        EXPECT_EQ(readableRegularFile(c.path), c.error == 0 || c.extraFlags != 0);
    }
    std::string head;
    EXPECT_TRUE(readRegularFile(dir.file("file"), head, 2));
    EXPECT_EQ(head, "ab");
    EXPECT_EQ(openRegularFile(static_cast<const char *>(nullptr)), -1);
    alarm(0);
}

namespace {
long long fixedClock() { return 1700000000; }
}  // namespace

TEST(Clock, FollowsTheInstalledSourceAndFallsBackToTime) {
    setClockSource(fixedClock);
    EXPECT_EQ(qClockSeconds(), 1700000000);
    setClockSource(nullptr);
    const long long before = (long long)time(nullptr);
    const long long now = qClockSeconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, (long long)time(nullptr));
}


// The members of an archive come from its directory, without unpacking:
// names and the sizes it claims; a file that is no zip archive, or a
// damaged one, is said to be so.
TEST(Archive, MembersAreListedFromTheDirectory) {
    qtest::TempDir dir;
    std::vector<ArchiveMember> members;
    std::string why;
    if (qtest::haveTool("zip")) {
        qtest::writeFile(dir.file("a.INF"), std::string(3000, 'a'));
        qtest::writeFile(dir.file("b.rap"), std::string("small"));
        ASSERT_EQ(qtest::run({"sh", "-c", "cd \"$0\" && zip -q -9 made.zip a.INF b.rap", dir.path()}), 0);
        ASSERT_TRUE(listZipMembers(dir.file("made.zip"), &members, &why)) << why;
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].name, "a.INF");
        EXPECT_EQ(members[0].size, 3000u);
        EXPECT_LT(members[0].packedSize, 3000u);
        EXPECT_EQ(members[1].name, "b.rap");
        EXPECT_EQ(members[1].size, 5u);
    }
    // A claim of a gigabyte in an archive of a few bytes is listed as
    // claimed (nothing is unpacked to learn it).
    qtest::writeFile(dir.file("claims.zip"), qtest::storedZip({{"x.INF", "tiny", int64_t(1) << 30}}));
    ASSERT_TRUE(listZipMembers(dir.file("claims.zip"), &members, &why)) << why;
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].size, uint64_t(1) << 30);
    // Bytes before the archive (a self-extracting start) are allowed for.
    qtest::writeFile(dir.file("prefixed.zip"), std::string(100, 'p') + qtest::storedZip({{"m", "data"}}));
    ASSERT_TRUE(listZipMembers(dir.file("prefixed.zip"), &members, &why)) << why;
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "m");

    qtest::writeFile(dir.file("text.zip"), std::string("no archive at all, only words"));
    EXPECT_FALSE(listZipMembers(dir.file("text.zip"), &members, &why));
    EXPECT_EQ(why.rfind("no zip archive", 0), 0u) << why;
    std::string cut = qtest::storedZip({{"m", "data"}, {"n", "more"}});
    cut.erase(cut.size() - 22 - 40, 10);  // ten bytes out of the directory
    qtest::writeFile(dir.file("cut.zip"), cut);
    EXPECT_FALSE(listZipMembers(dir.file("cut.zip"), &members, &why));
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
    ASSERT_EQ(mkfifo(dir.file("fifo.zip").c_str(), 0600), 0);
    alarm(20);
    EXPECT_FALSE(listZipMembers(dir.file("fifo.zip"), &members, &why));
    alarm(0);
}

// Members past their kind's limit, or an archive past the sum, are refused
// before the command runs, the member named; a member that claims less than
// it holds is stopped by the file size limit and refused by its real size.
TEST(Archive, UnpackingIsBoundedBeforeAndWhileItRuns) {
    if (!qtest::haveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    qtest::TempDir dir;
    const MemberLimit limitOf = [](const std::string &name) -> int64_t {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".INF") == 0 ? 1000 : 64 << 10;
    };
    struct Case {
        const char *label;
        std::vector<qtest::ZipMember> members;
        const char *refusal;  // "" unpacked
        bool ran;
    } cases[] = {
        {"fits", {{"a.INF", std::string(900, 'i')}, {"b.RAP", std::string(5000, 'r')}}, "", true},
        {"claims too much", {{"a.INF", "tiny", int64_t(1) << 30}}, "the member a.INF unpacks to 1073741824 bytes", false},
        {"kind limit", {{"a.INF", std::string(1001, 'i')}}, "the member a.INF unpacks to 1001 bytes, more than the 1000", false},
        {"sum", {{"a.RAP", std::string(60 << 10, 'a')}, {"b.RAP", std::string(60 << 10, 'b')}}, "together, more than",
         false},
        {"claims less", {{"big.RAP", std::string(1 << 20, 'z'), 10}}, "the member big.RAP unpacks to", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string archive = dir.file(std::string(c.label) + ".zip"), into = dir.file(c.label);
        qtest::writeFile(archive, qtest::storedZip(c.members));
        ASSERT_EQ(mkdir(into.c_str(), 0700), 0);
        const UnpackResult r = unpackArchive("unzip -qq -o", archive, into, limitOf, 100 << 10);
        EXPECT_EQ(r.ran, c.ran);
        if (!*c.refusal) {
            EXPECT_EQ(r.refusal, "");
            EXPECT_EQ(qtest::readText(into + "/a.INF"), std::string(900, 'i'));
        } else {
            EXPECT_EQ(r.refusal.rfind(c.refusal, 0) == 0 || r.refusal.find(c.refusal) != std::string::npos, true)
                << r.refusal;
        }
        struct stat st;
        // Nothing past the limit was written.
        for (const qtest::ZipMember &m : c.members) {
            if (stat((into + "/" + m.name).c_str(), &st) == 0) {
                EXPECT_LE(st.st_size, (64 << 10) + 1024) << m.name;
            }
        }
        if (!c.ran) {
            for (const qtest::ZipMember &m : c.members) {
                EXPECT_NE(stat((into + "/" + m.name).c_str(), &st), 0) << m.name;
            }
        }
    }
}

// Copying never waits on a FIFO put where the file to copy should be.
TEST(AtomicFile, CopyRefusesASpecialFileAtOnce) {
    qtest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        _exit(copyFileAtomically(dir.file("fifo"), dir.file("copy")) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(access(dir.file("copy").c_str(), F_OK), 0);
}

namespace {

std::vector<std::string> leftoverNames(const std::string &folder) {
    std::vector<std::string> out;
    for (const std::string &p : qtest::listFiles(folder)) {
        const std::string name = p.substr(p.rfind('/') + 1);
        if (isSaveTempName(name)) out.push_back(name);
    }
    return out;
}

// Six letters and digits: `tag` and this process's id (folder names that
// parallel runs of the test do not share).
std::string leftoverTail(char tag) {
    std::string t(1, tag);
    unsigned v = unsigned(getpid());
    for (int i = 0; i < 5; ++i, v /= 36) t += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    return t;
}

// A process id that no process has now.
pid_t endedProcessId() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST(Leftovers, NamesOfSaveTemporariesAndPrivateFolders) {
    const struct {
        const char *name;
        bool save, folder;
        pid_t pid;
    } cases[] = {
        {".design.fab.part123.aB3xYz", true, false, 123},
        {".a.part9.zzzzzz", true, false, 9},
        {"..part123.aB3xYz", false, false, 0},      // no name before
        {".design.part.aB3xYz", false, false, 0},   // no process id
        {".design.part12x.aB3xYz", false, false, 0},
        {".design.part0.aB3xYz", false, false, 0},
        {".design.part12.aB3x", false, false, 0},   // short random part
        {".design.part12.aB3x-z", false, false, 0},
        {"design.part12.aB3xYz", false, false, 0},  // not hidden
        {"velmor-4711-q1W2e3", false, true, 4711},
        {"velmor-q1W2e3", false, false, 0},         // the earlier form names no maker
        {"velmor--q1W2e3", false, false, 0},
        {"velmor-12-q1W2e", false, false, 0},
        {"velmor-4711.q1W2e3", false, false, 0},    // another separator
    };
    for (const auto &c : cases) {
        pid_t pid = 0;
        EXPECT_EQ(isSaveTempName(c.name, &pid), c.save) << c.name;
        if (c.save) EXPECT_EQ(pid, c.pid) << c.name;
        pid = 0;
        EXPECT_EQ(isPrivateTempDirName(c.name, &pid), c.folder) << c.name;
        if (c.folder) EXPECT_EQ(pid, c.pid) << c.name;
    }
    // The writer's own names are of that form, also for a very long name.
    qtest::TempDir dir;
    for (const std::string &name : {std::string("short"), std::string(240, 'n')}) {
        std::string temp;
        const int fd = openSaveTemp(dir.file(name), temp);
        ASSERT_GE(fd, 0) << strerror(errno);
        pid_t pid = 0;
        EXPECT_TRUE(isSaveTempName(temp.substr(temp.rfind('/') + 1), &pid)) << temp;
        EXPECT_EQ(pid, getpid());
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(fd);
        unlink(temp.c_str());
    }
}

// A save killed at any moment leaves the old file whole; its temporary file
// stays while the saving process lives and goes with the next save into the
// folder once it has been killed. Files that only look alike, those of a
// live process and those someone holds stay.
TEST(Leftovers, AKilledSaveKeepsTheTargetAndTheNextSaveSweepsItsFile) {
    qtest::TempDir dir;
    const std::string target = dir.file("design.fab");
    ASSERT_TRUE(writeFileAtomically(target, "old", 3));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t saver = fork();
    if (saver == 0) {
        close(ready[0]);
        AtomicFile f;
        FILE *s = f.open(target);
        if (!s) _exit(2);
        fputs("half of the new", s);
        fflush(s);
        if (write(ready[1], "x", 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(leftoverNames(dir.path()).size(), 1u);

    // Look-alikes: not hidden, a folder, a dead maker's file that someone
    // holds; and one of a dead maker nobody holds.
    const pid_t ended = endedProcessId();
    const std::string tail = ".part" + std::to_string(ended) + ".aaaaaa";
    ASSERT_TRUE(qtest::writeFile(dir.file("shown" + tail), "x"));
    ASSERT_EQ(mkdir(dir.file(".folder" + tail).c_str(), 0700), 0);
    ASSERT_TRUE(qtest::writeFile(dir.file(".held" + tail), "x"));
    const int held = open(dir.file(".held" + tail).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_TRUE(qtest::writeFile(dir.file(".gone" + tail), "x"));
    // A running maker's file that nobody holds (a file system without locks).
    const std::string liveName = ".live.part" + std::to_string(getpid()) + ".bbbbbb";
    ASSERT_TRUE(qtest::writeFile(dir.file(liveName), "x"));
    // A maker's number now taken by a process that started after the file
    // was last written (numbers are reused): not its maker.
    const std::string reusedName = ".reused.part";
    const pid_t later = fork();
    if (later == 0) {
        for (;;) pause();
    }
    const std::string reused = dir.file(reusedName + std::to_string(later) + ".cccccc");
    ASSERT_TRUE(qtest::writeFile(reused, "x"));
    timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(reused.c_str(), hourAgo), 0);

    // While the saver runs, another save in the folder takes only the dead
    // maker's unheld file and the one whose number went to a later process.
    EXPECT_EQ(sweepSaveLeftovers(dir.path()), 2);
    EXPECT_EQ(leftoverNames(dir.path()).size(), 3u);  // the saver's, the held one and the live maker's
    EXPECT_EQ(access(dir.file(".gone" + tail).c_str(), F_OK), -1);
    EXPECT_EQ(access(reused.c_str(), F_OK), -1);
    kill(later, SIGKILL);
    waitpid(later, nullptr, 0);

    kill(saver, SIGKILL);
    waitpid(saver, nullptr, 0);
    auto d = qtest::readFile(target);
    EXPECT_EQ(std::string(d.begin(), d.end()), "old");
    ASSERT_TRUE(writeFileAtomically(dir.file("other.fab"), "next", 4));
    std::vector<std::string> left = leftoverNames(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".held" + tail, liveName}));
    EXPECT_EQ(access(dir.file("shown" + tail).c_str(), F_OK), 0);
    EXPECT_EQ(access(dir.file(".folder" + tail).c_str(), F_OK), 0);
    close(held);
    d = qtest::readFile(target);
    EXPECT_EQ(std::string(d.begin(), d.end()), "old");
}

// The private folders of ended processes go with their content at the next
// start; those of running processes, held ones and the earlier form's
// non-empty or recent ones stay.
TEST(Leftovers, PrivateFoldersOfEndedProcessesAreSweptAtStart) {
    const std::string base = tempBase();
    const pid_t ended = endedProcessId();
    auto make = [&](const std::string &name, bool withFile) {
        const std::string p = base + "/" + name;
        EXPECT_EQ(mkdir(p.c_str(), 0700), 0) << p;
        if (withFile) EXPECT_TRUE(qtest::writeFile(p + "/prtAbCdEf", "partial spool"));
        return p;
    };
    const std::string dead = make("velmor-" + std::to_string(ended) + "-" + leftoverTail('d'), true);
    const std::string deadHeld = make("velmor-" + std::to_string(ended) + "-" + leftoverTail('h'), false);
    const std::string live = make("velmor-" + std::to_string(getpid()) + "-" + leftoverTail('l'), true);
    const std::string oldEmpty = make("velmor-" + leftoverTail('o'), false);
    const std::string oldFull = make("velmor-" + leftoverTail('O'), true);
    const std::string newEmpty = make("velmor-" + leftoverTail('n'), false);
    for (const std::string &p : {oldEmpty, oldFull}) {
        timeval tv[2] = {{time(nullptr) - 3 * 24 * 3600, 0}, {time(nullptr) - 3 * 24 * 3600, 0}};
        ASSERT_EQ(utimes(p.c_str(), tv), 0);
    }
    const int held = open(deadHeld.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    qtest::TempDir other;
    sweepLeftoversAtStart({other.path()});
    EXPECT_EQ(access(dead.c_str(), F_OK), -1);
    EXPECT_EQ(access(oldEmpty.c_str(), F_OK), -1);
    for (const std::string &p : {deadHeld, live, oldFull, newEmpty}) EXPECT_EQ(access(p.c_str(), F_OK), 0) << p;
    close(held);
    for (const std::string &p : {deadHeld, live, oldFull, newEmpty}) removeTree(p);
}
