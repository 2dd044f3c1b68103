// The drape renderer: texture, colour and hole maps pixel by pixel against
// the rules written again here, on a 23 x 17 model with a concave region and
// a 7 x 5 texture; shade tables; texture coordinates; clipping of
// rectangles past every edge; tiles against ImageMagick; the view modes; the
// real-size factor through a project and in an older project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

// Neither side of the model is a multiple of the texture's: 23 is 3 x 7 + 2 and 17 is 3 x 5 + 2,
// so an unscaled texture repeats three times and is cut off in the fourth tile.
constexpr int kW = 23, kH = 17, kTW = 7, kTH = 5;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // Rows follow each other without padding, so pixel (10, 8) of a picture 23 wide starts at byte
    // (8 * 23 + 10) * 3 = 582. There is no bounds check: the caller keeps x and y inside the
    // picture.
    const unsigned char *at(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * w + x) * 3; }
};

// A failed open ends only this helper, since ASSERT_TRUE returns from the function it stands in;
// the caller runs on with the failure recorded.
void writePpm(const std::string &path, const Picture &p)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fprintf(f, "P6\n%d %d\n255\n", p.w, p.h);
    fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    fclose(f);
}

// Copies the first three samples of a pixel and steps by the file's channel count, so the file
// must have at least three channels. The samples are taken unscaled. A parse failure is recorded
// but does not stop the caller.
Picture readPnm(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    qtest::Raster r;
    EXPECT_TRUE(qtest::parsePnm(data, r)) << path;
    Picture p{r.width, r.height, std::vector<unsigned char>(static_cast<size_t>(r.width) * r.height * 3)};
    for (int i = 0; i < r.width * r.height; i++)
        for (int c = 0; c < 3; c++)
            p.rgb[i * 3 + c] = static_cast<unsigned char>(r.samples[static_cast<size_t>(i) * r.channels + c]);
    return p;
}

// The model: channels that differ and greys across the whole range.
Picture modelPicture()
{
    Picture p{kW, kH, std::vector<unsigned char>(kW * kH * 3)};
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            unsigned char *q = p.rgb.data() + (y * kW + x) * 3;
            // Red and green stay in range without wrapping, at most 22 * 11 + 3 = 245 and 16 * 15
            // + 2 = 242. Only blue wraps: at (22, 16) it is 4616 & 255 = 8.
            q[0] = static_cast<unsigned char>(x * 11 + 3);
            q[1] = static_cast<unsigned char>(y * 15 + 2);
            q[2] = static_cast<unsigned char>((x * y * 13 + 40) & 255);
        }
    return p;
}

// The texture: each texel's channels tell its column and row apart.
Picture texturePicture()
{
    Picture p{kTW, kTH, std::vector<unsigned char>(kTW * kTH * 3)};
    for (int y = 0; y < kTH; y++)
        for (int x = 0; x < kTW; x++) {
            unsigned char *q = p.rgb.data() + (y * kTW + x) * 3;
            // No channel wraps: red runs from 30 to 210, green from 20 to 220 and blue from 250
            // down to 128. The bright texels pass 255 once a texture value above 100 is applied,
            // which brings the upper clamp into play.
            q[0] = static_cast<unsigned char>(30 + 30 * x);
            q[1] = static_cast<unsigned char>(20 + 50 * y);
            q[2] = static_cast<unsigned char>(250 - 9 * x - 17 * y);
        }
    return p;
}

