// The engine's view, headless: extents and fitted sizes, renderImage's
// pixels for every zoom kind, pixel size and byte order, frames rendered in
// pieces, transparency and the model view, and multiplication; zooms and
// multiplication compared with ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

// A test picture: RGB, 3 bytes per pixel.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
};

// The sum is cut to 8 bits. The x * y term keeps one row from being a shifted copy of another, and
// the seed gives different pictures of the same size. With seed 1 pixel (0, 0) is (17, 70, 123).
Picture pattern(int w, int h, int seed = 1)
{
    Picture p{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                p.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<unsigned char>((x * 37 + y * 91 + c * 53 + seed * 17 + x * y * 5) & 255);
    return p;
}

// Renders a whole w x h output frame at 4 bytes LSB first and decodes it.
Picture render(const Picture &src, double zoom, int outW, int outH, int bpp = 4, int msb = 0)
{
    // The frame is prefilled with 0xAB, so bytes the renderer does not write are likely to show up
    // as wrong pixels.
    std::vector<unsigned char> buf(static_cast<size_t>(outW) * outH * bpp, 0xAB);
    // The byte order is a global setting that stays in force after this returns; tests that change
    // it set it back to 0.
    setRenderByteOrder(msb);
    EXPECT_EQ(renderImage(buf.data(), outW * bpp, bpp, 0, 0, outW, outH, outH, 1000, 1000, src.rgb.data(), src.w * 3,
                          src.w, src.h, 2, zoom, 0, 0),
              0);
    Picture out{outW, outH, std::vector<unsigned char>(static_cast<size_t>(outW) * outH * 3)};
    for (int i = 0; i < outW * outH; i++) {
        const unsigned char *p = buf.data() + static_cast<size_t>(i) * bpp;
        unsigned char *o = out.rgb.data() + static_cast<size_t>(i) * 3;
        if (bpp == 4) {
            uint32_t v = msb ? (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) : (p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]);
            // The unused top byte must have been written as 0; a leftover prefill would read 0xAB
            // here.
            EXPECT_EQ(v >> 24, 0u);
            o[0] = (v >> 16) & 255, o[1] = (v >> 8) & 255, o[2] = v & 255;
        } else if (bpp == 3) {
            // Three-byte pixels are red, green, blue with the most significant byte first and
            // blue, green, red otherwise.
            o[0] = msb ? p[0] : p[2], o[1] = p[1], o[2] = msb ? p[2] : p[0];
        } else {
            unsigned v = msb ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
            // Moves the 5, 6 and 5 bits back to the top of a byte and leaves the low bits 0, so a
            // red of 0x12 comes back as 0x10. Comparisons have to mask the other picture the same
            // way.
            o[0] = static_cast<unsigned char>((v >> 11) << 3), o[1] = static_cast<unsigned char>(((v >> 5) & 63) << 2),
            o[2] = static_cast<unsigned char>((v & 31) << 3);
        }
    }
    return out;
}

int maxDifference(const Picture &a, const Picture &b)
{
    // Two bytes differ by at most 255, so 9999 for unequal sizes fails whatever tolerance the
    // caller allows.
    if (a.w != b.w || a.h != b.h) return 9999;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
    return worst;
}

// What each rule expects of one output pixel.
void expectedRepeat(const Picture &s, int z, int x, int y, unsigned char *o)
{
    // Whole-number division makes a block of z x z output pixels show one source pixel: at z = 3,
    // columns 0 to 2 show column 0.
    for (int c = 0; c < 3; c++) o[c] = s.at(x / z, y / z)[c];
}

// The ranges leave out x1 and y1 and must hold at least one pixel, as n is the divisor. Half the
// count is added to round halves up: a sum of 5 over 2 pixels gives 6 / 2 = 3.
void expectedMean(const Picture &s, int x0, int x1, int y0, int y1, unsigned char *o)
{
    for (int c = 0; c < 3; c++) {
        int sum = 0, n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) sum += s.at(x, y)[c], n++;
        o[c] = static_cast<unsigned char>((sum + n / 2) / n);
    }
}

