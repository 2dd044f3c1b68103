// The Wc callback of the weave operations, in a file of its own so that a
// test program may put a recording callback in its place.
#include "weave_editor/weave_ops.h"

void applyToWeaveCB(Widget w, XtPointer client, XtPointer) {
    runWeaveOperation(w, static_cast<const char *>(client));
}
