// The BMP writer (slot 6), read back by ImageMagick, with its header fields.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

// Checks the BMP writer by running print jobs through slot 6 and reading the finished bytes back.
// The table cases leave the pixel comparison to writesExactly and then recompute the header's size
// fields from width and bit depth; the other tests cover banding, row padding and refused jobs.
// The length of a file is asserted before fixed offsets are read from it, because le32 does no
// bounds check.
uint32_t le32(const std::vector<uint8_t> &f, size_t at) {
    // The top byte is widened before the shift: as a plain int, a value of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

class BmpTable : public ExactTable {};

TEST_P(BmpTable, WritesEveryPixelWithAConsistentHeader) {
    const ExactCase &c = GetParam();
    std::string out;
    ASSERT_TRUE(writesExactly(c, dir.path(), "bmp", &out));
    std::vector<uint8_t> f = qtest::readFile(out);
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(le32(f, 2), f.size());
    const uint32_t bits = c.jobType == PRINT_BILEVEL ? 1 : c.jobType == PRINT_INDEXED ? 8 : 24;
    // Rows are rounded up to whole bytes, then to a multiple of four. A bilevel row of 37 pixels
    // takes 5 bytes and is padded to 8; as RGB it takes 111 and is padded to 112.
    const uint32_t rowSize = ((c.width * bits + 7) / 8 + 3) / 4 * 4;
    EXPECT_EQ(le32(f, 34), rowSize * 29);
    EXPECT_EQ(le32(f, 38), 11811u);  // 300 dpi in pixels per metre
    EXPECT_EQ(f[28], bits);
}

std::vector<ExactCase> bmpCases() {
    return exactCases(6, {{PRINT_BILEVEL, Kind::Bilevel}, {PRINT_INDEXED, Kind::Indexed2}, {PRINT_INDEXED, Kind::Indexed16},
                          {PRINT_INDEXED, Kind::Indexed256}, {PRINT_RGB, Kind::Rgb},       {PRINT_RGB, Kind::Bilevel},
                          {PRINT_RGB, Kind::Indexed16}},
                         {37, 3, 1});
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpTable, testing::ValuesIn(bmpCases()), exactCaseName);

class Bmp : public testing::Test {
protected:
    qtest::TempDir dir;
};

TEST_F(Bmp, BandsGiveTheSameFileAsOneBand) {
    for (Kind k : {Kind::Bilevel, Kind::Indexed256, Kind::Rgb}) {
        TestImage img = makeImage(k, 23, 17);
        ASSERT_EQ(writeImage(6, img.type, img, {17}, dir.file("one.bmp")).end, 0);
        // The two bands add up to the same 17 rows, so a difference can only come from the seam
        // between them.
        ASSERT_EQ(writeImage(6, img.type, img, {9, 8}, dir.file("two.bmp")).end, 0);
        EXPECT_EQ(qtest::readFile(dir.file("one.bmp")), qtest::readFile(dir.file("two.bmp"))) << kindName(k);
    }
}

TEST_F(Bmp, RowSizes) {
    // Three RGB pixels are 9 bytes, padded to 12. The palette has four bytes per entry: 2 entries
    // make 8 bytes, and 256 make 1024 even for an image of two colours.
    struct {
        Kind kind;
        int width;
        size_t rowSize;
        size_t palette;
    } rows[] = {{Kind::Rgb, 3, 12, 0}, {Kind::Bilevel, 1, 4, 8}, {Kind::Indexed2, 5, 8, 1024}};
    for (auto r : rows) {
        TestImage img = makeImage(r.kind, r.width, 2);
        ASSERT_EQ(writeImage(6, img.type, img, {2}, dir.file("r.bmp")).end, 0);
        EXPECT_EQ(qtest::readFile(dir.file("r.bmp")).size(), 54 + r.palette + 2 * r.rowSize) << kindName(r.kind);
    }
    // Unequal resolutions: 300 x 150 dpi is 11811 x 5905 pixels per metre (truncated).
    ASSERT_EQ(writeImageAt(6, PRINT_RGB, makeImage(Kind::Rgb, 3, 2), dir.file("res.bmp"), 300, 150).end, 0);
    std::vector<uint8_t> f = qtest::readFile(dir.file("res.bmp"));
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(le32(f, 38), 11811u);
    EXPECT_EQ(le32(f, 42), 5905u);
}

TEST_F(Bmp, RefusesSizesThatDoNotFitTheHeader) {
    // 50000 x 30000 RGB needs 4.5e9 bytes: more than the 32-bit size fields hold.
    setPrinterFunctions(6);
    setEnqueuePrintFile(dir.file("big.bmp").c_str(), nullptr, 1);
    EXPECT_EQ(getInitPrint()(PRINT_RGB, 0, 50000, 30000, 300000, 300000, 0, 0), 4);
    // The end call hands back the code it is given, and the refused job must leave no file at the
    // destination.
    EXPECT_EQ(getEndPrint()(4), 4);
    EXPECT_NE(access(dir.file("big.bmp").c_str(), F_OK), 0);
    // Job types other than 0, 1 and 3.
    EXPECT_EQ(getInitPrint()(PRINT_RGBA, 0, 5, 5, 300000, 300000, 0, 0), 4);
    EXPECT_EQ(getEndPrint()(4), 4);
}

TEST_F(Bmp, BandTypeAboveTheJobs) {
    TestImage img = makeImage(Kind::Rgb, 4, 4);
    // The job is opened as indexed but its band is RGB. The band call refuses with 6, and that
    // code comes back from the end call too.
    JobCodes c = writeImage(6, PRINT_INDEXED, img, {4}, dir.file("x.bmp"));
    EXPECT_EQ(c.band, 6);
    EXPECT_EQ(c.end, 6);
}

}  // namespace
