// Image and colour helpers: RGBA collapse, HSL and L*a*b*, real-zoom
// rendering, contrast stretch, self-avoiding points, repeat seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qload_colour.h"

namespace {

unsigned char *mallocCopy(const std::vector<unsigned char> &v) {
    auto *p = (unsigned char *)malloc(v.size());
    memcpy(p, v.data(), v.size());
    return p;
}

TEST(CollapseRGBA, CompositesOverWhiteAndPacksRows) {
    // 2 x 2 pixels, rows 12 bytes apart (4 bytes of padding).
    std::vector<unsigned char> in = {
        0, 0, 0, 128, 255, 255, 255, 128, 9, 9, 9, 9,  //
        10, 20, 30, 255, 40, 50, 60, 0, 9, 9, 9, 9,    //
    };
    int stride = 12;
    unsigned char *out = collapseRGBA(mallocCopy(in), 2, 2, &stride, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(stride, 6);
    const unsigned char want[] = {127, 127, 127, 254, 254, 254, 10, 20, 30, 255, 255, 255};
    EXPECT_EQ(0, memcmp(out, want, sizeof want));
    free(out);
}

TEST(CollapseRGBA, CheckerboardHasLightTopLeftSquares) {
    const int w = 17, h = 9;
    std::vector<unsigned char> in((size_t)w * h * 4, 0);  // fully transparent
    in[4 * 1 + 0] = 200, in[4 * 1 + 3] = 64;             // pixel (1, 0): red 200 at alpha 64
    int stride = w * 4;
    unsigned char *out = collapseRGBA(mallocCopy(in), w, h, &stride, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 153);                  // (0, 0): light square
    EXPECT_EQ(out[3 * 8], 102);              // (8, 0): dark
    EXPECT_EQ(out[3 * 16], 153);             // (16, 0): light again
    EXPECT_EQ(out[3 * (8 * w + 0)], 102);    // (0, 8): dark
    EXPECT_EQ(out[3 * 1], ((255 - 64) * 153 + 200 * 64) >> 8);
    EXPECT_EQ(out[3 * 1 + 1], ((255 - 64) * 153) >> 8);
    free(out);
}

TEST(HSL, HueAsymmetryOfThePair) {
    struct Case {
        int rgb[3];
        int hsl[3];
    } cases[] = {
        {{0, 0, 255}, {239, 1000, 500}},
        {{128, 128, 128}, {0, 0, 501}},  // grey lightness is truncated
        {{255, 0, 0}, {359, 1000, 500}},  // red lands on 359, not 0
        {{0, 255, 0}, {120, 1000, 500}},
        {{0, 0, 0}, {0, 0, 0}},
        // One colour of three different channels in each order of largest
        // and smallest: a test of the wrong channel for the smallest shows.
        {{200, 120, 40}, {30, 667, 471}},
        {{120, 200, 40}, {90, 667, 471}},
        {{40, 200, 120}, {150, 667, 471}},
        {{40, 120, 200}, {209, 667, 471}},
        {{120, 40, 200}, {269, 667, 471}},
        {{200, 40, 120}, {329, 667, 471}},
    };
    for (const auto &c : cases) {
        int hsl[3];
        RGBtoHSL(c.rgb, hsl);
        EXPECT_EQ(hsl[0], c.hsl[0]) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        EXPECT_EQ(hsl[1], c.hsl[1]);
        EXPECT_EQ(hsl[2], c.hsl[2]);
    }
    // The way back divides by 360: red does not come back pure.
    int rgb[3];
    const int red[3] = {359, 1000, 500};
    HSLtoRGB(red, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 4);
    const int hue360[3] = {360, 1000, 500};
    HSLtoRGB(hue360, rgb);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    const int hue0[3] = {0, 1000, 500};
    HSLtoRGB(hue0, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    const int black[3] = {100, 500, 0};
    HSLtoRGB(black, rgb);
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
    // Hues 180..240 (cyan to blue): green falls as the hue rises, blue full.
    // HSL(210, 100%, 50%) is (0, 127.5, 255); HSL(225, 100%, 25%) is (0, 31.875, 127.5).
    const struct {
        int hsl[3], rgb[3];
    } back[] = {{{180, 1000, 500}, {0, 255, 255}}, {{210, 1000, 500}, {0, 128, 255}}, {{225, 1000, 250}, {0, 32, 128}},
                // A third into each sextant at 60% saturation, 40% lightness: three different channels.
                {{20, 600, 400}, {163, 82, 41}}, {{80, 600, 400}, {122, 163, 41}},
                {{140, 600, 400}, {41, 163, 82}}, {{200, 600, 400}, {41, 122, 163}},
                {{260, 600, 400}, {82, 41, 163}}, {{320, 600, 400}, {163, 41, 122}}};
    for (const auto &c : back) {
        HSLtoRGB(c.hsl, rgb);
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3)) << "hue " << c.hsl[0];
    }
}

TEST(Lab2RGB100, NoGammaCurve) {
    unsigned char r, g, b;
    Lab2RGB100(10000, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    // L* 50 is Y = 0.184: 47 without a gamma curve (sRGB would give 119).
    Lab2RGB100(5000, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 47);
    EXPECT_EQ(g, 47);
    EXPECT_EQ(b, 47);
    // Dark: L* 5 takes Y = 5 / 903.3.
    Lab2RGB100(500, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 1);
    Lab2RGB100(0, 0, 0, &r, &g, &b);
    EXPECT_EQ(r | g | b, 0);
    // a* and b* each move their own axis: a purple and an olive green whose
    // three channels differ (from the CIE formulas with the D65 white and
    // the linear sRGB matrix).
    const struct {
        int lab[3], rgb[3];
    } chroma[] = {{{5000, 4000, -3000}, {91, 28, 103}}, {{5000, -3000, 4000}, {24, 58, 7}}};
    for (const auto &c : chroma) {
        Lab2RGB100(c.lab[0], c.lab[1], c.lab[2], &r, &g, &b);
        EXPECT_EQ((std::vector<int>{r, g, b}), std::vector<int>(c.rgb, c.rgb + 3)) << c.lab[1] << "," << c.lab[2];
    }
    // Saturated colours clamp.
    Lab2RGB100(10000, 10000, -10000, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    Lab2RGB100(2000, -10000, 0, &r, &g, &b);
    EXPECT_EQ(r, 0);
}

// Renders src into every format at zoom 1 with the rows aligned to the source.
TEST(RenderRealImg, ZoomOneCopiesEachPixelInEveryFormat) {
    srand48(5);
    const int w = 5, h = 4;
    std::vector<unsigned char> rgb((size_t)w * h * 3), idx((size_t)w * h);
    unsigned char palette[768] = {};
    for (int i = 0; i < w * h; i++) {
        idx[(size_t)i] = (unsigned char)i;
        for (int c = 0; c < 3; c++) rgb[(size_t)(3 * i + c)] = palette[3 * i + c] = (unsigned char)(i * 11 + c * 70);
    }
    // Format 1 takes indices; formats 2 to 4 take RGB sources (runs 2 to 4)
    // and indexed ones through the palette (runs 5 to 7).
    for (int run = 1; run <= 7; run++) {
        const int format = run <= 4 ? run : run - 3;
        std::vector<unsigned char> dst((size_t)w * h * 4, 0xEE);
        const int stride = w * format;
        const int kind = run == 1 || run > 4 ? 1 : 2;
        renderRealImg(dst.data(), stride, format, 0, 0, w, h, h - 1, 1, 1, kind == 1 ? idx.data() : rgb.data(),
                      kind == 1 ? w : 3 * w, w, h, kind, palette, 1, 1, 1.0f);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const unsigned char *p = &rgb[(size_t)(3 * (y * w + x))];
                const unsigned char *d = &dst[(size_t)(y * stride + x * format)];
                if (format == 1) {
                    EXPECT_EQ(d[0], y * w + x);
                } else if (format == 2) {
                    uint16_t word;
                    memcpy(&word, d, 2);
                    EXPECT_EQ(word, ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3)) << x << "," << y;
                } else if (format == 3) {
                    EXPECT_EQ(0, memcmp(d, p, 3)) << x << "," << y;
                } else {
                    uint32_t word;
                    memcpy(&word, d, 4);
                    EXPECT_EQ(word, (uint32_t)(p[0] << 16 | p[1] << 8 | p[2]));
                }
            }
    }
}

TEST(RenderRealImg, BilevelGivesOnly254And255AndGreysInColour) {
    srand48(1);
    const int w = 16, h = 16;
    std::vector<unsigned char> bits((size_t)2 * h);
    for (auto &b : bits) b = (unsigned char)lrand48();
    std::vector<unsigned char> dst(40 * 30);
    renderRealImg(dst.data(), 40, 1, 3, 2, 40, 30, 50, 2, 3, bits.data(), 2, w, h, 0, nullptr, 3, 2, 1.7f);
    for (unsigned char v : dst) EXPECT_TRUE(v == 254 || v == 255);
    std::vector<unsigned char> rgb(40 * 30 * 3);
    renderRealImg(rgb.data(), 120, 3, 0, 0, 40, 30, 29, 1, 1, bits.data(), 2, w, h, 0, nullptr, 1, 1, 0.37f);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        EXPECT_EQ(rgb[i], rgb[i + 1]);
        EXPECT_EQ(rgb[i], rgb[i + 2]);
    }
}

