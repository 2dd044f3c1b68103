// The stand-ins of the printing programs, started by libQprint: the page
// they reassemble, the PostScript and ESC/P2 streams they hand over through
// libgutenprint, the job files they remove, and the driver names the
// installed library offers for every slot.
#include "escp2_decode.h"
#include "qprint.h"
#include "qtest.h"

#include <gtest/gtest.h>
#include <gutenprint/gutenprint.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The per-user folder below TMPDIR where a job's files are put; the user id in the name must match
// getuid() of the process that sends the job. The tests list this folder to see whether a job has
// finished.
std::string jobFolder(const std::string &tmp) { return tmp + "/qprint-jobs-" + std::to_string(getuid()); }

// Polls every 50 ms, 20 times a second, so the default of 120 seconds allows 2400 tries plus the
// time `done` itself takes. Sending returns before the page is rendered, so results have to be
// awaited rather than read at once. The last check after the loop catches a result that came
// during the final sleep.
bool waitFor(const std::function<bool()> &done, int seconds = 120) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        usleep(50000);
    }
    return done();
}

// Rows run from the top without padding, 3 bytes a pixel, so pixel (x, y) starts at (y * width +
// x) * 3.
struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A woven-looking page of a few colours.
Page designPage(int w, int h, const std::vector<std::array<uint8_t, 3>> &colours) {
    Page p;
    p.width = w, p.height = h;
    p.rgb.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Cells are 10 pixels wide and 8 high, and the colour moves on by one per cell in
            // either direction. With four colours, x = 25 and y = 9 give 2 + 1 = 3, the last
            // colour. `colours` must not be empty, since its size is the divisor.
            const auto &c = colours[size_t(((x / 10) + (y / 8)) % int(colours.size()))];
            memcpy(&p.rgb[(size_t(y) * w + x) * 3], c.data(), 3);
        }
    return p;
}

enum class BandKind { Rgb, Indexed, Bilevel };