// The size of the returned picture is the file's own, which lets callers render at the size
// ImageMagick chose.
Picture readPnm(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(data, r)) << path;
    Picture p{r.width, r.height, std::vector<unsigned char>(static_cast<size_t>(r.width) * r.height * 3)};
    for (int i = 0; i < r.width * r.height; i++)
        for (int c = 0; c < 3; c++) p.rgb[i * 3 + c] = static_cast<unsigned char>(r.samples[static_cast<size_t>(i) * r.channels + c]);
    return p;
}

void writePpm(const std::string &path, const Picture &p)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fprintf(f, "P6\n%d %d\n255\n", p.w, p.h);
    fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    fclose(f);
}

// The filter, view mode, model view and transparency are globals of the engine. This fixture sets
// them before each of its tests and starts without a model.
class View : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        adlibInitLoader();
        texturesInitNoGUI();
        initRegionDataNoGUI();
        initShowImageData();
    }
    void SetUp() override
    {
        clearModel();
        setFilterImage(false);
        setViewMode(0);
        setModelView(true);
        setTransparencyMode(0);
    }
    // The plain TEST cases in this program share the same globals, so the filter and the model are
    // cleared after a test and not only before the next one.
    void TearDown() override
    {
        setFilterImage(false);
        clearModel();
    }
    qtest::TempDir dir;
};

}  // namespace