TEST(RenderRealImg, UniformSourceAndTallSourceStayInBounds) {
    srand48(9);
    // Taller than the 65 520 rows a stack row table could hold.
    const int w = 3, h = 70000;
    std::vector<unsigned char> src((size_t)w * 3 * h, 77);
    std::vector<unsigned char> dst(8 * 6 * 4);
    renderRealImg(dst.data(), 8 * 4, 4, 0, 0, 8, 6, 5, 7, 3, src.data(), w * 3, w, h, 2, nullptr, 2, 5, 0.3f);
    for (size_t i = 0; i < dst.size(); i += 4) {
        uint32_t word;
        memcpy(&word, &dst[i], 4);
        EXPECT_EQ(word, 0x4D4D4Du);
    }
    // Unknown format or kind writes nothing.
    std::vector<unsigned char> untouched(16, 0xAB);
    renderRealImg(untouched.data(), 16, 5, 0, 0, 2, 1, 0, 1, 1, src.data(), w * 3, w, h, 2, nullptr, 1, 1, 1.0f);
    renderRealImg(untouched.data(), 16, 3, 0, 0, 2, 1, 0, 1, 1, src.data(), w * 3, w, h, 3, nullptr, 1, 1, 1.0f);
    for (unsigned char v : untouched) EXPECT_EQ(v, 0xAB);
}

