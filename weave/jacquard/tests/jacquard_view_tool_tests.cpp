// qfabric design FILE --jacquard-view Z W H OUT: the jacquard image view's
// canvas rendered without a screen. Zoom 3 of an indexed PNG made by
// ImageMagick equals ImageMagick's own pixel repetition (-sample 300%); the
// view settings given with --set change the canvas and the pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qtest.h"

namespace {

struct Result {
    int status;
    std::string out;
};

Result qfabric(const std::vector<std::string> &args) {
    std::vector<std::string> argv{QFABRIC_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Result r;
    r.status = qtest::run(argv, &r.out);
    return r;
}

std::string readText(const std::string &path) {
    const std::vector<uint8_t> b = qtest::readFile(path);
    return std::string(b.begin(), b.end());
}

// A 7 x 5 picture of four colours with distinct channels, as a plain PPM.
std::string sourcePpm() {
    const uint8_t pal[4][3] = {{200, 30, 10}, {10, 220, 40}, {20, 50, 240}, {250, 240, 5}};
    std::string s = "P6\n7 5\n255\n";
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const int i = (x * x + 2 * y + (y == 4 ? 1 : 0)) % 4;
            s.append(reinterpret_cast<const char *>(pal[i]), 3);
        }
    return s;
}

struct Fixture : ::testing::Test {
    qtest::TempDir dir;
    std::string png;
    void SetUp() override {
        qtest::writeFile(dir.file("source.ppm"), sourcePpm());
        png = dir.file("design.png");
        // An indexed (palette) PNG.
        ASSERT_EQ(qtest::run({"convert", dir.file("source.ppm"), "-type", "Palette", "PNG8:" + png}), 0);
    }
};

TEST_F(Fixture, ZoomThreeIsPixelRepetition) {
    // (The grid is on by default: off here.)
    const Result r = qfabric({"--set", "IMAGE_GRID_VIEW=0", "design", png, "--jacquard-view", "3", "21", "15",
                              dir.file("view.ppm")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("canvas 21 15\nrepeat 1 1\nrowscale 1\n"), std::string::npos) << r.out;
    std::string sampled;
    ASSERT_EQ(qtest::run({"convert", png, "-sample", "300%", "-depth", "8", "ppm:-"}, &sampled), 0);
    EXPECT_EQ(readText(dir.file("view.ppm")), sampled);
}

TEST_F(Fixture, SettingsChangeTheCanvas) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--jacquard-view", "1", "7", "5"}, "canvas 7 5\nrepeat 1 1\nrowscale 1\n"},
        {{"--jacquard-view", "2", "7", "5"}, "canvas 14 10\nrepeat 1 1\nrowscale 1\n"},
        {{"--jacquard-view", "-2", "7", "5"}, "canvas 3 2\nrepeat 1 1\nrowscale 1\n"},
        {{"--jacquard-view", "0", "70", "70"}, "canvas 70 50\nrepeat 1 1\nrowscale 1\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"design", png};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.file("out.ppm"));
        const Result r = qfabric(args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args[1] << "\n" << r.out;
    }
    // Repeat view tiles the design: 10 across, 14 up for 7 x 5.
    Result r = qfabric({"--set", "IMAGE_REPEAT_VIEW=1", "--set", "IMAGE_GRID_VIEW=0", "design", png, "--jacquard-view", "1", "14", "10",
                        dir.file("tiled.ppm")});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("canvas 70 70\nrepeat 10 14\n"), std::string::npos) << r.out;
    // The tile right of the first equals the first.
    const std::string tiled = readText(dir.file("tiled.ppm"));
    const size_t header = tiled.size() - 14 * 10 * 3;
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(tiled.substr(header + size_t(y * 14) * 3, 21), tiled.substr(header + size_t(y * 14 + 7) * 3, 21)) << y;
    // The grid at zoom 4 paints the column ending each design column black.
    r = qfabric({"--set", "IMAGE_GRID_VIEW=1", "design", png, "--jacquard-view", "4", "28", "20", dir.file("grid.ppm")});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string grid = readText(dir.file("grid.ppm"));
    const size_t g = grid.size() - 28 * 20 * 3;
    std::string columns;
    for (int x = 0; x < 28; ++x) columns += grid.substr(g + size_t(28 + x) * 3, 3) == std::string(3, '\0') ? '#' : '.';
    EXPECT_EQ(columns, "...#...#...#...#...#...#...#");
    // A bad zoom is refused.
    EXPECT_EQ(qfabric({"design", png, "--jacquard-view", "-1", "7", "5", dir.file("bad.ppm")}).status, 2);
}

}  // namespace
