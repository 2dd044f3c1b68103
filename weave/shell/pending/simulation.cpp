// Fabric simulation, view and output (weave/simulation). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <X11/Xlib.h>

__attribute__((weak)) void readFabricDataFields() {}
