// mantel's flood regions and mapping grid on the screen: the flood window
// (68) with its tolerance scale (69), the grid window (13), the vector menu
// (91), the handlers of NewFlood, EditFlood, DrawVector and EditGrid, and the
// overlays of flood parts, vectors and the mesh.
#pragma once

#include <X11/Intrinsic.h>

constexpr int kWidgetGridWindow = 13;
constexpr int kWidgetGridVectorStop = 14;
constexpr int kWidgetGridRegular = 15;
constexpr int kWidgetGridVectors = 16;
constexpr int kWidgetGridAspect = 17;
constexpr int kWidgetGridHorizontal = 19;
constexpr int kWidgetGridVertical = 20;
constexpr int kWidgetGridShow = 21;
constexpr int kWidgetDuplicateVector = 56;
constexpr int kWidgetGridEntry = 66;
constexpr int kWidgetFloodWindow = 68;
constexpr int kWidgetFloodTolerance = 69;
constexpr int kWidgetVectorMenu = 91;
constexpr int kWidgetDeleteVectorPoint = 92;
constexpr int kWidgetDeleteVector = 93;
// The ids this part reads.
constexpr int kDrapeFloodGridWidgets[] = {
    kWidgetGridWindow, kWidgetGridVectorStop, kWidgetGridRegular, kWidgetGridVectors, kWidgetGridAspect,
    kWidgetGridHorizontal, kWidgetGridVertical, kWidgetGridShow, kWidgetDuplicateVector, kWidgetGridEntry,
    kWidgetFloodWindow, kWidgetFloodTolerance, kWidgetVectorMenu, kWidgetDeleteVectorPoint, kWidgetDeleteVector,
};

// Flood regions.
void initFloodFillCB(Widget, XtPointer, XtPointer);
void endFloodFillCB(Widget, XtPointer, XtPointer);
void colorTransCB(Widget, XtPointer, XtPointer);
void floodButtonEH(Widget, XtPointer, XEvent *, Boolean *);
// Reopens a flood region from the region editor (the part under (x, y)
// current).
void editFloodRegion(int region, int x, int y);
// The edges of a flood region's parts (or of its merged mask) within a screen
// rectangle of the image area.
void drawFloodPartEdges(int region, int x, int y, int width, int height);

// The mapping grid.
void setGridCB(Widget, XtPointer, XtPointer);
void changeGridType(Widget, XtPointer, XtPointer);
void showGridCB(Widget, XtPointer, XtPointer);
void resetGridCB(Widget, XtPointer, XtPointer);
void drawVectorCB(Widget, XtPointer, XtPointer);
void closeGridCB(Widget, XtPointer, XtPointer);
void insertVectPointCB(Widget, XtPointer, XtPointer);
void delVectPointCB(Widget, XtPointer, XtPointer);
void delVectCB(Widget, XtPointer, XtPointer);
void duplicateVectCB(Widget, XtPointer, XtPointer);
void deleteBadVectCB(Widget, XtPointer, XtPointer);
void swapHorVertVectorsCB(Widget, XtPointer, XtPointer);
void setAspectOn(Widget, XtPointer, XtPointer);
void vectorMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void vectorButtonEH(Widget, XtPointer, XEvent *, Boolean *);
void gridMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void gridButtonEH(Widget, XtPointer, XEvent *, Boolean *);
void leaveDrawVector();
// The grid window shows the region's settings.
void showGridSettings(int region);
// In DrawVector: the button of the set the region is drawing shown pressed.
void showVectorDrawing(int region);
// The mesh and the vectors of the region in the overlay.
void drawRegionGrid(int region);
// Field 2: the selected region's density.
void gridDensityChanged(int density);
