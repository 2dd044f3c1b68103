// Jacquard conversion and loom output (weave/jacquard). Weak stand-ins (see pending.h).
#include "pending/pending.h"

// The fabric reader's call when quillo's window is absent (tools).
QUILLO_PENDING_CB(exposeJacWeavesCB)

// The RGB conversion's combination
// colours (the nearest to a clicked pixel becomes the current colour).
__attribute__((weak)) void prepareYarnFlags() {}
__attribute__((weak)) void makeWeaveCombinations() {}
__attribute__((weak)) bool weaveCombinationColor(int, uint8_t *) { return false; }
