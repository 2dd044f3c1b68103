// qsim: the exact output of its two subcommands.
#include "qtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string qsim() { return qtest::runDir() + "/bin/qsim"; }

struct QsimRun {
    int status;
    std::string out;
};

QsimRun runQsim(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {qsim()};
    argv.insert(argv.end(), args.begin(), args.end());
    QsimRun r;
    r.status = qtest::run(argv, &r.out);
    return r;
}

TEST(Qsim, SpacingFormats) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char *out;
    } cases[] = {
        {{"spacing", "2 2 3"}, 0, "groups 3 threads 7\n2 2 3\n"},
        {{"spacing", "3(2 -1)"}, 0, "groups 6 threads 9\n2 -1 2 -1 2 -1\n"},
        {{"spacing", "0(2)"}, 1, "error 1\ngroups 1 threads 1\n1\n"},
        {{"spacing", "--side", "1", "2 0"}, 0, "groups 2 threads 2\n2 0\n"},
        {{"spacing", "--side", "1", "--hairy", "2 0"}, 0, "groups 2 threads 3\n2 1\n"},
        {{"spacing", "--side", "2", "4 12345678"}, 1, "error 9\ngroups 1 threads 1\n1\n"},
        {{"spacing", "3(2"}, 1, "error 1\ngroups 1 threads 1\n1\n"},
    };
    for (const auto &c : cases) {
        const QsimRun r = runQsim(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_NE(runQsim({"spacing"}).status, 0);
    EXPECT_NE(runQsim({"nothing"}).status, 0);
}

// Writes a bilevel PNG through ImageMagick from rows of '1' (black: end up).
std::string weavePng(const std::string &name, const std::vector<std::string> &rows) {
    static qtest::TempDir dir;
    const std::string pbm = dir.file(name + ".pbm"), png = dir.file(name + ".png");
    std::string text = "P1\n" + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (const auto &r : rows) {
        for (char c : r) text += c == '1' ? "1 " : "0 ";
        text += "\n";
    }
    qtest::writeFile(pbm, text);
    EXPECT_EQ(qtest::run({"convert", pbm, png}), 0);
    return png;
}

TEST(Qsim, FloatsFormats) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    // Weft-faced 5-end satin.
    const std::string satin = weavePng("satin", {"1....", "..1..", "....1", ".1...", "...1."});
    QsimRun r = runQsim({"floats", "--weave", satin});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "floats 5 5\n"
                     "00 03 12 21 30\n"
                     "21 30 00 03 12\n"
                     "03 12 21 30 00\n"
                     "30 00 03 12 21\n"
                     "12 21 30 00 03\n");
    // A weft float of 12 cut with length 10 and pull 3.
    const std::string cut = weavePng("cut", {"1............111", "1.1.1.1.1.1.1.1."});
    r = runQsim({"floats", "--weave", cut, "--cut", "2,10,3"});
    EXPECT_EQ(r.status, 0);
    const std::string expect =
        "floats 16 2\n"
        // Ends 0 and 14 are up on both picks: lines that never change, 0xFF.
        "ff 03 13 23 33 33 33 33 33 33 32 31 30 00 ff 00\n"
        "ff 00 00 00 00 00 00 00 00 00 00 00 00 00 ff 00\n"
        "warpcut\n0000000000000000\n0000000000000000\n"
        "weftcut\n0000111111000000\n0000000000000000\n"
        "cutcells 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        "cutcells 1 6 0\n";
    EXPECT_EQ(r.out, expect);
    // Four processes on a weave large enough to fork give the same bytes.
    std::vector<std::string> rows;
    for (int p = 0; p < 64; ++p) {
        std::string row;
        for (int e = 0; e < 256; ++e) row += ((e * 7 + p * 3) % 5 == 0 || (e + p) % 11 == 0) ? '1' : '.';
        rows.push_back(row);
    }
    const std::string big = weavePng("big", rows);
    const QsimRun one = runQsim({"floats", "--weave", big});
    const QsimRun four = runQsim({"floats", "--weave", big, "--processes", "4"});
    EXPECT_EQ(four.status, 0);
    EXPECT_EQ(one.out, four.out);
}

