// Calls of start-up and callbacks of the resource file that belong to parts
// of mantel not built yet. Each is defined in drape/pending/<area>.cpp and
// does the least that keeps the program going; the issue that builds an area
// replaces its definitions and deletes its file.
#pragma once

#include <X11/Intrinsic.h>
#include <string>
#include <vector>

// files (project and image loading and saving)
int loadDrapeFile(const char *path, int loadType);
void setDrapeIconFolders(const std::string &models, const std::string &textures, const std::string &projects);
void switchOffPrintResolutionTextures();
void resolveTexturePaths(bool prepare);
void saveProjectIcon(const char *path);
// The file the view shows and the title names: the model or the project last
// loaded, or the project last saved.
const std::string &drapeShownFile();
// The folder of a path made when it is missing, with every missing folder
// above it (by the umask); false, with errno, when one cannot be made.
bool makeDrapeFolder(const std::string &folder);
void loadCB(Widget, XtPointer, XtPointer);
void saveCB(Widget, XtPointer, XtPointer);
void savePreviousCB(Widget, XtPointer, XtPointer);
void doSaveCB(Widget, XtPointer, XtPointer);
void setFilePathCB(Widget, XtPointer, XtPointer);
void loadProjectCB(Widget, XtPointer, XtPointer);
void setImageTypeCB(Widget, XtPointer, XtPointer);
void setImageSizeCB(Widget, XtPointer, XtPointer);
void setBrowseLoadCB(Widget, XtPointer, XtPointer);
void quickSaveCB(Widget, XtPointer, XtPointer);
void setFSBtitleCB(Widget, XtPointer, XtPointer);
void loadRecentCB(Widget, XtPointer, XtPointer);
void fsbNewDirCB(Widget, XtPointer, XtPointer);

// print: the print dialog's callbacks and services are built (drape/print_x.h,
// drape/print.h); the files that call them still find them here.
#include "drape/print.h"
#include "drape/print_x.h"

// browse: the image browser shared with quillo (weave/browse), its window
// callbacks and set-up calls.
#include "browse/image_browse.h"
#include "browse/image_browse_x.h"

// The handlers the interaction modes install on the shade curve and for the
// measure (those of flood seeds, vectors and the grid are in flood_x.h).
void shadeCurveMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void shadeCurveButtonEH(Widget, XtPointer, XEvent *, Boolean *);
void measureEH(Widget, XtPointer, XEvent *, Boolean *);

// colours (shade curve, display colours), built in src/shade_curve_x.cpp and
// src/display_colours_x.cpp
void applyDisplayColours(int setGCs, int redraw);
void exposeGammaCB(Widget, XtPointer, XtPointer);
void customizeColSelCB(Widget, XtPointer, XtPointer);

// textures (texture panel and measure), built in src/textures_x.cpp
void initTexturePanel();
void exposeTextureCB(Widget, XtPointer, XtPointer);
void deleteTextureCB(Widget, XtPointer, XtPointer);
void setSizeCB(Widget, XtPointer, XtPointer);
void setSizeTypeCB(Widget, XtPointer, XtPointer);

// What the region editor calls of the texture panel, measure and shade
// curve parts.
bool texturePicked();
void clearTexturePick();
void resetMeasure();
void drawMeasureLine();
void showShadeCurveEditor();

#include "drape/flood_x.h"
#include "drape/labels_x.h"
#include "drape/print_x.h"
#include "drape/mapping_x.h"
#include "drape/regions_x.h"
#include "drape/view.h"
