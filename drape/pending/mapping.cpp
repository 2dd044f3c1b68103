// Stand-ins: Texture mapping, the grid and its vectors. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

#include "drape_engine/qdrape.h"

void textureMapCB(Widget, XtPointer, XtPointer) {}
void exposeRegionsAreaCB(Widget, XtPointer, XtPointer) {}
void setMappingModeCB(Widget, XtPointer, XtPointer) {}
void setMappingColorCB(Widget, XtPointer, XtPointer) {}
void mapRegionCB(Widget, XtPointer, XtPointer) {}
void unMapRegionCB(Widget, XtPointer, XtPointer) {}
void changeGroupMapCB(Widget, XtPointer, XtPointer) {}
void setShadeCB(Widget, XtPointer, XtPointer) {}
void setGridCB(Widget, XtPointer, XtPointer) {}
void changeGridType(Widget, XtPointer, XtPointer) {}
void showGridCB(Widget, XtPointer, XtPointer) {}
void resetGridCB(Widget, XtPointer, XtPointer) {}
void drawVectorCB(Widget, XtPointer, XtPointer) {}
void closeGridCB(Widget, XtPointer, XtPointer) {}
void insertVectPointCB(Widget, XtPointer, XtPointer) {}
void delVectPointCB(Widget, XtPointer, XtPointer) {}
void delVectCB(Widget, XtPointer, XtPointer) {}
void duplicateVectCB(Widget, XtPointer, XtPointer) {}
void deleteBadVectCB(Widget, XtPointer, XtPointer) {}
void swapHorVertVectorsCB(Widget, XtPointer, XtPointer) {}
void setAspectOn(Widget, XtPointer, XtPointer) {}
void mappingListPress(Widget, XtPointer, XEvent *, Boolean *) {}
void vectorMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void vectorButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void gridMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void gridButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void setMapCount(int) {}
void leaveDrawVector() {}
// The least of the region selection: the region and the map become current.
void selectRegionMap(int region, int map, int, int)
{
    setRegionSelected(region);
    setCurMap(map);
}
void copyRegionMap(int from, int to)
{
    DrapeRegion **t = getRegionPointer();
    if (from >= 0 && to >= 0 && from < kMaxRegions && to < kMaxRegions && t[from] && t[to])
        t[to]->maps[getCurMap()] = t[from]->maps[getCurMap()];
}
void applyTextureToGroup(int) {}
void anchorTexture(int, int) {}
void dragTexture(int, int) {}
void renderTextureRect(int, int, int, int) {}
void restoreModelRect(int, int, int, int) {}
void showMapFields() {}
bool mappingWindowOpen() { return false; }
void redrawMappingList() {}
void redrawMappingListSize() {}
void clearMappingListMarks() {}
void showGridSettings(int) {}
void drawRegionGrid(int) {}
