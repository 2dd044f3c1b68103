// The GIF writer (slot 1) and its LZW encoder, read back by ImageMagick
// (giflib-independent decoding) and giftext.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

class GifTable : public ExactTable {};

TEST_P(GifTable, WritesEveryPixel) {
    const ExactCase &c = GetParam();
    std::string out;
    ASSERT_TRUE(writesExactly(c, dir.path(), "gif", &out));
    std::vector<uint8_t> bytes = qtest::readFile(out);
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    EXPECT_EQ(bytes[10], c.jobType == PRINT_BILEVEL ? 0x80 : 0xF7);
    EXPECT_EQ(bytes.back(), ';');
    int status = -1;
    std::string log = runTool({"giftext", out}, &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Width = " + std::to_string(c.width) + ", Height = 29"), std::string::npos) << log;
    EXPECT_NE(log.find(c.jobType == PRINT_BILEVEL ? "BitsPerPixel = 1" : "BitsPerPixel = 8"), std::string::npos) << log;
}

std::vector<ExactCase> gifCases() {
    return exactCases(1, {{PRINT_BILEVEL, Kind::Bilevel},
                          {PRINT_INDEXED, Kind::Indexed2},
                          {PRINT_INDEXED, Kind::Indexed16},
                          {PRINT_INDEXED, Kind::Indexed256},
                          {PRINT_INDEXED, Kind::Noise256},
                          {PRINT_COLOUR, Kind::Indexed16}},
                         {37, 1, 300});
}

INSTANTIATE_TEST_SUITE_P(Gif, GifTable, testing::ValuesIn(gifCases()), exactCaseName);

class Gif : public testing::Test {
protected:
    qtest::TempDir dir;
};

// Reads the LZW codes of the first image of a GIF written by the writer
// (global table, no extensions).
std::vector<int> lzwCodes(const std::vector<uint8_t> &f, int tableEntries) {
    size_t pos = 13 + 3 * static_cast<size_t>(tableEntries) + 10;
    int minSize = f[pos++];
    std::vector<uint8_t> data;
    while (pos < f.size() && f[pos]) {
        int n = f[pos++];
        data.insert(data.end(), f.begin() + static_cast<long>(pos), f.begin() + static_cast<long>(pos + n));
        pos += static_cast<size_t>(n);
    }
    // Decode the code widths as a decoder does.
    std::vector<int> codes;
    int width = minSize + 1, clear = 1 << minSize, next = clear + 2;
    size_t bit = 0;
    bool first = true;
    while (bit + static_cast<size_t>(width) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            if (data[bit / 8] & (1 << (bit % 8))) code |= 1 << i;
        codes.push_back(code);
        if (code == clear + 1) break;
        if (code == clear) {
            width = minSize + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (!first && next < 4096) ++next;
        first = false;
        if (next == (1 << width) && width < 12) ++width;
    }
    return codes;
}

TEST_F(Gif, SinglePixelGivesClearPixelEnd) {
    TestImage img = makeImage(Kind::Indexed16, 1, 1);
    img.data[0] = 9;
    std::string out = dir.file("one.gif");
    ASSERT_EQ(writeImage(1, PRINT_INDEXED, img, {1}, out).end, 0);
    std::vector<uint8_t> f = qtest::readFile(out);
    EXPECT_EQ(f[10], 0xF7);
    EXPECT_EQ(f[13 + 768 + 10], 8);  // minimum code size
    EXPECT_EQ(lzwCodes(f, 256), (std::vector<int>{256, 9, 257}));
}

TEST_F(Gif, DictionaryResetsWhenFullAndStillDecodes) {
    // 256 x 200 noise pixels make far more than 4096 - 258 strings.
    TestImage img = makeImage(Kind::Noise256, 256, 200);
    std::string out = dir.file("noise.gif");
    ASSERT_EQ(writeImage(1, PRINT_INDEXED, img, {50, 50, 100}, out).end, 0);
    std::vector<int> codes = lzwCodes(qtest::readFile(out), 256);
    int clears = static_cast<int>(std::count(codes.begin(), codes.end(), 256));
    EXPECT_GE(clears, 3);
    // The first reset comes after 4096 - 258 new strings: the codes before it
    // are the initial clear and 3838 prefixes.
    auto second = std::find(codes.begin() + 1, codes.end(), 256);
    EXPECT_EQ(second - codes.begin(), 1 + 3838 + 1);
    ASSERT_TRUE(writePam(dir.file("noise.pam"), visibleRgba(img), 256, 200, false));
    EXPECT_EQ(differingPixels(out, dir.file("noise.pam")), 0);
}

TEST_F(Gif, BilevelJobWithOneColourPaletteWritesBlackAndWhite) {
    TestImage img = makeImage(Kind::Bilevel, 13, 7);
    img.palette.fill(0);
    std::string out = dir.file("zero.gif");
    setPrinterFunctions(1);
    setEnqueuePrintFile(out.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 13, 7, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(13, img.data.data(), img.stride, 0, 7, PRINT_BILEVEL, img.palette.data()), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    // The palette handed in was changed as well.
    EXPECT_EQ(img.palette[3], 255);
    std::vector<uint8_t> f = qtest::readFile(out);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 13, f.begin() + 19), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(f[13 + 6 + 10], 2);  // minimum code size of a bilevel job
    ASSERT_TRUE(writePam(dir.file("zero.pam"), visibleRgba(img), 13, 7, false));
    EXPECT_EQ(differingPixels(out, dir.file("zero.pam")), 0);
}

TEST_F(Gif, BilevelJobWhoseInkColourSitsAboveIndexOne) {
    // Black at 7 and white at 200: the two-entry table takes those colours.
    TestImage img = makeImage(Kind::Bilevel, 19, 5);
    img.palette.fill(100);
    std::fill(img.palette.begin() + 21, img.palette.begin() + 24, 0);
    std::fill(img.palette.begin() + 600, img.palette.begin() + 603, 255);
    std::string out = dir.file("high.gif");
    ASSERT_EQ(writeImage(1, PRINT_BILEVEL, img, {5}, out).end, 0);
    ASSERT_TRUE(writePam(dir.file("high.pam"), visibleRgba(img), 19, 5, false));
    EXPECT_EQ(differingPixels(out, dir.file("high.pam")), 0);
    int status = -1;
    runTool({"giftext", out}, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(Gif, RefusesWhatItCannotWrite) {
    TestImage img = makeImage(Kind::Rgb, 4, 4);
    std::string out = dir.file("no.gif");
    // RGB jobs: 6 at initPrint, and endPrint says 6 too without any file.
    EXPECT_EQ(writeImage(1, PRINT_RGB, img, {4}, out).init, 6);
    EXPECT_EQ(getEndPrint()(0), 6);
    // An RGB band in a job of type 2 is refused as well.
    JobCodes c = writeImage(1, PRINT_COLOUR, img, {4}, out);
    EXPECT_EQ(c.init, 0);
    EXPECT_EQ(c.band, 6);
    // Sizes beyond the 16-bit fields.
    EXPECT_EQ(writeImage(1, PRINT_INDEXED, makeImage(Kind::Indexed2, 70000, 1, 0), {1}, out).init, 4);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