TEST(ViewExtents, ZoomedAndFittedSizes)
{
    // A positive code repeats pixels and a negative one reduces by blocks. Without the filter a
    // partial block still gives a pixel, so 7 at -2 is 4; with it only full blocks count, so 7 at
    // -2 is 3, but the result does not drop below 1, as 3 at -4 shows.
    struct {
        int size, code;
        bool filter;
        int want;
    } cases[] = {
        {7, 1, false, 7},  {7, 3, false, 21}, {7, -2, false, 4}, {7, -2, true, 3}, {8, -4, true, 2},
        {3, -4, false, 1}, {3, -4, true, 1},  {10, -10, false, 1}, {21, -10, false, 3}, {21, -10, true, 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(renderedExtent(c.size, c.code, c.filter), c.want) << c.size << " " << c.code << " " << c.filter;

    struct {
        int iw, ih, ww, wh, fw, fh;
    } fits[] = {
        {400, 300, 202, 302, 200, 150},  // the window less 2 each way, width decides
        {300, 400, 402, 202, 150, 200},  // height decides
        {1000, 10, 102, 102, 100, 1},    // a thin image keeps at least one row
        {400, 300, 2, 2, 2, 1},          // 2 pixels: not reduced, at least 1 x 1
        {400, 300, 1, 1, 1, 1},
        {400, 300, 0, 0, 1, 1},
    };
    for (auto &f : fits) {
        int w, h;
        fittedSize(f.iw, f.ih, f.ww, f.wh, &w, &h);
        EXPECT_EQ(w, f.fw) << f.ww;
        EXPECT_EQ(h, f.fh) << f.wh;
    }
}

TEST(RenderImage, EveryZoomKindWithTheFilterOffAndOn)
{
    Picture s = pattern(7, 5);
    for (bool filter : {false, true}) {
        setFilterImage(filter);
        // Repetition: the filter changes nothing.
        for (int z : {1, 2, 3, 10}) {
            Picture out = render(s, z, 7 * z, 5 * z);
            // Wrong channels are counted and checked once per picture, so a failure reports one
            // number and not a line for each byte.
            int wrong = 0;
            for (int y = 0; y < out.h; y++)
                for (int x = 0; x < out.w; x++) {
                    unsigned char e[3];
                    expectedRepeat(s, z, x, y, e);
                    for (int c = 0; c < 3; c++) wrong += out.at(x, y)[c] != e[c];
                }
            EXPECT_EQ(wrong, 0) << "code " << z << " filter " << filter;
        }
        // Blocks: the first pixel, or the mean of the block (the last
        // partial block, when it is the only one, of what it has).
        for (int z : {2, 3, 4, 10}) {
            // For the 7 x 5 picture at -2 this is 4 x 3 without the filter and 3 x 2 with it: the
            // filter drops the partial blocks at the right and bottom.
            int ow = renderedExtent(7, -z, filter), oh = renderedExtent(5, -z, filter);
            Picture out = render(s, 1.0 / z, ow, oh);
            int wrong = 0;
            for (int y = 0; y < oh; y++)
                for (int x = 0; x < ow; x++) {
                    unsigned char e[3];
                    // The limits matter at -10, where the only block is larger than the picture:
                    // the mean is then taken over the 35 pixels there are.
                    if (filter) expectedMean(s, x * z, std::min(7, x * z + z), y * z, std::min(5, y * z + z), e);
                    else for (int c = 0; c < 3; c++) e[c] = s.at(x * z, y * z)[c];
                    for (int c = 0; c < 3; c++) wrong += out.at(x, y)[c] != e[c];
                }
            EXPECT_EQ(wrong, 0) << "code " << -z << " filter " << filter;
        }
        // Fit: floor(x / f), or the mean of the source pixels whose centres
        // fall inside the output pixel.
        double f = 0.6;
        Picture out = render(s, f, 4, 3);
        int wrong = 0;
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++) {
                unsigned char e[3];
                if (filter) {
                    // The first source pixel whose centre is at or past the output pixel's left or
                    // top edge. At 0.6 the bounds for 0 to 4 are 0, 2, 3, 5 and 7, so the output
                    // columns average source columns 0-1, 2, 3-4 and 5-6.
                    auto lo = [&](int o) { return static_cast<int>(std::ceil(o / f - 0.5)); };
                    expectedMean(s, lo(x), std::min(7, lo(x + 1)), lo(y), std::min(5, lo(y + 1)), e);
                } else {
                    // Without the filter the position is cut to a whole pixel: output columns 0 to
                    // 3 take source columns 0, 1, 3 and 5.
                    for (int c = 0; c < 3; c++) e[c] = s.at(static_cast<int>(x / f), static_cast<int>(y / f))[c];
                }
                for (int c = 0; c < 3; c++) wrong += out.at(x, y)[c] != e[c];
            }
        EXPECT_EQ(wrong, 0) << "fit, filter " << filter;
    }
    setFilterImage(false);
}

TEST(RenderImage, PixelSizesAndByteOrders)
{
    Picture s = pattern(6, 4);
    // The four-byte, least significant byte first frame serves as the reference for the other
    // sizes and orders; its own pixels are checked against the repetition rule in the test above.
    Picture want = render(s, 2, 12, 8, 4, 0);
    for (int bpp : {2, 3, 4})
        for (int msb : {0, 1}) {
            Picture got = render(s, 2, 12, 8, bpp, msb);
            // 5-6-5 keeps the top bits of each channel.
            Picture cut = want;
            if (bpp == 2)
                for (size_t i = 0; i < cut.rgb.size(); i++) cut.rgb[i] &= (i % 3 == 1) ? 0xFC : 0xF8;
            EXPECT_EQ(maxDifference(got, cut), 0) << bpp << " bytes, msb " << msb;
        }
    // A known pixel, byte by byte: 0x00RRGGBB in the image's order.
    Picture one{1, 1, {0x12, 0x34, 0x56}};
    unsigned char b[4];
    setRenderByteOrder(0);
    renderImage(b, 4, 4, 0, 0, 1, 1, 1, 0, 0, one.rgb.data(), 3, 1, 1, 2, 1.0, 0, 0);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0x56, 0x34, 0x12, 0}));
    setRenderByteOrder(1);
    renderImage(b, 4, 4, 0, 0, 1, 1, 1, 0, 0, one.rgb.data(), 3, 1, 1, 2, 1.0, 0, 0);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{0, 0x12, 0x34, 0x56}));
    renderImage(b, 2, 2, 0, 0, 1, 1, 1, 0, 0, one.rgb.data(), 3, 1, 1, 2, 1.0, 0, 0);
    // Red 2, green 13 and blue 10 make 4096 + 416 + 10 = 4522, or 0x11AA, so with the most
    // significant byte first the two bytes are 0x11 and 0xAA.
    unsigned v565 = (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3;
    EXPECT_EQ(b[0] << 8 | b[1], static_cast<int>(v565));
    setRenderByteOrder(0);
}

