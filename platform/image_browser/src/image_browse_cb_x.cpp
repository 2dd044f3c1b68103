// browseICB, the image browser window's Wc callback. Kept apart so that a
// program's tests can record the call in its place.
#include "image_browser/image_browse_x.h"

void browseICB(Widget w, XtPointer client, XtPointer call) { imageBrowseCommand(w, client, call); }