TEST(Qsim, RenderWritesWhatWasRendered) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    qtest::TempDir dir;
    const std::string plain = weavePng("plain", {"1.", ".1"});
    const std::vector<std::string> base = {"render", "--weave", plain, "--warp", "1A", "--weft", "1a",
                                           "--colour", "A=200,40,30", "--colour", "a=20,60,210"};
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // The weave view at zoom 1: one cell per pixel, pick 0 at the bottom.
    const std::string ppm = dir.file("view.ppm");
    const mode_t mask = umask(022);
    ASSERT_EQ(runQsim(args({"--kind", "9", "--size", "2,2", "-o", ppm})).status, 0);
    // A new picture follows the umask; one written over keeps its mode.
    struct stat st {};
    ASSERT_EQ(stat(ppm.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(chmod(ppm.c_str(), 0600), 0);
    ASSERT_EQ(runQsim(args({"--kind", "9", "--size", "2,2", "-o", ppm})).status, 0);
    ASSERT_EQ(stat(ppm.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    umask(mask);
    const std::vector<uint8_t> v = qtest::readFile(ppm);
    const std::string head = "P6\n2 2\n255\n";
    ASSERT_EQ(v.size(), head.size() + 12);
    EXPECT_EQ(std::string(v.begin(), v.begin() + long(head.size())), head);
    const std::vector<uint8_t> px(v.begin() + long(head.size()), v.end());
    EXPECT_EQ(px, (std::vector<uint8_t>{20, 60, 210, 200, 40, 30, 200, 40, 30, 20, 60, 210}));
    // 2-byte values widened: 200 -> 25 << 3 | 25 >> 2 = 206, 40 -> 10 << 2 | 10 >> 4 = 40, 30 -> 3 << 3 | 3 >> 2 = 24.
    const std::string wide = dir.file("wide.ppm");
    ASSERT_EQ(runQsim(args({"--kind", "9", "--size", "2,2", "--bpp", "2", "-o", wide})).status, 0);
    const std::vector<uint8_t> w = qtest::readFile(wide);
    ASSERT_EQ(w.size(), head.size() + 12);
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + long(head.size()) + 3, w.begin() + long(head.size()) + 6),
              (std::vector<uint8_t>{206, 40, 24}));
    // 1 byte: a PGM of indices; the reduction writes 254.
    const std::string pgm = dir.file("index.pgm");
    ASSERT_EQ(runQsim(args({"--kind", "9", "--zoom", "-2", "--size", "3,2", "--bpp", "1", "-o", pgm})).status, 0);
    EXPECT_EQ(qtest::readFile(pgm), (std::vector<uint8_t>{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n',
                                                          254, 254, 254, 254, 254, 254}));
    // Alpha: a PAM with four channels.
    const std::string pam = dir.file("alpha.pam");
    ASSERT_EQ(runQsim(args({"--kind", "13", "--size", "8,8", "--bpp", "4", "--alpha", "--seed", "3", "-o", pam})).status, 0);
    const std::string pamText = qtest::readText(pam);
    EXPECT_EQ(pamText.rfind("P7\nWIDTH 8\nHEIGHT 8\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 0), 0u);
    // The simulation of a fabric without a file: the threads in their own
    // colours, not one flat colour (the background slot) or gaps. A sample
    // whose red (blue) stands clearly above its other channels counts as
    // warp (weft).
    const std::string sim = dir.file("sim.ppm");
    ASSERT_EQ(runQsim(args({"--kind", "13", "--zoom", "4", "--density", "300,250", "--size", "64,48", "--seed", "5",
                            "-o", sim}))
                  .status,
              0);
    qtest::Raster raster;
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(sim), raster));
    ASSERT_EQ(raster.width * raster.height, 64 * 48);
    int warpSamples = 0, weftSamples = 0;
    std::set<uint32_t> distinct;
    for (size_t i = 0; i + 2 < raster.samples.size(); i += 3) {
        const int r = raster.samples[i], g = raster.samples[i + 1], b = raster.samples[i + 2];
        distinct.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        if (r > b + 60 && r > g + 60) ++warpSamples;
        if (b > r + 60 && b > g + 60) ++weftSamples;
    }
    EXPECT_GT(warpSamples, 64 * 48 / 5);
    EXPECT_GT(weftSamples, 64 * 48 / 5);
    EXPECT_GE(distinct.size(), 4u);  // the threads' edges blend
    // The simulation with a seed repeats, banded or not banded the same way.
    const std::string a = dir.file("a.ppm"), b = dir.file("b.ppm"), c = dir.file("c.ppm"), d = dir.file("d.ppm");
    ASSERT_EQ(runQsim(args({"--size", "64,48", "--seed", "9", "-o", a})).status, 0);
    ASSERT_EQ(runQsim(args({"--size", "64,48", "--seed", "9", "-o", b})).status, 0);
    EXPECT_EQ(qtest::readFile(a), qtest::readFile(b));
    ASSERT_EQ(runQsim(args({"--size", "64,48", "--seed", "9", "--processes", "4", "-o", c})).status, 0);
    ASSERT_EQ(runQsim(args({"--size", "64,48", "--seed", "9", "--processes", "4", "-o", d})).status, 0);
    EXPECT_EQ(qtest::readFile(c), qtest::readFile(d));
    EXPECT_EQ(qtest::readFile(c).size(), qtest::readFile(a).size());
    // Bad options: usage, nothing written.
    const std::string bad = dir.file("bad.ppm");
    EXPECT_EQ(runQsim(args({"--bpp", "5", "-o", bad})).status, 2);
    EXPECT_EQ(runQsim(args({"--colour", "Z=1,2,3", "-o", bad})).status, 2);
    EXPECT_EQ(runQsim(args({"--size", "0,4", "-o", bad})).status, 2);
    EXPECT_EQ(runQsim(args({"--size", "4,4"})).status, 2);
    EXPECT_TRUE(qtest::readFile(bad).empty());
}

// The simulation cut into bands for 2, 3, 4 and 8 processes, or rendered by
// 1, 2, 4 and 8 threads of one process, gives the pixels of one process (with
// a seed: without one the program seeds from the clock, so two runs differ
// anyway).
TEST(Qsim, RenderGivesTheSamePixelsForEveryWorkerCount) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    qtest::TempDir dir;
    const std::string twill = weavePng("twill", {"11..", ".11.", "..11", "1..1"});
    const std::vector<std::string> base = {"render", "--weave", twill, "--warp", "2A1B", "--weft", "1a2b",
                                           "--colour", "A=200,40,30", "--colour", "B=230,200,60",
                                           "--colour", "a=20,60,210", "--colour", "b=30,160,90",
                                           "--kind", "13", "--zoom", "6", "--size", "300,260"};
    const struct {
        const char *option;
        int workers;
    } runs[] = {{"--processes", 2}, {"--processes", 3}, {"--processes", 4}, {"--processes", 8},
                {"--threads", 1},   {"--threads", 2},   {"--threads", 4},   {"--threads", 8}};
    for (const char *value : {"11", "4000000"}) {
        const std::vector<std::string> seed = {"--seed", value};
        auto render = [&](const char *option, int workers) {
            std::vector<std::string> a = base;
            a.insert(a.end(), seed.begin(), seed.end());
            const std::string out = dir.file(option + 2 + std::to_string(workers) + ".ppm");
            a.insert(a.end(), {option, std::to_string(workers), "-o", out});
            EXPECT_EQ(runQsim(a).status, 0);
            return qtest::readFile(out);
        };
        const std::vector<uint8_t> one = render("--processes", 1);
        ASSERT_GT(one.size(), 300u * 260u * 3u);
        for (const auto &r : runs)
            EXPECT_TRUE(render(r.option, r.workers) == one) << r.option << " " << r.workers << ", seed " << seed[1];
    }
    // Processes and threads together are no choice.
    const std::string bad = dir.file("both.ppm");
    std::vector<std::string> both = base;
    both.insert(both.end(), {"--processes", "2", "--threads", "2", "-o", bad});
    EXPECT_EQ(runQsim(both).status, 2);
    EXPECT_TRUE(qtest::readFile(bad).empty());
}