// The weights add up to 1000 and the 500 rounds to nearest, so a pixel with three equal channels
// keeps its value. The model's pixel (0, 0) is (3, 2, 40): 6631 + 500 over 1000 gives 7.
int grey(const unsigned char *p) { return (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000; }

// C++ division cuts towards zero; this one goes down to the floor. For -25 / 2 the quotient is -12
// with a remainder, and as the signs differ 1 is taken off: -13. b must not be zero.
long long fdiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// Brings a remainder into 0 to b - 1 for a positive b, also left of or above the anchor: -25
// modulo 7 is -4 in C++, and adding 7 before the second remainder gives 3.
long long fmod2(long long a, long long b) { return ((a % b) + b) % b; }

// The shade table written again: y1 up to x1, y2 from x2, rounded half up
// between.
std::vector<int> shadeTableRef(const int32_t c[8])
{
    // Only the two inner points count: c[2], c[3] are x1, y1 and c[4], c[5] are x2, y2. The
    // division is reached only when g lies strictly between x1 and x2, so x1 = x2 cannot divide by
    // zero; there g = x1 takes y1 and the next g takes y2.
    std::vector<int> t(256);
    for (int g = 0; g < 256; g++) {
        if (g <= c[2]) t[g] = c[3];
        else if (g >= c[4]) t[g] = c[5];
        else t[g] = static_cast<int>(std::floor(c[3] + double(c[5] - c[3]) * (g - c[2]) / (c[4] - c[2]) + 0.5));
    }
    return t;
}

// The pixel a map gives at (x, y) over model pixel m.
void expectedPixel(const RegionMap &mp, const Picture &tex, const unsigned char *m, int x, int y, unsigned char out[3])
{
    int base[3];
    // A texture map whose pointer is null falls through to the colour branch below.
    bool textured = mp.mode == kMapTexture && mp.texture;
    // A hole returns before the shading, so the shade, curve and strength of the map have no
    // effect on it.
    if (mp.mode == kMapHole) {
        const int *h = getTransparentBackgroundCol();
        for (int c = 0; c < 3; c++) out[c] = static_cast<unsigned char>(h[c]);
        return;
    }
    if (textured) {
        // The step is in texels per model pixel: scale 200 with factor 1.0 gives 0.5, and factor
        // 2.0 at scale 100 gives 2, which shows the texture at half size.
        double step = mp.sizeFactor * 100.0 / mp.scale, a = mp.angle * M_PI / 180.0;
        // Sine and cosine are rounded to 1/65536 once, and the rest is whole-number arithmetic. At
        // 90 degrees the tiny cosine of the floating-point angle becomes exactly 0 and the sine
        // 65536.
        long long kU = std::llround(65536 * step * std::cos(a)), kS = std::llround(65536 * step * std::sin(a));
        long long dx = x - mp.anchorX, dy = y - mp.anchorY;
        // The floor is taken before the offset is added, so the offset moves the texture by whole
        // texels. At scale 200 a pixel 25 left of the anchor gives the floor of -12.5, which is
        // -13.
        long long tu = fdiv(kU * dx - kS * dy, 65536) + mp.offsetX, tv = fdiv(kS * dx + kU * dy, 65536) + mp.offsetY;
        const unsigned char *t = tex.at(int(fmod2(tu, tex.w)), int(fmod2(tv, tex.h)));
        // The value is a percentage, rounded to nearest and capped: a channel of 30 at value 30
        // becomes 950 / 100 = 9, and 250 at value 200 would be 500 and becomes 255.
        for (int c = 0; c < 3; c++) base[c] = std::min(255, (t[c] * mp.textureValue + 50) / 100);
    } else {
        base[0] = mp.colour.screenR, base[1] = mp.colour.screenG, base[2] = mp.colour.screenB;
    }
    std::vector<int> L = shadeTableRef(mp.shadeCurve);
    int g = grey(m);
    for (int c = 0; c < 3; c++) {
        int v = base[c];
        // The table value counts in 128ths. L[g] = 128 leaves the channel as it is and a base of
        // 128 gives L[g] itself; 200 with L[g] = 255 comes to 398 and is capped at 255.
        if (mp.shade == kShadeOn) v = std::min(255, (base[c] * L[g] + 64) >> 7);
        // Adds a percentage of the distance from the grey level, which can be negative, hence the
        // floor and the clamp at both ends. With L[g] = 0, level 255 and strength 100 the sum is
        // -25450; its floor over 100 is -255, where a cut towards zero would give -254.
        if (mp.shade == kShadeAdaptive)
            v = std::clamp<long long>(base[c] + fdiv((long long)(L[g] - mp.greyLevel) * mp.shadeStrength + 50, 100), 0, 255);
        out[c] = static_cast<unsigned char>(v);
    }
}

// A concave outline with a notch from the right.
const std::vector<int> kOutline{2, 1, 20, 3, 14, 8, 21, 15, 4, 16, 8, 8};

// Each test starts with the model and one texture loaded into the engine, the same pictures kept
// in model and tex for the expected values, and no regions. The member texture only points at the
// engine's own entry, so loading into that position again can outdate it.
class Render : public testing::Test {
protected:
    // Runs once for the whole suite; whatever a test changes in the engine's global state has to
    // be put back by SetUp and TearDown.
    static void SetUpTestSuite()
    {
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        initRegionDataNoGUI();
    }
    void SetUp() override
    {
        clearTextures();
        initAgainRegionDataNoGUI();
        setCurMap(0);
        model = modelPicture();
        tex = texturePicture();
        std::string mp = dir.file("model.ppm"), tp = dir.file("texture.ppm");
        writePpm(mp, model);
        writePpm(tp, tex);
        ASSERT_EQ(doLoad(mp.c_str(), kLoadModel), 0);
        // The position has to be chosen before the load, because the new texture is then looked up
        // at index 0.
        setCurTexturePos(0);
        ASSERT_EQ(doLoad(tp.c_str(), kLoadTexture), 0);
        texture = getTextures()[0];
        // A fatal failure in SetUp keeps the test body from running, so the tests use texture
        // without checking it.
        ASSERT_TRUE(texture);
    }
    void TearDown() override
    {
        // The regions, the view mode and the model view are globals that outlive the test. The
        // closing fillRefreshData call comes last, after the view settings are back.
        initAgainRegionDataNoGUI();
        setViewMode(0);
        setModelView(true);
        fillRefreshData(0, 0, 0);
    }
    // A rendered polygon region at the index.
    DrapeRegion *addRegion(int index, const std::vector<int> &pts)
    {
        DrapeRegion *g = newDrapeRegion();
        // The points are x, y pairs in one flat array. The first point is repeated after the last
        // without being counted: kOutline has 12 numbers, so pointCount is 6, and points[12] and
        // points[13] get 2 and 1 again.
        g->pointCount = static_cast<int>(pts.size() / 2);
        std::copy(pts.begin(), pts.end(), g->points);
        g->points[pts.size()] = pts[0];
        g->points[pts.size() + 1] = pts[1];
        g->rendered = 1;
        // The outline must be complete before this call, which gets it only through the region.
        EXPECT_TRUE(makeVectorBitmap(g, 1.0, nullptr));
        getRegionPointer()[index] = g;
        // The last region is one past the highest index in use. The maximum keeps it right when a
        // lower index is filled after a higher one.
        setPLastRegion(std::max(getPLastRegion(), index + 1));
        return g;
    }
    Picture show() const
    {
        // Makes a copy, so a picture taken here still shows the old state after later renders. The
        // size is fixed at kW x kH, which holds while the model from SetUp is the one loaded.
        const unsigned char *s = getShowImageData();
        return Picture{kW, kH, std::vector<unsigned char>(s, s + kW * kH * 3)};
    }
    // Every pixel: the map's rule inside the region's mask, the model outside.
    void expectDrape(const DrapeRegion *g, const char *what)
    {
        Picture s = show();
        int bad = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                unsigned char want[3];
                // The mask is addressed from the region's box, not from the image. Pixels left of
                // or above the box ask for negative coordinates and must come back as off.
                bool in = pixelOn(&g->mask, x - g->boxX, y - g->boxY);
                if (in) expectedPixel(g->maps[getCurMap()], tex, model.at(x, y), x, y, want);
                else std::memcpy(want, model.at(x, y), 3);
                // All wrong pixels are counted but only the first three are described, which keeps
                // a wholly wrong drape from flooding the log.
                if (std::memcmp(want, s.at(x, y), 3) != 0 && bad++ < 3)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << ") " << (in ? "inside" : "outside") << ": "
                                  << int(s.at(x, y)[0]) << " " << int(s.at(x, y)[1]) << " " << int(s.at(x, y)[2])
                                  << ", expected " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
            }
        EXPECT_EQ(bad, 0) << what;
    }
    qtest::TempDir dir;
    Picture model, tex;
    DrapeTexture *texture = nullptr;
};

