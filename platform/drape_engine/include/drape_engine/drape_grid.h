// The mapping grid: horizontal and vertical vectors, the lattice of their
// crossings and the mesh through which a region's texture is bent. Plain C++
// without X.
//
// Lattice. GRID_REGULAR with density d (2..12): unless the region already
// holds d + 1 horizontal and d + 1 vertical vectors of d + 1 points each,
// initGrid lays a lattice over the region's box: point j of horizontal
// vector i and point i of vertical vector j are both
// (boxX + round(j boxWidth / d), boxY + round(i boxHeight / d)).
// GRID_VECTORS: at least 2 vectors of at least 2 points in each set, and
// every horizontal vector crosses every vertical one (the first crossing
// along the horizontal polyline); otherwise there is no mesh. Horizontal
// vectors are taken in the order of the mean y of their points, vertical ones
// by mean x (index order on ties); their crossings form the lattice P[i][j].
//
// Mesh. Each cell between horizontal vectors i, i + 1 and vertical vectors
// j, j + 1 is a GridPatch of (d + 1) x (d + 1) points of the Coons patch of
// its four sides (the vectors' pieces between the cell's crossings, each
// sampled at k / d of its arc length; straight segments for GRID_REGULAR).
// The cell's reference is the rectangle (U_j, V_i) .. (U_j+1, V_i+1), U_0,
// V_0 being P[0][0], each column as wide as the mean arc length of the
// horizontal pieces across it and each row as high as the mean arc length of
// the vertical pieces along it; with the aspect flag on, every column takes
// the mean column width and every row the mean row height. The reference
// mesh points divide each reference rectangle evenly.
//
// Mapping. For a region whose grid is valid, the pixel centre
// c = (x + 0.5, y + 0.5) is looked up in the mesh's quads (cells in row
// order, their d x d quads in row order): the first quad in which the inverse
// bilinear interpolation gives 0 <= s, t <= 1 places c at the bilinear point
// r of the quad's reference corners; r, rounded to 1/256 pixel, takes the
// place of (x + 0.5, y + 0.5) in the flat rule of translatePoint
// (drape_render.h), whose coordinates count from (anchorX + 0.5,
// anchorY + 0.5). Pixels in no quad map flat, so an unbent regular grid maps
// as no grid.
//
// The mesh and the lattice are never stored: a project load builds them
// again from the stored vectors.
#pragma once

#include <cstdint>

#include "drape_engine/drape_records.h"

constexpr int kMinGridDensity = 2;
constexpr int kMaxGridDensity = 12;

// Append an empty vector to a set and make that set the drawing set; the
// vector's index, or -1 when the set holds its 100 vectors or memory runs out.
int addHorVector(DrapeRegion **table, int region);
int addVertVector(DrapeRegion **table, int region);
// Appends a point to vector `vector` of the drawing set; false when it holds
// kMaxVectorPoints points or does not exist.
bool addVectorPoint(DrapeRegion **table, int region, int vector, int x, int y);
// Drops the drawing set's last vector when it has fewer than 2 points.
void finishVector(DrapeRegion *region);
// Removes vector `index` of set 0 (horizontal) or 1 (vertical).
void deleteVector(DrapeRegion *region, int set, int index);
// Frees the vectors, the mesh, the grid records and the engine's mesh block;
// gridValid 0.
void freeAllGridData(DrapeRegion *region);
// Builds the lattice (GRID_REGULAR) and the mesh; gridValid tells the result.
bool initGrid(DrapeRegion *region);
// The mesh again from the vectors as they are (no lattice laid).
bool vectorMap(DrapeRegion *region);
// Removes the vectors of fewer than 2 points and, for GRID_VECTORS, those
// that do not cross every vector of the other set: the horizontal ones
// first, then the vertical ones against the horizontal ones left. The
// number removed.
int deleteIncorrectVectors(DrapeRegion *region);

// Where a region's mesh puts image pixel (x, y): its reference point in
// 1/256 pixels. False when the region has no valid mesh or the pixel lies in
// no quad.
bool meshReference(const DrapeRegion *region, int x, int y, int64_t *rx256, int64_t *ry256);
