// The texture mapping of mantel's regions: each region's 30 maps, the moves
// of map records between regions and maps, the texture drag and anchor, and
// the mapping list's geometry and mouse table. Logic without X; the window
// and the callbacks are in mapping_x.h.
#pragma once

// The mapping list: a header row, then one cell per region (column) and map
// (row).
constexpr int kMappingColumnWidth = 102;
constexpr int kMappingRowHeight = 120;
constexpr int kMappingHeaderHeight = 20;

// The list's size: (regions, plus one while a region is being built) x 102
// wide, (last map + 1) x 120 + 20 high, at least 1 x 1.
struct MappingListSize {
    int width, height;
};
MappingListSize mappingListSize(int regions, bool building, int lastMap);

// Copies the whole record of (srcRegion, srcMap) into (dstRegion, dstMap)
// and puts back the target's offset, anchor, angle and textureValue; nothing
// for the same cell.
void copyRegionMap(int srcRegion, int dstRegion, int srcMap, int dstMap);
// Exchanges two records, each keeping its own anchor.
void swapRegionMaps(int a, int b, int mapA, int mapB);
// Exchanges the two table entries (outlines and maps together).
void swapRegionEntries(int a, int b);
// Exchanges the records of a and b for maps 0 .. last, then the entries: the
// outlines trade places, every mapping stays in its column.
void exchangeRegionGeometry(int a, int b);

// The texture scale field (4) of a map: the scale the texture is shown at,
// its own scale with the real-size factor of the measure folded in (scale /
// size factor, rounded); a value typed there is stored back through the
// factor, so that it is the scale shown.
struct RegionMap;
int shownTextureScale(const RegionMap &m);
int storedTextureScale(const RegionMap &m, int shown);

// The mode that "0" gives after mode: colour, texture, hole, colour ...;
// texture is skipped without a current texture.
int nextMappingMode(int mode, bool haveTexture);
// The next shade: off, on, adaptive, off.
int nextShadeMode(int shade);

// The map count from field 1 (n = field - 1): a current map above n becomes
// n (true: the view must be rendered again); else, when the last map is
// below n, every region's old last map is copied into map n. The last map
// becomes n.
bool applyMapCount(int field);

// The texture drag: offset += T(x - dx, y - dy) - T(x, y), reduced to the
// texture and non-negative. The anchor: offset = T(x, y) reduced, anchor =
// (x, y), so the texel under the point stays. Only for texture maps whose
// texture has a width and a height; false otherwise.
bool dragMapTexture(int region, int map, int x, int y, int dx, int dy);
bool anchorMapTexture(int region, int map, int x, int y);

// The mapping list's mouse: the cell or header under (x, y).
struct MappingListHit {
    bool valid;   // inside a column of a region and a row up to the last map
    bool header;  // 1 <= y <= 19
    int column, row;
};
MappingListHit mappingListHit(int x, int y, int regions, int lastMap);

enum class MappingListAction {
    Nothing,
    Select,            // select the cell without rendering
    SelectHeader,      // the same; the column becomes the clicked header
    SwapMaps,          // swapRegionMaps with the selected region's current map; select (render)
    SwapEntries,       // swapRegionEntries with the clicked header column
    ClearMark,         // the header mark is cleared
    ApplyTexture,      // applyTextureToGroup
    CopyMap,           // copyRegionMap from the selected region's current map; select (render)
    ExchangeGeometry,  // exchangeRegionGeometry with the clicked header column
};
// What a press does: button 1, 2 (or 1 with Alt) or 3, on a cell or a
// header, with or without a previously clicked header and a texture pick.
MappingListAction mappingListAction(int button, bool alt, bool header, bool clickedHeader, bool texturePick);
