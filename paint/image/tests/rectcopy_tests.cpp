// Rectangle copy and blend, mask kernels, zoomed draw-to-image.
#include "imgtest.h"

#include <gtest/gtest.h>

#include <set>

using namespace imgtest;

// Exercises rectangle copying and blending, mask operations and zoomed mask drawing on images a
// few pixels in size, small enough for each expected result to be worked out by hand. The tests
// build their inputs with the helpers for indexed, RGB and mask images, call one operation, and
// read the result back as indexes, colours or rows of # and dots. Copy and blend share the same
// leading arguments: destination and its position, then source, its position and size. Two
// 256-entry flag tables filter pixels, one looked up by the destination's old index (protect), the
// other by the source's index (skip).
TEST(RectCopy, ClipsNegativeSourceAndDestination)
{
    PictolImage src = indexed(10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    PictolImage dst = indexed(12, 1, {});
    // The three source columns left of 0 are clipped and the destination moves with them, from 1
    // to 4; the remaining seven pixels, 0 to 6, fill columns 4 to 10.
    copyRect(dst, 1, 0, src, -3, 0, 10, 1, true);
    EXPECT_EQ(values(dst), (std::vector<unsigned>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0}));
    PictolImage d2 = indexed(4, 2, {});
    // Two columns fall off the left edge, so source pixels 2 to 5 land in the second row.
    copyRect(d2, -2, 1, src, 0, 0, -1, -1, true);  // w, h below 0: the source's size
    EXPECT_EQ(values(d2), (std::vector<unsigned>{0, 0, 0, 0, 2, 3, 4, 5}));
    PictolImage d3 = indexed(2, 1, {7, 7});
    copyRect(d3, 5, 0, src, 0, 0, 3, 1, true);  // wholly outside: nothing
    copyRect(d3, 0, 0, src, 0, 0, 0, 1, true);
    EXPECT_EQ(values(d3), (std::vector<unsigned>{7, 7}));
    // Huge sizes do not overflow the clipping arithmetic.
    copyRect(d3, INT32_MAX, 0, src, 0, 0, INT32_MAX, 1, true);
    copyRect(d3, -INT32_MAX, 0, src, INT32_MAX, 0, INT32_MAX, 1, true);
    EXPECT_EQ(values(d3), (std::vector<unsigned>{7, 7}));
}

TEST(RectCopy, MergesColourTables)
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    PictolImage src = indexed(2, 1, {0, 1}, 2);
    src.colorTable()[0] = red;
    src.colorTable()[1] = green;
    PictolImage dst = indexed(2, 1, {0, 1}, 2);
    dst.colorTable()[0] = green;
    dst.colorTable()[1] = blue;
    // Green is already entry 0 of the destination and is reused; red is appended as entry 2.
    // Source indexes 0, 1 therefore become 2, 0, and blue keeps its entry though no pixel uses it
    // any more.
    copyRect(dst, 0, 0, src, 0, 0, -1, -1);
    EXPECT_EQ(dst.colorTableCount(), 3);
    EXPECT_EQ(dst.colorTable()[2], red);
    EXPECT_EQ(values(dst), (std::vector<unsigned>{2, 0}));

    // 250 colours plus 10 new ones: through RGB and back, at most 256 colours.
    PictolImage many = indexed(25, 10, {}, 250);
    for (int i = 0; i < 250; ++i) {
        many.colorTable()[i] = qRgb(i, 0, 0);
        // Gives each of the 250 pixels its own index, so every colour is in use when the reduction
        // runs.
        many.setPixelIndex(i % 25, i / 25, i);
    }
    PictolImage ten = indexed(10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10);
    for (int j = 0; j < 10; ++j) ten.colorTable()[j] = qRgb(0, 100 + j, 0);
    copyRect(many, 0, 0, ten, 0, 0, -1, -1);
    EXPECT_EQ(many.type(), 1);
    EXPECT_LE(many.colorTableCount(), 256);
    // The lower bound catches a reduction that merges far more colours than the four in excess.
    EXPECT_GE(many.colorTableCount(), 200);
    // Column 5 received green 105; any value from 100 to 109 passes, as the reduction may shift it
    // slightly.
    EXPECT_EQ(qGreen(many.pixel(5, 0)) / 10, 10);  // roughly the pasted green
}

