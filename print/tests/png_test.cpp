// The PNG writer (slot 0), read back by ImageMagick and pngcheck.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

// A suite name of its own ties the instantiation below to this test and keeps it apart from other
// tables built on the same base.
class PngTable : public ExactTable {};

TEST_P(PngTable, WritesEveryPixelAndPassesPngcheck) {
    // Stops here on a failure, because pngcheck needs the path that this call puts in out.
    std::string out;
    ASSERT_TRUE(writesExactly(GetParam(), dir.path(), "png", &out));
    int status = -1;
    std::string log = runTool({"pngcheck", out}, &status);
    EXPECT_EQ(status, 0) << log;
}

// GoogleTest calls this while it registers the tests, before a fixture exists, so it cannot use
// fixture members. Each pair is the job type, then the kind of rows sent to it.
std::vector<ExactCase> pngCases() {
    return exactCases(0, {{PRINT_BILEVEL, Kind::Bilevel},  {PRINT_INDEXED, Kind::Indexed2}, {PRINT_INDEXED, Kind::Indexed16},
                          {PRINT_INDEXED, Kind::Indexed256}, {PRINT_RGB, Kind::Rgb},         {PRINT_RGBA, Kind::Rgba},
                          // bands of a lower type than the job's
                          {PRINT_RGB, Kind::Bilevel},       {PRINT_RGB, Kind::Indexed16},    {PRINT_RGBA, Kind::Bilevel},
                          {PRINT_RGBA, Kind::Indexed256},    {PRINT_RGBA, Kind::Rgb},         {PRINT_COLOUR, Kind::Rgb}},
                         {37, 8});
}

INSTANTIATE_TEST_SUITE_P(Png, PngTable, testing::ValuesIn(pngCases()), exactCaseName);

class Png : public testing::Test {
protected:
    // The settings outlive the job and would reach the tests that run next. GoogleTest calls this
    // after a failed ASSERT too.
    void TearDown() override {
        setSystemPlib(0, 0);
        setPNGcompression(-1);
        setSoftwareNamePlib(nullptr);
    }
    qtest::TempDir dir;
};

TEST_F(Png, RecordsSoftwareResolutionAndRepeatMultipliers) {
    setSystemPlib(2, 1);
    setSoftwareNamePlib("Pictolume 5.0.1442");
    std::string out = dir.file("mul.png");
    JobCodes c = writeImage(0, PRINT_RGB, makeImage(Kind::Rgb, 10, 10), {10}, out, 300);
    ASSERT_EQ(c.end, 0);
    std::string log = runTool({"pngcheck", "-v", "-t", out});
    // 300 / 0.0254 is 11811.02, and PNG stores whole pixels per metre.
    EXPECT_NE(log.find("11811x11811 pixels/meter"), std::string::npos) << log;
    // The match runs over the line break, so it ties the text to its keyword.
    EXPECT_NE(log.find("keyword: Software\n    Pictolume 5.0.1442"), std::string::npos) << log;
    EXPECT_NE(log.find("keyword: MulX\n    2"), std::string::npos) << log;
    // MulY is recorded even at 1 when the other multiplier is not 1.
    EXPECT_NE(log.find("keyword: MulY\n    1"), std::string::npos) << log;

    // With both multipliers at 1 the MulX text is left out. The software name set above still
    // holds for this job.
    setSystemPlib(1, 1);
    c = writeImage(0, PRINT_RGB, makeImage(Kind::Rgb, 10, 10), {10}, out, 300);
    log = runTool({"pngcheck", "-v", "-t", out});
    EXPECT_EQ(log.find("MulX"), std::string::npos) << log;
    EXPECT_NE(log.find("keyword: Software\n    Pictolume 5.0.1442"), std::string::npos) << log;

    // Unequal resolutions, 300 x 150 dpi: 300 / 0.0254 and 150 / 0.0254
    // (5905.5) pixels per metre, each rounded.
    ASSERT_EQ(writeImageAt(0, PRINT_RGB, makeImage(Kind::Rgb, 10, 10), out, 300, 150).end, 0);
    log = runTool({"pngcheck", "-v", out});
    EXPECT_NE(log.find("11811x5906 pixels/meter"), std::string::npos) << log;
}

