// Colour quantisation: exact path, median cut, index-image reduction,
// remapping with noise, Floyd-Steinberg dithering, distinct-colour counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "qload_colour.h"

namespace {

struct Rgb {
    int w, h;
    std::vector<unsigned char> px;
    Rgb(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_ * 3) {}
    unsigned char *at(int x, int y) { return &px[(size_t)(3 * (y * w + x))]; }
    void set(int x, int y, int r, int g, int b) {
        at(x, y)[0] = (unsigned char)r, at(x, y)[1] = (unsigned char)g, at(x, y)[2] = (unsigned char)b;
    }
};

// A smooth colourful image with many more than 256 colours.
Rgb gradient(int w, int h) {
    Rgb img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.set(x, y, x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2));
    return img;
}

int sqDist(const unsigned char *a, const unsigned char *b) {
    int d = 0;
    for (int c = 0; c < 3; c++) d += (a[c] - b[c]) * (a[c] - b[c]);
    return d;
}

TEST(ColorQuantize, FewColoursGiveTheExactPaletteInOrderOfAppearance) {
    Rgb img(5, 3);
    const int colours[4][3] = {{10, 20, 30}, {200, 0, 0}, {10, 20, 31}, {0, 0, 0}};
    const int layout[15] = {0, 0, 1, 2, 1, 3, 3, 3, 0, 0, 2, 2, 1, 1, 0};
    for (int i = 0; i < 15; i++) img.set(i % 5, i / 5, colours[layout[i]][0], colours[layout[i]][1], colours[layout[i]][2]);
    std::vector<unsigned char> index(8 * 3, 0xEE);  // stride 8
    unsigned char palette[768];
    memset(palette, 0x55, sizeof palette);
    int count = 4;
    EXPECT_EQ(colorQuantize(img.px.data(), 15, index.data(), 8, 5, 3, palette, 0, &count), 0);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(palette[3 * i + c], colours[i][c]);
    EXPECT_EQ(palette[12], 0x55);  // entries beyond the count keep their bytes
    for (int i = 0; i < 15; i++) EXPECT_EQ(index[(size_t)(i / 5 * 8 + i % 5)], layout[i]);
    EXPECT_EQ(index[5], 0xEE);  // bytes between rows untouched
}