TEST_F(Render, TextureMapsFollowScaleAngleOffsetAnchorAndValue)
{
    struct Case {
        int scale, angle, offsetX, offsetY, anchorX, anchorY, value;
    };
    // Angle 360 must match angle 0, as its cosine and sine round to 65536 and 0. The anchor (30,
    // 40) lies beyond the 23 x 17 model, so all distances from it are negative and the floor and
    // the wrapping are used throughout. Value 200 drives bright texels into the cap at 255.
    const Case cases[] = {
        {100, 0, 0, 0, 0, 0, 100},   {50, 0, 0, 0, 0, 0, 100},    {200, 0, 0, 0, 0, 0, 100},
        {73, 0, 0, 0, 0, 0, 100},    {100, 90, 0, 0, 0, 0, 100},  {100, -90, 0, 0, 0, 0, 100},
        {100, 30, 0, 0, 0, 0, 100},  {100, 360, 0, 0, 0, 0, 100}, {73, 30, 3, 2, 0, 0, 100},
        {100, 0, 6, 4, 0, 0, 100},   {100, 0, 0, 0, 22, 16, 100}, {73, -30, 5, 1, 30, 40, 100},
        {100, 0, 0, 0, 0, 0, 30},    {100, 0, 0, 0, 0, 0, 200},   {200, 90, 1, 3, 11, 7, 150},
    };
    DrapeRegion *g = addRegion(0, kOutline);
    for (const Case &c : cases) {
        // A reference into the region itself: the next renderDrape works from the changed fields
        // without the region being added again.
        RegionMap &m = g->maps[0];
        m.mode = kMapTexture;
        m.texture = texture;
        m.scale = c.scale, m.angle = c.angle, m.offsetX = c.offsetX, m.offsetY = c.offsetY;
        m.anchorX = c.anchorX, m.anchorY = c.anchorY, m.textureValue = c.value;
        renderDrape();
        expectDrape(g, ("scale " + std::to_string(c.scale) + " angle " + std::to_string(c.angle) + " value " +
                        std::to_string(c.value) + " anchor " + std::to_string(c.anchorX))
                           .c_str());
    }
}

