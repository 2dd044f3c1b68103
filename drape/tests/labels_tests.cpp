// The label overlay's rules without X: the placeholders, the font size rule
// and the blend of a one-bit box into the drape.
#include <gtest/gtest.h>

#include "drape/labels.h"
#include "drape_engine/drape_labels.h"

#include <string>
#include <vector>

namespace {

LabelContext context(const std::string &project, int w, int h, std::vector<std::string> textures = {})
{
    LabelContext c;
    c.projectFile = project;
    c.width = w;
    c.height = h;
    for (size_t i = 0; i < textures.size() && i < 6; i++) c.textureFiles[i] = textures[i];
    return c;
}

TEST(LabelPlaceholders, Table)
{
    const std::string longFolder(1200, 'f');
    struct Case {
        const char *text;
        LabelContext c;
        std::string want;
    } cases[] = {
        {"$F $Xx$Y", context("/home/ann/dresses/summer_dress.drape", 1200, 1800), "summer_dress 1200x1800"},
        {"$F/$F", context("/p/summer_dress.drape", 1, 1), "summer_dress/$F"},
        {"$Xx$Y $X", context("", 640, 480), "640x480 $X"},
        {"a$Nb$Nc", context("", 1, 1), "a\nb$Nc"},
        {"$D in $E", context("/home/ann/dresses/x.drape", 1, 1), "dresses in ann"},
        // The folder above the root has no name.
        {"[$D][$E]", context("/top/x.drape", 1, 1), "[top][]"},
        {"[$D][$E]", context("/x.drape", 1, 1), "[][]"},
        // Without a project file $F, $D and $E are empty.
        {"[$F][$D][$E] $X", context("", 7, 8), "[][][] 7"},
        // ".drape" is cut only 6 characters from the end of a name longer than 7.
        {"$F", context("/p/a.drape", 1, 1), "a.drape"},
        {"$F", context("/p/ab.drape", 1, 1), "ab"},
        {"$F", context("/p/summer.png", 1, 1), "summer.png"},
        {"$T1 $T2", context("", 1, 1, {"wool_blue.png", "silk.tiff"}), "wool silk"},
        {"$T1", context("", 1, 1, {"plain.texture"}), "plain.texture"},  // an extension of 7 stays
        {"$T1 $T2", context("", 1, 1, {"plain.abcde", "x.y"}), "plain x"},  // extensions of 6 and 2 go
        {"$T3 $T2", context("", 1, 1, {"a_1.png", "b_2.png"}), "$T3 b"},
        {"$T1$T1", context("", 1, 1, {"x_y.png"}), "x$T1"},
        // Every one of the six, the last included.
        {"$T6|$T5|$T4|$T3|$T2|$T1", context("", 1, 1, {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}),
         "f|e|d|c|b|a"},
        // Long names are kept whole: no fixed buffer.
        {"<$D>", context("/" + longFolder + "/p.drape", 1, 1), "<" + longFolder + ">"},
    };
    for (const Case &k : cases) EXPECT_EQ(expandLabelPlaceholders(k.text, k.c), k.want) << k.text;
    std::string many;
    for (int i = 0; i < 300; i++) many += "$D";
    EXPECT_EQ(expandLabelPlaceholders(many, context("/" + longFolder + "/p.drape", 1, 1)).size(),
              longFolder.size() + 299 * 2);
}

TEST(LabelFontSize, ShrinksByTwentiethsAndNeverBelowAFifth)
{
    // A text 10 pixels wide per pixel of size.
    auto widthAt = [](int px) { return 10 * px; };
    struct Case {
        int height, x, imageWidth, steps;
    } cases[] = {
        {40, 0, 400, 20},    // fits exactly at full size
        {40, 0, 399, 19},    // one pixel short: 0.95 (size 38)
        {40, 10, 400, 19},   // the label's x counts
        {40, 0, 200, 10},    // half
        {40, 0, 80, 4},      // a fifth
        {40, 0, 10, 4},      // still too wide: never below a fifth
        {40, 5000, 100, 4},  // far right of the image
    };
    for (const Case &k : cases) {
        int steps = labelScaleSteps(k.height, k.x, k.imageWidth, widthAt);
        EXPECT_EQ(steps, k.steps) << k.height << " " << k.x << " " << k.imageWidth;
        EXPECT_EQ(labelPixelSize(k.height, steps), k.height * k.steps / 20);
    }
}

TEST(LabelBlend, SetBitsTakeTheTextColourAndTheRestTheBackgroundClippedToTheImage)
{
    // 10 x 2 bits, least significant first: row 0 0b0000'0101, 0b10;
    // row 1 all set.
    const std::vector<unsigned char> bits{0x05, 0x02, 0xff, 0x03};
    const int text[3] = {250, 20, 7}, back[3] = {3, 60, 140};
    struct Case {
        int x, y;
    } cases[] = {{0, 0}, {3, 1}, {-4, 0}, {5, -1}, {8, 3}, {-20, 0}, {0, 9}};
    const int W = 12, H = 4;
    for (const Case &k : cases) {
        std::vector<unsigned char> image(W * H * 3, 77);
        blendLabelBitmap(text, back, bits.data(), 10, 2, image.data(), W, H, k.x, k.y);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int bx = x - k.x, by = y - k.y;
                const unsigned char *p = &image[(y * W + x) * 3];
                if (bx < 0 || bx >= 10 || by < 0 || by >= 2) {
                    EXPECT_EQ(p[0] + p[1] * 1000 + p[2] * 1000000, 77 * 1001001) << x << "," << y;
                    continue;
                }
                bool on = (bits[by * 2 + (bx >> 3)] >> (bx & 7)) & 1;
                const int *want = on ? text : back;
                EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(want, want + 3))
                    << "at " << x << "," << y << " placed " << k.x << "," << k.y;
            }
    }
}

}  // namespace
