// The region editor's rules and region undo, headless: image coordinates,
// the pick tolerance, vertex and region hits, outline following, point
// insertion and deletion, drags, moves, the border region, deletion, and
// the undo and redo rings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

DrapeRegion **table() { return getRegionPointer(); }

// A finished polygon region at the end of the table.
int addPolygon(const std::vector<int> &pts)
{
    int i = getPLastRegion();
    EXPECT_EQ(initNextRegion(1), i);
    DrapeRegion *g = table()[i];
    g->pointCount = static_cast<int>(pts.size() / 2);
    std::memcpy(g->points, pts.data(), pts.size() * sizeof(int));
    g->points[2 * g->pointCount] = pts[0];
    g->points[2 * g->pointCount + 1] = pts[1];
    makeVectorBitmap(g, 1.0, nullptr);
    setDrawingRegion(false);
    setPLastRegion(i + 1);
    return i;
}

// A merged flood region covering a rectangle.
int addFlood(int x, int y, int w, int h)
{
    int i = getPLastRegion();
    initNextRegion(0);
    DrapeRegion *g = table()[i];
    g->floodDone = 1;
    g->floodBox = {x, y, w, h};
    getRegionBox(g, nullptr, nullptr, nullptr, nullptr);
    buildTextureBitmap(&g->mask, w + 5, h + 5);
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) g->mask.bits[r * g->mask.rowBytes + c / 8] |= 0x80 >> (c % 8);
    setDrawingRegion(false);
    setPLastRegion(i + 1);
    return i;
}

std::vector<int> outline(int region)
{
    const DrapeRegion *g = table()[region];
    return std::vector<int>(g->points, g->points + 2 * g->pointCount);
}

class Regions : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static qtest::TempDir dir;
        std::string path = dir.file("model.png");
        ASSERT_EQ(qtest::run({"convert", "-size", "400x300", "xc:rgb(30,160,70)", "PNG24:" + path}), 0);
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
    }
    void SetUp() override
    {
        setRegionEditorHooks({});
        regionEditorSetMode(NoRegions);
        initUndoStacks();
        clearUndoStacks();
        resetRegionEditorState();
        regionEditor() = RegionEditor{};
        setImageZoom(1);
        setFullImage(false);
        setSbx(0);
        setSby(0);
        setImageOffset(0, 0, 0, 0);
        regionEditorSetMode(EditRegions);
    }
    void TearDown() override
    {
        clearUndoStacks();
        initAgainRegionDataNoGUI();
    }
    // Every outline closed after an edit.
    void expectClosed()
    {
        int last = getDrawingRegion() ? getPLastRegion() : getPLastRegion() - 1;
        for (int r = 0; r <= last; r++)
            if (table()[r]) {
                EXPECT_TRUE(outlineClosed(table()[r])) << "region " << r;
            }
    }
};

TEST_F(Regions, ImageCoordinatesAndPickTolerance)
{
    struct Case {
        int code, sbx, sby, left, top, ex, ey, x, y;
    } cases[] = {
        {3, 10, 4, 4, 2, 20, 20, 8, 7},      // (20 + 10 - 4) / 3 = 8.67, (20 + 4 - 2) / 3 = 7.33
        {-2, 10, 4, 4, 2, 20, 20, 52, 44},   // / 0.5
        {1, 0, 0, 5, 5, 2, 5, -3, 0},        // left of the image
    };
    for (const Case &c : cases) {
        setImageZoom(c.code);
        setSbx(c.sbx);
        setSby(c.sby);
        setImageOffset(c.left, c.top, c.left, c.top);
        ImagePoint p = imagePointOf(c.ex, c.ey);
        EXPECT_EQ(p.x, c.x) << c.code;
        EXPECT_EQ(p.y, c.y) << c.code;
    }
    struct Tol {
        int code;
        double tolerance;
    } tols[] = {{-4, 24.0}, {1, 6.0}, {10, 1.0}, {3, 2.0}};
    for (const Tol &t : tols) {
        setImageZoom(t.code);
        EXPECT_DOUBLE_EQ(pickTolerance(), t.tolerance) << t.code;
    }
    // x = width and y = height still count as inside.
    EXPECT_FALSE(outsideImage(400, 300));
    EXPECT_TRUE(outsideImage(401, 0));
    EXPECT_TRUE(outsideImage(0, -1));
}

