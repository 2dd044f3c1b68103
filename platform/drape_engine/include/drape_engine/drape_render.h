// The drape: the model with every rendered region drawn over it, region by
// region in index order, each with its current map (getCurMap). Plain C++
// without X.
//
// Two pictures, 3 bytes per pixel: the model (its colours as the load made
// them) and the show image (getShowImageData), which holds the drape. View
// modes 0 and 1 show the model, modes 2 and up the drape. Re-rendering a
// rectangle copies the model into it first and then draws every rendered
// region that meets it, so the drape in any rectangle follows from the model
// and the regions alone.
//
// A region's pixels are those of its mask (relative to its box corner) inside
// its box and inside the image; every rectangle a caller gives is clipped to
// the image, the box and the mask.
//
// Per pixel (x, y) of a region with map m: g is the model's grey
// (getGreyImageData). The base colour C is
//  - texture map: the texel T at the texture coordinates of translatePoint,
//    brightened by textureValue v: C = min(255, (T v + 50) / 100) per channel;
//  - colour map: the map colour's screen R, G, B;
//  - hole: the transparent-background display colour, never shaded.
// A texture map without a texture (or with one of no width or height) draws
// as a colour map. Shade off gives C; shade on min(255, (C L[g] + 64) >> 7);
// adaptive clamp(C + floor(((L[g] - greyLevel) shadeStrength + 50) / 100),
// 0, 255), with L the map's shade table (recalcGammaMap).
#pragma once

#include <cstdint>

// The model's colours, 3 bytes per pixel, rows of width x 3 (the model's own
// rows when it is an RGB image); null without a model.
const unsigned char *getModelRgbData();

// The shade table of a map from its curve (x0, y0 .. x3, y3): y1 for
// g <= x1, y2 for g >= x2, between them y1 + (y2 - y1)(g - x1)/(x2 - x1)
// rounded half up. The default curve (0,0),(0,0),(255,255),(255,255) gives
// L[g] = g.
void shadeTableOfCurve(const int32_t curve[8], unsigned char table[256]);
// Computes and keeps the table of a region's map; called whenever its curve
// changes or the map record is replaced. The renderer only reads it.
void recalcGammaMap(int region, int map);
// The kept table (null for a region or map that does not exist).
const unsigned char *getGammaMap(int region, int map);
// The engine block of a region that holds its 30 shade tables.
constexpr int kShadeTableBlock = 3;

// Texture coordinates of image point (x, y) for a map without a mesh, not
// reduced to the texture: step = sizeFactor x 100 / scale,
// kU = llround(65536 step cos a), kS = llround(65536 step sin a) (a the
// angle in degrees), dx = x - anchorX, dy = y - anchorY,
// tu = ((kU dx - kS dy) >> 16) + offsetX, tv = ((kS dx + kU dy) >> 16) +
// offsetY, the shift a floor. The texel is row tv mod height, column
// tu mod width. False for a region or map that does not exist.
bool translatePoint(int region, int map, int x, int y, int64_t *tu, int64_t *tv);

// The real-size factor of a map: with flag 1 and a computed measure,
// (texture dpi / 2.54) / the measure's model pixels per centimetre, the
// texture dpi being its horizontal resolution / 1000, or 254 without one.
// With flag 0, without a computed measure or without a texture it stays.
void setTextureScale(int region, int map, int flag);
// setTextureScale (flag 1) on every map of every region that has a texture.
void refreshRegionsScale();

// Draw the region's mask inside the rectangle into the show image with the
// current map: x .. x + width - 1 by y .. y + height - 1, or x0 .. x1 - 1 by
// y0 .. y1 - 1. renderHoleRegion with restore 1 puts the model back, with 0
// the hole colour.
void renderImageRegion(int region, int x, int y, int width, int height);
void renderColorRegion(int region, int x0, int x1, int y0, int y1);
void renderHoleRegion(int region, int x0, int x1, int y0, int y1, int restore);
// Draws the region's mask inside the rectangle by its current map's mode,
// whatever its rendered flag.
void renderRegionMode(int region, int x, int y, int width, int height);

// Re-renders the rectangle: the model, then every rendered region that meets
// it, in index order.
void renderDrapeRect(int x, int y, int width, int height);
// Re-renders the boxes of regions from .. to - 1.
void renderRegions(int from, int to);
// The whole drape again.
void renderDrape();
