// mantel's Wc names as data: the 94 callbacks and 3 constructors in the order
// registerDrapeWcNames registers them.
#pragma once

#include <X11/Intrinsic.h>

#include "wc/wc.h"

struct DrapeWcCallback {
    const char *name;
    XtCallbackProc proc;
};
struct DrapeWcConstructor {
    const char *name;
    WcConstructorProc proc;
};
extern const DrapeWcCallback kDrapeWcCallbacks[];
extern const int kDrapeWcCallbackCount;
extern const DrapeWcConstructor kDrapeWcConstructors[];
extern const int kDrapeWcConstructorCount;
