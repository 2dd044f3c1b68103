// Stand-ins: Routines of the shared Motif layer mantel does not have yet. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void transpIconCB(Widget, XtPointer, XtPointer) {}
void transpIconSelectCB(Widget, XtPointer, XtPointer) {}
void transpIconStringCB(Widget, XtPointer, XtPointer) {}
void setFocusColorCB(Widget, XtPointer, XtPointer) {}
void setDefaultWindowSizeCB(Widget, XtPointer, XtPointer) {}
void showHelpCB(Widget, XtPointer, XtPointer) {}
void checkKbdInputCB(Widget, XtPointer, XtPointer) {}
void mouseWheelIntFieldCB(Widget, XtPointer, XtPointer) {}
void setTextLengthCB(Widget, XtPointer, XtPointer) {}