// Sends the page through the slot in bands of the given heights (repeated).
int sendPage(int slot, int dpi, const Page &page, BandKind kind, const std::vector<int> &plan) {
    int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
    PrinterResolution rx[7], ry[7];
    const char *name, *profile;
    // The slot has to be chosen first: the getters used from here on hand out the functions of the
    // slot selected last.
    setPrinterFunctions(slot);
    getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
    int type = kind == BandKind::Rgb ? PRINT_RGB : kind == BandKind::Indexed ? PRINT_INDEXED : PRINT_BILEVEL;
    // Resolutions are passed in thousandths of a dpi, so 720 dpi goes in as 720000.
    int code = getInitPrint()(type, 0, page.width, page.height, dpi * 1000, dpi * 1000, 0, 0);
    // Indexed and bilevel rows from the page's colours.
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> rows;
    // Rows are packed to whole bytes and no further. A page 61 pixels wide takes 183 bytes as RGB,
    // 61 as indexed and (61 + 7) / 8 = 8 as bilevel, where the last 3 bits stay unused.
    int stride = kind == BandKind::Rgb ? page.width * 3 : kind == BandKind::Indexed ? page.width : (page.width + 7) / 8;
    rows.resize(size_t(stride) * page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const uint8_t *px = &page.rgb[(size_t(y) * page.width + x) * 3];
            if (kind == BandKind::Rgb) {
                memcpy(&rows[size_t(y) * stride + 3 * x], px, 3);
            } else if (kind == BandKind::Bilevel) {
                // A set bit means black, with the leftmost pixel in the highest bit: x = 10 sets
                // 0x20 in byte 1. Just the red channel is looked at, so this kind suits pages of
                // pure black and white; a green of {0, 170, 0} would turn black.
                if (px[0] == 0) rows[size_t(y) * stride + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            } else {
                std::array<uint8_t, 3> c{px[0], px[1], px[2]};
                size_t i = 0;
                while (i < palette.size() && palette[i] != c) ++i;
                // Colours get their index in order of first appearance. The index is one byte and
                // `pal` below holds 256 entries, so an indexed page must not have more than 256
                // colours.
                if (i == palette.size()) palette.push_back(c);
                rows[size_t(y) * stride + x] = uint8_t(i);
            }
        }
    uint8_t pal[768] = {};
    for (size_t i = 0; i < palette.size(); ++i) memcpy(pal + 3 * i, palette[i].data(), 3);
    // The heights in `plan` are used in turn and start over; {1, 9, 4} splits 43 rows into 1, 9,
    // 4, 1, 9, 4, 1, 9, 4, 1. Each height must be positive or the loop would not advance. `row` is
    // moved on before `i`, so it grows by the height just sent. The first non-zero code stops the
    // sending.
    for (int row = 0, i = 0; code == 0 && row < page.height; row += plan[size_t(i)], i = (i + 1) % int(plan.size())) {
        // The last band is cut to the rows that are left: with a plan of {37}, a page of 43 rows
        // goes out as 37 and 6.
        int n = std::min(plan[size_t(i)], page.height - row);
        code = getPrintBand()(page.width, rows.data() + size_t(row) * stride, stride, row, n, type, pal);
    }
    // The end call is made after a failed start or band too and is told the code; what it returns
    // is the result of the whole job.
    return getEndPrint()(code);
}

class Helpers : public testing::Test {
protected:
    // Keeps the current folder for TearDown and points TMPDIR at the test's own folder, so that
    // `jobs` holds no files but those of this test. The tests then change into a bin folder, whose
    // neighbour common holds the printing programs.
    void SetUp() override {
        ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
        setenv("TMPDIR", dir.path().c_str(), 1);
        jobs = jobFolder(dir.path());
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_), 0);
        unsetenv("TMPDIR");
        // Destination and command outlive a single job, so they are cleared here to keep the next
        // test from inheriting them.
        setEnqueuePrintFile(nullptr, nullptr, 1);
    }
    // Tells that the job files have been removed, not that any output arrived, which is why most
    // tests also look for the output file.
    bool jobsGone() { return qtest::listFiles(jobs).empty(); }

    qtest::TempDir dir;
    std::string jobs;
    char cwd_[PATH_MAX];
};

// Programs that run the real stand-in with --page, in a run tree of their own.
TEST_F(Helpers, PagesAreReassembledAsSent) {
    std::string tree = dir.file("tree");
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/bin").c_str(), 0755);
    mkdir((tree + "/common").c_str(), 0755);
    std::string page = dir.file("page.pnm");
    for (const char *p : {"qspawngp", "qgutenp"}) {
        std::string path = tree + "/common/" + p;
        // Each wrapper replaces itself with the real program and adds --page with the file for the
        // reassembled page. It passes on just the first argument, the one the program was started
        // with.
        ASSERT_TRUE(qtest::writeFile(path, "#!/bin/sh\nexec '" + qtest::runDir() + "/common/" + p + "' --page '" +
                                               page + "' \"$1\"\n"));
        // The wrappers are started as programs, so they need the execute permission that a newly
        // written file may lack.
        chmod(path.c_str(), 0755);
    }
    ASSERT_EQ(chdir((tree + "/bin").c_str()), 0);
    setEnqueuePrintFile(dir.file("never").c_str(), nullptr, 1);
    struct Case {
        const char *name;
        int slot;
        BandKind kind;
        std::vector<int> plan;
    } cases[] = {{"rgb", 114, BandKind::Rgb, {37}},
                 {"bilevel", 26, BandKind::Bilevel, {5}},
                 {"indexed", 99, BandKind::Indexed, {64}},
                 {"uneven", 61, BandKind::Rgb, {1, 9, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name. A page left from the case before would end the wait below
        // at once and be compared with the wrong page.
        unlink(page.c_str());
        // The bilevel case gets black and white alone because sendPage decides its bits from the
        // red channel. The width of 61 is no multiple of 8, so the unused bits at a row's end are
        // put to the test as well.
        Page sent = c.kind == BandKind::Bilevel ? designPage(61, 43, {{0, 0, 0}, {255, 255, 255}})
                                                : designPage(61, 43, {{200, 10, 30}, {0, 0, 0}, {250, 250, 250}, {20, 90, 200}});
        ASSERT_EQ(sendPage(c.slot, c.slot == 26 ? 300 : 720, sent, c.kind, c.plan), 0);
        ASSERT_TRUE(waitFor([&] { return jobsGone() && access(page.c_str(), F_OK) == 0; }));
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(page), r));
        ASSERT_EQ(r.width, sent.width);
        ASSERT_EQ(r.height, sent.height);
        // A bilevel page comes back with one sample per pixel, 1 for black. Indexed pages come
        // back as RGB, with the palette already applied.
        EXPECT_EQ(r.channels, c.kind == BandKind::Bilevel ? 1 : 3);
        // Differences are counted and checked once, so a shifted page gives one failure instead of
        // thousands. The comparison is exact: no driver colour conversion is tolerated here.
        int bad = 0;
        for (size_t i = 0; i < size_t(sent.width) * sent.height; ++i) {
            if (c.kind == BandKind::Bilevel)
                bad += (r.samples[i] == 1) != (sent.rgb[3 * i] == 0);
            else
                for (int k = 0; k < 3; ++k) bad += r.samples[3 * i + size_t(k)] != sent.rgb[3 * i + size_t(k)];
        }
        EXPECT_EQ(bad, 0);
    }
}

