// The colour model of the colour-selection box.
#include <gtest/gtest.h>

#include "motifc/colormath.h"

TEST(ColorMath, TableCornersAndSectors) {
    Rgb top = colorTableEntry(255, 0);
    EXPECT_EQ(top.r, 255);
    EXPECT_EQ(top.g, 0);
    EXPECT_EQ(top.b, 0);
    for (int h = 0; h <= 240; h += 20) {  // no saturation: white across
        Rgb c = colorTableEntry(0, h);
        EXPECT_EQ(c.r + c.g + c.b, 3 * 255) << h;
    }
    // A full turn of hue is 240, so the primaries sit 80 apart: red 0, green 80, blue 160.
    Rgb green = colorTableEntry(255, 80);
    EXPECT_EQ(green.r, 0);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.b, 0);
    Rgb blue = colorTableEntry(255, 160);
    EXPECT_EQ(blue.r, 0);
    EXPECT_EQ(blue.g, 0);
    EXPECT_EQ(blue.b, 255);
    // Hue 20 is halfway from red (0) to yellow (40), so green stands halfway between 55 and 255,
    // at 155.
    Rgb mid = colorTableEntry(200, 20);  // k = 5, lo = 55: (255, 55 + 100, 55)
    EXPECT_EQ(mid.g, 155);
}

TEST(ColorMath, HsvAndRgbRoundTrip) {
    const struct {
        int h, s, v, r, g, b;
    } cases[] = {
        {0, 0, 255, 255, 255, 255}, {0, 255, 255, 255, 0, 0}, {80, 255, 255, 0, 255, 0},
        {160, 255, 255, 0, 0, 255}, {0, 0, 0, 0, 0, 0},       {40, 255, 128, 128, 128, 0},
    };
    for (auto &c : cases) {
        Rgb rgb = hsvToRgb(c.h, c.s, c.v);
        EXPECT_EQ(rgb.r, c.r) << c.h << " " << c.s << " " << c.v;
        EXPECT_EQ(rgb.g, c.g);
        EXPECT_EQ(rgb.b, c.b);
        Hsv hsv = rgbToHsv(c.r, c.g, c.b);
        EXPECT_EQ(hsv.v, c.v);
        // Black has no saturation to recover, so only its value is compared.
        if (c.v) {
            EXPECT_EQ(hsv.s, c.s);
        }
        // Greys have no hue, so white skips this.
        if (c.s && c.v) {
            EXPECT_EQ(hsv.h, c.h);
        }
    }
    // Every RGB colour survives the way there and back within the hue step (1.5 degrees).
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 85) {
                // One hue step moves a channel by at most 255 / 40, about 6.4, which the tolerance
                // of 8 covers.
                Hsv h = rgbToHsv(r, g, b);
                Rgb back = hsvToRgb(h.h, h.s, h.v);
                EXPECT_NEAR(back.r, r, 8);
                EXPECT_NEAR(back.g, g, 8);
                EXPECT_NEAR(back.b, b, 8);
            }
}

TEST(ColorMath, Swatches) {
    // Red is checked for even and odd indices in both halves of the 48: 0, 1, 24 and 47 expect 00,
    // AA, 55 and FF.
    Rgb first = swatchColor(0), second = swatchColor(1), last = swatchColor(47);
    EXPECT_EQ(first.r, 0x00);
    EXPECT_EQ(second.r, 0xAA);
    EXPECT_EQ(last.r, 0xFF);
    EXPECT_EQ(last.g, 0xFF);  // (47 / 2) % 4 = 3
    EXPECT_EQ(last.b, 0xFF);  // (47 / 8) % 3 = 2
    EXPECT_EQ(swatchColor(24).r, 0x55);
    EXPECT_EQ(swatchColor(8).b, 0x7F);
    // An exact half goes down, so 2.5 gives 2 while 2.51 gives 3.
    EXPECT_EQ(roundHalfUp(2.5), 2);
    EXPECT_EQ(roundHalfUp(2.51), 3);
}
