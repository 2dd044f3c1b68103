// Stand-ins: Printing: the drape print set-up and the print dialog shared with quillo. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void loadPageLogo() {}
void printToPrinterCB(Widget, XtPointer, XtPointer) {}
void changePrintTBCB(Widget, XtPointer, XtPointer) {}
void initPrtInterfaceCB(Widget, XtPointer, XtPointer) {}
void setLandscapeCB(Widget, XtPointer, XtPointer) {}
void setPrintTitleCB(Widget, XtPointer, XtPointer) {}
void printPreviewCB(Widget, XtPointer, XtPointer) {}
void setPrintInfoLabelsCB(Widget, XtPointer, XtPointer) {}
void fullPagePrintCB(Widget, XtPointer, XtPointer) {}
void cancelPrintCB(Widget, XtPointer, XtPointer) {}
void setPrintToFileCB(Widget, XtPointer, XtPointer) {}
const char *printProfilePath(const char *, int, int) { return "screen"; }
