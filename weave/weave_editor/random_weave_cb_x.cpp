// The Wc callback of the random weave generator dialog, in a file of its own
// so that a test program may put a recording callback in its place.
#include <cstdlib>

#include "weave_editor/xt_types.h"

void randomWeaveDialogAction(Widget w, int n);

void weaveEvolutionCB(Widget w, XtPointer client, XtPointer) {
    const char *text = static_cast<const char *>(client);
    randomWeaveDialogAction(w, text ? std::atoi(text) : -1);
}
