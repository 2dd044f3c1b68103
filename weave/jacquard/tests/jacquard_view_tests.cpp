// The jacquard image view's arithmetic and renderer, headless: zoom menu,
// repeats, fitted and zoomed canvases, the scroll value that keeps the
// pointer's pixel, pointer mapping and readout, and rendered pixels in the
// three pixel formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "jacquard/design_image.h"
#include "jacquard/jacquard_view.h"

namespace {

// Palette entries with distinct channels; the X pixel of an entry is made
// unlike its RGB so that a format mix-up shows.
constexpr uint8_t kPal[4][3] = {{200, 30, 10}, {10, 220, 40}, {20, 50, 240}, {250, 240, 5}};
uint32_t pixelOf(int i) { return 0x1000u + uint32_t(i) * 0x111u; }

struct ViewFixture : ::testing::Test {
    void SetUp() override {
        if (!DesignPalette) DesignPalette = newColorEntries(kDesignPaletteSize);
        for (int i = 0; i < 4; ++i) {
            DesignPalette[i].screenR = kPal[i][0];
            DesignPalette[i].screenG = kPal[i][1];
            DesignPalette[i].screenB = kPal[i][2];
            DesignPalette[i].pixel = pixelOf(i);
        }
        jacquardImageView = JacquardImageView{};
        jacquardViewSettings = JacquardViewSettings{};
        designRepeatSeam[0] = designRepeatSeam[1] = 0;
    }
    // An indexed design; rows top first.
    void indexed(const std::vector<std::string> &rows) {
        DesignImage &d = designImage;
        d.imageType = 1;
        d.width = int(rows[0].size());
        d.height = int(rows.size());
        d.bytesPerRow = d.width + 3;  // a stride wider than the row
        d.pixels.assign(size_t(d.bytesPerRow) * size_t(d.height), 0xee);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) d.pixels[size_t(y * d.bytesPerRow + x)] = uint8_t(rows[size_t(y)][size_t(x)] - '0');
        d.dpiX = d.dpiY = 100000;
    }
    void rgb(int w, int h) {
        DesignImage &d = designImage;
        d.imageType = 2;
        d.width = w;
        d.height = h;
        d.bytesPerRow = w * 3;
        d.pixels.assign(size_t(w * h * 3), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t *p = &d.pixels[size_t((y * w + x) * 3)];
                p[0] = uint8_t(40 * x + 7), p[1] = uint8_t(60 * y + 3), p[2] = uint8_t(200 - 10 * x - 20 * y);
            }
    }
    // Renders the canvas rectangle as 4-byte values.
    std::vector<uint32_t> render(int x, int y, int w, int h, float zoom, float rowScale = 1.0f, int bpp = 4) {
        std::vector<uint8_t> buffer(size_t(w * h * bpp) + 16, 0xab);
        const DesignImage &d = designImage;
        int64_t cw = 0, ch = 0;
        if (zoom >= 1)
            zoomedJacquardCanvas(int(zoom), d.width, d.height, jacquardImageView.repeatX, jacquardImageView.repeatY,
                                 rowScale, &cw, &ch);
        else
            zoomedJacquardCanvas(-int(1 / zoom + 0.5f), d.width, d.height, jacquardImageView.repeatX,
                                 jacquardImageView.repeatY, rowScale, &cw, &ch);
        renderJacquardImage(buffer.data(), w * bpp, bpp, x, y, w, h, ch, 100000, 100000, d.pixels.data(),
                            d.bytesPerRow, d.width, d.height, d.imageType, zoom, rowScale);
        // Nothing past the rectangle is written.
        for (size_t k = size_t(w * h * bpp); k < buffer.size(); ++k) EXPECT_EQ(buffer[k], 0xab);
        std::vector<uint32_t> out;
        for (int k = 0; k < w * h; ++k) {
            const uint8_t *p = &buffer[size_t(k * bpp)];
            uint32_t v = 0;
            if (bpp == 2) {
                uint16_t s;
                std::memcpy(&s, p, 2);
                v = s;
            } else if (bpp == 3) {
                v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            } else {
                std::memcpy(&v, p, 4);
            }
            out.push_back(v);
        }
        return out;
    }
};

