// The JPEG (slot 2) and PbmPlus (slot 3) writers, read back by ImageMagick,
// rdjpgcom and the netpbm parser.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

class PbmTable : public ExactTable {};

// The pixel comparison happens inside writesExactly; parsing the file again with the netpbm parser
// checks its header and size through a second reader.
TEST_P(PbmTable, WritesEveryPixel) {
    std::string out;
    ASSERT_TRUE(writesExactly(GetParam(), dir.path(), GetParam().jobType == PRINT_BILEVEL ? "pbm" : "ppm", &out));
    qtest::Raster r;
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(out), r));
    EXPECT_EQ(r.width, GetParam().width);
    EXPECT_EQ(r.height, 29);
}

std::vector<ExactCase> pbmCases() {
    // Neither width is a multiple of 8, so bilevel rows end in a partly used byte: 37 pixels take
    // 5 bytes with 3 spare bits, 10 pixels take 2 bytes with 6 spare.
    return exactCases(3, {{PRINT_BILEVEL, Kind::Bilevel}, {PRINT_RGB, Kind::Rgb}, {PRINT_RGB, Kind::Bilevel},
                          {PRINT_RGB, Kind::Indexed256}},
                         {37, 10});
}

INSTANTIATE_TEST_SUITE_P(Pbm, PbmTable, testing::ValuesIn(pbmCases()), exactCaseName);

class Pbm : public testing::Test {
protected:
    qtest::TempDir dir;
};

TEST_F(Pbm, BilevelWidthTenWritesTwoBytesPerRow) {
    TestImage img = makeImage(Kind::Bilevel, 10, 3);
    ASSERT_EQ(writeImage(3, PRINT_BILEVEL, img, {3}, dir.file("a.pbm")).end, 0);
    std::vector<uint8_t> f = qtest::readFile(dir.file("a.pbm"));
    std::string head = "P4\n#Creator: Velmor\n10 3\n";
    // Three rows of 2 bytes each: padding in the image's own stride must not reach the file.
    ASSERT_EQ(f.size(), head.size() + 6);
    EXPECT_EQ(std::string(f.begin(), f.begin() + static_cast<long>(head.size())), head);
    // The first byte of the second row, found at offset 2 in the file but at one stride in memory.
    EXPECT_EQ(f[head.size() + 2], img.data[img.stride]);
}

TEST_F(Pbm, RefusesOtherJobTypes) {
    TestImage img = makeImage(Kind::Indexed16, 4, 4);
    EXPECT_EQ(writeImage(3, PRINT_INDEXED, img, {4}, dir.file("b.ppm")).init, 4);
    // A bilevel job is refused later than an indexed one: the code comes from the band, whose
    // pixels are indexed.
    EXPECT_EQ(writeImage(3, PRINT_BILEVEL, img, {4}, dir.file("b.ppm")).band, 6);
}

class Jpeg : public testing::Test {
protected:
    // The software name is set outside the fixture and would carry over into later tests.
    void TearDown() override { setSoftwareNamePlib(nullptr); }
    qtest::TempDir dir;
};

TEST_F(Jpeg, RgbIndexedAndBilevelBandsAreCloseToTheImage) {
    for (Kind k : {Kind::Rgb, Kind::Indexed16, Kind::Bilevel}) {
        for (bool many : {false, true}) {
            TestImage img = makeImage(k, 37, 29);
            std::string out = dir.file(std::string(kindName(k)) + ".jpg");
            JobCodes c = writeImage(2, PRINT_RGB, img, bandPlan(many, 29), out);
            // The OR is zero only when all three codes are zero.
            ASSERT_EQ(c.init | c.band | c.end, 0) << kindName(k);
            ASSERT_TRUE(writePam(dir.file("ref.pam"), visibleRgba(img), 37, 29, false));
            // JPEG is lossy, so the error is bounded instead of compared with zero, with twice the
            // allowance for indexed and bilevel images.
            EXPECT_LT(rmse(out, dir.file("ref.pam")), k == Kind::Rgb ? 0.06 : 0.12) << kindName(k);
            EXPECT_EQ(runTool({"identify", "-format", "%wx%h", out}), "37x29");
        }
    }
}

TEST_F(Jpeg, JfifDensitySamplingQualityAndSoftwareName) {
    setSoftwareNamePlib("Pictolume 5.0.1442");
    std::string out = dir.file("d.jpg");
    ASSERT_EQ(writeImage(2, PRINT_RGB, makeImage(Kind::Rgb, 16, 16), {16}, out, 300).end, 0);
    EXPECT_EQ(runTool({"rdjpgcom", out}), "Pictolume 5.0.1442\n");
    // Sampling of 1x1 for all three components means that chroma is stored at full resolution.
    EXPECT_EQ(runTool({"identify", "-format", "%x %y %U|%Q|%[jpeg:sampling-factor]", out}),
              "300 300 PixelsPerInch|80|1x1,1x1,1x1");
    std::vector<uint8_t> f = qtest::readFile(out);
    // JFIF APP0: density unit 1, densities 300.
    ASSERT_GT(f.size(), 18u);
    // The start marker, the APP0 marker and the segment length take 2 bytes each, which puts the
    // identifier at offset 6.
    EXPECT_EQ(std::string(f.begin() + 6, f.begin() + 10), "JFIF");
    EXPECT_EQ(f[13], 1);
    // Densities are stored high byte first: 300 is 1 * 256 + 44.
    EXPECT_EQ(f[14] << 8 | f[15], 300);
    EXPECT_EQ(f[16] << 8 | f[17], 300);
    // Unequal densities keep each axis.
    ASSERT_EQ(writeImageAt(2, PRINT_RGB, makeImage(Kind::Rgb, 16, 16), out, 300, 150).end, 0);
    EXPECT_EQ(runTool({"identify", "-format", "%x %y %U", out}), "300 150 PixelsPerInch");
}

TEST_F(Jpeg, RefusesIndexedJobs) {
    TestImage img = makeImage(Kind::Indexed16, 4, 4);
    JobCodes c = writeImage(2, PRINT_INDEXED, img, {4}, dir.file("x.jpg"));
    EXPECT_EQ(c.init, 4);
    // The end call reports the code of the refused init.
    EXPECT_EQ(c.end, 4);
    EXPECT_NE(access(dir.file("x.jpg").c_str(), F_OK), 0);
}

TEST_F(Jpeg, LibjpegErrorsGiveFourAndNoFile) {
    // Wider than a JPEG can be: libjpeg refuses at the start of compression.
    TestImage img = makeImage(Kind::Rgb, 1, 1);
    setPrinterFunctions(2);
    // The job is driven by hand because only the declared width matters: init fails before any
    // band is needed.
    setEnqueuePrintFile(dir.file("wide.jpg").c_str(), nullptr, 1);
    EXPECT_EQ(getInitPrint()(PRINT_RGB, 0, 70000, 1, 300000, 300000, 0, 0), 4);
    EXPECT_EQ(getEndPrint()(4), 4);
    EXPECT_NE(access(dir.file("wide.jpg").c_str(), F_OK), 0);
}

}  // namespace