TEST(ColorQuantize, PaletteOnlyGoesThroughTheMedianCut) {
    Rgb img(7, 4);
    for (int i = 0; i < 28; i++) img.set(i % 7, i / 7, 100, 100, 100);
    unsigned char palette[768] = {};
    int count = 16;
    colorQuantize(img.px.data(), 21, nullptr, 0, 7, 4, palette, 0, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(palette[0], 101);
    EXPECT_EQ(palette[1], 101);
    EXPECT_EQ(palette[2], 101);

    // Two colours: asking for more yields what the cube can separate.
    for (int i = 0; i < 14; i++) img.set(i % 7, i / 7, 255, 255, 0);
    count = 64;
    colorQuantize(img.px.data(), 21, nullptr, 0, 7, 4, palette, 0, &count);
    EXPECT_EQ(count, 2);
    std::set<std::vector<int>> got;
    for (int i = 0; i < 2; i++) got.insert({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    EXPECT_TRUE(got.count({255, 255, 0}));
    EXPECT_TRUE(got.count({101, 101, 101}));
}

TEST(ColorQuantize, MedianCutMapsEveryPixelNearAPaletteColour) {
    Rgb img = gradient(96, 80);
    std::vector<unsigned char> index((size_t)96 * 80);
    for (int asked : {256, 16, 2}) {
        unsigned char palette[768] = {};
        int count = asked;
        colorQuantize(img.px.data(), 96 * 3, index.data(), 96, 96, 80, palette, 0, &count);
        EXPECT_EQ(count, asked);
        std::set<int> used;
        double err = 0;
        for (int i = 0; i < 96 * 80; i++) {
            ASSERT_LT(index[(size_t)i], count);
            used.insert(index[(size_t)i]);
            const unsigned char *p = &img.px[(size_t)(3 * i)];
            err += sqDist(p, palette + 3 * index[(size_t)i]);
            // The index is the nearest palette colour to the first pixel of its cell,
            // so it is never far from the nearest colour to this pixel.
            const int best = nearestPaletteIndex(palette, count, p[0], p[1], p[2]);
            EXPECT_LE(std::sqrt(sqDist(p, palette + 3 * index[(size_t)i])),
                      std::sqrt(sqDist(p, palette + 3 * best)) + 2 * std::sqrt(27.0) + 1e-9);
        }
        EXPECT_GT((int)used.size(), count * 3 / 4);
        const double rms = std::sqrt(err / (96 * 80));
        if (asked == 256) {
            EXPECT_LT(rms, 10.0);
        }
        if (asked == 16) {
            EXPECT_LT(rms, 40.0);
        }
    }
}

TEST(ColorQuantize, MedianCutTakesMoreThan256Colours) {
    Rgb img = gradient(128, 128);
    std::vector<unsigned char> palette(600 * 3, 0xCD);
    int count = 600;
    colorQuantize(img.px.data(), 128 * 3, nullptr, 0, 128, 128, palette.data(), 0, &count);
    EXPECT_GT(count, 256);
    EXPECT_LE(count, 600);
    std::set<std::vector<int>> distinct;
    for (size_t i = 0; i < (size_t)count; i++)
        distinct.insert({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    EXPECT_GT((int)distinct.size(), 256);
}

TEST(ColorQuantize, TwoColoursOfOneCellShareTheIndexOfTheFirst) {
    Rgb img = gradient(40, 40);  // > 256 colours: median cut
    img.set(0, 0, 200, 40, 40);
    img.set(1, 0, 203, 43, 43);  // same 6-bit cell
    std::vector<unsigned char> index(40 * 40);
    unsigned char palette[768] = {};
    int count = 8;
    colorQuantize(img.px.data(), 120, index.data(), 40, 40, 40, palette, 0, &count);
    EXPECT_EQ(index[0], index[1]);
    EXPECT_EQ(index[0], nearestPaletteIndex(palette, count, 200, 40, 40));
}

TEST(ColorQuantize, FixedColoursOnlyAndTheEmptyCase) {
    unsigned char palette[768] = {};
    int count = 4;
    colorQuantize(nullptr, 0, nullptr, 0, 0, 0, palette, 0, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(palette[0] | palette[1] | palette[2], 0);

    palette[0] = 255, palette[1] = 0, palette[2] = 0;
    palette[3] = 0, palette[4] = 0, palette[5] = 255;
    count = 4;
    colorQuantize(nullptr, 0, nullptr, 0, 10, 10, palette, 2, &count);
    EXPECT_EQ(count, 2);
    std::set<std::vector<int>> got;
    for (int i = 0; i < 2; i++) got.insert({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    EXPECT_TRUE(got.count({255, 0, 0}));
    EXPECT_TRUE(got.count({0, 0, 255}));

    // Fixed colours pull the palette of an image toward them.
    Rgb grey(10, 10);
    for (int i = 0; i < 100; i++) grey.set(i % 10, i / 10, 128, 128, 128);
    unsigned char pal2[768] = {0, 250, 0};
    count = 2;
    std::vector<unsigned char> index(100);
    colorQuantize(grey.px.data(), 30, index.data(), 10, 10, 10, pal2, 1, &count);
    EXPECT_EQ(count, 2);
    bool green = false;
    for (int i = 0; i < 2; i++) green |= pal2[3 * i + 1] > 200 && pal2[3 * i] < 10;
    EXPECT_TRUE(green);
}

TEST(ColorQuantize, IndexImageIsReducedInPlace) {
    // Four palette colours, two pairs of near twins; reduce to 2.
    unsigned char palette[768] = {};
    const unsigned char cols[4][3] = {{0, 0, 0}, {250, 250, 250}, {8, 8, 8}, {242, 242, 242}};
    for (int i = 0; i < 4; i++) memcpy(palette + 3 * i, cols[i], 3);
    const int w = 4, h = 3, stride = 6;
    std::vector<unsigned char> index((size_t)stride * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) index[(size_t)(y * stride + x)] = (unsigned char)((x + y) % 4);
    int count = 2;
    colorQuantize(nullptr, 0, index.data(), stride, w, h, palette, 0, &count);
    ASSERT_EQ(count, 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int old = (x + y) % 4;
            const int now = index[(size_t)(y * stride + x)];
            ASSERT_LT(now, 2);
            // Dark old colours go to one entry, light ones to the other.
            const int darkIndex = index[0];
            EXPECT_EQ(now == darkIndex, old == 0 || old == 2);
        }
    // Then old entries 0 .. count-1 are copied over the new entries they map to.
    const int darkIndex = index[0];
    EXPECT_EQ(palette[3 * darkIndex], 0);
    EXPECT_EQ(palette[3 * (1 - darkIndex)], 250);
}

TEST(TrueColorRemapToCmap, NearestColourWithAndWithoutNoise) {
    Rgb img = gradient(30, 20);
    unsigned char palette[12] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    std::vector<unsigned char> index(30 * 20);
    EXPECT_EQ(trueColorRemapToCmap(nullptr, 90, index.data(), 30, 30, 20, palette, 4, 0), 0);
    EXPECT_EQ(trueColorRemapToCmap(img.px.data(), 90, index.data(), 30, 30, 20, nullptr, 4, 0), 0);
    ASSERT_EQ(trueColorRemapToCmap(img.px.data(), 90, index.data(), 30, 30, 20, palette, 4, 0), 1);
    for (int i = 0; i < 600; i++) {
        const unsigned char *p = &img.px[(size_t)(3 * i)];
        // Exact for a pixel that is the first of its cell; the corners are.
        if (i == 0 || i == 599) {
            EXPECT_EQ(index[(size_t)i], nearestPaletteIndex(palette, 4, p[0], p[1], p[2]));
        }
        ASSERT_LT(index[(size_t)i], 4);
    }
    // Noise: seeded runs repeat; channels at 0 and 255 stay in range.
    Rgb edge(16, 16);
    for (int i = 0; i < 256; i++) edge.set(i % 16, i / 16, i % 2 ? 255 : 0, 0, 255);
    std::vector<unsigned char> a(256), b(256);
    srandom(11);
    trueColorRemapToCmap(edge.px.data(), 48, a.data(), 16, 16, 16, palette, 4, 100);
    srandom(11);
    trueColorRemapToCmap(edge.px.data(), 48, b.data(), 16, 16, 16, palette, 4, 250);  // clamped to 100
    EXPECT_EQ(a, b);
    for (unsigned char v : a) EXPECT_LT(v, 4);
    // Each channel keeps its own value under the noise: a green with small
    // offsets stays green, never the blue or the black beside it.
    const unsigned char bgk[9] = {0, 0, 255, 0, 255, 0, 0, 0, 0};
    Rgb green(16, 4);
    for (int i = 0; i < 64; i++) green.set(i % 16, i / 16, 0, 255, 0);
    std::vector<unsigned char> greens(64);
    srandom(3);
    ASSERT_EQ(trueColorRemapToCmap(green.px.data(), 48, greens.data(), 16, 16, 4, bgk, 3, 5), 1);
    EXPECT_EQ(greens, std::vector<unsigned char>(64, 1));

    // Every pixel, on an image with one colour per 6-bit cell (channels in
    // steps of 4): the nearest colour by plain distance, lowest index on a tie.
    Rgb cells(30, 20);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++) cells.set(x, y, x * 8, y * 12, (x + y) * 4);
    ASSERT_EQ(trueColorRemapToCmap(cells.px.data(), 90, index.data(), 30, 30, 20, palette, 4, 0), 1);
    for (int i = 0; i < 600; i++) {
        const unsigned char *p = &cells.px[(size_t)(3 * i)];
        int best = 0, bestDist = 1 << 30;
        for (int k = 0; k < 4; k++) {
            const int d = sqDist(p, palette + 3 * k);
            if (d < bestDist) best = k, bestDist = d;
        }
        ASSERT_EQ(index[(size_t)i], best) << "pixel " << i % 30 << "," << i / 30;
    }

    // The noise half: each channel gets its own offset, uniform in -100..100.
    // Grey 150 against black and white turns black when the three offsets sum
    // to -68 or less: 26.1% of the time (counted over the 201^3 cases; one
    // offset for all channels would give 38.8%, half the amplitude 9.6%).
    const unsigned char bw[6] = {0, 0, 0, 255, 255, 255};
    Rgb grey(64, 64);
    for (int i = 0; i < 64 * 64; i++) grey.set(i % 64, i / 64, 150, 150, 150);
    std::vector<unsigned char> noisy(64 * 64);
    srandom(5);
    ASSERT_EQ(trueColorRemapToCmap(grey.px.data(), 192, noisy.data(), 64, 64, 64, bw, 2, 100), 1);
    int black = 0;
    for (unsigned char v : noisy) black += v == 0;
    EXPECT_NEAR(black / 4096.0, 0.261, 0.04);
}

TEST(DitherFS, StrengthZeroIsPlainNearestMappingOfTheResampledImage) {
    Rgb img = gradient(20, 10);
    unsigned char palette[768];
    for (int i = 0; i < 256; i++) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (unsigned char)i;
    for (int i = 0; i < 27; i++) palette[3 * i] = (unsigned char)(i * 9), palette[3 * i + 1] = 0;  // some colour
    // 40 x 30: every source pixel is doubled across and tripled down.
    std::vector<unsigned char> dithered(40 * 30), remapped(40 * 30);
    Rgb big(40, 30);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) memcpy(big.at(x, y), img.at(x / 2, y / 3), 3);
    colorQuantizeDitherFS(img.px.data(), 60, dithered.data(), 40, 20, 10, 40, 30, palette, 256, 0, 0);
    trueColorRemapToCmap(big.px.data(), 120, remapped.data(), 40, 40, 30, palette, 256, 0);
    EXPECT_EQ(dithered, remapped);
}

TEST(DitherFS, FullStrengthKeepsTheMeanOfAGrey) {
    const int w = 64, h = 64;
    Rgb grey(w, h);
    for (int i = 0; i < w * h; i++) grey.set(i % w, i / w, 64, 64, 64);
    const unsigned char bw[6] = {0, 0, 0, 255, 255, 255};
    std::vector<unsigned char> index((size_t)w * h);
    colorQuantizeDitherFS(grey.px.data(), w * 3, index.data(), w, w, h, w, h, bw, 2, 16, 0);
    int white = 0;
    for (unsigned char v : index) white += v;
    EXPECT_NEAR(white / double(w * h), 64 / 255.0, 0.03);
    // A downscale onto the same palette runs and writes only palette indices.
    std::vector<unsigned char> small(10 * 7, 0xEE);
    srandom(4);
    colorQuantizeDitherFS(grey.px.data(), w * 3, small.data(), 10, w, h, 10, 7, bw, 2, 9, 50);
    for (unsigned char v : small) EXPECT_LT(v, 2);
}

TEST(DitherFS, ErrorWeightsSevenThreeFiveOneSixteenths) {
    // Greys onto black and white at full strength: 7/16 of the error to the
    // right, 3/16 below left, 5/16 below, 1/16 below right, each share
    // rounded down and each sum kept in 0..255; errors off the image are lost.
    // Worked out with an independent model of the rule; any other order of
    // the four weights, or strength 15 or 8, changes the result.
    const int w = 6, h = 3, greys[h] = {100, 60, 180};
    Rgb img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.set(x, y, greys[y], greys[y], greys[y]);
    const unsigned char bw[6] = {0, 0, 0, 255, 255, 255};
    std::vector<unsigned char> index((size_t)w * h);
    colorQuantizeDitherFS(img.px.data(), w * 3, index.data(), w, w, h, w, h, bw, 2, 16, 0);
    EXPECT_EQ(index, (std::vector<unsigned char>{0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1}));
    // By hand on 4 x 2 of grey 100: 100 -> 0 sends 43 right (143 -> white,
    // error -112), and so on.
    std::vector<unsigned char> small(8);
    colorQuantizeDitherFS(img.px.data(), w * 3, small.data(), 4, 4, 1, 4, 2, bw, 2, 16, 0);
    EXPECT_EQ(small, (std::vector<unsigned char>{0, 1, 0, 0, 0, 1, 0, 1}));
}

TEST(DitherFS, SixteenBitOutputReachesPastEntry255) {
    const int n = 300;
    std::vector<unsigned char> palette((size_t)n * 3);
    for (int i = 0; i < n; i++) palette[(size_t)(3 * i)] = palette[(size_t)(3 * i + 1)] = palette[(size_t)(3 * i + 2)] = 0;
    palette[3 * 299] = 250, palette[3 * 299 + 1] = 10, palette[3 * 299 + 2] = 10;
    palette[3 * 150 + 2] = 250;
    Rgb img(8, 4);
    for (int i = 0; i < 32; i++) img.set(i % 8, i / 8, i < 16 ? 250 : 0, 10, i < 16 ? 10 : 250);
    std::vector<uint16_t> index(10 * 4, 0xEEEE);  // stride 10 entries
    colorQuantizeDitherFS16(img.px.data(), 24, index.data(), 10, 8, 4, 8, 4, palette.data(), n, 0, 0);
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(index[(size_t)x], 299);
        EXPECT_EQ(index[(size_t)(30 + x)], 150);
    }
    EXPECT_EQ(index[8], 0xEEEE);
}

TEST(CheckPalette, CountsUpTo256DistinctColours) {
    Rgb img(16, 17);
    for (int i = 0; i < 16 * 17; i++) img.set(i % 16, i / 16, i % 256, (i % 256) / 3, 7);
    unsigned char palette[768];
    memset(palette, 0xAA, sizeof palette);
    // 256 colours (the 17th row repeats the first).
    EXPECT_EQ(checkTrueColorPalette(img.px.data(), 48, 16, 17, palette), 256);
    EXPECT_EQ(palette[3 * 5], 5);
    EXPECT_EQ(palette[3 * 255 + 1], 85);
    // 257: nothing written.
    img.set(15, 16, 1, 2, 3);
    memset(palette, 0xAA, sizeof palette);
    EXPECT_EQ(checkTrueColorPalette(img.px.data(), 48, 16, 17, palette), 0);
    EXPECT_EQ(palette[0], 0xAA);

    // RGBA: alpha 0 skipped, entry 0 is the first pixel whatever its alpha.
    const unsigned char rgba[] = {9, 9, 9, 0, 1, 2, 3, 255, 4, 5, 6, 255, 1, 2, 3, 255, 7, 7, 7, 0};
    EXPECT_EQ(checkRGBAPalette(rgba, 20, 5, 1, palette), 3);
    const unsigned char want[] = {9, 9, 9, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, memcmp(palette, want, 9));
    const unsigned char partial[] = {1, 2, 3, 255, 1, 2, 3, 128};
    EXPECT_EQ(checkRGBAPalette(partial, 8, 2, 1, palette), 0);
    const unsigned char nearlyOpaque[] = {1, 2, 3, 255, 4, 5, 6, 254};  // one below opaque is partial too
    EXPECT_EQ(checkRGBAPalette(nearlyOpaque, 8, 2, 1, palette), 0);
    const unsigned char nearlyClear[] = {1, 2, 3, 255, 4, 5, 6, 1};
    EXPECT_EQ(checkRGBAPalette(nearlyClear, 8, 2, 1, palette), 0);
}

TEST(NearestPaletteIndex, LowestIndexWinsATie) {
    const unsigned char palette[] = {10, 10, 10, 0, 0, 0, 20, 20, 20, 0, 0, 0};
    EXPECT_EQ(nearestPaletteIndex(palette, 4, 15, 15, 15), 0);
    EXPECT_EQ(nearestPaletteIndex(palette, 4, 1, 1, 1), 1);
    EXPECT_EQ(nearestPaletteIndex(palette, 0, 1, 1, 1), 0);
}

}  // namespace
