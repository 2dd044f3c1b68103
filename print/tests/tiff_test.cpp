// The TIFF writer (slot 5), read back by ImageMagick, tiffinfo, tiffdump and libtiff.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace ptest;

namespace {

// Works on tiffdump lines such as "ImageLength (257) SHORT (3) 1<5>" and returns what stands
// between the angle brackets, here "5". A missing tag gives an empty string, which the
// ExtraSamples check relies on.
std::string tag(const std::string &dump, const std::string &name) {
    auto at = dump.find(name + " (");
    if (at == std::string::npos) return "";
    auto lt = dump.find('<', at), gt = dump.find('>', at);
    return dump.substr(lt + 1, gt - lt - 1);
}

// A class of its own gives this table its own suite, so the cases instantiated below run only with
// the TIFF test.
class TiffTable : public ExactTable {};

TEST_P(TiffTable, WritesEveryPixelWithItsTags) {
    const ExactCase &c = GetParam();
    std::string out;
    // Fatal on failure, because everything after it reads the file.
    ASSERT_TRUE(writesExactly(c, dir.path(), "tif", &out));
    std::string dump = runTool({"tiffdump", out});
    int job = c.jobType == PRINT_COLOUR ? PRINT_RGB : c.jobType;
    // TIFF's numbers: 1 is min-is-black, 3 is palette colour and 2 is RGB.
    const char *photometric = job == PRINT_BILEVEL ? "1" : job == PRINT_INDEXED ? "3" : "2";
    EXPECT_EQ(tag(dump, "Photometric"), photometric) << dump;
    // 32946 is libtiff's code for Deflate, expected here while the LZW switch is off.
    EXPECT_EQ(tag(dump, "Compression"), "32946") << dump;
    EXPECT_EQ(tag(dump, "RowsPerStrip"), "1") << dump;
    // The default software name; tiffdump shows the string's terminating zero as \0.
    EXPECT_EQ(tag(dump, "Software"), "Velmor\\0") << dump;
    EXPECT_EQ(tag(dump, "ResolutionUnit"), "2") << dump;
    EXPECT_EQ(tag(dump, "XResolution"), "300") << dump;
    // 2 means alpha that is not premultiplied. Other jobs must not carry the tag at all.
    EXPECT_EQ(tag(dump, "ExtraSamples"), job == PRINT_RGBA ? "2" : "") << dump;
    int status = -1;
    // With -D tiffinfo also decompresses the image data, so its exit code covers more than the
    // tags.
    std::string info = runTool({"tiffinfo", "-D", out}, &status);
    EXPECT_EQ(status, 0) << info;
    // Big-endian, as libtiff writes a file opened "wb".
    const std::vector<uint8_t> head = qtest::readFile(out);
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 4), (std::vector<uint8_t>{0x4D, 0x4D, 0x00, 0x2A}));
}

// Twelve pairs, two widths and two band plans make 48 cases. The later pairs feed rows of another
// type than the job's, so the writer has to convert them. Width 37 ends inside a byte for bilevel
// rows, and width 1 is the narrowest image.
std::vector<ExactCase> tiffCases() {
    return exactCases(5, {{PRINT_BILEVEL, Kind::Bilevel},  {PRINT_INDEXED, Kind::Indexed2}, {PRINT_INDEXED, Kind::Indexed16},
                          {PRINT_INDEXED, Kind::Indexed256}, {PRINT_RGB, Kind::Rgb},         {PRINT_RGBA, Kind::Rgba},
                          {PRINT_RGB, Kind::Bilevel},       {PRINT_RGB, Kind::Indexed256},   {PRINT_RGBA, Kind::Bilevel},
                          {PRINT_RGBA, Kind::Indexed16},     {PRINT_RGBA, Kind::Rgb},         {PRINT_COLOUR, Kind::Rgb}},
                         {37, 1});
}

INSTANTIATE_TEST_SUITE_P(Tiff, TiffTable, testing::ValuesIn(tiffCases()), exactCaseName);

class Tiff : public testing::Test {
protected:
    // The switch is process-wide, and TearDown runs even when an ASSERT ends a test early.
    void TearDown() override { setTiffLZW(0); }
    qtest::TempDir dir;
};

