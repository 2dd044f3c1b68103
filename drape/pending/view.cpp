// Stand-ins: Image view, zoom, bands, interaction modes and the label overlay. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"

void setImageOffset(int, int, int, int) {}
void initModeStack() {}
void setMode(int) {}
void initViewModeChoice(Widget) {}
void exposeImageCB(Widget, XtPointer, XtPointer) {}
void imageZoomCB(Widget, XtPointer, XtPointer) {}
void exposeScrollBarCB(Widget, XtPointer, XtPointer) {}
void changeTransparencyModeCB(Widget, XtPointer, XtPointer) {}
void changeViewModeCB(Widget, XtPointer, XtPointer) {}
void setImgOffsetCB(Widget, XtPointer, XtPointer) {}
void multiplyImageCB(Widget, XtPointer, XtPointer) {}
void setModelViewCB(Widget, XtPointer, XtPointer) {}
void upDownNumCB(Widget, XtPointer, XtPointer) {}
void refreshDataCB(Widget, XtPointer, XtPointer) {}
