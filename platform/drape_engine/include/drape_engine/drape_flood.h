// Flood regions: parts grown from seed points, merged into a region's mask.
// Plain C++ without X.
//
// Growing rule of fill: the part's bitmap is cleared and grown from its seed
// over 4-connected pixels (no diagonal steps) whose model colour (R, G, B:
// through the palette for indexed models, black and white for bilevel ones,
// alpha left aside) lies within the tolerance of the seed pixel's colour:
// dR^2 + dG^2 + dB^2 <= tolerance^2. The part's box becomes the bounding box
// of its pixels (empty when it has none). A seed at x = width or y = height
// (a click on the image's far edge) is taken at the last column or row;
// fill never reads outside the model.
//
// Project files keep each part's seed after its tolerance, box and removed
// flag; a part read from a project written before seeds were kept takes the
// first set pixel of its bitmap in row order (its box's corner when none is
// set).
#pragma once

#include "drape_engine/drape_records.h"

// The tolerance scale's range and start value.
constexpr int kFloodToleranceMax = 255;
constexpr int kFloodToleranceStart = 32;

// Appends a part with the seed and tolerance (an empty bitmap of the whole
// image); its index, or -1 when the region holds kMaxFloodParts parts or
// memory runs out. The last argument is kept for callers that pass it.
int newFloodPoint(DrapeRegion *region, int x, int y, int tolerance, int flag);
// Clears the part's bitmap and grows it from its seed. False for a part that
// does not exist, without a model, or when memory runs out.
bool fill(DrapeRegion *region, int part);
// The lowest-index part not marked removed whose bitmap holds the pixel; -1
// when none does.
int floodPointExist(const DrapeRegion *region, int x, int y);
// Merges the parts not marked removed: the flood box is the union of their
// boxes, the mask (relative to it, (width + 5) x (height + 5)) the union of
// their pixels; the region's box becomes the flood box and floodDone 1. An
// empty union gives an empty box and mask. False when memory runs out (the
// old mask stays).
bool subRegionToRegion(DrapeRegion *region);
// Gives every part that lacks one a cleared bitmap of the whole image, so
// that every part can be grown again. False when memory runs out.
bool buildFloodBmp(DrapeRegion *region);
// The seed's pixel: clamped to the model (the far edge counts as the last
// column or row).
void floodSeedPixel(int x, int y, int *px, int *py);
