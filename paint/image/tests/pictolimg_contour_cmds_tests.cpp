// The pictolimg command handlers of the contour, smoothing and resampling
// kernels: each command on a small image, and the refusals.
#include "pictolimg_contour_cmds.h"

#include "contour.h"
#include "imgtest.h"
#include "resample.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pictolimg::findContourCommand;

namespace {

using Args = std::vector<std::string>;

// Looks the command up by name and calls its handler directly, with no files or process involved.
// ASSERT cannot be used in a function that returns a value, so the explicit return keeps a null
// command from being called.
pictolimg::CommandResult run(const char *name, const Args &args, const PictolImage &in)
{
    const pictolimg::ContourCommand *c = findContourCommand(name);
    EXPECT_NE(c, nullptr) << name;
    if (!c) return {};
    return c->handler(args, in);
}

// A vertical line of colour 1 runs through every row at x = 4, with a single speck of colour 2 at
// (1, 1). Colour 3 is in the table but on no pixel, so add-contour can draw with it and its line
// stays distinct.
PictolImage lineImage()
{
    PictolImage img = imgtest::indexed(9, 7, {}, 4);
    for (int y = 0; y < 7; ++y) img.setPixelIndex(4, y, 1);
    img.setPixelIndex(1, 1, 2);
    return img;
}

// The bytes follow i * 37 modulo 256. As 37 is odd, 256 bytes in a row are all different, so a
// misplaced channel or pixel changes the result.
PictolImage rgbImage()
{
    PictolImage img;
    img.create(8, 6, 24);
    for (int64_t i = 0; i < img.numBytes(); ++i) img.bits()[i] = uint8(i * 37);
    return img;
}

TEST(PictolimgContourCommands, EachCommandRunsItsKernel)
{
    const PictolImage idx = lineImage(), rgb = rgbImage();
    // Each case pairs a command line with the direct kernel call it must amount to. The lambdas
    // become plain function pointers and so can capture nothing; the numbers are repeated in both
    // places and must be changed together.
    struct Case {
        const char *name;
        Args args;
        bool useRgb;
        void (*kernel)(PictolImage *);
    } cases[] = {
        {"average-rgb", {"--radius", "2", "1", "--wrap"}, true, [](PictolImage *i) { averageRgb(i, true, 2, 1); }},
        {"average-disc", {"--radius", "2", "2", "--protect", "2"}, false,
         [](PictolImage *i) {
             uint8 p[256] = {};
             p[2] = 1;
             averageContourDisc(i, p, false, 2, 2);
         }},
        {"average-contour", {}, false, [](PictolImage *i) { averageContour(i, nullptr, false); }},
        {"average-contour", {"--brush", "3", "1", "1.5"}, false,
         [](PictolImage *i) { averageContour(i, nullptr, false, 3, 1, 1.5); }},
        {"despeckle", {"--colour", "2", "--size", "1"}, false,
         [](PictolImage *i) { despecleContour(i, nullptr, false, 2, 1); }},
        {"despeckle", {"--colour", "-1", "--size", "13", "--wrap"}, false,
         [](PictolImage *i) { despecleContour(i, nullptr, true, -1, 13); }},
        {"thicken", {"--colour", "1", "--dirs", "0x01", "--thick", "3", "1"}, false,
         [](PictolImage *i) { contourThick(i, 1, 0x01, nullptr, 3, 1, 0, false, false, false, false, false, false); }},
        {"thicken", {"--colour", "1", "--dirs", "0x03", "--thick", "3", "2", "--stepwise"}, false,
         [](PictolImage *i) {
             // With --stepwise the handler must give the same as three calls in a row, each with
             // the last flag set and each working on the result of the one before.
             for (int k = 0; k < 3; ++k)
                 contourThick(i, 1, 0x03, nullptr, 3, 2, 0, false, false, false, false, false, true);
         }},
        {"add-contour", {"--line", "3", "--region", "1", "--onto", "0", "--dirs", "0xff", "--thick", "2", "2"}, false,
         [](PictolImage *i) { contourAdd(i, 3, 1, 0, false, 0xff, false, nullptr, false, false, 2, 2); }},
        {"add-contour",
         {"--line", "3", "--region", "1", "--onto", "0", "--onto-only", "--dirs", "0x0f", "--into", "--thick", "1", "1"},
         false, [](PictolImage *i) { contourAdd(i, 3, 1, 0, true, 0x0f, true, nullptr, false, false, 1, 1); }},
        {"remove", {"--colour", "1"}, false, [](PictolImage *i) { contourRemove(i, 1, nullptr, false); }},
        {"remove", {"--colour", "0x4a6f94"}, true, [](PictolImage *i) { contourRemove(i, 0x4a6f94, nullptr, false); }},
        {"prune", {"--colour", "1", "--wrap"}, false, [](PictolImage *i) { contourPrun(i, 1, nullptr, true); }},
        {"thin", {"--colour", "1"}, false, [](PictolImage *i) { contourThin(i, 1); }},
    };
    for (const Case &c : cases) {
        const PictolImage &in = c.useRgb ? rgb : idx;
        const pictolimg::CommandResult r = run(c.name, c.args, in);
        ASSERT_EQ(r.error, "") << c.name;
        // The kernels work in place, so the expected image starts as a copy of the input with its
        // info carried over.
        PictolImage want = in.copy();
        in.copyInfoTo(&want);
        c.kernel(&want);
        EXPECT_EQ(r.image.type(), in.type()) << c.name;
        EXPECT_EQ(imgtest::values(r.image), imgtest::values(want)) << c.name;
        // The result must own its pixels; shared ones would let a later change reach the input.
        EXPECT_FALSE(r.image.sharesWith(in));
    }
    // The input is left as it was.
    EXPECT_EQ(imgtest::values(idx), imgtest::values(lineImage()));

    // resample keeps indices for the nearest methods, gives 24-bit for the others.
    pictolimg::CommandResult r = run("resample", {"--method", "0", "--size", "18", "14"}, idx);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.image.type(), kIndexed);
    // The 9 x 7 picture is doubled to 18 x 14, and the result must equal the nearest-neighbour
    // resize index for index.
    EXPECT_EQ(imgtest::values(r.image), imgtest::values(idx.resizedNearest(18, 14)));
    r = run("resample", {"--method", "6", "--size", "5", "4"}, idx);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(imgtest::values(r.image), imgtest::values(resample(idx, 5, 4, 6)));