TEST_F(Regions, FindNearVertexStopsAfterTheSelectedRegion)
{
    addPolygon({50, 50, 90, 50, 90, 90});  // 0
    addPolygon({53, 50, 20, 20, 20, 80});  // 1
    addPolygon({55, 51, 99, 99, 10, 99});  // 2
    struct Case {
        int selected, grabbed, region, point;
    } cases[] = {
        {-1, -1, 0, 0},  // no selection: down to region 0
        {1, -1, 1, 0},   // stops after the selected one
        {2, -1, 2, 0},   // the top one is selected
        {1, 1, 2, 0},    // the selected region grabbed: skipped, still reached
        {0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        setRegionSelected(c.selected);
        for (int r = 0; r < 3; r++) table()[r]->grabbed = r == c.grabbed;
        VertexHit h = findNearVertex(52, 50);
        EXPECT_EQ(h.region, c.region) << c.selected << " " << c.grabbed;
        EXPECT_EQ(h.point, c.point);
    }
    for (int r = 0; r < 3; r++) table()[r]->grabbed = 0;
    EXPECT_EQ(findNearVertex(200, 200).region, -1);
    // At 1:2 the tolerance is 12 pixels.
    setImageZoom(-2);
    setRegionSelected(-1);
    EXPECT_EQ(findNearVertex(62, 50).region, 0);
    EXPECT_EQ(findNearVertex(50, 63).region, -1);
}

TEST_F(Regions, HitRegionRules)
{
    addPolygon({10, 10, 110, 10, 110, 110, 10, 110});  // 0: large square
    addFlood(40, 40, 30, 30);                          // 1: flood inside it
    addPolygon({50, 50, 60, 50, 60, 60, 50, 60});      // 2: small square above the flood
    // Inside the small square: the flood region below is met and wins at once.
    EXPECT_EQ(hitRegion(55, 55), 1);
    // In the flood only.
    EXPECT_EQ(hitRegion(45, 45), 1);
    // In the large square only.
    EXPECT_EQ(hitRegion(20, 20), 0);
    // The box's edges do not hit (strict), nor does anything outside.
    EXPECT_EQ(hitRegion(10, 20), -1);
    EXPECT_EQ(hitRegion(200, 20), -1);
    initAgainRegionDataNoGUI();
    // Two equal squares on top of each other: a tie goes to the lower index;
    // a nearer segment wins otherwise.
    addPolygon({10, 10, 50, 10, 50, 50, 10, 50});
    addPolygon({10, 10, 50, 10, 50, 50, 10, 50});
    addPolygon({32, 33, 90, 33, 90, 90, 32, 90});
    EXPECT_EQ(hitRegion(20, 20), 0);
    // |AB|^2 - |AQ|^2 - |BQ|^2: region 2's left edge 110, region 0's best
    // (right edge) 190.
    EXPECT_EQ(hitRegion(33, 34), 2);
    // Region 0's and 1's right edge 48, region 2's best 350: the tie
    // between 0 and 1 goes to 0.
    EXPECT_EQ(hitRegion(40, 48), 0);
}

// Three squares in a row share their vertical edges: region 0 spans x 0..40,
// 1 x 40..80, 2 x 80..120, each with a middle point on the shared edges.
class Follow : public Regions {
protected:
    void SetUp() override
    {
        Regions::SetUp();
        addPolygon({0, 100, 40, 100, 40, 120, 40, 140, 0, 140});
        addPolygon({40, 100, 80, 100, 80, 140, 40, 140, 40, 120});
        addPolygon({80, 100, 120, 100, 120, 140, 80, 140});
        setRegionSelected(-1);
    }
    // A polygon being drawn with the given points.
    void drawing(const std::vector<int> &pts)
    {
        ASSERT_TRUE(startPolygon());
        for (size_t i = 0; i < pts.size(); i += 2) ASSERT_TRUE(appendPolygonPoint(pts[i], pts[i + 1]));
    }
};

TEST_F(Follow, TakesTheShorterWayAlongSharedOutlines)
{
    // From (40,100) to (40,140): down the shared edge through (40,120) (40),
    // not round region 0 (120) nor region 1 (120).
    drawing({200, 200, 40, 100, 40, 140});
    ASSERT_TRUE(followOutline());
    std::vector<int> got = outline(3);
    std::vector<int> want = {200, 200, 40, 100, 40, 120, 40, 140};
    EXPECT_EQ(got, want);
    expectClosed();
}

TEST_F(Follow, NoPathSameVertexAndMissingVertices)
{
    drawing({200, 200, 0, 100, 300, 250});  // the last point is on no vertex
    EXPECT_FALSE(followOutline());
    EXPECT_EQ(table()[3]->pointCount, 3);
    abandonPolygon();
    drawing({200, 200, 40, 100, 40, 100});  // the same vertex twice
    EXPECT_FALSE(followOutline());
    abandonPolygon();
    drawing({0, 100});  // one point
    EXPECT_FALSE(followOutline());
    abandonPolygon();
    // A separate square: no way between the two.
    addPolygon({300, 10, 320, 10, 320, 30});
    drawing({0, 100, 320, 10});
    EXPECT_FALSE(followOutline());
    expectClosed();
}

TEST_F(Follow, AFullClosedListEndsWithoutAPath)
{
    // A long loop of 700 vertices 10 pixels apart (beyond the image, which
    // outlines may reach): (10 i, 200) out and (10 i, 260) back.
    initAgainRegionDataNoGUI();
    std::vector<int> loop;
    for (int i = 0; i < 350; i++) loop.insert(loop.end(), {10 * i, 200});
    for (int i = 349; i >= 0; i--) loop.insert(loop.end(), {10 * i, 260});
    addPolygon(loop);
    // Vertex 200 is 200 steps away: about 400 nodes closed before it.
    drawing({2000, 200, 0, 200});
    ASSERT_TRUE(followOutline());
    EXPECT_EQ(table()[1]->pointCount, 201);
    EXPECT_EQ(table()[1]->points[2], 1990);
    EXPECT_EQ(table()[1]->points[400], 0);
    expectClosed();
    abandonPolygon();
    // Vertex 349 needs about 690 closed nodes: the closed list of 600 fills.
    drawing({3490, 200, 0, 200});
    EXPECT_FALSE(followOutline());
    EXPECT_EQ(table()[1]->pointCount, 2);
}

TEST_F(Regions, InsertOutlinePoint)
{
    addPolygon({10, 10, 110, 10, 110, 110, 10, 110});
    addPolygon({200, 10, 300, 10, 300, 110});
    // Nearest segment: region 0's right edge.
    ASSERT_TRUE(insertOutlinePoint(111, 50));
    EXPECT_EQ(outline(0), (std::vector<int>{10, 10, 110, 10, 111, 50, 110, 110, 10, 110}));
    // The closing segment: the point goes before the closing copy.
    ASSERT_TRUE(insertOutlinePoint(9, 60));
    EXPECT_EQ(table()[0]->pointCount, 6);
    EXPECT_EQ(table()[0]->points[10], 9);
    expectClosed();
    // A tie between region 0's top edge and region 1's: the later wins.
    initAgainRegionDataNoGUI();
    addPolygon({10, 10, 110, 10, 60, 60});
    addPolygon({10, 10, 110, 10, 60, 80});
    ASSERT_TRUE(insertOutlinePoint(60, 10));
    EXPECT_EQ(table()[0]->pointCount, 3);
    EXPECT_EQ(table()[1]->pointCount, 4);
    // Outside the image, no regions, and 4999 points: nothing.
    EXPECT_FALSE(insertOutlinePoint(401, 10));
    std::vector<int> full;
    for (int i = 0; i < kMaxRegionPoints; i++) full.insert(full.end(), {20 + i % 50, 20 + i / 50});
    initAgainRegionDataNoGUI();
    EXPECT_FALSE(insertOutlinePoint(60, 10));
    addPolygon(full);
    int depth = undoDepth();
    EXPECT_FALSE(insertOutlinePoint(30, 30));
    EXPECT_EQ(table()[0]->pointCount, kMaxRegionPoints);
    EXPECT_EQ(undoDepth(), depth);
}

TEST_F(Regions, DeleteGrabbedPoints)
{
    addPolygon({10, 10, 110, 10, 110, 110, 10, 110});
    addPolygon({200, 10, 300, 10, 300, 110});
    ASSERT_EQ(grabVertices(11, 9, false), 1);  // point 0 of region 0
    EXPECT_EQ(deleteGrabbedPoints(), 1);
    EXPECT_EQ(outline(0), (std::vector<int>{110, 10, 110, 110, 10, 110}));
    expectClosed();
    // Three points stay three; the grab goes.
    ASSERT_EQ(grabVertices(110, 10, false), 1);
    EXPECT_EQ(deleteGrabbedPoints(), 0);
    EXPECT_EQ(table()[0]->pointCount, 3);
    EXPECT_EQ(table()[0]->grabbed, 0);
    EXPECT_EQ(grabVertices(300, 110, false), 1);
    EXPECT_EQ(deleteGrabbedPoints(), 0);
    EXPECT_EQ(table()[1]->grabbed, 0);
}

TEST_F(Regions, SharedVerticesMoveWithShiftOnly)
{
    addPolygon({10, 10, 60, 10, 60, 60});
    addPolygon({60, 10, 110, 10, 110, 60});
    // Without Shift only the top region.
    EXPECT_EQ(grabVertices(60, 10, false), 1);
    EXPECT_EQ(regionEditor().firstGrabbed, 1);
    moveGrabbedVertices(62, 14);
    releaseGrabbedVertices();
    EXPECT_EQ(table()[1]->points[0], 62);
    EXPECT_EQ(table()[1]->points[6], 62);  // the closing copy of point 0
    EXPECT_EQ(table()[0]->points[2], 60);
    // With Shift both (region 0's vertex at 60,10 and region 1's at 62,14
    // are both within 6 pixels of 61,12).
    EXPECT_EQ(grabVertices(61, 12, true), 2);
    moveGrabbedVertices(65, 15);
    releaseGrabbedVertices();
    EXPECT_EQ(table()[0]->points[2], 65);
    EXPECT_EQ(table()[1]->points[0], 65);
    EXPECT_EQ(table()[0]->grabbed + table()[1]->grabbed, 0);
    expectClosed();
}

TEST_F(Regions, DirtyRectanglesSpanTheVertexAndItsNeighbours)
{
    addPolygon({10, 20, 60, 10, 70, 80, 5, 50});
    ASSERT_EQ(grabVertices(60, 10, false), 1);
    computeDirtyRects(false);
    DrapeRect r = table()[0]->dirtyRect;
    EXPECT_EQ(r.x, 4);   // min x 10 - 6
    EXPECT_EQ(r.y, 4);   // min y 10 - 6
    EXPECT_EQ(r.width, 72);  // 70 - 10 + 12
    EXPECT_EQ(r.height, 82);  // 80 - 10 + 12
    moveGrabbedVertices(90, 0);
    computeDirtyRects(true);
    r = table()[0]->newDirtyRect;
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.y, -6);
    EXPECT_EQ(r.width, 92);
    EXPECT_EQ(r.height, 92);
    // Point 0's neighbours wrap round.
    releaseGrabbedVertices();
    ASSERT_EQ(grabVertices(10, 20, false), 1);
    computeDirtyRects(false);
    r = table()[0]->dirtyRect;
    EXPECT_EQ(r.x, -1);  // 5 - 6 (the last point)
    EXPECT_EQ(r.width, 90 - 5 + 12);
}