// The real programs of the run tree, started from its bin folder.
class RunTree : public Helpers {
protected:
    void SetUp() override {
        // The base must run first: it stores the folder to return to, and after the chdir below it
        // would store the wrong one.
        Helpers::SetUp();
        ASSERT_EQ(chdir((qtest::runDir() + "/bin").c_str()), 0);
    }
};

// A page of upright blocks of unequal widths, each of one colour whose
// channels differ (a swapped pair of channels moves every block's colour).
struct Block {
    std::array<uint8_t, 3> rgb;
    int width;
};
// The widths add up to 282. No block is white, so the box around the printed pixels spans the
// whole page, and the order matters: the ink test relies on red, green and blue being the first
// three.
const std::vector<Block> kBlocks = {{{255, 0, 0}, 30},   {{0, 170, 0}, 52},     {{0, 0, 255}, 74},
                                    {{205, 120, 40}, 41}, {{40, 95, 215}, 63}, {{0, 0, 0}, 22}};

Page blockPage(int height) {
    Page p;
    for (const auto &b : kBlocks) p.width += b.width;
    p.height = height;
    p.rgb.resize(size_t(p.width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0, left = 0; x < p.width; ++x) {
            size_t i = 0;
            // Walks the blocks until x falls inside one, with `left` as that block's left edge.
            // For x = 85 it passes 30 and 82 and stops at block 2, which ends at 156. As x stays
            // below the sum of the widths, `i` stays in range.
            for (left = 0; x >= left + kBlocks[i].width; left += kBlocks[i++].width) {
            }
            memcpy(&p.rgb[(size_t(y) * p.width + x) * 3], kBlocks[i].rgb.data(), 3);
        }
    return p;
}

// The slots' display names and driver ids, as their jobs' headers give them.
struct SlotDriver {
    int slot;
    std::string driver;
    int dpi;  // the slot's lowest resolution
};
// Derives the driver family from each slot's display name. The ids serve to pick slots by family;
// they are not the full driver names a job header carries, such as escp2-r800.
std::vector<SlotDriver> slotDrivers() {
    std::vector<SlotDriver> out;
    for (int slot = 25; slot <= 115; ++slot) {
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *name, *profile;
        setPrinterFunctions(slot);
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
        std::string n = name;
        // PostScript is looked for anywhere in the name and comes first, so a PostScript slot
        // whose name starts with HP or Canon still counts as ps2. A name that fits none of the
        // tests is taken as escp2.
        std::string driver = n.find("PostScript") != std::string::npos ? "ps2"
                             : n.find("HP") == 0                       ? "pcl"
                             : n.find("Canon") == 0                    ? "bjc"
                                                                       : "escp2";
        // The last of the `nx` entries is taken as the lowest resolution, which needs a list in
        // falling order with at least one entry.
        out.push_back({slot, driver, rx[nx - 1].dpi1000 / 1000});
    }
    return out;
}

// The PostScript slots: the page back from ghostscript at the job's
// resolution, each block's mean colour (its edges left out) that of the page.
TEST_F(RunTree, PostScriptKeepsEveryBlocksColour) {
    if (!qtest::haveTool("gs")) GTEST_SKIP() << "ghostscript missing";
    const Page sent = blockPage(40);
    for (int slot : {114, 115}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        std::string ps = dir.file("page" + std::to_string(slot) + ".ps"), ppm = dir.file("page.ppm");
        setEnqueuePrintFile(ps.c_str(), nullptr, 1);
        ASSERT_EQ(sendPage(slot, 150, sent, BandKind::Rgb, {17, 5}), 0);
        ASSERT_TRUE(waitFor([&] { return jobsGone() && access(ps.c_str(), F_OK) == 0; }));
        // Ghostscript draws at the 150 dpi the job was sent with, so one pixel of the page becomes
        // one pixel of the raster and the sizes can be compared directly.
        ASSERT_EQ(qtest::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r150", "-sDEVICE=ppmraw",
                              "-sOutputFile=" + ppm, ps}),
                  0);
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(ppm), r));
        ASSERT_EQ(r.channels, 3);
        // The page on the paper: the box of every pixel that is not white.
        int x0 = r.width, y0 = r.height, x1 = -1, y1 = -1;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const auto *px = &r.samples[(size_t(y) * r.width + x) * 3];
                if (px[0] == 255 && px[1] == 255 && px[2] == 255) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        ASSERT_NEAR(x1 - x0 + 1, sent.width, 1);
        ASSERT_NEAR(y1 - y0 + 1, sent.height, 1);
        // Three pixels are left off on each side, so placement rounding cannot mix in a
        // neighbour's colour. For block 0 that leaves 24 of 30 columns and, on a page of 40 rows,
        // 34 rows, or 816 pixels to average.
        for (int b = 0, left = 0; b < int(kBlocks.size()); left += kBlocks[size_t(b++)].width) {
            double sum[3] = {};
            long n = 0;
            for (int y = y0 + 3; y <= y1 - 3; ++y)
                for (int x = x0 + left + 3; x < x0 + left + kBlocks[size_t(b)].width - 3; ++x, ++n)
                    for (int k = 0; k < 3; ++k) sum[k] += r.samples[(size_t(y) * r.width + x) * 3 + size_t(k)];
            ASSERT_GT(n, 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(sum[k] / double(n), kBlocks[size_t(b)].rgb[size_t(k)], 3.0)
                    << "block " << b << " channel " << k;
        }
    }
}

