// The printers of slots 25-115: the job header and the band records they
// leave for the printing programs, the per-user job folder, cancelling, and a
// missing program, and the sweep of the files of jobs whose program has
// ended. A stand-in of each program that does nothing keeps the files for
// the checks.
#include "qtest.h"
#include "qprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::vector<std::string> lines(const std::vector<uint8_t> &data) {
    std::vector<std::string> out;
    std::string cur;
    for (uint8_t c : data) {
        if (c == '\n') out.push_back(cur), cur.clear();
        else cur += char(c);
    }
    return out;
}

// A run tree whose printing programs do nothing, the job folder under it.
class OutsideJobs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        mkdir(dir.file("bin").c_str(), 0755);
        mkdir(dir.file("common").c_str(), 0755);
        for (const char *p : {"qspawngp", "qgutenp"}) {
            std::string path = dir.file(std::string("common/") + p);
            ASSERT_TRUE(qtest::writeFile(path, std::string("#!/bin/sh\nexit 0\n")));
            chmod(path.c_str(), 0755);
        }
        ASSERT_EQ(chdir(dir.file("bin").c_str()), 0);
        setenv("TMPDIR", dir.path().c_str(), 1);
        jobs = dir.path() + "/qprint-jobs-" + std::to_string(getuid());
        setEnqueuePrintFile("/dev/null/printed", "lpr -P weave", 1);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_), 0);
        unsetenv("TMPDIR");
        setBidirectionalPrinting(0);
        setEnqueuePrintFile(nullptr, nullptr, 1);
    }

    struct Job {
        int end = -1;
        std::vector<std::string> header;
        std::string output;
    };

    // Runs a job of RGB bands of the given heights and reads the two files.
    Job run(int slot, int dpi, std::vector<int> bands, int type = PRINT_RGB, int width = 6) {
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *name, *profile;
        setPrinterFunctions(slot);
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
        int height = 0;
        for (int b : bands) height += b;
        Job j;
        testing::internal::CaptureStdout();
        int code = getInitPrint()(type, 1, width, height, dpi * 1000, dpi * 1000, 11, 22);
        std::vector<uint8_t> rows(size_t(width) * 3 * 200, 0x5a);
        uint8_t palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 7);
        int first = 0;
        for (int b : bands) {
            if (code == 0) code = getPrintBand()(width, rows.data(), width * 3, first, b, type, palette);
            first += b;
        }
        j.end = getEndPrint()(code);
        j.output = testing::internal::GetCapturedStdout();
        for (const auto &f : qtest::listFiles(jobs)) {
            auto content = qtest::readFile(f);
            if (content.size() > 4 && content[0] == '/') j.header = lines(content);
            unlink(f.c_str());
        }
        return j;
    }

    // A job of one RGB band on `slot`, its files left as the program leaves
    // them: the names of the files it added to the job folder.
    std::set<std::string> printLeaving(int slot) {
        const auto before = qtest::listFiles(jobs);
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *name, *profile;
        setPrinterFunctions(slot);
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
        uint8_t rows[18] = {};
        testing::internal::CaptureStdout();
        int code = getInitPrint()(PRINT_RGB, 0, 6, 1, 720000, 720000, 0, 0);
        if (code == 0) code = getPrintBand()(6, rows, 18, 0, 1, PRINT_RGB, nullptr);
        EXPECT_EQ(getEndPrint()(code), 0) << slot;
        testing::internal::GetCapturedStdout();
        std::set<std::string> added;
        for (const auto &f : qtest::listFiles(jobs))
            if (std::find(before.begin(), before.end(), f) == before.end()) added.insert(f);
        return added;
    }

    // True once nobody holds the files' locks (their program has ended).
    static bool released(const std::set<std::string> &files) {
        for (const std::string &f : files) {
            const int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
            bool unheld = false;
            for (int i = 0; fd >= 0 && i < 100 && !(unheld = flock(fd, LOCK_EX | LOCK_NB) == 0); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fd >= 0) close(fd);
            if (!unheld) return false;
        }
        return true;
    }

    qtest::TempDir dir;
    std::string jobs;
    char cwd_[PATH_MAX];
};

