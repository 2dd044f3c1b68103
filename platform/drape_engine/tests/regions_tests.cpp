// The engine's region table: masks of outlines against a point-in-polygon
// test of our own and against ImageMagick, boxes, the changed flag, the
// table's order under insertion and freeing, the fresh region, and a saved
// and loaded project's masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

// A model of the size, loaded through doLoad.
void loadModel(const qtest::TempDir &dir, int w, int h)
{
    std::string path = dir.file("model" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    ASSERT_EQ(qtest::run({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:rgb(30,160,70)",
                          "PNG24:" + path}),
              0);
    // A failed ASSERT in a helper returns from the helper alone, so the calling test would carry
    // on without a model.
    ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
    ASSERT_EQ(getImageX(), w);
}

// Ray casting to the right from the pixel centre, with exact rational
// arithmetic on the doubled coordinates.
bool insideEvenOdd(const std::vector<int> &p, int px, int py)
{
    // Doubling turns the pixel centre px + 0.5 into the odd integer 2 px + 1 while every vertex
    // becomes even. A centre is therefore never level with a vertex, and the test below has no tie
    // in y.
    long long cx = 2LL * px + 1, cy = 2LL * py + 1;
    bool in = false;
    size_t n = p.size() / 2;
    // j trails i and starts at the last vertex, so the closing edge is covered without a repeated
    // first point.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        long long xi = 2LL * p[2 * i], yi = 2LL * p[2 * i + 1], xj = 2LL * p[2 * j], yj = 2LL * p[2 * j + 1];
        // Both ends on the same side means no crossing. Horizontal edges drop out here too, which
        // keeps den from being zero.
        if ((yi > cy) == (yj > cy)) continue;
        // x of the crossing > cx  <=>  (xj - xi) (cy - yi) / (yj - yi) + xi > cx
        long long num = (xj - xi) * (cy - yi), den = yj - yi;
        long long lhs = num, rhs = (cx - xi) * den;
        // Multiplying by a negative den turns the inequality round. For pixel (20,15) in the
        // triangle 10,10 80,20 30,70 the edge from 80,20 to 10,10 gives num 1260, den -20, rhs
        // 2380: 1260 < 2380, so the crossing lies to the right. It is the one such crossing, so
        // the pixel is inside.
        if (den > 0 ? lhs > rhs : lhs < rhs) in = !in;
    }
    return in;
}