TEST_F(Png, AppliesOnlyCompressionLevelsOneToNine) {
    // The expected words are pngcheck's reading of the level hint in the zlib header. Had level 0
    // reached zlib, the hint would be the fastest one, as for level 1, so "default" shows that 0
    // was not applied.
    struct {
        int level;
        const char *expect;
    } rows[] = {{9, "maximum compression"}, {1, "superfast compression"}, {0, "default compression"}, {10, "default compression"}};
    for (auto r : rows) {
        setPNGcompression(r.level);
        std::string out = dir.file("level.png");
        ASSERT_EQ(writeImage(0, PRINT_RGB, makeImage(Kind::Rgb, 64, 64), {64}, out).end, 0);
        std::string log = runTool({"pngcheck", "-v", out});
        EXPECT_NE(log.find(r.expect), std::string::npos) << "level " << r.level << "\n" << log;
    }
}

TEST_F(Png, IndexedJobWithBilevelFirstBandUsesIndexes254And255) {
    TestImage img = makeImage(Kind::Bilevel, 21, 9);
    // The palette handed with the bilevel band becomes the PLTE.
    img.palette[3 * 255] = 10, img.palette[3 * 255 + 1] = 20, img.palette[3 * 255 + 2] = 30;
    // Palette entries are three bytes each, so entry 254 starts at byte 762 and entry 255 at 765,
    // the last of the 768 bytes. Ink takes entry 255 and paper 254.
    img.palette[3 * 254] = 240, img.palette[3 * 254 + 1] = 230, img.palette[3 * 254 + 2] = 220;
    std::string out = dir.file("idx.png");
    ASSERT_EQ(writeImage(0, PRINT_INDEXED, img, {4, 5}, out).end, 0);
    std::vector<uint8_t> want = visibleRgba(img);
    for (size_t i = 0; i < want.size(); i += 4) {
        // Read before the next line overwrites the red sample it depends on.
        bool ink = want[i] == 0;
        want[i] = ink ? 10 : 240;
        want[i + 1] = ink ? 20 : 230;
        want[i + 2] = ink ? 30 : 220;
    }
    ASSERT_TRUE(writePam(dir.file("idx.pam"), want, img.width, img.height, false));
    EXPECT_EQ(differingPixels(out, dir.file("idx.pam")), 0);
    // Equal pixels would also come from an RGB file; this checks that the file is still an indexed
    // one.
    EXPECT_NE(runTool({"pngcheck", "-v", out}).find("8-bit palette"), std::string::npos);
}

TEST_F(Png, RefusesBadBandsWithTheirCodes) {
    TestImage img = makeImage(Kind::Rgb, 5, 5);
    setPrinterFunctions(0);
    setEnqueuePrintFile(dir.file("bad.png").c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_INDEXED, 0, 5, 5, 300000, 300000, 0, 0), 0);
    EXPECT_EQ(getPrintBand()(5, nullptr, 15, 0, 5, PRINT_INDEXED, img.palette.data()), 4);
    // RGB rows do not fit an indexed job: code 6, where absent rows or an absent palette give 4.
    EXPECT_EQ(getPrintBand()(5, img.data.data(), 15, 0, 5, PRINT_RGB, img.palette.data()), 6);
    // An indexed band without its palette cannot be written.
    EXPECT_EQ(getPrintBand()(5, img.data.data(), 15, 0, 5, PRINT_INDEXED, nullptr), 4);
    // The caller hands the failing code to the end call, which returns it and leaves no file.
    EXPECT_EQ(getEndPrint()(6), 6);
    EXPECT_FALSE(access(dir.file("bad.png").c_str(), F_OK) == 0);
}

TEST_F(Png, CompletesAnImageThatGotTooFewRows) {
    TestImage img = makeImage(Kind::Rgb, 6, 10);
    std::string out = dir.file("short.png");
    // Only 4 of the 10 rows are sent, yet the job ends with 0.
    ASSERT_EQ(writeImage(0, PRINT_RGB, img, {4}, out).end, 0);
    int status = -1;
    std::string log = runTool({"pngcheck", out}, &status);
    EXPECT_EQ(status, 0) << log;
    // The missing rows are white.
    std::vector<uint8_t> want = visibleRgba(img);
    // Four rows of 6 pixels at 4 bytes each: from byte 96 on, all is white and opaque.
    for (size_t i = 4 * 6 * 4; i < want.size(); ++i) want[i] = 255;
    ASSERT_TRUE(writePam(dir.file("short.pam"), want, 6, 10, false));
    EXPECT_EQ(differingPixels(out, dir.file("short.pam")), 0);
}

}  // namespace