// Rows are read a pixel word at a time where a byte follows the pixel: a
// picture whose last byte is the last one before an inaccessible page is
// rendered whole at every zoom kind, pixel size and byte order, with the
// same pixels as from an ordinary buffer; the row is wider than the
// renderer's chunks of 128 and 256 pixels.
TEST(RenderImage, ReadsNoBytePastThePicture)
{
    Picture s = pattern(301, 3, 5);
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the picture's 301 * 3 * 3 = 2709 bytes up to whole pages; with pages of 4096 bytes
    // that is 4096.
    size_t room = (s.rgb.size() + page - 1) / page * page;
    void *map = mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    // Touching this extra page raises a signal that ends the program, so a read past the picture
    // cannot go unnoticed.
    ASSERT_EQ(mprotect(static_cast<unsigned char *>(map) + room, page, PROT_NONE), 0);
    // The picture is pushed against the end of the readable part, so its last byte is directly
    // before the closed page. With pages of 4096 bytes it starts at offset 1387.
    unsigned char *edge = static_cast<unsigned char *>(map) + room - s.rgb.size();
    std::copy(s.rgb.begin(), s.rgb.end(), edge);
    struct Case {
        double zoom;
        bool filter;
        int w, h;
    };
    // The sizes follow the rules tested above: 0.5 without the filter gives 151 x 2 with partial
    // blocks, 1/3 with it 100 x 1 of full blocks only, and 0.7 fits 210 x 2.
    const Case cases[] = {{1, false, 301, 3}, {2, false, 602, 6}, {0.5, false, 151, 2}, {1.0 / 3, true, 100, 1},
                          {0.7, false, 210, 2}, {0.7, true, 210, 2}};
    for (const Case &c : cases) {
        setFilterImage(c.filter);
        for (int bpp : {2, 3, 4})
            for (int msb : {0, 1}) {
                size_t bytes = static_cast<size_t>(c.w) * c.h * bpp;
                // The two buffers start with different bytes, so a byte that neither render writes
                // makes them unequal.
                std::vector<unsigned char> atEdge(bytes, 0xAB), ordinary(bytes, 0xCD);
                setRenderByteOrder(msb);
                ASSERT_EQ(renderImage(atEdge.data(), c.w * bpp, bpp, 0, 0, c.w, c.h, c.h, 0, 0, edge, s.w * 3, s.w,
                                      s.h, 2, c.zoom, 0, 0),
                          0);
                renderImage(ordinary.data(), c.w * bpp, bpp, 0, 0, c.w, c.h, c.h, 0, 0, s.rgb.data(), s.w * 3, s.w, s.h,
                            2, c.zoom, 0, 0);
                EXPECT_EQ(atEdge, ordinary) << c.zoom << " " << c.filter << " " << bpp << " " << msb;
            }
    }
    setFilterImage(false);
    // Repeated 5-6-5 pixels from any first column equal the same columns of
    // the whole row.
    for (int z : {2, 3, 10})
        for (int msb : {0, 1}) {
            setRenderByteOrder(msb);
            int w = 301 * z;
            std::vector<unsigned char> whole(2 * static_cast<size_t>(w));
            renderImage(whole.data(), 2 * w, 2, 0, 0, w, 1, 3 * z, 0, 0, edge, s.w * 3, s.w, s.h, 2, z, 0, 0);
            // Columns 1 and z + 1 start inside a run of repeated pixels, and 257 * z - 1 is the
            // last copy of source pixel 256, just past a chunk's length. The last start leaves 5
            // columns.
            for (int x0 : {1, z + 1, 257 * z - 1, w - 5}) {
                std::vector<unsigned char> part(2 * static_cast<size_t>(w - x0));
                renderImage(part.data(), 2 * (w - x0), 2, x0, 0, w - x0, 1, 3 * z, 0, 0, edge, s.w * 3, s.w, s.h, 2, z,
                            0, 0);
                // Two bytes per pixel, so column x0 of the whole row begins at byte 2 * x0.
                EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 2 * x0)) << z << " " << x0 << " " << msb;
            }
        }
    setRenderByteOrder(0);
    // Across the chunk boundary, 5-6-5 pixels keep the top bits of the
    // picture's channels.
    Picture got = render(s, 1, 301, 3, 2, 0);
    Picture cut = s;
    for (size_t i = 0; i < cut.rgb.size(); i++) cut.rgb[i] &= (i % 3 == 1) ? 0xFC : 0xF8;
    EXPECT_EQ(maxDifference(got, cut), 0);
    munmap(map, room + page);
}

