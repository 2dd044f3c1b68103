// Flood regions and the grid's editing rules, headless: reopening with the
// part under the click, clearing then finishing or undoing, the region count
// of a reopened region; inserting, deleting and duplicating vector points,
// swapping the sets, the regular and Ctrl drags, and the grid type undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drape/flood.h"
#include "drape/grid.h"
#include "drape/regions.h"
#include "drape/undo.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_files.h"
#include "drape_engine/drape_view.h"
#include "drape_engine/qdrape.h"
#include "qtest.h"

namespace {

DrapeRegion **table() { return getRegionPointer(); }

class FloodGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Three flat areas: left blue, middle green, right red.
        static qtest::TempDir dir;
        std::string path = dir.file("model.png");
        ASSERT_EQ(qtest::run({"convert", "-size", "30x20", "xc:rgb(40,90,160)", "-fill", "rgb(30,160,70)", "-draw",
                              "rectangle 10,0 19,19", "-fill", "rgb(200,40,30)", "-draw", "rectangle 20,0 29,19",
                              "PNG24:" + path}),
                  0);
        ASSERT_EQ(doLoad(path.c_str(), kLoadModel), 0);
    }
    void SetUp() override
    {
        setRegionEditorHooks({});
        clearUndoStacks();
        initAgainRegionDataNoGUI();
        regionEditor() = RegionEditor{};
        regionEditorSetMode(EditRegions);
    }
    void TearDown() override
    {
        clearUndoStacks();
        initAgainRegionDataNoGUI();
    }
    // A finished flood region of three parts, one per area.
    int threePartRegion()
    {
        EXPECT_TRUE(startFloodRegion());
        EXPECT_EQ(regionEditorMode(), NewFlood);
        for (int x : {5, 15, 25}) EXPECT_GE(addFloodSeed(x, 10, 20), 0);
        finishFloodRegion();
        EXPECT_EQ(regionEditorMode(), EditRegions);
        return getPLastRegion() - 1;
    }
};

