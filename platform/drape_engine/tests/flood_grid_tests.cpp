// Flood parts and the mapping grid of the engine: fill against a
// breadth-first fill of our own and against ImageMagick, on RGB, indexed,
// grey, bilevel and alpha models; part lookup and merges; seeds in projects;
// the lattice, the mesh and the renderer's bent mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_render.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

// Checks the engine's flood parts and mapping grid by working out the expected result a second way
// and comparing pixels, boxes or texture coordinates. Test pictures are lists of these colours,
// which loadPixels writes to disk and hands to the engine. The engine keeps its model, regions and
// textures in shared state behind getters, so floodRegionAt0 and the Mesh fixture reset the
// regions before a test builds on slot 0. A fill test plants a seed with newFloodPoint, calls fill
// and then compares the part's bitmap. A grid test lays or draws vectors, calls initGrid, and
// calls it again after moving points, before it renders or asks for coordinates.
struct Rgb {
    int r, g, b;
};

// A model of the colours (rows of w), written as a PPM and turned by
// ImageMagick into the PNG flavour asked (e.g. "PNG24:", "PNG8:", "PNG32:"),
// with extra options before the output; loaded through doLoad.
std::string loadPixels(const qtest::TempDir &dir, int w, int h, const std::vector<Rgb> &px, const std::string &flavour,
                       const std::vector<std::string> &options = {})
{
    std::string ppm = dir.file("m.ppm"), png = dir.file("m.png");
    std::string text = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // One raw byte per channel, as P6 wants, so the channels of px must lie in 0 to 255; a value
    // outside would wrap silently.
    for (const Rgb &c : px) text += char(c.r), text += char(c.g), text += char(c.b);
    EXPECT_TRUE(qtest::writeFile(ppm, text));
    std::vector<std::string> argv{"convert", ppm};
    // The options go between input and output because ImageMagick applies its operators in the
    // order given.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(flavour + png);
    EXPECT_EQ(qtest::run(argv), 0);
    // A model load reports success as 0, whereas the project loads further down are checked for a
    // nonzero result.
    EXPECT_EQ(doLoad(png.c_str(), kLoadModel), 0);
    EXPECT_EQ(getImageX(), w);
    return png;
}

// Our own breadth-first fill over colours.
std::vector<bool> bfs(int w, int h, const std::vector<Rgb> &px, int sx, int sy, int tol)
{
    std::vector<bool> in(size_t(w) * h, false);
    // Colours are compared with the seed's colour, not with the neighbour the fill came from, so a
    // slow gradient cannot carry the fill beyond the tolerance.
    Rgb s = px[size_t(sy) * w + sx];
    auto ok = [&](int x, int y) {
        const Rgb &c = px[size_t(y) * w + x];
        // Squared distances keep the test in whole numbers. For (46, 98, 160) against (40, 90,
        // 160) it is 36 + 64 = 100, which joins at tolerance 10 (100 <= 100) but not at 9 (100 >
        // 81).
        long d = long(c.r - s.r) * (c.r - s.r) + long(c.g - s.g) * (c.g - s.g) + long(c.b - s.b) * (c.b - s.b);
        return d <= long(tol) * tol;
    };
    std::deque<std::pair<int, int>> q{{sx, sy}};
    // Pixels are marked when queued rather than when taken out, so none enters the queue twice.
    // The seed is in the result whatever the tolerance.
    in[size_t(sy) * w + sx] = true;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; k++) {
            int nx = x + dx[k], ny = y + dy[k];
            // The range tests must come first, since they guard the index into the mask and the
            // colour lookup in ok.
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || in[size_t(ny) * w + nx] || !ok(nx, ny)) continue;
            in[size_t(ny) * w + nx] = true;
            q.push_back({nx, ny});
        }
    }
    return in;
}

// Compares a part's bitmap and box with the wanted mask. The mask must hold at least one pixel, as
// otherwise the starting values would give a negative box size; bfs ensures this by marking the
// seed.
void expectPart(const FloodPart *f, int w, int h, const std::vector<bool> &want, const std::string &what)
{
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    // Both loops run one past the model on purpose: the bitmap has an extra column and row, and
    // these must stay clear.
    for (int y = 0; y <= h; y++)
        for (int x = 0; x <= w; x++) {
            bool expected = x < w && y < h && want[size_t(y) * w + x];
            ASSERT_EQ(pixelOn(&f->bitmap, x, y), expected) << what << " at " << x << "," << y;
            if (expected) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    EXPECT_EQ(f->boxX, x0) << what;
    EXPECT_EQ(f->boxY, y0) << what;
    EXPECT_EQ(f->boxWidth, x1 - x0 + 1) << what;
    EXPECT_EQ(f->boxHeight, y1 - y0 + 1) << what;
}

// Gives a test an empty region in slot 0. Regions from earlier rounds are reset first, so pointers
// from a previous call must not be used again, and the first part added gets index 0.
DrapeRegion *floodRegionAt0()
{
    initAgainRegionDataNoGUI();
    int r = initNextRegion(0);
    EXPECT_EQ(r, 0);
    return getRegionPointer()[r];
}

// A 9 x 7 model: a left block (40, 90, 160) with a step of colours at
// distances 10 and 11 from it, a red right part and a diagonal-only pixel.
constexpr int kW = 9, kH = 7;
std::vector<Rgb> stepModel()
{
    std::vector<Rgb> px(size_t(kW) * kH, {200, 30, 20});
    // Columns 0 to 3 form the left block, 28 pixels over the full height; the single pixels below
    // are then set over the red remainder.
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < 4; x++) px[size_t(y) * kW + x] = {40, 90, 160};
    px[size_t(2) * kW + 4] = {46, 98, 160};   // distance 10
    px[size_t(4) * kW + 4] = {46, 98, 161};   // distance sqrt(101): beyond 10
    px[size_t(6) * kW + 5] = {40, 90, 160};   // touches (4, 5) only diagonally... below the step
    px[size_t(5) * kW + 4] = {200, 30, 20};
    return px;
}