TEST(RectCopy, ProtectionSkipAndMask)
{
    PictolImage src = indexed(4, 1, {0, 1, 2, 3});
    PictolImage dst = indexed(4, 1, {3, 3, 5, 5});
    uint8 protect[256] = {}, skip[256] = {};
    protect[3] = 1;
    // Protection goes by what the destination held: both 3s stay, while the 5s are replaced by
    // source pixels 2 and 3.
    copyRect(dst, 0, 0, src, 0, 0, -1, -1, true, false, nullptr, protect);
    EXPECT_EQ(values(dst), (std::vector<unsigned>{3, 3, 2, 3}));
    skip[0] = 1;
    PictolImage d2 = indexed(4, 1, {9, 9, 9, 9});
    // Source index 0 is left out, so column 0 keeps its 9.
    copyRect(d2, 0, 0, src, 0, 0, -1, -1, true, false, nullptr, nullptr, skip);
    EXPECT_EQ(values(d2), (std::vector<unsigned>{9, 1, 2, 3}));
    // The mask is in source coordinates; bits beyond a small mask count as clear.
    PictolImage d3 = indexed(3, 1, {9, 9, 9});
    const QImage m = mask({"..#"});
    copyRect(d3, 0, 0, src, 1, 0, 3, 1, true, true, &m);
    EXPECT_EQ(values(d3), (std::vector<unsigned>{9, 2, 9}));  // source (2, 0) to column 1
    const QImage tiny = mask({"#"});
    PictolImage d4 = indexed(4, 1, {9, 9, 9, 9});
    copyRect(d4, 0, 0, src, 0, 0, -1, -1, true, true, &tiny);
    EXPECT_EQ(values(d4), (std::vector<unsigned>{0, 9, 9, 9}));
}

TEST(RectCopy, AcrossPixelTypes)
{
    PictolImage src = indexed(2, 1, {0, 1}, 2);
    src.colorTable()[0] = qRgb(1, 2, 3);
    src.colorTable()[1] = qRgb(4, 5, 6);
    PictolImage dst = rgb(3, 1, {0, 0, 0});
    uint8 skip[256] = {};
    skip[1] = 1;
    uint8 protect[256] = {};
    protect[0] = 1;  // not consulted for an RGB destination
    // Source pixel 1 is skipped by its index although the destination is RGB, so column 2 stays
    // black.
    copyRect(dst, 1, 0, src, 0, 0, -1, -1, false, false, nullptr, protect, skip);
    EXPECT_EQ(values(dst), (std::vector<unsigned>{qRgb(0, 0, 0), qRgb(1, 2, 3), qRgb(0, 0, 0)}));

    PictolImage rsrc = rgb(2, 1, {qRgb(7, 7, 7), qRgb(8, 8, 8)});
    PictolImage idst = indexed(3, 1, {0, 0, 0}, 1);
    idst.colorTable()[0] = qRgb(0, 0, 0);
    // The destination starts with one colour and must gain two. The checks read colours rather
    // than indexes, because the order of the new entries is not fixed here.
    copyRect(idst, 1, 0, rsrc, 0, 0, -1, -1);
    EXPECT_EQ(idst.type(), 1);
    EXPECT_EQ(idst.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(idst.pixel(1, 0), qRgb(7, 7, 7));
    EXPECT_EQ(idst.pixel(2, 0), qRgb(8, 8, 8));

    PictolImage r1 = rgb(3, 1, {qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3)});
    // A plain left-to-right copy would read pixels it had just written and give 1, 1, 1 instead of
    // 1, 1, 2.
    copyRect(r1, 1, 0, r1, 0, 0, 2, 1);  // overlapping rows of one image
    EXPECT_EQ(values(r1), (std::vector<unsigned>{qRgb(1, 1, 1), qRgb(1, 1, 1), qRgb(2, 2, 2)}));

    PictolImage bits;
    bits.create(8, 1, 1);
    PictolImage d = indexed(8, 1, {4, 4, 4, 4, 4, 4, 4, 4});
    copyRect(d, 0, 0, bits, 0, 0, -1, -1, true);
    EXPECT_EQ(d.pixelIndex(0, 0), 4);
}

