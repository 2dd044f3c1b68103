// The write driver on real material: images of the PNG suite, loaded through
// libQload, written through each file-writer slot of the shared library and
// compared with netpbm's decoding of the original.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

struct DriverCase {
    const char *image;   // in the PNG suite
    const char *suffix;  // output format
    const char *type;    // job type, or "" for the image's own
    bool exact;          // lossless format
};

std::string driver() { return qtest::buildDir() + "/tests/qprint_write"; }
std::string suite(const std::string &name) { return qtest::testdataDir() + "/pngsuite/png/" + name; }

class Driver : public testing::TestWithParam<DriverCase> {
protected:
    qtest::TempDir dir;
};

TEST_P(Driver, WritesTheSuiteImage) {
    const DriverCase &c = GetParam();
    std::string png = suite(c.image);
    std::string ref = dir.file("ref.pam"), out = dir.file(std::string("out.") + c.suffix);
    // netpbm's own decoding: the samples as stored, without gamma.
    int status = -1;
    runTool({"sh", "-c", "pngtopam -alphapam \"$0\" > \"$1\"", png, ref}, &status);
    ASSERT_EQ(status, 0);
    for (const char *bands : {"0", "7"}) {
        std::vector<std::string> argv{driver(), "--band-rows", bands};
        if (*c.type) argv.insert(argv.end(), {"--type", c.type});
        argv.insert(argv.end(), {png, out});
        std::string log = runTool(argv, &status);
        ASSERT_EQ(status, 0) << log;
        if (c.exact)
            EXPECT_EQ(differingPixels(out, ref), 0) << c.image << " as " << c.suffix;
        else
            EXPECT_LT(rmse(out, ref), 0.08) << c.image << " as " << c.suffix;
    }
}

const DriverCase kCases[] = {
    {"basn0g01.png", "png", "", true}, {"basn0g01.png", "gif", "", true},  {"basn0g01.png", "bmp", "", true},
    {"basn0g01.png", "tif", "", true}, {"basn0g01.png", "pbm", "", true},  {"basn0g08.png", "gif", "", true},
    {"basn0g08.png", "tif", "", true}, {"basn0g08.png", "bmp", "", true},  {"basn2c08.png", "png", "", true},
    {"basn2c08.png", "tif", "", true}, {"basn2c08.png", "bmp", "", true},  {"basn2c08.png", "ppm", "", true},
    {"basn2c08.png", "jpg", "", false}, {"basn3p04.png", "gif", "", true}, {"basn3p04.png", "png", "", true},
    {"basn3p04.png", "ppm", "3", true}, {"basn3p04.png", "jpg", "3", false}, {"basn6a08.png", "png", "", true},
    {"basn6a08.png", "tif", "", true}, {"s35n3p04.png", "png", "", true},  {"s35n3p04.png", "bmp", "", true},
    {"s01n3p01.png", "gif", "", true},
};

INSTANTIATE_TEST_SUITE_P(Suite, Driver, testing::ValuesIn(kCases), [](const testing::TestParamInfo<DriverCase> &i) {
    return std::string(i.param.image).substr(0, 8) + "_" + i.param.suffix;
});

TEST(DriverCommand, HandsTheFileToAPrintCommand) {
    qtest::TempDir dir;
    std::string in = suite("basn0g08.png"), out = dir.file("printed.ps");
    int status = -1;
    std::string log = runTool({driver(), "--slot", "4", "--command", "cp", in, out}, &status);
    ASSERT_EQ(status, 0) << log;
    auto ps = qtest::readFile(out);
    ASSERT_GT(ps.size(), 15u);
    EXPECT_EQ(std::string(ps.begin(), ps.begin() + 15), "%!PS-Adobe-2.0\n");
    log = runTool({driver(), "--slot", "4", "--command", "exit 2;", in, out}, &status);
    EXPECT_EQ(status, 3) << log;
}

}  // namespace


#include "escp2_decode.h"

namespace {

// The Stylus slots from the write driver: an indexed image as a colour job,
// the direction and MicroWeave as asked.
TEST(DriverStylus, IndexedImagesPrintInColour) {
    qtest::TempDir dir;
    std::string in = suite("basn3p04.png"), out = dir.file("out.prn");
    struct Case {
        const char *slot;
        std::vector<std::string> flags;
        int direction, microWeave;
    } cases[] = {{"8", {}, 1, 0}, {"8", {"--microweave"}, 1, 1}, {"20", {"--bidirectional"}, 0, 1}};
    for (const auto &c : cases) {
        // From the run tree's bin folder, where "../common/matrix" is.
        std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\"", qtest::runDir() + "/bin", driver(),
                                      "--slot", c.slot, "--type", "2", "--dpi", "720", "--band-rows", "5"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.insert(argv.end(), {in, out});
        int status = -1;
        std::string log = runTool(argv, &status);
        ASSERT_EQ(status, 0) << log;
        ptest::DecodedStream d = ptest::decodeEscp2(qtest::readFile(out));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.printingMode, 2);
        EXPECT_EQ(d.direction, c.direction);
        long long colourDots = d.count(0) + d.count(1) + d.count(2);
        EXPECT_GT(colourDots, 100) << c.slot;
        // The last MicroWeave command is the one that ends the job.
        EXPECT_EQ(d.microWeave, 0);
        auto bytes = qtest::readFile(out);
        std::string s(bytes.begin(), bytes.end());
        std::string mw = std::string("\x1b(i\x01\x00", 5) + char(c.microWeave);
        EXPECT_NE(s.find(mw), std::string::npos) << c.slot;
    }
}

}  // namespace