TEST(Fill, GrowsByTheToleranceRuleAndMatchesABreadthFirstFill)
{
    qtest::TempDir dir;
    std::vector<Rgb> px = stepModel();
    loadPixels(dir, kW, kH, px, "PNG24:");
    struct Case {
        int x, y, tol;
        const char *what;
    } cases[] = {
        {1, 1, 0, "tolerance 0: the seed's colour only"},
        {1, 1, 10, "a colour at distance t joins"},
        {1, 1, 9, "below t it does not"},
        {0, 0, 10, "seed in the top left corner"},
        {8, 0, 0, "seed on the right border"},
        {0, 6, 10, "seed on the bottom border"},
        {8, 6, 255, "seed in the far corner, everything joins"},
        {6, 3, 0, "the red part stops at the step"},
    };
    // Each case starts from a fresh region, which is why the part index must be 0. The case with
    // tolerance 255 takes in the whole model because red and the block's colour are sqrt(25600 +
    // 3600 + 19600) ~ 221 apart.
    for (const Case &c : cases) {
        DrapeRegion *g = floodRegionAt0();
        int part = newFloodPoint(g, c.x, c.y, c.tol, 1);
        ASSERT_EQ(part, 0);
        ASSERT_TRUE(fill(g, part));
        expectPart(g->floodParts[0], kW, kH, bfs(kW, kH, px, c.x, c.y, c.tol), c.what);
    }
    // Diagonal neighbours are not joined: (5, 6) has the seed's colour but
    // touches the block only across a corner of (4, 5).
    DrapeRegion *g = floodRegionAt0();
    fill(g, newFloodPoint(g, 0, 6, 0, 1));
    EXPECT_FALSE(pixelOn(&g->floodParts[0]->bitmap, 5, 6));
    EXPECT_TRUE(pixelOn(&g->floodParts[0]->bitmap, 3, 6));
}

// A seed at x = width or y = height is accepted and pulled back by one: (9, 3) becomes (8, 3) and
// (2, 7) becomes (2, 6) on the 9 x 7 model.
TEST(Fill, ASeedOnTheFarEdgeIsTakenAtTheLastColumnOrRow)
{
    qtest::TempDir dir;
    std::vector<Rgb> px = stepModel();
    loadPixels(dir, kW, kH, px, "PNG24:");
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {{kW, 3, kW - 1, 3}, {2, kH, 2, kH - 1}, {kW, kH, kW - 1, kH - 1}};
    for (const Case &c : cases) {
        DrapeRegion *g = floodRegionAt0();
        int part = newFloodPoint(g, c.x, c.y, 0, 1);
        ASSERT_TRUE(fill(g, part));
        // Read after both newFloodPoint and fill have run, so the test does not fix which of the
        // two moves the seed.
        EXPECT_EQ(g->floodParts[part]->seedX, c.wantX);
        EXPECT_EQ(g->floodParts[part]->seedY, c.wantY);
        expectPart(g->floodParts[part], kW, kH, bfs(kW, kH, px, c.wantX, c.wantY, 0), "edge seed");
    }
}

TEST(Fill, ModelTypesGrowOnTheirColours)
{
    qtest::TempDir dir;
    // Indexed: four palette colours, two of them 12 apart.
    std::vector<Rgb> px(size_t(kW) * kH);
    // Columns 0 to 2 and 3 to 4 differ by 12 in green only; the colours to the right are far
    // beyond either tolerance used below.
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            px[size_t(y) * kW + x] = x < 3 ? Rgb{10, 200, 30} : x < 5 ? Rgb{10, 212, 30} : y < 3 ? Rgb{250, 0, 90} : Rgb{0, 0, 255};
    struct Case {
        const char *flavour;
        std::vector<std::string> options;
        int type;
    } cases[] = {
        {"PNG8:", {}, 1},
        {"PNG32:", {"-alpha", "set", "-channel", "A", "-fx", "i/10", "+channel"}, 7},
    };
    for (const Case &c : cases) {
        // In the PNG32 case alpha rises with the column, from 0 to 0.8, while the expected part
        // comes from the colours alone, so alpha must not influence the fill.
        loadPixels(dir, kW, kH, px, c.flavour, c.options);
        // The type is asserted before filling, so that a file stored in another layout cannot pass
        // as a test of this one.
        ASSERT_EQ(getImageType(), c.type) << c.flavour;
        // From the seed at (1, 1), tolerance 11 gives the three left columns (21 pixels) and
        // tolerance 12 the five left ones (35 pixels).
        for (int tol : {11, 12}) {
            DrapeRegion *g = floodRegionAt0();
            fill(g, newFloodPoint(g, 1, 1, tol, 1));
            expectPart(g->floodParts[0], kW, kH, bfs(kW, kH, px, 1, 1, tol), c.flavour);
        }
    }
    // Grey: levels 100, 104 and 180; 104 lies sqrt(3 x 16) ~ 6.9 away.
    std::vector<Rgb> grey(size_t(kW) * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) grey[size_t(y) * kW + x] = x < 4 ? Rgb{100, 100, 100} : y < 4 ? Rgb{104, 104, 104} : Rgb{180, 180, 180};
    loadPixels(dir, kW, kH, grey, "PNG8:", {"-colorspace", "Gray"});
    EXPECT_TRUE(getImageIsGrey());
    // The squared distance between the two nearest levels is 48: above 6 x 6 = 36, so only the 28
    // pixels of level 100 join, but below 7 x 7 = 49, so the 20 pixels of level 104 join too.
    for (int tol : {6, 7}) {
        DrapeRegion *g = floodRegionAt0();
        fill(g, newFloodPoint(g, 0, 0, tol, 1));
        expectPart(g->floodParts[0], kW, kH, bfs(kW, kH, grey, 0, 0, tol), "grey");
    }
    // Bilevel: black and white, joined only at the largest tolerance.
    std::vector<Rgb> bw(size_t(kW) * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) bw[size_t(y) * kW + x] = (x + 2 * y) % 5 < 2 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    loadPixels(dir, kW, kH, bw, "PNG:", {"-monochrome", "-define", "png:bit-depth=1"});
    ASSERT_EQ(getImageType(), 0);
    // The seed (2, 0) is white, as (2 + 0) % 5 is not below 2. Black lies sqrt(3 x 255 x 255) ~
    // 441.7 away by the rule in bfs, so the white area alone is expected in both rounds.
    for (int tol : {0, 255}) {
        DrapeRegion *g = floodRegionAt0();
        fill(g, newFloodPoint(g, 2, 0, tol, 1));
        expectPart(g->floodParts[0], kW, kH, bfs(kW, kH, bw, 2, 0, tol), "bilevel");
    }
}

