// Stand-ins: flood-fill regions. They do nothing yet; the issue that builds
// this area replaces them and deletes this file.

#include "drape/pending.h"

void initFloodFillCB(Widget, XtPointer, XtPointer) {}
void endFloodFillCB(Widget, XtPointer, XtPointer) {}
void colorTransCB(Widget, XtPointer, XtPointer) {}
void floodButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void editFloodRegion(int) {}
void drawFloodPartEdges(int) {}