TEST_F(Render, ShadingOfTexturesAndColours)
{
    struct Case {
        int mode, shade, strength, greyLevel;
        bool bent;
    };
    // Strength 0 must leave the texels as they are, since the adaptive rule then adds 50 / 100 =
    // 0. The hole with shading on must still come out as the plain hole colour.
    const Case cases[] = {
        {kMapTexture, kShadeOn, 50, 128, false},      {kMapTexture, kShadeOn, 50, 128, true},
        {kMapTexture, kShadeAdaptive, 0, 128, false}, {kMapTexture, kShadeAdaptive, 50, 0, false},
        {kMapTexture, kShadeAdaptive, 100, 255, true}, {kMapTexture, kShadeAdaptive, 100, 128, false},
        {kMapColour, kShadeOff, 50, 128, false},      {kMapColour, kShadeOn, 50, 128, false},
        {kMapColour, kShadeOn, 50, 128, true},        {kMapColour, kShadeAdaptive, 50, 255, false},
        {kMapColour, kShadeAdaptive, 100, 0, true},   {kMapHole, kShadeOn, 100, 0, true},
    };
    DrapeRegion *g = addRegion(0, kOutline);
    for (const Case &c : cases) {
        RegionMap &m = g->maps[0];
        m.mode = c.mode;
        m.texture = texture;
        m.shade = c.shade, m.shadeStrength = c.strength, m.greyLevel = c.greyLevel;
        m.textureValue = 130;
        m.colour.screenR = 200, m.colour.screenG = 60, m.colour.screenB = 15;
        // The straight curve gives L[g] = g. The bent one holds 90 up to g = 40 and 230 from g =
        // 200; halfway, at g = 120, it gives 90 + 140 * 80 / 160 = 160.
        const int32_t straight[8] = {0, 0, 0, 0, 255, 255, 255, 255}, bent[8] = {0, 0, 40, 90, 200, 230, 255, 255};
        std::memcpy(m.shadeCurve, c.bent ? bent : straight, sizeof straight);
        // The renderer shades from a table made from the curve, so the table has to be rebuilt
        // after the curve changes and before the render.
        recalcGammaMap(0, 0);
        renderDrape();
        expectDrape(g, ("mode " + std::to_string(c.mode) + " shade " + std::to_string(c.shade) + " strength " +
                        std::to_string(c.strength) + " level " + std::to_string(c.greyLevel) + (c.bent ? " bent" : ""))
                           .c_str());
    }
}

TEST_F(Render, GreyColourWithShadeOnShowsTheModelsGrey)
{
    // The outline runs along the pixels' outer edges, from 0 to kW and 0 to kH, and so takes in
    // the whole model. The map keeps its initial colour and curve: with a base of 128 and L[g] = g
    // the shading gives (128 * g + 64) >> 7, which is g.
    DrapeRegion *g = addRegion(0, {0, 0, kW, 0, kW, kH, 0, kH});
    g->maps[0].shade = kShadeOn;
    renderDrape();
    Picture s = show();
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            for (int c = 0; c < 3; c++) ASSERT_EQ(s.at(x, y)[c], grey(model.at(x, y))) << x << "," << y;
}

TEST_F(Render, ATextureLoadedInPlaceOfAnotherIsDrawnAtOnce)
{
    DrapeRegion *g = addRegion(0, kOutline);
    g->maps[0].mode = kMapTexture;
    g->maps[0].texture = texture;
    renderDrape();
    // The fixture's tex is replaced too, because expectDrape takes its expected texels and the
    // wrapping size from it.
    tex = modelPicture();  // the new texture at the same position: 23 x 17
    std::string tp = dir.file("other.ppm");
    writePpm(tp, tex);
    setCurTexturePos(0);
    ASSERT_EQ(doLoad(tp.c_str(), kLoadTexture), 0);
    // There is no renderDrape after the load, so the load itself has to redraw. The texture is
    // reached through the map's own pointer, as the fixture's was taken before the load.
    EXPECT_NE(g->maps[0].texture, nullptr);
    EXPECT_EQ(g->maps[0].texture->width, kW);
    expectDrape(g, "replaced texture");
}