TEST(Fill, AgreesWithImageMagicksFloodFill)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    qtest::TempDir dir;
    // Areas whose colours lie within half the tolerance of each other or
    // beyond twice it, with light noise inside each area.
    const int w = 40, h = 30, tol = 40;
    std::vector<Rgb> px(size_t(w) * h);
    unsigned seed = 7;
    // A small generator with a fixed start gives the same picture on every run; its values run
    // from -3 to 3.
    auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 7) - 3;
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // A disc around (20, 14) with a blue area left of column 13 and green elsewhere; the
            // three seeds below fall one in each. The base channels lie between 30 and 200, so the
            // noise cannot leave the byte range.
            Rgb base = (x - 20) * (x - 20) + (y - 14) * (y - 14) < 80 ? Rgb{200, 60, 40} : x < 13 ? Rgb{60, 90, 180} : Rgb{30, 170, 90};
            // Two pixels of one area differ by at most 6 per channel, about 10.4 in all and well
            // under half of 40. Braces also fix the order of the three noise calls, which keeps
            // the picture repeatable.
            px[size_t(y) * w + x] = {base.r + noise(), base.g + noise(), base.b + noise()};
        }
    std::string png = loadPixels(dir, w, h, px, "PNG24:");
    for (auto [sx, sy] : std::vector<std::pair<int, int>>{{20, 14}, {3, 3}, {35, 25}}) {
        DrapeRegion *g = floodRegionAt0();
        fill(g, newFloodPoint(g, sx, sy, tol, 1));
        std::string out = dir.file("im.ppm");
        char fuzz[32];
        // ImageMagick takes the tolerance as a percentage of the full channel range: 40 becomes
        // 15.6863%.
        snprintf(fuzz, sizeof fuzz, "%.4f%%", tol * 100.0 / 255.0);
        ASSERT_EQ(qtest::run({"convert", png, "-fuzz", fuzz, "-fill", "white", "-draw",
                              "color " + std::to_string(sx) + "," + std::to_string(sy) + " floodfill", "PPM:" + out}),
                  0);
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(out), r));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint16_t *s = &r.samples[(size_t(y) * w + x) * 3];
                // White marks exactly the filled pixels, since no channel of the model goes above
                // 203.
                bool white = s[0] == 255 && s[1] == 255 && s[2] == 255;
                ASSERT_EQ(pixelOn(&g->floodParts[0]->bitmap, x, y), white) << sx << "," << sy << " at " << x << "," << y;
            }
    }
}

