// The preview's strip renderer without X, pixel by pixel: zoom 3, zoom -2
// and a fit against ImageMagick's -sample on fixtures of flat blocks in
// every image type and output format; the repeat bit, alpha over the
// checkerboard, bilevel bits and palettes; and the arithmetic: fit, zoom
// steps, the zoom fallback, panning, the pointer's image position and the
// title.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "image_browser/image_preview.h"
#include "qtest.h"

namespace {

struct Rgba {
    int r, g, b, a;
};

// The packed pixel the renderer writes for a colour.
uint32_t packed(int bpp, int r, int g, int b) {
    if (bpp == 2) return uint32_t((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
    return uint32_t(r << 16 | g << 8 | b);
}

uint32_t pixelOut(const std::vector<unsigned char> &out, int bpp, int stride, int x, int y) {
    const unsigned char *p = &out[size_t(y) * size_t(stride) + size_t(x) * size_t(bpp)];
    if (bpp == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    if (bpp == 3) return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// What a source colour shows at window (x, y): over the checkerboard for
// alpha below 255.
uint32_t shown(int bpp, Rgba c, int x, int y) {
    if (c.a == 255) return packed(bpp, c.r, c.g, c.b);
    const int g = (((x >> 3) + (y >> 3)) & 1) ? 0x66 : 0x99;
    if (c.a == 0) return packed(bpp, g, g, g);
    return packed(bpp, (c.r * c.a + (255 - c.a) * g) >> 8, (c.g * c.a + (255 - c.a) * g) >> 8,
                  (c.b * c.a + (255 - c.a) * g) >> 8);
}

// A fixture of flat 4 x 4 blocks: its colours per pixel and its buffer in
// the renderer's layout for the type.
struct Fixture {
    int width = 0, height = 0, type = 2;
    std::vector<Rgba> colours;
    std::vector<unsigned char> buffer, palette;
    PreviewImage image() const {
        PreviewImage im;
        im.pixels = buffer.data();
        im.width = width;
        im.height = height;
        im.type = type;
        im.bytesPerRow = type == 0 ? (width + 7) / 8 : width * (type == 7 ? 4 : type == 2 ? 3 : 1);
        im.palette = palette.data();
        return im;
    }
};

Fixture blocks(int type, int width, int height) {
    Fixture f;
    f.width = width;
    f.height = height;
    f.type = type;
    f.palette.assign(768, 0);
    for (int k = 0; k < 256; ++k) {
        f.palette[size_t(k) * 3] = uint8_t(k * 37 + 11);
        f.palette[size_t(k) * 3 + 1] = uint8_t(k * 91 + 5);
        f.palette[size_t(k) * 3 + 2] = uint8_t(k * 13 + 200);
    }
    const int bytesPerRow = f.image().bytesPerRow;
    f.buffer.assign(size_t(bytesPerRow) * size_t(height), 0);
    const int alphas[4] = {255, 0, 128, 77};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int block = (x / 4) * 7 + (y / 4) * 3;
            unsigned char *row = &f.buffer[size_t(y) * size_t(bytesPerRow)];
            Rgba c{};
            switch (type) {
            case 0: {
                const bool black = block % 2;
                if (black) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                c = black ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
                break;
            }
            case 1: {
                const int k = block % 256;
                row[x] = uint8_t(k);
                c = {f.palette[size_t(k) * 3], f.palette[size_t(k) * 3 + 1], f.palette[size_t(k) * 3 + 2], 255};
                break;
            }
            default: {
                c = {(block * 53) & 255, (block * 101 + 30) & 255, (block * 29 + 60) & 255,
                     type == 7 ? alphas[block % 4] : 255};
                const int n = type == 7 ? 4 : 3;
                row[x * n] = uint8_t(c.r);
                row[x * n + 1] = uint8_t(c.g);
                row[x * n + 2] = uint8_t(c.b);
                if (n == 4) row[x * n + 3] = uint8_t(c.a);
            }
            }
            f.colours.push_back(c);
        }
    return f;
}

// The fixture as a PAM with alpha, sampled by ImageMagick to the geometry.
std::vector<Rgba> imageMagickSample(const Fixture &f, const std::string &geometry, int *w, int *h) {
    qtest::TempDir dir;
    std::string pam = "P7\nWIDTH " + std::to_string(f.width) + "\nHEIGHT " + std::to_string(f.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> data(pam.begin(), pam.end());
    for (const Rgba &c : f.colours)
        for (int v : {c.r, c.g, c.b, c.a}) data.push_back(uint8_t(v));
    qtest::writeFile(dir.file("in.pam"), data);
    std::vector<Rgba> out;
    if (qtest::run({"/usr/bin/convert", dir.file("in.pam"), "-sample", geometry, "PAM:" + dir.file("out.pam")}) != 0)
        return out;
    qtest::Raster r;
    if (!qtest::parsePnm(qtest::readFile(dir.file("out.pam")), r)) return out;
    *w = r.width;
    *h = r.height;
    for (int i = 0; i < r.width * r.height; ++i) {
        const uint16_t *s = &r.samples[size_t(i) * size_t(r.channels)];
        if (r.channels >= 3) out.push_back({s[0], s[1], s[2], r.channels == 4 ? s[3] : 255});
        else out.push_back({s[0], s[0], s[0], r.channels == 2 ? s[1] : 255});
    }
    return out;
}

struct SampleCase {
    const char *what;
    PreviewView view;
    const char *geometry;
};

TEST(PreviewStrip, MatchesImageMagickSampleInEveryTypeAndFormat) {
    if (!qtest::haveTool("convert") || access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
    PreviewView zoom1;
    zoom1.zoom = 1;
    PreviewView zoom3;
    zoom3.zoom = 3;
    PreviewView half;
    half.zoom = -2;
    PreviewView fitQuarter;  // a 24 x 16 image fitted into a 6 x 5 area: scale 0.25
    fitQuarter.fit = true;
    fitQuarter.zoom = 5;  // ignored in fit mode
    previewFitZoom(6, 5, 24, 16, &fitQuarter.fitScale);
    ASSERT_DOUBLE_EQ(fitQuarter.fitScale, 0.25);
    PreviewView fitTwice;  // into 48 x 40: scale 2
    fitTwice.fit = true;
    previewFitZoom(48, 40, 24, 16, &fitTwice.fitScale);
    ASSERT_DOUBLE_EQ(fitTwice.fitScale, 2.0);
    const SampleCase cases[] = {{"zoom 1", zoom1, "100%"},
                                {"zoom 3", zoom3, "300%"},
                                {"zoom -2", half, "50%"},
                                {"fit 1/4", fitQuarter, "25%"},
                                {"fit 2", fitTwice, "200%"}};
    for (int type : {0, 1, 2, 7}) {
        const Fixture f = blocks(type, 24, 16);
        for (const SampleCase &c : cases) {
            int w = 0, h = 0;
            const std::vector<Rgba> want = imageMagickSample(f, c.geometry, &w, &h);
            ASSERT_EQ(int(want.size()), w * h) << c.what;
            ASSERT_GT(w, 0);
            for (int bpp : {2, 3, 4}) {
                const int stride = w * bpp + 5;
                std::vector<unsigned char> out(size_t(stride) * size_t(h), 0xEE);
                PreviewView v = c.view;
                v.repeat = false;
                ASSERT_TRUE(renderPreviewStrip(f.image(), v, 0, 0, w, h, bpp, out.data(), stride));
                int bad = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (pixelOut(out, bpp, stride, x, y) != shown(bpp, want[size_t(y * w + x)], x, y)) ++bad;
                EXPECT_EQ(bad, 0) << "type " << type << " " << c.what << " bytes " << bpp;
                // Strips of any height and offset give the same pixels.
                std::vector<unsigned char> part(size_t(stride) * size_t(h), 0);
                const int top = h / 3;
                ASSERT_TRUE(renderPreviewStrip(f.image(), v, 0, 0, w, top, bpp, part.data(), stride));
                ASSERT_TRUE(renderPreviewStrip(f.image(), v, 0, top, w, h - top, bpp,
                                               part.data() + size_t(top) * size_t(stride), stride));
                for (int y = 0; y < h; ++y)
                    EXPECT_EQ(std::memcmp(&part[size_t(y) * size_t(stride)], &out[size_t(y) * size_t(stride)],
                                          size_t(w * bpp)),
                              0)
                        << "row " << y;
            }
        }
    }
}

TEST(PreviewStrip, RepeatBitTilesOrShowsMidGrey) {
    const Fixture f = blocks(2, 8, 4);  // two blocks across: colours A then B
    const uint32_t a = packed(4, f.colours[0].r, f.colours[0].g, f.colours[0].b);
    const uint32_t bcol = packed(4, f.colours[4].r, f.colours[4].g, f.colours[4].b);
    const uint32_t grey = packed(4, 128, 128, 128);
    struct Case {
        bool repeat;
        int panX, panY, x, y;
        uint32_t want;
    } cases[] = {
        {true, 6, 0, 0, 0, bcol},   // image column 6
        {true, 6, 0, 2, 0, a},      // column 8 wraps to 0: the left edge again
        {false, 6, 0, 2, 0, grey},  // beyond the right edge
        {false, 0, 0, 0, 4, grey},  // below the last row
        {true, 0, 0, 0, 4, a},      // row 4 wraps to 0
        {true, 0, 3, 0, 1, a},      // row 4 again, through the pan
        {false, 0, 3, 0, 1, grey},
    };
    for (const Case &c : cases) {
        PreviewView v;
        v.zoom = 1;
        v.repeat = c.repeat;
        v.panX = c.panX;
        v.panY = c.panY;
        std::vector<unsigned char> out(16 * 4 * 8);
        ASSERT_TRUE(renderPreviewStrip(f.image(), v, 0, 0, 16, 8, 4, out.data(), 64));
        EXPECT_EQ(pixelOut(out, 4, 64, c.x, c.y), c.want) << c.repeat << " pan " << c.panX << "," << c.panY << " at "
                                                          << c.x << "," << c.y;
    }
    // Mid-grey in every format.
    PreviewView v;
    v.zoom = 1;
    v.repeat = false;
    for (int bpp : {2, 3, 4}) {
        std::vector<unsigned char> out(size_t(20 * bpp) * 5);
        ASSERT_TRUE(renderPreviewStrip(f.image(), v, 0, 0, 20, 5, bpp, out.data(), 20 * bpp));
        EXPECT_EQ(pixelOut(out, bpp, 20 * bpp, 19, 0), packed(bpp, 128, 128, 128)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, 20 * bpp, 0, 4), packed(bpp, 128, 128, 128)) << bpp;
    }
}

TEST(PreviewStrip, AlphaOverCheckerboardBilevelBitsAndPalette) {
    // Alpha 0 shows the checkerboard: 0x99 where the square sum is even,
    // 0x66 where odd; alpha 128 of 255 over 0x99 gives 203 in every format.
    const unsigned char rgba[8] = {255, 255, 255, 0, 255, 255, 255, 128};
    PreviewImage im;
    im.pixels = rgba;
    im.width = 2;
    im.height = 1;
    im.type = 7;
    im.bytesPerRow = 8;
    PreviewView v;
    v.zoom = 1;
    v.repeat = true;
    for (int bpp : {2, 3, 4}) {
        const int w = 20, h = 10, stride = w * bpp;
        std::vector<unsigned char> out(size_t(stride) * h);
        // Columns alternate transparent and half: even x transparent.
        ASSERT_TRUE(renderPreviewStrip(im, v, 0, 0, w, h, bpp, out.data(), stride));
        EXPECT_EQ(pixelOut(out, bpp, stride, 0, 0), packed(bpp, 0x99, 0x99, 0x99)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, stride, 8, 0), packed(bpp, 0x66, 0x66, 0x66)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, stride, 8, 8), packed(bpp, 0x99, 0x99, 0x99)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, stride, 0, 9), packed(bpp, 0x66, 0x66, 0x66)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, stride, 1, 0), packed(bpp, 203, 203, 203)) << bpp;
        EXPECT_EQ(pixelOut(out, bpp, stride, 9, 0), packed(bpp, (255 * 128 + 127 * 0x66) >> 8,
                                                           (255 * 128 + 127 * 0x66) >> 8,
                                                           (255 * 128 + 127 * 0x66) >> 8))
            << bpp;
    }
    // Bilevel: bit 0x80 >> (column & 7) of byte column >> 3, set black.
    const unsigned char bits[2] = {0xA0, 0x01};
    im = PreviewImage{};
    im.pixels = bits;
    im.width = 16;
    im.height = 1;
    im.type = 0;
    im.bytesPerRow = 2;
    std::vector<unsigned char> out(16 * 3);
    ASSERT_TRUE(renderPreviewStrip(im, v, 0, 0, 16, 1, 3, out.data(), 48));
    std::string seen;
    for (int x = 0; x < 16; ++x) seen += pixelOut(out, 3, 48, x, 0) == 0 ? '#' : '.';
    EXPECT_EQ(seen, "#.#............#");
    // Indexed: each index through its palette entry.
    unsigned char palette[768] = {};
    palette[3 * 5] = 10, palette[3 * 5 + 1] = 20, palette[3 * 5 + 2] = 30;
    palette[3 * 200] = 250, palette[3 * 200 + 1] = 128, palette[3 * 200 + 2] = 4;
    const unsigned char index[2] = {5, 200};
    im.pixels = index;
    im.width = 2;
    im.type = 1;
    im.bytesPerRow = 2;
    im.palette = palette;
    for (int bpp : {2, 3, 4}) {
        std::vector<unsigned char> o(size_t(2 * bpp));
        ASSERT_TRUE(renderPreviewStrip(im, v, 0, 0, 2, 1, bpp, o.data(), 2 * bpp));
        EXPECT_EQ(pixelOut(o, bpp, 2 * bpp, 0, 0), packed(bpp, 10, 20, 30));
        EXPECT_EQ(pixelOut(o, bpp, 2 * bpp, 1, 0), packed(bpp, 250, 128, 4));
    }
    // Bad arguments draw nothing.
    EXPECT_FALSE(renderPreviewStrip(im, v, 0, 0, 2, 1, 5, out.data(), 48));
    EXPECT_FALSE(renderPreviewStrip(im, v, 0, 0, 20, 1, 3, out.data(), 48));
    im.palette = nullptr;
    EXPECT_FALSE(renderPreviewStrip(im, v, 0, 0, 2, 1, 3, out.data(), 48));
}

TEST(PreviewArithmetic, FitZoomStepsFallbackAndPan) {
    double scale = 0;
    EXPECT_EQ(previewFitZoom(1000, 800, 100, 50, &scale), 10);
    EXPECT_DOUBLE_EQ(scale, 10.0);
    EXPECT_EQ(previewFitZoom(1000, 800, 3000, 2000, &scale), 1);  // never below 1
    EXPECT_DOUBLE_EQ(scale, 1.0 / 3);
    // The steps skip 0 and -1.
    EXPECT_EQ(previewZoomStep(1, false), -2);
    EXPECT_EQ(previewZoomStep(-2, true), 1);
    EXPECT_EQ(previewZoomStep(3, false), 2);
    EXPECT_EQ(previewZoomStep(-3, true), -2);
    // 10 x 10 at -16 falls back to 1; -10 still shows a pixel.
    EXPECT_EQ(previewUsableZoom(-16, 10, 10), 1);
    EXPECT_EQ(previewUsableZoom(-10, 10, 10), -10);
    EXPECT_EQ(previewUsableZoom(-4, 100, 3), 1);
    // Panning: 100 / |z| image pixels a step, never below 0.
    PreviewView v;
    v.zoom = 4;
    previewPan(v, 1, 2);
    EXPECT_EQ(v.panX, 25);
    EXPECT_EQ(v.panY, 50);
    previewPan(v, -2, -1);
    EXPECT_EQ(v.panX, 0);
    EXPECT_EQ(v.panY, 25);
    v.zoom = -2;
    previewPan(v, 0, -1);
    EXPECT_EQ(v.panY, 0);
    // Zoom in from fit keeps the image point under the pointer.
    PreviewView f;
    f.fit = true;
    f.fitScale = 0.5;
    f.zoom = 1;
    previewZoom(f, true, false, 100, 60, 1000, 1000);
    EXPECT_FALSE(f.fit);
    EXPECT_EQ(f.zoom, 1);
    EXPECT_EQ(previewPointerToImage(f, 100, 60, 1000, 1000).x, 200);
    EXPECT_EQ(previewPointerToImage(f, 100, 60, 1000, 1000).y, 120);
    // Control + wheel: the point stays through a zoom out and in.
    PreviewView k;
    k.zoom = 2;
    k.panX = 500;
    k.panY = 400;
    const PreviewPoint before = previewPointerToImage(k, 300, 200, 5000, 5000);
    previewZoom(k, false, true, 300, 200, 5000, 5000);
    EXPECT_EQ(k.zoom, 1);
    EXPECT_EQ(previewPointerToImage(k, 300, 200, 5000, 5000).x, before.x);
    EXPECT_EQ(previewPointerToImage(k, 300, 200, 5000, 5000).y, before.y);
    previewZoom(k, false, true, 300, 200, 5000, 5000);
    EXPECT_EQ(k.zoom, -2);
    // Near the corner the pan would go below 0: it stays at 0.
    PreviewView c;
    c.zoom = 1;
    previewZoom(c, true, true, 10, 10, 100, 100);
    EXPECT_EQ(c.zoom, 2);
    EXPECT_EQ(c.panX, 5);
    previewZoom(c, false, true, 10, 10, 100, 100);
    previewZoom(c, false, true, 10, 10, 100, 100);
    EXPECT_EQ(c.zoom, -2);
    EXPECT_EQ(c.panX, 0);
}

TEST(PreviewArithmetic, PointerEdgesAndTitle) {
    PreviewView v;
    v.zoom = 2;
    // The top left pixel and beyond the edges (modulo the size).
    EXPECT_EQ(previewPointerToImage(v, 0, 0, 10, 8).x, 0);
    EXPECT_EQ(previewPointerToImage(v, 19, 15, 10, 8).x, 9);
    EXPECT_EQ(previewPointerToImage(v, 19, 15, 10, 8).y, 7);
    EXPECT_EQ(previewPointerToImage(v, 20, 16, 10, 8).x, 0);
    EXPECT_EQ(previewPointerToImage(v, 22, 18, 10, 8).y, 1);
    v.zoom = -3;
    v.panX = 4;
    EXPECT_EQ(previewPointerToImage(v, 2, 0, 100, 8).x, 10);
    // The shown pair: (x + 1, height - y - 1); the bottom row shows none.
    PreviewView z;
    z.zoom = 1;
    EXPECT_EQ(previewTitleText("a.png", 10, 8, "PNG", z, {3, 2}, 8), "a.png 10x8 PNG 100% (4,5)");
    EXPECT_EQ(previewTitleText("a.png", 10, 8, "PNG", z, {3, 7}, 8), "a.png 10x8 PNG 100%");
    z.zoom = -4;
    EXPECT_EQ(previewTitleText("b", 1, 1, "GIF", z, {0, 0}, 1), "b 1x1 GIF 25%");
    z.fit = true;
    z.fitScale = 0.375;
    EXPECT_EQ(previewZoomPercent(z), 37);
}

}  // namespace
