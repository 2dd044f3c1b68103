// The mapping grid's editing rules (drape/grid.h).
#include "drape/grid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "drape_engine/qdrape.h"

namespace {

// Finds, inserts, deletes, copies, swaps and drags the points of a region's horizontal (set 0) and
// vertical (set 1) grid vectors. findVectorPoint records set, vector and point in the region, and
// the delete, duplicate and drag calls act on that selection, so it has to run first. Points lie
// in flat arrays as x, y pairs, point k at 2k and 2k + 1. Apart from the swap, which ends in
// vectorMap, rebuilding the grid is left to the caller.
GridVector *vectorOf(DrapeRegion *g, int set, int i)
{
    int n = set ? g->vertVectorCount : g->horVectorCount;
    if (i < 0 || i >= n) return nullptr;
    return set ? g->vertVectors[i] : g->horVectors[i];
}

long truncatedDistance(long ax, long ay, long bx, long by)
{
    return static_cast<long>(std::hypot(static_cast<double>(ax - bx), static_cast<double>(ay - by)));
}

}  // namespace

// The first point within reach wins, horizontal vectors before vertical. A miss leaves
// selectedVector at -1, which vectorOf turns into null for the calls that follow.
bool findVectorPoint(DrapeRegion *g, int x, int y, double tol)
{
    if (!g) return false;
    g->selectedVector = -1;
    for (int set = 0; set < 2; set++) {
        int n = set ? g->vertVectorCount : g->horVectorCount;
        for (int i = 0; i < n; i++) {
            const GridVector *v = vectorOf(g, set, i);
            if (!v) continue;
            for (int k = 0; k < v->pointCount && k < kMaxVectorPoints; k++) {
                double dx = v->points[2 * k] - x, dy = v->points[2 * k + 1] - y;
                // Squares are compared, limit included: with tol 5 a point 3 across and 4 down
                // still hits (25 <= 25).
                if (dx * dx + dy * dy <= tol * tol) {
                    g->selectedSet = set;
                    g->selectedVector = i;
                    g->selectedPoint = k;
                    return true;
                }
            }
        }
    }
    return false;
}

bool insertVectorPoint(DrapeRegion *g, int x, int y)
{
    if (!g) return false;
    long best[2] = {LONG_MAX, LONG_MAX};
    int bestVector[2] = {-1, -1}, bestSegment[2] = {-1, -1};
    for (int set = 0; set < 2; set++) {
        int n = set ? g->vertVectorCount : g->horVectorCount;
        for (int i = 0; i < n; i++) {
            const GridVector *v = vectorOf(g, set, i);
            if (!v || v->pointCount < 2) continue;
            for (int k = 0; k + 1 < v->pointCount && k + 1 < kMaxVectorPoints; k++) {
                long ax = v->points[2 * k], ay = v->points[2 * k + 1], bx = v->points[2 * k + 2], by = v->points[2 * k + 3];
                // The detour through the new point: for segment (0,0)-(10,0), a click at (5,0)
                // gives 5 + 5 - 10 = 0 and one at (5,12) gives 13 + 13 - 10 = 16. Truncated
                // lengths can make it negative, as 1 + 2 - 4 for (1,1) on (0,0)-(3,3), hence the
                // absolute value.
                long m = std::labs(truncatedDistance(x, y, ax, ay) + truncatedDistance(x, y, bx, by) -
                                   truncatedDistance(ax, ay, bx, by));
                if (m < best[set]) best[set] = m, bestVector[set] = i, bestSegment[set] = k;
            }
        }
    }
    // A tie goes to the horizontal set.
    int set = best[1] < best[0] ? 1 : 0;
    GridVector *v = bestVector[set] >= 0 ? vectorOf(g, set, bestVector[set]) : nullptr;
    if (!v || v->pointCount >= kMaxVectorPoints) return false;
    int at = bestSegment[set] + 1;
    // Runs from the end down so that no point is overwritten before it has moved up.
    for (int k = v->pointCount; k > at; k--) {
        v->points[2 * k] = v->points[2 * k - 2];
        v->points[2 * k + 1] = v->points[2 * k - 1];
    }
    v->points[2 * at] = x;
    v->points[2 * at + 1] = y;
    v->pointCount++;
    return true;
}

bool deleteVectorPoint(DrapeRegion *g)
{
    if (!g) return false;
    GridVector *v = vectorOf(g, g->selectedSet, g->selectedVector);
    int p = g->selectedPoint;
    // A vector keeps at least two points, the fewest that make a segment.
    if (!v || v->pointCount <= 2 || p < 0 || p >= v->pointCount) return false;
    for (int k = p; k + 1 < v->pointCount; k++) {
        v->points[2 * k] = v->points[2 * k + 2];
        v->points[2 * k + 1] = v->points[2 * k + 3];
    }
    v->pointCount--;
    return true;
}

bool duplicateVector(DrapeRegion **table, int region)
{
    DrapeRegion *g = table && region >= 0 && region <= kMaxRegions ? table[region] : nullptr;
    if (!g) return false;
    int set = g->selectedSet ? 1 : 0;
    const GridVector *v = vectorOf(g, set, g->selectedVector);
    if (!v) return false;
    int copy = set ? addVertVector(table, region) : addHorVector(table, region);
    if (copy < 0) return false;
    v = vectorOf(g, set, g->selectedVector);
    // The copy lies 5 pixels right and down, so (10,20) becomes (15,25) and both can be told
    // apart.
    for (int k = 0; k < v->pointCount; k++) addVectorPoint(table, region, copy, v->points[2 * k] + 5, v->points[2 * k + 1] + 5);
    finishVector(g);
    return true;
}

void swapVectorSets(DrapeRegion *g)
{
    if (!g) return;
    int n = std::max(g->horVectorCount, g->vertVectorCount);
    for (int i = 0; i < n && i < std::min(kMaxHorVectors, kMaxVertVectors); i++) std::swap(g->horVectors[i], g->vertVectors[i]);
    std::swap(g->horVectorCount, g->vertVectorCount);
    // The selected vector changed sets but kept its index, so only the set number flips.
    if (g->selectedVector >= 0) g->selectedSet = 1 - g->selectedSet;
    vectorMap(g);
}

void dragVectorPoint(DrapeRegion *g, int dx, int dy, bool whole)
{
    if (!g) return;
    GridVector *v = vectorOf(g, g->selectedSet, g->selectedVector);
    int p = g->selectedPoint;
    if (!v || p < 0 || p >= v->pointCount) return;
    if (g->gridType == GRID_REGULAR) {
        // In a regular grid each node is stored twice, as point j of horizontal i and point i of
        // vertical j. Dragging point 3 of horizontal 2 therefore also moves point 2 of vertical 3,
        // or the lines would come apart; whole is not used here.
        int i = g->selectedSet ? p : g->selectedVector, j = g->selectedSet ? g->selectedVector : p;
        if (GridVector *h = vectorOf(g, 0, i); h && j < h->pointCount) h->points[2 * j] += dx, h->points[2 * j + 1] += dy;
        if (GridVector *w = vectorOf(g, 1, j); w && i < w->pointCount) w->points[2 * i] += dx, w->points[2 * i + 1] += dy;
        return;
    }
    if (whole) {
        for (int k = 0; k < v->pointCount; k++) v->points[2 * k] += dx, v->points[2 * k + 1] += dy;
    } else {
        v->points[2 * p] += dx;
        v->points[2 * p + 1] += dy;
    }
}