TEST(JacquardZoomMenu, IndexRule) {
    struct Case {
        int index;
        bool zoomed;
        int zoom;
    } cases[] = {{0, false, -16}, {1, true, -16}, {15, true, -2}, {16, true, 1}, {17, true, 2}, {31, true, 16}};
    for (const Case &c : cases) {
        int zoom = 99;
        EXPECT_EQ(zoomOfMenuIndex(c.index, &zoom), c.zoomed) << c.index;
        EXPECT_EQ(zoom, c.zoom) << c.index;
        EXPECT_EQ(menuIndexOfZoom(!c.zoomed, c.zoom), c.index);
    }
    jacquardImageView = JacquardImageView{};
    struct Factor {
        int z;
        float f;
    } factors[] = {{16, 16.0f}, {1, 1.0f}, {0, 1.0f}, {-2, 0.5f}, {-16, 1.0f / 16}};
    for (const Factor &f : factors) EXPECT_FLOAT_EQ(getJacquardZoomFactor(f.z), f.f) << f.z;
    jacquardImageView.zoom = 3;
    EXPECT_FLOAT_EQ(getJacquardZoomFactor(100), 3.0f);
}

TEST(JacquardCanvas, RepeatsRowScaleAndCanvases) {
    struct Repeat {
        int w, h;
        float scale;
        int rx, ry;
    } repeats[] = {{300, 100, 1, 10, 30}, {100, 300, 1, 30, 10}, {10, 10, 1, 10, 10}, {100, 100, 1.5f, 15, 10},
                   {100, 100, 0.5f, 10, 20}};
    for (const Repeat &r : repeats) {
        int rx = 0, ry = 0;
        jacquardRepeats(1, r.w, r.h, r.scale, &rx, &ry);
        EXPECT_EQ(rx, r.rx) << r.w << "x" << r.h;
        EXPECT_EQ(ry, r.ry) << r.w << "x" << r.h;
        jacquardRepeats(0, r.w, r.h, r.scale, &rx, &ry);
        EXPECT_EQ(rx * ry, 1);
    }
    EXPECT_FLOAT_EQ(jacquardRowScale(1, 150000, 100000), 1.5f);
    EXPECT_FLOAT_EQ(jacquardRowScale(0, 150000, 100000), 1.0f);
    EXPECT_FLOAT_EQ(jacquardRowScale(1, 150000, 0), 1.0f);  // a density of 0: no stretch
    // Fitted canvases: frame 402 x 302 less 2 each side.
    struct Fit {
        int aw, ah, w, h, density, xd, yd;
        int64_t cw, ch;
    } fits[] = {{400, 300, 200, 100, 0, 0, 0, 400, 200},  {400, 300, 100, 200, 0, 0, 0, 150, 300},
                {400, 300, 200, 100, 1, 200, 100, 300, 300}, {400, 300, 200, 100, 1, 100, 200, 400, 100},
                {400, 300, 200, 100, 1, 0, 100, 400, 200}};
    for (const Fit &f : fits) {
        int64_t cw = 0, ch = 0;
        ASSERT_TRUE(fitJacquardCanvas(f.aw, f.ah, f.w, f.h, f.density, f.xd, f.yd, &cw, &ch));
        EXPECT_EQ(cw, f.cw) << f.w << "x" << f.h << " density " << f.density << " " << f.xd << "/" << f.yd;
        EXPECT_EQ(ch, f.ch) << f.w << "x" << f.h << " density " << f.density << " " << f.xd << "/" << f.yd;
    }
    int64_t cw = 0, ch = 0;
    EXPECT_FALSE(fitJacquardCanvas(400, 300, 0, 0, 0, 0, 0, &cw, &ch));  // a failed load: nothing
    // Zoomed canvases.
    struct Zoomed {
        int zoom, w, h, rx, ry;
        float scale;
        int64_t cw, ch;
    } zoomed[] = {{1, 30, 20, 1, 1, 1, 30, 20},  {3, 30, 20, 1, 1, 1, 90, 60},   {0, 30, 20, 1, 1, 1, 30, 20},
                  {-2, 31, 21, 1, 1, 1, 15, 10}, {-16, 5, 5, 1, 1, 1, 1, 1},     {2, 30, 20, 10, 15, 1.5f, 600, 900},
                  {16, 65533, 65533, 30, 30, 1, 31455840, 31455840}};
    for (const Zoomed &z : zoomed) {
        zoomedJacquardCanvas(z.zoom, z.w, z.h, z.rx, z.ry, z.scale, &cw, &ch);
        EXPECT_EQ(cw, z.cw) << z.zoom;
        EXPECT_EQ(ch, z.ch) << z.zoom;
    }
    // Past 2^31 (a tall design tiled in repeat view): computed in 64 bits
    // and clamped for the scroll bars, the full height kept for the rows.
    zoomedJacquardCanvas(16, 65533, 65533, 1, 3000, 1, &cw, &ch);
    EXPECT_EQ(ch, int64_t(65533) * 16 * 3000);
    setJacquardCanvas(cw, ch);
    EXPECT_EQ(jacquardImageView.canvasHeight, 0x7fffffff);
    EXPECT_EQ(jacquardImageView.fullCanvasHeight, ch);
}