// A picture of several pieces (taller than the segment, wider than the
// screen of --segment-width) in every kind of output: four workers, as
// processes or as threads, write the bytes of one, and leave nothing beside
// the picture.
TEST(Qsim, RenderOfManyPiecesGivesTheSameBytesForOneAndFourWorkers) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    qtest::TempDir dir;
    const std::string twill = weavePng("twill", {"11..", ".11.", "..11", "1..1"});
    const std::vector<std::string> base = {"render", "--weave", twill, "--warp", "2A1B", "--weft", "1a2b",
                                           "--colour", "A=200,40,30", "--colour", "B=230,200,60",
                                           "--colour", "a=20,60,210", "--colour", "b=30,160,90",
                                           "--zoom", "3", "--size", "700,1100", "--segment-width", "300",
                                           "--seed", "21"};
    const struct {
        std::vector<std::string> format;
        const char *header;
        size_t bytesPerPixel;
    } formats[] = {{{"--kind", "13"}, "P6\n700 1100\n255\n", 3},
                   {{"--kind", "13", "--bpp", "2"}, "P6\n700 1100\n255\n", 3},
                   {{"--kind", "13", "--bpp", "4", "--alpha"},
                    "P7\nWIDTH 700\nHEIGHT 1100\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 4},
                   {{"--kind", "13", "--bpp", "1"}, "P5\n700 1100\n255\n", 1}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.header);
        auto render = [&](const char *option, int workers) {
            std::vector<std::string> a = base;
            a.insert(a.end(), f.format.begin(), f.format.end());
            const std::string out = dir.file("out.pnm");
            a.insert(a.end(), {option, std::to_string(workers), "-o", out});
            const QsimRun r = runQsim(a);
            EXPECT_EQ(r.status, 0) << r.out;
            return qtest::readFile(out);
        };
        const std::vector<uint8_t> one = render("--processes", 1);
        const std::string header = f.header;
        ASSERT_EQ(one.size(), header.size() + 700u * 1100u * f.bytesPerPixel);
        EXPECT_EQ(std::string(one.begin(), one.begin() + long(header.size())), header);
        // Not one flat picture: the rows of every piece were drawn.
        std::set<uint8_t> values(one.begin() + long(header.size()), one.end());
        EXPECT_GE(values.size(), 3u);
        EXPECT_TRUE(render("--processes", 4) == one);
        EXPECT_TRUE(render("--threads", 4) == one);
        EXPECT_EQ(qtest::run({"sh", "-c", "ls -A '" + dir.path() + "' | grep -v -x out.pnm"}), 1);
    }
    // A pipe as the picture (as /dev/null or /dev/stdout would be) gets the
    // picture's bytes and stays a pipe.
    {
        const std::string pipe = dir.file("pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Held open for reading without waiting, so qsim finds a reader.
        const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(in, 0);
        std::atomic<bool> done{false};
        QsimRun r;
        std::thread writer([&] {
            std::vector<std::string> a = base;
            a.insert(a.end(), {"--kind", "13", "--threads", "4", "-o", pipe});
            r = runQsim(a);
            done = true;
        });
        size_t got = 0;
        for (bool last = false; !last;) {
            last = done;
            char buf[65536];
            const ssize_t n = read(in, buf, sizeof buf);
            if (n > 0) got += size_t(n);
            else usleep(10000);
        }
        writer.join();
        close(in);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(got, std::string("P6\n700 1100\n255\n").size() + 700u * 1100u * 3u);
        struct stat st;
        ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(qtest::run({"sh", "-c", "ls -A '" + dir.path() + "' | grep -v -x -e out.pnm -e pipe"}), 1);
        unlink(pipe.c_str());
    }
    // A picture that cannot be written: a failure, nothing written.
    std::vector<std::string> a = base;
    a.insert(a.end(), {"--processes", "4", "-o", dir.file("missing/out.ppm")});
    EXPECT_EQ(runQsim(a).status, 1);
    EXPECT_NE(access(dir.file("missing").c_str(), F_OK), 0);
}

