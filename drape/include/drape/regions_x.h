// mantel's region editor on the screen: start-up, the overlay, the handlers
// of DrawPolygon, EditRegions and Locked, and the region and undo callbacks.
#pragma once

#include <X11/Intrinsic.h>

void createRegionGCs();
// The region colours again after the display colours changed.
void setRegionGCColours();
// 0 inverting, 1 selected, 2 region, 3 and 4 the vector colours, 5 grid,
// 6 mapping list, 7 texture panel.
GC regionGC(int which);
void resetRegionEditor();
void initRegionEditor();
// The outlines over a screen rectangle of the image area; without arguments
// over the whole area.
void drawRegionOverlay(int x, int y, int width, int height);
void drawRegionOverlay();
void setRegionLock(int flag);

void initRegionCB(Widget, XtPointer, XtPointer);
void insertPointCB(Widget, XtPointer, XtPointer);
void deletePointCB(Widget, XtPointer, XtPointer);
void deleteRegionCB(Widget, XtPointer, XtPointer);
void createBorderRegionCB(Widget, XtPointer, XtPointer);
void showHidePointsCB(Widget, XtPointer, XtPointer);
void setRegionLockCB(Widget, XtPointer, XtPointer);
void doUnRedoCB(Widget, XtPointer, XtPointer);

void polygonButtonEH(Widget, XtPointer, XEvent *, Boolean *);
void polygonMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void polygonKeyEH(Widget, XtPointer, XEvent *, Boolean *);
void editMotionEH(Widget, XtPointer, XEvent *, Boolean *);
void editButtonEH(Widget, XtPointer, XEvent *, Boolean *);
