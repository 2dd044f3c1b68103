// convertEach: several convert commands in one run write the same bytes as
// each command run alone, with no setting of one reaching the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmagick.h"
#include "qtest.h"

namespace {

TEST(ConvertEach, WritesWhatEachCommandWritesAlone) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir dir;
    const std::string in = dir.file("in.ppm");
    std::string ppm = "P6\n9 7\n255\n";
    for (int i = 0; i < 9 * 7 * 3; i++) ppm += static_cast<char>((i * 37) % 251);
    ASSERT_TRUE(qtest::writeFile(in, ppm));
    // Each setting is followed by a command that would take it over if
    // settings went on from one command to the next. (No colour reduction:
    // each fills a table of 128 MB.)
    const std::vector<std::vector<std::string>> commands = {
        {in, "-define", "bmp:subtype=RGB565", "bmp:" + dir.file("565.bmp")},
        {in, "bmp:" + dir.file("plain.bmp")},
        {in, "-interlace", "Plane", "jpg:" + dir.file("progressive.jpg")},
        {in, "jpg:" + dir.file("plain.jpg")},
        {"-size", "5x4", "pattern:checkerboard", "-depth", "16", "ppm:" + dir.file("checker.ppm")},
        {in, "ppm:" + dir.file("plain.ppm")},
    };
    ASSERT_EQ(qtest::convertEach(commands), 0);
    for (const auto &c : commands) {
        const std::string &target = c.back();
        SCOPED_TRACE(target);
        const std::string alone = dir.file("alone");
        std::vector<std::string> argv = {"convert"};
        argv.insert(argv.end(), c.begin(), c.end() - 1);
        argv.push_back(target.substr(0, target.find(':') + 1) + alone);
        ASSERT_EQ(qtest::run(argv), 0);
        const auto want = qtest::readFile(alone);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(qtest::readFile(target.substr(target.find(':') + 1)) == want);
    }
}

TEST(ConvertEach, AFailedCommandGivesAFailingStatusAndNoFile) {
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir dir;
    EXPECT_NE(qtest::convertEach({{dir.file("missing.ppm"), "ppm:" + dir.file("out.ppm")}}), 0);
    EXPECT_TRUE(qtest::readFile(dir.file("out.ppm")).empty());
    EXPECT_EQ(qtest::convertEach({}), 0);
}

}  // namespace
