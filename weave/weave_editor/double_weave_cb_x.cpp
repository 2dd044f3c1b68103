// The Wc callbacks of the double-weave operations and of the basic weaves,
// each in an object of its own so that the shell's key tests can record the
// calls in their place.
#include <cstdio>
#include <cstdlib>

#include "shell/module_calls.h"
#include "weave_editor/layer_cells.h"

void applyToDoubleWeaveCB(Widget, XtPointer client, XtPointer) {
    if (client) applyDoubleWeaveOperation(std::atoi(static_cast<const char *>(client)));
}