TEST(ContrastStretch, StretchesEachChannelOrLeavesFlatImages) {
    // RGB: R 50..150, G 0..255, B 10..20.
    std::vector<unsigned char> img = {50, 0, 10, 100, 255, 15, 150, 128, 20};
    contrastStretch(img.data(), 9, 2, 3, 1, nullptr);
    const unsigned char want[] = {0, 0, 0, 127, 255, 127, 255, 128, 255};
    EXPECT_EQ(0, memcmp(img.data(), want, 9));

    std::vector<unsigned char> flat = {5, 60, 9, 255, 6, 60, 9, 0};  // RGBA, G has range 0
    const auto before = flat;
    contrastStretch(flat.data(), 8, 7, 2, 1, nullptr);
    EXPECT_EQ(flat, before);

    // Indexed: only used entries set the range; all 256 entries are mapped.
    unsigned char palette[768] = {};
    // Each channel its own low end: R 100..200, G 60..150, B 90..110.
    palette[3 * 1] = 100, palette[3 * 1 + 1] = 60, palette[3 * 1 + 2] = 90;
    palette[3 * 2] = 200, palette[3 * 2 + 1] = 150, palette[3 * 2 + 2] = 110;
    palette[3 * 9] = 250;  // unused
    palette[3 * 10] = 150, palette[3 * 10 + 1] = 105, palette[3 * 10 + 2] = 100;  // unused, inside every range
    std::vector<unsigned char> ind = {1, 2, 1, 2};
    contrastStretch(ind.data(), 2, 1, 2, 2, palette);
    EXPECT_EQ(palette[3], 0);
    EXPECT_EQ(palette[4], 0);
    EXPECT_EQ(palette[5], 0);
    EXPECT_EQ(palette[30], 127);  // 50 of 100
    EXPECT_EQ(palette[31], 127);  // 45 of 90
    EXPECT_EQ(palette[32], 127);  // 10 of 20
    EXPECT_EQ(palette[6], 255);
    EXPECT_EQ(palette[7], 255);
    EXPECT_EQ(palette[8], 255);
    EXPECT_EQ(palette[27], (unsigned char)(int)(150 * 255.0 / 100));  // low 8 bits of 382
}