// Follows three parts through lookup, removal and merging, then fills the region's part list up.
// The steps build on each other: the removed flags set for one check are what the next one relies
// on.
TEST(FloodParts, LookupMergesAndTheLimit)
{
    qtest::TempDir dir;
    std::vector<Rgb> px = stepModel();
    loadPixels(dir, kW, kH, px, "PNG24:");
    DrapeRegion *g = floodRegionAt0();
    int a = newFloodPoint(g, 1, 1, 0, 1), b = newFloodPoint(g, 7, 1, 0, 1), c = newFloodPoint(g, 1, 3, 0, 1);
    for (int p : {a, b, c}) fill(g, p);
    EXPECT_EQ(floodPointExist(g, 2, 5), a);  // a and c hold the same pixels: the lower index
    EXPECT_EQ(floodPointExist(g, 8, 6), b);
    // (4, 2) is the step pixel at distance 10, so at tolerance 0 it belongs to no part and the
    // lookup gives -1.
    EXPECT_EQ(floodPointExist(g, 4, 2), -1);
    g->floodParts[a]->removed = 1;
    EXPECT_EQ(floodPointExist(g, 2, 5), c);
    // The merge leaves removed parts out.
    g->floodParts[c]->removed = 1;
    ASSERT_TRUE(subRegionToRegion(g));
    EXPECT_EQ(g->floodDone, 1);
    // The red part: columns 4 to 8, less the step pixels and the blue (5, 6).
    EXPECT_EQ(g->floodBox.x, 4);
    EXPECT_EQ(g->boxX, 4);
    EXPECT_EQ(g->floodBox.width, 5);
    EXPECT_EQ(g->floodBox.height, kH);
    // The mask is 5 pixels larger than the box in each direction, here 10 x 12 for a box of 5 x 7.
    EXPECT_EQ(g->mask.width, 5 + 5);
    EXPECT_EQ(g->mask.height, kH + 5);
    // Mask coordinates count from the box corner, so the model's x is reduced by 4; y stays as it
    // is because the box starts at row 0.
    EXPECT_TRUE(pixelOn(&g->mask, 8 - 4, 0));
    EXPECT_FALSE(pixelOn(&g->mask, 4 - 4, 2));
    EXPECT_FALSE(pixelOn(&g->mask, 5 - 4, 6));
    // An empty merge: no box, an empty mask.
    g->floodParts[b]->removed = 1;
    // Merging nothing is still a success; it must also replace the box and mask left by the merge
    // before.
    ASSERT_TRUE(subRegionToRegion(g));
    EXPECT_EQ(g->floodBox.width, 0);
    EXPECT_EQ(g->boxWidth, 0);
    for (int y = 0; y < g->mask.height; y++)
        for (int x = 0; x < g->mask.width; x++) ASSERT_FALSE(pixelOn(&g->mask, x, y));
    // 100 parts, the 101st refused.
    while (g->floodPartCount < kMaxFloodParts) ASSERT_GE(newFloodPoint(g, 0, 0, 5, 1), 0);
    EXPECT_EQ(newFloodPoint(g, 0, 0, 5, 1), -1);
    EXPECT_EQ(g->floodPartCount, kMaxFloodParts);
    // buildFloodBmp gives a part without a bitmap a full cleared one.
    freeTextureBitmap(&g->floodParts[3]->bitmap);
    ASSERT_TRUE(buildFloodBmp(g));
    EXPECT_EQ(g->floodParts[3]->bitmap.width, kW + 1);
    EXPECT_EQ(g->floodParts[3]->bitmap.height, kH + 1);
}

TEST(FloodParts, ProjectsKeepSeedsAndOldProjectsStillLoad)
{
    qtest::TempDir dir;
    std::vector<Rgb> px = stepModel();
    loadPixels(dir, kW, kH, px, "PNG24:");
    DrapeRegion *g = floodRegionAt0();
    fill(g, newFloodPoint(g, 7, 4, 0, 1));
    fill(g, newFloodPoint(g, 2, 3, 10, 1));
    subRegionToRegion(g);
    // No user closes the region here, so the drawing state and the last region are set by hand
    // before saving.
    setDrawingRegion(false);
    setPLastRegion(1);
    std::string pp = dir.file("p.drape");
    ASSERT_EQ(saveDrapeProject(pp.c_str(), false), 1);
    // Resetting before the load makes sure that the values checked below come from the file and
    // not from the regions just saved.
    initAgainRegionDataNoGUI();
    ASSERT_NE(doLoad(pp.c_str(), kLoadProject), 0);
    // Fetched again because the reset and the load replace what the old pointer referred to.
    g = getRegionPointer()[0];
    ASSERT_EQ(g->floodPartCount, 2);
    EXPECT_EQ(g->floodParts[0]->seedX, 7);
    EXPECT_EQ(g->floodParts[0]->seedY, 4);
    EXPECT_EQ(g->floodParts[1]->seedX, 2);
    EXPECT_EQ(g->floodParts[1]->seedY, 3);
    // The merged mask came back with the load.
    EXPECT_EQ(g->floodDone, 1);
    ASSERT_NE(g->mask.bits, nullptr);
    EXPECT_TRUE(pixelOn(&g->mask, 2 - g->boxX, 3 - g->boxY));
    EXPECT_TRUE(pixelOn(&g->mask, 7 - g->boxX, 4 - g->boxY));
    // A project written before the seeds were kept: the seed is the part's
    // first set pixel.
    std::string seed = qtest::sourceDir() + "/platform/drape_engine/fuzz/corpus/project/seed1.drape";
    ASSERT_NE(doLoad(seed.c_str(), kLoadProject), 0);
    g = getRegionPointer()[0];
    ASSERT_GE(g->floodPartCount, 1);
    const FloodPart *f = g->floodParts[0];
    bool any = false;
    // Scans row by row and stops at the first set pixel; both loop conditions look at the flag so
    // that no later pixel is compared with the seed.
    for (int y = 0; y < f->bitmap.height && !any; y++)
        for (int x = 0; x < f->bitmap.width && !any; x++)
            if (pixelOn(&f->bitmap, x, y)) {
                EXPECT_EQ(f->seedX, x);
                EXPECT_EQ(f->seedY, y);
                any = true;
            }
    // A part with no set pixel has no first one, so its seed must fall back to the box corner.
    if (!any) {
        EXPECT_EQ(f->seedX, f->boxX);
        EXPECT_EQ(f->seedY, f->boxY);
    }
}

// ---- the mapping grid --------------------------------------------------------

constexpr int kMW = 80, kMH = 50, kTW = 7, kTH = 5;

// Division rounded down, where C++ rounds towards zero: fdiv(-7, 5) is -2, not -1. Texture
// coordinates left of or above the anchor need this, or the texel next to it would be twice as
// wide. The divisor must not be 0.
long long fdiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// Remainder in 0 to b - 1 for a positive b, so that negative coordinates still find a texel:
// fmod2(-7, 5) is -2 + 5 = 3.
long long fmod2(long long a, long long b) { return ((a % b) + b) % b; }