// A seed fixes the whole run: the same command a second later (a new clock
// for whatever the program seeds from it) gives the same bytes, also for a
// fabric whose thread colours the program picks itself, and for the coloured
// weave view.
TEST(Qsim, TheSameSeedGivesTheSameBytesLater) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    qtest::TempDir dir;
    const std::string twill = weavePng("twill", {"11..", ".11.", "..11", "1..1"});
    const std::pair<const char *, const char *> runs[] = {{"9", "1"}, {"9", "3"}, {"13", "1"}, {"13", "3"}};
    std::vector<uint8_t> first[4];
    for (int pass = 0; pass < 2; ++pass) {
        if (pass) usleep(1100000);
        for (int k = 0; k < 4; ++k) {
            const auto [kind, bpp] = runs[k];
            SCOPED_TRACE(std::string("kind ") + kind + ", bpp " + bpp);
            const std::string out = dir.file("seeded.pnm");
            const QsimRun r = runQsim({"render", "--weave", twill, "--warp", "2A1B", "--weft", "1a2b", "--kind", kind,
                                       "--bpp", bpp, "--size", "120,90", "--seed", "7", "-o", out});
            ASSERT_EQ(r.status, 0) << r.out;
            const std::vector<uint8_t> picture = qtest::readFile(out);
            ASSERT_FALSE(picture.empty());
            if (!pass)
                first[k] = picture;
            else
                EXPECT_TRUE(picture == first[k]);
        }
    }
}