    // Random kernels repeat with the same seed.
    const Args shaded{"--colour", "1", "--dirs", "0xff", "--thick", "4", "4", "--shade", "--lines", "--seed", "7"};
    // Each run seeds the generator anew from --seed, so the second is not affected by the numbers
    // the first one drew. Only the equality is checked, not what the random edge looks like.
    const auto a = run("thicken", shaded, idx), b = run("thicken", shaded, idx);
    EXPECT_EQ(imgtest::values(a.image), imgtest::values(b.image));
    const Args tapered{"--line", "3", "--region", "1", "--onto", "0", "--dirs", "0xff", "--taper", "--thick", "4", "4", "--seed", "3"};
    // The order in which the two arguments are evaluated is open, which does no harm because both
    // runs start from seed 3.
    EXPECT_EQ(imgtest::values(run("add-contour", tapered, idx).image),
              imgtest::values(run("add-contour", tapered, idx).image));
}

TEST(PictolimgContourCommands, Refusals)
{
    const PictolImage idx = lineImage(), rgb = rgbImage();
    // The error texts are compared whole, so a change of wording in a handler has to be made here
    // too. The cases cover numbers outside their range, too few values, a missing or unknown
    // option, and images of the wrong type.
    struct Case {
        const char *name;
        Args args;
        bool useRgb;
        const char *error;
    } cases[] = {
        {"resample", {"--method", "10", "--size", "3", "3"}, false, "resample: --method 10 is outside 0..9"},
        {"resample", {"--method", "1", "--size", "3"}, false, "resample: --size needs 2 value(s)"},
        {"resample", {"--method", "1"}, false, "resample: missing --size"},
        {"average-rgb", {"--radius", "2", "2"}, false, "average-rgb needs a 24-bit image"},
        {"average-disc", {"--radius", "2", "2"}, true, "average-disc needs an indexed image"},
        {"average-disc", {"--radius", "x", "2"}, false, "average-disc: bad number 'x' for --radius"},
        {"despeckle", {"--colour", "1", "--size", "14"}, false, "despeckle: --size 14 is outside 0..13"},
        {"thicken", {"--colour", "1", "--dirs", "1", "--thick", "1", "1", "--fast"}, false, "thicken: unknown option --fast"},
        {"thin", {"--colour", "1", "--protect", "3-300"}, false, "thin: bad --protect list '3-300'"},
        {"prune", {"--colour", "1"}, true, "prune needs an indexed image"},
    };
    for (const Case &c : cases) {
        // Most cases use the indexed image; the 24-bit one is there for commands that must refuse
        // it although their options are valid.
        const pictolimg::CommandResult r = run(c.name, c.args, c.useRgb ? rgb : idx);
        EXPECT_EQ(r.error, c.error) << c.name;
        // A refusal carries no picture, so a caller cannot save half a result.
        EXPECT_TRUE(r.image.isNull());
    }
    EXPECT_EQ(findContourCommand("blur"), nullptr);
    // The ten are the nine commands of the kernel table above and resample. A new command has to
    // raise this number.
    EXPECT_EQ(pictolimg::kContourCommandCount, 10);
}

}  // namespace
