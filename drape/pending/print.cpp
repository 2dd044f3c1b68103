// Stand-ins: the print dialog shared with quillo (its callbacks, the colour
// profile, the printcap queues). They do nothing yet; the issue that builds
// that dialog replaces them and deletes this file.

#include "drape/pending.h"

void printPreviewCB(Widget, XtPointer, XtPointer) {}
void setPrintInfoLabelsCB(Widget, XtPointer, XtPointer) {}
void fullPagePrintCB(Widget, XtPointer, XtPointer) {}
void cancelPrintCB(Widget, XtPointer, XtPointer) {}
void setPrintToFileCB(Widget, XtPointer, XtPointer) {}
const char *printProfilePath(const char *, int, int) { return "screen"; }
std::vector<std::string> readPrintcap() { return {}; }