TEST_F(Render, TextureMapsWithoutTexelsDrawTheirColour)
{
    DrapeRegion *g = addRegion(0, kOutline);
    RegionMap &m = g->maps[0];
    m.mode = kMapTexture;
    m.colour.screenR = 10, m.colour.screenG = 220, m.colour.screenB = 77;
    m.shade = kShadeOn;
    m.texture = nullptr;
    renderDrape();
    // A copy of the map with the null texture and the mode set to plain colour; it gives the third
    // render to compare with and later puts the map back.
    RegionMap asColour = m;
    asColour.mode = kMapColour;
    Picture noTexture = show();
    // A copy of the texture's record with a width of 0: the pointer is valid but there are no
    // columns to draw from, and the wrapping would have a zero divisor.
    DrapeTexture empty = *texture;
    empty.width = 0;
    m.texture = &empty;
    renderDrape();
    EXPECT_EQ(show().rgb, noTexture.rgb);
    // This also takes the address of the local record out of the map, so the region does not keep
    // a pointer to it after the test returns.
    m = asColour;
    renderDrape();
    EXPECT_EQ(show().rgb, noTexture.rgb);
}

TEST_F(Render, OverlapsInIndexOrderAndRestore)
{
    DrapeRegion *a = addRegion(0, {0, 0, 15, 0, 15, 12, 0, 12});
    // The second rectangle shares columns 6 to 14 and rows 4 to 11 with the first. Of the pixels
    // checked below, (3, 3) is in a only, (10, 8) in both, (20, 15) in b only and (20, 1) in
    // neither.
    DrapeRegion *b = addRegion(1, {6, 4, 23, 4, 23, 17, 6, 17});
    a->maps[0].colour.screenR = 250, a->maps[0].colour.screenG = 1, a->maps[0].colour.screenB = 2;
    b->maps[0].mode = kMapHole;
    renderDrape();
    Picture s = show();
    const int *hole = getTransparentBackgroundCol();
    EXPECT_EQ(s.at(3, 3)[0], 250);
    EXPECT_EQ(s.at(10, 8)[0], hole[0]);  // b over a
    EXPECT_EQ(s.at(20, 15)[1], hole[1]);
    EXPECT_EQ(0, std::memcmp(s.at(20, 1), model.at(20, 1), 3));
    // Re-rendering a's box alone still draws b over it.
    renderRegions(0, 1);
    EXPECT_EQ(show().rgb, s.rgb);
    // Restoring b's rectangle puts the model back in b's mask only there.
    renderHoleRegion(1, 6, 12, 4, 10, 1);
    Picture r = show();
    EXPECT_EQ(0, std::memcmp(r.at(10, 8), model.at(10, 8), 3));
    EXPECT_EQ(r.at(12, 8)[0], hole[0]);
    EXPECT_EQ(r.at(3, 3)[0], 250);
    // An unrendered region leaves the model.
    b->rendered = 0;
    renderDrape();
    EXPECT_EQ(0, std::memcmp(show().at(20, 15), model.at(20, 15), 3));
}

