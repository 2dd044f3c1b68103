// The records of the drape engine that mantel reads and writes in place:
// regions with their flood parts, maps, grid vectors and mesh, the measure,
// textures and 1-bit bitmaps, and the editors' limits. Plain records only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fabric_common/color_entry.h"

// Limits of the drape editors.
constexpr int kMaxRegions = 500;
constexpr int kRegionPointSlots = 5000;     // outline points plus the closing copy
constexpr int kMaxRegionPoints = 4999;
constexpr int kMaxFloodParts = 100;
constexpr int kMaxHorVectors = 100;
constexpr int kMaxVertVectors = 100;
constexpr int kMaxVectorPoints = 2000;
constexpr int kMapsPerRegion = 30;
constexpr int kMaxTextures = 200;
constexpr int kLabelCount = 6;
constexpr int kMaxGridRecords = 1000;
constexpr int kGridRecordBytes = 32;      // one small record of a region's grid list

// A 1-bit bitmap, most significant bit first within a byte, rows padded to
// whole bytes.
struct DrapeBitmap {
    unsigned char *bits;  // owned, rowBytes x height
    int rowBytes;
    int width, height;
};

// Whether pixel (x, y) is set; false outside the bitmap.
inline bool pixelOn(const DrapeBitmap *b, int x, int y)
{
    if (!b || !b->bits || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
    return (b->bits[static_cast<size_t>(y) * b->rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// An image buffer owned by a texture.
struct DrapeImageBuffer {
    unsigned char *pixels;
    size_t size;
};

// The icon record of a texture: the file name first.
struct DrapeTextureIcon {
    char *fileName;
    int width, height;
    unsigned char *pixels;  // 3 bytes per pixel
};

// One texture of the engine's list.
struct DrapeTexture {
    int width, height;
    int repeatX, repeatY;         // repeat multipliers of its image
    int position;                 // index in the texture list
    DrapeTextureIcon icon;
    int bufferCount;
    DrapeImageBuffer *buffers;    // further image buffers the texture owns
    char *relativeRef;            // first two characters: number of folder levels
    unsigned char *pixels;        // 3 bytes per pixel
    int resolutionX, resolutionY; // dots per inch x 1000 as the file gives them, 0 when it gives none
    // An indexed texture's palette: 256 records with the file's colours as
    // screen colours, their pixel values filled by the program; null for a
    // texture of any other kind. The pixels above are RGB all the same.
    ColorEntry *palette;
    int colourCount;              // the palette's entries the pixels use (1..256), 0 without a palette
};

enum MapMode : int32_t { kMapColour = 0, kMapTexture = 1, kMapHole = 2 };
enum ShadeMode : int32_t { kShadeOff = 0, kShadeOn = 1, kShadeAdaptive = 2 };

// One of the 30 maps of a region. Copying a map copies the whole record.
struct RegionMap {
    DrapeTexture *texture;        // of the engine's texture list, or null
    int32_t mode;                 // MapMode
    int32_t shade;                // ShadeMode
    int32_t scale;                // 1..1000, default 100
    int32_t angle;                // -360..360
    int32_t textureValue;         // 30..200, default 100
    int32_t shadeStrength;        // 0..100, default 50
    int32_t greyLevel;            // 0..255, default 128
    int32_t offsetX, offsetY;     // texture pixels
    int32_t anchorX, anchorY;     // image point of the last anchoring double click
    int32_t shadeCurve[8];        // x0, y0, x1, y1, x2, y2, x3, y3; 0..255
    ColorEntry colour;
    double sizeFactor;            // real-size factor of the texture, 1.0 for a fresh map
};
// The shade-curve editor addresses the curve at byte 52 of a map.
static_assert(offsetof(RegionMap, shadeCurve) == 52, "the shade curve starts at byte 52 of a map");

// A flood part: the pixels reached from one seed.
struct FloodPart {
    int32_t tolerance;
    int32_t boxX, boxY, boxWidth, boxHeight;
    int32_t removed;
    DrapeBitmap bitmap;           // (image width + 1) x (image height + 1), image coordinates
    int32_t seedX, seedY;         // the seed the part grows from (drape_flood.h)
};

// A bending vector: points x then y, then the count.
struct GridVector {
    int32_t points[2 * kMaxVectorPoints];
    int32_t pointCount;
};

// One patch of the mapping mesh.
struct GridPatch {
    int32_t columns, rows;
    int32_t *points;              // columns x rows points, x then y
};

// The real-size measure line.
struct MeasureRecord {
    int32_t x1, y1, x2, y2;
    double length;                // 100.0 after a reset
    double scale;                 // 100.0 after a reset
    int32_t unit;                 // default 1
    int32_t complete;             // both end points exist
    int32_t computed;             // cleared when line, length or unit change
};

struct DrapeRect {
    int32_t x, y, width, height;
};

// An engine-owned block copied and freed with its region.
struct DrapeBlock {
    void *data;
    size_t size;
};

enum GridType : int32_t { GRID_REGULAR = 0, GRID_VECTORS = 1 };

// One region of the model photograph. Coordinates are image pixels.
struct DrapeRegion {
    int32_t points[2 * kRegionPointSlots];  // x then y; points[pointCount] repeats points[0]
    int32_t pointCount;
    DrapeBitmap mask;                        // relative to the bounding box
    FloodPart *floodParts[kMaxFloodParts];
    int32_t floodPartCount;
    int32_t currentFloodPart;                // -1 none
    int32_t grabbed;
    int32_t grabbedPoint;
    DrapeRect dirtyRect;
    DrapeRect newDirtyRect;
    // Vector editing state, mesh and grid settings.
    int32_t gridType;                        // GridType
    int32_t aspect;
    int32_t gridValid;
    int32_t showGrid;
    int32_t density;                         // 2..12
    int32_t dragging;
    int32_t selectedSet;                     // 0 horizontal, 1 vertical
    int32_t selectedVector;                  // -1 none
    int32_t selectedPoint;
    int32_t pressX, pressY;
    int32_t lastX, lastY;
    GridPatch *patches;
    int32_t patchCount;
    void *gridRecords;                       // up to kMaxGridRecords engine records of kGridRecordBytes
    int32_t gridRecordCount;
    GridVector *horVectors[kMaxHorVectors];
    int32_t horVectorCount;
    GridVector *vertVectors[kMaxVertVectors];
    int32_t vertVectorCount;
    int32_t drawingSet;                      // 0 or 1
    DrapeBlock engineBlocks[4];              // block 3: the maps' shade tables (drape_render.h)
    DrapeRect floodBox;
    int32_t boxX, boxY, boxWidth, boxHeight;
    int32_t rendered;
    int32_t polygon;                         // 1 polygon, 0 flood region
    int32_t floodDone;
    RegionMap maps[kMapsPerRegion];
};