std::string textOf(const std::string &path) {
    const std::vector<uint8_t> b = qtest::readFile(path);
    return std::string(b.begin(), b.end());
}

// The report: the figures of a small fabric worked out by hand, the pages.
TEST(Qsim, ReportFiguresAndPages) {
    qtest::TempDir dir;
    const std::string out = dir.file("r.html");
    const std::vector<std::string> fabric = {
        "report", "--warp", "4A 4B 4A", "--weft", "2a 1b", "--selvedge", "2A", "--ends", "100",
        "--count", "A=20", "--count", "B=20", "--count", "a=20", "--count", "b=20", "--loss-warp", "0",
        "--loss-weft", "0", "--finished-length", "100", "--weft-density", "30", "--reed-width", "100",
        "--text", "NOTES=<b>&", "--fibre", "A=50:wool", "--fibre", "A=50:", "--figures", "-o", out};
    QsimRun r = runQsim(fabric);
    ASSERT_EQ(r.status, 0) << r.out;
    // A: 8 x 8 + 4 leftover + 2 x 2 selvedge = 72 ends, 72 x 100 m / 20000 = 0.36 kg,
    // 7200 m to buy; B 32 ends, 0.16 kg. Weft 30 x 100 cm x 100 m / 20000 = 15 kg,
    // a 2/3, b 1/3. Raw weight (0.5 + 15) kg over 100 m = 155 g/m.
    const char *expect =
        "warpLength 100\ngreigeLength 100\nfinishedLength 100\nsecondBeamWarpLength 100\n"
        "ends A 72\nbuy A 7200\nends B 32\nbuy B 3200\n"
        "weftWeight a 10\nbuy a 200000\nweftWeight b 5\nbuy b 100000\n"
        "warpWeightGross 0.52\nwarpWeightWithoutSelvedges 0.5\nweftWeightGross 15\nfabricWeightPerMetre 155\n";
    EXPECT_EQ(r.out.substr(r.out.find("warpLength")).substr(0, strlen(expect)), expect);
    EXPECT_NE(r.out.find("\npriceRaw "), std::string::npos);
    const std::string page = textOf(out);
    EXPECT_NE(page.find("&lt;b&gt;&amp;"), std::string::npos);
    EXPECT_EQ(page.find("<h1>"), std::string::npos);  // the screen variant
    EXPECT_NE(page.find("100% wool <br>/"), std::string::npos);
    // The file variant has the title block.
    std::vector<std::string> file = fabric;
    file.insert(file.end() - 2, "--file");
    r = runQsim(file);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(textOf(out).find("<h1>"), std::string::npos);
    // PREFER_WARP_LENGTH= off: 45 m finished at 10 % take-up needs 50 m of warp.
    r = runQsim({"--set", "PREFER_WARP_LENGTH=0", "report", "--warp", "1A", "--weft", "1a", "--take-up", "10",
                 "--warp-length", "100", "--finished-length", "45", "--figures", "-o", out});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("warpLength 50\n"), std::string::npos) << r.out;
    // A zero finished length: no figure divides by it, the lengths to buy print "-".
    r = runQsim({"report", "--warp", "1A", "--weft", "1a", "--finished-length", "0", "--count", "A=0", "--figures",
                 "-o", out});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("buy A -\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fabricWeightPerMetre -\n"), std::string::npos) << r.out;
    // Bad input: usage, nothing written.
    EXPECT_NE(runQsim({"report", "--ends", "7", "-o", out}).status, 0);
    EXPECT_NE(runQsim({"report", "--text", "NOPE=1", "-o", out}).status, 0);
    EXPECT_NE(runQsim({"report", "--fibre", "A=50", "-o", out}).status, 0);
}


// The value of a figure line of --figures ("" when missing).
std::string figure(const std::string &out, const std::string &name) {
    const std::string lines = "\n" + out;
    const size_t at = lines.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 2;
    return lines.substr(from, lines.find('\n', from) - from);
}

