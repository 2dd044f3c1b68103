// The write driver on real material: images of the PNG suite, decoded by
// ImageMagick, written through each file-writer slot of the shared library
// and compared with what the driver was given.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

struct DriverCase {
    const char *image;   // in the PNG suite
    const char *pnm;     // netpbm form handed to the driver
    const char *suffix;  // output format
    bool exact;          // lossless format
};

std::string driver() { return qtest::buildDir() + "/tests/qprint_write"; }

class Driver : public testing::TestWithParam<DriverCase> {
protected:
    qtest::TempDir dir;
};

TEST_P(Driver, WritesTheSuiteImage) {
    const DriverCase &c = GetParam();
    std::string png = qtest::testdataDir() + "/pngsuite/png/" + c.image;
    std::string in = dir.file(std::string("in.") + c.pnm), out = dir.file(std::string("out.") + c.suffix);
    int status = -1;
    std::string log = runTool({"convert", png, "-depth", "8", in}, &status);
    ASSERT_EQ(status, 0) << log;
    for (const char *bands : {"0", "7"}) {
        log = runTool({driver(), "--band-rows", bands, in, out}, &status);
        ASSERT_EQ(status, 0) << log;
        if (c.exact)
            EXPECT_EQ(differingPixels(out, in), 0) << c.image << " as " << c.suffix;
        else
            EXPECT_LT(rmse(out, in), 0.08) << c.image << " as " << c.suffix;
    }
}

const DriverCase kCases[] = {
    {"basn0g01.png", "pbm", "png", true}, {"basn0g01.png", "pbm", "gif", true}, {"basn0g01.png", "pbm", "bmp", true},
    {"basn0g01.png", "pbm", "tif", true}, {"basn0g01.png", "pbm", "pbm", true}, {"basn0g08.png", "pgm", "gif", true},
    {"basn0g08.png", "pgm", "tif", true}, {"basn0g08.png", "pgm", "bmp", true}, {"basn2c08.png", "ppm", "png", true},
    {"basn2c08.png", "ppm", "tif", true}, {"basn2c08.png", "ppm", "bmp", true}, {"basn2c08.png", "ppm", "ppm", true},
    {"basn2c08.png", "ppm", "jpg", false}, {"basn6a08.png", "pam", "png", true}, {"basn6a08.png", "pam", "tif", true},
    {"s35n3p04.png", "ppm", "png", true},  {"s35n3p04.png", "ppm", "bmp", true}, {"s01n3p01.png", "pbm", "gif", true},
};

INSTANTIATE_TEST_SUITE_P(Suite, Driver, testing::ValuesIn(kCases), [](const testing::TestParamInfo<DriverCase> &i) {
    std::string n = std::string(i.param.image).substr(0, 8) + "_" + i.param.suffix;
    return n;
});

TEST(DriverCommand, HandsTheFileToAPrintCommand) {
    qtest::TempDir dir;
    std::string png = qtest::testdataDir() + "/pngsuite/png/basn0g08.png";
    std::string in = dir.file("in.pgm"), out = dir.file("printed.ps");
    ASSERT_EQ(qtest::run({"convert", png, in}), 0);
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
