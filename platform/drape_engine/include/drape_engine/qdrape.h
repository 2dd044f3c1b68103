// libQdrape, the drape engine behind mantel: start-up state, the region and
// texture tables, view state, display colours, folders and path utilities.
// Plain C++ without X; every drape part adds the calls it needs here.
#pragma once

#include <string>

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
    unsigned char palette[768] = {};
};
const char *getImageInfo(const char *path, DrapeImageInfo *info);
int loadImage(unsigned char *buffer, int rows, int stride);
void endImageLoad();
