// The drape engine's files: model images, textures and drape projects come
// in through doLoad; the project goes out through saveDrapeProject and the
// rendered drape through saveDrapeImage. Plain C++ without X.
#pragma once

#include <string>
#include <vector>

#include "drape_engine/drape_records.h"

// Load types of doLoad.
enum DrapeLoadType { kLoadTexture = 3, kLoadProject = 4, kLoadModel = 5 };

// Loads the file: 5 a model through libQload (any raster format it reads),
// 3 a texture into the current list position, 4 a project. 0 is success for
// 5 and 3; for 4 non-zero is success. A failed load leaves the model, the
// textures and the project that were there as they were.
// Clears the loading flag when it ends. Refusals name their reason on
// standard output.
int doLoad(const char *path, int type);
// Called while doLoad reads a picture's rows (a model, a texture, a
// project's picture) with how far it is, 0..100; each value at most once a
// picture. Returns the function set before (none at start).
using DrapeLoadProgress = void (*)(int percent);
DrapeLoadProgress setDrapeLoadProgress(DrapeLoadProgress progress);
// The reason the last doLoad refused its file ("" after a success).
const char *getLoadError();
// The textures the project last opened names but whose files were not
// found: each name and the paths it was looked for at. Each stands in the
// list as a grey texture of 8 x 8 pixels under its name and reference, so
// that its maps keep it and a save writes it again.
struct DrapeMissingTexture {
    std::string name;
    std::vector<std::string> looked;
};
const std::vector<DrapeMissingTexture> &getMissingTextures();
// The view the open project was saved in: view mode, zoom code, fit flag,
// scroll x, scroll y, global offset x and y, image offset on. False when
// its file carries none.
constexpr int kDrapeProjectViewWords = 8;
bool getProjectView(int view[kDrapeProjectViewWords]);

bool getNowLoading();
void setNowLoading(bool on);
bool getLoadProject();
void setLoadProject(bool on);

// Export format: 0 JPEG, 1 PNG (the start value), 2 TIFF.
int getImageFormat();
void setImageFormat(int format);
const char *imageFormatSuffix(int format);  // "jpg", "png", "tif"

// The model: its type as libQload gives it (0 bilevel, 1 indexed, 2 RGB,
// 7 RGB with alpha; -1 without a model), grey (an indexed model whose
// palette is grey), its pixels as read (rows of getModelStride bytes; RGBA in
// the order R, G, B, A) and its palette (768 bytes) with 256 colour records
// whose pixel values the program sets.
bool hasModel();
int getImageType();
bool getImageIsGrey();
const unsigned char *getModelPixels();
int getModelStride();
const unsigned char *getModelPalette();
ColorEntry *getModelPaletteRecords();
// The grey image, 1 byte per pixel: (299 R + 587 G + 114 B + 500) / 1000 of
// the model's colour (alpha left aside). Made on the first call after an
// open; null without a model or when memory runs out.
const unsigned char *getGreyImageData();
// True after a model load that reset the regions (the model's size changed).
bool getResetModel();
// Frees the model, its show and grey images and every region.
void clearModel();

// Textures: after doLoad (3) the texture stands at the current position;
// nextTexture moves the position on (at most kMaxTextures).
void makeIcon(DrapeTexture *texture);
void nextTexture();
// Frees every texture.
void clearTextures();

// The project state the program takes over after a project load.
const char *getTitleString();
void setTitleString(const char *text);
const char *getLabelString(int i);     // nullptr when unset or i out of 0..5
char **getLabelStringPtr();            // the six texts (malloc'd or null)
void setLabelString(int i, const char *text);
int getLabelPosX(int i);
int getLabelPosY(int i);
void setLabelPos(int i, int x, int y);
int getLabelFontHei();
void setLabelFontHei(int height);
int getLockRegions();
void setLockRegions(int lock);
int getLastMap();
void setLastMap(int map);
int getMultipliedImages();
void setMultipliedImages(int count);
MeasureRecord *getMsize();
double getInputLen();
void setInputLen(double length);
double *getInputLenPtr();
// The real-size measure's units, in the order of the unit menu.
enum MeasureUnit : int { kUnitMillimetre = 0, kUnitCentimetre = 1, kUnitMetre = 2, kUnitInch = 3 };
// Centimetres in one unit (0 for a unit outside the menu).
double measureUnitCentimetres(int unit);
// From a complete line and a typed length above 0 in the record's unit:
// length = the line's length in model pixels, sqrt((x2 - x1)^2 + (y2 -
// y1)^2), scale = model pixels per centimetre (length over the typed length
// in centimetres), computed 1. Otherwise the record keeps its values and
// computed is 0. setTextureScale reads the scale.
void calcValues(MeasureRecord *measure, double typedLength);
// The record after the editor reset: no line, both values 100, unit
// centimetres, nothing computed.
void resetMeasureRecord(MeasureRecord *measure);

// Region storage: a zeroed region and its freeing (flood parts, vectors,
// mask and mesh included).
DrapeRegion *newDrapeRegion();
void freeDrapeRegion(DrapeRegion *region);
// A flood part with a zeroed bitmap of (model width + 1) x (model height + 1).
FloodPart *newFloodPart();

// Called while saveDrapeProject and saveDrapeImage make and write their
// file with how far they are, 0..100 (each value at most once a file).
// Returns the function set before (none at start).
using DrapeSaveProgress = void (*)(int percent);
DrapeSaveProgress setDrapeSaveProgress(DrapeSaveProgress progress);

// Writes the project atomically (a temporary file beside it, fsync, rename);
// mode 0666 with writeForAll, else by the umask. 1 on success; 0 leaves an
// existing file as it was.
int saveDrapeProject(const char *path, bool writeForAll);

// Writes the show image reduced by the divisor (block means, rounded; the
// columns and rows left over dropped) in the current format. 0 on success.
int saveDrapeImage(const char *path, int writeForAll, int flag);
// The reduced image of saveDrapeImage (3 bytes per pixel).
void reduceShowImage(const unsigned char *rgb, int width, int height, int divisor, unsigned char *out, int *outWidth,
                     int *outHeight);

// The relative reference of a texture path: a two-digit count of folder
// levels above the parent of the default texture folder, then the rest of
// the path's folder (empty when the path has no folder in common).
std::string textureRelativeRef(const std::string &path, const std::string &defaultTextureFolder);
// The folder a relative reference names, from the default texture folder.
std::string textureRefFolder(const std::string &ref, const std::string &defaultTextureFolder);
