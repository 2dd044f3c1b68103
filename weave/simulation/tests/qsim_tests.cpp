// qsim: the exact output of its two subcommands.
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

}  // namespace