// The ESC/P2 slots: the printer stream read back into dots. Each saturated
// block (its edges left out) is printed, and the ink of its missing channel
// stays out of it: no cyan in red, no yellow in blue (the models with red or
// blue inks of their own lay other inks beside these). A swap of any two
// channels on the way to the driver lays such an ink: red and green or red
// and blue swapped put cyan into the red block, green and blue put yellow
// into the blue one.
TEST_F(RunTree, EscP2SlotsLayTheInksOfEveryBlock) {
    const Page sent = blockPage(24);
    // The ink each of the first three blocks leaves out (none for green).
    const int absent[3] = {0, -1, 2};
    stp_init();
    int checked = 0;
    for (const SlotDriver &s : slotDrivers()) {
        if (s.driver != "escp2") continue;
        SCOPED_TRACE("slot " + std::to_string(s.slot));
        std::string prn = dir.file("page" + std::to_string(s.slot) + ".prn");
        setEnqueuePrintFile(prn.c_str(), nullptr, 1);
        testing::internal::CaptureStdout();
        const int code = sendPage(s.slot, s.dpi, sent, BandKind::Rgb, {24});
        // The capture is ended before the code is checked: a failing ASSERT leaves the test at
        // once, and a capture still open would break the next one.
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(waitFor([&] { return jobsGone(); }));
        // Checked once without waiting: by the time the job files are gone, the stream must
        // already be at its destination.
        ASSERT_EQ(access(prn.c_str(), F_OK), 0);
        ptest::DecodedStream d = ptest::decodeEscp2(qtest::readFile(prn));
        unlink(prn.c_str());
        // The page's rows and columns: every one any ink reaches.
        long first = LONG_MAX, last = -1;
        std::set<int> rows;
        for (int i = 0; i < ptest::kInks; ++i)
            for (const auto &[row, dots] : d.planes[i]) {
                // Rows are gathered over all ink planes, because a row may carry dots of one ink
                // and be absent from another plane.
                rows.insert(row);
                for (size_t c = 0; c < dots.size(); ++c)
                    if (dots[c]) first = std::min(first, long(c)), last = std::max(last, long(c));
            }
        // With no dot at all, `last` stays -1 and this fails with the decoder's message, before
        // the scale is computed from a meaningless range.
        ASSERT_GT(last, first) << d.error;
        // Printer columns per page pixel, as the head may place dots more finely than the page was
        // sent: 564 columns for 282 pixels give 2.0. It relies on ink at both outer edges, which
        // the red and the black block provide.
        const double scale = double(last - first + 1) / sent.width;
        for (int b = 0, left = 0; b < 3; left += kBlocks[size_t(b++)].width) {
            // The middle 60 percent of the block is examined. At a scale of 2.0, block 0 with its
            // 30 pixels is read from column 12 up to, not including, column 48 after `first`.
            const long from = first + std::lround((left + kBlocks[size_t(b)].width * 0.2) * scale);
            const long to = first + std::lround((left + kBlocks[size_t(b)].width * 0.8) * scale);
            long cells = 0, inked = 0, dots[3] = {};
            for (int row : rows)
                for (long c = from; c < to; ++c) {
                    ++cells;
                    bool any = false;
                    for (int i = 0; i < ptest::kInks; ++i) any = any || d.dot(i, row, int(c));
                    inked += any;
                    // Planes 4 and 5 count together with planes 0 and 1, so a dot in either is
                    // cyan or magenta ink; yellow has no second plane here. A cell with dots in
                    // both planes counts once.
                    for (int k = 0; k < 3; ++k)
                        dots[k] += d.dot(k, row, int(c)) || (k < 2 && d.dot(4 + k, row, int(c)));
                }
            ASSERT_GT(cells, 0);
            // With Q_SHOW_INKS set, the shares that the limits below are held against are printed
            // for each slot and block.
            if (getenv("Q_SHOW_INKS"))
                printf("slot %d block %d: cyan %.3f magenta %.3f yellow %.3f any %.3f\n", s.slot, b,
                       double(dots[0]) / double(cells), double(dots[1]) / double(cells),
                       double(dots[2]) / double(cells), double(inked) / double(cells));
            // The shares are of dot positions, not of covered paper. Out of 10000 cells more than
            // 300 must carry some ink, while fewer than 50 may carry the absent one, which leaves
            // room for stray dots at the edges.
            EXPECT_GT(double(inked) / double(cells), 0.03) << "block " << b;
            if (absent[b] >= 0) { EXPECT_LT(double(dots[absent[b]]) / double(cells), 0.005) << "block " << b; }
        }
        ++checked;
    }
    // Without this the test would pass with nothing checked if the display names changed and no
    // slot were taken as escp2.
    EXPECT_GT(checked, 40);
}