TEST_F(Tiff, LzwSwitchAndResolution) {
    EXPECT_EQ(setTiffLZW(1), 1);
    std::string out = dir.file("lzw.tif");
    ASSERT_EQ(writeImage(5, PRINT_RGB, makeImage(Kind::Rgb, 9, 9), {9}, out, 720).end, 0);
    std::string dump = runTool({"tiffdump", out});
    EXPECT_EQ(tag(dump, "Compression"), "5") << dump;
    EXPECT_EQ(tag(dump, "XResolution"), "720") << dump;
    EXPECT_EQ(tag(dump, "YResolution"), "720") << dump;
    // Unequal resolutions keep each axis.
    ASSERT_EQ(writeImageAt(5, PRINT_RGB, makeImage(Kind::Rgb, 9, 9), out, 720, 360).end, 0);
    dump = runTool({"tiffdump", out});
    EXPECT_EQ(tag(dump, "XResolution"), "720") << dump;
    EXPECT_EQ(tag(dump, "YResolution"), "360") << dump;
}

// Reads the raw samples of one scanline with libtiff.
std::vector<uint8_t> scanline(const std::string &path, int row) {
    // Stays empty when the file cannot be opened and is emptied when the row cannot be read, so a
    // comparison with the expected bytes fails instead of crashing.
    std::vector<uint8_t> out;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t) return out;
    out.resize(static_cast<size_t>(TIFFScanlineSize(t)));
    // Compressed data can only be decoded from the start of a strip. With one row per strip, any
    // row can be asked for directly.
    if (TIFFReadScanline(t, out.data(), static_cast<uint32_t>(row), 0) < 0) out.clear();
    TIFFClose(t);
    return out;
}

TEST_F(Tiff, BilevelInkIsStoredAsZeroUnderMinIsBlack) {
    TestImage img = makeImage(Kind::Bilevel, 12, 3);
    // Clears the pattern of row 0 only, so its ink is exactly what the next line sets.
    std::fill(img.data.begin(), img.data.begin() + img.stride, 0);
    img.data[0] = 0xF0;  // four ink pixels at the start of row 0
    std::string out = dir.file("bw.tif");
    ASSERT_EQ(writeImage(5, PRINT_BILEVEL, img, {3}, out).end, 0);
    std::vector<uint8_t> row = scanline(out, 0);
    // Twelve pixels take (12 + 7) / 8 = 2 bytes.
    ASSERT_EQ(row.size(), 2u);
    // Ink is a set bit in the band but black is 0 in the file, so 0xF0 is stored inverted as 0x0F.
    EXPECT_EQ(row[0], 0x0F);
    EXPECT_EQ(runTool({"tiffinfo", out}).find("min-is-black") != std::string::npos, true);
}

TEST_F(Tiff, LabJobTakesBilevelIndexedAndLabBands) {
    std::string out = dir.file("lab.tif");
    TestImage bw = makeImage(Kind::Bilevel, 4, 1);
    std::fill(bw.data.begin(), bw.data.end(), 0);
    bw.data[0] = 0x40;  // pixel 1 is ink
    // The Rgb kind merely supplies twelve known bytes; the band call declares them as Lab.
    TestImage lab = makeImage(Kind::Rgb, 4, 1);
    TestImage idx = makeImage(Kind::Indexed16, 4, 1);
    setPrinterFunctions(5);
    setEnqueuePrintFile(out.c_str(), nullptr, 1);
    // The job is three rows high, and each band below brings one row in a different pixel type.
    ASSERT_EQ(getInitPrint()(PRINT_LAB, 0, 4, 3, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(4, bw.data.data(), bw.stride, 0, 1, PRINT_BILEVEL, bw.palette.data()), 0);
    ASSERT_EQ(getPrintBand()(4, lab.data.data(), lab.stride, 1, 1, PRINT_LAB, lab.palette.data()), 0);
    ASSERT_EQ(getPrintBand()(4, idx.data.data(), idx.stride, 2, 1, PRINT_INDEXED, idx.palette.data()), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    // 8 is TIFF's number for CIE L*a*b*.
    EXPECT_EQ(tag(runTool({"tiffdump", out}), "Photometric"), "8");
    std::vector<uint8_t> r0 = scanline(out, 0), r1 = scanline(out, 1), r2 = scanline(out, 2);
    // Paper is L = 255 with a and b at 0, and ink is all zeros, so only the second triple is dark.
    EXPECT_EQ(r0, (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0}));
    EXPECT_EQ(r1, std::vector<uint8_t>(lab.data.begin(), lab.data.begin() + 12));
    std::vector<uint8_t> want;
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) want.push_back(idx.palette[3 * idx.data[x] + c]);
    // Palette entries land in the file byte for byte, without a conversion from RGB to Lab.
    EXPECT_EQ(r2, want);
}

