// libQdrape, the drape engine behind mantel: start-up state, the region and
// texture tables, view state, display colours, folders and path utilities.
// Plain C++ without X; every drape part adds the calls it needs here.
#pragma once

#include <string>

#include "drape_engine/drape_flood.h"
#include "drape_engine/drape_grid.h"
#include "drape_engine/drape_records.h"

// Numeric locale: 1 switches LC_NUMERIC to "C" (remembering the one in use),
// 0 puts the remembered one back.
void setLocaleC(int on);

// Divisor applied to loaded model images (1..5 are meaningful; any value is
// kept so the caller can check it).
void setImageDivisor(int divisor);
int getImageDivisor();

// Sets up libQload: the loader table and the loaders' keyword tables.
void adlibInitLoader();
// Number of loaders libQload offers (after adlibInitLoader).
int getLoaderCount();

// The ten texts of the engine's load messages, copied.
constexpr int kLoadInterfaceTexts = 10;
void initLoadInterface(const char *const texts[kLoadInterfaceTexts]);
const char *getLoadInterfaceText(int i);  // "" outside 0..9

// Textures: an empty list.
void texturesInitNoGUI();
DrapeTexture **getTextures();
int getLastTexturePos();  // -1 when empty
void setLastTexturePos(int last);
int getCurTexturePos();
void setCurTexturePos(int pos);

// Regions: an empty table of kMaxRegions entries, nothing selected.
void initRegionDataNoGUI();
DrapeRegion **getRegionPointer();
int getPLastRegion();
void setPLastRegion(int count);
int getRegionSelected();  // -1 none
void setRegionSelected(int region);
bool getDrawingRegion();
void setDrawingRegion(bool on);
int getCurMap();
void setCurMap(int map);

// The region table's editing calls. A fresh region: the polygon flag as
// given, no points, not rendered, floodDone 0, no flood part (current part
// -1), a regular grid of density 2, no vector (selected vector -1); its 30
// maps are colour maps with shade off, grey 128 (screen R, G, B 128, pixel
// 0x808080 until the program sets its own), the shade curve (0, 0), (0, 0),
// (255, 255), (255, 255), scale 100, angle 0, textureValue 100,
// shadeStrength 50, greyLevel 128, offsets and anchor 0.
//
// initNextRegion makes entry "count" (one past the finished regions) a fresh
// region and sets the drawing flag; it returns the index, or -1 when the
// table is full or memory runs out.
int initNextRegion(int polygon);
// A fresh region at the index of the table (the entry is freed first unless
// another entry of the table holds the same region). The last argument is
// kept for callers that pass it. False when memory runs out.
bool initRegionNoGUI(DrapeRegion **table, int polygon, int index, int reserved);
// Moves the entries from the index up by one and puts a fresh region at the
// index; the count is the caller's. False (nothing moved) when memory runs
// out or the index is outside 0..kMaxRegions - 1.
bool insertNewRegion(int index, int polygon);
// Frees the region at the index with every buffer it owns and clears its slot.
void freeRegionData(int index);
// Frees every region and empties the table: no selection, no drawing flag.
void initAgainRegionDataNoGUI();

// The bounding box. For an outline of x0 .. x1 by y0 .. y1 the box is
// x0 .. x1 - 1 by y0 .. y1 - 1 clipped to the image (width and height at
// least 0); a merged flood region's box is its flood box. getRegionBox
// refreshes the region's box fields first, getRegionBounds only reads them.
// Any of the outputs may be null.
void getRegionBox(DrapeRegion *region, int *x, int *y, int *width, int *height);
void getRegionBounds(const DrapeRegion *region, int *x, int *y, int *width, int *height);
// Whether the box, scaled by the zoom factor and placed as the view places
// the image (image offset less scroll), meets the screen rectangle.
bool regionInRect(const DrapeRegion *region, int x, int y, int width, int height);
// Rebuilds the box and the mask of a polygon region: pixel (x, y) of the
// image belongs to it when (x + 0.5, y + 0.5) lies inside the closed outline
// points[0] .. points[pointCount] by the even-odd rule. The mask covers
// (boxWidth + 5) x (boxHeight + 5) pixels from the box's corner. *changed
// (may be null) tells whether any pixel differs from the mask before. The
// zoom is kept for callers that pass it. False when memory runs out (the
// old mask stays).
bool makeVectorBitmap(DrapeRegion *region, double zoom, int *changed);
// The even-odd mask of an outline over a width x height image, rows
// y0 .. y0 + rows - 1 and columns x0 .. x0 + columns - 1 into the bitmap
// (its pixel (0, 0) is (x0, y0)). The mask of makeVectorBitmap.
void fillOutlineMask(const int32_t *points, int pointCount, int imageWidth, int imageHeight, int x0, int y0,
                     DrapeBitmap *bitmap);

// The display of outline points (vertex circles); on at start.
bool getShowPoints();
void setShowPoints(bool on);

// Bitmaps: a zeroed bitmap of width x height (false when memory runs out;
// the record is then empty), clearing all its bits, and freeing it (the
// record is emptied).
bool buildTextureBitmap(DrapeBitmap *bitmap, int width, int height);
void clearTextureBitmap(DrapeBitmap *bitmap);
void freeTextureBitmap(DrapeBitmap *bitmap);

// View state: scroll positions, zoom and the rendered image.
void initScrollBarVar();
int getScrollX();
int getScrollY();
void initShowImageData();
unsigned char *getShowImageData();  // 3 bytes per pixel, null before a load
int getImageX();
int getImageY();

// Display colours, each three ints (red, green, blue) owned by the engine.
void libInitColors();
int *getRegionCol();
int *getSelectedCol();
int *getHVectorCol();
int *getVVectorCol();
int *getGridCol();
int *getLabelTextCol();
int *getLabelBackgroundCol();
int *getTransparentBackgroundCol();

// Removes the engine's files: the process's private temporary folder.
void deleteTempFiles();

// Folder texts of the engine.
std::string &getFileModels();
std::string &getFileDrape();
std::string &getOriginalFileDrape();
const std::string &getFileTexturesDefault();
void setFileTexturesDefault(const char *folder);

// Path utilities. baseName and dirName answer in a text of their own that the
// next call overwrites: copy it at once. dirName of a name without "/" is ".".
const char *baseName(const char *path);
const char *dirName(const char *path);
// Frees *p (malloc'd) and clears it.
void freePtr(void **p);
// count colour entries, zeroed (calloc); free with free().
ColorEntry *allocClearColors(int count);

// Pictures the program shows itself. getImageInfo detects the file's format
// through libQload and opens it: the loader's information text ("" when no
// loader takes the file), size, pixel type (0 bilevel, 1 indexed with the
// palette, 2 R G B, 7 four bytes A R G B) and the palette. loadImage then
// delivers the next rows band by band (bilevel: 1 bit per pixel, most
// significant first, 1 set); endImageLoad closes the file.
struct DrapeImageInfo {
    int width = 0;
    int height = 0;
    int type = 0;
    int dpiX = 0, dpiY = 0;  // resolution x 1000, 0 when the file gives none
    unsigned char palette[768] = {};
};
const char *getImageInfo(const char *path, DrapeImageInfo *info);
int loadImage(unsigned char *buffer, int rows, int stride);
void endImageLoad();
// The code of the last getImageInfo that found no reader: the try code of
// the loader whose format the file's head names (a truncated JPEG's reader
// says why), else LOADER_NOT_THIS; LOADER_OK after a success.
int getImageInfoCode();
