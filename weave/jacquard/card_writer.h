// The card writer: the card of the current weave in the selected loom
// format.
#pragma once

#include "weave_editor/xt_types.h"

// Wc callback; code calls it with "0". Non-zero only when every card file
// was written.
int writeCardCB(Widget w, XtPointer client, XtPointer call);
// Why the last call wrote nothing (empty after a write).
const char *cardWriterRefusal();