TEST(SelfAvoidTable, FirstPointIsTheFirstCandidateAndPointsSpread) {
    srand(7);
    const int x0 = rand() % 50, y0 = rand() % 40;
    srand(7);
    uint16_t *one = selfAvoidTable(1, 50, 40);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], x0);
    EXPECT_EQ(one[1], y0);
    free(one);

    srand(3);
    const int n = 16, size = 64;
    uint16_t *pts = selfAvoidTable(n, size, size);
    ASSERT_NE(pts, nullptr);
    int least = 1 << 30;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            int dx = std::abs(pts[2 * i] - pts[2 * j]), dy = std::abs(pts[2 * i + 1] - pts[2 * j + 1]);
            dx = std::min(dx, size - dx), dy = std::min(dy, size - dy);
            least = std::min(least, dx * dx + dy * dy);
        }
    // 16 points on 64 x 64 spread about 16 apart; pure chance would often put two within 4.
    EXPECT_GT(least, 8 * 8);
    for (int i = 0; i < 2 * n; i++) EXPECT_LT(pts[i], size);
    free(pts);

    uint16_t *none = selfAvoidTable(3, 0, 0);  // degenerate area: all at 0, no crash
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[4] | none[5], 0);
    free(none);
}

TEST(GetRepeatBorder, SeamlessTileReportsZeroAndAStepIsFound) {
    const int w = 40, h = 30;
    std::vector<unsigned char> img((size_t)w * h);
    // A periodic pattern: every neighbouring column pair differs alike, the seam too.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[(size_t)(y * w + x)] = (unsigned char)((x + y) % 2);
    int16_t sx = -1, sy = -1;
    getRepeatBorder(img.data(), 1, w, h, w, &sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);

    // Ramp: neighbours differ by 1, the seam (last column against first) by 39.
    std::vector<unsigned char> ramp((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) ramp[(size_t)(3 * (y * w + x) + c)] = (unsigned char)(x * 2);
    getRepeatBorder(ramp.data(), 2, w, h, w * 3, &sx, &sy);
    // D = 6 per row for neighbours, 234 per row at the seam, over 29 rows:
    // avg = (9 x 174 + 6786) / 10 = 835, seam = 6786 x 100 / 835 - 100.
    EXPECT_EQ(sx, 6786 * 100 / 835 - 100);
    EXPECT_EQ(sy, 0);

    // Small images and unknown types report nothing.
    getRepeatBorder(ramp.data(), 2, 20, 20, w * 3, &sx, &sy);
    EXPECT_EQ(sx, 0);
    getRepeatBorder(ramp.data(), 5, w, h, w * 3, &sx, &sy);
    EXPECT_EQ(sx, 0);
    getRepeatBorder(nullptr, 2, w, h, w * 3, &sx, &sy);
    EXPECT_EQ(sx, 0);
}

// A byte image whose seam pair differs on two rows and two other pairs of
// the ten on one row each: an average of 1 (4 / 3), the seam 100% above it.
std::vector<unsigned char> seamImage(int w, int h) {
    std::vector<unsigned char> img((size_t)w * h, 0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x <= 5; x++) img[(size_t)(y * w + x)] = 1;  // its edge (5, 6) is outside the ten pairs
    img[(size_t)(2 * w + w - 3)] = 1;
    return img;
}

TEST(GetRepeatBorder, TheSeamNeedsAnAverageAboveTheRowsAndMoreThan20Columns) {
    // The average times 100 must exceed the rows (height) compared.
    struct Case {
        int w, h, seam;
    } cases[] = {{30, 99, 100}, {30, 100, 0}, {21, 50, 100}, {20, 50, 0}};
    for (const Case &c : cases) {
        const auto img = seamImage(c.w, c.h);
        int16_t sx = -1;
        getRepeatBorder(img.data(), 1, c.w, c.h, c.w, &sx, nullptr);
        EXPECT_EQ(sx, c.seam) << c.w << " x " << c.h;
    }
}

}  // namespace