// The distance of a point from the nearest outline segment.
double distanceToOutline(const std::vector<int> &p, double qx, double qy)
{
    double best = 1e18;
    size_t n = p.size() / 2;
    for (size_t i = 0; i < n; i++) {
        double ax = p[2 * i], ay = p[2 * i + 1], bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
        double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // t is the foot of the perpendicular as a fraction of the segment, clamped to its ends.
        // Two equal points give len 0 and would divide by zero, so the distance to that point is
        // used.
        double t = len > 0 ? std::clamp(((qx - ax) * dx + (qy - ay) * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(ax + t * dx - qx, ay + t * dy - qy));
    }
    return best;
}

// Builds a region outside the table from x,y pairs, which must not be empty. Slot pointCount holds
// a copy of point 0 to close the outline, so the array needs room for pointCount + 1 pairs. The
// caller frees the region or hands it to the table.
DrapeRegion *regionWith(const std::vector<int> &pts)
{
    DrapeRegion *g = newDrapeRegion();
    g->pointCount = static_cast<int>(pts.size() / 2);
    std::memcpy(g->points, pts.data(), pts.size() * sizeof(int));
    g->points[2 * g->pointCount] = pts[0];
    g->points[2 * g->pointCount + 1] = pts[1];
    return g;
}

// The mask starts at the box's corner, not the image's: with boxX 10, image column 12 is mask
// column 2. Box and mask must be built first. Callers also ask for pixels outside the box and
// expect false.
bool maskAt(const DrapeRegion *g, int x, int y) { return pixelOn(&g->mask, x - g->boxX, y - g->boxY); }

// Vertices alternate between r1 and r2. With an odd count the first and last both have radius r1,
// so two outer vertices meet at the seam. Rounding to whole pixels makes many of the 4999 vertices
// coincide.
std::vector<int> star(int points, int cx, int cy, int r1, int r2)
{
    std::vector<int> v;
    for (int i = 0; i < points; i++) {
        double a = 2 * M_PI * i / points;
        int r = i % 2 ? r2 : r1;
        v.push_back(cx + static_cast<int>(std::lround(r * std::cos(a))));
        v.push_back(cy + static_cast<int>(std::lround(r * std::sin(a))));
    }
    return v;
}

class EngineRegions : public ::testing::Test {
protected:
    // Zoom, scroll and offset live in the engine, not in the fixture, so a test that changes them
    // would otherwise affect the next one. These values make window and image coordinates agree.
    void SetUp() override
    {
        initRegionDataNoGUI();
        setImageZoom(1);
        setFullImage(false);
        setSbx(0);
        setSby(0);
        setImageOffset(0, 0, 0, 0);
    }
    // Some tests leave their regions in the table; this empties it for the next one.
    void TearDown() override { initAgainRegionDataNoGUI(); }
    qtest::TempDir dir;
};

struct Outline {
    const char *name;
    std::vector<int> points;
};

TEST_F(EngineRegions, MasksMatchThePointInPolygonRuleAndImageMagick)
{
    if (!qtest::haveTool("convert")) GTEST_SKIP() << "no ImageMagick";
    const int W = 120, H = 90;
    loadModel(dir, W, H);
    // The shapes cover slivers, concave corners, a self-crossing outline, vertices outside the
    // image, and edges at W and H, one past the last pixel.
    std::vector<Outline> outlines = {
        {"triangle", {10, 10, 80, 20, 30, 70}},
        {"thin triangle", {5, 5, 100, 7, 6, 12}},
        {"concave L", {10, 10, 60, 10, 60, 30, 30, 30, 30, 80, 10, 80}},
        {"bow tie", {10, 10, 90, 60, 90, 10, 10, 60}},
        {"touching the border", {-20, -5, 119, 0, 130, 89, 0, 100}},
        {"border region", {0, 0, W, 0, W, H, 0, H}},
        {"4999-point star", star(4999, 60, 45, 40, 20)},
    };
    for (const Outline &o : outlines) {
        SCOPED_TRACE(o.name);
        DrapeRegion *g = regionWith(o.points);
        // Starting from -1 shows that the call really wrote the flag.
        int changed = -1;
        ASSERT_TRUE(makeVectorBitmap(g, 1.0, &changed));
        EXPECT_EQ(changed, 1);
        // The mask has five spare columns and rows beyond the box: the first triangle spans x 10
        // to 80, so its box is 70 wide and its mask 75.
        EXPECT_EQ(g->mask.width, g->boxWidth + 5);
        EXPECT_EQ(g->mask.height, g->boxHeight + 5);
        int wrong = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (maskAt(g, x, y) != insideEvenOdd(o.points, x, y)) wrong++;
        EXPECT_EQ(wrong, 0);
        // ImageMagick's even-odd fill, on the pixels more than a pixel away
        // from the outline.
        std::string poly;
        for (size_t i = 0; i < o.points.size(); i += 2)
            poly += std::to_string(o.points[i]) + "," + std::to_string(o.points[i + 1]) + " ";
        std::string pgm = dir.file("mask.pgm");
        // Without antialiasing the pixels are plain black or white, so the threshold of 127 below
        // is unambiguous.
        ASSERT_EQ(qtest::run({"convert", "-size", std::to_string(W) + "x" + std::to_string(H), "xc:black", "+antialias",
                              "-fill", "white", "-draw", "fill-rule evenodd polygon " + poly, "-depth", "8", pgm}),
                  0);
        qtest::Raster r;
        ASSERT_TRUE(qtest::parsePnm(qtest::readFile(pgm), r));
        int compared = 0, differ = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // The distance is taken from the pixel's centre. Beside the L's left edge at x =
                // 10, column 11 has its centre exactly 1.5 away and is skipped; column 12 is
                // compared.
                if (distanceToOutline(o.points, x + 0.5, y + 0.5) <= 1.5) continue;
                compared++;
                bool magick = r.samples[(static_cast<size_t>(y) * W + x) * r.channels] > 127;
                if (magick != maskAt(g, x, y)) differ++;
            }
        // Guards against a pass in which every pixel was skipped.
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differ, 0);
        freeDrapeRegion(g);
    }
}