TEST(JacquardCanvas, ScrollKeepsThePointersPixel) {
    struct Case {
        int old, pointer;
        float nf, of;
        int max, slider, want;
    } cases[] = {
        {0, 50, 2, 1, 400, 100, 50},     // 1 to 2: the pixel under x 50 was 50, now 100: scroll 50
        {100, 20, 3, 1, 900, 200, 340},  // (100 + 20) x 3 - 20
        {10, 10, 1, 2, 200, 100, 0},     // zooming out near the left edge: clamped at 0
        {400, 90, 2, 1, 800, 100, 700},  // past the right edge: clamped at max - slider
        {0, 0, 0.5f, 1, 100, 150, 0},    // slider larger than the canvas
    };
    for (const Case &c : cases)
        EXPECT_EQ(keepPointerScrollValue(c.old, c.pointer, c.nf, c.of, c.max, c.slider), c.want) << c.old << " " << c.pointer;
}

TEST_F(ViewFixture, PointerMappingAndWrap) {
    indexed({"0123", "1230", "2301"});
    struct Case {
        bool fit;
        int zoom, canvasW, sx, sy, wx, wy, dx, dy;
    } cases[] = {{false, 1, 4, 0, 0, 2, 1, 2, 1},     {false, 3, 12, 0, 0, 7, 5, 2, 1},
                 {false, 3, 12, 3, 6, 7, 5, 3, 3},    {false, -2, 2, 0, 0, 1, 1, 2, 2},
                 {true, 1, 8, 0, 0, 5, 3, 2, 1},      {false, 1, 4, 0, 0, 9, 7, 9, 7}};
    for (const Case &c : cases) {
        JacquardImageView &v = jacquardImageView;
        v.fitToWindow = c.fit;
        v.zoom = c.zoom;
        v.canvasWidth = c.canvasW;
        v.scrollX = c.sx;
        v.scrollY = c.sy;
        int dx = -1, dy = -1;
        imageToDesignCoords(c.wx, c.wy, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.zoom << " " << c.wx;
        EXPECT_EQ(dy, c.dy) << c.zoom << " " << c.wy;
    }
    struct Wrap {
        int x, y, wx, wy;
    } wraps[] = {{9, 7, 1, 1}, {-1, -4, 3, 2}, {4, 3, 0, 0}, {3, 2, 3, 2}};
    for (const Wrap &w : wraps) {
        int x = w.x, y = w.y;
        wrapDesignCoords(&x, &y);
        EXPECT_EQ(x, w.wx);
        EXPECT_EQ(y, w.wy);
    }
    // Density view: rows 1.5 times as tall.
    jacquardImageView = JacquardImageView{};
    jacquardImageView.zoom = 2;
    jacquardImageView.rowScale = 1.5f;
    int dx = 0, dy = 0;
    imageToDesignCoords(1, 5, &dx, &dy);
    EXPECT_EQ(dy, 1);
}

TEST_F(ViewFixture, PointerReadout) {
    std::vector<std::string> rows(100, "0123");
    rows[0] = "3210";
    indexed(rows);
    jacquardAssignment.colorSlot[2] = 7;
    jacquardViewSettings.firstPaletteColor = 1;
    bool warning = true;
    // The top row of a 100-row design is row 100.
    EXPECT_EQ(jacquardPointerText(1, 0, "Seam", &warning), "2, 100: 008 = R020 G050 B240");
    EXPECT_FALSE(warning);
    EXPECT_EQ(jacquardPointerText(0, 99, "Seam", &warning), "1, 1: 001 = R200 G030 B010");
    jacquardAssignment.colorSlot[2] = 2;
    // Outside: empty, or the seam warning when asked for and a seam is bad.
    EXPECT_EQ(jacquardPointerText(-1, -1, "Seam", &warning), "");
    jacquardViewSettings.warnBadRepeat = 1;
    designRepeatSeam[0] = 61;
    designRepeatSeam[1] = 60;
    EXPECT_EQ(jacquardPointerText(-1, -1, "Seam", &warning), "Seam X: 61%");
    EXPECT_TRUE(warning);
    designRepeatSeam[1] = 75;
    EXPECT_EQ(jacquardPointerText(-1, -1, "Seam", &warning), "Seam X: 61% Y: 75%");
    designRepeatSeam[0] = 60;
    EXPECT_EQ(jacquardPointerText(-1, -1, "Seam", &warning), "Seam Y: 75%");
    jacquardViewSettings.warnBadRepeat = 0;
    EXPECT_EQ(jacquardPointerText(-1, -1, "Seam", &warning), "");
    rgb(3, 2);
    EXPECT_EQ(jacquardPointerText(2, 0, nullptr, &warning), "3, 2: R087 G003 B180");
}

// Indexed design 3 x 2: top row 0 1 2, bottom row 3 0 1.
TEST_F(ViewFixture, RenderIndexedZoomsAndFormats) {
    indexed({"012", "301"});
    auto expect = [&](const std::vector<std::string> &want, const std::vector<uint32_t> &got, int bpp,
                      const char *what) {
        std::vector<uint32_t> w;
        for (const std::string &r : want)
            for (char c : r) {
                const int i = c - '0';
                w.push_back(bpp == 3 ? uint32_t(kPal[i][0]) << 16 | uint32_t(kPal[i][1]) << 8 | kPal[i][2]
                                     : (bpp == 2 ? pixelOf(i) & 0xffff : pixelOf(i)));
            }
        EXPECT_EQ(got, w) << what << " bpp " << bpp;
    };
    for (int bpp : {2, 3, 4}) {
        expect({"012", "301"}, render(0, 0, 3, 2, 1, 1, bpp), bpp, "zoom 1");
        expect({"001122", "001122", "330011", "330011"}, render(0, 0, 6, 4, 2, 1, bpp), bpp, "zoom 2");
        expect({"000111222", "000111222", "000111222", "333000111", "333000111", "333000111"},
               render(0, 0, 9, 6, 3, 1, bpp), bpp, "zoom 3");
        // A rectangle right of and below the canvas: the design repeats.
        expect({"22001", "22001"}, render(4, 4, 5, 2, 2, 1, bpp), bpp, "zoom 2 below the canvas");
    }
    // Reductions: every second (third) design pixel from the canvas bottom.
    indexed({"0123", "1230", "2301", "3012"});
    expect({"13", "31"}, render(0, 0, 2, 2, 0.5f), 4, "zoom -2");
    indexed({"012301", "123012", "230123", "301230", "012301", "123012"});
    expect({"21", "10"}, render(0, 0, 2, 2, 1.0f / 3), 4, "zoom -3");
    // Repeat view: the tiles carry on up and right, the bottom row at the
    // canvas bottom.
    indexed({"012", "301"});
    jacquardImageView.repeatX = 2;
    jacquardImageView.repeatY = 2;
    expect({"012012", "301301", "012012", "301301"}, render(0, 0, 6, 4, 1), 4, "repeat");
    // Density view: rows 1.5 times as tall at zoom 2 (3 canvas rows each).
    jacquardImageView.repeatX = jacquardImageView.repeatY = 1;
    expect({"001122", "001122", "001122", "330011", "330011", "330011"}, render(0, 0, 6, 6, 2, 1.5f), 4, "density");
}

TEST_F(ViewFixture, RenderRgbFormats) {
    rgb(3, 2);
    for (int bpp : {2, 3, 4}) {
        const std::vector<uint32_t> got = render(0, 0, 6, 4, 2, 1, bpp);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint8_t *p = &designImage.pixels[size_t(((y / 2) * 3 + x / 2) * 3)];
                const uint32_t want = bpp == 2 ? uint32_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3)
                                               : uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                EXPECT_EQ(got[size_t(y * 6 + x)], want) << x << "," << y << " bpp " << bpp;
            }
    }
}

