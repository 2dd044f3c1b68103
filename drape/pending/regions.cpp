// Stand-ins: Region outlines and flood fill. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void createRegionGCs() {}
void resetRegionEditor() {}
void initRegionEditor() {}
void initRegionCB(Widget, XtPointer, XtPointer) {}
void insertPointCB(Widget, XtPointer, XtPointer) {}
void deletePointCB(Widget, XtPointer, XtPointer) {}
void deleteRegionCB(Widget, XtPointer, XtPointer) {}
void createBorderRegionCB(Widget, XtPointer, XtPointer) {}
void showHidePointsCB(Widget, XtPointer, XtPointer) {}
void setRegionLockCB(Widget, XtPointer, XtPointer) {}
void initFloodFillCB(Widget, XtPointer, XtPointer) {}
void endFloodFillCB(Widget, XtPointer, XtPointer) {}
void colorTransCB(Widget, XtPointer, XtPointer) {}
void polygonButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void polygonMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void polygonKeyEH(Widget, XtPointer, XEvent *, Boolean *) {}
void floodButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void editMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void editButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void drawRegionOverlay() {}
