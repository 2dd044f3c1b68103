// The PostScript writer (slot 4), rendered by ghostscript on the fixed
// 8.2 x 11.7 inch page.
#include "print_test_util.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <sstream>

using namespace ptest;

namespace {

// In inches. At 72 points an inch they are the 590.4 x 842.4 points given to ghostscript in
// render, so both places must change together.
constexpr double kPageW = 8.2, kPageH = 11.7;

// Renders a PostScript file at `dpi` onto the fixed page.
bool render(const std::string &ps, const std::string &ppm, int dpi, qtest::Raster &r) {
    int status = -1;
    // The fixed media option holds the page at the given size whatever the PostScript asks for, so
    // positions can be computed from the page height. The ppmraw device writes RGB samples.
    std::string log = runTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                               "-r" + std::to_string(dpi), "-dDEVICEWIDTHPOINTS=590.4",
                               "-dDEVICEHEIGHTPOINTS=842.4", "-dFIXEDMEDIA", "-sOutputFile=" + ppm, ps},
                              &status);
    if (status != 0) {
        // ASSERT needs a void function, so the failure is recorded here with ghostscript's log and
        // the caller stops on false.
        ADD_FAILURE() << log;
        return false;
    }
    // Three channels are required because the at function steps three samples per pixel.
    return qtest::parsePnm(qtest::readFile(ppm), r) && r.channels == 3;
}

// Points at the red sample of a pixel, with green and blue after it. Nothing checks the range: x
// and y must lie inside the raster, and the pointer lasts only as long as its samples. In a raster
// 10 wide, pixel (2, 1) starts at sample (10 + 2) * 3 = 36.
const uint16_t *at(const qtest::Raster &r, int x, int y) {
    return r.samples.data() + (static_cast<size_t>(y) * r.width + x) * 3;
}

// The numbers of the placement lines ("... translate", "... scale").
bool placement(const std::string &ps, double v[4]) {
    // Fills v with the x and y of the translation, then the width and height of the scale, all in
    // inches. The first match of each phrase counts, and v may be partly filled when the result is
    // false.
    auto t = ps.find(" inch translate\n");
    auto s = ps.find(" inch scale\n");
    if (t == std::string::npos || s == std::string::npos) return false;
    // The search finds the end of a line, so this steps back to its start. Without an earlier line
    // break rfind gives npos, and adding 1 wraps to 0, the start of the text.
    auto lineStart = [&](size_t p) { return ps.rfind('\n', p) + 1; };
    return sscanf(ps.c_str() + lineStart(t), "%lf inch %lf inch translate", &v[0], &v[1]) == 2 &&
           sscanf(ps.c_str() + lineStart(s), "%lf inch %lf inch scale", &v[2], &v[3]) == 2;
}

class PsTable : public ExactTable {};

// Images at 72 dpi rendered at 144 dpi: every image pixel is a 2 x 2 block,
// sampled at its centre; the pixels just around the image stay white.
TEST_P(PsTable, DrawsEveryPixelWhereThePageAsks) {
    const ExactCase &c = GetParam();
    // The offsets are in image pixels, so at 72 dpi they make whole inches.
    const int height = 29, offX = 72, offY = 144;  // one and two inches
    TestImage img = makeImage(c.kind, c.width, height);
    std::string ps = dir.file("t.ps");
    JobCodes codes = writeImage(4, c.jobType, img, bandPlan(c.manyBands, height), ps, 72, offX, offY);
    // The OR is 0 only when all three codes are 0.
    ASSERT_EQ(codes.init | codes.band | codes.end, 0);
    qtest::Raster r;
    ASSERT_TRUE(render(ps, dir.file("t.ppm"), 144, r));
    // PostScript measures up from the bottom of the page and the raster counts rows down, so the
    // top edge is taken from the raster's last row: at 1685 rows it is 1685 - 9.7 * 144 = 288.2.
    const double left = 1.0 * 144, top = r.height - (kPageH - 2.0) * 144;
    std::vector<uint8_t> want = visibleRgba(img);
    int bad = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Adding 1 reaches the middle of the 2 x 2 block. With top at 288.2, image row 0 is
            // read at raster row 289 and row 1 at 291.
            const uint16_t *p = at(r, static_cast<int>(left + 2 * x + 1), static_cast<int>(std::floor(top + 2 * y + 1)));
            // The expected pixels have four bytes each and the raster's three samples; alpha is
            // not compared.
            const uint8_t *w = &want[4 * (static_cast<size_t>(y) * c.width + x)];
            if (p[0] != w[0] || p[1] != w[1] || p[2] != w[2]) ++bad;
        }
    EXPECT_EQ(bad, 0);
    // White just outside each edge, within a pixel of where it should end.
    auto white = [&](double x, double y) {
        const uint16_t *p = at(r, static_cast<int>(x), static_cast<int>(std::floor(y)));
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    for (int y = 0; y < height; ++y) {
        EXPECT_TRUE(white(left - 2, top + 2 * y + 1));
        // For a width of 37 the image covers columns 144 to 217. Column 219 is tested and 218
        // skipped, which leaves one pixel for rounding; the left and top edges have the same
        // slack.
        EXPECT_TRUE(white(left + 2 * c.width + 1, top + 2 * y + 1));
    }
    for (int x = 0; x < c.width; ++x) {
        EXPECT_TRUE(white(left + 2 * x + 1, top - 2));
        EXPECT_TRUE(white(left + 2 * x + 1, top + 2 * height + 1));
    }
}

