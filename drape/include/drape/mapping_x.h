// mantel's texture mapping on the screen: the mapping window and list, the
// Mapping menu's callbacks, and what the region editor and the view call.
#pragma once

#include <X11/Intrinsic.h>

#include "drape/mapping.h"

// The least the region editor and the view call.
void selectRegionMap(int region, int map, int render, int scroll);
void copyRegionMap(int from, int to);  // the selected region's current map into region "to"'s
// A texture picked in the panel onto the clicked cell (region, map), and in
// group mode onto every cell of that map with the same texture or colour.
void applyTextureToGroup(int region, int map);
void assignCurrentTexture(int region, int map, int flag);
void anchorTexture(int x, int y);
void dragTexture(int x, int y, int dx, int dy);
// Renders the region's box again (and what a restore left) and shows it.
void renderRegionNow(int region);
void renderRegionRect(int first, int x, int y, int width, int height);
void renderTextureRect(int x, int y, int width, int height);
void restoreModelRect(int x, int y, int width, int height);
void showMapFields();
void showMapValues();
// The fields and the mode and shade icons of the selected map.
void showSelectedMapping();
void setMapCount(int count);
bool mappingWindowOpen();
void redrawMappingList();
void redrawMappingListSize();
void clearMappingListMarks();
void drawMappingCell(int region, int map);
void drawAnchorMarker();
int getGroupMode();
// The cell last selected, the clicked header column (-1 none).
int mappingClickedHeader();

void textureMapCB(Widget, XtPointer, XtPointer);
void exposeRegionsAreaCB(Widget, XtPointer, XtPointer);
void setMappingModeCB(Widget, XtPointer, XtPointer);
void setMappingColorCB(Widget, XtPointer, XtPointer);
void mapRegionCB(Widget, XtPointer, XtPointer);
void unMapRegionCB(Widget, XtPointer, XtPointer);
void changeGroupMapCB(Widget, XtPointer, XtPointer);
void setShadeCB(Widget, XtPointer, XtPointer);
void mappingListPress(Widget, XtPointer, XEvent *, Boolean *);
