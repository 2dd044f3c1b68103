// Fabric simulation, view and output (weave/simulation). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <X11/Xlib.h>

__attribute__((weak)) int metallicImagesLoaded() { return 0; }
__attribute__((weak)) int flaggedYarnsInUse() { return 0; }
__attribute__((weak)) void readFabricDataFields() {}

// Called by the weave editor.
__attribute__((weak)) void rulerStripPress(Widget, XtPointer, XEvent *, Boolean *) {}