TEST_F(RunTree, EscP2StreamOfTheSecondFamily) {
    std::string prn = dir.file("page.prn");
    setEnqueuePrintFile(prn.c_str(), nullptr, 1);
    Page sent = designPage(200, 80, {{200, 10, 30}, {0, 0, 0}, {20, 90, 200}, {255, 255, 255}});
    ASSERT_EQ(sendPage(99, 720, sent, BandKind::Rgb, {30}), 0);
    ASSERT_TRUE(waitFor([&] { return jobsGone() && access(prn.c_str(), F_OK) == 0; }));
    ptest::DecodedStream d = ptest::decodeEscp2(qtest::readFile(prn));
    long long dots = 0;
    // The dots of all inks are added up; the limit shows that the stream decodes into a printed
    // page, not that its colours are right.
    for (int i = 0; i < ptest::kInks; ++i) dots += d.count(i);
    EXPECT_GT(dots, 1000) << d.error;
}

TEST_F(RunTree, APrintCommandGetsTheStreamAsItsArgument) {
    std::string copy = dir.file("copied.ps"), never = dir.file("dst with space.ps");
    // The user's command text, the stream file and the destination as "$1" "$2".
    setEnqueuePrintFile(never.c_str(), ("cp \"$1\" '" + copy + "'; :").c_str(), 1);
    Page sent = designPage(40, 30, {{0, 0, 0}, {255, 255, 255}});
    ASSERT_EQ(sendPage(114, 150, sent, BandKind::Rgb, {30}), 0);
    ASSERT_TRUE(waitFor([&] { return jobsGone() && access(copy.c_str(), F_OK) == 0; }));
    auto out = qtest::readFile(copy);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "%!PS");
    // When a command is given, delivery is left to it: nothing may appear at the destination on
    // its own.
    EXPECT_NE(access(never.c_str(), F_OK), 0);
}

