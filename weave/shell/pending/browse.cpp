// Weaving program browsers (weave/browse). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <string>

QUILLO_PENDING_CB(sortICB)
QUILLO_PENDING_CB(exposeFullImageCB)
QUILLO_PENDING_CB(filterICB)
QUILLO_PENDING_CB(browseIGCB)
QUILLO_PENDING_CB(browseFGCB)
