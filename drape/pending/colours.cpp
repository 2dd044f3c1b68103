// Stand-ins: The shade curve and the display colours. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void applyDisplayColours(int, int) {}
void exposeGammaCB(Widget, XtPointer, XtPointer) {}
void customizeColSelCB(Widget, XtPointer, XtPointer) {}
void shadeCurveMotionEH(Widget, XtPointer, XEvent *, Boolean *) {}
void shadeCurveButtonEH(Widget, XtPointer, XEvent *, Boolean *) {}
void showShadeCurveEditor() {}
