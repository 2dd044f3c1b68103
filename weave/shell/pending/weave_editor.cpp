// Weave editor and dobby draft (weave/weave_editor). Weak stand-ins (see pending.h).
#include "pending/pending.h"

QUILLO_PENDING_CB(checkWeaveCB)

// Handlers of the editor's mouse and of its small views.
#define QUILLO_PENDING_EH(name) \
    __attribute__((weak)) void name(Widget, XtPointer, XEvent *, Boolean *) {}
QUILLO_PENDING_EH(trackWeavePointer)