TEST(RenderImage, AFrameInPiecesEqualsTheFrameInOneCall)
{
    Picture s = pattern(23, 17, 3);
    for (double zoom : {3.0, 1.0 / 3.0, 0.45})
        for (bool filter : {false, true}) {
            setFilterImage(filter);
            // 69 x 51 is the 23 x 17 picture three times as large. The reduced frame of 10 x 7 is
            // exact at 0.45, but at 1/3 it reaches beyond the 8 x 6 pixels the picture gives, so
            // that margin is compared as well.
            int ow = zoom >= 1 ? 69 : 10, oh = zoom >= 1 ? 51 : 7;
            // One buffer starts at 0 and the other at 1, so pixels that are left unwritten by both
            // ways of drawing count as a difference.
            std::vector<uint32_t> whole(static_cast<size_t>(ow) * oh), pieces(whole.size(), 1);
            auto call = [&](uint32_t *buf, int x, int y, int w, int rows) {
                // The buffer pointer is moved to the piece's first pixel while the row length
                // stays that of the whole frame. The position and the full height are passed along
                // too, so that a piece is drawn as part of the same frame.
                return renderImage(reinterpret_cast<unsigned char *>(buf + static_cast<size_t>(y) * ow + x), ow * 4, 4,
                                   x, y, w, rows, oh, 0, 0, s.rgb.data(), s.w * 3, s.w, s.h, 2, zoom, 0, 0);
            };
            call(whole.data(), 0, 0, ow, oh);
            // Strips of 4 rows, each split in an upper and a lower half, and
            // the columns in two parts.
            for (int y = 0; y < oh; y += 4) {
                // The upper half takes the odd row: the last strip of both frame heights, 51 and
                // 7, has 3 rows and splits into 2 and 1. The test of h / 2 below avoids a call
                // with no rows.
                int h = std::min(4, oh - y), top = h - h / 2;
                for (int x : {0, ow / 3}) {
                    // The second part takes what the division leaves over: 69 columns split into
                    // 23 and 46, and 10 into 3 and 7.
                    int w = x ? ow - ow / 3 : ow / 3;
                    call(pieces.data(), x, y, w, top);
                    if (h / 2) call(pieces.data(), x, y + top, w, h / 2);
                }
            }
            EXPECT_EQ(whole, pieces) << zoom << " " << filter;
        }
    setFilterImage(false);
    // Rows at or beyond the rendered height stay as they were.
    std::vector<uint32_t> buf(4 * 4, 7u);
    // Four rows are asked for but the rendered height is 2, so entries 8 to 15, the last two rows,
    // must keep their 7.
    renderImage(reinterpret_cast<unsigned char *>(buf.data()), 16, 4, 0, 0, 4, 4, 2, 0, 0, s.rgb.data(), s.w * 3, s.w,
                s.h, 2, 1.0, 0, 0);
    EXPECT_EQ(buf[8], 7u);
    EXPECT_EQ(buf[15], 7u);
    EXPECT_NE(buf[0], 7u);
    // A null buffer and a pixel size of 5 bytes are both refused with -1.
    EXPECT_EQ(renderImage(nullptr, 16, 4, 0, 0, 4, 4, 4, 0, 0, s.rgb.data(), 69, 23, 17, 2, 1.0, 0, 0), -1);
    EXPECT_EQ(renderImage(reinterpret_cast<unsigned char *>(buf.data()), 16, 5, 0, 0, 4, 4, 4, 0, 0, s.rgb.data(), 69,
                          23, 17, 2, 1.0, 0, 0),
              -1);
}

TEST_F(View, ZoomsAgreeWithImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    Picture s = pattern(24, 16, 5);
    std::string in = dir.file("in.ppm");
    writePpm(in, s);
    // Sampling copies pixels and has to match exactly. The 25% scale averages blocks of 4 x 4,
    // where a difference of 1 from rounding is allowed.
    struct {
        const char *what;
        std::vector<std::string> options;
        double zoom;
        bool filter;
        int tolerance;
    } cases[] = {
        {"sample 200%", {"-sample", "200%"}, 2, false, 0},
        {"sample 300%", {"-sample", "300%"}, 3, false, 0},
        {"sample 50%", {"-sample", "50%"}, 0.5, false, 0},
        {"scale 25%", {"-scale", "25%"}, 0.25, true, 1},
    };
    for (auto &c : cases) {
        std::string out = dir.file("out.ppm");
        std::vector<std::string> argv{"convert", in};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(out);
        ASSERT_EQ(qtest::run(argv), 0) << c.what;
        Picture im = readPnm(out);
        setFilterImage(c.filter);
        // The output size is taken from ImageMagick's result, so the two pictures can be compared
        // pixel by pixel.
        Picture ours = render(s, c.zoom, im.w, im.h);
        EXPECT_LE(maxDifference(ours, im), c.tolerance) << c.what;
    }
    setFilterImage(false);
}

TEST_F(View, TransparencyAndTheModelView)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    // Two pixels: red at alpha 255 and green at alpha 64.
    std::string path = dir.file("alpha.png");
    // 0.25098 of 255 is 64 after rounding, the alpha used in the expected values below.
    ASSERT_EQ(qtest::run({"convert", "-size", "1x1", "xc:rgba(255,0,0,1.0)", "-size", "1x1", "xc:rgba(0,200,0,0.25098)",
                          "+append", "PNG32:" + path}),
              0);
    ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
    ASSERT_EQ(getImageType(), 7);
    // The expected green is alpha * colour + (255 - alpha) * background + 127, over 255, with 255
    // - 64 = 191. Mode 0 ignores alpha, and modes 1 to 4 blend with black, 128 grey, white and the
    // colour set. On grey this gives red 24575 / 255 = 96 and green 37375 / 255 = 146.
    struct {
        int mode;
        int rgb[3];
        unsigned char green[3];
    } cases[] = {
        {0, {0, 0, 0}, {0, 200, 0}},
        {1, {0, 0, 0}, {0, (64 * 200 + 127) / 255, 0}},
        {2, {0, 0, 0}, {(191 * 128 + 127) / 255, (64 * 200 + 191 * 128 + 127) / 255, (191 * 128 + 127) / 255}},
        {3, {0, 0, 0}, {(191 * 255 + 127) / 255, (64 * 200 + 191 * 255 + 127) / 255, (191 * 255 + 127) / 255}},
        {4, {10, 20, 30}, {(191 * 10 + 127) / 255, (64 * 200 + 191 * 20 + 127) / 255, (191 * 30 + 127) / 255}},
    };
    for (auto &c : cases) {
        setTransparencyMode(c.mode);
        // The colour is set in each round, but only mode 4 is expected to use it: the others pass
        // 0, 0, 0 and still blend with their own background.
        setTransparencyRGB(c.rgb[0], c.rgb[1], c.rgb[2]);
        fillRefreshData(0, 1000, 1000);
        const unsigned char *v = getViewImageData();
        ASSERT_TRUE(v);
        // An opaque pixel must look the same whatever the background is.
        EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{255, 0, 0})) << c.mode;
        EXPECT_EQ(std::vector<int>(v + 3, v + 6), (std::vector<int>(c.green, c.green + 3))) << c.mode;
    }
    setTransparencyMode(0);
    // The model view off shows white outside the rendered regions in the
    // drape modes only.
    setModelView(false);
    fillRefreshData(1, 1000, 1000);
    EXPECT_EQ(getViewImageData()[0], 255);
    // Red and white both begin with 255, so it is the second byte that shows the model's red pixel
    // is still there in mode 1.
    EXPECT_EQ(getViewImageData()[1], 0);
    fillRefreshData(2, 1000, 1000);
    EXPECT_EQ(std::vector<int>(getViewImageData(), getViewImageData() + 6), (std::vector<int>(6, 255)));
    DrapeRegion *g = newDrapeRegion();
    g->rendered = 1;
    // The region is made by hand and covers one pixel, the green one at x = 1. The red one stays
    // outside and has to turn white.
    g->boxX = 1, g->boxY = 0, g->boxWidth = 1, g->boxHeight = 1;
    g->mask = DrapeBitmap{static_cast<unsigned char *>(calloc(1, 1)), 1, 1, 1};
    // The highest bit of a mask byte is the leftmost pixel, so 0x80 switches on the single pixel
    // of this mask.
    g->mask.bits[0] = 0x80;
    getRegionPointer()[0] = g;
    setPLastRegion(1);
    fillRefreshData(3, 1000, 1000);
    const unsigned char *v = getViewImageData();
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(std::vector<int>(v + 3, v + 6), (std::vector<int>{0, 200, 0}));
    setModelView(true);
    fillRefreshData(3, 1000, 1000);
    // The pointers themselves are compared: with the model view on, the view hands out the drape
    // picture and not a copy of it.
    EXPECT_EQ(getViewImageData(), getShowImageData());
}

