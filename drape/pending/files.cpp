// Stand-ins: the image browser's load hooks, the file dialog's new-folder prompt and the print-resolution textures. They do
// nothing yet; the issue that builds this area replaces them and deletes this
// file.

#include "drape/pending.h"

void switchOffPrintResolutionTextures() {}
void setBrowseLoadCB(Widget, XtPointer, XtPointer) {}
void fsbNewDirCB(Widget, XtPointer, XtPointer) {}
