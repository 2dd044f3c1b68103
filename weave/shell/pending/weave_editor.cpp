// Weave editor and dobby draft (weave/weave_editor). Weak stand-ins (see pending.h).
#include "pending/pending.h"

QUILLO_PENDING_CB(checkWeaveCB)

