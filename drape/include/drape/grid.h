// mantel's mapping grid without X: picking a vector point, inserting and
// deleting points, duplicating a vector, swapping the sets, dragging points
// and the grid type. The engine builds the lattice and the mesh
// (drape_engine/drape_grid.h).
#pragma once

#include "drape_engine/drape_records.h"

// The first point within the tolerance of (x, y): horizontal vectors first,
// then vertical, each vector's points in order. Sets selectedSet,
// selectedVector and selectedPoint (selectedVector -1 when none is hit);
// whether a point was hit.
bool findVectorPoint(DrapeRegion *region, int x, int y, double tolerance);
// Inserts (x, y) into the nearest segment: each segment k of a vector of at
// least 2 points measures |d(P, A) + d(P, B) - d(A, B)| with each distance
// truncated; the first smallest within a set wins, the set with the smaller
// measure takes the point (horizontal on a tie), after point k. False when
// no segment exists or that vector holds 2000 points.
bool insertVectorPoint(DrapeRegion *region, int x, int y);
// Removes the selected point when its vector has more than 2 points.
bool deleteVectorPoint(DrapeRegion *region);
// A copy of the selected vector shifted by (5, 5) in the same set.
bool duplicateVector(DrapeRegion **table, int region);
// Exchanges the horizontal and vertical vectors and rebuilds the mesh.
void swapVectorSets(DrapeRegion *region);
// Moves the selected point by (dx, dy): for the regular type point j of
// horizontal vector i and point i of vertical vector j together (the
// lattice crossing); for the vectors type the selected point, or with
// `whole` every point of the selected vector.
void dragVectorPoint(DrapeRegion *region, int dx, int dy, bool whole);