// There are no RGB rows here because this writer refuses them, as RefusesRgb checks. The colour
// job is given indexed rows instead.
std::vector<ExactCase> psCases() {
    return exactCases(4, {{PRINT_BILEVEL, Kind::Bilevel}, {PRINT_INDEXED, Kind::Indexed2}, {PRINT_INDEXED, Kind::Indexed16},
                          {PRINT_INDEXED, Kind::Indexed256}, {PRINT_COLOUR, Kind::Indexed16}},
                         {37, 8});
}

INSTANTIATE_TEST_SUITE_P(Ps, PsTable, testing::ValuesIn(psCases()), exactCaseName);

class Ps : public testing::Test {
protected:
    qtest::TempDir dir;
};

TEST_F(Ps, PlacementOfAFourByFiveInchImage) {
    TestImage img = makeImage(Kind::Indexed2, 1200, 1500, 0);
    std::string ps = dir.file("a.ps");
    ASSERT_EQ(writeImage(4, PRINT_INDEXED, img, {1500}, ps, 300).end, 0);
    std::vector<uint8_t> f = qtest::readFile(ps);
    std::string text(f.begin(), f.end());
    double v[4];
    ASSERT_TRUE(placement(text, v));
    EXPECT_NEAR(v[0], 0.0, 1e-4);
    // 1500 rows at 300 dpi are 5 inches, so the lower edge of an image at the page top lies at
    // 11.7 - 5 = 6.7.
    EXPECT_NEAR(v[1], 6.7, 1e-4);
    EXPECT_NEAR(v[2], 4.0, 1e-4);
    EXPECT_NEAR(v[3], 5.0, 1e-4);
    // 1200 x 1500 pixels at one byte each are 1800000 bytes, even with two colours; the count
    // declared is 22 higher.
    EXPECT_NE(text.find("%%BeginData: 1800022 Binary Bytes\n"), std::string::npos);
    EXPECT_EQ(text.compare(0, 15, "%!PS-Adobe-2.0\n"), 0);
    EXPECT_NE(text.find("\n\n%%EndData\n\ngrestore\nshowpage\n%%Trailer\n"), std::string::npos);
}

