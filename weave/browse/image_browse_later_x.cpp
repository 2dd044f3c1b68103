// The image browser's full-size preview as it stands until it is built: it
// draws nothing. Shared by the weaving and the drape program.
#include "browse/image_browse.h"
#include "browse/image_browse_x.h"

void exposeFullImageCB(Widget, XtPointer, XtPointer) {}

// Until the preview is built it does not open.
__attribute__((weak)) void setPreviewShown(int) { imageBrowse.previewShown = 0; }