TEST_F(Tiff, EachBandLandsAtItsFirstRow) {
    // Bands handed over out of order, the first one running past the height;
    // row 2 comes in no band and is written blank.
    std::string out = dir.file("rows.tif");
    // One row more than the job's five, so the band of rows 3 to 5 has real pixels to read beyond
    // the job's height.
    TestImage img = makeImage(Kind::Rgb, 5, 6);
    setPrinterFunctions(5);
    setEnqueuePrintFile(out.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_RGB, 0, 5, 5, 300000, 300000, 0, 0), 0);
    auto band = [&](int first, int count) {
        return getPrintBand()(5, img.data.data() + first * img.stride, img.stride, first, count, PRINT_RGB,
                              img.palette.data());
    };
    ASSERT_EQ(band(3, 3), 0);
    ASSERT_EQ(band(0, 2), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    for (int y = 0; y < 5; ++y) {
        auto begin = img.data.begin() + y * img.stride;
        // Five pixels of three bytes make 15, and the row that no band brought is white.
        std::vector<uint8_t> want = y == 2 ? std::vector<uint8_t>(15, 255) : std::vector<uint8_t>(begin, begin + 15);
        EXPECT_EQ(scanline(out, y), want) << "row " << y;
    }
    // The length must still be 5: the surplus row must not make the image longer.
    EXPECT_EQ(runTool({"tiffdump", out}).find("ImageLength (257) SHORT (3) 1<5>") != std::string::npos, true)
        << runTool({"tiffdump", out});
}

TEST_F(Tiff, IndexedColorMapScalesComponentsToFullRange) {
    std::string out = dir.file("map.tif");
    TestImage img = makeImage(Kind::Indexed16, 5, 5);
    ASSERT_EQ(writeImage(5, PRINT_INDEXED, img, {5}, out).end, 0);
    TIFF *t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b));
    // Multiplying by 257 maps 8 bits onto the full 16, with 255 becoming 65535. Entry 7 has red
    // 180, stored as 46260.
    EXPECT_EQ(r[7], img.palette[21] * 257);
    EXPECT_EQ(g[7], img.palette[22] * 257);
    // The map holds all 256 entries, although the image uses only 16 indexes.
    EXPECT_EQ(b[255], img.palette[767] * 257);
    // Closed only after the checks, because r, g and b point into memory that libtiff owns.
    TIFFClose(t);
}

TEST_F(Tiff, ColorMapComesFromTheBandThatStartsTheImage) {
    std::string out = dir.file("late.tif");
    TestImage img = makeImage(Kind::Indexed16, 4, 2);
    // An all-black palette for the band that arrives first, so a map taken from it would fail the
    // checks on the entries below.
    std::vector<uint8_t> early(768, 0);
    setPrinterFunctions(5);
    setEnqueuePrintFile(out.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_INDEXED, 0, 4, 2, 300000, 300000, 0, 0), 0);
    ASSERT_EQ(getPrintBand()(4, img.data.data() + img.stride, img.stride, 1, 1, PRINT_INDEXED, early.data()), 0);
    // Row 0 arrives second, and its palette is the one that must end up in the file.
    ASSERT_EQ(getPrintBand()(4, img.data.data(), img.stride, 0, 1, PRINT_INDEXED, img.palette.data()), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    TIFF *t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(r[i], img.palette[3 * i] * 257) << i;
        EXPECT_EQ(b[i], img.palette[3 * i + 2] * 257) << i;
    }
    TIFFClose(t);
    // The row sent with the black palette keeps its indexes; they are not remapped.
    EXPECT_EQ(scanline(out, 1), std::vector<uint8_t>(img.data.begin() + img.stride, img.data.begin() + img.stride + 4));

    // Bands that never bring row 0: the row is filled in at the end, and the
    // map stays the one the bands gave.
    std::string noFirst = dir.file("nofirst.tif");
    // Slot 5 is still selected, so a new destination and a new init are enough for the second job.
    setEnqueuePrintFile(noFirst.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_INDEXED, 0, 4, 2, 300000, 300000, 0, 0), 0);
    // The only band of this job, so its palette is the sole source for the map.
    ASSERT_EQ(getPrintBand()(4, img.data.data() + img.stride, img.stride, 1, 1, PRINT_INDEXED, img.palette.data()), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    t = TIFFOpen(noFirst.c_str(), "r");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(r[i], img.palette[3 * i] * 257) << i;
        EXPECT_EQ(g[i], img.palette[3 * i + 1] * 257) << i;
    }
    TIFFClose(t);
    EXPECT_EQ(scanline(noFirst, 1), std::vector<uint8_t>(img.data.begin() + img.stride, img.data.begin() + img.stride + 4));
}

}  // namespace
