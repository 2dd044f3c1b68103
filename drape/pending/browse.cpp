// Stand-ins: The image browser shared with quillo. They do nothing yet;
// the issue that builds this area replaces them and deletes this file.

#include "drape/pending.h"
#include "drape/textures_x.h"

void setImageBrowseMessageWidgets(Widget, Widget, Widget) {}
void setupDropDownPositionCB(Widget, XtPointer, XtPointer) {}
void browseICB(Widget, XtPointer, XtPointer) {}
void browseIGCB(Widget, XtPointer, XtPointer) {}
void sortICB(Widget, XtPointer, XtPointer) {}
void filterICB(Widget, XtPointer, XtPointer) {}
void exposeFullImageCB(Widget, XtPointer, XtPointer) {}
void setImageBrowseLoadHook(void (*)(const char *)) {}
void setImageBrowseTitle(const char *) {}
void setImageBrowseStartFile(const char *) {}
void setImageBrowseIconFolder(const char *) {}
void setImageBrowseMode(int) {}
void setImageBrowseLoaderFilter(int) {}
void refreshImageBrowse() {}
void drawImageIconCell(Window, const void *, int, int, int, int, int) {}
