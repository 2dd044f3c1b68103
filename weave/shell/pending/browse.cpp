// Weaving program browsers (weave/browse). Weak stand-ins (see pending.h).
#include "pending/pending.h"
#include <string>

QUILLO_PENDING_CB(filterWCB)
QUILLO_PENDING_CB(sortWCB)
QUILLO_PENDING_CB(sortFCB)
QUILLO_PENDING_CB(filterFCB)
QUILLO_PENDING_CB(browseFGCB)