// --set applies a setting as its setup-file line does (with or without the
// "#", before anything is derived from the settings): each row moves the
// figures it names away from what the built-in settings give.
TEST(Qsim, EachSettingMovesItsFigures) {
    qtest::TempDir dir;
    const std::string out = dir.file("r.html");
    // 100 ends of A, take-up 10 %, finishing shrinkage 10 %, 100 m of warp
    // or 50 m finished.
    const std::vector<std::string> fabric = {
        "report", "--warp", "1A", "--weft", "1a", "--ends", "100", "--count", "A=20", "--count", "a=20",
        "--loss-warp", "0", "--take-up", "10", "--finishing-shrinkage", "10", "--warp-length", "100",
        "--finished-length", "50", "--figures", "-o", out};
    struct Row {
        std::vector<std::string> settings;
        std::vector<std::pair<std::string, std::string>> figures;
    } rows[] = {
        // Built in: warp length first; greige = 100 x 0.9, finished = 90 / 1.1.
        {{}, {{"warpLength", "100"}, {"greigeLength", "90"}, {"finishedLength", "81.8182"}, {"buy A", "10000"}}},
        // Bit 1: the take-up counts on the greige length, 100 / 1.1.
        {{"INVERT_PERCENTAGE=1"}, {{"greigeLength", "90.9091"}, {"finishedLength", "82.6446"}}},
        {{"#INVERT_PERCENTAGE=1"}, {{"greigeLength", "90.9091"}}},
        // Bit 32: finishing shrinkage on the finished length, 90 x 0.9.
        {{"INVERT_PERCENTAGE=32"}, {{"greigeLength", "90"}, {"finishedLength", "81"}}},
        // The finished length is the input: greige 50 x 1.1, warp 55 / 0.9.
        {{"PREFER_WARP_LENGTH=0"}, {{"finishedLength", "50"}, {"greigeLength", "55"}, {"warpLength", "61.1111"}}},
        // The last of two wins, as in the file.
        {{"INVERT_PERCENTAGE=1", "INVERT_PERCENTAGE=0"}, {{"greigeLength", "90"}}},
        // Imperial units: derived at start-up from the setting, so the line
        // must be in before that: 100 x 100 m of Nm 20 is 0.5 kg, 10000 m
        // to buy or 10936.1 yards, 10940.
        {{"METRIC_SYSTEM=0"}, {{"buy A", "10940"}, {"greigeLength", "90"}}},
    };
    for (const Row &row : rows) {
        std::string trace;
        std::vector<std::string> args;
        for (const std::string &s : row.settings) {
            args.insert(args.end(), {"--set", s});
            trace += s + " ";
        }
        SCOPED_TRACE(trace);
        args.insert(args.end(), fabric.begin(), fabric.end());
        const QsimRun r = runQsim(args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        for (const auto &[name, value] : row.figures) EXPECT_EQ(figure(r.out, name), value) << name << "\n" << r.out;
    }
}

// A setting that is not one, or a value not wholly of its key's type: exit
// status 2, the reason on standard error, nothing written.
TEST(Qsim, ABadSettingStopsTheRun) {
    qtest::TempDir dir;
    const std::string out = dir.file("r.html");
    const struct {
        const char *setting, *reason;
    } cases[] = {
        {"NO_SUCH_KEY=1", "unknown setting NO_SUCH_KEY="},
        {"#NO_SUCH_KEY=1", "unknown setting NO_SUCH_KEY="},
        {"INVERT_PERCENTAGE", "not KEY=VALUE"},
        {"INVERT_PERCENTAGE=x", "bad value \"x\" for INVERT_PERCENTAGE= (an integer)"},
        {"INVERT_PERCENTAGE=1.5", "(an integer)"},
        {"INVERT_PERCENTAGE=", "(an integer)"},
        {"PREFER_WARP_LENGTH=1 0", "(an integer)"},
        {"MESH_THICK=1 2 3", "(one or two integers)"},
        {"DENSITY_UNIT=cm", "(a number)"},
        {"PROGRAM_MODE=5", "bad value \"5\" for PROGRAM_MODE="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        qtest::Program p;
        p.start({qsim(), "--set", "PREFER_WARP_LENGTH=0", "--set", c.setting, "report", "--warp", "1A", "--weft",
                 "1a", "--figures", "-o", out});
        EXPECT_EQ(p.wait(), 2);
        const std::string err = "\n" + p.err();
        const size_t line = err.find("\nqsim: ");
        ASSERT_NE(line, std::string::npos) << err;
        EXPECT_NE(err.find(c.reason, line), std::string::npos) << err;
        EXPECT_EQ(p.out(), "");
        EXPECT_NE(access(out.c_str(), F_OK), 0);
    }
}

}  // namespace