// The comment names the temporary file the page is made in ("prt" and six
// characters), not the file written.
TEST_F(Ps, TheFileCommentNamesTheTemporaryFile) {
    TestImage img = makeImage(Kind::Indexed2, 40, 30, 0);
    // Spaces and UTF-8 letters in the folder name must not keep the file from its place. A hex
    // escape takes in every hex digit after it, so a letter from a to f must not follow one
    // directly.
    std::string folder = dir.file("Mu\xc5\xa1ter dossier \xc3\xa9");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string ps = folder + "/page.ps";
    ASSERT_EQ(writeImage(4, PRINT_INDEXED, img, {30}, ps, 100).end, 0);
    std::vector<uint8_t> f = qtest::readFile(ps);
    std::string text(f.begin(), f.end());
    const size_t at = text.find("\n%%File: ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
    const size_t start = at + 10, end = text.find('\n', start);
    const std::string named = text.substr(start, end - start);
    EXPECT_NE(named, ps);
    const std::string base = named.substr(named.rfind('/') + 1);
    EXPECT_EQ(base.size(), 9u) << named;
    EXPECT_EQ(base.rfind("prt", 0), 0u) << named;
}

TEST_F(Ps, WideImageIsScaledDownToThePage) {
    // 10 x 1 inches at 100 dpi with offset 0: 8.2 x 0.82 inches at the top left.
    TestImage img = makeImage(Kind::Indexed2, 1000, 100, 0);
    std::string ps = dir.file("w.ps");
    ASSERT_EQ(writeImage(4, PRINT_INDEXED, img, {60, 40}, ps, 100).end, 0);
    std::vector<uint8_t> f = qtest::readFile(ps);
    double v[4];
    ASSERT_TRUE(placement(std::string(f.begin(), f.end()), v));
    // The width sets the factor, 8.2 / 10 = 0.82, and the height shrinks by the same factor to
    // keep the proportions.
    EXPECT_NEAR(v[2], 8.2, 1e-4);
    EXPECT_NEAR(v[3], 0.82, 1e-4);
    EXPECT_NEAR(v[1], kPageH - 0.82, 1e-4);
    qtest::Raster r;
    ASSERT_TRUE(render(ps, dir.file("w.ppm"), 50, r));
    // Bounding box of the drawn (non-white) pixels.
    int x0 = r.width, y0 = r.height, x1 = -1, y1 = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const uint16_t *p = at(r, x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    const double top = r.height - kPageH * 50;
    EXPECT_NEAR(x0, 0, 1);
    // x1 is the last drawn column, so one more gives the edge: 8.2 inches at 50 dpi are 410
    // pixels. Each side may be off by one pixel.
    EXPECT_NEAR(x1 + 1, 8.2 * 50, 1);
    EXPECT_NEAR(y0, top, 1);
    EXPECT_NEAR(y1 + 1, top + 0.82 * 50, 1);
}

TEST_F(Ps, BilevelJobWithoutPaletteIsBlackOnWhite) {
    TestImage img = makeImage(Kind::Bilevel, 20, 10);
    std::string ps = dir.file("b.ps");
    setPrinterFunctions(4);
    setEnqueuePrintFile(ps.c_str(), nullptr, 1);
    ASSERT_EQ(getInitPrint()(PRINT_BILEVEL, 0, 20, 10, 72000, 72000, 0, 0), 0);
    // The rows are sent by hand because writeImage passes the image's own palette along, and this
    // test needs a null one.
    ASSERT_EQ(getPrintBand()(20, img.data.data(), img.stride, 0, 10, PRINT_BILEVEL, nullptr), 0);
    ASSERT_EQ(getEndPrint()(0), 0);
    qtest::Raster r;
    ASSERT_TRUE(render(ps, dir.file("b.ppm"), 72, r));
    // Image and raster are both at 72 dpi, one pixel to one. The page is 842.4 pixels high, so
    // adding 0.5 before floor picks the nearest row: a raster of 842 rows gives 0.
    const int top = static_cast<int>(std::floor(r.height - kPageH * 72 + 0.5));
    std::vector<uint8_t> want = visibleRgba(img);
    int bad = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            if (at(r, x, top + y)[0] != want[4 * (static_cast<size_t>(y) * 20 + x)]) ++bad;
    EXPECT_EQ(bad, 0);
}

TEST_F(Ps, RefusesRgb) {
    TestImage img = makeImage(Kind::Rgb, 4, 4);
    std::string ps = dir.file("r.ps");
    JobCodes c = writeImage(4, PRINT_RGB, img, {4}, ps);
    EXPECT_EQ(c.init, 6);
    EXPECT_EQ(c.end, 6);
    // The refusal stays with the job: ending it again with 0 still reports 6.
    EXPECT_EQ(getEndPrint()(0), 6);
    // A job of type 2 takes indexed and bilevel rows but not RGB ones.
    c = writeImage(4, PRINT_COLOUR, img, {4}, ps);
    // The job type alone is acceptable, so the refusal comes only with the first RGB band.
    EXPECT_EQ(c.init, 0);
    EXPECT_EQ(c.band, 6);
    // Both jobs were given this path, and neither may leave a file there.
    EXPECT_NE(access(ps.c_str(), F_OK), 0);
}

}  // namespace