// At zoom 4 every column boundary has a 1-pixel black line and every eighth
// a 2-pixel one; at zoom 2 there are none.
TEST_F(ViewFixture, GridLinesAndBands) {
    std::vector<std::string> rows(10, std::string(10, '1'));
    indexed(rows);
    jacquardViewSettings.gridView = 1;
    jacquardViewSettings.meshX = jacquardViewSettings.meshY = 8;
    for (uint32_t v : render(0, 0, 20, 20, 2)) EXPECT_EQ(v, pixelOf(1));
    const std::vector<uint32_t> whole = render(0, 0, 40, 40, 4);
    // The second row of design row from the top: all columns, black on each
    // fourth and after design column 7 (x 31 and 32).
    std::string columns, rowsSeen;
    for (int x = 0; x < 40; ++x) columns += whole[size_t(1 * 40 + x)] == 0 ? '#' : '.';
    for (int y = 0; y < 40; ++y) rowsSeen += whole[size_t(y * 40 + 1)] == 0 ? '#' : '.';
    EXPECT_EQ(columns, "...#...#...#...#...#...#...#...##..#...#");
    // Rows: design row k (from the top) is canvas rows 4k..4k+3; the thick
    // line follows source row 7 (top-down).
    EXPECT_EQ(rowsSeen, "...#...#...#...#...#...#...#...##..#...#");
    // The frame rendered in 3-column strips and 5-row bands equals the whole.
    std::vector<uint32_t> pieces(40 * 40, 1);
    for (int y = 0; y < 40; y += 5)
        for (int x = 0; x < 40; x += 3) {
            const int w = std::min(3, 40 - x);
            const std::vector<uint32_t> part = render(x, y, w, 5, 4);
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < w; ++i) pieces[size_t((y + j) * 40 + x + i)] = part[size_t(j * w + i)];
        }
    EXPECT_EQ(pieces, whole);
    // No pixels: nothing rendered.
    std::vector<uint8_t> buffer(16, 0x5a);
    renderJacquardImage(buffer.data(), 8, 4, 0, 0, 2, 2, 2, 0, 0, designImage.pixels.data(), 10, 0, 0, 1, 1, 1);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0x5a);
}

}  // namespace
