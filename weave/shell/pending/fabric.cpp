// Fabric model and files (weave/fabric). Weak stand-ins (see pending.h).
#include "pending/pending.h"

__attribute__((weak)) void initTextTagLengths() {}