namespace {

// The table as the plain search makes it: every candidate against every point.
// The inner loop is written without calls: the test programs are compiled
// without optimisation, and this search is quadratic.
std::vector<uint16_t> plainSelfAvoid(int count, int width, int height) {
    std::vector<uint16_t> points((size_t)2 * count);
    const uint16_t *pts = points.data();
    const int64_t w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    int64_t chosenX = 0, chosenY = 0;
    for (int i = 0; i < count; i++) {
        int64_t best = 0;
        for (int c = 0; c < 60; c++) {
            const int64_t x = rand() % w, y = rand() % h;
            int64_t dist = i == 0 ? INT_MAX : INT64_MAX;
            for (int p = 0; p < i; p++) {
                const int64_t dx = x - pts[2 * p], dy = y - pts[2 * p + 1];
                const int64_t ax = (w + dx) * (w + dx), bx = dx * dx, cx = (dx - w) * (dx - w);
                const int64_t ay = (h + dy) * (h + dy), by = dy * dy, cy = (dy - h) * (dy - h);
                const int64_t dx2 = ax < bx ? (ax < cx ? ax : cx) : (bx < cx ? bx : cx);
                const int64_t dy2 = ay < by ? (ay < cy ? ay : cy) : (by < cy ? by : cy);
                if (dx2 + dy2 < dist) dist = dx2 + dy2;
            }
            if (dist > best) best = dist, chosenX = x, chosenY = y;
        }
        points[2 * i] = (uint16_t)chosenX;
        points[2 * i + 1] = (uint16_t)chosenY;
    }
    return points;
}

}  // namespace

TEST(SelfAvoidTable, GridSearchGivesThePlainSearchsPoints) {
    struct Case {
        int count, w, h;
    } cases[] = {{1, 5, 5},     {10, 1, 1},     {30, 3, 2},     {200, 13, 7},   {500, 100, 100},
                 {700, 37, 230}, {300, 1000, 3}, {2000, 65519, 4}, {1500, 257, 255}, {5, 0, 0}};
    for (const Case &c : cases)
        for (unsigned seed : {1u, 9u}) {
            srand(seed);
            const std::vector<uint16_t> want = plainSelfAvoid(c.count, c.w, c.h);
            srand(seed);
            uint16_t *got = selfAvoidTable(c.count, c.w, c.h);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::vector<uint16_t>(got, got + 2 * c.count), want) << c.count << " on " << c.w << "x" << c.h;
            free(got);
        }
}
