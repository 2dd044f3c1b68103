// The X side of the card files.
#pragma once

#include "weave_editor/xt_types.h"

// "writeCardCB" of the resource files: writes the card; when nothing was
// written the reason shows in the error dialog.
void writeCardWcCB(Widget w, XtPointer client, XtPointer call);
// "multiFileSaveCB" of the multi-file window (cards from several fabrics):
// 0 a row's name field, 1 clear, 2 keyboard shortcuts, 3 the list (redraw),
// 4 start, 5 stop, 6 clear the row at the cursor.
void multiFileSaveCB(Widget w, XtPointer client, XtPointer call);