// Fixture for the grid tests: it loads an 80 x 50 model and a 7 x 5 texture and resets the regions
// before and after each test. Tests take a region from rectRegion, give it a grid, and compare the
// picture from render with another picture or with texels from tex.
class Mesh : public testing::Test {
protected:
    void SetUp() override
    {
        adlibInitLoader();
        libInitColors();
        texturesInitNoGUI();
        clearTextures();
        initAgainRegionDataNoGUI();
        setCurMap(0);
        std::vector<Rgb> m(size_t(kMW) * kMH), t(size_t(kTW) * kTH);
        for (int y = 0; y < kMH; y++)
            for (int x = 0; x < kMW; x++) m[size_t(y) * kMW + x] = {x * 3, y * 5, 90};
        // Red depends on the column alone and green on the row, so all 35 texels differ and a
        // shift by a single texel shows up in the picture.
        for (int y = 0; y < kTH; y++)
            for (int x = 0; x < kTW; x++) t[size_t(y) * kTW + x] = {30 + 30 * x, 20 + 50 * y, 250 - 9 * x - 17 * y};
        tex = t;
        loadPixels(dir, kMW, kMH, m, "PNG24:");
        std::string tp = dir.file("t.ppm");
        // The size is written out here and must be changed together with kTW and kTH.
        std::string text = "P6\n7 5\n255\n";
        for (const Rgb &c : t) text += char(c.r), text += char(c.g), text += char(c.b);
        ASSERT_TRUE(qtest::writeFile(tp, text));
        // The position is chosen before loading so that the texture lands in slot 0, where
        // rectRegion picks it up.
        setCurTexturePos(0);
        ASSERT_EQ(doLoad(tp.c_str(), kLoadTexture), 0);
    }
    void TearDown() override { initAgainRegionDataNoGUI(); }
    // A rendered rectangle region x0 .. x1 by y0 .. y1 with a texture map.
    DrapeRegion *rectRegion(int x0, int y0, int x1, int y1)
    {
        DrapeRegion *g = newDrapeRegion();
        // The outline is closed by repeating its first corner: five points are stored while
        // pointCount is 4.
        int pts[] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
        std::memcpy(g->points, pts, sizeof pts);
        g->pointCount = 4;
        g->rendered = 1;
        EXPECT_TRUE(makeVectorBitmap(g, 1.0, nullptr));
        RegionMap &m = g->maps[0];
        m.mode = kMapTexture;
        m.texture = getTextures()[0];
        m.scale = 100;
        // Anchor and offset differ between x and y, so a mix-up of the axes would change the
        // picture.
        m.anchorX = 9, m.anchorY = 11, m.offsetX = 2, m.offsetY = 3;
        getRegionPointer()[0] = g;
        setPLastRegion(1);
        return g;
    }
    std::vector<unsigned char> render()
    {
        renderDrape();
        const unsigned char *s = getShowImageData();
        // Copied, so that a picture can be kept and compared after the engine has drawn the next
        // one.
        return std::vector<unsigned char>(s, s + size_t(kMW) * kMH * 3);
    }
    // The texel at texture coordinates of a reference point (1/256 pixels).
    Rgb texelAt(const RegionMap &m, long long rx256, long long ry256)
    {
        // Measured from the centre of the anchor pixel, hence the 128, which is half a pixel in
        // these units.
        long long dx = rx256 - (m.anchorX * 256LL + 128), dy = ry256 - (m.anchorY * 256LL + 128);
        // At scale 100 without rotation one texel covers one pixel, and the factor and shift come
        // down to dividing by 256. For rx256 = 2688 (x = 10.5) and anchor 9, dx is 256, giving 1 +
        // 2 = 3. The region's scale and angle are not read, so this holds only for maps left as
        // rectRegion sets them.
        long long tu = fdiv(65536LL * dx, 1LL << 24) + m.offsetX, tv = fdiv(65536LL * dy, 1LL << 24) + m.offsetY;
        return tex[size_t(fmod2(tv, kTH)) * kTW + size_t(fmod2(tu, kTW))];
    }
    // Draws one vector into the region in slot 0, whichever region is passed; set 0 is horizontal,
    // any other value vertical. The points are x, y pairs.
    static void addVector(DrapeRegion *g, int set, const std::vector<int> &pts)
    {
        int v = set ? addVertVector(getRegionPointer(), 0) : addHorVector(getRegionPointer(), 0);
        ASSERT_GE(v, 0);
        for (size_t k = 0; k + 1 < pts.size(); k += 2) ASSERT_TRUE(addVectorPoint(getRegionPointer(), 0, v, pts[k], pts[k + 1]));
        (void)g;
    }
    qtest::TempDir dir;
    std::vector<Rgb> tex;
};

