// The image browser's sort and filter, list view and full-size preview
// callbacks as they stand until those parts are built: the listing stays
// sorted by name (strcmpbynum) with every record visible, the list view
// keeps the icon view, and the preview draws nothing. Shared by the weaving
// and the drape program.
#include "browse/image_browse_x.h"

void sortICB(Widget, XtPointer, XtPointer) {}
void filterICB(Widget, XtPointer, XtPointer) {}
void browseIGCB(Widget, XtPointer, XtPointer) {}
void exposeFullImageCB(Widget, XtPointer, XtPointer) {}