TEST(RectCopy, BlendModes)
{
    PictolImage dst = indexed(2, 1, {2, 250});
    PictolImage src = indexed(2, 1, {4, 10});
    // On two indexed images mode 0 gives the sum of the indexes plus 1, wrapped at 256: 2 + 4 + 1
    // = 7, and 250 + 10 + 1 = 261 becomes 5.
    blendRect(dst, 0, 0, src, 0, 0, -1, -1, false, nullptr, nullptr, nullptr, 1, 0);
    EXPECT_EQ(values(dst), (std::vector<unsigned>{7, (250 + 11) % 256}));

    struct Case {
        int mode;
        // Per channel, mode 1 averages rounding down (255 and 0 give 127), mode 2 adds and stops
        // at 255 (100 + 200 gives 255), and mode 3 takes the absolute difference (0 against 255
        // gives 255). The unknown mode 9 leaves the destination as it was.
        QRgb want;
    } cases[] = {{1, qRgb(150, 10, 127)}, {2, qRgb(255, 20, 255)}, {3, qRgb(100, 0, 255)}, {9, qRgb(100, 10, 255)}};
    for (const Case &c : cases) {
        PictolImage d = rgb(1, 1, {qRgb(100, 10, 255)});
        PictolImage s = rgb(1, 1, {qRgb(200, 10, 0)});
        blendRect(d, 0, 0, s, 0, 0, -1, -1, false, nullptr, nullptr, nullptr, 1, c.mode);
        EXPECT_EQ(d.rgbPixel(0, 0), c.want) << c.mode;
    }
    // An indexed destination under an RGB source goes through RGB and back.
    PictolImage d = indexed(2, 1, {0, 0}, 1);
    d.colorTable()[0] = qRgb(100, 10, 255);
    PictolImage s = rgb(1, 1, {qRgb(200, 10, 0)});
    // Both pixels share index 0, so the blended one needs another entry; changing the shared entry
    // would recolour pixel 0 as well.
    blendRect(d, 1, 0, s, 0, 0, -1, -1, false, nullptr, nullptr, nullptr, 1, 2);
    EXPECT_EQ(d.type(), 1);
    EXPECT_EQ(d.pixel(0, 0), qRgb(100, 10, 255));
    EXPECT_EQ(d.pixel(1, 0), qRgb(255, 20, 255));
}

// An indexed destination under an RGB source goes through RGB: its
// protected colours stay all the same, in the copy and in the blends.
TEST(RectCopy, ProtectionThroughRgb)
{
    uint8 protect[256] = {};
    protect[1] = 1;
    const PictolImage s = rgb(3, 1, {qRgb(9, 9, 9), qRgb(8, 8, 8), qRgb(7, 7, 7)});
    // Pass -1 is the plain copy; pass 0 runs as blend mode 1.
    for (int mode = -1; mode <= 3; ++mode) {
        PictolImage d = indexed(3, 1, {0, 1, 0}, 2);
        d.colorTable()[0] = qRgb(100, 10, 255);
        d.colorTable()[1] = qRgb(50, 60, 70);
        if (mode < 0)
            copyRect(d, 0, 0, s, 0, 0, -1, -1, false, false, nullptr, protect, nullptr);
        else
            blendRect(d, 0, 0, s, 0, 0, -1, -1, false, nullptr, protect, nullptr, 1, mode == 0 ? 1 : mode);
        EXPECT_EQ(d.type(), 1) << mode;
        // Compared by colour, since the way back from RGB may renumber the table.
        EXPECT_EQ(d.pixel(1, 0), qRgb(50, 60, 70)) << mode;
        // Shows that the operation did run, so the protected pixel was not kept merely because
        // nothing happened.
        EXPECT_NE(d.pixel(0, 0), qRgb(100, 10, 255)) << mode;
    }
}