TEST_F(RunTree, TheJobCompletesAfterTheLibrarysProcessHasEnded) {
    std::string ps = dir.file("later.ps");
    std::string png = qtest::testdataDir() + "/pngsuite/png/basn2c08.png";
    // The shell takes the arguments after its command text as $0, $1 and so on, here the bin
    // folder, the program, the picture and the destination. exec puts the program in the shell's
    // place, so run() returns when the sending process itself has ended, and the wait below covers
    // what is still to be done without it.
    int status = qtest::run({"sh", "-c", "cd \"$0\" && exec \"$1\" --slot 115 --dpi 150 \"$2\" \"$3\"",
                             qtest::runDir() + "/bin", qtest::buildDir() + "/tests/qprint_write", png, ps});
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(waitFor([&] { return jobsGone() && access(ps.c_str(), F_OK) == 0; }));
    auto out = qtest::readFile(ps);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "%!PS");
}

// A stream that cannot be delivered (and is not to be removed) is kept under
// a name of its own, and the job folder's sweep at the next job leaves it.
TEST_F(RunTree, AStreamThatCannotBeDeliveredIsKeptFromTheSweep) {
    setEnqueuePrintFile(dir.file("no folder/page.ps").c_str(), nullptr, 0);
    Page sent = designPage(40, 30, {{0, 0, 0}, {255, 255, 255}});
    // Sending still succeeds: the missing folder is met later, when the finished stream is
    // delivered.
    ASSERT_EQ(sendPage(114, 150, sent, BandKind::Rgb, {30}), 0);
    auto keptStreams = [&] {
        std::vector<std::string> kept;
        for (const std::string &f : qtest::listFiles(jobs))
            if (f.find("/kept-out") != std::string::npos) kept.push_back(f);
        return kept;
    };
    // jobsGone() would not come true here, as one file stays. Both counts must be 1: the job's
    // other files are gone and the one left is the kept stream.
    ASSERT_TRUE(waitFor([&] { return qtest::listFiles(jobs).size() == 1 && keptStreams().size() == 1; }))
        << qtest::listFiles(jobs).size();
    const std::string kept = keptStreams().front();
    auto out = qtest::readFile(kept);
    ASSERT_GT(out.size(), 10u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "%!PS");
    // The next job sweeps the folder: the kept stream stays.
    std::string copy = dir.file("copied.ps");
    setEnqueuePrintFile(nullptr, ("cp \"$1\" '" + copy + "'; :").c_str(), 1);
    ASSERT_EQ(sendPage(114, 150, sent, BandKind::Rgb, {30}), 0);
    // The copy shows that the second stream was delivered, and the count of one that the second
    // job's own files have been removed. The check below then makes sure that the file left is the
    // first job's stream and not another.
    ASSERT_TRUE(waitFor([&] { return access(copy.c_str(), F_OK) == 0 && qtest::listFiles(jobs).size() == 1; }));
    EXPECT_EQ(qtest::listFiles(jobs), std::vector<std::string>{kept});
}