TEST_F(Regions, MoveRegionIsRefusedAtEachBorder)
{
    addPolygon({10, 10, 60, 10, 60, 60, 10, 60});
    struct Case {
        int dx, dy;
        bool ok;
    } cases[] = {{-10, 0, true}, {-1, 0, false}, {0, -10, true}, {0, -1, false},
                 {349, 0, true}, {1, 0, false},  {0, 249, true}, {0, 1, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(moveRegion(0, c.dx, c.dy), c.ok) << c.dx << "," << c.dy;
        expectClosed();
    }
    EXPECT_EQ(outline(0), (std::vector<int>{349, 249, 399, 249, 399, 299, 349, 299}));
    table()[0]->grabbed = 1;
    table()[0]->dirtyRect = {10, 10, 50, 50};
    finishMoveRegion(0);
    EXPECT_EQ(table()[0]->grabbed, 0);
    EXPECT_EQ(table()[0]->boxX, 349);
    EXPECT_TRUE(pixelOn(&table()[0]->mask, 1, 1));
}

TEST_F(Regions, BorderRegionGoesBelowAndIsRefusedAtTheLimit)
{
    addPolygon({10, 10, 60, 10, 60, 60});
    setRegionSelected(0);
    ASSERT_EQ(createBorderRegion(), 0);
    EXPECT_EQ(getPLastRegion(), 2);
    EXPECT_EQ(outline(0), (std::vector<int>{0, 0, 400, 0, 400, 300, 0, 300}));
    EXPECT_EQ(table()[0]->rendered, 1);
    EXPECT_EQ(table()[1]->points[0], 10);
    EXPECT_EQ(getRegionSelected(), 0);
    EXPECT_EQ(regionEditorMode(), EditRegions);
    EXPECT_TRUE(pixelOn(&table()[0]->mask, 399, 299));
    EXPECT_EQ(hitRegion(200, 200), 0);
    EXPECT_EQ(hitRegion(40, 20), 1);
    expectClosed();
    // 499 regions: refused, the text printed and shown.
    std::string shown;
    static std::string *sink;
    sink = &shown;
    RegionEditorHooks h;
    h.showError = [](const char *t) { *sink = t; };
    setRegionEditorHooks(h);
    setPLastRegion(kMaxRegions - 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(createBorderRegion(), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" 500\n"), std::string::npos) << out;
    EXPECT_EQ(shown.substr(shown.size() - 4), " 500");
    setPLastRegion(2);
    EXPECT_EQ(drapeModeSensitivity(63, EditRegions, kMaxRegions - 1), 0);
    EXPECT_EQ(drapeModeSensitivity(65, NoRegions, kMaxRegions - 2), 1);
}

TEST_F(Regions, DrawingAPolygonAndItsEdgeCases)
{
    regionEditorSetMode(NoRegions);
    ASSERT_TRUE(startPolygon());
    EXPECT_EQ(regionEditorMode(), DrawPolygon);
    EXPECT_EQ(getRegionSelected(), 0);
    for (int p : {10, 20, 30})
        ASSERT_TRUE(appendPolygonPoint(p * 3, p * 2 + (p == 20 ? 40 : 0)));
    expectClosed();
    EXPECT_TRUE(dropLastPoint());
    EXPECT_EQ(table()[0]->pointCount, 2);
    EXPECT_EQ(regionEditor().lastX, 60);
    expectClosed();
    ASSERT_TRUE(appendPolygonPoint(120, 90));
    finishPolygon();
    EXPECT_EQ(getPLastRegion(), 1);
    EXPECT_FALSE(getDrawingRegion());
    EXPECT_EQ(regionEditorMode(), EditRegions);
    expectClosed();
    // Abandoning: the region goes, EditRegions stays while one is left.
    ASSERT_TRUE(startPolygon());
    appendPolygonPoint(5, 5);
    abandonPolygon();
    EXPECT_EQ(getPLastRegion(), 1);
    EXPECT_EQ(table()[1], nullptr);
    EXPECT_EQ(regionEditorMode(), EditRegions);
    // 4999 points take no more.
    ASSERT_TRUE(startPolygon());
    for (int i = 0; i < kMaxRegionPoints; i++) ASSERT_TRUE(appendPolygonPoint(i % 400, i / 400));
    EXPECT_FALSE(appendPolygonPoint(1, 1));
    expectClosed();
    finishPolygon();
    expectClosed();
    // Deleting the selected region selects the new last one; the last one
    // gone means NoRegions.
    setRegionSelected(1);
    deleteRegion(1);
    EXPECT_EQ(getRegionSelected(), 0);
    deleteRegion(0);
    EXPECT_EQ(getPLastRegion(), 0);
    EXPECT_EQ(regionEditorMode(), NoRegions);
}

TEST_F(Regions, OutlinesAtTheEndsOfTheIntegerRangeAreHandled)
{
    // A loaded file may hold any 32-bit coordinates.
    addPolygon({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX});
    const DrapeRegion *g = table()[0];
    EXPECT_EQ(g->boxX, 0);
    EXPECT_EQ(g->boxWidth, 400);
    EXPECT_EQ(g->boxHeight, 300);
    EXPECT_EQ(hitRegion(200, 150), 0);
    EXPECT_EQ(findNearVertex(200, 150).region, -1);
    EXPECT_TRUE(insertOutlinePoint(200, 150));
    EXPECT_FALSE(moveRegion(0, 1, 1));
    expectClosed();
}

// ---- undo ----

std::vector<int> fields(const DrapeRegion *g)
{
    std::vector<int> v(g->points, g->points + 2 * (g->pointCount + 1));
    v.insert(v.end(), {g->pointCount, g->polygon, g->rendered, g->floodDone, g->floodPartCount, g->horVectorCount,
                       g->vertVectorCount, g->boxX, g->boxY, g->boxWidth, g->boxHeight});
    for (const RegionMap &m : g->maps) v.insert(v.end(), {m.mode, m.scale, m.greyLevel, m.colour.screenR});
    for (int i = 0; i < g->floodPartCount; i++) {
        const DrapeBitmap &b = g->floodParts[i]->bitmap;
        v.push_back(g->floodParts[i]->tolerance);
        for (int k = 0; k < b.rowBytes * b.height; k++) v.push_back(b.bits[k]);
    }
    for (int i = 0; i < g->horVectorCount; i++) v.insert(v.end(), g->horVectors[i]->points, g->horVectors[i]->points + 4);
    if (g->mask.bits) v.insert(v.end(), g->mask.bits, g->mask.bits + g->mask.rowBytes * g->mask.height);
    return v;
}

std::vector<std::vector<int>> wholeTable()
{
    std::vector<std::vector<int>> t;
    for (int r = 0; r < getPLastRegion(); r++) t.push_back(fields(table()[r]));
    t.push_back({getPLastRegion(), getRegionSelected()});
    return t;
}

TEST_F(Regions, OnlyTheNewest29EditsUndo)
{
    addPolygon({10, 10, 110, 10, 110, 110, 10, 110});
    for (int i = 0; i < 35; i++) {
        takeSnapshot(0, kSnapRegion);
        table()[0]->points[0] = 100 + i;
    }
    EXPECT_EQ(undoDepth(), 29);
    int undone = 0;
    while (undoRegionEdit()) undone++;
    EXPECT_EQ(undone, 29);
    EXPECT_EQ(table()[0]->points[0], 105);  // before edit 6 of 0..34
    EXPECT_EQ(redoDepth(), 29);
    EXPECT_FALSE(undoRegionEdit());
    // A new edit clears redo.
    takeSnapshot(0, kSnapRegion);
    EXPECT_EQ(redoDepth(), 0);
    EXPECT_FALSE(redoRegionEdit());
}

TEST_F(Regions, AVertexSharedByThreeRegionsNeedsThreeUndoSteps)
{
    addPolygon({50, 50, 90, 50, 90, 90});
    addPolygon({50, 50, 10, 50, 10, 90});
    addPolygon({50, 50, 50, 10, 90, 10});
    auto before = wholeTable();
    ASSERT_EQ(grabVertices(50, 50, true), 3);
    moveGrabbedVertices(55, 45);
    releaseGrabbedVertices();
    for (int r = 0; r < 3; r++) EXPECT_EQ(table()[r]->points[0], 55);
    EXPECT_EQ(undoDepth(), 3);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(wholeTable(), before);
}

TEST_F(Regions, UndoThenRedoOfEveryKindGivesTheTableBack)
{
    addPolygon({10, 10, 110, 10, 110, 110, 10, 110});
    addPolygon({200, 10, 300, 10, 300, 110});
    // Flood parts and a vector on region 1.
    DrapeRegion *g = table()[1];
    FloodPart *f = newFloodPart();
    ASSERT_NE(f, nullptr);
    f->tolerance = 17;
    f->bitmap.bits[f->bitmap.rowBytes * 7 + 3] = 0x5a;
    g->floodParts[g->floodPartCount++] = f;
    GridVector *v = static_cast<GridVector *>(calloc(1, sizeof(GridVector)));
    v->pointCount = 2;
    v->points[0] = 201, v->points[1] = 11, v->points[2] = 290, v->points[3] = 100;
    g->horVectors[g->horVectorCount++] = v;
    g->maps[3].greyLevel = 77;
    struct Step {
        const char *name;
        void (*edit)();
    } steps[] = {
        {"kind 1 outline", [] { insertOutlinePoint(60, 11); }},
        {"kind 2 flood", [] {
             takeSnapshot(1, kSnapFlood);
             table()[1]->floodParts[0]->bitmap.bits[0] = 0xff;
         }},
        {"kind 3 grid", [] {
             takeSnapshot(1, kSnapGrid);
             table()[1]->horVectors[0]->points[2] = 250;
         }},
        {"kind 5 deletion", [] {
             int s = getRegionSelected();
             takeSnapshot(s, kSnapDelete);
             deleteRegion(s);
         }},
        {"kind 0 creation", [] { createBorderRegion(); }},
        {"kind 0 polygon", [] {
             startPolygon();
             for (int p : {5, 6, 7}) appendPolygonPoint(300 + p, p * 10);
             finishPolygon();
         }},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        regionEditorSetMode(EditRegions);
        setRegionSelected(getPLastRegion() - 1);
        auto before = wholeTable();
        int depth = undoDepth();
        s.edit();
        auto after = wholeTable();
        ASSERT_NE(after, before);
        int taken = undoDepth() - depth;
        ASSERT_GT(taken, 0);
        for (int i = 0; i < taken; i++) ASSERT_TRUE(undoRegionEdit());
        EXPECT_EQ(wholeTable(), before);
        for (int i = 0; i < taken; i++) ASSERT_TRUE(redoRegionEdit());
        EXPECT_EQ(wholeTable(), after);
        for (int i = 0; i < taken; i++) ASSERT_TRUE(undoRegionEdit());
        EXPECT_EQ(wholeTable(), before);
        for (int i = 0; i < taken; i++) ASSERT_TRUE(redoRegionEdit());
        EXPECT_EQ(wholeTable(), after);
        expectClosed();
    }
}

TEST_F(Regions, ACopySharesNoBufferWithItsSource)
{
    addPolygon({10, 10, 110, 10, 110, 110});
    DrapeRegion *g = table()[0];
    g->floodParts[g->floodPartCount++] = newFloodPart();
    g->floodParts[0]->bitmap.bits[5] = 0x11;
    g->horVectors[g->horVectorCount++] = static_cast<GridVector *>(calloc(1, sizeof(GridVector)));
    g->engineBlocks[2] = {malloc(40), 40};
    memset(g->engineBlocks[2].data, 9, 40);
    g->gridRecords = calloc(3, kGridRecordBytes);
    g->gridRecordCount = 3;
    g->patches = static_cast<GridPatch *>(calloc(1, sizeof(GridPatch)));
    g->patchCount = 1;
    g->patches[0] = {2, 2, static_cast<int32_t *>(calloc(8, sizeof(int32_t)))};
    g->grabbed = 1;
    DrapeRegion *copy = static_cast<DrapeRegion *>(calloc(1, sizeof(DrapeRegion)));
    ASSERT_TRUE(copyRegionDeep(copy, g));
    EXPECT_EQ(copy->grabbed, 0);
    EXPECT_NE(copy->mask.bits, g->mask.bits);
    EXPECT_NE(copy->floodParts[0], g->floodParts[0]);
    EXPECT_NE(copy->floodParts[0]->bitmap.bits, g->floodParts[0]->bitmap.bits);
    EXPECT_NE(copy->engineBlocks[2].data, g->engineBlocks[2].data);
    // Freeing the source leaves the copy readable (ASan checks the reads).
    freeRegionData(0);
    EXPECT_EQ(copy->floodParts[0]->bitmap.bits[5], 0x11);
    EXPECT_EQ(static_cast<unsigned char *>(copy->engineBlocks[2].data)[39], 9);
    EXPECT_EQ(copy->patches[0].points[7], 0);
    int sum = 0;
    for (int i = 0; i < copy->mask.rowBytes * copy->mask.height; i++) sum += copy->mask.bits[i];
    EXPECT_GT(sum, 0);
    // The mask is copied by its own size even when the box has changed.
    copy->boxWidth = 3000;
    copy->boxHeight = 3000;
    DrapeRegion *again = static_cast<DrapeRegion *>(calloc(1, sizeof(DrapeRegion)));
    ASSERT_TRUE(copyRegionDeep(again, copy));
    freeRegionCopy(copy);
    free(copy);
    freeRegionCopy(again);
    free(again);
    // A restored region shares nothing with its snapshot: undo, free it,
    // redo, and read.
    initAgainRegionDataNoGUI();
    addPolygon({10, 10, 110, 10, 110, 110});
    takeSnapshot(0, kSnapRegion);
    table()[0]->points[0] = 20;
    ASSERT_TRUE(undoRegionEdit());
    freeRegionData(0);
    initRegionNoGUI(table(), 1, 0, 0);
    ASSERT_TRUE(redoRegionEdit());
    // The redone mask is read whole (ASan checks the reads; its address may
    // be the freed one's, which the allocator is free to hand out again).
    const DrapeBitmap &redone = table()[0]->mask;
    sum = 0;
    for (int i = 0; i < redone.rowBytes * redone.height; i++) sum += redone.bits[i];
    EXPECT_GT(sum, 0);
}

TEST_F(Regions, SnapshotsOfALargeFloodRegionStaySmall)
{
    static qtest::TempDir dir;
    std::string path = dir.file("big.png");
    ASSERT_EQ(qtest::run({"convert", "-size", "4000x3000", "xc:rgb(200,40,90)", "PNG24:" + path}), 0);
    ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
    initNextRegion(0);
    setDrawingRegion(false);
    setPLastRegion(1);
    DrapeRegion *g = table()[0];
    for (int i = 0; i < 20; i++) {
        FloodPart *f = newFloodPart();
        ASSERT_NE(f, nullptr);
        for (int y = 100 * i; y < 100 * i + 80; y++) memset(f->bitmap.bits + y * f->bitmap.rowBytes + 10 * i, 0xff, 12);
        g->floodParts[g->floodPartCount++] = f;
    }
    for (int i = 0; i < 29; i++) takeSnapshot(0, kSnapFlood);
    EXPECT_LT(snapshotBytes(), 100u << 20);
    EXPECT_EQ(undoDepth(), 29);
    // Restored whole: the bits where they were, the rest clear.
    table()[0]->floodParts[3]->bitmap.bits[300 * table()[0]->floodParts[3]->bitmap.rowBytes + 30] = 0;
    ASSERT_TRUE(undoRegionEdit());
    const DrapeBitmap &b = table()[0]->floodParts[3]->bitmap;
    EXPECT_EQ(b.bits[300 * b.rowBytes + 30], 0xff);
    EXPECT_EQ(b.bits[300 * b.rowBytes + 42], 0);
    EXPECT_EQ(b.bits[0], 0);
    clearUndoStacks();
    initAgainRegionDataNoGUI();
    SetUpTestSuite();
}

TEST_F(Regions, AFailedAllocationDropsTheSnapshot)
{
    addPolygon({10, 10, 110, 10, 110, 110});
    takeSnapshot(0, kSnapRegion);
    setSnapshotAllocator([](size_t) -> void * { return nullptr; });
    testing::internal::CaptureStdout();
    takeSnapshot(0, kSnapRegion);
    insertOutlinePoint(60, 11);  // the edit goes on
    std::string out = testing::internal::GetCapturedStdout();
    setSnapshotAllocator(nullptr);
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(table()[0]->pointCount, 4);
    EXPECT_NE(out.find("dropped"), std::string::npos) << out;
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(table()[0]->pointCount, 3);
}

TEST_F(Regions, TextureRemovalClearsSnapshotMaps)
{
    addPolygon({10, 10, 110, 10, 110, 110});
    DrapeTexture tex{};
    tex.position = 4;
    table()[0]->maps[2].texture = &tex;
    takeSnapshot(0, kSnapRegion);
    dropSnapshotTexture(3);
    table()[0]->maps[2].texture = nullptr;
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(table()[0]->maps[2].texture, &tex);
    ASSERT_TRUE(redoRegionEdit());
    table()[0]->maps[2].texture = &tex;
    takeSnapshot(0, kSnapRegion);
    dropSnapshotTexture(4);
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_EQ(table()[0]->maps[2].texture, nullptr);
}

}  // namespace