TEST_F(OutsideJobs, HeaderLinesBySlotResolutionAndDirection) {
    struct Row {
        int slot, dpi, bidirectional;
        const char *adjustments, *driver, *ink, *media, *paper, *resolution;
    } rows[] = {
        {61, 720, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "escp2-pro-xl", "CMYK", "Plain", "A3", "720mwuni"},
        {61, 720, 1, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "escp2-pro-xl", "CMYK", "Plain", "A3", "720mw"},
        {61, 360, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "escp2-pro-xl", "CMYK", "Plain", "A3", "360mw"},
        {31, 600, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "bjc-iP4000", "", "Plain", "A4", "600x600dpi"},
        {27, 600, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "pcl-1100", "", "Plain", "A4", "600dpi"},
        {65, 1440, 0, "1.400000 1.000000 1.400000 1.000000 1.400000 1.000000 1.000000 1.000000 1.100000 1.100000",
         "escp2-c70", "CMYK", "Photo", "A4", "1440x720swuni"},
        {74, 1440, 1, "1.300000 1.000000 1.300000 1.000000 1.300000 1.000000 1.000000 1.000000 1.100000 1.300000",
         "escp2-870", "PhotoCMYK", "Photo", "A4", "1440x720sw"},
        {76, 1440, 1, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.200000 1.200000",
         "escp2-890", "PhotoCMYK", "Photo", "A4", "1440x720sw"},
        {81, 1440, 1, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.100000 1.200000",
         "escp2-2100", "PhotoCMYK", "Photo", "A3", "1440x720sw"},
        {83, 720, 0, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.100000 1.200000",
         "escp2-r200", "PhotoCMYK", "Photo", "A4", "720swuni"},
        {83, 1440, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.100000 1.200000",
         "escp2-r200", "PhotoCMYK", "Photo", "A4", "1440x720swuni"},
        {110, 720, 0, "1.100000 1.000000 1.100000 1.000000 1.100000 1.000000 1.000000 1.000000 1.100000 1.000000",
         "escp2-r2400", "", "MatteHeavy", "w907h1275", "720sw"},
        {111, 2880, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0.700000 0.700000",
         "escp2-r3000", "", "Coated", "w907h1275", "2880x1440sw"},
        {103, 2880, 0, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.000000 0.900000",
         "escp2-t50", "", "Coated", "A4", "2880x1440sw"},
        {103, 5760, 0, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.000000 0.900000",
         "escp2-t50", "", "Coated", "A4", "5760x2880sw"},
        {103, 720, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0.700000 0.700000",
         "escp2-t50", "", "Coated", "A4", "720sw"},
        // The gutenprint values are the process's: group 8, and groups 9 and
        // 10 at other resolutions, keep those of the job before (here the
        // 720 dpi job of slot 103, then the 2880 dpi job of slot 104).
        {98, 1440, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 0.700000 0.700000",
         "escp2-dx8400", "", "Coated", "A4", "1440x720sw"},
        {104, 2880, 0, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.000000 0.900000",
         "escp2-t60", "", "Coated", "A4", "2880x1440sw"},
        {104, 360, 0, "1.200000 1.000000 1.200000 1.000000 1.200000 1.000000 1.000000 1.000000 1.000000 0.900000",
         "escp2-t60", "", "Coated", "A4", "360sw"},
        {99, 2880, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "escp2-r800", "", "Coated", "A4", "2880x720sw"},
        // A dpi without a name keeps the previous job's name.
        {114, 150, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "ps2", "", "Plain", "", "2880x720sw"},
        {28, 300, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "pcl-1120", "", "Plain", "A3", "300dpi"},
        // The HP CP1700 sets no paper: the previous gimp-print job's.
        {30, 600, 0, "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000",
         "pcl-900", "", "Plain", "A3", "600dpi"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE("slot " + std::to_string(r.slot) + " at " + std::to_string(r.dpi));
        setBidirectionalPrinting(r.bidirectional);
        Job j = run(r.slot, r.dpi, {100, 50});
        ASSERT_EQ(j.end, 0) << j.output;
        ASSERT_EQ(j.header.size(), 16u);
        EXPECT_EQ(j.header[0].rfind(jobs + "/prn", 0), 0u) << j.header[0];
        EXPECT_EQ(j.header[1], "/dev/null/printed");
        EXPECT_EQ(j.header[2], "lpr -P weave");
        EXPECT_EQ(j.header[3], "1");
        EXPECT_EQ(j.header[4], "6 150 11 22");
        EXPECT_EQ(j.header[5], std::to_string(r.bidirectional));
        EXPECT_EQ(j.header[6], r.adjustments);
        EXPECT_EQ(j.header[7], r.driver);
        EXPECT_EQ(j.header[8], r.ink);
        EXPECT_EQ(j.header[9], r.media);
        EXPECT_EQ(j.header[10], r.paper);
        EXPECT_EQ(j.header[11], r.resolution);
        EXPECT_EQ(j.header[12], std::to_string(r.dpi));
        EXPECT_EQ(j.header[13], "2");
        EXPECT_EQ(j.header[14], "100");
        EXPECT_EQ(j.header[15], "50");
        bool gimpPrint = strstr(r.driver, "pcl-") || (r.slot >= 61 && r.slot <= 86);
        EXPECT_EQ(j.output, gimpPrint ? "" : "hor dpi " + std::to_string(r.dpi) + " res " + r.resolution + "\n");
    }
}

TEST_F(OutsideJobs, BandRecordsCarryAPaletteOnlyForIndexedBands) {
    setEnqueuePrintFile(dir.file("out").c_str(), nullptr, 0);
    // Keep the data file: the header names it.
    for (int type : {PRINT_INDEXED, PRINT_RGB, PRINT_BILEVEL}) {
        SCOPED_TRACE(type);
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *name, *profile;
        setPrinterFunctions(114);
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
        uint8_t rows[4 * 9], palette[768];
        for (int i = 0; i < 36; ++i) rows[i] = uint8_t(i + 1);
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t(255 - i);
        ASSERT_EQ(getInitPrint()(type, 0, 3, 5, 300000, 300000, 0, 0), 0);
        ASSERT_EQ(getPrintBand()(3, rows, 9, 0, 4, type, palette), 0);
        ASSERT_EQ(getPrintBand()(3, rows, 9, 4, 1, type, palette), 0);
        EXPECT_EQ(getPrintBand()(3, nullptr, 9, 5, 1, type, palette), 4);
        testing::internal::CaptureStdout();
        ASSERT_EQ(getEndPrint()(0), 0);
        testing::internal::GetCapturedStdout();
        std::vector<uint8_t> data;
        for (const auto &f : qtest::listFiles(jobs)) {
            auto content = qtest::readFile(f);
            if (!(content.size() > 4 && content[0] == '/')) data = content;
            unlink(f.c_str());
        }
        ASSERT_EQ(data.size(), 788u + 36 + 788 + 9);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(data[size_t(i)], 0);
        for (int i = 0; i < 768; ++i) ASSERT_EQ(data[size_t(4 + i)], type == PRINT_INDEXED ? palette[i] : 0) << i;
        EXPECT_EQ(data[772], type);
        EXPECT_EQ(data[773] | data[774] | data[775], 0);
        auto le = [&](size_t at) { return int(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24); };
        EXPECT_EQ(le(776), 4);
        EXPECT_EQ(le(780), 9);
        EXPECT_EQ(le(784), 0);
        EXPECT_EQ(std::vector<uint8_t>(data.begin() + 788, data.begin() + 788 + 36), std::vector<uint8_t>(rows, rows + 36));
        EXPECT_EQ(le(788 + 36 + 776), 1);
        EXPECT_EQ(le(788 + 36 + 784), 4);
    }
}

TEST_F(OutsideJobs, SingleRowBandsGrowTheBandTable) {
    Job j = run(26, 300, std::vector<int>(41, 1));
    ASSERT_EQ(j.end, 0);
    ASSERT_EQ(j.header.size(), 14u + 41);
    EXPECT_EQ(j.header[13], "41");
    EXPECT_EQ(j.header.back(), "1");
}

TEST_F(OutsideJobs, CancelLeavesNoFile) {
    Job j = run(70, 720, {3, 4});
    ASSERT_EQ(j.end, 0);
    int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
    PrinterResolution rx[7], ry[7];
    const char *name, *profile;
    setPrinterFunctions(70);
    getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
    uint8_t rows[18] = {};
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 6, 2, 720000, 720000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(6, rows, 18, 0, 1, PRINT_RGB, nullptr), 0);
    EXPECT_EQ(qtest::listFiles(jobs).size(), 1u);
    EXPECT_EQ(getEndPrint()(9), 9);
    EXPECT_TRUE(qtest::listFiles(jobs).empty());
    // The job folder is the user's own, closed to others.
    struct stat st;
    ASSERT_EQ(lstat(jobs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

// Files of jobs whose printing program has ended go at the next job; what a
// live program still holds, a stream kept for the user and files of other
// running processes stay.
TEST_F(OutsideJobs, FilesOfEndedJobsGoAtTheNextJob) {
    // The second family's program stays until it is stopped.
    const std::string pidFile = dir.file("helper.pid");
    ASSERT_TRUE(qtest::writeFile(dir.file("common/qgutenp"),
                                 "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 60\n"));
    // A process that has ended, and one that runs (this one's parent).
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    ASSERT_EQ(qtest::listFiles(jobs).size(), 0u);
    chmod(dir.file("common/qgutenp").c_str(), 0755);
    const std::set<std::string> first = printLeaving(61);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_TRUE(released(first));
    // Planted: a killed job and a printer stream of an ended process (go);
    // one of a running process, a file held by a lock, a stream kept for the
    // user, another file, and files of the earlier form fresh or untouched
    // for 23 hours (stay); earlier-form files untouched for 25 hours or two
    // days (go).
    const std::string dead = jobs + "/prn" + std::to_string(ended) + ".aB3dE9";
    const std::string deadStream = jobs + "/out" + std::to_string(ended) + ".Zz0001";
    const std::string running = jobs + "/prn" + std::to_string(getppid()) + ".aB3dE9";
    const std::string held = jobs + "/out" + std::to_string(ended) + ".Zz0000";
    const std::string kept = jobs + "/kept-out" + std::to_string(ended) + ".Zz0000";
    const std::string other = jobs + "/notes.txt", fresh = jobs + "/prnQw12Er", old = jobs + "/prnOld123";
    const std::string hours23 = jobs + "/prnH23abc", hours25 = jobs + "/prnH25abc";
    for (const std::string &f : {dead, deadStream, running, held, kept, other, fresh, old, hours23, hours25})
        ASSERT_TRUE(qtest::writeFile(f, "x"));
    for (const auto &[file, age] : {std::pair{old, 2 * 86400}, {hours23, 23 * 3600}, {hours25, 25 * 3600}}) {
        const timespec touched[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), touched, 0), 0);
    }
    const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    const std::set<std::string> live = printLeaving(99);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(first.count(*live.begin()), 0u);
    // The first jobs' program has ended: gone at this job; the live one's
    // files stay.
    const std::set<std::string> next = printLeaving(61);
    std::set<std::string> expected = live;
    expected.insert(next.begin(), next.end());
    for (const std::string &f : {running, held, kept, other, fresh, hours23}) expected.insert(f);
    const auto left = qtest::listFiles(jobs);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);

    // Once the live program ends, its files go at the next job.
    pid_t helper = 0;
    for (int i = 0; i < 100 && !(helper = std::atoi(qtest::readText(pidFile).c_str())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(helper, 0);
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    // Its lock goes with it.
    ASSERT_TRUE(released(live));
    const std::set<std::string> last = printLeaving(61);
    const auto after = qtest::listFiles(jobs);
    for (const std::string &f : live) EXPECT_EQ(std::count(after.begin(), after.end(), f), 0) << f;
    for (const std::string &f : last) EXPECT_EQ(std::count(after.begin(), after.end(), f), 1) << f;
    close(holder);
}

TEST_F(OutsideJobs, AFolderThatIsNotOursIsNotUsed) {
    // A symbolic link planted where the job folder goes.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), jobs.c_str()), 0);
    mkdir(dir.file("elsewhere").c_str(), 0700);
    setPrinterFunctions(70);
    testing::internal::CaptureStdout();
    EXPECT_EQ(getInitPrint()(PRINT_RGB, 0, 6, 2, 720000, 720000, 0, 0), 3);
    EXPECT_EQ(getEndPrint()(3), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(qtest::listFiles(dir.file("elsewhere")).empty());
}

TEST_F(OutsideJobs, AMissingProgramFailsTheJobAndRemovesItsFiles) {
    unlink(dir.file("common/qgutenp").c_str());
    chmod(dir.file("common/qspawngp").c_str(), 0644);  // not executable
    for (int slot : {99, 61}) {
        Job j = run(slot, 720, {2});
        EXPECT_EQ(j.end, 3) << slot;
        EXPECT_NE(j.output.find("Cannot start the printing program ../common/"), std::string::npos) << j.output;
        EXPECT_TRUE(j.header.empty());
        EXPECT_TRUE(qtest::listFiles(jobs).empty());
    }
}

TEST_F(OutsideJobs, ALineBreakInTheDestinationOrCommandStopsTheJob) {
    // The programs read the job file line by line: a line break would let the
    // name write lines of its own, a print command among them.
    struct Case {
        const char *destination, *command;
    } cases[] = {
        {"/dev/null/printed\nrm -rf $HOME", "lpr -P weave"},
        {"/dev/null/printed", "lpr -P weave\nrm -rf $HOME"},
        {"/dev/null/printed\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination + std::string(" | ") + c.command);
        setEnqueuePrintFile(c.destination, c.command, 1);
        for (int slot : {99, 61}) {
            Job j = run(slot, 720, {2});
            EXPECT_EQ(j.end, 3) << slot;
            EXPECT_NE(j.output.find("holds a line break"), std::string::npos) << j.output;
            EXPECT_TRUE(j.header.empty());
            EXPECT_TRUE(qtest::listFiles(jobs).empty());
        }
    }
}

}  // namespace