TEST_F(Render, RectanglesPastEveryEdgeAreClipped)
{
    // A region touching the right and bottom edges: its mask reaches 5
    // pixels beyond the box, the box reaches the image's edges.
    DrapeRegion *g = addRegion(0, {5, 3, kW, 3, kW, kH, 5, kH});
    RegionMap &m = g->maps[0];
    m.mode = kMapTexture;
    m.texture = texture;
    m.angle = 30;
    m.scale = 73;
    m.shade = kShadeAdaptive;
    renderDrape();
    Picture whole = show();
    struct Rect {
        int x, y, w, h;
    };
    // The cases include a rectangle wholly past the corner, a negative width and sums that do not
    // fit an int: 2147483000 + 1000 is more than 2147483647. The last one is huge but ends at
    // column 0, so it holds no pixel of the model.
    const Rect rects[] = {{-250, -250, 500, 500}, {-5, -5, 40, 40},        {20, 14, 500, 500}, {kW - 1, kH - 1, 9, 9},
                          {kW, kH, 5, 5},         {-100, 0, 50, 10},      {0, -100, 10, 50},  {2147483000, 0, 1000, 5},
                          {0, 0, -4, 7},          {-2147483647, -3, 2147483647, 30}};
    for (const Rect &r : rects) {
        // Each rectangle leaves the drape as the whole render made it.
        renderImageRegion(0, r.x, r.y, r.w, r.h);
        // renderColorRegion takes end coordinates where the others take sizes. The sum is made in
        // 64 bits and capped, so that the test's own addition does not overflow.
        auto end = [](int from, int size) { return static_cast<int>(std::min<int64_t>(int64_t(from) + size, INT32_MAX)); };
        renderColorRegion(0, r.x, end(r.x, r.w), r.y, end(r.y, r.h));
        renderDrapeRect(r.x, r.y, r.w, r.h);
        renderRegionMode(0, r.x, r.y, r.w, r.h);
        updateViewPicture(r.x, r.y, r.w, r.h);
        EXPECT_EQ(show().rgb, whole.rgb) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // A rectangle larger than the image restores the region completely, and as this is the only
    // region the picture equals the model again.
    renderHoleRegion(0, -1000, 1000, -1000, 1000, 1);
    EXPECT_EQ(show().rgb, model.rgb);
    // An index without a region, a negative one and one beyond kMaxRegions must be ignored and
    // leave the picture as it is.
    renderHoleRegion(5, 0, kW, 0, kH, 0);  // no region there
    renderImageRegion(-1, 0, 0, kW, kH);
    renderImageRegion(kMaxRegions + 1, 0, 0, kW, kH);
    EXPECT_EQ(show().rgb, model.rgb);
}

TEST_F(Render, ShadeTables)
{
    struct Case {
        int32_t curve[8];
        int at[4];    // g
        int want[4];  // L[g]
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 255, 255, 255, 255}, {0, 1, 128, 255}, {0, 1, 128, 255}},
        {{0, 0, 0, 90, 255, 90, 255, 255}, {0, 77, 200, 255}, {90, 90, 90, 90}},  // flat
        {{0, 0, 100, 0, 110, 255, 255, 255}, {100, 101, 105, 110}, {0, 26, 128, 255}},  // steep: 25.5 rounds up
        {{0, 0, 60, 20, 60, 240, 255, 255}, {59, 60, 61, 255}, {20, 20, 240, 240}},  // x1 = x2
        {{0, 0, 10, 200, 250, 40, 255, 255}, {0, 10, 130, 250}, {200, 200, 120, 40}},  // falling
    };
    DrapeRegion *g = addRegion(0, kOutline);
    for (const Case &c : cases) {
        // Only map 7 is changed, so that the neighbouring map can show afterwards that its table
        // was left alone.
        std::memcpy(g->maps[7].shadeCurve, c.curve, sizeof c.curve);
        recalcGammaMap(0, 7);
        const unsigned char *L = getGammaMap(0, 7);
        ASSERT_TRUE(L);
        for (int i = 0; i < 4; i++) EXPECT_EQ(L[c.at[i]], c.want[i]) << "curve " << c.curve[2] << " g " << c.at[i];
        // The four chosen entries have expected values worked out by hand; this compares all 256
        // with the rule, so a mistake shared by both versions of the rule still shows up above.
        std::vector<int> ref = shadeTableRef(c.curve);
        for (int v = 0; v < 256; v++) ASSERT_EQ(L[v], ref[v]) << v;
    }
    // The other maps keep their tables.
    EXPECT_EQ(getGammaMap(0, 6)[77], 77);
    // One past the last map, and a region index that was not filled, both give a null table.
    EXPECT_EQ(getGammaMap(0, kMapsPerRegion), nullptr);
    EXPECT_EQ(getGammaMap(3, 0), nullptr);
}

TEST_F(Render, TranslatePointNamesTheTexelsTheRendererDraws)
{
    DrapeRegion *g = addRegion(0, {0, 0, kW, 0, kW, kH, 0, kH});
    RegionMap &m = g->maps[0];
    m.mode = kMapTexture;
    m.texture = texture;
    m.scale = 73, m.angle = -30, m.offsetX = 4, m.offsetY = 2, m.anchorX = 25, m.anchorY = 20;
    renderDrape();
    Picture s = show();
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            int64_t tu, tv;
            ASSERT_TRUE(translatePoint(0, 0, x, y, &tu, &tv));
            // The coordinates come back unwrapped and are reduced here. Comparing with the bare
            // texel works because this map neither shades nor changes the texture's value.
            ASSERT_EQ(0, std::memcmp(s.at(x, y), tex.at(int(fmod2(tu, kTW)), int(fmod2(tv, kTH))), 3)) << x << "," << y;
        }
    // Left of and above the anchor the coordinates are negative, not reduced.
    int64_t tu, tv;
    m.scale = 100, m.angle = 0, m.offsetX = 0, m.offsetY = 0;
    // No render is needed between the changes: translatePoint works from the map's fields as they
    // stand. The anchor is still (25, 20), so pixel (0, 0) lies 25 left of it and 20 above.
    translatePoint(0, 0, 0, 0, &tu, &tv);
    EXPECT_EQ(tu, -25);
    EXPECT_EQ(tv, -20);
    m.scale = 200;  // half a texel per pixel: the floor of -12.5
    translatePoint(0, 0, 0, 0, &tu, &tv);
    EXPECT_EQ(tu, -13);
    EXPECT_EQ(tv, -10);
    m.scale = 100, m.angle = 90;  // counter-clockwise: x moves down the texture
    translatePoint(0, 0, 26, 20, &tu, &tv);
    EXPECT_EQ(tu, 0);
    EXPECT_EQ(tv, 1);
    EXPECT_FALSE(translatePoint(0, kMapsPerRegion, 0, 0, &tu, &tv));
    EXPECT_FALSE(translatePoint(9, 0, 0, 0, &tu, &tv));
}