TEST_F(Mesh, TheRegularLatticeOverOddBoxes)
{
    struct Case {
        int d, x0, y0, x1, y1;
    } cases[] = {{2, 3, 4, 40, 27}, {5, 1, 2, 78, 45}, {12, 7, 3, 50, 36}};
    for (const Case &c : cases) {
        DrapeRegion *g = rectRegion(c.x0, c.y0, c.x1, c.y1);
        g->density = c.d;
        ASSERT_TRUE(initGrid(g)) << c.d;
        int w = c.x1 - c.x0, h = c.y1 - c.y0;
        ASSERT_EQ(g->horVectorCount, c.d + 1);
        ASSERT_EQ(g->vertVectorCount, c.d + 1);
        for (int i = 0; i <= c.d; i++)
            for (int j = 0; j <= c.d; j++) {
                // Each crossing is rounded from the exact fraction of the box, so rounding errors
                // do not add up along a row. For the first case the middle column is 3 +
                // lround(18.5) = 22.
                int x = c.x0 + int(std::lround(double(j) * w / c.d)), y = c.y0 + int(std::lround(double(i) * h / c.d));
                ASSERT_EQ(g->horVectors[i]->points[2 * j], x) << c.d << " " << i << " " << j;
                ASSERT_EQ(g->horVectors[i]->points[2 * j + 1], y);
                // A crossing is stored twice, as point j of horizontal vector i and as point i of
                // vertical vector j, and both copies must agree.
                ASSERT_EQ(g->vertVectors[j]->points[2 * i], x);
                ASSERT_EQ(g->vertVectors[j]->points[2 * i + 1], y);
            }
        EXPECT_EQ(g->patchCount, c.d * c.d);
        EXPECT_EQ(g->patches[0].columns, c.d + 1);
        // A lattice already there is kept: a moved point stays.
        g->horVectors[1]->points[2] += 1;
        g->vertVectors[1]->points[2] += 1;
        ASSERT_TRUE(initGrid(g));
        EXPECT_EQ(g->horVectors[1]->points[2], c.x0 + int(std::lround(double(w) / c.d)) + 1);
    }
}

TEST_F(Mesh, AnUnbentRegularGridMapsAsNoGrid)
{
    DrapeRegion *g = rectRegion(5, 4, 71, 43);
    // A scale and angle off the plain case make small errors in the reference coordinates visible.
    g->maps[0].scale = 70;
    g->maps[0].angle = 17;
    std::vector<unsigned char> flat = render();
    std::vector<int64_t> flatCoords;
    for (int y = 0; y < kMH; y++)
        for (int x = 0; x < kMW; x++) {
            // The coordinates without a grid are kept in scan order, two per pixel, for the index
            // i below.
            int64_t tu, tv;
            translatePoint(0, 0, x, y, &tu, &tv);
            flatCoords.push_back(tu), flatCoords.push_back(tv);
        }
    // Neither density divides the 66 x 39 box evenly: density 7 gives columns of 9 and 10 pixels.
    // The uneven cells must still leave the mapping unchanged.
    for (int d : {2, 7}) {
        g->density = d;
        ASSERT_TRUE(initGrid(g));
        EXPECT_EQ(render(), flat) << "density " << d;
        // Through the mesh's quads point by point, too.
        size_t i = 0, bad = 0;
        for (int y = 0; y < kMH; y++)
            for (int x = 0; x < kMW; x++, i += 2) {
                int64_t tu, tv;
                translatePoint(0, 0, x, y, &tu, &tv);
                // Counted instead of asserted per pixel, so a failure gives one line per density
                // and not thousands.
                bad += tu != flatCoords[i] || tv != flatCoords[i + 1];
            }
        EXPECT_EQ(bad, 0u) << "density " << d;
    }
}

