// Stand-ins: the grid and its vectors. They do nothing yet; the issue that
// builds this area replaces them and deletes this file.

#include "drape/pending.h"

#include "drape_engine/qdrape.h"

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
void vectorMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void vectorButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void gridMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void gridButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void leaveDrawVector() {}
void showGridSettings(int) {}
void drawRegionGrid(int) {}