// Jobs written by hand: an unknown driver and damaged files fail with a
// message and no output, and the job files go either way.
TEST_F(Helpers, BadJobsFailAndLeaveNothing) {
    std::string data = dir.file("prnData"), header = dir.file("prnHeader"), out = dir.file("out");
    // The fixed part of a band record is 788 bytes, and the row data follows it. The cut at 700
    // bytes therefore ends inside the record, while "short rows" has a whole record followed by 1
    // of its 6 data bytes.
    std::string rec(788, '\0');
    // The band's type; the "bad type" case puts 5 in this place and leaves the record's length
    // unchanged.
    rec[772] = 3;
    rec[776] = 1, rec[780] = 6;
    std::string good = rec + std::string(6, '\x40');
    struct Case {
        const char *name, *driver;
        std::string data;
        const char *message;
    } cases[] = {{"unknown driver", "no-such-printer", good, "is not known"},
                 {"truncated", "ps2", rec.substr(0, 700), "ends inside a band record"},
                 {"short rows", "ps2", rec + "\x40", "ends inside band 1"},
                 {"bad type", "ps2", std::string(772, '\0') + "\x05" + rec.substr(773) + std::string(6, '\0'), "damaged"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qtest::writeFile(data, c.data));
        ASSERT_TRUE(qtest::writeFile(header, data + "\n" + out + "\n\n1\n2 1 0 0\n0\n1 1 1 1 1 1 1 1 1 1\n" + c.driver +
                                                 "\n\nPlain\n\n\n150\n1\n1\n"));
        std::string log;
        // The program is started directly with the header, without a sending process. Its messages
        // go to standard error, which the shell joins to the output so that `log` receives them.
        int status = qtest::run({"sh", "-c", "\"$0\" \"$1\" 2>&1", qtest::runDir() + "/common/qgutenp", header}, &log);
        EXPECT_NE(status, 0);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(access(out.c_str(), F_OK), 0);
        EXPECT_NE(access(data.c_str(), F_OK), 0);
        EXPECT_NE(access(header.c_str(), F_OK), 0);
    }
}

