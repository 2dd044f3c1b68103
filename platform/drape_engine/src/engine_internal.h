// Engine-internal hand-overs between the state and the file code.
#pragma once

#include <cstdint>
#include <vector>

// The show image: taken over (malloc'd, 3 bytes per pixel), null clears it.
void takeShowImage(unsigned char *rgb, int width, int height);
// The highest occupied texture position (-1: none).
void setEngineLastTexture(int last);
// Replaces the model by one m times as large (bilinear, or repeated pixels);
// RGB or, with alpha, RGBA. False (nothing changed) when memory runs out.
bool multiplyModelPixels(int m, bool bilinear);
// Gives a fresh region its 30 shade tables (from its maps' curves). False
// when memory runs out.
struct DrapeRegion;
bool initShadeTables(DrapeRegion *region);

// One quad of a region's mesh: image corners and reference corners in the
// order (0, 0), (1, 0), (1, 1), (0, 1), with the image corners' bounds.
struct MeshQuad {
    double ix[4], iy[4], rx[4], ry[4];
    double minX, maxX, minY, maxY;
};
// The quads of a region's valid mesh in lookup order (empty without one).
std::vector<MeshQuad> meshQuads(const DrapeRegion *region);
// The reference point of (px, py) in 1/256 pixels when the inverse bilinear
// interpolation places it inside the quad.
bool quadReference(const MeshQuad &quad, double px, double py, int64_t *rx256, int64_t *ry256);
