// The qload driver, run as a program.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <vector>

#include "qload.h"
#include "qtest.h"

namespace {

std::string qloadPath() { return qtest::runDir() + "/bin/qload"; }

struct Result {
    int code = -1;
    std::string out;
};

// Runs qload with `args`; standard error is joined to `out` when asked.
Result runQload(const std::vector<std::string> &args, bool withStderr = false) {
    std::vector<std::string> argv{"/bin/sh", "-c", withStderr ? "\"$0\" \"$@\" 2>&1" : "\"$0\" \"$@\" 2>/dev/null",
                                  qloadPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    r.code = qtest::run(argv, &r.out);
    return r;
}

bool contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

std::string pngSuite(const std::string &name) { return qtest::testdataDir() + "/pngsuite/png/" + name; }

TEST(Qload, UsageErrors) {
    EXPECT_EQ(runQload({}).code, 2);
    EXPECT_EQ(runQload({"--frobnicate", "x.png"}).code, 2);
    EXPECT_EQ(runQload({"--type"}).code, 2);
    EXPECT_EQ(runQload({"--type", "two", "x.png"}).code, 2);
    EXPECT_EQ(runQload({"--loader", "70", "x.png"}).code, 2);
    EXPECT_EQ(runQload({"--loader", "-3", "x.png"}).code, 2);
}

TEST(Qload, FailedLoadsSayWhyAndExitNonZero) {
    qtest::TempDir dir;
    Result r = runQload({dir.file("notes.txt")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "no loader reads this file")) << r.out;

    r = runQload({dir.file("missing.gif")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "no loader reads this file")) << r.out;

    r = runQload({"a"}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "too short")) << r.out;

    // A file no loader accepts: the detected loader's code is printed.
    ASSERT_TRUE(qtest::writeFile(dir.file("odd name $(x).qqq"), std::string(64, 'z')));
    r = runQload({dir.file("odd name $(x).qqq")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "loader 8 (Bonas) failed with code")) << r.out;

    // A BMP of a kind the BMP reader does not read is named as that kind,
    // not as a file of another format.
    std::string rle(14 + 40 + 8, '\0');
    rle[0] = 'B';
    rle[1] = 'M';
    rle[10] = 54;
    rle[14] = 40;
    rle[18] = 2;
    rle[22] = 2;
    rle[26] = 1;
    rle[28] = 8;
    rle[30] = 1;  // RLE8
    ASSERT_TRUE(qtest::writeFile(dir.file("rle.bmp"), rle));
    r = runQload({"--ppm", dir.file("rle.bmp")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "code 6: the file is not in this loader's format: a BMP compressed with RLE8"))
        << r.out;

    // A truncated PNG named as such.
    auto png = qtest::readFile(pngSuite("basn2c08.png"));
    if (!png.empty()) {
        png.resize(60);
        ASSERT_TRUE(qtest::writeFile(dir.file("cut.png"), png));
        r = runQload({"--ppm", dir.file("cut.png")}, true);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.out, "loader 2 (PNG) failed with code")) << r.out;
    }
}

// Whether the PNG loader is part of the library yet (it answers "not this
// format" for everything until it is).
bool havePngLoader() {
    Result r = runQload({pngSuite("basn2c08.png")});
    return r.code == 0;
}

TEST(Qload, ReportsWhatTheLoaderSays) {
    if (!havePngLoader()) GTEST_SKIP() << "no PNG loader in the library yet";
    Result r = runQload({pngSuite("basn2c08.png")});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.out, "loader: 2 PNG\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "width: 32\nheight: 32\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "bottom-up: 0\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "info: ")) << r.out;
}

// Samples as R, G, B[, A] with maxval 255 (PBM: 1 is black).
std::vector<uint16_t> asColour(const qtest::Raster &r) {
    std::vector<uint16_t> out;
    size_t pixels = size_t(r.width) * size_t(r.height);
    int ch = r.channels == 2 || r.channels == 4 ? 4 : 3;
    for (size_t i = 0; i < pixels; i++) {
        const uint16_t *s = &r.samples[i * size_t(r.channels)];
        if (r.channels <= 2) {
            uint16_t v = r.maxval == 1 ? (s[0] ? 0 : 255) : s[0];
            out.insert(out.end(), {v, v, v});
            if (ch == 4) out.push_back(s[1]);
        } else {
            out.insert(out.end(), s, s + r.channels);
        }
    }
    return out;
}

TEST(Qload, PixelsMatchAnIndependentDecoder) {
    if (!havePngLoader()) GTEST_SKIP() << "no PNG loader in the library yet";
    if (!qtest::haveTool("pngtopam")) GTEST_SKIP() << "netpbm missing";
    for (const char *name : {"basn2c08.png", "basn3p08.png", "basn6a08.png", "basn0g01.png", "basn0g08.png",
                             "basi3p04.png"}) {
        SCOPED_TRACE(name);
        Result r = runQload({"--ppm", pngSuite(name)});
        ASSERT_EQ(r.code, 0);
        qtest::Raster ours, theirs;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(r.out.begin(), r.out.end()), ours));
        std::string ref;
        bool alpha = ours.channels == 4;
        std::vector<std::string> argv{"pngtopam"};
        if (alpha) argv.push_back("-alphapam");
        argv.push_back(pngSuite(name));
        ASSERT_EQ(qtest::run(argv, &ref), 0);
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ref.begin(), ref.end()), theirs));
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        EXPECT_EQ(asColour(ours), asColour(theirs));
    }
}

TEST(Qload, PreferredTypeReachesTheLoader) {
    if (!havePngLoader()) GTEST_SKIP() << "no PNG loader in the library yet";
    // The JPEG loader delivers a palette image when 1 is asked.
    qtest::TempDir dir;
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    std::string jpg = dir.file("photo.jpg");
    ASSERT_EQ(qtest::run({"convert", pngSuite("basn2c08.png"), jpg}), 0);
    Result rgb = runQload({jpg});
    ASSERT_EQ(rgb.code, 0);
    EXPECT_TRUE(contains(rgb.out, "type: 2 RGB\n")) << rgb.out;
    // The palette is made only when the load goes beyond a probe.
    Result indexed = runQload({"--type", "1", "--mode", "1", jpg});
    ASSERT_EQ(indexed.code, 0);
    EXPECT_TRUE(contains(indexed.out, "type: 1 indexed\n")) << indexed.out;
    Result pixels = runQload({"--ppm", "--type", "1", jpg});
    ASSERT_EQ(pixels.code, 0);
    qtest::Raster img;
    ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(pixels.out.begin(), pixels.out.end()), img));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(img.channels, 3);
}

TEST(Qload, BottomUpImagesComeInTheLoadersRowOrder) {
    if (!havePngLoader()) GTEST_SKIP() << "no PNG loader in the library yet";
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    // A BMP stored bottom-up: the driver writes the rows as delivered, the
    // same picture as the PNG it came from.
    qtest::TempDir dir;
    std::string bmp = dir.file("pic.bmp");
    ASSERT_EQ(qtest::run({"convert", pngSuite("basn2c08.png"), "BMP3:" + bmp}), 0);
    Result a = runQload({"--ppm", bmp}), b = runQload({"--ppm", pngSuite("basn2c08.png")});
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0);
    Result info = runQload({bmp});
    EXPECT_TRUE(contains(info.out, "loader: 23 BMP\n")) << info.out;
    EXPECT_TRUE(contains(info.out, "bottom-up: 0\n")) << info.out;
    EXPECT_EQ(a.out, b.out);
}

}  // namespace
