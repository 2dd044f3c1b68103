// The X side of the card files.
#pragma once

#include "weave_editor/xt_types.h"

// "writeCardCB" of the resource files: writes the card; when nothing was
// written the reason shows in the error dialog.
void writeCardWcCB(Widget w, XtPointer client, XtPointer call);