// The drape of a texture map over the whole model against a tile that
// ImageMagick makes of the texture.
TEST_F(Render, TilesAgainstImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    DrapeRegion *g = addRegion(0, {0, 0, kW, 0, kW, kH, 0, kH});
    RegionMap &m = g->maps[0];
    m.mode = kMapTexture;
    m.texture = texture;
    std::string tp = dir.file("texture.ppm"), size = std::to_string(kW) + "x" + std::to_string(kH);
    struct Case {
        int scale, angle, offsetX, offsetY;
        std::vector<std::string> texOps;  // applied to the texture before tiling (a roll of the
                                          // texture is one of its tile)
    };
    const Case cases[] = {
        {100, 0, 0, 0, {}},
        {100, 0, 3, 2, {"-roll", "-3-2"}},  // the offset's texel at the origin
        {100, 90, 0, 0, {"-rotate", "-90", "-roll", "+0+1"}},
        {200, 0, 0, 0, {"-sample", "200%"}},
    };
    for (const Case &c : cases) {
        m.scale = c.scale, m.angle = c.angle, m.offsetX = c.offsetX, m.offsetY = c.offsetY;
        renderDrape();
        std::string turned = dir.file("turned.ppm"), out = dir.file("tile.ppm");
        std::vector<std::string> a{"convert", tp};
        a.insert(a.end(), c.texOps.begin(), c.texOps.end());
        a.push_back(turned);
        ASSERT_EQ(qtest::run(a), 0);
        ASSERT_EQ(qtest::run({"convert", "-size", size, "tile:" + turned, out}), 0);
        EXPECT_EQ(show().rgb, readPnm(out).rgb) << "scale " << c.scale << " angle " << c.angle;
    }
}

TEST_F(Render, ViewModesShowModelOrDrape)
{
    DrapeRegion *g = addRegion(0, kOutline);
    g->maps[0].colour.screenR = 9, g->maps[0].colour.screenG = 190, g->maps[0].colour.screenB = 240;
    renderDrape();
    Picture drape = show();
    auto viewPicture = [] {
        const unsigned char *v = getViewImageData();
        return std::vector<unsigned char>(v, v + kW * kH * 3);
    };
    setModelView(true);
    // With the model view on, mode 1 shows the bare model and mode 2 the drape, though the drape
    // has been rendered in both cases.
    fillRefreshData(1, 0, 0);
    EXPECT_EQ(viewPicture(), model.rgb);
    fillRefreshData(2, 0, 0);
    EXPECT_EQ(viewPicture(), drape.rgb);
    // Model view off: white outside the rendered regions, and the prepared
    // picture follows a re-render in its rectangle.
    setModelView(false);
    fillRefreshData(3, 0, 0);
    std::vector<unsigned char> v = viewPicture();
    EXPECT_EQ(v[0], 255);
    EXPECT_EQ(0, std::memcmp(&v[(8 * kW + 8) * 3], drape.at(8, 8), 3));
    g->maps[0].mode = kMapHole;
    // fillRefreshData is not called again here: rendering the region has to carry its change into
    // the prepared view picture as well.
    renderRegions(0, 1);
    v = viewPicture();
    EXPECT_EQ(v[(8 * kW + 8) * 3], getTransparentBackgroundCol()[0]);
    g->rendered = 0;
    renderRegions(0, 1);
    v = viewPicture();
    EXPECT_EQ(v[(8 * kW + 8) * 3], 255);
    EXPECT_EQ(v[(8 * kW + 8) * 3 + 1], 255);
}

