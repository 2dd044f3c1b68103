// The save dispatcher of the fabric model (Wc callback savePreviousCB). For
// now only save type 16, the setup file; the other types come with the
// fabric writers.
#include <cstdlib>

#include "weave_editor/xt_types.h"

// The setup save of the shell (its message and the restart included).
bool saveSetupNow();

void savePreviousCB(Widget, XtPointer client, XtPointer) {
    int type = client ? atoi(static_cast<const char *>(client)) : 0;
    if (type == 16) saveSetupNow();
}