TEST(MaskKernels, CropBlitInvertNotColour)
{
    // Starts non-empty so that the reset to an empty box is visible.
    QRect box(1, 1, 1, 1);
    QImage empty = cropMaskImage(mask({"...", "..."}), &box);
    EXPECT_EQ(box, QRect(0, 0, 0, 0));
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
    // The set bits are at (2, 1) and (1, 2), so the smallest box around them starts at (1, 1) and
    // measures 2 by 2.
    QImage c = cropMaskImage(mask({"....", "..#.", ".#..", "...."}), &box);
    EXPECT_EQ(box, QRect(1, 1, 2, 2));
    EXPECT_EQ(maskRows(c), (std::vector<std::string>{".#", "#."}));
    EXPECT_EQ(c.color(1), qRgb(0, 0, 0));
    EXPECT_EQ(c.color(0), qRgb(255, 255, 255));

    QImage dst = mask({"#...", "...."});
    blitMaskImage(dst, 1, 0, mask({"##", "#."}), 0, 0, -1, -1);
    EXPECT_EQ(maskRows(dst), (std::vector<std::string>{"###.", ".#.."}));
    // Colour filtering: positions whose colour is flagged are left out; a
    // colour image smaller than the mask is not read past its edge.
    PictolImage colours = indexed(2, 1, {1, 2});
    uint8 skip[256] = {};
    skip[2] = 1;
    QImage d2 = mask({"...."});
    // The colour image covers columns 0 and 1 only. Column 1 has the flagged colour 2 and is left
    // out; columns 2 and 3 lie beyond it and are still set.
    blitMaskImage(d2, 0, 0, mask({"####"}), 0, 0, -1, -1, true, &colours, skip);
    EXPECT_EQ(maskRows(d2), (std::vector<std::string>{"#.##"}));
    QImage d3 = mask({"...."});
    // With filtering requested but no colour image, nothing is drawn.
    blitMaskImage(d3, 0, 0, mask({"####"}), 0, 0, -1, -1, true, nullptr, skip);
    EXPECT_EQ(maskRows(d3), (std::vector<std::string>{"...."}));

    QImage inv = invertedMask(mask({"#.#"}));
    EXPECT_EQ(maskRows(inv), (std::vector<std::string>{".#."}));

    PictolImage img = indexed(3, 1, {0, 1, 0}, 2);
    // Bits are set where a pixel differs from the given colour, here only the middle one.
    QImage nc = img.maskNotColor(img.colorTable()[0]);
    EXPECT_EQ(maskRows(nc), (std::vector<std::string>{".#."}));
    // An RGB image yields an all-clear mask, even though neither pixel equals 0.
    EXPECT_EQ(maskRows(rgb(2, 1, {1, 2}).maskNotColor(0)), (std::vector<std::string>{".."}));
    EXPECT_TRUE(PictolImage().maskNotColor(0).isNull());
}

TEST(MaskKernels, DrawToImage)
{
    // The tables map an image column or row to its screen position; here two image columns share
    // one screen column, while rows map one to one.
    const int xt[] = {0, 0, 1, 1, 2, 2};
    const int yt[] = {0, 1, 2, 3};
    QImage m = mask({"#.#...", "......", ".#...."});
    int ox = 0, oy = 0, ow = 1, oh = 1;
    // The bit in mask row 2 has screen row 2, outside the 2 by 2 result, so the second row is
    // blank.
    QImage out = drawToImage(0, 0, m, QRect(0, 0, 6, 3), xt, yt, &ox, &oy, &ow, &oh);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(ow, 2);
    EXPECT_EQ(oh, 2);
    // Columns 0 and 1 fall on screen column 0 and combine by OR.
    EXPECT_EQ(maskRows(out), (std::vector<std::string>{"##", ".."}));
    // Zero sizes on entry, null tables.
    ow = 0;
    // The sizes are read on entry as well as written, and a zero width gives a null image; hence
    // the resets to 1 before later calls.
    EXPECT_TRUE(drawToImage(0, 0, m, QRect(0, 0, 6, 3), xt, yt, &ox, &oy, &ow, &oh).isNull());
    ow = 1;
    EXPECT_TRUE(drawToImage(0, 0, m, QRect(0, 0, 6, 3), nullptr, yt, &ox, &oy, &ow, &oh).isNull());
    // A mask whose origin lies left of and above the image starts at column and row 0.
    QImage m2 = mask({"......", ".#.#..", "...#.."});
    ow = oh = 1;
    // With the origin at (-1, -1), mask columns 1 and 3 are image columns 0 and 2, which xt sends
    // to screen columns 0 and 1.
    QImage o2 = drawToImage(-1, -1, m2, QRect(0, 0, 5, 2), xt, yt, &ox, &oy, &ow, &oh);
    ASSERT_FALSE(o2.isNull());
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(ow, 2);
    EXPECT_EQ(maskRows(o2), (std::vector<std::string>{"##"}));  // mask columns 1 and 3
    // A mask read most significant bit first.
    QImage msb = m.convertToFormat(QImage::Format_Mono);
    ow = oh = 1;
    // The bit order of the input must not change the picture, so the result is compared with the
    // first one.
    EXPECT_EQ(maskRows(drawToImage(0, 0, msb, QRect(0, 0, 6, 3), xt, yt, &ox, &oy, &ow, &oh)), maskRows(out));
}
