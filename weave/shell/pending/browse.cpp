// Weaving program browsers (weave/browse). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <string>

QUILLO_PENDING_CB(browseFGCB)