TEST_F(View, MultiplicationEnlargesTheModelAndItsRegions)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    Picture s = pattern(9, 7, 2);
    std::string in = dir.file("m.ppm");
    writePpm(in, s);
    ASSERT_EQ(doLoad(in.c_str(), kLoadModel), 0);
    DrapeRegion *g = newDrapeRegion();
    g->pointCount = 2;
    // Two points and the first one again, which is not counted in pointCount but has to be
    // enlarged with the others.
    int pts[] = {1, 2, 3, 4, 1, 2};
    std::copy(pts, pts + 6, g->points);
    g->boxX = 1, g->boxY = 2, g->boxWidth = 3, g->boxHeight = 3;
    g->maps[4].anchorX = 5;
    FloodPart *f = newFloodPart();
    ASSERT_TRUE(f);
    f->boxX = 2;
    f->bitmap.bits[0] = 0x40;  // (1, 0)
    g->floodParts[0] = f;
    g->floodPartCount = 1;
    getRegionPointer()[0] = g;
    setPLastRegion(1);

    ASSERT_EQ(multiplyImageNoGUI(2, 1), 0);
    EXPECT_EQ(getImageX(), 18);
    EXPECT_EQ(getImageY(), 14);
    EXPECT_EQ(getMultipliedImages(), 2);
    EXPECT_EQ(std::vector<int>(g->points, g->points + 6), (std::vector<int>{2, 4, 6, 8, 2, 4}));
    EXPECT_EQ(g->boxX, 2);
    EXPECT_EQ(g->boxHeight, 6);
    EXPECT_EQ(g->maps[4].anchorX, 10);
    EXPECT_EQ(f->boxX, 4);
    // One column more than the new image width of 18.
    EXPECT_EQ(f->bitmap.width, 19);
    // The mask pixel (1, 0) becomes the block of columns 2 and 3 in rows 0 and 1. Two opposite
    // corners of it must be on and its neighbours at columns 1 and 4 off.
    EXPECT_TRUE(pixelOn(&f->bitmap, 2, 0));
    EXPECT_TRUE(pixelOn(&f->bitmap, 3, 1));
    EXPECT_FALSE(pixelOn(&f->bitmap, 1, 0));
    EXPECT_FALSE(pixelOn(&f->bitmap, 4, 0));

    std::string out = dir.file("im.ppm");
    // The picture is enlarged by interpolation, unlike the masks, whose pixels are repeated; a
    // triangle filter at 200% does the same, and a difference of 2 is allowed for rounding.
    ASSERT_EQ(qtest::run({"convert", in, "-filter", "Triangle", "-resize", "200%", out}), 0);
    Picture im = readPnm(out);
    Picture ours{18, 14, std::vector<unsigned char>(getShowImageData(), getShowImageData() + 18 * 14 * 3)};
    EXPECT_LE(maxDifference(ours, im), 2);

    // A side beyond 65520 is refused and changes nothing.
    EXPECT_EQ(multiplyImageNoGUI(3641, 1), -1);  // 18 x 3641 = 65538
    EXPECT_EQ(getImageX(), 18);
    EXPECT_EQ(getMultipliedImages(), 2);
    EXPECT_EQ(g->points[0], 2);
    // The region is taken out of the engine's table before it is freed, so that clearing the model
    // in TearDown cannot reach it through the table. The flood part hangs on the region and is not
    // freed on its own here.
    getRegionPointer()[0] = nullptr;
    setPLastRegion(0);
    freeDrapeRegion(g);
}