TEST_F(FloodGrid, FinishingAndReopening)
{
    int r = threePartRegion();
    ASSERT_EQ(r, 0);
    EXPECT_EQ(getPLastRegion(), 1);
    const DrapeRegion *g = table()[r];
    EXPECT_EQ(g->rendered, 1);
    EXPECT_EQ(g->floodDone, 1);
    EXPECT_EQ(g->boxWidth, 30);
    EXPECT_EQ(hitRegion(15, 10), r);
    struct Case {
        int x, y, current;
        const char *what;
    } cases[] = {
        {15, 10, 1, "the part under the click"},
        {25, 3, 2, "the part under the click"},
        {0, 10, 0, "x = 0 leaves part 0"},
        {15, 0, 0, "y = 0 leaves part 0"},
        {-3, 10, 0, "a click in no part leaves part 0"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(reopenFloodRegion(r, c.x, c.y)) << c.what;
        EXPECT_EQ(regionEditorMode(), EditFlood);
        EXPECT_TRUE(regionEditor().floodEditing);
        EXPECT_EQ(table()[r]->currentFloodPart, c.current) << c.what;
        EXPECT_EQ(table()[r]->floodDone, 0);
        finishFloodRegion();
        EXPECT_EQ(getPLastRegion(), 1) << "finishing a reopened region keeps the count";
        EXPECT_FALSE(regionEditor().floodEditing);
    }
}

TEST_F(FloodGrid, ClearingThenFinishingOrUndoing)
{
    int r = threePartRegion();
    ASSERT_TRUE(reopenFloodRegion(r, 15, 10));
    EXPECT_EQ(clearFloodPartAt(3, 3), -1 + 1);   // the blue part, index 0
    EXPECT_EQ(clearFloodPartAt(3, 3), -1);       // nothing is left there
    EXPECT_TRUE(table()[r]->floodParts[0]->removed);
    // Undo brings the part back.
    ASSERT_TRUE(undoRegionEdit());
    EXPECT_FALSE(table()[r]->floodParts[0]->removed);
    EXPECT_EQ(floodPointExist(table()[r], 3, 3), 0);
    // Cleared and finished: gone from the region.
    EXPECT_EQ(clearFloodPartAt(3, 3), 0);
    finishFloodRegion();
    const DrapeRegion *g = table()[r];
    EXPECT_EQ(g->floodPartCount, 2);
    EXPECT_EQ(g->boxX, 10);
    EXPECT_EQ(hitRegion(5, 10), -1);
    EXPECT_EQ(hitRegion(15, 10), r);
    // The tolerance of the current part regrows it: at 255 everything joins.
    ASSERT_TRUE(reopenFloodRegion(r, 15, 10));
    ASSERT_TRUE(setFloodTolerance(255));
    EXPECT_EQ(table()[r]->floodParts[0]->boxWidth, 30);
}

TEST_F(FloodGrid, NewRegionUndoneAndTheOverflow)
{
    ASSERT_TRUE(startFloodRegion());
    ASSERT_EQ(addFloodSeed(30, 20, 0), 0);  // the far corner: the last pixel
    EXPECT_TRUE(pixelOn(&table()[0]->floodParts[0]->bitmap, 29, 19));
    testing::internal::CaptureStdout();
    for (int i = 1; i < kMaxFloodParts; i++) ASSERT_EQ(addFloodSeed(1, 1, 0), i);
    EXPECT_EQ(addFloodSeed(1, 1, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Flood point overflow!\n");
    EXPECT_EQ(table()[0]->floodPartCount, kMaxFloodParts);
}

// ---- the grid ----

DrapeRegion *gridRegion(int type)
{
    initNextRegion(1);
    setDrawingRegion(false);
    setPLastRegion(1);
    DrapeRegion *g = table()[0];
    g->gridType = type;
    return g;
}

void addVector(int set, const std::vector<int> &pts)
{
    int v = set ? addVertVector(table(), 0) : addHorVector(table(), 0);
    ASSERT_GE(v, 0);
    for (size_t k = 0; k + 1 < pts.size(); k += 2) ASSERT_TRUE(addVectorPoint(table(), 0, v, pts[k], pts[k + 1]));
}

std::vector<int> points(const GridVector *v) { return std::vector<int>(v->points, v->points + 2 * v->pointCount); }

TEST_F(FloodGrid, InsertingDeletingAndDuplicatingPoints)
{
    DrapeRegion *g = gridRegion(GRID_VECTORS);
    addVector(0, {0, 10, 20, 10, 40, 10});
    addVector(1, {10, 0, 10, 30});
    struct Case {
        int x, y, set;
        std::vector<int> want;
        const char *what;
    } cases[] = {
        {30, 11, 0, {0, 10, 20, 10, 30, 11, 40, 10}, "nearer the horizontal: after its segment 1"},
        {11, 25, 1, {10, 0, 11, 25, 10, 30}, "nearer the vertical"},
        {10, 10, 0, {0, 10, 10, 10, 20, 10, 30, 11, 40, 10}, "a tie goes to the horizontal"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(insertVectorPoint(g, c.x, c.y)) << c.what;
        EXPECT_EQ(points(c.set ? g->vertVectors[0] : g->horVectors[0]), c.want) << c.what;
    }
    // A full vector takes no further point.
    while (g->vertVectors[0]->pointCount < kMaxVectorPoints) {
        GridVector *v = g->vertVectors[0];
        v->points[2 * v->pointCount] = 10, v->points[2 * v->pointCount + 1] = 30;
        v->pointCount++;
    }
    EXPECT_FALSE(insertVectorPoint(g, 11, 25));
    EXPECT_EQ(g->vertVectors[0]->pointCount, kMaxVectorPoints);
    // Deleting keeps 2 points.
    ASSERT_TRUE(findVectorPoint(g, 31, 12, 2));
    EXPECT_EQ(g->selectedSet, 0);
    EXPECT_EQ(g->selectedPoint, 3);
    for (int i = 0; i < 3; i++) {
        g->selectedPoint = 1;
        EXPECT_TRUE(deleteVectorPoint(g));
    }
    EXPECT_EQ(g->horVectors[0]->pointCount, 2);
    EXPECT_FALSE(deleteVectorPoint(g));
    EXPECT_EQ(g->horVectors[0]->pointCount, 2);
    // A duplicate lies (5, 5) away in the same set.
    ASSERT_TRUE(findVectorPoint(g, 0, 10, 1));
    ASSERT_TRUE(duplicateVector(table(), 0));
    ASSERT_EQ(g->horVectorCount, 2);
    EXPECT_EQ(points(g->horVectors[1]), (std::vector<int>{5, 15, 45, 15}));
    EXPECT_FALSE(findVectorPoint(g, 100, 100, 3));
    EXPECT_EQ(g->selectedVector, -1);
}

TEST_F(FloodGrid, SwappingAndDragging)
{
    DrapeRegion *g = gridRegion(GRID_VECTORS);
    for (int y : {5, 15, 25}) addVector(0, {0, y, 30, y});
    addVector(1, {12, 0, 12, 20});
    swapVectorSets(g);
    EXPECT_EQ(g->horVectorCount, 1);
    EXPECT_EQ(g->vertVectorCount, 3);
    EXPECT_EQ(points(g->horVectors[0]), (std::vector<int>{12, 0, 12, 20}));
    EXPECT_EQ(points(g->vertVectors[2]), (std::vector<int>{0, 25, 30, 25}));
    // A Ctrl drag moves the whole vector; a plain one its point.
    g->selectedSet = 1, g->selectedVector = 1, g->selectedPoint = 1;
    dragVectorPoint(g, 3, -2, true);
    EXPECT_EQ(points(g->vertVectors[1]), (std::vector<int>{3, 13, 33, 13}));
    dragVectorPoint(g, 1, 1, false);
    EXPECT_EQ(points(g->vertVectors[1]), (std::vector<int>{3, 13, 34, 14}));
    // The regular drag moves point j of horizontal i with point i of vertical j.
    freeAllGridData(g);
    g->gridType = GRID_REGULAR;
    g->density = 2;
    g->pointCount = 4;
    int box[] = {0, 0, 20, 0, 20, 10, 0, 10, 0, 0};
    std::copy(box, box + 10, g->points);
    makeVectorBitmap(g, 1.0, nullptr);
    ASSERT_TRUE(initGrid(g));
    ASSERT_TRUE(findVectorPoint(g, 20, 5, 1));  // horizontal 1, point 2
    EXPECT_EQ(g->selectedSet, 0);
    EXPECT_EQ(g->selectedVector, 1);
    EXPECT_EQ(g->selectedPoint, 2);
    dragVectorPoint(g, 4, 2, false);
    EXPECT_EQ(g->horVectors[1]->points[4], 24);
    EXPECT_EQ(g->horVectors[1]->points[5], 7);
    EXPECT_EQ(g->vertVectors[2]->points[2], 24);
    EXPECT_EQ(g->vertVectors[2]->points[3], 7);
    EXPECT_TRUE(initGrid(g));  // the dragged lattice is kept
    EXPECT_EQ(g->horVectors[1]->points[4], 24);
}

TEST_F(FloodGrid, ChangingTheGridTypeIsUndone)
{
    DrapeRegion *g = gridRegion(GRID_VECTORS);
    addVector(0, {0, 5, 30, 5});
    addVector(0, {0, 15, 30, 15});
    addVector(1, {5, 0, 5, 20});
    addVector(1, {25, 0, 25, 20});
    ASSERT_TRUE(initGrid(g));
    // What the type change does: a snapshot of kind 3, the grid freed.
    takeSnapshot(0, kSnapGrid);
    freeAllGridData(g);
    g->gridType = GRID_REGULAR;
    EXPECT_EQ(g->horVectorCount, 0);
    EXPECT_EQ(g->gridValid, 0);
    ASSERT_TRUE(undoRegionEdit());
    g = table()[0];
    EXPECT_EQ(g->gridType, GRID_VECTORS);
    EXPECT_EQ(g->horVectorCount, 2);
    EXPECT_EQ(points(g->vertVectors[1]), (std::vector<int>{25, 0, 25, 20}));
    EXPECT_EQ(g->gridValid, 1);
}

}  // namespace