TEST_F(Render, RealSizeFactor)
{
    DrapeRegion *g = addRegion(0, kOutline);
    RegionMap &m = g->maps[2];
    m.texture = texture;
    MeasureRecord *ms = getMsize();
    // The record belongs to the engine and is put back at the end of the test. The checks in
    // between are EXPECTs, which do not return early and so cannot skip that.
    MeasureRecord keep = *ms;
    ms->scale = 50.0;  // model pixels per centimetre
    ms->computed = 0;
    setTextureScale(0, 2, 1);
    EXPECT_EQ(m.sizeFactor, 1.0);  // not computed
    ms->computed = 1;
    setTextureScale(0, 2, 0);
    EXPECT_EQ(m.sizeFactor, 1.0);  // flag 0
    setTextureScale(0, 2, 1);
    // Worked out: 254 / 2.54 is 100 texels per centimetre, over 50 model pixels per centimetre,
    // which is a factor of 2.
    EXPECT_DOUBLE_EQ(m.sizeFactor, (254 / 2.54) / 50.0);  // no resolution in the file: 254 dpi
    // The resolution is held in thousandths of a dot per inch, as 300000 is expected to count as
    // 300 dpi.
    texture->resolutionX = 300000;
    g->maps[5].texture = texture;
    refreshRegionsScale();
    EXPECT_DOUBLE_EQ(g->maps[5].sizeFactor, (300 / 2.54) / 50.0);
    EXPECT_EQ(g->maps[4].sizeFactor, 1.0);  // no texture
    // A factor of 2 shows the texture at half the size.
    m.mode = kMapTexture;
    m.sizeFactor = 2.0;
    // Both the renderer and expectDrape go by the current map, and the factor was set in map 2,
    // not in map 0.
    setCurMap(2);
    renderDrape();
    expectDrape(g, "factor 2");
    *ms = keep;
}

TEST_F(Render, ProjectKeepsMapsFactorsAndDrape)
{
    DrapeRegion *a = addRegion(0, kOutline);
    DrapeRegion *b = addRegion(1, {10, 2, 22, 2, 22, 16, 10, 16});
    a->maps[0].mode = kMapTexture;
    a->maps[0].texture = texture;
    a->maps[0].scale = 73, a->maps[0].angle = 30, a->maps[0].sizeFactor = 1.5, a->maps[0].shade = kShadeOn;
    const int32_t bent[8] = {0, 0, 40, 90, 200, 230, 255, 255};
    std::memcpy(a->maps[0].shadeCurve, bent, sizeof bent);
    recalcGammaMap(0, 0);
    b->maps[0].mode = kMapHole;
    b->maps[1].colour.screenR = 1, b->maps[1].shade = kShadeAdaptive;
    renderDrape();
    Picture before = show();
    std::string pp = dir.file("p.drape");
    // The return values differ by call: 1 is success for saving, and loading a project succeeds
    // with a value other than 0, while loading a model or a texture gives 0.
    ASSERT_EQ(saveDrapeProject(pp.c_str(), false), 1);
    // Drops the regions so that what is checked next can only come from the file. The pointers a
    // and b are not used after this; the loaded regions are fetched again.
    initAgainRegionDataNoGUI();
    ASSERT_NE(doLoad(pp.c_str(), kLoadProject), 0);
    ASSERT_EQ(getPLastRegion(), 2);
    const DrapeRegion *la = getRegionPointer()[0];
    EXPECT_DOUBLE_EQ(la->maps[0].sizeFactor, 1.5);
    EXPECT_EQ(la->maps[1].sizeFactor, 1.0);
    // The table, not just the curve, must be back after the load: entry 40 is 90 on the bent curve
    // and would be 40 on a straight one.
    EXPECT_EQ(getGammaMap(0, 0)[40], 90);
    EXPECT_EQ(getRegionPointer()[1]->maps[1].shade, kShadeAdaptive);
    // The load rendered the drape before it returned.
    EXPECT_EQ(show().rgb, before.rgb);

    // A project written before the factor: maps of 23 words, factor 1.0.
    std::string seed = qtest::sourceDir() + "/platform/drape_engine/fuzz/corpus/project/seed1.drape";
    ASSERT_NE(doLoad(seed.c_str(), kLoadProject), 0);
    ASSERT_GT(getPLastRegion(), 0);
    for (int r = 0; r < getPLastRegion(); r++)
        for (const RegionMap &mp : getRegionPointer()[r]->maps) ASSERT_EQ(mp.sizeFactor, 1.0);
    // The same project with the factors: maps of 25 words.
    seed = qtest::sourceDir() + "/platform/drape_engine/fuzz/corpus/project/seed2.drape";
    ASSERT_NE(doLoad(seed.c_str(), kLoadProject), 0);
    ASSERT_GT(getPLastRegion(), 0);
    EXPECT_EQ(getRegionPointer()[0]->maps[0].sizeFactor, 1.5);
    // The first and the last map checked have different factors, 1.5 and 30.5, so a factor read
    // from the wrong place in the file would be noticed.
    EXPECT_EQ(getRegionPointer()[0]->maps[29].sizeFactor, 30.5);
}

}  // namespace
