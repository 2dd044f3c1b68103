// pictolimg render against ImageMagick: the sharp display at whole zooms
// equals "-scale", the averaging display at a half and a quarter equals a
// box-filtered resize within one step; a floating layer in sum mode; and a
// refused command line.
#include "layer_fixture.h"
#include "qtest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The tests run the built command-line program rather than calling the renderer directly, so
// option parsing and file writing are covered too.
std::string driver() { return qtest::buildDir() + "/tests/pictolimg"; }

// The raw RGB bytes of any picture file.
std::string rawOf(const std::vector<std::string> &convertArgs)
{
    // "rgb:-" makes convert write headerless pixels to standard output, three bytes each at depth
    // 8, so pictures with different file encodings can be compared byte by byte.
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), convertArgs.begin(), convertArgs.end());
    argv.insert(argv.end(), {"-depth", "8", "rgb:-"});
    std::string raw;
    // ASSERT macros can't be used in a function that returns a value. After a failed run the test
    // goes on with whatever was captured.
    EXPECT_EQ(qtest::run(argv, &raw), 0);
    return raw;
}

class RenderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // instead of locals that vanish when this function returns.
        static int argc = 1;
        static char name[] = "pictol_canvas_tool_tests";
        static char *argv[] = {name, nullptr};
        // A process may hold one application object, so an existing one is kept. The new one is
        // deliberately left alive until the process ends.
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all.
        if (!qtest::haveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    }
    qtest::TempDir dir;
};

TEST_F(RenderTool, SharpDisplayEqualsScale)
{
    PictolImage rgb = layertest::numbered(13, 9);
    PictolImage idx = layertest::indexed(11, 7, 20);
    const std::string rgbPath = dir.file("rgb.png"), idxPath = dir.file("idx.png");
    ASSERT_TRUE(rgb.save(QString::fromStdString(rgbPath)));
    ASSERT_TRUE(idx.save(QString::fromStdString(idxPath)));
    for (const std::string &in : {rgbPath, idxPath})
        for (int n = 1; n <= 8; ++n) {
            const std::string out = dir.file("out.png");
            ASSERT_EQ(qtest::run({driver(), "render", "--zoom", std::to_string(n), in, out}), 0);
            const std::string ours = rawOf({out});
            // Builds the percentage from the zoom: 3 becomes "300%".
            const std::string theirs = rawOf({in, "-scale", std::to_string(n) + "00%"});
            EXPECT_EQ(ours.size(), theirs.size()) << in << " zoom " << n;
            // Compared as a bool so that a mismatch doesn't print both pictures' raw bytes; the
            // size check above reports wrong dimensions separately.
            EXPECT_TRUE(ours == theirs) << in << " zoom " << n;
        }
}

TEST_F(RenderTool, AveragingDisplayEqualsABoxResize)
{
    PictolImage img;
    // Both sides divide by 4, so at zoom 0.5 and 0.25 each output pixel covers whole 2 by 2 or 4
    // by 4 blocks and no partial weights arise.
    img.create(32, 24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) img.setRgbPixel(x, y, (x * 37 + y * 11) & 255, (x * y) & 255, (200 - 5 * x) & 255);
    const std::string in = dir.file("in.png"), out = dir.file("out.png");
    ASSERT_TRUE(img.save(QString::fromStdString(in)));
    for (const char *z : {"0.5", "0.25"}) {
        ASSERT_EQ(qtest::run({driver(), "render", "--zoom", z, "--antialias", in, out}), 0);
        const std::string ours = rawOf({out});
        // The third character tells the zooms apart: '5' in "0.5" selects 50 percent, '2' in
        // "0.25" selects 25.
        const std::string theirs =
            rawOf({in, "-filter", "box", "-resize", std::string(z[2] == '5' ? "50" : "25") + "%"});
        ASSERT_EQ(ours.size(), theirs.size()) << z;
        int worst = 0;
        // The cast through uint8_t matters where char is signed: a byte of 200 would otherwise
        // read as -56 and distort the difference.
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(theirs[i]))));
        EXPECT_LE(worst, 1) << z;
    }
}

TEST_F(RenderTool, FloatingLayerInSumModeAndRefusals)
{
    PictolImage main, top;
    main.create(6, 4, 24);
    main.fill(qRgb(200, 0, 0));
    top.create(2, 2, 24);
    top.fill(qRgb(100, 0, 0));
    const std::string m = dir.file("main.png"), t = dir.file("top.png"), out = dir.file("out.png");
    ASSERT_TRUE(main.save(QString::fromStdString(m)));
    ASSERT_TRUE(top.save(QString::fromStdString(t)));
    // Red 200 under 100: mode 2 gives 300 - 256 = 44, mode 3 gives 200 - 100 = 100.
    for (auto [mode, red] : {std::pair{"2", 44}, std::pair{"3", 100}}) {
        ASSERT_EQ(qtest::run({driver(), "render", "--zoom", "2", "1", "--layer", t, "1", "1", "--mode", mode, m, out}), 0);
        const std::string raw = rawOf({out});
        // Zoom 2 across and 1 down turns 6 by 4 into 12 by 4 pixels of three bytes.
        ASSERT_EQ(raw.size(), 12u * 4 * 3);
        // Row 1, column 2 of the output is document (1, 1), the corner of the floating layer. Its
        // red byte is at (12 + 2) x 3 = 42.
        EXPECT_EQ(uint8_t(raw[(1 * 12 + 2) * 3]), red) << "mode " << mode;
        EXPECT_EQ(uint8_t(raw[0]), 200);
    }
    // Exit status 2 marks a refused command line: here a missing zoom, then a zoom that is too
    // large, then an unknown mode.
    EXPECT_EQ(qtest::run({driver(), "render", m, out}), 2);
    EXPECT_EQ(qtest::run({driver(), "render", "--zoom", "31", m, out}), 2);
    EXPECT_EQ(qtest::run({driver(), "render", "--zoom", "1", "--mode", "4", m, out}), 2);
}

}  // namespace