TEST_F(EngineRegions, TheBorderRegionCoversEveryPixel)
{
    loadModel(dir, 37, 23);
    DrapeRegion *g = regionWith({0, 0, 37, 0, 37, 23, 0, 23});
    ASSERT_TRUE(makeVectorBitmap(g, 1.0, nullptr));
    EXPECT_EQ(g->boxX, 0);
    EXPECT_EQ(g->boxWidth, 37);
    EXPECT_EQ(g->boxHeight, 23);
    int off = 0;
    for (int y = 0; y < 23; y++)
        for (int x = 0; x < 37; x++) off += !maskAt(g, x, y);
    EXPECT_EQ(off, 0);
    // Column 37 falls in the mask's spare columns, so this also checks that the padding is off.
    EXPECT_FALSE(maskAt(g, 37, 0));  // beyond the image
    freeDrapeRegion(g);
}

TEST_F(EngineRegions, BoxesAreClippedAndMayBeEmpty)
{
    loadModel(dir, 50, 40);
    struct Case {
        std::vector<int> pts;
        // The box expected after clipping to the 50 x 40 image. An outline wholly outside keeps
        // its own corner and gets size 0.
        int x, y, w, h;
    } cases[] = {
        {{10, 5, 20, 5, 20, 15}, 10, 5, 10, 10},   // x0 .. x1 - 1
        {{-10, -3, 60, 10, 5, 45}, 0, 0, 50, 40},  // clipped at all sides
        {{7, 1, 7, 30, 7, 12}, 7, 1, 0, 29},       // a vertical line: 0 wide
        {{70, 50, 80, 60, 75, 70}, 70, 50, 0, 0},  // outside: at least 0
    };
    for (const Case &c : cases) {
        DrapeRegion *g = regionWith(c.pts);
        int x, y, w, h;
        getRegionBox(g, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Bounds read without refreshing.
        g->points[0] = 0;
        int bx;
        // The first case still reports 10 although point 0 has moved to x = 0; a refresh would
        // give 0. Outputs that aren't wanted may be null.
        getRegionBounds(g, &bx, nullptr, nullptr, nullptr);
        EXPECT_EQ(bx, c.x);
        freeDrapeRegion(g);
    }
}

TEST_F(EngineRegions, ChangedReportsWhetherTheMaskDiffers)
{
    loadModel(dir, 50, 40);
    DrapeRegion *g = regionWith({10, 10, 30, 10, 30, 30, 10, 30});
    int changed = -1;
    makeVectorBitmap(g, 1.0, &changed);
    EXPECT_EQ(changed, 1);
    makeVectorBitmap(g, 1.0, &changed);
    EXPECT_EQ(changed, 0);
    // Index 4 is the x of the third point, so the box grows from 20 to 21 wide.
    g->points[4] = 31;  // one corner a pixel further
    makeVectorBitmap(g, 1.0, &changed);
    EXPECT_EQ(changed, 1);
    // The loop runs to pointCount inclusive so that the closing copy moves as well. The bits
    // relative to the box stay the same, so a change of position alone must count as changed.
    for (int k = 0; k <= g->pointCount; k++) g->points[2 * k] += 1;  // the same shape moved
    makeVectorBitmap(g, 1.0, &changed);
    EXPECT_EQ(changed, 1);
    freeDrapeRegion(g);
}

TEST_F(EngineRegions, RegionInRectFollowsZoomScrollAndOffset)
{
    loadModel(dir, 200, 100);
    DrapeRegion *g = regionWith({50, 20, 60, 20, 60, 30, 50, 30});
    // Called for its side effect of storing the box.
    getRegionBox(g, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(regionInRect(g, 45, 15, 10, 10));
    EXPECT_FALSE(regionInRect(g, 70, 0, 10, 10));
    setImageZoom(2);  // box at 100..122 x 40..62
    EXPECT_FALSE(regionInRect(g, 50, 20, 10, 10));
    EXPECT_TRUE(regionInRect(g, 118, 58, 4, 4));
    // Scroll counts in zoomed pixels: 50 * 2 - 100 + 7 = 7. The rectangle of columns 0 to 7 just
    // touches the region, and the one starting at 40 lies past its right end.
    setSbx(100);
    setImageOffset(7, 0, 7, 0);  // left edge at 7
    EXPECT_TRUE(regionInRect(g, 0, 40, 8, 2));
    EXPECT_FALSE(regionInRect(g, 40, 40, 8, 2));
    freeDrapeRegion(g);
}

TEST_F(EngineRegions, TableOrderUnderInsertionAndFreeing)
{
    DrapeRegion **t = getRegionPointer();
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(initNextRegion(1), i);
        EXPECT_TRUE(getDrawingRegion());
        t[i]->points[0] = 100 + i;
        setDrawingRegion(false);
        // initNextRegion fills the slot at the current count, and the test advances the count
        // itself before the next call.
        setPLastRegion(i + 1);
    }
    // Inserting at 1 moves the old entries 1 and 2 up to 2 and 3; the tags 100 to 102 in points[0]
    // show where each one went.
    ASSERT_TRUE(insertNewRegion(1, 0));
    EXPECT_EQ(t[0]->points[0], 100);
    EXPECT_EQ(t[1]->polygon, 0);
    EXPECT_EQ(t[1]->pointCount, 0);
    EXPECT_EQ(t[2]->points[0], 101);
    EXPECT_EQ(t[3]->points[0], 102);
    setPLastRegion(4);
    // Keeping the pointer shows that resetting slot 0 leaves the region object in slot 2 in place.
    DrapeRegion *second = t[2];
    ASSERT_TRUE(initRegionNoGUI(t, 1, 0, 0));
    EXPECT_EQ(t[0]->points[0], 0);
    EXPECT_EQ(t[2], second);
    // Freeing leaves a null hole; later entries don't move down.
    freeRegionData(2);
    EXPECT_EQ(t[2], nullptr);
    EXPECT_EQ(t[3]->points[0], 102);
    EXPECT_FALSE(insertNewRegion(kMaxRegions, 1));
    initAgainRegionDataNoGUI();
    EXPECT_EQ(getPLastRegion(), 0);
    EXPECT_EQ(getRegionSelected(), -1);
    EXPECT_FALSE(getDrawingRegion());
    // The bound is inclusive because the table has a slot at index kMaxRegions too.
    for (int i = 0; i <= kMaxRegions; i++) EXPECT_EQ(t[i], nullptr);
    setPLastRegion(kMaxRegions);
    EXPECT_EQ(initNextRegion(1), -1);
    // The slots are all null here, so the count goes back to 0 before TearDown runs.
    setPLastRegion(0);
}

TEST_F(EngineRegions, AFreshRegionHasTheSettledDefaults)
{
    ASSERT_EQ(initNextRegion(0), 0);
    const DrapeRegion *g = getRegionPointer()[0];
    EXPECT_EQ(g->polygon, 0);
    EXPECT_EQ(g->pointCount, 0);
    EXPECT_EQ(g->rendered, 0);
    EXPECT_EQ(g->floodDone, 0);
    EXPECT_EQ(g->currentFloodPart, -1);
    EXPECT_EQ(g->gridType, GRID_REGULAR);
    EXPECT_EQ(g->density, 2);
    EXPECT_EQ(g->selectedVector, -1);
    const int32_t curve[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    for (const RegionMap &m : g->maps) {
        EXPECT_EQ(m.mode, kMapColour);
        EXPECT_EQ(m.shade, kShadeOff);
        EXPECT_EQ(m.colour.screenR, 128);
        EXPECT_EQ(m.colour.screenG, 128);
        EXPECT_EQ(m.colour.screenB, 128);
        EXPECT_EQ(0, std::memcmp(m.shadeCurve, curve, sizeof curve));
        EXPECT_EQ(m.scale, 100);
        EXPECT_EQ(m.angle, 0);
        EXPECT_EQ(m.textureValue, 100);
        EXPECT_EQ(m.shadeStrength, 50);
        EXPECT_EQ(m.greyLevel, 128);
        // The OR is zero only if all four values are.
        EXPECT_EQ(m.offsetX | m.offsetY | m.anchorX | m.anchorY, 0);
    }
    EXPECT_TRUE(getShowPoints());
}

TEST_F(EngineRegions, ASavedAndLoadedProjectMasksAsBefore)
{
    loadModel(dir, 80, 60);
    DrapeRegion **t = getRegionPointer();
    std::vector<std::vector<int>> shapes = {{5, 5, 70, 8, 40, 50}, {10, 10, 60, 10, 60, 30, 30, 30, 30, 55, 10, 55}};
    for (size_t i = 0; i < shapes.size(); i++) {
        t[i] = regionWith(shapes[i]);
        makeVectorBitmap(t[i], 1.0, nullptr);
    }
    setPLastRegion(2);
    std::vector<std::vector<unsigned char>> before;
    // The bits are copied because the regions are freed before the load.
    for (int i = 0; i < 2; i++)
        before.emplace_back(t[i]->mask.bits, t[i]->mask.bits + t[i]->mask.rowBytes * t[i]->mask.height);
    std::string project = dir.file("p.drape");
    ASSERT_EQ(saveDrapeProject(project.c_str(), false), 1);
    // a file whose closing point differs from the first: the closing copy
    // is point 0 again after the load
    std::string text = qtest::readText(project);
    const std::string head = "#REGION=0\n#POINTS=3\n#CPOINTS=8\n";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos);
    // The 8 stored values are three points and the closing pair, four bytes each. The closing x
    // therefore starts at byte 6 * 4 = 24 and the closing y at 28.
    text[at + head.size() + 24] = char(77);
    text[at + head.size() + 28] = char(33);
    ASSERT_TRUE(qtest::writeFile(project, text));
    // Emptying the table first makes sure the masks compared below come from the load.
    initAgainRegionDataNoGUI();
    ASSERT_NE(doLoad(project.c_str(), kLoadProject), 0);
    ASSERT_EQ(getPLastRegion(), 2);
    EXPECT_EQ(t[0]->points[6], 5);
    EXPECT_EQ(t[0]->points[7], 5);
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(t[i]->mask.bits, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(t[i]->mask.bits, t[i]->mask.bits + t[i]->mask.rowBytes * t[i]->mask.height),
                  before[i]);
        // Checks the loaded boxes as well, since maskAt goes through boxX and boxY.
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 80; x++) ASSERT_EQ(maskAt(t[i], x, y), insideEvenOdd(shapes[i], x, y)) << x << "," << y;
    }
}

TEST(EngineBitmaps, BuildClearAndFree)
{
    DrapeBitmap b;
    ASSERT_TRUE(buildTextureBitmap(&b, 13, 3));
    // 13 pixels at one bit each round up to 2 bytes a row, so byte 5 is the second byte of row 2,
    // pixels 8 to 15. Setting the whole byte makes the check independent of bit order.
    EXPECT_EQ(b.rowBytes, 2);
    b.bits[5] = 0xff;
    EXPECT_TRUE(pixelOn(&b, 8, 2));
    clearTextureBitmap(&b);
    EXPECT_FALSE(pixelOn(&b, 8, 2));
    freeTextureBitmap(&b);
    EXPECT_EQ(b.bits, nullptr);
    EXPECT_FALSE(buildTextureBitmap(&b, 0, 3));
}

}  // namespace
