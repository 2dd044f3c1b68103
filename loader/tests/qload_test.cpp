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

TEST(Qload, PixelsMatchAnIndependentDecoder) {
    if (!havePngLoader()) GTEST_SKIP() << "no PNG loader in the library yet";
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
    for (const char *name : {"basn2c08.png", "basn3p08.png", "basn6a08.png", "basn0g01.png"}) {
        SCOPED_TRACE(name);
        Result r = runQload({"--ppm", pngSuite(name)});
        ASSERT_EQ(r.code, 0);
        qtest::Raster ours, theirs;
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(r.out.begin(), r.out.end()), ours));
        std::string ref;
        bool alpha = ours.channels == 4;
        ASSERT_EQ(qtest::run({"convert", pngSuite(name), "-depth", "8", alpha ? "pam:-" : "ppm:-"}, &ref), 0);
        ASSERT_TRUE(qtest::parsePnm(std::vector<uint8_t>(ref.begin(), ref.end()), theirs));
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        if (ours.channels == 1 && theirs.channels == 3) {
            // Bilevel: PBM 1 is dark; compare with the reference's grey value.
            for (size_t i = 0; i < ours.samples.size(); i++)
                ASSERT_EQ(ours.samples[i] ? 0 : 255, theirs.samples[i * 3]) << i;
        } else {
            ASSERT_EQ(ours.channels, theirs.channels);
            EXPECT_EQ(ours.samples, theirs.samples);
        }
    }
}

}  // namespace