// The names every slot's jobs give, asked of the installed driver library.
TEST(DriverNames, WhatTheLibraryOffersForEverySlot) {
    stp_init();
    std::set<std::string> missing;
    // True when the driver has `param` as a list of names and `value` is among them; a parameter
    // of another type or without a list counts as not offered. The description owns that list, so
    // the answer is worked out before it is destroyed.
    auto offers = [](const stp_vars_t *v, const char *param, const std::string &value) {
        stp_parameter_t d;
        stp_describe_parameter(v, param, &d);
        bool ok = d.p_type == STP_PARAMETER_TYPE_STRING_LIST && d.bounds.str &&
                  stp_string_list_is_present(d.bounds.str, value.c_str());
        stp_parameter_description_destroy(&d);
        return ok;
    };
    for (int slot = 25; slot <= 115; ++slot) {
        int bt[5], nbt, nx, ny, ma, mb, mc, isFile;
        PrinterResolution rx[7], ry[7];
        const char *name, *profile;
        setPrinterFunctions(slot);
        getPrinterInfo()(bt, &nbt, rx, &nx, ry, &ny, &ma, &mb, &mc, &isFile, &name, &profile);
        // The header of a job at each resolution, both directions.
        qtest::TempDir dir;
        std::string tree = dir.file("tree");
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/bin").c_str(), 0755);
        mkdir((tree + "/common").c_str(), 0755);
        for (const char *p : {"qspawngp", "qgutenp"}) {
            std::string path = tree + "/common/" + p;
            qtest::writeFile(path, std::string("#!/bin/sh\nexit 0\n"));
            chmod(path.c_str(), 0755);
        }
        char cwd[PATH_MAX];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir((tree + "/bin").c_str()), 0);
        setenv("TMPDIR", dir.path().c_str(), 1);
        for (int r = 0; r < nx; ++r)
            for (int bidi : {0, 1}) {
                setBidirectionalPrinting(bidi);
                testing::internal::CaptureStdout();
                // One pixel is enough, since just the names in the header are of interest.
                uint8_t row[3] = {};
                ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 1, 1, rx[r].dpi1000, rx[r].dpi1000, 0, 0), 0);
                ASSERT_EQ(getPrintBand()(1, row, 3, 0, 1, PRINT_RGB, nullptr), 0);
                ASSERT_EQ(getEndPrint()(0), 0);
                testing::internal::GetCapturedStdout();
                std::vector<std::string> lines;
                for (const auto &f : qtest::listFiles(jobFolder(dir.path()))) {
                    auto content = qtest::readFile(f);
                    std::string text(content.begin(), content.end());
                    // The header is told from the data file by its first line, the absolute path
                    // of the data file, which begins with '/'.
                    if (!text.empty() && text[0] == '/') {
                        size_t s = 0;
                        // Empty lines are kept so that each field stays at its position; text
                        // after the last line break is dropped.
                        for (size_t nl; (nl = text.find('\n', s)) != std::string::npos; s = nl + 1)
                            lines.push_back(text.substr(s, nl - s));
                    }
                    // Both files are removed so that the next resolution or direction finds its
                    // own header alone.
                    unlink(f.c_str());
                }
                ASSERT_GE(lines.size(), 13u);
                const std::string &driver = lines[7];
                const stp_printer_t *p = stp_get_printer_by_driver(driver.c_str());
                if (!p) {
                    // Without the driver there is nothing to ask about its names. The set keeps
                    // one entry however many slots, resolutions and directions send the same name.
                    missing.insert("driver " + driver);
                    continue;
                }
                const stp_vars_t *v = stp_printer_get_defaults(p);
                struct {
                    const char *param;
                    const std::string &value;
                } names[] = {{"InkType", lines[8]}, {"MediaType", lines[9]}, {"PageSize", lines[10]}, {"Resolution", lines[11]}};
                // An empty name requests nothing and is passed over.
                for (const auto &n : names)
                    if (!n.value.empty() && !offers(v, n.param, n.value))
                        missing.insert(driver + " " + n.param + " " + n.value);
            }
        // The direction setting lasts beyond the job, so it is put back before the next slot and
        // before other tests.
        setBidirectionalPrinting(0);
        ASSERT_EQ(chdir(cwd), 0);
        unsetenv("TMPDIR");
    }
    std::string list;
    for (const auto &m : missing) list += m + "\n";
    printf("Names the installed driver library does not offer (%zu):\n%s", missing.size(), list.c_str());
    // The full list is printed for reading, and these four entries are required to be in it. An
    // installed library that does offer one of them makes the test fail.
    for (const char *known : {"driver bjc-PIXMA-MP830", "escp2-pro-xl Resolution 720mwuni", "escp2-c70 Resolution 720swuni",
                              "ps2 MediaType Plain"})
        EXPECT_TRUE(missing.count(known)) << known;
    // Names no slot's job sends (slot 99 lists no 2880 dpi, slot 26 no ink
    // type), which the library lacks as well.
    const stp_vars_t *r800 = stp_printer_get_defaults(stp_get_printer_by_driver("escp2-r800"));
    EXPECT_FALSE(offers(r800, "Resolution", "2880x720sw"));
    const stp_vars_t *pcl850 = stp_printer_get_defaults(stp_get_printer_by_driver("pcl-850"));
    EXPECT_FALSE(offers(pcl850, "InkType", "CMYK"));
}

}  // namespace
