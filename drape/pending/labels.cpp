// Stand-ins: the label overlay. They do nothing yet; the issue that builds
// this area replaces them and deletes this file.

#include "drape/pending.h"

void refreshDataCB(Widget, XtPointer, XtPointer) {}
void drawLabels() {}