TEST_F(Mesh, ADraggedColumnAndTheAspectFlag)
{
    // Density 2 over 10 .. 50 by 10 .. 30; the region reaches to 75.
    DrapeRegion *g = rectRegion(10, 10, 75, 30);
    ASSERT_TRUE(initGrid(g));
    // The lattice is over the box: lay it over 10 .. 50 instead.
    for (int i = 0; i <= 2; i++)
        for (int j = 0; j <= 2; j++) {
            // Columns at 10, 30 and 50, rows at 10, 20 and 30, written to both vectors of each
            // crossing.
            g->horVectors[i]->points[2 * j] = g->vertVectors[j]->points[2 * i] = 10 + 20 * j;
            g->horVectors[i]->points[2 * j + 1] = g->vertVectors[j]->points[2 * i + 1] = 10 + 10 * i;
        }
    // Drag the right column by its width: point 2 of every horizontal
    // vector with every point of vertical vector 2.
    for (int i = 0; i <= 2; i++) g->horVectors[i]->points[4] += 20, g->vertVectors[2]->points[2 * i] += 20;
    for (int aspect : {0, 1}) {
        g->aspect = aspect;
        // Called again in each round so that the mesh is built from the moved points and the
        // current aspect flag.
        ASSERT_TRUE(initGrid(g));
        std::vector<unsigned char> s = render();
        const RegionMap &m = g->maps[0];
        int bad = 0;
        for (int y = 10; y < 30; y++)
            for (int x = 10; x < 70; x++) {
                // Columns of 20 and 40 image pixels; the reference widths are
                // their arc lengths (20, 40), or their mean (30) with the aspect flag.
                double cx = x + 0.5, rx;
                // Without the flag, arc lengths equal the picture widths and x maps to itself.
                // With it, 20 pixels stretch to 30 and 40 shrink to 30: x = 20.5 gives 10 + 10.5 x
                // 1.5 = 25.75, and x = 50.5 gives 40 + 20.5 x 0.75 = 55.375.
                if (!aspect) rx = cx;
                else rx = cx < 30 ? 10 + (cx - 10) * 30 / 20 : 40 + (cx - 30) * 30 / 40;
                Rgb want = texelAt(m, std::llround(rx * 256), std::llround((y + 0.5) * 256));
                const unsigned char *p = &s[(size_t(y) * kMW + x) * 3];
                // Only the first three wrong pixels are printed, while all of them are counted for
                // the check below.
                if ((p[0] != want.r || p[1] != want.g || p[2] != want.b) && bad++ < 3)
                    ADD_FAILURE() << "aspect " << aspect << " at " << x << "," << y;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(Mesh, StraightVectorsEqualTheRegularGridOnTheSameCrossings)
{
    // A regular grid of density 2 bent at its middle crossing...
    DrapeRegion *g = rectRegion(10, 6, 70, 46);
    ASSERT_TRUE(initGrid(g));
    g->selectedSet = 0, g->selectedVector = 1, g->selectedPoint = 1;
    // The middle crossing moves from (40, 26) to (47, 21), with the same change in both vectors
    // that share it.
    g->horVectors[1]->points[2] += 7, g->horVectors[1]->points[3] -= 5;
    g->vertVectors[1]->points[2] += 7, g->vertVectors[1]->points[3] -= 5;
    ASSERT_TRUE(initGrid(g));
    std::vector<unsigned char> regular = render();
    std::vector<int32_t> lattice[2][3];
    for (int set = 0; set < 2; set++)
        for (int i = 0; i < 3; i++) {
            const GridVector *v = set ? g->vertVectors[i] : g->horVectors[i];
            // Six values are the three points of a vector; they are copied out because the grid
            // holding them is freed next.
            lattice[set][i].assign(v->points, v->points + 6);
        }
    // ...and a vector grid through the same points, in a shuffled order.
    freeAllGridData(g);
    g->gridType = GRID_VECTORS;
    // Adding the last vector first shows that the result does not depend on the order in which the
    // vectors were drawn.
    for (int set = 0; set < 2; set++)
        for (int i : {2, 0, 1}) addVector(g, set, std::vector<int>(lattice[set][i].begin(), lattice[set][i].end()));
    finishVector(g);
    ASSERT_TRUE(initGrid(g));
    EXPECT_EQ(render(), regular);
    // translatePoint gives the texel the renderer drew, inside and outside the mesh.
    const unsigned char *s = getShowImageData();
    for (int y = 6; y < 46; y += 3)
        for (int x = 10; x < 70; x += 2) {
            int64_t tu, tv;
            ASSERT_TRUE(translatePoint(0, 0, x, y, &tu, &tv));
            // The coordinates are whole texels that have not been wrapped, so they may be negative
            // or past the texture and are reduced to its size here.
            const Rgb &t = tex[size_t(fmod2(tv, kTH)) * kTW + size_t(fmod2(tu, kTW))];
            const unsigned char *p = s + (size_t(y) * kMW + x) * 3;
            ASSERT_EQ(p[0], t.r) << x << "," << y;
            ASSERT_EQ(p[1], t.g);
            ASSERT_EQ(p[2], t.b);
        }
}

TEST_F(Mesh, CurvedVectorsKeepTheTextureSizeAlongThem)
{
    DrapeRegion *g = rectRegion(0, 0, 80, 50);
    g->gridType = GRID_VECTORS;
    g->density = 8;
    // Two arches of the same shape, and two straight verticals.
    std::vector<int> arch{0, 20, 20, 10, 40, 6, 60, 10, 80, 20};
    std::vector<int> arch2 = arch;
    // Odd positions hold y, so the second arch is the first one moved down by 25; along a shared
    // shape the length is the same at any depth between the two.
    for (size_t k = 1; k < arch2.size(); k += 2) arch2[k] += 25;
    addVector(g, 0, arch);
    addVector(g, 0, arch2);
    addVector(g, 1, {5, 0, 5, 50});
    addVector(g, 1, {75, 0, 75, 50});
    ASSERT_TRUE(initGrid(g));
    // Arc length of the arch between x = 5 and x = 75.
    auto archLength = [&](double xa, double xb) {
        double len = 0;
        for (size_t k = 0; k + 3 < arch.size(); k += 2) {
            double ax = arch[k], ay = arch[k + 1], bx = arch[k + 2], by = arch[k + 3];
            double lo = std::max(ax, xa), hi = std::min(bx, xb);
            if (hi > lo) len += (hi - lo) / (bx - ax) * std::hypot(bx - ax, by - ay);
        }
        return len;
    };
    int64_t rx0, ry0, rx1, ry1;
    // Points just below the upper arch, near both verticals (y from the arch).
    ASSERT_TRUE(meshReference(g, 6, 32, &rx0, &ry0));
    ASSERT_TRUE(meshReference(g, 73, 32, &rx1, &ry1));
    // The reference coordinates are in 1/256 pixels.
    double along = (rx1 - rx0) / 256.0;
    // The bounds are the pixel centres of x = 6 and x = 73. The two outer segments give about 15.1
    // each and the two inner ones 20.4, together about 71 against 67 in a straight line.
    EXPECT_NEAR(along, archLength(6.5, 73.5), 1.5);
    EXPECT_GT(along, 67 + 2);  // longer than the straight distance
}

TEST_F(Mesh, IncorrectVectorsAndProjects)
{
    DrapeRegion *g = rectRegion(0, 0, 80, 50);
    g->gridType = GRID_VECTORS;
    g->density = 4;
    g->aspect = 1;
    g->showGrid = 1;
    addVector(g, 0, {0, 10, 80, 12});
    addVector(g, 0, {0, 40, 80, 38});
    addVector(g, 0, {0, 25, 30, 25});  // misses the right vertical
    addVector(g, 1, {10, 0, 10, 50});
    addVector(g, 1, {70, 0, 72, 50});
    addVector(g, 1, {40, 3});          // one point
    // The grid is refused as a whole while a vector fails to cross all those of the other set; the
    // caller has to delete the bad ones and call initGrid again.
    EXPECT_FALSE(initGrid(g));
    EXPECT_EQ(g->gridValid, 0);
    EXPECT_EQ(deleteIncorrectVectors(g), 2);
    EXPECT_EQ(g->horVectorCount, 2);
    EXPECT_EQ(g->vertVectorCount, 2);
    // The two good horizontals stay and keep their order, so index 1 is the one starting at y =
    // 40.
    EXPECT_EQ(g->horVectors[1]->points[1], 40);
    ASSERT_TRUE(initGrid(g));
    // Lowers the right end of the upper horizontal from y = 12 to 20, so the saved picture depends
    // on the vector's shape.
    g->horVectors[0]->points[3] = 20;  // bend it
    ASSERT_TRUE(initGrid(g));
    std::vector<unsigned char> bent = render();
    std::string pp = dir.file("grid.drape");
    ASSERT_EQ(saveDrapeProject(pp.c_str(), false), 1);
    initAgainRegionDataNoGUI();
    ASSERT_NE(doLoad(pp.c_str(), kLoadProject), 0);
    g = getRegionPointer()[0];
    EXPECT_EQ(g->gridType, GRID_VECTORS);
    EXPECT_EQ(g->density, 4);
    EXPECT_EQ(g->aspect, 1);
    EXPECT_EQ(g->showGrid, 1);
    EXPECT_EQ(g->horVectorCount, 2);
    // initGrid has not been called by the test since the load, so loading alone must leave the
    // grid valid.
    EXPECT_EQ(g->gridValid, 1);
    EXPECT_EQ(render(), bent);
}

TEST_F(Mesh, ABilinearQuadAgreesWithImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    DrapeRegion *g = rectRegion(0, 0, kMW, kMH);
    g->gridType = GRID_VECTORS;
    g->density = 4;
    // One cell: a quadrilateral of straight sides, the vectors reaching past it.
    const double P[4][2] = {{10, 8}, {70, 4}, {75, 46}, {5, 42}};  // (0,0), (1,0), (1,1), (0,1)
    // Top and bottom edges run left to right, left and right edges top to bottom, so each corner
    // is an end point of two vectors.
    addVector(g, 0, {int(P[0][0]), int(P[0][1]), int(P[1][0]), int(P[1][1])});
    addVector(g, 0, {int(P[3][0]), int(P[3][1]), int(P[2][0]), int(P[2][1])});
    addVector(g, 1, {int(P[0][0]), int(P[0][1]), int(P[3][0]), int(P[3][1])});
    addVector(g, 1, {int(P[1][0]), int(P[1][1]), int(P[2][0]), int(P[2][1])});
    ASSERT_TRUE(initGrid(g));
    std::vector<unsigned char> ours = render();
    // The reference rectangle: the mean lengths of opposite sides. The outside
    // tool samples the tiled texture at the nearest texel (its "point" filter
    // alone still interpolates a distortion).
    double W = (std::hypot(60, -4) + std::hypot(70, 4)) / 2, H = (std::hypot(-5, 34) + std::hypot(5, 42)) / 2;
    const RegionMap &m = g->maps[0];
    auto src = [&](double rx, double ry) {
        // Turns a reference position into texture coordinates with the region's anchor and offset,
        // as texelAt does but without rounding down. The first corner (10, 8) gives (2.5, -0.5);
        // the tile setting below takes care of positions outside the texture.
        return std::to_string(rx - m.anchorX - 0.5 + m.offsetX) + "," + std::to_string(ry - m.anchorY - 0.5 + m.offsetY);
    };
    const double R[4][2] = {{10, 8}, {10 + W, 8}, {10 + W, 8 + H}, {10, 8 + H}};
    std::string args;
    // ImageMagick expects the source point before its destination in each pair, here texture first
    // and picture second.
    for (int k = 0; k < 4; k++) args += src(R[k][0], R[k][1]) + " " + std::to_string(P[k][0]) + "," + std::to_string(P[k][1]) + " ";
    std::string out = dir.file("im.ppm");
    ASSERT_EQ(qtest::run({"convert", dir.file("t.ppm"), "-virtual-pixel", "tile", "-filter", "point", "-interpolate", "nearest", "-define",
                          "distort:viewport=" + std::to_string(kMW) + "x" + std::to_string(kMH) + "+0+0", "-distort",
                          "BilinearForward", args, "+repage", "PPM:" + out}),
              0);
    qtest::Raster im;
    ASSERT_TRUE(qtest::parsePnm(qtest::readFile(out), im));
    ASSERT_EQ(im.width, kMW);
    int inside = 0, differ = 0;
    for (int y = 0; y < kMH; y++)
        for (int x = 0; x < kMW; x++) {
            int64_t a, b;
            // Pixels outside the quadrilateral are left out, as the engine and the tool need not
            // continue the mapping there in the same way.
            if (!meshReference(g, x, y, &a, &b)) continue;
            inside++;
            const uint16_t *q = &im.samples[(size_t(y) * kMW + x) * size_t(im.channels)];
            const unsigned char *p = &ours[(size_t(y) * kMW + x) * 3];
            differ += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        }
    // The quadrilateral covers 2470 square pixels, so this guards against a pass with hardly any
    // pixel compared.
    EXPECT_GT(inside, 2000);
    // Up to 2 in 100 may differ, about 49 pixels, for samples that fall close to the border
    // between two texels.
    EXPECT_LE(differ, inside * 2 / 100) << differ << " of " << inside;
}

}  // namespace
