// Stand-ins: The texture panel and the real-size measure. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void initTexturePanel() {}
void exposeTextureCB(Widget, XtPointer, XtPointer) {}
void deleteTextureCB(Widget, XtPointer, XtPointer) {}
void setSizeCB(Widget, XtPointer, XtPointer) {}
void setSizeTypeCB(Widget, XtPointer, XtPointer) {}
void measureEH(Widget, XtPointer, XEvent *, Boolean *) {}
bool texturePicked() { return false; }
void clearTexturePick() {}
void resetMeasure() {}
void drawMeasureLine() {}
